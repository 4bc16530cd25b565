// The tactical module's building tasks on the small town grown to 100 civilians and 30 unfinished
// buildings (paths stubbed: every place reachable): the civilian choice for a point, and a
// help-build pass when every civilian is already tasked (the builders' scan, then nobody to send).
#include "Engine/foundation/sim_context.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"

#include <benchmark/benchmark.h>

namespace tac_ai_orders_bench {
namespace {

constexpr int16_t store_type = 82;

struct Busy_Town : ai_town_test::Town {
    MORAK_TacAIModule* m = nullptr;
    Busy_Town() {
        if (!ready) return;
        MORAK_Player* me = player(1);
        auto t = building_test::building_type(store_type, 18, 1.0f, 10, 100);
        t->enabled = 1;
        me->master_types[store_type] = std::move(t);
        for (int i = 0; i < 97; ++i)
            finished(me, ai_town_test::worker, 2.0f + static_cast<float>(i % 36), 30.0f + static_cast<float>(i / 36));
        for (int i = 0; i < 30; ++i)
            me->make_object(store_type, 3.5f + static_cast<float>((i % 10) * 3), 20.5f + static_cast<float>((i / 10) * 3),
                            0.0f, 0);
        m = &me->playerAI->tactical;
        m->reach_test = [](int32_t, int32_t, float, float) { return 1; };
        m->set_strategic_number(sn_cap_civilian_builders, 1000);
        world.world_time = 100000;
    }
};

void BM_NearestCivilianOf100(benchmark::State& state) {
    Busy_Town t;
    VOK_Sim_Scope scope(t.world.sim_context());
    for (auto _ : state)
        benchmark::DoNotOptimize(t.m->find_nearest_civilian(20, 20));
    state.counters["civilians"] = t.m->civilian_count();
}
BENCHMARK(BM_NearestCivilianOf100);

void BM_HelpBuildPassNobodyFree(benchmark::State& state) {
    Busy_Town t;
    VOK_Sim_Scope scope(t.world.sim_context());
    for (int32_t i = 0; i < t.m->civilian_count(); ++i)
        t.m->record_tasked(t.m->civilians().get(i));
    for (auto _ : state)
        t.m->help_build_phase();
    state.counters["buildings"] = static_cast<double>(t.player(1)->playerAI->information.own_buildings().count());
}
BENCHMARK(BM_HelpBuildPassNobodyFree);

} // namespace
} // namespace tac_ai_orders_bench
