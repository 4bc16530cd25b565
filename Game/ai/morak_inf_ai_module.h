#pragma once
// A computer player's information module: its memory of the world (objects seen, explored tiles,
// fights, what other players were seen to own), the resource sites it knows with their distances to
// drop sites, its placement records and wall lines, attack notes, the rule script's goals, doctrine,
// random number and tribute tables, and the learning file that carries a scenario's knowledge to its
// next play. The computer player object owns one and runs its update on each of its own updates.
//
// Saved block (save / load; the computer player's block from saved-game sub-version 2.1): doctrine,
// random number, 75 goals, the tribute tables interleaved (player 1..8, column 0..3: total, memory),
// the four resource type lists (count, ids), map width, height, a reserved value; the seen records
// (capacity, then each in its 39-byte form); the placement records (capacity, 8 bytes each); the two
// wall lines; the events (capacity 25, 24 bytes each); six id lists (seen, unit, special, defend, own
// building, own object); 1600 own type counts; own building count; the exploration map; last and
// previous placement; learning flag and file name (length, characters); 48 sector values; the four
// site capacities, four site counts, then each kind's site records (23 bytes each); 16 reserved
// values; four drop-site minimum distances and four closest site ids; forest tile count; attack
// flags A and B (9 bytes each); forage too far and resource found (food, nova, metal, carbon);
// recount time; 696 category counts; basic building, building and other object counts (8 each);
// unexplored check and drop-site refresh times; the attack notes (count, 44 bytes each). Loading
// checks every count and value against the bytes left and what play can reach.
#include "Engine/ai/byte_map.h"
#include "Engine/ai/growable_array.h"
#include "Engine/ai/inf_ai_module.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MORAK_PlayerAI;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Map;
class VOK_Master_Static_Object;
class VOK_Player;
class VOK_Static_Object;
struct VOK_Wall_Run_List;

// An object the player has seen, as it was then.
struct MORAK_Seen_Record {
    int32_t id = -1;
    int16_t type = -1;
    int16_t object_class = -1;
    uint8_t x = 0, y = 0, z = 0, owner = 0;
    int16_t hit_points = 0;
    int32_t value = 0;
    uint8_t flag = 0;
    float damage = 0.0f, interval = 0.0f, range = 0.0f;
    uint32_t time_seen = 0xFFFFFFFFu;
    int32_t holds_units = 0;
    bool used() const { return id != -1; }
};

// A fight: a rectangle of tiles, the two players, when.
struct MORAK_Event_Record {
    int32_t used = -1;
    uint8_t kind = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, attacker = 0, attacked = 0, pad = 0;
    int16_t value = 0;
    uint8_t flag = 0, pad2 = 0;
    uint32_t time = 0;
    int32_t extra = 0;
};

// A remembered resource object of one kind (0 food, 1 carbon, 2 metal, 3 nova).
struct MORAK_Site_Record {
    int32_t id = -1;
    uint8_t x = 0, y = 0, times_chosen = 0, pad = 0;
    int32_t weighted_distance = 255;
    uint8_t hold = 0, gone = 0, drop_distance = 255, kind = 255;
    int32_t drop_site = -1;
    int32_t danger_time = -1;
};

// A planned, placed, failed or cleared building site.
struct MORAK_Placement_Record {
    int32_t type = -1;
    uint8_t state = 0, x = 0, y = 0, pad = 0;
};

