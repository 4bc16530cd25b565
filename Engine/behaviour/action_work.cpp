/*
 * Drives a unit through repeated trips: it goes to a target, takes resource until it is full or
 * the target runs out, carries the load to a drop site, credits the owner and goes back. set_state
 * clears the old sub-actions, pushes the move a state needs and picks the sprite; update then runs
 * that move and chooses the next state from its result. target is what is worked on and target2
 * the drop site, while x, y, z keep the place to go to when there is no target. Orders come in
 * through redirect and redirect_move, which may replace either target. Some calls end in the unit
 * getting other actions, after which this object must not be touched.
 */
#include "Engine/behaviour/action_work.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/content_ids.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"

#include <cmath>

namespace {

// Stands for an endless spot time. The loading constructor rejects infinity, so an infinite time
// could be saved but not read back.
constexpr float work_largest_float = 3.4028235e38f;
// Master id of the target that renew_target can place again at the position it had.
constexpr int16_t renewable_type = 50;
// A unit in a wait-enter state goes on once a sub-action of this type is present; set_state itself
// pushes only moves.
constexpr int16_t enter_action_type = 3;

bool finite(float v) {
    return std::isfinite(v);
}

} // namespace

// ---- construction ----

VOK_Action_Work::VOK_Action_Work(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                 VOK_Static_Object* object)
    : VOK_Action(acting_unit) {
    type = action_type;
    task = work_task;
    set_target(object);
    if (object) {
        x = object->x;
        y = object->y;
        z = object->z;
        target_class = object->master ? object->master->object_class : -1;
        // The position is kept apart from x, y, z, because those change with later orders while a
        // renewal needs the place of the object itself.
        if (object->get_master_id() == renewable_type) {
            renew_x = object->x;
            renew_y = object->y;
        }
    }
    // With four spots the first three visits only pass time, and the resource is taken at the
    // fourth.
    if (task && target_class == 7) {
        spots = 4;
        // Must follow the assignment of task, as the result is 0 without one.
        spot_time = compute_spot_time();
    }
}

// Work at a place with no target yet: activate then enters the search state whatever its flag.
VOK_Action_Work::VOK_Action_Work(VOK_Static_Object* acting_unit, VOK_Task* work_task, float at_x, float at_y,
                                 float at_z)
    : VOK_Action(acting_unit) {
    type = action_type;
    task = work_task;
    x = at_x;
    y = at_y;
    z = at_z;
}

// Reads the fields in exactly the order save writes them, after the base record. A change to one
// needs the same change in the other.
VOK_Action_Work::VOK_Action_Work(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
    target_class = in.i32();
    spots = in.u8();
    spots_done = in.u8();
    spot_time = in.f32();
    spot_timer = in.f32();
    spot_x = in.u8();
    spot_y = in.u8();
    renew_x = in.f32();
    renew_y = in.f32();
    // A spot timer that is not a number would never compare as reaching spot_time, and the unit
    // would stay at its spot for good.
    if (!finite(spot_time) || !finite(spot_timer) || !finite(renew_x) || !finite(renew_y))
        in.fail("work: a spot time or renewal position is not finite");
    // renew is not in the record; it is derived from the state, being 1 while taking the resource
    // or carrying it home.
    renew = state == state_work2 || state == state_return ? 1 : 0;
}

void VOK_Action_Work::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(target_class);
    out.u8(spots);
    out.u8(spots_done);
    out.f32(spot_time);
    out.f32(spot_timer);
    out.u8(spot_x);
    out.u8(spot_y);
    out.f32(renew_x);
    out.f32(renew_y);
}

// A quarter of the time a full load takes, scaled by the owner's rate attribute if the task names
// one. With capacity 10, work rates 0.5 and 1 and no attribute this is 10 / 0.5 * 0.25 = 5
// seconds.
float VOK_Action_Work::compute_spot_time() const {
    const VOK_Master_Action_Object* am = action_master();
    if (!task || !am) return 0.0f;
    float m = 1.0f;
    if (task->rate_attribute != -1 && unit->owner) {
        float v = 0.0f;
        if (unit->owner->get_attribute(task->rate_attribute, &v)) m = v;
    }
    const float t = m * capacity() / (am->work_rate * task->work_rate) * 0.25f;
    // A worker without a work rate never finishes a spot; the time stays a number a save can hold.
    return finite(t) ? t : work_largest_float;
}

