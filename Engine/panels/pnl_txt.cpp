/*
 * Keeps a list of text lines for a panel, fills it from strings, string resources, tagged help
 * text or word-wrapped text, scrolls it and paints the visible part. New lines enter through
 * insert_line_at, and changes to the lines, the font, the rectangle or the scroll position end in
 * update_lines, which brings the top line, the visible count, the selection and an attached scroll
 * bar back into agreement. Keys, the wheel and the bar's action codes just propose a new top line
 * and leave the limits to update_lines. Painting goes from background to text to bevel, with
 * line_rect deciding where a row sits. Text widths come from the font selected in the device
 * context, so code that measures selects the font first.
 */
#include "Engine/panels/pnl_txt.h"
#include "Engine/panels/panel_host.h"
#include "Engine/panels/pnl_scbr.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Platform/window.h"

#include "Engine/foundation/text_compare.h"
#include <algorithm>
#include <cstring>

namespace {

// The longest line a text panel keeps, in bytes, with the spaces that stand for its line end.
constexpr int kMaxLineBytes = 255;

// Measures in whatever font dc holds at the moment. An empty piece skips the GDI call and counts
// as 0 wide.
int text_width(HDC dc, const char* text, int count) {
    SIZE s{0, 0};
    if (count > 0) GetTextExtentPoint32(dc, text, count, &s);
    return s.cx;
}

} // namespace

pnl_txt::pnl_txt() {
    init_text_defaults();
}

pnl_txt::pnl_txt(const char* name_in) : panel(name_in) {
    init_text_defaults();
}

void pnl_txt::init_text_defaults() {
    // A plain text panel lets clicks fall through to the panels below it.
    takes_mouse_actions = 0;
    widget_kind = panel_kind_text;
}

pnl_txt::~pnl_txt() {
    lines.clear();
    // The region is a GDI object owned by this panel, so it has to be deleted by hand. The scroll
    // bar is merely pointed to and is left alone.
    if (text_column_region) DeleteObject(text_column_region);
}

// ---- set-up

int pnl_txt::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h, HFONT fonts_in[4],
                   int cw, int lh, const char* picture_name, int bg_type, int bg_color, int border_flag,
                   int border_col, int max_length, const char* text) {
    panel::setup(area, parent_in, x_in, y_in, w, h, 0);
    background_type = bg_type;
    background_color = static_cast<uint8_t>(bg_color);
    border = border_flag;
    border_color = static_cast<uint8_t>(border_col);
    if (border_flag) bevel_type = 1;
    // Has to be set before set_text, since insert_line_at cuts lines to this length. 0 means no
    // cut, and it also makes a null text leave the list empty instead of holding one empty line.
    max_line_length = static_cast<int16_t>(max_length);
    set_text(text);
    for (int i = 0; i < 4; ++i)
        fonts[i] = fonts_in ? fonts_in[i] : nullptr;
    char_width = cw;
    line_height = lh;
    // The lines went in before line_height was known, so the visible count is worked out again
    // with the new font size.
    update_lines(1);
    set_redraw(1);
    vertical_alignment = 0;
    horizontal_alignment = 0;
    set_redraw(1);
    // With resource id -1 the picture is looked up by name; a null or empty name just leaves the
    // panel without one.
    set_background_picture(picture_name, -1);
    return 1;
}

int pnl_txt::setup_lines(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h,
                         HFONT fonts_in[4], int cw, int lh, const char* picture_name, int bg_type,
                         int bg_color, int border_flag, int border_col, int max_length,
                         const char** text_lines, int count) {
    panel::setup(area, parent_in, x_in, y_in, w, h, 0);
    background_type = bg_type;
    background_color = static_cast<uint8_t>(bg_color);
    border = border_flag;
    border_color = static_cast<uint8_t>(border_col);
    if (border_flag) bevel_type = 1;
    max_line_length = static_cast<int16_t>(max_length);
    // Unlike set_text, takes the lines as already split: no newline search and no word wrap.
    set_lines(text_lines, count);
    for (int i = 0; i < 4; ++i)
        fonts[i] = fonts_in ? fonts_in[i] : nullptr;
    char_width = cw;
    line_height = lh;
    update_lines(1);
    vertical_alignment = 3;
    horizontal_alignment = 1;
    set_redraw(1);
    set_background_picture(picture_name, -1);
    return 1;
}

int pnl_txt::setup_one_font(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h,
                            HFONT font, int cw, int lh, const char* picture_name, int bg_type, int bg_color,
                            int border_flag, int border_col, int max_length, const char* text) {
    HFONT four[4] = {font, font, font, font};
    return setup(area, parent_in, x_in, y_in, w, h, four, cw, lh, picture_name, bg_type, bg_color,
                 border_flag, border_col, max_length, text);
}

int pnl_txt::setup_lines_one_font(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h,
                                  HFONT font, int cw, int lh, const char* picture_name, int bg_type,
                                  int bg_color, int border_flag, int border_col, int max_length,
                                  const char** text_lines, int count) {
    HFONT four[4] = {font, font, font, font};
    return setup_lines(area, parent_in, x_in, y_in, w, h, four, cw, lh, picture_name, bg_type, bg_color,
                       border_flag, border_col, max_length, text_lines, count);
}

// ---- text and lines

void pnl_txt::set_lines(const char** text_lines, int count) {
    clear_lines();
    // The count is cut to 16 bits like the line indexes; a negative result adds nothing. A null
    // array with a positive count gives that many empty lines.
    const int n = static_cast<int16_t>(count);
    if (n == 0 && max_line_length) append_line("", 0);
    for (int i = 0; i < n; ++i)
        append_line(text_lines ? text_lines[i] : nullptr, 0);
}

void pnl_txt::set_lines_ex(const char** text_lines, int count, int, int) {
    set_lines(text_lines, count);
}

void pnl_txt::set_text_from_id(int string_id) {
    // The vector starts zero-filled, so the buffer is an empty string until something is loaded
    // into it.
    std::vector<char> buffer(4096);
    load_string(string_id, buffer.data(), static_cast<int>(buffer.size()));
    set_text(buffer.data());
}

