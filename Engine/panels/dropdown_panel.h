#pragma once
// The drop-down list: closed, the selected line shows in a text panel with an arrow button beside
// it; open (arrow button, Up or Down with focus), a list of every choice lies below the text, or
// above it when there is more room there, with a scroll bar when not all lines fit. While open the
// drop-down is the modal panel, so a press anywhere else closes it (the remembered selection shows
// again). A pick closes it and sends code 0 to the parent; opening and closing send 1 and 2. Every
// action of its parts is passed on to the parent as well, after its own handling.
#include "Engine/panels/pnl_btn.h"

#include <memory>

class pnl_txt;
class pnl_lst;
class pnl_scbr;
class VOK_Shape;
class VOK_Dropdown_Panel;

// Codes of VOK_Widget_Action sent by a drop-down list.
enum : int { dropdown_selected = 0, dropdown_opened = 1, dropdown_closed = 2 };

// The arrow button: a press opens the list, and a drag on into the list goes on as a selection.
class VOK_Dropdown_Button : public pnl_btn {
  public:
    explicit VOK_Dropdown_Button(VOK_Dropdown_Panel* owner) : owner(owner) {}
    int handle_mouse_move(int x, int y, int ctrl, int shift) override;
    VOK_Dropdown_Panel* owner;
};

class VOK_Dropdown_Panel : public panel {
  public:
    enum : int { state_changing = 0, state_closed = 1, state_open = 2 };

    VOK_Dropdown_Panel();
    ~VOK_Dropdown_Panel() override;

    // ---- set-up: 1, or 0 when a part cannot be made
    int setup(VOK_Draw_Area* area, panel* parent, HFONT font, int char_width, int line_height,
              int background_type, int background_color, int border, int border_color, int x, int y,
              int width, int height, int max_line_length, int initial_selection, int button_width,
              int button_height, int list_width, int list_height, const char** lines, int line_count,
              int scroll_bar_width, int size_value1, int size_value2);
    void set_state(int state);
    int get_state() const { return state; }

    // ---- lines (forwarded to the list; 0 or null without one)
    int append_line(const char* text, int id_value);
    int append_line_from_id(int string_id, int id_value);
    int insert_line(int index, const char* text, int id_value);
    int insert_line_from_id(int index, int string_id, int id_value);
    int delete_line(int index);
    int get_line_count() const;
    int get_selection() const;
    int get_selection_raw() const;
    int find_line_by_id(int id) const;
    int find_line_by_text(const char* text) const;
    const char* get_selected_text() const;
    const char* get_line_text(int index) const;
    int get_selected_id() const;
    int get_line_id(int index) const;
    void set_sorted(int flag);

    // ---- selection
    void set_selection(int index);
    int select_id(int id);
    int select_id_checked(int id);
    void select_text(const char* text);
    void clear();

    // ---- appearance
    void set_text_color(COLORREF color, COLORREF shadow);
    void set_text_style(int style);
    void set_text_bevel(int flag);
    void set_layout_mode(int mode);
    void set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6);
    void set_controls_shape(VOK_Shape* shape, int arrow_frame, int track_frame, int arrow1_frame,
                            int arrow2_frame, int thumb_frame);
    void set_disabled(int flag);
    void draw_parts();

    // ---- panel operations
    void set_rect(int x, int y, int width, int height) override;
    int handle_key_down(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
    int action(panel* sender, int code, long value, long extra) override;
    void set_tab_neighbours(panel* previous, panel* next) override;

    // ---- parts and fields
    std::unique_ptr<pnl_txt> text;
    std::unique_ptr<VOK_Dropdown_Button> button;
    std::unique_ptr<pnl_lst> list;
    std::unique_ptr<pnl_scbr> scroll_bar;
    int32_t state = 0;
    int16_t selection = 0;
    int32_t text_width = 0, text_height = 0;
    int32_t button_width = 0, button_height = 0;
    int32_t list_width = 0, list_height = 0;
    int32_t scroll_bar_width = 0;
    int32_t scroll_bar_size1 = 0, scroll_bar_size2 = 0;
    uint8_t opened_upward = 0;
    int32_t line_height = 0;
    uint8_t border_color = 0;
    int32_t layout_mode = 0;
    int32_t text_border = 1;
    int32_t disabled = 0;
    int32_t bevel_type = 0;
    uint8_t bevel_colors[6] = {};
    COLORREF text_color = 0xFFFFFF, shadow_color = 0;
    int32_t text_style = 2;

  private:
    void layout_closed(int y_offset);
    void show_line(int index);
    void close_with_choice();
    int row_pitch() const;
};
