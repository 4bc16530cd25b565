// The game screen's input: the extra mouse buttons and the wheel as pseudo keys, the hotkeys of group
// 1, the group digits, cheat typing, Escape, Delete, Alt+F5 and the window's close question.
#include "Game/gamescreen/morak_screen_game.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/command_log.h"
#include "Engine/data/master_static_object.h"
#include "Engine/game/message_log.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/dropdown_panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_edit.h"
#include "Engine/panels/pnl_msg.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/view/main_view.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_building.h"
#include "Game/view/morak_diamond_map.h"
#include "Platform/win_messages.h"

#include <cstring>

namespace {

// The master types each kind of select_next_of_type looks for (two for kind 3; -1: none).
const int next_of_type_kinds[19][2] = {{109, -1}, {79, -1},  {45, -1},  {84, 530}, {49, -1},
                                       {101, -1}, {104, -1}, {-1, -1},  {82, -1},  {103, -1},
                                       {68, -1},  {209, -1}, {87, -1},  {584, -1}, {562, -1},
                                       {323, -1}, {317, -1}, {319, -1}, {12, -1}};

int object_type(const VOK_Static_Object* o) {
    return o && o->master ? o->master->id : -1;
}

// The group-1 entries that select the next object of a type, with their kinds.
int next_of_type_kind(int entry) {
    static const int kinds[][2] = {{28, 0},  {29, 0},  {30, 3},  {34, 1},  {35, 12}, {36, 5}, {37, 4},
                                   {38, 2},  {39, 6},  {40, 9},  {41, 10}, {42, 11}, {49, 8}, {50, 13},
                                   {51, 14}, {69, 15}, {70, 16}, {72, 17}, {73, 18}};
    for (const auto& k : kinds)
        if (k[0] == entry) return k[1];
    return -1;
}

} // namespace

VOK_Player* MORAK_Screen_Game::viewer() const {
    return main_view_ ? main_view_->player : nullptr;
}

LRESULT MORAK_Screen_Game::handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // Asked once: a second close while the question stands is handled without a new question.
        // A window too small to show it leaves nothing pending, so the next close asks again. A game
        // out of play (it waits for players who left, or has ended) is left at once: a close is never
        // lost, or the window could not be closed once the host of a network game has gone.
        if (!close_question_pending) {
            // The restart question gives way to the close question.
            if (answered_dialog_.empty() && panel_system().delete_panel(restart_question_name))
                services_->end_question_pause();
            const int state = services_->game_state();
            const bool playing = state >= 4 && state <= 7;
            if (!playing || !services_->minimised()) {
                close_question_pending = 1;
                services_->ask_close();
            }
        }
        return 1;
    }
    if (message == WM_SYSKEYDOWN && int(wParam) == VK_F10 && focused &&
        (!main_view_ || focus_child == main_view_.get())) {
        if (!panel_system().modal_panel) services_->open_menu_dialog();
        return 1;
    }
    if (message == WM_KEYUP && int(wParam) == VK_PAUSE && focused &&
        (!main_view_ || focus_child == main_view_.get()) && !services_->modifier_down()) {
        toggle_pause();
        return 1;
    }
    return VOK_Screen_Panel::handle_message(window, message, wParam, lParam);
}

int MORAK_Screen_Game::handle_mouse_down(int button, int x, int y, int ctrl, int shift) {
    if (button == 3) {
        // The middle button is a key of its own (253) that hotkeys may name.
        handle_key_down(253, 0, 0, ctrl, shift);
        return 1;
    }
    return VOK_Screen_Panel::handle_mouse_down(button, x, y, ctrl, shift);
}

int MORAK_Screen_Game::handle_x_button(UINT /*message*/, WPARAM wParam, LPARAM /*lParam*/) {
    const int which = LOWORD(wParam);
    if (which != 0x20 && which != 0x40) return 0;
    handle_key_down(which == 0x20 ? 252 : 251, 0, 0, 0, 0);
    return 1;
}

