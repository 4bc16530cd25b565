// Where a moving object can stand, what lies across its way, and the free tiles around a rectangle.
#include "Engine/data/master_moving_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/path_finder.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

// An object without a master, or with an obstruction layer other than 1, gets the first grid. Null
// means there is no map or no such grid, so callers test for it. The map keeps ownership.
VOK_Obstruction_Grid* VOK_Moving_Object::movement_grid() const {
    VOK_Map* m = get_map();
    if (!m) return nullptr;
    if (master && master->obstruction_layer == 1) return m->second_obstruction_grid.get();
    return m->obstruction_grid.get();
}

// A set bit is a terrain the object may enter, so callers test a cell with the inverted mask. A
// null grid also ends in the all-terrain mask, because no table is looked up for it.
int32_t VOK_Moving_Object::terrain_mask(VOK_Obstruction_Grid* grid) const {
    VOK_Game_World* w = get_world();
    const std::vector<float>* t = w && grid && master ? w->terrain_table(master->terrain_restriction) : nullptr;
    // Without its table the object is bound by no terrain.
    if (!t) return VOK_Obstruction_Grid::cell_terrain_mask;
    return grid->get_terrain_mask(t->data(), static_cast<int32_t>(t->size()));
}

// All three sizes must be above zero. An object without an outline meets nothing in
// query_obstructions, apart from type code 60, and route_search gives it a straight line.
bool VOK_Moving_Object::has_outline() const {
    return master && master->size_x > 0.0f && master->size_y > 0.0f && master->size_z > 0.0f;
}

VOK_Query_Scratch* VOK_Moving_Object::query_scratch() const {
    VOK_Game_World* w = get_world();
    return w ? &w->query_scratch() : nullptr;
}

// Lends the grid an ignore list, margin and crossing list, collects what lies between the two
// points into the world's scratch, then takes the settings back. The scratch is shared by the
// whole world, so read the hits before the next query refills it.
VOK_Obstruction_Hits VOK_Moving_Object::query_obstructions(VOK_Obstruction_Grid* grid,
                                                           VOK_Moving_Object* object, const VOK_Vector3& from,
                                                           const VOK_Vector3& to, const int32_t* ids,
                                                           int32_t id_count, int mark, float size_factor) {
    VOK_Query_Scratch* scratch = object ? object->query_scratch() : nullptr;
    if (!scratch) return {};
    // Zeroed before the early returns, which would otherwise report the hits of the previous
    // query.
    scratch->hit_count = 0;
    scratch->crossing_count = 0;
    if (!grid || !object->master) return scratch->found();
    if (!object->has_outline() && object->master->type_code != 60) return scratch->found();
    grid->set_crossing_list(scratch->crossings, &scratch->crossing_count, hit_capacity);
    const int32_t own = object->id;
    // A caller's list replaces the own id instead of adding to it, so such a list has to name the
    // object itself, as route_search does.
    if (ids && id_count > 0)
        grid->set_ignore_list(true, ids, id_count);
    else
        grid->set_ignore_list(true, &own, 1);
    grid->set_margin(true, size_factor * object->master->size_x);
    const float w = static_cast<float>(grid->width()), h = static_cast<float>(grid->height());
    // Keeps the query on the grid: NaN and negative values become 0, and on a width of 60 both 60
    // and 75 become 59.9, inside the last tile.
    auto clamp = [](float v, float size) {
        if (!(v >= 0.0f)) return 0.0f;
        return v >= size ? size - 0.1f : v;
    };
    const float x0 = clamp(from.x, w), y0 = clamp(from.z, h), x1 = clamp(to.x, w), y1 = clamp(to.z, h);
    // Only the marking reads the terrain mask: a step's query without marks skips working it out.
    if (mark == 1) grid->mark_impassable_tiles(x0, y0, x1, y1, object->terrain_mask(grid));
    grid->collect_shapes(x0, y0, x1, y1, VOK_Obstruction_Grid::query_record_crossings, &scratch->hit_count,
                         scratch->hits, hit_capacity, VOK_Obstruction_Grid::no_player_filter, nullptr, 0);
    // These settings live in the grid and would leak into the next query.
    grid->set_margin(false, 0.0f);
    grid->set_ignore_list(false, nullptr, 0);
    grid->set_crossing_list(nullptr, nullptr, 0);
    if (mark == 1) grid->clear_tile_marks();
    return scratch->found();
}

// False means a null object or a full list. When the room runs out among the links, the ids added
// before that stay in the list.
bool VOK_Ignore_List::add(const VOK_Static_Object* object) {
    if (!object || count >= capacity) return false;
    ids[count++] = object->id;
    if (object->type_code != 80) return true;
    const VOK_Game_World* w = object->get_world();
    for (int slot = 0; slot < 4; ++slot) {
        const int32_t linked = object->get_linked_object_id(slot);
        if (linked == -1 || !w || !w->get_object(linked)) continue;
        if (count >= capacity) return false;
        ids[count++] = linked;
    }
    return true;
}

