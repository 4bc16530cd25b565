#pragma once
// The herd and harvest action (type 149, unit AI order 732, activity 632): a unit takes resources
// from objects of its own player and carries them to a drop site, and while it works (202) takes over
// the class-1 objects of other players around it that no combat unit of theirs guards. Drop sites:
// for the carried kinds 0 to 3 an object of master id 109 or 68, 562, 584, 323 in turn (other kinds:
// 109 only), the nearest the unit reaches, standing or being built. Deliveries are rounded to whole
// numbers.
//
// Harvest per tick with f the owner's rate attribute (1 when the task names none or it is not above
// 0) and capacity C = f x the unit's carrying capacity: a = min(seconds x work rates, amount left)
// (all with the instant-work switch); beyond C the target keeps (load after - C) / f.
//
// Saved record: the base record only.
#include "Game/units/morak_econ_action.h"

class MORAK_Action_Herd_Harvest : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 149;
    static constexpr int32_t activity = 632;
    static constexpr int32_t order = 732;
    static constexpr uint8_t state_herd = 202;

    MORAK_Action_Herd_Harvest(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Herd_Harvest(VOK_Data_In& in, VOK_Static_Object* unit);
    // Drops any load (but kind 57) and reports the end (506).
    ~MORAK_Action_Herd_Harvest() override;

    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    // The rounded amount a load delivers.
    static int delivered_amount(float load);

  private:
    void set_unit_ai_codes();
    float rate_factor() const;
    bool carries() const;
    bool keeps_working(const VOK_Static_Object* t) const;
    // Empties a load of another kind than the target's (flag 1: any load but kind 57).
    void drop_mismatched_load(int flag);
    bool is_drop_site_for(const VOK_Static_Object* o, int kind) const;
    VOK_Static_Object* find_drop_site(int kind) const;
    VOK_Sprite* sprite_for(uint8_t s) const;
    void stop_here();
    void enter_return();
    void take_over_around();
    uint8_t harvest();
    uint8_t update_return();
};