int MORAK_Screen_Game::handle_mouse_wheel(UINT /*message*/, WPARAM wParam, LPARAM /*lParam*/) {
    const int delta = int16_t(HIWORD(wParam));
    if (delta == 0) return 0;
    const int key = delta > 0 ? 255 : 254;
    const int ctrl = (wParam & MK_CONTROL) ? 1 : 0, shift = (wParam & MK_SHIFT) ? 1 : 0;
    // The view's scrolling entries of group 2 first, in the order up, down, left, right.
    static const int order[4][3] = {{2, 0, -1}, {3, 0, 1}, {0, -1, 0}, {1, 1, 0}};
    for (const auto& o : order) {
        int e_ctrl = 0, e_alt = 0, e_shift = 0;
        if (services_->hotkey(2, o[0], &e_ctrl, &e_alt, &e_shift) == key && e_ctrl == ctrl &&
            e_shift == shift) {
            if (VOK_Player* p = viewer()) {
                p->set_view_position(p->view_x + float(o[1]), p->view_y + float(o[2]), 0);
                main_view_->set_redraw(1);
            }
            return 1;
        }
    }
    key_down_action(key, 0, 0, ctrl, shift);
    return 1;
}

int MORAK_Screen_Game::key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    (void)lParam;
    if (panel_system().modal_panel) return 0;
    // The keys of a line being typed into the chat entry are its own, never hotkeys.
    if (chat_entry_open()) return 1;
    VOK_Player* p = viewer();
    const int state = services_->game_state();
    if (ctrl && key == VK_F12) {
        // The full-map print: refused (a sound) in a network game still being played, since it pauses.
        if (services_->multiplayer() && !(world_ && world_->get_game_state() == 1)) {
            services_->play_interface_sound(3);
        } else if (services_->full_map_print_ready()) {
            services_->pause_for_map_print();
            services_->open_full_map_print();
        }
        return 1;
    }
    if (ctrl && alt && shift) {
        // Cheat typing: capitals and digits into a buffer of the last 50 characters.
        if (state == 5) return 1;
        int c = key;
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 1;
        if (cheat_count >= 50) {
            std::memmove(cheat_buffer, cheat_buffer + 1, 49);
            cheat_count = 49;
        }
        cheat_buffer[cheat_count++] = char(c);
        cheat_buffer[cheat_count] = 0;
        if (services_->check_cheat_code(p, cheat_buffer)) {
            cheat_count = 0;
            cheat_buffer[0] = 0;
        }
        return 1;
    }
    // Enter opens the quick chat (the chat entry when the dialog cannot be had); while the entry is
    // open it takes the keys itself.
    if (key == VK_RETURN && !alt && !ctrl && !shift && state != 5) {
        open_quick_chat_dialog();
        return 1;
    }
    const int entry = services_->find_hotkey(1, key, ctrl, alt, shift);
    if (entry >= 0) {
        hotkey_action(entry);
        if (entry == 45 && main_view_) main_view_->set_redraw(1);
        return 1;
    }
    if (p && p->selection_count > 0 && services_->find_hotkey(0, key, ctrl, alt, shift) == 12) {
        if (state != 5) order_selected_buildings();
        return 1;
    }
    const bool digit = (key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9);
    if (digit) {
        const int n = key >= VK_NUMPAD0 ? key - VK_NUMPAD0 : key - '0';
        group_key(n, alt, ctrl, shift);
        return 1;
    }
    if (!alt) {
        if (ctrl) return 0;
        if (key == VK_ESCAPE) {
            if (messages_[0]) messages_[0]->clear_message();
            cancel_action();
            return 1;
        }
        if (key == VK_F1 && !services_->long_rollover_help()) {
            command_button_pressed(21, 0, 0);
            return 1;
        }
        // F10 reaches here when a key is handed to the screen without its window message.
        if (key == VK_F10) {
            services_->open_menu_dialog();
            return 1;
        }
        return 0;
    }
    if (key == VK_F1 + 4) {
        // Alt+F5: off, shown, shown with the second press marked, off.
        statistics_presses = (statistics_presses + 1) % 3;
        const bool shown = statistics_presses != 0;
        info_text_->set_active(shown);
        inventory_->set_active(!shown);
        age_text_->set_active(!shown);
        services_->set_frame_statistics(statistics_presses);
        set_redraw(1);
        return 1;
    }
    return 0;
}

