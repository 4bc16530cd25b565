/*
 * Turns mouse, key, wheel and idle events into a selected line and a scroll position, and tells
 * the parent what happened. Mouse handlers convert a y coordinate with row_at and check it with
 * is_selectable; they, the cursor keys and type-ahead then go through move_selection, which
 * scrolls where needed and reports a change. A drag beyond the top or bottom edge sets a flag and
 * a time, and handle_idle does the stepping, so automatic scrolling needs regular idle calls. The
 * wheel calls scroll directly and leaves the selection where it was.
 */
#include "Engine/panels/pnl_lst.h"

#include "Engine/graphics/draw_area.h"
#include "Platform/clock.h"
#include "Platform/window.h"

#include <cctype>

pnl_lst::pnl_lst() {
    widget_kind = panel_kind_list;
    bevel_type = 1;
    border_width = 1;
    line_spacing = 1;
    takes_mouse_actions = 1;
}
pnl_lst::~pnl_lst() = default;

void pnl_lst::send(int code, long value, long extra) {
    if (parent) parent->action(this, code, value, extra);
}

int pnl_lst::is_selectable(int index) const {
    if (index < 0 || is_line_disabled(index)) return 0;
    const std::string& t = lines[static_cast<size_t>(index)].text;
    return !t.empty() && t != " " ? 1 : 0;
}

// A row takes the text height, the spacing above and below and one pixel: 14 + 2 x 1 + 1 = 17.
// With y 100, border 1 and top_line 0, py 124 gives 22 / 17 = 1. Division truncates toward zero,
// so a point less than one pitch above the first row still gives top_line.
int pnl_lst::row_at(int py) const {
    const int pitch = line_spacing == 0 ? line_height + 2 : line_height + 2 * line_spacing + 1;
    if (pitch <= 0) return top_line;
    return (py - line_spacing - border_width - y) / pitch + top_line;
}

// ---- selection

void pnl_lst::move_selection(int how, int index, int update_bar) {
    const int before = selected_line;
    // The wheel can leave the selected line out of view; next, previous and page moves then start
    // from the edge of the view instead of the hidden line.
    const bool outside = selected_line < top_line || selected_line > last_visible;
    const int n = line_count();
    int sel = selected_line;
    switch (how) {
    case 1:
        sel = static_cast<int16_t>(index);
        if (sel < 0) sel = 0;
        // With no lines this gives -1, which valid_selection refuses, so nothing is reported.
        if (sel >= n) sel = n - 1;
        selected_line = static_cast<int16_t>(sel);
        if (sel < top_line)
            scroll(1, sel, update_bar);
        else if (sel > last_visible)
            scroll(0, sel - last_visible, update_bar);
        else if (update_bar)
            update_lines(1);
        break;
    case 2:
        if (outside) sel = last_visible;
        if (sel < last_visible) {
            ++sel;
        } else if (sel == last_visible && sel < n - 1) {
            ++sel;
            scroll(2, 0, update_bar);
        }
        selected_line = static_cast<int16_t>(sel);
        break;
    case 3:
        if (outside) sel = top_line;
        if (sel > top_line) {
            --sel;
        } else if (sel == top_line && sel > 0) {
            --sel;
            scroll(3, 0, update_bar);
        }
        selected_line = static_cast<int16_t>(sel);
        break;
    case 4:
        if (outside) sel = last_visible;
        // The first page down goes to the bottom line of the view, and the page turns once the
        // selection is there. last_visible is read after the scroll, so the selection follows the
        // view as it then stands.
        if (sel == last_visible) scroll(4, 0, update_bar);
        selected_line = last_visible;
        break;
    case 5:
        if (outside) sel = top_line;
        if (sel == top_line) scroll(5, 0, update_bar);
        selected_line = top_line;
        break;
    case 6:
        scroll(6, 0, update_bar);
        selected_line = top_line;
        break;
    case 7:
        scroll(7, 0, update_bar);
        selected_line = last_visible;
        break;
    default:
        break;
    }
    set_redraw(1);
    if (selected_line != before && valid_selection()) send(list_selection_changed, selected_line, 0);
}

int pnl_lst::select_id(int id_value) {
    if (find_line_by_id(id_value) < 0) return 0;
    pnl_txt::select_id(id_value);
    return 1;
}

