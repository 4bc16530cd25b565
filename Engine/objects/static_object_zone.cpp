// Zones, formations and the search for a reachable object near a drop site.
#include "Engine/data/content_ids.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The zone map's square scan takes whole-tile bounds: a NaN or negative radius finds nothing, and a
// radius or centre far beyond any map is brought near it so the bounds stay small integers.
constexpr float radius_limit = 1024.0f;
constexpr int centre_limit = 2048;

bool usable_radius(float* radius) {
    if (!(*radius >= 0.0f)) return false;
    if (*radius > radius_limit) *radius = radius_limit;
    return true;
}

int near_map(int v) {
    return std::clamp(v, -centre_limit, centre_limit);
}

// A position's tile, brought near the map so that the arithmetic around it stays small.
int tile_of(float v) {
    return near_map(vok_trunc(v));
}

} // namespace

VOK_Zone_Map* VOK_Static_Object::get_zone_map() {
    VOK_Map* m = get_map();
    VOK_Game_World* w = get_world();
    if (!m || !m->zone_maps || !master || !w) return nullptr;
    const std::vector<float>* found = w->terrain_table(master->terrain_restriction);
    if (!found) return nullptr;
    const std::vector<float>& table = *found;
    // The cached index holds only while it names a map of this master's pattern: a pooled object
    // reused for another type, or a new master type, may walk on other ground.
    if (zone_map_index >= 0)
        if (VOK_Zone_Map* z = m->zone_maps->get_map(zone_map_index))
            if (z->same_pattern(table.data(), static_cast<int>(table.size()))) return z;
    int index = -1;
    VOK_Zone_Map* z = m->zone_maps->get_zone_map(table.data(), static_cast<int>(table.size()), &index);
    if (z) zone_map_index = index;
    return z;
}

int VOK_Static_Object::zone_at(int zone_x, int zone_y) {
    if (zone_x < 0 || zone_y < 0) return 0;
    VOK_Map* m = get_map();
    if (!m || zone_x >= m->width || zone_y >= m->height) return 0;
    VOK_Zone_Map* z = get_zone_map();
    return z ? z->get_zone(zone_x, zone_y) : 0;
}

int VOK_Static_Object::own_zone() {
    return zone_at(tile_of(x), tile_of(y));
}

int VOK_Static_Object::find_tile_in_zone(int zone, float radius, XYZPoint* point) {
    VOK_Zone_Map* z = point && usable_radius(&radius) ? get_zone_map() : nullptr;
    if (!z) return 0;
    int tx = 0, ty = 0;
    if (!z->find_tile_in_zone(zone, near_map(tile_of(point->x)), near_map(tile_of(point->y)), radius, &tx,
                              &ty))
        return 0;
    point->x = static_cast<float>(tx);
    point->y = static_cast<float>(ty);
    return 1;
}

int VOK_Static_Object::zone_within(int zone, float distance, int tile_x, int tile_y) {
    if (zone < 0) return 0;
    XYZPoint p;
    p.x = static_cast<float>(tile_x);
    p.y = static_cast<float>(tile_y);
    return find_tile_in_zone(zone, distance, &p);
}

bool VOK_Static_Object::lies_alongside(int tile_x, int tile_y) {
    return !get_zone_map() || zone_within(own_zone(), 1.5f, tile_x, tile_y);
}

int VOK_Static_Object::find_nearby_tile(int tile_x, int tile_y, XYZPoint* out, int near_x, int near_y,
                                        float radius) {
    VOK_Map* m = get_map();
    // The zone map reads the start tile's zone directly: keep it on the map.
    if (!m || tile_x < 0 || tile_y < 0 || tile_x >= m->width || tile_y >= m->height) return 0;
    VOK_Zone_Map* z = usable_radius(&radius) ? get_zone_map() : nullptr;
    if (!z) return 0;
    int tx = 0, ty = 0;
    if (!z->find_tile_in_zone_of(tile_x, tile_y, near_map(near_x), near_map(near_y), radius, &tx, &ty))
        return 0;
    if (out) {
        out->x = static_cast<float>(tx);
        out->y = static_cast<float>(ty);
    }
    return 1;
}

bool VOK_Static_Object::in_formation() const {
    if (formation_id == -1) return false;
    const VOK_Game_World* w = get_world();
    const VOK_Formation* f = w ? w->get_formation(formation_id) : nullptr;
    return f && f->active;
}

// ---- the reachable object near a drop site ----

namespace {

// The best candidate of one category: fewest holds, then nearest; distances start at 90 tiles.
struct Best {
    VOK_Static_Object* object = nullptr;
    int holds = 0;
    int distance = 90;
};

} // namespace

