// The formation body, membership, roles, type and stance, and the saved record.
#include "Engine/behaviour/formation.h"

#include "Engine/behaviour/action.h"
#include "Engine/behaviour/formation_geometry.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/matrix3.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using formation_geometry::planar;

// Lengths, steps and angles at or below this count as nothing: normalise refuses such vectors,
// move_update skips such steps and rotate_target_frame such angles.
constexpr float zero_length = 1e-7f;

// Bounds what the loader and set_orientation accept: one NaN or infinite component would spread
// through every later position sum.
bool finite3(const VOK_Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Unit length, or false (and v unchanged) for a zero or broken vector.
bool normalise(VOK_Vector3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as !(l > x) so that a NaN length fails too; the second test catches an infinite one,
    // which large components also give when their squares overflow.
    if (!(l > zero_length) || !std::isfinite(l)) return false;
    v = VOK_Vector3(v.x / l, v.y / l, v.z / l);
    return true;
}

// The turn of the vector v by angle about axis (unit).
VOK_Vector3 turned(const VOK_Vector3& v, float angle, const VOK_Vector3& axis) {
    VOK_Matrix3 m;
    m.set_rotation(angle, axis);
    VOK_Vector3 out;
    m.transform(out, v);
    return out;
}

} // namespace

// ---- body ----

VOK_Formation_Body::VOK_Formation_Body() = default;

VOK_Formation_Body::~VOK_Formation_Body() = default;

// Without a world the tick lasts 0 seconds, so move_update takes no step along the axes.
float VOK_Formation_Body::tick_seconds() const {
    return world ? world->get_tick_seconds() : 0.0f;
}

// Both positions must be set: move_update adds its steps to next_position and then copies that
// over position, so a changed position alone would be undone at the next tick.
void VOK_Formation_Body::set_position(float px, float height, float py) {
    position = next_position = VOK_Vector3(px, height, py);
}

// Accepts a new frame only if forward and up are finite and nearly at right angles; right is
// derived from them. With both == 1 the current frame changes at once, otherwise only the target
// frame does and move_update takes it over. Returns 0 with the frame untouched when the input is
// refused.
int VOK_Formation_Body::set_orientation(const VOK_Vector3& new_forward, const VOK_Vector3& new_up, int both) {
    // A heading mean over no members or over headings that cancel is no frame: keep the old one.
    if (!finite3(new_forward) || !finite3(new_up)) return 0;
    // The dot product is taken before the vectors are normalised. A zero forward gives 0 and
    // passes here; it is normalise below that turns it down.
    const float dot = new_forward.x * new_up.x + new_forward.y * new_up.y + new_forward.z * new_up.z;
    if (dot < -0.05f || dot > 0.05f) return 0;
    // All work is done on copies, so a vector that fails to normalise cannot leave a half-changed
    // frame behind.
    VOK_Vector3 f = new_forward, u = new_up, r;
    u.cross(r, f);
    if (!normalise(f) || !normalise(u) || !normalise(r)) return 0;
    target_forward = f, target_up = u, target_right = r;
    if (both == 1) forward = f, up = u, right = r;
    set_flag(flag_moved, 1);
    return 1;
}

// Derives the turn rate from the time for one full circle: radius 2 at speed 1 is a path of about
// 12.57, so 12.57 seconds, and 6.283 / 12.57 gives 0.5 radians per second. Both values end up in a
// division, so a zero in either is refused and the old turn values stay.
int VOK_Formation_Body::set_turn(float radius, float speed) {
    if (radius == 0.0f || speed == 0.0f) return 0;
    constexpr float two_pi = 6.2831855f;
    turn_radius = radius;
    turn_speed = speed;
    turn_rate = two_pi / (radius * two_pi / speed);
    return 1;
}

// A spin of 0 never completes a turn, so the time becomes the largest float instead of a division
// by zero. A spin of 3.1415927 gives 2.
void VOK_Formation_Body::set_spin(float value) {
    spin_value = value;
    full_turn_time = value == 0.0f ? largest_float : 6.2831855f / value;
}

// Looks at all three velocity components, so sideways or upward speed counts as moving even after
// halt has cleared the forward one.
bool VOK_Formation_Body::is_moving() const {
    return std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z) > 0.0f;
}

// Velocity is held in the body's own frame, as move_update reads it: z along forward, x along
// right, y along up. Only the forward part is cleared here.
void VOK_Formation_Body::halt() {
    velocity.z = 0.0f;
    acceleration.z = 0.0f;
}

void VOK_Formation_Body::halt_and_clear_path() {
    halt();
    if (head) head->clear_chain();
}

// Bit numbers outside 0..31 are ignored, because shifting a 32-bit value by 32 or more is
// undefined.
void VOK_Formation_Body::set_flag(int32_t n, int on) {
    if (n < 0 || n > 31) return;
    if (on)
        flags |= 1u << n;
    else
        flags &= ~(1u << n);
}

// Advances the body by one tick. The path step runs first since it may change speed, acceleration
// or the target frame; then the forward speed grows, the three axis steps add up in next_position,
// and position and frame are committed together at the end.
int VOK_Formation_Body::move_update(int advance) {
    const float t = tick_seconds();
    path_step(advance);
    velocity.z += t * acceleration.z;
    // Built after the path step and the acceleration, because the speeds are copied here; the
    // directions are references to the target frame, not to the current one.
    const struct {
        float speed;
        const VOK_Vector3& along;
    } axes[3] = {{velocity.z, target_forward}, {velocity.x, target_right}, {velocity.y, target_up}};
    for (const auto& a : axes)
        if (std::fabs(t * a.speed) > zero_length) {
            // With a tick of 0.05 seconds, a forward speed of 2 moves next_position by 0.1 along
            // target_forward.
            const float s = t * a.speed;
            next_position = VOK_Vector3(next_position.x + a.along.x * s, next_position.y + a.along.y * s,
                                        next_position.z + a.along.z * s);
            // Set only for a step that counts, so a standing body is not marked as moved by this
            // loop.
            set_flag(flag_moved, 1);
        }
    position = next_position;
    forward = target_forward, up = target_up, right = target_right;
    return 1;
}

// Both marks last until the end of a tick: flag_moved is set again by the next movement or turn,
// while flag_new is set by the formation's constructor and goes at the first call.
void VOK_Formation_Body::end_tick() {
    set_flag(flag_moved, 0);
    if (test_flag(flag_new)) set_flag(flag_new, 0);
}

bool VOK_Formation_Body::has_pending_path() const {
    return head && (head->state == 1 || head->state == 2);
}

