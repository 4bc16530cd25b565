// Where the information module sends explorers and scouts, and how crowded it finds a landing point:
// the explore spiral's candidates, its sector fallback and its end, the remembered enemy to scout, and
// the crowding grids of the landing searches, on the 24 x 24 map of the target tests (paths stubbed).
#include "Engine/foundation/random.h"
#include "Game/ai/ai_targets_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace ai_targets_test;

namespace explore_test {

constexpr int explore_side = 24;

// Player 1 sees nothing now and has explored every tile but those the test leaves; its soldier stands
// at (ux, uy).
struct Explore_Game : Target_Game {
    VOK_Moving_Object* unit = nullptr;
    Explore_Game(float ux, float uy, const std::vector<std::pair<int, int>>& unexplored) {
        if (!ready) return;
        ready = false;
        player(1)->visible_map->set_all(255); // nothing seen or explored
        for (int y = 0; y < explore_side; ++y)
            for (int x = 0; x < explore_side; ++x) {
                bool keep = false;
                for (const auto& [ex, ey] : unexplored)
                    keep = keep || (ex == x && ey == y);
                if (!keep) info().mark_explored(x, y);
            }
        unit = dynamic_cast<VOK_Moving_Object*>(make(1, type_soldier, ux, uy));
        ready = unit != nullptr;
    }
    uint8_t cell(int x, int y) { return info().exploration_map().get_value(x, y); }
    void reachable(int x, int y) { paths.reachable_tiles.insert(y * 1000 + x); }
    int explore(int* x, int* y) {
        return info().find_explore_target(unit->id, static_cast<int>(unit->x), static_cast<int>(unit->y), x,
                                          y);
    }
};

// The simulation generator, to follow the draws of a search.
struct Draws {
    uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// Which tiles the spiral takes: never explored, or explored long ago (not for siege units); not seen
// now; in the unit's zone. The nearer of two candidates comes first.
TEST(InfExplore, CandidateRules) {
    struct Case {
        const char* name;
        int stale;   // the left tile (14, 12) was explored long ago (2), not never (255)
        int siege;   // the explorer is a siege unit (class 58)
        int seen;    // the player sees the tile now
        int water;   // the tile is water: another zone for the soldier
        int far_too; // (20, 12) is left unexplored too
        int found;
    };
    const Case cases[] = {
        {"never explored", 0, 0, 0, 0, 0, 1},  {"explored long ago", 1, 0, 0, 0, 0, 1},
        {"long ago, siege", 1, 1, 0, 0, 0, 0}, {"never explored, siege", 0, 1, 0, 0, 0, 1},
        {"seen now", 0, 0, 1, 0, 0, 0},        {"other zone", 0, 0, 0, 1, 0, 0},
        {"nearer first", 0, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> left = {{14, 12}};
        if (c.far_too) left.push_back({20, 12});
        Explore_Game g(12.5f, 12.5f, left);
        ASSERT_TRUE(g.ready);
        if (c.stale) {
            g.info().mark_explored(14, 12);
            g.info().mark_stale(14, 12, 14, 12);
        }
        ASSERT_EQ(g.cell(14, 12), c.stale ? 2 : 255);
        if (c.siege) g.player(1)->master_types[type_soldier]->object_class = 58;
        if (c.seen) g.player(1)->visible_map->add_sight_rect(14, 12, 14, 12, 1);
        if (c.water) g.world.map->tiles[static_cast<size_t>(12 * explore_side + 14)].terrain = 1;
        g.reachable(14, 12);
        g.reachable(20, 12);
        int x = -1, y = -1;
        ASSERT_EQ(g.explore(&x, &y), c.found);
        if (c.found) {
            EXPECT_EQ(x, 14);
            EXPECT_EQ(y, 12);
            EXPECT_EQ(g.cell(14, 12), 0);
            if (c.far_too) {
                EXPECT_EQ(g.cell(20, 12), 255);
            }
        } else {
            // Nothing left: the zone's explored tiles out of sight are worth a visit again.
            EXPECT_EQ(g.cell(3, 3), 2);
        }
    }
}

// Where the explorer can stand: a tile something stands on (a building, another unit) is passed over
// with its cell untouched and the spiral goes on to (20, 12); an object beside the tile or a beach does not
// stop it. Only the first tile it can stand on is path-tested: without a
// path that tile is marked 1 and a sector corner is the target, whatever lies farther.
TEST(InfExplore, StandTest) {
    enum What { nothing, house_on, soldier_on, house_beside, beach };
    struct Case {
        const char* name;
        What what;
        int path_to_left; // (14, 12) is reachable by path
        int far_left;     // (20, 12) is left unexplored as well
        int x, y;         // the target, -1 for a sector corner
        int left_cell;    // (14, 12) afterwards
    };
    const Case cases[] = {
        {"open ground", nothing, 1, 1, 14, 12, 0},
        {"a house on it", house_on, 1, 1, 20, 12, 255},
        {"a soldier on it", soldier_on, 1, 1, 20, 12, 255},
        {"a house beside it", house_beside, 1, 1, 14, 12, 0},
        {"a beach", beach, 1, 1, 14, 12, 0},
        {"no path to it", nothing, 0, 1, -1, -1, 1},
        {"no path, a house on it", house_on, 0, 1, 20, 12, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> left = {{14, 12}};
        if (c.far_left) left.push_back({20, 12});
        Explore_Game g(12.5f, 12.5f, left);
        ASSERT_TRUE(g.ready);
        // The house blocks its tiles and stands as a shape; the soldier stands as a shape.
        g.player(2)->master_types[type_house]->obstruction_kind = 2;
        g.player(2)->master_types[type_soldier]->obstruction_kind = 3;
        for (int16_t t : {type_house, type_soldier}) {
            g.player(2)->master_types[static_cast<size_t>(t)]->obstruction_class = 1;
            g.player(2)->master_types[static_cast<size_t>(t)]->size_z = 1.0f;
        }
        VOK_Static_Object* other = nullptr;
        if (c.what == house_on) other = g.make(2, type_house, 14.5f, 12.5f);
        if (c.what == soldier_on) other = g.make(2, type_soldier, 14.5f, 12.5f);
        if (c.what == house_beside) other = g.make(2, type_house, 15.5f, 13.5f);
        if (c.what == house_on || c.what == soldier_on || c.what == house_beside) {
            ASSERT_NE(other, nullptr);
        }
        if (c.what == beach) g.world.map->tiles[static_cast<size_t>(12 * explore_side + 14)].terrain = 2;
        if (c.path_to_left) g.reachable(14, 12);
        g.reachable(20, 12);
        int x = -1, y = -1;
        ASSERT_EQ(g.explore(&x, &y), 1);
        if (c.x >= 0) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        } else {
            // A sector corner: a multiple of 6, or one before the next.
            EXPECT_TRUE(x % 6 == 0 || x % 6 == 5) << x;
            EXPECT_TRUE(y % 6 == 0 || y % 6 == 5) << y;
        }
        EXPECT_EQ(g.cell(14, 12), c.left_cell);
    }
}

// A first candidate the unit cannot reach is not offered again (cell 1); the target is then a corner,
// drawn, of the sector with the least of explored tiles + a draw below 100 + 25 per attack suffered.
TEST(InfExplore, UnreachableCandidateSendsTheUnitToTheQuietestSector) {
    for (uint32_t seed : {1u, 77u, 4242u, 90001u}) {
        SCOPED_TRACE(seed);
        Explore_Game g(12.5f, 12.5f, {{14, 12}});
        ASSERT_TRUE(g.ready);
        // Five attacks suffered (125) in every sector but column 2, row 1 (x 12..17, y 6..11).
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                if (c != 2 || r != 1)
                    for (int i = 0; i < 5; ++i)
                        g.info().record_point_event(0, c * 6 + 1, r * 6 + 1, 2, 1, 0, 0, 0, -1);
        // The draws as the search makes them: the spiral's first direction, one per sector (column
        // outer), the corner.
        VOK_Random::set_state(seed);
        Draws model{seed};
        model.next();
        int best = 0, best_c = -1, best_r = -1;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                const int s =
                    g.info().sector_value(c, r, 0) + model.next() % 100 + 25 * g.info().sector_value(c, r, 1);
                if (best_c < 0 || s < best) best = s, best_c = c, best_r = r;
            }
        EXPECT_EQ(best_c, 2);
        EXPECT_EQ(best_r, 1);
        const int corner = model.next() % 4;
        int x = -1, y = -1;
        ASSERT_EQ(g.explore(&x, &y), 1);
        EXPECT_EQ(g.cell(14, 12), 1);
        EXPECT_EQ(x, corner >= 2 ? 17 : 12);
        EXPECT_EQ(y, corner == 1 || corner == 2 ? 11 : 6);
        EXPECT_EQ(VOK_Random::get_state(), model.state);
        // The tile is not offered again: nothing else is left, so the zone goes stale.
        EXPECT_EQ(g.explore(&x, &y), 0);
        EXPECT_EQ(g.cell(14, 12), 2);
    }
}

// From a corner the spiral goes on until it has left the map over all four edges: it finds the far
// corner's tile, and with nothing left it ends. No unit, no target.
TEST(InfExplore, SpiralFromACornerCoversTheMapAndEnds) {
    Explore_Game g(0.5f, 0.5f, {{23, 23}});
    ASSERT_TRUE(g.ready);
    g.reachable(23, 23);
    int x = -1, y = -1;
    ASSERT_EQ(g.explore(&x, &y), 1);
    EXPECT_EQ(x, 23);
    EXPECT_EQ(y, 23);
    // Everything explored; the tiles seen now keep 0, those out of sight become 2.
    g.player(1)->visible_map->add_sight_rect(0, 0, 3, 3, 1);
    EXPECT_EQ(g.explore(&x, &y), 0);
    EXPECT_EQ(g.cell(1, 1), 0);
    EXPECT_EQ(g.cell(10, 10), 2);
    EXPECT_EQ(g.cell(23, 23), 2);
    EXPECT_EQ(g.info().find_explore_target(-1, 0, 0, &x, &y), 0);
}

// The zone goes stale alone: explored water out of sight keeps its mark for a land unit.
TEST(InfExplore, ZoneStaleTouchesOnlyTheUnitsZone) {
    Explore_Game g(2.5f, 2.5f, {{20, 20}});
    ASSERT_TRUE(g.ready);
    for (int y = 0; y < explore_side; ++y)
        g.world.map->tiles[static_cast<size_t>(y * explore_side + 18)].terrain = 1; // a channel at x = 18
    g.player(1)->visible_map->add_sight_rect(0, 0, 2, 2, 1);
    g.info().mark_zone_stale(g.unit->id);
    EXPECT_EQ(g.cell(1, 1), 0);     // seen now
    EXPECT_EQ(g.cell(10, 10), 2);   // the unit's zone
    EXPECT_EQ(g.cell(18, 5), 0);    // water
    EXPECT_EQ(g.cell(20, 20), 255); // never explored
    EXPECT_EQ(g.cell(22, 5), 0);    // land beyond the channel: another zone
}

// The remembered enemy to scout: the nearest record of another player (not nature, not the own
// player) on a never explored tile in the unit's zone; its cell then tells whether a path leads there.
TEST(InfExplore, RememberedEnemyToScout) {
    Explore_Game g(5.5f, 5.5f, {{15, 5}, {9, 5}, {5, 13}, {2, 20}});
    ASSERT_TRUE(g.ready);
    for (int x = 0; x < explore_side; ++x) // a channel at y = 17
        g.world.map->tiles[static_cast<size_t>(17 * explore_side + x)].terrain = 1;
    MORAK_InfAIModule& info = g.info();
    auto remember = [&](int32_t id, int owner, int x, int y) {
        ASSERT_NE(
            info.write_seen_record(id, type_soldier, 11, x, y, 0, owner, 40, 0, 0, 4.0f, 2.0f, 1.0f, nullptr),
            nullptr);
    };
    int x = -1, y = -1;
    EXPECT_EQ(info.find_remembered_enemy_to_scout(g.unit->id, &x, &y), 0); // none remembered
    remember(9001, 0, 9, 5);                                               // nature
    remember(9002, 1, 9, 5);                                               // the own player
    remember(9003, 2, 7, 5);                                               // explored tile
    remember(9004, 2, 15, 5);                                              // 9 tiles
    remember(9005, 3, 5, 13); // 7 tiles: an ally's, but another player's all the same
    remember(9006, 2, 2, 20); // 14 tiles
    EXPECT_EQ(info.find_remembered_enemy_to_scout(g.unit->id, &x, &y), 0); // no path: its cell becomes 1
    EXPECT_EQ(g.cell(5, 13), 1);
    g.reachable(15, 5);
    ASSERT_EQ(info.find_remembered_enemy_to_scout(g.unit->id, &x, &y), 1);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(g.cell(15, 5), 0);
    // The last one lies beyond water, in another zone.
    g.reachable(2, 20);
    EXPECT_EQ(info.find_remembered_enemy_to_scout(g.unit->id, &x, &y), 0);
    EXPECT_EQ(g.cell(2, 20), 255);
    EXPECT_EQ(info.find_remembered_enemy_to_scout(-1, &x, &y), 0);
}

// The crowding grids: remembered enemies over the 5 x 5 tiles around each, own fights over their
// rectangles widened by 2, each scaled by c over its largest cell; allies, own objects and others'
// fights do not count.
TEST(InfExplore, CrowdingAroundALandingPoint) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    MORAK_InfAIModule& info = g.info();
    info.paint_crowding(10, 10);
    EXPECT_EQ(info.crowding_at(10, 10, 10), 0.0f); // nothing remembered
    g.enemy(2, type_soldier, 10.5f, 10.5f);
    g.enemy(2, type_soldier, 13.5f, 10.5f);
    g.enemy(3, type_soldier, 4.5f, 4.5f);                  // an ally's
    g.enemy(1, type_soldier, 4.5f, 6.5f);                  // the own player's
    info.record_point_event(0, 20, 20, 2, 1, 0, 0, 0, -1); // suffered
    info.record_point_event(0, 3, 20, 1, 2, 0, 0, 0, -1);  // made
    info.record_point_event(0, 20, 3, 2, 3, 0, 0, 0, -1);  // between others
    info.paint_crowding(10, 10);
    struct Case {
        int x, y;
        float crowding;
    };
    const Case cases[] = {
        {10, 10, 5.0f}, {12, 10, 10.0f}, {11, 12, 10.0f}, {13, 12, 5.0f},  {16, 10, 0.0f},
        {4, 4, 0.0f},   {4, 6, 0.0f},    {22, 22, 10.0f}, {18, 18, 10.0f}, {17, 20, 0.0f},
        {3, 22, 10.0f}, {20, 3, 0.0f},   {10, 13, 0.0f},  {-1, 10, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(info.crowding_at(c.x, c.y, 10), c.crowding);
    }
}

// The site landing keeps away from remembered enemies and from the player's fights.
TEST(InfExplore, SiteLandingAvoidsCrowding) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    VOK_Map& map = g.paint_strait();
    VOK_Static_Object* ship = g.make(1, type_carrier, 11.5f, 12.5f);
    VOK_Static_Object* cargo = g.make(1, type_soldier, 3.5f, 12.5f);
    VOK_Static_Object* site = g.make(2, type_house, 17.5f, 15.5f);
    ASSERT_EQ(g.info().add_site(site), 1);
    for (int y = 0; y < map.height; ++y)
        g.paths.reachable_tiles.insert(y * 1000 + 14);
    float x = -1.0f, y = -1.0f;
    auto land = [&] {
        return g.info().find_landing_near_site(18.5f, 12.5f, &x, &y, 17, 16, site->id, 10, cargo->id,
                                               ship->id);
    };
    ASSERT_EQ(land(), 1);
    EXPECT_EQ(x, 14.0f);
    EXPECT_EQ(y, 15.0f);
    g.enemy(2, type_soldier, 14.5f, 15.5f); // crowds y 13..17 of the beach
    ASSERT_EQ(land(), 1);
    EXPECT_EQ(x, 14.0f);
    EXPECT_EQ(y, 18.0f);
    g.info().record_point_event(0, 14, 18, 2, 1, 0, 0, 0, -1); // a fight there: y 16..20
    ASSERT_EQ(land(), 1);
    EXPECT_EQ(x, 14.0f);
    EXPECT_EQ(y, 12.0f);
}

} // namespace explore_test
