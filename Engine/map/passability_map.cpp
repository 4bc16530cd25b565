/*
 * Keeps a four-level grid of crossable tiles for one table of terrain floats, and answers path and
 * wall-run queries on it. update_rect recomputes which tile sides can be crossed and merges tiles
 * into squares of up to 8 by 8; find_path searches those squares, and lay_path turns the resulting
 * parent chain into waypoints. Searches write marks into the same cells and share scratch members,
 * so a query clears its marks before returning and two must not overlap on one map. The list class
 * keeps one map per distinct table and forwards grid changes to its maps. get_player_wall_runs
 * works apart from the search: it draws cheap lines around homes, cuts them down by flooding and
 * returns straight runs.
 */
#include "Engine/map/passability_map.h"

#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Search nodes are allocated this many at a time. The blocks stay in node_blocks_ while their
// nodes circulate through free_, so later searches reuse them.
constexpr int32_t node_block_size = 256;

// Fails on NaN, infinity and values outside int32, leaving out unwritten. 2147483647 is not
// representable as a float and becomes 2147483648, hence the >= in the test. Truncation goes
// toward zero, so -0.5 gives 0 and passes a later test for negative tiles.
bool finite_trunc(float v, int32_t& out) {
    if (!std::isfinite(v) || v >= 2147483647.0f || v <= -2147483648.0f) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Unlike finite_trunc this has an answer for any input: NaN gives 0 and values out of range,
// infinities included, stick to the int32 limits. Casting such a float directly would be undefined
// behaviour.
int32_t trunc_clamped(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

float tile_distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const float dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// ---- building

VOK_Passability_Map::VOK_Passability_Map(VOK_Game_World* world, const float* floats, int32_t count,
                                         const VOK_Map_Terrain_View& view)
    : world_(world), view_(view) {
    if (floats && count > 0) floats_.assign(floats, floats + count);
    // An unusable view leaves both sizes at 0 and the levels empty. The public queries test for
    // that or fail their bounds checks, so such a map answers without touching a cell.
    const bool usable =
        view.terrain && view.width > 0 && view.height > 0 && view.width <= 4096 && view.height <= 4096;
    width_ = usable ? view.width : 0;
    height_ = usable ? view.height : 0;
    // Sizes are rounded up to a multiple of 8 so that three halvings come out even and a parent
    // has four real children in the arrays. A width of 101 becomes 104, giving level widths of
    // 104, 52, 26 and 13.
    const int32_t w8 = (width_ + 7) & ~7, h8 = (height_ + 7) & ~7;
    for (int32_t k = 0; k < 4; ++k) {
        level_w_[k] = w8 >> k;
        level_h_[k] = h8 >> k;
        levels_[k].assign(static_cast<size_t>(level_w_[k]) * level_h_[k], Cell{});
    }
    // What lies outside the map, bottom up.
    for (int32_t x = 0; x < level_w_[0]; ++x)
        for (int32_t y = 0; y < level_h_[0]; ++y)
            if (x >= width_ || y >= height_) cell_at(0, x, y)->state = 15;
    for (int32_t k = 1; k < 4; ++k)
        for (int32_t x = 0; x < level_w_[k]; ++x)
            for (int32_t y = 0; y < level_h_[k]; ++y) {
                // Bit i says that quarter i lies wholly outside the map; the quarters run
                // top-left, top-right, bottom-left, bottom-right. With width 101, the level 1 cell
                // at x = 50 covers columns 100 and 101 and gets 2 | 8 = 10 inside the map's
                // height, while the cell at x = 51 gets 15.
                uint8_t s = 0;
                if (cell_at(k - 1, 2 * x, 2 * y)->state % 16 == 15) s |= 1;
                if (cell_at(k - 1, 2 * x + 1, 2 * y)->state % 16 == 15) s |= 2;
                if (cell_at(k - 1, 2 * x, 2 * y + 1)->state % 16 == 15) s |= 4;
                if (cell_at(k - 1, 2 * x + 1, 2 * y + 1)->state % 16 == 15) s |= 8;
                cell_at(k, x, y)->state = s;
            }
    // Has to follow the loops above, because recompute uses the outside bits to decide which
    // quarters to skip.
    if (width_ > 0) update_rect(0, 0, width_, height_);
}

VOK_Passability_Map::~VOK_Passability_Map() = default;

// Compares the length and then the floats exactly, without a tolerance. Two masters share a map
// only if their tables agree in full.
bool VOK_Passability_Map::same_table(const float* floats, int32_t count) const {
    if (!floats || count != static_cast<int32_t>(floats_.size())) return false;
    return std::equal(floats_.begin(), floats_.end(), floats);
}

// Cells are stored column by column, x times the level height plus y. There is no bounds check, so
// callers pass coordinates they have already limited; cell() is the checked form.
VOK_Passability_Map::Cell* VOK_Passability_Map::cell_at(int32_t level, int32_t x, int32_t y) {
    return &levels_[level][static_cast<size_t>(x) * level_h_[level] + y];
}

const VOK_Passability_Map::Cell* VOK_Passability_Map::cell(int32_t level, int32_t x, int32_t y) const {
    if (level < 0 || level > 3 || x < 0 || y < 0 || x >= level_w_[level] || y >= level_h_[level])
        return nullptr;
    return &levels_[level][static_cast<size_t>(x) * level_h_[level] + y];
}

bool VOK_Passability_Map::tile_float_open(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    // The terrain bytes are stored row by row, unlike the cells, and lie terrain_stride bytes
    // apart. A terrain type beyond the end of the table counts as closed.
    const uint8_t t = view_.terrain[(static_cast<size_t>(y) * width_ + x) * view_.terrain_stride];
    return t < floats_.size() && floats_[t] > 0.0f;
}

// Adds the obstruction grid to the terrain test. Without a grid the terrain alone decides.
bool VOK_Passability_Map::tile_open(int32_t x, int32_t y) const {
    if (!tile_float_open(x, y)) return false;
    if (view_.grid && (view_.grid->cell_word(x, y) & VOK_Obstruction_Grid::cell_blocked)) return false;
    return true;
}

// The low four bits are the sides a unit can leave by; the higher bits hold search marks and are
// masked off. Padding tiles and tiles outside the map give 0.
uint8_t VOK_Passability_Map::tile_exits(int32_t x, int32_t y) const {
    const Cell* c = cell(0, x, y);
    return c && x < width_ && y < height_ ? c->exits & 15 : 0;
}

// Closed here means without any exit. An open tile whose four neighbours are all blocked counts as
// closed too, and so does a tile outside the map.
bool VOK_Passability_Map::is_closed_tile(int32_t x, int32_t y) const {
    return tile_exits(x, y) == 0;
}

// Looks only at the four neighbours, not at the tile itself. Neighbours outside the map do not
// count as a way in, and a tile outside the map is reported as enclosed.
bool VOK_Passability_Map::is_enclosed_tile(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return true;
    const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
    for (int i = 0; i < 4; ++i)
        if (nx[i] >= 0 && ny[i] >= 0 && nx[i] < width_ && ny[i] < height_ && tile_exits(nx[i], ny[i]))
            return false;
    return true;
}

// Corners may come in either order and are inclusive. The rectangle grows by one tile because a
// changed tile also changes the exits of its neighbours: for the single tile (10, 10) work_
// becomes 9..11 on both axes, and the one 8 by 8 block at (1, 1) is rebuilt.
void VOK_Passability_Map::update_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (width_ <= 0) return;
    // In 64 bits: the rectangle grown by one may lie anywhere.
    work_[0] = static_cast<int32_t>(std::max<int64_t>(0, int64_t{std::min(x0, x1)} - 1));
    work_[2] = static_cast<int32_t>(std::min<int64_t>(width_ - 1, int64_t{std::max(x0, x1)} + 1));
    work_[1] = static_cast<int32_t>(std::max<int64_t>(0, int64_t{std::min(y0, y1)} - 1));
    work_[3] = static_cast<int32_t>(std::min<int64_t>(height_ - 1, int64_t{std::max(y0, y1)} + 1));
    if (work_[0] > work_[2] || work_[1] > work_[3]) return;
    // Whole top-level blocks are rebuilt even for a small change, since one tile can alter how its
    // entire block is merged.
    for (int32_t x = work_[0] >> 3; x <= work_[2] >> 3; ++x)
        for (int32_t y = work_[1] >> 3; y <= work_[3] >> 3; ++y)
            recompute(3, x, y);
}

// Rebuilds a cell from the bottom up, with work_ already set by update_rect. The result keeps one
// rule that the search relies on: above any tile inside the map, exactly one cell from level 0 to
// level 3 carries state_node.
void VOK_Passability_Map::recompute(int32_t level, int32_t x, int32_t y) {
    Cell* c = cell_at(level, x, y);
    if (level == 0) {
        // Drops the old node flag before the early return below. Tiles outside the rectangle keep
        // their exits, but their parent decides afresh whether they become nodes.
        c->state &= 15;
        if (x < work_[0] || x > work_[2] || y < work_[1] || y > work_[3]) return;
        uint8_t e = 0;
        // An exit needs both tiles open, so it is the same seen from either side. That is why a
        // tile with no open neighbour ends up with no exits.
        if (tile_open(x, y)) {
            if (x > 0 && tile_open(x - 1, y)) e |= exit_west;
            if (y > 0 && tile_open(x, y - 1)) e |= exit_north;
            if (x < width_ - 1 && tile_open(x + 1, y)) e |= exit_east;
            if (y < height_ - 1 && tile_open(x, y + 1)) e |= exit_south;
        }
        c->exits = e;
        return;
    }
    Cell* q[4] = {cell_at(level - 1, 2 * x, 2 * y), cell_at(level - 1, 2 * x + 1, 2 * y),
                  cell_at(level - 1, 2 * x, 2 * y + 1), cell_at(level - 1, 2 * x + 1, 2 * y + 1)};
    const int32_t qx[4] = {2 * x, 2 * x + 1, 2 * x, 2 * x + 1}, qy[4] = {2 * y, 2 * y, 2 * y + 1, 2 * y + 1};
    uint8_t e[4], s[4];
    for (int i = 0; i < 4; ++i) {
        // A quarter outside the map is treated as having no exits and is never visited, so it
        // cannot become a node.
        if (c->state & (1 << i)) {
            e[i] = 0;
            s[i] = 0;
            continue;
        }
        recompute(level - 1, qx[i], qy[i]);
        e[i] = q[i]->exits & 15;
        s[i] = q[i]->state;
    }
    // A side of the block counts as open if either of the two quarters on that side has an exit
    // there. It says that some tile can be crossed, not that the whole side can.
    c->exits = static_cast<uint8_t>(((e[2] | e[3]) & 8) | ((e[1] | e[3]) & 4) | ((e[0] | e[2]) & 2) |
                                    ((e[0] | e[1]) & 1));
    uint8_t state = c->state & 15;
    bool split = false;
    for (int i = 0; i < 4; ++i)
        if (s[i] & state_split) split = true;
    // A split quarter forces its parent to split, because a node must be one connected area.
    // Otherwise the four quarters are labelled and the labels are merged across the inner sides
    // that can be crossed; quarters without exits keep label 0 and do not count.
    if (!split) {
        int lab[4];
        for (int i = 0; i < 4; ++i)
            lab[i] = e[i] ? i + 1 : 0;
        const bool l1 = e[0] & exit_east, l2 = e[1] & exit_south, l3 = e[3] & exit_west,
                   l4 = e[2] & exit_north;
        if (l1) lab[1] = lab[0];
        if (l2) lab[3] = lab[1];
        if (l3) lab[2] = lab[3];
        if (l4) lab[0] = lab[2];
        // The first two links are applied again because the last one can change lab[0]. With l1
        // and l4 set and an empty bottom-right quarter, lab[1] first becomes 1 and lab[0] then
        // becomes 3; without this second pass the joined quarters would look separate.
        if (l1) lab[1] = lab[0];
        if (l2) lab[3] = lab[1];
        // Three links join the quarters but not as one square: searched as quarters.
        if (l1 + l2 + l3 + l4 == 3) {
            split = true;
        } else {
            int first = 0;
            for (int i = 0; i < 4; ++i) {
                if (!lab[i]) continue;
                if (!first)
                    first = lab[i];
                else if (lab[i] != first)
                    split = true;
            }
            // Only the top level marks itself. A lower cell that did not split leaves the decision
            // to its parent, which makes it a node only if the parent splits. A block with no
            // exits at all also becomes a node here.
            if (!split && level == 3) state |= state_node;
        }
    }
    if (split) {
        state |= state_split;
        // The children of a split cell that are not split themselves become nodes. Split children
        // have already done the same one level down.
        for (int i = 0; i < 4; ++i)
            if (!(c->state & (1 << i)) && !(q[i]->state & (state_node | state_split)))
                q[i]->state |= state_node;
    }
    c->state = state;
}

// ---- the tile search

VOK_Passability_Map::Cell* VOK_Passability_Map::node_cell_of_tile(int32_t x, int32_t y, int32_t* level,
                                                                  int32_t* cx, int32_t* cy) {
    // At most one level holds a node above a given tile, so the order of the loop does not affect
    // which cell is found.
    for (int32_t k = 3; k >= 0; --k) {
        Cell* c = cell_at(k, x >> k, y >> k);
        if (c->state & state_node) {
            if (level) *level = k;
            if (cx) *cx = x >> k;
            if (cy) *cy = y >> k;
            return c;
        }
    }
    return nullptr;
}

const VOK_Passability_Map::Cell* VOK_Passability_Map::node_of_tile(int32_t x, int32_t y,
                                                                   int32_t* out_level) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    // The cast only lets this const method share the lookup; node_cell_of_tile reads the cells and
    // writes nothing but the output arguments.
    return const_cast<VOK_Passability_Map*>(this)->node_cell_of_tile(x, y, out_level, nullptr, nullptr);
}

