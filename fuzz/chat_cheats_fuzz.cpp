// Chat lines and command lines on arbitrary input: the cheat lookup answers 0 or a code of its table
// (in a multiplayer game only the codes every game allows), and the command-line words keep the
// population cap within 25..200 and the auto-save interval within 1 s..1 day.
#include "Game/app/game_words.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int any = morak_find_cheat_code(text.c_str(), false);
    const bool in_table = any == 0 || (any >= 101 && any <= 134 && any != 115 && any != 116 && any != 120 &&
                                       any != 121 && any != 127 && any != 128);
    if (!in_table) std::abort();
    const int shared = morak_find_cheat_code(text.c_str(), true);
    if (shared != 0 && !(shared >= 101 && shared <= 104) && shared != 117 && shared != 118 && shared != 119)
        std::abort();
    MORAK_Command_Words start;
    start.population_cap = 75;
    const MORAK_Command_Words w = morak_read_command_words(text.c_str(), start);
    if (w.population_cap < 25 || w.population_cap > 200) std::abort();
    if (w.autosave_interval_ms < 1000 || w.autosave_interval_ms > 86400000) std::abort();
    char out[16];
    morak_encode_text(text.c_str(), out, sizeof out);
    if (out[sizeof out - 1] != 0 && std::string(out).size() >= sizeof out) std::abort();
    return 0;
}
