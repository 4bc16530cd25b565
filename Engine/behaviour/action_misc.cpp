/*
 * Runs unit actions as small state machines: moving to a point, wandering between random points,
 * handing a guard order to the unit AI, and working against a budget. activate picks the first
 * state, set_state does the entry work of a state, and the update methods here advance it once per
 * tick, returning 0 while running, 1 when done and 3 on failure or without a unit. Walking is left
 * to a VOK_Action_Move held in subactions, so whether a state change clears that container decides
 * whether the walk survives.
 */
#include "Engine/behaviour/action_misc.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

namespace {

// Gives 0 without a unit or world, so timers stand still and no work is produced.
float tick_seconds(const VOK_Static_Object* unit) {
    const VOK_Game_World* w = unit ? unit->get_world() : nullptr;
    return w ? w->get_tick_seconds() : 0.0f;
}

} // namespace

// ======== move task ========

VOK_Action_Move_Task::VOK_Action_Move_Task(VOK_Static_Object* acting_unit, VOK_Task* given_task, float to_x,
                                           float to_y, float to_z)
    : VOK_Action(acting_unit, action_type, given_task, to_x, to_y, to_z) {}

VOK_Action_Move_Task::VOK_Action_Move_Task(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
}

VOK_Action_Move_Task::~VOK_Action_Move_Task() = default;

void VOK_Action_Move_Task::activate(int flag) {
    (void)flag;
    // An x of exactly -1 means there is no destination; state_wait stores the same value, so
    // activating again after a failure goes to search.
    set_state(x == -1.0f ? state_search : state_move);
}

// Clears the sub-actions on entry to any state, even the current one, so entering state_move again
// starts a fresh move to the stored x, y, z.
void VOK_Action_Move_Task::set_state(uint8_t new_state) {
    state = new_state;
    subactions->clear();
    if (!unit) return;
    switch (new_state) {
    case state_move: {
        // Without a task sprite the move shows the master's moving sprite.
        auto move =
            std::make_unique<VOK_Action_Move>(unit, x, y, z, 0.0f, task ? task->move_sprite : nullptr);
        // The nested call ends at once because state_failed pushes nothing; the next update then
        // reports the failure.
        if (!push_sub_action(std::move(move), 0)) set_state(state_failed);
        break;
    }
    case state_search:
        unit->notify(unit->id, unit->id, ai_notice_no_path, ai_activity_explore, 0, 0);
        unit->set_sprite(nullptr);
        break;
    case state_done:
    case state_failed:
    case state_invalidated:
        unit->set_sprite(nullptr);
        break;
    case state_wait:
        unit->set_sprite(nullptr);
        set_target(nullptr);
        set_target2(nullptr);
        x = -1.0f;
        break;
    default:
        break;
    }
}

// Results of the running move steer the state, but its end does not finish the task: the unit
// falls back to search and idles there, still returning 0, until it is redirected or its state is
// changed.
uint8_t VOK_Action_Move_Task::update() {
    if (!unit) return 3;
    switch (state) {
    case state_done:
        return 1;
    case state_move:
        switch (subactions->update()) {
        case 1:
        case 3:
        case 5:
            set_state(state_search);
            break;
        // Result 4 drops the target and retries the same coordinates with a new move.
        case 4:
            set_target(nullptr);
            set_state(state_move);
            break;
        default:
            break;
        }
        return 0;
    case state_failed: {
        const UnitAIModule* ai = unit->get_unit_ai();
        unit->notify(unit->id, unit->id, ai_notice_failed, ai ? ai->get_activity() : -1, 0, 0);
        // Entering wait leaves state_failed, so the notice goes out once per failure and later
        // updates return 0.
        set_state(state_wait);
        return 3;
    }
    default:
        return 0;
    }
}

