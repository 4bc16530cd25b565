// The game-layer button's own parts: help texts cut to their fields, the number it shows and the
// number drawn over the picture.
#include "Game/gamescreen/game_panels.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/world/player.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies at most size - 1 characters, so the terminator has room: for a 256-byte field a
// 600-character text gives n = 255 and the zero goes to out[255]. The size must be at least 1, and
// the text must not lie in the field itself, since memcpy allows no overlap.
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

// Both numbers are stored even when the mode asks for no redraw, so a later set_number_mode, which
// does ask for one, shows the newest value.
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
    // Taken before the base class draws, so the number depends on the state the button had on
    // entry.
    const bool drawn = render_area && visible && active;
    pnl_btn::draw();
    if (!drawn || look == 100 || !shows_number()) return;
    HDC dc = render_area->get_dc("tpnl_btn::draw2");
    if (!dc) return;
    // The number in white over a black outline, one pixel further while pressed.
    char text[16];
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so n is the
    // true length that TextOut needs.
    const int n = std::snprintf(text, sizeof text, "%d", number);
    const int p = pressed ? 1 : 0;
    SelectClipRgn(dc, clip_region);
    HFONT old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // The offsets lie one pixel diagonally round the white text's (3, 2). The black copies go
    // first, or they would cover the white.
    const int outline[4][2] = {{2, 1}, {2, 3}, {4, 1}, {4, 3}};
    for (const auto& o : outline)
        TextOut(dc, x + o[0] + p, y + o[1] + p, text, n);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOut(dc, x + 3 + p, y + 2 + p, text, n);
    if (old) SelectObject(dc, old);
    SelectClipRgn(dc, nullptr);
    render_area->release_dc("tpnl_btn::draw2");
}

// ---------------------------------------------------------------- the resource panel

tpnl_inv* tpnl_inv_instance = nullptr;

namespace {

// Attributes watched, in cache order: food, carbon, metal, nova, population, housing headroom.
const int watched_attributes[6] = {0, 1, 2, 3, 11, 4};
// The attribute each slot shows (slot 4 the population) and each mark's slot.
const int slot_attributes[5] = {1, 0, 3, 2, 11};
// Marks 0 and 1 share the population's slot, so they are drawn at the same place. There is no
// entry for mark 6, which is why draw stops before it.
const int mark_slots[6] = {4, 4, 1, 0, 3, 2};
const int columns[3][5] = {{68, 139, 210, 281, 352}, {79, 157, 237, 315, 394}, {99, 198, 297, 394, 490}};

// No player reads as 0, and so does an attribute for which get_attribute leaves v untouched.
float read_attribute(const VOK_Player* p, int index) {
    float v = 0.0f;
    if (p) p->get_attribute(index, &v);
    return v;
}

// A float shown as a whole number: truncated, NaN as 0, clamped to 32 bits.
long whole(float v) {
    // Only NaN differs from itself. It must be caught before the cast, which is undefined for NaN
    // and for values out of range.
    if (!(v == v)) return 0;
    // As a float this limit rounds up to 2147483648; the next float below it, 2147483520, fits the
    // cast.
    if (v >= 2147483647.0f) return 2147483647L;
    if (v <= -2147483648.0f) return -2147483647L - 1;
    return static_cast<long>(v);
}

} // namespace

tpnl_inv::tpnl_inv() {
    opaque = 1;
    tpnl_inv_instance = this;
}

// Clears the pointer only while it still names this panel. An older panel that is still alive does
// not get it back.
tpnl_inv::~tpnl_inv() {
    if (tpnl_inv_instance == this) tpnl_inv_instance = nullptr;
}

// The panel starts with an empty rectangle, so set_rect has to follow. The values are cached here,
// so the first poll compares against what the player had at setup.
int tpnl_inv::setup(VOK_Draw_Area* area, panel* parent_panel, HFONT font, VOK_Player* p) {
    if (!panel::setup(area, parent_panel, 0, 0, 0, 0, 0)) {
        construction_failed = 1;
        return 0;
    }
    font_ = font;
    player = p;
    if (player) cache_values();
    set_redraw(1);
    mark_shape_ = std::make_unique<VOK_Shape>("pocap.shp", 53002);
    // A missing picture does not fail the setup: draw tests the pointer and leaves the marks out.
    if (!mark_shape_->is_loaded()) mark_shape_.reset();
    return 1;
}

void tpnl_inv::cache_values() {
    for (int i = 0; i < 6; ++i)
        cached_[i] = read_attribute(player, watched_attributes[i]);
}

// Compares the exact floats, not the shown text, so a change from 7.2 to 7.4 also asks for a
// redraw.
bool tpnl_inv::values_changed() const {
    for (int i = 0; i < 6; ++i)
        if (read_attribute(player, watched_attributes[i]) != cached_[i]) return true;
    return false;
}

void tpnl_inv::set_player(VOK_Player* p) {
    player = p;
    if (player) cache_values();
    set_redraw(1);
}

void tpnl_inv::set_colors(COLORREF text, COLORREF shadow) {
    text_color_ = text;
    shadow_color_ = shadow;
    set_redraw(1);
}

void tpnl_inv::set_shortage(int index, int on) {
    if (index < 0 || index >= mark_count) return;
    const uint8_t flag = on ? 1 : 0;
    if (marks_[index] == flag) return;
    marks_[index] = flag;
    // Recomputed over all the marks, so clearing one keeps the blinking alive while another is
    // still set.
    marks_on_ = 0;
    for (uint8_t m : marks_)
        if (m) marks_on_ = 1;
    set_redraw(1);
}

