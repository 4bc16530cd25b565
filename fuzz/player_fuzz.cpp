// Feeds arbitrary bytes to the player's saved-game and scenario blocks (the engine's and the game's),
// its victory conditions and a scenario's timed events, in small worlds with players and objects to
// link to. A game block that loads writes bytes that load again and write the same.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario_event_list.h"
#include "Engine/world/victory_conditions.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <cstdlib>
#include <vector>

namespace {
// The world is built on the first call and kept for the life of the process, so all inputs share
// it and what one run changes in it is there for the next.
VOK_Game_World& small_world() {
    static VOK_Game_World* world = [] {
        auto* w = new VOK_Game_World();
        w->players.resize(3);
        for (int i = 0; i < 3; ++i)
            w->players[static_cast<size_t>(i)] = std::make_unique<VOK_Player>(w, nullptr, i, "p", 0, true);
        // Players 1 and 2 each get one object whose id equals the player's index, while player 0
        // gets none here.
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
// The game's world: three game players, a research list of four records and an empty tech tree.
MORAK_World& game_world() {
    static MORAK_World* world = [] {
        auto* w = new MORAK_World();
        // Files of this version: a computer player's block is read whole.
        w->loaded_sub_version = MORAK_World::computer_player_sub_version;
        w->research_list = std::make_unique<VOK_Research_List>();
        w->research_list->records.resize(4);
        w->tech_tree = std::make_unique<VOK_Tech_Tree_Data>(static_cast<const VOK_Tech_Tree_Data*>(nullptr), nullptr);
        w->players.resize(3);
        for (int i = 0; i < 3; ++i)
            w->players[static_cast<size_t>(i)] = std::make_unique<MORAK_Player>(w, nullptr, i, "p", 0, true);
        return w;
    }();
    return *world;
}

// Two players count as alike when these bytes match, so no field is compared by itself.
std::vector<uint8_t> game_block(const MORAK_Player& p) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    p.save_game_block(out);
    return bw.data();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VOK_Game_World& w = small_world();
    {
        // Each block below makes its own reader over the whole input, so every loader starts at
        // byte 0 however much the one before it consumed.
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        auto p = VOK_Player::VOK_Player_from_stream(in, &w, 1);
        if (p) {
            // A player that loads must hold one stance for each of the world's three players and
            // start with nothing selected, whatever the bytes said.
            if (p->stances.size() != 3 || p->selection_count != 0) std::abort();
            Byte_Writer bw;
            VOK_Memory_Out out(bw);
            p->save(out);
        }
    }
    {
        MORAK_World& g = game_world();
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        MORAK_Player p(&g, 1, 0);
        if (p.load_game_block(in)) {
            // The first save is the reference, not the input, which may hold bytes that loading
            // normalises. A fresh player must accept that save and write it back unchanged.
            const std::vector<uint8_t> first = game_block(p);
            Byte_Reader again(first.data(), first.size());
            VOK_Memory_In ain(again);
            MORAK_Player q(&g, 1, 0);
            if (!q.load_game_block(ain) || game_block(q) != first) std::abort();
        }
        Byte_Reader sr(data, size);
        VOK_Memory_In sin(sr);
        MORAK_Player s(&g, nullptr, 1, "s", 0, true);
        // A successful load must leave attribute 32, where it exists, at 25 or more: with 33
        // attributes and a value of 24 the run aborts, with 32 attributes nothing is checked. A
        // NaN aborts too, since it fails the comparison.
        if (s.load_info_old(sin, nullptr, 1.21f) && !(s.attributes.size() > 32 && s.attributes[32] >= 25.0f))
            if (s.attributes.size() > 32) std::abort();
    }
    // The table has repeats (0, 1 and 2 appear twice), a -1, and the values 3 and 5, which lie
    // past the small world's last player index, 2.
    const int32_t map[9] = {0, 2, 1, -1, 5, 0, 1, 2, 3};
    // The first pass gives the table and no version flag, the second the flag and a null table.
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
    // Versions 1.01 and 1.05 take the old loader, 1.08 the newer one with the table, 1.21 the
    // newer one without it. The exact float comparisons hold because both sides come from the same
    // literals. A refusal is fine here, so the results are ignored.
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
        // Only a list that loaded is saved; its bytes are dropped, as the save merely has to
        // finish.
        if (events.load(in, &w)) {
            Byte_Writer bw;
            VOK_Memory_Out out(bw);
            events.save(out);
        }
    }
    return 0;
}
