#include "Platform/file.h"

#include "Platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int plat_file_open(const char* windows_path, plat_open_mode mode) {
    if (!windows_path || !*windows_path) return -1;
    int flags = O_CLOEXEC;
    switch (mode) {
    case plat_open_mode::read_only:
        flags |= O_RDONLY;
        break;
    case plat_open_mode::read_write:
        flags |= O_RDWR;
        break;
    case plat_open_mode::open_always:
        flags |= O_RDWR | O_CREAT;
        break;
    case plat_open_mode::create_always:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case plat_open_mode::write_truncate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case plat_open_mode::create_new:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    const std::string path = plat_path(windows_path);
    int fd;
    do {
        fd = open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // A folder opens for reading on POSIX; a file handle never names one.
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int plat_file_close(int handle) {
    if (handle < 0) return -1;
    return close(handle) == 0 ? 0 : -1;
}

namespace {
// Reads until n bytes have come or the file ends, retrying interrupted and short reads; from the
// current position, or from an absolute offset (without moving) when offset is not negative.
int64_t read_fully(int handle, void* data, size_t n, int64_t offset) {
    if (handle < 0 || (!data && n)) return -1;
    auto* p = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = offset < 0 ? ::read(handle, p + done, n - done)
                                     : ::pread(handle, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}
} // namespace

int64_t plat_file_read_some(int handle, void* data, size_t n) {
    return read_fully(handle, data, n, -1);
}

bool plat_file_read(int handle, void* data, size_t n) {
    return plat_file_read_some(handle, data, n) == static_cast<int64_t>(n);
}

bool plat_file_write(int handle, const void* data, size_t n) {
    if (handle < 0 || (!data && n)) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(handle, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

int64_t plat_file_seek(int handle, int64_t offset, int origin) {
    if (handle < 0) return -1;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return -1;
    const off_t r = lseek(handle, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t plat_file_tell(int handle) {
    return plat_file_seek(handle, 0, 1);
}

int64_t plat_file_size(int handle) {
    struct stat st {};
    if (handle < 0 || fstat(handle, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool plat_file_truncate(int handle, int64_t length) {
    if (handle < 0 || length < 0) return false;
    return ftruncate(handle, static_cast<off_t>(length)) == 0;
}

bool plat_file_flush(int handle) {
    return handle >= 0 && fsync(handle) == 0;
}

bool plat_write_file_replacing(const char* real_path, const void* data, size_t n) {
    if (!real_path || !*real_path) return false;
    std::string tmp = std::string(real_path) + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = plat_file_write(fd, data, n);
    // Keep the mode an ordinary new file would get.
    fchmod(fd, 0644);
    ok = (fsync(fd) == 0) && ok;
    ok = (close(fd) == 0) && ok;
    if (ok && std::rename(tmp.c_str(), real_path) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

bool plat_read_whole_file(const char* real_path, std::string* out, size_t max_bytes) {
    if (!real_path || !out) return false;
    const int fd = open(real_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_bytes) {
        close(fd);
        return false;
    }
    out->assign(static_cast<size_t>(st.st_size), '\0');
    const int64_t got = plat_file_read_some(fd, out->data(), out->size());
    close(fd);
    if (got < 0) return false;
    out->resize(static_cast<size_t>(got));
    return true;
}

int64_t plat_file_read_at(int handle, void* data, size_t n, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return -1;
    return read_fully(handle, data, n, static_cast<int64_t>(offset));
}
