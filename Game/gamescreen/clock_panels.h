#pragma once
// Two small panels of the game's screens. tpnl_per is a bar whose width shows a percentage (a file
// transfer's progress) with a two-pixel black shadow. tpnl_tim shows the game clock with the speed
// (and the difficulty in a single-player game) or one countdown in its player's colour, outlined.
// It renders its text into an image buffer of its own only when the shown value (a countdown rounded
// up to a multiple of 5), the mode or the style changes, or after a size change, and copies that
// image with palette index 1 as the transparent colour at every other draw; without a buffer it
// writes the text directly.
#include "Engine/panels/panel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VOK_Draw_Area;
class VOK_Game_World;
class VOK_Player;

class tpnl_per : public panel {
  public:
    tpnl_per() = default;
    // Sets the bar up at its full width; construction_failed is set when that fails.
    tpnl_per(VOK_Draw_Area* area, panel* parent, int x, int y, int full_width, int height, int colour);
    // Clamps to 0..100; the panel's width follows (the full width for 0, which draws no bar).
    void set_percent(int percent);
    int get_percent() const { return percent_; }
    void draw() override;

  private:
    int32_t percent_ = 0;
    int32_t full_width_ = 0;
};

class tpnl_tim : public panel {
  public:
    enum {
        mode_none = 0,
        mode_real_time = 1,
        mode_game_time = 2,
        mode_time_limit = 3,
        mode_slot_countdown = 4,
        mode_first_countdown = 5,
        mode_second_countdown = 6
    };
    tpnl_tim();
    ~tpnl_tim() override;
    // Set up over the parent at position and size 0; construction_failed set on failure.
    int setup(VOK_Draw_Area* area, panel* parent);
    using panel::setup;

    // ---- what the clock reads (each may stay unset)
    std::function<uint32_t()> clock;                          // the millisecond clock
    std::function<int(int)> slot_countdown;                   // mode 4: the countdown of a player's slot
    std::function<bool()> single_player;                      // the clock names the difficulty then
    std::function<int()> difficulty;                          // 0 hardest .. 4 easiest
    std::function<uint32_t(const VOK_Player*)> player_colour; // the countdown's text colour
    HFONT font = nullptr;

    // Takes the world and the start time of real-time mode.
    void start_clock(VOK_Game_World* world);
    // A new mode and player (numbers below 1, beyond the world's players or before start_clock: no
    // player). Shown for modes other than 0; a value step follows.
    void set_mode(int mode, int player_number = 0);
    int get_player_number() const;
    VOK_Player* get_player() const { return player_; }
    int get_mode() const { return mode; }
    int get_value() const { return value_; }

    // ---- panel behaviour
    void set_rect(int x, int y, int width, int height) override;
    void get_rect(RECT* out) const override;
    void draw() override;
    int handle_idle() override;

    // The text shown now: buffered, the clock with the speed's name; direct, with the speed factor.
    std::string text(bool buffered) const;
    // Renders into the buffer so far (a check that the image is made only on change).
    int render_count() const { return render_count_; }
    bool has_buffer() const { return buffer_ != nullptr; }
    bool image_valid() const { return image_valid_ != 0; }
    int32_t mode = 0; // 0 nothing, 1 real time, 2 game time, 3 time limit, 4 slot, 5 and 6 countdowns

  private:
    void read_value();
    void render_to_image_buffer();
    void draw_outlined(HDC dc, const std::string& s, int left, int top, int w, int h);
    int style() const { return mode == 1 || mode == 2 ? 1 : 2; }
    int rounded() const { return style() == 1 ? value_ : (value_ + 4) / 5 * 5; }

    int32_t drawn_mode_ = 0, drawn_style_ = 0;
    VOK_Game_World* world_ = nullptr;
    VOK_Player* player_ = nullptr;
    uint32_t start_time_ = 0;
    int32_t value_ = 0, last_value_ = 0, drawn_rounded_ = -1;
    uint32_t text_colour_ = 0xFFFFFF, outline_colour_ = 0;
    std::unique_ptr<VOK_Draw_Area> buffer_;
    HRGN buffer_region_ = nullptr;
    RECT buffer_rect_{0, 0, 0, 0}, source_rect_{0, 0, 0, 0}, dest_rect_{0, 0, 0, 0};
    int32_t image_valid_ = 0, buffer_width_ = -1, buffer_height_ = -1;
    uint8_t rerender_ = 0;
    int render_count_ = 0;
};
