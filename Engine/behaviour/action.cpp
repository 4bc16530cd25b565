/*
 * Implements a unit's base action and the list that owns and runs actions. The list is a stack:
 * the head gets the full update, those below it a waiting tick, and a finished head is popped so
 * that the next one is activated. An action owns a sub-list of the same kind, so orders nest, and
 * it holds a target by pointer and id together. Loading builds actions from type numbers and parks
 * target ids until relink turns them into pointers. An update can change the list it runs in, so
 * running actions are tracked and destroyed late.
 */
#include "Engine/behaviour/action.h"

#include "Engine/behaviour/action_attack.h"
#include "Engine/behaviour/action_enter.h"
#include "Engine/behaviour/action_misc.h"
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/action_projectile.h"
#include "Engine/behaviour/action_unload.h"
#include "Engine/behaviour/action_work.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"

#include <cmath>
#include <cstring>

namespace {

const char* const state_names[16] = {"None",   "Done",   "Wait",        "Search",      "Goto",  "Goto2",
                                     "Work",   "Work2",  "Return",      "Turn",        "Delay", "Move",
                                     "Attack", "Failed", "Invalidated", "MoveNoSearch"};

// Nesting of the lists being loaded: a record cannot nest sub-actions without bound.
thread_local int load_depth = 0;

const VOK_Task_List* task_list_of(const VOK_Static_Object* unit) {
    const auto* m = unit ? dynamic_cast<const VOK_Master_Action_Object*>(unit->master) : nullptr;
    return m ? m->task_list : nullptr;
}

// Tasks are saved as a position in the master's list, found here by address and not by contents.
// The -1 for no task is read back by load as null.
int16_t task_index_of(const VOK_Static_Object* unit, const VOK_Task* task) {
    const VOK_Task_List* list = task_list_of(unit);
    if (!list || !task) return -1;
    for (size_t i = 0; i < list->tasks.size(); ++i)
        if (list->tasks[i].get() == task) return static_cast<int16_t>(i);
    return -1;
}

} // namespace

// ---- construction ----

VOK_Action::VOK_Action(VOK_Static_Object* acting_unit) : unit(acting_unit) {
    subactions = make_sub_action_list(acting_unit);
}

VOK_Action::VOK_Action(VOK_Static_Object* acting_unit, int16_t action_type, VOK_Task* given_task, float to_x,
                       float to_y, float to_z)
    : VOK_Action(acting_unit) {
    type = action_type;
    task = given_task;
    x = to_x;
    y = to_y;
    z = to_z;
}

VOK_Action::VOK_Action(VOK_Data_In& in, VOK_Static_Object* acting_unit) : unit(acting_unit) {
    subactions = make_sub_action_list(acting_unit);
    load(in, acting_unit);
}

VOK_Action::~VOK_Action() {
    // Letting go of a target calls resume on it if it still exists. The lookup goes through the
    // unit to the world, so the unit must still be there when an action that holds targets is
    // destroyed.
    VOK_Action::set_target(nullptr);
    VOK_Action::set_target2(nullptr);
    subactions.reset();
}

void VOK_Action::setup(VOK_Static_Object* acting_unit) {
    VOK_Action::set_target(nullptr);
    VOK_Action::set_target2(nullptr);
    type = 0;
    unit = acting_unit;
    state = state_none;
    // Needed although the targets were just released: hold returns early when the pointer is
    // already null and leaves the id as it was, for instance a loaded id whose object relink did
    // not find.
    target_id = target2_id = -1;
    pending_target_ = pending_target2_ = -1;
    x = -1.0f;
    y = z = timer = 0.0f;
    task = nullptr;
    subactions = make_sub_action_list(acting_unit);
    sprite = nullptr;
    is_sub_action = 0;
    follow_mode = 0;
}

std::unique_ptr<VOK_Action_List> VOK_Action::make_sub_action_list(VOK_Static_Object* acting_unit) {
    return std::make_unique<VOK_Action_List>(acting_unit);
}

// ---- save, load, relink ----

