// Least bodies of operations the runners call that belong to other work; each is a stand-in until
// that work lands.
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/objects/static_object.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <algorithm>

// TEMPORARY: stand-ins until the order operations land.
int MORAK_TacAIModule::order_priority_for_distance(float distance) const {
    return distance <= 0.0f ? 99 : 50;
}
int MORAK_TacAIModule::stop_unit(int32_t unit) {
    send_stop(&unit, 1);
    return 1;
}
int MORAK_TacAIModule::order_move(int32_t unit, float x, float y, float range, int) {
    send_order(unit, ai_order_move, -1, x, y, 0.0f, range);
    return 1;
}
int MORAK_TacAIModule::order_724(int32_t unit, int32_t target, float x, float y, float z, float range, int) {
    send_order(unit, 724, target, x, y, z, range);
    return 1;
}
int MORAK_TacAIModule::order_task_target(int32_t unit, int32_t target, float x, float y) {
    send_task(&unit, 1, target, x, y);
    return 1;
}
int MORAK_TacAIModule::order_attack_or_move(const MORAK_Order_Record& r) {
    send_order(r.unit, ai_order_attack, r.target, static_cast<float>(r.x), static_cast<float>(r.y), 0.0f, 0.0f);
    return 1;
}
int MORAK_TacAIModule::order_enter_and_use(int32_t unit, int32_t target) {
    send_order(unit, ai_order_enter, target, 0.0f, 0.0f, 0.0f, 0.0f);
    return 1;
}
int MORAK_TacAIModule::order_714(int32_t unit, float x, float y) {
    send_order(unit, 714, -1, x, y, 0.0f, 0.0f);
    return 1;
}
int MORAK_TacAIModule::unit_has_activity(int32_t unit, int activity) const {
    const VOK_Static_Object* o = object(unit);
    const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
    return ai && ai->get_activity() == activity ? 1 : 0;
}
void MORAK_TacAIModule::record_tasked(int32_t) {}
int MORAK_TacAIModule::is_tasked(int32_t) const {
    return 0;
}
float MORAK_TacAIModule::edge_distance_to(int32_t unit, float x, float y) const {
    const VOK_Static_Object* o = object(unit);
    return o ? o->distance_to_point(x, y) : -1.0f;
}

// Stand-in until group formation lands: the nearest group of the type and action (-1 any) by its
// gather position, transports claimed by passengers passed over; the zone is not looked at.
AIGroup* MORAK_TacAIModule::find_nearest_group(int32_t type, int32_t action, int32_t max_distance, int x, int y,
                                               int zone) {
    (void)zone;
    AIGroup* best = nullptr;
    int64_t best_d = 0;
    for (int n = 0; n < group_count(); ++n) {
        AIGroup* g = group_at(n);
        if ((type != -1 && g->group_type != type) || (action != -1 && g->action != action)) continue;
        if (g->group_type == group_boat_transport || g->group_type == group_air_transport) {
            bool claimed = false;
            for (int k = 0; k < group_count(); ++k)
                claimed = claimed || group_at(k)->transport_group_id == g->id;
            if (claimed) continue;
        }
        const int64_t dx = x - static_cast<int64_t>(g->gather_position[0]);
        const int64_t dy = y - static_cast<int64_t>(g->gather_position[1]);
        const int64_t d = dx * dx + dy * dy;
        if (max_distance != -1 && d >= int64_t{max_distance} * max_distance) continue;
        if (!best || d < best_d) best = g, best_d = d;
    }
    return best;
}

// Stand-in until the module queries land: the remembered objects of the current target player.
int MORAK_TacAIModule::count_target_player_objects() {
    const int target = target_players().count() > 0 ? target_players().get(0) : -1;
    return player_ai() && target >= 1 ? player_ai()->information.count_remembered_owned_by(-1, target) : 0;
}
