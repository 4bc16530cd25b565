#pragma once
// The game's player: the engine's player with the game's rules. Its research state and tech tree
// copy, its economy (costs held against reservations, housing and the population cap; the market,
// tribute, the prepaid stock, the commanders' reveal, age advances, trade estimates), the once-a-
// second work of its update (statistics, exploration, attack alerts, defeat), the hand-over to an
// heir, diplomacy values and proposals, and the gates it opens for allies. History and computer-
// player glue are added beside these members.
#include "Engine/data/research_list.h"
#include "Engine/data/tech_tree_data.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_player_history.h"

#include <cstdint>
#include <memory>
#include <vector>

class VOK_Civilization;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;
class VOK_Map;
class VOK_Obstruction_Grid;
class VOK_Static_Object;
class MORAK_Game_Services;

class MORAK_Player : public VOK_Player {
  public:
    MORAK_Player(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
                 uint8_t civilization_index, bool full);
    MORAK_Player(VOK_Game_World* world, int32_t number, uint8_t culture);
    ~MORAK_Player() override;

    // costs
    // Whether the player can pay for count items of its master type of that index (code 70 or
    // above). failing (when given) gets -1, or the attribute that fell short: 4 when housing is
    // missing below the cap, 32 at the cap. The population entry is skipped with skip_population;
    // the reserved and escrow amounts of resources 0 to 3 are held back when those flags are set.
    bool can_afford(int master_index, int* failing, float count, int skip_population, int subtract_reserved,
                    int subtract_escrow) const;
    // Pays the counting cost entries of count items when the player can afford them (reserved and
    // escrow amounts not held back); false and nothing paid otherwise.
    bool pay_cost(int master_index, float count, int skip_population);
    // Gives back the counting cost entries of count items; nothing for a type below code 70.
    void refund_cost(int master_index, int count);

    // player type bytes
    static constexpr uint8_t player_type_human = 1, player_type_nature = 2, player_type_computer = 3;
    // The master type that the prepaid stock holds.
    static constexpr int prepaid_type = 50;

    // ---- the game layer's player: saved block, update, alerts, defeat, diplomacy, gates
    // (morak_player.cpp) ----
    // Saved-game block after the engine's (save / load_game_block): marker bytes 11 between the
    // groups, read back and not checked. The loader refuses (false, the input failed) a proposal text
    // longer than its record holds, an heir that is not another player of the world, a tech tree or
    // research state the world's lists refuse, and a computer player's block it cannot read.
    static constexpr int alert_seconds = 15;
    static constexpr int proposal_text_size = 100;
    static constexpr int slot_count = 20;
    // The lists of discovered objects a player keeps (the types name theirs).
    static constexpr int visible_object_list_count = 5;

    struct Attack_Alert {
        int32_t object_id = -1;
        int32_t countdown = alert_seconds;
        int32_t attacker_player = 0;
        float x = 0.0f, y = 0.0f;
        // 1 a civilian unit or building was attacked, 2 a military unit, 4 announcement pending,
        // 8 the attacker is of object class 5
        uint8_t kind = 0;
    };

    struct Proposal {
        uint8_t sequence = 0;
        uint8_t sender = 0;
        uint32_t real_time = 0; // not saved
        int32_t game_time = 0;
        uint8_t reply = 0;
        uint8_t diplomacy[2] = {}; // previous, proposed (both 0: no change)
        uint8_t treaty_b[2] = {};
        uint8_t treaty_c[2] = {};
        uint8_t value8 = 0;
        int32_t value16 = 0; // sign-extended from 16 bits
        char text[proposal_text_size] = {};
        uint8_t state = 0; // 1 sent, 2 waiting for this player's answer
    };

    // The stream form: the engine block, then the game layer's; null when either is refused (the
    // reason in in.message()).
    static std::unique_ptr<MORAK_Player> from_stream(VOK_Data_In& in, VOK_Game_World* world, int32_t number);
    void save(VOK_Data_Out& out) const override;
    // The game layer's block alone, after the engine's.
    void save_game_block(VOK_Data_Out& out) const;
    bool load_game_block(VOK_Data_In& in);

