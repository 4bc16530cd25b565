// The world's step: the real-time gate, the tick in its fixed order and the victory check.
#include "Engine/comm/comm_handler.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"

namespace {

int32_t trunc_attribute(const VOK_Player* p, int index) {
    float v = 0.0f;
    if (!p->get_attribute(index, &v)) return 0;
    return vok_trunc(v);
}

} // namespace

void VOK_Game_World::cover(int radius, int cx, int cy, uint8_t bit, int which) {
    if (!map || radius < 0) return;
    if (radius > 20) radius = 20;
    for (int dy = -radius; dy <= radius; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= map->height) continue;
        const int w = vok_sight_half_widths[radius][dy < 0 ? -dy : dy];
        int x0 = cx - w, x1 = cx + w;
        if (x0 < 0) x0 = 0;
        if (x1 > map->width - 1) x1 = map->width - 1;
        for (int x = x0; x <= x1; ++x) {
            VOK_Tile* t = map->tile_at(x, y);
            if (which == 0)
                t->area_mask |= bit;
            else if (which == 1)
                t->shield_mask |= bit;
            else
                t->detection_mask |= bit;
        }
    }
}

int32_t VOK_Game_World::take_turn() {
    return comm ? comm->do_turn(world_time) : -1;
}

uint8_t VOK_Game_World::update() {
    VOK_Sim_Scope scope(context_);
    ai_budget = static_cast<int32_t>(static_cast<float>(ai_budget_base) * game_speed);
    int32_t r = take_turn();
    if (r == 0 && !forced_step) {
        tick_delta = 0;
        return game_state;
    }
    const uint32_t t_now = now();
    if (forced_step) r = forced_step_length;

    if (sound_cursor >= static_cast<int32_t>(sounds.size())) sound_cursor = 0;
    if (sound_cursor < static_cast<int32_t>(sounds.size()) && sounds[static_cast<size_t>(sound_cursor)])
        sounds[static_cast<size_t>(sound_cursor)]->unload_idle(t_now);
    ++sound_cursor;
    if (sprites) sprites->age_next(t_now); // the list keeps its own cursor

    uint32_t e;
    if (r != -1) {
        e = static_cast<uint32_t>(r);
    } else if (last_real_time == 0) {
        e = 0;
        first_update_ = true;
    } else {
        e = t_now - last_real_time;
        if (e > 100) e = 100;
        if (e < 50) return game_state;
    }
    last_real_time = t_now;
    previous_world_time = world_time;
    const uint32_t advance = static_cast<uint32_t>(static_cast<float>(e) * game_speed);
    if (pause_flag) {
        if (r != -1) world_time += advance;
        pause_flag = 0;
    } else {
        world_time += advance;
    }
    tick_delta = world_time - previous_world_time;

    VOK_Random::set_state(static_cast<uint32_t>(random_seed));
    if (particles) {
        // Start sounds are placed from the viewed player's view; the wheel turns even when time stood.
        if (const VOK_Player* me = get_player(viewed_player)) {
            particles->listen_x = me->view_x;
            particles->listen_y = me->view_y;
        }
        if (map && particles->display_width > 0)
            particles->pan_scale = static_cast<float>(map->half_tile_width) * 2000.0f /
                                   static_cast<float>(particles->display_width);
        particles->update();
    }

    if (tick_delta > 0 || first_update_) {
        first_update_ = false;
        const int n = option_player_count >= 0 ? option_player_count : player_count() - 1;
        for (int i = 1; i <= n; ++i) {
            VOK_Player* p = get_player(i);
            if (!p) continue;
            p->ally_mask = 0;
            for (int j = 1; j <= n && j <= 8; ++j) {
                const VOK_Player* q = get_player(j);
                if (q && q->is_ally(i)) p->ally_mask |= static_cast<uint8_t>(1u << (j - 1));
            }
        }
        if (map)
            for (auto& t : map->tiles)
                t.area_mask = t.shield_mask = t.detection_mask = 0;
        // Coverage: radius attributes 18 (class 61: 30) for byte A, 29 (class 57) or 24 for byte B.
        for (int i = 1; i <= n && i <= 8; ++i) {
            VOK_Player* p = get_player(i);
            if (!p || !p->objects) continue;
            const uint8_t bit = static_cast<uint8_t>(1u << (i - 1));
            for (VOK_Static_Object* o : p->objects->entries) {
                if (o->state != 2 || !o->master) continue;
                const VOK_Static_Object* at = o->get_container() ? o->get_container() : o;
                const int cls = o->master->object_class;
                bool covered = true;
                if (o->master->id == 12 || (cls == 61 && !o->get_container())) {
                    const int radius = trunc_attribute(p, cls == 61 ? 30 : 18);
                    if (radius >= 1)
                        cover(radius, static_cast<int>(at->x), static_cast<int>(at->y), bit, 0);
                    else
                        covered = false; // the detector shape is skipped too
                }
                if (covered && o->state == 2 && o->is_detector())
                    cover(10, static_cast<int>(at->x), static_cast<int>(at->y), bit, 2);
                if ((cls == 57 && !o->get_container()) || o->master->id == 335) {
                    const int radius = trunc_attribute(p, cls == 57 ? 29 : 24);
                    if (radius >= 1) cover(radius, static_cast<int>(at->x), static_cast<int>(at->y), bit, 1);
                }
            }
        }
        if (const VOK_Player* me = get_player(viewed_player)) {
            view_x = me->view_x;
            view_y = me->view_y;
        }
        tick_seconds = static_cast<float>(tick_delta) * 0.001f;
        if (command_processor) command_processor->do_commands();
        if (scenario) scenario->run_events();

        bool marked[9] = {};
        const int count = player_count();
        for (int i = 0; i < count; ++i) {
            VOK_Player* p = get_player(i);
            if (!p) continue;
            if (i < 9) player_turn_time[i] += tick_delta;
            if (command_processor) command_processor->clear_pending();
            if (i != 0)
                for (int j = 1; j < count && j < 9; ++j) {
                    VOK_Player* q = get_player(j);
                    if (marked[j] || !q) continue;
                    if (j == i || (p->is_ally(j) && q->is_ally(i))) {
                        q->begin_ally_pass(i);
                        marked[j] = true;
                    }
                }
            for (size_t f = 0; f < formations.size();) {
                VOK_Formation* form = formations[f].get();
                if (form->owner != i) {
                    ++f;
                    continue;
                }
                if (!form->update()) {
                    formations.erase(formations.begin() + static_cast<std::ptrdiff_t>(f));
                    --formation_count;
                    continue;
                }
                form->end_tick();
                ++f;
            }
            // Each player's route search budget is per tick.
            p->path_searches = 0;
            p->update();
            if (i != 0)
                for (int j = 1; j < count && j < 9; ++j) {
                    if (!marked[j]) continue;
                    const VOK_Player* next = get_player(i + 1);
                    VOK_Player* q = get_player(j);
                    if (i == count - 1 || !next || !q || !(next->is_ally(j) && q->is_ally(i + 1))) {
                        q->end_ally_pass(i);
                        marked[j] = false;
                    }
                }
            if (command_processor) command_processor->flush_unit_ai_orders();
            p->tile_changes.reset();
        }
        // Work that depends on what one machine sees leaves no trace in the shared sequence.
        const int q = VOK_Random::next();
        for (auto& p : players)
            if (p) p->update_secondary_lists();
        VOK_Random::set_state(static_cast<uint32_t>(q));
        if (player_turn >= 0 && player_turn < 9) player_turn_time[player_turn] = 0;
        ++player_turn;
        if (player_turn >= count) player_turn = 0;
        check_victory();
    }
    random_seed = VOK_Random::next();
    set_current_random_value(random_seed);
    return game_state;
}

uint8_t VOK_Game_World::check_victory() {
    int won = 0, lost = 0, playing = 0, side = 0;
    const VOK_Player* first = nullptr;
    for (int k = 1; k < player_count(); ++k) {
        VOK_Player* p = get_player(k);
        if (!p) continue;
        const uint8_t s = p->check_victory();
        if (s == 1) {
            ++won;
        } else if (s == 2) {
            ++lost;
        } else {
            ++playing;
            if (!first) {
                first = p;
                side = 1;
            } else if (!(p->allied_victory && first->get_diplomacy_stance(k) == 0 &&
                         p->get_diplomacy_stance(first->number) == 0)) {
                side = -1;
            }
        }
    }
    if (won > 0) {
        game_state = 1;
        for (int k = 1; k < player_count(); ++k)
            if (VOK_Player* p = get_player(k); p && p->game_status == 0) p->lose();
    } else if (scenario && scenario->get_flag() && ((lost > 0 && side > 0) || playing == 0)) {
        game_state = 1;
        for (int k = 1; k < player_count(); ++k)
            if (VOK_Player* p = get_player(k); p && p->game_status == 0) p->win();
        end_reason = 1;
    }
    return game_state;
}
