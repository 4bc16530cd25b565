// The formation's orders on a target: the choice between a move, an engage and a work order by the
// members' task on the target, the engage that approaches as a body and lets each role group attack
// once it is near, work orders that hand every member its task on arrival, horde-class groups that
// go on their own, and the sending of members at a target or to attack places round it.
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/formation_geometry.h"
#include "Engine/behaviour/unit_group.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

namespace {

// A combat object answers with its own get_max_range(). Another object falls back to the max_range
// in its master's combat data, and one with neither, or a null pointer, counts as range 0.
float attack_range_of(const VOK_Static_Object* o) {
    if (const auto* c = dynamic_cast<const VOK_Combat_Object*>(o)) return c->get_max_range();
    const auto* m = o && o->master ? o->master->as_combat() : nullptr;
    return m ? m->max_range : 0.0f;
}

VOK_Action_Object* acting(VOK_Static_Object* o) {
    return dynamic_cast<VOK_Action_Object*>(o);
}

// The member's own actions and movement end.
void halt_member(VOK_Static_Object* o) {
    if (VOK_Action_Object* a = acting(o)) a->stop();
    o->stop_and_clear_moves();
}

// The order is aimed at the target's own position, so target must not be null. A member that is no
// action object is passed over silently.
void default_order_on(VOK_Static_Object* o, VOK_Static_Object* target) {
    if (VOK_Action_Object* a = acting(o)) a->order_default(target, target->x, target->y, target->z);
}

// Codes that order_target hands to work_on. A code that is in neither this table nor
// is_engage_code, and is not -1 or 1, sets up nothing: 42 leaves the result at 0.
bool is_work_code(int t) {
    switch (t) {
    case 3:
    case 5:
    case 12:
    case 101:
    case 105:
    case 106:
    case 110:
    case 111:
    case 132:
    case 136:
        return true;
    default:
        return false;
    }
}

bool is_engage_code(int t) {
    return t == 7 || t == 9 || t == 104 || t == 125;
}

} // namespace

// Keeps what the update steps compare against later. With a target the stored range is range plus
// extra, so a work range of 3 with extra 2 is met at 5, and the radius is the diagonal of the
// master's ground size. With a bare point the ids become -1 and extra is ignored.
void VOK_Formation::record_target(const VOK_Static_Object* target, float tx, float ty, float range,
                                  float extra) {
    if (target) {
        target_id = target->id;
        target_kind = 1;
        target_x = target->x, target_y = target->y;
        target_range = range + extra;
        const float w = target->master ? target->master->size_x : 0.0f;
        const float h = target->master ? target->master->size_y : 0.0f;
        target_radius = std::sqrt(w * w + h * h);
    } else {
        target_id = target_kind = -1;
        target_x = tx, target_y = ty;
        target_range = range;
        target_radius = 0.0f;
    }
}

int VOK_Formation::order_target(VOK_Static_Object* target, float tx, float ty) {
    int t = -1;
    float range = 0.0f;
    bool some_not_horde = false;
    for (int32_t uid : members) {
        VOK_Static_Object* o = member_object(uid);
        if (!o) continue;
        // The loop runs on after a task is known, because one member outside the horde classes is
        // enough to keep the group together. A member without a master counts as such.
        if (!o->master || !is_horde_class(o->master->object_class)) some_not_horde = true;
        VOK_Action_Object* a = acting(o);
        if (t == -1 && a && o->hit_points >= 1.0f) {
            float v = 0.0f;
            const int answer = a->task_action_for(target, tx, ty, 0.0f, &v);
            if (answer != -1) t = answer, range = v;
        }
    }
    // Also taken when no member resolves to an object; move_individually then finds no lead and
    // returns 0. A missing task becomes 1, the code of a plain move.
    if (!some_not_horde) return move_individually(t == -1 ? 1 : t, target, tx, ty, range);
    int r = 0;
    if (t == -1) {
        r = move_to(target, tx, ty, 0.0f, 0, 1, 0);
    } else if (t == 1) {
        // The result of this move is dropped; for task 1 the answer is that of engage alone.
        move_to(target, tx, ty, 0.0f, 0, 1, 0);
        r = engage(target, tx, ty);
    } else if (is_work_code(t)) {
        r = work_on(t, target, tx, ty, range);
    } else if (is_engage_code(t)) {
        r = engage(target, tx, ty);
    }
    // Old personal actions end so that the members follow the body. Members that engage sent off
    // are no longer in the list, so their new attack orders survive this halt.
    if (r == 1) {
        cover_members();
        for (size_t i = 0; i < members.size(); ++i)
            if (VOK_Static_Object* o = member_object(members[i])) {
                halt_member(o);
                clear_member_order(static_cast<int>(i));
            }
    }
    return r;
}

