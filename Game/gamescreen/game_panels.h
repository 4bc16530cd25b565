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
    // The plain look (look value 100): no bevel, the picture alone.
    int32_t look = 0;
    // Buttons near the mini-map that its redraws leave alone.
    int32_t minimap_exclusion = 0;
    // Which of the button's frame looks shows (0 or 1): the blinking of a game button switches it.
    int32_t shown_frame = 0;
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
