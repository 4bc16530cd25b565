/*
 * Carries out one unit's attack on an object or on a point: it approaches, aims, strikes, waits
 * for the reload and starts over. update() first checks that the target still exists and may still
 * be attacked, then passes the tick to run_move(), the aiming check, run_strike() or
 * run_strike_made() according to the state. set_state() does the entry work of a state and can
 * re-enter itself through ready_to_strike(), so the state has to be read again after calling
 * either. x, y, z hold the aimed point or the target position last measured as in range, while
 * last_x, last_y, last_z hold the target's last known position; -1 in the x of either means none.
 */
#include "Engine/behaviour/action_attack.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/content_ids.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr int32_t activity = VOK_Action_Attack::activity_attack;
constexpr float attack_largest_float = FLT_MAX;

// Gives none for a missing object and for one whose master is not a combat master, so callers need
// a single test.
const VOK_Master_Combat_Object* combat_master_of(const VOK_Static_Object* o) {
    return o ? dynamic_cast<const VOK_Master_Combat_Object*>(o->master) : nullptr;
}

VOK_Sprite* read_sprite(VOK_Data_In& in, const VOK_Game_World* w) {
    // The id is read before the world is tested, so the fields after it stay aligned in the stream
    // even when no sprite can be found.
    const int16_t id = in.i16();
    return id >= 0 && w && w->sprites ? w->sprites->get(id) : nullptr;
}

void write_sprite(VOK_Data_Out& out, const VOK_Sprite* s) {
    out.i16(s ? s->id : int16_t(-1));
}

// Both ends count as near: 10.0 and 10.5 are near enough, 10.0 and 10.6 are not.
bool near_enough(float a, float b) {
    const float d = a - b;
    return d <= 0.5f && d >= -0.5f;
}

} // namespace

// ---- construction ----

VOK_Action_Attack::VOK_Action_Attack(VOK_Static_Object* acting_unit, VOK_Static_Object* object,
                                     VOK_Sprite* approach, VOK_Sprite* attack, VOK_Sprite* idle, float range,
                                     float minimum, int16_t missile, int16_t frame)
    : VOK_Action(acting_unit) {
    type = action_type;
    min_range = minimum;
    missile_type = missile;
    launch_frame = frame;
    init_sprites_and_range(approach, attack, idle, range);
    // The swap comes before set_target, so the id held, the last position and the owner test below
    // all belong to the object really attacked.
    object = attacked_in_place_of(object);
    set_target(object);
    if (object) {
        last_x = object->x;
        last_y = object->y;
        last_z = object->z;
    }
    // With -1 here the first ready_to_strike() finds no earlier measurement near a target on the
    // map, and so measures the distance.
    x = y = z = -1.0f;
    // Remembered from the start because update() uses it to excuse some targets of the unit's own
    // player from the ally check.
    own_target = object && unit && object->owner == unit->owner ? 1 : 0;
    point_moves_left = 0;
}

VOK_Action_Attack::VOK_Action_Attack(VOK_Static_Object* acting_unit, float at_x, float at_y, float at_z,
                                     VOK_Sprite* approach, VOK_Sprite* attack, VOK_Sprite* idle, float range,
                                     float minimum, int16_t missile, int16_t frame)
    : VOK_Action(acting_unit) {
    type = action_type;
    min_range = minimum;
    missile_type = missile;
    launch_frame = frame;
    init_sprites_and_range(approach, attack, idle, range);
    x = at_x;
    y = at_y;
    z = at_z;
    // Entering a move state takes one off this count, so the first approach leaves 1. At 0
    // run_strike_made() ends a point attack instead of repeating it.
    point_moves_left = 2;
}

VOK_Action_Attack::VOK_Action_Attack(VOK_Data_In& in, VOK_Static_Object* acting_unit)
    : VOK_Action(in, acting_unit) {
    type = action_type;
    // The base constructor has already read its own record; from here the order and widths must
    // match save() exactly.
    max_range = in.f32();
    min_range = in.f32();
    missile_type = in.i16();
    launch_frame = in.i16();
    strike_pending = in.u8();
    own_target = in.u8();
    point_moves_left = in.u8();
    const VOK_Game_World* w = world();
    approach_sprite = read_sprite(in, w);
    attack_sprite = read_sprite(in, w);
    idle_sprite = read_sprite(in, w);
    last_x = in.f32();
    last_y = in.f32();
    last_z = in.f32();
    // A NaN would make every range comparison false, so such a record is refused at load time
    // rather than found out during a fight.
    if (!std::isfinite(max_range) || !std::isfinite(min_range) || !std::isfinite(last_x) ||
        !std::isfinite(last_y) || !std::isfinite(last_z))
        in.fail("attack: a range or the last position is not finite");
    if (strike_pending > 1 || own_target > 1) in.fail("attack: a flag other than 0 or 1");
}

