#pragma once
// The per-unit intelligence between the orders a unit receives and the actions it carries out: the
// order (7xx), the activity (6xx), the target, the stance, pursuers, recent orders and objects given
// up on for a while. Orders arrive queued or immediate; notifications (5xx) are batched and handled in
// the per-tick update, which also runs the periodic decisions and the idle search.
//
// Stances: 0 Aggressive, 1 Defend, 2 StandGround, 3 NoAttack (the default).
// Random draws (shared generator): three at construction (think time, idle threshold, think
// interval), one per re-drawn idle threshold or think interval, one and a reseed per area scan.
//
// Saved record: see save(); loading refuses (VOK_Data_In::fail) counts beyond what the record can hold
// or max_saved_records, more than 8 history entries, an idle base below 2 and floats that are not
// finite, and leaves the module as its constructor made it but for the fields read before the refusal.
#include "Engine/behaviour/id_array.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Static_Object;
class VOK_Combat_Object;
class VOK_Player;
class VOK_Game_World;
class VOK_Waypoint_List;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Formation;
class VOK_Tile_Object_Index;
class VOK_Visible_Object_Lists;
struct VOK_Target_Table;

// A queued order: nine 32-bit words.
struct VOK_Order_Record {
    int32_t issuer = -1;
    int32_t code = -1;
    int32_t parameter = -1;
    int32_t target_id = -1;
    int32_t target_kind = -1;
    float x = -1.0f, y = -1.0f, z = -1.0f;
    float range = 0.0f;
};

// A queued notification: six 32-bit words.
struct VOK_Notification_Record {
    int32_t from = -1;
    int32_t to = -1;
    int32_t code = -1;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};

// One remembered order, newest first in the history.
struct VOK_Order_History_Entry {
    int32_t order = -1;
    int32_t activity = -1;
    uint32_t time = 0;
    float own_x = 0.0f, own_y = 0.0f, own_z = 0.0f;
    int32_t target_id = -1;
    int32_t target_category = -1;
    float target_x = 0.0f, target_y = 0.0f, target_z = 0.0f;
};

struct VOK_Ignored_Entry {
    int32_t id = -1;
    uint32_t expiry = 0;
};

class UnitAIModule {
  public:
    static constexpr int history_capacity = 8;
    static constexpr int32_t max_saved_records = 4096;
    static constexpr int log_size = 1024;
    // The bytes of the shortest saved record: no queued records, pursuers, path, history or ignored.
    static constexpr size_t min_saved_size = 168;

    // A unit AI for the unit; both queues start with room for record_capacity records.
    UnitAIModule(VOK_Static_Object* unit, int32_t record_capacity);
    UnitAIModule(const UnitAIModule&) = delete;
    UnitAIModule& operator=(const UnitAIModule&) = delete;

