// Tile object lists with their block pool, footprint marks and registry, the tile image cache and
// the drawing of a tile's objects.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/shape.h"
#include "Engine/map/map.h"
#include "Engine/map/map_view.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Platform/system.h"

#include <algorithm>
#include <cstring>

namespace {
// Slots per block for the four pool classes. The first three must match the limits in
// pool_class_of, or a list would outgrow its block.
const int pool_slots[4] = {2, 4, 12, tile_object_limit};
const int footprint_registry_limit = 255; // the anchor's link is one byte
const int footprint_walk_limit = 512;     // damaged marks must not walk forever

// A free block carries the link to the next free one in its own first slot, so the free list needs
// no memory of its own. The smallest block has two slots, enough for the link.
VOK_Static_Object** next_of(VOK_Static_Object** block) {
    VOK_Static_Object** next;
    std::memcpy(&next, block, sizeof next);
    return next;
}
void set_next(VOK_Static_Object** block, VOK_Static_Object** next) {
    std::memcpy(block, &next, sizeof next);
}
} // namespace

// Picks the smallest class that holds the count: 4 objects give class 1, a fifth moves the list to
// class 2.
int VOK_Map::pool_class_of(int count) {
    return count <= 2 ? 0 : count <= 4 ? 1 : count <= 12 ? 2 : 3;
}

// Chunk sizes of the two small classes follow the map area, so width and height must be set first.
// A 20 x 20 map gets 50, 12, 32 and 16 blocks per chunk. No chunk is allocated yet;
// alloc_pool_block does that on demand.
void VOK_Map::init_object_pool() {
    free_object_pool();
    const int area = width * height;
    const int per_chunk[4] = {area / 8, area / 32, 32, 16};
    for (int c = 0; c < 4; ++c) {
        VOK_Tile_Pool_Class& p = pool[c];
        p.class_number = c;
        p.slots = pool_slots[c];
        // A chunk holds at least one block, also on maps too small for the area rule.
        p.blocks_per_chunk = std::max(1, per_chunk[c]);
    }
    pool_ready = 1;
}

// Drops the memory the tiles' object lists lie in. No tile may use its list afterwards, so this
// belongs with clearing or rebuilding the tiles.
void VOK_Map::free_object_pool() {
    for (VOK_Tile_Pool_Class& p : pool) {
        p.chunks.clear();
        p.chunk_blocks.clear();
        p.free_list = nullptr;
        p.current_chunk = -1;
        p.next_block = -1;
        p.total_blocks = 0;
        p.available = 0;
    }
    pool_ready = 0;
}

// Adds room for more blocks. The new chunk becomes the current one only if none is open; otherwise
// alloc_pool_block reaches it when the open chunk is used up.
bool VOK_Map::add_pool_chunk(int c, int blocks) {
    if (c < 0 || c >= 4 || blocks < 1) return false;
    VOK_Tile_Pool_Class& p = pool[c];
    p.chunks.emplace_back(new VOK_Static_Object*[size_t(blocks) * size_t(p.slots)]());
    p.chunk_blocks.push_back(blocks);
    p.total_blocks += blocks;
    p.available += blocks;
    if (p.current_chunk < 0) {
        p.current_chunk = static_cast<int32_t>(p.chunks.size()) - 1;
        p.next_block = 0;
    }
    return true;
}

// Returned blocks are used first, then untouched ones from the current chunk. available counts
// both sorts, so a new chunk is added just when neither is left. Taking the last block of the last
// chunk sets current_chunk to -1, which makes the next add_pool_chunk open its own.
VOK_Static_Object** VOK_Map::alloc_pool_block(int c) {
    if (c < 0 || c >= 4) return nullptr;
    VOK_Tile_Pool_Class& p = pool[c];
    if (!pool_ready) init_object_pool();
    if (p.available == 0 && !add_pool_chunk(c, p.blocks_per_chunk)) return nullptr;
    VOK_Static_Object** block = nullptr;
    if (p.free_list) {
        block = p.free_list;
        p.free_list = next_of(block);
    } else {
        if (p.current_chunk < 0) return nullptr;
        block = p.chunks[size_t(p.current_chunk)].get() + size_t(p.next_block) * size_t(p.slots);
        if (++p.next_block >= p.chunk_blocks[size_t(p.current_chunk)]) {
            if (p.current_chunk + 1 < static_cast<int32_t>(p.chunks.size())) {
                ++p.current_chunk;
                p.next_block = 0;
            } else {
                p.current_chunk = -1;
                p.next_block = -1;
            }
        }
    }
    --p.available;
    return block;
}

