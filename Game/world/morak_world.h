#pragma once
// The game layer's world, as far as the research side needs it today: the research list, the seven
// data-file settings and the master tech tree, which follow the engine body of the main data file
// (and come from the text listing on the development path), the game's effect table, and the
// per-civilization trees of the tech tree screen. The world's own issue completes it (new game,
// players, update, saved games).
#include "Engine/data/research_list.h"
#include "Engine/data/tech_tree_data.h"
#include "Engine/data/task_list.h"
#include "Engine/world/game_world.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_civilization.h"
#include "Game/units/morak_task_list.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_market.h"
#include "Game/world/morak_trigger.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Text_In;
class MORAK_Scenario;
struct VOK_World_Settings;
struct VOK_Decoded_Command;
class VOK_Comm_Handler;
class VOK_Command_Processor;

class MORAK_World : public VOK_Game_World, public MORAK_Market {
  public:
    static constexpr int setting_count = 7;

    MORAK_World() {
        compact_master_maker = morak_load_compact_master;
        task_list_maker = MORAK_Task_List::make;
        task_lists = std::make_unique<VOK_Task_List_Set>(task_list_maker);
    }
    ~MORAK_World() override = default;

    // main data file: the engine body, then the research list, seven 32-bit settings and the tech
    // tree; false (data_file_error() says why) when a part is refused
    bool data_file_continues() const override { return true; }
    bool load_data_body(VOK_Data_In& in, int stream, VOK_Sound_System* sound_system,
                        VOK_Comm_Handler* handler) override;
    void save_data_body(VOK_Data_Out& out, int stream) const override;
    // The engine's listing, then the research table's file name (a word) and the seven settings;
    // the research table and "tr_tree.txt" (beside the research table) are read from text.
    bool init_from_text_listing(std::FILE* listing, const std::string& folder) override;
    bool load_effects_text(const char* file_name) override;

    // the research part alone (tests, tools)
    // Test in.failed() afterwards: the parts read so far are kept, the rest are empty.
    void load_research_data(VOK_Data_In& in);
    void save_research_data(VOK_Data_Out& out) const;
    // From the listing's position: the research table's file name relative to folder, then the seven
    // settings. False with a message on the first refusal.
    bool init_research_from_text(VOK_Text_In& listing, const std::string& folder, std::string& error);
    // The optional section after the tech tree: "BOV1", a 32-bit count, then per entry the
    // civilization, the master type index and the sprite id (16-bit each) of a building type's
    // overlay on marked tiles. Files without it load with no overlays. Refused (in.fail) for an
    // unknown tag, a count the input cannot hold, a type that is no building or an unknown sprite.
    void load_building_overlays(VOK_Data_In& in, const VOK_Sprite_Table& sprite_table);
    // Written only when a building type has an overlay, so files without overlays stay as they were.
    void save_building_overlays(VOK_Data_Out& out) const;
    // The text form: "TYPE_ID SPRITE_ID" pairs, each for the building types of that id in every
    // civilization. False with a message on the first refusal.
    bool load_building_overlays_text(VOK_Text_In& in, const VOK_Sprite_Table& sprite_table,
                                     std::string& error);

    // tech tree screen
    // A copy of the master tree marked and laid out for a civilization from 1 below the count; none
    // for other indexes, without a tree, or when the marking fails.
    std::unique_ptr<VOK_Tech_Tree_Data> make_civilization_tech_tree(int civilization);

    VOK_Research_List* get_research_list() const override { return research_list.get(); }
    // The game's units (type code 70) and buildings (80) load as the game's classes; the engine makes
    // every other level.
    VOK_Static_Object* load_object(int type_code, VOK_Data_In& in) override;