// ---- what the action reads of its unit, owner and game ----

const VOK_Master_Action_Object* VOK_Action_Work::action_master() const {
    return unit && unit->master ? unit->master->as_action() : nullptr;
}

// Null for a unit that is not a moving object, so callers test the result before turning or
// stopping it.
VOK_Moving_Object* VOK_Action_Work::mover() const {
    return dynamic_cast<VOK_Moving_Object*>(unit);
}

VOK_Action_Object* VOK_Action_Work::actor() const {
    return dynamic_cast<VOK_Action_Object*>(unit);
}

// Without a world no time passes: the waits stand still instead of ending.
float VOK_Action_Work::tick_seconds() const {
    const VOK_Game_World* w = world();
    return w ? w->get_tick_seconds() : 0.0f;
}

float VOK_Action_Work::capacity() const {
    return unit && unit->master ? static_cast<float>(unit->master->resource_capacity) : 0.0f;
}

// Any load counts here, whatever its type; loaded also wants the type the task gathers and a
// sprite for carrying it.
bool VOK_Action_Work::carries() const {
    return unit && unit->resource_amount > 0.0f;
}

bool VOK_Action_Work::loaded() const {
    return task && task->carry_sprite && task->resource_in != -1 &&
           unit->resource_type == task->resource_in && unit->resource_amount > 0.0f;
}

bool VOK_Action_Work::is_computer() const {
    return unit->owner && unit->owner->is_computer_player();
}

bool VOK_Action_Work::computer_with_transports() const {
    return is_computer() && (unit->owner->class_counts[17] > 0 || unit->owner->class_counts[59] > 0);
}

// Nonzero skips the timed spots and lets one update take as much as the unit can hold.
int VOK_Action_Work::instant_work() const {
    const VOK_Game_World* w = world();
    return w && w->services ? w->services->instant_work() : 0;
}

// Objects of type code 80 are judged by their proxy object when they have one; anything else, null
// included, comes back unchanged.
VOK_Static_Object* VOK_Action_Work::stand_in(VOK_Static_Object* object) {
    if (object && object->type_code == 80)
        if (VOK_Static_Object* proxy = object->get_proxy_object()) return proxy;
    return object;
}

bool VOK_Action_Work::is_drop_site_type(const VOK_Static_Object* object) const {
    const VOK_Master_Action_Object* am = action_master();
    if (!am || !object || !object->master) return false;
    const int id = object->get_master_id();
    // An unset drop site is -1, so an object with id -1 must be ruled out first or it would match.
    return id != -1 && (id == am->drop_site_1 || id == am->drop_site_2);
}

bool VOK_Action_Work::is_own_drop_site(VOK_Static_Object* object) const {
    return object && object->owner == unit->owner && is_drop_site_type(stand_in(object));
}

// Units for which running out of work leads to the finished state, with its short wait and
// possible renewal, instead of a search. Id 13 belongs here only while its target class is 7.
bool VOK_Action_Work::finishes_at_target() const {
    const int id = unit->get_master_id();
    return id == 259 || id == 214 || (id == 13 && target_class == 7);
}

// ---- sprites, sounds and notices ----

VOK_Sprite* VOK_Action_Work::task_sprite(VOK_Sprite* shown) const {
    if (!shown) return nullptr;
    const int c = unit->get_object_class();
    // Other classes use the sprite as it is, without a colour offset.
    if (c != object_class_worker && c != object_class_boat) return shown;
    // These classes show the sprite of their colour: the task sprite's id plus the colour number.
    const VOK_Game_World* w = world();
    return w && w->sprites ? w->sprites->get(shown->id + unit->get_color()) : nullptr;
}

VOK_Sprite* VOK_Action_Work::travel_sprite() const {
    if (!task) return nullptr;
    return task_sprite(loaded() ? task->carry_sprite : task->move_sprite);
}

VOK_Sprite* VOK_Action_Work::spot_sprite() const {
    return task ? task_sprite(task->move_sprite) : nullptr;
}

VOK_Sprite* VOK_Action_Work::resting_sprite() const {
    // None is the master's standing sprite.
    return loaded() ? task_sprite(task->carry_sprite) : nullptr;
}

void VOK_Action_Work::show(VOK_Sprite* shown) const {
    unit->set_sprite(shown);
}

