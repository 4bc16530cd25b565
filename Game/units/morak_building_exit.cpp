// Units leaving a building: the search for a free spot beside it and the way on to the gather point.
#include "Game/units/morak_building.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/task_list.h"
#include "Engine/map/map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

namespace morak_building_exit_impl {

// Scratch state of one find_exit_spot call: borrowed pointers, the step between candidates on each
// axis, and the spot found last. out_x and out_y hold a result only after a test has succeeded.
struct Exit_Search {
    MORAK_Building_Object* b;
    const VOK_Master_Static_Object* t;
    VOK_Game_World* w;
    float sx, sy;
    float out_x = 0.0f, out_y = 0.0f;

    // can_place answers 0 when nothing stands in the way, so 0 means free here; the blocker's id
    // is not used.
    bool free_at(float px, float py) const {
        int32_t blocker = -1;
        return const_cast<VOK_Master_Static_Object*>(t)->can_place(b->owner, px, py, &blocker, 1, 1, 1, 0, 0,
                                                                   1, nullptr, 0) == 0;
    }
    // The candidate at its four places in order; the first free one is the spot.
    bool try_four(float px, float py) {
        // Each candidate also covers its neighbours one step along x and one step down in y. With
        // steps of 1.1 the candidate (10, 20) tries (10, 20), (10, 18.9), (11.1, 18.9) and (11.1,
        // 20).
        const float places[4][2] = {{px, py}, {px, py - sy}, {px + sx, py - sy}, {px + sx, py}};
        for (const auto& p : places)
            if (free_at(p[0], p[1])) {
                out_x = p[0];
                out_y = p[1];
                return true;
            }
        return false;
    }
    bool class6_at(float px, float py) const {
        // The cast to int cuts toward zero, so without this test -0.5 would count as tile 0.
        if (px < 0.0f || py < 0.0f) return false;
        return w->find_object_on_tile(-1, 6, static_cast<int>(px), static_cast<int>(py), nullptr, 0) != -1;
    }
};

} // namespace morak_building_exit_impl

