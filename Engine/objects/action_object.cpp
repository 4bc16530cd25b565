/*
 * Gives a moving object a list of actions and turns orders into entries of that list. An order
 * finds a task for the target, possibly switching the unit to a sibling type that has one, then
 * redirects the current action or makes a new one, and tells the unit AI. Each update steps the
 * head of the list, and an idle unit may fall back to its default task. Code here must allow for a
 * null list, which is missing until setup_action, recycle_in or load makes it, and for a null
 * action master.
 */
#include "Engine/objects/action_object.h"

#include "Engine/behaviour/action.h"
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

// ---- life ----

VOK_Action_Object::VOK_Action_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                     float y_, float z_, int run)
    : VOK_Moving_Object(master_, owner_, x_, y_, z_, 0) {
    type_code = 40;
    // Without run the object has no action list yet; setup_action, recycle_in or load supplies it
    // later.
    if (run) setup_action(master_, owner_, x_, y_, z_);
}

VOK_Action_Object::VOK_Action_Object(VOK_Game_World* world) : VOK_Moving_Object(world) {
    type_code = 40;
}

VOK_Action_Object::~VOK_Action_Object() {
    // The actions leave their targets and stop the unit while it is still whole.
    if (actions_) actions_->clear();
    actions_.reset();
}

int VOK_Action_Object::setup_action(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                    float z_) {
    setup_moving(master_, owner_, x_, y_, z_);
    // Set again after setup_moving, so 40 stands whatever the base set-up stored.
    type_code = 40;
    reserved_byte = 0;
    make_action_list();
    order_serial = 0;
    group_bits = 0;
    return 1;
}

void VOK_Action_Object::recycle_in(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                   float z_) {
    // The old life's actions are cleared before the base takes the new master, owner and place. An
    // existing list is then kept and reused.
    if (actions_) actions_->clear();
    VOK_Moving_Object::recycle_in(master_, owner_, x_, y_, z_);
    type_code = 40;
    reserved_byte = 0;
    order_serial = 0;
    group_bits = 0;
    if (!actions_) make_action_list();
}

void VOK_Action_Object::remove_from_game() {
    if (actions_) actions_->clear();
    VOK_Moving_Object::remove_from_game();
}

void VOK_Action_Object::make_action_list() {
    actions_ = std::make_unique<VOK_Action_List>(this);
}

// Null when there is no master or the master is not of the action kind, so callers test the result
// before using it.
const VOK_Master_Action_Object* VOK_Action_Object::action_master() const {
    return master ? master->as_action() : nullptr;
}

// ---- the tick ----

int VOK_Action_Object::update() {
    const int result = VOK_Moving_Object::update();
    if (!actions_) return result;
    // Above state 2 the remaining actions are dropped and no new one starts; the default task is
    // taken up only in state 2 exactly, and only with an empty list.
    if (state > 2) {
        if (actions_->has_actions()) actions_->clear();
    } else if (actions_->current()) {
        // Inside a container the head gets the contained step instead of the normal one, and
        // nothing is popped here.
        if (get_container()) {
            actions_->update_contained();
        } else {
            // The step deletes a finished head; a finished head takes the one below it along, and a
            // failed head goes.
            const uint8_t step = actions_->update();
            if (step == 1 || step == 3) actions_->pop();
        }
    } else if (state == 2) {
        if (const VOK_Master_Action_Object* m = action_master(); m && m->default_task != -1)
            do_task_by_index(m->default_task);
    }
    mark_moving();
    return result;
}

// ---- save and load ----

void VOK_Action_Object::save(VOK_Data_Out& out) const {
    VOK_Moving_Object::save(out);
    out.u8(reserved_byte);
    out.u8(order_serial);
    out.i16(group_bits);
    // load passes whatever follows to the list's own load, so an object without a list still
    // writes a 16-bit zero in its place.
    if (actions_)
        actions_->save(out);
    else
        out.i16(0);
}

int VOK_Action_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    if (!VOK_Moving_Object::load(in, world)) return 0;
    type_code = 40;
    // These reads mirror the order and widths in save; a change to one needs the same change in
    // the other.
    reserved_byte = in.u8();
    order_serial = in.u8();
    group_bits = in.i16();
    // Stops before a list is made from a record that has already run short.
    if (in.failed()) return 0;
    make_action_list();
    return actions_->load(in) && !in.failed() ? 1 : 0;
}

