// The tactical module's answers to the world: the notifications of its player (game events, the
// attack on an own object, the failed unload), the answer to an attack (hits and diplomacy, a ready
// group or nearby units strike back, civilians fight, flee or take shelter), the attack message
// shared with allied computer players, the gathering of idle defenders and the town defence pass
// against enemy buildings raised in the town.
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/behaviour/unit_group.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/type_cast.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_inf_ai_module.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tac_defend {

// Strategic numbers of the answers (script names in the vocabulary).
constexpr int sn_percent_enemy_sighted_response = 19, sn_attack_diplomacy_impact = 178,
              sn_coop_share_attacking = 196, sn_coop_share_attacking_interval = 197, sn_alliance_break = 215,
              sn_hits_before_alliance_change = 221, sn_ignore_attack_group_under_attack = 231;

// Caps both the attacker list and the defender list in defend_attacked_civilian; once a list holds
// 50 ids the collecting loops stop and later candidates are not looked at.
constexpr int max_fight_ids = 50;
// Compared with get_master_type_code(), which is a different value from the object_class that
// defend_class returns; the 60 tested against defend_class elsewhere means an animal class.
constexpr int32_t missile_type_code = 60;

// An object that is not a combat object has range 0, and the callers read a range above 0 as
// "ranged", so the fallback also sorts such objects with the close fighters.
float defend_range(const VOK_Static_Object* o) {
    const auto* combat = vok_cast<VOK_Combat_Object>(o);
    return combat ? combat->get_max_range() : 0.0f;
}

// The -1 for no object or no master matches none of the class numbers tested here, so callers can
// compare the result without a null check of their own.
int defend_class(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

int defend_type(const VOK_Static_Object* o) {
    return o && o->master ? o->master->id : -1;
}

int defend_owner(const VOK_Static_Object* o) {
    return o && o->owner ? o->owner->number : -1;
}

bool defend_is_water(const VOK_Static_Object* o) {
    return o && o->master && (o->master->abilities & 2) != 0;
}

// The tile (x, y) lies in the zone the unit stands in.
bool defend_in_zone(VOK_Static_Object* unit, float x, float y) {
    // Both coordinates are cut to whole tiles before the lookup, so every position within one tile
    // gets the same answer.
    const int tx = vok_trunc(x), ty = vok_trunc(y);
    return unit->zone_at(tx, ty) == unit->own_zone();
}

// Saturating subtraction: the difference is formed in 64 bits and clamped, so INT32_MIN minus 2
// stays INT32_MIN instead of overflowing.
int32_t defend_sub(int32_t v, int32_t d) {
    const int64_t r = static_cast<int64_t>(v) - d;
    return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

} // namespace tac_defend

using namespace tac_defend;

// ---- shared helpers

VOK_Static_Object* MORAK_TacAIModule::main_building() const {
    // Scans the owned units on each call and returns the first one of type 109, or null when there
    // is none; callers have to handle a player without a main building.
    if (!player_ai_) return nullptr;
    for (int32_t id : player_ai_->owned_units())
        if (VOK_Static_Object* o = object(id); o && o->master && o->master->id == 109) return o;
    return nullptr;
}

// A result of 1 means the order was queued, not that the unit has carried it out. The callers add
// the result to their order counts.
int MORAK_TacAIModule::send_defend_order(int32_t unit, int16_t code, int32_t target, float x, float y, float z,
                                         float range, int immediate, int priority) {
    VOK_Player* p = player();
    if (!p || unit == -1) return 0;
    // The priority is clamped to 0..100 before it is narrowed to a byte; without the clamp a value
    // such as 256 would wrap to 0.
    p->queue_unit_ai_order(player_number(), unit, code, target, 255, x, y, z, range,
                           static_cast<uint8_t>(immediate ? 1 : 0), 0,
                           static_cast<uint8_t>(std::clamp(priority, 0, 100)));
    // Marks the unit as used for this update, so the candidate collectors pass over it and do not
    // give it a second, conflicting order.
    record_tasked(unit);
    return 1;
}

// The reach test: a route for the unit to the target within its attack range.
int MORAK_TacAIModule::can_reach_target(VOK_Static_Object* unit, const VOK_Static_Object* target) const {
    // A reach test set on the module replaces the path search entirely. Without one, an object
    // that cannot move gets 0, even if the target stands within its range.
    if (!unit || !target) return 0;
    if (reach_test_) return reach_test_(unit, target, defend_range(unit));
    auto* mover = dynamic_cast<VOK_Moving_Object*>(unit);
    float length = 0.0f;
    return mover && mover->canPathToObject(target->id, defend_range(unit), &length) != 0 ? 1 : 0;
}

// Turns the target into an order record: the position is cut to whole tiles, while the target id
// and its owner travel along. The result of order_attack_or_move is passed back, and callers use
// it to count orders.
int MORAK_TacAIModule::attack_target(int32_t unit, const VOK_Static_Object* target, int priority) {
    if (!target) return 0;
    MORAK_Order_Record r;
    r.unit = unit;
    r.x = vok_trunc(target->x);
    r.y = vok_trunc(target->y);
    r.target = target->id;
    r.target_owner = defend_owner(target);
    r.priority = priority;
    return order_attack_or_move(r);
}

// ---- notifications

int MORAK_TacAIModule::handle_notification(int32_t id, int32_t second_id, int code, int c, int d, int e) {
    note_call("handle_notification", "%d %d %d %d %d %d", id, second_id, code, c, d, e);
    count_step(step_notification);
    // Taken before any work, because attack_response measures its time budget from here; the
    // bookkeeping, the civilians' answer and the candidate search all use up part of it.
    const uint32_t t0 = timeGetTime();
    // For these codes the first argument need not be an existing object: 109, 110, 114 and 115
    // carry a player number in it, and 104, 108 and 136 name their object in c. Other codes are
    // dropped when the object is gone.
    const bool any_sender = code == 104 || code == 108 || code == 109 || code == 110 || code == 114 ||
                            code == 115 || code == 136;
    if (!any_sender && !object(id)) return 0;
    switch (code) {
    case 104: {
        // At most one such notice is handled per 3000 units of world time. The unsigned difference
        // stays right when the clock wraps, and the stamp is set before the object is looked up,
        // so a notice about a missing object also uses up the interval.
        const uint32_t now = world_time();
        if (now - last_notice_104_time_ < 3000u) return 0;
        last_notice_104_time_ = now;
        const VOK_Static_Object* o = object(c);
        if (!o) return 0;
        // An object of type 45 makes idle war boats within 3 move 8 away; any other object makes
        // idle soldiers within 3 move 4 away.
        if (defend_type(o) == 45) return move_units_away(o->id, war_boats_, 3.0f, 8.0f);
        return move_units_away(o->id, soldiers_, 3.0f, 4.0f);
    }
    case 108:
        if (player_ai_)
            if (VOK_Static_Object* o = object(c)) player_ai_->information.remember_object(o, 0);
        return 0;
    case 109:
    case 110:
        // Flags of players outside 0..8 do not exist: the information module ignores them.
        if (player_ai_) player_ai_->information.set_attack_flag_a(id, code == 109 ? 1 : 0);
        return 0;
    case 114:
    case 115:
        if (player_ai_) player_ai_->information.set_attack_flag_b(id, code == 114 ? 1 : 0);
        return 0;
    case 136: {
        // An own unit that targets an own object: that object goes.
        const VOK_Static_Object* o = object(c);
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        const VOK_Player* me = player();
        if (!ai || !me || o->owner != me) return 0;
        VOK_Static_Object* t = object(ai->get_target_id());
        VOK_Game_World* w = world();
        // The deletion goes through the command handler. With another kind of command processor
        // the cast gives null and nothing is deleted.
        auto* handler = w ? dynamic_cast<MORAK_Command_Handler*>(w->command_processor.get()) : nullptr;
        if (t && t->owner == me && handler) handler->command_delete_object(t);
        return 0;
    }
    case 513:
        return attack_response(id, c, t0);
    default:
        return 0;
    }
}

// Returns the number of orders given. The answer goes in stages: filters, bookkeeping (attack
// delay, hit counter, diplomacy, event record), the attacked civilian's own defence, a ready
// group, and last the single candidates. A ready group that can reach the attacker ends the answer
// early. Own attackers, attackers without an owner and missiles are ignored.
int MORAK_TacAIModule::attack_response(int32_t attacked, int32_t attacker, uint32_t t0) {
    VOK_Static_Object* a = object(attacker);
    VOK_Static_Object* v = object(attacked);
    VOK_Player* me = player();
    VOK_Game_World* w = world();
    if (!a || !v || !me || !w || !a->owner || a->owner == me || a->get_master_type_code() == missile_type_code)
        return 0;
    // One answer per attacked object and update.
    if (attackers_this_update_.contains(attacked)) return 0;
    // Despite its name this list holds the attacked ids. The id goes in before the group filters
    // and the hit counter, so several hits on one object in an update count as one hit.
    attackers_this_update_.add_unique(attacked);
    attacked_objects_.add_unique(attacked);

    // An attack group on its way may be told to ignore hits, and explore groups always ignore
    // them. Both return before the hit counter and the diplomacy, so such hits leave no mark
    // there.
    if (const AIGroup* g = group_of_unit(attacked)) {
        const int32_t t = g->group_type;
        if (get_strategic_number(sn_ignore_attack_group_under_attack) != 0 && g->action == action_attack &&
            (t == group_land_attack || t == group_boat_attack || t == group_air_attack))
            return 0;
        if (t == group_land_explore || t == group_boat_explore || t == group_air_explore) return 0;
    }

    const int p = a->owner->number;
    const UnitAIModule* v_ai = v->get_unit_ai();
    if (p != 0 && ((civilians_.contains(attacked) && !explorers_.contains(attacked)) ||
                   (v_ai && v_ai->get_order() != ai_order_explore))) {
        // Attacks shorten the wait before the first own attack. At level 3 a delay of 10 is down
        // to 4 after three counted attacks, at level 4 down to 7; at the other levels one attack
        // ends the wait at once if the delay type is 0 or 3. Player 0 has no such effect.
        const int level = w->get_difficulty();
        if (level == 3)
            numbers_[sn_initial_attack_delay] = defend_sub(numbers_[sn_initial_attack_delay], 2);
        else if (level == 4)
            numbers_[sn_initial_attack_delay] = defend_sub(numbers_[sn_initial_attack_delay], 1);
        else if (attack_delay_passed_ != 1 &&
                 (numbers_[sn_initial_attack_delay_type] == 0 || numbers_[sn_initial_attack_delay_type] == 3))
            attack_delay_passed_ = 1;
    }
    // Hit counters and diplomacy exist for players 0..8 and 1..8 only.
    if (p >= 0 && p < 9 && hit_counters_[p] < INT32_MAX) ++hit_counters_[p];
    if (player_ai_ && p >= 1 && p <= 8) {
        VOK_DiplomacyAIModule& dip = player_ai_->diplomacy;
        // Shared by the two ways an alliance ends here: a human ally reaching the hit limit, and a
        // computer ally that already counts this player as an enemy. The value is set between the
        // two flag calls, and the flag ends at 0.
        auto turn_hostile = [&] {
            dip.set_player_flag(p, 1);
            dip.set_player_value(p, 0, 100);
            dip.set_player_flag(p, 0);
        };
        // The hit was counted just above, so with a limit of 3 the third hit by a human ally ends
        // the alliance, provided sn_alliance_break is 1. In the other cases a human attacker only
        // shifts the two diplomacy values.
        if (!a->owner->is_computer_player()) {
            if (me->is_ally(p) && hit_counters_[p] >= get_strategic_number(sn_hits_before_alliance_change) &&
                get_strategic_number(sn_alliance_break) == 1) {
                turn_hostile();
            } else {
                const int impact = get_strategic_number(sn_attack_diplomacy_impact);
                dip.change_player_value(p, 2, impact);
                dip.change_player_value(p, 0, impact);
            }
        } else if (me->is_ally(p) && a->owner->is_enemy(me->number)) {
            turn_hostile();
        }
    }
    if (p != 0 && player_ai_)
        player_ai_->information.record_point_event(0, vok_trunc(v->x), vok_trunc(v->y), p, me->number, 0, 0,
                                                   world_time(), -1);

    int orders = 0;
    if (defend_class(v) == 58) {
        // Animals hunted in groups are the hunters' business.
        if (defend_class(a) == 60) return 0;
        orders += defend_attacked_civilian(attacked, attacker);
    }
    if (defend_class(v) == 14) {
        // The stop counts as an order, so the result is at least 1 from here on, even if nobody
        // strikes back.
        send_stop(&attacked, 1);
        ++orders;
        if (player_ai_) player_ai_->information.note_site_attack(attacked, attacker);
    }
    // v and a may have gone while the civilians were ordered: look them up again.
    if (!(a = object(attacker)) || !(v = object(attacked))) return orders;

    // A ready attack group near the attacker takes the answer.
    const int32_t response_distance = get_strategic_number(sn_enemy_sighted_response_distance);
    // An attacker on water is left to boat groups. For others the land, air and boat groups are
    // asked in that order and the first one found is taken, not the nearest of the three.
    AIGroup* ready = nullptr;
    if (defend_is_water(a)) {
        ready = find_ready_group_near(group_boat_attack, response_distance, vok_trunc(a->x), vok_trunc(a->y));
    } else {
        for (int32_t type : {group_land_attack, group_air_attack, group_boat_attack})
            if ((ready = find_ready_group_near(type, response_distance, vok_trunc(a->x), vok_trunc(a->y)))) break;
    }
    if (ready) {
        // The first unit stands for the whole group in the reach test. If it finds no route, the
        // group is left unchanged and the single candidates below are tried instead.
        VOK_Static_Object* first = object(ready->unit_at(0));
        if (can_reach_target(first, a)) {
            // The old action is kept so that a group already attacking is redirected without
            // another trace entry.
            const int32_t before = ready->action;
            ready->target_id = a->id;
            ready->target_type = defend_type(a);
            ready->target_position[0] = a->x, ready->target_position[1] = a->y, ready->target_position[2] = a->z;
            ready->action = action_attack;
            if (before != action_attack) trace_group(*ready, action_attack);
            // Target, position and action must be set before this call, since the group acts on
            // its own fields. The whole group is then counted as ordered.
            ready->task(*this, 2, 0);
            orders += ready->unit_count;
            if (player_ai_) player_ai_->trace("answer %d %d %d", attacked, attacker, orders);
            return orders;
        }
    }

    // Near the town, or a building attacked while the town is quiet: everything answers.
    const VOK_Static_Object* home = main_building();
    // The town reaches 4 tiles beyond the configured size: a size of 20 gives a limit of 24. The
    // distance is taken from the main building to the attacked object, not to the attacker.
    const float town = static_cast<float>(get_strategic_number(sn_maximum_town_size)) + 4.0f;
    const bool near = home && home->distance_to(v) < town;
    if (near) enemy_near_home_ = 1;
    int64_t wanted = 0;
    // While an enemy is known near home, an attack on something outside the town gets no single
    // defenders, so they are not drawn away from the town.
    if (enemy_near_home_ == 1 && !near) {
        if (orders > 0 && player_ai_) player_ai_->trace("answer %d %d %d", attacked, attacker, orders);
        return orders;
    }
    const int vc = defend_class(v);
    if (near || (enemy_near_home_ == 0 && (vc == 6 || vc == 8 || vc == 18))) {
        // The boats have to come first: their collector empties the candidate list itself, while
        // the other two are told not to and append to it. In another order the earlier candidates
        // would be lost.
        int n = collect_boat_candidates(100, -1, 1);
        n += collect_soldier_candidates(100, -1, 0, 1);
        n += collect_air_candidates(100, -1, 0, 1);
        wanted = n;
        orders += garrison_civilians(attacked, attacker);
        share_attack_with_allies(p, home ? home->x : v->x, home ? home->y : v->y);
    } else {
        int n = collect_boat_candidates(response_distance, -1, 1);
        // Soldiers are not collected against an attacker on water, apart from the shore classes
        // that the boat collector has already added.
        if (!defend_is_water(a)) n += collect_soldier_candidates(response_distance, -1, 0, 1);
        n += collect_air_candidates(response_distance, -1, 0, 1);
        // The share is rounded down: 50 percent of 5 sends 2, and 30 percent of 3 sends nobody.
        // The product is formed in 64 bits, so a huge percentage cannot overflow it.
        wanted = static_cast<int64_t>(get_strategic_number(sn_percent_enemy_sighted_response)) * n / 100;
    }

    // Send: the candidates in order, within a time budget of 10 ms per unit of game speed.
    if ((a = object(attacker)) && (v = object(attacked))) {
        // A game speed that is not finite counts as 1, and the clamp keeps the conversion to an
        // integer in range. A speed of 1.5 gives a limit of 15 ms.
        const float speed = std::isfinite(w->game_speed) ? std::clamp(w->game_speed, 0.0f, 1000.0f) : 1.0f;
        const uint32_t limit = static_cast<uint32_t>(vok_trunc(10.0f * speed));
        int64_t sent = 0;
        // The loop walks a copy, so changes to the candidate list while orders go out cannot
        // disturb it.
        const std::vector<int32_t> ids = candidates_.items();
        for (size_t i = 0; i < ids.size() && sent < wanted; ++i) {
            // The first two candidates are examined even when the earlier stages have used up the
            // time, so a slow update can still produce an answer.
            if (i >= 2 && timeGetTime() - t0 > limit) break;
            VOK_Static_Object* u = object(ids[i]);
            UnitAIModule* ai = u ? u->get_unit_ai() : nullptr;
            if (!ai || !ai->can_attack(a)) continue;
            const VOK_Static_Object* current = object(ai->get_target_id());
            if (ai->get_activity() == ai_activity_attack && ai->order_parameter >= 100 && current &&
                defend_class(current) != 6)
                continue;
            const int32_t order = ai->get_order();
            // Only units without an order or on an attack order below priority 100 are redirected.
            // A unit sent against a town building at 50 can be pulled over, while one already
            // answering an attack at 100 stays with it.
            if (!(order == -1 || (order == ai_order_attack && ai->order_parameter < 100))) continue;
            // Away from home the distance counts from the attacked object and is cut to a whole
            // number, so 12.9 still passes a limit of 12. Near home distance does not matter.
            if (!near && vok_trunc(u->distance_to(v)) > response_distance) continue;
            // The route search comes after the cheaper tests, so it runs only for units that could
            // really be sent.
            if (!can_reach_target(u, a)) continue;
            if (attack_target(u->id, a, 100)) ++sent, ++orders;
        }
    }
    if (orders > 0 && player_ai_) player_ai_->trace("answer %d %d %d", attacked, attacker, orders);
    return orders;
}

// ---- candidates

namespace tac_defend {

// The candidate rule: idle; with count_attackers attacking a gone target or a building; else the
// order priority against the limit by the sign.
bool defend_qualifies(const MORAK_TacAIModule& m, const UnitAIModule& ai, int limit, int sign, int count_attackers) {
    // An idle unit qualifies whatever its last order's priority, so the limit is tested only for
    // busy ones.
    const int32_t activity = ai.get_activity();
    if (activity == ai_activity_none) return true;
    if (count_attackers && activity == ai_activity_attack) {
        const VOK_Static_Object* t = m.object(ai.get_target_id());
        if (!t || defend_class(t) == 6) return true;
    }
    const int32_t q = ai.order_parameter;
    // With limit 100 and sign -1, a unit busy on an order of priority 50 qualifies and one at 100
    // does not.
    return sign < 0 ? q < limit : sign == 0 ? q == limit : q > limit;
}

} // namespace tac_defend

namespace tac_defend {

// Ids in ascending order for membership tests of lists that grow to hundreds (the lists themselves
// keep their own order).
struct Id_Set {
    std::vector<int32_t> ids;
    // Sorts its own copy, because the binary search in contains needs ascending ids. It is a
    // snapshot: later changes to the source list do not show, and ids appended to the member
    // afterwards would break the search.
    explicit Id_Set(const std::vector<int32_t>& from = {}) : ids(from) { std::sort(ids.begin(), ids.end()); }
    bool contains(int32_t id) const { return std::binary_search(ids.begin(), ids.end(), id); }
};

} // namespace tac_defend

// One collector's walk: units of the list (of the shore classes only when asked) that are not
// tasked in this update and qualify; each added to candidates once, counted each time.
static int defend_collect_from(MORAK_TacAIModule& m, const VOK_Growable_Array& list,
                               VOK_Growable_Array& candidates, const VOK_Growable_Array& tasked, int limit,
                               int sign, int count_attackers, bool shore_classes_only) {
    // The return value is the number of units that qualified in this walk, not the length of the
    // candidate list.
    int n = 0;
    for (int32_t id : list.items()) {
        if (tasked.contains(id)) continue;
        const VOK_Static_Object* o = m.object(id);
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        if (!ai) continue;
        if (shore_classes_only) {
            const int c = defend_class(o);
            if (c != 32 && c != 33 && c != 35 && c != 36 && c != 50) continue;
        }
        if (!defend_qualifies(m, *ai, limit, sign, count_attackers)) continue;
        // Counted even if add_unique finds the id already listed. A shore soldier taken by both
        // the boat and the soldier walk adds 2 to the sum but stands in the list once, so a
        // caller's total can exceed the list's length.
        ++n;
        candidates.add_unique(id);
    }
    return n;
}

int MORAK_TacAIModule::collect_soldier_candidates(int limit, int sign, int clear, int count_attackers) {
    // With any other value the new candidates join those of earlier collectors, and add_unique
    // keeps an id from being listed twice.
    if (clear == 1) candidates_.clear();
    return defend_collect_from(*this, soldiers_, candidates_, tasked_this_update_, limit, sign,
                               count_attackers, false);
}

int MORAK_TacAIModule::collect_air_candidates(int limit, int sign, int clear, int count_attackers) {
    if (clear == 1) candidates_.clear();
    return defend_collect_from(*this, air_units_, candidates_, tasked_this_update_, limit, sign,
                               count_attackers, false);
}

int MORAK_TacAIModule::collect_boat_candidates(int limit, int sign, int count_attackers) {
    // Unlike the soldier and air collectors this one always starts a new list, so it has to run
    // before them when their results are combined. War boats come first in the list, then soldiers
    // of the shore classes.
    candidates_.clear();
    const int n = defend_collect_from(*this, war_boats_, candidates_, tasked_this_update_, limit, sign,
                                      count_attackers, false);
    return n + defend_collect_from(*this, soldiers_, candidates_, tasked_this_update_, limit, sign,
                                   count_attackers, true);
}

// ---- civilians under attack

int MORAK_TacAIModule::defend_attacked_civilian(int32_t civilian, int32_t attacker) {
    // Works in four steps: list the attackers, list who could help, let the group comparer
    // estimate the fight, then either order the fighters to attack or let the civilians run.
    // Returns the number of orders; an animal of class 60 as the attacker gets no answer here.
    VOK_Game_World* w = world();
    VOK_Static_Object* v = object(civilian);
    VOK_Static_Object* a = object(attacker);
    UnitAIModule* v_ai = v ? v->get_unit_ai() : nullptr;
    if (!w || !v_ai || !a || defend_class(a) == 60) return 0;

    // The attackers: the attacker and the living units of its owner within the civilian's search
    // radius, in the owner's list order.
    std::vector<int32_t> attackers{attacker};
    const float radius = v_ai->search_radius();
    if (a->owner && a->owner->objects)
        for (int32_t i = 0; i < a->owner->objects->count() && static_cast<int>(attackers.size()) < max_fight_ids;
             ++i) {
            // The attacker itself was entered first without a distance test, so it is skipped here
            // to keep it from being listed twice.
            const VOK_Static_Object* o = a->owner->objects->get(i);
            if (!o || o->id == attacker || o->state > 2 || !o->get_unit_ai() || o->distance_to(v) > radius)
                continue;
            attackers.push_back(o->id);
        }
    // Depends on the one attacker that was reported, not on the whole list. It decides whether
    // civilians fight at all: against a ranged attacker they are listed only so that they can
    // flee.
    const bool ranged = defend_range(a) > 0.0f;
    int ranged_count = 0;
    for (int32_t id : attackers)
        ranged_count += defend_range(object(id)) > 0.0f ? 1 : 0;
    // Class 32 soldiers join only if at least this many attackers are ranged. With 4 attackers
    // that takes 2; with a single attacker half is 0, so they always pass this test.
    const int half = static_cast<int>(attackers.size()) / 2;

    // The fighters go into the estimate and get the attack orders. The civilian mark is set only
    // for helpers from the civilian list; the attacked civilian is entered without it, so it is
    // neither counted among the fighting civilians nor dropped by the limit against buildings.
    struct Defender {
        int32_t id;
        bool fighter;
        bool civilian;
    };
    std::vector<Defender> defenders;
    auto room = [&] { return static_cast<int>(defenders.size()) < max_fight_ids; };
    if (!ranged) defenders.push_back({civilian, true, false});
    // A one-unit explore group of its kind gives its unit up for the fight.
    auto free_of_group = [&](int32_t id, int32_t explore_type, bool first_scout_class) {
        // A unit without a group is free. Otherwise its group must be a lone explorer of the given
        // type, and for soldiers the explorer must also be of class 47; units of larger groups are
        // not taken away.
        const AIGroup* g = group_of_unit(id);
        if (!g) return true;
        if (g->unit_count > 1 || g->group_type != explore_type) return false;
        const VOK_Static_Object* first = object(g->unit_at(0));
        return first_scout_class ? defend_class(first) == 47 : first != nullptr;
    };
    for (int32_t id : soldiers_.items()) {
        if (!room()) break;
        VOK_Static_Object* s = object(id);
        const int c = defend_class(s);
        if (!s || c == 35 || (c == 32 && ranged_count < half)) continue;
        if (!free_of_group(id, group_land_explore, true) || !is_unit_free(id)) continue;
        // A soldier with range 4 helps from up to 10 away, one with range 12 from up to 12. The
        // attacker must also stand in the soldier's own zone, or it could not walk there.
        if (s->distance_to(v) > std::max(defend_range(s), 10.0f) || !defend_in_zone(s, a->x, a->y)) continue;
        defenders.push_back({id, true, false});
    }
    for (int32_t id : air_explore_units_.items()) {
        if (!room()) break;
        VOK_Static_Object* s = object(id);
        if (!s || !free_of_group(id, group_air_explore, false) || !is_unit_free(id)) continue;
        // The same distance rule as for soldiers, but without the zone test, since these are air
        // units.
        if (s->distance_to(v) > std::max(defend_range(s), 10.0f)) continue;
        defenders.push_back({id, true, false});
    }
    int fighting_civilians = 0;
    for (int32_t id : civilians_.items()) {
        if (!room()) break;
        // Against a close attacker the attacked civilian is already the first entry. Against a
        // ranged one it was left out above and is picked up here, as one that flees.
        if (!ranged && id == civilian) continue;
        VOK_Static_Object* c = object(id);
        if (!c || c->distance_to(v) > 5.0f || !defend_in_zone(c, a->x, a->y)) continue;
        defenders.push_back({id, !ranged, true});
        if (!ranged) ++fighting_civilians;
    }
    // Against a building at most three civilians fight: the last ones drop out.
    if (defend_class(a) == 5 && fighting_civilians > 3)
        for (auto it = defenders.rbegin(); it != defenders.rend() && fighting_civilians > 3; ++it)
            if (it->fighter && it->civilian) it->fighter = false, --fighting_civilians;

    std::vector<int32_t> fighters;
    for (const Defender& d : defenders)
        if (d.fighter) fighters.push_back(d.id);
    // These starting values make the comparison below fail when there are no fighters, so an empty
    // group does not choose to fight.
    float fighters_need = std::numeric_limits<float>::max(), attackers_need = 0.0f;
    if (!fighters.empty()) {
        const VOK_Unit_Group comparer(w);
        comparer.estimate_fight(fighters.data(), static_cast<int>(fighters.size()), attackers.data(),
                                static_cast<int>(attackers.size()), &fighters_need, &attackers_need);
    }
    // Rounded down: with 10 civilians this is 3, so at most 2 may fight beside the attacked one.
    // With fewer than 3 civilians it is 0, and the first condition cannot hold even if soldiers
    // are near.
    const int third = civilians_.count() / 3;
    // Fighting needs a favourable estimate, few enough civilians drawn from work and fewer than 5
    // attackers. A building of class 5 is fought regardless of all three.
    const bool fight = (attackers_need > fighters_need && fighting_civilians < third && attackers.size() < 5) ||
                       defend_class(a) == 5;
    int orders = 0;
    if (fight) {
        for (int32_t id : fighters) {
            const VOK_Static_Object* f = object(id);
            const UnitAIModule* ai = f ? f->get_unit_ai() : nullptr;
            // A unit already attacking something keeps its target, and one already aimed at this
            // attacker needs no repeated order.
            if (!ai || ai->get_activity() == ai_activity_attack || ai->get_target_id() == attacker) continue;
            orders += attack_target(id, a, 100);
        }
        return orders;
    }
    // Flee: soldiers still strike, civilians run home or away.
    const int r = VOK_Random::next() % 3;
    if (player_ai_) player_ai_->information.note_site_attack(civilian, attacker);
    const VOK_Static_Object* home = main_building();
    for (const Defender& d : defenders) {
        const VOK_Static_Object* o = object(d.id);
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        if (!ai) continue;
        const int32_t activity = ai->get_activity();
        // Units already striking the attacker go on. Those attacking something else are
        // interrupted only if their attack order has priority 50 or less, which covers the
        // civilians sent out by prepare_town_defence.
        if (activity == ai_activity_attack && ai->get_target_id() == attacker) continue;
        if (activity == ai_activity_attack && !(ai->get_order() == ai_order_attack && ai->order_parameter <= 50))
            continue;
        if (defend_class(o) != 58) {
            orders += attack_target(d.id, a, 100);
        } else if (activity != ai_activity_move) {
            // The random number is drawn once per call, so all civilians of this answer choose
            // alike: they run to the main building on 1 or 2, and otherwise, or without a main
            // building, they get the flee order. Civilians already moving are left alone.
            if ((r == 1 || r == 2) && home)
                orders += send_defend_order(d.id, ai_order_move, -1, home->x, home->y, 1.0f, 3.0f, 1, 100);
            else
                orders += send_defend_order(d.id, ai_order_flee, -1, -1.0f, -1.0f, -1.0f, -1.0f, 1, 100);
        }
    }
    return orders;
}

int MORAK_TacAIModule::garrison_civilians(int32_t attacked, int32_t attacker) {
    // Sends nearby civilians into a building that can shoot at the attacker and returns how many
    // were sent. Every failed condition, from a missing object to a full shelter, gives 0.
    VOK_Static_Object* v = object(attacked);
    const VOK_Static_Object* a = object(attacker);
    VOK_Game_World* w = world();
    if (!v || !a || !w || !v->master) return 0;
    VOK_Static_Object* shelter = nullptr;
    const int vc = v->master->object_class, vt = v->master->id;
    // If the attacked object is itself such a building it is the shelter, with no search for a
    // nearer one.
    if (vt == 109 || vt == 82 || vc == 10 || vc == 9) {
        shelter = v;
    } else if (v->owner && v->owner->objects) {
        const VOK_Object_List& list = *v->owner->objects;
        auto centre_distance = [&](const VOK_Static_Object* o) {
            const float dx = o->x - v->x, dy = o->y - v->y;
            return std::sqrt(dx * dx + dy * dy);
        };
        // Only buildings less than 15 away count. A type 109 found at 9 lowers the limit to 9, so
        // a type 82 at 12 does not replace it.
        float limit = 15.0f;
        if (VOK_Static_Object* o = list.find_nearest_of_type(109, v->x, v->y, 1, 2, v, -1);
            o && centre_distance(o) < limit)
            shelter = o, limit = centre_distance(o);
        if (VOK_Static_Object* o = list.find_nearest_of_type(82, v->x, v->y, 1, 2, v, -1);
            o && centre_distance(o) < limit)
            shelter = o, limit = centre_distance(o);
        if (VOK_Static_Object* o = list.find_nearest_of_class(10, v->x, v->y, 1, 2, v);
            o && centre_distance(o) < limit)
            shelter = o;
        if (VOK_Static_Object* o = list.find_nearest_of_class(9, v->x, v->y, 1, 2, v);
            o && centre_distance(o) < limit)
            shelter = o;
    }
    if (!shelter || !shelter->master) return 0;
    // A shelter must have more than a fifth of its full hit points left: with 2400 that means
    // above 480. This keeps civilians out of a building that is about to fall.
    if (shelter->hit_points <= static_cast<float>(shelter->master->hit_points) / 5.0f) return 0;
    const UnitAIModule* s_ai = shelter->get_unit_ai();
    // The shelter has to be able to hit back: with a range of 8 the attacker must be within 7.5. A
    // building that cannot reach the attacker takes nobody in.
    if (!s_ai || !s_ai->can_attack(a) || shelter->distance_to(a) > defend_range(shelter) - 0.5f) return 0;
    // At most 20 are sent at once, fewer if less space is left. A full building gives 0 or less,
    // which ends the loop below before the first civilian.
    const int room =
        std::min(20, static_cast<int>(shelter->master->garrison_capacity) - shelter->get_contents_count());
    std::vector<VOK_Static_Object*> taken;
    for (int32_t id : civilians_.items()) {
        if (static_cast<int>(taken.size()) >= room) break;
        VOK_Static_Object* c = object(id);
        const UnitAIModule* ai = c ? c->get_unit_ai() : nullptr;
        if (!ai || c->state > 2) continue;
        // As in the flight above, only civilians whose attack order has priority 50 or less are
        // pulled out of a fight.
        if (ai->get_activity() == ai_activity_attack &&
            !(ai->get_order() == ai_order_attack && ai->order_parameter <= 50))
            continue;
        if (c->distance_to(shelter) > 8.0f) continue;
        taken.push_back(c);
    }
    auto* handler = dynamic_cast<MORAK_Command_Handler*>(w->command_processor.get());
    if (taken.empty() || !handler) return 0;
    // One command covers the whole group, so the units have to be marked as tasked one by one
    // afterwards; otherwise later steps of the same update could order them elsewhere.
    handler->command_special_group_order(taken.data(), static_cast<int>(taken.size()), 5, 0, shelter, -1.0f,
                                         -1.0f, -1);
    for (const VOK_Static_Object* c : taken)
        record_tasked(c->id);
    return static_cast<int>(taken.size());
}

int MORAK_TacAIModule::move_units_away(int32_t object_id, const VOK_Growable_Array& units, float radius,
                                       float distance) {
    // Pushes idle units that stand within the radius straight away from the object and returns the
    // number of orders. Busy units stay as they are, so running work is not interrupted.
    const VOK_Static_Object* o = object(object_id);
    const VOK_Game_World* w = world();
    if (!o || !w) return 0;
    // Zero stands for a missing map and switches off the clamping to the map's edge below.
    const float width = w->map ? static_cast<float>(w->map->width) : 0.0f;
    const float height = w->map ? static_cast<float>(w->map->height) : 0.0f;
    int orders = 0;
    const std::vector<int32_t> ids = units.items();
    for (int32_t id : ids) {
        const VOK_Static_Object* u = object(id);
        const UnitAIModule* ai = u ? u->get_unit_ai() : nullptr;
        if (!ai || u->state > 2 || ai->get_activity() != ai_activity_none || u->distance_to(o) > radius) continue;
        const float dx = u->x - o->x, dy = u->y - o->y;
        const float length2 = dx * dx + dy * dy;
        // A unit on the object's centre has no direction to go.
        if (!(length2 >= 0.0000001f)) continue;
        const float length = std::sqrt(length2);
        // The step is added to the unit's own position, not measured from the object. With the
        // object at (10, 10), a unit at (11.2, 11.6) and a distance of 4, the length is 2 and the
        // goal is (13.6, 14.8).
        float x = u->x + distance * dx / length, y = u->y + distance * dy / length;
        // A point past the map's edge is held to it.
        if (width > 0.0f) x = std::clamp(x, 0.0f, width - 0.01f);
        // The small margin keeps the goal inside the last tile: on a map 40 high the largest y is
        // 39.99, which still cuts to tile 39.
        if (height > 0.0f) y = std::clamp(y, 0.0f, height - 0.01f);
        orders += send_defend_order(id, ai_order_move, -1, x, y, 1.0f, 0.0f, 1, 50);
    }
    return orders;
}

int MORAK_TacAIModule::handle_unload_notice(int32_t object_id) {
    // Has its own time stamp, apart from the one for code 104, and sets it before the checks. A
    // notice that leads to nothing therefore still blocks the next one for 3000 units of world
    // time.
    const uint32_t now = world_time();
    if (now - last_notice_519_time_ <= 2999u) return 0;
    last_notice_519_time_ = now;
    VOK_Static_Object* o = object(object_id);
    VOK_Game_World* w = world();
    if (!o || !w || !w->map) return 0;
    // Nothing happens unless the terrain under the object has code 2.
    if (w->map->get_terrain(vok_trunc(o->x), vok_trunc(o->y)) != 2) return 0;
    auto* handler = dynamic_cast<MORAK_Command_Handler*>(w->command_processor.get());
    // The unload is repeated first, then idle soldiers and civilians within 2 are moved 5 away to
    // make room around the object.
    if (handler) handler->command_unload(&o, 1, o->x, o->y, 0, -1);
    int orders = handler ? 1 : 0;
    orders += move_units_away(object_id, soldiers_, 2.0f, 5.0f);
    orders += move_units_away(object_id, civilians_, 2.0f, 5.0f);
    return orders;
}

// ---- attack sharing and gathering

void MORAK_TacAIModule::share_attack_with_allies(int attacking_player, float x, float y) {
    VOK_Game_World* w = world();
    VOK_Player* me = player();
    if (!w || !me || get_strategic_number(sn_coop_share_attacking) != 1) return;
    const uint32_t now = world_time();
    // Whole seconds, rounded down and formed in 64 bits: 4999 units of world time count as 4,
    // which is not enough for an interval of 5.
    const int64_t since = (static_cast<int64_t>(now) - static_cast<int64_t>(coop_attack_time_)) / 1000;
    if (since < get_strategic_number(sn_coop_share_attacking_interval)) return;
    // Set before any ally is looked up, so the interval also runs when nobody is told.
    coop_attack_time_ = static_cast<int32_t>(now);
    const int own = me->number;
    auto* morak = dynamic_cast<MORAK_World*>(w);
    int coordinating = morak ? morak->computer_turn : own;
    // 255 means that no coordinator has been chosen yet. One computer player is drawn at random
    // and stored in the world, so later calls keep to the same choice. With at most one computer
    // player, or in a world of another kind, this player coordinates.
    if (coordinating == 255) {
        std::vector<int> computers;
        for (int i = 1; i < w->player_count(); ++i)
            if (const VOK_Player* p = w->get_player(i); p && p->is_computer_player()) computers.push_back(i);
        if (computers.size() <= 1)
            coordinating = own;
        else
            coordinating = computers[static_cast<size_t>(VOK_Random::next()) % computers.size()];
        if (morak) morak->computer_turn = static_cast<uint8_t>(coordinating);
    }
    const int px = vok_trunc(x), py = vok_trunc(y);
    for (int i = 1; i < w->player_count(); ++i) {
        if (i == own) continue;
        VOK_Player* p = w->get_player(i);
        // The alliance must hold from both sides; an ally that no longer counts this player as its
        // own is not told.
        if (!p || !p->is_computer_player() || !me->is_ally(i) || !p->is_ally(own)) continue;
        // The coordinator tells every computer ally. Another player tells only those with a higher
        // number than its own, without the coordinator: player 2 with coordinator 4 and allies 1,
        // 3, 4 and 5 tells 3 and 5.
        if (own != coordinating && !(own < i && i != coordinating)) continue;
        p->notify_ai(own, 2, attacking_player, px, py);
        if (player_ai_) player_ai_->trace("share %d", i);
    }
}

void MORAK_TacAIModule::receive_shared_attack(int sender, int attacking_player, int x, int y) {
    note_call("receive_shared_attack", "%d %d %d %d", sender, attacking_player, x, y);
    count_step(step_notification);
    // Before the initial attack delay the message is dropped.
    if (attack_delay_passed_ == 0) return;
    if (player_ai_) player_ai_->diplomacy.set_player_value(attacking_player, 0, 100);
    // Attack groups still waiting for units settle for what they have: a group of 6 that wanted 10
    // now wants 6. Full groups and other group types keep their size.
    for (const auto& g : groups_)
        if ((g->group_type == group_land_attack || g->group_type == group_boat_attack ||
             g->group_type == group_air_attack) &&
            g->unit_count < g->wanted_size)
            g->wanted_size = g->unit_count;
}

void MORAK_TacAIModule::gather_defence_units() {
    const uint32_t now = world_time();
    // Runs at most once per 60000 units of world time. The stamp is set before the checks below,
    // so a gathering skipped because of an enemy near home is not made up for until the next
    // interval.
    if (now - static_cast<uint32_t>(last_gather_defense_time_) < 60000u) return;
    last_gather_defense_time_ = static_cast<int32_t>(now);
    const float gx = gather_point_[0], gy = gather_point_[2];
    // A gather point with both coordinates at zero counts as not set, while (0, 12) is valid. The
    // negated comparisons also treat a NaN as not set.
    if (enemy_near_home_ == 1 || (!(gx >= 0.0000001f) && !(gy >= 0.0000001f))) return;
    const int at_centre = get_strategic_number(sn_gather_idle_soldiers_at_center);
    // Gathering at the centre pulls units in to a radius of 1 and includes the war boats;
    // otherwise units within 7 may stay where they are and boats are not called.
    const float r = at_centre <= 0 ? 7.0f : 1.0f;
    auto gather = [&](const VOK_Growable_Array& list, float distance, bool zone_test, bool skip_transports) {
        const std::vector<int32_t> ids = list.items();
        for (int32_t id : ids) {
            VOK_Static_Object* o = object(id);
            // Units in a group are left to their group, and units with other work to that work.
            if (!o || !o->get_unit_ai() || group_of_unit(id) || !is_unit_free(id)) continue;
            if (skip_transports && defend_class(o) == 59) continue;
            if (o->distance_to_point(gx, gy) < distance) continue;
            if (zone_test && !defend_in_zone(o, gx, gy)) continue;
            // The gathering radius is passed as the order's range, the same value that exempts
            // units already close enough. The priority of 1 is low, so an answer to an attack can
            // still take these units.
            send_defend_order(id, ai_order_move, -1, gx, gy, 1.0f, distance, 1, 1);
        }
    };
    gather(soldiers_, r, true, false);
    gather(air_units_, r, false, true);
    if (at_centre > 0) gather(war_boats_, 4.0f, false, false);
}

// ---- town defence

int32_t MORAK_TacAIModule::town_target_priority(int32_t type) {
    // A higher number makes a type a more pressing target, and -1 marks a type outside the table.
    // Callers compare the ranks with each other, so the order matters more than the size of the
    // gaps. Type 70 also serves as the threshold in town_defence_group_step, so changing its rank
    // changes when groups react.
    switch (type) {
    case 276: return 20000;
    case 82: return 10000;
    case 196: case 236: return 5000;
    case 235: return 4000;
    case 234: return 3000;
    case 79: return 2000;
    case 109: return 1000;
    case 335: return 750;
    case 12: return 550;
    case 45: case 49: case 87: case 101: case 104: case 317: return 500;
    case 70: case 1001: return 250;
    case 84: case 530: return 100;
    case 323: case 584: return 50;
    case 68: return 40;
    case 562: return 30;
    case 319: return 25;
    case 103: case 209: return 20;
    case 50: case 199: return 10;
    case 598: case 1576: return 5;
    case 195: case 487: return 4;
    case 117: case 155: return 3;
    case 72: return 2;
    default: return -1;
    }
}

void MORAK_TacAIModule::prepare_town_defence() {
    // Runs once at the start of a defence pass, before any unit is retargeted. It calls back
    // civilians that have chased too far and, if soldiers are short, sends others against enemy
    // builders.
    const VOK_Static_Object* home = main_building();
    VOK_Game_World* w = world();
    const VOK_Player* me = player();
    if (!home || !w || !me || !player_ai_) return;
    const float town = static_cast<float>(get_strategic_number(sn_maximum_town_size));
    // Civilians chasing enemy civilians far from home come back to work.
    for (int32_t id : civilians_.items()) {
        const VOK_Static_Object* c = object(id);
        const UnitAIModule* ai = c ? c->get_unit_ai() : nullptr;
        // An attack order of priority 50 or less is what the chase below hands out; civilians
        // defending themselves have 100 and are not called back.
        if (!ai || c->state > 2 || ai->get_order() != ai_order_attack || ai->order_parameter > 50) continue;
        if (defend_class(object(ai->get_target_id())) != 58 || c->distance_to(home) <= town) continue;
        send_stop(&id, 1);
        ++town_defence_orders_;
    }
    // Two soldiers are enough to keep the civilians at work; the chase below is only for a player
    // with one soldier or none.
    if (soldiers_.count() > 1) return;
    // With hardly any soldiers, civilians chase the enemy builders out of the town.
    const VOK_Unified_Visible_Map* seen = w->map ? w->map->unified_visible_map.get() : nullptr;
    // Gives 15 for a tile in sight now, 128 for one that is only explored and 0 for the rest,
    // including points off the map and a missing map.
    auto visibility = [&](const VOK_Static_Object* o) {
        const int tx = vok_trunc(o->x), ty = vok_trunc(o->y);
        if (!seen || tx < 0 || ty < 0 || tx >= seen->width || ty >= seen->height) return 0;
        // The cells are stored row by row: on a map 40 wide, tile (3, 2) is cell 83.
        const size_t i = static_cast<size_t>(ty) * static_cast<size_t>(seen->width) + static_cast<size_t>(tx);
        if (i >= seen->cells.size()) return 0;
        if (seen->cells[i] & me->visible_mask) return 15;
        if (seen->cells[i] & me->explored_mask) return 128;
        return 0;
    };
    auto attacking = [&](const VOK_Growable_Array& list, int32_t target) {
        int n = 0;
        for (int32_t id : list.items()) {
            const VOK_Static_Object* o = object(id);
            const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
            if (ai && ai->get_activity() == ai_activity_attack && ai->get_target_id() == target) ++n;
        }
        return n;
    };
    const std::vector<int32_t> builders = player_ai_->information.town_threat_civilians().items();
    for (int32_t xid : builders) {
        const VOK_Static_Object* x = object(xid);
        const UnitAIModule* x_ai = x ? x->get_unit_ai() : nullptr;
        if (!x_ai || x->state > 2 || !x->master) continue;
        const int v = visibility(x);
        // A builder on a tile that is explored but out of sight counts only if its type stays
        // visible in fog, so the player does not react to what it could not see.
        if (!(v == 15 || (v == 128 && x->master->visible_in_fog))) continue;
        if (x_ai->get_activity() != ai_activity_build || x->distance_to(home) > town) continue;
        // Once a soldier or an air unit is on the builder, no civilians are sent.
        if (attacking(soldiers_, xid) > 0 || attacking(air_units_, xid) > 0) continue;
        // Civilians already chasing this builder count towards the limit of 2, so repeated passes
        // do not keep adding more.
        int sent = attacking(civilians_, xid);
        for (int32_t id : civilians_.items()) {
            if (sent >= 2) break;
            VOK_Static_Object* c = object(id);
            const UnitAIModule* ai = c ? c->get_unit_ai() : nullptr;
            if (!ai || c->state > 2 || ai->get_activity() == ai_activity_attack) continue;
            if (ai->get_order() == ai_order_attack || ai->get_order() == ai_order_move) continue;
            if (c->distance_to(x) > 10.0f || is_tasked(id) || !can_reach_target(c, x)) continue;
            // Priority 50 is high enough to mark the chase, yet below the 100 of an answer to an
            // attack, which can therefore take over. The same value lets the check at the top of
            // this function recognise these civilians later.
            if (attack_target(id, x, 50)) ++sent, ++town_defence_orders_;
        }
    }
}

// A result other than 0 means that the unit has a town target, whether newly ordered or kept. The
// caller counts these units to decide whether civilians have to step in.
int MORAK_TacAIModule::retarget_against_town_enemy(int32_t unit) {
    VOK_Static_Object* u = object(unit);
    const UnitAIModule* ai = u ? u->get_unit_ai() : nullptr;
    if (!ai || !player_ai_) return 0;
    if (const auto* acting = vok_cast<VOK_Action_Object>(u)) {
        const int t = acting->current_action_type();
        if (t == 124 || t == 125) return 0;
    }
    const bool civilian = defend_class(u) == 58;
    int32_t current = -1;
    if (ai->get_activity() == ai_activity_attack) {
        if (const VOK_Static_Object* t = object(ai->get_target_id())) {
            // A unit fighting a unit keeps fighting it.
            if (!MORAK_InfAIModule::is_building_class(defend_class(t))) return 0;
            current = town_target_priority(defend_type(t));
        }
    } else if (!civilian && ai->get_activity() != ai_activity_none && ai->get_activity() != ai_activity_move) {
        // Soldiers and air units are redirected when idle, moving or attacking a building; any
        // other activity is left to finish.
        return 0;
    }
    // A civilian sent somewhere or already attacking is left alone, which also protects those that
    // are fleeing home.
    if (civilian && (ai->get_order() == ai_order_move || ai->get_order() == ai_order_attack)) return 0;
    if (is_tasked(unit)) return 0;
    const VOK_Static_Object* e = object(player_ai_->information.choose_town_threat(unit));
    if (!e) return 0;
    // A target of equal or higher rank is kept, and that counts as taking part. A unit attacking
    // type 109 (1000) ignores a type 45 (500) but switches to a type 82 (10000).
    if (current >= town_target_priority(defend_type(e))) return 1;
    if (!can_reach_target(u, e)) return 0;
    const int sent = attack_target(unit, e, 50);
    town_defence_orders_ += sent;
    return sent;
}

int MORAK_TacAIModule::town_defence_list_step(const VOK_Growable_Array& list, uint32_t t0, uint32_t budget,
                                               bool skip_grouped) {
    // Returns 1 when the list is finished and 0 when the time has run out. The position is kept in
    // a member, so the next call goes on from there.
    std::vector<int32_t> members;
    if (skip_grouped)
        for (const auto& g : groups_)
            for (int i = 0; i < g->unit_count; ++i)
                members.push_back(g->units[i]);
    // The grouped units are gathered once per call instead of searching all groups for each unit;
    // the group step handles them instead.
    const Id_Set grouped(members);
    for (; town_defence_index_ < list.count(); ++town_defence_index_) {
        // Tested before the unit is handled and before the index moves on, so the next call starts
        // with this same unit and none is left out.
        if (timeGetTime() - t0 > budget) return 0;
        const int32_t id = list.get(town_defence_index_);
        const VOK_Static_Object* o = object(id);
        if (!o || o->state > 2 || !o->get_unit_ai() || grouped.contains(id)) continue;
        if (retarget_against_town_enemy(id) && town_defence_count_ < INT32_MAX) ++town_defence_count_;
    }
    return 1;
}

int MORAK_TacAIModule::town_defence_group_step(uint32_t t0, uint32_t budget) {
    const VOK_Static_Object* home = main_building();
    // Groups count as near home up to 1.2 times the town size: a size of 20 gives 24.
    const float reach = static_cast<float>(get_strategic_number(sn_maximum_town_size)) * 1.2f;
    // Whole groups are not moved for minor targets: the threat must rank above type 70, which has
    // 250. A type 87 at 500 is enough, a type 84 at 100 is not.
    const int32_t least = town_target_priority(70);
    while (town_defence_index_ < group_count()) {
        AIGroup* g = group_at(town_defence_index_);
        const int32_t a = g->action;
        bool takes_part = (g->group_type == group_land_attack || g->group_type == group_air_attack) &&
                          (a == action_none || a == action_idle || a == action_attack || a == action_random_move) &&
                          home && home->distance_to_point(g->centre[0], g->centre[2]) < reach;
        int32_t current = -1;
        if (takes_part && a == action_attack) {
            // A group fighting something other than a building is not diverted. If its target is
            // gone, the rank stays -1 and the group is free for any threat above the threshold.
            if (const VOK_Static_Object* t = object(g->target_id)) {
                if (!MORAK_InfAIModule::is_building_class(defend_class(t)))
                    takes_part = false;
                else
                    current = town_target_priority(defend_type(t));
            }
        }
        // The first unit speaks for the group: the threat is chosen for it, and the route is
        // tested from it.
        VOK_Static_Object* first = takes_part ? object(g->unit_at(0)) : nullptr;
        const int32_t threat = first && player_ai_ ? player_ai_->information.choose_town_threat(first->id) : -1;
        const VOK_Static_Object* e = threat != -1 && threat != g->target_id ? object(threat) : nullptr;
        if (e) {
            const int32_t p = town_target_priority(defend_type(e));
            // A threat of equal rank is enough to redirect a group, whereas a single unit keeps
            // its target in that case.
            if (p >= current && p > least && can_reach_target(first, e)) {
                g->target_id = e->id;
                g->target_type = defend_type(e);
                g->target_position[0] = e->x, g->target_position[1] = e->y, g->target_position[2] = e->z;
                g->action = action_attack;
                if (a != action_attack) trace_group(*g, action_attack);
                if (g->task(*this, 2, 0)) ++town_defence_orders_;
            }
        }
        // The index moves on before the time is checked, so each call handles at least one group
        // and a tiny budget still makes progress. If the time runs out on the last group, the next
        // call finds none left and reports completion.
        ++town_defence_index_;
        if (timeGetTime() - t0 > budget) return 0;
    }
    return 1;
}

int MORAK_TacAIModule::run_town_defence(uint32_t t0, uint32_t budget) {
    // Without enemy buildings in the town there is nothing to defend against, so the pass counts
    // as complete whatever state it was in.
    if (!player_ai_ || player_ai_->information.town_threat_buildings().empty()) return 1;
    if (town_defence_index_ < 0) town_defence_index_ = 0;
    for (;;) {
        // Each state works through one list: grouped units are skipped in states 1 to 3 and
        // handled through their groups in state 4. A 0 from a step leaves state and index
        // untouched, so the next call resumes in the same place.
        switch (town_defence_state_) {
        case 1:
            if (!town_defence_list_step(soldiers_, t0, budget, true)) return 0;
            break;
        case 2:
            if (!town_defence_list_step(air_explore_units_, t0, budget, true)) return 0;
            break;
        case 3:
            if (!town_defence_list_step(air_attack_units_, t0, budget, true)) return 0;
            break;
        case 4:
            if (!town_defence_group_step(t0, budget)) return 0;
            break;
        case 5:
            // Civilians only step in when no soldier or air unit has a town target.
            if (town_defence_count_ > 0) return 1;
            // Returns directly instead of going on to a further state; a finished civilian list
            // therefore ends the pass, and an unfinished one is resumed in state 5.
            return town_defence_list_step(civilians_, t0, budget, false);
        default:
            return 1;
        }
        ++town_defence_state_;
        // The index is shared by all steps, so it has to go back to 0 here; otherwise the next
        // list would start in the middle.
        town_defence_index_ = 0;
    }
}

int MORAK_TacAIModule::town_defence_phase(uint32_t t0, uint32_t budget) {
    // The order count covers a single call and feeds the trace, while town_defence_count_ is
    // cleared only when a pass starts, because it has to add up over all calls of that pass.
    town_defence_orders_ = 0;
    // A state from nowhere (an old or damaged save) starts a new pass.
    if (town_defence_state_ < 0 || town_defence_state_ > 5) town_defence_state_ = 0;
    if (town_defence_state_ == 0) {
        // The state is set before the preparation, so a pass spread over several calls runs
        // prepare_town_defence only in its first one.
        town_defence_state_ = 1;
        town_defence_index_ = town_defence_count_ = 0;
        prepare_town_defence();
    }
    const int complete = run_town_defence(t0, budget);
    // Back to 0 after a complete pass, so the next call prepares and starts a new one; after an
    // interrupted pass the state stays and the next call resumes it.
    if (complete) town_defence_state_ = 0;
    if (town_defence_orders_ > 0 && player_ai_) player_ai_->trace("defend %d", town_defence_orders_);
    return complete;
}
