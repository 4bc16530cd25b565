#pragma once
// The connection stage: joins the points of each connection record pair by pair with the cheapest
// path over the map (each terrain has a cost per step) and repaints a band around the path, turning
// each terrain into its replacement (shallows across water, a road through a forest). Terrain 1 is
// then smoothed and the shores recomputed as the terrain stage does.
// Work grid during a search: 0 unvisited, 1 impassable, 2 goal, 3 start, 4..11 the step that
// reached the tile (4 left, 5 right, 6 above, 7 below, 8 above left, 9 below left, 10 above right,
// 11 below right).
#include "Engine/randommap/random_map_land.h"

#include <vector>

struct VOK_Random_Map_Point {
    int32_t x = 0;
    int32_t y = 0;
};

// Per-terrain tables index terrains 0..98; a tile of a higher terrain is impassable and keeps its
// terrain.
struct VOK_Random_Map_Connection {
    VOK_Random_Map_Point points[random_map_record_limit];
    int32_t point_count = 0;
    int32_t widths[random_map_record_limit];       // half width of the band around a path tile
    int32_t variances[random_map_record_limit];    // the half width varies by this much either way
    int32_t replacements[random_map_record_limit]; // -1 none
    float costs[random_map_record_limit];          // per step onto the terrain; 0 or less impassable
    VOK_Random_Map_Connection();
};

struct VOK_Random_Map_Connection_Block {
    VOK_Random_Map_Connection records[random_map_record_limit];
    int32_t record_count = 0;
};

class VOK_Random_Map_Connection_Module : public VOK_RANDOM_MAP_MODULE {
  public:
    VOK_Random_Map_Connection_Module(VOK_Map* map, VOK_RANDOM_MAP_MODULE* parent,
                                     const VOK_Random_Map_Connection_Block* block);
    int run() override;

    // Best-first search from the start to the goal (lowest key first, the newest first among equal
    // keys); 1 when the goal was reached. It leaves its marks in the work grid, from which
    // connect() walks the path back; the goal is written back as the tile reached.
    int find_path(int start_x, int start_y, int* goal_x, int* goal_y, const float* costs);
    // Joins two points of a record (off-map points are clamped onto the map); a pair without a path
    // paints nothing.
    void connect(const VOK_Random_Map_Connection& record, int ax, int ay, int bx, int by);

    VOK_Random_Map_Connection_Block block;
    int32_t searches = 0; // searches made, for checks

  private:
    // The open list of a search: the design's sorted cell list kept as a heap. Entries are never
    // moved or removed before they are popped, so (key, then the newest first) gives the list's
    // order exactly. Kept between searches for its storage.
    struct Open_Entry {
        float key;
        float value;
        uint32_t order;
        int32_t x, y;
    };
    std::vector<Open_Entry> open;
};

// Tiles next to water become shore: 37 for the snow and ice group, 2 for the rest.
void random_map_make_shores(VOK_RANDOM_MAP_MODULE& m);