void MORAK_Screen_Game::group_key(int n, int alt, int ctrl, int shift) {
    VOK_Player* p = viewer();
    if (!p) return;
    const bool paused = services_->is_paused();
    if (ctrl) {
        if (paused) return;
        // Digit 0 with Ctrl takes the selection out of its groups; it assigns no group 10.
        if (n == 0) {
            p->clear_hot_groups_of_selection();
            main_view_->set_redraw(1);
        } else {
            p->define_hot_group(n);
        }
        return;
    }
    const int group = n == 0 ? 10 : n;
    if (shift) {
        if (paused) return;
        p->select_hot_group(group);
        main_view_->set_redraw(1);
        return;
    }
    if (alt) {
        if (paused) return;
        p->clear_selection();
        p->select_hot_group(group);
        main_view_->set_redraw(1);
        centre_on_selection();
        return;
    }
    const uint32_t now = services_->now();
    p->clear_selection();
    p->select_hot_group(group);
    main_view_->set_redraw(1);
    // The same digit again within 500 ms centres the view on the group.
    if (n == previous_digit && now - previous_digit_time < 500) centre_on_selection();
    previous_digit_time = now;
    previous_digit = n;
}

void MORAK_Screen_Game::hotkey_action(int entry) {
    const int kind = next_of_type_kind(entry);
    if (kind >= 0) {
        select_next_of_type(kind);
        return;
    }
    VOK_Player* p = viewer();
    switch (entry) {
    case 20:
        open_quick_chat_dialog();
        break;
    case 21:
    case 22:
        change_game_speed(entry == 21);
        break;
    case 23:
    case 24:
        select_next(search_worker);
        break;
    case 46:
    case 47:
        select_next(search_soldier);
        break;
    case 67:
    case 68:
        select_next(search_special);
        break;
    case 27:
        if (p && p->selection_count > 0 && p->selection[0]) {
            p->set_view_position(p->selection[0]->x, p->selection[0]->y, 0);
            p->set_view_tile(int16_t(p->selection[0]->x), int16_t(p->selection[0]->y));
            main_view_->set_redraw(1);
        }
        break;
    case 33:
        set_score_display(!statistics_shown, statistics_mode);
        break;
    case 52:
        set_score_display(statistics_shown, 2);
        break;
    case 53:
        set_score_display(statistics_shown, 3);
        break;
    case 54:
        set_score_display(statistics_shown, 0);
        break;
    case 45:
        clock_->set_mode(clock_->mode ? 0 : 2);
        services_->set_clock_shown(clock_->mode != 0);
        break;
    case 48:
        // The signal: the prompt in line 0 and the mode that takes the point.
        if (!services_->is_paused() && (game_over || (p && p->game_status == 0 && !resigned)))
            prompt(3097, 136);
        break;
    case 31:
    case 32:
        scroll_chat_history(entry == 31 ? -1 : 1);
        break;
    case 63:
        // Diplomacy colours on or off: the statistics lines take them at once, the profile keeps the choice.
        services_->toggle_diplomacy_colors();
        if (statistics_shown) set_score_display(statistics_shown, statistics_mode);
        set_redraw(2);
        break;
    case 65:
        // A stored moment of the recording, while the game is recorded.
        if (const VOK_Command_Log* log = command_log();
            log && log->is_recording() && world_ && world_->command_processor)
            world_->command_processor->command_pause();
        break;
    case 66:
        centre_on_gather_point();
        break;
    case 61:
        toggle_pause();
        break;
    case 62:
        services_->open_save_screen();
        break;
    case 64:
        if (p && p->pop_view_position()) main_view_->set_redraw(1);
        break;
    case 71:
        toggle_minimap_tiles();
        break;
    case 25:
    case 26:
        // Back through the mini-map's signals, the latest first.
        if (auto* m = dynamic_cast<MORAK_Diamond_Map*>(mini_map_.get())) {
            m->jump_to_signal();
            if (main_view_) main_view_->set_redraw(1);
        }
        break;
    case 43:
        services_->open_tech_tree();
        break;
    default:
        // The dialogs, screens and panels the other entries open come with them; the key is used.
        break;
    }
}

