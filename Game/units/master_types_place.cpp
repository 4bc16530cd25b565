// The game's placement rules for its units (code 70) and buildings (code 80): the engine's terrain
// and ground tests with object tests of their own (moving units, farms and trees, building sites
// that count only for allies, carriers in the editor), the building's snapped position and its
// placement picture, and the clearing of units off a building's footprint.
#include "Engine/data/sprite.h"
#include "Engine/graphics/shape.h"
#include "Engine/map/map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"

#include <algorithm>
#include <cmath>

namespace {

// The tiles within `reach` of the point, clamped to the map as floats before they become tile
// numbers (the point is a peer's and may lie anywhere). False when the map has no tiles or the
// point is not a number.
bool scan_window(const VOK_Map& map, float x, float y, float reach, int* x0, int* y0, int* x1, int* y1) {
    // Infinities are refused along with NaN. Without tiles the upper limit could be -1, below the
    // lower one, which std::clamp does not allow, and a NaN would pass through the clamp into an
    // undefined cast to int.
    if (map.tiles.empty() || !std::isfinite(x) || !std::isfinite(y)) return false;
    // The limits are the last column and row, so both ends of the window can go straight to
    // tile_at. On a map 20 wide, x = 10 with reach 8 gives columns 2 to 18, and x = 1e9 gives
    // column 19 alone.
    const float max_x = float(map.width - 1), max_y = float(map.height - 1);
    *x0 = static_cast<int>(std::clamp(x - reach, 0.0f, max_x));
    *x1 = static_cast<int>(std::clamp(x + reach, 0.0f, max_x));
    *y0 = static_cast<int>(std::clamp(y - reach, 0.0f, max_y));
    *y1 = static_cast<int>(std::clamp(y + reach, 0.0f, max_y));
    return true;
}

// Calls f for every object on the tiles of the window; f returns true to stop.
template <class F> bool for_objects_near(VOK_Map& map, float x, float y, F f) {
    // Objects are found through the tile that lists them, up to eight tiles away on either axis.
    // The two half sizes of a pair must therefore add up to no more than about 8 for their overlap
    // to be noticed.
    int x0, y0, x1, y1;
    if (!scan_window(map, x, y, 8.0f, &x0, &y0, &x1, &y1)) return false;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            VOK_Tile* t = map.tile_at(tx, ty);
            for (int k = 0; k < t->object_count; ++k)
                if (f(t->objects[k], t)) return true;
        }
    // False covers both a finished walk that nothing stopped and a window that could not be
    // formed, so a caller cannot tell the two apart.
    return false;
}

// An alliance declared by one side alone does not count, and a missing player on either side
// answers false, so an object without an owner is treated as not allied.
bool allied_both_ways(const VOK_Player* a, const VOK_Player* b) {
    return a && b && a->is_ally(b->number) && b->is_ally(a->number);
}

// This goes by the speed at the moment and not by the kind of unit: one that could walk but stands
// still is an obstacle like a wall.
bool is_moving(const VOK_Static_Object* o) {
    return o->current_speed() > 0.0f;
}

// Null stands for a missing player, world or map alike; the callers then skip the object scan and
// keep what they have so far.
VOK_Map* map_of(VOK_Player* player) {
    return player && player->world ? player->world->map.get() : nullptr;
}

} // namespace

// ---- code 70 ----