int VOK_Action::load(VOK_Data_In& in, VOK_Static_Object* acting_unit) {
    // The fields must be read in the order in which save writes them; the type number in front was
    // already taken by the list. The first two ids are parked for relink, because their objects
    // may not be in the world yet.
    unit = acting_unit;
    state = in.u8();
    pending_target_ = in.i32();
    pending_target2_ = in.i32();
    target_id = in.i32();
    target2_id = in.i32();
    x = in.f32();
    y = in.f32();
    z = in.f32();
    timer = in.f32();
    follow_mode = in.u8();
    const int16_t task_index = in.i16();
    is_sub_action = in.u8();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(timer))
        in.fail("action: a point or timer is not finite");
    task = nullptr;
    if (task_index != -1) {
        const VOK_Task_List* list = task_list_of(unit);
        if (!list || task_index < 0 || task_index >= list->task_count())
            in.fail("action: task index outside the master's task list");
        else
            task = list->get_task(task_index);
    }
    // After a failure the position in the data means nothing any more, so the nested list is not
    // read.
    if (in.failed()) return 0;
    if (!subactions) subactions = make_sub_action_list(unit);
    if (!subactions->load(in)) return 0;
    const int16_t sprite_id = in.i16();
    sprite = nullptr;
    VOK_Game_World* w = world();
    if (sprite_id >= 0 && w && w->sprites) sprite = w->sprites->get(sprite_id);
    return in.failed() ? 0 : 1;
}

void VOK_Action::save(VOK_Data_Out& out) const {
    // The type goes first because the list's load picks the class by it. A 0 in that place ends a
    // list, so an action in a saved list needs another type number.
    out.i16(get_type());
    out.u8(state);
    // A target is written twice: as the id of the object if it still exists, else -1, and as the
    // plain stored id. The first becomes the pending id on load, so a target already gone at save
    // time is not looked up by relink.
    const VOK_Static_Object* t1 = live_target();
    const VOK_Static_Object* t2 = live_target2();
    out.i32(t1 ? t1->id : -1);
    out.i32(t2 ? t2->id : -1);
    out.i32(target_id);
    out.i32(target2_id);
    out.f32(x);
    out.f32(y);
    out.f32(z);
    out.f32(timer);
    out.u8(follow_mode);
    out.i16(task_index_of(unit, task));
    out.u8(is_sub_action);
    subactions->save(out);
    out.i16(sprite ? sprite->id : int16_t(-1));
}

void VOK_Action::relink() {
    // Relinking does not tell the targets again that they are acted on: they were told before the save.
    if (pending_target_ != -1) {
        if (VOK_Static_Object* o = look_up(pending_target_)) {
            target = o;
            target_id = o->id;
        }
        pending_target_ = -1;
    }
    if (pending_target2_ != -1) {
        if (VOK_Static_Object* o = look_up(pending_target2_)) {
            target2 = o;
            target2_id = o->id;
        }
        pending_target2_ = -1;
    }
    subactions->relink();
}

// ---- updates ----

void VOK_Action::release_dead_targets() {
    // A target is let go when its id no longer finds the same object or when its state has reached
    // 7. In the first case hold leaves the old pointer untouched; in the second it still calls
    // resume on the object.
    if (target) {
        const VOK_Static_Object* t = live_target();
        if (!t || t->state >= 7) set_target(nullptr);
    }
    if (target2) {
        const VOK_Static_Object* t = live_target2();
        if (!t || t->state >= 7) set_target2(nullptr);
    }
}

uint8_t VOK_Action::update() {
    release_dead_targets();
    // While there are sub-actions, the result of their list is returned as this action's own and
    // state is not looked at. A 1 tells the list that runs this action to remove it.
    if (subactions->has_actions()) return subactions->update();
    return state == state_done ? 1 : 0;
}

uint8_t VOK_Action::update_contained() {
    release_dead_targets();
    return 1;
}

uint8_t VOK_Action::update_waiting() {
    release_dead_targets();
    return 0;
}

// ---- queries the base refuses ----

int VOK_Action::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    (void)object, (void)to_x, (void)to_y, (void)to_z;
    return 0;
}

