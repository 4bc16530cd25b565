// What lies under a point of the view: the tile and the objects there, the pointer's target test
// each frame, and the objects inside a rectangle.
#include "Engine/view/view.h"

#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/graphics/span_list.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/map/map.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Division that rounds down for negative a too, given a positive b. With b = 64, -1 gives -1 and
// -65 gives -2, while plain division would give 0 and -1 and so fold the points just left of zero
// into cell 0.
int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// Finds what the pointer is over, asks the player which cursor and help text suit it, and stores
// the result in the hover fields. It runs only in game state 4, with focus and with the pointer
// inside the view; otherwise the hover fields keep their last values.
void view::pointer_test() {
    if (!world || world->get_game_state() != 4 || !has_focus() || !options.cursor) return;
    // Without a drawn pointer (headless) the focus alone decides.
    if (const mouseptr* pointer = mouseptr::current(); pointer && !pointer->get_area_cursor_flag()) return;
    int cx = 0, cy = 0;
    if (!options.cursor(cx, cy)) return;
    if (cx < x || cy < y || cx >= x + width || cy >= y + height) return;
    // The clock is optional. The time reported covers the search alone, not the cursor and hover
    // work after it.
    const uint32_t start = options.clock ? options.clock() : 0;
    int column = -1, row = -1;
    const int tile_found = view_point_to_tile(cx, cy, &column, &row) ? 1 : 0;
    // With a selection the target it would act on wins; else what a click would pick, else the
    // object drawn under the pointer in the frame being made.
    int32_t id = no_hover;
    VOK_Static_Object* target = nullptr;
    if (player && player->selection_count > 0) {
        int attack = 0;
        target = find_target_at_point(cx, cy, &attack, -1, 0, nullptr, nullptr, 0);
        if (target) id = target->id;
    }
    if (!target) {
        VOK_View_Pick p;
        // A pick overwrites draw_mode, so it is saved here and restored once both searches are
        // done.
        const uint8_t mode[2] = {draw_mode[0], draw_mode[1]};
        int32_t pixel_id = 0;
        // The click pick comes first; the pixel search over levels 10 to 40 runs only if that gave
        // no object.
        if (pick_at_point(pick_kind_object, 0, cx, cy, &p, nullptr, 0) == picked_object && p.object)
            id = p.object->id;
        else if (find_object_at_pixel(lists_[1].get(), cx, cy, 10, 40, &pixel_id))
            id = pixel_id;
        draw_mode[0] = mode[0];
        draw_mode[1] = mode[1];
    }
    if (options.add_timing) options.add_timing(17, (options.clock ? options.clock() : 0) - start);
    // target_id_ still holds the target of the previous test, so this records when and where the
    // pointer left it. It has to happen before the assignment below replaces the id.
    if (target_id_ >= 0 && !target) {
        last_target.id = target_id_;
        last_target.time = options.clock ? options.clock() : 0;
        last_target.x = cx;
        last_target.y = cy;
    }
    target_id_ = target ? target->id : -1;
    const int found = id != no_hover;
    int cursor = 0, help = 0;
    // no_hover is this method's own marker; the player is given -1 instead when nothing was found.
    if (player) player->get_rollover_info(found, found ? id : -1, tile_found, column, row, &cursor, &help);
    if (options.show_cursor) options.show_cursor(cursor);
    hover_kind = found;
    // get_pick_rank later compares objects with this id.
    hover_id = id;
    hover_help = help;
}

// ---- coordinates and picking

bool view::tile_screen_point(int column, int row, int* px, int* py, int elevated) const {
    // A missing map and a tile off the map fail the same way, leaving px and py untouched.
    const VOK_Tile* t = map ? map->tile_at(column, row) : nullptr;
    if (!t) return false;
    // Slope shapes of 19 and above are treated as flat, which keeps the index inside the tile size
    // table.
    const int slope = t->slope_shape < 19 ? t->slope_shape : 0;
    *px = t->screen_x - image_origin_x;
    *py = t->screen_y + map->tile_sizes[slope].offset - image_origin_y;
    // A sloped tile is moved half an elevation step down, or half a step up for the four slopes
    // listed: with a step of 24 that is +12, or +12 - 24 = -12.
    if (elevated && slope) {
        *py += elevation_step / 2;
        if (slope == 3 || slope == 5 || slope == 6 || slope == 11) *py -= elevation_step;
    }
    return true;
}

