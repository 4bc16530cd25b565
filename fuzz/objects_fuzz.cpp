// Arbitrary object lists (codes 10 to 60) loaded into a small world: every player's three lists read in turn,
// then relinked, updated and torn down. Refused lists must leave the world whole. The input starts with the
// world settings the update depends on: the number of ticks and the shield attributes (charge interval,
// charge factor, drain, and the three that cover an object with a shield), so that the fuzzer reaches the
// shields' update and not only the loader.
#include "fuzz/world_target.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {
// The attributes the header sets for every player, in its order.
constexpr int shield_attributes[] = {25, 10, 26, 33, 38, 51};
constexpr size_t header_size = 1 + 4 * std::size(shield_attributes);
} // namespace

namespace {

std::unique_ptr<VOK_Game_World> make_world() {
    return objects_test::small_world();
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<objects_test::Test_World*>(&world);
    if (!objects_test::start_small_game(*w)) return;
    // Fighting, missile and copy types, so that acting, fighting, missile and copy records load
    // and update too; the soldiers are watched while they die.
    objects_test::add_combat_types(*w);
    objects_test::add_archer_types(*w);
    objects_test::add_copy_type(*w);
    for (int i = 0; i < w->get_player_count(); ++i)
        w->get_player(i)->get_master_type(objects_test::soldier_type)->fog_copy_mode = 2;
    // A passability map for the types' ground, so that the searches below run the tile search.
    if (VOK_Passability_Map_List* maps = w->get_passability_maps())
        maps->add_table(w->terrain_restrictions[0].data(),
                        static_cast<int32_t>(w->terrain_restrictions[0].size()));
    if (size < header_size) return;
    Byte_Reader h(data, header_size);
    const int ticks = 1 + h.u8() % 8;
    for (int n : shield_attributes) {
        const float v = h.f32();
        for (int i = 0; i < w->get_player_count(); ++i)
            w->get_player(i)->set_attribute(n, v);
    }
    Byte_Reader r(data + header_size, size - header_size);
    VOK_Memory_In in(r);
    bool ok = true;
    for (int i = 0; i < w->get_player_count() && ok; ++i) {
        VOK_Player* p = w->get_player(i);
        for (VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
            if (ok && !l->load(in, w)) ok = false;
    }
    for (int i = 0; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        for (VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
            l->relink_all();
    }
    // Searches over whatever positions the records carried (NaN, huge, off the map).
    for (int i = 0; i < w->get_player_count(); ++i) {
        VOK_Object_List* l = w->get_player(i)->dormant_objects.get();
        for (int32_t k = 0; k < l->count() && k < 8; ++k) {
            VOK_Static_Object* o = l->get(k);
            o->own_zone();
            l->find_nearest_reachable(0, 2, o->x, o->y, 0, 0, o);
            o->find_reachable_object_near(o, 4);
        }
    }
    for (int tick = 0; tick < ticks; ++tick) {
        for (int i = 0; i < w->get_player_count(); ++i) {
            w->get_player(i)->objects->update();
            w->get_player(i)->late_pass_objects->update();
        }
        // The world's late pass: seen masks, copies, the watch lists' new copies.
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            for (int32_t k = 0; k < p->objects->count() && k < 4; ++k)
                if (p->objects->get(k)->type_code >= 50) p->get_visibility_list()->add(p->objects->get(k));
            p->get_visibility_list()->update();
            p->get_watch_list()->update();
        }
    }
    return;
}

} // namespace

FUZZ_WORLD_TARGET(objects_fuzz, make_world, run)
