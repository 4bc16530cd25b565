// Whole battles of world-run's harness on the sample data: every subsystem in (paths and movement,
// actions, combat, missiles, visibility, the unit AIs' turns, the harness's orders every 20 steps).
// Two players of 200 units on an open 255 x 255 map for five simulated minutes (the armies meet
// after about two), and eight players of 200 with unit AIs for ten, in fixed 100 ms steps. The
// counters: "x_real_time" simulated time over the run's processor time (the machine may be shared),
// "slowest_step_ms" the longest step in processor time, "living" the units left.
#include "bench/battle_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

namespace battle_bench {
namespace {

// The battle's clock: 100 ms a step, as world-run's, so that no step waits for the platform clock.
long long battle_step = 0;
uint32_t battle_clock() {
    return static_cast<uint32_t>(battle_step * 100);
}

// A world of the sample data with its battle placed; none when the data file is missing.
std::unique_ptr<Bench_Battle_World> battle(int players, int army, bool unit_ai,
                                           std::unique_ptr<World_Run_Units>& units) {
    battle_step = 0;
    World_Run_Units_Options o;
    o.army = army;
    o.unit_ai = unit_ai;
    o.stance = unit_ai ? 0 : 3;
    o.stance_given = unit_ai;
    return bench_battle_world(players, o, battle_clock, units);
}

void BM_Battle(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const bool unit_ai = state.range(1) != 0;
    const long long steps = state.range(2);
    double seconds = 0.0, slowest = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<World_Run_Units> units;
        std::unique_ptr<Bench_Battle_World> w = battle(players, 200, unit_ai, units);
        if (!w) {
            state.SkipWithError("the sample data file cannot be read: build the content first");
            return;
        }
        state.ResumeTiming();
        const std::clock_t began = std::clock();
        for (long long step = 1; step <= steps; ++step) {
            const std::clock_t step_began = std::clock();
            battle_step = step;
            units->before_step(step);
            w->update();
            slowest = std::max(slowest, static_cast<double>(std::clock() - step_began) / CLOCKS_PER_SEC);
        }
        seconds += static_cast<double>(std::clock() - began) / CLOCKS_PER_SEC;
        state.PauseTiming();
        long living = 0;
        for (int p = 1; p <= players; ++p)
            living += units->living_units(p);
        state.counters["living"] = static_cast<double>(living);
        units.reset();
        w.reset();
        state.ResumeTiming();
    }
    const double simulated = static_cast<double>(state.iterations()) * static_cast<double>(steps) * 0.1;
    state.counters["x_real_time"] = seconds > 0.0 ? simulated / seconds : 0.0;
    state.counters["slowest_step_ms"] = slowest * 1000.0;
}
BENCHMARK(BM_Battle)
    ->Args({2, 0, 3000})
    ->Args({2, 1, 3000})
    ->Args({8, 1, 6000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace battle_bench