// The wish comes in and the spot goes out through the same two variables, which stay unchanged
// when the result is 0. Three searches follow each other: runs along the sides in steps of the
// unit's size, a ring of single points just outside the footprint, then a ring just inside its
// edge, which may settle for an occupied tile.
int MORAK_Building_Object::find_exit_spot(const VOK_Master_Static_Object* unit_type, float* io_x,
                                          float* io_y) {
    VOK_Game_World* w = get_world();
    if (!unit_type || !master || !w || !w->map || !io_x || !io_y) return 0;
    morak_building_exit_impl::Exit_Search s{this, unit_type, w, 2.0f * unit_type->size_x + 0.1f,
                                            2.0f * unit_type->size_y + 0.1f};
    // Steps never fall below 0.1, so every run ends.
    if (!(s.sx >= 0.1f)) s.sx = 0.1f;
    // Written as a negated comparison so that a NaN size is replaced too.
    if (!(s.sy >= 0.1f)) s.sy = 0.1f;
    const float bx = x, by = y, rx = master->size_x, ry = master->size_y;
    // The sides searched lie one step outside the footprint: for x 10, size_x 2 and a step of 1.1,
    // left is 6.9 and right 13.1. Top is the side with the larger y.
    const float left = bx - (rx + s.sx), right = bx + (rx + s.sx);
    const float bottom = by - (ry + s.sy), top = by + (ry + s.sy);
    // A corner counts as closed when class 6 objects stand on both tiles beside it. The runs that
    // start from a closed corner are skipped below.
    const bool tl = s.class6_at(left, top - 1.0f) && s.class6_at(left + 1.0f, top);
    const bool tr = s.class6_at(right - 1.0f, top) && s.class6_at(right, top - 1.0f);
    const bool br = s.class6_at(right, bottom + 1.0f) && s.class6_at(right - 1.0f, bottom);
    const bool bl = s.class6_at(left + 1.0f, bottom) && s.class6_at(left, bottom + 1.0f);
    float tx = *io_x, ty = *io_y;
    // A gather point set on the building itself gives no direction and is ignored.
    if (tx == -1.0f && gather_point_set && gather_target_id != id) {
        tx = gather_x;
        ty = gather_y;
    }
    const float dx = std::fabs(bx - tx), dy = std::fabs(by - ty);
    auto found = [&] {
        *io_x = s.out_x;
        *io_y = s.out_y;
        return 1;
    };
    // With a wished point, the first pass keeps to the sides facing it and the second opens all
    // directions.
    const int passes = tx == -1.0f ? 1 : 2;
    for (int pass = 1; pass <= passes; ++pass) {
        const bool all = pass == 2;
        const bool any_x = tx == -1.0f || all, any_y = ty == -1.0f || all;
        const bool up = any_y || ty > by, down = any_y || ty < by;
        const bool west = any_x || tx < bx, east = any_x || tx > bx;
        // The axis with the larger gap picks the side, and a tie goes to top or bottom. From a
        // building at (10, 10) toward (20, 13) the gaps are 10 and 3, so the first pass tries only
        // the right side.
        const bool more_y = all || dy >= dx, more_x = all || dx > dy;
        if (!tl) {
            if (up && more_y && west)
                for (float px = left; px < left + 1.25f * rx; px += s.sx)
                    if (s.try_four(px, top)) return found();
            if (west && more_x && up)
                for (float py = top; py > top - 1.25f * ry; py -= s.sy)
                    if (s.try_four(left, py)) return found();
            // Each side is split in two runs, so that the far part can be left out when the corner
            // at its end is closed.
            if (!tr && up && more_y)
                for (float px = left + 1.25f * rx; px < right; px += s.sx)
                    if (s.try_four(px, top)) return found();
            if (!bl && west && more_x)
                for (float py = top - 1.25f * ry; py > bottom; py -= s.sy)
                    if (s.try_four(left, py)) return found();
        }
        if (!tr && east && more_x) {
            if (up)
                for (float py = top; py > top - ry; py -= s.sy)
                    if (s.try_four(right, py)) return found();
            if (!br)
                for (float py = top - ry; py > bottom; py -= s.sy)
                    if (s.try_four(right, py)) return found();
        }
        if (!bl && down && more_y) {
            if (west)
                for (float px = left; px < left + rx; px += s.sx)
                    if (s.try_four(px, bottom)) return found();
            if (!br)
                for (float px = left + rx; px < right; px += s.sx)
                    if (s.try_four(px, bottom)) return found();
        }
        // The right and bottom runs above need an open top right or bottom left corner. With both
        // closed and the bottom right open, this stretch is reached only from here, walking away
        // from that corner.
        if (all && !br && tr && bl) {
            for (float px = right; px > right - rx; px -= s.sx)
                if (s.try_four(px, bottom)) return found();
            for (float py = bottom; py < bottom + ry; py += s.sy)
                if (s.try_four(right, py)) return found();
        }
    }
    // The first ring, each point once.
    {
        // Half a tile outside the footprint: for x 10 and size_x 2 the top side tries 8.5, 9.5,
        // 10.5 and 11.5, leaving out the corners.
        const float l = bx - (rx + 0.5f), r = bx + (rx + 0.5f), b = by - (ry + 0.5f), t = by + (ry + 0.5f);
        auto one = [&](float px, float py) {
            if (!s.free_at(px, py)) return false;
            s.out_x = px;
            s.out_y = py;
            return true;
        };
        for (float px = l + 1.0f; px < r; px += 1.0f)
            if (one(px, t)) return found();
        for (float py = t - 1.0f; py > b; py -= 1.0f)
            if (one(r, py)) return found();
        for (float px = r - 1.0f; px > l; px -= 1.0f)
            if (one(px, b)) return found();
        for (float py = b + 1.0f; py < t; py += 1.0f)
            if (one(l, py)) return found();
    }
    // The second ring, keeping the least crowded tile should nothing be free: a tile whose terrain
    // the unit may stand on (a boat of a dock on the shore never lands on the beach).
    const float l2 = bx - (rx - 0.5f), r2 = bx + (rx - 0.5f), b2 = by - (ry - 0.5f), t2 = by + (ry - 0.5f);
    // Also the ceiling: a tile holding 255 objects or more is never chosen.
    int best = 255;
    float best_x = 0.0f, best_y = 0.0f;
    const std::vector<float>* ground = w->terrain_table(unit_type->terrain_restriction);
    auto candidate = [&](float px, float py) {
        if (s.try_four(px, py)) return true;
        if (px < 0.0f || py < 0.0f) return false;
        const VOK_Tile* tile = w->map->tile_at(static_cast<int>(px), static_cast<int>(py));
        // A terrain number beyond the table is refused before it could be used as an index.
        // Without a table, terrain rules nothing out.
        if (tile && ground && (tile->terrain >= ground->size() || !((*ground)[tile->terrain] > 0.0f)))
            return false;
        // The strict comparison keeps the earliest of equally crowded tiles.
        if (tile && tile->object_count < best) {
            best = tile->object_count;
            best_x = px;
            best_y = py;
        }
        return false;
    };
    for (float px = l2; px <= r2; px += 1.0f)
        if (candidate(px, t2)) return found();
    for (float py = t2 - 1.0f; py >= b2; py -= 1.0f)
        if (candidate(l2, py)) return found();
    for (float py = t2 - 1.0f; py >= b2; py -= 1.0f)
        if (candidate(r2, py)) return found();
    for (float px = l2 + 1.0f; px <= r2; px += 1.0f)
        if (candidate(px, b2)) return found();
    // No tile qualified even as a fallback. Otherwise the result is 1 although the tile may be
    // occupied, and the caller cannot tell the two cases apart.
    if (best >= 255) return 0;
    *io_x = best_x;
    *io_y = best_y;
    return 1;
}

