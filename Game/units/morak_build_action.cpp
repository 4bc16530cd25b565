/*
 * Brings a builder to a foundation, adds construction progress on each update and then looks for
 * the next job. The usual path runs through set_state: goto pushes a walk, work turns the unit,
 * work2 checks the site and counts the builder, and finished delivers a carried load. Update moves
 * between these states on sub-action results, the target's state and timers. Builders on the same
 * building share its builders_working count, which each action joins on entering work2 and leaves
 * on any state change, change of target or destruction. Entering a state can enter another one, so
 * code after a nested set_state must not assume the state it asked for.
 */
#include "Game/units/morak_build_action.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/map/map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_player.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int build_worker_class = 58;
constexpr int build_boat_class = 14;
constexpr int event_unplaceable = 136;

bool is_any(int id, std::initializer_list<int> ids) {
    for (int v : ids)
        if (v == id) return true;
    return false;
}

} // namespace

// ---- construction and the record ----

MORAK_Action_Build::MORAK_Action_Build(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                       VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    // Only a foundation of the unit's own player is taken.
    if (object && acting_unit && object->owner && acting_unit->owner &&
        object->owner->number == acting_unit->owner->number) {
        // The position is copied as well, because the move state walks to x, y and z and not to
        // the target.
        set_target(object);
        x = object->x;
        y = object->y;
        z = object->z;
    }
}

MORAK_Action_Build::MORAK_Action_Build(VOK_Static_Object* acting_unit, VOK_Task* work_task, float to_x,
                                       float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

MORAK_Action_Build::MORAK_Action_Build(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    registered = in.i32();
    if (registered != 0 && registered != 1) in.fail("build: a registered flag other than 0 or 1");
    // The building's record keeps the count this builder stands for.
}

// An action removed in the middle of its work would otherwise leave the building counting a
// builder that is gone.
MORAK_Action_Build::~MORAK_Action_Build() {
    unregister();
}

// The flag follows the base part, the same order in which the loading constructor reads them.
void MORAK_Action_Build::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(registered);
}

// ---- the builder count ----

MORAK_Combat_Object* MORAK_Action_Build::counted() const {
    return counted_object(live_target());
}

// The flag keeps a repeated call from counting the same builder twice. Without a building to count
// on it stays 0, so there is nothing to take back later.
void MORAK_Action_Build::do_register() {
    if (registered) return;
    MORAK_Combat_Object* c = counted();
    if (!c) return;
    if (c->builders_working < 255) ++c->builders_working;
    registered = 1;
}

// Finds the building through the target, so it has to run while that target is still held. The
// flag is cleared even when the building is gone; otherwise the next target would lose a builder
// it never had.
void MORAK_Action_Build::unregister() {
    if (!registered) return;
    if (MORAK_Combat_Object* c = counted())
        if (c->builders_working > 0) --c->builders_working;
    registered = 0;
}

// The count is taken back before the base class swaps the target, since counted() would find the
// new building afterwards.
void MORAK_Action_Build::set_target(VOK_Static_Object* object) {
    // A loaded action's relink sets the target it was counted with: only a change from one held target
    // takes the count back.
    if (target && object != target && registered) unregister();
    VOK_Action::set_target(object);
}

// ---- what the action shows and reports ----

VOK_Sprite* MORAK_Action_Build::move_sprite() const {
    return task ? coloured(task->move_sprite, build_worker_class, build_boat_class) : nullptr;
}

// Needs the target still held: without one nothing is reported. A target that is not a building is
// reported with plan -1.
void MORAK_Action_Build::report_to_ai() const {
    const VOK_Static_Object* t = live_target();
    if (!t) return;
    auto* p = dynamic_cast<MORAK_Player*>(owner());
    const auto* b = dynamic_cast<const MORAK_Building_Object*>(t);
    if (p) p->ai_object_event(6, -1, 0, t->x, t->y, b ? b->build_plan_id : -1, unit->id);
}

// The notice is sent first because entering the wait state drops the target whose master id it
// carries.
void MORAK_Action_Build::report_unplaceable() {
    const VOK_Static_Object* t = live_target();
    VOK_Game_World* w = world();
    if (w && w->services && owner() && t)
        w->services->notify(event_unplaceable, owner()->number, t->get_master_id(), unit->id, 0);
    set_state(state_wait);
}

