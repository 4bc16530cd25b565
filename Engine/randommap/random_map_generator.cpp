/*
 * Loads map definitions from a binary record or from text files, and turns a chosen one into the
 * parameter blocks of the map stages. Both loaders fill the same raw form, numbered fields plus
 * byte tables of fixed-size entries, which write() puts back out in the layout the stream loader
 * reads. The calls go in the order load, prepare(), generate(), finish(). prepare() picks the
 * definition and fills the blocks, generate() hangs the stage modules under root and runs them,
 * and finish() lets go of the map. Within prepare() the lands come first, because the later blocks
 * take their origins.
 */
#include "Engine/randommap/random_map_generator.h"

#include "Engine/data/text_in.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/record_io.h"
#include "Engine/map/map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Platform/file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Definitions and entries are a handful per map type; anything near these is a damaged file.
constexpr int32_t max_definitions = 1024;
constexpr int32_t max_entries = 4096;

// A count of 0 or less succeeds and leaves the table empty. The upper limit is tested before the
// resize, so a damaged count cannot ask for a huge buffer.
bool read_entries(VOK_Record_In& in, int32_t count, size_t entry_size, std::vector<uint8_t>& out) {
    if (count <= 0) return true;
    if (count > max_entries) return false;
    out.resize(size_t(count) * entry_size);
    in.bytes(out.data(), out.size());
    return !in.error();
}

int32_t entry_count(const std::vector<uint8_t>& v, size_t entry_size) {
    return static_cast<int32_t>(v.size() / entry_size);
}
} // namespace

// The fixed fields of all definitions come first, then the variable part of each in the same
// order, hence the separate loops. Null means a failed read or a count over its limit; a
// definition count of 0 or less gives an empty generator instead.
std::unique_ptr<VOK_Random_Map_Generator>
VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(VOK_Record_In& in) {
    auto g = std::make_unique<VOK_Random_Map_Generator>();
    const int32_t count = in.i32();
    in.i32();
    if (in.error() || count > max_definitions) return nullptr;
    if (count <= 0) return g;
    g->definitions.resize(size_t(count));
    for (VOK_Map_Definition& d : g->definitions)
        for (int32_t& f : d.fields)
            f = in.i32();
    for (VOK_Map_Definition& d : g->definitions) {
        // Bytes 4 to 47 again; these replace the first copy.
        for (int i = 1; i < 12; ++i)
            d.fields[i] = in.i32();
        if (!read_entries(in, d.fields[10], 44, d.lands)) return nullptr;
        const int32_t terrains = in.i32();
        in.i32();
        if (!read_entries(in, terrains, 24, d.terrains)) return nullptr;
        const int32_t objects = in.i32();
        in.i32();
        if (!read_entries(in, objects, 44, d.objects)) return nullptr;
        const int32_t elevations = in.i32();
        in.i32();
        if (!read_entries(in, elevations, 24, d.elevations)) return nullptr;
        // The counts are taken from the tables actually read, so a negative count in the stream
        // ends up as 0.
        d.fields[12] = entry_count(d.terrains, 24);
        d.fields[14] = entry_count(d.objects, 44);
        d.fields[16] = entry_count(d.elevations, 24);
        // read_entries() does not ask the stream when a count is 0 or less, so a read that failed
        // among the counts is caught here.
        if (in.error()) return nullptr;
    }
    for (VOK_Map_Definition& d : g->definitions) {
        // The pointer slots carry no meaning; a negative count means none.
        d.fields[11] = d.fields[13] = d.fields[15] = d.fields[17] = 0;
        d.fields[10] = entry_count(d.lands, 44);
    }
    return g;
}

