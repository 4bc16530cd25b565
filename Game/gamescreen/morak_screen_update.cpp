#include "Game/gamescreen/morak_screen_game.h"

#include "Engine/comm/command_log.h"
#include "Engine/data/master_static_object.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_msg.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/sound/sound.h"
#include "Engine/view/diam_map.h"
#include "Engine/view/main_view.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/view/morak_main_view.h"
#include "Game/world/morak_world.h"

#include <algorithm>

int MORAK_Screen_Services::update_world(VOK_Game_World* world) {
    return world ? world->update() : 0;
}

void MORAK_Screen_Game::show_centre_text(pnl_txt* text, const char* panel_name, int string_id) {
    text->set_text(services_->language_string(string_id).c_str());
    text->set_active(1);
    text->set_redraw(1);
    services_->text_shown(panel_name, string_id);
}

void MORAK_Screen_Game::show_pause_text() {
    if (!centre_text_) return;
    show_centre_text(centre_text_.get(), "centre", 9001);
    if (main_view_) main_view_->set_redraw(1);
}

void MORAK_Screen_Game::hide_pause_text() {
    if (!centre_text_ || !centre_text_->active) return;
    centre_text_->set_active(0);
    if (main_view_) main_view_->set_redraw(1);
}

void MORAK_Screen_Game::clear_viewer_selection() {
    VOK_Player* p = main_view_ ? main_view_->player : nullptr;
    if (!p || services_->is_paused()) return;
    p->clear_selection();
    p->reset_hot_group_slots();
    main_view_->set_redraw(1);
}

void MORAK_Screen_Game::handle_game_update() {
    MORAK_Screen_Services* services = services_;
    const uint32_t start = services->now();
    if (start - last_update_time < uint32_t(update_interval)) return;
    const int state = services->game_state();
    const int updates = state == 6 ? 0 : !services->multiplayer() ? 1 : services->catch_up() ? 2 : 1;
    uint32_t world_advance = 0;
    for (int i = 0; i < updates; ++i) {
        int result = 0;
        const uint32_t time_before = world_ ? world_->world_time : 0;
        if (!game_over) {
            const bool replaying = services->replaying();
            result = services->update_world(world_);
            // The update may have deleted this screen: nothing of it may be touched then.
            if (services->screens_replaced()) return;
            // A replay whose log stopped during the update (its commands ran out) has ended too.
            if (replaying && !services->replaying() && result != 1) result = 4;
            // A recording played to its end starts again when its loop is on.
            if (replay_ended || result == 4 || (replaying && result == 1))
                if (const VOK_Command_Log* log = command_log(); log && log->restart_at_end)
                    services->restart_replay();
            if (replay_ended) result = 4;
            if (replaying && result == 1) result = 4;
            if (result == 1 || result == 4) {
                game_over = 1;
                if (result == 4) replay_ended = 1;
                if (main_view_) {
                    main_view_->drag_end();
                    main_view_->set_selection_area(-1, -1, -1, -1);
                }
                services->set_mouse_mode(0, 0);
                clear_viewer_selection();
            }
        } else {
            result = replay_ended ? 4 : 1;
        }
        last_update_time = services->now();
        // The countdown clocks are assigned on the first update after construction.
        if (!first_update_done) refresh_timers();
        first_update_done = 1;

        // The selection followed: the object panel shows the first selected object.
        if (const VOK_Player* p = main_view_ ? main_view_->player : nullptr) {
            const int id = p->selection_count > 0 && p->selection[0] ? p->selection[0]->id : -1;
            if (id != remembered_selection_id || p->selection_count != remembered_selection_count) {
                remembered_selection_id = id;
                remembered_selection_count = p->selection_count;
                if (object_panel_) object_panel_->set_object_id(id);
            }
        }
        // Leaving the game may delete this screen: nothing of it may be touched then.
        if (end_of_game(result)) return;
        if (world_) world_advance += world_->world_time - time_before;
    }
    if (game_left_) return;
    // A load inside the update (a recording's stored world) took the gather point's flag along.
    if (!MORAK_Main_View::gather_flag) add_gather_flag();
    // The rest only while this screen is on show.
    if (panel_system().get_current_screen() != this) return;
    if (world_advance) refresh_idle_worker_button();
    follow_command_buttons();
    // The statistics lines follow the game once a second while it advances.
    if (world_advance && services->now() - last_score_time >= uint32_t(score_interval)) {
        last_score_time = services->now();
        refresh_score_lines();
    }
    // The age text follows the viewing player's age.
    if (const VOK_Player* p = main_view_ ? main_view_->player : nullptr) {
        float age = 0.0f;
        if (world_advance && p->get_attribute(6, &age) && int(age) != remembered_age && age_text_) {
            remembered_age = int(age);
            if (remembered_age >= 0 && remembered_age <= 3) {
                age_text_->set_text(panel::load_string_static(4201 + remembered_age));
                age_text_->set_redraw(1);
                services->text_shown("age", 4201 + remembered_age);
            }
        }
    }
    // The views redraw at their rates: the main view with every advance and at least every 100 ms,
    // the mini-map every 333 ms while the world moves or the game is paused.
    const uint32_t now = services->now();
    if (main_view_ && (world_advance || now - last_main_redraw >= uint32_t(main_redraw_interval))) {
        main_view_->set_redraw(1);
        last_main_redraw = now;
    }
    if (mini_map_ && (world_advance || services->is_paused()) &&
        now - last_minimap_redraw >= uint32_t(minimap_redraw_interval)) {
        mini_map_->set_redraw(1);
        last_minimap_redraw = now;
    }
}

