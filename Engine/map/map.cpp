/*
 * Holds the map's terrain and border tables, its tile grid and the conversions between map and
 * screen positions. The tables come from a fixed-size block, whose pictures and sounds are linked
 * afterwards, or from text files. make_grid allocates the tiles and the structures built over
 * them, so users of the old grid must let go first. Game and scenario records are parsed and
 * checked before a grid is made, then apply_loaded_tiles resets the tiles' run-time state. Screen
 * positions are stored in the tiles and must be computed again after a change of elevation, slope
 * or geometry.
 */
#include "Engine/map/map.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/record_io.h"
#include "Engine/graphics/shape.h"
#include "Engine/map/map_view.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/randommap/random_map_generator.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Stored field by field as three 16-bit values, so struct padding never reaches the record.
// read_frame must keep the same order.
void write_frame(Byte_Writer& out, const VOK_Frame_Entry& f) {
    out.i16(f.a);
    out.i16(f.b);
    out.i16(f.first_frame);
}

void read_frame(Byte_Reader& in, VOK_Frame_Entry& f) {
    f.a = in.i16();
    f.b = in.i16();
    f.first_frame = in.i16();
}

// -1 stands for no sound; the load functions turn a negative number back into a null pointer.
int32_t sound_id_of(const VOK_Sound* s) {
    return s ? s->get_id() : -1;
}

// Writes one terrain as a fixed run of fields that read_terrain takes back in the same order.
// Nothing in the record marks the fields, so a change of order or width here must be made there
// too, and it shifts everything behind it in the block.
void write_terrain(Byte_Writer& out, const VOK_Terrain_Type& t) {
    out.u8(t.enabled);
    out.u8(t.reserved1);
    out.bytes(t.name, sizeof t.name);
    out.bytes(t.shape_file, sizeof t.shape_file);
    out.i32(t.shape_id);
    // read_terrain reads and drops these four bytes; the picture is found again from shape_file
    // and shape_id.
    out.u32(0);
    // An enabled terrain writes its linked sound's id; a disabled one its stored number unchanged.
    out.i32(t.enabled ? sound_id_of(t.sound) : t.sound_number);
    out.i32(t.blend_priority);
    out.i32(t.blend_type);
    out.u8(t.map_color_2);
    out.u8(t.map_color);
    out.u8(t.map_color_1);
    out.bytes(t.view_bytes, sizeof t.view_bytes);
    out.i16(t.view_value);
    out.i16(t.view_ratio);
    out.f32(t.view_float_1);
    out.f32(t.view_float_2);
    out.bytes(t.reserved76, sizeof t.reserved76);
    out.u8(0);
    out.u8(0);
    for (const VOK_Frame_Entry& f : t.frames)
        write_frame(out, f);
    out.i16(t.substitute);
    out.i16(t.view_column_17);
    out.i16(t.view_column_18);
    for (int16_t b : t.border_with)
        out.i16(b);
    for (int16_t v : t.object_types)
        out.i16(v);
    for (int16_t v : t.object_amounts)
        out.i16(v);
    out.bytes(t.object_placement, sizeof t.object_placement);
    out.i16(t.object_count);
}

void read_terrain(Byte_Reader& in, VOK_Terrain_Type& t) {
    t.enabled = in.u8();
    t.reserved1 = in.u8();
    in.bytes(t.name, sizeof t.name);
    in.bytes(t.shape_file, sizeof t.shape_file);
    t.shape_id = in.i32();
    in.u32();
    // The record holds no pointers, so both links start empty and load_terrain_shapes fills them
    // from shape_file and sound_number. An old picture isn't deleted here: t must not own one,
    // which holds for the fresh scratch map that read_block passes in.
    t.shape = nullptr;
    t.sound = nullptr;
    t.sound_number = in.i32();
    t.blend_priority = in.i32();
    t.blend_type = in.i32();
    t.map_color_2 = in.u8();
    t.map_color = in.u8();
    t.map_color_1 = in.u8();
    in.bytes(t.view_bytes, sizeof t.view_bytes);
    t.view_value = in.i16();
    t.view_ratio = in.i16();
    t.view_float_1 = in.f32();
    t.view_float_2 = in.f32();
    in.bytes(t.reserved76, sizeof t.reserved76);
    in.u8();
    in.u8();
    t.view_flag = 0;
    t.drawn_this_frame = 0;
    for (VOK_Frame_Entry& f : t.frames)
        read_frame(in, f);
    t.substitute = in.i16();
    t.view_column_17 = in.i16();
    t.view_column_18 = in.i16();
    for (int16_t& b : t.border_with)
        b = in.i16();
    for (int16_t& v : t.object_types)
        v = in.i16();
    for (int16_t& v : t.object_amounts)
        v = in.i16();
    in.bytes(t.object_placement, sizeof t.object_placement);
    t.object_count = in.i16();
}

void write_border(Byte_Writer& out, const VOK_Border_Type& b) {
    out.u8(b.enabled);
    out.u8(b.reserved1);
    out.bytes(b.name, sizeof b.name);
    out.bytes(b.shape_file, sizeof b.shape_file);
    out.i32(b.shape_id);
    out.u32(0);
    // A disabled border writes -1, where a disabled terrain keeps its stored number.
    out.i32(b.enabled && b.sound ? b.sound->get_id() : -1);
    out.bytes(b.view_bytes, sizeof b.view_bytes);
    out.i16(b.view_value);
    out.i16(b.view_ratio);
    out.f32(b.view_float_1);
    out.f32(b.view_float_2);
    out.bytes(b.reserved56, sizeof b.reserved56);
    for (const auto& shape : b.frames)
        for (const VOK_Frame_Entry& f : shape)
            write_frame(out, f);
    out.u8(b.view_byte_14);
    out.u8(b.padding);
    out.i16(b.view_column_15);
    out.i16(b.view_column_16);
}

