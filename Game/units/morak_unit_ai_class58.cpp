// The working civilians' unit AI: how a worker goes on when its resource, site or herd is gone,
// how it answers an attack while it works, and how a gatherer with a ranged attack keeps its
// distance from its prey.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/player.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_unit_ai.h"

#include <cmath>

using namespace morak_unit_ai_tables;

namespace {

// A missing object or master gives -1, which matches none of the class numbers tested below, so
// callers can compare without a null check of their own.
int worker_class_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

int worker_master_id(const VOK_Static_Object* o) {
    return o && o->master ? o->master->id : -1;
}

// An object without an owner counts as not owned by player 0.
bool worker_nature_owned(const VOK_Static_Object* o) {
    return o && o->owner && o->owner->number == 0;
}

// A unit that is not a moving object has speed 0, so the speed tests in handle_attacked treat it
// as standing still.
float worker_speed(const VOK_Static_Object* u) {
    const auto* m = dynamic_cast<const VOK_Moving_Object*>(u);
    return m ? m->get_speed() : 0.0f;
}

// With no action the state is 0, which fails the tests for states 12 and 15 in handle_attacked.
int worker_head_state(const VOK_Static_Object* u) {
    const auto* a = dynamic_cast<const VOK_Action_Object*>(u);
    return a && a->has_action() ? a->current_action_state() : 0;
}

} // namespace

MORAK_UnitAIModule_Class58::MORAK_UnitAIModule_Class58(VOK_Static_Object* u, int32_t n)
    : MORAK_UnitAIModule(u, n, t56(), 0, 3000) {}

int MORAK_UnitAIModule_Class58::is_listed_class(int c) const {
    return (c >= 1 && c <= 5) || c == 27 || c == 29 || c == 30 || c == 31 || c == 60;
}

// A null target and classes 21 and 28 are refused before the base rules are asked.
int MORAK_UnitAIModule_Class58::can_attack(const VOK_Static_Object* o) const {
    if (!o) return 0;
    const int c = worker_class_of(o);
    if (c == 21 || c == 28) return 0;
    return UnitAIModule::can_attack(o);
}

// An id that no longer resolves gives 0. For the classes sent to gather, the caller gets gather's
// result in place of an attack result.
int MORAK_UnitAIModule_Class58::attack(int32_t target, int force) {
    const VOK_Static_Object* o = find_object(target);
    if (!o) return 0;
    const int c = worker_class_of(o);
    // Prey and resources that fight back are gathered, not fought.
    if (c == 4 || c == 5 || c == 31 || c == 60) return gather(target, force);
    return UnitAIModule::attack(target, force);
}

// Turns an object class into the list number that find_target searches; class 24, for example,
// gives 2. A result of -1 means there is no such list, and handle_target_gone then searches with
// find_matching_object.
int32_t MORAK_UnitAIModule_Class58::target_type_for_kind(int c) const {
    switch (c) {
    case 23:
    case 24:
    case 25:
        return 2;
    case 27:
        return 1;
    case 29:
        return 4;
    case 30:
        return 3;
    case 31:
        return 0;
    default:
        return -1;
    }
}

// An attack order whose target has been cleared is closed here. The base think is not called, and
// the result is 9 in both cases.
int MORAK_UnitAIModule_Class58::think() {
    if (order_code == ai_order_attack && target_id == -1) end_activity(0);
    return 9;
}

// A worker that is already herding refuses another herd target unless force is set. This is why
// handle_target_gone passes 1 when it looks for the next animal.
int MORAK_UnitAIModule_Class58::special_target(int32_t target, int force) {
    if (!force && activity == ai_activity_herd) return 0;
    auto* u = dynamic_cast<MORAK_Combat_Object*>(unit);
    // The order must be accepted before anything is changed, so a refusal leaves the activity and
    // target as they were.
    if (!u || u->order_149(target, force) != 1) return 0;
    set_activity(ai_activity_herd);
    if (const VOK_Static_Object* o = find_object(target))
        set_target(target, worker_class_of(o), o->x, o->y, o->z);
    else
        set_target(target, -1, 0.0f, 0.0f, 0.0f);
    return 1;
}

