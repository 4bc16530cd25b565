#pragma once
// The build action (type 101, unit AI activity 602): a unit walks to a foundation of its own player
// and puts construction work into it until the building is complete. Builders on one building share
// the work with diminishing returns: with n counted, each puts in c ((n - 1) 0.33 + 1) / n. A
// builder that stands on a foundation other units block steps off it (223), one standing clear
// retries every second (222), and a foundation that can no longer be placed is reported (game event
// 136) and abandoned. On completion (224) the builder delivers what it carries at a drop-site
// building and, for a human player, takes the next job near it. A computer player's builder uses the
// transport waits (244 to 246) to reach a foundation in another zone.
//
// Wait lasts one update and becomes Failed, which reports 505 and answers 3: a waiting builder
// leaves the unit's list at its next update.
//
// Saved record after the base record: registered (i32, 0 or 1); loading refuses other values.
#include "Game/units/morak_econ_action.h"

class MORAK_Building_Object;
class MORAK_Combat_Object;

class MORAK_Action_Build : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 101;
    static constexpr int32_t activity = 602;
    static constexpr uint8_t state_blocked = 222;
    static constexpr uint8_t state_step_off = 223;
    static constexpr uint8_t state_finished = 224;

    MORAK_Action_Build(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Build(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    MORAK_Action_Build(VOK_Data_In& in, VOK_Static_Object* unit);
    ~MORAK_Action_Build() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    // The action stays while the unit rides inside a container.
    uint8_t update_contained() override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_target(VOK_Static_Object* object) override;
    void set_state(uint8_t new_state) override;

    int32_t registered = 0;

    // The work one step puts in before it is shared: the tick's seconds x the unit's and the task's
    // work rates, scaled by the owner's attribute 195 (at most 1.2 on master id 276); 1000 with the
    // instant-work switch.
    float work_amount() const;
    // The same for a target already looked up.
    float work_amount_on(const VOK_Static_Object* t) const;

  private:
    // The building whose builder count this action joins (an annex's head building); none when the
    // target is gone or no game-layer object.
    MORAK_Combat_Object* counted() const;
    void do_register();
    void unregister();
    VOK_Sprite* move_sprite() const;
    void report_to_ai() const;
    void report_unplaceable();
    void enter_work2();
    void enter_step_off();
    void deliver_load();
    // Whether a moving object other than the builder and the target stands on the foundation.
    bool foundation_blocked(const VOK_Static_Object* t) const;
    // Whether the unit stands diagonal to the target's tile with both tiles between held by the
    // owner's walls (class 6).
    bool walled_off(const VOK_Static_Object* t) const;
    uint8_t construction_step();
    uint8_t update_finished();
};
