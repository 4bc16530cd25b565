#pragma once
// The level of the object chain that acts (type code 40): it owns the unit's action list, whose head
// runs every tick, turns a target (an object or a point) into a task of its master type's task list
// (or of a sibling type's, which the unit then becomes) and the task into an action, counts the
// orders it is given and reports each to the unit AI as an order code and an activity code.
//
// Saved record (after the moving record): reserved byte, order serial (u8), group bits (i16), then
// the action list (each action led by its type, a 16-bit 0 at the end). Loading refuses an action
// type the list cannot make.
//
// Group bits: the control groups of the owner the unit belongs to, bit n for group n (0..15).
#include "Engine/objects/moving_object.h"

#include <cstdint>
#include <memory>

class VOK_Action;
class VOK_Action_List;
class VOK_Task;
class VOK_Master_Action_Object;

class VOK_Action_Object : public VOK_Moving_Object {
  public:
    VOK_Action_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                      int run);
    explicit VOK_Action_Object(VOK_Game_World* world);
    ~VOK_Action_Object() override;

    int setup_action(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);

    // overrides of the lower levels
    void recycle_in(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z) override;
    void remove_from_game() override;
    int update() override;
    void relink_after_load() override;
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    void save(VOK_Data_Out& out) const override;
    void change_owner(VOK_Player* new_owner) override;
    void change_master(VOK_Master_Static_Object* new_master) override;
    void upgrade_master(VOK_Master_Static_Object* new_master) override;
    void kill() override;
    VOK_Action_List* get_action_list() const override { return actions_.get(); }
    // A move order: 1 when the current action took the new destination itself; 0 when a move action
    // was made (or none could be). The object itself as target, or a point that is not finite, is
    // refused (0, nothing changes).
    int order_move(VOK_Static_Object* target, float to_x, float to_y, float to_z) override;
    VOK_Master_Static_Object* choose_type_for_target(VOK_Static_Object* target, float at_x, float at_y,
                                                     int flag) override;

    // orders (the object itself as target is refused: 0)
    virtual int order_default(VOK_Static_Object* target, float at_x, float at_y, float at_z);
    virtual int order_to(VOK_Static_Object* target, float at_x, float at_y, float at_z, float value);
    // A task order on the target or point; the task flag marks the game layer's own kind of task.
    virtual int order_task(VOK_Static_Object* target, float at_x, float at_y, float at_z, int task_flag);
    // The action type of the task the object would use for the target, with the task's value (work
    // range, or the attribute value for type 104); -1 with value 0 when none.
    virtual int task_action_for(VOK_Static_Object* target, float at_x, float at_y, float at_z, float* value);
    // Clears the action list unless the current action takes the stop itself.
    virtual void stop();
    virtual void play_command_sound();
    virtual void play_move_sound();
    virtual VOK_Static_Object* get_action_target() const;
    virtual int current_action_state() const;
    virtual float get_search_radius() const;
    virtual bool is_idle() const;
    virtual bool has_action() const;
    virtual int current_action_type() const;
    // A value the current action carries; -1.0 without one (no engine action carries one).
    virtual float current_action_value() const { return -1.0f; }
    // The current action's type plus its state; 0 without one.
    virtual int current_activity() const;
    virtual bool has_action_of_type(int16_t type) const;
    virtual bool has_sub_action_of_type(int16_t type) const;
    // The next group above group a that the unit belongs to; 0 when none (and for a of 15 or more).
    virtual int next_group(int a) const;
    virtual int16_t get_group_bits() const { return group_bits; }
    virtual void set_group_bits(int16_t bits) { group_bits = bits; }
    virtual int group_count() const;
    // Gives the object what to do with a target: the task, its action, the order told to the unit AI.
    virtual void act_on(VOK_Static_Object* target, float at_x, float at_y, float at_z, int flag, float value,
                        int filter);
    virtual void do_task_by_index(int index);
    virtual int make_task_action(int16_t task_type);
    virtual void push_action(std::unique_ptr<VOK_Action> action);
    virtual int set_action(std::unique_ptr<VOK_Action> action);
    virtual void queue_action(std::unique_ptr<VOK_Action> action);
    // The task of the master (or of a sibling type, which the object then becomes); none when none.
    virtual VOK_Task* find_task(VOK_Static_Object* target, float at_x, float at_y, float at_z, int filter);
    // Tells the unit AI of an order carried out through the action type.
    virtual void notify_order(int16_t action_type, VOK_Static_Object* target, float at_x, float at_y,
                              float at_z);
    virtual void make_action_list();

    // The order and activity codes of an action type; -1 both for types without an order.
    static void order_codes(int16_t action_type, int32_t* order, int32_t* activity);

    uint8_t reserved_byte = 0;
    uint8_t order_serial = 0;
    int16_t group_bits = 0;

  protected:
    const VOK_Master_Action_Object* action_master() const;
    // The sibling master types of the owner (same class, type code and task group), in index order.
    template <class F> VOK_Master_Static_Object* first_sibling(F&& pick) const;
    std::unique_ptr<VOK_Action_List> actions_;
};