void read_border(Byte_Reader& in, VOK_Border_Type& b) {
    b.enabled = in.u8();
    b.reserved1 = in.u8();
    in.bytes(b.name, sizeof b.name);
    in.bytes(b.shape_file, sizeof b.shape_file);
    b.shape_id = in.i32();
    in.u32();
    b.shape = nullptr;
    b.sound = nullptr;
    b.sound_number = in.i32();
    in.bytes(b.view_bytes, sizeof b.view_bytes);
    b.view_value = in.i16();
    b.view_ratio = in.i16();
    b.view_float_1 = in.f32();
    b.view_float_2 = in.f32();
    in.bytes(b.reserved56, sizeof b.reserved56);
    for (auto& shape : b.frames)
        for (VOK_Frame_Entry& f : shape)
            read_frame(in, f);
    b.view_byte_14 = in.u8();
    b.padding = in.u8();
    b.view_column_15 = in.i16();
    b.view_column_16 = in.i16();
}

// The field may be full to its last byte with no terminator, so the length is capped at width. A
// field holding abc gives abc.shp.
std::string shape_name(const char* field, size_t width) {
    return std::string(field, strnlen(field, width)) + ".shp";
}

} // namespace

VOK_Map::VOK_Map() {
    set_default_tile_sizes();
    for (VOK_Tile_Pool_Class& c : pool)
        c.class_number = static_cast<int32_t>(&c - pool);
}

VOK_Map::~VOK_Map() {
    // A map replaced under its world may still have the world's passability maps reading its grid
    // and tiles. (The world's own map goes after the world has dropped them.)
    if (world && world->map.get() != this) world->drop_passability_maps_of(obstruction_grid.get());
    zone_maps.reset();
    generator.reset();
    free_image_cache();
    // Also clears the image cache and frees the object pool, so on this path both are cleaned up
    // twice and must accept having nothing left.
    release_tiles();
    for (VOK_Terrain_Type& t : terrains) {
        delete t.shape;
        t.shape = nullptr;
    }
    for (VOK_Border_Type& b : borders) {
        delete b.shape;
        b.shape = nullptr;
    }
    unified_visible_map.reset();
    tile_object_index.reset();
    clear_footprint_shapes();
    // Freed only now because the passability maps above were looked up by this grid's address.
    obstruction_grid.reset();
    second_obstruction_grid.reset();
    free_object_pool();
}

// Derives the half sizes and the 19 sizes by slope shape. With 64, 32, 16 a flat tile is 64 x 32
// at offset 0, shape 1 is 64 x 16 at -8, shape 2 is 64 x 48 at 8, shape 3 is 64 x 32 at -8 and
// shape 15 is 64 x 32 at 8.
void VOK_Map::set_tile_geometry(int w, int h, int e) {
    tile_width = static_cast<int16_t>(w);
    tile_height = static_cast<int16_t>(h);
    half_tile_width = static_cast<int16_t>(w / 2);
    half_tile_height = static_cast<int16_t>(h / 2);
    elevation_height = static_cast<int16_t>(e);
    const int half_e = e / 2;
    for (int s = 0; s < 19; ++s) {
        int sw = w, sh = h, off = 0;
        switch (s) {
        case 0:
            break;
        case 1:
        case 5:
        case 7:
        case 9:
        case 13:
            sh = e;
            off = -half_e;
            break;
        case 2:
        case 6:
        case 8:
        case 10:
        case 14:
            sh = h + e;
            off = half_e;
            break;
        case 3:
        case 4:
        case 11:
        case 12:
            off = -half_e;
            break;
        case 15:
        case 16:
            off = half_e;
            break;
        // Shapes 17 and 18 get here: half as wide, 32 for a 64 pixel tile, with full height and no
        // offset.
        default:
            sw = w / 2;
            break;
        }
        set_tile_size(s, sw, sh, off);
    }
}

void VOK_Map::set_default_tile_sizes() {
    set_tile_geometry(64, 32, 16);
}

// Changes just the table entry and ignores numbers outside 0 to 18. The half sizes and the stored
// screen positions stay as they are.
void VOK_Map::set_tile_size(int shape, int w, int h, int offset) {
    if (shape < 0 || shape >= 19) return;
    tile_sizes[shape] = {static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<int16_t>(offset)};
}

// --- the map block ---

void VOK_Map::write_block(Byte_Writer& out) const {
    // The writer may already hold data, so the padding at the end counts from here and not from 0.
    const size_t start = out.size();
    out.u32(0);
    out.u32(0);
    // Until a grid is made, the sizes last read from a block go back out unchanged; otherwise the
    // map's own are written. The floats further down follow the same switch.
    for (int32_t v : has_block_sizes_ ? block_size_fields_
                                      : std::array<int32_t, 4>{width, height, pixel_width, pixel_height})
        out.i32(v);
    for (const VOK_Tile_Size& s : tile_sizes) {
        out.i16(s.width);
        out.i16(s.height);
        out.i16(s.offset);
    }
    // 19 sizes of 6 bytes are 114; two more bytes make 116, a multiple of four.
    out.zeros(2);
    for (const VOK_Terrain_Type& t : terrains)
        write_terrain(out, t);
    for (const VOK_Border_Type& b : borders)
        write_border(out, b);
    out.u32(0);
    out.zeros(8);
    for (float v : has_block_sizes_
                       ? block_size_floats_
                       : std::array<float, 4>{width_f, height_f, width_plus_one, height_plus_one})
        out.f32(v);
    out.i16(terrain_count);
    out.i16(border_count);
    out.i16(0);
    out.i16(tile_width);
    out.i16(tile_height);
    // Half height goes before half width, and read_block relies on that order.
    out.i16(half_tile_height);
    out.i16(half_tile_width);
    out.i16(elevation_height);
    out.zeros(12 + 8 + 1);
    out.u8(all_explored);
    out.u8(fog_of_war);
    out.zeros(1);
    // Footprint registry, grids, generator, world, zone maps, visible map, index, copy buffer,
    // object pool and image cache: run-time only.
    out.zeros(map_block_size - (out.size() - start));
}

