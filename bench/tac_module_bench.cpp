// The computer player's tactical module: the group upkeep of 40 groups of 40 units (every member
// looked up, its position summed, its activity read), a whole phase cycle with 200 units and 40 groups
// (the responses' steps still counting stand-ins), and the module's memory with 40 groups.
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <benchmark/benchmark.h>

namespace tac_module_bench {
namespace {

using namespace ai_town_test;

// Player 1's town with units of its own in 40 groups of units_per_group.
struct Grouped_Town {
    Town town;
    MORAK_TacAIModule* m = nullptr;
    explicit Grouped_Town(int units_per_group) {
        MORAK_Player* me = town.player(1);
        m = &me->playerAI->tactical;
        for (int g = 0; g < 40; ++g) {
            AIGroup* group = m->create_group(group_land_attack);
            for (int i = 0; i < units_per_group; ++i) {
                const float x = 2.0f + static_cast<float>((g * units_per_group + i) % 36);
                const float y = 2.0f + static_cast<float>((g * units_per_group + i) / 36 % 36);
                if (VOK_Static_Object* o = Town::finished(me, worker, x, y)) group->add_unit(o->id, 0);
            }
        }
    }
};

void BM_TacUpdateGroups40x40(benchmark::State& state) {
    Grouped_Town g(40);
    VOK_Sim_Scope scope(g.town.world.sim_context());
    for (auto _ : state) {
        g.m->update_groups();
        benchmark::DoNotOptimize(g.m->group_at(39)->centre[0]);
    }
    state.counters["groups"] = g.m->group_count();
}
BENCHMARK(BM_TacUpdateGroups40x40)->Unit(benchmark::kMicrosecond);

void BM_TacPhaseCycle200Units40Groups(benchmark::State& state) {
    Grouped_Town g(5);
    VOK_Sim_Scope scope(g.town.world.sim_context());
    g.town.world.world_time = 100000;
    for (auto _ : state) {
        // A budget no cycle spends: the call runs phases 0 to 23 and passes the turn.
        g.town.world.ai_budget = 1 << 30;
        g.m->run_phases();
    }
    state.counters["civilians"] = g.m->civilian_count();
}
BENCHMARK(BM_TacPhaseCycle200Units40Groups)->Unit(benchmark::kMicrosecond);

void BM_TacModuleMemory40Groups(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(sizeof(MORAK_TacAIModule));
    // The module itself and its 40 groups (each with its waypoint list object, points not counted).
    state.counters["bytes"] = static_cast<double>(sizeof(MORAK_TacAIModule) + 40 * sizeof(AIGroup));
}
BENCHMARK(BM_TacModuleMemory40Groups);

} // namespace
} // namespace tac_module_bench
