/*
 * Runs a drop-down list as one panel that owns a text, an arrow button, a list and a scroll bar.
 * setup builds the parts and ends in the closed state; after that set_state does the opening and
 * closing, which resizes the panel, places the parts, takes or gives back modality and tells the
 * parent. Input arrives through action, handle_key_down and handle_mouse_down. The selection field
 * holds the confirmed line while the list's own highlight may move, and Esc or a press outside
 * puts the highlight back on it. A thread-local flag lets set_rect tell the panel's own layout
 * steps from a resize by others.
 */
#include "Engine/panels/dropdown_panel.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"
#include "Platform/window.h"

#include <algorithm>

namespace {
// One flag for all drop-downs on the thread; while it is true, set_rect stores the rectangle but
// leaves the part sizes alone.
thread_local bool g_in_layout = false;

// Runs a layout step of the drop-down's own rectangle without re-entering its set_rect override.
struct Layout_Guard {
    // The earlier value is restored instead of false, so guards can nest: set_state calls the
    // parent's action while its guard is still alive, and that may lay out another drop-down.
    bool was = g_in_layout;
    Layout_Guard() { g_in_layout = true; }
    ~Layout_Guard() { g_in_layout = was; }
};
} // namespace

// After the press that opened the list, the button still holds the capture and gets the moves.
// Once the pointer enters the list or its scroll bar, the press is handed over to the list; until
// then moves are handled as usual.
int VOK_Dropdown_Button::handle_mouse_move(int mx, int my, int ctrl, int shift) {
    if (holds_capture && owner && owner->list && owner->list->is_active()) {
        pnl_lst* l = owner->list.get();
        const bool in_list = l->is_inside(mx, my);
        const bool in_bar = owner->scroll_bar && owner->scroll_bar->is_inside(mx, my);
        if (in_list || in_bar) {
            // The press that opened the list ends without a click and goes on as a list selection.
            pressed = 0;
            // Calls the base version by name, so the button's own release handling does not run
            // and no second press is reported.
            panel::handle_mouse_up(1, mx, my, ctrl, shift);
            // A pointer over the scroll bar lies outside the list, so x is moved to the list's
            // last column: a list at 100 with a width of 80 gets 179. The row under the pointer
            // stays the same.
            l->handle_mouse_down(1, in_list ? mx : l->x + l->width - 1, my, ctrl, shift);
            return 1;
        }
    }
    return panel::handle_mouse_move(mx, my, ctrl, shift);
}

VOK_Dropdown_Panel::VOK_Dropdown_Panel() {
    widget_kind = panel_kind_drop_down;
}

VOK_Dropdown_Panel::~VOK_Dropdown_Panel() {
    VOK_Panel_System& ps = panel_system();
    // Destroying an open drop-down must not leave modal_panel pointing at it. When there is no
    // earlier modal panel to return to, modality is simply cleared.
    if (ps.modal_panel == this && !ps.pop_modal()) ps.set_modal(nullptr);
    // The explicit order matters: left to the member declarations, the scroll bar would go before
    // the list it is attached to.
    button.reset();
    list.reset();
    scroll_bar.reset();
    text.reset();
}

// Height of one list row. A line height of 16 gives 18 without spacing, and 16 + 6 + 1 = 23 with a
// spacing of 3. Without a list it is 1, never 0.
int VOK_Dropdown_Panel::row_pitch() const {
    if (!list) return 1;
    return list->line_spacing ? list->line_height + 2 * list->line_spacing + 1 : list->line_height + 2;
}

