// Scenario files: the writer of version 1.21 and the readers of versions 1.01 to 1.22 (not 1.10).
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/scenario_header.h"
#include "Engine/world/world_settings.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// Versions as hundredths: "1.21" is 121.
int version_code(const char text[4]) {
    // Only the form 1.dd is taken, and 0 stands for a refused version: 1.21 gives 100 + 20 + 1 =
    // 121, while 1.10 and 1.23 give 0.
    if (text[0] != '1' || text[1] != '.' || text[2] < '0' || text[2] > '9' || text[3] < '0' || text[3] > '9')
        return 0;
    const int v = 100 + (text[2] - '0') * 10 + (text[3] - '0');
    return v >= 101 && v <= 122 && v != 110 ? v : 0;
}

// The version number the players read their blocks with.
float player_data_version(int v) {
    // Several file versions share one player layout: 117 to 119 read their player blocks as 1.13,
    // and 120 to 122 as 1.14.
    if (v == 101) return 1.00f;
    if (v <= 103) return 1.03f;
    if (v <= 105) return 1.04f;
    if (v <= 108) return v == 106 ? 1.06f : v == 107 ? 1.07f : 1.08f;
    if (v <= 111) return 1.11f;
    if (v <= 116) return 1.12f;
    if (v <= 119) return 1.13f;
    return 1.14f;
}

// A stored scenario header is skipped; beyond this it is damage.
constexpr int32_t max_header = 1 << 24;
// Object records of one slot beyond this are damage.
constexpr int32_t max_slot_objects = 1 << 20;

bool finite_point(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

} // namespace

// ---- writing ----

void VOK_Game_World::save_scenario_info(int stream) {
    // The stamp comes from scenario_time_stamp when it is set, otherwise from the clock.
    // save_scenario_body calls this before it creates a missing scenario, so the header then has
    // no text.
    const VOK_Scenario_Header header(scenario_time_stamp ? scenario_time_stamp() : static_cast<int32_t>(std::time(nullptr)),
                                     scenario ? scenario->get_instructions() : nullptr);
    header.write(stream);
}

// Writes in the order load_scenario_version reads: version, header, next id, scenario, map, player
// count, player data, objects, the count again and the player infos. It reports no failure itself,
// so callers check write_error after closing the stream.
void VOK_Game_World::save_scenario_body(int stream, const char* name) {
    (void)name;
    // The error flag is shared by the streams, so one left over from an earlier save is cleared
    // before the first byte.
    VOK_Save_Stream::write_error = 0;
    VOK_Save_Stream::write_raw(stream, "1.21", 4);
    save_scenario_info(stream);
    VOK_Stream_Out out(stream);
    out.i32(next_object_id);
    if (!scenario) scenario = create_scenario();
    scenario->ai_folder = computer_player_folder;
    scenario->picture_folder = scenario_folder;
    scenario->save(out);
    if (map) {
        map->save_scenario_map(stream);
    } else {
        // Without a map a default one is written, because the reader expects a map section at this
        // place.
        VOK_Map().save_scenario_map(stream);
    }
    const int32_t c = player_count();
    out.i32(c);
    // An absent player writes no data and no objects, and the nature player's info stands in.
    for (int32_t i = 1; i < c; ++i)
        if (const VOK_Player* p = players[static_cast<size_t>(i)].get()) p->save_scenario_data(out);
    for (int32_t i = 0; i < c; ++i) {
        const VOK_Player* p = players[static_cast<size_t>(i)].get();
        std::vector<const VOK_Static_Object*> written;
        for (const VOK_Object_List* list :
             {p ? p->objects.get() : nullptr, p ? p->dormant_objects.get() : nullptr})
            if (list)
                for (const VOK_Static_Object* o : list->entries)
                    // Copies under fog are remade by sight; annexes by their main building.
                    if (o && o->master && o->master->type_code != 25 && !(o->type_code == 80 && o->annex_parent))
                        written.push_back(o);
        // The count goes out before the records, so the objects are gathered first and those left
        // out are not counted.
        out.i32(static_cast<int32_t>(written.size()));
        for (const VOK_Static_Object* o : written) {
            out.f32(o->x);
            out.f32(o->y);
            out.f32(o->z);
            out.i32(o->id);
            out.i16(o->master->id);
            out.u8(o->state);
            const auto* moving = dynamic_cast<const VOK_Moving_Object*>(o);
            // This field has two meanings: an angle for moving objects of type code above 30, the
            // facet as a number for the rest. The reader sets a facing angle under the same test.
            out.f32(o->type_code > 30 && moving ? moving->get_angle() : static_cast<float>(o->facet));
            out.i16(o->facet);
            const VOK_Static_Object* container = o->get_container();
            out.i32(container ? container->id : -1);
        }
    }
    out.i32(c);
    for (int32_t i = 1; i < c; ++i) {
        const VOK_Player* p = players[static_cast<size_t>(i)].get();
        (p ? p : players[0].get())->save_info(out);
    }
}