    // The game's players: the nature player and the seated players of a new game.
    void create_gaia_player() override;
    std::unique_ptr<VOK_Player> make_player(VOK_Civilization* civilization, int number, const char* name,
                                            uint8_t civilization_index) override;
    // A saved game's player by its type byte (sub-version 1.5 on): the game's nature player (type 2)
    // with its block, the seats as the game's players (type 3 a computer player); type 0, every
    // player of an older file, as the engine makes it; other types are refused.
    std::unique_ptr<VOK_Player> create_player_from_stream(VOK_Data_In& in, uint8_t type, int index) override;

    // commands (morak_world_units.cpp): the game's command handler is the world's processor.
    std::unique_ptr<VOK_Command_Processor> make_command_processor(VOK_Comm_Handler* handler) override;
    // The build-line command (morak_build_line.cpp): foundations along the record's line, paid one by
    // one, gaps of 1 or 2 tiles to nearby line pieces closed, the player's listed units spread over them.
    virtual void do_build_line(const VOK_Decoded_Command& d);

    // units (morak_world_units.cpp)
    // Whether the master type's task list holds a task of that task type for the target class.
    static bool type_has_task(const VOK_Master_Static_Object* type, int task_type, int target_class);
    // Units loaded from saved games before their records carried the unit AI take the class's.
    std::unique_ptr<UnitAIModule> unit_ai_for_load(VOK_Static_Object* unit) override;

    // Clears the ground for an object of the player's master type at (x, y): the objects of other
    // owners that overlap its footprint are deleted (remove set) or killed. The game map calls it
    // after each cliff piece it places. Nothing when the player lacks the type.
    virtual void clear_footprint(VOK_Game_World* world, int player, int master_id, float x, float y,
                                 int remove);

    // ---- the rules: victories, score record, market, teams, cheats, computer-player scripts, map
    // export (morak_world_victory.cpp, morak_world_score.cpp, morak_world_market.cpp,
    // morak_world_cheats.cpp, morak_world_scripts.cpp) ----

    // The game application as the rules reach it (never null; neutral until one is installed).
    void set_game_services(MORAK_Game_Services* services);
    MORAK_Game_Services& game_services() const { return *game_services_; }

    // A game event of the world's objects and rules: what it does to the world on every machine (the
    // players told, artifact markers made or put out; morak_world_events.cpp), then the
    // application's notify. apply_game_event is the first half alone.
    void game_event(int event, int player, int kind, int position, int value);
    void apply_game_event(int event, int player, int kind, int position, int value);

    // Puts the victory, market and team members back to their new-game values (a new game's first
    // step; construction gives the same).
    void reset_rules_state();

    // victory
    // The game layer's victories (time limit, kaldrites, monument) while the game runs, then the
    // engine's check, then the once-a-minute market drift. The engine check's result.
    uint8_t check_victory() override;
    void check_time_limit();
    void check_kaldrites();
    void check_monument();
    // The teams of the countdowns, built anew at each check: members by player number, the first
    // the one that opened the team.
    std::vector<std::vector<int>> victory_teams() const;
    // A player's kaldrite (which 0) or monument (1) countdown, -1 when not running: the player's own
    // saved pair, so a countdown goes on after a load. Null for a number outside 0..8, a seat
    // without a player or a player that is not the game's.
    float* victory_timer(int player, int which);
    // For players 1 .. count - 1 with victory conditions: entry 31 + entry 80; else -1.
    int get_player_score_value(int player) const;
    // 1 when the player (1..8) has a team above 1, a score above 0, no team mate with a higher
    // score and no lower-numbered team mate with an equal one.
    int is_team_best_player(int player) const;
    int is_best_of_team(int player) const { return is_team_best_player(player); }

