/*
 * Turns Windows-style path text into POSIX paths and does the file and folder work on them.
 * Backslashes become slashes, then the path is rebuilt component by component, each looked up on
 * disk inside the folder built so far, so the result depends on what exists at that moment. The
 * query, create, delete and rename functions map their argument this way and then make one or more
 * system calls; the temporary-file functions take real paths and skip the mapping. The private
 * temporary folder's path is the one piece of state kept between calls.
 */
#include "Platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// An empty variable counts as unset, and so does an empty HOME. With HOME=/home/u and fallback
// ".config" the result is /home/u/.config/tarnholt.
std::string xdg_dir(const char* var, const char* fallback) {
    std::string base;
    if (const char* v = std::getenv(var); v && *v)
        base = v;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/" + fallback;
    else
        base = "/tmp";
    // The loop starts at 1 so that a leading '/' does not give an empty prefix, and runs to
    // dir.size() so that the last level is made too.
    std::string dir = base + "/tarnholt";
    // Create every missing level.
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
    // Results of mkdir are ignored because existing levels fail as a matter of course; a folder
    // that could not be made shows only when a caller uses it.
    return dir;
}

bool iequal(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both must end together, so "save" does not equal "save1".
    return i == a.size() && b[i] == 0;
}

// Finds the entry of dir whose name matches name ignoring case; an exact match wins.
std::string match_component(const std::string& dir, const std::string& name) {
    struct stat st {};
    const std::string exact = dir.empty() ? name : dir + "/" + name;
    // Trying the exact spelling first lets it win over an entry that differs in case, and spares
    // the scan.
    if (stat(exact.c_str(), &st) == 0) return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    // A folder that is missing or unreadable leaves the spelling as given, which is how paths
    // still to be created pass through.
    if (!d) return name;
    std::string found = name;
    while (dirent* e = readdir(d)) {
        if (iequal(name, e->d_name)) {
            // When several entries differ only in case, the first one readdir returns is taken;
            // that order is not sorted.
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}
} // namespace

std::string plat_state_dir() {
    return xdg_dir("XDG_STATE_HOME", ".local/state");
}

std::string plat_config_dir() {
    return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::string plat_data_dir() {
    return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::string plat_user_path(const char* windows_relative) {
    if (!windows_relative || !*windows_relative) return std::string();
    std::string p(windows_relative);
    for (char& c : p)
        if (c == '\\') c = '/';
    // This runs after the slash replacement, so "\x" is refused as well as "/x". A colon is
    // refused anywhere, not just after a drive letter.
    if (p[0] == '/' || p.find(':') != std::string::npos) return std::string();
    std::vector<std::string> parts;
    // When no slash is left, end is p.size() and start becomes one more, which ends the loop.
    // "a//b/" gives a, empty, b, empty, and the empty ones are dropped.
    for (size_t start = 0; start <= p.size();) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        const std::string comp = p.substr(start, end - start);
        start = end + 1;
        // All components are checked before any folder is made, so "a\..\x" is refused without
        // leaving an "a" behind.
        if (comp == "..") return std::string();
        if (!comp.empty() && comp != ".") parts.push_back(comp);
    }
    if (parts.empty()) return std::string();
    std::string out = plat_data_dir();
    for (size_t i = 0; i < parts.size(); ++i) {
        // The lookup uses the spelling matched so far, so an existing "SaveGame" is entered for
        // "savegame" and no second folder is made.
        out += "/" + match_component(out, parts[i]);
        // Only parents are created; the last component is left to the caller, who may want a file
        // or a folder there.
        if (i + 1 < parts.size()) mkdir(out.c_str(), 0755);
    }
    return out;
}

std::string plat_path(const char* windows_path) {
    if (!windows_path) return std::string();
    std::string p(windows_path);
    for (char& c : p)
        if (c == '\\') c = '/';
    std::string out;
    size_t start = 0;
    // The letter itself is dropped: "C:\x", "D:\x" and "C:x" all map to x in the state folder.
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        out = plat_state_dir();
        start = 2;
        while (start < p.size() && p[start] == '/')
            ++start;
    } else if (!p.empty() && p[0] == '/') {
        out = "";
        start = 1;
        // An absolute POSIX path: keep the root.
        out = "/";
    }
    bool first = true;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string comp = p.substr(start, end - start);
        start = end + 1;
        if (comp.empty() || comp == ".") {
            if (end == p.size()) break;
            continue;
        }
        std::string dir = out;
        // ".." is appended unmatched and not resolved, so the result can climb out of its starting
        // folder. Names from outside therefore go through plat_path_contained.
        if (comp != "..") comp = match_component(dir == "/" ? "/" : dir, comp);
        if (out.empty())
            out = comp;
        else if (out == "/")
            out += comp;
        else
            out += "/" + comp;
        first = false;
        if (end == p.size()) break;
    }
    (void)first;
    return out;
}

