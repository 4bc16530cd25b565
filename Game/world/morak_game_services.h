#pragma once
// What the game's simulation needs of the game application: the game setup's values (map type and
// size, scripts and their checksums, starting tech level, game type, resources, victory, teams), the
// cheat switch, the message log's chat groups and lines, the in-game screen, the main view and
// mini-map signals, messages and the lobby. The world owns a neutral record (every answer a default
// set-up, every action nothing) until the application installs its own.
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
    // The pointer's settings for the rollover: the mouse style (1 one button, 2 two), one-click
    // garrisoning, and whether the Alt key is held.
    virtual int get_mouse_style() const { return 2; }
    virtual int get_one_click_garrison() const { return 0; }
    virtual int alt_held() const { return 0; }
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

    // ---- the world's set-up, saves and update ----
    // The map type a scenario restores; the victory type (0 standard .. 11) and its value.
    virtual void set_map_type(int type) { (void)type; }
    virtual int get_victory_type() const { return 0; }
    virtual int get_victory_value() const { return 0; }
    // The population cap setting (0..255), the reveal-map setting (0 normal, 1 and 2 explored, 3 all
    // visible), the fog of war setting and the all-techs switch.
    virtual int get_population_cap() const { return 75; }
    virtual int get_reveal_map() const { return 0; }
    virtual int get_fog_of_war() const { return 1; }
    virtual int get_all_techs() const { return 0; }
    // The no-team-bonus setting and the campaign set (2 switches the setting on).
    virtual int get_no_team_bonus() const { return 0; }
    virtual void set_no_team_bonus(int flag) { (void)flag; }
    virtual int get_campaign_set() const { return 0; }
    // The difficulty (0 hardest .. 4 easiest).
    virtual int get_difficulty() const { return 2; }
    // Whether computer players play (off while a scenario is tested without them).
    virtual int get_computer_players_enabled() const { return 1; }
    // The current screen's one-button message dialog; nothing without a screen.
    virtual void show_ok_dialog(const char* name, const char* text, int width, int height) {
        (void)name, (void)text, (void)width, (void)height;
    }
    // Sets the team of set-up slot 0..8 (1 none); the teams are read through the world's services.
    virtual void set_team(int slot, int team) { (void)slot, (void)team; }
    // What a loaded game hands back to the set-up.
    virtual void set_reveal_map(int value) { (void)value; }
    virtual void set_fog_of_war(int value) { (void)value; }
    virtual void set_map_size(int value) { (void)value; }
    virtual void set_population_cap(int value) { (void)value; }
    virtual void set_game_type(int value) { (void)value; }
    // A player slot's displayed countdown goes (-1).
    virtual void clear_player_countdown(int slot) { (void)slot; }
    // The game screen's research bar: shown with a caption (language string, -1 none) and a value
    // 0..110, and hidden (reset to 0).
    virtual void show_research_bar(int caption_string_id, int value) { (void)caption_string_id, (void)value; }
    virtual void hide_research_bar() {}
    // A player slot's displayed countdown shows the value (seconds).
    virtual void show_player_countdown(int slot, int value) { (void)slot, (void)value; }
    // The scenario folder (ends in a separator or is empty).
    virtual std::string get_scenario_folder() const { return std::string(); }

    // Setting the cheat switch (the game-state command's sub-code 4).
    virtual void set_cheat_switch(int value) { (void)value; }

    // ---- the message log ----
    // The chat ring of 51 lines has wrapped; its lines are read through the world's services.
    virtual int chat_wrapped() const { return 0; }
    // Empties the ring; adds a loaded line raw (kind 2, no sender, player -1).
    virtual void clear_chat() {}
    virtual void add_raw_chat_line(const char* text) { (void)text; }
    // Puts player 1..8 into the local chat group or takes it out.
    virtual void set_chat_group(int player, int member) { (void)player, (void)member; }

    // ---- screens, views and messages ----
    // Whether an in-game screen exists; its player status line (shown while saving) and a window
    // refresh.
    virtual int has_game_screen() const { return 0; }
    virtual void set_player_status_line(int shown) { (void)shown; }
    virtual void refresh_window() {}
    // The game screen shows its selection anew: a selected unit got a new action from a command, or a
    // selected building let units out.
    virtual void refresh_selection() {}
    // A timed flash of an object in the main view, and a signal at an object on the mini-map.
    virtual void flash_main_view(int32_t object_id, int32_t duration_ms) { (void)object_id, (void)duration_ms; }
    virtual void signal_object(int32_t object_id, int kind) { (void)object_id, (void)kind; }
    // A capture announced in the chat area (language string, no sender, slot -1, kind 1) while the
    // application's capture-message switch is on and its message log exists.
    virtual void show_capture_message(int string_id) { (void)string_id; }
    // A game message (language string) to a player, and a game event for the application.
    virtual void show_game_message(int string_id, int player) { (void)string_id, (void)player; }
    virtual void notify(int event, int player, int a, int b, int c) {
        (void)event, (void)player, (void)a, (void)b, (void)c;
    }
    // The computer players' chat: a message from a communications slot to the slots flagged 'Y' (ten
    // flags), and a line of the local chat area (sender name, empty for a taunt). Both show on the
    // machine that runs the computer players.
    virtual void send_ai_chat(int from_slot, const char* flags, const char* text) {
        (void)from_slot, (void)flags, (void)text;
    }
    virtual void add_ai_chat_line(const char* sender, const char* text) { (void)sender, (void)text; }
    // A language string into buf (size bytes, terminated); 0 when there is none.
    virtual int load_language_string(int id, char* buf, int size) {
        (void)id;
        if (size > 0) buf[0] = 0;
        return 0;
    }
};
