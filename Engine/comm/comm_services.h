#pragma once
// What the communications handler asks of the layers above it (the application, its game screen
// and the world) without including them. The application installs one; without it every answer
// is the neutral one below.
#include <cstdint>
#include <string>

class VOK_Vote_Dialog;

class VOK_Comm_Services {
  public:
    virtual ~VOK_Comm_Services() = default;
    // 1 when the program's command line holds the word.
    virtual int check_command_line(const char* /*word*/) const { return 0; }
    // 1 while the world's viewing player is still playing (neither won nor lost).
    virtual int viewer_is_playing() const { return 1; }
    // The world time of the current world (0 without one).
    virtual uint32_t world_time() const { return 0; }
    // The text of a language string ("" when unknown).
    virtual const char* language_string(int /*id*/) const { return ""; }
    // The game screen's status line about a player: shown (player 1..8) or hidden (0).
    virtual void show_player_status(int /*player*/) {}
    // Redraws the main window at once.
    virtual void redraw_now() {}
    // The OK dialog with a language string on the current screen.
    virtual void show_ok_dialog(int /*string_id*/) {}
    // Marks the game screen's replay as finished.
    virtual void replay_finished() {}
    // Empties the chat and message list.
    virtual void clear_message_log() {}

    // ---- the multiplayer setup
    // A player's row changed (code 6097 civilization, 6096 colour, 6098 team): told to the setup
    // screen when it exists.
    virtual void setup_row_change(int /*code*/, int /*player*/, int /*value*/) {}
    // 1 when the setup's game is not a scenario game; the map type (51 custom: a script file); the
    // random map script's name without its extension.
    virtual int is_not_scenario_game() const { return 0; }
    virtual int get_map_type() const { return 0; }
    virtual std::string get_rms_name() const { return {}; }

    // ---- the lobby launch
    // The lobby launch may go on: as a restored game (1) or a regular one (0).
    virtual void continue_lobby_launch(int /*restored*/) {}
    // The status screen's line while the lobby's connection is being made.
    virtual void show_status(const char* /*text*/) {}

    // ---- what the stall checks ask before they open the vote dialog
    // 1 while the application leaves the game (no vote dialog then).
    virtual int is_leaving_game() const { return 0; }
    // 1 once the local player's communications slot has resigned.
    virtual int local_player_resigned() const { return 0; }
    // 1 when a world exists and its game is running (world game state 0).
    virtual int world_is_running() const { return 0; }
    // 1 when the game screen exists.
    virtual int has_game_screen() const { return 0; }
    // Closes the application's dialogs, makes the game screen current and opens the vote dialog on
    // it; null when none could be made. The dialog belongs to the screens.
    virtual VOK_Vote_Dialog* open_vote_dialog() { return nullptr; }
    // Deletes a vote dialog still open when the handler closes.
    virtual void delete_vote_dialog(VOK_Vote_Dialog* /*dialog*/) {}
    // Ends the game for this machine (the local player was dropped).
    virtual void leave_game() {}
    // The vote dialog of a vote to save the game under the name with the number (a player asked for
    // it); null when none could be made. Without an override: the stall's dialog.
    virtual VOK_Vote_Dialog* open_save_vote_dialog(const std::string& /*name*/, int /*number*/) {
        return open_vote_dialog();
    }
    // Saves the world under the name in the multiplayer save folder (mode 2): 1 saved, 0 failed.
    virtual int save_world(const char* /*name*/) { return 0; }
    // A line of the chat area (a failed save's text).
    virtual void add_chat_text(const char* /*text*/) {}
    // The world's three resource totals over every player (0 without a world).
    virtual void resource_totals(int32_t totals[3]) const { totals[0] = totals[1] = totals[2] = 0; }

    // ---- chat
    // Shows a chat line in the message log (sender's name, text, sender's player number).
    virtual void add_chat_line(const char* /*name*/, const char* /*text*/, int /*player*/) {}
    // Tells the computer player of world player receiver that it received taunt number taunt from
    // player from (1..max int); nothing without a world or its rule system.
    virtual void record_taunt(int /*receiver*/, int /*from*/, int /*taunt*/) {}
    // The viewing player's number outside a network game (0 when there is none).
    virtual int viewing_player() const { return 0; }
    // The local person's chat group in the message log: whether player 0..9 is in it, putting one in
    // or out, and emptying it (a save keeps the group; a restored game gets it back).
    virtual int is_in_chat_group(int /*player*/) const { return 0; }
    virtual void set_in_chat_group(int /*player*/, int /*member*/) {}
    virtual void clear_chat_groups() {}

    // ---- the checksum exchange
    // What the world looks like now, condensed: world time, world time plus the time base, the three
    // resource totals over every player and the settings and seating word.
    struct Check_Values {
        uint32_t world_time = 0;
        uint32_t world_time_2 = 0;
        uint32_t totals[3] = {};
        uint32_t state_word = 0;
    };
    virtual Check_Values check_values() const { return {}; }
};