// A straight piece of a wall line, x0 <= x1.
struct MORAK_Wall_Segment {
    int32_t plain = 0, wall_type = -1, gates = 0, tiles = 0, unexplored = 0, missing = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct MORAK_Wall_Line {
    // A line without tiles reads complete.
    int32_t enabled = 0, gates = 0, long_segments = 0, completed = 100, total = 0, unexplored = 0,
            missing = 0;
    int32_t position = 0, reserved = 0;
    std::vector<MORAK_Wall_Segment> segments;
    // Sums, percentage and long segments from the segments.
    void recompute();
};

// An attack on one of the player's objects: victim and attacker positions (x, height, y).
struct MORAK_Attack_Note {
    int32_t victim = -1;
    float victim_pos[3] = {};
    int32_t attacker = -1, attacker_owner = -1, range = 5;
    float attacker_pos[3] = {};
    uint32_t time = 0;
};

// What a learning file holds; see morak_learning_file.h.
struct MORAK_Learning_Data;
struct MORAK_Target_Group;
struct MORAK_Group_Summary;
struct MORAK_Target_Table;
class MORAK_Target_Paths;
class VOK_Game_World;

// A building the construction module is to put up: type, name, position, size; forward marks a
// building near a target player's town.
struct VOK_Construction_Item {
    int32_t type = -1;
    std::string name;
    float x = -1.0f, y = -1.0f, z = 0.0f;
    float size_x = 1.0f, size_y = 1.0f, size_z = 1.0f;
    int32_t forward = 0;
};

// Where a building-site search stands between calls (the caller keeps one per pending building).
struct MORAK_Placement_State {
    int32_t type = -1;
    float size = 0.0f;
    std::string name;
    int32_t builder = -1;
    int32_t continuing = 0;
    int32_t best_x = -1, best_y = -1, best_score = -1;
    int32_t column = 0;
    int32_t random_value = 0;
    // A copy of the plan item being placed (kept here, so the caller's item need not outlive the search).
    VOK_Construction_Item plan_item;
    int32_t has_plan_item = 0;
    int32_t target_player = -1;
    int32_t zone = -1;
    int32_t centre_x = 0, centre_y = 0;
    int32_t outer[4] = {}, inner[4] = {};
    // grid: pass (0..5, 8 complete), the column cursor, the resource pass's kind and record
    int32_t pass = 0, cursor = 0, kind = 0, record = 0;
    // The painting of the shared grid this search relies on (another search's repaint restarts it).
    uint64_t grid_stamp = 0;
    int32_t category = 0, forward = 0;
};

// The placement score grid the computer players of one world share (the world owns it), and which
// painting of it is in there: 0 none yet, every new search takes the next. Beside it the two crowding
// grids of the landing searches, a 50 x 50 window each, painted and read within one search.
struct MORAK_Placement_Grid {
    static constexpr int size = 255;
    static constexpr int crowd_size = 50;
    VOK_Byte_Map grid{size, size, 0};
    uint64_t painting = 0;
    VOK_Byte_Map crowd_objects{crowd_size, crowd_size, 0}, crowd_events{crowd_size, crowd_size, 0};
    // Each crowding grid's largest cell as painted last.
    uint8_t crowd_objects_max = 0, crowd_events_max = 0;
};
// The stamp of a loaded search whose grid was not saved: it matches no painting, so the search
// starts its grid again, as it would have after another player's repaint.
constexpr uint64_t placement_stamp_stale = UINT64_MAX;

// A search in progress as the saved game holds it (name at most 255 characters); the load refuses
// a state the search could not have reached (cursors off the grid, an unknown pass, a bad size).
void save_placement_state(VOK_Data_Out& out, const MORAK_Placement_State& state);
bool load_placement_state(VOK_Data_In& in, MORAK_Placement_State& state);

class MORAK_InfAIModule : public VOK_InfAIModule {
  public:
    static constexpr int goal_count = 75;
    static constexpr int players = 8;
    static constexpr int categories = 87;
    static constexpr int type_count = 1600;
    static constexpr int explore_size = 255;
    static constexpr int seen_start = 500, placement_start = 200, event_capacity = 25, site_start = 100;
    // Growth of the doubling arrays that play can reach (500 x 2^10 records and so on).
    static constexpr int32_t seen_max = seen_start << 10, placement_max = placement_start << 10,
                             site_max = site_start << 12;
    static constexpr int32_t note_max = 1 << 16;
    // Notes older than this are read by no search and leave the list.
    static constexpr uint32_t note_keep_ms = 900000;
    static constexpr size_t learning_name_max = 255;

    // Draws the four first times (recount, unexplored check, drop-site refresh, town threats).
    explicit MORAK_InfAIModule(MORAK_PlayerAI* owner);
    ~MORAK_InfAIModule() override;
    MORAK_InfAIModule(const MORAK_InfAIModule&) = delete;
    MORAK_InfAIModule& operator=(const MORAK_InfAIModule&) = delete;

    void set_owner(MORAK_PlayerAI* owner) { owner_ = owner; }
    // ---- map size and points
    int read_map_size();
    // A map size given by the player's set-up (clamped to 0..255, the exploration map's size).
    void set_map_size(int width, int height);
    int get_map_width();
    int get_map_height();
    int map_width() const { return map_width_; }
    int map_height() const { return map_height_; }
    int clamp_point(int& x, int& y);
    void offset_point(float x, float y, int& out_x, int& out_y, float offset);

    // ---- the periodic update and the player's objects
    int update();
    void object_gained(VOK_Static_Object* object);
    void object_lost(int32_t id);

