#pragma once
// A formation: up to 50 units of one player that move as one body. The body (VOK_Formation_Body) is a
// point with an orientation frame, a velocity and a chain of move nodes; the formation adds the
// members, their grouping by role, a layout that gives each member a place relative to the body, the
// trail of recent body positions that rows follow through turns, and the per-tick update that keeps
// every member on its place.
//
// Vectors are (map x, height, map y), as a moving object keeps its position. Offsets in a layout are
// in the formation's own frame: x forward, height, then the lateral axis (rows run along (0, 0, -1)).
// Distances are tiles, times milliseconds of world time unless said otherwise.
//
// The world keeps the formations in a ring, updates each once per tick before its owner and deletes a
// formation whose update answers false. A unit names its formation (formation_id, -1 none) and the
// formation lists its members' ids in `members` (the grid path finder reads it).
//
// Saved record (save / load through the open save stream; saved games only): the body, then the
// formation's fields and layouts as written by save(). Loading refuses (0) counts beyond their limits
// or what the stream still holds, place indices outside their layout, member ids twice and values that
// are not finite, and then leaves the formation empty.
#include "Engine/foundation/vector3.h"
#include "Engine/map/move_node.h"

#include <cstdint>
#include <memory>
#include <vector>

struct VOK_Attack_Place_List;
class VOK_Data_In;
class VOK_Game_World;
class VOK_Master_Static_Object;
class VOK_Moving_Object;
class VOK_Static_Object;
class VOK_Waypoint_List;
struct VOK_Matrix3;

// The moving point of a formation.
class VOK_Formation_Body {
  public:
    static constexpr float largest_float = 3.4028235e38f;
    static constexpr int32_t flag_moved = 0, flag_new = 1;

    VOK_Formation_Body();
    virtual ~VOK_Formation_Body();
    VOK_Formation_Body(const VOK_Formation_Body&) = delete;
    VOK_Formation_Body& operator=(const VOK_Formation_Body&) = delete;

    // frame and motion
    void set_position(float px, float height, float py);
    // 0 and nothing changes when forward and up are not near perpendicular (|dot| > 0.05) or not
    // finite; else right = up x forward, all three normalised, the target frame (and with both the
    // current frame too) set, flag 0 set.
    int set_orientation(const VOK_Vector3& new_forward, const VOK_Vector3& new_up, int both);
    void set_speed_limit(float limit) { speed_limit_value = limit; }
    float get_speed_limit() const { return speed_limit_value; }
    int set_turn(float radius, float speed);
    void set_spin(float value);
    bool is_moving() const;
    void halt();
    void halt_and_clear_path();
    // One tick of motion: the path step, then the position moves by the velocity along the target
    // frame, which becomes the current frame.
    virtual int move_update(int advance);
    virtual void end_tick();
    bool test_flag(int32_t n) const { return n >= 0 && n < 32 && (flags & (1u << n)) != 0; }
    void set_flag(int32_t n, int on);

    // path chain
    bool has_pending_path() const;
    void drop_finished_nodes();
    VOK_Waypoint_List* current_path() const;
    bool on_last_leg() const;
    // Signed angle from reference to direction about the height axis; with limit at most time x turn
    // rate.
    float turn_angle_to(const VOK_Vector3& direction, const VOK_Vector3& reference, float time,
                        int limit) const;
    // 0 the step does not reach the goal, 1 it passes it and brings the mover closer (step >= 0.1),
    // 2 reached.
    static int step_test(const VOK_Vector3& goal, const VOK_Vector3& from, const VOK_Vector3& next);
    void rotate_target_frame(float angle);

    // saved record; load answers 0 for a refused record
    void save_body(int stream) const;
    int load_body(int stream, VOK_Data_In& in);

    // the world the body moves in (paths, tick time); none for a loose body
    VOK_Game_World* world = nullptr;

    // fields, in record order
    VOK_Vector3 position;
    VOK_Vector3 forward{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f}, right{0.0f, 0.0f, -1.0f};
    VOK_Vector3 next_position;
    VOK_Vector3 target_forward{1.0f, 0.0f, 0.0f}, target_up{0.0f, 1.0f, 0.0f},
        target_right{0.0f, 0.0f, -1.0f};
    // along target right, target up, target forward
    VOK_Vector3 velocity;
    VOK_Vector3 acceleration;
    VOK_Vector3 spare_a, spare_b;
    float turn_radius = 0.0f;
    float turn_speed = largest_float;
    float turn_rate = largest_float;
    float spin_value = 0.0f;
    float full_turn_time = largest_float;
    std::unique_ptr<VOK_Move_Node> head;
    uint32_t flags = 2;
    float speed_limit_value = 0.0f;
    int32_t path_attempts = 0;
    // the unit paths are searched for
    int32_t lead_id = -1;

