#include "Game/ai/morak_ai_fact_sources.h"

#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"

// The modules' figures are read from them.

int32_t ai_tac_attack_group_units(const MORAK_PlayerAI* ai, MORAK_AI_Attack_Group kind) {
    if (!ai) return 0;
    const MORAK_TacAIModule& t = ai->tactical;
    return kind == attack_group_land  ? t.land_attack_unit_count()
           : kind == attack_group_air ? t.air_attack_unit_count()
                                      : t.boat_attack_unit_count();
}
int32_t ai_tac_soldier_count(const MORAK_PlayerAI* ai) {
    return ai ? ai->tactical.soldier_count() : 0;
}
int32_t ai_tac_air_combat_count(const MORAK_PlayerAI* ai) {
    return ai ? ai->tactical.air_combat_count() : 0;
}
int32_t ai_tac_war_boat_count(const MORAK_PlayerAI* ai) {
    return ai ? ai->tactical.war_boat_count() : 0;
}
int32_t ai_tac_enemy_near_home(const MORAK_PlayerAI* ai) {
    return ai ? ai->tactical.enemy_near_home() : 0;
}

int32_t ai_inf_doctrine(const MORAK_PlayerAI* ai) {
    return ai ? ai->information.doctrine : 0;
}
void ai_inf_set_doctrine(MORAK_PlayerAI* ai, int32_t value) {
    if (ai) ai->information.doctrine = value;
}
int32_t ai_inf_goal(const MORAK_PlayerAI* ai, int index) {
    return ai ? ai->information.get_goal(index) : 0;
}
void ai_inf_set_goal(MORAK_PlayerAI* ai, int index, int32_t value) {
    if (ai) ai->information.set_goal(index, value);
}
int32_t ai_inf_random_number(const MORAK_PlayerAI* ai) {
    return ai ? ai->information.random_number : 0;
}
void ai_inf_set_random_number(MORAK_PlayerAI* ai, int32_t value) {
    if (ai) ai->information.random_number = value;
}
int32_t ai_inf_dropsite_min_distance(const MORAK_PlayerAI* ai, int resource) {
    return ai ? ai->information.dropsite_min_distance(resource) : 0;
}
int32_t ai_inf_resource_found(const MORAK_PlayerAI* ai, int resource) {
    return ai ? ai->information.resource_found(resource) : 0;
}
int32_t ai_inf_town_enemy_buildings(const MORAK_PlayerAI*) {
    return 0;
}
int32_t ai_inf_attack_flag(const MORAK_PlayerAI* ai, int player) {
    return ai ? ai->information.attack_flag_a(player) : 0;
}
int32_t ai_inf_nursery_headroom(const MORAK_PlayerAI* ai) {
    return ai ? ai->information.nursery_headroom() : 0;
}
int32_t ai_inf_forage_too_far(const MORAK_PlayerAI* ai) {
    return ai ? ai->information.forage_too_far() : 0;
}
int32_t ai_inf_powered_area(const MORAK_PlayerAI* ai) {
    return ai ? ai->information.powered_area_value() : 0;
}
int32_t ai_inf_unpowered_buildings(const MORAK_PlayerAI* ai) {
    return ai ? ai->information.unpowered_building_count() : 0;
}
int32_t ai_inf_other_object_count(const MORAK_PlayerAI* ai, int player) {
    return ai ? ai->information.get_other_object_count(player) : 0;
}
int32_t ai_inf_category_count(const MORAK_PlayerAI* ai, int player, int type) {
    return ai ? ai->information.get_player_category_count(player, type) : 0;
}

int32_t ai_inf_tribute(const MORAK_PlayerAI* ai, int table, int player, int resource) {
    return ai && player >= 1 && player <= 8 ? ai->get_count(table, player - 1, resource) : 0;
}

void ai_inf_clear_tribute_memory(MORAK_PlayerAI* ai, int player, int resource) {
    if (ai && player >= 1 && player <= 8 && resource >= 0 && resource < 4)
        ai->information.clear_tribute_memory(player, resource);
}

