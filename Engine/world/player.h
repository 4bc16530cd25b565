#pragma once
// The engine player: one participant of a game with its number, name, civilization, colour,
// diplomacy, float attributes, its own copies of the master types, three object lists, victory
// conditions, selection, view and per-tick bookkeeping. The world owns one player per number in an
// array; number 0 is the nature player. The game layer derives from it and overrides the virtual
// operations.
//
// Saved-game block (save / VOK_Player_from_stream): the field order of the saved game, with marker
// bytes 11, 22 and 33 written between the parts and read back without a check. The reader refuses
// (failed input) a name length or an attribute count the input cannot hold, a stance count that is
// not the world's, and a selection count outside 0..40; the caller drops the player.
//
// Player numbers and type indices from outside are checked: out of range, an operation does nothing
// or answers false, 0 or -1.
#include "Engine/world/tile_change_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_Game_World;
class VOK_Civilization;
class VOK_Color_Remap;
class VOK_Data_In;
class VOK_Data_Out;
struct VOK_Data_Tables;
class VOK_Master_Static_Object;
class VOK_Object_List;
class VOK_Player_Research;
class VOK_Static_Object;
class VOK_Victory_Conditions;
class VOK_Player_Visible_Map;
class VOK_Visible_Object_Lists;
class VOK_Object_Watch_List;
class VOK_Object_Visibility_List;

// Player attribute indices the engine reads.
enum VOK_Player_Attribute : int {
    attr_food = 0,
    attr_carbon = 1,
    attr_metal = 2,
    attr_nova = 3,
    attr_population = 11,
};

class VOK_Player {
  public:
    static constexpr int max_players = 9;
    static constexpr int max_selection = 40;
    static constexpr int type_slots = 1600;
    static constexpr int class_slots = 100;

    // construction
    // A player of the civilization (none: no master types, no attributes). With the full flag the
    // object lists, the victory conditions and (when the civilization has one) its effect are made.
    VOK_Player(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
               uint8_t civilization_index, bool full);
    // A bare player of that number and culture (no civilization, no lists); without a world it holds
    // stances toward all nine player numbers.
    VOK_Player(VOK_Game_World* world, int32_t number, uint8_t culture);
    // The saved-game block after its type code byte; test in.failed() afterwards.
    static std::unique_ptr<VOK_Player> VOK_Player_from_stream(VOK_Data_In& in, VOK_Game_World* world,
                                                              int32_t number);
    // The same block read into a player made bare (world, no civilization, number, no name, not
    // full), as a derived player's stream form does; false when the input failed.
    bool load_block(VOK_Data_In& in);
    virtual ~VOK_Player();
    VOK_Player(const VOK_Player&) = delete;
    VOK_Player& operator=(const VOK_Player&) = delete;

