// The game-layer button's own parts: help texts cut to their fields, the number it shows and the
// number drawn over the picture.
#include "Game/gamescreen/game_panels.h"

#include "Engine/graphics/draw_area.h"

#include <cstdio>
#include <cstring>

namespace {

void copy_cut(char* out, size_t size, const char* text) {
    if (!text) {
        out[0] = 0;
        return;
    }
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

void tpnl_btn::set_help_text(const char* text) {
    copy_cut(help_text_, sizeof help_text_, text);
}

void tpnl_btn::set_long_help_text(const char* text) {
    copy_cut(long_help_text_, sizeof long_help_text_, text);
}

void tpnl_btn::set_number_mode(int mode) {
    if (mode == number_mode) return;
    number_mode = mode;
    set_redraw(1);
}

void tpnl_btn::set_numbers(int first, int second) {
    if (first != number) {
        number = first;
        if (number_mode != 0) set_redraw(1);
    }
    if (second != second_number) {
        second_number = second;
        if (number_mode == 3) set_redraw(1);
    }
}

void tpnl_btn::draw() {
    const bool drawn = render_area && visible && active;
    pnl_btn::draw();
    if (!drawn || look == 100 || !shows_number()) return;
    HDC dc = render_area->get_dc("tpnl_btn::draw2");
    if (!dc) return;
    // The number in white over a black outline, one pixel further while pressed.
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", number);
    const int p = pressed ? 1 : 0;
    SelectClipRgn(dc, clip_region);
    HFONT old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const int outline[4][2] = {{2, 1}, {2, 3}, {4, 1}, {4, 3}};
    for (const auto& o : outline) TextOut(dc, x + o[0] + p, y + o[1] + p, text, n);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOut(dc, x + 3 + p, y + 2 + p, text, n);
    if (old) SelectObject(dc, old);
    SelectClipRgn(dc, nullptr);
    render_area->release_dc("tpnl_btn::draw2");
}