    // ---- object memory
    int remember_object(VOK_Static_Object* object, int from_ally);
    int remember_object_by_id(int32_t id);
    MORAK_Seen_Record* write_seen_record(int32_t id, int type, int object_class, int x, int y, int z,
                                         int owner, int hit_points, int32_t value, int flag, float damage,
                                         float interval, float range, VOK_Static_Object* object);
    MORAK_Seen_Record* find_seen_record(int32_t id);
    int32_t seen_capacity() const { return static_cast<int32_t>(seen_.size()); }
    const std::vector<MORAK_Seen_Record>& seen_records() const { return seen_; }
    int count_remembered_near(int player, int x, int y, int radius) const;
    int count_remembered_owned_by(int record_owner, int current_owner) const;
    void count_object(const MORAK_Seen_Record& record);
    void recount_players(int own_player, uint32_t oldest);
    static int get_category(int type, int object_class);
    int get_player_category_count(int player, int type) const;
    int get_basic_building_count(int player) const;
    int get_building_count(int player) const;
    int get_other_object_count(int player) const;
    static int is_unit_class(int object_class);
    static int is_building_class(int object_class);
    const VOK_Growable_Array& seen_ids() const { return seen_ids_; }
    const VOK_Growable_Array& unit_ids() const { return unit_ids_; }
    const VOK_Growable_Array& special_ids() const { return special_ids_; }
    const VOK_Growable_Array& defend_ids() const { return defend_ids_; }
    const VOK_Growable_Array& own_objects() const { return own_objects_; }
    const VOK_Growable_Array& own_buildings() const { return own_buildings_; }
    int32_t own_type_count(int type) const { return type >= 0 && type < type_count ? own_types_[type] : 0; }
    int32_t own_building_count() const { return own_building_count_; }

    // ---- exploration map and sectors
    // Sets the cell to 0 inside the map.
    void mark_explored(int x, int y);
    int is_explore_candidate(int x, int y) const;
    // Marks every explored cell of the clamped rectangle that the player does not see now with 2.
    void mark_stale(int x0, int y0, int x1, int y1);
    void take_explored_tiles(int count);
    // Marks every explored cell of the unit's zone that the player does not see now with 2.
    void mark_zone_stale(int32_t unit_id);
    // A tile to explore near (x, y) for the unit (morak_inf_ai_scout.cpp): a square spiral outward
    // from a random direction, ending once it has stepped off all four edges. The first tile the
    // player does not see, whose cell is unexplored (or stale, except for siege units), that lies in
    // the unit's zone and where it can stand, decides: with a path to it, it is the target and its
    // cell becomes 0; without, its cell becomes 1 and the target is a corner of the sector with the
    // least of explored tiles + a draw below 100 + 25 per attack suffered. 1 with a target; 0 (the
    // unit's zone marked stale) when no tile is left.
    int find_explore_target(int32_t unit_id, int x, int y, int* out_x, int* out_y);
    // A remembered enemy object to scout for the unit: the nearest record of another player (not
    // nature) on an unexplored cell (or off the map) in the unit's zone. With a path to it its cell
    // becomes 0 and the answer is 1 with its tile; without, its cell becomes 1 and the answer is 0.
    int find_remembered_enemy_to_scout(int32_t unit_id, int* out_x, int* out_y);
    // The kaldrite the unit should fetch: among the remembered class-28 objects alive on ground the
    // player has seen or explored, lying free, in the unit's zone and no Monk group's target, the least
    // (remembered enemies within 5 tiles + 1) x distance. The records looked at take the object's
    // tile. Null when none.
    MORAK_Seen_Record* find_kaldrite_to_fetch(int32_t unit_id);
    // The market the unit should trade with: the remembered market (type 84, then 530) of another
    // player who does not count the own player as enemy, whose trade with the own market of its type
    // nearest to it is worth at least trade_value_min, nearest the unit. Null when none.
    static constexpr float trade_value_min = 0.1f;
    MORAK_Seen_Record* find_trade_market(int32_t unit_id);
    void take_whole_map();
    const VOK_Byte_Map& exploration_map() const { return explore_; }
    // Sector (column, row) counters: 0 explored tiles, 1 attacks suffered, 2 attacks made.
    int32_t sector_value(int column, int row, int which) const;

    // ---- events
    int record_event(int kind, int x0, int y0, int x1, int y1, int attacking, int attacked, int value,
                     int flag, uint32_t time, int32_t extra);
    int record_point_event(int kind, int x, int y, int attacking, int attacked, int value, int flag,
                           uint32_t time, int32_t extra);
    const std::vector<MORAK_Event_Record>& events() const { return events_; }

