// The world's step: the real-time gate, the tick in its fixed order and the victory check.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_services.h"

namespace {

// An attribute the player lacks reads as 0, which the callers' radius >= 1 test takes as no
// coverage.
int32_t trunc_attribute(const VOK_Player* p, int index) {
    float v = 0.0f;
    if (!p->get_attribute(index, &v)) return 0;
    return vok_trunc(v);
}

} // namespace

// Sets one player's bit in one of three tile masks over a round area, row by row, clipped to the
// map. It also widens the box in covered_, which refresh_coverage relies on to clear the masks, so
// a mask bit set anywhere else would not be cleared.
void VOK_Game_World::cover(int radius, int cx, int cy, uint8_t bit, int which) {
    if (!map || radius < 0) return;
    if (radius > 20) radius = 20;
    for (int dy = -radius; dy <= radius; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= map->height) continue;
        // The half width depends on the distance from the centre row, so the rows above and below
        // mirror each other.
        const int w = vok_sight_half_widths[radius][dy < 0 ? -dy : dy];
        int x0 = cx - w, x1 = cx + w;
        if (x0 < 0) x0 = 0;
        if (x1 > map->width - 1) x1 = map->width - 1;
        // A row wholly beside the map ends up reversed (cx -10, w 5 gives 0 to -5) and must not
        // reach the box below.
        if (x0 > x1) continue;
        // A right edge left of the left edge means an empty box. The first row replaces it, since
        // a minimum with its zeros would stretch the box to the map's corner.
        if (covered_[2] < covered_[0]) {
            covered_[0] = x0, covered_[1] = y, covered_[2] = x1, covered_[3] = y;
        } else {
            covered_[0] = std::min(covered_[0], x0), covered_[1] = std::min(covered_[1], y);
            covered_[2] = std::max(covered_[2], x1), covered_[3] = std::max(covered_[3], y);
        }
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

// Rebuilds the alliance masks and the three coverage masks from nothing: clear last tick's box,
// then let each living object cover its surroundings again. Moved or dead objects therefore need
// no undoing.
void VOK_Game_World::refresh_coverage() {
    // player_count() includes the nature player at 0, hence the minus one.
    const int n = option_player_count >= 0 ? option_player_count : player_count() - 1;
    for (int i = 1; i <= n; ++i) {
        VOK_Player* p = get_player(i);
        if (!p) continue;
        p->ally_mask = 0;
        for (int j = 1; j <= n && j <= 8; ++j) {
            const VOK_Player* q = get_player(j);
            // The bit says that player j holds i for an ally, not the reverse. Player 3 sets bit
            // 2, value 4.
            if (q && q->is_ally(i)) p->ally_mask |= static_cast<uint8_t>(1u << (j - 1));
        }
    }
    // Only cover() sets the masks: clearing what it covered clears them all.
    if (map && covered_[2] >= covered_[0]) {
        // The box is cut to the present map size, as it may date from a larger map.
        const int x1 = std::min(covered_[2], map->width - 1), y1 = std::min(covered_[3], map->height - 1);
        for (int y = covered_[1]; y <= y1; ++y)
            for (int x = covered_[0]; x <= x1; ++x) {
                VOK_Tile* t = map->tile_at(x, y);
                t->area_mask = t->shield_mask = t->detection_mask = 0;
            }
    }
    // Back to the empty box (right -1, left 0), so that the first cover() starts a new one.
    covered_[0] = covered_[1] = 0;
    covered_[2] = covered_[3] = -1;
    // Coverage: radius attributes 18 (class 61: 30) for byte A, 29 (class 57) or 24 for byte B.
    for (int i = 1; i <= n && i <= 8; ++i) {
        VOK_Player* p = get_player(i);
        if (!p || !p->objects) continue;
        const uint8_t bit = static_cast<uint8_t>(1u << (i - 1));
        for (VOK_Static_Object* o : p->objects->entries) {
            if (o->state != 2 || !o->master) continue;
            // An object inside a container covers from the container's place. Classes 61 and 57
            // give no area or shield coverage while inside; the masters 12 and 335 still do.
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
            // An object without an area radius of its own arrives here with covered still true, so
            // a detector of another type covers its 10 tiles whatever the attributes are.
            if (covered && o->state == 2 && o->is_detector())
                cover(10, static_cast<int>(at->x), static_cast<int>(at->y), bit, 2);
            if ((cls == 57 && !o->get_container()) || o->master->id == 335) {
                const int radius = trunc_attribute(p, cls == 57 ? 29 : 24);
                if (radius >= 1) cover(radius, static_cast<int>(at->x), static_cast<int>(at->y), bit, 1);
            }
        }
    }
}

// The result steers update(): 0 means no step yet, -1 means measure the step by the clock, and
// another value is the step length in milliseconds.
int32_t VOK_Game_World::take_turn() {
    return comm ? comm->do_turn(world_time) : -1;
}

// With joins false the visibility lists are brought up to date here as well; update() passes true
// and updates them itself later in the tick.
void VOK_Game_World::settle_seen_masks(bool joins) {
    // A unit that joins another player on sight moves between the owners' lists: the objects are
    // taken first, then settled.
    settle_scratch_.clear();
    for (auto& p : players)
        if (p)
            for (const VOK_Object_List* list : {p->objects.get(), p->dormant_objects.get()})
                if (list)
                    settle_scratch_.insert(settle_scratch_.end(), list->entries.begin(), list->entries.end());
    for (VOK_Static_Object* o : settle_scratch_)
        o->settle_seen_mask(joins);
    // No object pointer stays behind after the call, while the vector keeps its capacity for the
    // next tick.
    settle_scratch_.clear();
    // Passive buildings: a loaded visibility list files its entries from nothing.
    if (!joins)
        for (auto& p : players)
            if (p && p->visibility_list) p->visibility_list->update();
}

// Walks the owners' lists directly, without the copy settle_seen_masks makes, so settling a mark
// must not move objects between lists.
void VOK_Game_World::settle_outline_marks() {
    for (auto& p : players)
        if (p)
            for (const VOK_Object_List* list : {p->objects.get(), p->dormant_objects.get()})
                if (list)
                    for (VOK_Static_Object* o : list->entries)
                        if (o->get_outline()) o->settle_outline_marks();
}

// Runs at most one step: decide how much time passed, record it or replace it by a recorded step,
// run the tick from the stored seed, then handle chat. It returns the game state, or 4 when a
// replay ends or fails.
uint8_t VOK_Game_World::update() {
    VOK_Sim_Scope scope(context_);
    if (!game_started_) {
        game_started_ = true;
        VOK_Sim_Context::game_started();
    }
    // Refilled ahead of the gate, so calls that return without a tick refill it too.
    ai_budget = static_cast<int32_t>(static_cast<float>(ai_budget_base) * game_speed);
    int32_t r = take_turn();
    // The turn is not ready, so the world stands still unless a step is forced.
    if (r == 0 && !forced_step) {
        tick_delta = 0;
        return game_state;
    }
    const uint32_t t_now = now();
    if (forced_step) r = forced_step_length;

    // One sound is looked at per call, in rotation: with three sounds the cursor goes 0, 1, 2, 0.
    // The second test covers an empty table.
    if (sound_cursor >= static_cast<int32_t>(sounds.size())) sound_cursor = 0;
    if (sound_cursor < static_cast<int32_t>(sounds.size()) && sounds[static_cast<size_t>(sound_cursor)])
        sounds[static_cast<size_t>(sound_cursor)]->unload_idle(t_now);
    ++sound_cursor;
    if (sprites) sprites->age_next(t_now); // the list keeps its own cursor

    VOK_Command_Log* log = comm ? comm->get_command_log() : nullptr;
    const bool replaying = log && log->is_replaying();
    uint32_t e;
    if (r != -1) {
        e = static_cast<uint32_t>(r);
    } else if (last_real_time == 0) {
        // There is no earlier clock reading to measure from. The step has length 0, and
        // first_update_ lets the tick run all the same.
        e = 0;
        first_update_ = true;
    } else {
        e = t_now - last_real_time;
        // After a long stall the world falls behind the clock instead of leaping: a gap of 250 ms
        // counts as 100.
        if (e > 100) e = 100;
        // last_real_time is left alone here, so short gaps add up: calls 30 ms apart return at 30
        // and step at 60. A replay passes because replay_step keeps its own pace.
        if (e < 50 && !replaying) return game_state;
    }
    last_real_time = t_now;
    previous_world_time = world_time;
    const uint32_t start_world_time = world_time;
    // Game speed scales the step and the fraction is dropped: 55 ms at speed 1.5 gives 82.
    const uint32_t advance = static_cast<uint32_t>(static_cast<float>(e) * game_speed);
    // The first step after the flag is set discards time measured by the clock, but a turn length
    // still counts, as it was given and not measured.
    if (pause_flag) {
        if (r != -1) world_time += advance;
        pause_flag = 0;
    } else {
        world_time += advance;
    }
    if (log && log->is_recording()) record_step();
    // This comes after the clock's advance because replay_step takes that advance back and puts
    // the recorded one in its place. A result of 0 or more ends the call without a tick.
    if (replaying) {
        const int state = replay_step(start_world_time);
        if (state >= 0) return static_cast<uint8_t>(state);
    }
    tick_delta = world_time - previous_world_time;

    // Starting from the stored seed makes numbers drawn between steps irrelevant to the
    // simulation.
    VOK_Random::set_state(static_cast<uint32_t>(random_seed));
    if (particles) {
        // Start sounds are placed from the viewed player's view; the wheel turns even when time stood.
        if (const VOK_Player* me = get_player(viewed_player)) {
            particles->listen_x = me->view_x;
            particles->listen_y = me->view_y;
        }
        // Without a display width there is nothing to divide by, and the old scale stays.
        if (map && particles->display_width > 0)
            particles->pan_scale = static_cast<float>(map->half_tile_width) * 2000.0f /
                                   static_cast<float>(particles->display_width);
        particles->update();
    }

    if (tick_delta > 0 || first_update_) {
        first_update_ = false;
        // Coverage shows where objects stood at the start of the tick, before commands and player
        // updates move them.
        refresh_coverage();
        if (const VOK_Player* me = get_player(viewed_player)) {
            view_x = me->view_x;
            view_y = me->view_y;
        }
        tick_seconds = static_cast<float>(tick_delta) * 0.001f;
        if (command_processor) command_processor->do_commands();
        if (scenario) scenario->run_events();
        merge_near_formations();

        // marked[j] is true while player j's ally pass is open. A pass spans a run of consecutive
        // players allied with j both ways. If 1 and 2 are allied and 3 is not, the pass of player
        // 1 opens at 1, stays open because 2 is next, and closes after 2.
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
                // A finished formation is erased and the next one slides into place f, so f must
                // not advance, and form must not be used again.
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
            // The player's formations have already moved, so its units update against this tick's
            // formation positions.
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
        // Tiles a player explored after its own update (in a later player's) are discovered now, not
        // in the next tick: a game saved between the ticks keeps the lists, not the tiles.
        for (int i = 0; i < count; ++i)
            if (VOK_Player* p = get_player(i)) p->discover_explored_tiles();
        // The seen masks of the units that another's later move hid or showed this step.
        settle_seen_masks(true);
        // Work that depends on what one machine sees leaves no trace in the shared sequence.
        const int q = VOK_Random::next();
        // Seen masks first, then the copies under fog, then the watch lists' new copies.
        for (auto& p : players)
            if (p && p->visibility_list) p->visibility_list->update();
        for (auto& p : players)
            if (p) p->update_secondary_lists();
        for (auto& p : players)
            if (p && p->watch_list) p->watch_list->update();
        // The number q was drawn before the local work and now becomes the state, so all machines
        // go on from the same point however many numbers that work used.
        VOK_Random::set_state(static_cast<uint32_t>(q));
        // One player's timer is cleared per tick, in rotation. With three players and ticks of 50
        // ms, a timer reaches 150 before its turn comes.
        if (player_turn >= 0 && player_turn < 9) player_turn_time[player_turn] = 0;
        ++player_turn;
        if (player_turn >= count) player_turn = 0;
        check_victory();
        // Last, so that nothing in the step moves a unit after its mark is settled.
        settle_outline_marks();
    }
    // The next seed follows from the draws of this step, so machines whose steps differed in their
    // draws are likely to show different values.
    random_seed = VOK_Random::next();
    set_current_random_value(random_seed);
    if (comm) comm->set_random_value(static_cast<uint32_t>(random_seed)); // the checksum exchange's
    const int chat = chat_step();
    return chat >= 0 ? static_cast<uint8_t>(chat) : game_state;
}

namespace {

int32_t float_bits(float f) {
    int32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float bits_float(int32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

} // namespace

// Writes the time record and then the view record, the order in which replay_step reads them. It
// needs comm and a log, which update() has checked.
void VOK_Game_World::record_step() {
    VOK_Command_Log* log = comm->get_command_log();
    // Full times store both absolute values; otherwise the difference alone, so a step from 1000
    // to 1050 writes 50.
    int r = log->full_times ? log->write_time(world_time, previous_world_time)
                            : log->write_time(world_time - previous_world_time, 0);
    if (r == VOK_Command_Log::log_done) {
        const VOK_Player* me = get_player(viewed_player);
        r = log->write_view(float_bits(me ? me->view_x : 0.0f), float_bits(me ? me->view_y : 0.0f),
                            viewed_player);
    }
    // A failed write ends the recording, but the game itself goes on.
    if (r == VOK_Command_Log::log_done) return;
    if (services) {
        if (services->is_multiplayer())
            services->set_pending_failure(1);
        else
            services->show_ok_dialog(9011, -1);
    }
    log->stop_recording();
}

// Returns -1 when update() should run the tick with the times set here, or else the state to
// return at once.
int VOK_Game_World::replay_step(uint32_t start_world_time) {
    VOK_Command_Log* log = comm->get_command_log();
    // The replayed world advances by the recorded steps, not by this machine's clock.
    world_time = start_world_time;
    // Pauses, shows the message, ends the replay and gives 4 as the caller's result; -1 stands for
    // no time in the message.
    const auto fail = [&](int string_id, bool with_time) {
        if (services) {
            services->toggle_pause();
            services->show_ok_dialog(string_id, with_time ? static_cast<int64_t>(world_time) : -1);
        }
        log->stop_replay();
        return 4;
    };
    const uint32_t fresh = now();
    // A recorded interval of 100 at speed 2 is waited out after 50 real milliseconds. A clock of 0
    // means no wait.
    if (replay_clock != 0 &&
        static_cast<float>(fresh - replay_clock) * game_speed < static_cast<float>(replay_interval))
        return game_state;
    // The stop time is cleared when reached, so the replay can go on past it once resumed.
    if (replay_stop_time != 0 && world_time >= replay_stop_time) {
        replay_stop_time = 0;
        if (services) services->toggle_pause();
        return game_state;
    }
    uint32_t a = 0, b = 0, c = 0, d = 0;
    const int t = log->read_time(&a, &b, &c);
    if (t == VOK_Command_Log::log_done) {
        // Full records carry the time, the previous time and the step. Short ones carry the step
        // alone: at 1000 a value of 50 gives 1050, with 1000 as previous.
        if (log->full_times) {
            world_time = a;
            previous_world_time = b;
            d = c;
        } else {
            d = a;
            previous_world_time = world_time;
            world_time += d;
        }
    }
    replay_clock = now();
    // Replay speed 0 doubles the wait, so a step of 80 takes 160; speed 2 drops the wait by
    // zeroing the clock below.
    replay_interval = log->replay_speed == 0 ? 2 * d : d;
    if (replay_interval > 1000) replay_interval = 1000;
    if (log->replay_speed == 2 || t != VOK_Command_Log::log_done) replay_clock = 0;
    if (t == VOK_Command_Log::log_totals_differ) return fail(9013, true);
    if (t == VOK_Command_Log::log_bad_sequence) return fail(9014, true);
    // The two errors with messages are sorted out above; other results of 0 or less end the replay
    // without a dialog.
    if (t <= 0) {
        log->stop_replay();
        return 4;
    }
    // A record of another type is accepted: both times still equal the start, so the step advances
    // the world by nothing.
    if (t != VOK_Command_Log::log_done && t != VOK_Command_Log::log_other_type) return fail(9012, false);
    if (command_processor) command_processor->track_commanded_object(-1, -1, -1.0f, -1.0f);
    int32_t x = 0, y = 0;
    int player = 0;
    const int v = log->read_view(&x, &y, &player);
    if (v == VOK_Command_Log::log_done) {
        VOK_Player* me = get_player(viewed_player);
        // The recorded camera moves the view only when following is on and the recording was made
        // from the player now viewed.
        if (me && log->follow_recorded_view && log->recorded_viewing_player == viewed_player)
            me->set_view_position(bits_float(x), bits_float(y), 1);
    } else if (v == VOK_Command_Log::log_bad_sequence) {
        return fail(9014, true);
    } else if (v <= 0) {
        log->stop_replay();
        return 4;
    }
    return -1;
}

// While recording, copies new chat lines to the log; while replaying, plays back the chat records
// that come next. Returns -1 to go on, or 4 when the replay has ended.
int VOK_Game_World::chat_step() {
    VOK_Command_Log* log = comm ? comm->get_command_log() : nullptr;
    if (!log || !services) return -1;
    if (log->is_recording()) {
        const int newest = services->newest_chat_index();
        if (newest == last_recorded_chat) return -1;
        // Only players' chat lines ("@#") go into the recording.
        const auto record = [&](int from, int to) {
            for (int i = from; i <= to; ++i) {
                const char* line = services->chat_line(i);
                if (line && line[0] == '@' && line[1] == '#') log->write_chat(-1, line);
            }
        };
        if (newest < last_recorded_chat) { // the ring of 51 lines wrapped
            record(last_recorded_chat + 1, 50);
            last_recorded_chat = -1;
        }
        record(last_recorded_chat + 1, newest);
        last_recorded_chat = newest;
    } else if (log->is_replaying()) {
        for (;;) {
            std::string text;
            int player = 0;
            const int r = log->read_chat(&text, &player);
            if (r == VOK_Command_Log::log_done) {
                if (log->recorded_viewing_player == viewed_player)
                    services->add_chat_line(text.c_str(), player);
            } else if (r == VOK_Command_Log::log_bad_sequence) {
                services->toggle_pause();
                services->show_ok_dialog(9014, static_cast<int64_t>(world_time));
                log->stop_replay();
                return 4;
            } else if (r <= 0) {
                log->stop_replay();
                return 4;
            } else {
                // Another positive result means that no further chat record comes next, and the
                // step is complete.
                break;
            }
        }
    }
    return -1;
}

// Asks each player but nature for its result, 1 won and 2 lost, and counts the rest as playing.
// side is 0 with nobody playing, 1 while those playing form one side, and -1 once one of them
// stands apart.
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
                // Later players are compared with this first one, not with each other, and -1 is
                // never taken back.
                side = 1;
            } else if (!(p->allied_victory && first->get_diplomacy_stance(k) == 0 &&
                         p->get_diplomacy_stance(first->number) == 0)) {
                side = -1;
            }
        }
    }
    // One winner ends the game, and players whose status is still 0 lose.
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

