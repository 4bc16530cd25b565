#include "Engine/foundation/debug_log.h"

#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstdio>
#include <string>

namespace {
char g_log_folder[261] = "c:\\";
char g_log_suffix[261] = "";

void copy_text(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

// Tries one file name; true when it is now the log's file.
bool try_open(VOK_Debug_Log& log) {
    const int fd = plat_file_open(log.path, plat_open_mode::write_truncate);
    if (fd < 0) return false;
    log.file = fd;
    log.file_open = 1;
    log.open_failed = 0;
    return true;
}
} // namespace

void set_debug_log_folder(const char* folder) {
    copy_text(g_log_folder, sizeof g_log_folder, folder);
}
void set_debug_log_name_suffix(const char* suffix) {
    copy_text(g_log_suffix, sizeof g_log_suffix, suffix);
}
const char* debug_log_folder() {
    return g_log_folder;
}
const char* debug_log_name_suffix() {
    return g_log_suffix;
}

VOK_Debug_Log::VOK_Debug_Log() {
    open(nullptr, 1);
}

VOK_Debug_Log::~VOK_Debug_Log() {
    // Whatever the options say now, a file that is open is closed.
    if (file >= 0) plat_file_close(file);
    file = -1;
    file_open = 0;
}

void VOK_Debug_Log::open(const char* log_name, int folder_flag) {
    if (log_name)
        copy_text(name, sizeof name, log_name);
    else if (name[0] == 0)
        copy_text(name, sizeof name, "genlog");
    if (!log_to_file || (file_open && !open_failed)) return;
    start_time = timeGetTime();
    // The numbered names run 01 to 24 after the plain one.
    auto numbered = [](int t) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%.2d", t - 1);
        return t == 1 ? std::string() : std::string(digits);
    };
    // The suffix comes from the command line: a file name that is not a bare name (one that would
    // climb out of the log folder, say) is never opened.
    for (int t = 1; t <= 25; ++t) {
        const std::string leaf = std::string(name) + g_log_suffix + numbered(t) + ".txt";
        if (!plat_is_bare_name(leaf.c_str())) break;
        const std::string candidate = folder_flag ? std::string(g_log_folder) + leaf : leaf;
        copy_text(path, sizeof path, candidate.c_str());
        if (try_open(*this)) return;
    }
    // The fall-back folder ignores both the log folder and the suffix.
    for (int t = 1; t <= 25; ++t) {
        const std::string leaf = std::string(name) + numbered(t) + ".txt";
        if (!plat_is_bare_name(leaf.c_str())) break;
        copy_text(path, sizeof path, (std::string("c:\\") + leaf).c_str());
        if (try_open(*this)) return;
    }
    open_failed = 1;
    file_open = 0;
}

int VOK_Debug_Log::close() {
    if (!log_to_file) return 0;
    int result = 0;
    if (file_open && file >= 0) {
        result = plat_file_close(file);
        file = -1;
    }
    file_open = 0;
    return result;
}

void VOK_Debug_Log::time_stamp() {
    debug_printf(this, "%s %s %.3f", "", "", static_cast<double>(timeGetTime() - start_time) / 1000.0);
}

VOK_Comm_Log::VOK_Comm_Log() = default;
VOK_Comm_Log::~VOK_Comm_Log() = default;