  protected:
    float tick_seconds() const;
    // Walks the node chain: searches the route to the waypoint in force for the lead unit (within the
    // owner's search budget when advance is 1), then steers towards it (formation_route.cpp).
    virtual int path_step(int advance);
};

// A member's own movement while it leaves the body's shape: a detour path or a wait.
struct VOK_Formation_Member_Order {
    int32_t active = 0;
    int32_t path_id = -1;
    int32_t kind = -1; // -1 none, 0 detour, 2 wait
    VOK_Vector3 point;
    float wait_time = 0.0f;
    int32_t failures = 0;
    float extra = 0.0f;
    VOK_Vector3 last_position;
};

// The members of one role.
struct VOK_Formation_Role_Group {
    static constexpr int max_kinds = 50;
    int32_t role = -1;
    std::vector<int32_t> unit_ids; // count = size; capacity below
    int32_t capacity = 0;
    int32_t reserved = 0;
    float largest_range = 0.0f;
    float spacing = 0.0f;
    int32_t kind_count = 0;
    int32_t kind_ids[max_kinds] = {};
    int32_t kind_counts[max_kinds] = {};
};

struct VOK_Formation_Place {
    int32_t unit_id = -1;
    VOK_Vector3 offset, position, goal;
    int32_t time = 0;
    int32_t state = 0; // 0 approaching, 1 reaching this step, 2 reached, 3 settled
    int32_t row = 0;
    int32_t assigned = 0;
    int32_t role = -1;
    int32_t kind = -1;
    int32_t in_use = 0;
    int32_t placed = 0;
};

struct VOK_Formation_Row {
    std::vector<int32_t> slots; // place indices, -1 empty
    int32_t index = 0;
    float shortest_range = 0.0f;
    float depth = 0.0f;
};

class VOK_Formation;

// The places of one formation type.
class VOK_Formation_Layout {
  public:
    static constexpr int32_t max_places = 2500, max_rows = 2500;

    int build_rows(VOK_Formation& f, int column_shape, int staggered, int flank);
    int build_box(VOK_Formation& f);
    int build_phalanx(VOK_Formation& f);
    int build_horde(VOK_Formation& f);
    int build_plan(VOK_Formation& f);
    int place_all(VOK_Formation& f, int* reassigned, int from_column);
    void assign_nearest(VOK_Formation& f);
    void assign_from_column(VOK_Formation& f, const VOK_Formation_Layout* previous);
    void refresh_row_ranges(VOK_Formation& f);
    // Rows from equal x offsets (within 1e-7), in order of first appearance; at most 50 of 50.
    void rows_from_offsets();
    // u points on the square [lo, hi] (x, lateral) with spacing s; grows the square when u points do
    // not fit. Points beyond 40 are not given (the caller splits larger groups).
    static int square_points(float lo[2], float hi[2], int u, float s, float out[][2]);
    void clear_units();
    int place_index(int32_t unit_id) const;

    int32_t type = 0;
    std::vector<VOK_Formation_Place> places; // size = place count
    int32_t assigned_count = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t mirror = 0;
    std::vector<VOK_Formation_Row> row_list; // size = row capacity
    int32_t row_count = 0;
    int32_t placement = 0; // 0 rows along the trail, 1 rotated offsets, 2 about the target, 3 unrotated
    VOK_Vector3 forward_at_build{1.0f, 0.0f, 0.0f};

  private:
    void position_place(VOK_Formation& f, VOK_Formation_Place& p, const VOK_Vector3& at,
                        const VOK_Matrix3& rotation, int rotate, int32_t now);
    int build_members(VOK_Formation& f, int plan);
};

// Recent body positions, newest last.
class VOK_Formation_Trail {
  public:
    struct Point {
        VOK_Vector3 position, forward, up, right;
    };
    // Points a trail keeps at most however short its segments (saved trails are refused beyond it).
    static constexpr int32_t max_points = 4096;
    void append(const VOK_Vector3& p, const VOK_Vector3& fwd, const VOK_Vector3& upv, const VOK_Vector3& rgt);
    // The point d behind the newest one; 0 when the trail is shorter or has fewer than 2 points.
    int point_at(float d, VOK_Vector3* out_point, VOK_Vector3* out_forward, VOK_Vector3* out_right) const;
    void clear();

    std::vector<Point> points;
    float length = 0.0f;
    float max_length = 0.0f;
};