VOK_Action_Attack::~VOK_Action_Attack() = default;

void VOK_Action_Attack::init_sprites_and_range(VOK_Sprite* approach, VOK_Sprite* attack, VOK_Sprite* idle,
                                               float range) {
    const VOK_Master_Static_Object* m = unit ? unit->master : nullptr;
    if (!approach && m)
        if (const auto* mm = dynamic_cast<const VOK_Master_Moving_Object*>(m)) {
            // Sprites the caller left out come from the unit's master; for the approach the second
            // moving sprite is preferred and the ordinary one is the fallback.
            approach = mm->get_second_moving_sprite(unit);
            if (!approach) approach = mm->get_moving_sprite(unit);
        }
    if (!attack)
        if (const VOK_Master_Combat_Object* cm = combat_master_of(unit)) attack = cm->get_attack_sprite(unit);
    if (!idle && m) idle = m->get_standing_sprite(unit);
    approach_sprite = approach;
    attack_sprite = attack;
    idle_sprite = idle;
    // A range of exactly 0 asks for the unit's own maximum range; any other value overrides it for
    // this action.
    max_range = range == 0.0f ? own_max_range() : range;
    strike_pending = 0;
}

// ---- what the action asks of its unit ----

VOK_Combat_Object* VOK_Action_Attack::combat() const {
    return dynamic_cast<VOK_Combat_Object*>(unit);
}

UnitAIModule* VOK_Action_Attack::unit_ai() const {
    return unit ? unit->get_unit_ai() : nullptr;
}

int VOK_Action_Attack::stance() const {
    const UnitAIModule* ai = unit_ai();
    // Without an AI module the answer is 3, which matches neither stance 0 nor stance 1, the two
    // this code treats specially.
    return ai ? ai->stance : 3;
}

int32_t VOK_Action_Attack::ai_order() const {
    const UnitAIModule* ai = unit_ai();
    return ai ? ai->get_order() : -1;
}

int VOK_Action_Attack::may_pursue(int32_t object_id) const {
    const UnitAIModule* ai = unit_ai();
    // Without an AI module pursuit is refused, so such a unit can attack just what is already
    // within reach.
    return ai ? ai->may_pursue(object_id) : 0;
}

bool VOK_Action_Attack::can_move() const {
    return unit && unit->max_speed() != 0.0f;
}

float VOK_Action_Attack::own_max_range() const {
    const VOK_Combat_Object* c = combat();
    return c ? c->get_max_range() : 0.0f;
}

float VOK_Action_Attack::effective_max_range() const {
    // A unit whose own range is 0.1 or less fights hand to hand and gets half a tile of tolerance:
    // a max_range of 0 reaches to 0.5, while a range of 4 stays 4.
    return own_max_range() <= 0.1f ? max_range + 0.5f : max_range;
}

int VOK_Action_Attack::owner_number() const {
    // A unit without an owner counts as player 0, so a nonzero answer also proves that unit->owner
    // exists; update() relies on that.
    return unit && unit->owner ? unit->owner->number : 0;
}

bool VOK_Action_Attack::owner_is_computer() const {
    return unit && unit->owner && unit->owner->is_computer_player();
}

VOK_Static_Object* VOK_Action_Attack::attacked_in_place_of(VOK_Static_Object* object) const {
    const VOK_Master_Combat_Object* m = combat_master_of(unit);
    // The proxy matters just for attackers with a blast radius aiming at an object of type_code
    // 80; everyone else attacks the object itself.
    if (!object || !m || !(m->blast_radius > 0.0f) || object->type_code != 80) return object;
    VOK_Static_Object* proxy = object->get_proxy_object();
    return proxy ? proxy : object;
}

