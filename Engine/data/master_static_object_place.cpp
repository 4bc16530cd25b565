// The engine's placement test of a master type: inside the map, on terrain the type's restriction
// opens, next to or over the terrains it needs, on suitable ground, on explored ground when asked, and
// clear of other objects. It reads the player's world, map and visible map and changes nothing but
// the height of a class-27 type, which its first object test sets.
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>

namespace {

// A terrain counts as open when the restriction table has it above 0.05; an unknown table or a
// terrain past its row counts as closed.
bool terrain_open(const VOK_Game_World& world, int restriction, int terrain) {
    // Both indexes are checked before they are used, so an unknown restriction or terrain id gives
    // a refusal, not a read past the table. A value of exactly 0.05 is closed as well.
    if (restriction < 0 || restriction >= static_cast<int>(world.terrain_restrictions.size())) return false;
    const std::vector<float>& row = world.terrain_restrictions[size_t(restriction)];
    return terrain >= 0 && terrain < static_cast<int>(row.size()) && row[size_t(terrain)] > 0.05f;
}

} // namespace

// The first test that fails decides the result: a spot with the wrong centre terrain that is also
// occupied reports 1, not 6. Callers that show a reason depend on this order.
uint8_t VOK_Master_Static_Object::can_place(VOK_Player* player, float x, float y, int32_t* blocker_id,
                                            uint8_t check_explored, uint8_t check_terrain, uint8_t,
                                            uint8_t use_clearance, uint8_t force_object_test,
                                            uint8_t test_objects, VOK_Static_Object* ignored_object,
                                            uint8_t) {
    // Cleared before any return, so a refusal other than 6 leaves -1 here and not an id from an
    // earlier call.
    if (blocker_id) *blocker_id = -1;
    // Build commands carry peers' floats: a point that is not a number stands nowhere.
    if (!std::isfinite(x) || !std::isfinite(y)) return 7;
    // A map found here implies a player, which is why player is used further down without another
    // check.
    VOK_Game_World* world = player ? player->world : nullptr;
    VOK_Map* map = world ? world->map.get() : nullptr;
    if (!map || map->tiles.empty()) return 7;

    const float rx = use_clearance ? clearance_x : size_x;
    const float ry = use_clearance ? clearance_y : size_y;
    // The low sides are written as negated comparisons so that a half extent that is not a number
    // is refused too. The 0.001 keeps a far edge lying exactly on a tile border out of the next
    // tile: x 10.5 with half extent 1.5 spans 9.0 to 12.0 and covers columns 9 to 11, which still
    // fits a map 12 wide.
    if (!(x - rx >= 0.0f) || x + rx - 0.001f >= map->width_f || !(y - ry >= 0.0f) ||
        y + ry - 0.001f >= map->height_f)
        return 7;
    const int c0 = static_cast<int>(x - rx), c1 = static_cast<int>(x + rx - 0.001f);
    const int r0 = static_cast<int>(y - ry), r1 = static_cast<int>(y + ry - 0.001f);

    // Centre terrain: the tile under the point, which then stands for the rectangle of the ring test.
    int rc0 = c0, rc1 = c1, rr0 = r0, rr1 = r1;
    if (centre_terrain_1 >= 0 || centre_terrain_2 >= 0) {
        const int t = map->get_terrain(static_cast<int>(x), static_cast<int>(y));
        if (t != centre_terrain_1 && t != centre_terrain_2) return 1;
        // With the rectangle shrunk to this tile, the ring below is its four direct neighbours:
        // for tile (10, 10) these are (10, 9), (10, 11), (11, 10) and (9, 10).
        rc0 = rc1 = static_cast<int>(x);
        rr0 = rr1 = static_cast<int>(y);
    }
    // Side terrain: a tile just outside the rectangle's sides, corners excluded.
    if (side_terrain_1 >= 0 || side_terrain_2 >= 0) {
        // When either slot holds terrain 35, terrain 37 is accepted beside the type as well.
        const bool edge_too = side_terrain_1 == 35 || side_terrain_2 == 35;
        auto fits = [&](int tx, int ty) {
            // The ring reaches one tile past the footprint and so may leave the map; such a tile
            // is no match, but it does not refuse the place by itself.
            if (!map->tile_at(tx, ty)) return false;
            const int t = map->get_terrain(tx, ty);
            return t == side_terrain_1 || t == side_terrain_2 || (edge_too && t == 37);
        };
        // One fitting tile is enough. A 3 x 3 rectangle has twelve candidates, three along each
        // side.
        bool found = false;
        for (int tx = rc0; tx <= rc1 && !found; ++tx)
            found = fits(tx, rr0 - 1) || fits(tx, rr1 + 1);
        for (int ty = rr0; ty <= rr1 && !found; ++ty)
            found = fits(rc1 + 1, ty) || fits(rc0 - 1, ty);
        if (!found) return 1;
    }

    // Hill mode 3 measures against this corner tile, at the lowest column and highest row. It is
    // read unchecked because the bounds test has already refused footprints that leave the map.
    const int reference = map->tile_at(c0, r1)->elevation;
    const VOK_Player_Visible_Map* seen_map = player->visible_map;
    bool any_seen = false;
    for (int col = c0; col <= c1; ++col)
        for (int row = r0; row <= r1; ++row) {
            // Diagonal types test only the tiles of their diagonal.
            if ((id == 665 || id == 666) && col - c0 != row - r0) continue;
            // This pair runs the other way: on a 3 x 3 footprint it keeps (c1, r0), (c1 - 1, r0 +
            // 1) and (c0, r1). Skipped tiles can neither refuse the place nor count as explored.
            if ((id == 673 || id == 674) && c1 - col != row - r0) continue;
            const VOK_Tile* t = map->tile_at(col, row);
            // Terrain and slope are tested tile by tile, so a bad slope on an earlier tile reports
            // 3 even if a later tile is closed.
            if (!terrain_open(*world, terrain_restriction, map->get_terrain(col, row))) return 2;
            if (check_explored && seen_map && seen_map->get_visibility(col, row) != 0) any_seen = true;
            if (check_terrain) {
                const int s = t->slope_shape;
                // Mode 1 takes slope shape 0 and shapes 5 to 8, mode 2 takes shape 0 alone. Mode 3
                // looks only at column c0 and row r1: with a reference of 3, elevations 2 to 4
                // pass and 5 is refused.
                if (hill_mode == 1 && !(s == 0 || (s >= 5 && s <= 8))) return 3;
                if (hill_mode == 2 && s != 0) return 3;
                if (hill_mode == 3 && (col == c0 || row == r1) && std::abs(int(t->elevation) - reference) > 1)
                    return 3;
            }
        }
    // One explored tile under the footprint is enough. Only the value 1 refuses, and a player
    // without a visible map is then refused as well.
    if (check_explored == 1 && !any_seen) return 5;

    if (rx > 0.0f || ry > 0.0f) {
        // Must precede the height checks below, which skip types of zero height.
        if (object_class == 27) size_z = 1.0f;
        if (test_objects && (force_object_test || size_z > 0.0f)) {
            // Objects are found through the tile lists within 8 tiles of the point, cut to the
            // map: x 3.5 searches columns 0 to 11. Objects listed on tiles further off are not
            // considered.
            const int x0 = std::max(static_cast<int>(x - 8.0f), 0),
                      x1 = std::min(static_cast<int>(x + 8.0f), map->width - 1);
            const int y0 = std::max(static_cast<int>(y - 8.0f), 0),
                      y1 = std::min(static_cast<int>(y + 8.0f), map->height - 1);
            for (int ty = y0; ty <= y1; ++ty)
                for (int tx = x0; tx <= x1; ++tx) {
                    VOK_Tile* t = map->tile_at(tx, ty);
                    for (int k = 0; k < t->object_count; ++k) {
                        VOK_Static_Object* o = t->objects[k];
                        const VOK_Master_Static_Object* m = o->master;
                        if (o == ignored_object || o->state >= 7 || !m || m->air_mode == 1) continue;
                        float height = m->size_z;
                        // These kinds block as if they had height 1; the substitute stays local,
                        // and the other object's type is not changed.
                        if (m->object_class == 27 || (object_class == 31 && m->object_class == 7) ||
                            (height == 0.0f && m->type_code == 80 && m->id != 50))
                            height = 1.0f;
                        // The comparison is strict, so footprints may touch: half extents 1.5 and
                        // 0.5 stand 2.0 apart but collide at 1.9. The other object counts with its
                        // size even when this type uses its clearance.
                        if (m->size_x > 0.0f && m->size_y > 0.0f && height > 0.0f && size_z > 0.0f &&
                            std::fabs(o->x - x) < m->size_x + rx && std::fabs(o->y - y) < m->size_y + ry) {
                            if (blocker_id) *blocker_id = o->id;
                            return 6;
                        }
                    }
                }
        }
    }
    return 0;
}

