/*
 * Runs one random map script, or one numeric map type, from command-line arguments and prints the
 * result as plain text that can be compared between runs. rms_command hands its arguments straight
 * to rms_one or, for a batch, calls it once a line with a shared Loaded_World. rms_one reads the
 * options into a Tool_Module, branches off to numeric_run when a map type is given, and otherwise
 * prepares a map, seeds the generator, parses the script and prints either the parsed blocks or
 * the post-pass and stages. The random state is sampled around a phase and draws_between turns the
 * two samples into a count of draws, so nothing else may draw in between. The exit code is 0 for a
 * completed run, 1 for a file or world that fails and 2 for bad arguments.
 */
#include "tools/rms_run.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/crc32.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/map/map_seed.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_map_generator.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"
#include "tools/data_world.h"
#include "tools/text_util.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// The game's script module reading includes from one folder and the base definitions from a file.
struct Tool_Module : MORAK_Random_Map_Script_Module {
    // Set by rms_one before parsing: the script's directory, or "." when the script is named
    // without a slash.
    std::string folder;
    std::string base_file;
    Tool_Module() : MORAK_Random_Map_Script_Module("", -1) {}
    // A name that plat_is_bare_name turns down fails before any file is opened. rms_one passes
    // parse_file only the part of the script's path after the last slash, so that name meets the
    // same test.
    bool read_script_file(const std::string& name, bool, std::string& text) override {
        // Includes are plain names already; the script itself is named by its file name.
        return plat_is_bare_name(name.c_str()) && read_file(folder + "/" + name, text);
    }
    // Filled from --res N,FILE; when a number is given twice the later file replaces the earlier
    // one.
    std::map<int, std::string> resource_files;
    bool builtin = false; // the script is read as a built-in one: no base definitions first
    // The number of the base definitions is answered from base_file alone, so a --res entry for
    // that number is not consulted. Any other number without an entry answers false.
    bool read_script_resource(int number, std::string& text) override {
        if (number == base_definitions) return !base_file.empty() && read_file(base_file, text);
        auto it = resource_files.find(number);
        return it != resource_files.end() && read_file(it->second, text);
    }
    std::string language_text(int) const override { return {}; }
};

// A blank map game of the nature player and `players` players of the size on a world of the data
// file; false with the error set.
bool start_blank_game(VOK_Game_World& w, int players, int width, int height, std::string& error) {
    // The last argument is 1 when the world has more than one civilization and 0 otherwise, which
    // keeps the index valid for a data file with a single one.
    if (!w.new_blank_map_game(players, width, height, 1, w.civilization_count() > 1 ? 1 : 0)) {
        error = "cannot start a game on a blank map";
        return false;
    }
    return true;
}

// A world of the data file with the nature player and `players` players on a blank map of the
// size; null with the error set.
std::unique_ptr<VOK_Game_World> data_world(const std::string& path, int players, int width, int height,
                                           std::string& error) {
    std::unique_ptr<VOK_Game_World> w = load_data_world(path, nullptr, error);
    // The order of the two tests matters: a null world must stop here before it is dereferenced. A
    // world whose game does not start is freed on return.
    if (!w || !start_blank_game(*w, players, width, height, error)) return nullptr;
    return w;
}

// The runs of one --batch share the world of their data file: it is read once (in a simulation
// context of its own, which outlives the runs), and each run starts a new blank map game on it, as
// the game starts each new game on the world it read at start-up.
struct Loaded_World {
    // The data file the world was read from; a run that names another file replaces the world.
    std::string path;
    // Must stay declared before world: members are destroyed in reverse order, so the world goes
    // first and the context it was loaded under is still there.
    VOK_Sim_Context context;
    std::unique_ptr<VOK_Game_World> world;
};

// The whole text must be one decimal number within lo..hi; out is left untouched on failure. For
// "12x" strtol stops at the x, so *end is not zero and the text is refused. A number beyond the
// range of long comes back as its limit, which the range test turns down as long as hi and lo lie
// inside that limit.
bool parse_int(const std::string& s, long lo, long hi, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || !end || *end || v < lo || v > hi) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Splits at commas and parses each piece: "144,144" with count 2 gives 144 and 144. An empty
// piece, as after the comma in "5,", fails in parse_int. The count is compared only at the end, so
// after a failure out may hold the values read so far and must not be used.
bool parse_list(const std::string& s, size_t count, long lo, long hi, std::vector<int32_t>& out) {
    out.clear();
    size_t at = 0;
    for (;;) {
        const size_t comma = s.find(',', at);
        int32_t v = 0;
        if (!parse_int(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at), lo, hi, v))
            return false;
        out.push_back(v);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out.size() == count;
}

// Equal states answer 0. From state 0 one draw leads to 2531011, which is odd: bit 0 differs, one
// step is taken, steps becomes 1 and the loop ends. After two draws bit 0 agrees and is skipped,
// the stride doubles, and the single double step at bit 1 lands on the target with steps equal to
// 2.
int draws_between(uint32_t from, uint32_t to) {
    // The generator is a full-period LCG modulo 2^32 (x * 214013 + 2531011), so the count of steps
    // from one state to another is unique modulo 2^32. It is found one bit at a time: once the low k
    // bits of the count are fixed, the states agree in their low k bits, and bit k of the count is set
    // when they still differ in bit k, taking 2^k steps at once (the LCG composed with itself 2^k
    // times is again an LCG, whose multiplier and increment are squared along). Counts of 200,000,000
    // or more answer -1, as "more draws than any map makes".
    constexpr uint32_t limit = 200000000u;
    uint32_t mult = 214013u, plus = 2531011u, steps = 0;
    for (uint32_t bit = 1; from != to; bit <<= 1) {
        if (bit == 0) return -1; // not reachable for a full-period generator
        if ((from ^ to) & bit) {
            from = from * mult + plus;
            steps |= bit;
        }
        // Has to come before the multiplier is squared, because it needs the old one: applying x *
        // m + p twice gives x * m * m + (m + 1) * p.
        plus = (mult + 1u) * plus;
        mult *= mult;
    }
    return steps < limit ? static_cast<int>(steps) : -1;
}