    // ---- resource sites
    static int site_kind_of_class(int object_class);
    int add_site(VOK_Static_Object* object);
    // Distance to the nearest drop site of the player that accepts the site (largest float and -1
    // when none).
    float drop_distance(VOK_Static_Object* site, int include_main, int32_t& drop_site);
    void refresh_drop_distances(int kind);
    void recompute_closest_site(int kind);
    int set_site_hold(int kind, int32_t site_id, int hold);
    void refresh_resource_found();
    // An own object was attacked: every site within 6 tiles of it is in danger now, unless the attack
    // came near the town's main building from something other than a tower-like building.
    void note_site_attack(int32_t attacked_id, int32_t attacker_id);
    // Clears the list, then adds every remembered enemy object, alive (or being built) with hit
    // points, whose range reaches (x, y).
    void collect_covering_enemies(float x, float y, VOK_Growable_Array& out) const;
    void compute_forage_too_far();
    void compute_nursery_headroom();
    int32_t site_count(int kind) const {
        return kind >= 0 && kind < 4 ? static_cast<int32_t>(sites_[kind].size()) : 0;
    }
    const MORAK_Site_Record* site(int kind, int index) const;
    int32_t dropsite_min_distance(int kind) const { return kind >= 0 && kind < 4 ? min_drop_[kind] : -1; }
    int32_t closest_site(int kind) const { return kind >= 0 && kind < 4 ? closest_site_[kind] : -1; }
    // Resource found by resource number (0 food, 1 carbon, 2 metal, 3 nova): 0 or 1.
    int32_t resource_found(int resource) const;
    int32_t forage_too_far() const { return forage_too_far_; }
    int32_t nursery_headroom() const { return nursery_headroom_; }
    // The powered-area value (1000) and the count of own buildings that need power, stand outside
    // every powered area and are no drop site: the third step of the update.
    void count_unpowered_buildings();
    // Whether this player's buildings of the master type need power: the type's power test, while a
    // power source can cover a tile for the player (its own or a player's that counts it an ally:
    // power radius, attribute 18, or the class-61 radius, attribute 30, of 1 or more). Where nothing
    // can be powered no building waits for power, and its placement takes no power category.
    int needs_power(const VOK_Master_Static_Object* master) const;
    // Whether a power source of this player or of a player counting it an ally has a radius of 1 or more.
    bool power_can_reach() const;
    int32_t powered_area_value() const { return powered_area_; }
    int32_t unpowered_building_count() const { return unpowered_; }
    int32_t forest_tile_count() const { return forest_tiles_; }
    void add_resource_type(int kind, int type);

    // ---- placement records
    static int get_placement_category(int type, int needs_power);
    int set_placement_record(int type, int x, int y, int state);
    int update_placement_record(int type, int x, int y, int state);
    int placed_near(int type, int x, int y, int d) const;
    // The object's footprint rectangle in tiles.
    static void get_footprint(float x, float y, float radius, int& x0, int& y0, int& x1, int& y1);
    const std::vector<MORAK_Placement_Record>& placement_records() const { return placements_; }

    // ---- wall lines
    // Wall line 0 or 1 from the perimeter's runs (the list is emptied); other line numbers ignored.
    void set_wall_line(int line, VOK_Wall_Run_List&& runs);
    void enable_wall_line(int line);
    int get_gate_count(int line) const;
    int get_wall_completed_percentage(int line) const;
    int get_wall_invisible_percentage(int line) const;
    int get_wall_tiles_left(int line) const;
    // One evaluation step over the line under the cursor. count_tiles counts a segment's tiles still
    // unexplored (u) and still needing wall (m); without it the exploration map decides u and m
    // stays as it was.
    using Line_Tile_Counter = void (*)(void* context, int x0, int y0, int x1, int y1, int* unexplored,
                                       int* missing);
    void evaluate_wall_step(Line_Tile_Counter count_tiles = nullptr, void* context = nullptr);
    // Index of the first segment with no unexplored and some missing tiles, -1 none.
    int find_wall_segment(int line) const;
    // Records the wall type ordered for a segment.
    void set_segment_wall_type(int line, int segment, int type);
    // The gate's master type and point, -1 none.
    int find_gate_site(int line, int* segment, float* x, float* y, int reserve);
    const MORAK_Wall_Line* wall_line(int line) const {
        return line >= 0 && line < 2 ? &lines_[line] : nullptr;
    }

    // ---- attack notes and flags
    void add_attack_note(int32_t victim_id, int32_t attacker_id);
    const std::vector<MORAK_Attack_Note>& attack_notes() const { return notes_; }
    int set_attack_flag_a(int player, int value);
    int set_attack_flag_b(int player, int value);
    int attack_flag_a(int player) const { return player >= 0 && player <= 8 ? flags_a_[player] : 0; }
    int attack_flag_b(int player) const { return player >= 0 && player <= 8 ? flags_b_[player] : 0; }