bool VOK_Map::read_block(Byte_Reader& in) {
    if (in.remaining() < size_t(map_block_size)) return false;
    // Parse into a scratch map first so that a refused block leaves this one as it was.
    auto scratch = std::make_unique<VOK_Map>();
    VOK_Map& m = *scratch;
    in.u32();
    in.u32();
    // Kept in locals, since they don't describe a grid this map holds.
    const int32_t w = in.i32(), h = in.i32(), pw = in.i32(), ph = in.i32();
    for (VOK_Tile_Size& s : m.tile_sizes) {
        s.width = in.i16();
        s.height = in.i16();
        s.offset = in.i16();
    }
    in.skip(2);
    for (VOK_Terrain_Type& t : m.terrains)
        read_terrain(in, t);
    for (VOK_Border_Type& b : m.borders)
        read_border(in, b);
    in.skip(4 + 8);
    const float wf = in.f32(), hf = in.f32(), w1 = in.f32(), h1 = in.f32();
    m.terrain_count = in.i16();
    m.border_count = in.i16();
    in.i16();
    m.tile_width = in.i16();
    m.tile_height = in.i16();
    m.half_tile_height = in.i16();
    m.half_tile_width = in.i16();
    m.elevation_height = in.i16();
    in.skip(12 + 8 + 1);
    m.all_explored = in.u8();
    m.fog_of_war = in.u8();
    in.skip(1);
    // For the read to end on the block's last byte, 48988 must equal the bytes taken so far.
    // Adding a field above means changing it.
    in.skip(size_t(map_block_size) - 48988);
    if (in.error()) return false;
    // Counts within the tables, object counts up to 30, substitutes -1..54, positive tile sizes.
    if (m.terrain_count < 0 || m.terrain_count > map_terrain_count || m.border_count < 0 ||
        m.border_count > map_border_count || m.tile_width <= 0 || m.tile_height <= 0 ||
        m.half_tile_width <= 0 || m.half_tile_height <= 0 || m.elevation_height < 0)
        return false;
    for (const VOK_Terrain_Type& t : m.terrains)
        if (t.object_count < 0 || t.object_count > terrain_object_limit || t.substitute < -1 ||
            t.substitute >= map_terrain_count)
            return false;
    std::memcpy(tile_sizes, m.tile_sizes, sizeof tile_sizes);
    for (int i = 0; i < map_terrain_count; ++i) {
        // The map's own picture goes before the copy overwrites its pointer. Scratch pictures are
        // null, so the copy shares nothing that could be deleted twice; load_terrain_shapes brings
        // the new ones.
        delete terrains[i].shape;
        terrains[i] = m.terrains[i];
    }
    for (int i = 0; i < map_border_count; ++i) {
        delete borders[i].shape;
        borders[i] = m.borders[i];
    }
    terrain_count = m.terrain_count;
    border_count = m.border_count;
    tile_width = m.tile_width;
    tile_height = m.tile_height;
    half_tile_width = m.half_tile_width;
    half_tile_height = m.half_tile_height;
    elevation_height = m.elevation_height;
    all_explored = m.all_explored;
    fog_of_war = m.fog_of_war;
    // The block's size fields describe a grid the block does not hold; a map read from it has none
    // until new_map, but writes the same values back while it has none.
    if (tiles.empty()) {
        // Skipped when there are tiles, because the map's sizes then describe a real grid.
        // make_grid clears the flag.
        block_size_fields_ = {w, h, pw, ph};
        block_size_floats_ = {wf, hf, w1, h1};
        has_block_sizes_ = true;
    }
    return true;
}

bool VOK_Map::save(int stream) const {
    Byte_Writer out;
    write_block(out);
    // With no generator a default one is written, so the record has the same two parts either way
    // and load_generator finds something to read.
    if (generator)
        generator->write(out);
    else
        VOK_Random_Map_Generator().write(out);
    return vok_write_record(stream, out);
}

bool VOK_Map::load_generator(int stream) {
    VOK_Record_In_Stream in(stream);
    auto g = VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(in);
    if (!g) return false;
    // Replaced only after a good read, so a failure keeps the old generator; make_generator leaves
    // null when it fails.
    generator = std::move(g);
    return true;
}

bool VOK_Map::make_generator(const char* land_file, const char* terrain_file, const char* object_file,
                             const char* map_list_file) {
    generator = VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_text(land_file, terrain_file,
                                                                             object_file, map_list_file);
    return generator != nullptr;
}

std::unique_ptr<VOK_Map> VOK_Map::VOK_Map_from_stream(int stream, VOK_Sound* const* sounds, int sound_count,
                                                      int generator_flag, VOK_Game_World* w) {
    auto map = std::make_unique<VOK_Map>();
    if (!map->read_from_stream(stream, sounds, sound_count, generator_flag, w)) return nullptr;
    return map;
}

// Reads the block whole, applies it, links pictures and sounds, then reads the generator if
// generator_flag is set. That comes last, so its failure returns false with the tables already in
// place; VOK_Map_from_stream then discards the map.
bool VOK_Map::read_from_stream(int stream, VOK_Sound* const* sounds, int sound_count, int generator_flag,
                               VOK_Game_World* w) {
    std::vector<uint8_t> block(map_block_size);
    VOK_Record_In_Stream in(stream);
    in.bytes(block.data(), block.size());
    if (in.error()) return false;
    Byte_Reader reader(block.data(), block.size());
    if (!read_block(reader)) return false;
    world = w;
    load_terrain_shapes(sounds, sound_count);
    load_border_shapes(sounds, sound_count);
    clear_footprint_shapes();
    return !generator_flag || load_generator(stream);
}