namespace {

void play_at(const VOK_Static_Object* unit, VOK_Sound* sound) {
    int32_t pan = 0, volume = 0;
    if (sound && unit->sound_position(&pan, &volume)) sound->play(1, pan, volume, unit->get_color(), -1);
}

} // namespace

void VOK_Action_Work::notify_unit(int32_t code, int32_t value1, int32_t value2) const {
    unit->notify(unit->id, unit->id, code, activity_work, value1, value2);
}

// The first search passes the unit along and runs only for units that ask for it. When it finds
// nothing, the second search runs without the unit, so a site may still be returned.
VOK_Static_Object* VOK_Action_Work::find_drop_site() const {
    const VOK_Master_Action_Object* am = action_master();
    if (!am || am->drop_site_1 == -1 || !unit->owner || !unit->owner->objects) return nullptr;
    const VOK_Object_List& list = *unit->owner->objects;
    if (unit->needs_reachable_drop_site())
        if (VOK_Static_Object* o =
                list.find_nearest_reachable(am->drop_site_1, am->drop_site_2, unit->x, unit->y, 1, 2, unit))
            return o;
    return list.find_nearest_reachable(am->drop_site_1, am->drop_site_2, unit->x, unit->y, 1, 2, nullptr);
}

// Gives the id of the current drop site or of the nearest one found. Without a result, -1 means
// the unit's type has no drop site and 0 means that none was found.
int32_t VOK_Action_Work::drop_site_for_notice() const {
    if (const VOK_Static_Object* d = live_target2()) return d->id;
    const VOK_Master_Action_Object* am = action_master();
    if (!am || am->drop_site_1 == -1) return -1;
    if (!unit->owner || !unit->owner->objects) return 0;
    const VOK_Static_Object* o = unit->owner->objects->find_nearest_reachable(
        am->drop_site_1, am->drop_site_2, unit->x, unit->y, 1, 2, unit);
    return o ? o->id : 0;
}

// ---- small steps ----

void VOK_Action_Work::release_target() {
    set_target(nullptr);
    // update looks at the id as well as the pointer, so -1 keeps it from looking up the old target
    // again.
    target_id = -1;
}

void VOK_Action_Work::clear_point() {
    // -1 marks that there is no point; go_on_without_target tests x and y for it.
    x = y = z = -1.0f;
}

void VOK_Action_Work::push_move(VOK_Static_Object* object, float to_x, float to_y, float to_z,
                                VOK_Sprite* shown) {
    const float range = task ? task->work_range : 0.0f;
    std::unique_ptr<VOK_Action> m;
    if (object)
        m = std::make_unique<VOK_Action_Move>(unit, object, range, shown);
    else
        m = std::make_unique<VOK_Action_Move>(unit, to_x, to_y, to_z, range, shown);
    // Marked before the push, so that a move that ends at its activation leaves the sprite alone.
    m->set_sub_action_flag(1);
    // This calls back into set_state, which may itself be running: after push_move the state can
    // already be failed, so callers must not assume the state they set.
    if (!push_sub_action(std::move(m), 0)) set_state(state_failed);
}

// Picks a random tile of the target's footprint and walks there. With x = 10.5 and a size of 1, x0
// is 9 and wx is 2, so column 9 or 10 is drawn. Up to ten tries look for a tile other than the
// last spot; a footprint of one tile just repeats it.
void VOK_Action_Work::choose_spot() {
    const VOK_Static_Object* t = live_target();
    const float rx = t ? t->get_size_x() : 0.0f, ry = t ? t->get_size_y() : 0.0f;
    const int x0 = static_cast<int>(x - rx), y0 = static_cast<int>(y - ry);
    int wx = static_cast<int>(rx + rx), wy = static_cast<int>(ry + ry);
    // A footprint under a tile wide has one column (row) of spots; the draws stay where they are.
    if (wx < 1) wx = 1;
    // Without this a size of 0 would make the remainder in the loop divide by zero.
    if (wy < 1) wy = 1;
    int sx = x0, sy = y0;
    for (int i = 0; i < 10; ++i) {
        sx = x0 + VOK_Random::next() % wx;
        sy = y0 + VOK_Random::next() % wy;
        if (sx != spot_x || sy != spot_y) break;
    }
    spot_x = static_cast<uint8_t>(sx);
    spot_y = static_cast<uint8_t>(sy);
    // The move gets a point and not the target, so that the unit goes to the chosen tile. z was
    // copied from the target when the goto state was entered.
    push_move(nullptr, static_cast<float>(sx), static_cast<float>(sy), z, spot_sprite());
}