// Descends to the nodes that overlap the rectangle and sets or clears their closed mark. A node is
// marked as a whole even if the rectangle covers a single tile of it, so an 8 by 8 node can be
// shut by one covered corner.
void VOK_Passability_Map::mark_nodes_in(int32_t level, int32_t x, int32_t y, int32_t x0, int32_t y0,
                                        int32_t x1, int32_t y1, bool close) {
    const int32_t size = 1 << level;
    if (x * size > x1 || x * size + size - 1 < x0 || y * size > y1 || y * size + size - 1 < y0) return;
    Cell* c = cell_at(level, x, y);
    if (c->state & state_node) {
        if (close)
            c->exits |= mark_closed;
        else
            c->exits &= static_cast<uint8_t>(~mark_closed);
        return;
    }
    if (level == 0) return;
    for (int i = 0; i < 4; ++i)
        if (!(c->state & (1 << i)))
            mark_nodes_in(level - 1, 2 * x + (i & 1), 2 * y + (i >> 1), x0, y0, x1, y1, close);
}

// Called with close set before a search and again without it afterwards, using the same
// rectangles. Corners may come in either order, and rectangles wholly outside the map are skipped.
void VOK_Passability_Map::mark_rectangles(int32_t count, const VOK_Tile_Rect* rects, bool close) {
    if (!rects) return;
    for (int32_t i = 0; i < count; ++i) {
        const VOK_Tile_Rect& r = rects[i];
        const int32_t x0 = std::max(0, std::min(r.x0, r.x1)), x1 = std::min(width_ - 1, std::max(r.x0, r.x1));
        const int32_t y0 = std::max(0, std::min(r.y0, r.y1)),
                      y1 = std::min(height_ - 1, std::max(r.y0, r.y1));
        if (x0 > x1 || y0 > y1) continue;
        for (int32_t x = x0 >> 3; x <= x1 >> 3; ++x)
            for (int32_t y = y0 >> 3; y <= y1 >> 3; ++y)
                mark_nodes_in(3, x, y, x0, y0, x1, y1, close);
    }
}

