// Exit spots beside a building: the side toward the wished point, closed corners, a ring of walls,
// the map's corner; and the way a placed unit goes on.
#include "Game/units/building_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morak_building_exit_tests {

using namespace building_test;

// Pillars (class 6) on the tiles marked '#' of rows given from the top (the last row is y = 0).
void pillars(Fixture& f, const std::vector<std::string>& rows) {
    const int height = static_cast<int>(rows.size());
    for (int r = 0; r < height; ++r)
        for (size_t c = 0; c < rows[size_t(r)].size(); ++c)
            if (rows[size_t(r)][c] == '#') f.make(pillar, float(c) + 0.5f, float(height - 1 - r) + 0.5f, 2);
}

struct Spot {
    int found;
    float x, y;
};

Spot exit_of(Fixture& f, MORAK_Building_Object* b, float tx, float ty) {
    Spot s{0, tx, ty};
    s.found = b->find_exit_spot(f.player(1)->get_master_type(soldier), &s.x, &s.y);
    return s;
}

// The hall covers tiles 9..11 both ways; the soldier steps 0.6, the search box runs 8.4..12.6.
TEST(BuildingExit, TheSideTowardTheWishedPoint) {
    struct Case {
        const char* what;
        float tx, ty;
        float x, y;
    };
    const Case cases[] = {
        {"no point: the top run from the left", -1.0f, -1.0f, 8.4f, 12.6f},
        {"right and above: the right side from the top", 20.0f, 11.0f, 12.6f, 12.6f},
        {"right and below: the right side's lower run", 20.0f, 10.0f, 12.6f, 11.1f},
        {"below and left: the bottom run from the left", 9.0f, 2.0f, 8.4f, 8.4f},
        {"above and right: the top run past the left part", 11.0f, 18.0f, 10.275f, 12.6f},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
        ASSERT_TRUE(b);
        const Spot s = exit_of(f, b, c.tx, c.ty);
        EXPECT_EQ(s.found, 1) << c.what;
        EXPECT_NEAR(s.x, c.x, 1e-4) << c.what;
        EXPECT_NEAR(s.y, c.y, 1e-4) << c.what;
    }
}

TEST(BuildingExit, AClosedCornerSkipsItsSides) {
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    // Tiles (11, 12) and (12, 11) close the top-right corner: pass 1 tries nothing for a point to the
    // right, pass 2 takes the first open run.
    f.make(pillar, 11.5f, 12.5f, 2);
    f.make(pillar, 12.5f, 11.5f, 2);
    const Spot s = exit_of(f, b, 20.0f, 11.0f);
    EXPECT_EQ(s.found, 1);
    EXPECT_NEAR(s.x, 8.4f, 1e-4);
    EXPECT_NEAR(s.y, 12.6f, 1e-4);
}

TEST(BuildingExit, RingedByWallsAndAtTheMapsCorner) {
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    std::vector<std::string> rows(20, std::string(30, '.'));
    // Rows from the top: y = 19 - row. A ring two tiles wide around tiles 9..11.
    for (int y = 7; y <= 13; ++y)
        for (int x = 7; x <= 13; ++x)
            if (x < 9 || x > 11 || y < 9 || y > 11) rows[size_t(19 - y)][size_t(x)] = '#';
    pillars(f, rows);
    const Spot s = exit_of(f, b, -1.0f, -1.0f);
    // Nothing free: the least crowded tile of the inner ring.
    EXPECT_EQ(s.found, 1);
    EXPECT_GE(s.x, 9.0f);
    EXPECT_LE(s.x, 12.0f);
    EXPECT_GE(s.y, 9.0f);
    EXPECT_LE(s.y, 12.0f);

    MORAK_Building_Object* corner = f.finished(hall, 1.5f, 1.5f);
    const Spot c = exit_of(f, corner, -1.0f, -1.0f);
    EXPECT_EQ(c.found, 1);
    EXPECT_GE(c.x, 0.0f);
    EXPECT_GE(c.y, 0.0f);
}

TEST(BuildingExit, APlacedUnitLeavesAndGoesToTheGatherPoint) {
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    VOK_Static_Object* u = f.player(1)->VOK_Player::make_object(soldier, 3.5f, 3.5f, 0.0f);
    ASSERT_TRUE(b && u);
    u->enter(b, 1);
    ASSERT_EQ(u->get_container(), b);
    b->set_gather_point(20.5f, 11.5f, -1, -1);
    EXPECT_EQ(b->place_produced_unit(u, -1.0f, -1.0f), 1);
    EXPECT_EQ(u->get_container(), nullptr);
    EXPECT_NEAR(u->x, 12.6f, 1e-4);
    EXPECT_NEAR(u->y, 12.6f, 1e-4);
}

} // namespace morak_building_exit_tests
