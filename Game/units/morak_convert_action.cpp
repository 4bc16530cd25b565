/*
 * Runs two unit orders, converting a target to the acting unit's side and healing a friendly one,
 * as state machines stepped by update(). In both, activate() picks the first state, set_state()
 * does the entry work and queues walks in subactions, and update() polls those walks and moves
 * between states. The usual path is goto, work (turn to the target) and work2 (act on it), with a
 * fall back to search when the target is lost. The target and the point x, y, z are shared by
 * these steps, so the point must be set before a move state is entered. Conversion also carries
 * work_time across attempts, while healing keeps a count of active healers on the target itself.
 */
#include "Game/units/morak_convert_action.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/random.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_support.h"
#include "Game/units/morak_objects.h"

#include <cmath>

namespace ma = morak_actions;

// ---- convert: construction and the record ----

MORAK_Action_Convert::MORAK_Action_Convert(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                           VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    // Without an object the action has no target, and its position stays at the -1 values handed
    // to the base.
    if (!object) return;
    set_target(object);
    // last_x and last_y remember where the target was last seen. They start at its current
    // position so that follow_target() has a valid point to measure from.
    x = last_x = object->x;
    y = last_y = object->y;
    z = object->z;
}

MORAK_Action_Convert::MORAK_Action_Convert(VOK_Static_Object* acting_unit, VOK_Task* work_task, float to_x,
                                           float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

// Reads the fields in exactly the order save() writes them, after the base has read its own part.
// A field added, dropped or moved here needs the same change in save(), or every later value is
// read from the wrong bytes.
MORAK_Action_Convert::MORAK_Action_Convert(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    same_owner = in.u8();
    range = in.f32();
    work_time = in.f32();
    reserved_byte_1 = in.u8();
    reserved_byte_2 = in.u8();
    reserved_int = in.i32();
    last_x = in.f32();
    last_y = in.f32();
    lost_id = in.i32();
    if (same_owner > 1) in.fail("convert: a same-owner flag other than 0 or 1");
    // NaN and infinity are rejected because range and work_time take part in comparisons, and a
    // NaN there would make each of them false.
    if (!std::isfinite(range) || !std::isfinite(work_time) || !std::isfinite(last_x) ||
        !std::isfinite(last_y))
        in.fail("convert: a value that is not a number");
    if (reserved_byte_1 || reserved_byte_2 || reserved_int) in.fail("convert: a reserved field other than 0");
    // -1 is the valid value for "no lost target".
    if (lost_id < -1) in.fail("convert: a lost target id below -1");
}

// The base record goes first, then this action's fields in the order the loading constructor
// expects.
void MORAK_Action_Convert::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.u8(same_owner);
    out.f32(range);
    out.f32(work_time);
    out.u8(reserved_byte_1);
    out.u8(reserved_byte_2);
    out.i32(reserved_int);
    out.f32(last_x);
    out.f32(last_y);
    out.i32(lost_id);
}

// ---- convert: reports ----

void MORAK_Action_Convert::report(int event, int v1, int v2, int v3) const {
    VOK_Game_World* w = world();
    if (w && owner()) w->get_services().notify(event, owner()->number, v1, v2, v3);
}

// A computer player's unit still walks to the stored x, y, z after a refusal, while a human
// player's unit fails at once. Either way the player gets the event that names the reason.
void MORAK_Action_Convert::refuse(int event, int value) {
    set_state(is_computer() ? state_move : state_failed);
    report(event, value, 0, 0);
}

// The marker is created for the target's owner, not for the converting player, and it stands at
// the converting unit's position. Nothing happens for player number 0 or for a player without that
// master type.
void MORAK_Action_Convert::gift_marker(const VOK_Static_Object* t) const {
    if (t && t->owner && t->owner->number > 0 && t->owner->get_master_type(marker_type))
        t->owner->create_object(unit->x, unit->y, unit->z, marker_type, 2, 0.0f);
}

// Sends the target its current hit points, cut to a whole number, along with the hit points of its
// master, or 0 if the master is not of the expected kind.
void MORAK_Action_Convert::tell_target(VOK_Static_Object* t) const {
    if (!t) return;
    const auto* m = dynamic_cast<const VOK_Master_Static_Object*>(t->master);
    t->notify(unit->id, t->id, 500, unit->id, static_cast<int32_t>(t->hit_points), m ? m->hit_points : 0);
}

