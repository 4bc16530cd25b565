/*
 * Passes an object to a player whose combat units stand close to it, and walks a computer player's
 * idle object home. Update alternates between a work look and a timed delay; a look asks
 * capturing_player for a winner, and hand_over carries the change out. A move that could be pushed
 * runs as a sub-action with the state back at work, so the looks go on while the object walks. A
 * change of owner clears the object's actions, this one included, so update has to return right
 * after hand_over.
 */
#include "Game/units/morak_artifact_action.h"

#include "Engine/data/data_io.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/morak_action_support.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_world.h"

#include <vector>

namespace ma = morak_actions;

// ---- construction ----

MORAK_Action_Artifact::MORAK_Action_Artifact(VOK_Static_Object* acting_unit, VOK_Task* work_task,
                                             VOK_Static_Object* object)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, -1.0f, -1.0f, -1.0f) {
    if (object) set_target(object);
}

MORAK_Action_Artifact::MORAK_Action_Artifact(VOK_Static_Object* acting_unit, VOK_Task* work_task, float to_x,
                                             float to_y, float to_z)
    : MORAK_Econ_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

MORAK_Action_Artifact::MORAK_Action_Artifact(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : MORAK_Econ_Action(in, acting_unit, action_type) {}

// ---- activation, orders and states ----

void MORAK_Action_Artifact::activate(int flag) {
    if (flag != 1) return;
    // A live target wins over a point. An x or y of -1 means no point was given, and the object
    // starts looking where it is.
    if (live_target())
        set_state(state_goto2);
    else if (x == -1.0f || y == -1.0f)
        set_state(state_work);
    else
        set_state(state_goto);
}

// Runs when a move has ended or is stopped. The point goes back to -1, the value activate reads as
// no point.
void MORAK_Action_Artifact::forget_move() {
    subactions->clear();
    clear_point();
    drop_target();
}

int MORAK_Action_Artifact::handle_stop() {
    if (subactions->has_actions()) forget_move();
    set_state(state_work);
    return 1;
}

int MORAK_Action_Artifact::redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (object) {
        drop_target();
        set_target(object);
        set_state(state_goto2);
    } else {
        // The point has to be stored before the state changes, because entering the goto state
        // reads x, y and z for its move.
        x = to_x;
        y = to_y;
        z = to_z;
        set_state(state_goto);
    }
    return 1;
}

int MORAK_Action_Artifact::redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) {
    if (object) {
        set_target(object);
        set_state(state_goto2);
    } else {
        drop_target();
        x = to_x;
        y = to_y;
        z = to_z;
        set_state(state_goto);
    }
    return 1;
}

void MORAK_Action_Artifact::set_state(uint8_t new_state) {
    state = new_state;
    if (!unit) return;
    VOK_Sprite* walk = task ? task->move_sprite : nullptr;
    switch (new_state) {
    case state_goto:
        subactions->clear();
        // A pushed move puts the state straight back to work: the sub-action does the walking
        // while update keeps looking for a capturer.
        if (push_move(nullptr, x, y, z, 0.0f, walk)) {
            state = state_work;
        } else {
            drop_target();
            clear_point();
        }
        break;
    case state_goto2: {
        subactions->clear();
        VOK_Static_Object* t = live_target();
        if (t) {
            x = t->x;
            y = t->y;
            z = t->z;
        }
        if (t && push_move(t, 0.0f, 0.0f, 0.0f, 0.0f, walk)) {
            state = state_work;
        } else {
            drop_target();
            clear_point();
        }
        break;
    }
    case state_delay:
        timer = unit->owner && unit->owner->number == 0 ? 0.5f : 1.0f;
        break;
    default:
        break;
    }
}

// ---- capture ----