    // end-of-game score record (1892 bytes to the lobby)
    static constexpr int score_record_size = 1892;
    static constexpr int score_block_size = 228;
    // Fills out with the record of the game as it stands; the players' end status in the
    // communications handler is brought up to date first.
    void build_zone_score_record(uint8_t out[score_record_size]);
    // What the record reads of the player's tech tree and statistics history: the finished items
    // (units and researches in state 2, 4 or 5) and the game time in seconds of the first
    // statistics event of kind 0..2 (-1 none).
    virtual int finished_tech_items(int player) const;
    virtual int32_t first_statistics_event_time(int player, int kind) const;
    // Sends the record once per world, from turn 7 on.
    void send_zone_score_info();
    // The lobby's end reason code of the world's end reason byte.
    static int score_end_reason(int end_reason);

    // market: resources 0 food, 1 carbon, 2 metal
    static constexpr int market_resources = 3;
    // The price of the resource in price; -1.0 for any other resource.
    void get_market_price(int resource, float* price) const;
    float get_market_price(int resource) const override {
        float p;
        get_market_price(resource, &p);
        return p;
    }
    void market_buy(int resource) override;
    void market_sell(int resource) override;
    // The step computation: the accumulator's next value and the price step (0.02 for each trade).
    static void market_step(int trade_count, float accumulator, float* new_accumulator, float* price_step);
    int get_market_display_value(int resource) const;
    static float market_base_price(int resource) { return resource == 2 ? 1.3f : 1.0f; }
    // Every price one step back toward its base (the victory check calls it once a minute).
    void market_drift();

    // teams: 1 no team, 2..5 teams
    void update_teams();
    int get_team(int player) const { return player >= 1 && player <= 8 ? team_bytes[player - 1] : -1; }

    // cheats 100..134
    // Sends the cheat as a game-state command (sub-code 6) of the current player, carrying the
    // typer's view position, where the placing cheats put their object.
    void send_cheat(int code);
    // Runs a cheat for the player on every machine; (x, y) is the position the command carries.
    void do_cheat(int player, int code, float x, float y);
    // The placing cheats: the type made by code 122..126 and 134, -1 for other codes.
    static int cheat_master_type(int code);
    // Makes the player's object of the master type at the first free spot around (x, y); the
    // object made, or none.
    VOK_Static_Object* place_cheat_object(int player, int master_id, float x, float y);

    // computer-player scripts
    static constexpr int ai_script_count = 56;
    static constexpr int ai_script_first_resource = 60001;
    // The file name the script resource 60001 + index is written to ("data\load\...per"), relative
    // to the user's data folder; null for an index outside 0..55.
    static const char* ai_script_file_name(int index);
    // The real path of that file in the user's data folder (never the content folder, which may
    // be read-only and is shared by every user); empty when it cannot be named.
    static std::string ai_script_path(int index);
    // Writes each standard script to its file in the user's computer-player folder where none of
    // that name exists, each whole or not at all; the number of files written.
    int register_ai_scripts();
    // A human player handed over to the computer during a game: the computer players' rule system
    // and script state, made where none exists yet.
    void create_ai_shared_data();
    // After a hand-over: the script symbols defined anew, the standard scripts registered, and every
    // computer player this machine runs loads its script again (the generator left as it was).
    void reload_ai_scripts();
    // A new game's computer players, once seated: with the rule system (the host) as after a
    // hand-over, so each loads its own script, the built-in random-game one by default; on a machine
    // without it the standard files are only put in place.
    void start_ai_scripts();

    // map export
    // Writes the map as "<name up to its first '.'>.exp" in the player's folder; 1 when written.
    // The name must be bare (no folder, no drive).
    int export_map(const char* scenario_name);
    // The export's bytes (empty without a map).
    std::vector<uint8_t> export_map_bytes() const;

    // victory members
    int32_t victory_mode = 0; // 0 standard, 1 conquest, 2 time limit, 3 score
    int32_t kaldrite_count = 0;
    int32_t monument_count = 0;
    uint8_t time_limit_on = 0;
    float time_left = 0.0f;
    uint8_t kaldrite_bonus_given = 0;
    uint8_t kaldrite_500_warned = 0;
    uint8_t kaldrite_1000_warned = 0;
    uint8_t kaldrite_countdown_running = 0;
    uint8_t time_limit_500_warned = 0;
    uint8_t time_limit_1000_warned = 0;
    uint8_t monument_500_warned = 0;
    uint8_t monument_1000_warned = 0;
    float monument_time_left = 5500.0f;
    int32_t score_sent = 0;

