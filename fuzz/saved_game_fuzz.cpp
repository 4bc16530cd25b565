// Feeds arbitrary bytes to the saved-game reader (the compressed part of a save 0 file) in the game's
// world with two civilizations (the engine body and the game's world block around it); a game that
// loads is saved again and must load again.
#include "fuzz/fuzz_world.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/game_world.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
uint32_t fixed_clock() {
    return 1000;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MORAK_World* world = [] {
        auto* w = fuzz_game_world_with_two_civilizations();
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