bool MORAK_Screen_Game::end_of_game(int result) {
    VOK_Player* p = main_view_ ? main_view_->player : nullptr;
    const bool lost = !is_replay_panel_shown() && p && p->game_status == 2;
    if (!(result == 1 || result == 4 || lost || resigned)) return false;
    const uint32_t now = services_->now();
    if (services_->game_state() != 5) {
        clear_viewer_selection();
        if (help_line_) help_line_->clear_message();
        for (auto& t : triggers_)
            t->clear_message();
        for (auto& m : messages_)
            m->clear_message();
        services_->set_game_state(5);
        // The end shows on this screen, whatever held the pointer or the screen before.
        if (panel* holder = panel_system().capture_panel) holder->release_mouse();
        if (panel_system().get_current_screen() != this) panel_system().set_current_screen(name.c_str(), 0);
        if (main_view_) set_focus_child(main_view_.get());
        services_->delete_dialogs(0);
        const bool cannot_continue = services_->multiplayer() && !game_can_continue;
        const int text = result == 4 ? 9016 : cannot_continue ? 9017 : p && p->game_status == 1 ? 9004 : 9005;
        show_centre_text(centre_text_.get(), "centre", text);
        if (main_view_) main_view_->set_redraw(1);
        if (result != 4 && services_->sound_on()) {
            if (cannot_continue || !(p && p->game_status == 1))
                services_->play_end_sound("lost.wav", 50321);
            else
                services_->play_end_sound("won.wav", 50320);
        }
        end_message = 1;
        end_message_time = now;
        return false;
    }
    if (!end_message || now - end_message_time <= 5000) return false;
    end_message = 0;
    if (!game_can_continue || (!services_->multiplayer() && !replay_ended)) {
        if (main_view_) {
            main_view_->drag_end();
            main_view_->set_selection_area(-1, -1, -1, -1);
        }
        services_->set_mouse_mode(0, 0);
        clear_viewer_selection();
        game_left_ = 1;
        services_->quit_game();
        return true;
    }
    // Play goes on with the map shown.
    if (!services_->is_paused() && centre_text_) centre_text_->set_active(0);
    if (result == 1 || result == 4) {
        services_->reveal_map();
        if (main_view_) main_view_->set_redraw(2);
        if (mini_map_) mini_map_->set_redraw(2);
    }
    show_centre_text(centre_text2_.get(), "centre2", 9006);
    if (replay_ended && replay_buttons_[1]) {
        replay_buttons_[1]->set_state(0);
        replay_buttons_[1]->set_disabled(1);
    }
    replay_ended = 0;
    return false;
}

