// The game's orders of a unit (the economy actions it starts, the remembered task, the special
// orders the command handler gives) and its attacks: volleys of scattered projectiles, the melee and
// ranged blast, the elevation multiplier and the test that keeps blast weapons off their own side.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/action_work.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_math.h"
#include "Engine/map/map.h"
#include "Engine/objects/missile_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_build_action.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_convert_action.h"
#include "Game/units/morak_gather_action.h"
#include "Game/units/morak_herd_action.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_repair_action.h"
#include "Game/units/morak_small_actions.h"
#include "Game/units/morak_trade_action.h"
#include "Game/units/morak_transform_actions.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>

namespace {

// Added to negative vok_atan2 results, which brings directions into the 0 to 6.28 span the facing
// table is written in.
constexpr float orders_two_pi = 6.28318530717958647692f;

// The facing table of class-22 objects: two ranges (radians, bounds included) of the direction from
// an attacker to its target that count for the attacker; -1 marks no second range.
struct Orders_Facet_Ranges {
    float low1, high1, low2, high2;
};
constexpr Orders_Facet_Ranges orders_facet_ranges[25] = {
    {3.14f, 4.71f, -1.0f, -1.0f}, {1.58f, 4.70f, -1.0f, -1.0f}, {1.58f, 4.70f, -1.0f, -1.0f},
    {1.57f, 3.14f, -1.0f, -1.0f}, {0.01f, 3.13f, -1.0f, -1.0f}, {0.01f, 3.13f, -1.0f, -1.0f},
    {0.00f, 1.57f, -1.0f, -1.0f}, {4.72f, 6.28f, 0.00f, 1.56f}, {4.72f, 6.28f, 0.00f, 1.56f},
    {4.71f, 6.28f, -1.0f, -1.0f}, {3.15f, 6.27f, -1.0f, -1.0f}, {3.15f, 6.27f, -1.0f, -1.0f},
    {0.00f, 1.57f, -1.0f, -1.0f}, {4.71f, 6.28f, -1.0f, -1.0f}, {3.14f, 4.71f, -1.0f, -1.0f},
    {1.57f, 3.14f, -1.0f, -1.0f}, {0.01f, 3.13f, -1.0f, -1.0f}, {0.01f, 3.13f, -1.0f, -1.0f},
    {1.58f, 4.70f, -1.0f, -1.0f}, {1.58f, 4.70f, -1.0f, -1.0f}, {3.15f, 6.27f, -1.0f, -1.0f},
    {3.15f, 6.27f, -1.0f, -1.0f}, {4.72f, 6.28f, 0.00f, 1.56f}, {4.72f, 6.28f, 0.00f, 1.56f},
    {1.57f, 3.14f, -1.0f, -1.0f},
};

// Master ids of the blast weapons that hold their fire next to their own side.
constexpr int16_t orders_ally_careful_ids[] = {192, 203, 249, 277, 500, 502, 508, 514, 517, 603, 622,
                                        624, 626, 629, 631, 633, 635, 637, 639, 691, 693, 695,
                                        698, 700, 919, 923, 989, 991, 1539, 1541, 1551, 1553};

// The object type an attacked player's owner makes where the shot came from (an alarm the
// computer players react to).
constexpr int orders_alarm_type_index = 112;

// Integer percentage from one draw: 16383 gives 49 and 32767 gives 100. Callers compare with <=,
// so a roll of 0 passes even at an accuracy of 0.
int orders_percent_roll() {
    return VOK_Random::next() * 100 / 32767;
}

// A tile bound: v clamped first (so the conversion never overflows), then trunc(v) + offset within
// [0, limit].
int orders_tile_bound(float v, int offset, int limit) {
    // With a limit of 120, a value of 200.7 and offset 6 becomes 136, then 142, then 120. A value
    // of 10.8 with offset -6 gives 4. A value that is not finite counts as 0.
    const float c = std::isfinite(v) ? std::clamp(v, -16.0f, static_cast<float>(limit) + 16.0f) : 0.0f;
    return std::clamp(vok_trunc(c) + offset, 0, limit);
}

// An object without an owner is allied to nobody, so callers that negate this treat unowned
// targets as hostile. The alliance is asked from a's side alone.
bool orders_allied(const VOK_Player* a, const VOK_Player* b) {
    return a && b && (a == b || a->is_ally(b->number));
}

template <class A>
std::unique_ptr<VOK_Action> orders_make_on(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target) {
    // Passed to start_order as a function pointer, so the action is built only after the target
    // and task have been checked.
    return std::make_unique<A>(unit, task, target);
}

// The last armour entry of the kind, else the default armour.
int orders_armour_of_kind(const VOK_Master_Combat_Object* m, int kind) {
    // A unit without a combat master counts as 0. Matching entries replace one another instead of
    // adding up: with 2 and then 5 for the same kind, the result is 5.
    if (!m) return 0;
    int armour = m->default_armor;
    for (const VOK_Attack_Entry& e : m->armors)
        if (e.attack_class == kind) armour = e.amount;
    return armour;
}

} // namespace

// ---- orders ----

int MORAK_Combat_Object::head_type() const {
    // An idle unit gives -1, which the order methods below use to tell "doing nothing" from "busy
    // with 124 or 125".
    const VOK_Action* h = actions_ ? actions_->current() : nullptr;
    return h ? h->get_type() : -1;
}

// Starts one of the three actions that change how the unit stands or strikes. The callers rely on
// the result: 1 means the action was accepted and replaces the order they were about to give, 0
// lets most of them go on with the ordinary order.
int MORAK_Combat_Object::start_change_action(int16_t action_type, VOK_Static_Object* target) {
    if (!actions_) return 0;
    std::unique_ptr<VOK_Action> a;
    switch (action_type) {
    case MORAK_Action_Transform::action_type:
        a = std::make_unique<MORAK_Action_Transform>(this, 0);
        break;
    case MORAK_Action_Deploy::action_type:
        // Deployed where the unit stands, facing the target.
        a = std::make_unique<MORAK_Action_Deploy>(this, target, x, y, 0);
        break;
    case MORAK_Action_Strike_Through::action_type:
        if (!target) return 0;
        a = std::make_unique<MORAK_Action_Strike_Through>(this, target);
        break;
    default:
        return 0;
    }
    return set_action(std::move(a)) ? 1 : 0;
}

