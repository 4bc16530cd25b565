#pragma once
// Launch presets: settings fixed before the setup screen opens, which the screen forces into its
// controls and disables. They come from the lobby that launched the game (its 388-byte preset block)
// or, without a lobby, from the block the person keeps in the data folder ("launch_presets.bin").
//
// The block (a value, then its set flag; multi-byte values little endian):
//   1..20 allowed civilizations (byte i for civilization i; 19 is also the random flag, 20 the set flag)
//   21, 22 game type    23 scenario name (260 bytes, zero-ended)    283..333 allowed map indexes 0..50
//   334 maps set flag   335, 336 map size   337, 338 difficulty      339, 340 starting resources
//   344 population cap (32 bits), 348 its flag    349, 350 game speed    351, 352 starting age
//   353, 354 victory    356 victory value (32 bits), 360 its flag     361, 362 team placement
//   363, 364 teams locked   365, 366 speed locked   367, 368 record game   369, 370 reveal map
//   371, 372 all techs  373, 374 cheats   375, 376 local civilization   377, 378 local colour
//   379, 380 local team  381 must be 0 for 382, the no-team-bonus preset.
// Values outside what a list offers become the list's documented default; the values below are the
// list ids of the setup screen.
#include <cstdint>
#include <string>

struct MORAK_Launch_Presets {
    static constexpr int block_size = 388;
    static constexpr int max_civilizations = 20;
    static constexpr int map_indexes = 51;
    static constexpr const char* file_name = "launch_presets.bin";

    struct Value {
        bool set = false;
        int value = 0;
    };
    // Civilizations 1..20 allowed, and the random civilization.
    bool civilizations_set = false;
    bool civilization_allowed[max_civilizations + 1] = {};
    bool random_allowed = false;
    Value game_type;           // the game type list's id (0..6)
    std::string scenario_name; // game type 3: a bare name, else empty
    bool maps_set = false;
    bool map_allowed[map_indexes] = {};
    Value map_size, difficulty, resources, population, speed, age, victory, victory_value;
    Value team_placement, teams_locked, speed_locked, record_game, reveal, all_techs, cheats;
    Value local_civilization, local_color, local_team;
    bool no_team_bonus = false;

    bool any_set() const;
};

// The map list's text id and map type of a preset's map index (0..50; any other index: the first map).
void morak_preset_map_line(int index, int* text_id, int* map_type);

// Reads a preset block. False (and `out` untouched, the reason in `why`) when it is not a whole
// block; every value in it maps to a line of its list.
bool morak_read_launch_presets(const uint8_t* block, int size, int civilization_count,
                               MORAK_Launch_Presets& out, std::string* why = nullptr);
