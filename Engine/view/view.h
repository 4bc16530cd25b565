#pragma once
// The engine's map view: a panel that shows one world through the eyes of one player. It keeps a
// terrain buffer (the drawn terrain, whose rows form a ring so that a scroll rotates them instead of
// moving pixels), two sorted draw lists (last frame's and the one being filled), three span lists
// (A: parts of redrawn tiles drawn plainly, B: parts drawn as fog, C: what is copied to the screen)
// and the terrain drawing data. Each draw follows the player's view position, shifts the last image
// by whole multiples of 8 pixels, redraws only the tiles whose look changed or that a shift exposed,
// and draws the objects over them in depth order, copying only changed pixels to the render area.
//
// Surfaces live in system memory, so an image shift is a memory move (there is no hardware strip
// plan), and lines are drawn by the span filler (no GDI pens).
#include "Engine/map/map_view.h"
#include "Engine/panels/panel.h"
#include "Engine/view/terrain_data.h"
#include "Engine/view/terrain_pass.h"
#include "Engine/view/view_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VOK_Draw_Area;
class VOK_Game_World;
class VOK_Map;
class VOK_Master_Static_Object;
class VOK_Player;
class VOK_Shape;
class VOK_Span_List;
class VOK_Sprite_Draw_List;
class VOK_Static_Object;
struct VOK_Draw_Node;
struct VOK_Tile;

// What the application above the view tells it: the graphics detail level, the mouse mode and its
// argument, the editor's brush size and grid, the placement type, whether the game runs, and a clock.
struct VOK_View_Options {
    int detail = 3;
    int mouse_mode = 0;
    int mouse_mode_argument = 0;
    int brush_size = 1;
    int editor_grid = 0;
    int in_editor = 0;
    // The master type being placed (an index of the viewing player's types, -1 none), its facet and
    // flag byte; the placement outline may turn a wall piece to the line it joins and writes them back.
    int placement_type = -1;
    int placement_facet = 0;
    int placement_flag = 0;
    // Not 0: the placement test takes the player's selected object as the builder.
    int placement_builder = 0;
    // Milliseconds; a view without a clock sees time stand at 0.
    std::function<uint32_t()> clock;
    // Polled during long drawing, so that the cursor and the network stay alive.
    std::function<void()> poll;
    // The cursor in render-area pixels, or false when there is none (headless).
    std::function<bool(int&, int&)> cursor;
    // Shows the cursor the pointer test chose (headless: none).
    std::function<void(int)> show_cursor;
    // Receives the milliseconds (by the clock above) of the view's timed steps by timing category:
    // 17 the pointer test's search for what lies under the pointer.
    std::function<void(int, uint32_t)> add_timing;
};

// The object the pointer last pointed at as a target, kept when the view's target search stops
// finding it: where and when, so that a click just after still reaches it.
struct VOK_View_Last_Target {
    int32_t id = -1;
    uint32_t time = 0;
    int32_t x = 0, y = 0;
};

// One entry of the object queries' result array.
struct VOK_View_Hit {
    int32_t id = 0;
    int16_t hit_class = 0;
    int16_t anchor_y = 0;
    int16_t x = 0;
    int16_t y = 0;
};

// The ground pick's answer.
struct VOK_View_Pick {
    float map_x = 0.0f, map_y = 0.0f;
    int16_t tile_x = 0, tile_y = 0; // the tile's top left in view pixels
    int32_t column = -1, row = -1;
    VOK_Tile* tile = nullptr; // null beyond the map
    VOK_Static_Object* object = nullptr;
};

class view : public panel, public VOK_Map_View {
  public:
    static constexpr int hit_limit = 64;
    static constexpr int32_t no_hover = INT32_MIN;
    // Answers of the picks: nothing, ground, an object.
    static constexpr int picked_nothing = '2', picked_ground = '3', picked_object = '4';
    // Kinds of pick_at_point.
    enum { pick_kind_ground = 0, pick_kind_object = 1, pick_kind_object_then_ground = 2 };

