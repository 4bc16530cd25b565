// The grid path finder on a 255 x 255 map (fixed seed): a fifth of the terrain closed in clumps and
// 3,000 standing objects of height 1 on open tiles.
//   a route across the map (west to east through the middle),
//   a search that expands its 20,001-tile cap (an open route whose limit is above the cap, to a goal
//   walled in by objects), reported per expanded tile.
#include "Engine/data/data_tables.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <vector>

namespace path_bench {
namespace {

// Times two kinds of route search: the tile search of the path finder and the outline search of
// the obstruction grid. Path_Scene feeds the finder through hooks that hand out a terrain table
// and the objects on a tile, and its two benchmarks read back expanded_count to give the time per
// tile. The three smaller scenes call find_path on the grid itself: past a crate, through
// scattered crates and out of a notch in a wall. Scenes are static and built once before the timed
// loop, and the hooks keep a pointer to theirs.
constexpr int32_t side = 255;

struct Mover : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    float max_speed() const override { return 1.0f; }
};

struct Path_Scene {
    VOK_Path_Finder finder;
    std::vector<uint8_t> terrain;
    VOK_Obstruction_Grid grid;
    std::deque<VOK_Master_Static_Object> masters;
    std::deque<Mover> objects;
    VOK_Player player{nullptr, 1, 1};
    // Indexed x * side + y, the transpose of terrain, which is y * side + x: tile (4, 6) is entry
    // 1,026 here and 1,534 there.
    std::vector<std::vector<VOK_Static_Object*>> on_tile;
    float table[2] = {1.0f, 0.0f};
    Mover* unit = nullptr;

    VOK_Master_Static_Object& master(float size, float height) {
        VOK_Text_In none(nullptr);
        VOK_Master_Static_Object& m = masters.emplace_back(none, VOK_Data_Tables{}, int16_t{1}, false);
        m.size_x = m.size_y = size;
        m.size_z = height;
        return m;
    }