void pnl_txt::set_text(const char* text, VOK_Style_Runs runs) {
    // The parent may have to paint what lies behind the text, so it is asked to redraw as well.
    if (parent) parent->set_redraw(1);
    clear_lines();
    // Null and "" differ: null leaves the list empty when max_line_length is 0, while "" gives one
    // empty line in either case.
    if (!text) {
        if (max_line_length) append_line("", 0);
        return;
    }
    if (!*text) {
        append_line("", 0);
        return;
    }
    // Wrapping happens here, once, as the text is stored. Changing the width, the font or the wrap
    // flag later does not wrap the stored lines again; the text has to be set anew.
    if (word_wrap || horizontal_alignment == 6) {
        word_wrap_append(text, runs, 0);
        return;
    }
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (*p != '\n') continue;
        // The piece is copied because append_line needs a terminated string.
        const size_t n = std::min<size_t>(static_cast<size_t>(p - start), kMaxLineBytes);
        append_line(std::string(start, n).c_str(), 0);
        start = p + 1;
    }
    // What follows the last newline becomes a line even when it is empty: "a\nb\n" gives "a", "b"
    // and "". The runs go with this last piece, which is the whole text when there is no newline.
    append_line(start, 0, std::move(runs));
}

void pnl_txt::set_help_text(const char* text, int object_index, int tag_mode) {
    if (!text) return;
    // The expansion never outgrows its buffer: twice the source, at least 4096 bytes, and the
    // expander itself stops at the buffer's end.
    const size_t size = std::max<size_t>(4096, 2 * std::strlen(text) + 2);
    std::vector<char> out(size);
    VOK_Style_Runs runs = expand_tags(text, out.data(), out.size(), object_index, tag_mode);
    set_text(out.data(), std::move(runs));
}

void pnl_txt::set_help_text_from_id(int string_id, int object_index, int tag_mode) {
    std::vector<char> buffer(4096);
    load_string(string_id, buffer.data(), static_cast<int>(buffer.size()));
    set_help_text(buffer.data(), object_index, tag_mode);
}

int pnl_txt::insert_line_at(int index, const char* text, const char* second_text, int id_value,
                            VOK_Style_Runs runs) {
    // The single way into the list. An index below 0 inserts at the front and one past the end
    // appends. Returns 0 with the list unchanged when it is full.
    pnl_txt_line line;
    const char* t = text ? text : "";
    // strnlen stops at the limit, so a longer text is cut to max_line_length bytes.
    line.text = max_line_length > 0 ? std::string(t, strnlen(t, static_cast<size_t>(max_line_length))) : t;
    if (second_text) {
        line.second_text = second_text;
        line.has_second = true;
    }
    line.id_value = id_value;
    line.runs = std::move(runs);
    size_t at;
    // A sorted list ignores the index. The new line goes before the first one that compares
    // greater without regard to case, so equal texts keep the order in which they were added.
    if (sorted) {
        at = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (vok_stricmp(line.text.c_str(), lines[i].text.c_str()) < 0) {
                at = i;
                break;
            }
    } else {
        at = index <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(index), lines.size());
    }
    if (lines.size() >= 32767) return 0; // indexes are 16-bit
    lines.insert(lines.begin() + static_cast<long>(at), std::move(line));
    // Runs for each inserted line, so an attached bar follows the growing list and an inside bar
    // appears as soon as the lines no longer fit.
    update_lines(1);
    set_redraw(1);
    return 1;
}

int pnl_txt::append_line(const char* text, int id_value, VOK_Style_Runs runs) {
    return insert_line_at(line_count(), text, nullptr, id_value, std::move(runs));
}

int pnl_txt::append_line2(const char* text, const char* second_text, int id_value) {
    return insert_line_at(line_count(), text, second_text, id_value);
}

int pnl_txt::append_line_from_id(int string_id, int id_value) {
    char buffer[256];
    load_string(string_id, buffer, sizeof buffer);
    return append_line(buffer, id_value);
}

int pnl_txt::insert_line(int index, const char* text, int id_value, VOK_Style_Runs runs) {
    return insert_line_at(index, text, nullptr, id_value, std::move(runs));
}

int pnl_txt::replace_line(int index, const char* text, const char* second_text, int id_value) {
    // The new line is inserted at the index and the old one, pushed down by one, is deleted:
    // replacing 1 in A B C gives A X B C, then A X C. Sorting is off meanwhile, or the new line
    // could land elsewhere and the wrong one would go. An index past the end appends, because the
    // delete then finds no line. Colors and help id of the old line are not carried over.
    const int32_t saved = sorted;
    sorted = 0;
    int r = insert_line_at(index, text, second_text, id_value);
    if (r) delete_line(std::max(index, 0) + 1);
    sorted = saved;
    return r;
}

int pnl_txt::delete_line(int index) {
    if (index < 0 || index >= line_count()) return 0;
    lines.erase(lines.begin() + index);
    if (lines.empty())
        selected_line = 0;
    else if (selected_line >= line_count())
        selected_line = static_cast<int16_t>(line_count() - 1);
    update_lines(1);
    set_redraw(1);
    return 1;
}

void pnl_txt::clear_lines() {
    // Also resets the view: with no lines update_lines sets top_line to 0 and selected_line to -1.
    // The first line added afterwards makes the selection 0.
    lines.clear();
    update_lines(1);
    set_redraw(1);
}

void pnl_txt::set_line_colors(int index, COLORREF c, COLORREF s, COLORREF h, COLORREF hs) {
    if (index < 0 || index >= line_count()) return;
    pnl_txt_line& l = lines[static_cast<size_t>(index)];
    // From now on draw_line takes these four colors for the line instead of the panel's own, both
    // plain and highlighted.
    l.own_colors = 1;
    l.color = c;
    l.shadow = s;
    l.highlight = h;
    l.highlight_shadow = hs;
    set_redraw(1);
}

void pnl_txt::set_line_help(int index, int help_id) {
    if (index < 0 || index >= line_count()) return;
    lines[static_cast<size_t>(index)].help_string_id = help_id;
    set_redraw(1);
}

int pnl_txt::get_line_help(int index) const {
    const pnl_txt_line* l = get_line(index);
    return l ? l->help_string_id : -1;
}

const pnl_txt_line* pnl_txt::get_line(int index) const {
    // The pointer leads into the vector, so adding or removing lines may invalidate it. The same
    // holds for the texts and runs handed out by the getters built on it.
    if (index < 0 || index >= line_count()) return nullptr;
    return &lines[static_cast<size_t>(index)];
}