// Gives the tile's bounding box in map pixels, before the image origin is taken off, with all four
// edges inclusive. A tile that cannot be found gives slope 0 and 65535 for each edge along with
// false.
bool view::get_tile_box(int column, int row, int* slope, int* x1, int* y1, int* x2, int* y2) const {
    const VOK_Tile* t = map ? map->tile_at(column, row) : nullptr;
    if (!t) {
        *slope = 0;
        *x1 = *y1 = *x2 = *y2 = 65535;
        return false;
    }
    const int s = t->slope_shape < 19 ? t->slope_shape : 0;
    *slope = s;
    *x1 = t->screen_x;
    *x2 = *x1 + map->tile_sizes[s].width - 1;
    *y1 = t->screen_y - half_tile_height;
    // The height depends on the slope. With a tile height of 48 and a half height of 24, the first
    // group reaches 24 rows below the top, the second 72, and the rest, flat ground included, 48.
    switch (s) {
    case 1:
    case 5:
    case 7:
    case 9:
    case 13:
        *y2 = *y1 + half_tile_height;
        break;
    case 2:
    case 6:
    case 8:
    case 10:
    case 14:
        *y2 = *y1 + tile_height + half_tile_height;
        break;
    default:
        *y2 = *y1 + tile_height;
        break;
    }
    return true;
}

namespace {
// Whether column a of row r lies in a span table (row, first, last triples ended by 255).
bool in_span_table(const uint8_t* t, int r, int a) {
    // No table means no hit rather than a full box.
    if (!t) return false;
    // First and last are both inclusive, and the scan continues past a triple that fails, so a row
    // may have several spans.
    for (; t[0] != 255; t += 3)
        if (t[0] == r && a >= t[1] && a <= t[2]) return true;
    return false;
}

// The tile whose flat diamond holds map pixel (a, b) of a W by H map, walked along the screen column
// into the map where the point lies beyond its edge; false where the column misses the map.
bool flat_tile_at(int a, int b, int tile_width, int tile_height, int W, int H, int* column, int* row) {
    // With tiles of 96 by 48, the point (200, 50) gives 2 - 1 = 1 for the column and 2 + 1 = 3 for
    // the row.
    int c = floor_div(a, tile_width) - floor_div(b, tile_height);
    int r = floor_div(a, tile_width) + floor_div(b, tile_height);
    // Above the map, each step goes one tile down the screen. Row and column change in opposite
    // directions, so their sum, and with it the horizontal position, stays the same. The guard
    // bounds the walk for points that are far off.
    for (int guard = 0; guard < 2048 && (r < 0 || c >= W); ++guard)
        ++r, --c;
    // The same walk upward for points below the map.
    for (int guard = 0; guard < 2048 && (r >= H || c < 0); ++guard)
        --r, ++c;
    // A screen column that misses the map still fails here after both walks.
    if (c < 0 || r < 0 || c >= W || r >= H) return false;
    *column = c;
    *row = r;
    return true;
}
} // namespace

