/*
 * Checks the grid search on small maps drawn as text rows, from exact routes for single rules to
 * digests over many random maps. A Fixture builds the obstruction grid from the rows and points
 * the finder's hooks at its own containers, so a test sets up a situation by making units, placing
 * them on tiles and changing fields before it calls find_path. Fixed cases compare waypoints,
 * costs and counters. The random cases draw from one shared generator, which has to be seeded
 * first because the digests depend on the exact order of draws. The last test writes such searches
 * to a file for a Python model to compare.
 */
#include "Engine/map/path_finder.h"

#include "Engine/data/data_tables.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/crc32.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Platform/testing/test_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace path_finder_tests {

namespace {

// Stands in for movers, walls and gates alike: both overrides answer from plain fields, so a test
// can change speed or passability between two searches on the same object.
struct Unit : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    float speed = 1.0f;
    int passes = 0;
    float max_speed() const override { return speed; }
    // The player number is ignored, so one value of passes holds for whoever asks.
    int is_passable_for(int32_t) override { return passes; }
};

// A map from ASCII rows ('#' impassable terrain, '.' open), its ground grid, and the objects on it.
struct Fixture {
    // The finder keeps a pointer to this grid, so both have to live equally long; as members of
    // one fixture they do.
    VOK_Obstruction_Grid grid;
    VOK_Path_Finder finder;
    // Owners outlive their objects.
    std::deque<VOK_Master_Static_Object> masters;
    std::deque<VOK_Player> players;
    // A deque leaves its elements in place when it grows at the end. The pointers returned by
    // make() and stored in on_tile would dangle after a later make() if this were a vector.
    std::deque<Unit> objects;
    // Keyed by (x, y). Objects appear here only through place(); an object's own position does not
    // enter it.
    std::map<std::pair<int, int>, std::vector<VOK_Static_Object*>> on_tile;
    // From a tile of a footprint to that footprint's anchor tile; a tile without an entry belongs
    // to no footprint.
    std::map<std::pair<int, int>, std::pair<int, int>> anchors;
    float table[2] = {1.0f, 0.0f}; // terrain 0 open, terrain 1 closed
    int32_t width = 0, height = 0;
    bool computer = false;

    // Needs at least one row, and rows of equal length, since the width is read from the first
    // one.
    explicit Fixture(const std::vector<std::string>& rows) {
        height = static_cast<int32_t>(rows.size());
        width = static_cast<int32_t>(rows[0].size());
        // Terrain numbers go in row after row, so tile (x, y) lands at index y * width + x. On a
        // map 8 wide, (1, 2) is entry 17.
        std::vector<uint8_t> terrain;
        for (const std::string& r : rows)
            for (char c : r)
                terrain.push_back(c == '#' ? 1 : 0);
        // The grid gets its size before the terrain numbers are loaded into it.
        EXPECT_TRUE(grid.build(width, height));
        grid.load_terrain_classes(terrain.data(), static_cast<int32_t>(terrain.size()));
        players.emplace_back(nullptr, 1, uint8_t{1});
        players.emplace_back(nullptr, 2, uint8_t{1});
        VOK_Path_Finder& f = finder;
        // With a null map the size comes from the arguments, and nothing but the hooks below can
        // answer questions about tiles.
        EXPECT_EQ(f.init_for_map(width, height, nullptr, nullptr), 1);
        // No map was given to fall back on, so without this call the finder would have no grid to
        // search.
        f.set_grids(&grid, nullptr);
        VOK_Path_Finder::World_Hooks hooks;
        // The lambdas capture nothing, as plain function pointers require, and reach the fixture
        // through this pointer. It stays right because a fixture cannot be copied or moved: its
        // finder forbids it.
        hooks.data = this;
        // The same two-entry table is returned for any restriction number, so the units' terrain
        // restriction plays no part in these tests.
        hooks.terrain_table = [](void* d, int32_t, int32_t* count) -> const float* {
            *count = 2;
            return static_cast<Fixture*>(d)->table;
        };
        // A linear scan, enough for a few dozen objects; an id that no unit has gives null.
        hooks.get_object = [](void* d, int32_t id) -> VOK_Static_Object* {
            for (Unit& u : static_cast<Fixture*>(d)->objects)
                if (u.id == id) return &u;
            return nullptr;
        };
        hooks.objects_on_tile = [](void* d, int32_t x, int32_t y, VOK_Static_Object** out, int32_t cap) {
            auto& m = static_cast<Fixture*>(d)->on_tile;
            // find() instead of the index operator, so that asking about an empty tile adds no
            // entry to the map.
            auto it = m.find({x, y});
            int32_t n = 0;
            if (it != m.end())
                for (VOK_Static_Object* o : it->second)
                    if (n < cap) out[n++] = o;
            // The number written, not the number present: objects past the capacity are dropped in
            // silence.
            return n;
        };
        hooks.find_footprint_anchor = [](void* d, int32_t x, int32_t y, int32_t* ax, int32_t* ay) {
            auto& m = static_cast<Fixture*>(d)->anchors;
            auto it = m.find({x, y});
            if (it == m.end()) return false;
            *ax = it->second.first, *ay = it->second.second;
            return true;
        };
        // One switch for both players: while it is set, a search by either one's unit gets the
        // computer player's budget.
        hooks.is_computer_player = [](void* d, const VOK_Player*) {
            return static_cast<Fixture*>(d)->computer;
        };
        f.set_hooks(hooks);
    }

