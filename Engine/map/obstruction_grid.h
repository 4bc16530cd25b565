#pragma once
// Where the objects of one map block movement. Two things are kept over the map:
// - the outlines of blocking objects (rectangles and circles in tile units, pooled records) in a loose
//   quadtree: each shape sits in the deepest square cell that holds its whole box, so a query searches
//   the chain of cells above its own box and the cells below it that the box covers;
// - one cell word per tile (ground grid only): terrain class in the low byte, a tile-mark bit, and the
//   class and owner of an object that blocks the tile as a whole. The passability maps read these words
//   and hear of every change through the change callback.
// Coordinates are tile units as float: tile (x, y) covers [x, x + 1) by [y, y + 1). A grid covers maps
// whose larger side is 4 to 255 tiles with at least 8 tiles; `build` refuses any other size, and a grid
// that is not built answers every blocking query with "blocked".
// Queries never allocate. One thread; a query must not start another query on the same grid from within
// itself (for instance from an object's is_passable_for), since the query state is the grid's.
#include "Engine/map/shape_pool.h"
#include "Engine/map/waypoint_list.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;
class VOK_Obstruction_Path_Finder;
class VOK_Path_Finder;
class VOK_Static_Object;

// Where a query records the points at which the query segment crosses a shape's sides.
struct VOK_Crossing_Entry {
    VOK_Obstruction_Shape* shape = nullptr;
    int32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// An open edit of one object's outline chain. The caller may append shapes taken from the grid's pool
// (owner set to the object, dirty set) to `shapes` between open_chain_edit and commit_chain_edit.
struct VOK_Chain_Edit {
    VOK_Static_Object* object = nullptr; // null while the record is free
    std::vector<VOK_Obstruction_Shape*> shapes;
};

// A debug line in screen pixels.
struct VOK_Debug_Line {
    int32_t x0, y0, x1, y1;
};

class VOK_Obstruction_Grid {
  public:
    // cell word bits
    static constexpr int32_t cell_terrain_mask = 127;
    static constexpr int32_t cell_tile_mark = 128;
    static constexpr int32_t cell_blocked = 16384;
    static constexpr int32_t cell_class_5 = 32768;
    // query flags
    static constexpr int32_t query_record_crossings = 16;
    static constexpr int32_t query_point = 32;
    static constexpr int32_t query_restrict_marked = 64;
    static constexpr int32_t no_player_filter = -2;
    // debug lines
    static constexpr int32_t debug_list_count = 8;
    static constexpr int32_t debug_list_room = 1024; // a list takes at most room - 1 lines
    static constexpr int32_t chain_edit_count = 16;

