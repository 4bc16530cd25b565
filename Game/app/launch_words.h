#pragma once
// The launch words of the command line: "HOST_IP_LAUNCH" followed by the player's name hosts a
// network game; "CLIENT_IP_LAUNCH" followed by the player's name and the host's address joins one.
// Each value is a double-quoted text or a word ended by a blank; the words are found in any case.
#include <string>

struct MORAK_Launch_Words {
    enum Kind { none, host, client };
    Kind kind = none;
    std::string name;    // at most max_name bytes, no control characters
    std::string address; // the host's IPv4 address in dotted form (client only)
    static constexpr size_t max_name = 30;
};

// The launch the command line asks for. A word whose values are missing, unterminated, too long or
// not a name (an address that is no dotted IPv4 address) gives kind none with `error` set.
MORAK_Launch_Words morak_parse_launch_words(const std::string& command_line, std::string* error = nullptr);
