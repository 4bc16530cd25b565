#pragma once
// The game options: the engine's description of the game being set up or played. Its wire form is
// a 176-byte little-endian record that the options exchange sends unchanged; the application object
// keeps the fields here and packs them field by field.
#include <cstdint>
#include <vector>

struct VOK_Game_Options {
    static constexpr int record_size = 176;
    static constexpr int slot_count = 9;

    float options_value = 2.0f;
    uint8_t scenario_game = 0;
    char game_name[128] = {};  // always terminated within the 128 bytes
    uint8_t single_player = 1; // always the inverse of multiplayer
    uint8_t multiplayer = 0;
    uint8_t map_width = 96;
    uint8_t map_height = 96;
    uint8_t map_third = 8;
    uint8_t cheats_allowed = 0;
    uint8_t mp_path_finding = 2;
    uint8_t option_a = 1; // carried, not interpreted
    uint8_t fog_of_war = 1;
    uint8_t option_b = 1; // carried, not interpreted
    uint8_t player_count = 4;
    uint8_t debug = 0;
    uint8_t player_versions[slot_count] = {}; // version code in bits 1..7
    uint8_t difficulty = 2;
    uint8_t restored_game = 0;
    uint8_t teams[slot_count] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t speed_locked = 0;
    uint8_t teams_locked = 0;
    float mp_game_speed = 1.5f;
    uint8_t record_game = 0;

    // The 176-byte wire form.
    std::vector<uint8_t> to_bytes() const;
    // Reads a wire form; false (and this untouched) unless size is exactly record_size.
    bool from_bytes(const uint8_t* data, int size);
};
