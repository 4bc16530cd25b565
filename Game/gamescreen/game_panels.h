#pragma once
// The game screen's own panels, in their least form: the resource panel, the clocks and the game-layer
// button (the selected-object panel has its own file). Each keeps the player it shows and what the
// screen sets; their drawing and polling come with their own work.
#include "Engine/panels/panel.h"
#include "Engine/panels/pnl_btn.h"
#include "Game/gamescreen/object_panel.h"

class VOK_Player;

class tpnl_btn : public pnl_btn {
  public:
    using pnl_btn::pnl_btn;
    static constexpr int help_size = 256, long_help_size = 512;
    // The plain look (look value 100): no bevel, the picture alone.
    int32_t look = 0;
    // Buttons near the mini-map that its redraws leave alone.
    int32_t minimap_exclusion = 0;
    // Which of the button's frame looks shows (0 or 1): the blinking of a game button switches it.
    int32_t shown_frame = 0;

    // ---- what a command button carries for its owner
    // 0 no number; 2 the number only above 0; any other value the number always.
    int32_t number_mode = 0;
    int32_t number = 0, second_number = 0;
    int32_t in_use = 0;  // the button holds a command of the current set
    int32_t dimmed = 0;  // drawn dithered with the disabled state
    int32_t help_id = 0, long_help_id = 0;
    int32_t hotkey_source = 0, hotkey_code = 0;
    // Copies at most 255 (511) characters; null empties.
    void set_help_text(const char* text);
    void set_long_help_text(const char* text);
    const char* help_text() const { return help_text_; }
    const char* long_help_text() const { return long_help_text_; }
    void set_number_mode(int mode);
    void set_numbers(int first, int second);
    // Whether the number is drawn: a mode other than 0, and above 0 in mode 2.
    bool shows_number() const { return number_mode != 0 && (number > 0 || number_mode != 2); }
    // The pnl_btn picture, then the number outlined in the top left corner.
    void draw() override;

  private:
    char help_text_[help_size] = {};
    char long_help_text_[long_help_size] = {};
};

class tpnl_inv : public panel {
  public:
    tpnl_inv() { opaque = 1; }
    VOK_Player* player = nullptr;
    void set_player(VOK_Player* p) { player = p; }
};

// A clock: mode 0 hidden, 2 game time, 3 time-limit countdown, 4 a player's countdown, 5 and 6 a
// player's victory countdowns.
class tpnl_tim : public panel {
  public:
    int32_t mode = 0;
    int32_t clock_player = 0;
    void set_mode(int m, int player = 0) {
        mode = m;
        clock_player = player;
        set_active(m != 0);
    }
};
