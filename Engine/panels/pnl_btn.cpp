#include "Engine/panels/pnl_btn.h"

#include "Engine/game/base_game.h"
#include "Engine/graphics/draw_area.h"
#include "Platform/window.h"

#include <algorithm>

pnl_btn::pnl_btn() {
    widget_kind = panel_kind_button;
}
pnl_btn::pnl_btn(const char* name_in) : panel(name_in) {
    widget_kind = panel_kind_button;
}
pnl_btn::~pnl_btn() = default;

int pnl_btn::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h, int style,
                   int sound, int notify, int id_value) {
    panel::setup(area, parent_in, x_in, y_in, w, h, 0);
    draw_style = style;
    sound_id = sound;
    notify_mode = notify;
    for (int32_t& id : state_ids)
        id = id_value;
    for (int i = 0; i < kStates; ++i) {
        text_colors[i] = 0xFFFFFF;
        highlight_colors[i] = 0x00FFFF;
    }
    return 1;
}

void pnl_btn::set_state_text(int s, const char* text) {
    if (s < 0 || s >= kStates) return;
    state_texts[s] = text ? text : "";
    set_redraw(1);
}

void pnl_btn::set_state_text_id(int s, int string_id) {
    char buffer[257];
    load_string(string_id, buffer, sizeof buffer);
    set_state_text(s, buffer);
}

const char* pnl_btn::get_state_text(int s) const {
    return s >= 0 && s < kStates ? state_texts[s].c_str() : "";
}

void pnl_btn::set_font(HFONT f, int cw, int lh) {
    font = f;
    char_width = cw;
    line_height = lh;
    set_redraw(1);
}

void pnl_btn::set_text_color(int s, COLORREF c, COLORREF sh) {
    if (s < 0 || s >= kStates) return;
    text_colors[s] = c;
    shadow_colors[s] = sh;
    set_redraw(1);
}

void pnl_btn::set_highlight_color(int s, COLORREF c, COLORREF sh) {
    if (s < 0 || s >= kStates) return;
    highlight_colors[s] = c;
    highlight_shadows[s] = sh;
    set_redraw(1);
}

void pnl_btn::set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6) {
    bevel_type = type;
    const int c[6] = {c1, c2, c3, c4, c5, c6};
    for (int i = 0; i < 6; ++i)
        bevel_colors[i] = static_cast<uint8_t>(c[i]);
    set_redraw(1);
}

void pnl_btn::click(int shift) {
    (void)shift;
    if (sound_id >= 0 && vok_game) vok_game->play_interface_sound(sound_id, 0, 0);
    // The parent may delete this button while it handles the click: nothing is touched after it.
    panel* p = parent;
    const int id = state_ids[state];
    if (!p) return;
    p->action(this, button_released, id, 0);
    p->action(this, button_clicked, id, 0);
}

void pnl_btn::draw() {
    redraw_level = 0;
    if (!render_area || !visible || !active) return;
    begin_clip(0);
    if (parent) parent->draw_rect_for_child(&clipped);
    if (bevel_type && render_area->lock("pnl_btn::draw", 1)) {
        const uint8_t* c = bevel_colors;
        const int x1 = x, y1 = y, x2 = x + width - 1, y2 = y + height - 1;
        // Pressed buttons show the bevel reversed.
        if (pressed)
            render_area->draw_bevel3(x1, y1, x2, y2, c[5], c[4], c[3], c[2], c[1], c[0]);
        else
            render_area->draw_bevel3(x1, y1, x2, y2, c[0], c[1], c[2], c[3], c[4], c[5]);
        render_area->unlock("pnl_btn::draw");
    }
    const std::string& text = pressed && !state_texts[1].empty() ? state_texts[1] : state_texts[0];
    if (font && !text.empty()) {
        if (HDC dc = render_area->get_dc("pnl_btn::draw")) {
            SelectClipRgn(dc, clip_region);
            HFONT old = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            const int s = pressed ? 1 : 0;
            const bool hl = focused && tab_stop;
            const COLORREF colour = hl ? highlight_colors[s] : text_colors[s];
            const COLORREF shadow = hl ? highlight_shadows[s] : shadow_colors[s];
            RECT r{x, y, x + width, y + height};
            RECT rs{r.left - 1, r.top + 1, r.right - 1, r.bottom + 1};
            SetTextColor(dc, shadow);
            DrawText(dc, text.c_str(), -1, &rs, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SetTextColor(dc, colour);
            DrawText(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, old);
            SelectClipRgn(dc, nullptr);
            render_area->release_dc("pnl_btn::draw");
        }
    }
    end_clip();
}

LRESULT pnl_btn::handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_KEYUP || message == WM_SYSKEYUP) && pending_key &&
        static_cast<int>(wParam) == pending_key) {
        pending_key = 0;
        pressed = 0;
        set_redraw(1);
        click(GetKeyState(VK_SHIFT) < 0);
        return 1;
    }
    return panel::handle_message(window, message, wParam, lParam);
}

int pnl_btn::left_down_action(int, int, int, int) {
    capture_mouse();
    pressed = 1;
    set_redraw(1);
    if (parent) parent->action(this, button_pressed, state_ids[state], 0);
    return 1;
}

int pnl_btn::left_drag_action(int px, int py, int, int) {
    const int inside = rect_contains(px, py, &clipped);
    if (inside != pressed) {
        pressed = inside;
        set_redraw(1);
        if (parent) parent->action(this, inside ? button_pressed : button_released, state_ids[state], 0);
    }
    return 1;
}

int pnl_btn::left_up_action(int px, int py, int, int shift) {
    const bool over = rect_contains(px, py, &clipped);
    release_mouse();
    pressed = 0;
    hold_state = hold_idle;
    pressed_button = 0;
    set_redraw(1);
    // Clicking may delete this button (a dialog closing): answer 1 so the caller touches nothing.
    if (over) click(shift);
    return 1;
}

int pnl_btn::handle_key_down(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    // A hot key presses the button whether or not it has focus.
    if (active && hot_key && key == hot_key) return key_down_action(key, lParam, alt, ctrl, shift);
    return panel::handle_key_down(key, lParam, alt, ctrl, shift);
}

int pnl_btn::key_down_action(int key, LPARAM, int alt, int ctrl, int shift) {
    const bool hot = hot_key && key == hot_key && shift == hot_shift && ctrl == hot_ctrl && alt == hot_alt;
    const bool enter = (key == VK_RETURN || key == VK_SPACE) && focused && !alt && !ctrl;
    if (!(hot || enter) || pending_key) return 0;
    pending_key = key;
    pressed = 1;
    set_redraw(1);
    if (parent) parent->action(this, button_pressed, state_ids[state], 0);
    return 1;
}
