/*
 * Takes a unit to an object and repairs it tick by tick until it is whole, lost or cannot be paid
 * for. update() first drops a target that is gone or no longer eligible, then acts on the state,
 * while set_state() does the entry work of a new state, such as pushing a move or joining the
 * count. The target's builders_working is shared between repairers, so an action joins it only in
 * state_work2 and leaves it on set_state(), on a change of target and on destruction. x and y also
 * hold the target's last seen position, by which repair_step() notices that it moved.
 */
#include "Game/units/morak_repair_action.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/morak_objects.h"

#include <algorithm>

namespace {

constexpr int repair_worker_class = 58;
constexpr int repair_boat_class = 14;
constexpr int shared_spot_repairer = 156;
constexpr int event_cannot_pay = 107;

} // namespace

// ---- construction and the record ----

MORAK_Action_Repair::MORAK_Action_Repair(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                         VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    if (!object) return;
    set_target(object);
    x = object->x;
    y = object->y;
    z = object->z;
    choose_spot();
}

MORAK_Action_Repair::MORAK_Action_Repair(VOK_Static_Object* acting_unit, VOK_Task* work_task, float to_x,
                                         float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

MORAK_Action_Repair::MORAK_Action_Repair(VOK_Data_In& in, VOK_Static_Object* acting_unit, int load_fields)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    if (!load_fields) return;
    move_snapshot = in.u8();
    counted = in.i32();
    if (counted != 0 && counted != 1) in.fail("repair: a counted flag other than 0 or 1");
}

MORAK_Action_Repair::~MORAK_Action_Repair() {
    uncount();
}

void MORAK_Action_Repair::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.u8(move_snapshot);
    out.i32(counted);
}

// ---- the repairer count ----

void MORAK_Action_Repair::count() {
    if (counted) return;
    MORAK_Combat_Object* c = counted_object(live_target());
    // An engine object keeps no count.
    if (!c) return;
    if (c->builders_working < 255) ++c->builders_working;
    counted = 1;
}

// The flag makes repeated calls harmless, so set_state(), set_target() and the destructor can each
// call this. When the target is gone there is no count to lower and only the flag is cleared.
void MORAK_Action_Repair::uncount() {
    if (!counted) return;
    if (MORAK_Combat_Object* c = counted_object(live_target()))
        if (c->builders_working > 0) --c->builders_working;
    counted = 0;
}

void MORAK_Action_Repair::set_target(VOK_Static_Object* object) {
    // A loaded action's target comes back by relink, not through here.
    if (target && object != target) uncount();
    VOK_Action::set_target(object);
}

// ---- the repair spot ----

bool MORAK_Action_Repair::movable(const VOK_Static_Object* t) const {
    return t && t->master && (t->master->abilities & 2);
}

// Does nothing for a target without the movable bit. Otherwise it takes over the spot of a
// repairer already at work, or else looks for a free tile between unit and target and orders the
// target there.
void MORAK_Action_Repair::choose_spot() {
    VOK_Static_Object* t = live_target();
    if (!movable(t) || !owner()) return;
    // Another repairer of master id 156 already on this target: share its spot.
    if (owner()->objects)
        for (VOK_Static_Object* o : owner()->objects->entries) {
            if (!o || o == unit || o->get_master_id() != shared_spot_repairer) continue;
            const VOK_Action_List* l = o->get_action_list();
            const VOK_Action* a = l ? l->current() : nullptr;
            if (!a || a->get_target() != t || a->state == state_wait) continue;
            const VOK_Action_List* tl = t->get_action_list();
            const VOK_Action* ta = tl ? tl->current() : nullptr;
            // A target on its way somewhere is met at its destination, a standing one where it is.
            if (ta && ta->state == state_move) {
                x = ta->get_target_x();
                y = ta->get_target_y();
            } else {
                x = t->x;
                y = t->y;
            }
            return;
        }
    VOK_Moving_Object* m = mover();
    auto* c = dynamic_cast<VOK_Combat_Object*>(t);
    if (!m || !c) return;
    // The search area is the tile rectangle spanned by both positions: a unit at (5.5, 5.5) and a
    // target at (12.5, 8.2) give tiles 5 to 12 by 5 to 8.
    const int ux = static_cast<int>(unit->x), uy = static_cast<int>(unit->y);
    const int tx = static_cast<int>(t->x), ty = static_cast<int>(t->y);
    int fx = 0, fy = 0;
    if (!m->find_free_tile(std::min(ux, tx), std::min(uy, ty), std::max(ux, tx), std::max(uy, ty), &fx, &fy))
        return;
    // Tile corner to tile centre: tile 7 becomes 7.5.
    x = static_cast<float>(fx) + 0.5f;
    y = static_cast<float>(fy) + 0.5f;
    c->order_move_to_point(x, y, t->z, 0.0f, 1, 0);
    if (auto* a = dynamic_cast<VOK_Action_Object*>(t)) move_snapshot = a->order_serial;
}