    VOK_Player_Research* get_research_state() override { return research.get(); }
    void update() override;
    void set_game_status(uint8_t status) override;
    void set_attribute(int index, float value) override;
    void add_attribute(int index, float amount, int flag = 0) override;
    bool before_attribute_change(int index, float value, bool add);
    void after_attribute_change(int index);
    void handle_notification(int object_id, int second_id, int code, float c, float d, float e) override;
    void add_object(VOK_Static_Object* object, int dormant, int third) override;
    int remove_object(VOK_Static_Object* object, int dormant, int third, int32_t hint = -1) override;
    // The type attribute changes (and the upgrade below, and the player attribute changes an effect
    // makes): each first takes off the bonus every combat object and building of the first list
    // draws from the units it holds, makes the change, then lays the bonuses on again, so that the
    // held units lend what they lend after the change.
    void set_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute) override;
    void add_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute) override;
    void multiply_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute) override;
    void change_attribute(int index, float amount, int add_flag) override;
    void multiply_attribute(int index, float factor) override;
    // Nothing for an index with its top bit set or beyond the table. Objects of class 35 that keep
    // their own copy of the old type take the new one as well.
    void upgrade_object_type(int from, int to) override;
    // The engine's object; with the flag the ground under it is cleared and a building stands
    // complete. While the game runs, a type that announces itself enters the visible-object list it
    // names of every player that sees or has explored its tile.
    VOK_Static_Object* make_object(int master_index, float x, float y, float z, int flag) override;
    using VOK_Player::make_object;
    // The game's condition list (with research conditions), new or read from a saved game or a
    // scenario.
    void create_victory_conditions() override;
    void load_victory_conditions(VOK_Data_In& in, const int32_t* player_map, bool with_version) override;
    // The engine's master types and lists, then the gate list and the class 28/51 list from the lists.
    bool load_master_objects(VOK_Data_In& in, const VOK_Data_Tables& tables) override;
    // An object of a scenario: none for the master indices 80, 81, 663, 664, 671 and 672.
    VOK_Static_Object* create_object(float x, float y, float z, int type_index, uint8_t state, float angle) override;
    // Scenario data block (versions after 1.05): attributes 0, 1, 3, 2, 9 and 32 as six floats.
    void save_scenario_data(VOK_Data_Out& out) const override;
    bool load_info_old(VOK_Data_In& in, const int32_t* player_map, float version) override;
    // The engine's block, then the diplomacy values from the stances read (allied 4, neutral 3,
    // enemy 2).
    bool load_info(VOK_Data_In& in, const int32_t* player_map, float version) override;
    bool load_scenario_data(VOK_Data_In& in);
    // The allies' pass of the world update: gates that let the ally pass open for it, then close.
    void begin_ally_pass(int ally) override { open_gates_for_ally(ally); }
    void end_ally_pass(int ally) override { close_gates_for_ally(ally); }
    void open_gates_for_ally(int ally);
    void close_gates_for_ally(int ally);
    int32_t home_tile_x() override { return get_main_building_x(); }
    int32_t home_tile_y() override { return get_main_building_y(); }

    // Once the new game's objects stand: the research commands of the civilization's effect, the
    // availability, the view, and a main building with its starting units when the player has none.
    void after_new_game();
    // The diplomacy value (1, 2 enemy; 3 neutral; 4, 5 ally) toward a player and the engine stance
    // it gives.
    void set_diplomacy_value(int player, int value);
    // Stores a proposal to player target (1 when stored, 0 for a stale sequence number or a target
    // that is no player of the world).
    int propose(int target, int sequence, int reply, int diplomacy, int treaty_b, int treaty_c, int value8,
                int value16, const char* text);
    int answer_proposal(int, int, int, int, int, int, int, int, const char*) { return 1; }
    void record_loss_event();
    VOK_Static_Object* find_next_object(int master_a, VOK_Static_Object* current, int master_b) const;
    // Gate switches: 1 when the gate switched or was already so, 0 for no such gate (or a locked one).
    int close_gate(int32_t object_id);
    int open_gate(int32_t object_id);
    const std::vector<Attack_Alert>& get_alerts() const { return alerts; }

    // ---- economy (morak_player_economy.cpp) ----
    // One entry of a command button list: a master type or a research with its costs for one.
    struct Build_List_Record {
        const char* name = nullptr;
        int16_t index = 0;
        int16_t picture = 0;
        int16_t cost_type[3] = {-1, -1, -1};
        float cost_amount[3] = {};
        int32_t help_string_id = 0;
        int32_t help_page_id = 0;
    };
    // The types (code 70 and above, available, not disabled) made at the place of that master id, in
    // master index order; at place 118 master type 621 once more while the player lacks it.
    void get_build_list_info(std::vector<Build_List_Record>& out, int train_location);
    // The available researches done at the building of that master id.
    void get_research_list_info(std::vector<Build_List_Record>& out, int building) const;
    // The three cost entries a cost operation takes: the master type's own, or none (false) for a
    // missing type or one below code 70.
    bool cost_entries(int master_index, bool carrier, int16_t types[3], int16_t amounts[3], uint8_t paid[3]) const;
    void get_cost_breakdown(int master_index, const char** name, int16_t types[3], float amounts[3], float count);
    int get_total_cost_of_type(int master_index);
    bool is_type_buildable(int master_index) const;
    float get_cost_of_type(int master_index) const;
    void get_cost_parts(int index, int research_flag, int16_t parts[4]) const;
    void reserve_cost(int index, int research_flag);
    void release_cost(int index, int research_flag);
    void add_reserved(int resource, float amount);
    void subtract_reserved(int resource, float amount);
    bool can_afford_research(int research_id, int* failing, int subtract_reserved, int subtract_escrow);
    void set_research_enabled(int research_id, int flag);
    void advance_age(int code);
    int get_rival_civilians() const;
    int32_t get_main_building_x();
    int32_t get_main_building_y();
    // market (resources 0 food, 1 carbon, 2 metal)
    int get_market_price(int resource, int mode) const;
    bool can_buy_resource(int resource, int* lot, int subtract_reserved, int subtract_escrow) const;
    bool has_attribute_100(int attribute, int subtract_reserved, int subtract_escrow) const;
    bool market_sell(int resource, int times);
    bool market_buy(int resource, int times);
    bool give_tribute(int to, int attribute, float amount);
    // prepaid objects of master type 50
    int get_prepaid_stock() const override { return prepaid_stock; }
    void take_prepaid_stock() override { take_one_prepaid(); }
    bool take_one_prepaid();
    bool buy_prepaid_stock(int count);
    bool refund_prepaid_stock(int count);
    bool can_reveal_commanders(int subtract_reserved, int subtract_escrow) const;
    void reveal_commanders();
    int get_trade_estimate(VOK_Static_Object* object) const;
    // slots of the special work action (two groups of ten)
    int take_random_slot(VOK_Static_Object* unit);
    void mark_slot_done(int slot);
    int get_slot_duration(int slot) const;
    void apply_slot_reward(int slot, VOK_Static_Object* unit);

    // ---- command operations (morak_player_commands.cpp) ----
    // The engine's command of an attribute change, by a whole amount; both forms stay callable.
    using VOK_Player::command_add_attribute;
    bool command_add_attribute(int attribute, int amount);
    // One own unit's task order at the target or point: type 2, or type 6 when flagged.
    bool command_task_ids(VOK_Static_Object* unit, VOK_Static_Object* target, float x, float y, int flagged);
    // The game's commands of this player (each true when a record was sent). Selection senders take
    // the player's selected objects of their filter; the focused object is the first selected.
    // An order at a class-357 or -278 place builds there (master type 50 or 199) when affordable.
    bool command_order_selection(VOK_Static_Object* target, float x, float y) override;
    bool command_build_at(int type, float x, float y, float z);
    bool command_build_line_at(int type, float x, float y, float x2, float y2);
    bool command_research_at_selection(int research);
    bool command_building_order(VOK_Static_Object* object);
    bool command_unit_setting(int value);
    bool command_unit_setting_one(VOK_Static_Object* object, int value);
    bool command_attack_ground(float x, float y);
    bool command_return_resources();
    using VOK_Player::command_tribute;
    bool command_tribute(int receiver, int resource, float amount, float fee_rate);
    bool command_repair(VOK_Static_Object* target);
    bool command_order_112(VOK_Static_Object* target);
    bool command_special_order_at(VOK_Static_Object* target);
    bool command_unit_order_111_selection(float x, float y);
    bool command_market_sell(int resource, int amount);
    bool command_market_buy(int resource, int amount);
    bool command_empty_buildings();
    bool command_toggle_alarm();
    bool command_build(VOK_Static_Object* unit, int type, float x, float y, float z);
    bool command_build_line(VOK_Static_Object* unit, int type, float x, float y, float x2, float y2, int value);
    bool command_train(int type, int32_t building, int value);
    bool command_research(int research, int32_t building, int value);
    bool command_reveal_commanders();
    bool command_set_diplomacy(int player, int stance);
    // What the game-layer commands do with the player's own objects: the expedition slot of a unit
    // (its action 131, made when missing), the civilians put out of a building at their remembered
    // points, the alarm at a main building (its civilians within 25 tiles into the nearest shelters
    // with room) and the all-clear (out again, back to their tasks).
    void set_unit_slot(int slot, VOK_Static_Object* unit);
    void empty_building(VOK_Static_Object* building);
    void ring_alarm(int32_t building_id);
    void sound_all_clear(int32_t building_id);
    // The player's map marker: its standing object of the marker type, or none.
    static constexpr int marker_type = 162;
    VOK_Static_Object* find_marker() const;

    // ---- the selection's command mask (morak_player_rollover.cpp) ----
    // What the own selected objects can do, as one mask: each class's bits, the resources carried
    // by civilians (bits 11, 12, 13, 17), master id 13 carrying anything (14), class 51 (15) and
    // master ids 79, 196, 234 to 236 (bit 0).
    void update_selection_command_mask();
    // The bits objects of the class give (none outside 0..64).
    static uint32_t selection_class_mask(int object_class);
    uint32_t selection_command_mask = 0;
    // The cursor and help string for the object under the mouse: the application's mouse mode first,
    // then the object's class and the player's relation to its owner against what the selection can
    // do (the help strings of the two-button mouse are 200 above the one-button ones). A selection
    // that can do nothing there answers as if nothing were selected, and its mask stays cleared.
    int get_rollover_info(int over_object, int32_t object_id, int tile_found, int column, int row, int* cursor,
                          int* string_id) override;

    // After a saved game without this player's discovered lists has loaded whole: the tracked objects
    // on every tile the player has explored join them (nothing for a file that had the lists).
    void rediscover_explored_tiles();

  private:
    bool alarm_groups(int32_t building_id, std::vector<VOK_Static_Object*>* civilians,
                      std::vector<VOK_Static_Object*>* shelters);

  public:
    // ---- game-layer members ----
    std::unique_ptr<VOK_Player_Research> research;
    int32_t reserved_value = 0;
    int32_t reserved_group_a[3] = {};
    uint8_t reserved_byte_a = 0;
    int32_t reserved_group_b[3] = {};
    uint8_t reserved_byte_b = 0;
    int32_t reserved_group_c[2] = {};
    std::vector<Attack_Alert> alerts; // the head first
    int32_t reserved_after_alerts = 0;
    float second_accumulator = 0.0f;
    float victory_timers[2] = {-1.0f, -1.0f};
    int32_t reserved_words[18] = {};
    std::unique_ptr<VOK_Tech_Tree_Data> tech_tree;
    uint8_t ai_settings[2] = {100, 100};
    uint8_t diplomacy_values[max_players] = {};
    uint8_t treaty_values_b[max_players] = {};
    uint8_t treaty_values_c[max_players] = {};
    Proposal proposals[max_players];
    int16_t heir = 0;
    uint8_t finished_slots[slot_count] = {};
    uint8_t taken_slots[slot_count] = {};
    std::vector<VOK_Static_Object*> class_28_51_objects;
    int32_t interface_values[8] = {};
    uint8_t toggle_byte = 1;
    std::vector<VOK_Static_Object*> gates;
    int32_t no_building = 0;
    int32_t open_gate_count = 0;
    int32_t reserved_after_gates[7] = {1, 1, 100, 100, 100, 100, 100};
    int32_t market_lot = 100;
    float reserved_float = 0.1f;
    int32_t reserved_pair[2] = {501, 500};
    int32_t prepaid_stock = 0;
    // The world time of the last gate switch; the winner and value of the last loss event.
    uint32_t gate_switch_time = 0;
    int32_t loss_winner = 0, loss_value = 0;
    // A new game's start without objects: a main building tried at up to 4999 spots, at most 250
    // starting units, each tried at up to this many spots and skipped when none passes.
    static constexpr int start_attempts = 4999;
    static constexpr int max_start_units = 250;
    static constexpr int unit_spot_tries = 100;

  private:
    float attribute(int index) const;
    VOK_Static_Object* find_main_building() const;
    const VOK_Tech_Tree_Data* world_tech_tree() const;
    // The game application's services the player reaches (neutral without the game's map).
    MORAK_Game_Services* game_services() const;
    void signal_object(const VOK_Static_Object* object) const;
    // The block of the statistics history and of the computer player (the computer-player glue
    // writes and reads what follows the flag word).
    void save_history_block(VOK_Data_Out& out) const;
    bool load_history_block(VOK_Data_In& in);
    void save_computer_block(VOK_Data_Out& out) const;
    bool load_computer_block(VOK_Data_In& in);
    // The new game's game-layer members (construction steps after the engine's).
    void init_new_game(bool full);
    void make_visible_object_lists();
    // Set by a saved game without this player's discovered lists.
    bool lists_to_rediscover = false;
    void walk_alerts();
    void check_defeat();
    void note_attack(int attacked_id, int attacker_id);
    void switch_gate(VOK_Static_Object* gate);
    bool gate_lets_pass(const VOK_Static_Object* gate, int player) const;
    VOK_Obstruction_Grid* gate_grid(const VOK_Static_Object* gate) const;
    static bool is_gate(const VOK_Static_Object* object);
    int reveal_map_setting() const;
    void announce_alert(const Attack_Alert& alert) const;
    void place_start(VOK_Map& map);
    void complete_construction(VOK_Static_Object* building);
    // Runs change between taking the group bonuses off and laying them on again.
    template <typename Change> void with_group_bonuses_lifted(Change&& change);
    void announce_object(VOK_Static_Object* object);
    // Visits the player's objects of class 18 and that master id (main and resting lists).
    template <typename Visit> void for_each_class18_building(int master_id, Visit&& visit);

  public:
    // ---- statistics history (morak_player_history.cpp) ----
    // An age advance reaches the history (kinds 0..2).
    void add_history_event(int kind, float a, float b, uint8_t c) override;
    // The history's first point, when the world starts a game: civilians (attribute 37) and military
    // (40), both 0 while the population (11) is negative.
    void add_start_point();
    // The game time in whole seconds of the player's first history event of the type; -1 none.
    int32_t first_history_event_time(int type) const;
    // The units and researches of the player's tech tree in state 2, 4 or 5.
    int finished_tech_items() const;
    std::unique_ptr<MORAK_Player_History> history = std::make_unique<MORAK_Player_History>(this);

    // ---- computer player (morak_player_ai_glue.cpp) ----
    // The computer player exists only on the machine that hosts the game; every other machine keeps the
    // player's type byte 3 and its is-computer flag, and the player's orders reach it as commands. Each
    // call that may reach the computer player leaves the shared random sequence as it found it: the
    // steps that run on every machine draw one number first and reseed the generator with it at the
    // end; the host's own calls restore the generator's state.
    //
    // The construction step of every player: one number drawn; with the computer flag the type byte
    // becomes 3 and the is-computer flag 1 and, on the host, the computer player is made with the
    // three file names (null: none), else the type byte becomes 1; the generator is reseeded.
    void start_computer_player(int computer_flag, const char* build_list, const char* city_plan,
                               const char* rule_set);
    // A saved game's player of that type byte: the player's block after the type byte, read into a
    // player made bare; type 3 is a computer player, whose computer player the host makes again.
    // False when the input is refused.
    bool load_saved_player(VOK_Data_In& in, uint8_t type);
    // A human player handed to the computer (after a drop): nothing when it has a computer player.
    void become_computer_player();
    // Sets up the computer player: city plan, rule set and script, difficulty, diplomacy toward every
    // player, the emotional value, the learning file. Draws and reseeds on every call on every machine.
    void setup_ai(const char* build_list, const char* city_plan, const char* rule_set, int value,
                  int map_type) override;
    // The computer player's rule script loaded: the error record, or null (also without one).
    const VOK_Rule_Error* load_ai_script();
    // The computer-player step of the update: the world's current computer player moves on when
    // needed, and the host runs this player's computer player (its information module alone until
    // the game is fully running), between one drawn number and the reseed.
    void run_computer_player_step();

    // Questions and reports for the computer player; each answers 0 (-1 for the strategic number)
    // without one.
    int get_strategic_number(int n) const override;
    int notify_ai(int object_id, int second_id, int code, int c, int d) override;
    void ai_note_explored_tile(int x, int y) override;
    int ai_add_to_counter(int key_1, int key_2, int amount);
    // A worker's delivery counts toward what its computer player's gatherer entry has gathered.
    void note_resource_delivered(int32_t unit_id, int type, int amount) override;
    void log_ai(const char* format, ...);
    int ai_note_object_seen(int32_t object_id, int32_t second_id);
    int ai_check_object(VOK_Static_Object* object);
    // Entry n (0..255) of the computer players' shared event table becomes 1; other n do nothing.
    void mark_ai_flag(int n);
    int ai_object_event(int result, int detail, int type, float x, float y, int value, int32_t unit_id);
    int ai_object_check(int32_t object_id, int type, int value);
    void ai_detask_unit(int value, int32_t unit_id);
    void ai_detask_unit_2(int value, int32_t unit_id);
    // A train or research order its building refused (reason 0 for training; research: the second
    // id is -1). Neither player class acts on them yet: the seam a computer player's production
    // module takes them through.
    void ai_train_refused(int reason, int type, int32_t building_id, int32_t target_id) {
        (void)reason, (void)type, (void)building_id, (void)target_id;
    }
    void ai_research_refused(int research, int32_t building_id, int32_t second_id, int32_t target_id) {
        (void)research, (void)building_id, (void)second_id, (void)target_id;
    }
    // An own object joined or left the player (its list operations call these).
    void ai_add_object(VOK_Static_Object* object);
    void ai_remove_object(VOK_Static_Object* object);
    // A notification for the computer player, by its code; 0 without one or for a missing object.
    int ai_dispatch_notification(int32_t object_id, int32_t second_id, int code, int c, int d, int e);

    // Status: one of lines 1..6 in its own 256-character buffer (another number gives "Invalid
    // status line number."; without a computer player, a line about the world's current one), and the
    // player's part of the status log (file: an open std::FILE*; nothing without one).
    const char* get_ai_status_line(int line);
    void write_status_log(void* file, int with_kind) override;
    // True on the machine that runs computer players (the host, or a game without a network).
    bool hosts_computer_player() const;

    std::unique_ptr<MORAK_PlayerAI> playerAI;
    char ai_status_lines[6][256] = {};
};
