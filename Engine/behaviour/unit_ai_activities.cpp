// The unit AI's activities: each asks the unit for an action through one of its orders and, when the
// unit takes it, records the new activity and target. Also ending an activity, the moves that look for
// a passable or reachable point, fleeing, following the waypoint path, the search for a spot to
// explore, the ring of spots to avoid and the stance change.
//
// Every starting operation answers 1 when it started something and 0 when it refused; a refusal
// changes nothing (but gather has already ended the current activity and attack has cleared
// self_targeted). Without the force flag the busy rule refuses a unit AI with an activity, the same
// rule one that already does this activity.
//
// Random draws (shared generator): move_near_point four per failed try (sign and amount for x, then
// for y), flee two when it has no direction, find_explore_spot one per search (none under order 705
// with a target point). Units below the fighting level move through their action list and refuse the
// other activities.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Null both for a null unit and for one below the fighting level; the callers take null as a
// refusal or as the cue for the simpler route.
VOK_Combat_Object* combat_unit(VOK_Static_Object* u) {
    return dynamic_cast<VOK_Combat_Object*>(u);
}

VOK_Moving_Object* moving_unit(VOK_Static_Object* u) {
    return dynamic_cast<VOK_Moving_Object*>(u);
}

// -1 stands for no object or no master, so a class comparison simply fails and needs no null test.
int activity_class_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

int activity_owner_number(const VOK_Static_Object* o) {
    return o && o->owner ? o->owner->number : -1;
}

bool is_computer(const VOK_Static_Object* o) {
    return o && o->owner && o->owner->is_computer_player();
}

// A coordinate held on the map: below 0 (and NaN) 0, at or past the size size - 1.
float clamp_to_map(float v, int size) {
    if (!(v >= 0.0f)) return 0.0f;
    if (v >= static_cast<float>(size)) return static_cast<float>(size) - 1.0f;
    return v;
}

int clamp_tile(int v, int size) {
    if (v < 0) return 0;
    if (v > size - 1) return size - 1;
    return v;
}

// The integer part of a float held to a range any map fits in (NaN counts 0).
int whole(float v) {
    // The bounds keep the cast defined, since converting a float too large for int is undefined.
    // The cast drops the fraction towards zero: 3.7 gives 3 and -0.5 gives 0.
    if (!(v > -1000000.0f)) return v < 0.0f ? -1000000 : 0;
    if (v > 1000000.0f) return 1000000;
    return static_cast<int>(v);
}

// The map's size in tiles; 1 x 1 without a map, so that clamps stay defined.
void map_size(const VOK_Static_Object* u, int* w, int* h) {
    const VOK_Game_World* world = u ? u->get_world() : nullptr;
    const VOK_Map* m = world ? world->map.get() : nullptr;
    *w = m && m->width > 0 ? m->width : 1;
    *h = m && m->height > 0 ? m->height : 1;
}

// A path from the unit to the point within range (the grid search).
bool path_to_point(VOK_Static_Object* u, float x, float y, float z, float range) {
    VOK_Moving_Object* m = moving_unit(u);
    return m && m->canPath(x, y, z, range, -1, nullptr) == 1;
}

} // namespace

// ---- aiming ----

void UnitAIModule::aim_at_object(int32_t id, int vanished_kind_kept) {
    // The old target is saved before it is overwritten. An id that no longer resolves is still
    // recorded, at coordinates 0, and a nonzero vanished_kind_kept then leaves the kind of the old
    // target in place.
    previous_target_id = target_id;
    previous_target_kind = target_kind;
    target_id = id;
    if (const VOK_Static_Object* o = find_object(id)) {
        target_x = o->x;
        target_y = o->y;
        target_z = o->z;
        target_kind = activity_class_of(o);
        return;
    }
    target_x = target_y = target_z = 0.0f;
    if (!vanished_kind_kept) target_kind = -1;
}

void UnitAIModule::aim_at_point(float x, float y, float z) {
    // target_kind is not reset for a point, so it goes on holding the last object's kind.
    previous_target_id = target_id;
    previous_target_kind = target_kind;
    target_id = -1;
    target_x = x;
    target_y = y;
    target_z = z;
}

