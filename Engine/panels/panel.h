#pragma once
// The base of every user-interface object: full screens, dialogs and widgets. A panel is a
// rectangle of a render area (normally the back buffer) with a parent, children ordered by z order
// (topmost last), an optional unique name, a fill colour and help ids.
//
// Geometry: positions given to setup and the layout operations are relative to the parent; the
// stored rectangles are absolute and inclusive (right = x + width - 1). The clipped rectangle is
// the full one cut to the render area (and to the parent's with clip-to-parent).
// Drawing: a state change raises the redraw level (0 nothing, 1 redraw, 2 redraw fully) and
// invalidates the window; the application's paint runs handle_paint on the current screen, which
// draws every panel whose level is not 0.
// Input (panel_input.cpp): messages go to the capture, grab or modal panel, else down the children
// from the topmost; the first non-zero answer ends a walk. A child reports to its parent through
// action(); what a panel does not handle travels on to its own parent.
// A panel does not own its children (panel_ez deletes its own); destroying a panel unlinks it from
// its parent and clears every panel-system pointer to it.
#include "Platform/text.h"
#include "Platform/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

class VOK_Draw_Area;

// The widget-kind byte.
enum panel_kind : uint8_t {
    panel_kind_plain = 0,
    panel_kind_text = 1,
    panel_kind_picture = 2,
    panel_kind_button = 3,
    panel_kind_list = 4,
    panel_kind_scroll_bar = 5,
    panel_kind_drop_down = 6,
    panel_kind_input = 7,
    panel_kind_edit = 10,
};

// Codes a button sends through panel::action (value, extra: the id and extra value of its state).
enum VOK_Button_Action : int {
    button_clicked = 1,
    button_pressed = 2,
    button_released = 3,
    button_right_clicked = 4,
    button_right_pressed = 5,
    button_right_released = 6,
    button_double_clicked = 7,
};

// Hold states of a press.
enum : uint8_t { hold_idle = 0, hold_pressed = 1, hold_fired = 2, hold_dragging = 3 };

// Draws the raised (2..4) or sunken (5..7) bevel of a bevel type with the six bevel colours, light
// to dark, on a locked area. Answers false, drawing nothing, for any other type.
bool panel_draw_bevel(VOK_Draw_Area* area, int bevel_type, int x1, int y1, int x2, int y2,
                      const uint8_t* colors);

class panel {
  public:
    // ---- construction
    panel();
    // Named: listed in the panel system unless the name is empty or already listed.
    explicit panel(const char* name);
    virtual ~panel();
    panel(const panel&) = delete;
    panel& operator=(const panel&) = delete;

    // ---- setting up and geometry
    // Links the panel at the end of the parent's children (once), lays it out in the render area
    // and sets the fill colour. 1; 0 only when linking fails.
    virtual int setup(VOK_Draw_Area* render_area, panel* parent, int x, int y, int width, int height,
                      int color);
    void add_child(panel* child, panel* neighbour, int after);
    virtual void set_rect_corners(int x1, int y1, int x2, int y2);
    virtual void set_rect(int x, int y, int width, int height);
    virtual void set_color(int palette_index);
    virtual void set_active(int flag);
    virtual int is_active() const { return active ? 1 : 0; }
    // Layout from text tokens: tokens 1 to 8 are left, top, right, bottom offset, minimum width,
    // maximum width, minimum height, maximum height (token 0 is not used). Missing tokens read 0.
    virtual void set_position_text(int anchor_mode, char** tokens, int token_count, panel* left, panel* top,
                                   panel* right, panel* bottom);
    virtual void set_position(int anchor_mode, int left_offset, int top_offset, int right_offset,
                              int bottom_offset, int min_width, int max_width, int min_height, int max_height,
                              panel* left, panel* top, panel* right, panel* bottom);
    // Fixed layout at the rectangle's corner, width right - left, height bottom - top.
    virtual void set_position_rect(const RECT* rect);
    virtual void set_position_fixed(int x, int y, int width, int height);
    // The anchored layout against the parent (or a W x H area without one), then the children
    // twice; 0 or the first non-zero child result.
    virtual int handle_size(int width, int height);
    virtual void get_rect(RECT* out) const;
    int get_width() const { return width; }
    int get_height() const { return height; }
    virtual VOK_Draw_Area* get_render_area() const { return render_area; }
    // Mode 0 sets the order to value (16-bit), 1 brings to the top, 2 sends to the bottom.
    void set_z_order(int mode, int value);
    void reorder_child(panel* child, int mode, int value);

    // ---- drawing
    virtual void set_redraw(int level);
    virtual void redraw_overlapping(panel* child, panel* excluded, int level);
    virtual void begin_clip(int fill);
    virtual void end_clip();
    virtual void draw();
    virtual void draw_rect(const RECT* rect);
    virtual void draw_offset(int dx, int dy, const RECT* rect);
    virtual void draw_rect_for_child(const RECT* rect);
    virtual void draw_offset_for_child(int dx, int dy, const RECT* rect);
    virtual void validate();
    virtual int handle_paint();

