#pragma once
// A player's computer player and its nine modules. The strategy, resource, diplomacy and emotional
// modules work; the build, construction, information, tactical and trade modules keep the least the
// computer player needs (their calls recorded as lines that tests read) until they land. The
// computer player exists on the host only: what it draws (the start-of-game diplomacy, rule actions)
// stays inside the player's random brackets.
#include "Engine/ai/con_ai_module.h"
#include "Engine/map/passability_map.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/ai/morak_inf_ai_module.h"
#include "Game/ai/morak_strategic_numbers.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MORAK_PlayerAI;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Player;
class VOK_Static_Object;

// The rule system's error record of a script that failed to load.
using VOK_Rule_Error = VOK_Script_Error;

// A module's base: the computer player it belongs to, through which it records and draws.
class MORAK_AI_Module {
  public:
    MORAK_AI_Module(MORAK_PlayerAI* ai, const char* name) : ai_(ai), name_(name) {}

  protected:
    // Records "name.what ARGS" and draws once.
    void note(const char* what, const char* format = nullptr, ...) const;
    MORAK_PlayerAI* ai_;
    const char* name_;
};

// One entry of the build list: a master type to build with the counters that decide when it is
// tried, skipped or finished.
struct VOK_Build_List_Item {
    static constexpr size_t name_max = 63;
    int32_t type = -1;
    int32_t object_id = -1;
    int32_t item_id = 0;
    std::string name;
    float x = -1.0f, y = -1.0f, z = -1.0f;
    float size_x = 3.0f, size_y = 3.0f, size_z = 1.0f;
    int32_t skip = 0;
    int32_t category = 0;
    int32_t in_progress = 0;
    int32_t finished = 0;
    int32_t attempts = 0;
    int32_t build_from = -1;
    int32_t kept[4] = {-1, -1, -1, 0};
    int32_t built = 0;
    int32_t cap = -1;
    int32_t skip_cycles = 0;
    uint8_t permanent_skip = 0;
    int32_t value = 0;
};

// The build list: what the player wants to build, in the order it is tried. Items are added by the
// rule actions and notification 9, chosen by next_item (a chosen item moves to the end, so that
// candidates take turns), and leave the list when finished or lost. Per master type it counts the
// items added and not yet finished.
//
// Saved block: next item id; list name, last finished, last chosen and following names (length,
// characters; at most 256 each); the recorded item id; the item count and each item (name, type,
// object id, item id, position and size floats, skip, category, in progress, finished, attempts,
// build from, four kept values, number built, cap, skip cycles, permanent skip byte, value); then
// the 600 counts of types 0..599, their total and a kept value. Finished items are read and
// dropped; counts of types 600 and up are rebuilt from the unfinished items.
class MORAK_Build_AI : public MORAK_AI_Module {
  public:
    static constexpr int counted_types = 600;
    static constexpr int max_items = 100000;
    MORAK_Build_AI(MORAK_PlayerAI* ai);
    // A build command ended (result, blocking id, type, place, item id, unit): placement_failed.
    int object_event(int result, int detail, int type, float x, float y, int value, int32_t unit_id);
    // A building of the list was finished: object_finished with the item id.
    int object_test(int32_t object_id, int type, int value);
    // An own object joined the player (flag 0 while the world loads or starts): object_gained.
    void register_object(int32_t id, int flag);