// Finds the tile under a view point with the height of the ground taken into account: a flat guess
// first, then a walk up or down the screen, then the neighbours at the side. On failure it returns
// false with both outputs at -1.
bool view::view_point_to_tile(int px, int py, int* column, int* row) const {
    *column = *row = -1;
    if (!map || map->tiles.empty() || tile_width <= 0 || tile_height <= 0) return false;
    // The search works in map pixels, the same space as get_tile_box.
    const int a = px + image_origin_x;
    const int b = py + image_origin_y - half_tile_height;
    const int W = map->width, H = map->height;
    if (a < 0 || a >= std::max(W, H) * 2 * half_tile_width) return false;
    int c = 0, r = 0;
    if (!flat_tile_at(a, b, tile_width, tile_height, W, H, &c, &r)) return false;
    // The box is a cheap first test. The span table for the slope then decides whether the point
    // is really on the tile's picture, using loaded edges if there are any and the plain spans
    // otherwise.
    auto contains = [&](int cc, int rr) {
        int s, x1, y1, x2, y2;
        if (!get_tile_box(cc, rr, &s, &x1, &y1, &x2, &y2)) return false;
        if (b < y1 || b > y2 || a < x1 || a > x2) return false;
        const uint8_t* spans =
            terrain_data.has_edges() ? terrain_data.normal_part(s, 0) : plain_spans_[s].data();
        return in_span_table(spans, b - y1, a - x1);
    };
    bool found = false;
    // Raised or lowered ground shifts tiles vertically, so the flat guess may be off by several
    // tiles. A point above the box moves to the tile above, one below it to the tile below, and
    // the walk stops at the map's edge.
    for (int guard = 0; guard < 1024; ++guard) {
        int s, x1, y1, x2, y2;
        get_tile_box(c, r, &s, &x1, &y1, &x2, &y2);
        if (b < y1) {
            if (c + 1 >= W || r - 1 < 0) break;
            ++c, --r;
        } else if (b <= y2) {
            found = contains(c, r);
            break;
        } else {
            if (c - 1 < 0 || r + 1 >= H) break;
            --c, ++r;
        }
    }
    if (!found) {
        // The point may be in the box but past the slanted side, on a neighbour. flat_tile_at
        // makes column plus row even and the walk keeps the sum, so a tile's left edge is a
        // multiple of tile_width. With a width of 96, a = 250 leaves 58, which is in the right
        // half, and so the two right neighbours are tried.
        const bool right = (((a % tile_width) + tile_width) % tile_width) >= half_tile_width;
        const int tries[2][2] = {{right ? c + 1 : c - 1, r}, {c, right ? r + 1 : r - 1}};
        for (const auto& t : tries)
            if (t[0] >= 0 && t[1] >= 0 && t[0] < W && t[1] < H && contains(t[0], t[1])) {
                c = t[0];
                r = t[1];
                found = true;
                break;
            }
    }
    if (!found) return false;
    *column = c;
    *row = r;
    return true;
}

// Takes map pixels rather than view pixels and treats the ground as flat, so neither the image
// origin nor the slopes play a part.
bool view::full_map_point_to_tile(int px, int py, int* column, int* row) const {
    *column = *row = -1;
    if (!map || map->tiles.empty() || tile_width <= 0 || tile_height <= 0) return false;
    return flat_tile_at(px, py - half_tile_height, tile_width, tile_height, map->width, map->height, column,
                        row);
}

// Tests a view point against a tile whose top left corner is at (tx, ty). A null tile is measured
// as flat ground, which lets ground_pick test places beyond the map's edge.
bool view::hit_tile(const VOK_Tile* tile, int tx, int ty, int column, int row, int px, int py) const {
    const int slope = tile && tile->slope_shape < 19 ? tile->slope_shape : 0;
    const int w = map->tile_sizes[slope].width, h = map->tile_sizes[slope].height;
    if (px < tx || px > tx + w - 1 || py < ty || py > ty + h - 1) return false;
    // Terrain 7's picture is the hit mask when it has one; without it the whole diamond box hits.
    if (map->terrain_count > 7 && map->terrains[7].enabled && map->terrain_has_picture(7)) {
        // The tile's own image is the more exact mask when it is loaded; otherwise the frame for
        // its slope and position is used, and a negative frame counts as a miss.
        if (tile && tile->image && tile->image->is_loaded())
            return tile->image->hit_test(px - tx, py - ty, 0, 0, 0, 0);
        const int frame = get_terrain_frame(7, slope, column, row);
        if (frame < 0) return false;
        return map->terrains[7].shape->hit_test(px - tx, py - ty, frame, 0, 0, 0);
    }
    return true;
}

