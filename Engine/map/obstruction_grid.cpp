/*
 * Answers whether a segment or point on the map is obstructed, and by which shapes. Objects reach
 * it in two forms: blocked tiles, written into one word per tile, and outline shapes from a pool,
 * filed in a quadtree by their boxes. Adding an object fills one or both as its kind asks;
 * removing it undoes them from its position and size. A query stores its input in q_, picks the
 * cells that can touch its box, and runs their entries through box tests, filters and edge tests.
 * build must come first; the second grid reuses this with shapes alone.
 */
#include "Engine/map/obstruction_grid.h"

#include "Engine/foundation/float_to_int.h"
#include "Engine/map/obstruction_path_finder.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// The terrain class of terrains 0..54.
constexpr uint8_t terrain_classes[55] = {4, 1, 2, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1, 4, 4,
                                         4, 4, 4, 1, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2,
                                         4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 4, 4, 4};

uint32_t rotl(uint32_t v, int n) {
    // n must lie between 1 and 31: n = 0 would shift right by 32, which is undefined. The
    // checksums use 1, 2 and 3.
    return (v << n) | (v >> (32 - n));
}

uint32_t float_bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

int significant_bits(uint32_t v) {
    // 0 gives 0, 1 gives 1, 8 gives 4 and 128 gives 8. For a power of two, one less is its
    // exponent, which build_common uses for shifts and level counts.
    return v ? 32 - std::countl_zero(v) : 0;
}

// Orientation of p2 against the line p0 -> p1: 1, -1, or 0 when p2 lies between them.
int ccw(float x0, float y0, float x1, float y1, float x2, float y2) {
    // a and b are the two halves of the cross product, and the larger one gives the side. On the
    // line itself, a point behind p0 gives -1 and one beyond p1 gives 1, so two points past the
    // same end count as lying on one side. From (0, 0) to (4, 0), the points (-1, 0), (2, 0) and
    // (5, 0) give -1, 0 and 1.
    const float dx1 = x1 - x0, dy1 = y1 - y0, dx2 = x2 - x0, dy2 = y2 - y0;
    const float a = dx1 * dy2, b = dy1 * dx2;
    if (a > b) return 1;
    if (a == b && dx1 * dx2 >= 0.0f && dy1 * dy2 >= 0.0f)
        return dx2 * dx2 + dy2 * dy2 > dx1 * dx1 + dy1 * dy1 ? 1 : 0;
    return -1;
}

bool in_list(int32_t id, const int32_t* ids, int32_t count) {
    if (!ids) return false;
    for (int32_t i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

int32_t player_number_of(const VOK_Static_Object* object) {
    return object->owner ? object->owner->number : 0;
}

// The tile rectangle a footprint object blocks: trunc(x - rx) .. trunc(x + rx) - 1.
void footprint_tiles(const VOK_Static_Object* o, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    // With x 5 and size 1 the tiles are 4 and 5. With x 5.3 and size 0.2 they run from 5 to 4, a
    // reversed range that block_tiles treats as empty.
    const float rx = o->master->size_x, ry = o->master->size_y;
    x0 = vok_trunc(o->x - rx);
    y0 = vok_trunc(o->y - ry);
    // A position far off the map saturates; the step back stays inside int32.
    x1 = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, static_cast<int64_t>(vok_trunc(o->x + rx)) - 1));
    y1 = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, static_cast<int64_t>(vok_trunc(o->y + ry)) - 1));
}

} // namespace

const VOK_Path_Finder* VOK_Obstruction_Grid::world_queries() const {
    if (queries_) return queries_;
    return world_ ? &world_->path_finder() : nullptr;
}

// The classes are single bits, so one mask can hold several of them; a terrain outside the table
// counts as 4.
int32_t VOK_Obstruction_Grid::terrain_class(int32_t terrain) {
    return terrain >= 0 && terrain <= 54 ? terrain_classes[terrain] : 4;
}

VOK_Obstruction_Grid::VOK_Obstruction_Grid() {
    reset();
}

VOK_Obstruction_Grid::~VOK_Obstruction_Grid() {
    release_common();
}

// ---- life

bool VOK_Obstruction_Grid::build(VOK_Game_World* world, int32_t width, int32_t height) {
    return build_common(world, width, height, true);
}

bool VOK_Obstruction_Grid::build_common(VOK_Game_World* world, int32_t width, int32_t height,
                                        bool with_cells) {
    if (built_) return false;
    // Tile coordinates are packed in 8 bits and the level table covers differences below 256; the
    // quadtree needs a side of 4 and the pool's growth block at least one record.
    if (width < 1 || height < 1 || width > 255 || height > 255 || std::max(width, height) < 4 ||
        width * height < 8)
        return false;
    world_ = world;
    width_ = width;
    height_ = height;
    width_f_ = static_cast<float>(width);
    height_f_ = static_cast<float>(height);
    if (with_cells) cells_.assign(static_cast<size_t>(width) * height, 0);

    // A quarter of the tile count sizes the pool's first block and half of that its growth: 2500
    // and 1250 records for a map of 100 by 100. The smallest accepted map, 8 tiles, gives 2 and 1.
    const int32_t first_block = static_cast<int32_t>(static_cast<float>(width * height) * 0.25f);
    pool_ = std::make_unique<VOK_Shape_Pool>(first_block, first_block / 2);

    const int32_t side = std::max(width, height);
    // The tree side ends as a power of two above the map's longer side and at most twice it: 100
    // gives 128, while 128 and 255 give 256. Tile indices and the map size itself therefore lie
    // inside the tree.
    int32_t l = 4096;
    while (side * 2 < l)
        l >>= 1;
    tree_size_ = l;
    // The tree stops at cells of 8 tiles, so a side of 128 has 5 levels: 128, 64, 32, 16 and 8.
    // The number of cells is then 1 + 4 + 16 + 64 + 256 = 341, which the next line gets as (1024 -
    // 1) / 3.
    level_count_ = significant_bits(static_cast<uint32_t>(l)) - 1 - 2;
    quadtree_.assign(static_cast<size_t>(((1 << (2 * level_count_)) - 1) / 3), {});
    cell_bounds_.assign(quadtree_.size() * 2, Cell_Bounds{});
    cell_middle_x_.assign(quadtree_.size(), std::nanf(""));
    for (int32_t i = 0; i < 8; ++i)
        levels_[i] = Level{};
    for (int32_t i = 0; i < level_count_; ++i) {
        levels_[i].number = i;
        // Shifting a tile coordinate right by shift gives its column or row on this level; first
        // is the number of cells on the levels before it: 0, 1, 5, 21.
        levels_[i].shift = significant_bits(static_cast<uint32_t>(l)) - 1 - i;
        levels_[i].size = l >> i;
        levels_[i].first = ((1 << (2 * i)) - 1) / 3;
    }
    // The deepest level is left out, so its middles stay NaN. Comparisons with NaN are false,
    // which sends the shapes there to the second box in grow_cell_bounds.
    for (int32_t i = 0; i + 1 < level_count_; ++i)
        for (int32_t c = 0; c < (1 << (2 * i)); ++c) {
            const int32_t cx = c & ((1 << i) - 1);
            cell_middle_x_[static_cast<size_t>(levels_[i].first + c)] =
                static_cast<float>(cx * levels_[i].size + levels_[i].size / 2);
        }
    for (size_t c = 0; c < quadtree_.size(); ++c)
        clear_cell_bounds(static_cast<int32_t>(c));
    // Maps the differing bits of two tile coordinates, without the lowest three, to the deepest
    // level where both share a cell. With 5 levels, 0 gives 4, 1 gives 3, 2 and 3 give 2, and 16
    // upwards gives -1.
    for (int32_t j = 0; j < 32; ++j) {
        const int32_t e = level_count_ - 1 - significant_bits(static_cast<uint32_t>(j));
        level_table_[j] = e < 0 ? -1 : e;
    }
    for (auto& r : chain_edits_)
        r = VOK_Chain_Edit{};
    built_ = true;
    for (auto& b : border_)
        b = pool_->take();
    return true;
}

void VOK_Obstruction_Grid::release() {
    release_common();
}

void VOK_Obstruction_Grid::release_common() {
    if (pool_)
        for (auto& b : border_)
            pool_->give_back(b);
    for (auto& b : border_)
        b = nullptr;
    // Objects may still point at their records: the owners of those objects drop them with the grid.
    pool_.reset();
    for (auto& r : chain_edits_)
        r = VOK_Chain_Edit{};
    quadtree_.clear();
    cell_bounds_.clear();
    cell_middle_x_.clear();
    quadtree_.shrink_to_fit();
    cells_.clear();
    cells_.shrink_to_fit();
    reset();
}

