/*
 * Draws a menu picture button by lending the base class another frame: the setters record the lit
 * and hover states and request redraws, shown_frame chooses the frame, and draw places it in
 * state_frames for one base draw, then restores the base frame.
 */
#include "Game/screens/menu_picture_button.h"

void MORAK_Menu_Picture_Button::set_frame(VOK_Shape* shape, int frame) {
    base_frame_ = frame;
    set_state_picture(0, shape, frame);
}

void MORAK_Menu_Picture_Button::set_highlighted(int flag) {
    if (highlighted_ == (flag != 0)) return;
    highlighted_ = flag != 0;
    set_redraw(1);
}

void MORAK_Menu_Picture_Button::set_hovered(int flag) {
    if (hovered_ == (flag != 0)) return;
    hovered_ = flag != 0;
    if (hover_enabled_) set_redraw(1);
}

int MORAK_Menu_Picture_Button::shown_frame() const {
    const bool lit = highlighted_ || (hover_enabled_ && (hovered_ || pressed));
    return lit ? hover_frame_ : base_frame_;
}

void MORAK_Menu_Picture_Button::draw() {
    // The pressed look of a picture button is its next frame; the lit frame stands for it here.
    const int frame = shown_frame();
    const bool pressed_look = (pressed != 0) != (inverted_look != 0);
    // One less cancels the base's step to the next frame: lit frame 5 is stored as 4 and drawn as
    // 5.
    state_frames[state] = static_cast<int16_t>(pressed_look && draw_style == 7 ? frame - 1 : frame);
    pnl_btn::draw();
    state_frames[state] = static_cast<int16_t>(base_frame_);
}