uint8_t MORAK_Master_Combat_Object::can_place(VOK_Player* player, float x, float y, int32_t* blocker_id,
                                              uint8_t check_explored, uint8_t check_terrain, uint8_t unused,
                                              uint8_t use_clearance, uint8_t force_object_test,
                                              uint8_t test_objects, VOK_Static_Object* ignored, uint8_t mode) {
    // Written before the first return, so a caller that gets a result without an overlap reads -1
    // and not an id from an earlier call.
    if (blocker_id) *blocker_id = -1;
    if (!std::isfinite(x) || !std::isfinite(y)) return 7;
    // The engine level is asked with its own object test switched off, so r speaks for the point
    // and the terrain, and the scan below applies this class's object rules instead.
    const uint8_t r = VOK_Master_Static_Object::can_place(player, x, y, blocker_id, check_explored, check_terrain,
                                                          unused, use_clearance, force_object_test, 0, ignored, 0);
    if (!test_objects) return r;
    // Sizes are half extents, measured from the centre to the edge; that is why the overlap test
    // adds the two sizes of a pair.
    const float rx = use_clearance ? clearance_x : size_x;
    const float ry = use_clearance ? clearance_y : size_y;
    // A type without extent on both axes answers 0 even when r was a failure. One axis above zero
    // is enough to go on.
    if (rx <= 0.0f && ry <= 0.0f) return 0;
    // Height 1 keeps class 27 from being dropped by the height tests here and in the scan. It is
    // written into the type, so it outlasts this call.
    if (object_class == 27) size_z = 1.0f;
    // A flat type normally keeps the terrain answer. When the test is forced it goes on to the
    // scan, but there the height condition leaves just the obstruction layer rule able to block
    // it.
    if (!force_object_test && size_z <= 0.0f) return r;
    VOK_Map* map = map_of(player);
    if (!map) return r;

    // Starting from the terrain answer lets a blocking overlap replace it with 6 or 9, while a
    // scan that finds none hands back the terrain failure or 0 unchanged.
    uint8_t result = r;
    for_objects_near(*map, x, y, [&](VOK_Static_Object* o, VOK_Tile*) {
        const VOK_Master_Static_Object* m = o->master;
        if (o == ignored || o->state >= 7 || !m) return false;
        // The comparison is strict, so edges that merely touch do not overlap: with half sizes 1
        // and 1, a distance of 1.9 overlaps and a distance of 2 does not.
        const bool overlaps = std::fabs(o->x - x) < rx + m->size_x && std::fabs(o->y - y) < ry + m->size_y;
        // Two types on layer 1 are settled here by overlap alone, before mode, height and air_mode
        // are looked at. The blocker's id is not written on this path.
        if (obstruction_layer == 1 && m->obstruction_layer == 1) {
            if (overlaps) {
                result = 6;
                return true;
            }
            return false;
        }
        // Building sites do not hinder a unit, whoever owns them, except for classes 34 and 36.
        if (m->type_code == 80 && !(m->object_class == 34 || m->object_class == 36) && o->is_placeholder())
            return false;
        if (mode == 1 && m->type_code == 70) return false;
        if (mode == 2 && m->type_code == 70 && is_moving(o)) return false;
        float height = m->size_z;
        // A building recorded with height 0 still blocks as if it were 1 high, apart from id 50,
        // which remains passable for units.
        if (m->object_class == 27 || (height == 0.0f && m->type_code == 80 && m->id != 50)) height = 1.0f;
        if (!(m->size_x > 0.0f && m->size_y > 0.0f && height > 0.0f && size_z > 0.0f && overlaps)) return false;
        // The id is stored before the editor and air tests, so it can name a flyer while the
        // result is still 0. Callers have to go by the result and not by the id.
        if (blocker_id) *blocker_id = o->id;
        const VOK_World_Services& app = player->world->get_services();
        // This comes before the air test so that a flying carrier can also answer 9 for the type
        // chosen in the editor.
        if (app.in_editor() && app.editor_object_type() != -1 && m->type_code >= 70 &&
            o->accepts_units_of_type(o, player, app.editor_object_type(), 0) == 1) {
            result = 9;
            return true;
        }
        // Flyers do not block, but the scan goes on, since something on the ground may overlap as
        // well.
        if (m->air_mode == 1) return false;
        result = 6;
        return true;
    });
    return result;
}

// ---- code 80 ----

