/*
 * Advances an object that moves: each update limits its speed, steps it along its heading and
 * places it on the map, leaving trails and terrain effects behind. Steering code sets speed and
 * acceleration beforehand, and the next update turns them into a step. The fields x, y, z hold the
 * map position and then the height, while the vectors (position, heading, side) hold the height
 * second and the map y third, so calls between the two swap the last two values. set_position
 * keeps both forms in step. Loading must read in the order save writes, and relink_after_load then
 * reconnects the move orders to their paths.
 */
#include "Engine/objects/moving_object.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/matrix3.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_math.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/objects/particle_system.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>
#include <new>

namespace {

// Length in the map plane: dz is the vector's third component, the map y, and height is left out.
float ground_length(float dx, float dz) {
    return std::sqrt(dx * dx + dz * dz);
}

bool finite3(const VOK_Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

VOK_Vector3 read3(VOK_Data_In& in) {
    VOK_Vector3 v;
    v.x = in.f32();
    v.y = in.f32();
    v.z = in.f32();
    return v;
}

void write3(VOK_Data_Out& out, const VOK_Vector3& v) {
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

// The move node's 44-byte record, as the node writes it to a save stream.
void write_node(VOK_Data_Out& out, const VOK_Move_Node& n) {
    out.i32(n.serial);
    out.i32(n.link_kind);
    out.i32(n.mode);
    out.i32(n.path_id);
    out.i32(n.waypoint_index);
    out.i32(n.state);
    out.f32(n.range);
    out.i32(n.target_id);
    out.f32(n.wait_time);
    out.i32(n.retry_count);
    out.u32(n.flags);
}

// Reads the fields in the order write_node writes them. The path pointer is not in the record;
// relink_after_load finds it again from path_id.
bool read_node(VOK_Data_In& in, VOK_Move_Node& n) {
    n.serial = in.i32();
    n.link_kind = in.i32();
    n.mode = in.i32();
    n.path_id = in.i32();
    n.waypoint_index = in.i32();
    n.state = in.i32();
    n.range = in.f32();
    n.target_id = in.i32();
    n.wait_time = in.f32();
    n.retry_count = in.i32();
    n.flags = in.u32();
    n.path = nullptr;
    return !in.failed() && std::isfinite(n.range) && std::isfinite(n.wait_time);
}

} // namespace

// ---- life ----

void VOK_Moving_Object::drop_prepared_path() {
    prepared_path.reset();
}

VOK_Moving_Object::VOK_Moving_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                     float z_, int run)
    : VOK_Animated_Object(master_, owner_, x_, y_, z_, 0) {
    type_code = 30;
    reset();
    if (run) setup_moving(master_, owner_, x_, y_, z_);
}

VOK_Moving_Object::VOK_Moving_Object(VOK_Game_World* world) : VOK_Animated_Object(world) {
    type_code = 30;
    reset();
}

VOK_Moving_Object::~VOK_Moving_Object() {
    reset();
}

// Puts the moving state back to that of a new object. Heading and side must agree: side is up
// crossed with heading, and (0, 1, 0) x (1, 0, 0) gives (0, 0, -1). pending_position may keep an
// old value, because update reads it only while teleport_pending is 1.
void VOK_Moving_Object::reset() {
    reserved[0] = 0, reserved[1] = 0, reserved[2] = -1, reserved[3] = -1;
    trail_distance = 0.0f;
    tick_velocity = VOK_Vector3();
    facing_angle = 0.0f;
    last_turn_time = 0.0f;
    player_ordered = 0;
    path_wait_count = 0;
    free_user_waypoints();
    position = VOK_Vector3();
    heading = VOK_Vector3(1.0f, 0.0f, 0.0f);
    side = VOK_Vector3(0.0f, 0.0f, -1.0f);
    move_chain.reset();
    prepared_path.reset();
    motion.reset();
    last_moved_time = 0;
    teleport_pending = 0;
    teleport_count = 0;
}

int VOK_Moving_Object::setup_moving(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                    float z_) {
    // The reset clears position and facing, so it has to come before the base setup receives the
    // new coordinates. random_facing reads the sprite, so it comes last.
    reset();
    setup_animated(master_, owner_, x_, y_, z_);
    type_code = 30;
    random_facing();
    return 1;
}

void VOK_Moving_Object::recycle_in(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                   float z_) {
    reset();
    VOK_Animated_Object::recycle_in(master_, owner_, x_, y_, z_);
    type_code = 30;
    random_facing();
}

VOK_Static_Object* vok_make_moving_object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y,
                                          float z) {
    // Objects of temporary types are drawn from the world's reuse pool first; when the pool has
    // none of code 30, a new one is made as for any other type.
    if (master && master->is_temporary && owner && owner->world) {
        if (VOK_Static_Object* o = owner->world->reuse_object(30)) {
            o->recycle_in(master, owner, x, y, z);
            return o;
        }
    }
    return new VOK_Moving_Object(master, owner, x, y, z, 1);
}

// Null when the type is below the moving level, so each caller needs a fallback for it.
const VOK_Master_Moving_Object* VOK_Moving_Object::moving_master() const {
    return master && master->type_code >= 30 ? master->as_moving() : nullptr;
}

// ---- facing ----

int VOK_Moving_Object::facet_count() const {
    // The count never drops below 8: a sprite with 5 angles, or no sprite at all, is treated as
    // having 8, and one with 16 keeps 16. This also keeps the divisions by the count defined.
    const int n = sprite ? sprite->angle_count : 0;
    return n < 8 ? 8 : n;
}

