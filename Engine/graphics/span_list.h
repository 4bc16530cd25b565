#pragma once
// A region of a raster as, per row, a sorted list of disjoint inclusive x intervals. Adding an
// interval merges it with every interval it overlaps or touches, so two intervals of a row always
// have at least one pixel between them. Nodes come from blocks that are reused wholesale by every
// reset, so a region rebuilt each frame allocates nothing once it has grown.
//
// Readers (the shape renderer, the span filler, PtrSpanCopy) walk first_nodes[row] by the next
// links and read the clip fields directly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct VOK_Span_Node {
    VOK_Span_Node* next;
    VOK_Span_Node* prev;
    int32_t first_x;
    int32_t last_x;
};

class VOK_Span_List {
  public:
    // Rows and width are raised to at least 16.
    VOK_Span_List(int width, int height);
    ~VOK_Span_List();
    VOK_Span_List(const VOK_Span_List&) = delete;
    VOK_Span_List& operator=(const VOK_Span_List&) = delete;

    // Orders the corners and limits what later adds and removes may touch.
    void set_clip(int x1, int y1, int x2, int y2);
    // Empties every row and makes every node available again.
    void reset();
    void add_span(int x1, int x2, int row);
    void remove_span(int x1, int x2, int row);
    // Adds the opaque extent of each row of an SLP frame drawn with its left column at x and its top
    // row at first_row, widened to 4-pixel groups. frame_record points at the frame's 32-byte record
    // inside the image; an outline table that does not lie inside image_size adds nothing.
    void add_shape_outline(const uint8_t* image, size_t image_size, const uint8_t* frame_record, int x,
                           int first_row, int mirror);
    // Adds the pixels of a line, widened to 4-pixel groups.
    void add_line(int x1, int y1, int x2, int y2);
    // Triples (row, x1, x2) of unsigned bytes until a row byte of 255, moved by (x, y).
    void add_span_table(const uint8_t* table, int x, int y);
    void remove_span_table(const uint8_t* table, int x, int y);
    // This list := A united with B, widened to 4-pixel groups; empty unless A and B have this
    // list's rows and width.
    void set_union(const VOK_Span_List& a, const VOK_Span_List& b);
    void merge(const VOK_Span_List& a, const VOK_Span_List& b) { set_union(a, b); }

    // Node pool figures (for tests and statistics).
    int total_nodes() const { return total_nodes_; }
    int available_nodes() const { return available_; }
    int blocks_added() const { return blocks_added_; }

    // ---- read directly by the drawers
    uint32_t frame_counter = 0;
    std::vector<VOK_Span_Node*> first_nodes;
    std::vector<VOK_Span_Node*> last_nodes;
    std::vector<int32_t> row_min;
    std::vector<int32_t> row_max;
    std::vector<int32_t> row_counts;
    int32_t rows = 0;
    int32_t width = 0;
    int32_t clip_first_x = 0, clip_last_x = 0, clip_first_row = 0, clip_last_row = 0;

  private:
    VOK_Span_Node* take_node();
    // Orders a span's ends and cuts it to the clip rectangle; false when nothing of it is left.
    bool clip_span(int& x1, int& x2, int row) const;
    void give_node(VOK_Span_Node* n);
    // Links a new node [x1, x2] into row r before `before` (null: at the row's end), or unlinks a
    // node and returns its successor; both keep the row's ends and count.
    VOK_Span_Node* insert_node(size_t r, VOK_Span_Node* before, int x1, int x2);
    VOK_Span_Node* unlink_node(size_t r, VOK_Span_Node* n);
    // A row's ends, extent and count, by reference.
    struct Row_Fields {
        VOK_Span_Node*& first;
        VOK_Span_Node*& last;
        int32_t& min;
        int32_t& max;
        int32_t& count;
    };
    Row_Fields row_fields(size_t r) {
        return {first_nodes[r], last_nodes[r], row_min[r], row_max[r], row_counts[r]};
    }
    void add_block(int nodes);
    void add_widened(int x1, int x2, int row) { add_span(x1 & ~3, x2 | 3, row); }

    struct Block {
        std::unique_ptr<VOK_Span_Node[]> nodes;
        int size;
    };
    std::vector<Block> blocks_;
    VOK_Span_Node* free_list_ = nullptr;
    int current_block_ = -1;
    int next_fresh_ = -1;
    int total_nodes_ = 0;
    int available_ = 0;
    int growth_ = 0;
    int blocks_added_ = 0;
};

// Walks a line the way the span filler draws it and calls fill(x_from, x_to, row) for each run:
// a vertical line one pixel per row from the smaller to the larger y, a horizontal line one run,
// any other line by the error accumulator (steep lines one pixel per row, flat lines one run per
// row). Shared by VOK_Span_List::add_line and the renderer's draw_span_line.
template <class Fill> void walk_span_line(int x1, int y1, int x2, int y2, Fill&& fill) {
    if (x1 == x2) {
        const int ya = y1 < y2 ? y1 : y2, yb = y1 < y2 ? y2 : y1;
        for (int y = ya; y <= yb; ++y)
            fill(x1, x1, y);
        return;
    }
    if (y1 == y2) {
        fill(x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1, y1);
        return;
    }
    if (x2 < x1) {
        int t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
    }
    const int w = x2 - x1 + 1;
    const int h = (y2 > y1 ? y2 - y1 : y1 - y2) + 1;
    const int ystep = y2 > y1 ? 1 : -1;
    int acc = 0;
    if (w < h) {
        int x = x1;
        for (int y = y1;; y += ystep) {
            fill(x, x, y);
            if (y == y2) break;
            acc += w;
            if (acc >= h) {
                ++x;
                acc -= h;
            }
        }
    } else {
        int y = y1;
        int start = x1;
        for (int x = x1; x < x2; ++x) {
            acc += h;
            if (acc >= w) {
                fill(start, x, y);
                start = x + 1;
                acc -= w;
                y += ystep;
            }
        }
        fill(start, x2, y);
    }
}