void VOK_Action_Work::stop() {
    set_state(finishes_at_target() ? state_finished : uint8_t{state_search});
}

// A partial load is still brought home before the unit stops.
void VOK_Action_Work::return_or_stop() {
    if (carries())
        set_state(state_return);
    else
        stop();
}

// With a known point the unit walks back there and searches on arrival. Without one a computer
// player's action ends, while any other unit waits for orders.
void VOK_Action_Work::go_on_without_target() {
    if (x != -1.0f && y != -1.0f)
        set_state(finishes_at_target() ? state_finished : uint8_t{state_move});
    else
        set_state(is_computer() ? state_done : state_wait);
}

// Timers count up from a negative value to 0: -1 with ticks of 250 ms is over at the fourth call.
// A timer already at 0 or above is over at once.
bool VOK_Action_Work::wait_over() {
    if (timer < 0.0f) timer += tick_seconds();
    // Ends at 0 too: fixed ticks of 125, 250 or 500 ms land on it exactly.
    return timer >= 0.0f;
}

// ---- activation and states ----

void VOK_Action_Work::activate(int flag) {
    if (!unit) return;
    // A unit carries one type at a time, so a load of another type is lost here.
    if (task && unit->resource_type != task->resource_in) unit->set_resource(task->resource_in, 0.0f);
    VOK_Static_Object* t = live_target();
    // A target of this class that is already held more than once is given up, and the unit
    // searches once it has reached the place.
    if (t && target_class == 7 && t->target_holds > 1) {
        set_state(state_move);
        release_target();
        return;
    }
    if (flag == 0 || !t) {
        set_state(state_search);
        return;
    }
    // An order onto the owner's own drop site with a load means delivery, not work. The point is
    // cleared so that the unit does not walk back to the site afterwards as if it were a work
    // place.
    if (is_own_drop_site(t) && carries()) {
        set_target2(t);
        release_target();
        clear_point();
        set_state(state_return);
        return;
    }
    set_state(state_goto);
}

