#pragma once
// The elevation stage: each hill record raises tiles of a base elevation and terrain to one height,
// growing clumps from shuffled seeds away from the players' lands; the slopes of the whole map are
// corrected after each record. Work grid during the stage: the avoidance value of each tile, 0..101.
#include "Engine/randommap/random_map_land.h"

// A point the stages keep away from: x, y, radius (tiles) and weight.
struct VOK_Random_Map_Avoid_Point {
    int32_t x = 0;
    int32_t y = 0;
    int32_t radius = 0;
    int32_t weight = 0;
};

struct VOK_Random_Map_Hill {
    int32_t tiles = 0;
    int32_t height = 1;
    int32_t clumps = 1;
    int32_t spacing = 2;
    int32_t base_elevation = 0;
    int32_t base_terrain = 0;
};

struct VOK_Random_Map_Elevation_Block {
    VOK_Random_Map_Hill records[random_map_record_limit];
    int32_t record_count = 0;
    VOK_Random_Map_Avoid_Point avoid[random_map_record_limit];
    int32_t avoid_count = 0;
};

// Per tile the sum of weight x (radius - truncated distance) over the points where positive, 101
// when above 100. Shared by the elevation and terrain stages.
void random_map_fill_avoidance(VOK_RANDOM_MAP_MODULE& module, const VOK_Random_Map_Avoid_Point* points, int count);

class VOK_Random_Map_Elevation_Module : public VOK_RANDOM_MAP_MODULE {
  public:
    VOK_Random_Map_Elevation_Module(VOK_Map* map, VOK_RANDOM_MAP_MODULE* parent,
                                    const VOK_Random_Map_Elevation_Block* block);
    int run() override;

    bool area_is_uniform(int x, int y, int terrain, int elevation, int r) const;
    int count_same_height(int height, int x, int y, int r, int terrain, int elevation) const;

    VOK_Random_Map_Elevation_Block block;

  private:
    void raise_hill(const VOK_Random_Map_Hill& hill);
};