// The link overwrites the block's first slot, so a caller must copy the entries out beforehand.
// The class has to be the one the block came from, or a later list would get a block of the wrong
// size.
void VOK_Map::release_pool_block(int c, VOK_Static_Object** block) {
    if (c < 0 || c >= 4 || !block) return;
    VOK_Tile_Pool_Class& p = pool[c];
    set_next(block, p.free_list);
    p.free_list = block;
    ++p.available;
}

// --- tile object lists ---

bool VOK_Map::add_tile_object(VOK_Tile* tile, VOK_Static_Object* object) {
    // Appends an object, moving the list to a larger block when the count passes 2, 4 or 12. On
    // failure the tile keeps its old list unchanged. The same object added twice is listed twice,
    // and the tile does not check where the object stands.
    if (!tile || !object) return false;
    const int n = tile->object_count;
    // The count, not the pointer, tells whether a list exists: emptying a tile returns its block
    // but leaves objects as it was.
    if (n == 0) {
        VOK_Static_Object** block = alloc_pool_block(0);
        if (!block) return false;
        tile->objects = block;
    } else if (n >= tile_object_limit) {
        return false;
    } else if (pool_class_of(n) != pool_class_of(n + 1)) {
        VOK_Static_Object** block = alloc_pool_block(pool_class_of(n + 1));
        if (!block) return false;
        std::memcpy(block, tile->objects, sizeof(VOK_Static_Object*) * size_t(n));
        release_pool_block(pool_class_of(n), tile->objects);
        tile->objects = block;
    }
    tile->objects[n] = object;
    tile->object_count = static_cast<uint8_t>(n + 1);
    return true;
}

namespace {
// Removes entry index: the last entry fills the hole and the block shrinks when its class changes.
void remove_entry(VOK_Map& map, VOK_Tile* tile, int index) {
    // The caller must pass a valid index. Entries do not keep their order: removing the first of
    // A, B, C leaves C, B. Going from 3 to 2, 5 to 4 or 13 to 12 entries moves the list into a
    // smaller block.
    const int n = tile->object_count;
    if (n == 1) {
        map.release_pool_block(0, tile->objects);
        tile->object_count = 0;
        return;
    }
    tile->objects[index] = tile->objects[n - 1];
    if (VOK_Map::pool_class_of(n - 1) != VOK_Map::pool_class_of(n)) {
        VOK_Static_Object** block = map.alloc_pool_block(VOK_Map::pool_class_of(n - 1));
        if (block) {
            std::memcpy(block, tile->objects, sizeof(VOK_Static_Object*) * size_t(n - 1));
            map.release_pool_block(VOK_Map::pool_class_of(n), tile->objects);
            tile->objects = block;
        }
    }
    tile->object_count = static_cast<uint8_t>(n - 1);
}
} // namespace

// Takes the object off the tile without deleting it, and does nothing if it is not listed. Only
// the first match goes.
void VOK_Map::remove_tile_object(VOK_Tile* tile, VOK_Static_Object* object) {
    if (!tile) return;
    for (int k = 0; k < tile->object_count; ++k)
        if (tile->objects[k] == object) {
            remove_entry(*this, tile, k);
            return;
        }
}

// Deletes the object and then removes its entry by index, so the list must keep its order and
// length while the destructor runs. tile->deleting is 1 for just that time.
void VOK_Map::delete_tile_object(VOK_Tile* tile, int index) {
    if (!tile || index < 0 || index >= tile->object_count) return;
    VOK_Static_Object* o = tile->objects[index];
    tile->deleting = 1;
    delete o;
    tile->deleting = 0;
    remove_entry(*this, tile, index);
}

// With x or y at -1 the first object of the type is returned; otherwise the nearest one, the
// earlier entry winning a tie. With a reference object, candidates must also lie in the zone that
// the reference reports for (x, y). state matters only if state_check is set.
VOK_Static_Object* VOK_Map::find_tile_object(VOK_Tile* tile, int master_id, float x, float y, int state_check,
                                             int state, VOK_Static_Object* reference) const {
    if (!tile) return nullptr;
    VOK_Static_Object* best = nullptr;
    float best_distance = 0.0f;
    const bool nearest = x != -1.0f && y != -1.0f;
    const bool zoned = reference && x > -1.0f && y > -1.0f;
    const int zone = zoned ? reference->zone_at(int(x), int(y)) : 0;
    for (int k = 0; k < tile->object_count; ++k) {
        VOK_Static_Object* o = tile->objects[k];
        if (o->get_master_id() != master_id || (state_check && o->state != state)) continue;
        if (!nearest) return o;
        if (zoned && reference->zone_at(int(o->x), int(o->y)) != zone) continue;
        // The squared distance is enough for comparing, so no root is taken.
        const float d = (o->x - x) * (o->x - x) + (o->y - y) * (o->y - y);
        if (!best || d < best_distance) {
            best = o;
            best_distance = d;
        }
    }
    return best;
}

