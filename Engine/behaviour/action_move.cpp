/*
 * Takes a unit to a point or an object as a small state machine. Activation chooses done, failed
 * or search; search plans a path and enters goto, and goto steps the unit until the movement code
 * reports an end or the target has shifted too far, which leads back to search. Reaching an end
 * and reporting it are separate: one update sets done or failed, and the next sends the notice and
 * returns 1 or 3. The target is looked up by id at the start of each update, before its pointer is
 * used.
 */
#include "Engine/behaviour/action_move.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/moving_object.h"

#include <cmath>

namespace {
// Stands for the distance when there is no target object, so that activation never takes a move to
// a point as already finished.
constexpr float move_largest_float = 3.4028235e38f;
} // namespace

VOK_Action_Move::VOK_Action_Move(VOK_Static_Object* acting_unit, float to_x, float to_y, float to_z,
                                 float move_range, VOK_Sprite* given)
    : VOK_Action(acting_unit) {
    type = action_type;
    x = to_x;
    y = to_y;
    z = to_z;
    range = move_range;
    choose_sprite(given);
}

// Copies the object's position into x, y and z, the place that later checks compare the target
// with. A null object leaves them as the base constructor set them.
VOK_Action_Move::VOK_Action_Move(VOK_Static_Object* acting_unit, VOK_Static_Object* object, float move_range,
                                 VOK_Sprite* given)
    : VOK_Action(acting_unit) {
    type = action_type;
    range = move_range;
    set_target(object);
    if (object) {
        x = object->x;
        y = object->y;
        z = object->z;
    }
    choose_sprite(given);
}

VOK_Action_Move::VOK_Action_Move(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
    range = in.f32();
    // A range that is not a number would make the arrival test in update false at any distance.
    if (!std::isfinite(range)) in.fail("move: range is not finite");
}

// Reaches through the unit pointer, so the unit must outlive its move actions.
VOK_Action_Move::~VOK_Action_Move() {
    if (VOK_Moving_Object* m = mover()) m->stop_moving();
}

VOK_Moving_Object* VOK_Action_Move::mover() const {
    if (unit != mover_of_) {
        mover_of_ = unit;
        mover_ = dynamic_cast<VOK_Moving_Object*>(unit);
    }
    return mover_;
}

// Takes the given sprite, then the type's moving sprite, then its standing one. Without a unit or
// a master the sprite may stay null.
void VOK_Action_Move::choose_sprite(VOK_Sprite* given) {
    sprite = given;
    if (sprite || !unit || !unit->master) return;
    if (const VOK_Master_Moving_Object* mm = unit->master->as_moving()) sprite = mm->get_moving_sprite(unit);
    if (!sprite) sprite = unit->master->get_standing_sprite(unit);
}

void VOK_Action_Move::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.f32(range);
}

void VOK_Action_Move::notify_unit(int32_t code, int32_t activity, int32_t value) const {
    if (unit) unit->notify(unit->id, unit->id, code, activity, value, 0);
}

void VOK_Action_Move::activate(int flag) {
    (void)flag;
    if (!unit) return;
    const VOK_Static_Object* t = live_target();
    const float d = t ? unit->distance_to(t) : move_largest_float;
    // Tested before the speed, so a unit that cannot move but already touches its target is done,
    // not failed. The move's range plays no part here; update weighs it in the search state.
    if (d <= 0.01f)
        set_state(state_done);
    else if (unit->max_speed() == 0.0f)
        set_state(state_failed);
    else
        set_state(state_search);
}

// Entering goto runs update at once, so the first step falls in the same tick as the planning. The
// state is stored first because update reads it, and it may already be done or failed when this
// returns.
void VOK_Action_Move::set_state(uint8_t new_state) {
    state = new_state;
    switch (new_state) {
    case state_done:
    case state_failed:
    case state_invalidated:
        if (!is_sub_action && unit) unit->set_sprite(nullptr);
        break;
    case state_goto:
        if (unit) unit->set_sprite(sprite);
        update();
        break;
    default:
        break;
    }
}

void VOK_Action_Move::plan_path() {
    VOK_Moving_Object* m = mover();
    // Refreshing the point from the target also keeps the first goto update from finding that the
    // target has moved and going straight back to search.
    if (const VOK_Static_Object* t = live_target()) {
        x = t->x;
        y = t->y;
        z = t->z;
    }
    int flag_a = 0, flag_b = 0, flag_c = 0;
    int32_t waypoint_index = -1;
    UnitAIModule* ai = unit->get_unit_ai();
    if (ai && (ai->get_order() == ai_order_follow_path || ai->get_order() == ai_order_follow_path_one_way)) {
        flag_a = 1;
        if (ai->has_path()) {
            // The stored path's index and directions are read before the waypoints are cleared.
            waypoint_index = ai->path_index;
            flag_b = ai->path_runs_back();
            flag_c = ai->path_is_one_way();
            ai->clear_waypoints();
        } else {
            const float dx = x - unit->x, dy = y - unit->y;
            // True from 3 tiles on, since 9 is 3 squared: an offset of (3, 0) gives 1, while (2.9,
            // 0) gives 8.41 and so 0.
            flag_b = dx * dx + dy * dy >= 9.0f ? 1 : 0;
            flag_c = ai->get_order() == ai_order_follow_path_one_way ? 1 : 0;
        }
    }
    const int32_t tid = live_target() ? target_id : -1;
    const int started = m ? m->addMove(tid, x, y, z, range, flag_a, flag_b, waypoint_index, flag_c) : 0;
    // Just an answer of 1 counts as started, so a unit that is not a moving object fails here.
    set_state(started == 1 ? state_goto : state_failed);
}