uint8_t VOK_Action_Attack::visibility_of(const VOK_Static_Object* object) const {
    if (!object || !unit || !unit->owner) return 0;
    // Combat objects answer for themselves; for other objects the tile under them is read from the
    // owner's visible map, and a tile outside the map counts as 0.
    if (const auto* c = dynamic_cast<const VOK_Combat_Object*>(object))
        return c->visibility_for(owner_number());
    const VOK_Player_Visible_Map* v = unit->owner->visible_map;
    const int tx = vok_trunc(object->x), ty = vok_trunc(object->y);
    if (!v || tx < 0 || ty < 0 || tx >= v->width || ty >= v->height) return 0;
    return v->get_visibility(tx, ty);
}

bool VOK_Action_Attack::sees(const VOK_Static_Object* object) const {
    const uint8_t v = visibility_of(object);
    // Level 15 is enough by itself; level 128 counts just for objects whose master is marked
    // visible_in_fog.
    return v == 15 || (v == 128 && object->master && object->master->visible_in_fog);
}

void VOK_Action_Attack::notify_unit(int32_t code, int32_t value1, int32_t value2, int32_t value3) const {
    if (unit) unit->notify(unit->id, unit->id, code, value1, value2, value3);
}

bool VOK_Action_Attack::formation_moves(int mode) const {
    VOK_Game_World* w = world();
    const VOK_Formation* f =
        w && unit && unit->formation_id != -1 ? w->get_formation(unit->formation_id) : nullptr;
    // A negative mode asks for any nonzero formed_mode, other values for that exact one. A unit
    // without a formation answers false.
    return f && (mode < 0 ? f->formed_mode != 0 : f->formed_mode == mode);
}

// An animation that cannot finish (no sprite, a still one, or one the unit does not show) counts as done.
bool VOK_Action_Attack::animation_done() const {
    const VOK_Sprite* s = unit ? unit->sprite : nullptr;
    const VOK_Sprite_Instance_List* l = unit ? unit->get_sprite_instances() : nullptr;
    if (!s || !l || !(s->flags & 1) || !l->contains(s)) return true;
    return l->is_finished(s);
}

bool VOK_Action_Attack::frame_reached(int frame) const {
    const VOK_Sprite* s = unit ? unit->sprite : nullptr;
    const VOK_Sprite_Instance_List* l = unit ? unit->get_sprite_instances() : nullptr;
    // A sprite the unit does not show can never reach the frame, so it counts as reached;
    // otherwise the strike would wait forever.
    if (!s || !l || !l->contains(s)) return true;
    return l->reached_frame(s, frame);
}

// ---- save ----

void VOK_Action_Attack::save(VOK_Data_Out& out) const {
    // The base record goes first because the loading constructor reads it through its base class;
    // a field added below must be added there at the same place.
    VOK_Action::save(out);
    out.f32(max_range);
    out.f32(min_range);
    out.i16(missile_type);
    out.i16(launch_frame);
    out.u8(strike_pending);
    out.u8(own_target);
    out.u8(point_moves_left);
    write_sprite(out, approach_sprite);
    write_sprite(out, attack_sprite);
    write_sprite(out, idle_sprite);
    out.f32(last_x);
    out.f32(last_y);
    out.f32(last_z);
}

// ---- targets and orders ----

void VOK_Action_Attack::set_target(VOK_Static_Object* object) {
    // The comparison must come before the base call, which replaces the target: the shot count
    // restarts for a new target and is kept when the same one is set again.
    if (object != target)
        if (VOK_Combat_Object* c = combat()) c->shot_count = 0;
    VOK_Action::set_target(object);
}

int VOK_Action_Attack::handle_stop() {
    set_state(state_done);
    return 1;
}

int VOK_Action_Attack::redirect(VOK_Static_Object* object, float, float, float) {
    if (!object || !unit) return 0;
    object = attacked_in_place_of(object);
    // A repeated order on the target already being attacked is accepted without touching the
    // state, so the approach or the strike under way is not restarted.
    if (object == live_target() && (state == state_goto || state == state_goto2 || state == state_work ||
                                    state == state_work2 || state == state_move))
        return 1;
    // A unit that cannot move or may not pursue takes just what it can hit from where it stands:
    // with an effective range of 4, a target at 3 is accepted and one at 6 is refused, leaving the
    // present attack as it was.
    if ((!can_move() || !may_pursue(object->id)) && unit->distance_to(object) > effective_max_range())
        return 0;
    point_moves_left = 0;
    set_target(object);
    last_x = object->x;
    last_y = object->y;
    last_z = object->z;
    // A unit that cannot move has only taken a target within its reach: it aims at once, where a
    // move would fail.
    set_state(can_move() ? state_goto : state_work);
    return 1;
}