VOK_Passability_Map::Node* VOK_Passability_Map::new_node() {
    // When the free list is empty a new block is threaded onto it. A failed allocation returns
    // null, which expand treats like a neighbour that cannot be entered.
    if (!free_) {
        std::unique_ptr<Node[]> block(new (std::nothrow) Node[node_block_size]);
        if (!block) return nullptr;
        for (int32_t i = 0; i < node_block_size; ++i) {
            block[i].next = free_;
            free_ = &block[i];
        }
        node_blocks_.push_back(std::move(block));
    }
    Node* n = free_;
    free_ = n->next;
    *n = Node{};
    return n;
}

namespace {

// The open list's sort key: the estimate, then the newest first, as one integer (the lowest is taken
// first).
uint64_t open_key(float f, uint32_t order) {
    // Inverting the order makes a later node smaller: orders 3 and 4 become 0xFFFFFFFC and
    // 0xFFFFFFFB, so with equal estimates 4 comes out first.
    return (static_cast<uint64_t>(vok_float_order(f)) << 32) | static_cast<uint32_t>(~order);
}

} // namespace

// Appends the entry and moves larger parents down until its place is found, keeping the smallest
// key at index 0. The order is drawn here, which makes keys unique within a search.
void VOK_Passability_Map::push_open(Node* n) {
    n->order = next_order_++;
    const uint64_t key = open_key(n->f, n->order);
    open_.push_back(Open_Entry{key, n});
    Open_Entry* const heap = open_.data();
    size_t i = open_.size() - 1;
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (heap[parent].key <= key) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = Open_Entry{key, n};
}

// Takes the root, then moves smaller children up until the former last entry fits. Returns null
// once the heap is empty, which ends the search loop.
VOK_Passability_Map::Node* VOK_Passability_Map::pop_open() {
    if (open_.empty()) return nullptr;
    Open_Entry* const heap = open_.data();
    Node* const top = heap[0].node;
    const Open_Entry last = open_.back();
    open_.pop_back();
    const size_t n = open_.size();
    if (n == 0) return top;
    size_t i = 0;
    for (;;) {
        size_t c = 2 * i + 1;
        if (c >= n) break;
        if (c + 1 < n && heap[c + 1].key < heap[c].key) ++c;
        if (last.key <= heap[c].key) break;
        heap[i] = heap[c];
        i = c;
    }
    heap[i] = last;
    return top;
}

// A used node is either in open_ or on the closed_ chain, so these two loops return them all and
// clear the marks on their cells. Node pointers, including best_ and the found goal, must not be
// used after this call.
void VOK_Passability_Map::release_nodes() {
    for (const Open_Entry& e : open_) {
        Node* n = e.node;
        n->cell->exits &= static_cast<uint8_t>(~(mark_opened | mark_closed));
        n->next = free_;
        free_ = n;
    }
    open_.clear();
    while (closed_) {
        // next serves both the closed chain and the free list, so it has to be read before the
        // node is put back.
        Node* n = closed_;
        closed_ = n->next;
        n->cell->exits &= static_cast<uint8_t>(~(mark_opened | mark_closed));
        n->next = free_;
        free_ = n;
    }
    best_ = nullptr;
    next_order_ = 0;
}

