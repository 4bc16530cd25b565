// The sample content's random map scripts on a 255 x 255 map with 8 players, in a world of the
// sample data file (TARNHOLT_BUILD_DIR; the scripts from TARNHOLT_SOURCE_DIR, default ..).
// BM_RandomMap_SampleObjects/N: the object stage alone of sample script N (the other stages run
// untimed first); BM_RandomMap_SampleMap/N: the post-pass and every stage of it.
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/randommap/random_map_script.h"
#include "Engine/world/player.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace random_map_sample_bench {
namespace {

// Times random map generation on real script files, one sample per benchmark argument. Each
// iteration builds a new Sample_Game with the next seed: the world loads its data and makes a
// blank map, then the script module is attached to both and parses its script. Setup and teardown
// run with the timer paused, so only generation is measured. In both benchmarks post_pass comes
// before run_stages, and the game's ok flag must be checked before its module is used.
const char* const samples[] = {"Savannah", "WaterMass", "Sea", "Forest"};

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file that cannot be opened gives an empty string, which read_script_resource and Sample_Game
// turn into a failure.
std::string source(const char* name) {
    const char* dir = std::getenv("TARNHOLT_SOURCE_DIR");
    return text_of(std::string(dir ? dir : "..") + "/content/random/" + name);
}

struct Sample_World : MORAK_World {
    Sample_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

struct Sample_Module : VOK_Random_Map_Script_Module {
    std::string script;
    Sample_Module(const char* name)
        : VOK_Random_Map_Script_Module(name, 0), script(source((std::string(name) + ".rms").c_str())) {}
    // Resource 0 is the script read at construction; the three numbered includes are read from
    // disk on each request. An unlisted number and a missing file both return false with out
    // empty.
    bool read_script_resource(int number, std::string& out) override {
        out = number == 0       ? script
              : number == 54000 ? source("base.def")
              : number == 54300 ? source("players.def")
              : number == 54301 ? source("wilds.def")
                                : std::string();
        return !out.empty();
    }
    std::string language_text(int) const override { return {}; }
};

// A fresh world of 8 players on a blank 255 x 255 map with the script parsed and completed.
struct Sample_Game {
    std::unique_ptr<Sample_World> world = std::make_unique<Sample_World>();
    std::unique_ptr<Sample_Module> module;
    // Stays false on each early return, and module is still null after the first two.
    bool ok = false;
    explicit Sample_Game(const char* name, uint32_t seed) {
        const char* build = std::getenv("TARNHOLT_BUILD_DIR");
        const std::string data = std::string(build ? build : ".") + "/game/data/kolvi_x1.dat";
        if (!world->load_data_file(data.c_str(), nullptr, nullptr)) return;
        // Takes civilization 1 when there are at least two, otherwise 0, so the index stays in
        // range.
        if (!world->new_blank_map_game(8, 255, 255, seed, world->civilization_count() > 1 ? 1 : 0)) return;
        module = std::make_unique<Sample_Module>(name);
        module->take_world_setup(world.get());
        module->set_map(world->map.get());
        module->allocate_work_grids();
        module->reset_parameters();
        module->register_commands();
        // Seeding after the setup keeps draws made during setup from shifting those of the script
        // and the stages.
        VOK_Random::set_state(seed);
        module->load_resource_script(0, nullptr);
        ok = !module->script.empty();
    }
    // The module goes first because it was given pointers to the world and its map; the objects
    // are then killed while their players still exist.
    ~Sample_Game() {
        module.reset();
        for (auto& p : world->players)
            if (p) p->kill_all_objects();
    }
};

void BM_RandomMap_SampleObjects(benchmark::State& state) {
    const char* name = samples[state.range(0)];
    uint32_t seed = 1;
    size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<Sample_Game>(name, seed++);
        if (!game->ok) {
            state.SkipWithError("the sample data file or script is missing");
            return;
        }
        VOK_Sim_Scope scope(&game->world->sim_context());
        Sample_Module& m = *game->module;
        m.post_pass();
        // Clears the object bit from the full mask, leaving that stage to the timed run below.
        m.run_stages(VOK_Random_Map_Script_Module::stage_all & ~VOK_Random_Map_Script_Module::stage_objects);
        // The object module is built on this block, so the land points must be copied in
        // beforehand.
        m.object_block.land_point_count = m.land_point_count;
        std::copy(m.land_points, m.land_points + m.land_point_count, m.object_block.land_points);
        auto objects = std::make_unique<VOK_Random_Map_Object_Module>(m.map, nullptr, game->world.get(),
                                                                      &m.object_block, true);
        state.ResumeTiming();
        objects->run();
        state.PauseTiming();
        // Read before the module is freed; the counter reports the last iteration only.
        made = objects->made.size();
        objects.reset();
        game.reset();
        // The next iteration opens with PauseTiming, which expects a running timer.
        state.ResumeTiming();
    }
    state.counters["objects"] = double(made);
    state.SetLabel(name);
}
// Both ends of the range are included, so 0 to 3 must match the indexes of samples. Three
// iterations use seeds 1, 2 and 3.
BENCHMARK(BM_RandomMap_SampleObjects)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RandomMap_SampleMap(benchmark::State& state) {
    const char* name = samples[state.range(0)];
    uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<Sample_Game>(name, seed++);
        if (!game->ok) {
            state.SkipWithError("the sample data file or script is missing");
            return;
        }
        VOK_Sim_Scope scope(&game->world->sim_context());
        state.ResumeTiming();
        // Unlike the object benchmark, the post-pass is inside the timed part.
        game->module->post_pass();
        game->module->run_stages();
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    state.SetLabel(name);
}
BENCHMARK(BM_RandomMap_SampleMap)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace random_map_sample_bench
