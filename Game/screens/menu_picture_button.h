#pragma once
// A picture button of the main menu: one frame of a shape drawn without a bevel, a second frame
// while the pointer is over it (or while it is lit, for the page being shown).
#include "Engine/panels/pnl_btn.h"

class MORAK_Menu_Picture_Button : public pnl_btn {
  public:
    MORAK_Menu_Picture_Button() = default;
    void set_frame(VOK_Shape* shape, int frame);
    void set_hover_frame(int frame) { hover_frame_ = frame; }
    void enable_hover_frame(int flag) { hover_enabled_ = flag != 0; }
    // Lit: keeps its hover frame without the pointer (default off).
    void set_highlighted(int flag);
    int is_highlighted() const { return highlighted_ ? 1 : 0; }
    // The game screen's buttons test against its overlapping panel; a menu has none, so nothing to
    // switch off here.
    void clear_overlap_check() {}
    // The pointer is over the button (1) or not (0); redraws on a change.
    void set_hovered(int flag);
    int shown_frame() const;
    void draw() override;

  private:
    int base_frame_ = 0;
    int hover_frame_ = 0;
    bool hover_enabled_ = false;
    bool highlighted_ = false;
    bool hovered_ = false;
};