void MORAK_Action_Convert::spend_power() {
    unit->set_resource(power_resource, 0.0f);
}

// ---- convert: activation and states ----

void MORAK_Action_Convert::activate(int flag) {
    if (!unit) return;
    // These units cannot convert at all, so the order fails without a report, before a target is
    // even looked up.
    if (unit->is_type_set_5() || unit->get_object_class() == 51) {
        set_state(state_failed);
        return;
    }
    VOK_Static_Object* t = live_target();
    if (!t) {
        set_state(state_search);
        return;
    }
    const VOK_Player* p = owner();
    // Range is read afresh on each activation, so a change in the player's attribute takes effect
    // with the next order. It may still be shortened further down.
    range = ma::attribute(p, 5);
    same_owner = t->owner == unit->owner ? 1 : 0;
    // From here on the first check that fails decides which event is reported; reordering the
    // checks changes what the player is told.
    if (ma::attribute(p, 67) <= 0.0f) return refuse(153, 0);
    const int c = t->get_object_class();
    const int id = t->get_master_id();
    if (ma::one_of(c, {1, 2, 3, 4, 5, 44, 46, 51, 60, 62}) || id == 4 || id == 977) return refuse(157, 0);
    if (ma::one_of(c, {6, 8, 26}) || ma::one_of(id, {109, 276, 82, 104, 24, 199, 50})) return refuse(156, 0);
    if ((t->type_code == 70 || t->type_code == 80) && ma::game_master(t) &&
        ma::game_master(t)->not_convertible)
        return refuse(158, 2);
    if (c == 50 || c == 64) {
        if (!unit->is_type_set_6()) return refuse(159, 0);
        if (ma::attribute(p, 27) <= 0.0f) return refuse(155, 0);
    }
    if (ma::one_of(c, {9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 32, 33, 34,
                       35, 36, 37, 38, 39, 40, 43, 45, 48, 53, 57, 59, 63})) {
        if (!unit->is_type_set_6()) return refuse(159, 0);
        if (ma::attribute(p, 87) <= 0.0f) return refuse(154, 0);
        // Without a positive attribute 28, targets of these three classes are still allowed, but
        // the unit must come within 0.5 instead of its normal range.
        if ((c == 9 || c == 10 || c == 18) && ma::attribute(p, 28) <= 0.0f) range = 0.5f;
    }
    if (unit->resource_amount < 100.0f) {
        // Not enough power: no walking on, also for computer players.
        set_state(state_failed);
        report(152, 0, 0, 0);
        return;
    }
    // Only flag 1, which redirect() passes, sends the unit straight to the target. Other values
    // start in search even though a live target is set.
    set_state(flag == 1 ? state_goto : state_search);
}

void MORAK_Action_Convert::set_state(uint8_t new_state) {
    // Clearing first ensures that a walk queued for the previous state cannot go on in the new
    // one. The state is stored before the unit check, so it changes even when there is no unit.
    subactions->clear();
    state = new_state;
    if (!unit) return;
    VOK_Static_Object* t = live_target();
    switch (new_state) {
    case state_done:
    case state_failed:
    case state_invalidated:
        show(nullptr);
        if (VOK_Moving_Object* m = mover()) m->stop_moving();
        break;
    case state_wait:
        show(nullptr);
        break;
    case state_search:
        notify_unit(514, activity, 0, 0);
        show(nullptr);
        break;
    case state_goto:
        if (t) {
            x = t->x;
            y = t->y;
            z = t->z;
        }
        // If no walk can be queued, the method calls itself with state_failed. That case queues
        // nothing, so the recursion ends there.
        if (!t || !push_move(t, 0.0f, 0.0f, 0.0f, range, task ? task->move_sprite : nullptr, 2))
            set_state(state_failed);
        break;
    case state_work:
        show(task ? task->move_sprite : nullptr);
        break;
    case state_work2:
        if (task) {
            show(task->work_sprite);
            play(task->work_sound);
        }
        gift_marker(t);
        // Each entry starts a full reload wait, but work_time is kept, so repeated attempts on a
        // target add up towards the limits in roll_succeeds().
        timer = reload_time();
        if (work_time < 0.0f) work_time = 0.0f;
        break;
    case state_move:
        if (!push_move(nullptr, x, y, z, range, task ? task->move_sprite : nullptr)) set_state(state_failed);
        break;
    default:
        break;
    }
}