// Returns 1 when the file was written and 0 otherwise. The last character of the path becomes 1:
// arena.scn is written as arena.sc1, and arena.scx beside it is deleted once the new file stands.
int VOK_Game_World::save_scenario(const char* name) {
    VOK_Sim_Scope scope(context_);
    if (!name || !plat_is_bare_name(name)) return 0;
    std::string path = scenario_folder + name;
    if (path.size() > 4) path.back() = '1';
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) return 0;
    save_scenario_body(fd, name);
    // The replace-file path: the target changes only when every byte went out.
    if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) return 0;
    if (path.size() > 4) {
        std::string sibling = path;
        sibling.back() = 'x';
        if (sibling != path) plat_delete_file(sibling.c_str());
    }
    return 1;
}

// The vector is changed only on success, and it may be null when just the result matters.
int VOK_Game_World::save_scenario_memory(std::vector<uint8_t>* out) {
    VOK_Sim_Scope scope(context_);
    const int fd = VOK_Save_Stream::create_memory();
    save_scenario_body(fd, "");
    if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) return 0;
    if (out) *out = VOK_Save_Stream::memory_written();
    return 1;
}

// ---- reading ----

int VOK_Game_World::load_scenario_file(const char* name, const VOK_World_Settings& settings, int path_flag) {
    VOK_Sim_Scope scope(context_);
    (void)path_flag;
    // Colours are given out before the name is checked, so they can change even when 0 is
    // returned.
    assign_player_colors_from_settings(settings);
    if (!name || !plat_is_bare_name(name)) return 0;
    const std::string path = scenario_folder + name;
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) return 0;
    return load_scenario_stream(fd, settings, false);
}

int VOK_Game_World::load_scenario_memory(const void* data, size_t size, const VOK_World_Settings& settings) {
    VOK_Sim_Scope scope(context_);
    assign_player_colors_from_settings(settings);
    // The stream takes its size as an int, so a larger one is refused before the cast could change
    // its value.
    if (size > static_cast<size_t>(INT32_MAX)) return 0;
    const int fd = VOK_Save_Stream::open_memory(data, static_cast<int>(size));
    return load_scenario_stream(fd, settings, false);
}

int VOK_Game_World::load_campaign_scenario_file(const char* campaign_file, int index, const VOK_World_Settings& settings) {
    VOK_Sim_Scope scope(context_);
    assign_player_colors_from_settings(settings);
    if (!campaign_file || !plat_is_bare_name(campaign_file)) return 0;
    VOK_Campaign_File campaign((campaign_folder + campaign_file).c_str());
    const int fd = campaign.open_scenario(index);
    if (fd < 0) return 0;
    return load_scenario_stream(fd, settings, true);
}

// Takes over fd and closes it on both ways out, so callers must not close it. A result of 0 does
// not mean an unchanged world: load_scenario_version replaces the scenario and creates objects as
// it reads, and a later fault does not undo that.
int VOK_Game_World::load_scenario_stream(int fd, const VOK_World_Settings& settings, bool from_campaign) {
    char text[4];
    VOK_Save_Stream::read_raw(fd, text, 4);
    const int v = VOK_Save_Stream::read_error ? 0 : version_code(text);
    // A campaign does not take the newest version.
    if (v == 0 || (from_campaign && v == 122)) {
        VOK_Save_Stream::close(fd);
        return 0;
    }
    const int ok = load_scenario_version(fd, settings, v);
    // A body cut short loads nothing, even where its last bytes held no record.
    const bool read_failed = VOK_Save_Stream::read_error || (ok && !VOK_Save_Stream::at_end(fd));
    VOK_Save_Stream::close(fd);
    return ok && !read_failed ? 1 : 0;
}

