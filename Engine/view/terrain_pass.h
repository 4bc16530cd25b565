#pragma once
// The steps of the view's terrain pass that decide what a tile looks like: where the view's image
// lies (origin and the 8-pixel image shift), the tile's fog and black edge shapes, its frame among
// the terrain's variations, the blending of a tile into higher-priority neighbours, and the shading
// of sloped tiles. Each is a plain function of its inputs, so the pass and its tests share them.
#include "Engine/view/terrain_data.h"

#include <cstdint>

// ---- origin and image shift

struct VOK_View_Geometry {
    int width = 0, height = 0, left = 0, top = 0; // the panel
    int tile_width = 0, tile_height = 0, elevation_step = 0;
};

struct VOK_View_Origin {
    int centre_column = 0, centre_row = 0;
    int centre_x = 0, centre_y = 0;
    int centre_shift_x = 0, centre_shift_y = 0;
    int origin_x = 0, origin_y = 0;
    int first_column = 0, first_row = 0, walk_x = 0, walk_y = 0;
    int tiles_across = 0, tiles_down = 0;
};

// The view's origin for the view position (x, y), whose centre tile lies at the stored screen
// position (tile_x, tile_y) with elevation e. Metrics are 0 when a tile size is 0.
VOK_View_Origin view_origin(const VOK_View_Geometry& g, float x, float y, int tile_x, int tile_y, int elevation);

// The shift of the view image for an origin change (dx, dy): each part that is not a multiple of 8 is
// truncated towards 0 to one, and the rest given back (the image lags by at most 7 pixels). False
// when the move is a panel width or height or more: then everything is redrawn.
bool view_image_shift(int dx, int dy, int width, int height, int& shift_x, int& shift_y);

// ---- tiles

// The edge mask of a tile (bit set: that neighbour's cell has none of mask_bits) turned into its
// edge shape. Missing side neighbours at the map border count as set when black, missing corners
// never. cell(column, row) is only asked inside the map.
template <class Cell>
int view_edge_shape(int column, int row, int width, int height, uint32_t mask_bits, int black, Cell&& cell) {
    static constexpr int dc[8] = {-1, -1, 1, 1, -1, 0, 1, 0};
    static constexpr int dr[8] = {-1, 1, 1, -1, 0, 1, 0, -1};
    int mask = 0;
    for (int k = 0; k < 8; ++k) {
        const int c = column + dc[k], r = row + dr[k];
        if (c < 0 || r < 0 || c >= width || r >= height) {
            if (k >= 4 && black) mask |= 1 << k;
            continue;
        }
        if (!(cell(c, r) & mask_bits)) mask |= 1 << k;
    }
    return terrain_edge_shape(mask);
}

// The frame of a terrain for a slope shape at (column, row): -1 without frames; several frames are
// spread over a variation grid of grid_rows x grid_columns tiles.
int view_terrain_frame(int frame_count, int stride, int first_frame, int grid_rows, int grid_columns, int column,
                       int row);

// Blend mode of a tile of blend type r blending with a neighbour of blend type c (0..9 each).
int view_blend_mode(int r, int c);

// One blend pass over the 2353 pixels of a flat tile (in pixel index order): pixels of `base` that
// the mask's blend tiles cover in `mode` take `neighbour`'s (alpha pass: mixed by the mode's alpha
// maps through inverse colour map 9). `shift` is the variant, (column + row) mod 4. Runs the alpha
// pass when any of the mask's tiles has an alpha map in the mode; a tile without one then counts by
// its coverage bit (weight 0 or 128). rgb: 256 palette colours.
void view_blend_pixels(const VOK_Terrain_Data& data, int mode, int mask, int shift, const uint8_t* base,
                       const uint8_t* neighbour, const uint8_t rgb[768], uint8_t* out);

// The twelve slope pattern selectors: the base pattern and the extra patterns (duplicates removed)
// of a slope shape with neighbours' slopes n[0..7] (N0..N7, -1 outside the map). Returns the
// number of extras.
int view_slope_patterns(int slope, const int n[8], int& base, int extras[16]);

// The light value of a shading pixel index from the base pattern and the extras (taken from the
// last to the first); empty patterns leave it.
int view_light_value(const VOK_Terrain_Data& data, int pixel, int base, const int* extras, int count);

// Shades the rows of a sloped tile from the flat source's command bytes (counted from its first
// row's command data; source_size bounds them): detail 0 and 1 through the low-quality maps and
// the shade table (9 x 256), 2 and 3 through the filter maps, light maps and inverse maps (3 mixing
// every tap). Writes each output row's pixels to out (row after row, as many as the template's row
// pixels). False when the data for it is missing (the tile is then drawn unshaded).
bool view_shade_pixels(const VOK_Terrain_Data& data, int slope, int detail, const int neighbours[8],
                       const uint8_t* source, size_t source_size, const uint8_t rgb[768],
                       const uint8_t shade_table[9 * 256], uint8_t* out);

// Writes rows of pixels as an SLP command area: per row one colour-list command (n x 4 for n <= 63,
// else ((n >> 4) & 0xF0) | 2 and n & 255), the pixels, and the end byte 15, at the template's row
// offsets. area must hold the template's data size.
void view_write_rows(const VOK_Tile_Template& t, const uint8_t* pixels, uint8_t* area);