// Shortens the chain to the part from the first node with mode 2 onward and restarts that node's
// search. A chain of one node is left alone; with no mode 2 node, the last node's clear_chain is
// called and nothing is restarted.
void VOK_Formation_Body::drop_finished_nodes() {
    if (!head || !head->next) return;
    VOK_Move_Node* order_node = nullptr;
    for (VOK_Move_Node* n = head.get(); n; n = n->next)
        if (n->mode == 2) {
            order_node = n;
            break;
        }
    if (!order_node) {
        head->get_last_node()->clear_chain();
        return;
    }
    if (order_node != head.get()) {
        // Finds the node in front of the order node so that the link can be cut. Without the cut,
        // destroying the old first node would take the order node with it.
        VOK_Move_Node* before = head.get();
        while (before->next != order_node)
            before = before->next;
        before->next = nullptr;
        // the nodes before the order node go with their first one
        std::unique_ptr<VOK_Move_Node> old(head.release());
        // head was released just above, so this reset destroys nothing; the cut-off nodes go when
        // old leaves its scope.
        head.reset(order_node);
    }
    // The kept node starts its path over: waypoint index back to 1, state back to search and a
    // fresh count of 10 retries.
    head->waypoint_index = 1;
    head->state = VOK_Move_Node::state_search;
    head->retry_count = 10;
}

// The path of the last node in the chain. A path pointer held by the node wins over its path id;
// the id is looked up in the world only without one, and -1 means no path. May return null.
VOK_Waypoint_List* VOK_Formation_Body::current_path() const {
    if (!head) return nullptr;
    const VOK_Move_Node* last = head->get_last_node();
    if (!last) return nullptr;
    if (last->path) return last->path;
    return world && last->path_id != -1 ? world->find_path(last->path_id) : nullptr;
}

bool VOK_Formation_Body::on_last_leg() const {
    const VOK_Move_Node* last = head ? head->get_last_node() : nullptr;
    const VOK_Waypoint_List* p = current_path();
    // In a path of 5 points, index 4 or beyond is the last leg. A path with a single point is on
    // it from index 0.
    return last && p && last->waypoint_index >= p->point_count() - 1;
}

float VOK_Formation_Body::turn_angle_to(const VOK_Vector3& direction, const VOK_Vector3& reference,
                                        float time, int limit) const {
    // The angle comes without a sign. It is cut to what one stretch of time allows if limit is 1,
    // and only then gets its sign from the y part of the cross product: negative when that is
    // above 0, otherwise positive.
    float a = reference.angle_to(direction);
    if (limit == 1 && a > time * turn_rate) a = time * turn_rate;
    VOK_Vector3 c;
    reference.cross(c, direction);
    return c.y > 0.0f ? -a : a;
}

// Tells whether the step from one point to the next reaches the goal: 0 if it is no longer than
// the way to the goal, 1 if it passes the goal and ends no farther off than it began, 2 otherwise.
// With the goal 1 ahead, a step of 1 gives 0, a step of 1.5 ends 0.5 past it and gives 1, and a
// step of 3 ends 2 past it and gives 2.
int VOK_Formation_Body::step_test(const VOK_Vector3& goal, const VOK_Vector3& from, const VOK_Vector3& next) {
    const float e = planar(from, goal);
    const float dx = next.x - from.x, dy = next.y - from.y, dz = next.z - from.z;
    const float b = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float n = planar(next, goal);
    if (b <= e) return 0;
    // Steps shorter than 0.1 never give 1: from 0.03 before the goal, a step of 0.05 gives 2.
    if (e >= n && b >= 0.1f) return 1;
    return 2;
}

// Turns target forward and right about target up, which therefore stays the same. Both results are
// normalised, so rounding does not build up over many small turns, and they are stored only if
// both succeed. The negated test also drops a NaN angle.
void VOK_Formation_Body::rotate_target_frame(float angle) {
    if (!(std::fabs(angle) > zero_length)) return;
    VOK_Vector3 f = turned(target_forward, angle, target_up), r = turned(target_right, angle, target_up);
    if (!normalise(f) || !normalise(r)) return;
    target_forward = f, target_right = r;
    set_flag(flag_moved, 1);
}

namespace {

// get3 reads the same three floats back in the same order, 12 bytes for each vector.
void put3(Byte_Writer& w, const VOK_Vector3& v) {
    w.f32(v.x), w.f32(v.y), w.f32(v.z);
}

VOK_Vector3 get3(VOK_Data_In& in) {
    // Read into named values first: the order in which constructor arguments are evaluated is not
    // fixed, so reading inside the call could swap the components.
    const float a = in.f32(), b = in.f32(), c = in.f32();
    return VOK_Vector3(a, b, c);
}

// Hands the buffered bytes to the stream and empties the writer for further use. It has to run
// before anything else writes to the stream directly, or the record's parts would change places.
void flush(int stream, Byte_Writer& w) {
    if (w.size()) VOK_Save_Stream::write(stream, w.data().data(), static_cast<int>(w.size()));
    w = Byte_Writer();
}

} // namespace

// The order of fields here is the record format, and load_body must mirror it. The node chain is
// written straight to the stream between the turn values and the flags, which is why the writer is
// flushed on both sides of it.
void VOK_Formation_Body::save_body(int stream) const {
    Byte_Writer w;
    for (const VOK_Vector3* v : {&position, &forward, &up, &right, &next_position, &target_forward,
                                 &target_up, &target_right, &velocity, &acceleration, &spare_a, &spare_b})
        put3(w, *v);
    w.f32(turn_radius), w.f32(turn_speed), w.f32(turn_rate), w.f32(spin_value), w.f32(full_turn_time);
    flush(stream, w);
    VOK_Move_Node::save_chain(stream, head.get());
    w.u32(flags), w.f32(speed_limit_value), w.i32(path_attempts);
    flush(stream, w);
}

