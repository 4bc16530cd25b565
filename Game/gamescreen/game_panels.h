#pragma once
// The game screen's own panels, in their least form: the resource panel, the clocks and the game-layer
// button (the selected-object panel has its own file). Each keeps the player it shows and what the
// screen sets; their drawing and polling come with their own work.
#include "Engine/panels/panel.h"
#include "Engine/panels/pnl_btn.h"
#include "Game/gamescreen/clock_panels.h"
#include "Game/gamescreen/object_panel.h"

#include <functional>
#include <memory>
#include <string>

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

// The resource bar's values: the viewing player's carbon, food, nova, metal and population over the
// bar's own picture, with a blinking mark over a value while buildings wait for it. It reads the
// player's attributes once per poll interval (500, 750 or 1000 ms by the cost of the game's updates in
// a single-player game) and redraws only when a shown value or the blink changed. There is at most one:
// tpnl_inv_instance names it while it lives.
class VOK_Shape;

class tpnl_inv : public panel {
  public:
    static constexpr int slot_count = 5, mark_count = 7;
    tpnl_inv();
    ~tpnl_inv() override;
    using panel::setup;
    // Sets the panel up on the area over the parent; 0 (construction_failed set) when that fails.
    int setup(VOK_Draw_Area* area, panel* parent, HFONT font, VOK_Player* player);
    void set_player(VOK_Player* p);
    void set_colors(COLORREF text, COLORREF shadow);
    // Mark 0 housing and 1 population cap (over the population), 2 food, 3 carbon, 4 metal, 5 nova,
    // 6 without an icon; other indexes are ignored.
    void set_shortage(int index, int on);
    int marks_on() const { return marks_on_; }
    int blink_phase() const { return blink_phase_; }
    int poll_interval() const { return poll_interval_; }
    // The text of a slot (0 carbon, 1 food, 2 nova, 3 metal, 4 population) as drawn.
    std::string value_text(int slot) const;
    // The x offset of a slot's right edge for the parent's width, and the y offset of the values.
    int column(int slot) const;
    int row() const;
    // The hit rectangle of a slot, set by drawing.
    const RECT& value_rect(int slot) const { return rects_[slot]; }

    void draw() override;
    int handle_idle() override;
    int get_help_info(char*, int, int*, int, int) override { return 0; }
    int get_rollover_help(int x, int y, int* object_index, int* extra_value, int* tag_mode, int* string_id,
                          char* text, int size) override;

    // What the panel asks of the game: the millisecond clock, the game state, the long rollover
    // setting, and the cost ratio of the game's updates (-1 in a multiplayer game: the interval stays).
    std::function<uint32_t()> clock;
    std::function<int()> game_state;
    std::function<int()> long_rollover;
    std::function<int()> update_cost;

    VOK_Player* player = nullptr;

  private:
    void cache_values();
    bool values_changed() const;
    float cached_[6] = {}; // attributes 0, 1, 2, 3, 11 and 4
    uint32_t last_poll_ = 0, last_blink_ = 0;
    int poll_interval_ = 500;
    HFONT font_ = nullptr;
    COLORREF text_color_ = RGB(255, 255, 255), shadow_color_ = RGB(0, 0, 0);
    uint8_t marks_[mark_count] = {};
    uint8_t marks_on_ = 0, blink_phase_ = 0;
    RECT rects_[slot_count] = {};
    std::unique_ptr<VOK_Shape> mark_shape_;
};

extern tpnl_inv* tpnl_inv_instance;