void VOK_Moving_Object::random_facing() {
    if (sprite && (sprite->flags & 2) && sprite->angle_count > 1) {
        const int count = sprite->angle_count;
        // Scales the draw to an angle index. With 8 angles a draw of 16384 gives index 4, half a
        // turn; a draw of 32767 gives index 8, a full turn, which update_facet still maps to a
        // valid facet.
        const int index = count * VOK_Random::next() / 32767;
        float a = static_cast<float>(index) * two_pi_f / static_cast<float>(count);
        if (a < 0.0f) a += two_pi_f;
        if (a > two_pi_f) a -= two_pi_f;
        facing_angle = a;
    }
    update_facet();
}

// Turns the facing angle into a sprite facet, with facet 0 centred on an eighth of a turn. For 8
// facets and an angle of pi/2 the sum is 1 + 0.5, which truncates to facet 1.
void VOK_Moving_Object::update_facet() {
    int f = 0;
    if (sprite && sprite->angle_count >= 1 && std::isfinite(facing_angle)) {
        const int n = facet_count();
        f = vok_trunc((facing_angle - pi_f / 4.0f) * static_cast<float>(n) / two_pi_f + 0.5f);
        // Angles before facet 0 come out negative and wrap to the end: with 16 facets angle 0
        // gives -1.5, truncated to -1, so facet 15. Whatever is still out of range after one wrap
        // falls back to 0.
        if (f < 0) f += n;
        if (f < 0 || f >= n) f = 0;
    }
    set_facet(static_cast<uint8_t>(f));
}

// Stores the angle as given; rotate_facets brings it into one turn before calling this.
void VOK_Moving_Object::set_angle(float angle) {
    facing_angle = angle;
    update_facet();
}

void VOK_Moving_Object::rotate_facets(int delta) {
    const float n = static_cast<float>(facet_count());
    float a = static_cast<float>(delta) * two_pi_f / n + facing_angle;
    // An infinite angle would never leave the loops below, and one that is not a number would be
    // stored as the facing.
    if (!std::isfinite(a)) return;
    while (a < 0.0f)
        a += two_pi_f;
    while (a >= two_pi_f)
        a -= two_pi_f;
    set_angle(a);
}

// The answer is in facets, not radians, and signed for the shorter way round. With 8 facets, a
// facing of 7pi/4 and a target at pi/4, the difference of -3pi/2 wraps to pi/2, which is 2 facets.
float VOK_Moving_Object::angle_to_object(const VOK_Static_Object* target, float px, float py) const {
    // Without sprite angles the answer is 0, which turn_towards takes as already facing the
    // target.
    if (!sprite || sprite->angle_count <= 0) return 0.0f;
    const float tx = target ? target->x : px, ty = target ? target->y : py;
    float a = static_cast<float>(vok_atan2(static_cast<double>(ty - y), static_cast<double>(tx - x)));
    if (a < 0.0f) a += two_pi_f;
    float e = a - facing_angle;
    if (e > pi_f) e -= two_pi_f;
    if (e < -pi_f) e += two_pi_f;
    const float r = static_cast<float>(facet_count()) * e / two_pi_f;
    return std::isfinite(r) ? r : 0.0f;
}

// True once the target lies within half a facet of the facing. A type with a turn step time turns
// one facet per call at most and has to be called again until it answers true; a type without one
// turns all the way at once.
bool VOK_Moving_Object::turn_towards(const VOK_Static_Object* target, float px, float py) {
    const float d = angle_to_object(target, px, py);
    if (d >= -0.5f && d <= 0.5f) return true;
    const VOK_Master_Moving_Object* mm = moving_master();
    const float t = mm ? mm->turn_step_time : 0.0f;
    const float n = static_cast<float>(facet_count());
    if (t != 0.0f) {
        VOK_Game_World* w = get_world();
        const float now = static_cast<float>(w ? w->world_time : 0u) / 1000.0f;
        // Times are in seconds. With a step time of 0.5 and the last turn at 10.0, a call at 10.3
        // is refused and one at 10.5 turns.
        if (t > now - last_turn_time) return false;
        float a = facing_angle + (d > 0.0f ? two_pi_f / n : -two_pi_f / n);
        if (a < 0.0f) a += two_pi_f;
        if (a > two_pi_f) a -= two_pi_f;
        facing_angle = a;
        update_facet();
        last_turn_time = now;
        // Measured again after the step: a target 2 facets away is then 1 away and the answer is
        // false, while one that was 1 away is now faced.
        const float after = angle_to_object(target, px, py);
        return after >= -0.5f && after <= 0.5f;
    }
    // d is in facets, so multiplying by the angle of one facet gives back the full difference in
    // radians.
    float a = facing_angle + d * two_pi_f / n;
    if (a < 0.0f) a += two_pi_f;
    if (a > two_pi_f) a -= two_pi_f;
    facing_angle = a;
    update_facet();
    return true;
}