// Tries to enter the cell at (x, y) through side, which is the entered cell's own side facing
// from. A non-null result means a goal was reached; an ordinary node that was queued also returns
// null.
VOK_Passability_Map::Node* VOK_Passability_Map::expand(int32_t level, int32_t x, int32_t y, uint8_t side,
                                                       Node* from) {
    if (x < 0 || y < 0 || x >= level_w_[level] || y >= level_h_[level]) return nullptr;
    Cell* c = cell_at(level, x, y);
    if (!(c->exits & side)) return nullptr;
    if (c->state & state_node) {
        // Only closed cells are refused. A cell that is merely open can be queued again by another
        // route, and search drops the later copies.
        if (c->exits & mark_closed) return nullptr;
        Node* n = new_node();
        if (!n) return nullptr;
        n->cell = c;
        n->cx = x;
        n->cy = y;
        n->level = level;
        // The node stands at the middle of its square: a level 3 cell at x = 2 starts at tile 16
        // and gets rx = 20. The level 0 case is separate because 1 << (level - 1) would shift by a
        // negative amount.
        n->rx = level == 0 ? x : x * (1 << level) + (1 << (level - 1));
        n->ry = level == 0 ? y : y * (1 << level) + (1 << (level - 1));
        n->parent = from;
        n->side = side;
        const Node* g = from->parent;
        const bool from_vertical = from->side == exit_north || from->side == exit_south;
        const bool move_horizontal = side == exit_west || side == exit_east;
        // On a corner the cost is measured straight from the grandparent, cutting the corner, but
        // the grandparent's own cost grows by a tenth. From (4, 4) by (12, 4) to (12, 12) the two
        // legs cost 16 and the cut about 11.3; if the grandparent already cost 50, that is 66.3
        // against 66. The turned flag keeps two successive steps from both using this.
        if (g && !from->turned && from->side != 0 && from_vertical == move_horizontal) {
            n->g = g->g * 1.1f + tile_distance(g->rx, g->ry, n->rx, n->ry);
            n->turned = 1;
        } else {
            n->g = from->g + tile_distance(from->rx, from->ry, n->rx, n->ry);
            n->turned = 0;
        }
        n->f = n->g + tile_distance(n->rx, n->ry, goal_x_, goal_y_);
        push_open(n);
        c->exits |= mark_opened;
        // The goal test happens when a node is queued, not when it is taken from the heap. The
        // search therefore stops at the first goal node it touches, without comparing other ways
        // in.
        return (c->state & state_goal) ? n : nullptr;
    }
    if (c->state & state_split) {
        if (level == 0) return nullptr;
        // Going down into a split cell, only the two quarters that touch the shared side can be
        // entered. Entering by the west side tries quarters 0 and 2.
        static constexpr uint8_t touching[4] = {exit_west | exit_north, exit_east | exit_north,
                                                exit_west | exit_south, exit_east | exit_south};
        for (int i = 0; i < 4; ++i) {
            if (!(touching[i] & side)) continue;
            if (Node* goal = expand(level - 1, 2 * x + (i & 1), 2 * y + (i >> 1), side, from)) return goal;
        }
        return nullptr;
    }
    // A cell that is neither node nor split lies inside a larger node, so the search climbs until
    // it finds that one. At the top level there is nothing left to climb to.
    if (level >= 3) return nullptr;
    return expand(level + 1, x / 2, y / 2, side, from);
}

VOK_Passability_Map::Node* VOK_Passability_Map::search(Cell* start, int32_t level, int32_t cx, int32_t cy,
                                                       int32_t sx, int32_t sy, bool* found) {
    *found = false;
    // A start without exits cannot go anywhere. No node is made, best_ stays null and find_path
    // reports path_none.
    if (!(start->exits & 15)) return nullptr;
    Node* s = new_node();
    if (!s) return nullptr;
    s->cell = start;
    s->cx = cx;
    s->cy = cy;
    s->level = level;
    s->rx = sx;
    s->ry = sy;
    s->g = 0.0f;
    s->f = tile_distance(sx, sy, goal_x_, goal_y_);
    push_open(s);
    start->exits |= mark_opened;
    if (start->state & state_goal) {
        *found = true;
        return s;
    }
    // Larger than any distance on a map of at most 4096 by 4096 tiles, so the first node closed
    // always becomes the best one.
    best_estimate_ = 999999.0f;
    while (Node* n = pop_open()) {
        // Chained before the closed test so that duplicates are on the list too and release_nodes
        // gets them back.
        n->next = closed_;
        closed_ = n;
        // Skips copies of a cell that was already handled with a lower key. A start inside a
        // marked rectangle also ends here, and then nothing is found unless the start was a goal.
        if (n->cell->exits & mark_closed) continue;
        n->cell->exits |= mark_closed;
        // f minus g is the straight distance to the goal. The nearest node closed so far is
        // remembered so that a failed search can still lead toward the goal.
        if (n->f - n->g < best_estimate_) {
            best_ = n;
            best_estimate_ = n->f - n->g;
        }
        const uint8_t e = n->cell->exits;
        Node* goal = nullptr;
        // Moving west enters the neighbour through its east side, and likewise for the others.
        // Neighbours are named at this node's level; expand finds the finer or coarser node that
        // is really there.
        if (!goal && (e & exit_west)) goal = expand(n->level, n->cx - 1, n->cy, exit_east, n);
        if (!goal && (e & exit_east)) goal = expand(n->level, n->cx + 1, n->cy, exit_west, n);
        if (!goal && (e & exit_north)) goal = expand(n->level, n->cx, n->cy - 1, exit_south, n);
        if (!goal && (e & exit_south)) goal = expand(n->level, n->cx, n->cy + 1, exit_north, n);
        if (goal) {
            *found = true;
            return goal;
        }
    }
    return nullptr;
}

// Returns path_outside if either end is off the map or not finite, and in that case leaves path as
// it was. path may be null when only the result is wanted.
int32_t VOK_Passability_Map::find_path(VOK_Waypoint_List* path, float from_x, float from_y, float to_x,
                                       float to_y, float reach, float range, int32_t reserved,
                                       int32_t rectangle_count, const VOK_Tile_Rect* rectangles) {
    (void)reserved;
    if (width_ <= 0) return path_outside;
    mark_rectangles(rectangle_count, rectangles, true);
    int32_t sx, sy, gx, gy;
    if (!finite_trunc(from_x, sx) || !finite_trunc(from_y, sy) || !finite_trunc(to_x, gx) ||
        !finite_trunc(to_y, gy) || sx < 0 || sy < 0 || gx < 0 || gy < 0 || sx >= width_ || gx >= width_ ||
        sy >= height_ || gy >= height_) {
        // The rectangles were marked before the check, so this exit has to unmark them as well.
        mark_rectangles(rectangle_count, rectangles, false);
        return path_outside;
    }
    goal_x_ = gx;
    goal_y_ = gy;

    // The goal: every node near enough that holds a tile with exits, else the node holding the goal.
    const float rr = reach + range;
    // work_ serves as scratch here; update_rect fills it anew before its own use. The clamped
    // conversion lets a huge or infinite range simply cover the whole map.
    work_[0] = std::max(0, trunc_clamped(to_x - rr));
    work_[2] = std::min(width_ - 1, trunc_clamped(to_x + rr));
    work_[1] = std::max(0, trunc_clamped(to_y - rr));
    work_[3] = std::min(height_ - 1, trunc_clamped(to_y + rr));
    goal_marked_.clear();
    const float limit = range + 0.5f;
    for (int32_t y = work_[1]; y <= work_[3]; ++y)
        for (int32_t x = work_[0]; x <= work_[2]; ++x) {
            if (!tile_exits(x, y)) continue;
            // Measures from the tile's centre to the goal on each axis and takes off reach, giving
            // a box of half-size reach with range added around it. For to_x = 10.5, reach 1 and
            // range 0, tile 11 gives 0 and passes, while tile 12 gives 1 and fails the limit of
            // 0.5.
            const float dx = std::max(0.0f, std::fabs(static_cast<float>(x) - (to_x - 0.5f)) - reach);
            const float dy = std::max(0.0f, std::fabs(static_cast<float>(y) - (to_y - 0.5f)) - reach);
            if (dx > limit || dy > limit || std::sqrt(dx * dx + dy * dy) > limit) continue;
            Cell* c = node_cell_of_tile(x, y, nullptr, nullptr, nullptr);
            // The flag test keeps a node from entering the list once for each of its tiles.
            if (c && !(c->state & state_goal)) {
                c->state |= state_goal;
                goal_marked_.push_back(c);
            }
        }
    // No tile in range has exits, so the node over the goal tile is aimed at instead. It may have
    // no exits itself, and then the result is at best a partial path toward it.
    if (goal_marked_.empty()) {
        if (Cell* c = node_cell_of_tile(gx, gy, nullptr, nullptr, nullptr)) {
            c->state |= state_goal;
            goal_marked_.push_back(c);
        }
    }

    // The start: the largest search node above the tile, else the tile.
    int32_t level = 0, cx = sx, cy = sy;
    Cell* start = cell_at(0, sx, sy);
    for (int32_t k = 3; k >= 1; --k) {
        Cell* c = cell_at(k, sx >> k, sy >> k);
        if (c->state & state_node) {
            start = c;
            level = k;
            cx = sx >> k;
            cy = sy >> k;
            break;
        }
    }
    best_ = nullptr;
    bool found = false;
    Node* goal = search(start, level, cx, cy, sx, sy, &found);
    // Without a goal the path runs to the node nearest to it. That may be the start node itself,
    // so path_partial does not promise any progress.
    Node* end = found ? goal : best_;
    const int32_t result = found ? path_complete : end ? path_partial : path_none;
    if (path) {
        path->clear();
        if (end) lay_path(path, end, result, from_x, from_y, to_x, to_y);
    }
    // The goal flags live in the map's cells and would turn up as goals in the next search.
    // Releasing the nodes must wait until lay_path is done, since it walks their parent links.
    for (Cell* c : goal_marked_)
        c->state &= static_cast<uint8_t>(~state_goal);
    goal_marked_.clear();
    release_nodes();
    mark_rectangles(rectangle_count, rectangles, false);
    return result;
}

