#pragma once
// The small screens that say what the program is doing when no other screen can:
// - MORAK_Screen_Status ("Status Screen", or "Temp Screen" at the end of a network game): one
//   message and, on request, a summary of up to 13 lines of the game settings; while it is current
//   it hands the network notifications to the screen waiting for them. It never ends the wait state,
//   so its message cannot be clicked away, unless its creator offers a Cancel button (a join that
//   waits for a host): then input comes back so that the button and Esc work.
// - MORAK_Screen_Main_Error ("Main Error Screen"): the last screen of a session that cannot go on;
//   its OK and close buttons end the program.
// - MORAK_Screen_MP_Wait ("Multiplayer Wait Screen"): shown while other machines still load.
#include "Engine/panels/dialog_panel.h"

#include <functional>
#include <string>
#include <vector>

class pnl_btn;
class pnl_txt;

// The game settings the summary shows, read from the application object.
struct MORAK_Status_Settings {
    int scenario_game = 0;
    std::string game_name; // the scenario's name in a scenario game
    int game_type = 0;
    int map_size = 0, map_type = 0;
    std::string rms_name; // the random map script's name, for map types without a name
    int victory_type = 0, victory_value = 0;
    int starting_tech_level = 0, starting_resources = 0;
    int team_placement = 0, reveal_map = 0, all_techs = 0;
    int multiplayer = 0, cheats = 0, population_cap = 0;
    float game_speed = 1.0f;
    int speed_locked = 0, teams_locked = 0;
};

// The 20 summary lines for the settings (empty: the line stays hidden), each a language format with
// its designed arguments; `load` answers a language string ("" when it has none). A name outside
// its table shows as an empty text, never as another string.
std::vector<std::string> morak_status_summary(const MORAK_Status_Settings& s,
                                              const std::function<std::string(int)>& load);

class MORAK_Screen_Status : public VOK_Screen_Panel {
  public:
    static constexpr int summary_lines = 20;
    // `description_name` and `description_id` are not used; the background flag chooses "scrstart"
    // (set) or "scr_stms".
    MORAK_Screen_Status(const char* name, const char* text, const char* description_name, int description_id,
                        int summary, int background);
    MORAK_Screen_Status(const char* name, int string_id, const char* description_name, int description_id,
                        int summary, int background);
    ~MORAK_Screen_Status() override;
    void set_message(const char* text, int summary);
    void fill_summary();
    int key_down_action(int, LPARAM, int, int, int) override { return 0; }
    // To the setup screen of a lobby-launched session, else to the main menu; 0 without either.
    int handle_user_command(WPARAM wParam, LPARAM lParam) override;
    // While a join waits for the host's answer, reads the session (the answer is posted).
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;
    // Shows a Cancel button (Esc) under the message; a click runs `on_cancel`, which may delete this
    // screen. A new message (set_message) takes the button away again.
    void offer_cancel(std::function<void()> on_cancel);
    bool cancel_offered() const;

    pnl_txt* message = nullptr;
    pnl_txt* lines[summary_lines] = {};
    pnl_btn* cancel = nullptr;

  private:
    bool setup_screen(int background);
    std::function<void()> on_cancel_;
    bool create_summary_lines();
};

class MORAK_Screen_Main_Error : public VOK_Screen_Panel {
  public:
    MORAK_Screen_Main_Error();
    void set_text_from_id(int string_id);
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* message = nullptr;
    pnl_btn* ok = nullptr;
    pnl_btn* close = nullptr;
};

class MORAK_Screen_MP_Wait : public VOK_Screen_Panel {
  public:
    MORAK_Screen_MP_Wait();
    void set_text(const char* text);
    void set_text_from_id(int string_id);
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* message = nullptr;
    pnl_btn* close = nullptr;
};