int MORAK_Building_Object::place_produced_unit(VOK_Static_Object* unit, float tx, float ty) {
    if (!unit || !unit->master) return 0;
    // Copies, because the search overwrites them with the exit spot while tx and ty are still
    // needed as the destination.
    float px = tx, py = ty;
    // Nothing has been done to the unit yet, so on 0 it is still where it was.
    if (!find_exit_spot(unit->master, &px, &py)) return 0;
    play_sound();
    unit->set_xyz(px, py, z);
    unit->leave_container();
    unit->set_position(px, py, z);
    auto* mover = dynamic_cast<VOK_Moving_Object*>(unit);
    auto* actor = dynamic_cast<VOK_Action_Object*>(unit);
    float dx = tx, dy = ty;
    // The same test as in find_exit_spot, so the side chosen for leaving and the order given
    // afterwards follow the same point.
    if (tx == -1.0f && gather_point_set && gather_target_id != id) {
        dx = gather_x;
        dy = gather_y;
        // The gather object is looked up by id each time. If it is no longer found, the unit is
        // sent to the gather coordinates by the general order below.
        VOK_Static_Object* target = gather_target_id == -1 ? nullptr : find_object(gather_target_id);
        if (target) {
            if (UnitAIModule* ai = unit->get_unit_ai()) ai->clear_target();
            if (mover) mover->set_player_ordered(1);
            if (actor) actor->order_to(target, dx, dy, 0.0f, 0.0f);
            return 1;
        }
    }
    // Both coordinates must be given; a single -1 means no destination and the unit receives no
    // order.
    if (dx != -1.0f && dy != -1.0f) {
        if (UnitAIModule* ai = unit->get_unit_ai()) ai->clear_target();
        if (mover) mover->set_player_ordered(1);
        if (actor) actor->order_to(nullptr, dx, dy, 0.0f, 0.0f);
        return 1;
    }
    if (UnitAIModule* ai = unit->get_unit_ai()) {
        ai->clear_target();
        ai->set_stance(ai->stance);
    }
    return 1;
}
