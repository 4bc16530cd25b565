#pragma once
// The setup screen of a new game ("MP Setup Screen"), single player: the player rows (the current
// person, then the computer players) with their civilizations, the settings summary, Start and Cancel.
// Start hands the setup to the application object, which starts the game and shows the game screen;
// Cancel (Esc) leads back to the main menu.
#include "Engine/panels/dialog_panel.h"
#include "Game/screens/front_end_host.h"

#include <vector>

class pnl_btn;
class pnl_txt;

class MORAK_Screen_MP_Setup : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "MP Setup Screen";
    static constexpr int default_computer_players = 2;
    static constexpr int row_count = 8;
    MORAK_Screen_MP_Setup();
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;

    // The setup's defaults: the current person (`person`, empty: "Player") and two computer players,
    // every civilization drawn at the start; the default map type on a small map.
    static MORAK_New_Game_Setup default_setup(const std::string& person, const std::string& computer_name);
    const MORAK_New_Game_Setup& new_game_setup() const { return setup_; }

    pnl_txt* title = nullptr;
    pnl_btn* start = nullptr;
    pnl_btn* cancel = nullptr;
    pnl_txt* names[row_count] = {};
    pnl_txt* civilizations[row_count] = {};
    pnl_txt* summary[20] = {};

  private:
    bool build();
    void fill_summary();
    MORAK_New_Game_Setup setup_;
};