// ---- activation and states ----

void MORAK_Action_Build::activate(int flag) {
    // A point alone does not start a walk: without a live target, or with another flag, the action
    // begins by searching.
    set_state(flag == 1 && live_target() ? state_goto : state_search);
}

void MORAK_Action_Build::set_state(uint8_t new_state) {
    // Every state change takes the builder off the count, so it is counted only while in work2;
    // entering work2 puts it back.
    unregister();
    // Moves of the previous state end here. Entering a transport is the exception and keeps its
    // sub-actions.
    if (new_state != state_entering) subactions->clear();
    state = new_state;
    if (!unit) return;
    switch (new_state) {
    case state_done:
    case state_failed:
        show(nullptr);
        report_to_ai();
        break;
    case state_wait:
        show(nullptr);
        drop_target();
        drop_target2();
        clear_point();
        break;
    case state_search:
        // No search happens here: the unit is told with 514 that this action wants work.
        notify_unit(514, activity, 0, 0);
        show(nullptr);
        break;
    case state_goto: {
        VOK_Static_Object* t = live_target();
        if (t) {
            x = t->x;
            y = t->y;
            z = t->z;
            // Targets with these three ids skip the transport question. For others the nested call
            // has already set the waiting state, so the return keeps a walk from being pushed on
            // top of it.
            if (!is_any(t->get_master_id(), {45, 1001, 1576}) && needs_transport_to(x, y)) {
                set_state(state_wait_enter);
                return;
            }
        }
        if (!push_move(t, x, y, z, task ? task->work_range : 0.0f, move_sprite())) set_state(state_failed);
        break;
    }
    case state_work: {
        VOK_Static_Object* t = live_target();
        // A unit with master id 13 works only on these three ids; any other target is dropped and
        // the action goes back to searching.
        if (t && unit->get_master_id() == 13 && !is_any(t->get_master_id(), {199, 1001, 1576})) {
            drop_target();
            t = nullptr;
        }
        if (!t) {
            set_state(state_search);
            return;
        }
        show(move_sprite());
        break;
    }
    case state_work2:
        enter_work2();
        break;
    case state_move:
        if (!push_move(nullptr, x, y, z, 0.0f, move_sprite())) set_state(state_failed);
        break;
    case state_blocked:
        timer = 1.0f;
        break;
    case state_step_off:
        enter_step_off();
        break;
    case state_finished:
        deliver_load();
        break;
    case state_wait_enter:
        show(nullptr);
        break;
    default:
        break;
    }
}

// Runs the checks from the site itself to the way there, and counts the builder last, so each
// early exit leaves the building's count untouched.
void MORAK_Action_Build::enter_work2() {
    VOK_Static_Object* t = live_target();
    if (!t) {
        set_state(state_search);
        return;
    }
    auto* b = dynamic_cast<MORAK_Building_Object*>(t);
    if (!b) {
        // Only buildings are built.
        drop_target();
        set_state(state_search);
        return;
    }
    // Placement and blocking matter only while the target is a placeholder; builders who join
    // later skip both tests.
    if (b->is_placeholder()) {
        if (t->master->can_place(owner(), t->x, t->y, nullptr, 0, 1, 0, 0, 0, 1, t, 0) != 0) {
            report_unplaceable();
            return;
        }
        if (foundation_blocked(t)) {
            // A builder standing on the site blocks it too, since foundation_blocked skips only
            // the foundation. It steps off by itself, while for other objects it waits a second
            // and tries again.
            const bool on_it =
                std::fabs(unit->x - t->x) < t->get_size_x() && std::fabs(unit->y - t->y) < t->get_size_y();
            set_state(on_it ? state_step_off : state_blocked);
            return;
        }
    }
    if (walled_off(t)) {
        set_state(state_wait);
        return;
    }
    if (task) {
        show(coloured(t->get_master_id() == 50 ? task->work_sprite_2 : task->work_sprite, build_worker_class,
                      build_boat_class));
        play(task->work_sound);
    }
    do_register();
}

