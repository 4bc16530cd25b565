// Saved games: the file frame, the world's body and the automatic save name.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/file.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_services.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

namespace {

constexpr char saved_game_tag[8] = "VER 9.4";

// The generator value a save writes and the game goes on from: the first draw from the seed the next
// step starts from (which the file holds), not from wherever the generator stands between steps, where
// a load's own work leaves it elsewhere. So a game saved again at once writes the value it loaded.
int32_t save_draw(int32_t step_seed) {
    VOK_Random::set_state(static_cast<uint32_t>(step_seed));
    return VOK_Random::next();
}
// The seat names of the communications handler hold 128 bytes with the terminator.
constexpr int32_t max_seat_name = 127;
// Formations and their members in a file beyond these are damage.
constexpr int32_t max_saved_formations = 100000;
// The type byte of a player a new game left out.
constexpr uint8_t absent_player = 255;

// The raw prefix of a save type / the bytes a load type skips.
int prefix_size(int type, bool load) {
    if (load) return type == 3 || type == 4 ? 8 : type == 5 ? VOK_Game_World::multiplayer_header_size : 0;
    return type == 1 || type == 7 ? 8 : type == 2 ? VOK_Game_World::multiplayer_header_size : 0;
}

// Ids in a file: within the world's reach and never -1 for a thing that is.
bool id_ok(int32_t id) {
    return id > -(1 << 20) && id < (1 << 20);
}

// The players' objects that carry a unit AI, by id.
std::vector<VOK_Static_Object*> units_with_unit_ai(const std::vector<std::unique_ptr<VOK_Player>>& players) {
    std::vector<VOK_Static_Object*> units;
    for (const auto& p : players)
        for (VOK_Object_List* list : {p ? p->objects.get() : nullptr, p ? p->dormant_objects.get() : nullptr,
                                      p ? p->late_pass_objects.get() : nullptr})
            if (list)
                for (VOK_Static_Object* o : list->entries)
                    if (o && o->get_unit_ai() && !o->saves_unit_ai_in_record()) units.push_back(o);
    std::sort(units.begin(), units.end(),
              [](const VOK_Static_Object* a, const VOK_Static_Object* b) { return a->id < b->id; });
    units.erase(std::unique(units.begin(), units.end()), units.end());
    return units;
}

void local_date_now(int* month, int* day, int* year) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    *month = tm.tm_mon;
    *day = tm.tm_mday;
    *year = tm.tm_year;
}

} // namespace

std::string VOK_Game_World::saved_game_path(const char* name, bool multiplayer_folder) const {
    if (!name || !plat_is_bare_name(name)) return {};
    return (multiplayer_folder ? multiplayer_saves_folder : saved_games_folder) + name;
}

int VOK_Game_World::refuse_load(const char* reason) {
    load_error_ = reason;
    clear();
    paths.clear();
    formations.clear();
    formation_count = 0;
    next_formation_id = 1;
    group_command_serial = 0;
    next_path_id = 1;
    return 0;
}

// ---- the body ----

VOK_Static_Object* VOK_Game_World::load_object(int type_code, VOK_Data_In& in) {
    return vok_load_object_by_type(type_code, in, this);
}

std::unique_ptr<UnitAIModule> VOK_Game_World::unit_ai_for_load(VOK_Static_Object* unit) {
    return std::make_unique<UnitAIModule>(unit, 10);
}

std::unique_ptr<VOK_Player> VOK_Game_World::create_player_from_stream(VOK_Data_In& in, uint8_t type,
                                                                      int index) {
    (void)type;
    return VOK_Player::VOK_Player_from_stream(in, this, index);
}