void pnl_txt::get_line_draw_info(int index, const char** text, const VOK_Style_Runs** runs, COLORREF* color,
                                 COLORREF* shadow, int highlighted) const {
    const pnl_txt_line* l = get_line(index);
    // A bad index leaves all outputs untouched, and the colors are written just for a line with
    // its own. The caller therefore fills in its defaults beforehand.
    if (!l) return;
    if (text) *text = l->text.c_str();
    if (runs) *runs = &l->runs;
    if (l->own_colors && color && shadow) {
        *color = highlighted ? l->highlight : l->color;
        *shadow = highlighted ? l->highlight_shadow : l->shadow;
    }
}

const char* pnl_txt::get_line_text(int index) const {
    const pnl_txt_line* l = get_line(index);
    return l ? l->text.c_str() : "";
}

int pnl_txt::get_line_id(int index) const {
    const pnl_txt_line* l = get_line(index);
    // -1 stands for no such line, so a line stored with id -1 cannot be told from a missing one.
    // get_selected_id gives -1 in this way for an empty list.
    return l ? l->id_value : -1;
}

int pnl_txt::get_selected_id() const {
    return get_line_id(selected_line);
}

int pnl_txt::find_line_by_id(int id) const {
    // Ids need not be unique; the first match from the top wins.
    for (int i = 0; i < line_count(); ++i)
        if (lines[static_cast<size_t>(i)].id_value == id) return i;
    return -1;
}

int pnl_txt::find_line_by_text(const char* text) const {
    if (!text) return -1;
    // Compares the exact bytes, case included, unlike the ordering of a sorted list.
    for (int i = 0; i < line_count(); ++i)
        if (lines[static_cast<size_t>(i)].text == text) return i;
    return -1;
}

// ---- selection and scrolling

void pnl_txt::set_selection(int index) {
    selected_line = static_cast<int16_t>(index);
    update_lines(1);
}

void pnl_txt::select_text(const char* text) {
    const int i = find_line_by_text(text);
    if (i >= 0) selected_line = static_cast<int16_t>(i);
    update_lines(1);
}

int pnl_txt::select_id(int id) {
    const int i = find_line_by_id(id);
    // An unknown id keeps the current selection and is reported by the returned -1.
    if (i >= 0) selected_line = static_cast<int16_t>(i);
    update_lines(1);
    set_redraw(1);
    return i;
}

void pnl_txt::scroll(int how, int amount, int update_bar) {
    // The meaning of how: 0 moves by amount, 1 goes to amount, 2 and 3 move a line down and up, 4
    // and 5 a page down and up, 6 and 7 go to the start and the end. These are not the scroll
    // bar's codes, where 0 is a line up; action translates those itself.
    int top = top_line;
    switch (how) {
    case 0:
        top += amount;
        break;
    case 1:
        top = amount;
        break;
    case 2:
        top += 1;
        break;
    case 3:
        top -= 1;
        break;
    case 4:
        // A page is one line less than what is visible, so one line stays in sight: with 10
        // visible lines the text moves by 9.
        top += visible_lines - 1;
        break;
    case 5:
        top -= visible_lines - 1;
        break;
    case 6:
        top = 0;
        break;
    case 7:
        // Deliberately too far. update_lines pulls the top back until the last page is full: with
        // 25 lines and 10 visible, 24 becomes 15.
        top = line_count() - 1;
        break;
    default:
        break;
    }
    // Limited to 16 bits first so that the cast cannot wrap round to the other end; update_lines
    // then limits it to the list.
    top_line = static_cast<int16_t>(std::clamp(top, -32768, 32767));
    update_lines(update_bar);
    set_redraw(1);
}

void pnl_txt::update_lines(int update_bar) {
    // Recomputes all that depends on the lines, the font and the height, in this order: pitch,
    // visible count, top line, last visible line, selection, then the bar, which needs the
    // corrected values. Callers may leave top_line and selected_line out of range before the call.
    line_pitch = line_height + 2;
    // The distance between rows: a line height of 14 gives 16 without spacing and 19 with a
    // spacing of 2. line_rect uses the same formula, and the two have to stay equal or the count
    // of visible lines no longer matches what is drawn.
    const int pitch = line_spacing == 0 ? line_pitch : line_height + 2 * line_spacing + 1;
    // The border takes its width at the top and at the bottom: (160 - 0) / 16 gives 10 lines.
    // Without a usable font height or pitch, or in a very low panel, the count is 1.
    int visible = line_height == 0 || pitch <= 0 ? 1 : (height - 2 * border_width) / pitch;
    visible_lines = static_cast<int16_t>(std::clamp(visible, 1, 32767));
    const int n = line_count();
    int top = top_line;
    // Two limits: the top must be a line of the list, and no space is left below the last line
    // while lines are hidden above. When all lines fit, the second limit gives a negative top,
    // which the next step raises to 0.
    if (top >= n) top = n - 1;
    if (n - top < visible_lines) top = n - visible_lines;
    top_line = static_cast<int16_t>(std::max(top, 0));
    last_visible = static_cast<int16_t>(std::clamp(top_line + visible_lines - 1, 0, std::max(n - 1, 0)));
    int sel = std::max<int>(selected_line, 0);
    // For an empty list n - 1 makes the selection -1; the maximum above turns that into 0 again
    // once a line exists.
    selected_line = static_cast<int16_t>(std::min(sel, n - 1));
    // The bar counts possible top lines, not lines: 25 lines with 10 visible have 25 - 10 + 1 = 16
    // positions, 0 to 15. The kind is checked because scroll_bar is a plain panel pointer and the
    // cast would be invalid for another panel.
    if (scroll_bar && update_bar && scroll_bar->widget_kind == panel_kind_scroll_bar)
        static_cast<pnl_scbr*>(scroll_bar)->set_range(n - visible_lines + 1, top_line);
    // An inside bar is shown just while the lines do not fit, and the panel gives up the bar's
    // width for it: 200 with a bar of 16 leaves 184. The base set_rect is called on purpose. The
    // panel's own would overwrite full_width, clear inside_bar_shown and call update_lines again,
    // without end.
    if (scroll_bar && scroll_bar_inside) {
        if (n > visible_lines && !inside_bar_shown) {
            panel::set_rect(x, y, full_width - scroll_bar_width, height);
            inside_bar_shown = 1;
            // For an inactive panel only the flag is kept; set_active turns the bar on later.
            if (active) scroll_bar->set_active(1);
        } else if (n <= visible_lines && inside_bar_shown) {
            panel::set_rect(x, y, full_width, height);
            inside_bar_shown = 0;
            if (active) scroll_bar->set_active(0);
        }
    }
}

