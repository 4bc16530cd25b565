// The computer player's answers: one attack answered near the town by 200 soldiers and 100
// civilians (every candidate collected and tested, the send loop ordering them), and one whole town
// defence pass over 200 soldiers and 30 groups. Route searches are stubbed: every unit reaches.
#include "Engine/world/command_processor.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"
#include "Game/units/building_test_support.h"
#include "Platform/clock.h"

#include <benchmark/benchmark.h>

namespace tac_defend_bench {
namespace {

using namespace ai_town_test;

constexpr int16_t bench_sword = 30, bench_works = 79;

int always_reaches(VOK_Static_Object*, const VOK_Static_Object*, float) {
    return 1;
}

// The answer's send loop stops once its time budget has passed: a clock that stands still lets every
// run do the whole work, so that runs (and instruction counts under a profiler) compare.
uint32_t still_clock() {
    return 0;
}

struct Still_Clock {
    Still_Clock() { plat_set_clock(still_clock); }
    ~Still_Clock() { plat_set_clock(nullptr); }
};

// Player 1's town with 200 soldiers and 100 civilians; player 2 has a soldier and a works in it.
struct Defended_Town {
    Town town;
    MORAK_TacAIModule* m = nullptr;
    int32_t enemy = -1;
    Defended_Town() {
        for (int n = 1; n <= 2; ++n) {
            MORAK_Player* p = town.player(n);
            auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(bench_sword, 70, 40);
            t->object_class = 32;
            t->size_x = t->size_y = 0.25f;
            t->missile_type_id = -1;
            t->default_task = -1;
            p->master_types[bench_sword] = std::move(t);
            p->master_types[bench_works] = building_test::building_type(bench_works, 6, 1.0f, 10, 100);
        }
        MORAK_Player* me = town.player(1);
        me->master_types[command_centre]->object_class = 18;
        me->playerAI->information.object_gained(town.world.get_object(town.centre_id));
        m = &me->playerAI->tactical;
        m->set_strategic_number(sn_maximum_town_size, 30);
        m->set_reach_test(always_reaches);
        for (int i = 0; i < 300; ++i) {
            const float x = 2.0f + static_cast<float>(i % 36), y = 16.0f + static_cast<float>(i / 36);
            Town::finished(me, i < 200 ? bench_sword : worker, x, y);
        }
        enemy = Town::finished(town.player(2), bench_sword, 20.0f, 12.0f)->id;
        VOK_Static_Object* works = Town::finished(town.player(2), bench_works, 24.0f, 12.0f);
        me->playerAI->information.remember_object(works, 0);
        me->playerAI->information.refresh_town_threats_now();
        for (int g = 0; g < 30; ++g) {
            AIGroup* group = m->create_group(group_land_attack);
            group->add_unit(m->soldiers().get(g), 0);
            group->centre[0] = 12.0f, group->centre[2] = 12.0f;
            group->action = action_idle;
        }
    }
    void drain() {
        town.world.command_processor->flush_unit_ai_orders();
        town.sent();
        m->forget_update_lists();
    }
};

void BM_TacAttackResponse200Soldiers100Civilians(benchmark::State& state) {
    Defended_Town d;
    VOK_Sim_Scope scope(d.town.world.sim_context());
    const Still_Clock still;
    int orders = 0;
    for (auto _ : state) {
        orders = d.m->handle_notification(d.town.centre_id, d.town.centre_id, 513, d.enemy, 0, 0);
        benchmark::DoNotOptimize(orders);
        state.PauseTiming();
        d.drain();
        state.ResumeTiming();
    }
    state.counters["soldiers"] = d.m->soldier_count();
    state.counters["civilians"] = d.m->civilian_count();
    state.counters["orders"] = orders;
}
BENCHMARK(BM_TacAttackResponse200Soldiers100Civilians)->Unit(benchmark::kMicrosecond);

void BM_TacTownDefencePass200Units30Groups(benchmark::State& state) {
    Defended_Town d;
    VOK_Sim_Scope scope(d.town.world.sim_context());
    int orders = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.m->town_defence_phase(timeGetTime(), 1u << 30));
        orders = d.m->town_defence_count();
        state.PauseTiming();
        d.drain();
        for (int g = 0; g < d.m->group_count(); ++g)
            d.m->group_at(g)->action = action_idle, d.m->group_at(g)->target_id = -1;
        state.ResumeTiming();
    }
    state.counters["groups"] = d.m->group_count();
    state.counters["retargeted"] = orders;
}
BENCHMARK(BM_TacTownDefencePass200Units30Groups)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tac_defend_bench
