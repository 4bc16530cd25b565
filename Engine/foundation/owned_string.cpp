/*
 * Edits and replaces C strings on the heap; both setters build the new string completely before
 * they free the old one, which may be their source.
 */
#include "Engine/foundation/owned_string.h"

#include <cstdlib>
#include <cstring>

void replace_underscores(char* text) {
    if (!text)
        return;
    for (; *text; ++text)
        if (*text == '_')
            *text = ' ';
}

void set_string(char** owned, const char* text) {
    if (!owned)
        return;
    char* copy = nullptr;
    if (text) {
        const size_t n = std::strlen(text);
        // The zeroed extra byte is the terminator, as memcpy copies only the n characters.
        copy = static_cast<char*>(std::calloc(n + 1, 1));
        if (copy)
            std::memcpy(copy, text, n);
    }
    // Copy before freeing: the text may be the old string.
    std::free(*owned);
    *owned = copy;
}

void set_string_concat(char** owned, const char* first, const char* second) {
    if (!owned)
        return;
    const size_t a = first ? std::strlen(first) : 0;
    const size_t b = second ? std::strlen(second) : 0;
    char* copy = static_cast<char*>(std::calloc(a + b + 1, 1));
    // A failed allocation leaves the old string in place here, whereas set_string leaves null.
    if (!copy)
        return;
    if (a)
        std::memcpy(copy, first, a);
    if (b)
        std::memcpy(copy + a, second, b);
    std::free(*owned);
    *owned = copy;
}
