/*
 * Runs the actions that turn a unit into another type, the monument's countdown to victory and the
 * expedition's walks to a point and back to a home market. Transform and deploy share one timed
 * change, absorb and plant share one walk to a target, and a third kind enters a building while
 * changing. In the walking actions set_state() drops the old sub-actions and pushes a new walk,
 * and update() turns the walk's result code into the next state. set_state() may call itself when
 * a step cannot start, so the state after a call can differ from the one asked for.
 */
#include "Game/units/morak_transform_actions.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/morak_action_support.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_pairs.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>

namespace ma = morak_actions;

namespace {

// The unit AI takes over the unit for the special work (order 731, activity 631).
void take_unit_ai(VOK_Static_Object* u) {
    if (UnitAIModule* ai = u ? u->get_unit_ai() : nullptr) {
        ai->set_order(731, 0);
        ai->set_activity(631);
    }
}

// The destructors of the timed change and of the monument ask this, so that objects taken apart in
// any other game state neither change their look nor decide the game.
bool running(const VOK_Game_World* w) {
    return w && w->get_game_state() == 0;
}

} // namespace

// ---- the timed change (124, 125) ----

MORAK_Action_Change_Base::MORAK_Action_Change_Base(VOK_Static_Object* acting_unit, int16_t kind,
                                                   VOK_Task* work_task, float to_x, float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, kind, work_task, to_x, to_y, to_z) {
    // The timer counts up here, from 0 to the type's train time, whereas the monument's counts
    // down.
    timer = 0.0f;
    take_unit_ai(acting_unit);
}

// Loading leaves the unit AI's order and activity untouched. The derived constructors read the
// phase and timer after the base record.
MORAK_Action_Change_Base::MORAK_Action_Change_Base(VOK_Data_In& in, VOK_Static_Object* acting_unit,
                                                   int16_t kind)
    : MORAK_Econ_Action(in, acting_unit, kind) {}

// phase tells whether there is something to undo: 1 means the work began but the type has not
// changed, 2 means the new type is in place and stays.
MORAK_Action_Change_Base::~MORAK_Action_Change_Base() {
    if (!unit) return;
    notify_unit(506, activity, 0, 0);
    // Interrupted in the middle: the unit looks as before.
    if (running(world()) && phase == 1) {
        phase = 0;
        // A unit without hit points keeps the sprite it has.
        if (unit->hit_points > 0.0f) show(nullptr);
    }
}

// Null stands for no change, whether the type names no partner (a negative paired type) or the
// owner does not have it.
VOK_Master_Static_Object* MORAK_Action_Change_Base::paired_master() const {
    const MORAK_Master_Combat_Object* m = ma::game_master(unit);
    if (!m || m->paired_type < 0 || !owner()) return nullptr;
    return owner()->get_master_type(m->paired_type);
}

int MORAK_Action_Change_Base::progress() const {
    if (state == state_done) return 100;
    const MORAK_Master_Combat_Object* m = ma::game_master(unit);
    if (!m || m->train_time <= 0) return 100;
    // With a train time of 8, a timer of 2 gives 25. Train times of 0 or less never get here, as
    // they would be the divisor.
    const float p = timer * 100.0f / static_cast<float>(m->train_time);
    return static_cast<int>(std::clamp(p, 0.0f, 100.0f));
}

// Entering the work state again starts the work from the beginning, since the timer goes back to
// 0. A type without a transform sprite keeps its current look.
void MORAK_Action_Change_Base::start_work() {
    phase = 1;
    const MORAK_Master_Combat_Object* m = ma::game_master(unit);
    if (m && m->transform_sprite) show(m->transform_sprite);
    timer = 0.0f;
}

// Returns true on the call that ends the work. At ticks of 0.5 and a work rate of 1, a train time
// of 10 takes 20 calls; instant work adds 1000 in one.
bool MORAK_Action_Change_Base::work_step() {
    const float rate = instant_work() ? 1000.0f : tick_seconds() * unit_work_rate();
    timer += rate;
    const MORAK_Master_Combat_Object* m = ma::game_master(unit);
    if (m && timer < static_cast<float>(m->train_time)) return false;
    state = state_done;
    // Without a partner the unit keeps its type and phase stays 1, so the destructor puts the
    // ordinary look back. With one, phase is 2 before the change, and the destructor leaves the
    // sprite alone.
    if (VOK_Master_Static_Object* pm = paired_master()) {
        phase = 2;
        unit->change_master(pm);
    }
    return true;
}

