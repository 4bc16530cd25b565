#pragma once
// The tile-grid path finder: a best-first search over the eight neighbours of each tile, steps costing
// 16 straight and 23 diagonal (sixteenths of a tile), a turn penalty of 1, an octile heuristic and a
// budget on the tiles expanded. Each step is tested against the obstruction grid's cell words, the
// objects standing on the tiles and the special rules (allied gates, extra passable terrains, walls of
// a named type walked through). The route is a waypoint list of tile centres at its corners.
// Beside it, the path choice (tile search on the unit's passability map, then the grid search) and
// the budget setting. Each world owns one (VOK_Game_World::path_finder), so that two worlds in one
// process never share a search; all storage is sized for the largest map (255 x 255) and a search
// allocates nothing. One thread, not reentrant.
// Lengths of this finder are in sixteenths of a tile; the tile search's are in tiles.
#include "Engine/map/waypoint_list.h"

#include <cstdint>
#include <memory>

class VOK_Game_World;
class VOK_Map;
class VOK_Obstruction_Grid;
class VOK_Passability_Map;
class VOK_Player;
class VOK_Static_Object;
struct VOK_Tile_Rect;

class VOK_Path_Finder {
  public:
    static constexpr int32_t max_side = 255;
    static constexpr int32_t tile_count = max_side * max_side;
    static constexpr int32_t expansion_cap = 20000;
    // 1 start + 8 from the start + 5 from each of 20,000 further expansions + the best tile at the
    // end, after the sentinel, and an end marker after the last entry: tiles are pushed again when
    // their key improves.
    static constexpr int32_t open_capacity = 1 + 1 + 8 + 5 * expansion_cap + 1 + 1;
    static constexpr int32_t max_ignore = 255;
    static constexpr int32_t max_collected = 128;

    // What the finder asks of the world and the map; every hook may be left null (no objects, no
    // terrain numbers, world time 0 ...).
    struct World_Hooks {
        void* data = nullptr;
        VOK_Static_Object* (*get_object)(void* data, int32_t id) = nullptr;
        // The objects standing on a tile (up to capacity, in the map's order); their count.
        int32_t (*objects_on_tile)(void* data, int32_t x, int32_t y, VOK_Static_Object** out,
                                   int32_t capacity) = nullptr;
        // The anchor tile of the footprint that holds (x, y); false when the tile is in none.
        bool (*find_footprint_anchor)(void* data, int32_t x, int32_t y, int32_t* ax, int32_t* ay) = nullptr;
        // The tile's terrain number on the map.
        int32_t (*terrain_at)(void* data, int32_t x, int32_t y) = nullptr;
        // The world's terrain restriction table of the number; null for none.
        const float* (*terrain_table)(void* data, int32_t restriction, int32_t* count) = nullptr;
        uint32_t (*world_time)(void* data) = nullptr;
        // Ids the unit's search may walk through beside its own and its target's: its formation's
        // other members, or else the moving objects of its id list. Their count (at most capacity).
        int32_t (*moving_companions)(void* data, VOK_Static_Object* unit, int32_t* out,
                                     int32_t capacity) = nullptr;
        // True for a computer player: its units search with the base budget.
        bool (*is_computer_player)(void* data, const VOK_Player* player) = nullptr;
        // The unit's passability map (tile search); null for none.
        VOK_Passability_Map* (*passability_map)(void* data, VOK_Static_Object* unit) = nullptr;
    };

    VOK_Path_Finder();
    virtual ~VOK_Path_Finder();
    VOK_Path_Finder(const VOK_Path_Finder&) = delete;
    VOK_Path_Finder& operator=(const VOK_Path_Finder&) = delete;