void pnl_lst::set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6) {
    // With 14-pixel lines, a spacing of 1, 2 or 3 makes the row pitch 17, 19 or 21.
    line_spacing = (type == 3 || type == 6) ? 2 : (type == 4 || type == 7) ? 3 : 1;
    pnl_txt::set_bevel(type, c1, c2, c3, c4, c5, c6);
    if (border_width == 0) {
        border_width = 1;
        update_lines(1);
    }
}

void pnl_lst::set_focus(int flag) {
    panel::set_focus(flag);
    // Gaining the focus sends code 1 even though the line has not changed, so a parent must accept
    // repeats of it.
    if (focused && parent && valid_selection())
        parent->action(this, list_selection_changed, selected_line, 0);
}

// ---- mouse

void pnl_lst::show_rollover_help() {
    if (!rollover_help) return;
    rollover_help->set_help_text_from_id(get_line_help(selected_line), 0, 0);
    if (!rollover_help->is_active()) rollover_help->set_active(1);
}

int pnl_lst::mouse_wheel_action(UINT, WPARAM wParam, LPARAM) {
    const auto w = static_cast<uint32_t>(wParam);
    // The signed wheel distance sits in the high word, so a value up to 0xFFFF means no turn. Bit
    // 31 is therefore its sign: negative moves the view down one line, whatever the size of the
    // distance.
    if (w <= 0xFFFF) return 0;
    if (static_cast<int32_t>(w) < 0)
        scroll(2, 0, 1);
    else
        scroll(3, 0, 1);
    return 1;
}

int pnl_lst::left_down_action(int, int py, int, int) {
    capture_mouse();
    const int row = row_at(py);
    if (is_selectable(row)) move_selection(1, row, 1);
    return 1;
}

int pnl_lst::left_drag_action(int, int py, int, int) {
    if (py < y) {
        scrolling_down = 0;
        // The time is set on entering the zone, not on later moves within it, and is put one
        // interval back so that the next idle call steps at once.
        if (!scrolling_up) {
            scrolling_up = 1;
            auto_scroll_time = timeGetTime() - auto_scroll_interval;
        }
    } else if (py >= y + height) {
        scrolling_up = 0;
        if (!scrolling_down) {
            scrolling_down = 1;
            auto_scroll_time = timeGetTime() - auto_scroll_interval;
        }
    } else {
        scrolling_up = scrolling_down = 0;
        const int row = row_at(py);
        if (is_selectable(row)) move_selection(1, row, 1);
    }
    show_rollover_help();
    return 1;
}

int pnl_lst::left_up_action(int, int, int, int) {
    release_mouse();
    scrolling_up = scrolling_down = 0;
    if (valid_selection()) send(list_released, selected_line, 1);
    return 1;
}

int pnl_lst::left_dbl_click_action(int, int py, int, int) {
    const int row = row_at(py);
    if (!is_selectable(row)) return 0;
    move_selection(1, row, 1);
    // The parent hears code 1 inside move_selection and may have changed the selection by now.
    if (selected_line == row) send(list_chosen, selected_line, 0);
    return 1;
}

int pnl_lst::mouse_move_action(int px, int py, int, int) {
    if (!hover_select || !is_inside(px, py)) return 0;
    const int row = row_at(py);
    // A row outside the view would make move_selection scroll, so hovering is held to visible
    // lines.
    if (is_selectable(row) && row >= top_line && row <= last_visible) move_selection(1, row, 1);
    show_rollover_help();
    return 1;
}

int pnl_lst::handle_idle() {
    panel::handle_idle();
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps to 0.
    if ((scrolling_up || scrolling_down) && timeGetTime() - auto_scroll_time >= auto_scroll_interval) {
        auto_scroll_time = timeGetTime();
        if (scrolling_up) {
            if (selected_line != top_line) move_selection(1, top_line, 1);
            move_selection(3, 0, 1);
        } else {
            if (selected_line != last_visible) move_selection(1, last_visible, 1);
            move_selection(2, 0, 1);
        }
    }
    return 0;
}

// ---- keys

int pnl_lst::key_down_action(int key, LPARAM, int, int, int) {
    int how = 0;
    switch (key) {
    case VK_RETURN:
        if (valid_selection()) send(list_chosen, selected_line, 0);
        return 1;
    case VK_PRIOR:
        how = 5;
        break;
    case VK_NEXT:
        how = 4;
        break;
    case VK_END:
        how = 7;
        break;
    case VK_HOME:
        how = 6;
        break;
    case VK_UP:
        how = 3;
        break;
    case VK_DOWN:
        how = 2;
        break;
    default:
        return 0;
    }
    const int before = selected_line;
    move_selection(how, 0, 1);
    if (selected_line != before) send(list_released, selected_line, 2);
    return 1;
}

