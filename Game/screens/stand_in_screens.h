#pragma once
// The screens and dialogs the main menu opens that the front end does not build yet: each is the
// least screen under its own class and panel name (a title and a way back), so that the menu's
// flows run end to end. The full screens replace them class by class.
#include "Engine/panels/dialog_panel.h"

#include <string>

class pnl_btn;
class pnl_inp;
class pnl_lst;
class pnl_txt;
class MORAK_Screen_Main_Menu;

// A full screen with a title and a Cancel button that leads back to the main menu. `over_menu`:
// the screen was opened over the menu, which stays registered; going back makes it current again.
class MORAK_Stand_In_Screen : public VOK_Screen_Panel {
  public:
    MORAK_Stand_In_Screen(const char* name, int title_id, bool over_menu = false);
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;
    // Back to the main menu; deletes this screen (touch no member after it).
    void back_to_menu();

    pnl_txt* title = nullptr;
    pnl_btn* back = nullptr;

  private:
    bool over_menu_;
};

class MORAK_Screen_Campaign_Selection : public MORAK_Stand_In_Screen {
  public:
    MORAK_Screen_Campaign_Selection() : MORAK_Stand_In_Screen("Campaign Selection Screen", 9229) {}
};
class MORAK_Screen_Campaign_Game : public MORAK_Stand_In_Screen {
  public:
    MORAK_Screen_Campaign_Game() : MORAK_Stand_In_Screen("Campaign Game Screen", 9224) {}
};
class MORAK_Screen_Game_Mission : public MORAK_Stand_In_Screen {
  public:
    MORAK_Screen_Game_Mission() : MORAK_Stand_In_Screen("Game Mission Dialog", 9503) {}
};
class MORAK_Screen_Campaign_Editor : public MORAK_Stand_In_Screen {
  public:
    MORAK_Screen_Campaign_Editor() : MORAK_Stand_In_Screen("Campaign Editor Screen", 9265) {}
};
class MORAK_Screen_History : public MORAK_Stand_In_Screen {
  public:
    MORAK_Screen_History() : MORAK_Stand_In_Screen("History Screen", 9505) {}
};
class MORAK_Screen_Credits : public MORAK_Stand_In_Screen {
  public:
    MORAK_Screen_Credits() : MORAK_Stand_In_Screen("Credits Screen", -1) {}
};
// The hotkey options screen opens over the menu and returns to it.
class MORAK_Screen_Options : public MORAK_Stand_In_Screen {
  public:
    MORAK_Screen_Options() : MORAK_Stand_In_Screen("Options", 9529, true) {}
};

// The about dialog: the product's title and an OK button.
class MORAK_Dialog_About : public VOK_Dialog_Panel {
  public:
    explicit MORAK_Dialog_About(panel_ez* parent);
    int action(panel* sender, int code, long value, long extra) override;

  private:
    pnl_btn* ok_ = nullptr;
};

// A dialog over the main menu with a prompt, an input line and OK and Cancel: OK or Enter applies,
// Cancel or Esc does not, and either closes the dialog through finish.
class MORAK_Menu_Input_Dialog : public VOK_Dialog_Panel {
  public:
    int action(panel* sender, int code, long value, long extra) override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;

    pnl_inp* input = nullptr;

  protected:
    MORAK_Menu_Input_Dialog(const char* name, MORAK_Screen_Main_Menu* menu);
    // The menu's dialog frame and the prompt of the language string; false when a part failed.
    bool build_frame(int prompt_id);
    // The input line holding `text`, at most `limit` characters.
    bool build_input(const char* text, int limit);
    // OK and Cancel (Esc) side by side below the input line.
    bool build_buttons();
    // The input line's text, at most `limit` characters; empty without one.
    std::string typed(size_t limit) const;
    // Applies (OK) or not, then closes: deletes this dialog (touch no member after it).
    virtual void finish(bool ok) = 0;

    MORAK_Screen_Main_Menu* menu_;
    pnl_btn* ok_ = nullptr;
    pnl_btn* cancel_ = nullptr;
};

// The player name dialog over the main menu. Modes: 1 a new person (then `page` opens, when not -1),
// 2 renames the current person, 0 asks whether to delete a person (the current one unless
// set_person_index names another). OK applies, Cancel (Esc) leaves everything as it was; both close.
class MORAK_Dialog_Player_Name : public MORAK_Menu_Input_Dialog {
  public:
    static constexpr const char* dialog_name = "Player Name Dialog";
    static constexpr int max_name = 128;
    MORAK_Dialog_Player_Name(MORAK_Screen_Main_Menu* menu, int string_id, int mode, int page);
    void set_person_index(int index) { person_index_ = index; }

  private:
    void finish(bool ok) override;

    int mode_, page_, person_index_ = -1;
};

// The address dialog of a TCP/IP search over the main menu: the recent games (name - address, the
// newest first, pairs the registry holds that do not read as addresses left out) above an address
// field that starts with the newest address. Choosing a line puts its address in the field; a double
// click, OK or Enter searches there through the menu (an empty field does nothing), Cancel or Esc
// closes.
class MORAK_Dialog_Address_List : public MORAK_Menu_Input_Dialog {
  public:
    static constexpr const char* dialog_name = "Address List Dialog";
    static constexpr int max_address = 253;
    explicit MORAK_Dialog_Address_List(MORAK_Screen_Main_Menu* menu);
    int action(panel* sender, int code, long value, long extra) override;

    pnl_lst* recent = nullptr;

  private:
    void finish(bool ok) override;

    std::string addresses_[10]; // of the recent pairs shown, by pair number
};
