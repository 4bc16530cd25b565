/*
 * Runs a trading unit's round trips between a foreign market and a home market as a state machine.
 * set_state does the work of entering a state: it picks the sprite, starts a walk as a sub-action,
 * takes the load or pays it out. update then polls that walk once per call and chooses the next
 * state. The load's presence on the unit and the origin recorded when it was taken are what later
 * decide whether, and how much, deliver pays. The two targets steer the trip, and entering the
 * waiting state drops both.
 */
#include "Game/units/morak_trade_action.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/map/map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_building.h"

#include <cmath>

namespace {

constexpr int trade_kind = 3;
constexpr int trade_statistics = 101;
// The unit type whose carrying sprite depends on the player's colour, see sprite_for.
constexpr int coloured_trader = 931;
// For units of this object class find_home passes no unit to the nearest-market search.
constexpr int unreachable_class = 45;

} // namespace

// ---- construction and the record ----

MORAK_Action_Trade::MORAK_Action_Trade(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                       VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    // An object of the own player counts only in state 2, and then as the home market. In any
    // other state neither target is set, so activate(1) ends in waiting.
    if (!object || !acting_unit) return;
    if (object->owner == acting_unit->owner) {
        if (object->state == 2) set_target2(object);
        return;
    }
    set_target(object);
    x = object->x;
    y = object->y;
    z = object->z;
}

MORAK_Action_Trade::MORAK_Action_Trade(VOK_Static_Object* acting_unit, VOK_Task* work_task, float to_x,
                                       float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

MORAK_Action_Trade::MORAK_Action_Trade(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    // The saved order differs from the declared one.
    reserved_byte = in.u8();
    reserved_int = in.i32();
    last_income = in.f32();
    origin_x = in.f32();
    origin_y = in.f32();
    if (!std::isfinite(last_income) || !std::isfinite(origin_x) || !std::isfinite(origin_y))
        in.fail("trade: an income or origin is not finite");
}

MORAK_Action_Trade::~MORAK_Action_Trade() {
    if (unit) unit->set_resource(-1, 0.0f);
}

// Writes 17 bytes after the base record (1 + 4 + 4 + 4 + 4). The loading constructor reads them in
// this order, so the two must change together.
void MORAK_Action_Trade::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.u8(reserved_byte);
    out.i32(reserved_int);
    out.f32(last_income);
    out.f32(origin_x);
    out.f32(origin_y);
}

// ---- what the action reads ----

bool MORAK_Action_Trade::loaded() const {
    // Only the amount is tested, not the kind of resource carried.
    return unit->resource_amount > 0.0f;
}

bool MORAK_Action_Trade::is_home_market(const VOK_Static_Object* o) const {
    const VOK_Master_Action_Object* am = unit->master ? unit->master->as_action() : nullptr;
    return o && am && am->drop_site_1 != -1 && o->get_master_id() == am->drop_site_1;
}

VOK_Static_Object* MORAK_Action_Trade::find_home() const {
    const VOK_Master_Action_Object* am = unit->master ? unit->master->as_action() : nullptr;
    if (!am || am->drop_site_1 == -1 || !owner() || !owner()->objects) return nullptr;
    VOK_Static_Object* reach = unit->get_object_class() == unreachable_class ? nullptr : unit;
    const VOK_Object_List& list = *owner()->objects;
    // Standing or being built: the nearer of the two.
    VOK_Static_Object* a =
        list.find_nearest_reachable(am->drop_site_1, am->drop_site_2, unit->x, unit->y, 1, 2, reach);
    VOK_Static_Object* b =
        list.find_nearest_reachable(am->drop_site_1, am->drop_site_2, unit->x, unit->y, 1, 1, reach);
    if (!a) return b;
    if (!b) return a;
    const float da = (a->x - unit->x) * (a->x - unit->x) + (a->y - unit->y) * (a->y - unit->y);
    const float db = (b->x - unit->x) * (b->x - unit->x) + (b->y - unit->y) * (b->y - unit->y);
    // Squared distances are enough for comparing. On a tie the result of the first search wins.
    return db < da ? b : a;
}

// A loaded unit shows the carrying sprite whether it walks or stands. Without a load the move
// sprite serves for walking, and standing gives null.
VOK_Sprite* MORAK_Action_Trade::sprite_for(bool moving) const {
    if (loaded() && task && task->carry_sprite) {
        if (unit->get_master_id() != coloured_trader) return task->carry_sprite;
        const VOK_Game_World* w = world();
        // Colours have consecutive sprite ids starting at colour 1: with a carrying sprite of id
        // 500, colour 3 gets sprite 502.
        return w && w->sprites ? w->sprites->get(task->carry_sprite->id + unit->get_color() - 1) : nullptr;
    }
    return moving && task ? task->move_sprite : nullptr;
}