    // virtual operations, in slot order
    virtual ~UnitAIModule();
    virtual void save(VOK_Data_Out& out) const;
    virtual void load(VOK_Data_In& in);
    virtual VOK_Player* get_player() const;
    virtual int order(int32_t issuer, int32_t code, int32_t target, int32_t kind, float x, float y, float z,
                      float range, int immediate, int push_current, int32_t parameter);
    virtual int notify(int32_t from, int32_t to, int32_t code, int32_t value1, int32_t value2,
                       int32_t value3);
    virtual int tell_player(int32_t from, int32_t to, int32_t code, int32_t value1, int32_t value2,
                            int32_t value3);
    virtual int tell_player_record(const VOK_Notification_Record& record);
    virtual void scan_area(float x, float y, int report);
    virtual int is_listed_class(int object_class) const;
    virtual int can_resume_order(int32_t code) const;
    virtual int is_hostile_activity(int32_t code) const;
    virtual int32_t find_best_value(float* out_value);
    virtual int32_t find_weakest(float* out_value);
    virtual int32_t find_nearest_pursuer(float* out_distance);
    virtual int32_t find_matching_object(int object_class, int relation, int state, int master_id, int limit,
                                         int32_t* out_value);
    virtual int32_t find_target(int list_kind, int32_t id, int limit, int32_t* out_value);
    virtual int find_explore_spot(float* out_x, float* out_y, int avoid);
    virtual void log(const char* format, ...) const;
    virtual int can_attack(const VOK_Static_Object* target) const;
    virtual int accepts_neutral_class(int object_class) const;
    virtual int end_activity(int keep_order);
    virtual int attack(int32_t target, int force);
    virtual int attack_reachable(int32_t target);
    virtual int gather(int32_t target, int force);
    virtual int work(int32_t target, int force);
    virtual int convert(int32_t target, int force);
    virtual int heal(int32_t target, int force);
    virtual int repair(int32_t target, int force);
    virtual int build(int32_t target, int force);
    virtual int take_over(int32_t target, int force);
    virtual int explore(int x, int y, int force);
    virtual int enter(int32_t target, int force);
    virtual int unload_here(int force, float x, float y);
    virtual int unload_at(float x, float y, float z, int force);
    virtual int move_to_point(float x, float y, float z, float range, int force, int extra);
    virtual int move_to_object(int32_t target, float range, int force);
    virtual int move_next_to(int32_t target, int force);
    virtual int move_near_point(float x, float y, float z, int force);
    virtual int move_to_reachable_point(float x, float y, float z, int no_closer, int force);
    virtual int flee(int force, int32_t object);
    virtual int follow(int32_t target, float range, int force);
    virtual int guard_object(int32_t target, float range, int force);
    virtual int guard_point(float x, float y, float range, int force);
    virtual int attack_at(int32_t target, int x, int y, int force);
    virtual int explore_alternate(int x, int y, int force);
    virtual int is_target_class(int object_class) const;
    virtual int32_t target_type_for_kind(int object_class) const;
    virtual int threatens(int32_t unit_id, int mode) const;
    virtual void set_stance(uint8_t new_stance);
    virtual const char* stance_name(uint8_t code) const;
    virtual int may_pursue(int32_t object) const;
    virtual int32_t sighting_value() const;
    virtual int execute_order(const VOK_Order_Record& record, int32_t index);
    virtual int process_notification(const VOK_Notification_Record& record, int32_t elapsed);
    virtual int search_and_attack(int check, int ignored);
    virtual int idle_search(int check, int extra);
    virtual int think();
    virtual int resume_work();
    // The ids the last area scan found with the relation (0 nature, 1 self, 2 ally, 3 neutral, 4 enemy),
    // as a copy: callers act on the objects while they walk it.
    virtual std::vector<int32_t> scan_list(int relation) const;

    // non-virtual operations
    VOK_Static_Object* get_unit() const { return unit; }
    int32_t get_order() const { return order_code; }
    void set_order(int32_t code, int keep_previous);
    void set_activity(int32_t code) {
        previous_activity = activity;
        activity = code;
    }
    int32_t get_activity() const { return activity; }
    int32_t get_target_id() const { return target_id; }
    int32_t get_target_kind() const { return target_kind; }
    int32_t get_previous_target_kind() const { return previous_target_kind; }
    int update(int32_t elapsed);
    void clear_target();
    void set_target_position(int32_t id, float x, float y, float z);
    void set_target(int32_t id, int32_t kind, float x, float y, float z);
    void reset_idle_timer();
    void set_think_interval(uint32_t milliseconds);
    void flush_notifications() { end_notifications(0); }
    void end_notifications(int32_t elapsed);
    // Asks idle own and allied units within 3 tiles that can reach the attacker to attack it.
    void request_help(int32_t attacker);
    // Passes a damage notice (500 or 527) to the unit's formation.
    void notify_formation(const VOK_Notification_Record& record);
    void alert_owner();
    int has_queued_order(int32_t code) const;
    int is_idle_alerted() const;
    int ignore_for(int32_t id, uint32_t expiry);
    int queue_order(int32_t issuer, int32_t code, int32_t target, int32_t kind, float x, float y, float z,
                    float range, int front, int32_t parameter);
    int queue_notification(int32_t from, int32_t to, int32_t code, int32_t value1, int32_t value2,
                           int32_t value3);
    VOK_Static_Object* find_object(int32_t id) const;
    int has_path() const { return path != nullptr; }
    int follow_path();
    // Moves away from the object (and the other pursuers) by range less the distance, at least 1.5,
    // keeping the current attack queued in front; without force only within 0.9 x range.
    int flee_from(int32_t object, float range, int force);
    // Stores a spot in the ring of eight spots the explore search may avoid.
    int add_avoid_spot(int x, int y);
    int path_is_one_way() const;
    int path_runs_back() const;
    void clear_waypoints();
    int remember_order(int32_t code, int32_t activity_code, float own_x, float own_y, float own_z,
                       int32_t target, float target_x, float target_y, float target_z);
    int32_t find_own_order_target() const;
    int tile_visibility(int x, int y) const;
    // The target category of an object class (-1 none).
    static int target_category(int object_class);

