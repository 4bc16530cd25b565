#pragma once
// The load screen of single-player saved games (".ga1") and recorded games (".mg1"), "Load Saved
// Game Screen": the files of the player's saved-game folder, one line each (the name without its
// extension; id 0 a saved game, 1 a recorded game), loaded, deleted after a question, or left for the
// main menu (or the running game it was opened over).
#include "Engine/panels/dialog_panel.h"

#include <memory>
#include <string>
#include <vector>

class pnl_btn;
class pnl_lst;
class pnl_scbr;
class pnl_txt;

// A folder's files of one extension as list names: the found names without their last four
// characters, leaving out names the path mapping would read as a path ('\', '/', ':', control
// characters) and names of four characters or fewer.
std::vector<std::string> morak_list_names(const std::string& folder, const char* extension);
// The player's saved-game folder ("savegame" of the user's data folder) with a trailing '/'.
std::string morak_saved_game_folder();

class MORAK_Screen_Load_Game : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "Load Saved Game Screen";
    MORAK_Screen_Load_Game();
    ~MORAK_Screen_Load_Game() override;
    void fill_list();
    int handle_idle() override;
    int handle_user_command(WPARAM wParam, LPARAM lParam) override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* title = nullptr;
    pnl_txt* caption = nullptr;
    pnl_lst* list = nullptr;
    pnl_scbr* scroll = nullptr;
    pnl_btn* load = nullptr;
    pnl_btn* remove = nullptr;
    pnl_btn* cancel = nullptr;

  private:
    void load_selected();
    void delete_selected();
    // Back to the running game or to the main menu; deletes this screen (touch no member after it).
    void leave();
    void enable_buttons();
    bool selected(std::string& name, int& id) const;
};

// The load screen of multiplayer saves, "Load Multiplayer Saved Game Screen", opened over the main
// menu's network page: the catalogued saves whose headers read as saved and named, newest first
// (whole file names, the catalogue index as id), the chosen one's details, Load (the menu hosts it
// as a restored game), Delete after a question, and Cancel back to the menu.
class VOK_MP_Save_List;

class MORAK_Screen_Load_MP_Game : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "Load Multiplayer Saved Game Screen";
    MORAK_Screen_Load_MP_Game();
    ~MORAK_Screen_Load_MP_Game() override;
    void fill_list();
    // The details list for a save of the folder: its texts and players, or 9813 when its header
    // does not read as saved and named.
    void show_save_details(const std::string& file_name);
    int handle_idle() override;
    int handle_user_command(WPARAM wParam, LPARAM lParam) override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* title = nullptr;
    pnl_txt* caption = nullptr;
    pnl_txt* details_caption = nullptr;
    pnl_lst* list = nullptr;
    pnl_lst* details = nullptr;
    pnl_scbr* scroll = nullptr;
    pnl_btn* load = nullptr;
    pnl_btn* remove = nullptr;
    pnl_btn* cancel = nullptr;

  private:
    bool selected(std::string& name) const;
    void refresh_after_change();
    std::unique_ptr<VOK_MP_Save_List> saves_;
};
