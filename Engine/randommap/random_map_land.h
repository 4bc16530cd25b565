#pragma once
// The land stage: paints the base terrain over the map, then grows up to 99 lands from squares at
// their origins, tile by tile and in competition, until each has its size or no room is left.
// Work grid during the stage: 254 unclaimed, 255 blocked, anything else the mark of the owning land.
#include "Engine/randommap/random_map_module.h"

constexpr int random_map_record_limit = 99;
constexpr uint8_t land_unclaimed = 254;
constexpr uint8_t land_blocked = 255;

struct VOK_Random_Map_Land {
    int32_t tiles = 0;
    int32_t terrain = 0; // low byte used
    int32_t x = -1;
    int32_t y = -1;
    int32_t base_size = 3;
    int32_t spacing = 0;
    uint8_t mark = 0;
    int32_t clumping = 8;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint8_t fuzziness = 20;
};

struct VOK_Random_Map_Land_Block {
    VOK_Random_Map_Land lands[random_map_record_limit];
    int32_t land_count = 0;
    uint8_t base_terrain = 0;
};

class VOK_Random_Map_Land_Module : public VOK_RANDOM_MAP_MODULE {
  public:
    // Null block: no lands, base terrain 0.
    VOK_Random_Map_Land_Module(VOK_Map* map, VOK_RANDOM_MAP_MODULE* parent, const VOK_Random_Map_Land_Block* block);
    int run() override;

    // 0..101: the chance in percent that the tile is blocked for land i.
    int border_chance(int x, int y, int i) const;
    // 0..25 own-mark tiles within two; 0 when another land lies within the spacing or the tile is taken.
    int neighbour_count(int i, int x, int y);

    VOK_Random_Map_Land_Block block;

  private:
    void grow_lands();
    void paint(int x, int y, int terrain);
};
