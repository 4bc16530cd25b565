#pragma once
// The tile map of one game: the grid of tiles with terrain, elevation and slope shape, the terrain
// and border tables, the pixel geometry of the isometric picture, and the structures that hang on
// the grid (zone maps, the unified visible map, the tile object index, the obstruction grids, the
// tile object lists with their pool, footprint marks and the tile image cache).
//
// Files: the map block of the main data file (49,640 bytes, map_block_size) holds the tables and the
// tile geometry; saved games hold save_game_map's record and scenarios save_scenario_map's. Every
// record goes through the save stream field by field. Loads check every size, count and number and
// refuse the record (false); the new grid is made only once the record has been read and checked
// whole, so a refused record leaves the old grid as it was.
//
// Coordinates: tile (x, y) covers [x, x + 1) x [y, y + 1); x is the column (0..width - 1), y the row.
// Elevation is a level 0..8. Sizes are 1..255 tiles on each side.
#include "Engine/map/map_tile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Byte_Reader;
class VOK_Record_In;
class Byte_Writer;
class VOK_Game_World;
class VOK_Player;
class VOK_Sound;
class VOK_Shape;
class VOK_Static_Object;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Zone_Map_List;
class VOK_Unified_Visible_Map;
class VOK_Tile_Object_Index;
class VOK_Obstruction_Grid;
class VOK_Second_Obstruction_Grid;
class VOK_Random_Map_Generator;
class VOK_Random_Map_Script_Module;
class VOK_Draw_Area;
class VOK_Sprite_Draw_List;
struct VOK_Map_View;

constexpr int map_block_size = 49640;
constexpr int terrain_record_size = 468;
constexpr int border_record_size = 1440;
constexpr int map_terrain_count = 55;
constexpr int map_border_count = 16;
constexpr int map_max_side = 255;
constexpr int tile_object_limit = 250;
constexpr int terrain_object_limit = 30;

struct VOK_Tile_Size {
    int16_t width = 0;
    int16_t height = 0;
    int16_t offset = 0;
};

// a x b frames of the shape starting at first_frame.
struct VOK_Frame_Entry {
    int16_t a = 0;
    int16_t b = 0;
    int16_t first_frame = 0;
};

// One terrain type; the byte layout is that of the map block's 468-byte record.
struct VOK_Terrain_Type {
    uint8_t enabled = 0;
    uint8_t reserved1 = 0;
    char name[17] = {};
    char shape_file[17] = {};
    int32_t shape_id = -1;
    VOK_Shape* shape = nullptr; // owned by the map
    VOK_Sound* sound = nullptr; // an entry of the world's sound table
    int32_t sound_number = -1;  // the stored number: the sound's id, -1 none
    int32_t blend_priority = 0; // the higher of two neighbours overlaps the other
    int32_t blend_type = 0;     // kept for the views
    uint8_t map_color_2 = 0;    // mini-map colour of slope shapes 2, 3, 6, 10, 11, 14, 16
    uint8_t map_color = 0;      // flat tiles
    uint8_t map_color_1 = 0;    // slope shapes 1, 4, 5, 7, 8, 9, 12, 13, 15
    uint8_t view_bytes[5] = {}; // text columns 19, 20, 22, 21, 12, for the views
    int16_t view_value = 0;     // text column 13
    int16_t view_ratio = 0;     // column 15 / column 14, truncated
    float view_float_1 = 0.0f;  // column 14
    float view_float_2 = 0.0f;  // column 15
    uint8_t reserved76[8] = {};
    uint8_t view_flag = 0;        // run-time
    uint8_t drawn_this_frame = 0; // run-time
    VOK_Frame_Entry frames[19];
    int16_t substitute = -1; // drawn and blended as this terrain; -1 none
    int16_t view_column_17 = 0;
    int16_t view_column_18 = 0;
    int16_t border_with[map_terrain_count] = {};
    int16_t object_types[terrain_object_limit] = {};
    int16_t object_amounts[terrain_object_limit] = {};   // thousandths of an object per tile
    uint8_t object_placement[terrain_object_limit] = {}; // 0 random point, 1 tile centre
    int16_t object_count = 0;
};