void VOK_Game_World::save_game_body(int stream, int multiplayer) {
    VOK_Stream_Out out(stream);
    out.u32(last_real_time);
    out.u32(world_time);
    out.u32(previous_world_time);
    out.u32(tick_delta);
    out.f32(tick_seconds);
    out.i32(reserved_time);
    out.f32(game_speed);
    // The pause mark only tells the next update that time stood still: a saved game never carries it.
    out.u8(0);
    out.i32(next_object_id);
    out.i32(next_temp_id);
    // One draw before anything is written; the game goes on from it, saved or not.
    const int32_t r = save_draw(random_seed);
    out.i32(r);
    out.i32(random_seed);
    out.i16(viewed_player);
    out.i16(get_player_count());
    out.u8(app_option_byte);
    out.u8(cheats_enabled);
    out.u8(game_state);
    VOK_Random::set_state(static_cast<uint32_t>(r));
    out.i32(game_type == 4 && campaign >= 0 ? campaign + 1 : campaign);
    out.i32(campaign_person);
    out.i32(campaign_scenario);
    out.i32(campaign_set);
    out.u8(campaign_number);
    out.u8(campaign_scenario_number);
    out.i32(player_turn);
    for (uint32_t t : player_turn_time)
        out.u32(t);
    if (map) {
        map->save_game_map(stream);
    } else {
        VOK_Map empty;
        empty.save_game_map(stream);
    }
    if (multiplayer) out.u32(now());
    save_particles(stream);
    out.i32(saved_game_marker);
    // A player a new game left out (absent in the settings) is a type byte 255 and nothing more.
    for (const auto& p : players) {
        if (!p) {
            out.u8(absent_player);
            continue;
        }
        p->save(out);
        p->save_master_objects(out);
    }
    for (const auto& p : players)
        if (p) p->save_victory_conditions(out);
    // The record as the world holds it: a saved game never reads pictures or AI files from disk.
    if (scenario) {
        scenario->write(out);
    } else {
        VOK_Scenario(this).write(out);
    }
    out.i32(difficulty);
    out.i32(teams_locked);
    for (const Seat& s : seats) {
        out.i32(s.player);
        out.i32(s.state);
        const int32_t n = static_cast<int32_t>(s.name.size() > max_seat_name ? max_seat_name : s.name.size());
        out.i32(n);
        out.write(s.name.data(), static_cast<size_t>(n));
    }
    for (int32_t b : seat_bytes)
        out.i32(b);
    out.i32(option_player_count);
    if (command_processor) {
        command_processor->save(out);
    } else {
        VOK_Command_Processor(comm, this).save(out);
    }
    save_paths(stream);
    out.i32(static_cast<int32_t>(formations.size()));
    out.i32(next_formation_id);
    // Each formation's own record (its body, members, layouts and trail).
    for (const auto& f : formations)
        f->save(stream);
    // The running state (sub-version 1.2).
    out.i32(next_path_id);
    out.i32(path_ring_.next_serial);
    if (const VOK_Obstruction_Grid* g = map ? map->obstruction_grid.get() : nullptr) {
        g->save_tile_blocks(out);
    } else {
        for (int i = 0; i < 3; ++i) // no cell words: size 0 by 0, no runs
            out.i32(0);
    }
    if (particles) {
        particles->save_wheel(out);
    } else {
        for (int i = 0; i < 3; ++i) // phase 0, slot 0, no particles
            out.i32(0);
    }
    // Sub-version 1.3: the serial of the next group order, then the unit AIs.
    out.i32(group_command_serial);
    const std::vector<VOK_Static_Object*> units = units_with_unit_ai(players);
    out.i32(static_cast<int32_t>(units.size()));
    for (const VOK_Static_Object* u : units) {
        out.i32(u->id);
        u->get_unit_ai()->save(out);
    }
    // Sub-version 1.4: the pooled ids, each pool's next one first.
    for (int slot = 0; slot < pool_count; ++slot) {
        const std::vector<int32_t>& loaded = loaded_pool_ids[slot];
        out.i32(recycle_lists[slot].count() + static_cast<int32_t>(loaded.size()));
        for (const VOK_Object_Node* n = recycle_lists[slot].first(); n; n = n->next)
            out.i32(n->object ? n->object->id : -1);
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
            out.i32(*it);
    }
    // Sub-version 2.2: the tiles' object orders.
    if (saved_sub_version() >= tile_order_sub_version) {
        if (map) {
            map->save_tile_orders(out);
        } else {
            out.i32(0);
        }
    }
    // Sub-version 2.4: the route searches each player's units ran since the player's last update.
    if (saved_sub_version() >= path_search_count_sub_version)
        for (const auto& p : players)
            out.i32(p ? p->path_searches : 0);
    // Sub-version 2.7: the single-player commands on their way.
    if (saved_sub_version() >= queued_commands_sub_version) save_queued_commands(out);
    // Sub-version 2.8: the tiles each player explored that its next update still takes.
    if (saved_sub_version() >= tile_changes_sub_version) save_tile_changes(out);
}