int VOK_Formation::engage(VOK_Static_Object* target, float tx, float ty) {
    if (!target || !world) return 0;
    // An object of type 80 stands for the object it is linked to. When the link resolves to
    // nothing the type 80 object stays the target, and its id goes to refresh_roles.
    if (target->type_code == 80)
        if (VOK_Static_Object* linked = world->get_object(target->get_linked_object_id(0))) target = linked;
    clear_target();
    refresh_roles(target->type_code == 80 ? target->id : -1);
    reset_timers();
    // Members that reach the target from where they stand leave at once.
    const std::vector<int32_t> ids = members;
    // Walks a copy, since remove_member changes members. With range 5 and a target 4 away the
    // member leaves the formation first and then takes its order; equal range and distance count
    // as in reach.
    for (int32_t uid : ids) {
        VOK_Static_Object* o = member_object(uid);
        if (!o || attack_range_of(o) < o->distance_to(target)) continue;
        remove_member(uid);
        default_order_on(o, target);
    }
    extra_ids.clear();
    float shortest = 0.0f;
    bool first = true;
    for (int32_t uid : members)
        if (const VOK_Static_Object* o = member_object(uid)) {
            // The body stops at the shortest range among those left, so that on arrival the
            // weakest reach is served too. Ranges of 5 and 1 give 1.
            const float r = attack_range_of(o);
            if (first || r < shortest) shortest = r;
            first = false;
        }
    // Recorded before the move because target_range is its argument; a refused move clears the
    // record again.
    record_target(target, tx, ty, shortest, 0.0f);
    if (!move_to(target, tx, ty, target_range, 0, 0, 0)) {
        clear_target();
        return 0;
    }
    // Set after move_to, which puts its own order code in place.
    order = 9;
    state &= ~state_target_reached;
    // Marks that the closing attack is still owed; update_engage_order clears it when it hands
    // that attack out.
    state |= state_engage_start;
    return 1;
}

// The target and the code are recorded after the move is accepted, so a refused move leaves no
// target behind. The recorded range is 2 wider than the one walked to, which lets
// update_other_order count the body as arrived a little early.
int VOK_Formation::work_on(int32_t code, VOK_Static_Object* target, float tx, float ty, float range) {
    clear_target();
    refresh_roles(-1);
    reset_timers();
    if (!move_to(target, tx, ty, range, 0, 1, 0)) return 0;
    record_target(target, tx, ty, range, 2.0f);
    order = code;
    return 1;
}

int VOK_Formation::move_individually(int32_t code, VOK_Static_Object* target, float tx, float ty,
                                     float range) {
    clear_target();
    refresh_roles(-1);
    reset_timers();
    lead_id = -1;
    float best = 0.0f;
    for (int32_t uid : members)
        if (const VOK_Static_Object* o = member_object(uid)) {
            // The member nearest to the formation's position becomes the lead. The test for -1
            // lets the first one in whatever its distance.
            const float d = formation_geometry::distance3(formation_geometry::position_of(o), position);
            if (lead_id == -1 || d < best) lead_id = uid, best = d;
        }
    if (lead_id == -1) {
        state |= state_on_their_own;
        return 0;
    }
    record_target(target, tx, ty, range, 2.0f);
    // Each member searches its own way: it leaves the formation (whose end would otherwise halt a
    // member walking for it) and takes its order at once.
    const std::vector<int32_t> ids = members;
    for (int32_t uid : ids) {
        VOK_Static_Object* o = member_object(uid);
        if (!o) continue;
        remove_member(uid);
        if (VOK_Action_Object* a = acting(o)) a->order_default(target, tx, ty, 1.0f);
    }
    order = code;
    state |= state_on_their_own;
    return 1;
}

