/*
 * Runs a gatherer's round trip as a state machine: reach a target, kill or herd it if it lives,
 * take resource, carry the load to a drop site, start again. set_state does the work of entering a
 * state, pushes the walk or attack it needs and may pass straight on to another state; update runs
 * that sub-action and turns its result into the next state. The target is what is gathered, the
 * second target the drop site, and x, y, z remember where the target stood for when it is gone. A
 * negative timer is a wait counting up to 0.
 */
#include "Game/units/morak_gather_action.h"

#include "Engine/behaviour/action_attack.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

namespace {

constexpr int class_animal = 1;
constexpr int class_no_search = 60;
constexpr int pen_a = 109, pen_b = 68;
constexpr int worker_class = 58;

// A living creature: a unit that fights and dies (a combat object, not a building) that is not yet
// dying. Standing resources (bushes, mines, trees of the lower object levels) are in state 2 too,
// but are gathered at once rather than attacked.
bool alive(const VOK_Static_Object* o) {
    return o->state <= 2 && (o->type_code == 50 || o->type_code == 70);
}

// Whether the object has an action target or point (it is doing something).
bool busy(const VOK_Static_Object* o) {
    // Anything that is not an action object counts as idle. A plain move order has no target, so
    // the current action's point is tested too; -1 in both coordinates means no point.
    const auto* a = dynamic_cast<const VOK_Action_Object*>(o);
    if (!a) return false;
    if (a->get_action_target()) return true;
    const VOK_Action_List* l = a->get_action_list();
    const VOK_Action* head = l ? l->current() : nullptr;
    return head && (head->get_target_x() != -1.0f || head->get_target_y() != -1.0f);
}

} // namespace

// ---- construction and the record ----

MORAK_Action_Gather::MORAK_Action_Gather(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                         VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    // Inside a constructor this runs this class's own set_target. The members already hold their
    // defaults, and the point and class below are filled only for an object that is not dead
    // (state below 7); otherwise both stay at -1.
    set_target(object);
    if (object && object->state < 7) {
        x = object->x;
        y = object->y;
        z = object->z;
        target_class = object->master ? object->master->object_class : -1;
    }
}

MORAK_Action_Gather::MORAK_Action_Gather(VOK_Static_Object* acting_unit, VOK_Task* work_task, float to_x,
                                         float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

MORAK_Action_Gather::MORAK_Action_Gather(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    // The reads must keep the order and widths that save writes, 22 bytes in all. The checks come
    // after the last read.
    target_class = in.i32();
    herd_flag = in.i32();
    reserved = in.i16();
    last_x = in.f32();
    last_y = in.f32();
    pen_id = in.i32();
    if (herd_flag != 0 && herd_flag != 1) in.fail("gather: a herd flag other than 0 or 1");
    if (!std::isfinite(last_x) || !std::isfinite(last_y)) in.fail("gather: a last position is not finite");
}

void MORAK_Action_Gather::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(target_class);
    out.i32(herd_flag);
    out.i16(reserved);
    out.f32(last_x);
    out.f32(last_y);
    out.i32(pen_id);
}

void MORAK_Action_Gather::set_target(VOK_Static_Object* object) {
    VOK_Action::set_target(object);
    // A new target starts with no herding done and no last position. pen_id is kept, so a later
    // animal is driven to the same pen as long as that id can still be looked up.
    herd_flag = 0;
    reserved = 0;
    last_x = last_y = -1.0f;
}

// ---- what the action reads ----

bool MORAK_Action_Gather::loaded() const {
    // A load counts only when it is of the kind this task takes in, so a unit still holding
    // another kind is shown empty-handed. True also guarantees a task, which idle_sprite relies
    // on.
    return task && task->carry_sprite && task->resource_in != -1 &&
           unit->resource_type == task->resource_in && unit->resource_amount > 0.0f;
}

