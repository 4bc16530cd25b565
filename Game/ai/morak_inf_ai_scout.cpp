// The information module's choices among what it remembers: a remembered enemy object for an explorer
// to scout, the kaldrite a fetcher should go for and the market a trader should go to.
#include "Engine/data/master_static_object.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_inf_ai_module.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/morak_building.h"

#include <algorithm>
#include <cmath>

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

MORAK_Seen_Record* MORAK_InfAIModule::find_kaldrite_to_fetch(int32_t unit_id) {
    auto* unit = dynamic_cast<VOK_Moving_Object*>(object(unit_id));
    const VOK_Player* me = player();
    if (!unit || !me) return nullptr;
    const int zone = unit->own_zone();
    MORAK_Seen_Record* best = nullptr;
    float best_score = 0.0f;
    for (MORAK_Seen_Record& r : seen_) {
        if (!r.used() || r.object_class != 28) continue;
        VOK_Static_Object* k = object(r.id);
        if (!k || k->state != 2 || k->get_container() || !(k->x >= 0.0f) || !(k->y >= 0.0f)) continue;
        const int kx = static_cast<int>(k->x), ky = static_cast<int>(k->y);
        // Only a kaldrite whose ground the player sees or has explored.
        if (!me->visible_map || me->visible_map->get_visibility(kx, ky) == 0) continue;
        r.x = static_cast<uint8_t>(std::min(kx, 255));
        r.y = static_cast<uint8_t>(std::min(ky, 255));
        r.z = static_cast<uint8_t>(k->z >= 0.0f && k->z < 255.0f ? static_cast<int>(k->z) : 0);
        if (unit->zone_at(kx, ky) != zone) continue;
        if (owner_ && owner_->tactical.is_monk_target(r.id)) continue;
        // Enemies remembered around it make a kaldrite as costly as one that far further away.
        const float score =
            static_cast<float>(count_remembered_near(-1, r.x, r.y, 5) + 1) * unit->distance_to(k);
        if (!best || score < best_score) best = &r, best_score = score;
    }
    return best;
}

MORAK_Seen_Record* MORAK_InfAIModule::find_trade_market(int32_t unit_id) {
    VOK_Static_Object* unit = object(unit_id);
    const VOK_Player* me = player();
    if (!unit || !me || !me->objects || !me->world) return nullptr;
    const int own = own_number();
    MORAK_Seen_Record* best = nullptr;
    float best_d = 0.0f;
    for (int16_t type : {int16_t{84}, int16_t{530}})
        for (MORAK_Seen_Record& r : seen_) {
            if (!r.used() || r.type != type || r.owner == 0 || r.owner == own) continue;
            const VOK_Player* them = me->world->get_player(r.owner);
            if (!them || them->get_diplomacy_stance(own) == 3) continue;
            const float rx = r.x + 0.5f, ry = r.y + 0.5f;
            // The own market nearest the remembered one rates the trade between them.
            const auto* home = dynamic_cast<const MORAK_Building_Object*>(
                me->objects->find_nearest_of_type(type, rx, ry, 1, 2, nullptr, -1));
            if (!home || !(home->travel_estimate(rx, ry, 1.0f, 1.0f) >= trade_value_min)) continue;
            const float dx = rx - unit->x, dy = ry - unit->y, d = dx * dx + dy * dy;
            if (!best || d < best_d) best = &r, best_d = d;
        }
    return best;
}
