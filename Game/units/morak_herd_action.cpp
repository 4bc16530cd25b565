/*
 * Runs a unit's harvesting job as a state machine: walk to the target animal, turn to it, take it
 * over if another player owns it, fill the load, carry it to a drop site, then go back. Activation
 * and the redirect calls choose the starting state, set_state prepares each state and its
 * movement, and update advances the current one on each call. The states share two targets (target
 * for the animal, target2 for the drop site), the point x, y, z last aimed at, and a timer that
 * counts up from negative values as a delay. Since set_state clears the subactions, a movement
 * lasts only as long as the state that pushed it.
 */
#include "Game/units/morak_herd_action.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_objects.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int herd_worker_class = 58;
constexpr int herd_animal_class = 1;
constexpr int herd_any_site = 109;
constexpr int herd_kept_kind = 57;
constexpr int herd_mixed_pile = 12;
constexpr int16_t herd_kind_sites[4] = {68, 562, 584, 323};

// The tiles (x0..x1, y0..y1) of a square of radius r around (x, y), clipped to the map.
struct Tile_Box {
    // Both ends are inclusive. On a map 100 tiles wide, x = 99.5 with r = 2 gives tiles 97 to 99.
    // An empty range (x0 > x1) simply makes the loops over it do nothing.
    int x0, y0, x1, y1;
};

Tile_Box box_around(const VOK_Map& map, float x, float y, float r) {
    return {std::max(0, static_cast<int>(x - r)), std::max(0, static_cast<int>(y - r)),
            std::min(map.width - 1, static_cast<int>(x + r)),
            std::min(map.height - 1, static_cast<int>(y + r))};
}

// Visibility must be exactly 15; any other value, a missing player or a missing visible map counts
// as unseen.
bool sees(const VOK_Player* p, int tx, int ty) {
    return p && p->visible_map && p->visible_map->get_visibility(tx, ty) == 15;
}

} // namespace

// ---- construction ----

MORAK_Action_Herd_Harvest::MORAK_Action_Herd_Harvest(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                                     VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    if (object) {
        set_target(object);
        x = object->x;
        y = object->y;
        z = object->z;
    }
    set_unit_ai_codes();
}

MORAK_Action_Herd_Harvest::MORAK_Action_Herd_Harvest(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    set_unit_ai_codes();
}

MORAK_Action_Herd_Harvest::~MORAK_Action_Herd_Harvest() {
    if (!unit) return;
    drop_mismatched_load(1);
    // A unit that is going away hears nothing more.
    if (unit->state <= 2) notify_unit(506, activity, 0, 0);
}

// Called from both constructors, so a loaded action sets the AI's order and activity just as a new
// one does.
void MORAK_Action_Herd_Harvest::set_unit_ai_codes() {
    if (UnitAIModule* ai = unit ? unit->get_unit_ai() : nullptr) {
        ai->set_order(order, 0);
        ai->set_activity(activity);
    }
}

// ---- what the action reads ----

float MORAK_Action_Herd_Harvest::rate_factor() const {
    // The factor scales both the gain and the carrying limit in harvest, which also divides by it,
    // so it must stay above 0.
    float f = 1.0f;
    if (task && task->rate_attribute != -1 && owner()) {
        float v = 0.0f;
        // A rate at or below 0 (or past the table) counts as 1.
        if (owner()->get_attribute(task->rate_attribute, &v) && v > 0.0f) f = v;
    }
    return f;
}

bool MORAK_Action_Herd_Harvest::carries() const {
    return unit->resource_amount > 0.0f;
}

// Targets accepted here stay valid at zero resource, so callers test this before giving up an
// exhausted target.
bool MORAK_Action_Herd_Harvest::keeps_working(const VOK_Static_Object* t) const {
    return t && unit->works_without_resource(t->get_master_id());
}

// A non-zero flag skips the comparison with the target, so every load except kind 57 is discarded;
// the destructor uses it that way. With flag 0 the load survives if the live target has the same
// kind or is a mixed pile stocking it. With no live target it is discarded.
void MORAK_Action_Herd_Harvest::drop_mismatched_load(int flag) {
    if (!carries() || unit->resource_type == herd_kept_kind) return;
    if (!flag) {
        const VOK_Static_Object* t = live_target();
        if (t && t->resource_type == unit->resource_type) return;
        if (t && t->resource_type == herd_mixed_pile && unit->resource_type >= 0 && unit->resource_type < 6) {
            // A mixed pile keeps a load of a kind it stocks, while the stock holds at least 1.
            if (const auto* g = dynamic_cast<const MORAK_Combat_Object*>(t);
                g && g->resource_stock[unit->resource_type] >= 1)
                return;
        }
    }
    unit->set_resource(-1, 0.0f);
}

