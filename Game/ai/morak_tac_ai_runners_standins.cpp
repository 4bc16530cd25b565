// Least bodies of operations the runners call that belong to other work; each is a stand-in until
// that work lands.
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/objects/static_object.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <algorithm>

// Stand-in until group formation lands: the nearest group of the type and action (-1 any) by its
// gather position, transports claimed by passengers passed over; the zone is not looked at.
AIGroup* MORAK_TacAIModule::find_nearest_group(int32_t type, int32_t action, int32_t max_distance, int x,
                                               int y, int zone) {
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