void MORAK_Screen_Game::set_score_display(int shown, int mode) {
    if ((shown ? 1 : 0) != statistics_shown) forget_rollover();
    statistics_shown = shown ? 1 : 0;
    statistics_mode = mode == 0 || mode == 2 || mode == 3 ? mode : 0;
    for (auto& s : stats_)
        s->set_active(statistics_shown);
    refresh_score_lines();
}

void MORAK_Screen_Game::toggle_pause() {
    const uint32_t now = services_->now();
    if (services_->game_state() == 5) return;
    if (services_->multiplayer() && now - last_pause_time < 1000) return;
    last_pause_time = now;
    services_->toggle_pause();
    // The recorded game's controls show the new state.
    if (replay_buttons_[4] && replay_buttons_[4]->active) press_replay_speed();
}

void MORAK_Screen_Game::replay_button_clicked(int index) {
    VOK_Command_Log* log = command_log();
    if (!log || (!log->is_replaying() && !is_replay_panel_shown())) return;
    tpnl_btn* b = replay_button(index);
    switch (index) {
    case 0:
        // Restart: at once once the recording has ended, else after the question's "yes".
        if (services_->game_state() == 5) {
            services_->restart_replay();
        } else if (!panel_system().find_panel(restart_question_name) && answered_dialog_.empty()) {
            services_->pause_for_question();
            if (!yes_no_dialog_from_id(12100, restart_question_name, 450, 100))
                services_->end_question_pause();
        }
        break;
    case 1:
        log->follow_recorded_view = b && b->get_state() ? 1 : 0;
        break;
    case 2:
        // The click has switched the box: its state before was the other one.
        free_view_chosen(b && b->get_state() ? 0 : 1);
        break;
    case 3:
        // The loop: switched on once the recording has ended, the recording plays again.
        log->restart_at_end = b && b->get_state() ? 1 : 0;
        if (log->restart_at_end && services_->game_state() == 5) services_->restart_replay();
        break;
    case 4:
        if (!services_->is_paused()) toggle_pause();
        press_replay_speed();
        break;
    case 5:
    case 6:
    case 7:
        // As fast as it goes, half speed, as recorded; a paused replay goes on.
        log->replay_speed = index == 5 ? 2 : index == 6 ? 0 : 1;
        if (services_->is_paused()) toggle_pause();
        press_replay_speed();
        break;
    case 8:
    case 9: {
        // Another stored world: the screen lets go of this one while the log loads it.
        detach_world();
        const int jumped = index == 8 ? log->step_back() : log->step_forward();
        attach_world();
        if (!jumped) services_->play_interface_sound(3);
        break;
    }
    default:
        break;
    }
}

void MORAK_Screen_Game::free_view_chosen(int before) {
    VOK_Command_Log* log = command_log();
    tpnl_btn* b = replay_button(2);
    if (!log || !b || !world_) return;
    const int on = b->get_state() ? 1 : 0;
    const int m = log->view_mode;
    // On: the recorded game's own map view; off: the whole map without fog.
    const bool has_map = world_->map != nullptr;
    const int want_fog = on && has_map && (m == 0 || m == 2) ? 1 : 0;
    const int want_all = has_map && (!on || m == 2 || m == 3) ? 1 : 0;
    bool took = true;
    if (has_map && !services_->multiplayer() && services_->recorded_game()) {
        bool switched = false;
        if ((world_->get_fog_of_war() ? 1 : 0) != want_fog) {
            services_->set_map_fog(want_fog);
            switched = true;
            took = took && (world_->get_fog_of_war() ? 1 : 0) == want_fog;
        }
        if ((world_->get_explore_all() ? 1 : 0) != want_all) {
            services_->set_map_all_visible(want_all);
            switched = true;
            took = took && (world_->get_explore_all() ? 1 : 0) == want_all;
        }
        if (switched) {
            if (main_view_) main_view_->set_redraw(2);
            if (mini_map_) mini_map_->set_redraw(2);
        }
    }
    if (!took) {
        b->set_state(before);
        return;
    }
    if (!on)
        log->free_view = 0;
    else if (m != 3)
        log->free_view = on;
}