void MORAK_Screen_Game::refresh_idle_worker_button() {
    tpnl_btn* b = buttons_[25].get();
    const VOK_Player* p = main_view_ ? main_view_->player : nullptr;
    if (!b || !p || !p->objects) return;
    bool any = false;
    for (int i = 0; i < p->objects->count() && !any; ++i) {
        const VOK_Static_Object* o = p->objects->get(i);
        if (!o || !o->master) continue;
        const int c = o->master->object_class;
        any = (c == 12 || c == 14 || c == 45 || c == 58) && services_->is_idle(o);
    }
    const uint32_t now = services_->now();
    if (!any) {
        if (idle_blinking || b->state_frames[0] != 12) b->set_state_picture(0, current_map_icons_, 12);
        idle_blinking = 0;
        b->set_redraw(1);
        return;
    }
    // On the first such frame and then every second the picture switches between frames 12 and 16.
    if (!idle_blinking || now - idle_blink_time >= uint32_t(idle_blink_interval)) {
        b->set_state_picture(0, current_map_icons_, b->state_frames[0] == 16 ? 12 : 16);
        b->set_redraw(1);
        idle_blinking = 1;
        idle_blink_time = now;
    }
}

void MORAK_Screen_Game::set_chat_blink(int flag) {
    if ((flag ? 1 : 0) == chat_blink) return;
    chat_blink = flag ? 1 : 0;
    chat_blink_time = 0;
    if (!chat_blink && buttons_[16]) {
        buttons_[16]->shown_frame = 0;
        buttons_[16]->set_redraw(1);
    }
}

void MORAK_Screen_Game::set_objective_notice(int flag) {
    objective_notice_ = flag ? 1 : 0;
    if (!objective_notice_) blink_objectives();
}

int MORAK_Screen_Game::objective_notice_shown() const {
    return notice_text_ && notice_text_->active ? 1 : 0;
}

void MORAK_Screen_Game::blink_objectives() {
    tpnl_btn* b = buttons_[27].get();
    if (!b || !double_button_shape_ || !notice_text_) return;
    if (!objective_notice_) {
        // Looked at: the button's own picture, the notice gone.
        if (!objective_blink_time) return;
        objective_blink_time = 0;
        b->set_state_picture(0, double_button_shape_.get(), 8);
        b->set_redraw(1);
        notice_text_->set_active(0);
        set_redraw(1);
        return;
    }
    const uint32_t now = services_->now();
    if (objective_blink_time && now - objective_blink_time < 1000) return;
    const bool first = objective_blink_time == 0;
    objective_blink_time = now ? now : 1;
    // Every second the picture switches between frames 8 and 10; the notice is white beside frame 10.
    const int frame = b->state_frames[0] == 10 ? 8 : 10;
    b->set_state_picture(0, double_button_shape_.get(), frame);
    b->set_redraw(1);
    if (first) {
        notice_text_->set_text(panel::load_string_static(3117));
        notice_text_->set_active(1);
        services_->text_shown("notice", 3117);
    }
    notice_text_->set_text_color(frame == 10 ? RGB(255, 255, 255) : COLORREF(6579455), RGB(0, 0, 0));
    notice_text_->set_redraw(1);
}

int MORAK_Screen_Game::handle_idle() {
    // A question answered since the last step goes now, outside its own handlers.
    if (!answered_dialog_.empty()) {
        const std::string name = answered_dialog_;
        answered_dialog_.clear();
        panel_system().delete_panel(name.c_str());
    }
    // The diplomacy button blinks while another player's proposal waits: every second its shown
    // frame switches between 0 and 1.
    if (chat_blink && buttons_[16]) {
        const uint32_t now = services_->now();
        if (chat_blink_time == 0 || now - chat_blink_time >= 1000) {
            tpnl_btn* b = buttons_[16].get();
            b->shown_frame = b->shown_frame ? 0 : 1;
            b->set_redraw(1);
            chat_blink_time = now ? now : 1;
        }
    }
    blink_objectives();
    // The command buttons follow the selection and the view's mode also while no world update runs
    // (a paused game, a network game waiting for its turn).
    if (services_->game_state() != 0) follow_command_buttons();
    const int state = services_->game_state();
    if (state == 4 || state == 6) {
        update_terrain_sound();
        update_rollover();
    }
    return VOK_Screen_Panel::handle_idle();
}

