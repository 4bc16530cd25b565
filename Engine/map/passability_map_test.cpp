#include "Engine/map/passability_map.h"

#include "Engine/data/data_tables.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"

#include "Engine/map/obstruction_grid.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace passability_map_tests {

namespace {

// Terrain 0 is open land, terrain 1 closed; terrain 2 has no float at all.
const float land[2] = {1.0f, 0.0f};

struct Text_Map {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> terrain;
    explicit Text_Map(const std::vector<std::string>& rows) {
        h = static_cast<int32_t>(rows.size());
        w = static_cast<int32_t>(rows[0].size());
        for (const auto& r : rows)
            for (char c : r)
                terrain.push_back(c == '#' ? 1 : c == '~' ? 2 : 0);
    }
    Text_Map(int32_t width, int32_t height)
        : w(width), h(height), terrain(static_cast<size_t>(width) * height, 0) {}
    bool open(int32_t x, int32_t y) const { return terrain[static_cast<size_t>(y) * w + x] == 0; }
    VOK_Map_Terrain_View view(VOK_Obstruction_Grid* grid = nullptr) const {
        VOK_Map_Terrain_View v;
        v.width = w;
        v.height = h;
        v.terrain = terrain.data();
        v.grid = grid;
        return v;
    }
};

// A 16 x 16 map crossed by a wall with one gap, at column 13 of row 8.
std::vector<std::string> wall_with_gap() {
    std::vector<std::string> rows(16, std::string(16, '.'));
    rows[8] = "#############.##";
    return rows;
}

std::vector<std::pair<float, float>> points(const VOK_Waypoint_List& p) {
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < p.point_count(); ++i)
        out.push_back({p.get_point(i).x, p.get_point(i).y});
    return out;
}

void expect_no_marks(const VOK_Passability_Map& m) {
    for (int k = 0; k < 4; ++k)
        for (int x = 0; m.cell(k, x, 0); ++x)
            for (int y = 0; m.cell(k, x, y); ++y) {
                const auto* c = m.cell(k, x, y);
                ASSERT_EQ(c->exits & 48, 0) << k << " " << x << " " << y;
                ASSERT_EQ(c->state & 16, 0) << k << " " << x << " " << y;
            }
}

// Every tile reachable from (x, y) over open tiles, four ways.
std::vector<int> flood(const Text_Map& t, int x, int y) {
    std::vector<int> seen(t.terrain.size(), 0);
    if (!t.open(x, y)) return seen;
    std::vector<std::pair<int, int>> stack{{x, y}};
    seen[y * t.w + x] = 1;
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int d = 0; d < 4; ++d) {
            const int nx = cx + dx[d], ny = cy + dy[d];
            if (nx < 0 || ny < 0 || nx >= t.w || ny >= t.h || seen[ny * t.w + nx] || !t.open(nx, ny))
                continue;
            seen[ny * t.w + nx] = 1;
            stack.push_back({nx, ny});
        }
    }
    return seen;
}

