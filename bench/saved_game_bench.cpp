// Saved games of a late game: 8 players of 200 units each on a 255 x 255 map of the sample data,
// every tile explored by every player, stepped a little. Reported: the time of one save (the whole
// file into memory) and of one load (from memory into a world that read the data file), with the
// file's size and the inflated size; and the time the sample data file takes to load into a new world
// (every tool run and every test world pays it).
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/player.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace saved_game_bench {
namespace {

std::string sample_data() {
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    return std::string(build ? build : ".") + "/game/data/kolvi_x1.dat";
}

uint32_t fixed_clock() {
    return 5000;
}

struct Sample_World : MORAK_World {
    Sample_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
        clock = fixed_clock;
    }
};

struct Late_Game {
    Sample_World world;
    std::vector<uint8_t> file;
    bool ok = false;
    Late_Game() {
        if (!world.load_data_file(sample_data().c_str(), nullptr, nullptr)) return;
        if (!world.new_blank_map_game(8, 255, 255, 9, world.civilization_count() > 1 ? 1 : 0)) return;
        world.forced_step = 1;
        for (int p = 1; p <= 8; ++p) {
            VOK_Player* player = world.get_player(p);
            VOK_Master_Static_Object* type = player->get_master_type(83);
            if (!type) return;
            // Units of the engine's moving level; the world's objects own them.
            for (int i = 0; i < 200; ++i)
                new VOK_Moving_Object(type, player, 2.5f + float((i * 7 + p * 31) % 250),
                                      2.5f + float((i * 13 + p * 17) % 250), 0.0f, 1);
        }
        if (VOK_Unified_Visible_Map* v = world.map->unified_visible_map.get())
            for (uint32_t& c : v->cells)
                c = 0x01FF0000u;
        for (int s = 0; s < 20; ++s)
            world.update();
        ok = world.save_game_memory(&file) == 1;
    }
};

Late_Game& late_game() {
    static Late_Game game;
    return game;
}

size_t inflated_size(const std::vector<uint8_t>& file) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::vector<uint8_t> out(1 << 20);
    z.next_in = const_cast<uint8_t*>(file.data());
    z.avail_in = static_cast<uInt>(file.size());
    size_t total = 0;
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
    }
    inflateEnd(&z);
    return total;
}

void BM_SaveLateGame(benchmark::State& state) {
    Late_Game& g = late_game();
    if (!g.ok) {
        state.SkipWithError("the sample data file is missing or the game could not be made");
        return;
    }
    std::vector<uint8_t> out;
    for (auto _ : state) {
        g.world.save_game_memory(&out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_bytes"] = static_cast<double>(out.size());
    state.counters["inflated_bytes"] = static_cast<double>(inflated_size(out));
}
BENCHMARK(BM_SaveLateGame)->Unit(benchmark::kMillisecond);

void BM_LoadLateGame(benchmark::State& state) {
    Late_Game& g = late_game();
    if (!g.ok) {
        state.SkipWithError("the sample data file is missing or the game could not be made");
        return;
    }
    Sample_World loaded;
    if (!loaded.load_data_file(sample_data().c_str(), nullptr, nullptr)) {
        state.SkipWithError("the sample data file is missing");
        return;
    }
    for (auto _ : state) {
        if (!loaded.load_game_memory(g.file.data(), g.file.size())) {
            state.SkipWithError(("the late game does not load: " + loaded.load_error()).c_str());
            return;
        }
    }
    state.counters["file_bytes"] = static_cast<double>(g.file.size());
}
BENCHMARK(BM_LoadLateGame)->Unit(benchmark::kMillisecond);

void BM_LoadDataFile(benchmark::State& state) {
    for (auto _ : state) {
        Sample_World world;
        if (!world.load_data_file(sample_data().c_str(), nullptr, nullptr)) {
            state.SkipWithError("the sample data file is missing");
            return;
        }
    }
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace saved_game_bench
