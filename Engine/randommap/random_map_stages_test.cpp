#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/randommap/random_map_cliff.h"
#include "Engine/randommap/random_map_connection.h"
#include "Engine/randommap/random_map_elevation.h"
#include "Engine/randommap/random_map_land.h"
#include "Engine/randommap/random_map_terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace random_map_stages_tests {

namespace {

std::unique_ptr<VOK_Map> blank_map(int w, int h, int terrain = 0) {
    auto m = std::make_unique<VOK_Map>();
    m->terrain_count = map_terrain_count;
    for (auto& t : m->terrains)
        t.enabled = 1;
    EXPECT_TRUE(m->new_map(w, h));
    m->fill(terrain, 0);
    for (VOK_Tile& t : m->tiles)
        t.elevation = 0;
    return m;
}

VOK_Random_Map_Land one_land(int w, int h, int x, int y, uint8_t mark, int tiles) {
    VOK_Random_Map_Land l;
    l.tiles = tiles;
    l.terrain = 5;
    l.x = x;
    l.y = y;
    l.mark = mark;
    l.right = w;
    l.bottom = h;
    return l;
}

int count_work(VOK_RANDOM_MAP_MODULE& m, uint8_t v) {
    int n = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            n += m.work(x, y) == v;
    return n;
}

TEST(RandomMapLand, GrowsToItsSizeInsideItsBoxAndKeepsItsSpacing) {
    VOK_Random::set_state(11);
    {
        // A whole-map land without fuzziness covers everything.
        auto m = blank_map(30, 20);
        VOK_Random_Map_Land_Block b;
        b.lands[0] = one_land(30, 20, 3, 3, 1, 30 * 20);
        b.lands[0].fuzziness = 0;
        b.land_count = 1;
        VOK_Random_Map_Land_Module land(m.get(), nullptr, &b);
        land.run();
        EXPECT_EQ(count_work(land, 1), 600);
        for (const VOK_Tile& t : m->tiles)
            EXPECT_EQ(t.terrain, 5);
    }
    {
        // Its square's size already: no growth.
        auto m = blank_map(30, 20);
        VOK_Random_Map_Land_Block b;
        b.lands[0] = one_land(30, 20, 10, 10, 1, 49);
        b.land_count = 1;
        VOK_Random_Map_Land_Module land(m.get(), nullptr, &b);
        land.run();
        EXPECT_EQ(count_work(land, 1), 49);
    }
    {
        // Fuzziness 100: never a tile outside the box.
        auto m = blank_map(40, 40);
        VOK_Random_Map_Land_Block b;
        b.lands[0] = one_land(40, 40, 20, 20, 1, 1600);
        b.lands[0].fuzziness = 100;
        b.lands[0].left = b.lands[0].top = 10;
        b.lands[0].right = b.lands[0].bottom = 30;
        b.land_count = 1;
        VOK_Random_Map_Land_Module land(m.get(), nullptr, &b);
        land.run();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (land.work(x, y) == 1) {
                    EXPECT_TRUE(x >= 10 && x <= 30 && y >= 10 && y <= 30) << x << "," << y;
                }
        EXPECT_GT(count_work(land, 1), 100);
    }
    {
        // Different marks with spacing 2 stay three tiles apart; the same mark merges.
        for (uint8_t second : {uint8_t(2), uint8_t(1)}) {
            auto m = blank_map(40, 20);
            VOK_Random_Map_Land_Block b;
            b.lands[0] = one_land(40, 20, 8, 10, 1, 800);
            b.lands[1] = one_land(40, 20, 31, 10, second, 800);
            b.lands[0].spacing = b.lands[1].spacing = 2;
            b.lands[0].fuzziness = b.lands[1].fuzziness = 0;
            b.land_count = 2;
            VOK_Random_Map_Land_Module land(m.get(), nullptr, &b);
            land.run();
            if (second == 2) {
                for (int y = 0; y < 20; ++y)
                    for (int x = 0; x < 40; ++x)
                        if (land.work(x, y) == 1)
                            for (int dy = -2; dy <= 2; ++dy)
                                for (int dx = -2; dx <= 2; ++dx)
                                    if (land.on_map(x + dx, y + dy)) {
                                        EXPECT_NE(land.work(x + dx, y + dy), 2);
                                    }
            } else {
                EXPECT_EQ(count_work(land, 1), 800);
            }
        }
    }
}

TEST(RandomMapLand, BorderChanceAndNeighbourWindow) {
    auto m = blank_map(40, 40);
    VOK_Random_Map_Land_Block b;
    b.lands[0] = one_land(40, 40, 20, 20, 1, 100);
    b.lands[0].left = b.lands[0].top = 10;
    b.lands[0].right = b.lands[0].bottom = 30;
    b.lands[0].fuzziness = 10;
    b.land_count = 1;
    VOK_Random_Map_Land_Module land(m.get(), nullptr, &b);
    // Hand-traced: q = 5; inside the box away from the edges nothing; just outside on the left
    // outside_x 1 and near_y rounded off near the corner.
    EXPECT_EQ(land.border_chance(20, 20, 0), 0);
    EXPECT_EQ(land.border_chance(9, 20, 0), 10 * (1 + 0));
    EXPECT_EQ(land.border_chance(12, 20, 0), 0);                 // near_x = 3, v = 3, near_y = -7
    EXPECT_EQ(land.border_chance(12, 12, 0), 10 * (0 + 1));      // near_y = 10 - 12 + 3
    EXPECT_EQ(land.border_chance(0, 0, 0), 101);
    // Window: spacing 6 reaches 6 rows; s = 3; another mark at (x + 6, y) stops, at (x + 6, y - 6)
    // lies outside the octagon.
    std::memset(land.work_grid, land_unclaimed, 40 * 40);
    land.block.lands[0].spacing = 6;
    land.work(22, 20) = 1;
    land.work(21, 21) = 1;
    EXPECT_EQ(land.neighbour_count(0, 20, 20), 2);
    land.work(26, 14) = 7;
    EXPECT_EQ(land.neighbour_count(0, 20, 20), 2);
    land.work(26, 20) = 7;
    EXPECT_EQ(land.neighbour_count(0, 20, 20), 0);
    land.work(20, 20) = 1;
    EXPECT_EQ(land.neighbour_count(0, 20, 20), 0); // taken already
}

TEST(RandomMapElevation, StacksLevelsKeepsAwayFromLandsAndLeavesMapsWithoutHills) {
    VOK_Random::set_state(3);
    auto m = blank_map(60, 60);
    VOK_Random_Map_Elevation_Block b;
    for (int k = 0; k < 3; ++k) {
        VOK_Random_Map_Hill& h = b.records[k];
        h.tiles = 600 - 150 * k;
        h.height = k + 1;
        h.clumps = 2;
        h.spacing = k == 0 ? 2 : 1;
        h.base_elevation = k;
    }
    b.record_count = 3;
    b.avoid[0] = {10, 10, 13, 20};
    b.avoid_count = 1;
    VOK_Random_Map_Elevation_Module e(m.get(), nullptr, &b);
    e.run();
    int raised[4] = {};
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const int v = m->tile_at(x, y)->elevation;
            ASSERT_LE(v, 3);
            ++raised[v];
            // Never taken near the land (the slope fixes reach a little beyond the hills).
            const int dx = x - 10, dy = y - 10;
            if (dx * dx + dy * dy < 16) {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
        }
    EXPECT_GT(raised[1] + raised[2] + raised[3], 300);
    EXPECT_GT(raised[3], 0);
    // No hill records: the elevations stay.
    auto flat = blank_map(20, 20);
    flat->tile_at(4, 4)->elevation = 2;
    VOK_Random_Map_Elevation_Block none;
    VOK_Random_Map_Elevation_Module n(flat.get(), nullptr, &none);
    n.run();
    EXPECT_EQ(flat->tile_at(4, 4)->elevation, 2);
}

TEST(RandomMapCliff, WalksStayOnOneLevelAwayFromWaterAndLands) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        VOK_Random::set_state(seed);
        auto m = blank_map(90, 90);
        // Water in the top-left corner, a raised block at the right.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                m->tile_at(x, y)->terrain = 1;
        for (int y = 0; y < 90; ++y)
            for (int x = 61; x < 90; ++x)
                m->tile_at(x, y)->elevation = 2;
        VOK_Random_Map_Cliff_Block b;
        b.avoid[0] = {45, 80, 15, 0};
        b.avoid_count = 1;
        VOK_Random_Map_Cliff_Module c(m.get(), nullptr, &b);
        c.run();
        std::set<std::pair<int, int>> cells(c.drawn.begin(), c.drawn.end());
        EXPECT_EQ(cells.size(), c.drawn.size());
        for (auto [x, y] : c.drawn) {
            EXPECT_FALSE(x <= 3 && y <= 3) << "near water " << x << "," << y;     // 2 cells of clearance
            EXPECT_FALSE(std::abs(x - 15) <= 7 && std::abs(y - 26) <= 7) << "near the land";
            EXPECT_NE(x, 20) << "the cells of the step have mixed elevations";
        }
        EXPECT_LE(c.drawn.size(), size_t(9 * 10));
    }
}