// Common path of the do_ orders and order_149: find the target, keep or redirect a current action
// of the same type, otherwise find a matching task and build a new action through make. Returns 1
// when the unit is working on the order and 0 when it was refused.
int MORAK_Combat_Object::start_order(int16_t action_type, int32_t target_id, int force,
                                     std::unique_ptr<VOK_Action> (*make)(VOK_Static_Object*, VOK_Task*,
                                                                         VOK_Static_Object*)) {
    VOK_Static_Object* target = find_object(target_id);
    if (!target || target == this || !actions_) return 0;
    // A resource held inside another object cannot be gathered or harvested, so the order is
    // refused before the current action is touched.
    if ((action_type == MORAK_Action_Gather::action_type || action_type == MORAK_Action_Herd_Harvest::action_type) &&
        target->get_container())
        return 0;
    VOK_Action* head = actions_->current();
    // Repeating the order already being carried out is a success that changes nothing. The force
    // flag skips just this shortcut; the next test still reuses an action of the same type.
    if (!force && head && head->get_target() == target && head->get_type() == action_type) return 1;
    if (head && head->get_type() == action_type) {
        head->redirect(target, target->x, target->y, target->z);
        return 1;
    }
    // The change of type comes before find_task so that the search runs on the unit as a repairer.
    // Kind 1 becomes master 156, kind 2 becomes 222, and other kinds stay as they are. If no task
    // is found afterwards the order returns 0, but the unit keeps its new type.
    if (action_type == MORAK_Action_Repair::action_type && owner) {
        const MORAK_Master_Combat_Object* m = unit_master();
        const int kind = m ? m->repair_kind : 0;
        const int repairer = kind == 1 ? 156 : kind == 2 ? 222 : -1;
        if (repairer != -1)
            if (VOK_Master_Static_Object* t = owner->get_master_type(repairer)) change_master(t);
    }
    // Only a task of the order's own type: a build order on a resource starts no build action.
    VOK_Task* task = find_task(target, target->x, target->y, target->z, action_type);
    if (!task) return 0;
    std::unique_ptr<VOK_Action> a = make(this, task, target);
    if (!a) return 0;
    return set_action(std::move(a)) ? 1 : 0;
}

int MORAK_Combat_Object::do_gather(int32_t target_id, int force) {
    return start_order(MORAK_Action_Gather::action_type, target_id, force, orders_make_on<MORAK_Action_Gather>);
}

int MORAK_Combat_Object::do_convert(int32_t target_id, int force) {
    return start_order(MORAK_Action_Convert::action_type, target_id, force, orders_make_on<MORAK_Action_Convert>);
}

int MORAK_Combat_Object::do_heal(int32_t target_id, int force) {
    return start_order(MORAK_Action_Heal::action_type, target_id, force, orders_make_on<MORAK_Action_Heal>);
}

int MORAK_Combat_Object::do_repair(int32_t target_id, int force) {
    return start_order(MORAK_Action_Repair::action_type, target_id, force, orders_make_on<MORAK_Action_Repair>);
}

int MORAK_Combat_Object::do_build(int32_t target_id, int force) {
    return start_order(MORAK_Action_Build::action_type, target_id, force, orders_make_on<MORAK_Action_Build>);
}

// The action started here is the trade one, whatever the method's name suggests.
int MORAK_Combat_Object::do_take_over(int32_t target_id, int force) {
    return start_order(MORAK_Action_Trade::action_type, target_id, force, orders_make_on<MORAK_Action_Trade>);
}

int MORAK_Combat_Object::order_149(int32_t target_id, int force) {
    return start_order(MORAK_Action_Herd_Harvest::action_type, target_id, force,
                       orders_make_on<MORAK_Action_Herd_Harvest>);
}

// Classes 34 and 36 have a changing step that an attack must not interrupt, so the order is
// refused while action 124 or 125 is current. Other classes go straight to the engine's order.
int MORAK_Combat_Object::order_attack(int32_t target_id, int force) {
    const int c = get_object_class();
    if (c != 34 && c != 36) return VOK_Combat_Object::order_attack(target_id, force);
    const int head = head_type();
    if (head == 124 || head == 125) return 0;
    if (head == -1) {
        VOK_Static_Object* target = find_object(target_id);
        if (!target) return 0;
        // An idle class 36 unit goes through act_on, which holds the range rules for computer
        // players. The order then counts as accepted whatever act_on decided.
        if (c == 36) {
            act_on(target, target->x, target->y, target->z, 1, 0.0f, -1);
            return 1;
        }
        if (owner && owner->is_computer_player()) {
            int too_close = 0;
            // An idle class 34 unit of a computer player already in range starts action 125 first.
            // The result is 0 because no attack order was given yet, although the unit is now
            // busy.
            if (is_in_attack_range(target, &too_close) && start_change_action(125, target)) return 0;
        }
    }
    return VOK_Combat_Object::order_attack(target_id, force);
}

// Movement for classes 34 and 36 waits for the change action to end. A class 36 unit first starts
// action 124 and returns 0, so the caller must give the move again later; the engine's move runs
// at once only if that action could not be started.
int MORAK_Combat_Object::order_move_to_point(float at_x, float at_y, float at_z, float range, int walk,
                                             int force) {
    const int c = get_object_class();
    if (c == 34 || c == 36) {
        const int head = head_type();
        if (head == 124 || head == 125) return 0;
        if (c == 36 && start_change_action(124, nullptr)) return 0;
    }
    return VOK_Combat_Object::order_move_to_point(at_x, at_y, at_z, range, walk, force);
}

// Follows the same rules as order_move_to_point, since moving beside an object also needs the unit
// out of its change action.
int MORAK_Combat_Object::order_move_next_to(int32_t target_id, int force) {
    const int c = get_object_class();
    if (c == 34 || c == 36) {
        const int head = head_type();
        if (head == 124 || head == 125) return 0;
        if (c == 36 && start_change_action(124, nullptr)) return 0;
    }
    return VOK_Combat_Object::order_move_next_to(target_id, force);
}

// Entries queued before this order are dropped whether or not the engine accepts it. The
// remembered task is left alone, unlike in order_move.
int MORAK_Combat_Object::order_enter(int32_t target_id, int force) {
    if (UnitAIModule* ai = get_unit_ai()) ai->order_queue.clear();
    return VOK_Combat_Object::order_enter(target_id, force);
}