    // market members, by resource
    float market_value_a = 1.0f;
    float min_price = 0.2f;
    float max_price = 99.99f;
    float market_value_b = 0.01f;
    float market_value_c = 1.0f;
    float market_prices[market_resources] = {1.0f, 1.0f, 1.3f};
    int32_t trade_counts[market_resources] = {0, 0, 0};
    float trade_steps[market_resources] = {0.0f, 0.0f, 0.0f};
    int32_t reserved_trade_count = 0;
    float reserved_trade_step = 0.0f;
    int32_t last_market_drift = 0;
    int32_t market_display[4] = {2000, 2000, 2000, 2000};

    // team bytes of players 1..9
    uint8_t team_bytes[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};

    // computer players
    // True on the machine that runs the computer players: the game's host, or a game without a
    // network. A headless run that plays a client seat answers false.
    virtual bool hosts_computer_players() const;
    // The computer players' shared state (the event table the triggers mark).
    MORAK_AI_Shared_State ai_shared;
    // The building-site score grid its computer players share, and its painting counter.
    MORAK_Placement_Grid ai_placement;
    // The attack-target candidate table its computer players' target searches share.
    MORAK_Target_Table ai_targets;

    std::unique_ptr<VOK_Research_List> research_list;
    // The first is the number of player updates between two statistics samples.
    int32_t data_settings[setting_count] = {25, 3, 6, 300, 600, 3, 6};
    std::unique_ptr<VOK_Tech_Tree_Data> tech_tree;

