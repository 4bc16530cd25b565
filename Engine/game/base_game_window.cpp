// The main window, the message loop, the window procedure, the idle step and the paint.
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/game/base_game.h"
#include "Engine/game/seat_leaving.h"
#include "Engine/game/startup_record.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/panels/panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/sound/music_player.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Platform/clock.h"
#include "Platform/display.h"
#include "Platform/window.h"

int VOK_Base_Game::editor_flag = 0;

namespace {
constexpr uint32_t palette_service_interval = 250;
constexpr uint32_t statistics_interval = 1000;
constexpr int status_screen_link_level = 5;
constexpr int resign_link_level = 13;
constexpr int comm_update_players = 6061;
constexpr int comm_status_left = 6068;

// Window style bits the object remembers after a display size change.
constexpr int style_popup = 1;
constexpr int style_caption = 2;

// A 16-bit client coordinate; halves above 60000 are negative (the pointer left the window).
int client_coordinate(uint32_t half) {
    // 65535 becomes -1 and 60001 becomes -5535, while 60000 stays as it is.
    return half > 60000 ? static_cast<int>(half) - 65536 : static_cast<int>(half);
}

// Milliseconds since `start` into the category.
struct Stage_Timer {
    VOK_Base_Game& game;
    int category;
    // Filled by its default initializer, so `Stage_Timer t{*this, 5}` starts the clock where it is
    // declared.
    uint32_t start = timeGetTime();
    // The time is booked when the scope ends, so an early return inside a stage is still counted.
    ~Stage_Timer() { game.add_timing(category, timeGetTime() - start); }
};
} // namespace

int VOK_Base_Game::register_window_class() {
    // There are no window classes here: the window gets its procedure and class styles when it is
    // made. A previous instance never exists.
    return 1;
}

int VOK_Base_Game::create_main_window() {
    VOK_Startup_Record* r = startup_record;
    const int screen_width = plat_desktop_width();
    const bool whole_screen = r->full_screen != 0;
    // Full screen gives a popup style and a window gives a caption style; the platform call below
    // receives the same choice as a flag.
    window_style = whole_screen ? style_popup : style_caption;
    (void)screen_width;
    main_window = plat_create_window(r->window_title, r->window_width, r->window_height, whole_screen);
    if (!main_window) return 0;
    // The styles and the procedure are attached after creation, so messages reach window_proc only
    // from here on.
    plat_set_window_class_style(main_window, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS);
    plat_set_window_proc(main_window, &VOK_Base_Game::static_window_proc);
    // Only a full-screen window is shown and focused here; a windowed one is left for a later step
    // to show.
    if (whole_screen) {
        ShowWindow(main_window, r->show_command);
        UpdateWindow(main_window);
        SetFocus(main_window);
    }
    panel_system().disable_ime();
    return 1;
}