// A record's per-terrain tables, only the entries that differ from the defaults.
void print_connections(const Tool_Module& m, FILE* out) {
    // Shared by print_blocks and print_post_pass, so parsed records and those after the post-pass
    // read in the same form.
    const auto& cb = m.connection_block;
    std::fprintf(out, "connections: used %d count %d\n", m.connection_used, cb.record_count);
    // A default-constructed record supplies the defaults to compare with, so a change to the
    // record's initial values also changes which lines are printed.
    const VOK_Random_Map_Connection plain;
    for (int i = 0; i < cb.record_count; ++i) {
        const auto& r = cb.records[i];
        std::fprintf(out, "  path %d: kind %d points %d:", i, m.connection_kinds[i], r.point_count);
        for (int k = 0; k < r.point_count; ++k)
            std::fprintf(out, " %d,%d", r.points[k].x, r.points[k].y);
        std::fprintf(out, "\n");
        // Runs of terrains with equal entries share a line.
        auto same = [&](const VOK_Random_Map_Connection& a, int i, const VOK_Random_Map_Connection& b,
                        int j) {
            // Costs are compared exactly: two that differ only in the last bit form separate runs,
            // even where %g prints them alike.
            return a.widths[i] == b.widths[j] && a.variances[i] == b.variances[j] &&
                   a.replacements[i] == b.replacements[j] && a.costs[i] == b.costs[j];
        };
        // end grows while the entries equal those at t, and the next run starts there. If terrains
        // 5 to 7 alone have width 2, then 0-4 prints nothing, 5-7 prints one line and the rest
        // nothing. Only a run's first entry is held against the defaults, which speaks for the
        // whole run as long as the defaults are the same for every terrain.
        for (int t = 0; t < random_map_record_limit;) {
            int end = t + 1;
            while (end < random_map_record_limit && same(r, end, r, t))
                ++end;
            if (!same(r, t, plain, t))
                std::fprintf(out, "    terrain %d-%d: replacement %d cost %g width %d variance %d\n", t,
                             end - 1, r.replacements[t], double(r.costs[t]), r.widths[t], r.variances[t]);
            t = end;
        }
    }
}

// The output of rms-parse after the setup line: labels and constants without the commands, then a
// section for each stage. The golden tests compare this text literally, so a change to any
// wording, order or number format here means new expected outputs.
void print_blocks(const Tool_Module& m, FILE* out) {
    std::fprintf(out, "labels:\n");
    for (const auto& [name, k] : m.keywords())
        if (k.kind != keyword_command)
            std::fprintf(out, "  %s %s %d\n", name.c_str(), k.kind == keyword_label ? "label" : "constant",
                         k.value);
    const auto& lb = m.land_block;
    std::fprintf(out, "lands: used %d count %d base_terrain %d points %d\n", m.land_used, lb.land_count,
                 lb.base_terrain, m.land_point_count);
    // lands, land_points and other_land_distance are parallel arrays joined by the index. The loop
    // is bounded by the land count, not by the number of points printed in the header.
    for (int i = 0; i < lb.land_count; ++i) {
        const auto& l = lb.lands[i];
        const auto& p = m.land_points[i];
        std::fprintf(out,
                     "  land %d: tiles %d terrain %d x %d y %d base_size %d spacing %d mark %d clumping %d "
                     "left %d top %d right %d bottom %d fuzziness %d point %d %d land_id %d player %d "
                     "distance %d\n",
                     i, l.tiles, l.terrain, l.x, l.y, l.base_size, l.spacing, l.mark, l.clumping, l.left,
                     l.top, l.right, l.bottom, l.fuzziness, p.x, p.y, p.land_id, p.player,
                     m.other_land_distance[i]);
    }
    // The scale of a hill or a patch is kept in the module beside the block rather than in the
    // record, matched by the same index.
    const auto& eb = m.elevation_block;
    std::fprintf(out, "elevation: used %d count %d\n", m.elevation_used, eb.record_count);
    for (int i = 0; i < eb.record_count; ++i) {
        const auto& h = eb.records[i];
        std::fprintf(out,
                     "  hill %d: tiles %d height %d clumps %d spacing %d base_elevation %d base_terrain %d "
                     "scale %d\n",
                     i, h.tiles, h.height, h.clumps, h.spacing, h.base_elevation, h.base_terrain,
                     m.elevation_scale[i]);
    }
    const auto& cb = m.cliff_block;
    std::fprintf(out,
                 "cliffs: used %d min_cliffs %d max_cliffs %d min_length %d max_length %d curliness %d "
                 "terrain_distance %d cliff_distance %d\n",
                 m.cliff_used, cb.min_cliffs, cb.max_cliffs, cb.min_length, cb.max_length, cb.curliness,
                 cb.terrain_distance, cb.cliff_distance);
    const auto& tb = m.terrain_block;
    std::fprintf(out, "terrain: used %d count %d\n", m.terrain_used, tb.record_count);
    for (int i = 0; i < tb.record_count; ++i) {
        const auto& t = tb.records[i];
        std::fprintf(out,
                     "  patch %d: tiles %d terrain %d clumps %d spacing %d base_terrain %d clumping %d "
                     "avoid_mode %d elevation %d..%d flat_only %d scale %d\n",
                     i, t.tiles, t.terrain, t.clumps, t.spacing, t.base_terrain, t.clumping, t.avoid_mode,
                     t.lowest_elevation, t.highest_elevation, t.flat_only, m.terrain_scale[i]);
    }
    std::fprintf(out, "objects: used %d\n", m.object_used);
    print_connections(m, out);
    // Script errors are part of the output and do not change the exit code: a script full of them
    // still ends with 0.
    std::fprintf(out, "errors: %zu\n", m.errors.size());
    for (const auto& e : m.errors)
        std::fprintf(out, "  %s:%d: %s\n", e.file.c_str(), e.line, e.text.c_str());
}

