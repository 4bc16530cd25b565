// The editor's copy and paste of map areas: one buffer per map with the terrain, elevation and
// objects of a rectangle, turned and mirrored in place and stamped back centred at a point.
#include "Engine/data/master_static_object.h"
#include "Engine/map/map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>

namespace {

constexpr float half_pi = 1.57079637f;
constexpr float pi = 3.14159274f;
constexpr float two_pi = 6.28318548f;

} // namespace

// Both corners are inclusive and may come in either order. The old buffer is dropped before any
// check, so a refused copy leaves nothing to paste, and the new one is installed only once it is
// complete.
bool VOK_Map::copy_area(int x0, int y0, int x1, int y1) {
    copy_buffer.reset();
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // This test has to come before the clamping. A rectangle with x from -9 to -1 would otherwise
    // be clamped to x0 = 0 and x1 = -1, giving a buffer of width 0.
    if (tiles.empty() || x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);

    auto buffer = std::make_unique<VOK_Copy_Buffer>();
    buffer->width = x1 - x0 + 1;
    buffer->height = y1 - y0 + 1;
    // Column by column, within a column row by row, within a tile in list order.
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            const VOK_Tile* t = tile_at(x, y);
            for (int k = 0; k < t->object_count; ++k) {
                const VOK_Static_Object* o = t->objects[k];
                VOK_Copied_Object c;
                c.master_id = o->get_master_id();
                // An object without an owner is stored under player 0, so pasting asks player 0 to
                // create it.
                c.player = o->owner ? o->owner->number : 0;
                // Objects below the moving level have no facing; the moving level keeps its own.
                c.angle = 0.0f;
                // Positions are kept relative to the clipped corner with their fraction: x 2.5 in
                // a copy starting at column 2 is stored as 0.5.
                c.x = o->x - float(x0);
                c.y = o->y - float(y0);
                buffer->objects.push_back(c);
            }
        }
    buffer->object_count = static_cast<int32_t>(buffer->objects.size());
    const size_t cells = size_t(buffer->width) * size_t(buffer->height);
    buffer->terrain.resize(cells);
    buffer->elevation.resize(cells);
    // Both grids are stored row by row, cell (k, j) at j * width + k. The turning, mirroring and
    // pasting code relies on this layout.
    for (int j = 0; j < buffer->height; ++j)
        for (int k = 0; k < buffer->width; ++k) {
            const VOK_Tile* t = tile_at(x0 + k, y0 + j);
            buffer->terrain[size_t(j) * size_t(buffer->width) + size_t(k)] = t->terrain;
            buffer->elevation[size_t(j) * size_t(buffer->width) + size_t(k)] = t->elevation;
        }
    copy_buffer = std::move(buffer);
    return true;
}

bool VOK_Map::get_copy_size(int* out_width, int* out_height) const {
    if (!copy_buffer) return false;
    if (out_width) *out_width = copy_buffer->width;
    if (out_height) *out_height = copy_buffer->height;
    return true;
}

bool VOK_Map::rotate_copy(int direction) {
    if (!copy_buffer) return false;
    VOK_Copy_Buffer& b = *copy_buffer;
    const int W = b.width, H = b.height;
    for (VOK_Copied_Object& o : b.objects) {
        const float ox = o.x, oy = o.y;
        if (direction == 0) {
            // Positions are measured from the buffer's edge, so they reflect about H, while cell
            // indices below reflect about H - 1. In a 3 by 2 buffer, an object at (0.5, 0.25) in
            // cell (0, 0) moves to (1.75, 0.5), which is in cell (1, 0), where its terrain goes
            // too.
            o.x = float(H) - oy;
            o.y = ox;
            o.angle += half_pi;
            // One correction is enough as long as the angle started between 0 and two_pi, since a
            // turn adds only a quarter circle.
            if (o.angle > two_pi) o.angle -= two_pi;
        } else {
            o.x = oy;
            o.y = float(W) - ox;
            o.angle -= half_pi;
            if (o.angle < 0.0f) o.angle += two_pi;
        }
    }
    // The new grid is H columns by W rows.
    auto turn = [&](const std::vector<uint8_t>& from) {
        // The result needs its own vector: the row length changes from W to H, so writing in place
        // would overwrite cells not yet read.
        std::vector<uint8_t> to(from.size());
        for (int j = 0; j < H; ++j)
            for (int k = 0; k < W; ++k) {
                const int nk = direction == 0 ? H - 1 - j : j;
                const int nj = direction == 0 ? k : W - 1 - k;
                to[size_t(nj) * size_t(H) + size_t(nk)] = from[size_t(j) * size_t(W) + size_t(k)];
            }
        return to;
    };
    b.terrain = turn(b.terrain);
    b.elevation = turn(b.elevation);
    // The size is swapped last. W and H still hold the old size, which both the object loop and
    // the two grid turns depend on.
    b.width = H;
    b.height = W;
    return true;
}