std::unique_ptr<VOK_Map> VOK_Map::VOK_Map_from_text(const char* border_file, const char* terrain_file,
                                                    const char* ignored, int tw, int th, int eh,
                                                    VOK_Sound* const* sounds, int sound_count) {
    auto map = std::make_unique<VOK_Map>();
    map->read_from_text(border_file, terrain_file, ignored, tw, th, eh, sounds, sound_count);
    return map;
}

void VOK_Map::read_from_text(const char* border_file, const char* terrain_file, const char*, int tw, int th,
                             int eh, VOK_Sound* const* sounds, int sound_count) {
    // A side of 1 would give a half size of 0, so 2 is the least. One bad value replaces all
    // three: 96, 1, 20 becomes 64, 32, 16.
    if (tw <= 1 || th <= 1 || eh < 0) tw = 64, th = 32, eh = 16;
    set_tile_geometry(tw, th, eh);
    // Set for the two table reads below, then cleared so that no pointer to the caller's array is
    // kept.
    text_sounds_ = sounds;
    text_sound_count_ = sound_count;
    read_terrain_table(terrain_file);
    read_border_table(border_file);
    text_sounds_ = nullptr;
    text_sound_count_ = 0;
}

// Links enabled terrains to their picture and sound and leaves disabled ones as they are. An
// earlier picture is deleted first, so the function can run again without a leak.
void VOK_Map::load_terrain_shapes(VOK_Sound* const* sounds, int sound_count) {
    for (int i = map_terrain_count - 1; i >= 0; --i) {
        VOK_Terrain_Type& t = terrains[i];
        if (!t.enabled) continue;
        delete t.shape;
        t.shape = new VOK_Shape(shape_name(t.shape_file, sizeof t.shape_file).c_str(), t.shape_id);
        if (!t.shape->is_loaded()) {
            // The terrain stays enabled as the file has it; only its picture is missing.
            delete t.shape;
            t.shape = nullptr;
        }
        // With 5 sounds, numbers 0 to 4 link, while 5 or -1 gives null. sound_number itself stays
        // as read.
        t.sound =
            t.sound_number >= 0 && t.sound_number < sound_count && sounds ? sounds[t.sound_number] : nullptr;
    }
}

// Works as load_terrain_shapes does: if the picture fails to load, the border stays enabled with a
// null shape, which border_has_picture reports as false.
void VOK_Map::load_border_shapes(VOK_Sound* const* sounds, int sound_count) {
    for (int i = map_border_count - 1; i >= 0; --i) {
        VOK_Border_Type& b = borders[i];
        if (!b.enabled) continue;
        delete b.shape;
        b.shape = new VOK_Shape(shape_name(b.shape_file, sizeof b.shape_file).c_str(), b.shape_id);
        if (!b.shape->is_loaded()) {
            delete b.shape;
            b.shape = nullptr;
        }
        b.sound =
            b.sound_number >= 0 && b.sound_number < sound_count && sounds ? sounds[b.sound_number] : nullptr;
    }
}

bool VOK_Map::terrain_has_picture(int terrain) const {
    if (terrain < 0 || terrain >= map_terrain_count) return false;
    const VOK_Shape* s = terrains[terrain].shape;
    return s && s->is_loaded();
}

bool VOK_Map::border_has_picture(int border) const {
    if (border < 0 || border >= map_border_count) return false;
    const VOK_Shape* s = borders[border].shape;
    return s && s->is_loaded();
}

// --- the grid ---

void VOK_Map::release_tiles() {
    // Particles of the world that stand on these tiles go with them.
    if (world && world->particles && !tiles.empty()) world->particles->drop_tiles(tiles.data(), tiles.size());
    // Runs while the tiles still exist; the loop below then drops their image pointers without
    // deleting anything.
    clear_image_cache();
    for (VOK_Tile& t : tiles)
        t.image = nullptr; // shared images belong to the cache, never to a tile
    tiles.clear();
    tiles.shrink_to_fit();
    // rows points into tiles and would dangle.
    rows.clear();
    free_object_pool();
}

void VOK_Map::clear_contents() {
    // Every object of every player goes first: they leave the tile lists the pool backs.
    if (world) {
        // Collected before the first delete, so no destructor can change a tile list while it is
        // being walked. An object must be listed on one tile only, or it would be deleted twice.
        std::vector<VOK_Static_Object*> doomed;
        for (VOK_Tile& t : tiles)
            for (int k = 0; k < t.object_count; ++k)
                doomed.push_back(t.objects[k]);
        // Emptied before the deletes, so no tile lists an object that is already gone.
        for (VOK_Tile& t : tiles)
            t.object_count = 0;
        for (VOK_Static_Object* o : doomed) {
            o->forget_tile();
            delete o;
        }
    }
    release_tiles();
}