// What the post-pass made of the blocks: teams, land positions and points, avoidance points, paths.
void print_post_pass(const Tool_Module& m, FILE* out) {
    // Player 0 is nature and player_count includes it, so the teams run from 1 to player_count -
    // 1.
    std::fprintf(out, "teams: %d:", m.team_count);
    for (int p = 1; p < m.setup.player_count; ++p)
        std::fprintf(out, " %d", m.team_of[p]);
    std::fprintf(out, "\nland points: %d\n", m.land_point_count);
    for (int i = 0; i < m.land_point_count; ++i) {
        const auto& p = m.land_points[i];
        std::fprintf(out, "  point %d: %d,%d land_id %d player %d\n", i, p.x, p.y, p.land_id, p.player);
    }
    // Each of the three stages holds a list of its own. rms_one has already added the --avoid
    // points when this prints, so they appear at the end of the lists.
    auto avoid = [&](const char* what, const VOK_Random_Map_Avoid_Point* a, int count) {
        std::fprintf(out, "%s avoid: %d:", what, count);
        for (int i = 0; i < count; ++i)
            std::fprintf(out, " %d,%d,%d,%d", a[i].x, a[i].y, a[i].radius, a[i].weight);
        std::fprintf(out, "\n");
    };
    avoid("terrain", m.terrain_block.avoid, m.terrain_block.avoid_count);
    avoid("hill", m.elevation_block.avoid, m.elevation_block.avoid_count);
    avoid("cliff", m.cliff_block.avoid, m.cliff_block.avoid_count);
    // The tiles and clumps as the stages will receive them, to hold against the parsed values in
    // the output of rms-parse.
    for (int i = 0; i < m.terrain_block.record_count; ++i)
        std::fprintf(out, "  patch %d: tiles %d clumps %d\n", i, m.terrain_block.records[i].tiles,
                     m.terrain_block.records[i].clumps);
    print_connections(m, out);
}

// For each player the zone of its start (its first land point, clamped to the map) on the map's zone
// map for terrain table `restriction`, and whether every start is reachable over that table's
// passable terrain from player 1's. Reachability is a walk over the tiles themselves: zone numbers
// repeat on maps of over 255 regions.
void print_zones(VOK_Game_World& world, VOK_Map& map, int restriction,
                 const VOK_Random_Map_Land_Point* points, int point_count, int players, FILE* out) {
    // A table that does not exist or is empty, or a map without zone maps, prints the same two
    // lines as a run without a world, so a reader of the output finds a "one zone" line in every
    // case.
    if (restriction >= int(world.terrain_restrictions.size()) ||
        world.terrain_restrictions[size_t(restriction)].empty() || !map.zone_maps) {
        std::fprintf(out, "zones: no table %d\none zone: 0\n", restriction);
        return;
    }
    const std::vector<float>& table = world.terrain_restrictions[size_t(restriction)];
    int list_index = -1;
    // Used for the zone count and the printed zone numbers only; the verdict comes from the walk
    // below.
    const VOK_Zone_Map* zones = map.zone_maps->get_zone_map(table.data(), int(table.size()), &list_index);
    const int width = map.width, height = map.height;
    auto passable = [&](int x, int y) {
        // A terrain number past the end of the table counts as impassable, which also keeps the
        // index in range.
        const size_t t = map.tile_at(x, y)->terrain;
        return t < table.size() && table[t] > 0.0f;
    };
    std::vector<uint8_t> reached(size_t(width) * size_t(height), 0);
    // Once this is false it stays false: the loop below only lowers it, for a missing start, an
    // impassable one or one that cannot be reached.
    bool one = zones != nullptr && players >= 1;
    std::fprintf(out, "zones: table %d count %d\n", restriction, zones ? zones->zone_count : 0);
    // Player 1 has to come first, because its turn fills reached and the later players only look
    // themselves up in it. If player 1 has no start or stands on impassable terrain, nothing is
    // marked, but the verdict is already 0 by then.
    for (int p = 1; p <= players; ++p) {
        int k = 0;
        while (k < point_count && points[k].player != p)
            ++k;
        if (k == point_count || !zones) {
            std::fprintf(out, "  player %d: no start\n", p);
            one = false;
            continue;
        }
        const int x = std::clamp(points[k].x, 0, width - 1), y = std::clamp(points[k].y, 0, height - 1);
        std::fprintf(out, "  player %d: %d,%d zone %d%s\n", p, x, y, zones->get_zone(x, y),
                     passable(x, y) ? "" : " impassable");
        if (!passable(x, y)) {
            one = false;
        } else if (p == 1) {
            // Breadth-first over the four side neighbours, so tiles that touch only at a corner do
            // not connect. A tile is stored as y * width + x: at width 100, tile 5,2 is 205, and
            // 205 % 100 and 205 / 100 give 5 and 2 back. Entries are not removed; at moves along
            // instead. A tile is marked when it is queued, so it enters at most once and the walk
            // ends.
            std::vector<int32_t> queue{y * width + x};
            reached[size_t(queue[0])] = 1;
            for (size_t at = 0; at < queue.size(); ++at) {
                const int cx = queue[at] % width, cy = queue[at] / width;
                const int nx[4] = {cx - 1, cx, cx + 1, cx}, ny[4] = {cy, cy - 1, cy, cy + 1};
                for (int d = 0; d < 4; ++d) {
                    // The bounds test comes first because the next lines index reached and the map
                    // with these coordinates.
                    if (nx[d] < 0 || ny[d] < 0 || nx[d] >= width || ny[d] >= height) continue;
                    uint8_t& r = reached[size_t(ny[d]) * size_t(width) + size_t(nx[d])];
                    if (r || !passable(nx[d], ny[d])) continue;
                    r = 1;
                    queue.push_back(ny[d] * width + nx[d]);
                }
            }
        } else if (!reached[size_t(y) * size_t(width) + size_t(x)]) {
            one = false;
        }
    }
    std::fprintf(out, "one zone: %d\n", one ? 1 : 0);
}