void MORAK_Screen_Game::update_terrain_sound() {
    if (!services_->terrain_sounds_on()) return;
    const uint32_t now = services_->now();
    if (terrain_sound_playing) {
        // Looked at once a second: a sound is cut after six seconds.
        if (now - last_terrain_second_ < 1000) return;
        last_terrain_second_ = now;
        if (now - terrain_sound_start > 5999) {
            services_->stop_stream(terrain_sound_handle_);
            terrain_sound_handle_ = -1;
            terrain_sound_playing = 0;
        }
        return;
    }
    if (now - last_terrain_check < uint32_t(terrain_sound_interval)) return;
    last_terrain_check = now;
    const VOK_Map* map = world_ ? world_->map.get() : nullptr;
    if (!map) return;
    // A terrain's sound group: linked with its pictures, else by its number in the world's table.
    auto sound_of = [this](const VOK_Terrain_Type& t) -> const VOK_Sound* {
        const int n = t.sound_number;
        const VOK_Sound* g = t.sound                                       ? t.sound
                             : n >= 0 && size_t(n) < world_->sounds.size() ? world_->sounds[size_t(n)].get()
                                                                           : nullptr;
        // The ambience is the group's first item, whether or not the sound system made its waves.
        return g && g->get_item_count() > 0 && g->get_item(0).file_name[0] ? g : nullptr;
    };
    // The terrain the view drew most of in its last frame, the first of equals, among those with a sound.
    const VOK_Terrain_Type* chosen = nullptr;
    const int count = std::clamp<int>(map->terrain_count, 0, map_terrain_count);
    for (int i = 0; i < count; ++i) {
        const VOK_Terrain_Type& t = map->terrains[i];
        if (sound_of(t) && (!chosen || t.drawn_this_frame > chosen->drawn_this_frame)) chosen = &t;
    }
    if (!chosen) return;
    const char* name = sound_of(*chosen)->get_item(0).file_name;
    const int handle = services_->play_stream(name);
    if (handle < 0) return;
    terrain_sound_handle_ = handle;
    terrain_sound_playing = 1;
    terrain_sound_start = last_terrain_second_ = now;
}

void MORAK_Screen_Game::refresh_timers() {
    auto* world = dynamic_cast<MORAK_World*>(world_);
    if (!world) return;
    // A time limit shows its own countdown in the first clock and nothing else changes.
    if (world->victory_mode == 2) {
        countdowns_[0]->set_mode(3);
        return;
    }
    if (world->victory_mode != 0) return;
    int next = 0;
    auto give = [&](int mode, int player) {
        if (next < countdown_count) countdowns_[next++]->set_mode(mode, player);
    };
    const int count = world->player_count();
    for (int j = 1; j < count; ++j) {
        VOK_Player* pj = world->get_player(j);
        if (!pj) continue;
        int seconds = 0;
        if (services_->player_countdown(j, &seconds) && seconds > 0) give(4, j);
        // A player allied both ways with a lower-numbered player of the same allied victory shares
        // that player's countdown: one clock for the team.
        bool shared = false;
        if (pj->get_allied_victory())
            for (int k = 1; k < j && !shared; ++k) {
                const VOK_Player* pk = world->get_player(k);
                shared = pk && pk->get_allied_victory() && pk->get_diplomacy_stance(j) == 0 &&
                         pj->get_diplomacy_stance(k) == 0;
            }
        for (int which = 0; which < 2; ++which) {
            const float* timer = world->victory_timer(j, which);
            if (timer && *timer != -1.0f && !shared) give(5 + which, j);
        }
    }
    while (next < countdown_count)
        countdowns_[next++]->set_mode(0);
}
