// The computer player's target search: a whole search (collecting, rating, scoring and ordering, then
// path tests answered by a stub that reaches only the last candidate) over 200 and over 2,000
// remembered enemy objects; and scoring and ordering a full table of 1024 candidates.
#include "Game/ai/ai_targets_test_support.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace inf_ai_targets_bench {
namespace {

using namespace ai_targets_test;

void BM_InfTargets_Evaluate_200(benchmark::State& state) {
    Target_Game g;
    if (!g.ready) {
        state.SkipWithError("no world");
        return;
    }
    g.soldiers(5, 2.5f, 2.5f);
    int32_t last = -1;
    for (int i = 0; i < 200; ++i) {
        const int16_t type = i % 10 == 0 ? type_tower : i % 7 == 0 ? type_house : type_soldier;
        last = g.enemy(2, type, 1.5f + static_cast<float>(i % 20), 6.5f + static_cast<float>(i / 20) * 1.5f);
    }
    g.paths.reachable = {last};
    g.world.ai_budget = 1000000;
    plat_set_clock([]() -> uint32_t { return 0; });
    int32_t found = -1;
    for (auto _ : state) {
        g.paths.tried.clear();
        found = g.evaluate(2);
        benchmark::DoNotOptimize(found);
    }
    plat_set_clock(nullptr);
    state.counters["tried"] = static_cast<double>(g.paths.tried.size());
    if (found != last) state.SkipWithError("the reachable target was not found");
}
BENCHMARK(BM_InfTargets_Evaluate_200)->Unit(benchmark::kMicrosecond);

// A whole search over 2,000 remembered enemy objects (the table takes the first 1024 as candidates),
// paths stubbed to reach only the last candidate.
void BM_InfTargets_Evaluate_2000(benchmark::State& state) {
    Target_Game g;
    if (!g.ready) {
        state.SkipWithError("no world");
        return;
    }
    g.soldiers(5, 2.5f, 2.5f);
    std::vector<int32_t> ids;
    for (int i = 0; i < 2000; ++i) {
        const int16_t type = i % 10 == 0 ? type_tower : i % 7 == 0 ? type_house : type_soldier;
        ids.push_back(g.enemy(2, type, 1.5f + static_cast<float>(i % 40) * 0.5f,
                              6.5f + static_cast<float>(i / 40) * 0.3f));
    }
    g.world.ai_budget = 1000000;
    plat_set_clock([]() -> uint32_t { return 0; });
    // Every path test fails but the last of the order's: count them once, then reach only that one.
    g.paths.reachable.clear();
    g.evaluate(2);
    const int32_t last = g.paths.tried.empty() ? -1 : g.paths.tried.back();
    g.paths.reachable = {last};
    int32_t found = -1;
    for (auto _ : state) {
        g.paths.tried.clear();
        found = g.evaluate(2);
        benchmark::DoNotOptimize(found);
    }
    plat_set_clock(nullptr);
    state.counters["candidates"] = static_cast<double>(g.info().target_table().count);
    state.counters["tried"] = static_cast<double>(g.paths.tried.size());
    if (found != last) state.SkipWithError("the reachable target was not found");
}
BENCHMARK(BM_InfTargets_Evaluate_2000)->Unit(benchmark::kMillisecond);

void BM_InfTargets_ScoreAndOrder_1024(benchmark::State& state) {
    MORAK_InfAIModule m(nullptr);
    MORAK_Target_Table& t = m.target_table();
    t.reset();
    for (int i = 0; i < MORAK_Target_Table::capacity; ++i) {
        MORAK_Target_Candidate& c = t.candidates[i];
        c.id = i;
        c.kill_time = static_cast<float>((i * 37) % 101);
        c.threat_time = static_cast<float>((i * 53) % 89);
        c.distance = static_cast<float>((i * 91) % 255);
        c.same_zone = static_cast<uint8_t>(i % 3 != 0);
        c.object_class = static_cast<int16_t>(i % 11 == 0 ? 6 : 12);
        c.wall = c.object_class == 6 ? 1 : 0;
        c.flag8 = static_cast<uint8_t>(i % 5 != 0);
        t.kill_min = std::min(t.kill_min, c.kill_time), t.kill_max = std::max(t.kill_max, c.kill_time);
        t.threat_min = std::min(t.threat_min, c.threat_time),
        t.threat_max = std::max(t.threat_max, c.threat_time);
        t.distance_min = std::min(t.distance_min, c.distance),
        t.distance_max = std::max(t.distance_max, c.distance);
        ++t.count;
    }
    for (auto _ : state) {
        m.score_target_candidates();
        m.order_target_candidates();
        benchmark::DoNotOptimize(t.order[0]);
    }
}
BENCHMARK(BM_InfTargets_ScoreAndOrder_1024)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace inf_ai_targets_bench