    // ---- messages and input (panel_input.cpp)
    virtual LRESULT handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual int handle_idle();
    virtual int handle_key_down(int key, LPARAM lParam, int alt, int ctrl, int shift);
    virtual int handle_char(int character, LPARAM lParam);
    virtual int handle_command(WPARAM wParam, LPARAM lParam);
    virtual int handle_user_command(WPARAM wParam, LPARAM lParam);
    virtual int handle_timer(WPARAM wParam, LPARAM lParam);
    virtual int handle_scroll(int code, int position);
    virtual int handle_mouse_down(int button, int x, int y, int ctrl, int shift);
    virtual int handle_mouse_move(int x, int y, int ctrl, int shift);
    virtual int handle_mouse_up(int button, int x, int y, int ctrl, int shift);
    virtual int handle_mouse_dbl_click(int button, int x, int y, int ctrl, int shift);
    virtual int handle_mouse_wheel(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int mouse_wheel_action(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int handle_x_button(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int x_button_action(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int mouse_move_action(int x, int y, int ctrl, int shift);
    virtual int left_down_action(int x, int y, int ctrl, int shift);
    virtual int left_hold_action(int x, int y, int ctrl, int shift);
    virtual int left_drag_action(int x, int y, int ctrl, int shift);
    virtual int left_up_action(int x, int y, int ctrl, int shift);
    virtual int left_dbl_click_action(int x, int y, int ctrl, int shift);
    virtual int right_down_action(int x, int y, int ctrl, int shift);
    virtual int right_hold_action(int x, int y, int ctrl, int shift);
    virtual int right_drag_action(int x, int y, int ctrl, int shift);
    virtual int right_up_action(int x, int y, int ctrl, int shift);
    virtual int right_dbl_click_action(int x, int y, int ctrl, int shift);
    virtual int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift);
    virtual int char_action(int character, LPARAM lParam);
    // The one notification path from a child: the base hands it on to the parent (0 without one).
    virtual int action(panel* sender, int code, long value, long extra);
    virtual int is_inside(int x, int y) const;
    virtual void set_focus(int flag);
    virtual void set_tab_neighbours(panel* previous, panel* next);
    virtual void set_tab_order(panel** panels, int count);
    // The help of the topmost panel at the point that has some: its language string into text
    // (size bytes), its help page id into page. 1 when found.
    virtual int get_help_info(char* text, int size, int* page, int x, int y);
    virtual void release_sounds();
    virtual int restore_sounds();
    virtual int reserved() { return 0; }
    virtual void restore_window_focus();
    virtual int get_rollover_help(int x, int y, int* object_index, int* extra_value, int* tag_mode,
                                  int* string_id, char* text, int size);

    static void decode_mouse_params(WPARAM wParam, LPARAM lParam, int* x, int* y, int* ctrl, int* shift);
    int capture_mouse();
    int release_mouse();
    void set_focus_child(panel* child);
    int has_focus() const { return focused; }

    // ---- utilities
    // The language string through the application object (empty without one); 1 when buf is given.
    static int load_string(int string_id, char* buf, int size);
    // The language string in a shared 512-byte buffer, overwritten by the next call.
    static char* load_string_static(int string_id);
    int get_help_string_id() const { return help_string_id; }
    void set_help(int string_id, int page_id) {
        help_string_id = string_id;
        help_page_id = page_id;
    }
    static int rect_contains(int x, int y, const RECT* rect);
    int clamp_to_inside(int* x, int* y) const;
    const char* get_name() const { return name.empty() ? nullptr : name.c_str(); }
    const std::vector<panel*>& get_children() const { return children; }

    // ---- fields (kept by the panel system, the layout, drawing and input)
    panel* previous_screen = nullptr;
    panel* previous_modal = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::string name;
    VOK_Draw_Area* render_area = nullptr;
    RECT clipped{0, 0, -1, -1};
    int32_t anchor_mode = 0;
    int32_t redraw_level = 2;
    panel* focus_child = nullptr;
    panel* parent = nullptr;
    panel* left_neighbour = nullptr;
    panel* top_neighbour = nullptr;
    panel* right_neighbour = nullptr;
    panel* bottom_neighbour = nullptr;
    bool linked = false;          // in the parent's child list
    std::vector<panel*> children; // by z order, topmost last
    panel* tab_previous = nullptr;
    panel* tab_next = nullptr;
    int32_t holds_capture = 0;
    int32_t active = 1;
    int32_t visible = 0;
    int32_t tab_stop = 0;
    int32_t focused = 0;
    int32_t redraw_siblings = 1;
    int32_t takes_mouse_actions = 1;
    int32_t painting_children = 0;
    int32_t mouse_enabled = 1;
    HRGN clip_region = nullptr;
    RECT full{0, 0, 0, 0};
    int32_t left_offset = 0, top_offset = 0, right_offset = 0, bottom_offset = 0;
    int32_t min_width = 0, max_width = 0, min_height = 0, max_height = 0;
    int32_t hold_delay = 250;
    int32_t drag_threshold = 0;
    int32_t press_x = 0, press_y = 0;
    int32_t press_ctrl = 0, press_shift = 0;
    uint32_t press_time = 0;
    int32_t construction_failed = 0;
    int32_t z_order = 0;
    int32_t help_string_id = -1;
    int32_t help_page_id = -1;
    uint8_t hold_state = hold_idle;
    uint8_t pressed_button = 0;
    uint8_t widget_kind = panel_kind_plain;
    uint8_t fill_color = 0;
    uint8_t opaque = 0;
    uint8_t clip_to_parent = 0;
    uint8_t drawing_for_child = 0;
    uint8_t display_changed = 0;

  private:
    void init_defaults();
    void unlink_from_parent();
};