int MORAK_Combat_Object::order_move(VOK_Static_Object* target, float to_x, float to_y, float to_z) {
    // A plain move abandons the interrupted work: at level 0, resume_remembered_task does nothing.
    remembered_level = 0;
    if (UnitAIModule* ai = get_unit_ai()) ai->order_queue.clear();
    return VOK_Combat_Object::order_move(target, to_x, to_y, to_z);
}

// Decides what a unit does with a target or a point. Special cases are tried from the most
// specific down, and those that settle the matter return early; the rest reach the engine's
// version at the end. A unit in the middle of action 124 or 125 ignores the call.
void MORAK_Combat_Object::act_on(VOK_Static_Object* target, float at_x, float at_y, float at_z, int flag,
                                 float value, int filter) {
    const int c = get_object_class();
    const int head = head_type();
    if ((c == 34 || c == 36) && (head == 124 || head == 125)) return;
    const bool computer = owner && owner->is_computer_player();
    // Given a bare point, a computer player's class 36 unit starts action 124 instead of heading
    // there.
    if (computer && c == 36 && !target) {
        start_change_action(124, nullptr);
        return;
    }
    // Range rules for computer players against targets that are not allied, unowned ones included.
    // Class 36 out of range starts 124 and class 34 in range starts 125. These come first, so the
    // too-close notice is sent just for units that neither rule took; that notice replaces the
    // action and leaves the response to the unit's AI.
    if (computer && target && target != this && !orders_allied(owner, target->owner)) {
        int too_close = 0;
        const bool in_range = is_in_attack_range(target, &too_close);
        if (c == 36 && !in_range) {
            start_change_action(124, target);
            return;
        }
        if (c == 34 && in_range) {
            start_change_action(125, target);
            return;
        }
        if (too_close) {
            notify(id, id, ai_notice_too_close, -1, target->id, 0);
            return;
        }
    }
    const MORAK_Master_Combat_Object* m = unit_master();
    // This rule holds for human and computer players alike, and here the target must have an
    // owner.
    if (m && m->work_overlay_mode == 3 && target && target->state < 3 && target->owner && owner &&
        !orders_allied(owner, target->owner) && target->get_object_class() != 21 && target->master && master) {
        const float dx = target->x - x, dy = target->y - y;
        // The gap runs between the edges, not the centres. Centres 4 apart with sizes 0.5 and 1.0
        // leave 2.5, enough for action 133; centres 3 apart leave 1.5 and get the ordinary action.
        // If 133 cannot be started, the ordinary action follows as well.
        const float gap = std::sqrt(dx * dx + dy * dy) - master->size_x - target->master->size_x;
        if (gap >= 2.0f && start_change_action(133, target)) return;
    }
    // A class 58 unit sent to one of these allied objects is expected back at its work. The task
    // must be remembered before the engine's act_on replaces the current action it is read from,
    // and the early return keeps the reset below from erasing it.
    if (c == 58 && target && orders_allied(owner, target->owner)) {
        const int tc = target->get_object_class(), tid = target->get_master_id();
        if (tc == 9 || tc == 10 || tid == 109 || tid == 82) {
            remember_task(1);
            VOK_Combat_Object::act_on(target, at_x, at_y, at_z, flag, value, filter);
            return;
        }
    }
    // Every action that gets this far replaces the old work for good, so there is nothing left to
    // resume.
    remembered_level = 0;
    VOK_Combat_Object::act_on(target, at_x, at_y, at_z, flag, value, filter);
}

// Tells the unit's AI about the game's own action types. Types outside these four, and units
// without an AI module, are reported by the engine's version.
void MORAK_Combat_Object::notify_order(int16_t action_type, VOK_Static_Object* target, float at_x, float at_y,
                                       float at_z) {
    UnitAIModule* ai = get_unit_ai();
    int32_t activity = -1;
    if (action_type == 132 || action_type == 135 || action_type == 136)
        activity = ai_activity_special_work;
    else if (action_type == 149)
        activity = ai_activity_herd;
    if (!ai || activity == -1) {
        VOK_Combat_Object::notify_order(action_type, target, at_x, at_y, at_z);
        return;
    }
    // The order code is the activity code plus 100, here and in the record made by remember_order
    // below, so the two must change together.
    ai->set_order(activity + 100, 1);
    ai->set_activity(activity);
    if (target)
        ai->set_target(target->id, target->get_object_class(), target->x, target->y, target->z);
    else
        ai->set_target(-1, -1, at_x, at_y, at_z);
    const float tx = target ? target->x : at_x, ty = target ? target->y : at_y, tz = target ? target->z : at_z;
    ai->remember_order(activity + 100, activity, x, y, z, target ? target->id : -1, tx, ty, tz);
    // Pending notices are flushed last, once the module holds its new order, activity and target.
    ai->flush_notifications();
}

namespace {

// The first task of the type whose target class is the one given (any with -2).
VOK_Task* orders_first_task_of(const VOK_Master_Static_Object* master, int16_t type, int target_class) {
    // Returns null when there is no master, no action form of it or no task list. Only -2 is a
    // wildcard: -1 matches tasks whose own target class is -1, which is what order_repair asks
    // for.
    const VOK_Master_Action_Object* m = master ? master->as_action() : nullptr;
    if (!m || !m->task_list) return nullptr;
    for (const auto& t : m->task_list->tasks)
        if (t && t->task_type == type && (target_class == -2 || t->target_class == target_class)) return t.get();
    return nullptr;
}

} // namespace

// Shared last step of order_repair and order_class_50, which have already checked target and
// actions_. It aims the current action at the target if that action runs the very same task, and
// otherwise makes a new one from the task.
int MORAK_Combat_Object::order_task_at(VOK_Task* task, VOK_Static_Object* target, int action_type, int ai_order,
                                       int ai_activity) {
    VOK_Action* head = actions_->current();
    int type = -1;
    if (head && head->task == task && head->redirect(target, target->x, target->y, target->z)) {
        type = head->get_type();
    } else {
        std::unique_ptr<VOK_Action> a =
            actions_->make_action_for_task(task, target, target->x, target->y, target->z, 0);
        // Both failures return before the AI module is touched, so a refused order leaves its
        // order, activity and target as they were.
        if (!a) return 0;
        type = a->get_type();
        if (!set_action(std::move(a))) return 0;
    }
    if (UnitAIModule* ai = get_unit_ai()) {
        // The action made for a task may have another type than the caller named. The AI is then
        // given -1 for order and activity, but still learns the target.
        ai->set_order(type == action_type ? ai_order : -1, 0);
        ai->set_activity(type == action_type ? ai_activity : -1);
        ai->set_target(target->id, target->get_object_class(), target->x, target->y, target->z);
        ai->flush_notifications();
    }
    return 1;
}