// Finds the next piece of work for the current activity. The result is 3 when new work has
// started, 2 when the worker stops or keeps its state, and -1 for an attack, which is not handled
// here.
int MORAK_UnitAIModule_Class58::handle_target_gone(const VOK_Notification_Record& r) {
    const bool computer = owner_is_computer();
    const int32_t self = self_id();
    int result = 2;
    switch (activity) {
    case ai_activity_attack:
        return -1;
    case ai_activity_build: {
        // The next site is looked for before the done notice goes out. A computer player's worker
        // sends that notice whether or not a site was found.
        result = next_building_site();
        if (computer) notify(self, self, ai_notice_done, ai_activity_build, 0, 0);
        if (result == 3) return 3;
        break;
    }
    case ai_activity_explore: {
        float x = 0.0f, y = 0.0f;
        if (find_explore_spot(&x, &y, 0)) {
            set_target_position(-1, x, y, unit ? unit->z : 0.0f);
            if (move_to_point(x, y, unit ? unit->z : 0.0f, 1.0f, 1, 0) == 1) return 3;
        } else {
            finish(r);
        }
        break;
    }
    case ai_activity_work:
    case ai_activity_gather: {
        const bool gathering = activity == ai_activity_gather;
        // A gatherer tries the kind in the notice first, then target_kind, then
        // previous_target_kind. A worker on other work tries its own two kinds first and the
        // notice last. If a gatherer gets -1 in the notice and its target_kind is 24, it searches
        // for 24; if all three are -1 there is nothing to search for.
        int32_t k = gathering ? r.value2 : target_kind;
        if (k == -1) k = gathering ? target_kind : previous_target_kind;
        if (k == -1) k = gathering ? previous_target_kind : r.value2;
        if (k == -1) {
            finish(r);
            break;
        }
        const int32_t kind = target_type_for_kind(k);
        int32_t d = 0, found = -1;
        if (kind != -1) {
            // The limit of 2 applies to gathering from list 0, which is class 31; other searches
            // pass -1.
            const int limit = gathering && kind == 0 ? 2 : -1;
            found = find_target(kind, r.value3, limit, &d);
        } else if (gathering) {
            found = find_matching_object(k, -1, -1, -1, k == 7 ? 1 : -1, &d);
        } else {
            found = r.value2 == 7 ? find_matching_object(k, -1, -1, 50, 1, &d)
                                  : find_matching_object(k, -1, -1, -1, -1, &d);
        }
        // The nearest object of the kind may hold nothing more to take (a grazer drained while it
        // lives on, which no search drops as it does the dead): worked again it would end the work
        // at once, over and over, and the worker would stand by it for the rest of the game.
        if (const VOK_Static_Object* next = find_object(found);
            next && !(next->resource_amount > 0.0f) && unit &&
            !unit->works_without_resource(next->get_master_id()))
            found = -1;
        // Both calls are forced, and a result of 1 is what counts as started. An object that was
        // found but refused ends the work instead of being tried again.
        if (found != -1) {
            if ((gathering ? gather(found, 1) : work(found, 1)) == 1) return 3;
            finish(r);
        } else if (computer) {
            finish(r);
        }
        break;
    }
    case ai_activity_herd: {
        int32_t d = 0;
        const int32_t herd = find_matching_object(1, 2, -1, -1, -1, &d);
        if (herd != -1) {
            if (special_target(herd, 1) == 1) return 3;
            finish(r);
        } else if (computer) {
            finish(r);
        }
        break;
    }
    default:
        break;
    }
    // Without a way on: code 514 keeps the state, and so does herding or repairing; otherwise stop.
    if (r.code == ai_notice_no_path || activity == ai_activity_herd || activity == ai_activity_repair) return 2;
    finish(r);
    return 2;
}