// Reads what save_body wrote. Failures are noted in the reader and the values read so far stay in
// the body, so a caller must not use it after a result of 0.
int VOK_Formation_Body::load_body(int stream, VOK_Data_In& in) {
    VOK_Vector3* vectors[] = {&position,      &forward,        &up,        &right,
                              &next_position, &target_forward, &target_up, &target_right,
                              &velocity,      &acceleration,   &spare_a,   &spare_b};
    // This list must keep the order of the one in save_body; all twelve vectors have the same
    // shape, so a swap would go unnoticed.
    for (VOK_Vector3* v : vectors) {
        *v = get3(in);
        if (!finite3(*v)) in.fail("formation body: a vector is not finite");
    }
    turn_radius = in.f32(), turn_speed = in.f32(), turn_rate = in.f32(), spin_value = in.f32();
    full_turn_time = in.f32();
    // Stops before the node chain, which is read from the stream itself and would start from a
    // broken position.
    if (in.failed()) return 0;
    int ok = 0;
    VOK_Move_Node* chain = VOK_Move_Node::load_chain(stream, world ? world->path_ring() : nullptr, &ok);
    if (!ok) {
        in.fail("formation body: bad node chain");
        return 0;
    }
    // An empty chain is a valid result, told from a failure by ok. A fresh node then takes its
    // place, so the body has a head after a good load, as it has after construction.
    if (chain)
        head.reset(chain);
    else
        head = std::make_unique<VOK_Move_Node>(world ? world->path_ring() : nullptr);
    flags = in.u32();
    speed_limit_value = in.f32();
    path_attempts = in.i32();
    if (!std::isfinite(speed_limit_value)) in.fail("formation body: speed not finite");
    return in.failed() ? 0 : 1;
}

// ---- formation: construction ----

int (*VOK_Formation::protected_flag)(const VOK_Master_Static_Object* master) = nullptr;

// The position in the table is the type number, so the order must stay as it is. Numbers outside
// 0..8 give an empty string.
const char* VOK_Formation::type_name(int32_t type) {
    static const char* const names[] = {"Horde", "Column",       "Line",      "Box",  "Phalanx",
                                        "Plan",  "User Defined", "Staggered", "Flank"};
    return type >= 0 && type <= 8 ? names[type] : "";
}

// A new formation has one empty move node and a frame facing along x with y up. The last argument
// of 1 sets current and target frame alike.
VOK_Formation::VOK_Formation(VOK_Game_World* w) {
    world = w;
    head = std::make_unique<VOK_Move_Node>(w ? w->path_ring() : nullptr);
    set_orientation(VOK_Vector3(1.0f, 0.0f, 0.0f), VOK_Vector3(0.0f, 1.0f, 0.0f), 1);
    set_flag(flag_new, 1);
}

VOK_Formation::~VOK_Formation() {
    // Members are held by id and looked up again, so units that are gone are skipped. One whose
    // formation_id already names another formation is left alone.
    for (int32_t uid : members) {
        VOK_Static_Object* o = member_object(uid);
        if (o && o->formation_id == id) let_go(o);
    }
}

// Cuts the unit's tie to its formation but does not touch the member lists; those are the caller's
// task.
void VOK_Formation::let_go(VOK_Static_Object* o) {
    o->formation_id = -1;
    VOK_Moving_Object* m = dynamic_cast<VOK_Moving_Object*>(o);
    if (!m) return;
    // A unit that walks only for the formation stops where it is.
    const VOK_Action_List* list = m->get_action_list();
    const VOK_Action* a = list ? list->current() : nullptr;
    // A unit without a current action counts as state 0 and so may be stopped. A unit AI whose
    // activity is not -1 keeps the unit walking.
    const int s = a ? a->state : 0;
    const UnitAIModule* ai = m->get_unit_ai();
    if (m->is_moving() && (s <= 3 || s == 13 || s == 14) && (!ai || ai->get_activity() == -1)) {
        m->stop_moving();
        m->show_standing_sprite();
    }
}

// Looks the id up in the world and does not ask whether it is a member; role_of's target and
// may_engage's target come through here too. -1 stands for no unit, and the result may be null.
VOK_Static_Object* VOK_Formation::member_object(int32_t unit_id) const {
    return world && unit_id != -1 ? world->get_object(unit_id) : nullptr;
}

VOK_Moving_Object* VOK_Formation::member_unit(int32_t unit_id) const {
    return dynamic_cast<VOK_Moving_Object*>(member_object(unit_id));
}

int32_t VOK_Formation::now() const {
    return world ? static_cast<int32_t>(world->world_time) : 0;
}

float VOK_Formation::member_speed(int32_t unit_id) const {
    const VOK_Static_Object* o = member_object(unit_id);
    return o ? o->max_speed() : 0.0f;
}

// ---- roles and membership ----

bool VOK_Formation::is_horde_class(int c) {
    // role_of puts each of these four classes in role 3.
    return c == 1 || c == 2 || c == 14 || c == 58;
}

// Gives a role from 0 to 3, or -1 for a unit that cannot join. Role 0 comes only from the target
// case below; the other roles depend on the unit alone.
int VOK_Formation::role_of(const VOK_Static_Object* unit, const VOK_Static_Object* target) {
    if (!unit || !unit->master) return -1;
    const VOK_Master_Static_Object* m = unit->master;
    // The hook is null until someone sets it, and this case is then skipped.
    if (m->type_code == 70 && protected_flag && protected_flag(m) != 0) return 3;
    const int c = m->object_class;
    // A class 35 unit gets role 0 only while it has a target of type code 80 and its owner is no
    // computer player; a unit without an owner passes too. Without such a target it falls to role
    // 3 in the switch, so its role may differ between two calls.
    if (target && c == 35 && !(unit->owner && unit->owner->is_computer_player()) && target->type_code == 80)
        return 0;
    switch (c) {
    case 13:
    case 38:
    case 43:
    case 50:
    case 56:
    case 63:
        return 1;
    case 15:
    case 39:
    case 44:
    case 47:
    case 48:
    case 52:
    case 53:
    case 64:
        return 2;
    case 1:
    case 2:
    case 11:
    case 12:
    case 14:
    case 16:
    case 17:
    case 21:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 40:
    case 45:
    case 46:
    case 49:
    case 51:
    case 54:
    case 55:
    case 57:
    case 58:
    case 59:
    case 61:
    case 62:
        return 3;
    default:
        return -1;
    }
}

float VOK_Formation::size_of(const VOK_Static_Object* unit) {
    if (!unit || !unit->master) return 0.5f;
    const int c = unit->master->object_class;
    const float r = unit->master->size_x;
    if (c == 11 || c == 16 || c == 62) return r * 1.75f;
    if (c == 35) return r * 1.25f;
    return r;
}

// The index found here is also the unit's index in member_orders, member_timers and
// requested_speeds, so the four must be changed together.
int VOK_Formation::member_index(int32_t unit_id) const {
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i] == unit_id) return static_cast<int>(i);
    return -1;
}

int VOK_Formation::has_member(int32_t unit_id) const {
    return unit_id != -1 && member_index(unit_id) >= 0 ? 1 : 0;
}

