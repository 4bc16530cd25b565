// A whole world step of a busy game and the pass that ends every step settling the units' seen masks
// and tile object index entries to the map's sight. The game: world-run's battle of eight players of
// 200 units with unit AIs on the sample data (255 x 255, visible maps of their own), played for two
// game minutes in fixed 100 ms steps, so that the armies are on the move and the sight changes with
// them. The world is made once and goes on playing through the step benchmark. Counters: "objects"
// the objects the settling pass walks.
#include "Engine/objects/object_list.h"
#include "Engine/world/player.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "tools/world_run_units.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace world_step_bench {
namespace {

struct Busy_World : MORAK_World {
    Busy_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

// The game's clock: 100 ms a step, so that no step waits for the platform clock.
long long busy_step = 0;
uint32_t busy_clock() {
    return static_cast<uint32_t>(busy_step * 100);
}

struct Busy_Game {
    std::unique_ptr<Busy_World> world;
    std::unique_ptr<World_Run_Units> units;
    bool ok = false;

    Busy_Game() {
        world = std::make_unique<Busy_World>();
        world->clock = busy_clock;
        if (!world->load_data_file(TARNHOLT_SAMPLE_DATA, nullptr, nullptr)) return;
        world->set_game_speed(1.0f);
        if (!world->new_blank_map_game(8, 255, 255, 7, 1)) return;
        World_Run_Units_Options o;
        o.battle = true;
        o.army = 200;
        o.unit_ai = true;
        o.stance_given = true;
        o.unit_type = 44;
        units = std::make_unique<World_Run_Units>(*world, o, 7u);
        std::string error;
        if (!units->place(error)) return;
        world->forced_step = 1;
        world->forced_step_length = 100;
        for (int s = 0; s < 1200; ++s)
            step();
        ok = true;
    }
    void step() {
        ++busy_step;
        units->before_step(busy_step);
        world->update();
    }
    int objects() const {
        int n = 0;
        for (int p = 0; p < world->player_count(); ++p)
            if (const VOK_Player* player = world->get_player(p))
                for (const VOK_Object_List* list : {player->objects.get(), player->dormant_objects.get()})
                    if (list) n += static_cast<int>(list->entries.size());
        return n;
    }
};

Busy_Game& busy_game() {
    static Busy_Game game;
    return game;
}

void BM_BusyWorldStep(benchmark::State& state) {
    Busy_Game& g = busy_game();
    if (!g.ok) {
        state.SkipWithError("the sample data file cannot be read or the battle not placed");
        return;
    }
    for (auto _ : state)
        g.step();
    state.counters["objects"] = g.objects();
}
BENCHMARK(BM_BusyWorldStep)->Unit(benchmark::kMicrosecond);

void BM_SettleSeenMasks(benchmark::State& state) {
    Busy_Game& g = busy_game();
    if (!g.ok) {
        state.SkipWithError("the sample data file cannot be read or the battle not placed");
        return;
    }
    // After a step, as the step itself does it; a pass changes nothing the next one would see.
    g.step();
    for (auto _ : state)
        g.world->settle_seen_masks(true);
    state.counters["objects"] = g.objects();
}
BENCHMARK(BM_SettleSeenMasks)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace world_step_bench
