// Reads arbitrary bytes as a computer player's rule script with loads from a small in-memory folder
// (the input's NUL bytes separate "main", "a", "b", "c"; the first byte picks the civilization and
// the generator's seed), against the game's whole vocabulary, then runs a pass over the rules read
// for player 1 of a world of four bare players.
#include "Engine/ai/rule_parser.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/ai/morak_ai_vocabulary.h"

#include <map>
#include <memory>
#include <string>

namespace {

struct Fuzz_Source : VOK_Script_Source {
    std::map<std::string, std::string> files;
    int read(const char* name, std::string& text) override {
        auto it = files.find(name);
        if (it == files.end()) return 0;
        text = it->second;
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    VOK_Sim_Context sim;
    VOK_Sim_Scope scope(&sim);
    VOK_Random::set_state(data[0]);
    // One world for the process: the keywords read it and change nothing of it.
    static VOK_Game_World& world = *[] {
        auto* w = new VOK_Game_World;
        for (int p = 0; p < 5; ++p)
            w->players.push_back(std::make_unique<VOK_Player>(w, p, static_cast<uint8_t>(p)));
        w->players[1]->set_diplomacy_stance(2, 3);
        w->players[3]->computer_player = 1;
        return w;
    }();
    VOK_Rule_Parser parser;
    MORAK_AI_Shared_State shared;
    shared.create(&world, &parser);
    MORAK_AI_Script_Context context;
    context.world = &world;
    context.shared = &shared;
    context.parser = &parser;
    parser.set_callback_context(&context);
    ai_register_script_vocabulary(context, parser);
    ai_register_actions(context, parser);
    parser.refresh_facts();
    parser.define_symbol("DEFINED");
    context.stand_in_answer = [](int keyword, const int32_t* p) { return (keyword + p[0] + p[1]) & 1; };
    Fuzz_Source source;
    static const char* const names[] = {"main", "a", "b", "c"};
    size_t start = 1, file = 0;
    for (size_t i = 1; i <= size && file < 4; ++i)
        if (i == size || data[i] == 0) {
            source.files[names[file++]] = std::string(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    const int slot = parser.open_rule_set(VOK_Rule_Store::player_rules);
    parser.define_set_constant(slot, "my-player-number", 1);
    VOK_Script_Error error;
    parser.load_script(1, data[0] % 10, slot, "main", source, error);
    if (error.file_name[sizeof error.file_name - 1] != 0 || error.text[sizeof error.text - 1] != 0) __builtin_trap();
    for (int i = 0; i < parser.rule_set(slot)->count; ++i)
        if (!VOK_Rule_Store::rule_is_well_formed(parser.rule_set(slot)->rules[static_cast<size_t>(i)])) __builtin_trap();
    ai_set_current_player(context, world.get_player(1));
    ai_set_current_build_player(context, world.get_player(1));
    int32_t result = 0;
    parser.evaluate_rules(slot, &result);
    return 0;
}
