/*
 * Flies a missile object towards what it was shot at and deals its damage. Activation launches it:
 * the aim is scattered by accuracy, led for a moving target and turned into a direction, an arc
 * and a facing. Each update then drops targets that are out of the fight, works out one step by
 * the type's flight mode, applies it, and settles hits on what the step crossed or where it came
 * down. Damage goes through the shooter while it is there and through the missile after that.
 * Entering the done state starts the missile's dying, and the next update returns 1.
 */
#include "Engine/behaviour/action_projectile.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_math.h"
#include "Engine/objects/missile_object.h"
#include "Engine/objects/particle_system.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

namespace {

// The share of a target's height at which shots are aimed.
constexpr float third = 0.33333334f;
// Turns an angle of 0 to pi into a fraction of a half turn, for choosing the pitch frame.
constexpr float one_over_pi = 0.31830987f;

constexpr uint8_t fly_straight = 0, fly_homing = 1, fly_none = 2, fly_instant = 3;

// Dying or gone for a missile: state 3 and above, but for the decaying state 6.
bool out_of_the_fight(const VOK_Static_Object* o) {
    return o->state >= 3 && o->state != 6;
}

// Gives -1 for a null object or one without an owner, so two ownerless objects compare as having
// the same owner.
int owner_number(const VOK_Static_Object* o) {
    return o && o->owner ? o->owner->number : -1;
}

float angle_of(float dy, float dx) {
    return static_cast<float>(vok_atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

// The heading of a step as a facing angle, which the moving level keeps in [0, 2 pi).
float heading_of(float dy, float dx) {
    // The arctangent gives -pi to pi, so negative angles are moved up by a full turn: -pi/2
    // becomes 3 pi/2.
    const float a = angle_of(dy, dx);
    return a < 0.0f ? a + VOK_Moving_Object::two_pi_f : a;
}

} // namespace

// ---- construction ----

VOK_Action_Projectile::VOK_Action_Projectile(VOK_Static_Object* missile_object, VOK_Static_Object* shooter,
                                             VOK_Static_Object* aimed_at, float at_x, float at_y, float at_z)
    : VOK_Action(missile_object) {
    type = action_type;
    x = at_x;
    y = at_y;
    z = at_z;
    // Just a starting value: a missed accuracy roll in aim may change the mode for this one
    // missile, which is why it is also saved.
    if (const VOK_Master_Missile_Object* mm = missile_master()) hit_mode = mm->hit_mode;
    set_target(aimed_at);
    set_target2(shooter);
}

VOK_Action_Projectile::VOK_Action_Projectile(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
    dir_x = in.f32();
    dir_y = in.f32();
    dir_z = in.f32();
    rise_speed = in.f32();
    rise_accel = in.f32();
    remaining = in.f32();
    for (float v : {dir_x, dir_y, dir_z, rise_speed, rise_accel, remaining})
        if (!std::isfinite(v)) {
            in.fail("projectile: a flight value is not finite");
            break;
        }
    // The type's mode serves for records too old to hold their own; newer ones replace it below.
    if (const VOK_Master_Missile_Object* mm = missile_master()) hit_mode = mm->hit_mode;
    const VOK_Game_World* w = world();
    if (in.failed() || !w || w->loaded_sub_version < VOK_Game_World::missile_flight_sub_version) return;
    const uint8_t mode = in.u8();
    const int32_t count = in.i32();
    if (in.failed()) return;
    if (mode > 2) {
        in.fail("projectile: a hit mode other than 0, 1 or 2");
        return;
    }
    // Checked before the loop, as the ids go into an array of fixed size.
    if (count < 0 || count > crossed_capacity) {
        in.fail("projectile: a count of crossed objects outside 0 to 25");
        return;
    }
    hit_mode = mode;
    for (int32_t i = 0; i < count; ++i)
        crossed_ids[i] = in.i32();
    if (in.failed()) return;
    // The objects themselves are found by the relink, once every object is loaded.
    crossed_count = count;
}

VOK_Action_Projectile::~VOK_Action_Projectile() = default;

void VOK_Action_Projectile::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.f32(dir_x);
    out.f32(dir_y);
    out.f32(dir_z);
    out.f32(rise_speed);
    out.f32(rise_accel);
    out.f32(remaining);
    const VOK_Game_World* w = world();
    // The same version test as in the loading constructor. The two must change together, as must
    // the order of the fields, or the reader loses its place in the record.
    if (!w || w->saved_sub_version() < VOK_Game_World::missile_flight_sub_version) return;
    out.u8(hit_mode);
    out.i32(crossed_count);
    for (int32_t i = 0; i < crossed_count; ++i)
        out.i32(crossed_ids[i]);
}

void VOK_Action_Projectile::relink() {
    VOK_Action::relink();
    // An object gone since the crossing is found no more, as its place could never match it again.
    for (int32_t i = 0; i < crossed_count; ++i)
        crossed[i] = look_up(crossed_ids[i]);
}

// ---- the missile and its type ----

VOK_Missile_Object* VOK_Action_Projectile::missile() const {
    // Null for a unit that is not a missile, which update, strike and blast all check for.
    return unit && unit->type_code == 60 ? dynamic_cast<VOK_Missile_Object*>(unit) : nullptr;
}

const VOK_Master_Missile_Object* VOK_Action_Projectile::missile_master() const {
    return unit && unit->master ? dynamic_cast<const VOK_Master_Missile_Object*>(unit->master) : nullptr;
}

float VOK_Action_Projectile::missile_speed() const {
    return unit && unit->master ? unit->master->get_speed() : 0.0f;
}

// ---- states ----

void VOK_Action_Projectile::activate(int flag) {
    // A zero flag goes straight to goto without launching, so direction, arc and hit mode stay as
    // they are and no random number is drawn.
    if (!flag) {
        set_state(state_goto);
        return;
    }
    // An x or a y of -1 means there is no point. With no live target either there is nothing to
    // fly to, and the missile starts dying at once.
    const bool aimed = live_target() || (x != -1.0f && y != -1.0f);
    set_state(aimed ? state_search : state_done);
}

void VOK_Action_Projectile::set_state(uint8_t new_state) {
    state = new_state;
    // The launch itself moves on to goto, so the search state is already over when this call
    // returns.
    if (new_state == state_search) {
        launch();
    } else if (new_state == state_done) {
        if (VOK_Missile_Object* m = missile()) m->start_dying();
    }
}

// ---- aiming and launching ----

void VOK_Action_Projectile::aim(float* out_x, float* out_y, float* out_z) {
    // Starts from the action's stored point, not from the target's present place, so a caller
    // following a target has to refresh x, y and z first. It draws one random number on a hit and
    // three on a miss.
    float ax = x, ay = y, az = z;
    const VOK_Static_Object* aimed_at = live_target();
    // A target 3 high is aimed at 1 above its base.
    if (aimed_at && aimed_at->master) az += aimed_at->master->size_z * third;
    const VOK_Static_Object* shooter = live_target2();
    // The accuracy comes from the shooter's type, or from the missile's own type once the shooter
    // is gone.
    const VOK_Master_Static_Object* from = shooter && shooter->master ? shooter->master
                                           : unit                     ? unit->master
                                                                      : nullptr;
    const VOK_Master_Combat_Object* cm = from ? from->as_combat() : nullptr;
    // For a type that is not a combat type both values are 0: nearly every roll is a miss, but the
    // scatter of 0 leaves the point where it was.
    int accuracy = cm ? cm->accuracy_percent : 0;
    const float scatter = cm ? cm->miss_dispersion : 0.0f;
    // For this class of shooter, a target of the listed classes that is under 1 wide sets the
    // accuracy to 80, whatever the type says.
    if (shooter && shooter->master && shooter->master->object_class == 36 && aimed_at && aimed_at->master &&
        aimed_at->master->size_x < 1.0f) {
        const int16_t c = aimed_at->master->object_class;
        if (c == 6 || c == 9 || c == 10 || c == 18) accuracy = 80;
    }
    // The roll is 0 to 100 and a miss needs the accuracy to be below it, so 100 never misses,
    // while 0 still hits on a roll of 0.
    const int roll = VOK_Random::next() * 100 / 32767;
    if (accuracy < roll) {
        // A miss may still strike something else: mode 0 hits the target alone, mode 1 also hits
        // other owners' objects on the way. The change lasts for the rest of the flight.
        if (hit_mode == 0) hit_mode = 1;
        const float hx = ax - unit->x, hy = ay - unit->y;
        // The spread grows with the ground distance. At 10 away with a dispersion of 0.2 it is 2,
        // so each axis moves by -1 to +1.
        const float g = std::sqrt(hx * hx + hy * hy) * scatter;
        const int r1 = VOK_Random::next();
        ax += static_cast<float>(r1) * g / 32767.0f - g / 2.0f;
        const int r2 = VOK_Random::next();
        ay += static_cast<float>(r2) * g / 32767.0f - g / 2.0f;
    }
    *out_x = ax;
    *out_y = ay;
    *out_z = az;
}

void VOK_Action_Projectile::launch() {
    if (!unit) {
        state = state_goto;
        return;
    }
    const VOK_Master_Missile_Object* mm = missile_master();
    const float speed = missile_speed();
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    aim(&ax, &ay, &az);
    float dx = ax - unit->x, dy = ay - unit->y;
    const float dz = az - unit->z;
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The distance before any lead is added; the straight flight in update counts it down.
    remaining = d;
    // Leading: aim where a moving target will be, assuming it keeps its heading.
    const auto* mover = dynamic_cast<const VOK_Moving_Object*>(live_target());
    if (mm && mm->leads_target && mover && mover->get_speed() > 0.0f) {
        const float v = std::fmin(mover->get_speed(), max_led_speed);
        // The heading's z component is the map's y, as height is the middle axis of these vectors.
        const VOK_Vector3& h = mover->get_heading();
        const float hl = std::sqrt(h.x * h.x + h.z * h.z);
        const float lx = hl > 0.0f ? v * (h.x / hl) : 0.0f, ly = hl > 0.0f ? v * (h.z / hl) : 0.0f;
        const float ex = dx + lx, ey = dy + ly;
        const float e = std::sqrt(ex * ex + ey * ey + dz * dz);
        // The missile's speed less the distance the target gains in one second. With speed 10 and
        // a target 20 away fleeing at 2, it is 20 - 22 + 10 = 8, so t is 2.5 and the aim moves 5
        // further, to 25, just where the target is after 2.5 seconds.
        const float closing = d - e + speed;
        // A target that takes away half the missile's speed or more is not led, because the time
        // would grow very long or, with a negative closing speed, point backwards.
        if (closing > speed / 2.0f) {
            const float t = d / closing;
            dx = dx + t * lx;
            dy = dy + t * ly;
            d = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    const uint8_t mode = mm ? mm->flight_mode : fly_straight;
    if (mode == fly_none) {
        set_state(state_goto);
        return;
    }
    // Here the direction holds the whole way to the aim, not a unit vector, since update covers it
    // in one step.
    if (mode == fly_instant) {
        dir_x = dx;
        dir_y = dy;
        dir_z = dz;
    } else if (d > 0.0f) {
        // From here on the direction has length 1, so an offset of (3, 4, 0) becomes (0.6, 0.8,
        // 0), and the timer counts the distance flown.
        dir_x = dx / d;
        dir_y = dy / d;
        dir_z = dz / d;
        timer = 0.0f;
    } else {
        // Launched where it is aimed: no direction, so it comes down at once.
        dir_x = dir_y = dir_z = 0.0f;
        timer = 0.0f;
    }
    unit->set_angle(heading_of(dy, dx));
    rise_speed = rise_accel = 0.0f;
    const float f = mm ? mm->arc_factor : 0.0f;
    if (f != 0.0f) {
        const float flight_time = speed > 0.0f ? d / speed : 0.0f;
        const float h = flight_time / 2.0f;
        // Both forms come out negative, so the sign of the factor chooses whether the height grows
        // with the distance or with its square.
        const float fall = f > 0.0f ? -(d * f) : d * d * f;
        // A flight of no time has no arc (the accelerations would divide by zero).
        if (h > 0.0f) {
            // The arc peaks at half the flight time. For distance 10, speed 5 and factor 0.2, h is
            // 1, the fall -2, the acceleration -4 and the first rise speed 4: it stands 2 up after
            // one second and is level again after two.
            rise_accel = 2.0f * fall / (h * h);
            rise_speed = -h * rise_accel;
            if (!std::isfinite(rise_accel) || !std::isfinite(rise_speed)) rise_accel = rise_speed = 0.0f;
        }
    }
    set_pitch(speed, (dir_z + rise_speed) * 0.5f);
    set_state(state_goto);
}

void VOK_Action_Projectile::set_pitch(float forward, float upward) {
    const VOK_Sprite* s = unit ? unit->sprite : nullptr;
    // Without several frames for each angle, or with the sprite's lowest flag bit set, the frame
    // is left alone.
    if (!s || s->frames_per_angle <= 1 || (s->flags & 1)) return;
    const int frames = s->frames_per_angle;
    // The forward part goes in as the first argument, so the angle runs from 0 for straight up
    // through pi/2 for level to pi for straight down. With 8 frames, level flight shows frame 4.
    const float a = angle_of(forward, upward);
    const float f = std::floor(a * static_cast<float>(frames) * one_over_pi);
    // Straight down (an angle of pi) would name the frame past the last.
    int frame = 0;
    if (f >= static_cast<float>(frames - 1))
        frame = frames - 1;
    else if (f > 0.0f)
        frame = static_cast<int>(f);
    unit->set_frame(static_cast<int16_t>(frame));
}

// ---- flight ----

void VOK_Action_Projectile::release_targets() {
    if (target || target_id != -1) {
        VOK_Static_Object* found = look_up(target_id);
        // An id that now finds a different object counts as deleted as well, since the old pointer
        // no longer matches.
        if (!found || found != target) {
            // Deleted: let go of it without touching it.
            target = nullptr;
            target_id = -1;
        } else if (out_of_the_fight(found)) {
            // A homing missile that loses its target this way flies on in its last direction.
            set_target(nullptr);
        }
    }
    if (target2 || target2_id != -1) {
        VOK_Static_Object* found = look_up(target2_id);
        const bool gone = !found || found != target2;
        if (gone || out_of_the_fight(found)) {
            // Called before the shooter is let go, while it can still be read, because striker
            // falls back to the missile from now on. A deleted shooter is passed as null.
            if (VOK_Missile_Object* m = missile()) m->keep_attack_values(gone ? nullptr : found);
            if (gone) {
                target2 = nullptr;
                target2_id = -1;
            } else {
                set_target2(nullptr);
            }
        }
    }
}

bool VOK_Action_Projectile::was_crossed(const VOK_Static_Object* object) const {
    // The ids are compared with the objects: a deleted object's place may hold another by now.
    for (int32_t i = 0; i < crossed_count; ++i)
        if (crossed[i] == object && crossed_ids[i] == object->id) return true;
    return false;
}

// The shooter if it is still a live combat object, else the missile; null when there is neither,
// which strike and blast check.
VOK_Combat_Object* VOK_Action_Projectile::striker() const {
    if (auto* shooter = dynamic_cast<VOK_Combat_Object*>(live_target2())) return shooter;
    return missile();
}

void VOK_Action_Projectile::strike(VOK_Static_Object* object, float factor) {
    VOK_Combat_Object* s = striker();
    const VOK_Missile_Object* m = missile();
    // The striker deals the damage, but the hit is placed where the missile is. A null object does
    // nothing, so callers may pass a target that is gone.
    if (s && m && object) s->hit(object, s, m->x, m->y, m->z, factor);
}

void VOK_Action_Projectile::blast() {
    VOK_Combat_Object* s = striker();
    const VOK_Missile_Object* m = missile();
    if (s && m) s->blast_damage(m->x, m->y, m->z, s, nullptr, nullptr);
}

uint8_t VOK_Action_Projectile::update() {
    release_targets();
    if (state == state_done) return 1;
    // Just the goto state flies, and a missile in any other state but done waits.
    if (state != state_goto) return 0;
    VOK_Missile_Object* m = missile();
    if (!m) {
        set_state(state_done);
        return 1;
    }
    const VOK_Master_Missile_Object* mm = missile_master();
    const VOK_Game_World* w = world();
    const float dt = w ? w->get_tick_seconds() : 0.0f;
    const float step = dt * missile_speed();
    const uint8_t mode = mm ? mm->flight_mode : fly_straight;
    // Kept from before the step, because the crossing and landing tests need both of its ends.
    const float from_x = m->x, from_y = m->y, from_z = m->z;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    switch (mode) {
    case fly_straight:
        sx = step * dir_x;
        sy = step * dir_y;
        sz = step * dir_z;
        timer += step;
        remaining -= step;
        // Both limits must be passed: the flight distance flown, and more than 2 beyond the aimed
        // distance. With a flight distance of 6 and an aim 8 away, it ends once more than 10 have
        // been flown.
        if (timer >= m->flight_distance && remaining < -2.0f) set_state(state_done);
        break;
    case fly_homing:
        // The type cannot be null here, as without one the mode is straight.
        m->flight_distance = mm->max_range;
        if (const VOK_Static_Object* t = live_target()) {
            // Refreshed first because aim starts from this point. Aiming anew each tick also draws
            // random numbers each tick, and any of those rolls may miss and change the hit mode.
            x = t->x;
            y = t->y;
            z = t->z;
            float ax = 0.0f, ay = 0.0f, az = 0.0f;
            aim(&ax, &ay, &az);
            const float dx = ax - m->x, dy = ay - m->y, dz = az - m->z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d > 0.0f) {
                dir_x = dx / d;
                dir_y = dy / d;
                dir_z = dz / d;
            } else {
                dir_x = dir_y = dir_z = 0.0f;
            }
            remaining = d;
            sx = step * dir_x;
            sy = step * dir_y;
            sz = step * dir_z;
            m->set_angle(heading_of(sy, sx));
        } else {
            sx = step * dir_x;
            sy = step * dir_y;
            sz = step * dir_z;
        }
        timer += step;
        remaining -= step;
        if (timer >= m->flight_distance) set_state(state_done);
        break;
    case fly_instant:
        sx = dir_x;
        sy = dir_y;
        sz = dir_z;
        remaining = 0.0f;
        break;
    default:
        break;
    }
    if (mm && mm->arc_factor != 0.0f) {
        // The height moves by the old speed plus half the acceleration, and the speed changes
        // after that; the other order would bend the arc. With acceleration -4, speed 4 and ticks
        // of 0.5, the steps are 1.5 and 0.5, which reach the same peak of 2 as launch planned.
        sz += dt * (rise_accel * dt * 0.5f + rise_speed);
        rise_speed += rise_accel * dt;
    }
    // Height is the middle argument, so sz comes before sy.
    m->set_tick_velocity(sx, sz, sy);
    set_pitch(mode == fly_straight ? step : std::sqrt(sx * sx + sy * sy), sz * 0.5f);
    m->in_flight = remaining > 0.1f ? 1 : 0;
    const bool on_ground = m->apply_step();
    if (mode != fly_instant) {
        // A missile whose distance ran out in this tick is already done, so what its last step
        // crossed is not hit.
        if (state != state_done) hit_crossed(from_x, from_y, from_z);
    } else if (state != state_done) {
        // An instant shot strikes its target without a crossing test and ends in this same update,
        // whether or not the target still lives.
        strike(live_target(), 1.0f);
        set_state(state_done);
    }
    // Skipped when a hit or the distance limit has ended the flight, so one missile does not both
    // hit and burst.
    if (on_ground && state != state_done) come_down(from_x, from_y);
    return 0;
}

void VOK_Action_Projectile::hit_crossed(float from_x, float from_y, float from_z) {
    VOK_Missile_Object* m = missile();
    const VOK_Master_Missile_Object* mm = missile_master();
    VOK_Static_Object* passed[crossed_capacity];
    const int32_t passed_count = m->objects_crossed(live_target(), from_x, from_y, from_z, passed);
    // With nothing crossed the earlier list stays as it was, so an object from an older step is
    // still not hit twice.
    if (passed_count == 0) return;
    const bool pass_through = mm && mm->after_hit_mode;
    const uint8_t least_size = mm ? mm->blast_level : 0;
    const int own = owner_number(m);
    // Without pass-through the first hit that counts sets done and ends the loop, leaving later
    // objects in the list unharmed.
    for (int32_t i = 0; i < passed_count && state != state_done; ++i) {
        VOK_Static_Object* o = passed[i];
        // A hit may end the life of what was passed: each object is looked up again by its id.
        if (!o || o == m || look_up(o->id) != o || was_crossed(o)) continue;
        // Read again for each object, because a strike earlier in the loop may have ended the
        // target's life.
        VOK_Static_Object* aimed_at = live_target();
        switch (hit_mode) {
        case 0:
            // Mode 0 flies past all but the target.
            if (o != aimed_at) break;
            strike(o, 1.0f);
            if (!pass_through) set_state(state_done);
            break;
        case 1: {
            const int theirs = owner_number(o);
            // Mode 1 spares objects of its own owner, other missiles and those of allies, even
            // when one of them is the target.
            if (theirs == own || o->type_code == 60) break;
            if (m->owner && m->owner->is_ally(theirs)) break;
            if (o != aimed_at) {
                // Owner 0's objects with a type code above 15, and those whose defence level is
                // below the missile's blast level, are passed over unless they were aimed at.
                if (theirs == 0 && o->type_code > 15) break;
                if (o->master && o->master->blast_defence_level < least_size) break;
            }
            // Something hit by chance on the way takes half of the damage.
            strike(o, o == aimed_at ? 1.0f : 0.5f);
            if (pass_through) {
                VOK_Game_World* gw = world();
                if (mm->dying_sprite && gw && gw->particles)
                    gw->particles->create(mm->dying_sprite, m->x, m->y, m->z, m->facet, 0, -1.0f);
                // A missile that passes through stops at its target only if its level is the
                // higher one: 3 against 2 ends here, 2 against 2 flies on.
                if (o == aimed_at && o->master && least_size > o->master->blast_defence_level)
                    set_state(state_done);
            } else {
                set_state(state_done);
            }
            break;
        }
        default: {
            // In mode 2 the shooter cannot be hit by its own missile.
            if (o == live_target2()) break;
            const int theirs = owner_number(o);
            // Another owner's object is struck directly; one of its own side or of owner 0 sets
            // off the blast at the missile's place instead.
            if (theirs != own && theirs != 0)
                strike(o, 1.0f);
            else
                blast();
            if (!pass_through) set_state(state_done);
            break;
        }
        }
    }
    // The objects of this tick are those not to hit again in the next; kept with their ids.
    for (int32_t i = 0; i < passed_count; ++i) {
        crossed[i] = passed[i];
        crossed_ids[i] = passed[i] ? passed[i]->id : -1;
    }
    crossed_count = passed_count;
}

void VOK_Action_Projectile::come_down(float from_x, float from_y) {
    VOK_Missile_Object* m = missile();
    const VOK_Master_Missile_Object* mm = missile_master();
    VOK_Static_Object* t = live_target();
    // Uses the type's mode, not the action's, so a shot that missed its roll and changed to mode 1
    // is still judged by the original mode when it lands.
    const uint8_t mode = mm ? mm->hit_mode : 0;
    // In mode 1 a target with the same owner as the missile does not count, and the landing ends
    // in a blast.
    const bool counts = mode == 0 || mode == 2 || (mode == 1 && t && owner_number(t) != owner_number(m));
    if (t && counts && !was_crossed(t) && t->master && m->master) {
        const float reach_x = t->master->size_x + m->master->size_x;
        const float reach_y = t->master->size_y + m->master->size_y;
        // The target is met where the missile lands on its footprint, and also where the last step
        // passed over it: a missile flies a good part of a tile a tick, so it may land just beyond a
        // target it came down through. The step's point nearest the target's centre stands for the
        // step.
        bool met = std::fabs(t->x - m->x) < reach_x && std::fabs(t->y - m->y) < reach_y;
        if (!met) {
            const float sx = m->x - from_x, sy = m->y - from_y;
            const float length2 = sx * sx + sy * sy;
            // A step straight down has no length on the ground and would divide by zero; the
            // landing point tested above is then the whole answer.
            if (length2 > 0.0f) {
                // The share of the step at which it passes nearest to the target's centre, held
                // between its two ends. For a step from (0, 0) to (2, 0) and a target at (1.2,
                // 0.3) it is 2.4 / 4 = 0.6, so the point (1.2, 0) is tested and lies 0.3 off in y.
                float along = ((t->x - from_x) * sx + (t->y - from_y) * sy) / length2;
                along = std::fmin(std::fmax(along, 0.0f), 1.0f);
                const float px = from_x + along * sx, py = from_y + along * sy;
                met = std::fabs(t->x - px) < reach_x && std::fabs(t->y - py) < reach_y;
            }
        }
        if (met) {
            // A target that is met takes the full hit, and there is no blast.
            strike(t, 1.0f);
            set_state(state_done);
            return;
        }
    }
    // Reached with no target, with one that does not count or was already crossed, or with one out
    // of reach: the missile bursts where it landed.
    blast();
    set_state(state_done);
}