int UnitAIModule::unit_move_to_point(float x, float y, float z, float range, int force, int extra) {
    // The combat object takes extra before force, the reverse of this method's own order.
    if (VOK_Combat_Object* c = combat_unit(unit)) return c->order_move_to_point(x, y, z, range, extra, force);
    // Units below the fighting level move through their action list.
    return order_unit_move(x, y, z, range, force);
}

// ---- ending an activity ----

int UnitAIModule::end_activity(int keep_order) {
    // Even with keep_order 1 the order goes when it belongs to the ending activity, its code being
    // 100 higher: activity 610 takes order 710 with it but leaves order 700. The two path orders
    // end with any activity.
    previous_activity = activity;
    if (keep_order == 0 || order_code == activity + 100 || order_code == ai_order_follow_path ||
        order_code == ai_order_follow_path_one_way) {
        // Runs while order_code still names the order being given up.
        release_path_order();
        previous_order = order_code;
        order_code = -1;
        order_parameter = -1;
        // The place where the order ended becomes the new anchor, except for class 50, which keeps
        // its old one.
        if (unit && activity_class_of(unit) != 50) {
            anchor_x = unit->x;
            anchor_y = unit->y;
        }
    }
    if (VOK_Combat_Object* c = combat_unit(unit)) {
        c->stop_actions();
    } else if (VOK_Action_List* list = unit ? unit->get_action_list() : nullptr) {
        list->clear();
        if (unit->state <= 2) unit->set_sprite(nullptr);
    }
    // Reset last, because the order test above compares against the activity that is ending.
    activity = -1;
    attack_hold = 0;
    return 1;
}

// ---- activities on an object ----

int UnitAIModule::attack(int32_t target, int force) {
    self_targeted = 0;
    if (!force && activity != -1) return 0;
    const VOK_Static_Object* o = find_object(target);
    if (!o || !can_attack(o)) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->order_attack(target, force) != 1) return 0;
    set_activity(ai_activity_attack);
    aim_at_object(target, 0);
    return 1;
}

// Switches to another target even in the middle of an activity, but then only when a path into
// range exists. An idle unit skips the path test. The current target is refused, so its attack is
// not restarted.
int UnitAIModule::attack_reachable(int32_t target) {
    if (target == target_id) return 0;
    const VOK_Static_Object* o = find_object(target);
    if (!o || !can_attack(o)) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c) return 0;
    if (activity != -1 && c->canPathToObject(target, c->get_max_range(), nullptr) != 1) return 0;
    if (c->order_attack(target, 1) != 1) return 0;
    set_activity(ai_activity_attack);
    aim_at_object(target, 0);
    return 1;
}

int UnitAIModule::gather(int32_t target, int force) {
    if (!force && activity == ai_activity_gather) return 0;
    // The current activity ends whatever the unit answers.
    end_activity(1);
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->do_gather(target, force) != 1) return 0;
    set_activity(ai_activity_gather);
    // Cleared last, because end_activity has just stored the ended activity here.
    previous_activity = -1;
    aim_at_object(target, 0);
    return 1;
}

// Shared start for orders of the same shape, with the unit's method passed as a member pointer.
// Unlike the busy rule, it refuses only a repeat of the same activity, so a unit gathering can be
// told to build without force.
int UnitAIModule::start_on_object(int32_t code, int (VOK_Combat_Object::*unit_order)(int32_t, int),
                                  int32_t target, int force) {
    if (!force && activity == code) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || (c->*unit_order)(target, force) != 1) return 0;
    set_activity(code);
    aim_at_object(target, 0);
    return 1;
}

int UnitAIModule::work(int32_t target, int force) {
    return start_on_object(ai_activity_work, &VOK_Combat_Object::order_work, target, force);
}

int UnitAIModule::convert(int32_t target, int force) {
    return start_on_object(ai_activity_convert, &VOK_Combat_Object::do_convert, target, force);
}

int UnitAIModule::heal(int32_t target, int force) {
    return start_on_object(ai_activity_heal, &VOK_Combat_Object::do_heal, target, force);
}

int UnitAIModule::repair(int32_t target, int force) {
    return start_on_object(ai_activity_repair, &VOK_Combat_Object::do_repair, target, force);
}

int UnitAIModule::build(int32_t target, int force) {
    return start_on_object(ai_activity_build, &VOK_Combat_Object::do_build, target, force);
}