// True when the centre of another object lies strictly inside the foundation. For one at 10.5 with
// size 1.0, a centre at 11.4 blocks and one at 11.5 does not.
bool MORAK_Action_Build::foundation_blocked(const VOK_Static_Object* t) const {
    VOK_Game_World* w = world();
    if (!w || !w->map) return false;
    const float rx = t->get_size_x(), ry = t->get_size_y();
    // The searched tiles reach one beyond the foundation on each side, clipped to the map:
    // position 10.5 with size 1.0 gives tiles 8 to 12.
    const int x0 = std::max(0, static_cast<int>(t->x - rx) - 1),
              y0 = std::max(0, static_cast<int>(t->y - ry) - 1);
    const int x1 = std::min(w->map->width - 1, static_cast<int>(t->x + rx) + 1);
    const int y1 = std::min(w->map->height - 1, static_cast<int>(t->y + ry) + 1);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            const VOK_Tile* tile = w->map->tile_at(tx, ty);
            if (!tile || !tile->objects) continue;
            for (int i = 0; i < tile->object_count; ++i) {
                const VOK_Static_Object* o = tile->objects[i];
                if (!o) break;
                // Objects in a state above 2, without a master or with a type code below 30 do not
                // hold up the building.
                if (o == t || o->state > 2 || !o->master || o->master->type_code < 30) continue;
                if (std::fabs(o->x - t->x) < rx && std::fabs(o->y - t->y) < ry) return true;
            }
        }
    return false;
}

// Tells whether a builder placed exactly diagonally to the target is cut off by its own player's
// objects on the two tiles beside that diagonal. From tile (10, 10) towards (12, 12) these are
// (11, 10) and (10, 11).
bool MORAK_Action_Build::walled_off(const VOK_Static_Object* t) const {
    VOK_Game_World* w = world();
    if (!w || !owner()) return false;
    const int ux = static_cast<int>(unit->x), uy = static_cast<int>(unit->y);
    const int tx = static_cast<int>(t->x);
    int ty = static_cast<int>(t->y);
    const float rx = t->get_size_x(), ry = t->get_size_y();
    // With whole sizes the row is moved by one on two of the four diagonals. A target on tile (8,
    // 12) seen from (10, 9) then counts as row 11, two tiles off both ways and so diagonal;
    // unmoved it would be 2 against 3 and never tested.
    if (rx == std::floor(rx) && ry == std::floor(ry) && ((ty > uy && tx < ux) || (ty < uy && tx > ux))) --ty;
    if (std::abs(ux - tx) != std::abs(uy - ty)) return false;
    int ax = ux, ay = uy, bx = ux, by = uy;
    if (ux == tx && uy == ty) {
        ax = ux - 1;
        by = uy + 1;
    } else {
        ax = ux + (tx > ux ? 1 : -1);
        by = uy + (ty > uy ? 1 : -1);
    }
    // Off the map nothing stands: find_object_on_tile answers -1 there.
    const int n = owner()->number;
    // Both tiles must be taken; one open side is enough to get past.
    return w->find_object_on_tile(n, 6, ax, ay, nullptr, 0) != -1 &&
           w->find_object_on_tile(n, 6, bx, by, nullptr, 0) != -1;
}

void MORAK_Action_Build::enter_step_off() {
    VOK_Static_Object* t = live_target();
    VOK_Moving_Object* m = mover();
    if (!t || !m) {
        set_state(state_search);
        return;
    }
    // Both sizes plus 0.9, cut to whole tiles, give the reach of the search: 0.25 + 1.0 + 0.9 =
    // 2.15 makes 2 tiles each way from the target's tile.
    const int hx = static_cast<int>(unit->get_size_x() + t->get_size_x() + 0.9f);
    const int hy = static_cast<int>(unit->get_size_y() + t->get_size_y() + 0.9f);
    const int cx = static_cast<int>(t->x), cy = static_cast<int>(t->y);
    int fx = 0, fy = 0;
    if (!m->find_free_tile(cx - hx, cy - hy, cx + hx, cy + hy, &fx, &fy)) {
        report_unplaceable();
        return;
    }
    // The half brings the unit to the middle of the free tile. Once it arrives, update returns to
    // goto and the site is tested again.
    if (!push_move(nullptr, static_cast<float>(fx) + 0.5f, static_cast<float>(fy) + 0.5f, unit->z, 0.0f,
                   move_sprite()))
        set_state(state_failed);
}