// Perimeters 1 and 2 are the information module's wall lines 0 and 1. A line the module has no
// runs for reads as not in use, with no gates and complete.
int32_t ai_inf_wall_in_use(const MORAK_PlayerAI* ai, int perimeter) {
    const MORAK_Wall_Line* line = ai ? ai->information.wall_line(perimeter - 1) : nullptr;
    return line && line->enabled && !line->segments.empty() ? 1 : 0;
}
int32_t ai_inf_gate_count(const MORAK_PlayerAI* ai, int perimeter) {
    return ai ? ai->information.get_gate_count(perimeter - 1) : 0;
}
int32_t ai_inf_wall_completed_percentage(const MORAK_PlayerAI* ai, int perimeter) {
    return ai ? ai->information.get_wall_completed_percentage(perimeter - 1) : 100;
}
int32_t ai_inf_wall_invisible_percentage(const MORAK_PlayerAI* ai, int perimeter) {
    return ai ? ai->information.get_wall_invisible_percentage(perimeter - 1) : 0;
}
int32_t ai_inf_wall_tiles_left(const MORAK_PlayerAI* ai, int perimeter) {
    return ai ? ai->information.get_wall_tiles_left(perimeter - 1) : 0;
}
void ai_inf_enable_wall_line(MORAK_PlayerAI* ai, int perimeter) {
    if (ai) ai->information.enable_wall_line(perimeter - 1);
}
int ai_inf_find_gate_site(MORAK_PlayerAI* ai, int perimeter, int reserve, MORAK_AI_Gate_Site* out) {
    if (!ai || !out) return 0;
    int segment = -1;
    float x = 0.0f, y = 0.0f;
    const int type = ai->information.find_gate_site(perimeter - 1, &segment, &x, &y, reserve);
    if (type < 0) return 0;
    out->segment = segment;
    out->x = x;
    out->y = y;
    out->type = type;
    return 1;
}
int ai_inf_find_wall_segment(MORAK_PlayerAI* ai, int perimeter, MORAK_AI_Wall_Segment* out) {
    const MORAK_Wall_Line* line = ai && out ? ai->information.wall_line(perimeter - 1) : nullptr;
    if (!line) return 0;
    const int index = ai->information.find_wall_segment(perimeter - 1);
    if (index < 0 || static_cast<size_t>(index) >= line->segments.size()) return 0;
    const MORAK_Wall_Segment& s = line->segments[static_cast<size_t>(index)];
    out->segment = index;
    out->x0 = s.x0;
    out->y0 = s.y0;
    out->x1 = s.x1;
    out->y1 = s.y1;
    out->missing = s.missing;
    return 1;
}
void ai_inf_set_segment_wall_type(MORAK_PlayerAI* ai, int perimeter, int segment, int type) {
    if (ai) ai->information.set_segment_wall_type(perimeter - 1, segment, type);
}

// ---- object lines

namespace morak_ai_fact_sources_detail {

const VOK_Object_Group* group_of_line(const VOK_Game_World* world, int line) {
    if (!world || line >= 0) return nullptr;
    for (const VOK_Object_Group& g : world->object_groups)
        if (g.id == -line) return &g;
    return nullptr;
}

} // namespace morak_ai_fact_sources_detail

int ai_line_of_type(const VOK_Game_World* world, int type) {
    if (!world) return 0;
    for (const VOK_Object_Group& g : world->object_groups)
        for (int16_t m : g.members)
            if (m == type) return -g.id;
    return 0;
}

int ai_line_first_type(const VOK_Game_World* world, int line) {
    const VOK_Object_Group* g = morak_ai_fact_sources_detail::group_of_line(world, line);
    return g && !g->members.empty() ? g->members.front() : -1;
}

int ai_line_next_type(const VOK_Game_World* world, int line, int type) {
    const VOK_Object_Group* g = morak_ai_fact_sources_detail::group_of_line(world, line);
    if (!g) return -1;
    for (size_t i = 0; i + 1 < g->members.size(); ++i)
        if (g->members[i] == type) return g->members[i + 1];
    return -1;
}

int ai_line_best_type(const VOK_Player* player, int line) {
    const VOK_Object_Group* g =
        player ? morak_ai_fact_sources_detail::group_of_line(player->world, line) : nullptr;
    if (!g) return -1;
    for (size_t i = g->members.size(); i-- > 0;)
        if (player->is_type_available(g->members[i])) return g->members[i];
    return -1;
}

int ai_line_first_available_type(const VOK_Player* player, int line) {
    const VOK_Object_Group* g =
        player ? morak_ai_fact_sources_detail::group_of_line(player->world, line) : nullptr;
    if (!g) return -1;
    for (int16_t m : g->members)
        if (player->is_type_available(m)) return m;
    return -1;
}