TEST(RandomMapTerrain, PatchesStayInTheirCountAndAwayFromLandsShoresFollowWater) {
    VOK_Random::set_state(5);
    auto m = blank_map(50, 50);
    VOK_Random_Map_Terrain_Block b;
    VOK_Random_Map_Terrain& r = b.records[0];
    r.tiles = 100;
    r.terrain = 10;
    r.clumps = 4;
    r.avoid_mode = 1;
    b.record_count = 1;
    b.avoid[0] = {25, 25, 13, 20};
    b.avoid_count = 1;
    VOK_Random_Map_Terrain_Module t(m.get(), nullptr, &b);
    t.run();
    int painted = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            if (m->tile_at(x, y)->terrain == 10) {
                ++painted;
                const int dx = x - 25, dy = y - 25;
                EXPECT_GE(dx * dx + dy * dy, 64) << x << "," << y; // weight 20 x (13 - d) > 100 inside
            }
    EXPECT_GT(painted, 50);
    EXPECT_LE(painted, 100 + 20); // the gap filling may add a few

    // Shores: land next to water becomes 2, the 32 group becomes 37, water and 2 stay.
    auto s = blank_map(5, 3, 5);
    s->tile_at(2, 1)->terrain = 1;
    s->tile_at(1, 1)->terrain = 33;
    s->tile_at(3, 0)->terrain = 2;
    s->tile_at(3, 2)->terrain = 22;
    VOK_Random_Map_Terrain_Block empty;
    VOK_Random_Map_Terrain_Module shores(s.get(), nullptr, &empty);
    shores.make_shores();
    const int want[3][5] = {{5, 2, 2, 2, 5}, {5, 37, 1, 2, 2}, {5, 2, 2, 22, 2}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(s->tile_at(x, y)->terrain, want[y][x]) << x << "," << y;
}

} // namespace