// Master 109 takes any kind, while the four table entries each take the kind equal to their index.
// A kind outside 0 to 3, such as the -1 of an empty unit, therefore matches 109 alone.
bool MORAK_Action_Herd_Harvest::is_drop_site_for(const VOK_Static_Object* o, int kind) const {
    if (!o || o->owner != unit->owner) return false;
    const int id = o->get_master_id();
    return id == herd_any_site || (kind >= 0 && kind < 4 && id == herd_kind_sites[kind]);
}

// Two searches differing in one argument each give a candidate, and the nearer wins by squared
// distance, which orders them the same without a square root. A tie goes to the first search. Null
// means neither found a site.
VOK_Static_Object* MORAK_Action_Herd_Harvest::find_drop_site(int kind) const {
    if (!owner() || !owner()->objects) return nullptr;
    const int alt = kind >= 0 && kind < 4 ? herd_kind_sites[kind] : herd_any_site;
    const VOK_Object_List& list = *owner()->objects;
    VOK_Static_Object* a = list.find_nearest_reachable(herd_any_site, alt, unit->x, unit->y, 1, 2, unit);
    VOK_Static_Object* b = list.find_nearest_reachable(herd_any_site, alt, unit->x, unit->y, 1, 1, unit);
    if (!a) return b;
    if (!b) return a;
    const float da = (a->x - unit->x) * (a->x - unit->x) + (a->y - unit->y) * (a->y - unit->y);
    const float db = (b->x - unit->x) * (b->x - unit->x) + (b->y - unit->y) * (b->y - unit->y);
    return db < da ? b : a;
}

// A loaded unit of class 58 gets its carrying sprite whatever the state; if that sprite is
// missing, the choice falls through to the state-based one.
VOK_Sprite* MORAK_Action_Herd_Harvest::sprite_for(uint8_t s) const {
    if (unit->get_object_class() == herd_worker_class && carries()) {
        const VOK_Game_World* w = world();
        VOK_Sprite* loaded =
            w && w->sprites ? w->sprites->get(unit->get_master_id() == 592 ? 1601 : 1958) : nullptr;
        if (loaded) return loaded;
    }
    if (s == state_goto || s == state_work || s == state_move || s == state_move_no_search) {
        const auto* mm = unit->master ? dynamic_cast<const VOK_Master_Moving_Object*>(unit->master) : nullptr;
        return mm ? mm->move_sprite_1 : nullptr;
    }
    return nullptr;
}

// A computer player's action ends through state_done, where update returns 1. For others it stays
// in state_wait, ready for a redirect.
void MORAK_Action_Herd_Harvest::stop_here() {
    set_state(is_computer() ? state_done : state_wait);
}

// ---- activation and states ----

void MORAK_Action_Herd_Harvest::activate(int flag) {
    VOK_Static_Object* t = live_target();
    if (flag != 1 || !t) {
        set_state(state_search);
        return;
    }
    drop_mismatched_load(0);
    if (carries() && is_drop_site_for(t, unit->resource_type)) {
        set_target2(t);
        drop_target();
        clear_point();
        set_state(state_return);
        return;
    }
    set_state(state_goto);
}

// Entering a state may immediately enter another, so state can differ from new_state on return.
// The recursion ends because state_failed and state_wait push no movement.
void MORAK_Action_Herd_Harvest::set_state(uint8_t new_state) {
    subactions->clear();
    state = new_state;
    if (!unit) return;
    const float range = task ? task->work_range : 0.0f;
    switch (new_state) {
    case state_done:
    case state_failed:
    case state_invalidated:
        timer = 0.0f;
        show(sprite_for(new_state));
        break;
    case state_wait:
        timer = 0.0f;
        show(sprite_for(new_state));
        drop_target();
        drop_target2();
        clear_point();
        break;
    case state_search:
        timer = -10.0f;
        show(sprite_for(new_state));
        break;
    case state_goto: {
        timer = 0.0f;
        VOK_Static_Object* t = live_target();
        if (!t || t->get_container()) {
            set_state(state_failed);
            break;
        }
        // Records where the target stood when the walk began. update compares against this to
        // notice that the target has moved, and state_move walks to it once the target is dropped.
        x = t->x;
        y = t->y;
        z = t->z;
        if (!push_move(t, 0.0f, 0.0f, 0.0f, range, sprite_for(new_state))) set_state(state_failed);
        break;
    }
    case state_work:
        timer = 0.0f;
        show(sprite_for(new_state));
        break;
    case state_work2:
        timer = 0.0f;
        drop_mismatched_load(0);
        if (task) {
            show(task->work_sprite);
            play(task->work_sound);
        }
        break;
    case state_return:
        enter_return();
        break;
    case state_move:
    case state_move_no_search:
        timer = 0.0f;
        if (!push_move(nullptr, x, y, z, range, sprite_for(new_state))) set_state(state_failed);
        break;
    case state_herd:
        timer = 2.0f;
        break;
    default:
        break;
    }
}