// Entering the finished state credits what the builder carries, but only at a building with one of
// these ids and only for a positive load of a known type.
void MORAK_Action_Build::deliver_load() {
    const VOK_Static_Object* t = live_target();
    if (!t || !is_any(t->get_master_id(), {621, 68, 584, 323, 562, 50})) return;
    if (!(unit->resource_amount > 0.0f) || unit->resource_type < 0) return;
    int kind = unit->resource_type;
    // Types 15, 16 and 17 are paid into attribute 0: a load of 10 of type 16 adds 10 there.
    if (kind == 15 || kind == 16 || kind == 17) kind = 0;
    const float load = unit->resource_amount;
    if (VOK_Player* p = owner()) {
        float ignored = 0.0f;
        // Only the answer counts here, whether the player has such an attribute; the value read is
        // not used.
        if (p->get_attribute(kind, &ignored)) {
            p->add_attribute(kind, load, 1);
            p->note_resource_delivered(unit->id, kind, static_cast<int>(load));
        }
    }
    unit->set_resource(-1, 0.0f);
}

// ---- orders offered to the action ----

int MORAK_Action_Build::handle_stop() {
    set_state(state_wait);
    return 1;
}

// The 0, against the 1 of redirect, says that this action does not take up a plain move order.
int MORAK_Action_Build::redirect_move(VOK_Static_Object*, float, float, float) {
    return 0;
}

int MORAK_Action_Build::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (object && object->owner == unit->owner) {
        // Repeating the order for the same foundation must not restart a walk or a turn already
        // under way.
        if (object == live_target() && (state == state_goto || state == state_work)) return 1;
        set_target(object);
        set_state(state_goto);
        return 1;
    }
    // Anything but an object of the unit's own player, another player's object included, is
    // treated as a plain point to walk to.
    go_to_point(to_x, to_y, to_z, state_move);
    return 1;
}

// ---- the update ----

uint8_t MORAK_Action_Build::update_contained() {
    transport_contained_step();
    return 0;
}

float MORAK_Action_Build::work_amount() const {
    return work_amount_on(live_target());
}

float MORAK_Action_Build::work_amount_on(const VOK_Static_Object* t) const {
    if (instant_work()) return 1000.0f;
    float c = tick_seconds() * unit_work_rate() * (task ? task->work_rate : 0.0f);
    float a = 0.0f;
    // Attribute 195 multiplies the work, but by no more than 1.2 for a target with master id 276:
    // at 1.5, an amount of 10 becomes 15, or 12 there. A value of 0 or less changes nothing.
    if (owner()) owner()->get_attribute(195, &a);
    if (t && t->get_master_id() == 276 && a > 1.2f)
        c = c * 1.2f;
    else if (a > 0.0f)
        c = c * a;
    return c;
}

uint8_t MORAK_Action_Build::construction_step() {
    // The target is looked up and cast once: every step of the work reads the same building.
    auto* b = dynamic_cast<MORAK_Building_Object*>(live_target());
    if (!b) {
        drop_target();
        set_state(state_search);
        return 0;
    }
    float c = work_amount_on(b);
    if (const MORAK_Combat_Object* counted_b = b->counted_building()) {
        const int n = counted_b->builders_working;
        // Each further builder adds a third of a builder's work, and every action contributes its
        // equal share. With 3 builders each gives 1.66 / 3, about 0.55 of its own amount, together
        // 1.66.
        if (n > 1) c = c * (static_cast<float>(n - 1) * 0.33f + 1.0f) / static_cast<float>(n);
    }
    if (b->add_construction_progress(c) && b->hit_points > 0.0f) set_state(state_finished);
    return 0;
}