// Cuts corners: a middle point goes when the straight line between its neighbours is clear for
// this object's size and terrain. The first and last points stay. A list of two points or fewer
// returns before its length is computed, so route_search computes the length again itself.
void VOK_Moving_Object::smooth_path(VOK_Moving_Object* object, VOK_Waypoint_List* path) {
    if (!object || !path || !object->master || path->point_count() <= 2) return;
    VOK_Obstruction_Grid* g = object->movement_grid();
    if (!g) return;
    const int32_t own = object->id;
    g->set_ignore_list(true, &own, 1);
    g->set_margin(true, object->master->size_x);
    const int32_t m = object->terrain_mask(g);
    int32_t i = 2;
    while (i < path->point_count()) {
        const XYZPoint a = path->get_point(i - 2), b = path->get_point(i);
        g->mark_impassable_tiles(a.x, a.y, b.x, b.y, m);
        const bool blocked = g->is_blocked(a.x, a.y, b.x, b.y, VOK_Obstruction_Grid::query_restrict_marked,
                                           VOK_Obstruction_Grid::no_player_filter, nullptr, 0);
        g->clear_tile_marks();
        // After a removal i stays, so the same start is tried against the next point: with points
        // 0 1 2 3 and a clear line from 0 to 2, point 1 goes and 0 to 3 is tried. A blocked line
        // moves both ends on by one.
        if (blocked)
            ++i;
        else
            path->remove_point(i - 1);
    }
    g->set_margin(false, 0.0f);
    g->set_ignore_list(false, nullptr, 0);
    path->compute_length();
}

int VOK_Moving_Object::can_stand_at(float at_x, float at_y) {
    return can_stand_at_with(at_x, at_y, nullptr, 0);
}

int VOK_Moving_Object::can_stand_on_terrain(float at_x, float at_y) const {
    VOK_Obstruction_Grid* g = movement_grid();
    // Without a built grid no terrain is known to be closed.
    if (!g || !master || !g->is_built()) return 1;
    // Written as a negation so that NaN is refused before it is turned into a tile number.
    if (!(at_x >= 0.0f) || !(at_y >= 0.0f)) return 0;
    const int32_t tx = vok_trunc(at_x), ty = vok_trunc(at_y);
    if (tx >= g->width() || ty >= g->height()) return 0;
    // With mask 7 a cell whose low byte is 8 gives 8 & ~7 = 8 and is closed; a low byte of 3 gives
    // 0 and is open.
    return !g->cells() || (g->cell_word(tx, ty) & 255 & ~terrain_mask(g)) == 0 ? 1 : 0;
}

// Tests the terrain first and then the shapes, with the object's size as the grid's margin. A
// given id list replaces the own id. Without a built grid the answer is no, where
// can_stand_on_terrain says yes.
int VOK_Moving_Object::can_stand_at_with(float at_x, float at_y, const int32_t* ids, int32_t count) {
    VOK_Obstruction_Grid* g = movement_grid();
    if (!g || !master || !g->is_built()) return 0;
    if (!(at_x >= 0.0f) || !(at_y >= 0.0f)) return 0;
    const int32_t tx = vok_trunc(at_x), ty = vok_trunc(at_y);
    if (tx >= g->width() || ty >= g->height()) return 0;
    const int32_t m = terrain_mask(g);
    if (g->cells() && (g->cell_word(tx, ty) & 255 & ~m) != 0) return 0;
    const int32_t own = id;
    g->set_margin(true, master->size_x);
    if (ids && count > 0)
        g->set_ignore_list(true, ids, count);
    else
        g->set_ignore_list(true, &own, 1);
    // A point query: what it finds is only counted.
    VOK_Obstruction_Shape* found[hit_capacity];
    int32_t n = 0;
    g->collect_shapes(at_x, at_y, at_x, at_y, VOK_Obstruction_Grid::query_point, &n, found, hit_capacity,
                      VOK_Obstruction_Grid::no_player_filter, nullptr, 0);
    g->set_margin(false, 0.0f);
    g->set_ignore_list(false, nullptr, 0);
    return n == 0 ? 1 : 0;
}

// The bounds and placement tests come first, so the path search runs only for a tile that passed
// them.
bool VOK_Moving_Object::is_free_reachable_tile(int tx, int ty) {
    VOK_Map* m = get_map();
    VOK_Game_World* w = get_world();
    if (!m || !w || !master || tx < 0 || ty < 0 || tx >= m->width || ty >= m->height) return false;
    const float cx = static_cast<float>(tx) + 0.5f, cy = static_cast<float>(ty) + 0.5f;
    if (master->can_place(owner, cx, cy, nullptr, 0, 1, 0, 0, 1, 1, this, 0) != 0) return false;
    const XYZPoint from{position.x, position.y, position.z};
    const XYZPoint to{cx, position.y, cy};
    return w->path_finder().can_path(this, -1, from, to, 0.0f, nullptr, owner ? owner->number : 0,
                                     master->obstruction_layer, 1, 0, 0) != 0;
}