// One border type; the byte layout is that of the map block's 1440-byte record.
struct VOK_Border_Type {
    uint8_t enabled = 0;
    uint8_t reserved1 = 0;
    char name[13] = {};
    char shape_file[13] = {};
    int32_t shape_id = -1;
    VOK_Shape* shape = nullptr; // owned by the map
    VOK_Sound* sound = nullptr;
    int32_t sound_number = -1;
    uint8_t view_bytes[4] = {}; // text columns 7, 6, 8, 10
    int16_t view_value = 0;     // column 11
    int16_t view_ratio = 0;     // column 13 / column 12, truncated
    float view_float_1 = 0.0f;  // column 12
    float view_float_2 = 0.0f;  // column 13
    uint8_t reserved56[10] = {};
    VOK_Frame_Entry frames[19][12];
    uint8_t view_byte_14 = 0;
    uint8_t padding = 0;
    int16_t view_column_15 = 0;
    int16_t view_column_16 = 0;
};

// One object of the copy buffer: its type, owner, facing and place relative to the copied
// rectangle's first column and row.
struct VOK_Copied_Object {
    int32_t master_id = -1;
    int32_t player = 0;
    float angle = 0.0f; // radians, 0..2 pi; 0 for objects below the moving level
    float x = 0.0f;
    float y = 0.0f;
};

// The editor's copy of a map rectangle: its objects and its terrain and elevation bytes row by row.
struct VOK_Copy_Buffer {
    int32_t object_count = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<VOK_Copied_Object> objects;
    std::vector<uint8_t> terrain;
    std::vector<uint8_t> elevation;
};

// A size class of the tile object pool: fixed blocks of object pointers taken from chunks.
struct VOK_Tile_Pool_Class {
    std::vector<std::unique_ptr<VOK_Static_Object*[]>> chunks;
    std::vector<int32_t> chunk_blocks; // blocks in each chunk
    int32_t class_number = 0;
    VOK_Static_Object** free_list = nullptr; // linked through each block's first word
    int32_t current_chunk = -1;              // -1: every chunk fully issued
    int32_t next_block = -1;                 // next unissued block of the current chunk
    int32_t total_blocks = 0;
    int32_t available = 0; // free list plus unissued
    int32_t blocks_per_chunk = 0;
    int32_t slots = 0;
};

// One entry of the tile image cache: an image (free) or a tile (in use), and the next entry.
struct VOK_Image_Cache_Entry {
    VOK_Tile* tile = nullptr;
    VOK_Shape* image = nullptr;
    VOK_Image_Cache_Entry* next = nullptr;
};

struct VOK_Tile_Image_Cache {
    VOK_Map_View* owner_view = nullptr;
    uint8_t shared_images_flag = 0;
    std::unique_ptr<VOK_Image_Cache_Entry[]> entries;
    int32_t capacity = 0;
    int32_t used = 0;
    VOK_Image_Cache_Entry* in_use_head[17] = {};
    VOK_Image_Cache_Entry* in_use_tail[17] = {};
    VOK_Image_Cache_Entry* free_head[17] = {};
    VOK_Shape* shared[17] = {};
};

// The ground inside a tile of the given slope shape (0..16) at (fx, fy), in elevation steps: h, the
// height above the tile's elevation there, and l, the level of its raised corner (0 or 1). Objects
// stand at elevation + h and place their pictures by l.
struct VOK_Slope_Height {
    float h = 0.0f;
    float l = 0.0f;
};
VOK_Slope_Height vok_slope_height(int slope_shape, float fx, float fy);
// How far below a flat tile the ground lies at (fx, fy): l - h. Screen placement and the content's
// terrain pictures both use it, so the pictures line up with where units stand.
float vok_slope_drop(int slope_shape, float fx, float fy);

// The forbidden neighbour patterns of terrain and elevation smoothing; m(dx, dy) says whether the
// neighbour at that offset is marked.
template <class Marked> bool vok_smoothing_conflict(Marked m) {
    const bool nw = m(-1, -1), n = m(0, -1), ne = m(1, -1), w = m(-1, 0), e = m(1, 0), sw = m(-1, 1),
               s = m(0, 1), se = m(1, 1);
    if (nw && ((ne && !n) || (e && !ne) || (sw && !w) || (s && !sw) || (se && !s && !e))) return true;
    if (ne && ((se && !e) || (s && !se) || (nw && !n) || (w && !nw) || (sw && !w && !s))) return true;
    if (se && ((sw && !s) || (w && !sw) || (ne && !e) || (n && !ne) || (nw && !n && !w))) return true;
    if (sw && ((nw && !w) || (n && !nw) || (se && !s) || (e && !se) || (ne && !e && !n))) return true;
    return false;
}

