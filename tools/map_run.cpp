/*
 * Runs a line-based script against a map and prints what its operations return, so that map code
 * can be checked from plain text. map_run builds a Session, which owns the world and the players'
 * visible maps, then takes the script line by line: the first word picks an operation from one of
 * two tables, the other words are checked and converted, and the operation's lambda calls the map.
 * The first failure ends the run with 1 and an error text. All operations work on the same
 * session, so each line sees what the earlier ones did.
 */
#include "tools/map_run.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/record_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/map/map_seed.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/zone_map.h"
#include "Engine/randommap/random_map_generator.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/data/master_static_object.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/objects/static_object.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_world.h"
#include "Platform/file.h"
#include "Platform/paths.h"
#include "tools/data_world.h"
#include "tools/text_util.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// The number of players in the engine session only. map_run hides this name behind a local one
// that holds the session's own total, because a world read from a data file brings its own
// players.
constexpr int player_count = 9;
constexpr int visible_list_count = 5;

// Fills a map from the shared generator through the map's own brushes and fixes: a few patches of
// terrain and a few hills.
struct Patch_Module : VOK_Random_Map_Script_Module {
    using VOK_Random_Map_Script_Module::VOK_Random_Map_Script_Module;
    // Width and height are divisors here, so the map must already have a grid. The number and
    // order of the draws decide both the map and what next_random prints afterwards: adding,
    // dropping or moving a draw changes the output of scripts that use seed.
    int generate(VOK_Map* map) override {
        // A 12 x 12 map gets 2 + 144 / 64 = 4 terrain patches and 2 hills, a 32 x 32 map 2 + 1024
        // / 64 = 18 patches and 9 hills. Even the smallest map gets 2 patches and 1 hill.
        const int patches = 2 + map->width * map->height / 64;
        for (int i = 0; i < patches; ++i) {
            const int x = VOK_Random::next() % map->width;
            const int y = VOK_Random::next() % map->height;
            const int terrain = VOK_Random::next() % 12;
            map->paint_terrain(x, y, VOK_Random::next() % 3, terrain);
        }
        for (int i = 0; i < patches / 2; ++i) {
            const int x = VOK_Random::next() % map->width;
            const int y = VOK_Random::next() % map->height;
            // One draw a statement: the order of two draws inside one call is the compiler's choice.
            const int radius = VOK_Random::next() % 3;
            // Levels run from 1 to 4, so a hill is not drawn with level 0.
            const int level = 1 + VOK_Random::next() % 4;
            map->paint_elevation(x, y, radius, level);
        }
        // Runs once after the last hill, because hills may overlap and a later one can change the
        // ground around an earlier one. The corners are inclusive, hence width - 1 and height - 1.
        map->fix_elevation_rect(0, 0, map->width - 1, map->height - 1, 2);
        return 1;
    }
};

// Gives every request the same Patch_Module, whatever name or resource is asked for. The name
// "patches" that the seed operation passes therefore selects nothing here.
struct Run_Map : VOK_Map {
    std::unique_ptr<VOK_Random_Map_Script_Module> make_script_module(const char* name,
                                                                     int resource) override {
        return std::make_unique<Patch_Module>(name, resource);
    }
};

// The world the script edits. Without a data file: an engine map, players 0..8, all terrains on.
// With one: the game's map in a world read from that file, with the nature player and two players.
struct Session {
    // Must stay the first member: world and players refer into the object it owns and are set up
    // from it. Members die in reverse order, so the visible maps and object lists below are gone
    // before the world is, which is why the destructor first detaches them from the players.
    std::unique_ptr<VOK_Game_World> owned_world;
    VOK_Game_World& world;
    std::vector<std::unique_ptr<VOK_Player>>& players;
    // The script's own draws (next_random, the patch module) share the world's generator, as the
    // map's edits do.
    std::unique_ptr<VOK_Sim_Scope> scope;
    // Indexed by player number, like players and object_lists. The maps are owned here, and each
    // player holds only a plain pointer to its own.
    std::vector<std::unique_ptr<VOK_Player_Visible_Map>> visible;
    std::vector<std::unique_ptr<VOK_Visible_Object_Lists>> object_lists;
    VOK_Map& map;
    // Null in the engine session. map_run offers the game operations only when this is set.
    MORAK_Map* game_map = nullptr;
    // The game setup's map type, which set_map_type changes.
    struct Hooks : MORAK_Game_Services {
        int map_type = 0;
        int get_map_type() const override { return map_type; }
    } hooks;

