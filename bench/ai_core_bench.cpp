// The computer player's core: choosing the next item of a build list of 200 items that the player
// cannot pay (the walk passes every item), and the computer players' work per world step of a game of
// eight computer players after five game minutes (rule passes of a small script; the information and
// tactical modules are still stand-ins), and the longest single step among them.
#include "Engine/foundation/sim_context.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/building_test_support.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <time.h>

namespace ai_core_bench {
namespace {

double thread_cpu_us() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

struct Ai_Game {
    MORAK_World world;
    std::string script;

    explicit Ai_Game(int players) {
        world_test::fill_definitions(world);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 64;
        settings.player_count = static_cast<int16_t>(players);
        world.new_blank_map_game(settings, 5);
        world.game_state = 0;
        script = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ai_core_bench.per";
        if (FILE* f = std::fopen(script.c_str(), "wb")) {
            std::fputs(
                "(defrule (true) => (enable-timer 1 5) (disable-self))\n"
                "(defrule (timer-triggered 1) => (disable-timer 1) (enable-timer 1 5) (set-signal 2))\n"
                "(defrule (true) => (set-shared-goal 1 7))\n",
                f);
            std::fclose(f);
        }
        world.ai_shared.script_file = script;
        for (int n = 1; n <= players; ++n) {
            auto* p = dynamic_cast<MORAK_Player*>(world.get_player(n));
            p->start_computer_player(1, "b", "c", "r");
            p->playerAI->strategy.set_script_names("bench", 1, "bench");
            p->playerAI->strategy.load_ai_script();
        }
    }
    ~Ai_Game() { std::remove(script.c_str()); }
    MORAK_PlayerAI& ai(int n) { return *dynamic_cast<MORAK_Player*>(world.get_player(n))->playerAI; }
    void step() {
        world.world_time += 100;
        for (int n = 1; n < world.player_count(); ++n)
            ai(n).update();
    }
};

void BM_BuildListNextItem200(benchmark::State& state) {
    Ai_Game game(1);
    VOK_Sim_Scope scope(game.world.sim_context());
    auto* p = dynamic_cast<MORAK_Player*>(game.world.get_player(1));
    MORAK_PlayerAI& ai = game.ai(1);
    ai.tactical.set_strategic_number(114, 1000000000);
    ai.tactical.set_strategic_number(115, 1000);
    for (int16_t id = 100; id < 300; ++id) {
        if (p->master_types.size() <= static_cast<size_t>(id))
            p->master_types.resize(static_cast<size_t>(id) + 1);
        auto t = building_test::building_type(id, 6, 1.5f, 10, 100);
        t->enabled = 1;
        t->costs[0] = {0, 100, 1, 0};
        p->master_types[static_cast<size_t>(id)] = std::move(t);
        ai.build.add_item_for_type(id, 0);
    }
    p->set_attribute(0, 0.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(ai.build.next_item(0));
    state.counters["items"] = static_cast<double>(ai.build.items().size());
}
BENCHMARK(BM_BuildListNextItem200);

// One world step's computer-player work: the eight players' updates.
void BM_EightComputerPlayersStep(benchmark::State& state) {
    Ai_Game game(8);
    VOK_Sim_Scope scope(game.world.sim_context());
    for (int i = 0; i < 3000; ++i)
        game.step();
    for (auto _ : state)
        game.step();
}
BENCHMARK(BM_EightComputerPlayersStep);

// The longest of the steps that follow the same five minutes: each iteration runs 200 steps (one
// rule pass of each player every 20) and the counter keeps the longest single step, as the thread's
// processor time so that a busy machine's preemptions do not count as work.
void BM_EightComputerPlayersLongestStep(benchmark::State& state) {
    Ai_Game game(8);
    VOK_Sim_Scope scope(game.world.sim_context());
    for (int i = 0; i < 3000; ++i)
        game.step();
    double longest = 0.0;
    for (auto _ : state)
        for (int i = 0; i < 200; ++i) {
            const double start = thread_cpu_us();
            game.step();
            longest = std::max(longest, thread_cpu_us() - start);
        }
    state.counters["longest_cpu_us"] = longest;
}
BENCHMARK(BM_EightComputerPlayersLongestStep)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ai_core_bench
