/*
 * Turns mouse and key input into reports to the parent and paints the button from its fields. A
 * press sets pressed and sends the first code, drags follow the pointer across the edge, and the
 * release ends in click or right_click, which pick the new state, then its id and extra, then
 * report. The index state ties together the ids, texts, pictures and colours of one look. Setters
 * store values and mostly just mark the button for redraw; draw reads them later. setup overwrites
 * the id and extra of each state, so per-state ids have to be set after it.
 */
#include "Engine/panels/pnl_btn.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/panels/panel_host.h"
#include "Engine/sound/wave_sound.h"
#include "Platform/clock.h"
#include "Platform/window.h"

#include <cstring>

namespace {
// Guards the fixed arrays of nine entries. It tests against kStates, not state_count, so states
// that are not in use yet can be configured too.
bool valid_state(int s) {
    return s >= 0 && s < pnl_btn::kStates;
}
} // namespace

pnl_btn::pnl_btn() {
    init_button();
}
pnl_btn::pnl_btn(const char* name_in) : panel(name_in) {
    init_button();
}
pnl_btn::~pnl_btn() = default;

// Both constructors come through here. COLORREF keeps red in the low byte, so 0xFFFFFF is white
// and 0x00FFFF is yellow, the colour of focused text.
void pnl_btn::init_button() {
    widget_kind = panel_kind_button;
    for (int i = 0; i < kStates; ++i) {
        text_colors[i] = 0xFFFFFF;
        highlight_colors[i] = 0x00FFFF;
    }
}

// ---- set-up and configuration

int pnl_btn::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h, int style,
                   int sound, int notify, int id_value) {
    // The base class gets 0 as its style; the button's own style lives in draw_style and is read
    // only by the drawing code.
    panel::setup(area, parent_in, x_in, y_in, w, h, 0);
    draw_style = style;
    set_sound(sound);
    notify_mode = notify;
    for (int i = 0; i < kStates; ++i) {
        state_ids[i] = id_value;
        state_extras[i] = 0;
    }
    return 1;
}

// The colours are cut to their low byte, so 256 would become 0. Types 2 to 4 use all or some of
// them when enabled; type 1 has fixed colours, and a disabled button uses the first and the last.
void pnl_btn::set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6) {
    bevel_type = type;
    const int c[6] = {c1, c2, c3, c4, c5, c6};
    for (int i = 0; i < 6; ++i)
        bevel_colors[i] = static_cast<uint8_t>(c[i]);
    set_redraw(1);
}

// The offsets, hit-test choice and centring are shared by all states; only the shape and frame
// belong to state 0. With centring on, draw_picture replaces the offsets given here.
void pnl_btn::set_picture(VOK_Shape* shape, int frame, int x_offset, int y_offset, int rect_hit,
                          int centred) {
    picture_x = x_offset;
    picture_y = y_offset;
    rect_hit_test = rect_hit;
    centred_picture = centred;
    set_state_picture(0, shape, frame);
}

void pnl_btn::set_state_picture(int s, VOK_Shape* shape, int frame) {
    if (!valid_state(s)) return;
    // Setting the same picture again costs no redraw.
    if (state_shapes[s] == shape && state_frames[s] == frame) return;
    state_shapes[s] = shape;
    state_frames[s] = static_cast<int16_t>(frame);
    set_redraw(1);
}

// Sets the text of state 0, which draw_text also uses for states without a text of their own. A
// text_x or text_y of -1 centres the text in that direction.
void pnl_btn::set_text(const char* text, HFONT f, int fw, int fh, int tx, int ty) {
    text_x = tx;
    text_y = ty;
    set_state_text(0, text);
    font = f;
    char_width = fw;
    line_height = fh;
    set_redraw(1);
}

void pnl_btn::set_state_text(int s, const char* text) {
    if (!valid_state(s)) return;
    line1[s].clear();
    line2[s].clear();
    has_line1[s] = has_line2[s] = false;
    if (text && *text) {
        const char* nl = std::strchr(text, '\n');
        if (nl) {
            line1[s].assign(text, nl);
            line2[s] = nl + 1;
            has_line2[s] = true;
        } else {
            line1[s] = text;
        }
        has_line1[s] = true;
    }
    set_redraw(1);
}

