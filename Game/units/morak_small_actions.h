#pragma once
// Five small actions of the game's units and buildings.
//
// Capture and carry (135, unit AI activity 631): walks to a target, takes it inside (the carried
// resource 57 marks a unit holding a captive), carries it to the nearest comm ctr of its own player
// (master id 109; an annex counts by its head building) and releases it there as the player's own.
// A failed walk home is retried after 3 seconds; a release at home that fails keeps the captive.
// States: 4 Goto, 6 Work (turn), 7 Work2 (take in), 8 Return, 11 Move, 2 Wait, 1 Done, 13 Failed.
//
// Strike through (133): approaches a target to 2.0, closes in to 0 (state 100), launches one attack
// and hands over to the task order against the target. Walks that end early are retried after 0.5 s.
//
// Proximity marker (108): every 3 seconds gives each other player, once, an object of that
// player's master type 162 where one of its objects came near. Record: one seen flag a player.
//
// Field cycle (121): an object others work keeps its stock at 1000 while some action targets it
// (100: timed by the owner's attribute 36, then its ground is marked with kind 8; 101), and when left
// alone (102: the rest of the time, then kind 7; 103: the rest again) it is removed.
//
// Housing (123): timed work at a building (the owner's attribute 62 in seconds) paid with 50 of
// attribute 1, adding 5 to attribute 4; stopped or destroyed while working it refunds. Record: a
// value (i32) kept for its maker.
#include "Game/units/morak_econ_action.h"

#include <vector>

class MORAK_Action_Capture_Carry : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 135;
    static constexpr int32_t activity = 631;
    static constexpr int16_t captive_resource = 57;

    MORAK_Action_Capture_Carry(VOK_Static_Object* unit, VOK_Static_Object* target);
    MORAK_Action_Capture_Carry(VOK_Data_In& in, VOK_Static_Object* unit);

    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    bool carries_captive() const;
    // An object of the unit's own player of master id 109 (an annex by its head building).
    bool is_home(const VOK_Static_Object* object) const;

  private:
    void fail();
    void release_at_activation();
    VOK_Sprite* standing() const;
    VOK_Sprite* walking() const;
    VOK_Sprite* attacking() const;
};

class MORAK_Action_Strike_Through : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 133;
    static constexpr uint8_t state_close_in = 100;

    MORAK_Action_Strike_Through(VOK_Static_Object* unit, VOK_Static_Object* target);
    MORAK_Action_Strike_Through(VOK_Data_In& in, VOK_Static_Object* unit);

    void activate(int flag) override;
    uint8_t update() override;
    void set_state(uint8_t new_state) override;
};

class MORAK_Action_Proximity_Marker : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 108;
    static constexpr int gift_type = 162;

    MORAK_Action_Proximity_Marker(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Proximity_Marker(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y,
                                  float to_z);
    // Reads one seen flag for each player of the unit's world; refuses flags other than 0 and 1.
    MORAK_Action_Proximity_Marker(VOK_Data_In& in, VOK_Static_Object* unit);

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    void set_state(uint8_t new_state) override;

    void scan();

    std::vector<uint8_t> seen;
};

class MORAK_Action_Field_Cycle : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 121;
    static constexpr uint8_t state_worked_timed = 100, state_worked = 101, state_left_timed = 102,
                             state_left = 103;

    MORAK_Action_Field_Cycle(VOK_Static_Object* unit, VOK_Task* task);
    MORAK_Action_Field_Cycle(VOK_Data_In& in, VOK_Static_Object* unit);

    void activate(int flag) override;
    uint8_t update() override;
    void set_state(uint8_t new_state) override;
};

class MORAK_Action_Housing : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 123;
    static constexpr float price = 50.0f;

    MORAK_Action_Housing(VOK_Static_Object* unit, int32_t value);
    MORAK_Action_Housing(VOK_Data_In& in, VOK_Static_Object* unit);
    ~MORAK_Action_Housing() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    void set_state(uint8_t new_state) override;

    // 100 when done; else the share of the owner's attribute 62 worked, in percent (100 when the
    // attribute is not above 0).
    int progress() const;

    int32_t value = -1;

  private:
    void refund();
};
