#include "Engine/foundation/fixed_pool.h"
#include "Engine/foundation/owned_string.h"
#include "Engine/foundation/string_hash.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

TEST(String_Hash, BucketIsTheSumOfLittleEndianWords) {
    EXPECT_EQ(VOK_String_Hash::key_sum("ab"), 0x6261u);
    EXPECT_EQ(VOK_String_Hash::key_sum("abcd"), 0x64636261u);
    EXPECT_EQ(VOK_String_Hash::key_sum("abcde"), 0x64636261u + 0x65u);
    EXPECT_EQ(VOK_String_Hash::key_sum(""), 0u);
    // The sum wraps at 32 bits before the modulo.
    EXPECT_EQ(VOK_String_Hash::key_sum("\xff\xff\xff\xff\x02"), 1u);
    VOK_String_Hash h211(211), h1013(1013);
    EXPECT_EQ(h211.hash("abcde"), (0x64636261u + 0x65u) % 211u);
    EXPECT_EQ(h1013.hash("abcd"), 0x64636261u % 1013u);
    EXPECT_EQ(h1013.hash("ab"), 0x6261u % 1013u);
}

TEST(String_Hash, OneEntryPerKeyAndKind) {
    VOK_String_Hash h(7);
    VOK_Hash_Record* a = h.find_or_insert("food", {1, 0, 10});
    VOK_Hash_Record* b = h.find_or_insert("food", {2, 0, 20});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // An existing record keeps its value.
    VOK_Hash_Record* again = h.find_or_insert("food", {1, 0, 99});
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->value, 10);
    EXPECT_EQ(h.find("food", 1), a);
    EXPECT_EQ(h.find("food", 2)->value, 20);
    EXPECT_EQ(h.find("food", 3), nullptr);
    EXPECT_EQ(h.find("Food", 1), nullptr); // case matters
    // Many keys in few buckets: each still found with its own value.
    char key[16];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(key, sizeof key, "k%d", i);
        h.find_or_insert(key, {5, 0, static_cast<int16_t>(i)});
    }
    for (int i = 0; i < 200; ++i) {
        std::snprintf(key, sizeof key, "k%d", i);
        ASSERT_NE(h.find(key, 5), nullptr);
        EXPECT_EQ(h.find(key, 5)->value, i);
    }
}

TEST(Fixed_Pool, BlocksFreeStackAndReuse) {
    VOK_Fixed_Pool pool;
    ASSERT_EQ(pool.init(16, 256, 1), 1);
    std::vector<void*> items;
    for (int i = 0; i < 256; ++i)
        items.push_back(pool.allocate());
    EXPECT_EQ(pool.block_count(), 1);
    // A new block hands out its highest address first.
    EXPECT_GT(items[0], items[1]);
    EXPECT_EQ(static_cast<char*>(items[0]) - static_cast<char*>(items[255]), 255 * 16);
    for (int i = 0; i < 256; ++i)
        items.push_back(pool.allocate());
    EXPECT_EQ(pool.block_count(), 2);
    EXPECT_EQ(std::set<void*>(items.begin(), items.end()).size(), 512u);

    for (void* p : items) {
        std::memset(p, 0xAB, 16);
        pool.release(p);
    }
    // Reused in reverse order of release, cleared, without a third block.
    for (int i = 511; i >= 0; --i) {
        void* p = pool.allocate();
        ASSERT_EQ(p, items[static_cast<size_t>(i)]);
        EXPECT_EQ(static_cast<unsigned char*>(p)[7], 0);
    }
    EXPECT_EQ(pool.block_count(), 2);

    // Freeing the chain leaves the pool usable: no item of a freed block is handed out again.
    pool.free_blocks(pool.block_chain(), 1);
    EXPECT_EQ(pool.block_chain(), nullptr);
    EXPECT_EQ(pool.free_count(), 0);
    void* fresh = pool.allocate();
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(pool.block_count(), 1);
}

TEST(Fixed_Pool, FreeingTheRestOfTheChainKeepsEarlierBlocks) {
    VOK_Fixed_Pool pool;
    pool.init(8, 4, 0);
    std::vector<void*> items;
    for (int i = 0; i < 12; ++i) // three blocks
        items.push_back(pool.allocate());
    ASSERT_EQ(pool.block_count(), 3);
    for (void* p : items)
        pool.release(p);
    VOK_Pool_Block* second = pool.block_chain()->next;
    pool.free_blocks(second->next, 1); // the third block
    EXPECT_EQ(pool.block_count(), 2);
    EXPECT_EQ(pool.free_count(), 8);
    pool.free_blocks(second, 0); // memory of the second block; its node stays
    EXPECT_EQ(pool.block_count(), 1);
    EXPECT_EQ(pool.free_count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pool.allocate(), items[static_cast<size_t>(3 - i)]);
}

TEST(Owned_String, SetConcatAndUnderscores) {
    char* s = nullptr;
    set_string(&s, "Long_Sword_Man");
    ASSERT_NE(s, nullptr);
    replace_underscores(s);
    EXPECT_STREQ(s, "Long Sword Man");
    set_string_concat(&s, s, ".shp"); // the old string may be a part
    EXPECT_STREQ(s, "Long Sword Man.shp");
    set_string_concat(&s, nullptr, s);
    EXPECT_STREQ(s, "Long Sword Man.shp");
    set_string(&s, s);
    EXPECT_STREQ(s, "Long Sword Man.shp");
    set_string(&s, "");
    EXPECT_STREQ(s, "");
    set_string(&s, nullptr);
    EXPECT_EQ(s, nullptr);
}
