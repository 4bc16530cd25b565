/*
 * Reads a host or client launch request out of a command line, with the player's name and, for a
 * client, the host's IPv4 address. The keyword is found first, then one position moves along the
 * line as values are taken, so the name must come before the address. A missing or malformed value
 * discards the whole result and puts the reason in the optional error string.
 */
#include "Game/app/launch_words.h"

#include <cctype>

namespace {
// The value that begins at `at` (blanks skipped): a quoted text or a word; false when there is none
// or its quote is never closed. `at` moves past it.
bool take_value(const std::string& line, size_t& at, std::string& out) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) return false;
    if (line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        if (end == std::string::npos) return false;
        out = line.substr(at + 1, end - at - 1);
        at = end + 1;
    } else {
        const size_t end = line.find_first_of(" \"", at);
        out = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? line.size() : end;
    }
    return !out.empty();
}

bool plain_name(const std::string& name) {
    if (name.empty() || name.size() > MORAK_Launch_Words::max_name) return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127) return false;
    return true;
}

bool dotted_address(const std::string& a) {
    int parts = 0, digits = 0, value = 0;
    for (size_t i = 0; i <= a.size(); ++i) {
        if (i == a.size() || a[i] == '.') {
            if (digits == 0 || value > 255) return false;
            ++parts;
            digits = value = 0;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(a[i])) || ++digits > 3) return false;
        value = value * 10 + (a[i] - '0');
    }
    return parts == 4;
}

MORAK_Launch_Words refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return {};
}
} // namespace

MORAK_Launch_Words morak_parse_launch_words(const std::string& command_line, std::string* error) {
    // Upper-casing keeps the length, so positions found here also fit command_line, from which the
    // name is cut with its case kept.
    std::string upper = command_line;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    MORAK_Launch_Words w;
    size_t at = upper.find("HOST_IP_LAUNCH");
    if (at != std::string::npos) {
        w.kind = MORAK_Launch_Words::host;
        at += 14;
    } else if ((at = upper.find("CLIENT_IP_LAUNCH")) != std::string::npos) {
        w.kind = MORAK_Launch_Words::client;
        at += 16;
    } else {
        // Without a launch word the result stays at its defaults and error is left untouched,
        // unlike a refusal.
        return w;
    }
    if (!take_value(command_line, at, w.name) || !plain_name(w.name))
        return refuse(error, "the launch word needs the player's name (at most 30 characters)");
    if (w.kind == MORAK_Launch_Words::client &&
        (!take_value(command_line, at, w.address) || !dotted_address(w.address)))
        return refuse(error, "CLIENT_IP_LAUNCH needs the host's IPv4 address after the name");
    return w;
}
