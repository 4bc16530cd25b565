#include "Engine/map/obstruction_path_finder.h"

#include "Engine/data/data_tables.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/crc32.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Platform/testing/test_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace obstruction_path_finder_tests {

namespace {

struct Mover : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    float max_speed() const override { return 1.0f; }
};

// A 20 x 20 map of open terrain with a column of closed terrain tiles where asked, and crates.
struct Scene {
    VOK_Obstruction_Grid grid;
    VOK_Path_Finder finder;
    // Owners outlive their objects: members go in reverse order.
    VOK_Player player{nullptr, 1, 1};
    std::deque<VOK_Master_Static_Object> masters;
    std::deque<Mover> objects;
    float table[2] = {1.0f, 0.0f};
    std::vector<std::pair<std::pair<int, int>, VOK_Static_Object*>> on_tile;

    explicit Scene(const std::vector<std::pair<int, int>>& closed = {}) {
        std::vector<uint8_t> terrain(400, 0);
        for (auto [x, y] : closed)
            terrain[size_t(y) * 20 + x] = 1;
        grid.build(20, 20);
        grid.load_terrain_classes(terrain.data(), 400);
        VOK_Path_Finder::World_Hooks hooks;
        hooks.data = this;
        hooks.get_object = [](void* d, int32_t id) -> VOK_Static_Object* {
            for (Mover& m : static_cast<Scene*>(d)->objects)
                if (m.id == id) return &m;
            return nullptr;
        };
        hooks.terrain_table = [](void* d, int32_t, int32_t* count) -> const float* {
            *count = 2;
            return static_cast<Scene*>(d)->table;
        };
        hooks.objects_on_tile = [](void* d, int32_t x, int32_t y, VOK_Static_Object** out, int32_t cap) {
            int32_t n = 0;
            for (auto& [tile, o] : static_cast<Scene*>(d)->on_tile)
                if (tile.first == x && tile.second == y && n < cap) out[n++] = o;
            return n;
        };
        finder.init_for_map(20, 20, nullptr, nullptr);
        finder.set_grids(&grid, nullptr);
        finder.set_hooks(hooks);
        grid.set_world_queries(&finder);
    }
    Mover* make(float x, float y, float size, bool outline) {
        VOK_Text_In none(nullptr);
        VOK_Master_Static_Object& m = masters.emplace_back(none, VOK_Data_Tables{}, int16_t{1}, false);
        m.size_x = m.size_y = size;
        m.size_z = 1.0f;
        m.obstruction_kind = 3;
        m.obstruction_class = 2;
        Mover& o = objects.emplace_back(&m, &player, x, y, 0.0f, 0);
        o.id = static_cast<int32_t>(objects.size()) + 10;
        if (outline) {
            EXPECT_TRUE(grid.add_object(&o));
        }
        return &o;
    }
    int32_t route(XYZPoint from, XYZPoint to, float radius, float range, int32_t target,
                  VOK_Waypoint_List* list, const std::vector<int32_t>& ignore = {}) {
        return grid.find_path(from, to, radius, range, target, ignore.data(),
                              static_cast<int32_t>(ignore.size()), nullptr, 0, list, table, 2, 0, 1);
    }
};

XYZPoint at(float x, float y) {
    return XYZPoint{x, 0.0f, y};
}

std::vector<std::pair<float, float>> points(const VOK_Waypoint_List& l) {
    std::vector<std::pair<float, float>> v;
    for (int32_t i = 0; i < l.point_count(); ++i)
        v.push_back({l.get_point(i).x, l.get_point(i).y});
    return v;
}

} // namespace

TEST(ObstructionPathFinder, DirectRoutesAndOneDetour) {
    Scene s;
    VOK_Waypoint_List list;
    // Open ground: start and end.
    EXPECT_EQ(s.route(at(2.5f, 5.5f), at(9.5f, 5.5f), 0.3f, 0.0f, -1, &list), 1);
    EXPECT_EQ(points(list), (std::vector<std::pair<float, float>>{{2.5f, 5.5f}, {9.5f, 5.5f}}));
    EXPECT_EQ(s.grid.tile_mark_count(), 0);
    // One crate in the way: around it, the middle point pushed by (half width + radius) * 1.4142135.
    s.make(6.0f, 5.5f, 0.5f, true);
    ASSERT_EQ(s.route(at(2.5f, 5.5f), at(9.5f, 5.5f), 0.3f, 0.0f, -1, &list), 1);
    ASSERT_EQ(list.point_count(), 3);
    EXPECT_FLOAT_EQ(list.get_point(1).x, 6.0f);
    EXPECT_FLOAT_EQ(std::abs(list.get_point(1).y - 5.5f), (0.5f + 0.3f) * 1.4142135f);
    float margin = -1.0f;
    EXPECT_FALSE(s.grid.get_margin(&margin)); // margin off after the search
}

