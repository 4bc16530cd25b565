#pragma once
// The scroll bar: two arrows, a thumb and the two page areas between them, vertical or horizontal,
// with auto-repeat while an arrow or a page area is held (first repeat after 250 ms, then every
// 100 ms, timed by the injectable clock from the idle calls).
//
// With a target text panel the bar keeps no position of its own: it sends the target codes 0 to 3
// (line up, line down, page up, page down) and 4 (go to a position while the thumb is dragged),
// and the target answers with set_range. Without a target it keeps a position between 0 and
// count - 1, moves it by its line and page steps and reports each change to its parent (code 4).
// A release on the bar always reports code 5 with the position to the parent.
// All part rectangles are absolute and inclusive.
#include "Engine/panels/panel.h"

class VOK_Shape;
class pnl_txt;

// Codes of VOK_Widget_Action sent by a scroll bar.
enum : int {
    scroll_line_up = 0,
    scroll_line_down = 1,
    scroll_page_up = 2,
    scroll_page_down = 3,
    scroll_position = 4,
    scroll_released = 5,
};

class pnl_scbr : public panel {
  public:
    enum : uint8_t { part_none = 0, part_arrow1, part_arrow2, part_thumb, part_page_before, part_page_after };

    pnl_scbr();
    ~pnl_scbr() override;

    // ---- set-up
    // The four names are not used. Size value 2 enters the thumb placement; size value 1 is kept.
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, const char* n1,
              const char* n2, const char* n3, const char* n4, int size_value1, int size_value2, panel* target,
              int count, int horizontal);
    void set_shape(VOK_Shape* shape, int track_frame, int arrow1_frame, int arrow2_frame, int thumb_frame);
    void set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6);
    void set_steps(int line, int page) {
        line_step = line;
        page_step = page;
    }

    // ---- position
    void set_range(int count, int position);
    void set_position(int position);
    int get_position() const { return position; }
    int get_count() const { return count; }
    // how 0/1 line up/down, 2/3 page up/down, 4 go to value.
    void scroll(int how, int value);

    // ---- layout, drawing, input
    void set_rect(int x, int y, int width, int height) override;
    void place_thumb();
    void draw() override;
    void draw_parts();
    int handle_idle() override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_drag_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;

    // ---- fields
    panel* target = nullptr;
    int32_t count = 0;
    int32_t line_step = 0, page_step = 0;
    int32_t position = 0;
    VOK_Shape* controls_shape = nullptr;
    int32_t track_frame = 0, arrow1_frame = 0, arrow2_frame = 0, thumb_frame = 0;
    int32_t size_value1 = 0, size_value2 = 0;
    int32_t thumb_y = 0, thumb_y_min = 0, thumb_y_max = 0, grab_y = 0;
    int32_t thumb_x = 0, thumb_x_min = 0, thumb_x_max = 0, grab_x = 0;
    uint8_t pressed_part = part_none;
    int32_t repeating = 0;
    int32_t last_x = 0, last_y = 0;
    uint8_t repeat_state = 0;
    uint32_t repeat_time = 0;
    int32_t repeat_interval = 100;
    int32_t repeat_delay = 250;
    RECT arrow1{0, 0, -1, -1}, arrow2{0, 0, -1, -1}, thumb{0, 0, -1, -1};
    RECT page_before{0, 0, -1, -1}, page_after{0, 0, -1, -1};
    int32_t horizontal = 0;
    int32_t bevel_type = 1;
    uint8_t bevel_colors[6] = {};

  protected:
    void draw_part_picture(int frame, int pressed_look, const RECT& part);
    void draw_part(int inner_lines, int pressed_look, int x1, int y1, int x2, int y2);
    void layout_parts();
};

// The target-less vertical value slider of the screen factories.
class VOK_Value_Scroll_Bar : public pnl_scbr {
  public:
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, const char* n1,
              const char* n2, int size_value2, int count, int line_step, int page_step, int value1,
              int value2);
    int32_t value1 = 1, value2 = 0;
};

// The target-less horizontal slider: no arrows, the thumb runs over the whole width.
class VOK_Horizontal_Scroll_Bar : public VOK_Value_Scroll_Bar {
  public:
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, const char* n1,
              const char* n2, int size_value2, int count, int line_step, int page_step, int value1,
              int value2);
    void set_rect(int x, int y, int width, int height) override;
};