// Answers 0 while it goes on, 1 when done, 3 when failed, 4 when the target is lost, and 5 for a
// lost target in a sub-action, which sends no notice so that the parent can decide.
uint8_t VOK_Action_Move::update() {
    if (!unit) return 3;
    // Target checks: the id is looked up before the pointer is used.
    if (target || target_id != -1) {
        VOK_Static_Object* found = look_up(target_id);
        const bool gone = !found || (target && found != target);
        // The order of the test matters: found may be null, and its state is read only when gone
        // is false.
        if (gone || found->state >= 7) {
            if (gone) {
                // Deleted from the world: let go of it without touching it.
                target = nullptr;
                target_id = -1;
            } else {
                set_target(nullptr);
                target_id = -1;
            }
            if (is_sub_action) return 5;
            // The id has been reset by now, so the notice carries -1.
            notify_unit(ai_notice_target_lost, ai_activity_move, target_id);
            return 4;
        }
    }
    // A deleted second target is dropped.
    if (target2_id != -1 && !look_up(target2_id)) {
        target2 = nullptr;
        target2_id = -1;
    }
    switch (state) {
    case state_done:
        if (!is_sub_action) notify_unit(ai_notice_done, ai_activity_move, 0);
        return 1;
    case state_search: {
        const VOK_Static_Object* t = live_target();
        const float d = t ? unit->distance_to(t) : unit->distance_to_point(x, y);
        const UnitAIModule* ai = unit->get_unit_ai();
        // Being within range ends the move without a path only for a unit whose AI has some order
        // other than the two path-following ones. Otherwise a path is planned even from within
        // range.
        if (d <= range && ai && ai->get_order() != ai_order_follow_path &&
            ai->get_order() != ai_order_follow_path_one_way) {
            set_state(state_done);
            return 0;
        }
        plan_path();
        return 0;
    }
    case state_goto: {
        const VOK_Static_Object* t = live_target();
        if (t && follow_mode != 2) {
            // Measures against the target's position at the last planning, so slow drift adds up
            // until it passes half a tile on either axis.
            const float dx = x - t->x, dy = y - t->y;
            if (dx > 0.5f || dx < -0.5f || dy > 0.5f || dy < -0.5f) {
                if (follow_mode == 0) notify_unit(ai_notice_target_moved, 0, 0);
                set_state(state_search);
                return 0;
            }
        }
        VOK_Moving_Object* m = mover();
        const int r = m ? m->intelligentMovementUpdate() : 1;
        if (r == 1)
            set_state(state_failed);
        else if (r == 2)
            set_state(state_done);
        return 0;
    }
    case state_failed:
        if (!is_sub_action) notify_unit(ai_notice_failed, ai_activity_move, 0);
        return 3;
    default:
        return 0;
    }
}

// Swaps the kept sprite for its counterpart in the new master or task. It must run while the unit
// still has its old master, which is what the present sprite is compared with. The first match
// wins, so a sprite used for both standing and moving is treated as standing.
void VOK_Action_Move::task_replaced(VOK_Master_Static_Object* new_master, VOK_Task* old_task,
                                    VOK_Task* new_task) {
    if (!sprite || !unit || !unit->master || !new_master) return;
    const VOK_Master_Static_Object* old_master = unit->master;
    const auto* old_moving = dynamic_cast<const VOK_Master_Moving_Object*>(old_master);
    const auto* new_moving = dynamic_cast<const VOK_Master_Moving_Object*>(new_master);
    const auto* old_combat = dynamic_cast<const VOK_Master_Combat_Object*>(old_master);
    const auto* new_combat = dynamic_cast<const VOK_Master_Combat_Object*>(new_master);
    if (sprite == old_master->get_standing_sprite(unit)) {
        sprite = new_master->get_standing_sprite(unit);
    } else if (old_moving && sprite == old_moving->get_moving_sprite(unit)) {
        sprite = new_moving ? new_moving->get_moving_sprite(unit) : nullptr;
    } else if (old_combat && sprite == old_combat->get_attack_sprite(unit)) {
        sprite = new_combat ? new_combat->get_attack_sprite(unit) : nullptr;
    } else if (old_task && new_task) {
        if (sprite == old_task->move_sprite)
            sprite = new_task->move_sprite;
        else if (sprite == old_task->work_sprite)
            sprite = new_task->work_sprite;
        else if (sprite == old_task->work_sprite_2)
            sprite = new_task->work_sprite_2;
    }
}