TEST(ObstructionPathFinder, RangeBadInputAndNoRoute) {
    Scene s({{6, 3}, {6, 4}, {6, 5}, {6, 6}, {6, 7}, {6, 8}, {6, 9}});
    VOK_Waypoint_List list;
    list.add_point(at(1, 1));
    // Within radius + range of the end: 0, list emptied by the grid's wrapper.
    EXPECT_EQ(s.route(at(2.5f, 5.5f), at(3.0f, 5.5f), 0.3f, 0.5f, -1, &list), 0);
    // Points outside the map, no list, ids missing for a count.
    EXPECT_EQ(s.route(at(-1.0f, 5.5f), at(3.0f, 5.5f), 0.3f, 0.0f, -1, &list), 4);
    EXPECT_EQ(s.route(at(2.5f, 5.5f), at(20.0f, 5.5f), 0.3f, 0.0f, -1, &list), 4);
    EXPECT_EQ(s.route(at(2.5f, 5.5f), at(9.5f, 5.5f), 0.3f, 0.0f, -1, nullptr), 4);
    EXPECT_EQ(s.grid.find_path(at(2.5f, 5.5f), at(9.5f, 5.5f), 0.3f, 0.0f, -1, nullptr, 3, nullptr, 0, &list,
                               s.table, 2, 0, 1),
              4);
    // A wall of closed terrain longer than the area may grow: the partial route toward the end.
    EXPECT_EQ(s.route(at(2.5f, 6.5f), at(9.5f, 6.5f), 0.3f, 0.0f, -1, &list), 2);
    ASSERT_GE(list.point_count(), 2);
    const XYZPoint last = list.get_point(list.point_count() - 1);
    EXPECT_LT(std::abs(last.x - 9.5f), 7.0f);
    EXPECT_EQ(s.grid.tile_mark_count(), 0);
    // The direct route alone (mode 1): none.
    VOK_Obstruction_Path_Finder direct(&s.grid);
    EXPECT_EQ(direct.search(2.5f, 6.5f, 0.3f, 9.5f, 6.5f, -1, 0.0f, s.grid.get_terrain_mask(s.table, 2),
                            &list, 0, 1, nullptr, 0, 1),
              3);
    EXPECT_EQ(list.point_count(), 0);
    // Within range of the target's edge.
    Mover* t = s.make(9.5f, 6.5f, 0.5f, false);
    list.add_point(at(1, 1));
    EXPECT_EQ(s.route(at(2.5f, 6.5f), at(9.5f, 6.5f), 0.3f, 7.0f, t->id, &list), 0);
    EXPECT_EQ(list.point_count(), 0);
    EXPECT_EQ(s.route(at(2.5f, 6.5f), at(9.5f, 6.5f), 0.3f, 7.0f, t->id, nullptr), 0);
}

TEST(ObstructionPathFinder, IgnoredOutlinesAndTargetOutline) {
    Scene s;
    Mover* crate = s.make(6.0f, 5.5f, 0.5f, true);
    VOK_Waypoint_List list;
    EXPECT_EQ(s.route(at(2.5f, 5.5f), at(9.5f, 5.5f), 0.3f, 0.0f, -1, &list, {crate->id}), 1);
    EXPECT_EQ(list.point_count(), 2);
    // The target's own outline in the way does not count.
    EXPECT_EQ(s.route(at(2.5f, 5.5f), at(6.0f, 5.5f), 0.3f, 0.0f, crate->id, &list), 1);
    EXPECT_EQ(list.point_count(), 2);
}