// Returns 0 only for a null object. Repeating the order on the target already being approached or
// worked on is accepted without a restart, which keeps the current walk or reload timer. A new
// target goes through all the checks of activate(), and 1 is returned even if they refuse it. The
// position arguments are not used.
int MORAK_Action_Convert::redirect(VOK_Static_Object* object, float, float, float) {
    if (!object) return 0;
    if (object == live_target() && (state == state_goto || state == state_work || state == state_work2))
        return 1;
    set_target(object);
    x = last_x = object->x;
    y = last_y = object->y;
    z = object->z;
    lost_id = -1;
    activate(1);
    return 1;
}

// ---- convert: the roll ----

bool MORAK_Action_Convert::roll_succeeds(const VOK_Static_Object* t, int random_value) const {
    // Scales 0 to 32767 down to 0 to 100 by integer division: 16384 gives 50, and 100 comes up
    // only for 32767 itself.
    int r = random_value * 100 / 32767;
    const VOK_Master_Static_Object* tm = t->master;
    const VOK_Player* them = t->owner;
    const VOK_Player* us = owner();
    float f = 0.0f;
    if (tm && ((tm->abilities & 4) || tm->interface_kind == 2 || tm->interface_kind == 10 ||
               tm->interface_kind == 11))
        f = 3.0f;
    const int c = t->get_object_class();
    if (c == 47) f += 8.0f;
    const float a77 = ma::attribute(them, 77);
    if (a77 != 0.0f) f += a77;
    // A low roll wins, so a factor above 1 makes conversion harder. With a factor of 3 a roll of
    // 20 becomes 60 and fails against a chance of 30 that it would have met unscaled. A factor of
    // 0 means no scaling, not a roll of 0.
    if (f > 0.0f) r = static_cast<int>(static_cast<float>(r) * f);
    float least = 0.0f, most = 0.0f;
    int chance = 0;
    // Classes 9, 10 and 18 take their time limits and chance from the converting player's
    // attributes. For other classes the limits come from the task and the chance from the acting
    // unit's master.
    if (c == 9 || c == 10 || c == 18) {
        least = ma::attribute(us, 180);
        most = ma::attribute(us, 181);
        chance = static_cast<int>(ma::attribute(us, 182));
    } else {
        least = task ? task->work_rate : 0.0f;
        most = task ? task->work_value_2 : 0.0f;
        const MORAK_Master_Combat_Object* um = ma::game_master(unit);
        chance = um ? um->conversion_chance : 0;
    }
    // Before the lower limit, -1000 rules out success for a roll of 0 or more; from the upper
    // limit on, 1000 passes any unscaled roll. In between the plain chance counts. Both limits are
    // shifted by attributes of the two players, and the lower one is tested first, so it wins if
    // they cross.
    if (work_time < least + ma::attribute(us, 176) + ma::attribute(them, 178))
        chance = -1000;
    else if (work_time >= most + ma::attribute(us, 177) + ma::attribute(them, 179))
        chance = 1000;
    return r <= chance;
}

void MORAK_Action_Convert::succeed(VOK_Static_Object* t) {
    // Both players are fetched up front because change_owner() below replaces the target's owner,
    // and the losing side is still needed for the report and the attributes.
    VOK_Player* them = t->owner;
    VOK_Player* us = owner();
    // The time is passed in hundredths: a work_time of 4.25 is reported as 425.
    report(160, them ? them->number : 0, t->id, static_cast<int>(work_time * 100.0f));
    float sum = 0.0f;
    if (const MORAK_Master_Combat_Object* tm = ma::game_master(t))
        for (const MORAK_Cost& k : tm->costs)
            if (k.cost_type >= 0 && k.cost_used == 1) sum += static_cast<float>(k.cost_amount);
    if (them) {
        them->add_attribute(154, 1.0f);
        them->add_attribute(98, -sum);
        // The subtraction may take attribute 98 below zero, so it is held at 0.
        if (ma::attribute(them, 98) < 0.0f) them->set_attribute(98, 0.0f);
    }
    // With a positive attribute 192 the losing player's unit dies instead of changing sides. The
    // converting player is still credited below, and the power is still spent.
    if (ma::attribute(them, 192) > 0.0f)
        t->start_dying();
    else
        t->change_owner(us);
    if (us) {
        us->add_attribute(41, 1.0f);
        us->add_attribute(170, sum);
    }
    spend_power();
    set_state(state_search);
}