// Walks the tiles around the view in rows from the top of the screen down and fills out from the
// one that is hit. It returns true for a place beyond the map's edge as well, in which case
// out->tile is null.
bool view::ground_pick(int px, int py, VOK_View_Pick* out) {
    // Rows are staggered by half a tile, hence twice as many of them, and the extra tiles allow
    // for ground shifted into view from outside.
    const int per_row = tiles_across + 4, rows = 2 * (tiles_down + 6);
    int c = first_column, r = first_row;
    bool found = false;
    for (int m = 0; m < rows; ++m) {
        int col = c, row = r;
        for (int k = 0; k < per_row; ++k, ++col, ++row) {
            const VOK_Tile* t = map->tile_at(col, row);
            int tx, ty, slope = 0;
            if (t) {
                slope = t->slope_shape < 19 ? t->slope_shape : 0;
                tx = t->screen_x - image_origin_x;
                ty = t->screen_y - image_origin_y;
            } else {
                // With no tile to ask, the position comes from the flat formula.
                tx = (col + row) * half_tile_width - image_origin_x;
                ty = (row - col) * half_tile_height - image_origin_y;
            }
            const int w = map->tile_sizes[slope].width, h = map->tile_sizes[slope].height;
            // Skips boxes that lie wholly outside the view before the costlier hit test.
            if (tx > x + width - 1 || ty > y + height - 1 || tx + w <= x || ty + h <= y) continue;
            if (!hit_tile(t, tx, ty, col, row, px, py)) continue;
            // There is no break: a later hit replaces an earlier one, so where pictures overlap,
            // the tile lower on the screen wins.
            found = true;
            out->column = col;
            out->row = row;
            out->tile = map->tile_at(col, row);
            out->tile_x = int16_t(tx);
            out->tile_y = int16_t(ty);
        }
        // Each step goes half a tile down, swinging right after even rows and left after odd ones.
        // Two steps together lead straight down by one tile.
        if (m % 2 == 0)
            ++r;
        else
            --c;
    }
    if (!found) return false;
    if (out->tile) {
        float fx = 0.0f, fy = 0.0f;
        map->screen_to_tile_offset(px - out->tile_x, py - out->tile_y, out->tile, &fx, &fy);
        // The upper limit keeps the point inside its tile: column 12 gives at most 12.999, which
        // truncates back to 12, whereas an offset of 1 would name column 13.
        out->map_x = float(out->column) + std::clamp(fx, 0.0f, 0.999f);
        out->map_y = float(out->row) + std::clamp(fy, 0.0f, 0.999f);
    } else {
        out->map_x = float(out->column);
        out->map_y = float(out->row);
    }
    return true;
}

// Records the mode in draw_mode as a side effect, which is why callers that must not change it
// save it first. The result is cleared before the checks, so out must not be null. '3' means
// ground was found and '2' that it was not, which includes every mode but '('.
int view::pick(int mode, int mode_argument, int px, int py, VOK_View_Pick* out, int) {
    draw_mode[0] = uint8_t(mode);
    draw_mode[1] = uint8_t(mode_argument);
    *out = VOK_View_Pick();
    if (mode != '(' || !map || map->tiles.empty() || tile_width <= 0) return '2';
    return ground_pick(px, py, out) ? '3' : '2';
}

namespace {
// Hit class of a node at the point (px, py) relative to the panel; 0 when outside the grown box.
int node_hit_class(const VOK_Draw_Node& n, int px, int py, int radius) {
    // The first four point values are the node's box. Class 1 is a drawn pixel, 2 a transparent
    // one, 3 a point in the box that cannot be settled as either, and 4 a point only within the
    // radius around it. Lower is better.
    const int l = n.points[0], t = n.points[1], r = n.points[2], b = n.points[3];
    if (px < l - radius || px > r + radius || py < t - radius || py > b + radius) return 0;
    if (px < l || px > r || py < t || py > b) return 4;
    if (!n.shape_data || !n.image_size || !n.frame_record) return 3;
    const VOK_SLP_Frame f = read_slp_frame(n.frame_record);
    int cx = px - n.x;
    // A mirrored shape is read from the other side: in a frame 40 wide, column 5 becomes 34.
    if (n.flags & 2) cx = f.width - 1 - cx;
    const VOK_Pixel_Class c =
        VOK_Shape::pixel_class(n.shape_data, n.image_size, n.frame_record, cx, py - n.y, 0, 0);
    return c == pixel_drawn ? 1 : c == pixel_transparent ? 2 : 3;
}
} // namespace