// ---- laying the path

void VOK_Passability_Map::edge_span(const Node* n, int32_t& line, int32_t& first, int32_t& size) const {
    const Node* p = n->parent;
    const bool n_finer = n->level <= p->level;
    const int32_t k = n_finer ? n->level : p->level;
    const int32_t fx = n_finer ? n->cx : p->cx, fy = n_finer ? n->cy : p->cy;
    size = 1 << k;
    const int32_t ns = 1 << n->level;
    switch (n->side) {
    case exit_north:
        line = n->cy * ns;
        first = fx * size;
        break;
    case exit_south:
        line = n->cy * ns + ns - 1;
        first = fx * size;
        break;
    case exit_west:
        line = n->cx * ns;
        first = fy * size;
        break;
    default:
        line = n->cx * ns + ns - 1;
        first = fy * size;
        break;
    }
}

bool VOK_Passability_Map::edge_candidate(const Node* n, int32_t line, int32_t t) const {
    // t runs along the edge: it is x for a north or south side and y otherwise. The tile qualifies
    // if it has an exit toward the parent.
    const bool vertical = n->side == exit_north || n->side == exit_south;
    const int32_t x = vertical ? t : line, y = vertical ? line : t;
    return x >= 0 && y >= 0 && x < width_ && y < height_ && (tile_exits(x, y) & n->side);
}

// Picks the usable tile nearest the middle of the edge. On a span of 8 to 15 the middle is 12; if
// only 11 and 13 are usable they tie, and 13 wins because below has to be strictly nearer. With
// none usable it gives the middle.
void VOK_Passability_Map::edge_tile(const Node* n, int32_t& tx, int32_t& ty) const {
    int32_t line, first, size;
    edge_span(n, line, first, size);
    const int32_t middle = first + size / 2;
    const int32_t last = first + size - 1;
    int32_t pick = middle;
    int32_t above = -1;
    for (int32_t t = middle; t <= last; ++t)
        if (edge_candidate(n, line, t)) {
            above = t;
            break;
        }
    int32_t below = -1;
    for (int32_t t = middle - 1; t >= first; --t)
        if (edge_candidate(n, line, t)) {
            below = t;
            break;
        }
    if (above >= 0) pick = above;
    if (below >= 0 && (above < 0 || middle - below < above - middle)) pick = below;
    const bool vertical = n->side == exit_north || n->side == exit_south;
    tx = vertical ? pick : line;
    ty = vertical ? line : pick;
}

// Chooses where the path passes the edge by which n was entered. It draws a straight line from the
// point already laid, (cx, cy), back toward (bx, by) and takes the usable tile nearest to where
// that line meets the edge.
void VOK_Passability_Map::crossing_tile(const Node* n, int32_t cx, int32_t cy, int32_t bx, int32_t by,
                                        int32_t& tx, int32_t& ty) const {
    int32_t line, first, size;
    edge_span(n, line, first, size);
    const int32_t last = first + size - 1;
    const bool vertical = n->side == exit_north || n->side == exit_south;
    // Along the edge: u is the coordinate along the line, v across it.
    const int32_t cu = vertical ? cx : cy, cv = vertical ? cy : cx;
    const int32_t bu = vertical ? bx : by, bv = vertical ? by : bx;
    // True when the laid point is already past the edge on the parent's side. The line would then
    // meet the edge behind it, so its own coordinate along the edge is the target.
    const bool beyond = (n->side == exit_north || n->side == exit_west) ? cv < line : cv > line;
    int32_t target = cu;
    if (!beyond && cv != line && bv != cv)
        target = cu + static_cast<int32_t>(static_cast<int64_t>(line - cv) * (bu - cu) / (bv - cv));
    int32_t pick = std::clamp(target, first, last);
    // A target at or before the span takes the first usable tile from that end, and the next case
    // mirrors it. If no tile is usable, the clamped target stands.
    if (target <= first) {
        for (int32_t t = first; t <= last; ++t)
            if (edge_candidate(n, line, t)) {
                pick = t;
                break;
            }
    } else if (target >= last) {
        for (int32_t t = last; t >= first; --t)
            if (edge_candidate(n, line, t)) {
                pick = t;
                break;
            }
    } else {
        int32_t best = -1, best_d = 0;
        for (int32_t t = first; t <= last; ++t) {
            if (!edge_candidate(n, line, t)) continue;
            const int32_t d = std::abs(t - target);
            if (best < 0 || d <= best_d) { // the higher coordinate on a tie
                best = t;
                best_d = d;
            }
        }
        if (best >= 0) pick = best;
    }
    tx = vertical ? pick : line;
    ty = vertical ? line : pick;
}