int pnl_lst::char_action(int character, LPARAM) {
    const int c = std::toupper(static_cast<unsigned char>(character));
    const int n = line_count();
    auto starts = [&](int i) {
        const std::string& t = lines[static_cast<size_t>(i)].text;
        return !t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == c;
    };
    int found = -1;
    // The search starts after the selected line and wraps to the lines before it; the selected
    // line itself is left out, so when it is the sole match the result is 0. With a selection of
    // -1 this loop covers the whole list.
    for (int i = selected_line + 1; i < n && found < 0; ++i)
        if (i >= 0 && starts(i)) found = i;
    for (int i = 0; found < 0 && selected_line > 0 && i < selected_line && i < n; ++i)
        if (starts(i)) found = i;
    if (found < 0) return 0;
    const bool visible_now = found >= top_line && found <= last_visible;
    // A hidden match becomes the top line, unless the current line begins with the same letter;
    // cycling through matches then scrolls no further than move_selection needs.
    if (!visible_now && !(valid_selection() && starts(selected_line))) scroll(1, found, 1);
    move_selection(1, found, 1);
    send(list_released, selected_line, 2);
    return 1;
}

// ---- drawing

void pnl_lst::draw() {
    redraw_level = 0;
    if (!render_area || !visible || !active) return;
    draw_background();
    begin_clip(0);
    if (HDC dc = render_area->get_dc("pnl_lst::draw")) {
        SelectClipRgn(dc, clip_region);
        HFONT old = SelectObject(dc, fonts[0]);
        SetBkMode(dc, TRANSPARENT);
        const bool hl = focused || holds_capture || highlight_always;
        for (int i = top_line, row = 0; i <= last_visible && i < line_count(); ++i, ++row)
            draw_line(dc, row, i, hl && i == selected_line ? 1 : 0);
        SelectObject(dc, old);
        SelectClipRgn(dc, nullptr);
        render_area->release_dc("pnl_lst::draw");
    }
    if (separator_rules && render_area->lock("pnl_lst::draw", 1)) {
        const int pitch = line_spacing == 0 ? line_height + 2 : line_height + 2 * line_spacing + 1;
        for (int i = top_line, row = 0; i <= last_visible && i < line_count(); ++i, ++row) {
            const std::string& t = lines[static_cast<size_t>(i)].text;
            if (!t.empty() && t != " ") continue;
            // Row 1 at pitch 17, border 1, spacing 1 and y 100 gives 17 + 1 + 8 + 100 + 1 - 4 =
            // 123; the second rule line is at 124.
            const int ry = row * pitch + border_width + pitch / 2 + y + line_spacing - 4;
            render_area->draw_hline(x + 4, ry, width - 8, separator_color);
            render_area->draw_hline(x + 4, ry + 1, width - 8, separator_color);
        }
        render_area->unlock("pnl_lst::draw");
    }
    draw_bevel();
    draw_highlight_bar();
    end_clip();
}

void pnl_lst::draw_highlight_bar() {
    if (!show_selection_bar || selected_line < top_line || selected_line > last_visible || !valid_selection())
        return;
    RECT r{};
    int cw = 0;
    HDC dc = render_area->get_dc("pnl_lst::draw_highlight_bar");
    if (!dc) return;
    line_rect(dc, selected_line - top_line, selected_line, &r, &cw, 0);
    render_area->release_dc("pnl_lst::draw_highlight_bar");
    const int x1 = x + border_width, y1 = r.top - line_spacing, x2 = x + width - border_width - 1,
              y2 = r.bottom + line_spacing;
    if (!render_area->lock("pnl_lst::draw_highlight_bar", 1)) return;
    const uint8_t* c = bevel_colors;
    // If panel_draw_bevel returns 0, a plain frame marks the selected line instead.
    if (!panel_draw_bevel(render_area, bevel_type, x1, y1, x2, y2, c))
        render_area->draw_frame(x1, y1, x2, y2, 255);
    render_area->unlock("pnl_lst::draw_highlight_bar");
}
