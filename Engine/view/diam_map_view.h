#pragma once
// The mini-map with the mouse: a press (two-button style: the left button; one-button style: the
// right) centres the main view on the tile under it and a drag keeps centring; a release gives the
// order, move or work order of the main view's mouse mode at the tile's centre; with two buttons a
// right click orders the selection there (with shift: a waypoint). It asks the main view's host for
// the game state, the pause and the mouse style; every operation acts only in game states 4 to 7.
#include "Engine/view/diam_map.h"

class VOK_Main_View;
class VOK_Main_View_Host;

class VOK_Diamond_Map_View : public diam_map {
  public:
    VOK_Diamond_Map_View();

    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_drag_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;
    int right_down_action(int x, int y, int ctrl, int shift) override;
    int right_drag_action(int x, int y, int ctrl, int shift) override;
    int right_up_action(int x, int y, int ctrl, int shift) override;

    // The viewing player's order, move and work at the tile under a panel point (its centre).
    virtual int order_at_tile(int x, int y);
    virtual int move_to_tile(int x, int y);
    virtual int work_at_tile(int x, int y);

  protected:
    VOK_Main_View* main() const;
    VOK_Main_View_Host* host() const;
    int game_state() const;
    bool in_mouse_state() const {
        const int s = game_state();
        return s >= 4 && s <= 7;
    }
    bool paused() const;
    bool one_button() const;
    int mouse_mode_now() const;
    void set_mouse_mode(int mode, int value);
    void capture_in_play();
    // The tile under a panel point.
    bool tile_at_point(int x, int y, int* column, int* row) const { return point_to_tile(x, y, column, row, nullptr); }
};