void MORAK_Screen_Game::restart_answered(int yes) {
    answered_dialog_ = restart_question_name;
    if (yes)
        services_->restart_replay();
    else
        services_->end_question_pause();
}

void MORAK_Screen_Game::replay_player_chosen(int number) {
    VOK_Command_Log* log = command_log();
    if (log && replay_buttons_[1]) log->follow_recorded_view = replay_buttons_[1]->get_state() ? 1 : 0;
    if (!log || !log->is_replaying() || !world_ || number < 1 || number >= world_->player_count() ||
        !world_->get_player(number))
        return;
    clear_viewer_selection();
    if (main_view_) main_view_->set_redraw(1);
    if (main_view_ && main_view_->options.mouse_mode == 6) services_->set_mouse_mode(0, 0);
    services_->set_current_player(number);
    set_viewing_player(number, 0);
}

void MORAK_Screen_Game::change_game_speed(int faster) {
    const uint32_t now = services_->now();
    if (services_->game_state() == 5 || services_->speed_locked()) return;
    if (services_->multiplayer() && now - last_speed_time < 1000) return;
    const float s = world_ ? world_->game_speed : 1.0f;
    float next = s;
    if (faster) {
        if (s == 1.0f)
            next = 1.5f;
        else if (s == 1.5f)
            next = 2.0f;
    } else {
        if (s == 16.0f)
            next = 8.0f;
        else if (s == 8.0f)
            next = 4.0f;
        else if (s == 4.0f)
            next = 2.0f;
        else if (s == 2.0f)
            next = 1.5f;
        else if (s == 1.5f)
            next = 1.0f;
    }
    if (next == s) return;
    last_speed_time = now;
    services_->send_game_speed(next);
}

void MORAK_Screen_Game::cancel_action() {
    VOK_Player* p = viewer();
    // Help mode ends first, and alone.
    if (help_mode) {
        leave_help_mode();
        return;
    }
    if (services_->is_paused()) return;
    const int mode = main_view_ ? main_view_->options.mouse_mode : 0;
    if (mode) {
        if (mode == 21 && main_view_) {
            main_view_->drag_end();
            main_view_->set_selection_area(-1, -1, -1, -1);
        }
        services_->set_mouse_mode(0, 0);
        return;
    }
    if ((button_page >= 2 && button_page <= 5) || button_page == 17) {
        button_page = 1;
        return;
    }
    if (p) {
        p->clear_selection();
        p->reset_hot_group_slots();
        main_view_->set_redraw(1);
    }
}

void MORAK_Screen_Game::centre_on_selection() {
    VOK_Player* p = viewer();
    if (!p || services_->is_paused() || p->selection_count <= 0) return;
    float x1 = 1e9f, y1 = 1e9f, x2 = -1e9f, y2 = -1e9f;
    for (int i = 0; i < p->selection_count; ++i) {
        const VOK_Static_Object* o = p->selection[i];
        if (!o) continue;
        x1 = std::min(x1, o->x);
        y1 = std::min(y1, o->y);
        x2 = std::max(x2, o->x);
        y2 = std::max(y2, o->y);
    }
    if (x1 > x2) return;
    p->set_view_position((x1 + x2) / 2.0f, (y1 + y2) / 2.0f, 0);
    main_view_->set_redraw(1);
}

void MORAK_Screen_Game::centre_on_gather_point() {
    VOK_Player* p = viewer();
    if (!p || services_->is_paused()) return;
    const auto* b = dynamic_cast<const MORAK_Building_Object*>(selected_object());
    if (!b || !b->gather_point_set || (b->gather_x == 0.0f && b->gather_y == 0.0f)) return;
    // The tile is the view position's, which the player keeps on the map: a saved game's point may
    // lie anywhere.
    p->set_view_position(b->gather_x, b->gather_y, 0);
    p->set_view_tile(int16_t(p->view_x), int16_t(p->view_y));
    main_view_->set_redraw(1);
}