VOK_Static_Object* VOK_Map::find_tile_object_of_level(VOK_Tile* tile, int type_code) const {
    if (!tile) return nullptr;
    for (int k = 0; k < tile->object_count; ++k)
        if (tile->objects[k]->get_master_type_code() == type_code) return tile->objects[k];
    return nullptr;
}

// Saves the order of objects on tiles with at least two, since a shorter list has just one order.
// The format is the number of such tiles, then for each its index, its count and the object ids in
// list order.
void VOK_Map::save_tile_orders(VOK_Data_Out& out) const {
    const int64_t cells = tiles.empty() ? 0 : int64_t(width) * height;
    int32_t listed = 0;
    for (int64_t i = 0; i < cells; ++i)
        if (tiles[size_t(i)].object_count >= 2) ++listed;
    out.i32(listed);
    for (int64_t i = 0; i < cells; ++i) {
        const VOK_Tile& t = tiles[size_t(i)];
        if (t.object_count < 2) continue;
        out.i32(static_cast<int32_t>(i));
        out.i32(t.object_count);
        for (int k = 0; k < t.object_count; ++k)
            out.i32(t.objects[k] ? t.objects[k]->id : -1);
    }
}

// The objects must already be on their tiles, as this only reorders them. Malformed data fails the
// load, while a well-formed entry that does not match its tile is skipped and the tile keeps its
// order. Tiles handled before a failure stay reordered.
bool VOK_Map::load_tile_orders(VOK_Data_In& in) {
    const int32_t listed = in.i32();
    if (in.failed()) return false;
    const int64_t cells = tiles.empty() ? 0 : int64_t(width) * height;
    // Each listed tile takes at least its index, its count and two ids.
    if (listed < 0 || listed > cells || !in.can_hold(listed, 16)) {
        in.fail("a tile order count beyond the map or the file");
        return false;
    }
    int64_t previous = -1;
    std::vector<int32_t> ids;
    std::vector<VOK_Static_Object*> ordered;
    for (int32_t n = 0; n < listed; ++n) {
        const int32_t index = in.i32();
        const int32_t count = in.i32();
        if (in.failed()) return false;
        // Indexes must rise strictly, as save_tile_orders writes them, which also rules out a tile
        // listed twice.
        if (index <= previous || index >= cells || count < 2 || count > tile_object_limit ||
            !in.can_hold(count, 4)) {
            in.fail("a tile order of a tile off the map, out of turn, or with an object count out of range");
            return false;
        }
        previous = index;
        ids.resize(size_t(count));
        for (int32_t& id : ids)
            id = in.i32();
        if (in.failed()) return false;
        VOK_Tile& t = tiles[size_t(index)];
        // Checked only after the ids are read, so that skipping the tile leaves the input at the
        // next entry.
        if (t.object_count != count) continue;
        // Each saved id must name one of the tile's objects, each once.
        ordered.clear();
        for (int32_t id : ids) {
            VOK_Static_Object* found = nullptr;
            for (int k = 0; k < t.object_count; ++k)
                if (t.objects[k] && t.objects[k]->id == id) found = t.objects[k];
            if (!found || std::find(ordered.begin(), ordered.end(), found) != ordered.end()) break;
            ordered.push_back(found);
        }
        // An unknown or repeated id ended the matching early and left the list short. A full list
        // has as many entries as the tile, so it fits the existing block.
        if (ordered.size() != size_t(count)) continue;
        std::copy(ordered.begin(), ordered.end(), t.objects);
    }
    return true;
}

// --- footprints ---

namespace {
// Packs an offset into four bits, limited to -8 to 7: -2 becomes 14, and signed_nibble turns 14
// back into -2.
uint8_t nibble(int v) {
    return static_cast<uint8_t>(std::clamp(v, -8, 7) & 0xF);
}
int signed_nibble(int v) {
    return v & 8 ? (v & 0xF) - 16 : v & 0xF;
}
} // namespace