TEST(PassabilityMap, ExitsAndRegions) {
    // A closed column cuts the map in two; a pocket without exits to its cell's sides is merged away.
    const Text_Map t(
        {"..#.....", "..#.....", "..#.....", "..#.....", "..#.....", "..#.....", "..#....~", "..#....."});
    VOK_Passability_Map m(nullptr, land, 2, t.view());
    EXPECT_EQ(m.cell(0, 0, 0)->exits, 4 | 8);
    EXPECT_EQ(m.cell(0, 1, 1)->exits, 1 | 2 | 8);
    EXPECT_EQ(m.cell(0, 2, 0)->exits, 0); // closed
    EXPECT_TRUE(m.is_closed_tile(7, 6));  // a terrain without a float
    EXPECT_TRUE(m.is_closed_tile(-1, 3));
    EXPECT_TRUE(m.is_closed_tile(8, 0));
    EXPECT_TRUE(m.is_enclosed_tile(8, 0)); // outside the map: closed
    EXPECT_FALSE(m.is_enclosed_tile(7, 6));
    EXPECT_TRUE(m.is_enclosed_tile(2, 2) == false);
    // The block holds two regions: it is split, and its quarters become nodes.
    EXPECT_TRUE(m.cell(3, 0, 0)->state & 64);
    int level = -1;
    ASSERT_NE(m.node_of_tile(0, 0, &level), nullptr);
    EXPECT_EQ(level, 1); // a 2x2 region inside a split 4x4
    ASSERT_NE(m.node_of_tile(6, 6, &level), nullptr);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(m.node_of_tile(8, 0, &level), nullptr);

    // A block with one closed tile is still one node; an open map is one node per block.
    Text_Map one(8, 8);
    one.terrain[1 * 8 + 1] = 1;
    VOK_Passability_Map m1(nullptr, land, 2, one.view());
    EXPECT_FALSE(m1.cell(1, 0, 0)->state & 64);
    EXPECT_EQ(m1.cell(3, 0, 0)->state, 32);
    Text_Map open(20, 16); // 24 wide in cells: the last column of blocks is half outside
    VOK_Passability_Map mo(nullptr, land, 2, open.view());
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(mo.cell(3, x, y)->state & 96, 32);
    EXPECT_EQ(mo.cell(3, 2, 0)->state & 15, 2 | 8);
    EXPECT_EQ(mo.cell(0, 20, 3)->state, 15);
    EXPECT_EQ(mo.cell(3, 2, 0)->exits, 2 | 8);
}

TEST(PassabilityMap, TerrainReadFromTileRecords) {
    // The map's tiles are records; the view reads their terrain bytes a record apart.
    struct Tile {
        int16_t elevation = 1;
        uint8_t terrain = 0;
        uint8_t other = 7;
    };
    std::vector<Tile> tiles(16 * 16);
    for (int x = 0; x < 16; ++x)
        tiles[8 * 16 + x].terrain = 1;
    VOK_Map_Terrain_View view;
    view.width = view.height = 16;
    view.terrain = &tiles[0].terrain;
    view.terrain_stride = sizeof(Tile);
    VOK_Passability_Map m(nullptr, land, 2, view);
    EXPECT_TRUE(m.is_closed_tile(5, 8));
    EXPECT_FALSE(m.is_closed_tile(5, 7));
    VOK_Waypoint_List path;
    EXPECT_EQ(m.find_path(&path, 1.5f, 1.5f, 1.5f, 14.5f, 0, 0, 0, 0, nullptr), 2);
    VOK_Obstruction_Grid grid;
    ASSERT_TRUE(grid.build(16, 16));
    ASSERT_TRUE(grid.load_terrain_classes(&tiles[0].terrain, 256, sizeof(Tile)));
    EXPECT_EQ(grid.cell_word(5, 8), 1);
    EXPECT_EQ(grid.cell_word(5, 7), 4);
}

TEST(PassabilityMap, ThreeLinksSplit) {
    // Level-1 quarters of one level-2 cell: a closed column between the right quarters' lower halves
    // cuts the link bottom-right to bottom-left only.
    Text_Map t(8, 8);
    for (int y = 2; y < 4; ++y)
        t.terrain[y * 8 + 1] = 1; // bottom-left quarter's east column closed
    VOK_Passability_Map m(nullptr, land, 2, t.view());
    const auto* c = m.cell(2, 0, 0);
    // quarters: TL (0,0)-(1,1), TR (2,0)-(3,1), BL (0,2)-(1,3), BR (2,2)-(3,3); BL's east tiles closed, so
    // BL has no exit east and BR no exit west: links TL-TR, TR-BR, BL-TL = three.
    EXPECT_TRUE(c->state & 64);
    int level = -1;
    m.node_of_tile(0, 0, &level);
    EXPECT_EQ(level, 1);
}

