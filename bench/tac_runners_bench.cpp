// The computer player's group runners: 40 LandAttack groups of 5 units (200 units) started and then
// followed in one pass each, every group choosing its target through the target search (paths
// answered by a stub) among 20 remembered enemy buildings.
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"
#include "Platform/clock.h"

#include <benchmark/benchmark.h>

namespace tac_runners_bench {
namespace {

using namespace ai_town_test;

// Every target reachable on foot.
struct Open_Paths : MORAK_Target_Paths {
    int reach(VOK_Moving_Object*, VOK_Static_Object*, float, const std::vector<MORAK_Avoid_Area>&) override {
        return 1;
    }
};

// Both modules are handed the address of the paths member, so an Attack_Town has to stay where it
// was built while they use it.
struct Attack_Town {
    Town town;
    Open_Paths paths;
    MORAK_TacAIModule* m = nullptr;
    Attack_Town() {
        MORAK_Player* me = town.player(1);
        m = &me->playerAI->tactical;
        m->set_runner_paths(&paths);
        me->playerAI->information.set_target_paths(&paths);
        m->set_strategic_number(sn_attack_group_gather_spacing, 40);
        m->set_strategic_number(sn_initial_attack_delay_type, 0);
        m->note_attack_delay_event(2);
        town.player(2)->master_types[house]->object_class = 18;
        // The twenty buildings stand in rows of five from (30, 30): i = 7 gives column 2 of row 1,
        // so (32, 31).
        for (int i = 0; i < 20; ++i) {
            VOK_Static_Object* o = Town::finished(town.player(2), house, 30.0f + static_cast<float>(i % 5),
                                                  30.0f + static_cast<float>(i / 5));
            me->playerAI->information.remember_object(o, 0);
        }
        me->playerAI->information.recount_players(1, 0);
        m->choose_target_players();
        for (int g = 0; g < 40; ++g) {
            AIGroup* group = m->create_group(group_land_attack);
            for (int i = 0; i < 5; ++i) {
                // The 200 soldiers fill rows of twenty, four groups to a row: group 5, unit 2 is
                // number 27, so it stands at (9, 3).
                const float x = 2.0f + static_cast<float>((g * 5 + i) % 20);
                const float y = 2.0f + static_cast<float>((g * 5 + i) / 20);
                if (VOK_Static_Object* o = Town::finished(me, soldier, x, y)) group->add_unit(o->id, 0);
            }
            // The wanted size equals the five units just added, so a group whose units were all
            // made is already full.
            group->wanted_size = 5;
            group->gather_position[0] = 12.0f, group->gather_position[1] = 7.0f;
        }
        m->update_groups();
        town.world.ai_budget = 1 << 30;
    }
};

void BM_TacRunnersStartAndAttack40Groups(benchmark::State& state) {
    Attack_Town a;
    VOK_Sim_Scope scope(a.town.world.sim_context());
    for (auto _ : state) {
        // Put every group back to idle with no active task, so that each iteration measures the
        // start again and not only the following of groups already under way.
        for (int n = 0; n < a.m->group_count(); ++n) {
            AIGroup* g = a.m->group_at(n);
            g->action = action_idle;
            g->task_active = 0;
        }
        a.m->task_land_groups(timeGetTime(), 1u << 30);
        a.m->run_land_groups(timeGetTime(), 1u << 30);
        // This runs with the timer on, so its cost is part of the reported time.
        a.town.sent();
    }
    // Counted once after the last iteration, from the targets the groups then hold; -1 means no
    // target, so 40 means that every group has one.
    int attacking = 0;
    for (int n = 0; n < a.m->group_count(); ++n)
        attacking += a.m->group_at(n)->target_id != -1;
    state.counters["attacking"] = attacking;
}
BENCHMARK(BM_TacRunnersStartAndAttack40Groups)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tac_runners_bench
