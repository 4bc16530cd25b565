#pragma once
// The English string tables: their text sources, and the printf check that keeps every format
// string in step with the arguments its caller passes.
//
// Source format (one file or several per table): "NUMBER TEXT" per line. Lines starting with '#'
// and blank lines are skipped. TEXT runs to the end of the line without its trailing blanks; a
// TEXT written in double quotes keeps its blanks ("" is the empty text). Escapes: \n \t \\ \".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Source_String {
    std::string text;
    std::string file;
    int line = 0;
};

// Adds the strings of one source text to out; false with "file:line: message" on a malformed
// line or a number that out already holds.
bool parse_string_source(const std::string& text, const std::string& file,
                         std::map<uint32_t, Source_String>& out, std::string& error);

// The printf conversions of a text in order, normalised to '%', the length modifier and the
// conversion ("%s", "%d" for d and i, "%ld", "%c" ...); "%%" is not a conversion. False when a
// '%' begins no valid conversion (a stray percent sign).
bool printf_specs(const std::string& text, std::vector<std::string>& specs);
std::string join_specs(const std::vector<std::string>& specs);
