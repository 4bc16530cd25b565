#pragma once
// A chat line typed on the game screen, and whom it goes to.
#include <functional>
#include <string>
#include <vector>

// "/N text" goes to player N (1..8) and back to the sender (so the sender sees what it said); any
// other line goes to every player. `flags` receives 'Y' or 'N' for players 0..9 (the handler's
// recipient flags), `body` the text to send (leading and trailing white space removed, cut to 255
// bytes). false when there is nothing to send: an empty line, "/N" without text, N outside 1..8, or a
// sender outside 0..8.
bool morak_chat_recipients(const std::string& line, int sender, char flags[10], std::string* body);

// Whom this machine's chat can reach, by communications slot 1..8: a player seated there, whether
// the viewing player is allied with it (itself included), and the chat group the person chose.
struct MORAK_Chat_Seats {
    bool seated[10] = {};
    bool allied[10] = {};
    bool group[10] = {};
};

// What a typed chat line asks for. The groups keep their first character in the text, which the
// receivers' message log shows as its label:
// - ";text" to the allies, "#text" to the enemies (the players not allied), "*text" to everyone
//   seated; the sender always gets its own copy;
// - "/N text" to player N alone (as morak_chat_recipients);
// - "/ignore N", "/unignore N": this machine hides, or shows again, player N's chat (never the
//   sender's own);
// - any other text to the chat group, or to everyone when the group holds nobody seated.
// `refused` when there is nothing to send or the line names no usable player.
struct MORAK_Chat_Request {
    enum Kind { refused, send, ignore, unignore };
    Kind kind = refused;
    char flags[10] = {'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N'};
    std::string body;
    int player = 0; // the player an ignore names
};
MORAK_Chat_Request morak_chat_request(const std::string& line, int sender, const MORAK_Chat_Seats& seats);

// A message log text as the chat dialog's history shows it: a leading colour tag ("<BLUE>" ...
// "<WHITE>", the first found) or the log's player mark ("@#" and a digit) taken off.
std::string morak_chat_history_text(const char* text);

// What a mode button of the chat dialog does to a row's recipient box.
enum class MORAK_Chat_Mode { allies, enemies, all, own_choice };
// True when the mode ticks the box of a row whose player is allied with the viewing player (itself
// included) or an enemy of it; own_choice leaves the boxes as they are (and answers false).
bool morak_chat_mode_ticks(MORAK_Chat_Mode mode, bool allied, bool enemy);

// One line of the chat dialog's taunt list: the taunt's number and the line shown ("%3d) %s").
struct MORAK_Taunt_Line {
    int number = 0;
    std::string text;
};
// The taunt list from the file names of the taunt folder ("NN..." .mp3 names): a name of at most 7
// characters is left out; the number is the integer of its first three characters (names without
// one are left out too); a campaign game leaves out the special numbers (3..6, 31..38, 42), and
// `special_only` keeps nothing else. The text is `text_of(7109 + number)`, or when that is empty the
// name without its first three and last four characters. A number already listed is listed once.
std::vector<MORAK_Taunt_Line> morak_taunt_lines(const std::vector<std::string>& files, bool campaign,
                                                bool special_only,
                                                const std::function<std::string(int)>& text_of);
// Whether a taunt number is one of the special ones (3..6, 31..38, 42).
bool morak_taunt_is_special(int number);

// The chat dialog's history height for s seated players (besides the viewer's own row).
int morak_chat_history_height(int seated);
// The frame of "colbar.slp" for a player's colour record id: 8 + id for ids 0..7, else 8.
int morak_chat_bar_frame(int color_id);