void pnl_btn::set_state_text_lines(int s, const char* l1, const char* l2) {
    if (!valid_state(s)) return;
    line1[s].clear();
    line2[s].clear();
    has_line1[s] = has_line2[s] = false;
    if (l1 && *l1) {
        line1[s] = l1;
        has_line1[s] = true;
        if (l2 && *l2) {
            line2[s] = l2;
            has_line2[s] = true;
        }
    }
    set_redraw(1);
}

void pnl_btn::set_state_text_id(int s, int string_id) {
    char buffer[257];
    // The local buffer may go out of scope afterwards because set_state_text copies the characters
    // into the button's own strings.
    load_string(string_id, buffer, sizeof buffer);
    set_state_text(s, buffer);
}

void pnl_btn::set_state_text_line_ids(int s, int id1, int id2) {
    char b1[257], b2[257];
    load_string(id1, b1, sizeof b1);
    load_string(id2, b2, sizeof b2);
    set_state_text_lines(s, b1, b2);
}

void pnl_btn::set_font(HFONT f, int cw, int lh) {
    font = f;
    char_width = cw;
    line_height = lh;
    set_redraw(1);
}

void pnl_btn::set_text_color(int s, COLORREF c, COLORREF sh) {
    if (!valid_state(s)) return;
    text_colors[s] = c;
    shadow_colors[s] = sh;
    set_redraw(1);
}

void pnl_btn::set_highlight_color(int s, COLORREF c, COLORREF sh) {
    if (!valid_state(s)) return;
    highlight_colors[s] = c;
    highlight_shadows[s] = sh;
    set_redraw(1);
}

// Nothing visible changes, so no redraw is asked for.
void pnl_btn::set_state_id(int s, int id_value, int extra) {
    if (!valid_state(s)) return;
    state_ids[s] = id_value;
    state_extras[s] = extra;
}

// Also switches the button to multi-state mode. The count is held to 1 to 9, so 0 becomes 1 and 12
// becomes 9, and a current state beyond the new count falls back to 0.
void pnl_btn::set_state_count(int count) {
    mode = mode_multi;
    state_count = static_cast<int16_t>(count < 1 ? 1 : count > kStates ? kStates : count);
    if (state >= state_count) state = 0;
}

// Copies the pointers but does not own the buttons, which must stay alive as long as select can
// walk the list. Each member needs its own call with the whole group, since select looks only at
// the list of the button it is called on. A null array or a count of 0 leaves the group empty.
void pnl_btn::set_radio_group(pnl_btn** buttons, int count) {
    mode = mode_radio;
    pressed = 0;
    state = 0;
    radio_group.clear();
    const int n = static_cast<int16_t>(count);
    if (buttons && n > 0) radio_group.assign(buttons, buttons + n);
}

// Clears the other members before marking this one, so one button of the group stays selected. A
// selected radio button has state 1 and pressed 1. The parent is not told from here; click does
// that.
void pnl_btn::select() {
    for (pnl_btn* b : radio_group) {
        if (!b || b == this) continue;
        b->pressed = 0;
        b->set_state(0);
    }
    pressed = 1;
    set_state(1);
}

void pnl_btn::set_state(int s) {
    if (!valid_state(s)) return;
    state = static_cast<int16_t>(s);
    set_redraw(1);
}

// The first match among the states in use wins, and an unknown id leaves the state as it is.
void pnl_btn::set_state_by_id(int id_value) {
    for (int s = 0; s < state_count && s < kStates; ++s)
        if (state_ids[s] == id_value) {
            set_state(s);
            return;
        }
}