    // target choice (unit_ai_targets.cpp)
    // The object to attack around (x, y): ranked by kill time, distance and recent orders, path-tested;
    // -1 when none. The table of the last choice stays readable through last_choice().
    int32_t choose_target(float x, float y, float z, float distance_limit, int plain, int path_flag,
                          const int32_t* extra_ids, int extra_count, int class_group, int keep_current,
                          int restriction);
    float search_radius() const;
    // Appends to ids (up to maximum) the scanned objects of the owner p (-1 any; 0 nature objects of
    // class 5) that are not listed yet.
    void collect_ids(int32_t p, int32_t* ids, int32_t* count, int32_t maximum);
    // The path tests of the target choice: kind 0 the route search to within range of the object, kind
    // 1 the short route around the outlines. Tests and benchmarks stand in for the map's search here.
    virtual int path_test(int32_t id, float range, int kind);
    // The shared scan state of one unit update: reset_scan forgets the last scan and empties the world's
    // scan lists; scan_owner_count is the number of distinct owners the last matching search saw.
    static void reset_scan(VOK_Game_World* world);
    static int scan_owner_count();
    static const VOK_Target_Table& last_choice();

    // read access for the tests and tools
    const std::vector<VOK_Order_Record>& orders() const { return order_queue; }
    const std::vector<VOK_Notification_Record>& notifications() const { return notification_queue; }
    const std::vector<VOK_Order_History_Entry>& history() const { return order_history; }
    const std::vector<VOK_Ignored_Entry>& ignored_entries() const { return ignored; }
    const VOK_Id_Array& pursuer_ids() const { return pursuers; }
    int add_pursuer(int32_t id) { return pursuers.add_unique(id); }
    // Sets the waypoint path the unit follows (owned).
    void set_path(std::unique_ptr<VOK_Waypoint_List> new_path, int32_t index);
    const VOK_Waypoint_List* get_path() const { return path.get(); }

    // fields, in declaration order
    VOK_Static_Object* unit = nullptr;
    int32_t extra_id = -1;
    int32_t unit_class = -1;
    std::vector<VOK_Order_Record> order_queue;
    std::vector<VOK_Notification_Record> notification_queue;
    int32_t order_code = -1;
    int32_t order_parameter = -1;
    int32_t activity = -1;
    int32_t target_id = -1;
    int32_t target_kind = -1;
    float target_x = -1.0f, target_y = -1.0f, target_z = -1.0f;
    float order_range = 2.0f;
    int32_t guard_id = -1;
    int32_t previous_order = -1;
    int32_t previous_activity = -1;
    int32_t previous_target_id = -1;
    int32_t previous_target_kind = -1;
    std::vector<VOK_Order_History_Entry> order_history;
    uint32_t think_time = 0;
    VOK_Id_Array pursuers{10};
    float avoid_spots[8][2] = {};
    int32_t avoid_spot_next = 0;
    int32_t last_batch_time = 0;
    uint32_t idle_elapsed = 0;
    uint32_t idle_threshold = 0;
    uint32_t idle_base = 3000;
    int32_t path_search_countdown = 2000;
    uint32_t alert_elapsed = 0;
    uint32_t alert_threshold = 1000;
    float last_position[3] = {-1.0f, -1.0f, -1.0f};
    int32_t last_position_reserved = -1;
    float sight = 1.0f;
    std::vector<int32_t> target_classes;
    uint8_t attack_hold = 0;
    uint8_t stance = 3;
    float anchor_x = 0.0f, anchor_y = 0.0f;
    float seconds_since_sighting = 0.0f;
    uint8_t enemies_seen = 0;
    int32_t watch_value = -1;
    std::unique_ptr<VOK_Waypoint_List> path;
    int32_t path_index = 0;
    uint32_t think_interval = 0;
    int32_t found_target = -1;
    uint8_t order_origin = 0;
    uint8_t self_targeted = 0;
    std::vector<VOK_Ignored_Entry> ignored;

