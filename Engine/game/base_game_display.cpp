// Cursor, wait state, pause, display size, mouse mode and access to the world's players.
#include <cstdio>

#include "Engine/comm/comm_handler.h"
#include "Engine/game/base_game.h"
#include "Engine/game/startup_record.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/panels/panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Platform/display.h"
#include "Platform/window.h"

namespace {
// Windows cursor in use: the custom pointer is off, or the Windows cursor mode is on.
bool uses_windows_cursor(const VOK_Base_Game& g) {
    return !g.custom_pointer || g.windows_cursor_mode;
}
} // namespace

// The cursor_shown test makes repeated calls harmless, but calls are not counted: one hide_cursor
// undoes any number of shows. Either the Windows cursor or the drawn pointer is shown, as
// uses_windows_cursor decides at that moment.
void VOK_Base_Game::show_cursor() {
    if (cursor_shown) return;
    if (uses_windows_cursor(*this))
        SetCursor(cursor);
    else if (mouse_pointer)
        mouse_pointer->show();
    cursor_shown = 1;
}

void VOK_Base_Game::hide_cursor() {
    if (!cursor_shown) return;
    if (uses_windows_cursor(*this))
        SetCursor(nullptr);
    else if (mouse_pointer)
        mouse_pointer->hide();
    cursor_shown = 0;
}

// Without a custom pointer the flag is overridden and the mode stays 1. Both branches first switch
// off the pointer that is going out of use, then apply cursor_shown to the other one, so a hidden
// cursor stays hidden across the switch and the two are not shown together.
void VOK_Base_Game::set_windows_cursor_mode(int flag) {
    windows_cursor_mode = custom_pointer ? flag : 1;
    if (uses_windows_cursor(*this)) {
        if (mouse_pointer) mouse_pointer->hide();
        SetCursor(cursor_shown ? cursor : nullptr);
    } else {
        SetCursor(nullptr);
        if (mouse_pointer) {
            if (cursor_shown)
                mouse_pointer->show();
            else
                mouse_pointer->hide();
        }
    }
}

// The cursor is stored even while hidden or while the custom pointer is in use, so that
// show_cursor or a mode change can apply it later. A null c clears cursor but leaves last_cursor
// at the last real one.
void VOK_Base_Game::set_cursor(plat_cursor* c) {
    cursor = c;
    if (c) last_cursor = c;
    if (cursor_shown && uses_windows_cursor(*this)) SetCursor(c);
}

void VOK_Base_Game::set_pointer_shape(int index) {
    if (mouse_pointer) mouse_pointer->set_cursor(index);
}

// Full screen keeps the screen position; in a window the result is relative to the client area of
// main_window.
void VOK_Base_Game::get_cursor_pos(POINT* point) {
    if (!point) return;
    GetCursorPos(point);
    if (!startup_record->full_screen && main_window) {
        ScreenToClient(main_window, point);
        // A position left of or above the client area can arrive as a wrapped 16-bit value: 65530
        // becomes -6 here.
        if (point->x > 60000) point->x -= 65536;
        if (point->y > 60000) point->y -= 65536;
    }
}

// Waits do not nest: a single end_wait restores input however often this ran. While the cursor is
// hidden, its stored shape is left alone.
void VOK_Base_Game::begin_wait() {
    if (cursor_shown) set_cursor(LoadCursor(nullptr, IDC_WAIT));
    panel_system().disable_input();
    input_enabled = 0;
    if (input_blocking_window) {
        // Any capture held so far is dropped first, then mouse input is directed to the blocking
        // window until end_wait lets go.
        ReleaseCapture();
        SetCapture(input_blocking_window);
    }
}

void VOK_Base_Game::end_wait() {
    if (input_blocking_window && GetCapture()) ReleaseCapture();
    panel_system().enable_input();
    input_enabled = 1;
    // The arrow is set whatever cursor was in use before the wait, since begin_wait does not save
    // it.
    if (cursor_shown) set_cursor(LoadCursor(nullptr, IDC_ARROW));
}

// The pause state itself lives in comm_handler. The editor always reports 0, and a single-player
// game does so too unless force is nonzero.
int VOK_Base_Game::is_paused(int force) const {
    if (game_state == VOK_STATE_EDITOR) return 0;
    if (is_single_player() && !force) return 0;
    return comm_handler ? comm_handler->is_paused() : 0;
}

void VOK_Base_Game::toggle_pause() {
    if (comm_handler) comm_handler->toggle_pause();
    if (world) world->pause_flag = 1;
    if (frame_log && auto_paused)
        std::fprintf(frame_log, "Auto paused at game time %lu\n",
                     static_cast<unsigned long>(world ? world->world_time : 0));
}

