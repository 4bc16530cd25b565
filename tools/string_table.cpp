/*
 * Reads numbered text lines into a map of strings, and lists the printf conversions of a text in a
 * reduced form. parse_string_source takes each line apart, checks its characters and has unescape
 * resolve the backslashes, stopping at the first error. printf_specs keeps of each conversion only
 * what decides the type of its argument, and join_specs makes one readable line of that list.
 */
#include "tools/string_table.h"

#include "tools/text_util.h"

namespace {
// The messages carry no position; the caller puts file and line in front.
bool unescape(const std::string& in, std::string& out, std::string& error) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (i + 1 >= in.size()) {
            error = "a backslash ends the text";
            return false;
        }
        switch (in[++i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        default:
            error = std::string("unknown escape \\") + in[i];
            return false;
        }
    }
    return true;
}
} // namespace

bool parse_string_source(const std::string& text, const std::string& file,
                         std::map<uint32_t, Source_String>& out, std::string& error) {
    const std::vector<std::string> lines = split_lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string where = file + ":" + std::to_string(n + 1) + ": ";
        const std::string& line = lines[n];
        // A # marks a comment only in the first column.
        if (trim(line).empty() || line[0] == '#') continue;
        size_t i = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            ++i;
        uint32_t number = 0;
        // The digits must be followed by a blank or the end of the line, so 12abc is refused,
        // while 12 alone defines an empty text.
        if (!parse_u32(line.substr(0, i), number) || (i < line.size() && line[i] != ' ' && line[i] != '\t')) {
            error = where + "expected a string number at the start of the line";
            return false;
        }
        std::string raw = trim(line.substr(i));
        // Quotes are optional and keep blanks at either end from being trimmed. The size check
        // stops a lone quote from counting as both.
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
        // This runs before unescape, so line breaks and tabs can enter a text only as escapes.
        for (char c : raw)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                error = where + "texts are plain ASCII (use \\n and \\t for line breaks and tabs)";
                return false;
            }
        Source_String s;
        if (!unescape(raw, s.text, error)) {
            error = where + error;
            return false;
        }
        s.file = file;
        s.line = int(n + 1);
        // emplace leaves an existing entry alone, so at then points to the earlier definition. As
        // out is not cleared, repeats across several files are found too.
        auto [at, added] = out.emplace(number, s);
        if (!added) {
            error = where + "string " + std::to_string(number) + " is already defined at " + at->second.file +
                    ":" + std::to_string(at->second.line);
            return false;
        }
    }
    return true;
}

bool printf_specs(const std::string& text, std::vector<std::string>& specs) {
    specs.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        size_t j = i + 1;
        // %% prints a percent sign and takes no argument, so it is not listed.
        if (j < text.size() && text[j] == '%') {
            i = j;
            continue;
        }
        while (j < text.size() && std::string("-+ #0").find(text[j]) != std::string::npos)
            ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        if (j < text.size() && text[j] == '.') {
            ++j;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9')
                ++j;
        }
        // A '*' width or precision, or a positional '$', would take arguments no signature names.
        std::string length;
        while (j < text.size() && std::string("hlLqjzt").find(text[j]) != std::string::npos)
            length += text[j++];
        // This also refuses a percent sign at the end of the text, as in "100%".
        if (j >= text.size() || std::string("diouxXeEfFgGaAcsp").find(text[j]) == std::string::npos)
            return false;
        // Both i and d take an int, so they count as the same. Flags, width and precision are
        // dropped: %-5.2lf becomes %lf.
        const char conv = text[j] == 'i' ? 'd' : text[j];
        specs.push_back("%" + length + conv);
        i = j;
    }
    return true;
}

std::string join_specs(const std::vector<std::string>& specs) {
    std::string s;
    for (const std::string& p : specs)
        s += (s.empty() ? "" : " ") + p;
    return s.empty() ? "(none)" : s;
}
