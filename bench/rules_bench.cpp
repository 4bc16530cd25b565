// The computer players' rule engine: a pass over a set of 2000 rules with the stand-in facts (each
// rule two or three conditions, a list or a wildcard among them, about one in four firing); loading a
// 2000-rule script from memory; and the eight sets of a full game evaluated in one world step.
#include "Engine/ai/rule_parser.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/ai/morak_ai_vocabulary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace rules_bench {
namespace {

struct Text_Source : VOK_Script_Source {
    std::string text;
    int read(const char*, std::string& out) override {
        out = text;
        return 1;
    }
};

std::string rules_script(int rules) {
    static const char* const forms[] = {
        "(defrule (food-amount > %d) (can-train ut-soldier) => (train ut-soldier))\n",
        "(defrule (or-list 2 (game-time > %d) (current-age >= 2)) (not (soldier-count > 20)) => (set-goal 1 2) "
        "(set-goal 2 1))\n",
        "(defrule (players-population any-enemy > %d) => (set-stance this-any-enemy enemy))\n",
        "(defrule (and (strategic-number sn-percent-civilian-gatherers >= %d) (true)) (goal 1 2) => (set-signal 3))\n",
    };
    std::string text;
    char line[256];
    for (int i = 0; i < rules; ++i) {
        std::snprintf(line, sizeof line, forms[i % 4], i % 17);
        text += line;
    }
    return text;
}

// No rule names a string: the store's 2500 strings would not hold eight sets' worth.
// A rule system over a world of the nature player and four bare players, player 1 current.
struct Rules {
    VOK_Game_World world;
    VOK_Rule_Parser parser;
    MORAK_AI_Shared_State shared;
    MORAK_AI_Script_Context context;
    Text_Source source;
    Rules() {
        for (int p = 0; p < 5; ++p)
            world.players.push_back(std::make_unique<VOK_Player>(&world, p, 1));
        world.players[1]->set_diplomacy_stance(2, 3);
        world.players[1]->set_diplomacy_stance(3, 3);
        shared.create(&world, &parser);
        context.world = &world;
        context.shared = &shared;
        context.parser = &parser;
        parser.set_callback_context(&context);
        ai_register_script_vocabulary(context, parser);
        ai_register_actions(context, parser);
        parser.refresh_facts();
        parser.register_constant("ut-soldier", 306);
        context.stand_in_answer = [](int keyword, const int32_t* p) { return (keyword + p[0] + p[1]) % 3 == 0; };
        source.text = rules_script(VOK_Rule_Store::player_rules);
    }
    int load() {
        const int slot = parser.open_rule_set(VOK_Rule_Store::player_rules);
        VOK_Script_Error error;
        return slot >= 0 && parser.load_script(1, 1, slot, "bench", source, error) ? slot : -1;
    }
    void pass(int slot) {
        ai_set_current_player(context, world.get_player(1));
        ai_set_current_build_player(context, world.get_player(1));
        int32_t result = 0;
        parser.evaluate_rules(slot, &result);
        benchmark::DoNotOptimize(result);
    }
};

void BM_RulePass2000(benchmark::State& state) {
    Rules r;
    const int slot = r.load();
    if (slot < 0) {
        state.SkipWithError("the script did not load");
        return;
    }
    for (auto _ : state)
        r.pass(slot);
    int32_t result = 0;
    r.parser.evaluate_rules(slot, &result);
    state.counters["fired"] = static_cast<double>(result >> 16);
}
BENCHMARK(BM_RulePass2000)->Unit(benchmark::kMicrosecond);

void BM_LoadScript2000(benchmark::State& state) {
    Rules r;
    const int slot = r.parser.open_rule_set(VOK_Rule_Store::player_rules);
    VOK_Script_Error error;
    for (auto _ : state) {
        r.parser.clear_rule_set(slot);
        if (!r.parser.load_script(1, 1, slot, "bench", r.source, error)) {
            state.SkipWithError("the script did not load");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(r.source.text.size());
}
BENCHMARK(BM_LoadScript2000)->Unit(benchmark::kMillisecond);

void BM_EightSetsOneStep(benchmark::State& state) {
    Rules r;
    int slots[8];
    for (int& s : slots) {
        s = r.load();
        if (s < 0) {
            state.SkipWithError("a script did not load");
            return;
        }
    }
    for (auto _ : state)
        for (int s : slots)
            r.pass(s);
}
BENCHMARK(BM_EightSetsOneStep)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace rules_bench