// Enabling just lets mouse actions in again. Disabling must also abandon a press in progress:
// without releasing the capture and clearing pending_key, a later release could still complete a
// click.
void pnl_btn::set_disabled(int flag) {
    const int32_t f = flag ? 1 : 0;
    if (f == disabled) return;
    disabled = f;
    set_redraw(1);
    if (!f) {
        takes_mouse_actions = 1;
        return;
    }
    release_mouse();
    hold_state = hold_idle;
    pressed_button = 0;
    pending_key = 0;
    // For a radio button pressed shows the selection, which outlasts being disabled.
    if (mode != mode_radio) pressed = 0;
    takes_mouse_actions = 0;
}

// The id is remembered even when no sound can be fetched, so restore_sounds can look it up again
// after release_sounds or once a host is installed. The sound itself is borrowed.
void pnl_btn::set_sound(int id) {
    sound_id = id;
    click_sound =
        id >= 0 && VOK_Panel_Host::installed ? VOK_Panel_Host::installed->get_interface_sound(id) : nullptr;
}

void pnl_btn::release_sounds() {
    click_sound = nullptr;
}

int pnl_btn::restore_sounds() {
    set_sound(sound_id);
    return 1;
}

// ---- queries

const char* pnl_btn::get_state_text(int s) const {
    const char* l1 = "";
    get_state_text(s, &l1, nullptr);
    return l1 ? l1 : "";
}

int pnl_btn::get_state_text(int s, const char** l1, const char** l2) const {
    if (s == -1) s = state;
    if (l1) *l1 = nullptr;
    if (l2) *l2 = nullptr;
    if (!valid_state(s)) return 0;
    if (l1 && has_line1[s]) *l1 = line1[s].c_str();
    if (l2 && has_line2[s]) *l2 = line2[s].c_str();
    return has_line1[s] ? 1 : 0;
}

void pnl_btn::get_text_color(int s, COLORREF* c, COLORREF* sh) const {
    if (s == -1) s = state;
    // A bad index leaves both outputs untouched, unlike the text query.
    if (!valid_state(s)) return;
    if (c) *c = text_colors[s];
    if (sh) *sh = shadow_colors[s];
}

// ---- actions

void pnl_btn::send(int code, long value, long extra) {
    if (parent) parent->action(this, code, value, extra);
}

// Taking the parent away for the call makes draw skip the step that has the parent repaint the
// background, so only the button itself is painted. The pointer must be put back, or later reports
// would go nowhere.
void pnl_btn::draw_now() {
    panel* saved = parent;
    parent = nullptr;
    redraw_level = 1;
    draw();
    parent = saved;
}

// Gives up a press without reporting anything. A radio button keeps pressed, as that is its
// selection.
void pnl_btn::cancel_press() {
    release_mouse();
    pending_key = 0;
    const int was = pressed;
    if (mode != mode_radio) pressed = 0;
    if (was) set_redraw(1);
}

// Unlike cancel_press this clears pressed for radio buttons too, and it returns 1 if the button
// was pressed.
int pnl_btn::unpress() {
    release_mouse();
    pending_key = 0;
    const int was = pressed;
    pressed = 0;
    if (was) set_redraw(1);
    return was ? 1 : 0;
}

// The click's end: the notification goes out last, since the parent may delete this button while it
// handles it (a dialog closing).
void pnl_btn::notify(int code, long value, long extra) {
    // Outside mode 1 the report is a WM_COMMAND, and nothing goes out when id and extra are both 0
    // or the area has no window.
    if (notify_mode == 1) {
        send(code, value, extra);
    } else if (value || extra) {
        if (render_area && render_area->window)
            SendMessage(render_area->window, WM_COMMAND, static_cast<WPARAM>(value),
                        static_cast<LPARAM>(extra));
    }
}