int VOK_Action_Move_Task::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    (void)object;
    // NaN, infinite or negative coordinates lead to search and leave the stored x, y, z untouched.
    // The test on x also keeps out the -1 marker.
    if (std::isfinite(to_x) && std::isfinite(to_y) && std::isfinite(to_z) && to_x >= 0.0f && to_y >= 0.0f) {
        x = to_x, y = to_y, z = to_z;
        set_state(state_move);
    } else {
        set_state(state_search);
    }
    return 1;
}

// ======== wander ========

VOK_Action_Wander::VOK_Action_Wander(VOK_Static_Object* acting_unit, VOK_Task* given_task, float to_x,
                                     float to_y, float to_z)
    : VOK_Action(acting_unit, action_type, given_task, to_x, to_y, to_z) {}

VOK_Action_Wander::VOK_Action_Wander(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
}

VOK_Action_Wander::~VOK_Action_Wander() = default;

void VOK_Action_Wander::activate(int flag) {
    // Wanderers (birds) fly at a fixed height.
    if (flag == 1 && unit) unit->set_position(unit->x, unit->y, 9.0f);
    set_state(state_search);
}

// Goto and work keep the sub-actions and only swap the sprite and restart the timer, so one walk
// spans both. Other states drop the walk and leave the timer as it is. The duration is in whole
// seconds: a draw of 16384 gives 5 + 163840 / 32767 = 10.
void VOK_Action_Wander::set_state(uint8_t new_state) {
    state = new_state;
    if (new_state != state_goto && new_state != state_work) {
        subactions->clear();
        return;
    }
    // 5 to 15 seconds on this sprite; the move goes on.
    timer = static_cast<float>(5 + VOK_Random::next() * 10 / 32767);
    VOK_Sprite* shown = task ? (new_state == state_goto ? task->move_sprite : task->work_sprite) : nullptr;
    if (unit) unit->set_sprite(shown);
}

uint8_t VOK_Action_Wander::update() {
    if (!unit) return 3;
    if (timer > 0.0f) timer -= tick_seconds(unit);
    switch (state) {
    case state_done:
        return 1;
    case state_search: {
        const VOK_Map* m = unit->get_map();
        if (!m || m->width <= 0 || m->height <= 0) return 0;
        const int r1 = VOK_Random::next();
        const int r2 = VOK_Random::next();
        // The 64-bit product cannot overflow on wide maps. With a width of 200, a draw of 16384
        // gives column 100, while 32767 gives 200, which the clamp below turns into 199.
        int tx = static_cast<int>(static_cast<int64_t>(r1) * m->width / 32767);
        int ty = static_cast<int>(static_cast<int64_t>(r2) * m->height / 32767);
        // Never the first row or column, never past the last.
        if (tx <= 0) tx = 1;
        // The upper bound is applied last, so a map one tile wide ends at column 0, which still
        // exists, rather than 1.
        if (tx > m->width - 1) tx = m->width - 1;
        if (ty <= 0) ty = 1;
        if (ty > m->height - 1) ty = m->height - 1;
        // The leg is the unit's own move as far as the unit AI is told: not marked as a sub-action.
        auto move = std::make_unique<VOK_Action_Move>(unit, static_cast<float>(tx), static_cast<float>(ty),
                                                      unit->z, task ? task->work_range : 0.0f, unit->sprite);
        // The move is pushed before entering goto, which does not clear it. A refused push stays
        // in search and draws a new point next tick.
        if (subactions->push(std::move(move)))
            set_state(state_goto);
        else
            set_state(state_search);
        return 0;
    }
    case state_goto: {
        // The tick that swaps the sprite does not advance the walk.
        if (timer <= 0.0f) {
            set_state(state_work);
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1 || r == 3) set_state(state_search);
        return 0;
    }
    case state_work: {
        if (timer <= 0.0f) {
            set_state(state_goto);
            return 0;
        }
        if (subactions->update() == 1) set_state(state_search);
        return 0;
    }
    default:
        return 0;
    }
}

