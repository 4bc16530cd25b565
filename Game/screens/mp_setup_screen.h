#pragma once
// The setup screen of a new game ("MP Setup Screen"). Eight player rows (name or player type,
// civilization, colour, team) and the game settings (map, size, difficulty, opponents, resources,
// population, reveal, starting age, victory, switches); Start and Cancel.
//
// Single player: every control is the person's; the opponents list decides how many computer players
// follow the person. Start hands the setup to the application object, which shows the game screen;
// Cancel (Esc) leads back to the main menu.
//
// Network game (the communications handler is in a session's setup): the rows follow the session's
// seats. The host edits the settings and the rows that no person holds (open or computer) and sends
// them as the settings packet; a client shows them in disabled controls and changes only its own
// row, which goes to the host as a row change. Every person ticks Ready; the host's Start then runs a
// ten-second countdown on every machine, which any change of readiness or seats cancels, and at its
// end the same game starts everywhere.
//
// Scenario game (single player): the game type list's "Scenario" opens the scenario choice screen
// over this one; the chosen scenario's players become the rows (the person on the first position a
// person may play, computer players on the others, each with the scenario's civilization and the
// position's colour, both fixed), and the map, its size and the opponents are the scenario's.
//
// Restored network game (the session continues a network save): the rows show the save's players by
// their saved seats, present or not, and every setting is fixed; a machine that lacks the session's
// save cannot be ready, and the launch loads the save on every machine.
#include "Engine/comm/mp_save_list.h"
#include "Engine/panels/dialog_panel.h"
#include "Game/screens/front_end_host.h"
#include "Game/screens/setup_presets.h"

#include <memory>
#include <vector>

class pnl_btn;
class pnl_txt;
class VOK_Dropdown_Panel;
class VOK_Comm_Handler;
class VOK_Comm_Services;
class VOK_Scenario;