void VOK_Game_World::save_tile_changes(VOK_Data_Out& out) const {
    // An empty slot writes an empty list.
    const VOK_Tile_Change_List none;
    for (const auto& p : players) {
        const VOK_Tile_Change_List& list = p ? p->tile_changes : none;
        out.i32(list.count());
        for (const VOK_Tile_Change& c : list.pairs) {
            out.i16(c.x);
            out.i16(c.y);
            out.u8(c.edited);
        }
        out.i32(list.second_count);
        out.i32(list.discovered);
        out.u8(list.changed);
    }
}

int VOK_Game_World::load_tile_changes(VOK_Data_In& in, std::vector<VOK_Tile_Change_List>& lists) {
    lists.assign(players.size(), VOK_Tile_Change_List());
    const int width = map ? map->width : 0, height = map ? map->height : 0;
    for (VOK_Tile_Change_List& list : lists) {
        const int32_t count = in.i32();
        if (in.failed()) return 0;
        if (count < 0 || !in.can_hold(count, 5)) {
            in.fail("a tile change count beyond what the file holds");
            return 0;
        }
        list.pairs.resize(static_cast<size_t>(count));
        for (VOK_Tile_Change& c : list.pairs) {
            c.x = in.i16();
            c.y = in.i16();
            c.edited = in.u8();
            if (in.failed()) return 0;
            if (c.edited > 1 || c.x < 0 || c.y < 0 || c.x >= width || c.y >= height) {
                in.fail("a tile change off the map or of a bad kind");
                return 0;
            }
        }
        list.second_count = in.i32();
        list.discovered = in.i32();
        list.changed = in.u8();
        if (in.failed()) return 0;
        if (list.second_count < 0 || list.second_count > count || list.discovered < 0 ||
            list.discovered > count || list.changed > 1) {
            in.fail("a tile change list's counts outside its changes");
            return 0;
        }
    }
    return 1;
}

void VOK_Game_World::save_queued_commands(VOK_Data_Out& out) const {
    // A network game's queue holds turns of every machine's own timing: its saves keep none.
    VOK_Command_Queue* queue =
        comm && !comm->is_multiplayer() && !multiplayer_game ? comm->get_command_queue() : nullptr;
    if (!queue) {
        out.i32(0);
        return;
    }
    out.i32(queue->pending_count());
    for (const VOK_Command_Queue_Entry& e : queue->pending()) {
        out.i32(e.player);
        out.i32(static_cast<int32_t>(e.data.size()));
        out.write(e.data.data(), e.data.size());
    }
}

int VOK_Game_World::load_queued_commands(VOK_Data_In& in, int multiplayer) {
    const int32_t count = in.i32();
    if (in.failed()) return 0;
    if (count < 0 || !in.can_hold(count, 8)) {
        in.fail("a queued command count beyond what the file holds");
        return 0;
    }
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> commands;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t player = in.i32(), length = in.i32();
        if (in.failed()) return 0;
        if (player < 0 || player > 8 || length < 0 || length > max_queued_command ||
            !in.can_hold(length, 1)) {
            in.fail("a queued command of a bad player or length");
            return 0;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        in.read(bytes.data(), bytes.size());
        if (in.failed()) return 0;
        commands.emplace_back(player, std::move(bytes));
    }
    // They go out again in their order, ahead of anything this world sends from now on.
    VOK_Command_Queue* queue =
        comm && !multiplayer && !comm->is_multiplayer() ? comm->get_command_queue() : nullptr;
    if (!queue) return 1;
    queue->flush_all();
    for (const auto& [player, bytes] : commands)
        queue->add(0, bytes.data(), static_cast<int>(bytes.size()), player, 0, 0);
    return 1;
}