bool VOK_Map::make_grid(int w, int h) {
    // Refused before anything changes, so a bad size leaves the old grid in use.
    if (w < 1 || h < 1 || w > map_max_side || h > map_max_side) return false;
    // The world's passability maps read these tiles and the ground grid: they go with them.
    if (world && world->map.get() == this) world->drop_passability_maps();
    if (!tiles.empty()) clear_contents();
    has_block_sizes_ = false;
    width = w;
    height = h;
    width_f = float(w);
    height_f = float(h);
    width_plus_one = float(w + 1);
    height_plus_one = float(h + 1);
    pixel_width = w * tile_width;
    pixel_height = h * tile_height;
    tiles.assign(size_t(w) * size_t(h), VOK_Tile{});
    for (VOK_Tile& t : tiles) {
        // A new grid's tiles are zeroed apart from the level.
        t.drawn_visible_edges = 0;
        t.drawn_explored_edges = 0;
        t.elevation = 1;
    }
    // One entry more than the map has rows: the last points at the first tile, so index h still
    // yields a valid pointer.
    rows.resize(size_t(h) + 1);
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = &tiles[size_t(y) * size_t(w)];
    rows[size_t(h)] = tiles.data();
    // Has to follow the elevations set above, since each level lifts a tile on the screen.
    compute_screen_positions();
    zone_maps = std::make_unique<VOK_Zone_Map_List>(this);
    unified_visible_map.reset();
    unified_visible_map = std::make_unique<VOK_Unified_Visible_Map>(w, h);
    tile_object_index.reset();
    // A new game makes its map before its players: the index holds every player an object can file,
    // not the world's count at this moment (which may be 0), else no scan would see anything.
    tile_object_index = std::make_unique<VOK_Tile_Object_Index>(index_filed_players, 64, world);
    // Covers a map that isn't the world's current one, which the check at the top passes over. It
    // must run before the next line frees the old grid.
    if (world) world->drop_passability_maps_of(obstruction_grid.get());
    obstruction_grid = std::make_unique<VOK_Obstruction_Grid>();
    obstruction_grid->build(world, w, h);
    second_obstruction_grid = std::make_unique<VOK_Second_Obstruction_Grid>();
    second_obstruction_grid->build(world, w, h);
    init_object_pool();
    return true;
}

bool VOK_Map::new_map(int w, int h) {
    return make_grid(w, h);
}

void VOK_Map::new_map_filled(VOK_Player* player, VOK_Game_World* w, int terrain, int new_width,
                             int new_height) {
    if (!new_map(new_width, new_height)) return;
    // Without a world the new grid stays as make_grid left it, with level 1 and terrain 0.
    if (!w) return;
    w->reset_time();
    set_terrain_rect(player, w, 0, 0, width - 1, height - 1, terrain, 1, 0);
    w->reset_player_visibility();
}

void VOK_Map::fill(int terrain, int level) {
    for (VOK_Tile& t : tiles) {
        // Must come before image is set to null below, while the tile still knows which image it
        // holds.
        release_tile_image(&t);
        t.slope_shape = 0;
        t.terrain = static_cast<uint8_t>(terrain);
        // Levels run from 0 to 8: -3 becomes 0 and 12 becomes 8. The record readers refuse
        // anything above 8 instead.
        t.elevation = static_cast<uint8_t>(level < 0 ? 0 : level > 8 ? 8 : level);
        t.drawn_visibility = 0;
        t.drawn_visible_edges = 255;
        t.shown_visibility = 0;
        t.highlight = 0;
        t.flags = 0;
        t.footprint_link = 0;
        t.drawn_explored_edges = 255;
        t.deleting = 0;
        t.image = nullptr;
    }
    compute_screen_positions();
}

// --- records in games and scenarios ---

void VOK_Map::write_game_map(Byte_Writer& out) const {
    // The order is size, zone maps, the two view flags, two bytes per tile, footprint registry and
    // visible map, and read_game_map_from follows it step by step. A missing zone list or visible
    // map is written as zeros to hold its place.
    out.i32(width);
    out.i32(height);
    if (zone_maps)
        zone_maps->write(out);
    else
        out.i32(0);
    out.u8(all_explored);
    out.u8(fog_of_war);
    for (const VOK_Tile& t : tiles) {
        out.u8(t.terrain);
        out.u8(t.elevation);
    }
    write_footprint_shapes(out);
    if (unified_visible_map)
        unified_visible_map->write(out);
    else {
        out.i32(0);
        out.i32(0);
    }
}

bool VOK_Map::save_game_map(int stream) const {
    Byte_Writer out;
    write_game_map(out);
    return vok_write_record(stream, out);
}

namespace {
// The same limits as in make_grid, so a size that passes here isn't refused there. They also bound
// the buffers sized from the record.
bool side_ok(int32_t v) {
    return v >= 1 && v <= map_max_side;
}
} // namespace

// Reads the whole record into scratch structures, checks it, and only then makes the grid.
static bool read_game_map_from(VOK_Map& map, VOK_Record_In& in) {
    const int32_t w = in.i32(), h = in.i32();
    if (in.error() || !side_ok(w) || !side_ok(h)) return false;
    // The map still has its old size at this point, so the new one is passed along.
    auto zones = VOK_Zone_Map_List::from_record(in, &map, w, h);
    if (!zones) return false;
    const uint8_t explored = in.u8(), fog = in.u8();
    // Two bytes per tile, terrain then elevation: tile 5 sits at bytes 10 and 11.
    std::vector<uint8_t> te(size_t(w) * size_t(h) * 2);
    in.bytes(te.data(), te.size());
    if (in.error()) return false;
    for (size_t i = 0; i < te.size(); i += 2)
        if (te[i] >= map_terrain_count || te[i + 1] > 8) return false;
    VOK_Map scratch;
    scratch.width = w;
    scratch.height = h;
    // load_footprint_shapes takes a Byte_Reader, but the source may be a stream. The registry is
    // therefore copied value by value into memory, with its counts checked on the way.
    Byte_Writer shapes;
    // The footprint registry: count, capacity, extents, point lists.
    const int32_t count = in.i32(), capacity = in.i32();
    // Up to 255 shapes, with a capacity from count to 4096. The checks bound the loops below,
    // where a list of n points takes 2 * n numbers.
    if (in.error() || count < 0 || count > 255 || capacity < count || capacity > 4096) return false;
    shapes.i32(count);
    shapes.i32(capacity);
    for (int i = 0; i < count; ++i)
        shapes.u32(in.u32());
    for (int i = 0; i < count; ++i) {
        const int32_t n = in.i32();
        if (in.error() || n < 0 || n > 4096) return false;
        shapes.i32(n);
        for (int k = 0; k < 2 * n; ++k)
            shapes.i32(in.i32());
    }
    if (in.error()) return false;
    std::vector<uint32_t> visible;
    if (!VOK_Unified_Visible_Map::read_cells(in, w, h, visible)) return false;
    Byte_Reader shape_reader(shapes.data().data(), shapes.size());
    if (!scratch.load_footprint_shapes(shape_reader)) return false;
    // Accepted: make the grid and move everything in.
    map.new_map(w, h);
    // new_map has just made a fresh zone list of its own, which the loaded one replaces.
    zones->set_map(&map);
    map.zone_maps = std::move(zones);
    map.all_explored = explored;
    map.fog_of_war = fog;
    for (size_t i = 0; i < map.tiles.size(); ++i) {
        map.tiles[i].terrain = te[2 * i];
        map.tiles[i].elevation = te[2 * i + 1];
    }
    map.footprint_count = scratch.footprint_count;
    map.footprint_capacity = scratch.footprint_capacity;
    map.footprint_extents = std::move(scratch.footprint_extents);
    map.footprint_points = std::move(scratch.footprint_points);
    // new_map made unified_visible_map for the same w and h that read_cells was given.
    map.unified_visible_map->take_cells(std::move(visible));
    return true;
}