int UnitAIModule::take_over(int32_t target, int force) {
    return start_on_object(ai_activity_take_over, &VOK_Combat_Object::do_take_over, target, force);
}

int UnitAIModule::enter(int32_t target, int force) {
    if (!force && activity != -1) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->order_enter(target, force) != 1) return 0;
    set_activity(ai_activity_enter);
    // Only the id is recorded. The coordinates become -1, which find_explore_spot reads as having
    // no target point.
    set_target_position(target, -1.0f, -1.0f, -1.0f);
    return 1;
}

int UnitAIModule::move_to_object(int32_t target, float range, int force) {
    if (!force && activity != -1) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->order_move_to_object(target, range, force) != 1) return 0;
    set_activity(ai_activity_move);
    // The 1 keeps the previous target kind if the object has vanished by now; the attack and guard
    // activities pass 0 and lose it.
    aim_at_object(target, 1);
    return 1;
}

int UnitAIModule::move_next_to(int32_t target, int force) {
    if (!force && activity != -1) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->order_move_next_to(target, force) != 1) return 0;
    set_activity(ai_activity_move);
    aim_at_object(target, 1);
    return 1;
}

int UnitAIModule::attack_at(int32_t target, int x, int y, int force) {
    if (!force && activity != -1) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->order_attack(target, force) != 1) return 0;
    set_activity(ai_activity_attack_at);
    // The unit itself is ordered onto the object. The tile is merely recorded as the target
    // position.
    set_target_position(target, static_cast<float>(x), static_cast<float>(y), 1.0f);
    return 1;
}

int UnitAIModule::follow(int32_t target, float range, int force) {
    if (!force && activity != -1) return 0;
    const VOK_Static_Object* o = find_object(target);
    if (!o) return 0;
    set_activity(ai_activity_follow);
    aim_at_object(target, 0);
    order_range = range;
    // Forced, because the follow activity set above would make the busy rule refuse the move. A
    // target already within range starts no walk.
    if (unit->distance_to(o) > order_range) move_to_object(target, order_range, 1);
    return 1;
}

// Gives the unit no order of its own; it records what to guard and how far to stray. guard_id
// holds the object separately, so it survives a later change of target.
int UnitAIModule::guard_object(int32_t target, float range, int force) {
    if (!force && activity != -1) return 0;
    if (!find_object(target)) return 0;
    set_activity(ai_activity_guard);
    aim_at_object(target, 0);
    guard_id = target;
    order_range = range;
    return 1;
}

// ---- activities at a point ----

int UnitAIModule::explore(int x, int y, int force) {
    if (!force && activity != -1) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->order_move_task(x, y, force) != 1) return 0;
    set_activity(ai_activity_explore);
    aim_at_point(static_cast<float>(x), static_cast<float>(y), 1.0f);
    return 1;
}

int UnitAIModule::explore_alternate(int x, int y, int force) {
    if (!force && activity != -1) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->order_move_task(x, y, force) != 1) return 0;
    set_activity(ai_activity_explore_alternate);
    aim_at_point(static_cast<float>(x), static_cast<float>(y), 1.0f);
    return 1;
}

int UnitAIModule::unload_at(float x, float y, float z, int force) {
    if (!force && activity != -1) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    if (!c || c->order_unload_at(x, y, z, force) != 1) return 0;
    set_activity(ai_activity_unload_at);
    aim_at_point(x, y, z);
    return 1;
}

int UnitAIModule::unload_here(int force, float x, float y) {
    if (!force && activity != -1) return 0;
    VOK_Combat_Object* c = combat_unit(unit);
    // An empty unit refuses before any order is given.
    if (!c || c->get_contents_count() <= 0) return 0;
    if (c->order_unload_here(x, y, c->z, force) != 1) return 0;
    c->play_sound();
    set_activity(ai_activity_unload_here);
    // The target is the unit itself, since it unloads where it stands.
    aim_at_object(c->id, 0);
    return 1;
}

int UnitAIModule::move_to_point(float x, float y, float z, float range, int force, int extra) {
    if (!force && activity != -1) return 0;
    if (!unit || unit_move_to_point(x, y, z, range, force, extra) != 1) return 0;
    set_activity(ai_activity_move);
    aim_at_point(x, y, z);
    return 1;
}

