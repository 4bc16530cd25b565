// A rule pass of the standard random-game script for one computer player of an eight-player game of
// the sample data: the player owns a finished command centre, a house and ten workers; its facts read
// its counts, costs and offers and its actions send their commands (the modules that are not built
// yet answer their neutral values). The sample data file comes from TARNHOLT_BUILD_DIR and the script
// from TARNHOLT_SOURCE_DIR (default ..).
#include "Engine/ai/rule_parser.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/data/civilization.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/ai/morak_ai_vocabulary.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ai_keywords_bench {
namespace {

struct Sample_Game : MORAK_World {
    VOK_Comm_Handler comm;
    int slot = -1;
    MORAK_AI_Script_Context* c = nullptr;
    VOK_Rule_Parser* parser = nullptr;
    bool ok = false;

    Sample_Game() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
        const char* build = std::getenv("TARNHOLT_BUILD_DIR");
        const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
        const std::string data = std::string(build ? build : ".") + "/game/data/kolvi_x1.dat";
        const std::string scripts = std::string(source ? source : "..") + "/content/ai";
        if (!load_data_file(data.c_str(), nullptr, nullptr)) return;
        if (!new_blank_map_game(8, 120, 120, 9, civilization_count() > 1 ? 1 : 0)) return;
        game_state = 0;
        set_communications(&comm);
        if (auto* h = dynamic_cast<MORAK_Command_Handler*>(command_processor.get()))
            h->set_communications(&comm);
        auto* me = dynamic_cast<MORAK_Player*>(get_player(1));
        if (!me) return;
        me->start_computer_player(1, "b", "c", "r");
        if (!me->playerAI || !me->get_master_type(109) || !me->get_master_type(83)) return;
        make(me, 109, 20, 20);
        make(me, 70, 26, 20);
        for (int i = 0; i < 10; ++i)
            make(me, 83, 18.0f + i, 26);
        me->attributes[0] = 400, me->attributes[1] = 400, me->attributes[2] = 200, me->attributes[3] = 100;
        ai_shared.create_rule_system(this);
        c = ai_shared.context();
        parser = ai_shared.rules.get();
        if (!c || !parser) return;
        slot = parser->open_rule_set(VOK_Rule_Store::player_rules);
        if (slot < 0) return;
        parser->define_set_constant(slot, "my-player-number", 1);
        parser->define_set_constant(slot, "my-civ", me->culture);
        if (const VOK_Civilization* civ = civilizations[me->culture].get(); civ && civ->name[0])
            parser->define_set_symbol(slot,
                                      std::string(civ->name, strnlen(civ->name, sizeof civ->name)).c_str());
        VOK_Script_Folder folder(scripts);
        VOK_Script_Error error;
        ok = parser->load_script(1, me->culture, slot, "randomgame", folder, error) != 0;
    }
    static void make(MORAK_Player* p, int type, float x, float y) {
        if (VOK_Static_Object* o = p->make_object(type, x, y, 0.0f, 1); o && o->state != 2) o->set_state(2);
    }
    // One pass for player 1, as its strategy module runs it; the commands it sent are dropped.
    int32_t pass() {
        ai_set_current_player(*c, get_player(1));
        ai_set_current_build_player(*c, get_player(1));
        int32_t result = 0;
        parser->evaluate_rules(slot, &result);
        int length = 0;
        while (comm.next_command(&length)) {
        }
        return result;
    }
};

void BM_RandomGamePass(benchmark::State& state) {
    Sample_Game g;
    if (!g.ok) {
        state.SkipWithError("the sample data or the random-game script could not be loaded");
        return;
    }
    int32_t result = 0;
    for (auto _ : state) {
        result = g.pass();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rules"] = static_cast<double>(result & 0xFFFF);
    state.counters["fired"] = static_cast<double>(result >> 16);
}
BENCHMARK(BM_RandomGamePass)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ai_keywords_bench