    // Builds an object with a master of its own, so changing that master later affects no other
    // object. The player is 1 or 2 and selects players[0] or players[1]. The object stands on no
    // tile until place() is called.
    Unit* make(int16_t type_id, float x, float y, float size, float size_z = 0.0f, int player = 1) {
        VOK_Text_In none(nullptr);
        VOK_Master_Static_Object& m = masters.emplace_back(none, VOK_Data_Tables{}, type_id, false);
        m.id = type_id;
        m.size_x = m.size_y = size;
        m.size_z = size_z;
        Unit& u = objects.emplace_back(&m, &players[player - 1], x, y, 0.0f, 0);
        // Ids follow the order of creation: the size is taken after the insertion, so the first
        // object gets 101 and the second 102. The random object test relies on this when it picks
        // targets.
        u.id = static_cast<int32_t>(objects.size()) + 100;
        return &u;
    }
    // Appends without looking at the object's coordinates; several objects may share a tile and
    // keep the order in which they were placed.
    void place(VOK_Static_Object* o, int x, int y) { on_tile[{x, y}].push_back(o); }
};

// Keeps x and y only, so the routes compared in these tests say nothing about z.
std::vector<std::pair<float, float>> points(const VOK_Waypoint_List& l) {
    std::vector<std::pair<float, float>> v;
    for (int32_t i = 0; i < l.point_count(); ++i)
        v.push_back({l.get_point(i).x, l.get_point(i).y});
    return v;
}

using Points = std::vector<std::pair<float, float>>;

} // namespace

TEST(PathFinder, DiagonalTableAndOctile) {
    // Each entry is rounded on its own, not added up: 2 * 22.627 + 0.5 is cut to 45, where two
    // single diagonals would give 46.
    const int32_t want[12] = {0, 23, 45, 68, 91, 113, 136, 158, 181, 204, 226, 249};
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(VOK_Path_Finder::diagonal_cost(i), want[i]);
    // Three tiles across and one down is one diagonal step and two straight ones, 23 + 32 = 55.
    EXPECT_EQ(VOK_Path_Finder::octile(0, 0, 3, 1), 16 * 2 + 23);
    EXPECT_EQ(VOK_Path_Finder::octile(5, 5, 5, 5), 0);
}

