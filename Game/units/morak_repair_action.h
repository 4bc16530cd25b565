#pragma once
// The repair action (type 106, unit AI activity 618): a unit walks to a damaged object of its own
// side (an ally's or nature's) and restores its hit points over time, its own player paying through
// the object's heal-and-pay operation. Repairers on one object speed each other up: with n counted
// in its builder count, each repairs at ((n - 1) 0.5 + 1) times the base rate. A game-layer unit (or
// an object of class 34 or 36) gets a quarter of what a building gets for the same work. A target
// whose type is movable for repair (its abilities bit 2) is sent to a repair spot by the repairer.
//
// States: 4 Goto, 6 Work (turning), 7 Work2 (repairing, counted), 10 Delay (too far: re-checked each
// second), 11 Move, 1 Done, 2 Wait (the owner cannot pay), 13 Failed.
//
// Saved record after the base record: move counter snapshot (u8), counted flag (i32, 0 or 1);
// loading refuses other flag values.
#include "Game/units/morak_econ_action.h"

class MORAK_Action_Repair : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 106;
    static constexpr int32_t activity = 618;

    MORAK_Action_Repair(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Repair(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    // With load_fields 1 the action reads its own fields after the base record.
    MORAK_Action_Repair(VOK_Data_In& in, VOK_Static_Object* unit, int load_fields);
    ~MORAK_Action_Repair() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_target(VOK_Static_Object* object) override;
    void set_state(uint8_t new_state) override;

    uint8_t move_snapshot = 0;
    int32_t counted = 0;

    // The base repair of one tick before sharing: seconds x the unit's and the task's work rates.
    float base_amount() const;

  private:
    void count();
    void uncount();
    bool movable(const VOK_Static_Object* t) const;
    void choose_spot();
    float gap_to(const VOK_Static_Object* t) const;
    uint8_t repair_step();
};
