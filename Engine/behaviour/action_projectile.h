#pragma once
// The projectile action (type 8): the flight of a missile. Pushed on the missile's own list by its
// launch, it aims (the shooter's accuracy and scatter; ahead of a moving target for leading missiles),
// flies the missile each tick straight, homing, not at all or in one instant step, with an optional
// ballistic arc, hits what the missile passes by its hit mode (0 only the target, 1 enemies, 2
// anything) and ends with a hit or a blast where the missile comes down. Hits and blasts are the
// shooter's while it exists, else the missile's own, which keeps the shooter's attack values once the
// shooter dies.
//
// States: 1 Done (the missile is finished), 3 Search (aim and launch), 4 Goto (flying).
// Targets: target is the object aimed at (none for a point), target2 the shooter.
//
// Guards: a launch distance of 0 leaves the missile without a direction, so it comes down where it
// stands; an arc over a flight of no time (speed 0 or distance 0) is no arc; the pitch frame is kept
// inside the sprite's frames.
//
// Saved record: the base record, then dir_x, dir_y, dir_z, rise_speed, rise_accel, remaining (floats,
// finite). A world that writes saved-game sub-version 2.8 or later then adds the hit mode (u8, 0-2: a
// missed exact shot widens 0 to 1), the count of objects crossed in the last tick that crossed any
// (i32, 0-25) and their ids (i32 each), which the relink turns back into objects: a missile saved in
// flight neither hits twice what it just passed nor spares what a missed shot may hit. Older records
// take the hit mode from the missile's type and start with no crossed objects.
#include "Engine/behaviour/action.h"
#include "Engine/objects/query_scratch.h"

class VOK_Missile_Object;
class VOK_Master_Missile_Object;
class VOK_Combat_Object;

class VOK_Action_Projectile : public VOK_Action {
  public:
    static constexpr int16_t action_type = 8;
    // A leading missile never assumes a target faster than this (tiles per second).
    static constexpr float max_led_speed = 1.15f;

    // The flight of the missile from the shooter (or none) toward the target (or none) and the point.
    VOK_Action_Projectile(VOK_Static_Object* missile, VOK_Static_Object* shooter, VOK_Static_Object* target,
                          float at_x, float at_y, float at_z);
    VOK_Action_Projectile(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Projectile() override;

    void save(VOK_Data_Out& out) const override;
    void relink() override;
    void activate(int flag) override;
    uint8_t update() override;
    void set_state(uint8_t new_state) override;

    // The point the missile aims at now: the stored point (raised by a third of a target's height),
    // scattered when the accuracy draw misses (a missed exact shot then hits enemies it passes).
    void aim(float* out_x, float* out_y, float* out_z);

    // fields, in record order
    float dir_x = 0.0f, dir_y = 0.0f, dir_z = 0.0f;
    float rise_speed = 0.0f;
    float rise_accel = 0.0f;
    float remaining = 0.0f;
    uint8_t hit_mode = 0;
    // The objects passed in the last tick that passed any, with their ids then; not hit again in the
    // next.
    static constexpr int32_t crossed_capacity = VOK_Query_Scratch::hit_capacity;
    VOK_Static_Object* crossed[crossed_capacity] = {};
    int32_t crossed_ids[crossed_capacity] = {};
    int32_t crossed_count = 0;

  private:
    VOK_Missile_Object* missile() const;
    const VOK_Master_Missile_Object* missile_master() const;
    float missile_speed() const;
    void launch();
    // The facet row of the pitch: frames over the half turn, for still sprites of more than one frame.
    void set_pitch(float forward, float upward);
    // Releases dead targets; a dying shooter leaves the missile its attack values first.
    void release_targets();
    bool was_crossed(const VOK_Static_Object* object) const;
    // Whoever strikes: the shooter while it exists (and fights), else the missile.
    VOK_Combat_Object* striker() const;
    void strike(VOK_Static_Object* object, float factor);
    void blast();
    // The hits along this tick's step, in the crossing order, until the action is done.
    void hit_crossed(float from_x, float from_y, float from_z);
    // On the ground: the target is hit when the missile came down on it (the last step from the
    // point given), else a blast where it landed.
    void come_down(float from_x, float from_y);
};