// Points into role_groups, so the result is good only until a group is added.
VOK_Formation_Role_Group* VOK_Formation::group_of_role(int32_t role) {
    for (auto& g : role_groups)
        if (g.role == role) return &g;
    return nullptr;
}

// Grows the three arrays beside members in steps of 20, 40, 80 and so on. They are sized by
// capacity rather than by member count, so entries past the last member exist and hold leftovers
// or defaults.
bool VOK_Formation::grow_members() {
    const int32_t wanted = member_capacity == 0 ? 20 : member_capacity * 2;
    member_orders.resize(static_cast<size_t>(wanted));
    member_timers.resize(static_cast<size_t>(wanted), no_time);
    requested_speeds.resize(static_cast<size_t>(wanted), 0.0f);
    member_capacity = wanted;
    return true;
}

// Called before the arrays are indexed by member position, so that they reach at least as far as
// members does.
void VOK_Formation::cover_members() {
    while (member_capacity < member_count())
        grow_members();
}

void VOK_Formation::clear_member_order(int index) {
    if (index >= 0 && index < static_cast<int>(member_orders.size()))
        member_orders[static_cast<size_t>(index)] = {};
}

// Counts afresh how many units of each master id the group holds: masters 4, 4 and 9 give ids 4
// and 9 with counts 2 and 1. Units that are gone are not counted.
void VOK_Formation::recount_kinds(VOK_Formation_Role_Group& g) const {
    g.kind_count = 0;
    for (int k = 0; k < VOK_Formation_Role_Group::max_kinds; ++k)
        g.kind_ids[k] = 0, g.kind_counts[k] = 0;
    for (int32_t uid : g.unit_ids) {
        const VOK_Static_Object* o = member_object(uid);
        if (!o || !o->master) continue;
        const int32_t kind = o->master->id;
        int k = 0;
        while (k < g.kind_count && g.kind_ids[k] != kind)
            ++k;
        if (k == g.kind_count) {
            // With the table full, a unit of a further kind is left out, while units of the kinds
            // already listed still count.
            if (g.kind_count == VOK_Formation_Role_Group::max_kinds) continue;
            g.kind_ids[k] = kind;
            ++g.kind_count;
        }
        ++g.kind_counts[k];
    }
}

void VOK_Formation::add_to_group(int32_t unit_id, int32_t role) {
    if (role < 0) return;
    VOK_Formation_Role_Group* g = group_of_role(role);
    if (!g) {
        role_groups.emplace_back();
        g = &role_groups.back();
        g->role = role;
    }
    if (static_cast<int32_t>(g->unit_ids.size()) >= g->capacity)
        g->capacity = g->capacity == 0 ? 20 : g->capacity * 2;
    g->unit_ids.push_back(unit_id);
    // Spacing is twice the largest size seen and only grows here; remove_from_groups does not
    // lower it again.
    const float s = 2.0f * size_of(member_object(unit_id));
    if (s > g->spacing) g->spacing = s;
    recount_kinds(*g);
}

// The unit leaves whichever group holds it: a unit's role can change while it is a member (a class 35
// unit that joined for a target), so the role without target need not name its group.
void VOK_Formation::remove_from_groups(int32_t unit_id) {
    for (auto& g : role_groups) {
        for (size_t i = 0; i < g.unit_ids.size(); ++i)
            if (g.unit_ids[i] == unit_id) {
                g.unit_ids.erase(g.unit_ids.begin() + static_cast<std::ptrdiff_t>(i));
                recount_kinds(g);
                // Ends at the first hit, which relies on a unit being in one group at most;
                // load_record enforces the same rule. A group that becomes empty stays in the
                // list.
                return;
            }
    }
}

// Returns 1 also for a unit that is already a member, without changing anything, and 0 for one
// that is missing, has no role or finds the formation full.
int VOK_Formation::add_member(int32_t unit_id, int32_t target) {
    cover_members();
    VOK_Static_Object* o = member_object(unit_id);
    if (!o || role_of(o, nullptr) == -1) return 0;
    if (has_member(unit_id)) return 1;
    if (member_count() >= max_members) return 0;
    if (member_count() >= member_capacity && !grow_members()) return 0;
    // The former formation must let go before the new id is stored, because its remove_member acts
    // on the unit only while formation_id still names it, and then sets it to -1.
    if (o->formation_id != -1 && o->formation_id != id && world)
        if (VOK_Formation* other = world->get_formation(o->formation_id)) other->remove_member(unit_id);
    o->formation_id = id;
    members.push_back(unit_id);
    // The slot may still hold values of an earlier member, since release_all_members clears the
    // orders but not the timers or speeds.
    clear_member_order(member_count() - 1);
    member_timers[static_cast<size_t>(member_count() - 1)] = no_time;
    requested_speeds[static_cast<size_t>(member_count() - 1)] = 0.0f;
    active = 1;
    add_to_group(unit_id, role_of(o, member_object(target)));
    const float s = 2.0f * size_of(o);
    if (s > spacing) spacing = s;
    state |= state_layout_dirty;
    return 1;
}

// Takes the unit out of the member list, its parallel arrays, its role group and its place in the
// layout. This works for a unit that no longer exists as well; only the changes to the unit itself
// are skipped then.
int VOK_Formation::remove_member(int32_t unit_id) {
    const int i = member_index(unit_id);
    if (i < 0 || unit_id == -1) return 0;
    cover_members();
    VOK_Static_Object* o = member_object(unit_id);
    if (o && o->formation_id == id) {
        if (VOK_Moving_Object* m = dynamic_cast<VOK_Moving_Object*>(o))
            if (VOK_Move_Node* chain = m->get_move_chain()) chain->clear_chain();
        o->formation_id = -1;
    }
    // The old count, taken before the erase: the entries behind i move down by one and the last
    // slot is reset. Removing index 1 of 4 moves entries 2 and 3 to 1 and 2 and clears slot 3.
    const size_t n = members.size();
    for (size_t k = static_cast<size_t>(i); k + 1 < n; ++k) {
        member_orders[k] = member_orders[k + 1];
        member_timers[k] = member_timers[k + 1];
        requested_speeds[k] = requested_speeds[k + 1];
    }
    member_orders[n - 1] = {};
    member_timers[n - 1] = no_time;
    requested_speeds[n - 1] = 0.0f;
    members.erase(members.begin() + i);
    active = members.empty() ? 0 : 1;
    remove_from_groups(unit_id);
    // The place stays in the layout with no unit; the dirty mark below records that the layout no
    // longer fits the members.
    if (layout)
        for (auto& p : layout->places)
            if (p.unit_id == unit_id) p.unit_id = -1;
    state |= state_layout_dirty;
    return 1;
}

