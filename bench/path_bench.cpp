// The grid path finder on a 255 x 255 map (fixed seed): a fifth of the terrain closed in clumps and
// 3,000 standing objects of height 1 on open tiles.
//   a route across the map (corner to corner),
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

namespace {

constexpr int32_t side = 255;

struct Mover : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    float max_speed() const override { return 1.0f; }
};

struct Path_Scene {
    std::vector<uint8_t> terrain;
    VOK_Obstruction_Grid grid;
    std::deque<VOK_Master_Static_Object> masters;
    std::deque<Mover> objects;
    VOK_Player player{nullptr, 1, 1};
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
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        size_t closed = 0;
        while (closed < terrain.size() / 5) {
            const int cx = pick(8, side - 9), cy = pick(8, side - 9), r = pick(1, 4);
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if (!terrain[size_t(y) * side + x]) terrain[size_t(y) * side + x] = 1, ++closed;
        }
        grid.build(side, side);
        grid.load_terrain_classes(terrain.data(), side * side);
        VOK_Master_Static_Object& crate = master(0.4f, 1.0f);
        for (int i = 0; i < 3000; ++i) {
            const int x = pick(4, side - 5), y = pick(4, side - 5);
            if (terrain[size_t(y) * side + x]) continue;
            Mover& o = objects.emplace_back(&crate, &player, x + 0.5f, y + 0.5f, 0.0f, 0);
            o.id = 1000 + i;
            on_tile[size_t(x) * side + y].push_back(&o);
        }
        // The far corner is open; a ring of objects around (200, 60) makes an unreachable goal.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                terrain[size_t(side - 1 - y) * side + side - 1 - x] = 0;
        for (int y = 57; y <= 63; ++y)
            for (int x = 197; x <= 203; ++x)
                if (x == 197 || x == 203 || y == 57 || y == 63) {
                    Mover& o = objects.emplace_back(&crate, &player, x + 0.5f, y + 0.5f, 0.0f, 0);
                    o.id = 9000 + x * 100 + y;
                    on_tile[size_t(x) * side + y].push_back(&o);
                }
        VOK_Master_Static_Object& body = master(0.2f, 1.0f);
        unit = &objects.emplace_back(&body, &player, 2.5f, 2.5f, 0.0f, 0);
        unit->id = 1;
        vok_path_finder.init_for_map(side, side, nullptr, nullptr);
        vok_path_finder.set_grids(&grid, nullptr);
        VOK_Path_Finder::World_Hooks hooks;
        hooks.data = this;
        hooks.terrain_table = [](void* d, int32_t, int32_t* count) -> const float* {
            *count = 2;
            return static_cast<Path_Scene*>(d)->table;
        };
        hooks.objects_on_tile = [](void* d, int32_t x, int32_t y, VOK_Static_Object** out, int32_t cap) {
            const auto& v = static_cast<Path_Scene*>(d)->on_tile[size_t(x) * side + y];
            int32_t n = 0;
            for (VOK_Static_Object* o : v)
                if (n < cap) out[n++] = o;
            return n;
        };
        vok_path_finder.set_hooks(hooks);
    }
};

Path_Scene& scene() {
    static Path_Scene s;
    return s;
}

void BM_GridRouteAcross(benchmark::State& state) {
    Path_Scene& s = scene();
    VOK_Path_Finder::budget = 7500;
    VOK_Waypoint_List list;
    int64_t expanded = 0;
    int result = 0;
    for (auto _ : state) {
        result = vok_path_finder.find_path(2, 2, 250, 250, s.unit, 0.0f, -1, nullptr, -1, -1, &list, 0);
        expanded += vok_path_finder.expanded_count();
        benchmark::DoNotOptimize(list.point_count());
    }
    state.counters["found"] = result;
    state.counters["tiles"] = static_cast<double>(expanded) / static_cast<double>(state.iterations());
    state.counters["ns_per_tile"] =
        benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridRouteAcross)->Unit(benchmark::kMicrosecond);

void BM_GridSearchAtCap(benchmark::State& state) {
    Path_Scene& s = scene();
    VOK_Path_Finder::budget = 7500;
    VOK_Waypoint_List list;
    int64_t expanded = 0;
    for (auto _ : state) {
        vok_path_finder.find_path(2, 2, 200, 60, s.unit, 0.0f, -1, nullptr, -1, -1, &list, 0);
        expanded += vok_path_finder.expanded_count();
    }
    state.counters["tiles"] = static_cast<double>(expanded) / static_cast<double>(state.iterations());
    state.counters["ns_per_tile"] =
        benchmark::Counter(static_cast<double>(expanded), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridSearchAtCap)->Unit(benchmark::kMicrosecond);

} // namespace
