#pragma once
// The game's definitions from the development text tables of content/data: sprites, unit task lists,
// civilizations and their master types, effects, researches and the tech tree, read through the engine's
// own text readers and written as the data-file sections the world's data file carries (sound groups,
// sprite section, effect table, task list section, the civilization count and each civilization record led
// by its kind byte; then the game's part: research list, seven settings, tech tree).
#include "Engine/data/civilization.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Game/world/morak_world.h"

#include <memory>
#include <string>
#include <vector>

struct Game_Data {
    VOK_Sprite_List sprites;
    VOK_Task_List_Set task_lists;
    // Holds the sound groups, the civilizations, the effect table, the research list, the settings and
    // the tech tree.
    MORAK_World world;

    Game_Data();
    Game_Data(const Game_Data&) = delete;
    Game_Data& operator=(const Game_Data&) = delete;
    // The tables the master types resolve through.
    VOK_Data_Tables tables() const;
};

// Reads sprites.txt, tasks.txt, effects.txt, civilizations.txt, master_types.txt, researches.txt and
// tr_tree.txt from dir, and the sound groups from ../definitions/sounds.txt beside it. False with a message
// naming the file on the first refusal.
bool load_game_data(const std::string& dir, Game_Data& out, std::string& error);
// The sections, uncompressed.
std::vector<uint8_t> game_data_sections(const Game_Data& data);
// The sections as a file of the save stream (one raw DEFLATE body).
bool write_game_data(const std::string& path, const Game_Data& data, std::string& error);
// Reads such a file back (tests and the format tool). False with a message when it is refused.
bool read_game_data(const std::string& path, Game_Data& out, std::string& error);