void VOK_Moving_Object::turn_by(float angle) {
    if (!std::isfinite(angle)) return;
    const VOK_Vector3 up(0.0f, 1.0f, 0.0f);
    VOK_Matrix3 r; // the identity: what a rotation by 0 (or -0) about the up axis gives
    if (angle != 0.0f) r.set_rotation(angle, up);
    VOK_Vector3 h, s;
    // Heading and side are turned together and brought back to length 1 below, so rounding does
    // not build up over many small turns.
    r.transform(h, heading);
    r.transform(s, side);
    const float hl = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    const float sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    if (!(hl > 0.0f) || !(sl > 0.0f)) return;
    h.divide(h, hl);
    s.divide(s, sl);
    // set_orientation works out the side afresh when it accepts the heading. This assignment
    // counts when it refuses one, as for a vertical heading.
    side = s;
    set_orientation(h, up);
    const int n = facet_count();
    // The angle is derived back from the facet, so it moves in whole facets while heading keeps
    // the exact direction. With 8 facets, facet 1 gives pi/2, the angle that update_facet maps to
    // facet 1.
    facing_angle = facet < n ? two_pi_f / static_cast<float>(n) * static_cast<float>(facet + 1) : 0.0f;
}

void VOK_Moving_Object::set_orientation(const VOK_Vector3& direction, const VOK_Vector3& up) {
    // A zero, vertical or broken direction has no heading to take.
    if (!finite3(direction) || !(ground_length(direction.x, direction.z) > 0.0f)) return;
    VOK_Static_Object::set_orientation(direction);
    // The direction is stored without scaling. move_forward multiplies heading by a distance, so
    // callers must pass a vector of length 1 or steps come out too long or too short.
    heading = direction;
    VOK_Vector3 c;
    up.cross(c, direction);
    const float l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // When up and direction are parallel there is no side to compute and the old one stays.
    if (l > 0.0f) c.divide(side, l);
}

// ---- overrides ----

void VOK_Moving_Object::set_sprite(VOK_Sprite* new_sprite) {
    VOK_Animated_Object::set_sprite(new_sprite);
    // The new sprite may have another number of angles, so the facet is worked out again from the
    // unchanged facing angle.
    update_facet();
}

void VOK_Moving_Object::change_master(VOK_Master_Static_Object* new_master) {
    VOK_Animated_Object::change_master(new_master);
    tick_velocity = VOK_Vector3();
    // With the last turn at time 0, a wait begun under the old type is not carried into the new
    // one.
    last_turn_time = 0.0f;
    reserved[0] = 0;
    update_facet();
}

void VOK_Moving_Object::upgrade_master(VOK_Master_Static_Object* new_master) {
    const VOK_Master_Moving_Object* old_m = moving_master();
    const auto* new_m = new_master && new_master->type_code >= 30
                            ? dynamic_cast<const VOK_Master_Moving_Object*>(new_master)
                            : nullptr;
    // The current sprite is compared with the old type's move sprites before the base switches the
    // type. An object caught in a move sprite goes on with the matching one of the new type; if
    // that type has none, the sprite is left to the base.
    if (old_m && new_m && sprite) {
        if (sprite == old_m->get_move_sprite_1(this)) {
            if (VOK_Sprite* s = new_m->get_move_sprite_1(this)) set_sprite(s);
        } else if (sprite == old_m->get_move_sprite_2(this)) {
            if (VOK_Sprite* s = new_m->get_move_sprite_2(this)) set_sprite(s);
        }
    }
    VOK_Animated_Object::upgrade_master(new_master);
}

VOK_Static_Object* VOK_Moving_Object::create_dead_object() {
    VOK_Static_Object* dead = VOK_Animated_Object::create_dead_object();
    // The code check is what makes the cast below valid. The angle and the facet are copied as
    // they are, so the dead object faces the way the living one did.
    if (dead && dead->type_code >= 30) {
        auto* m = static_cast<VOK_Moving_Object*>(dead);
        m->facing_angle = facing_angle;
        m->set_facet(facet);
    }
    return dead;
}

// Answers 0 when the type has no such sprite. set_sprite is called on a change alone, so this can
// be called repeatedly during a move.
int VOK_Moving_Object::show_move_sprite_1() {
    const VOK_Master_Moving_Object* mm = moving_master();
    VOK_Sprite* s = mm ? mm->get_move_sprite_1(this) : nullptr;
    if (!s) return 0;
    if (s != sprite) set_sprite(s);
    return 1;
}

int VOK_Moving_Object::show_move_sprite_2() {
    const VOK_Master_Moving_Object* mm = moving_master();
    VOK_Sprite* s = mm ? mm->get_move_sprite_2(this) : nullptr;
    if (!s) return 0;
    if (s != sprite) set_sprite(s);
    return 1;
}

int VOK_Moving_Object::show_standing_sprite() {
    VOK_Sprite* s = master ? master->get_standing_sprite(this) : nullptr;
    if (!s) return 0;
    if (s != sprite) set_sprite(s);
    return 1;
}

// ---- motion ----

float VOK_Moving_Object::max_speed() const {
    if (!master) return 0.0f;
    const float s = master->get_speed();
    if (sprite && sprite->reference_speed > 0.0f) return s * sprite->reference_speed;
    return s;
}

// Terrain makes no difference at this level, though set_speed_toward and next_position pass in the
// terrain under the object.
float VOK_Moving_Object::max_speed_on(int) const {
    return max_speed();
}

int VOK_Moving_Object::has_velocity() const {
    if (!motion) return 0;
    const VOK_Vector3& v = motion->velocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) > 0.0f ? 1 : 0;
}

VOK_Vector3 VOK_Moving_Object::get_velocity() const {
    return motion ? motion->velocity : VOK_Vector3();
}

