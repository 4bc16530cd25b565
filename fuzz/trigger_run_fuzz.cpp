// A trigger block from arbitrary bytes, run for a game minute in a small world with objects of two
// players: whatever the reader accepts runs once a second without a crash, and the world's objects,
// players and triggers stay sound.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Engine/world/world_test_support.h"
#include "Game/world/morak_trigger.h"
#include "Game/world/morak_world.h"
#include "fuzz/world_target.h"

#include <cstddef>
#include <cstdint>

namespace {

std::unique_ptr<VOK_Game_World> make_world() {
    auto w = std::make_unique<MORAK_World>();
    world_test::fill_definitions(*w);
    return w;
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto& w = static_cast<MORAK_World&>(world);
    w.reset_between_games();
    if (!w.new_blank_map_game(2, 16, 16, 5, 1)) return;
    // Posts of master type 5 for every player, three each of the seated players.
    for (int n = 0; n < w.player_count(); ++n) {
        VOK_Player* p = w.get_player(n);
        if (p->master_types.size() < 6) p->master_types.resize(6);
        auto t = world_test::make_type(5, 3, "Post");
        t->size_x = t->size_y = 0.5f;
        t->size_z = 1.0f;
        t->hit_points = 50;
        p->master_types[5] = std::move(t);
        for (int k = 0; n > 0 && k < 3; ++k) {
            VOK_Static_Object* o =
                world_test::add_object(w, p, p->master_types[5].get(), 2.5f + 4.0f * static_cast<float>(k),
                                       2.5f + 5.0f * static_cast<float>(n));
            o->hit_points = 50.0f;
        }
    }
    // Larger blocks cost time and find nothing more.
    if (size > 65536) return;
    Byte_Reader r(data, size);
    VOK_Memory_In in(r);
    auto system = std::make_unique<MORAK_Trigger_System>(&w);
    if (!system->load(in)) return;
    w.trigger_system = std::move(system);
    // A minute of whole seconds, then a last half.
    for (int s = 0; s < 60; ++s)
        w.trigger_system->update(1.0f);
    w.trigger_system->update(0.5f);
    if (!(w.trigger_system->second_fraction >= 0.0f && w.trigger_system->second_fraction <= 1.0f))
        std::abort();
}

} // namespace

FUZZ_WORLD_TARGET(trigger_run_fuzz, make_world, run)
