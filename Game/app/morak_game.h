#pragma once
// The game's application object: the engine application with the game's world. Its world asks the
// game's questions (set-up, cheat switch, chat, screens) through the game services record this object
// installs; the set-up values the setup screens will fill are kept here until they exist.
#include "Engine/comm/mp_save_list.h"
#include "Engine/game/base_game.h"
#include "Engine/game/program_entry.h"
#include "Engine/world/world_settings.h"
#include "Game/app/game_flow_screens.h"
#include "Game/app/game_words.h"
#include "Game/screens/front_end_host.h"
#include "Game/world/morak_game_services.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MORAK_World;
class MORAK_Screen_Game;

// An argument of a language text's format: a text for %s or a number for %d.
struct MORAK_Message_Argument {
    MORAK_Message_Argument(std::string t) : is_text(true), text(std::move(t)) {}
    MORAK_Message_Argument(int n) : is_text(false), number(n) {}
    bool is_text;
    std::string text;
    int number = 0;
};
// The format with its arguments: only %s and %d (and %%), each taking the next argument of its own
// kind, all arguments used; any other format is shown as it stands, never read past its arguments.
std::string morak_format_message(const char* format, const std::vector<MORAK_Message_Argument>& args);
class MORAK_Game_Screen_Services;
class MORAK_Script_Driver;

class MORAK_Game : public VOK_Entry_Game, public MORAK_Front_End_Host {
  public:
    MORAK_Game(VOK_Startup_Record* record, int run_setup);
    ~MORAK_Game() override;

    // A game world with the engine's and the game's services installed; null when it cannot be made.
    VOK_Game_World* create_world() override;
    MORAK_World* game_world() const;
    // The rule options the engine's services answer from the set-up.
    int get_all_techs() const override { return all_techs_switch; }
    int is_terminate_the_commander() const override { return game_type == 1; }
    int is_death_match() const override { return game_type == 2; }
    MORAK_Game_Services& game_services() { return *game_services_; }
    // What the game screen asks of this object (its services record, owned here).
    MORAK_Game_Screen_Services& screen_services() { return *screen_services_; }

    // ---- the front end
    // The engine's set-up with the game's tables and archives, then the main menu.
    int setup() override;
    // The engine's idle step, then the test harness's step (when one runs).
    int handle_idle() override;
    // Starts the test harness of the test options (--input, --trace); false when none is asked for.
    bool start_test_harness();
    void set_campaign_set(int set) override { campaign_set = set; }
    void set_campaign_number(int number) override { campaign_number = number; }
    void set_game_type(int type) override { game_type = type; }
    int get_diplomacy_colors() const override { return diplomacy_colors; }
    void set_diplomacy_colors(int flag) override { diplomacy_colors = flag ? 1 : 0; }
    int get_one_click_garrison() const override { return one_click_garrison; }
    void set_one_click_garrison(int flag) override { one_click_garrison = flag ? 1 : 0; }
    std::string online_service_target() const override { return {}; }
    void create_hotkey_table() override {}
    // The scenario editor comes with its own screens; until then nothing opens (0).
    int open_scenario_editor(const std::string&, int, int) override { return 0; }
    int rebuild_data_file() override { return 0; }
    void show_menu_screen(const char* from) override;
    std::string saved_game_name() const override { return last_saved_game_name; }
    // A saved game (kind 0, ".ga1") of the saved-game folder, a recorded game (kind 3) played back,
    // or a network save (kind 5, ".ms1" of the multiplayer folder) continued by the session that
    // restored it, on the game screen; 1 when the game screen took over, 0 (nothing running, the
    // calling screen stays) when it cannot be loaded.
    int load_saved_game(const std::string& file_name, int kind) override;
    // The network save of a restored session: the header names the world player this machine views
    // (its saved seat); every machine loads its own copy and the session's turns begin as at a
    // launch. The setup screen is deleted when the game screen takes over.
    int load_network_game(const std::string& file_name);
    MORAK_Status_Settings status_settings() const override;
    // A single-player random-map game of the setup: the world made from the data file with the game's
    // map, seeded by --seed (else the clock), its new game, then the game screen made current and the
    // screen `from` deleted. 0 (nothing changed but the set-up values) when any step fails.
    int start_new_game(const MORAK_New_Game_Setup& setup, const char* from) override;
    // Leaves the running game: the game screen and the world go, the main menu comes.
    void leave_game();
    // The world settings of a setup: seats in order, computer players type 4, drawn civilizations
    // (30) from the seed, 1..count otherwise; the width of the map size.
    static VOK_World_Settings world_settings(const MORAK_New_Game_Setup& setup, int civilization_count,
                                             uint32_t seed);
    // The setup's game rules into the game options the new world reads: the victory type and value,
    // teams locked, and each seat's team (a drawn team from the seed).
    void apply_setup_rules(const MORAK_New_Game_Setup& setup, uint32_t seed);
    static int map_width_of_size(int size);
    // The status screen: changes the text of "Status Screen" while it exists, else makes one; then
    // makes it current. The description arguments are not used (the background flag chooses).
    void show_status(const char* text, const char* description_name, int description_id, int summary,
                     int background);
    void show_status_id(int string_id, const char* description_name, int description_id, int summary,
                        int background);
    void trace(const std::string& what, const std::string& text) override;
    // Whether the harness writes trace lines: work done only for the trace is skipped otherwise.
    bool tracing() const;
    // A line typed into the game screen's chat entry: a cheat word does its work; any other line is
    // sent to every player, or with "/N " to player N (and shown to the sender).
    void send_chat(const std::string& line);

