#pragma once
// The bases of every screen and dialog, and the two standard dialogs.
//
// VOK_Screen_Panel fills the whole render area and fades the palette when it gains focus.
// VOK_Dialog_Panel centres itself in its parent, draws a border, takes its parent's focus, comes to
// the top and becomes the modal panel; its destructor gives all of it back.
// VOK_Message_Dialog shows a text with one to three buttons and reports the chosen button's index
// to its owner through panel::action (codes 0, 1, 2). VOK_Help_Dialog is the pop-up help that help
// mode opens at the clicked point; a press outside it closes it like its OK button.
#include "Engine/panels/panel_ez.h"

#include <string>

class pnl_txt;
class pnl_btn;

class VOK_Screen_Panel : public panel_ez {
  public:
    explicit VOK_Screen_Panel(const char* name);
    ~VOK_Screen_Panel() override;
    int setup(VOK_Draw_Area* area, const char* description_name, int description_id, int extra);
    int handle_paint() override;
    void set_focus(int flag) override;
    // The last screen that gained focus (null once it is destroyed).
    static VOK_Screen_Panel* last_focused;
};

class VOK_Dialog_Panel : public panel_ez {
  public:
    explicit VOK_Dialog_Panel(const char* name);
    ~VOK_Dialog_Panel() override;
    virtual int setup_plain(VOK_Draw_Area* area, panel* parent, int width, int height, int fill_color,
                            int extra);
    virtual int setup(VOK_Draw_Area* area, panel* parent, int width, int height, const char* description_name,
                      int description_id, int extra);
    void set_focus(int flag) override { panel_ez::set_focus(flag); }

    panel* saved_focus = nullptr;
    panel* owner = nullptr;
    int32_t style_values[3] = {11, 11, 11};
};

// Button sets: 0 OK; 1 OK, Cancel; 2 Yes, No; 3 Save, Don't Save; 4 Yes, No, Cancel. In every set
// but 0 the last button answers Esc.
class VOK_Message_Dialog : public VOK_Dialog_Panel {
  public:
    explicit VOK_Message_Dialog(const char* name);
    ~VOK_Message_Dialog() override;
    int setup(panel_ez* owner, const char* description_name, int description_id, int width, int height,
              int type, const char* text, int button_width, int button_height, int centre_text,
              int use_owner_colors);
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;
    // Appends each line and "\n" to buffer while it fits in size - 2; 0 without text or buffer.
    int get_text(char* buffer, int size) const;

    uint8_t type = 0;
    pnl_txt* text_panel = nullptr;
    pnl_btn* buttons[3] = {};
};

class VOK_Help_Dialog : public VOK_Dialog_Panel {
  public:
    VOK_Help_Dialog(panel_ez* owner, const char* owner_name, const char* help_text, int help_page_id,
                    int click_x, int click_y);
    ~VOK_Help_Dialog() override;
    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
    int action(panel* sender, int code, long value, long extra) override;

    int32_t help_page_id = -1;
    std::string owner_name;
    pnl_txt* text_panel = nullptr;
    pnl_btn* ok_button = nullptr;
    pnl_btn* help_button = nullptr;

  private:
    void layout(panel_ez* owner, const char* help_text, int click_x, int click_y);
};