int VOK_Game_World::load_game_body(int stream, int multiplayer) {
    VOK_Stream_In in(stream);
    // The first reason the input gave, kept for the caller.
    auto refused = [&]() {
        load_error_ = in.message().empty() ? "the saved game is cut short or damaged" : in.message();
        return 0;
    };
    game_state = 2;
    end_reason = 0;
    paths.clear();
    formations.clear();
    formation_count = 0;
    next_formation_id = 1;
    group_command_serial = 0;
    next_path_id = 1;
    const uint32_t saved_real_time = in.u32();
    world_time = in.u32();
    previous_world_time = in.u32();
    tick_delta = in.u32();
    tick_seconds = in.f32();
    reserved_time = in.i32();
    game_speed = in.f32();
    // A loaded game starts on its own clock; files that carry the pause mark load without it (with the
    // mark the loaded world's first update stood still and the main view stayed empty).
    in.u8();
    pause_flag = 0;
    next_object_id = in.i32();
    next_temp_id = in.i32();
    const int32_t r = in.i32();
    random_seed = in.i32();
    const int16_t current = in.i16();
    const int16_t count = in.i16();
    app_option_byte = in.u8();
    cheats_enabled = in.u8();
    const uint8_t state = in.u8();
    if (in.failed()) return refused();
    if (!std::isfinite(tick_seconds) || !std::isfinite(game_speed) || game_speed < 0.0f ||
        game_speed > 100.0f)
        in.fail("a tick length or game speed that is not a finite number in range");
    if (count < 1 || count > VOK_Player::max_players) in.fail("a player count outside 1..9");
    if (current < -1 || current >= count) in.fail("a current player that is not one of the players");
    if (state > 7) in.fail("a game state outside 0..7");
    if (!id_ok(next_object_id) || next_object_id < 0 || !id_ok(next_temp_id) || next_temp_id > -2)
        in.fail("a next object id out of range");
    if (in.failed()) return refused();
    last_real_time = saved_real_time ? now() : 0;
    viewed_player = current;
    VOK_Random::set_state(static_cast<uint32_t>(r));
    int32_t saved_campaign = in.i32();
    campaign_person = in.i32();
    campaign_scenario = in.i32();
    campaign_set = in.i32();
    campaign_number = in.u8();
    campaign_scenario_number = in.u8();
    if (saved_campaign >= 0) {
        campaign = saved_campaign - 1;
        game_type = 4;
    } else {
        campaign = saved_campaign;
        game_type = 0;
    }
    player_turn = in.i32();
    if (player_turn < 0 || player_turn >= VOK_Player::max_players) in.fail("a player turn outside 0..8");
    for (uint32_t& t : player_turn_time)
        t = in.u32();
    if (in.failed()) return refused();
    if (!map) map = std::make_unique<VOK_Map>();
    map->world = this;
    if (!map->load_game_map(stream)) {
        in.fail("the map block is refused");
        return refused();
    }
    if (multiplayer) save_clock = in.u32();
    if (!load_particles(stream)) in.fail("the particle block is refused");
    in.i32(); // the marker, read and not tested
    if (in.failed()) return refused();
    prepare_path_finding();
    player_cursor = -1;
    players.clear();
    players.resize(static_cast<size_t>(count));
    player_types.assign(static_cast<size_t>(count), 2);
    const VOK_Data_Tables tables = data_tables();
    for (int i = 0; i < count; ++i) {
        const uint8_t type = in.u8();
        if (in.failed()) return refused();
        if (type == absent_player && i > 0) continue;
        auto p = create_player_from_stream(in, type, i);
        if (!p || in.failed()) {
            if (!in.failed()) in.fail("a player block is refused");
            return refused();
        }
        // A computer player (type 3) is served in turn again, as the saving world served it.
        player_types[static_cast<size_t>(i)] = i == 0 ? 0 : type == 3 ? 3 : 2;
        VOK_Player* player = p.get();
        players[static_cast<size_t>(i)] = std::move(p);
        if (!player->load_master_objects(in, tables)) return refused();
    }
    update_vision_sharing();
    if (map->unified_visible_map) map->unified_visible_map->sight_suspended = 1;
    for (auto& p : players)
        if (p && !p->link_after_load(in)) break;
    if (map->unified_visible_map) map->unified_visible_map->sight_suspended = 0;
    if (in.failed()) return refused();
    // The path finder went ready with the map; the passability maps need the players' types; the
    // paths come last.
    make_passability_maps();
    scenario = create_scenario();
    if (!scenario->load(in)) {
        if (!in.failed()) in.fail("the scenario block is refused");
        return refused();
    }
    difficulty = in.i32();
    teams_locked = in.i32() != 0;
    Seat loaded[seat_count];
    for (Seat& s : loaded) {
        s.player = in.i32();
        s.state = in.i32();
        const int32_t n = in.i32();
        if (in.failed()) return refused();
        if (n < 0 || n > max_seat_name) {
            in.fail("a seat name longer than 127 bytes");
            return refused();
        }
        s.name.assign(static_cast<size_t>(n), '\0');
        in.read(s.name.data(), static_cast<size_t>(n));
        if (s.player < -1 || s.player >= count) in.fail("a seat of a player the game does not have");
    }
    int32_t bytes[seat_count];
    for (int32_t& b : bytes)
        b = in.i32();
    const int32_t options_count = in.i32();
    if (options_count < -1 || options_count >= count) in.fail("an options player count beyond the players");
    if (in.failed()) return refused();
    if (!multiplayer_game) {
        for (int i = 0; i < seat_count; ++i) {
            seats[i] = loaded[i];
            seat_bytes[i] = bytes[i];
        }
    }
    option_player_count = options_count;
    if (!command_processor) command_processor = make_command_processor(comm);
    if (!command_processor->load(in)) {
        if (!in.failed()) in.fail("the command processor block is refused");
        return refused();
    }
    if (!load_paths(stream)) {
        in.fail("the path ring is refused");
        return refused();
    }
    if (paths.empty()) next_path_id = 1;
    // The paths come after the objects: the move nodes that name them point at them now. The next
    // serial of a file without the running state follows the highest read, whatever this world
    // numbered before.
    int32_t highest_serial = -1;
    for (auto& p : players)
        for (VOK_Object_List* list : {p ? p->objects.get() : nullptr, p ? p->dormant_objects.get() : nullptr,
                                      p ? p->late_pass_objects.get() : nullptr})
            if (list)
                for (VOK_Static_Object* o : list->entries)
                    if (auto* m = dynamic_cast<VOK_Moving_Object*>(o)) {
                        for (VOK_Move_Node* n = m->get_move_chain(); n; n = n->next) {
                            if (!n->path && n->path_id != -1) n->path = find_path(n->path_id);
                            highest_serial = std::max(highest_serial, n->serial);
                        }
                        if (VOK_Move_Node* n = m->get_prepared_path()) {
                            if (!n->path && n->path_id != -1) n->path = find_path(n->path_id);
                            highest_serial = std::max(highest_serial, n->serial);
                        }
                    }
    path_ring_.next_serial = highest_serial < INT32_MAX ? highest_serial + 1 : 0;
    const int32_t fcount = in.i32();
    const int32_t next_formation = in.i32();
    if (in.failed() || fcount < 0 || fcount > max_saved_formations || next_formation < 1) {
        in.fail("a formation count or next formation id out of range");
        return refused();
    }
    for (int32_t i = 0; i < fcount; ++i) {
        auto f = std::make_unique<VOK_Formation>(this);
        if (!f->load(stream) || !id_ok(f->id) || f->id < 1 || f->owner < 0 || f->owner >= count) {
            in.fail("a formation record is refused");
            return refused();
        }
        for (VOK_Move_Node* n = f->head.get(); n; n = n->next)
            if (!n->path && n->path_id != -1) n->path = find_path(n->path_id);
        formations.push_back(std::move(f));
    }
    if (in.failed()) return refused();
    formation_count = fcount;
    next_formation_id = next_formation;
    if (loaded_sub_version >= running_state_sub_version) {
        const int32_t path_id = in.i32();
        const int32_t serial = in.i32();
        if (in.failed()) return refused();
        // Every path of the ring holds an id below the next one, unless the next one is the last id
        // (from there new paths take the lowest free ids).
        const int32_t highest = paths.empty() ? 0 : paths.rbegin()->first;
        if ((path_id <= highest && path_id != INT32_MAX) || serial < 0) {
            in.fail("a next path id or move-node serial out of range");
            return refused();
        }
        next_path_id = path_id;
        path_ring_.next_serial = serial;
        // A file saved without a map holds an empty block; a map without cell words takes only that.
        VOK_Obstruction_Grid none;
        VOK_Obstruction_Grid* g = map->obstruction_grid ? map->obstruction_grid.get() : &none;
        if (!g->load_tile_blocks(in)) return refused();
        if (!particles->load_wheel(in)) return refused();
    }
    if (loaded_sub_version >= unit_ai_sub_version) {
        // The formations' serials raised the next one past theirs; the saved one is not below it.
        const int32_t serial = in.i32();
        if (in.failed()) return refused();
        if (serial < group_command_serial) {
            in.fail("a group order serial below a formation's");
            return refused();
        }
        group_command_serial = serial;
        if (!load_unit_ais(in)) return refused();
    }
    if (loaded_sub_version >= pool_ids_sub_version && !load_pool_ids(in)) return refused();
    if (loaded_sub_version >= tile_order_sub_version) {
        // The objects stand on their tiles by now; their lists take the saved order.
        if (map) {
            if (!map->load_tile_orders(in)) return refused();
        } else if (in.i32() != 0 || in.failed()) {
            if (!in.failed()) in.fail("tile orders in a saved game without a map");
            return refused();
        }
    }
    if (loaded_sub_version >= path_search_count_sub_version) {
        for (auto& p : players) {
            const int32_t searches = in.i32();
            if (in.failed()) return refused();
            if (searches < 0) {
                in.fail("a player's route search count below 0");
                return refused();
            }
            if (p) p->path_searches = searches;
        }
    }
    if (loaded_sub_version >= queued_commands_sub_version && !load_queued_commands(in, multiplayer))
        return refused();
    std::vector<VOK_Tile_Change_List> tile_change_lists;
    const bool has_tile_changes = loaded_sub_version >= tile_changes_sub_version;
    if (has_tile_changes && !load_tile_changes(in, tile_change_lists)) return refused();
    // The ally, area, shield and detection masks are not saved: derived here from the loaded players and
    // objects, as the next step derives them, they hold the coverage before that step as well.
    refresh_coverage();
    // Neither are the seen masks nor the tile object index: filed here from the loaded sight, as the
    // saving game's last step left them.
    settle_seen_masks(false);
    // The players' change lists as the saving game left them, whatever the load explored.
    if (has_tile_changes)
        for (size_t i = 0; i < players.size() && i < tile_change_lists.size(); ++i)
            if (players[i]) players[i]->tile_changes = std::move(tile_change_lists[i]);
    // Nor are the outlines' moving marks: the saving game settled them from its units' motion as its
    // last step ended, and so does the load.
    settle_outline_marks();
    game_state = state;
    return 1;
}