    // ---- games: set-ups, the update, saves and scenarios ----
    // Saved games of this sub-version carry the world block (below) around the engine body; earlier
    // ones hold the engine body alone and load with the block's new-game values. (1.5 brought the
    // game's unit records whole, which this world's files hold too.)
    static constexpr float world_block_sub_version = 1.6f;
    // From 1.7 the world block ends with the part of a game second the triggers have not had yet;
    // older files start it at 0.
    static constexpr float trigger_fraction_sub_version = 1.7f;
    // From 1.8 a building saves its whole record (construction, queue, gather point, gate); older
    // files hold a short block, and their buildings load finished with empty queues.
    static constexpr float building_record_sub_version = 1.8f;
    // From 1.9 a world with a computer players' rule system (flag 1) keeps it, and their shared
    // script state, right after the flag; earlier files hold flag 0 alone.
    static constexpr float ai_store_sub_version = 1.9f;
    // From 2.0 a computer player's block in its player's block may hold the computer player (flag 1:
    // its units, nine modules and own values); earlier files hold flag 0 alone.
    static constexpr float computer_player_sub_version = 2.0f;
    // From 2.1 a computer player's block holds its information module's whole block (memory, sites,
    // wall lines, goals, learning state); 2.0 files hold a short one and load with a fresh module.
    static constexpr float information_module_sub_version = 2.1f;
    // Sub-version 2.2 adds the engine's tile object orders (VOK_Game_World::tile_order_sub_version).
    static constexpr float tile_order_sub_version = VOK_Game_World::tile_order_sub_version;
    // From 2.3 it holds the tactical module's whole block (categories, gatherers, groups, numbers,
    // the phase cycle) and the computer players' turn; earlier files keep their strategic numbers and
    // start the rest fresh.
    static constexpr float tactical_module_sub_version = 2.3f;
    // Sub-version 2.4 adds the engine's per-player route search counts at the end of its body
    // (VOK_Game_World::path_search_count_sub_version) and the wild animals' home points at the end of
    // their unit AI records (MORAK_UnitAIModule_Class4).
    static constexpr float path_search_count_sub_version = VOK_Game_World::path_search_count_sub_version;
    static constexpr float home_point_sub_version = path_search_count_sub_version;
    // Sub-version 2.5 adds each computer player's searches in progress after its block's tail (the
    // town threat lists and the building-site search, with the shared grid it paints), so a loaded
    // game's computer players go on exactly (MORAK_PlayerAI::search_state_sub_version).
    static constexpr float search_state_sub_version = MORAK_PlayerAI::search_state_sub_version;
    // Sub-version 2.6 adds each computer player's answers to attacks in progress after its searches
    // (MORAK_PlayerAI::answer_state_sub_version): a loaded game answers an attack no second time.
    static constexpr float answer_state_sub_version = MORAK_PlayerAI::answer_state_sub_version;
    // Sub-version 2.7 adds each computer player's attack-target searches after its answers
    // (MORAK_PlayerAI::target_search_sub_version): a search stopped by the time budget goes on after
    // a load where it stopped, with the candidates and order it had. It also ends each building's
    // record with its pending-command marker (MORAK_Building_Object::pending_command_sub_version), so a
    // loaded game's computer players leave a building whose train or research command is on its way as
    // the saving game did.
    static constexpr float target_search_sub_version = MORAK_PlayerAI::target_search_sub_version;
    static constexpr float pending_command_sub_version = MORAK_Building_Object::pending_command_sub_version;
    static_assert(target_search_sub_version == pending_command_sub_version, "one sub-version holds both");
    // Sub-version 2.8 ends each projectile action's record with its hit mode and the objects its last
    // step crossed (VOK_Game_World::missile_flight_sub_version): a game saved with missiles in flight
    // goes on as the saving game does. It also ends the engine body with the players' tile change
    // lists (VOK_Game_World::tile_changes_sub_version) and each computer player's block with its
    // start-steps flag (MORAK_PlayerAI::start_steps_sub_version): a game saved before its first step
    // hands its players the tiles their start showed them and runs its computer players' start steps.
    static constexpr float missile_flight_sub_version = VOK_Game_World::missile_flight_sub_version;
    static_assert(missile_flight_sub_version == VOK_Game_World::tile_changes_sub_version &&
                      missile_flight_sub_version == MORAK_PlayerAI::start_steps_sub_version,
                  "one sub-version holds all three");
    float saved_sub_version() const override { return missile_flight_sub_version; }

    // New games of every game type: the engine's set-up, then the game's (markers, chat groups,
    // instructions, victory settings, game types, bonuses, starting resources and ages, teams, score
    // entries, computer players). 0 when the engine's fails or a present player is neither human
    // (type 0) nor computer (4).
    int new_game(const VOK_World_Settings& settings, int current_player) override;
    int new_blank_map_game(const VOK_World_Settings& settings, uint32_t seed) override;
    using VOK_Game_World::new_blank_map_game;
    void create_players(const VOK_World_Settings& settings) override;
    void apply_scenario_gaia_civilization() override;
    std::unique_ptr<VOK_Scenario> create_scenario() override;
    MORAK_Scenario* game_scenario() const;
    // The game-layer members as a new game and a new world have them.
    void reset_game_members();
    // Runs the age research of code 60, 61, 63 or 39 for the player, with every earlier one first.
    virtual void advance_age(VOK_Player* player, int code);
    // A research victory condition in the player's list; nothing for a player of an older file,
    // which keeps the engine's list.
    virtual void add_research_condition(VOK_Player* player, int group, int research);