int VOK_Game_World::load_scenario_version(int stream, const VOK_World_Settings& settings, int v) {
    const float player_version = player_data_version(v);
    // Versions 1.01 and 1.02 have no header; there these four bytes would already belong to the
    // body.
    if (v >= 103) {
        // The scenario header, read raw and skipped.
        uint8_t b[4];
        VOK_Save_Stream::read_raw(stream, b, 4);
        int32_t n;
        std::memcpy(&n, b, 4);
        if (VOK_Save_Stream::read_error || n < 0 || n > max_header) return 0;
        std::vector<uint8_t> skip(static_cast<size_t>(n));
        if (n > 0) VOK_Save_Stream::read_raw(stream, skip.data(), n);
        if (VOK_Save_Stream::read_error) return 0;
    }
    VOK_Stream_In in(stream);
    const int32_t saved_next_id = in.i32();
    // Loaded apart and moved in only when complete, so a refused record leaves the old scenario in
    // place.
    std::unique_ptr<VOK_Scenario> record = create_scenario();
    if (!record->load(in)) return 0;
    scenario = std::move(record);
    if (!map) map = std::make_unique<VOK_Map>();
    map->world = this;
    if (!map->load_scenario_map(stream)) return 0;
    const int32_t n = in.i32();
    if (in.failed() || n < 1 || n > VOK_Player::max_players) return 0;
    // Slot s of the file goes to world player table[s]; -1 to none.
    int32_t table[9];
    for (int32_t& t : table)
        t = -1;
    for (int i = 0; i < player_count() && i < 9; ++i) {
        // With scenario_slot[2] = 5 the file's slot 5 goes to world player 2. When two players
        // name the same slot, the later one gets it.
        const int32_t s = settings.scenario_slot[i];
        if (s >= 0 && s <= 8 && players[static_cast<size_t>(i)]) table[s] = i;
    }
    // Player blocks must be read even for slots nobody takes, or the stream would fall out of
    // step, so player 0 reads those. The check that follows makes sure player 0 exists before the
    // first use.
    auto reader = [&](int s) -> VOK_Player* {
        VOK_Player* p = s >= 0 && s < 9 && table[s] >= 0 ? get_player(table[s]) : nullptr;
        return p ? p : get_player(0);
    };
    if (!get_player(0)) return 0;
    reset_player_visibility();
    if (!std::isfinite(player_version)) return 0;
    if (!can_take_id(saved_next_id) || saved_next_id < 0) return 0;
    // Up to 1.04 only n 16-bit values stand here and the player infos follow the objects. 1.05 has
    // the infos here alone, and from 1.06 on a second block follows the objects.
    const bool old_layout = v <= 104;
    if (old_layout) {
        for (int32_t i = 0; i < n; ++i)
            in.i16();
    } else {
        for (int s = 1; s < n; ++s)
            if (!reader(s)->load_info_old(in, table, player_version)) return 0;
    }
    next_object_id = saved_next_id;
    // The object record of the version: 23, 27 or 29 bytes.
    for (int s = 0; s < n; ++s) {
        const int32_t m = in.i32();
        if (in.failed() || m < 0 || m > max_slot_objects) return 0;
        // A slot without a player leaves p null: its records are read whole and then dropped,
        // because the next slot begins right after them.
        VOK_Player* p = s < 9 && table[s] >= 0 ? get_player(table[s]) : nullptr;
        for (int32_t k = 0; k < m; ++k) {
            const float x = in.f32(), y = in.f32(), z = in.f32();
            const int32_t id = in.i32();
            const int16_t type = in.i16();
            const uint8_t state = in.u8();
            const float orientation = in.f32();
            int16_t facet = -1;
            // No container is -1 from 1.21 on and 0 before. Versions before 1.13 store no
            // container at all, and container_id below stays -1 for them.
            int32_t container = v >= 121 ? -1 : 0;
            // The fields above take 12 + 4 + 2 + 1 + 4 = 23 bytes; the container makes it 27 from
            // 1.13 on, and the facet 29 from 1.15 on.
            if (v >= 115) facet = in.i16();
            if (v >= 113) container = in.i32();
            if (in.failed()) return 0;
            if (!p) continue;
            // Objects that cannot be made are skipped: a bad position, id or type.
            if (!finite_point(x, y, z) || !can_take_id(id) || state > 8) continue;
            // The object must keep its stored id, since containers are named by it. The forced id
            // is cleared at once, also when nothing was created, so that it cannot pass to another
            // object.
            set_forced_id(id);
            VOK_Static_Object* o = p->create_object(x, y, z, type, state, orientation);
            clear_forced_id();
            if (!o) continue;
            if (auto* moving = dynamic_cast<VOK_Moving_Object*>(o); moving && o->type_code > 30)
                moving->set_facing_angle(orientation);
            if (facet != -1) {
                if (VOK_Sprite_Instance_List* list = o->get_sprite_instances()) {
                    (void)list; // the frame of a drawn instance is the view's; the object keeps its facet
                } else if (facet != 0 && o->facet == 0) {
                    o->set_facet(static_cast<uint8_t>(facet));
                }
            }
            // The container's id + 1 until every object stands; 1.13 stored id + 1 already.
            int32_t container_id = -1;
            // A stored 8 means container 7 in 1.13 and container 8 from 1.14 on. A stored 0 means
            // none up to 1.20, but from 1.21 on it is id 0, and -1 means none.
            if (v == 113)
                container_id = container > 0 ? container - 1 : -1;
            else if (v >= 114 && v <= 120)
                container_id = container != 0 ? container : -1;
            else if (v >= 121)
                container_id = container;
            // The shift by one keeps 0 free for no container: id 7 is held as 8. An object that
            // names itself as its container gets 0.
            o->pending_container = container_id >= 0 && container_id != o->id ? container_id + 1 : 0;
        }
    }
    if (old_layout) {
        uint8_t ignored[13];
        in.read(ignored, sizeof ignored);
        for (int s = 1; s < n; ++s)
            if (!reader(s)->load_info_old(in, table, player_version)) return 0;
    } else if (v >= 106) {
        const int32_t again = in.i32();
        // A different count means the reading has fallen out of step, so the infos are not tried.
        if (in.failed() || again != n) return 0;
        for (int s = 1; s < n; ++s)
            if (!reader(s)->load_info(in, table, player_version)) return 0;
    }
    if (in.failed()) return 0;
    if (v >= 113) {
        // Linking waits until here because a container may stand in a later record or slot than
        // its content.
        for (int s = 0; s < n && s < 9; ++s)
            if (VOK_Player* p = table[s] >= 0 ? get_player(table[s]) : nullptr)
                for (VOK_Object_List* list : {p->objects.get(), p->dormant_objects.get()})
                    if (list)
                        for (int32_t i = 0; i < list->count(); ++i)
                            if (VOK_Static_Object* o = list->get(i); o && o->pending_container)
                                o->relink_after_load();
    } else {
        for (auto& p : players)
            if (p)
                for (VOK_Object_List* list : {p->objects.get(), p->dormant_objects.get()})
                    if (list)
                        for (int32_t i = 0; i < list->count(); ++i)
                            if (VOK_Static_Object* o = list->get(i)) o->pending_container = 0;
    }
    if (v >= 112) apply_scenario_gaia_civilization();
    // The computer players read the scenario's files: embedded ones from private temporary copies.
    for (int j = 1; j < n && j < player_count() && j < 9; ++j) {
        VOK_Player* p = get_player(j);
        if (!p || table[j] < 0 || !scenario) continue;
        const char* build_list = scenario->write_build_list_file(j - 1, 1);
        const char* city_plan = scenario->write_city_plan_file(j - 1, 1);
        const char* rules = scenario->write_ai_rules_file(j - 1, 1);
        p->setup_ai(build_list, city_plan, rules, scenario->get_player_type(j - 1), -1);
    }
    return 1;
}