void VOK_Action_Object::relink_after_load() {
    VOK_Moving_Object::relink_after_load();
    if (actions_) actions_->relink();
}

// ---- changes of owner and type ----

void VOK_Action_Object::change_owner(VOK_Player* new_owner) {
    // The stop runs while the old owner is still set. Since stop can leave the list standing,
    // set_action(nullptr) empties it for certain once the owner has changed.
    stop();
    VOK_Moving_Object::change_owner(new_owner);
    set_action(nullptr);
}

void VOK_Action_Object::change_master(VOK_Master_Static_Object* new_master) {
    // Switching type this way drops all actions, so any pointer to the current action must be
    // fetched again afterwards. upgrade_master instead informs the list and does not clear it.
    VOK_Moving_Object::change_master(new_master);
    if (actions_) actions_->clear();
}

void VOK_Action_Object::upgrade_master(VOK_Master_Static_Object* new_master) {
    // The list hears of the new master before the base upgrade runs.
    if (actions_) actions_->master_changed(new_master);
    VOK_Moving_Object::upgrade_master(new_master);
}

void VOK_Action_Object::kill() {
    if (actions_) actions_->clear();
    VOK_Moving_Object::kill();
}

// ---- the list ----

void VOK_Action_Object::push_action(std::unique_ptr<VOK_Action> action) {
    if (action && actions_) actions_->push(std::move(action));
}

// Takes ownership and replaces the whole list. A null action still clears it, which makes this the
// way to empty the list, and returns 0; 1 means the list accepted the new action.
int VOK_Action_Object::set_action(std::unique_ptr<VOK_Action> action) {
    if (!actions_) return 0;
    actions_->clear();
    if (!action) return 0;
    return actions_->push(std::move(action)) ? 1 : 0;
}

void VOK_Action_Object::queue_action(std::unique_ptr<VOK_Action> action) {
    // The list deletes what it is given for a unit that is dying.
    if (action && actions_) actions_->append(std::move(action));
}

void VOK_Action_Object::stop() {
    // A head that handles the stop itself keeps the list; otherwise everything is cleared.
    if (actions_ && !actions_->head_on_stop()) actions_->clear();
}

// ---- queries ----

VOK_Static_Object* VOK_Action_Object::get_action_target() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    return a ? a->get_target() : nullptr;
}

int VOK_Action_Object::current_action_state() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    return a ? a->state : 0;
}

float VOK_Action_Object::get_search_radius() const {
    const VOK_Master_Action_Object* m = action_master();
    return m ? m->search_radius : 0.0f;
}

bool VOK_Action_Object::has_action() const {
    return actions_ && actions_->has_actions();
}

int VOK_Action_Object::current_action_type() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    return a ? a->get_type() : -1;
}

int VOK_Action_Object::current_activity() const {
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    // Type and state are added into one number: type 104 in state 3 gives 107. Without an action
    // the result is 0, whereas current_action_type gives -1.
    return a ? a->get_type() + a->state : 0;
}

bool VOK_Action_Object::has_action_of_type(int16_t type) const {
    return actions_ && actions_->has_action_type(type);
}

bool VOK_Action_Object::has_sub_action_of_type(int16_t type) const {
    return actions_ && actions_->any_sub_action_of_type(type);
}

bool VOK_Action_Object::is_idle() const {
    if (const VOK_Game_World* w = get_world(); w && formation_id != -1)
        if (const VOK_Formation* f = w->get_formation(formation_id)) return f->mode == -1;
    const VOK_Action* a = actions_ ? actions_->current() : nullptr;
    if (!a) return true;
    if (a->state <= 3 || a->state == 13 || a->state == 14) return true;
    // A timed work without a target and nothing pending waits as an idle unit does.
    return a->get_type() == 107 && !a->get_target() && a->timer == -1.0f;
}

// Finds the next set bit above a. With bits 1 and 4 set, -1 gives 1, 1 gives 4 and 4 gives 0. Zero
// therefore means either group 0 or no further group.
int VOK_Action_Object::next_group(int a) const {
    if (a >= 15) return 0;
    // The unsigned 16-bit cast keeps a set top bit from spreading into the upper half of the wider
    // number.
    const uint32_t bits = static_cast<uint16_t>(group_bits);
    for (int b = a + 1 < 0 ? 0 : a + 1; b < 16; ++b)
        if (bits >> b & 1u) return b;
    return 0;
}