TEST(PathChoice, ShortRoutesUseTheOutlineSearchLongOnesTheGrid) {
    Scene s({{6, 3}, {6, 4}, {6, 5}, {6, 6}, {6, 7}, {6, 8}, {6, 9}});
    Mover* u = s.make(2.5f, 6.5f, 0.3f, false);
    float length = 0.0f;
    // 7 tiles over open ground: the outline search's straight route and its length in tiles.
    EXPECT_EQ(
        s.finder.can_path(u, -1, at(2.5f, 12.5f), at(9.5f, 12.5f), 0.0f, &length, -1, -1, 0, 0, 0), 1);
    EXPECT_FLOAT_EQ(length, 7.0f);
    // 7 tiles through the wall: the outline search answers 3, the grid search goes round (sixteenths).
    EXPECT_EQ(s.finder.can_path(u, -1, at(2.5f, 6.5f), at(9.5f, 6.5f), 0.0f, &length, -1, -1, 0, 0, 0),
              1);
    EXPECT_GT(length, 7.0f * 16.0f);
    EXPECT_EQ(
        s.finder.can_path(u, -1, at(2.5f, 6.5f), at(25.0f, 6.5f), 0.0f, &length, -1, -1, 0, 0, 0), 0);
}

TEST(ObstructionPathFinder, AroundAShortWall) {
    Scene s({{6, 5}, {6, 6}, {6, 7}});
    VOK_Waypoint_List list;
    ASSERT_EQ(s.route(at(2.5f, 6.5f), at(9.5f, 6.5f), 0.3f, 0.0f, -1, &list), 1);
    ASSERT_GE(list.point_count(), 3);
    EXPECT_EQ(list.get_point(0).x, 2.5f);
    EXPECT_EQ(list.get_point(list.point_count() - 1).x, 9.5f);
    // Every leg keeps the radius clear of the wall (x 6..7, y 5..8).
    for (int32_t i = 0; i + 1 < list.point_count(); ++i) {
        const XYZPoint a = list.get_point(i), b = list.get_point(i + 1);
        for (int k = 0; k <= 100; ++k) {
            const float t = k / 100.0f, x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            EXPECT_FALSE(x > 6.0f - 0.29f && x < 7.29f && y > 5.0f - 0.29f && y < 8.29f) << x << "," << y;
        }
    }
    EXPECT_EQ(s.grid.tile_mark_count(), 0);
    // Standing inside the grown wall: out of it first, then round it.
    ASSERT_EQ(s.route(at(5.9f, 6.5f), at(9.5f, 6.5f), 0.3f, 0.0f, -1, &list), 1);
    ASSERT_GE(list.point_count(), 3);
    EXPECT_EQ(list.get_point(0).x, 5.9f);
    EXPECT_EQ(list.get_point(list.point_count() - 1).x, 9.5f);
    const XYZPoint out = list.get_point(1);
    EXPECT_TRUE(out.x <= 5.7f || out.y <= 4.7f || out.y >= 8.3f) << out.x << "," << out.y;
    EXPECT_EQ(s.grid.tile_mark_count(), 0);
}

TEST(ObstructionPathFinder, HullsAreConvexAndHoldTheirPoints) {
    VOK_Obstruction_Path_Finder::Polygon p;
    const float square[8] = {2, 2, 2, 0, 0, 0, 0, 2};
    VOK_Obstruction_Path_Finder::add_hull_points(p, square, 4);
    EXPECT_EQ(p.count(), 4);
    const float more[10] = {1, 1, 3, 1, 1, 3, 2, 2.0000000001f, -1, 1};
    VOK_Obstruction_Path_Finder::add_hull_points(p, more, 5);
    // The inner point and the near-duplicate are gone; the rest wraps convexly.
    const int32_t n = p.count();
    EXPECT_GE(n, 5);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n, k = (i + 2) % n;
        const float cross =
            (p.points[2 * j] - p.points[2 * i]) * (p.points[2 * k + 1] - p.points[2 * j + 1]) -
            (p.points[2 * j + 1] - p.points[2 * i + 1]) * (p.points[2 * k] - p.points[2 * j]);
        EXPECT_LE(cross, 1e-6f) << i; // one turning sense all round
    }
    EXPECT_TRUE(p.contains(1.0f, 1.0f));
    EXPECT_EQ(p.box[0], -1.0f);
    EXPECT_EQ(p.box[2], 3.0f);
    // Fewer than three distinct points close without looping.
    VOK_Obstruction_Path_Finder::Polygon q;
    const float two[4] = {1, 1, 1, 1};
    VOK_Obstruction_Path_Finder::add_hull_points(q, two, 2);
    EXPECT_EQ(q.count(), 1);
}