// Marks the tiles of a footprint so that each leads back to the anchor tile (ax, ay). The link
// byte has two meanings: on the anchor it is the shape's number from register_footprint_shape, on
// a member the packed offset from the anchor. Fails if the anchor lies outside the rectangle or
// the rectangle lies wholly off the map.
bool VOK_Map::mark_footprint(int ax, int ay, int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (ax < x0 || ax > x1 || ay < y0 || ay > y1) return false;
    if (x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    // A footprint of one tile gets no marks; get_footprint_rect gives such a tile itself as the
    // rectangle.
    if (x0 == x1 && y0 == y1) return true;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            VOK_Tile* t = tile_at(x, y);
            if (!t) continue;
            // Marks of an earlier footprint on the same tile are replaced, so that a tile is not
            // anchor and member at once.
            t->flags &= static_cast<uint8_t>(~tile_footprint_mask);
            if (x == ax && y == ay) {
                t->flags |= tile_footprint_anchor;
                t->footprint_link = static_cast<uint8_t>(register_footprint_shape(ax, ay, x0, y0, x1, y1));
            } else {
                t->flags |= tile_footprint_member;
                t->footprint_link = static_cast<uint8_t>(nibble(x - ax) | (nibble(y - ay) << 4));
            }
        }
    return true;
}

// Wipes the marks in the rectangle whichever footprint they belong to, so it should be given the
// rectangle that was marked. A single tile is left alone, matching mark_footprint.
bool VOK_Map::clear_footprint(int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    if (x0 == x1 && y0 == y1) return true;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            VOK_Tile* t = tile_at(x, y);
            t->flags &= static_cast<uint8_t>(~tile_footprint_mask);
            t->footprint_link = 0;
        }
    return true;
}

// Follows member offsets to the first tile that is not a member. Offsets are limited to 7, so a
// distant tile takes several steps: 10 columns right of the anchor the link says 7, the tile there
// says 3, and that reaches it. An unmarked tile is returned as its own result, so callers must
// check for the anchor flag.
bool VOK_Map::find_footprint_anchor(int x, int y, int* out_x, int* out_y) const {
    for (int steps = 0; steps < footprint_walk_limit; ++steps) {
        const VOK_Tile* t = tile_at(x, y);
        if (!t) return false;
        const int mark = t->flags & tile_footprint_mask;
        if (mark != tile_footprint_member) {
            *out_x = x;
            *out_y = y;
            return true;
        }
        const int sx = signed_nibble(t->footprint_link), sy = signed_nibble(t->footprint_link >> 4);
        // A member without an offset would lead back to itself for ever.
        if (sx == 0 && sy == 0) return false;
        x -= sx;
        y -= sy;
    }
    return false;
}

// The outputs are set to the tile itself first, so they hold a usable one-tile rectangle even when
// the result is false.
bool VOK_Map::get_footprint_rect(int x, int y, int* x0, int* y0, int* x1, int* y1) const {
    *x0 = *x1 = x;
    *y0 = *y1 = y;
    const VOK_Tile* t = tile_at(x, y);
    if (!t || !(t->flags & tile_footprint_mask)) return false;
    int ax, ay;
    if (!find_footprint_anchor(x, y, &ax, &ay)) return false;
    const VOK_Tile* anchor = tile_at(ax, ay);
    if (!(anchor->flags & tile_footprint_anchor)) return false;
    const int k = anchor->footprint_link;
    if (k < 1 || k > footprint_count) return false;
    // Shape numbers start at 1. The four bytes, from the lowest, are the distances from the anchor
    // to the left, top, right and bottom edges: 0x00010101 at anchor (10, 10) gives (9, 9) to (11,
    // 10).
    const uint32_t e = footprint_extents[size_t(k - 1)];
    *x0 = ax - int(e & 0xFF);
    *y0 = ay - int((e >> 8) & 0xFF);
    *x1 = ax + int((e >> 16) & 0xFF);
    *y1 = ay + int(e >> 24);
    return true;
}