void VOK_Obstruction_Grid::reset() {
    // hooks_, queries_ and path_finder_ are not touched here, so they outlast a release and stay
    // in force for the next build.
    built_ = false;
    world_ = nullptr;
    width_ = height_ = 0;
    width_f_ = height_f_ = 0.0f;
    tile_mark_count_ = 0;
    level_count_ = 0;
    tree_size_ = 0;
    std::fill(std::begin(level_table_), std::end(level_table_), 0);
    for (auto& lv : levels_)
        lv = Level{};
    set_ignore_list(false, nullptr, 0);
    set_crossing_list(nullptr, nullptr, 0);
    set_margin(false, 0.0f);
    for (int32_t i = 0; i < debug_list_count; ++i) {
        debug_lines_[i].resize(debug_list_room);
        debug_colours_[i].resize(debug_list_room);
        debug_counts_[i] = 0;
    }
    tile_marks_ = nullptr;
    change_callback_ = nullptr;
    change_data_ = nullptr;
    q_ = Query{};
}

bool VOK_Obstruction_Grid::load_terrain_classes(const uint8_t* terrains, int32_t count, size_t stride) {
    // count is in tiles and stride is the distance in bytes from one tile's terrain to the next,
    // so a field inside an array of structs can be read. Tiles come row by row.
    if (!built_ || cells_.empty() || !terrains || stride == 0 || count < width_ * height_) return false;
    // The tile mark is kept while the class is replaced, because clear_tile_marks flips the mark
    // back by xor and would otherwise set it.
    for (size_t i = 0; i < cells_.size(); ++i)
        cells_[i] = (cells_[i] & ~0xFF) | (cells_[i] & cell_tile_mark) | terrain_class(terrains[i * stride]);
    return true;
}

// ---- read access