// Objects of obstruction class 6 just outside the searched area still shape the obstacles.
TEST(ObstructionPathFinder, MarginTilesOfClassSixJoinTheObstacles) {
    Scene s({{6, 5}, {6, 6}, {6, 7}});
    VOK_Waypoint_List list;
    ASSERT_EQ(s.route(at(2.5f, 6.5f), at(9.5f, 6.5f), 0.3f, 0.0f, -1, &list), 1);
    VOK_Obstruction_Path_Finder finder(&s.grid);
    ASSERT_EQ(finder.search(2.5f, 6.5f, 0.3f, 9.5f, 6.5f, -1, 0.0f, s.grid.get_terrain_mask(s.table, 2),
                            &list, 0, 1, nullptr, 0, 0),
              1);
    const int32_t before = finder.polygon_count();
    // The area is x 0..11, y 4..8: tile (2, 10) lies in its margin, (2, 12) beyond it.
    Mover* near = s.make(2.5f, 10.5f, 0.4f, false);
    Mover* far = s.make(2.5f, 12.5f, 0.4f, false);
    s.on_tile.push_back({{2, 10}, near});
    s.on_tile.push_back({{2, 12}, far});
    s.grid.block_tiles(2, 10, 2, 10, 6, 1, near);
    s.grid.block_tiles(2, 12, 2, 12, 6, 1, far);
    ASSERT_EQ(finder.search(2.5f, 6.5f, 0.3f, 9.5f, 6.5f, -1, 0.0f, s.grid.get_terrain_mask(s.table, 2),
                            &list, 0, 1, nullptr, 0, 0),
              1);
    EXPECT_EQ(finder.polygon_count(), before + 1);
}

namespace {

// Short routes among crates and closed tiles placed by a fixed generator; a digest of every result and
// point.
// With outside_only, only the queries whose end is not inside an obstacle count; with unshared_only,
// only those whose start and end do not share an obstacle polygon; query number skip is left out.
uint32_t outline_digest(bool outside_only = false, bool unshared_only = false, std::vector<int> skip = {}) {
    uint32_t state = 99;
    auto next = [&]() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    std::vector<std::pair<int, int>> closed;
    for (int i = 0; i < 25; ++i)
        closed.push_back({next() % 20, next() % 20});
    Scene s(closed);
    for (int i = 0; i < 25; ++i) {
        const int x = next() % 20, y = next() % 20;
        Mover* m = s.make(x + 0.5f, y + 0.5f, 0.2f + 0.1f * static_cast<float>(next() % 4), false);
        s.on_tile.push_back({{x, y}, m});
    }
    uint32_t digest = 0;
    VOK_Waypoint_List list;
    for (int q = 0; q < 60; ++q) {
        const float sx = 1.0f + static_cast<float>(next() % 1800) / 100.0f;
        const float sy = 1.0f + static_cast<float>(next() % 1800) / 100.0f;
        const float ex =
            std::min(18.9f, std::max(1.1f, sx + static_cast<float>(next() % 1400) / 100.0f - 7.0f));
        const float ey =
            std::min(18.9f, std::max(1.1f, sy + static_cast<float>(next() % 1400) / 100.0f - 7.0f));
        const int32_t r = s.route(at(sx, sy), at(ex, ey), 0.3f, 0.0f, -1, &list);
        if (outside_only && s.grid.outline_finder() && s.grid.outline_finder()->goal_was_inside()) continue;
        if (unshared_only && s.grid.outline_finder() && s.grid.outline_finder()->start_shared_goal_polygon())
            continue;
        if (std::find(skip.begin(), skip.end(), q) != skip.end()) continue;
        crc32_update(&r, sizeof r, &digest);
        for (int32_t i = 0; i < list.point_count(); ++i) {
            const XYZPoint p = list.get_point(i);
            crc32_update(&p.x, sizeof p.x, &digest);
            crc32_update(&p.y, sizeof p.y, &digest);
        }
    }
    return digest;
}

} // namespace

TEST(ObstructionPathFinder, RouteDigestIsFixed) {
    const uint32_t first = outline_digest();
    EXPECT_EQ(outline_digest(), first);
    EXPECT_EQ(first, 0xfebc2a9fu) << std::hex << first;
    const uint32_t outside = outline_digest(true);
    EXPECT_EQ(outside, 0x225d8f1bu) << std::hex << outside;
    // Queries 15 and 32 start and end in one obstacle polygon and search between its rectangles; query
    // 56 used to chain a hull vertex past a refused one; query 49 starts inside an obstacle polygon and
    // its step out used to cut through another rectangle of it. Every other query keeps its route.
    const uint32_t untouched = outline_digest(false, true, {56, 49});
    EXPECT_EQ(untouched, 0xbc1b4442u) << std::hex << untouched;
    char text[64];
    std::snprintf(text, sizeof text, "%08x %08x %08x\n", first, outside, untouched);
    test_record("digests", std::string(text));
}