    // ---- goals, doctrine, tribute, unit lines
    int get_goal(int index) const { return index >= 0 && index < goal_count ? goals_[index] : -1; }
    int set_goal(int index, int value);
    int32_t doctrine = -1;
    int32_t random_number = -1;
    // Tribute per player 1..8 and resource number (0 food, 1 carbon, 2 metal, 3 nova); 0 outside.
    int32_t get_tribute_total(int player, int resource) const;
    int32_t get_tribute_memory(int player, int resource) const;
    // Adds to both tables (saturating); rows are players 1..8.
    void add_tribute(int player, int resource, int amount);
    void clear_tribute_memory(int player, int resource);
    void set_tribute(int player, int resource, int32_t total, int32_t memory);
    // Unit lines: lines[n] is line n's master types in upgrade order; line_of gives a type's line.
    struct Unit_Lines {
        std::vector<std::vector<int32_t>> lines;
        std::vector<int32_t> line_of;
    };
    void set_unit_lines(const Unit_Lines* lines) { unit_lines_ = lines; }
    int get_unit_line(int type) const;
    int first_type_of_line(int line) const;
    int next_type_in_line(int type) const;
    int first_available_type_of_line(int line) const;
    int best_type_of_line(int line) const;

    // ---- learning files
    // "learn\\<scenario><person>.<player>", or "learn\\default.<player>" without a scenario; empty
    // when the name would not be a bare file name.
    static std::string learning_file_name(const char* scenario, const char* person, int player);
    // Forms the name and reads the file from the player's data folder; a missing, damaged or
    // other-sized file is ignored. 1 when one was read.
    int load_learning_file(const char* scenario);
    // The same with the person's name given (world-run's is empty).
    int load_learning_file(const char* scenario, const char* person);
    int set_learning_flag(int value);
    int32_t learning_flag() const { return learning_flag_; }
    const std::string& learning_name() const { return learning_name_; }
    // Writes the learning file now when the flag is 1 and this module formed the name itself (a name
    // read from a saved game is kept and saved again, but names no file to write); 1 when written.
    int write_learning_file();
    void fill_learning_data(MORAK_Learning_Data& data) const;
    // Takes a learning file's contents (records events and seen records again, sites, lists).
    int take_learning_data(const MORAK_Learning_Data& data);
    int32_t learned_events() const { return learned_events_; }
    int32_t learned_seen() const { return learned_seen_; }

    // ---- saved form
    int save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);
    // What the update keeps between refreshes that later choices read (the town threats' time and
    // their three lists), saved after the computer player's tail from sub-version 2.5; a block
    // without it leaves the lists empty until the next refresh, whose time is drawn anew.
    void save_search_state(VOK_Data_Out& out) const;
    bool load_search_state(VOK_Data_In& in);

    uint32_t recount_time() const { return recount_time_; }
    uint32_t unexplored_check_time() const { return unexplored_time_; }
    uint32_t drop_refresh_time() const { return drop_time_; }
    uint32_t town_threat_time() const { return threat_time_; }
    // The town threat lists: enemy units other than civilians, and enemy civilians, near the main building.
    const VOK_Growable_Array& town_threat_units() const { return threat_units_; }

    // ---- town threats (morak_inf_ai_town.cpp)
    // The enemy buildings and the enemy civilians seen in the town at the last refresh.
    const VOK_Growable_Array& town_threat_buildings() const { return threat_buildings_; }
    const VOK_Growable_Array& town_threat_civilians() const { return threat_siege_; }
    // Lists the town threats now (the update does it every 15 s).
    void refresh_town_threats_now() { refresh_town_threats(); }
    // The enemy building in the town the unit should attack: the best of the building's priority
    // less 10 per tile of distance and 0.2 per hit point; a civilian only takes on shooting buildings
    // no other threat covers. Gone, dead and spent buildings leave the list. -1 when none.
    int32_t choose_town_threat(int32_t unit_id);
    // 1 when a living threat building or threat unit (other than the object) can shoot at it.
    int is_covered_by_threat(int32_t object_id) const;

