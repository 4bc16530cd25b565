#pragma once
// Small helpers the game's unit actions share: a player's attribute, the game-layer master type of
// an object, a membership test of a short list.
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"

#include <algorithm>
#include <initializer_list>

namespace morak_actions {

// The player's attribute, 0 without a player or outside its table.
inline float attribute(const VOK_Player* p, int index) {
    float v = 0.0f;
    if (p) p->get_attribute(index, &v);
    return v;
}

inline bool one_of(int v, std::initializer_list<int> values) {
    for (int x : values)
        if (x == v) return true;
    return false;
}

// The object's master type when it is the game's unit or building type; none otherwise.
inline const MORAK_Master_Combat_Object* game_master(const VOK_Static_Object* o) {
    return o && o->master ? dynamic_cast<const MORAK_Master_Combat_Object*>(o->master) : nullptr;
}

// The tiles (x0..x1, y0..y1) of a square reaching r tiles around the tile of (x, y), clipped to
// the map.
struct Tile_Span {
    int x0, y0, x1, y1;
};

inline Tile_Span tiles_around(const VOK_Map& map, float x, float y, int r) {
    const int tx = static_cast<int>(x), ty = static_cast<int>(y);
    return {std::max(0, tx - r), std::max(0, ty - r), std::min(map.width - 1, tx + r),
            std::min(map.height - 1, ty + r)};
}

// Calls visit(object) for each object listed on the tiles of the span, tile by tile, row by row.
template <class Visit> void for_objects_on(VOK_Map& map, const Tile_Span& s, Visit visit) {
    for (int ty = s.y0; ty <= s.y1; ++ty)
        for (int tx = s.x0; tx <= s.x1; ++tx) {
            const VOK_Tile* tile = map.tile_at(tx, ty);
            if (!tile || !tile->objects) continue;
            for (int i = 0; i < tile->object_count; ++i) {
                VOK_Static_Object* o = tile->objects[i];
                if (!o) break;
                visit(o);
            }
        }
}

inline bool player_sees(const VOK_Player* p, int tx, int ty) {
    return p && p->visible_map && p->visible_map->get_visibility(tx, ty) == visibility_visible;
}

} // namespace morak_actions
