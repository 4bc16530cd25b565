// The percentage bar and the clock.
#include "Game/gamescreen/clock_panels.h"
#include "Game/gamescreen/object_panel.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/panels/panel_host.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cstdio>

// ---------------------------------------------------------------- the percentage bar

tpnl_per::tpnl_per(VOK_Draw_Area* area, panel* parent_panel, int px, int py, int full_width, int h,
                   int colour)
    : full_width_(full_width) {
    if (!panel::setup(area, parent_panel, px, py, full_width, h, colour)) construction_failed = 1;
}

void tpnl_per::set_percent(int percent) {
    percent_ = std::clamp(percent, 0, 100);
    // The fraction is cut off: a full width of 150 at 33 percent gives 49. At 0 percent the panel
    // keeps its full width and draw leaves the bar out instead.
    const int w = percent_ == 0 ? full_width_ : static_cast<int>(full_width_ * percent_ * 0.01);
    panel::set_rect(x, y, w, height);
    set_redraw(2);
}

void tpnl_per::draw() {
    // Cleared before the test below, so a hidden bar does not hold on to a pending redraw.
    redraw_level = 0;
    if (!render_area || !visible || !active) return;
    begin_clip(0);
    if (percent_ != 0 && render_area->lock("tpnl_per::draw", 1)) {
        // The black shadow two pixels right and down, then the bar over it, both inside the panel.
        render_area->fill_rect(x + 2, y + 2, x + full_width_ - 1, y + height - 1, 0);
        render_area->fill_rect(x, y, x + width - 3, y + height - 3, fill_color);
        render_area->unlock("tpnl_per::draw");
    }
    end_clip();
}

// ---------------------------------------------------------------- the clock

