/*
 * Carries out an order that brings a container to a point and puts its passengers out there.
 * Orders and activation choose a state through set_state, which drops the running sub-action and,
 * for the two travelling states, pushes a move; update then polls that move. After state_goto the
 * next state is state_work, whose update makes one unloading attempt, while state_move just ends
 * in waiting. The unload point is kept in x, y and z and must be stored before set_state, which
 * builds the move from it. Attempts that place nobody or leave some aboard are reported to the
 * owner.
 */
#include "Engine/behaviour/action_unload.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

namespace {

// How far (tiles) a passenger may step from the container's tile into the unload point's zone.
constexpr float step_off_distance = 1.5f;

// The upper bounds are exclusive: on a map 64 wide, 63.9 is inside and 64.0 is not. Testing before
// truncation matters, since -0.5 would otherwise become tile 0.
bool on_map(const VOK_Map* m, float px, float py) {
    return m && std::isfinite(px) && std::isfinite(py) && px >= 0.0f && py >= 0.0f &&
           px < static_cast<float>(m->width) && py < static_cast<float>(m->height);
}

} // namespace

VOK_Action_Unload::VOK_Action_Unload(VOK_Static_Object* acting_unit, VOK_Task* given_task, float to_x,
                                     float to_y, float to_z)
    : VOK_Action(acting_unit, action_type, given_task, to_x, to_y, to_z) {}

VOK_Action_Unload::VOK_Action_Unload(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    // Set after the base has read the record, so the type is this class's own whatever was read.
    type = action_type;
}

VOK_Action_Unload::~VOK_Action_Unload() = default;

// Gives -1 for a missing object or a point off its map. The object itself is asked for the zone,
// so a passenger and its container may get different answers for one tile.
int VOK_Action_Unload::zone_of_point(VOK_Static_Object* object, float px, float py) {
    if (!object || !on_map(object->get_map(), px, py)) return -1;
    return object->zone_at(vok_trunc(px), vok_trunc(py));
}

int VOK_Action_Unload::target_zone() const {
    if (!unit) return -1;
    // The first passenger decides, since it is the one that must walk there; an empty container is
    // asked for its own zone instead.
    VOK_Static_Object* first = unit->first_content();
    return zone_of_point(first ? first : unit, x, y);
}

void VOK_Action_Unload::tell_owner(int32_t code) const {
    if (unit && unit->owner)
        unit->owner->handle_notification(unit->id, unit->id, code, static_cast<float>(ai_activity_unload_at),
                                         0.0f, 0.0f);
}

// ---- orders ----

int VOK_Action_Unload::handle_stop() {
    // Entering the wait state deletes the move in progress; the passengers stay aboard.
    set_state(state_wait);
    return 1;
}

int VOK_Action_Unload::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    (void)object;
    // A refused point returns 0 and leaves the old point, state and move as they were.
    if (!std::isfinite(to_x) || !std::isfinite(to_y) || !std::isfinite(to_z)) return 0;
    x = to_x, y = to_y, z = to_z;
    set_state(state_move);
    return 1;
}

int VOK_Action_Unload::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    // Unlike redirect_move, this answers 1 even when the order is ignored, as it also is for
    // negative coordinates further down.
    if (!unit || !std::isfinite(to_x) || !std::isfinite(to_y) || !std::isfinite(to_z)) return 1;
    VOK_Static_Object* first = unit->first_content();
    const int zone = zone_of_point(first ? first : unit, to_x, to_y);
    // Unloads without driving when the container is already close enough and a passenger can step
    // into the zone: at 10.0, 10.0 with the point 10.2, 10.0 the distance is 0.2, within the 0.3
    // that the move also uses.
    if (first && zone != -1 &&
        first->zone_within(zone, step_off_distance, vok_trunc(unit->x), vok_trunc(unit->y)) &&
        unit->distance_to_point(to_x, to_y) <= 0.3f) {
        x = to_x, y = to_y, z = to_z;
        set_state(state_work);
    } else if (to_x >= 0.0f && to_y >= 0.0f) {
        x = to_x, y = to_y, z = to_z;
        // An order aimed at the container itself means unload on arrival; with another object it
        // just travels.
        set_state(object == unit ? state_goto : state_move);
    }
    return 1;
}

// ---- states ----

void VOK_Action_Unload::activate(int flag) {
    // Needs flag 1 exactly. When an action above it is popped, the list activates this one with 0,
    // so it waits instead of setting off again.
    set_state(flag == 1 && point_set() ? state_move : state_wait);
}

void VOK_Action_Unload::set_state(uint8_t new_state) {
    state = new_state;
    // Done before the switch, so the move pushed below is the sole sub-action.
    subactions->clear();
    if (!unit) return;
    switch (new_state) {
    case state_wait:
        unit->set_sprite(nullptr);
        break;
    case state_goto:
    case state_move: {
        // A point the container cannot reach (a shore tile beside its water) is shortened to where the
        // way there ends; the unload point itself stays, so the passengers step off into its zone.
        float to_x = x, to_y = y;
        const VOK_Game_World* w = world();
        const VOK_Passability_Map_List* maps = w ? w->get_passability_maps() : nullptr;
        // With no world, map list or matching map, the move heads for the unload point itself.
        if (VOK_Passability_Map* pm = maps ? maps->find_map(unit->master) : nullptr) {
            float rx = 0.0f, ry = 0.0f;
            if (std::isfinite(x) && std::isfinite(y) &&
                pm->find_reachable_point(unit->x, unit->y, x, y, &rx, &ry))
                to_x = rx, to_y = ry;
        }
        // Without a task sprite the move shows the master's moving sprite, else its standing one.
        auto move =
            std::make_unique<VOK_Action_Move>(unit, to_x, to_y, z, 0.3f, task ? task->move_sprite : nullptr);
        // A dying unit refuses the sub-action. The nested call ends at once, because the wait
        // state pushes nothing.
        if (!push_sub_action(std::move(move), 0)) set_state(state_wait);
        break;
    }
    default:
        break;
    }
}