// For example, origin (15.5, 5.5), home (3.5, 5.5), market radius 1, unit radius 0.25, map width
// 30, rate 2 and speed 1: dx = 12 - 2 - 0.5 = 9.5, dy = 0, so the income is 9.5 * (9.5 / 30 + 0.3)
// * 2 * 2 / 1, about 23.43. The tests compare results exactly, so keep the order of the float
// operations.
float MORAK_Action_Trade::income_for(const VOK_Static_Object* home, float from_x, float from_y) const {
    const VOK_Game_World* w = world();
    const VOK_Master_Static_Object* hm = home ? home->master : nullptr;
    const VOK_Master_Static_Object* um = unit->master;
    if (!hm || !um || !w || !w->map) return 0.0f;
    const float s = um->get_speed();
    // Written as a negation so that a NaN speed is turned away too, before the division below.
    if (!(s > 0.0f)) return 0.0f;
    float dy = std::fabs(from_y - home->y) - 2.0f * hm->size_y - 2.0f * um->size_y;
    float dx = std::fabs(from_x - home->x) - 2.0f * hm->size_x - 2.0f * um->size_x;
    if (dy < 0.0f) dy = 0.0f;
    if (dx < 0.0f) dx = 0.0f;
    float d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.1f) d = 0.1f;
    const float width = static_cast<float>(w->map->width);
    if (!(width > 0.0f)) return 0.0f;
    return d * (d / width + 0.3f) * unit_work_rate() * 2.0f / s;
}

// ---- activation and states ----

void MORAK_Action_Trade::activate(int flag) {
    // With flag 1 the foreign market comes first, so a unit that has both targets heads out rather
    // than home.
    if (flag != 1)
        set_state(state_search);
    else if (live_target())
        set_state(state_goto);
    else if (live_target2())
        set_state(state_return);
    else
        set_state(state_wait);
}

// Clearing the sub-actions first means that entering the current state again starts a fresh walk,
// which the retries in update rely on. Some cases call set_state again. The inner call then
// decides the final state, so nothing after it may touch the state.
void MORAK_Action_Trade::set_state(uint8_t new_state) {
    subactions->clear();
    state = new_state;
    if (!unit) return;
    VOK_Static_Object* t = live_target();
    switch (new_state) {
    case state_wait:
        show(sprite_for(false));
        // Waiting forgets both markets and the point, so trading resumes only after a new order.
        drop_target();
        drop_target2();
        clear_point();
        break;
    case state_search:
        notify_unit(514, activity, 0, 0);
        show(sprite_for(false));
        break;
    case state_goto:
        if (!t) {
            set_state(state_return);
            break;
        }
        x = t->x;
        y = t->y;
        z = t->z;
        if (!push_move(t, 0.0f, 0.0f, 0.0f, task ? task->work_range : 0.0f, sprite_for(true)))
            set_state(state_failed);
        break;
    case state_work:
        // The market may have changed hands since the walk began. If it is gone or now the own
        // player's, the unit gives it up and heads home.
        if (t && t->owner != unit->owner) {
            show(loaded() ? sprite_for(false) : (task ? task->work_sprite : nullptr));
        } else {
            drop_target();
            set_state(state_return);
        }
        break;
    case state_return:
        enter_return();
        break;
    case state_move:
        if (!push_move(nullptr, x, y, z, 0.0f, sprite_for(true))) set_state(state_failed);
        break;
    case state_load:
        // The origin is kept as coordinates, so the trip can still be paid if the market
        // disappears on the way home.
        if (t) {
            origin_x = t->x;
            origin_y = t->y;
        }
        if (task) play(task->work_sound);
        // The amount 1 only makes loaded() true. enter_return, reached through the next line,
        // replaces it with the estimate for the trip.
        unit->set_resource(trade_kind, 1.0f);
        set_state(state_return);
        break;
    case state_deliver:
        // Payment happens on entering the state, not in update, so each entry delivers once.
        // update only sends the unit on its way afterwards.
        deliver();
        break;
    default:
        break;
    }
}

void MORAK_Action_Trade::enter_return() {
    // The remembered home market is checked again on every entry, as it may have been lost or
    // captured. If it no longer serves, a new search replaces it, and a failed search leaves the
    // second target null.
    VOK_Static_Object* home = live_target2();
    if (!home || !is_home_market(home) || home->owner != unit->owner) {
        home = find_home();
        set_target2(home);
    }
    if (!home) {
        notify_unit(515, activity, 0, 0);
        set_state(state_failed);
        return;
    }
    const VOK_Static_Object* t = live_target();
    // An origin_x of -1 means no origin is known yet; the foreign market's position stands in for
    // it.
    if (t && origin_x == -1.0f) {
        origin_x = t->x;
        origin_y = t->y;
    }
    if (origin_x != -1.0f && loaded()) {
        // The load on the way home is the market's own estimate; delivery pays afresh by income_for.
        const auto* market = dynamic_cast<const MORAK_Building_Object*>(home);
        const VOK_Master_Static_Object* um = unit->master;
        const float load =
            market && um ? market->travel_estimate(origin_x, origin_y, unit_work_rate(), um->get_speed())
                         : income_for(home, origin_x, origin_y);
        unit->set_resource(trade_kind, load);
    } else if (origin_x == -1.0f) {
        // Without an origin the trip has no length to pay for, so the load is removed. A unit with
        // a known origin but no load skips both branches and walks home empty.
        unit->set_resource(-1, 0.0f);
    }
    if (!push_move(home, 0.0f, 0.0f, 0.0f, 0.0f, sprite_for(true))) set_state(state_failed);
}