uint8_t MORAK_Master_Building_Object::can_place(VOK_Player* player, float x, float y, int32_t* blocker_id,
                                                uint8_t check_explored, uint8_t check_terrain, uint8_t unused,
                                                uint8_t use_clearance, uint8_t force_object_test,
                                                uint8_t test_objects, VOK_Static_Object* ignored,
                                                uint8_t last_value) {
    // For these two classes last_value keeps its meaning as the moving-unit mode; for the others
    // it is used differently below.
    if (object_class == 34 || object_class == 36)
        return MORAK_Master_Combat_Object::can_place(player, x, y, blocker_id, check_explored, check_terrain, unused,
                                                     use_clearance, force_object_test, test_objects, ignored,
                                                     last_value);
    // last_value goes into the test_objects position and the mode is fixed at 0. With last_value 0
    // the unit level therefore reports on terrain alone.
    const uint8_t r = MORAK_Master_Combat_Object::can_place(player, x, y, blocker_id, check_explored, check_terrain,
                                                            unused, use_clearance, 0, last_value, ignored, 0);
    // A failure from the unit level ends the matter here, whereas the unit's own scan lets an
    // overlap replace a terrain failure.
    if (r != 0 || !test_objects) return r;
    const float rx = use_clearance ? clearance_x : size_x;
    const float ry = use_clearance ? clearance_y : size_y;
    VOK_Map* map = map_of(player);
    if (!map) return 0;
    const bool stops = for_objects_near(*map, x, y, [&](VOK_Static_Object* o, VOK_Tile* tile) {
        const VOK_Master_Static_Object* m = o->master;
        if (o == ignored || o->state > 6 || !m) return false;
        const bool moving = is_moving(o);
        // Placing id 50 disregards what is moving, whoever owns it, even where the state and
        // alliance conditions further down would let it block.
        if (id == 50 && m->type_code > 29 && moving) return false;
        if (object_class == 8 && m->object_class == 6 && o->owner == player) return false;
        if (m->type_code == 80 && o->is_placeholder() && m->object_class != 34 && m->object_class != 36 &&
            !allied_both_ways(o->owner, player))
            return false;
        // Units in motion are expected to clear the spot, so those of an ally, of player 0 or of
        // the placing player do not block. Game type 6 withdraws this from allies, and an enemy's
        // moving unit blocks in every game type.
        if (o->state <= 2 && m->type_code > 29 && moving) {
            const bool ally =
                allied_both_ways(o->owner, player) && player->world->get_services().game_type() != 6;
            const bool own = o->owner && (o->owner->number == 0 || o->owner == player);
            if (ally || own) return false;
        }
        if (m->air_mode == 1) return false;
        // A class 31 object past state 2 remains an obstacle just on terrains 10, 13 and 17 to 21.
        // In state 5 it blocks on terrain 10, while on terrain 11 it is passed over.
        if (m->object_class == 31 && o->state > 2) {
            const int t = tile->terrain;
            if (!(t == 10 || t == 13 || (t >= 17 && t <= 21))) return false;
        }
        float height = m->size_z;
        if ((height == 0.0f && m->type_code == 80 && m->id != 50) || m->object_class == 23 || m->object_class == 25)
            height = 1.0f;
        if (m->size_x <= 0.0f || m->size_y <= 0.0f) return false;
        // Flat objects are passed over except id 50 and class 27, which block a building whatever
        // their height.
        if (height <= 0.0f && m->id != 50 && m->object_class != 27) return false;
        // The first overlap ends the scan, so blocker_id names whichever object the tile order
        // reaches first, not the nearest one.
        if (std::fabs(o->x - x) < rx + m->size_x && std::fabs(o->y - y) < ry + m->size_y) {
            if (blocker_id) *blocker_id = o->id;
            return true;
        }
        return false;
    });
    return stops ? 6 : 0;
}

// The caller's snap value is dropped: a building of half size 1.5 asked for at (3.2, 7.7) with
// snap 0 still lands on (3.5, 7.5).
bool MORAK_Master_Building_Object::clamp_position(float* x, float* y, VOK_Game_World* world, uint8_t) {
    return VOK_Master_Static_Object::clamp_position(x, y, world, 1);
}