// ---- transform (124) ----

MORAK_Action_Transform::MORAK_Action_Transform(VOK_Static_Object* acting_unit, int32_t given)
    : MORAK_Action_Change_Base(acting_unit, action_type, nullptr, -1.0f, -1.0f, -1.0f) {
    value = given;
}

MORAK_Action_Transform::MORAK_Action_Transform(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Action_Change_Base(in, acting_unit, action_type) {
    // Must be read in the order save() writes it. The time is checked because a NaN never compares
    // below the train time, which would complete the change at once.
    value = in.i32();
    phase = in.u8();
    timer = in.f32();
    if (phase > 2) in.fail("transform: a phase over 2");
    if (!std::isfinite(timer)) in.fail("transform: a time that is not a number");
}

void MORAK_Action_Transform::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(value);
    out.u8(phase);
    out.f32(timer);
}

void MORAK_Action_Transform::activate(int flag) {
    if (flag == 1) set_state(state_work);
}

void MORAK_Action_Transform::set_state(uint8_t new_state) {
    state = new_state;
    if (new_state == state_work && unit) start_work();
}

// phase is not touched, so a stop in the middle of the work leaves it at 1 and the destructor
// restores the look.
int MORAK_Action_Transform::handle_stop() {
    set_state(state_done);
    return 1;
}

uint8_t MORAK_Action_Transform::update() {
    if (!unit) return 3;
    if (state == state_work && work_step()) return 1;
    // A failed state is reported as 1 too; 3 is kept for an action without a unit.
    return state == state_done || state == state_failed ? 1 : 0;
}

// ---- deploy (125) ----

MORAK_Action_Deploy::MORAK_Action_Deploy(VOK_Static_Object* acting_unit, VOK_Static_Object* object,
                                         float to_x, float to_y, int32_t given)
    : MORAK_Action_Change_Base(acting_unit, action_type, nullptr, to_x, to_y, 0.0f) {
    value = given;
    if (object) set_target(object);
    // The range is that of the type the unit will become, because it attacks only after the
    // change. Without a partner it is 0.
    const auto* pm = dynamic_cast<const VOK_Master_Combat_Object*>(paired_master());
    range = pm ? pm->max_range : 0.0f;
}

MORAK_Action_Deploy::MORAK_Action_Deploy(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Action_Change_Base(in, acting_unit, action_type) {
    // The range lies between phase and timer, so this record does not match transform's, though
    // both share a base.
    value = in.i32();
    phase = in.u8();
    range = in.f32();
    timer = in.f32();
    if (phase > 2) in.fail("deploy: a phase over 2");
    if (!std::isfinite(range) || !std::isfinite(timer)) in.fail("deploy: a value that is not a number");
}

void MORAK_Action_Deploy::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(value);
    out.u8(phase);
    out.f32(range);
    out.f32(timer);
}

void MORAK_Action_Deploy::activate(int flag) {
    if (flag == 1) set_state(state_move);
}

// The old walk is dropped before anything else, so a repeated move order never runs beside an
// earlier one.
void MORAK_Action_Deploy::set_state(uint8_t new_state) {
    subactions->clear();
    state = new_state;
    if (!unit) return;
    if (new_state == state_work) {
        start_work();
    } else if (new_state == state_move) {
        const auto* mm = unit->master ? dynamic_cast<const VOK_Master_Moving_Object*>(unit->master) : nullptr;
        VOK_Sprite* walking = mm ? mm->get_move_sprite_1(unit) : nullptr;
        VOK_Static_Object* t = live_target();
        // With a live target the walk goes to it, otherwise to x and y. A walk that cannot be
        // pushed ends in the failed state, which update() reports as 1.
        if (!push_move(t, x, y, 0.0f, range, walking)) set_state(state_failed);
    }
}

int MORAK_Action_Deploy::handle_stop() {
    set_state(state_done);
    return 1;
}

