#pragma once
// The text panel: lines drawn with up to four fonts (normal, bold, italic, bold italic), aligned in
// the panel, optionally word-wrapped, in a text colour with a shadow or outline, over an optional
// background (fill, tiled picture, progress bar) and inside an optional bevel.
//
// Each line has a text, an optional second-column text, an id value, optional own colours, style
// runs and a help string id. Lines are addressed by 16-bit indexes; queries outside the list answer
// -1 or an empty text. A wrapped line holds at most 255 bytes including the spaces that stand for
// the line ends; an unwrapped piece of text between newlines is cut at 255 bytes.
#include "Engine/panels/panel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_Shape;

// A style change: the style (0 normal, 1 bold, 2 italic, 3 bold italic) applies from the character
// after `position`. The first run of a list gives the style the text starts with.
struct VOK_Style_Run {
    int32_t position;
    int32_t style;
};
using VOK_Style_Runs = std::vector<VOK_Style_Run>; // empty: no runs

struct pnl_txt_line {
    std::string text;
    std::string second_text;
    bool has_second = false;
    int32_t id_value = 0;
    VOK_Style_Runs runs;
    uint8_t own_colors = 0;
    COLORREF color = 0, shadow = 0, highlight = 0, highlight_shadow = 0;
    int32_t help_string_id = -1;
};

// Codes of VOK_Widget_Action sent by a text panel.
enum : int { text_clicked = 1 };

class pnl_txt : public panel {
  public:
    pnl_txt();
    explicit pnl_txt(const char* name);
    ~pnl_txt() override;