int VOK_Game_World::load_unit_ais(VOK_Data_In& in) {
    const int32_t n = in.i32();
    if (in.failed()) return 0;
    if (n < 0 || !in.can_hold(n, 4 + UnitAIModule::min_saved_size)) {
        in.fail("a unit AI count beyond what the file holds");
        return 0;
    }
    int32_t previous = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = in.i32();
        if (in.failed()) return 0;
        // Ids rise through the block: a unit is named once.
        VOK_Static_Object* u = id > previous ? get_object(id) : nullptr;
        if (!u || u->id != id) {
            in.fail("a unit AI of a unit the saved game does not have, or named twice");
            return 0;
        }
        previous = id;
        if (!u->get_unit_ai()) {
            // The loaded record replaces whatever the constructor drew: its draws are taken back.
            const uint32_t drawn = VOK_Random::get_state();
            std::unique_ptr<UnitAIModule> ai = unit_ai_for_load(u);
            VOK_Random::set_state(drawn);
            if (!ai) {
                in.fail("a unit that cannot take a unit AI");
                return 0;
            }
            u->set_unit_ai(std::move(ai));
        }
        u->get_unit_ai()->load(in);
        if (in.failed()) return 0;
    }
    return 1;
}

int VOK_Game_World::load_pool_ids(VOK_Data_In& in) {
    std::set<int32_t> seen;
    for (int slot = 0; slot < pool_count; ++slot) {
        const int32_t n = in.i32();
        if (in.failed()) return 0;
        if (n < 0 || !in.can_hold(n, 4)) {
            in.fail("a pooled id count beyond what the file holds");
            return 0;
        }
        std::vector<int32_t> ids(static_cast<size_t>(n));
        for (int32_t& id : ids) {
            id = in.i32();
            if (in.failed()) return 0;
            // A temporary id handed out before the save, held by no object and pooled once.
            if (id > -2 || id <= next_temp_id || get_object(id) || !seen.insert(id).second) {
                in.fail("a pooled id that is not a free temporary id or is pooled twice");
                return 0;
            }
        }
        loaded_pool_ids[slot].assign(ids.rbegin(), ids.rend());
    }
    return 1;
}