    // ---- target evaluation and landing points (morak_inf_ai_targets.cpp)
    // The seen record of the object the group should attack (target player -1: any but player 0),
    // -1 none. While a search is unfinished the group's flag 64 stays set and its resume index holds
    // where the path tests stopped; start_ms is the caller's clock at the start of its update.
    int32_t evaluate_targets(int target_player, MORAK_Target_Group& group, uint32_t start_ms, int* same_zone,
                             int reserved, int transport_available, int* needs_transport);
    // 0 when the units stand in different zones, mix water and land units or none exists.
    int summarize_group(const int32_t* ids, int count, MORAK_Group_Summary& out);
    // Rates the object for the group's members and adds it to the table while there is room (the
    // covering enemies are the table's list); 1 when added.
    int add_target_candidate(int record_index, VOK_Static_Object* target,
                             const std::vector<VOK_Static_Object*>& members, const MORAK_Group_Summary& group,
                             int same_zone);
    void score_target_candidates();
    void order_target_candidates();
    // The player's nearest object of master type 104 above a fifth of its full hit points, -1 none.
    int32_t find_nearest_sound_104(float x, float y);
    // A landing point for the transport unit carrying the object, near the record's tile (within the
    // radius c): a beach tile where the unit stands, in its zone and the object's; the best of a draw
    // below 3c + the distance to the record + c when the unit reaches it, less the crowding there.
    int find_landing_near_record(float x, float y, float* out_x, float* out_y, int32_t record_id, int radius,
                                 int32_t unit_id, int32_t object_id);
    // A landing point near a remembered site (a seen record for a class-18 object, else a resource
    // site of the object's kind): the least of the distances to the site and to (site_x, site_y), the
    // radius more when the unit does not reach it, and the crowding there.
    int find_landing_near_site(float x, float y, float* out_x, float* out_y, int site_x, int site_y,
                               int32_t site_id, int radius, int32_t unit_id, int32_t object_id);
    // Paints the two crowding grids over the 50 x 50 window around (x, y), kept on the map: one for
    // each remembered enemy object over the 5 x 5 tiles around it, and one for each fight of the own
    // player over its rectangle widened by 2 tiles.
    void paint_crowding(int x, int y);
    // The crowding at a tile of the window painted last: c x (remembered enemies there / the most
    // anywhere in the window) + c x (own fights there / the most anywhere); 0 outside the window or
    // where a grid is empty.
    float crowding_at(int x, int y, int c);
    // The path questions' answerer (null: the engine's path finders).
    void set_target_paths(MORAK_Target_Paths* paths) { target_paths_ = paths; }
    // The candidate table the computer players of the player's world share (a module outside a game
    // world keeps its own).
    MORAK_Target_Table& target_table();
    // 1 when the shared table holds this module's unfinished search of that number.
    int holds_target_search(uint64_t search);
    // The shared table as a saved game holds the search this module left unfinished in it: the
    // statistics, the candidates, their order and the avoid areas.
    void save_target_table(VOK_Data_Out& out);
    // Takes a saved table into the shared table as this module's search (its new number in *search),
    // whose path tests resume at resume_index; refuses counts, indexes and values a search cannot
    // leave (the shared table stays as it was).
    bool load_target_table(VOK_Data_In& in, uint64_t* search, int32_t resume_index);
    // The world's line table (its named type groups by number) as this module's unit lines.
    static Unit_Lines unit_lines_of(const VOK_Game_World& world);
    // Takes the world's line table again (it is taken on first use when no table was given).
    void take_world_unit_lines();

  private:
    struct No_Draw {};
    // The empty state without the four draws (a block is read into it).
    MORAK_InfAIModule(No_Draw, MORAK_PlayerAI* owner);
    VOK_Player* player() const;
    int own_number() const;
    uint32_t now() const;
    VOK_Static_Object* object(int32_t id) const;
    int strategic_number(int n) const;
    int32_t& category_count(int player, int category) { return category_counts_[player - 1][category]; }
    void count_sector(int x0, int y0, int x1, int y1, int attacked, int attacking);
    void refresh_town_threats();
    // A tile taken as explored: counted in its sector, its cell set to 0, and its objects remembered
    // (all of them, else those the player sees now or that show in the fog). The tile's terrain when
    // it holds trees, else -1.
    int explore_tile(VOK_Map& map, int x, int y, int w, int h, bool remember_all);
    void unexplored_check();
    // A corner (drawn) of the sector with the smallest explored count + a draw below 100 + 25 per
    // attack suffered (the first on ties); always 1.
    int choose_explore_sector(int* out_x, int* out_y);
    bool visible_now(int x, int y) const;
    void refresh_for_drop_site(int type);
    void update_minimum(int kind, int index);
    MORAK_Site_Record* find_site(int kind, int32_t id);
    void drop_old_notes();