VOK_Sprite* MORAK_Action_Gather::walking_sprite() const {
    if (!task) return nullptr;
    return coloured(loaded() ? task->carry_sprite : task->move_sprite, worker_class, -1);
}

VOK_Sprite* MORAK_Action_Gather::idle_sprite() const {
    // None is the master's standing sprite.
    return loaded() ? coloured(task->carry_sprite, worker_class, -1) : nullptr;
}

bool MORAK_Action_Gather::is_drop_site_type(const VOK_Static_Object* object) const {
    const VOK_Master_Action_Object* am = unit->master ? unit->master->as_action() : nullptr;
    if (!am || !object || !object->master) return false;
    const int id = object->get_master_id();
    // The test against -1 matters because an unused drop site slot is -1 as well and would match
    // an object without a master id.
    return id != -1 && (id == am->drop_site_1 || id == am->drop_site_2);
}

bool MORAK_Action_Gather::is_own_drop_site(const VOK_Static_Object* object) const {
    if (!object || object->owner != unit->owner) return false;
    // An annex counts by the building it belongs to.
    const VOK_Static_Object* tested = object->annex_parent ? object->annex_parent : object;
    return is_drop_site_type(tested);
}

VOK_Static_Object* MORAK_Action_Gather::nearest_drop_site(bool reachable) const {
    const VOK_Master_Action_Object* am = unit->master ? unit->master->as_action() : nullptr;
    if (!am || am->drop_site_1 == -1 || !owner() || !owner()->objects) return nullptr;
    return owner()->objects->find_nearest_reachable(am->drop_site_1, am->drop_site_2, unit->x, unit->y, 1, 2,
                                                    reachable ? unit : nullptr);
}

// The number sent with a search report: the id of the drop site in use or of the nearest reachable
// one, 0 when the unit type has drop sites but none was found, -1 when the type has none.
int32_t MORAK_Action_Gather::drop_site_for_notice() const {
    if (const VOK_Static_Object* d = live_target2()) return d->id;
    const VOK_Master_Action_Object* am = unit->master ? unit->master->as_action() : nullptr;
    if (!am || am->drop_site_1 == -1) return -1;
    const VOK_Static_Object* d = nearest_drop_site(true);
    return d ? d->id : 0;
}

void MORAK_Action_Gather::stop_here() {
    set_state(is_computer() ? state_done : state_wait);
}

// ---- activation and states ----

void MORAK_Action_Gather::activate(int flag) {
    if (!unit) return;
    // This comes before the load is tested below: a load of another kind is thrown away here, so a
    // unit holding wood that is told to gather food at a drop site has nothing to deliver and does
    // not enter Return.
    if (task && unit->resource_type != task->resource_in) unit->set_resource(task->resource_in, 0.0f);
    VOK_Static_Object* t = live_target();
    if (flag == 0 || !t) {
        set_state(state_search);
        return;
    }
    // A loaded unit sent to its own drop site is on a delivery, so the object becomes the second
    // target and the gather target and point are cleared. After unloading there is then no old
    // place to go back to.
    if (is_own_drop_site(t) && unit->resource_amount > 0.0f) {
        set_target2(t);
        drop_target();
        clear_point();
        set_state(state_return);
        return;
    }
    set_state(state_goto);
}