int VOK_Action::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    (void)object, (void)to_x, (void)to_y, (void)to_z;
    return 0;
}

int VOK_Action::redirect_enter(VOK_Static_Object* acting_unit, VOK_Static_Object* container) {
    (void)acting_unit, (void)container;
    return 0;
}

bool VOK_Action::reserved_query_1(int32_t value) const {
    (void)value;
    return false;
}

bool VOK_Action::reserved_query_2(int32_t value1, int32_t value2) const {
    (void)value1, (void)value2;
    return false;
}

// ---- master change ----

void VOK_Action::master_changed(VOK_Master_Static_Object* new_master) {
    const auto* am = dynamic_cast<const VOK_Master_Action_Object*>(new_master);
    const VOK_Task_List* list = am ? am->task_list : nullptr;
    if (!task || !list) {
        task_replaced(new_master, nullptr, nullptr);
        subactions->task_replaced(new_master, nullptr, nullptr);
        return;
    }
    VOK_Task* found = nullptr;
    // Matches by task type, since another master has its own task objects. The search starts at
    // the end, so of two tasks with the same type the later one wins.
    for (int i = list->task_count() - 1; i >= 0; --i) {
        VOK_Task* t = list->get_task(i);
        if (t && t->task_type == task->task_type) {
            found = t;
            break;
        }
    }
    if (!found) return;
    if (unit) {
        VOK_Sprite* const old_sprites[4] = {task->move_sprite, task->work_sprite, task->work_sprite_2,
                                            task->carry_sprite};
        VOK_Sprite* const new_sprites[4] = {found->move_sprite, found->work_sprite, found->work_sprite_2,
                                            found->carry_sprite};
        // Swaps the sprite for the one with the same role: a unit showing the old carry sprite
        // gets the new carry sprite. The first match decides, and a role without a new sprite
        // leaves the present one in place.
        for (int i = 0; i < 4; ++i)
            if (unit->sprite && unit->sprite == old_sprites[i]) {
                if (new_sprites[i]) unit->set_sprite(new_sprites[i]);
                break;
            }
    }
    // The hooks run before task is changed, so they still find the old one there. Sub-actions are
    // handed the pair found here and do not search for themselves.
    task_replaced(new_master, task, found);
    subactions->task_replaced(new_master, task, found);
    task = found;
}

void VOK_Action::task_replaced(VOK_Master_Static_Object* new_master, VOK_Task* old_task, VOK_Task* new_task) {
    (void)new_master, (void)old_task, (void)new_task;
}

void VOK_Action::state_name(char* buffer) const {
    // The buffer needs at least 13 bytes: the longest name, MoveNoSearch, has 12 characters, and
    // the terminator follows.
    const char* name = state < 16 ? state_names[state] : "Unknown";
    std::strcpy(buffer, name);
}

// ---- targets ----

VOK_Game_World* VOK_Action::world() const {
    return unit ? unit->get_world() : nullptr;
}

VOK_Static_Object* VOK_Action::look_up(int32_t id) const {
    // Temporary objects carry ids from -2 downward; -1 is none.
    if (id == -1) return nullptr;
    VOK_Game_World* w = world();
    return w ? w->get_object(id) : nullptr;
}

// A bare pointer cannot show that its object was deleted, so the id is looked up and the result
// compared with the pointer, which is not dereferenced here. If the id now belongs to another
// object, the answer is null.
VOK_Static_Object* VOK_Action::live_target() const {
    if (!target) return nullptr;
    VOK_Static_Object* o = look_up(target_id);
    return o == target ? o : nullptr;
}

VOK_Static_Object* VOK_Action::live_target2() const {
    if (!target2) return nullptr;
    VOK_Static_Object* o = look_up(target2_id);
    return o == target2 ? o : nullptr;
}

// Goes by the id alone and refuses negative ones, so a temporary object with id -2 gives null here
// although live_target can return it.
VOK_Static_Object* VOK_Action::get_target() const {
    return target_id < 0 ? nullptr : look_up(target_id);
}

VOK_Static_Object* VOK_Action::get_target2() const {
    return target2_id < 0 ? nullptr : look_up(target2_id);
}

