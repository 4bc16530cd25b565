/*
 * Pins the generator's exact output, so a changed multiplier, increment or shift fails here. Each
 * run sets its seed first and thus ignores earlier draws.
 */
#include "Engine/foundation/random.h"

#include <gtest/gtest.h>

TEST(Random, FirstDrawsFromSeedsZeroAndOne) {
    // Worked by hand from state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
    VOK_Random::set_state(0);
    EXPECT_EQ(VOK_Random::next(), 38);
    EXPECT_EQ(VOK_Random::next(), 7719);
    EXPECT_EQ(VOK_Random::next(), 21238);
    VOK_Random::set_state(1);
    // 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16 = 41.
    EXPECT_EQ(VOK_Random::next(), 41);
    EXPECT_EQ(VOK_Random::next(), 18467);
    EXPECT_EQ(VOK_Random::next(), 6334);
}

TEST(Random, SameSeedSameSequence) {
    VOK_Random::set_state(123456789u);
    int a[64];
    for (int& v : a)
        v = VOK_Random::next();
    VOK_Random::set_state(123456789u);
    for (int v : a) {
        EXPECT_EQ(VOK_Random::next(), v);
        EXPECT_LE(v, 0x7FFF);
    }
}
