/*
 * Carries a missile from creation or reuse through launch and flight to removal, and saves and
 * restores it on the way. A launch pushes a projectile action; apply_step then moves the missile
 * by its tick velocity and objects_crossed reports what that step passed through. The master
 * pointer may refer to a type shared through the owner or to the copy held in private_master_, and
 * own_master is 1 just while the copy is held. The copy therefore has to be handed back before the
 * missile changes owner, is removed or is destroyed.
 */
#include "Engine/objects/missile_object.h"

#include "Engine/behaviour/action_projectile.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/map/map.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/shape_pool.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <new>

// ---- the hit list ----

// ---- life ----

VOK_Missile_Object::VOK_Missile_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                       float y_, float z_, int run)
    : VOK_Combat_Object(master_, owner_, x_, y_, z_, 0) {
    if (run) setup_missile(master_, owner_, x_, y_, z_);
    type_code = 60;
}

VOK_Missile_Object::VOK_Missile_Object(VOK_Game_World* world) : VOK_Combat_Object(world) {
    type_code = 60;
}

VOK_Missile_Object::~VOK_Missile_Object() {
    // Members are destroyed before the base destructors run, so master must stop pointing into
    // private_master_ here.
    give_back_master();
}

int VOK_Missile_Object::setup_missile(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                      float y_, float z_) {
    in_flight = 1;
    launcher_id = -1;
    flight_distance = 0.0f;
    setup_combat_level(master_, owner_, x_, y_, z_);
    type_code = 60;
    own_master = 0;
    return 1;
}

void VOK_Missile_Object::recycle_in(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                    float z_) {
    // The shared type is looked up through owner, so this has to happen while the old owner is
    // still set.
    give_back_master();
    // In flight before it is placed, as a new missile is: a pooled missile that landed would
    // otherwise be put down on the ground instead of at its launch height.
    in_flight = 1;
    VOK_Combat_Object::recycle_in(master_, owner_, x_, y_, z_);
    type_code = 60;
    launcher_id = -1;
    flight_distance = 0.0f;
}

// The id is read and master repointed before the copy is freed, so master never dangles. Without
// an owner master becomes null.
void VOK_Missile_Object::give_back_master() {
    if (!own_master) return;
    own_master = 0;
    const int16_t type_id = private_master_ ? private_master_->id : -1;
    master = owner ? owner->get_master_type(type_id) : nullptr;
    private_master_.reset();
}

void VOK_Missile_Object::remove_from_game() {
    give_back_master();
    VOK_Combat_Object::remove_from_game();
}

// ---- save and load ----

void VOK_Missile_Object::save(VOK_Data_Out& out) const {
    VOK_Combat_Object::save(out);
    out.f32(flight_distance);
    out.i32(launcher_id);
    out.u8(own_master);
    if (own_master && private_master_) private_master_->save(out);
}

int VOK_Missile_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    in_flight = 1;
    if (!VOK_Combat_Object::load(in, world)) return 0;
    // A missile that lay on the ground when saved has landed: its height follows the ground again.
    in_flight = get_on_ground() ? 0 : 1;
    // The moving level's load sets code 30, so the missile's own code is put back after the base
    // load.
    type_code = 60;
    flight_distance = in.f32();
    launcher_id = in.i32();
    const uint8_t own = in.u8();
    if (in.failed() || !std::isfinite(flight_distance) || own > 1) return 0;
    if (!own) return 1;
    // The type code leads the private record and is consumed here; the constructor below reads
    // what follows it.
    const uint8_t code = in.u8();
    if (in.failed() || code != VOK_Master_Missile_Object::code || !world) {
        in.fail("missile: a private type that is not a missile type");
        return 0;
    }
    std::unique_ptr<VOK_Master_Missile_Object> copy(new (std::nothrow)
                                                        VOK_Master_Missile_Object(in, world->data_tables()));
    if (!copy || in.failed()) return 0;
    // give_back_master will later look up this same id with the owner; an id unknown there would
    // leave the missile without a type.
    if (!owner || !owner->get_master_type(copy->id)) {
        in.fail("missile: a private type whose id its owner has no type of");
        return 0;
    }
    // Master switches over once every check has passed; on an earlier return the copy is freed and
    // master still holds what the base load gave it.
    master = copy.get();
    private_master_ = std::move(copy);
    own_master = 1;
    return 1;
}

// ---- flight ----

