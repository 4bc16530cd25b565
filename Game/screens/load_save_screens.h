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

// The set-up both load screens share. The frame: the shared background at the 800x600 design size,
// white text over a black shadow, the title and the file list's caption at caption_y. The buttons:
// Load, Delete (the Delete key) and Cancel (Esc) along the bottom, with their help. False when a
// part could not be made (the screen then reports construction_failed).
bool morak_load_screen_frame(VOK_Screen_Panel* screen, int caption_y, pnl_txt** title, pnl_txt** caption);
bool morak_load_screen_buttons(VOK_Screen_Panel* screen, pnl_btn** load, pnl_btn** remove, pnl_btn** cancel);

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

class pnl_edit;

// The largest name length of a save screen's name edit: 246 less the folder's length, clamped to
// 1..80.
int morak_save_name_limit(size_t folder_length);

// The save screen, "Save Game Screen": the running single-player game (mode 0, ".ga1" in the
// saved-game folder) or the running game as a scenario (mode 1, ".sc1" in the scenario folder).
// A name typed or picked from the list; an empty name, a name that is not a bare file name, and an
// existing file (a question first) are handled before the application writes it. Cancel (Esc)
// returns to the game screen.
class MORAK_Screen_Save_Game : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "Save Game Screen";
    MORAK_Screen_Save_Game(int save_mode, const char* initial_name, int after_save);
    ~MORAK_Screen_Save_Game() override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* title = nullptr;
    pnl_edit* edit = nullptr;
    pnl_lst* list = nullptr;
    pnl_scbr* scroll = nullptr;
    pnl_btn* save = nullptr;
    pnl_btn* remove = nullptr;
    pnl_btn* cancel = nullptr;

  protected:
    MORAK_Screen_Save_Game(const char* name, int save_mode, int after_save);
    bool build(int title_id, int edit_x, const char* initial_name);
    virtual void fill_list();
    virtual std::string folder() const;
    virtual const char* extension() const;
    // Writes the chosen file: may delete this screen (touch no member after a true answer).
    virtual bool write(const std::string& file_name);
    virtual void remove_files(const std::string& name);
    // Checks the typed name and writes it, asking first over an existing file.
    void save_typed();
    void back_to_game();

    int save_mode_ = 0;
    int after_save_ = 0;
    std::string file_name_;
};

// The network game's save screen, "Multiplayer Save Game Screen": every machine saves the game
// under the one name on the same turn (or votes on saving and leaving); the screen returns to the
// game at once.
class MORAK_Screen_MP_Save_Game : public MORAK_Screen_Save_Game {
  public:
    static constexpr const char* screen_name = "Multiplayer Save Game Screen";
    MORAK_Screen_MP_Save_Game(const char* initial_name, int save_and_exit);

  protected:
    void fill_list() override;
    std::string folder() const override;
    const char* extension() const override { return ".ms1"; }
    bool write(const std::string& file_name) override;
    void remove_files(const std::string& name) override;

  private:
    int save_and_exit_ = 0;
};