// ======== order unit AI ========

VOK_Action_Order_AI::VOK_Action_Order_AI(VOK_Static_Object* acting_unit, VOK_Static_Object* object)
    : VOK_Action(acting_unit) {
    type = action_type;
    set_target(object);
}

VOK_Action_Order_AI::VOK_Action_Order_AI(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
}

VOK_Action_Order_AI::~VOK_Action_Order_AI() = default;

// The order is sent only when flag is 1 and both the AI and a live target exist; otherwise the
// action still ends, without effect. An owner number of -1 stands for no owner.
void VOK_Action_Order_AI::activate(int flag) {
    UnitAIModule* ai = unit ? unit->get_unit_ai() : nullptr;
    const VOK_Static_Object* t = live_target();
    if (flag == 1 && ai && t)
        ai->order(unit->owner ? unit->owner->number : -1, ai_order_guard, t->id,
                  t->owner ? t->owner->number : -1, t->x, t->y, t->z, 2.0f, 0, 0, 100);
    // The base update ends the action on the next tick.
    set_state(state_done);
}

// ======== timed work ========

VOK_Action_Timed_Work::VOK_Action_Timed_Work(VOK_Static_Object* acting_unit, VOK_Task* given_task)
    : VOK_Action(acting_unit) {
    type = action_type;
    task = given_task;
    budget = initial_budget;
}

VOK_Action_Timed_Work::VOK_Action_Timed_Work(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
    // Must be read straight after the base fields, in the order save writes them.
    budget = in.f32();
    if (!std::isfinite(budget)) in.fail("timed work: budget is not finite");
}

VOK_Action_Timed_Work::~VOK_Action_Timed_Work() = default;

void VOK_Action_Timed_Work::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.f32(budget);
}

void VOK_Action_Timed_Work::activate(int flag) {
    (void)flag;
    set_state(state_work);
    // A unit already carrying the task's resource type keeps its load; a negative resource_in
    // means there is nothing to set.
    if (unit && task && task->resource_in >= 0 && task->resource_in != unit->resource_type)
        unit->set_resource(task->resource_in, 0.0f);
}

// Entering work reloads budget and timer from an owner attribute. Without an owner, both keep
// their earlier values.
void VOK_Action_Timed_Work::set_state(uint8_t new_state) {
    state = new_state;
    if (new_state != state_work || !unit || !unit->owner) return;
    float value = 0.0f;
    unit->owner->get_attribute(task && task->resource_in == 16 ? 36 : 88, &value);
    // An attribute that is not a number would stall the budget test for good: it counts as none.
    if (!std::isfinite(value)) value = 0.0f;
    budget = timer = value;
}

// The timer counts resource still to be gathered, not seconds. A budget of zero or less never runs
// out, so work goes on without limit.
uint8_t VOK_Action_Timed_Work::update() {
    if (!unit) return 3;
    if (state == state_done) return 1;
    if (state != state_work) return 0;
    if (timer > 0.0f || budget <= 0.0f) {
        const auto* am = unit->master ? unit->master->as_action() : nullptr;
        const float rate = am ? am->work_rate : 0.0f;
        // A tick of 0.1 s with a unit rate of 2 and a task rate of 5 yields 1.0. A missing master
        // action or task makes the amount 0.
        const float amount = tick_seconds(unit) * rate * (task ? task->work_rate : 0.0f);
        const float before = unit->resource_amount;
        if (task && task->work_flag) {
            if (unit->owner && task->resource_in >= 0)
                unit->owner->add_attribute(task->resource_in, amount, 0);
        } else {
            unit->add_resource(amount, 1, 1);
        }
        // Charges the change in the unit's own load rather than the amount asked for: if 5 is
        // requested and the load rises by 3, the timer drops by 3.
        timer -= unit->resource_amount - before;
    } else if (unit->resource_amount <= 0.0f) {
        unit->start_dying();
    }
    return 0;
}