void VOK_Action_Attack::task_replaced(VOK_Master_Static_Object* new_master, VOK_Task* old_task,
                                      VOK_Task* new_task) {
    if (!unit || !new_master) return;
    // The sprites are matched against unit->master as the old master, so this has to run before
    // the unit is given the new one.
    const VOK_Master_Static_Object* old_master = unit->master;
    const auto* old_moving = dynamic_cast<const VOK_Master_Moving_Object*>(old_master);
    const auto* new_moving = dynamic_cast<const VOK_Master_Moving_Object*>(new_master);
    const auto* old_combat = dynamic_cast<const VOK_Master_Combat_Object*>(old_master);
    const auto* new_combat = dynamic_cast<const VOK_Master_Combat_Object*>(new_master);
    // Each sprite is recognised by where it came from, the old task first and then the old master,
    // and exchanged for its counterpart. A sprite that matches neither is kept, as one given
    // explicitly by the caller may be.
    const bool tasks = old_task && new_task;
    if (approach_sprite) {
        if (tasks && approach_sprite == old_task->move_sprite)
            approach_sprite = new_task->move_sprite;
        else if (old_moving && new_moving && approach_sprite == old_moving->get_moving_sprite(unit))
            approach_sprite = new_moving->get_moving_sprite(unit);
    }
    if (attack_sprite) {
        if (tasks && attack_sprite == old_task->work_sprite)
            attack_sprite = new_task->work_sprite;
        else if (tasks && attack_sprite == old_task->work_sprite_2)
            attack_sprite = new_task->work_sprite_2;
        else if (old_combat && new_combat && attack_sprite == old_combat->get_attack_sprite(unit))
            attack_sprite = new_combat->get_attack_sprite(unit);
    }
    if (idle_sprite) {
        if (tasks && idle_sprite == old_task->work_sprite)
            idle_sprite = new_task->work_sprite;
        else if (tasks && idle_sprite == old_task->work_sprite_2)
            idle_sprite = new_task->work_sprite_2;
        else if (old_master && idle_sprite == old_master->get_standing_sprite(unit))
            idle_sprite = new_master->get_standing_sprite(unit);
    }
}

// ---- readiness ----