namespace {

// An ASCII map: '#' closed terrain, 'S' start, 'E' end, 'X' end on closed terrain (tile centres);
// rows run upward in y.
struct Ascii_Case {
    const char* name;
    std::vector<const char*> rows;
    int32_t result;
    bool ends_at_goal;
};

struct Ascii_Route {
    int32_t result = -1;
    std::vector<std::pair<float, float>> route;
    float sx = 0, sy = 0, ex = 0, ey = 0;
    bool shared = false;
    std::vector<std::pair<int, int>> closed, crates;
};

// Reads the map's closed tiles, crates ('c', or 'C' with the end on it), start and end.
Ascii_Route parse_ascii(const std::vector<const char*>& rows, float end_dx = 0.0f, float end_dy = 0.0f) {
    Ascii_Route a;
    for (size_t r = 0; r < rows.size(); ++r)
        for (int x = 0; rows[r][x]; ++x) {
            const int y = static_cast<int>(r);
            const char t = rows[r][x];
            if (t == '#' || t == 'X') a.closed.push_back({x, y});
            if (t == 'c' || t == 'C') a.crates.push_back({x, y});
            if (t == 'S') a.sx = x + 0.5f, a.sy = y + 0.5f;
            if (t == 'E' || t == 'X' || t == 'C') a.ex = x + 0.5f + end_dx, a.ey = y + 0.5f + end_dy;
        }
    return a;
}

void run_ascii(const Ascii_Case& c) {
    const Ascii_Route m = parse_ascii(c.rows);
    const float sx = m.sx, sy = m.sy, ex = m.ex, ey = m.ey;
    const std::vector<std::pair<int, int>>& closed = m.closed;
    Scene s(closed);
    VOK_Waypoint_List list;
    EXPECT_EQ(s.route(at(sx, sy), at(ex, ey), 0.3f, 0.0f, -1, &list), c.result) << c.name;
    ASSERT_GE(list.point_count(), 2) << c.name;
    const XYZPoint first = list.get_point(0), last = list.get_point(list.point_count() - 1);
    EXPECT_EQ(first.x, sx) << c.name;
    EXPECT_EQ(first.y, sy) << c.name;
    EXPECT_EQ(last.x == ex && last.y == ey, c.ends_at_goal)
        << c.name << ::testing::PrintToString(points(list));
    // The escape points sit in the hull in route order, each after its edge's first vertex.
    const VOK_Obstruction_Path_Finder* f = s.grid.outline_finder();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->goal_was_inside()) << c.name;
    int32_t marked = 0, previous = -1;
    for (int32_t i = 0; i < f->polygon_count(); ++i)
        for (int32_t v = 0; v < f->polygon(i).count(); ++v)
            if (const int32_t m = f->polygon(i).mark(v); m >= 0) {
                EXPECT_GT(m, previous) << c.name;
                previous = m, ++marked;
            }
    // A centred end on closed terrain cannot leave its grown tile: no route out of it, a partial route.
    EXPECT_EQ(marked > 0, c.ends_at_goal) << c.name;
}

} // namespace

TEST(ObstructionPathFinder, GoalInsideAnObstacle) {
    // Each route leaves through the escape route from the end, appended in reverse; an end on closed
    // terrain itself keeps the route short of it (partial).
    const Ascii_Case cases[] = {
        {"end in the notch of an L wall",
         {"..........", "..........", "..S.......", "..........", "....###...", "....#E....", "....#.....",
          "..........", ".........."},
         1,
         true},
        {"end in the notch, start beyond the wall",
         {"..........", "..........", "..........", "..........", "....###...", "....#E....", "....#.....",
          "..........", ".S........"},
         1,
         true},
        {"end on a closed tile inside a block",
         {"..........", "..S.......", "..........", "....###...", "....#X#...", "....###...", "..........",
          ".........."},
         2,
         false},
    };
    for (const Ascii_Case& c : cases)
        run_ascii(c);
}