namespace {

std::string clock_string(int id) {
    char buf[256] = {};
    panel::load_string(id, buf, sizeof buf);
    return buf;
}

// A float counter shown as whole units: truncated, NaN as 0, kept within 32 bits.
int clock_whole(float v) {
    // Only NaN differs from itself. It has to be caught first, since clamp would let it through
    // and casting it to int is undefined.
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2 to the 31st; 2147483647 would round up to 2147483648
    // as a float and overflow the cast.
    return static_cast<int>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

} // namespace

tpnl_tim::tpnl_tim() {
    if (VOK_Panel_Host* host = VOK_Panel_Host::installed)
        if (VOK_Font_Info* f = host->get_font(11)) font = f->font;
}

tpnl_tim::~tpnl_tim() {
    // A GDI region does not free itself, unlike the buffer beside it, which a unique_ptr holds.
    if (buffer_region_) DeleteObject(buffer_region_);
}

int tpnl_tim::setup(VOK_Draw_Area* area, panel* parent_panel) {
    // The panel begins with an empty rectangle; its real size, and the image buffer with it, come
    // from set_rect.
    if (!panel::setup(area, parent_panel, 0, 0, 0, 0, 0)) {
        construction_failed = 1;
        return 0;
    }
    return 1;
}

void tpnl_tim::start_clock(VOK_Game_World* world) {
    world_ = world;
    // read_value subtracts this from the same source, so the clock function has to be in place
    // before the start and stay the same afterwards.
    start_time_ = clock ? clock() : timeGetTime();
}

int tpnl_tim::get_player_number() const {
    return player_ ? player_->number : 0;
}

void tpnl_tim::set_mode(int new_mode, int player_number) {
    // A number beyond the world's players, or any before the clock started, names no player.
    VOK_Player* p = world_ && player_number >= 1 && player_number < world_->get_player_count()
                        ? world_->get_player(player_number)
                        : nullptr;
    // A fresh clock is in mode 0 but shown: mode 0 asked again still hides it.
    if (new_mode == mode && p == player_ && (active != 0) == (mode != 0)) return;
    mode = new_mode;
    player_ = p;
    text_colour_ = p && player_colour ? player_colour(p) : 0xFFFFFF;
    outline_colour_ = 0;
    set_active(mode != 0);
    set_redraw(1);
    if (parent) parent->set_redraw(1);
    // Reads the new mode's value at once, so that the next draw does not show the number of the
    // former mode.
    handle_idle();
}

void tpnl_tim::read_value() {
    // Either cast gives null for a world or player of another type, and the modes that need the
    // derived fields then show 0.
    auto* game = dynamic_cast<MORAK_World*>(world_);
    auto* p = dynamic_cast<MORAK_Player*>(player_);
    switch (mode) {
    case 1: {
        const uint32_t now = clock ? clock() : timeGetTime();
        // The unsigned difference stays right when the millisecond count wraps: a start of
        // 4294967000 and a now of 1704 are 2000 ms apart, shown as 2.
        value_ = static_cast<int>((now - start_time_) / 1000);
        break;
    }
    case 2:
        value_ = world_ ? static_cast<int>(world_->world_time / 1000) : 0;
        break;
    case 3:
        value_ = game ? clock_whole(game->time_left) : 0;
        break;
    case 4:
        value_ = player_ && slot_countdown ? slot_countdown(player_->number) : 0;
        break;
    case 5:
    case 6: {
        // Modes 5 and 6 read timers 0 and 1. A timer of exactly -1 counts as not set and shows 0,
        // as a missing player does.
        const float v = p ? p->victory_timers[mode - 5] : -1.0f;
        value_ = v == -1.0f ? 0 : clock_whole(v);
        break;
    }
    default:
        break;
    }
}

int tpnl_tim::handle_idle() {
    panel::handle_idle();
    if (mode == 0) return 0;
    read_value();
    // Idle steps come far more often than the whole number changes, so a redraw is asked for only
    // when it does.
    if (value_ != last_value_) {
        set_redraw(1);
        if (parent) parent->set_redraw(1);
        last_value_ = value_;
    }
    return 0;
}

// Style 1 gives hours, minutes and seconds with the game speed; other styles put a number into a
// language string. The buffered form names the speed and, in single player, the difficulty, while
// the unbuffered one writes the speed as a number.
std::string tpnl_tim::text(bool buffered) const {
    char out[300];
    if (style() == 1) {
        const long v = value_;
        // For 3725 this gives h = 1, m = 62 - 60 = 2 and s = 5, shown as 01:02:05.
        long h = v / 3600, m = v / 60 - 60 * h;
        const long s = v % 60;
        if (v < 60) h = m = 0;
        const float speed = world_ ? world_->game_speed : 1.0f;
        if (!buffered) {
            std::snprintf(out, sizeof out, "%02ld:%02ld:%02ld (%3.1f)", h, m, s, static_cast<double>(speed));
            return out;
        }
        std::string name;
        // Exact comparison works here because 1, 1.5 and 2 have exact float values. Speeds above 2
        // are written as numbers, such as 3.0.
        if (speed == 1.0f)
            name = clock_string(13101);
        else if (speed == 1.5f)
            name = clock_string(13102);
        else if (speed == 2.0f)
            name = clock_string(13103);
        else if (speed > 2.0f) {
            char f[32];
            std::snprintf(f, sizeof f, "%3.1f", static_cast<double>(speed));
            name = f;
        }
        if (single_player && single_player()) {
            // The clamp keeps the string id below within 11216 to 11220.
            const int d = difficulty ? std::clamp(difficulty(), 0, 4) : 0;
            std::snprintf(out, sizeof out, "%02ld:%02ld:%02ld (%s) (%s)", h, m, s, name.c_str(),
                          clock_string(11216 + d).c_str());
        } else {
            std::snprintf(out, sizeof out, "%02ld:%02ld:%02ld (%s)", h, m, s, name.c_str());
        }
        return out;
    }
    // Modes 3 to 6 take strings 11300 to 11303, so mode 5 takes 11302; the clamp sends other modes
    // to the nearer end.
    const std::string format = clock_string(11300 + std::clamp(static_cast<int>(mode), 3, 6) - 3);
    // The loaded text serves as a printf format, and a wrong placeholder would make snprintf read
    // an argument that was not passed; the bare number is shown instead.
    if (!tpnl_format_takes_one(format, 'd')) return std::to_string(rounded() / 10);
    // The language format takes one integer (the content builder checks its signature).
    std::snprintf(out, sizeof out, format.c_str(), rounded() / 10);
    return out;
}

void tpnl_tim::draw_outlined(HDC dc, const std::string& s, int left, int top, int w, int h) {
    const UINT flags = DT_SINGLELINE | DT_NOPREFIX | (style() == 1 ? DT_LEFT : DT_RIGHT);
    if (font) SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const int n = static_cast<int>(s.size());
    // The outline: the text one pixel off in each diagonal, then the text in its colour.
    SetTextColor(dc, outline_colour_);
    // All four rectangles and the middle one below are w - 3 wide and h - 3 high, so right-aligned
    // text shifts by the same pixels as left-aligned text and the outline stays even.
    const RECT around[4] = {{left, top, left + w - 3, top + h - 3},
                            {left, top + 2, left + w - 3, top + h - 1},
                            {left + 2, top, left + w - 1, top + h - 3},
                            {left + 2, top + 2, left + w - 1, top + h - 1}};
    for (RECT r : around)
        DrawText(dc, s.c_str(), n, &r, flags);
    SetTextColor(dc, text_colour_);
    RECT r{left + 1, top + 1, left + w - 2, top + h - 2};
    DrawText(dc, s.c_str(), n, &r, flags);
}

void tpnl_tim::set_rect(int px, int py, int w, int h) {
    panel::set_rect(px, py, w, h);
    // The buffer is remade when it is too small, or when its old width would reach the right edge
    // of the drawing area; otherwise a shrunken clock keeps its larger buffer.
    if (render_area && render_area->system &&
        (buffer_width_ < width || buffer_height_ < height || x + buffer_width_ >= render_area->width)) {
        if (buffer_region_) DeleteObject(buffer_region_);
        buffer_region_ = nullptr;
        // If no new buffer can be made, buffer_ stays null and the sizes become -1, so that draw
        // writes the text directly and a later call tries again.
        buffer_.reset();
        auto b = std::make_unique<VOK_Draw_Area>("time message panel", 0);
        if (width > 0 && height > 0 && b->init(render_area->system, width, height, 0, 0)) {
            buffer_ = std::move(b);
            buffer_rect_ = RECT{0, 0, width - 1, height - 1};
            buffer_region_ = CreateRectRgn(0, 0, width - 1, height - 1);
            buffer_width_ = width, buffer_height_ = height;
        }
    }
    if (buffer_)
        source_rect_ = buffer_rect_;
    else
        buffer_width_ = buffer_height_ = -1;
    // Needed even when the buffer was kept, because dest_rect_ is only brought up to date by
    // rendering and would still name the old place.
    rerender_ = 1;
    set_redraw(1);
}

void tpnl_tim::get_rect(RECT* out) const {
    if (!out) return;
    // While an image is in use this is where it was last rendered, which trails set_rect until the
    // next rendering.
    if (image_valid_ && buffer_ && active && visible)
        *out = dest_rect_;
    else
        panel::get_rect(out);
}

void tpnl_tim::render_to_image_buffer() {
    if (!buffer_) return;
    // Wiped first, or the former digits would remain under the new ones.
    PtrClear(buffer_.get(), &buffer_rect_, 1);
    HDC dc = buffer_->get_dc("tpnl_tim::render_to_image_buffer");
    if (!dc) return; // the image stays as it was
    SelectClipRgn(dc, buffer_region_);
    draw_outlined(dc, text(true), 0, 0, width, height);
    SelectClipRgn(dc, nullptr);
    buffer_->release_dc("tpnl_tim::render_to_image_buffer");
    source_rect_ = buffer_rect_;
    dest_rect_ = RECT{x, y, x + width - 1, y + height - 1};
    // Notes what the image now shows; draw compares against these to tell when it is out of date.
    drawn_mode_ = mode, drawn_style_ = style(), drawn_rounded_ = rounded();
    image_valid_ = 1;
    ++render_count_;
}

void tpnl_tim::draw() {
    redraw_level = 0;
    if (!render_area || !visible || !active) return;
    begin_clip(0);
    if (buffer_) {
        if (rounded() != drawn_rounded_ || mode != drawn_mode_ || style() != drawn_style_ || rerender_) {
            render_to_image_buffer();
            if (rerender_) {
                // After a size change the clock stays blank until the next draw copies the new image.
                rerender_ = 0;
                end_clip();
                return;
            }
        }
        if (image_valid_) {
            // Colour keying is on for this one copy and switched off again right after it.
            buffer_->set_colour_key(1, 1);
            buffer_->copy_to(render_area, dest_rect_.left, dest_rect_.top, &source_rect_, 1);
            buffer_->set_colour_key(0, 1);
            end_clip();
            return;
        }
    }
    // Reached without a buffer or a valid image: the text goes straight onto the drawing area at
    // the panel's own position, cut to its clip region.
    if (HDC dc = render_area->get_dc("tpnl_tim::draw")) {
        SelectClipRgn(dc, clip_region);
        draw_outlined(dc, text(false), x, y, width, height);
        SelectClipRgn(dc, nullptr);
        render_area->release_dc("tpnl_tim::draw");
    }
    end_clip();
}
