#pragma once
// A chat line typed on the game screen, and whom it goes to.
#include <string>

// "/N text" goes to player N (1..8) and back to the sender (so the sender sees what it said); any
// other line goes to every player. `flags` receives 'Y' or 'N' for players 0..9 (the handler's
// recipient flags), `body` the text to send (leading and trailing white space removed, cut to 255
// bytes). false when there is nothing to send: an empty line, "/N" without text, N outside 1..8, or a
// sender outside 0..8.
bool morak_chat_recipients(const std::string& line, int sender, char flags[10], std::string* body);
