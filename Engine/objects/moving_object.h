#pragma once
// The level of the object chain that moves (type code 30): a facing angle that turns facet by facet,
// a precise position with a heading and a side vector, an optional motion record (speed along the
// heading and its acceleration), the chain of move orders with the shared paths it follows, and the
// waypoints the player gave. Units, animals and projectiles derive from it.
//
// Vectors of this level hold the map y third and the height second: (x, height, y).
//
// Saved record (after the animated record): trail distance, tick velocity (3 floats), facing angle,
// last turn time, four reserved int32, player-ordered, path wait count and on-ground bytes, the move
// chain (count, then the nodes last to first, 44 bytes each), the prepared path (flag, node), the
// motion record (flag, velocity and acceleration), position vector, heading, side vector, last moved
// time, the user waypoints (count, points), teleport pending, pending position, teleport count.
// Loading refuses counts beyond the bytes left or the caps below, and any float that is not finite.
#include "Engine/foundation/vector3.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/animated_object.h"
#include "Engine/objects/query_scratch.h"

#include <cstdint>
#include <memory>

class VOK_Move_Node;
class VOK_Particle_System;
class VOK_Master_Moving_Object;

// What a moving update gives (callers keep it as the number).
enum VOK_Move_Update : int {
    move_going = 0,  // moving or waiting
    move_failed = 1, // the move ended without arriving
    move_arrived = 2,
};

// The outline search's answers (VOK_Obstruction_Grid::find_path) as the moving level reads them.
enum VOK_Route_Result : int32_t {
    route_in_range = 0, // already within range; the list is left alone
    route_complete = 1,
    route_partial = 2,
    route_none = 3,
    route_bad_input = 4,
};

// Velocity and acceleration; the third component of each is the scalar along the heading.
struct VOK_Motion_Vectors {
    VOK_Vector3 velocity;
    VOK_Vector3 acceleration;
};

class VOK_Moving_Object : public VOK_Animated_Object {
  public:
    static constexpr float pi_f = 3.1415927f;
    static constexpr float two_pi_f = 6.2831855f;
    static constexpr int32_t max_user_waypoints = 1024;
    static constexpr int32_t max_saved_chain = 4096;
    static constexpr int32_t ignore_capacity = VOK_Ignore_List::capacity;
    static constexpr int32_t hit_capacity = VOK_Query_Scratch::hit_capacity;
    static constexpr int32_t blocker_capacity = VOK_Query_Scratch::blocker_capacity;