// Masters 13, 156 and 222 repair as they are; other units must first become a repairer. A
// repair_kind of 1 selects 156, and everything else, a missing master included, selects 222,
// whereas start_order leaves other kinds unchanged.
int MORAK_Combat_Object::order_repair(VOK_Static_Object* target) {
    if (!target || target == this || !actions_) return 0;
    const int mid = get_master_id();
    if (mid != 13 && mid != 156 && mid != 222) {
        const MORAK_Master_Combat_Object* m = unit_master();
        const int repairer = m && m->repair_kind == 1 ? 156 : 222;
        if (owner)
            if (VOK_Master_Static_Object* t = owner->get_master_type(repairer)) change_master(t);
        // Checks that the change really happened. A unit without an owner, or whose owner lacks
        // the type, still has its old id and is refused.
        const int now = get_master_id();
        if (now != 156 && now != 222) return 0;
    }
    // Read after the change of type, because the tasks come from the unit's present master.
    VOK_Task* task = orders_first_task_of(master, 106, -1);
    if (!task) return 0;
    return order_task_at(task, target, 106, 718, ai_activity_repair);
}

// Takes the first task of type 104 whatever its target class, so the order of the master's task
// list decides which one is used.
int MORAK_Combat_Object::order_class_50(VOK_Static_Object* target) {
    if (!target || target == this || !actions_ || get_object_class() != 50) return 0;
    VOK_Task* task = orders_first_task_of(master, 104, -2);
    if (!task) return 0;
    return order_task_at(task, target, 104, 704, ai_activity_convert);
}

// The result is not a success flag. When no order is given it is the number of the master's tasks,
// so mode 1 on a unit with five tasks returns 5. Once the order path runs, the result is 0.
int MORAK_Combat_Object::order_with_target(VOK_Static_Object* target, int mode) {
    const VOK_Master_Action_Object* m = master ? master->as_action() : nullptr;
    const int count = m && m->task_list ? static_cast<int>(m->task_list->tasks.size()) : 0;
    VOK_Task* task = mode == 2 ? orders_first_task_of(master, 135, 58) : nullptr;
    if (!task || !target || target == this || !actions_) return count;
    VOK_Action* head = actions_->current();
    // The redirect comes last in this test, so an action of another type or task is never aimed at
    // the new target by accident.
    if (!(head && head->get_type() == 135 && head->task == task &&
          head->redirect(target, target->x, target->y, target->z))) {
        std::unique_ptr<VOK_Action> a =
            actions_->make_action_for_task(task, target, target->x, target->y, target->z, 0);
        if (a) set_action(std::move(a));
    }
    if (UnitAIModule* ai = get_unit_ai()) {
        // The AI is told the target, but its order and activity are cleared to -1.
        ai->set_order(-1, 0);
        ai->set_activity(-1);
        ai->set_target(target->id, target->get_object_class(), target->x, target->y, target->z);
        ai->flush_notifications();
    }
    return 0;
}

int MORAK_Combat_Object::order_134(int32_t new_type) {
    // The type the unit becomes must be one its owner has: a missing one changes nothing.
    if (!actions_ || !owner || new_type < 0 || new_type > 32767 || !owner->get_master_type(new_type)) return 0;
    // The range test above keeps the type within 16 bits: 40000 is refused, where narrowing it
    // would turn it into -25536.
    return set_action(std::make_unique<MORAK_Action_Enter_Change>(this, new_type));
}

// ---- the remembered task ----

int MORAK_Combat_Object::remember_task(uint8_t level) {
    // The first snapshot wins. A second call while a task is remembered can raise the level, 1
    // then 2 giving 2, but keeps the recorded targets and returns 0. Otherwise a detour begun
    // during another detour would overwrite the real work.
    if (remembered_level != 0) {
        remembered_level = std::max(remembered_level, level);
        return 0;
    }
    remembered_level = level;
    VOK_Action* head = actions_ ? actions_->current() : nullptr;
    UnitAIModule* ai = get_unit_ai();
    VOK_Static_Object* t = head ? head->get_target() : nullptr;
    // When the current action has no target, the first queued order whose target still exists
    // stands in for it. Records aimed at the unit itself are passed over.
    if (!t && ai)
        for (const VOK_Order_Record& r : ai->order_queue)
            if (r.target_id != id && (t = find_object(r.target_id)) != nullptr) break;
    // Targets are kept as ids, not pointers, since they may be gone by the time the task is
    // resumed. Without a target, the unit's own position becomes the place to return to.
    remembered_target_id = t ? t->id : -1;
    remembered_x = t ? t->x : x;
    remembered_y = t ? t->y : y;
    VOK_Static_Object* second = head ? head->get_target2() : nullptr;
    remembered_action_target_id = second ? second->id : -1;
    remembered_target_class = -1;
    // The class being worked on comes from the gather action or from an action of type 5. For
    // other actions it stays -1, and resume_remembered_task then sends no search notice.
    if (head && head->get_type() == MORAK_Action_Gather::action_type)
        remembered_target_class = static_cast<const MORAK_Action_Gather*>(head)->target_class;
    else if (const auto* w = head && head->get_type() == 5 ? dynamic_cast<const VOK_Action_Work*>(head) : nullptr)
        remembered_target_class = w->target_class;
    remembered_activity = ai ? ai->get_activity() : -1;
    return 1;
}

// Tries three places in turn: the task's target, the action's second target, then the remembered
// point. The first that can be used ends the search.
void MORAK_Combat_Object::resume_remembered_task() {
    if (remembered_level == 0) return;
    // Cleared before act_on runs, because act_on may itself remember a task. With the old level
    // still set, remember_task would keep the stale snapshot instead of taking a new one.
    remembered_level = 0;
    if (VOK_Static_Object* t = find_object(remembered_target_id)) {
        act_on(t, t->x, t->y, t->z, 0, 0.0f, -1);
        return;
    }
    if (VOK_Static_Object* t = find_object(remembered_action_target_id)) {
        act_on(t, t->x, t->y, t->z, 0, 0.0f, -1);
        // The original target is gone, so besides going to the second one the unit gets its old
        // activity back and a notice naming the class it worked on. Both values must be known for
        // this.
        if (remembered_target_class >= 0 && remembered_activity >= 0)
            if (UnitAIModule* ai = get_unit_ai()) {
                ai->set_activity(remembered_activity);
                notify(id, id, ai_notice_no_path, ai_activity_work, remembered_target_class, t->id);
            }
        return;
    }
    // The bounds turn away points well off the map. Only x and y were remembered, so the unit's
    // present z is used.
    if (remembered_x > -1.0f && remembered_y > -1.0f) act_on(nullptr, remembered_x, remembered_y, z, 0, 0.0f, -1);
}