// Runs until WM_QUIT, in one of two ways chosen anew for each message. Polling calls handle_idle
// whenever the queue is empty; otherwise the loop sleeps in GetMessage, and idle work happens only
// when a message such as WM_TIMER or WM_MOUSEMOVE brings it.
int VOK_Base_Game::run() {
    MSG msg{};
    for (;;) {
        // The editor flag and harness_poll force polling. Otherwise the program must be active, in
        // the menus or a running game, and not held by a paused comm handler.
        const bool poll = editor_flag || harness_poll ||
                          (app_active && (game_state == VOK_STATE_MENUS || game_state == VOK_STATE_RUNNING) &&
                           (!comm_handler || !comm_handler->is_paused()));
        if (poll) {
            if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                handle_idle();
                // The queue is empty: give the machine a moment instead of spinning flat out.
                plat_sleep(1);
                continue;
            }
            // PeekMessage hands WM_QUIT over like any other message, so it has to be tested for;
            // GetMessage reports it through its return value.
            if (msg.message == WM_QUIT) break;
            // A 0 from pre_translate_message means the message is used up and must not be
            // dispatched. The blocking branch does not ask it.
            if (pre_translate_message(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        } else {
            // 0 means WM_QUIT and -1 an error; both end the loop.
            if (GetMessage(&msg, nullptr, 0, 0) <= 0) break;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // For WM_QUIT, wParam is the code given to PostQuitMessage, which on_destroy sets to 0.
    return static_cast<int>(msg.wParam);
}

LRESULT VOK_Base_Game::static_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The platform calls a plain function, so the object is reached through vok_game; while there
    // is none, messages are answered with 0.
    return vok_game ? vok_game->window_proc(window, message, wParam, lParam) : 0;
}

// Offers each message to the music player, then to the current screen, then to the game's own
// handler. A case that ends in break goes on to DefWindowProc at the bottom.
LRESULT VOK_Base_Game::window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (music_player) music_player->handle_message(window, message, wParam, lParam);
    LRESULT screen_answer = 0;
    if (panel* screen = panel_system().get_current_screen()) {
        screen_answer = screen->handle_message(window, message, wParam, lParam);
        // A screen that answers ends the message there. Mouse moves and timer ticks go on
        // regardless, because the cases below use them for the pointer and the idle step.
        if (screen_answer && message != WM_MOUSEMOVE && message != WM_TIMER) return screen_answer;
    }
    // A handler's 0 returns the screen's answer; non-zero lets the default processing run.
    auto handled = [&](LRESULT r) {
        return r ? DefWindowProc(window, message, wParam, lParam) : screen_answer;
    };
    switch (message) {
    case WM_DESTROY:
        return handled(on_destroy(window, message, wParam, lParam));
    case WM_SIZE:
        // While the draw system is switching, size messages get only the default processing, so
        // on_size does not store a size from the middle of the change.
        if (draw_system && draw_system->switching) break;
        return handled(on_size(window, message, wParam, lParam));
    case WM_PAINT:
        return handled(on_paint(window, message, wParam, lParam));
    case WM_CLOSE:
        return handled(on_close(window, message, wParam, lParam));
    case WM_QUERYOPEN:
        if (window_ready) panel_system().save_ime_ui();
        break;
    case WM_ACTIVATEAPP:
        if (window_ready) {
            // deactivated_flag lets each half run once per change, so a repeated activation
            // message does not restart or shut down the sound twice.
            if (wParam && deactivated_flag) {
                if (game_state != VOK_STATE_VIDEO) restart_sound();
                deactivated_flag = 0;
                if (draw_system) {
                    // Surfaces may have been lost while another program was in front. They are
                    // checked, their flags cleared, and the whole screen is drawn again because
                    // the old contents cannot be relied on.
                    draw_system->check_surfaces();
                    draw_system->clear_restored_flags();
                    request_full_redraw();
                }
                panel_system().restore_ime_ui();
                if (game_state != VOK_STATE_VIDEO) {
                    if (draw_system) draw_system->reapply_palette();
                    request_full_redraw();
                    if (main_window) InvalidateRect(main_window, nullptr, 0);
                    // Counts as a palette service, so handle_idle waits a full 250 ms before the
                    // next one.
                    last_palette_service = timeGetTime();
                    // The pointer's surfaces were released on deactivation; this makes the next
                    // full on_paint attach the pointer to the back buffer again.
                    pointer_reset = 1;
                }
            } else if (!wParam && !deactivated_flag) {
                if (game_state != VOK_STATE_VIDEO) shutdown_sound();
                deactivated_flag = 1;
                if (game_state != VOK_STATE_VIDEO && mouse_pointer) mouse_pointer->release_surfaces();
            }
        }
        // Runs even before the window is ready, so app_active follows the activation state from
        // the start.
        return handled(on_activate_app(window, message, wParam, lParam));
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return handled(on_key_down(window, message, wParam, lParam));
    case WM_KEYUP:
        if (static_cast<int>(wParam) == VK_SNAPSHOT) take_screenshot();
        break;
    case WM_SYSKEYUP:
        if (static_cast<int>(wParam) == VK_MENU)
            if (panel* screen = panel_system().get_current_screen()) screen->restore_window_focus();
        break;
    case WM_COMMAND:
        return handled(on_command(window, message, wParam, lParam));
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off before the
        // comparison. Returning 0 keeps a menu key from opening the system menu over a full-screen
        // game.
        if ((wParam & 0xFFF0) == SC_KEYMENU && startup_record->full_screen && !IsIconic(window)) return 0;
        break;
    case WM_TIMER:
        // Keeps the idle step going while run is blocked in GetMessage.
        handle_idle();
        break;
    case WM_INITMENU:
        return handled(on_init_menu(window, message, wParam, lParam));
    case WM_MOUSEMOVE:
        // on_mouse_move returns 1 on each of its paths, so cursor_restore_request decides. The
        // request is served once, on the first move after it was made.
        if (on_mouse_move(window, message, wParam, lParam) && cursor_restore_request) {
            if (windows_cursor_mode) {
                SetCursor(cursor);
            } else {
                SetCursor(nullptr);
                if (!cursor_shown) show_cursor();
            }
            cursor_restore_request = 0;
        }
        break;
    case WM_MOUSEWHEEL:
        return handled(on_mouse_wheel(window, message, wParam, lParam));
    case WM_EXITMENULOOP:
        return handled(on_exit_menu_loop(window, message, wParam, lParam));
    case WM_POWERBROADCAST:
        // Only this program's answer to a suspend query: nothing machine-wide is changed.
        if (wParam == 0) return BROADCAST_QUERY_DENY;
        break;
    case WM_QUERYNEWPALETTE:
        return handled(on_query_new_palette(window, message, wParam, lParam));
    case WM_PALETTECHANGED:
        return handled(on_palette_changed(window, message, wParam, lParam));
    case MM_MCINOTIFY:
        return handled(on_mci_notify(window, message, wParam, lParam));
    case WM_USER:
        return handled(on_user_message(window, message, wParam, lParam));
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Does the background work of one pass: palette, sound streams, the current screen, the network
// and the two hooks. It is called from the message loop, the timer and mouse moves, so it can run
// at irregular intervals and must not rely on a fixed rate.
int VOK_Base_Game::handle_idle() {
    if (!window_ready) return 0;
    const uint32_t now = timeGetTime();
    // The unsigned difference stays right when the millisecond clock wraps around to 0.
    if (app_active && game_state != VOK_STATE_VIDEO && draw_system &&
        now - last_palette_service >= palette_service_interval) {
        draw_system->reapply_palette();
        last_palette_service = now;
    }
    if (sound_system) {
        { Stage_Timer t{*this, 15}; } // the sound system's timer hook has nothing to do here
        // Lives to the end of the sound block, so category 16 covers the stream update alone.
        Stage_Timer t{*this, 16};
        if (stream_sound_manager) stream_sound_manager->update();
    }
    if (panel* screen = panel_system().get_current_screen()) screen->handle_idle();
    if (is_multiplayer() && comm_handler) {
        Stage_Timer t{*this, 14};
        comm_handler->poll();
    }
    if (game_screen_values[1]) idle_hook_1();
    if (game_screen_values[2]) idle_hook_2();
    return 1;
}

LRESULT VOK_Base_Game::on_mouse_move(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    if (!window_ready) return 1;
    if (custom_pointer && !windows_cursor_mode && mouse_pointer) {
        // An active area cursor is polled; otherwise the pointer is drawn at once instead of
        // waiting for the next paint.
        if (mouse_pointer->area_cursor_active())
            mouse_pointer->poll();
        else
            mouse_pointer->draw(0);
    }
    const auto lp = static_cast<uint32_t>(lParam);
    // x is the low half of lParam and y the high half; the buttons and modifier keys become plain
    // 0 or 1.
    mouse_moved(client_coordinate(lp & 0xFFFF), client_coordinate(lp >> 16), (wParam & MK_LBUTTON) ? 1 : 0,
                (wParam & MK_RBUTTON) ? 1 : 0, (wParam & MK_CONTROL) ? 1 : 0, (wParam & MK_SHIFT) ? 1 : 0);
    // The message loop idles only when its queue is empty, so a steady stream of mouse moves would
    // otherwise hold up the idle step.
    handle_idle();
    return 1;
}

LRESULT VOK_Base_Game::on_mouse_wheel(HWND, UINT, WPARAM wParam, LPARAM) {
    if (!window_ready) return 1;
    // Returns the high half of wParam, the wheel distance. Any turn is non-zero, so window_proc
    // passes the message on to the default processing.
    return static_cast<LRESULT>((wParam >> 16) & 0xFFFF);
}

// Returns 1 to let the default processing run and 0 to keep the key from it, as window_proc's
// `handled` expects.
LRESULT VOK_Base_Game::on_key_down(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window_ready) return 1;
    const int key = static_cast<int>(wParam);
    const int repeat = static_cast<int>(lParam & 0xFFFF);
    // GetKeyState sets the top bit of its 16-bit result while the key is down, which makes the
    // value negative.
    const int ctrl = GetKeyState(VK_CONTROL) < 0;
    const int alt = GetKeyState(VK_MENU) < 0;
    const int shift = GetKeyState(VK_SHIFT) < 0;
    // The system menu never opens in full screen.
    if (message == WM_SYSKEYDOWN && window == main_window && startup_record->full_screen &&
        !IsIconic(window) && (key == VK_MENU || key == VK_SPACE || key == VK_F10))
        return 0;
    if (key == VK_ESCAPE) {
        panel* screen = panel_system().get_current_screen();
        // Escape on this screen goes back one panel and drops the link to level 5 before the
        // window is told. The key is still passed to key_pressed afterwards.
        if (screen && screen == panel_system().find_panel("Status Screen")) {
            panel_system().go_back(1);
            if (comm_handler) {
                comm_handler->unlink_to_level(status_screen_link_level);
                comm_handler->notify_window(comm_update_players);
                comm_handler->notify_window(comm_status_left);
            }
        }
    }
    return key_pressed(key, repeat, ctrl, alt, shift) ? 1 : 0;
}

LRESULT VOK_Base_Game::on_user_message(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    const int code = static_cast<int>(wParam);
    const int value = static_cast<int>(lParam);
    bool dropped = false;
    // From link level 13 on, a note that empties a seat resigns that seat's player before
    // user_message sees the note. vok_note_empties_seat also fills in `dropped`, so it has to run
    // before the resignation.
    if (comm_handler && comm_handler->get_link_level() >= resign_link_level &&
        vok_note_empties_seat(code, &dropped))
        vok_resign_emptied_seat(get_player(get_slot_player(value)), value, dropped);
    // Sounds stop while another player pauses the game and may play again on resume.
    if (code == 6050 && world) world->stop_all_sounds();
    return user_message(code, value) ? 1 : 0;
}

LRESULT VOK_Base_Game::on_command(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    // Non-zero from the overridable step asks for the default processing as well; the small
    // handlers that follow use the same rule.
    return command(wParam, lParam) ? 1 : 0;
}

LRESULT VOK_Base_Game::on_mci_notify(HWND, UINT, WPARAM, LPARAM) {
    return mci_notify() ? 1 : 0;
}

LRESULT VOK_Base_Game::on_init_menu(HWND, UINT, WPARAM, LPARAM) {
    return menu_opened() ? 1 : 0;
}

LRESULT VOK_Base_Game::on_exit_menu_loop(HWND, UINT, WPARAM, LPARAM) {
    return menu_closed() ? 1 : 0;
}

LRESULT VOK_Base_Game::on_activate_app(HWND, UINT, WPARAM wParam, LPARAM) {
    // Set before anything else here, since the message loop, the palette service and the paint all
    // depend on it.
    app_active = wParam ? 1 : 0;
    const bool in_game =
        game_state == VOK_STATE_RUNNING || game_state == VOK_STATE_DIALOG || game_state == VOK_STATE_EDITOR;
    if (app_active) {
        // Only a pause made by the deactivation branch is undone; one the player made stays.
        if (in_game && auto_paused) {
            auto_paused = 0;
            // toggle_pause flips the state, so a game that is no longer paused must not be
            // toggled, or it would stop on return.
            if (game_state != VOK_STATE_EDITOR && is_paused(1)) {
                pause_reason = 0;
                toggle_pause();
            }
        }
        if (panel* screen = panel_system().get_current_screen()) screen->restore_window_focus();
        activated();
    } else {
        const bool paused_now = game_state == VOK_STATE_EDITOR ? false : is_paused(1) != 0;
        // Only a single-player game that is still running is paused. An existing pause leaves
        // auto_paused at 0, so coming back does not lift it.
        if (in_game && is_single_player() && !editor_flag && !paused_now) {
            auto_paused = 1;
            pause_reason = 0;
            toggle_pause();
        }
        deactivated();
    }
    return 1;
}

LRESULT VOK_Base_Game::on_size(HWND, UINT, WPARAM wParam, LPARAM) {
    // A minimized window has no useful size; the stored one is kept.
    if (wParam == SIZE_MINIMIZED) return 1;
    if (draw_system && back_buffer_area) {
        // The game's own size stays the display mode's whatever the window's: the platform scales
        // the frame to the window and maps the mouse back.
        startup_record->window_width = draw_system->width;
        startup_record->window_height = draw_system->height;
        if (panel* screen = panel_system().get_current_screen())
            screen->handle_size(draw_system->width, draw_system->height);
    }
    resized();
    return 1;
}

LRESULT VOK_Base_Game::on_palette_changed(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (draw_system) draw_system->realize_palette(reinterpret_cast<HWND>(wParam));
    // Answering the window's own change would realize the palette again, and that could bring the
    // same message back.
    if (reinterpret_cast<HWND>(wParam) == main_window) return 1;
    if (!draw_system || draw_system->display == VOK_Draw_System::display_windowed ||
        draw_system->mode != VOK_Draw_System::mode_direct_draw)
        on_query_new_palette(window, message, wParam, lParam);
    else if (game_state != VOK_STATE_VIDEO)
        draw_system->reapply_palette();
    return 1;
}

LRESULT VOK_Base_Game::on_query_new_palette(HWND, UINT, WPARAM, LPARAM) {
    if (!draw_system) return 1;
    if (main_window) InvalidateRect(main_window, nullptr, 0);
    draw_system->realize_palette(main_window);
    return 1;
}

// 0 keeps the window open, because the default processing that would destroy it is then not
// called. Once closing is agreed, a cleared frame is shown first and 1 lets the destruction go
// ahead.
LRESULT VOK_Base_Game::on_close(HWND, UINT, WPARAM, LPARAM) {
    if (!close_requested()) return 0;
    if (back_buffer_area && draw_system) {
        back_buffer_area->clear(nullptr, 0);
        draw_system->paint(nullptr);
    }
    return 1;
}

LRESULT VOK_Base_Game::on_destroy(HWND window, UINT, WPARAM, LPARAM) {
    // Cleared first, so that idle, mouse and key handlers reached during the teardown return at
    // once.
    window_ready = 0;
    if (timer_id) KillTimer(window, 1);
    timer_id = 0;
    main_window = nullptr;
    // Puts WM_QUIT in the queue, which ends run with exit code 0.
    PostQuitMessage(0);
    return 1;
}

// Returns 1 when on_paint may draw the frame and 0 when it must skip it.
int VOK_Base_Game::validate_window() {
    if (!main_window) return 0;
    if (!window_ready) return 1; // nothing drawn yet: the platform shows black
    if (!draw_system) return 1;
    if (!IsIconic(main_window) && app_active) {
        // 0 fine, 1 the display mode changed, 2 surfaces restored, 3 they cannot be had back.
        const int result = draw_system->check_surfaces();
        if (result == 3) {
            ValidateRect(main_window, nullptr);
            // WM_DESTROY is handled inside this call, so main_window is already null when it
            // returns; on_paint tests it again for that reason.
            DestroyWindow(main_window);
            return 0;
        }
        if (result == 1) return 0;
        if (result == 2) {
            draw_system->clear_restored_flags();
            request_full_redraw();
        }
    } else if (!app_active) {
        // An inactive program shows the frame it already has, without checking the surfaces.
        draw_system->paint(nullptr);
    }
    return 1;
}

// Draws one frame in a fixed order: check the surfaces, start queued sounds, take the pointer off,
// draw the screen, put the pointer on, show the result. The stages are timed for
// update_frame_statistics.
LRESULT VOK_Base_Game::on_paint(HWND window, UINT, WPARAM, LPARAM) {
    if (game_state == VOK_STATE_VIDEO) {
        // The region must be validated although nothing is drawn, or Windows would keep sending
        // WM_PAINT.
        ValidateRect(window, nullptr);
        return app_active;
    }
    {
        Stage_Timer t{*this, 5};
        if (!validate_window()) {
            if (main_window) ValidateRect(main_window, nullptr);
            return 0;
        }
    }
    {
        Stage_Timer t{*this, 10};
        if (sound_system) {
            // Sounds queued since the last paint start together with this frame; clearing the
            // queue keeps them from starting again with the next.
            sound_system->start_queued();
            sound_system->clear_queue();
        }
    }
    uint32_t pointer_ms = 0;
    {
        const uint32_t start = timeGetTime();
        // The pointer comes off before the screen draws, so it leaves no copy behind. On a full
        // redraw everything is drawn over anyway.
        if (pointer_drawn && !full_redraw && mouse_pointer) mouse_pointer->erase();
        pointer_ms += timeGetTime() - start;
    }
    {
        Stage_Timer t{*this, 2};
        if (panel* screen = panel_system().get_current_screen()) {
            // Must come before handle_paint, which would otherwise draw without knowing that
            // everything is due.
            if (full_redraw) screen->set_redraw(2);
            screen->handle_paint();
        } else if (back_buffer_area) {
            back_buffer_area->clear(nullptr, 0);
        }
    }
    // Set at the end of an earlier paint, so the title shows the new figures one frame after they
    // were computed.
    if (statistics_second) {
        statistics_second = 0;
        if ((game_state == VOK_STATE_RUNNING || game_state == VOK_STATE_ENDED) && game_screen_values[0])
            update_window_title();
    }
    {
        const uint32_t start = timeGetTime();
        if (custom_pointer && mouse_pointer && !windows_cursor_mode) {
            // Drawn after the screen so that it lies on top. Its time is added to that of the
            // erase, and both are booked together as category 8.
            mouse_pointer->draw(1);
            pointer_drawn = 1;
        }
        pointer_ms += timeGetTime() - start;
        add_timing(8, pointer_ms);
    }
    {
        Stage_Timer t{*this, 3};
        if (draw_system) draw_system->paint(nullptr);
        if (main_window) ValidateRect(main_window, nullptr);
        // Cleared only once the frame has been shown; a paint that stopped early keeps the request
        // for the next one.
        full_redraw = 0;
    }
    ++frames_this_second;
    const uint32_t now = timeGetTime();
    // Measured only when a frame is painted, so the interval can run longer than 1000 ms; the
    // rates use the real elapsed time.
    if (now - last_statistics_time >= statistics_interval) {
        last_statistics_time = now;
        update_frame_statistics(now);
        statistics_second = 1;
    }
    // Served once after activation: the pointer is attached to the back buffer, shown again if it
    // was visible, and one more paint is requested.
    if (pointer_reset) {
        if (mouse_pointer) mouse_pointer->reattach(back_buffer_area);
        if (cursor_shown) {
            if (custom_pointer && !windows_cursor_mode && mouse_pointer) {
                mouse_pointer->show();
                mouse_pointer->draw(1);
            } else {
                SetCursor(cursor);
            }
        }
        if (main_window) InvalidateRect(main_window, nullptr, 0);
        pointer_reset = 0;
    }
    return 1;
}

void VOK_Base_Game::close_window() {
    // SendMessage returns only after WM_CLOSE has been handled, so the window may be gone
    // afterwards.
    if (main_window) SendMessage(main_window, WM_CLOSE, 0, 0);
}

void VOK_Base_Game::update_window() {
    // Sends WM_PAINT at once, past the queue, if part of the window is waiting to be painted.
    if (main_window) UpdateWindow(main_window);
}