    // The game-state command's cheat switch (sub-code 4): while it is not 0 timed work completes at
    // once. The engine's instant-work answer reads the same value.
    int32_t get_cheat_switch() const { return game_state_value; }
    void set_cheat_switch(int32_t value) { game_state_value = value; }

    // The paired master types (the pair table of the game's units): the partner of a first id, and
    // back; an id in no pair answers itself.
    static int get_paired_type(int id);
    static int get_paired_type_reverse(int id);

    // The game set-up (until the setup screens fill it).
    int game_type = 0, map_type = 0, map_size = 0, victory_type = 0, victory_value = 0;
    int starting_resources = 0, starting_age = 0, population_cap = 75, reveal_map = 0, all_techs_switch = 0;
    int team_placement = 1, no_team_bonus = 0, computer_players = 1;
    // Front-end choices.
    int campaign_set = 0, campaign_number = 0, diplomacy_colors = 0, one_click_garrison = 0;
    std::string last_saved_game_name;

    // Set by the game screen's leave and close requests; the next idle step leaves the game.
    bool leave_requested = false;
    // The game screen's updates since the game started.
    long long game_updates = 0;
    bool quick_chat_close_pending_ = false;
    uint32_t last_traced_time = 0;
    int traced_sums = 0;

    // ---- playing from the menus (game_flow.cpp)
    // Saves the running game under a bare file name of the saved-game folder (replace-file write);
    // then the game screen is current again, the save screen gone and a single-player game resumed.
    // 1, or 0 (the save screen stays) when there is no game or the file cannot be written.
    int save_game(const char* file_name, int flag);
    // With the record-game option: the game's start saved as a recording under a dated name, which
    // then records every command; 1 also without the option, 0 when the recording cannot start.
    int save_recorded_start();
    std::string recorded_start_name();
    // The save screen's request (type 0, a saved game with its extension): saved at the next idle step.
    int save_game(const std::string& file_name, int type) override;
    // The same game again: a loaded one from its saved game, a new one with the seed it used.
    int restart_game();
    // Ends the running game for the achievements screen; its OK leaves for the main menu.
    void quit_game();
    // The in-game menu and save screen over the running game (single player: paused while open).
    void open_menu_dialog();
    // The full chat dialog over the game screen (a single-player game pauses while it is open): 1
    // when it is open, 0 when it could not be made. Closing resumes and makes the game screen current.
    int open_chat_dialog();
    void close_chat_dialog();
    // The quick chat dialog, one input line, in the same way.
    int open_quick_chat_dialog();
    void close_quick_chat_dialog();
    // A question of the game screen pauses a single-player game as the menu does; its answer resumes.
    void pause_for_question() { pause_for_menu(); }
    void end_question_pause() { resume_if_paused_by_menu(); }
    // The window's notifications: RESTART_REPLAY (6092) in a running or ended game plays the
    // recording again from its start.
    int user_message(int code, int value) override;
    // Loads the recording last replayed again from its start ("Reloading" shown meanwhile); 0 when
    // there is none or it cannot load (the menu with a notice then).
    int restart_replay();
    // Closes the quick chat at the next idle step: the dialog asks from inside its own panels' handlers.
    void request_quick_chat_close() { quick_chat_close_pending_ = true; }
    void open_save_screen();
    // What the flow panels ask; done at the next idle step, after the asking panel has returned.
    void request_flow(MORAK_Flow_Request request);
    void request_save(const std::string& file_name);
    // One step of the running game's auto-save: with the switch on, a save "autoNNN.ga1" each time
    // the world's time has run the interval on. 1 when it saved.
    int autosave_step();
    // The game's command-line words (auto-save, population cap, terrain sounds, diagnostic file),
    // then the engine's.
    int parse_command_line() override;
    // 1 when the text holds a cheat word allowed in this game: the cheat goes out as a command of the
    // viewing player, and the text is not chat. The player must be one of the world's.
    int check_cheat_code(int player, const char* text) override;
    // A computer player's random name of a kind (civilization): an index into its names, or -1.
    int pick_random_name(int kind);
    void reset_random_names();
    // Every seat of a new game takes its construction step, the computer seats with the default rule
    // script, and then sets up its computer player (on every machine, as the world's rules need).
    static void seat_computer_players(MORAK_World& world, const VOK_World_Settings& settings);
    // A single-player game of a scenario (a bare name without extension, the player's own scenario
    // folder first, ".sc1" preferred to ".scx"): its active players seated, the first a person may
    // play the person's and the others computer players, then the game screen. 0 (the calling screen
    // stays) when it cannot start.
    int start_scenario(const char* name, int start_now);
    // The scenario game of a setup (game type 3): each seat on its scenario position (the scenario's
    // own seating when the seats do not fit it), drawn positions when the setup asks for them, the
    // setup's teams, victory and switches; then the game screen, deleting the screen `from`. 0 (the
    // calling screen stays) when the scenario cannot be read or played.
    int start_scenario_game(const MORAK_New_Game_Setup& setup, const char* from);
    // A single-player scenario with instructions: the mission dialog over the game made ready, which
    // its OK begins (begin_game); otherwise the game screen at once. The screen `from` is deleted.
    int open_mission_dialog(const std::string& name, const char* from);
    int begin_game() override;
    // The census line of the trace: each world player's number of living objects.
    void trace_census();

