// The nature player's saved form from arbitrary bytes: the nature block alone, and the whole saved
// player (the player's block after its type byte, then the nature block). The loaders may refuse,
// never crash; what they accept writes back bytes that load and write the same again.
#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"
#include "Game/world/morak_gaia.h"
#include "Game/world/morak_world.h"
#include "fuzz/fuzz_world.h"

#include <cstdlib>

namespace {
MORAK_World& nature_world() {
    static MORAK_World* world = [] {
        auto* w = new MORAK_World();
        w->civilizations.push_back(fuzz_civilization(0));
        w->civilizations.push_back(fuzz_civilization(1));
        w->players.resize(3);
        return w;
    }();
    return *world;
}

// Saves the player without its type byte, as the loader reads it.
std::vector<uint8_t> saved_after_type(const MORAK_Gaia& g) {
    auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { g.save(out); });
    bytes.erase(bytes.begin());
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MORAK_World& w = nature_world();
    {
        MORAK_Gaia g(&w, w.civilizations[0].get(), 0, "GAIA", 0, false);
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        if (g.load_nature_block(in)) {
            const auto a = data_test::bytes_of([&](VOK_Data_Out& out) { g.save_nature_block(out); });
            if (a.size() != static_cast<size_t>(MORAK_Gaia::block_bytes)) std::abort();
            g.after_new_game();
        }
    }
    Byte_Reader r(data, size);
    VOK_Memory_In in(r);
    auto g = MORAK_Gaia::from_stream(in, &w, 0);
    if (!g) return 0;
    if (g->type_code != 2 || g->flag_byte != 0) std::abort();
    const auto a = saved_after_type(*g);
    Byte_Reader r2(a.data(), a.size());
    VOK_Memory_In in2(r2);
    auto again = MORAK_Gaia::from_stream(in2, &w, 0);
    if (!again || saved_after_type(*again) != a) std::abort();
    return 0;
}