    // 1 when an item was added: only for a building type of the player with no item outstanding.
    int add_item_for_type(int type, int value);
    // Appends an item; 0 when none could be made.
    int add_item(int type, int category, int build_from, int cap, int value);
    int32_t get_added_count(int type) const;
    int32_t added_total() const { return total_; }
    // The item to build next in the category, moved to the end of the list; null when none.
    const VOK_Build_List_Item* next_item(int category);
    // 1 when an item matched the object (at the start of a game only).
    int object_gained(VOK_Static_Object* object, int running);
    // 1 when an item was finished by the object.
    int object_finished(VOK_Static_Object* object, int32_t item_id);
    void object_lost(int32_t object_id);
    void placement_failed(int reason, int32_t blocking_id, float x, float y, int32_t item_id, int32_t unit_id);
    VOK_Build_List_Item* find_item(int32_t item_id);
    int count_items(int type, int category) const;
    // Writes the list to the history file: "Build list 'NAME':", then a line per item ("BLT " before
    // a finished one). Nothing while the file is closed.
    void log_list() const;
    static constexpr int module_id = 1001;
    const std::vector<VOK_Build_List_Item>& items() const { return items_; }
    const std::string& last_chosen() const { return last_chosen_; }
    int32_t recorded_item() const { return recorded_; }

    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);

  private:
    int32_t& count_of(int type);
    void remove_at(size_t index);
    std::vector<VOK_Build_List_Item> items_;
    int32_t next_id_ = 0;
    std::string list_name_, last_finished_ = "None", last_chosen_ = "None", following_ = "None";
    int32_t recorded_ = -1;
    int32_t counts_[counted_types] = {};
    // types 600 and up, rebuilt on load from the unfinished items
    std::map<int32_t, int32_t> high_counts_;
    int32_t total_ = 0;
    int32_t kept_ = 0;
};

// The construction module: the city plan (VOK_ConAIModule) of the computer player. A plan is
// active only when the player loaded one and it stands on its main building; without one every
// building has room and placement is the information module's building-site search.
class MORAK_Con_AI : public VOK_ConAIModule, public MORAK_AI_Module {
  public:
    MORAK_Con_AI(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "construction") {}
    // Loads the plan of the set-up's name for the map: "NONE" or an empty name loads none; a bare
    // name is the file NAME.cty in the computer-player folder (a developer's run may name one file
    // for every computer player), any other name a file that is missing. 0 when the file cannot be
    // read. The plan then waits for its origin (setup_units).
    int load_plan(const char* name, int map_width, int map_height);
    const std::string& plan_name() const { return get_plan_name(); }
    // Room for the build-list item: always without an active plan, for a dock and for an empty
    // plan; else when a free plan position takes its type, or a position of type -1 its size.
    int has_room(const VOK_Build_List_Item& item) const;
    // A site for the build-list item. With an active plan: a dock near the plan's origin, any other
    // building at the first free plan place that takes it and where it can stand now (the place is
    // then held for the item until its building stands there or its placement fails; none when no
    // place will do). Without one, the information module's building-site search (resumable through
    // the state block; its result).
    int place_item(const VOK_Build_List_Item& item, int32_t builder, MORAK_Placement_State& state,
                   uint32_t start_time, std::unique_ptr<VOK_Construction_Item>* site);
    // Whether the plan place takes the item: its type, or any type of its size for a place of type -1.
    static bool takes(const VOK_Construction_Plan_Item& place, const VOK_Build_List_Item& item);
    // The player gained a building: the plan position of its type at its place takes the flag as
    // occupied, and the information module records the place as taken.
    void building_gained(const VOK_Static_Object* object, int flag);
    // Counts the tiles of a wall line from (x0, y0) toward (x1, y1) for the wall type: x and y step
    // together by one toward their ends (a coordinate that starts at its end stays), the end tile
    // included, and the walk stops once x or y passes its end. Each tile centre takes the type's
    // placement test for the owner: 5 (not explored) counts in unexplored, 0 (no wall yet) in
    // missing. Both counts start from 0; without a type or an owner nothing is counted.
    void count_line_tiles(VOK_Master_Static_Object* type, int x0, int y0, int x1, int y1, int* unexplored,
                          int* missing) const;
    // The information module's wall-line counter: the owner's wall type (master type 72).
    static void count_wall_tiles(void* construction, int x0, int y0, int x1, int y1, int* unexplored,
                                 int* missing);

  protected:
    void history(const char* text) override;

