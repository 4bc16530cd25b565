#pragma once
// Which tiles a unit bound by one terrain restriction table can stand on, how they connect, and the
// tile search: a hierarchical best-first search over the largest connected cells of a four-level
// pyramid (tiles, 2x2, 4x4, 8x8), laid out as a waypoint list of tile centres.
// A tile is open when its terrain's float is above 0 (terrains past the table are closed) and the
// ground grid's cell word has no blocked bit (16384). Tile queries outside the map answer "closed".
// One thread: a map must not be updated while a search or a band trace runs on it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Game_World;
class VOK_Master_Static_Object;
class VOK_Obstruction_Grid;
class VOK_Player;
class VOK_Waypoint_List;

// What a passability map reads of the map: its size, the terrain number of every tile (row-major) and
// the ground grid's cell words. The arrays stay the map's and must outlive the passability maps.
struct VOK_Map_Terrain_View {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* terrain = nullptr;
    // bytes from one tile's terrain number to the next (1 for a plain array, the tile record's size
    // when terrain points into the map's tiles)
    size_t terrain_stride = 1;
    VOK_Obstruction_Grid* grid = nullptr; // the ground grid; null: no object blocks a tile
    // Wall runs avoid tiles beside objects of classes 29 and 30: true when one stands on the tile.
    bool (*has_wall_object)(void* data, int32_t x, int32_t y) = nullptr;
    void* data = nullptr;
};

// A straight run of tiles that helps close a ring around a player's home.
struct VOK_Wall_Run {
    int32_t length = 0; // tiles
    uint8_t open = 0;   // the run's tiles are open tiles
    int32_t start_x = 0, start_y = 0, end_x = 0, end_y = 0;
};

// One player's runs, the newest first.
struct VOK_Wall_Run_List {
    int32_t count = 0;
    std::vector<VOK_Wall_Run> runs;
};

// A tile search rectangle in tiles (inclusive), closed for one search.
struct VOK_Tile_Rect {
    int32_t x0, y0, x1, y1;
};

class VOK_Passability_Map {
  public:
    // find_path results
    static constexpr int32_t path_outside = 0;
    static constexpr int32_t path_complete = 1;
    static constexpr int32_t path_partial = 2;
    static constexpr int32_t path_none = 3;
    // exits and search marks
    static constexpr uint8_t exit_north = 1, exit_west = 2, exit_east = 4, exit_south = 8;
    static constexpr uint8_t mark_opened = 16, mark_closed = 32;
    static constexpr uint8_t state_goal = 16, state_node = 32, state_split = 64;

    struct Cell {
        uint8_t exits = 0;
        uint8_t state = 0;
    };

    // Copies the floats and computes every cell. A map of size 0 holds no tiles and finds nothing.
    VOK_Passability_Map(VOK_Game_World* world, const float* floats, int32_t count,
                        const VOK_Map_Terrain_View& view);
    ~VOK_Passability_Map();
    VOK_Passability_Map(const VOK_Passability_Map&) = delete;
    VOK_Passability_Map& operator=(const VOK_Passability_Map&) = delete;

    // Recomputes the tiles of the rectangle grown by one, and the 8x8 blocks that hold them.
    void update_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The tile search: 1 complete, 2 partial (to the explored node nearest the goal), 3 no path (list
    // emptied), 0 a start or goal outside the map (list untouched). A tile counts as arrived when its
    // distance to the goal point, less reach per axis, is within range + 0.5. The rectangles are closed
    // for this search only. The reserved value is ignored.
    int32_t find_path(VOK_Waypoint_List* path, float from_x, float from_y, float to_x, float to_y,
                      float reach, float range, int32_t reserved, int32_t rectangle_count,
                      const VOK_Tile_Rect* rectangles);
    // The point nearest the goal on the route that stands on a tile with exits; false when none.
    bool find_reachable_point(float from_x, float from_y, float to_x, float to_y, float* out_x, float* out_y);
    // Each player's wall runs between the inner and outer distance from its home tile, one list per
    // player slot (slot 0, slots above 8 and homes outside the map stay empty).
    std::vector<VOK_Wall_Run_List> get_player_wall_runs(int32_t inner, int32_t outer, bool trim,
                                                        VOK_Player* const* players, int32_t player_count);
    // True when no neighbour inside the map has exits.
    bool is_enclosed_tile(int32_t x, int32_t y) const;
    // True when the tile has no exits (and outside the map).
    bool is_closed_tile(int32_t x, int32_t y) const;

    // read access
    bool same_table(const float* floats, int32_t count) const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // A cell of level 0..3; null outside the level.
    const Cell* cell(int32_t level, int32_t x, int32_t y) const;
    // The search node that holds the tile (the first cell from level 3 down marked as a node).
    const Cell* node_of_tile(int32_t x, int32_t y, int32_t* out_level) const;

  private:
    struct Node {
        Cell* cell;
        int32_t cx, cy, level;
        int32_t rx, ry;
        float f, g;
        Node* next;
        Node* parent;
        uint8_t side;
        uint8_t turned;
        uint32_t order; // rises with every node opened in a search: among equal estimates the newest first
    };

    Cell* cell_at(int32_t level, int32_t x, int32_t y);
    bool tile_open(int32_t x, int32_t y) const;
    uint8_t tile_exits(int32_t x, int32_t y) const;
    void recompute(int32_t level, int32_t x, int32_t y);
    Cell* node_cell_of_tile(int32_t x, int32_t y, int32_t* level, int32_t* cx, int32_t* cy);
    void mark_rectangles(int32_t count, const VOK_Tile_Rect* rects, bool close);
    void mark_nodes_in(int32_t level, int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       bool close);
    Node* new_node();
    void push_open(Node* n);
    Node* pop_open();
    Node* search(Cell* start, int32_t level, int32_t cx, int32_t cy, int32_t sx, int32_t sy, bool* found);
    Node* expand(int32_t level, int32_t x, int32_t y, uint8_t side, Node* from);
    void lay_path(VOK_Waypoint_List* path, Node* n, int32_t result, float from_x, float from_y, float to_x,
                  float to_y);
    void edge_span(const Node* n, int32_t& line, int32_t& first, int32_t& size) const;
    bool edge_candidate(const Node* n, int32_t line, int32_t t) const;
    void edge_tile(const Node* n, int32_t& tx, int32_t& ty) const;
    void crossing_tile(const Node* n, int32_t cx, int32_t cy, int32_t bx, int32_t by, int32_t& tx,
                       int32_t& ty) const;
    void release_nodes();
    // wall runs
    void band_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t band, uint8_t bit);
    bool tile_float_open(int32_t x, int32_t y) const;

