#pragma once
// The base of every full screen and dialog: a panel built from a screen description (a file
// "%s.sin" or a 'bina' archive resource, see screen_description.h) that names its backgrounds for
// three display widths, palette, cursor, shadow level, controls shape, the description of the
// dialogs opened over it and the colours of its widgets. It draws its background (and a darkened
// copy behind bevelled widgets), creates widgets in a design coordinate system scaled to its real
// size, keeps up to 70 rollover regions with help texts and sounds, runs a help-cursor mode, and
// opens and closes the standard OK, Yes/No and Yes/No/Cancel message dialogs.
//
// It owns its pictures, shadow table and shadow area, one reference of its cached palette, and
// every child panel (deleted first child first when it is destroyed).
#include "Engine/panels/panel.h"
#include "Platform/display.h"

#include <cstdint>
#include <memory>

class VOK_Shape;
class VOK_Color_Remap;
class VOK_Draw_Area;
class pnl_txt;
class pnl_btn;
class pnl_inp;
class pnl_edit;
class pnl_lst;
class pnl_scbr;
class pnl_pic;
class VOK_Dropdown_Panel;
class VOK_Value_Scroll_Bar;
class VOK_Horizontal_Scroll_Bar;

class panel_ez : public panel {
  public:
    explicit panel_ez(const char* name);
    ~panel_ez() override;

    // ---- set-up
    // Reads the description (file when the id is -1, else the resource) and applies it. 1 also
    // without a description; 0 only when the panel cannot be linked.
    int setup(VOK_Draw_Area* area, panel* parent, const char* description_name, int description_id,
              int full_screen, int x, int y, int width, int height, int extra);
    // Applies a parsed description's text (tests and callers with a description in memory).
    void apply_description(const char* text, size_t size);
    virtual int get_design_height() const { return design_height; }
    virtual int get_design_width() const { return design_width; }
    virtual void set_design_size(int width, int height);
    int set_background(const char* shape_name, int resource_id);
    int set_shadow_background(const char* shape_name, int resource_id);
    void set_controls_shape(const char* shape_name, int resource_id);
    int set_palette(const char* palette_name, int resource_id);
    void set_shadow_level(int level);
    void set_use_bevel(int flag) { use_bevel_colors = flag; }
    void set_draw_border(int flag) { draw_border = flag; }
    void set_bevel_colors(int c1, int c2, int c3, int c4, int c5, int c6);
    void set_text_colors(COLORREF color, COLORREF shadow) {
        text_color = color;
        text_shadow = shadow;
    }
    void set_text_style(int style) { text_style = style; }
    VOK_Shape* get_background() const { return background.get(); }
    HPALETTE get_palette() const { return palette; }
    void get_text_colors(COLORREF* color, COLORREF* shadow) const;
    int get_text_style() const { return text_style; }
    const char* get_dialog_description() const { return dialog_description_name; }
    int get_dialog_description_id() const { return dialog_description_id; }
    void apply_text_colors(pnl_txt* text) const;
    void apply_button_colors(pnl_txt* text) const;

    // ---- drawing
    void begin_clip(int fill) override { panel::begin_clip(fill); }
    void draw() override;
    virtual void draw_background(int shadowed);
    void setup_shadow_area(int rebuild);
    void set_focus(int flag) override;