void MORAK_Master_Building_Object::draw_at(const void* colour_table, int sx, int sy, VOK_Draw_Area* area, int frame,
                                           int facet, int outline_flag, int outline_colour, const VOK_Map* map) {
    VOK_Sprite* sprite = standing_sprite;
    if (sprite) {
        // These options are shared by the drawing code, so the level is kept and put back after
        // the picture; otherwise whatever is drawn next would inherit level 10.
        VOK_Shape_Draw_Options& opt = shape_draw_options;
        const int32_t level = opt.draw_level;
        opt.draw_level = 10;
        const int shown = varied_frame ? frame : fixed_frame;
        const auto* colour = static_cast<const VOK_Color_Remap*>(colour_table);
        sprite->draw_frame(facet, shown, sx, sy, colour, area, 0);
        // A type that completes into another shows the raised parts of its picture again on top.
        if (completion_type_id != -1 && sprite->deltas.size() >= 2)
            for (const VOK_Sprite_Delta& d : sprite->deltas)
                if (d.sprite && d.sprite != sprite && d.y_offset != 0)
                    d.sprite->draw_frame(facet, shown, sx + d.x_offset, sy + d.y_offset, colour, area, 0);
        opt.draw_level = level;
    }
    // The outline does not depend on the picture: a type without a standing sprite still gets one.
    if (outline_flag) record_outline(sx, sy, size_x, size_y, outline_colour, map);
}

int MORAK_Master_Building_Object::clear_units_from_footprint(VOK_Player* player, float x, float y,
                                                             VOK_Static_Object* ignored_1,
                                                             VOK_Static_Object* ignored_2) {
    VOK_Map* map = map_of(player);
    if (!map || !std::isfinite(x) || !std::isfinite(y)) return 0;
    bool blocked = false;
    // The rectangle a unit is told to leave; clamped as floats like the scan.
    auto edge = [](float v) { return static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)); };
    // The cast drops the fraction towards zero. For a building of half size 1.5 at (10, 10) the
    // left edge is 10 - 1.5 - 2 = 6.5, so 6, and the right edge is 12.5, so 12.
    const int lx0 = edge(x - size_x - 2.0f), ly0 = edge(y - size_y - 1.0f);
    const int lx1 = edge(x + size_x + 1.0f), ly1 = edge(y + size_y + 1.0f);
    for_objects_near(*map, x, y, [&](VOK_Static_Object* o, VOK_Tile*) {
        const VOK_Master_Static_Object* m = o->master;
        if (!m || o == ignored_1 || o == ignored_2 || o->state >= 7 || m->air_mode == 1) return false;
        if (id == 50 && m->type_code > 29 && is_moving(o)) return false;
        if (m->type_code == 80 && o->is_placeholder() && m->object_class != 34 && m->object_class != 36 &&
            !allied_both_ways(o->owner, player))
            return false;
        if (m->size_x <= 0.0f || m->size_y <= 0.0f) return false;
        if (m->size_z == 0.0f && m->id != 50 && m->object_class != 27) return false;
        // The object's own size is left out on purpose of this comparison: its centre must lie
        // strictly inside. One centred exactly on the edge, 1.5 away from a building of half size
        // 1.5, is not counted.
        if (!(std::fabs(o->x - x) < size_x && std::fabs(o->y - y) < size_y)) return false;
        blocked = true;
        // Objects in a later state, or with a type code up to 29, still count as blocking but get
        // no order. The callback returns false even on a hit so that the walk reaches the
        // remaining units too.
        if (o->state <= 2 && m->type_code > 29) tell_to_leave(o, lx0, ly0, lx1, ly1);
        return false;
    });
    return blocked ? 6 : 0;
}

// An object that is not a moving one is passed over without a word; the caller has already counted
// it as blocking.
void MORAK_Master_Building_Object::tell_to_leave(VOK_Static_Object* unit, int x0, int y0, int x1, int y1) {
    // Only moving objects can step aside; they choose where to go themselves.
    if (auto* mover = dynamic_cast<VOK_Moving_Object*>(unit))
        mover->leave_rectangle(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                               static_cast<float>(y1));
}