    VOK_Game_World* world_;
    VOK_Map_Terrain_View view_;
    std::vector<float> floats_;
    std::vector<Cell> levels_[4]; // column-major: x * level height + y
    int32_t level_w_[4] = {}, level_h_[4] = {};
    int32_t width_ = 0, height_ = 0;
    int32_t work_[4] = {};
    int32_t goal_x_ = 0, goal_y_ = 0;
    // search nodes: storage, lists
    std::vector<std::unique_ptr<Node[]>> node_blocks_;
    // Nodes waiting, a binary heap by estimate and then newest first: the order of a list sorted by
    // estimate into which each node goes before the first whose estimate is not below its own.
    struct Open_Entry {
        uint64_t key; // estimate, then newest first: lowest taken first
        Node* node;
    };
    std::vector<Open_Entry> open_;
    uint32_t next_order_ = 0;
    Node* closed_ = nullptr;
    Node* free_ = nullptr;
    Node* best_ = nullptr;
    float best_estimate_ = 0.0f;
    std::vector<Cell*> goal_marked_;
    // wall runs: per-tile bytes, x * height + y
    std::vector<uint8_t> visited_, line_;
};

// The world's passability maps, one per distinct terrain restriction table, kept up to date through
// the ground grid's change callback.
class VOK_Passability_Map_List {
  public:
    VOK_Passability_Map_List(VOK_Game_World* world, const VOK_Map_Terrain_View& view);
    // Deletes the maps and turns the grid's callback into a no-op.
    ~VOK_Passability_Map_List();
    // Forgets the grid, for an owner whose map (and grid) may already be gone: the destructor then
    // leaves it alone.
    void detach_grid() { view_.grid = nullptr; }
    // The ground grid the maps read (and whose changes they follow).
    const VOK_Obstruction_Grid* grid() const { return view_.grid; }
    VOK_Passability_Map_List(const VOK_Passability_Map_List&) = delete;
    VOK_Passability_Map_List& operator=(const VOK_Passability_Map_List&) = delete;

    // The world's terrain restriction tables, indexed by a master type's terrain_restriction; they stay
    // the world's. Until set, find_map finds nothing and add_map adds nothing.
    void set_terrain_tables(const std::vector<std::vector<float>>* tables) { tables_ = tables; }
    // The map for the master type's terrain restriction table; null for a null master, a missing table,
    // an empty one or when no map was built for an equal table.
    VOK_Passability_Map* find_map(const VOK_Master_Static_Object* master) const;
    // add_table with the master type's table; nothing for a null master or a missing table.
    void add_map(const VOK_Master_Static_Object* master);
    // The map built for an equal table (same count, every float equal); null for none.
    VOK_Passability_Map* find_table(const float* floats, int32_t count) const;
    // Adds a map for the table unless one exists; nothing for a null table or a count of 0.
    void add_table(const float* floats, int32_t count);
    // The grid's change callback: updates every map of the list; nothing without a list.
    static void on_grid_change(void* list, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    int32_t count() const { return static_cast<int32_t>(maps_.size()); }
    VOK_Passability_Map* map(int32_t i) const { return maps_[i].get(); }

  private:
    const std::vector<float>* table_of(const VOK_Master_Static_Object* master) const;

    std::vector<std::unique_ptr<VOK_Passability_Map>> maps_;
    const std::vector<std::vector<float>>* tables_ = nullptr;
    VOK_Game_World* world_;
    VOK_Map_Terrain_View view_;
};