namespace {

// Stores the low byte first whatever the host's byte order: 258 becomes 2, 1, 0, 0. The vector
// must already reach at + 4.
void put_i32(std::vector<uint8_t>& v, size_t at, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        v[at + size_t(i)] = static_cast<uint8_t>(u >> (8 * i));
}

// One text file of blocks: a block count, then per block a definition index and what read_block
// takes. False (with the reader's message) when the file is malformed.
template <class Read_Block>
bool read_text_blocks(VOK_Text_In& in, std::vector<VOK_Map_Definition>& defs, const char* what,
                      Read_Block read_block) {
    if (in.at_end()) return true; // an empty file holds no blocks
    const int32_t blocks = in.i32("block count");
    // The limit is 4096 blocks, more than there can be definitions, so a definition may appear in
    // several blocks. The block readers assign their table anew, so the last block for a
    // definition wins.
    if (!in.failed() && (blocks < 0 || blocks > max_definitions * 4))
        in.fail(std::string(what) + ": block count outside 0.." + std::to_string(max_definitions * 4));
    for (int32_t b = 0; b < blocks && !in.failed(); ++b) {
        const int32_t index = in.i32("definition index");
        if (in.failed()) break;
        // The index is the position in the map list, not the definition id stored in field 0.
        if (index < 0 || index >= int32_t(defs.size())) {
            in.fail(std::string(what) + ": definition index " + std::to_string(index) +
                    " is not in the map list");
            break;
        }
        // read_block returns nothing; it reports trouble through the reader, which the loop
        // condition tests before the next block.
        read_block(defs[size_t(index)]);
    }
    return !in.failed();
}

// An entry count of a block; refuses counts below 0 or beyond the limit.
int32_t text_entry_count(VOK_Text_In& in, const char* what) {
    // The 0 returned on failure looks like a valid empty count, so callers have to ask failed()
    // before they use it.
    const int32_t n = in.i32(what);
    if (in.failed()) return 0;
    if (n < 0 || n > max_entries) {
        in.fail(std::string(what) + " outside 0.." + std::to_string(max_entries));
        return 0;
    }
    return n;
}

// A byte field: the low byte of a value of -128..255.
uint8_t text_byte(VOK_Text_In& in, const char* what) {
    // Negative values wrap, so -1 is stored as 255 and -128 as 128.
    const int32_t v = in.i32(what);
    if (!in.failed() && (v < -128 || v > 255)) in.fail(std::string(what) + " outside -128..255");
    return static_cast<uint8_t>(v);
}

// The eight definition fields stand between the entry count and the entries, so they are read even
// when the count is 0. Each entry is laid out in the 44 bytes the stream format uses; the gaps
// after the byte fields stay 0 from the assign.
void read_land_block(VOK_Text_In& in, VOK_Map_Definition& d) {
    const int32_t count = text_entry_count(in, "land entry count");
    for (int i = 1; i <= 8; ++i)
        d.fields[i] = in.i32("definition field");
    if (in.failed()) return;
    d.lands.assign(size_t(count) * 44, 0);
    for (int32_t e = 0; e < count && !in.failed(); ++e) {
        const size_t at = size_t(e) * 44;
        put_i32(d.lands, at + 0, in.i32("land id"));
        d.lands[at + 4] = text_byte(in, "land terrain");
        put_i32(d.lands, at + 8, in.i32("land spacing"));
        put_i32(d.lands, at + 12, in.i32("land base size"));
        d.lands[at + 16] = text_byte(in, "land mark");
        d.lands[at + 17] = text_byte(in, "land placement mode");
        put_i32(d.lands, at + 20, in.i32("land fixed x"));
        put_i32(d.lands, at + 24, in.i32("land fixed y"));
        d.lands[at + 28] = text_byte(in, "land share");
        d.lands[at + 29] = text_byte(in, "land per player");
        put_i32(d.lands, at + 32, in.i32("land avoidance radius"));
        put_i32(d.lands, at + 36, in.i32("land avoidance weight"));
        // The text has no column for this value, so each land read from text gets the same one.
        put_i32(d.lands, at + 40, 8); // clumping
    }
    d.fields[10] = count;
}

// Five numbers fill bytes 0 to 19 of a 24-byte entry; the last four bytes take a constant, as the
// text does not supply them.
void read_terrain_block(VOK_Text_In& in, VOK_Map_Definition& d) {
    const int32_t count = text_entry_count(in, "terrain entry count");
    if (in.failed()) return;
    d.terrains.assign(size_t(count) * 24, 0);
    for (int32_t e = 0; e < count && !in.failed(); ++e) {
        const size_t at = size_t(e) * 24;
        for (int k = 0; k < 5; ++k)
            put_i32(d.terrains, at + size_t(k) * 4, in.i32("terrain entry field"));
        put_i32(d.terrains, at + 20, 20); // clumping
    }
    d.fields[12] = count;
}

// Two numbers and two bytes are followed by eight numbers at offsets 12 to 40. Bytes 10 and 11 are
// padding and stay 0.
void read_object_block(VOK_Text_In& in, VOK_Map_Definition& d) {
    const int32_t count = text_entry_count(in, "object entry count");
    if (in.failed()) return;
    d.objects.assign(size_t(count) * 44, 0);
    for (int32_t e = 0; e < count && !in.failed(); ++e) {
        const size_t at = size_t(e) * 44;
        put_i32(d.objects, at + 0, in.i32("object type"));
        put_i32(d.objects, at + 4, in.i32("object terrain"));
        d.objects[at + 8] = text_byte(in, "object mode");
        d.objects[at + 9] = text_byte(in, "object scaling");
        for (size_t off = 12; off < 44; off += 4)
            put_i32(d.objects, at + off, in.i32("object entry field"));
    }
    d.fields[14] = count;
}

// Owns the opened stream for the length of a load. A null or empty path, or a file that does not
// open, leaves f null, which the text loader treats as an absent file. Copying is disabled because
// two owners would close the same stream twice.
struct Open_Text {
    std::FILE* f = nullptr;
    explicit Open_Text(const char* path) {
        const int h = path && *path ? plat_file_open(path, plat_open_mode::read_only) : -1;
        if (h < 0) return;
        f = plat_file_stream(h, "r");
        // No stream took over the handle, so it has to be closed directly.
        if (!f) plat_file_close(h);
    }
    ~Open_Text() {
        if (f) std::fclose(f);
    }
    Open_Text(const Open_Text&) = delete;
    Open_Text& operator=(const Open_Text&) = delete;
};

} // namespace

