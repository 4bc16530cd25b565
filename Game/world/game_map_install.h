#pragma once
// Puts the game's map in the place of a world's engine map: the same block with the file's own terrain
// and border flags, the numeric map definitions varied by the game's generator. A world needs it before
// a new random-map game, whose map the game's scripts make.
#include <string>

class MORAK_Map;
class VOK_Game_World;
class VOK_Map;

// False with the error set when the block does not read back. `map` (may be null) receives the new map.
bool morak_install_game_map(VOK_Game_World& world, MORAK_Map** map, std::string& error);

// Reads the terrain and border tables and their pictures from `folder` (the data file's folder, ending
// in a separator or empty) and places the tiles on the screen, for the views to draw the ground. False
// with the error set when the terrain table does not read; a missing border table leaves plain edges.
bool morak_load_ground_pictures(VOK_Map& map, const std::string& folder, std::string& error);

// Gives every player of the world that has none a visibility map of the world's map, which its units'
// sight fills and which the views, the mini-map and the sounds read what the player sees by. A game in
// play needs them; without one a player's whole map counts as explored under fog. With
// `count_standing_sight` the objects that already stand (placed before the map existed, by the map's
// generator or a saved game without maps) add their sight to their new map, as placing them would
// have. Returns how many maps it made.
int morak_give_visible_maps(VOK_Game_World& world, bool count_standing_sight);