int VOK_Action_Attack::ready_to_strike(int* reach) {
    // Answers 1 when the unit may strike now, 0 when it may not yet, and 2 when it must not strike
    // at all. reach becomes 0 for too close, 1 for in range and 2 for too far, and keeps the
    // caller's value when the check ends before measuring. On an answer of 0 the state may already
    // have been changed to a move or to failed.
    if (!unit) return 2;
    VOK_Static_Object* t = live_target();
    const float eff_max = effective_max_range();
    // A formation that holds its members back lets them strike only from where they stand.
    if (VOK_Game_World* w = world(); w && unit->formation_id != -1) {
        const VOK_Formation* f = w->get_formation(unit->formation_id);
        if (f && f->formed_mode == 1 && !f->may_engage(unit->id, target_id)) {
            // Without a live target the distance is the largest float, so a held-back member is
            // refused.
            float d = t ? unit->distance_to(t) : attack_largest_float;
            if (t && own_max_range() <= 0.1f) d -= 0.5f;
            // The minimum is tested just when it is above 0.1, because the half tile taken off for
            // hand-to-hand units can make d negative: 0.4 becomes -0.1, which would otherwise fall
            // below a minimum of 0.
            if (d > max_range || (d < min_range && min_range > 0.1f)) return 2;
        }
    }
    const auto too_close = [&] {
        *reach = 0;
        if (!is_sub_action) notify_unit(ai_notice_too_close, -1, -1, -1);
        // A unit that can move and pursue keeps its state; one that cannot has no way to gain
        // distance, so its attack fails.
        if (!(can_move() && may_pursue(t ? t->id : -1))) set_state(state_failed);
        return 0;
    };
    float px = x, py = y;
    if (!t) {
        // The stored point comes first, then the target's last known position; with neither there
        // is nothing to aim at and the attack fails.
        if (px == -1.0f) {
            px = last_x;
            py = last_y;
        }
        if (px == -1.0f) {
            set_state(state_failed);
            return 0;
        }
        const float d = unit->distance_to_point(px, py);
        if (d < min_range) return too_close();
        if (d > eff_max) {
            *reach = 2;
            if (!is_sub_action) notify_unit(ai_notice_out_of_range, 0, 0, 0);
            set_state(can_move() && may_pursue(-1) ? state_goto : state_failed);
            return 0;
        }
    } else {
        // Being out of sight matters just for targets of players numbered above 0. In stance 0 a
        // unit able to pursue goes to the last known position; otherwise the attack fails.
        if (t->owner && t->owner->number > 0 && !sees(t)) {
            set_state(stance() == 0 && can_move() && may_pursue(t->id) ? state_goto2 : state_failed);
            return 0;
        }
        // A target that moved half a tile or less since the last check is not measured again.
        if (!(near_enough(t->x, x) && near_enough(t->y, y) && near_enough(t->z, z))) {
            float d = unit->distance_to(t);
            if (d < min_range) return too_close();
            // An object of class 8 can have up to two linked parts, and the nearest of them or the
            // object itself decides whether it is in reach: with the object at 6 and a part at 3,
            // a range of 4 is enough.
            if (t->master && t->master->object_class == 8)
                for (int slot = 0; slot < 2; ++slot) {
                    const int32_t part_id = t->get_linked_object_id(slot);
                    if (const VOK_Static_Object* part = part_id != -1 ? look_up(part_id) : nullptr)
                        d = std::fmin(d, unit->distance_to(part));
                }
            if (d > eff_max) {
                *reach = 2;
                if (!is_sub_action) notify_unit(ai_notice_out_of_range, 0, 0, 0);
                const UnitAIModule* ai = unit_ai();
                // In stance 1 the target must stay near the AI's anchor. With an own range of 4
                // the limit is 9 tiles, so a target out of reach and 10 tiles from the anchor is
                // given up instead of followed. The zeros for a missing AI are not used, since
                // stance() is then 3.
                const float dx = ai ? t->x - ai->anchor_x : 0.0f, dy = ai ? t->y - ai->anchor_y : 0.0f;
                if (stance() == 1 && std::sqrt(dx * dx + dy * dy) >= 5.0f + own_max_range())
                    set_state(state_failed);
                else
                    set_state(can_move() && may_pursue(t->id) ? state_goto : state_failed);
                return 0;
            }
            // Stored just after the target passed the range tests, so slow drift adds up against
            // this position: from 10.0, a target at 10.4 is not measured again but at 10.8 it is.
            x = t->x;
            y = t->y;
            z = t->z;
        }
        px = x;
        py = y;
    }
    *reach = 1;
    if (auto* m = dynamic_cast<VOK_Moving_Object*>(unit))
        if (!m->turn_towards(t, px, py)) return 0;
    const VOK_Combat_Object* c = combat();
    return c && c->is_reloaded() ? 1 : 0;
}

// ---- activation and states ----

void VOK_Action_Attack::activate(int flag) {
    if (!unit) return;
    // A unit without an AI module or inside a container cannot start an attack.
    if (!unit_ai() || unit->get_container()) {
        set_state(state_failed);
        return;
    }
    if (flag)
        if (VOK_Combat_Object* c = combat()) c->shot_count = 0;
    int reach = -1;
    const int r = ready_to_strike(&reach);
    if (r == 2) set_state(state_failed);
    // A unit that can move and pursue starts with the approach whatever the check answered; if the
    // target is already in range, run_move() switches to aiming. Of the others, those too close,
    // too far or unable to see the target fail, and those still turning or reloading go on to aim.
    if (can_move() && may_pursue(target_id))
        set_state(state_goto);
    else if (r == 0 && reach != 1)
        set_state(state_failed);
    else
        set_state(state_work);
}