    // m must be the map that w owns. Callers take the reference before they move w in, and it
    // stays good because moving a unique_ptr does not move the object behind it. The map keeps the
    // address of hooks, a member of this Session, so a Session has to stay where it was made; both
    // factories hand it out in a unique_ptr.
    Session(std::unique_ptr<VOK_Game_World> w, VOK_Map& m)
        : owned_world(std::move(w)), world(*owned_world), players(world.players),
          scope(std::make_unique<VOK_Sim_Scope>(world.sim_context())), map(m) {
        game_map = dynamic_cast<MORAK_Map*>(&map);
        if (game_map) game_map->set_game_hooks(&hooks);
    }
    // The world's objects leave while the visible maps they see through still stand.
    ~Session() {
        // All players lose their objects before any pointer is cleared in the second loop, so an
        // object that leaves can still reach the visible map of any player. The null checks allow
        // for empty player slots.
        for (auto& p : players)
            if (p) p->kill_all_objects();
        for (auto& p : players)
            if (p) p->visible_map = nullptr, p->visible_object_lists = nullptr;
    }

    // Builds the world in memory without reading a file. The map has no grid yet when this
    // returns, so a script has to begin with an operation that makes or loads one; map_run checks
    // for that.
    static std::unique_ptr<Session> engine() {
        auto w = std::make_unique<VOK_Game_World>();
        auto m = std::make_unique<Run_Map>();
        Run_Map& view = *m;
        w->map = std::move(m);
        auto s = std::make_unique<Session>(std::move(w), view);
        // Player p is pushed at index p, and the script's player numbers rely on this match.
        for (int p = 0; p < player_count; ++p)
            s->players.push_back(std::make_unique<VOK_Player>(&s->world, p, 1));
        s->world.viewed_player = 1;
        view.world = &s->world;
        view.set_tile_geometry(96, 48, 24);
        view.terrain_count = map_terrain_count;
        // Each terrain gets its own number as priority, so no two of them tie.
        for (int t = 0; t < map_terrain_count; ++t) {
            view.terrains[t].enabled = 1;
            view.terrains[t].blend_priority = t;
        }
        s->make_object_lists();
        return s;
    }

    // Returns null with error set when the file cannot be loaded or the game cannot start. The
    // world owns the map and view only points at it, which still holds after w is moved into the
    // Session. Unlike engine(), this starts on a blank map, so a script can use the map from its
    // first line.
    static std::unique_ptr<Session> from_data(const std::string& path, std::string& error) {
        // The game's map with the file's terrain and border tables.
        MORAK_Map* view = nullptr;
        std::unique_ptr<VOK_Game_World> w = load_data_world(path, &view, error);
        if (!w) return nullptr;
        // Takes civilization 1 when the file has more than one, and falls back to 0 for a file
        // with a single civilization.
        const int civ = w->civilization_count() > 1 ? 1 : 0;
        if (!w->new_blank_map_game(2, 32, 32, 1, civ)) {
            error = "cannot start a game on a blank map";
            return nullptr;
        }
        // The Session has to exist before set_state is called below: its scope makes the world's
        // generator the current one, and an earlier call would set the state of another.
        auto s = std::make_unique<Session>(std::move(w), *view);
        s->make_object_lists();
        // The shared generator starts from one seed, so a script prints the same lines every run.
        VOK_Random::set_state(1);
        return s;
    }

    int player_total() const { return static_cast<int>(players.size()); }
    // Meant to be called once per session. It appends without clearing, so a second call would put
    // new lists behind the old ones and the index would no longer be the player number.
    void make_object_lists() {
        for (auto& p : players) {
            object_lists.push_back(std::make_unique<VOK_Visible_Object_Lists>(p.get(), visible_list_count));
            p->visible_object_lists = object_lists.back().get();
        }
    }
    // Every new grid gets new visible maps of its size.
    void remake_visible_maps() {
        // Clearing destroys the maps that the players still point at until the loop gives them new
        // ones, so nothing that reads visible_map may go in between. What a script did to the old
        // visible maps is dropped with them.
        visible.clear();
        for (auto& p : players) {
            visible.push_back(std::make_unique<VOK_Player_Visible_Map>(&map, p.get()));
            p->visible_map = visible.back().get();
        }
    }
    // The land restriction: every terrain but the water terrains is passable.
    static std::vector<float> land_table() {
        // One factor per terrain, 1 for passable and 0 for blocked. The highest index set below is
        // 51, so map_terrain_count has to be at least 52.
        std::vector<float> t(map_terrain_count, 1.0f);
        for (int water : {1, 15, 16, 22, 23, 51})
            t[size_t(water)] = 0.0f;
        return t;
    }
};

// Writes through the save stream, which puts the new file in the target's place only when every
// write succeeded.
bool write_stream_file(const std::string& path, const std::function<bool(int)>& write) {
    // The error flag is static and outlives a single file. Without the reset, a failed write
    // earlier on would make this one report failure too.
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) return false;
    const bool wrote = write(fd);
    // Closed in a statement of its own, so that a failed write cannot skip it through the &&
    // below. Its result counts as well, because the new file takes the target's place only at the
    // close.
    const int closed = VOK_Save_Stream::close(fd);
    return wrote && closed == 0 && !VOK_Save_Stream::write_error;
}