int UnitAIModule::guard_point(float x, float y, float range, int force) {
    if (!force && activity != -1) return 0;
    if (!unit) return 0;
    set_activity(ai_activity_guard);
    aim_at_point(x, y, unit->z);
    // -1 tells a guarded point from a guarded object.
    guard_id = -1;
    order_range = range;
    return 1;
}

int UnitAIModule::move_near_point(float x, float y, float z, int force) {
    if (!force && activity != -1) return 0;
    if (!unit) return 0;
    int w, h;
    map_size(unit, &w, &h);
    x = clamp_to_map(x, w);
    y = clamp_to_map(y, h);
    // Up to five tries around the point; the point after the fifth move is used untested.
    for (int tries = 0; tries < 5; ++tries) {
        if (unit->can_stand_at(x, y) == 1) break;
        // Drawn in separate statements, so the order of the four draws from the shared generator
        // is fixed.
        const int sx = VOK_Random::next();
        const int ax = VOK_Random::next();
        const int sy = VOK_Random::next();
        const int ay = VOK_Random::next();
        // The shift is 0 to 3 tiles on each axis: a draw of 7 gives 3, and an odd sign draw moves
        // x from 10 to 13. Shifts add up from try to try, so the search may wander away from the
        // first point.
        const float mx = static_cast<float>(ax % 4);
        const float my = static_cast<float>(ay % 4);
        x = sx % 2 ? x + mx : x - mx;
        y = sy % 2 ? y + my : y - my;
        x = clamp_to_map(x, w);
        y = clamp_to_map(y, h);
    }
    if (unit_move_to_point(x, y, z, 0.0f, force, 0) != 1) return 0;
    set_activity(ai_activity_move);
    aim_at_point(x, y, z);
    return 1;
}

int UnitAIModule::move_to_reachable_point(float x, float y, float z, int no_closer, int force) {
    if (!force && activity != -1) return 0;
    if (!unit) return 0;
    int w, h;
    map_size(unit, &w, &h);
    x = clamp_to_map(x, w);
    y = clamp_to_map(y, h);
    int tx = static_cast<int>(x);
    int ty = static_cast<int>(y);
    const float tz = static_cast<float>(whole(unit->z));
    // The wanted tile is tried first, and the ring is searched only when no path leads there.
    if (!path_to_point(unit, static_cast<float>(tx), static_cast<float>(ty), tz, 0.0f)) {
        // The ring of tiles two steps around the wanted one, walked clockwise from its corner.
        static const int step_x[8] = {-2, 2, 2, 0, 0, -2, -2, 0};
        static const int step_y[8] = {-2, 0, 0, 2, 2, 0, 0, -2};
        const float d0 = unit->distance_to_point(x, y);
        bool found = false;
        // The steps add up. From tile (10, 10) the walk visits (8, 8), (10, 8), (12, 8), (12, 10),
        // (12, 12), (10, 12), (8, 12) and (8, 10). At the map edge clamping shifts the tiles that
        // follow.
        for (int k = 0; k < 8; ++k) {
            tx = clamp_tile(tx + step_x[k], w);
            ty = clamp_tile(ty + step_y[k], h);
            // A no_closer of 0 turns this test on: spots nearer to the unit than the wanted point
            // are rejected. A nonzero value accepts them.
            if (!no_closer &&
                unit->distance_to_point(static_cast<float>(tx) + 0.5f, static_cast<float>(ty) + 0.5f) < d0) {
                ++k; // nearer than the wanted point: not tried, and the next move is not made
                continue;
            }
            if (path_to_point(unit, static_cast<float>(tx), static_cast<float>(ty), tz, 0.0f)) {
                found = true;
                break;
            }
        }
        if (!found) return 0;
    }
    // The unit is sent to the middle of the tile found.
    if (unit_move_to_point(static_cast<float>(tx) + 0.5f, static_cast<float>(ty) + 0.5f, z, 0.0f, force, 0) !=
        1)
        return 0;
    set_activity(ai_activity_move);
    // Records the wanted point, clamped to the map, and not the ring tile the unit really walks
    // to.
    aim_at_point(x, y, z);
    return 1;
}

// ---- fleeing ----