bool VOK_Master_Static_Object::clamp_position(float* x, float* y, VOK_Game_World* world, uint8_t snap) {
    if (!x || !y) return true;
    const VOK_Map* map = world ? world->map.get() : nullptr;
    if (map && !map->tiles.empty()) {
        if (*x - size_x < 0.0f) *x = size_x;
        // The margin keeps the far edge just below the map's width: at width 100 and half extent
        // 1.5, x 99.5 becomes about 98.49999, which the snap then turns into 98.5.
        if (*x + size_x >= map->width_f - 0.00001f) *x -= *x + size_x - (map->width_f - 0.00001f);
        if (*y - size_y < 0.0f) *y = size_y;
        if (*y + size_y >= map->height_f - 0.00001f) *y -= *y + size_y - (map->height_f - 0.00001f);
    }
    if (snap) {
        // Through floor, not an integer cast: a peer's point may be anything.
        auto snap_one = [](float& v, float half) {
            // A half extent of 1.5 sends 7.9 to 7.5; a half extent of 1.0 sends 7.6 to 8 and 7.5
            // to 7, since a tie goes down.
            const float whole = std::floor(v);
            if (half != std::floor(half))
                v = whole + 0.5f;
            else
                v = v - whole > 0.5f ? whole + 1.0f : whole;
        };
        snap_one(*x, size_x);
        snap_one(*y, size_y);
    }
    return true;
}