// Target is an object id, and nothing happens when it is gone. The ids are copied first because
// they may point into a list that remove_member shrinks. Units without a unit AI are left as they
// are, still in the formation.
void VOK_Formation::send_members_at(const int32_t* ids, int count, int32_t target, int remove) {
    VOK_Static_Object* t = member_object(target);
    if (!t || !ids) return;
    const std::vector<int32_t> list(ids, ids + count);
    for (int32_t uid : list) {
        VOK_Static_Object* o = member_object(uid);
        if (!o || !o->get_unit_ai()) continue;
        if (remove == 1) remove_member(uid);
        if (auto* m = dynamic_cast<VOK_Moving_Object*>(o)) m->stop_moving();
        default_order_on(o, t);
    }
}

void VOK_Formation::send_members_to_targets(const VOK_Attack_Place_List& places) {
    const std::vector<VOK_Attack_Place> list = places.places;
    for (const VOK_Attack_Place& p : list) {
        VOK_Static_Object* o = member_object(p.unit_id);
        VOK_Static_Object* t = member_object(p.target_id);
        if (!o || !t) continue;
        // The unit walks round what stands between it and its place before it closes in; one that
        // reaches the target from where it stands strikes without a move, so it keeps no detour.
        if (auto* m = dynamic_cast<VOK_Moving_Object*>(o)) {
            m->stop_moving();
            if (attack_range_of(o) < o->distance_to(t)) prepare_detour(m, p.place, t->id);
        }
        // Removal comes before the order, as in engage, so the unit is out of the formation when
        // it starts on its own.
        remove_member(p.unit_id);
        default_order_on(o, t);
    }
}

void VOK_Formation::attack_from_places(const int32_t* ids, int count, VOK_Static_Object* target,
                                       float margin) {
    if (!ids || count < 1 || !target) return;
    const std::vector<int32_t> list(ids, ids + count);
    VOK_Attack_Place_List places;
    {
        // The group serves this one query and is freed at the end of the block, before orders go
        // out.
        auto group = std::make_unique<VOK_Unit_Group>(world);
        const VOK_Waypoint_List* path = nullptr;
        if (head) path = head->path ? head->path : (world ? world->find_path(head->path_id) : nullptr);
        group->place_around_object(*this, list.data(), count, target, places, path, margin);
    }
    send_members_to_targets(places);
    // Units that got no place go straight at the target.
    std::vector<int32_t> rest;
    for (int32_t uid : list) {
        // A unit counts as placed when its id occurs in the result; the others would otherwise be
        // left without an order.
        bool placed = false;
        for (const VOK_Attack_Place& p : places.places)
            placed = placed || p.unit_id == uid;
        if (!placed) rest.push_back(uid);
    }
    if (!rest.empty()) send_members_at(rest.data(), static_cast<int>(rest.size()), target->id, 1);
}

