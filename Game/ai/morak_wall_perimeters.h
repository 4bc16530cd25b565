#pragma once
// The two wall rings of the computer players, chosen once when a new game with computer players is
// set up: for each computer player the first of six square rings around its home whose reachable
// runs include one of more than 3 open tiles; its runs become the player's wall line of that ring.
#include "Engine/map/passability_map.h"

#include <functional>
#include <vector>

class VOK_Game_World;

// Each player slot's runs of the square ring between inner and outer tiles around its home.
using MORAK_Ring_Runs = std::function<std::vector<VOK_Wall_Run_List>(int inner, int outer)>;

// Both rings (index 0: 10-20 tiles, steps 2 and 2; index 1: 18-30 tiles, steps 3 and 3), on the
// nature player's passability map of master type 83. Nothing without that map.
void ai_setup_wall_perimeters(VOK_Game_World& world);
// One ring: attempts k = 0..5 at inner/outer distances i + {0, a, 2a, b, a+b, 2a+b} and
// o + {0, a, 2a, -b, a-b, 2a-b}, stopping once every player is done (human players at once). The
// number of attempts made.
int ai_setup_wall_perimeter(VOK_Game_World& world, const MORAK_Ring_Runs& rings, int perimeter, int inner,
                            int outer, int step_a, int step_b);