// Orders a rectangle's corners and clamps them to a w x h map; false when it lies wholly outside.
inline bool vok_order_and_clamp_rect(int& x0, int& y0, int& x1, int& y1, int w, int h) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x1 < 0 || y1 < 0 || x0 >= w || y0 >= h) return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    return true;
}

class VOK_Map {
  public:
    // construction (the data-file and text constructors are the two factories below)
    VOK_Map();
    virtual ~VOK_Map();
    VOK_Map(const VOK_Map&) = delete;
    VOK_Map& operator=(const VOK_Map&) = delete;

    // Reads the map block (and, with the flag, the generator's definitions after it) from the open
    // save stream, links shapes and sounds. Null when the block or the definitions fail the checks.
    static std::unique_ptr<VOK_Map> VOK_Map_from_stream(int stream, VOK_Sound* const* sounds, int sound_count,
                                                        int generator_flag, VOK_Game_World* world);
    // Reads the text tables (missing files leave every entry disabled); no shapes are loaded.
    static std::unique_ptr<VOK_Map> VOK_Map_from_text(const char* border_file, const char* terrain_file,
                                                      const char* ignored, int tile_width, int tile_height,
                                                      int elevation_height, VOK_Sound* const* sounds,
                                                      int sound_count);

    // the map block
    // Writes the block's 49,640 bytes; run-time fields are written as 0, sounds as their ids.
    void write_block(Byte_Writer& out) const;
    // Reads and checks a block; false (map unchanged) when a count, substitute, object count or tile
    // size is out of range or the block is short.
    bool read_block(Byte_Reader& in);
    // The data-file map section: the block, then the generator's definitions (none: count 0).
    virtual bool save(int stream) const;
    virtual bool load_generator(int stream);
    // Makes the numeric generator from its four development text files (missing ones give none).
    virtual bool make_generator(const char* land_file, const char* terrain_file, const char* object_file,
                                const char* map_list_file);
    virtual void set_default_tile_sizes();
    void set_tile_geometry(int tile_width, int tile_height, int elevation_height);
    void set_tile_size(int shape, int width, int height, int offset);
    // The pictures of the enabled terrains (borders) and their sounds. Whether an entry is enabled is
    // the file's alone: an entry whose picture does not load stays enabled without a shape, so the
    // simulation still reads its tiles as that terrain, and the views skip what has no picture.
    void load_terrain_shapes(VOK_Sound* const* sounds, int sound_count);
    void load_border_shapes(VOK_Sound* const* sounds, int sound_count);
    // True when the terrain (border) number is in range and its picture is loaded.
    bool terrain_has_picture(int terrain) const;
    bool border_has_picture(int border) const;

    // text tables; false when the file cannot be read (entries stay disabled)
    bool read_terrain_table(const char* file_name);
    bool read_border_table(const char* file_name);
    bool read_terrain_object_table(const char* file_name);
    // The same from text in memory; messages collects the reasons of refused lines.
    bool read_terrain_table_text(const std::string& text, std::string* messages = nullptr);
    bool read_border_table_text(const std::string& text, std::string* messages = nullptr);
    bool read_terrain_object_table_text(const std::string& text, std::string* messages = nullptr);

    // grid lifecycle
    // A new grid of that size (1..255 each) at level 1 with new owned structures; false (map
    // unchanged) for a size out of range.
    bool new_map(int new_width, int new_height);
    void new_map_filled(VOK_Player* player, VOK_Game_World* w, int terrain, int new_width, int new_height);
    void fill(int terrain, int level);
    // Deletes every object of every player's lists and frees the tiles and their structures.
    void clear_contents();

    // records in games and scenarios; loads return false and leave the map unchanged on bad input
    bool save_game_map(int stream) const;
    bool load_game_map(int stream);
    bool save_scenario_map(int stream) const;
    bool load_scenario_map(int stream);
    void write_game_map(Byte_Writer& out) const;
    bool read_game_map(Byte_Reader& in);
    void write_scenario_map(Byte_Writer& out) const;
    bool read_scenario_map(Byte_Reader& in);