void VOK_Passability_Map::lay_path(VOK_Waypoint_List* path, Node* n, int32_t result, float from_x,
                                   float from_y, float to_x, float to_y) {
    int32_t cx, cy;
    // The path is built from its end, each point going in at the front. The exact goal position is
    // used only if the search succeeded and the goal tile has exits; otherwise the path ends at
    // the centre of a tile inside the last node.
    if (result == path_complete && tile_exits(goal_x_, goal_y_)) {
        path->insert_front(XYZPoint{to_x, 0.0f, to_y});
        cx = goal_x_;
        cy = goal_y_;
    } else {
        // Down from the node to its tile nearest the goal.
        int32_t k = n->level, x = n->cx, y = n->cy;
        while (k > 0) {
            const Cell* c = cell(k, x, y);
            static constexpr int order[4] = {0, 2, 1, 3}; // top-left, bottom-left, top-right, bottom-right
            int chosen = -1, chosen_d = 0;
            for (int i : order) {
                if (c->state & (1 << i)) continue;
                const int32_t qx = 2 * x + (i & 1), qy = 2 * y + (i >> 1);
                if (!(cell(k - 1, qx, qy)->exits & 15)) continue;
                // Counts only how far the goal lies to the right of or below the quarter; the
                // search order settles the rest. For a goal at (9, 0) and quarters at x 4 and 5, y
                // 6 and 7, the left ones score 5 and the right ones 4, and top-right wins the tie
                // by coming first.
                const int32_t d =
                    std::max(0, (goal_x_ >> (k - 1)) - qx) + std::max(0, (goal_y_ >> (k - 1)) - qy);
                if (chosen < 0 || d < chosen_d) {
                    chosen = i;
                    chosen_d = d;
                }
            }
            if (chosen < 0) chosen = 0;
            x = 2 * x + (chosen & 1);
            y = 2 * y + (chosen >> 1);
            --k;
        }
        cx = x;
        cy = y;
        path->insert_front(XYZPoint{static_cast<float>(cx) + 0.5f, 0.0f, static_cast<float>(cy) + 0.5f});
    }
    const int32_t sx = trunc_clamped(from_x), sy = trunc_clamped(from_y);
    // Adds one tile per crossed edge, walking back to the start node, which has no parent. Each
    // chosen tile becomes the point from which the next crossing is aimed.
    for (const Node* x = n; x->parent; x = x->parent) {
        int32_t bx = sx, by = sy;
        const Node* g = x->parent->parent;
        // Aims at the edge by which the grandparent was entered, which looks two nodes back and so
        // straightens the path. A grandparent that is the start was entered by no edge, so the
        // start tile is used.
        if (g && g->parent) edge_tile(g, bx, by);
        int32_t tx, ty;
        crossing_tile(x, cx, cy, bx, by, tx, ty);
        path->insert_front(XYZPoint{static_cast<float>(tx) + 0.5f, 0.0f, static_cast<float>(ty) + 0.5f});
        cx = tx;
        cy = ty;
    }
    path->insert_front(XYZPoint{from_x, 0.0f, from_y});
}

// Runs an ordinary search and looks back from the end of the path for a point on a tile with
// exits. The search result is ignored, so a partial path can supply the point too. On failure the
// outputs are not written; either may be null.
bool VOK_Passability_Map::find_reachable_point(float from_x, float from_y, float to_x, float to_y,
                                               float* out_x, float* out_y) {
    VOK_Waypoint_List path;
    find_path(&path, from_x, from_y, to_x, to_y, 0.0f, 0.0f, 0, 0, nullptr);
    for (int32_t i = path.point_count() - 1; i >= 0; --i) {
        const XYZPoint p = path.get_point(i);
        int32_t x, y;
        if (!finite_trunc(p.x, x) || !finite_trunc(p.y, y)) continue;
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || !tile_exits(x, y)) continue;
        if (out_x) *out_x = p.x;
        if (out_y) *out_y = p.y;
        return true;
    }
    return false;
}

// ---- the list

VOK_Passability_Map_List::VOK_Passability_Map_List(VOK_Game_World* world, const VOK_Map_Terrain_View& view)
    : world_(world), view_(view) {}

// The grid keeps a raw pointer to this list, so it is replaced by null here and must still exist
// at this time. on_grid_change ignores a null list.
VOK_Passability_Map_List::~VOK_Passability_Map_List() {
    maps_.clear();
    if (view_.grid) view_.grid->set_change_callback(&VOK_Passability_Map_List::on_grid_change, nullptr);
}

// The master's terrain_restriction is an index into the tables. A missing master, missing tables
// or an index out of range gives null, which find_map and add_map pass on as nothing found or
// nothing added.
const std::vector<float>* VOK_Passability_Map_List::table_of(const VOK_Master_Static_Object* master) const {
    if (!master || !tables_ || master->terrain_restriction < 0 ||
        master->terrain_restriction >= static_cast<int32_t>(tables_->size()))
        return nullptr;
    return &(*tables_)[static_cast<size_t>(master->terrain_restriction)];
}

VOK_Passability_Map* VOK_Passability_Map_List::find_map(const VOK_Master_Static_Object* master) const {
    const std::vector<float>* t = table_of(master);
    return t ? find_table(t->data(), static_cast<int32_t>(t->size())) : nullptr;
}

void VOK_Passability_Map_List::add_map(const VOK_Master_Static_Object* master) {
    if (const std::vector<float>* t = table_of(master)) add_table(t->data(), static_cast<int32_t>(t->size()));
}

VOK_Passability_Map* VOK_Passability_Map_List::find_table(const float* floats, int32_t count) const {
    if (!floats || count <= 0) return nullptr;
    for (const auto& m : maps_)
        if (m->same_table(floats, count)) return m.get();
    return nullptr;
}

// Does nothing if an equal table already has a map. The maps are held by unique_ptr, so pointers
// returned by find_table survive the growth of maps_. The callback receives this, so the list must
// not move while it is registered.
void VOK_Passability_Map_List::add_table(const float* floats, int32_t count) {
    if (!floats || count <= 0 || find_table(floats, count)) return;
    maps_.push_back(std::make_unique<VOK_Passability_Map>(world_, floats, count, view_));
    if (view_.grid) view_.grid->set_change_callback(&VOK_Passability_Map_List::on_grid_change, this);
}

void VOK_Passability_Map_List::on_grid_change(void* list, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!list) return;
    for (const auto& m : static_cast<VOK_Passability_Map_List*>(list)->maps_)
        m->update_rect(x0, y0, x1, y1);
}

// ---- wall runs

namespace {

enum Band { band_west, band_east, band_north, band_south };

// One step of a wall line. Steps refer to their parent by index because the vector holding them
// grows during the search.
struct Band_Node {
    int32_t x, y;
    int32_t cost, estimate;
    int32_t parent; // index, -1 for the start
};

} // namespace