class VOK_Formation : public VOK_Formation_Body {
  public:
    static constexpr int32_t max_members = 50;
    static constexpr float no_time = 3.4028235e38f;
    // the most objects the members' sightings list
    static constexpr int32_t max_seen = 50;
    // The formation types (VOK_Formation_Type); saved and sent as their 32-bit values.
    enum Type : int32_t {
        type_horde = 0,
        type_column = 1,
        type_line = 2,
        type_box = 3,
        type_phalanx = 4,
        type_plan = 5,
        type_user = 6,
        type_staggered = 7,
        type_flank = 8,
    };
    // state flags
    static constexpr uint32_t state_layout_dirty = 0x2, state_target_reached = 0x8, state_engage_start = 0x10,
                              state_dissolving = 0x20, state_on_their_own = 0x40,
                              state_relayout_deferred = 0x80, state_new_move = 0x100, state_slow = 0x200,
                              state_leader_chosen = 0x400;

    // The names the system shows for the types 0..8; "" beyond.
    static const char* type_name(int32_t type);
    // The game layer's protected flag of a master type (type code 70); none in the engine.
    static int (*protected_flag)(const VOK_Master_Static_Object* master);

    // construction (the world's create_formation draws the idle phase)
    explicit VOK_Formation(VOK_Game_World* world = nullptr);
    ~VOK_Formation() override;

    // membership
    static int role_of(const VOK_Static_Object* unit, const VOK_Static_Object* target);
    static float size_of(const VOK_Static_Object* unit);
    static bool is_horde_class(int object_class);
    int add_member(int32_t unit_id, int32_t target_id);
    virtual int remove_member(int32_t unit_id);
    int has_member(int32_t unit_id) const;
    int member_index(int32_t unit_id) const;
    void release_all_members();
    int32_t member_count() const { return static_cast<int32_t>(members.size()); }
    VOK_Formation_Role_Group* group_of_role(int32_t role);

    // type and stance
    int set_type(int32_t type);
    void adopt_majority_type();
    static int32_t majority_type_of(VOK_Game_World* world, const int32_t* ids, int count);
    void refresh_stance(int32_t preference);
    void set_stance(int32_t new_stance) { stance = new_stance; }
    int set_sibling_formations(const int32_t* ids, int count);
    int forget_sibling(int32_t sibling);
    static int test_flag_bit(uint32_t word, int n) { return n >= 0 && n < 32 ? ((word >> n) & 1u) : 0; }
    static uint32_t clear_flag_bit(uint32_t word, int n) {
        return n >= 0 && n < 32 ? word & ~(1u << n) : word;
    }

    // what a member's movement asks
    virtual bool moves_as_one() const { return formed_mode != 0; }
    virtual bool is_member_in_place(int32_t unit_id) const;
    virtual int get_member_order_kind(int32_t unit_id) const;
    virtual float speed_limit(int32_t unit_id) const;
    void set_member_order(int32_t unit_id, int32_t path_id, int32_t kind, const VOK_Vector3& point,
                          float wait, float extra);

    // what the unit AI asks
    virtual int is_free_for_orders(int kind) const;
    virtual int on_flagged_path() const;
    virtual int may_engage(int32_t unit_id, int32_t target_id) const;
    // A member reports that the attacker damaged it; the engine formation takes note of nothing (0).
    virtual int notify_attack(int32_t unit_id, int32_t value1, int32_t attacker, int32_t value3,
                              int32_t value4) {
        (void)unit_id, (void)value1, (void)attacker, (void)value3, (void)value4;
        return 0;
    }
    int rotate_by(float angle) const {
        (void)angle;
        return 0;
    }
    int about_face() const { return 0; }

    // layout
    int choose_layout(int32_t type);
    int32_t automatic_type() const;
    int32_t nearest_member_for_place(const VOK_Vector3& point, int32_t role, int32_t kind,
                                     const int32_t* skip, int skip_count) const;

    // per tick
    virtual bool update();
    void end_tick() override;
    void arrange(int check_all);
    void choose_leader();
    void recompute_orientation();
    void reanchor(float ahead);
    void steer_member(int32_t unit_id, int index, VOK_Formation_Place& place);
    // 1 when an object other than the members stands on the member's straight line to the point.
    int member_line_blocked(VOK_Moving_Object* m, const VOK_Vector3& to);
    // 1 when the straight line from `from` to `to` enters a tile whose terrain the member may not stand on.
    static int crosses_closed_terrain(VOK_Moving_Object* m, const VOK_Vector3& from, const VOK_Vector3& to);
    // A path round what blocks the member's line to its place, given as its member order.
    void detour_member(VOK_Moving_Object* m, int index, VOK_Formation_Place& place);

    // group orders (move, waypoints, stop)
    int move_to(VOK_Static_Object* target, float tx, float ty, float range, int follow, int clear_target,
                int follow_special);
    int add_waypoint(float wx, float wy);
    int stop();
    int update_move_order(int* relayout);