void pnl_txt::attach_scroll_bar(panel* bar, int inside) {
    scroll_bar = bar;
    scroll_bar_inside = inside;
    // The bar has to be stored before set_rect, which places it. full_width is preferred to width
    // because a panel already narrowed for a bar would otherwise shrink again with each
    // attachment. The bar's width is read here once. A null bar just detaches.
    if (bar) {
        scroll_bar_width = bar->width;
        set_rect(x, y, full_width ? full_width : width, height);
    }
}

// ---- appearance

void pnl_txt::set_font_id(int font_id) {
    // A negative id stands for font 10. Without a host or without the font, the fonts become null
    // and the sizes 0, which update_lines answers with one visible line.
    VOK_Font_Info* f =
        VOK_Panel_Host::installed ? VOK_Panel_Host::installed->get_font(font_id < 0 ? 10 : font_id) : nullptr;
    // All four style slots get the same font, so style runs make no visible difference after this
    // call.
    for (HFONT& h : fonts)
        h = f ? f->font : nullptr;
    char_width = f ? f->char_width : 0;
    line_height = f ? f->line_height : 0;
    update_lines(1);
    set_redraw(1);
}

void pnl_txt::set_fonts(HFONT fonts_in[4], int cw, int lh) {
    for (int i = 0; i < 4; ++i)
        fonts[i] = fonts_in ? fonts_in[i] : nullptr;
    char_width = cw;
    line_height = lh;
    update_lines(1);
    set_redraw(1);
}

void pnl_txt::set_alignment(int vertical, int horizontal) {
    // line_rect reads these codes: vertically 3 is from the top, 4 from the bottom and the rest
    // centered; horizontally 1 is left, 2 right, 5 left but following the caret, and the rest
    // centered. Horizontal 6 also makes set_text wrap.
    vertical_alignment = vertical;
    horizontal_alignment = horizontal;
    set_redraw(1);
}
void pnl_txt::set_second_alignment(int a) {
    // 7 places the second text at second_column_offset from the first text; other values align it
    // within the whole panel as line_rect does.
    second_alignment = a;
    set_redraw(1);
}
void pnl_txt::set_second_column(int offset) {
    second_column_offset = offset;
    // The first column's clip follows the offset at once, not only at the next placement.
    rebuild_text_column_region();
    set_redraw(1);
}

void pnl_txt::rebuild_text_column_region() {
    // The region is rebuilt from the clipped rectangle, so it is out of date once the panel moves
    // or is clipped differently. It ends 10 pixels before the second column to keep a long first
    // text out of it. Without an offset it stays null and draw_line keeps the normal clip.
    if (text_column_region) DeleteObject(text_column_region);
    text_column_region = nullptr;
    if (second_column_offset && visible)
        text_column_region = CreateRectRgn(
            clipped.left, clipped.top, std::min<int>(clipped.right, full.left + second_column_offset - 10),
            clipped.bottom);
}
void pnl_txt::set_word_wrap(int flag) {
    // Affects the next set_text; lines already stored stay as they are.
    word_wrap = flag;
    set_redraw(1);
}
void pnl_txt::set_text_style(int style) {
    text_style = style;
    set_redraw(1);
}
void pnl_txt::set_highlight_style(int style) {
    highlight_style = style;
    set_redraw(1);
}
void pnl_txt::set_text_color(COLORREF c, COLORREF s) {
    text_color = c;
    shadow_color = s;
    set_redraw(1);
}
void pnl_txt::set_highlight_color(COLORREF c, COLORREF s) {
    highlight_color = c;
    highlight_shadow_color = s;
    set_redraw(1);
}
void pnl_txt::set_wrap_bold(int flag) {
    // Makes the next wrap measure text that has style runs in fonts[1] instead of fonts[0].
    wrap_bold = flag;
    set_redraw(1);
}

void pnl_txt::set_background_fill(int type, int palette_index) {
    // The types are told apart in draw_background. A loaded background picture takes precedence
    // over them.
    background_type = type;
    background_color = static_cast<uint8_t>(palette_index);
}

void pnl_txt::set_background_picture(const char* shape_name, int resource_id) {
    // Dropped first, so that a failed load leaves no picture and zero sizes, and draw_background
    // falls back to the background type.
    background_picture.reset();
    picture_width = picture_height = 0;
    if (resource_id == -1 && (!shape_name || !*shape_name)) return;
    auto shape = std::make_unique<VOK_Shape>(shape_name ? shape_name : "", resource_id);
    int l, t, r, b;
    if (!shape->is_loaded() || !shape->get_frame_bounds(&l, &t, &r, &b, 0)) return;
    // The frame bounds are inclusive, hence the + 1.
    picture_width = static_cast<int16_t>(r - l + 1);
    picture_height = static_cast<int16_t>(b - t + 1);
    background_picture = std::move(shape);
}

void pnl_txt::set_border(int flag, int palette_index) {
    border = flag;
    border_color = static_cast<uint8_t>(palette_index);
    // The plain frame is bevel type 1, so this replaces a bevel chosen earlier, and flag 0 removes
    // it. border_width is left alone, so the rows do not move.
    bevel_type = flag ? 1 : 0;
    set_redraw(1);
}

void pnl_txt::set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6) {
    bevel_type = type;
    const int c[6] = {c1, c2, c3, c4, c5, c6};
    for (int i = 0; i < 6; ++i)
        bevel_colors[i] = static_cast<uint8_t>(c[i]);
    // The width is taken off the height when rows are counted, so the lines are updated below: a
    // panel 160 high with a pitch of 16 shows 10 lines without a bevel but (160 - 6) / 16 = 9 with
    // type 4.
    border_width = (type == 3 || type == 6)                ? 2
                   : (type == 4 || type == 7)              ? 3
                   : (type == 1 || type == 2 || type == 5) ? 1
                                                           : 0;
    update_lines(1);
}

