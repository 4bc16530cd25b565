// The computer player's group formation: the land set-up and fill of 200 soldiers (2 explore groups
// and 10 attack groups of up to 20, each filled from the ungrouped soldiers' clusters), made afresh on
// every iteration.
#include "Engine/objects/objects_test_support.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <benchmark/benchmark.h>

namespace tac_groups_bench {
namespace {

using namespace ai_town_test;

void BM_TacLandSetUpAndFill200Soldiers(benchmark::State& state) {
    Town town;
    MORAK_Player* me = town.player(1);
    MORAK_TacAIModule& m = me->playerAI->tactical;
    VOK_Sim_Scope scope(town.world.sim_context());
    constexpr int16_t infantry = 600;
    auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(infantry, 70, 25);
    t->object_class = 32;
    t->size_x = t->size_y = 0.25f;
    t->speed = 1.0f;
    me->master_types[infantry] = std::move(t);
    for (int i = 0; i < 200; ++i)
        me->make_object(infantry, 2.0f + static_cast<float>(i % 20), 20.0f + static_cast<float>(i / 20), 0.0f,
                        1);
    m.set_strategic_number(sn_do_not_scale_for_difficulty_level, 1);
    m.set_strategic_number(42, 2);  // explore groups
    m.set_strategic_number(43, 1);  // their size
    m.set_strategic_number(36, 10); // attack groups
    m.set_strategic_number(sn_minimum_attack_group_size, 15);
    m.set_strategic_number(sn_maximum_attack_group_size, 20);
    m.set_strategic_number(98, 5);   // size randomness
    m.set_strategic_number(230, 20); // form distance
    for (auto _ : state) {
        m.delete_groups_of_type(-1);
        m.setup_land_groups();
        m.fill_land_groups();
        benchmark::DoNotOptimize(m.land_attack_unit_count());
    }
    state.counters["groups"] = m.group_count();
    state.counters["grouped"] = m.land_attack_unit_count() + m.land_explorer_count();
}
BENCHMARK(BM_TacLandSetUpAndFill200Soldiers)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tac_groups_bench