bool plat_is_bare_name(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* c = name; *c; ++c) {
        // Compared as unsigned, bytes from 0x80 up pass; as negative chars they would fall below
        // 0x20 and be refused.
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F || u == '/' || u == '\\' || u == ':') return false;
    }
    return true;
}

std::string plat_path_contained(const char* windows_folder, const char* name) {
    if (!windows_folder || !plat_is_bare_name(name)) return std::string();
    std::string p = windows_folder;
    // Without a separator "savegame" and "x" would become "savegamex". After "C:" none is needed,
    // as plat_path starts a new component behind the drive.
    if (!p.empty() && p.back() != '\\' && p.back() != '/' && p.back() != ':') p += '\\';
    return plat_path((p + name).c_str());
}

// ---- Directory search, folders and temporary files ------------------------------------------

namespace {
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool has_wildcards(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}
} // namespace

bool plat_wildcard_match(const char* pattern, const char* name) {
    if (!pattern || !name) return false;
    // Greedy match with one back-track point for the last '*': linear in practice, never recursive.
    const char* p = pattern;
    const char* n = name;
    const char* star = nullptr;
    const char* star_name = nullptr;
    // On a mismatch the latest '*' takes one more character and matching resumes just after it.
    // For "a*b*c" and "aXXbYYc" the first star grows to "XX", the second to "YY". Earlier stars
    // need no second try, since the latest one can absorb whatever they would.
    while (*n) {
        if (*p == '*') {
            star = p++;
            star_name = n;
        } else if (*p && (*p == '?' || lower(*p) == lower(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing.
    while (*p == '*')
        ++p;
    return *p == 0;
}

std::vector<plat_find_entry> plat_find_files(const char* windows_pattern) {
    std::vector<plat_find_entry> out;
    if (!windows_pattern || !*windows_pattern) return out;
    std::string pat(windows_pattern);
    for (char& c : pat)
        if (c == '\\') c = '/';
    // Split off the last component: the folder is mapped, the last part is the pattern.
    std::string folder;
    std::string leaf = pat;
    if (const size_t slash = pat.rfind('/'); slash != std::string::npos) {
        folder = pat.substr(0, slash + 1);
        leaf = pat.substr(slash + 1);
    } else if (pat.size() >= 2 && pat[1] == ':') {
        // "C:*.txt" has no slash to split at, so the drive becomes the folder "C:/" and "*.txt"
        // the leaf.
        folder = pat.substr(0, 2) + "/";
        leaf = pat.substr(2);
    }
    // A pattern that ends in a slash names a folder but no entry, and gives an empty list.
    if (leaf.empty()) return out;
    std::string dir = folder.empty() ? std::string(".") : plat_path(folder.c_str());
    if (dir.empty()) dir = "/";
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    const bool wild = has_wildcards(leaf);
    while (dirent* e = readdir(d)) {
        const char* nm = e->d_name;
        if (std::strcmp(nm, ".") == 0 || std::strcmp(nm, "..") == 0) continue;
        // Without wildcards this still scans the whole folder, so entries that differ only in case
        // are all listed.
        if (wild ? !plat_wildcard_match(leaf.c_str(), nm) : !iequal(leaf, nm)) continue;
        plat_find_entry entry;
        entry.name = nm;
        struct stat st {};
        // stat follows links. An entry it fails on, such as a dangling link, stays in the list
        // with the default size and time of 0.
        if (stat((dir + "/" + nm).c_str(), &st) == 0) {
            entry.is_directory = S_ISDIR(st.st_mode);
            entry.size = entry.is_directory ? 0 : static_cast<uint64_t>(st.st_size);
            // The seconds are widened before the multiplication so that it is done in 64 bits; 1 s
            // and 5 ns give 1000000005.
            entry.write_time = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
        }
        out.push_back(std::move(entry));
    }
    closedir(d);
    // In name order ignoring case, as the original file system lists folders.
    std::sort(out.begin(), out.end(), [](const plat_find_entry& a, const plat_find_entry& b) {
        // Names equal but for case are ordered by their bytes, so the result does not depend on
        // readdir order.
        const int c = strcasecmp(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

bool plat_file_exists(const char* windows_path) {
    if (!windows_path || !*windows_path) return false;
    struct stat st {};
    // Folders count as existing too.
    return stat(plat_path(windows_path).c_str(), &st) == 0;
}

bool plat_is_directory(const char* windows_path) {
    if (!windows_path || !*windows_path) return false;
    struct stat st {};
    return stat(plat_path(windows_path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool plat_create_directory(const char* windows_path) {
    if (!windows_path || !*windows_path) return false;
    return mkdir(plat_path(windows_path).c_str(), 0755) == 0;
}

bool plat_create_directories(const char* windows_path) {
    if (!windows_path || !*windows_path) return false;
    const std::string p = plat_path(windows_path);
    // Levels that exist make mkdir fail, so its results are ignored and the stat afterwards
    // decides. It also gives false when a plain file holds the name.
    for (size_t i = 1; i <= p.size(); ++i)
        if (i == p.size() || p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool plat_delete_file(const char* windows_path) {
    if (!windows_path || !*windows_path) return false;
    return unlink(plat_path(windows_path).c_str()) == 0;
}

bool plat_rename_file(const char* old_windows_path, const char* new_windows_path) {
    if (!old_windows_path || !*old_windows_path || !new_windows_path || !*new_windows_path) return false;
    // The new path is matched against the disk as well, so a target existing in another case is
    // the one replaced.
    return std::rename(plat_path(old_windows_path).c_str(), plat_path(new_windows_path).c_str()) == 0;
}

std::string plat_temp_dir() {
    std::string dir;
    if (const char* t = std::getenv("TMPDIR"); t && *t)
        dir = t;
    else
        dir = "/tmp";
    // Both branches above leave at least one character, which back() needs.
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string plat_make_temp_file(const char* folder, const char* prefix) {
    std::string dir = (folder && *folder) ? std::string(folder) : plat_temp_dir();
    if (dir.back() != '/') dir += '/';
    std::string name = dir + (prefix ? prefix : "") + "XXXXXX";
    // mkostemp writes the chosen characters over the six X's in place, so name holds the real path
    // afterwards.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::string();
    // The file stays on disk after the close; removing it is up to the caller.
    close(fd);
    return name;
}

namespace {

// The private folder, removed at exit (only its own plain files; it holds no folders).
struct Private_Temp_Dir {
    std::string path;
    ~Private_Temp_Dir() {
        if (path.empty()) return;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlink((path + e->d_name).c_str());
            closedir(d);
        }
        // rmdir takes only an empty folder, so it has to follow the unlinks.
        rmdir(path.c_str());
    }
};

} // namespace

std::string plat_private_temp_dir() {
    // Being static, it is destroyed at normal process exit, which triggers the removal. After a
    // failed mkdtemp the path stays empty and the next call tries again.
    static Private_Temp_Dir dir;
    if (dir.path.empty()) {
        // mkdtemp makes the folder with mode 0700 under a name no other process holds.
        std::string name = plat_temp_dir() + "tarnholt-XXXXXX";
        if (mkdtemp(name.data())) dir.path = name + "/";
    }
    return dir.path;
}

bool plat_write_new_file(const std::string& path, const void* data, size_t size) {
    if (path.empty()) return false;
    // Nothing there is fine; any other failure, such as a folder under that name, ends the call
    // before anything is written.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    // O_EXCL makes the open fail if something takes the name after the unlink, instead of writing
    // into it.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    // write may take only part of the data, so the rest is sent again from where it stopped. A
    // size of 0 skips the loop and leaves an empty file.
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            unlink(path.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Some write errors are reported only by close, so its failure also discards the file.
    if (close(fd) != 0) {
        unlink(path.c_str());
        return false;
    }
    return true;
}

int plat_open_temp_file() {
    const std::string dir = plat_temp_dir();
#ifdef O_TMPFILE
    const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Not every file system supports O_TMPFILE; on failure the named way below is tried.
    if (fd >= 0) return fd;
#endif
    std::string name = dir + "tarnholt-XXXXXX";
    const int fd2 = mkostemp(name.data(), O_CLOEXEC);
    if (fd2 < 0) return -1;
    // The open descriptor keeps the file's contents usable after its name is gone, and the space
    // is freed at the last close.
    unlink(name.c_str());
    return fd2;
}