int UnitAIModule::flee(int force, int32_t object) {
    if (!unit) return 0;
    const int owner = activity_owner_number(unit);
    // Stances 2 and 3 hold their ground even with force, except for units of owner 0.
    if ((stance == 2 || stance == 3) && owner != 0) return 0;
    if (!force && activity != -1) return 0;
    const float ux = unit->x, uy = unit->y;
    float dx = 0.0f, dy = 0.0f;
    int32_t sighted = -1; // the first pursuer of class 15
    for (int32_t i = 0; i < pursuers.count(); ++i) {
        const VOK_Static_Object* p = find_object(pursuers[i]);
        if (!p) continue;
        // Adds up the vectors towards the pursuers, and the flight goes the opposite way. With the
        // unit at (10, 10), pursuers at (12, 10) and (10, 12) give (2, 2), so it runs towards
        // lower x and y.
        dx += p->x - ux;
        dy += p->y - uy;
        if (sighted == -1 && activity_class_of(p) == 15) sighted = pursuers[i];
    }
    // The given object sets the direction only when there are no pursuers. The unit itself is
    // ruled out because it would give no direction.
    if (pursuers.count() == 0 && object != unit->id) {
        if (const VOK_Static_Object* o = find_object(object)) {
            dx = o->x - ux;
            dy = o->y - uy;
        }
    }
    // A computer player's unit warns the idle units of its own around it.
    const int own_class = activity_class_of(unit);
    const bool immobile_class = own_class == 6 || own_class == 8 || own_class == 9 || own_class == 10 ||
                                own_class == 12 || own_class == 14 || own_class == 15 || own_class == 17 ||
                                own_class == 18 || own_class == 36;
    // The warning does not spread further: warned units are called with the sighted pursuer as
    // object, and the test for -1 then keeps them from scanning in turn.
    if (is_computer(unit) && unit->max_speed() > 0.0f && !immobile_class && sighted != -1 && object == -1) {
        scan_area(ux, uy, 1);
        // The scan's lists are shared: the warned units' flights must not read them mid-walk.
        std::vector<int32_t> own;
        const VOK_Game_World* world_now = world();
        const VOK_Tile_Object_Index* index =
            world_now && world_now->map ? world_now->map->tile_object_index.get() : nullptr;
        if (index && index->results[1])
            for (int32_t i = 0; i < index->result_counts[1] && i < index_result_capacity; ++i)
                own.push_back(index->results[1][i].id);
        for (int32_t id : own) {
            if (id == unit->id) continue;
            VOK_Static_Object* f = find_object(id);
            UnitAIModule* fai = f ? f->get_unit_ai() : nullptr;
            // Only units able to move are warned. Written as a negated comparison, so a speed that
            // is not a number is skipped as well.
            if (!fai || f->state > 2 || !(f->max_speed() >= 1e-7f)) continue;
            const int c = activity_class_of(f);
            if (c == 6 || c == 8 || c == 9 || c == 10 || c == 18 || c == 36) continue;
            if (fai->activity != -1) continue;
            const auto* fa = dynamic_cast<const VOK_Action_Object*>(f);
            // A unit can be without an activity and still be carrying out an action; that one is
            // left to finish it.
            if (fa && fa->has_action()) continue;
            fai->flee(1, sighted);
        }
    }
    float l = 2.0f * unit->max_speed();
    const auto* am = dynamic_cast<const VOK_Master_Action_Object*>(unit->master);
    if (is_computer(unit) && am && (am->flag_byte() & 1)) l = 10.0f;
    float m = std::sqrt(dx * dx + dy * dy);
    // No pursuers, or pursuers that cancel out, leave no direction. Each draw is then scaled so
    // that 0 gives -1 and 32767 gives 1.
    if (m < 1e-7f) {
        const int r1 = VOK_Random::next();
        const int r2 = VOK_Random::next();
        const float factor = 2.0f / 32767.0f;
        dx = static_cast<float>(r1) * factor - 1.0f;
        dy = static_cast<float>(r2) * factor - 1.0f;
        m = std::sqrt(dx * dx + dy * dy);
        if (!(m > 0.0f)) dx = 1.0f, dy = 0.0f, m = 1.0f;
    }
    // Subtracted because dx and dy point at the threat. With a length of 3 and a threat vector of
    // (3, 4), m is 5 and the unit goes from (10, 10) to (8.2, 7.6).
    float px = ux - l * dx / m;
    float py = uy - l * dy / m;
    // A defending unit keeps near its anchor.
    if (owner != 0 && stance == 1 && unit->formation_id == -1) {
        const float ax = px - anchor_x, ay = py - anchor_y;
        if (std::sqrt(ax * ax + ay * ay) > 5.0f) {
            // The goal is pulled back to 5 from the anchor, still on the side away from the
            // threat.
            px = anchor_x - 5.0f * dx / m;
            py = anchor_y - 5.0f * dy / m;
        }
    }
    // Forced, since the busy rule was already applied above. A goal off the map or on a tile the
    // unit cannot stand on is corrected there.
    return move_near_point(px, py, unit->z, 1);
}

