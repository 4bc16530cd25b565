#pragma once
// The world settings record: what the application fills for one new game (player names, presence,
// civilizations, colour choices, the player count, the scenario, the blank map's terrain, the map
// size, the campaign flag, the scenario slot of each world player and the random-map parameters).
// Players are numbered from 1 (entry 0 is player 1); the nature player is not among them. Values
// from outside (the network, the setup screens) are checked where they are used: presence -1 is
// an absent player, a colour below 0 is no choice, a scenario slot outside 0..8 takes nothing.
#include <cstdint>
#include <string>
#include <vector>

struct VOK_World_Settings {
    static constexpr int max_players = 8;

    std::string player_names[max_players];
    int8_t presence[max_players] = {0, 0, 0, 0, 0, 0, 0, 0};
    int8_t civilization[max_players] = {1, 1, 1, 1, 1, 1, 1, 1};
    int16_t color[max_players] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // 0 human, 4 computer; the game layer refuses a new game with any other type of a present player.
    uint8_t player_type[max_players] = {0, 0, 0, 0, 0, 0, 0, 0};
    int16_t player_count = 2;
    // The scenario file to load (none: empty).
    std::string scenario_name;
    uint8_t blank_map_terrain = 0;
    int16_t computer_player_setting = 0;
    int16_t map_width = 64, map_height = 64;
    // The scenario is the current scenario of the current campaign.
    uint8_t campaign_scenario = 0;
    // For world players 0..8 the scenario player slot whose data and objects they take.
    int32_t scenario_slot[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> random_map_parameters;
};
