#pragma once
// Makes a consistent set of the nine terrain drawing data files for the 97 x 49 tile diamond (tile
// 96 x 48, elevation step 24): edge spans that fade a tile towards its missing neighbours, inverse
// colour maps of a palette at ten light levels, tile templates and shading recipes per slope shape,
// and blend masks that give each neighbour a band along the side or corner it touches. The content
// builder writes them; tests and fuzz seeds use them as a valid starting point.
#include <cstdint>
#include <vector>

struct VOK_Terrain_Data_Files {
    // In reading order: TILEEDGE.DAT, BLKEDGE.DAT, VIEW_ICM.DAT, STEMPLET.DAT, FilterMaps.dat,
    // LightMaps.dat, PatternMasks.dat, blendomatic.dat, LoqMaps.dat.
    std::vector<uint8_t> files[9];
};

// rgb: 256 palette entries as red, green, blue bytes.
VOK_Terrain_Data_Files build_terrain_data_files(const uint8_t rgb[768]);

// Rows of a tile picture of the slope shape, and each row's first and last column (the shape's
// outline as the content draws it).
struct VOK_Slope_Outline {
    int height = 0;
    std::vector<int> first, last;
};
VOK_Slope_Outline terrain_slope_outline(int slope);