void VOK_Formation::release_all_members() {
    cover_members();
    for (size_t i = 0; i < members.size(); ++i) {
        const int32_t uid = members[i];
        VOK_Static_Object* o = member_object(uid);
        if (o && o->formation_id == id) let_go(o);
        remove_from_groups(uid);
        member_orders[i] = {};
    }
    members.clear();
    active = 0;
    // The dissolving mark makes is_free_for_orders return 1 and lifts the movement and order
    // checks in may_engage.
    state |= state_layout_dirty | state_dissolving;
}

// ---- type and stance ----

int VOK_Formation::set_type(int32_t type) {
    int r = 1;
    if (type == type_column || type == type_line) {
        chosen_type = 0;
        r = choose_layout(-1);
    } else {
        chosen_type = type;
        r = choose_layout(type);
    }
    // Runs after chosen_type is settled, since it copies that value into the members' unit AIs.
    refresh_stance(chosen_type);
    return r;
}

namespace {

// The preferred type with the most votes (0..8 counted), the lower on ties; -1 without votes.
int32_t count_type_votes(VOK_Game_World* world, const int32_t* ids, int count) {
    int votes[9] = {};
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const VOK_Static_Object* o = world && ids[i] != -1 ? world->get_object(ids[i]) : nullptr;
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        // Units without an AI and preferences above 8 cast no vote, which also keeps the index
        // inside votes.
        if (!ai || ai->order_origin > 8) continue;
        ++votes[ai->order_origin];
        any = true;
    }
    // Without a single vote the result is 0, and both callers treat it like any other winner up to
    // 2.
    if (!any) return 0;
    int best = 0;
    for (int t = 1; t < 9; ++t)
        if (votes[t] > votes[best]) best = t;
    return best;
}

} // namespace

// Winners 0 to 2 all end as chosen type 0 with choose_layout(-1); only 3 and above are kept as a
// type. Preferences 1, 1 and 4 give 0, while 4, 4 and 1 give 4.
void VOK_Formation::adopt_majority_type() {
    const int32_t winner = count_type_votes(world, members.data(), member_count());
    if (winner <= 2) {
        chosen_type = 0;
        choose_layout(-1);
        for (int32_t uid : members)
            if (VOK_Static_Object* o = member_object(uid))
                if (UnitAIModule* ai = o->get_unit_ai()) ai->order_origin = 0;
    } else {
        chosen_type = winner;
        choose_layout(winner);
    }
    refresh_stance(chosen_type);
}

// The same vote for units that need not be in a formation. Winners up to 2, an empty list and a
// null list all give 2, so the caller cannot tell them apart.
int32_t VOK_Formation::majority_type_of(VOK_Game_World* w, const int32_t* ids, int count) {
    if (!ids || count <= 0) return 2;
    const int32_t winner = count_type_votes(w, ids, count);
    return winner <= 2 ? 2 : winner;
}

// Takes the stance most members hold, the lower one on ties: 3, 1, 1, 3 gives 1, and no votes give
// 0. It also writes the preference into every member's order_origin, the value that
// count_type_votes reads.
void VOK_Formation::refresh_stance(int32_t preference) {
    int votes[4] = {};
    for (int32_t uid : members)
        if (const VOK_Static_Object* o = member_object(uid))
            if (const UnitAIModule* ai = o->get_unit_ai())
                if (ai->stance < 4) ++votes[ai->stance];
    int best = 0;
    for (int s = 1; s < 4; ++s)
        if (votes[s] > votes[best]) best = s;
    stance = best;
    // The cast to 8 bits turns a preference of -1 into 255, which is above 8 and so casts no vote
    // later.
    for (int32_t uid : members)
        if (VOK_Static_Object* o = member_object(uid))
            if (UnitAIModule* ai = o->get_unit_ai()) ai->order_origin = static_cast<uint8_t>(preference);
}

// A null list is accepted only with a count of 0, which empties the siblings. Refused input leaves
// the old list in place.
int VOK_Formation::set_sibling_formations(const int32_t* ids, int count) {
    if (count < 0 || (count > 0 && !ids)) return 0;
    sibling_ids.assign(ids, ids + count);
    return 1;
}

int VOK_Formation::forget_sibling(int32_t sibling) {
    for (int32_t& s : sibling_ids)
        if (s == sibling) {
            // Overwritten with -1 rather than erased, so the other siblings keep their positions.
            s = -1;
            return 1;
        }
    return 0;
}

// ---- what members and unit AIs ask ----

bool VOK_Formation::is_member_in_place(int32_t unit_id) const {
    const int i = layout ? layout->place_index(unit_id) : -1;
    return i >= 0 && layout->places[static_cast<size_t>(i)].state == 3;
}

// Returns -1 both for a unit that is no member and for a member without an active order.
int VOK_Formation::get_member_order_kind(int32_t unit_id) const {
    const int i = member_index(unit_id);
    if (i < 0 || i >= static_cast<int>(member_orders.size())) return -1;
    const VOK_Formation_Member_Order& o = member_orders[static_cast<size_t>(i)];
    return o.active ? o.kind : -1;
}

// Gives 0 for a unit that is no member, the same value a new member starts with.
float VOK_Formation::speed_limit(int32_t unit_id) const {
    const int i = member_index(unit_id);
    return i < 0 || i >= static_cast<int>(requested_speeds.size()) ? 0.0f : requested_speeds[static_cast<size_t>(i)];
}

void VOK_Formation::set_member_order(int32_t unit_id, int32_t path_id, int32_t kind, const VOK_Vector3& point,
                                     float wait, float extra) {
    // Must come before the index is used: the array may be shorter than the member list.
    cover_members();
    const int i = member_index(unit_id);
    if (i < 0) return;
    VOK_Formation_Member_Order& o = member_orders[static_cast<size_t>(i)];
    // Kind -1 withdraws the order and resets the whole entry, whatever the other arguments hold.
    if (kind == -1) {
        o = {};
        return;
    }
    // The failures count is not set here, so it carries over from the entry's previous order.
    o.active = 1, o.path_id = path_id, o.kind = kind, o.point = point, o.wait_time = wait, o.extra = extra;
    if (const VOK_Moving_Object* m = member_unit(unit_id)) o.last_position = m->get_position_vector();
}

int VOK_Formation::on_flagged_path() const {
    const VOK_Waypoint_List* p = current_path();
    return p && (p->flags & 1u) ? 1 : 0;
}

