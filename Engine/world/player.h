#pragma once
// A player of the world. Only what the map's passability code reads is here so far: the player's
// number and its home tile.
#include <cstdint>

class VOK_Player {
  public:
    virtual ~VOK_Player() = default;

    // The player's home tile; the engine answers the start position, the game layer its town centre.
    virtual int32_t home_tile_x() { return start_x; }
    virtual int32_t home_tile_y() { return start_y; }

    int32_t number = 0;
    int16_t start_x = 0;
    int16_t start_y = 0;
};