// The handler is asked directly, because is_paused without force would report 0 in single player.
// toggle_pause only flips the state, so the call must be skipped when the wanted state already
// holds. Both sides are compared as true or false, so on = 5 matches a state of 1. pause_state
// keeps the value from before the flip.
void VOK_Base_Game::set_pause(int on, int reason) {
    pause_state = game_state == VOK_STATE_EDITOR ? 0 : (comm_handler ? comm_handler->is_paused() : 0);
    if ((pause_state != 0) == (on != 0)) return;
    pause_reason = on ? reason : 0;
    toggle_pause();
}

void VOK_Base_Game::use_game_display_size() {
    // Set before the size changes, so that set_screen_size knows whether a new game size must take
    // effect at once.
    game_size_in_use = 1;
    set_display_size(startup_record->screen_width, startup_record->screen_height);
}

void VOK_Base_Game::use_menu_display_size() {
    game_size_in_use = 0;
    set_display_size(startup_record->menu_width, startup_record->menu_height);
}

// The size is always recorded, but while the menu size is in use it waits for the next
// use_game_display_size.
void VOK_Base_Game::set_screen_size(int width, int height) {
    startup_record->screen_width = width;
    startup_record->screen_height = height;
    if (game_size_in_use) set_display_size(width, height);
}

void VOK_Base_Game::set_graphics_detail(int level) {
    vok_process_settings.graphics_detail_level = level;
    startup_record->graphics_detail = static_cast<short>(level);
    // Level 1 gives 0 here, levels 2 and 3 give 1.
    vok_process_settings.high_detail = level >= 2 ? 1 : 0;
}

int VOK_Base_Game::get_graphics_detail() const {
    return startup_record->graphics_detail;
}

// Each early return leaves the recorded window size and the status panel as they were; only a
// completed change reaches the lines at the end.
void VOK_Base_Game::set_display_size(int width, int height) {
    if (!draw_system || !back_buffer_area) return;
    if (back_buffer_area->width == width && back_buffer_area->height == height) return;
    if (draw_system->display == VOK_Draw_System::display_full_screen) {
        SetCursor(nullptr);
        // The pointer gives up its surfaces before the display mode changes beneath them.
        if (mouse_pointer) mouse_pointer->release_surfaces();
        if (!draw_system->set_display_size(width, height, 8)) return;
        draw_system->check_surfaces();
        draw_system->clear_restored_flags();
        // back_buffer_area mirrors the drawing system's own back buffer, so it is read again after
        // each resize in case that object was replaced.
        back_buffer_area = draw_system->back_buffer;
        request_full_redraw();
        pointer_reset = 1;
    } else {
        // A desktop width of 0 or less skips the check. Only the width is compared, not the
        // height.
        const int desktop_width = plat_desktop_width();
        // A window larger than the desktop would not fit; the request is ignored.
        if (desktop_width > 0 && desktop_width < width) return;
        if (!draw_system->set_display_size(width, height, 8)) return;
        back_buffer_area = draw_system->back_buffer;
        if (main_window) plat_set_window_size(main_window, width, height);
        request_full_redraw();
        pointer_reset = 1;
    }
    startup_record->window_width = width;
    startup_record->window_height = height;
    // Rebuilt at the new size when next shown.
    panel_system().delete_panel("Status Screen");
}

void VOK_Base_Game::request_full_redraw() {
    full_redraw = 1;
    panel_system().mark_all_changed();
}

// Numbers outside the world's range are ignored: with three players, 0 to 2 are accepted. The
// range test comes before the narrowing to 16 bits.
void VOK_Base_Game::set_current_player(int player) {
    if (!world || player < 0 || player >= world->get_player_count()) return;
    world->viewed_player = static_cast<int16_t>(player);
}

VOK_Player* VOK_Base_Game::get_current_player() const {
    return world ? world->get_viewed_player() : nullptr;
}

VOK_Player* VOK_Base_Game::get_player(int number) const {
    return world ? world->get_player(number) : nullptr;
}

// The flag is cut to 8 bits, so 256 would arrive as 0; pass 0 or 1.
void VOK_Base_Game::set_map_all_visible(int flag) {
    if (world) world->set_explore_all(static_cast<uint8_t>(flag));
}

void VOK_Base_Game::set_map_fog(int flag) {
    if (world) world->set_fog_of_war(static_cast<uint8_t>(flag));
}

void VOK_Base_Game::stop_world_sounds() {
    if (world) world->stop_all_sounds();
}

// Returns 0 without a world, and then the three outputs are not written.
int VOK_Base_Game::sum_player_totals(int32_t* a, int32_t* b, int32_t* c) const {
    if (!world) return 0;
    world->sum_player_totals(a, b, c);
    return 1;
}

// Takes the address of the caller's pointer so it can be cleared as well, which makes a second
// call harmless.
void VOK_Base_Game::delete_panel(panel** p) {
    if (!p || !*p) return;
    delete *p;
    *p = nullptr;
}