    // ---- set-up (the text is set before the fonts, so a set-up text is never wrapped)
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, HFONT fonts[4],
              int char_width, int line_height, const char* picture_name, int background_type,
              int background_color, int border, int border_color, int max_line_length, const char* text);
    int setup_lines(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, HFONT fonts[4],
                    int char_width, int line_height, const char* picture_name, int background_type,
                    int background_color, int border, int border_color, int max_line_length,
                    const char** lines, int count);
    int setup_one_font(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, HFONT font,
                       int char_width, int line_height, const char* picture_name, int background_type,
                       int background_color, int border, int border_color, int max_line_length,
                       const char* text);
    int setup_lines_one_font(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height,
                             HFONT font, int char_width, int line_height, const char* picture_name,
                             int background_type, int background_color, int border, int border_color,
                             int max_line_length, const char** lines, int count);

    // ---- text and lines
    virtual void set_lines(const char** lines, int count);
    virtual void set_text_from_id(int string_id);
    virtual void set_text(const char* text, VOK_Style_Runs runs = {});
    virtual void set_lines_ex(const char** lines, int count, int object_index, int tag_mode);
    virtual void set_help_text_from_id(int string_id, int object_index, int tag_mode);
    virtual void set_help_text(const char* text, int object_index, int tag_mode);
    virtual int insert_line_at(int index, const char* text, const char* second_text, int id_value,
                               VOK_Style_Runs runs = {});
    virtual const char* get_line_text(int index) const;
    virtual void clear_lines();
    int append_line(const char* text, int id_value, VOK_Style_Runs runs = {});
    int append_line2(const char* text, const char* second_text, int id_value);
    int append_line_from_id(int string_id, int id_value);
    int insert_line(int index, const char* text, int id_value, VOK_Style_Runs runs = {});
    int replace_line(int index, const char* text, const char* second_text, int id_value);
    int delete_line(int index);
    void set_line_colors(int index, COLORREF color, COLORREF shadow, COLORREF highlight,
                         COLORREF highlight_shadow);
    void set_line_help(int index, int help_string_id);
    int get_line_help(int index) const;
    int is_line_disabled(int index) const { return index >= line_count() ? 1 : 0; }

    // ---- queries
    int get_line_count() const { return line_count(); }
    int get_visible_lines() const { return visible_lines; }
    int get_selection_raw() const { return selected_line; }
    int get_selection() const { return lines.empty() ? -1 : selected_line; }
    const char* get_selected_text() const { return get_line_text(selected_line); }
    int get_line_id(int index) const;
    int get_selected_id() const;
    int find_line_by_id(int id) const;
    int find_line_by_text(const char* text) const;
    const pnl_txt_line* get_line(int index) const;
    // The line's text and runs; with its own colours and both colour outputs given, its highlight
    // pair (highlighted) or its normal pair. Nothing for a line past the end.
    void get_line_draw_info(int index, const char** text, const VOK_Style_Runs** runs, COLORREF* color,
                            COLORREF* shadow, int highlighted) const;
    int get_top_line() const { return top_line; }
    int get_last_visible() const { return last_visible; }

    // ---- selection and scrolling
    void set_selection(int index);
    void select_text(const char* text);
    int select_id(int id);
    void set_top_line(int index) { top_line = static_cast<int16_t>(index); }
    void set_last_visible(int index) { last_visible = static_cast<int16_t>(index); }
    // how: 0 += amount, 1 = amount, 2 down one, 3 up one, 4 page down, 5 page up, 6 first, 7 last.
    void scroll(int how, int amount, int update_scroll_bar);
    void update_lines(int update_scroll_bar);
    void attach_scroll_bar(panel* bar, int inside);

    // ---- appearance
    void set_font_id(int font_id);
    void set_fonts(HFONT fonts_in[4], int char_width, int line_height);
    void set_alignment(int vertical, int horizontal);
    void set_second_alignment(int alignment);
    void set_second_column(int offset);
    void set_word_wrap(int flag);
    void set_text_style(int style);
    void set_highlight_style(int style);
    void set_text_color(COLORREF color, COLORREF shadow);
    void set_highlight_color(COLORREF color, COLORREF shadow);
    void set_wrap_bold(int flag);
    void set_background_fill(int type, int palette_index);
    void set_background_picture(const char* shape_name, int resource_id);
    void set_border(int flag, int palette_index);
    virtual void set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6);
    virtual void set_bevel_type(int type) { bevel_type = type; }
    int set_progress_bar(int bar_width, int palette_index);
    void set_progress_pixels(int filled);
    int set_progress_percent(float percent);
    int get_progress_filled() const { return progress_filled; }
    int get_border_width() const { return border_width; }

    // ---- layout and drawing
    void set_rect(int x, int y, int width, int height) override;
    void set_active(int flag) override;
    void draw() override;
    void force_draw();
    virtual void draw_line(HDC dc, int row, int line_index, int highlighted);
    // The rectangle of a line drawn in row r (first or second column) and the caret width.
    void line_rect(HDC dc, int row, int line_index, RECT* out, int* caret_width, int second_column);
    int get_text_rect(RECT* out);
    void draw_background();
    void draw_bevel();

    // ---- input
    int mouse_wheel_action(UINT message, WPARAM wParam, LPARAM lParam) override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    int action(panel* sender, int code, long value, long extra) override;

    // ---- wrapping and runs
    int word_wrap_append(const char* text, const VOK_Style_Runs& runs, int insert_at_start);
    static VOK_Style_Runs make_runs(const VOK_Style_Runs& runs, int count, int consumed);
    // Expands the help tags of text into out (at most out_size - 1 bytes and a terminator) and
    // returns the style runs when the text changed the style, else none.
    static VOK_Style_Runs expand_tags(const char* text, char* out, size_t out_size, int object_index,
                                      int tag_mode);

    // ---- fields
    std::vector<pnl_txt_line> lines;
    int16_t visible_lines = 0;
    int16_t top_line = 0;
    int16_t last_visible = 0;
    int16_t selected_line = 0;
    int16_t caret_column = 0;
    HFONT fonts[4] = {};
    int32_t char_width = 0;
    int32_t line_height = 0;
    int32_t vertical_alignment = 0;
    int32_t horizontal_alignment = 0;
    int32_t second_alignment = 7;
    int32_t word_wrap = 0;
    int32_t text_style = 2;
    int32_t highlight_style = 2;
    COLORREF text_color = 0xFFFFFF, shadow_color = 0;
    COLORREF highlight_color = 0x00FFFF, highlight_shadow_color = 0;
    panel* scroll_bar = nullptr;
    int32_t scroll_bar_inside = 0;
    int16_t max_line_length = 0;
    int32_t line_pitch = 0;
    std::unique_ptr<VOK_Shape> background_picture;
    int16_t picture_width = 0, picture_height = 0;
    int32_t background_type = 0;
    uint8_t background_color = 255;
    uint8_t progress_color = 0;
    int32_t progress_width = 0;
    int32_t progress_filled = 0;
    int32_t border = 0;
    uint8_t border_color = 0;
    int32_t sorted = 0;
    int32_t second_column_offset = 0;
    int32_t full_width = 0;
    int32_t scroll_bar_width = 0;
    int32_t inside_bar_shown = 0;
    int32_t bevel_type = 0;
    uint8_t bevel_colors[6] = {};
    HRGN text_column_region = nullptr;
    int32_t border_width = 0;
    int32_t line_spacing = 0;
    int32_t wrap_bold = 0;

  protected:
    int line_count() const { return static_cast<int>(lines.size()); }
    void init_text_defaults();
    void rebuild_text_column_region();
};