// Works in two passes: first the wanted colours in player order, then the lowest free colour for
// each player left over. With the wishes 2, 2 and 0 for players 1 to 3, players 1 and 3 get theirs
// and player 2 gets 1.
void VOK_Game_World::assign_player_colors_from_settings(const VOK_World_Settings& settings) {
    // With no colours loaded the player limit stands in, so the taken table is not empty and its
    // last index is valid below.
    const int colors_available = color_count() > 0 ? color_count() : VOK_Player::max_players;
    const int limit = settings.player_count < player_count() + 1 ? settings.player_count : player_count() + 1;
    std::vector<uint8_t> taken(static_cast<size_t>(colors_available > 256 ? 256 : colors_available), 0);
    bool done[VOK_Player::max_players] = {};
    for (int i = 1; i < player_count() && i - 1 < limit && i - 1 < VOK_World_Settings::max_players; ++i) {
        VOK_Player* p = get_player(i);
        const int c = settings.color[i - 1];
        if (!p || c < 0 || c >= static_cast<int>(taken.size()) || taken[static_cast<size_t>(c)]) continue;
        p->set_color(c);
        taken[static_cast<size_t>(c)] = 1;
        done[i] = true;
    }
    int next = 0;
    for (int i = 1; i < player_count() && i < VOK_Player::max_players; ++i) {
        VOK_Player* p = get_player(i);
        if (!p || done[i]) continue;
        // Colours below next are all taken, so the search need not start again from 0.
        int c = next;
        while (c < static_cast<int>(taken.size()) && taken[static_cast<size_t>(c)])
            ++c;
        // No record left: the last one is shared.
        if (c >= static_cast<int>(taken.size())) c = static_cast<int>(taken.size()) - 1;
        p->set_color(c);
        taken[static_cast<size_t>(c)] = 1;
        next = c + 1;
    }
    // Player 0 takes no part in the passes, which start at 1; it gets colour 6 whatever they gave
    // out.
    if (VOK_Player* nature = get_player(0)) nature->set_color(6);
}
