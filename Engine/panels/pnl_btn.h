#pragma once
// The one button class: push buttons, check boxes (multi-state with two states), radio buttons,
// multi-state buttons cycling through up to nine states, picture buttons and text buttons with
// bevels. Pressed with the left (or, when enabled, the right) mouse button, its hot key, or Enter
// or Space while it has focus. It reports to its parent through panel::action with the codes of
// VOK_Button_Action (pressed 2 on the press, released 3 and clicked 1 when the press completes
// over the button; a key press completes on the key's release), or in notify mode 0 by sending
// WM_COMMAND (wParam id, lParam extra) to the render area's window.
//
// States are 0 to 8; per-state operations ignore other indexes. The button owns its texts and its
// radio-group array; shapes, fonts and sounds are borrowed.
#include "Engine/panels/panel.h"

#include <string>
#include <vector>

class VOK_Shape;
class VOK_Wave_Sound;

class pnl_btn : public panel {
  public:
    static constexpr int kStates = 9;
    enum : int { mode_push = 1, mode_radio = 2, mode_multi = 3 };

    pnl_btn();
    explicit pnl_btn(const char* name);
    ~pnl_btn() override;

    // ---- set-up and configuration
    // Every state gets the id value and extra 0. A sound id below 0 means no click sound.
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, int draw_style,
              int sound_id, int notify_mode, int id_value);
    void set_mode(int m) { mode = m; }
    void set_draw_style(int style) { draw_style = style; }
    void set_bevel_type(int type) { bevel_type = type; }
    void set_sound_record(VOK_Wave_Sound* sound) { click_sound = sound; }
    void set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6);
    void set_picture(VOK_Shape* shape, int frame, int x_offset, int y_offset, int rect_hit_test, int centred);
    void set_state_picture(int state, VOK_Shape* shape, int frame);
    void set_text(const char* text, HFONT font, int font_width, int font_height, int text_x, int text_y);
    // Splits at the first newline into line 1 and line 2.
    void set_state_text(int state, const char* text);
    void set_state_text_lines(int state, const char* line1, const char* line2);
    void set_state_text_id(int state, int string_id);
    void set_state_text_line_ids(int state, int id1, int id2);
    void set_font(HFONT font, int char_width, int line_height);
    void set_text_color(int state, COLORREF color, COLORREF shadow);
    void set_highlight_color(int state, COLORREF color, COLORREF shadow);
    void set_state_id(int state, int id_value, int extra = 0);
    void set_state_count(int count);
    void set_radio_group(pnl_btn** buttons, int count);
    void select();
    virtual void set_state(int state);
    void set_state_by_id(int id_value);
    void set_disabled(int flag);
    void set_sound(int sound_id);
    void release_sounds() override;
    int restore_sounds() override;

    // ---- queries
    int get_state() const { return state; }
    int get_state_id() const { return state_ids[state]; }
    int get_state_extra() const { return state_extras[state]; }
    // Line 1 of a state (-1: the current one), "" when it has none.
    const char* get_state_text(int state) const;
    int get_state_text(int state, const char** line1, const char** line2) const;
    void get_text_color(int state, COLORREF* color, COLORREF* shadow) const;

    // ---- actions
    void draw_now();
    void cancel_press();
    int unpress();
    void click(int shift);
    void right_click(int shift);

    // ---- drawing and input
    void draw() override;
    virtual int hit_test(int x, int y);
    LRESULT handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_drag_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;
    int left_dbl_click_action(int x, int y, int ctrl, int shift) override;
    int right_down_action(int x, int y, int ctrl, int shift) override;
    int right_drag_action(int x, int y, int ctrl, int shift) override;
    int right_up_action(int x, int y, int ctrl, int shift) override;
    int right_dbl_click_action(int, int, int, int) override { return 0; }
    int char_action(int, LPARAM) override { return 0; }
    int handle_key_down(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;

    // ---- fields
    int32_t state_ids[kStates] = {};
    int32_t state_extras[kStates] = {};
    int32_t shift_id = 0, shift_extra = 0; // a Shift+click sends these when either is set
    int32_t mode = mode_push;
    int32_t draw_style = 1;
    int32_t notify_mode = 1;
    VOK_Wave_Sound* click_sound = nullptr;
    VOK_Shape* state_shapes[kStates] = {};
    int16_t state_frames[kStates] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t centred_picture = 1;
    int32_t picture_x = 0, picture_y = 0;
    int32_t rect_hit_test = 1;
    int32_t inverted_look = 0;
    std::string line1[kStates], line2[kStates];
    bool has_line1[kStates] = {}, has_line2[kStates] = {};
    int32_t text_x = -1, text_y = -1;
    HFONT font = nullptr;
    int32_t char_width = 0, line_height = 0;
    int16_t state_count = 1;
    int16_t state = 0;
    int32_t pressed = 0;
    std::vector<pnl_btn*> radio_group;
    uint32_t press_time_ms = 0;
    COLORREF text_colors[kStates] = {};
    COLORREF shadow_colors[kStates] = {};
    COLORREF highlight_colors[kStates] = {};
    COLORREF highlight_shadows[kStates] = {};
    int32_t shadow_mode = 2;
    int32_t hot_key = 0, hot_shift = 0, hot_ctrl = 0, hot_alt = 0;
    int32_t bevel_type = 1;
    uint8_t bevel_colors[6] = {};
    int32_t pending_key = 0;
    int32_t disabled = 0;
    int32_t sound_id = -1;
    uint8_t right_clicks = 0;

  private:
    void init_button();
    void send(int code, long value, long extra);
    void notify(int code, long value, long extra);
    void press_by_key(int key);
    int down(int code);
    int drag(int px, int py, int code_in, int code_out);
    void draw_picture(bool pressed_look);
    void draw_text(bool pressed_look);
    void draw_button_bevel(bool pressed_look);
};