int pnl_txt::set_progress_bar(int bar_width, int palette_index) {
    // The share filled so far is read before the width changes, so the bar keeps its percentage:
    // 50 of 100 pixels becomes 30 of 60.
    const double percent =
        progress_width ? static_cast<double>(progress_filled) / progress_width * 100.0 : 0.0;
    // Two pixels are kept free for the frame that draw_background puts one pixel outside the bar
    // on either side.
    progress_width = std::clamp(bar_width, 0, std::max(width - 2, 0));
    progress_color = static_cast<uint8_t>(palette_index);
    if (progress_width)
        progress_filled =
            static_cast<int32_t>(std::clamp(percent, 0.0, 100.0) * progress_width * 0.01 + 0.49);
    else
        progress_filled = 0;
    return progress_filled;
}

void pnl_txt::set_progress_pixels(int filled) {
    // The clamp relies on progress_width not being negative, which set_progress_bar ensures.
    progress_filled = std::clamp(filled, 0, progress_width);
}

int pnl_txt::set_progress_percent(float percent) {
    const float p = std::clamp(percent, 0.0f, 100.0f);
    // Adding 0.49 rounds to the nearest pixel, with a half going down: 33 percent of 50 is 16.5
    // and gives 16, while 100 percent gives exactly the full width.
    progress_filled =
        progress_width ? static_cast<int32_t>(p * static_cast<float>(progress_width) * 0.01f + 0.49f) : 0;
    return progress_filled;
}

// ---- layout

void pnl_txt::set_rect(int x_in, int y_in, int w, int h) {
    panel::set_rect(x_in, y_in, w, h);
    // The width as asked for, with the bar's column included. width itself may become smaller when
    // update_lines shows an inside bar.
    full_width = w;
    if (scroll_bar && scroll_bar_inside) {
        // The base call has just restored the full width, so the bar counts as hidden until
        // update_lines decides again. If the flag stayed set, update_lines would take the panel
        // for already narrowed and the text would run under the bar.
        scroll_bar->set_active(0);
        inside_bar_shown = 0;
        // x and y are absolute, so the parent's origin is taken off. In a parent at 50, a panel at
        // 100 that is 200 wide gets its 16 wide bar at 100 - 50 + 200 - 16 = 234.
        const int px = parent ? parent->x : 0, py = parent ? parent->y : 0;
        scroll_bar->set_position_fixed(x - px + full_width - scroll_bar_width, y - py, scroll_bar_width,
                                       height);
    }
    update_lines(1);
    // Comes last because update_lines may have narrowed the panel once more.
    if (second_column_offset) rebuild_text_column_region();
}

void pnl_txt::set_active(int flag) {
    panel::set_active(flag);
    // The base call comes first since it is the panel's resulting active state that counts. A bar
    // hidden because all lines fit stays off.
    if (scroll_bar && scroll_bar_inside) scroll_bar->set_active(active && inside_bar_shown);
}

// ---- word wrap

VOK_Style_Runs pnl_txt::make_runs(const VOK_Style_Runs& runs, int count, int consumed) {
    // Picks the style runs for one wrapped line of count characters that starts at character
    // consumed, and makes their positions relative to the line. Runs have to be in ascending
    // order. With runs at 0, 10 and 30, a line of 15 starting at 20 gets the run of 10 as -10 and
    // the run of 30 as 10.
    VOK_Style_Runs out;
    if (runs.empty()) return out;
    int first = -1;
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].position <= consumed) first = static_cast<int>(i);
    // Without a run at or before the line's start the line gets none, even if one begins inside
    // it.
    if (first < 0) return out;
    // The style in force at the start opens the line. Its position may be negative, which does no
    // harm because draw_line reads just the style of the first run.
    out.push_back(
        {runs[static_cast<size_t>(first)].position - consumed, runs[static_cast<size_t>(first)].style});
    for (size_t i = static_cast<size_t>(first) + 1; i < runs.size(); ++i)
        if (runs[i].position < consumed + count - 1)
            out.push_back({runs[i].position - consumed, runs[i].style});
    return out;
}

