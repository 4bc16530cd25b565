#pragma once
// The map's part of the sample content: the terrain, border and terrain-object tables of
// content/map, read through the engine's own table readers (a refused line fails the build), and
// the terrain and border shapes they name, drawn here. Terrain tiles are 96 x 48 with an elevation
// step of 24: a flat tile's picture is a diamond 97 wide and 49 rows high, a sloped one the same
// diamond with its raised corners lifted by one step.
#include "tools/content_output.h"
#include "tools/palette_text.h"

#include <map>
#include <string>
#include <vector>

constexpr int content_tile_width = 96;
constexpr int content_tile_height = 48;
constexpr int content_elevation_height = 24;

// The 'slp ' resources of every enabled terrain and border (numbered by their shape ids) and the
// three tables as data files (CR LF), keyed by their names in the game's data folder.
bool make_terrain_content(const std::string& source_dir, const Palette& palette,
                          std::vector<Archive_Resource>& shapes,
                          std::map<std::string, std::string>& data_files, std::vector<std::string>& errors);

// The picture of one slope shape (0..18): the frame the terrain shapes hold for it.
struct Slp_Frame;
Slp_Frame draw_terrain_frame(const Palette& palette, int slope_shape, uint8_t base_colour, uint32_t seed);
// Terrain shapes as the view reads them: every row one colour list from its first to its last
// drawn column.
std::vector<uint8_t> encode_plain_rows(const std::vector<Slp_Frame>& frames);
