/*
 * Opens, sizes and reads regular files through raw descriptors, and makes named temporary files.
 * Reads pass their own offset, so they neither use nor move the descriptor's file position.
 * Failures come back as -1 or null, after closing whatever was opened on the way.
 */
#include "Platform/file_io.h"

#include "Platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int plat_fd_open_read(const char* windows_path) {
    if (!windows_path)
        return -1;
    const std::string path = plat_path(windows_path);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st{};
    // A folder can be opened read-only without error, so it is turned away here. Checking the
    // descriptor, not the path, judges the very file that was opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int64_t plat_fd_size(int fd) {
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t plat_fd_read_at(int fd, void* buffer, size_t n, uint64_t offset) {
    if (fd < 0)
        return -1;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file gives a short count, not an error: 8 bytes asked at offset 6 of a 10-byte
        // file return 4.
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

void plat_fd_close(int fd) {
    if (fd >= 0)
        close(fd);
}

std::string plat_temp_folder() {
    const char* candidates[] = {std::getenv("TMPDIR"), "/tmp"};
    for (const char* dir : candidates) {
        struct stat st{};
        if (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode))
            return dir;
    }
    return ".";
}

FILE* plat_make_temp_file(const char* prefix, std::string& out_path) {
    std::string tmpl = plat_temp_folder() + "/" + (prefix ? prefix : "") + "XXXXXX";
    // mkstemp writes the chosen name over the X's in tmpl, so tmpl is the real path from here on.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "wb+");
    if (!f) {
        close(fd);
        unlink(tmpl.c_str());
        return nullptr;
    }
    out_path = tmpl;
    return f;
}