    // Told of every change of cell words with the changed tile rectangle (inclusive).
    using Change_Callback = void (*)(void* data, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The map's footprint marks for objects of obstruction kind 10, and its map-to-screen conversion.
    struct Map_Hooks {
        void* data = nullptr;
        void (*mark_footprint)(void* data, int32_t ax, int32_t ay, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1) = nullptr;
        void (*clear_footprint)(void* data, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = nullptr;
        // absolute screen point of a map point
        void (*map_to_screen)(void* data, float x, float y, int32_t& sx, int32_t& sy) = nullptr;
        // the same with the view's scroll origin subtracted
        void (*map_to_view)(void* data, float x, float y, int32_t& sx, int32_t& sy) = nullptr;
        // Enters a primitive of point_count points (x, y pairs) into the world view's draw list at the
        // row and level, passing a and b through; false when the list refuses it.
        bool (*add_primitive)(void* data, int32_t kind, int32_t row, const int16_t* points,
                              int32_t point_count, int32_t level, int32_t a, int32_t b) = nullptr;
    };

    VOK_Obstruction_Grid();
    virtual ~VOK_Obstruction_Grid();
    VOK_Obstruction_Grid(const VOK_Obstruction_Grid&) = delete;
    VOK_Obstruction_Grid& operator=(const VOK_Obstruction_Grid&) = delete;

    // life
    // Sets the grid up for a map of width x height tiles; false (nothing built) for a size outside the
    // grid's range or a grid already built.
    virtual bool build(VOK_Game_World* world, int32_t width, int32_t height);
    bool build(int32_t width, int32_t height) { return build(nullptr, width, height); }
    virtual void release();
    // Sets every tile's terrain class from its terrain number (width x height numbers, row-major, stride
    // bytes apart: 1 for a plain array, the tile record's size for the map's tiles); terrains above 54
    // are class 4. False when the grid is not built or fewer than width x height numbers are given.
    virtual bool load_terrain_classes(const uint8_t* terrains, int32_t count, size_t stride = 1);

    // tile marks: impassable terrain as square shapes, for the outline path finder
    virtual void clear_tile_marks();
    virtual void mark_tile(int32_t x, int32_t y);
    virtual bool mark_impassable_tiles(float x0, float y0, float x1, float y1, int32_t terrain_mask);
    // Union of the classes of terrains 0..31 whose float is above 0; floats past count read 0.
    virtual int32_t get_terrain_mask(const float* floats, int32_t count) const;

    // cell words; both clamp the rectangle to the map and tell the change callback
    virtual bool block_tiles(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t obstruction_class,
                             int32_t player_number, VOK_Static_Object* object);
    virtual bool unblock_tiles(int32_t x0, int32_t y0, int32_t x1, int32_t y1, VOK_Static_Object* object);

    // The blocked part of every cell word (bits 8 to 31: class, blocked bit, owner) as a saved game
    // keeps it. A kind-1 or kind-2 object that moves blocks each tile it is added on and unblocks none
    // of them, so the words hold a history that the objects' positions alone cannot give back. The
    // block: width and height (0 and 0 without cell words), a run count, then per run its length and
    // its blocked part, row-major. The terrain classes and tile marks are not saved: the map gives the
    // first and every search clears the second.
    void save_tile_blocks(VOK_Data_Out& out) const;
    // Reads such a block into the cell words (keeping their low bytes) and tells the change callback
    // about the whole map. False, with the input failed and nothing changed, for a block of another
    // size, runs that do not cover the map exactly or a run that sets low-byte bits.
    bool load_tile_blocks(VOK_Data_In& in);

    // objects
    // Inserts the object's outline or moves it to the object's position (and blocks its tiles for
    // kinds 1, 2 and 10). False for kind 0, class 0 or a kind other than 1, 2, 3, 5 and 10.
    virtual bool add_object(VOK_Static_Object* object);
    virtual bool remove_object(VOK_Static_Object* object);
    // Replaces the mark bits (4..7) of the object's outline.
    virtual void set_object_marks(VOK_Static_Object* object, uint8_t bits);

    // outline chains
    virtual bool open_chain_edit(VOK_Static_Object* object, VOK_Chain_Edit** out);
    virtual bool mark_chain_dirty(VOK_Chain_Edit* record, int32_t first, int32_t count);
    virtual bool remove_chain_entries(VOK_Chain_Edit* record, int32_t first, int32_t count);
    virtual bool remove_object_chain(VOK_Static_Object* object);
    virtual void clear_chain_edit(VOK_Chain_Edit* record);
    virtual bool commit_chain_edit(VOK_Chain_Edit* record);

    // queries
    // Fills shapes with what the segment (or the point (x0, y0) with flag 32) touches, border squares
    // first where the box leaves the map (they stand for all that lies out there: shapes wholly past the
    // right or bottom edge are not searched); true when the array became full (the search stopped there).
    virtual bool collect_shapes(float x0, float y0, float x1, float y1, int32_t flags, int32_t* out_count,
                                VOK_Obstruction_Shape** shapes, int32_t capacity, int32_t player_filter,
                                const int32_t* ids, int32_t id_count);
    // True when the segment (or the point) touches a shape or leaves the map.
    virtual bool is_blocked(float x0, float y0, float x1, float y1, int32_t flags, int32_t player_filter,
                            const int32_t* ids, int32_t id_count);
    virtual bool set_ignore_list(bool enable, const int32_t* ids, int32_t count);
    virtual void set_crossing_list(VOK_Crossing_Entry* entries, int32_t* counter, int32_t capacity);
    virtual void set_margin(bool enable, float margin);
    virtual void remove_shape(VOK_Obstruction_Shape* shape);

    // checksums
    virtual uint32_t get_cell_checksum() const;
    virtual uint32_t get_shape_checksum() const;
    // Draws the outline as a debug primitive in the world view at the row, level 11 - lift, lifted by lift
    // pixels; false for shapes other than rectangles and circles, without a draw list, or when refused.
    virtual bool draw_shape(const VOK_Obstruction_Shape* shape, int32_t row, int32_t a, int32_t b,
                            int32_t lift);

    // debug aids
    virtual bool get_margin(float* out_margin) const;
    virtual void add_map_debug_line(float x0, float y0, float x1, float y1, int32_t colour, int32_t list);
    virtual void add_debug_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, int32_t list);
    virtual void clear_debug_lines(int32_t list);
    virtual void set_change_callback(Change_Callback callback, void* data);
    virtual void reset();

    // building blocks of the queries
    virtual bool collect_in_cell(int32_t cell, int32_t flags, int32_t* out_count,
                                 VOK_Obstruction_Shape** shapes, int32_t capacity, const int32_t* ids,
                                 int32_t id_count);
    virtual bool test_segment(float a, float b, float c, float d, VOK_Obstruction_Shape* shape);
    virtual bool test_shape_segment(VOK_Obstruction_Shape* shape);
    virtual bool test_rectangle_fully(VOK_Obstruction_Shape* shape);
    virtual bool test_circle_fully(VOK_Obstruction_Shape* shape);
    virtual bool record_crossing(VOK_Obstruction_Shape* shape, float x, float y);
    virtual bool collect_in_cell_at_point(int32_t cell, int32_t flags, int32_t* out_count,
                                          VOK_Obstruction_Shape** shapes, int32_t capacity,
                                          const int32_t* ids, int32_t id_count);
    virtual bool is_blocked_in_cell(int32_t cell, int32_t flags, const int32_t* ids, int32_t id_count,
                                    bool point_query);
    virtual bool test_rectangle(VOK_Obstruction_Shape* shape);
    virtual bool test_circle(VOK_Obstruction_Shape* shape);
    virtual void add_border_squares(float x0, float y0, float x1, float y1, int32_t* out_count,
                                    VOK_Obstruction_Shape** shapes, int32_t capacity);

    // path finding
    // The short-route search around outlines from point to point with the unit's radius (ignore ids
    // and blockers as the grid's queries take them, the terrain restriction table for the impassable
    // tiles): 0 already in range, 1 complete, 2 partial, 3 no route, 4 bad input (no list, ids
    // missing for a count, a point outside the map). The list is emptied first.
    int32_t find_path(XYZPoint from, XYZPoint to, float radius, float range, int32_t target_id,
                      const int32_t* ignore, int32_t ignore_count, const int32_t* blockers,
                      int32_t blocker_count, VOK_Waypoint_List* list, const float* table, int32_t table_count,
                      uint8_t reuse, int32_t player_number);
    // The finder behind find_path; null before the first search.
    const VOK_Obstruction_Path_Finder* outline_finder() const { return path_finder_.get(); }
    // Forgets the finder's cached obstruction rectangle, so that its next search collects them again.
    void invalidate_finder_area();
    // What the outline search asks of the world (objects by id and on a tile, footprints, the world
    // time) goes through a grid path finder's hooks: the one given here, else the grid's world's;
    // without either it finds no objects.
    void set_world_queries(const VOK_Path_Finder* finder) { queries_ = finder; }
    const VOK_Path_Finder* world_queries() const;

    // the map's services (footprints, screen conversion); none by default
    void set_map_hooks(const Map_Hooks& hooks) { hooks_ = hooks; }

    // read access
    bool is_built() const { return built_; }
    VOK_Game_World* world() const { return world_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Cell words, width x height row-major; null for the second grid and before build.
    const int32_t* cells() const { return cells_.empty() ? nullptr : cells_.data(); }
    // A tile's cell word; 0 outside the map or without cell words.
    int32_t cell_word(int32_t x, int32_t y) const;
    int32_t tile_mark_count() const { return tile_mark_count_; }
    int32_t level_count() const { return level_count_; }
    int32_t quadtree_cell_count() const { return static_cast<int32_t>(quadtree_.size()); }
    int32_t level_cell_size(int32_t level) const;
    int32_t quadtree_cell_entries(int32_t cell) const;
    VOK_Obstruction_Shape* quadtree_cell_entry(int32_t cell, int32_t slot) const;
    // The deepest cell that holds the whole box (the placing rule); -1 when not built.
    int32_t cell_for_box(float min_x, float min_y, float max_x, float max_y) const;
    VOK_Shape_Pool* shape_pool() const { return pool_.get(); }
    int32_t debug_line_count(int32_t list) const;
    const VOK_Debug_Line* debug_lines(int32_t list) const;
    const int32_t* debug_colours(int32_t list) const;
    // The terrain class (1, 2 or 4) of a terrain number; 4 above 54.
    static int32_t terrain_class(int32_t terrain);

  protected:
    // A cell's list keeps each shape's bounds beside its pointer, so that the box test of a query reads
    // one array; refresh_bounds keeps them equal to the shapes' geometry.
    struct Cell_Entry {
        float min_x, min_y, max_x, max_y;
        VOK_Obstruction_Shape* shape;
    };
    struct Level {
        int32_t number = -1;
        int32_t shift = -1;
        int32_t size = 0;
        int32_t first = -1;
    };
    // The state of the query that runs; reset before each query.
    struct Query {
        float sx = 0, sy = 0, ex = 0, ey = 0;                     // segment
        float min_x = 0, min_y = 0, max_x = 0, max_y = 0;         // box, not grown
        float s_min_x = 0, s_min_y = 0, s_max_x = 0, s_max_y = 0; // current shape's bounds, grown
        int32_t player_filter = no_player_filter;
        bool record_crossings = false;
        bool restrict_marked = false;
    };

    bool build_common(VOK_Game_World* world, int32_t width, int32_t height, bool with_cells);
    void release_common();
    void place_shape(VOK_Obstruction_Shape* shape, float min_x, float min_y, float max_x, float max_y);
    void take_out_of_cell(VOK_Obstruction_Shape* shape);
    // Enters the shape into the cell's list at its place in id order.
    void insert_into_cell(int32_t cell, VOK_Obstruction_Shape* shape, float min_x, float min_y, float max_x,
                          float max_y);
    void refresh_bounds(const VOK_Obstruction_Shape* shape);
    // The box test against the cached bounds grown by the margin: the query box and margin held in
    // locals for the scan of one cell.
    struct Query_Box {
        float m, x0, y0, x1, y1;
        explicit Query_Box(const VOK_Obstruction_Grid& g)
            : m(g.margin_on_ ? g.margin_ : 0.0f), x0(g.q_.min_x), y0(g.q_.min_y), x1(g.q_.max_x),
              y1(g.q_.max_y) {}
        bool overlaps(const Cell_Entry& e) const {
            return !(e.max_x + m < x0 || e.min_x - m > x1 || e.max_y + m < y0 || e.min_y - m > y1);
        }
        // The first entry from e on that overlaps, or end.
        const Cell_Entry* next_overlap(const Cell_Entry* e, const Cell_Entry* end) const {
            const Query_Box b = *this;
            while (e != end && !b.overlaps(*e))
                ++e;
            return e;
        }
    };
    int32_t level_for(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    int32_t clamp_to_tree(int32_t v) const;
    // The filters the per-cell searches share: true when the shape is active, not a marked moving
    // shape left out by the query, not ignored, and not passable for the query's player.
    bool shape_candidate(const Cell_Entry& e, const int32_t* ids, int32_t id_count);
    // Takes a query's segment (a point with query_point), player filter and flags into q_; returns
    // whether it is a point query.
    bool begin_query(float x0, float y0, float x1, float y1, int32_t flags, int32_t player_filter);
    // Integer box of the grown query box, and its level.
    void query_cells(int32_t& a, int32_t& b, int32_t& c, int32_t& d, int32_t& k) const;
    bool box_test(VOK_Obstruction_Shape* shape, bool fully);
    bool tell_change(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    bool accepts_kind(int32_t kind) const;

    bool built_ = false;
    VOK_Game_World* world_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    float width_f_ = 0.0f, height_f_ = 0.0f;
    std::vector<int32_t> cells_;
    int32_t tile_mark_count_ = 0;
    std::vector<VOK_Debug_Line> debug_lines_[debug_list_count];
    std::vector<int32_t> debug_colours_[debug_list_count];
    int32_t debug_counts_[debug_list_count] = {};
    int32_t level_count_ = 0;
    int32_t tree_size_ = 0; // l: the root cell's side in tiles
    // Each cell's list is kept in id order (shapes of one id in the order they came), whatever order
    // the shapes were inserted or moved in: a grid rebuilt from the objects of a loaded game then
    // lists and answers exactly as the grid of the world that saved it. The queries scan the cells in
    // a fixed order, so which shape comes first, and which ones fit in a full result array, follows
    // from the shapes alone.
    std::vector<std::vector<Cell_Entry>> quadtree_;
    // Per cell, two boxes that hold the bounds of every entry (grown, never shrunk until the cell empties):
    // one for the shapes across the cell's vertical middle, one for the rest. A shape sits above the
    // deepest level only because it crosses a middle line of its cell, so both boxes stay narrow and a
    // query far from the lines skips the cell without reading its list.
    struct Cell_Bounds {
        float min_x, min_y, max_x, max_y;
    };
    std::vector<Cell_Bounds> cell_bounds_; // two per cell
    std::vector<float> cell_middle_x_;     // the vertical middle line; NaN at the deepest level
    void grow_cell_bounds(int32_t cell, float min_x, float min_y, float max_x, float max_y);
    void clear_cell_bounds(int32_t cell);
    bool cell_may_hold(int32_t cell) const;
    int32_t level_table_[32] = {};
    Level levels_[8];
    std::unique_ptr<VOK_Shape_Pool> pool_;
    VOK_Chain_Edit chain_edits_[chain_edit_count];
    bool ignore_active_ = false;
    const int32_t* ignore_ids_ = nullptr;
    int32_t ignore_count_ = 0;
    VOK_Crossing_Entry* crossings_ = nullptr;
    int32_t* crossing_counter_ = nullptr;
    int32_t crossing_capacity_ = 0;
    bool margin_on_ = false;
    float margin_ = 0.0f;
    Change_Callback change_callback_ = nullptr;
    void* change_data_ = nullptr;
    VOK_Obstruction_Shape* tile_marks_ = nullptr;
    VOK_Obstruction_Shape* border_[4] = {};
    Map_Hooks hooks_;
    Query q_;
    std::unique_ptr<VOK_Obstruction_Path_Finder> path_finder_; // made by the first search
    const VOK_Path_Finder* queries_ = nullptr;
};

// The second layer: outlines of the objects whose master's obstruction_layer is 1 (kinds 3 and 5,
// class 2). It has no cell words, so it blocks no tiles, makes no tile marks and tells no callback.
class VOK_Second_Obstruction_Grid : public VOK_Obstruction_Grid {
  public:
    ~VOK_Second_Obstruction_Grid() override;
    using VOK_Obstruction_Grid::build;

    bool build(VOK_Game_World* world, int32_t width, int32_t height) override;
    void release() override;
    bool load_terrain_classes(const uint8_t* terrains, int32_t count, size_t stride = 1) override;
    void clear_tile_marks() override;
    void mark_tile(int32_t x, int32_t y) override;
    bool mark_impassable_tiles(float x0, float y0, float x1, float y1, int32_t terrain_mask) override;
    int32_t get_terrain_mask(const float* floats, int32_t count) const override;
    bool block_tiles(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t obstruction_class,
                     int32_t player_number, VOK_Static_Object* object) override;
    bool unblock_tiles(int32_t x0, int32_t y0, int32_t x1, int32_t y1, VOK_Static_Object* object) override;
    bool add_object(VOK_Static_Object* object) override;
    bool remove_object(VOK_Static_Object* object) override;
    void set_object_marks(VOK_Static_Object* object, uint8_t bits) override;
    bool open_chain_edit(VOK_Static_Object* object, VOK_Chain_Edit** out) override;
    bool remove_object_chain(VOK_Static_Object* object) override;
    // No cell words: always 0.
    uint32_t get_cell_checksum() const override;
    void set_change_callback(Change_Callback callback, void* data) override;

    // Whether the object belongs in this grid: obstruction layer 1, class 2, a kind other than 0, 1, 2, 10.
    static bool accepts(const VOK_Static_Object* object);
};

// Picks an object's grid by its master's obstruction layer: 1 the second grid, anything else the ground.
VOK_Obstruction_Grid* obstruction_grid_for(const VOK_Static_Object* object, VOK_Obstruction_Grid* ground,
                                           VOK_Obstruction_Grid* second);
