/*
 * Drives the object's sprite as an animation on top of the static level. In a tick the static
 * update runs first, then the dying and corpse states move on, then the sprite instance list
 * advances by the tick's seconds at the object's speed, and last an object with two standing
 * sprites may swap them. Setup adds an instance list when the static setup left none, and the
 * factory at the end reuses a pooled object or makes a new one by level.
 */
#include "Engine/objects/animated_object.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

// The base gets run 0; a derived level likewise passes 0 here and runs its own setup once its own
// fields exist.
VOK_Animated_Object::VOK_Animated_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                         float y_, float z_, int run)
    : VOK_Static_Object(master_, owner_, x_, y_, z_, 0) {
    type_code = 20;
    if (run) setup_animated(master_, owner_, x_, y_, z_);
}

int VOK_Animated_Object::setup_animated(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                        float y_, float z_) {
    setup_from_master(master_, owner_, x_, y_, z_);
    // Written after the static setup, so 20 stands whatever the lower level stored.
    type_code = 20;
    speed = 0.0f;
    set_resting(0);
    if (!get_sprite_instances()) {
        make_own_sprite_instances();
        sprite = nullptr;
        set_sprite(nullptr);
    }
    return 1;
}

void VOK_Animated_Object::recycle_in(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                     float y_, float z_) {
    VOK_Static_Object::recycle_in(master_, owner_, x_, y_, z_);
    speed = 0.0f;
    set_resting(0);
}

void VOK_Animated_Object::resume(VOK_Static_Object*) {
    if (target_holds) --target_holds;
}

int VOK_Animated_Object::update() {
    const int r = VOK_Static_Object::update();
    VOK_Sprite_Instance_List* instances = get_sprite_instances();
    // A state set to 4 here is not tested for its end until the next tick, because the two
    // branches exclude each other.
    if (state == 3) {
        if (master && master->get_dying_sprite(this))
            set_state(4);
        else
            set_state(5);
    } else if (state == 4) {
        if (!instances || !instances->is_animating(sprite)) {
            state = 5;
            speed = 0.0f;
        }
    }
    if (instances) {
        VOK_Game_World* w = get_world();
        instances->update(w ? w->get_tick_seconds() : 0.0f, speed);
    }
    if (master && instances) {
        // The second standing sprite is mostly absent: look it up first and the first one only when
        // there is a second to alternate with (both lookups only read).
        VOK_Sprite* const s2 = master->get_standing_sprite_2(this);
        VOK_Sprite* const s1 = s2 ? master->get_standing_sprite(this) : nullptr;
        if (s2 && s2 != s1) {
            if (sprite == s1 && instances->is_finished(s1)) {
                // Above 16383 is about one chance in two; a lost roll keeps the sprite, and a
                // later tick that finds it finished rolls again.
                if (VOK_Random::next() > 16383) set_sprite(s2);
            } else if (sprite == s2 && instances->is_finished(s2)) {
                if (VOK_Random::next() > 16383) set_sprite(s1);
            }
        }
    }
    return r;
}

int VOK_Animated_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    if (!VOK_Static_Object::load(in, world)) return 0;
    type_code = 20;
    speed = in.f32();
    return in.failed() ? 0 : 1;
}

void VOK_Animated_Object::save(VOK_Data_Out& out) const {
    VOK_Static_Object::save(out);
    out.f32(speed);
}

VOK_Static_Object* vok_make_world_object(VOK_Master_Static_Object* master, VOK_Player* owner, float x,
                                         float y, float z, int level) {
    // Without an owner's world, or with an empty pool, a temporary type gets a new object too.
    if (master && master->is_temporary && owner && owner->world) {
        if (VOK_Static_Object* o = owner->world->reuse_object(level)) {
            o->recycle_in(master, owner, x, y, z);
            return o;
        }
    }
    if (level == 30) return new VOK_Moving_Object(master, owner, x, y, z, 1);
    if (level == 20) return new VOK_Animated_Object(master, owner, x, y, z, 1);
    return new VOK_Static_Object(master, owner, x, y, z, 1);
}