// In the L shape the route goes straight down from (2, 1) to (2, 2), because a diagonal to (3, 2)
// would cut the blocked corner (3, 1). In the corner case the goal touches the start diagonally,
// but both tiles beside that step are blocked, so the route goes all the way round.
TEST(PathFinder, RoutesOnSmallMaps) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int sx, sy, gx, gy;
        float range;
        // A result of 0 does not mean an empty route: the walled-in case answers 0 and still leads
        // to (2, 1), the nearest tile it can reach. The in-range case is the reverse, 1 with no
        // points.
        int result;
        Points route;
    } cases[] = {
        {"straight", {"............", "............"}, 0, 0, 10, 0, 0.0f, 1, {{0.5f, 0.5f}, {10.5f, 0.5f}}},
        {"L shape",
         {"...#####", "...#####", "........", "####...."},
         1,
         0,
         6,
         2,
         0.0f,
         1,
         {{1.5f, 0.5f}, {2.5f, 1.5f}, {2.5f, 2.5f}, {6.5f, 2.5f}}},
        {"corner cut refused",
         {"........", ".#......", "#.......", "........"},
         0,
         1,
         1,
         2,
         0.0f,
         1,
         {{0.5f, 1.5f}, {0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2.5f}, {1.5f, 2.5f}}},
        {"walled in: nearest tile",
         {"...#....", "...#....", "...#....", "...#...."},
         0,
         1,
         6,
         1,
         0.0f,
         0,
         {{0.5f, 1.5f}, {2.5f, 1.5f}}},
        {"start is goal", {"........", "........"}, 2, 1, 2, 1, 0.5f, 1, {{2.5f, 1.5f}}},
        {"in range of the goal", {"........", "........"}, 2, 1, 4, 1, 3.0f, 1, {}},
        {"start outside", {"........", "........"}, -1, 1, 4, 1, 0.0f, 0, {}},
        {"goal outside", {"........", "........"}, 1, 1, 8, 1, 0.0f, 0, {}},
    };
    for (const Case& c : cases) {
        Fixture fx(c.rows);
        Unit* u = fx.make(1, c.sx + 0.5f, c.sy + 0.5f, 0.2f);
        VOK_Waypoint_List list;
        // A stale point goes in first, so the cases that expect an empty route also prove that the
        // search clears the list.
        list.add_point(XYZPoint{9, 9, 9});
        float length = -1.0f;
        EXPECT_EQ(
            fx.finder.find_path(c.sx, c.sy, c.gx, c.gy, u, c.range, -1, &length, -1, -1, &list, 0),
            c.result)
            << c.name;
        EXPECT_EQ(points(list), c.route) << c.name;
        // Only the case whose start is its goal has a route of one point, and there the cost has
        // to be exactly zero.
        if (c.route.size() == 1) {
            EXPECT_EQ(length, 0.0f) << c.name;
        }
    }
}

TEST(PathFinder, OutLengthIsTheCostOfTheTileBeforeTheGoal) {
    Fixture fx({"............"});
    Unit* u = fx.make(1, 0.5f, 0.5f, 0.2f);
    float length = 0.0f;
    // No list is passed: the result and the length have to come without one.
    ASSERT_EQ(fx.finder.find_path(0, 0, 10, 0, u, 0.0f, -1, &length, -1, -1, nullptr, 0), 1);
    // Nine straight steps to the tile that reaches the goal, its key g + h + one turn penalty (the
    // first step from the start always pays it).
    EXPECT_EQ(length, 9 * 16 + 16 + 1);
}

TEST(PathFinder, UnitsTargetsAndSpeed) {
    Fixture fx({"..........", ".........."});
    Unit* u = fx.make(1, 0.5f, 0.5f, 0.2f);
    // The centres are 7 tiles apart in x alone, so the range of 6 below can only be met when
    // distance is taken between edges.
    Unit* t = fx.make(2, 7.5f, 1.0f, 1.0f);
    VOK_Waypoint_List list;
    // Within range of the target's edge: done before any search.
    EXPECT_EQ(fx.finder.find_path(0, 0, 7, 1, u, 6.0f, t->id, nullptr, -1, -1, &list, 0), 1);
    EXPECT_EQ(list.point_count(), 0);
    // Out of range: the route ends at the first tile of the target's box.
    EXPECT_EQ(fx.finder.find_path(0, 0, 7, 1, u, 0.5f, t->id, nullptr, -1, -1, &list, 0), 1);
    ASSERT_GE(list.point_count(), 2);
    // The goal tile given is 7, yet the route stops in the middle of tile 6, which the target's
    // box already reaches.
    EXPECT_EQ(list.get_point(list.point_count() - 1).x, 6.5f);
    u->speed = 0.0f;
    EXPECT_EQ(fx.finder.find_path(0, 0, 5, 0, u, 0.0f, -1, nullptr, -1, -1, &list, 0), 0);
    EXPECT_EQ(list.point_count(), 0);
    // Type 42 is searched for even at speed 0, while type 1 was just refused with an empty list.
    Unit* special = fx.make(42, 0.5f, 0.5f, 0.2f);
    special->speed = 0.0f;
    EXPECT_EQ(fx.finder.find_path(0, 0, 5, 0, special, 0.0f, -1, nullptr, -1, -1, &list, 0), 1);
    EXPECT_EQ(fx.finder.find_path(0, 0, 5, 0, nullptr, 0.0f, -1, nullptr, -1, -1, &list, 0), 0);
}