    // ---- game events (game_notify.cpp)
    // The world's events: texts in the chat area and the message line, interface sounds and the
    // building indicators. Players and slots outside the world's are ignored.
    void notify(int event, int player, int kind, int position, int value) override;
    // The game's code texts (kinds 1 and 100 to 105); other kinds and unlisted start-up errors are
    // the engine's. A code without an entry gives the empty text.
    char* get_code_text(int kind, int code, int value, char* buf, int length) override;
    // A game message (language string) in the message line when the player is the viewing one.
    void show_game_message_id(int string_id, int player);
    // Marks the object on the game screen's mini-map (nothing without one or without the object).
    void signal_object(int32_t object_id, int flag);
    void clear_notification_flags();
    // A multiplayer game's pauses are counted (each announced; none left: refused); a resume and a
    // single-player game's pause go through unchanged.
    void toggle_pause() override;
    // A multiplayer game takes at most one screenshot in 5 s; a refused one is announced (0).
    int take_screenshot() override;
    uint32_t last_screenshot_time = 0;
    bool screenshot_taken = false;
    MORAK_Screen_Game* game_screen() const;
    // Once-per-player flags: per slot of event 4, lost (4, 5), defeat (6), drop (9, by slot).
    uint8_t slot_lost_flags[seat_count] = {}, lost_flags[seat_count] = {}, defeat_flags[seat_count] = {},
            drop_flags[seat_count] = {};
    uint8_t indicator_counts[7] = {};

    MORAK_Command_Words command_words;
    int autosave_count = 0;
    uint32_t last_autosave = 0;
    uint8_t used_names[19][20] = {};
    // The game to start again: the last new game's setup and seed, or the last loaded file.
    MORAK_New_Game_Setup last_setup;
    uint32_t last_seed = 0;
    bool has_last_setup = false;
    std::string restart_name;