VOK_Vector3 VOK_Moving_Object::get_acceleration() const {
    return motion ? motion->acceleration : VOK_Vector3();
}

// No motion record stands for zero velocity and acceleration, so setting zero on an object without
// one creates nothing. Once created, the record stays even when its values go back to zero.
void VOK_Moving_Object::set_velocity(const VOK_Vector3& v) {
    if (!motion) {
        if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return;
        motion = std::make_unique<VOK_Motion_Vectors>();
    }
    motion->velocity = v;
}

void VOK_Moving_Object::set_acceleration(const VOK_Vector3& a) {
    if (!motion) {
        if (a.x == 0.0f && a.y == 0.0f && a.z == 0.0f) return;
        motion = std::make_unique<VOK_Motion_Vectors>();
    }
    motion->acceleration = a;
}

void VOK_Moving_Object::set_speed(float v) {
    if (!motion) {
        if (v == 0.0f) return;
        motion = std::make_unique<VOK_Motion_Vectors>();
    }
    // The z component serves as the speed along the heading, not as speed along a map axis;
    // move_forward supplies the direction. The same holds for the acceleration in set_accel.
    motion->velocity.z = v;
}

void VOK_Moving_Object::set_accel(float a) {
    if (!motion) {
        if (a == 0.0f) return;
        motion = std::make_unique<VOK_Motion_Vectors>();
    }
    motion->acceleration.z = a;
}

int VOK_Moving_Object::update() {
    // The path following after this update reads the order's route and the waypoint in force. In a
    // crowd of units they have long left the caches: fetch them while the motion works (the route
    // now, its waypoint once the route is in).
    if (const VOK_Move_Node* order = move_chain.get())
        if (order->path) __builtin_prefetch(order->path);
    VOK_Game_World* w = get_world();
    if (motion) {
        const float dt = w ? w->get_tick_seconds() : 0.0f;
        // The step uses the speed after acceleration and limiting. With speed 1.9, acceleration 4,
        // a tick of 0.05 s and a limit of 2, the raw 2.1 is cut to 2 and the step is 0.1.
        const float v = limit_speed(motion->velocity.z, motion->acceleration.z, dt);
        motion->velocity.z = v;
        move_forward(v * dt);
        const VOK_Vector3& vel = motion->velocity;
        // Read after the step on purpose: move_forward sets the velocity to 0 when it halts at
        // closed terrain, and speed then shows 0 as well.
        speed = std::sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z);
    } else {
        speed = 0.0f;
    }
    // A requested teleport comes after the ordinary step and so overrides it. teleport_count
    // counts updates in a row that teleported, and one without a teleport sets it back to 0.
    if (teleport_pending == 1) {
        teleport(pending_position);
        teleport_pending = 0;
        ++teleport_count;
    } else {
        teleport_count = 0;
    }
    if (const VOK_Move_Node* order = move_chain.get()) {
        const VOK_Waypoint_List* route = order->path;
        const int32_t i = order->waypoint_index;
        if (route && route->point_data() && i >= 0 && i < route->point_count())
            __builtin_prefetch(route->point_data() + i);
    }
    return VOK_Animated_Object::update();
}

float VOK_Moving_Object::limit_speed(float v, float a, float dt) {
    float next = v + a * dt;
    // Only a value that is not a number differs from itself; it becomes 0 before it can reach the
    // position.
    if (!(next == next)) next = 0.0f;
    if (formation_id != -1) {
        VOK_Game_World* w = get_world();
        VOK_Formation* f = w ? w->get_formation(formation_id) : nullptr;
        // The formation has its say while it moves as one or while this member is not yet in its
        // place; otherwise the ordinary limit below applies.
        if (f && f->active && (f->moves_as_one() || !f->is_member_in_place(id))) {
            const int verdict = f->get_member_order_kind(id);
            if (verdict == 2) return 0.0f;
            // Verdict 2 holds the member still, and any other verdict but -1 takes the formation's
            // speed outright, without regard to the acceleration. With -1, a speed below 10 is
            // kept as it is and one from 10 up goes on to the ordinary limit.
            if (verdict != -1) return f->speed_limit(id);
            if (next < 10.0f) return next > 0.0f ? next : 0.0f;
        }
    }
    const float limit = max_speed();
    if (next > limit) return limit;
    // Braking ends at a standstill: a negative acceleration cannot drive the object backwards.
    if (next < 0.0f) return 0.0f;
    return next;
}

void VOK_Moving_Object::move_forward(float distance) {
    // Written as a negation so that a distance that is not a number is refused along with steps
    // too small to matter.
    if (!(std::fabs(distance) >= 1e-7f)) return;
    VOK_Vector3 step, p;
    heading.scale(step, distance);
    position.add(p, step);
    // A unit never steps from ground it may stand on onto terrain its table closes (a soldier into the
    // sea): whatever steered it there, it halts at the edge and its mover plans again.
    const bool new_tile = vok_trunc(p.x) != vok_trunc(position.x) || vok_trunc(p.z) != vok_trunc(position.z);
    // The terrain is looked up when the step enters another tile: x from 3.9 to 4.1 does, 3.2 to
    // 3.8 does not. Codes below 70, such as missiles with 60, are not held back, and an object
    // already on closed terrain may still walk off it.
    if (type_code >= 70 && new_tile && !can_stand_on_terrain(p.x, p.z) &&
        can_stand_on_terrain(position.x, position.z)) {
        set_speed(0.0f);
        return;
    }
    set_position(p.x, p.z, p.y);
}