// With a target the given goal tile ends the search too (closer than one tile to the given goal),
// not only the target's box: here the search starts on it, with the target five tiles away.
TEST(PathFinder, TheGivenGoalEndsASearchWithATarget) {
    Fixture fx({"..........", ".........."});
    Unit* u = fx.make(1, 3.5f, 0.5f, 0.2f);
    Unit* t = fx.make(2, 8.5f, 0.5f, 0.4f);
    VOK_Waypoint_List list;
    float length = -1.0f;
    ASSERT_EQ(fx.finder.find_path(3, 0, 3, 0, u, 0.0f, t->id, &length, -1, -1, &list, 0), 1);
    EXPECT_EQ(length, 0.0f);
    ASSERT_GE(list.point_count(), 1);
    EXPECT_EQ(list.get_point(list.point_count() - 1).x, 3.5f);
    // The given goal two tiles on: the route ends there, short of the target's box.
    ASSERT_EQ(fx.finder.find_path(1, 0, 3, 0, u, 0.0f, t->id, &length, -1, -1, &list, 0), 1);
    EXPECT_EQ(list.get_point(list.point_count() - 1).x, 3.5f);
}

TEST(PathFinder, ObjectsGatesAndWallsOfAType) {
    // A wall of objects across column 4, one gap that a gate fills.
    Fixture fx({"..........", "..........", "..........", ".........."});
    Unit* u = fx.make(1, 0.5f, 1.5f, 0.2f, 1.0f);
    std::vector<Unit*> wall;
    for (int y = 0; y < 4; ++y) {
        // Row 2 is left open for the gate, so wall[0], wall[1] and wall[2] stand in rows 0, 1 and
        // 3.
        if (y == 2) continue;
        Unit* w = fx.make(77, 4.5f, y + 0.5f, 0.5f, 2.0f, 2);
        fx.place(w, 4, y);
        wall.push_back(w);
    }
    Unit* gate = fx.make(78, 4.5f, 2.5f, 0.5f, 0.0f, 2);
    gate->master->object_class = 8;
    fx.place(gate, 4, 2);
    // The gate's tile is blocked in the grid too, so the results below depend on the gate's rule
    // and not on a free tile.
    fx.grid.block_tiles(4, 2, 4, 2, 5, 2, nullptr);
    fx.anchors[{4, 2}] = {4, 2};
    VOK_Waypoint_List list;
    // Enemy gate: shut.
    EXPECT_EQ(fx.finder.find_path(0, 1, 8, 1, u, 0.0f, -1, nullptr, -1, -1, &list, 0), 0);
    // Allied, and the gate lets the player through.
    fx.players[0].set_diplomacy_stance(2, 0);
    gate->passes = 1;
    EXPECT_EQ(fx.finder.find_path(0, 1, 8, 1, u, 0.0f, -1, nullptr, -1, -1, &list, 0), 1);
    // The stance is still allied here, so this shows that alliance alone does not open the gate.
    gate->passes = 0;
    EXPECT_EQ(fx.finder.find_path(0, 1, 8, 1, u, 0.0f, -1, nullptr, -1, -1, &list, 0), 0);
    // Through walls of type 77: allowed, and the walls met are collected, each once, the last first.
    ASSERT_EQ(fx.finder.find_path(0, 0, 8, 0, u, 0.0f, -1, nullptr, -1, 77, &list, 0), 1);
    int32_t ids[8];
    int32_t count = 0;
    fx.finder.get_collected_objects(ids, &count, 8);
    // The unit took id 101, so the walls are 102, 103 and 104. The expected list is 103, then 102;
    // the wall in row 3 is not in it.
    EXPECT_EQ(std::vector<int32_t>(ids, ids + count), (std::vector<int32_t>{wall[1]->id, wall[0]->id}));
    // Of another owner only: none of the wall counts.
    EXPECT_EQ(fx.finder.find_path(0, 0, 8, 0, u, 0.0f, -1, nullptr, 1, 77, &list, 0), 0);
}