namespace {

// An ASCII map as above, with 'c' a crate (half size 0.4) on an open tile and 'C' the end at a crate's
// centre; the end may be moved off its tile centre.
Ascii_Route route_ascii(const std::vector<const char*>& rows, float end_dx = 0.0f, float end_dy = 0.0f) {
    Ascii_Route a = parse_ascii(rows, end_dx, end_dy);
    Scene s(a.closed);
    for (auto [x, y] : a.crates)
        s.on_tile.push_back({{x, y}, s.make(x + 0.5f, y + 0.5f, 0.4f, true)});
    VOK_Waypoint_List list;
    a.result = s.route(at(a.sx, a.sy), at(a.ex, a.ey), 0.3f, 0.0f, -1, &list);
    a.route = points(list);
    if (const VOK_Obstruction_Path_Finder* f = s.grid.outline_finder())
        a.shared = f->start_shared_goal_polygon();
    return a;
}

// Every leg keeps clear of closed tiles and crates (by more than a tenth of a tile, well inside the
// blocking test's margin); the first point is the start.
void expect_clear(const Ascii_Route& a, const char* name) {
    if (a.route.empty()) return;
    EXPECT_EQ(a.route.front(), std::make_pair(a.sx, a.sy)) << name;
    for (size_t i = 0; i + 1 < a.route.size(); ++i) {
        const auto [x0, y0] = a.route[i];
        const auto [x1, y1] = a.route[i + 1];
        for (int k = 0; k <= 200; ++k) {
            const float t = static_cast<float>(k) / 200.0f, x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
            for (auto [cx, cy] : a.closed)
                ASSERT_FALSE(x > cx - 0.1f && x < cx + 1.1f && y > cy - 0.1f && y < cy + 1.1f)
                    << name << " leg " << i << " at " << x << "," << y << " tile " << cx << "," << cy;
            for (auto [cx, cy] : a.crates)
                ASSERT_FALSE(x > cx + 0.0f && x < cx + 1.0f && y > cy + 0.0f && y < cy + 1.0f)
                    << name << " leg " << i << " at " << x << "," << y << " crate " << cx << "," << cy;
        }
    }
}

struct Route_Case {
    const char* name;
    std::vector<const char*> rows;
    int32_t result;
    bool ends_at_goal;
    float end_dx = 0.0f, end_dy = 0.0f;
};

void check_route_case(const Route_Case& c, bool shared) {
    const Ascii_Route a = route_ascii(c.rows, c.end_dx, c.end_dy);
    EXPECT_EQ(a.result, c.result) << c.name << ::testing::PrintToString(a.route);
    EXPECT_EQ(a.shared, shared) << c.name;
    EXPECT_EQ(a.route.empty(), c.result == 3) << c.name;
    const bool at_goal = !a.route.empty() && a.route.back() == std::make_pair(a.ex, a.ey);
    EXPECT_EQ(at_goal, c.ends_at_goal) << c.name << ::testing::PrintToString(a.route);
    expect_clear(a, c.name);
}

} // namespace

// Start and end between the rectangles of one obstacle polygon: the route runs along the rectangles
// inside it, or, when that search finds no way, its closest point is kept while the search goes round
// the outside.
TEST(ObstructionPathFinder, StartAndEndInOneObstacle) {
    const Route_Case cases[] = {
        {"two notches, over the prong between them",
         {"..........", "..........", "..........", "..........", "..#####...", "..#.#.#...", "..#S#E#...",
          "..#.#.#...", "..........", ".........."},
         1,
         true},
        {"two notches joined by a corridor",
         {"..........", "..........", "..........", "..........", "..#######.", "..#.....#.", "..#S#.#E#.",
          "..###.###.", "..........", ".........."},
         1,
         true},
        {"notches opening on opposite sides: round the outside",
         {"..........", "..........", "..........", "..........", "..........", "..###.#...", "..#S#E#...",
          "..#.###...", "..........", ".........."},
         1,
         true},
        {"sealed end pocket: only the inside search's closest point",
         {"..........", "..........", "..........", "..........", "..........", "..#.###...", "..#S#E#...",
          "..#####...", "..........", ".........."},
         2,
         false},
        {"a crate at the end without a target: the route reaches the crate, partial",
         {"..........", "..........", "..........", "..........", "..#####...", "..#...#...", "..#S#C#...",
          "..#.#.#...", "..........", ".........."},
         2,
         false},
    };
    for (const Route_Case& c : cases)
        check_route_case(c, true);
    // The route to the crate stops at the radius from its edge.
    const Ascii_Route a = route_ascii(cases[4].rows);
    ASSERT_FALSE(a.route.empty());
    const auto [x, y] = a.route.back();
    const float dx = std::max(0.0f, std::abs(x - 5.5f) - 0.4f),
                dy = std::max(0.0f, std::abs(y - 6.5f) - 0.4f);
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.3f, 1e-4f);
}