int32_t VOK_Obstruction_Grid::cell_word(int32_t x, int32_t y) const {
    if (cells_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return cells_[static_cast<size_t>(y) * width_ + x];
}

int32_t VOK_Obstruction_Grid::level_cell_size(int32_t level) const {
    return level >= 0 && level < 8 ? levels_[level].size : 0;
}

int32_t VOK_Obstruction_Grid::quadtree_cell_entries(int32_t cell) const {
    return cell >= 0 && cell < static_cast<int32_t>(quadtree_.size())
               ? static_cast<int32_t>(quadtree_[cell].size())
               : 0;
}

VOK_Obstruction_Shape* VOK_Obstruction_Grid::quadtree_cell_entry(int32_t cell, int32_t slot) const {
    if (slot < 0 || slot >= quadtree_cell_entries(cell)) return nullptr;
    return quadtree_[cell][slot].shape;
}

int32_t VOK_Obstruction_Grid::debug_line_count(int32_t list) const {
    return list >= 0 && list < debug_list_count ? debug_counts_[list] : 0;
}

const VOK_Debug_Line* VOK_Obstruction_Grid::debug_lines(int32_t list) const {
    return list >= 0 && list < debug_list_count ? debug_lines_[list].data() : nullptr;
}

const int32_t* VOK_Obstruction_Grid::debug_colours(int32_t list) const {
    return list >= 0 && list < debug_list_count ? debug_colours_[list].data() : nullptr;
}

// ---- the quadtree

inline int32_t VOK_Obstruction_Grid::clamp_to_tree(int32_t v) const {
    return std::clamp(v, 0, tree_size_ - 1);
}

// Equal high bits mean a shared cell. Tiles 5 and 6 differ only in the lowest three bits and share
// an 8-tile cell; 7 and 8 give 15 >> 3 = 1, one level up. The axis that needs the larger cell
// decides.
inline int32_t VOK_Obstruction_Grid::level_for(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    // Coordinates are clamped to 0 .. l - 1 (l <= 256), so the table index stays below 32.
    const int32_t kx = level_table_[((x0 ^ x1) >> 3) & 31];
    const int32_t ky = level_table_[((y0 ^ y1) >> 3) & 31];
    return std::max(0, std::min(kx, ky));
}

int32_t VOK_Obstruction_Grid::cell_for_box(float min_x, float min_y, float max_x, float max_y) const {
    if (!built_) return -1;
    // The upper edge is pulled in so that a box ending on a tile edge stays in the tile before it. In
    // double: from 64 on, 0.000001 is below a float's resolution and would vanish.
    const int32_t x0 = clamp_to_tree(vok_trunc(min_x));
    const int32_t y0 = clamp_to_tree(vok_trunc(min_y));
    const int32_t x1 = clamp_to_tree(vok_trunc(static_cast<double>(max_x) - 0.000001));
    const int32_t y1 = clamp_to_tree(vok_trunc(static_cast<double>(max_y) - 0.000001));
    const int32_t k = level_for(x0, y0, x1, y1);
    const Level& lv = levels_[k];
    // In a tree of side 128, a box from 10.5 to 12 in x and 20 to 21 in y covers columns 10 to 11
    // and row 20. Both axes give level 4, with shift 3 and first 85, so the cell is 85 + (2 << 4)
    // + 1 = 118.
    return lv.first + ((y0 >> lv.shift) << k) + (x0 >> lv.shift);
}

void VOK_Obstruction_Grid::take_out_of_cell(VOK_Obstruction_Shape* shape) {
    if (shape->cell < 0 || shape->cell >= static_cast<int32_t>(quadtree_.size())) {
        shape->cell = shape->slot = -1;
        return;
    }
    auto& list = quadtree_[shape->cell];
    const int32_t slot = shape->slot;
    if (slot >= 0 && slot < static_cast<int32_t>(list.size()) && list[slot].shape == shape) {
        // The entries after the gap close up in order, so the list stays in id order.
        list.erase(list.begin() + slot);
        for (size_t i = static_cast<size_t>(slot); i < list.size(); ++i)
            list[i].shape->slot = static_cast<int32_t>(i);
        // While entries remain, the cell's boxes keep their extent. They may then be larger than
        // needed, which costs a look at the list but hides no shape.
        if (list.empty()) clear_cell_bounds(shape->cell);
    }
    shape->cell = shape->slot = -1;
}

void VOK_Obstruction_Grid::insert_into_cell(int32_t cell, VOK_Obstruction_Shape* shape, float min_x,
                                            float min_y, float max_x, float max_y) {
    auto& list = quadtree_[cell];
    if (list.size() == list.capacity()) list.reserve(list.capacity() + 16);
    // After the entries of the same id, so that the shapes of one outline chain keep their order.
    const auto at = std::upper_bound(list.begin(), list.end(), shape->id,
                                     [](int32_t id, const Cell_Entry& e) { return id < e.shape->id; });
    const size_t slot = static_cast<size_t>(at - list.begin());
    list.insert(at, Cell_Entry{min_x, min_y, max_x, max_y, shape});
    shape->cell = cell;
    // The entries behind the new one have moved, so their shapes must learn their new slots;
    // refresh_bounds and take_out_of_cell find entries by them.
    for (size_t i = slot; i < list.size(); ++i)
        list[i].shape->slot = static_cast<int32_t>(i);
    grow_cell_bounds(cell, min_x, min_y, max_x, max_y);
}

// Serves a shape whose geometry changed: the box tests read the entry's copy, not the shape, and
// place_shape leaves that copy alone when the cell stays the same. No cell is chosen here, so
// place_shape has to run first when the box may have moved.
void VOK_Obstruction_Grid::refresh_bounds(const VOK_Obstruction_Shape* shape) {
    if (shape->cell < 0 || shape->cell >= static_cast<int32_t>(quadtree_.size())) return;
    auto& list = quadtree_[shape->cell];
    if (shape->slot < 0 || shape->slot >= static_cast<int32_t>(list.size())) return;
    Cell_Entry& e = list[shape->slot];
    e.min_x = shape->min_x();
    e.min_y = shape->min_y();
    e.max_x = shape->max_x();
    e.max_y = shape->max_y();
    grow_cell_bounds(shape->cell, e.min_x, e.min_y, e.max_x, e.max_y);
}

void VOK_Obstruction_Grid::clear_cell_bounds(int32_t cell) {
    // Infinities the wrong way round make an empty box: the first real edges replace them through
    // min and max, and until then no query overlaps it.
    const float inf = std::numeric_limits<float>::infinity();
    cell_bounds_[static_cast<size_t>(cell) * 2] = Cell_Bounds{inf, inf, -inf, -inf};
    cell_bounds_[static_cast<size_t>(cell) * 2 + 1] = Cell_Bounds{inf, inf, -inf, -inf};
}

void VOK_Obstruction_Grid::grow_cell_bounds(int32_t cell, float min_x, float min_y, float max_x,
                                            float max_y) {
    // Each cell has two boxes, one for shapes across its middle column line and one for the rest.
    // In a cell of columns 0 to 127 the middle is 64: a shape from 63 to 66 grows box 0, one from
    // 70 to 80 box 1. Boxes only grow here; clear_cell_bounds empties them.
    const float mid = cell_middle_x_[static_cast<size_t>(cell)];
    Cell_Bounds& b = cell_bounds_[static_cast<size_t>(cell) * 2 + (min_x <= mid && max_x >= mid ? 0 : 1)];
    if (!(min_x == min_x && min_y == min_y && max_x == max_x && max_y == max_y)) {
        // A shape without numbers passes every box test: so does its cell.
        const float inf = std::numeric_limits<float>::infinity();
        b = Cell_Bounds{-inf, -inf, inf, inf};
        return;
    }
    b.min_x = std::min(b.min_x, min_x);
    b.min_y = std::min(b.min_y, min_y);
    b.max_x = std::max(b.max_x, max_x);
    b.max_y = std::max(b.max_y, max_y);
}

inline bool VOK_Obstruction_Grid::cell_may_hold(int32_t cell) const {
    // The entries' own test with the boxes' extremes: no entry passes when neither box does. An empty
    // cell's boxes are empty and never pass, so the queries need not look at its list.
    const Query_Box q(*this);
    for (int g = 0; g < 2; ++g) {
        const Cell_Bounds& b = cell_bounds_[static_cast<size_t>(cell) * 2 + g];
        if (!(b.max_x + q.m < q.x0 || b.min_x - q.m > q.x1 || b.max_y + q.m < q.y0 || b.min_y - q.m > q.y1))
            return true;
    }
    return false;
}

void VOK_Obstruction_Grid::place_shape(VOK_Obstruction_Shape* shape, float min_x, float min_y, float max_x,
                                       float max_y) {
    const int32_t cell = cell_for_box(min_x, min_y, max_x, max_y);
    // Returns with the entry untouched when the cell stays the same, so callers follow up with
    // refresh_bounds once the geometry is written.
    if (cell < 0 || cell == shape->cell) return;
    take_out_of_cell(shape);
    insert_into_cell(cell, shape, min_x, min_y, max_x, max_y);
}

void VOK_Obstruction_Grid::remove_shape(VOK_Obstruction_Shape* shape) {
    if (!shape || !pool_) return;
    // The shape leaves its cell before the record returns to the pool, or the cell would keep
    // pointing at a record that may be handed out again.
    take_out_of_cell(shape);
    pool_->give_back(shape);
}

// ---- cell words and tile marks

bool VOK_Obstruction_Grid::tell_change(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (change_callback_) change_callback_(change_data_, x0, y0, x1, y1);
    return true;
}

bool VOK_Obstruction_Grid::block_tiles(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       int32_t obstruction_class, int32_t player_number,
                                       VOK_Static_Object* object) {
    (void)object;
    if (cells_.empty()) return true;
    // From x0 to x1 and y0 to y1: a reversed rectangle holds no tile (a footprint smaller than a
    // tile that crosses no tile edge), and swapping its corners would block tiles nobody stands on.
    const int32_t ax = std::max(0, x0), bx = std::min(width_ - 1, x1);
    const int32_t ay = std::max(0, y0), by = std::min(height_ - 1, y1);
    if (ax > bx || ay > by) return true;
    // The low byte stays; the class goes to bits 8 to 13 and the player to bit 16 upwards. Class 2
    // of player 3 gives 0x30200 plus cell_blocked. A word holds one blocker, so blocking a tile
    // again replaces the class and player it had.
    const uint32_t high = (static_cast<uint32_t>(obstruction_class & 63) << 8) | cell_blocked |
                          (obstruction_class == 5 ? cell_class_5 : 0) |
                          (static_cast<uint32_t>(player_number) << 16);
    bool changed = false;
    for (int32_t y = ay; y <= by; ++y)
        for (int32_t x = ax; x <= bx; ++x) {
            int32_t& w = cells_[static_cast<size_t>(y) * width_ + x];
            const int32_t now = static_cast<int32_t>((static_cast<uint32_t>(w) & 0xFF) | high);
            changed = changed || now != w;
            w = now;
        }
    // A kind-1 unit re-blocks the tiles it stands on at every step: nothing to tell when no word changed.
    return changed ? tell_change(ax, ay, bx, by) : true;
}

bool VOK_Obstruction_Grid::unblock_tiles(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                         VOK_Static_Object* object) {
    (void)object;
    if (cells_.empty()) return true;
    // From x0 to x1 and y0 to y1: a reversed rectangle holds no tile (a footprint smaller than a
    // tile that crosses no tile edge), and swapping its corners would block tiles nobody stands on.
    const int32_t ax = std::max(0, x0), bx = std::min(width_ - 1, x1);
    const int32_t ay = std::max(0, y0), by = std::min(height_ - 1, y1);
    if (ax > bx || ay > by) return true;
    // Clears the upper part whichever object wrote it, and the rectangle is reported even when no
    // word changed.
    for (int32_t y = ay; y <= by; ++y)
        for (int32_t x = ax; x <= bx; ++x)
            cells_[static_cast<size_t>(y) * width_ + x] &= 0xFF;
    return tell_change(ax, ay, bx, by);
}

void VOK_Obstruction_Grid::save_tile_blocks(VOK_Data_Out& out) const {
    const bool words = !cells_.empty();
    out.i32(words ? width_ : 0);
    out.i32(words ? height_ : 0);
    // Only the upper 24 bits are saved, as runs of equal values in row order that may cross row
    // ends: words 0, 0, v, 0 become (2, 0), (1, v), (1, 0). A grid without words writes size 0 by
    // 0 and no runs.
    constexpr uint32_t blocked_part = ~uint32_t{0xFF};
    std::vector<std::pair<int32_t, uint32_t>> runs;
    for (int32_t w : cells_) {
        const uint32_t v = static_cast<uint32_t>(w) & blocked_part;
        if (!runs.empty() && runs.back().second == v)
            ++runs.back().first;
        else
            runs.push_back({1, v});
    }
    out.i32(static_cast<int32_t>(runs.size()));
    for (const auto& [length, value] : runs) {
        out.i32(length);
        out.u32(value);
    }
}

bool VOK_Obstruction_Grid::load_tile_blocks(VOK_Data_In& in) {
    const int32_t w = in.i32(), h = in.i32(), count = in.i32();
    if (in.failed()) return false;
    const bool words = !cells_.empty();
    const int64_t tiles = words ? int64_t{width_} * height_ : 0;
    if (w != (words ? width_ : 0) || h != (words ? height_ : 0)) {
        in.fail("the blocked tiles are of another map size");
        return false;
    }
    // A run covers at least one tile, so there cannot be more runs than tiles; 8 is the size in
    // bytes of a run, a length and a value.
    if (count < 0 || count > tiles || !in.can_hold(count, 8)) {
        in.fail("a count of blocked-tile runs out of range");
        return false;
    }
    // Read whole before anything changes: a refused block leaves the words as they were.
    std::vector<uint32_t> blocked;
    blocked.reserve(static_cast<size_t>(tiles));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length = in.i32();
        const uint32_t value = in.u32();
        if (in.failed()) return false;
        // The length is checked against the tiles still open, so blocked cannot grow past the map;
        // a value with low bits set would mix into the low byte that the merge below keeps.
        if (length < 1 || length > tiles - static_cast<int64_t>(blocked.size()) || (value & 0xFF) != 0) {
            in.fail("a run of blocked tiles out of range");
            return false;
        }
        blocked.insert(blocked.end(), static_cast<size_t>(length), value);
    }
    if (static_cast<int64_t>(blocked.size()) != tiles) {
        in.fail("the blocked-tile runs do not cover the map");
        return false;
    }
    if (!words) return true;
    for (size_t i = 0; i < cells_.size(); ++i)
        cells_[i] = static_cast<int32_t>((static_cast<uint32_t>(cells_[i]) & 0xFF) | blocked[i]);
    tell_change(0, 0, width_ - 1, height_ - 1);
    return true;
}

