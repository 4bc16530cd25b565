#pragma once
// What the front-end screens ask of the game's application object, which lies above them: it installs
// itself at start-up (`morak_set_front_end_host`). Without a host the screens still work on the
// engine application; the calls below then do nothing and answer 0.
#include <cstdint>
#include <string>
#include <vector>

struct MORAK_Status_Settings;

// One seat of a new game as the setup screen chose it.
struct MORAK_Setup_Seat {
    std::string name;      // the person's name, or the computer player's
    int type = 0;          // 0 a person, 4 a computer player
    int civilization = 30; // 1..N, or 30: drawn at the start
    int color = 0;         // 1..8; 0: the seat's own (seat i + 1)
    int team = 1;          // 1 no team, 2..5 teams, 6 drawn at the start
    int position = -1;     // a scenario game: the scenario position played (0..8); -1 none
};

// The setup screen's choices for a new game: a random map, or a scenario (game type 3).
struct MORAK_New_Game_Setup {
    int map_type = 13; // a map type with a built-in script
    // Game type 3: the scenario's bare name without extension, looked up in the player's own scenario
    // folder first, then the content's.
    std::string scenario_name;
    // A network game of a scenario: the CRC-32 of the host's file (morak_file_checksum), which every
    // machine's copy must match, and the copy this machine plays (its folder and file name; empty
    // until it has one).
    uint32_t scenario_checksum = 0;
    std::string scenario_folder, scenario_file;
    int map_size = 1;  // 0..5
    std::vector<MORAK_Setup_Seat> seats;
    // The settings of the setup screen's lists and check boxes.
    int game_type = 0, difficulty = 2, starting_resources = 0, population_cap = 75, reveal_map = 0;
    int starting_age = 0, victory_type = 1, victory_value = 1;
    int all_techs = 0, team_placement = 0, teams_locked = 0, cheats = 0, record_game = 0, speed_locked = 0;
    // 1: the allied civilizations' team bonuses are not given at the start.
    int no_team_bonus = 0;
    float game_speed = 1.0f;
    // A network game: the seed every machine starts from, and the local player's seat (0-based).
    bool network = false;
    uint32_t seed = 0;
    int local_seat = 0;
};

class MORAK_Front_End_Host {
  public:
    virtual ~MORAK_Front_End_Host() = default;
    virtual void set_campaign_set(int set) = 0;
    virtual void set_campaign_number(int number) = 0;
    virtual void set_game_type(int type) = 0;
    virtual int get_diplomacy_colors() const = 0;
    virtual void set_diplomacy_colors(int flag) = 0;
    virtual int get_one_click_garrison() const = 0;
    virtual void set_one_click_garrison(int flag) = 0;
    // The machine value "Zone" read at start-up; empty when it is absent.
    virtual std::string online_service_target() const = 0;
    // Rebuilds the hotkey table from the current person's hotkey file.
    virtual void create_hotkey_table() = 0;
    // Opens the scenario editor on a file (empty: a new scenario); 1 when it opened.
    virtual int open_scenario_editor(const std::string& file_name, int a, int b) = 0;
    // Rebuilds the main data file from its text listing; 1 when it was written.
    virtual int rebuild_data_file() = 0;
    // Makes a new main menu the current screen, deleting the screen named `from` after it.
    virtual void show_menu_screen(const char* from) = 0;
    // The last saved game's name without its extension ("" without one).
    virtual std::string saved_game_name() const = 0;
    // Loads a saved (type 0) or recorded (type 3) game of the saved-game folder by its file name;
    // 1 when the game screen took over (and deleted the load screen), 0 on failure.
    virtual int load_saved_game(const std::string& file_name, int load_type) = 0;
    // Starts a new game of the setup and makes the game screen current, deleting the screen named
    // `from` after it; 1 when the game screen took over, 0 (the calling screen stays) on failure.
    virtual int start_new_game(const MORAK_New_Game_Setup& /*setup*/, const char* /*from*/) { return 0; }
    // The next game's settings the setup screen and the settings packet share (null: none kept).
    virtual MORAK_New_Game_Setup* game_setup() { return nullptr; }
    // The mission dialog's OK: the game made ready behind it begins on the game screen (the dialog
    // is deleted). 0 when it cannot begin (the main menu follows).
    virtual int begin_game() { return 0; }
    // Leaves the network session the setup screen was in (nothing without one).
    virtual void close_session() {}
    // Saves the running game (type 0) or the running game as a scenario (type 1) under the bare file
    // name in its folder; 1 when written (the application then makes "Game Screen" current and
    // deletes the save screen), 0 on failure.
    virtual int save_game(const std::string& /*file_name*/, int /*type*/) { return 0; }
    // The game settings the status screen's summary shows.
    virtual MORAK_Status_Settings status_settings() const = 0;
    // A line of the test trace ("page STEP 2"); nothing without --trace.
    virtual void trace(const std::string& what, const std::string& text) = 0;
};

MORAK_Front_End_Host* morak_front_end_host();
void morak_set_front_end_host(MORAK_Front_End_Host* host);

// A language format with one text argument: its first "%s" takes the text (cut to 254 characters),
// "%%" is a '%', and any other directive stays as written, so that a format never reads an argument it
// was not given. The second form reads the format from the language strings.
std::string morak_format_with_text(const char* format, const std::string& text);
std::string morak_string_with_text(int string_id, const std::string& text);