    view();
    ~view() override;

    // Lays the panel out and reads the terrain drawing data through `read` (null: the "DATA\"
    // folder). Always 1: missing data leave the terrain without edges, blending or shading.
    int setup(VOK_Draw_Area* render_area, panel* parent, int x, int y, int width, int height, int fill_colour,
              int count_terrain, const char* shape_name, const VOK_Terrain_Data::File_Reader& read = nullptr);
    // The palette's 256 colours (red, green, blue): blending, shading and the shade table use them.
    void set_palette(const uint8_t rgb[768]);
    void set_world(VOK_Game_World* world);
    void set_player(VOK_Player* player);
    void set_selection_area(int column1, int row1, int column2, int row2);
    int get_selection_area(int32_t* column1, int32_t* row1, int32_t* column2, int32_t* row2,
                           int normalise) const;
    void flash_object(int32_t id, int32_t duration, int32_t kind, int32_t end_kind);
    void set_full_map_mode(int flag);
    void end_full_map_mode();
    void get_tile_counts(int* across, int* down) const;

    // ---- panel operations
    void set_rect(int x, int y, int w, int h) override;
    void set_redraw(int level) override;
    // The parent has painted over the view's rectangle: the next draw copies the whole kept image to
    // the screen again, not only what changed since the last frame.
    void image_covered() { image_covered_ = 1; }
    void draw() override;
    void set_focus(int flag) override;
    int get_rollover_help(int x, int y, int* object_index, int* extra_value, int* tag_mode, int* string_id,
                          char* text, int size) override;

    // ---- the view's own virtual operations
    virtual bool is_object_always_visible(VOK_Static_Object* object);
    virtual int get_pick_rank(VOK_Static_Object* object, int hit_class);
    virtual int drag_start(int kind, int x, int y, int ctrl, int shift);
    virtual int drag_move(int x, int y);
    virtual void drag_end();
    virtual int brush_stroke(int x1, int y1, int x2, int y2, int phase);
    virtual void draw_wall_line_outline() {}
    virtual VOK_Draw_Area* get_draw_area();
    virtual void draw_placement_outline();
    virtual int find_objects_at_point(int x, int y, int lowest, int highest, int radius, int worst_class,
                                      int skip_temporary);
    virtual int objects_in_rect(int x1, int y1, int x2, int y2, int lowest, int highest, int player,
                                int least_selection_level);
    // The main views' picks, which the pointer test asks. The engine view answers only the ground
    // kind (the ground pick) and finds no target.
    virtual int pick_at_point(int kind, int least_level, int x, int y, VOK_View_Pick* out,
                              VOK_Static_Object* cycle_from, int ignore_visibility);
    virtual VOK_Static_Object* find_target_at_point(int x, int y, int* found, int action_type, int rank_only,
                                                    VOK_Master_Static_Object* master, VOK_Static_Object* unit,
                                                    int garrison);

    // ---- coordinates and picking (view pixels are render-area pixels)
    bool tile_screen_point(int column, int row, int* x, int* y, int elevated) const;
    bool get_tile_box(int column, int row, int* slope, int* x1, int* y1, int* x2, int* y2) const;
    bool view_point_to_tile(int x, int y, int* column, int* row) const;
    bool full_map_point_to_tile(int x, int y, int* column, int* row) const;
    // '3' with the ground under (x, y), else '2'. Only the ground mode '(' is known.
    int pick(int mode, int mode_argument, int x, int y, VOK_View_Pick* out, int extra);
    bool hit_tile(const VOK_Tile* tile, int tile_x, int tile_y, int column, int row, int px, int py) const;
    bool find_object_at_pixel(const VOK_Sprite_Draw_List* list, int x, int y, int lowest, int highest,
                              int32_t* id) const;
    bool is_object_on_screen(int32_t id, int include_fogged) const;
    bool select_in_box(int click_kind, int x1, int y1, int x2, int y2);
    // The result array the two object queries fill.
    const VOK_View_Hit* hits() const { return hits_; }