void MORAK_Action_Gather::set_state(uint8_t new_state) {
    // Entering a state throws away the sub-actions of the last one. The two entering states are
    // the exception, since they run the enter sub-action that was placed during the wait before
    // them.
    if (new_state != state_entering && new_state != state_entering_home) subactions->clear();
    // Set before the work below, because the enter functions may call set_state again. After a
    // call the state can therefore differ from the one asked for, and nothing that depends on it
    // should follow such a nested call.
    state = new_state;
    if (!unit) return;
    switch (new_state) {
    case state_done:
    case state_failed:
    case state_invalidated:
        timer = 0.0f;
        show(idle_sprite());
        break;
    case state_wait:
        show(idle_sprite());
        drop_target();
        drop_target2();
        timer = 0.0f;
        clear_point();
        break;
    case state_search:
        if (target_class == class_no_search) {
            stop_here();
            break;
        }
        notify_unit(514, activity, target_class, drop_site_for_notice());
        show(idle_sprite());
        // Ten seconds until update sends the report again; Search itself pushes no sub-action and
        // waits for a new order.
        timer = -10.0f;
        break;
    case state_goto:
        enter_goto();
        break;
    case state_work:
        enter_work();
        break;
    case state_work2:
        timer = 0.0f;
        if (task && unit->resource_type != task->resource_in) unit->set_resource(task->resource_in, 0.0f);
        show(task ? coloured(task->work_sprite_2, worker_class, -1) : nullptr);
        if (task) play(task->work_sound);
        break;
    case state_return:
        enter_return();
        break;
    case state_delay: {
        reserved = 0;
        VOK_Static_Object* t = live_target();
        // The position is noted so that the check one second later can tell whether the animal has
        // moved.
        if (t) {
            last_x = t->x;
            last_y = t->y;
            if (VOK_Moving_Object* m = mover()) m->turn_towards(t, t->x, t->y);
        }
        show(task ? coloured(task->work_sprite, worker_class, -1) : nullptr);
        timer = -1.0f;
        break;
    }
    case state_move:
    case state_move_no_search:
        timer = 0.0f;
        // The walk goes to the stored point, not to an object, so x, y and z must be set before
        // either move state is entered.
        if (!push_move(nullptr, x, y, z, task ? task->work_range : 0.0f, walking_sprite(), 1))
            set_state(state_failed);
        break;
    case state_attack:
        timer = 0.0f;
        push_attack();
        break;
    case state_wait_enter:
    case state_wait_enter_home:
        show(idle_sprite());
        break;
    default:
        break;
    }
}

void MORAK_Action_Gather::enter_goto() {
    timer = 0.0f;
    VOK_Static_Object* t = live_target();
    if (!t || t->get_container()) {
        set_state(state_failed);
        return;
    }
    // Copied on each entry, so if the target disappears on the way the unit can still walk to
    // where it last stood and search from there.
    x = t->x;
    y = t->y;
    z = t->z;
    float range = task ? task->work_range : 0.0f;
    // Zones are tested before the kind of target, so a live animal in another zone also leads to
    // the transport wait and not to an attack.
    if (needs_transport_to(t->x, t->y)) {
        set_state(state_wait_enter);
        return;
    }
    if (alive(t)) {
        // An own live animal is approached to 1.5, the same distance update_delay allows before it
        // follows again. Other living targets are attacked first.
        if (t->get_object_class() == class_animal && t->owner == unit->owner) {
            range = 1.5f;
        } else {
            set_state(state_attack);
            return;
        }
    }
    if (!push_move(t, 0.0f, 0.0f, 0.0f, range, walking_sprite(), 1)) set_state(state_failed);
}

