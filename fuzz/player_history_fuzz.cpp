// A player's statistics history from arbitrary bytes: the loader may refuse, never crash; what it
// accepts writes back bytes that load and write the same again, and keeps sampling, taking battle
// events and answering its queries.
#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/player.h"
#include "Game/world/morak_player_history.h"
#include "Game/world/morak_world.h"

#include <cstdlib>

namespace {
struct History_World {
    MORAK_World world;
    VOK_Player player{&world, 1, 0};
    History_World() {
        world.data_settings[0] = 2;
        player.attributes.assign(200, 0.0f);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static History_World* w = new History_World();
    w->player.attributes.assign(200, 0.0f);
    MORAK_Player_History h(&w->player);
    Byte_Reader r(data, size);
    VOK_Memory_In in(r);
    if (!h.load(in)) return 0;
    const auto a = data_test::bytes_of([&](VOK_Data_Out& out) { h.save(out); });
    MORAK_Player_History again(&w->player);
    Byte_Reader r2(a.data(), a.size());
    VOK_Memory_In in2(r2);
    if (!again.load(in2)) std::abort();
    if (data_test::bytes_of([&](VOK_Data_Out& out) { again.save(out); }) != a) std::abort();

    // Steps driven by the input's bytes: deaths, kills and population move, battles come and go.
    for (size_t i = 0; i < size && i < 64; ++i) {
        const uint8_t b = data[i];
        w->player.attributes[170] += static_cast<float>(b & 15);
        w->player.attributes[110 + (b >> 5)] += 1.0f;
        w->player.attributes[164] = static_cast<float>(b);
        h.sample();
        if (b & 16) h.add_event(MORAK_Player_History::event_battle, 1.0f, static_cast<float>(b) / 255.0f, 0);
    }
    int first = 0;
    uint8_t count = 0;
    const MORAK_Player_History::Event* e = nullptr;
    for (int i = -1; i <= h.point_count(); ++i) {
        int16_t c, m;
        (void)h.get_point(0, i, &c, &m);
        (void)h.find_events_at_point(i, &first, &count);
        (void)h.find_event_at_point(i, &e);
        (void)h.get_event_at(i, &e);
    }
    return 0;
}
