/*
 * Appends the computer players' decisions to one shared text file. open creates the file once and
 * sends two start lines through write; later calls return at once, so several players can share
 * the stream. write drops its text while the file is closed, and close may run again because it
 * clears the stream pointer.
 */
#include "Game/ai/morak_ai_history.h"

#include "Platform/file.h"
#include "Platform/paths.h"

#include <ctime>

const char* MORAK_AI_History::module_name(int module_id) {
    switch (module_id) {
    case 1000:
        return "Main Decision AI";
    case 1001:
        return "Build AI";
    case 1002:
        return "ConAI";
    case 1003:
        return "Diplomacy AI";
    case 1004:
        return "Emotional AI";
    case 1005:
        return "InfAI";
    case 1007:
        return "Resource AI";
    case 1008:
        return "Strategy AI";
    case 1009:
        return "TacAI";
    case 1010:
        return "Trade AI";
    default:
        return "";
    }
}

bool MORAK_AI_History::open(int player, uint32_t world_ms) {
    if (file_) return true;
    const std::string where = path.empty() ? plat_path("C:\\genai.txt") : path;
    const int handle = plat_open_regular(where.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc);
    if (handle < 0) return false;
    file_ = plat_file_stream(handle, "w");
    if (!file_) {
        // No stream took over the descriptor, so it has to be closed here or it would leak.
        plat_file_close(handle);
        return false;
    }
    const std::time_t now = std::time(nullptr);
    char stamp[64] = "";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(stamp, sizeof stamp, "%a %b %d %H:%M:%S %Y", local);
    char line[96];
    std::snprintf(line, sizeof line, "Common AI History File Started %s", stamp);
    // Both start lines pass the player filter like any other line, so a filter set to another
    // player suppresses them.
    write(player, 1000, world_ms, line);
    write(player, 1000, world_ms, "");
    return true;
}

void MORAK_AI_History::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void MORAK_AI_History::write(int player, int module_id, uint32_t world_ms, const char* text) {
    if (!file_ || (player_filter != -1 && player_filter != player)) return;
    if (!text || !*text)
        std::fprintf(file_, "P#%d\n", player);
    else
        std::fprintf(file_, "P#%d %s(U=%lu): %.1023s\n", player, module_name(module_id),
                     static_cast<unsigned long>(world_ms), text);
    // Flushing per line keeps what was already logged if the program stops abruptly.
    std::fflush(file_);
}
