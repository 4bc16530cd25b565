#include "Platform/file.h"

#include "Platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

static_assert(plat_o_rdonly == O_RDONLY && plat_o_wronly == O_WRONLY && plat_o_rdwr == O_RDWR);
static_assert(plat_o_creat == O_CREAT && plat_o_excl == O_EXCL && plat_o_trunc == O_TRUNC);

namespace {
struct Replacement {
    int fd;
    std::string temp; // empty: a device written in place
    std::string target;
};

std::mutex g_replace_mutex;
std::vector<Replacement> g_replacements;

// Takes the record of a running replacement out of the table.
bool take_replacement(int handle, Replacement* out) {
    std::lock_guard<std::mutex> lock(g_replace_mutex);
    for (size_t i = 0; i < g_replacements.size(); ++i)
        if (g_replacements[i].fd == handle) {
            *out = std::move(g_replacements[i]);
            g_replacements.erase(g_replacements.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is durable only once the folder that holds the new name is synced.
bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync folders
    close(fd);
    return ok;
}
} // namespace

int plat_replace_begin(const char* real_path) {
    if (!real_path || !*real_path) return -1;
    std::string target = real_path;
    mode_t mode = 0644;
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file behind the link, not the link.
        char* resolved = realpath(target.c_str(), nullptr);
        if (resolved) {
            target = resolved;
            std::free(resolved);
        }
    }
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode)) {
            // A character device (/dev/null, /dev/full) holds no file to keep: written in place.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return -1;
            std::lock_guard<std::mutex> lock(g_replace_mutex);
            g_replacements.push_back(Replacement{fd, std::string(), std::move(target)});
            return fd;
        }
        if (!S_ISREG(st.st_mode)) return -1; // never replace a folder, a pipe or a socket
        mode = st.st_mode & 07777;
    }
    std::string temp = target + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (fchmod(fd, mode) != 0) {
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_replace_mutex);
    g_replacements.push_back(Replacement{fd, std::move(temp), std::move(target)});
    return fd;
}

bool plat_replace_commit(int handle) {
    Replacement r;
    if (!take_replacement(handle, &r)) return false;
    if (r.temp.empty()) return close(r.fd) == 0;
    bool ok = fsync(r.fd) == 0;
    ok = (close(r.fd) == 0) && ok;
    if (ok && std::rename(r.temp.c_str(), r.target.c_str()) == 0) {
        // The new contents are in place; a folder that cannot be synced is reported all the same.
        return sync_folder(folder_of(r.target));
    }
    unlink(r.temp.c_str());
    return false;
}

bool plat_replace_commit_new(int handle) {
    Replacement r;
    if (!take_replacement(handle, &r)) return false;
    bool ok = !r.temp.empty() && fsync(r.fd) == 0;
    ok = (close(r.fd) == 0) && ok;
    // A hard link never replaces an existing name: the file appears whole or not at all.
    ok = ok && link(r.temp.c_str(), r.target.c_str()) == 0;
    unlink(r.temp.c_str());
    return ok && sync_folder(folder_of(r.target));
}

void plat_replace_abort(int handle) {
    Replacement r;
    if (!take_replacement(handle, &r)) return;
    close(r.fd);
    if (!r.temp.empty()) unlink(r.temp.c_str());
}

std::string plat_replace_temp_path(int handle) {
    std::lock_guard<std::mutex> lock(g_replace_mutex);
    for (const Replacement& r : g_replacements)
        if (r.fd == handle) return r.temp;
    return std::string();
}

bool plat_write_file_replacing(const char* real_path, const void* data, size_t n) {
    const int fd = plat_replace_begin(real_path);
    if (fd < 0) return false;
    if (!plat_file_write(fd, data, n)) {
        plat_replace_abort(fd);
        return false;
    }
    return plat_replace_commit(fd);
}

bool plat_read_whole_file(const char* real_path, std::string* out, size_t max_bytes) {
    if (!real_path || !out) return false;
    // Non-blocking, so that a FIFO in the file's place is refused below instead of waiting for a writer.
    const int fd = open(real_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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

std::FILE* plat_file_stream(int handle, const char* mode) {
    if (handle < 0 || !mode) return nullptr;
    return fdopen(handle, mode);
}
