#pragma once
// The shape record of the obstruction grids and the pool that hands them out. One record serves an
// object's outline, a tile mark and a border square. Records come from blocks that are never freed
// before the pool goes, so a query or a move never allocates once the pool has grown to its need.
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Static_Object;

struct VOK_Obstruction_Shape {
    // kinds
    static constexpr uint8_t kind_blocking_rectangle = 2; // a rectangle whose object also blocks tiles
    static constexpr uint8_t kind_rectangle = 3;
    static constexpr uint8_t kind_circle = 5;
    // flags
    static constexpr uint8_t flag_active = 1;
    static constexpr uint8_t flag_moving = 16;
    // tags
    static constexpr uint8_t tag_border = 237;

    int32_t outline_class = 0; // 3 for the rectangle of an object of obstruction kind 2, else 2
    uint8_t kind = 0;          // 0 while a new outline is set up
    uint8_t dirty = 0;         // set by a chain edit: the cell must be recomputed
    uint8_t flags = 0;         // bit 0 active; bits 4..7 the owner's marks
    uint8_t tag = 0;           // 0, or 237 for the border squares
    VOK_Static_Object* owner = nullptr;
    VOK_Obstruction_Shape* next = nullptr; // tile-mark chain or the object's outline chain
    int32_t cell = -1;                     // quadtree cell holding the record, -1 for none
    int32_t slot = -1;                     // position in that cell's list
    int32_t id = 0;                        // owner's id; tile marks and border squares negative
    uint8_t bounds[4] = {0, 1, 2, 3};      // geometry indexes of min x, min y, max x, max y
    // rectangle: min x, min y, max x, max y; circle: centre x, centre y, radius, radius squared,
    // then its bounding box min x, min y, max x, max y
    float geometry[8] = {};

    float min_x() const { return geometry[bounds[0]]; }
    float min_y() const { return geometry[bounds[1]]; }
    float max_x() const { return geometry[bounds[2]]; }
    float max_y() const { return geometry[bounds[3]]; }
};

class VOK_Shape_Pool {
  public:
    // The first block holds first_block records, every later one further_block (at least 1 each).
    VOK_Shape_Pool(int32_t first_block, int32_t further_block);
    VOK_Shape_Pool(const VOK_Shape_Pool&) = delete;
    VOK_Shape_Pool& operator=(const VOK_Shape_Pool&) = delete;

    // A cleared record (all fields as a new VOK_Obstruction_Shape); the pool grows by a block when
    // it has none left, so this fails only when memory runs out (null then).
    VOK_Obstruction_Shape* take();
    // Returns a record taken from this pool; null is ignored.
    void give_back(VOK_Obstruction_Shape* shape);

    // statistics
    int32_t block_count() const { return static_cast<int32_t>(blocks_.size()); }
    int32_t block_size(int32_t block) const { return block_sizes_[block]; }
    int32_t total() const { return total_; }
    int32_t available() const { return available_; }

  private:
    bool add_block(int32_t size);

    std::vector<std::unique_ptr<VOK_Obstruction_Shape[]>> blocks_;
    std::vector<int32_t> block_sizes_;
    std::vector<VOK_Obstruction_Shape*> free_;
    int32_t fresh_block_ = -1; // block from which fresh records come, -1 when all are used up
    int32_t fresh_index_ = 0;
    int32_t total_ = 0;
    int32_t available_ = 0;
    int32_t further_block_ = 1;
};
