/*
 * Gives the content tools their text splitting, number parsing, formatting and whole-file access.
 * The text helpers work on strings in memory and return new ones, while file access goes through
 * the platform layer and reports failure as false. The functions keep no state between calls, so
 * they can be used in any order.
 */
#include "tools/text_util.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its end. Text that does end in a line break gives no extra empty
        // line: "a\n" is one line, and empty text is none.
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        // Blanks at the end of the line leave i and j equal, and no empty word is added.
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        if (at == std::string::npos) {
            // The rest is added even when empty, so there is at least one piece: "" gives one
            // empty piece and "a," gives "a" and "".
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// A '#' inside a word stays, as in "a#b".
std::string strip_comment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

// Ten digits are enough for 4294967295 and keep the sum far inside 64 bits, so the range check can
// wait until the end. Signs and blanks are refused, and v is unchanged on failure.
bool parse_u32(const std::string& s, uint32_t& v) {
    if (s.empty() || s.size() > 10) return false;
    uint64_t x = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        x = x * 10 + uint64_t(c - '0');
    }
    if (x > 0xFFFFFFFFull) return false;
    v = uint32_t(x);
    return true;
}

bool read_file(const std::string& path, std::string& out) {
    // Content sources and archives are never near this size; the cap only keeps a wrong path (a
    // device, a huge unrelated file) from being read whole.
    return plat_read_whole_file(path.c_str(), &out, size_t(1) << 31);
}
bool text_map_rows(const std::vector<uint8_t>& text, std::vector<std::string>& rows, size_t& blank_row) {
    rows.clear();
    std::string row;
    for (size_t i = 0; i <= text.size(); ++i) {
        // One pass beyond the last byte acts as a line end, so a last row without its own is still
        // taken.
        const char c = i < text.size() ? static_cast<char>(text[i]) : '\n';
        if (c == '\r') continue;
        if (c != '\n') {
            row.push_back(c);
            continue;
        }
        if (!row.empty()) {
            rows.push_back(row);
        } else if (i < text.size() && !rows.empty()) {
            blank_row = rows.size();
            return false;
        }
        row.clear();
    }
    return true;
}

// Reads through the string overload and so shares its size cap; out is left alone when the read
// fails.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    std::string bytes;
    if (!read_file(path, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool write_file(const std::string& path, const void* data, size_t size) {
    // Through the one replace-file helper, so a failed build never leaves half a file.
    return plat_write_file_replacing(path.c_str(), data, size);
}

bool make_dirs(const std::string& path) {
    return plat_create_directories(path.c_str());
}

std::vector<std::string> list_files(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> names;
    for (const plat_find_entry& e : plat_find_files((dir + "/*").c_str())) {
        const std::string& name = e.name;
        // The length is tested first, because the subtraction in the comparison would wrap for a
        // name shorter than the suffix.
        if (e.is_directory || name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        names.push_back(name);
    }
    // Sorting makes the result independent of the order in which the folder is listed.
    std::sort(names.begin(), names.end());
    return names;
}

// Formats twice: the first pass only measures, the second writes into the grown string. No
// argument may point into out, since the resize can move its buffer before the second pass reads
// it. When the measured length is zero or an error, out stays as it was.
void appendf(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first pass uses up args, so the second needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t at = out.size();
        // One byte more than the text, for the terminator that vsnprintf writes; the second resize
        // takes it off again.
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}