int32_t VOK_Obstruction_Grid::get_terrain_mask(const float* floats, int32_t count) const {
    int32_t mask = 0;
    if (!floats) return 0;
    // Joins the classes of the terrains whose value is above 0, looking at the first 32 terrains
    // at most. If terrains 1 and 2 alone are above 0, the mask is 1 | 2 = 3.
    for (int32_t t = 0; t < 32 && t < count; ++t)
        if (floats[t] > 0.0f) mask |= terrain_class(t);
    return mask;
}

void VOK_Obstruction_Grid::mark_tile(int32_t x, int32_t y) {
    if (!built_ || cells_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    VOK_Obstruction_Shape* s = pool_->take();
    if (!s) return;
    // The mark is flipped, not set, so the tile must be unmarked; mark_impassable_tiles tests that
    // before it calls. The record is taken first, so that a failed take leaves the word as it was.
    cells_[static_cast<size_t>(y) * width_ + x] ^= cell_tile_mark;
    ++tile_mark_count_;
    s->flags = VOK_Obstruction_Shape::flag_active;
    s->kind = VOK_Obstruction_Shape::kind_rectangle;
    s->outline_class = 2;
    s->geometry[0] = static_cast<float>(x);
    s->geometry[1] = static_cast<float>(y);
    s->geometry[2] = static_cast<float>(x + 1);
    s->geometry[3] = static_cast<float>(y + 1);
    // The id carries the tile for clear_tile_marks: (3, 5) gives 0xFC000305. Bits 16 to 23 stay 0,
    // which keeps these ids apart from those of the border squares.
    s->id = static_cast<int32_t>(0xFC000000u | (static_cast<uint32_t>(x & 0xFF) << 8) | (y & 0xFF));
    // A tile mark goes to the deepest level's cell that holds its tile.
    const Level& lv = levels_[level_count_ - 1];
    const int32_t cell = lv.first + ((y >> lv.shift) << (level_count_ - 1)) + (x >> lv.shift);
    insert_into_cell(cell, s, s->min_x(), s->min_y(), s->max_x(), s->max_y());
    s->next = tile_marks_;
    tile_marks_ = s;
}

bool VOK_Obstruction_Grid::mark_impassable_tiles(float x0, float y0, float x1, float y1,
                                                 int32_t terrain_mask) {
    if (!built_ || cells_.empty()) return true;
    float min_x = std::min(x0, x1), max_x = std::max(x0, x1);
    float min_y = std::min(y0, y1), max_y = std::max(y0, y1);
    if (margin_on_) {
        min_x -= margin_;
        min_y -= margin_;
        max_x += margin_;
        max_y += margin_;
    }
    const int32_t ax = std::max(0, vok_trunc(min_x)), bx = std::min(width_ - 1, vok_trunc(max_x));
    const int32_t ay = std::max(0, vok_trunc(min_y)), by = std::min(height_ - 1, vok_trunc(max_y));
    for (int32_t y = ay; y <= by; ++y)
        for (int32_t x = ax; x <= bx; ++x) {
            const int32_t w = cells_[static_cast<size_t>(y) * width_ + x];
            // A tile is marked when its class shares no bit with terrain_mask: with mask 3, class
            // 4 is marked and classes 1 and 2 are not.
            if (!(w & cell_tile_mark) && !(w & terrain_mask & cell_terrain_mask)) mark_tile(x, y);
        }
    return true;
}

void VOK_Obstruction_Grid::clear_tile_marks() {
    while (tile_marks_) {
        VOK_Obstruction_Shape* s = tile_marks_;
        tile_marks_ = s->next;
        // The position is read back from the id as mark_tile packed it; the second flip then
        // clears the bit.
        const int32_t x = (s->id >> 8) & 0xFF, y = s->id & 0xFF;
        if (!cells_.empty() && x < width_ && y < height_)
            cells_[static_cast<size_t>(y) * width_ + x] ^= cell_tile_mark;
        remove_shape(s);
        --tile_mark_count_;
    }
}

// ---- objects

bool VOK_Obstruction_Grid::accepts_kind(int32_t kind) const {
    return kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 10;
}

bool VOK_Obstruction_Grid::add_object(VOK_Static_Object* object) {
    if (!built_ || !object || !object->master) return false;
    const VOK_Master_Static_Object* m = object->master;
    int32_t kind = m->obstruction_kind;
    if (kind == 0 || m->obstruction_class == 0 || !accepts_kind(kind)) return false;
    const float x = object->x, y = object->y, rx = m->size_x, ry = m->size_y;
    // The footprint hook runs only while the object has no outline yet; a later call for the same
    // object just updates its blocks and shape. The 0.01 keeps an edge lying on a tile border from
    // taking in the next tile: x 5 and size 1 give tiles 4 to 5.
    if (kind == 10) {
        if (!object->get_outline() && hooks_.mark_footprint)
            hooks_.mark_footprint(hooks_.data, vok_trunc(x), vok_trunc(y), vok_trunc(x - rx),
                                  vok_trunc(y - ry), vok_trunc(x + rx - 0.01f), vok_trunc(y + ry - 0.01f));
        kind = 2;
    }
    if (kind == 1 || kind == 2) {
        int32_t x0, y0, x1, y1;
        footprint_tiles(object, x0, y0, x1, y1);
        block_tiles(x0, y0, x1, y1, m->obstruction_class, player_number_of(object), object);
        if (kind == 1) return true;
    }
    // Reuses the outline when the object has one, so adding again moves the shape instead of
    // making a second.
    VOK_Obstruction_Shape* s = object->get_outline();
    if (!s) {
        s = pool_->take();
        if (!s) return false;
        s->flags = VOK_Obstruction_Shape::flag_active;
        s->owner = object;
        s->id = object->id;
        object->set_outline(s);
    }
    place_shape(s, x - rx, y - ry, x + rx, y + ry);
    // bounds names the places in geometry that hold the box: 0 to 3 for rectangles, 4 to 7 for
    // kind 5, whose first four places hold the centre, the radius and its square.
    if (s->kind != kind) {
        const uint8_t base = kind == 5 ? 4 : 0;
        for (uint8_t i = 0; i < 4; ++i)
            s->bounds[i] = static_cast<uint8_t>(base + i);
        s->kind = static_cast<uint8_t>(kind);
    }
    float* g = s->geometry;
    if (kind == 5) {
        s->outline_class = 2;
        g[0] = x;
        g[1] = y;
        g[2] = rx;
        g[3] = rx * rx;
        g[4] = x - rx;
        g[5] = y - ry;
        g[6] = x + rx;
        g[7] = y + ry;
    } else {
        s->outline_class = kind == 2 ? 3 : 2;
        g[0] = x - rx;
        g[1] = y - ry;
        g[2] = x + rx;
        g[3] = y + ry;
    }
    // place_shape ran before kind and geometry were written and may have kept the old entry, so
    // the box is copied again now that they are complete.
    refresh_bounds(s);
    return true;
}

bool VOK_Obstruction_Grid::remove_object(VOK_Static_Object* object) {
    if (!built_ || !object || !object->master) return false;
    // The tiles are computed from the object's present position and size, so it must be removed
    // before either changes; otherwise its old tiles stay blocked and others are freed.
    const VOK_Master_Static_Object* m = object->master;
    int32_t kind = m->obstruction_kind;
    if (kind == 0) return false;
    if (kind == 10) {
        const float x = object->x, y = object->y, rx = m->size_x, ry = m->size_y;
        if (hooks_.clear_footprint)
            hooks_.clear_footprint(hooks_.data, vok_trunc(x - rx), vok_trunc(y - ry),
                                   vok_trunc(x + rx - 0.01f), vok_trunc(y + ry - 0.01f));
        kind = 2;
    }
    if (kind == 1 || kind == 2) {
        int32_t x0, y0, x1, y1;
        footprint_tiles(object, x0, y0, x1, y1);
        unblock_tiles(x0, y0, x1, y1, object);
        if (kind == 1) return true;
    }
    if (!object->get_outline()) return false;
    remove_shape(object->get_outline());
    object->set_outline(nullptr);
    return true;
}

void VOK_Obstruction_Grid::set_object_marks(VOK_Static_Object* object, uint8_t bits) {
    if (!object || !object->get_outline()) return;
    VOK_Obstruction_Shape* s = object->get_outline();
    // Only the upper four flag bits come from the caller; the lower four keep the shape's own
    // state.
    s->flags = static_cast<uint8_t>((s->flags & 0x0F) | (bits & 0xF0));
}

// ---- outline chains

bool VOK_Obstruction_Grid::open_chain_edit(VOK_Static_Object* object, VOK_Chain_Edit** out) {
    if (!object || !built_) return false;
    // A record without an object is free. With all of them in use the call fails and the chain is
    // left alone. The shapes are listed by pointer, not copied, so edits to them act on the real
    // ones at once.
    for (auto& r : chain_edits_) {
        if (r.object) continue;
        r.object = object;
        r.shapes.clear();
        r.shapes.reserve(16);
        for (VOK_Obstruction_Shape* s = object->get_outline_chain(); s; s = s->next) {
            if (r.shapes.size() + 1 >= r.shapes.capacity()) r.shapes.reserve(r.shapes.capacity() + 16);
            r.shapes.push_back(s);
        }
        if (out) *out = &r;
        return true;
    }
    return false;
}

bool VOK_Obstruction_Grid::mark_chain_dirty(VOK_Chain_Edit* record, int32_t first, int32_t count) {
    if (!record) return true;
    const int32_t n = static_cast<int32_t>(record->shapes.size());
    // Ranges are cut to the list: with 6 entries, first 4 and count 5 give a = 4 and b = 6, so
    // entries 4 and 5. Taking min(count, n) first keeps the sum from overflowing.
    const int32_t a = std::clamp(first, 0, n);
    const int32_t b = count > 0 ? std::min(n, a + std::min(count, n)) : a;
    for (int32_t i = a; i < b; ++i)
        if (record->shapes[i]) record->shapes[i]->dirty = 1;
    return true;
}

bool VOK_Obstruction_Grid::remove_chain_entries(VOK_Chain_Edit* record, int32_t first, int32_t count) {
    if (!record) return true;
    const int32_t n = static_cast<int32_t>(record->shapes.size());
    const int32_t a = std::clamp(first, 0, n);
    const int32_t b = count > 0 ? std::min(n, a + std::min(count, n)) : a;
    // A shape still standing in a cell leaves it first, so no cell keeps a pointer to a free record.
    for (int32_t i = a; i < b; ++i)
        remove_shape(record->shapes[i]);
    // The object's own chain still links the removed shapes until commit_chain_edit rebuilds it,
    // so a commit must follow.
    record->shapes.erase(record->shapes.begin() + a, record->shapes.begin() + b);
    return true;
}

void VOK_Obstruction_Grid::clear_chain_edit(VOK_Chain_Edit* record) {
    if (record) remove_chain_entries(record, 0, static_cast<int32_t>(record->shapes.size()));
}

bool VOK_Obstruction_Grid::commit_chain_edit(VOK_Chain_Edit* record) {
    if (!record || !record->object) return true;
    VOK_Static_Object* object = record->object;
    VOK_Obstruction_Shape* prev = nullptr;
    // The chain is rebuilt in the order of the list. Each shape's next is cleared and then set by
    // the shape after it, which drops links to removed shapes.
    object->set_outline_chain(nullptr);
    for (VOK_Obstruction_Shape* s : record->shapes) {
        if (!s) continue;
        if (prev)
            prev->next = s;
        else
            object->set_outline_chain(s);
        prev = s;
        s->next = nullptr;
        // An unmarked shape keeps its cell and only has its box copied again. A shape that may
        // have moved to another cell needs the dirty mark, since only then is a cell chosen.
        if (!s->dirty) {
            refresh_bounds(s);
            continue;
        }
        float* g = s->geometry;
        // Squared radius and box are derived from centre and radius before place_shape needs the
        // box: centre (5, 6) and radius 2 give 4 and the box 3, 4, 7, 8.
        if (s->kind == VOK_Obstruction_Shape::kind_circle) {
            g[3] = g[2] * g[2];
            g[4] = g[0] - g[2];
            g[5] = g[1] - g[2];
            g[6] = g[0] + g[2];
            g[7] = g[1] + g[2];
        }
        // The id first: the cell keeps its list in id order.
        if (s->owner) s->id = s->owner->id;
        place_shape(s, s->min_x(), s->min_y(), s->max_x(), s->max_y());
        refresh_bounds(s);
        s->dirty = 0;
    }
    record->shapes.clear();
    record->shapes.shrink_to_fit();
    // Dropping the object makes the record free for open_chain_edit; the shapes are now held by
    // the object's chain.
    record->object = nullptr;
    return true;
}

bool VOK_Obstruction_Grid::remove_object_chain(VOK_Static_Object* object) {
    if (!object) return true;
    VOK_Obstruction_Shape* s = object->get_outline_chain();
    while (s) {
        // next is read first, since the record goes back to the pool and its link may no longer
        // hold.
        VOK_Obstruction_Shape* next = s->next;
        remove_shape(s);
        s = next;
    }
    object->set_outline_chain(nullptr);
    return true;
}

// ---- settings

bool VOK_Obstruction_Grid::set_ignore_list(bool enable, const int32_t* ids, int32_t count) {
    // Only the pointer is kept, so the array must live as long as the list is set. An empty or
    // null list switches ignoring off.
    if (enable && ids && count > 0) {
        ignore_active_ = true;
        ignore_ids_ = ids;
        ignore_count_ = count;
    } else {
        ignore_active_ = false;
        ignore_ids_ = nullptr;
        ignore_count_ = 0;
    }
    return ignore_active_;
}

void VOK_Obstruction_Grid::set_crossing_list(VOK_Crossing_Entry* entries, int32_t* counter,
                                             int32_t capacity) {
    // Entries and counter stay the caller's and are written during queries, so they must outlive
    // them; begin_query sets the counter to 0 when crossings are asked for. Incomplete input
    // switches recording off.
    if (!entries || !counter || capacity <= 0) {
        crossings_ = nullptr;
        crossing_counter_ = nullptr;
        crossing_capacity_ = 0;
        return;
    }
    crossings_ = entries;
    crossing_counter_ = counter;
    crossing_capacity_ = capacity;
}

void VOK_Obstruction_Grid::set_margin(bool enable, float margin) {
    margin_on_ = enable;
    margin_ = enable ? margin : 0.0f;
}

bool VOK_Obstruction_Grid::get_margin(float* out_margin) const {
    if (out_margin) *out_margin = margin_on_ ? margin_ : 0.0f;
    return margin_on_;
}

void VOK_Obstruction_Grid::set_change_callback(Change_Callback callback, void* data) {
    change_callback_ = callback;
    change_data_ = callback ? data : nullptr;
}

// ---- queries

void VOK_Obstruction_Grid::query_cells(int32_t& a, int32_t& b, int32_t& c, int32_t& d, int32_t& k) const {
    const float m = margin_on_ ? margin_ : 0.0f;
    // The lower edge is pulled in like a shape's upper edge when it is placed, so that a shape ending
    // exactly where the box begins is still in a searched cell.
    a = clamp_to_tree(std::max(0, vok_trunc(static_cast<double>(q_.min_x - m) - 0.000001)));
    b = clamp_to_tree(std::min(width_, vok_trunc(q_.max_x + m)));
    c = clamp_to_tree(std::max(0, vok_trunc(static_cast<double>(q_.min_y - m) - 0.000001)));
    d = clamp_to_tree(std::min(height_, vok_trunc(q_.max_y + m)));
    // k is the deepest level on which the whole search box lies in one cell. Columns 7 to 8 cross
    // the edge of an 8-tile cell, so they need a larger cell than the deepest level has.
    k = level_for(a, c, b, d);
}

bool VOK_Obstruction_Grid::begin_query(float x0, float y0, float x1, float y1, int32_t flags,
                                       int32_t player_filter) {
    // q_ holds the running query for the tests that follow, so a grid handles one query at a time.
    q_.player_filter = player_filter;
    q_.restrict_marked = (flags & query_restrict_marked) != 0;
    q_.record_crossings = (flags & query_record_crossings) && crossing_capacity_ > 0;
    if (q_.record_crossings) *crossing_counter_ = 0;
    // A point query is a segment whose end equals its start; x1 and y1 are then ignored.
    const bool point = (flags & query_point) != 0;
    q_.sx = x0;
    q_.sy = y0;
    q_.ex = point ? x0 : x1;
    q_.ey = point ? y0 : y1;
    q_.min_x = std::min(q_.sx, q_.ex);
    q_.max_x = std::max(q_.sx, q_.ex);
    q_.min_y = std::min(q_.sy, q_.ey);
    q_.max_y = std::max(q_.sy, q_.ey);
    return point;
}

bool VOK_Obstruction_Grid::is_blocked(float x0, float y0, float x1, float y1, int32_t flags,
                                      int32_t player_filter, const int32_t* ids, int32_t id_count) {
    if (!built_) return true;
    const bool point = begin_query(x0, y0, x1, y1, flags, player_filter);
    // Leaving the map counts as blocked, margin included: with margin 0.5 a segment must keep half
    // a tile away from the map's edges. A grid that is not built answers blocked too.
    const float m = margin_on_ ? margin_ : 0.0f;
    // Anything that is not a number cannot be placed on the map: blocked.
    if (!(q_.min_x - m >= 0.0f) || !(q_.min_y - m >= 0.0f) || !(q_.max_x + m <= width_f_) ||
        !(q_.max_y + m <= height_f_))
        return true;
    int32_t a, b, c, d, k;
    query_cells(a, b, c, d, k);
    // From level k up to the root, one cell per level covers the whole search box, so column a and
    // row c are enough to find it.
    for (int32_t lv = k; lv >= 0; --lv) {
        const Level& L = levels_[lv];
        const int32_t cell = L.first + ((c >> L.shift) << lv) + (a >> L.shift);
        if (cell_may_hold(cell) && is_blocked_in_cell(cell, flags, ids, id_count, point)) return true;
    }
    // Below level k the box can spread over several cells. For columns 7 to 8 and row 3 in a tree
    // of side 128, k is 3; level 4 has shift 3, so columns 0 to 1 of row 0 are visited, two cells.
    for (int32_t lv = k + 1; lv < level_count_; ++lv) {
        const Level& L = levels_[lv];
        for (int32_t cy = c >> L.shift; cy <= d >> L.shift; ++cy)
            for (int32_t cx = a >> L.shift; cx <= b >> L.shift; ++cx) {
                const int32_t cell = L.first + (cy << lv) + cx;
                if (cell_may_hold(cell) && is_blocked_in_cell(cell, flags, ids, id_count, point)) return true;
            }
    }
    return false;
}

bool VOK_Obstruction_Grid::collect_shapes(float x0, float y0, float x1, float y1, int32_t flags,
                                          int32_t* out_count, VOK_Obstruction_Shape** shapes,
                                          int32_t capacity, int32_t player_filter, const int32_t* ids,
                                          int32_t id_count) {
    // True means the search stopped: the list is full or the input could not be searched. A list
    // filled to exactly capacity also gives true, even if no other shape was left.
    int32_t dummy = 0;
    if (!out_count) out_count = &dummy;
    *out_count = 0;
    // Nothing to write into counts as full: the search cannot go on.
    if (!built_ || !shapes || capacity <= 0) return true;
    const bool point = begin_query(x0, y0, x1, y1, flags, player_filter);
    const float m = margin_on_ ? margin_ : 0.0f;
    const float gx0 = q_.min_x - m, gy0 = q_.min_y - m, gx1 = q_.max_x + m, gy1 = q_.max_y + m;
    if (!(gx0 == gx0 && gy0 == gy0 && gx1 == gx1 && gy1 == gy1)) return true;
    // Leaving the map does not end this search as it does in is_blocked: border squares stand for
    // the crossed edges, and they take the first places in the list.
    if (gx0 < 0.0f || gy0 < 0.0f || gx1 > width_f_ || gy1 > height_f_) {
        add_border_squares(gx0, gy0, gx1, gy1, out_count, shapes, capacity);
        if (*out_count >= capacity) return true;
    }
    int32_t a, b, c, d, k;
    query_cells(a, b, c, d, k);
    for (int32_t lv = k; lv >= 0; --lv) {
        const Level& L = levels_[lv];
        const int32_t cell = L.first + ((c >> L.shift) << lv) + (a >> L.shift);
        if (!cell_may_hold(cell)) continue;
        if (point)
            collect_in_cell_at_point(cell, flags, out_count, shapes, capacity, ids, id_count);
        else
            collect_in_cell(cell, flags, out_count, shapes, capacity, ids, id_count);
        if (*out_count >= capacity) return true;
    }
    for (int32_t lv = k + 1; lv < level_count_; ++lv) {
        const Level& L = levels_[lv];
        for (int32_t cy = c >> L.shift; cy <= d >> L.shift; ++cy)
            for (int32_t cx = a >> L.shift; cx <= b >> L.shift; ++cx) {
                const int32_t cell = L.first + (cy << lv) + cx;
                if (!cell_may_hold(cell)) continue;
                if (point)
                    collect_in_cell_at_point(cell, flags, out_count, shapes, capacity, ids, id_count);
                else
                    collect_in_cell(cell, flags, out_count, shapes, capacity, ids, id_count);
                if (*out_count >= capacity) return true;
            }
    }
    return false;
}

bool VOK_Obstruction_Grid::shape_candidate(const Cell_Entry& e, const int32_t* ids, int32_t id_count) {
    // The box test has run before, on the cell's own copy of the bounds (Query_Box); every step is a
    // filter, so the order does not change which shapes pass.
    const VOK_Obstruction_Shape* s = e.shape;
    if (!(s->flags & VOK_Obstruction_Shape::flag_active)) return false;
    // With the restriction on, a moving shape counts only when its id is in ids; shapes without
    // the moving flag pass this step either way.
    if (q_.restrict_marked && (s->flags & VOK_Obstruction_Shape::flag_moving) &&
        !in_list(s->id, ids, id_count))
        return false;
    if (ignore_active_ && in_list(s->id, ignore_ids_, ignore_count_)) return false;
    // A shape without an owner stays an obstacle whatever the player filter.
    if (q_.player_filter != no_player_filter && s->owner && s->owner->is_passable_for(q_.player_filter))
        return false;
    return true;
}

bool VOK_Obstruction_Grid::is_blocked_in_cell(int32_t cell, int32_t flags, const int32_t* ids,
                                              int32_t id_count, bool point_query) {
    (void)flags;
    const Query_Box box(*this);
    const auto& list = quadtree_[cell];
    const Cell_Entry* e = list.data();
    const Cell_Entry* const end = e + list.size();
    for (; e != end; ++e) {
        // Most entries fail the box test: skip them in a loop without calls, the box in registers.
        e = box.next_overlap(e, end);
        if (e == end) break;
        if (!shape_candidate(*e, ids, id_count)) continue;
        // For a point, lying in the widened box is already the answer, so no edge test follows.
        if (point_query) return true;
        VOK_Obstruction_Shape* s = e->shape;
        if (s->kind == VOK_Obstruction_Shape::kind_blocking_rectangle ||
            s->kind == VOK_Obstruction_Shape::kind_rectangle) {
            // The short test returns at the first edge hit and ends the query, so at most one
            // crossing is recorded this way; collect_in_cell uses the full test, which can record
            // one for each edge.
            if (test_rectangle(s)) return true;
        } else if (s->kind == VOK_Obstruction_Shape::kind_circle) {
            if (test_circle(s)) return true;
        }
    }
    return false;
}

bool VOK_Obstruction_Grid::collect_in_cell(int32_t cell, int32_t flags, int32_t* out_count,
                                           VOK_Obstruction_Shape** shapes, int32_t capacity,
                                           const int32_t* ids, int32_t id_count) {
    (void)flags;
    const Query_Box box(*this);
    for (const Cell_Entry& e : quadtree_[cell]) {
        if (*out_count >= capacity) break;
        if (!box.overlaps(e) || !shape_candidate(e, ids, id_count)) continue;
        VOK_Obstruction_Shape* s = e.shape;
        bool hit = false;
        if (s->kind == VOK_Obstruction_Shape::kind_blocking_rectangle ||
            s->kind == VOK_Obstruction_Shape::kind_rectangle)
            hit = test_rectangle_fully(s);
        else if (s->kind == VOK_Obstruction_Shape::kind_circle)
            hit = test_circle_fully(s);
        if (hit) shapes[(*out_count)++] = s;
    }
    return true;
}

bool VOK_Obstruction_Grid::collect_in_cell_at_point(int32_t cell, int32_t flags, int32_t* out_count,
                                                    VOK_Obstruction_Shape** shapes, int32_t capacity,
                                                    const int32_t* ids, int32_t id_count) {
    (void)flags;
    const Query_Box box(*this);
    for (const Cell_Entry& e : quadtree_[cell]) {
        if (*out_count >= capacity) break;
        // The kind is not looked at here: a point inside the widened box is a hit for rectangles
        // and circles alike.
        if (box.overlaps(e) && shape_candidate(e, ids, id_count)) shapes[(*out_count)++] = e.shape;
    }
    return true;
}

// ---- exact tests

bool VOK_Obstruction_Grid::test_segment(float a, float b, float c, float d, VOK_Obstruction_Shape* shape) {
    const float sx = q_.sx, sy = q_.sy, ex = q_.ex, ey = q_.ey;
    // A positive product means both ends lie on one side of the other segment, so the two cannot
    // meet; 0 is a touch and goes on as a hit. Both tests are needed, because one alone would
    // accept a segment that merely crosses the other's extension.
    if (ccw(sx, sy, ex, ey, a, b) * ccw(sx, sy, ex, ey, c, d) > 0) return false;
    if (ccw(a, b, c, d, ex, ey) * ccw(a, b, c, d, sx, sy) > 0) return false;
    if (q_.record_crossings) {
        // t is the place along the query segment, 0 at its start. For (0, 0) to (4, 4) against the
        // edge from (0, 4) to (4, 0), den is -32 and t is -16 / -32 = 0.5, so the crossing is (2,
        // 2).
        const float den = (ex - sx) * (d - b) - (ey - sy) * (c - a);
        float t;
        if (den != 0.0f) {
            t = ((sy - b) * (c - a) - (sx - a) * (d - b)) / den;
        } else {
            // Collinear: the first point of the overlap along the segment.
            const float dx = ex - sx, dy = ey - sy, len2 = dx * dx + dy * dy;
            // Projects both edge ends onto the query and takes the nearer: a query from x 0 to 10
            // and an edge from 3 to 12 give 0.3 and 1.2, so t is 0.3. An edge that begins behind
            // the start is cut to 0, and a query of no length would divide by zero.
            if (len2 > 0.0f) {
                const float tp = ((a - sx) * dx + (b - sy) * dy) / len2;
                const float tq = ((c - sx) * dx + (d - sy) * dy) / len2;
                t = std::max(0.0f, std::min(tp, tq));
            } else {
                t = 0.0f;
            }
        }
        record_crossing(shape, sx + t * (ex - sx), sy + t * (ey - sy));
    }
    return true;
}

bool VOK_Obstruction_Grid::test_shape_segment(VOK_Obstruction_Shape* shape) {
    const float* g = shape->geometry;
    return test_segment(g[0], g[1], g[2], g[3], shape);
}

bool VOK_Obstruction_Grid::box_test(VOK_Obstruction_Shape* s, bool fully) {
    const float m = margin_on_ ? margin_ : 0.0f;
    const float x0 = s->min_x(), y0 = s->min_y(), x1 = s->max_x(), y1 = s->max_y();
    // The edges tested are those of the box widened by the margin: 2 to 4 with margin 0.5 becomes
    // 1.5 to 4.5. With fully set, the remaining edges are tested after a hit too, so that their
    // crossings are recorded.
    const float ax = x0 - m, ay = y0 - m, bx = x1 + m, by = y1 + m;
    bool hit = false;
    if (test_segment(ax, ay, bx, ay, s)) {
        if (!fully) return true;
        hit = true;
    }
    if (test_segment(bx, ay, bx, by, s)) {
        if (!fully) return true;
        hit = true;
    }
    if (test_segment(bx, by, ax, by, s)) {
        if (!fully) return true;
        hit = true;
    }
    if (test_segment(ax, by, ax, ay, s)) {
        if (!fully) return true;
        hit = true;
    }
    if (hit) return true;
    // A segment wholly inside the box meets no edge, so its ends are tested against the box
    // instead. Such a hit records no crossing.
    const float lx = std::min(x0, x1) - m, hx = std::max(x0, x1) + m;
    const float ly = std::min(y0, y1) - m, hy = std::max(y0, y1) + m;
    if (q_.sx >= lx && q_.sx <= hx && q_.sy >= ly && q_.sy <= hy) return true;
    return q_.ex >= lx && q_.ex <= hx && q_.ey >= ly && q_.ey <= hy;
}

bool VOK_Obstruction_Grid::test_rectangle(VOK_Obstruction_Shape* shape) {
    return box_test(shape, false);
}
bool VOK_Obstruction_Grid::test_rectangle_fully(VOK_Obstruction_Shape* shape) {
    return box_test(shape, true);
}
// Circles are tested by their box, as rectangles are; the radius itself takes no part.
bool VOK_Obstruction_Grid::test_circle(VOK_Obstruction_Shape* shape) {
    return box_test(shape, false);
}
bool VOK_Obstruction_Grid::test_circle_fully(VOK_Obstruction_Shape* shape) {
    return box_test(shape, true);
}

bool VOK_Obstruction_Grid::record_crossing(VOK_Obstruction_Shape* shape, float x, float y) {
    // A full list drops further crossings, and test_segment still counts the hit.
    if (!crossings_ || !crossing_counter_ || *crossing_counter_ < 0 ||
        *crossing_counter_ >= crossing_capacity_)
        return false;
    VOK_Crossing_Entry& e = crossings_[(*crossing_counter_)++];
    e.shape = shape;
    e.id = shape ? shape->id : 0;
    e.x = x;
    e.y = y;
    return true;
}

void VOK_Obstruction_Grid::add_border_squares(float x0, float y0, float x1, float y1, int32_t* out_count,
                                              VOK_Obstruction_Shape** shapes, int32_t capacity) {
    const float dx = x1 - x0, dy = y1 - y0;
    // Where the line from (x0, y0) to (x1, y1) crosses a border; a flat box (a point) has no line and
    // takes its corner clamped to the map instead.
    auto at_x = [&](float bx, float& px, float& py) {
        px = bx;
        py = dx != 0.0f ? y0 + (bx - x0) * dy / dx : std::clamp(y0, 0.0f, height_f_);
    };
    auto at_y = [&](float by, float& px, float& py) {
        py = by;
        px = dy != 0.0f ? x0 + (by - y0) * dx / dy : std::clamp(x0, 0.0f, width_f_);
    };
    // A box from (-2, 10) to (2, 14) leaves on the left only: the line meets x = 0 at y = 10 + 2 *
    // 4 / 4 = 12, which gives the square of tile (0, 12) with id 0xFCFF000C.
    const bool need[4] = {x0<0.0f, y0<0.0f, x1> width_f_, y1> height_f_};
    for (int32_t i = 0; i < 4; ++i) {
        if (!need[i] || *out_count >= capacity) continue;
        VOK_Obstruction_Shape* s = border_[i];
        if (!s) continue;
        float px = 0, py = 0;
        if (i == 0) at_x(0.0f, px, py);
        if (i == 1) at_y(0.0f, px, py);
        if (i == 2) at_x(width_f_, px, py);
        if (i == 3) at_y(height_f_, px, py);
        const int32_t tx = vok_trunc(px), ty = vok_trunc(py);
        // The record is shared by the queries of this grid: the next search that leaves the map by
        // the same side rewrites it, so callers must use or copy it before then. It is not filed
        // in a cell.
        s->flags = VOK_Obstruction_Shape::flag_active;
        s->owner = nullptr;
        s->dirty = 0;
        s->tag = VOK_Obstruction_Shape::tag_border;
        s->next = nullptr;
        s->kind = VOK_Obstruction_Shape::kind_rectangle;
        s->outline_class = 2;
        for (uint8_t j = 0; j < 4; ++j)
            s->bounds[j] = j;
        s->geometry[0] = static_cast<float>(tx);
        s->geometry[1] = static_cast<float>(ty);
        s->geometry[2] = static_cast<float>(tx) + 1.0f;
        s->geometry[3] = static_cast<float>(ty) + 1.0f;
        s->id = static_cast<int32_t>(0xFCFF0000u | (static_cast<uint32_t>(tx & 0xFF) << 8) | (ty & 0xFF));
        shapes[(*out_count)++] = s;
    }
}

// ---- checksums

uint32_t VOK_Obstruction_Grid::get_cell_checksum() const {
    uint32_t h = 0;
    // The rotation before each step makes the result depend on the order of the words, not only on
    // their values.
    for (int32_t w : cells_)
        h = rotl(h, 3) ^ static_cast<uint32_t>(w);
    return h;
}

uint32_t VOK_Obstruction_Grid::get_shape_checksum() const {
    if (quadtree_.empty()) return 0;
    uint32_t h = 0;
    // Lists are kept in id order, so shapes with different ids give the same sum whatever order
    // they were added in. Floats enter by their bits, so 0.0 and -0.0 differ.
    for (const auto& cell : quadtree_)
        for (const Cell_Entry& e : cell) {
            const VOK_Obstruction_Shape* s = e.shape;
            h = rotl(h, 2) ^ static_cast<uint32_t>(s->outline_class);
            h = rotl(h, 1) ^
                (s->kind | (s->dirty << 8) | (s->flags << 16) | (static_cast<uint32_t>(s->tag) << 24));
            h = rotl(h, 3) ^ static_cast<uint32_t>(s->id) ^
                (s->bounds[0] | (s->bounds[1] << 8) | (s->bounds[2] << 16) |
                 (static_cast<uint32_t>(s->bounds[3]) << 24));
            h = rotl(h, 2) ^ float_bits(s->geometry[0]) ^ float_bits(s->geometry[1]) ^
                float_bits(s->geometry[2]) ^ float_bits(s->geometry[3]);
        }
    return h;
}

// ---- debug drawing

bool VOK_Obstruction_Grid::draw_shape(const VOK_Obstruction_Shape* shape, int32_t row, int32_t a, int32_t b,
                                      int32_t lift) {
    if (!shape || !hooks_.map_to_view || !hooks_.add_primitive) return false;
    int16_t xy[16];
    auto put = [&](int i, float x, float y) {
        int32_t sx = 0, sy = 0;
        hooks_.map_to_view(hooks_.data, x, y, sx, sy);
        // Clamped because xy holds 16-bit values; a point far outside could otherwise wrap round
        // to a place in view.
        xy[2 * i] = static_cast<int16_t>(std::clamp(sx, -32768, 32767));
        xy[2 * i + 1] = static_cast<int16_t>(std::clamp(sy + lift, -32768, 32767));
    };
    const int32_t level = 11 - lift;
    const float* g = shape->geometry;
    if (shape->kind == VOK_Obstruction_Shape::kind_blocking_rectangle ||
        shape->kind == VOK_Obstruction_Shape::kind_rectangle) {
        put(0, g[0], g[1]);
        put(1, g[0], g[3]);
        put(2, g[2], g[3]);
        put(3, g[2], g[1]);
        return hooks_.add_primitive(hooks_.data, 1, row, xy, 4, level, a, b);
    }
    if (shape->kind != VOK_Obstruction_Shape::kind_circle) return false;
    const float cx = g[0], cy = g[1], r = g[2];
    if (r >= 0.125f) {
        // Two half circles of seven points, 30 degrees apart.
        static constexpr float c30[7] = {1.0f, 0.866f, 0.5f, 0.0f, -0.5f, -0.866f, -1.0f};
        static constexpr float s30[7] = {0.0f, 0.5f, 0.866f, 1.0f, 0.866f, 0.5f, 0.0f};
        for (int half = 0; half < 2; ++half) {
            const float sign = half ? -1.0f : 1.0f;
            for (int i = 0; i < 7; ++i)
                put(i, cx + sign * r * c30[i], cy + sign * r * s30[i]);
            if (!hooks_.add_primitive(hooks_.data, 7, row, xy, 7, level, a, b)) return false;
        }
        return true;
    }
    // Small circles make do with eight points, 45 degrees apart, which fill xy exactly: 8 pairs
    // are 16 values.
    static constexpr float c45[8] = {1.0f, 0.7071f, 0.0f, -0.7071f, -1.0f, -0.7071f, 0.0f, 0.7071f};
    static constexpr float s45[8] = {0.0f, 0.7071f, 1.0f, 0.7071f, 0.0f, -0.7071f, -1.0f, -0.7071f};
    for (int i = 0; i < 8; ++i)
        put(i, cx + r * c45[i], cy + r * s45[i]);
    return hooks_.add_primitive(hooks_.data, 6, row, xy, 8, level, a, b);
}

// ---- debug lines

void VOK_Obstruction_Grid::add_debug_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour,
                                          int32_t list) {
    // The last place of a list stays empty: the count stops at debug_list_room - 1, and lines
    // beyond that are dropped.
    if (list < 0 || list >= debug_list_count || debug_counts_[list] >= debug_list_room - 1) return;
    const int32_t n = debug_counts_[list]++;
    debug_lines_[list][n] = VOK_Debug_Line{x0, y0, x1, y1};
    debug_colours_[list][n] = colour;
}