// Hands out the setup's starting tech level to the game map.
struct Tech_Hooks : MORAK_Game_Services {
    // Set from --tech-level before the map gets the hooks; 0 when the option is absent.
    int level = 0;
    int get_starting_tech_level() const override { return level; }
};

// The numeric generator of the data file's map for one map type, run by the map's own numeric
// generation on a world of the data file: the prepared blocks, the generator's log, the objects of
// every player (by id), the draws after the last seeding and the terrain and elevation CRCs.
int numeric_run(const std::string& data_path, const VOK_Random_Map_Setup& setup, int map_type, int tech_level,
                int width, int height, int32_t seed, int zones, FILE* out, std::string& error) {
    VOK_Sim_Context context;
    // Entered before the world is loaded, so that loading runs under this context; locals are
    // destroyed in reverse, so the world goes before the context.
    VOK_Sim_Scope scope(&context);
    // The setup counts nature as a player: a player_count of 3 means two players here.
    const int players = setup.player_count - 1;
    std::unique_ptr<VOK_Game_World> world = data_world(data_path, players, width, height, error);
    if (!world) return 1;
    // The world has a context of its own. Generation and the reading of the random state below
    // must both happen inside it, or the draws would be counted on another generator.
    VOK_Sim_Scope world_scope(world->sim_context());
    // dynamic_cast answers null for a null pointer and for another type, so the one test of g
    // covers a missing map, a map of another kind and a missing generator.
    auto* map = dynamic_cast<MORAK_Map*>(world->map.get());
    auto* g = map ? dynamic_cast<MORAK_Random_Map_Generator*>(map->generator.get()) : nullptr;
    if (!g) {
        error = "the data file's map has no numeric definitions";
        return 1;
    }
    // Carries the setup's alliances over to the world. Both p,q and q,p are visited, so each side
    // gets its own stance toward the other; pairs that are not allied keep what the blank game
    // gave them.
    for (int p = 1; p <= players; ++p)
        for (int q = 1; q <= players; ++q)
            if (p != q && setup.is_ally(p, q) && p < int(world->players.size()))
                world->players[size_t(p)]->set_diplomacy_stance(q, 0);
    Tech_Hooks hooks;
    hooks.level = tech_level;
    map->set_game_hooks(&hooks);
    std::fprintf(out, "numeric: size %d %d map_type %d players %d tech_level %d seed %d definitions %zu\n",
                 width, height, map_type, players, tech_level, seed, g->definitions.size());
    // These settings live outside this function, so the whole set is saved, only the seed is
    // replaced for the one generation, and the set is put back whether or not a map was made.
    const VOK_Map_Seed_Settings saved_seed = vok_map_seed;
    vok_map_seed.map_seed = seed;
    const bool made = map->generate_numeric_map(world.get(), width, height, map_type, players);
    vok_map_seed = saved_seed;
    // The hooks object is a local of this function, so the map must let go of it before any return
    // below, the one after a failed generation included.
    map->set_game_hooks(nullptr);
    // Counted from the seed taken as a state, so the number means something only when the last
    // seeding set exactly that state. A final state that lies 200,000,000 or more steps away
    // prints -1.
    std::fprintf(out, "result: %d\ndraws: %d\n", made ? 1 : 0,
                 draws_between(static_cast<uint32_t>(seed), VOK_Random::get_state()));
    // A failed generation is a result to print, not an error: the output ends after the draws and
    // the exit code is 0.
    if (!made) return 0;
    const auto& lb = g->land_block;
    std::fprintf(out, "lands: %d base_terrain %d\n", lb.land_count, lb.base_terrain);
    for (int i = 0; i < lb.land_count; ++i) {
        const auto& l = lb.lands[i];
        std::fprintf(out,
                     "  land %d: tiles %d terrain %d x %d y %d base_size %d spacing %d mark %d clumping %d "
                     "left %d top %d right %d bottom %d fuzziness %d\n",
                     i, l.tiles, l.terrain, l.x, l.y, l.base_size, l.spacing, l.mark, l.clumping, l.left,
                     l.top, l.right, l.bottom, l.fuzziness);
    }
    // The land points come from the generator's object block here, while a script run prints the
    // module's own list.
    const auto& ob = g->object_block;
    std::fprintf(out, "land points: %d\n", ob.land_point_count);
    for (int i = 0; i < ob.land_point_count; ++i) {
        const auto& p = ob.land_points[i];
        std::fprintf(out, "  point %d: %d,%d land_id %d player %d\n", i, p.x, p.y, p.land_id, p.player);
    }
    const auto& tb = g->terrain_block;
    std::fprintf(out, "terrain: %d avoid %d\n", tb.record_count, tb.avoid_count);
    for (int i = 0; i < tb.record_count; ++i) {
        const auto& t = tb.records[i];
        std::fprintf(out,
                     "  patch %d: tiles %d terrain %d clumps %d spacing %d base_terrain %d avoid_mode %d\n",
                     i, t.tiles, t.terrain, t.clumps, t.spacing, t.base_terrain, t.avoid_mode);
    }
    std::fprintf(out, "object records: %d\n", ob.record_count);
    for (int i = 0; i < ob.record_count; ++i) {
        const auto& r = ob.records[i];
        std::fprintf(out,
                     "  record %d: type %d terrain %d mode %d number %d group %d land_id %d distance %d..%d "
                     "own_spacing %d\n",
                     i, r.type, r.terrain, r.mode, r.number, r.group_size, r.land_id, r.min_distance,
                     r.max_distance, r.own_spacing);
    }
    const auto& eb = g->elevation_block;
    std::fprintf(out, "hills: %d\n", eb.record_count);
    for (int i = 0; i < eb.record_count; ++i)
        std::fprintf(out, "  hill %d: tiles %d height %d clumps %d\n", i, eb.records[i].tiles,
                     eb.records[i].height, eb.records[i].clumps);
    std::fprintf(out, "shallows: %d\n", g->shallows ? 1 : 0);
    std::fprintf(out, "log: %zu\n", g->log.size());
    for (const std::string& line : g->log)
        std::fprintf(out, "  %s\n", line.c_str());
    // A player, or either of its two lists, may be missing; the null test in the loop condition
    // skips those. Player 0 is included, so nature's objects are listed as well.
    std::vector<const VOK_Static_Object*> objects;
    for (int pn = 0; pn < world->player_count(); ++pn) {
        const VOK_Player* p = world->get_player(pn);
        for (const auto* list : {p ? p->objects.get() : nullptr, p ? p->dormant_objects.get() : nullptr})
            for (int32_t i = 0; list && i < list->count(); ++i)
                objects.push_back(list->get(i));
    }
    // Puts the objects of all players in one order that does not depend on whose list held them.
    // std::sort does not keep the order of equal elements, so a repeatable printout relies on the
    // ids being distinct.
    std::sort(objects.begin(), objects.end(),
              [](const VOK_Static_Object* a, const VOK_Static_Object* b) { return a->id < b->id; });
    std::fprintf(out, "objects: %zu\n", objects.size());
    for (const VOK_Static_Object* o : objects)
        std::fprintf(out, "  %d %d %g %g\n", o->get_master_id(), o->owner ? o->owner->number : 0,
                     double(o->x), double(o->y));
    // One byte a tile is fed in, in the order the map stores its tiles, so the same values in
    // other places generally give another CRC.
    uint32_t terrain = 0, elevation = 0;
    for (const VOK_Tile& t : map->tiles) {
        crc32_update(&t.terrain, 1, &terrain);
        crc32_update(&t.elevation, 1, &elevation);
    }
    std::fprintf(out, "terrain crc: %08x\nelevation crc: %08x\n", terrain, elevation);
    // -1 means that --zones was not given.
    if (zones >= 0) {
        print_zones(*world, *map, zones, ob.land_points, ob.land_point_count, players, out);
        if (map->zone_maps) map->zone_maps->delete_all();
    }
    return 0;
}