bool VOK_Map::read_game_map(Byte_Reader& reader) {
    VOK_Record_In_Memory in(reader);
    return read_then_apply(in, read_game_map_from);
}

bool VOK_Map::load_game_map(int stream) {
    VOK_Record_In_Stream in(stream);
    return read_then_apply(in, read_game_map_from);
}

// Shared by both record kinds and both sources, memory and stream. The tiles' run-time state is
// reset only after a good read, so a refused record doesn't disturb the tiles in use.
bool VOK_Map::read_then_apply(VOK_Record_In& in, bool (*read)(VOK_Map&, VOK_Record_In&)) {
    if (!read(*this, in)) return false;
    apply_loaded_tiles();
    return true;
}

// The readers fill in only terrain and elevation, so the other tile fields get their start values
// here. The edge marks become 255 where make_grid left 0.
void VOK_Map::apply_loaded_tiles() {
    for (VOK_Tile& t : tiles) {
        t.flags = 0;
        t.footprint_link = 0;
        t.object_count = 0;
        t.drawn_visibility = 0;
        t.shown_visibility = 0;
        t.highlight = 0;
        t.deleting = 0;
        t.drawn_visible_edges = 255;
        t.drawn_explored_edges = 255;
        t.image = nullptr;
        t.objects = nullptr;
    }
    // new_map computed the positions while the tiles were still at level 1; the loaded elevations
    // came after that.
    compute_screen_positions();
    set_elevation_rect(0, 0, width - 1, height - 1, 0, 0, 0);
    set_terrain_rect(nullptr, world, 0, 0, width - 1, height - 1, 0, 0, 0);
}

// Three bytes per tile, the third written as 0 and ignored by the reader. Zones, view flags and
// footprints aren't part of this record.
void VOK_Map::write_scenario_map(Byte_Writer& out) const {
    out.i32(width);
    out.i32(height);
    for (const VOK_Tile& t : tiles) {
        out.u8(t.terrain);
        out.u8(t.elevation);
        out.u8(0);
    }
}

bool VOK_Map::save_scenario_map(int stream) const {
    Byte_Writer out;
    write_scenario_map(out);
    return vok_write_record(stream, out);
}

static bool read_scenario_map_from(VOK_Map& map, VOK_Record_In& in) {
    const int32_t w = in.i32(), h = in.i32();
    if (in.error() || !side_ok(w) || !side_ok(h)) return false;
    std::vector<uint8_t> te(size_t(w) * size_t(h) * 3);
    in.bytes(te.data(), te.size());
    if (in.error()) return false;
    // A step of 3: tile 2 has its terrain at byte 6 and its elevation at byte 7.
    for (size_t i = 0; i < te.size(); i += 3)
        if (te[i] >= map_terrain_count || te[i + 1] > 8) return false;
    map.new_map(w, h);
    for (size_t i = 0; i < map.tiles.size(); ++i) {
        map.tiles[i].terrain = te[3 * i];
        map.tiles[i].elevation = te[3 * i + 1];
    }
    return true;
}

bool VOK_Map::read_scenario_map(Byte_Reader& reader) {
    VOK_Record_In_Memory in(reader);
    return read_then_apply(in, read_scenario_map_from);
}

bool VOK_Map::load_scenario_map(int stream) {
    VOK_Record_In_Stream in(stream);
    return read_then_apply(in, read_scenario_map_from);
}

// --- queries ---

int VOK_Map::effective_terrain(int terrain) const {
    if (terrain < 0 || terrain >= map_terrain_count) return 0;
    const VOK_Terrain_Type& t = terrains[terrain];
    // A disabled terrain that has a substitute keeps its own number; only one without falls back
    // to 0. The substitute isn't looked up here.
    if (!t.enabled && t.substitute < 0) return 0;
    return terrain;
}

int VOK_Map::get_terrain(int x, int y) const {
    const VOK_Tile* t = tile_at(x, y);
    return t ? effective_terrain(t->terrain) : 0;
}

// Projects without looking at a tile, so slopes don't count. With half sizes 32 and 16 and origin
// 0, the point 2, 3, 1 gives x = 5 * 32 = 160 and y = (3 + 1 - 2 - 1) * 16 - 16 = 0. One unit of z
// lifts by half a tile height, not by elevation_height.
void VOK_Map::world_to_screen(int16_t* sx, int16_t* sy, float x, float y, float z, int origin_x,
                              int origin_y) const {
    *sx = static_cast<int16_t>(origin_x + static_cast<int>((x + y) * float(half_tile_width)));
    *sy = static_cast<int16_t>(origin_y + static_cast<int>((y + 1.0f - x - z) * float(half_tile_height)) -
                               half_tile_height);
}