int VOK_Action_Object::group_count() const {
    if (group_bits <= 0) return 0;
    int n = 0;
    // Each round clears the lowest set bit, so 0x12 becomes 0x10 and then 0, a count of 2.
    for (uint32_t bits = static_cast<uint16_t>(group_bits); bits; bits &= bits - 1)
        ++n;
    return n;
}

void VOK_Action_Object::play_command_sound() {
    if (master) master->play_command_sound(this);
}

void VOK_Action_Object::play_move_sound() {
    if (master) master->play_move_sound(this);
}

// ---- tasks ----

template <class F> VOK_Master_Static_Object* VOK_Action_Object::first_sibling(F&& pick) const {
    // Walks the owner's types and returns the first that pick accepts among those sharing object
    // class, type code and task group with the unit's own. A task group of 0 means no siblings.
    // pick can also record what it saw, as the callers do with the task they find.
    const VOK_Master_Action_Object* own = action_master();
    if (!own || own->task_group == 0 || !owner) return nullptr;
    for (const auto& t : owner->master_types) {
        if (!t || t.get() == master) continue;
        const VOK_Master_Action_Object* s = t->as_action();
        if (!s || s->object_class != own->object_class || s->type_code != own->type_code ||
            s->task_group != own->task_group)
            continue;
        if (pick(s)) return t.get();
    }
    return nullptr;
}

namespace {

// Asks one type's task list on behalf of the actor, so a type the unit does not have yet can be
// tried without switching to it.
VOK_Task* task_of(const VOK_Master_Action_Object* m, VOK_Static_Object* actor, VOK_Static_Object* target,
                  float x, float y, float z, int filter) {
    return m && m->task_list ? m->task_list->find_task_for_target(actor, m, target, x, y, z, filter, 0)
                             : nullptr;
}

} // namespace

VOK_Task* VOK_Action_Object::find_task(VOK_Static_Object* target, float at_x, float at_y, float at_z,
                                       int filter) {
    if (VOK_Task* t = task_of(action_master(), this, target, at_x, at_y, at_z, filter)) return t;
    VOK_Task* found = nullptr;
    VOK_Master_Static_Object* s = first_sibling([&](const VOK_Master_Action_Object* m) {
        found = task_of(m, this, target, at_x, at_y, at_z, -1);
        return found != nullptr;
    });
    if (!s) return nullptr;
    // This lookup has a side effect: when only a sibling has a task, the unit becomes that type
    // and loses its actions. choose_type_for_target and task_action_for search without switching.
    change_master(s);
    return found;
}

VOK_Master_Static_Object* VOK_Action_Object::choose_type_for_target(VOK_Static_Object* target, float at_x,
                                                                    float at_y, int) {
    const VOK_Master_Action_Object* own = action_master();
    // The current type is kept when it can do the task itself, and also when no sibling can.
    if (!own || own->task_group == 0 || task_of(own, this, target, at_x, at_y, z, -1)) return master;
    VOK_Master_Static_Object* s = first_sibling([&](const VOK_Master_Action_Object* m) {
        return task_of(m, this, target, at_x, at_y, z, -1) != nullptr;
    });
    return s ? s : master;
}

// Returns the task type an order would lead to, or -1 for the unit itself or when neither its type
// nor a sibling has a task. The optional value is set to 0 first, so it is defined on those paths
// too.
int VOK_Action_Object::task_action_for(VOK_Static_Object* target, float at_x, float at_y, float at_z,
                                       float* value) {
    if (value) *value = 0.0f;
    if (target == this) return -1;
    VOK_Task* t = task_of(action_master(), this, target, at_x, at_y, at_z, -1);
    if (!t)
        first_sibling([&](const VOK_Master_Action_Object* m) {
            t = task_of(m, this, target, at_x, at_y, at_z, -1);
            return t != nullptr;
        });
    if (!t) return -1;
    if (value) {
        // For task type 104 on an owned target the value comes from the target's owner: attribute
        // 5, except that classes 9, 10 and 18 give 0.5 unless attribute 28 is above 0. Other cases
        // report the task's work range.
        if (t->task_type == 104 && target && target->owner) {
            const VOK_Player* p = target->owner;
            float v = 0.0f, gathered = 0.0f;
            p->get_attribute(5, &v);
            p->get_attribute(28, &gathered);
            const int c = target->get_object_class();
            if ((c == 9 || c == 10 || c == 18) && !(gathered > 0.0f)) v = 0.5f;
            *value = v;
        } else {
            *value = t->work_range;
        }
    }
    return t->task_type;
}