void VOK_Moving_Object::teleport(const VOK_Vector3& p) {
    if (!finite3(p)) return;
    // With position set first, set_position finds it equal to the placed coordinates and leaves
    // last_moved_time alone, unless the placing itself alters the point.
    position = p;
    set_position(p.x, p.z, p.y);
}

// Halts the object but leaves its move chain in place; stop_and_clear_moves clears the chain too.
void VOK_Moving_Object::stop_moving() {
    set_speed(0.0f);
    set_accel(0.0f);
    player_ordered = 0;
    clear_id_list();
}

void VOK_Moving_Object::stop_and_clear_moves() {
    stop_moving();
    if (move_chain) move_chain->clear_chain();
}

VOK_Vector3 VOK_Moving_Object::desired_direction(const VOK_Vector3& from, const VOK_Vector3& to) const {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float l = ground_length(dx, dz);
    // Points equal in the ground plane (or broken ones) give no direction: keep the heading.
    if (!(l > 0.0f) || !std::isfinite(l)) return heading;
    // The direction is flat and of length 1: an offset of 3 and 4 gives 0.6 and 0.8. It can
    // therefore serve directly as a heading.
    return VOK_Vector3(dx / l, 0.0f, dz / l);
}

float VOK_Moving_Object::turn_limit(const VOK_Vector3& heading_now, const VOK_Vector3& desired, float dt,
                                    int* clamped) const {
    float a = heading_now.angle_to(desired);
    const VOK_Master_Moving_Object* mm = moving_master();
    // Without a moving type the rate is the largest float, so in an ordinary tick the turn is not
    // limited.
    const float rate = mm ? mm->get_turn_rate() : VOK_Master_Static_Object::largest_float;
    const float limit = rate * dt;
    int c = 0;
    // With a rate of 2 radians a second and a tick of 0.05 s the limit is 0.1, so a wanted turn of
    // 0.5 becomes 0.1 and clamped is set to 1.
    if (a > limit) {
        a = limit;
        c = 1;
    }
    if (clamped) *clamped = c;
    VOK_Vector3 cross;
    desired.cross(cross, heading_now);
    // angle_to gives the size of the turn and the cross product its side. A heading along +x with
    // a desired direction along +map y gives a cross y of 1, so the result is negative.
    return cross.y > 0.0f ? -a : a;
}

int VOK_Moving_Object::step_check(const VOK_Vector3& waypoint, const VOK_Vector3& from, const VOK_Vector3& next) {
    const float w = ground_length(waypoint.x - from.x, waypoint.z - from.z);
    const float e = ground_length(waypoint.x - next.x, waypoint.z - next.z);
    const float dx = next.x - from.x, dy = next.y - from.y, dz = next.z - from.z;
    const float s = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Tested first because a step that lands exactly on the waypoint has w equal to s, which the
    // next line would report as not reached.
    if (e < 1e-7f) return 1;
    if (w >= s) return 0;
    return w < e ? 2 : 1;
}

// The radius grows with the speed: a type radius of 2 at reference speed 1.5 becomes 4 at speed 3.
// Without motion it is 0.
float VOK_Moving_Object::turn_radius() const {
    if (!motion || !master) return 0.0f;
    return master->get_turn_radius() * motion->velocity.z / master->get_turn_reference_speed();
}

void VOK_Moving_Object::set_speed_toward(const VOK_Vector3& waypoint, int turn_clamped) {
    if (!master) return;
    const float acc = master->get_acceleration();
    const float dec = master->get_deceleration();
    if (motion) {
        const float limit = max_speed_on(terrain_under());
        // When the turn was cut short by turn_limit, the object stops and finishes turning on the
        // spot instead of swinging wide.
        if (turn_clamped) {
            set_accel(dec);
            set_speed(0.0f);
            return;
        }
        const float v = motion->velocity.z;
        VOK_Vector3 u;
        waypoint.subtract(u, position);
        const float ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        if (ul > 0.0f) u.divide(u, ul);
        const float angle = heading.angle_to(u);
        const float r = turn_radius();
        if (v > 0.0f && std::fabs(angle) > 1e-7f) {
            VOK_Vector3 s = side, c;
            u.cross(c, heading);
            // The centre of the turning circle must lie on the waypoint's side, so side is flipped
            // when the waypoint is on the other hand. Heading +x at the origin with radius 2 and a
            // waypoint at map (0.5, 1), the centre is (0, 2), about 1.1 from the waypoint, so it
            // lies inside.
            if (c.y > 0.0f) s.negate(s);
            const float cx = position.x + s.x * r, cz = position.z + s.z * r;
            // Inside the turning circle the waypoint cannot be reached while turning: slow down.
            if (ground_length(waypoint.x - cx, waypoint.z - cz) < r) {
                set_accel(dec);
                return;
            }
        }
        // At full speed the acceleration is left as it was; limit_speed holds the speed to the
        // limit in any case.
        if (v >= limit) return;
    }
    // Also reached without a motion record: a nonzero acceleration creates one, which is how a
    // standing object sets off.
    set_accel(acc);
}