// The result is in half tile heights and is added to the screen row by map_to_screen; a negative
// one moves the point up.
float vok_slope_drop(int slope_shape, float fx, float fy) {
    const VOK_Slope_Height g = vok_slope_height(slope_shape, fx, fy);
    return g.l - g.h;
}

// h is the rise of the surface at fx, fy, from 0 to 1. l is 1 for the shapes that
// compute_screen_positions_rect stores one step higher, so the two switches must agree on them.
// Shape 6 at fy = 0.25 has h = 0.75 and l = 1, a drop of 0.25.
VOK_Slope_Height vok_slope_height(int slope_shape, float fx, float fy) {
    const float s = fx + fy;
    float h = 0.0f, l = 0.0f;
    switch (slope_shape) {
    case 1:
        // The diagonal fx + fy = 1 splits the tile into two planes that meet there: 0.2, 0.3 gives
        // 0.3, and 0.9, 0.4 gives 1 - 0.9 = 0.1.
        h = s >= 1.0f ? 1.0f - fx : fy;
        break;
    case 2:
        h = s >= 1.0f ? 1.0f - fy : fx;
        l = 1.0f;
        break;
    case 3:
        h = 1.0f - std::max(fx, fy);
        break;
    case 4:
        h = std::min(fx, fy);
        break;
    case 5:
        h = 1.0f - fx;
        break;
    case 6:
        h = 1.0f - fy;
        l = 1.0f;
        break;
    case 7:
        h = fy;
        break;
    case 8:
        h = fx;
        l = 1.0f;
        break;
    case 9:
        h = std::max(0.0f, fy - fx);
        break;
    case 10:
        h = std::max(0.0f, fx - fy);
        l = 1.0f;
        break;
    case 11:
        h = s >= 1.0f ? 0.0f : 1.0f - s;
        break;
    case 12:
        h = s > 1.0f ? s - 1.0f : 0.0f;
        break;
    case 13:
        h = s >= 1.0f ? fy : 1.0f - fx;
        break;
    case 14:
        h = s >= 1.0f ? fx : 1.0f - fy;
        l = 1.0f;
        break;
    case 15:
        h = std::max(fx, fy);
        l = 1.0f;
        break;
    case 16:
        h = 1.0f - std::min(fx, fy);
        l = 1.0f;
        break;
    // Shape 0 and numbers beyond 16 count as flat.
    default:
        break;
    }
    return {h, l};
}

bool VOK_Map::map_to_screen(float x, float y, int32_t* sx, int32_t* sy,
                            const VOK_Map_View* relative_to) const {
    if (tiles.empty()) {
        *sx = *sy = 0;
        return true;
    }
    // The negated test also sends NaN to 0, which a plain x < 0.0f would let through.
    if (!(x >= 0.0f)) x = 0.0f;
    // Pulls the point just inside the last tile: 120 on a map 120 wide becomes 119.995, which is
    // tile 119.
    if (x >= width_f) x = width_f - 0.005f;
    if (!(y >= 0.0f)) y = 0.0f;
    if (y >= height_f) y = height_f - 0.005f;
    const int tx = static_cast<int>(x), ty = static_cast<int>(y);
    const VOK_Tile* t = tile_at(tx, ty);
    // On a flat tile at 160, 16 with half sizes 32 and 16, the middle 0.5, 0.5 gives x = 160 + 32
    // = 192 and y = 16 + 16 = 32.
    const float fx = x - float(tx), fy = y - float(ty), s = fx + fy;
    *sx = t->screen_x + static_cast<int32_t>(s * float(half_tile_width));
    *sy = t->screen_y + static_cast<int32_t>((fy - fx + 1.0f + vok_slope_drop(t->slope_shape, fx, fy)) *
                                             float(half_tile_height));
    if (relative_to) {
        *sx -= relative_to->scroll_origin_x;
        *sy -= relative_to->scroll_origin_y;
    }
    return true;
}

// Turns a pixel within the tile into offsets in the tile. m is the correction for the slope, and x
// + y equals 2c whatever m is. A flat or null tile has m = 0, so at 64 x 32 pixel 32, 16 gives
// 0.5, 0.5 and pixel 0, 16 gives 0, 0. The results aren't clamped to 0 to 1.
void VOK_Map::screen_to_tile_offset(int px, int py, const VOK_Tile* tile, float* out_x, float* out_y) const {
    const float c = float(px) / float(tile_width), e = float(py) / float(tile_height), h = 1.0f - c;
    float m = 0.0f;
    switch (tile ? tile->slope_shape : 0) {
    case 1:
        m = 2.0f * e - 2.0f * std::abs(c - 0.5f);
        break;
    case 2:
        m = -std::max(c, 1.0f - c) / 2.0f - (e - 0.5f);
        break;
    case 3:
        m = e <= c / 2.0f ? 2.0f * h - 1.0f + 2.0f * e : h / 2.0f - (e - 0.5f);
        break;
    case 4:
        m = e <= h / 2.0f ? 2.0f * c - 1.0f + 2.0f * e : c / 2.0f - (e - 0.5f);
        break;
    case 5:
        // Pixel 32, 8 of a 64 x 32 tile has c = 0.5 and e = 0.25, so m = 0.5 and both offsets come
        // out as 0.5. map_to_screen puts that point 8 rows down again.
        m = 1.0f - 2.0f * c + 2.0f * e;
        break;
    case 6:
        m = -c / 2.0f - (e - 0.5f);
        break;
    case 7:
        m = 2.0f * c - 1.0f + 2.0f * e;
        break;
    case 8:
        m = -h / 2.0f - (e - 0.5f);
        break;
    case 10:
        m = e >= 1.0f ? -1.0f : -e;
        break;
    case 11:
        m = c <= 0.5f ? 2.0f * (0.5f - c) : 0.0f;
        break;
    case 12:
        m = c <= 0.5f ? 0.0f : 2.0f * (c - 0.5f);
        break;
    case 13:
        m = 2.0f * (e + std::abs(c - 0.5f));
        break;
    case 14:
        m = -std::min(c, 1.0f - c) / 2.0f - (e - 0.5f);
        break;
    case 15:
        m = e <= 1.0f - c / 2.0f ? 2.0f * c - 1.0f + 2.0f * e : -h / 2.0f - (e - 0.5f);
        break;
    case 16:
        m = e <= 1.0f - h / 2.0f ? 1.0f - 2.0f * c + 2.0f * e : -c / 2.0f - (e - 0.5f);
        break;
    default:
        break;
    }
    *out_y = (m + 2.0f * c + 2.0f * e - 1.0f) / 2.0f;
    *out_x = 2.0f * c - *out_y;
}

