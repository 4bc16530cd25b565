#pragma once
// Unit actions and the per-unit stack of them.
//
// An action is one piece of purposeful behaviour of one unit (move, attack, gather, enter...) with a
// small state machine run once per world update while it is the head of its unit's list. It holds up
// to two targets by pointer and by id: every tick the id is looked up in the world before the pointer
// is used, so a deleted target is dropped without touching it. Each action owns a list of its own for
// the sub-actions it pushes (most travel by pushing a move and waiting for its result).
//
// Update results: 0 running, 1 finished (the running list deletes it), 3 failed, 4 and 5 target lost.
// States: 0 None, 1 Done, 2 Wait, 3 Search, 4 Goto, 5 Goto2, 6 Work, 7 Work2, 8 Return, 9 Turn,
// 10 Delay, 11 Move, 12 Attack, 13 Failed, 14 Invalidated, 15 MoveNoSearch; above 15 per type.
//
// Saved record (little-endian): type (i16, read by the list), state (u8), the two targets' ids as the
// objects give them, the two stored ids, x, y, z, timer (floats), follow mode (u8), the task's index in
// the unit's master task list (i16, -1 none), the sub-action flag (u8), the sub-action list, the
// sprite id (i16, -1 none), then the type's own fields. Loading refuses (VOK_Data_In::fail) floats
// that are not finite, a task index the master type does not have, an action type the list cannot
// make, more than max_list_actions actions in a list and sub-actions nested deeper than
// max_nesting.
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Static_Object;
class VOK_Master_Static_Object;
class VOK_Task;
class VOK_Sprite;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;
class VOK_Action_List;

class VOK_Action {
  public:
    enum : uint8_t {
        state_none = 0,
        state_done = 1,
        state_wait = 2,
        state_search = 3,
        state_goto = 4,
        state_goto2 = 5,
        state_work = 6,
        state_work2 = 7,
        state_return = 8,
        state_turn = 9,
        state_delay = 10,
        state_move = 11,
        state_attack = 12,
        state_failed = 13,
        state_invalidated = 14,
        state_move_no_search = 15,
    };
    // A buffer for state_name: the longest name is 12 characters.
    static constexpr int state_name_size = 16;

    // A fresh action of the unit: type 0, state None, no targets, no point (x -1), no task or sprite.
    explicit VOK_Action(VOK_Static_Object* unit);
    // Reads the base record (after the type, which the list has read).
    VOK_Action(VOK_Data_In& in, VOK_Static_Object* unit);
    // A fresh action of the type, for the task, to the point.
    VOK_Action(VOK_Static_Object* unit, int16_t action_type, VOK_Task* task, float to_x, float to_y,
               float to_z);
    VOK_Action(const VOK_Action&) = delete;
    VOK_Action& operator=(const VOK_Action&) = delete;

    // virtual operations, in slot order
    virtual ~VOK_Action();
    virtual void setup(VOK_Static_Object* unit);
    virtual int load(VOK_Data_In& in, VOK_Static_Object* unit);
    virtual std::unique_ptr<VOK_Action_List> make_sub_action_list(VOK_Static_Object* unit);
    virtual void relink();
    virtual void save(VOK_Data_Out& out) const;
    virtual int16_t get_type() const { return type; }
    virtual void activate(int flag) { (void)flag; }
    virtual uint8_t update_contained();
    virtual uint8_t update_waiting();
    virtual uint8_t update();
    virtual int handle_stop() { return 0; }
    virtual int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z);
    virtual int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z);
    virtual int redirect_enter(VOK_Static_Object* unit, VOK_Static_Object* container);
    virtual bool reserved_query_1(int32_t value) const;
    virtual bool reserved_query_2(int32_t value1, int32_t value2) const;
    virtual void master_changed(VOK_Master_Static_Object* new_master);
    virtual void task_replaced(VOK_Master_Static_Object* new_master, VOK_Task* old_task, VOK_Task* new_task);
    // Writes the state's name (at most state_name_size bytes with the terminating zero).
    virtual void state_name(char* buffer) const;
    virtual VOK_Static_Object* get_target() const;
    virtual VOK_Static_Object* get_target2() const;
    virtual void set_target(VOK_Static_Object* object);
    virtual void set_target2(VOK_Static_Object* object);
    virtual void set_state(uint8_t new_state) { state = new_state; }

    // Pushes the action on the sub-action list (cleared first with the flag) and marks it a
    // sub-action; false when the list refused it (a unit that is not alive), and then it is gone.
    bool push_sub_action(std::unique_ptr<VOK_Action> action, int clear);
    void set_sub_action_flag(uint8_t value) { is_sub_action = value; }
    bool has_sub_action_type(int16_t action_type) const;
    float get_target_x() const { return x; }
    float get_target_y() const { return y; }
    float get_target_z() const { return z; }
    VOK_Static_Object* get_unit() const { return unit; }
    VOK_Action_List* get_sub_actions() const { return subactions.get(); }

    // fields, in declaration order
    int16_t type = 0;
    VOK_Static_Object* unit = nullptr;
    uint8_t state = state_none;
    VOK_Static_Object* target = nullptr;
    VOK_Static_Object* target2 = nullptr;
    int32_t target_id = -1;
    int32_t target2_id = -1;
    float x = -1.0f, y = 0.0f, z = 0.0f;
    float timer = 0.0f;
    VOK_Task* task = nullptr;
    std::unique_ptr<VOK_Action_List> subactions;
    VOK_Sprite* sprite = nullptr;
    uint8_t is_sub_action = 0;
    uint8_t follow_mode = 0;

  protected:
    // The unit's world, or none.
    VOK_Game_World* world() const;
    // The object of the id in the unit's world; none for a negative id or no world.
    VOK_Static_Object* look_up(int32_t id) const;
    // The first (second) target when its id still finds that very object; none otherwise.
    VOK_Static_Object* live_target() const;
    VOK_Static_Object* live_target2() const;
    // Drops a target that was deleted or is dead (state 7 or higher), looking its id up first.
    void release_dead_targets();

  private:
    void hold(VOK_Static_Object*& slot, int32_t& slot_id, VOK_Static_Object* object);
    // Ids read for the two target pointers, resolved by relink; -1 none.
    int32_t pending_target_ = -1;
    int32_t pending_target2_ = -1;
};