TEST(PathFinder, BudgetCapsAndStamps) {
    Fixture fx({"..........#.", "..........#.", "..........#.", "..........#."});
    Unit* u = fx.make(1, 6.5f, 1.5f, 0.2f);
    fx.computer = true;
    // The level raises the budget field, but a computer player's search keeps to the base budget.
    // The goal is 4 tiles away, which gives 4 * 2500 / 100 = 100 expansions, and the count may end
    // one above that.
    fx.finder.set_budget_level(2);
    EXPECT_EQ(fx.finder.budget, 7500);
    VOK_Waypoint_List list;
    float length = 0.0f;
    // Every reachable tile expanded (some twice), then the route to the one nearest the goal.
    EXPECT_EQ(fx.finder.find_path(6, 1, 10, 1, u, 0.0f, -1, &length, -1, -1, &list, 0), 0);
    EXPECT_LE(fx.finder.expanded_count(), 101);
    EXPECT_EQ(points(list), (Points{{6.5f, 1.5f}, {9.5f, 1.5f}}));
    // The goal is itself a wall tile, so the length is the heuristic of the best tile, (9, 1): one
    // straight step, 16.
    EXPECT_EQ(length, 16.0f);
    fx.computer = false;
    // Sets the stamp back to its starting value, so that the loop can predict each stamp.
    fx.finder.init_for_map(fx.width, fx.height, nullptr, nullptr);
    EXPECT_EQ(fx.finder.search_stamp(), 240);
    for (int i = 1; i <= 31; ++i) {
        fx.finder.find_path(0, 0, 3, 3, u, 0.0f, -1, nullptr, -1, -1, nullptr, 0);
        // Stamps are 8 apart, which leaves room in the visit byte for the direction of entry. From
        // 240 the first search wraps to 0, the second takes 8, and the 31st is back at 240.
        EXPECT_EQ(fx.finder.search_stamp(), (i - 1) * 8);
    }
    fx.finder.find_path(0, 0, 3, 3, u, 0.0f, -1, nullptr, -1, -1, nullptr, 0);
    EXPECT_EQ(fx.finder.search_stamp(), 0);
    // The highest stamp, 240, plus a direction up to 7 ends at 247, so 255 matches no search.
    EXPECT_EQ(fx.finder.visit_byte(9, 3), 255); // cleared with the reset
    fx.finder.set_budget_level(0);
    EXPECT_EQ(fx.finder.budget, 2500);
}

TEST(PathFinder, ComputerUnitsStopAfterTheirLimit) {
    // Big enough that the tiles cannot run out before the limit: the wall at column 24 leaves 24 *
    // 40 = 960 open tiles on the unit's side.
    std::vector<std::string> rows(40, std::string(40, '.'));
    for (int y = 0; y < 40; ++y)
        rows[y][24] = '#';
    Fixture fx(rows);
    Unit* u = fx.make(1, 20.5f, 20.5f, 0.2f);
    fx.computer = true;
    // For a human player this would allow 4 * 7500 / 100 = 300 expansions; the count below shows
    // that it is not used here.
    fx.finder.budget = 7500;
    EXPECT_EQ(fx.finder.find_path(20, 20, 24, 20, u, 0.0f, -1, nullptr, -1, -1, nullptr, 0), 0);
    EXPECT_EQ(fx.finder.expanded_count(), 101); // limit 4 * 2500 / 100, then one more
}

TEST(PathFinder, MapSizesAreChecked) {
    VOK_Path_Finder f;
    EXPECT_EQ(f.init_for_map(256, 10, nullptr, nullptr), 0);
    // Serves only to supply a unit. The search runs on f, whose refused size makes it answer 0.
    Fixture fx({"........"});
    Unit* u = fx.make(1, 0.5f, 0.5f, 0.2f);
    EXPECT_EQ(f.find_path(0, 0, 3, 0, u, 0.0f, -1, nullptr, -1, -1, nullptr, 0), 0);
    EXPECT_EQ(f.init_for_map(0, 10, nullptr, nullptr), 0);
    // A refused size is not final, and 255 by 255 is the largest that is accepted.
    EXPECT_EQ(f.init_for_map(255, 255, nullptr, nullptr), 1);
}