void VOK_Map::invalidate_tiles(int x0, int y0, int x1, int y1, int value) {
    // The corners may come in either order: 5, 9 to 2, 3 covers columns 2 to 5 and rows 3 to 9. A
    // rectangle wholly off the map marks nothing, unlike in compute_screen_positions_rect, which
    // clamps it onto the border tiles.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            VOK_Tile* t = tile_at(x, y);
            t->drawn_visibility = 204;
            t->highlight = static_cast<uint8_t>(value);
        }
}

// Gives the drawing marks the same start values as apply_loaded_tiles but leaves terrain,
// elevation and images alone.
void VOK_Map::reset_tile_marks() {
    for (VOK_Tile& t : tiles) {
        t.drawn_visibility = 0;
        t.shown_visibility = 0;
        t.highlight = 0;
        t.drawn_visible_edges = 255;
        t.drawn_explored_edges = 255;
    }
}

void VOK_Map::compute_screen_positions() {
    compute_screen_positions_rect(0, 0, width - 1, height - 1);
}

void VOK_Map::compute_screen_positions_rect(int x0, int y0, int x1, int y1) {
    // Without a grid the width may be 0, and std::clamp is undefined when its upper bound, then
    // -1, lies below the lower one.
    if (tiles.empty()) return;
    x0 = std::clamp(x0, 0, width - 1);
    x1 = std::clamp(x1, 0, width - 1);
    y0 = std::clamp(y0, 0, height - 1);
    y1 = std::clamp(y1, 0, height - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            VOK_Tile* t = tile_at(x, y);
            // Tile 2, 3 at level 1 with half sizes 32 and 16 and a step of 16 gives x = 160 and y
            // = 16 - 16 = 0. Both are cut to 16 bits, so at this tile size x + y may reach 1023.
            t->screen_x = static_cast<int16_t>((x + y) * half_tile_width);
            int sy = (y - x) * half_tile_height - t->elevation * elevation_height;
            // These shapes are lifted one more step, which map_to_screen takes back through the l
            // part of vok_slope_drop.
            switch (t->slope_shape) {
            case 2:
            case 6:
            case 8:
            case 10:
            case 14:
            case 15:
            case 16:
                sy -= elevation_height;
                break;
            default:
                break;
            }
            t->screen_y = static_cast<int16_t>(sy);
        }
}

uint8_t VOK_Map::ally_mask_of(int p) const {
    VOK_Player* player = world ? world->get_player(p) : nullptr;
    // Bit p - 1 stands for player p, so player 3 has the value 4. A missing player from 1 to 8
    // counts as its own only ally; other numbers have none.
    if (!player) return p >= 1 && p <= 8 ? static_cast<uint8_t>(1u << (p - 1)) : 0;
    if (player->ally_mask) return player->ally_mask;
    // Still zero: compute it on the spot from who counts this player as an ally.
    uint8_t mask = 0;
    // Asks the other players whether they count p as an ally, not p itself. The result isn't
    // stored, so it is worked out on each call while ally_mask is 0.
    for (int q = 1; q <= 8; ++q) {
        VOK_Player* other = world->get_player(q);
        if (other && other->is_ally(p)) mask |= static_cast<uint8_t>(1u << (q - 1));
    }
    return mask;
}

// Player 0 gets false. If players 1 and 3 detect the tile the mask is 5; with an ally mask of 1
// the bit of player 3 remains, so the answer is true.
bool VOK_Map::detected_by_non_ally(const VOK_Tile* t, int p) const {
    if (!t->detection_mask || p == 0) return false;
    return (t->detection_mask & ~ally_mask_of(p)) != 0;
}

// Can be true together with detected_by_non_ally, when allies and others detect the same tile.
bool VOK_Map::detected_by_ally(const VOK_Tile* t, int p) const {
    if (!t->detection_mask || p == 0) return false;
    return (t->detection_mask & ally_mask_of(p)) != 0;
}

bool VOK_Map::marked_for(const VOK_Tile* t, int p, int allies) const {
    if (!t->area_mask || p <= 0) return false;
    // The p <= 8 test keeps the shift within the eight player bits. The player's own bit counts
    // even when allies is 0.
    if (p <= 8 && (t->area_mask & (1u << (p - 1)))) return true;
    return allies && (t->area_mask & ally_mask_of(p)) != 0;
}

// Only the ally mask is tested, so the player's own shield counts just when its own bit is in that
// mask.
bool VOK_Map::shielded_for(const VOK_Tile* t, int p) const {
    if (!t->shield_mask || p == 0) return false;
    return (t->shield_mask & ally_mask_of(p)) != 0;
}