TEST(PassabilityMap, SearchesAgreeWithFloodFill) {
    std::mt19937 rng(77);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int complete = 0, others = 0;
    for (int round = 0; round < 60; ++round) {
        Text_Map t(pick(4, 70), pick(4, 70));
        // Closed clumps covering about a quarter of the map.
        for (int c = 0; c < t.w * t.h / 24; ++c) {
            const int cx = pick(0, t.w - 1), cy = pick(0, t.h - 1), r = pick(0, 2);
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if (x >= 0 && y >= 0 && x < t.w && y < t.h && pick(0, 3)) t.terrain[y * t.w + x] = 1;
        }
        VOK_Passability_Map m(nullptr, land, 2, t.view());
        for (int q = 0; q < 60; ++q) {
            const int sx = pick(0, t.w - 1), sy = pick(0, t.h - 1), gx = pick(0, t.w - 1),
                      gy = pick(0, t.h - 1);
            VOK_Waypoint_List path;
            const int r = m.find_path(&path, sx + 0.5f, sy + 0.5f, gx + 0.5f, gy + 0.5f, 0, 0, 0, 0, nullptr);
            ASSERT_NE(r, 0);
            const auto seen = flood(t, sx, sy);
            const bool connected = t.open(sx, sy) && seen[gy * t.w + gx] && (sx != gx || sy != gy);
            int level = 0;
            const auto* start_node = m.node_of_tile(sx, sy, &level);
            ASSERT_NE(start_node, nullptr);
            if (connected) {
                ASSERT_TRUE(r == 1 || (r == 3 && (start_node->exits & 15) == 0))
                    << "round " << round << " " << sx << "," << sy << " -> " << gx << "," << gy << " result "
                    << r;
            }
            if (r == 3) {
                EXPECT_EQ(path.point_count(), 0);
            } else {
                ASSERT_GE(path.point_count(), 2);
                EXPECT_EQ(path.get_point(0).x, sx + 0.5f);
                EXPECT_EQ(path.get_point(0).y, sy + 0.5f);
                if (r == 1 && connected) {
                    EXPECT_EQ(path.get_point(path.point_count() - 1).x, gx + 0.5f);
                    EXPECT_EQ(path.get_point(path.point_count() - 1).y, gy + 0.5f);
                }
                for (int i = 1; i + 1 < path.point_count(); ++i) {
                    const XYZPoint p = path.get_point(i);
                    ASSERT_FALSE(m.is_closed_tile(static_cast<int>(p.x), static_cast<int>(p.y)))
                        << "point " << i << " of a route " << sx << "," << sy << " -> " << gx << "," << gy;
                    if (connected) {
                        ASSERT_TRUE(seen[static_cast<int>(p.y) * t.w + static_cast<int>(p.x)]);
                    }
                }
            }
            (r == 1 ? complete : others)++;
        }
        expect_no_marks(m);
    }
    EXPECT_GT(complete, 500);
    EXPECT_GT(others, 100);
}