// Both targets are changed through here, so that pointer and id stay in step. The old object gets
// resume and the new one suspend, both with this unit. Setting the object that is already held
// does nothing, so it is not told twice.
void VOK_Action::hold(VOK_Static_Object*& slot, int32_t& slot_id, VOK_Static_Object* object) {
    if (slot && object != slot) {
        // The old target is told only when its id still finds it: a deleted one is never touched.
        VOK_Static_Object* old = look_up(slot_id);
        if (old == slot) old->resume(unit);
    }
    if (object == slot) return;
    slot = object;
    if (object) {
        slot_id = object->id;
        object->suspend(unit, type, 0.0f);
    } else {
        slot_id = -1;
    }
}

void VOK_Action::set_target(VOK_Static_Object* object) {
    hold(target, target_id, object);
}

void VOK_Action::set_target2(VOK_Static_Object* object) {
    hold(target2, target2_id, object);
}

// ---- sub-actions ----

bool VOK_Action::push_sub_action(std::unique_ptr<VOK_Action> action, int clear) {
    // Clearing comes before the checks, so the old sub-actions are gone even when the new action
    // is null or push refuses it.
    if (clear) subactions->clear();
    VOK_Action* raw = action.get();
    if (!raw || !subactions->push(std::move(action))) return false;
    raw->set_sub_action_flag(1);
    return true;
}

bool VOK_Action::has_sub_action_type(int16_t action_type) const {
    return subactions->has_action_type(action_type);
}

// ======== the list ========

VOK_Action_List::VOK_Action_List(VOK_Static_Object* unit) : unit_(unit) {}

VOK_Action_List::~VOK_Action_List() {
    clear();
    disposed_.clear();
    unit_ = nullptr;
}

bool VOK_Action_List::unit_alive() const {
    return unit_ && unit_->state < 3;
}

// Destroys an action at once unless one of its updates is still on the call stack. In that case it
// is parked in disposed_, since the update would otherwise return into a destroyed object.
void VOK_Action_List::dispose(std::unique_ptr<VOK_Action> action) {
    bool running = false;
    for (const VOK_Action* a : running_)
        running = running || a == action.get();
    if (running)
        disposed_.push_back(std::move(action));
    else
        action.reset();
}

bool VOK_Action_List::holds(const VOK_Action* action) const {
    for (const auto& a : actions_)
        if (a.get() == action) return true;
    return false;
}

// Index 0 is the head, which is the vector's last entry, so push and pop need not move the others.
// With 3 actions at(0) is actions_[2] and at(2) is actions_[0]; an index out of range gives null.
VOK_Action* VOK_Action_List::at(int i) const {
    if (i < 0 || i >= count()) return nullptr;
    return actions_[actions_.size() - 1 - static_cast<size_t>(i)].get();
}

bool VOK_Action_List::push(std::unique_ptr<VOK_Action> action) {
    if (!action) return false;
    if (!unit_alive()) {
        dispose(std::move(action));
        return false;
    }
    VOK_Action* raw = action.get();
    // The action is on the list before activate runs, so it is already the head if activate looks.
    // One refused for a unit that is not alive is destroyed and not handed back.
    actions_.push_back(std::move(action));
    ++changes_;
    raw->activate(1);
    return true;
}

bool VOK_Action_List::append(std::unique_ptr<VOK_Action> action) {
    if (!action) return false;
    if (!unit_alive()) {
        dispose(std::move(action));
        return false;
    }
    VOK_Action* raw = action.get();
    // The front of the vector is the bottom of the stack, so this action becomes head after those
    // already there, yet it is activated right away.
    actions_.insert(actions_.begin(), std::move(action));
    ++changes_;
    raw->activate(1);
    return true;
}

bool VOK_Action_List::push_inactive(std::unique_ptr<VOK_Action> action) {
    if (!action) return false;
    if (!unit_alive()) {
        dispose(std::move(action));
        return false;
    }
    actions_.push_back(std::move(action));
    ++changes_;
    return true;
}