    // life
    // Takes the size from the map when given, else from the arguments, and clears every grid. A side
    // below 1 or above 255 is refused (0): searches then answer 0 until a valid map is set. Without
    // hooks set, a given map answers the tile questions (objects, terrain numbers, footprints).
    int init_for_map(int32_t width, int32_t height, VOK_Map* map, VOK_Game_World* world);
    void set_hooks(const World_Hooks& hooks) { hooks_ = hooks; }
    // Whether the hooks answer for this owner (their data pointer).
    bool hooked_to(const void* owner) const { return owner && hooks_.data == owner; }
    // The grids searched: the ground grid (cell words) and the second grid; without them, those of the
    // map given to init_for_map (none without a map).
    void set_grids(VOK_Obstruction_Grid* ground, VOK_Obstruction_Grid* second) {
        ground_ = ground, second_ = second, own_grids_ = true;
    }
    // Back to the grids of the map given to init_for_map.
    void use_map_grids() { ground_ = second_ = nullptr, own_grids_ = false; }

    // searches
    // The grid search from tile to tile: 1 with the route in the list (when given), 0 with the route
    // to the tile nearest the goal, or 0 with an empty list for bad input. out_length: the route's
    // cost (sixteenths of a tile), or the best tile's heuristic when the goal was not reached.
    int find_path(int32_t start_x, int32_t start_y, int32_t goal_x, int32_t goal_y, VOK_Static_Object* unit,
                  float range, int32_t target_id, float* out_length, int32_t owner, int32_t obstruction_type,
                  VOK_Waypoint_List* list, uint8_t stop_in_range);
    // Writes the route to the heap root; 0 without a list or when a point cannot be inserted.
    int build_path(VOK_Static_Object* unit, int32_t start_x, int32_t start_y, VOK_Waypoint_List* list,
                   int32_t owner, int32_t obstruction_type);
    // 1 when an object on the tile of that obstruction layer, with a height and not ignored, blocks.
    int tile_has_blocker(int32_t x, int32_t y, const int32_t* ignore, int32_t ignore_count, int32_t layer);
    // Empties ids, then appends the collected obstruction ids, the last collected first, each once.
    void get_collected_objects(int32_t* ids, int32_t* count, int32_t capacity) const;

    // path choice
    int can_path(VOK_Static_Object* unit, int32_t target_id, XYZPoint from, XYZPoint to, float range,
                 float* out_length, int32_t owner, int32_t obstruction_type, uint8_t tile_search,
                 uint8_t stop_in_range, uint8_t reuse);
    int find_unit_path(VOK_Static_Object* unit, float* out_length, float from_x, float from_y, float to_x,
                       float to_y, float range, int32_t owner, int32_t obstruction_type,
                       VOK_Waypoint_List* list, uint8_t tile_search, VOK_Static_Object* target,
                       int32_t rectangle_count, const VOK_Tile_Rect* rectangles);
    int request_path(VOK_Static_Object* unit, VOK_Static_Object* target, XYZPoint from, XYZPoint to,
                     float range, float* out_length, int32_t owner, int32_t obstruction_type,
                     int32_t rectangle_count, const VOK_Tile_Rect* rectangles, VOK_Waypoint_List* list);
    int find_unit_path_simple(VOK_Static_Object* unit, float* out_length, float from_x, float from_y,
                              float to_x, float to_y, float range, int32_t owner, int32_t obstruction_type,
                              uint8_t tile_search);

    // budget
    // 1 gives 5000, 2 gives 7500, any other level 2500. Human players' searches expand up to budget
    // percent of the straight distance; computer players' always base_budget.
    void set_budget_level(int32_t level);
    static constexpr int32_t base_budget = 2500;
    int32_t budget = base_budget;

    // Terrain numbers passable for one search (-1 empty); the caller sets them back to -1 after.
    int32_t extra_passable[5] = {-1, -1, -1, -1, -1};

