/*
 * Carries one queued unit from payment to a finished object sent to the building's gather point.
 * activate() pays if the queue has not, counts the unit and enters the work state. update() then
 * adds work until the train time is reached and calls put_out(), which makes the object or falls
 * back to a timed retry. Success, stop, failure and destruction all take the unit back out of the
 * player's totals through count(), whose counted_ flag keeps that from happening twice.
 */
#include "Game/units/morak_train_action.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/world/morak_world.h"
#include "Game/units/morak_action_support.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_player.h"

#include <algorithm>
#include <cmath>

namespace ma = morak_actions;

MORAK_Action_Train::MORAK_Action_Train(VOK_Static_Object* building, int16_t type_index, int32_t target,
                                       int pay_flag)
    : MORAK_Econ_Action(building, action_type, nullptr, -1.0f, -1.0f, -1.0f), unit_type(type_index),
      train_target(target) {
    // Inverted on purpose: pay_flag 0 gives is_sub_action 1, which makes activate() skip the
    // payment and refund() give nothing back.
    is_sub_action = pay_flag ? 0 : 1;
    if (UnitAIModule* ai = building ? building->get_unit_ai() : nullptr) {
        ai->set_order(719, 0);
        ai->set_activity(activity);
    }
}

MORAK_Action_Train::MORAK_Action_Train(VOK_Data_In& in, VOK_Static_Object* building)
    : MORAK_Econ_Action(in, building, action_type) {
    unit_type = in.i16();
    progress = in.f32();
    train_target = in.i32();
    if (!type_master()) in.fail("train: a unit type the owner does not have");
    // A NaN would compare false against the train time in update(), so the unit would come out at
    // once.
    if (!std::isfinite(progress)) in.fail("train: a progress that is not a number");
    // A loaded action at work or waiting for a spot has its unit counted. The building's unit AI,
    // loaded before its queues, keeps the order and activity its own record gave it.
    counted_ = state == state_work || state == state_delay;
}

MORAK_Action_Train::~MORAK_Action_Train() {
    if (!unit) return;
    const VOK_Game_World* w = world();
    // An action that ended has another state by now, so nothing is paid back twice. Outside game
    // state 0 the player's totals are left alone, but the unit is still told of the end.
    if ((state == state_work || state == state_delay) && w && w->get_game_state() == 0) {
        count(-1);
        refund();
    }
    notify_unit(506, activity, 0, 0);
}

void MORAK_Action_Train::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i16(unit_type);
    out.f32(progress);
    out.i32(train_target);
}

VOK_Master_Static_Object* MORAK_Action_Train::type_master() const {
    return unit_type >= 0 && owner() ? owner()->get_master_type(unit_type) : nullptr;
}

float MORAK_Action_Train::housing_cost() const {
    const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(type_master());
    if (!m) return 0.0f;
    // Only the first cost of type 4 counts, so costs of {0, 40} and {4, 1} give 1.
    for (const MORAK_Cost& c : m->costs)
        if (c.cost_type == 4) return static_cast<float>(c.cost_amount);
    return 0.0f;
}

// A repeated call in the same direction does nothing: after count(1), a first count(-1) restores
// both totals and a second one returns early. It works on unit_type, not on the type put_out()
// finally makes, so the same type is added and removed.
void MORAK_Action_Train::count(int delta) {
    VOK_Player* p = owner();
    if (!p || counted_ == (delta > 0)) return;
    p->count_object_type(unit_type, delta);
    p->add_attribute(81, static_cast<float>(delta) * housing_cost());
    counted_ = delta > 0;
}

void MORAK_Action_Train::refund() {
    // Only what the action paid itself: the queue refunds its own.
    if (is_sub_action == 0)
        if (auto* p = dynamic_cast<MORAK_Player*>(owner())) p->refund_cost(unit_type, 1);
}

int MORAK_Action_Train::progress_percent() const {
    if (state == state_done || state == state_delay) return 100;
    const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(type_master());
    if (!m || m->train_time <= 0) return 100;
    // The check above keeps the divisor over 0. Progress 4.5 of 10 gives 45, and an overshoot is
    // clamped before the cast.
    const float p = progress * 100.0f / static_cast<float>(m->train_time);
    return static_cast<int>(std::clamp(p, 0.0f, 100.0f));
}

void MORAK_Action_Train::activate(int flag) {
    if (flag != 1 || !unit) return;
    auto* p = dynamic_cast<MORAK_Player*>(owner());
    if (!type_master()) {
        // A type the player does not have would stall the queue for ever: the action ends.
        if (p) p->ai_train_refused(0, unit_type, unit->id, -1);
        notify_unit(505, activity, 0, 0);
        state = state_failed;
        return;
    }
    // The order of the test matters: an action the queue has paid for never reaches pay_cost().
    if (is_sub_action != 1 && !(p && p->pay_cost(unit_type, 1.0f, 1))) {
        if (p) p->ai_train_refused(0, unit_type, unit->id, -1);
        notify_unit(505, activity, 0, 0);
        state = state_done;
        return;
    }
    // Counting comes before the state change because set_state() may find the building unfit and
    // then undo both the count and the payment.
    count(1);
    set_state(state_work);
}

