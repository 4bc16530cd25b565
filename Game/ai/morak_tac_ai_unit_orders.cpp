// The tactical module's unit orders: the one way its steps stop, move, task and order single units.
// Each order is a unit AI order queued through the player (a type-10 command every machine runs);
// the ordering operations record the unit so that no later step of the same update orders it again.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/foundation/type_cast.h"
#include "Engine/map/map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_tac_ai_module.h"
#include "Game/units/morak_unit_ai.h"
#include "Game/world/morak_player.h"

#include <algorithm>
#include <cmath>

namespace {

// The order's owner byte: -1 (none) travels as 255.
uint8_t owner_byte(int32_t owner) {
    // Owners 0 to 254 travel unchanged, while -1, 300 and 255 itself come out as 255, so a reader
    // cannot tell those apart.
    return static_cast<uint8_t>(owner < 0 || owner > 255 ? 255 : owner);
}

// Callers may pass any int: 150 travels as 100 and -5 as 0, so the narrowing to a byte never
// wraps.
uint8_t priority_byte(int priority) {
    return static_cast<uint8_t>(std::clamp(priority, 0, 100));
}

// A waypoint packed in a byte each: truncated and held to the map (and to a byte).
uint8_t waypoint_byte(float v, int size) {
    // The last valid tile, capped at what a byte holds: a 40-tile side gives 39, a 300-tile side
    // 255, and a side of 0 gives 0.
    const int limit = std::min(255, std::max(0, size - 1));
    // The negated comparison also catches NaN, which would fail a plain v <= 0 test and reach the
    // integer cast.
    if (!(v > 0.0f)) return 0;
    // Tested before the cast, so a huge float is never converted to an integer out of range.
    if (v >= static_cast<float>(limit)) return static_cast<uint8_t>(limit);
    return static_cast<uint8_t>(static_cast<int>(v));
}

} // namespace

// Nearer goals get higher priorities: the strategic number divided by the distance, truncated.
// With 50, a distance of 25 gives 2 and 51 gives 0. The result stays within 0 to 99, below the 100
// that order_enter_and_use sends.
int MORAK_TacAIModule::order_priority_for_distance(float distance) const {
    const int32_t zero = get_strategic_number(sn_zero_priority_distance);
    if (zero < 0) return 0;
    // Zero, negative and NaN distances count as nearest. That includes the -1 edge_distance_to
    // returns for a unit that is gone.
    if (!(distance > 0.0f)) return 99;
    // The quotient is held below 100 before it becomes an integer: a tiny distance overflows none.
    const double q = static_cast<double>(zero) / static_cast<double>(distance);
    return q >= 99.0 ? 99 : static_cast<int>(q);
}

// The result is 1 even when nothing was sent, and the unit is not recorded, so a later step may
// still order it.
int MORAK_TacAIModule::stop_unit(int32_t unit) {
    VOK_Game_World* w = world();
    if (w && w->command_processor && unit != -1) w->command_processor->command_stop_ids(player_number(), &unit, 1);
    return 1;
}

// Does not record the unit and returns 1 even without a player; a caller that needs the unit
// reserved must record it itself.
int MORAK_TacAIModule::order_move(int32_t unit, float x, float y, float range, int priority) {
    if (VOK_Player* p = player())
        p->queue_unit_ai_order(player_number(), unit, ai_order_move, -1, owner_byte(-1), x, y, 1.0f, range, 1, 0,
                               priority_byte(priority));
    return 1;
}

// Works as order_move does, but the caller also supplies the target and z. The unit is again left
// unrecorded.
int MORAK_TacAIModule::order_724(int32_t unit, int32_t target, float x, float y, float z, float range,
                                 int priority) {
    if (VOK_Player* p = player())
        p->queue_unit_ai_order(player_number(), unit, ai_order_move_alternate, target, owner_byte(-1), x, y, z,
                               range, 1, 0, priority_byte(priority));
    return 1;
}

int MORAK_TacAIModule::order_task_target(int32_t unit, int32_t target, float x, float y) {
    VOK_Static_Object* u = unit == -1 ? nullptr : object(unit);
    if (!u) return 0;
    // Recorded once the unit is known to exist, before the player is looked at, so the unit counts
    // as tasked even if the cast below fails.
    record_tasked(unit);
    if (auto* p = dynamic_cast<MORAK_Player*>(player())) p->command_task_ids(u, object(target), x, y, 0);
    return 1;
}

