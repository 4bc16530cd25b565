/*
 * Answers the rule keywords' questions with plain numbers, forwarding some to a computer player's
 * tactical and information modules and scanning the world's object groups for the rest. A missing
 * player, world or group gives the "none" answer, 0 or -1 depending on the function. An object
 * line is a group's id negated, and the order of members inside the group decides which type is
 * first, next or best. Nothing is cached here, so answers follow the modules and groups as they
 * stand at the call.
 */
#include "Game/ai/morak_ai_fact_sources.h"

#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"

// The tactical module's figures are read from it.

int32_t ai_tac_attack_group_units(const MORAK_PlayerAI* ai, MORAK_AI_Attack_Group kind) {
    // Any kind other than land or air is counted as boats.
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

int32_t ai_inf_town_enemy_buildings(const MORAK_PlayerAI*) {
    return 0;
}

// Perimeters 1 and 2 are the information module's wall lines 0 and 1.
int ai_inf_find_gate_site(MORAK_PlayerAI* ai, int perimeter, int reserve, MORAK_AI_Gate_Site* out) {
    if (!ai) return 0;
    int segment = -1;
    float x = 0.0f, y = 0.0f;
    const int type = ai->information.find_gate_site(perimeter - 1, &segment, &x, &y, reserve);
    if (type < 0) return 0;
    // The search has already run with the caller's reserve by now, so a null out skips only the
    // copying.
    if (!out) return 1;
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

// ---- object lines

namespace morak_ai_fact_sources_detail {

const VOK_Object_Group* group_of_line(const VOK_Game_World* world, int line) {
    // Line -3 finds the group with id 3; zero and positive lines name no group.
    if (!world || line >= 0) return nullptr;
    for (const VOK_Object_Group& g : world->object_groups)
        if (g.id == -line) return &g;
    return nullptr;
}

} // namespace morak_ai_fact_sources_detail

int ai_line_of_type(const VOK_Game_World* world, int type) {
    if (!world) return 0;
    // The first group holding the type wins, so a type in groups 3 and 5, stored in that order,
    // answers -3.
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
    // Stopping one short of the end keeps i + 1 valid: three members test indexes 0 and 1, and an
    // empty group tests none.
    for (size_t i = 0; i + 1 < g->members.size(); ++i)
        if (g->members[i] == type) return g->members[i + 1];
    return -1;
}

int ai_line_best_type(const VOK_Player* player, int line) {
    const VOK_Object_Group* g =
        player ? morak_ai_fact_sources_detail::group_of_line(player->world, line) : nullptr;
    if (!g) return -1;
    // The index is tested before it is decremented, so three members are tried as 2, 1, 0 and the
    // unsigned counter stops without wrapping.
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
