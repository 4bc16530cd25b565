#pragma once
// The projectile (type code 60): an arrow, bolt or shell a fighting object launches from the missile
// type its own type names. Its projectile action flies it a step at a time (apply_step), looks for the
// outlines the last step crossed (objects_crossed) and hands a hit to the fighting level. While in
// flight its height follows the flight, not the ground. When its launcher dies it keeps a private
// copy of its type with the launcher's attack values, so that its hit still deals what was fired.
//
// Saved record (after the combat block): flight distance (f32), launcher id (i32), own-type byte;
// with the byte 1 the private type's data-file record follows, led by its type code. Loading refuses
// a byte other than 0 and 1, a distance that is not finite, a private type not of code 60, one whose
// id the owner has no type of, and a private type that cannot be read.
#include "Engine/objects/combat_object.h"

#include <cstdint>
#include <memory>

class VOK_Master_Missile_Object;

class VOK_Missile_Object : public VOK_Combat_Object {
  public:
    VOK_Missile_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                       int run);
    explicit VOK_Missile_Object(VOK_Game_World* world);
    ~VOK_Missile_Object() override;

    // overrides of the lower levels
    void recycle_in(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z) override;
    void remove_from_game() override;
    void save(VOK_Data_Out& out) const override;
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    // In flight the height stays, the on-ground byte is 0 and the answer is -99.9.
    float set_height(float ground) override;
    int32_t credited_id() const override { return launcher_id; }
    int setup_missile(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);

    // The launch toward an object or a point: the shot number, the flight distance and the launcher
    // (-1 without one). Each pushes the projectile action that flies it on the missile's list.
    void launch_at_object(VOK_Static_Object* launcher, VOK_Static_Object* target, float distance,
                          int32_t shot);
    void launch_at_point(VOK_Static_Object* launcher, float at_x, float at_y, float at_z, float distance,
                         int32_t shot, VOK_Static_Object* target);
    // One step by the tick velocity; a step off the map starts the missile dying. True when it then
    // lies on the ground.
    bool apply_step();
    // The objects whose outlines the step from (from_x, from_y, from_z) to the missile crossed and that
    // overlap it in height, newest first, into out (room for hit_capacity); their count, 0 when there
    // are none or the missile's type has no size. The outlines come from the world's query lists, so
    // a step allocates nothing.
    int32_t objects_crossed(VOK_Static_Object* grid_object, float from_x, float from_y, float from_z,
                            VOK_Static_Object** out);
    // A private copy of the missile's type, with the launcher's attack values when there is one; true
    // when the missile has one afterwards (a second call copies nothing).
    bool keep_attack_values(VOK_Static_Object* launcher);
    bool has_own_master() const { return own_master != 0; }

    float flight_distance = 0.0f;
    uint8_t in_flight = 1;
    int32_t launcher_id = -1;
    uint8_t own_master = 0;

  private:
    void give_back_master();
    std::unique_ptr<VOK_Master_Static_Object> private_master_;
};