    // The world's object of the id (null without one) and the world time, through the hooks.
    VOK_Static_Object* lookup_object(int32_t id) const {
        return hooks_.get_object ? hooks_.get_object(hooks_.data, id) : nullptr;
    }
    uint32_t world_time() const { return hooks_.world_time ? hooks_.world_time(hooks_.data) : 0; }
    // The world's objects on a tile and its footprints (the obstruction grids' searches ask them too).
    bool find_footprint_anchor(int32_t x, int32_t y, int32_t* ax, int32_t* ay) const {
        return hooks_.find_footprint_anchor && hooks_.find_footprint_anchor(hooks_.data, x, y, ax, ay);
    }
    int32_t objects_on_tile(int32_t x, int32_t y, VOK_Static_Object** out, int32_t capacity) const {
        return hooks_.objects_on_tile ? hooks_.objects_on_tile(hooks_.data, x, y, out, capacity) : 0;
    }

    // read access
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint8_t search_stamp() const { return stamp_; }
    // Tiles expanded by the last search.
    int32_t expanded_count() const { return expanded_; }
    int32_t open_count() const { return open_count_; }
    uint8_t visit_byte(int32_t x, int32_t y) const { return tiles_[x * max_side + y].visit; }
    // The octile distance in sixteenths of a tile.
    static int32_t octile(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // trunc(i * 1.4142f * 16 + 0.5) for i 0..255.
    static int32_t diagonal_cost(int32_t i);

  private:
    struct Open_Entry {
        uint8_t x, y;
        int32_t key;
    };
    // What a search keeps per tile, side by side so that a neighbour costs one cache line: the key
    // (valid only where the visit byte carries the search stamp), the visit byte (stamp and the
    // direction entered by), the blocker answer (stamp + 1 no blocker, + 2 a blocker) and whether the
    // tile is clear for this search (stamp + 1: no terrain or occupied bit of the search's masks and no
    // blocker, so that a step onto it, or past it as a corner, needs no further test; + 2 otherwise), and
    // what stands on it as the search's walk-through type sees it (stamp + one of the kind_ values).
    struct Tile_State {
        int32_t cost;
        uint8_t visit;
        uint8_t blocker;
        uint8_t clear;
        uint8_t kind;
    };
    static constexpr uint8_t kind_empty = 1, kind_with_type = 2, kind_without_type = 3;
    struct Search; // per-search settings

    void clear_grids();
    void clear_visits();
    void heap_push(uint8_t x, uint8_t y, int32_t key);
    void heap_pop();
    bool step_allowed(const Search& s, int32_t tx, int32_t ty, int32_t nx, int32_t ny, int32_t d,
                      bool goal_neighbour);
    bool has_blocker(const Search& s, int32_t x, int32_t y);
    bool tile_clear(const Search& s, int32_t x, int32_t y);
    bool tiles_hold_only_type(const Search& s, int32_t nx, int32_t ny);
    // Whether objects stand on the tile and whether one is of the type (and owner); kept per tile under
    // the search stamp for the search's type and owner.
    uint8_t tile_kind(int32_t x, int32_t y, int32_t owner, int32_t type);
    int32_t cell_at(int32_t x, int32_t y) const;
    VOK_Obstruction_Grid* grid_for(const VOK_Static_Object* unit) const;
    VOK_Obstruction_Grid* ground_grid() const;
    VOK_Obstruction_Grid* second_grid() const;
    VOK_Passability_Map* passability_map_of(VOK_Static_Object* unit);
    float edge_distance(const VOK_Static_Object* a, const VOK_Static_Object* b) const;

    int32_t width_ = max_side, height_ = max_side;
    bool map_valid_ = true;
    VOK_Map* map_ = nullptr;
    VOK_Game_World* world_ = nullptr;
    std::unique_ptr<Tile_State[]> tiles_;
    std::unique_ptr<Open_Entry[]> open_;
    int32_t open_count_ = 0;
    uint8_t stamp_ = 240;
    int32_t collected_count_ = 0;
    int32_t collected_[max_collected] = {};
    int32_t expanded_ = 0;
    World_Hooks hooks_;
    VOK_Obstruction_Grid* ground_ = nullptr;
    VOK_Obstruction_Grid* second_ = nullptr;
    bool own_grids_ = false;
    // Set while a search runs: its build_path may use the per-tile answers of tile_kind.
    bool in_search_ = false;
};