  private:
    int place_by_plan(const VOK_Build_List_Item& item, std::unique_ptr<VOK_Construction_Item>* site);
};
using MORAK_ConstructionAIModule = MORAK_Con_AI;

// Two attitude values (kind 0 and kind 2) and a wide-range flag toward each of players 0..9. With
// the flag set both kinds stay within 0..100; with it clear kind 0 within 50..100 and kind 2 within
// 0..48. Players outside 1..the world's player count - 1 are ignored.
// Saved block: for each of the ten players the kind-0 value, the kind-2 value and the flag (1 byte).
class VOK_DiplomacyAIModule : public MORAK_AI_Module {
  public:
    static constexpr int players = 10;
    VOK_DiplomacyAIModule(MORAK_PlayerAI* ai);
    // Kind 0 or 2: the value; kind 1: the closeness to neutral; -1 otherwise.
    int get_player_value(int player, int kind) const;
    // Answers the player number.
    int change_player_value(int player, int kind, int delta);
    void set_player_value(int player, int kind, int value);
    void set_player_flag(int player, int flag);
    int has_player_flag(int player) const;
    void set_neutral(int player, int flag) { set_player_flag(player, flag); }
    void stance_request(int player, int stance) { (void)player, (void)stance; }
    int is_enemy(int player) const;
    int is_neutral(int player) const;
    int is_ally_or_self(int player) const;
    // The player to attack: the highest score of at least 0 among the players in the game that the
    // own player is not allied or neutral to and of which it remembers buildings (the first on a
    // tie). The score is the kind-0 value, plus or minus (mode 1 or not) total points / factor when
    // the factor is above 1, plus 500 / factor for the last target (nothing with factor 0). With
    // switch a above 0 the excluded player is left out while allied. Becomes the last target.
    int choose_target(int exclude_switch, int excluded, int mode, int factor);
    // choose_target with strategic numbers 124, 128, 188 and 195.
    int choose_target_for_placement();
    // The player in the game with the highest kind-2 value (the first on a tie), leaving out the
    // excluded player while an enemy when the switch is above 0; -1 for none.
    int most_liked_player(int exclude_switch, int excluded) const;
    int last_target() const { return last_target_; }
    // A saved game's last target (the running state keeps it).
    void set_last_target(int player) { last_target_ = player >= -1 && player < players ? player : -1; }
    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);

  private:
    bool in_range(int player) const;
    int32_t clamp(int player, int kind, int64_t value) const;
    int32_t values_[players][2];
    uint8_t flags_[players];
    int32_t last_target_ = -1;
};

// Six emotion values set from a personality preset. Saved block: the six values.
class MORAK_EmotionalAIModule : public MORAK_AI_Module {
  public:
    static constexpr int emotions = 6;
    MORAK_EmotionalAIModule(MORAK_PlayerAI* ai);
    // Presets 0..5; another changes nothing.
    void set_personality(int preset);
    // The set-up's preset (recorded).
    void set_value(int value);
    int emotion(int n) const { return n >= 0 && n < emotions ? values_[n] : -1; }
    static const char* emotion_name(int n);
    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);

  private:
    int32_t values_[emotions];
};

class VOK_Resource_Cost_List;

// What the player holds of its four resources (0 food, 1 carbon, 2 ore, 3 nova) and whether it can
// pay a cost. Saved block: the number of resource kinds (4).
class MORAK_ResourceAIModule : public MORAK_AI_Module {
  public:
    static constexpr int kinds = 4;
    MORAK_ResourceAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "resource") {}
    // "Food", "Carbon", "Ore", "Nova", or "Unknown".
    const char* resource_name(int resource) const;
    // The stored amount without its fraction; -1 for a kind outside 0..3 (0 without a player).
    int get_amount(int kind) const;
    // 1 when every entry is at most what the player holds (as floats); 0 for no list or a list of
    // another number of kinds.
    int can_afford(const VOK_Resource_Cost_List* cost) const;
    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);
    int32_t resource_kinds() const { return kinds_; }

  private:
    int32_t kinds_ = kinds;
};