    // group orders on a target (formation_orders.cpp): 1 when an order was set up, else 0 and the
    // formation stays as it was
    // The members' task on the target (or point) decides: a move, an engage, a work order, or, for
    // horde-class members only, each member on its own.
    int order_target(VOK_Static_Object* target, float tx, float ty);
    // The body approaches the target; members already in reach leave at once.
    int engage(VOK_Static_Object* target, float tx, float ty);
    // The body goes to the target (or point); on arrival every member takes its task there.
    int work_on(int32_t code, VOK_Static_Object* target, float tx, float ty, float range);
    // Every member gets its own order at once; the formation ends at its next update.
    int move_individually(int32_t code, VOK_Static_Object* target, float tx, float ty, float range);
    // The per-tick steps of an engage (order 9) and of a work order: 1 ends the formation.
    int update_engage_order(int* relayout);
    int update_other_order(int* relayout);
    // The existing ids (with a unit AI) stop and attack the target, leaving the formation when remove
    // is 1.
    void send_members_at(const int32_t* ids, int count, int32_t target, int remove);
    // Each place's unit leaves the formation and attacks the place's target, walking first round
    // the outlines between it and its place.
    void send_members_to_targets(const VOK_Attack_Place_List& places);

    // saved record
    void save(int stream) const;
    int load(int stream);

    // helpers for the members
    VOK_Static_Object* member_object(int32_t unit_id) const;
    VOK_Moving_Object* member_unit(int32_t unit_id) const;
    int32_t now() const;
    float member_speed(int32_t unit_id) const;

    // the world's view
    int32_t id = -1;
    int32_t owner = -1; // the player number
    int32_t mode = 0;
    // Members count as in formation only while it is set; it falls to 0 when the last member leaves.
    uint8_t active = 1;
    std::vector<int32_t> members;

    // fields, in record order
    int32_t stance = -1;
    int32_t member_capacity = 0;
    std::vector<VOK_Formation_Member_Order> member_orders; // member_capacity entries
    std::vector<float> member_timers;                      // member_capacity entries
    std::vector<float> requested_speeds;                   // member_capacity entries; not saved
    int32_t command_serial = -1;
    std::vector<int32_t> sibling_ids;
    std::unique_ptr<VOK_Formation_Layout> previous_layout;
    std::unique_ptr<VOK_Formation_Layout> layout;
    int32_t formed_mode = 0;
    int32_t chosen_type = 0;
    uint32_t state = state_new_move;
    VOK_Vector3 centre;
    float centre_pad = 0.0f;
    float largest_size = 0.0f, smallest_size = 0.0f;
    float spacing = 0.0f;
    float shortest_range = 0.0f;
    float shortest_positive_range = 0.0f, largest_range = 0.0f, shortest_positive_range_2 = 0.0f;
    float extent = 0.0f;
    VOK_Formation_Trail trail;
    std::vector<VOK_Formation_Role_Group> role_groups;
    std::vector<VOK_Vector3> waypoints;
    int32_t waypoint_capacity = 0;
    int32_t order = -1;
    int32_t target_id = -1;
    int32_t target_kind = -1;
    float target_x = 0.0f;
    int32_t target_height_word = 0;
    float target_y = 0.0f;
    float target_range = 0.0f;
    float target_radius = 0.0f;
    int32_t ranged_flag = 0;
    int32_t idle_phase = 0;
    float steady_time = 0.0f;
    std::vector<int32_t> extra_ids;
    std::vector<int32_t> seen_ids;

  private:
    void add_to_group(int32_t unit_id, int32_t role);
    void remove_from_groups(int32_t unit_id);
    void recount_kinds(VOK_Formation_Role_Group& g) const;
    void clear_target();
    // The target of an order on it: kind 1, its position, range plus extra, its radius; without a
    // target the point.
    void record_target(const VOK_Static_Object* target, float tx, float ty, float range, float extra);
    // Places round the target for the ids (margin), then each unit goes to its place or, when none
    // was made, at the target.
    void attack_from_places(const int32_t* ids, int count, VOK_Static_Object* target, float margin);
    // A path round the outlines from the unit to the point (the unit and the target ignored) that the
    // unit follows first on its next move; 1 when it has one, else 0 and no path is kept.
    int prepare_detour(VOK_Moving_Object* m, const VOK_Vector3& to, int32_t target_id);
    void refresh_roles(int32_t target);
    void reset_timers();
    bool grow_members();
    // The member arrays cover every listed member (the world and tools may fill `members` directly).
    void cover_members();
    // Takes the object out of the formation; a unit that walks only for it stops where it is.
    void let_go(VOK_Static_Object* o);
    void clear_member_order(int index);
    int load_record(int stream, VOK_Data_In& in);
};

using VOK_Formation_Type = VOK_Formation::Type;