TEST(PassabilityMap, ExactRoutesOnSmallMaps) {
    Text_Map open(16, 16);
    VOK_Passability_Map m(nullptr, land, 2, open.view());
    VOK_Waypoint_List path;
    using P = std::vector<std::pair<float, float>>;

    // Across an open map: one point on each block boundary.
    EXPECT_EQ(m.find_path(&path, 1.5f, 1.5f, 14.5f, 14.5f, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(points(path), (P{{1.5f, 1.5f}, {7.5f, 8.5f}, {8.5f, 8.5f}, {14.5f, 14.5f}}));
    // Start and goal in one node: the two points.
    EXPECT_EQ(m.find_path(&path, 1.25f, 1.5f, 6.5f, 3.75f, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(points(path), (P{{1.25f, 1.5f}, {6.5f, 3.75f}}));
    // A goal on a tile corner is no tile's centre within 0.5: the node holding the goal tile is marked.
    EXPECT_EQ(m.find_path(&path, 1.5f, 1.5f, 12.0f, 3.0f, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(points(path).back(), (std::pair{12.0f, 3.0f}));
    // Outside the map: 0 and the list untouched.
    EXPECT_EQ(m.find_path(&path, -1.0f, 1.5f, 3.5f, 3.5f, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(m.find_path(&path, 1.0f, 1.5f, 16.0f, 3.5f, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(m.find_path(&path, NAN, 1.5f, 3.5f, 3.5f, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(points(path).back(), (std::pair{12.0f, 3.0f}));

    // A wall with one gap; a rectangle over the gap makes the goal unreachable for that search only.
    const Text_Map wall(wall_with_gap());
    VOK_Passability_Map w(nullptr, land, 2, wall.view());
    EXPECT_EQ(w.find_path(&path, 1.5f, 1.5f, 1.5f, 14.5f, 0, 0, 0, 0, nullptr), 1);
    const P through_gap = points(path);
    bool gap_used = false;
    for (auto [x, y] : through_gap)
        gap_used |= static_cast<int>(x) == 13 && (static_cast<int>(y) == 8);
    EXPECT_TRUE(gap_used);
    const VOK_Tile_Rect rect{12, 7, 14, 9};
    EXPECT_EQ(w.find_path(&path, 1.5f, 1.5f, 1.5f, 14.5f, 0, 0, 0, 1, &rect), 2);
    // The partial route ends on the explored side, at the tile nearest the goal.
    EXPECT_LT(path.get_point(path.point_count() - 1).y, 8.0f);
    expect_no_marks(w);
    EXPECT_EQ(w.find_path(&path, 1.5f, 1.5f, 1.5f, 14.5f, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(points(path), through_gap);

    // A closed goal tile: the route ends on the tile nearest it in the goal's node.
    Text_Map goal_closed(16, 16);
    goal_closed.terrain[3 * 16 + 4] = 1;
    VOK_Passability_Map g(nullptr, land, 2, goal_closed.view());
    EXPECT_EQ(g.find_path(&path, 0.5f, 0.5f, 4.5f, 3.5f, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(points(path), (P{{0.5f, 0.5f}, {5.5f, 3.5f}}));
    EXPECT_EQ(g.find_path(&path, 0.5f, 0.5f, 4.5f, 3.5f, 1, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(points(path), (P{{0.5f, 0.5f}, {5.5f, 3.5f}}));
    // A lone 8x8 map has no exits out of its one block: nothing is ever found there.
    VOK_Passability_Map lone(nullptr, land, 2, Text_Map(8, 8).view());
    EXPECT_EQ(lone.find_path(&path, 0.5f, 0.5f, 4.5f, 3.5f, 0, 0, 0, 0, nullptr), 3);

    // A 2x2 cell whose open tiles touch only diagonally is split: its tiles become nodes, the closed
    // ones without exits, and a search starting on one finds nothing.
    Text_Map split(16, 16);
    split.terrain[2 * 16 + 3] = 1;
    split.terrain[3 * 16 + 2] = 1;
    VOK_Passability_Map s(nullptr, land, 2, split.view());
    int level = -1;
    ASSERT_NE(s.node_of_tile(3, 2, &level), nullptr);
    ASSERT_EQ(level, 0);
    EXPECT_EQ(s.find_path(&path, 3.5f, 2.5f, 12.5f, 12.5f, 0, 0, 0, 0, nullptr), 3);
    EXPECT_EQ(path.point_count(), 0);
    EXPECT_EQ(s.find_path(&path, 2.5f, 2.5f, 12.5f, 12.5f, 0, 0, 0, 0, nullptr), 1);
    // A goal in the map's corner.
    EXPECT_EQ(s.find_path(&path, 2.5f, 2.5f, 15.5f, 15.5f, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(points(path).back(), (std::pair{15.5f, 15.5f}));
    expect_no_marks(s);

    float rx = 0, ry = 0;
    EXPECT_TRUE(w.find_reachable_point(1.5f, 1.5f, 1.5f, 14.5f, &rx, &ry));
    EXPECT_EQ(rx, 1.5f);
    EXPECT_EQ(ry, 14.5f);
    EXPECT_FALSE(s.find_reachable_point(3.5f, 2.5f, 6.5f, 6.5f, &rx, &ry));
}

TEST(PassabilityMap, BlockedTilesUpdateEveryMap) {
    Text_Map t(wall_with_gap());
    VOK_Obstruction_Grid grid;
    ASSERT_TRUE(grid.build(nullptr, 16, 16));
    {
        VOK_Passability_Map_List list(nullptr, t.view(&grid));
        const float amphibious[3] = {1.0f, 1.0f, 0.0f};
        list.add_table(land, 2);
        list.add_table(land, 2); // equal table: nothing new
        list.add_table(amphibious, 3);
        list.add_table(nullptr, 3);
        list.add_table(land, 0);
        ASSERT_EQ(list.count(), 2);
        // Master types find their map through the world's tables.
        const std::vector<std::vector<float>> tables = {{1.0f, 0.0f}, {}, {1.0f, 1.0f, 0.0f}, {0.5f, 0.5f}};
        VOK_Text_In none(nullptr);
        VOK_Master_Static_Object walker(none, VOK_Data_Tables{}, int16_t{1}, false);
        EXPECT_EQ(list.find_map(&walker), nullptr); // no tables yet
        list.set_terrain_tables(&tables);
        for (auto [row, expect] : {std::pair{0, 0}, {1, -1}, {2, 1}, {3, -1}, {4, -1}, {-1, -1}}) {
            walker.terrain_restriction = static_cast<int16_t>(row);
            EXPECT_EQ(list.find_map(&walker), expect < 0 ? nullptr : list.map(expect)) << row;
        }
        EXPECT_EQ(list.find_map(nullptr), nullptr);
        list.add_map(nullptr);
        walker.terrain_restriction = 1; // an empty table adds nothing
        list.add_map(&walker);
        walker.terrain_restriction = 0; // an equal table adds nothing
        list.add_map(&walker);
        EXPECT_EQ(list.count(), 2);
        walker.terrain_restriction = 3;
        list.add_map(&walker);
        ASSERT_EQ(list.count(), 3);
        EXPECT_EQ(list.find_map(&walker), list.map(2));
        EXPECT_EQ(list.find_table(land, 2), list.map(0));
        EXPECT_EQ(list.find_table(land, 1), nullptr);
        VOK_Waypoint_List path;
        EXPECT_EQ(list.map(0)->find_path(&path, 1.5f, 1.5f, 1.5f, 14.5f, 0, 0, 0, 0, nullptr), 1);
        grid.block_tiles(13, 8, 13, 8, 2, 1, nullptr);
        EXPECT_EQ(list.map(0)->find_path(&path, 1.5f, 1.5f, 1.5f, 14.5f, 0, 0, 0, 0, nullptr), 2);
        EXPECT_TRUE(list.map(1)->is_closed_tile(13, 8));
        EXPECT_EQ(list.map(1)->find_path(&path, 1.5f, 1.5f, 1.5f, 14.5f, 0, 0, 0, 0, nullptr), 1);
        grid.unblock_tiles(13, 8, 13, 8, nullptr);
        EXPECT_EQ(list.map(0)->find_path(&path, 1.5f, 1.5f, 1.5f, 14.5f, 0, 0, 0, 0, nullptr), 1);
    }
    // The list is gone: later changes reach no list.
    grid.block_tiles(0, 0, 3, 3, 2, 1, nullptr);
    // A list without a grid builds and goes quietly.
    VOK_Passability_Map_List bare(nullptr, t.view(nullptr));
    bare.add_table(land, 2);
    EXPECT_EQ(bare.count(), 1);
}

// Tiles of a player's runs.
std::vector<int> run_tiles(const std::vector<VOK_Wall_Run_List>& lists, int slot, int w, int h) {
    std::vector<int> tiles(static_cast<size_t>(w) * h, 0);
    for (const VOK_Wall_Run& r : lists[slot].runs) {
        const int dx = (r.end_x > r.start_x) - (r.end_x < r.start_x),
                  dy = (r.end_y > r.start_y) - (r.end_y < r.start_y);
        int x = r.start_x, y = r.start_y;
        for (int i = 0; i < r.length; ++i) {
            tiles[y * w + x] = 1;
            if (x != r.end_x) x += dx;
            if (y != r.end_y) y += dy;
        }
    }
    return tiles;
}

TEST(PassabilityMap, WallRuns) {
    Text_Map t(48, 48);
    VOK_Passability_Map m(nullptr, land, 2, t.view());
    VOK_Player nature(nullptr, 0, 0), p1(nullptr, 1, 1), p2(nullptr, 2, 1), far(nullptr, 3, 1),
        by_edge(nullptr, 4, 1);
    p1.start_x = 24, p1.start_y = 24;
    p2.start_x = 30, p2.start_y = 30; // bands cross player 1's
    far.start_x = 200, far.start_y = 5;
    by_edge.start_x = 1, by_edge.start_y = 2;
    VOK_Player* players[] = {&nature, &p1, &p2, &far, &by_edge};
    for (bool trim : {false, true}) {
        const auto lists = m.get_player_wall_runs(6, 9, trim, players, 5);
        ASSERT_EQ(lists.size(), 5u);
        EXPECT_EQ(lists[0].count, 0);
        EXPECT_EQ(lists[3].count, 0); // home outside the map
        for (int slot : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << " trim " << trim);
            ASSERT_GT(lists[slot].count, 0);
            EXPECT_EQ(lists[slot].count, static_cast<int>(lists[slot].runs.size()));
            const VOK_Player* p = players[slot];
            for (const VOK_Wall_Run& r : lists[slot].runs) {
                EXPECT_GE(r.length, 1);
                for (int v : {r.start_x, r.end_x})
                    EXPECT_TRUE(v >= 0 && v < 48 && std::abs(v - p->start_x) <= 9);
                for (int v : {r.start_y, r.end_y})
                    EXPECT_TRUE(v >= 0 && v < 48 && std::abs(v - p->start_y) <= 9);
                EXPECT_TRUE(std::max(std::abs(r.start_x - p->start_x), std::abs(r.start_y - p->start_y)) >=
                            6);
            }
        }
        // On open land the runs of a home away from others close a ring: a walk from the home that
        // never steps on them stays inside.
        if (!trim) {
            const auto ring = run_tiles(lists, 1, 48, 48);
            Text_Map walled(48, 48);
            for (size_t i = 0; i < ring.size(); ++i)
                if (ring[i]) walled.terrain[i] = 1;
            const auto inside = flood(walled, 24, 24);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x)
                    if (inside[y * 48 + x]) {
                        ASSERT_LE(std::max(std::abs(x - 24), std::abs(y - 24)), 9);
                    }
        }
    }
    // Slots above 8 and a missing player list give no runs.
    std::deque<VOK_Player> many;
    std::vector<VOK_Player*> ptrs;
    for (int i = 0; i < 11; ++i) {
        VOK_Player& p = many.emplace_back(nullptr, i, uint8_t{1});
        p.start_x = static_cast<int16_t>(4 + 4 * (i % 10));
        p.start_y = 20;
        ptrs.push_back(&p);
    }
    const auto lists = m.get_player_wall_runs(2, 3, false, ptrs.data(), 11);
    EXPECT_GT(lists[8].count, 0);
    EXPECT_EQ(lists[9].count, 0);
    EXPECT_EQ(lists[10].count, 0);
    EXPECT_EQ(m.get_player_wall_runs(2, 3, false, nullptr, 4).size(), 4u);
    // Distances and rectangles far beyond any map stay defined.
    m.get_player_wall_runs(INT32_MIN, INT32_MAX, true, players, 3);
    m.update_rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_FALSE(m.is_closed_tile(5, 5));
}

} // namespace

} // namespace passability_map_tests