// Returns the number of a footprint shape, adding it if it is new, or 0 for none. Shapes are
// stored relative to the anchor, so equal footprints anywhere on the map share one entry. Each
// entry also has a list of sample points along the outline.
int VOK_Map::register_footprint_shape(int ax, int ay, int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x0 == x1 && y0 == y1) return 0;
    if (x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return 0;
    auto byte = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    const uint32_t key = byte(ax - x0) | byte(ay - y0) << 8 | byte(x1 - ax) << 16 | byte(y1 - ay) << 24;
    for (int i = 0; i < footprint_count; ++i)
        if (footprint_extents[size_t(i)] == key) return i + 1;
    // The anchor's link is a byte: a 256th shape cannot be named and registers as none.
    if (footprint_count >= footprint_registry_limit) return 0;
    if (footprint_count == footprint_capacity) {
        footprint_capacity += 8;
        footprint_extents.resize(size_t(footprint_capacity));
        footprint_points.resize(size_t(footprint_capacity));
    }
    const int columns = x1 - x0 + 1, rows = y1 - y0 + 1;
    const int f = columns == 1 ? 1 : columns == 2 ? 2 : (columns + 1) / 2;
    const int r = rows == 1 ? 1 : rows == 2 ? 2 : (rows + 1) / 2;
    // Taken after the vectors have grown, since a resize would leave the reference dangling.
    Footprint_Points& list = footprint_points[size_t(footprint_count)];
    list.capacity = rows == 1 ? f + 1 : rows == 2 ? 2 * f + 1 : 2 * f + 1 + ((y1 - y0) & ~1) - 2;
    list.xy.clear();
    // Skips the anchor and points already present; corners coincide when the footprint is one tile
    // wide or high. The capacity is a firm limit, and points beyond it are dropped.
    auto add = [&](int px, int py) {
        if (px == ax && py == ay) return;
        if (static_cast<int>(list.xy.size() / 2) >= list.capacity) return;
        for (size_t i = 0; i < list.xy.size(); i += 2)
            if (list.xy[i] == px - ax && list.xy[i + 1] == py - ay) return;
        list.xy.push_back(px - ax);
        list.xy.push_back(py - ay);
    };
    add(x0, y0);
    add(x1, y0);
    add(x0, y1);
    add(x1, y1);
    // Between the corners every second tile is taken, the top edge from the left and the bottom
    // from the right. A 5 x 3 footprint anchored at its centre has f 3 and r 2, so it gets its
    // four corners and the middles of top and bottom: six points in a capacity of seven.
    for (int k = 1; k <= f - 2; ++k) {
        add(x0 + 2 * k, y0);
        if (r > 1) add(x1 - 2 * k, y1);
    }
    for (int k = 1; k <= r - 2; ++k) {
        add(x0, y0 + 2 * k);
        if (f > 1) add(x1, y1 - 2 * k);
    }
    footprint_extents[size_t(footprint_count)] = key;
    return ++footprint_count;
}

// Anchors on the map refer to shapes by number, so their marks have to be renewed along with this,
// or they would name whatever shape is registered next.
void VOK_Map::clear_footprint_shapes() {
    footprint_count = 0;
    footprint_capacity = 0;
    footprint_extents.clear();
    footprint_points.clear();
}

// Writes the count and capacity, then the extents of all shapes, then each shape's points as a
// number of pairs and the pairs. The order of the shapes matters because anchors refer to them by
// position.
void VOK_Map::write_footprint_shapes(Byte_Writer& out) const {
    out.i32(footprint_count);
    out.i32(footprint_capacity);
    for (int i = 0; i < footprint_count; ++i)
        out.u32(footprint_extents[size_t(i)]);
    for (int i = 0; i < footprint_count; ++i) {
        const Footprint_Points& p = footprint_points[size_t(i)];
        out.i32(static_cast<int32_t>(p.xy.size() / 2));
        for (int32_t v : p.xy)
            out.i32(v);
    }
}

// Reads into local lists and swaps them in at the end, so a failed load leaves the present shapes
// untouched. The limits are tested before memory is set aside for the counts.
bool VOK_Map::load_footprint_shapes(Byte_Reader& in) {
    const int32_t count = in.i32(), capacity = in.i32();
    if (in.error() || count < 0 || count > footprint_registry_limit || capacity < count || capacity > 4096)
        return false;
    std::vector<uint32_t> extents(size_t(capacity), 0);
    std::vector<Footprint_Points> points(static_cast<size_t>(capacity));
    for (int i = 0; i < count; ++i)
        extents[size_t(i)] = in.u32();
    for (int i = 0; i < count; ++i) {
        const int32_t n = in.i32();
        // A footprint of at most 255 x 255 tiles has far fewer sample points than this.
        if (in.error() || n < 0 || n > 1024) return false;
        points[size_t(i)].capacity = n;
        points[size_t(i)].xy.resize(size_t(n) * 2);
        for (int32_t& v : points[size_t(i)].xy) {
            v = in.i32();
            if (v < -map_max_side || v > map_max_side) return false;
        }
    }
    if (in.error()) return false;
    footprint_count = count;
    footprint_capacity = capacity;
    footprint_extents.swap(extents);
    footprint_points.swap(points);
    return true;
}