    // virtual operations (the game layer overrides them)
    virtual void set_game_status(uint8_t status);
    virtual void resign(int32_t value);
    // Sends a resign command for the player seated at the communications slot unless its game
    // status is set; true when a command was built.
    virtual bool command_resign(int slot, int flag);
    virtual bool is_computer_player() const { return computer_player != 0; }
    // Called for each tile a computer player explores; empty in the engine.
    virtual void ai_note_explored_tile(int x, int y) {
        (void)x;
        (void)y;
    }
    // The map's terrain population asks for these: 1 when the player has a master type of that id;
    // the type's placement test (0 may stand, 7 without the type); an object of that type id.
    virtual int has_master_type(int master_id) const;
    virtual int can_place_object(int master_id, float x, float y, int check_explored, int check_terrain,
                                 int use_clearance, int test_objects);
    virtual VOK_Static_Object* make_object(int master_id, float x, float y, float z, int flag);
    virtual bool is_enemy(int n) const;
    virtual bool is_ally(int n) const;
    // The computer player's strategic number of that index; -1 without a computer player.
    virtual int get_strategic_number(int index) const {
        (void)index;
        return -1;
    }
    virtual bool is_neutral(int n) const;
    virtual bool is_neutral_to_all() const;
    virtual int notify_ai(int, int, int, int, int) { return 0; }
    // Sets up the player's computer player from the files of its build list, city plan and rules,
    // the player type and a setting; the engine's player has none and ignores it.
    virtual void setup_ai(const char* build_list, const char* city_plan, const char* rules, int player_type,
                          int setting) {
        (void)build_list, (void)city_plan, (void)rules, (void)player_type, (void)setting;
    }
    // The cursor and the rollover help string for what the mouse rests on (over_object: an object of
    // that id lies under it; the tile values are passed along and not read). 1 when a cursor or text
    // was chosen; the engine player chooses none and sets both outputs to 0.
    virtual int get_rollover_info(int over_object, int32_t object_id, int tile_found, int column, int row,
                                  int* cursor, int* string_id) {
        (void)over_object, (void)object_id, (void)tile_found, (void)column, (void)row;
        if (cursor) *cursor = 0;
        if (string_id) *string_id = 0;
        return 0;
    }
    virtual void notify_ai_of_player_relations(int n);
    virtual void set_attribute(int index, float value);
    virtual void add_attribute(int index, float amount, int ignored = 0);
    virtual void change_attribute(int index, float amount, int add_flag);
    virtual void multiply_attribute(int index, float factor);
    virtual void update();
    // The tracked objects on the tiles explored since the last call join the discovered lists. The
    // player's update ends with it and the world calls it again at the end of each tick, so that no
    // explored tile waits across the tick's end, where a saved game would lose it.
    void discover_explored_tiles();
    virtual void update_secondary_lists();
    virtual void save(VOK_Data_Out& out) const;
    virtual void save_victory_conditions(VOK_Data_Out& out) const;
    // The saved game's second player block: the master type copies (count, presence words, each
    // present type's record between markers 22 and 33), the visible map and the visible object lists
    // (each after a presence byte: the engine's players may have neither), then the three object
    // lists, with marker bytes 11 between the parts.
    virtual void save_master_objects(VOK_Data_Out& out) const;
    // Reads that block into a player made by the stream constructor: master types first (objects
    // name them), then the lists, whose objects enter the world's table. Refuses (false, the input
    // failed) a type count beyond the player's civilization table and 2^15, a type record of an
    // unknown code or of another id, and any refused list.
    virtual bool load_master_objects(VOK_Data_In& in, const VOK_Data_Tables& tables);
    // Makes the master type of the type code from its record; none for a code without a class.
    virtual std::unique_ptr<VOK_Master_Static_Object>
    make_master_type_from_stream(VOK_Data_In& in, uint8_t code, const VOK_Data_Tables& tables);
    // Once every player of a loaded game exists: reads the victory condition block, relinks the
    // objects of the three lists (containers, positions) and selects the saved selection. False
    // when the victory block is refused.
    virtual bool link_after_load(VOK_Data_In& in);
    // The player's block of a scenario file: name, view, allied victory, stances, relations, colour
    // and victory conditions. load_info reads the forms of scenario versions 1.01 on (player_map, 9
    // entries or null, gives the world number of each scenario player); load_info_old reads those up
    // to 1.05. A stance count above 9 or a name length the input cannot hold refuses the block (false).
    virtual void save_info(VOK_Data_Out& out) const;
    // The player's own data block of a scenario file (before the object blocks); none in the engine.
    virtual void save_scenario_data(VOK_Data_Out& out) const { (void)out; }
    virtual bool load_info(VOK_Data_In& in, const int32_t* player_map, float version);
    virtual bool load_info_old(VOK_Data_In& in, const int32_t* player_map, float version);
    virtual void load_victory_conditions(VOK_Data_In& in, const int32_t* player_map, bool with_version);
    virtual void create_victory_conditions();
    virtual void begin_ally_pass(int) {}
    virtual void end_ally_pass(int) {}
    virtual VOK_Static_Object* make_object(int type_index, float x, float y, float z);
    virtual VOK_Static_Object* create_object(float x, float y, float z, int type_index, uint8_t state,
                                             float angle);
    virtual void add_object(VOK_Static_Object* object, int dormant, int third);
    virtual int remove_object(VOK_Static_Object* object, int dormant, int third, int32_t hint = -1);
    virtual void write_status_log(void*, int) {}
    virtual void handle_notification(int, int, int, float, float, float) {}
    // A game message of the language string for the player, shown when the player is the one on
    // screen; the engine shows none.
    virtual void show_game_message(int32_t string_id) { (void)string_id; }
    // The unit was ordered into the container: the computer player stops waiting for that (unit,
    // container) pair. The engine player keeps no such pairs.
    virtual void drop_pending_enter(int32_t unit_id, int32_t container_id) {
        (void)unit_id;
        (void)container_id;
    }
    // An object of the player lost its last hit point to the attacker (-1 none) of the attacking
    // player (its number, -1 none); told once, by the hit that took the last point. The attacker may
    // be gone by then (a missile lands after its launcher was removed): the player's number credits
    // the kill without looking the attacker up. Empty in the engine.
    virtual void notify_object_killed(int32_t object_id, int32_t attacker_id, int attacker_player) {
        (void)object_id;
        (void)attacker_id;
        (void)attacker_player;
    }
    // The game layer's prepaid objects of master type 50 (renewed fields): how many, and take one.
    virtual int get_prepaid_stock() const { return 0; }
    virtual void take_prepaid_stock() {}
    // A worker delivered amount (truncated) of the resource type; the game layer keeps statistics.
    virtual void note_resource_delivered(int32_t unit_id, int type, int amount) {
        (void)unit_id, (void)type, (void)amount;
    }
    // A unit AI order for one of the player's own units (command type 10); 0 when the unit is gone,
    // not the player's or has no unit AI.
    int do_unit_ai_order(int32_t issuer, int32_t unit, int32_t code, int32_t target, int32_t kind, float x,
                         float y, float z, float range, int immediate, int push_current, int32_t parameter);
    // Appends count waypoints (three bytes x, y, z each, taken as floats) to the object's own
    // waypoints; 0 when the object is gone or keeps none.
    int add_object_waypoints(int32_t object_id, const uint8_t* triples, int count);
    // Research: the engine keeps no research state (none); the game-layer player owns one.
    virtual VOK_Player_Research* get_research_state() { return nullptr; }
    // Statistics event of a completed age research (kinds 0..2); the game layer records it.
    virtual void add_history_event(int kind, float a, float b, uint8_t c) {
        (void)kind;
        (void)a;
        (void)b;
        (void)c;
    }