bool VOK_Moving_Object::find_free_tile(int x0, int y0, int x1, int y1, int* out_x, int* out_y) {
    const int ox = vok_trunc(x), oy = vok_trunc(y);
    // Starts beside the nearer vertical side: for x0 10 and x1 13 an object at column 11 starts at
    // 9 and one at 12 starts at 14.
    int sx = ox - x0 <= x1 - ox ? x0 - 1 : x1 + 1;
    const int sy = oy;
    bool found = false;
    float best = 999.0f;
    auto consider = [&](int tx, int ty) {
        if (!is_free_reachable_tile(tx, ty)) return;
        const float d = distance_to_point(static_cast<float>(tx) + 0.5f, static_cast<float>(ty) + 0.5f);
        // Strictly nearer, so the first of equally near tiles wins. The out values stay untouched
        // when no tile fits.
        if (!found || d < best) {
            best = d;
            *out_x = tx;
            *out_y = ty;
            found = true;
        }
    };
    consider(sx, sy);
    // Two walkers take turns from the same start tile. State 0 lowers y, 1 raises y, 2 lowers x
    // and 3 raises x.
    int wx[2] = {sx, sx}, wy[2] = {sy, sy}, state[2] = {0, 1};
    // The walk is bounded by the rectangle's size; a huge or inverted one walks nothing.
    const int64_t turns = 2 * (static_cast<int64_t>(y1) - y0) + (static_cast<int64_t>(x1) - x0) + 3;
    if (turns < 0 || turns > 4 * 1024) return found;
    for (int64_t k = 0; k < turns; ++k) {
        const int i = static_cast<int>(k & 1);
        int& px = wx[i];
        int& py = wy[i];
        int& s = state[i];
        switch (s) {
        case 0:
        case 1:
            if (s == 0 ? py > y0 : py < y1) {
                py += s == 0 ? -1 : 1;
            } else if (px > x0) {
                --px;
                s = 2;
            } else {
                ++px;
                s = 3;
            }
            break;
        default:
            if (s == 2 ? px > x0 : px < x1) {
                px += s == 2 ? -1 : 1;
            } else if (py > y0) {
                --py;
                s = 0;
            } else {
                ++py;
                s = 1;
            }
            break;
        }
        consider(px, py);
    }
    return found;
}

int VOK_Moving_Object::move_to_free_spot(int x0, int y0, int x1, int y1) {
    if (is_moving()) return 1;
    int tx = 0, ty = 0;
    if (!find_free_tile(x0, y0, x1, y1, &tx, &ty)) return 0;
    return order_move(nullptr, static_cast<float>(tx) + 0.5f, static_cast<float>(ty) + 0.5f, z);
}

// Returns 0 when the object is already clear of the rectangle as well as when no ring up to 16
// offers a spot, so 0 alone does not mean it is still inside.
int VOK_Moving_Object::leave_rectangle(float x0, float y0, float x1, float y1) {
    VOK_Map* m = get_map();
    // The negated comparisons refuse inverted corners and NaN alike.
    if (!m || !master || !(x0 <= x1) || !(y0 <= y1)) return 0;
    const float sx = master->size_x, sy = master->size_y;
    // Already clear of it: nothing to do.
    if (x + sx <= x0 || x - sx >= x1 || y + sy <= y0 || y - sy >= y1) return 0;
    const int tx0 = vok_trunc(std::floor(x0)), ty0 = vok_trunc(std::floor(y0));
    const int tx1 = vok_trunc(std::floor(x1)), ty1 = vok_trunc(std::floor(y1));
    // Tile centres on rings around the rectangle, nearest ring first, each ring row by row; the first
    // ring with a spot gives the nearest of its spots (the earlier one on a tie).
    for (int r = 1 + vok_trunc(std::ceil(sx > sy ? sx : sy)); r <= 16; ++r) {
        // The first ring leaves room for the larger half size: 0.25 starts at ring 2, 1.5 at ring
        // 3.
        bool found = false;
        float best = 0.0f, bx = 0.0f, by = 0.0f;
        for (int ty = ty0 - r; ty <= ty1 + r; ++ty)
            for (int tx = tx0 - r; tx <= tx1 + r; ++tx) {
                if (ty != ty0 - r && ty != ty1 + r && tx != tx0 - r && tx != tx1 + r) continue;
                if (tx < 0 || ty < 0 || tx >= m->width || ty >= m->height) continue;
                const float px = static_cast<float>(tx) + 0.5f, py = static_cast<float>(ty) + 0.5f;
                const float d = (px - x) * (px - x) + (py - y) * (py - y);
                // Comparing the distance first spares the grid query in can_stand_at for tiles
                // that could not win.
                if (found && !(d < best)) continue;
                if (!can_stand_at(px, py)) continue;
                found = true;
                best = d;
                bx = px;
                by = py;
            }
        if (found) return order_move(nullptr, bx, by, z);
    }
    return 0;
}
