/*
 * Runs in three linked steps: activate picks the first state, set_state builds the sub-action that
 * state needs, and update polls that sub-action each tick and picks the next state. The fields x,
 * y and z are shared: meeting_point writes them, the walks are built from them, and update
 * measures against them on arrival. set_state can be entered again from inside itself, through
 * enter_now or when a sub-action is refused, so code that calls either must look at state again
 * before going on. Before acting on any state, update checks that the container still exists and
 * still takes the unit.
 */
#include "Engine/behaviour/action_enter.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/data/content_ids.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

namespace {

constexpr int building_code = 80;

bool is_building(const VOK_Static_Object* o) {
    return o && o->type_code == building_code;
}

// Gives -1 for a null object or one without a master, which matches none of the class numbers
// compared below.
int object_class_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

} // namespace

VOK_Action_Enter::VOK_Action_Enter(VOK_Static_Object* acting_unit, VOK_Task* given_task,
                                   VOK_Static_Object* container)
    : VOK_Action(acting_unit) {
    type = action_type;
    task = given_task;
    // One immediate retry is in hand. update spends it on the first failed approach and nothing
    // here gives it back, so later failures wait.
    retry = 1;
    // The proxy is swapped in before the self check below, so a proxy that turns out to be the
    // unit is refused too.
    if (is_building(container))
        if (VOK_Static_Object* proxy = container->get_proxy_object()) container = proxy;
    // A unit never enters itself.
    set_target(container == acting_unit ? nullptr : container);
    // Must follow set_target, since the point is worked out from the live target; with none, x, y
    // and z keep what the base constructor gave them.
    meeting_point();
}

VOK_Action_Enter::VOK_Action_Enter(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
    retry = in.i32();
    if (retry != 0 && retry != 1) in.fail("enter: retry flag other than 0 or 1");
}

VOK_Action_Enter::~VOK_Action_Enter() = default;

// The base record goes first because the loading constructor reads in the same order; a new field
// must be added at the same place in both.
void VOK_Action_Enter::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(retry);
}

// Without a task the range is 0, so the unit has to close the distance completely before it may go
// in.
float VOK_Action_Enter::task_range() const {
    return task ? task->work_range : 0.0f;
}

void VOK_Action_Enter::notify_unit(int32_t code) const {
    if (unit && !is_sub_action) unit->notify(unit->id, unit->id, code, ai_activity_enter, 0, 0);
}

// The building test wins over the class test, so a building of class 53 still gives 3065. A null
// container falls through to 3066, which enter_now relies on when its target is gone.
void VOK_Action_Enter::report_refusal(const VOK_Static_Object* container) const {
    if (!unit || !unit->owner) return;
    const int32_t text = is_building(container) ? 3065 : object_class_of(container) == 53 ? 3069 : 3066;
    unit->owner->show_game_message(text);
}

// ---- the meeting point ----

int VOK_Action_Enter::meeting_point() {
    VOK_Static_Object* c = live_target();
    if (!c || !unit) return 0;
    // A container that has no room or cannot move is never asked to come: the point is its own
    // position and the result 0.
    const bool holds = c->can_hold(unit);
    if (!holds || c->max_speed() == 0.0f) {
        x = c->x, y = c->y, z = c->z;
        return 0;
    }
    const VOK_Action_List* list = c->get_action_list();
    const VOK_Action* head = list ? list->current() : nullptr;
    // An empty action list counts as idle, just like a waiting action.
    const int busy_state = head ? head->state : 0;
    if (busy_state == state_wait || busy_state == state_none) {
        const int ux = vok_trunc(unit->x), uy = vok_trunc(unit->y);
        // A container that travels on other terrain (a boat) meets the unit on a landing tile beside
        // its own water: the beach of a pond or of another sea on the way lies beyond the boat's
        // reach, and the two would wait for each other there for ever.
        if (c->master && (c->master->abilities & 0x02)) {
            auto* mover = dynamic_cast<VOK_Moving_Object*>(unit);
            const float fx = static_cast<float>(ux), fy = static_cast<float>(uy);
            const float tx = static_cast<float>(vok_trunc(c->x)), ty = static_cast<float>(vok_trunc(c->y));
            int hx = 0, hy = 0;
            // Terrain 37 is tried only when the search for terrain 2 finds nothing, so a landing
            // of type 2 is preferred even if one of type 37 lies nearer. A unit that is not a
            // moving object skips both searches.
            if (mover && (mover->firstTileAlongLine(fx, fy, tx, ty, &hx, &hy, 2, 2, 1, c) ||
                          mover->firstTileAlongLine(fx, fy, tx, ty, &hx, &hy, 37, 37, 1, c))) {
                x = static_cast<float>(hx) + 0.5f, y = static_cast<float>(hy) + 0.5f, z = unit->z;
                return 1;
            }
            const VOK_Map* m = unit->get_map();
            // The tile is checked before its terrain is read; off the map, or without a map, the
            // value is -1 and the unit's own tile is not taken as a landing.
            const int own = m && m->tile_at(ux, uy) ? m->get_terrain(ux, uy) : -1;
            if ((own == 2 || own == 37) && c->lies_alongside(ux, uy)) {
                x = static_cast<float>(ux) + 0.5f, y = static_cast<float>(uy) + 0.5f, z = unit->z;
                return 1;
            }
            // No landing was found: the unit heads for the container, and the 0 keeps set_state
            // from calling the container over.
            x = c->x, y = c->y, z = c->z;
            return 0;
        }
        // The middle of the unit's tile: a unit at (5.25, 6.75) truncates to tile (5, 6) and gives
        // the point (5.5, 6.5).
        x = static_cast<float>(ux) + 0.5f, y = static_cast<float>(uy) + 0.5f, z = unit->z;
        return 1;
    }
    // Once set_state has ordered a carrier to the meeting point, that order is its current action,
    // so a later call lands here and finds the same point again.
    if (head && (head->state == state_move || head->state == state_goto || head->state == state_search)) {
        x = head->x, y = head->y, z = head->z;
        return 0;
    }
    x = c->x, y = c->y, z = c->z;
    return 0;
}

