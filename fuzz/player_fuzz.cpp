// Feeds arbitrary bytes to the player's saved-game and scenario blocks, its victory conditions and a
// scenario's timed events, in a small world with players and objects to link to.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario_event_list.h"
#include "Engine/world/victory_conditions.h"

#include <cstdlib>

namespace {
VOK_Game_World& small_world() {
    static VOK_Game_World* world = [] {
        auto* w = new VOK_Game_World();
        w->players.resize(3);
        for (int i = 0; i < 3; ++i)
            w->players[static_cast<size_t>(i)] = std::make_unique<VOK_Player>(w, nullptr, i, "p", 0, true);
        for (int i = 1; i < 3; ++i) {
            auto* o = new VOK_Static_Object(nullptr, w->get_player(i), 1, 1, 0, 0);
            o->id = i;
            o->state = 2;
            w->get_player(i)->add_object(o, 0, 0);
        }
        return w;
    }();
    return *world;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VOK_Game_World& w = small_world();
    {
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        auto p = VOK_Player::VOK_Player_from_stream(in, &w, 1);
        if (p) {
            if (p->stances.size() != 3 || p->selection_count != 0) std::abort();
            Byte_Writer bw;
            VOK_Memory_Out out(bw);
            p->save(out);
        }
    }
    const int32_t map[9] = {0, 2, 1, -1, 5, 0, 1, 2, 3};
    for (int with_version = 0; with_version < 2; ++with_version) {
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        VOK_Victory_Conditions v(w.get_player(1));
        if (v.load(in, with_version ? nullptr : map, with_version != 0)) {
            v.update();
            for (auto& c : v.conditions)
                (void)v.get_condition_text(c);
            Byte_Writer bw;
            VOK_Memory_Out out(bw);
            v.save(out);
        }
    }
    for (float version : {1.01f, 1.05f, 1.08f, 1.21f}) {
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        VOK_Player q(&w, nullptr, 1, nullptr, 0, true);
        if (version <= 1.05f)
            q.load_info_old(in, map, version);
        else
            q.load_info(in, version == 1.08f ? map : nullptr, version);
    }
    {
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        VOK_Scenario_Event_List events(&w);
        if (events.load(in, &w)) {
            Byte_Writer bw;
            VOK_Memory_Out out(bw);
            events.save(out);
        }
    }
    return 0;
}