// ---- activation and states ----

void MORAK_Action_Repair::activate(int) {
    set_state(live_target() ? state_goto : state_search);
}

// The distance beyond a reach of 2. Callers accept up to 0.1, so a distance of 2.05 is near enough
// and 2.5 is too far.
float MORAK_Action_Repair::gap_to(const VOK_Static_Object* t) const {
    return unit->distance_to(t) - 2.0f;
}

void MORAK_Action_Repair::set_state(uint8_t new_state) {
    // This must come before the switch: state_done drops the target, and without the target the
    // count could not be found. It also keeps a second entry into state_work2 from counting the
    // unit twice.
    uncount();
    subactions->clear();
    state = new_state;
    if (!unit) return;
    VOK_Static_Object* t = live_target();
    switch (new_state) {
    case state_done:
        drop_target();
        // As a sub-action it ends silently, so the unit gets no 506 from it.
        if (!is_sub_action) notify_unit(506, activity, 0, 0);
        show(nullptr);
        break;
    case state_search:
        notify_unit(514, activity, 0, 0);
        break;
    case state_goto: {
        if (!t) {
            set_state(state_done);
            break;
        }
        x = t->x;
        y = t->y;
        z = t->z;
        const auto* m = unit->master ? dynamic_cast<const VOK_Master_Combat_Object*>(unit->master) : nullptr;
        VOK_Sprite* s = task ? task->move_sprite : nullptr;
        // The nested call replaces the state just set. The next update() then reports 505 and
        // turns to waiting.
        if (!push_move(t, 0.0f, 0.0f, 0.0f, m ? m->max_range : 0.0f, s)) set_state(state_failed);
        break;
    }
    case state_work:
        // Records where the target stands, for the comparison in repair_step().
        if (t) {
            x = t->x;
            y = t->y;
            z = t->z;
        }
        show(task ? coloured(task->move_sprite, repair_worker_class, repair_boat_class) : nullptr);
        break;
    case state_work2:
        if (task) {
            show(coloured(task->work_sprite, repair_worker_class, repair_boat_class));
            play(task->work_sound);
        }
        count();
        break;
    case state_delay:
        show(nullptr);
        timer = 1.0f;
        // Calls the target over to the repairer, but only while its order serial still equals the
        // one kept by choose_spot(). A different serial leaves the target to its other orders.
        if (movable(t))
            if (auto* a = dynamic_cast<VOK_Action_Object*>(t); a && a->order_serial == move_snapshot)
                if (auto* c = dynamic_cast<VOK_Combat_Object*>(t))
                    c->order_move_to_point(unit->x, unit->y, unit->z, 0.0f, 1, 0);
        break;
    case state_move:
        if (!push_move(nullptr, x, y, z, 0.0f, task ? task->move_sprite : nullptr)) set_state(state_failed);
        break;
    default:
        break;
    }
}

// ---- orders offered to the action ----

int MORAK_Action_Repair::handle_stop() {
    // Waiting keeps the action and its target but leaves the count, and update() goes on checking
    // the target.
    set_state(state_wait);
    return 1;
}

int MORAK_Action_Repair::redirect_move(VOK_Static_Object*, float to_x, float to_y, float to_z) {
    go_to_point(to_x, to_y, to_z, state_move);
    return 1;
}

int MORAK_Action_Repair::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (object) {
        // Repeating the order during the walk or in state_work changes nothing, so the walk is not
        // restarted. In other states, state_work2 included, the same order starts again from
        // state_goto.
        if (object == live_target() && (state == state_goto || state == state_work)) return 1;
        set_target(object);
        x = object->x;
        y = object->y;
        z = object->z;
        choose_spot();
        set_state(state_goto);
        return 1;
    }
    go_to_point(to_x, to_y, to_z, state_move);
    return 1;
}

// ---- the update ----

float MORAK_Action_Repair::base_amount() const {
    // For example 0.5 s at unit rate 2 and task rate 1 gives 1.0; without a task the amount is 0.
    return tick_seconds() * unit_work_rate() * (task ? task->work_rate : 0.0f);
}

