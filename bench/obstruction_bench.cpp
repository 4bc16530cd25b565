// The obstruction grid and the tile search on a 255 x 255 map with 2,000 outlines and a quarter of the
// terrain closed in clumps:
//   is_blocked on 1-tile segments, collect_shapes on 5-tile segments with a margin of 0.5,
//   a tile search corner to corner and to an unreachable goal,
//   block_tiles (and unblock) of a 4 x 4 footprint with two passability maps listening.
#include "Engine/data/data_tables.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace obstruction_bench {
namespace {

// Measures obstruction queries, shape collection, tile searches and footprint blocking against one
// shared map. Scene builds the terrain, grid, objects, passability maps and query segments in its
// constructor, and scene() creates it on first use, so the benchmarks work on the same data. That
// state is changed in place: the margin is switched on and then off again, blocked tiles are
// unblocked, and the walled goal stays once it is built. A benchmark that alters the grid or
// terrain can therefore affect the ones that run after it.
constexpr int32_t side = 255;

struct Scene {
    std::vector<uint8_t> terrain;
    VOK_Obstruction_Grid grid;
    // Deques, because growing one at the end leaves the addresses of its elements valid: the
    // objects are given pointers to their masters, and the grid is given pointers to the objects.
    std::deque<VOK_Master_Static_Object> masters;
    std::deque<VOK_Static_Object> objects;
    VOK_Player player{nullptr, 1, 1};
    std::unique_ptr<VOK_Passability_Map_List> list;
    std::vector<float> segments; // x0, y0, x1, y1 ...