    Path_Scene() : terrain(static_cast<size_t>(side) * side, 0), on_tile(static_cast<size_t>(side) * side) {
        std::mt19937 rng(7);
        // The seed fixes the sequence of the generator, but the standard leaves the algorithm of
        // uniform_int_distribution to the library, so the map can differ between standard
        // libraries and their figures need not match.
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        size_t closed = 0;
        while (closed < terrain.size() / 5) {
            // Centres from 8 to 246 and a radius of at most 4 keep the clumps within tiles 4 to
            // 250, so the loops need no bounds test, and the outermost four rows and columns stay
            // open.
            const int cx = pick(8, side - 9), cy = pick(8, side - 9), r = pick(1, 4);
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if (!terrain[size_t(y) * side + x]) terrain[size_t(y) * side + x] = 1, ++closed;
        }
        // The route's ends are open.
        for (int x : {2, 250})
            for (int y = 126; y <= 130; ++y)
                terrain[size_t(y) * side + x] = 0;
        grid.build(side, side);
        grid.load_terrain_classes(terrain.data(), side * side);
        VOK_Master_Static_Object& crate = master(0.4f, 1.0f);
        for (int i = 0; i < 3000; ++i) {
            const int x = pick(4, side - 5), y = pick(4, side - 5);
            // A draw on a closed tile is dropped and not repeated, so 3,000 is the upper limit.
            // Two draws may hit the same tile; its list then holds both.
            if (terrain[size_t(y) * side + x]) continue;
            Mover& o = objects.emplace_back(&crate, &player, x + 0.5f, y + 0.5f, 0.0f, 0);
            o.id = 1000 + i;
            // The crates are listed here but not added to the grid, so the finder learns of them
            // through the objects_on_tile hook.
            on_tile[size_t(x) * side + y].push_back(&o);
        }
        // A ring of objects around (230, 230) makes an unreachable goal.
        for (int y = 227; y <= 233; ++y)
            for (int x = 227; x <= 233; ++x)
                if (x == 227 || x == 233 || y == 227 || y == 233) {
                    Mover& o = objects.emplace_back(&crate, &player, x + 0.5f, y + 0.5f, 0.0f, 0);
                    // y spans only 227 to 233, so x * 100 + y is unique within the ring: (227,
                    // 227) gives 31,927, far above the crates' 1,000 to 3,999.
                    o.id = 9000 + x * 100 + y;
                    on_tile[size_t(x) * side + y].push_back(&o);
                }
        VOK_Master_Static_Object& body = master(0.2f, 1.0f);
        // The unit is left out of on_tile, so the hook does not report it as an object standing on
        // its own start tile.
        unit = &objects.emplace_back(&body, &player, 2.5f, 128.5f, 0.0f, 0);
        unit->id = 1;
        finder.init_for_map(side, side, nullptr, nullptr);
        finder.set_grids(&grid, nullptr);
        VOK_Path_Finder::World_Hooks hooks;
        // The hooks get this address back as their first argument, so the scene must not be moved
        // or copied after construction; scene() keeps it in a static.
        hooks.data = this;
        hooks.terrain_table = [](void* d, int32_t, int32_t* count) -> const float* {
            *count = 2;
            return static_cast<Path_Scene*>(d)->table;
        };
        hooks.objects_on_tile = [](void* d, int32_t x, int32_t y, VOK_Static_Object** out, int32_t cap) {
            const auto& v = static_cast<Path_Scene*>(d)->on_tile[size_t(x) * side + y];
            int32_t n = 0;
            // Writing stops at cap and the number written is returned, so a tile with more objects
            // than cap reports only the first cap of them.
            for (VOK_Static_Object* o : v)
                if (n < cap) out[n++] = o;
            return n;
        };
        finder.set_hooks(hooks);
    }
};

Path_Scene& scene() {
    static Path_Scene s;
    return s;
}

void BM_GridRouteAcross(benchmark::State& state) {
    Path_Scene& s = scene();
    s.finder.budget = 7500;
    VOK_Waypoint_List list;
    int64_t expanded = 0;
    int result = 0;
    for (auto _ : state) {
        result = s.finder.find_path(2, 128, 250, 128, s.unit, 0.0f, -1, nullptr, -1, -1, &list, 0);
        expanded += s.finder.expanded_count();
        benchmark::DoNotOptimize(list.point_count());
    }
    state.counters["found"] = result;
    state.counters["tiles"] = static_cast<double>(expanded) / static_cast<double>(state.iterations());
    // kIsRate divides by the elapsed time and kInvert turns that round, giving seconds per tile:
    // 2,000,000 tiles in 0.1 s are 5e-8, shown as 50n.
    state.counters["ns_per_tile"] = benchmark::Counter(
        static_cast<double>(expanded), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridRouteAcross)->Unit(benchmark::kMicrosecond);

void BM_GridSearchAtCap(benchmark::State& state) {
    Path_Scene& s = scene();
    s.finder.budget = 7500;
    VOK_Waypoint_List list;
    int64_t expanded = 0;
    for (auto _ : state) {
        // The start (2, 2) lies outside the area of clumps and crates, and the goal (230, 230) is
        // the centre of the 7 x 7 ring. The return value is dropped; the tiles counter shows how
        // far the search went.
        s.finder.find_path(2, 2, 230, 230, s.unit, 0.0f, -1, nullptr, -1, -1, &list, 0);
        expanded += s.finder.expanded_count();
    }
    state.counters["tiles"] = static_cast<double>(expanded) / static_cast<double>(state.iterations());
    state.counters["ns_per_tile"] = benchmark::Counter(
        static_cast<double>(expanded), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridSearchAtCap)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The outline search on a 40 x 40 map: a direct route over open ground, and one around a crate.
struct Outline_Scene {
    VOK_Obstruction_Grid grid;
    std::deque<VOK_Master_Static_Object> masters;
    std::deque<Mover> objects;
    VOK_Player player{nullptr, 1, 1};
    float table[2] = {1.0f, 0.0f};
    Outline_Scene() {
        // This vector lives only until the constructor ends, so the grid has to take what it needs
        // from it while load_terrain_classes runs.
        std::vector<uint8_t> terrain(40 * 40, 0);
        grid.build(40, 40);
        grid.load_terrain_classes(terrain.data(), 40 * 40);
        VOK_Text_In none(nullptr);
        VOK_Master_Static_Object& m = masters.emplace_back(none, VOK_Data_Tables{}, int16_t{1}, false);
        m.size_x = m.size_y = 0.5f;
        m.size_z = 1.0f;
        m.obstruction_kind = 3;
        m.obstruction_class = 2;
        Mover& crate = objects.emplace_back(&m, &player, 20.0f, 10.5f, 0.0f, 0);
        crate.id = 5;
        grid.add_object(&crate);
    }
};

void BM_OutlineDirectRoute(benchmark::State& state) {
    static Outline_Scene s;
    VOK_Waypoint_List list;
    // At y 10.5 the straight line runs through the crate at (20, 10.5); at 30.5 it passes 20 tiles
    // away from it.
    const float y = state.range(0) ? 10.5f : 30.5f; // 1: around the crate
    int32_t result = 0;
    for (auto _ : state)
        result = s.grid.find_path(XYZPoint{15.5f, 0.0f, y}, XYZPoint{24.5f, 0.0f, y}, 0.3f, 0.0f, -1, nullptr,
                                  0, nullptr, 0, &list, s.table, 2, 0, 1);
    state.counters["result"] = result;
    state.counters["points"] = list.point_count();
}
BENCHMARK(BM_OutlineDirectRoute)->Arg(0)->Arg(1);

} // namespace

namespace {

// A 10-tile route through 12 crates, five on the straight line and the rest scattered (fixed seed).
struct Clutter_Scene {
    VOK_Path_Finder finder;
    VOK_Obstruction_Grid grid;
    std::deque<VOK_Master_Static_Object> masters;
    std::deque<Mover> objects;
    VOK_Player player{nullptr, 1, 1};
    std::vector<std::vector<VOK_Static_Object*>> on_tile;
    float table[2] = {1.0f, 0.0f};
    Clutter_Scene() : on_tile(40 * 40) {
        std::vector<uint8_t> terrain(40 * 40, 0);
        grid.build(40, 40);
        grid.load_terrain_classes(terrain.data(), 40 * 40);
        VOK_Text_In none(nullptr);
        VOK_Master_Static_Object& m = masters.emplace_back(none, VOK_Data_Tables{}, int16_t{1}, false);
        m.size_x = m.size_y = 0.3f;
        m.size_z = 1.0f;
        m.obstruction_kind = 3;
        m.obstruction_class = 2;
        std::mt19937 rng(11);
        // Three of these tiles lie in row 20, which the straight route follows at y 20.5; (18, 21)
        // and (21, 19) widen the first two barriers to two tiles.
        const int fixed[][2] = {{18, 20}, {18, 21}, {21, 19}, {21, 20}, {23, 20}};
        for (int i = 0; i < 12; ++i) {
            const int x = i < 5 ? fixed[i][0] : std::uniform_int_distribution<int>(16, 24)(rng);
            const int y = i < 5 ? fixed[i][1] : std::uniform_int_distribution<int>(17, 23)(rng);
            if (x == 15 || (y == 20 && (x == 15 || x == 25))) continue;
            Mover& c = objects.emplace_back(&m, &player, x + 0.5f, y + 0.5f, 0.0f, 0);
            c.id = 100 + i;
            grid.add_object(&c);
            on_tile[size_t(x) * 40 + y].push_back(&c);
        }
    }
    // Runs at the start of each benchmark call, once the scene is built, so both argument values
    // begin with init_for_map just done on the finder. set_world_queries then gives the grid the
    // finder to ask, and the finder's hook answers from on_tile.
    void hook() {
        finder.init_for_map(40, 40, nullptr, nullptr);
        VOK_Path_Finder::World_Hooks hooks;
        hooks.data = this;
        hooks.objects_on_tile = [](void* d, int32_t x, int32_t y, VOK_Static_Object** out, int32_t cap) {
            const auto& v = static_cast<Clutter_Scene*>(d)->on_tile[size_t(x) * 40 + y];
            int32_t n = 0;
            for (VOK_Static_Object* o : v)
                if (n < cap) out[n++] = o;
            return n;
        };
        finder.set_hooks(hooks);
        grid.set_world_queries(&finder);
    }
};

void BM_OutlineSearchClutter(benchmark::State& state) {
    static Clutter_Scene s;
    s.hook();
    VOK_Waypoint_List list;
    const uint8_t reuse = static_cast<uint8_t>(state.range(0));
    int32_t result = 0;
    for (auto _ : state)
        result = s.grid.find_path(XYZPoint{15.5f, 0.0f, 20.5f}, XYZPoint{25.5f, 0.0f, 20.5f}, 0.3f, 0.0f, -1,
                                  nullptr, 0, nullptr, 0, &list, s.table, 2, reuse, 1);
    state.counters["result"] = result;
    state.counters["points"] = list.point_count();
}
BENCHMARK(BM_OutlineSearchClutter)->Arg(0)->Arg(1);

} // namespace

namespace {

// Start and end in two notches of one wall polygon, joined over the prong between them.
struct Notch_Scene {
    VOK_Obstruction_Grid grid;
    float table[2] = {1.0f, 0.0f};
    Notch_Scene() {
        std::vector<uint8_t> terrain(40 * 40, 0);
        // Builds an E-shaped wall: row 20 joins three prongs at x 18, 20 and 22 that reach to row
        // 23. The start at x 19.5 and the end at x 21.5 stand in the two gaps, so the base closes
        // one side and the route has to pass the middle prong's tip at y 24.
        for (int x = 18; x <= 22; ++x)
            terrain[size_t(20) * 40 + x] = 1;
        for (int y = 21; y <= 23; ++y)
            for (int x = 18; x <= 22; x += 2)
                terrain[size_t(y) * 40 + x] = 1;
        grid.build(40, 40);
        grid.load_terrain_classes(terrain.data(), 40 * 40);
    }
};

void BM_OutlineSearchInsideOneObstacle(benchmark::State& state) {
    static Notch_Scene s;
    VOK_Waypoint_List list;
    int32_t result = 0;
    for (auto _ : state)
        result = s.grid.find_path(XYZPoint{19.5f, 0.0f, 22.5f}, XYZPoint{21.5f, 0.0f, 22.5f}, 0.3f, 0.0f, -1,
                                  nullptr, 0, nullptr, 0, &list, s.table, 2, 0, 1);
    state.counters["result"] = result;
    state.counters["points"] = list.point_count();
}
BENCHMARK(BM_OutlineSearchInsideOneObstacle);

} // namespace
} // namespace path_bench