uint8_t MORAK_Action_Deploy::update() {
    if (!unit) return 3;
    // A pointer whose id is already -1 is cleared first; after that the id alone decides whether
    // there is a target to check.
    if (target && target_id == -1) set_target(nullptr);
    if (target_id != -1) {
        const VOK_Static_Object* t = live_target();
        // A target in state 3 or above is given up. The move state below then measures against x
        // and y instead.
        if (!t || t->state >= 3) drop_target();
    }
    VOK_Static_Object* t = live_target();
    switch (state) {
    case state_move: {
        const uint8_t r = subactions->update();
        // Result 0 is tested against the range so that the unit can stop short as soon as it is
        // near enough. Result 3 gets the same test, so a walk that broke off close to the target
        // still leads to the change.
        if (r == 0 || r == 3) {
            if (t) {
                if (unit->distance_to(t) <= range)
                    set_state(state_work);
                else if (r == 3)
                    set_state(state_failed);
            } else {
                const float dx = unit->x - x, dy = unit->y - y;
                // With a range of 7, offsets of 3 and 4 give a distance of 5 and the work starts.
                // After result 3 it starts wherever the unit stands, as a bare point need not be
                // reached.
                if (r == 3 || std::sqrt(dx * dx + dy * dy) <= range) set_state(state_work);
            }
        } else if (r == 1) {
            set_state(state_work);
        } else if (r == 4) {
            // The target has to go before the state is set again, so that the new walk heads for
            // the point.
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_work:
        if (!work_step()) return 0;
        if (t) {
            // The changed unit takes up the attack; the order may replace this action on the list,
            // which keeps it alive until its update returns.
            auto* c = dynamic_cast<VOK_Combat_Object*>(unit);
            // Asked for after work_step(), so the order below carries the maximum range the unit
            // has after its change.
            UnitAIModule* ai = unit->get_unit_ai();
            if (ai && c)
                ai->order(owner() ? owner()->number : 0, 700, t->id, t->owner ? t->owner->number : -1, t->x,
                          t->y, t->z, c->get_max_range(), 1, 0, 0);
        }
        return 1;
    case state_done:
    case state_failed:
        return 1;
    default:
        return 0;
    }
}

// ---- absorb (132) and plant (136) ----

MORAK_Action_Absorb_Plant::MORAK_Action_Absorb_Plant(VOK_Static_Object* acting_unit, int16_t kind,
                                                     VOK_Task* work_task, VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, kind, work_task, -1.0f, -1.0f, -1.0f) {
    if (object) set_target(object);
    take_unit_ai(acting_unit);
}

MORAK_Action_Absorb_Plant::MORAK_Action_Absorb_Plant(VOK_Data_In& in, VOK_Static_Object* acting_unit,
                                                     int16_t kind)
    : MORAK_Econ_Action(in, acting_unit, kind) {}

MORAK_Action_Absorb_Plant::~MORAK_Action_Absorb_Plant() {
    if (unit) notify_unit(506, activity, 0, 0);
}

// One class serves both actions, told apart by type: absorb wants object class 28, plant wants
// master type 104. Null is refused, which lets callers pass the result of live_target() unchecked.
bool MORAK_Action_Absorb_Plant::is_required_kind(const VOK_Static_Object* o) const {
    if (!o) return false;
    return type == MORAK_Action_Absorb::action_type ? o->get_object_class() == 28 : o->get_master_id() == 104;
}

// The flag is ignored: any activation starts the walk to the target.
void MORAK_Action_Absorb_Plant::activate(int) {
    set_state(state_goto);
}

void MORAK_Action_Absorb_Plant::set_state(uint8_t new_state) {
    subactions->clear();
    state = new_state;
    if (!unit || new_state != state_goto) return;
    VOK_Static_Object* t = live_target();
    // The kind is tested first, so push_move() is never called here without a target.
    if (!is_required_kind(t) || !push_move(t, 0.0f, 0.0f, 0.0f, 0.0f, task ? task->move_sprite : nullptr))
        set_state(state_failed);
}

// A stop parks the action in the wait state instead of ending it. update() then returns 0, and a
// redirect to a fitting object sets it going again.
int MORAK_Action_Absorb_Plant::handle_stop() {
    set_state(state_wait);
    return 1;
}

int MORAK_Action_Absorb_Plant::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    return redirect(object, to_x, to_y, to_z);
}

int MORAK_Action_Absorb_Plant::redirect(VOK_Static_Object* object, float, float, float) {
    // The same target again is accepted without a new walk, so repeated orders do not hold the
    // unit up.
    if (object && object == live_target()) return 1;
    if (is_required_kind(object)) {
        set_target(object);
        set_state(state_goto);
        return 1;
    }
    // The next update reports the failure and moves on to waiting. For the same wrong object
    // absorb answers 1 and plant 0.
    set_state(state_failed);
    return type == MORAK_Action_Absorb::action_type ? 1 : 0;
}

void MORAK_Action_Absorb_Plant::change_into(int master_id) {
    // A partner the owner does not have leaves the unit as it is.
    VOK_Master_Static_Object* m = owner() ? owner()->get_master_type(master_id) : nullptr;
    // The second test skips a change into the type the unit already has.
    if (m && m != unit->master) unit->change_master(m);
}

void MORAK_Action_Absorb_Plant::absorb(VOK_Static_Object* t) {
    t->kill();
    // Dropped only after the kill. With no target left, the work cannot be done a second time on
    // the same object.
    drop_target();
    VOK_Game_World* w = world();
    if (w && owner()) w->get_services().notify(140, owner()->number, unit->id, 0, 0);
    // The partner is looked up from the type the unit has before the change; plant() uses the
    // reverse lookup.
    change_into(morak_paired_type(unit->get_master_id()));
}

void MORAK_Action_Absorb_Plant::plant(VOK_Static_Object* t) {
    VOK_Game_World* w = world();
    VOK_Player* nature = w ? w->get_player(0) : nullptr;
    // Without nature's type there is nothing to plant and nothing changes.
    if (!nature || !nature->get_master_type(MORAK_Action_Plant::planted_type)) return;
    // The new object belongs to player 0, not to the unit's owner. It appears where the unit
    // stands and is then put into the target.
    if (VOK_Static_Object* seed =
            nature->create_object(unit->x, unit->y, unit->z, MORAK_Action_Plant::planted_type, 2, 0.0f))
        seed->enter(t, 1);
    drop_target();
    // The planting is heard where the unit stands when the main view shows it.
    unit->play_sound();
    change_into(morak_paired_type_reverse(unit->get_master_id()));
}

uint8_t MORAK_Action_Absorb_Plant::update() {
    if (!unit) return 3;
    drop_gone_targets();
    VOK_Static_Object* t = live_target();
    switch (state) {
    case state_done:
        return 1;
    case state_goto: {
        if (!is_required_kind(t)) {
            // The failure is reported one update later: this one returns 0, the next sends event
            // 505 and returns 3.
            set_state(state_failed);
            return 0;
        }
        // The timer doubles as a pause: below 0 it holds the walk back, and results 3 and 4 start
        // such a pause with -0.5.
        if (timer < 0.0f) {
            // A walk that ended early is tried again once the wait reaches 0.
            if (wait_over()) {
                // Back to 0 before the new walk, or the next update would go on waiting instead of
                // walking.
                timer = 0.0f;
                set_state(state_goto);
            }
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1) {
            set_state(state_work);
        } else if (r == 3 || r == 4) {
            timer = -0.5f;
        } else if (r == 5) {
            drop_target();
            set_state(state_failed);
        }
        return 0;
    }
    case state_work:
        if (!t) return 0;
        if (type == MORAK_Action_Absorb::action_type) {
            absorb(t);
        } else {
            // Planting needs the target in state 2. Until then the action stays in the work state
            // and asks again on each update; absorbing has no such condition.
            if (t->state != 2) return 0;
            plant(t);
        }
        // Changed once: the work is done (the target was dropped).
        set_state(state_done);
        return 1;
    case state_failed:
        notify_unit(505, activity, 0, 0);
        // Leaving the failed state here makes sure that event 505 and the result 3 are given once
        // per failure.
        set_state(state_wait);
        return 3;
    default:
        return 0;
    }
}

// ---- enter and change (134) ----

MORAK_Action_Enter_Change::MORAK_Action_Enter_Change(VOK_Static_Object* acting_unit, int32_t type_index)
    : MORAK_Econ_Action(acting_unit, action_type, nullptr, -1.0f, -1.0f, -1.0f), new_type(type_index) {
    take_unit_ai(acting_unit);
}

MORAK_Action_Enter_Change::MORAK_Action_Enter_Change(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    new_type = in.i32();
    const VOK_Player* p = acting_unit ? acting_unit->owner : nullptr;
    // The range is tested before the lookup, so a number outside 0 to 32767 never reaches
    // get_master_type().
    if (!p || new_type < 0 || new_type > 32767 || !p->get_master_type(new_type))
        in.fail("enter and change: a type the owner does not have");
}

MORAK_Action_Enter_Change::~MORAK_Action_Enter_Change() {
    if (unit) notify_unit(506, activity, 0, 0);
}

void MORAK_Action_Enter_Change::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(new_type);
}

