#include "Platform/file.h"

#include "Platform/paths.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// What a path names when it is not a file; null for a regular file or a folder (a folder is refused
// without a word: callers probe names that may be folders).
const char* odd_kind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return nullptr;
}

void refuse_odd(const std::string& path, const char* kind) {
    std::fprintf(stderr, "Tarnholt: %s is %s, not a file; it is not opened\n", path.c_str(), kind);
    std::fflush(stderr);
}
} // namespace

int plat_open_regular(const char* real_path, int flags) {
    if (!real_path || !*real_path) return -1;
    const std::string path = real_path;
    // Opening a pipe blocks until someone writes to it (and a blocked open ignores SIGTERM): look
    // first, and open without waiting in case the name changes in between.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (const char* kind = odd_kind(st.st_mode)) refuse_odd(path, kind);
        return -1;
    }
    int fd;
    do {
        fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (const char* kind = odd_kind(st.st_mode)) refuse_odd(path, kind);
        close(fd);
        return -1;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int plat_file_open(const char* windows_path, plat_open_mode mode) {
    if (!windows_path || !*windows_path) return -1;
    int flags = 0;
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
    return plat_open_regular(plat_path(windows_path).c_str(), flags);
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

// Temporary files of a replacement are "<target>.new-" and six letters or digits.
constexpr const char* temp_infix = ".new-";

// The file a replacement writes: the path itself, or for a symbolic link the file it names, also
// when that file does not exist yet (a dangling link is written through, not replaced by a file).
// Empty for a loop of links.
std::string replacement_target(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string out = resolved;
        std::free(resolved);
        return out;
    }
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string link(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t n = readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return std::string();
        link.resize(static_cast<size_t>(n));
        current = link[0] == '/' ? link : folder_of(current) + "/" + link;
    }
    return std::string();
}
} // namespace

int plat_replace_begin(const char* real_path) {
    if (!real_path || !*real_path) return -1;
    const std::string target = replacement_target(real_path);
    if (target.empty()) return -1;
    mode_t mode = 0644;
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode)) {
            // A character device (/dev/null, /dev/full) holds no file to keep: written in place.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return -1;
            std::lock_guard<std::mutex> lock(g_replace_mutex);
            g_replacements.push_back(Replacement{fd, std::string(), target});
            return fd;
        }
        if (!S_ISREG(st.st_mode)) return -1; // never replace a folder, a pipe or a socket
        mode = st.st_mode & 07777;
    }
    std::string temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        temp = target + temp_infix + "XXXXXX";
        fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // The lock marks the file as a running write for as long as this process holds it open; a
        // killed write loses its lock, and its file becomes a leftover others may remove. One
        // removed before the lock was taken is given up for a fresh name.
        struct stat mine {}, named {};
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &mine) != 0 || lstat(temp.c_str(), &named) != 0 ||
            mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return -1;
    if (fchmod(fd, mode) != 0) {
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_replace_mutex);
    g_replacements.push_back(Replacement{fd, std::move(temp), target});
    return fd;
}

