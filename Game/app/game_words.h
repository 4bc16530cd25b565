#pragma once
// The game's small vocabularies, kept apart from the application object so that tests and fuzzers
// reach them directly: the text encoder, the chat cheat words, the game's command-line words, and
// the random names of computer players.
#include <cstdint>
#include <functional>
#include <string>

// The text encoder: letters are exchanged by a fixed table (lower case for lower case, capitals for
// capitals); digits, '=', blanks and every other byte stay as they are, so a number after a word
// survives encoding. Writes at most size - 1 bytes and the terminator; nothing when size < 1.
void morak_encode_text(const char* text, char* out, int size);

// The cheat code a chat line holds: the first of the 28 stored words (in their table order) that
// occurs anywhere in the encoded lower-cased line; words of single-player entries count only when
// `multiplayer` is false. 0 when none does (or the line is null).
int morak_find_cheat_code(const char* text, bool multiplayer);
// The number of stored cheat words and the plain word of an entry (1..28), for tests and the
// README; empty outside.
int morak_cheat_word_count();
std::string morak_cheat_word(int entry);

// What the game reads from the command line before the engine reads its own words.
struct MORAK_Command_Words {
    bool diagnostic_file = false; // the first stored word
    bool no_terrain_sound = false;
    bool population_cap_set = false;
    int population_cap = 75; // the second stored word "=N", limited to 25..200
    bool autosave = false;
    int autosave_interval_ms = 60000;
};
// Reads the first 255 characters of the command line, upper-cased, and an encoded copy. "AUTOSAVE",
// "AUTO SAVE" or "AUTO_SAVE" switch auto-saving on; "AUTOSAVE=S" sets the interval to S seconds,
// where S must be a number from 1 to 86400: 0, a non-number or a larger value keeps 60 s (an
// interval of 0 would save at every step). The population cap's word without "=N", or with a value
// that is not a number, leaves the cap as it was.
MORAK_Command_Words morak_read_command_words(const char* command_line, const MORAK_Command_Words& current);
// The plain forms of the two stored command-line words (for the README and tests).
std::string morak_command_word(int which);

// Random names of computer players. `count_text` is the kind's count string (language string
// 4380 + 20 x kind); counts above 20 are cut to 20, the flags the used-name table has. `draw`
// answers the next random value (0..32767). Up to 40 draws look for an unused index; else the first
// unused of 0..count-1; when all are used the last drawn index stays (names repeat). -1 when the
// count is 0 or not a number. The chosen index is marked used.
int morak_pick_random_name(const char* count_text, uint8_t used[20], const std::function<int()>& draw);

// The random civilization of a position: drawn (1..count) again while a team-mate already holds
// it, at most `count` draws beyond the first; then the first civilization no team-mate holds, or
// the last draw when every one is held. `held` answers whether a team-mate holds a civilization.
int morak_draw_civilization(int count, const std::function<int()>& draw, const std::function<bool(int)>& held);
