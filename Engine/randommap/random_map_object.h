#pragma once
// The object stage: places the map's objects (start units and buildings, resources, animals) as a
// list of records, each near every land point of a land id, anywhere on the map or scattered away
// from the lands; singly, in groups or in clumps. Objects are made through the owner's master types,
// so every rule of a type's placement test holds. Work grid during the stage: 1 free, 0 taken.
#include "Engine/map/passability_map.h"
#include "Engine/randommap/random_map_land.h"

#include <vector>

class VOK_Game_World;
class VOK_Master_Static_Object;
class VOK_Player;
class VOK_Zone_Map;

// Where the lands are, for the stages after the lands (land id: 1 player land, 0 other, N + 10 set).
struct VOK_Random_Map_Land_Point {
    int32_t x = -1;
    int32_t y = -1;
    int32_t land_id = 0;
    int32_t player = 0;
};

struct VOK_Random_Map_Object {
    int32_t type = 0;
    int32_t terrain = -1; // -1 any
    uint8_t mode = 0;     // 0 single objects, 1 groups, 2 clumps
    uint8_t scaling = 0;  // 0 none, 1 by map area, 2 by player count
    int32_t group_size = 1;
    int32_t group_variance = 0;
    int32_t number = 1; // objects or groups, per land point when near lands
    int32_t group_radius = 3;
    int32_t owner = -1;   // -1: the land point's player (0 when it has none)
    int32_t land_id = -1; // 0 or more: near those land points; -1 anywhere; -2 scattered
    int32_t min_distance = -1;
    int32_t max_distance = -1;
    int32_t own_spacing = 0;
    int32_t extra_spacing = 0;
    int32_t zone_radius = 0;
    int32_t civ_variant = 0;
};

struct VOK_Random_Map_Object_Block {
    VOK_Random_Map_Object records[random_map_record_limit];
    int32_t record_count = 0;
    VOK_Random_Map_Land_Point land_points[random_map_record_limit];
    int32_t land_point_count = 0;
};

// One object the stage made, for checks and tools.
struct VOK_Random_Map_Made_Object {
    int32_t type;
    int32_t owner;
    float x, y;
};

class VOK_Random_Map_Object_Module : public VOK_RANDOM_MAP_MODULE {
  public:
    // Null block: no records. With the clear flag the run first makes every tile's terrain objects.
    VOK_Random_Map_Object_Module(VOK_Map* map, VOK_RANDOM_MAP_MODULE* parent, VOK_Game_World* world,
                                 const VOK_Random_Map_Object_Block* block, bool clear);
    int run() override;

    // A single object record near a land point of its own (placements of the game's rules); 0 when
    // the block is full.
    int add_object_record(int type, int number, int x, int y, int min_distance, int max_distance, int owner,
                          int own_spacing);

    bool same_zone_around(int x, int y, int r) const;

    VOK_Random_Map_Object_Block block;
    VOK_Game_World* world = nullptr;
    bool clear = false;
    std::vector<VOK_Random_Map_Made_Object> made;

  private:
    void place_record(const VOK_Random_Map_Object& r);
    void place_near(const VOK_Random_Map_Object& r, int land_point);
    void place_anywhere(const VOK_Random_Map_Object& r, bool scattered);
    // One object of the record at the cell, as its mode places it (single, group, clump), with its
    // spacings taken out of the candidates and its area marked.
    void place_at(const VOK_Random_Map_Object& r, VOK_Player* owner, int type, int x, int y);
    // True when a land's point lies within d tiles either way of the cell.
    bool near_a_land(int x, int y, int d) const;
    void place_group(const VOK_Random_Map_Object& r, VOK_Player* owner, int type, int x, int y);
    void place_clump(const VOK_Random_Map_Object& r, VOK_Player* owner, int type, int x, int y);
    // Walls along the runs of the ring around the owner's home, with at most two gates a direction.
    void place_walls(VOK_Player* owner, int type, int min_distance, int max_distance);
    void collect_candidates(VOK_Random_Map_Cell* head, int x, int y, int radius);
    void mark_area(int x, int y, int r, int type);
    int group_count(const VOK_Random_Map_Object& r);
    bool fits(VOK_Player* owner, int type, int x, int y, int near_land);
    void make(VOK_Player* owner, int type, float x, float y);
    void position(VOK_Player* owner, int type, int x, int y, float* fx, float* fy) const;
    VOK_Player* player(int n) const;
    const VOK_Zone_Map* zone_map_for(const std::vector<float>& table);
    const VOK_Zone_Map* zones = nullptr; // the current zone map
    // Every player's wall runs, made on the first wall record and kept for the others.
    bool walls_made = false;
    std::vector<VOK_Wall_Run_List> walls;
};
