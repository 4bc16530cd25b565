#pragma once
// The map's two obstruction grids as far as the map makes them: a grid is made for every new map,
// built with the map's size and published through its process-wide pointer, and deleted with the
// map's next grid. The outlines, tile marks and queries belong to the grid's own code.
#include <cstdint>

class VOK_Game_World;

class VOK_Obstruction_Grid {
  public:
    VOK_Obstruction_Grid() = default;
    virtual ~VOK_Obstruction_Grid() = default;
    VOK_Obstruction_Grid(const VOK_Obstruction_Grid&) = delete;
    VOK_Obstruction_Grid& operator=(const VOK_Obstruction_Grid&) = delete;

    // Sets the grid up for the world's map of that size. True.
    virtual bool build(VOK_Game_World* world, int32_t map_width, int32_t map_height) {
        (void)world;
        width = map_width;
        height = map_height;
        built = 1;
        return true;
    }
    bool build(int32_t map_width, int32_t map_height) { return build(nullptr, map_width, map_height); }

    int32_t width = 0;
    int32_t height = 0;
    uint8_t built = 0;
};

// The layer of the objects whose master type's obstruction layer is 1.
class VOK_Second_Obstruction_Grid : public VOK_Obstruction_Grid {};

// Set by the map when it makes the grids, cleared when it deletes them.
extern VOK_Obstruction_Grid* vok_obstruction_grid;
extern VOK_Second_Obstruction_Grid* vok_second_obstruction_grid;