// May call itself when a state cannot be entered, so the final state can differ from the one asked
// for. Entering the current state again is meaningful: it starts a new move.
void VOK_Action_Work::set_state(uint8_t new_state) {
    // The entering states run the enter sub-action that is already present, so clearing here would
    // remove the very thing they wait for.
    if (new_state != state_entering && new_state != state_entering_home) subactions->clear();
    state = new_state;
    if (!unit) return;
    switch (new_state) {
    case state_done:
    case state_failed:
    case state_invalidated:
        timer = 0.0f;
        show(resting_sprite());
        break;
    case state_wait:
        timer = 0.0f;
        show(resting_sprite());
        release_target();
        set_target2(nullptr);
        clear_point();
        break;
    case state_search:
    case state_finished: {
        const int32_t d = drop_site_for_notice();
        // Searching repeats its notice every ten seconds; the finished state lasts one second
        // before update moves on.
        timer = new_state == state_search ? -10.0f : -1.0f;
        show(resting_sprite());
        notify_unit(ai_notice_no_path, target_class, d);
        break;
    }
    case state_wait_enter:
    case state_wait_enter_home:
        show(resting_sprite());
        break;
    case state_goto: {
        timer = 0.0f;
        VOK_Static_Object* t = live_target();
        if (!t) {
            set_state(state_failed);
            break;
        }
        x = t->x;
        y = t->y;
        z = t->z;
        const int c = t->get_object_class();
        // Where the owner is a computer player with transports, a target in another zone makes the
        // unit wait to be carried instead of walking. Targets of these three classes are exempt.
        if (computer_with_transports() && c != 23 && c != 24 && c != 25 &&
            unit->zone_at(static_cast<int>(t->x), static_cast<int>(t->y)) != unit->own_zone()) {
            set_state(state_wait_enter);
            break;
        }
        if (spots <= 1 || instant_work())
            push_move(t, 0.0f, 0.0f, 0.0f, travel_sprite());
        else
            choose_spot();
        break;
    }
    case state_work: {
        VOK_Static_Object* t = live_target();
        if (t && t->get_object_class() == 7 && t->owner != unit->owner) {
            const VOK_Game_World* w = world();
            const int game_type = w && w->services ? w->services->game_type() : 0;
            // Another owner's target is taken over unless the game type is 6 and the target is
            // held. If its take-over value is not above 0 the action ends, and where the condition
            // fails the work goes on without a change of owner.
            if (game_type != 6 || t->target_holds == 0) {
                if (t->take_over_value() > 0.0f) {
                    t->change_owner(unit->owner);
                } else {
                    set_state(state_done);
                    break;
                }
            }
        }
        timer = 0.0f;
        show(spots_done < spots && spots > 0 ? spot_sprite() : travel_sprite());
        break;
    }
    case state_work2:
        // From now on the finished state leads to a renewal instead of a plain wait; redirect sets
        // it back to 0.
        renew = 1;
        timer = 0.0f;
        if (task && unit->resource_type != task->resource_in) unit->set_resource(task->resource_in, 0.0f);
        show(task ? task_sprite(task->work_sprite) : nullptr);
        if (task) play_at(unit, task->work_sound);
        break;
    case state_return:
        // The next trip starts again at the first spot.
        spots_done = 0;
        if (carries()) {
            // A drop site that is still alive is kept; the search runs only when there is none.
            VOK_Static_Object* d = live_target2();
            if (!d) {
                d = find_drop_site();
                if (d) set_target2(d);
            }
            if (d && computer_with_transports() &&
                unit->zone_at(static_cast<int>(d->x), static_cast<int>(d->y)) != unit->own_zone()) {
                set_state(state_wait_enter_home);
                break;
            }
            if (d) {
                push_move(d, 0.0f, 0.0f, 0.0f, travel_sprite());
            } else {
                notify_unit(ai_notice_work_ended, 0, 0);
                set_state(state_failed);
            }
        } else {
            // Nothing to deliver: a target that has run dry is dropped, unless this unit can work
            // on it without a resource.
            const VOK_Static_Object* t = live_target();
            if (t && !(t->resource_amount > 0.0f) && !unit->works_without_resource(t->get_master_id()))
                release_target();
            set_state(state_search);
        }
        break;
    case state_move:
    case state_move_no_search:
    case state_renew:
        timer = 0.0f;
        // The three states share the same walk and differ only in what update does on arrival.
        push_move(nullptr, x, y, z, travel_sprite());
        break;
    default:
        break;
    }
}

// ---- orders offered to the action ----

int VOK_Action_Work::handle_stop() {
    set_state(state_wait);
    return 1;
}

int VOK_Action_Work::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    // The object and its proxy are both tested, since either may carry the drop site's type.
    const VOK_Static_Object* proxy = object ? object->get_proxy_object() : nullptr;
    if (object && object->owner == unit->owner && (is_drop_site_type(object) || is_drop_site_type(proxy)) &&
        carries()) {
        // Already on the way there: setting the state again would throw away the move and start it
        // anew.
        if (object == live_target2() && state == state_return) return 1;
        release_target();
        clear_point();
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    x = to_x;
    y = to_y;
    z = to_z;
    release_target();
    // Arriving in this state does not start a search, unlike state_move, so the unit stays where
    // it was sent.
    set_state(state_move_no_search);
    return 1;
}

int VOK_Action_Work::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    renew = 0;
    if (!object) {
        x = to_x;
        y = to_y;
        z = to_z;
        release_target();
        set_state(state_move_no_search);
        return 1;
    }
    // Repeating the order for the current target leaves the running walk or work undisturbed.
    if (object == live_target() && (state == state_goto || state == state_work || state == state_work2 ||
                                    state == state_move || state == state_move_no_search))
        return 1;
    VOK_Static_Object* taken = object;
    if (object->type_code == 80) {
        taken = stand_in(object);
        if (taken->state < 2 && taken->owner == unit->owner) {
            // An unfinished building of the owner: the unit's list gives way to what the unit does with
            // it. Clearing the list deletes this action (after its update when it is running): only
            // locals are used from here on.
            VOK_Action_Object* a = actor();
            if (!a || !a->get_action_list()) return 0;
            a->get_action_list()->clear();
            a->act_on(taken, taken->x, taken->y, taken->z, 1, 0.0f, -1);
            return 1;
        }
        // Any other object of type code 80 is refused, and 0 tells the caller that the order was
        // not taken.
        if (taken->get_master_id() != renewable_type) return 0;
    }
    if (taken->owner == unit->owner && is_drop_site_type(taken) && carries()) {
        timer = 0.0f;
        release_target();
        clear_point();
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    set_target(taken);
    x = taken->x;
    y = taken->y;
    z = taken->z;
    target_class = taken->master ? taken->master->object_class : -1;
    if (taken->get_master_id() == renewable_type) {
        renew_x = taken->x;
        renew_y = taken->y;
        if (task) {
            spots = 4;
            spots_done = 0;
            spot_timer = 0.0f;
            spot_time = compute_spot_time();
        }
    }
    // Forgetting the drop site makes the next return look for the one nearest to the new target.
    set_target2(nullptr);
    set_state(state_goto);
    return 1;
}