bool read_stream_file(const std::string& path, const std::function<bool(int)>& read) {
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) return false;
    // The callback's own answer is not enough: a short or broken file may only show in the
    // stream's error flag, which is looked at after the callback and before the close.
    const bool ok = read(fd) && !VOK_Save_Stream::read_error;
    VOK_Save_Stream::close(fd);
    return ok;
}

// Accepts a word only if all of it is a decimal integer from -1000000 to 1000000: "-5" passes,
// while "12x", an empty word and "1000001" fail. The limit lets the operations cast to int without
// loss. v is written even when the result is false, so callers must test the result first. errno
// is cleared because strtol sets it on overflow but does not reset it.
bool parse_number(const std::string& s, long& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end && *end == 0 && errno == 0 && v >= -1000000 && v <= 1000000;
}

} // namespace

// A 50-byte word is shown as its first 40 bytes followed by "... (50 bytes)". The limit counts
// input bytes, so the result can be up to four times as long when every byte is escaped. A
// backslash is escaped too, as \x5c, which keeps an escape made here distinct from the same
// characters typed in the script.
std::string map_run_shown_token(const std::string& token) {
    // A script's words reach the terminal in the error line: control bytes and anything outside
    // printable ASCII are shown as \xHH, and a long word is cut with its length said.
    constexpr size_t shown_bytes = 40;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < token.size() && i < shown_bytes; ++i) {
        // Unsigned, because a plain char may be negative from 0x80 up, and c >> 4 would then be a
        // negative index. Byte 0xE9 becomes hex[14] and hex[9], shown as \xe9.
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (token.size() > shown_bytes) out += "... (" + std::to_string(token.size()) + " bytes)";
    return out;
}