// Decides what to do on reaching the target. For an own live animal the distance d to the pen
// chooses: up to 3 it is killed there, from 30 on it is killed where it stands, between them it is
// driven. At d = 10 the first visit gives the move order and later visits only go back to Delay,
// until d has shrunk to 3.
void MORAK_Action_Gather::enter_work() {
    VOK_Static_Object* t = live_target();
    if (t && t->get_object_class() == class_animal && alive(t)) {
        if (t->owner != unit->owner) {
            set_state(state_attack);
            return;
        }
        VOK_Static_Object* pen = pen_id != -1 ? look_up(pen_id) : nullptr;
        if (!pen && owner() && owner()->objects) {
            // The search starts from the animal, not from the gatherer, since it is the animal
            // that has to walk.
            pen = owner()->objects->find_nearest_reachable(pen_a, pen_b, t->x, t->y, 1, 2, nullptr);
        }
        if (!pen) {
            set_state(state_attack);
            return;
        }
        pen_id = pen->id;
        const float d = t->distance_to(pen);
        if (d <= 3.0f) {
            set_state(state_attack); // slaughter at the pen
            return;
        }
        // Tested after the pen distance, so an animal already being driven is still killed once it
        // gets there, and is not ordered again before that.
        if (herd_flag) {
            set_state(state_delay);
            return;
        }
        if (d >= 30.0f) {
            set_state(state_attack);
            return;
        }
        // An animal already on the move is taken as being driven: it gets no new order, and its
        // neighbours are left alone because the flag is now set.
        if (busy(t))
            herd_flag = 1;
        else
            t->order_move(pen, pen->x, pen->y, pen->z);
        if (!herd_flag) {
            herd_flag = 1;
            int32_t ids[herd_limit];
            int count = 0;
            herd(t, pen, ids, &count, true);
        }
        set_state(state_delay);
        return;
    }
    // An attack may end with the gatherer farther from the body than the task's range, so the
    // distance is checked again. The extra 0.1 keeps a unit that stopped right at the range from
    // being sent back to Goto over and over.
    if (t && t->get_object_class() == class_animal) {
        const float range = task ? task->work_range : 0.0f;
        if (unit->distance_to(t) > range + 0.1f) {
            set_state(state_goto);
            return;
        }
    }
    timer = 0.0f;
    show(walking_sprite());
}

void MORAK_Action_Gather::enter_return() {
    if (unit->resource_amount > 0.0f) {
        VOK_Static_Object* d = live_target2();
        if (!d) {
            // A reachable site is preferred. The second search drops that demand, which lets a
            // site in another zone be found for the transport wait below.
            d = nearest_drop_site(true);
            if (!d) d = nearest_drop_site(false);
            if (d) set_target2(d);
        }
        if (d && needs_transport_to(d->x, d->y)) {
            set_state(state_wait_enter_home);
            return;
        }
        if (d) {
            if (!push_move(d, 0.0f, 0.0f, 0.0f, task ? task->work_range : 0.0f, walking_sprite(), 1))
                set_state(state_failed);
            return;
        }
        notify_unit(515, activity, 0, 0);
        stop_here();
        return;
    }
    // Nothing is carried, so there is no trip to make. A used-up target is dropped before the
    // search.
    const VOK_Static_Object* t = live_target();
    if (t && !(t->resource_amount > 0.0f)) drop_target();
    set_state(state_search);
}

void MORAK_Action_Gather::push_attack() {
    VOK_Static_Object* t = live_target();
    const VOK_Master_Combat_Object* m =
        unit->master ? dynamic_cast<const VOK_Master_Combat_Object*>(unit->master) : nullptr;
    if (!t || !m) {
        set_state(state_failed);
        return;
    }
    // The attack is a sub-action built from the unit type's own ranges and missile, so the gather
    // action stays in charge and resumes when the attack ends.
    auto a = std::make_unique<VOK_Action_Attack>(unit, t, walking_sprite(), nullptr, nullptr, m->max_range,
                                                 m->min_range, m->missile_type_id, m->release_frame);
    a->set_sub_action_flag(1);
    if (!push_sub_action(std::move(a), 0)) set_state(state_failed);
}