// Each output pointer may be null, and those given are filled even when the result is 0. An idle
// unit reports action type 0 rather than -1. A result of 1 means the current action is one of
// those with progress to show.
int MORAK_Combat_Object::get_work_progress(int16_t* action_type, int16_t* item, int16_t* progress,
                                           uint8_t*) const {
    const VOK_Action* head = actions_ ? actions_->current() : nullptr;
    const int t = head ? head->get_type() : -1;
    if (item) *item = -1;
    if (progress) *progress = 0;
    if (action_type) *action_type = static_cast<int16_t>(t < 0 ? 0 : t);
    // Train and research name their item; housing, transform and deploy give their progress only.
    int i = -1, p = 0;
    switch (t) {
    case 102:
    case 103:
        // The item and progress come back as int and are narrowed here to the 16-bit outputs.
        morak_production_progress(head, &i, &p);
        if (item) *item = static_cast<int16_t>(i);
        break;
    case MORAK_Action_Housing::action_type:
        if (const auto* h = dynamic_cast<const MORAK_Action_Housing*>(head)) p = h->progress();
        break;
    case MORAK_Action_Transform::action_type:
    case MORAK_Action_Deploy::action_type:
        if (const auto* c = dynamic_cast<const MORAK_Action_Change_Base*>(head)) p = c->progress();
        break;
    default:
        return 0;
    }
    // Progress is held to 0 to 100 before narrowing, so a value such as 130 is reported as 100.
    if (progress) *progress = static_cast<int16_t>(std::clamp(p, 0, 100));
    return 1;
}

void MORAK_Combat_Object::get_armor_values(int* armor, int* displayed) const {
    const VOK_Master_Combat_Object* m = combat_master();
    // The two numbers have different sources: the first is worked out from the armour entries of
    // kind 4, the second is a separate field of the master, so they need not agree.
    if (armor) *armor = orders_armour_of_kind(m, 4);
    if (displayed) *displayed = m ? m->displayed_armor : 0;
}

void MORAK_Combat_Object::get_armor_values_kind3(int* armor, int* displayed) const {
    const MORAK_Master_Combat_Object* m = unit_master();
    // Same arrangement for kind 3, whose displayed value exists only on the game's master type.
    if (armor) *armor = orders_armour_of_kind(m, 3);
    if (displayed) *displayed = m ? m->displayed_armor_class3 : 0;
}

// Maps attributes 0, 1, 2 and 3 to slots 4, 1, 0 and 3. No attribute leads to slot 2, and -1 tells
// the caller there is no slot.
int MORAK_Combat_Object::resource_stock_slot(int resource_attribute) {
    switch (resource_attribute) {
    case 0:
        return 4;
    case 1:
        return 1;
    case 2:
        return 0;
    case 3:
        return 3;
    default:
        return -1;
    }
}

// ---- attacks ----

namespace {

// The game's missile type of the master when its index names one of the owner's types.
VOK_Master_Static_Object* orders_game_missile_type(const MORAK_Master_Combat_Object* m, const VOK_Player* owner) {
    // A negative index means the master has no such missile. The upper bound is checked against
    // this owner's own table before the lookup.
    if (!m || !owner || m->extra_projectile_type_id < 0) return nullptr;
    if (m->extra_projectile_type_id >= static_cast<int32_t>(owner->master_types.size())) return nullptr;
    return owner->get_master_type(m->extra_projectile_type_id);
}


// The extra projectiles of this launch (the engine's missile not counted) and whether it is the
// first of its volley: the whole rest of the volley for classes 32 and 49, else one (one to three
// with scatter), the attack timer calling again at once until the volley is done.
int orders_volley_extras(MORAK_Combat_Object& u, const MORAK_Master_Combat_Object* m, bool* first) {
    *first = true;
    // A master without a volley sends no extras, and first stays true so that its single engine
    // missile is launched.
    const int volley = m ? m->extra_projectile_max : 0;
    if (volley <= 0) return 0;
    *first = u.volley_shots_fired == 0;
    // The count is held between 0 and the volley size, and one that is not finite counts as 0, so
    // the conversion below stays in range.
    const float count =
        std::isfinite(u.projectile_count) ? std::clamp(u.projectile_count, 0.0f, static_cast<float>(volley)) : 0.0f;
    // With a volley of 5, a count of 5 and 2 already sent, 3 remain.
    const int remaining = std::min(volley, vok_trunc(count)) - u.volley_shots_fired;
    int step = 0;
    const int c = u.get_object_class();
    // A volley with nothing left (a remainder of 0 or below) ends: its step becomes the remainder,
    // which sends nothing; a scattering class still draws its step first.
    if (c == 32 || c == 49) {
        // The whole remainder goes out in one launch, so the counter returns to 0 and the next
        // call is the first of a new volley.
        step = remaining;
        u.volley_shots_fired = 0;
    } else {
        // Without scatter the step is 1 and no random number is drawn. With scatter, a draw of
        // 16383 gives 1, a draw of 16384 gives 2 and a draw of 32767 gives 3.
        step = m->extra_spread_x > 0.0f || m->extra_spread_y > 0.0f ? 1 + 2 * VOK_Random::next() / 32767 : 1;
        if (step < remaining) {
            // The short timer brings the next launch almost at once, and volley_shots_fired
            // carries the progress over to that call.
            u.reload_timer = 0.05f;
            u.volley_shots_fired = static_cast<uint8_t>(u.volley_shots_fired + step);
        } else {
            step = remaining;
            u.volley_shots_fired = 0;
        }
    }
    // One projectile of the first launch is left to the engine's missile. For a volley of 5
    // without scatter the launches send 0, 1, 1, 1 and 1 extras, which with the engine's missile
    // makes 5.
    return std::max(0, *first ? step - 1 : step);
}
} // namespace

