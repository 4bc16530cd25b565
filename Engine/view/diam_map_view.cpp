// The mini-map's mouse: centring drags and orders at a tile.
#include "Engine/view/diam_map_view.h"

#include "Engine/view/main_view.h"
#include "Engine/world/player.h"

// Turns presses, drags and releases on the mini-map into view centring or orders for the player's
// selection. A press starts a centring drag or just takes the capture; its release first ends a
// running drag, and only without one gives an order, leaves a mode or clears the selection. The
// mode, pause and button style are read afresh on each call through main() and host(). With no
// main view the fallbacks are state 4, not paused, two buttons and the panel's own mouse_mode, so
// the mouse handling still runs.
VOK_Diamond_Map_View::VOK_Diamond_Map_View() {
    drag_threshold = 0;
}

VOK_Main_View* VOK_Diamond_Map_View::main() const {
    return dynamic_cast<VOK_Main_View*>(main_view);
}

VOK_Main_View_Host* VOK_Diamond_Map_View::host() const {
    VOK_Main_View* m = main();
    return m ? m->host : nullptr;
}

int VOK_Diamond_Map_View::game_state() const {
    VOK_Main_View_Host* h = host();
    return h ? h->game_state() : 4;
}

bool VOK_Diamond_Map_View::paused() const {
    VOK_Main_View_Host* h = host();
    return h && h->is_paused(false);
}

bool VOK_Diamond_Map_View::one_button() const {
    VOK_Main_View* m = main();
    return m && m->settings.mouse_style == 1;
}

int VOK_Diamond_Map_View::mouse_mode_now() const {
    VOK_Main_View* m = main();
    return m ? m->options.mouse_mode : mouse_mode;
}

// The main view goes first because mouse_mode_now() reads its mode whenever it exists; the local
// copy only counts without one.
void VOK_Diamond_Map_View::set_mouse_mode(int mode, int value) {
    if (VOK_Main_View* m = main()) m->set_mouse_mode(mode, value);
    mouse_mode = mode;
}

// State 5 is left out: a press there is accepted but takes no capture.
void VOK_Diamond_Map_View::capture_in_play() {
    const int s = game_state();
    if (s == 4 || s == 6 || s == 7) capture_mouse();
}

int VOK_Diamond_Map_View::handle_mouse_down(int button, int px, int py, int ctrl, int shift) {
    int c = 0, r = 0;
    // A press off the tiles is refused, except while the capture is held, when it must still reach
    // the panel.
    if (!holds_capture && !tile_at_point(px, py, &c, &r)) return 0;
    return panel::handle_mouse_down(button, px, py, ctrl, shift);
}

int VOK_Diamond_Map_View::left_down_action(int px, int py, int, int) {
    if (!in_mouse_state() || paused()) return 0;
    const int m = mouse_mode_now();
    // In these modes, and with one button, the left press must not move the view, so it only takes
    // the capture.
    if (m == 109 || m == 111 || m == 125 || (m >= 130 && m <= 136) || one_button()) {
        capture_in_play();
        return 1;
    }
    start_drag(px, py);
    return 1;
}

int VOK_Diamond_Map_View::left_drag_action(int px, int py, int, int) {
    if (!in_mouse_state()) return 0;
    // A pause that begins during a drag ends it here, on the next mouse move.
    if (paused()) {
        if (dragging) end_drag();
        release_mouse();
        return 0;
    }
    if (dragging) {
        drag(px, py);
        return 1;
    }
    return 0;
}

int VOK_Diamond_Map_View::right_drag_action(int px, int py, int ctrl, int shift) {
    return left_drag_action(px, py, ctrl, shift);
}

int VOK_Diamond_Map_View::left_up_action(int px, int py, int, int) {
    if (!in_mouse_state()) return 0;
    if (dragging) {
        end_drag();
        return 1;
    }
    release_mouse();
    int c = 0, r = 0;
    // Reached only when no drag was running. A release off the tiles gives no order and leaves the
    // mode as it is.
    if (paused() || game_state() == 5 || !tile_at_point(px, py, &c, &r)) return 0;
    switch (mouse_mode_now()) {
    case 0:
        return one_button() ? order_at_tile(px, py) : 0;
    case 4:
        move_to_tile(px, py);
        return 1;
    case 5:
        work_at_tile(px, py);
        return 1;
    default:
        return 0;
    }
}

int VOK_Diamond_Map_View::right_down_action(int px, int py, int, int) {
    if (!in_mouse_state() || paused()) return 0;
    if (one_button())
        start_drag(px, py);
    else
        capture_in_play();
    return 1;
}

int VOK_Diamond_Map_View::right_up_action(int px, int py, int, int shift) {
    if (!in_mouse_state()) return 0;
    if (dragging) {
        end_drag();
        return 1;
    }
    release_mouse();
    if (paused() || (pressed_button != 1 && pressed_button != 2)) return 0;
    const int state = game_state();
    if (!one_button()) {
        if (mouse_mode_now() != 0 || state == 5) return 0;
        int c = 0, r = 0;
        // With shift the release counts as handled even if no waypoint was sent.
        if (shift) {
            if (player && tile_at_point(px, py, &c, &r)) player->command_group_waypoint(float(c) + 0.5f, float(r) + 0.5f);
            return 1;
        }
        return order_at_tile(px, py);
    }
    // One button from here: a right click first leaves the current mode, and only a click in mode
    // 0 clears the selection.
    if (state == 7) return 0;
    if (mouse_mode_now() != 0)
        set_mouse_mode(0, 0);
    else if (player)
        player->clear_selection();
    return 0;
}

int VOK_Diamond_Map_View::order_at_tile(int px, int py) {
    int c = 0, r = 0;
    if (!player || !tile_at_point(px, py, &c, &r)) return 0;
    // Half a tile is added to aim at the centre: column 12, row 7 becomes 12.5, 7.5.
    return player->command_order_selection(nullptr, float(c) + 0.5f, float(r) + 0.5f) ? 1 : 0;
}

int VOK_Diamond_Map_View::move_to_tile(int px, int py) {
    int c = 0, r = 0;
    bool sent = false;
    if (player && tile_at_point(px, py, &c, &r))
        sent = player->command_move_selection(nullptr, float(c) + 0.5f, float(r) + 0.5f);
    // The mode ends even when no order was sent, so a failed click does not leave the move mode
    // on.
    set_mouse_mode(0, 0);
    return sent ? 1 : 0;
}

int VOK_Diamond_Map_View::work_at_tile(int px, int py) {
    int c = 0, r = 0;
    bool sent = false;
    if (player && tile_at_point(px, py, &c, &r))
        sent = player->command_task_selection(nullptr, float(c) + 0.5f, float(r) + 0.5f);
    set_mouse_mode(0, 0);
    return sent ? 1 : 0;
}