// The map list is read first, since it sets the number of definitions the other readers index. A
// missing or empty list gives an empty generator, and a null reader for one of the others just
// leaves its tables empty. Null is returned only for malformed text, with the reason in error if
// the caller passed one.
std::unique_ptr<VOK_Random_Map_Generator>
VOK_Random_Map_Generator::from_text_readers(VOK_Text_In* land, VOK_Text_In* terrain, VOK_Text_In* objects,
                                            VOK_Text_In* map_list, std::string* error) {
    auto g = std::make_unique<VOK_Random_Map_Generator>();
    if (!map_list || map_list->at_end()) return g;
    auto refuse = [&](const char* file, VOK_Text_In& in) -> std::unique_ptr<VOK_Random_Map_Generator> {
        if (error) *error = std::string(file) + ": " + in.message();
        return nullptr;
    };
    const int32_t count = map_list->i32("definition count");
    // The range is tested only while the reader is still good, so that an earlier failure keeps
    // its own message.
    if (!map_list->failed() && (count < 0 || count > max_definitions))
        map_list->fail("definition count outside 0.." + std::to_string(max_definitions));
    if (map_list->failed()) return refuse("map list", *map_list);
    g->definitions.resize(size_t(count));
    for (VOK_Map_Definition& d : g->definitions)
        d.fields[0] = map_list->i32("definition id");
    if (map_list->failed()) return refuse("map list", *map_list);
    // With no definitions the other readers are not touched, so their contents go unchecked.
    if (count == 0) return g;
    if (land && !read_text_blocks(*land, g->definitions, "lands",
                                  [&](VOK_Map_Definition& d) { read_land_block(*land, d); }))
        return refuse("lands", *land);
    if (terrain && !read_text_blocks(*terrain, g->definitions, "terrains",
                                     [&](VOK_Map_Definition& d) { read_terrain_block(*terrain, d); }))
        return refuse("terrains", *terrain);
    if (objects && !read_text_blocks(*objects, g->definitions, "objects",
                                     [&](VOK_Map_Definition& d) { read_object_block(*objects, d); }))
        return refuse("objects", *objects);
    return g;
}