int MORAK_Action_Artifact::capturing_player() const {
    VOK_Game_World* w = world();
    if (!w || !w->map || !unit->owner) return -1;
    const int slots = w->get_player_count();
    if (slots <= 1) return -1;
    // Both tables are indexed by player number. Slot 0 stays empty, since the visit skips owners
    // numbered 0 or below, so nature never captures.
    std::vector<int> count(static_cast<size_t>(slots), 0);
    std::vector<float> nearest(static_cast<size_t>(slots), 999.0f);
    const bool animal = unit->get_object_class() == 1;
    const VOK_Player* own = unit->owner;
    bool present = false, bonus_seen = false, blocked = false;
    // The size is cut to whole tiles before the 3 are added: a size of 0.25 gives r = 3, so an
    // object on tile 10 looks at tiles 7 to 13 and a unit at 14.5 is out of reach.
    const int r = static_cast<int>(unit->master ? unit->master->size_x : 0.0f) + 3;
    ma::for_objects_on(*w->map, ma::tiles_around(*w->map, unit->x, unit->y, r), [&](VOK_Static_Object* o) {
        // The tile walk cannot be broken off from inside, so once blocked is set the remaining
        // visits return at once.
        if (blocked || o->type_code != 70 || !dynamic_cast<MORAK_Combat_Object*>(o)) return;
        if (!o->owner || o->owner->number <= 0 || o->owner->number >= slots || o->state != 2) return;
        if (ma::one_of(o->get_object_class(), {1, 6, 7, 8, 9, 10, 18, 19, 20, 21, 26, 28, 42})) return;
        const int p = o->owner->number;
        const bool bonus = animal && ma::attribute(o->owner, 97) > 0.0f;
        if (o->owner == own) {
            // One bonus unit of the present owner near its animal settles the look: nobody
            // captures, whatever the others have there.
            if (bonus) {
                blocked = true;
                return;
            }
            present = true;
        }
        // With 101 a unit, one bonus unit outweighs up to 100 ordinary ones; an owner without the
        // bonus needs 102 units to beat it.
        count[size_t(p)] += bonus ? 101 : 1;
        bonus_seen |= bonus;
        const float d = unit->distance_to(o);
        if (d < nearest[size_t(p)]) nearest[size_t(p)] = d;
    });
    // An ordinary unit of the owner holds the object too, but only while no bonus unit of another
    // player was counted.
    if (blocked || (present && !bonus_seen)) return -1;
    int chosen = -1;
    // Bonus looks compare counts, all others the nearest distance. Both comparisons are strict and
    // players go in rising order, so a tie stays with the lower number.
    for (int p = 1; p < slots; ++p) {
        if (count[size_t(p)] <= 0) continue;
        if (chosen == -1) {
            chosen = p;
        } else if (bonus_seen ? count[size_t(p)] > count[size_t(chosen)]
                              : nearest[size_t(p)] < nearest[size_t(chosen)]) {
            chosen = p;
        }
    }
    // The owner itself wins only when its own units outnumber a bonus: nothing changes hands.
    if (chosen == own->number) return -1;
    return chosen;
}

// Works through a growing list: each animal handed over adds its ownerless neighbours, which are
// handed over in their turn. With animals on tiles 5, 8 and 11 of a row, the first reaches tile 8
// and the second tile 11, while one on tile 16 is beyond the third's reach of 14.
void MORAK_Action_Artifact::hand_over(VOK_Static_Object* object, VOK_Player* new_owner, bool announce) {
    VOK_Game_World* w = world();
    if (!w || !new_owner) return;
    std::vector<VOK_Static_Object*> todo{object};
    // The loop goes by index because push_back may move the vector's storage while it runs.
    for (size_t i = 0; i < todo.size(); ++i) {
        VOK_Static_Object* o = todo[i];
        if (auto* a = dynamic_cast<VOK_Action_Object*>(o)) a->stop();
        o->change_owner(new_owner);
        if (w->get_viewed_player() == new_owner) {
            VOK_World_Services& s = w->get_services();
            s.flash_object(o->id, 1500, 2, 4);
            // Sound, signal and message come once per capture, for the first object alone; the
            // animals that follow just flash.
            if (announce && i == 0 && o->get_object_class() == 1) {
                s.play_interface_sound(37, 0, 0);
                if (auto* mw = dynamic_cast<MORAK_World*>(w)) {
                    mw->game_services().signal_object(o->id, 1);
                    mw->game_services().show_capture_message(o->get_master_id() == 594 ? 168233 : 168239);
                }
            }
        }
        if (o->get_object_class() != 1) continue;
        // The visit only collects. Owners change at the top of the outer loop, so no object
        // changes hands while the tile lists are being walked.
        ma::for_objects_on(*w->map, ma::tiles_around(*w->map, o->x, o->y, 3), [&](VOK_Static_Object* n) {
            if (n->get_object_class() != 1 || n->state != 2 || !n->owner || n->owner->number != 0) return;
            if (!ma::player_sees(new_owner, static_cast<int>(n->x), static_cast<int>(n->y))) return;
            // A queued animal still belongs to player 0 until its turn comes, so the owner test
            // alone would let it in twice.
            for (VOK_Static_Object* seen : todo)
                if (seen == n) return;
            todo.push_back(n);
        });
    }
}