    // The sound objects play as their own (object_sound_index): the first sound group of the data
    // file, -1 without one. Loading the data file chooses it.
    void choose_object_sound();
    // The scenario triggers' turn, once game time advanced (morak_trigger_world.cpp).
    virtual void update_triggers();
    // The scenario's triggers: made empty by every new game that has none, replaced by every loaded
    // game and scenario, gone with clear().
    std::unique_ptr<MORAK_Trigger_System> trigger_system;
    // What the triggers ask of this machine: the installed host, else one over the world's and the
    // game's services.
    MORAK_Trigger_Host& trigger_host();
    void set_trigger_host(MORAK_Trigger_Host* host) { trigger_host_ = host; }
    // The system, made empty when there is none.
    MORAK_Trigger_System& ensure_trigger_system();
    // The update: the engine's, the triggers once game time advanced, then the snapshot a command
    // asked for (every machine passes its world through a save and a load, in memory).
    uint8_t update() override;
    // The snapshot of the update, apart (tests): 1 when the world came back whole.
    int take_snapshot();

    // The saved-game block: the computer players' flag (1 when the rule system exists, followed by the
    // rule store and the shared script state), the engine
    // body, then the game's victory, market, countdown, team and set-up values and the chat lines.
    void save_game_body(int stream, int multiplayer) override;
    int load_game_body(int stream, int multiplayer) override;
    static constexpr int chat_ring = 51;
    static constexpr int max_chat_line = 1023;

    // Scenario files: the engine body, then the trigger block (none yet: an empty one) and the
    // computer players' script files.
    void save_scenario_body(int stream, const char* name) override;
    void save_scenario_info(int stream) override;
    int load_scenario_version(int stream, const VOK_World_Settings& settings, int v) override;
    // The AI files read from the last scenario: names (bare) and contents; kept for the next new game,
    // which writes them to the script folder and deletes them after registering.
    struct Ai_Script_File {
        std::string name;
        std::vector<uint8_t> content;
    };
    std::vector<Ai_Script_File> scenario_ai_files;
    static constexpr int max_ai_files = 100;
    static constexpr int32_t max_ai_file_size = 1 << 22;
    // The map size setting of a map width (120 0, 144 1, 168 2, 220 4, 240 and 255 5, else 3).
    static int map_size_of_width(int width);

    // The AI log's header: nothing unless a file is given and the flag is 1.
    void write_ai_log_header(std::FILE* log, int flag);
    // The local time for the AI log header (asctime form); tests set it.
    std::string (*local_time_text)() = nullptr;

    // ---- the game's members ----
    // The victory type and value of the game (the set-up's, or conquest in a terminate-the-commander
    // game), and the scenario file it started from (empty for other games).
    int32_t game_victory_type = 0, game_victory_value = 0;
    std::string scenario_file_name;
    // The scenario name of the computer players' learning files: the scenario file's name without
    // its extension, or in a campaign game the played entry's file name without its extension (its
    // scenario name when it has none); empty for other games.
    std::string learning_scenario;
    uint8_t screen_display_toggle = 0;
    uint8_t screen_flag = 0;
    uint8_t computer_turn = 255;
    // The computer players' scripts folded into the synchronisation checksum.
    int32_t script_checksum = 0;

  private:
    MORAK_Trigger_Host* trigger_host_ = nullptr;
    std::unique_ptr<MORAK_Trigger_Host> services_trigger_host_;
    MORAK_Game_Services neutral_game_services_;
    MORAK_Game_Services* game_services_ = &neutral_game_services_;
    // The steps of a new game after the engine's.
    void set_up_game(const VOK_World_Settings& settings, bool scenario_game, bool campaign_game);
    std::string learning_scenario_of(const VOK_World_Settings& settings) const;
    void build_instructions(bool scenario_game, bool campaign_game);
    void set_up_game_type(int game_type);
    void set_victory_settings(bool scenario_game, bool campaign_game);
    void apply_bonuses();
    void give_starting_resources(bool scenario_game, bool campaign_game);
    void register_score_entries(VOK_Player* player);
    void install_ai_files();
    void set_time_limit(float value);

    // The game's commands (research costs, times and availability) need the game's table.
    void make_game_effect_table();
};

// The build line's spread of builders: the index of the foundation that builder k of u takes among f.
int morak_build_line_builder_slot(int k, int u, int f);