float MORAK_Action_Convert::reload_time() const {
    const auto* m = unit->master ? dynamic_cast<const VOK_Master_Combat_Object*>(unit->master) : nullptr;
    // A unit without a combat master gets 0, so its timer runs out on the first work2 step.
    return m ? m->reload_time : 0.0f;
}

uint8_t MORAK_Action_Convert::work2_step() {
    VOK_Static_Object* t = live_target();
    if (!t) {
        set_state(state_search);
        return 0;
    }
    tell_target(t);
    const float dt = tick_seconds();
    // work_time grows on every step, but the roll waits for the timer. With a reload of 1.0 and
    // ticks of 0.25, the fourth step rolls with a work_time of 1.0; if that fails, the next
    // attempt rolls at 2.0. Time spent walking back into range is not counted.
    work_time += dt;
    timer -= dt;
    if (timer > 0.0f) return 0;
    gift_marker(t);
    if (roll_succeeds(t, VOK_Random::next())) succeed(t);
    // A failed roll approaches and works again; after a success the next update ends the action.
    set_state(state_goto);
    return 0;
}

// ---- convert: the update ----

void MORAK_Action_Convert::follow_target() {
    const auto* sight = unit->master;
    const float sight_range = sight ? sight->line_of_sight : 0.0f;
    VOK_Static_Object* t = live_target();
    // A target lost earlier is taken up again once it is closer than the line of sight. redirect()
    // clears lost_id and runs the activation checks anew, so the target may be refused this time,
    // hence the second lookup.
    if (state != state_work && state != state_work2 && !t && lost_id != -1) {
        VOK_Static_Object* lost = look_up(lost_id);
        if (lost && unit->distance_to(lost) < sight_range) redirect(lost, lost->x, lost->y, lost->z);
        t = live_target();
    }
    if (!t) return;
    bool seen = false;
    if (const UnitAIModule* ai = unit->get_unit_ai())
        seen = ai->tile_visibility(static_cast<int>(t->x), static_cast<int>(t->y)) == visibility_visible;
    // While the target's tile is visible, the remembered point follows it. Without an AI module
    // the target counts as unseen.
    if (seen) {
        last_x = t->x;
        last_y = t->y;
        return;
    }
    if (unit->distance_to(t) <= range) return;
    const float dx = t->x - last_x, dy = t->y - last_y;
    // An unseen target outside range is given up once it is farther from its last seen point than
    // the line of sight. With a sight of 9 and a last seen point of (10, 10), a target now at (20,
    // 10) is 10 away, so the unit heads for (10, 10) instead of tracking it unseen.
    if (std::sqrt(dx * dx + dy * dy) > sight_range) {
        x = last_x;
        y = last_y;
        // The id is kept so that the target can be recognised later, and x and y are already set
        // because state_move queues its walk from them on entry.
        lost_id = t->id;
        drop_target();
        set_state(state_move);
    }
}

