#pragma once
// The attack action (type 9): a combat unit attacks one object, or a point on the ground, until the
// target is destroyed, lost, out of reach or allied. It closes in with a move sub-action until the
// target lies between its minimum and maximum range, turns toward it, waits for its reload, plays its
// attack animation and strikes at the launch frame (a direct hit, or a missile through the unit's
// launch code). It follows a target that moves, chases it to where it was last seen when it drops out
// of sight, and reports each outcome to the unit AI: 505 failed, 506 nothing left to attack, 507
// allied, inside a container or invalid (with the target id), 509 too far, 510 too close (activity
// 600). A sub-action reports nothing but the friendly-fire stop and the 505 of every tick that begins
// in "Failed".
//
// States: 1 Done, 2 Wait (end after the current animation), 4 Goto (close in), 5 Goto2 (to where the
// target was last seen, within range), 6 Work (aim: range, facing, reload), 7 Work2 (the strike
// animation), 11 Move (exactly to where the target was last seen), 13 Failed, 14 Invalidated.
// Update results: 0 running, 1 done, 3 failed, 4 invalid or inside a container, 5 target lost.
//
// A unit without a unit AI reads stance 3, order -1 and may not pursue.
//
// Saved record: the base record, then max range, min range (floats, finite), missile type, launch frame
// (i16), strike pending, own target (u8, 0 or 1), point moves left (u8), the approach, attack and idle
// sprite ids (i16, -1 none; an id outside the sprite table gives none), last x, y, z (floats, finite).
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_codes.h"

class VOK_Combat_Object;
class UnitAIModule;

class VOK_Action_Attack : public VOK_Action {
  public:
    static constexpr int16_t action_type = 9;
    static constexpr int32_t activity_attack = ai_activity_attack;

    // An attack on the object. Null sprites become the master's (approach: second moving sprite, else
    // moving sprite; attack: attack sprite; idle: standing sprite); a max range of exactly 0 becomes
    // the unit's own. A unit with a blast attacks a building's proxy object in its place.
    VOK_Action_Attack(VOK_Static_Object* unit, VOK_Static_Object* target, VOK_Sprite* approach,
                      VOK_Sprite* attack, VOK_Sprite* idle, float max_range, float min_range,
                      int16_t missile_type, int16_t launch_frame);
    // An attack on the point (x, y, z); it stops after a strike once two move sub-actions have begun.
    VOK_Action_Attack(VOK_Static_Object* unit, float at_x, float at_y, float at_z, VOK_Sprite* approach,
                      VOK_Sprite* attack, VOK_Sprite* idle, float max_range, float min_range,
                      int16_t missile_type, int16_t launch_frame);
    VOK_Action_Attack(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Attack() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void task_replaced(VOK_Master_Static_Object* new_master, VOK_Task* old_task, VOK_Task* new_task) override;
    void set_target(VOK_Static_Object* object) override;
    void set_state(uint8_t new_state) override;

    // 0 not yet, 1 ready to strike, 2 give up; may change the state. *reach: 0 too close, 1 in range,
    // 2 too far (unchanged when the check ends before measuring).
    int ready_to_strike(int* reach);
    // The max range of a check: half a tile more for a unit whose own range is 0.1 or less.
    float effective_max_range() const;

    VOK_Sprite* approach_sprite = nullptr;
    VOK_Sprite* attack_sprite = nullptr;
    VOK_Sprite* idle_sprite = nullptr;
    float max_range = 0.0f;
    float min_range = 0.0f;
    int16_t missile_type = -1;
    int16_t launch_frame = 0;
    uint8_t strike_pending = 0;
    uint8_t own_target = 0;
    uint8_t point_moves_left = 0;
    float last_x = -1.0f, last_y = -1.0f, last_z = -1.0f;

  private:
    void init_sprites_and_range(VOK_Sprite* approach, VOK_Sprite* attack, VOK_Sprite* idle, float range);
    VOK_Combat_Object* combat() const;
    UnitAIModule* unit_ai() const;
    // What the unit AI says, or what a unit without one reads: stance 3, order -1, no pursuit.
    int stance() const;
    int32_t ai_order() const;
    int may_pursue(int32_t object_id) const;
    bool can_move() const;
    float own_max_range() const;
    int owner_number() const;
    bool owner_is_computer() const;
    // The building's proxy object when the unit has a blast and the building has one; else the object.
    VOK_Static_Object* attacked_in_place_of(VOK_Static_Object* object) const;
    // Whether the unit's owner sees the object: 15, or 128 while its type stays visible under fog.
    bool sees(const VOK_Static_Object* object) const;
    uint8_t visibility_of(const VOK_Static_Object* object) const;
    void notify_unit(int32_t code, int32_t value1, int32_t value2, int32_t value3) const;
    void strike();
    bool animation_done() const;
    bool frame_reached(int frame) const;
    bool is_point_attack() const { return target == nullptr; }
    bool formation_moves(int mode) const;
    uint8_t run_move();
    uint8_t run_strike();
    uint8_t run_strike_made();
};