// Moves a computer player's gatherer of master 122 or 216 away from its prey after a shot. It
// returns 3 when the move was accepted and -1 when the caller should go on with the base handling.
int MORAK_UnitAIModule_Class58::step_back(const VOK_Notification_Record&) {
    if (!unit || !owner_is_computer() || activity != ai_activity_gather) return -1;
    const int id = worker_master_id(unit);
    if (id != 122 && id != 216) return -1;
    const VOK_Static_Object* t = find_object(target_id);
    if (!t || t->state > 2) return -1;
    // The gap is the unused part of the range: with range 7 and the prey 4 away the worker backs
    // off by 3. Gaps under 1 are not worth a move, and the negated test also rejects a value that
    // is not a number.
    const float gap = max_range() - edge_distance(unit->x, unit->y, t);
    if (!(gap >= 1.0f)) return -1;
    // The present target goes into the queue before the move is issued, so the gathering is on
    // record to follow the step.
    queue_order(unit->id, 713, target_id, target_kind, target_x, target_y, target_z, order_range, 1,
                order_parameter);
    // Sums the offsets to the prey and to the other pursuers, and steps against that sum. Prey at
    // (3, 0) and a pursuer at (0, 4) from the worker give (3, 4) with length 5, so a gap of 2
    // moves it by (-1.2, -1.6). The prey is skipped in the loop because it is already counted.
    float dx = t->x - unit->x, dy = t->y - unit->y;
    for (int32_t i = 0; i < pursuers.count(); ++i) {
        if (pursuers[i] == target_id) continue;
        if (const VOK_Static_Object* p = find_object(pursuers[i])) {
            dx += p->x - unit->x;
            dy += p->y - unit->y;
        }
    }
    float m = std::sqrt(dx * dx + dy * dy);
    // Offsets that cancel out would divide by zero, so a fixed direction is used and the worker
    // steps towards smaller x.
    if (!(m > 0.0f)) dx = 1.0f, dy = 0.0f, m = 1.0f;
    if (move_within_map(unit->x - gap * dx / m, unit->y - gap * dy / m, 0.5f)) return 3;
    return -1;
}

