#pragma once
// What the rule keywords read of a computer player beyond its information module's own questions
// (which they ask that module directly): the tactical module's figures from its category lists and
// groups, and the wall-line searches' typed site or segment. The object-line questions answer from
// the world's object groups, which is game data.
#include <cstdint>

class MORAK_PlayerAI;
class VOK_Game_World;
class VOK_Player;

// ---- tactical module
enum MORAK_AI_Attack_Group : int { attack_group_land = 0, attack_group_air = 1, attack_group_boat = 2 };
int32_t ai_tac_attack_group_units(const MORAK_PlayerAI* ai, MORAK_AI_Attack_Group kind);
int32_t ai_tac_soldier_count(const MORAK_PlayerAI* ai);
int32_t ai_tac_air_combat_count(const MORAK_PlayerAI* ai);
int32_t ai_tac_war_boat_count(const MORAK_PlayerAI* ai);
int32_t ai_tac_enemy_near_home(const MORAK_PlayerAI* ai);

// ---- information module: what it does not keep yet answers 0
int32_t ai_inf_town_enemy_buildings(const MORAK_PlayerAI* ai);

// ---- wall lines of perimeters 1 and 2 (the caller checks the perimeter)
struct MORAK_AI_Gate_Site {
    int32_t segment = -1;
    float x = 0.0f, y = 0.0f;
    int32_t type = -1;
};
struct MORAK_AI_Wall_Segment {
    int32_t segment = -1;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t missing = 0;
};
// 1 and the site (reserved when asked) or segment; 0 when there is none. A gate site's out may be
// null: then only whether there is one.
int ai_inf_find_gate_site(MORAK_PlayerAI* ai, int perimeter, int reserve, MORAK_AI_Gate_Site* out);
int ai_inf_find_wall_segment(MORAK_PlayerAI* ai, int perimeter, MORAK_AI_Wall_Segment* out);

// ---- object lines (building lines -2..-4, unit lines -10..-42): the world's object group of
// number -line; a line of no group has no types.
// The line of a type (the negative group number), 0 when it is in no group.
int ai_line_of_type(const VOK_Game_World* world, int type);
// The first member of the line, -1 for none; the member after type, -1 after the last.
int ai_line_first_type(const VOK_Game_World* world, int line);
int ai_line_next_type(const VOK_Game_World* world, int line, int type);
// The last member the player can make now (available), and the first available member; -1 none.
int ai_line_best_type(const VOK_Player* player, int line);
int ai_line_first_available_type(const VOK_Player* player, int line);