// One tick of repair. It returns 0 even when the repair ends here, because the end is passed on
// through the state and the following update() returns 1.
uint8_t MORAK_Action_Repair::repair_step() {
    VOK_Static_Object* t = live_target();
    if (!t) {
        set_state(state_done);
        return 0;
    }
    // The target has moved since its position was recorded, so this tick repairs nothing. Too far
    // means walking after it, which also leaves the count; within reach the new position is
    // recorded and repair resumes next tick.
    if (t->x != x || t->y != y) {
        if (gap_to(t) > 0.1f) {
            set_state(state_goto);
        } else {
            x = t->x;
            y = t->y;
        }
        return 0;
    }
    float amount = base_amount();
    if (const MORAK_Combat_Object* c = counted_object(t)) {
        const int n = c->builders_working;
        // Three repairers give 2 × 0.5 + 1 = 2 times the amount each, six times together.
        if (n > 1) amount = amount * (static_cast<float>(n - 1) * 0.5f + 1.0f);
    }
    // 1 ends the repair, 2 means the owner cannot pay, and anything else carries on. The
    // add_hit_points() branch yields only 0 or 1, so it never leads to waiting.
    int result = 0;
    const int cls = t->get_object_class();
    auto* game_object = dynamic_cast<MORAK_Combat_Object*>(t);
    if (game_object && (t->type_code == 70 || cls == 34 || cls == 36))
        result = game_object->apply_heal_amount(amount * 0.25f, owner());
    else if (game_object && t->type_code == 80)
        result = game_object->apply_heal_amount(amount, owner());
    else
        result = t->add_hit_points(amount) ? 1 : 0;
    if (result == 1) {
        set_state(state_done);
    } else if (result == 2) {
        // Taken before notify_unit(), so the event below does not need the target to outlive that
        // call.
        const int32_t target_id_then = t->id;
        notify_unit(507, activity, 0, 0);
        VOK_Game_World* w = world();
        if (w && w->services && owner())
            w->services->notify(event_cannot_pay, owner()->number, target_id_then, 0, 0);
        set_state(state_wait);
    }
    return 0;
}

uint8_t MORAK_Action_Repair::update() {
    if (!unit) return 3;
    // A pointer or a stored id without a live object means the target is gone. These checks run
    // before the switch, so a lost target makes this same call return 1.
    if ((target || target_id != -1) && !live_target()) {
        drop_target();
        set_state(state_done);
    }
    if ((target2 || target2_id != -1) && !live_target2()) drop_target2();
    if (VOK_Static_Object* t = live_target()) {
        const int n = t->owner ? t->owner->number : -1;
        // Player 0 is accepted without asking for an alliance.
        const bool side = n == 0 || (owner() && owner()->is_ally(n));
        if (t->state != 2 || t->hit_points < 0.5f || !side) {
            drop_target();
            set_state(state_done);
        }
    }
    // Fetched again because the checks above may have dropped it.
    VOK_Static_Object* t = live_target();
    switch (state) {
    case state_done:
        return 1;
    case state_goto: {
        const uint8_t r = subactions->update();
        // Either result ends the walk, and the distance alone decides what follows: near enough
        // starts the work, too far goes to the delay.
        if (r == 1 || r == 3) {
            if (!t)
                set_state(state_done);
            else
                set_state(gap_to(t) > 0.1f ? state_delay : state_work);
        } else if (r == 4 || r == 5) {
            drop_target();
            set_state(state_done);
        }
        return 0;
    }
    case state_work: {
        if (!t) {
            set_state(state_done);
            return 0;
        }
        face_target(t);
        return 0;
    }
    case state_work2:
        return repair_step();
    case state_delay:
        timer -= tick_seconds();
        if (timer <= 0.0f) {
            // Still too far only restarts the timer. state_delay is not entered again, so the
            // target gets no second move order.
            if (!t)
                set_state(state_done);
            else if (gap_to(t) > 0.1f)
                timer = 1.0f;
            else
                set_state(state_work);
        }
        return 0;
    case state_move: {
        const uint8_t r = subactions->update();
        if (r == 1 || r == 3 || r == 5) {
            set_state(state_done);
        } else if (r == 4) {
            // Result 4 drops the target but pushes the move to the same x, y and z again.
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_failed:
        // The failure is reported once: the state becomes waiting, and later calls return 0.
        notify_unit(505, activity, 0, 0);
        set_state(state_wait);
        return 3;
    default:
        return 0;
    }
}