void MORAK_Action_Train::set_state(uint8_t new_state) {
    state = new_state;
    if (!unit) return;
    if (new_state == state_work) {
        const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(type_master());
        // The building must be in state 2 and of the very type the unit trains at. A soldier with
        // train location 12 in a building of type 290 fails here, and the state set above is
        // overwritten, so callers must read it afterwards.
        if (!m || unit->state != 2 || m->train_location_id != unit->get_master_id()) {
            // Nothing to make here: what was counted and paid goes back.
            count(-1);
            refund();
            notify_unit(505, activity, 0, 0);
            state = state_failed;
        }
    } else if (new_state == state_delay) {
        // update() counts this down by the tick's seconds; with ticks of 0.5 the tenth update
        // tries again.
        timer = 5.0f;
    }
}

int MORAK_Action_Train::handle_stop() {
    count(-1);
    // Read before the state is overwritten, so that stopping an action that has already ended
    // refunds nothing.
    const bool was_running = state == state_work || state == state_delay;
    state = state_done;
    if (was_running) refund();
    VOK_Game_World* w = world();
    if (w && owner()) w->get_services().notify(103, owner()->number, unit_type, 0, 0);
    notify_unit(505, activity, 0, 0);
    return 1;
}

void MORAK_Action_Train::send_to_gather_point(VOK_Static_Object* made) {
    auto* b = dynamic_cast<MORAK_Building_Object*>(unit);
    if (!b || !b->gather_point_set) return;
    VOK_Game_World* w = world();
    VOK_Static_Object* target = b->gather_target_id != -1 ? look_up(b->gather_target_id) : nullptr;
    if (target == unit) {
        const int load = b->get_contents_count();
        const int room = b->master ? b->master->garrison_capacity : 0;
        // Either test lets the unit in: with room for 20, a load of 15 passes the second; with
        // room for 5, a load of 8 passes the first. Otherwise it stays at its exit spot.
        if (load <= 9 || load < room) made->enter(unit, 1);
        return;
    }
    if (!target && b->gather_target_id != -1 && b->gather_target_type >= 0 && w && w->get_player(0)) {
        // The object went: the nearest of nature's objects of its type near the point stands in.
        const VOK_Player* nature = w->get_player(0);
        for (const VOK_Object_List* l : {nature->objects.get(), nature->dormant_objects.get()}) {
            if (!l || target) continue;
            VOK_Static_Object* o =
                l->find_nearest_of_type(b->gather_target_type, b->gather_x, b->gather_y, 0, 0, nullptr, -1);
            // The limit is a square, not a circle: an object 3 off on both axes still counts.
            if (o && std::fabs(o->x - b->gather_x) <= 3.0f && std::fabs(o->y - b->gather_y) <= 3.0f)
                target = o;
        }
    }
    if (auto* m = dynamic_cast<VOK_Moving_Object*>(made)) m->set_player_ordered(1);
    auto* a = dynamic_cast<VOK_Action_Object*>(made);
    if (!a) return;
    if (target && target->type_code == 80 && target->owner == made->owner && target->can_hold(made))
        made->enter(target, 0);
    else if (target || a->task_action_for(nullptr, b->gather_x, b->gather_y, made->z, nullptr) != -1)
        a->order_to(target, b->gather_x, b->gather_y, made->z, 0.0f);
    else
        // No task of the unit's fits the bare point (a soldier, a worker on open ground): it walks there.
        a->order_move(nullptr, b->gather_x, b->gather_y, made->z);
}

bool MORAK_Action_Train::put_out() {
    int16_t made_type = unit_type;
    if (unit_type == 83) {
        // Draws of 50 to 99 switch the type. unit_type stays 83, so the count and the events below
        // still speak of 83.
        const int draw = VOK_Random::next() % 100;
        // The other type only when the owner has it; the draw happens either way.
        if (draw > 49 && owner() && owner()->get_master_type(293)) made_type = 293;
    }
    VOK_Master_Static_Object* m = owner() ? owner()->get_master_type(made_type) : nullptr;
    auto* b = dynamic_cast<MORAK_Building_Object*>(unit);
    float sx = -1.0f, sy = -1.0f;
    VOK_Static_Object* made = nullptr;
    // A missing type, no free spot and a failed creation all leave made null and share the retry
    // below.
    if (m && b && b->find_exit_spot(m, &sx, &sy)) made = m->make_object(owner(), sx, sy, unit->z);
    VOK_Game_World* w = world();
    if (!made) {
        set_state(state_delay);
        // Sent again after each failed try, not just the first.
        if (auto* mw = dynamic_cast<MORAK_World*>(w); mw && owner())
            mw->game_event(104, owner()->number, unit_type, unit->id, 0);
        else if (w && owner())
            w->get_services().notify(104, owner()->number, unit_type, unit->id, 0);
        return false;
    }
    count(-1);
    state = state_done;
    if (w && owner()) w->get_services().notify(102, owner()->number, unit_type, unit->id, 0);
    if (auto* p = dynamic_cast<MORAK_Player*>(owner())) p->ai_detask_unit(unit_type, unit->id);
    notify_unit(506, activity, 0, 0);
    send_to_gather_point(made);
    return true;
}

uint8_t MORAK_Action_Train::update() {
    if (!unit) return 3;
    switch (state) {
    case state_done:
        return 1;
    case state_failed:
        return 3;
    case state_work: {
        // Work is added before the comparison: at 0.5 per update a train time of 10 is reached on
        // the 20th update.
        progress += production_rate();
        const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(type_master());
        if (m && progress < static_cast<float>(m->train_time)) return 0;
        return put_out() ? 1 : 0;
    }
    case state_delay:
        timer -= tick_seconds();
        if (timer > 0.0f) return 0;
        return put_out() ? 1 : 0;
    default:
        return 0;
    }
}