// Collects shape nodes near a point into hits_, best class first and, within a class, largest
// anchor row first. An id appears once. The search returns the count and overwrites the hits of
// earlier searches.
int view::find_objects_at_point(int px, int py, int lowest, int highest, int radius, int worst_class,
                                int skip_temporary) {
    hit_count_ = 0;
    if (radius < 0 || lowest > highest || lowest > 40 || highest < 0 || !lists_[0]) return 0;
    if (px < x || py < y || px >= x + width || py >= y + height) return 0;
    lowest = std::max(lowest, 0);
    highest = std::min(highest, 40);
    const int qx = px - x, qy = py - y;
    std::vector<VOK_View_Hit> pools[4];
    // Also reports through cls and at where the entry was found, so that the caller can remove it.
    auto find = [&](int32_t id, int& cls, size_t& at) {
        for (cls = 0; cls < 4; ++cls)
            for (at = 0; at < pools[cls].size(); ++at)
                if (pools[cls][at].id == id) return true;
        return false;
    };
    for (int l = highest; l >= lowest; --l)
        for (const VOK_Draw_Node* n = lists_[0]->level_head(l); n; n = n->next_in_level) {
            if (n->kind != 0 || (skip_temporary && n->object_id < 0)) continue;
            const int c = node_hit_class(*n, qx, qy, radius);
            if (c == 0 || c > worst_class) continue;
            VOK_View_Hit h;
            h.id = n->object_id;
            h.hit_class = int16_t(c);
            h.anchor_y = n->points[5];
            h.x = int16_t(n->x);
            h.y = int16_t(n->y);
            int old_class;
            size_t at;
            if (find(h.id, old_class, at)) {
                const VOK_View_Hit& o = pools[old_class][at];
                // An object may have several nodes. The stored entry gives way to a better class,
                // or to the same class with an anchor row at least as large.
                if (!(c < o.hit_class || (c == o.hit_class && h.anchor_y >= o.anchor_y))) continue;
                pools[old_class].erase(pools[old_class].begin() + std::ptrdiff_t(at));
            }
            std::vector<VOK_View_Hit>& pool = pools[c - 1];
            if (pool.size() >= size_t(hit_limit)) continue;
            // Inserting before the first entry with an equal or smaller anchor keeps the pool in
            // descending order, with the newest first among equals.
            auto it = std::find_if(pool.begin(), pool.end(),
                                   [&](const VOK_View_Hit& e) { return e.anchor_y <= h.anchor_y; });
            pool.insert(it, h);
        }
    // The pools are emptied in class order until hit_limit is reached, so weaker classes are the
    // ones cut off.
    for (const auto& pool : pools)
        for (const VOK_View_Hit& h : pool) {
            if (hit_count_ >= hit_limit) return hit_count_;
            hits_[hit_count_++] = h;
        }
    return hit_count_;
}

// A missing object or master counts as level 0.
int view::object_selection_level(const VOK_Static_Object* o) const {
    return o && o->master ? o->master->selection_level : 0;
}

// Lists the objects whose boxes touch a rectangle, with no pixel test. The corners may come in any
// order, and the result lands in the shared hits_. A player number of -1 accepts any owner, and
// least is the lowest selection level accepted.
int view::objects_in_rect(int x1, int y1, int x2, int y2, int lowest, int highest, int player_number,
                          int least) {
    hit_count_ = 0;
    if (!lists_[0] || !world) return 0;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 < x || y2 < y || x1 >= x + width || y1 >= y + height) return 0;
    if (lowest > 40 || highest < 0) return 0;
    lowest = std::max(lowest, 0);
    highest = std::min(highest, 40);
    if (lowest > highest) return 0;
    const int qx1 = x1 - x, qy1 = y1 - y, qx2 = x2 - x, qy2 = y2 - y;
    for (int l = highest; l >= lowest; --l)
        for (const VOK_Draw_Node* n = lists_[0]->level_head(l); n; n = n->next_in_level) {
            if (n->kind != 0 || n->object_id < 0) continue;
            if (n->points[2] < qx1 || n->points[0] > qx2 || n->points[3] < qy1 || n->points[1] > qy2)
                continue;
            const VOK_Static_Object* o = world->get_object(n->object_id);
            // The list holds ids, so the object is looked up again and may no longer exist. Only
            // state 2 is accepted.
            if (!o || (player_number != -1 && (!o->owner || o->owner->number != player_number)) ||
                o->state != 2 || object_selection_level(o) < least)
                continue;
            bool repeated = false;
            // An object drawn as several nodes must use up a single place.
            for (int i = 0; i < hit_count_ && !repeated; ++i)
                repeated = hits_[i].id == n->object_id;
            if (repeated) continue;
            if (hit_count_ >= hit_limit) return hit_count_;
            hits_[hit_count_++] = {n->object_id, 1, 1, int16_t(n->x), int16_t(n->y)};
        }
    return hit_count_;
}