float VOK_Missile_Object::set_height(float ground) {
    if (in_flight) {
        set_on_ground(0);
        return -99.9f;
    }
    return VOK_Combat_Object::set_height(ground);
}

void VOK_Missile_Object::launch_at_object(VOK_Static_Object* launcher, VOK_Static_Object* target,
                                          float distance, int32_t shot) {
    shot_count = shot;
    // Without a target the flight has no aim and the missile ends at once.
    push_action(std::make_unique<VOK_Action_Projectile>(this, launcher, target, target ? target->x : -1.0f,
                                                        target ? target->y : -1.0f,
                                                        target ? target->z : 0.0f));
    flight_distance = distance;
    // The launcher is kept by id, not by pointer, so credited_id can still answer after the
    // launcher is gone.
    launcher_id = launcher ? launcher->id : -1;
}

void VOK_Missile_Object::launch_at_point(VOK_Static_Object* launcher, float at_x, float at_y, float at_z,
                                         float distance, int32_t shot, VOK_Static_Object* target) {
    push_action(std::make_unique<VOK_Action_Projectile>(this, launcher, target, at_x, at_y, at_z));
    shot_count = shot;
    flight_distance = distance;
    launcher_id = launcher ? launcher->id : -1;
}

bool VOK_Missile_Object::apply_step() {
    // The tick velocity holds the height second and the map y third.
    const float nx = x + get_tick_velocity().x, ny = y + get_tick_velocity().z;
    const VOK_Map* m = get_map();
    // The negated comparisons also catch a position that is not a number. On a map 100 wide, x =
    // 99.9 is still on it and x = 100 is off.
    if (m && (!(nx >= 0.0f) || nx >= static_cast<float>(m->width) || !(ny >= 0.0f) ||
              ny >= static_cast<float>(m->height)))
        start_dying();
    const float ground = set_position(nx, ny, z + get_tick_velocity().y);
    return z == ground;
}

int32_t VOK_Missile_Object::objects_crossed(VOK_Static_Object* grid_object, float from_x, float from_y,
                                            float from_z, VOK_Static_Object** out) {
    if (!master || !(master->size_x > 0.0f) || !(master->size_y > 0.0f)) return 0;
    VOK_Map* m = get_map();
    if (!m) return 0;
    // The second grid is searched when grid_object's type has obstruction layer 1; otherwise, and
    // without a grid_object, the first one is.
    VOK_Obstruction_Grid* grid =
        grid_object && grid_object->master && grid_object->master->obstruction_layer == 1
            ? m->second_obstruction_grid.get()
            : m->obstruction_grid.get();
    if (!grid) return 0;
    const VOK_Obstruction_Hits met = query_obstructions(grid, this, VOK_Vector3(from_x, from_z, from_y),
                                                        get_position_vector(), nullptr, 0, 0, 1.0f);
    int32_t n = 0;
    for (int32_t i = 0; i < met.count; ++i) {
        const VOK_Obstruction_Shape* s = met[i];
        VOK_Static_Object* o = s ? find_object(s->id) : nullptr;
        if (!o || !o->master) continue;
        // Height spans that just touch count as overlapping. A missile at height 2 meets an object
        // at 0 that is 2 tall (dz = -2), but not one 1.5 tall.
        const float dz = o->z - z;
        if (dz >= -o->master->size_z && dz <= master->size_z) out[n++] = o;
    }
    std::reverse(out, out + n);
    return n;
}

bool VOK_Missile_Object::keep_attack_values(VOK_Static_Object* launcher) {
    if (own_master) return true;
    if (!master) return false;
    std::unique_ptr<VOK_Master_Static_Object> copy = master->duplicate();
    if (!copy) return false;
    // Moving the unique_ptr below does not move the object, so the raw pointer taken here stays
    // valid.
    master = copy.get();
    private_master_ = std::move(copy);
    own_master = 1;
    // Without a usable launcher type the copy keeps the missile type's own attack values, and the
    // answer is still true because the copy exists.
    if (!launcher || !launcher->master) return true;
    const VOK_Master_Combat_Object* from = launcher->master->as_combat();
    auto* to = dynamic_cast<VOK_Master_Combat_Object*>(private_master_.get());
    if (!from || !to) return true;
    // These four values come from the launcher's type; everything else in the copy, such as its
    // size, remains the missile's.
    to->attacks = from->attacks;
    to->terrain_damage_table = from->terrain_damage_table;
    to->blast_radius = from->blast_radius;
    to->blast_level = from->blast_level;
    return true;
}