uint8_t MORAK_Action_Build::update_finished() {
    VOK_Static_Object* t = live_target();
    if (t && !is_computer()) {
        VOK_Static_Object* next = nullptr;
        // A building with one of these ids and target_holds at 1 becomes the builder's own next
        // job; for others an object nearby is sought. A computer player's builder skips this and
        // goes straight to searching.
        if ((t->get_master_id() == 50 || t->get_master_id() == 199) && t->target_holds == 1)
            next = t;
        else
            next = t->find_reachable_object_near(unit, 4);
        if (next) {
            // The unit's list gives way to what the unit does with it: this action may be gone then
            // (the list deletes it after its update), so only locals are read until it is known to
            // be still there. When the unit found nothing to do with the object, the builder searches.
            if (auto* a = dynamic_cast<VOK_Action_Object*>(unit)) {
                const VOK_Action_List* list = a->get_action_list();
                const VOK_Action* self = this;
                a->act_on(next, next->x, next->y, next->z, 1, 0.0f, -1);
                // The saved pointer is only compared, never followed, so the test works even if
                // the action has been replaced.
                if (!list || list->current() != self) return 0;
            }
        } else {
            drop_target();
        }
    }
    set_state(state_search);
    return 0;
}

uint8_t MORAK_Action_Build::update() {
    if (!unit) return 3;
    // Looked up once: dropping a gone second target leaves the first as it is.
    VOK_Static_Object* t = live_target();
    // An id without a live object means the target is gone. A waiting action just drops it, since
    // searching would bring a stopped one back to work.
    if (!t && (target || target_id != -1)) {
        drop_target();
        if (state != state_wait) {
            set_state(state_search);
            return 0;
        }
    }
    if ((target2 || target2_id != -1) && !live_target2()) drop_target2();
    // A target state above 0 means the job ended, perhaps through another builder. Walking is left
    // out, so this is noticed only after arrival. The switch below then handles the new state in
    // the same update.
    if (t && t->state > 0 && state != state_finished && state != state_goto) {
        bool finished = t->state <= 2;
        if (!finished) {
            const auto* b = dynamic_cast<const MORAK_Building_Object*>(t);
            // A target past state 2 still counts as built when it is of class 8 or id 621 and its
            // progress had reached the full construction time.
            finished = b && (t->get_object_class() == 8 || t->get_master_id() == 621) &&
                       b->build_progress >= b->construction_time();
        }
        if (finished) {
            set_state(state_finished);
        } else {
            set_state(state_goto);
            drop_target();
        }
    }
    switch (state) {
    case state_done:
        return 1;
    // A stopped action ends over two updates: this one turns waiting into failed, and the next
    // sends 505 to the unit and returns 3.
    case state_wait:
        set_state(state_failed);
        return 0;
    case state_goto:
    case state_step_off: {
        const uint8_t r = subactions->update();
        if (r == 1)
            set_state(state == state_step_off ? state_goto : state_work);
        else if (r == 3)
            set_state(state_search);
        else if (r == 4 || r == 5) {
            // With the target given up, the builder still walks to the stored point and searches
            // from there.
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_work: {
        VOK_Static_Object* t = live_target();
        VOK_Moving_Object* m = mover();
        // The turn may take several updates; a unit that cannot move skips it and starts at once.
        if (!m || m->turn_towards(t, t ? t->x : 0.0f, t ? t->y : 0.0f)) set_state(state_work2);
        return 0;
    }
    case state_work2:
        return construction_step();
    case state_move: {
        const uint8_t r = subactions->update();
        if (r == 1 || r == 3 || r == 5)
            set_state(state_search);
        else if (r == 4) {
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_failed:
        notify_unit(505, activity, 0, 0);
        set_state(state_wait);
        return 3;
    case state_blocked:
        timer -= tick_seconds();
        if (timer <= 0.0f) {
            timer = 0.0f;
            // Entering work2 repeats the site checks, so a site still occupied leads back to
            // another second of waiting.
            set_state(state_work2);
        }
        return 0;
    case state_finished:
        return update_finished();
    default:
        // The transport states are recognised by their range, so every value between these two is
        // handed to transport_step.
        if (state >= state_wait_enter && state <= state_riding)
            return transport_step(state_goto, state_return);
        return 0;
    }
}