// Ownership passes to the caller without going through dispose, so if the head is in the middle of
// its update, the caller must keep it alive until that returns. The next head gets activate(0),
// whereas a newly pushed action gets activate(1).
std::unique_ptr<VOK_Action> VOK_Action_List::detach_head() {
    if (actions_.empty()) return nullptr;
    std::unique_ptr<VOK_Action> head = std::move(actions_.back());
    actions_.pop_back();
    ++changes_;
    if (!actions_.empty() && unit_alive()) actions_.back()->activate(0);
    return head;
}

void VOK_Action_List::pop() {
    if (actions_.empty()) return;
    // The head leaves the list before it is destroyed: its destructor calls resume on its targets,
    // and whatever that sets off finds the list without it.
    std::unique_ptr<VOK_Action> head = std::move(actions_.back());
    actions_.pop_back();
    ++changes_;
    dispose(std::move(head));
    if (!actions_.empty() && unit_alive()) actions_.back()->activate(0);
}

// Works through pop, so while the unit is alive an action further down still gets activate(0)
// before its own removal.
void VOK_Action_List::clear() {
    while (!actions_.empty())
        pop();
}

VOK_Task* VOK_Action_List::current_task() const {
    const VOK_Action* a = current();
    return a ? a->task : nullptr;
}

VOK_Action* VOK_Action_List::find_type(int16_t action_type) const {
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it)
        if ((*it)->get_type() == action_type) return it->get();
    return nullptr;
}

bool VOK_Action_List::any_sub_action_of_type(int16_t action_type) const {
    for (const auto& a : actions_)
        if (a->has_sub_action_type(action_type)) return true;
    return false;
}

int VOK_Action_List::head_on_stop() {
    VOK_Action* a = current();
    return a ? a->handle_stop() : 0;
}

int VOK_Action_List::head_redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    VOK_Action* a = current();
    return a ? a->redirect_move(object, to_x, to_y, to_z) : 0;
}

int VOK_Action_List::head_redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    VOK_Action* a = current();
    return a ? a->redirect(object, to_x, to_y, to_z) : 0;
}

// ---- running ----

uint8_t VOK_Action_List::update() {
    return run_head(&VOK_Action::update);
}

uint8_t VOK_Action_List::update_contained() {
    return run_head(&VOK_Action::update_contained);
}

uint8_t VOK_Action_List::run_head(uint8_t (VOK_Action::*step)()) {
    if (actions_.empty()) return 1;
    ++updating_;
    VOK_Action* ran = current();
    running_.push_back(ran);
    const uint8_t result = (ran->*step)();
    // The actions below the head, from the one under it down; the list may change under a waiting
    // tick, so each is checked against the list before it runs (a removed one is kept alive until the
    // update returns).
    std::vector<VOK_Action*> below;
    // Counts from the list as the head's update left it. If the head pushed a new action, that one
    // is now at index 0 and first runs on the next update, while the old head has moved to index 1
    // and gets a waiting tick here.
    for (int i = 1; i < count(); ++i)
        below.push_back(at(i));
    for (VOK_Action* a : below)
        if (a != current() && holds(a)) {
            running_.push_back(a);
            a->update_waiting();
            running_.pop_back();
        }
    // An action whose list was cleared during its own update is already off the list.
    running_.pop_back();
    // If the action is no longer the head, because it pushed another one or was taken off, pop
    // would remove the wrong action.
    if (result == 1 && current() == ran) pop();
    --updating_;
    if (updating_ == 0) disposed_.clear();
    return result;
}