std::unique_ptr<VOK_Random_Map_Generator>
VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_text(const char* land_file, const char* terrain_file,
                                                             const char* object_file,
                                                             const char* map_list_file, std::string* error) {
    // The files are declared before the readers and therefore outlive them. A file that did not
    // open is passed on as null rather than reported as an error.
    Open_Text land(land_file), terrain(terrain_file), objects(object_file), list(map_list_file);
    VOK_Text_In land_in(land.f), terrain_in(terrain.f), objects_in(objects.f), list_in(list.f);
    return from_text_readers(land.f ? &land_in : nullptr, terrain.f ? &terrain_in : nullptr,
                             objects.f ? &objects_in : nullptr, list.f ? &list_in : nullptr, error);
}

// Mirrors the stream loader: all fields of every definition, then fields 1 to 11 once more with
// the tables. The zeros fill the words that the loader skips.
void VOK_Random_Map_Generator::write(Byte_Writer& out) const {
    out.i32(static_cast<int32_t>(definitions.size()));
    out.i32(0);
    for (const VOK_Map_Definition& d : definitions)
        for (int32_t f : d.fields)
            out.i32(f);
    for (const VOK_Map_Definition& d : definitions) {
        for (int i = 1; i < 12; ++i)
            out.i32(d.fields[i]);
        // No count is written beside the lands. The loader takes it from field 10, which must
        // therefore match the table's size; the other three counts are worked out from their
        // tables.
        out.bytes(d.lands.data(), d.lands.size());
        out.i32(entry_count(d.terrains, 24));
        out.i32(0);
        out.bytes(d.terrains.data(), d.terrains.size());
        out.i32(entry_count(d.objects, 44));
        out.i32(0);
        out.bytes(d.objects.data(), d.objects.size());
        out.i32(entry_count(d.elevations, 24));
        out.i32(0);
        out.bytes(d.elevations.data(), d.elevations.size());
    }
}

bool VOK_Random_Map_Generator::save(int stream) const {
    Byte_Writer out;
    write(out);
    return vok_write_record(stream, out);
}

