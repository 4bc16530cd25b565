#pragma once
// Small text and file helpers of the content tools.
#include <cstdint>
#include <string>
#include <vector>

// Lines without their ends (LF or CR LF); a last line without an end is kept.
std::vector<std::string> split_lines(const std::string& text);
// Words separated by blanks and tabs.
std::vector<std::string> split_words(const std::string& line);
// Pieces between separators (empty pieces kept).
std::vector<std::string> split(const std::string& s, char sep);
// Cuts a comment: '#' at the start of the line or after a blank or tab, to the end of the line.
std::string strip_comment(const std::string& line);
std::string trim(const std::string& s);
// A whole unsigned decimal number that fits 32 bits.
bool parse_u32(const std::string& s, uint32_t& v);
// The rows of a text map (one character a tile): lines without their ends, blank lines at the end
// dropped. False when a blank line stands between rows; blank_row then gives its index.
bool text_map_rows(const std::vector<uint8_t>& text, std::vector<std::string>& rows, size_t& blank_row);
// Appends printf-style formatted text.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reads or writes a whole file; false on failure.
bool read_file(const std::string& path, std::string& out);
bool read_file(const std::string& path, std::vector<uint8_t>& out);
bool write_file(const std::string& path, const void* data, size_t size);
inline bool write_file(const std::string& path, const std::vector<uint8_t>& data) {
    return write_file(path, data.data(), data.size());
}
inline bool write_file(const std::string& path, const std::string& data) {
    return write_file(path, data.data(), data.size());
}
// Creates a folder and every missing parent; true when it exists afterwards.
bool make_dirs(const std::string& path);
// The sorted names of the regular files in a folder whose names end in the suffix.
std::vector<std::string> list_files(const std::string& dir, const std::string& suffix);