void VOK_Obstruction_Grid::add_map_debug_line(float x0, float y0, float x1, float y1, int32_t colour,
                                              int32_t list) {
    if (!hooks_.map_to_screen) return;
    int32_t sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    hooks_.map_to_screen(hooks_.data, x0, y0, sx0, sy0);
    hooks_.map_to_screen(hooks_.data, x1, y1, sx1, sy1);
    add_debug_line(sx0, sy0, sx1, sy1, colour, list);
}

void VOK_Obstruction_Grid::clear_debug_lines(int32_t list) {
    if (list >= 0 && list < debug_list_count) debug_counts_[list] = 0;
}

// ---- the second grid

VOK_Second_Obstruction_Grid::~VOK_Second_Obstruction_Grid() {
    // The base destructor runs release_common again; it then finds no pool and only resets the
    // fields.
    release_common();
}

bool VOK_Second_Obstruction_Grid::accepts(const VOK_Static_Object* object) {
    if (!object || !object->master) return false;
    const VOK_Master_Static_Object* m = object->master;
    const int32_t kind = m->obstruction_kind;
    // Kinds 1, 2 and 10 block tiles, and this grid has no cell words for that. The methods that
    // take an object ask this test before they pass it on, so it must give the same answer when
    // the object is removed as when it was added.
    return kind != 0 && kind != 1 && kind != 2 && kind != 10 && m->obstruction_class == 2 &&
           m->obstruction_layer == 1;
}