// Sends the waypoints first and then one closing order: a move if the record has no target, an
// attack otherwise. A missing unit, unit AI or player returns 0 before anything is sent or
// recorded.
int MORAK_TacAIModule::order_attack_or_move(const MORAK_Order_Record& r) {
    VOK_Static_Object* u = r.unit == -1 ? nullptr : object(r.unit);
    const UnitAIModule* ai = u ? u->get_unit_ai() : nullptr;
    VOK_Player* p = player();
    if (!ai || !p) return 0;
    const VOK_Game_World* w = world();
    // Without a map, 256 a side makes waypoint_byte hold the points to 255, the whole range of a
    // byte.
    const int width = w && w->map ? w->map->width : 256, height = w && w->map ? w->map->height : 256;
    // The waypoints are a flat array of x, y pairs, so point i sits at 2i and 2i + 1 and the array
    // must hold twice waypoint_count floats. A null array skips the loop.
    for (int i = 0; r.waypoints && i < r.waypoint_count; ++i) {
        const uint8_t point[3] = {waypoint_byte(r.waypoints[2 * i], width),
                                  waypoint_byte(r.waypoints[2 * i + 1], height), 1};
        p->command_object_waypoints(r.unit, point, 1);
    }
    if (r.target == -1) {
        const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
        // The priority of a move comes from the distance to the goal; r.priority counts only in
        // the attack branch.
        p->queue_unit_ai_order(player_number(), r.unit, ai_order_move, -1, owner_byte(-1), x, y, 1.0f, 1.0f, 1, 0,
                               priority_byte(order_priority_for_distance(edge_distance_to(r.unit, x, y))));
    } else {
        const VOK_Static_Object* t = object(r.target);
        if (!t) return 0;
        const VOK_Action_List* list = u->get_action_list();
        const VOK_Action* current = list ? list->current() : nullptr;
        // An attack order would replace what the unit is doing. It is withheld if the record asks
        // to keep an action that already has a target, or if the unit's order is special work.
        const bool keep = (current && current->target && r.keep_action) || ai->order_code == ai_order_special_work;
        if (!keep) {
            const auto* fighter = vok_cast<VOK_Combat_Object>(u);
            // A unit that is not a combat object attacks with range 0.
            const float range = fighter ? fighter->get_max_range() : 0.0f;
            p->queue_unit_ai_order(player_number(), r.unit, ai_order_attack, r.target, owner_byte(r.target_owner),
                                   t->x, t->y, 1.0f, range, 1, 0, priority_byte(r.priority));
        }
    }
    // Also reached when the attack was withheld, so a unit left to its current action is still
    // closed to later steps.
    record_tasked(r.unit);
    return 1;
}

int MORAK_TacAIModule::order_enter_and_use(int32_t unit, int32_t target) {
    if (unit == -1) return 0;
    record_tasked(unit);
    const std::pair<int32_t, int32_t> pair(unit, target);
    // The pair is stored once, but the order below is queued on each call: two equal calls leave
    // one pair and queue two orders.
    if (std::find(unit_target_pairs.begin(), unit_target_pairs.end(), pair) == unit_target_pairs.end())
        unit_target_pairs.push_back(pair);
    // The place is given as -1 on all axes, so the order names its goal by target alone, with the
    // player's own number as owner.
    if (VOK_Player* p = player())
        p->queue_unit_ai_order(player_number(), unit, ai_order_enter, target, owner_byte(player_number()), -1.0f,
                               -1.0f, -1.0f, 1.0f, 1, 0, 100);
    return 1;
}

int MORAK_TacAIModule::order_714(int32_t unit, float x, float y) {
    // The lookup comes before recording, so a unit that is gone is neither recorded nor ordered.
    if (unit == -1 || !object(unit)) return 0;
    record_tasked(unit);
    if (VOK_Player* p = player())
        p->queue_unit_ai_order(player_number(), unit, ai_order_unload_at, -1, owner_byte(-1), x, y, 1.0f, 1.0f, 1, 0,
                               priority_byte(order_priority_for_distance(edge_distance_to(unit, x, y))));
    return 1;
}

int MORAK_TacAIModule::unit_has_activity(int32_t unit, int activity) const {
    const VOK_Static_Object* u = object(unit);
    const UnitAIModule* ai = u ? u->get_unit_ai() : nullptr;
    // A missing unit or unit AI gives 0 whatever activity is asked for, even -1.
    return ai && ai->get_activity() == activity ? 1 : 0;
}

float MORAK_TacAIModule::edge_distance_to(int32_t unit, float x, float y) const {
    const VOK_Static_Object* u = object(unit);
    // The -1 marks a missing unit; order_priority_for_distance turns it into 99, so callers that
    // need to tell the cases apart must check the unit first.
    return u ? MORAK_UnitAIModule::edge_distance(x, y, u) : -1.0f;
}