    // ---- tile steps, public for their tests
    int get_edge_shape(int column, int row, int width, int height, uint32_t mask_bits, int black) const;
    int get_terrain_frame(int terrain, int slope, int column, int row) const;
    // The tile's visibility for the viewing player: 15, 128 or 0.
    int tile_visibility(int column, int row) const;

    // ---- state the application and tests read
    VOK_View_Options options;
    VOK_Terrain_Data terrain_data;
    int32_t image_origin_x = 0, image_origin_y = 0;
    int32_t count_terrain = 0;
    VOK_Game_World* world = nullptr;
    VOK_Player* player = nullptr;
    VOK_Map* map = nullptr;
    int16_t tile_width = 0, tile_height = 0, half_tile_width = 0, half_tile_height = 0, elevation_step = 0;
    int16_t tiles_across = 0, tiles_down = 0;
    int16_t centre_x = 0, centre_y = 0, centre_shift_x = 0, centre_shift_y = 0;
    int16_t centre_column = 0, centre_row = 0;
    int16_t walk_x = 0, walk_y = 0, first_column = 0, first_row = 0;
    float remembered_x = -9999.0f, remembered_y = -9999.0f;
    uint8_t draw_mode[2] = {0, 0};
    uint8_t image_valid = 0;
    uint8_t image_covered_ = 0;
    VOK_View_Selection_Area selection_area;
    uint8_t drag_kind = 0;
    int32_t drag_x = -1, drag_y = -1;
    int32_t ring_origin_x = 0, ring_row = 0;
    int32_t brush_start_column = 0, brush_start_row = 0;
    int32_t full_map_mode = 0;
    int32_t hover_kind = 0, hover_id = no_hover, hover_help = 0;
    VOK_View_Flashes flashes;
    // Tiles redrawn by the last frame (tests and statistics).
    int32_t tiles_drawn = 0;
    // A lock of the terrain buffer for a ring wrap failed: the next frame is drawn whole.
    int32_t wrap_failures = 0;
    // The image origin of the last terrain pass, for the shape drawing code.
    int32_t shared_origin_x = 0, shared_origin_y = 0;
    VOK_View_Last_Target last_target;

    VOK_Draw_Area* terrain_buffer() const { return terrain_buffer_.get(); }
    VOK_Sprite_Draw_List* last_list() const { return lists_[0].get(); }
    VOK_Span_List* span_list(int k) const { return spans_[k].get(); }

  protected:
    // Appends one hit to the object queries' result array (a derived view's extra hit); the new
    // count, unchanged when the array is full.
    int append_hit(const VOK_View_Hit& hit) {
        if (hit_count_ < hit_limit) hits_[hit_count_++] = hit;
        return hit_count_;
    }
    // Draws a master type's picture (frame, facet) at a panel point into the draw list being filled,
    // with the shape drawing's option word (5: fog dither; c * 16 + 9: dithered with colour c) and the
    // point's row as its sort key: the placement outlines of derived views.
    // With an outline flag, the picture's outline is drawn in the outline colour too.
    void draw_outline_type(VOK_Master_Static_Object* type, const void* colours, int sx, int sy, int frame,
                           int facet, uint32_t word, int outline_flag = 0, int outline_colour = 0);
    // The ground under the cursor, when the cursor is inside the view and points at ground; the pick
    // leaves the view's draw modes as they were.
    bool ground_under_cursor(VOK_View_Pick& p);
    // The option word of an outline: fog dither where the type can stand, else a pulsing colour.
    uint32_t outline_word(bool can_stand) const;
    // Where a type placed at a map point stands: the point clamped to where the type may be, and the
    // panel point of its footprint's centre. False when the tile is off the screen's reach.
    bool footprint_point(VOK_Master_Static_Object* type, float& mx, float& my, int& sx, int& sy);

