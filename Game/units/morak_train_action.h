#pragma once
// The train action (type 102, unit AI activity 619): makes one unit of a building's production
// queue, in the building's production list. Starting pays one cost (unless the queue paid it: the
// base's sub-action flag is the paid flag), counts the unit among the player's objects of its type
// and adds its housing cost to attribute 81 (units in production); the work is the tick's seconds
// times the building type's work rate (0.75 and 0.5 of it for computer players on difficulty 3 and
// 4, 1000 with the instant switch) until the type's train time. The unit is put out on a free spot
// next to the building (type 83 comes out as 293 half the time, when the owner has 293) and sent to
// the gather point; without a spot the action tries again every 5 seconds.
//
// Update results: 1 once the unit was made; 3 when the action ended without it (a missing type, a
// building no longer alive or no longer the type's train location), so that the building can give
// the queue's payment back once. A stop ends the action with a refund of what it paid.
//
// Record after the base record: unit type (i16), progress (f32), target id (i32). Loading refuses a
// type the owner does not have and a progress that is not a number.
#include "Game/units/morak_econ_action.h"

class MORAK_Action_Train : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 102;
    static constexpr int32_t activity = 619;

    // pay_flag 1: the action pays on starting (the queue did not).
    MORAK_Action_Train(VOK_Static_Object* building, int16_t unit_type, int32_t target_id, int pay_flag);
    MORAK_Action_Train(VOK_Data_In& in, VOK_Static_Object* building);
    ~MORAK_Action_Train() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    void set_state(uint8_t new_state) override;

    // 100 when done or waiting for a spot; else the share of the train time, in percent (100 for a
    // type without train time).
    int progress_percent() const;

    int16_t unit_type = -1;
    float progress = 0.0f;
    int32_t train_target = -1;

  private:
    VOK_Master_Static_Object* type_master() const;
    float housing_cost() const;
    void count(int delta);
    void refund();
    bool put_out();
    void send_to_gather_point(VOK_Static_Object* made);
    bool counted_ = false;
};
