/*
 * Turns typed chat text into a send or ignore request, and works out the texts, taunt lines and
 * sizes a chat dialog shows. morak_chat_request tries the ignore words first, then a group mark,
 * and hands the rest to morak_chat_recipients, whose "everyone" result it may narrow to the chosen
 * chat group. No state is kept between calls: seats, file names and the string lookup come in as
 * arguments, and an unusable line comes back as false or refused.
 */
#include "Game/app/chat_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr size_t chat_text_limit = 255;

// For blank text the first loop runs up to the end, the second stops at once, and the result is
// empty.
std::string trimmed(const std::string& s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t first = 0, last = s.size();
    while (first < last && space(s[first]))
        ++first;
    while (last > first && space(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

} // namespace

bool morak_chat_recipients(const std::string& line, int sender, char flags[10], std::string* body) {
    // Both outputs are reset before any check, so a refused line leaves ten 'N' flags and an empty
    // body, not the caller's old values.
    std::fill(flags, flags + 10, 'N');
    if (body) body->clear();
    if (sender < 0 || sender > 8) return false;
    std::string text = trimmed(line);
    int to = 0;
    if (text.size() >= 2 && text[0] == '/' && text[1] >= '0' && text[1] <= '9') {
        // One player: a single digit after the slash, then white space or the end.
        if (text.size() > 2 && text[2] != ' ' && text[2] != '\t') return false;
        to = text[1] - '0';
        if (to < 1 || to > 8) return false;
        text = trimmed(text.substr(2));
    }
    if (text.empty()) return false;
    // The cut follows the removal of "/N", so the prefix uses up none of the 255 bytes.
    if (text.size() > chat_text_limit) text.resize(chat_text_limit);
    if (to) {
        flags[to] = 'Y';
        if (sender >= 1) flags[sender] = 'Y';
    } else {
        std::fill(flags, flags + 10, 'Y');
    }
    if (body) *body = text;
    return true;
}

MORAK_Chat_Request morak_chat_request(const std::string& line, int sender, const MORAK_Chat_Seats& seats) {
    MORAK_Chat_Request r;
    if (sender < 0 || sender > 8) return r;
    std::string text = trimmed(line);
    for (const auto& [word, kind] :
         {std::pair<const char*, MORAK_Chat_Request::Kind>{"/ignore", MORAK_Chat_Request::ignore},
          {"/unignore", MORAK_Chat_Request::unignore}}) {
        const size_t n = std::strlen(word);
        // White space or the end must follow the word, so "/ignored 2" passes on and is sent as
        // ordinary text.
        if (text.compare(0, n, word) != 0 || (text.size() > n && text[n] != ' ' && text[n] != '\t')) continue;
        // One digit 1..8 after the word, nothing after it, and never the sender itself.
        const std::string who = trimmed(text.substr(n));
        // Returning here keeps a malformed line such as "/ignore 9" from going out to everyone as
        // chat.
        if (who.size() != 1 || who[0] < '1' || who[0] > '8' || who[0] - '0' == sender) return r;
        r.kind = kind;
        r.player = who[0] - '0';
        return r;
    }
    const char prefix = text.empty() ? 0 : text[0];
    if (prefix == ';' || prefix == '#' || prefix == '*') {
        if (trimmed(text.substr(1)).empty()) return r;
        if (text.size() > chat_text_limit) text.resize(chat_text_limit);
        for (int i = 1; i <= 8; ++i) {
            if (!seats.seated[i]) continue;
            // ';' matches seats whose allied flag is true, '#' those where it is false; '*' takes
            // every seated slot.
            const bool to = prefix == '*' || (prefix == ';') == seats.allied[i];
            if (to) r.flags[i] = 'Y';
        }
        if (sender >= 1) r.flags[sender] = 'Y';
        r.kind = MORAK_Chat_Request::send;
        r.body = text;
        return r;
    }
    if (!morak_chat_recipients(text, sender, r.flags, &r.body)) return r;
    r.kind = MORAK_Chat_Request::send;
    // The single recipient must stay as set, so the chat group below is not applied.
    if (text.size() >= 2 && text[0] == '/' && text[1] >= '0' && text[1] <= '9') return r; // one player
    bool any = false;
    // The sender is not counted: a group holding only the sender still leaves the line going to
    // everyone.
    for (int i = 1; i <= 8; ++i)
        any = any || (seats.seated[i] && seats.group[i] && i != sender);
    if (any) {
        for (int i = 0; i < 10; ++i)
            r.flags[i] = seats.seated[i] && seats.group[i] ? 'Y' : 'N';
        if (sender >= 1) r.flags[sender] = 'Y';
    }
    return r;
}

std::string morak_chat_history_text(const char* text) {
    if (!text) return {};
    const std::string s(text);
    if (s.size() >= 3 && s[0] == '@' && s[1] == '#' && s[2] >= '0' && s[2] <= '9') return s.substr(3);
    if (s.empty() || s[0] != '<') return s;
    for (const char* tag :
         {"<BLUE>", "<RED>", "<GREEN>", "<YELLOW>", "<ORANGE>", "<PURPLE>", "<AQUA>", "<GREY>", "<WHITE>"})
        if (s.find(tag) != std::string::npos) return s.substr(std::min(s.size(), std::strlen(tag)));
    return s;
}

bool morak_chat_mode_ticks(MORAK_Chat_Mode mode, bool allied, bool enemy) {
    switch (mode) {
    case MORAK_Chat_Mode::allies:
        return allied;
    case MORAK_Chat_Mode::enemies:
        return enemy;
    case MORAK_Chat_Mode::all:
        return true;
    case MORAK_Chat_Mode::own_choice:
        break;
    }
    return false;
}

bool morak_taunt_is_special(int number) {
    return (number >= 3 && number <= 6) || (number >= 31 && number <= 38) || number == 42;
}

std::vector<MORAK_Taunt_Line> morak_taunt_lines(const std::vector<std::string>& files, bool campaign,
                                                bool special_only,
                                                const std::function<std::string(int)>& text_of) {
    std::vector<MORAK_Taunt_Line> out;
    for (const std::string& name : files) {
        // Three leading and four trailing characters are cut off below; this check also keeps
        // size() - 7 from wrapping around.
        if (name.size() <= 7) continue;
        int number = 0, digits = 0;
        for (size_t i = 0; i < 3 && name[i] >= '0' && name[i] <= '9'; ++i, ++digits)
            number = number * 10 + (name[i] - '0');
        if (digits == 0 || number <= 0) continue;
        const bool special = morak_taunt_is_special(number);
        if ((campaign && special) || (special_only && !special)) continue;
        // The first file with a number wins, and the list keeps the order of the files.
        bool listed = false;
        for (const MORAK_Taunt_Line& l : out)
            listed = listed || l.number == number;
        if (listed) continue;
        std::string text = text_of ? text_of(7109 + number) : std::string();
        if (text.empty()) text = name.substr(3, name.size() - 7);
        // The precision of 250 leaves room for the number, the bracket and the terminator.
        char line[300];
        std::snprintf(line, sizeof line, "%3d) %.250s", number, text.c_str());
        out.push_back({number, line});
    }
    return out;
}

int morak_chat_history_height(int seated) {
    const int s = std::clamp(seated, 0, 8);
    // There are two bands, each losing 30 pixels per seat: 4 seats give 96, then 5 start again at
    // 80 + 90 = 170.
    return s <= 4 ? 96 + 30 * (4 - s) : 80 + 30 * (8 - s);
}

int morak_chat_bar_frame(int color_id) {
    return color_id >= 0 && color_id <= 7 ? 8 + color_id : 8;
}