int VOK_Dropdown_Panel::setup(VOK_Draw_Area* area, panel* parent_in, HFONT font, int cw, int lh, int bg_type,
                              int bg_color, int border, int border_color_in, int x_in, int y_in, int w, int h,
                              int max_line_length, int initial, int bw, int bh, int lw, int lhh,
                              const char** lines, int count, int sb_width, int sv1, int sv2) {
    button_width = bw;
    button_height = bh;
    list_width = lw;
    list_height = lhh;
    scroll_bar_width = sb_width;
    scroll_bar_size1 = sv1;
    scroll_bar_size2 = sv2;
    line_height = lh;
    // One pixel separates text and button: a width of 200 with a button of 20 leaves 179 for the
    // text.
    text_width = w - bw - 1;
    text_height = h;
    border_color = static_cast<uint8_t>(border_color_in);
    layout_mode = 0;
    {
        Layout_Guard guard;
        if (!panel::setup(area, parent_in, x_in, y_in, w, h, 0)) return 0;
    }
    // An initial index outside the lines, or no lines at all, starts with an empty text. Any part
    // that fails below ends setup with 0, and the parts already made stay owned until the
    // destructor.
    const char* first = initial >= 0 && initial < count && lines ? lines[initial] : "";
    text = std::make_unique<pnl_txt>();
    if (text->construction_failed ||
        !text->setup_one_font(area, this, 0, 0, text_width, text_height, font, cw, lh, nullptr, bg_type,
                              bg_color, border, border_color_in, max_line_length, first))
        return 0;
    text->set_alignment(0, 1);
    button = std::make_unique<VOK_Dropdown_Button>(this);
    if (button->construction_failed || !button->setup(area, this, 0, 0, bw, bh, 6, -1, 1, 0)) return 0;
    list = std::make_unique<pnl_lst>();
    if (list->construction_failed ||
        !list->setup_lines_one_font(area, this, 0, 0, lw, lhh, font, cw, lh, nullptr, bg_type, bg_color,
                                    border, border_color_in, max_line_length, lines, count))
        return 0;
    list->set_hover_select(1);
    list->set_active(0);
    list->set_selection(initial);
    // Held in 16 bits, so line indexes must stay within that range.
    selection = static_cast<int16_t>(initial);
    scroll_bar = std::make_unique<pnl_scbr>();
    if (scroll_bar->construction_failed ||
        !scroll_bar->setup(area, this, 0, 0, sb_width, lhh, "", "", "", "", sv1, sv2, list.get(), count, 0))
        return 0;
    list->attach_scroll_bar(scroll_bar.get(), 0);
    scroll_bar->set_active(0);
    // On a new object the state is still state_changing, so this call is not skipped as a repeat,
    // and since the list was not open the parent gets no dropdown_closed.
    set_state(state_closed);
    return 1;
}

void VOK_Dropdown_Panel::show_line(int index) {
    // Changes only the shown text; the caller looks after the list's highlight and the selection
    // field.
    if (text && list) text->set_text(list->get_line_text(index));
}

// Text and button side by side at the top (or, y_offset down, at the bottom of an upward list).
void VOK_Dropdown_Panel::layout_closed(int y_offset) {
    if (!text || !button) return;
    // Mode 1 puts the button on the left, so with a button of 20 the text starts at 21; otherwise
    // the text comes first and, at a width of 179, the button starts at 180.
    if (layout_mode == 1) {
        button->set_position_fixed(0, y_offset, button_width, button_height);
        text->set_position_fixed(button_width + 1, y_offset, text_width, text_height);
    } else {
        text->set_position_fixed(0, y_offset, text_width, text_height);
        button->set_position_fixed(text_width + 1, y_offset, button_width, button_height);
    }
}