// ---- the update ----

uint8_t VOK_Action_Work::update_contained() {
    release_dead_targets();
    // Riding: the enter sub-action has done its part.
    if (state == state_entering) set_state(state_riding);
    // update leaves both riding states as soon as the unit has no container any more.
    if (state == state_entering_home) set_state(state_riding_home);
    return 0;
}

// Returns 0 while the action goes on, 1 when it is done and 3 when it failed or has no unit.
uint8_t VOK_Action_Work::update() {
    if (!unit) return 3;
    // Targets: an id that no longer finds its object lets go of it without touching it.
    if (target || target_id != -1) {
        VOK_Static_Object* t = live_target();
        if (!t) {
            release_target();
        } else if (t->state >= 7) {
            // Objects in state 7 or above count as gone. One that blocks renewal also sets renew_x
            // to -1, which turns renewal off in renew_target.
            if (t->get_master_id() == renewable_type && t->blocks_renewal()) renew_x = -1.0f;
            release_target();
        }
    }
    if (target2 || target2_id != -1) {
        const VOK_Static_Object* d = live_target2();
        if (!d || d->state >= 7) {
            set_target2(nullptr);
            target2_id = -1;
        }
    }
    switch (state) {
    case state_done:
        return 1;
    case state_search:
        if (wait_over()) {
            // A searching worker reminds its unit AI every 10 seconds.
            timer = -10.0f;
            notify_unit(ai_notice_no_path, target_class, drop_site_for_notice());
        }
        return 0;
    case state_finished:
        if (wait_over()) set_state(renew ? state_renew : uint8_t{state_wait});
        return 0;
    case state_goto: {
        if (!live_target()) {
            return_or_stop();
            return 0;
        }
        // A negative timer is the pause after a blocked walk. When it ends, a target with several
        // spots is approached again at a newly drawn spot; otherwise the unit walks to the last
        // position and searches there.
        if (timer < 0.0f) {
            timer += tick_seconds();
            if (timer >= 0.0f) {
                timer = 0.0f;
                set_state(spots > 1 ? state_goto : state_move);
            }
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1) {
            set_state(state_work);
        } else if (r == 3) {
            if (is_computer()) {
                set_state(state_failed);
            } else {
                // Try again in 3 seconds.
                timer = -3.0f;
                if (VOK_Moving_Object* m = mover()) m->clear_speed();
            }
        } else if (r == 4 || r == 5) {
            // The target is given up, but x, y, z still hold its last position, so the unit goes
            // there and searches.
            release_target();
            set_state(state_move);
        }
        return 0;
    }
    case state_work: {
        VOK_Static_Object* t = live_target();
        if (!t) {
            return_or_stop();
            return 0;
        }
        const int id = t->get_master_id();
        // These two types are worked on only when finished and held no more than once: an
        // unfinished one sends the unit searching, a crowded one ends in the finished state.
        if (id == renewable_type || id == 199) {
            if (t->state < 2) {
                set_state(state_search);
                return 0;
            }
            if (t->target_holds > 1) {
                set_state(state_finished);
                return 0;
            }
        }
        // Work begins only in the update in which the unit faces the target; until then this step
        // repeats.
        if (VOK_Moving_Object* m = mover())
            if (!m->turn_towards(t, t->x, t->y)) return 0;
        if (t->resource_amount > 0.0f || unit->works_without_resource(id)) {
            set_state(state_work2);
            // Each visit to a spot starts its own time.
            spot_timer = 0.0f;
        } else {
            release_target();
            return_or_stop();
        }
        return 0;
    }
    case state_work2: {
        VOK_Static_Object* t = live_target();
        if (!t) {
            return_or_stop();
            return 0;
        }
        return take_resource(t);
    }
    case state_return: {
        // After a blocked walk home the return state is entered again, which finds a drop site if
        // the old one is gone and pushes a new move.
        if (timer < 0.0f) {
            timer += tick_seconds();
            if (timer >= 0.0f) {
                timer = 0.0f;
                set_state(state_return);
            }
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 3 || r == 4 || r == 5) {
            timer = -3.0f;
            if (VOK_Moving_Object* m = mover()) m->clear_speed();
        } else if (r == 1) {
            return deliver();
        }
        return 0;
    }
    case state_move:
    case state_move_no_search:
    case state_renew: {
        const uint8_t r = subactions->update();
        // Failure is handled together with arrival, so a blocked renewal walk still tries to place
        // the new object.
        if (r == 1 || r == 5 || r == 3) {
            // A renewal hands the unit to the new object: this action may be gone.
            if (state == state_renew && renew_target()) return 0;
            if (r == 3 && is_computer())
                set_state(state_failed);
            else if (state == state_move)
                set_state(state_search);
            else if (r == 3)
                set_state(state_wait);
            else
                set_state(is_computer() ? state_done : state_wait);
        } else if (r == 4) {
            release_target();
            // Entering the same state again starts a fresh move to the same point.
            set_state(state);
        }
        return 0;
    }
    case state_failed:
        notify_unit(ai_notice_failed, 0, 0);
        set_state(is_computer() ? state_done : state_wait);
        // The state has already been changed to done or wait, so failure is reported to the caller
        // only once.
        return 3;
    case state_wait_enter:
    case state_wait_enter_home:
        // Relies on each entering state being numbered one above its wait state; the enumeration
        // must keep that order.
        if (has_sub_action_type(enter_action_type)) set_state(static_cast<uint8_t>(state + 1));
        return 0;
    case state_entering:
    case state_entering_home: {
        const uint8_t r = subactions->update();
        if (r == 3 || r == 4 || r == 5)
            set_state(state == state_entering ? state_wait_enter : state_wait_enter_home);
        // A unit that is aboard counts as riding even if the sub-action reported a failure. The
        // lines above may already have set the wait state, so both states are tested.
        if (unit->get_container())
            set_state(state == state_entering || state == state_wait_enter ? state_riding
                                                                           : state_riding_home);
        return 0;
    }
    case state_riding:
        // Goes on from where the unit was set down; if the target is still in another zone, a
        // computer player's unit waits for transport again.
        if (!unit->get_container()) set_state(state_goto);
        return 0;
    case state_riding_home:
        if (!unit->get_container()) set_state(state_return);
        return 0;
    default:
        return 0;
    }
}

