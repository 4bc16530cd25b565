#pragma once
// The least in-game menu and achievements screen the single-player flow needs: the menu over the
// game screen (quit, save, restart, return) and the achievements screen a finished or quit game shows
// before the main menu (the save screen is the front end's). Their buttons only
// ask the application object; it acts at its next idle step, after the asking panel has returned.
#include "Engine/panels/dialog_panel.h"

#include <string>

class MORAK_Game;
class pnl_btn;
class pnl_inp;
class pnl_txt;

// What the flow panels ask of the application object (acted on at the next idle step).
enum class MORAK_Flow_Request { none, resume, quit, save_screen, restart, save, leave };

// "Menu Dialog" over the game screen. Button ids as the full menu's: 4 quit, 1 save, 11 restart,
// 6 return to the game (Escape).
class MORAK_Dialog_Menu : public VOK_Dialog_Panel {
  public:
    static constexpr const char* dialog_name = "Menu Dialog";
    MORAK_Dialog_Menu(MORAK_Game& game, panel_ez* parent);
    int action(panel* sender, int code, long value, long extra) override;

    pnl_btn* quit = nullptr;
    pnl_btn* save = nullptr;
    pnl_btn* restart = nullptr;
    pnl_btn* resume = nullptr;

  private:
    MORAK_Game& game_;
};

// "Achievements Screen": the title (won, lost or left) and OK, which leaves the game for the menu.
class MORAK_Screen_Achievements : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "Achievements Screen";
    MORAK_Screen_Achievements(MORAK_Game& game, int title_id);
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* title = nullptr;
    pnl_btn* ok = nullptr;

  private:
    MORAK_Game& game_;
};

// A bare file name a saved game may take: 1..max characters, no separator, drive mark, control
// character, wildcard or leading dot.
bool morak_valid_save_name(const std::string& name, size_t max_length);