void VOK_Action_Attack::set_state(uint8_t new_state) {
    // Drops the move pushed by the state being left, so that it cannot go on steering the unit.
    subactions->clear();
    state = new_state;
    switch (new_state) {
    case state_done:
    case state_failed:
    case state_invalidated:
        if (unit) unit->set_sprite(idle_sprite);
        break;
    case state_wait:
        point_moves_left = 0;
        break;
    case state_goto:
    case state_goto2:
    case state_move: {
        if (point_moves_left > 0) --point_moves_left;
        // state_goto follows the live target or heads for the stored point, stopping at max_range.
        // state_goto2 heads for the last known position with the same stopping distance, and
        // state_move goes right up to it with a range of 0.
        VOK_Static_Object* t = live_target();
        std::unique_ptr<VOK_Action_Move> move;
        if (unit && new_state == state_goto && t)
            move = std::make_unique<VOK_Action_Move>(unit, t, max_range, approach_sprite);
        else if (unit && new_state == state_goto && x != -1.0f)
            move = std::make_unique<VOK_Action_Move>(unit, x, y, z, max_range, approach_sprite);
        else if (unit && last_x != -1.0f)
            move = std::make_unique<VOK_Action_Move>(
                unit, last_x, last_y, last_z, new_state == state_move ? 0.0f : max_range, approach_sprite);
        // With no target and no position to go to, the attack is over rather than failed.
        if (!move) {
            if (!is_sub_action) notify_unit(ai_notice_failed, activity, 0, 0);
            set_state(state_done);
            return;
        }
        move->set_sub_action_flag(1);
        move->follow_mode = follow_mode;
        // No clearing is asked for because the list was emptied on entry.
        push_sub_action(std::move(move), 0);
        timer = 0.0f;
        break;
    }
    case state_work: {
        if (!live_target() && x == -1.0f && last_x == -1.0f) {
            if (!is_sub_action) notify_unit(ai_notice_done, activity, 0, 0);
            set_state(state_done);
            return;
        }
        // An attack on a live object is not limited by the count kept for point attacks.
        if (live_target()) point_moves_left = 0;
        int reach = -1;
        // This call can itself switch the state to a move or to failed, which is why the aiming
        // sprite below is set just while the state is still state_work.
        const int r = ready_to_strike(&reach);
        if (r == 1) {
            // The reload starts as the strike animation begins, not when the strike lands.
            if (VOK_Combat_Object* c = combat()) c->start_reload();
            set_state(state_work2);
        } else if (r == 2) {
            set_state(state_failed);
        } else if (state == state_work && unit) {
            // Aiming: a melee unit shows its strike, a ranged one stands ready.
            unit->set_sprite(missile_type == -1 ? attack_sprite : idle_sprite);
        }
        break;
    }
    case state_work2:
        if (unit) unit->set_sprite(attack_sprite);
        // While this is 1 update() waits in run_strike() for the right frame; strike() clears it,
        // and run_strike_made() takes over.
        strike_pending = 1;
        break;
    default:
        break;
    }
}

// ---- the strike ----

void VOK_Action_Attack::strike() {
    VOK_Combat_Object* c = combat();
    // Cleared before anything can return, so one animation yields at most one strike.
    strike_pending = 0;
    if (!c) return;
    if (VOK_Static_Object* t = live_target()) {
        c->attack_object(t, unit);
        return;
    }
    const bool stored = x != -1.0f;
    // All three coordinates come from the same source, chosen by x alone, so a stored point is
    // never mixed with the last position.
    const float px = stored ? x : last_x, py = stored ? y : last_y, pz = stored ? z : last_z;
    if (px != -1.0f) c->attack_point(px, py, pz, unit);
}

uint8_t VOK_Action_Attack::run_strike() {
    const VOK_Master_Static_Object* m = unit->master;
    // For a computer player's unit of object class 34 the strike is made without waiting for a
    // frame, and the answer 1 finishes the action.
    if (m && m->object_class == 34 && owner_is_computer()) {
        strike();
        return 1;
    }
    int frame = launch_frame;
    // Hand-to-hand strikes land halfway through the animation: 15 frames per angle give frame 7.
    // Frame 0 means at once, in the same tick; missiles use launch_frame instead.
    if (missile_type == -1) {
        const VOK_Sprite* s = unit->sprite;
        frame =
            m && m->id == 1239 ? 0 : static_cast<int>(static_cast<float>(s ? s->frames_per_angle : 0) * 0.5f);
    }
    if (frame != 0 && !frame_reached(frame)) return 0;
    strike();
    return 0;
}