int pnl_txt::word_wrap_append(const char* text, const VOK_Style_Runs& runs, int insert_at_start) {
    // Nothing to add counts as success; 0 is returned when no device context can be had.
    if (!text || !*text) return 1;
    // The column of an inside bar is left out even while the bar is hidden, so its appearing later
    // needs no new wrap: 200 - 16 - 10 gives 174.
    const int W = (scroll_bar_inside && scroll_bar ? full_width - scroll_bar_width : width) - 10;
    HDC dc = render_area ? render_area->get_dc("pnl_txt::word_wrap_append") : nullptr;
    const bool screen_dc = dc == nullptr;
    if (screen_dc) dc = GetDC(nullptr);
    if (!dc) return 0;
    // The font found here is put back at the end. The bold font, when wanted, is selected in a
    // second step so that its return value does not replace the saved one.
    HFONT old = SelectObject(dc, fonts[0]);
    if (!runs.empty() && wrap_bold) SelectObject(dc, fonts[1]);

    // Double-byte text (Japanese, simplified and traditional Chinese fonts) counts a lead byte and
    // its trail byte as one character.
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const bool dbcs = tm.tmCharSet == SHIFTJIS_CHARSET || tm.tmCharSet == GB2312_CHARSET ||
                      tm.tmCharSet == CHINESEBIG5_CHARSET;
    auto is_lead = [&](unsigned char c) {
        // The gap between the two Shift-JIS ranges holds the single-byte half-width katakana,
        // which must not swallow the byte after them.
        if (tm.tmCharSet == SHIFTJIS_CHARSET) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        return c >= 0x81 && c <= 0xFE;
    };
    // Byte offset of every character, and the end.
    std::vector<int> starts;
    const int total = static_cast<int>(std::strlen(text));
    for (int b = 0; b < total;) {
        starts.push_back(b);
        // A lead byte at the very end of the text has no partner and counts as a single character,
        // so no offset runs past the end.
        b += dbcs && is_lead(static_cast<unsigned char>(text[b])) && b + 1 < total ? 2 : 1;
    }
    // The extra entry for the end lets the size of a character be read as the difference of two
    // neighbours, the last one included.
    starts.push_back(total);
    const int chars = static_cast<int>(starts.size()) - 1;
    // 2 a double-byte character, 1 a half-width katakana byte, 0 anything else.
    auto char_class = [&](int ci) {
        const unsigned char c = static_cast<unsigned char>(text[starts[static_cast<size_t>(ci)]]);
        if (starts[static_cast<size_t>(ci) + 1] - starts[static_cast<size_t>(ci)] == 2) return 2;
        return c >= 0xA1 && c <= 0xDF ? 1 : 0;
    };
    auto break_after = [&](int ci) { // may a line end after character ci (0-based)?
        // Looks at the character after ci in double-byte text, so ci must not be the last one; the
        // search below stays before the end. Single-byte text breaks after spaces alone. Otherwise
        // a line may end at a space or where the class changes, except between classes 1 and 2 in
        // either order.
        if (!dbcs) return text[starts[static_cast<size_t>(ci)]] == ' ';
        const int a = char_class(ci), b = char_class(ci + 1);
        if (a == 0) return b != 0 || text[starts[static_cast<size_t>(ci)]] == ' ';
        if (a == 2) return b == 0 || b == 2;
        return b == 0 || b == 1;
    };

    // A piece too long for a line counts as wider than the wrap width, so that a line with its two
    // line-end spaces stays within kMaxLineBytes.
    constexpr int kMaxPiece = kMaxLineBytes - 2;
    int ci = 0; // first character of the rest R
    auto bytes = [&](int k) { return starts[static_cast<size_t>(ci + k)] - starts[static_cast<size_t>(ci)]; };
    auto width_of = [&](int k) {
        return bytes(k) > kMaxPiece ? W + 1
                                    : text_width(dc, text + starts[static_cast<size_t>(ci)], bytes(k));
    };
    auto at = [&](int k) { return text[starts[static_cast<size_t>(ci + k)]]; }; // first byte of char k of R

    int consumed = 0, inserted = 0;
    auto insert = [&](const std::string& line, int count) {
        // Reads consumed as the start of the line, so the caller moves it on after the insertion,
        // not before.
        VOK_Style_Runs line_runs = make_runs(runs, count, consumed);
        // At the start, the growing index keeps the new lines in their own order ahead of the old
        // ones; otherwise each goes to the end.
        insert_line_at(insert_at_start ? inserted : line_count(), line.c_str(), nullptr, 0,
                       std::move(line_runs));
        ++inserted;
    };
    // Each pass takes off one line or finds that the rest fits. Every line removes at least one
    // character, so the loop ends even in a panel too narrow for any text.
    while (ci < chars) {
        const int n = chars - ci;
        int take = 0, skip = 0, end_spaces = 0;
        bool carriage = false;
        // A newline at the start of the rest is an empty line, stored as a single space for the
        // newline it consumes.
        if (at(0) == '\n') {
            skip = 1;
            end_spaces = 1;
        } else {
            int newline_at = 0; // 1-based position of a '\n' within the fitting prefix
            for (int k = 1; k <= n && bytes(k) <= kMaxPiece + 1; ++k) {
                if (width_of(k) >= W) break;
                if (at(k - 1) == '\r') carriage = true;
                if (at(k - 1) == '\n') {
                    newline_at = k;
                    break;
                }
            }
            if (newline_at) {
                // The line end is cut off and replaced by as many spaces, so the line has as many
                // characters as it consumed and run positions still fit. For "ab\r\ncd" the
                // newline is character 4: take is 2, skip is 2, the line is "ab" with two spaces,
                // and the rest starts at "cd".
                const bool crlf = newline_at >= 2 && at(newline_at - 2) == '\r';
                take = crlf ? newline_at - 2 : newline_at - 1;
                skip = newline_at - take;
                end_spaces = crlf ? 2 : 1;
            } else if (width_of(n) <= W) {
                break; // the rest is the last line
            } else {
                // m is the longest prefix that fits. 0 means that even the first character is too
                // wide, and it is taken alone.
                int m = 0;
                for (int k = 1; k < n && width_of(k) <= W; ++k)
                    m = k;
                if (m == 0) {
                    take = 1;
                } else {
                    // Searches backwards for the last place to break. In "hello world again" with
                    // 13 characters fitting, 'a' is no break but the space before it is, so 12 are
                    // taken and the space stays at the end of the line. Without a break the word
                    // is cut one character short of what fits.
                    for (int j = m; j >= 1 && !take; --j)
                        if (break_after(ci + j - 1)) take = j;
                    if (!take) take = std::max(m - 1, 1);
                }
                // Carriage returns inside the taken part still mark the line.
                for (int k = 0; k < take; ++k)
                    if (at(k) == '\r') carriage = true;
            }
        }
        std::string line(text + starts[static_cast<size_t>(ci)], static_cast<size_t>(bytes(take)));
        if (carriage) std::replace(line.begin(), line.end(), '\r', ' ');
        line.append(static_cast<size_t>(end_spaces), ' ');
        insert(line, take + end_spaces);
        ci += take + skip;
        consumed += take + skip;
    }
    // The rest that fitted. A text ending in a newline has none left, so unlike the unwrapped
    // split in set_text it gets no extra empty line.
    if (ci < chars) insert(text + starts[static_cast<size_t>(ci)], chars - ci);
    // The context gets its old font back before it is released, and it goes back to where it came
    // from: the screen or the render area.
    SelectObject(dc, old);
    if (screen_dc)
        ReleaseDC(nullptr, dc);
    else
        render_area->release_dc("pnl_txt::word_wrap_append");
    return 1;
}

// ---- drawing

void pnl_txt::line_rect(HDC dc, int row, int line_index, RECT* out, int* caret_width, int second_column) {
    // Computes the box of one line. line_index chooses the text, while row, counted from the first
    // line drawn, chooses the height. The wanted font has to be selected in dc. A missing line or
    // second text is treated as empty.
    const pnl_txt_line* l = get_line(line_index);
    const char* text =
        second_column ? (l && l->has_second ? l->second_text.c_str() : "") : get_line_text(line_index);
    const int A = second_column ? second_alignment : horizontal_alignment;
    const int len = static_cast<int>(std::strlen(text));
    const int tw = text_width(dc, text, len);
    int cw = caret_column ? text_width(dc, text, std::min<int>(caret_column, len)) : 0;
    // draw_line starts texts that are not centered 5 pixels further right, and the caret has to
    // move with them.
    if (A != 0 && A != 6) cw += 5;
    const int X = x, W = width, B = border_width;
    int lx;
    // Right alignment allows for those 5 pixels: in a panel 100 wide without a border, a text of
    // 40 gets 53 and is drawn from 58 up to 98. With 5 the text starts at the left until the caret
    // would leave the panel, then slides left: a caret at 130 gives -32, which puts it at 98.
    if (A == 1)
        lx = X + B;
    else if (A == 2)
        lx = X + W - B - tw - 7;
    else if (A == 5)
        lx = cw + 1 >= W ? X + B + W - cw - 2 : X + B;
    else
        lx = X + W / 2 - tw / 2;
    const int P = line_spacing == 0 ? line_pitch : line_height + 2 * line_spacing + 1;
    const int N = line_count(), S = line_spacing, Y = y, H = height;
    int ly;
    // From the bottom and centered, the whole list is placed as one block: 3 lines of pitch 16 in
    // a height of 100 start at 50 - 24 = 26.
    if (vertical_alignment == 3)
        ly = Y + B + S + row * P;
    else if (vertical_alignment == 4)
        ly = Y + H - (N - row) * P - B - S - 1;
    else
        ly = Y + H / 2 + row * P - (N * P) / 2;
    if (out) *out = RECT{lx, ly, lx + tw - 1, ly + line_pitch};
    if (caret_width) *caret_width = cw;
}