// Launches at an object. Units with neither kind of missile use the engine's attack. The others
// send their extras through spawn_projectile, followed on the first launch by the engine's
// missile, whose result is returned; a launch of extras alone returns false.
bool MORAK_Combat_Object::attack_object(VOK_Static_Object* target, VOK_Static_Object* source) {
    if (!target) return false;
    // This master attacks by using itself up: it leaves the alarm object for its own owner, drops
    // to 0 hit points and launches nothing.
    if (get_master_id() == 1239 && state == 2) {
        if (owner) owner->make_object(orders_alarm_type_index, x, y, z);
        hit_points = 0.0f;
        return false;
    }
    const MORAK_Master_Combat_Object* m = unit_master();
    const bool engine_missile = m && m->missile_type_id >= 0;
    if (!engine_missile && !orders_game_missile_type(m, owner)) return VOK_Combat_Object::attack_object(target, source);
    // How many projectiles this launch sends: the whole rest of the volley for classes 32 and 49,
    // else one (one to three with scatter), the attack timer calling again at once until it is done.
    bool first = true;
    const int extra = orders_volley_extras(*this, m, &first);
    // The attacked player is alerted only if this launch really sends something. Player number 0
    // gets no alarm object.
    if (extra > 0 || (first && engine_missile)) {
        VOK_Player* attacked = target->owner;
        if (attacked && attacked->number > 0)
            if (VOK_Static_Object* alarm = attacked->make_object(orders_alarm_type_index, x, y, z))
                if (get_object_class() == 36) alarm->resource_amount *= 2.0f;
    }
    // Aims at half the target's height: a target at z 2 with a height of 3 is aimed at 3.5. A
    // target without a master is aimed at its base.
    const float aim_z = target->z + (target->master ? target->master->size_z : 0.0f) * 0.5f;
    for (int i = 0; i < extra; ++i) {
        const float sx = m->extra_spread_x, sy = m->extra_spread_y;
        // The scatter is centred on the aim point: with a spread of 2, a draw of 0 gives -1 and a
        // draw of 32767 gives +1. Both draws are made even when a spread is 0, so the number of
        // random values used per projectile is constant.
        const float dx = static_cast<float>(VOK_Random::next()) * sx / 32767.0f - sx * 0.5f;
        const float dy = static_cast<float>(VOK_Random::next()) * sy / 32767.0f - sy * 0.5f;
        spawn_projectile(target->x, target->y, aim_z, source, dx, dy, 0.0f, target);
    }
    if (first && engine_missile) return VOK_Combat_Object::attack_object(target, source);
    return false;
}

// The same launch at a point on the ground: no alarm is made and the projectiles have no target
// object. A unit without missiles cannot attack a point.
bool MORAK_Combat_Object::attack_point(float at_x, float at_y, float at_z, VOK_Static_Object* source) {
    const MORAK_Master_Combat_Object* m = unit_master();
    const bool engine_missile = m && m->missile_type_id >= 0;
    if (!engine_missile && !orders_game_missile_type(m, owner)) return false;
    // Tested before orders_volley_extras, which changes the volley counter and the reload timer; a
    // refused point must leave both as they were.
    if (!std::isfinite(at_x) || !std::isfinite(at_y) || !std::isfinite(at_z)) return false;
    bool first = true;
    const int extra = orders_volley_extras(*this, m, &first);
    for (int i = 0; i < extra; ++i) {
        const float sx = m->extra_spread_x, sy = m->extra_spread_y;
        const float dx = static_cast<float>(VOK_Random::next()) * sx / 32767.0f - sx * 0.5f;
        const float dy = static_cast<float>(VOK_Random::next()) * sy / 32767.0f - sy * 0.5f;
        spawn_projectile(at_x, at_y, at_z, source, dx, dy, 0.0f, nullptr);
    }
    if (first && engine_missile) return VOK_Combat_Object::attack_point(at_x, at_y, at_z, source);
    return false;
}

// Sends one projectile of a volley. The offsets dx and dy are relative to the unit's facing and
// are turned into map directions here. The method returns 1 and sends the launch notice even when
// no missile could be made.
int MORAK_Combat_Object::spawn_projectile(float aim_x, float aim_y, float aim_z, VOK_Static_Object* source,
                                          float dx, float dy, float dz, VOK_Static_Object* target) {
    const MORAK_Master_Combat_Object* m = unit_master();
    const double a = get_angle();
    const float s = static_cast<float>(vok_sin(a)), c = static_cast<float>(vok_cos(a));
    // At angle 0 the sine is 0 and the cosine 1, so dx moves the aim along y and dy moves it along
    // x. The launch point below is turned the same way and must stay in step with this.
    const float px = aim_x - s * dx + c * dy;
    const float py = aim_y + c * dx + s * dy;
    const float pz = aim_z + dz;
    if (m) {
        float A = m->launch_offset_side, B = m->launch_offset_forward, C = m->launch_offset_height;
        const float div = m->extra_projectile_spacing;
        // Spreads the starting points along with the aim points: with a spacing of 4, a dx of 1
        // shifts the launch sideways by 0.25. A spacing of 0 or less starts them all at the same
        // place and avoids the division.
        if (div > 0.0f) {
            A += dx / div;
            B += dy / div;
            C += dz / div;
        }
        const float sx = x - s * A + c * B, sy = y + c * A + s * B, sz = z + C;
        // The flight length covers the unit's own size, its range and a margin of 6. Sizes 0.3 and
        // 0.4 with range 7 give 0.5 + 7 + 6 = 13.5.
        const float flight = std::sqrt(m->size_x * m->size_x + m->size_y * m->size_y) + m->max_range + 6.0f;
        VOK_Missile_Object* missile = nullptr;
        bool game_type = false;
        // The game's missile type is preferred, and the engine's type is tried if that one is
        // absent or could not be made.
        if (VOK_Master_Static_Object* t = orders_game_missile_type(m, owner)) {
            missile = make_missile(t, sx, sy, sz);
            game_type = missile != nullptr;
        }
        if (!missile && m->missile_type_id >= 0 && owner)
            missile = make_missile(owner->get_master_type(m->missile_type_id), sx, sy, sz);
        if (missile) {
            // A missile of the game's type is launched without a source, but launcher_id still
            // names this unit in both cases.
            missile->launch_at_point(game_type ? nullptr : source, px, py, pz, flight, shot_count, target);
            missile->launcher_id = id;
        }
    }
    notify(id, id, ai_notice_missile_launched, ai_activity_attack, -1, 0);
    return 1;
}