// --- tile image cache ---

int32_t VOK_Map::forced_image_cache_size = -1;

// The caller owns the new image. Without an owning view, or with a shape beyond 16, it is made
// from a default frame description.
VOK_Shape* VOK_Map::make_tile_image(int shape) {
    VOK_SLP_Frame_Description d;
    if (image_cache.owner_view && shape >= 0 && shape < 17) d = image_cache.owner_view->tile_frames[shape];
    return VOK_Shape::VOK_Shape_dynamic(d).release();
}

// Sizes the cache by physical memory, given in bytes; the addition rounds up amounts just short of
// a full megabyte. 64 MB gives 1200 entries and 32 MB gives none. With no entries, 17 shared
// images are made instead, one for each slope shape. A forced size of 0 or more overrides the
// rule.
void VOK_Map::init_image_cache(VOK_Map_View* owner, uint64_t total) {
    free_image_cache();
    image_cache.owner_view = owner;
    const uint64_t mb = (total + 900000) >> 20;
    int capacity = mb <= 34 ? 0 : mb <= 40 ? 400 : mb <= 64 ? 1200 : 2500;
    if (forced_image_cache_size >= 0) capacity = forced_image_cache_size;
    image_cache.capacity = capacity;
    image_cache.used = 0;
    if (capacity == 0) {
        image_cache.shared_images_flag = 1;
        for (int s = 0; s < 17; ++s)
            image_cache.shared[s] = make_tile_image(s);
    } else {
        image_cache.shared_images_flag = 0;
        image_cache.entries.reset(new VOK_Image_Cache_Entry[size_t(capacity)]());
    }
}

bool VOK_Map::tile_in_rect(const VOK_Tile* t, int left, int top, int right, int bottom) const {
    return t->screen_x >= left && t->screen_x <= right && t->screen_y >= top && t->screen_y <= bottom;
}

namespace {
// Adds at the tail, so a list starts with its oldest entry and that one is considered first when
// an image has to be taken over. The entry must be on no other list, as its link is overwritten.
void append(VOK_Tile_Image_Cache& c, int s, VOK_Image_Cache_Entry* e) {
    e->next = nullptr;
    if (c.in_use_tail[s])
        c.in_use_tail[s]->next = e;
    else
        c.in_use_head[s] = e;
    c.in_use_tail[s] = e;
}
// The list is linked one way, so the predecessor is found by walking from the head. The tail moves
// back when the last entry goes.
void unlink(VOK_Tile_Image_Cache& c, int s, VOK_Image_Cache_Entry* e) {
    VOK_Image_Cache_Entry* prev = nullptr;
    for (VOK_Image_Cache_Entry* p = c.in_use_head[s]; p; prev = p, p = p->next)
        if (p == e) {
            (prev ? prev->next : c.in_use_head[s]) = e->next;
            if (c.in_use_tail[s] == e) c.in_use_tail[s] = prev;
            e->next = nullptr;
            return;
        }
}
} // namespace

