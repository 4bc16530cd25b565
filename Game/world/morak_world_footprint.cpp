/*
 * Clears the ground that an object of a given type would cover, by deleting other players'
 * overlapping objects from their tiles or by killing them.
 */
#include "Engine/data/master_static_object.h"
#include "Engine/map/map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>

// A null w means this world. Objects of the given player, and those at state 7 or later, stay.
void MORAK_World::clear_footprint(VOK_Game_World* w, int player, int master_id, float x, float y, int remove) {
    if (!w) w = this;
    VOK_Map* m = w->map.get();
    VOK_Player* p = w->get_player(player);
    const VOK_Master_Static_Object* type = p ? p->get_master_type(master_id) : nullptr;
    if (!m || m->tiles.empty() || !type || !std::isfinite(x) || !std::isfinite(y)) return;
    // Objects stand on the tile of their centre: every centre that can overlap lies within the
    // footprint grown by the largest half extent an object has (a few tiles).
    const float reach = std::max(type->size_x, type->size_y) + 4.0f;
    // The limits are applied as floats first, because converting a float outside the range of int
    // is undefined.
    const int x0 = std::max(static_cast<int>(std::max(x - reach, 0.0f)), 0);
    const int y0 = std::max(static_cast<int>(std::max(y - reach, 0.0f)), 0);
    const int x1 = std::min(static_cast<int>(std::min(x + reach, m->width_f)), m->width - 1);
    const int y1 = std::min(static_cast<int>(std::min(y + reach, m->height_f)), m->height - 1);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            VOK_Tile* t = m->tile_at(tx, ty);
            for (int k = 0; k < t->object_count;) {
                VOK_Static_Object* o = t->objects[k];
                const VOK_Master_Static_Object* om = o->master;
                // Sizes are half extents and touching edges do not count: sizes 1 and 2 overlap
                // when the centres are less than 3 apart on both axes.
                const bool overlaps = om && o->owner && o->owner->number != player && o->state < 7 &&
                                      std::fabs(o->x - x) < type->size_x + om->size_x &&
                                      std::fabs(o->y - y) < type->size_y + om->size_y;
                if (!overlaps) {
                    ++k;
                } else if (remove) {
                    m->delete_tile_object(t, k); // the last entry takes slot k
                } else {
                    // Killing is taken to leave the entry in its slot, so k moves on here, unlike
                    // after a deletion.
                    o->kill();
                    ++k;
                }
            }
        }
}