namespace {
// Whether a name is "<prefix>.new-" and six letters or digits, with a prefix of its own (empty: any).
bool is_leftover_name(const std::string& name, const std::string& prefix) {
    const size_t infix = std::char_traits<char>::length(temp_infix);
    if (name.size() < infix + 7) return false;
    const size_t at = name.size() - 6 - infix;
    if (name.compare(at, infix, temp_infix) != 0) return false;
    if (!prefix.empty() && name.compare(0, at, prefix) != 0) return false;
    for (size_t i = at + infix; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Removes the leftovers in a folder whose target name is prefix (empty: every target). A file is a
// leftover only when it is a regular file of this user that no running replacement holds locked.
int remove_leftovers(const std::string& folder, const std::string& prefix) {
    DIR* d = opendir(folder.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (!is_leftover_name(name, prefix)) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        // Under the lock, and only while the name still names the file that was locked.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && held.st_ino == st.st_ino &&
            held.st_dev == st.st_dev && unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(d);
    return removed;
}
} // namespace

int plat_replace_remove_leftovers(const char* real_path) {
    if (!real_path || !*real_path) return 0;
    const std::string target = replacement_target(real_path);
    if (target.empty()) return 0;
    const size_t slash = target.rfind('/');
    {
        // Our own running replacements are not leftovers.
        std::lock_guard<std::mutex> lock(g_replace_mutex);
        for (const Replacement& r : g_replacements)
            if (r.target == target && !r.temp.empty()) return 0;
    }
    return remove_leftovers(folder_of(target), slash == std::string::npos ? target : target.substr(slash + 1));
}

int plat_replace_remove_leftovers_beside(const char* real_path) {
    if (!real_path || !*real_path) return 0;
    const std::string target = replacement_target(real_path);
    return remove_leftovers(folder_of(target.empty() ? std::string(real_path) : target), std::string());
}

std::string plat_keep_aside(const char* real_path) {
    if (!real_path || !*real_path) return std::string();
    const std::string path = real_path;
    for (int i = 1; i < 1000; ++i) {
        const std::string name = path + ".damaged" + (i == 1 ? std::string() : "-" + std::to_string(i));
        struct stat st {};
        if (lstat(name.c_str(), &st) == 0 || errno != ENOENT) continue;
        // A hard link never replaces a name another writer took in the meantime.
        if (link(path.c_str(), name.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return std::string();
        }
        if (unlink(path.c_str()) != 0) {
            unlink(name.c_str());
            return std::string();
        }
        sync_folder(folder_of(path));
        return name;
    }
    return std::string();
}

namespace {
plat_replace_fault g_replace_fault = nullptr;

// A commit the tests' hook fails as a full disk would.
bool fault_injected(const Replacement& r) {
    if (!g_replace_fault || !g_replace_fault(r.target.c_str())) return false;
    errno = ENOSPC;
    return true;
}
} // namespace

void plat_set_replace_fault(plat_replace_fault hook) {
    g_replace_fault = hook;
}

bool plat_replace_commit(int handle) {
    Replacement r;
    if (!take_replacement(handle, &r)) return false;
    if (r.temp.empty()) return close(r.fd) == 0;
    // Renamed while still open and locked, so no removal of leftovers takes the file in between;
    // once synced, the bytes are on the disk whatever the close says.
    const bool ok = !fault_injected(r) && fsync(r.fd) == 0 && std::rename(r.temp.c_str(), r.target.c_str()) == 0;
    if (!ok) unlink(r.temp.c_str());
    close(r.fd);
    // The new contents are in place; a folder that cannot be synced is reported all the same.
    return ok && sync_folder(folder_of(r.target));
}

bool plat_replace_commit_new(int handle) {
    Replacement r;
    if (!take_replacement(handle, &r)) return false;
    bool ok = !r.temp.empty() && !fault_injected(r) && fsync(r.fd) == 0;
    // A hard link never replaces an existing name: the file appears whole or not at all.
    ok = ok && link(r.temp.c_str(), r.target.c_str()) == 0;
    if (!r.temp.empty()) unlink(r.temp.c_str());
    close(r.fd);
    return ok && sync_folder(folder_of(r.target));
}

void plat_replace_abort(int handle) {
    Replacement r;
    if (!take_replacement(handle, &r)) return;
    if (!r.temp.empty()) unlink(r.temp.c_str());
    close(r.fd);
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

std::string plat_regular_file_problem(const char* real_path, uint64_t* size) {
    if (size) *size = 0;
    if (!real_path || !*real_path) return "no such file";
    struct stat st {};
    if (lstat(real_path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "no such file" : "not readable";
    const bool link = S_ISLNK(st.st_mode);
    if (stat(real_path, &st) != 0) {
        if (errno == ELOOP) return "a loop of links";
        if (link && errno == ENOENT) return "a dangling link";
        return "not readable";
    }
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (const char* kind = odd_kind(st.st_mode)) return kind;
    if (!S_ISREG(st.st_mode)) return "not a file";
    if (access(real_path, R_OK) != 0) return "not readable";
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return std::string();
}

bool plat_read_whole_file(const char* real_path, std::string* out, size_t max_bytes) {
    if (!real_path || !out) return false;
    const int fd = plat_open_regular(real_path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > max_bytes) {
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