// Predicts the next position without changing anything. The direction must have length 1.
VOK_Vector3 VOK_Moving_Object::next_position(const VOK_Vector3& direction, float dt) const {
    if (!motion) return position;
    float v = motion->velocity.z + motion->acceleration.z * dt;
    const float limit = max_speed_on(terrain_under());
    // A speed that is not positive is replaced by the limit too, so the prediction for an object
    // about to set off assumes full speed rather than no movement.
    if (v > limit || !(v > 0.0f)) v = limit;
    return VOK_Vector3(position.x + direction.x * v * dt, position.y + direction.y * v * dt,
                       position.z + direction.z * v * dt);
}

int VOK_Moving_Object::terrain_under() const {
    VOK_Tile* t = get_tile();
    return t ? t->terrain : -1;
}

void VOK_Moving_Object::mark_moving() {
    settle_outline_marks();
}

// ---- placing ----

float VOK_Moving_Object::set_position(float nx, float ny, float nz) {
    const float old_x = x, old_y = y, old_z = z;
    const VOK_Tile* old_tile = get_tile();
    const bool was_on_ground = on_ground != 0;
    // The trail has to be laid before the base call, because place_trail measures from x, y, z
    // while they still hold the old place. Objects inside a container leave neither trail nor
    // effects.
    if (old_tile && get_container() == nullptr) place_trail(nx, ny, nz);
    VOK_Map* m = get_map();
    if (m && master && max_speed() > 1e-7f) {
        // Keeps the outline inside the map; y against the map's height (maps need not be square).
        const float sx = master->size_x, sy = master->size_y;
        // On a map 100 wide an object of size 0.5 is held between 0.51 and 99.49. Objects whose
        // maximum speed is practically 0 skip this.
        const float x_lo = sx + 0.01f, x_hi = m->width_f - sx - 0.01f;
        const float y_lo = sy + 0.01f, y_hi = static_cast<float>(m->height) - sy - 0.01f;
        // The negated test also sends a coordinate that is not a number to the low edge.
        if (!(nx >= x_lo)) nx = x_lo;
        if (nx > x_hi) nx = x_hi;
        if (!(ny >= y_lo)) ny = y_lo;
        if (ny > y_hi) ny = y_hi;
    }
    const float g = VOK_Animated_Object::set_position(nx, ny, nz);
    // Runs after the base call because it compares the old tile and ground state with the new
    // ones.
    if (get_container() == nullptr) place_particles(old_x, old_y, old_z, was_on_ground, old_tile);
    // The vector form follows x, y, z here, with height second. The time of the last move is
    // stamped when the place differs from the vector, so placing an object where it already is
    // leaves the time alone.
    if (std::fabs(x - position.x) > 1e-7f || std::fabs(y - position.z) > 1e-7f ||
        std::fabs(z - position.y) > 1e-7f) {
        VOK_Game_World* w = get_world();
        last_moved_time = static_cast<int32_t>(w ? w->world_time : 0u);
        position = VOK_Vector3(x, z, y);
    }
    return g;
}

VOK_Particle_System* VOK_Moving_Object::particle_system() const {
    VOK_Game_World* w = get_world();
    return w && w->map && w->particles ? w->particles.get() : nullptr;
}

void VOK_Moving_Object::place_trail(float nx, float ny, float nz) {
    const VOK_Master_Moving_Object* mm = moving_master();
    if (!mm || mm->trail_mode == 0 || mm->trail_type_id == -1 || !owner) return;
    VOK_Particle_System* ps = particle_system();
    const VOK_Master_Static_Object* trail_type = owner->get_master_type(mm->trail_type_id);
    VOK_Sprite* sprite = trail_type ? trail_type->get_standing_sprite(this) : nullptr;
    if (!ps || !sprite) return;
    // Without a spacing there is no distance to measure: one particle a move, as mode 1.
    if (mm->trail_mode != 2 || !(mm->trail_spacing > 0.0f)) {
        ps->create(sprite, x, y, z, facet, 0, -1.0f);
        return;
    }
    const float dx = nx - x, dy = ny - y, dz = nz - z;
    // Distance left over from earlier moves is added, so the spacing holds across many short
    // moves.
    const float total = trail_distance + std::sqrt(dx * dx + dy * dy + dz * dz);
    const float q = total / mm->trail_spacing;
    // Less than one spacing so far: the distance is carried to the next move. A total that is not
    // finite ends here or is dropped below rather than carried along.
    if (!(q >= 1.0f)) {
        trail_distance = std::isfinite(total) ? total : 0.0f;
        return;
    }
    // The comparison is made in floats before truncating, so a huge ratio is never converted to an
    // integer, and one move makes at most max_per_move particles.
    const int32_t k = q < static_cast<float>(VOK_Particle_System::max_per_move)
                          ? vok_trunc(q)
                          : VOK_Particle_System::max_per_move;
    // With spacing 1, a carried 0.5 and a move of 2 along x, the total and q are 2.5. Two
    // particles result, the first at the old position and the next 0.8 further on, and 0.5 is
    // carried on.
    const float sx = dx / q, sy = dy / q, sz = dz / q;
    float px = x, py = y, pz = z;
    for (int32_t i = 0; i < k; ++i) {
        ps->create(sprite, px, py, pz, facet, VOK_Particle_System::flag_keep_z, -1.0f);
        px += sx, py += sy, pz += sz;
    }
    const float rest = total - static_cast<float>(k) * mm->trail_spacing;
    // A huge jump leaves no debt behind it.
    trail_distance = rest > 0.0f && rest < mm->trail_spacing ? rest : 0.0f;
}

