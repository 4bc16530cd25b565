#pragma once
// The multiplayer settings packet: the host's game settings as every machine of a network game takes
// them before the launch. 60 fixed bytes (little endian), then the scenario name (game type 3) and the
// random map script name (game type 0), each without a terminator:
//   0  flags: bit 0 cheats, 1 restored game, 2 speed locked, 3 teams locked, 4 record game,
//      5 no team bonus, 6 team placement, 7 all techs
//   1  bits 0-1 speed code (1: 1.0, 3: 2.0, 2: any other speed), bits 2-7 reveal map
//   2  game type            3  starting resources (low 4 bits), starting tech level (high 4 bits)
//   4  difficulty (low 4 bits), map size (high 4 bits)       5 map type     6 victory type
//   7  reserved             8  victory value (16 bits, signed)              10 population cap
//   11 per-seat version bytes (8)   19 civilizations (8)   27 name indexes (8)
//   35 player numbers, two per byte (seat 2k low nibble)    39 colours, two per byte
//   43 teams (8)   51 scenario name length   52 its offset (60)   53 script name length
//   54 its offset   55 reserved   56 script checksum (32 bits)
// Seat 8 of the game's nine never travels.
#include "Game/screens/front_end_host.h"

#include <cstdint>
#include <string>
#include <vector>

struct MORAK_Settings_Packet {
    static constexpr int fixed_size = 60;
    static constexpr int seats = 8;
    static constexpr int random_civilization = 30;
    static constexpr int max_game_name = 127;
    static constexpr int max_script_name = 20;

    uint8_t cheats = 0, restored = 0, speed_locked = 0, teams_locked = 0, record_game = 0;
    uint8_t no_team_bonus = 0, team_placement = 0, all_techs = 0;
    float game_speed = 1.0f;
    int reveal_map = 0, game_type = 0, starting_resources = 0, starting_tech_level = 0;
    int difficulty = 2, map_size = 1, map_type = 9, victory_type = 1, victory_value = 1;
    int population_cap = 75;
    uint8_t versions[seats] = {};
    uint8_t civilization[seats] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t name_index[seats] = {};
    uint8_t player_number[seats] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t color[seats] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t team[seats] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::string scenario_name; // travels only for game type 3
    std::string script_name;   // travels only for game type 0
    int32_t script_checksum = 0;
};

// The packet's bytes.
std::vector<uint8_t> morak_pack_settings(const MORAK_Settings_Packet& p);

// Reads a packet; false (and `out` untouched) when the block is shorter than the fixed part or any
// value lies outside what the game can index: game type 0-7, map size 0-5, colour 1-8, player number
// 0-8, civilization 1..civilization_count or 30, team 1-6, difficulty 0-4, starting resources 0-3,
// tech level 0-6, reveal 0-3, population cap 25-250, victory type 0-11. Names that point past the block are
// empty; a name that is not a bare name (a path, a control character, "..") refuses the packet.
bool morak_unpack_settings(const uint8_t* data, int size, int civilization_count, MORAK_Settings_Packet& out,
                           std::string* why = nullptr);

// A name fit to become a file name of its folder: not empty, at most `limit` bytes, no '/', '\\',
// ':', "..", or control characters.
bool morak_is_bare_name(const std::string& name, size_t limit);

// The packet of a setup (seats past the setup's are random civilizations, their own colours, no
// team), and a packet's values written into a setup, which then holds eight seats.
MORAK_Settings_Packet morak_settings_packet_of(const MORAK_New_Game_Setup& setup);
void morak_apply_settings_packet(const MORAK_Settings_Packet& packet, MORAK_New_Game_Setup& setup);
