#pragma once
// What the game's simulation needs of the game application: the game setup's values (map type and
// size, scripts and their checksums, starting tech level, game type, resources). Every member answers
// neutrally until the application installs its own.
#include <cstdint>
#include <string>

// The game's set-up as the end-of-game score record carries it; slots 1..8 by index.
struct MORAK_Score_Setup {
    std::string scenario_description; // empty outside scenario games
    int computer_players = 0;
    int cheats_allowed = 0;
    int map_size = 0;
    int map_type = 0;
    int population_cap = 0;
    int victory_type = 0;
    int starting_tech_level = 0;
    int starting_resources = 0;
    int all_techs = 0;
    int team_placement = 0;
    int reveal_map = 0;
    int death_match = 0;
    int terminate_the_commander = 0;
    int reserved_byte = 0;
    int teams_locked = 0;
    int speed_locked = 0;
    int civilization[9] = {};
    int colour[9] = {};
};

class MORAK_Game_Services {
  public:
    virtual ~MORAK_Game_Services() = default;
    // The map type of the game setup.
    virtual int get_map_type() const { return 0; }
    // Stores the game's random map script name.
    virtual void set_rms_name(const char* name) { (void)name; }
    // The checksum of the random map script file of that name (bare names only reach it).
    virtual int32_t getRMSChecksum(const char* name) const {
        (void)name;
        return 0;
    }
    // Stores the expected checksum of the scenario or script file.
    virtual void setFileChecksum(int32_t value) { (void)value; }
    // The game setup's starting tech level (1: numeric maps give one worker and no main building).
    virtual int get_starting_tech_level() const { return 0; }
    // What else of the game setup a random map script reads: the map size (0 tiny .. 5 giant), the
    // team placement flag (0: allies sit together), the game type (1 terminate the commander, 2 death
    // match) and the starting resources (1 low, 2 medium, 3 high).
    virtual int get_map_size() const { return 0; }
    virtual int get_team_placement_flag() const { return 1; }
    virtual int get_game_type() const { return 0; }
    virtual int get_starting_resources() const { return 0; }

    // ---- the rules: cheats, the score record for the lobby, map export ----
    // The game options' cheats-allowed byte and the game's cheat switch (the game-state command's
    // sub-code 4 sets it).
    virtual int get_cheats_enabled() const { return 0; }
    virtual int get_cheat_switch() const { return 0; }
    // The mouse mode and its value; setting them.
    virtual int get_mouse_mode(int* value) const {
        if (value) *value = 0;
        return 0;
    }
    virtual void set_mouse_mode(int mode, int value) {
        (void)mode;
        (void)value;
    }
    // Makes that player the viewing one.
    virtual void set_current_player(int player) { (void)player; }
    // Redraws the main view, and the mini-map too when asked.
    virtual void redraw_views(int also_mini_map) { (void)also_mini_map; }
    // The first float of the game options record and the set-up the score record carries.
    virtual float get_options_value() const { return 2.0f; }
    virtual void get_score_setup(MORAK_Score_Setup* setup) const { (void)setup; }
    // The communications handler's side: its turn counter, the local player's number, the name of
    // the player at a slot (null: the world player's name), the players' end status for the lobby
    // (set changes it only while it is 5) and the lobby send.
    virtual int32_t comm_turn() const { return 0; }
    virtual int local_player_number() const { return 1; }
    virtual const char* comm_player_name(int slot) const {
        (void)slot;
        return nullptr;
    }
    virtual int get_player_end_status(int slot) const {
        (void)slot;
        return 0;
    }
    virtual void set_player_end_status(int slot, int status) {
        (void)slot;
        (void)status;
    }
    virtual void send_lobby_record(const uint8_t* record, int size) {
        (void)record;
        (void)size;
    }
    // The player's own folder (a Windows path ending in '\\'), where exported maps go: the root of
    // drive C (the user's state folder) unless the application names one.
    virtual std::string player_folder() const { return "C:\\"; }
};