// ---- entering ----

int VOK_Action_Enter::enter_now() {
    VOK_Static_Object* c = live_target();
    if (!unit) return 0;
    if (c && unit->owner) {
        // A worker carrying a load into a building hands it to its owner on the way in.
        const int c_class = object_class_of(c);
        if (object_class_of(unit) == object_class_worker && c_class != 10 && c_class != 9 &&
            c->master->id != master_shelter && unit->resource_amount > 0.0f && is_building(c)) {
            const int carried = unit->resource_type;
            // Types 0 to 3 are credited under their own number and 15 to 17 under attribute 0.
            // Anything else gives -1 and the unit keeps its load.
            const int counted = carried >= 0 && carried <= 3     ? carried
                                : carried >= 15 && carried <= 17 ? 0
                                                                 : -1;
            if (counted >= 0) {
                // Rounds to the nearest whole amount: a load of 7.6 becomes 8.1, is cut to 8, and
                // 8 is credited.
                const float amount = static_cast<float>(vok_trunc(unit->resource_amount + 0.5f));
                unit->resource_amount = amount;
                unit->owner->add_attribute(counted, amount, 0);
                unit->owner->note_resource_delivered(unit->id, counted, static_cast<int>(amount));
                unit->resource_amount = 0.0f;
            }
        }
        // The limit itself is refused: with 10 full hit points, a building at 2 is not entered.
        if (is_building(c) && c->master &&
            c->hit_points <= 0.2f * static_cast<float>(c->master->hit_points)) {
            unit->owner->show_game_message(3051);
            // set_state sends the same notice again, so the unit hears 505 twice on this path.
            notify_unit(ai_notice_failed);
            set_state(state_failed);
            return 0;
        }
    }
    // Read before the unit goes in, because the check after entering needs the selection as it was
    // outside.
    const bool was_selected = (unit->select_flags & 1) != 0;
    // A container that is itself inside another is not entered. Success is judged on the next line
    // by whether the unit now has a container.
    if (c && !c->get_container()) unit->enter(c, 0);
    if (c && unit->get_container()) {
        // A container of player 0 passes to the player whose unit enters it.
        if (c->owner && c->owner->number == 0 && unit->owner) c->change_owner(unit->owner);
        // Sent before set_state, which adds 505 for Done as well: the listener hears 506 first,
        // then 505, so 505 alone does not mean the unit stayed out.
        notify_unit(ai_notice_done);
        set_state(state_done);
        // The player who watched the unit go in keeps something selected: the container.
        VOK_Game_World* w = world();
        VOK_Player* viewer = w ? w->get_viewed_player() : nullptr;
        if (was_selected && viewer && viewer->selection_count == 0) viewer->select_object(c, 0);
        return 1;
    }
    report_refusal(c);
    set_target(nullptr);
    set_state(state_failed);
    return 0;
}

// ---- states ----

void VOK_Action_Enter::activate(int flag) {
    (void)flag;
    if (!unit) return;
    if (unit->get_container()) {
        set_state(state_failed);
        return;
    }
    const VOK_Static_Object* c = live_target();
    // A missing container also goes to Goto; the next update finds no target there and turns it
    // into the walk.
    if (!c || c->can_hold(unit)) {
        set_state(state_goto);
    } else {
        report_refusal(c);
        set_state(state_move);
    }
}