// Carries out an order in three steps: choose a task, redirect the current action if it can take
// the new target, otherwise make a new action. It reports nothing back, so the callers' return of
// 1 says only that the target was not the unit itself.
void VOK_Action_Object::act_on(VOK_Static_Object* target, float at_x, float at_y, float at_z, int,
                               float value, int filter) {
    if (target == this || !actions_) return;
    const VOK_Master_Action_Object* own = action_master();
    VOK_Task* task = task_of(own, this, target, at_x, at_y, at_z, filter);
    // Task type 7 counts as a weak answer: siblings are still asked, and one wins only with a task
    // of another type. With no task of its own, the unit takes the first sibling that has any.
    if ((!task || task->task_type == 7) && own && own->task_group != 0) {
        VOK_Task* own_task = task;
        VOK_Task* last_answer = nullptr;
        VOK_Task* won = nullptr;
        VOK_Master_Static_Object* s = first_sibling([&](const VOK_Master_Action_Object* m) {
            VOK_Task* t = task_of(m, this, target, at_x, at_y, at_z, filter);
            if (t) last_answer = t;
            if (t && (!own_task || t->task_type != own_task->task_type)) {
                won = t;
                return true;
            }
            return false;
        });
        if (s) {
            change_master(s);
            task = won;
        } else {
            // Getting here with an own task means siblings offered nothing but type 7; the last
            // such task replaces the own one and the unit keeps its type.
            task = last_answer ? last_answer : own_task;
            if (!task && filter != -1) return;
        }
    }
    bool redirected = false;
    // Read only after the possible change_master above, which empties the list.
    VOK_Action* head = actions_->current();
    // The same task and type let the running action take the new target, so its place in the list
    // is kept and nothing is rebuilt.
    if (task && head && head->task == task && head->get_type() == task->task_type &&
        head->redirect(target, at_x, at_y, at_z)) {
        notify_order(head->get_type(), target, at_x, at_y, at_z);
        redirected = true;
    }
    head = actions_->current();
    // A type 9 action already on this target can be redirected even when no task was found or the
    // task differs.
    if (!redirected && head && target && head->get_target() == target && head->get_type() == 9 &&
        head->redirect(target, at_x, at_y, at_z)) {
        notify_order(head->get_type(), target, at_x, at_y, at_z);
    } else if (!redirected) {
        std::unique_ptr<VOK_Action> made =
            task ? actions_->make_action_for_task(task, target, at_x, at_y, at_z, static_cast<int>(value))
                 : nullptr;
        if (!made) {
            // A task that yields no action still sends a unit with speed towards the target. The
            // AI is told here because order_move stays silent when it only redirects a move
            // already under way.
            if (task && master && master->get_speed() > 0.0f) {
                notify_order(1, target, at_x, at_y, at_z);
                order_move(target, at_x, at_y, at_z);
            }
            return;
        }
        VOK_Action* current = actions_->current();
        // A unit of class 1 with type 107 anywhere in its list does the new action as a sub-action
        // of the current one, so the list is not cleared and the AI gets no order notice.
        if (master && master->object_class == 1 && current && actions_->has_action_type(107)) {
            current->push_sub_action(std::move(made), 1);
        } else {
            // Must come before the move into set_action, which leaves made empty.
            notify_order(made->get_type(), target, at_x, at_y, at_z);
            set_action(std::move(made));
        }
    }
    if (UnitAIModule* ai = get_unit_ai()) ai->self_targeted = 0;
}

int VOK_Action_Object::order_default(VOK_Static_Object* target, float at_x, float at_y, float at_z) {
    if (target == this) return 0;
    act_on(target, at_x, at_y, at_z, 0, 0.0f, -1);
    ++order_serial;
    return 1;
}

int VOK_Action_Object::order_to(VOK_Static_Object* target, float at_x, float at_y, float at_z, float value) {
    if (target == this) return 0;
    act_on(target, at_x, at_y, at_z, 1, value, -1);
    ++order_serial;
    return 1;
}

int VOK_Action_Object::order_task(VOK_Static_Object* target, float at_x, float at_y, float at_z,
                                  int task_flag) {
    if (target == this) return 0;
    act_on(target, at_x, at_y, at_z, task_flag, 0.0f, -1);
    ++order_serial;
    return 1;
}