// The timer is left as it was, so a caller coming from a state with a negative timer must clear it
// first, or update_return will wait it out.
void MORAK_Action_Herd_Harvest::enter_return() {
    if (carries()) {
        VOK_Static_Object* d = find_drop_site(unit->resource_type);
        // The site found here replaces any target2 the caller had set.
        set_target2(d);
        if (!d) {
            notify_unit(515, activity, 0, 0);
            set_state(state_wait);
            return;
        }
        if (!push_move(d, 0.0f, 0.0f, 0.0f, task ? task->work_range : 0.0f, sprite_for(state_goto)))
            set_state(state_wait);
        return;
    }
    // With nothing to deliver, an exhausted target is dropped before searching, unless the unit
    // can work it without resource.
    const VOK_Static_Object* t = live_target();
    if (t && !(t->resource_amount > 0.0f) && !keeps_working(t)) drop_target();
    set_state(state_search);
}

// ---- orders offered to the action ----

int MORAK_Action_Herd_Harvest::handle_stop() {
    set_state(state_wait);
    return 1;
}

int MORAK_Action_Herd_Harvest::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (object && carries() && is_drop_site_for(object, unit->resource_type)) {
        // Repeating the order for the site already being walked to must not restart the movement.
        if (object == live_target2() && state == state_return) return 1;
        set_target2(object);
        drop_target();
        clear_point();
        set_state(state_return);
        return 1;
    }
    go_to_point(to_x, to_y, to_z, state_move_no_search);
    return 1;
}

int MORAK_Action_Herd_Harvest::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (!object) {
        go_to_point(to_x, to_y, to_z, state_move_no_search);
        return 1;
    }
    // A repeated order on the current target lets the step in progress run on instead of starting
    // the walk again.
    if (object == live_target() && (state == state_goto || state == state_work || state == state_work2))
        return 1;
    // Tested before drop_mismatched_load, which would otherwise compare the load with the drop
    // site's own resource kind and could discard it.
    if (is_drop_site_for(object, unit->resource_type)) {
        // A search leaves the timer as low as -10, which update_return would read as a pause
        // before moving.
        timer = 0.0f;
        drop_target();
        clear_point();
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    set_target(object);
    x = object->x;
    y = object->y;
    z = object->z;
    drop_target2();
    drop_mismatched_load(0);
    set_state(state_goto);
    return 1;
}

// ---- the update ----

int MORAK_Action_Herd_Harvest::delivered_amount(float load) {
    // Rounds to the nearest whole unit, halves up: 19.6 gives 20, 19.4 gives 19 and 0.4 gives 0.
    return static_cast<int>(std::floor(load + 0.5f));
}