// ---- going home ----

void MORAK_Action_Artifact::go_home() {
    VOK_Player* p = owner();
    auto* mover_unit = dynamic_cast<VOK_Combat_Object*>(unit);
    if (!p || !p->objects || !mover_unit) return;
    VOK_Static_Object* nursery = p->objects->find_nearest_of_type(319, unit->x, unit->y, 1, 2, nullptr, -1);
    if (nursery) {
        unit->log("Act_Art: obj(%d), found nursery(%d)", unit->id, nursery->id);
        const int room = nursery->master ? nursery->master->garrison_capacity : 0;
        if (nursery->get_contents_count() >= room) {
            // The full nursery's id is passed so that the search skips it. The second find is
            // taken without a look at its room, and with no second one the object stays where it
            // is.
            nursery = p->objects->find_nearest_of_type(319, unit->x, unit->y, 1, 2, nullptr, nursery->id);
            if (!nursery) return;
        }
        unit->log("Act_Art: obj(%d), entering nursery(%d)", unit->id, nursery->id);
        mover_unit->order_enter(nursery->id, 1);
        return;
    }
    unit->log("Act_Art: obj(%d), unable to find drop_site, checking for comm ctr", unit->id);
    VOK_Static_Object* home = p->objects->find_nearest_of_type(109, unit->x, unit->y, 1, 2, nullptr, -1);
    VOK_Static_Object* other = p->objects->find_nearest_of_type(68, unit->x, unit->y, 1, 2, nullptr, -1);
    // Types 109 and 68 serve equally: the nearer one is taken, 109 on equal distance, or whichever
    // exists.
    if (!home || (other && unit->distance_to(other) < unit->distance_to(home))) home = other;
    if (!home) return;
    unit->log("Act_Art: obj(%d), found comm ctr(%d)", unit->id, home->id);
    unit->log("Act_Art: obj(%d), moving to comm ctr(%d=%d,%d,%d)", unit->id, home->id,
              static_cast<int>(home->x), static_cast<int>(home->y), static_cast<int>(home->z));
    mover_unit->order_move(home, home->x, home->y, home->z);
}

// ---- the update ----

uint8_t MORAK_Action_Artifact::update() {
    if (!unit) return 3;
    if (subactions->has_actions()) {
        const uint8_t r = subactions->update();
        // These results end the move, whether it arrived or not, so its point and target are
        // forgotten before the state is handled.
        if (r == 1 || r == 3 || r == 4 || r == 5) forget_move();
    }
    switch (state) {
    case state_done:
        return 1;
    case state_work: {
        const int p = capturing_player();
        VOK_Game_World* w = world();
        if (p > 0 && w) {
            subactions->clear();
            hand_over(unit, w->get_player(p), true);
            return 0;
        }
        // An object still moving or inside a container is left alone, so an order under way is not
        // replaced by the walk home.
        if (!subactions->has_actions() && is_computer() && !unit->get_container()) go_home();
        set_state(state_delay);
        return 0;
    }
    case state_delay:
        timer -= tick_seconds();
        if (timer <= 0.0f) set_state(state_work);
        return 0;
    default:
        return 0;
    }
}
