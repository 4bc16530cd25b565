// Reads arbitrary bytes as a saved rule store followed by the shared script state, as a saved game
// holds them; a block that loads gets the vocabulary of its version and every rule set in use runs a
// pass for player 1 of a small town (a computer player with its buildings, workers, costs, market and
// neighbours, made afresh for each input), so the facts read a real player and the actions send their
// commands; then it saves: the bytes read come back the same length.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/ai/morak_ai_vocabulary.h"
#include "Game/world/morak_world.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 << 20) return 0;
    VOK_Sim_Context sim;
    VOK_Sim_Scope scope(&sim);
    ai_town_test::Town town;
    if (!town.ready) return 0;
    MORAK_World& world = town.world;
    MORAK_AI_Shared_State shared;
    Byte_Reader reader(data, size);
    VOK_Memory_In in(reader);
    if (!shared.load_rule_system(in, &world)) return 0;
    const size_t used = reader.position();
    const bool current = shared.state_version == MORAK_AI_Shared_State::written_state_version;
    VOK_Rule_Parser& parser = *shared.rules;
    ai_set_current_player(*shared.context(), world.get_player(1));
    ai_set_current_build_player(*shared.context(), world.get_player(1));
    for (int slot = 0; slot < parser.rule_set_count(); ++slot)
        parser.evaluate_rules(slot);
    Byte_Writer writer;
    VOK_Memory_Out out(writer);
    shared.save_rule_system(out);
    // What a pass changes lies in the rules' active flags and the state's tables: lengths stay.
    if (current && writer.data().size() != used) __builtin_trap();
    return 0;
}
