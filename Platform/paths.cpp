#include "Platform/paths.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace {
std::string xdg_dir(const char* var, const char* fallback) {
    std::string base;
    if (const char* v = std::getenv(var); v && *v)
        base = v;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/" + fallback;
    else
        base = "/tmp";
    std::string dir = base + "/tarnholt";
    // Create every missing level.
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            mkdir(dir.substr(0, i).c_str(), 0755);
    return dir;
}

bool iequal(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == 0;
}

// Finds the entry of dir whose name matches name ignoring case; an exact match wins.
std::string match_component(const std::string& dir, const std::string& name) {
    struct stat st{};
    const std::string exact = dir.empty() ? name : dir + "/" + name;
    if (stat(exact.c_str(), &st) == 0)
        return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return name;
    std::string found = name;
    while (dirent* e = readdir(d)) {
        if (iequal(name, e->d_name)) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}
} // namespace

std::string plat_state_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

std::string plat_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::string plat_path(const char* windows_path) {
    if (!windows_path)
        return std::string();
    std::string p(windows_path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::string out;
    size_t start = 0;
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
        if (end == std::string::npos)
            end = p.size();
        std::string comp = p.substr(start, end - start);
        start = end + 1;
        if (comp.empty() || comp == ".") {
            if (end == p.size())
                break;
            continue;
        }
        std::string dir = out;
        if (comp != "..")
            comp = match_component(dir == "/" ? "/" : dir, comp);
        if (out.empty())
            out = comp;
        else if (out == "/")
            out += comp;
        else
            out += "/" + comp;
        first = false;
        if (end == p.size())
            break;
    }
    (void)first;
    return out;
}