class VOK_Action_List {
  public:
    static constexpr int max_list_actions = 64;
    static constexpr int max_nesting = 8;

    explicit VOK_Action_List(VOK_Static_Object* unit);
    VOK_Action_List(const VOK_Action_List&) = delete;
    VOK_Action_List& operator=(const VOK_Action_List&) = delete;

    // virtual operations, in slot order
    virtual ~VOK_Action_List();
    // The action of that type read from the stream for this list's unit; none for a type the list
    // cannot make (the engine list makes moves, enters, move tasks, wanders, unit AI orders and
    // timed work, and unloads in place of the game layer's list).
    virtual std::unique_ptr<VOK_Action> make_action_by_type(VOK_Data_In& in, int16_t action_type);
    // The action for the task on the target or point; none for a task type the list cannot make.
    virtual std::unique_ptr<VOK_Action> make_action_for_task(VOK_Task* task, VOK_Static_Object* target,
                                                             float x, float y, float z, int flag);
    virtual uint8_t update_contained();
    virtual uint8_t update();
    virtual void get_name(char* buffer) const { buffer[0] = 0; }
    virtual void master_changed(VOK_Master_Static_Object* new_master);
    virtual void task_replaced(VOK_Master_Static_Object* new_master, VOK_Task* old_task, VOK_Task* new_task);

    // stack operations; a list whose unit is not alive (state 3 or above) deletes what it is given
    // Returns whether the list took the action.
    bool push(std::unique_ptr<VOK_Action> action);
    bool append(std::unique_ptr<VOK_Action> action);
    bool push_inactive(std::unique_ptr<VOK_Action> action);
    void pop();
    std::unique_ptr<VOK_Action> detach_head();
    void clear();

    // queries
    bool has_actions() const { return !actions_.empty(); }
    int count() const { return static_cast<int>(actions_.size()); }
    VOK_Action* current() const { return actions_.empty() ? nullptr : actions_.back().get(); }
    // The action at depth i from the head (0 the head); none past the list.
    VOK_Action* at(int i) const;
    VOK_Task* current_task() const;
    bool has_action_type(int16_t action_type) const { return find_type(action_type) != nullptr; }
    VOK_Action* find_type(int16_t action_type) const;
    bool any_sub_action_of_type(int16_t action_type) const;
    int head_on_stop();
    int head_redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z);
    int head_redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z);

    // persistence
    void save(VOK_Data_Out& out) const;
    // 1 when the list was read; 0 when the input was refused (the input is then marked failed).
    int load(VOK_Data_In& in);
    void relink();

    VOK_Static_Object* get_unit() const { return unit_; }
    bool unit_alive() const;

  protected:
    // Runs the update of every action of the chain as it stands, head first, each kept alive while
    // it runs; one that answers 1 or 3 and is still on the list is unlinked and deleted at once, and
    // no other action is told it resumes. Actions pushed meanwhile wait for the next walk; an action
    // taken off before its turn does not run. Returns the number of actions left.
    int run_all_and_unlink();
    bool holds(const VOK_Action* action) const;
    // Grows with every change of the chain (actions added, removed or cleared).
    uint32_t change_count() const { return changes_; }

  private:
    // Runs the head with the given step, then the waiting ticks of those below it.
    uint8_t run_head(uint8_t (VOK_Action::*step)());
    // Deletes the action now, or, when its own update is running, after the list's update returns.
    void dispose(std::unique_ptr<VOK_Action> action);

    VOK_Static_Object* unit_;
    // Head last.
    std::vector<std::unique_ptr<VOK_Action>> actions_;
    // Actions taken off while the list runs an update: deleted when it returns.
    std::vector<std::unique_ptr<VOK_Action>> disposed_;
    // The actions whose update runs now (the head, or a waiting one): taken off, they are disposed.
    std::vector<VOK_Action*> running_;
    int updating_ = 0;
    uint32_t changes_ = 0;
};