uint8_t MORAK_Action_Convert::update() {
    if (!unit) return 3;
    // A target pointer or id is still set but no longer leads to a live object, so the reference
    // is cleared before anything below can use it.
    if ((target || target_id != -1) && !live_target()) {
        drop_target();
        set_state(state_search);
        return 0;
    }
    if ((target2 || target2_id != -1) && !live_target2()) drop_target2();
    if (VOK_Static_Object* t = live_target()) {
        const int n = t->owner ? t->owner->number : -1;
        if (owner() && owner()->is_ally(n)) {
            // The target turned friendly while the order was under way. The power is lost all the
            // same, unless the target's present owner has a positive attribute 193.
            if ((state == state_goto || state == state_work || state == state_work2) &&
                ma::attribute(t->owner, 193) <= 0.0f)
                spend_power();
            set_state(state_done);
            notify_unit(507, activity, 0, 0);
            return 4;
        }
        if (t->state != 2 || t->get_container()) {
            drop_target();
            set_state(state_search);
            return 0;
        }
    }
    // This may drop the target, pick up a lost one or change the state, so the target is looked up
    // again afterwards and the switch must come after it.
    follow_target();
    VOK_Static_Object* t = live_target();
    switch (state) {
    case state_done:
        return 1;
    case state_goto: {
        const uint8_t r = subactions->update();
        if (r == 1) {
            set_state(state_work);
        } else if (r == 3) {
            // A failed walk is good enough if the unit already stands within range.
            set_state(t && unit->distance_to(t) <= range ? state_work : state_failed);
        } else if (r == 4 || r == 5) {
            // The target is given up, but the unit still walks to the point stored when the
            // approach began.
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_work: {
        if (!t) {
            set_state(state_search);
            return 0;
        }
        VOK_Moving_Object* m = mover();
        // Work starts once turn_towards() reports a nonzero result; a unit that cannot move skips
        // the turning.
        if (!m || m->turn_towards(t, t->x, t->y)) {
            set_state(state_work2);
            // work_time is still 0 only before the first work step, so later attempts after a
            // failed roll do not announce the conversion again.
            if (work_time <= 0.0f) {
                report(161, t->owner ? t->owner->number : 0, t->id, unit->id);
                tell_target(t);
            }
        }
        return 0;
    }
    case state_work2:
        return work2_step();
    case state_move: {
        const uint8_t r = subactions->update();
        if (r == 1 || r == 5) {
            set_state(state_search);
        } else if (r == 3) {
            set_state(state_failed);
        } else if (r == 4) {
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_failed:
        notify_unit(505, activity, 0, 0);
        // Moving on to wait means the failure is notified once; later updates take the default
        // case and return 0.
        set_state(state_wait);
        return 3;
    default:
        return 0;
    }
}

// ---- heal ----

MORAK_Action_Heal::MORAK_Action_Heal(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                     VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    if (!object) return;
    // Goes through the override in this class, so the target's healer count already includes this
    // action when construction ends.
    set_target(object);
    x = object->x;
    y = object->y;
    z = object->z;
}

MORAK_Action_Heal::MORAK_Action_Heal(VOK_Static_Object* acting_unit, VOK_Task* work_task, float to_x,
                                     float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

// Healing has no fields of its own beyond the base record, and the target's healer count is not
// touched here.
MORAK_Action_Heal::MORAK_Action_Heal(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {}

// Takes this healer off the target's count when the action ends. The target is looked up by id
// instead of through the stored pointer.
MORAK_Action_Heal::~MORAK_Action_Heal() {
    step_healers(look_up(target_id), -1);
}

// Keeps the count between 0 and 255, so it cannot wrap round at either end. Objects that are not
// combat objects have no count and are ignored.
void MORAK_Action_Heal::step_healers(VOK_Static_Object* object, int delta) const {
    auto* c = dynamic_cast<MORAK_Combat_Object*>(object);
    if (!c) return;
    if (delta < 0 && c->healers_working > 0) --c->healers_working;
    if (delta > 0 && c->healers_working < 255) ++c->healers_working;
}

// The old target must be released before the base call replaces target_id, or its count would stay
// too high. Setting the same target again takes one off and adds one back.
void MORAK_Action_Heal::set_target(VOK_Static_Object* object) {
    if (target_id != -1) step_healers(look_up(target_id), -1);
    VOK_Action::set_target(object);
    if (object) step_healers(look_up(target_id), 1);
}

void MORAK_Action_Heal::activate(int) {
    set_state(live_target() ? state_goto : state_search);
}

// Falls back to 0.1 when attribute 90 is not positive, so the walk always gets a range above zero.
float MORAK_Action_Heal::reach() const {
    const float r = ma::attribute(owner(), 90);
    return r > 0.0f ? r : 0.1f;
}

void MORAK_Action_Heal::set_state(uint8_t new_state) {
    subactions->clear();
    state = new_state;
    if (!unit) return;
    VOK_Static_Object* t = live_target();
    switch (new_state) {
    case state_search:
        notify_unit(514, activity, 0, 0);
        show(nullptr);
        break;
    case state_wait:
        show(nullptr);
        break;
    case state_goto:
        if (t) {
            x = t->x;
            y = t->y;
            z = t->z;
        }
        if (!t || !push_move(t, 0.0f, 0.0f, 0.0f, reach(), task ? task->move_sprite : nullptr))
            set_state(state_failed);
        break;
    case state_work:
        // Stores where the target stood when work began; heal_step() compares against this point
        // to notice that it has moved.
        if (t) {
            x = t->x;
            y = t->y;
            z = t->z;
        }
        show(task ? task->move_sprite : nullptr);
        break;
    case state_work2:
        if (task) {
            show(task->work_sprite);
            play(task->work_sound);
        }
        break;
    case state_move:
        if (!push_move(nullptr, x, y, z, 0.0f, task ? task->move_sprite : nullptr)) set_state(state_failed);
        break;
    default:
        break;
    }
}

// Follows the same rules as the conversion's redirect(), and set_target() moves the healer count
// from the old target to the new one.
int MORAK_Action_Heal::redirect(VOK_Static_Object* object, float, float, float) {
    if (!object) return 0;
    if (object == live_target() && (state == state_goto || state == state_work || state == state_work2))
        return 1;
    set_target(object);
    x = object->x;
    y = object->y;
    z = object->z;
    activate(1);
    return 1;
}

float MORAK_Action_Heal::amount_for(int healers) const {
    float d = tick_seconds() * unit_work_rate() * (task ? task->work_rate : 0.0f);
    // The factor grows by half for each further healer: 2 healers give 1.5 and 3 give 2.0. A count
    // of 0 or 1 leaves the amount as it is.
    if (healers > 1) d = d * (static_cast<float>(healers - 1) * 0.5f + 1.0f);
    return d;
}

uint8_t MORAK_Action_Heal::heal_step() {
    VOK_Static_Object* t = live_target();
    if (!t) {
        set_state(state_search);
        return 0;
    }
    if (t->x != x || t->y != y) {
        // A target that moved is kept while it is within reach or within 0.5, whichever is larger.
        // With the default reach of 0.1, a target 0.4 away is still healed after turning towards
        // it; at 0.6 the unit goes back to search.
        if (unit->distance_to(t) > reach() && unit->distance_to(t) > 0.5f) {
            set_state(state_search);
            return 0;
        }
        x = t->x;
        y = t->y;
        if (VOK_Moving_Object* m = mover()) m->turn_towards(t, t->x, t->y);
    }
    auto* c = dynamic_cast<MORAK_Combat_Object*>(t);
    float d = amount_for(c ? c->healers_working : 1);
    const float a89 = ma::attribute(owner(), 89);
    // A zero attribute means no bonus, so it must not be multiplied in, or healing would stop.
    if (a89 > 0.0f) d *= a89;
    // Other objects use the plain call and yield 0 or 1; result 2, which notifies the unit and
    // makes it wait, can only come from the paid call.
    const int result = c ? c->add_hit_points_paid(d) : (t->add_hit_points(d) ? 1 : 0);
    if (result == 1) {
        set_state(state_search);
    } else if (result == 2) {
        notify_unit(507, activity, 0, 0);
        set_state(state_wait);
    }
    return 0;
}

uint8_t MORAK_Action_Heal::update() {
    if (!unit) return 3;
    if ((target || target_id != -1) && !live_target()) {
        drop_target();
        set_state(state_search);
        return 0;
    }
    if ((target2 || target2_id != -1) && !live_target2()) drop_target2();
    if (VOK_Static_Object* t = live_target()) {
        // The target must be in state 2 with at least 0.5 hit points; otherwise it is dropped and
        // the unit searches again.
        if (t->state == 2 && t->hit_points >= 0.5f) {
            const int n = t->owner ? t->owner->number : -1;
            // The reverse of the conversion check: the order ends as soon as the target is no
            // longer an ally. An object without an owner is tested as player -1.
            if (owner() && !owner()->is_ally(n)) {
                set_state(state_done);
                notify_unit(507, activity, 0, 0);
                return 4;
            }
        } else {
            drop_target();
            set_state(state_search);
            return 0;
        }
    }
    VOK_Static_Object* t = live_target();
    switch (state) {
    case state_done:
        return 1;
    case state_goto: {
        const uint8_t r = subactions->update();
        if (r == 1) {
            set_state(state_work);
        } else if (r == 3) {
            // Unlike conversion, a failed walk ends in failure here without a check whether the
            // target is already in reach.
            set_state(state_failed);
        } else if (r == 4 || r == 5) {
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_work: {
        if (!t) {
            set_state(state_search);
            return 0;
        }
        face_target(t);
        return 0;
    }
    case state_work2:
        return heal_step();
    case state_move: {
        const uint8_t r = subactions->update();
        if (r == 1 || r == 5) {
            set_state(state_search);
        } else if (r == 3) {
            set_state(state_failed);
        } else if (r == 4) {
            // The target is dropped, but a new walk to the same stored point is queued.
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_failed:
        notify_unit(505, activity, 0, 0);
        set_state(state_wait);
        return 3;
    default:
        return 0;
    }
}
