// Feeds arbitrary bytes to the saved-game reader (the compressed part of a save 0 file) in a world
// with two civilizations; a game that loads is saved again and must load again.
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/game_world.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
std::unique_ptr<VOK_Civilization> civilization(uint8_t culture) {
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

uint32_t fixed_clock() {
    return 1000;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VOK_Game_World* world = [] {
        auto* w = new VOK_Game_World();
        w->civilizations.push_back(civilization(0));
        w->civilizations.push_back(civilization(1));
        w->clock = fixed_clock;
        return w;
    }();
    if (world->load_game_memory(data, size)) {
        std::vector<uint8_t> again;
        if (!world->save_game_memory(&again)) std::abort();
        if (!world->load_game_memory(again.data(), again.size())) std::abort();
    }
    return 0;
}
