#pragma once
// The cliff stage: random walks over a grid of 3 x 3-tile cells of one elevation, away from water
// and the lands, joined by the map's cliff line. Work grid during the stage, indexed by cell: 0
// closed, otherwise the cell's elevation + 1.
#include "Engine/randommap/random_map_elevation.h"

struct VOK_Random_Map_Cliff_Block {
    int32_t min_cliffs = 3;
    int32_t max_cliffs = 9;
    int32_t min_length = 5;
    int32_t max_length = 9;
    int32_t curliness = 36;
    int32_t terrain_distance = 2;
    int32_t cliff_distance = 2;
    VOK_Random_Map_Avoid_Point avoid[random_map_record_limit]; // weight unused
    int32_t avoid_count = 0;
};

class VOK_Random_Map_Cliff_Module : public VOK_RANDOM_MAP_MODULE {
  public:
    VOK_Random_Map_Cliff_Module(VOK_Map* map, VOK_RANDOM_MAP_MODULE* parent, const VOK_Random_Map_Cliff_Block* block);
    int run() override;

    static bool water_like(int terrain) {
        return terrain == 1 || terrain == 4 || terrain == 15 || terrain == 16 || terrain == 22 || terrain == 23 ||
               terrain == 35;
    }
    void build_cells();
    void close_cells(int cx, int cy, int r);
    // Cell (x, y) of every cliff drawn, in drawing order (for checks).
    std::vector<std::pair<int, int>> drawn;
    int cells_wide = 0;
    int cells_high = 0;

    VOK_Random_Map_Cliff_Block block;
    VOK_Random_Map_Cell cell_list;

  private:
    void draw_cliff();
};