// Finds the object whose drawn pixel is seen at the point: levels are searched from the top down,
// and the last hit within a level wins because it was drawn over the others. Transparent pixels
// let the search pass through. id is written only on success.
bool view::find_object_at_pixel(const VOK_Sprite_Draw_List* list, int px, int py, int lowest, int highest,
                                int32_t* id) const {
    if (!list || lowest > highest || lowest > 40 || highest < 0) return false;
    if (px < x || py < y || px >= x + width || py >= y + height) return false;
    lowest = std::max(lowest, 0);
    highest = std::min(highest, 40);
    for (int l = highest; l >= lowest; --l) {
        const VOK_Draw_Node* last = nullptr;
        for (const VOK_Draw_Node* n = list->level_head(l); n; n = n->next_in_level)
            if (n->kind == 0 && n->object_id != -1 && node_hit_class(*n, px - x, py - y, 0) == 1) last = n;
        if (last) {
            *id = last->object_id;
            return true;
        }
    }
    return false;
}

// Looks for a node of the object on levels 6 to 40. A node with flag bit 1 counts only if
// include_fogged is set.
bool view::is_object_on_screen(int32_t id, int include_fogged) const {
    if (!lists_[0]) return false;
    for (int l = 6; l <= 40; ++l)
        for (const VOK_Draw_Node* n = lists_[0]->level_head(l); n; n = n->next_in_level)
            if (n->kind == 0 && n->object_id == id && (include_fogged || !(n->flags & 1))) return true;
    return false;
}

// No object is exempt here, so select_in_box relies on exploration and tile visibility.
bool view::is_object_always_visible(VOK_Static_Object*) {
    return false;
}

int view::get_pick_rank(VOK_Static_Object* object, int hit_class) {
    // The object under the pointer, as left in hover_id by pointer_test, is marked for the
    // ranking.
    return view_pick_rank(object_selection_level(object), hit_class, object && object->id == hover_id);
}

// Takes the player's own objects in the box first. If none could be selected, it falls back to the
// single best object near the middle, which may belong to someone else; a plain click, with a box
// of no size, is handled this way too.
bool view::select_in_box(int click_kind, int x1, int y1, int x2, int y2) {
    if (!player || !world) return false;
    bool any = false;
    auto take = [&](VOK_Static_Object* o) {
        // A part with type code 80 stands for its parent, so the parent is selected.
        if (o->get_master_type_code() == 80 && o->annex_parent) o = o->annex_parent;
        // Checked until the first success. An old selection is kept only if its first object is
        // the player's and has the same selection level as the new one; otherwise it is cleared,
        // so that the two are not mixed.
        if (!any && player->selection_count > 0) {
            const VOK_Static_Object* first = player->selection[0];
            if (!first || first->owner != player ||
                object_selection_level(first) != object_selection_level(o))
                player->clear_selection();
        }
        if (!player->select_object(o, 0)) return false;
        any = true;
        return true;
    };
    const int n = objects_in_rect(x1, y1, x2, y2, 10, 31, player->number, click_kind);
    // hits_ is rewritten by each search, so the loop runs over a copy.
    const std::vector<VOK_View_Hit> found(hits_, hits_ + n);
    for (const VOK_View_Hit& h : found) {
        VOK_Static_Object* o = world->get_object(h.id);
        if (!o || o->state >= 7) continue;
        // The first refusal ends the loop, and what was taken before it stays selected.
        if (!take(o)) break;
    }
    if (any) return true;
    // The search radius is the shorter side of the box, at most 50: a box of 30 by 12 gives 12,
    // and a click without movement gives 0.
    const int r = std::min({std::abs(x2 - x1), std::abs(y2 - y1), 50});
    const int m = find_objects_at_point((x1 + x2) / 2, (y1 + y2) / 2, 10, 31, r, 4, 1);
    const std::vector<VOK_View_Hit> near(hits_, hits_ + m);
    VOK_Static_Object* best = nullptr;
    int best_rank = 0;
    for (const VOK_View_Hit& h : near) {
        VOK_Static_Object* o = world->get_object(h.id);
        // The fallback passes over objects with a selection level below 2.
        if (!o || o->state >= 7 || object_selection_level(o) < 2) continue;
        // Objects the player cannot currently see must not be selectable, unless the whole map is
        // explored.
        const bool visible =
            map->all_explored || is_object_always_visible(o) || tile_visibility(int(o->x), int(o->y)) == 15;
        if (!visible) continue;
        // The 5 extra points favour the player's own objects over others of similar rank.
        const int rank = get_pick_rank(o, h.hit_class) + (o->owner == player ? 5 : 0);
        // A rank must be above 0 to count. On a tie the earlier hit stays, which is the one with
        // the better class or the larger anchor row.
        if (rank > best_rank) {
            best_rank = rank;
            best = o;
        }
    }
    return best && take(best);
}
