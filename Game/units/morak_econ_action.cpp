/*
 * Supplies the steps that economic unit actions share: rates of work, walking, waiting, sprites
 * and sounds, letting go of targets and riding in a transport. Much of it reads the acting unit,
 * its owner and the world, and falls back to 0, false or null when one of them is absent. Walking
 * and boarding run as sub-actions, and the action's state records which of them is under way.
 * Targets are held both as a pointer and as an id, and the two have to be cleared together.
 */
#include "Game/units/morak_econ_action.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/objects/moving_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/morak_objects.h"

#include <cmath>

namespace {

constexpr int16_t enter_action_type = 3;

} // namespace

MORAK_Econ_Action::MORAK_Econ_Action(VOK_Static_Object* acting_unit, int16_t action_type, VOK_Task* work_task,
                                     float to_x, float to_y, float to_z)
    : VOK_Action(acting_unit, action_type, work_task, to_x, to_y, to_z) {}

MORAK_Econ_Action::MORAK_Econ_Action(VOK_Data_In& in, VOK_Static_Object* acting_unit, int16_t action_type)
    : VOK_Action(in, acting_unit) {
    // The type comes from the caller and replaces whatever the base constructor left there.
    type = action_type;
}

float MORAK_Econ_Action::tick_seconds() const {
    const VOK_Game_World* w = world();
    return w ? w->get_tick_seconds() : 0.0f;
}

VOK_Player* MORAK_Econ_Action::owner() const {
    return unit ? unit->owner : nullptr;
}

bool MORAK_Econ_Action::is_computer() const {
    const VOK_Player* p = owner();
    return p && p->is_computer_player();
}

// owner() can be used unchecked here because is_computer() is false when there is no owner.
bool MORAK_Econ_Action::computer_with_transports() const {
    return is_computer() && (owner()->class_counts[17] > 0 || owner()->class_counts[59] > 0);
}

// Coordinates are cut to whole cells, so 7.9 looks up cell 7. The unit is known to exist once the
// first condition holds.
bool MORAK_Econ_Action::needs_transport_to(float px, float py) const {
    return computer_with_transports() &&
           unit->zone_at(static_cast<int>(px), static_cast<int>(py)) != unit->own_zone();
}

int MORAK_Econ_Action::instant_work() const {
    const VOK_Game_World* w = world();
    return w && w->services ? w->services->instant_work() : 0;
}

VOK_Moving_Object* MORAK_Econ_Action::mover() const {
    return dynamic_cast<VOK_Moving_Object*>(unit);
}

float MORAK_Econ_Action::unit_work_rate() const {
    const VOK_Master_Action_Object* am = unit && unit->master ? unit->master->as_action() : nullptr;
    return am ? am->work_rate : 0.0f;
}

// Work2 begins once turn_towards reports true, or at once for a unit that cannot move. Otherwise
// the state stays, and a later call has to go on turning. The target must not be null.
void MORAK_Econ_Action::face_target(VOK_Static_Object* target) {
    VOK_Moving_Object* m = mover();
    if (!m || m->turn_towards(target, target->x, target->y)) set_state(state_work2);
}

// For a tick of 0.5 s and a unit rate of 2 this gives 1; a computer player gets 0.75 of that at
// difficulty 3 and 0.5 at difficulty 4. Instant work returns before any of these factors.
float MORAK_Econ_Action::production_rate() const {
    if (instant_work()) return 1000.0f;
    float r = tick_seconds() * unit_work_rate();
    VOK_Game_World* w = world();
    if (is_computer() && w) {
        const int level = w->get_difficulty();
        if (level == 3) r *= 0.75f;
        if (level == 4) r *= 0.5f;
    }
    return r;
}

float MORAK_Econ_Action::capacity() const {
    return unit && unit->master ? static_cast<float>(unit->master->resource_capacity) : 0.0f;
}

// For the two classes named, the coloured sprite is found by adding the unit's colour to the
// sprite's id, so the colour variants must have consecutive ids.
VOK_Sprite* MORAK_Econ_Action::coloured(VOK_Sprite* shown, int class_a, int class_b) const {
    if (!shown || !unit) return shown;
    const int c = unit->get_object_class();
    if (c != class_a && c != class_b) return shown;
    const VOK_Game_World* w = world();
    return w && w->sprites ? w->sprites->get(shown->id + unit->get_color()) : nullptr;
}

