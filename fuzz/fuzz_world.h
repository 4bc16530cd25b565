#pragma once
// A bare world with two civilizations of no master types, for the targets that read whole games and
// scenarios: enough for players to be made and their files read.
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/game_world.h"
#include "Game/world/morak_world.h"

#include <cstdint>
#include <memory>

inline std::unique_ptr<VOK_Civilization> fuzz_civilization(uint8_t culture) {
    Byte_Writer w;
    w.text("Civ", 20);
    w.i16(200);
    w.i16(-1);
    w.i16(-1);
    w.text("Civ", 20);
    for (int i = 0; i < 4; ++i)
        w.i16(-1);
    for (int i = 0; i < 200; ++i)
        w.f32(0.0f);
    w.u8(culture);
    w.i16(0);
    Byte_Reader r(w.data().data(), w.size());
    VOK_Memory_In in(r);
    auto civ = std::make_unique<VOK_Civilization>(in);
    civ->load_master_types(in, VOK_Data_Tables{});
    return civ;
}

// Made once per target and kept: the fuzzer calls in a loop.
inline VOK_Game_World* fuzz_world_with_two_civilizations() {
    auto* w = new VOK_Game_World();
    w->civilizations.push_back(fuzz_civilization(0));
    w->civilizations.push_back(fuzz_civilization(1));
    return w;
}

// The same as the game's world, whose saved games and scenarios carry the game's blocks.
inline MORAK_World* fuzz_game_world_with_two_civilizations() {
    auto* w = new MORAK_World();
    w->civilizations.push_back(fuzz_civilization(0));
    w->civilizations.push_back(fuzz_civilization(1));
    return w;
}
