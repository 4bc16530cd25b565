#pragma once
// The benchmarks' battle worlds: world-run's battle harness on the sample data, an open 255 x 255 map
// played in fixed 100 ms steps on the benchmark's own clock.
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "tools/world_run_units.h"

#include <cstdint>
#include <memory>
#include <string>

struct Bench_Battle_World : MORAK_World {
    Bench_Battle_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

// A world of `players` players with their battle placed: the options give the armies (size, unit AIs,
// stance); their units are of type 44. None when the data file cannot be read or the battle not placed.
inline std::unique_ptr<Bench_Battle_World> bench_battle_world(int players, World_Run_Units_Options options,
                                                              uint32_t (*clock)(),
                                                              std::unique_ptr<World_Run_Units>& units) {
    auto w = std::make_unique<Bench_Battle_World>();
    w->clock = clock;
    if (!w->load_data_file(TARNHOLT_SAMPLE_DATA, nullptr, nullptr)) return nullptr;
    w->set_game_speed(1.0f);
    if (!w->new_blank_map_game(players, 255, 255, 7, 1)) return nullptr;
    options.battle = true;
    options.unit_type = 44;
    units = std::make_unique<World_Run_Units>(*w, options, 7u);
    std::string error;
    if (!units->place(error)) return nullptr;
    w->forced_step = 1;
    w->forced_step_length = 100;
    return w;
}
