#pragma once
// The push button: text with a bevel, pressed with the left mouse button, its hot key, or Enter
// or Space while it has focus. It reports to its parent through panel::action with the codes of
// VOK_Button_Action: pressed (2) on the press, then released (3) and clicked (1) when the press
// completes over the button (a key press completes on the key's release).
//
// This is the part of the button the screens and dialogs of the panel library need; picture
// buttons, check boxes, radio groups, multi-state cycling and right clicks come with the widgets.
#include "Engine/panels/panel.h"

#include <string>

class pnl_btn : public panel {
  public:
    pnl_btn();
    explicit pnl_btn(const char* name);
    ~pnl_btn() override;

    // draw_style 3: text and bevel. notify_mode 1: report through action. Every state gets the id.
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, int draw_style,
              int sound_id, int notify_mode, int id_value);
    void set_state_text(int state, const char* text);
    void set_state_text_id(int state, int string_id);
    const char* get_state_text(int state) const;
    void set_font(HFONT font, int char_width, int line_height);
    void set_text_color(int state, COLORREF color, COLORREF shadow);
    void set_highlight_color(int state, COLORREF color, COLORREF shadow);
    void set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6);
    void set_state_id(int state, int id_value) {
        if (state >= 0 && state < kStates) state_ids[state] = id_value;
    }
    int get_state() const { return state; }
    int get_state_id() const { return state_ids[state]; }
    // Presses and completes a click as if the user had clicked (codes 3 and 1).
    void click(int shift);

    void draw() override;
    LRESULT handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_drag_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;
    int handle_key_down(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;

    static constexpr int kStates = 9;
    std::string state_texts[kStates];
    COLORREF text_colors[kStates] = {};
    COLORREF shadow_colors[kStates] = {};
    COLORREF highlight_colors[kStates] = {};
    COLORREF highlight_shadows[kStates] = {};
    int32_t state_ids[kStates] = {};
    int32_t state = 0;
    int32_t pressed = 0;
    int32_t draw_style = 3;
    int32_t notify_mode = 1;
    int32_t sound_id = -1;
    HFONT font = nullptr;
    int32_t char_width = 0, line_height = 0;
    int32_t bevel_type = 0;
    uint8_t bevel_colors[6] = {};
    int32_t hot_key = 0, hot_shift = 0, hot_ctrl = 0, hot_alt = 0;
    int32_t pending_key = 0;
};
