/*
 * Converts string tables between their file bytes and a map from number to text. Loading reads the
 * whole file and hands it to the same parser that serves tables in memory; writing builds all the
 * bytes before the target file is touched. The parser accepts just what the writer can produce,
 * which is what makes a parsed table give its own bytes back.
 */
#include "Platform/language.h"

#include "Platform/byte_order.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstring>
#include <string>
#include <vector>

struct plat_language {
    std::map<uint32_t, std::string> strings;
};

namespace {
constexpr uint32_t language_version = 1;
// Far above any real table; a larger file is refused rather than read into memory.
constexpr size_t max_language_file = 64u << 20;

// Lowest byte first whatever the machine's order: 2001 (0x7D1) becomes D1 07 00 00.
void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Parses a whole table; false on any inconsistency.
bool parse(const unsigned char* p, size_t n, std::map<uint32_t, std::string>* out) {
    if (n < 12 || std::memcmp(p, "TSTR", 4) != 0 || plat_load_le32(p + 4) != language_version) return false;
    const uint32_t count = plat_load_le32(p + 8);
    // Every entry takes at least 8 bytes: a count the file cannot hold is refused before anything
    // is built.
    if (count > (n - 12) / 8) return false;
    size_t pos = 12;
    bool first = true;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (n - pos < 8) return false;
        const uint32_t number = plat_load_le32(p + pos);
        const uint32_t length = plat_load_le32(p + pos + 4);
        pos += 8;
        // Compared with the bytes left rather than by adding to pos, so a huge length cannot wrap
        // round. pos never passes n, so the subtraction cannot either.
        if (length > n - pos) return false;
        // Strictly ascending numbers also rule out duplicates. Without first, a table starting
        // with number 0 would be refused, as previous starts at 0.
        if (!first && number <= previous) return false;
        out->emplace_hint(out->end(), number, std::string(reinterpret_cast<const char*>(p + pos), length));
        pos += length;
        previous = number;
        first = false;
    }
    return pos == n;
}
} // namespace

HLANGUAGE plat_load_language(const char* path) {
    if (!path || !*path) return nullptr;
    std::string data;
    if (!plat_read_whole_file(plat_path(path).c_str(), &data, max_language_file)) return nullptr;
    return plat_parse_language(data.data(), data.size());
}

HLANGUAGE plat_parse_language(const void* data, size_t size) {
    // Null with size 0 goes on to the parser, which refuses it by its length before reading a
    // byte.
    if (!data && size) return nullptr;
    auto lib = new plat_language;
    if (!parse(static_cast<const unsigned char*>(data), size, &lib->strings)) {
        delete lib;
        return nullptr;
    }
    return lib;
}

void plat_free_language(HLANGUAGE lib) {
    delete lib;
}

int plat_load_string(HLANGUAGE lib, uint32_t id, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = 0;
    if (!lib) return 0;
    const auto it = lib->strings.find(id);
    if (it == lib->strings.end()) return 0;
    const size_t room = static_cast<size_t>(size) - 1;
    // The cut counts bytes, not characters: a buffer of 8 gets the first 7 bytes of a longer text.
    const size_t n = it->second.size() < room ? it->second.size() : room;
    std::memcpy(buf, it->second.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

namespace {
// The file's bytes; false when a count or a length does not fit its 32-bit field.
bool table_bytes(const std::map<uint32_t, std::string>& strings, std::string& out) {
    if (strings.size() > 0xFFFFFFFFu) return false;
    out = "TSTR";
    put_u32(out, language_version);
    put_u32(out, static_cast<uint32_t>(strings.size()));
    for (const auto& [number, text] : strings) {
        if (text.size() > 0xFFFFFFFFu) return false;
        put_u32(out, number);
        put_u32(out, static_cast<uint32_t>(text.size()));
        out += text;
    }
    return true;
}
} // namespace

std::string plat_language_bytes(HLANGUAGE lib) {
    std::string out;
    // A failed build can leave part of a table in out, so an empty string is returned instead.
    if (!lib || !table_bytes(lib->strings, out)) return {};
    return out;
}

bool plat_write_language(const char* path, const std::map<uint32_t, std::string>& strings) {
    std::string out;
    if (!path || !*path || !table_bytes(strings, out)) return false;
    return plat_write_file_replacing(plat_path(path).c_str(), out.data(), out.size());
}