// The state moves before the ids are read, so the parent hears of the state reached: with three
// states, a click in state 2 wraps to 0 and sends the id of state 0. A radio button always ends in
// state 1 but reports the values of state 0. Shift values, when set, win over both.
void pnl_btn::click(int shift) {
    if (mode == mode_multi) state = static_cast<int16_t>(state + 1 >= state_count ? 0 : state + 1);
    if (mode == mode_radio) select();
    long value, extra;
    if (shift && (shift_id || shift_extra)) {
        value = shift_id;
        extra = shift_extra;
    } else if (mode == mode_radio) {
        value = state_ids[0];
        extra = state_extras[0];
    } else {
        value = state_ids[state];
        extra = state_extras[state];
    }
    set_redraw(1);
    send(button_released, value, extra);
    notify(button_clicked, value, extra);
}

void pnl_btn::right_click(int shift) {
    // Steps backwards, so state 0 goes to the last one: with three states, 0 becomes 2.
    if (mode == mode_multi) state = static_cast<int16_t>(state <= 0 ? state_count - 1 : state - 1);
    if (mode == mode_radio) select();
    long value = state_ids[state], extra = state_extras[state];
    if (shift && (shift_id || shift_extra)) {
        value = shift_id;
        extra = shift_extra;
    }
    set_redraw(1);
    send(button_right_released, value, extra);
    notify(button_right_clicked, value, extra);
}

// ---- input

int pnl_btn::hit_test(int px, int py) {
    // The rectangle is tested first; pixels matter only when rect_hit_test is off and the state
    // has a shape.
    if (!is_inside(px, py)) return 0;
    VOK_Shape* shape = state_shapes[state];
    if (rect_hit_test || !shape) return 1;
    int ox = picture_x, oy = picture_y;
    const int frame = state_frames[state];
    if (centred_picture) {
        int l, t, r, b, fw, fh;
        if (shape->get_frame_bounds(&l, &t, &r, &b, frame) && shape->get_frame_size(frame, &fw, &fh)) {
            // The same centring as in draw_picture, so that the hit area lies where the picture is
            // drawn. A frame 20 wide with left bound 0 in a button 80 wide gives 40 - 10 - 0 = 30.
            ox = width / 2 - fw / 2 - static_cast<int16_t>(l);
            oy = height / 2 - fh / 2 - static_cast<int16_t>(t);
        }
    }
    return shape->hit_test(px - (x + ox), py - (y + oy), frame, 0, 0, 1) ? 1 : 0;
}

int pnl_btn::handle_mouse_down(int button, int mx, int my, int ctrl, int shift) {
    // While this button already holds the mouse, a second mouse button cannot start another press.
    if (!active || holds_capture) return 0;
    return hit_test(mx, my) ? panel::handle_mouse_down(button, mx, my, ctrl, shift) : 0;
}

// Shared start of left and right presses. Stopping the sound first makes a quick second press play
// it from the beginning. The capture keeps drags and the release coming here when the pointer
// leaves the button. The values sent are those of the state before the click.
int pnl_btn::down(int code) {
    if (click_sound) {
        click_sound->stop();
        click_sound->play(1);
    }
    capture_mouse();
    pressed = 1;
    press_time_ms = timeGetTime();
    set_redraw(1);
    send(code, state_ids[state], state_extras[state]);
    return 1;
}

int pnl_btn::left_down_action(int, int, int, int) {
    if (disabled) return 0;
    return down(button_pressed);
}

int pnl_btn::right_down_action(int, int, int, int) {
    if (!right_clicks || disabled) return 0;
    return down(button_right_pressed);
}

// Reports only when the pointer crosses the edge, not on every move. It tests the rectangle alone,
// so transparent picture pixels count as inside once the press has begun.
int pnl_btn::drag(int px, int py, int code_in, int code_out) {
    const int inside = is_inside(px, py) ? 1 : 0;
    if (inside != (pressed ? 1 : 0)) {
        pressed = inside;
        if (inside) press_time_ms = timeGetTime();
        set_redraw(1);
        send(inside ? code_in : code_out, state_ids[state], state_extras[state]);
    }
    return 1;
}

int pnl_btn::left_drag_action(int px, int py, int, int) {
    return drag(px, py, button_pressed, button_released);
}

int pnl_btn::right_drag_action(int px, int py, int, int) {
    if (!right_clicks || disabled) return 0;
    return drag(px, py, button_right_pressed, button_right_released);
}

