#pragma once
// The terrain stage: patches of a terrain grown from random seeds on a base terrain, preferring
// tiles next to the patch and keeping away from the players' lands; then terrain 1 is smoothed and
// land next to water becomes shore. Work grid during the stage: the avoidance value, 0..101.
#include "Engine/randommap/random_map_elevation.h"

struct VOK_Random_Map_Terrain {
    int32_t tiles = 0; // negative: a percentage of the map still to be resolved
    int32_t reserved = 0;
    int32_t terrain = 0;
    int32_t clumps = 1;
    int32_t spacing = 0;
    int32_t base_terrain = 0;
    int32_t clumping = 20;
    int32_t avoid_mode = 0; // 0 none, 1 away from the lands, 2 also a seed in every land's zone
    int32_t lowest_elevation = 0;
    int32_t highest_elevation = 255;
    int32_t flat_only = 0;
};

struct VOK_Random_Map_Terrain_Block {
    VOK_Random_Map_Terrain records[random_map_record_limit];
    int32_t record_count = 0;
    VOK_Random_Map_Avoid_Point avoid[random_map_record_limit];
    int32_t avoid_count = 0;
};

class VOK_Random_Map_Terrain_Module : public VOK_RANDOM_MAP_MODULE {
  public:
    VOK_Random_Map_Terrain_Module(VOK_Map* map, VOK_RANDOM_MAP_MODULE* parent, const VOK_Random_Map_Terrain_Block* block);
    int run() override;

    // 0 not allowed, else 1 + the record's tiles in the 5 x 5 square.
    int terrain_spot_ok(int x, int y, const VOK_Random_Map_Terrain& record) const;
    void paint_record(const VOK_Random_Map_Terrain& record);
    void make_shores();
    static bool is_water(int terrain) { return terrain == 1 || terrain == 4 || terrain == 22 || terrain == 23; }

    VOK_Random_Map_Terrain_Block block;

  private:
    int zone_of(int x, int y) const;
    const uint8_t* zones = nullptr; // the stage's zone map (only terrain 0 separates zones)
};
