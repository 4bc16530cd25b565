#pragma once
// The gather action (type 110, unit AI activity 613): a unit goes to a resource target, kills it
// first when it is still alive, takes resource at the task's rate until it is full or the target is
// empty, carries the load to its owner's nearest reachable drop site and goes back, asking its unit
// AI for a new target once the old one is used up. A live class-1 animal of its own player is driven
// (with up to 15 idle herd-mates around it) to the nearest pen (master id 109 or 68) and slaughtered
// there. A computer player's gatherer whose target or drop site lies in another zone waits for a
// transport (states 244 to 249).
//
// Taking, per tick t with the unit's work rate w, the task's rate r, the owner's rate attribute f
// (1 when the task names none or it is not above 0) and capacity c: d = min(t w r, amount left)
// (the whole amount with the instant-work switch); g = d f, cut to the room left (d shrinks by the
// excess / f). A target left with less than 0.1 is emptied into the load (plus 0.01); a load within
// 0.1 of c is topped up from the target. Floats are single precision in that order.
//
// Saved record after the base record: target class (i32), herd flag (i32, 0 or 1), reserved (i16),
// last target x, y (f32), pen id (i32). Loading refuses a herd flag other than 0 or 1 and floats
// that are not finite.
#include "Game/units/morak_econ_action.h"

class MORAK_Action_Gather : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 110;
    static constexpr int32_t activity = 613;

    MORAK_Action_Gather(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Gather(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    MORAK_Action_Gather(VOK_Data_In& in, VOK_Static_Object* unit);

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

    // fields, in record order
    int32_t target_class = -1;
    int32_t herd_flag = 0;
    int16_t reserved = 0;
    float last_x = -1.0f, last_y = -1.0f;
    int32_t pen_id = -1;

    // The most animals one herding round drives.
    static constexpr int herd_limit = 16;

  private:
    bool loaded() const;
    VOK_Sprite* walking_sprite() const;
    VOK_Sprite* idle_sprite() const;
    bool is_drop_site_type(const VOK_Static_Object* object) const;
    bool is_own_drop_site(const VOK_Static_Object* object) const;
    VOK_Static_Object* nearest_drop_site(bool reachable) const;
    int32_t drop_site_for_notice() const;
    // A stop for lack of work: Done for a computer owner, Wait for a human one.
    void stop_here();
    void enter_goto();
    void enter_work();
    void enter_return();
    void push_attack();
    // Drives the animal and idle own animals around it to the pen.
    void herd(VOK_Static_Object* animal, VOK_Static_Object* pen, int32_t* ids, int* count, bool first);
    uint8_t transfer();
    uint8_t deliver();
    uint8_t update_delay();
};