void VOK_Dropdown_Panel::set_state(int new_state) {
    // Asking for the current state does nothing and sends no action.
    if (new_state == state) return;
    const int was = state;
    // Stays in force until the last line of this method, so set_rect and the button press in
    // action ignore what happens meanwhile, and a parent that calls get_state from the opened or
    // closed action sees state_changing.
    state = state_changing;
    const int px = parent ? parent->x : 0, py = parent ? parent->y : 0;
    const int rx = x - px, ry = y - py; // this drop-down's place in its parent
    Layout_Guard guard;
    if (new_state == state_closed) {
        // An open list may reach beyond the parent, and what it covered there is not the parent's
        // to redraw, so the grandparent is told as well. This has to come before the rectangle
        // shrinks, while clipped still describes the open list.
        if (was == state_open && parent && parent->parent &&
            (clipped.left < parent->full.left || clipped.top < parent->full.top ||
             clipped.right > parent->full.right || clipped.bottom > parent->full.bottom))
            parent->parent->set_redraw(2);
        if (list) list->set_active(0);
        if (scroll_bar) scroll_bar->set_active(0);
        clip_to_parent = 1;
        // After opening upward ry is the top of the list, so the text row lies lower: with ry 196,
        // height 203 and text height 20 it is at 379. Both height and opened_upward are needed
        // here before they are reset.
        const int ny = opened_upward ? ry + (height - text_height) : ry;
        opened_upward = 0;
        set_position_fixed(rx, ny, text_width + button_width + 1, text_height);
        layout_closed(0);
        if (parent)
            parent->set_redraw(1);
        else
            set_redraw(1);
        set_focus_child(text.get());
        if (was == state_open) {
            VOK_Panel_System& ps = panel_system();
            if (ps.modal_panel == this && !ps.pop_modal()) ps.set_modal(nullptr);
            if (parent) parent->action(this, dropdown_closed, 0, 0);
            set_z_order(2, 0);
        }
    } else if (new_state == state_open && list) {
        list->set_active(1);
        const int n = list->get_line_count();
        const int bwid = list->get_border_width();
        const int pitch = row_pitch();
        // Height that shows every line: 10 rows of 18 with a border of 1 make 182.
        int lh = n * pitch + 2 * bwid;
        // Lets the list extend past the parent's edges; closing turns clipping on again.
        clip_to_parent = 0;
        set_position_fixed(rx, ry, list_width, lh + text_height + 1);
        layout_closed(0);
        // Places the list at full width first to learn whether all lines fit. If not, it narrows
        // the list and puts the bar beside it: a width of 200 and a bar of 16 give a list of 182
        // and a bar at 183. It reads lh by reference, so a later call uses the shortened height.
        auto place_list = [&](int top) {
            list->set_position_fixed(0, top, list_width, lh);
            const bool bar = n > list->get_visible_lines();
            if (scroll_bar) {
                scroll_bar->set_active(bar ? 1 : 0);
                if (bar) {
                    list->set_position_fixed(0, top, list_width - scroll_bar_width - 2, lh);
                    scroll_bar->set_position_fixed(list_width - scroll_bar_width - 1, top, scroll_bar_width,
                                                   lh);
                    list->update_lines(1);
                }
            }
        };
        place_list(text_height + 1);
        const int A = render_area ? render_area->height : 0;
        // Keeps 4 pixels free at the bottom of the render area. D is how much is lacking below the
        // text, U how much would be lacking above it; zero or less means the whole list fits.
        if (list->y + lh > A - 4) {
            const int D = list->y + lh + 4 - A;
            const int U = lh + 4 - y;
            // Rounds down to full rows so no line is cut, but keeps at least one: a height of 100
            // with a border of 1 and a pitch of 18 holds 5 rows and becomes 92.
            auto whole_lines = [&](int height_in) {
                const int rows = std::max((height_in - 2 * bwid) / std::max(pitch, 1), 1);
                return rows * pitch + 2 * bwid;
            };
            // With an area of 480, y 379, text height 20 and lh 182, D is 106 and U is -193, so
            // the list goes up at full height. On a tie it stays below.
            if (U < D) {
                if (U > 0) lh = whole_lines(lh - U);
                const int M = lh + text_height + 1;
                // Keeps the bottom edge of the text row where it was: 379 + 20 - 203 = 196. The
                // text then sits at lh + 1 = 183 inside the panel, which is 379 again.
                set_position_fixed(rx, ry + text_height - M, list_width, M);
                place_list(0);
                layout_closed(lh + 1);
                opened_upward = 1;
            } else {
                lh = whole_lines(lh - D);
                set_position_fixed(rx, ry, list_width, lh + text_height + 1);
                layout_closed(0);
                place_list(text_height + 1);
            }
        }
        list->move_selection(1, list->get_selection_raw(), 1);
        set_redraw(1);
        set_z_order(1, 0);
        set_focus_child(list.get());
        // From here a press elsewhere arrives in handle_mouse_down, which closes the list.
        panel_system().set_modal(this);
        if (parent) parent->action(this, dropdown_opened, 0, 0);
    }
    state = new_state;
}

void VOK_Dropdown_Panel::close_with_choice() {
    // The parent gets dropdown_closed first and dropdown_selected second; by then get_state
    // already returns state_closed.
    set_state(state_closed);
    if (parent) parent->action(this, dropdown_selected, 0, 0);
}

// ---- lines

int VOK_Dropdown_Panel::append_line(const char* t, int id) {
    return list ? list->append_line(t, id) : 0;
}
int VOK_Dropdown_Panel::append_line_from_id(int string_id, int id) {
    return list ? list->append_line_from_id(string_id, id) : 0;
}
int VOK_Dropdown_Panel::insert_line(int index, const char* t, int id) {
    return list ? list->insert_line(index, t, id) : 0;
}
int VOK_Dropdown_Panel::insert_line_from_id(int index, int string_id, int id) {
    char buffer[257];
    panel::load_string(string_id, buffer, sizeof buffer);
    return insert_line(index, buffer, id);
}
int VOK_Dropdown_Panel::delete_line(int index) {
    return list ? list->delete_line(index) : 0;
}
int VOK_Dropdown_Panel::get_line_count() const {
    return list ? list->get_line_count() : 0;
}
int VOK_Dropdown_Panel::get_selection() const {
    // Without a list this gives -1 while get_selection_raw gives 0, so a raw 0 does not prove that
    // a line exists.
    return list ? list->get_selection() : -1;
}
int VOK_Dropdown_Panel::get_selection_raw() const {
    return list ? list->get_selection_raw() : 0;
}
int VOK_Dropdown_Panel::find_line_by_id(int id) const {
    return list ? list->find_line_by_id(id) : -1;
}
int VOK_Dropdown_Panel::find_line_by_text(const char* t) const {
    return list ? list->find_line_by_text(t) : -1;
}
const char* VOK_Dropdown_Panel::get_selected_text() const {
    return list ? list->get_selected_text() : nullptr;
}
const char* VOK_Dropdown_Panel::get_line_text(int index) const {
    return list ? list->get_line_text(index) : nullptr;
}
int VOK_Dropdown_Panel::get_selected_id() const {
    return list ? list->get_selected_id() : 0;
}
int VOK_Dropdown_Panel::get_line_id(int index) const {
    return list ? list->get_line_id(index) : 0;
}
void VOK_Dropdown_Panel::set_sorted(int flag) {
    // Sets the flag only; lines already in the list are not reordered here.
    if (list) list->sorted = flag;
}

