// The tactical module's civilians: the distribution and review of 125 gatherers at work (the steady
// state of a large economy), and the same 125 idle, each re-tasked to a site (path tests stubbed,
// the information module's site search real on one site of each resource).
#include "Engine/behaviour/unit_ai_module.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <benchmark/benchmark.h>

namespace tac_civ_bench {
namespace {

using namespace ai_town_test;

// Player 1's town with 125 civilians, each a gatherer of a resource, and a site of each resource.
struct Gatherer_Town {
    Town town;
    MORAK_TacAIModule* m = nullptr;
    Gatherer_Town() {
        MORAK_Player* me = town.player(1);
        m = &me->playerAI->tactical;
        for (int i = 0; m->civilian_count() < MORAK_TacAIModule::gatherer_capacity; ++i)
            Town::finished(me, worker, 2.0f + static_cast<float>(i % 30), 20.0f + static_cast<float>(i / 30));
        const int16_t classes[4] = {27, 31, 30, 29};
        for (int r = 0; r < 4; ++r) {
            auto k = objects_test::zero_type<MORAK_Master_Combat_Object>(static_cast<int16_t>(900 + r), 70, 25);
            k->object_class = classes[r];
            k->missile_type_id = -1;
            k->default_task = -1;
            me->master_types[static_cast<size_t>(900 + r)] = std::move(k);
            VOK_Static_Object* o = Town::finished(me, static_cast<int16_t>(900 + r), 35.0f, 5.0f + 8.0f * r);
            o->resource_amount = 500.0f;
            me->playerAI->information.add_site(o);
        }
        m->site_path_test = [](void*, VOK_Static_Object*, VOK_Static_Object*, int kind) { return kind == 0 ? 1 : 0; };
        const int percentages[4][2] = {{117, 40}, {120, 30}, {119, 20}, {118, 10}};
        for (const auto& p : percentages)
            m->set_strategic_number(p[0], p[1]);
        m->set_strategic_number(148, 20), m->set_strategic_number(149, 20);
        m->set_strategic_number(sn_percent_civilian_explorers, 0);
        m->set_strategic_number(sn_total_number_explorers, 0);
        const std::vector<int32_t> civilians = m->civilians().items();
        for (size_t i = 0; i < civilians.size(); ++i)
            m->add_gatherer(civilians[i], static_cast<int>(i % 4));
        m->evaluate_civilians();
        town.sent();
    }
    void set_activity(int32_t activity) {
        for (int32_t id : m->civilians().items())
            town.world.get_object(id)->get_unit_ai()->set_activity(activity);
    }
};

void BM_TacDistributionAndReview125Gatherers(benchmark::State& state) {
    Gatherer_Town g;
    g.set_activity(613);
    const std::vector<int32_t> civilians = g.m->civilians().items();
    int64_t handled = 0;
    for (auto _ : state) {
        g.m->compute_gatherer_distribution();
        for (int32_t id : civilians)
            handled += g.m->review_gatherer(id);
    }
    benchmark::DoNotOptimize(handled);
    state.counters["gatherers"] = g.m->gatherer_count();
}
BENCHMARK(BM_TacDistributionAndReview125Gatherers)->Unit(benchmark::kMicrosecond);

void BM_TacRetask125IdleGatherers(benchmark::State& state) {
    Gatherer_Town g;
    g.set_activity(-1);
    const std::vector<int32_t> civilians = g.m->civilians().items();
    int64_t handled = 0;
    for (auto _ : state) {
        g.m->clear_tasked();
        g.m->compute_gatherer_distribution();
        for (int32_t id : civilians) {
            // A quota gathered: each review chooses a resource anew.
            g.m->gatherer_entry_of(id)->gathered = 1000;
            handled += g.m->review_gatherer(id);
        }
        state.PauseTiming();
        g.town.sent();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(handled);
}
BENCHMARK(BM_TacRetask125IdleGatherers)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tac_civ_bench
