/*
 * Fetches numbered texts through the caller's lookup into a shared scratch buffer, then copies
 * them out, trimmed to the caller's length and to whole characters. The language version asks the
 * game library first and turns to the engine library when that yields no text. The scratch buffer,
 * code page and library handles are process-wide and have no lock, so calls from different threads
 * must not overlap.
 */
#include "Engine/foundation/string_resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
std::vector<char>& scratch() {
    static std::vector<char> buffer;
    return buffer;
}
int code_page = 0;
HLANGUAGE game_library = nullptr;
HLANGUAGE engine_library = nullptr;

// Code page 932 has two ranges because 0xA1 to 0xDF are single-byte katakana there.
bool is_lead_byte(unsigned char b) {
    switch (code_page) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}
} // namespace

int load_string_resource_using(String_Lookup lookup, HLANGUAGE module, uint32_t id, char* buffer,
                               int length) {
    if (length <= 0 || !buffer)
        return 0;
    // Emptied first, so each later failure return leaves a terminated "" behind.
    buffer[0] = 0;
    if (!lookup || !module)
        return 0;
    // The scratch buffer only ever grows: room for twice the longest request, at least 4192.
    std::vector<char>& s = scratch();
    const size_t want = std::max<size_t>(2 * static_cast<size_t>(length), 4192);
    if (s.size() < 2 * static_cast<size_t>(length)) {
        try {
            s.assign(want, 0);
        } catch (...) {
            return 0;
        }
    }
    s[0] = 0;
    const int got = lookup(module, id, s.data(), length);
    if (got <= 0)
        return 0;
    // The lookup's count is not taken alone: it is capped at length - 1 and at the first zero
    // byte.
    const size_t n = std::min(std::min(static_cast<size_t>(got), static_cast<size_t>(length - 1)),
                              ::strnlen(s.data(), static_cast<size_t>(length - 1)));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    // No half character at the end: a lead byte whose trail would be the terminator goes.
    for (size_t i = 0; i < n;) {
        // Trail bytes can have lead byte values, so the scan must step from the front. With 932
        // and the bytes 61 82 A0 82, i goes 0, 1, 3; the 82 at 3 has no trail, is cut, and 3 is
        // returned.
        if (is_lead_byte(static_cast<unsigned char>(buffer[i]))) {
            if (i + 1 >= n) {
                buffer[i] = 0;
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return static_cast<int>(std::strlen(buffer));
}

void free_string_resource_buffer() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // A later load allocates again.
    std::vector<char>().swap(scratch());
}

void set_string_code_page(int cp) {
    code_page = cp;
}
int string_code_page() {
    return code_page;
}

void set_language_libraries(HLANGUAGE game, HLANGUAGE engine) {
    game_library = game;
    engine_library = engine;
}
HLANGUAGE game_language_library() {
    return game_library;
}
HLANGUAGE engine_language_library() {
    return engine_library;
}

int load_language_string_using(String_Lookup lookup, uint32_t id, char* buffer, int length) {
    if (game_library) {
        const int n = load_string_resource_using(lookup, game_library, id, buffer, length);
        if (n > 0)
            return n;
    }
    return load_string_resource_using(lookup, engine_library, id, buffer, length);
}