// Axis 0 reverses the order of the rows, any other value reverses the cells within each row. The
// size stays the same, so the grids can be changed in place.
bool VOK_Map::mirror_copy(int axis) {
    if (!copy_buffer) return false;
    VOK_Copy_Buffer& b = *copy_buffer;
    const int W = b.width, H = b.height;
    for (VOK_Copied_Object& o : b.objects) {
        if (axis == 0) {
            o.y = float(H) - o.y;
            o.angle = -o.angle;
        } else {
            o.x = float(W) - o.x;
            o.angle = pi - o.angle;
        }
        // With a stored angle between 0 and two_pi, the negated angle is no lower than -two_pi and
        // pi minus the angle no lower than -pi, so adding one full turn suffices.
        if (o.angle < 0.0f) o.angle += two_pi;
    }
    auto flip = [&](std::vector<uint8_t>& v) {
        if (axis == 0) {
            // Going only halfway swaps each pair of rows once; running to H would swap them back.
            // With an odd H the middle row stays where it is.
            for (int j = 0; j < H / 2; ++j)
                std::swap_ranges(v.begin() + ptrdiff_t(j) * W, v.begin() + ptrdiff_t(j + 1) * W,
                                 v.begin() + ptrdiff_t(H - 1 - j) * W);
        } else {
            for (int j = 0; j < H; ++j)
                std::reverse(v.begin() + ptrdiff_t(j) * W, v.begin() + ptrdiff_t(j + 1) * W);
        }
    };
    flip(b.terrain);
    flip(b.elevation);
    return true;
}

// The four pointers are optional and both read and written: the rectangle they hold is widened to
// take in this stamp, so the caller must initialise them. It is not clipped to the map. The buffer
// is left unchanged and can be stamped repeatedly.
bool VOK_Map::paste_area(int x, int y, int* x0, int* y0, int* x1, int* y1) {
    if (!copy_buffer || tiles.empty()) return false;
    const VOK_Copy_Buffer& b = *copy_buffer;
    // Integer division puts the centre of an even size right of the middle: width 4 at x = 1
    // covers columns -1 to 2, width 3 covers 0 to 2.
    const int ox = x - b.width / 2, oy = y - b.height / 2;
    if (x0) *x0 = std::min(*x0, ox);
    if (y0) *y0 = std::min(*y0, oy);
    if (x1) *x1 = std::max(*x1, ox + b.width - 1);
    if (y1) *y1 = std::max(*y1, oy + b.height - 1);

    for (int j = 0; j < b.height; ++j)
        for (int k = 0; k < b.width; ++k)
            if (VOK_Tile* t = tile_at(ox + k, oy + j)) {
                t->terrain = b.terrain[size_t(j) * size_t(b.width) + size_t(k)];
                t->elevation = b.elevation[size_t(j) * size_t(b.width) + size_t(k)];
            }
    // Every covered tile is emptied before the first new object is created, so this pass cannot
    // delete objects that belong to the paste itself.
    for (int j = 0; j < b.height; ++j)
        for (int k = 0; k < b.width; ++k) {
            VOK_Tile* t = tile_at(ox + k, oy + j);
            if (!t || t->object_count == 0) continue;
            // While the tile is deleting, the objects leave its list alone; the block goes back whole.
            t->deleting = 1;
            // The count is saved because it selects the pool class when the block is released, and
            // the pointers are copied so that the loop does not walk the tile's own list during
            // the deletions.
            const int n = t->object_count;
            std::vector<VOK_Static_Object*> doomed(t->objects, t->objects + n);
            for (VOK_Static_Object* o : doomed)
                delete o;
            release_pool_block(pool_class_of(n), t->objects);
            t->objects = nullptr;
            t->object_count = 0;
            t->deleting = 0;
        }
    if (!world) return true;
    for (const VOK_Copied_Object& c : b.objects) {
        const float px = float(ox) + c.x, py = float(oy) + c.y;
        // The sign tests are needed because the cast truncates toward zero: -0.5 becomes tile 0
        // and would pass the lookup.
        if (!tile_at(static_cast<int>(px), static_cast<int>(py)) || px < 0.0f || py < 0.0f) continue;
        // The editor may have lowered the player count since the copy: such objects are dropped.
        if (c.player < 0 || c.player >= world->player_count()) continue;
        VOK_Player* owner = world->get_player(c.player);
        if (!owner || !owner->has_master_type(c.master_id)) continue;
        owner->create_object(px, py, 0.0f, c.master_id, 2, c.angle);
    }
    return true;
}

// Stamps the buffer at each point the walk visits. Where stamps overlap, the later one overwrites
// the terrain and replaces the objects of the earlier one.
bool VOK_Map::paste_area_line(int x0, int y0, int x1, int y1) {
    int rx0 = x0, ry0 = y0, rx1 = x0, ry1 = y0;
    line_walk(x0, y0, x1, y1, [&](int x, int y) { paste_area(x, y, &rx0, &ry0, &rx1, &ry1); });
    // Stamping writes raw elevations, so the fix runs once over the union of all stamps, which
    // began as the single start point.
    fix_elevation_rect(rx0, ry0, rx1, ry1, 4);
    return true;
}
