// Stand-in until group formation lands: the ready-group search the attack response asks.
#include "Engine/foundation/float_to_int.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <cmath>

// Scans groups_ once and returns the nearest group that passes the filters, or null; groups_ still
// owns the result.
AIGroup* MORAK_TacAIModule::find_ready_group_near(int32_t type, int32_t max_distance, int32_t x, int32_t y) {
    AIGroup* best = nullptr;
    int64_t best_d = 0;
    for (const auto& g : groups_) {
        // Type -1 matches any group; the zero check still rejects empty groups when wanted_size is
        // 0.
        if ((type != -1 && g->group_type != type) || g->unit_count == 0 || g->unit_count < g->wanted_size) continue;
        if (!(g->group_flags & AIGroup::flag_all_idle) || !g->is_assembled(*this)) continue;
        const int64_t dx = static_cast<int64_t>(x) - vok_trunc(g->gather_position[0]);
        const int64_t dy = static_cast<int64_t>(y) - vok_trunc(g->gather_position[1]);
        const int64_t d = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        // The distance is already truncated, so 99.9 passes a limit of 100 while 100 fails.
        if (d >= max_distance) continue;
        // On equal distances the earlier group stays.
        if (!best || d < best_d) best = g.get(), best_d = d;
    }
    return best;
}