int rms_one(bool run, const std::vector<std::string>& a, FILE* out, std::string& error,
            Loaded_World* loaded) {
    // With run false the script is only parsed and its blocks printed. loaded is null outside a
    // batch; within one it carries the world from run to run. Options that matter only to a run
    // are matched together with the run flag, so rms-parse refuses them.
    Tool_Module m;
    int32_t width = 100, height = 100, seed = 1;
    unsigned only = VOK_Random_Map_Script_Module::stage_all;
    bool dump = false;
    std::vector<std::vector<int32_t>> avoid;
    std::string data_path;
    std::vector<int32_t> v;
    // Two players and nature, unless --players says otherwise.
    m.setup.player_count = 3;
    std::string script;
    // For numeric and zones -1 means not given; the options accept only 0 and up, so no real value
    // can be mistaken for it.
    int32_t numeric = -1, tech_level = 0, zones = -1;
    auto bad = [&](const std::string& why) {
        error = why;
        return 2;
    };
    // The options without a value are tested first, then comes one check for a missing value, so
    // the branches after it can use value without asking again. Each of those must advance i
    // itself, or its value would be read as the next option.
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& o = a[i];
        const bool has_value = i + 1 < a.size();
        const std::string value = has_value ? a[i + 1] : std::string();
        int32_t n = 0;
        if (o == "--teams-together") {
            m.setup.team_placement = 0;
        } else if (o == "--builtin") {
            m.builtin = true;
        } else if (o == "--dump" && run) {
            dump = true;
        } else if (o.rfind("--", 0) == 0 && !has_value) {
            return bad(o + " needs a value");
        } else if (o == "--size") {
            if (!parse_list(value, 2, 1, 255, v)) return bad("--size takes W,H of 1 to 255");
            width = v[0];
            height = v[1];
            ++i;
        } else if (o == "--map-size" || o == "--map-type" || o == "--game-type" || o == "--resources") {
            // The conditional chain below yields the chosen field itself, not a copy, so one
            // assignment stores n in whichever setting the option names.
            if (!parse_int(value, -1000, 1000, n)) return bad(o + " takes a number");
            (o == "--map-size"    ? m.setup.map_size
             : o == "--map-type"  ? m.setup.map_type
             : o == "--game-type" ? m.setup.game_type
                                  : m.setup.resources) = n;
            ++i;
        } else if (o == "--players") {
            if (!parse_int(value, 1, 8, n)) return bad("--players takes 1 to 8");
            // Nature is added to the count: --players 8 stores 9. Code that needs the number of
            // real players subtracts 1 again.
            m.setup.player_count = n + 1;
            ++i;
        } else if (o == "--ally") {
            if (!parse_list(value, 2, 1, 8, v)) return bad("--ally takes P,Q of 1 to 8");
            // An alliance is stored in both directions: --ally 1,2 sets the entries 1,2 and 2,1.
            m.setup.ally[v[0]][v[1]] = m.setup.ally[v[1]][v[0]] = 1;
            ++i;
        } else if (o == "--start" && run) {
            // The list check has one range for all three numbers and must let 0 through for X and
            // Y, so P is narrowed to 1 to 8 separately.
            if (!parse_list(value, 3, 0, 255, v) || v[0] < 1 || v[0] > 8)
                return bad("--start takes P,X,Y with P of 1 to 8");
            m.setup.start_x[v[0]] = v[1];
            m.setup.start_y[v[0]] = v[2];
            ++i;
        } else if (o == "--seed") {
            if (!parse_int(value, INT32_MIN, INT32_MAX, n)) return bad("--seed takes a 32-bit number");
            seed = n;
            ++i;
        } else if (o == "--numeric" && run) {
            if (!parse_int(value, 0, 255, numeric)) return bad("--numeric takes a map type of 0 to 255");
            ++i;
        } else if (o == "--zones" && run) {
            if (!parse_int(value, 0, 1023, zones)) return bad("--zones takes a terrain table of 0 to 1023");
            ++i;
        } else if (o == "--tech-level" && run) {
            if (!parse_int(value, -1000, 1000, tech_level)) return bad("--tech-level takes a number");
            ++i;
        } else if (o == "--data" && run) {
            data_path = value;
            ++i;
        } else if (o == "--res") {
            // Split at the first comma, so the path may itself contain commas: "54300,players.def"
            // gives number 54300 and file players.def. A missing comma is caught before substr
            // would use it.
            const size_t comma = value.find(',');
            if (comma == std::string::npos || !parse_int(value.substr(0, comma), 0, INT32_MAX, n))
                return bad("--res takes N,FILE");
            m.resource_files[n] = value.substr(comma + 1);
            ++i;
        } else if (o == "--base") {
            m.base_file = value;
            ++i;
        } else if (o == "--avoid" && run) {
            if (!parse_list(value, 4, -100000, 100000, v)) return bad("--avoid takes X,Y,R,W");
            avoid.push_back(v);
            ++i;
        } else if (o == "--only" && run) {
            // An unknown word leaves 0, which is how it is recognised below, so no stage may have
            // the value 0. A second --only replaces the first instead of adding to it.
            only = value == "land"          ? VOK_Random_Map_Script_Module::stage_land
                   : value == "elevation"   ? VOK_Random_Map_Script_Module::stage_elevation
                   : value == "cliffs"      ? VOK_Random_Map_Script_Module::stage_cliffs
                   : value == "terrain"     ? VOK_Random_Map_Script_Module::stage_terrain
                   : value == "connections" ? VOK_Random_Map_Script_Module::stage_connections
                   : value == "objects"     ? VOK_Random_Map_Script_Module::stage_objects
                                            : 0u;
            if (!only) return bad("--only takes land, elevation, cliffs, terrain, connections or objects");
            ++i;
        } else if (o.rfind("--", 0) == 0 || i + 1 != a.size()) {
            // A word without dashes also ends here unless it is the last argument: the script has
            // to come last.
            return bad("unknown option " + o);
        } else {
            script = o;
        }
    }
    // A numeric run leaves here. It loads a world of its own even within a batch, and --avoid,
    // --only and --dump have no effect on it.
    if (numeric >= 0) {
        if (data_path.empty()) return bad("--numeric needs --data");
        if (!script.empty()) return bad("--numeric takes no script");
        return numeric_run(data_path, m.setup, numeric, tech_level, width, height, seed, zones, out, error);
    }
    if (script.empty()) return bad("no script given");
    // "maps/Sea.rms" gives the folder "maps" and the name "Sea.rms". For "/Sea.rms" the folder is
    // empty, and the slash added when reading makes the path whole again.
    const size_t slash = script.find_last_of('/');
    m.folder = slash == std::string::npos ? "." : script.substr(0, slash);
    const std::string name = slash == std::string::npos ? script : script.substr(slash + 1);
    std::string probe;
    // The text is thrown away; the read only serves to turn an unreadable script into exit code 1
    // with a message of its own, before time is spent on loading a world.
    if (!read_file(script, probe)) {
        error = "cannot read " + script;
        return 1;
    }

    // The generator belongs to a simulation context of our own, as a world's does.
    VOK_Sim_Context context;
    VOK_Sim_Scope scope(&context);
    std::unique_ptr<VOK_Game_World> own_world;
    VOK_Game_World* world = nullptr;
    VOK_Map plain;
    if (!data_path.empty()) {
        // With a data file the world's players own the objects; their start positions stand.
        if (loaded) {
            // The world is kept only while the path is spelled the same. The old one is released
            // inside the scope of its own context and before the new one is read, so two are not
            // held at once. The path is recorded even when loading fails; the test for a null
            // world makes the next run try again.
            if (!loaded->world || loaded->path != data_path) {
                VOK_Sim_Scope load_scope(&loaded->context);
                loaded->world.reset();
                loaded->world = load_data_world(data_path, nullptr, error);
                loaded->path = data_path;
                if (!loaded->world) return 1;
            }
            // Done for every run, the first after loading included, so nothing of an earlier run's
            // map or players is carried over and each run may ask for its own size and player
            // count.
            if (!start_blank_game(*loaded->world, m.setup.player_count - 1, width, height, error)) return 1;
            world = loaded->world.get();
        } else {
            own_world = data_world(data_path, m.setup.player_count - 1, width, height, error);
            if (!own_world) return 1;
            world = own_world.get();
        }
        // A start_x of 0 or more counts as given by --start and stands; the others take the
        // position the world chose. The second bound guards against a world with fewer players
        // than the setup.
        for (int p = 1; p < m.setup.player_count && p < int(world->players.size()); ++p) {
            if (m.setup.start_x[p] >= 0) continue;
            m.setup.start_x[p] = world->players[size_t(p)]->start_x;
            m.setup.start_y[p] = world->players[size_t(p)]->start_y;
        }
        m.world = world;
    }
    // From here on the script works on one map, whether it belongs to a world or is the local one.
    VOK_Map& map = world ? *world->map : plain;
    // Without a data file nothing has defined the terrains, so each is enabled by hand, with its
    // own number as blend priority, before the map is made in the asked size. A world's map
    // already got its size from the blank game.
    if (!world) {
        map.terrain_count = map_terrain_count;
        for (int t = 0; t < map_terrain_count; ++t) {
            map.terrains[t].enabled = 1;
            map.terrains[t].blend_priority = t;
        }
        map.new_map(width, height);
    }
    // Held through a pointer because the scope is entered only when there is a world, yet has to
    // last until the function returns. It comes before the seeding, since the random state belongs
    // to the context in force.
    std::unique_ptr<VOK_Sim_Scope> world_scope;
    if (world) world_scope = std::make_unique<VOK_Sim_Scope>(world->sim_context());
    m.set_map(&map);
    // Seeded only now, so draws made while loading the world or starting the blank game do not
    // shift the script's numbers; a run in a batch depends on this to match the same run alone. A
    // negative seed keeps its bits: -1 becomes state 4294967295.
    VOK_Random::set_state(static_cast<uint32_t>(seed));
    m.reset_parameters();
    m.register_commands();
    // The base definitions are read ahead of the script, which can then use what they define.
    // --builtin leaves them out even when --base names a file.
    if (!m.base_file.empty() && !m.builtin)
        m.load_resource_script(VOK_Random_Map_Script_Module::base_definitions, nullptr);
    m.parse_file(name.c_str(), 0);
    std::fprintf(out,
                 "setup: size %d %d map_size %d map_type %d game_type %d resources %d team_placement %d "
                 "players %d seed %d\n",
                 width, height, m.setup.map_size, m.setup.map_type, m.setup.game_type, m.setup.resources,
                 m.setup.team_placement, m.setup.player_count - 1, seed);
    if (!run) {
        print_blocks(m, out);
        std::fprintf(out, "draws: %d\n", m.parse_draws);
        return 0;
    }
    // The post-pass is measured apart from parsing and the stages, so a difference in the draws
    // points to the phase where it began.
    const uint32_t before_post = VOK_Random::get_state();
    m.post_pass();
    const int post_draws = draws_between(before_post, VOK_Random::get_state());
    // Added after the post-pass, so the points extend the lists it left and show in the printout
    // that follows. Each point goes to all three stages; a list that is already full drops it
    // without a message.
    for (const auto& p : avoid) {
        auto add = [&](VOK_Random_Map_Avoid_Point* points, int32_t& count) {
            if (count >= random_map_record_limit) return;
            points[count++] = {p[0], p[1], p[2], p[3]};
        };
        add(m.terrain_block.avoid, m.terrain_block.avoid_count);
        add(m.elevation_block.avoid, m.elevation_block.avoid_count);
        add(m.cliff_block.avoid, m.cliff_block.avoid_count);
    }
    print_post_pass(m, out);
    std::fprintf(out, "errors: %zu\n", m.errors.size());
    for (const auto& e : m.errors)
        std::fprintf(out, "  %s:%d: %s\n", e.file.c_str(), e.line, e.text.c_str());
    // Sampled again right before the stages, so that the stage count holds nothing but their own
    // draws.
    const uint32_t before = VOK_Random::get_state();
    const int result = m.run_stages(only);
    std::fprintf(out, "result: %d\nparse draws: %d\npost-pass draws: %d\nstage draws: %d\n", result,
                 m.parse_draws, post_draws, draws_between(before, VOK_Random::get_state()));
    // What the stages made is kept in their modules. Each child is asked for its type and others
    // are passed over, so a kind that is absent simply prints no section.
    for (VOK_RANDOM_MAP_MODULE* c : m.children()) {
        if (auto* paths = dynamic_cast<VOK_Random_Map_Connection_Module*>(c))
            std::fprintf(out, "path searches: %d\n", paths->searches);
        if (auto* objects = dynamic_cast<VOK_Random_Map_Object_Module*>(c)) {
            std::fprintf(out, "objects: %zu\n", objects->made.size());
            for (const auto& o : objects->made)
                std::fprintf(out, "  %d %d %g %g\n", o.type, o.owner, double(o.x), double(o.y));
        }
    }
    // A second walk, so that the cliff cells come after the objects whatever the order of the
    // children.
    for (VOK_RANDOM_MAP_MODULE* c : m.children())
        if (auto* cliffs = dynamic_cast<VOK_Random_Map_Cliff_Module*>(c)) {
            std::fprintf(out, "cliff cells:");
            for (auto [x, y] : cliffs->drawn)
                std::fprintf(out, " %d,%d", x, y);
            std::fprintf(out, "\n");
        }
    uint32_t work = 0, terrain = 0, elevation = 0;
    // The work grid is one block of a byte a cell and is taken whole; the tiles hold more than one
    // field, so theirs are picked out one by one.
    crc32_update(m.work_grid, size_t(width) * size_t(height), &work);
    for (const VOK_Tile& t : map.tiles) {
        crc32_update(&t.terrain, 1, &terrain);
        crc32_update(&t.elevation, 1, &elevation);
    }
    std::fprintf(out, "work crc: %08x\nterrain crc: %08x\nelevation crc: %08x\n", work, terrain, elevation);
    if (zones >= 0) {
        if (!world) {
            std::fprintf(out, "zones: no table %d\none zone: 0\n", zones);
        } else {
            print_zones(*world, map, zones, m.land_points, m.land_point_count, m.setup.player_count - 1, out);
            // The zone maps made for this printout are dropped again, because in a batch the world
            // lives on after the run.
            if (map.zone_maps) map.zone_maps->delete_all();
        }
    }
    if (dump) {
        const char* names[3] = {"work", "terrain", "elevation"};
        for (int g = 0; g < 3; ++g) {
            std::fprintf(out, "%s:\n", names[g]);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const VOK_Tile& t = *map.tile_at(x, y);
                    // One loop serves three grids: g chooses the work grid, the terrain or the
                    // elevation, in the order of names.
                    const int b = g == 0 ? m.work(x, y) : g == 1 ? t.terrain : t.elevation;
                    // The format itself is chosen by x, so that a row begins without a space.
                    std::fprintf(out, x ? " %d" : "%d", b);
                }
                std::fprintf(out, "\n");
            }
        }
    }
    return 0;
}

} // namespace

