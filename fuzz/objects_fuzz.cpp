// Arbitrary object lists loaded into a small world: every player's three lists read in turn, then
// relinked, updated and torn down. Refused lists must leave the world whole.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto w = objects_test::small_world();
    if (!w) return 0;
    // A passability map for the types' ground, so that the searches below run the tile search.
    if (VOK_Passability_Map_List* maps = w->get_passability_maps())
        maps->add_table(w->terrain_restrictions[0].data(),
                        static_cast<int32_t>(w->terrain_restrictions[0].size()));
    Byte_Reader r(data, size);
    VOK_Memory_In in(r);
    bool ok = true;
    for (int i = 0; i < w->get_player_count() && ok; ++i) {
        VOK_Player* p = w->get_player(i);
        for (VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
            if (ok && !l->load(in, w.get())) ok = false;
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
    for (int tick = 0; tick < 3; ++tick)
        for (int i = 0; i < w->get_player_count(); ++i) {
            w->get_player(i)->objects->update();
            w->get_player(i)->late_pass_objects->update();
        }
    return 0;
}