    // ---- network games (morak_game_network.cpp)
    // The settings of the next game, as the setup screen shows them and the settings packet carries
    // them.
    MORAK_New_Game_Setup next_setup;
    MORAK_New_Game_Setup* game_setup() override { return &next_setup; }
    static constexpr int setup_civilization_count = 8;
    // The host packs the next game's settings and sends them to every machine; a client takes the
    // last packet received, or keeps its settings when the packet holds a value out of range.
    void send_options() override;
    void receive_options() override;
    // Hosts a session on the port: the handler is then in the session's setup. 1 on success.
    int host_session(const std::string& name, int port);
    // Asks the host at the address to take this machine; 1 when asked. The answer never blocks the
    // window: the status screen's idle step polls the join, and the idle step of this object then
    // leads to the setup screen, or to the error screen once the handler has given the join up.
    int join_session(const std::string& name, const std::string& address, int port);
    void close_session() override;
    // HOST_IP_LAUNCH / CLIENT_IP_LAUNCH: the session, then the setup screen (or the error screen
    // when it cannot be made); a client shows the status screen while the host has not answered.
    // 0 when the command line holds neither word.
    int launch_from_command_line();
    // Whether a launch word's join still waits for the host's answer.
    bool is_launch_join_waiting() const { return launch_join_waiting_; }
    // Runs the first turns of a launched network game; 0 when they do not pass in time.
    int wait_for_network_start();
    // The pointer of an --input script: -1 without a script, 0 before its first move, 1 with (x, y).
    int script_pointer(int* x, int* y) const;

  private:
    std::string player_name(int player) const;
    // A chat-area line of a language text's format (empty results show nothing); sound -1: none.
    void chat_line(int string_id, const std::vector<MORAK_Message_Argument>& args, int kind, int sound);
    // The game events' other outputs: a message-log line while "Rollover Text" is on, a signal on the
    // game screen's mini-map, and the tests of the event table (a recording replays; the player is
    // allied with the viewer for the victory; the viewer has not lost).
    void log_line(int string_id, const std::vector<MORAK_Message_Argument>& args);
    bool replaying() const;
    bool allied_with_viewer(int player) const;
    bool viewer_not_lost() const;
    void refresh_scores();
    // The steps the flow requests run at the idle step.
    void run_flow_request();
    // A world with the game's data and map, ready for a new or loaded game; null on failure (traced).
    MORAK_World* make_game_world();
    // The game screen made over the world and made current (the screen `from` deleted); 0 on failure.
    int open_game_screen(const char* from);
    // Deletes the flow's dialogs and screens over or instead of the game (not the game screen).
    void delete_flow_panels();
    // A single-player game not yet paused pauses while the flow's menu or save screen is open.
    void pause_for_menu();
    void resume_if_paused_by_menu();
    // A dialog over the game screen, a single-player game paused while it is open: 1 when it is
    // open (also already), 0 when it cannot be made. Closing resumes and makes the game screen current.
    template <class Dialog> int open_game_dialog();
    template <class Dialog> void close_game_dialog();
    // The recording replayed last (its file name in the saved-game folder), for a restart.
    std::string replay_name_;
    MORAK_Flow_Request flow_request_ = MORAK_Flow_Request::none;
    std::string save_request_;
    // Set when the menu paused the game (a game paused before stays paused).
    bool menu_paused_ = false;
    uint32_t name_draw_state_ = 0;
    // A restart's seed for the next new game (-1: none).
    int64_t restart_seed_ = -1;
    std::unique_ptr<MORAK_Game_Services> game_services_;
    // The multiplayer save folder's catalogue, through which the communications handler writes the
    // header of each network save.
    std::unique_ptr<VOK_MP_Save_List> mp_saves_;
    VOK_MP_Save_Header scratch_header_; // the header read without a communications handler
    std::unique_ptr<MORAK_Game_Screen_Services> screen_services_;
    std::unique_ptr<MORAK_Script_Driver> driver_;
    // A launch word's join asked and not yet answered, and the name it joins under.
    bool launch_join_waiting_ = false;
    std::string launch_name_;
    // The launch's end: the setup screen when `ok`, else the error screen. 1 when a screen was shown.
    int finish_launch(bool host, const std::string& name, int ok, const std::string& error);
    // Once the handler no longer waits for the host: the launch join's end.
    void check_launch_join();
};

// One seat of a scenario game: the scenario player it plays and that player's civilization; its
// colour is the scenario player + 1.
struct MORAK_Scenario_Seat {
    int scenario_player = 0;
    int civilization = 1;
};
// The seats of a scenario's active players 0..8 in order, at most eight (a ninth would take colour
// 9, which no player has); the own player (the first active one whose value marks a person) moves to
// seat 0. `active` and `person` answer for a scenario player; `civilization` gives its civilization.
std::vector<MORAK_Scenario_Seat> morak_seat_scenario(const std::function<bool(int)>& active,
                                                     const std::function<bool(int)>& person,
                                                     const std::function<int(int)>& civilization);

// The factory of the program entry: the game's application object, set up.
VOK_Base_Game* morak_make_game(VOK_Startup_Record* record);