bool VOK_Second_Obstruction_Grid::build(VOK_Game_World* world, int32_t width, int32_t height) {
    // Without cells, cells_ stays empty, which the shared code takes as the sign to skip work on
    // tile words.
    return build_common(world, width, height, false);
}

void VOK_Second_Obstruction_Grid::release() {
    release_common();
}

bool VOK_Second_Obstruction_Grid::load_terrain_classes(const uint8_t*, int32_t, size_t) {
    return true;
}

void VOK_Second_Obstruction_Grid::clear_tile_marks() {
    while (tile_marks_) {
        VOK_Obstruction_Shape* s = tile_marks_;
        tile_marks_ = s->next;
        // There are no cell words to flip back here, so the shape only leaves its cell and returns
        // to the pool.
        remove_shape(s);
        --tile_mark_count_;
    }
}

void VOK_Second_Obstruction_Grid::mark_tile(int32_t, int32_t) {}

bool VOK_Second_Obstruction_Grid::mark_impassable_tiles(float, float, float, float, int32_t) {
    return true;
}

int32_t VOK_Second_Obstruction_Grid::get_terrain_mask(const float*, int32_t) const {
    return 0;
}

bool VOK_Second_Obstruction_Grid::block_tiles(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                              VOK_Static_Object*) {
    return true;
}