// pressed decides the outcome: drag has cleared it if the pointer is outside, and then no click
// follows.
int pnl_btn::left_up_action(int, int, int, int shift) {
    release_mouse();
    hold_state = hold_idle;
    pressed_button = 0;
    if (pressed) {
        if (mode != mode_radio) pressed = 0;
        set_redraw(1);
        // SendMessage returns only after the window has handled the paint message, so the window
        // gets its chance to show the released look before the parent acts on the click.
        if (render_area && render_area->window) SendMessage(render_area->window, WM_PAINT, 0, 0);
        // A radio button was selected before the press but dragged out of and released outside
        // takes the other branch, which gives it back the pressed mark that drag removed.
        click(shift);
    } else if (mode == mode_radio && state == 1) {
        pressed = 1;
        set_redraw(1);
    }
    return 1;
}

int pnl_btn::right_up_action(int, int, int, int shift) {
    // The capture is dropped before the checks, so it is freed even if right clicks were switched
    // off during the press.
    release_mouse();
    hold_state = hold_idle;
    pressed_button = 0;
    if (!right_clicks || disabled) return 1;
    if (pressed) {
        if (mode != mode_radio) pressed = 0;
        set_redraw(1);
        if (render_area && render_area->window) SendMessage(render_area->window, WM_PAINT, 0, 0);
        right_click(shift);
    } else if (mode == mode_radio && state == 1) {
        pressed = 1;
        set_redraw(1);
    }
    return 1;
}

int pnl_btn::left_dbl_click_action(int, int, int, int) {
    if (!parent) return 0;
    // Calls the parent directly instead of through send because the parent's answer is the result.
    return parent->action(this, button_double_clicked, state_ids[state], state_extras[state]);
}

// The keyboard counterpart of down. No capture is needed; pending_key remembers which key has to
// come up to finish the click.
void pnl_btn::press_by_key(int key) {
    if (click_sound) {
        click_sound->stop();
        click_sound->play(1);
    }
    pending_key = key;
    pressed = 1;
    press_time_ms = timeGetTime();
    set_redraw(1);
    send(button_pressed, state_ids[state], state_extras[state]);
}

int pnl_btn::handle_key_down(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    // Alt and Ctrl must match the hot key's settings. Shift may differ when shift values exist:
    // with hot_shift 0 and shift_id 5, Shift plus the key is accepted and can report 5. A pending
    // key blocks auto-repeat from pressing again.
    if (active && !disabled && alt == hot_alt && ctrl == hot_ctrl && hot_key && key == hot_key &&
        !pending_key && (shift == hot_shift || (shift && (shift_id || shift_extra)))) {
        if (tab_stop && parent && parent->focus_child != this) parent->set_focus_child(this);
        press_by_key(key);
        return 1;
    }
    return panel::handle_key_down(key, lParam, alt, ctrl, shift);
}

int pnl_btn::key_down_action(int key, LPARAM, int alt, int ctrl, int) {
    // Repeats of a held Enter or Space end here, so one hold gives one press.
    if (pending_key) return 0;
    if (key == VK_RETURN || key == VK_SPACE) {
        if (disabled || alt || ctrl) return 0;
        press_by_key(key);
        return 1;
    }
    if (key == VK_UP || key == VK_DOWN) {
        // Up and Down count as handled even when there is no neighbour to move to.
        if (alt || ctrl || !tab_stop) return 1;
        panel* next = key == VK_UP ? tab_previous : tab_next;
        if (next && parent) parent->set_focus_child(next);
        return 1;
    }
    return 0;
}

LRESULT pnl_btn::handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Completes a key press when the same key comes up. WM_SYSKEYUP is included because keys
    // released while Alt is down arrive that way.
    if ((message == WM_KEYUP || message == WM_SYSKEYUP) && pending_key &&
        static_cast<int>(wParam) == pending_key &&
        (pending_key == hot_key || !hot_key || pending_key == VK_RETURN || pending_key == VK_SPACE)) {
        pending_key = 0;
        if (mode != mode_radio) pressed = 0;
        set_redraw(1);
        if (render_area && render_area->window) SendMessage(render_area->window, WM_PAINT, 0, 0);
        // Shift is read at the release, not at the press; a negative GetKeyState result means the
        // key is down.
        click(GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
        return 1;
    }
    return panel::handle_message(window, message, wParam, lParam);
}