namespace {

uint32_t lcg_state = 1;
// Gives 0 to 32767; unsigned wrap-around is well defined, so the sequence is the same on every
// platform. From state 1 the next state is 2745024 and the value 41. An extra draw anywhere shifts
// all later ones and with them the digests.
uint32_t lcg() {
    lcg_state = lcg_state * 214013u + 2531011u;
    return (lcg_state >> 16) & 0x7FFF;
}

// Random maps with blocked patches, searched from random tiles; every result written for the model.
// Returns a digest of results, lengths and points.
uint32_t random_searches(std::FILE* out, int maps) {
    // Seeding on each call makes the sequence independent of earlier tests. A run of 300 maps
    // therefore begins with the same 60 maps that the digest test uses.
    lcg_state = 12345;
    uint32_t digest = 0;
    for (int m = 0; m < maps; ++m) {
        // Sides run from 8 to 47. The width is drawn before the height, since declarators are
        // evaluated in order.
        const int w = 8 + static_cast<int>(lcg() % 40), h = 8 + static_cast<int>(lcg() % 40);
        std::vector<std::string> rows(h, std::string(w, '.'));
        const int density = static_cast<int>(lcg() % 40);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (static_cast<int>(lcg() % 100) < density) rows[y][x] = '#';
        Fixture fx(rows);
        // The unit stays on this spot while the start tiles vary, and a start or goal may fall on
        // closed terrain.
        Unit* u = fx.make(1, 0.5f, 0.5f, 0.2f);
        if (out) {
            std::fprintf(out, "%d %d\n", w, h);
            for (const std::string& r : rows)
                std::fprintf(out, "%s\n", r.c_str());
            // The number of queries that follow for this map; it has to match the loop below or
            // the reader loses its place.
            std::fprintf(out, "%d\n", 4);
        }
        for (int q = 0; q < 4; ++q) {
            const int sx = static_cast<int>(lcg() % w), sy = static_cast<int>(lcg() % h);
            const int gx = static_cast<int>(lcg() % w), gy = static_cast<int>(lcg() % h);
            // One of 0, 0.75, 1.5 and 2.25, all exact in binary.
            const float range = static_cast<float>(lcg() % 4) * 0.75f;
            const uint8_t stop = static_cast<uint8_t>(lcg() % 2);
            VOK_Waypoint_List list;
            float length = 0.0f;
            const int r =
                fx.finder.find_path(sx, sy, gx, gy, u, range, -1, &length, -1, -1, &list, stop);
            // The raw bytes go in, so a change in the last bit of a length or a point changes the
            // digest.
            crc32_update(&r, sizeof r, &digest);
            crc32_update(&length, sizeof length, &digest);
            // Nine significant digits are enough to bring a float back exactly. The point count
            // comes last, so a reader knows how many pairs follow on the line.
            if (out)
                std::fprintf(out, "%d %d %d %d %.9g %d %d %d %.9g %d", sx, sy, gx, gy, range, stop,
                             fx.finder.budget, r, length, list.point_count());
            for (int32_t i = 0; i < list.point_count(); ++i) {
                const XYZPoint p = list.get_point(i);
                crc32_update(&p.x, sizeof p.x, &digest);
                crc32_update(&p.y, sizeof p.y, &digest);
                if (out) std::fprintf(out, " %.9g %.9g", p.x, p.y);
            }
            if (out) std::fprintf(out, "\n");
        }
    }
    return digest;
}

} // namespace

// The same searches give the same routes in every build and on every machine; the constant changes
// only with a deliberate change of the search.
TEST(PathFinder, RouteDigestIsFixed) {
    const uint32_t first = random_searches(nullptr, 60);
    // A second run in the same process has to agree, which would fail if one run left state behind
    // for the next.
    EXPECT_EQ(random_searches(nullptr, 60), first);
    EXPECT_EQ(first, 0x14afaae6u) << std::hex << first;
    char text[16];
    std::snprintf(text, sizeof text, "%08x\n", first);
    test_record("digest", std::string(text));
}