    Scene() : terrain(static_cast<size_t>(side) * side, 0) {
        std::mt19937 rng(5);
        auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        // Clumps of closed terrain (terrain 1) until a quarter is closed; the corners stay open.
        size_t closed = 0;
        // Clumps are squares of 3 to 9 tiles a side and may overlap or run off the map. closed
        // goes up only when a tile turns from 0 to 1, so the loop ends at 16,256 closed tiles
        // (65,025 / 4) or slightly above.
        while (closed < terrain.size() / 4) {
            const int cx = static_cast<int>(rng() % side), cy = static_cast<int>(rng() % side),
                      r = 1 + rng() % 4;
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x) {
                    // Keeps tiles 0 to 3 and 251 to 254 open in two opposite corners, where the
                    // corner-to-corner search starts at 1.5 and ends at 253.5.
                    if (x < 0 || y < 0 || x >= side || y >= side || (x < 4 && y < 4) ||
                        (x > side - 5 && y > side - 5))
                        continue;
                    uint8_t& t = terrain[static_cast<size_t>(y) * side + x];
                    if (t == 0) ++closed;
                    t = 1;
                }
        }
        grid.build(nullptr, side, side);
        grid.load_terrain_classes(terrain.data(), side * side);
        for (int i = 0; i < 2000; ++i) {
            VOK_Text_In none(nullptr);
            VOK_Master_Static_Object& m = masters.emplace_back(none, VOK_Data_Tables{}, int16_t{1}, false);
            m.obstruction_kind = i % 3 == 0 ? 5 : 3;
            m.obstruction_class = 2;
            m.size_x = m.size_y = uni(0.2f, 1.5f);
            const float x = uni(2, side - 2.0f), y = uni(2, side - 2.0f);
            VOK_Static_Object& o = objects.emplace_back(&m, &player, x, y, 0.0f, 0);
            o.id = i + 1;
            grid.add_object(&o);
        }
        VOK_Map_Terrain_View view;
        view.width = side;
        view.height = side;
        // The view takes the address of the vector's storage, so terrain may be rewritten in place
        // but must not be resized while the maps exist.
        view.terrain = terrain.data();
        view.grid = &grid;
        list = std::make_unique<VOK_Passability_Map_List>(nullptr, view);
        const float land[2] = {1.0f, 0.0f}, amphibious[3] = {1.0f, 1.0f, 0.5f};
        list->add_table(land, 2);
        list->add_table(amphibious, 3);
        for (int i = 0; i < 4096; ++i) {
            const float x = uni(3, side - 3.0f), y = uni(3, side - 3.0f), a = uni(0, 6.2831853f);
            segments.insert(segments.end(), {x, y, x + std::cos(a), y + std::sin(a)});
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_IsBlocked1Tile(benchmark::State& state) {
    Scene& s = scene();
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        // There are 4,096 segments of four floats; the mask wraps i, so i = 4,097 reads segment 1
        // at offset 4.
        const float* g = &s.segments[(i++ & 4095) * 4];
        hits += s.grid.is_blocked(g[0], g[1], g[2], g[3], 0, -2, nullptr, 0);
    }
    state.counters["blocked_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IsBlocked1Tile);

void BM_CollectShapes5TileMargin(benchmark::State& state) {
    Scene& s = scene();
    s.grid.set_margin(true, 0.5f);
    VOK_Obstruction_Shape* out[64];
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const float* g = &s.segments[(i++ & 4095) * 4];
        int32_t n = 0;
        // Five tiles along the segment's direction.
        s.grid.collect_shapes(g[0], g[1], g[0] + (g[2] - g[0]) * 5, g[1] + (g[3] - g[1]) * 5, 0, &n, out, 64,
                              -2, nullptr, 0);
        found += n;
    }
    s.grid.set_margin(false, 0);
    state.counters["shapes_per_query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CollectShapes5TileMargin);

void BM_TileSearchCornerToCorner(benchmark::State& state) {
    Scene& s = scene();
    VOK_Waypoint_List path;
    int32_t result = 0;
    for (auto _ : state)
        result = s.list->map(0)->find_path(&path, 1.5f, 1.5f, side - 1.5f, side - 1.5f, 0, 0, 0, 0, nullptr);
    state.counters["result"] = result;
    state.counters["points"] = path.point_count();
}
BENCHMARK(BM_TileSearchCornerToCorner)->Unit(benchmark::kMicrosecond);

void BM_TileSearchUnreachable(benchmark::State& state) {
    Scene& s = scene();
    // A goal walled in: an open area of 19 x 19 tiles inside a closed ring near the far corner, so the
    // search explores everything it can reach and ends partial.
    static bool walled = false;
    const int lo = side - 32, hi = side - 12;
    // The library may call this function several times while it settles on an iteration count, and
    // the flag keeps the ring from being built again. Terrain is written directly, so the
    // passability maps have to be told of the changed rectangle, 223 to 243 on both axes.
    if (!walled) {
        for (int y = lo; y <= hi; ++y)
            for (int x = lo; x <= hi; ++x)
                s.terrain[static_cast<size_t>(y) * side + x] =
                    (x == lo || x == hi || y == lo || y == hi) ? 1 : 0;
        for (int i = 0; i < s.list->count(); ++i)
            s.list->map(i)->update_rect(lo, lo, hi, hi);
        walled = true;
    }
    VOK_Waypoint_List path;
    int32_t result = 0;
    for (auto _ : state)
        result =
            s.list->map(0)->find_path(&path, 1.5f, 1.5f, side - 20.5f, side - 20.5f, 0, 0, 0, 0, nullptr);
    state.counters["result"] = result;
}
BENCHMARK(BM_TileSearchUnreachable)->Unit(benchmark::kMicrosecond);

void BM_BlockTiles4x4TwoMaps(benchmark::State& state) {
    Scene& s = scene();
    int i = 0;
    for (auto _ : state) {
        // x and y run from 8 to 237, so the far edge at x + 3 reaches at most 240 and stays on the
        // map.
        const int x = 8 + (i * 37) % 230, y = 8 + (i * 53) % 230;
        ++i;
        s.grid.block_tiles(x, y, x + 3, y + 3, 2, 1, nullptr);
        // Unblocking is untimed and undoes the footprint, so the next block_tiles does not meet
        // tiles left blocked by this one.
        state.PauseTiming();
        s.grid.unblock_tiles(x, y, x + 3, y + 3, nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BlockTiles4x4TwoMaps)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace obstruction_bench