  private:
    struct Strip {
        bool on = false;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    void compute_metrics();
    bool compute_origin();
    void shift_image(int dx, int dy);
    bool rotate_ring(int dx, int dy);
    void terrain_pass();
    struct Walk_Tile {
        VOK_Tile* tile;
        int column, row, x, y, vis, visible_edges, black_edges;
        int state; // 0 not drawn, 1 unchanged, 2 changed
    };
    Strip tile_box(const Walk_Tile& w) const;
    void mark_ground_changes();
    void draw_view_tile(const Walk_Tile& w);
    void record_tile_spans(VOK_Tile* tile, int x, int y, int visibility, int visible_edges, int black_edges,
                           const Strip* clip, bool& normal, bool& fog);
    bool draw_tile(VOK_Tile* tile, int terrain, int x, int y, int column, int row, int visibility,
                   bool normal, bool fog);
    // Blends and shades a tile into its cached image; false when it is to be drawn plain.
    bool make_tile_image(VOK_Tile* tile, int terrain, int column, int row);
    // Pixels of a terrain's flat frame as raw rows of the flat template; false when not so.
    bool raw_flat_pixels(int terrain, int column, int row, uint8_t* out) const;
    void draw_tile_image(const uint8_t* image, size_t image_size, const uint8_t* frame_record, int x, int y,
                         uint8_t flags, int visibility, bool normal, bool fog);
    void objects_step(VOK_Tile* tile, int x, int y, int visibility);
    void draw_ground_nodes();
    void draw_upper_nodes();
    void draw_node(const VOK_Draw_Node& n, bool masked);
    void pointer_test();
    // Each marker line of the map's two obstruction grids as a line at level 11 in its colour.
    void add_obstruction_markers(VOK_Sprite_Draw_List& list) const;
    void update_flashes();
    void set_brush_outline();
    bool geometry_matches_data() const;
    // The tile's terrain after substitution.
    int tile_terrain(const VOK_Tile* tile) const;
    void build_tile_frames();
    void check_freed_shapes();
    // The tile walk of the ground pick; returns the picked tile's walk position.
    bool ground_pick(int px, int py, VOK_View_Pick* out);
    int object_selection_level(const VOK_Static_Object* o) const;
    // A wall piece joins the line of walls it is placed against: the type for the longest line.
    void choose_joining_type(int column, int row);

    std::unique_ptr<VOK_Draw_Area> terrain_buffer_;
    std::unique_ptr<VOK_Draw_Area> full_map_buffer_;
    VOK_Draw_Area* target_area_ = nullptr;
    std::unique_ptr<VOK_Span_List> spans_[3];
    std::unique_ptr<VOK_Sprite_Draw_List> lists_[2]; // 0 drawn last frame, 1 being filled
    Strip strips_[2];
    std::vector<Walk_Tile> walk_;
    std::vector<Strip> dirty_; // boxes drawn again this frame
    VOK_View_Hit hits_[hit_limit];
    int hit_count_ = 0;
    std::vector<uint8_t*> copy_rows_;
    uint8_t rgb_[768] = {};
    uint8_t shade_table_[9 * 256] = {};
    bool has_palette_ = false;
    // Tile image descriptions handed to the map: outline entries and image row offsets per slope.
    std::vector<uint8_t> frame_outlines_[17];
    std::vector<uint32_t> frame_offsets_[17];
    uint32_t area_start_[17] = {};
    // The blend scratch: the flat template's command area, and pixel buffers.
    std::vector<uint8_t> scratch_area_;
    std::vector<uint8_t> pixels_a_, pixels_b_, pixels_c_;
    // Whole-tile span tables per slope for maps without edge data.
    std::vector<uint8_t> plain_spans_[17];
    uint32_t freed_shapes_seen_ = 0;
    int32_t exact_x_ = 0, exact_y_ = 0; // the origin the view position asks for
    bool logged_plain_ = false;
    int32_t target_id_ = -1; // the target the pointer test found last frame (-1 none)
};