void MORAK_Screen_Game::select_found(VOK_Static_Object* o) {
    VOK_Player* p = viewer();
    p->clear_selection();
    p->select_object_with_similar(o, 0);
    p->set_view_position(o->x, o->y, 0);
    p->set_view_tile(int16_t(o->x), int16_t(o->y));
    main_view_->set_redraw(1);
}

void MORAK_Screen_Game::select_next_of_type(int kind) {
    VOK_Player* p = viewer();
    if (!p || !p->objects || services_->is_paused() || kind < 0 || kind > 18) return;
    const int* types = next_of_type_kinds[kind];
    if (types[0] < 0) return;
    auto wanted = [types](const VOK_Static_Object* o) {
        const int t = object_type(o);
        return o && t >= 0 && (t == types[0] || t == types[1]);
    };
    const VOK_Object_List& list = *p->objects;
    const int count = list.count();
    int start = 0;
    VOK_Static_Object* selected = p->selection_count > 0 ? p->selection[0] : nullptr;
    if (wanted(selected))
        for (int i = 0; i < count; ++i)
            if (list.get(i) == selected) start = i + 1;
    // One cycle from after the selected object.
    for (int k = 0; k < count; ++k) {
        VOK_Static_Object* o = list.get((start + k) % count);
        if (wanted(o) && o != selected) {
            select_found(o);
            return;
        }
    }
}

void MORAK_Screen_Game::select_next(int search) {
    VOK_Player* p = viewer();
    if (!p || !p->objects) return;
    if (services_->multiplayer() && services_->is_paused()) return;
    auto wanted = [this, search](const VOK_Static_Object* o) {
        if (!o || !o->master) return false;
        const int c = o->master->object_class;
        if (search == search_special) {
            const int t = o->master->id;
            return o->state == 2 && (t == 68 || t == 319 || t == 323 || t == 562 || t == 584);
        }
        if (search == search_worker) return (c == 12 || c == 14 || c == 45 || c == 58) && services_is_idle(o);
        const bool military = c >= 11 && c <= 64 && c != 12 && c != 14 && !(c >= 18 && c <= 31) && c != 41 &&
                              c != 42 && c != 45 && c != 58 && c != 60;
        return o->state == 2 && military && services_is_idle(o);
    };
    const VOK_Object_List& list = *p->objects;
    const int count = list.count();
    VOK_Static_Object* selected = p->selection_count > 0 ? p->selection[0] : nullptr;
    const int start_id = wanted(selected) ? selected->id : last_found_id[search];
    int start = 0;
    for (int i = 0; i < count; ++i)
        if (list.get(i) && list.get(i)->id == start_id) start = i + 1;
    // One cycle through the list from after the start: the search ends where it began.
    for (int k = 0; k < count; ++k) {
        VOK_Static_Object* o = list.get((start + k) % count);
        if (wanted(o) && o->id != start_id) {
            last_found_id[search] = o->id;
            select_found(o);
            return;
        }
    }
    services_->play_interface_sound(3);
}

bool MORAK_Screen_Game::services_is_idle(const VOK_Static_Object* o) const {
    return services_->is_idle(o);
}

void MORAK_Screen_Game::order_selected_buildings() {
    VOK_Player* p = viewer();
    if (!p) return;
    // Only the first eligible object of the selection: one delete command.
    const int n = std::min(p->selection_count, 40);
    for (int i = 0; i < n; ++i) {
        VOK_Static_Object* o = p->selection[i];
        if (!o || !o->master || !o->owner) continue;
        const int c = o->master->object_class;
        if (c == 1 || c == 21 || c == 28) continue;
        if (o->owner != p) continue;
        services_->send_delete(o);
        return;
    }
}

void MORAK_Screen_Game::close_answered(int yes) {
    if (!yes) close_question_pending = 0;
}

namespace {
constexpr int chat_entry_length = 256; // 255 characters, the longest chat line
} // namespace