// Takes over other players' animals on visible tiles near the unit, except those with a guard of
// their owner close by. Animals without an owner or owned by player number 0 are left alone.
// state_herd calls this on every update, so an animal whose guard leaves can be taken later.
void MORAK_Action_Herd_Harvest::take_over_around() {
    VOK_Game_World* w = world();
    VOK_Player* p = owner();
    if (!w || !w->map || !p || !unit->master) return;
    const float r = unit->master->size_x;
    const Tile_Box box = box_around(*w->map, unit->x, unit->y, r);
    std::vector<VOK_Static_Object*> found;
    for (int ty = box.y0; ty <= box.y1; ++ty)
        for (int tx = box.x0; tx <= box.x1; ++tx) {
            if (!sees(p, tx, ty)) continue;
            const VOK_Tile* tile = w->map->tile_at(tx, ty);
            if (!tile || !tile->objects) continue;
            for (int i = 0; i < tile->object_count; ++i) {
                VOK_Static_Object* o = tile->objects[i];
                if (!o) break;
                if (o->get_object_class() != herd_animal_class || !o->owner || o->owner->number == 0 ||
                    o->owner == p)
                    continue;
                // Animals are gathered first and change owner in a second loop, so no tile list is
                // being walked while owners change. The lookup keeps an object met on several
                // tiles from being handled twice.
                if (std::find(found.begin(), found.end(), o) == found.end()) found.push_back(o);
            }
        }
    for (VOK_Static_Object* o : found) {
        VOK_Player* theirs = o->owner;
        // The guard box is centred on the animal, not the unit, and only tiles its owner can see
        // count. A guard is a non-animal combat object of that owner with type code 70.
        const Tile_Box around = box_around(*w->map, o->x, o->y, r);
        bool guarded = false;
        for (int ty = around.y0; ty <= around.y1 && !guarded; ++ty)
            for (int tx = around.x0; tx <= around.x1 && !guarded; ++tx) {
                if (!sees(theirs, tx, ty)) continue;
                const VOK_Tile* tile = w->map->tile_at(tx, ty);
                if (!tile || !tile->objects) continue;
                for (int i = 0; i < tile->object_count && !guarded; ++i) {
                    const VOK_Static_Object* g = tile->objects[i];
                    if (!g) break;
                    guarded = g->owner == theirs && g->get_object_class() != herd_animal_class &&
                              dynamic_cast<const MORAK_Combat_Object*>(g) && g->type_code == 70;
                }
            }
        if (guarded) continue;
        o->change_owner(p);
        if (p->is_computer_player()) {
            // The drop site is looked up once and kept in target2, so later animals in the loop
            // are sent to the same place.
            VOK_Static_Object* d = live_target2();
            if (!d) {
                d = find_drop_site(unit->resource_type);
                set_target2(d);
            }
            if (d) o->order_move(d, d->x, d->y, d->z);
        }
    }
}

// Moves one tick's worth of resource from target to unit. The target loses the plain amount while
// the unit gains it times the rate factor, so with a factor of 2 taking 1 adds 2 to the load.
uint8_t MORAK_Action_Herd_Harvest::harvest() {
    VOK_Static_Object* t = live_target();
    float amount = instant_work() ? t->resource_amount
                                  : tick_seconds() * unit_work_rate() * (task ? task->work_rate : 0.0f);
    if (amount > t->resource_amount) amount = t->resource_amount;
    const float f = rate_factor();
    const float cap = f * capacity();
    const float after = amount * f + unit->resource_amount;
    if (after > cap) {
        // The excess is in load units, so it is divided by the factor before being spared from the
        // target. With factor 2 and capacity 10 the cap is 20; a load of 19 and an amount of 1
        // give 21, so over is 1, the target loses 0.5 and the unit gains 1.
        const float over = after - cap;
        t->add_resource(-(amount - over / f), 1, 0);
        unit->add_resource(amount * f - over, 1, 0);
    } else {
        t->add_resource(-amount, 1, 0);
        unit->add_resource(amount * f, 1, 0);
    }
    unit->resource_type = t->resource_type;
    if (!(t->resource_amount > 0.0f)) t->start_dying();
    // A load within 0.5 of the cap counts as full, so float error cannot keep the unit working for
    // a last fraction. An exhausted target also ends the work unless the unit can go on without
    // resource.
    if (std::fabs(unit->resource_amount - cap) >= 0.5f && (t->resource_amount > 0.0f || keeps_working(t)))
        return 0;
    set_state(state_return);
    return 0;
}

uint8_t MORAK_Action_Herd_Harvest::update_return() {
    // A negative timer marks the pause after a blocked or short walk. When it runs out,
    // state_return is entered again, which looks for a site and a path afresh.
    if (timer < 0.0f) {
        timer += tick_seconds();
        // Ends at 0 too: fixed ticks land on it exactly.
        if (timer >= 0.0f) {
            timer = 0.0f;
            set_state(state_return);
        }
        return 0;
    }
    const uint8_t r = subactions->update();
    if (r == 1) {
        VOK_Static_Object* d = live_target2();
        if (!d) {
            set_state(state_return);
            return 0;
        }
        // The walk can finish while the site is still more than 1 away, so the distance is checked
        // before anything is credited.
        if (unit->distance_to(d) > 1.0f) {
            timer = -3.0f;
            reset_move_state();
            return 0;
        }
        if (task) play(task->finish_sound);
        const int kind = unit->resource_type;
        const int whole = delivered_amount(unit->resource_amount);
        if (VOK_Player* p = owner()) {
            float ignored = 0.0f;
            // Only tests that the player has an attribute for this kind; the value is not used.
            // Without one nothing is credited, yet the load is still cleared below.
            if (p->get_attribute(kind, &ignored)) {
                p->add_attribute(kind, static_cast<float>(whole), 1);
                p->note_resource_delivered(unit->id, kind, whole);
            }
        }
        unit->set_resource(-1, 0.0f);
        // A live target is worked again. Otherwise the unit walks back to the recorded point and
        // searches there, if a point is set (-1 means none) and the task's work_flag allows it.
        if (live_target()) {
            drop_target2();
            set_state(state_goto);
        } else if (x != -1.0f && y != -1.0f && task && task->work_flag) {
            set_state(state_move);
        } else {
            stop_here();
        }
    } else if (r >= 3 && r <= 5) {
        timer = -3.0f;
        reset_move_state();
    }
    return 0;
}