namespace {

// Reads back what put_i32() stores. A read that would pass the end of the table gives 0.
int32_t i32_at(const std::vector<uint8_t>& v, size_t at) {
    if (at + 4 > v.size()) return 0;
    return static_cast<int32_t>(uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 |
                                uint32_t(v[at + 3]) << 24);
}

uint8_t u8_at(const std::vector<uint8_t>& v, size_t at) {
    return at < v.size() ? v[at] : 0;
}

// Saturates instead of wrapping, so an oversized product stays a large number of the right sign.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// Null while no valid type is chosen, for instance after finish() has set map_type to -1.
const VOK_Map_Definition* VOK_Random_Map_Generator::definition() const {
    return map_type >= 0 && map_type < int(definitions.size()) ? &definitions[size_t(map_type)] : nullptr;
}

// Field 8 is a percentage of the map's tiles: 50 on a map of 120 by 120 gives 7200. The stage
// blocks derive their tile counts from this total. The product is made in 64 bits and divided
// last.
int64_t VOK_Random_Map_Generator::land_tiles() const {
    const VOK_Map_Definition* d = definition();
    return d && map ? int64_t(d->fields[8]) * map->width * map->height / 100 : 0;
}

int VOK_Random_Map_Generator::prepare(VOK_Map* m, VOK_Game_World* w, int type, int players, int flag) {
    // Bad arguments are turned away before any state changes, so an earlier preparation stays in
    // force.
    if (type < 0 || type >= static_cast<int>(definitions.size()) || !m || m->width <= 0 || m->height <= 0)
        return 0;
    map = m;
    world = w;
    map_type = type & 0xFF;
    if (map_type >= int(definitions.size())) return 0;
    player_count = std::clamp(players, 0, 8);
    root = std::make_unique<VOK_RANDOM_MAP_MODULE>(m, nullptr, true);
    // The set-up steps append to these blocks through their counts, so each preparation has to
    // start from empty ones.
    land_block = VOK_Random_Map_Land_Block();
    terrain_block = VOK_Random_Map_Terrain_Block();
    object_block = VOK_Random_Map_Object_Block();
    elevation_block = VOK_Random_Map_Elevation_Block();
    log.clear();
    // The order matters: terrain and objects read the land origins and the land_entry table, and
    // elevation copies the avoidance points that the terrain step builds.
    set_up_lands(flag);
    set_up_terrain();
    set_up_objects();
    set_up_elevation();
    return 1;
}

// Expands each land entry into one land, or into one per player when its per-player byte is set,
// and then places the new lands as a group. Origins are kept apart only within one entry, as
// place_numeric_lands() sees only that entry's range.
void VOK_Random_Map_Generator::set_up_lands(int flag) {
    const VOK_Map_Definition& d = *definition();
    const int w = map->width, h = map->height, n = player_count;
    const int64_t L = land_tiles();
    VOK_Random_Map_Land_Block& b = land_block;
    b.base_terrain = static_cast<uint8_t>(d.fields[7]);
    const int entries = int(d.lands.size() / 44);
    const int margin = std::clamp(d.fields[6], 0, std::max(w, h));
    for (int e = 0; e < entries; ++e) {
        const size_t at = size_t(e) * 44;
        const uint8_t per_player = u8_at(d.lands, at + 29);
        const int count = per_player ? n : 1;
        const int first = b.land_count;
        for (int k = 0; k < count; ++k) {
            // The break leaves only the loop over players; the lands made so far for this entry
            // are still placed below.
            if (b.land_count >= random_map_record_limit) {
                log.push_back("more than 99 lands: the rest are left out");
                break;
            }
            VOK_Random_Map_Land& l = b.lands[b.land_count];
            l = VOK_Random_Map_Land();
            l.terrain = u8_at(d.lands, at + 4);
            l.spacing = std::clamp(i32_at(d.lands, at + 8), 0, 255);
            l.base_size = std::clamp(i32_at(d.lands, at + 12), -1, 255);
            // From 2 upwards the per-player byte makes the mark the player's index, counted from
            // 0; otherwise the mark comes from the entry.
            l.mark = per_player >= 2 ? static_cast<uint8_t>(k) : u8_at(d.lands, at + 16);
            l.clumping = std::clamp(i32_at(d.lands, at + 40), -100000, 100000);
            const int64_t share = u8_at(d.lands, at + 28);
            // A per-player share is split among the players: 60 percent of 7200 tiles with 4
            // players is 1080 tiles each, while a single land would get all 4320.
            l.tiles = clamp32(per_player ? share * L / (int64_t(std::max(n, 1)) * 100) : share * L / 100);
            l.left = d.fields[1];
            l.top = d.fields[2];
            // Fields 3 and 4 are distances from the far edges: 5 on a map 120 wide puts the right
            // bound at 115.
            l.right = clamp32(int64_t(w) - d.fields[3]);
            l.bottom = clamp32(int64_t(h) - d.fields[4]);
            l.fuzziness = static_cast<uint8_t>(d.fields[5]);
            // Kept for the later steps, which look up the entry's remaining values and the owner
            // from the land index; player 0 means that no player owns the land.
            land_entry[b.land_count] = e;
            land_player[b.land_count] = per_player ? k + 1 : 0;
            ++b.land_count;
        }
        place_numeric_lands(first, margin, b.land_count - first, u8_at(d.lands, at + 17),
                            i32_at(d.lands, at + 20), i32_at(d.lands, at + 24));
    }
    if (flag) group_allies();
}

// Hands the origins already chosen out again so that allies lie close together. The set of origins
// does not change, only which land gets which, and nothing but x and y is moved.
void VOK_Random_Map_Generator::group_allies() {
    // Land k stands for player k + 1; at most eight lands take part.
    const int m = std::min(land_block.land_count, 8);
    if (m < 2) return;
    auto allied = [&](int a, int b) {
        // A player the world lacks is nobody's ally.
        if (!world || a + 1 >= int(world->players.size()) || b + 1 >= int(world->players.size()))
            return a == b;
        const VOK_Player* p = world->players[size_t(a + 1)].get();
        return a == b || (p && p->get_diplomacy_stance(b + 1) == 0);
    };
    // The origins are copied first because the lands are overwritten one by one at the end.
    int32_t ox[8], oy[8];
    for (int i = 0; i < m; ++i)
        ox[i] = land_block.lands[i].x, oy[i] = land_block.lands[i].y;
    // Each origin's ranking of the others: nearest first, ties in index order.
    auto ranking = [&](int o, int order[8]) {
        for (int i = 0; i < m; ++i)
            order[i] = i;
        std::stable_sort(order, order + m, [&](int a, int b) {
            const int64_t da =
                int64_t(ox[a] - ox[o]) * (ox[a] - ox[o]) + int64_t(oy[a] - oy[o]) * (oy[a] - oy[o]);
            const int64_t db =
                int64_t(ox[b] - ox[o]) * (ox[b] - ox[o]) + int64_t(oy[b] - oy[o]) * (oy[b] - oy[o]);
            return da < db;
        });
    };
    int group_of[8], groups = 0;
    std::fill(group_of, group_of + 8, -1);
    for (int i = 0; i < m; ++i) {
        if (group_of[i] >= 0) continue;
        // Membership is tested only against the group's first land, in one direction. If 0 is
        // allied with 2, and 2 but not 0 is allied with 1, land 1 stays out of the group.
        for (int j = i; j < m; ++j)
            if (group_of[j] < 0 && allied(i, j)) group_of[j] = groups;
        ++groups;
    }
    // Group by group, the origins nearest to the lowest origin still free.
    int origin_group[8];
    std::fill(origin_group, origin_group + 8, -1);
    bool taken[8] = {};
    // With origins at x = 0, 50, 10, 60 on one row and the groups {0, 1} and {2, 3}, the first
    // group takes origins 0 and 2 and the second takes 1 and 3. Land 1 thus moves to x = 10 and
    // land 2 to x = 50.
    for (int g = 0; g < groups; ++g) {
        const int size = int(std::count(group_of, group_of + m, g));
        int anchor = 0;
        while (anchor < m && taken[anchor])
            ++anchor;
        if (anchor >= m) break;
        int order[8];
        ranking(anchor, order);
        for (int k = 0, got = 0; k < m && got < size; ++k)
            if (!taken[order[k]]) taken[order[k]] = true, origin_group[order[k]] = g, ++got;
    }
    // Within a group the lands take its origins in index order; has[] stops a land from being
    // given a second one.
    bool has[8] = {};
    for (int o = 0; o < m; ++o)
        for (int i = 0; i < m; ++i)
            if (group_of[i] == origin_group[o] && !has[i]) {
                has[i] = true;
                land_block.lands[i].x = ox[o];
                land_block.lands[i].y = oy[o];
                break;
            }
}

// Sets the origins of k lands from index first on, with a as the margin. Mode 1 uses the fixed
// point for each of them, mode 2 spreads them out around the map's middle, and other modes take a
// random point inside the margin.
void VOK_Random_Map_Generator::place_numeric_lands(int first, int a, int k, int mode, int fixed_x,
                                                   int fixed_y) {
    // The draw comes before the test of k, so even an empty group moves the random sequence on.
    // Leaving it out would change the draws that follow.
    VOK_Random::next(); // only logged
    if (k <= 0) return;
    const int w = map->width, h = map->height;
    // Minimum distance between origins, based on the width alone. Width 120, margin 10 and 4 lands
    // give 100 / 2 * 0.9 = 45; f is then 40.5 and the central box runs from 19 to 100 in x.
    float d = static_cast<float>(w - 2 * a) / std::sqrt(static_cast<float>(k));
    if (k >= 4 && k <= 6)
        d *= 0.9f;
    else if (k >= 7)
        d *= 0.8f;
    const float f = 0.9f * d;
    const int bx0 = std::max(int(float(w / 2) - f), a + 1), bx1 = std::min(int(float(w / 2) + f), w - a - 2);
    const int by0 = std::max(int(float(h / 2) - f), a + 1), by1 = std::min(int(float(h / 2) + f), h - a - 2);
    const int32_t rw = std::max(w - 2 * a, 0), rh = std::max(h - 2 * a, 0);
    const double d2 = double(d) * double(d);
    for (int i = first; i < first + k; ++i) {
        VOK_Random_Map_Land& l = land_block.lands[i];
        if (mode == 1) {
            l.x = fixed_x;
            l.y = fixed_y;
            continue;
        }
        int x = a + random_map_scale(VOK_Random::next(), rw);
        int y = a + random_map_scale(VOK_Random::next(), rh);
        if (mode == 2) {
            // Outside the central box and apart from the origins placed so far; a map without such
            // a place gets its centre after the tries.
            bool placed = false;
            for (int tries = 0; tries < origin_tries; ++tries) {
                // A point inside the central box uses up a try as well, so the loop stays bounded
                // however large the box is.
                if (x > bx0 && x < bx1 && y > by0 && y < by1) {
                    x = a + random_map_scale(VOK_Random::next(), rw);
                    y = a + random_map_scale(VOK_Random::next(), rh);
                    continue;
                }
                int close = -1;
                for (int j = first; j < i && close < 0; ++j) {
                    const double dx = x - land_block.lands[j].x, dy = y - land_block.lands[j].y;
                    if (dx * dx + dy * dy <= d2) close = j;
                }
                if (close < 0) {
                    placed = true;
                    break;
                }
                // The scan stops at the first origin too close, so reaching the latest one means
                // that the earlier ones are far enough away. The latest can therefore move to this
                // point without crowding them, which gives the next try a different layout to fit
                // into.
                if (close == i - 1) land_block.lands[close].x = x, land_block.lands[close].y = y;
                x = a + random_map_scale(VOK_Random::next(), rw);
                y = a + random_map_scale(VOK_Random::next(), rh);
            }
            if (!placed) x = w / 2, y = h / 2;
        }
        l.x = x;
        l.y = y;
    }
}

// Turns the terrain entries into records; those beyond the record limit are dropped. It must run
// after the lands are in their final places, as their origins become avoidance points.
void VOK_Random_Map_Generator::set_up_terrain() {
    const VOK_Map_Definition& d = *definition();
    const int64_t L = land_tiles();
    const int entries = std::min(int(d.terrains.size() / 24), random_map_record_limit);
    for (int e = 0; e < entries; ++e) {
        const size_t at = size_t(e) * 24;
        VOK_Random_Map_Terrain& r = terrain_block.records[terrain_block.record_count++];
        r = VOK_Random_Map_Terrain();
        // The first word is a percentage of the land tiles: 10 with 7200 land tiles gives 720.
        r.tiles = clamp32(static_cast<int64_t>(double(L) * double(i32_at(d.terrains, at)) * 0.01));
        r.terrain = i32_at(d.terrains, at + 4);
        r.clumps = i32_at(d.terrains, at + 8);
        r.spacing = i32_at(d.terrains, at + 12);
        r.base_terrain = i32_at(d.terrains, at + 16);
        r.clumping = i32_at(d.terrains, at + 20);
        r.avoid_mode = 1;
    }
    for (int i = 0; i < land_block.land_count && terrain_block.avoid_count < random_map_record_limit; ++i) {
        const size_t at = size_t(land_entry[i]) * 44;
        const int32_t radius = i32_at(d.lands, at + 32);
        // A negative radius means that this land sets no avoidance point.
        if (radius < 0) continue;
        terrain_block.avoid[terrain_block.avoid_count++] = {land_block.lands[i].x, land_block.lands[i].y,
                                                            radius, i32_at(d.lands, at + 36)};
    }
}

// Copies the entries field by field and then lists the origin, entry id and owner of each land, so
// it needs the lands placed first.
void VOK_Random_Map_Generator::set_up_objects() {
    const VOK_Map_Definition& d = *definition();
    const int entries = std::min(int(d.objects.size() / 44), random_map_record_limit);
    for (int e = 0; e < entries; ++e) {
        const size_t at = size_t(e) * 44;
        VOK_Random_Map_Object& r = object_block.records[object_block.record_count++];
        r = VOK_Random_Map_Object();
        r.type = i32_at(d.objects, at);
        r.terrain = i32_at(d.objects, at + 4);
        r.mode = u8_at(d.objects, at + 8);
        r.scaling = u8_at(d.objects, at + 9);
        r.group_size = i32_at(d.objects, at + 12);
        r.group_variance = i32_at(d.objects, at + 16);
        r.number = i32_at(d.objects, at + 20);
        r.group_radius = i32_at(d.objects, at + 24);
        r.owner = i32_at(d.objects, at + 28);
        r.land_id = i32_at(d.objects, at + 32);
        r.min_distance = i32_at(d.objects, at + 36);
        r.max_distance = i32_at(d.objects, at + 40);
        r.own_spacing = 1;
    }
    for (int i = 0; i < land_block.land_count; ++i) {
        object_block.land_points[i] = {land_block.lands[i].x, land_block.lands[i].y,
                                       i32_at(d.lands, size_t(land_entry[i]) * 44), land_player[i]};
        object_block.land_point_count = i + 1;
    }
}

// The hills come from a fixed table rather than from the definition: 10, 8, 6 and 4 percent of the
// land tiles. Each record's base elevation is the height of the one before it, so the order has to
// stay as it is. With 7200 land tiles the records ask for 720, 576, 432 and 288 tiles.
void VOK_Random_Map_Generator::set_up_elevation() {
    const int64_t L = land_tiles();
    const int64_t hills[4][6] = {{L / 10, 1, 10, 2, 0, 0},
                                 {8 * L / 100, 2, 8, 1, 1, 0},
                                 {6 * L / 100, 3, 6, 1, 2, 0},
                                 {4 * L / 100, 4, 4, 1, 3, 0}};
    for (const auto& r : hills) {
        VOK_Random_Map_Hill& hill = elevation_block.records[elevation_block.record_count++];
        hill = {clamp32(r[0]), int32_t(r[1]), int32_t(r[2]), int32_t(r[3]), int32_t(r[4]), int32_t(r[5])};
    }
    std::copy(terrain_block.avoid, terrain_block.avoid + terrain_block.avoid_count, elevation_block.avoid);
    elevation_block.avoid_count = terrain_block.avoid_count;
}

// Returns 0 unless prepare() has succeeded. The modules are attached by passing root as their
// parent, so no pointers are kept here, and the run of root starts the work. Without a world the
// object stage is left out.
int VOK_Random_Map_Generator::generate() {
    if (!root || !map) return 0;
    new VOK_Random_Map_Terrain_Module(map, root.get(), &terrain_block);
    new VOK_Random_Map_Land_Module(map, root.get(), &land_block);
    if (world) new VOK_Random_Map_Object_Module(map, root.get(), world, &object_block, true);
    new VOK_Random_Map_Elevation_Module(map, root.get(), &elevation_block);
    return root->run();
}

// The module tree goes first, while the map it was built on is still set. The definitions stay
// loaded, so prepare() can be called again for another map; until then generate() returns 0.
int VOK_Random_Map_Generator::finish() {
    root.reset();
    world = nullptr;
    map = nullptr;
    map_type = -1;
    player_count = 0;
    return 0;
}