    // queries
    VOK_Tile** get_tile_rows() { return rows.data(); }
    VOK_Tile* tile_at(int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height ? &tiles[size_t(y) * size_t(width) + size_t(x)]
                                                           : nullptr;
    }
    const VOK_Tile* tile_at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? &tiles[size_t(y) * size_t(width) + size_t(x)]
                                                           : nullptr;
    }
    // The tile's terrain; 0 for numbers 55 and up or a disabled terrain without substitute.
    int get_terrain(int x, int y) const;
    int effective_terrain(int terrain) const;
    void world_to_screen(int16_t* sx, int16_t* sy, float x, float y, float z, int origin_x,
                         int origin_y) const;
    // Map pixels; relative to the view's scroll origin when given one.
    bool map_to_screen(float x, float y, int32_t* sx, int32_t* sy, const VOK_Map_View* relative_to) const;
    void screen_to_tile_offset(int pixel_x, int pixel_y, const VOK_Tile* tile, float* out_x,
                               float* out_y) const;
    void set_map_explored(int flag) { all_explored = flag ? 1 : 0; }
    void set_fog_of_war(int flag) { fog_of_war = flag ? 1 : 0; }
    void invalidate_tiles(int x0, int y0, int x1, int y1, int value);
    // The shown terrain of a rectangle changed (VOK_Tile::shown_terrain): its tiles and their
    // neighbours are blended and drawn again.
    void refresh_shown_terrain(int x0, int y0, int x1, int y1);
    void reset_tile_marks();
    void compute_screen_positions();
    void compute_screen_positions_rect(int x0, int y0, int x1, int y1);
    uint8_t ally_mask_of(int player_number) const;
    bool detected_by_non_ally(const VOK_Tile* tile, int player_number) const;
    bool detected_by_ally(const VOK_Tile* tile, int player_number) const;
    bool marked_for(const VOK_Tile* tile, int player_number, int allies) const;
    bool shielded_for(const VOK_Tile* tile, int player_number) const;

    // elevation
    int compute_tile_shape(int x, int y) const;
    bool set_elevation_rect(int x0, int y0, int x1, int y1, int level, int delta, int set_flag);
    bool fix_elevation_rect(int x0, int y0, int x1, int y1, int level);
    bool paint_elevation(int x, int y, int radius, int level);
    virtual bool paint_elevation_line(int x0, int y0, int x1, int y1, int brush_size, int level);

    // terrain
    void set_tile_terrain(VOK_Game_World* w, int x, int y, int terrain, int lowest_id, int highest_id);
    bool set_terrain_rect(VOK_Player* player, VOK_Game_World* w, int x0, int y0, int x1, int y1, int terrain,
                          int set_flag, int remove_flag);
    bool smooth_terrain_rect(int x0, int y0, int x1, int y1, int terrain);
    void update_overlap_flag(int x, int y);
    virtual bool paint_terrain(int x, int y, int radius, int terrain);
    virtual bool paint_terrain_line(int x0, int y0, int x1, int y1, int brush_size, int terrain);
    virtual bool paint_cliff(int x, int y, int a, int b);
    virtual bool paint_cliff_line(int x0, int y0, int x1, int y1, int a, int b);
    void populate_tile(VOK_Player* player, VOK_Game_World* w, int y, int x, int old_terrain, int remove_flag,
                       int lowest_id, int highest_id);
    void clean_tile_objects(VOK_Game_World* w, int y, int x, int old_terrain, int remove_flag, int lowest_id,
                            int highest_id);
    void place_terrain_objects(VOK_Player* player, VOK_Game_World* w, int y, int x, int mode);

    // generation: the shared generator is seeded from the map seed setting (one draw when it is
    // -1), the seed used is stored, and the world's state is 3 throughout
    virtual bool generate_script_map(int new_width, int new_height, const char* script_name);
    virtual bool generate_numeric_map(VOK_Game_World* w, int new_width, int new_height, int map_type,
                                      int value);
    // Script generation with the five arguments of the game-layer map (the fourth is ignored; the
    // player count override belongs to the game layer).
    virtual bool generate_script_map(int new_width, int new_height, const char* script_name, int ignored,
                                     int player_count_override);
    // The module that fills a script map; the engine's fills nothing.
    virtual std::unique_ptr<VOK_Random_Map_Script_Module> make_script_module(const char* script_name,
                                                                             int resource_number);

    // copy and paste of map areas (the editor's one copy buffer)
    // Frees the old buffer, then copies the ordered, clamped rectangle; false (no buffer) when it
    // lies wholly off the map.
    bool copy_area(int x0, int y0, int x1, int y1);
    // The buffer's columns and rows; false without a buffer.
    bool get_copy_size(int* out_width, int* out_height) const;
    // A quarter turn: direction 0 one way, any other the other way; false without a buffer.
    bool rotate_copy(int direction);
    // Axis 0 flips the rows (y), any other each row (x); false without a buffer.
    bool mirror_copy(int axis);
    // Pastes the buffer centred at (x, y): terrain and elevation straight into the tiles, the
    // destination tiles' objects deleted, the copied objects made again by their owners. Cells and
    // objects off the map are skipped, and so is an object whose owner the world no longer holds or
    // who lacks its type. The rectangle grows to include the pasted area; false without a buffer.
    virtual bool paste_area(int x, int y, int* x0, int* y0, int* x1, int* y1);
    // paste_area along the line, then the elevation fixed over the pasted area.
    virtual bool paste_area_line(int x0, int y0, int x1, int y1);
    const VOK_Copy_Buffer* get_copy_buffer() const { return copy_buffer.get(); }

    // tile object lists
    bool add_tile_object(VOK_Tile* tile, VOK_Static_Object* object);
    void remove_tile_object(VOK_Tile* tile, VOK_Static_Object* object);
    void delete_tile_object(VOK_Tile* tile, int index);
    VOK_Static_Object* find_tile_object(VOK_Tile* tile, int master_id, float x, float y, int state_check,
                                        int state, VOK_Static_Object* reference) const;
    VOK_Static_Object* find_tile_object_of_level(VOK_Tile* tile, int type_code) const;
    // The order of every tile list of two or more objects: the count of such tiles, then per tile its
    // index (y * width + x, rising), its object count and the objects' ids in list order. The order
    // is the list's history (appends, removals that move the last entry into the hole), which a load
    // cannot rebuild from the objects alone; searches that walk the lists depend on it.
    void save_tile_orders(VOK_Data_Out& out) const;
    // Puts each listed tile's objects back in the saved order. A listed tile whose objects are not
    // exactly the saved ones keeps the order the load gave it. Refuses (false, the reader's error
    // set) a count beyond the file, a tile index off the map or not rising, or an object count
    // outside 2..250.
    bool load_tile_orders(VOK_Data_In& in);
    void init_object_pool();
    void free_object_pool();
    VOK_Static_Object** alloc_pool_block(int class_number);
    void release_pool_block(int class_number, VOK_Static_Object** block);
    bool add_pool_chunk(int class_number, int blocks);
    static int pool_class_of(int count);

    // footprints
    bool mark_footprint(int anchor_x, int anchor_y, int x0, int y0, int x1, int y1);
    bool clear_footprint(int x0, int y0, int x1, int y1);
    bool find_footprint_anchor(int x, int y, int* out_x, int* out_y) const;
    bool get_footprint_rect(int x, int y, int* x0, int* y0, int* x1, int* y1) const;
    int register_footprint_shape(int anchor_x, int anchor_y, int x0, int y0, int x1, int y1);
    bool load_footprint_shapes(Byte_Reader& in);
    void write_footprint_shapes(Byte_Writer& out) const;
    void clear_footprint_shapes();

    // tile image cache
    void init_image_cache(VOK_Map_View* owner, uint64_t physical_memory_bytes);
    void init_image_cache(VOK_Map_View* owner);
    VOK_Shape* get_tile_image(VOK_Tile* tile);
    void release_tile_image(VOK_Tile* tile);
    void clear_image_cache();
    void free_image_cache();

    // drawing
    // The tile's objects for the view drawing them (its fog shading switch; none without a view).
    void draw_tile_objects(VOK_Tile* tile, VOK_Draw_Area* area, int screen_x, int screen_y,
                           VOK_Sprite_Draw_List* list, int visibility, VOK_Map_View* view);

    // the grid
    std::vector<VOK_Tile> tiles;
    std::vector<VOK_Tile*> rows; // height + 1 entries, the last pointing at the first tile
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixel_width = 0;
    int32_t pixel_height = 0;
    float width_f = 0.0f;
    float height_f = 0.0f;
    float width_plus_one = 0.0f;
    float height_plus_one = 0.0f;

    // the tables and the tile geometry
    VOK_Tile_Size tile_sizes[19];
    VOK_Terrain_Type terrains[map_terrain_count];
    VOK_Border_Type borders[map_border_count];
    int16_t terrain_count = 0;
    int16_t border_count = 0;
    int16_t tile_width = 64;
    int16_t tile_height = 32;
    int16_t half_tile_height = 16;
    int16_t half_tile_width = 32;
    int16_t elevation_height = 16;
    uint8_t all_explored = 0;
    uint8_t fog_of_war = 1;

    // footprint shape registry: extents key left | up << 8 | right << 16 | down << 24, and per
    // shape its points relative to the anchor
    struct Footprint_Points {
        int32_t capacity = 0;
        std::vector<int32_t> xy; // x, y pairs
    };
    int32_t footprint_count = 0;
    int32_t footprint_capacity = 0;
    std::vector<uint32_t> footprint_extents;
    std::vector<Footprint_Points> footprint_points;

    // owned structures
    VOK_Game_World* world = nullptr;
    std::unique_ptr<VOK_Zone_Map_List> zone_maps;
    std::unique_ptr<VOK_Unified_Visible_Map> unified_visible_map;
    std::unique_ptr<VOK_Tile_Object_Index> tile_object_index;
    std::unique_ptr<VOK_Obstruction_Grid> obstruction_grid;
    std::unique_ptr<VOK_Second_Obstruction_Grid> second_obstruction_grid;
    std::unique_ptr<VOK_Random_Map_Generator> generator;
    VOK_Tile_Pool_Class pool[4];
    uint8_t pool_ready = 0;
    VOK_Tile_Image_Cache image_cache;
    std::unique_ptr<VOK_Copy_Buffer> copy_buffer; // none until the first copy
    // Forces the image cache's size (entries; 0 turns it off); -1 follows the physical memory.
    static int32_t forced_image_cache_size;

  protected:
    // The bodies of the two factories, for derived maps: false when the block or the definitions
    // fail the checks.
    bool read_from_stream(int stream, VOK_Sound* const* sounds, int sound_count, int generator_flag,
                          VOK_Game_World* w);
    void read_from_text(const char* border_file, const char* terrain_file, const char* ignored,
                        int tile_width, int tile_height, int elevation_height, VOK_Sound* const* sounds,
                        int sound_count);
    // The generation protocol (state 3, seeding, the new grid), with run_script_module in the
    // middle for a script map; kind 0 script, 1 numeric.
    bool run_generation(int new_width, int new_height, int kind, const char* script_name, int map_type,
                        int value, int player_count_override = 0);
    // Makes and runs the script module once the grid stands and the generator is seeded; the
    // engine's runs make_script_module(script_name, -1).
    virtual void run_script_module(const char* script_name, int player_count_override);
    template <class Step> void line_walk(int x0, int y0, int x1, int y1, Step step);
    void report_tile(int x, int y);
    bool world_generating() const;

  private:
    std::array<int32_t, 4> block_size_fields_{};
    std::array<float, 4> block_size_floats_{};
    bool has_block_sizes_ = false;
    VOK_Sound* const* text_sounds_ = nullptr;
    int text_sound_count_ = 0;

    void release_tiles();
    bool make_grid(int new_width, int new_height);
    void apply_loaded_tiles();
    // Runs a record reader and, when it accepts the record, apply_loaded_tiles.
    bool read_then_apply(VOK_Record_In& in, bool (*read)(VOK_Map&, VOK_Record_In&));
    VOK_Shape* make_tile_image(int shape);
    bool tile_in_rect(const VOK_Tile* tile, int left, int top, int right, int bottom) const;
};

// Walks the clamped line from (x0, y0) to (x1, y1) in steps of about one tile, ending at its end.
template <class Step> inline void VOK_Map::line_walk(int x0, int y0, int x1, int y1, Step step) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    step(x0, y0);
    const double dx = double(x1 - x0), dy = double(y1 - y0);
    const int n = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    double px = x0, py = y0;
    int last_x = x0, last_y = y0;
    for (int i = 0; i < n; ++i) {
        px += dx / n;
        py += dy / n;
        last_x = static_cast<int>(px);
        last_y = static_cast<int>(py);
        step(last_x, last_y);
    }
    if (last_x != x1 || last_y != y1) step(x1, y1);
}