void MORAK_Action_Gather::herd(VOK_Static_Object* animal, VOK_Static_Object* pen, int32_t* ids, int* count,
                               bool first) {
    // Spreads from animal to animal, each one driven looking for neighbours of its own. ids and
    // count are shared by all the nested calls, so the limit of 16 holds for the whole herd. The
    // first animal is only listed, as enter_work has already ordered it.
    if (*count >= herd_limit) return;
    ids[(*count)++] = animal->id;
    if (!first) animal->order_move(pen, pen->x, pen->y, pen->z);
    VOK_Game_World* w = world();
    VOK_Player* p = owner();
    if (!w || !w->map || !p) return;
    // A square of three tiles each way, cut to the map: an animal at (20.5, 10.5) covers tiles 17
    // to 23 by 7 to 13.
    const int ax = static_cast<int>(animal->x), ay = static_cast<int>(animal->y);
    const int x0 = std::max(0, ax - 3), y0 = std::max(0, ay - 3);
    const int x1 = std::min(w->map->width - 1, ax + 3), y1 = std::min(w->map->height - 1, ay + 3);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            if (!p->visible_map || p->visible_map->get_visibility(tx, ty) != 15) continue;
            const VOK_Tile* tile = w->map->tile_at(tx, ty);
            if (!tile || !tile->objects) continue;
            for (int i = 0; i < tile->object_count; ++i) {
                if (*count > herd_limit - 1) return;
                VOK_Static_Object* o = tile->objects[i];
                if (!o) break;
                if (o->get_object_class() != class_animal || o->owner != p || o->state != 2 || busy(o))
                    continue;
                // The id list keeps an animal from being driven twice even if its order leaves it
                // looking idle, and so also ends the recursion.
                bool listed = false;
                for (int k = 0; k < *count; ++k)
                    listed = listed || ids[k] == o->id;
                if (listed) continue;
                herd(o, pen, ids, count, false);
                // The tile's list may have changed under the order: read it afresh next time.
                if (!tile->objects) break;
            }
        }
}

// ---- orders offered to the action ----

int MORAK_Action_Gather::handle_stop() {
    stop_here();
    return 1;
}

int MORAK_Action_Gather::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (object && is_own_drop_site(object) && unit->resource_amount > 0.0f) {
        // The unit is already on its way there; entering Return again would throw away its present
        // walk.
        if (object == live_target2() && state == state_return) return 1;
        drop_target();
        clear_point();
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    go_to_point(to_x, to_y, to_z, state_move_no_search);
    return 1;
}

int MORAK_Action_Gather::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (!object) {
        go_to_point(to_x, to_y, to_z, state_move_no_search);
        return 1;
    }
    if (object->owner == unit->owner && is_drop_site_type(object) && unit->resource_amount > 0.0f) {
        drop_target();
        clear_point();
        timer = 0.0f;
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    set_target(object);
    x = object->x;
    y = object->y;
    z = object->z;
    target_class = object->master ? object->master->object_class : -1;
    // Forgetting the old drop site makes the next Return choose the one nearest to the new place
    // of work.
    drop_target2();
    set_state(state_goto);
    return 1;
}

// ---- the update ----

uint8_t MORAK_Action_Gather::update_contained() {
    drop_gone_targets();
    transport_contained_step();
    return 0;
}

