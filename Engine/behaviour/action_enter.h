#pragma once
// The enter action (type 3): takes a unit to a container (a transport, a building that garrisons)
// and puts it inside. A container that can move and stands idle comes halfway: both go to a meeting
// point (a landing tile between them for a container that travels on other terrain); a busy one is
// approached where its own action is heading. A container that is gone, dying, hostile or full is let
// go, and the unit walks to the meeting point and ends. One failed approach is retried at once, later
// ones after a second's wait.
//
// States: 1 Done, 2 Wait (1 s before another try), 4 Goto (approach and enter), 11 Move (to the
// meeting point, then end), 13 Failed, 14 Invalidated. The unit AI hears 506 when the unit got in
// and 505 whenever the action reaches Done, Failed or Invalidated (both with activity 617; nothing
// from a sub-action).
//
// Saved record: the base record, then the retry flag (i32, 0 or 1; other values refuse the input).
#include "Engine/behaviour/action.h"

class VOK_Action_Enter : public VOK_Action {
  public:
    static constexpr int16_t action_type = 3;

    // A building with a proxy object is entered through its proxy. The meeting point is computed now.
    VOK_Action_Enter(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* container);
    VOK_Action_Enter(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Enter() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    void set_state(uint8_t new_state) override;

    // Sets the point (x, y, z) where the unit should go: 1 when it is a point other than the
    // container's position (the container is asked to come there too), else 0. Without a container
    // the point stays as it is.
    int meeting_point();
    // Puts the unit into the container when it may go in: 1 entered (Done), 0 not (the action then
    // is in Failed).
    int enter_now();

    int32_t retry = 1;

  private:
    float task_range() const;
    void notify_unit(int32_t code) const;
    // Tells the owner why the container does not take the unit.
    void report_refusal(const VOK_Static_Object* container) const;
};
