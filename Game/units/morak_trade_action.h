#pragma once
// The trade action (type 111, unit AI activity 615): a unit walks to a market of another player (its
// target), takes one load there (100), walks back to the nearest home market of its own player (its
// second target, a market of its master type's first or second drop-site id) and is paid resource 3
// for the trip (101), then goes out again for as long as the foreign market stands. Failed walks are
// retried every half second.
//
// Income, in single precision in this order: per axis the distance between the origin (where the
// load was taken) and the home market less twice both markets' and the unit's radii (at least 0),
// d = the length of the two (at least 0.1), income = d (d / W + 0.3) R 2 / S with W the map's width,
// R the unit type's work rate and S its speed; 0 when S is not above 0. The owner gains it as
// attributes 3 and 101 (trade).
//
// Saved record after the base record: reserved (u8), reserved (i32), last income, origin x, origin y
// (f32); loading refuses floats that are not finite.
#include "Game/units/morak_econ_action.h"

class MORAK_Action_Trade : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 111;
    static constexpr int32_t activity = 615;
    static constexpr uint8_t state_load = 100;
    static constexpr uint8_t state_deliver = 101;

    MORAK_Action_Trade(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Trade(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    MORAK_Action_Trade(VOK_Data_In& in, VOK_Static_Object* unit);
    // Empties the unit's load.
    ~MORAK_Action_Trade() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    // The income of a load taken at (from_x, from_y) and delivered at the home market.
    float income_for(const VOK_Static_Object* home, float from_x, float from_y) const;

    float origin_x = -1.0f, origin_y = -1.0f;
    uint8_t reserved_byte = 0;
    int32_t reserved_int = 0;
    float last_income = 0.0f;

  private:
    bool loaded() const;
    bool is_home_market(const VOK_Static_Object* o) const;
    VOK_Static_Object* find_home() const;
    VOK_Sprite* sprite_for(bool moving) const;
    void enter_return();
    void deliver();
    // A retry delay: counts up while negative; true once it has passed 0 (then reset to 0).
    bool delay_over();
};
