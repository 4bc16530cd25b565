#include "tools/map_run.h"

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
#include "Platform/file.h"
#include "Platform/paths.h"
#include "tools/text_util.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr int player_count = 9;
constexpr int visible_list_count = 5;

// Fills a map from the shared generator through the map's own brushes and fixes: a few patches of
// terrain and a few hills.
struct Patch_Module : VOK_Random_Map_Script_Module {
    using VOK_Random_Map_Script_Module::VOK_Random_Map_Script_Module;
    int generate(VOK_Map* map) override {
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
            const int level = 1 + VOK_Random::next() % 4;
            map->paint_elevation(x, y, radius, level);
        }
        map->fix_elevation_rect(0, 0, map->width - 1, map->height - 1, 2);
        return 1;
    }
};

struct Run_Map : VOK_Map {
    std::unique_ptr<VOK_Random_Map_Script_Module> make_script_module(const char* name,
                                                                     int resource) override {
        return std::make_unique<Patch_Module>(name, resource);
    }
};

struct Session {
    // The world owns the players and the map; the session's names are views of them.
    VOK_Game_World world;
    // The script's own draws (next_random, the patch module) share the world's generator, as the
    // map's edits do.
    VOK_Sim_Scope scope{world.sim_context()};
    std::vector<std::unique_ptr<VOK_Player>>& players = world.players;
    std::vector<std::unique_ptr<VOK_Player_Visible_Map>> visible;
    std::vector<std::unique_ptr<VOK_Visible_Object_Lists>> object_lists;
    Run_Map& map = install_map(world);

    static Run_Map& install_map(VOK_Game_World& w) {
        auto m = std::make_unique<Run_Map>();
        Run_Map& view = *m;
        w.map = std::move(m);
        return view;
    }

    Session() {
        for (int p = 0; p < player_count; ++p)
            players.push_back(std::make_unique<VOK_Player>(&world, p, 1));
        for (auto& p : players) {
            object_lists.push_back(std::make_unique<VOK_Visible_Object_Lists>(p.get(), visible_list_count));
            p->visible_object_lists = object_lists.back().get();
        }
        world.viewed_player = 1;
        map.world = &world;
        map.set_tile_geometry(96, 48, 24);
        map.terrain_count = map_terrain_count;
        for (int t = 0; t < map_terrain_count; ++t) {
            map.terrains[t].enabled = 1;
            map.terrains[t].blend_priority = t;
        }
    }
    // Every new grid gets new visible maps of its size.
    void remake_visible_maps() {
        visible.clear();
        for (auto& p : players) {
            visible.push_back(std::make_unique<VOK_Player_Visible_Map>(&map, p.get()));
            p->visible_map = visible.back().get();
        }
    }
    // The land restriction: every terrain but the water terrains is passable.
    static std::vector<float> land_table() {
        std::vector<float> t(map_terrain_count, 1.0f);
        for (int water : {1, 15, 16, 22, 23, 51})
            t[size_t(water)] = 0.0f;
        return t;
    }
};

// Writes through the save stream, which puts the new file in the target's place only when every
// write succeeded.
bool write_stream_file(const std::string& path, const std::function<bool(int)>& write) {
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) return false;
    const bool wrote = write(fd);
    const int closed = VOK_Save_Stream::close(fd);
    return wrote && closed == 0 && !VOK_Save_Stream::write_error;
}

bool read_stream_file(const std::string& path, const std::function<bool(int)>& read) {
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) return false;
    const bool ok = read(fd) && !VOK_Save_Stream::read_error;
    VOK_Save_Stream::close(fd);
    return ok;
}

bool parse_number(const std::string& s, long& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end && *end == 0 && errno == 0 && v >= -1000000 && v <= 1000000;
}

} // namespace

std::string map_run_shown_token(const std::string& token) {
    // A script's words reach the terminal in the error line: control bytes and anything outside
    // printable ASCII are shown as \xHH, and a long word is cut with its length said.
    constexpr size_t shown_bytes = 40;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < token.size() && i < shown_bytes; ++i) {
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

int map_run(const std::string& script_path, FILE* out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read_file(script_path, bytes)) {
        error = "cannot read " + script_path;
        return 1;
    }
    auto session = std::make_unique<Session>();
    Session& s = *session;
    VOK_Map& m = s.map;
    s.remake_visible_maps();

    using Args = std::vector<long>;
    struct Op {
        int count; // numbers after the name; -1: one path; -2: a player and a path
        std::function<bool(const Args&, const std::string&)> run;
    };
    auto player = [&](long p) -> VOK_Player_Visible_Map* {
        return p >= 0 && p < player_count ? s.visible[size_t(p)].get() : nullptr;
    };
    auto on_map = [&](long x, long y) { return x >= 0 && y >= 0 && x < m.width && y < m.height; };
    auto print = [&](long v) {
        std::fprintf(out, "%ld\n", v);
        return true;
    };
    const std::map<std::string, Op> ops = {
        {"new_map",
         {3,
          [&](const Args& a, const std::string&) {
              if (a[2] < 0 || a[2] > 8 || !m.new_map(int(a[0]), int(a[1]))) return false;
              m.fill(0, int(a[2]));
              s.remake_visible_maps();
              return true;
          }}},
        {"seed",
         {1,
          [&](const Args& a, const std::string&) {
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

    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return 1;
        };
        const auto op = ops.find(name);
        if (op == ops.end()) return fail("unknown operation \"" + map_run_shown_token(name) + "\"");
        std::vector<std::string> rest;
        for (std::string w; words >> w;)
            rest.push_back(w);
        Args args;
        std::string path;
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
        if (name != "new_map" && name != "seed" && name.rfind("load", 0) != 0 && m.tiles.empty() &&
            name != "next_random")
            return fail(name + " needs a map: new_map comes first");
        if (!op->second.run(args, path)) return fail(name + " refused");
    }
    return 0;
}