float VOK_Moving_Object::set_height(float ground) {
    const float h = VOK_Animated_Object::set_height(ground);
    // On the ground means that the base answered exactly the ground height passed in and that the
    // object has a tile. place_particles relies on this flag to tell steps, take-offs and landings
    // apart.
    on_ground = (h == ground && get_tile()) ? 1 : 0;
    return h;
}

void VOK_Moving_Object::place_particles(float old_x, float old_y, float old_z, bool was_on_ground,
                                        const VOK_Tile* old_tile) {
    const VOK_Tile* new_tile = get_tile();
    if (!master || master->terrain_restriction < 0 || !new_tile) return;
    VOK_Particle_System* ps = particle_system();
    VOK_Game_World* w = get_world();
    if (!ps) return;
    // A table past the world's tables, or a terrain past its row, has no effects.
    const size_t r = static_cast<size_t>(master->terrain_restriction);
    if (r >= w->terrain_records.size()) return;
    const std::vector<VOK_Terrain_Record>& row = w->terrain_records[r];
    auto entry = [&row](const VOK_Tile* t) -> const VOK_Terrain_Record* {
        return t && t->terrain < row.size() ? &row[t->terrain] : nullptr;
    };
    const VOK_Terrain_Record* old_entry = entry(old_tile);
    const VOK_Terrain_Record* new_entry = entry(new_tile);
    const bool now_on_ground = on_ground != 0;
    // The leaving effect appears at the old place and the entering effect at the new one. A null
    // entry or a sprite number of 0 or less gives none.
    auto leave = [&] {
        if (old_entry && old_entry->leave_sprite > 0)
            ps->add(old_entry->leave_sprite, old_x, old_y, old_z, 0, VOK_Particle_System::flag_start_sound, -1.0f);
    };
    auto enter = [&] {
        if (new_entry && new_entry->enter_sprite > 0)
            ps->add(new_entry->enter_sprite, x, y, z, 0, VOK_Particle_System::flag_start_sound, -1.0f);
    };
    // Taking off leaves the old terrain, and crossing to another terrain on the ground both enters
    // and leaves. Staying on one terrain may give a step effect, and landing enters. An object
    // that had no tile before gives nothing.
    if (was_on_ground && old_tile) {
        if (!now_on_ground) {
            leave();
        } else if (old_tile->terrain != new_tile->terrain) {
            enter();
            leave();
        } else if (w->get_services().graphics_detail() >= 2 && new_entry && new_entry->step_sprite > 0) {
            const float d = new_entry->step_density;
            // The density divides the map into cells, and a step effect appears when a cell border
            // is crossed. At density 2, x from 3.4 to 3.6 goes from 6.8 to 7.2 and gives one,
            // while 3.1 to 3.4 stays in cell 6.
            const float ax = old_x * d, ay = old_y * d, bx = x * d, by = y * d;
            if (vok_trunc(ax) != vok_trunc(bx) || vok_trunc(ay) != vok_trunc(by))
                ps->add(new_entry->step_sprite, old_x, old_y, old_z, 0, 0, -1.0f);
        }
    } else if (!was_on_ground && old_tile && now_on_ground) {
        enter();
    }
}

// ---- user waypoints ----

const VOK_Vector3* VOK_Moving_Object::get_user_waypoint(int32_t i) const {
    return i >= 0 && i < user_waypoint_count ? &user_waypoints[i] : nullptr;
}

int VOK_Moving_Object::add_user_waypoint(float wx, float wy, float wz) {
    // The cap holds whatever the list's room (a load takes no more), and a point must be a number.
    if (user_waypoint_count >= max_user_waypoints) return 0;
    if (!std::isfinite(wx) || !std::isfinite(wy) || !std::isfinite(wz)) return 0;
    if (user_waypoint_count >= user_waypoint_capacity) {
        // Room grows from 5 to 10, 20 and so on. The old list is replaced after the copy, so a
        // failed allocation leaves the waypoints as they were.
        const int32_t cap = user_waypoint_capacity == 0 ? 5 : user_waypoint_capacity * 2;
        std::unique_ptr<VOK_Vector3[]> grown(new (std::nothrow) VOK_Vector3[static_cast<size_t>(cap)]);
        if (!grown) return 0;
        for (int32_t i = 0; i < user_waypoint_count; ++i)
            grown[i] = user_waypoints[i];
        user_waypoints = std::move(grown);
        user_waypoint_capacity = cap;
    }
    // A whole tile coordinate means the tile: its centre.
    const float rx = std::round(wx), ry = std::round(wy);
    // So 4.0 becomes 4.5 while 4.3 stays. The point is then stored in vector order, height second.
    if (std::fabs(wx - rx) < 1e-7f) wx = rx + 0.5f;
    if (std::fabs(wy - ry) < 1e-7f) wy = ry + 0.5f;
    user_waypoints[user_waypoint_count++] = VOK_Vector3(wx, wz, wy);
    return 1;
}

void VOK_Moving_Object::free_user_waypoints() {
    user_waypoints.reset();
    user_waypoint_count = 0;
    user_waypoint_capacity = 0;
}

// ---- save and load ----