// A tile ringed by closed tiles: the grown rectangles of the ring meet at corners, and the axis search
// must not slip between them into the tile or out of it.
TEST(ObstructionPathFinder, RingedTilesStaySealed) {
    const Route_Case cases[] = {
        {"end in a ring",
         {"..........", "..........", "..S.......", "..........", "....###...", "....#E#...", "....###...",
          "..........", ".........."},
         2,
         false},
        {"end in a ring missing a corner tile",
         {"..........", "..........", "..S.......", "..........", "....###...", "....#E#...", "....##....",
          "..........", ".........."},
         2,
         false},
        {"end in a sealed room of two tiles",
         {"..........", "..........", "..S.......", "..........", "....####..", "....#E.#..", "....####..",
          "..........", ".........."},
         2,
         false},
        {"start in a ring",
         {"..........", "..........", "..E.......", "..........", "....###...", "....#S#...", "....###...",
          "..........", ".........."},
         3,
         false},
        {"end in a ring open on one side",
         {"..........", "..........", "..S.......", "..........", "....#.#...", "....#E#...", "....###...",
          "..........", ".........."},
         1,
         true},
    };
    for (const Route_Case& c : cases)
        check_route_case(c, false);
}

// An end inside a rectangle of its polygon, reached through a goal escape route: the last leg into it
// is tested once more and dropped when it meets an outline.
TEST(ObstructionPathFinder, LastLegIntoAnEndInsideARectangle) {
    const std::vector<const char*> notch = {"..........", "..........", "..........",
                                            "..........", "....###...", "....#E....",
                                            "....#.....", "..........", ".S........"};
    const Route_Case cases[] = {
        {"end clear of the wall, inside its grown rectangle", notch, 1, true, -0.3f, 0.0f},
        {"end within the wall's margin: the last leg meets it", notch, 2, false, -0.4f, 0.0f},
        {"end in the corner within two walls' margins", notch, 2, false, -0.42f, -0.42f},
    };
    for (const Route_Case& c : cases)
        check_route_case(c, false);
}

// Random walls and crates, starts and ends on open ground: no leg of any route enters a closed tile or a
// crate.
TEST(ObstructionPathFinder, RandomRoutesStayOutOfWallsAndCrates) {
    uint32_t state = 7;
    auto next = [&]() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    int32_t searched = 0;
    for (int m = 0; m < 40; ++m) {
        std::vector<std::pair<int, int>> closed;
        const int n = 20 + next() % 60;
        for (int i = 0; i < n; ++i)
            closed.push_back({next() % 20, next() % 20});
        Scene s(closed);
        std::vector<Mover*> crates;
        for (int i = 0; i < 10; ++i) {
            const int x = next() % 20, y = next() % 20;
            Mover* c = s.make(x + 0.5f, y + 0.5f, 0.2f + 0.1f * static_cast<float>(next() % 4), true);
            s.on_tile.push_back({{x, y}, c});
            crates.push_back(c);
        }
        // Inside an obstacle grown by d (d < 0: that far inside it).
        auto in_obstacle = [&](float x, float y, float d) {
            for (auto [cx, cy] : closed)
                if (x > cx - d && x < cx + 1 + d && y > cy - d && y < cy + 1 + d) return true;
            for (const Mover* c : crates)
                if (std::abs(x - c->x) < c->master->size_x + d && std::abs(y - c->y) < c->master->size_y + d)
                    return true;
            return false;
        };
        VOK_Waypoint_List list;
        for (int q = 0; q < 30; ++q) {
            const float sx = 1.0f + static_cast<float>(next() % 1800) / 100.0f;
            const float sy = 1.0f + static_cast<float>(next() % 1800) / 100.0f;
            const float ex =
                std::min(18.9f, std::max(1.1f, sx + static_cast<float>(next() % 1400) / 100.0f - 7.0f));
            const float ey =
                std::min(18.9f, std::max(1.1f, sy + static_cast<float>(next() % 1400) / 100.0f - 7.0f));
            if (in_obstacle(sx, sy, 0.15f) || in_obstacle(ex, ey, 0.15f)) continue;
            const int32_t r = s.route(at(sx, sy), at(ex, ey), 0.3f, 0.0f, -1, &list);
            ++searched;
            for (int32_t i = 0; i + 1 < list.point_count(); ++i) {
                const XYZPoint a = list.get_point(i), b = list.get_point(i + 1);
                bool inside = false;
                for (int k = 0; k <= 200 && !inside; ++k) {
                    const float t = static_cast<float>(k) / 200.0f;
                    inside = in_obstacle(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, -0.01f);
                }
                if (!inside) continue;
                ADD_FAILURE() << "map " << m << " query " << q << " result " << r << " leg " << i << ": "
                              << ::testing::PrintToString(points(list));
                break;
            }
        }
    }
    EXPECT_GT(searched, 600);
}

