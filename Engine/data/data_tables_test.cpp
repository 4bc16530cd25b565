#include "Engine/data/data_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
struct Entry {
    int value;
};
} // namespace

// A table over its owner's vector reads what the vector holds now: it follows growth past the
// vector's first storage, empty slots and a clear, and never reads past the end.
TEST(IdTable, OverAnOwningVectorFollowsTheOwner) {
    std::vector<std::unique_ptr<Entry>> owned;
    owned.push_back(std::make_unique<Entry>(Entry{10}));
    const auto table = VOK_Id_Table<Entry>::over(owned);
    ASSERT_NE(table.get(0), nullptr);
    EXPECT_EQ(table.get(0)->value, 10);
    EXPECT_EQ(table.get(1), nullptr);
    for (int i = 1; i < 100; ++i)
        owned.push_back(i == 50 ? nullptr : std::make_unique<Entry>(Entry{10 + i}));
    EXPECT_EQ(table.size(), 100);
    EXPECT_EQ(table.get(99)->value, 109);
    EXPECT_EQ(table.get(50), nullptr);
    EXPECT_TRUE(table.valid_id(99));
    EXPECT_FALSE(table.valid_id(100));
    EXPECT_TRUE(table.valid_id(-1));
    EXPECT_EQ(table.get(-1), nullptr);
    owned.clear();
    EXPECT_EQ(table.size(), 0);
    EXPECT_EQ(table.get(0), nullptr);
    EXPECT_FALSE(table.valid_id(0));
}