// The player's rule set in the world's shared rule store: loading its script, one evaluation pass
// per update, the strategic numbers' defaults applied group by group when the player's victory type
// changes, and the error of a failed load shown once.
//
// Saved block: victory type, first target id, second target id and its master type, two points of
// 16 bytes (x, y, z floats and 4 unset bytes), two further values, the refresh counter, one kept
// value, the display name (length, characters; at most 255), the three group lists (count, numbers;
// groups 0..49 each at most once) and the rule-set index (-1..7). The loader refuses anything else.
class MORAK_StrategyAIModule : public MORAK_AI_Module {
  public:
    static constexpr int rule_capacity = 2000;
    static constexpr size_t display_name_max = 255;
    static constexpr size_t load_name_max = 256;
    MORAK_StrategyAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "strategy") {}

    // The set-up's names: the display name shown in the status log, the script's bare path (status
    // log), and the load name of the script (empty: no script).
    void set_rule_set(const char* name, const char* script_path, const char* script_name);
    // 1 when the display name was set (given and not empty).
    int set_script_names(const char* display_name, int load_flag, const char* load_name);
    const std::string& rule_set_name() const { return display_name_; }
    const std::string& get_script_name() const { return display_name_; }
    const std::string& script_path() const { return script_path_; }
    const std::string& script_name() const { return load_name_; }
    // Opens the player's rule set in the world's store for a new module (not for a loaded one).
    void init(int loaded);
    // The player's rule set in the world's rule store, -1 while it has none.
    int32_t rule_set_slot = -1;
    // The refresh of the victory record, the defaults when its type changed, and one rule pass.
    void update();
    // Loads the rule script: the error record when it fails (the rule set then empty and the error
    // shown by the next update), null when it loaded or there is none.
    const VOK_Rule_Error* load_ai_script();
    // The error dialog's text; empty when no error is recorded.
    std::string script_error_text() const;
    // Applies group g of the defaults: 1, or 0 for no such group (nothing set).
    int apply_group(int group);
    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);

    int32_t victory_type() const { return victory_type_; }
    const std::vector<int32_t>& groups_applied() const { return applied_; }
    const std::vector<int32_t>& groups_failed() const { return failed_; }
    int32_t last_result() const { return last_result_; }
    uint32_t last_pass_ms() const { return last_pass_ms_; }
    int32_t passes() const { return passes_; }
    bool error_pending() const { return error_pending_; }
    const MORAK_Strategic_Number_Defaults& defaults() const { return defaults_; }

  private:
    void apply_defaults(int32_t type);
    std::string display_name_, script_path_, load_name_;
    int32_t victory_type_ = -1;
    int32_t first_target_ = -1, first_target_type_ = -1, second_target_ = -1, second_target_type_ = -1;
    float points_[2][3] = {{-1.0f, -1.0f, -1.0f}, {-1.0f, -1.0f, -1.0f}};
    int32_t further_[2] = {-1, -1};
    int32_t refresh_ = 0;
    int32_t kept_ = 0;
    std::vector<int32_t> to_apply_, applied_, failed_;
    MORAK_Strategic_Number_Defaults defaults_;
    int32_t last_result_ = 0;
    uint32_t last_pass_ms_ = 0;
    int32_t passes_ = 0;
    bool error_pending_ = false;
    VOK_Rule_Error error_;
};

class MORAK_TradeAIModule : public MORAK_AI_Module {
  public:
    MORAK_TradeAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "trade") {}
};