// Returns 0 when every line ran, or 1 at the first failure with the reason in error. An empty
// data_path picks the engine session, any other the game's map from that file. What was printed
// before a failure stays in out, which remains open and belongs to the caller.
int map_run(const std::string& script_path, FILE* out, std::string& error, const std::string& data_path) {
    std::vector<uint8_t> bytes;
    if (!read_file(script_path, bytes)) {
        error = "cannot read " + script_path;
        return 1;
    }
    auto session = data_path.empty() ? Session::engine() : Session::from_data(data_path, error);
    if (!session) return 1;
    Session& s = *session;
    const int player_count = s.player_total();
    VOK_Map& m = s.map;
    // The player lookup below indexes visible without checking its size, so there must be one
    // entry per player before the first line runs, even while the map has no grid.
    s.remake_visible_maps();

    using Args = std::vector<long>;
    // run gets the numbers in Args and the file name as its string; whichever of them the count
    // does not call for is empty. The count is checked before the call, so the lambdas index Args
    // freely. A false result ends the script with "NAME refused".
    struct Op {
        int count; // numbers after the name; -1: one path; -2: a player and a path
        std::function<bool(const Args&, const std::string&)> run;
    };
    // Gives null for a number outside the session's players. The check comes before the cast to
    // size_t, which would turn -1 into a huge index.
    auto player = [&](long p) -> VOK_Player_Visible_Map* {
        return p >= 0 && p < player_count ? s.visible[size_t(p)].get() : nullptr;
    };
    // Reads the map's size at each call, so it follows a new or loaded grid.
    auto on_map = [&](long x, long y) { return x >= 0 && y >= 0 && x < m.width && y < m.height; };
    // Returns true so that it can end an && chain: a bad player or tile refuses the line, while a
    // printed 0 or -1 is an ordinary answer and the script goes on.
    auto print = [&](long v) {
        std::fprintf(out, "%ld\n", v);
        return true;
    };
    // Operations that return the map call's own result without printing it turn a 0 into a
    // refusal, which stops the script. Those that print pass whatever the value is.
    const std::map<std::string, Op> ops = {
        {"new_map",
         {3,
          [&](const Args& a, const std::string&) {
              // The level is tested before new_map is called, so a bad one leaves the old grid in
              // place. Whether the size is acceptable is left to new_map.
              if (a[2] < 0 || a[2] > 8 || !m.new_map(int(a[0]), int(a[1]))) return false;
              m.fill(0, int(a[2]));
              s.remake_visible_maps();
              return true;
          }}},
        {"seed",
         {1,
          [&](const Args& a, const std::string&) {
              // The seed goes into a global and has to be set before the generation starts. The
              // visible maps are remade even when generation fails, since the grid may already
              // have been replaced by then.
              vok_map_seed.map_seed = int32_t(a[0]);
              const bool ok = m.generate_script_map(-1, -1, "patches");
              s.remake_visible_maps();
              return ok;
          }}},
        {"next_random", {0, [&](const Args&, const std::string&) { return print(VOK_Random::next()); }}},
        {"compute_tile_shape",
         {2, [&](const Args& a,
                 const std::string&) { return print(m.compute_tile_shape(int(a[0]), int(a[1]))); }}},
        {"get_visibility",
         {3,
          [&](const Args& a, const std::string&) {
              VOK_Player_Visible_Map* v = player(a[0]);
              return v && on_map(a[1], a[2]) && print(v->get_visibility(int(a[1]), int(a[2])));
          }}},
        {"get_zone",
         {2,
          [&](const Args& a, const std::string&) {
              // Zones depend on what counts as passable, so the answer is for the land table: the
              // table gives the index of a zone map, and that map is asked for the tile.
              if (!on_map(a[0], a[1])) return false;
              const std::vector<float> table = Session::land_table();
              const int index = m.zone_maps->get_zone_map_index(table.data(), int(table.size()));
              return print(m.zone_maps->get_map(index)->get_zone(int(a[0]), int(a[1])));
          }}},
        {"get_terrain",
         {2,
          [&](const Args& a, const std::string&) {
              return on_map(a[0], a[1]) && print(m.get_terrain(int(a[0]), int(a[1])));
          }}},
        {"get_elevation",
         {2,
          [&](const Args& a, const std::string&) {
              return on_map(a[0], a[1]) && print(m.tile_at(int(a[0]), int(a[1]))->elevation);
          }}},
        {"paint_terrain",
         {4,
          [&](const Args& a, const std::string&) {
              return m.paint_terrain(int(a[0]), int(a[1]), int(a[2]), int(a[3]));
          }}},
        {"paint_terrain_line",
         {6,
          [&](const Args& a, const std::string&) {
              return m.paint_terrain_line(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]));
          }}},
        {"paint_elevation",
         {4,
          [&](const Args& a, const std::string&) {
              return m.paint_elevation(int(a[0]), int(a[1]), int(a[2]), int(a[3]));
          }}},
        {"paint_elevation_line",
         {6,
          [&](const Args& a, const std::string&) {
              return m.paint_elevation_line(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]));
          }}},
        {"paint_cliff_line",
         {6,
          [&](const Args& a, const std::string&) {
              return m.paint_cliff_line(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]));
          }}},
        {"set_elevation_rect",
         {7,
          [&](const Args& a, const std::string&) {
              return m.set_elevation_rect(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]),
                                          int(a[6]));
          }}},
        {"fix_elevation_rect",
         {5,
          [&](const Args& a, const std::string&) {
              return m.fix_elevation_rect(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]));
          }}},
        {"set_terrain_rect",
         {8,
          [&](const Args& a, const std::string&) {
              // -1 stands for no player and is passed on as null; any other number without a
              // player is refused. In the engine session 0 to 8 are players and 9 is refused.
              VOK_Player* p = a[0] >= 0 && a[0] < player_count ? s.players[size_t(a[0])].get() : nullptr;
              if (a[0] != -1 && !p) return false;
              return m.set_terrain_rect(p, &s.world, int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]),
                                        int(a[6]), int(a[7]));
          }}},
        {"smooth_terrain_rect",
         {5,
          [&](const Args& a, const std::string&) {
              return m.smooth_terrain_rect(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]));
          }}},
        {"fill",
         {2,
          [&](const Args& a, const std::string&) {
              // The range is checked here because the call's result is not used, so a bad terrain
              // or level could not be refused afterwards.
              if (a[0] < 0 || a[0] >= map_terrain_count || a[1] < 0 || a[1] > 8) return false;
              m.fill(int(a[0]), int(a[1]));
              return true;
          }}},
        {"mark_footprint",
         {6,
          [&](const Args& a, const std::string&) {
              return m.mark_footprint(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]));
          }}},
        {"clear_footprint",
         {4,
          [&](const Args& a, const std::string&) {
              return m.clear_footprint(int(a[0]), int(a[1]), int(a[2]), int(a[3]));
          }}},
        {"set_map_explored",
         {1,
          [&](const Args& a, const std::string&) {
              m.set_map_explored(int(a[0]));
              return true;
          }}},
        {"set_fog_of_war",
         {1,
          [&](const Args& a, const std::string&) {
              m.set_fog_of_war(int(a[0]));
              return true;
          }}},
        {"add_sight",
         {6,
          [&](const Args& a, const std::string&) {
              VOK_Player_Visible_Map* v = player(a[0]);
              return v && print(v->add_sight(int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5])));
          }}},
        {"remove_sight",
         {6,
          [&](const Args& a, const std::string&) {
              VOK_Player_Visible_Map* v = player(a[0]);
              if (!v) return false;
              // Prints nothing, unlike add_sight: a valid player number is enough for the line to
              // pass.
              v->remove_sight(int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]));
              return true;
          }}},
        {"add_sight_rect",
         {6,
          [&](const Args& a, const std::string&) {
              VOK_Player_Visible_Map* v = player(a[0]);
              return v && print(v->add_sight_rect(int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5])));
          }}},
        {"remove_sight_rect",
         {6,
          [&](const Args& a, const std::string&) {
              VOK_Player_Visible_Map* v = player(a[0]);
              if (!v) return false;
              v->remove_sight_rect(int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]));
              return true;
          }}},
        {"explore_rect",
         {6,
          [&](const Args& a, const std::string&) {
              VOK_Player_Visible_Map* v = player(a[0]);
              return v && print(v->explore_rect(int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5])));
          }}},
        {"explore_all",
         {1,
          [&](const Args& a, const std::string&) {
              VOK_Player_Visible_Map* v = player(a[0]);
              if (!v) return false;
              v->explore_all();
              return true;
          }}},
        {"save",
         {-1,
          [&](const Args&, const std::string& path) {
              return write_stream_file(path, [&](int fd) { return m.save(fd); });
          }}},
        {"save_game_map",
         {-1,
          [&](const Args&, const std::string& path) {
              return write_stream_file(path, [&](int fd) { return m.save_game_map(fd); });
          }}},
        {"save_scenario_map",
         {-1,
          [&](const Args&, const std::string& path) {
              return write_stream_file(path, [&](int fd) { return m.save_scenario_map(fd); });
          }}},
        {"load_game_map",
         {-1,
          [&](const Args&, const std::string& path) {
              const bool ok = read_stream_file(path, [&](int fd) { return m.load_game_map(fd); });
              // Only a successful load gets new visible maps. After a failure the line is refused
              // and the script ends, so nothing uses the old ones again.
              if (ok) s.remake_visible_maps();
              return ok;
          }}},
        {"load_scenario_map",
         {-1,
          [&](const Args&, const std::string& path) {
              const bool ok = read_stream_file(path, [&](int fd) { return m.load_scenario_map(fd); });
              if (ok) s.remake_visible_maps();
              return ok;
          }}},
        {"save_visible_map",
         {-2,
          [&](const Args& a, const std::string& path) {
              VOK_Player_Visible_Map* v = player(a[0]);
              // The player is checked first, so a bad number is refused before any file is
              // created.
              return v && write_stream_file(path, [&](int fd) { return v->save(fd); });
          }}},
        {"load_visible_map",
         {-1,
          [&](const Args&, const std::string& path) {
              // The record names its player; the loaded map replaces that player's.
              return read_stream_file(path, [&](int fd) {
                  VOK_Record_In_Stream in(fd);
                  auto v = VOK_Player_Visible_Map::from_record(in, &s.world);
                  if (!v) return false;
                  // Read before the move below, which leaves v empty. A file saved for player 2
                  // thus replaces slot 2, and the script line names no player. Filling the slot
                  // destroys the old map, so the player's pointer is changed right after it.
                  const int number = v->player->number;
                  s.visible[size_t(number)] = std::move(v);
                  s.players[size_t(number)]->visible_map = s.visible[size_t(number)].get();
                  return true;
              });
          }}},
        {"save_visible_object_lists",
         {-2,
          [&](const Args& a, const std::string& path) {
              if (a[0] < 0 || a[0] >= player_count) return false;
              return write_stream_file(path, [&](int fd) { return s.object_lists[size_t(a[0])]->save(fd); });
          }}},
        {"load_visible_object_lists",
         {-2,
          [&](const Args& a, const std::string& path) {
              if (a[0] < 0 || a[0] >= player_count) return false;
              return read_stream_file(path, [&](int fd) {
                  VOK_Record_In_Stream in(fd);
                  auto lists = VOK_Visible_Object_Lists::from_record(in, s.players[size_t(a[0])].get());
                  if (!lists) return false;
                  s.object_lists[size_t(a[0])] = std::move(lists);
                  return true;
              });
          }}},
        {"load",
         {-1,
          [&](const Args&, const std::string& path) {
              // The data-file section: the block and the generator's definitions, checked whole.
              return read_stream_file(path, [&](int fd) {
                  // The block is read into a buffer first and the generator's definitions are
                  // parsed from the stream behind it. Only when both have come through does
                  // read_block touch the map, and the new generator is put in last. A short block
                  // or bad definitions therefore leave the map as it was.
                  std::vector<uint8_t> block(map_block_size);
                  VOK_Record_In_Stream in(fd);
                  in.bytes(block.data(), block.size());
                  if (in.error()) return false;
                  auto generator = VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(in);
                  Byte_Reader reader(block.data(), block.size());
                  if (!generator || !m.read_block(reader)) return false;
                  m.generator = std::move(generator);
                  return true;
              });
          }}},
    };

    // The game map's operations (with a data file): each names its words, i an integer, f a
    // float (placement points come from peers and may be anything), w a word.
    struct Word {
        // Only the field that matches the word's form letter is filled; the others keep these
        // defaults. A lambda that reads the wrong field gets 0 or an empty text, not an error.
        long i = 0;
        float f = 0.0f;
        std::string w;
    };
    using Words = std::vector<Word>;
    struct Game_Op {
        // One letter per word, so the length is the number of words expected and the position is
        // the index. "iiff" means a[0].i, a[1].i, a[2].f and a[3].f.
        const char* form;
        std::function<bool(const Words&)> run;
    };
    MORAK_Map* g = s.game_map;
    // Word 0 is the player and word 1 the master id. Null covers a bad player number as well as an
    // id for which the player has no type.
    auto master = [&](const Words& a) -> VOK_Master_Static_Object* {
        VOK_Player* p = a[0].i >= 0 && a[0].i < player_count ? s.players[size_t(a[0].i)].get() : nullptr;
        return p ? p->get_master_type(int(a[1].i)) : nullptr;
    };
    // Does not check the number, so it may only be called once master(a) has returned a type,
    // which proves that the player exists.
    auto owner = [&](const Words& a) -> VOK_Player* { return s.players[size_t(a[0].i)].get(); };
    // One spelling for every not-a-number, whatever its sign bit.
    auto print_real = [&](float v) {
        if (std::isnan(v))
            std::fputs("nan", out);
        else
            std::fprintf(out, "%.6g", double(v));
    };
    // Puts blanks between the values only: sep is empty for the first one and a blank from then
    // on. Returns true for the same reason as print.
    auto print_line = [&](std::initializer_list<long> values) {
        const char* sep = "";
        for (long v : values) {
            std::fprintf(out, "%s%ld", sep, v);
            sep = " ";
        }
        std::fputc('\n', out);
        return true;
    };
    // Lambdas that end in ", true" pass whatever the call before the comma gave. Without it
    // set_map_type 0 would be refused, since the assigned 0 would itself be the result.
    const std::map<std::string, Game_Op> game_ops = {
        {"set_map_type", {"i", [&](const Words& a) { return (s.hooks.map_type = int(a[0].i)), true; }}},
        {"generate_script_map",
         {"iiwi",
          [&](const Words& a) {
              // Words are split at blanks and cannot be empty, so "-" stands for an empty name.
              // The output line uses the same sign when no script was launched.
              const char* name = a[2].w == "-" ? "" : a[2].w.c_str();
              if (!g->generate_script_map(int(a[0].i), int(a[1].i), name, 0, int(a[3].i))) return false;
              s.remake_visible_maps();
              const std::string shown = g->launched_script.empty() ? "-" : map_run_shown_token(g->launched_script);
              std::fprintf(out, "%s %d\n", shown.c_str(), g->launched_resource);
              return true;
          }}},
        {"make_object",
         {"iiff",
          [&](const Words& a) {
              // Also guards the owner call below, which needs a valid player. A type that exists
              // but yields no object is not refused; it prints -1.
              if (!master(a)) return false;
              VOK_Static_Object* o = owner(a)->make_object(int(a[1].i), a[2].f, a[3].f, 0.0f);
              return print(o ? o->id : -1);
          }}},
        {"tile",
         {"ii",
          [&](const Words& a) {
              const VOK_Tile* t = m.tile_at(int(a[0].i), int(a[1].i));
              return t && print_line({t->terrain, t->elevation, t->slope_shape});
          }}},
        {"objects",
         {"ii",
          [&](const Words& a) {
              const VOK_Tile* t = m.tile_at(int(a[0].i), int(a[1].i));
              if (!t) return false;
              // An empty tile still prints a line, so the output shows that the query ran.
              // Otherwise there is one line per object, in the tile's own order: master id,
              // owner's number or -1, x, y and facet.
              if (t->object_count == 0) std::fputs("-\n", out);
              for (int k = 0; k < t->object_count; ++k) {
                  const VOK_Static_Object* o = t->objects[k];
                  std::fprintf(out, "%d %d ", o->get_master_id(), o->owner ? o->owner->number : -1);
                  print_real(o->x);
                  std::fputc(' ', out);
                  print_real(o->y);
                  std::fprintf(out, " %d\n", o->facet);
              }
              return true;
          }}},
        {"find_cliff_piece",
         {"ii",
          [&](const Words& a) {
              const VOK_Static_Object* o = g->find_cliff_piece(int(a[0].i), int(a[1].i));
              // Two numbers when a piece is found, a single -1 when not. A missing piece is an
              // answer and does not stop the script.
              return o ? print_line({o->get_master_id(), o->facet}) : print(-1);
          }}},
        {"get_cliff_edges",
         {"ii",
          [&](const Words& a) {
              int e[4];
              g->get_cliff_edges(g->find_cliff_piece(int(a[0].i), int(a[1].i)), e);
              return print_line({e[0], e[1], e[2], e[3]});
          }}},
        {"make_cliff_piece",
         {"iiiiii",
          [&](const Words& a) {
              const VOK_Static_Object* o = g->make_cliff_piece(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i),
                                                               int(a[4].i), int(a[5].i));
              return print(o ? o->id : -1);
          }}},
        {"cut_cliff_link", {"iii", [&](const Words& a) { return g->cut_cliff_link(int(a[0].i), int(a[1].i), int(a[2].i)), true; }}},
        {"connect_cliff_cell",
         {"iiiii",
          [&](const Words& a) {
              return print(g->connect_cliff_cell(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i), int(a[4].i)));
          }}},
        {"remove_cliff", {"ii", [&](const Words& a) { return g->remove_cliff(int(a[0].i), int(a[1].i)), true; }}},
        {"paint_cliff",
         {"iiii",
          [&](const Words& a) { return print(g->paint_cliff(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i))); }}},
        {"flat_only_allowed", {"ii", [&](const Words& a) { return print(g->flat_only_allowed(int(a[0].i), int(a[1].i))); }}},
        {"clear_sloped_flat_only",
         {"iiii",
          [&](const Words& a) {
              return g->clear_sloped_flat_only(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i)), true;
          }}},
        {"smooth_flat_only_rect",
         {"iiiii",
          [&](const Words& a) {
              // The 0 is fixed here; the script's fifth word goes in as the argument after it.
              return g->smooth_flat_only_rect(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i), 0, int(a[4].i)), true;
          }}},
        {"fix_flat_only_edges",
         {"iiiii",
          [&](const Words& a) {
              return g->fix_flat_only_edges(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i), int(a[4].i)), true;
          }}},
        {"delete_level_objects",
         {"iiiii",
          [&](const Words& a) {
              return g->delete_level_objects(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i), int(a[4].i)), true;
          }}},
        {"delete_level_objects_clamped",
         {"iiiii",
          [&](const Words& a) {
              return g->delete_level_objects_clamped(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i), int(a[4].i)),
                     true;
          }}},
        {"copy_area",
         {"iiii",
          [&](const Words& a) { return print(g->copy_area(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i))); }}},
        {"get_copy_size",
         {"",
          [&](const Words&) {
              int w = 0, h = 0;
              // The form is empty, so the name must stand alone on its line. When get_copy_size
              // reports failure, a single -1 is printed in place of the two sizes.
              return g->get_copy_size(&w, &h) ? print_line({w, h}) : print(-1);
          }}},
        {"rotate_copy", {"i", [&](const Words& a) { return print(g->rotate_copy(int(a[0].i))); }}},
        {"mirror_copy", {"i", [&](const Words& a) { return print(g->mirror_copy(int(a[0].i))); }}},
        {"paste_area",
         {"ii",
          [&](const Words& a) {
              // The four corner values start at the paste point and are passed by address, so the
              // call can change them. They are printed only after a paste that succeeded;
              // otherwise the line gives -1.
              int x0 = int(a[0].i), y0 = int(a[1].i), x1 = x0, y1 = y0;
              if (!g->paste_area(int(a[0].i), int(a[1].i), &x0, &y0, &x1, &y1)) return print(-1);
              return print_line({x0, y0, x1, y1});
          }}},
        {"paste_area_line",
         {"iiii",
          [&](const Words& a) { return print(g->paste_area_line(int(a[0].i), int(a[1].i), int(a[2].i), int(a[3].i))); }}},
        // placement: player and master id first
        {"can_place",
         {"iiffiiiiii",
          [&](const Words& a) {
              VOK_Master_Static_Object* t = master(a);
              if (!t) return false;
              // A marker value: if it turns up in the output, can_place did not write a blocker,
              // which a start value of 0 or -1 might not show.
              int32_t blocker = 12345;
              // Words 4 to 9 are the flags in order, with a fixed 0 after word 5 and a null after
              // word 8. The cast keeps the low eight bits, so 256 arrives as 0.
              const int r = t->can_place(owner(a), a[2].f, a[3].f, &blocker, uint8_t(a[4].i), uint8_t(a[5].i), 0,
                                         uint8_t(a[6].i), uint8_t(a[7].i), uint8_t(a[8].i), nullptr, uint8_t(a[9].i));
              return print_line({r, blocker});
          }}},
        {"clamp_position",
         {"iiffi",
          [&](const Words& a) {
              VOK_Master_Static_Object* t = master(a);
              if (!t) return false;
              // Copies, because the call changes them in place; what is printed is the position
              // after clamping.
              float x = a[2].f, y = a[3].f;
              t->clamp_position(&x, &y, &s.world, uint8_t(a[4].i));
              print_real(x);
              std::fputc(' ', out);
              print_real(y);
              std::fputc('\n', out);
              return true;
          }}},
        {"get_footprint_screen_corners",
         {"iiff",
          [&](const Words& a) {
              VOK_Master_Static_Object* t = master(a);
              if (!t) return false;
              int32_t p[8];
              t->get_footprint_screen_corners(&m, a[2].f, a[3].f, p);
              return print_line({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]});
          }}},
        {"draw_at",
         {"iiiiii",
          [&](const Words& a) {
              VOK_Master_Static_Object* t = master(a);
              if (!t) return false;
              VOK_Sprite_Draw_List list;
              VOK_Sprite_Draw_List* const saved = shape_draw_options.draw_list;
              // The draw options are global and now point at a local list. The old pointer has to
              // be back before this lambda returns, so no return may be added between here and the
              // line that restores it.
              shape_draw_options.draw_list = &list;
              // No picture is drawn here: the recorded outline is what the check reads.
              VOK_Sprite* const sprite = t->standing_sprite;
              // The master type is shared by whatever else uses it, so its sprite is taken away
              // only for this one call and put back at once.
              t->standing_sprite = nullptr;
              t->draw_at(nullptr, int(a[2].i), int(a[3].i), nullptr, 0, 0, int(a[4].i), int(a[5].i), &m);
              t->standing_sprite = sprite;
              shape_draw_options.draw_list = saved;
              if (list.node_count() == 0) std::fputs("-\n", out);
              for (int i = 0; i < list.node_count(); ++i) {
                  const VOK_Draw_Node& d = list.node(i); // in the order recorded
                  print_line({d.kind, d.level, d.row, d.flags, d.points[0], d.points[1], d.points[2], d.points[3],
                              d.points[4], d.points[5], d.points[6], d.points[7]});
              }
              return true;
          }}},
        {"clear_units_from_footprint",
         {"iiff",
          [&](const Words& a) {
              // The cast gives null for a type that is not a building and also when master found
              // none, and both are refused. The && keeps owner from being called in those cases.
              auto* t = dynamic_cast<MORAK_Master_Building_Object*>(master(a));
              return t && print(t->clear_units_from_footprint(owner(a), a[2].f, a[3].f, nullptr, nullptr));
          }}},
    };

    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    // Blank and comment lines are counted too, since continue still runs ++number. Errors
    // therefore give the line number an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline leaves the '\r' of a Windows line end on the line; it is taken off here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string name;
        // '#' begins a comment only at the start of the first word. Later in a line it is an
        // ordinary word and counts toward the number of words.
        if (!(words >> name) || name[0] == '#') continue;
        // Returns 1 so that a caller can set the error and leave map_run in one statement.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return 1;
        };
        std::vector<std::string> rest;
        for (std::string w; words >> w;)
            rest.push_back(w);
        // The game table is searched first and only when there is a game map, because its lambdas
        // use g without checking it. Without one the name goes on to the engine table and, if it
        // is not there either, ends as an unknown operation.
        const auto game_op = g ? game_ops.find(name) : game_ops.end();
        if (game_op != game_ops.end()) {
            const std::string form = game_op->second.form;
            if (rest.size() != form.size())
                return fail(name + " needs " + std::to_string(form.size()) + " words (" + form + ")");
            Words a(rest.size());
            for (size_t i = 0; i < rest.size(); ++i) {
                const std::string& w = rest[i];
                if (form[i] == 'w') {
                    a[i].w = w;
                } else if (form[i] == 'f') {
                    char* end = nullptr;
                    // strtof also takes "nan" and "inf", and no range limit follows as it does for
                    // integers, so a script can pass such values to the placement calls. Only text
                    // left over after the number is rejected.
                    a[i].f = std::strtof(w.c_str(), &end);
                    if (w.empty() || !end || *end) return fail("\"" + map_run_shown_token(w) + "\" is not a number");
                } else if (!parse_number(w, a[i].i)) {
                    return fail("\"" + map_run_shown_token(w) + "\" is not a number");
                }
            }
            if (!game_op->second.run(a)) return fail(name + " refused");
            continue;
        }
        const auto op = ops.find(name);
        if (op == ops.end()) return fail("unknown operation \"" + map_run_shown_token(name) + "\"");
        Args args;
        std::string path;
        // Must come before the test for a negative count, which -2 would also satisfy; the player
        // word would then be missed.
        if (op->second.count == -2) {
            long v;
            if (rest.size() != 2) return fail(name + " needs a player and a file name");
            if (!parse_number(rest[0], v))
                return fail("\"" + map_run_shown_token(rest[0]) + "\" is not a number");
            args.push_back(v);
            path = rest[1];
        } else if (op->second.count < 0) {
            if (rest.size() != 1) return fail(name + " needs one file name");
            path = rest[0];
        } else {
            if (int(rest.size()) != op->second.count)
                return fail(name + " needs " + std::to_string(op->second.count) + " numbers");
            for (const std::string& w : rest) {
                long v;
                if (!parse_number(w, v)) return fail("\"" + map_run_shown_token(w) + "\" is not a number");
                args.push_back(v);
            }
        }
        // While the map has no tiles, only new_map, seed, next_random and names beginning with
        // "load" may run; rfind with position 0 tests just that beginning. A new operation that
        // makes its own grid has to be added here or be named load. Game operations do not come
        // this way, as they were handled above.
        if (name != "new_map" && name != "seed" && name.rfind("load", 0) != 0 && m.tiles.empty() &&
            name != "next_random")
            return fail(name + " needs a map: new_map comes first");
        if (!op->second.run(args, path)) return fail(name + " refused");
    }
    // Also reached by a script that is empty or holds only comments, which succeeds and prints
    // nothing.
    return 0;
}
