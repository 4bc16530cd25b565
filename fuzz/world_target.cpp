/*
 * Holds the process-wide list of targets, runs one input under the world's own simulation context,
 * and folds what the input left behind into one hash. Target files add themselves while their
 * static variables are initialised, so the list is filled before an entry point reads it. The
 * digest visits the state in a fixed sequence, so two worlds compare equal when the same values
 * turn up in the same order.
 */
#include "fuzz/world_target.h"

#include "Engine/behaviour/formation.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/fnv_hash.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <cstring>

// The vector lives inside the function so that it exists at the first call, whichever file's
// static initialiser runs first.
std::vector<Fuzz_World_Target>& fuzz_world_targets() {
    static std::vector<Fuzz_World_Target> targets;
    return targets;
}

// The result is constant: it gives the macro's static bool an initialiser, which is what makes the
// call happen at start-up.
bool fuzz_register_world_target(const Fuzz_World_Target& target) {
    fuzz_world_targets().push_back(target);
    return true;
}

void fuzz_run_world_target(const Fuzz_World_Target& target, VOK_Game_World& world, const uint8_t* data,
                           size_t size) {
    // Draws of the input come from the world's generator, which the reset puts back, never from the
    // thread's default one, which would carry them on to the next input.
    VOK_Sim_Scope scope(world.sim_context());
    target.run(world, data, size);
}

namespace {

using Digest = VOK_Fnv1a;

// Links go in as ids, with -1 for none, since pointer values differ between worlds. A null slot
// adds nothing.
void add_object(Digest& d, const VOK_Static_Object* o) {
    if (!o) return;
    d.add(o->id);
    d.add(o->type_code);
    d.add(o->master ? o->master->id : int16_t(-1));
    d.add(o->owner ? o->owner->number : -1);
    d.add(o->x);
    d.add(o->y);
    d.add(o->z);
    d.add(o->hit_points);
    d.add(o->state);
    d.add(o->resource_amount);
}

} // namespace

uint64_t fuzz_world_digest(VOK_Game_World& w) {
    Digest d;
    const VOK_Sim_Context& c = w.sim_context();
    d.add(c.random_state);
    d.add(c.current_random_value);
    d.add(w.world_time);
    d.add(w.random_seed);
    d.add(w.next_object_id);
    d.add(w.next_temp_id);
    d.add(w.next_path_id);
    d.add(w.path_count());
    d.add(w.next_formation_id);
    d.add(w.group_command_serial);
    d.add(w.path_ring()->next_serial);
    int32_t a = 0, b = 0, s = 0;
    w.sum_player_totals(&a, &b, &s);
    d.add(a), d.add(b), d.add(s);
    for (int i = 0; i < w.player_count(); ++i)
        if (const VOK_Player* p = w.get_player(i)) {
            for (float v : p->attributes)
                d.add(v);
            // Any of these lists may be null, which the loop condition checks before each count.
            for (const VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
                for (int32_t k = 0; l && k < l->count(); ++k)
                    add_object(d, l->get(k));
        }
    for (const VOK_Static_Object* o : w.objects)
        add_object(d, o);
    for (const VOK_Static_Object* o : w.temp_table)
        add_object(d, o);
    for (const auto& [id, o] : w.sparse_objects)
        add_object(d, o);
    for (const auto& f : w.formations) {
        d.add(f->id);
        d.add(f->owner);
        for (int32_t m : f->members)
            d.add(m);
    }
    if (w.map)
        for (const VOK_Tile& t : w.map->tiles) {
            d.add(t.terrain);
            d.add(t.elevation);
            for (int k = 0; k < t.object_count; ++k)
                add_object(d, t.objects[k]);
            d.add(t.particle_count);
        }
    return d.value;
}