// Searches among standing objects: blockers, targets, walls of a named type walked through and
// their collected ids. Fixed like the terrain digest, so that a faster search keeps every bit.
TEST(PathFinder, ObjectRouteDigestIsFixed) {
    lcg_state = 777;
    uint32_t digest = 0;
    for (int m = 0; m < 40; ++m) {
        const int w = 10 + static_cast<int>(lcg() % 40), h = 10 + static_cast<int>(lcg() % 40);
        std::vector<std::string> rows(h, std::string(w, '.'));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (lcg() % 100 < 12) rows[y][x] = '#';
        Fixture fx(rows);
        Unit* u = fx.make(1, 0.5f, 0.5f, 0.2f);
        const int count = static_cast<int>(lcg() % 60);
        for (int i = 0; i < count; ++i) {
            const int x = static_cast<int>(lcg() % w), y = static_cast<int>(lcg() % h);
            // Type 7 stands for a wall the search may be asked to walk through.
            Unit* o = fx.make(lcg() % 3 == 0 ? 7 : 5, x + 0.5f, y + 0.5f, 0.4f, 1.0f);
            fx.place(o, x, y);
        }
        for (int q = 0; q < 6; ++q) {
            const int sx = static_cast<int>(lcg() % w), sy = static_cast<int>(lcg() % h);
            const int gx = static_cast<int>(lcg() % w), gy = static_cast<int>(lcg() % h);
            // The unit has id 101, so the standing objects are 102 up to 101 + count. With no
            // objects the test stops before its draw, which also avoids a remainder by zero.
            const int32_t target =
                count > 0 && lcg() % 3 == 0 ? 102 + static_cast<int32_t>(lcg() % count) : -1;
            const int32_t type = lcg() % 3 == 0 ? 7 : -1;
            fx.finder.budget = lcg() % 2 ? 7500 : 2500;
            // Moves the unit to the start tile, so that its own position agrees with the start
            // when a target is involved.
            u->x = sx + 0.5f, u->y = sy + 0.5f;
            VOK_Waypoint_List list;
            float length = 0.0f;
            // The call holds a single draw. A second one among the arguments would make the
            // sequence depend on the order in which a compiler evaluates them.
            const int r = fx.finder.find_path(sx, sy, gx, gy, u, 0.0f, target, &length, -1, type, &list,
                                                    static_cast<uint8_t>(lcg() % 2));
            int32_t ids[128];
            int32_t n = 0;
            fx.finder.get_collected_objects(ids, &n, 128);
            crc32_update(&r, sizeof r, &digest);
            crc32_update(&length, sizeof length, &digest);
            // Only the n ids filled in are hashed; the rest of the array is uninitialised and
            // would make the digest vary.
            crc32_update(ids, sizeof(int32_t) * static_cast<size_t>(n), &digest);
            for (int32_t i = 0; i < list.point_count(); ++i) {
                const XYZPoint p = list.get_point(i);
                crc32_update(&p.x, sizeof p.x, &digest);
                crc32_update(&p.y, sizeof p.y, &digest);
            }
        }
    }
    EXPECT_EQ(digest, 0x7cc453e8u) << std::hex << digest;
    char text[16];
    std::snprintf(text, sizeof text, "%08x\n", digest);
    test_record("digest", std::string(text));
}

TEST(PathFinder, PythonModelAgrees) {
    // The model needs an interpreter, so a machine without one skips the test instead of failing
    // it.
    if (std::system("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "python3 not installed";
    const char* src = std::getenv("TARNHOLT_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    std::FILE* f = std::fopen("grid_cases.txt", "w");
    ASSERT_NE(f, nullptr);
    // 300 maps with four queries each, 1200 searches for the model to repeat.
    random_searches(f, 300);
    // Closing flushes the buffered lines; the model would otherwise read a file cut short.
    std::fclose(f);
    const std::string cmd =
        std::string("python3 ") + src + "/tools/tests/grid_search_model.py grid_cases.txt";
    // The model reports through its exit status. A mismatch does not end the test here, so the
    // file is still removed.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::remove("grid_cases.txt");
}

} // namespace path_finder_tests