// Returns 1 only when the current head takes the new goal, in which case the AI is not told and
// order_serial stays as it is. A fresh move returns 0, as a refused order does, so 0 alone does
// not mean failure.
int VOK_Action_Object::order_move(VOK_Static_Object* target, float to_x, float to_y, float to_z) {
    if (target == this || !actions_) return 0;
    // NaN or infinite coordinates are refused only without a target; with one, the move is built
    // from the target and the coordinates are not used for it.
    if (!target && (!std::isfinite(to_x) || !std::isfinite(to_y) || !std::isfinite(to_z))) return 0;
    if (actions_->head_redirect_move(target, to_x, to_y, to_z)) return 1;
    std::unique_ptr<VOK_Action> move;
    if (target)
        move = std::make_unique<VOK_Action_Move>(this, target, 0.0f, nullptr);
    else
        move = std::make_unique<VOK_Action_Move>(this, to_x, to_y, to_z, 0.0f, nullptr);
    notify_order(move->get_type(), target, to_x, to_y, to_z);
    set_action(std::move(move));
    ++order_serial;
    return 0;
}

void VOK_Action_Object::do_task_by_index(int index) {
    const VOK_Master_Action_Object* m = action_master();
    VOK_Task* t = m ? m->get_task(index) : nullptr;
    // An action of this type already in the list is left to run rather than replaced by a new
    // copy.
    if (!t || !actions_ || actions_->has_action_type(t->task_type)) return;
    if (auto a = actions_->make_action_for_task(t, nullptr, -1.0f, -1.0f, -1.0f, 0)) set_action(std::move(a));
}

int VOK_Action_Object::make_task_action(int16_t task_type) {
    const VOK_Master_Action_Object* m = action_master();
    VOK_Task* t = nullptr;
    if (m && m->task_list)
        for (int i = 0; i < m->task_list->task_count() && !t; ++i)
            if (VOK_Task* c = m->task_list->get_task(i); c && c->task_type == task_type) t = c;
    // Here t is the first task of the wanted type, as the loop stops once it is set.
    if (!t || !actions_) return 0;
    // Reports success without touching the list, so asking again does not restart the work.
    if (actions_->has_action_type(task_type)) return 1;
    auto a = actions_->make_action_for_task(t, nullptr, -1.0f, -1.0f, -1.0f, 0);
    return a ? set_action(std::move(a)) : 0;
}

// ---- telling the unit AI ----

void VOK_Action_Object::order_codes(int16_t action_type, int32_t* order, int32_t* activity) {
    // The two arrays are paired by index: type 9 in fifth place goes with ai_order_attack. A new
    // type needs an entry at the same position in both. A type not listed leaves order and
    // activity at -1.
    static const int16_t types[] = {1, 3, 4, 5, 9, 12, 101, 104, 105, 106, 110, 111};
    static const int32_t orders[] = {ai_order_move,   ai_order_enter,   ai_order_explore,
                                     ai_order_work,   ai_order_attack,  ai_order_unload_at,
                                     ai_order_build,  ai_order_convert, ai_order_heal,
                                     ai_order_repair, ai_order_gather,  ai_order_take_over};
    *order = *activity = -1;
    for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i)
        if (types[i] == action_type) {
            *order = orders[i];
            *activity = ai_activity_of(orders[i]);
        }
}

void VOK_Action_Object::notify_order(int16_t action_type, VOK_Static_Object* target, float at_x, float at_y,
                                     float at_z) {
    UnitAIModule* ai = get_unit_ai();
    if (!ai) return;
    int32_t order = -1, activity = -1;
    order_codes(action_type, &order, &activity);
    ai->set_order(order, 1);
    ai->set_activity(activity);
    const int32_t target_id = target ? target->id : -1;
    // The remembered place is the target's position at this moment, or the given spot without a
    // target, while set_target below receives the given coordinates in both cases.
    const float tx = target ? target->x : at_x, ty = target ? target->y : at_y,
                tz = target ? target->z : at_z;
    ai->set_target(target_id, target ? target->get_object_class() : -1, at_x, at_y, at_z);
    ai->remember_order(order, activity, x, y, z, target_id, tx, ty, tz);
    // The new order stands: the reports queued for the old one are dropped.
    ai->flush_notifications();
}