// Lets a formation of mode 0 take in siblings that have come near. It runs after commands and
// scenario events and before the players' loop, so merged groups move as one in the same tick.
void VOK_Game_World::merge_near_formations() {
    for (size_t i = 0; i < formations.size(); ++i) {
        VOK_Formation* f = formations[i].get();
        if (f->mode != 0 || f->members.empty()) continue;
        for (size_t k = 0; k < f->sibling_ids.size(); ++k) {
            const int32_t gid = f->sibling_ids[k];
            if (gid == -1 || gid == f->id) continue;
            VOK_Formation* g = get_formation(gid);
            // A sibling that no longer exists or is in mode 1 is dropped from the list, so it is
            // not looked up again.
            if (!g || g->mode == 1) {
                f->forget_sibling(gid);
                continue;
            }
            const VOK_Player* owner = get_player(f->owner);
            // Such an owner keeps groups of unlike speed apart: limits of 1.0 and 1.3 differ by
            // more than 0.2.
            if (owner && owner->like_speed_only == 1 &&
                std::fabs(f->get_speed_limit() - g->get_speed_limit()) > 0.2f)
                continue;
            const float dx = f->position.x - g->position.x, dy = f->position.z - g->position.z;
            // Offsets of 2 and 2 give about 2.83 and merge; a distance of exactly 3 does not.
            if (!(std::sqrt(dx * dx + dy * dy) < 3.0f)) continue;
            // A merge that would leave members without a place is put off: a formation holds 50.
            if (f->member_count() + g->member_count() > VOK_Formation::max_members) continue;
            // remove_member changes g's own list, so the loop walks a copy. A unit leaves g after
            // f has accepted it (result 0), and a refused one stays where it was.
            const std::vector<int32_t> moving = g->members;
            for (int32_t uid : moving)
                if (!f->add_member(uid, -1)) g->remove_member(uid);
            // The statistics take in the newcomers, and the layout gives them their places at once.
            f->arrange(0);
            f->choose_layout(-1);
        }
    }
}
