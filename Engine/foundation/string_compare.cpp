/*
 * Walks both strings in step, folding only A to Z, until the first difference or the terminator
 * they share.
 */
#include "Engine/foundation/string_compare.h"

namespace {
int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
} // namespace

int vok_compare_no_case(const char* a, const char* b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; ++a, ++b) {
        const int d = fold(static_cast<unsigned char>(*a)) - fold(static_cast<unsigned char>(*b));
        if (d || !*a) return d;
    }
}
