/*
 * Checks a cost list at its bounds: indices outside the count, counts outside 0..8 and a sum past
 * the 32-bit maximum.
 */
#include "Engine/ai/resource_cost_list.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ResourceCostList, EntriesPastTheCountStayOffAndTheCountIsHeldToEight) {
    VOK_Resource_Cost_List four(4);
    EXPECT_EQ(four.count(), 4);
    EXPECT_EQ(four.add_amount(1, 100), 1);
    EXPECT_EQ(four.add_amount(1, 25), 1);
    EXPECT_EQ(four.add_amount(4, 100), 4); // past the count: nothing
    EXPECT_EQ(four.add_amount(-1, 100), -1);
    EXPECT_EQ(four.get_amount(0), 0);
    EXPECT_EQ(four.get_amount(1), 125);
    EXPECT_EQ(four.get_amount(4), -1);
    EXPECT_EQ(four.get_amount(-1), -1);
    four.add_amount(2, INT_MAX);
    // The plain sum would be 4294967294, so the entry has to stay at INT_MAX.
    four.add_amount(2, INT_MAX);
    EXPECT_EQ(four.get_amount(2), INT_MAX);

    EXPECT_EQ(VOK_Resource_Cost_List(12).count(), 8);
    EXPECT_EQ(VOK_Resource_Cost_List(-3).count(), 0);
    // Entry 7 is the last one, live because 12 is clamped to 8.
    EXPECT_EQ(VOK_Resource_Cost_List(12).get_amount(7), 0);
}
