#pragma once
// What the rule keywords read of a computer player's information and tactical modules, gathered in
// one place. The information module answers from what it remembers, the tactical module from its
// category lists and groups. The object-line questions answer from the world's object groups, which
// is game data.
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

// ---- information module
int32_t ai_inf_doctrine(const MORAK_PlayerAI* ai);
void ai_inf_set_doctrine(MORAK_PlayerAI* ai, int32_t value);
// Goal 0..74; the caller checks the range.
int32_t ai_inf_goal(const MORAK_PlayerAI* ai, int index);
void ai_inf_set_goal(MORAK_PlayerAI* ai, int index, int32_t value);
int32_t ai_inf_random_number(const MORAK_PlayerAI* ai);
void ai_inf_set_random_number(MORAK_PlayerAI* ai, int32_t value);
// Resource 0..3; the caller checks the range.
int32_t ai_inf_dropsite_min_distance(const MORAK_PlayerAI* ai, int resource);
int32_t ai_inf_resource_found(const MORAK_PlayerAI* ai, int resource);
int32_t ai_inf_town_enemy_buildings(const MORAK_PlayerAI* ai);
// The attack flag A kept for player 0..9.
int32_t ai_inf_attack_flag(const MORAK_PlayerAI* ai, int player);
int32_t ai_inf_nursery_headroom(const MORAK_PlayerAI* ai);
int32_t ai_inf_forage_too_far(const MORAK_PlayerAI* ai);
int32_t ai_inf_powered_area(const MORAK_PlayerAI* ai);
int32_t ai_inf_unpowered_buildings(const MORAK_PlayerAI* ai);
// The remembered objects of player 1..8 that are not buildings (0 for others).
int32_t ai_inf_other_object_count(const MORAK_PlayerAI* ai, int player);
// The remembered count of player 1..8 for the category of the type; -1 when the type has none.
int32_t ai_inf_category_count(const MORAK_PlayerAI* ai, int player, int type);
// The tribute totals (table 0) and tribute memory (table 1) of player 1..8, resource 0..3.
int32_t ai_inf_tribute(const MORAK_PlayerAI* ai, int table, int player, int resource);
void ai_inf_clear_tribute_memory(MORAK_PlayerAI* ai, int player, int resource);

// ---- wall lines of perimeters 1 and 2 (the caller checks the perimeter)
int32_t ai_inf_wall_in_use(const MORAK_PlayerAI* ai, int perimeter);
int32_t ai_inf_gate_count(const MORAK_PlayerAI* ai, int perimeter);
int32_t ai_inf_wall_completed_percentage(const MORAK_PlayerAI* ai, int perimeter);
int32_t ai_inf_wall_invisible_percentage(const MORAK_PlayerAI* ai, int perimeter);
// The missing plus unexplored tiles of the line.
int32_t ai_inf_wall_tiles_left(const MORAK_PlayerAI* ai, int perimeter);
void ai_inf_enable_wall_line(MORAK_PlayerAI* ai, int perimeter);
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
// 1 and the site (reserved when asked) or segment; 0 when there is none.
int ai_inf_find_gate_site(MORAK_PlayerAI* ai, int perimeter, int reserve, MORAK_AI_Gate_Site* out);
int ai_inf_find_wall_segment(MORAK_PlayerAI* ai, int perimeter, MORAK_AI_Wall_Segment* out);
void ai_inf_set_segment_wall_type(MORAK_PlayerAI* ai, int perimeter, int segment, int type);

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