    VOK_Moving_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z, int run);
    explicit VOK_Moving_Object(VOK_Game_World* world);
    ~VOK_Moving_Object() override;

    int setup_moving(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);
    // Every field of the level back to its start value but the on-ground byte and pending position.
    void reset();

    // overrides of the lower levels
    void recycle_in(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z) override;
    int update() override;
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    void save(VOK_Data_Out& out) const override;
    void relink_after_load() override;
    // Trails and terrain effects, the edge clamp, then the static move; keeps the position vector.
    float set_position(float new_x, float new_y, float new_z) override;
    float set_height(float ground) override;
    void set_sprite(VOK_Sprite* new_sprite) override;
    void change_master(VOK_Master_Static_Object* new_master) override;
    void upgrade_master(VOK_Master_Static_Object* new_master) override;
    void rotate_facets(int delta) override;
    VOK_Static_Object* create_dead_object() override;
    float max_speed() const override;
    int has_velocity() const override;
    int get_player_ordered() const override { return player_ordered; }
    int can_stand_at(float at_x, float at_y) override;
    void stop_and_clear_moves() override;
    int order_move(VOK_Static_Object* target, float to_x, float to_y, float to_z) override;

    // facing
    void set_angle(float angle) override;
    float get_angle() const { return facing_angle; }
    bool is_moving() const { return current_speed() > 0.0f; }
    // The facet count used for turning arithmetic: the sprite's, at least 8.
    int facet_count() const;
    void update_facet();
    // Signed facets to turn to face the object (or, without one, the point); 0 without facets.
    float angle_to_object(const VOK_Static_Object* target, float px, float py) const;
    bool turn_towards(const VOK_Static_Object* target, float px, float py);
    void turn_by(float angle);
    // Nothing for a direction without ground length or that is not finite.
    void set_orientation(const VOK_Vector3& direction, const VOK_Vector3& up);
    using VOK_Static_Object::set_orientation;

    // motion
    VOK_Vector3 get_velocity() const;
    void set_velocity(const VOK_Vector3& v);
    VOK_Vector3 get_acceleration() const;
    void set_acceleration(const VOK_Vector3& a);
    float get_speed() const { return motion ? motion->velocity.z : 0.0f; }
    void set_speed(float v);
    float get_accel() const { return motion ? motion->acceleration.z : 0.0f; }
    void set_accel(float a);
    void move_forward(float distance);
    void teleport(const VOK_Vector3& p);
    void stop_moving();
    float limit_speed(float v, float a, float dt);
    float max_speed_on(int terrain) const;
    VOK_Vector3 desired_direction(const VOK_Vector3& from, const VOK_Vector3& to) const;
    float turn_limit(const VOK_Vector3& heading_now, const VOK_Vector3& desired, float dt, int* clamped) const;
    // 1 the step reaches or passes the waypoint near enough, 2 it passes it, 0 it ends short.
    static int step_check(const VOK_Vector3& waypoint, const VOK_Vector3& position, const VOK_Vector3& next);
    float turn_radius() const;
    void set_speed_toward(const VOK_Vector3& waypoint, int turn_clamped);
    VOK_Vector3 next_position(const VOK_Vector3& direction, float dt) const;
    void set_tick_velocity(float vx, float vy, float vz) { tick_velocity = VOK_Vector3(vx, vy, vz); }
    // The moving mark of the object's outline: 16 while it has a velocity.
    void mark_moving();
    void clear_speed() { speed = 0.0f; }
    // Clears the movement step a failed walk left (the first reserved value), nothing else.
    void reset_move_state() { reserved[0] = 0; }
    int show_move_sprite_1();
    int show_move_sprite_2();
    int show_standing_sprite();

    // user waypoints
    const VOK_Vector3* get_user_waypoint(int32_t i) const;
    int add_user_waypoint(float wx, float wy, float wz);
    void clear_user_waypoints() { user_waypoint_count = 0; }
    void free_user_waypoints();
    int32_t get_user_waypoint_count() const { return user_waypoint_count; }

    // collision and free spots
    int can_stand_at_with(float at_x, float at_y, const int32_t* ids, int32_t count);
    // 1 when the terrain of the point's tile lets this unit stand there (objects not counted).
    int can_stand_on_terrain(float at_x, float at_y) const;
    // The outlines across the rectangle from..to, in the object's world's scratch until its next query;
    // none for a null object or one outside a world.
    static VOK_Obstruction_Hits query_obstructions(VOK_Obstruction_Grid* grid, VOK_Moving_Object* object,
                                                   const VOK_Vector3& from, const VOK_Vector3& to,
                                                   const int32_t* ids, int32_t id_count, int mark,
                                                   float size_factor);
    static void smooth_path(VOK_Moving_Object* object, VOK_Waypoint_List* path);
    bool find_free_tile(int x0, int y0, int x1, int y1, int* out_x, int* out_y);
    bool is_free_reachable_tile(int tx, int ty);
    int move_to_free_spot(int x0, int y0, int x1, int y1);
    // Told to leave the rectangle (map tiles, inclusive corners as floats): ordered to the nearest
    // standable point outside it, candidates in a fixed order; nothing when outside or none found.
    virtual int leave_rectangle(float x0, float y0, float x1, float y1);

    // move orders and path following
    int addMove(int32_t target_id, float to_x, float to_y, float to_z, float range, int cyclic, int back_and_forth,
                int32_t start_index, int one_way);
    VOK_Move_Update intelligentMovementUpdate();
    int set_move_path(VOK_Waypoint_List* path, int32_t target_id, float range, int32_t mode);
    // A detour of at least 2 points that the next move on target_id (any move for -1) follows first,
    // then for modes other than 2 a two-point leg from its first to its last point; a move on another
    // target drops it.
    int set_prepared_path(VOK_Waypoint_List* path, int32_t target_id, float range, int32_t mode);
    void set_move_delay(float seconds);
    VOK_Waypoint_List* copy_current_path(int32_t* out_index);
    float distance_to_path_from(float px, float py, float pz);
    float distance_to_path();
    bool path_loops();
    float movement_checksum();
    int canPath(float to_x, float to_y, float to_z, float range, int32_t target_id, float* out_length);
    int canPathToObject(int32_t target_id, float range, float* out_length);
    // The short route around the outlines to the target (ignoring it and id 0): 1 when in range or a
    // complete route exists, with its length in out_length; 0 otherwise or without the target.
    int canPath(int32_t target_id, float range, float* out_length);
    // The grid search to the target's tile, objects of master type through_type (of player
    // through_owner, -1 any) counted passable; with through_type other than -1 the ids of those met go
    // to ids. 0 without the target or when the zones of the two tiles are not joined; else the search's
    // result.
    int canPathWithObstructions(int32_t target_id, float range, float* out_length, int32_t through_owner,
                                int32_t through_type, int32_t* ids, int32_t* id_count, int32_t capacity);
    // The grid search into list with up to five terrain numbers (-1 none) passable for this search
    // only; 0 for a tile off the map or without a list.
    int canPathWithAdditionalPassability(int tile_x, int tile_y, float range, int32_t target_id,
                                         float* out_length, const int32_t extra[5], VOK_Waypoint_List* list);
    // A new list holding the grid search's route to the tile (complete or not); none for a tile off the
    // map or in a zone not joined to the object's.
    std::unique_ptr<VOK_Waypoint_List> path_to_point(int tile_x, int tile_y, float range, int32_t target_id);
    int canLinePath(float x0, float y0, float x1, float y1, float range);
    // The first tile of terrain a or b on the line from (x0, y0) to (x1, y1) that this object can
    // stand on; with a carrier given, only a tile the carrier lies alongside counts
    // (`VOK_Static_Object::lies_alongside`). 1 when found, its tile written out.
    int firstTileAlongLine(float x0, float y0, float x1, float y1, int* out_x, int* out_y, int terrain_a,
                           int terrain_b, int demand_passable, VOK_Static_Object* alongside = nullptr);
    VOK_Move_Node* get_move_chain() const { return move_chain.get(); }
    const VOK_Vector3& get_position_vector() const { return position; }
    const VOK_Vector3& get_heading() const { return heading; }
    uint32_t get_last_moved_time() const { return static_cast<uint32_t>(last_moved_time); }
    void set_player_ordered(uint8_t value) { player_ordered = value; }
    // The lists the queries of this object fill: its world's; null outside a world.
    VOK_Query_Scratch* query_scratch() const;

    // the record's fields the other levels, the loaders and the tools read or set
    float get_trail_distance() const { return trail_distance; }
    const VOK_Vector3& get_tick_velocity() const { return tick_velocity; }
    // The angle alone, as a scenario's placement gives it (set_angle also turns the facet).
    void set_facing_angle(float angle) { facing_angle = angle; }
    void set_last_turn_time(float t) { last_turn_time = t; }
    uint8_t get_on_ground() const { return on_ground; }
    void set_on_ground(uint8_t value) { on_ground = value; }
    uint8_t get_path_wait_count() const { return path_wait_count; }
    void set_heading(const VOK_Vector3& h) { heading = h; }
    const VOK_Vector3& get_side() const { return side; }
    VOK_Move_Node* get_prepared_path() const { return prepared_path.get(); }
    void drop_prepared_path();

  protected:
    const VOK_Master_Moving_Object* moving_master() const;
    VOK_Obstruction_Grid* movement_grid() const;
    int32_t terrain_mask(VOK_Obstruction_Grid* grid) const;
    int terrain_under() const;
    bool has_outline() const;
    VOK_Waypoint_List* head_path() const;
    void random_facing();
    // Terrain leave, enter and step effects of a move just made.
    void place_particles(float old_x, float old_y, float old_z, bool was_on_ground, const VOK_Tile* old_tile);
    // The trail from the position now towards the new one (a move about to be made).
    void place_trail(float nx, float ny, float nz);
    VOK_Particle_System* particle_system() const;

  private:
    // fields, in record order
    float trail_distance = 0.0f;
    VOK_Vector3 tick_velocity;
    float facing_angle = 0.0f;
    float last_turn_time = 0.0f;
    uint8_t on_ground = 0;
    int32_t reserved[4] = {0, 0, -1, -1};
    uint8_t player_ordered = 0;
    uint8_t path_wait_count = 0;
    std::unique_ptr<VOK_Vector3[]> user_waypoints;
    int32_t user_waypoint_count = 0;
    int32_t user_waypoint_capacity = 0;
    VOK_Vector3 position;
    VOK_Vector3 heading{1.0f, 0.0f, 0.0f};
    VOK_Vector3 side{0.0f, 0.0f, -1.0f};
    std::unique_ptr<VOK_Move_Node> move_chain;
    std::unique_ptr<VOK_Move_Node> prepared_path;
    std::unique_ptr<VOK_Motion_Vectors> motion;
    int32_t last_moved_time = 0;
    int32_t teleport_pending = 0;
    VOK_Vector3 pending_position;
    int32_t teleport_count = 0;

    // Whether the zone map of the terrain restriction joins the object's tile and this one.
    bool zones_joined(int tile_x, int tile_y);
    int grid_search(int tile_x, int tile_y, float range, int32_t target_id, float* out_length,
                    int32_t through_owner, int32_t through_type, VOK_Waypoint_List* list);
    int route_search(VOK_Move_Node* head, VOK_Waypoint_List* path, float goal_distance, float target_distance,
                     VOK_Static_Object* target, int* searches, VOK_Move_Update* result);
    bool advance_head(VOK_Move_Node* head, VOK_Waypoint_List* path, float target_distance);
    bool segment_end(float target_distance);
    void steer(const VOK_Vector3& direction, const VOK_Vector3& p, bool advancing);
    void end_move(VOK_Move_Node* head);
    float target_distance_of(VOK_Static_Object* target) const;
};

// A new moving object of the master type (a pooled one for temporary types).
VOK_Static_Object* vok_make_moving_object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y,
                                          float z);