int pnl_txt::get_text_rect(RECT* out) {
    HDC dc = render_area ? render_area->get_dc("pnl_txt::get_text_rect") : nullptr;
    if (!dc) return 0;
    HFONT old = SelectObject(dc, fonts[0]);
    line_rect(dc, 0, 0, out, nullptr, 0);
    SelectObject(dc, old);
    render_area->release_dc("pnl_txt::get_text_rect");
    return 1;
}

void pnl_txt::draw_line(HDC dc, int row, int line_index, int highlighted) {
    const pnl_txt_line* l = get_line(line_index);
    if (!l) return;
    COLORREF color = highlighted ? highlight_color : text_color;
    COLORREF shadow = highlighted ? highlight_shadow_color : shadow_color;
    const int style = highlighted ? highlight_style : text_style;
    if (l->own_colors) {
        color = highlighted ? l->highlight : l->color;
        shadow = highlighted ? l->highlight_shadow : l->shadow;
    }
    RECT r;
    line_rect(dc, row, line_index, &r, nullptr, 0);
    int lx = r.left + ((horizontal_alignment != 0 && horizontal_alignment != 6) ? 5 : 0);
    const int ly = r.top;
    // Keeps the first text out of the second column. The panel's own clip is selected again before
    // the second text is drawn.
    if (text_column_region) SelectClipRgn(dc, text_column_region);

    // Draws a piece in the current style; later calls cover earlier ones, so the order decides
    // which color is on top. 2 puts one shadow behind the text, 3 one on both sides, and 1 lays
    // the shadow color over the text color. Unknown styles draw nothing.
    auto pass = [&](int px, const char* t, int n) {
        switch (style) {
        case 0:
            SetTextColor(dc, color);
            TextOut(dc, px, ly, t, n);
            break;
        case 1:
            SetTextColor(dc, color);
            TextOut(dc, px - 1, ly + 1, t, n);
            SetTextColor(dc, shadow);
            TextOut(dc, px, ly, t, n);
            break;
        case 2:
            SetTextColor(dc, shadow);
            TextOut(dc, px - 1, ly + 1, t, n);
            SetTextColor(dc, color);
            TextOut(dc, px, ly, t, n);
            break;
        case 3:
            SetTextColor(dc, shadow);
            TextOut(dc, px - 1, ly + 1, t, n);
            TextOut(dc, px + 1, ly - 1, t, n);
            SetTextColor(dc, color);
            TextOut(dc, px, ly, t, n);
            break;
        default:
            break;
        }
    };
    const char* t = l->text.c_str();
    const int len = static_cast<int>(l->text.size());
    if (l->runs.empty()) {
        pass(lx, t, len);
    } else {
        // A style outside 0 to 3 falls back to the first font, which keeps the index inside the
        // array.
        auto font_of = [&](int s) { return fonts[s >= 0 && s < 4 ? s : 0]; };
        SelectObject(dc, font_of(l->runs[0].style));
        int drawn = 0;
        int px = lx;
        for (size_t i = 1; i < l->runs.size(); ++i) {
            // A run's position is the last character still drawn in the old font: with runs at 4
            // and 7, characters 0 to 4 come first, then 5 to 7. The clamp turns positions that lie
            // behind or beyond the text into empty or shortened pieces.
            const int n = std::clamp(l->runs[i].position - drawn + 1, 0, len - drawn);
            pass(px, t + drawn, n);
            // Measured before the next font is selected, since the width belongs to the font the
            // piece was drawn in.
            px += text_width(dc, t + drawn, n);
            drawn += n;
            SelectObject(dc, font_of(l->runs[i].style));
        }
        pass(px, t + drawn, len - drawn);
    }
    if (l->has_second) {
        int x2 = lx + second_column_offset;
        if (second_alignment != 7) {
            RECT r2;
            line_rect(dc, row, line_index, &r2, nullptr, 1);
            x2 = r2.left + ((second_alignment != 0 && second_alignment != 6) ? 5 : 0);
        }
        SelectClipRgn(dc, clip_region);
        pass(x2, l->second_text.c_str(), static_cast<int>(l->second_text.size()));
    }
}

void pnl_txt::draw() {
    // Cleared before the checks, so a panel that cannot be drawn now does not keep its request.
    redraw_level = 0;
    if (!render_area || !visible || !active) return;
    begin_clip(0);
    draw_background();
    if (HDC dc = render_area->get_dc("pnl_txt::draw")) {
        SelectClipRgn(dc, clip_region);
        HFONT old = SelectObject(dc, fonts[0]);
        SetBkMode(dc, TRANSPARENT);
        // Applies to all lines at once: the highlight shows that the panel has the focus or the
        // capture, not which line is selected.
        const int highlighted = (tab_stop && focused) || holds_capture;
        for (int i = top_line, row = 0; i <= last_visible && i < line_count(); ++i, ++row)
            draw_line(dc, row, i, highlighted);
        SelectObject(dc, old);
        SelectClipRgn(dc, nullptr);
        render_area->release_dc("pnl_txt::draw");
    }
    draw_bevel();
    end_clip();
}

void pnl_txt::force_draw() {
    // Repaints the text alone, over whatever is there, and unlike draw also does so for an
    // inactive panel.
    redraw_level = 0;
    if (!render_area || !visible) return;
    begin_clip(0);
    if (HDC dc = render_area->get_dc("pnl_txt::force_draw")) {
        SelectClipRgn(dc, clip_region);
        HFONT old = SelectObject(dc, fonts[0]);
        SetBkMode(dc, TRANSPARENT);
        const int highlighted = (tab_stop && focused) || holds_capture;
        for (int i = top_line, row = 0; i <= last_visible && i < line_count(); ++i, ++row)
            draw_line(dc, row, i, highlighted);
        SelectObject(dc, old);
        SelectClipRgn(dc, nullptr);
        render_area->release_dc("pnl_txt::force_draw");
    }
    end_clip();
}