// Dissolving, or order 1 on a flagged path, frees the formation even while it moves. Otherwise it
// must stand still with no path pending. With an order in hand, kind 0 is then refused, kind 1
// passes only for order 9, and other kinds pass.
int VOK_Formation::is_free_for_orders(int kind) const {
    if ((state & state_dissolving) || (order == 1 && on_flagged_path())) return 1;
    if (is_moving() || has_pending_path()) return 0;
    if (order == -1) return 1;
    return kind != 0 && (kind != 1 || order == 9) ? 1 : 0;
}

// Decides whether a member may fight, by how far that would draw it from its place in the layout.
// Without a target (-1), its present distance from the place is measured instead. A target id that
// names no object gives 0.
int VOK_Formation::may_engage(int32_t unit_id, int32_t target) const {
    const VOK_Static_Object* u = member_object(unit_id);
    if (!u) return 0;
    const VOK_Static_Object* t = target != -1 ? member_object(target) : nullptr;
    if (target != -1 && !t) return 0;
    if (!(state & state_dissolving) && !(order == 1 && on_flagged_path())) {
        if (is_moving() || has_pending_path()) return 0;
        if (order != -1 && order != 9) return 0;
    }
    // Stance 3 refuses before places are looked at, so it also holds for a unit without a place;
    // in the other stances such a unit may engage.
    if (stance == 3) return 0;
    const int i = layout ? layout->place_index(unit_id) : -1;
    if (i < 0) return 1;
    const VOK_Vector3& g = layout->places[static_cast<size_t>(i)].goal;
    const auto* m = u->master ? u->master->as_combat() : nullptr;
    float a;
    if (t) {
        // Objects use x and y on the map, while vectors keep the height in y, so the map's y is
        // compared with the goal's z.
        const float dx = t->x - g.x, dy = t->y - g.z;
        const float r = t->master ? t->master->size_x : 0.0f;
        // What remains after the target's size and the unit's range is the way it would have to
        // leave its place. A target 12 away with size 0.5 and a range of 4 leaves 7.5: too far for
        // stances 2 and 1, but within the 15 allowed otherwise.
        a = std::sqrt(dx * dx + dy * dy) - r - (m ? m->max_range : 0.0f);
    } else {
        const float dx = u->x - g.x, dy = u->y - g.z;
        a = std::sqrt(dx * dx + dy * dy) - (u->master ? u->master->size_x : 0.0f);
    }
    if (stance == 2) return a > 2.5f ? 0 : 1;
    if (stance == 1) return a > 5.0f ? 0 : 1;
    return a > 15.0f ? 0 : 1;
}

// ---- saved record ----

namespace {

// Upper limits for counts read from a record, checked before anything is allocated or skipped.
constexpr int32_t max_saved_waypoints = 4096, max_saved_siblings = 1024, max_saved_delayed = 64,
                  max_saved_extra_ids = 4;

// Writes 68 bytes for each place and 16 bytes plus 4 for each slot for a row. get_layout checks
// its counts against these sizes, so a new field must be added in both functions and in the size
// there.
void put_layout(Byte_Writer& w, const VOK_Formation_Layout& l) {
    w.i32(l.type);
    w.i32(static_cast<int32_t>(l.places.size()));
    for (const auto& p : l.places) {
        w.i32(p.unit_id);
        put3(w, p.offset);
        put3(w, p.goal);
        w.i32(p.time), w.i32(p.state), w.i32(p.row);
        put3(w, p.position);
        w.i32(p.assigned), w.i32(p.role), w.i32(p.in_use), w.i32(p.kind);
    }
    w.i32(l.assigned_count), w.i32(l.columns), w.i32(l.rows), w.i32(l.mirror);
    w.i32(static_cast<int32_t>(l.row_list.size()));
    for (const auto& r : l.row_list) {
        w.i32(static_cast<int32_t>(r.slots.size()));
        w.i32(r.index);
        for (int32_t s : r.slots)
            w.i32(s);
        w.f32(r.shortest_range), w.f32(r.depth);
    }
    w.i32(l.placement), w.i32(l.row_count);
    put3(w, l.forward_at_build);
}

// Marks the reader as failed for a NaN or infinite value. The result is also false if an earlier
// read had failed, even when v itself is fine.
bool finite_f(VOK_Data_In& in, float v) {
    if (!std::isfinite(v)) in.fail("formation: a value is not finite");
    return !in.failed();
}

std::unique_ptr<VOK_Formation_Layout> get_layout(VOK_Data_In& in) {
    auto l = std::make_unique<VOK_Formation_Layout>();
    l->type = in.i32();
    const int32_t p = in.i32();
    if (l->type < 0 || l->type > 8) in.fail("formation layout: bad type");
    // The count is tested against the limit and against what the record can hold before resize, so
    // a broken count cannot cause a huge allocation.
    if (p < 0 || p > VOK_Formation_Layout::max_places || !in.can_hold(p, 68))
        in.fail("formation layout: bad place count");
    if (in.failed()) return nullptr;
    l->places.resize(static_cast<size_t>(p));
    for (auto& pl : l->places) {
        pl.unit_id = in.i32();
        pl.offset = get3(in);
        pl.goal = get3(in);
        pl.time = in.i32(), pl.state = in.i32(), pl.row = in.i32();
        pl.position = get3(in);
        pl.assigned = in.i32(), pl.role = in.i32(), pl.in_use = in.i32(), pl.kind = in.i32();
        if (!finite3(pl.offset) || !finite3(pl.goal) || !finite3(pl.position))
            in.fail("formation layout: bad place");
        if (pl.state < 0 || pl.state > 3 || pl.role < -1 || pl.role > 3)
            in.fail("formation layout: bad place");
        if (in.failed()) return nullptr;
    }
    l->assigned_count = in.i32(), l->columns = in.i32(), l->rows = in.i32(), l->mirror = in.i32();
    const int32_t r = in.i32();
    if (r < 0 || r > VOK_Formation_Layout::max_rows || !in.can_hold(r, 16))
        in.fail("formation layout: bad row count");
    if (in.failed()) return nullptr;
    l->row_list.resize(static_cast<size_t>(r));
    for (auto& row : l->row_list) {
        const int32_t k = in.i32();
        row.index = in.i32();
        if (k < 0 || k > VOK_Formation_Layout::max_places || !in.can_hold(k, 4))
            in.fail("formation layout: bad slots");
        if (in.failed()) return nullptr;
        row.slots.resize(static_cast<size_t>(k));
        for (int32_t& s : row.slots) {
            s = in.i32();
            // A slot is an index into places or -1, so the place count read above is the upper
            // bound.
            if (s < -1 || s >= p) in.fail("formation layout: slot names no place");
        }
        row.shortest_range = in.f32(), row.depth = in.f32();
        // The shortest range may be infinite and only NaN is refused; the depth must be finite.
        if (!finite_f(in, row.depth) || std::isnan(row.shortest_range)) in.fail("formation layout: bad row");
        if (in.failed()) return nullptr;
    }
    l->placement = in.i32(), l->row_count = in.i32();
    l->forward_at_build = get3(in);
    if (l->placement < 0 || l->placement > 3 || l->row_count < 0 || l->row_count > r ||
        !finite3(l->forward_at_build))
        in.fail("formation layout: bad placement");
    // The move is needed because a conditional expression would otherwise copy the unique_ptr,
    // which cannot be copied.
    return in.failed() ? nullptr : std::move(l);
}

} // namespace