// Unlike run_head, gives the full update to the whole chain, from the head down, and takes
// finished actions off without activating a new head. The order is fixed at the start, so an
// action pushed during the walk waits for the next one. Returns how many are left.
int VOK_Action_List::run_all_and_unlink() {
    const int n = count();
    if (n == 0) return 0;
    // The chain as it stands, head first (the head is the vector's last entry).
    VOK_Action* small[32];
    std::vector<VOK_Action*> large;
    VOK_Action** chain = small;
    if (n > 32) {
        large.resize(static_cast<size_t>(n));
        chain = large.data();
    }
    for (int i = 0; i < n; ++i)
        chain[i] = actions_[static_cast<size_t>(n - 1 - i)].get();
    // One running frame for the whole walk: its slot names the action whose update runs now.
    ++updating_;
    running_.push_back(nullptr);
    // Kept as an index because nested updates also push to running_ and can move its storage.
    const size_t slot = running_.size() - 1;
    // While no action has changed the chain but by its own removal, every one still to run is on it;
    // after any other change each is looked up before it runs.
    uint32_t expected = changes_;
    // Say changes_ is 10. The first action ends and is removed: 11 equals 10 + 1, so the chain
    // still counts as untouched. The second pushes a new action and goes on: 12 is not 11, so from
    // then on each action is looked up with holds before it runs.
    bool untouched = true;
    for (int i = 0; i < n; ++i) {
        VOK_Action* action = chain[i];
        if (!untouched && !holds(action)) continue;
        running_[slot] = action;
        const uint8_t result = action->update();
        running_[slot] = nullptr;
        // A result of 3 ends an action here just as 1 does, while run_head pops on 1 alone.
        const bool ends = result == 1 || result == 3;
        if (ends)
            for (auto it = actions_.begin(); it != actions_.end(); ++it)
                if (it->get() == action) {
                    std::unique_ptr<VOK_Action> gone = std::move(*it);
                    actions_.erase(it);
                    ++changes_;
                    dispose(std::move(gone));
                    break;
                }
        if (changes_ == expected + (ends ? 1u : 0u))
            expected = changes_;
        else
            untouched = false;
        // An action taken off during its own update goes as soon as that update is over, unless an
        // outer update of the list still runs.
        if (updating_ == 1 && !disposed_.empty()) disposed_.clear();
    }
    running_.pop_back();
    --updating_;
    if (updating_ == 0) disposed_.clear();
    return count();
}

void VOK_Action_List::master_changed(VOK_Master_Static_Object* new_master) {
    for (int i = 0; i < count(); ++i)
        at(i)->master_changed(new_master);
}

void VOK_Action_List::task_replaced(VOK_Master_Static_Object* new_master, VOK_Task* old_task,
                                    VOK_Task* new_task) {
    for (int i = 0; i < count(); ++i)
        at(i)->task_replaced(new_master, old_task, new_task);
}

// ---- factories ----

std::unique_ptr<VOK_Action> VOK_Action_List::make_action_by_type(VOK_Data_In& in, int16_t action_type) {
    // The constructor chosen here reads the rest of the record from the stream. An unknown type
    // gives null with nothing more read, and load turns that into a failure.
    switch (action_type) {
    case VOK_Action_Move::action_type:
        return std::make_unique<VOK_Action_Move>(in, unit_);
    case VOK_Action_Enter::action_type:
        return std::make_unique<VOK_Action_Enter>(in, unit_);
    case VOK_Action_Move_Task::action_type:
        return std::make_unique<VOK_Action_Move_Task>(in, unit_);
    case VOK_Action_Projectile::action_type:
        return std::make_unique<VOK_Action_Projectile>(in, unit_);
    case VOK_Action_Work::action_type:
        return std::make_unique<VOK_Action_Work>(in, unit_);
    case VOK_Action_Attack::action_type:
        return std::make_unique<VOK_Action_Attack>(in, unit_);
    case VOK_Action_Wander::action_type:
        return std::make_unique<VOK_Action_Wander>(in, unit_);
    case VOK_Action_Unload::action_type:
        // The game layer's list makes unloads; until it exists the engine list reads them too, so
        // that a saved transport's order loads.
        return std::make_unique<VOK_Action_Unload>(in, unit_);
    case VOK_Action_Order_AI::action_type:
        return std::make_unique<VOK_Action_Order_AI>(in, unit_);
    case VOK_Action_Timed_Work::action_type:
        return std::make_unique<VOK_Action_Timed_Work>(in, unit_);
    default:
        return nullptr;
    }
}

