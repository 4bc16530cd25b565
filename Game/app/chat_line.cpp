#include "Game/app/chat_line.h"

#include <algorithm>

namespace {

constexpr size_t chat_text_limit = 255;

std::string trimmed(const std::string& s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t first = 0, last = s.size();
    while (first < last && space(s[first])) ++first;
    while (last > first && space(s[last - 1])) --last;
    return s.substr(first, last - first);
}

} // namespace

bool morak_chat_recipients(const std::string& line, int sender, char flags[10], std::string* body) {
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