void VOK_Moving_Object::save(VOK_Data_Out& out) const {
    VOK_Animated_Object::save(out);
    out.f32(trail_distance);
    write3(out, tick_velocity);
    out.f32(facing_angle);
    out.f32(last_turn_time);
    for (int32_t r : reserved)
        out.i32(r);
    out.u8(player_ordered);
    out.u8(path_wait_count);
    out.u8(on_ground);
    std::vector<const VOK_Move_Node*> nodes;
    for (const VOK_Move_Node* n = move_chain.get(); n; n = n->next)
        nodes.push_back(n);
    out.i32(static_cast<int32_t>(nodes.size()));
    // The chain is written last to first because load puts each node in front of those before it:
    // A, B, C is saved as C, B, A and comes back as A, B, C.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        write_node(out, **it);
    out.i32(prepared_path ? 1 : 0);
    if (prepared_path) write_node(out, *prepared_path);
    out.i32(motion ? 1 : 0);
    if (motion) {
        write3(out, motion->velocity);
        write3(out, motion->acceleration);
    }
    write3(out, position);
    write3(out, heading);
    write3(out, side);
    out.i32(last_moved_time);
    out.i32(user_waypoint_count);
    for (int32_t i = 0; i < user_waypoint_count; ++i)
        write3(out, user_waypoints[i]);
    out.i32(teleport_pending);
    write3(out, pending_position);
    out.i32(teleport_count);
}

// Reads what save writes, in the same order. On 0 the object is left partly filled and should not
// be used.
int VOK_Moving_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    if (!VOK_Animated_Object::load(in, world)) return 0;
    type_code = 30;
    // Has to come after the base load and before the reads below: it clears what placing the
    // object may have set, and would wipe the loaded values if it came later.
    reset();
    trail_distance = in.f32();
    tick_velocity = read3(in);
    facing_angle = in.f32();
    last_turn_time = in.f32();
    for (int32_t& r : reserved)
        r = in.i32();
    player_ordered = in.u8();
    path_wait_count = in.u8();
    on_ground = in.u8();
    if (in.failed() || !std::isfinite(trail_distance) || !finite3(tick_velocity) || !std::isfinite(facing_angle) ||
        !std::isfinite(last_turn_time))
        return 0;
    VOK_Path_Ring* ring = world ? world->path_ring() : nullptr;
    const int32_t serial_before = ring ? ring->next_serial : 0;
    // Puts the ring's next serial back on every way out, failed reads included, so the nodes built
    // here use up no serials; each takes its saved serial from the record.
    struct Serial_Keeper {
        VOK_Path_Ring* ring;
        int32_t serial;
        ~Serial_Keeper() {
            if (ring) ring->next_serial = serial;
        }
    } keep{ring, serial_before};
    const int32_t count = in.i32();
    // The count is checked against the cap and against the data that is left before any node is
    // allocated, so a broken count cannot start a long run of allocations.
    if (in.failed() || count < 0 || count > max_saved_chain ||
        !in.can_hold(count, VOK_Move_Node::record_size))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<VOK_Move_Node> n(new (std::nothrow) VOK_Move_Node(ring));
        if (!n || !read_node(in, *n)) return 0;
        // Read last to first: each node goes in front of those read before it.
        n->next = move_chain.release();
        move_chain = std::move(n);
    }
    const int32_t has_prepared = in.i32();
    if (in.failed() || (has_prepared != 0 && has_prepared != 1)) return 0;
    if (has_prepared) {
        prepared_path.reset(new (std::nothrow) VOK_Move_Node(ring));
        if (!prepared_path || !read_node(in, *prepared_path)) return 0;
    }
    const int32_t has_motion = in.i32();
    if (in.failed() || (has_motion != 0 && has_motion != 1)) return 0;
    if (has_motion) {
        motion.reset(new (std::nothrow) VOK_Motion_Vectors);
        if (!motion) return 0;
        motion->velocity = read3(in);
        motion->acceleration = read3(in);
        if (!finite3(motion->velocity) || !finite3(motion->acceleration)) return 0;
    }
    position = read3(in);
    heading = read3(in);
    side = read3(in);
    last_moved_time = in.i32();
    const int32_t m = in.i32();
    // Each waypoint takes 12 bytes, three floats of 4 bytes.
    if (in.failed() || !finite3(position) || !finite3(heading) || !finite3(side) || m < 0 ||
        m > max_user_waypoints || !in.can_hold(m, 12))
        return 0;
    if (m > 0) {
        user_waypoints.reset(new (std::nothrow) VOK_Vector3[static_cast<size_t>(m)]);
        if (!user_waypoints) return 0;
        user_waypoint_capacity = m;
        for (int32_t i = 0; i < m; ++i) {
            user_waypoints[i] = read3(in);
            if (!finite3(user_waypoints[i])) return 0;
        }
        // The count is set after every point has been read and checked, so a failed read leaves
        // the list empty to get_user_waypoint.
        user_waypoint_count = m;
    }
    teleport_pending = in.i32();
    pending_position = read3(in);
    teleport_count = in.i32();
    if (in.failed() || !finite3(pending_position)) return 0;
    return 1;
}

void VOK_Moving_Object::relink_after_load() {
    VOK_Animated_Object::relink_after_load();
    // The saved paths carry their own reference counts: the nodes point at them again without counting.
    VOK_Game_World* w = get_world();
    if (!w) return;
    // Nodes that already have a path are skipped. The world's paths must be there by now, or the
    // lookup by id has nothing to find.
    for (VOK_Move_Node* n = move_chain.get(); n; n = n->next)
        if (!n->path) n->path = w->find_path(n->path_id);
    if (prepared_path && !prepared_path->path) prepared_path->path = w->find_path(prepared_path->path_id);
}