uint8_t VOK_Action_Work::take_resource(VOK_Static_Object* t) {
    const float dt = tick_seconds();
    const int instant = instant_work();
    // A class 7 target: time at each spot but the last, then the next spot.
    if (spots > 1 && spots_done + 1 < spots && !instant) {
        spot_timer += dt;
        if (spot_timer >= spot_time) {
            ++spots_done;
            set_state(state_goto);
        }
        return 0;
    }
    const VOK_Master_Action_Object* am = action_master();
    float a = dt * (am ? am->work_rate : 0.0f) * (task ? task->work_rate : 0.0f);
    if (instant) a = t->resource_amount;
    // a is what leaves the target, before the owner's multiplier m; the unit gains a * m.
    if (a > t->resource_amount) a = t->resource_amount;
    float m = 1.0f;
    if (task && task->rate_attribute != -1 && unit->owner) {
        float v = 0.0f;
        // Only a value above 0 is used, because m is a divisor below.
        if (unit->owner->get_attribute(task->rate_attribute, &v) && v > 0.0f) m = v;
    }
    const float c = capacity();
    const float g = a * m + unit->resource_amount;
    float gain = 0.0f;
    if (g > c) {
        // Only as much is taken as fits. With a = 2, m = 1.5, a load of 9 and capacity 10, g is 12
        // and e is 2: the target loses 2 - 2 / 1.5 = 0.67 and the unit gains 3 - 2 = 1.
        const float e = g - c;
        t->add_resource(-(a - e / m), 1, 0);
        gain = a * m - e;
    } else {
        t->add_resource(-a, 1, 0);
        gain = a * m;
    }
    const float rest = t->resource_amount;
    // A remainder too small to be worth a trip goes to the unit with 0.01 on top: a rest of 0.05
    // adds 0.06. The test for a full load below also holds when this ends slightly above capacity.
    if (rest > 0.0f && rest < 0.1f) {
        t->add_resource(0.0f, 0, 0);
        gain += rest + 0.01f;
    }
    unit->add_resource(gain, 1, 0);
    const float short_of = c - unit->resource_amount;
    // Tops up a load that is almost full: at 9.95 of 10 the missing 0.05 is moved over if the
    // target still has it.
    if (short_of > 0.0f && short_of <= 0.1f && t->resource_amount >= short_of) {
        t->add_resource(-short_of, 1, 0);
        unit->add_resource(short_of, 1, 0);
    }
    // Within 0.1 of capacity counts as full, so rounding cannot keep the unit working for a
    // sliver.
    if (c - unit->resource_amount <= 0.1f) {
        set_state(state_return);
        return 0;
    }
    // The target is empty, so the unit goes home with what it has; if that is nothing, the return
    // state turns into a search.
    if (!(t->resource_amount > 0.0f) && !unit->works_without_resource(t->get_master_id()))
        set_state(state_return);
    return 0;
}

