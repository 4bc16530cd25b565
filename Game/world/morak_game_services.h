#pragma once
// What the game layer's simulation asks of the game application: the game set-up beyond the
// engine's services, the cheat switch, the message log's chat groups and lines, the in-game screen,
// the main view and mini-map signals, messages and the lobby. The world owns a neutral record (every
// answer a default set-up, every action nothing) until the application installs its own.
#include <cstdint>
#include <string>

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
    // Cheats allowed in the set-up; the difficulty (0 hardest .. 4 easiest).
    virtual int get_cheats_allowed() const { return 0; }
    virtual int get_difficulty() const { return 2; }
    // Whether computer players play (off while a scenario is tested without them).
    virtual int get_computer_players_enabled() const { return 1; }
    // The team of set-up slot 0..8 (1 none) and the team lock.
    virtual int get_team(int slot) const {
        (void)slot;
        return 1;
    }
    virtual void set_team(int slot, int team) { (void)slot, (void)team; }
    virtual int get_teams_locked() const { return 0; }
    virtual void set_teams_locked(int flag) { (void)flag; }
    // What a loaded game hands back to the set-up.
    virtual void set_reveal_map(int value) { (void)value; }
    virtual void set_fog_of_war(int value) { (void)value; }
    virtual void set_map_size(int value) { (void)value; }
    virtual void set_population_cap(int value) { (void)value; }
    virtual void set_game_type(int value) { (void)value; }
    // A player slot's displayed countdown goes (-1).
    virtual void clear_player_countdown(int slot) { (void)slot; }
    // The scenario folder (ends in a separator or is empty).
    virtual std::string get_scenario_folder() const { return std::string(); }

    // ---- the cheat switch (the game-state command's sub-code 4) ----
    virtual int32_t get_cheat_switch() const { return 0; }
    virtual void set_cheat_switch(int32_t value) { (void)value; }

    // ---- the message log ----
    // The chat ring of 51 lines has wrapped; its lines are read through the world's services.
    virtual int chat_wrapped() const { return 0; }
    // Empties the ring; adds a loaded line raw (kind 2, no sender, player -1).
    virtual void clear_chat() {}
    virtual void add_raw_chat_line(const char* text) { (void)text; }
    // Puts player 1..8 into the local chat group or takes it out.
    virtual void set_chat_group(int player, int member) { (void)player, (void)member; }

    // ---- screens, views, messages and the lobby ----
    // Whether an in-game screen exists; its player status line (shown while saving) and a window
    // refresh.
    virtual int has_game_screen() const { return 0; }
    virtual void set_player_status_line(int shown) { (void)shown; }
    virtual void refresh_window() {}
    // A timed flash of an object in the main view, and a signal at an object on the mini-map.
    virtual void flash_main_view(int32_t object_id, int32_t duration_ms) { (void)object_id, (void)duration_ms; }
    virtual void signal_object(int32_t object_id, int kind) { (void)object_id, (void)kind; }
    // A game message (language string) to a player, and a game event for the application.
    virtual void show_game_message(int string_id, int player) { (void)string_id, (void)player; }
    virtual void notify(int event, int player, int a, int b, int c) {
        (void)event, (void)player, (void)a, (void)b, (void)c;
    }
    // The lobby service's end-of-game record.
    virtual void send_to_lobby(const uint8_t* record, int length) { (void)record, (void)length; }
};
