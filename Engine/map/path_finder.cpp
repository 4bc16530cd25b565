/*
 * Plans tile routes for units with an A* search over a square tile grid of at most max_side per
 * side. The public entry points check their input, may ask a passability map or an obstruction
 * grid first, and otherwise hand over to find_path, which expands tiles from a binary heap and
 * marks each entered tile with its direction. build_path then walks those marks back from the top
 * heap entry to the start. All searches share the tile array, the heap and a stamp that separates
 * one search's marks from older ones, so init_for_map must accept a size before find_path does any
 * work.
 */
#include "Engine/map/path_finder.h"

#include "Engine/data/master_static_object.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Directions in the order they are tried; 0, 2, 4 and 6 are diagonal.
constexpr int32_t dir_x[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
// Opposite directions differ by 4 modulo 8, and an odd index is a straight step, so parity alone
// tells find_path and step_allowed which kind of step they have.
constexpr int32_t dir_y[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
// The same steps as grid index offsets (x * 255 + y).
constexpr int32_t dir_index[8] = {-256, -1, 254, 255, 256, 1, -254, -255};
// The room given to the objects_on_tile hook. Loops over the result test this bound as well as the
// returned count, so a larger count cannot read past the array.
constexpr int32_t object_room = 64;
// Per direction entered by (index entered + 1; 0 for the start): the three directions back toward the
// tile it came from, (d + 3), (d + 4) and (d + 5) modulo 8.
constexpr uint32_t back_mask(int32_t d) {
    // Coming in by d = 3 (east) gives directions 6, 7 and 0, the three that lead west. Stepping
    // back that way cannot shorten a route.
    return (1u << ((d + 3) & 7)) | (1u << ((d + 4) & 7)) | (1u << ((d + 5) & 7));
}
// Indexed by direction + 1, so that -1, meaning not entered, selects the empty mask and the start
// tile tries all eight directions.
constexpr uint32_t skip_mask[9] = {0,
                                   back_mask(0),
                                   back_mask(1),
                                   back_mask(2),
                                   back_mask(3),
                                   back_mask(4),
                                   back_mask(5),
                                   back_mask(6),
                                   back_mask(7)};

// Estimated cost of i diagonal steps, where a straight step costs 16. One diagonal gives 22.6 +
// 0.5, cut to 23, and two give 45, so the estimate stays at or below the 23 per step that the
// search charges.
struct Diagonal_Table {
    int32_t v[256];
    Diagonal_Table() {
        const float factor = 1.4142f;
        for (int32_t i = 0; i < 256; ++i)
            v[i] = static_cast<int32_t>(static_cast<float>(i) * factor * 16.0f + 0.5f);
    }
};
const Diagonal_Table diagonal;

// Takes the shorter axis as diagonal steps and the rest as straight ones. For offsets 5 and 2 this
// is 16 * 3 + 45 = 93. The mask keeps the table index in bounds; within the allowed map sides it
// changes nothing.
inline int32_t octile_of(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t dx = x0 - x1, dy = y0 - y1;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    const int32_t lo = dx < dy ? dx : dy;
    return 16 * (dx + dy - 2 * lo) + diagonal.v[lo & 255];
}

// Plain distance in tiles, not in the 16-per-tile units of octile_of; the two must not be mixed.
float straight_distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const float dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// The fixed inputs of one search. The cached tile answers depend on the layer, masks, ignore list,
// owner and type held here, so none of them may change once the first tile has been tested under a
// stamp.
struct VOK_Path_Finder::Search {
    VOK_Static_Object* unit = nullptr;
    VOK_Static_Object* target = nullptr;
    int32_t layer = 0;
    // Bits of a cell word: blocked_mask holds the terrain bits this unit may not enter, and
    // occupied_mask adds the bit for cells taken by something.
    int32_t blocked_mask = 0, occupied_mask = 0;
    int32_t ignore[max_ignore] = {};
    int32_t ignore_count = 0;
    int32_t goal_x = 0, goal_y = 0; // goal tile
    // Inclusive tile bounds of the target's footprint, or just the goal tile when there is no
    // target.
    int32_t box_x0 = 0, box_y0 = 0, box_x1 = 0, box_y1 = 0;
    // Describes the objects a blocked step may still pass: type -1 turns this off, and owner -1
    // accepts an object of any owner.
    int32_t owner = -1, type = -1;
    int32_t player = 0;
    bool extra = false;
    const int32_t* cells = nullptr; // the ground grid's cell words, row-major, null for none
    int32_t cells_width = 0;
    // Does no bounds check: callers pass tiles inside the map, and find_path sets cells only for a
    // grid at least as large as the map. Without cells each tile reads as 0, which no mask blocks.
    int32_t cell(int32_t x, int32_t y) const { return cells ? cells[y * cells_width + x] : 0; }
    void add_ignore(int32_t id) {
        // Ids beyond max_ignore are dropped. The unit and its target are added before any
        // companions, so they get their places first.
        if (ignore_count < max_ignore) ignore[ignore_count++] = id;
    }
    bool in_goal(int32_t x, int32_t y) const {
        return (x == goal_x && y == goal_y) || (x >= box_x0 && x <= box_x1 && y >= box_y0 && y <= box_y1);
    }
};

int32_t VOK_Path_Finder::diagonal_cost(int32_t i) {
    return diagonal.v[i & 255];
}

int32_t VOK_Path_Finder::octile(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return octile_of(x0, y0, x1, y1);
}

void VOK_Path_Finder::set_budget_level(int32_t level) {
    // Levels other than 1 and 2 fall back to base_budget. find_path turns the value into a number
    // of expansions per hundredth of a tile of distance.
    budget = level == 1 ? 5000 : level == 2 ? 7500 : base_budget;
}

VOK_Path_Finder::VOK_Path_Finder()
    : tiles_(new Tile_State[tile_count]), open_(new Open_Entry[open_capacity]) {
    clear_grids();
}

VOK_Path_Finder::~VOK_Path_Finder() = default;

// Resets just the marks and cached answers. Costs may stay stale because a cost is read only for
// the start or for a tile whose visit mark carries the current stamp. The value 255 has upper bits
// 248, which no stamp reaches.
void VOK_Path_Finder::clear_visits() {
    Tile_State* t = tiles_.get();
    for (int32_t i = 0; i < tile_count; ++i)
        t[i].visit = 255, t[i].blocker = 255, t[i].clear = 255, t[i].kind = 255;
}

void VOK_Path_Finder::clear_grids() {
    // Every byte of a cleared tile is 0xFF (cost -1, the four bytes 255): one fill, which stays cheap in
    // instrumented builds that clear the grids for every fuzz input.
    static_assert(sizeof(Tile_State) == 8);
    std::memset(tiles_.get(), 0xFF, sizeof(Tile_State) * tile_count);
    for (int32_t i = 0; i < open_capacity; ++i)
        open_[i] = Open_Entry{255, 255, -1};
    open_[0].key = -2000000000; // the sentinel stops every rise
    open_count_ = 0;
    // The highest stamp, so the next find_path takes the wrap branch and starts again from 0.
    stamp_ = 240;
    collected_count_ = 0;
}

// Without hooks the finder reads the map itself: the objects and terrain of its tiles, its footprints.
namespace {

int32_t map_objects_on_tile(void* data, int32_t x, int32_t y, VOK_Static_Object** out, int32_t capacity) {
    const VOK_Tile* t = static_cast<VOK_Map*>(data)->tile_at(x, y);
    if (!t || !t->objects) return 0;
    int32_t n = 0;
    // Stops at the caller's capacity and returns the number written, so a capacity of 1 serves as
    // a test for an empty tile.
    for (int32_t i = 0; i < t->object_count && n < capacity; ++i)
        out[n++] = t->objects[i];
    return n;
}

int32_t map_terrain_at(void* data, int32_t x, int32_t y) {
    const VOK_Tile* t = static_cast<VOK_Map*>(data)->tile_at(x, y);
    // The -1 for a tile outside the map can never match an extra terrain, since step_allowed skips
    // entries of -1.
    return t ? t->terrain : -1;
}

bool map_footprint_anchor(void* data, int32_t x, int32_t y, int32_t* ax, int32_t* ay) {
    return static_cast<VOK_Map*>(data)->find_footprint_anchor(x, y, ax, ay);
}

} // namespace

int VOK_Path_Finder::init_for_map(int32_t width, int32_t height, VOK_Map* map, VOK_Game_World* world) {
    map_ = map;
    world_ = world;
    clear_grids();
    // A given map overrides the width and height arguments.
    if (map) width = map->width, height = map->height;
    // The upper bound matters twice: coordinates are stored in bytes, and dir_index has the row
    // stride of 255 built in, so max_side cannot change without it. On a refused size the old
    // width_ and height_ remain, but map_valid_ makes find_path give up.
    map_valid_ = width >= 1 && height >= 1 && width <= max_side && height <= max_side;
    if (!map_valid_) return 0;
    width_ = width;
    height_ = height;
    if (map && !hooks_.objects_on_tile) {
        hooks_.data = map;
        hooks_.objects_on_tile = map_objects_on_tile;
        hooks_.terrain_at = map_terrain_at;
        hooks_.find_footprint_anchor = map_footprint_anchor;
    }
    return 1;
}

// Adds an entry to a 1-based binary min-heap, where the parent of i is i / 2. There is no
// decrease-key: a tile reached more cheaply is pushed again, and its older entry stays in the
// heap.
void VOK_Path_Finder::heap_push(uint8_t x, uint8_t y, int32_t key) {
    // Room for the entry and the end marker after it; cannot run out within the caps (open_capacity).
    if (open_count_ + 2 >= open_capacity) return;
    // A local pointer: the entries' byte fields would otherwise make the compiler reload it.
    Open_Entry* const heap = open_.get();
    int32_t i = ++open_count_;
    // Keeps the slot after the last entry at the largest key, which heap_pop relies on when it
    // compares siblings.
    heap[i + 1].key = INT32_MAX;
    // Equal keys rise too, so among ties the newest entry comes out first. This is also what puts
    // a key of 0 at the root for build_path. Changing it to a strict comparison would alter the
    // routes chosen.
    while (key <= heap[i >> 1].key && i > 1) {
        heap[i] = heap[i >> 1];
        i >>= 1;
    }
    heap[i] = Open_Entry{x, y, key};
}

// Removes the root by sifting the last entry down from it. The heap must not be empty, as nothing
// here checks the count.
void VOK_Path_Finder::heap_pop() {
    Open_Entry* const heap = open_.get();
    const Open_Entry last = heap[open_count_];
    // The entry after the last reads as larger than any key (keys stay far below INT32_MAX), so that
    // a left child at the end needs no test for its missing right sibling.
    heap[open_count_--].key = INT32_MAX;
    const int32_t n = open_count_;
    int32_t i = 1;
    for (;;) {
        int32_t c = i * 2;
        if (c > n) break;
        // The smaller child, the left one on a tie; chosen without a branch, which would guess wrong
        // half of the time.
        c += heap[c + 1].key < heap[c].key ? 1 : 0;
        // A strict comparison, so the moved entry sinks below children with an equal key.
        if (last.key < heap[c].key) break;
        heap[i] = heap[c];
        i = c;
    }
    // With one entry before the call n is 0 and there is nothing to put back.
    if (n >= 1) heap[i] = last;
}

VOK_Obstruction_Grid* VOK_Path_Finder::ground_grid() const {
    // With own_grids_ set the finder uses its own pointers even when they are null, and does not
    // fall back to the map's grids.
    if (own_grids_) return ground_;
    return map_ ? map_->obstruction_grid.get() : nullptr;
}

VOK_Obstruction_Grid* VOK_Path_Finder::second_grid() const {
    if (own_grids_) return second_;
    return map_ ? map_->second_obstruction_grid.get() : nullptr;
}

int32_t VOK_Path_Finder::cell_at(int32_t x, int32_t y) const {
    const VOK_Obstruction_Grid* g = ground_grid();
    return g ? g->cell_word(x, y) : 0;
}

VOK_Obstruction_Grid* VOK_Path_Finder::grid_for(const VOK_Static_Object* unit) const {
    return obstruction_grid_for(unit, ground_grid(), second_grid());
}

// Scans the tile directly, without the per-search cache, so it works with any ignore list and
// layer. An object blocks when it has height, stands on the asked layer and its id is not ignored.
int VOK_Path_Finder::tile_has_blocker(int32_t x, int32_t y, const int32_t* ignore, int32_t ignore_count,
                                      int32_t layer) {
    if (!hooks_.objects_on_tile) return 0;
    VOK_Static_Object* objects[object_room];
    const int32_t n = hooks_.objects_on_tile(hooks_.data, x, y, objects, object_room);
    for (int32_t i = 0; i < n && i < object_room; ++i) {
        const VOK_Static_Object* o = objects[i];
        if (!o || !o->master || !(o->master->size_z > 0.0f) || o->master->obstruction_layer != layer)
            continue;
        bool ignored = false;
        for (int32_t k = 0; k < ignore_count && !ignored; ++k)
            ignored = ignore[k] == o->id;
        if (!ignored) return 1;
    }
    return 0;
}

// Tiles are asked again and again (as neighbours and as corners of diagonal steps); the answer holds
// for the whole search, so it is kept per tile under the search stamp.
bool VOK_Path_Finder::has_blocker(const Search& s, int32_t x, int32_t y) {
    if (!hooks_.objects_on_tile) return false;
    // The cache byte holds the stamp in its upper five bits and the answer in the lower three: 2
    // for a blocker, 1 for none. With stamp 16, a byte of 18 means blocked in this search, while
    // 10 is left from an older one.
    uint8_t& known = tiles_[x * max_side + y].blocker;
    if ((known & 0xF8) == stamp_) return (known & 7) == 2;
    const bool b = tile_has_blocker(x, y, s.ignore, s.ignore_count, s.layer) != 0;
    known = static_cast<uint8_t>(stamp_ + (b ? 2 : 1));
    return b;
}

// A clear tile passes every test of a step onto it or past it: most steps need nothing more.
inline bool VOK_Path_Finder::tile_clear(const Search& s, int32_t x, int32_t y) {
    uint8_t& known = tiles_[x * max_side + y].clear;
    if ((known & 0xF8) == stamp_) return (known & 7) == 1;
    // False is not a refusal; it only sends the step on to step_allowed, which knows the
    // exceptions. Layer 1 ignores the ground cells here just as it does there.
    const bool c = (s.layer == 1 || (s.cell(x, y) & s.occupied_mask) == 0) && !has_blocker(s, x, y);
    known = static_cast<uint8_t>(stamp_ + (c ? 1 : 2));
    return c;
}

// Sorts a tile into empty, holding a match, or holding only other objects. The cached answer does
// not record owner and type, so one stamp must be used with a single pair. The hook is called
// unchecked; both callers test it first.
uint8_t VOK_Path_Finder::tile_kind(int32_t x, int32_t y, int32_t owner, int32_t type) {
    uint8_t& known = tiles_[x * max_side + y].kind;
    if ((known & 0xF8) == stamp_) return known & 7;
    VOK_Static_Object* objects[object_room];
    const int32_t n = hooks_.objects_on_tile(hooks_.data, x, y, objects, object_room);
    uint8_t kind = kind_empty;
    if (n > 0) {
        bool found = false;
        for (int32_t i = 0; i < n && i < object_room && !found; ++i) {
            const VOK_Static_Object* o = objects[i];
            found = o && o->master && o->master->id == type &&
                    (owner == -1 || (o->owner && o->owner->number == owner));
        }
        kind = found ? kind_with_type : kind_without_type;
    }
    known = static_cast<uint8_t>(stamp_ + kind);
    return kind;
}

// Looks at the 3 by 3 tiles around the step's end. A tile passes when it is empty or has at least
// one matching object; other objects beside a match do not fail it. Tiles off the map are skipped.
bool VOK_Path_Finder::tiles_hold_only_type(const Search& s, int32_t nx, int32_t ny) {
    if (!hooks_.objects_on_tile) return true;
    for (int32_t x = nx - 1; x <= nx + 1; ++x)
        for (int32_t y = ny - 1; y <= ny + 1; ++y) {
            if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
            if (tile_kind(x, y, s.owner, s.type) == kind_without_type) return false;
        }
    return true;
}

// The full test for steps that tile_clear did not pass. Forbidden terrain refuses first, then
// occupied cells and objects set blocked, and the last part decides whether extra terrains or the
// walk-through type lift that.
bool VOK_Path_Finder::step_allowed(const Search& s, int32_t tx, int32_t ty, int32_t nx, int32_t ny, int32_t d,
                                   bool goal_neighbour) {
    const bool diagonal_step = (d & 1) == 0;
    // The two tiles a diagonal step squeezes between: from (5, 5) to (6, 6) they are (6, 5) and
    // (5, 6). Both lie inside the map whenever the two ends do.
    const int32_t cx0 = tx + dir_x[d], cy0 = ty, cx1 = tx, cy1 = ty + dir_y[d];
    bool blocked = false;
    if (s.layer != 1) {
        const int32_t cell = s.cell(nx, ny);
        const int32_t c0 = diagonal_step ? s.cell(cx0, cy0) : 0;
        const int32_t c1 = diagonal_step ? s.cell(cx1, cy1) : 0;
        // Forbidden terrain on a corner counts like forbidden terrain on the tile itself, but the
        // exception below looks only at the terrain of the tile being entered.
        if ((cell | c0 | c1) & s.blocked_mask) {
            bool extra = false;
            if (s.extra && hooks_.terrain_at) {
                const int32_t terrain = hooks_.terrain_at(hooks_.data, nx, ny);
                for (int32_t e : extra_passable)
                    extra = extra || (e != -1 && e == terrain);
            }
            if (!extra) return false;
        }
        if (cell & s.occupied_mask) {
            // The six bits from bit 8 select this case, and the top sixteen bits hold an owner
            // number: 0x00020500 gives 5 and owner 2. Such a cell opens only if that owner is an
            // ally and the first class 8 object at the footprint's anchor tile lets the player
            // through.
            if (((cell >> 8) & 63) == 5) {
                bool pass = false;
                const int32_t gate_owner = (cell >> 16) & 0xFFFF;
                int32_t ax = 0, ay = 0;
                if (s.unit->owner && s.unit->owner->is_ally(gate_owner) && hooks_.find_footprint_anchor &&
                    hooks_.find_footprint_anchor(hooks_.data, nx, ny, &ax, &ay) && hooks_.objects_on_tile) {
                    VOK_Static_Object* objects[object_room];
                    const int32_t n = hooks_.objects_on_tile(hooks_.data, ax, ay, objects, object_room);
                    for (int32_t i = 0; i < n && i < object_room; ++i)
                        if (objects[i] && objects[i]->master && objects[i]->master->object_class == 8) {
                            pass = objects[i]->is_passable_for(s.player) == 1;
                            break;
                        }
                }
                blocked = !pass;
            } else {
                // An occupied cell may be entered as the last step onto a target, as the target's
                // own footprint would otherwise make it unreachable.
                blocked = !(goal_neighbour && s.target);
            }
        }
        // Occupied corners block even when the tile itself was let through, so neither exception
        // above allows cutting a corner.
        if (diagonal_step && ((c0 | c1) & s.occupied_mask)) blocked = true;
    }
    if (!blocked) {
        blocked = has_blocker(s, nx, ny) ||
                  (diagonal_step && (has_blocker(s, cx0, cy0) || has_blocker(s, cx1, cy1)));
    }
    if (!blocked) return true;
    if (s.extra) {
        // With extra terrains a blocked step still goes onto a tile that no object stands on.
        VOK_Static_Object* objects[1];
        if (!hooks_.objects_on_tile || hooks_.objects_on_tile(hooks_.data, nx, ny, objects, 1) <= 0)
            return true;
    }
    // Without a walk-through type the step is refused; with one, the tiles around its end decide.
    if (s.type == -1) return false;
    return tiles_hold_only_type(s, nx, ny);
}

// Returns 1 when the goal is reached or already in range, else 0. A 0 can still come with a filled
// list: the route to the expanded tile nearest the goal. Lengths are in search cost, 16 per
// straight tile.
int VOK_Path_Finder::find_path(int32_t sx, int32_t sy, int32_t gx, int32_t gy, VOK_Static_Object* unit,
                               float range, int32_t target_id, float* out_length, int32_t owner,
                               int32_t obstruction_type, VOK_Waypoint_List* list, uint8_t stop_in_range) {
    // Shared exit for cases without a route: it clears the list and length so the caller sees no
    // leftovers from an earlier call, even when the result is 1 for a unit already in range.
    auto give_up = [&](int result) {
        if (list) list->clear();
        if (out_length) *out_length = 0.0f;
        return result;
    };
    expanded_ = 0;
    if (!unit || !unit->master || !map_valid_) return give_up(0);
    if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_ || gx < 0 || gy < 0 || gx >= width_ ||
        gy >= height_)
        return give_up(0);

    Search s;
    s.unit = unit;
    s.owner = owner;
    s.type = obstruction_type;
    s.player = unit->owner ? unit->owner->number : 0;
    s.goal_x = gx, s.goal_y = gy;
    s.box_x0 = gx, s.box_y0 = gy, s.box_x1 = gx, s.box_y1 = gy;
    if (target_id != -1 && hooks_.get_object) s.target = hooks_.get_object(hooks_.data, target_id);
    if (s.target) {
        if (unit->distance_to(s.target) <= range) return give_up(1);
        const float tx = s.target->x, ty = s.target->y;
        const float rx = s.target->master ? s.target->master->size_x : 0.0f;
        const float ry = s.target->master ? s.target->master->size_y : 0.0f;
        s.goal_x = static_cast<int32_t>(tx), s.goal_y = static_cast<int32_t>(ty);
        s.box_x0 = static_cast<int32_t>(tx - rx), s.box_x1 = static_cast<int32_t>(tx + rx - 0.01f);
        // The 0.01 keeps a footprint that ends exactly on a tile border out of the next tile:
        // centre 10 and half size 1 give 9 to 10, as 10.99 is cut to 10.
        s.box_y0 = static_cast<int32_t>(ty - ry), s.box_y1 = static_cast<int32_t>(ty + ry - 0.01f);
    } else if (range > 1.0f && straight_distance(sx, sy, gx, gy) < range) {
        return give_up(1);
    }
    if (unit->max_speed() == 0.0f && unit->master->id != 42) return give_up(0);

    s.layer = unit->master->obstruction_layer == 1 ? 1 : 0;
    {
        VOK_Obstruction_Grid* g = grid_for(unit);
        int32_t count = 0;
        const float* table =
            hooks_.terrain_table
                ? hooks_.terrain_table(hooks_.data, unit->master->terrain_restriction, &count)
                : nullptr;
        const int32_t mask = g ? g->get_terrain_mask(table, count) : 0;
        // The grid's mask lists the terrain bits the unit may enter, so the rest of the low byte
        // blocks: 0x03 gives 0xFC. With no grid the mask is 0 and all eight bits block.
        s.blocked_mask = ~mask & 0xFF;
        VOK_Obstruction_Grid* ground = ground_grid();
        // A grid smaller than the map is not used, since cell() would read outside it.
        if (ground && ground->cells() && ground->width() >= width_ && ground->height() >= height_) {
            s.cells = ground->cells();
            s.cells_width = ground->width();
        }
        s.occupied_mask = s.blocked_mask | VOK_Obstruction_Grid::cell_blocked;
    }
    for (int32_t e : extra_passable)
        s.extra = s.extra || e != -1;

    s.add_ignore(unit->id);
    if (s.target) s.add_ignore(target_id);
    if (hooks_.moving_companions) {
        const int32_t n = hooks_.moving_companions(hooks_.data, unit, s.ignore + s.ignore_count,
                                                   max_ignore - s.ignore_count);
        // The hook wrote straight into the free end of the list, so the count is cut to the room
        // that was offered.
        if (n > 0) s.ignore_count += n < max_ignore - s.ignore_count ? n : max_ignore - s.ignore_count;
    }

    // Stamps go up in steps of 8 to leave the low three bits free. The values 0 to 240 serve 31
    // searches before the marks must be wiped; without the wipe, marks from 31 searches ago would
    // look current.
    if (stamp_ >= 240) {
        stamp_ = 0;
        clear_visits();
    } else {
        stamp_ = static_cast<uint8_t>(stamp_ + 8);
    }
    collected_count_ = 0;
    Tile_State* const tiles = tiles_.get();
    const int32_t start_index = sx * max_side + sy;
    // Estimates aim at the given goal tile even when a target has moved goal_x and goal_y, and so
    // do the closest tile and the expansion limit.
    const int32_t h_start = octile_of(sx, sy, gx, gy);
    tiles[start_index].cost = h_start;
    open_count_ = 0;
    heap_push(static_cast<uint8_t>(sx), static_cast<uint8_t>(sy), h_start);
    int32_t best_x = sx, best_y = sy, best_h = h_start;
    const bool computer = hooks_.is_computer_player && hooks_.is_computer_player(hooks_.data, unit->owner);
    // Expansions allowed grow with distance: 12 tiles at budget 5000 give 12 * 5000 / 100 = 600.
    // Computer players get base_budget whatever the level. A distance below one tile gives 0,
    // which still allows one expansion.
    const int32_t limit =
        static_cast<int32_t>(straight_distance(sx, sy, gx, gy)) * (computer ? base_budget : budget) / 100;
    // Besides the goal box, the search ends at any tile within the range of the given goal (no target,
    // stop-in-range) or else closer than one tile to it: the given goal tile, which with a target
    // need not lie in the target's box.
    const bool range_goal = !s.target && stop_in_range;
    const uint8_t stamp = stamp_;

    bool found = false;
    float length = 0.0f;
    while (open_count_ > 0 && expanded_ <= limit && expanded_ <= expansion_cap) {
        // The root is read before it is popped, because on success it must stay at the top for
        // build_path.
        const int32_t x = open_[1].x, y = open_[1].y;
        const int32_t index = x * max_side + y;
        bool goal = s.in_goal(x, y);
        if (!goal && range_goal) goal = straight_distance(x, y, gx, gy) - range < 1e-7f;
        if (!goal && !range_goal) goal = straight_distance(x, y, gx, gy) < 1.0f;
        if (goal) {
            found = true;
            length = static_cast<float>(tiles[index].cost);
            break;
        }
        const int32_t h = octile_of(x, y, gx, gy);
        // Remembers the expanded tile closest to the goal for the partial route. The strict
        // comparison keeps the earliest one on a tie.
        if (h < best_h) best_x = x, best_y = y, best_h = h;
        heap_pop();
        const uint8_t visit = tiles[index].visit;
        // The start has no mark under this stamp and gives -1, so no direction is skipped and each
        // of its steps counts as a turn.
        const int32_t entered = (visit & 0xF8) == stamp ? visit & 7 : -1;
        const uint32_t skip = skip_mask[entered + 1];
        // The stored cost is the path so far plus the estimate, so taking the estimate off leaves
        // the path cost, including turn charges.
        const int32_t base = tiles[index].cost - h;
        // Neighbours off the map are skipped before the per-direction work.
        const bool inner = x > 0 && y > 0 && x < width_ - 1 && y < height_ - 1;
        // The directions left, tried in ascending order.
        for (uint32_t left = ~skip & 0xFFu; left != 0; left &= left - 1) {
            const int32_t d = std::countr_zero(left);
            const int32_t nx = x + dir_x[d], ny = y + dir_y[d];
            if (!inner && (nx < 0 || ny < 0 || nx >= width_ || ny >= height_)) continue;
            const int32_t ni = index + dir_index[d];
            // The start must never get a direction mark, because build_path ends its walk there.
            if (ni == start_index) continue;
            Tile_State& n = tiles[ni];
            const int32_t provisional = base + ((d & 1) ? 16 : 23) + octile_of(nx, ny, gx, gy);
            const bool was_entered = (n.visit & 0xF8) == stamp;
            // A cheap early exit before the object tests. The key set below is at least this
            // value, except for a goal neighbour, and that one ends the search.
            if (was_entered && n.cost <= provisional) continue;
            const bool goal_neighbour = s.in_goal(nx, ny);
            const bool clear =
                tile_clear(s, nx, ny) && ((d & 1) || (tile_clear(s, nx, y) && tile_clear(s, x, ny)));
            if (!clear && !step_allowed(s, x, y, nx, ny, d, goal_neighbour)) continue;
            // A turn costs 1 extra, which favours straight runs among equal routes. Going three
            // tiles east costs 49: 48 for the steps and 1 for leaving the start. The key of 0
            // lifts a goal neighbour to the root, where build_path begins.
            const int32_t key = goal_neighbour ? 0 : provisional + (d != entered ? 1 : 0);
            if (was_entered && n.cost <= key) continue;
            n.cost = key;
            n.visit = static_cast<uint8_t>(stamp + d);
            heap_push(static_cast<uint8_t>(nx), static_cast<uint8_t>(ny), key);
            if (goal_neighbour) {
                // A goal neighbour ends the search at once.
                found = true;
                // The cost of the tile stepped from already includes the estimate for the
                // remaining way, while the neighbour's own cost was just overwritten with 0.
                length = static_cast<float>(tiles[index].cost);
                break;
            }
        }
        if (found) break;
        ++expanded_;
    }

    // The route's walk-through objects may use the tile answers of this search.
    in_search_ = true;
    if (found) {
        if (out_length) *out_length = length;
        const bool built = !list || build_path(unit, sx, sy, list, owner, obstruction_type);
        in_search_ = false;
        if (!built) return give_up(0);
        return 1;
    }
    // No goal was reached, so the closest tile goes to the root with a key of 0 and build_path
    // leads there instead.
    heap_push(static_cast<uint8_t>(best_x), static_cast<uint8_t>(best_y), 0);
    const bool built = !list || build_path(unit, sx, sy, list, owner, obstruction_type);
    in_search_ = false;
    if (!built) return give_up(0);
    // For a partial route this is the estimated cost still left from its end to the goal, not the
    // length of the route.
    if (out_length) *out_length = static_cast<float>(best_h);
    return 0;
}

// Follows direction marks from the root tile back to the start and inserts each waypoint at the
// front, so the list runs forward. It relies on the heap root and the marks of the latest search
// and must run before another one begins.
int VOK_Path_Finder::build_path(VOK_Static_Object* unit, int32_t sx, int32_t sy, VOK_Waypoint_List* list,
                                int32_t owner, int32_t type) {
    if (!list) return 0;
    list->clear();
    list->creation_time = hooks_.world_time ? hooks_.world_time(hooks_.data) : 0;
    collected_count_ = 0;
    if (open_count_ < 1) return 0;
    const float z = unit ? unit->z : 0.0f;
    int32_t x = open_[1].x, y = open_[1].y;
    int32_t previous = -1;
    // A walk longer than the map has tiles would be a broken chain: refuse rather than loop.
    for (int32_t steps = 0; steps <= tile_count; ++steps) {
        const XYZPoint p{static_cast<float>(x) + 0.5f, z, static_cast<float>(y) + 0.5f};
        if (x == sx && y == sy) return list->insert_front(p);
        const uint8_t visit = tiles_[x * max_side + y].visit;
        // A mark from another search means the chain is broken, so the walk stops rather than
        // follow old directions.
        if ((visit & 0xF8) != stamp_) return 0;
        const int32_t d = visit & 7;
        // Adds a point only where the direction changes. For the route (2,2), (3,2), (4,2), (5,3)
        // the list gets (5,3), (4,2) and the start, while (3,2) is left out.
        if (d != previous && !list->insert_front(p)) return 0;
        if (type != -1 && hooks_.objects_on_tile) {
            // Shifts the 3 by 3 window inward at the map's edge: on a width of 100, x = 99 looks
            // at 97 to 99. On maps narrower than 3 it can still stick out, which the bounds test
            // below handles.
            const int32_t wx = x < 1 ? 0 : x > width_ - 2 ? width_ - 3 : x - 1;
            const int32_t wy = y < 1 ? 0 : y > height_ - 2 ? height_ - 3 : y - 1;
            VOK_Static_Object* objects[object_room];
            for (int32_t ix = wx; ix < wx + 3; ++ix)
                for (int32_t iy = wy; iy < wy + 3; ++iy) {
                    if (ix < 0 || iy < 0 || ix >= width_ || iy >= height_) continue;
                    // Within a search, a tile known to hold no object of the type adds nothing.
                    if (in_search_ && tile_kind(ix, iy, owner, type) != kind_with_type) continue;
                    const int32_t n = hooks_.objects_on_tile(hooks_.data, ix, iy, objects, object_room);
                    // Windows of neighbouring route tiles overlap, so the same id is stored
                    // repeatedly and uses up max_collected; get_collected_objects removes the
                    // repeats.
                    for (int32_t i = 0; i < n && i < object_room && collected_count_ < max_collected; ++i) {
                        const VOK_Static_Object* o = objects[i];
                        if (o && o->master && o->master->id == type &&
                            (owner == -1 || (o->owner && o->owner->number == owner)))
                            collected_[collected_count_++] = o->id;
                    }
                }
        }
        previous = d;
        x -= dir_x[d];
        y -= dir_y[d];
    }
    return 0;
}

void VOK_Path_Finder::get_collected_objects(int32_t* ids, int32_t* count, int32_t capacity) const {
    *count = 0;
    // The ids were gathered from the goal back, so reading from the end lists objects nearest the
    // start first. Repeats keep their first place, and ids beyond the capacity are dropped. The
    // previous content of ids is not used.
    for (int32_t i = collected_count_ - 1; i >= 0; --i) {
        bool seen = false;
        for (int32_t k = 0; k < *count && !seen; ++k)
            seen = ids[k] == collected_[i];
        if (!seen && *count < capacity) ids[(*count)++] = collected_[i];
    }
}

VOK_Passability_Map* VOK_Path_Finder::passability_map_of(VOK_Static_Object* unit) {
    return hooks_.passability_map ? hooks_.passability_map(hooks_.data, unit) : nullptr;
}

// Answers whether a route exists without handing one out. It goes from the passability map, which
// can only refuse here, to the obstruction grid for short ways, and last to the tile search.
int VOK_Path_Finder::can_path(VOK_Static_Object* unit, int32_t target_id, XYZPoint from, XYZPoint to,
                              float range, float* out_length, int32_t owner, int32_t obstruction_type,
                              uint8_t tile_search, uint8_t stop_in_range, uint8_t reuse) {
    if (!unit || !unit->master) return 0;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Written as a negated test so that NaN coordinates are refused too; the casts to tile numbers
    // below then stay inside the map.
    if (!(from.x >= 0.0f && from.x < w && from.y >= 0.0f && from.y < h && to.x >= 0.0f && to.x < w &&
          to.y >= 0.0f && to.y < h))
        return 0;
    VOK_Static_Object* target =
        target_id != -1 && hooks_.get_object ? hooks_.get_object(hooks_.data, target_id) : nullptr;
    VOK_Waypoint_List scratch(-1);
    if (tile_search == 1) {
        if (VOK_Passability_Map* pm = passability_map_of(unit)) {
            const float reach =
                (target && target->master ? target->master->size_x : 0.0f) + unit->master->size_x;
            const int32_t r =
                pm->find_path(&scratch, from.x, from.y, to.x, to.y, reach, range, 0, 0, nullptr);
            scratch.clear();
            // Other results only let the checks go on; they do not yet count as success.
            if (r == VOK_Passability_Map::path_partial || r == VOK_Passability_Map::path_none) return 0;
        }
    }
    const float gdx = to.x - from.x, gdy = to.y - from.y;
    // The grid search runs only for ways of up to 10 tiles. Its results 0 and 1 count as a route,
    // and anything else falls through to the tile search.
    if (std::sqrt(gdx * gdx + gdy * gdy) <= 10.0f) {
        if (VOK_Obstruction_Grid* g = grid_for(unit)) {
            int32_t ids[2] = {unit->id, target_id};
            int32_t count = 0;
            const float* table =
                hooks_.terrain_table
                    ? hooks_.terrain_table(hooks_.data, unit->master->terrain_restriction, &count)
                    : nullptr;
            const int32_t r = g->find_path(from, to, unit->master->size_x, range, target_id, ids,
                                           target_id != -1 ? 2 : 1, nullptr, 0, &scratch, table, count, reuse,
                                           unit->owner ? unit->owner->number : 0);
            if (r == 0 || r == 1) {
                scratch.compute_length();
                if (out_length) *out_length = scratch.length();
                return 1;
            }
        }
    }
    float edge;
    if (target) {
        edge = unit->distance_to(target);
    } else {
        const float sx = unit->master->size_x, sy = unit->master->size_y;
        // The gap between the unit's edge and the point, per axis and not below 0. It starts at
        // the unit's own position, not at from: with size 0.5 at (10, 10) and a goal of (12, 10.2)
        // it is 1.5 and 0, so edge is 1.5.
        float ex = std::fabs(to.x - unit->x) - sx, ey = std::fabs(to.y - unit->y) - sy;
        ex = ex < 0.0f ? 0.0f : ex;
        ey = ey < 0.0f ? 0.0f : ey;
        edge = std::sqrt(ex * ex + ey * ey);
    }
    // Below one tile of gap the tile search is too coarse to help, so the answer is no.
    if (edge < 1.0f) return 0;
    return find_path(static_cast<int32_t>(from.x), static_cast<int32_t>(from.y), static_cast<int32_t>(to.x),
                     static_cast<int32_t>(to.y), unit, range, target_id, out_length, owner, obstruction_type,
                     nullptr, stop_in_range);
}

// With tile_search 1 and a passability map, that map's answer is final and the tile search is not
// run. Otherwise find_path decides, and without a target it stops as soon as a tile lies within
// range.
int VOK_Path_Finder::find_unit_path(VOK_Static_Object* unit, float* out_length, float from_x, float from_y,
                                    float to_x, float to_y, float range, int32_t owner,
                                    int32_t obstruction_type, VOK_Waypoint_List* list, uint8_t tile_search,
                                    VOK_Static_Object* target, int32_t rectangle_count,
                                    const VOK_Tile_Rect* rectangles) {
    if (!unit || !unit->master) return 0;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    if (!(from_x >= 0.0f && from_x < w && from_y >= 0.0f && from_y < h && to_x >= 0.0f && to_x < w &&
          to_y >= 0.0f && to_y < h))
        return 0;
    if (tile_search == 1) {
        if (VOK_Passability_Map* pm = passability_map_of(unit)) {
            VOK_Waypoint_List scratch(-1);
            // The length is computed from a list, so a local one stands in when the caller passes
            // none.
            VOK_Waypoint_List* into = list ? list : &scratch;
            const float reach =
                (target && target->master ? target->master->size_x : 0.0f) + unit->master->size_x;
            const int32_t r =
                pm->find_path(into, from_x, from_y, to_x, to_y, reach, range, 0, rectangle_count, rectangles);
            into->compute_length();
            if (out_length) *out_length = into->length();
            // Only these two results count as success. Length and list are set before this, so
            // they also reflect a route that is reported as 0.
            return r == VOK_Passability_Map::path_outside || r == VOK_Passability_Map::path_complete ? 1 : 0;
        }
    }
    return find_path(static_cast<int32_t>(from_x), static_cast<int32_t>(from_y), static_cast<int32_t>(to_x),
                     static_cast<int32_t>(to_y), unit, range, target ? target->id : -1, out_length, owner,
                     obstruction_type, nullptr, 1);
}

// Takes points instead of separate coordinates and turns the passability map on.
int VOK_Path_Finder::request_path(VOK_Static_Object* unit, VOK_Static_Object* target, XYZPoint from,
                                  XYZPoint to, float range, float* out_length, int32_t owner,
                                  int32_t obstruction_type, int32_t rectangle_count,
                                  const VOK_Tile_Rect* rectangles, VOK_Waypoint_List* list) {
    return find_unit_path(unit, out_length, from.x, from.y, to.x, to.y, range, owner, obstruction_type, list,
                          1, target, rectangle_count, rectangles);
}

// For callers that need just the result and length: there is no list, target or rectangles, so the
// goal is the given point alone.
int VOK_Path_Finder::find_unit_path_simple(VOK_Static_Object* unit, float* out_length, float from_x,
                                           float from_y, float to_x, float to_y, float range, int32_t owner,
                                           int32_t obstruction_type, uint8_t tile_search) {
    return find_unit_path(unit, out_length, from_x, from_y, to_x, to_y, range, owner, obstruction_type,
                          nullptr, tile_search, nullptr, 0, nullptr);
}