uint8_t VOK_Action_Work::deliver() {
    VOK_Static_Object* d = live_target2();
    if (!d) {
        set_state(state_return);
        return 0;
    }
    // The move can end short of the site. The load is then kept and the walk is tried again after
    // three seconds.
    if (unit->distance_to(d) > 1.0f) {
        timer = -3.0f;
        if (VOK_Moving_Object* m = mover()) m->clear_speed();
        return 0;
    }
    if (task) play_at(unit, task->finish_sound);
    // The task may credit a different type from the one carried; -1 means the carried type.
    const int kind = task && task->resource_out != -1 ? task->resource_out : unit->resource_type;
    const float load = unit->resource_amount;
    if (VOK_Player* p = unit->owner) {
        p->add_attribute(kind, load);
        // The notice gets whole units: for a load of 9.95 it says 9, while the player is credited
        // 9.95.
        p->note_resource_delivered(unit->id, kind, static_cast<int>(load));
    }
    unit->set_resource(-1, 0.0f);
    if (live_target()) {
        // The next trip chooses its drop site anew.
        set_target2(nullptr);
        set_state(state_goto);
        return 0;
    }
    if (UnitAIModule* ai = unit->get_unit_ai()) {
        int32_t kind_wanted = ai->get_target_kind();
        // The kind to look for is the unit AI's current one, then its previous one, and last the
        // class of this action's own target.
        if (kind_wanted == -1) kind_wanted = ai->get_previous_target_kind();
        if (kind_wanted == -1) kind_wanted = target_class;
        const int32_t list_index = ai->target_type_for_kind(kind_wanted);
        if (list_index != -1) {
            const int32_t found = ai->find_target(list_index, d->id, -1, nullptr);
            if (found != -1) {
                // The redirect may hand the unit to another action: this one may be gone after it.
                if (VOK_Static_Object* o = look_up(found)) redirect(o, o->x, o->y, o->z);
                return 0;
            }
        }
    }
    go_on_without_target();
    return 0;
}

int VOK_Action_Work::renew_target() {
    VOK_Player* p = unit->owner;
    // A renewal needs a known position, prepaid stock and a placement check that returns 0.
    if (p && renew_x != -1.0f && p->get_prepaid_stock() > 0 &&
        p->can_place_object(renewable_type, renew_x, renew_y, 0, 1, 0, 1) == 0) {
        // Local copies, so that nothing after the order reads members of an action that is being
        // replaced.
        const float rx = renew_x, ry = renew_y, rz = z;
        VOK_Action_Object* a = actor();
        if (VOK_Static_Object* o = p->make_object(renewable_type, rx, ry, rz, 0)) {
            // The stock is reduced only once the object exists, so a failed placement costs
            // nothing.
            p->take_prepaid_stock();
            unit->clear_id_list();
            if (a) {
                // Replaces the unit's actions: this one is deleted (after its update) from here on.
                a->order_default(o, rx, ry, rz);
                return 1;
            }
        }
    }
    // With no new order given, the player is told, but only if a renewal position was known.
    if (renew_x != -1.0f) {
        const VOK_Game_World* w = world();
        if (w && w->services && p) w->services->notify(127, p->number, unit->id, 0, 0);
    }
    return 0;
}