// Returns 1 once the closing attack is handed out and 0 while the order goes on or has turned into
// a move. Relayout is set to 1 when the caller should lay the members out again and is otherwise
// left untouched.
int VOK_Formation::update_engage_order(int* relayout) {
    if (members.empty() || !member_object(members[0]) || !world) return 0;
    VOK_Static_Object* target = nullptr;
    if (target_kind == 1) {
        // Kind 1 means target_id names an object. Otherwise it names a formation, whose first
        // member stands for the whole.
        target = member_object(target_id);
    } else if (const VOK_Formation* other = world->get_formation(target_id)) {
        if (!other->members.empty()) target = member_object(other->members[0]);
    }
    if (!target) {
        // The target is gone: the formation goes on to where it was last known.
        const float range = target_range, px = target_x, py = target_y;
        // Range and point were copied first because clear_target resets the fields they come from.
        halt_and_clear_path();
        order = -1;
        clear_target();
        move_to(nullptr, px, py, range, 0, 1, 0);
        *relayout = 1;
        return 0;
    }
    const float own_range = attack_range_of(target);
    for (int32_t role = 0; role <= 3; ++role) {
        VOK_Formation_Role_Group* g = group_of_role(role);
        if (!g || !(g->largest_range > 0.0f) || g->unit_ids.empty()) continue;
        bool near = false;
        for (int32_t uid : g->unit_ids)
            if (const VOK_Static_Object* o = member_object(uid)) {
                // Two tiles of slack: at range 5 a member 6.4 away gives 4.4 and brings its whole
                // role group in. Coming within the target's own range does the same, so
                // short-ranged groups answer a target that can already hit them.
                const float d = o->distance_to(target) - 2.0f;
                if (d <= g->largest_range || d <= own_range) near = true;
            }
        if (!near) continue;
        // Copied because sending the members removes them from the formation while the list is in
        // use.
        const std::vector<int32_t> ids = g->unit_ids;
        const float range = g->largest_range;
        // From range 7 up the units go straight at the target; shorter ranges get places round it.
        if (range >= 7.0f)
            send_members_at(ids.data(), static_cast<int>(ids.size()), target->id, 1);
        else
            attack_from_places(ids.data(), static_cast<int>(ids.size()), target, range);
    }
    // A target more than 1 from its recorded point makes the approach stale. If it can be seen the
    // engage starts again from its new position, otherwise the body walks to the recorded one.
    if (target_kind == 1 && formation_geometry::planar(VOK_Vector3(target->x, 0.0f, target->y),
                                                       VOK_Vector3(target_x, 0.0f, target_y)) > 1.0f) {
        bool visible = true;
        const VOK_Static_Object* first = member_object(members.empty() ? -1 : members[0]);
        // Visibility is asked only for a combat object and a first member with an owner; other
        // cases count as visible. The value 128 suffices just for masters that are visible in fog.
        if (const auto* c = dynamic_cast<const VOK_Combat_Object*>(target); c && first && first->owner) {
            const uint8_t v = c->visibility_for(first->owner->number);
            visible = v == 15 || (v == 128 && target->master && target->master->visible_in_fog);
        }
        if (visible)
            engage(target, target->x, target->y);
        else
            move_to(nullptr, target_x, target_y, 0.0f, 0, 1, 0);
        return 0;
    }
    if (is_moving()) *relayout = 1;
    // A body that stands with no path pending counts as arrived even outside the range, or an
    // approach that was blocked would wait for ever.
    if (!is_moving() && !has_pending_path()) state |= state_target_reached;
    if (target->distance_to_point(position.x, position.z) <= target_range) {
        halt_and_clear_path();
        state |= state_target_reached;
    }
    if ((state & state_target_reached) && (state & state_engage_start)) {
        // Cleared first so that the closing attack is given once.
        state &= ~state_engage_start;
        const std::vector<int32_t> ids = members;
        attack_from_places(ids.data(), static_cast<int>(ids.size()), target, target_range);
        return 1;
    }
    return 0;
}

// Returns 0 while the body is still on its way and 1 when the order has ended. A body that is not
// moving counts as arrived at whatever distance, and without a target nothing is handed out.
int VOK_Formation::update_other_order(int* relayout) {
    VOK_Static_Object* target = target_kind == 1 ? member_object(target_id) : nullptr;
    const float d = target ? target->distance_to_point(position.x, position.z) : largest_float;
    if (is_moving() && (!target || d > target_range)) {
        *relayout = 1;
        return 0;
    }
    if (target) {
        // Every member takes its task on the target; the formation ends with this step.
        const std::vector<int32_t> ids = members;
        for (int32_t uid : ids) {
            VOK_Static_Object* o = member_object(uid);
            if (!o) continue;
            // The halt has to precede the order, since stopping afterwards would wipe it.
            halt_member(o);
            remove_member(uid);
            VOK_Action_Object* a = acting(o);
            if (!a) continue;
            if (order == 10003)
                a->act_on(target, target->x, target->y, target->z, 3, 0.0f, -1);
            else
                a->order_default(target, target->x, target->y, target->z);
        }
    }
    // Reached with or without a target, so a work order on a bare point simply ends here.
    order = -1;
    halt_and_clear_path();
    clear_target();
    return 1;
}