    // diplomacy
    int get_diplomacy_stance(int n) const;
    void set_diplomacy_stance(int n, int stance);
    int get_relation(int n) const { return n >= 0 && n < max_players ? relations[n] : -1; }
    void set_allied_victory(uint8_t flag) { allied_victory = flag; }
    uint8_t get_allied_victory() const { return allied_victory; }

    // game status and victory
    uint8_t check_victory();
    void update_allied_status();
    bool all_allies_share_victory(int32_t* expected_count) const;
    uint8_t win();
    uint8_t lose();

    // colours
    int get_color_index() const;
    void set_color(int index);
    void update_display_color();

    // view
    void set_view_position(float x, float y, int force);
    void set_view_tile(int16_t x, int16_t y) { view_tile_x = x, view_tile_y = y; }
    bool pop_view_position();
    void set_target_view(float x, float y);
    void update_view_scroll();

    // per-tick path search budget
    bool may_search_path(int attempt) const;
    void count_path_search() { ++path_searches; }

    // sync checksums: (number * 256 + objects) * 256 + object sums) * 256 + resources, positions, 0
    void compute_checksums();
    bool get_checksums(int32_t* word, int32_t* position, int32_t* third);

    // attributes and escrow
    bool get_attribute(int index, float* out) const;
    float get_reserved_amount(int resource) const;
    float get_escrow_amount(int resource) const;
    void set_escrow_percentage(int resource, int percent);
    void release_escrow(int resource);

