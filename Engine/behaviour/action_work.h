#pragma once
// The work action (type 5): a worker's gather-and-deliver cycle. The unit walks to a target that holds
// a resource, works at it while taking the resource into its own load at the task's rate, carries a
// full load (or the last of a used-up target) to its owner's nearest drop site, adds it to the owner's
// attribute and goes back; when the target is gone it asks its unit AI for the next one of the same
// kind. Targets of object class 7 are worked from four spots per load in turn; a used-up target of
// master type 50 is renewed from the owner's prepaid stock. A computer player's worker whose target or
// drop site lies in another zone waits for an enter sub-action, rides and goes on when set down.
//
// Own states (besides 1 Done, 2 Wait, 3 Search, 4 Goto, 6 Work, 7 Work2, 8 Return, 11 Move, 13 Failed,
// 15 to an ordered point): 242 go to renew a used-up target, 243 target finished (wait 1 s), 244..246
// waiting for, running and riding an enter sub-action toward the target, 247..249 the same toward the
// drop site. A negative timer is a wait that ends when it reaches 0.
//
// Taking, per tick t with the unit master's work rate w, the task's rate r, the owner's multiplier m
// (the attribute the task names when above 0, else 1) and capacity c: a = min(t w r, target's amount)
// (the whole amount with the instant-work switch); the load grows by a m, less the excess over c,
// which stays in the target (it loses a - excess / m). A target left with less than 0.1 is emptied
// into the load (plus 0.01); a load within 0.1 of c is topped up from the target and goes home.
//
// Saved record: the base record, then target class (i32), spots (u8), spots done (u8), spot time and
// spot timer (f32), last spot tile x, y (u8), renewal position x, y (f32). Loading refuses floats that
// are not finite. The renewal flag is not saved (a loaded action in state 7 or 8 has it), nor the
// manual-order flag.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_codes.h"

class VOK_Moving_Object;
class VOK_Action_Object;
class VOK_Master_Action_Object;

class VOK_Action_Work : public VOK_Action {
  public:
    static constexpr int16_t action_type = 5;
    static constexpr uint8_t state_renew = 242;
    static constexpr uint8_t state_finished = 243;
    static constexpr uint8_t state_wait_enter = 244;
    static constexpr uint8_t state_entering = 245;
    static constexpr uint8_t state_riding = 246;
    static constexpr uint8_t state_wait_enter_home = 247;
    static constexpr uint8_t state_entering_home = 248;
    static constexpr uint8_t state_riding_home = 249;
    static constexpr int32_t activity_work = ai_activity_work;

    // Work on the target object (its position is the work position).
    VOK_Action_Work(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    // Work at a point, without a target.
    VOK_Action_Work(VOK_Static_Object* unit, VOK_Task* task, float at_x, float at_y, float at_z);
    VOK_Action_Work(VOK_Data_In& in, VOK_Static_Object* unit);

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    // The action stays while the unit rides inside a container.
    uint8_t update_contained() override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    int32_t target_class = -1;
    uint8_t spots = 1;
    uint8_t spots_done = 0;
    float spot_time = 0.0f;
    float spot_timer = 0.0f;
    uint8_t spot_x = 0, spot_y = 0;
    uint8_t renew = 0;
    float renew_x = -1.0f, renew_y = -1.0f;
    int32_t manual_order = 0;

    // Seconds at one spot of a class 7 target: a quarter of the time a full load takes.
    float compute_spot_time() const;

  private:
    const VOK_Master_Action_Object* action_master() const;
    VOK_Moving_Object* mover() const;
    VOK_Action_Object* actor() const;
    float tick_seconds() const;
    float capacity() const;
    bool carries() const;
    bool loaded() const;
    bool is_computer() const;
    bool computer_with_transports() const;
    int instant_work() const;
    // The object that stands for a building (its proxy) when it has one, else the object.
    static VOK_Static_Object* stand_in(VOK_Static_Object* object);
    bool is_drop_site_type(const VOK_Static_Object* object) const;
    bool is_own_drop_site(VOK_Static_Object* object) const;
    bool finishes_at_target() const;
    // The task's sprite, or the colour variant for the classes that show one.
    VOK_Sprite* task_sprite(VOK_Sprite* sprite) const;
    VOK_Sprite* travel_sprite() const;
    VOK_Sprite* spot_sprite() const;
    VOK_Sprite* resting_sprite() const;
    void show(VOK_Sprite* shown) const;
    void notify_unit(int32_t code, int32_t value1, int32_t value2) const;
    int32_t drop_site_for_notice() const;
    VOK_Static_Object* find_drop_site() const;
    void release_target();
    void clear_point();
    void adopt_task_values();
    // Pushes a move sub-action to the object (or the point); Failed when it cannot be made.
    void push_move(VOK_Static_Object* object, float to_x, float to_y, float to_z, VOK_Sprite* shown);
    void choose_spot();
    void stop();
    // Home with a load, else stop.
    void return_or_stop();
    void go_on_without_target();
    // A wait timer: grows by the tick while negative; true once it has reached 0.
    bool wait_over();
    uint8_t take_resource(VOK_Static_Object* t);
    uint8_t deliver();
    // 1 when the used-up target was renewed (the unit then acts on the new object and this action
    // may be gone); otherwise the game is told of the failed renewal.
    int renew_target();
};
