#pragma once
// The selectable list: a text panel whose lines are choices, one of them selected (drawn in the
// highlight colours while the list has focus or the capture, and marked by a selection bar).
// Selection by mouse (press, drag with automatic scrolling every 50 ms from the idle calls,
// double click), cursor keys and type-ahead; the wheel scrolls without moving the selection.
// Blank lines (empty or a single space) cannot be picked by the mouse. Reports to the parent:
// code 1 selection changed, 2 released (extra 1) or moved by a key (extra 2), 3 chosen.
#include "Engine/panels/pnl_txt.h"

// Codes of VOK_Widget_Action sent by a list.
enum : int { list_selection_changed = 1, list_released = 2, list_chosen = 3 };

class pnl_lst : public pnl_txt {
  public:
    pnl_lst();
    ~pnl_lst() override;

    // ---- selection
    // how 1 to the index, 2 next, 3 previous, 4 page down, 5 page up, 6 first, 7 last.
    void move_selection(int how, int index, int update_scroll_bar);
    int select_id(int id_value);
    int is_selectable(int index) const;
    // The row under a y coordinate (may lie outside the lines).
    int row_at(int y) const;

    // ---- settings
    void set_hover_select(int flag) { hover_select = flag; }
    void set_show_highlight(int flag) { show_selection_bar = flag; }
    int get_show_highlight() const { return show_selection_bar; }
    void set_separator_rules(int value, int palette_index) {
        separator_rules = value;
        separator_color = static_cast<uint8_t>(palette_index);
    }
    void set_highlight_selected_text(int flag) { highlight_always = flag; }
    void set_rollover_help(pnl_txt* panel) { rollover_help = panel; }
    void set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6) override;
    void set_focus(int flag) override;

    // ---- drawing and input
    void draw() override;
    void draw_highlight_bar();
    int handle_idle() override;
    int mouse_wheel_action(UINT message, WPARAM wParam, LPARAM lParam) override;
    int mouse_move_action(int x, int y, int ctrl, int shift) override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_drag_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;
    int left_dbl_click_action(int x, int y, int ctrl, int shift) override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    int char_action(int character, LPARAM lParam) override;

    // ---- fields
    int32_t hover_select = 0;
    uint32_t auto_scroll_time = 0;
    uint32_t auto_scroll_interval = 50;
    int32_t scrolling_up = 0, scrolling_down = 0;
    int32_t show_selection_bar = 1;
    int32_t separator_rules = 0;
    uint8_t separator_color = 0;
    int32_t highlight_always = 0;
    pnl_txt* rollover_help = nullptr;

  private:
    int valid_selection() const { return selected_line >= 0 && selected_line < line_count(); }
    void show_rollover_help();
    void send(int code, long value, long extra);
};