// An empty unit earns nothing, even if an earlier trip left an origin behind. The load is emptied
// at the end in every case, so entering the state again cannot pay twice.
void MORAK_Action_Trade::deliver() {
    if (loaded()) {
        const VOK_Static_Object* t = live_target();
        if (origin_x == -1.0f && t) {
            origin_x = t->x;
            origin_y = t->y;
        }
        if (origin_x != -1.0f) {
            // With no home market left income_for returns 0, and last_income becomes 0 as well.
            const float income = income_for(live_target2(), origin_x, origin_y);
            last_income = income;
            if (VOK_Player* p = owner()) {
                p->add_attribute(trade_kind, income, 1);
                p->add_attribute(trade_statistics, income, 1);
            }
        }
    }
    unit->set_resource(-1, 0.0f);
}

// ---- orders offered to the action ----

int MORAK_Action_Trade::handle_stop() {
    set_state(state_wait);
    return 1;
}

int MORAK_Action_Trade::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (object && object->owner == unit->owner && is_home_market(object)) {
        // The unit is already walking there; entering the state again would throw away the current
        // walk.
        if (object == live_target2() && state == state_return) return 1;
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    go_to_point(to_x, to_y, to_z, state_move);
    return 1;
}

int MORAK_Action_Trade::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    // An object in any state but 2 is treated as a mere place on the ground.
    if (!object || object->state != 2) {
        go_to_point(to_x, to_y, to_z, state_move);
        return 1;
    }
    // Repeating the same order must not restart the walk or the work in progress.
    if (object == live_target() && (state == state_goto || state == state_work || state == state_work2))
        return 1;
    if (object->owner == unit->owner && is_home_market(object)) {
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    set_target(object);
    set_state(state_goto);
    return 1;
}

// ---- the update ----

bool MORAK_Action_Trade::delay_over() {
    // A wait of -0.5 with ticks of 0.125 passes -0.375, -0.25 and -0.125 and ends on the fourth
    // call.
    timer += tick_seconds();
    // Ends at 0 too: fixed ticks land on it exactly.
    if (timer < 0.0f) return false;
    timer = 0.0f;
    return true;
}

// Returns 0 while the action goes on, 1 when done, 3 on failure or without a unit, and 4 when the
// foreign market has become the own player's.
uint8_t MORAK_Action_Trade::update() {
    if (!unit) return 3;
    drop_gone_targets();
    if (VOK_Static_Object* t = live_target(); t && t->owner == unit->owner) {
        // The foreign market became the player's own.
        const int32_t old_id = t->id;
        drop_target();
        drop_target2();
        set_state(state_done);
        if (!is_sub_action) notify_unit(507, activity, old_id, 0);
        return 4;
    }
    switch (state) {
    case state_done:
        return 1;
    case state_goto: {
        // A negative timer marks a retry wait, during which the sub-actions are not updated. If
        // the market vanishes meanwhile, the unit goes home instead.
        if (timer < 0.0f) {
            if (delay_over()) set_state(live_target() ? state_goto : state_return);
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1)
            set_state(state_work);
        else if (r == 3 || r == 4)
            timer = -0.5f;
        else if (r == 5) {
            // Result 5 is not retried: the foreign market is given up and the unit turns back.
            drop_target();
            set_state(state_return);
        }
        return 0;
    }
    case state_work: {
        VOK_Static_Object* t = live_target();
        if (!t) {
            set_state(state_return);
            return 0;
        }
        VOK_Moving_Object* m = mover();
        // The load is taken once turn_towards reports true, or at once for a unit that cannot
        // turn. Until then the state stays and the next update tries again.
        if (!m || m->turn_towards(t, t->x, t->y)) set_state(state_load);
        return 0;
    }
    case state_return: {
        if (timer < 0.0f) {
            if (delay_over()) set_state(state_return);
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1)
            set_state(live_target2() ? state_deliver : static_cast<uint8_t>(state_return));
        else if (r >= 3 && r <= 5)
            timer = -0.5f;
        return 0;
    }
    case state_move: {
        if (timer < 0.0f) {
            // After a blocked move the unit goes back to trading if it still has a foreign market;
            // the point is not tried again.
            if (delay_over()) set_state(live_target() ? state_goto : state_wait);
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1 || r == 5)
            set_state(state_wait);
        else if (r == 3 || r == 4)
            timer = -0.5f;
        return 0;
    }
    case state_failed:
        // Failure is reported here, on the update after the state was entered. Waiting then drops
        // the targets, so the notice is sent once per failure.
        notify_unit(505, activity, 0, 0);
        set_state(state_wait);
        return 3;
    case state_deliver:
        // The foreign market was kept throughout the trip, so the next round starts without a new
        // order.
        set_state(live_target() ? state_goto : state_wait);
        return 0;
    default:
        return 0;
    }
}
