// The information module's choice of a remembered enemy object for an explorer to scout.
#include "Engine/data/master_static_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Game/ai/morak_inf_ai_module.h"

int MORAK_InfAIModule::find_remembered_enemy_to_scout(int32_t unit_id, int* out_x, int* out_y) {
    auto* unit = dynamic_cast<VOK_Moving_Object*>(object(unit_id));
    if (!unit) return 0;
    const int own = own_number();
    const int zone = unit->own_zone();
    const MORAK_Seen_Record* best = nullptr;
    int32_t best_d = 0;
    for (const MORAK_Seen_Record& r : seen_) {
        if (!r.used() || r.owner == 0 || r.owner == own) continue;
        const bool on_map = r.x < map_width_ && r.y < map_height_;
        if (on_map && explore_.get_value(r.x, r.y) != 255) continue;
        if (unit->zone_at(r.x, r.y) != zone) continue;
        const int32_t d = static_cast<int32_t>(unit->distance_to_point(r.x + 0.5f, r.y + 0.5f));
        if (!best || d < best_d) best = &r, best_d = d;
    }
    if (!best) return 0;
    const int x = best->x, y = best->y;
    float length = 0.0f;
    const int reachable = unit->canPath(x + 0.5f, y + 0.5f, unit->z, 1.0f, -1, &length);
    if (x < map_width_ && y < map_height_) explore_.set_value(x, y, reachable ? 0 : 1);
    if (!reachable) return 0;
    if (out_x) *out_x = x;
    if (out_y) *out_y = y;
    return 1;
}