    // The queues' capacities: they double when full (a capacity of 0 grows to 1).
    int32_t order_capacity = 0;
    int32_t notification_capacity = 0;

  protected:
    // A resource that is used up keeps its place on the map and in the discovered lists; offered as the
    // next target it would send the unit to it over and over. Met by a search of the lists, it leaves
    // the searched list (true) and the search goes on as if it had not been there.
    static bool drop_used_up(VOK_Visible_Object_Lists* lists, const VOK_Static_Object* object, int list);
    // The world's tile object index, whose result lists are the scan lists; none without a map.
    static VOK_Tile_Object_Index* scan_index(VOK_Game_World* world);
    VOK_Game_World* world() const;
    uint32_t world_time() const;
    // Idle threshold draw: r mod (B / 2) + 3B / 4 for base B (3B / 4 below 2, r still drawn).
    uint32_t draw_idle_threshold();
    void redraw_idle_threshold_if_marked();
    // Release a path order: when the order is 711 or 733, re-draw a marked idle threshold and lower the
    // path search countdown to 2000.
    void release_path_order();
    void drop_order();
    VOK_Formation* formation() const;
    int unit_state() const;
    bool unit_busy() const;
    float max_range() const;
    // The unit's move order to the point (a new move action made its only action); 1 when taken.
    int order_unit_move(float x, float y, float z, float range, int force);
    void remove_order_at(int32_t index);
    // Aims at the object: its position and class; one that vanished gives (0, 0, 0) and kind -1, or
    // the kind kept with vanished_kind_kept.
    void aim_at_object(int32_t id, int vanished_kind_kept);
    // Aims at the point (id -1, kind kept); the previous target is recorded.
    void aim_at_point(float x, float y, float z);
    // An activity on an object under the same rule: refused without force while the activity is
    // already the code; else the unit's order on the target, and when it answers 1 the activity and the
    // aim at the target.
    int start_on_object(int32_t code, int (VOK_Combat_Object::*unit_order)(int32_t, int), int32_t target,
                        int force);
    // The unit's move order (the walk flag is extra): the fighting level's, else through the list.
    int unit_move_to_point(float x, float y, float z, float range, int force, int extra);

    // notification handling
    bool owner_is_computer() const;
    bool restricted_by_formation() const;
    void refresh_anchor();
    // Clears the target and ends the activity (keeping an order that is not the activity's own).
    void stop_activity();
    // Keeps a copy of the unit's path while it follows a waypoint order, then attacks; the order is
    // dropped when the attack starts. 1 when it started.
    int answer_attack(int32_t attacker);
    int handle_damage(const VOK_Notification_Record& record, int32_t elapsed);
    int handle_failed(const VOK_Notification_Record& record);
    int handle_done(const VOK_Notification_Record& record);
    int handle_target_lost(const VOK_Notification_Record& record);
    int handle_no_path(const VOK_Notification_Record& record);
    // After a search that found nothing new for order 700: a human player's unit stops; a computer
    // player's unit walks to the target's last point and forgets its order.
    void give_up_target();
    // The end of the order's own action or of the activity's, shared by 505 and 507.
    int end_of_action(const VOK_Notification_Record& record);
};
