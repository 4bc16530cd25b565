#pragma once
// The master type of the static object level: the prototype whose constants every world object of
// its kind reads. Only the fields the map's obstruction and passability code reads are here so far.
#include <cstdint>

class VOK_Master_Static_Object {
  public:
    virtual ~VOK_Master_Static_Object() = default;

    // object class number used by rules and filters (29 and 30 are wall pieces for the wall runs)
    int16_t object_class = 0;
    // half extents of the footprint in tiles
    float size_x = 0.0f;
    float size_y = 0.0f;
    // row of the world's terrain restriction tables
    int16_t terrain_restriction = 0;
    // 1: objects of the type live in the second obstruction grid; any other value: the ground grid
    uint8_t obstruction_layer = 0;
    // 0 not entered, 1 footprint square, 2 footprint and outline, 3 rectangle, 5 circle,
    // 10 as 2 after marking the footprint on the map
    uint8_t obstruction_kind = 0;
    // class value the grid stores for the object's tiles (0: not entered)
    uint8_t obstruction_class = 0;
};