    MORAK_PlayerAI* owner_;
    VOK_Growable_Array farms_taken_;
    int32_t goals_[goal_count];
    int32_t nursery_headroom_ = 0;
    int32_t tribute_total_[players][4] = {};
    int32_t tribute_memory_[players][4] = {};
    int32_t map_width_ = -1, map_height_ = -1, reserved_ = 0;
    std::vector<MORAK_Seen_Record> seen_;
    VOK_Growable_Array seen_ids_, unit_ids_, special_ids_, defend_ids_;
    VOK_Byte_Map explore_{explore_size, explore_size, 255};
    VOK_Growable_Array own_objects_, own_buildings_;
    std::vector<int32_t> own_types_ = std::vector<int32_t>(type_count, 0);
    int32_t own_building_count_ = 0;
    int32_t last_place_[2] = {-1, -1}, previous_place_[2] = {-1, -1};
    std::vector<MORAK_Placement_Record> placements_;
    int32_t wall_cursor_ = 0;
    MORAK_Wall_Line lines_[2];
    std::vector<MORAK_Event_Record> events_;
    int32_t learning_flag_ = 0;
    std::string learning_name_;
    int32_t sectors_[4][4][3] = {};
    std::vector<int32_t> resource_types_[4];
    std::vector<MORAK_Site_Record> sites_[4];
    int32_t site_capacity_[4] = {};
    int32_t reserved_tables_[4][4] = {};
    int32_t min_drop_[4] = {-1, -1, -1, -1};
    int32_t closest_site_[4] = {-1, -1, -1, -1};
    int32_t forest_tiles_ = 0;
    uint8_t flags_a_[9] = {}, flags_b_[9] = {};
    int32_t forage_too_far_ = 0;
    // food, nova, metal, carbon (the saved order)
    int32_t found_[4] = {};
    int32_t powered_area_ = 0, unpowered_ = 0;
    uint32_t recount_time_, unexplored_time_, drop_time_, threat_time_;
    int32_t category_counts_[players][categories] = {};
    int32_t basic_buildings_[players] = {}, buildings_[players] = {}, others_[players] = {};
    VOK_Growable_Array threat_buildings_, threat_units_, threat_siege_;
    std::vector<MORAK_Attack_Note> notes_;
    const Unit_Lines* unit_lines_ = nullptr;
    int32_t learned_events_ = 0, learned_seen_ = 0;
    bool name_formed_ = false;

    // ---- building and dock placement (morak_inf_ai_placement.cpp), gather sites (morak_inf_ai_sites.cpp)
  public:
    // Side of the world's shared placement score grid; cells of 255 are blocked.
    static constexpr int placement_grid_size = MORAK_Placement_Grid::size;
    // The grid and painting counter of the player's world (a module outside a game world keeps its
    // own).
    MORAK_Placement_Grid& shared_placement();
    VOK_Byte_Map& placement_grid() { return shared_placement().grid; }
    // Milliseconds a search may spend per call before it saves its place and returns; 0: no limit.
    uint32_t placement_budget_ms = 10;
    // What find_building_site answers: none (failed, or not finished while state.continuing is 1), a
    // planned placement record written (no plan item given), or a construction item made.
    enum Site_Result { site_none = 0, site_recorded = 1, site_item = 2 };
    // An influence search for a building site around the town (or the centre given), resumable: a
    // call that runs out of time keeps its place in the state block and answers site_none with
    // state.continuing 1; the next call with the same block goes on. item receives the site.
    int find_building_site(const VOK_Construction_Item* plan_item, int32_t builder, int type, float size,
                           const char* name, int min_distance, int max_distance, int centre_x, int centre_y,
                           MORAK_Placement_State& state, uint32_t start_time,
                           std::unique_ptr<VOK_Construction_Item>* item);
    // 1 when a placement record of a planned or placed building lies on the tile.
    int site_taken(int x, int y) const;
    // A dock site on a water tile at the shore, near (x, y), preferring the largest water body without
    // an own dock, on no tile already planned or placed for a building; null when no tile qualifies.
    std::unique_ptr<VOK_Construction_Item> find_dock_site(const VOK_Construction_Item& plan_item, int x,
                                                          int y);
    // Paints the shared grid over the region for category c from the state's pass; 1 when complete,
    // 0 when the time ran out (the state keeps where to go on).
    int prepare_grid(int c, int x0, int y0, int x1, int y1, MORAK_Placement_State& state,
                     uint32_t start_time);
    // The site a gatherer of the kind should go to: its id (x, y and the drop site out), -1 none.
    int32_t find_gather_site(int kind, VOK_Static_Object* gatherer, int* out_x, int* out_y,
                             int32_t* drop_site, const int32_t* excluded, int excluded_count);
    // The own building where the gatherer delivers what it carries, or null.
    VOK_Static_Object* nearest_drop_site(VOK_Static_Object* gatherer);
    // Farms given to gatherers in the current tactical update (the tactical module fills and clears it).
    VOK_Growable_Array& farms_taken() { return farms_taken_; }
    // Whether the tactical module has air transports or transport boats (sites in other zones then
    // cost 50 more instead of being left out); set by the tactical module.
    int has_transports = 0;
    // The tactical module's count of possible hunters for an object; null: none counted.
    int (*hunter_count)(void* context, int32_t object_id) = nullptr;
    void* hunter_context = nullptr;
    // The first of the player's civilians (the fallback centre of a search), or null.
    VOK_Static_Object* first_civilian() const;