// Gives the tile an image for its slope shape, trying the cheapest source first and taking from
// tiles out of view before tiles in view. While an entry is in use the tile holds the image and
// the entry points to the tile; a free entry holds the image itself. A later call may take an
// image away from its tile, so the returned pointer should not be kept. An image taken over is
// returned as it is.
VOK_Shape* VOK_Map::get_tile_image(VOK_Tile* tile) {
    if (!tile) return nullptr;
    if (tile->image) return tile->image;
    VOK_Tile_Image_Cache& c = image_cache;
    const int S = tile->slope_shape < 17 ? tile->slope_shape : 0;
    if (c.capacity == 0) {
        tile->image = c.shared[S];
        return tile->image;
    }
    if (VOK_Image_Cache_Entry* e = c.free_head[S]) {
        c.free_head[S] = e->next;
        tile->image = e->image;
        e->image = nullptr;
        e->tile = tile;
        append(c, S, e);
        return tile->image;
    }
    if (c.used < c.capacity) {
        VOK_Image_Cache_Entry* e = &c.entries[size_t(c.used++)];
        tile->image = make_tile_image(S);
        e->tile = tile;
        append(c, S, e);
        return tile->image;
    }
    const VOK_Map_View* v = c.owner_view;
    // Tiles within these margins around the view count as visible. Without a view the rectangle is
    // inverted and contains nothing, so an image may be taken from any tile.
    int left = v ? v->scroll_x - 192 : 0, top = v ? v->scroll_y - 96 : 0;
    int right = v ? v->scroll_x + v->pixel_width + 96 : -1,
        bottom = v ? v->scroll_y + v->pixel_height + 48 : -1;
    for (VOK_Image_Cache_Entry* e = c.in_use_head[S]; e; e = e->next)
        if (!tile_in_rect(e->tile, left, top, right, bottom)) {
            // The entry already lies in the list for this shape, so only its tile changes.
            tile->image = e->tile->image;
            e->tile->image = nullptr;
            e->tile = tile;
            return tile->image;
        }
    // A free image of another slope shape cannot be reused, but its entry can: the image is
    // replaced by a new one and the entry moves to this shape's list.
    for (int s = 0; s < 17; ++s) {
        if (s == S || !c.free_head[s]) continue;
        VOK_Image_Cache_Entry* e = c.free_head[s];
        c.free_head[s] = e->next;
        delete e->image;
        e->image = nullptr;
        tile->image = make_tile_image(S);
        e->tile = tile;
        append(c, S, e);
        return tile->image;
    }
    // Needed to end the search below: if no other shape has an entry in use, shrinking the
    // rectangle would never find one.
    bool others = false;
    for (int s = 0; s < 17; ++s)
        others = others || (s != S && c.in_use_head[s]);
    while (others) {
        for (int s = 0; s < 17; ++s) {
            if (s == S) continue;
            for (VOK_Image_Cache_Entry* e = c.in_use_head[s]; e; e = e->next)
                if (!tile_in_rect(e->tile, left, top, right, bottom)) {
                    delete e->tile->image;
                    e->tile->image = nullptr;
                    unlink(c, s, e);
                    tile->image = make_tile_image(S);
                    e->tile = tile;
                    append(c, S, e);
                    return tile->image;
                }
        }
        // An inverted rectangle holds no tile, so this ends at the latest then.
        left += 96;
        right -= 96;
        top += 48;
        bottom -= 48;
    }
    // Every entry holds this slope shape and lies in view: the first one gives up its image.
    VOK_Image_Cache_Entry* e = c.in_use_head[S];
    if (!e) return nullptr;
    tile->image = e->tile->image;
    e->tile->image = nullptr;
    e->tile = tile;
    return tile->image;
}

// Hands the image back to its entry, which goes on the free list of the shape it was made for. It
// has to be called whenever a tile's look changes, since get_tile_image reuses whatever the tile
// still has.
void VOK_Map::release_tile_image(VOK_Tile* tile) {
    if (!tile || !tile->image) return;
    VOK_Tile_Image_Cache& c = image_cache;
    if (c.capacity == 0) {
        tile->image = nullptr; // a shared image stays with the cache
        return;
    }
    const int S = tile->slope_shape < 17 ? tile->slope_shape : 0;
    // The tile's slope shape may have changed since the image was given out, so the other lists
    // are searched as well.
    for (int k = 0; k < 17; ++k) {
        const int s = (S + k) % 17; // its own slope shape's list first
        for (VOK_Image_Cache_Entry* e = c.in_use_head[s]; e; e = e->next)
            if (e->tile == tile) {
                e->image = tile->image;
                e->tile = nullptr;
                tile->image = nullptr;
                unlink(c, s, e);
                e->next = c.free_head[s];
                c.free_head[s] = e;
                return;
            }
    }
    tile->image = nullptr;
}

// Deletes the images but keeps the capacity, so the cache can fill again. It reaches images in use
// through their tiles, so it must run while the tiles still exist and before they are moved or
// replaced.
void VOK_Map::clear_image_cache() {
    VOK_Tile_Image_Cache& c = image_cache;
    // Shared images are not deleted here; the tiles just stop pointing at them.
    if (c.capacity == 0) {
        for (VOK_Tile& t : tiles)
            t.image = nullptr;
        return;
    }
    for (int s = 0; s < 17; ++s) {
        for (VOK_Image_Cache_Entry* e = c.free_head[s]; e; e = e->next) {
            delete e->image;
            e->image = nullptr;
        }
        for (VOK_Image_Cache_Entry* e = c.in_use_head[s]; e; e = e->next) {
            delete e->tile->image;
            e->tile->image = nullptr;
        }
        c.free_head[s] = c.in_use_head[s] = c.in_use_tail[s] = nullptr;
    }
    for (int i = 0; i < c.capacity; ++i)
        c.entries[size_t(i)] = VOK_Image_Cache_Entry{};
    c.used = 0;
}

