#pragma once
// What the front-end screens ask of the game's application object, which lies above them: it installs
// itself at start-up (`morak_set_front_end_host`). Without a host the screens still work on the
// engine application; the calls below then do nothing and answer 0.
#include <string>

struct MORAK_Status_Settings;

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
    // The game settings the status screen's summary shows.
    virtual MORAK_Status_Settings status_settings() const = 0;
    // A line of the test trace ("page STEP 2"); nothing without --trace.
    virtual void trace(const std::string& what, const std::string& text) = 0;
};

MORAK_Front_End_Host* morak_front_end_host();
void morak_set_front_end_host(MORAK_Front_End_Host* host);