int UnitAIModule::flee_from(int32_t object, float range, int force) {
    if (!unit || !(unit->max_speed() != 0.0f) || object == unit->id) return 0;
    const VOK_Static_Object* o = find_object(object);
    if (!o) return 0;
    const float c = unit->distance_to(o);
    // Without force the unit backs off only when clearly too close: for a range of 10 it does so
    // below 9, so small movements at the edge do not set it running.
    if (!force && !(c < 0.9f * range)) return 0;
    // The current attack waits at the front of the queue for the end of the flight.
    const int queued = order(unit->id, ai_order_attack, target_id, -1, target_x, target_y, target_z,
                             order_range, 0, 1, order_parameter);
    // Backs off by the missing distance but at least 1.5, so range 6 at distance 5 gives 1.5 and
    // not 1.
    float l = range - c;
    if (!(l >= 1.5f)) l = 1.5f;
    const float ux = unit->x, uy = unit->y;
    float dx = o->x - ux, dy = o->y - uy;
    for (int32_t i = 0; i < pursuers.count(); ++i) {
        // The current target is skipped so that it is not counted twice when it is also the object
        // fled from.
        if (pursuers[i] == target_id) continue;
        if (const VOK_Static_Object* p = find_object(pursuers[i])) {
            dx += p->x - ux;
            dy += p->y - uy;
        }
    }
    float m = std::sqrt(dx * dx + dy * dy);
    // Standing on the object with no other pursuer: away along +x.
    if (!(m > 0.0f)) dx = 1.0f, dy = 0.0f, m = 1.0f;
    // The 0 makes the ring search reject spots nearer than the wanted one, which would shorten the
    // retreat.
    if (move_to_reachable_point(ux - l * dx / m, uy - l * dy / m, unit->z, 0, 1) == 1) return 1;
    // No flight started, so the attack put at the front of the queue is taken out again, provided
    // it was queued at all.
    if (queued == 1) remove_order_at(0);
    return 0;
}

// ---- the waypoint path ----

int UnitAIModule::follow_path() {
    // A path without points has nowhere to lead.
    if (!path || path->point_count() <= 0 || !unit) return 0;
    if (VOK_Moving_Object* m = moving_unit(unit)) {
        // Earlier waypoints are cleared first, or the unit would walk them before this path.
        m->clear_user_waypoints();
        for (int32_t i = 0; i < path->point_count(); ++i) {
            const XYZPoint p = path->get_point(i);
            m->add_user_waypoint(p.x, p.y, p.z);
        }
    }
    const XYZPoint last = path->get_point(path->point_count() - 1);
    unit_move_to_point(last.x, last.y, last.z, 0.0f, 1, 0);
    // Flag 0x20 selects the one-way pair of codes. If the other kind of path order is current, it
    // is released before its code is overwritten; an order of the same kind carries on.
    if (path->flags & 0x20) {
        if (order_code == ai_order_follow_path) release_path_order();
        path_search_countdown = 2000;
        order_code = ai_order_follow_path_one_way;
        activity = ai_activity_follow_path_one_way;
    } else {
        if (order_code == ai_order_follow_path_one_way) release_path_order();
        path_search_countdown = 2000;
        order_code = ai_order_follow_path;
        activity = ai_activity_follow_path;
    }
    return 1;
}

// ---- exploring ----