VOK_Static_Object* VOK_Static_Object::find_reachable_object_near(VOK_Static_Object* unit, int margin) {
    VOK_Map* m = get_map();
    if (!m || !unit || !master || m->width <= 0 || m->height <= 0) return nullptr;
    int kind;
    switch (master->id) {
    case master_comm_ctr_site:
        kind = master_comm_ctr;
        break;
    case 68:
    case 584:
    case 323:
    case 562:
    case 50:
        kind = master->id;
        break;
    default:
        return nullptr;
    }
    if (margin < 0) margin = 0;
    if (margin > 255) margin = 255; // no map is wider; keeps the square's arithmetic small

    // The search square around the footprint, clamped to the map.
    const int e = tile_of(get_size_x() + 0.5f);
    const int cx = tile_of(x), cy = tile_of(y);
    const int x0 = std::clamp(cx - margin - e, 0, m->width - 1);
    const int y0 = std::clamp(cy - margin - e, 0, m->height - 1);
    const int x1 = std::clamp(cx + margin + e, 0, m->width - 1);
    const int y1 = std::clamp(cy + margin + e, 0, m->height - 1);
    if (x0 > x1 || y0 > y1) return nullptr;
    const int gw = x1 - x0 + 1, gh = y1 - y0 + 1;

    VOK_Game_World* w = get_world();
    VOK_Passability_Map* pass =
        w && w->get_passability_maps() ? w->get_passability_maps()->find_map(unit->master) : nullptr;

    // Flood from the unit's tile, brought into the square so that a unit outside it still starts
    // from the nearest edge: closed tiles are entered (an object may stand on one) but not crossed.
    std::vector<uint8_t> reached(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
    const int ux = std::clamp(tile_of(unit->x), x0, x1), uy = std::clamp(tile_of(unit->y), y0, y1);
    std::vector<int> stack;
    stack.push_back((uy - y0) * gw + (ux - x0));
    reached[static_cast<size_t>(stack.back())] = 1;
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int tx = at % gw + x0, ty = at / gw + y0;
        if (pass && pass->is_closed_tile(tx, ty)) continue;
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int d = 0; d < 4; ++d) {
            const int nx = tx + dx[d], ny = ty + dy[d];
            if (nx < x0 || nx > x1 || ny < y0 || ny > y1) continue;
            const int n = (ny - y0) * gw + (nx - x0);
            if (reached[static_cast<size_t>(n)]) continue;
            reached[static_cast<size_t>(n)] = 1;
            stack.push_back(n);
        }
    }

    Best best[4];
    const bool takes_food = kind == 109 || kind == 68;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            if (!reached[static_cast<size_t>((ty - y0) * gw + (tx - x0))]) continue;
            if (pass && pass->is_enclosed_tile(tx, ty)) continue;
            VOK_Tile* t = m->tile_at(tx, ty);
            if (!t || !t->objects) continue;
            for (int i = 0; i < t->object_count; ++i) {
                VOK_Static_Object* o = t->objects[i];
                if (!o || o->state >= 6 || !o->master) continue;
                const int cls = o->master->object_class;
                int category = -1;
                if (kind == 50) {
                    if (cls == 7) category = 0;
                } else {
                    if (takes_food && (cls == 25 || cls == 27 || (cls == 7 && o->target_holds == 0) ||
                                       ((cls == 4 || cls == 60 || cls == 5 || cls == 1) && o->state == 5)))
                        category = 0;
                    else if ((kind == 109 || kind == 584) && cls == 30)
                        category = 2;
                    else if ((kind == 109 || kind == 323) && cls == 29)
                        category = 3;
                    else if ((kind == 109 || kind == 562) && cls == 31)
                        category = 1;
                }
                if (category < 0) continue;
                const float ex = std::max(0.0f, std::fabs(o->x - x) - get_size_x());
                const float ey = std::max(0.0f, std::fabs(o->y - y) - get_size_y());
                const int dist = vok_trunc(ex + ey);
                const int holds = o->target_holds > 0 ? o->target_holds - 1 : 0;
                Best& b = best[category];
                if (b.object && dist >= b.distance && holds >= b.holds) continue; // rejected
                if (!b.object || holds < b.holds || (holds == b.holds && dist < b.distance)) {
                    b.object = o;
                    b.holds = holds;
                }
                b.distance = std::min(b.distance, dist);
            }
        }

    // Category 3 first; each of the others takes over when it is nearer.
    VOK_Static_Object* result = best[3].object;
    int result_distance = best[3].distance;
    for (int category : {2, 0, 1}) {
        const Best& b = best[category];
        if (b.object && (!result || b.distance < result_distance)) {
            result = b.object;
            result_distance = b.distance;
        }
    }
    return result;
}
