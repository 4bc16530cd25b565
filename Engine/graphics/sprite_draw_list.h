#pragma once
// The sprite draw list: a recorder that the map and the objects draw into (they keep their own draw
// operations and record here, below the simulation), and that the view renders. Nodes are filed by
// screen row and, once the frame's tiles are walked, by draw level, so that the view draws them level
// by level and within a level from the top of the screen down. The view keeps two lists, last
// frame's and the one being filled; comparing them tells which screen areas changed.
//
// Nodes come from pooled blocks that every frame reset reuses, so a list allocates nothing once it
// has grown to a frame's needs. Node pointers stay valid until the next reset.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Shape;
class VOK_Span_List;

// One entry: a shape frame (kind 0) or a line primitive (kinds 1..9; 255 marks a previous-frame node
// that change tracking found unchanged). Kinds: 1 closed quadrilateral, 2 and 9 bars, 3 a screen
// area mark, 4 rectangle outline, 5 a line, 6 closed octagon, 7 open polyline, 8 closed polyline.
struct VOK_Draw_Node {
    VOK_Draw_Node* next_in_row = nullptr;
    VOK_Draw_Node* next_in_level = nullptr;
    int32_t object_id = -1;                  // shape: object drawn (-1 none); primitive: the caller's id
    const uint8_t* frame_record = nullptr;   // shape: the frame's 32-byte record
    int32_t level = 0;                       // 0..40
    int32_t x = 0, y = 0;                    // shape: frame top left in view pixels
    int32_t flags = 0;                       // shape: bit 0 fog, 1 mirrored, 2/3 colour masks; primitive: colour
    const uint8_t* shape_data = nullptr;     // shape: the SLP image
    const uint8_t* colour_table = nullptr;   // shape: colour remap table
    int32_t player_colour = 0;
    uint8_t kind = 0;
    uint8_t point_count = 0;                 // kinds 7, 8: lines of the polyline
    int16_t points[8] = {};                  // shape: outline left, top, right, bottom, anchor x, y; primitive: four (x, y)
    int16_t extra[8] = {};                   // kind 6: P4..P7; kinds 7, 8: the y values (points hold the x values)
    int32_t outline_colour = 0;
    int32_t highlight_colour = 0;
    VOK_Shape* occluder_shape = nullptr;
    int32_t occluder_frame = 0;
    // Not part of a node's identity:
    int32_t row = 0;          // row index (row key + row offset)
    size_t image_size = 0;    // bounds of shape_data, when the shape is known
    VOK_Shape* source_shape = nullptr; // the shape drawn, when known: its prepared draw forms
    int32_t source_frame = 0;
};

// Equal when everything from the frame record to the occluder frame matches (links, id and row aside).
bool draw_nodes_equal(const VOK_Draw_Node& a, const VOK_Draw_Node& b);

class VOK_Sprite_Draw_List {
  public:
    static constexpr int level_count = 40;

    // A list for rows first_row..last_row (row keys) and levels 0..highest_level (at most 40), with
    // a first pool block of first_block nodes and later blocks of growth_block nodes.
    VOK_Sprite_Draw_List(int first_block, int growth_block, int first_row, int last_row, int highest_level);
    // Rows 0..4095, levels 0..40, small blocks: what the objects' own tests record into.
    VOK_Sprite_Draw_List() : VOK_Sprite_Draw_List(64, 64, 0, 4095, level_count) {}
    VOK_Sprite_Draw_List(const VOK_Sprite_Draw_List&) = delete;
    VOK_Sprite_Draw_List& operator=(const VOK_Sprite_Draw_List&) = delete;

    // ---- filling
    // Orders a and b and limits later additions to levels max(a, 0)..min(b, highest level).
    void set_level_range(int a, int b);
    // Node rectangles wholly outside x1..x2, y1..y2 are refused.
    void set_clip(int x1, int y1, int x2, int y2);
    // The next shape node's rectangle becomes anchor + these offsets (left, top, right, bottom), once.
    void set_pending_rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
    // Drops a pending rectangle that no node took (a refused shape must not pass it on).
    void clear_pending_rectangle() { has_pending_ = false; }
    // A shape frame with its top left at (x, y). Refused (null) when the level is outside the accepted
    // range, the frame lies wholly outside the clip or the row is outside the rows. Reads the outline
    // and occluder switches of shape_draw_options.
    VOK_Draw_Node* add_shape(const uint8_t* shape_data, const uint8_t* frame_record, int row_key, int x, int y,
                             uint32_t flags, const uint8_t* colour_table, int player_colour, int level,
                             int object_id, VOK_Shape* shape, int frame);
    // A primitive at the head of its row; a is its colour, b its object id. Refused (null) outside the
    // accepted levels or rows. Kinds 6..8 take their further points in the node's extra words.
    VOK_Draw_Node* add_primitive(int kind, int row_key, const int16_t points[8], int level, int a, int b);