void MORAK_Econ_Action::show(VOK_Sprite* shown) const {
    if (unit) unit->set_sprite(shown);
}

void MORAK_Econ_Action::play(VOK_Sound* sound) const {
    int32_t pan = 0, volume = 0;
    if (sound && unit && unit->sound_position(&pan, &volume))
        sound->play(1, pan, volume, unit->get_color(), -1);
}

void MORAK_Econ_Action::notify_unit(int32_t code, int32_t activity, int32_t value1, int32_t value2) const {
    if (unit) unit->notify(unit->id, unit->id, code, activity, value1, value2);
}

bool MORAK_Econ_Action::push_move(VOK_Static_Object* object, float to_x, float to_y, float to_z, float range,
                                  VOK_Sprite* shown, uint8_t second_flag) {
    std::unique_ptr<VOK_Action> m;
    if (object)
        m = std::make_unique<VOK_Action_Move>(unit, object, range, shown);
    else
        m = std::make_unique<VOK_Action_Move>(unit, to_x, to_y, to_z, range, shown);
    // Marked before the push, so that a move that ends at its activation leaves the sprite alone.
    m->set_sub_action_flag(1);
    m->follow_mode = second_flag;
    return push_sub_action(std::move(m), 0);
}

void MORAK_Econ_Action::reset_move_state() const {
    if (VOK_Moving_Object* m = mover()) m->reset_move_state();
}

// The wait is stored as a negative timer that climbs to 0: from -0.25, one tick of 0.25 s ends it.
// A timer already at 0 or above counts as over and is not advanced.
bool MORAK_Econ_Action::wait_over() {
    if (timer < 0.0f) timer += tick_seconds();
    // Ends at 0 too: fixed ticks of 125, 250 or 500 ms land on it exactly.
    return timer >= 0.0f;
}

void MORAK_Econ_Action::drop_gone_targets() {
    // An id without a pointer counts as well, so a reference that no longer leads to a live object
    // is also cleared.
    if (target || target_id != -1) {
        const VOK_Static_Object* t = live_target();
        if (!t || t->state >= 7) drop_target();
    }
    if (target2 || target2_id != -1) {
        const VOK_Static_Object* d = live_target2();
        if (!d || d->state >= 7) drop_target2();
    }
}

void MORAK_Econ_Action::drop_target() {
    // Goes through set_target, which Heal overrides, instead of clearing the pointer directly. The
    // id is reset too, or drop_gone_targets would find a target to drop on each call.
    set_target(nullptr);
    target_id = -1;
}

void MORAK_Econ_Action::drop_target2() {
    set_target2(nullptr);
    target2_id = -1;
}

// Takes the unit from waiting for a transport through entering to riding, then to goto_state or
// return_state once it is out. A failed boarding goes back to waiting.
uint8_t MORAK_Econ_Action::transport_step(uint8_t goto_state, uint8_t return_state) {
    switch (state) {
    case state_wait_enter:
    case state_wait_enter_home:
        // Adding 1 relies on each entering state being numbered directly after its waiting state.
        if (has_sub_action_type(enter_action_type)) set_state(static_cast<uint8_t>(state + 1));
        break;
    case state_entering:
    case state_entering_home: {
        const bool home = state == state_entering_home;
        const uint8_t r = subactions->update();
        // Being inside a container is checked before the sub-action's result, so a unit that got
        // in rides on whatever that result was.
        if (unit->get_container())
            set_state(home ? state_riding_home : state_riding);
        else if (r >= 3 && r <= 5)
            set_state(home ? state_wait_enter_home : state_wait_enter);
        break;
    }
    case state_riding:
        if (!unit->get_container()) set_state(goto_state);
        break;
    case state_riding_home:
        if (!unit->get_container()) set_state(return_state);
        break;
    default:
        break;
    }
    return 0;
}

// Covers a unit that is already inside while its state still says entering.
void MORAK_Econ_Action::transport_contained_step() {
    if (state == state_entering) set_state(state_riding);
    if (state == state_entering_home) set_state(state_riding_home);
}

// A building is replaced by the object its counted_building() names. Null, or an object of neither
// kind, gives null.
MORAK_Combat_Object* MORAK_Econ_Action::counted_object(VOK_Static_Object* object) {
    if (auto* b = dynamic_cast<MORAK_Building_Object*>(object)) return b->counted_building();
    return dynamic_cast<MORAK_Combat_Object*>(object);
}
