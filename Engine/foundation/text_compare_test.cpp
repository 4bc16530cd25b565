#include "Engine/foundation/text_compare.h"

#include <gtest/gtest.h>

TEST(TextCompare, IgnoresTheCaseOfAsciiLettersOnly) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Letters compare as lower case, so '[' sorts before 'A' as before 'a'; bytes above 127 keep
    // their case.
    const Case cases[] = {
        {"None", "none", 0},  {"", "", 0},    {"a", "", 1},         {"ab", "abc", -1},
        {"Zeta", "alpha", 1}, {"[", "A", -1}, {"\xC9", "\xE9", -1},
    };
    for (const Case& c : cases) {
        const int r = vok_stricmp(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}