    // ---- frame steps
    // Empties every row and level and makes every node available again.
    void reset();
    // Files every node by level: level by level, and within a level by row, in row-list order.
    void build_level_lists();
    // Appends a node added after build_level_lists to its level's list.
    void append_to_level(VOK_Draw_Node* node);
    // Moves the rows by dy (row r takes row r + dy's list) and every node by (-dx, -dy).
    void scroll(int dx, int dy);
    // Adds to `changed` the screen area of every node of level 6 or above that has no equal node in
    // the same row of `previous`, and of every such node of `previous` without an equal one here.
    // Previous nodes found equal are marked with kind 255. Both lists must have the same rows.
    void mark_changes(VOK_Sprite_Draw_List& previous, VOK_Span_List& changed) const;
    // Adds a node's screen area to a span list (shape: opaque row extents; primitive: its lines or box).
    static void add_node_area(const VOK_Draw_Node& node, VOK_Span_List& spans);

    // ---- queries
    // The first node with this id and kind in the level lists between the two levels (either order).
    VOK_Draw_Node* find_object(int object_id, int level_a, int level_b, int kind) const;
    VOK_Draw_Node* row_head(int row_key) const;
    VOK_Draw_Node* level_head(int level) const;
    // Nodes taken since the last reset, in the order they were added (pool order).
    int node_count() const { return total_nodes_ - free_nodes_; }
    const VOK_Draw_Node& node(int i) const;

    int first_row() const { return -row_offset_; }
    int row_count() const { return row_count_; }
    int highest_level() const { return highest_level_; }
    int min_level() const { return min_level_; }
    int max_level() const { return max_level_; }
    int total_nodes() const { return total_nodes_; }
    int blocks() const { return static_cast<int>(blocks_.size()); }
    // Outline candidates (shape nodes added while the outline switch was on), in the order added.
    const std::vector<VOK_Draw_Node*>& outline_candidates() const { return flat_; }

    // Asked for the highlight value of an object (above 0: outline it in colour 243); installed by
    // the world view, since the graphics core does not know objects. Null: never highlighted.
    static int (*object_highlight)(int32_t object_id);

  private:
    VOK_Draw_Node* take_node();
    void add_block(int nodes);

    struct Block {
        std::unique_ptr<VOK_Draw_Node[]> nodes;
        int size;
    };
    std::vector<Block> blocks_;
    int current_block_ = -1;
    int next_index_ = 0;
    int total_nodes_ = 0;
    int free_nodes_ = 0;
    int growth_ = 0;
    int clip_left_ = -32768, clip_right_ = 32767, clip_top_ = -32768, clip_bottom_ = 32767;
    int highest_level_ = level_count;
    int min_level_ = 0;
    int max_level_ = level_count;
    std::vector<VOK_Draw_Node*> row_heads_;
    std::vector<VOK_Draw_Node*> row_tails_;
    std::vector<VOK_Draw_Node*> level_heads_;
    std::vector<VOK_Draw_Node*> level_tails_;
    int row_offset_ = 0;
    int row_count_ = 0;
    std::vector<VOK_Draw_Node*> flat_;
    bool has_pending_ = false;
    int16_t pending_[4] = {};
};

// What a world's services do with a deferred frame unless the application says otherwise: records it in
// the list with shape_draw_options' outline and occluder switches.
void sprite_draw_list_record_shape(VOK_Sprite_Draw_List* list, const uint8_t* image, const uint8_t* frame_record,
                                   int sort_row, int x, int y, uint32_t option_word, const uint8_t* shadow_table,
                                   int player_colour, int draw_level, int object_id, VOK_Shape* shape, int frame);