void MORAK_Screen_Game::open_chat_entry() {
    if (!main_view_) return;
    if (!chat_entry_) {
        // Inside the main view, as the chat lines are: the view keeps drawing around it.
        auto e = std::make_unique<pnl_edit>();
        if (e->construction_failed || !e->setup(render_area, main_view_.get(), 0, 0, 0, 0, line_font_,
                                                chat_entry_length, "", input_any, 0))
            return;
        chat_entry_ = std::move(e);
        chat_entry_->set_text_color(RGB(255, 255, 255), RGB(0, 0, 0));
    }
    // Along the bottom of the main view (the entry's place is the view's own coordinates).
    const int width = std::max(0, std::min(500, main_view_->get_width() - 20));
    const int bottom = main_view_->get_height() - 10;
    const RECT at{10, bottom - 24, 10 + width, bottom};
    chat_entry_->set_position_rect(&at);
    chat_entry_->set_text("");
    chat_entry_->set_active(1);
    // The keys reach the entry through the view.
    focus_before_chat_ = focus_child != main_view_.get() ? focus_child : nullptr;
    set_focus_child(main_view_.get());
    main_view_->set_focus_child(chat_entry_.get());
    chat_entry_->set_redraw(1);
}

void MORAK_Screen_Game::close_chat_entry() {
    if (!chat_entry_) return;
    if (main_view_ && main_view_->focus_child == chat_entry_.get()) {
        main_view_->set_focus_child(nullptr);
        set_focus_child(focus_before_chat_);
    }
    chat_entry_->set_active(0);
    // The view draws again where the entry was.
    if (main_view_) main_view_->set_redraw(1);
}

bool MORAK_Screen_Game::chat_entry_open() const {
    return chat_entry_ && main_view_ && main_view_->focus_child == chat_entry_.get();
}

int MORAK_Screen_Game::handle_user_command(WPARAM wParam, LPARAM lParam) {
    if (wParam != WPARAM(CHAT_RECEIVED) && wParam != WPARAM(CHAT_RECEIVED_SILENT)) return 0;
    const int slot = int(lParam);
    VOK_Message_Log* log = VOK_Message_Log::current();
    if (!log || slot < 0 || slot >= VOK_Message_Log::slot_count) return 1;
    show_chat_history(slot);
    if (const char* text = log->get_message(slot)) services_->chat_shown(text);
    return 1;
}

int MORAK_Screen_Game::action(panel* sender, int code, long value, long extra) {
    if (sender && chat_entry_ && sender == chat_entry_.get()) {
        if (code == input_enter) {
            char text[chat_entry_length];
            chat_entry_->get_trimmed_text(text, sizeof text);
            close_chat_entry();
            if (text[0]) services_->send_chat(text);
        } else if (code == input_escape) {
            close_chat_entry();
        }
        return 1;
    }
    if (sender && sender == object_panel_.get()) {
        if (code == 2) command_button_pressed(static_cast<int>(value), static_cast<int>(extra), 1);
        return 1;
    }
    // The restart question's answer (0 yes): acted on once, the dialog deleted at the next idle step.
    if (sender && sender->name == restart_question_name) {
        if (answered_dialog_.empty()) restart_answered(code == 0);
        return 1;
    }
    // The recorded game's controls, while it replays or they show.
    if (sender && sender == player_list_.get()) {
        if (code == 0) replay_player_chosen(player_list_->get_selected_id());
        return 1;
    }
    for (int i = 0; i < replay_button_count; ++i) {
        if (!sender || sender != replay_buttons_[i].get()) continue;
        if (code == button_clicked) replay_button_clicked(i);
        return 1;
    }
    // A click of one of the thirty buttons delivers its command code and value.
    for (int i = 0; i < button_count; ++i) {
        if (!sender || sender != buttons_[i].get()) continue;
        if (code == button_clicked || code == button_right_clicked)
            command_button_pressed(static_cast<int>(value), static_cast<int>(extra),
                                   code == button_right_clicked);
        return 1;
    }
    return VOK_Screen_Panel::action(sender, code, value, extra);
}
