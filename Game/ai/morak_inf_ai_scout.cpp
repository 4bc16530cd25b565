// The information module's choices among what it remembers: the next tile an explorer should go to, a
// remembered enemy object for an explorer to scout, the kaldrite a fetcher should go for and the market
// a trader should go to.
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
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
#include <cstdint>

void MORAK_InfAIModule::mark_zone_stale(int32_t unit_id) {
    VOK_Static_Object* unit = object(unit_id);
    if (!unit) return;
    const int zone = unit->own_zone();
    const int w = get_map_width(), h = get_map_height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (explore_.get_value(x, y) != 255 && !visible_now(x, y) && unit->zone_at(x, y) == zone)
                explore_.set_value(x, y, 2);
}

int MORAK_InfAIModule::choose_explore_sector(int* out_x, int* out_y) {
    const int w = get_map_width(), h = get_map_height();
    int best_c = 0, best_r = 0;
    int32_t best = 0;
    bool any = false;
    // Few tiles explored and many attacks suffered there: every sector draws its own chance.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const int64_t score = static_cast<int64_t>(sectors_[c][r][0]) + VOK_Random::next() % 100 +
                                  25 * static_cast<int64_t>(sectors_[c][r][1]);
            const int32_t s = static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
            if (!any || s < best) best = s, best_c = c, best_r = r, any = true;
        }
    const int x0 = w * best_c / 4, y0 = h * best_r / 4;
    const int x1 = std::max(x0, x0 + w / 4 - 1), y1 = std::max(y0, y0 + h / 4 - 1);
    int x = x0, y = y0;
    switch (VOK_Random::next() % 4) {
    case 0:
        break;
    case 1:
        y = y1;
        break;
    case 2:
        x = x1, y = y1;
        break;
    default:
        x = x1;
        break;
    }
    if (out_x) *out_x = x;
    if (out_y) *out_y = y;
    return 1;
}

int MORAK_InfAIModule::find_explore_target(int32_t unit_id, int x, int y, int* out_x, int* out_y) {
    VOK_Static_Object* unit = object(unit_id);
    if (!unit) return 0;
    // An object that cannot move has no stand or path test: its first candidate is taken as it is.
    auto* mover = dynamic_cast<VOK_Moving_Object*>(unit);
    const bool siege = unit->master && unit->master->object_class == 58;
    const int w = get_map_width(), h = get_map_height();
    if (w <= 0 || h <= 0) return 0;
    const int zone = unit->own_zone();
    int d = VOK_Random::next() % 4;
    bool off[4] = {};
    // A square spiral outward from (x, y): legs of 1, 1, 2, 2, 3, 3, ... tiles, each turning once,
    // until the walk has left the map over all four edges.
    for (int leg_length = 1;; ++leg_length) {
        if (off[0] && off[1] && off[2] && off[3]) break;
        for (int leg = 0; leg < 2; ++leg) {
            d = (d + 1) % 4;
            for (int step = 0; step < leg_length; ++step) {
                switch (d) {
                case 0:
                    ++y;
                    break;
                case 1:
                    ++x;
                    break;
                case 2:
                    --y;
                    break;
                default:
                    --x;
                    break;
                }
                if (x < 0 || x >= w || y < 0 || y >= h) {
                    off[x < 0 ? 0 : x >= w ? 1 : y < 0 ? 2 : 3] = true;
                    continue;
                }
                const uint8_t cell = explore_.get_value(x, y);
                if (!(cell == 255 || (!siege && cell == 2)) || visible_now(x, y)) continue;
                if (unit->zone_at(x, y) != zone ||
                    (mover &&
                     !mover->can_stand_at(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f)))
                    continue;
                // The first candidate decides: reachable, it is the target; else it is not offered
                // again and the least explored (and most fought over) sector's corner is the target.
                MORAK_Target_Paths engine_paths;
                MORAK_Target_Paths& paths = target_paths_ ? *target_paths_ : engine_paths;
                if (mover && !paths.reach_tile(mover, x, y)) {
                    explore_.set_value(x, y, 1);
                    return choose_explore_sector(out_x, out_y);
                }
                explore_.set_value(x, y, 0);
                if (out_x) *out_x = x;
                if (out_y) *out_y = y;
                return 1;
            }
        }
    }
    mark_zone_stale(unit_id);
    return 0;
}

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
    MORAK_Target_Paths engine_paths;
    MORAK_Target_Paths& paths = target_paths_ ? *target_paths_ : engine_paths;
    const int reachable = paths.reach_near_tile(unit, x, y);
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