uint8_t MORAK_Action_Herd_Harvest::update() {
    if (!unit) return 3;
    drop_gone_targets();
    if (const VOK_Static_Object* t = live_target()) {
        const VOK_Static_Object* c = t->get_container();
        // A target held inside another object cannot be worked, but one contained in this unit is
        // kept.
        if (c && c != unit) drop_target();
    }
    // Read again because the target may just have been dropped above.
    VOK_Static_Object* t = live_target();
    switch (state) {
    case state_done:
        return 1;
    case state_search:
        // Nothing is looked for here: notification 514 goes out each time the wait ends, and the
        // action stays in this state until something outside redirects it.
        if (wait_over()) {
            timer = -10.0f;
            notify_unit(514, activity, task ? task->target_type_id : -1, 0);
        }
        return 0;
    case state_goto: {
        // A target of another owner that has left the recorded point and is out of sight may not
        // be followed. Once it is dropped, entering state_goto finds no target and turns into
        // state_failed.
        if (t && t->owner != unit->owner && (t->x != x || t->y != y) &&
            !sees(owner(), static_cast<int>(t->x), static_cast<int>(t->y))) {
            drop_target();
            set_state(state_goto);
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1)
            set_state(state_work);
        else if (r == 3)
            set_state(is_computer() ? state_failed : state_search);
        else if (r == 4 || r == 5) {
            // Without the target, the unit still walks to where it was last recorded and searches
            // from there.
            drop_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_work: {
        if (!t) {
            set_state(state_search);
            return 0;
        }
        VOK_Moving_Object* m = mover();
        // Work waits until the turn is complete, so several updates may pass here.
        if (m && !m->turn_towards(t, t->x, t->y)) return 0;
        if (!(t->resource_amount > 0.0f) && !keeps_working(t)) {
            drop_target();
            set_state(state_search);
        } else {
            set_state(state_herd);
        }
        return 0;
    }
    case state_herd:
        if (!t) {
            set_state(carries() ? state_return : state_search);
            return 0;
        }
        take_over_around();
        // While the animal still belongs to someone else the state stays, and the takeover is
        // tried again next update.
        if (t->owner == unit->owner) set_state(state_work2);
        return 0;
    case state_work2:
        if (!t) {
            set_state(carries() ? state_return : state_search);
            return 0;
        }
        // Ownership can change during harvesting, so it is checked before each portion and the
        // animal is taken over again if needed.
        if (t->owner != unit->owner) {
            set_state(state_herd);
            return 0;
        }
        // The animal can wander; more than 1 away on either axis sends the unit walking after it
        // again.
        if (std::fabs(t->x - unit->x) > 1.0f || std::fabs(t->y - unit->y) > 1.0f) {
            set_state(state_goto);
            return 0;
        }
        return harvest();
    case state_return:
        return update_return();
    case state_move:
    case state_move_no_search: {
        const uint8_t r = subactions->update();
        if (r == 1 || r == 5) {
            // The two move states differ only here: one searches on arrival, the other stops.
            if (state == state_move)
                set_state(state_search);
            else
                stop_here();
        } else if (r == 3) {
            set_state(is_computer() ? state_failed : state_search);
        } else if (r == 4) {
            drop_target();
            // Entering the same state again pushes a new movement to the same point.
            set_state(state);
        }
        return 0;
    }
    case state_failed:
        notify_unit(505, activity, 0, 0);
        // Leaves state_failed at once, so each failure sends notification 505 a single time.
        stop_here();
        return 3;
    default:
        return 0;
    }
}
