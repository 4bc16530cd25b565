#include "Engine/view/view_state.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ViewFlashes, SlotsEndKindsAndBlinking) {
    VOK_View_Flashes f;
    for (int i = 0; i < VOK_View_Flashes::slot_count; ++i)
        EXPECT_TRUE(f.flash_object(100 + i, 1000, i == 3 ? 2 : 1, 0, 0));
    EXPECT_EQ(f.slot(7).object_id, 100); // the last free slot is taken first
    // All slots in use: dropped, but a running flash of the end kind is still ended.
    EXPECT_FALSE(f.flash_object(200, 1000, 1, 2, 10));
    EXPECT_EQ(f.in_use(), 8);
    std::map<int32_t, bool> lit;
    std::map<int32_t, int> cleared;
    auto exists = [](int32_t id) { return id != 105; };
    auto set_bits = [&](int32_t id, int32_t, bool on) {
        lit[id] = on;
        if (!on) ++cleared[id];
    };
    f.update(20, exists, set_bits);
    EXPECT_EQ(f.in_use(), 6);  // 105 is gone; the kind-2 flash (object 103) ended
    EXPECT_EQ(cleared[103], 1);
    EXPECT_FALSE(lit.count(105));
    EXPECT_TRUE(lit[100]);     // elapsed 20: bit 8 clear, lit
    f.update(300, exists, set_bits);
    EXPECT_FALSE(lit[100]);    // elapsed 300: bit 8 set, dark
    f.update(1001, exists, set_bits);
    EXPECT_EQ(f.in_use(), 0);
}

TEST(ViewSelectionArea, NoneClampAndOrder) {
    int32_t c1, r1, c2, r2;
    VOK_View_Selection_Area none;
    EXPECT_FALSE(none.get(10, 10, true, c1, r1, c2, r2));
    EXPECT_EQ(c1, -1);
    EXPECT_EQ(r2, -1);
    VOK_View_Selection_Area a{12, 5, -3, 2};
    EXPECT_TRUE(a.get(10, 4, false, c1, r1, c2, r2));
    EXPECT_EQ(c1, 9);
    EXPECT_EQ(r1, 3);
    EXPECT_EQ(c2, 0);
    EXPECT_EQ(r2, 2);
    EXPECT_TRUE(a.get(10, 4, true, c1, r1, c2, r2));
    EXPECT_EQ(c1, 0);
    EXPECT_EQ(c2, 9);
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(r2, 3);
}

TEST(ViewPicking, RanksBySelectionLevelAndHitClass) {
    struct Case {
        int level, hit;
        bool hovered;
        int rank;
    } cases[] = {
        {2, 1, false, 3}, {2, 3, false, 2}, {2, 4, false, 0}, {3, 1, false, 3}, {3, 2, false, 0},
        {4, 1, false, 4}, {4, 4, false, 2}, {4, 4, true, 5},  {2, 4, true, 5},  {1, 1, true, 1},
        {0, 3, false, 1}, {7, 4, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view_pick_rank(c.level, c.hit, c.hovered), c.rank) << c.level << " " << c.hit;
    // A unit (level 4) drawn over a building (level 2) wins a click on its pixels.
    EXPECT_GT(view_pick_rank(4, 1, false), view_pick_rank(2, 1, false));
}

} // namespace