// Finds a cheap line of tiles from one end of the band to the other and sets bit on it. It works
// only inside get_player_wall_runs, which sizes visited_ and line_ beforehand. West and east bands
// run down the rows, the other two across the columns.
void VOK_Passability_Map::band_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t band,
                                    uint8_t bit) {
    if (x0 >= width_ || x1 < 0 || y0 >= height_ || y1 <= 0) return;
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(width_ - 1, x1);
    y1 = std::min(height_ - 1, y1);
    if (x0 > x1 || y0 > y1) return;
    const bool vertical_band = band == band_west || band == band_east; // ends on the row y1
    int32_t sx, sy;
    // Starts at the end of the band's side nearest the home, provided inner is not above outer.
    switch (band) {
    case band_west:
        sx = x1, sy = y0;
        break;
    case band_east:
        sx = x0, sy = y0;
        break;
    case band_north:
        sx = x0, sy = y1;
        break;
    default:
        sx = x0, sy = y0;
        break;
    }
    auto at = [&](int32_t x, int32_t y) -> size_t { return static_cast<size_t>(x) * height_ + y; };
    auto on_end = [&](int32_t x, int32_t y) { return vertical_band ? y == y1 : x == x1; };
    auto on_start = [&](int32_t x, int32_t y) { return vertical_band ? y == y0 : x == x0; };
    auto to_end = [&](int32_t x, int32_t y) { return vertical_band ? y1 - y : x1 - x; };
    auto wall_near = [&](int32_t x, int32_t y) {
        if (!view_.has_wall_object) return false;
        const int32_t nx[5] = {x, x - 1, x + 1, x, x}, ny[5] = {y, y, y, y - 1, y + 1};
        for (int i = 0; i < 5; ++i)
            if (nx[i] >= 0 && ny[i] >= 0 && nx[i] < width_ && ny[i] < height_ &&
                view_.has_wall_object(view_.data, nx[i], ny[i]))
                return true;
        return false;
    };
    std::vector<Band_Node> nodes;
    std::vector<int32_t> open; // indexes, sorted by estimate, newest first among equals
    std::vector<size_t> touched;
    nodes.push_back(Band_Node{sx, sy, 0, 0, -1});
    open.push_back(0);
    visited_[at(sx, sy)] = 1;
    touched.push_back(at(sx, sy));
    static constexpr int32_t dx[8] = {1, -1, 1, -1, 1, -1, 0, 0}, dy[8] = {1, 1, -1, -1, 0, 0, 1, -1};
    while (!open.empty()) {
        const int32_t ni = open.front();
        open.erase(open.begin());
        // Copied, not referenced: push_back below may move the vector's storage.
        const Band_Node n = nodes[ni];
        if (on_end(n.x, n.y)) {
            // Follows the parents back to the start, marking the line. If the end row or column is
            // never reached, nothing is marked.
            for (int32_t i = ni; i >= 0; i = nodes[i].parent)
                line_[at(nodes[i].x, nodes[i].y)] |= bit;
            break;
        }
        for (int d = 0; d < 8; ++d) {
            const int32_t x = n.x + dx[d], y = n.y + dy[d];
            if (x < x0 || x > x1 || y < y0 || y > y1 || visited_[at(x, y)]) continue;
            int32_t cost;
            // The negative cost draws the search to the end once it is next to it, and moving
            // along the starting row or column is free.
            if (on_end(x, y)) {
                cost = -100;
            } else if (on_start(x, y)) {
                cost = 0;
            } else {
                const uint8_t terrain =
                    view_.terrain[(static_cast<size_t>(y) * width_ + x) * view_.terrain_stride];
                if (terrain == 35)
                    cost = 600;
                else if (x == 0 || y == 0 || x == width_ - 1 || y == height_ - 1)
                    cost = 10;
                else if (tile_exits(x, y))
                    cost = (terrain == 4 ? 300 : 100) + (dx[d] != 0 && dy[d] != 0 ? 10 : 0);
                else if (wall_near(x, y))
                    cost = 300;
                else
                    cost = 10 + (band == band_north  ? y - y0
                                 : band == band_west ? x - x0
                                 : band == band_east ? x1 - x
                                                     : y1 - y);
                // Replaces any cost above: tiles already on a line, of this player or an earlier
                // slot, are avoided wherever another way exists.
                if (line_[at(x, y)]) cost = 2000;
            }
            Band_Node m{x, y, cost + n.cost, 0, ni};
            m.estimate = m.cost + to_end(x, y);
            nodes.push_back(m);
            const int32_t mi = static_cast<int32_t>(nodes.size()) - 1;
            auto pos = std::find_if(open.begin(), open.end(),
                                    [&](int32_t o) { return nodes[o].estimate >= m.estimate; });
            open.insert(pos, mi);
            // Marked on first contact, so a tile keeps the cost and parent of the step that
            // reached it first, even if a cheaper way turns up later.
            visited_[at(x, y)] = 1;
            touched.push_back(at(x, y));
        }
    }
    // Clears only the tiles this call touched, which avoids wiping the whole map for each band.
    for (size_t i : touched)
        visited_[i] = 0;
}