    // master types and counts
    VOK_Master_Static_Object* get_master_type(int index) const;
    bool is_type_available(int index) const;
    void set_type_available(int index, uint8_t flag);
    void count_object_type(int index, int delta);
    // Changes a type attribute on the type's objects (main, then dormant list) and on the type; a
    // type index outside the table applies it to every type of the object class instead.
    virtual void set_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute);
    virtual void add_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute);
    virtual void multiply_object_type_attribute(int type_index, int object_class, float value,
                                                uint8_t attribute);
    // The objects of type "from" take type "to"; "from" takes the values of "to", counts kept.
    virtual void upgrade_object_type(int from, int to);
    void count_finished_object_type(int index, int delta);

    // selection and hot groups
    bool select_object(VOK_Static_Object* object, int sound);
    void unselect_object(VOK_Static_Object* object);
    void unselect_index(int index);
    void clear_selection();
    void reset_selection();
    void reset_hot_group_slots();
    // The selected objects that pass the filter, in the player's array valid until the next call.
    bool get_selection(VOK_Static_Object*** out_list, int* out_count, int min_level, int object_class,
                       int type_id, int kind, int include_others, int mode, uint32_t flags_mask);
    bool find_selected_object(const VOK_Static_Object* object, int* index) const;
    bool select_object_with_similar(VOK_Static_Object* object, int sound);
    bool selection_has_flagged_type() const;
    bool find_selected_of_kind(int kind, int* index) const;
    int get_selection_kind() const;
    int get_selection_min_level() const;
    void define_hot_group(int n);
    void select_hot_group(int n);
    void clear_hot_groups_of_selection();

    // senders: each turns the player's wish into a command through the world's command processor and
    // answers true when a command was built. The selection senders send the selected objects that
    // pass their filter, nothing when none does.
    bool command_order_object(VOK_Static_Object* object, VOK_Static_Object* target, float x, float y);
    bool command_order_one(VOK_Static_Object* object, VOK_Static_Object* target, float x, float y);
    bool command_object_waypoints(int32_t object_id, const uint8_t* triples, int count);
    bool command_move_selection(VOK_Static_Object* target, float x, float y);
    bool command_task_selection(VOK_Static_Object* target, float x, float y);
    virtual bool command_order_selection(VOK_Static_Object* target, float x, float y);
    bool command_stop_selection();
    bool command_create_object(int type_index, float x, float y, float z);
    bool command_add_attribute(int attribute, float amount);
    bool command_tribute(int to_player, int attribute, float amount);
    bool command_group_waypoint(float x, float y);
    bool command_stance(int stance);
    bool command_order_701(VOK_Static_Object* target);
    bool command_order_712(VOK_Static_Object* target);
    bool command_patrol(int flag, const float* xs, const float* ys, int count);
    bool command_order_730(float x, float y);
    bool command_formation_type(int32_t type);
    bool command_formation_angle(int32_t formation, int32_t degrees);
    bool command_formation_about_face(int32_t formation);
    bool command_formation_set(int32_t formation, int32_t value);
    bool command_player_settings(int32_t a, int32_t b, int32_t c, int32_t d, float f, uint8_t g);
    bool command_player_setting(int32_t value);
    // Queues a unit AI order for batching (the command processor sends it with the next flush).
    void queue_unit_ai_order(int issuer, int32_t unit, int16_t code, int32_t target, uint8_t kind, float x,
                             float y, float z, float range, uint8_t immediate, uint8_t push_current,
                             uint8_t parameter);

    // other
    void kill_all_objects();
    // Share of the map this player has explored, 0..1: its visible map's explored tiles over all
    // tiles, or explored_fraction for a player without a visible map.
    virtual float get_explored_fraction() const;
    float explored_fraction = 0.0f;
    // A human-readable reason why the stream constructor refused the block it read from in.
    static std::string load_error(const VOK_Data_In& in);

    // fields
    uint8_t computer_player = 0;
    int32_t path_search_limit = 6;
    int32_t path_attempt_threshold = 10;
    int32_t path_searches = 0;
    int32_t checksum_word = 0, position_checksum = 0, third_checksum = 0;
    uint8_t checksums_valid = 0;
    // Player settings of command 28 that no rule reads; saved and loaded.
    int32_t setting_a = 2, setting_b = 2;
    // The path length up to which a formation moves in line, and the reach of a unit group (command 28).
    int32_t formation_line_range = 10;
    // The line distance of a formation's layout choice (command 28).
    int32_t formation_line_distance = 3;
    // 0 lets every unit of a group move loose (command 29).
    int32_t group_moves_together = 1;
    // The cluster radius of a unit group (command 28).
    float group_cluster_radius = 7.0f;
    // 1: formations and groups join only units of like speed (command 28).
    int32_t like_speed_only = 0;
    float reserved_amounts[4] = {};
    float escrow_amounts[4] = {};
    float escrow_fractions[4] = {};
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> master_types;
    std::unique_ptr<VOK_Object_List> objects;
    std::unique_ptr<VOK_Object_List> dormant_objects;
    // The objects the world updates in its later pass of each tick.
    std::unique_ptr<VOK_Object_List> late_pass_objects;
    std::unique_ptr<VOK_Victory_Conditions> victory;
    VOK_Game_World* world = nullptr;
    uint8_t ally_mask = 0;
    std::string name;
    bool has_name = false;
    int32_t number = 0;
    uint8_t type_code = 0;
    uint8_t civilization_kind = 0;
    uint8_t game_status = 0;
    uint8_t resigned = 0;
    std::vector<float> attributes;
    VOK_Tile_Change_List tile_changes;     // tiles this player explored
    VOK_Tile_Change_List received_changes; // exploration received from vision partners
    std::vector<uint8_t> stances;
    int32_t relations[max_players] = {};
    // Per player number: 1 when this player receives that player's vision (always for itself).
    uint8_t receives_vision[16] = {};
    // Per player number, read by the fog drawing of recorded copies.
    uint8_t player_flags[16] = {};
    // Bit p (and bit 16 + p) for every player p whose vision this player receives, itself included.
    uint32_t visible_mask = 0;
    uint32_t explored_mask = 0;
    int32_t relay_mask = 0;
    int32_t relay_sources[max_players] = {};
    int32_t shares_vision = 0;
    uint8_t allied_victory = 0;
    uint8_t civilization_index = 0;
    uint8_t culture = 0;
    const VOK_Color_Remap* display_color = nullptr;
    const VOK_Color_Remap* color = nullptr;
    int32_t color_index = -1; // the index the colour was taken from, for worlds without colour records
    // The player's visibility members; whoever makes them deletes them until the player owns them.
    VOK_Player_Visible_Map* visible_map = nullptr;
    VOK_Visible_Object_Lists* visible_object_lists = nullptr;
    // The player's own objects that others may lose sight of while they die, and the objects whose
    // seen mask the world refreshes for them; made on first use, not saved.
    std::unique_ptr<VOK_Object_Watch_List> watch_list;
    std::unique_ptr<VOK_Object_Visibility_List> visibility_list;
    VOK_Object_Watch_List* get_watch_list();
    VOK_Object_Visibility_List* get_visibility_list();
    // The two when a saved game's loader made them: the player owns those.
    std::unique_ptr<VOK_Player_Visible_Map> owned_visible_map;
    std::unique_ptr<VOK_Visible_Object_Lists> owned_visible_object_lists;
    int32_t civilization_effect = -1;
    int32_t second_civilization_effect = -1;
    float view_x = 0.0f, view_y = 0.0f;
    int16_t view_tile_x = 0, view_tile_y = 0;
    float view_history[10][2] = {};
    int32_t view_history_count = -2;
    float scroll_dx = 0, scroll_dy = 0, scroll_tx = 0, scroll_ty = 0, scroll_sx = 0, scroll_sy = 0;
    float scroll_distance = 0.0f, scroll_progress = 0.0f;
    int16_t hot_group_slots[7] = {-1, -1, -1, -1, -1, -1, -1};
    VOK_Static_Object* main_selected = nullptr;
    VOK_Static_Object* selection[max_selection] = {};
    int32_t selection_tag = 0;
    int32_t selection_count = 0;
    int16_t object_counts[type_slots] = {};
    int16_t class_counts[class_slots] = {};
    int16_t finished_object_counts[type_slots] = {};
    int16_t finished_class_counts[class_slots] = {};
    int16_t unit_count_total = 0, building_count_total = 0, unit_count = 0, building_count = 0;
    // Search radius percentages of this player's computer units in a scenario game, at difficulty 4
    // (easiest) and 3.
    int32_t easiest_search_percent = 100, easy_search_percent = 100;
    uint8_t evasion = 1;
    // Raw ids of a loaded selection until the world links them (-1 for an empty entry).
    std::vector<int32_t> loaded_selection_ids;
    int32_t loaded_main_id = -1;
    // The home tile the passability code reads; the engine answers the start position.
    int16_t start_x = 0, start_y = 0;
    virtual int32_t home_tile_x() { return start_x; }
    virtual int32_t home_tile_y() { return start_y; }

    // Turns the loaded selection ids into objects of the world.
    void link_selection();

  private:
    VOK_Static_Object* filtered_[max_selection] = {};
    void set_relation_from_stance(int n, int stance);
    bool read_info_start(VOK_Data_In& in, float version);
    bool read_info_stances(VOK_Data_In& in, const int32_t* player_map, int16_t* out_count);
    void count_in(int index, int delta, bool finished);
    // Every object, class, unit and building count back to 0.
    void clear_object_counts();
    template <class Change> void change_type_attribute(int type_index, int object_class, Change change);
    int player_slots() const;
};