uint8_t MORAK_Action_Gather::update() {
    if (!unit) return 3;
    drop_gone_targets();
    switch (state) {
    case state_done:
        if (!is_computer()) set_state(state_wait);
        return 1;
    case state_search:
        if (wait_over()) {
            // A searching gatherer reminds its unit AI every 10 seconds.
            timer = -10.0f;
            notify_unit(514, activity, target_class, drop_site_for_notice());
        }
        return 0;
    case state_goto: {
        // A negative timer here is the wait after a failed walk. When it ends the unit goes to the
        // stored point and searches there, except for class 60, which never searches and so tries
        // Goto again.
        if (timer < 0.0f) {
            if (wait_over()) {
                timer = 0.0f;
                set_state(target_class == class_no_search ? state_goto : state_move);
            }
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1) {
            set_state(state_work);
        } else if (r == 3) {
            // A computer's action fails and is reported on the next update, while a human's unit
            // waits three seconds and tries again.
            if (is_computer()) {
                set_state(state_failed);
            } else {
                timer = -3.0f;
                reset_move_state();
            }
        } else if (r == 4 || r == 5) {
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_work: {
        VOK_Static_Object* t = live_target();
        if (!t) {
            set_state(state_search);
            return 0;
        }
        // Turning may take several ticks: the action waits for it.
        if (VOK_Moving_Object* m = mover())
            if (!m->turn_towards(t, t->x, t->y)) return 0;
        if (t->resource_amount > 0.0f) {
            set_state(state_work2);
        } else {
            drop_target();
            set_state(state_search);
        }
        return 0;
    }
    case state_work2:
        return transfer();
    case state_return: {
        if (timer < 0.0f) {
            if (wait_over()) {
                timer = 0.0f;
                // The site that could not be reached is dropped, so entering Return looks for the
                // nearest one afresh.
                drop_target2();
                set_state(state_return);
            }
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1) return deliver();
        if (r >= 3 && r <= 5) {
            timer = -3.0f;
            reset_move_state();
        }
        return 0;
    }
    case state_delay:
        return update_delay();
    case state_move:
    case state_move_no_search: {
        const uint8_t r = subactions->update();
        if (r == 1 || r == 5) {
            // This is the only difference between the two move states on arrival: one searches for
            // new work, the other was a plain move order and stops.
            if (state == state_move)
                set_state(state_search);
            else
                stop_here();
        } else if (r == 3) {
            if (is_computer())
                set_state(state_failed);
            else
                set_state(state == state_move ? state_search : state_wait);
        } else if (r == 4) {
            drop_target();
            set_state(state);
        }
        return 0;
    }
    case state_attack: {
        const uint8_t r = subactions->update();
        // A killed animal that can still be gathered remains the target, and since it no longer
        // counts as alive Goto now walks to it.
        if (r == 1 || r == 5)
            set_state(live_target() ? state_goto : state_search);
        else if (r == 3)
            set_state(state_search);
        else if (r == 4) {
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_failed:
        notify_unit(505, activity, 0, 0);
        return 3;
    default:
        if (is_transport_state(state)) return transport_step(state_goto, state_return);
        return 0;
    }
}

uint8_t MORAK_Action_Gather::update_delay() {
    VOK_Static_Object* t = live_target();
    if (!t) {
        set_state(state_search);
        return 0;
    }
    // An animal that has stopped is attacked at once, without waiting for the timer. The checks
    // below run once a second.
    if (!busy(t)) {
        set_state(state_attack);
        return 0;
    }
    if (!wait_over()) return 0;
    // The animal has an order but has not moved since the last check, so it is taken as stuck and
    // killed here.
    if (t->x == last_x && t->y == last_y) {
        set_state(state_attack);
        return 0;
    }
    // Following leads through Goto back to enter_work, which measures the pen distance again.
    if (unit->distance_to(t) > 1.5f) {
        set_state(state_goto);
        return 0;
    }
    last_x = t->x;
    last_y = t->y;
    if (VOK_Moving_Object* m = mover()) m->turn_towards(t, t->x, t->y);
    timer = -1.0f;
    return 0;
}

uint8_t MORAK_Action_Gather::transfer() {
    VOK_Static_Object* t = live_target();
    if (!t) {
        set_state(unit->resource_amount > 0.0f ? state_return : state_search);
        return 0;
    }
    // With ticks of 0.5 s, a unit rate of 2 and a task rate of 1, d is 1.0. d is what leaves the
    // target, g below what enters the load.
    float d = tick_seconds() * unit_work_rate() * (task ? task->work_rate : 0.0f);
    if (instant_work()) d = t->resource_amount;
    if (d > t->resource_amount) d = t->resource_amount;
    float f = 1.0f;
    if (task && task->rate_attribute != -1 && owner()) {
        float v = 0.0f;
        if (owner()->get_attribute(task->rate_attribute, &v) && v > 0.0f) f = v;
    }
    const float cap = capacity();
    float g = d * f;
    const float room = cap - unit->resource_amount;
    if (g > room) {
        const float excess = g - room;
        g = room;
        // The excess is turned back into target units. With load 9, capacity 10, d = 1 and f = 2,
        // g is 2 and the room 1, so d becomes 1 - 1 / 2 = 0.5 and the target loses only that. f is
        // above 0 here by the test above.
        d = d - excess / f;
    }
    t->add_resource(-d, 1, 0);
    // An amount of 1.0625 less d = 1 leaves 0.0625, so the load gains 1.0725 and the target ends
    // at 0. This comes after the cut to the room, so the load may pass the capacity slightly.
    if (t->resource_amount < 0.1f) {
        g = g + (t->resource_amount + 0.01f);
        t->add_resource(0.0f, 0, 0);
    }
    unit->add_resource(g, 1, 0);
    // The absolute value covers a load just over the capacity, and the test below tops up only a
    // load under it. From 8.95 a gain of 1 gives 9.95, and the missing 0.05 is taken from the
    // target. The value is not measured again, so the unit then counts as full and returns.
    const float short_of = std::fabs(unit->resource_amount - cap);
    if (unit->resource_amount < cap && short_of < 0.1f && t->resource_amount >= short_of) {
        t->add_resource(-short_of, 1, 0);
        unit->add_resource(short_of, 1, 0);
    }
    if (short_of < 0.1f || !(t->resource_amount > 0.0f)) set_state(state_return);
    return 0;
}

uint8_t MORAK_Action_Gather::deliver() {
    VOK_Static_Object* d = live_target2();
    if (!d) {
        set_state(state_return);
        return 0;
    }
    // Too far away to unload: the load is kept, and after three seconds Return picks a site and
    // walks again.
    if (unit->distance_to(d) > 1.0f) {
        timer = -3.0f;
        reset_move_state();
        return 0;
    }
    if (task) play(task->finish_sound);
    const int kind = task && task->resource_out != -1 ? task->resource_out : unit->resource_type;
    const float load = unit->resource_amount;
    if (VOK_Player* p = owner()) {
        float ignored = 0.0f;
        // An index past the player's table adds nothing and tells nobody.
        if (p->get_attribute(kind, &ignored)) {
            p->add_attribute(kind, load, 1);
            // The player is credited with the exact load but the note carries whole units: 7.75
            // adds 7.75 and is noted as 7.
            p->note_resource_delivered(unit->id, kind, static_cast<int>(load));
        }
    }
    // The load is cleared whether or not the player could be credited. kind and load were copied
    // above because this wipes them on the unit.
    unit->set_resource(-1, 0.0f);
    if (live_target()) {
        drop_target2();
        set_state(state_goto);
        return 0;
    }
    int32_t list_index = -1;
    if (UnitAIModule* ai = unit->get_unit_ai()) {
        // The wanted kind comes from the unit AI's present target kind, then its previous one,
        // then the class this action last gathered.
        int32_t kind_wanted = ai->get_target_kind();
        if (kind_wanted == -1) kind_wanted = ai->get_previous_target_kind();
        if (kind_wanted == -1) kind_wanted = target_class;
        list_index = ai->target_type_for_kind(kind_wanted);
        if (list_index != -1) {
            const int32_t found = ai->find_target(list_index, d->id, list_index == 0 ? 2 : -1, nullptr);
            // A found id whose object is gone counts as none found.
            if (VOK_Static_Object* o = found != -1 ? look_up(found) : nullptr) {
                // The redirect takes the new target; this action stays the unit's.
                redirect(o, o->x, o->y, o->z);
                return 0;
            }
        }
    }
    // No new target was found. A computer's unit ends the action unless the list was 0, and
    // without a unit AI the index is still -1, so it ends too. The others walk back to the
    // remembered point and search there, or stop when there is none.
    if (is_computer() && list_index != 0)
        set_state(state_done);
    else if (x == -1.0f || y == -1.0f)
        stop_here();
    else
        set_state(state_move);
    return 0;
}