bool VOK_Second_Obstruction_Grid::unblock_tiles(int32_t, int32_t, int32_t, int32_t, VOK_Static_Object*) {
    return true;
}

bool VOK_Second_Obstruction_Grid::add_object(VOK_Static_Object* object) {
    if (!accepts(object)) return false;
    return VOK_Obstruction_Grid::add_object(object);
}

bool VOK_Second_Obstruction_Grid::remove_object(VOK_Static_Object* object) {
    if (!accepts(object)) return false;
    return VOK_Obstruction_Grid::remove_object(object);
}

void VOK_Second_Obstruction_Grid::set_object_marks(VOK_Static_Object* object, uint8_t bits) {
    if (accepts(object)) VOK_Obstruction_Grid::set_object_marks(object, bits);
}

bool VOK_Second_Obstruction_Grid::open_chain_edit(VOK_Static_Object* object, VOK_Chain_Edit** out) {
    if (!accepts(object)) return false;
    return VOK_Obstruction_Grid::open_chain_edit(object, out);
}

bool VOK_Second_Obstruction_Grid::remove_object_chain(VOK_Static_Object* object) {
    if (!accepts(object)) return false;
    return VOK_Obstruction_Grid::remove_object_chain(object);
}

uint32_t VOK_Second_Obstruction_Grid::get_cell_checksum() const {
    return 0;
}

// No tile words change in this grid, so a callback would have nothing to hear and is not stored.
void VOK_Second_Obstruction_Grid::set_change_callback(Change_Callback, void*) {}

VOK_Obstruction_Grid* obstruction_grid_for(const VOK_Static_Object* object, VOK_Obstruction_Grid* ground,
                                           VOK_Obstruction_Grid* second) {
    // An object on layer 1 goes to the second grid even if accepts then refuses it there; null
    // objects, null masters and other layers go to the ground grid.
    if (object && object->master && object->master->obstruction_layer == 1) return second;
    return ground;
}

void VOK_Obstruction_Grid::invalidate_finder_area() {
    if (path_finder_) path_finder_->invalidate_area();
}