bool MORAK_Combat_Object::hit(VOK_Static_Object* target, VOK_Static_Object* source, float at_x, float at_y,
                              float at_z, float multiplier) {
    if (!target) return false;
    const int mid = get_master_id();
    VOK_Game_World* w = get_world();
    auto* mw = dynamic_cast<MORAK_World*>(w);
    // With cheats on, these two masters bring the target to 0 hit points outright, skipping
    // accuracy and armour. In a world that is not a MORAK_World the cast gives null and the normal
    // rules apply.
    if (mw && mw->game_services().get_cheats_enabled() != 0 && (mid == 122 || mid == 123)) {
        notify(id, id, ai_notice_missile_launched, ai_activity_attack, target->id, 0);
        target->hit_points = 0.0f;
        return true;
    }
    const MORAK_Master_Combat_Object* m = unit_master();
    // Close-range blast units damage the surroundings first and then the target itself. The target
    // is passed as excluded so that it is not struck twice, and its own damage uses the multiplier
    // given to this method, which the bystanders' damage does not.
    if (m && m->blast_radius > 0.0f && m->max_range < 0.99f) {
        blast_damage(at_x, at_y, at_z, source, target, nullptr);
        notify(id, id, ai_notice_missile_launched, ai_activity_attack, target->id, 0);
        // A missed roll spares the target but not those around it, and the hit still counts as
        // done.
        if (orders_percent_roll() <= m->accuracy_percent && !m->attacks.empty()) {
            std::vector<VOK_Attack_Pair> pairs;
            for (const VOK_Attack_Entry& e : m->attacks)
                pairs.push_back(VOK_Attack_Pair{e.attack_class, e.amount});
            target->take_damage(static_cast<int>(pairs.size()), pairs.data(), attack_multiplier(target) * multiplier,
                                owner, source, 1);
        }
        return true;
    }
    const bool done = VOK_Combat_Object::hit(target, source, at_x, at_y, at_z, multiplier);
    // A victim brought below 1 hit point by class 36 leaves no resources behind.
    if (target->hit_points < 1.0f && get_object_class() == 36) target->resource_amount = 0.0f;
    return done;
}

// Damages what lies within the blast radius of a point. It first collects the ids of those
// affected and then strikes them one by one, each with its own accuracy roll. The result says
// whether the blast was valid, not whether anything was hurt.
bool MORAK_Combat_Object::blast_damage(float at_x, float at_y, float, VOK_Static_Object* source,
                                       VOK_Static_Object* excluded, VOK_Static_Object* aimed) {
    const MORAK_Master_Combat_Object* m = unit_master();
    const float r = m ? m->blast_radius : 0.0f;
    // Written as a negated comparison so that a radius that is not a number is refused too.
    if (!(r > 0.0f) || !std::isfinite(r)) return false;
    if (!std::isfinite(at_x) || !std::isfinite(at_y)) return false;
    VOK_Map* map = get_map();
    if (!map) return true;
    // The search runs 6 tiles past the circle, so that a large object listed on a tile outside it
    // is still found when its edge reaches in. The upper bounds are exclusive, which is why the
    // limit is the map's full width and height.
    const int x0 = orders_tile_bound(at_x - r, -6, map->width), x1 = orders_tile_bound(at_x + r, 6, map->width);
    const int y0 = orders_tile_bound(at_y - r, -6, map->height), y1 = orders_tile_bound(at_y + r, 6, map->height);
    // A blast from a range above 1 strikes friend and foe alike; one at close range leaves out the
    // owner's side.
    const bool ranged = m->max_range > 1.0f;
    const bool class_35 = get_object_class() == 35;
    // The ids in the blast first, row by row: a hit may move, kill or remove objects.
    std::vector<int32_t> ids;
    for (int ty = y0; ty < y1; ++ty)
        for (int tx = x0; tx < x1; ++tx) {
            const VOK_Tile* t = map->tile_at(tx, ty);
            if (!t || !t->objects) continue;
            for (int k = 0; k < t->object_count; ++k) {
                const VOK_Static_Object* o = t->objects[k];
                if (!o || o == this || o == excluded || !o->master) continue;
                // Objects with a defence level below the blast's level are unaffected: level 1 is
                // spared by a blast of level 2, while level 2 and above are struck.
                if (o->master->blast_defence_level < m->blast_level) continue;
                // Parts attached to a head object are skipped, so damage goes to the head and one
                // structure is not struck once per part.
                if (o->annex_parent) continue;
                if (!ranged && orders_allied(owner, o->owner)) continue;
                // Class 35 affects type code 80 alone, apart from the object it was aimed at.
                if (class_35 && o->type_code != 80 && o != aimed) continue;
                // Distance is measured to the object's edge. With size 1 and a centre 2.5 away in
                // x and 0.5 in y, dx is 1.5 and dy is clamped to 0; a radius of 2 strikes it
                // because 4 > 2.25. An object exactly at the radius is spared.
                float dx = std::fabs(o->x - at_x) - o->master->size_x;
                float dy = std::fabs(o->y - at_y) - o->master->size_y;
                dx = std::max(dx, 0.0f);
                dy = std::max(dy, 0.0f);
                if (r * r > dx * dx + dy * dy) ids.push_back(o->id);
            }
        }
    std::vector<VOK_Attack_Pair> pairs;
    for (const VOK_Attack_Entry& e : m->attacks)
        pairs.push_back(VOK_Attack_Pair{e.attack_class, e.amount});
    for (int32_t oid : ids) {
        // Looked up again by id, because an earlier victim's death may have removed this one.
        VOK_Static_Object* o = find_object(oid);
        if (!o) continue;
        if (orders_percent_roll() <= m->accuracy_percent && !pairs.empty())
            o->take_damage(static_cast<int>(pairs.size()), pairs.data(), attack_multiplier(o), owner, source, 1);
        // Victims of a blast leave no resources, and this is applied to objects whose roll missed
        // as well.
        if (o->hit_points < 1.0f) o->resource_amount = 0.0f;
    }
    return true;
}

// Higher ground or favourable blockers give 1.25, level ground 1.0 and a higher target 0.75.
// Action 133 doubles the result for units of overlay mode 3, so striking uphill gives 0.75 * 2 =
// 1.5.
float MORAK_Combat_Object::attack_multiplier(const VOK_Static_Object* target) {
    if (!target) return 1.0f;
    float f = find_blocker_in_area(target) ? 1.25f : (z >= target->z ? 1.0f : 0.75f);
    const MORAK_Master_Combat_Object* m = unit_master();
    if (m && m->work_overlay_mode == 3 && has_action_of_type(133)) f *= 2.0f;
    return f;
}

