#pragma once
// The level whose sprite runs as an animation (type code 20): it always owns a sprite instance list,
// plays the dying animation before the corpse stage, alternates at random between the master's two
// standing sprites, and animates at the speed the moving level sets. Never resting.
// Saved record: the static record, then speed (float).
#include "Engine/objects/static_object.h"

class VOK_Animated_Object : public VOK_Static_Object {
  public:
    // With run set, setup_animated.
    VOK_Animated_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                        int run);
    explicit VOK_Animated_Object(VOK_Game_World* world) : VOK_Static_Object(world) { type_code = 20; }

    int setup_animated(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);
    void recycle_in(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z) override;
    int update() override;
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    void save(VOK_Data_Out& out) const override;
    void resume(VOK_Static_Object* actor) override;
    float current_speed() const override { return speed; }

    float speed = 0.0f; // tiles per second
};

// Makes an object of the level (10 static, 20 animated, 30 moving, 40 action, 50 combat, 60 missile) for a
// master type: a temporary type first takes a pooled object of that level from the world and recycles it in.
VOK_Static_Object* vok_make_world_object(VOK_Master_Static_Object* master, VOK_Player* owner, float x,
                                         float y, float z, int level);
