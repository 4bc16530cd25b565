#pragma once
// Puts the game's map in the place of a world's engine map: the same block, the numeric map
// definitions varied by the game's generator, every terrain turned on. A world needs it before a new
// random-map game, whose map the game's scripts make.
#include <string>

class MORAK_Map;
class VOK_Game_World;

// False with the error set when the block does not read back. `map` (may be null) receives the new map.
bool morak_install_game_map(VOK_Game_World& world, MORAK_Map** map, std::string& error);
