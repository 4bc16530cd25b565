// The random map script module on a 255 x 255 map.
// BM_RandomMap_Stages: the parse of a script with 8 player lands and 4 others (spacing 4, fuzziness
// 20), 3 hill levels, 9 cliffs and 20 terrain records covering 40% of the map, then the land,
// elevation, cliff and terrain stages. BM_RandomMap_Stage/N: the same with only one stage run (1
// land, 2 elevation, 4 cliffs, 8 terrain) on a fresh map, for per-stage figures.
// BM_RandomMap_Parse2000: the parse alone of a 2,000-line script.
// BM_RandomMap_FindPath: one connection search across 255 x 255 over a river of cost 0 with one
// ford. BM_RandomMap_JoinEightLands: a connection record of eight lands (28 searches and bands).
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/randommap/random_map_connection.h"
#include "Engine/randommap/random_map_script.h"

#include <benchmark/benchmark.h>

#include <string>

namespace random_map_bench {
namespace {

// Times the random map script module, from parsing to the finished stages, and the connection
// search by itself. Bench_Module serves the script from its text member in place of a file, so
// text must be set before parse_file. run_once takes one script through the whole sequence on a
// new map, while the parse benchmark stops after parse_file. The connection benchmarks use no
// script: they fill a connection block by hand and search a map made by make_river. Where maps are
// generated or joined, the random state is set from a counter that starts at 1, so a run repeats
// the same series of seeds.
struct Bench_Module : VOK_Random_Map_Script_Module {
    std::string text;
    Bench_Module() : VOK_Random_Map_Script_Module("bench.rms", -1) {}
    bool read_script_file(const std::string&, bool, std::string& out) override {
        out = text;
        return true;
    }
    bool read_script_resource(int, std::string&) override { return false; }
    std::string language_text(int) const override { return {}; }
};

std::string stage_script() {
    std::string s = "constant GRASS 0 constant WATER 1 constant DIRT 3 constant FOREST 10 constant SAND 14\n"
                    "<lands> base_terrain GRASS\n";
    // Eight player lands and four others around the map, placed as the post-pass would.
    const int spots[12][2] = {{15, 15}, {50, 12}, {85, 15}, {88, 50}, {85, 85}, {50, 88}, {15, 85}, {12, 50},
                              {35, 35}, {65, 35}, {65, 65}, {35, 65}};
    // The first eight lands get an owner, alternating 1 and 2, so the two players hold four each;
    // the last four get none.
    for (int i = 0; i < 12; ++i)
        s += "one_land { land_terrain DIRT area_percent 4 land_spacing 4 edge_fuzz 20 land_at " +
             std::to_string(spots[i][0]) + " " + std::to_string(spots[i][1]) +
             (i < 8 ? " land_owner " + std::to_string(i % 2 + 1) : std::string()) + " }\n";
    s += "<hills> hills 3 { tiles 3000 clumps 6 }\n"
         "<cliffs> cliffs_min 9 cliffs_max 9\n"
         "<terrain>\n";
    // Over 20 records the remainders give 5 WATER, 5 SAND and 10 FOREST; at 2 percent each they
    // ask for 40 percent.
    for (int i = 0; i < 20; ++i)
        s += std::string("patch ") + (i % 4 == 0 ? "WATER" : i % 4 == 1 ? "SAND" : "FOREST") +
             " { area_percent 2 clumps 4 avoid_players }\n";
    s += "<paths> path_players { path_replace WATER DIRT path_cost WATER 7 path_width WATER 2 1 }\n";
    return s;
}

size_t run_once(const std::string& text, unsigned only) {
    VOK_Map map;
    map.terrain_count = map_terrain_count;
    for (auto& t : map.terrains)
        t.enabled = 1;
    map.new_map(255, 255);
    Bench_Module m;
    m.text = text;
    m.setup.player_count = 3;
    m.set_map(&map);
    m.reset_parameters();
    m.register_commands();
    m.parse_file("bench.rms", 0);
    m.post_pass();
    // only is a bit mask of stages: 1, 2, 4 and 8 pick one, while stage_all asks for the full set.
    // The steps above run in either case, so a single-stage time also contains making the map and
    // parsing the script.
    m.run_stages(only);
    benchmark::DoNotOptimize(map.tiles.data());
    return m.errors.size();
}

void BM_RandomMap_Stages(benchmark::State& state) {
    VOK_Sim_Context context;
    VOK_Sim_Scope scope(&context);
    const std::string text = stage_script();
    uint32_t seed = 1;
    for (auto _ : state) {
        VOK_Random::set_state(seed++);
        state.counters["script_errors"] = double(run_once(text, VOK_Random_Map_Script_Module::stage_all));
    }
}
BENCHMARK(BM_RandomMap_Stages)->Unit(benchmark::kMillisecond);

void BM_RandomMap_Stage(benchmark::State& state) {
    VOK_Sim_Context context;
    VOK_Sim_Scope scope(&context);
    const std::string text = stage_script();
    uint32_t seed = 1;
    for (auto _ : state) {
        VOK_Random::set_state(seed++);
        run_once(text, static_cast<unsigned>(state.range(0)));
    }
}
BENCHMARK(BM_RandomMap_Stage)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void make_river(VOK_Map& map) {
    map.terrain_count = map_terrain_count;
    for (auto& t : map.terrains)
        t.enabled = 1;
    map.new_map(255, 255);
    // Terrain 1 fills column 127 over the full height and cuts the map in two; terrain 4 at y 200
    // is the one gap.
    for (int y = 0; y < 255; ++y)
        map.tile_at(127, y)->terrain = y == 200 ? 4 : 1;
}

void BM_RandomMap_FindPath(benchmark::State& state) {
    VOK_Sim_Context context;
    VOK_Sim_Scope scope(&context);
    VOK_Map map;
    make_river(map);
    VOK_Random_Map_Connection_Block block;
    // With cost 0 for terrain 1 the river is closed, so a route from (5, 5) to (250, 5) has to go
    // 195 rows out of its way to the ford at (127, 200) and back.
    block.records[0].costs[1] = 0.0f;
    VOK_Random_Map_Connection_Module c(&map, nullptr, &block);
    int found = 0;
    for (auto _ : state) {
        // Set again in each iteration because find_path gets their addresses and could change
        // them.
        int gx = 250, gy = 5;
        found = c.find_path(5, 5, &gx, &gy, block.records[0].costs);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_RandomMap_FindPath)->Unit(benchmark::kMillisecond);

void BM_RandomMap_JoinEightLands(benchmark::State& state) {
    VOK_Sim_Context context;
    VOK_Sim_Scope scope(&context);
    VOK_Random_Map_Connection_Block block;
    VOK_Random_Map_Connection& r = block.records[0];
    const int spots[8][2] = {{20, 20},   {127, 15},  {235, 20}, {240, 127},
                             {235, 235}, {127, 240}, {20, 235}, {15, 127}};
    // Eight points give 8 * 7 / 2 = 28 pairs. point_count serves as the index here and ends up
    // equal to the number of points stored.
    for (auto& s : spots)
        r.points[r.point_count++] = {s[0], s[1]};
    r.costs[1] = 7.0f;
    r.replacements[1] = 4;
    r.widths[1] = 2;
    r.variances[1] = 1;
    block.record_count = 1;
    uint32_t seed = 1;
    for (auto _ : state) {
        // Each iteration needs a new river: the record replaces terrain 1 by terrain 4, so a map
        // already joined would offer the next run crossings that are laid.
        state.PauseTiming();
        VOK_Map map;
        make_river(map);
        VOK_Random::set_state(seed++);
        state.ResumeTiming();
        VOK_Random_Map_Connection_Module c(&map, nullptr, &block);
        c.run();
        state.counters["searches"] = c.searches;
    }
}
BENCHMARK(BM_RandomMap_JoinEightLands)->Unit(benchmark::kMillisecond);

void BM_RandomMap_Parse2000(benchmark::State& state) {
    VOK_Sim_Context context;
    VOK_Sim_Scope scope(&context);
    std::string text = "constant GRASS 0 constant FOREST 10\n";
    // The loop adds 1,998 lines of six kinds, 333 of each, after the constants line. The number i
    // in the label and constant names keeps them distinct within the script.
    for (int i = 0; text.size() < 20 || i < 1998; ++i) {
        switch (i % 6) {
        case 0: text += "/* a remark line */\n"; break;
        case 1: text += "if MAP_LARGE label L" + std::to_string(i) + " else constant C" + std::to_string(i) + " 5 endif\n"; break;
        case 2: text += "random chance 50 <terrain> chance 50 <terrain> endrandom\n"; break;
        case 3: text += "<terrain> random chance 4 patch FOREST { tiles 10 clumps 2 } endrandom\n"; break;
        case 4: text += "<lands> base_terrain GRASS\n"; break;
        default: text += "<cliffs> cliffs_min 3 cliffs_max 9 cliff_turns 20\n"; break;
        }
    }
    VOK_Map map;
    map.terrain_count = map_terrain_count;
    map.new_map(255, 255);
    size_t errors = 0;
    for (auto _ : state) {
        // A new module per iteration starts without the constants and labels of the last parse.
        // The map is made once outside the loop, so its cost stays out of the figure.
        Bench_Module m;
        m.text = text;
        m.set_map(&map);
        m.reset_parameters();
        m.register_commands();
        m.parse_file("bench.rms", 0);
        errors = m.errors.size();
    }
    state.counters["script_errors"] = double(errors);
}
BENCHMARK(BM_RandomMap_Parse2000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace random_map_bench