    // ---- widget factories (coordinates in the design size, scaled to the panel's size)
    virtual int create_button(panel* parent, pnl_btn** out, const char* text, const char* pressed_text, int x,
                              int y, int w, int h, int font_id, int sound_id, int id_value);
    virtual int create_button_from_ids(panel* parent, pnl_btn** out, int text_id, int pressed_text_id, int x,
                                       int y, int w, int h, int font_id, int sound_id, int id_value);
    virtual int create_text(panel* parent, pnl_txt** out, const char* text, int x, int y, int w, int h,
                            int font0, int font1, int font2, int font3, int centre_h, int centre_v, int wrap,
                            int tag_index, int tag_mode);
    virtual int create_text_from_id(panel* parent, pnl_txt** out, int string_id, int x, int y, int w, int h,
                                    int font0, int font1, int font2, int font3, int centre_h, int centre_v,
                                    int wrap, int tag_index, int tag_mode);
    virtual int create_text_one_font(panel* parent, pnl_txt** out, const char* text, int x, int y, int w,
                                     int h, int font_id, int centre_h, int centre_v, int wrap);
    virtual int create_text_one_font_from_id(panel* parent, pnl_txt** out, int string_id, int x, int y, int w,
                                             int h, int font_id, int centre_h, int centre_v, int wrap);
    virtual int create_text_lines(panel* parent, pnl_txt** out, const char** lines, int count, int x, int y,
                                  int w, int h, int font0, int font1, int font2, int font3, int centre_h,
                                  int centre_v, int tag_index, int tag_mode);
    virtual int create_text_lines_one_font(panel* parent, pnl_txt** out, const char** lines, int count, int x,
                                           int y, int w, int h, int font_id, int centre_h, int centre_v);
    // The rest live in panel_ez_factories.cpp. A font id below 0 means font 10, a sound id below 0
    // no click sound. Failures of the button, check box, radio, input, edit, drop-down and list
    // factories also set construction_failed; the scroll bar and picture factories only answer 0.
    virtual int create_check_box(panel* parent, pnl_btn** out, int x, int y, int w, int h, int sound_id,
                                 int id_value);
    virtual int create_radio_button(panel* parent, pnl_btn** out, int x, int y, int w, int h, int sound_id,
                                    int id_value);
    virtual int create_input(panel* parent, pnl_inp** out, const char* text, int max_length, int input_type,
                             int x, int y, int w, int h, int font_id);
    virtual int create_edit(panel* parent, pnl_edit** out, const char* text, int max_length, int edit_type,
                            int x, int y, int w, int h, int font_id, int ime_allowed, int ime_open,
                            int ime_remember);
    virtual int create_drop_down(panel* parent, VOK_Dropdown_Panel** out, int list_width, int list_height,
                                 int x, int y, int w, int h, int font_id);
    virtual int create_list(panel* parent, pnl_lst** out, int x, int y, int w, int h, int font_id);
    // The width stays in pixels (the controls' pictures do not scale); x, y and height scale.
    virtual int create_scroll_bar(panel* parent, pnl_scbr** out, pnl_txt* target, int count, int x, int y,
                                  int w, int h);
    // A scroll bar inside the text panel at its right edge.
    virtual int create_scroll_bar_for(pnl_txt* text, pnl_scbr** out, int width);
    virtual int create_value_scroll_bar(panel* parent, VOK_Value_Scroll_Bar** out, int count, int line_step,
                                        int page_step, int x, int y, int w, int h);
    virtual int create_horizontal_scroll_bar(panel* parent, VOK_Horizontal_Scroll_Bar** out, int count,
                                             int line_step, int page_step, int x, int y, int w, int h);
    // Animated from first to last frame when first < last, else showing the first frame.
    virtual int create_picture(panel* parent, pnl_pic** out, const char* file_name, int resource_id, int x,
                               int y, int w, int h, int first_frame, int last_frame, int frame_delay,
                               int size_from_picture, int keep_loaded);
    virtual int create_picture_from_shape(panel* parent, pnl_pic** out, VOK_Shape* shape, int x, int y, int w,
                                          int h, int first_frame, int last_frame, int frame_delay,
                                          int size_from_picture, int keep_loaded);
    // The achievements timeline is a panel of the game layer: its maker, installed at start-up, sets
    // it up with the four font ids (-1 meaning 13) and builds it from the running game. Without a
    // maker this makes nothing and answers 0; a maker that fails sets the screen's failure flag.
    virtual int create_timeline(panel* parent, panel** out, int x, int y, int w, int h, int font0, int font1,
                                int font2, int font3, int unused1, int unused2);
    using Timeline_Maker = panel* (*)(VOK_Draw_Area* area, panel* parent, int x, int y, int w, int h,
                                      const int fonts[4]);
    static Timeline_Maker timeline_maker;
    virtual void set_child_rect_scaled(panel* child, int x, int y, int w, int h);
    int scale_x(int v) const;
    int scale_y(int v) const;