class MORAK_Screen_MP_Setup : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "MP Setup Screen";
    static constexpr int default_computer_players = 2;
    static constexpr int row_count = 8;
    static constexpr int civilization_count = 8;
    MORAK_Screen_MP_Setup();
    ~MORAK_Screen_MP_Setup() override;
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;

    // The setup's defaults: the current person (`person`, empty: "Player") and two computer players,
    // every civilization drawn at the start; the default map type on a small map.
    static MORAK_New_Game_Setup default_setup(const std::string& person, const std::string& computer_name);
    const MORAK_New_Game_Setup& new_game_setup() const { return setup_; }
    // The setup every machine starts a network game with: the rows held by a person or a computer in
    // row order, the session's seed and the local player's place among them.
    // A scenario game's seats take the scenario's active positions (`positions`, ascending) in seat
    // order, starting again at the first when they run out.
    static MORAK_New_Game_Setup launch_setup(const MORAK_New_Game_Setup& rows, const int* states,
                                             const std::vector<std::string>& names, int my_row, uint32_t seed,
                                             const std::vector<int>& positions = {});

    bool network() const { return network_; }
    // A restored network game's setup, and whether the save's header was read.
    bool restored() const { return restored_; }
    bool header_loaded() const { return header_loaded_; }
    // Reads the header of the multiplayer save (a bare name of the multiplayer folder) the session
    // continues: this machine's saved seat, the saved players' names and kinds. A header that cannot
    // be read, or whose saver's seat is outside 1-8, leaves it unread and the rows empty. 1 when read.
    int load_saved_header(const std::string& file_name);
    // The saver's seat of a multiplayer save's header (1-8, holding a saved player), or -1 when the
    // header cannot seat this machine.
    static int saver_seat(const VOK_MP_Save_Header& header);
    // The saved seat shown in row `row` (0-based; the local machine's saved seat swaps with seat 1),
    // or -1 when the row has none.
    int saved_slot_of_row(int row) const;
    // The launch presets in force (none set when neither a lobby nor the data folder gave any).
    const MORAK_Launch_Presets& launch_presets() const { return presets_; }
    bool hosting() const { return hosting_; }
    // The chosen scenario's players (null without a scenario game, or when its file could not be read).
    const VOK_Scenario* scenario_info() const { return scenario_info_.get(); }
    // A network scenario game on a client: whether this machine has a copy of the host's file (the
    // same checksum) and may be ready.
    bool has_scenario_copy() const { return scenario_info_ && !scenario_folder_.empty(); }
    bool counting_down() const { return countdown_running_; }

    pnl_txt* title = nullptr;
    pnl_btn* start = nullptr;
    pnl_btn* cancel = nullptr;
    pnl_btn* ready = nullptr;
    pnl_txt* names[row_count] = {};
    VOK_Dropdown_Panel* types[row_count] = {};
    VOK_Dropdown_Panel* civilizations[row_count] = {};
    VOK_Dropdown_Panel* colors[row_count] = {};
    VOK_Dropdown_Panel* teams[row_count] = {};
    // Settings: game type, map, map size, difficulty, opponents (single player), resources,
    // population cap, reveal map, starting age, victory, and the victory's time limit or score target
    // (one place: the one the victory asks for is shown).
    enum Setting {
        game_type,
        map,
        map_size,
        difficulty,
        opponents,
        resources,
        population,
        reveal,
        age,
        victory,
        time_limit,
        score_target,
        setting_count
    };
    // The time limit and score target shown before one was chosen.
    static constexpr int default_time_limit = 11000, default_score_target = 8000;
    VOK_Dropdown_Panel* settings[setting_count] = {};
    pnl_txt* setting_labels_[setting_count] = {};
    // Switches: all techs, teams locked, cheats.
    pnl_btn* switches[4] = {};
    pnl_txt* switch_labels_[4] = {};
    pnl_txt* status = nullptr;
    // The chosen scenario's name, shown in a scenario game in place of the map settings.
    pnl_txt* scenario_heading = nullptr;

  private:
    bool build();
    bool build_rows();
    bool build_settings();
    void fill_controls();
    void apply_controls();
    void refresh_rows();
    void lock_settings(int lock);
    // Starts the launch countdown with the settings and Start locked; 1.
    int begin_countdown();
    // Reads the launch presets (the lobby's, else the data folder's file); a bad file is refused with
    // a message and no preset applies.
    void load_launch_presets();
    // Forces and disables the controls the launch presets fix.
    void apply_launch_presets();
    // The allowed civilizations (once), and the local row's fixed civilization, colour and team.
    void apply_civilization_presets();
    void apply_row_presets();
    void setting_changed();
    // Shows the time limit or score target list when the victory asks for one.
    void show_victory_value();
    void show_status_text(const std::string& text);
    // Scenario games.
    bool scenario_game() const { return setup_.game_type == 3; }
    void open_scenario_choice();
    // The scenario choice screen's answer: 1 a scenario was chosen (its name is the game name), 2
    // cancelled.
    void scenario_chosen(int code);
    // Reads the chosen scenario's players and seats the rows on them. In a network game the host
    // offers its file to the players; a client reads its own copy of the host's file (the same
    // checksum), and lacking one asks the host for it.
    void load_scenario();
    void assign_single_player_seats();
    // A network game's rows take the scenario's active positions in order, again from the first
    // when they run out, with the positions' colours and civilizations.
    void assign_network_positions();
    // A client's check after the host's settings or a transfer: the scenario's copy read, or asked
    // for; a ready player without one is made not ready.
    void check_scenario_copy();
    // The host's rows of players who said they lack the game's file, traced when they change.
    void show_lacking_players();
    // Leaves a scenario game for the random-map game of the opponents list.
    void leave_scenario();
    // Shows the settings of the game type (the map settings or the scenario's name) and its victories.
    void show_game_type();
    // Network.
    // Each answers true when the screen may be gone (a game started, or the session left).
    bool handle_notification(int code, int param);
    void row_change(int code, int player, int value);
    int check_start();
    int launch_game();
    void start_launched_game();
    bool countdown_step();
    void cancel_countdown();
    void show_count(int count);
    // Leaves the session; with `to_menu` the main menu follows, showing the reason (a language string
    // id, 0 none) in a message.
    void leave(bool to_menu, int reason = 0);
    // The host's choice of another line for a person's row: asks whether to kick the person.
    void ask_kick(int row);
    void answer_kick(bool yes);
    // A client whose seat the host's player data no longer give it (kicked, or dropped by the host).
    bool seat_lost();
    int my_row() const;
    // The restored game's rows (fillPlayers): names and kinds from the save's header.
    void fill_saved_rows();
    // A restored game starts only when every person is ready and at least two are.
    int check_restored_start();

    MORAK_New_Game_Setup setup_;
    bool network_ = false, hosting_ = false, filling_ = false;
    bool countdown_running_ = false, launched_ = false;
    bool seated_ = false; // a client has seen its seat held by itself
    uint32_t countdown_start_ = 0;
    int last_count_ = 0;
    int idle_calls_ = 0;
    int kick_target_ = 0; // the player number the kick question is about; 0 none
    int kick_state_ = 0;  // the state its seat takes once the player is kicked (0 open, 4 computer)
    std::vector<std::pair<int, int>> notes_;
    std::unique_ptr<VOK_Comm_Services> row_services_;
    MORAK_Launch_Presets presets_;
    bool applying_presets_ = false;
    bool restored_ = false, header_loaded_ = false;
    VOK_MP_Save_Header saved_header_;
    std::string traced_rows_; // the restored rows as last traced
    std::unique_ptr<VOK_Scenario> scenario_info_;
    std::vector<int> scenario_positions_; // the loaded scenario's active positions, ascending
    // The copy of the scenario this machine plays in a network game, and its checksum.
    std::string scenario_folder_, scenario_file_;
    uint32_t scenario_checksum_ = 0;
    std::string lacking_rows_; // the host's rows whose players lack the file, as last traced
    // The scenario a client asked the host for (empty: none asked), and the checksum it asked for.
    std::string requested_name_;
    uint32_t requested_checksum_ = 0;
    int saved_game_type_ = 0; // the game type list's choice before the scenario choice opened
    int random_victory_ = 1;  // the random map's victory, chosen again when a scenario game is left
};