// The computer player of one player: the nine modules in their fixed order, the list of the
// player's own units, the rule passes on the player's schedule (the first update, then every 20th,
// staggered by the player's number), the start-of-game diplomacy among the computer players and the
// notifications 0..9 between them. Exists on the host only.
//
// Saved block (save / load): the owned-unit list (count 0..65536, ids), the nine module blocks in
// order (build, construction, diplomacy, emotional, information, resource, strategy, tactical,
// trade), then a tail of 120 bytes: rule counter (0..19), kept value, last tactical update time,
// six kept values, start-diplomacy flag (0 or 1), notification-7 delay, 36 kept bytes, the last
// chosen building of ten kinds. The loader refuses a block cut short or a value out of range; a
// refused object is dropped (from_stream answers null).
class MORAK_PlayerAI {
  public:
    static constexpr int building_kinds = 10;
    static constexpr int max_owned = 65536;
    // The computer player of the player number, named, with its files' names (null: none).
    MORAK_PlayerAI(int number, const char* name, VOK_Player* player, const char* build_list = nullptr,
                   const char* city_plan = nullptr, const char* rule_set = nullptr);
    // Writes the information module's learning file when the script asked for it.
    ~MORAK_PlayerAI();
    MORAK_PlayerAI(const MORAK_PlayerAI&) = delete;
    MORAK_PlayerAI& operator=(const MORAK_PlayerAI&) = delete;

