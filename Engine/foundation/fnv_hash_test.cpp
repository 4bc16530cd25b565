/*
 * Checks the 64-bit FNV-1a hash against known digests, and that one 32-bit word hashes like its
 * four bytes fed in lowest first.
 */
#include "Engine/foundation/fnv_hash.h"

#include <gtest/gtest.h>

TEST(Fnv1a, MatchesThePublishedValuesAndFoldsWordsLeastByteFirst) {
    VOK_Fnv1a empty;
    EXPECT_EQ(empty.value, 0xcbf29ce484222325ull);
    VOK_Fnv1a a;
    a.bytes("a", 1);
    EXPECT_EQ(a.value, 0xaf63dc4c8601ec8cull);
    VOK_Fnv1a foobar;
    foobar.bytes("foobar", 6);
    EXPECT_EQ(foobar.value, 0x85944171f73967e8ull);
    VOK_Fnv1a word, spelled;
    word.u32(0x04030201u);
    const uint8_t b[4] = {1, 2, 3, 4};
    spelled.bytes(b, 4);
    EXPECT_EQ(word.value, spelled.value);
}