void VOK_Action_Unload::unload_now() {
    VOK_Static_Object* first = unit->first_content();
    // Needs a non-null unit, which update has checked. The zone stays -1 when nobody is aboard, no
    // point is set or the point is off the map, and the contents may then be put out without a
    // target zone.
    const int zone = first && point_set() ? zone_of_point(first, x, y) : -1;
    if (zone == -1 || !first ||
        first->zone_within(zone, step_off_distance, vok_trunc(unit->x), vok_trunc(unit->y))) {
        if (unit->get_contents_count() == 0) {
            set_state(state_wait);
            return;
        }
        if (can_unload_here()) {
            // With five aboard and three placed, two remain and the owner hears of a partial
            // unload; with none placed it hears of a failure, and when everyone got out no notice
            // is sent.
            const int placed = unit->eject_contents(zone);
            if (placed > 0 && unit->get_contents_count() > 0)
                tell_owner(ai_notice_unload_partial);
            else if (placed == 0)
                tell_owner(ai_notice_unload_failed);
            set_state(state_wait);
            return;
        }
        // Water or shore under the point: nothing to report, the container waits for another order.
        const VOK_Map* m = unit->get_map();
        if (point_set() && on_map(m, x, y)) {
            const int terrain = m->get_terrain(vok_trunc(x), vok_trunc(y));
            if (terrain == 1 || terrain == 22 || terrain == 23) {
                set_state(state_wait);
                return;
            }
        }
    }
    // Reached when the zone is too far to step into, or when unloading is not possible here and
    // the terrain under the point is not one of the three above.
    tell_owner(ai_notice_unload_failed);
    set_state(state_wait);
}

uint8_t VOK_Action_Unload::update() {
    if (!unit) return 3;
    switch (state) {
    case state_done:
        return 1;
    case state_goto:
    case state_move: {
        const uint8_t r = subactions->update();
        // These four results end the move alike, so state_goto tries to unload wherever the
        // container stopped. The work starts at the next update.
        if (r == 1 || r == 3 || r == 4 || r == 5) set_state(state == state_goto ? state_work : state_wait);
        return 0;
    }
    case state_work:
        unload_now();
        return 0;
    case state_failed:
        unit->notify(unit->id, unit->id, ai_notice_failed, ai_activity_unload_at, 0, 0);
        // Leaving the failed state at once keeps the notice and the result 3 from repeating on the
        // next update.
        set_state(state_wait);
        return 3;
    default:
        return 0;
    }
}

int VOK_Action_Unload::can_unload_here() {
    // A task with terrain -1, or no task, sets no condition on the place.
    if (!task || task->terrain == -1 || !unit) return 1;
    VOK_Map* m = unit->get_map();
    if (!m || m->width <= 0 || m->height <= 0) return 0;
    const float rx = unit->master ? unit->master->size_x : 0.0f;
    const float ry = unit->master ? unit->master->size_y : 0.0f;
    auto clip = [](float v, int limit) {
        // Written as a negation so that NaN also gives 0. The upper limit is compared as a float
        // before the cast, so a huge value cannot overflow the int: with limit 64, 70.0 gives 63.
        if (!(v >= 0.0f)) return 0;
        return v >= static_cast<float>(limit - 1) ? limit - 1 : static_cast<int>(std::floor(v));
    };
    // Searches two tiles beyond the unit's size on either side: at x 10.5 with size 1.0 the
    // columns run from 7 to 13.
    const int x0 = clip(std::floor(unit->x - rx - 2.0f), m->width),
              x1 = clip(std::floor(unit->x + rx + 2.0f), m->width);
    const int y0 = clip(std::floor(unit->y - ry - 2.0f), m->height),
              y1 = clip(std::floor(unit->y + ry + 2.0f), m->height);
    VOK_Static_Object* first = unit->first_content();
    const int zone = point_set() ? target_zone() : -1;
    const bool other_terrain = unit->master && (unit->master->abilities & 0x02);
    for (int tx = x0; tx <= x1; ++tx)
        for (int ty = y0; ty <= y1; ++ty) {
            // Without a zone, the first tile scanned is enough unless the ability bit is set,
            // which demands terrain 2 or 4. With a zone, a tile must lie in it as the first
            // passenger sees it, so an empty container gets 0.
            if (zone == -1) {
                const int terrain = m->get_terrain(tx, ty);
                if (!other_terrain || terrain == 2 || terrain == 4) return 1;
            } else if (first && first->zone_at(tx, ty) == zone) {
                return 1;
            }
        }
    return 0;
}
