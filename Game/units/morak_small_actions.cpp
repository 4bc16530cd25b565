/*
 * Runs five unit and building actions as state machines driven by the game tick. activate() picks
 * the first state, set_state() does the work of entering one (starting a walk, showing a sprite,
 * setting the timer), and update() advances the current state and returns 0 while the action goes
 * on, 1 when it is done and 3 when it failed or has no unit. The two walking actions push a move
 * onto subactions and read its result: 1 is arrival, 3 to 5 are failures. They look their targets
 * up again through live_target(), because an object can vanish between ticks.
 */
#include "Game/units/morak_small_actions.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/morak_action_support.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"

#include <algorithm>

namespace ma = morak_actions;

// ---- capture and carry ----

MORAK_Action_Capture_Carry::MORAK_Action_Capture_Carry(VOK_Static_Object* acting_unit,
                                                       VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, nullptr, -1.0f, -1.0f, -1.0f) {
    if (object) set_target(object);
}

MORAK_Action_Capture_Carry::MORAK_Action_Capture_Carry(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {}

// The resource type is the mark, not the contents: code that takes a captive in or lets it go has
// to set or clear the resource as well, or the states below misjudge the unit.
bool MORAK_Action_Capture_Carry::carries_captive() const {
    return unit && unit->resource_type == captive_resource;
}

// An annex is judged by the building it belongs to, so an order on an annex of a type 109 building
// counts as an order on that building. The owner test is made on the object itself.
bool MORAK_Action_Capture_Carry::is_home(const VOK_Static_Object* o) const {
    if (!o || !unit || o->owner != unit->owner) return false;
    const VOK_Static_Object* head = o->annex_parent ? o->annex_parent : o;
    return head->get_master_id() == 109;
}

VOK_Sprite* MORAK_Action_Capture_Carry::standing() const {
    return unit->master ? unit->master->get_standing_sprite(unit) : nullptr;
}

VOK_Sprite* MORAK_Action_Capture_Carry::walking() const {
    const auto* m = unit->master ? dynamic_cast<const VOK_Master_Moving_Object*>(unit->master) : nullptr;
    return m ? m->get_move_sprite_1(unit) : nullptr;
}

VOK_Sprite* MORAK_Action_Capture_Carry::attacking() const {
    const auto* m = unit->master ? dynamic_cast<const VOK_Master_Combat_Object*>(unit->master) : nullptr;
    return m ? m->get_attack_sprite(unit) : nullptr;
}

// Whether the unit's current looping sprite has played through once; a still sprite, or one the unit
// does not show, counts as played.
static bool sprite_played_through(const VOK_Static_Object* unit) {
    const VOK_Sprite* s = unit->sprite;
    const VOK_Sprite_Instance_List* l = unit->get_sprite_instances();
    // Answering true in the doubtful cases lets state_work2 go on; otherwise it would wait for the
    // end of a sprite that has none.
    if (!s || !l || !(s->flags & 1) || !l->contains(s)) return true;
    return l->is_finished(s);
}

// Reports 505 where there is a unit AI to hear it, then enters state_failed. The caller still
// returns 0; the next update returns 3.
void MORAK_Action_Capture_Carry::fail() {
    if (unit->get_unit_ai()) notify_unit(505, activity, 0, 0);
    set_state(state_failed);
}

// Gets rid of a captive still held when the unit is sent after a new target. Unlike the release at
// home in update(), the captive keeps its owner here and is sent back to that owner's buildings.
void MORAK_Action_Capture_Carry::release_at_activation() {
    if (!carries_captive()) return;
    const int held = unit->get_contents_count();
    VOK_Static_Object* captive = unit->first_content();
    // Only the id is kept across the ejection; the captive is looked up again by it afterwards, so
    // one that no longer exists gives null instead of a stale pointer.
    const int32_t captive_id = captive ? captive->id : -1;
    // Compared with the count taken beforehand: fewer put down than held means somebody is still
    // inside.
    if (unit->eject_contents(unit->own_zone()) >= held) {
        auto* c = dynamic_cast<VOK_Action_Object*>(look_up(captive_id));
        if (c && c->owner) {
            if (auto* m = dynamic_cast<VOK_Moving_Object*>(c)) m->set_player_ordered(1);
            VOK_Static_Object* home =
                c->owner->objects
                    ? c->owner->objects->find_nearest_of_type(109, -1.0f, -1.0f, 0, 0, nullptr, -1)
                    : nullptr;
            // A player without a type 109 object gets the captive sent to its nearest object of
            // class 18; with neither, the captive stays where it was put down.
            if (!home && c->owner->objects)
                home = c->owner->objects->find_nearest_of_class(18, -1.0f, -1.0f, 0, 0, nullptr);
            if (home) c->order_to(home, home->x, home->y, home->z, 0.0f);
        }
    } else {
        // Whoever could not be put down dies inside, with every content behind it.
        for (int i = unit->get_contents_count() - 1; i >= 0; --i)
            if (VOK_Static_Object* o = unit->content_at(i)) {
                o->leave_container();
                o->kill();
            }
    }
    // Needed after both branches: with the mark left on, carries_captive() would stay true for an
    // empty unit.
    unit->set_resource(-1, 0.0f);
}

// Two ways in: a unit already holding a captive and ordered onto a home goes straight to the
// return, and any other live target starts the walk to it. No live target fails at once.
void MORAK_Action_Capture_Carry::activate(int flag) {
    if (flag != 1 || !unit) return;
    VOK_Static_Object* t = live_target();
    if (!t) {
        set_state(state_failed);
        return;
    }
    if (UnitAIModule* ai = unit->get_unit_ai()) {
        ai->set_order(731, 0);
        ai->set_activity(activity);
    }
    if (is_home(t) && carries_captive()) {
        set_target2(t);
        drop_target();
        set_state(state_return);
        return;
    }
    release_at_activation();
    set_state(state_goto);
}

void MORAK_Action_Capture_Carry::set_state(uint8_t new_state) {
    // Drops the walk of the state being left, so its result cannot be read as that of the new
    // state.
    subactions->clear();
    // Some cases below call set_state() again when they cannot start, so state may differ from
    // new_state on return. Nothing may follow the switch that relies on new_state.
    state = new_state;
    if (!unit) return;
    VOK_Static_Object* t = live_target();
    switch (new_state) {
    case state_done:
    case state_failed:
    case state_invalidated:
        show(standing());
        break;
    // A unit with a captive stands here until it is redirected or stopped, as update() does
    // nothing in this state; one without has no reason to wait and fails.
    case state_wait:
        if (carries_captive())
            show(standing());
        else
            set_state(state_failed);
        break;
    case state_goto:
        if (t) {
            x = t->x;
            y = t->y;
            z = t->z;
        }
        if (!t || !push_move(t, 0.0f, 0.0f, 0.0f, 0.2f, walking())) {
            notify_unit(505, activity, 0, 0);
            set_state(state_failed);
        }
        break;
    case state_work:
        show(walking());
        break;
    case state_work2:
        show(attacking());
        break;
    // Looks for a home afresh at each entry, which is how a home lost on the way is replaced.
    // Without a captive no home is looked for, so the action passes through state_wait to
    // state_failed within this one call.
    case state_return: {
        drop_target();
        VOK_Static_Object* home = nullptr;
        if (carries_captive() && owner() && owner()->objects)
            home = owner()->objects->find_nearest_of_type(109, unit->x, unit->y, 1, 2, nullptr, -1);
        set_target2(home);
        if (home && push_move(home, 0.0f, 0.0f, 0.0f, 0.2f, walking()))
            timer = 0.0f;
        else
            set_state(state_wait);
        break;
    }
    case state_move:
        if (!push_move(nullptr, x, y, z, 0.2f, walking())) set_state(state_wait);
        break;
    default:
        break;
    }
}

// Ends the action without touching the contents or the resource, so a captive already inside stays
// there and the unit stays marked as carrying.
int MORAK_Action_Capture_Carry::handle_stop() {
    if (unit && unit->get_unit_ai()) notify_unit(505, activity, 0, 0);
    set_state(state_done);
    return 1;
}

// Takes over a move order without ending the action: towards a home with a captive it becomes the
// return, otherwise a walk to the point.
int MORAK_Action_Capture_Carry::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (is_home(object) && carries_captive()) {
        drop_target();
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    go_to_point(to_x, to_y, to_z, state_move);
    return 1;
}

// Returns 1 when the order is already being carried out or can be turned into the return, and 0
// when this action has no use for it.
int MORAK_Action_Capture_Carry::redirect(VOK_Static_Object* object, float, float, float) {
    if (!object) return 0;
    // Repeating the order on the same target leaves the current state alone; entering it again
    // would restart the walk or the animation.
    if (object == live_target() && (state == state_goto || state == state_work || state == state_work2))
        return 1;
    if (object == live_target2() && state == state_return) return 1;
    if (is_home(object) && carries_captive()) {
        drop_target();
        set_target2(object);
        set_state(state_return);
        return 1;
    }
    return 0;
}

uint8_t MORAK_Action_Capture_Carry::update() {
    if (!unit) return 3;
    if (target || target_id != -1) {
        const VOK_Static_Object* t = live_target();
        // A target inside some other container is out of reach, but one inside this unit has to be
        // kept: state_work2 still needs it while the taking-in animation plays.
        if (!t || t->state >= 7 || (t->get_container() && t->get_container() != unit)) drop_target();
    }
    if (target2 || target2_id != -1) {
        const VOK_Static_Object* h = live_target2();
        if (!h || h->state >= 7) drop_target2();
    }
    VOK_Static_Object* t = live_target();
    switch (state) {
    case state_done:
        return 1;
    case state_goto: {
        if (!t) {
            fail();
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1)
            set_state(state_work);
        else if (r >= 3 && r <= 5)
            fail();
        return 0;
    }
    case state_work: {
        if (!t) {
            fail();
            return 0;
        }
        face_target(t);
        return 0;
    }
    case state_work2:
        if (!t) {
            fail();
            return 0;
        }
        // Runs over several ticks: the first puts the target inside, the later ones find it there
        // and wait for the animation.
        if (t->get_container() != unit) {
            t->enter(unit, 1);
            // enter() can be refused, so the container is checked before the unit is marked as
            // carrying.
            if (t->get_container() == unit)
                unit->set_resource(captive_resource, 1.0f);
            else
                fail();
            return 0;
        }
        // The taking-in animation plays to its end before the walk home.
        if (!sprite_played_through(unit)) return 0;
        set_state(state_return);
        return 0;
    case state_return: {
        // The home was dropped above or never found; entering the state again picks another one,
        // or ends in state_wait if there is none.
        if (!live_target2()) {
            notify_unit(505, activity, 0, 0);
            set_state(state_return);
            return 0;
        }
        // The pause after a failed walk or release. At 0.5 s a tick, a timer of 3 runs out on the
        // sixth update, and entering the state again sets it to 0 and starts a new walk.
        if (timer > 0.0f) {
            timer -= tick_seconds();
            if (timer <= 0.0f) set_state(state_return);
            return 0;
        }
        const uint8_t r = subactions->update();
        if (r == 1) {
            // Counted before the ejection, so that a partial release can be told from a full one.
            const int held = unit->get_contents_count();
            VOK_Static_Object* captive = unit->first_content();
            if (!captive) {
                fail();
                return 0;
            }
            // The captive becomes the captor's player's before it is put down: a spot must lie on
            // ground its owner has explored, and its old owner may never have seen the captor's home.
            captive->change_owner(owner());
            if (unit->eject_contents(unit->own_zone()) < held) {
                // Nowhere to put it down: the captive stays inside, the captor stays marked as
                // carrying, and the release is tried again.
                timer = 3.0f;
                return 0;
            }
            drop_target();
            // Cleared only after everybody is out; the failed release above returns earlier and
            // keeps the mark, which the next try needs to look for a home.
            unit->set_resource(-1, 0.0f);
            notify_unit(506, activity, 0, 0);
            set_state(state_done);
        } else if (r >= 3 && r <= 5) {
            // A failed walk keeps the captive and the state; only the move is reset before the
            // pause.
            timer = 3.0f;
            reset_move_state();
        }
        return 0;
    }
    case state_move: {
        const uint8_t r = subactions->update();
        if (r == 1 || (r >= 3 && r <= 5)) fail();
        return 0;
    }
    case state_failed:
        return 3;
    default:
        return 0;
    }
}

// ---- strike through ----

MORAK_Action_Strike_Through::MORAK_Action_Strike_Through(VOK_Static_Object* acting_unit,
                                                         VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, nullptr, -1.0f, -1.0f, -1.0f) {
    if (object) set_target(object);
}

MORAK_Action_Strike_Through::MORAK_Action_Strike_Through(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {}

void MORAK_Action_Strike_Through::activate(int) {
    // The flag is ignored: this action starts on any activation as long as its target is live.
    set_state(live_target() ? state_goto : state_failed);
}

// The states form a chain: a walk to within 2.0, a second walk to 0 under the strike sprite, then
// the blow. A step that cannot start goes to state_failed from inside this call.
void MORAK_Action_Strike_Through::set_state(uint8_t new_state) {
    subactions->clear();
    state = new_state;
    if (!unit) return;
    VOK_Static_Object* t = live_target();
    const auto* mm = unit->master ? dynamic_cast<const VOK_Master_Moving_Object*>(unit->master) : nullptr;
    VOK_Sprite* walking = mm ? mm->get_move_sprite_1(unit) : nullptr;
    switch (new_state) {
    case state_goto:
        if (!t || !push_move(t, 0.0f, 0.0f, 0.0f, 2.0f, walking)) set_state(state_failed);
        break;
    case state_close_in: {
        VOK_Sprite* shown = walking;
        const MORAK_Master_Combat_Object* gm = ma::game_master(unit);
        const VOK_Game_World* w = world();
        // A strike sprite the world's table does not hold leaves the walking sprite.
        if (gm && gm->strike_sprite_index >= 0 && w && w->sprites)
            if (VOK_Sprite* s = w->sprites->get(gm->strike_sprite_index)) shown = s;
        if (!t || !push_move(t, 0.0f, 0.0f, 0.0f, 0.0f, shown)) set_state(state_failed);
        break;
    }
    case state_work: {
        auto* c = dynamic_cast<VOK_Combat_Object*>(unit);
        if (!t || !c) {
            set_state(state_failed);
            break;
        }
        c->attack_object(t, unit);
        // Set before the order below, which replaces this action. The state is written directly,
        // and the next update, if there is one, returns 1.
        state = state_done;
        // The task order replaces this action on the list: the list keeps it alive until its
        // update returns.
        c->order_task(t, t->x, t->y, t->z, 0);
        break;
    }
    default:
        break;
    }
}

uint8_t MORAK_Action_Strike_Through::update() {
    if (!unit) return 3;
    if (target || target_id != -1) {
        const VOK_Static_Object* t = live_target();
        if (!t || t->state >= 7) drop_target();
    }
    switch (state) {
    case state_done:
        return 1;
    case state_failed:
        return 3;
    case state_goto:
    case state_close_in: {
        // A negative timer marks the wait between two walks. When it is over, the same state is
        // entered again, which pushes a new walk from where the unit now stands.
        if (timer < 0.0f) {
            // Waits out a walk that ended early; fixed ticks land on 0 exactly.
            if (!wait_over()) return 0;
            timer = 0.0f;
            set_state(live_target() ? state : uint8_t{state_failed});
            return 0;
        }
        const uint8_t r = subactions->update();
        // Arrival moves on one step: the approach leads to closing in, and closing in to the blow.
        // Results 3 and 4 are tried again without limit while the target lives; 5 gives the target
        // up.
        if (r == 1)
            set_state(state == state_goto ? state_close_in : uint8_t{state_work});
        else if (r == 3 || r == 4)
            timer = -0.5f;
        else if (r == 5) {
            drop_target();
            set_state(state_failed);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ---- proximity marker ----

MORAK_Action_Proximity_Marker::MORAK_Action_Proximity_Marker(VOK_Static_Object* acting_unit,
                                                             VOK_Task* work_task, VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    if (object) set_target(object);
    const VOK_Game_World* w = world();
    // One flag for each player, indexed by player number and 0 until that player has been noticed.
    seen.assign(w ? static_cast<size_t>(w->get_player_count()) : 0u, 0);
}

MORAK_Action_Proximity_Marker::MORAK_Action_Proximity_Marker(VOK_Static_Object* acting_unit,
                                                             VOK_Task* work_task, float to_x, float to_y,
                                                             float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {
    const VOK_Game_World* w = world();
    seen.assign(w ? static_cast<size_t>(w->get_player_count()) : 0u, 0);
}

MORAK_Action_Proximity_Marker::MORAK_Action_Proximity_Marker(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    // The record holds no count of its own, so the world must have the same number of players as
    // when it was saved; with another number the reads would run out of step with the data.
    const VOK_Game_World* w = world();
    seen.assign(w ? static_cast<size_t>(w->get_player_count()) : 0u, 0);
    for (uint8_t& f : seen) {
        f = in.u8();
        if (f > 1) in.fail("marker: a seen flag other than 0 or 1");
    }
}

void MORAK_Action_Proximity_Marker::save(VOK_Data_Out& out) const {
    // The base record goes first and the flags after it, the order in which the loading
    // constructor reads them.
    VOK_Action::save(out);
    for (uint8_t f : seen)
        out.u8(f);
}

void MORAK_Action_Proximity_Marker::activate(int flag) {
    if (flag == 1) set_state(state_work);
}

void MORAK_Action_Proximity_Marker::set_state(uint8_t new_state) {
    state = new_state;
    if (new_state == state_delay) timer = 3.0f;
}

// Marks players whose objects are near and gives each newly marked one its object. The area is the
// unit's size plus one tile on each side, cut to the map: at x 10.5 with size 0.5 it covers
// columns 9 to 12.
void MORAK_Action_Proximity_Marker::scan() {
    VOK_Game_World* w = world();
    if (!w || !w->map || !unit->master) return;
    const float rx = unit->master->size_x, ry = unit->master->size_y;
    const ma::Tile_Span span{std::max(0, static_cast<int>(unit->x - 1.0f - rx)),
                             std::max(0, static_cast<int>(unit->y - 1.0f - ry)),
                             std::min(w->map->width - 1, static_cast<int>(unit->x + rx + 1.0f)),
                             std::min(w->map->height - 1, static_cast<int>(unit->y + ry + 1.0f))};
    // The gifts are made after the walk: a new object joins the tile lists being read.
    std::vector<VOK_Static_Object*> near;
    ma::for_objects_on(*w->map, span, [&](VOK_Static_Object* o) {
        if (!o->owner || o->owner == unit->owner) return;
        const int n = o->owner->number;
        // Also skips a player number outside the flags. Setting the flag during the walk means a
        // player with several objects here gets one gift, at the first one found.
        if (n < 0 || static_cast<size_t>(n) >= seen.size() || seen[size_t(n)]) return;
        seen[size_t(n)] = 1;
        near.push_back(o);
    });
    // A player without the gift type gets nothing, and its flag stays set, so it is not tried
    // again.
    for (VOK_Static_Object* o : near)
        if (VOK_Master_Static_Object* gift = o->owner->get_master_type(gift_type))
            gift->make_object(o->owner, o->x, o->y, o->z);
}

uint8_t MORAK_Action_Proximity_Marker::update() {
    if (!unit) return 3;
    switch (state) {
    case state_done:
        return 1;
    // The first scan comes on the first update; after that the 3 second delay separates one scan
    // from the next.
    case state_work:
        scan();
        set_state(state_delay);
        return 0;
    case state_delay:
        timer -= tick_seconds();
        if (timer <= 0.0f) set_state(state_work);
        return 0;
    default:
        return 0;
    }
}

// ---- field cycle ----

MORAK_Action_Field_Cycle::MORAK_Action_Field_Cycle(VOK_Static_Object* acting_unit, VOK_Task* work_task)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {}

MORAK_Action_Field_Cycle::MORAK_Action_Field_Cycle(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {}

// Starts as if worked, with a full timer. The unit is also taken out of the selection and out of
// its groups.
void MORAK_Action_Field_Cycle::activate(int) {
    set_state(state_worked_timed);
    if (!unit) return;
    if ((unit->select_flags & 1) && unit->owner) unit->owner->unselect_object(unit);
    unit->group_mask = 0;
}

void MORAK_Action_Field_Cycle::set_state(uint8_t new_state) {
    state = new_state;
    // Only this state sets the timer; the others go on with what is left. With attribute 36 at 60,
    // a field left after 20 seconds of work has 40 seconds before its ground is marked with kind
    // 7.
    if (new_state == state_worked_timed) timer = ma::attribute(owner(), 36);
}

uint8_t MORAK_Action_Field_Cycle::update() {
    if (!unit) return 3;
    // Being worked means that at least one action holds this unit as its target.
    const bool worked = unit->target_holds > 0;
    auto* field = dynamic_cast<MORAK_Building_Object*>(unit);
    switch (state) {
    case state_done:
        return 1;
    case state_worked_timed:
    case state_worked:
        if (!worked) {
            set_state(state_left_timed);
            return 0;
        }
        // Refilled on each worked tick, so the stock does not run out however much the workers
        // take.
        unit->resource_amount = 1000.0f;
        if (state == state_worked_timed) {
            timer -= tick_seconds();
            if (timer <= 0.0f) {
                if (field) field->mark_ground(8);
                set_state(state_worked);
            }
        }
        return 0;
    case state_left_timed:
    case state_left:
        // Work taken up again in time saves the field and gives it the full timer anew.
        if (worked) {
            set_state(state_worked_timed);
            return 0;
        }
        timer -= tick_seconds();
        if (timer > 0.0f) return 0;
        // The timer is not set again between the two steps, so once it has run out the removal
        // follows on the next update, unless somebody works the field by then.
        if (state == state_left_timed) {
            if (field) field->mark_ground(7);
            set_state(state_left);
        } else {
            unit->start_dying();
            set_state(state_done);
        }
        return 0;
    default:
        return 0;
    }
}

// ---- housing ----

MORAK_Action_Housing::MORAK_Action_Housing(VOK_Static_Object* acting_unit, int32_t given)
    : MORAK_Econ_Action(acting_unit, action_type, nullptr, -1.0f, -1.0f, -1.0f), value(given) {}

MORAK_Action_Housing::MORAK_Action_Housing(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {
    // Read right after the base record, as save() writes it.
    value = in.i32();
}

MORAK_Action_Housing::~MORAK_Action_Housing() {
    const VOK_Game_World* w = world();
    // Outside the running game, as when a world is taken down, nothing is refunded. The state is
    // changed before the refund so that the payment cannot be returned twice.
    if (state == state_work && w && w->get_game_state() == 0) {
        state = state_done;
        refund();
    }
}

void MORAK_Action_Housing::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i32(value);
}

// Returns the full price, however much of the work was done.
void MORAK_Action_Housing::refund() {
    if (VOK_Player* p = owner()) p->add_attribute(1, price);
}

void MORAK_Action_Housing::activate(int flag) {
    if (flag != 1) return;
    VOK_Player* p = owner();
    // The price is taken only when the owner can pay all of it, and state_work stands for a paid
    // action: both refund paths test for that state.
    if (p && ma::attribute(p, 1) >= price) {
        p->add_attribute(1, -price);
        set_state(state_work);
    } else {
        set_state(state_failed);
    }
}

void MORAK_Action_Housing::set_state(uint8_t new_state) {
    state = new_state;
    if (new_state == state_work) timer = ma::attribute(owner(), 62);
}

int MORAK_Action_Housing::handle_stop() {
    // Tested before the state changes; once it is state_done, the destructor finds nothing left to
    // refund.
    if (state == state_work) refund();
    set_state(state_done);
    return 1;
}

int MORAK_Action_Housing::progress() const {
    if (state == state_done) return 100;
    // Read anew at each call, so a change of the attribute during the work shifts the percentage.
    // With 40 seconds in all and 10 left, the result is 75.
    const float whole = ma::attribute(owner(), 62);
    if (!(whole > 0.0f)) return 100;
    const float p = (whole - timer) / whole * 100.0f;
    // The clamp covers a timer that was overrun, or one longer than the attribute now says.
    return static_cast<int>(std::clamp(p, 0.0f, 100.0f));
}

uint8_t MORAK_Action_Housing::update() {
    if (!unit) return 3;
    switch (state) {
    case state_done:
        return 1;
    case state_failed:
        // The failure is reported once; a further update would return 1.
        set_state(state_done);
        return 3;
    case state_work: {
        // Large enough to finish ordinary work in a single tick when the instant-work switch is
        // on.
        float step = 1000.0f;
        if (!instant_work()) {
            step = tick_seconds() * unit_work_rate();
            const float most = unit->master ? static_cast<float>(unit->master->hit_points) : 0.0f;
            // Damage slows the work in proportion, down to half speed: at 80 of 100 hit points the
            // step is 0.8 of normal, at 30 of 100 it is 0.5.
            if (most > 0.0f && unit->hit_points < most) step = step * std::max(unit->hit_points / most, 0.5f);
        }
        timer -= step;
        if (timer > 0.0f) return 0;
        // Earlier housing at the same building is added to, so a second completion brings 5 to 10.
        // A stock of another resource type is replaced, not added.
        const float held = unit->resource_type == 4 ? unit->resource_amount : 0.0f;
        unit->set_resource(4, held + 5.0f);
        // The same 5 goes to the owner's total; the building's resource records its own share of
        // it.
        if (VOK_Player* p = owner()) p->add_attribute(4, 5.0f);
        // Has to leave state_work here, or deleting the action afterwards would refund work that
        // was delivered.
        set_state(state_done);
        VOK_Game_World* w = world();
        if (w && owner() && w->get_viewed_player() == owner())
            w->get_services().play_interface_sound(19, 0, 0);
        return 1;
    }
    default:
        return 0;
    }
}