// Walks the line from the unit to the target and lets the class-22 objects near it vote by their
// facing. Despite the name, true favours the attacker: attack_multiplier raises its damage.
bool MORAK_Combat_Object::find_blocker_in_area(const VOK_Static_Object* target) const {
    if (!target) return false;
    // Higher ground settles the question without a walk.
    if (z > target->z) return true;
    if (x == target->x && y == target->y) return false;
    const VOK_Map* map = get_map();
    const float dx = target->x - x, dy = target->y - y;
    const float d = std::fabs(dx) >= std::fabs(dy) ? dx : dy;
    // Keeps the truncation and the number of steps below within reason for positions that are
    // broken or extremely far apart.
    if (!std::isfinite(d) || std::fabs(d) > 1.0e6f) return false;
    // Two steps for each whole tile along the longer axis: dx 3.6 and dy 1.2 give 6 steps of 0.6
    // and 0.2. Less than one tile apart gives 0, which the next line must catch before the
    // division.
    const int n = 2 * std::abs(vok_trunc(d));
    if (n == 0 || !map) return false;
    const float sx = dx / static_cast<float>(n), sy = dy / static_cast<float>(n);
    const bool along_x = std::fabs(dx) > std::fabs(dy);
    float px = x, py = y;
    int last_col = -1, last_row = -1;
    bool examined = false;
    float angle = -1.0f;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        px += sx;
        py += sy;
        const int col = vok_trunc(px), row = vok_trunc(py);
        // Half-tile steps often land on the same tile twice, and without this its blocker would
        // vote twice in a row.
        if (examined && col == last_col && row == last_row) continue;
        examined = true;
        last_col = col;
        last_row = row;
        if (find_blocker_on_tile(target, col, row, x, y, target->x, target->y, map, nullptr, &angle, &count))
            continue;
        // If the tile on the line has no blocker, its two neighbours across the line are tried:
        // the rows above and below for a mostly horizontal line, the columns beside it otherwise.
        // The first tile with a blocker ends the step, so one step adds at most one vote.
        const int c1 = along_x ? col : col - 1, r1 = along_x ? row - 1 : row;
        const int c2 = along_x ? col : col + 1, r2 = along_x ? row + 1 : row;
        if (find_blocker_on_tile(target, c1, r1, x, y, target->x, target->y, map, nullptr, &angle, &count))
            continue;
        find_blocker_on_tile(target, c2, r2, x, y, target->x, target->y, map, nullptr, &angle, &count);
    }
    // Favourable votes must outnumber the unfavourable ones; a tie, or no blocker at all, gives
    // false.
    return count > 0;
}

int MORAK_Combat_Object::find_blocker_on_tile(const VOK_Static_Object*, int column, int row, float from_x,
                                              float from_y, float to_x, float to_y, const VOK_Map* map,
                                              const VOK_Static_Object* excluded, float* angle, int* count) const {
    // The neighbour tiles of a line along the map's edge may lie outside it; they simply hold no
    // blocker.
    if (!map || column < 0 || row < 0 || column >= map->width || row >= map->height) return 0;
    const VOK_Tile* t = map->tile_at(column, row);
    if (!t || !t->objects) return 0;
    const VOK_Static_Object* blocker = nullptr;
    for (int k = 0; k < t->object_count && !blocker; ++k) {
        const VOK_Static_Object* o = t->objects[k];
        if (o && o != excluded && o->master && o->master->object_class == 22) blocker = o;
    }
    // A facet outside the facing table counts nothing.
    if (!blocker || blocker->facet > 24) return 0;
    // The direction is worked out at the first blocker and shared through the pointer for the rest
    // of the walk, with -1 meaning not yet known. A result of -1.57 becomes about 4.71, so real
    // directions are never negative.
    if (*angle == -1.0f) {
        float a = static_cast<float>(vok_atan2(static_cast<double>(to_y - from_y), static_cast<double>(to_x - from_x)));
        if (a < 0.0f) a += orders_two_pi;
        *angle = a;
    }
    const Orders_Facet_Ranges& f = orders_facet_ranges[blocker->facet];
    const float a = *angle;
    // The first range is always tested; the second counts only if its lower bound is not -1.
    // Outside both, the blocker votes against the attacker.
    const bool within = (a >= f.low1 && a <= f.high1) || (f.low2 != -1.0f && a >= f.low2 && a <= f.high2);
    *count += within ? 1 : -1;
    // Reports that a usable blocker was found, whichever way it voted, since the caller uses this
    // to stop looking at neighbouring tiles.
    return 1;
}

// Returns 1 when the unit may fire and 0 when it should hold. Masters that are not in the careful
// list, and cases that cannot be checked, may fire.
int MORAK_Combat_Object::blast_spares_allies(const VOK_Static_Object* target) const {
    if (!target) return 1;
    const int mid = get_master_id();
    if (std::find(std::begin(orders_ally_careful_ids), std::end(orders_ally_careful_ids), mid) == std::end(orders_ally_careful_ids))
        return 1;
    const VOK_Map* map = get_map();
    const VOK_Master_Combat_Object* m = combat_master();
    if (!map || !m) return 1;
    // The half tile widens the search a little: radius 1.5 gives a reach of 2, so a target at x
    // 10.5 covers columns 8 to 12.
    const float reach = m->blast_radius + 0.5f;
    // These bounds are inclusive, unlike those of blast_damage, so the limits are the last column
    // and row.
    const int x0 = orders_tile_bound(target->x - reach, 0, map->width - 1), x1 = orders_tile_bound(target->x + reach, 0, map->width - 1);
    const int y0 = orders_tile_bound(target->y - reach, 0, map->height - 1), y1 = orders_tile_bound(target->y + reach, 0, map->height - 1);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            const VOK_Tile* t = map->tile_at(tx, ty);
            for (int k = 0; t && t->objects && k < t->object_count; ++k) {
                const VOK_Static_Object* o = t->objects[k];
                // Only objects of type codes 70 and 80 in a state below 3 matter, and the firing
                // unit does not count as its own neighbour.
                if (!o || o == this || (o->type_code != 70 && o->type_code != 80) || o->state >= 3) continue;
                // A single ally on the searched tiles is enough to hold fire. No distance is
                // measured, so one in a corner outside the true circle counts too.
                if (orders_allied(owner, o->owner)) return 0;
            }
        }
    return 1;
}