// ---- files ----

int VOK_Game_World::save_game_to_handle(int stream) {
    VOK_Sim_Scope scope(context_);
    const uint32_t zero[2] = {0, 0};
    VOK_Save_Stream::write_raw(stream, zero, 8);
    VOK_Save_Stream::write(stream, saved_game_tag, 8);
    VOK_Stream_Out(stream).f32(saved_sub_version());
    save_game_body(stream, 0);
    return 1;
}

int VOK_Game_World::load_game_from_handle(int stream) {
    VOK_Sim_Scope scope(context_);
    uint32_t skip[2];
    VOK_Save_Stream::read_raw(stream, skip, 8);
    char tag[8];
    VOK_Save_Stream::read(stream, tag, 8);
    if (VOK_Save_Stream::read_error || std::memcmp(tag, saved_game_tag, 8) != 0) return 0;
    loaded_sub_version = VOK_Stream_In(stream).f32();
    return load_game_body(stream, 0);
}

int VOK_Game_World::save_game(const char* name, int type, int path_flag) {
    VOK_Sim_Scope scope(context_);
    // The path flag saves any type at the drive root, which is the user's state folder here.
    const std::string path = path_flag ? (name ? plat_path_contained("C:\\", name) : std::string())
                                       : saved_game_path(name, type == 2);
    const int fd = path.empty() ? -1
                                : VOK_Save_Stream::create(path.c_str(),
                                                          plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) {
        // Every machine's generator moves alike whether or not its file could be made.
        VOK_Random::set_state(static_cast<uint32_t>(save_draw(random_seed)));
        return 0;
    }
    VOK_Save_Stream::write_error = 0;
    const std::vector<uint8_t> prefix(static_cast<size_t>(prefix_size(type, false)), 0);
    if (!prefix.empty()) VOK_Save_Stream::write_raw(fd, prefix.data(), static_cast<int>(prefix.size()));
    VOK_Save_Stream::write(fd, saved_game_tag, 8);
    VOK_Stream_Out(fd).f32(saved_sub_version());
    save_game_body(fd, type == 2);
    // The replace-file path: the target changes only when every byte went out.
    if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) return 0;
    if (path.size() > 4) {
        std::string sibling = path;
        sibling.back() = type == 2 ? 'l' : 'm';
        if (sibling != path) std::remove(plat_path(sibling.c_str()).c_str());
    }
    if (type != 1) return 1;
    VOK_Command_Log* log = attach_command_log();
    if (!log || !log->open_for_recording(path.c_str())) return 0;
    // A single-player recorder goes on from the world its file gives back, as the replay will.
    if (!multiplayer_game && !(comm && comm->is_multiplayer()) && !log->load_start()) return 0;
    return 1;
}