// Writes the body, then all formation fields in the order load_record expects. Capacities are not
// stored; the loader works them out from the counts.
void VOK_Formation::save(int stream) const {
    save_body(stream);
    Byte_Writer w;
    w.i32(id), w.i32(owner), w.i32(stance), w.i32(member_count());
    for (size_t i = 0; i < members.size(); ++i) {
        // Saving is const and cannot grow the arrays as cover_members does, so a member beyond
        // their end is written with a default order and no_time.
        const VOK_Formation_Member_Order o = i < member_orders.size() ? member_orders[i] : VOK_Formation_Member_Order{};
        w.i32(members[i]);
        w.i32(o.active), w.i32(o.path_id), w.i32(o.kind);
        put3(w, o.point);
        w.f32(o.wait_time), w.i32(o.failures), w.f32(o.extra);
        put3(w, o.last_position);
        w.f32(i < member_timers.size() ? member_timers[i] : no_time);
    }
    // The previous layout comes first, then the current one, each after a marker of 1 or 0.
    for (const VOK_Formation_Layout* l : {previous_layout.get(), layout.get()}) {
        w.i32(l ? 1 : 0);
        if (l) put_layout(w, *l);
    }
    w.i32(formed_mode), w.i32(chosen_type), w.u32(state);
    put3(w, centre);
    for (float v : {centre_pad, largest_size, smallest_size, spacing, shortest_range, shortest_positive_range,
                    largest_range, shortest_positive_range_2})
        w.f32(v);
    w.i32(static_cast<int32_t>(trail.points.size()));
    // Points go out from last to first, and the loader fills its vector from the back, so the
    // order in memory survives. Testing before the decrement keeps the unsigned index from
    // wrapping when the trail is empty.
    for (size_t i = trail.points.size(); i-- > 0;) {
        const auto& p = trail.points[i];
        put3(w, p.position), put3(w, p.forward), put3(w, p.up), put3(w, p.right);
    }
    w.f32(trail.length), w.f32(trail.max_length);
    w.i32(static_cast<int32_t>(role_groups.size()));
    for (const auto& g : role_groups) {
        w.i32(g.role), w.i32(static_cast<int32_t>(g.unit_ids.size()));
        for (int32_t uid : g.unit_ids)
            w.i32(uid);
        w.i32(g.reserved), w.f32(g.largest_range), w.f32(g.spacing), w.i32(g.kind_count);
        // The whole id and count tables are written whatever kind_count says, so the loader can
        // read a fixed number of entries.
        for (int32_t k : g.kind_ids)
            w.i32(k);
        for (int32_t k : g.kind_counts)
            w.i32(k);
    }
    w.i32(static_cast<int32_t>(waypoints.size()));
    for (const auto& p : waypoints)
        put3(w, p);
    w.i32(order), w.i32(target_id), w.i32(target_kind);
    w.f32(target_x), w.i32(target_height_word), w.f32(target_y);
    w.f32(target_range), w.f32(target_radius);
    w.i32(ranged_flag), w.i32(idle_phase);
    w.i32(0); // delayed orders: none in this system
    w.i32(command_serial), w.f32(steady_time);
    w.i32(static_cast<int32_t>(sibling_ids.size()));
    for (int32_t s : sibling_ids)
        w.i32(s);
    w.f32(extent);
    w.i32(static_cast<int32_t>(extra_ids.size()));
    for (int32_t e : extra_ids)
        w.i32(e);
    flush(stream, w);
}

int VOK_Formation::load(int stream) {
    VOK_Stream_In in(stream);
    const int ok = load_record(stream, in);
    // load_record stops at the first bad part with earlier fields already overwritten, so the
    // lists are emptied together. The capacity returns to 0 along with the arrays it describes.
    if (!ok) {
        // A refused record leaves an empty formation that ends at its next update.
        members.clear();
        member_orders.clear(), member_timers.clear(), requested_speeds.clear();
        member_capacity = 0;
        role_groups.clear();
        layout.reset(), previous_layout.reset();
        trail.clear();
        waypoints.clear(), sibling_ids.clear(), extra_ids.clear();
        active = 0;
    }
    return ok;
}