uint8_t VOK_Action_Attack::run_strike_made() {
    const VOK_Combat_Object* c = combat();
    const bool reloaded = !c || c->is_reloaded();
    if (reloaded) {
        if (is_point_attack() && point_moves_left == 0) {
            set_state(state_wait);
            return 0;
        }
        if (VOK_Combat_Object* cc = combat()) cc->start_reload();
        // Entering state_work repeats the sight and range checks. If they fail the attack or send
        // the unit after its target, this strike is dropped; otherwise the next one begins in the
        // same tick, without waiting for the old animation to end.
        set_state(state_work);
        if (state == state_failed || state == state_goto || state == state_goto2) return 0;
        set_state(state_work2);
        return run_strike();
    }
    if (!animation_done()) return 0;
    // Still reloading but with the animation over: the unit goes back to aiming, or winds up a
    // point attack that has no moves left.
    set_state(is_point_attack() && point_moves_left == 0 ? state_wait : state_work);
    return 0;
}

uint8_t VOK_Action_Attack::run_move() {
    const uint8_t r = subactions->update();
    VOK_Static_Object* t = live_target();
    switch (r) {
    case 0:
        // The approach is cut short as soon as the live target is in range. With a max_range of
        // practically 0 the move runs to its own end instead.
        if (t && max_range > 1e-7f && unit->distance_to(t) <= max_range) set_state(state_work);
        return 0;
    case 1:
        if (state == state_goto) {
            set_state(state_work);
            return 0;
        }
        // The last known position was reached and there is no target to look for, so the attack
        // counts as finished.
        if (!t) {
            if (!is_sub_action) notify_unit(ai_notice_done, activity, 0, 0);
            set_state(state_done);
            return 1;
        }
        if (sees(t)) {
            set_state(state_work);
            return 0;
        }
        // state_goto2 stopped max_range short of the last known position, 4 tiles away for a range
        // of 4. A human player's unit with a range of at least 1 now walks to the spot itself
        // before giving up.
        if (state == state_goto2 && owner_number() != 0 && !owner_is_computer() && max_range >= 1.0f) {
            set_state(state_move);
            return 0;
        }
        set_target(nullptr);
        set_state(state_failed);
        if (!is_sub_action) notify_unit(ai_notice_failed, activity, 0, 0);
        return 3;
    case 3:
        set_state(state_failed);
        if (!is_sub_action) notify_unit(ai_notice_failed, activity, 0, 0);
        return 3;
    case 4:
        set_state(state_invalidated);
        if (!is_sub_action) notify_unit(ai_notice_target_lost, activity, target_id, 0);
        return 4;
    default:
        return 0;
    }
}

// ---- update ----