// A computer player's worker stops at the scan and the report. The choice between carrying on,
// striking back and fleeing below is for the other owners.
int MORAK_UnitAIModule_Class58::handle_attacked(const VOK_Notification_Record& r, int32_t elapsed) {
    // A missile hit is ignored when the roll is below the setting: at 30, rolls 0 to 29 are
    // dropped. Plain damage skips the roll and is always handled.
    if (r.code == ai_notice_missile_hit && VOK_Random::next() * 100 / 32767 < ai_setting(0)) return 2;
    notify_formation(r);
    const int32_t self = self_id();
    // A value2 below 1 is treated as death: the player is told, the notifications are ended and 4
    // is returned before any reaction.
    if (r.value2 < 1) {
        tell_player(self, self, ai_notice_killed, r.from, 0, 0);
        end_notifications(elapsed);
        return 4;
    }
    const VOK_Static_Object* a = find_object(r.from);
    if (!a || !unit) return 2;
    const bool computer = owner_is_computer();
    if (computer) scan_area(unit->x, unit->y, 1);
    tell_player(self, self, ai_notice_under_attack, r.from, 0, 0);
    if (computer) return 2;
    const int aid = worker_master_id(a);
    const bool wild = aid == 1465 || aid == 696;
    // Tested before remember_attacker runs, so the attacker is judged against the pursuers known
    // before this blow.
    if (!pursuers.contains(r.from) && r.from != target_id && worker_class_of(a) != 60 && !wild) request_help(r.from);
    remember_attacker(r.from);
    // Looked up again after the help request and the bookkeeping, so that the code below does not
    // work with the earlier pointer.
    a = find_object(r.from);
    if (!a) return 2;
    const float v = worker_speed(unit);
    // A moving worker under order 710 or 717, or one under an attack order, carries on with what
    // it was told.
    if (((order_code == 710 || order_code == 717) && v > 0.0f) || order_code == ai_order_attack) return 2;
    const int state = worker_head_state(unit);
    if (order_code == 713 && state == 12) {
        const VOK_Static_Object* t = find_object(target_id);
        const int tid = worker_master_id(t);
        if (t && (worker_class_of(t) == 60 || tid == 1465 || tid == 696) && worker_nature_owned(a)) return 2;
    }
    if (order_code == 718 || (order_code == 713 && state == 15)) return 2;
    // Attackers of player 0 are struck back, except masters 1465 and 696. A class 47 attacker is
    // struck if its master is its own base and neither attack nor armour exceeds the base value:
    // attack 3 over base 3 qualifies, 4 over 3 does not.
    bool strike = worker_nature_owned(a) && !wild;
    if (!strike && worker_class_of(a) == 47 && a->master && a->master->base_id == a->master->id) {
        const auto* c = dynamic_cast<const VOK_Combat_Object*>(a);
        int attack_now = 0, attack_base = 0, armour_now = 0, armour_base = 0;
        if (c) {
            c->get_attack_values(&attack_now, &attack_base);
            c->get_armor_values(&armour_now, &armour_base);
        }
        strike = c && attack_now <= attack_base && armour_now <= armour_base;
    }
    if (strike) {
        // The current order must be reissued before set_order overwrites order_code; otherwise the
        // interrupted work would be lost.
        if (order_code != -1 && target_id != r.from) reissue_current_order();
        set_order(ai_order_attack, 0);
        order_parameter = 100;
        attack(r.from, 1);
        // Marks the attack as the worker's own choice, which process_notification reads when the
        // target moves off.
        self_targeted = 1;
        return 3;
    }
    if (activity == ai_activity_move && v != 0.0f) return 3;
    // The order is reissued while it is still current, then the activity is ended and the flight
    // begins.
    reissue_current_order();
    end_activity(1);
    flee(1, -1);
    return 3;
}

// Works on a copy, so that a handler which ends the notifications cannot change the record while
// it is being read.
int MORAK_UnitAIModule_Class58::process_notification(const VOK_Notification_Record& record, int32_t elapsed) {
    const VOK_Notification_Record r = record;
    switch (r.code) {
    case ai_notice_failed:
        if (r.value1 == activity) finish(r);
        return 2;
    case ai_notice_done:
        // A notice about an activity other than the current one is stale and is dropped with 2.
        if (r.value1 == activity) {
            const auto* a = dynamic_cast<const VOK_Action_Object*>(unit);
            // While an action of type 5, 101 or 110 is still there, the player is told but the
            // enter activity is not finished.
            if (activity == ai_activity_enter && a &&
                (a->has_action_of_type(5) || a->has_action_of_type(101) || a->has_action_of_type(110)))
                tell_player_record(r);
            else
                finish(r);
        }
        return 2;
    case ai_notice_target_lost:
    case ai_notice_target_moved:
    case ai_notice_no_path: {
        if (activity == ai_activity_attack) {
            // An attack the worker chose itself is not chased. It sends itself a failed notice,
            // which the first case above turns into finish.
            if (r.code == ai_notice_target_moved && self_targeted == 1) {
                notify(self_id(), self_id(), ai_notice_failed, ai_activity_attack, 0, 0);
                return 2;
            }
            return UnitAIModule::process_notification(r, elapsed);
        }
        return handle_target_gone(r);
    }
    case ai_notice_missile_launched: {
        const int stepped = step_back(r);
        if (stepped != -1) return stepped;
        return UnitAIModule::process_notification(r, elapsed);
    }
    case ai_notice_damaged:
    case ai_notice_missile_hit:
        return handle_attacked(r, elapsed);
    default:
        return UnitAIModule::process_notification(r, elapsed);
    }
}