// A wall longer than the first search area: its ends lie outside the area, so the first pass stops
// at the area's edge and the grown area is searched in a second pass, which finds the way round.
TEST(ObstructionPathFinder, SecondPassSearchesTheGrownArea) {
    const Ascii_Route a =
        route_ascii({"...........", "...........", ".....#.....", ".....#.....", ".....#.....", "....S#E....",
                     ".....#.....", ".....#.....", ".....#.....", "...........", "..........."});
    EXPECT_EQ(a.result, 1) << ::testing::PrintToString(a.route);
    ASSERT_FALSE(a.route.empty());
    EXPECT_EQ(a.route.back(), std::make_pair(a.ex, a.ey));
    expect_clear(a, "round the long wall");
}

// Two riders (half size 0.2) beside a closed tile of the top row: the searching rider starts inside
// the other's outline grown by its radius, a polygon of its own apart from the grown tile. The way
// out of that polygon is tested against the other obstacles as any leg is, so every point of every
// route, partial or not, stays outside the tile grown by the radius, and every leg outside the tile
// grown by the margin the straight-line test keeps (half the radius).
TEST(ObstructionPathFinder, EscapeLegsFromAnOutlineKeepOutOfOtherObstacles) {
    const float radius = 0.2f;
    // Inside the closed tile (6, 0) grown by d.
    auto in_tile = [](float x, float y, float d) { return x > 6.0f - d && x < 7.0f + d && y > -d && y < 1.0f + d; };
    int32_t searched = 0, partial = 0;
    for (int bx = 0; bx <= 8; ++bx)
        for (int by = 0; by <= 8; ++by) {
            Scene s({{6, 0}});
            const float ox = 7.25f + 0.1f * static_cast<float>(bx), oy = 0.25f + 0.1f * static_cast<float>(by);
            Mover* other = s.make(ox, oy, radius, true);
            s.on_tile.push_back({{static_cast<int>(ox), static_cast<int>(oy)}, other});
            const std::pair<float, float> ends[] = {{7.5f, 0.5f},          {ox - 0.25f, oy}, {ox + 0.25f, oy},
                                                    {ox, oy + 0.3f},        {5.5f, 0.5f},     {9.5f, 0.5f},
                                                    {6.5f, 3.5f},           {3.5f, 1.5f}};
            for (int k = 0; k < 25; ++k) {
                const float sx = ox + (static_cast<float>(k % 5) - 2.0f) * 0.14f;
                const float sy = oy + (static_cast<float>(k / 5) - 2.0f) * 0.14f;
                if (in_tile(sx, sy, radius + 0.01f) || sy < radius) continue;
                for (auto [ex, ey] : ends) {
                    if (ey < radius || in_tile(ex, ey, radius + 0.01f)) continue;
                    VOK_Waypoint_List list;
                    const int32_t r = s.route(at(sx, sy), at(ex, ey), radius, 0.0f, -1, &list);
                    ++searched;
                    partial += r == 2;
                    for (int32_t i = 0; i < list.point_count(); ++i) {
                        const XYZPoint a = list.get_point(i);
                        const XYZPoint b = list.get_point(i + 1 < list.point_count() ? i + 1 : i);
                        bool inside = in_tile(a.x, a.y, radius - 0.01f);
                        for (int t = 0; t <= 100 && !inside; ++t) {
                            const float f = static_cast<float>(t) / 100.0f;
                            inside = in_tile(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, radius / 2.0f - 0.01f);
                        }
                        if (!inside) continue;
                        ADD_FAILURE() << "rider at " << ox << "," << oy << " start " << sx << "," << sy
                                      << " end " << ex << "," << ey << " result " << r << " point " << i << ": "
                                      << ::testing::PrintToString(points(list));
                        break;
                    }
                }
            }
        }
    EXPECT_GT(searched, 1000);
    EXPECT_GT(partial, 0);
}

} // namespace obstruction_path_finder_tests