    // ---- rollovers and help mode
    void clear_rollovers() { rollover_count = 0; }
    void set_rollover_text(pnl_txt* text) { rollover_text = text; }
    void set_rollover_keep(int flag) { rollover_keep = flag; }
    void add_rollover(panel* region, int help_string_id, int sound_id);
    int handle_mouse_move(int x, int y, int ctrl, int shift) override;
    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
    void enter_help_mode();
    void leave_help_mode();
    void open_help_dialog(const char* panel_name, const char* help_text, int help_page, int x, int y);

    // ---- message dialogs
    int ok_dialog(const char* text, const char* dialog_name, int width, int height, int centre);
    int ok_dialog_from_id(int string_id, const char* dialog_name, int width, int height, int centre);
    int yes_no_dialog(const char* text, const char* dialog_name, int width, int height);
    int yes_no_dialog2(const char* text, const char* dialog_name, int width, int height, int unused);
    int yes_no_dialog_from_id(int string_id, const char* dialog_name, int width, int height);
    int yes_no_cancel_dialog(const char* text, const char* dialog_name, int width, int height);
    int yes_no_cancel_dialog_from_id(int string_id, const char* dialog_name, int width, int height);
    int action(panel* sender, int code, long value, long extra) override;

    void release_resources();

    // ---- fields
    int32_t design_width = 640, design_height = 480;
    char description_name[260] = {};
    int32_t description_id = -1;
    std::unique_ptr<VOK_Shape> background;
    std::unique_ptr<VOK_Shape> shadow_background;
    HPALETTE palette = nullptr;
    char cursor_name[260] = {};
    int32_t cursor_id = -1;
    int32_t background_mode = 0;
    int32_t use_bevel_colors = 0;
    int32_t draw_border = 0;
    uint8_t bevel_colors[6] = {};
    COLORREF button_text_color = 0xFFFFFF, button_text_shadow = 0;
    COLORREF highlight_color = 0x00FFFF, highlight_shadow = 0;
    COLORREF pressed_text_color = 0xFFFFFF, pressed_text_shadow = 0;
    COLORREF text_color = 0xFFFFFF, text_shadow = 0;
    int32_t text_style = 2;
    char dialog_description_name[260] = {};
    int32_t dialog_description_id = -1;
    std::unique_ptr<VOK_Shape> controls_shape;
    std::unique_ptr<VOK_Color_Remap> shadow_table;
    int32_t shadow_level = 0;
    uint8_t panel_fill_color = 0, shadow_fill_color = 0;
    int32_t wants_ime = 0;
    uint8_t help_mode = 0;
    std::unique_ptr<VOK_Draw_Area> shadow_area;
    int32_t setup_extra = 0;
    int32_t saved_pointer_flag = 0;
    int32_t rollover_keep = 0;
    pnl_txt* rollover_text = nullptr;
    int32_t rollover_count = 0;
    panel* rollover_panels[70] = {};
    int32_t rollover_help_ids[70] = {};
    int32_t rollover_sound_ids[70] = {};
    panel* current_rollover = nullptr;
    int32_t dialogs_use_owner_colors = 1;

  protected:
    void set_defaults();
    int create_toggle_button(panel* p, pnl_btn** out, int bx, int by, int w, int h, int sound_id,
                             int id_value, bool check_box);
    // The font record of an id (10 for a negative one): handle, width and line height.
    static void font_of(int font_id, HFONT* font, int* char_width, int* line_height);
};