// ---- drawing

void pnl_btn::draw_picture(bool pressed_look) {
    VOK_Shape* shape = state_shapes[state];
    if (!shape || !render_area->lock("pnl_btn::draw", 1)) return;
    int frame = state_frames[state];
    if (centred_picture) {
        int l, t, r, b, fw, fh;
        if (shape->get_frame_bounds(&l, &t, &r, &b, frame) && shape->get_frame_size(frame, &fw, &fh)) {
            // Writes the result into the fields, so a centred picture follows the size of the
            // current frame and of the button.
            picture_x = width / 2 - fw / 2 - static_cast<int16_t>(l);
            picture_y = height / 2 - fh / 2 - static_cast<int16_t>(t);
        }
    }
    int px = x + picture_x, py = y + picture_y;
    // A pressed picture moves one pixel right and up, except in style 7, which shows the press by
    // its frame alone.
    if (pressed_look && draw_style != 7) {
        px += 1;
        py -= 1;
    }
    // In these styles the frame after the state's own must hold the pressed picture; the other
    // picture styles only move it.
    if (pressed_look && (draw_style == 2 || draw_style == 4 || draw_style == 6 || draw_style == 7))
        frame += 1;
    if (disabled) {
        VOK_SLP_Renderer::set_default_dither_masks();
        shape_draw_options.option_word = 1;
    }
    shape->draw(render_area, px, py, frame, nullptr);
    // Put back at once, or the option would stay in force for shapes drawn later.
    if (disabled) shape_draw_options.option_word = 0;
    render_area->unlock("pnl_btn::draw");
}

void pnl_btn::draw_text(bool pressed_look) {
    const int s = state;
    // Each line falls back to state 0 separately, while the colours always come from the current
    // state.
    const std::string* l1 = has_line1[s] ? &line1[s] : has_line1[0] ? &line1[0] : nullptr;
    const std::string* l2 = has_line2[s] ? &line2[s] : has_line2[0] ? &line2[0] : nullptr;
    if (!l1 || !font) return;
    HDC dc = render_area->get_dc("pnl_btn::draw");
    if (!dc) return;
    SelectClipRgn(dc, clip_region);
    HFONT old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const int cx = text_x == -1 ? width / 2 : text_x;
    const int cy = text_y == -1 ? height / 2 : text_y;
    // Shadow and highlight edge go one pixel left and down and are drawn first, so the text lies
    // over them. Disabled text gets neither.
    auto out = [&](const std::string& text, int tx, int ty) {
        if (pressed_look) {
            tx += 1;
            ty -= 1;
        }
        const int n = static_cast<int>(text.size());
        if (disabled) {
            SetTextColor(dc, text_colors[s]);
        } else if (focused) {
            SetTextColor(dc, highlight_shadows[s]);
            TextOut(dc, tx - 1, ty + 1, text.c_str(), n);
            SetTextColor(dc, highlight_colors[s]);
        } else {
            if (shadow_mode == 2) {
                SetTextColor(dc, shadow_colors[s]);
                TextOut(dc, tx - 1, ty + 1, text.c_str(), n);
            }
            SetTextColor(dc, text_colors[s]);
        }
        TextOut(dc, tx, ty, text.c_str(), n);
    };
    SIZE sz{};
    GetTextExtentPoint32(dc, l1->c_str(), static_cast<int>(l1->size()), &sz);
    // cx and cy are the centre of the text. At y 100 with height 20 and line height 12, one line
    // starts at 100 + 10 - 6 = 104, while two lines start at 98 and 110.
    out(*l1, x + cx - sz.cx / 2, l2 ? y + cy - line_height : y + cy - line_height / 2);
    if (l2) {
        GetTextExtentPoint32(dc, l2->c_str(), static_cast<int>(l2->size()), &sz);
        out(*l2, x + cx - sz.cx / 2, y + cy);
    }
    // The old font and an empty clip selection go back into the device context before it is
    // released.
    SelectObject(dc, old);
    SelectClipRgn(dc, nullptr);
    render_area->release_dc("pnl_btn::draw");
}