namespace {

int count_terrain(const VOK_Map& m, int terrain) {
    return int(std::count_if(m.tiles.begin(), m.tiles.end(),
                             [&](const VOK_Tile& t) { return t.terrain == terrain; }));
}

VOK_Random_Map_Connection_Block one_path(std::initializer_list<VOK_Random_Map_Point> points) {
    VOK_Random_Map_Connection_Block b;
    for (const VOK_Random_Map_Point& p : points)
        b.records[0].points[b.records[0].point_count++] = p;
    b.record_count = 1;
    return b;
}

} // namespace

TEST(RandomMapConnection, BandsFollowTheCheapestPathAndOnlyReplacedTerrainsChange) {
    VOK_Random::set_state(5);
    {
        // A straight road on one land: the band of half width 1 around every path tile but the goal.
        auto m = blank_map(30, 20, 5);
        auto b = one_path({{3, 10}, {20, 10}});
        b.records[0].replacements[5] = 3;
        VOK_Random_Map_Connection_Module c(m.get(), nullptr, &b);
        const uint32_t before = VOK_Random::get_state();
        c.run();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                EXPECT_EQ(m->tile_at(x, y)->terrain == 3, x >= 2 && x <= 20 && y >= 9 && y <= 11)
                    << x << "," << y;
        // Four band draws per path tile (17 tiles from the start up to the goal's neighbour).
        uint32_t state = before;
        for (int i = 0; i < 17 * 4; ++i)
            state = state * 214013u + 2531011u;
        EXPECT_EQ(VOK_Random::get_state(), state);
    }
    {
        // Without replacements nothing changes, yet the bands still draw.
        auto m = blank_map(30, 20, 5);
        auto b = one_path({{3, 10}, {20, 10}});
        VOK_Random_Map_Connection_Module c(m.get(), nullptr, &b);
        c.run();
        EXPECT_EQ(count_terrain(*m, 5), 600);
    }
    {
        // Width 0: only the path tiles; the goal keeps its terrain.
        auto m = blank_map(30, 20, 5);
        auto b = one_path({{3, 3}, {20, 3}});
        b.records[0].replacements[5] = 3;
        b.records[0].widths[5] = 0;
        VOK_Random_Map_Connection_Module c(m.get(), nullptr, &b);
        c.run();
        EXPECT_EQ(count_terrain(*m, 3), 17);
        EXPECT_EQ(m->tile_at(20, 3)->terrain, 5);
        EXPECT_EQ(m->tile_at(3, 3)->terrain, 3);
    }
}