void MORAK_Action_Enter_Change::activate(int flag) {
    // Without a live target the search state picks one by itself.
    if (flag == 1) set_state(live_target() ? state_goto : state_search);
}

// Needs a unit, which set_state() has checked before it searches. Candidates are the owner's
// objects of type 109 in state 2 or lower that lie in the unit's own zone.
VOK_Static_Object* MORAK_Action_Enter_Change::nearest_comm_ctr() const {
    const VOK_Player* p = owner();
    if (!p || !p->objects) return nullptr;
    const int zone = unit->own_zone();
    VOK_Static_Object* best = nullptr;
    float best_d = 0.0f;
    for (VOK_Static_Object* o : p->objects->entries) {
        if (!o || o->get_master_id() != 109 || o->state > 2) continue;
        if (unit->zone_at(static_cast<int>(o->x), static_cast<int>(o->y)) != zone) continue;
        const float dx = o->x - unit->x, dy = o->y - unit->y;
        // Squared distances give the same order without a root: offsets of 3 and 4 make 25 and
        // beat 0 and 6 with 36. On a tie the first one found stays.
        const float d = dx * dx + dy * dy;
        if (!best || d < best_d) {
            best = o;
            best_d = d;
        }
    }
    return best;
}

void MORAK_Action_Enter_Change::set_state(uint8_t new_state) {
    subactions->clear();
    state = new_state;
    if (!unit) return;
    switch (new_state) {
    case state_done:
    case state_failed:
        show(nullptr);
        break;
    case state_wait:
        show(nullptr);
        drop_target();
        drop_target2();
        clear_point();
        break;
    case state_search: {
        // The search is over within this call: it passes on to the walk or to waiting, so update()
        // needs no case for it.
        VOK_Static_Object* home = nearest_comm_ctr();
        if (home) {
            set_target(home);
            set_state(state_goto);
        } else {
            set_state(state_wait);
        }
        break;
    }
    case state_goto: {
        VOK_Static_Object* t = live_target();
        if (t) {
            // The target's place is kept in the action, so that the move state can still walk
            // there once the target has been dropped.
            x = t->x;
            y = t->y;
            z = t->z;
        }
        if (!t || !push_move(t, 0.0f, 0.0f, 0.0f, 0.0f, nullptr)) set_state(state_failed);
        break;
    }
    case state_move:
        if (!push_move(nullptr, x, y, z, 0.0f, nullptr)) set_state(state_failed);
        break;
    default:
        break;
    }
}

