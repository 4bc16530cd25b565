#pragma once
// The game's world as a data file makes it, for the tools that run game-map operations on it.
#include "Game/world/morak_world.h"

#include <memory>
#include <string>

class MORAK_Map;
class VOK_Game_World;

// A world of the data file (the game's master types and civilizations) holding a game map with the file's
// terrain and border tables, each enabled as the file has it (no archive is open in the tools: the
// terrains simply have no pictures). Null with the error set when the file is refused, holds no
// civilization or its map block does not read back.
std::unique_ptr<MORAK_World> load_data_world(const std::string& path, MORAK_Map** map, std::string& error);

// Puts a game map in the place of the world's map: the same block and flags. False with the error set
// when the block does not read back.
bool use_game_map(VOK_Game_World& world, MORAK_Map** map, std::string& error);
