#include "Game/app/game_words.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Letter n becomes letter (7n + 3) mod 26: 7 and 26 share no factor, so the table is a permutation.
char encode_char(char c) {
    if (c >= 'a' && c <= 'z') return char('a' + ((c - 'a') * 7 + 3) % 26);
    if (c >= 'A' && c <= 'Z') return char('A' + ((c - 'A') * 7 + 3) % 26);
    return c;
}

char decode_char(char c) {
    // 15 is the inverse of 7 modulo 26.
    if (c >= 'a' && c <= 'z') return char('a' + (((c - 'a') - 3 + 26) * 15) % 26);
    if (c >= 'A' && c <= 'Z') return char('A' + (((c - 'A') - 3 + 26) * 15) % 26);
    return c;
}

struct Cheat_Word {
    const char* encoded;
    bool single_player;
    int code;
};

// The cheat words in the order they are tested, stored encoded only.
constexpr Cheat_Word cheat_words[] = {
    {"uhrgxsphzxnsz", true, 114},  {"zrxsrafyfdsga", true, 105}, {"zjhgfxqf", true, 106},
    {"zjhgfgbx", true, 107},       {"zjhgfgasff", true, 108},    {"zjhgfmxns", true, 109},
    {"zjhgfmhuf", true, 110},      {"zjhgfzhi", true, 111},      {"zjhgfzfufq", true, 112},
    {"zjhgffhtag", true, 113},     {"adsufzgjxxq", false, 102},  {"zgdsmdcc", false, 103},
    {"ghjkfscdqy", false, 101},    {"hsxqufhq", false, 104},     {"lnhrvadqyz", false, 119},
    {"xefqzvhfz", false, 117},     {"rcfdszhtag", false, 118},   {"znjjxqkfdzg", true, 122},
    {"znjjxqbdtxq", true, 123},    {"znjjxqafsx", true, 124},    {"znjjxqtndsy", true, 125},
    {"znjjxqzrxng", true, 126},    {"znjjxqsfchr", true, 134},   {"zgnypxqf", true, 129},
    {"zgnypgbx", true, 130},       {"zgnypgasff", true, 131},    {"zgnypmxns", true, 132},
    {"zgnypmhuf", true, 133},
};

// The two stored command-line words, encoded (they are looked for in the upper-cased line).
constexpr const char* command_words[2] = {"BSHGFYHDT", "EXENCDGHXQ"};

// The characters after the first '=' at or after `from` up to the next blank or the end.
bool value_after_equals(const std::string& line, size_t from, std::string& value) {
    const size_t eq = line.find('=', from);
    if (eq == std::string::npos) return false;
    const size_t end = line.find(' ', eq + 1);
    value = line.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
    return true;
}

// A decimal number of at most nine digits (no sign); false for anything else.
bool small_number(const std::string& text, long& out) {
    if (text.empty() || text.size() > 9) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

} // namespace

void morak_encode_text(const char* text, char* out, int size) {
    if (!out || size < 1) return;
    int n = 0;
    if (text)
        for (; text[n] && n < size - 1; ++n) out[n] = encode_char(text[n]);
    out[n] = 0;
}

int morak_find_cheat_code(const char* text, bool multiplayer) {
    if (!text) return 0;
    char lower[512];
    size_t n = 0;
    for (; text[n] && n < sizeof lower - 1; ++n) lower[n] = char(std::tolower(static_cast<unsigned char>(text[n])));
    lower[n] = 0;
    char encoded[512];
    morak_encode_text(lower, encoded, sizeof encoded);
    for (const Cheat_Word& w : cheat_words) {
        if (w.single_player && multiplayer) continue;
        if (std::strstr(encoded, w.encoded)) return w.code;
    }
    return 0;
}

int morak_cheat_word_count() {
    return int(std::size(cheat_words));
}

std::string morak_cheat_word(int entry) {
    if (entry < 1 || entry > morak_cheat_word_count()) return {};
    std::string plain = cheat_words[entry - 1].encoded;
    for (char& c : plain) c = decode_char(c);
    return plain;
}

std::string morak_command_word(int which) {
    if (which < 0 || which > 1) return {};
    std::string plain = command_words[which];
    for (char& c : plain) c = decode_char(c);
    return plain;
}

MORAK_Command_Words morak_read_command_words(const char* command_line, const MORAK_Command_Words& current) {
    MORAK_Command_Words w = current;
    std::string line = command_line ? std::string(command_line, strnlen(command_line, 255)) : std::string();
    for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
    char encoded_buffer[512];
    morak_encode_text(line.c_str(), encoded_buffer, sizeof encoded_buffer);
    const std::string encoded = encoded_buffer;
    if (encoded.find(command_words[0]) != std::string::npos) w.diagnostic_file = true;
    if (line.find("NOTERRAINSOUND") != std::string::npos) w.no_terrain_sound = true;
    const size_t cap = encoded.find(command_words[1]);
    std::string value;
    long number = 0;
    if (cap != std::string::npos && value_after_equals(encoded, cap, value) && small_number(value, number)) {
        w.population_cap = int(std::clamp(number, 25L, 200L));
        w.population_cap_set = true;
    }
    if (line.find("AUTOSAVE") != std::string::npos || line.find("AUTO SAVE") != std::string::npos ||
        line.find("AUTO_SAVE") != std::string::npos)
        w.autosave = true;
    const size_t interval = line.find("AUTOSAVE=");
    if (interval != std::string::npos && value_after_equals(line, interval, value) && small_number(value, number) &&
        number >= 1 && number <= 86400)
        w.autosave_interval_ms = int(number * 1000);
    return w;
}

int morak_pick_random_name(const char* count_text, uint8_t used[20], const std::function<int()>& draw) {
    long count = 0;
    if (!count_text || !small_number(std::string(count_text, strnlen(count_text, 10)), count) || count <= 0)
        return -1;
    const int n = int(std::min(count, 20L));
    int index = 0;
    for (int tries = 0; tries < 40; ++tries) {
        index = draw() % n;
        if (!used[index]) break;
    }
    if (used[index])
        for (int i = 0; i < n; ++i)
            if (!used[i]) {
                index = i;
                break;
            }
    used[index] = 1;
    return index;
}

int morak_draw_civilization(int count, const std::function<int()>& draw, const std::function<bool(int)>& held) {
    if (count < 1) return 1;
    int civilization = draw() % count + 1;
    bool any_free = false;
    for (int c = 1; c <= count && !any_free; ++c) any_free = !held(c);
    // Every civilization held by a team-mate: the first draw stands (redrawing could never end).
    if (!any_free) return civilization;
    // Otherwise the draws go on until a free one comes, as without the bound; a generator that never
    // reaches a free one within many rounds still ends, on the first free civilization.
    for (int tries = 0; held(civilization); ++tries) {
        if (tries >= 64 * count) {
            for (int c = 1; c <= count; ++c)
                if (!held(c)) return c;
        }
        civilization = draw() % count + 1;
    }
    return civilization;
}