void pnl_txt::draw_background() {
    const int X = x, Y = y, W = width, H = height;
    if (background_picture && picture_width > 0 && picture_height > 0) {
        // The tiles may reach past the panel, so the clip is narrowed to the panel's rectangle for
        // the time and then restored.
        const RECT saved = render_area->clip_rect;
        render_area->set_clip(full.left, full.top, full.right, full.bottom);
        if (render_area->lock("pnl_txt::draw_background", 1)) {
            // Rounded up so that the last tile covers the remainder: a width of 200 with a picture
            // of 64 takes (200 + 63) / 64 = 4 columns.
            const int cols = picture_width >= W ? 1 : (W + picture_width - 1) / picture_width;
            const int rows = picture_height >= H ? 1 : (H + picture_height - 1) / picture_height;
            int l, t, r, b;
            // The frame may not begin at 0, 0, so its left and top are subtracted to put its
            // corner exactly on the tile's.
            background_picture->get_frame_bounds(&l, &t, &r, &b, 0);
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < cols; ++i)
                    background_picture->draw(render_area, X + i * picture_width - l,
                                             Y + j * picture_height - t, 0, nullptr);
            render_area->unlock("pnl_txt::draw_background");
        }
        render_area->set_clip(saved.left, saved.top, saved.right, saved.bottom);
        return;
    }
    switch (background_type) {
    case 1:
        if (render_area->lock("pnl_txt::draw_background", 1)) {
            render_area->fill_rect(full.left, full.top, full.right, full.bottom, background_color);
            render_area->unlock("pnl_txt::draw_background");
        }
        break;
    case 2:
    // Nothing is painted for these two, so the text goes over what is already there.
    case 3:
        break;
    case 4:
        if (progress_width > 0 && render_area->lock("pnl_txt::draw_background", 1)) {
            // The bar is centered across the panel, and its frame borrows the first two bevel
            // colors. Fill coordinates are inclusive, hence the - 1 and the check that keeps an
            // empty bar from being painted.
            const int bx = X + (W - progress_width) / 2, top = Y + 2, bottom = Y + H - 2;
            render_area->draw_bevel_reversed(bx - 1, top - 1, bx + progress_width, bottom + 1,
                                             bevel_colors[0], bevel_colors[1]);
            if (progress_filled > 0)
                render_area->fill_rect(bx, top, bx + progress_filled - 1, bottom, progress_color);
            render_area->unlock("pnl_txt::draw_background");
        }
        break;
    default:
        // No background of its own: the parent paints the clipped area behind the text. While the
        // parent is painting its children, the plain draw_rect is left out.
        if (parent) {
            if (bevel_type >= 2 && bevel_type <= 7)
                parent->draw_rect_for_child(&clipped);
            else if (!parent->painting_children)
                parent->draw_rect(&clipped);
        }
        break;
    }
}

void pnl_txt::draw_bevel() {
    if (bevel_type == 0 || !render_area) return;
    if (!render_area->lock("pnl_txt::draw_bevel", 1)) return;
    const int x1 = x, y1 = y, x2 = x + width - 1, y2 = y + height - 1;
    const uint8_t* c = bevel_colors;
    if (bevel_type == 1)
        render_area->draw_frame(x1, y1, x2, y2, border_color);
    else
        panel_draw_bevel(render_area, bevel_type, x1, y1, x2, y2, c);
    render_area->unlock("pnl_txt::draw_bevel");
}

// ---- input

int pnl_txt::key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    int top = top_line;
    switch (key) {
    case VK_PRIOR:
        top -= visible_lines - 1;
        break;
    case VK_NEXT:
        top += visible_lines - 1;
        break;
    case VK_UP:
        top -= 1;
        break;
    case VK_DOWN:
        top += 1;
        break;
    case VK_END:
        // Home and End return at once, so unlike the other keys they are not passed on to the
        // parent.
        scroll(7, 0, 1);
        return 1;
    case VK_HOME:
        top_line = 0;
        update_lines(1);
        set_redraw(1);
        return 1;
    default:
        return 0;
    }
    top_line = static_cast<int16_t>(std::clamp(top, -32768, 32767));
    update_lines(1);
    set_redraw(1);
    // A tab stop scrolls and still lets its parent see the key; the parent's answer is ignored and
    // the key counts as used.
    if (tab_stop && parent) parent->key_down_action(key, lParam, alt, ctrl, shift);
    return 1;
}

int pnl_txt::mouse_wheel_action(UINT, WPARAM wParam, LPARAM) {
    // The cast to a signed 16-bit value is what makes turning the wheel the other way negative.
    const int delta = static_cast<int16_t>(HIWORD(wParam));
    if (delta == 0) return 0;
    top_line = static_cast<int16_t>(top_line + (delta > 0 ? -1 : 1));
    update_lines(1);
    set_redraw(1);
    return 1;
}

int pnl_txt::left_down_action(int, int, int, int) {
    // The click is reported to the parent, but the return value stays 0.
    if (parent) parent->action(this, text_clicked, 0, 0);
    return 0;
}

int pnl_txt::action(panel* sender, int code, long value, long extra) {
    // Just the attached bar may scroll the text; messages from other senders go to the base class,
    // as does the bar's release code 5.
    if (sender && sender == scroll_bar) {
        int top = top_line, update = 1;
        switch (code) {
        case 0:
            top -= 1;
            break;
        case 1:
            top += 1;
            break;
        case 2:
            top -= visible_lines - 1;
            break;
        case 3:
            top += visible_lines - 1;
            break;
        case 4:
            // While the thumb is dragged the value is the new top line itself. The bar already
            // stands there, so its range is not sent back; after the step codes it is, since that
            // is how the bar learns its new position.
            top = static_cast<int>(value);
            update = 0;
            break;
        default:
            return panel::action(sender, code, value, extra);
        }
        top_line = static_cast<int16_t>(std::clamp(top, -32768, 32767));
        update_lines(update);
        set_redraw(1);
        return 1;
    }
    return panel::action(sender, code, value, extra);
}