// Widths other than 1024 and 1280, and a panel without a parent, use the first table row. The slot
// is not checked here and must be 0 to 4.
int tpnl_inv::column(int slot) const {
    const int w = parent ? parent->width : 0;
    const int c = w == 1024 ? 1 : w == 1280 ? 2 : 0;
    return columns[c][slot];
}

int tpnl_inv::row() const {
    // The values' tops stand 4 pixels into the bar (2 at 1280), so that they end inside its 20 pixels.
    return parent && parent->width == 1280 ? -2 : 0;
}

std::string tpnl_inv::value_text(int slot) const {
    if (slot < 0 || slot >= slot_count || !player) return std::string();
    char text[48];
    if (slot == 4) {
        const long population = whole(read_attribute(player, 11));
        const float cap = read_attribute(player, 32);
        // Attribute 4 counts the room left, so the population is added to get the total. With 37
        // people, a cap of 75 and room for 3, the text is "37/40"; with room for 50 the cap is
        // smaller and it is "37/75".
        const float room = read_attribute(player, 4) + read_attribute(player, 11);
        std::snprintf(text, sizeof text, "%ld/%d", population, int(whole(cap < room ? cap : room)));
    } else {
        std::snprintf(text, sizeof text, "%ld", whole(read_attribute(player, slot_attributes[slot])));
    }
    return text;
}

void tpnl_inv::draw() {
    if (!render_area || !visible || !active) {
        redraw_level = 0;
        return;
    }
    // The parent's picture goes first: the text has a transparent background, and without this the
    // old digits would show through the new ones. With no player, only this picture remains.
    if (parent) parent->draw_rect(&clipped);
    if (!player) {
        redraw_level = 0;
        return;
    }
    begin_clip(0);
    if (HDC dc = render_area->get_dc("tpnl_inv::draw")) {
        SelectClipRgn(dc, clip_region);
        HFONT old = font_ ? SelectObject(dc, font_) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        for (int slot : {1, 0, 2, 3, 4}) {
            const std::string text = value_text(slot);
            const int vx = x + column(slot), vy = y + row() + 4;
            SIZE size{};
            GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
            // Right-aligned at the column, the shadow one pixel left and down.
            SetTextColor(dc, shadow_color_);
            TextOut(dc, vx - 1 - size.cx, vy + 1, text.c_str(), static_cast<int>(text.size()));
            SetTextColor(dc, text_color_);
            TextOut(dc, vx - size.cx, vy, text.c_str(), static_cast<int>(text.size()));
            // A fixed hit area, whatever the text's width, which get_rollover_help tests. Its
            // bottom is y + 19, or y + 17 at a parent width of 1280.
            rects_[slot] = RECT{vx - 67, vy, vx + 2, vy + 15};
        }
        if (old) SelectObject(dc, old);
        SelectClipRgn(dc, nullptr);
        render_area->release_dc("tpnl_inv::draw");
    }
    // Drawn after the device context is released, under a lock instead. If the lock fails, the
    // values still stand without marks.
    if (marks_on_ && blink_phase_ && mark_shape_ && render_area->lock("tpnl_inv::draw2", 1)) {
        for (int i = 0; i < 6; ++i)
            if (marks_[i])
                mark_shape_->draw(render_area, x + column(mark_slots[i]) - 61, y + row() + 4, 0, nullptr);
        render_area->unlock("tpnl_inv::draw2");
    }
    end_clip();
    redraw_level = 0;
}

int tpnl_inv::handle_idle() {
    panel::handle_idle();
    // Without a game_state callback the panel acts as in state 4, so it still polls.
    const int state = game_state ? game_state() : 4;
    if (state < 4 || state > 7 || !player) return 0;
    // Without a clock, now stays 0 and neither a blink nor a poll comes due.
    const uint32_t now = clock ? clock() : 0;
    // The unsigned difference survives the clock's wrap: from 4294967000 to 454 is 750 ms, so the
    // phase flips.
    if (marks_on_ && now - last_blink_ >= 750) {
        blink_phase_ = blink_phase_ ? 0 : 1;
        last_blink_ = now;
        set_redraw(1);
    }
    if (now - last_poll_ >= uint32_t(poll_interval_)) {
        const int r = update_cost ? update_cost() : -1;
        // A negative cost keeps the interval; otherwise 40 gives 500, 41 gives 750 and 81 gives
        // 1000. It counts from the next poll on.
        if (r >= 0) poll_interval_ = r <= 40 ? 500 : r <= 80 ? 750 : 1000;
        if (values_changed()) {
            cache_values();
            set_redraw(1);
        }
        last_poll_ = now;
    }
    return 0;
}

// Answers 1 anywhere inside the panel, with id 0 between the values. The rectangles come from
// draw, so before the first drawing they are empty and no slot matches.
int tpnl_inv::get_rollover_help(int px, int py, int* object_index, int* extra_value, int* tag_mode,
                                int* string_id, char* text, int size) {
    if (!is_inside(px, py)) return 0;
    const int long_help = long_rollover ? long_rollover() : 0;
    if (tag_mode) *tag_mode = long_help;
    int id = 0;
    for (int slot = 0; slot < slot_count && !id; ++slot) {
        const RECT& r = rects_[slot];
        // Both edges count. Slot 3 gives 42204, or 43204 with long help; a nonzero id ends the
        // loop.
        if (r.right > r.left && px >= r.left && px <= r.right && py >= r.top && py <= r.bottom)
            id = (long_help ? 43201 : 42201) + slot;
    }
    if (string_id) *string_id = id;
    if (object_index) *object_index = id;
    if (extra_value) *extra_value = 0;
    if (text && size > 0) text[0] = 0;
    return 1;
}
