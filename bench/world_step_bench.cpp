// A whole world step of a busy game and the pass that ends every step settling the units' seen masks
// and tile object index entries to the map's sight. The game: world-run's battle of eight players of
// 200 units with unit AIs on the sample data (255 x 255, visible maps of their own), played for two
// game minutes in fixed 100 ms steps, so that the armies are on the move and the sight changes with
// them. The world is made once and goes on playing through the step benchmark. Counters: "objects"
// the objects the settling pass walks.
#include "Engine/objects/object_list.h"
#include "Engine/world/player.h"
#include "bench/battle_world.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace world_step_bench {
namespace {

// The game's clock: 100 ms a step, so that no step waits for the platform clock.
long long busy_step = 0;
uint32_t busy_clock() {
    return static_cast<uint32_t>(busy_step * 100);
}

struct Busy_Game {
    std::unique_ptr<Bench_Battle_World> world;
    std::unique_ptr<World_Run_Units> units;
    bool ok = false;

    Busy_Game() {
        World_Run_Units_Options o;
        o.army = 200;
        o.unit_ai = true;
        o.stance_given = true;
        world = bench_battle_world(8, o, busy_clock, units);
        if (!world) return;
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