// ---- selection

void VOK_Dropdown_Panel::set_selection(int index) {
    selection = static_cast<int16_t>(index);
    if (!list) return;
    list->set_selection(index);
    show_line(index);
}

int VOK_Dropdown_Panel::select_id(int id) {
    if (!list || !text) return 0;
    list->select_id(id);
    // Read back from the list instead of assumed, so the field follows whatever the list did with
    // the id.
    selection = static_cast<int16_t>(list->get_selection_raw());
    show_line(selection);
    return 1;
}

int VOK_Dropdown_Panel::select_id_checked(int id) {
    // Looks the id up first, so an unknown id leaves the selection and the shown text untouched;
    // select_id returns 1 whether or not the id was found.
    if (find_line_by_id(id) < 0) return 0;
    select_id(id);
    return 1;
}

void VOK_Dropdown_Panel::select_text(const char* t) {
    if (!list) return;
    list->select_text(t);
    show_line(list->get_selection_raw());
}

void VOK_Dropdown_Panel::clear() {
    if (!list) return;
    list->clear_lines();
    // An empty list keeps index 0, not -1, and the text is blanked directly because there is no
    // line to show.
    selection = 0;
    list->set_selection(0);
    if (text) text->set_text("");
}

// ---- appearance

void VOK_Dropdown_Panel::set_text_color(COLORREF c, COLORREF s) {
    // Kept in fields because set_disabled draws the text with colour 0 and needs these to restore
    // it.
    text_color = c;
    shadow_color = s;
    if (text) text->set_text_color(c, s);
}

void VOK_Dropdown_Panel::set_text_style(int style) {
    // While disabled only the field changes; enabling the drop-down applies it.
    text_style = style;
    if (text && !disabled) text->set_text_style(style);
}

void VOK_Dropdown_Panel::set_text_bevel(int flag) {
    text_border = flag;
    if (text) text->set_border(flag, border_color);
    set_redraw(1);
}

void VOK_Dropdown_Panel::set_layout_mode(int mode) {
    layout_mode = mode;
    Layout_Guard guard;
    // In an upward list the text row is at the bottom: height 203 less text height 20 gives 183,
    // the offset set_state used.
    layout_closed(opened_upward ? height - text_height : 0);
}

void VOK_Dropdown_Panel::set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6) {
    const int c[6] = {c1, c2, c3, c4, c5, c6};
    for (int i = 0; i < 6; ++i)
        bevel_colors[i] = static_cast<uint8_t>(c[i]);
    // The text panel numbers its bevels differently: type 2 becomes 5 for the text but stays 2 for
    // the other parts. A type outside 1 to 4 turns into 0 for all of them.
    static const int text_types[5] = {0, 1, 5, 6, 7};
    const int part_type = type >= 1 && type <= 4 ? type : 0;
    if (text) text->set_bevel(text_types[part_type], c1, c2, c3, c4, c5, c6);
    if (list) list->set_bevel(part_type, c1, c2, c3, c4, c5, c6);
    if (scroll_bar) scroll_bar->set_bevel(part_type, c1, c2, c3, c4, c5, c6);
    if (button) button->set_bevel(part_type, c1, c2, c3, c4, c5, c6);
    bevel_type = part_type;
}

void VOK_Dropdown_Panel::set_controls_shape(VOK_Shape* shape, int arrow, int track, int a1, int a2,
                                            int thumb) {
    if (button) button->set_state_picture(0, shape, shape ? arrow : -1);
    if (scroll_bar) scroll_bar->set_shape(shape, track, a1, a2, thumb);
}

