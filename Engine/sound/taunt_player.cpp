/*
 * Turns a chat line into a spoken phrase. The line is checked for the mute words, then read as a
 * number, and the number is matched against the file names in the taunt folder. The first file
 * found goes to the process-wide stream manager, which releases the sound itself. Both entry
 * points test the same mute flag, so a muted player neither reports a number nor starts a sound.
 */
#include "Engine/sound/taunt_player.h"

#include "Engine/sound/stream_sound_manager.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Only the text is upper-cased, so the word must be given in capitals.
bool prefix_nocase(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (!*text || std::toupper(static_cast<unsigned char>(*text)) != *word) return false;
    return true;
}

// The number at the start of a text as atoi reads it (blanks, a sign, digits), kept within int range.
long leading_number(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long v = 0;
    // Digits past the ninth are read but dropped, so the value stays at or below 999999999 and
    // cannot overflow a 32-bit long.
    for (; *s >= '0' && *s <= '9'; ++s)
        if (v < 100000000) v = v * 10 + (*s - '0');
    return negative ? -v : v;
}

} // namespace

VOK_Taunt_Player::VOK_Taunt_Player(VOK_Sound_System*, const char* folder) {
    set_folder(folder);
}

void VOK_Taunt_Player::set_folder(const char* folder) {
    std::memset(taunt_folder, 0, sizeof taunt_folder);
    if (folder) std::snprintf(taunt_folder, sizeof taunt_folder, "%s", folder);
}

int VOK_Taunt_Player::handle_chat_line(const char* text, int local) {
    if (!text) return 0;
    if (local && prefix_nocase(text, "!MUTE")) muted = 1;
    if (local && prefix_nocase(text, "!NOMUTE")) muted = 0;
    if (muted) return 0;
    // "!12" and "12" name the same taunt.
    if (*text == '!') ++text;
    const long number = leading_number(text);
    if (number < 1 || number > 999) return 0;
    play_taunt(static_cast<int>(number));
    return static_cast<int>(number);
}

int VOK_Taunt_Player::play_taunt(int number) {
    if (muted || number == 0) return 0;
    char pattern[160];
    // At least two digits: 7 looks for "07*.mp3". The longest folder, 128 characters, still leaves
    // room for any int and the ending.
    std::snprintf(pattern, sizeof pattern, "%s%.2d*.mp3", taunt_folder, number);
    const std::vector<plat_find_entry> found = plat_find_files(pattern);
    auto it =
        std::find_if(found.begin(), found.end(), [](const plat_find_entry& e) { return !e.is_directory; });
    if (it == found.end()) return 0;
    const std::string& file = it->name;
    VOK_Stream_Sound_Manager* streams = VOK_Stream_Sound_Manager::current();
    if (!streams) return 0;
    const std::string path = std::string(taunt_folder) + file;
    // Nobody keeps the handle, so the sound must release itself. Its buffer holds 2 seconds.
    const int handle = streams->load(path.c_str(), VOK_Stream_Sound_Manager::auto_release, 1, 2);
    return handle < 0 ? 0 : streams->play(handle);
}