void VOK_Action_Enter::set_state(uint8_t new_state) {
    // The state is stored and the old sub-actions dropped before anything new is built, so a
    // nested call leaves its own state standing. Each case therefore has to stop after such a
    // call.
    state = new_state;
    subactions->clear();
    if (!unit) return;
    VOK_Sprite* walk = task ? task->move_sprite : nullptr;
    switch (new_state) {
    case state_move: {
        meeting_point();
        auto move = std::make_unique<VOK_Action_Move>(unit, x, y, z, 0.0f, walk);
        move->follow_mode = 2;
        if (!push_sub_action(std::move(move), 0)) set_state(state_failed);
        break;
    }
    case state_goto: {
        VOK_Static_Object* c = live_target();
        if (c && !c->can_hold(unit)) {
            report_refusal(c);
            set_state(state_move);
            break;
        }
        // A try made in range leaves Goto whichever way it ends, so the approach below is built
        // only for a unit still out of reach.
        if (c && unit->distance_to(c) <= task_range() && (enter_now() || state != state_goto)) break;
        c = live_target();
        if (!c) break; // the update lets the container go and walks on
        std::unique_ptr<VOK_Action_Move> move;
        int meet = 0;
        if (is_building(c)) {
            move = std::make_unique<VOK_Action_Move>(unit, c, task_range(), walk);
        } else {
            meet = meeting_point();
            // A negative coordinate means no usable point, so the unit follows the container
            // object instead.
            if (x >= 0.0f && y >= 0.0f)
                move = std::make_unique<VOK_Action_Move>(unit, x, y, z, 0.0f, walk);
            else
                move = std::make_unique<VOK_Action_Move>(unit, c, 0.0f, walk);
        }
        move->follow_mode = 2;
        if (!push_sub_action(std::move(move), 0)) {
            set_state(state_failed);
            break;
        }
        // The carrier is called only after the unit's own walk was accepted, so a refused walk
        // does not set it moving. It keeps its own z.
        if (!is_building(c) && meet == 1)
            if (auto* carrier = dynamic_cast<VOK_Combat_Object*>(c))
                carrier->order_move_to_point(x, y, c->z, 0.0f, 1, 0);
        break;
    }
    case state_wait:
        timer = 1.0f;
        unit->set_sprite(nullptr);
        break;
    case state_done:
    case state_failed:
    case state_invalidated:
        unit->set_sprite(nullptr);
        notify_unit(ai_notice_failed);
        break;
    default:
        break;
    }
}

uint8_t VOK_Action_Enter::update() {
    if (!unit) return 3;
    // The container is looked up by its id before its pointer is used.
    if (target || target_id != -1) {
        VOK_Static_Object* c = look_up(target_id);
        // The second test catches an id that now leads to a different object than the stored
        // pointer.
        if (!c || (target && c != target)) {
            // Deleted from the world: let go of it without touching it.
            target = nullptr;
            target_id = -1;
            set_state(state_move);
        } else {
            const VOK_Player* own = unit->owner;
            // No owner counts as player 0, which is not hostile to anyone. A unit without an owner
            // finds all other players hostile, and is_ally must hold for the unit's own player or
            // its own containers would be dropped.
            const int n = c->owner ? c->owner->number : 0;
            const bool hostile = n != 0 && !(own && own->is_ally(n));
            // A saved record may name the unit itself: it is let go like a container that is full.
            if (c->state >= 3 || hostile || c == unit || !c->can_hold(unit)) {
                // Cleared before the state changes: meeting_point then finds no target and keeps
                // the last point, which is where the unit walks.
                set_target(nullptr);
                set_state(state_move);
            }
        }
    }
    if (target2_id != -1 && !look_up(target2_id)) {
        target2 = nullptr;
        target2_id = -1;
    }
    switch (state) {
    case state_done:
        return 1;
    case state_wait: {
        const VOK_Game_World* w = world();
        // With ticks of 0.5 s the timer goes from 1.0 to 0.5 to 0, and the second tick starts the
        // new try. Without a world it stands still.
        timer -= w ? w->get_tick_seconds() : 0.0f;
        if (timer <= 0.0f) set_state(state_goto);
        return 0;
    }
    case state_goto: {
        VOK_Static_Object* c = live_target();
        if (!c || (c->state >= 3 && c->state != 6)) {
            set_target(nullptr);
            set_state(state_move);
            return 0;
        }
        switch (subactions->update()) {
        case 1:
            if (unit->distance_to(c) <= task_range() && enter_now()) break;
            // A boat 2 tiles from the meeting point is walked to, while one 7 tiles away is waited
            // for, as it may still be coming.
            if (state == state_goto && !is_building(c) && unit->distance_to_point(x, y) < 0.5f &&
                unit->distance_to(c) < 5.0f) {
                // At the meeting point, the container close by but out of reach (a boat held off by
                // the land between the landing tile and its water, sent there again on every try):
                // walk on to the container itself, or the two would wait for each other for ever.
                auto move = std::make_unique<VOK_Action_Move>(unit, c, task_range(),
                                                              task ? task->move_sprite : nullptr);
                move->follow_mode = 2;
                // The point moves along with the goal, so the next arrival is measured from the
                // container's position and not from the old meeting point.
                x = c->x, y = c->y, z = c->z;
                if (push_sub_action(std::move(move), 0)) break;
            }
            set_state(state_wait);
            break;
        case 3:
            if (retry == 1) {
                retry = 0;
                set_state(state_goto);
            } else {
                set_state(state_wait);
            }
            break;
        case 4:
        case 5:
            set_target(nullptr);
            set_state(state_move);
            break;
        default:
            break;
        }
        return 0;
    }
    case state_move: {
        const uint8_t r = subactions->update();
        // A walk that fails ends the action as Done just like one that arrives, so a blocked way
        // cannot hold the unit here.
        if (r == 1 || r == 3) set_state(state_done);
        return 0;
    }
    case state_failed:
        return 3;
    default:
        return 0;
    }
}