namespace {

// A map offset (dx, dy) in tiles as a screen offset in pixels.
void project(const VOK_Map* map, float dx, float dy, int32_t* sx, int32_t* sy) {
    // With the default tile, one tile along x alone gives (32, -16) and one along y gives (32,
    // 16).
    const float hw = map ? float(map->half_tile_width) : 32.0f;
    const float hh = map ? float(map->half_tile_height) : 16.0f;
    *sx = vok_trunc(hw * (dx + dy));
    *sy = vok_trunc(hh * (dy - dx));
}

} // namespace

void VOK_Master_Static_Object::record_outline(int sx, int sy, float ex, float ey, int colour,
                                              const VOK_Map* map) const {
    VOK_Sprite_Draw_List* list = shape_draw_options.draw_list;
    if (!list) return;
    // The corners go round the rectangle in order, so the polygon does not cross itself. Half
    // extents of 1.5 on default tiles give (96, 0), (0, 48), (-96, 0) and (0, -48) about the
    // point.
    const float corners[4][2] = {{ex, ey}, {-ex, ey}, {-ex, -ey}, {ex, -ey}};
    int16_t points[8];
    for (int i = 0; i < 4; ++i) {
        int32_t px, py;
        project(map, corners[i][0], corners[i][1], &px, &py);
        points[2 * i] = vok_trunc16(double(sx) + px);
        points[2 * i + 1] = vok_trunc16(double(sy) + py);
    }
    int16_t shadow[8];
    for (int i = 0; i < 8; ++i)
        shadow[i] = static_cast<int16_t>(points[i] + 1);
    list->add_primitive(1, sy, shadow, 11, 0, 0);
    list->add_primitive(1, sy, points, 11, colour, colour);
}

void VOK_Master_Static_Object::draw_at(const void* colour_table, int sx, int sy, VOK_Draw_Area* area, int frame,
                                       int facet, int outline_flag, int outline_colour, const VOK_Map* map) {
    if (standing_sprite) {
        VOK_Shape_Draw_Options& opt = shape_draw_options;
        // The draw options are shared, so the level is put back after the sprite for whatever is
        // drawn next.
        const int32_t level = opt.draw_level;
        opt.draw_level = 10;
        standing_sprite->draw_frame(facet, frame, sx, sy, static_cast<const VOK_Color_Remap*>(colour_table), area, 0);
        opt.draw_level = level;
    }
    if (outline_flag) record_outline(sx, sy, outline_x, outline_y, outline_colour, map);
}

bool VOK_Master_Static_Object::get_footprint_screen_corners(const VOK_Map* map, float x, float y,
                                                            int32_t points[8]) const {
    const float fx = std::isfinite(x) ? x - std::trunc(x) : 0.0f;
    const float fy = std::isfinite(y) ? y - std::trunc(y) : 0.0f;
    const float corners[4][2] = {
        {fx + size_x, fy + size_y}, {fx - size_x, fy + size_y}, {fx - size_x, fy - size_y}, {fx + size_x, fy - size_y}};
    const float hw = map ? float(map->half_tile_width) : 32.0f;
    const float hh = map ? float(map->half_tile_height) : 16.0f;
    for (int i = 0; i < 4; ++i) {
        points[2 * i] = vok_trunc(hw * (corners[i][0] + corners[i][1]));
        // The added 1 moves the result down by half a tile height. On default tiles, the point
        // (5.5, 5.5) with half extents 0.5 gives (64, 16), (32, 32), (0, 16) and (32, 0), the
        // outline of one tile.
        points[2 * i + 1] = vok_trunc(hh * (corners[i][1] + 1.0f - corners[i][0]));
    }
    return true;
}