std::unique_ptr<VOK_Action> VOK_Action_List::make_action_for_task(VOK_Task* task, VOK_Static_Object* target,
                                                                  float x, float y, float z, int flag) {
    // A task the list cannot serve makes nothing.
    if (!task) return nullptr;
    switch (task->task_type) {
    case VOK_Action_Move_Task::action_type:
        return std::make_unique<VOK_Action_Move_Task>(unit_, task, x, y, z);
    case 5: {
        auto work = target ? std::make_unique<VOK_Action_Work>(unit_, task, target)
                           : std::make_unique<VOK_Action_Work>(unit_, task, x, y, z);
        if (flag) work->manual_order = 1;
        return work;
    }
    case 7: {
        // An attack: the unit AI takes the attack as its activity and the target as its own first.
        if (UnitAIModule* ai = unit_ ? unit_->get_unit_ai() : nullptr) {
            ai->set_activity(VOK_Action_Attack::activity_attack);
            if (target)
                ai->set_target_position(target->id, target->x, target->y, target->z);
            else
                ai->set_target_position(-1, x, y, z);
        }
        // A unit without a combat master attacks with a minimum range of 0, missile -1 and release
        // frame 0.
        const auto* m = unit_ ? dynamic_cast<const VOK_Master_Combat_Object*>(unit_->master) : nullptr;
        const float minimum = m ? m->min_range : 0.0f;
        const int16_t missile = m ? m->missile_type_id : int16_t(-1),
                      frame = m ? m->release_frame : int16_t(0);
        if (target)
            return std::make_unique<VOK_Action_Attack>(unit_, target, task->move_sprite, task->work_sprite,
                                                       nullptr, task->work_range, minimum, missile, frame);
        return std::make_unique<VOK_Action_Attack>(unit_, x, y, z, task->move_sprite, task->work_sprite,
                                                   nullptr, task->work_range, minimum, missile, frame);
    }
    case VOK_Action_Wander::action_type:
        return std::make_unique<VOK_Action_Wander>(unit_, task, x, y, z);
    case VOK_Action_Order_AI::action_type:
        return std::make_unique<VOK_Action_Order_AI>(unit_, target);
    case VOK_Action_Timed_Work::action_type:
        return std::make_unique<VOK_Action_Timed_Work>(unit_, task);
    default:
        return nullptr;
    }
}

// ---- persistence ----

void VOK_Action_List::save(VOK_Data_Out& out) const {
    // Written head first, with a 0 where the next type number would stand; an empty list is just
    // that 0.
    for (int i = 0; i < count(); ++i)
        at(i)->save(out);
    out.i16(0);
}

int VOK_Action_List::load(VOK_Data_In& in) {
    clear();
    // The depth is 0 for the outermost list and grows by one per level, as loading an action loads
    // its sub-list through this same function. Depths 0 to max_nesting are accepted; one level
    // more fails before the recursion can use up the stack.
    if (load_depth > max_nesting) {
        in.fail("action list: sub-actions nested too deep");
        return 0;
    }
    struct Depth {
        // Tied to a local object so that the count also drops on the failure returns; otherwise
        // one failed load would leave less depth for later loads on this thread.
        Depth() { ++load_depth; }
        ~Depth() { --load_depth; }
    } depth;
    for (int n = 0;; ++n) {
        const int16_t action_type = in.i16();
        if (in.failed()) return 0;
        if (action_type == 0) return 1;
        // Tested after the end mark, so a list of exactly max_list_actions still loads.
        if (n >= max_list_actions) {
            in.fail("action list: too many actions");
            return 0;
        }
        std::unique_ptr<VOK_Action> a = make_action_by_type(in, action_type);
        if (!a) {
            in.fail("action list: an action type the list cannot make");
            return 0;
        }
        // The constructor loaded the action but could not return an error, so the stream is asked
        // instead. The action just made is destroyed; those read before it stay on the list.
        if (in.failed()) return 0;
        // At the bottom, not activated: the loaded list keeps the saved order, head first.
        actions_.insert(actions_.begin(), std::move(a));
        ++changes_;
    }
}

void VOK_Action_List::relink() {
    // Goes down into the sub-lists as well, since an action's relink ends with that of its own
    // list.
    for (int i = 0; i < count(); ++i)
        at(i)->relink();
}
