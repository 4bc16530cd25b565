#pragma once
// The move action (type 1): takes its unit to a point or to an object until the unit's edge distance
// is within the range. It plans a path through the unit's move orders, lets the unit step along it
// each tick, follows a target that moves (by its follow mode) and reports done (506), failed (505),
// target lost (507) and target moved (508) to the unit AI; a sub-action reports only 508 and leaves
// the unit's sprite to its parent. Deleting a move stops the unit.
// Saved record: the base record, then the range (float, finite).
#include "Engine/behaviour/action.h"

class VOK_Moving_Object;

class VOK_Action_Move : public VOK_Action {
  public:
    static constexpr int16_t action_type = 1;

    // To a point; a null sprite is the master's moving sprite, else its standing sprite.
    VOK_Action_Move(VOK_Static_Object* unit, float to_x, float to_y, float to_z, float range,
                    VOK_Sprite* sprite);
    // To an object, starting at its present position.
    VOK_Action_Move(VOK_Static_Object* unit, VOK_Static_Object* target, float range, VOK_Sprite* sprite);
    VOK_Action_Move(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Move() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    void task_replaced(VOK_Master_Static_Object* new_master, VOK_Task* old_task, VOK_Task* new_task) override;
    void set_state(uint8_t new_state) override;

    float range = 0.0f;

  private:
    // The acting unit as a moving object. The cast walks the whole class chain, so its answer is kept
    // for the unit it was asked of and asked again only when the action's unit changes.
    mutable const VOK_Static_Object* mover_of_ = nullptr;
    mutable VOK_Moving_Object* mover_ = nullptr;

    VOK_Moving_Object* mover() const;
    void choose_sprite(VOK_Sprite* given);
    void notify_unit(int32_t code, int32_t activity, int32_t value) const;
    void plan_path();
};