uint8_t VOK_Action_Attack::update() {
    if (!unit) return 3;
    if (VOK_Game_World* w = world()) timer += w->get_tick_seconds();
    // Pointers whose ids were cleared are dropped without a call.
    if (target && target_id == -1) target = nullptr;
    if (target2 && target2_id == -1) target2 = nullptr;
    if (target_id != -1) {
        VOK_Static_Object* found = look_up(target_id);
        // The pointer is just compared with what the id finds, never followed, so a deleted target
        // is recognised without touching its memory.
        const bool deleted = !found || !target || found != target;
        const VOK_Master_Static_Object* um = unit->master;
        // An object counts as lost above state 2, but a unit of class 36 may go on attacking one
        // of class 31 up to state 5; state 4, for instance, is lost to others and valid for it.
        const int limit =
            found && found->master && found->master->object_class == 31 && um && um->object_class == 36 ? 5
                                                                                                        : 2;
        // The order matters: found may be none when deleted is true, and the tests after it follow
        // the pointer.
        const bool lost = deleted || found->is_cloaked_from(owner_number()) || found->state > limit;
        if (lost) {
            const bool nature_target = !deleted && found->owner && found->owner->number == 0;
            if (deleted) {
                target = nullptr;
                target_id = -1;
            }
            UnitAIModule* ai = unit_ai();
            // A worker that lost a target belonging to player 0 keeps its AI target; for other
            // units the AI forgets it too.
            if (ai && !(nature_target && um && um->object_class == object_class_worker)) ai->clear_target();
            set_target(nullptr);
            // Without this, the position last measured for the lost target would be taken as a
            // point to attack. last_x, last_y, last_z are kept, so that state_goto2 below still
            // has somewhere to go.
            x = y = z = -1.0f;
            if (owner_number() != 0 && !owner_is_computer() && ai_order() != -1 && stance() == 0 &&
                can_move() && !(um && um->object_class == object_class_worker) && !formation_moves(-1)) {
                set_state(state_goto2);
                return 5;
            }
            if (!is_sub_action) notify_unit(ai_notice_done, activity, 0, 0);
            set_state(state_done);
            return 5;
        }
        if (found->x != last_x || found->y != last_y) {
            // Updated before the sight test, so a state_goto2 move started below heads for where
            // the target is in this tick.
            last_x = found->x;
            last_y = found->y;
            last_z = found->z;
            if (sees(found)) {
                if (state == state_goto2 || state == state_move) {
                    set_state(state_goto);
                    return 0;
                }
            } else if (state == state_goto || state == state_goto2) {
                const UnitAIModule* ai = unit_ai();
                // Units of player 0 and units whose AI order is -1 give up a target that goes out
                // of sight during the approach; the others go on to its last known position.
                if (owner_number() == 0 || (ai && ai->get_order() == -1)) {
                    set_target(nullptr);
                    set_state(state_failed);
                    if (!is_sub_action) notify_unit(ai_notice_failed, activity, 0, 0);
                    return 3;
                }
                if (state == state_goto) {
                    set_state(state_goto2);
                    return 0;
                }
            }
        }
    }
    if (target2_id != -1 && !look_up(target2_id)) {
        target2 = nullptr;
        target2_id = -1;
    }
    VOK_Static_Object* t = live_target();
    // The attack ends when the target's owner is an ally, a target without an owner counting as
    // player 0. Objects of class 1 that already belonged to the unit's player at the start are
    // exempt.
    if (t && owner_number() != 0 && !(t->master && t->master->object_class == 1 && own_target) &&
        unit->owner->is_ally(t->owner ? t->owner->number : 0)) {
        set_state(state_done);
        if (!is_sub_action) notify_unit(ai_notice_target_lost, activity, target_id, 0);
        return 1;
    }
    if (t && t->get_container()) {
        // The target entered a container: a human player's unit that has an order goes to where it
        // was last known to be, while any other ends with target lost.
        if (owner_number() != 0 && !owner_is_computer() && ai_order() != -1) {
            set_target(nullptr);
            x = y = z = -1.0f;
            if (UnitAIModule* ai = unit_ai()) ai->clear_target();
            set_state(state_goto2);
            return 0;
        }
        const int32_t id = target_id;
        set_state(state_done);
        if (!is_sub_action) notify_unit(ai_notice_target_lost, activity, id, 0);
        return 4;
    }
    switch (state) {
    case state_done:
        return 1;
    case state_wait:
        // Lets the last strike's animation play out before the attack is reported as done.
        if (!animation_done()) return 0;
        set_target(nullptr);
        if (!is_sub_action) notify_unit(ai_notice_done, activity, 0, 0);
        set_state(state_done);
        return is_sub_action ? 5 : 1;
    case state_goto:
    case state_goto2:
    case state_move:
        return run_move();
    case state_work: {
        int reach = -1;
        const int r = ready_to_strike(&reach);
        if (r == 2) {
            set_state(state_failed);
        } else if (r == 1) {
            const UnitAIModule* ai = unit_ai();
            VOK_Combat_Object* c = combat();
            // A unit of type_code 70 whose AI has self_targeted set ends its attack when its blast
            // would not spare allies; without that flag it goes on to strike.
            if (unit->type_code == 70 && ai && ai->self_targeted && c &&
                !c->blast_spares_allies(live_target())) {
                notify_unit(ai_notice_done, activity, 0, 0);
                set_state(state_done);
            } else {
                if (c) c->start_reload();
                set_state(state_work2);
            }
        }
        return 0;
    }
    case state_work2:
        return strike_pending ? run_strike() : run_strike_made();
    case state_failed:
        notify_unit(ai_notice_failed, activity, 0, 0);
        return 3;
    // A state with no step of its own, such as state_none, leaves the action running and does
    // nothing.
    default:
        return 0;
    }
}