void VOK_Map::free_image_cache() {
    // Comes first because it needs the entries, and the capacity to tell shared from owned images.
    // Shared images are deleted only after no tile points at them.
    clear_image_cache();
    VOK_Tile_Image_Cache& c = image_cache;
    c.entries.reset();
    c.capacity = 0;
    for (VOK_Shape*& s : c.shared) {
        delete s;
        s = nullptr;
    }
    c.shared_images_flag = 0;
    c.owner_view = nullptr;
}

// --- drawing ---

void VOK_Map::draw_tile_objects(VOK_Tile* tile, VOK_Draw_Area* area, int sx, int sy,
                                VOK_Sprite_Draw_List* list, int V, VOK_Map_View* view) {
    // Draws a tile's objects by V, the tile's visibility. On a visible tile ordinary objects are
    // drawn normally. On an explored tile it depends on visible_in_fog: 0 gives just the selection
    // marks of a selected object, 3 marks a copy shown under fog, and other values draw the object
    // with the view's own shading.
    if (!tile || !tile->object_count) return;
    VOK_Player* viewer = world ? world->get_viewed_player() : nullptr;
    const uint32_t visible_bit =
        viewer && viewer->number >= 0 && viewer->number < 16 ? 1u << viewer->number : 0;
    // Copied so that the loop does not depend on the tile's list while the objects' own code runs.
    std::vector<VOK_Static_Object*> objects(tile->objects, tile->objects + tile->object_count);
    // Each object draws in its owner's colours; a copy under fog in those of the player it shows.
    auto colours_of = [](const VOK_Player* p) { return p ? p->color : nullptr; };
    for (VOK_Static_Object* o : objects) {
        const VOK_Color_Remap* own = colours_of(o->owner);
        if (!o->is_visible_to(viewer ? viewer->number : -1)) {
            const float rx = o->get_size_x(), ry = o->get_size_y();
            // An object the viewer may not see has the tiles around it marked for redrawing. At
            // 5.5 with a half size of 1 these are columns 3 to 6.
            invalidate_tiles(int(o->x - rx - 1.0f), int(o->y - ry - 1.0f), int(o->x + rx), int(o->y + ry), 0);
            continue;
        }
        bool A = false, B = false;
        if (V != visibility_visible && o->get_master_type_code() >= 50 && o->get_footprint_index()) {
            // The lower 16 bits of the mask belong to A and the upper 16 to B, one bit per player;
            // for player 1 these are 0x2 and 0x20000. A draws the object as if its tile were
            // visible, B as on an explored tile.
            const uint32_t seen = o->get_seen_mask();
            A = (seen & visible_bit) != 0;
            B = !A && (seen & (visible_bit << 16)) != 0;
        }
        if (o->get_object_class() == 22) A = true;
        const bool C = A || B;
        // Objects on unexplored tiles need the full level range to be drawn. Afterwards the range
        // becomes 0 to 5, whatever it was before.
        if (C && V == 0 && list) list->set_level_range(0, 40);
        const int in_fog = o->get_visible_in_fog();
        if ((V == visibility_visible || A) && in_fog != 3) {
            const int32_t fog = view ? view->fog_shading : 0;
            // An object that counts as seen is drawn without fog shading even on a fogged tile.
            // The setting is shared by the whole view, so it is put back straight after the draw.
            if (view && V != visibility_visible) view->fog_shading = 0;
            o->draw(area, sx, sy, own);
            if (view) view->fog_shading = fog;
        } else if (V == visibility_explored || B) {
            if (in_fog == 3) {
                const int owner = o->owner ? o->owner->number : -1;
                // A copy belongs to the player that lost sight: shown to it and to the players
                // that receive its vision, as on the mini-map.
                if (viewer && owner >= 0 && owner < 16 && viewer->receives_vision[owner] == 1) {
                    const auto* copy = dynamic_cast<const VOK_Doppleganger_Object*>(o);
                    const VOK_Player* shown = copy && world ? world->get_player(copy->source_owner_number) : nullptr;
                    o->draw(area, sx, sy, shown ? colours_of(shown) : own);
                }
            } else if (in_fog != 0) {
                o->draw(area, sx, sy, own);
            } else if (o->select_flags & 1) {
                o->draw_selection_marks(area, sx, sy);
            }
        }
        if (C && V == 0 && list) list->set_level_range(0, 5);
    }
}

// If the memory query fails the total is 0, which leads to the shared images.
void VOK_Map::init_image_cache(VOK_Map_View* owner) {
    plat_memory_info status;
    init_image_cache(owner, plat_memory_status(&status) ? status.total_physical : 0);
}