int UnitAIModule::find_explore_spot(float* out_x, float* out_y, int avoid) {
    if (order_code == ai_order_explore && target_x != -1.0f && target_y != -1.0f) return 0;
    if (!unit || !unit->master) return 0;
    int w, h;
    map_size(unit, &w, &h);
    const float los = unit->master->line_of_sight;
    int x0, x1, y0, y1;
    if (order_code == ai_order_explore_area) {
        x0 = whole(target_x) - 7;
        x1 = whole(target_x) + 7;
        y0 = whole(target_y) - 7;
        y1 = whole(target_y) + 7;
    } else {
        // The box reaches the whole part of the sight range plus 3 to every side: a sight of 6 at
        // x = 30 covers 21 to 39. Under the area order it is 7 around the target instead.
        const float s = static_cast<float>(whole(los) + 3);
        x0 = whole(unit->x - s);
        x1 = whole(unit->x + s);
        y0 = whole(unit->y - s);
        y1 = whole(unit->y + s);
    }
    // Held to the map: a box beside the map has no rows or no columns.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w - 1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, h - 1);
    // Drawn before the test for an empty box, so a search that gets this far uses one draw
    // whatever it finds.
    const int j = VOK_Random::next() % 3;
    const int z0 = unit->own_zone();
    if (y0 > y1) return 0;
    const int ux = whole(unit->x), uy = whole(unit->y);
    const bool with_target = target_x != -1.0f;
    const int tx = whole(target_x), ty = whole(target_y);
    bool found = false;
    int best = 0, bx = 0, by = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (tile_visibility(x, y) != 0) continue;
            if (unit->zone_at(x, y) != z0) continue;
            if (unit->can_stand_at(static_cast<float>(x), static_cast<float>(y)) != 1) continue;
            if (avoid) {
                bool avoided = false;
                for (int32_t i = 0; i < avoid_spot_next && i < 8; ++i)
                    if (avoid_spots[i][0] == static_cast<float>(x) &&
                        avoid_spots[i][1] == static_cast<float>(y))
                        avoided = true;
                if (avoided) continue;
            }
            // Squared distance from the unit, plus that from the target point if there is one, so
            // a tile lying between the two scores best.
            int score = (x - ux) * (x - ux) + (y - uy) * (y - uy);
            if (with_target) score += (x - tx) * (x - tx) + (y - ty) * (y - ty);
            // The draw loosens the comparison. With a best of 10 and j = 2, a later tile scoring
            // 11 still wins and 11 becomes the new best; with j = 0 only a strictly lower score
            // does.
            if (!found || score < best + j) {
                found = true;
                best = score;
                bx = x;
                by = y;
            }
        }
    if (!found) return 0;
    // The spot is written before the path is tested, so a caller has to go by the answer and not
    // by the outputs. Either pointer may be null.
    if (out_x) *out_x = static_cast<float>(bx);
    if (out_y) *out_y = static_cast<float>(by);
    // Coming within one tile less than the sight range is enough; the unit need not reach the spot
    // itself.
    return path_to_point(unit, static_cast<float>(bx), static_cast<float>(by),
                         static_cast<float>(whole(unit->z)), los - 1.0f)
               ? 1
               : 0;
}

int UnitAIModule::add_avoid_spot(int x, int y) {
    // Eight slots used in turn: after slot 7 the index stands at 8, and the next spot goes into
    // slot 0, replacing the oldest.
    if (avoid_spot_next > 7 || avoid_spot_next < 0) avoid_spot_next = 0;
    avoid_spots[avoid_spot_next][0] = static_cast<float>(x);
    avoid_spots[avoid_spot_next][1] = static_cast<float>(y);
    ++avoid_spot_next;
    return 1;
}

// ---- stance ----

void UnitAIModule::set_stance(uint8_t new_stance) {
    stance = new_stance;
    if (unit) {
        // The anchor moves to where the unit stands now, and under stance 1 flee measures its
        // limit of 5 from there.
        anchor_x = unit->x;
        anchor_y = unit->y;
    }
    // Stance 3 breaks off an attack, whether it is the order or just the current activity, and
    // clears the target as well so that the unit no longer aims at it.
    if (new_stance == 3 && (order_code == ai_order_attack || activity == ai_activity_attack)) {
        end_activity(1);
        clear_target();
    }
}
