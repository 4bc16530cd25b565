#pragma once
// Four small actions the action list makes from unit tasks:
// - move task (type 4): walks to a point as a task, then reports the unit free (514, activity 605)
//   and waits in Search until the unit AI gives it something else;
// - wander (type 10): roams to random map tiles, switching between the task's two sprites every 5 to
//   15 seconds (one draw of the world's generator each switch, two for each new tile);
// - order unit AI (type 13): hands the unit's own unit AI an order (701) about the target, then ends;
// - timed work (type 21): produces resource over time into the object's store (capped) or straight
//   to its owner, within a budget that the store's growth uses up; a used-up object with an empty
//   store expires.
// Saved records: the base record; timed work adds its budget (f32, finite).
#include "Engine/behaviour/action.h"

class VOK_Action_Move_Task : public VOK_Action {
  public:
    static constexpr int16_t action_type = 4;

    // A point with x -1 means none: the action reports the unit free at once.
    VOK_Action_Move_Task(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    VOK_Action_Move_Task(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Move_Task() override;

    void activate(int flag) override;
    uint8_t update() override;
    // A point with x and y of at least 0 is walked to (Move); any other reports free (Search). 1.
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;
};

class VOK_Action_Wander : public VOK_Action {
  public:
    static constexpr int16_t action_type = 10;

    VOK_Action_Wander(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    VOK_Action_Wander(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Wander() override;

    void activate(int flag) override;
    uint8_t update() override;
    void set_state(uint8_t new_state) override;
};

class VOK_Action_Order_AI : public VOK_Action {
  public:
    static constexpr int16_t action_type = 13;

    VOK_Action_Order_AI(VOK_Static_Object* unit, VOK_Static_Object* target);
    VOK_Action_Order_AI(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Order_AI() override;

    void activate(int flag) override;
};

class VOK_Action_Timed_Work : public VOK_Action {
  public:
    static constexpr int16_t action_type = 21;
    static constexpr float initial_budget = 120.0f;

    VOK_Action_Timed_Work(VOK_Static_Object* unit, VOK_Task* task);
    VOK_Action_Timed_Work(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Timed_Work() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    // Never ends by itself (0).
    uint8_t update() override;
    void set_state(uint8_t new_state) override;

    // Resource still to produce; 0 or below with a timer at 0 means used up, unless it started at 0
    // (a budget of 0 produces without end).
    float budget = initial_budget;
};