  private:
    bool time_spent(uint32_t start_time) const;
    void paint_site_pass(int c, MORAK_Placement_State& state, uint32_t start_time, bool& stopped);
    void paint_terrain_pass(int c, MORAK_Placement_State& state, uint32_t start_time, bool& stopped);
    void paint_own_buildings(int c);
    void paint_known_buildings(const MORAK_Placement_State& state);
    void paint_wall_lines();
    int choose_forward_centre(MORAK_Placement_State& state, VOK_Static_Object* centre_object);
    MORAK_Target_Paths* target_paths_ = nullptr;
    std::unique_ptr<MORAK_Placement_Grid> own_placement_;
    std::unique_ptr<MORAK_Target_Table> own_targets_;
    mutable Unit_Lines world_lines_;
    mutable bool world_lines_taken_ = false;
    // The given line table, else the world's.
    const Unit_Lines* lines_table() const;
};

// ---- target evaluation, landing points and the world's unit lines (morak_inf_ai_targets.cpp,
// morak_inf_ai_lines.cpp)

class VOK_Moving_Object;

// The group a target search works for: its members (the first leads), flag bits (64 while a search
// is unfinished), where the path tests resume, and its extra targets (walls in the way, then the
// target behind them).
struct MORAK_Target_Group {
    static constexpr int32_t searching = 64;
    std::vector<int32_t> members;
    int32_t flags = 0;
    int32_t resume_index = 0;
    std::vector<int32_t> extra_targets;
    // The shared table's search this group's unfinished search filled (0 none).
    uint64_t search = 0;
};

// What summarize_group finds out about a group's units.
struct MORAK_Group_Summary {
    int land = 1;
    int zone = 0;
    float x = 0.0f, y = 0.0f;
    int all_class_50 = 0;
    int32_t first_class_50 = -1;
};

// A tile rectangle the path tests keep out of (both corners inside).
struct MORAK_Avoid_Area {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One rated object of the target search.
struct MORAK_Target_Candidate {
    int32_t id = -1, record = -1;
    uint8_t flag8 = 1, wall = 0, same_zone = 0;
    int16_t object_class = -1, type = -1;
    int32_t owner = -1, holds_units = 0;
    float kill_time = 0.0f, threat_time = 0.0f, distance = 0.0f;
    float kill_score = 0.0f, threat_score = 0.0f, distance_score = 0.0f, zone_bonus = 0.0f, total = 0.0f;
};

// The candidate table that the computer players' target searches of one world share (the world owns
// it): the statistics, up to 1024 candidates, their order of preference and the avoid areas. It
// remembers whose search filled it, so that a search resumed after another player's search starts
// again.
struct MORAK_Target_Table {
    static constexpr int capacity = 1024;
    MORAK_Target_Table() { reset(); }
    float kill_min = 0.0f, kill_max = 0.0f, threat_min = 0.0f, threat_max = 0.0f, distance_min = 0.0f,
          distance_max = 0.0f;
    MORAK_Target_Candidate candidates[capacity];
    int32_t count = 0;
    int32_t order[capacity] = {};
    int32_t order_count = 0;
    uint8_t used[capacity] = {};
    VOK_Growable_Array covering;
    std::vector<MORAK_Avoid_Area> avoid;
    const void* searcher = nullptr;
    // Numbers each filling of the table, so a group knows whether the table still holds its search.
    uint64_t search = 0;
    // Statistics at their start values, no candidates, no order, no avoid areas, no searcher; the
    // next search number.
    void reset();
};

// Reads a target search's table as a saved game holds it (see save_target_table), whose path tests
// resume at resume_index; refuses counts, indexes and values a search cannot leave.
bool read_target_table(VOK_Data_In& in, MORAK_Target_Table& table, int32_t resume_index);

// The path questions of the target and landing searches. The default asks the engine's path
// finders; tests and benchmarks put their own in.
class MORAK_Target_Paths {
  public:
    virtual ~MORAK_Target_Paths() = default;
    // A route from the leader to within range of the target that keeps out of the avoid areas (an
    // area holding the target itself does not count).
    virtual int reach(VOK_Moving_Object* leader, VOK_Static_Object* target, float range,
                      const std::vector<MORAK_Avoid_Area>& avoid);
    // A route with a transport: water terrains 22, 23, 16 and 15 passable too.
    virtual int transport_reach(VOK_Moving_Object* leader, VOK_Static_Object* target, float range);
    // 1 when the unit's terrain table lets it onto the terrain.
    virtual int passes_terrain(VOK_Static_Object* unit, int terrain);
    // The walls (class 6) of the owner on the way to the target, nearest first; 1 when there are some.
    virtual int find_obstacles(VOK_Moving_Object* leader, VOK_Static_Object* target, float range, int owner,
                               const std::vector<int32_t>& wall_types, std::vector<int32_t>& out);
    // The unit's reach test of a tile.
    virtual int reach_tile(VOK_Moving_Object* unit, int x, int y);
    // A route for the unit to within a tile of the tile's centre (the tile itself may be taken).
    virtual int reach_near_tile(VOK_Moving_Object* unit, int x, int y);
};