    // saved form; a loaded object runs its start steps only when the saved block says they are still to
    // come, and keeps its saved rule set. Blocks of
    // saved games before sub-version 2.1 hold the information module's short block (map size, the
    // two tribute tables, the wall lines as runs): they load into a fresh module.
    static constexpr float information_sub_version = 2.1f;
    // Blocks before sub-version 2.3 hold the tactical module's least block (the strategic numbers and
    // unused counters): the numbers are kept, the rest of the module starts fresh.
    static constexpr float tactical_sub_version = 2.3f;
    // From sub-version 2.5 the block ends with the searches in progress (the information module's
    // town threat lists, the tactical module's building-site search and the shared grid it painted);
    // earlier blocks start them fresh.
    static constexpr float search_state_sub_version = 2.5f;
    // From sub-version 2.6 the tactical module's answers to attacks in progress follow (the objects
    // answered since its last update and those under attack); earlier blocks start them empty.
    static constexpr float answer_state_sub_version = 2.6f;
    // From sub-version 2.7 the tactical module's attack-target searches follow (each group's search:
    // flags, where its path tests resume, its extra targets; the walk positions of the air-group
    // phases; and, for the search the shared candidate table holds, that table); earlier blocks start
    // every search again.
    static constexpr float target_search_sub_version = 2.7f;
    // From sub-version 2.8 a byte follows: 1 while the computer player's start steps (its first rule
    // pass, the map size, the start resources) are still to come, as in a game saved before its first
    // step; earlier blocks load as started.
    static constexpr float start_steps_sub_version = 2.8f;
    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in, float sub_version = start_steps_sub_version);
    // The start steps are still to come (a new computer player, or one loaded from before them).
    bool start_steps_pending() const { return first_update_; }
    static std::unique_ptr<MORAK_PlayerAI> from_stream(int number, const char* name, VOK_Player* player,
                                                       VOK_Data_In& in,
                                                       float sub_version = start_steps_sub_version);

    // what the player asks
    void update();
    void add_object(VOK_Static_Object* object);
    void remove_object(int32_t id);
    void apply_difficulty(int difficulty);
    // Appends a line to the computer player's log, and writes it to the history file.
    void log(const char* text);
    // A tribute of amount of the resource received from the giver.
    void add_tribute(int giver, int resource, int amount);
    float get_tribute(int giver, int resource) const;
    // The player's notification (sender, code, three values): recorded, then notify.
    int handle_notification(int32_t sender, int32_t code, int v1, int v2, int v3);
    // Notification codes 0..9 between computer players; other codes do nothing.
    void notify(int sender, int code, int v1, int v2, int v3);

    // owned units
    // 1 when added (an id already listed or an object without an id: 0).
    int add_unit(VOK_Static_Object* object);
    // 1 when the id was listed.
    int remove_unit(int32_t id);
    const std::vector<int32_t>& owned_units() const { return owned_; }
    // 58 for activities 602, 605, 609, 613, 632; 18 for 619, 620; -1 otherwise (a history line).
    int class_for_activity(int activity) const;
    // 0 for a missing object or a class of the civilian and building kinds, else 1.
    int is_military_unit(int32_t id) const;
    int count_units_with_activity(int activity) const;
    // The building kind (0..9) of a master type.
    static int building_kind(int type);
    // Records the object as the last chosen building of its kind; answers the kind (-1 for none).
    int note_building(const VOK_Static_Object* object);
    int32_t last_building(int kind) const { return kind >= 0 && kind < building_kinds ? last_building_[kind] : -1; }
    // One of the player's finished buildings of the master type to train or research at, taking
    // turns among up to 16 of them (the one after the last chosen of its kind); null when none.
    VOK_Static_Object* choose_building(int type);
    // The number of buildings the information module remembers of the player (0 outside 1..8).
    int get_building_count(int player) const {
        return information.get_building_count(player);
    }
    // The tribute tables (row 0..7: players 1..8; column: resource number); outside them nothing.
    void add_to_counts(int row, int column, int amount);
    int32_t get_count(int table, int row, int column) const;

    // modules, in their order
    MORAK_Build_AI build{this};
    MORAK_Con_AI construction{this};
    VOK_DiplomacyAIModule diplomacy{this};
    MORAK_EmotionalAIModule emotional{this};
    MORAK_InfAIModule information{this};
    MORAK_ResourceAIModule resource{this};
    MORAK_StrategyAIModule strategy{this};
    MORAK_TacAIModule tactical{this};
    MORAK_TradeAIModule trade{this};

    int number() const { return number_; }
    const std::string& name() const { return name_; }
    VOK_Player* player() const { return player_; }
    // The world's shared state of the computer players (null without a game world).
    MORAK_AI_Shared_State* shared() const;
    // A trace line ("pass 1f0003") for the world's trace hook, when one is installed.
    void trace(const char* format, ...) const;
    // A line of the world's history file for the module of the id (1000 this object); nothing while
    // the file is closed.
    void history(int module_id, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Whether this computer player opened the history file (the world's switch when it was made).
    bool history_switch() const { return history_switch_; }
    // Whether the world's history file is open and keeps this player's lines.
    bool history_open() const;
    // The player's units offered to the build module, and the city plan moved onto the first main
    // building (master type 109): the player's AI set-up calls it once its units are listed.
    void setup_units();
    int difficulty() const { return difficulty_; }
    int32_t update_count() const { return updates_; }
    int32_t rule_counter() const { return rule_counter_; }
    int start_diplomacy_done() const { return start_diplomacy_ != 0; }
    int32_t diplomacy_delay() const { return delay_; }
    const std::vector<std::string>& log_lines() const { return log_; }

    // The calls in order, one line each ("tactical.detask_unit 12"), of the modules still answered by
    // stand-ins and of the player's glue; the most recent ones (at most max_calls).
    static constexpr size_t max_calls = 4096;
    std::vector<std::string> calls;
    void record(const std::string& line);
    // Records "module.what ARGS", the arguments formatted by format.
    void record_call(const char* module, const char* what, const char* format, va_list args);

  private:
    struct Loaded {};
    MORAK_PlayerAI(Loaded, int number, const char* name, VOK_Player* player);
    void start_diplomacy();
    void tell_relations();
    int number_;
    std::string name_;
    VOK_Player* player_;
    int32_t difficulty_ = -1;
    int32_t updates_ = 0;
    float tributes_[9][4] = {};
    std::vector<std::string> log_;
    std::vector<int32_t> owned_;
    // the saved tail
    bool first_update_ = true;
    int32_t rule_counter_;
    int32_t kept_a_ = 0;
    int32_t last_tactical_ = 0;
    int32_t kept_six_[6] = {};
    int32_t start_diplomacy_ = 0;
    int32_t delay_ = 0;
    uint8_t kept_bytes_[36] = {};
    int32_t last_building_[building_kinds];
    bool history_switch_ = false;
};