// Reads in the order of save and checks each count before it sizes anything. Several checks may
// fail in a row before the reader's state is tested, so values are not to be trusted until that
// test.
int VOK_Formation::load_record(int stream, VOK_Data_In& in) {
    if (!load_body(stream, in)) return 0;
    id = in.i32(), owner = in.i32(), stance = in.i32();
    const int32_t n = in.i32();
    // A member takes 56 bytes: its id, 28 bytes of order fields, two vectors counted within the
    // rest, and the timer.
    if (n < 0 || n > max_members || !in.can_hold(n, 56)) in.fail("formation: bad member count");
    if (stance < -1 || stance > 3) in.fail("formation: bad stance");
    if (in.failed()) return 0;
    members.clear();
    member_capacity = 0;
    while (member_capacity < n)
        grow_members();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t uid = in.i32();
        VOK_Formation_Member_Order& o = member_orders[static_cast<size_t>(i)];
        o.active = in.i32(), o.path_id = in.i32(), o.kind = in.i32();
        o.point = get3(in);
        o.wait_time = in.f32(), o.failures = in.i32(), o.extra = in.f32();
        o.last_position = get3(in);
        member_timers[static_cast<size_t>(i)] = in.f32();
        // Works because each id is appended only after its checks, so has_member sees the earlier
        // ones. Whether the unit exists in the world is not asked here.
        if (uid == -1 || has_member(uid)) in.fail("formation: member listed twice or none");
        if (!finite3(o.point) || !finite3(o.last_position) || !std::isfinite(o.wait_time) ||
            !std::isfinite(o.extra) || std::isnan(member_timers[static_cast<size_t>(i)]))
            in.fail("formation: bad member order");
        if (in.failed()) return 0;
        members.push_back(uid);
    }
    active = members.empty() ? 0 : 1;
    for (std::unique_ptr<VOK_Formation_Layout>* l : {&previous_layout, &layout}) {
        const int32_t present = in.i32();
        if (present != 0 && present != 1) in.fail("formation: bad layout marker");
        if (in.failed()) return 0;
        l->reset();
        if (present == 1 && !(*l = get_layout(in))) return 0;
    }
    formed_mode = in.i32(), chosen_type = in.i32(), state = in.u32();
    centre = get3(in);
    float* floats[] = {&centre_pad,     &largest_size,
                       &smallest_size,  &spacing,
                       &shortest_range, &shortest_positive_range,
                       &largest_range,  &shortest_positive_range_2};
    for (float* f : floats)
        *f = in.f32();
    if (chosen_type < -1 || chosen_type > 8 || !finite3(centre)) in.fail("formation: bad type or centre");
    for (float* f : floats)
        finite_f(in, *f);
    const int32_t tp = in.i32();
    if (tp < 0 || tp > VOK_Formation_Trail::max_points || !in.can_hold(tp, 48))
        in.fail("formation: bad trail");
    if (in.failed()) return 0;
    trail.points.assign(static_cast<size_t>(tp), {});
    // Filled from the back, mirroring the order in which save writes the trail.
    for (int32_t i = tp; i-- > 0;) {
        auto& p = trail.points[static_cast<size_t>(i)];
        p.position = get3(in), p.forward = get3(in), p.up = get3(in), p.right = get3(in);
        if (!finite3(p.position) || !finite3(p.forward) || !finite3(p.up) || !finite3(p.right))
            in.fail("formation: bad trail point");
    }
    trail.length = in.f32(), trail.max_length = in.f32();
    finite_f(in, trail.length), finite_f(in, trail.max_length);
    const int32_t gc = in.i32();
    // Roles run from 0 to 3 and none may appear twice, so four groups are the most there can be.
    if (gc < 0 || gc > 4) in.fail("formation: bad role group count");
    if (in.failed()) return 0;
    role_groups.assign(static_cast<size_t>(gc), {});
    // Collects the units of all groups, so that one listed in two groups is refused as well as one
    // listed twice in the same group.
    std::vector<int32_t> grouped;
    for (auto& g : role_groups) {
        g.role = in.i32();
        const int32_t c = in.i32();
        if (g.role < 0 || g.role > 3 || c < 0 || c > max_members) in.fail("formation: bad role group");
        for (const auto& other : role_groups)
            if (&other != &g && other.role == g.role) in.fail("formation: role listed twice");
        if (in.failed()) return 0;
        for (int32_t i = 0; i < c; ++i) {
            const int32_t uid = in.i32();
            if (!has_member(uid) || std::find(grouped.begin(), grouped.end(), uid) != grouped.end())
                in.fail("formation: role group names a unit that is no member or twice");
            grouped.push_back(uid);
            g.unit_ids.push_back(uid);
        }
        // Rebuilt by the doubling that add_to_group uses: 45 units give 20, 40, then 80.
        g.capacity = 0;
        while (g.capacity < c)
            g.capacity = g.capacity == 0 ? 20 : g.capacity * 2;
        g.reserved = in.i32(), g.largest_range = in.f32(), g.spacing = in.f32(), g.kind_count = in.i32();
        for (int32_t& k : g.kind_ids)
            k = in.i32();
        for (int32_t& k : g.kind_counts)
            k = in.i32();
        if (g.kind_count < 0 || g.kind_count > VOK_Formation_Role_Group::max_kinds)
            in.fail("formation: bad kinds");
        finite_f(in, g.largest_range), finite_f(in, g.spacing);
        if (in.failed()) return 0;
    }
    const int32_t wc = in.i32();
    if (wc < 0 || wc > max_saved_waypoints || !in.can_hold(wc, 12)) in.fail("formation: bad waypoint count");
    if (in.failed()) return 0;
    waypoints.clear();
    for (int32_t i = 0; i < wc; ++i) {
        waypoints.push_back(get3(in));
        if (!finite3(waypoints.back())) in.fail("formation: bad waypoint");
    }
    // Starts at 10 and doubles: 25 waypoints give 40, and none give 0.
    waypoint_capacity = 0;
    while (waypoint_capacity < wc)
        waypoint_capacity = waypoint_capacity == 0 ? 10 : waypoint_capacity * 2;
    order = in.i32(), target_id = in.i32(), target_kind = in.i32();
    target_x = in.f32(), target_height_word = in.i32(), target_y = in.f32();
    target_range = in.f32(), target_radius = in.f32();
    ranged_flag = in.i32(), idle_phase = in.i32();
    // The height is read as a plain integer word, so it is not part of this check.
    for (float v : {target_x, target_y, target_range, target_radius})
        finite_f(in, v);
    const int32_t dc = in.i32();
    // A delayed order is 28 bytes, the seven words skipped for each one below. They must be read
    // past, or the fields after them would be taken from the wrong place.
    if (dc < 0 || dc > max_saved_delayed || !in.can_hold(dc, 28))
        in.fail("formation: bad delayed order count");
    if (in.failed()) return 0;
    // Delayed orders belong to formed formations, which this system never makes: read past them.
    for (int32_t i = 0; i < dc * 7; ++i)
        in.i32();
    command_serial = in.i32(), steady_time = in.f32();
    finite_f(in, steady_time);
    const int32_t sc = in.i32();
    if (sc < 0 || sc > max_saved_siblings || !in.can_hold(sc, 4)) in.fail("formation: bad sibling count");
    if (in.failed()) return 0;
    sibling_ids.assign(static_cast<size_t>(sc), -1);
    for (int32_t& s : sibling_ids)
        s = in.i32();
    extent = in.f32();
    finite_f(in, extent);
    const int32_t ec = in.i32();
    if (ec < 0 || ec > max_saved_extra_ids) in.fail("formation: bad extra id count");
    if (in.failed()) return 0;
    extra_ids.assign(static_cast<size_t>(ec), -1);
    for (int32_t& e : extra_ids)
        e = in.i32();
    if (in.failed()) return 0;
    // Keeps the world's next serial above any loaded one: a loaded 12 with the world at 7 makes it
    // 13. The largest value is left out because adding 1 would overflow. This stands at the end so
    // that a refused record does not change the world's counter.
    if (world && command_serial >= world->group_command_serial && command_serial != INT32_MAX)
        world->group_command_serial = command_serial + 1;
    return 1;
}