TEST(RandomMapConnection, CostsSteerAndBlockPaths) {
    VOK_Random::set_state(9);
    // A river of terrain 1 across the map with one ford of terrain 4 at y = 15.
    auto river = [] {
        auto m = blank_map(40, 30, 0);
        for (int y = 0; y < 30; ++y)
            m->tile_at(20, y)->terrain = y == 15 ? 4 : 1;
        return m;
    };
    {
        auto m = river();
        auto b = one_path({{5, 3}, {35, 3}});
        b.records[0].costs[1] = 0.0f;
        b.records[0].replacements[0] = 3;
        b.records[0].widths[0] = 0;
        b.records[0].widths[4] = 0;
        VOK_Random_Map_Connection_Module c(m.get(), nullptr, &b);
        c.connect(b.records[0], 5, 3, 35, 3);
        // The road crosses at the ford, nowhere else, and runs on from both of its sides.
        EXPECT_GT(count_terrain(*m, 3), 30);
        EXPECT_TRUE(m->tile_at(19, 15)->terrain == 3 || m->tile_at(19, 14)->terrain == 3 ||
                    m->tile_at(19, 16)->terrain == 3);
        EXPECT_TRUE(m->tile_at(21, 15)->terrain == 3 || m->tile_at(21, 14)->terrain == 3 ||
                    m->tile_at(21, 16)->terrain == 3);
        for (int y = 0; y < 30; ++y)
            EXPECT_EQ(m->tile_at(20, y)->terrain, y == 15 ? 4 : 1);
        // The run then smooths water over the lone ford tile and lays shores along the river.
        c.run();
        EXPECT_EQ(m->tile_at(19, 3)->terrain, 2);
    }
    {
        // Without the ford the river blocks the connection: nothing is painted, also no shore
        // changes beyond the terrain stage's rule.
        auto m = river();
        m->tile_at(20, 15)->terrain = 1;
        auto b = one_path({{5, 3}, {35, 3}});
        b.records[0].costs[1] = 0.0f;
        b.records[0].replacements[0] = 3;
        VOK_Random_Map_Connection_Module c(m.get(), nullptr, &b);
        int gx = 35, gy = 3;
        EXPECT_EQ(c.find_path(5, 3, &gx, &gy, b.records[0].costs), 0);
        c.run();
        EXPECT_EQ(count_terrain(*m, 3), 0);
    }
    {
        // An impassable goal fails at once; a goal next to the start is reached in one step.
        auto m = river();
        VOK_Random_Map_Connection_Module c(m.get(), nullptr, nullptr);
        float costs[99];
        std::fill(std::begin(costs), std::end(costs), 1.0f);
        costs[1] = 0.0f;
        int gx = 20, gy = 3;
        EXPECT_EQ(c.find_path(5, 3, &gx, &gy, costs), 0);
        gx = 6, gy = 4;
        EXPECT_EQ(c.find_path(5, 3, &gx, &gy, costs), 1);
        EXPECT_EQ(c.work(6, 4), 11); // reached by the step below right
        // A diagonal step never cuts between two impassable side tiles, but the goal is taken from
        // any neighbour.
        m->tile_at(6, 3)->terrain = 1;
        m->tile_at(5, 4)->terrain = 1;
        EXPECT_EQ(c.find_path(5, 3, &gx, &gy, costs), 1);
        EXPECT_EQ(c.work(6, 4), 11);
        gx = 7, gy = 5;
        EXPECT_EQ(c.find_path(5, 3, &gx, &gy, costs), 1);
        EXPECT_NE(c.work(6, 4), 11);
    }
}

TEST(RandomMapConnection, PointPairsInOrderAndOffMapPointsClamped) {
    VOK_Random::set_state(2);
    auto m = blank_map(30, 30, 5);
    auto b = one_path({{2, 2}, {27, 2}, {-40, 500}});
    b.records[0].replacements[5] = 3;
    b.records[0].widths[5] = 0;
    VOK_Random_Map_Connection_Module c(m.get(), nullptr, &b);
    c.run();
    EXPECT_EQ(c.searches, 3);
    // The third point is clamped to (0, 29): its path reaches the corner's neighbour.
    EXPECT_TRUE(m->tile_at(0, 28)->terrain == 3 || m->tile_at(1, 28)->terrain == 3 ||
                m->tile_at(1, 29)->terrain == 3);
}

} // namespace random_map_stages_tests