void pnl_btn::draw_button_bevel(bool pressed_look) {
    if (!render_area->lock("pnl_btn::draw2", 1)) return;
    const uint8_t* c = bevel_colors;
    // The corners are inclusive: x 100 with width 80 ends at 179.
    const int x1 = x, y1 = y, x2 = x + width - 1, y2 = y + height - 1;
    if (disabled) {
        render_area->draw_frame(x1, y1, x2, y2, c[5]);
        render_area->draw_frame(x1 + 1, y1 + 1, x2 - 1, y2 - 1, c[0]);
    } else {
        switch (bevel_type) {
        case 1:
            if (pressed_look) {
                render_area->draw_frame(x1 + 1, y1 + 1, x2 - 1, y2 - 1, 255);
            } else {
                render_area->draw_frame(x1, y1, x2 - 1, y2 - 1, 255);
                render_area->draw_vline(x2, y1 + 1, height - 1, 0);
                render_area->draw_hline(x1 + 1, y2, width - 1, 0);
            }
            break;
        case 2:
            // Types 2 to 4 show a press by passing the colours in reverse order, which swaps the
            // light and dark edges.
            if (pressed_look)
                render_area->draw_bevel(x1, y1, x2, y2, c[5], c[0]);
            else
                render_area->draw_bevel(x1, y1, x2, y2, c[0], c[5]);
            break;
        case 3:
            if (pressed_look)
                render_area->draw_bevel2_alt(x1, y1, x2, y2, c[5], c[4], c[1], c[0]);
            else
                render_area->draw_bevel2(x1, y1, x2, y2, c[0], c[1], c[4], c[5]);
            break;
        case 4:
            if (pressed_look)
                render_area->draw_bevel3_alt(x1, y1, x2, y2, c[5], c[4], c[3], c[2], c[1], c[0]);
            else
                render_area->draw_bevel3(x1, y1, x2, y2, c[0], c[1], c[2], c[3], c[4], c[5]);
            break;
        default:
            break;
        }
    }
    render_area->unlock("pnl_btn::draw2");
}

void pnl_btn::draw() {
    if (!render_area || !visible || !active || draw_style == 1) {
        redraw_level = 0;
        return;
    }
    redraw_level = 0;
    // One of the two flags turns the pressed look on and both together cancel out, so an inverted
    // button looks raised while pressed.
    const bool pressed_look = (pressed != 0) != (inverted_look != 0);
    const int st = draw_style;
    // Prepares the background: style 5 fills its own and style 7 leaves what is there. The others
    // ask the parent, but with bevel types outside 2 to 4 only if it is not painting its children
    // at the moment.
    if (st == 5) {
        render_area->clear(&clipped, fill_color);
    } else if (st != 7 && parent) {
        if (bevel_type >= 2 && bevel_type <= 4)
            parent->draw_rect_for_child(&clipped);
        else if (!parent->painting_children)
            parent->draw_rect(&clipped);
    }
    begin_clip(0);
    // Later parts lie over earlier ones: picture, text, bevel. Styles 4 and 10 have all three, 3
    // and 5 text and bevel, 6 and 9 picture and bevel, and 2, 7 and 8 the picture alone.
    if (st == 2 || st == 4 || (st >= 6 && st <= 10)) draw_picture(pressed_look);
    if (st == 3 || st == 4 || st == 5 || st == 10) draw_text(pressed_look);
    if (st == 3 || st == 4 || st == 5 || st == 6 || st == 9 || st == 10) draw_button_bevel(pressed_look);
    end_clip();
}