int rms_command(bool run, const std::vector<std::string>& a, FILE* out, std::string& error) {
    // --batch is recognised only as the first argument of rms-run. Anywhere else it reaches
    // rms_one, which refuses it.
    if (!run || a.empty() || a[0] != "--batch") return rms_one(run, a, out, error, nullptr);
    if (a.size() != 2) {
        error = "--batch takes one file and nothing else";
        return 2;
    }
    std::string text;
    if (!read_file(a[1], text)) {
        error = "cannot read " + a[1];
        return 1;
    }
    // Each line one run's options and script, tab-separated; its output between "== run N" and
    // "== exit CODE" (and the error after the code when there is one).
    Loaded_World loaded;
    int runs = 0, failed = 0;
    size_t at = 0;
    // The last line needs no newline: end then becomes the text's length and at passes it, which
    // ends the loop. A carriage return before the newline is removed, and blank lines are skipped
    // without taking a run number.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> args;
        // Tabs separate the arguments, so a path may contain spaces. Two tabs in a row give an
        // empty argument. At least one piece is always added, which makes args[0] below valid.
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            args.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        std::fprintf(out, "== run %d\n", ++runs);
        std::string run_error;
        // The code for bad arguments, kept when the line is a nested batch and rms_one is not
        // called.
        int code = 2;
        if (args[0] == "--batch")
            run_error = "--batch cannot be nested";
        else
            code = rms_one(true, args, out, run_error, &loaded);
        // A failed run is counted and the batch goes on, so one bad line does not hide the results
        // of the later ones.
        if (code) ++failed;
        // The shorter format leaves the error argument over, which printf evaluates and ignores.
        std::fprintf(out, code && !run_error.empty() ? "== exit %d %s\n" : "== exit %d\n", code,
                     run_error.c_str());
    }
    // A file of blank lines only ends here as well, and counts as bad input rather than as a batch
    // without failures.
    if (!runs) {
        error = a[1] + " holds no run";
        return 2;
    }
    // Only the tally goes into the error, as in "3 of 4 runs failed"; the reason for each failure
    // stands on its exit line in the output.
    if (failed) {
        error = std::to_string(failed) + " of " + std::to_string(runs) + " runs failed";
        return 1;
    }
    return 0;
}