namespace {

// The world as the command log sees it.
class World_Log_Link : public VOK_Command_Log_World {
  public:
    explicit World_Log_Link(VOK_Game_World* w) : w(w) {}
    void totals(int32_t* a, int32_t* b, int32_t* c) const override { w->sum_player_totals(a, b, c); }
    uint32_t world_time() const override { return w->world_time; }
    int is_multiplayer() const override { return (w->comm && w->comm->is_multiplayer()) || w->multiplayer_game; }
    int viewing_player() const override { return w->viewed_player > 0 ? w->viewed_player : 0; }
    int reveal_map() const override { return w->get_explore_all() ? 1 : 0; }
    int check_command_line(const char* word) const override {
        const VOK_Comm_Services* s = w->comm ? w->comm->get_services() : nullptr;
        return s ? s->check_command_line(word) : 0;
    }
    int save_world(std::vector<uint8_t>* bytes) override { return w->save_game_memory(bytes); }
    int load_world(const uint8_t* bytes, size_t size) override { return w->load_game_memory(bytes, size); }
    void get_view(int* player, float* x, float* y) const override {
        const VOK_Player* p = w->get_player(w->viewed_player);
        *player = w->viewed_player;
        *x = p ? p->view_x : 0.0f;
        *y = p ? p->view_y : 0.0f;
    }
    void set_view(int player, float x, float y) override {
        if (player < 0 || player >= w->player_count()) return;
        w->viewed_player = static_cast<int16_t>(player);
        if (VOK_Player* p = w->get_player(player)) p->set_view_position(x, y, 1);
    }

  private:
    VOK_Game_World* w;
};

} // namespace

VOK_Command_Log* VOK_Game_World::attach_command_log() {
    VOK_Command_Log* log = comm ? comm->get_command_log() : nullptr;
    if (!log) return nullptr;
    if (!log_link_) log_link_ = std::make_unique<World_Log_Link>(this);
    log->set_world(log_link_.get());
    return log;
}