void VOK_Dropdown_Panel::set_disabled(int flag) {
    const int32_t f = flag ? 1 : 0;
    // A repeated call changes nothing, and before setup has made the parts the request is not
    // remembered.
    if (f == disabled || !text || !button) return;
    disabled = f;
    if (f) {
        button->set_active(0);
        text->set_border(1, bevel_colors[5]);
        text->set_bevel_type(1);
        text->set_text_color(0, 0);
        text->set_text_style(0);
        // The text takes over the place of the inactive button: 179 + 20 + 1 = 200, the full
        // closed width.
        text->set_position_fixed(0, 0, text_width + button_width + 1, text_height);
    } else {
        button->set_active(1);
        text->set_bevel_type(bevel_type);
        text->set_text_color(text_color, shadow_color);
        text->set_text_style(text_style);
        Layout_Guard guard;
        layout_closed(0);
    }
    set_redraw(1);
}

void VOK_Dropdown_Panel::draw_parts() {
    if (!render_area || !visible || !active) return;
    if (list && scroll_bar)
        scroll_bar->set_active(list->get_line_count() > list->get_visible_lines() && list->is_active());
    if (text) {
        text->redraw_level = 1;
        text->draw();
    }
    if (button) button->draw_now();
    if (list) {
        list->redraw_level = 1;
        list->draw();
    }
    if (scroll_bar) {
        scroll_bar->redraw_level = 1;
        scroll_bar->draw_parts();
    }
}

// ---- panel operations

void VOK_Dropdown_Panel::set_rect(int x_in, int y_in, int w, int h) {
    panel::set_rect(x_in, y_in, w, h);
    // Only a resize from outside goes on from here; the panel's own layout steps, a state change
    // in progress and the time before the text exists stop at this line.
    if (g_in_layout || state == state_changing || !text) return;
    if (state == state_closed) {
        text_width = w - button_width - 1;
        text_height = h;
        Layout_Guard guard;
        layout_closed(0);
    } else if (state == state_open) {
        list_width = w;
        list_height = h - text_height - 1;
        // Reopening repeats the whole layout, including the choice between above and below, and
        // takes its height from the number of lines, not from list_height. The parent receives
        // dropdown_closed and dropdown_opened for it.
        set_state(state_closed);
        set_state(state_open);
    }
}

int VOK_Dropdown_Panel::handle_key_down(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    if (focused && state == state_closed && (key == VK_DOWN || key == VK_UP)) {
        set_state(state_open);
        return 1;
    }
    // Handled before the base class sees the key. The highlight may have moved while the list was
    // open, so the list and the text both return to the confirmed line.
    if (focused && state == state_open && key == VK_ESCAPE) {
        set_state(state_closed);
        set_selection(selection);
        return 1;
    }
    const int r = panel::handle_key_down(key, lParam, alt, ctrl, shift);
    // A key that took the focus away while the list is open ends it like a pick, with the
    // highlighted line shown. If the key already led to a pick through action, the state is closed
    // by now and nothing is sent twice.
    if (state == state_open && !focused) {
        show_line(list ? list->get_selection_raw() : 0);
        close_with_choice();
    }
    return r;
}

int VOK_Dropdown_Panel::handle_mouse_down(int b, int mx, int my, int ctrl, int shift) {
    if (tab_stop && parent) parent->set_focus_child(this);
    // The text row and the arrow button count as outside, so pressing the arrow again closes the
    // list. Returning 1 uses up the press, so it does not also act on a part or open the list
    // again.
    if (state == state_open && !(list && list->is_inside(mx, my)) &&
        !(scroll_bar && scroll_bar->is_inside(mx, my))) {
        set_state(state_closed);
        if (list) list->set_selection(selection);
        show_line(selection);
        return 1;
    }
    return panel::handle_mouse_down(b, mx, my, ctrl, shift);
}

int VOK_Dropdown_Panel::action(panel* sender, int code, long value, long extra) {
    if (sender && sender == button.get() && code == button_pressed && state == state_closed) {
        set_state(state_open);
    } else if (sender && sender == list.get() &&
               (code == list_chosen || (code == list_released && extra == 1))) {
        // Set before closing, so the parent already finds the new line when the actions reach it.
        selection = static_cast<int16_t>(value);
        show_line(selection);
        close_with_choice();
    }
    return panel::action(sender, code, value, extra);
}

void VOK_Dropdown_Panel::set_tab_neighbours(panel* previous, panel* next) {
    panel::set_tab_neighbours(previous, next);
    // The neighbours belong to the drop-down as a whole, so the text inside it gets none of its
    // own.
    if (text) text->set_tab_neighbours(nullptr, nullptr);
}