int MORAK_Action_Enter_Change::handle_stop() {
    set_state(state_wait);
    return 1;
}

uint8_t MORAK_Action_Enter_Change::update() {
    if (!unit) return 3;
    if ((target || target_id != -1) && !live_target()) {
        drop_target();
        // A target that went sends the unit to look for another one, unless it is only waiting.
        if (state != state_wait) set_state(state_search);
    }
    if ((target2 || target2_id != -1) && !live_target2()) drop_target2();
    VOK_Static_Object* t = live_target();
    switch (state) {
    case state_done:
        return 1;
    case state_goto: {
        const uint8_t r = subactions->update();
        if (r == 1) {
            set_state(state_work);
        } else if (r == 3) {
            set_state(state_search);
        } else if (r == 4 || r == 5) {
            // Results 4 and 5 give the target up but still walk to its last known place, and a new
            // search follows from there. Result 3 searches at once.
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
        // A full building is not a failure: the unit stays in the work state and asks again on the
        // next update.
        if (!t->can_hold(unit)) return 0;
        if (auto* c = dynamic_cast<MORAK_Combat_Object*>(unit)) c->garrison_countdown = 5;
        // The unit goes in before it changes, so the room was asked for with its old type. The
        // sprite is reset last, after the new type is in place.
        unit->enter(t, 0);
        state = state_done;
        // A type the owner does not have leaves the unit as it is.
        VOK_Master_Static_Object* m = owner() ? owner()->get_master_type(new_type) : nullptr;
        if (m && m != unit->master) unit->change_master(m);
        show(nullptr);
        return 1;
    }
    case state_move: {
        const uint8_t r = subactions->update();
        if (r == 1 || r == 3 || r == 5) {
            set_state(state_search);
        } else if (r == 4) {
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_failed:
        // Waiting follows at once, so the result 3 is returned a single time.
        set_state(state_wait);
        return 3;
    default:
        return 0;
    }
}

// ---- monument (120) ----

float MORAK_Action_Monument::start_countdown(int map_size, int game) {
    // 3000 holds for size 3 and for sizes not named below. Size 4 in game 7 gives 3500 + 500 =
    // 4000, while game 6 overrides everything with 1, so its line must come last.
    float c = 3000.0f;
    if (map_size >= 0 && map_size <= 2) c = 2000.0f;
    if (map_size == 4) c = 3500.0f;
    if (map_size == 5) c = 4000.0f;
    if (game == 7) c += 500.0f;
    if (game == 6) c = 1.0f;
    return c;
}

// A world of another kind counts as mode 0, the mode in which the countdown runs.
int MORAK_Action_Monument::victory_mode() const {
    const auto* w = dynamic_cast<const MORAK_World*>(world());
    return w ? w->victory_mode : 0;
}

int MORAK_Action_Monument::game_type() const {
    const auto* w = dynamic_cast<const MORAK_World*>(world());
    return w ? w->game_services().get_game_type() : 0;
}

MORAK_Action_Monument::MORAK_Action_Monument(VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(acting_unit, action_type, nullptr, -1.0f, -1.0f, -1.0f) {
    timer = 0.0f;
    if (victory_mode() != 0) return;
    const auto* w = dynamic_cast<const MORAK_World*>(world());
    const int size = w ? w->game_services().get_map_size() : 3;
    // The -1 keeps the game type out for now, because the bonus has to be added before it: in game
    // 6 the result must be 1 even with a bonus. bonus_applied is still set then, so update() does
    // not add it later.
    countdown = start_countdown(size, -1);
    const float bonus = ma::attribute(owner(), 196);
    if (bonus > 0.0f) {
        countdown += bonus;
        bonus_applied = 1;
    }
    const int game = game_type();
    if (game == 7) countdown += 500.0f;
    if (game == 6) countdown = 1.0f;
    timer = countdown;
}

MORAK_Action_Monument::MORAK_Action_Monument(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    countdown = in.f32();
    bonus_applied = in.u8();
    if (!std::isfinite(countdown) || !std::isfinite(timer))
        in.fail("monument: a countdown that is not a number");
    if (bonus_applied > 1) in.fail("monument: a bonus flag other than 0 or 1");
    // Warnings already passed are not given again.
    warned_1000 = timer < 1000.0f ? 1 : 0;
    warned_500 = timer < 500.0f ? 1 : 0;
    // Loading sets the state without going through set_state(), which otherwise shows the
    // countdown on entering this state.
    if (state == state_work2 && !in.failed()) show_countdown();
}

MORAK_Action_Monument::~MORAK_Action_Monument() {
    VOK_Game_World* w = world();
    if (!unit || !running(w) || victory_mode() != 0) return;
    const int game = game_type();
    if (state == state_work) sight_for_others(false, 1);
    if (state == state_work2) {
        // The footprint must be the one set_state() gave for this state, 1 in game 7 and 0
        // otherwise, so that the sight taken away matches the sight given.
        sight_for_others(false, game == 7 ? 1 : 0);
        auto* mw = dynamic_cast<MORAK_World*>(w);
        if (mw && owner()) {
            mw->game_services().clear_player_countdown(owner()->number);
            // Another standing monument of the owner shows its countdown.
            if (owner()->objects)
                for (VOK_Static_Object* o : owner()->objects->entries)
                    if (o && o != unit && o->get_master_id() == monument_id && o->state > 1) {
                        mw->game_services().show_player_countdown(owner()->number, static_cast<int>(timer));
                        break;
                    }
        }
    }
    report(110, 0);
    // In game 7 the end of the monument decides the game: its owner and the owner's allies lose
    // and the others win. The loop starts at 1, so player 0 takes no part.
    if (game != 7 || !owner()) return;
    for (int i = 1; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        if (!p) continue;
        if (p == owner() || p->is_ally(owner()->number))
            p->lose();
        else
            p->win();
    }
}

void MORAK_Action_Monument::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.f32(countdown);
    out.u8(bonus_applied);
}

void MORAK_Action_Monument::show_countdown() const {
    auto* mw = dynamic_cast<MORAK_World*>(world());
    if (mw && owner()) mw->game_services().show_player_countdown(owner()->number, static_cast<int>(timer));
}

// A MORAK world takes the event through its own game_event(); any other world passes it straight
// to its services.
void MORAK_Action_Monument::report(int event, int v) const {
    VOK_Game_World* w = world();
    if (!w || !owner()) return;
    if (auto* mw = dynamic_cast<MORAK_World*>(w))
        mw->game_event(event, owner()->number, v, unit->id, 0);
    else
        w->get_services().notify(event, owner()->number, v, unit->id, 0);
}

// Gives or removes the unit's sight for the players from 1 up, except the owner. Each give needs a
// later removal with the same footprint. The unit must not be null.
void MORAK_Action_Monument::sight_for_others(bool give, int footprint) const {
    VOK_Game_World* w = world();
    if (!w) return;
    for (int i = 1; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        if (!p || p == owner()) continue;
        if (give)
            unit->add_sight(p, footprint, -1, 0);
        else
            unit->remove_sight(p, footprint, -1, 0);
    }
}

void MORAK_Action_Monument::activate(int flag) {
    if (flag != 1) return;
    // In game 5, or in any victory mode but 0, the action is done at once and no countdown begins.
    set_state(game_type() == 5 || victory_mode() != 0 ? state_done : state_wait);
}

void MORAK_Action_Monument::set_state(uint8_t new_state) {
    state = new_state;
    if (!unit) return;
    if (new_state == state_work) {
        sight_for_others(true, 1);
        report(108, static_cast<int>(countdown));
    } else if (new_state == state_work2) {
        const int footprint = game_type() == 7 ? 1 : 0;
        // Takes back what the work state gave, so this state has to be entered from that one, as
        // update() does.
        sight_for_others(false, 1);
        sight_for_others(true, footprint);
        if (victory_mode() == 0) show_countdown();
        report(109, static_cast<int>(countdown));
    }
}

uint8_t MORAK_Action_Monument::update() {
    if (!unit) return 0;
    // Runs before the state is looked at, so the monument starts dying whatever its action is
    // doing once the owner's status is no longer 0.
    if (owner() && owner()->game_status != 0 && unit->state > 1) unit->start_dying();
    const int mode = victory_mode();
    switch (state) {
    case state_wait: {
        if (mode != 0) {
            set_state(state_done);
            break;
        }
        const auto* b = dynamic_cast<const MORAK_Building_Object*>(unit);
        // A building that is still a placeholder holds the action here, so other players get no
        // sight of it and no event yet. A unit that is not a building goes straight on.
        if (!b || !b->is_placeholder()) set_state(state_work);
        break;
    }
    case state_work:
        if (unit->state == 2) set_state(state_work2);
        break;
    case state_work2: {
        if (!(timer > 0.0f)) break;
        // The countdown runs at twice the tick's seconds: ticks of 0.5 take off 1, so 3000 lasts
        // 3000 updates or 1500 seconds. Stopping at exactly 0 makes the equality test below
        // reliable, and the check above keeps that branch from running again.
        timer = std::max(timer - 2.0f * tick_seconds(), 0.0f);
        if (mode != 0) break;
        show_countdown();
        VOK_Game_World* w = world();
        if (timer == 0.0f) {
            if (owner()) owner()->update_allied_status();
            if (w) w->end_reason = 100;
            break;
        }
        if (timer < 1000.0f && !warned_1000) {
            report(130, 1000);
            warned_1000 = 1;
        }
        if (timer < 500.0f && !warned_500) {
            report(131, 500);
            warned_500 = 1;
        }
        const float bonus = ma::attribute(owner(), 196);
        // The bonus may turn up after the start, so it is looked for on each update until it has
        // been added once.
        if (!bonus_applied && bonus > 0.0f) {
            timer += bonus;
            auto* mw = dynamic_cast<MORAK_World*>(w);
            if (mw && owner()) mw->game_services().clear_player_countdown(owner()->number);
            show_countdown();
            // Warnings the longer time makes due again are re-armed. From 400 with a bonus of 300
            // the timer stands at 700, so the one at 500 can come again while the one at 1000
            // stays given.
            if (timer >= 1000.0f) warned_1000 = 0;
            if (timer >= 500.0f) warned_500 = 0;
            bonus_applied = 1;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// ---- expedition (131) ----

MORAK_Action_Expedition::MORAK_Action_Expedition(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                                 float to_x, float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

MORAK_Action_Expedition::MORAK_Action_Expedition(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    slot = in.i32();
    taken_slot = in.i32();
    // -1 means no slot; set_state() tests for 0 and above.
    if (slot < -1 || slot > 19 || taken_slot < -1 || taken_slot > 19)
        in.fail("expedition: a slot outside -1..19");
}

void MORAK_Action_Expedition::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(slot);
    out.i32(taken_slot);
}

bool MORAK_Action_Expedition::is_home_market(const VOK_Static_Object* o) const {
    const VOK_Master_Action_Object* am = unit->master ? unit->master->as_action() : nullptr;
    if (!o || !am || o->owner != unit->owner) return false;
    const int id = o->get_master_id();
    // -1 marks an unset drop site and is tested first, so that it can never match an object. Null
    // and objects of other owners are refused further up.
    return (am->drop_site_1 != -1 && id == am->drop_site_1) ||
           (am->drop_site_2 != -1 && id == am->drop_site_2);
}

VOK_Sprite* MORAK_Action_Expedition::shown_sprite(bool moving) const {
    // The carry sprite needs at least 1 of the resource the task takes in, so a load of 0.5 does
    // not show. It wins over the move sprite, both standing and walking.
    if (task && task->carry_sprite && task->resource_in == unit->resource_type &&
        unit->resource_amount >= 1.0f)
        return task->carry_sprite;
    if (moving && task) return task->move_sprite;
    return nullptr;
}

void MORAK_Action_Expedition::activate(int flag) {
    // Loads of type 9 and 3 survive a new start; anything else carried is replaced by an empty
    // load of type 9.
    if (unit->resource_type != 9 && unit->resource_type != 3) unit->set_resource(9, 0.0f);
    if (flag == 0)
        set_state(state_search);
    else
        set_state(live_target2() ? state_return : state_wait);
}

void MORAK_Action_Expedition::set_state(uint8_t new_state) {
    subactions->clear();
    state = new_state;
    if (!unit) return;
    switch (new_state) {
    case state_wait:
        show(shown_sprite(false));
        drop_target();
        drop_target2();
        clear_point();
        break;
    case state_search:
        notify_unit(514, 0, 0, 0);
        show(shown_sprite(false));
        break;
    case state_goto:
        // With a slot chosen, the trip out makes sense only with at least 1 of resource 9 on
        // board; otherwise the unit turns to its home market first.
        if (slot >= 0 && !(unit->resource_type == 9 && unit->resource_amount >= 1.0f)) {
            set_state(state_return);
            break;
        }
        if (!push_move(nullptr, x, y, z, 0.0f, shown_sprite(true))) set_state(state_failed);
        break;
    case state_return: {
        VOK_Static_Object* home = live_target2();
        // A home that still qualifies is kept. Otherwise the nearest reachable drop site is taken
        // and stored as the second target, even when that is null.
        if (!is_home_market(home)) {
            const VOK_Master_Action_Object* am = unit->master ? unit->master->as_action() : nullptr;
            home = am && owner() && owner()->objects
                       ? owner()->objects->find_nearest_reachable(am->drop_site_1, am->drop_site_2, unit->x,
                                                                  unit->y, 0, 0, unit)
                       : nullptr;
            set_target2(home);
        }
        if (!home) {
            // Without a home the unit is told so by event 515 and waits, which also clears both
            // targets and the point.
            notify_unit(515, 0, 0, 0);
            set_state(state_wait);
            break;
        }
        if (!push_move(home, 0.0f, 0.0f, 0.0f, 0.0f, shown_sprite(true))) set_state(state_failed);
        break;
    }
    case state_move:
        push_move(nullptr, x, y, z, 0.0f, shown_sprite(true));
        break;
    default:
        break;
    }
}

int MORAK_Action_Expedition::handle_stop() {
    set_state(state_wait);
    return 1;
}

int MORAK_Action_Expedition::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (is_home_market(object)) {
        // Already on the way to this market, so the walk is not started afresh.
        if (object == live_target2() && state == state_return) return 1;
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    x = to_x;
    y = to_y;
    z = to_z;
    drop_target();
    const VOK_Game_World* w = world();
    const float width = w && w->map ? static_cast<float>(w->map->width) : 0.0f;
    const float height = w && w->map ? static_cast<float>(w->map->height) : 0.0f;
    // Points within 2 of the map's edge begin a trip, others are a plain move. On a map 24 wide,
    // 12 is inland while 1.5 and 22 are not. Without a map both sizes are 0, so no point counts as
    // inland.
    const bool inland = to_x > 2.0f && to_y > 2.0f && to_x < width - 2.0f && to_y < height - 2.0f;
    set_state(inland ? state_move : state_goto);
    return 1;
}

int MORAK_Action_Expedition::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (!object) {
        go_to_point(to_x, to_y, to_z, state_move);
        return 1;
    }
    // An object that is already being travelled to or worked on needs no new order.
    if (object == live_target() && (state == state_goto || state == state_work || state == state_work2))
        return 1;
    if (is_home_market(object)) {
        set_target2(object);
        set_state(state_return);
    }
    // Objects that are no home market are accepted as well, but change nothing.
    return 1;
}