int VOK_Game_World::load_game(const char* name, int type) {
    VOK_Sim_Scope scope(context_);
    load_error_.clear();
    player_cursor = -1;
    clear();
    const std::string path = saved_game_path(name, type == 5);
    if (path.empty()) return refuse_load("the name is not a plain file name");
    if (type == 3) {
        // A recorded game: its log opened for replay, then the saved game at its start.
        VOK_Command_Log* log = attach_command_log();
        if (!log) return refuse_load("a recorded game needs the communications handler");
        const int opened = log->open_for_replay(path.c_str());
        if (opened == -1) return refuse_load("not a finished recorded game");
        if (opened != 1) return refuse_load("the recorded game's log does not fit the file");
        if (!log->load_start()) {
            log->stop_replay();
            return refuse_load(load_error_.empty() ? "the recorded game's saved game is refused"
                                                   : load_error_.c_str());
        }
        choose_autosave_name();
        return 1;
    }
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) return refuse_load("the file cannot be opened");
    const int skip = prefix_size(type, true);
    if (skip > 0) {
        std::vector<uint8_t> prefix(static_cast<size_t>(skip));
        VOK_Save_Stream::read_raw(fd, prefix.data(), skip);
    }
    char tag[8];
    VOK_Save_Stream::read(fd, tag, 8);
    if (VOK_Save_Stream::read_error || std::memcmp(tag, saved_game_tag, 8) != 0) {
        VOK_Save_Stream::close(fd);
        return refuse_load("not a saved game of this version");
    }
    loaded_sub_version = VOK_Stream_In(fd).f32();
    const int ok = load_game_body(fd, type == 5);
    const bool read_failed = VOK_Save_Stream::read_error;
    VOK_Save_Stream::close(fd);
    if (!ok || read_failed)
        return refuse_load(load_error_.empty() ? "the saved game is cut short" : load_error_.c_str());
    if (services) services->set_path_finding_budget();
    restore_into_application();
    choose_autosave_name();
    return 1;
}

int VOK_Game_World::save_game_memory(std::vector<uint8_t>* out) {
    VOK_Sim_Scope scope(context_);
    const int fd = VOK_Save_Stream::create_memory();
    VOK_Save_Stream::write_error = 0;
    VOK_Save_Stream::write(fd, saved_game_tag, 8);
    VOK_Stream_Out(fd).f32(saved_sub_version());
    save_game_body(fd, 0);
    if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) return 0;
    if (out) *out = VOK_Save_Stream::memory_written();
    return 1;
}

int VOK_Game_World::load_game_memory(const void* data, size_t size) {
    VOK_Sim_Scope scope(context_);
    load_error_.clear();
    player_cursor = -1;
    clear();
    if (size > static_cast<size_t>(INT32_MAX)) return refuse_load("the file is too large");
    const int fd = VOK_Save_Stream::open_memory(data, static_cast<int>(size));
    char tag[8];
    VOK_Save_Stream::read(fd, tag, 8);
    if (VOK_Save_Stream::read_error || std::memcmp(tag, saved_game_tag, 8) != 0) {
        VOK_Save_Stream::close(fd);
        return refuse_load("not a saved game of this version");
    }
    loaded_sub_version = VOK_Stream_In(fd).f32();
    const int ok = load_game_body(fd, 0);
    const bool clean = ok && !VOK_Save_Stream::read_error && VOK_Save_Stream::at_end(fd);
    VOK_Save_Stream::close(fd);
    if (!clean)
        return refuse_load(!load_error_.empty() ? load_error_.c_str()
                           : ok                 ? "bytes follow the saved game"
                                                : "the saved game is cut short");
    if (services) services->set_path_finding_budget();
    restore_into_application();
    return 1;
}

void VOK_Game_World::restore_into_application() {
    if (!services) return;
    // Only a whole load reaches the application: a refused file leaves it as it was.
    services->restore_campaign(game_type == 4 ? campaign : -1, campaign_person, campaign_scenario, game_type);
    if (!multiplayer_game)
        for (int i = 0; i < seat_count; ++i)
            services->restore_seat(i, seats[i].player);
}

void VOK_Game_World::choose_autosave_name() {
    int month = 0, day = 0, year = 0;
    (local_date ? local_date : local_date_now)(&month, &day, &year);
    char name[64];
    for (int tries = 0; tries < 100000; ++tries) {
        ++autosave_number;
        std::snprintf(name, sizeof name, "Auto-save %2d-%2d-%2d %d.ga1", month, day, year, autosave_number);
        if (!VOK_File::exists((saved_games_folder + name).c_str())) break;
    }
    autosave_name = name;
}

int VOK_Game_World::autosave() {
    if (autosave_name.empty()) choose_autosave_name();
    return save_game(autosave_name.c_str(), 0, 0);
}