// Returns one list per player slot; slot 0 stays empty. Lines are drawn in slot order, and the
// later stages work on all players in one byte per tile, slot i using bit i - 1.
std::vector<VOK_Wall_Run_List> VOK_Passability_Map::get_player_wall_runs(int32_t inner, int32_t outer,
                                                                         bool trim,
                                                                         VOK_Player* const* players,
                                                                         int32_t player_count) {
    std::vector<VOK_Wall_Run_List> lists(static_cast<size_t>(std::max(0, player_count)));
    if (width_ <= 0 || !players || player_count <= 1) return lists;
    const size_t tiles = static_cast<size_t>(width_) * height_;
    visited_.assign(tiles, 0);
    line_.assign(tiles, 0);
    auto at = [&](int32_t x, int32_t y) -> size_t { return static_cast<size_t>(x) * height_ + y; };
    // Distances beyond the largest map reach nothing more: clamped, so the bands stay inside int32.
    const int32_t a = std::clamp(inner, -8192, 8192), b = std::clamp(outer, -8192, 8192);
    // Only slots 1..8 fit the line byte; homes outside the map get no runs.
    const int32_t last_slot = std::min(player_count - 1, 8);
    auto home_of = [&](int32_t i, int32_t& hx, int32_t& hy) {
        if (!players[i]) return false;
        hx = players[i]->home_tile_x();
        hy = players[i]->home_tile_y();
        return hx >= 0 && hy >= 0 && hx < width_ && hy < height_;
    };
    for (int32_t i = 1; i <= last_slot; ++i) {
        int32_t sx, sy;
        if (!home_of(i, sx, sy)) continue;
        const uint8_t bit = static_cast<uint8_t>(1 << (i - 1));
        band_line(sx - b, sy - b, sx - a, sy + b, band_west, bit);
        band_line(sx + a, sy - b, sx + b, sy + b, band_east, bit);
        band_line(sx - b, sy - b, sx + b, sy - a, band_north, bit);
        band_line(sx - b, sy + a, sx + b, sy + b, band_south, bit);
    }

    // Flood each player's area; a line keeps only the tiles its own area touches.
    std::fill(visited_.begin(), visited_.end(), 0);
    std::vector<std::pair<int32_t, int32_t>> stack;
    static constexpr int32_t dx4[4] = {-1, 1, 0, 0}, dy4[4] = {0, 0, -1, 1};
    static constexpr uint8_t exit4[4] = {exit_west, exit_east, exit_north, exit_south};
    for (int32_t i = 1; i <= last_slot; ++i) {
        int32_t sx, sy;
        if (!home_of(i, sx, sy)) continue;
        const uint8_t bit = static_cast<uint8_t>(1 << (i - 1));
        visited_[at(sx, sy)] |= bit;
        stack.assign(1, {sx, sy});
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            for (int d = 0; d < 4; ++d) {
                const int32_t nx = x + dx4[d], ny = y + dy4[d];
                if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_ || (visited_[at(nx, ny)] & bit))
                    continue;
                // With trim the flood goes by the terrain floats alone and ignores the obstruction
                // grid. Without it the flood follows exits, which never lead to a closed tile, so
                // lines then keep no closed tiles, apart from a home tile.
                if (trim ? !tile_float_open(nx, ny) : !(tile_exits(x, y) & exit4[d])) continue;
                visited_[at(nx, ny)] |= bit;
                // The player's own line stops the flood: its tiles are marked as reached but not
                // flooded from. Other players' lines do not stop it.
                if (!(line_[at(nx, ny)] & bit)) stack.push_back({nx, ny});
            }
        }
    }
    // One AND handles all eight players, since both arrays use the same bit per slot.
    for (size_t i = 0; i < tiles; ++i)
        line_[i] &= visited_[i];

    if (trim) {
        // Keep the open stretches the area reaches and at most two closed tiles beyond them.
        std::fill(visited_.begin(), visited_.end(), 0);
        // v is 0 off the line. On the line it starts at 1 and rises by one for each closed tile
        // passed.
        struct Item {
            int32_t x, y, v;
        };
        std::vector<Item> work;
        static constexpr int32_t dx8[8] = {-1, 1, 0, 0, -1, -1, 1, 1}, dy8[8] = {0, 0, -1, 1, -1, 1, -1, 1};
        for (int32_t i = 1; i <= last_slot; ++i) {
            int32_t sx, sy;
            if (!home_of(i, sx, sy)) continue;
            const uint8_t bit = static_cast<uint8_t>(1 << (i - 1));
            visited_[at(sx, sy)] |= bit;
            work.assign(1, {sx, sy, 0});
            while (!work.empty()) {
                Item t = work.back();
                work.pop_back();
                const bool closed = tile_exits(t.x, t.y) == 0;
                if (closed) ++t.v;
                // At 0 this is a plain flood through exits until the line is met. At 3 the tile is
                // closed and has no exits, so nothing follows it.
                if (t.v <= 0 || t.v >= 3) {
                    for (int d = 0; d < 4; ++d) {
                        const int32_t nx = t.x + dx4[d], ny = t.y + dy4[d];
                        if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_ || (visited_[at(nx, ny)] & bit))
                            continue;
                        if (!(tile_exits(t.x, t.y) & exit4[d])) continue;
                        visited_[at(nx, ny)] |= bit;
                        work.push_back({nx, ny, (line_[at(nx, ny)] & bit) ? 1 : 0});
                    }
                } else {
                    // Follows the line in eight directions. From an open stretch with v = 1, the
                    // first closed tile becomes 2 and still spreads, the second becomes 3 and
                    // stops, yet both are kept. An open tile reached with v = 2 is kept but does
                    // not spread.
                    if (!closed && t.v != 1) continue;
                    for (int d = 0; d < 8; ++d) {
                        const int32_t nx = t.x + dx8[d], ny = t.y + dy8[d];
                        if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_ || (visited_[at(nx, ny)] & bit))
                            continue;
                        if (!(line_[at(nx, ny)] & bit)) continue;
                        visited_[at(nx, ny)] |= bit;
                        work.push_back({nx, ny, t.v});
                    }
                }
            }
        }
        for (size_t i = 0; i < tiles; ++i)
            line_[i] &= visited_[i];
    }

    // Collect straight runs.
    std::fill(visited_.begin(), visited_.end(), 1);
    for (int32_t x = 0; x < width_; ++x)
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t byte = line_[at(x, y)];
            // visited_ now means the reverse: 1 for a tile no run has taken yet.
            if (!visited_[at(x, y)] || !byte) continue;
            for (int n = 0; n < 8; ++n) {
                const uint8_t c = static_cast<uint8_t>(1 << n);
                if (!(byte & c) || n + 1 >= player_count) continue;
                const bool open = tile_exits(x, y) != 0;
                // The direction is chosen by neighbours that belong to this player alone and are
                // open or closed like this tile. Columns are scanned left to right, so only
                // directions not pointing back are tried; if none fits, the run is a single tile.
                auto match = [&](int32_t mx, int32_t my) {
                    return line_[at(mx, my)] == c && (tile_exits(mx, my) != 0) == open;
                };
                int32_t ddx = 0, ddy = 0;
                if (x < width_ - 1 && match(x + 1, y))
                    ddx = 1;
                else if (x < width_ - 1 && y < height_ - 1 && match(x + 1, y + 1))
                    ddx = 1, ddy = 1;
                else if (y < height_ - 1 && match(x, y + 1))
                    ddy = 1;
                else if (y > 0 && x < width_ - 1 && match(x + 1, y - 1))
                    ddx = 1, ddy = -1;
                VOK_Wall_Run run;
                run.open = open ? 1 : 0;
                run.start_x = run.end_x = x;
                run.start_y = run.end_y = y;
                int32_t cx = x, cy = y;
                // A run keeps one direction and one open state. The walk itself accepts tiles
                // shared with other players, unlike the choice of direction.
                while ((line_[at(cx, cy)] & c) && (tile_exits(cx, cy) != 0) == open) {
                    visited_[at(cx, cy)] = 0;
                    ++run.length;
                    run.end_x = cx;
                    run.end_y = cy;
                    const bool mx = ddx != 0 && cx + ddx >= 0 && cx + ddx < width_;
                    const bool my = ddy != 0 && cy + ddy >= 0 && cy + ddy < height_;
                    if (!mx && !my) break;
                    // At the map's edge a diagonal run goes on along the axis that still has room.
                    // The loop has already ended if neither has, so the walk always moves.
                    if (mx) cx += ddx;
                    if (my) cy += ddy;
                }
                VOK_Wall_Run_List& list = lists[static_cast<size_t>(n + 1)];
                // Added at the front, so the runs stand in reverse order of discovery.
                list.runs.insert(list.runs.begin(), run);
                ++list.count;
            }
        }
    // The two arrays take a byte per tile each, so their memory is given back instead of being
    // kept between calls.
    visited_.clear();
    visited_.shrink_to_fit();
    line_.clear();
    line_.shrink_to_fit();
    return lists;
}
