#pragma once
// The game layer's world, as far as the research side needs it today: the research list, the seven
// data-file settings and the master tech tree, which follow the engine body of the main data file
// (and come from the text listing on the development path), the game's effect table, and the
// per-civilization trees of the tech tree screen. The world's own issue completes it (new game,
// players, update, saved games).
#include "Engine/data/research_list.h"
#include "Engine/data/tech_tree_data.h"
#include "Engine/world/game_world.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_game_services.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Text_In;
class MORAK_Scenario;
struct VOK_World_Settings;

class MORAK_World : public VOK_Game_World {
  public:
    static constexpr int setting_count = 7;

    MORAK_World() { compact_master_maker = morak_load_compact_master; }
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

    // tech tree screen
    // A copy of the master tree marked and laid out for a civilization from 1 below the count; none
    // for other indexes, without a tree, or when the marking fails.
    std::unique_ptr<VOK_Tech_Tree_Data> make_civilization_tech_tree(int civilization);

    VOK_Research_List* get_research_list() const override { return research_list.get(); }
    // The game's units (type code 70) and buildings (80) load as the game's classes; the engine makes
    // every other level.
    VOK_Static_Object* load_object(int type_code, VOK_Data_In& in) override;

    // Clears the ground for an object of the player's master type at (x, y): the objects of other
    // owners that overlap its footprint are deleted (remove set) or killed. The game map calls it
    // after each cliff piece it places. Nothing when the player lacks the type.
    virtual void clear_footprint(VOK_Game_World* world, int player, int master_id, float x, float y, int remove);

    std::unique_ptr<VOK_Research_List> research_list;
    // The first is the number of player updates between two statistics samples.
    int32_t data_settings[setting_count] = {25, 3, 6, 300, 600, 3, 6};
    std::unique_ptr<VOK_Tech_Tree_Data> tech_tree;

    // ---- games: set-ups, the update, saves and scenarios ----
    // Saved games of this sub-version carry the world block (below) around the engine body; earlier
    // ones hold the engine body alone and load with the block's new-game values.
    static constexpr float world_block_sub_version = 1.5f;
    float saved_sub_version() const override { return world_block_sub_version; }

    // What the game application answers (set-up, chat, screens); a neutral record until one is
    // installed. The game map asks the same record.
    MORAK_Game_Services& game_services() const { return *game_services_; }
    void set_game_services(MORAK_Game_Services* services);

    // New games of every game type: the engine's set-up, then the game's (markers, chat groups,
    // instructions, victory settings, game types, bonuses, starting resources and ages, teams, score
    // entries, computer players). 0 when the engine's fails or a present player is neither human
    // (type 0) nor computer (4).
    int new_game(const VOK_World_Settings& settings, int current_player) override;
    int new_blank_map_game(const VOK_World_Settings& settings, uint32_t seed) override;
    using VOK_Game_World::new_blank_map_game;
    void create_players(const VOK_World_Settings& settings) override;
    void create_gaia_player() override;
    void apply_scenario_gaia_civilization() override;
    std::unique_ptr<VOK_Scenario> create_scenario() override;
    MORAK_Scenario* game_scenario() const;
    // The game-layer members as a new game and a new world have them.
    void reset_game_members();
    // Runs the age research of code 60, 61, 63 or 39 for the player, with every earlier one first.
    virtual void advance_age(VOK_Player* player, int code);
    // A research victory condition (the game's condition list); nothing while players keep the
    // engine's list.
    virtual void add_research_condition(VOK_Player* player, int group, int research);

    // The scenario triggers' turn, once game time advanced (none are held yet).
    virtual void update_triggers() {}
    // The update: the engine's, the triggers once game time advanced, then the snapshot a command
    // asked for (every machine passes its world through a save and a load, in memory).
    uint8_t update() override;
    // The snapshot of the update, apart (tests): 1 when the world came back whole.
    int take_snapshot();

    // The saved-game block: the computer players' flag (no rule system is saved yet: 0), the engine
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
    int32_t victory_mode = 4;
    int32_t kaldrite_count = 0;
    int32_t monument_count = 0;
    uint8_t time_limit_on = 0;
    float time_left = 0.0f;
    uint8_t screen_display_toggle = 0;
    uint8_t screen_flag = 0;
    uint8_t computer_turn = 255;
    // Market: value a, minimum, maximum, value b, prices of resources 1, 0, 2, value c.
    float market_floats[8] = {1.0f, 0.2f, 99.99f, 0.01f, 1.0f, 1.0f, 1.3f, 1.0f};
    // Trade pairs of resources 1, 2, 0 and a reserved fourth: net count, step accumulator.
    int32_t trade_counts[4] = {};
    float trade_steps[4] = {};
    int32_t last_market_drift = 0;
    int32_t market_display[4] = {2000, 2000, 2000, 2000};
    uint8_t kaldrite_bonus_given = 0, kaldrite_500_warned = 0, kaldrite_1000_warned = 0;
    uint8_t kaldrite_countdown_running = 0;
    // Teams of players 1..9: 1 none, 2..5 teams.
    uint8_t teams[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t time_limit_500_warned = 0, time_limit_1000_warned = 0;
    uint8_t monument_500_warned = 0, monument_1000_warned = 0;
    float monument_time_left = 5500.0f;
    int32_t score_sent = 0;
    // The computer players' scripts folded into the synchronisation checksum.
    int32_t script_checksum = 0;

  private:
    MORAK_Game_Services neutral_services_;
    MORAK_Game_Services* game_services_ = &neutral_services_;
    // The steps of a new game after the engine's.
    void set_up_game(const VOK_World_Settings& settings, bool scenario_game, bool campaign_game);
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
