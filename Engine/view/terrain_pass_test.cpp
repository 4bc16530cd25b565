#include "Engine/view/terrain_pass.h"

#include "Engine/view/terrain_data_build.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace terrain_pass_tests {

namespace {

uint8_t test_rgb[768];

const VOK_Terrain_Data_Files& built() {
    static const VOK_Terrain_Data_Files files = [] {
        for (int i = 0; i < 256; ++i) {
            test_rgb[3 * i] = uint8_t(i);
            test_rgb[3 * i + 1] = uint8_t(255 - i);
            test_rgb[3 * i + 2] = uint8_t(i * 3);
        }
        return build_terrain_data_files(test_rgb);
    }();
    return files;
}

VOK_Terrain_Data load(const VOK_Terrain_Data_Files& f) {
    VOK_Terrain_Data d;
    d.load([&f](const char* name, std::vector<uint8_t>& out) {
        for (int i = 0; i < 9; ++i)
            if (std::strcmp(name, VOK_Terrain_Data::file_names[i]) == 0) out = f.files[i];
        return true;
    });
    return d;
}

TEST(ViewOrigin, HandTracedCentres) {
    const VOK_View_Geometry g{640, 480, 0, 0, 96, 48, 24};
    struct Case {
        float x, y;
        int tile_x, tile_y, elevation;
        int centre_x, centre_y, origin_x, origin_y, shift_x, shift_y;
    } cases[] = {
        // Whole tile: the centre tile's top left sits half a tile left and up of the panel centre.
        {10.0f, 10.0f, 960, 0, 0, 272, 192, 688, -192, 960, -24},
        // A quarter and a half tile in: the picture moves by (36, 6) pixels the other way.
        {10.5f, 10.25f, 960, 0, 0, 236, 198, 724, -198, 924, -18},
        // Elevation lifts the origin by a step per level.
        {10.0f, 10.0f, 960, 0, 2, 272, 192, 688, -144, 960, -24},
    };
    for (const Case& c : cases) {
        const VOK_View_Origin o = view_origin(g, c.x, c.y, c.tile_x, c.tile_y, c.elevation);
        EXPECT_EQ(o.centre_x, c.centre_x);
        EXPECT_EQ(o.centre_y, c.centre_y);
        EXPECT_EQ(o.origin_x, c.origin_x);
        EXPECT_EQ(o.origin_y, c.origin_y);
        EXPECT_EQ(o.centre_shift_x, c.shift_x);
        EXPECT_EQ(o.centre_shift_y, c.shift_y);
        EXPECT_EQ(o.tiles_across, 6);
        EXPECT_EQ(o.tiles_down, 10);
        // k = 5, j = 6
        EXPECT_EQ(o.first_column, 11);
        EXPECT_EQ(o.first_row, -1);
        EXPECT_EQ(o.walk_x, c.centre_x - 480);
        EXPECT_EQ(o.walk_y, c.centre_y - 288);
    }
    const VOK_View_Origin none = view_origin({640, 480, 0, 0, 0, 48, 24}, 3.0f, 3.0f, 0, 0, 0);
    EXPECT_EQ(none.tiles_across, 0);
    EXPECT_EQ(none.origin_x, 0);
}

TEST(ViewOrigin, ImageShiftsByWholeEightsAndRedrawsLargeMoves) {
    struct Case {
        int dx, dy;
        bool shifted;
        int sx, sy;
    } cases[] = {
        {3, 0, true, 0, 0},      // nothing moves; the origin stays 3 behind
        {13, 0, true, 8, 0},     // 8 now, 5 behind
        {-13, 5, true, -8, 0},   // towards 0 both ways
        {639, -479, true, 632, -472},
        {640, 0, false, 0, 0},   // a panel width: full redraw
        {0, -480, false, 0, 0},
    };
    for (const Case& c : cases) {
        int sx = 99, sy = 99;
        EXPECT_EQ(view_image_shift(c.dx, c.dy, 640, 480, sx, sy), c.shifted) << c.dx << "," << c.dy;
        EXPECT_EQ(sx, c.sx) << c.dx;
        EXPECT_EQ(sy, c.sy) << c.dy;
    }
}

TEST(ViewTiles, EdgeShapesAtTheBorderAndBesideHiddenTiles) {
    // A 4 x 3 map; bit 1 is "seen". Column 2 of row 1 is unseen.
    const int w = 4, h = 3;
    auto cell = [&](int c, int r) -> uint32_t { return (c == 2 && r == 1) ? 0u : 1u; };
    struct Case {
        int column, row, black, mask;
    } cases[] = {
        {0, 0, 1, 0x90}, // corner of the map: missing sides (column - 1, row - 1) black
        {0, 0, 0, 0x00}, // ... but never fog
        {1, 1, 0, 0x40}, // the unseen tile at (row, column + 1)
        {3, 2, 1, 0x60 | 0x01 | 0x20}, // (column + 1) and (row + 1) outside; corner (row - 1, column - 1) unseen
        {2, 2, 0, 0x80}, // unseen tile above: (row - 1, column)
    };
    for (const Case& c : cases)
        EXPECT_EQ(view_edge_shape(c.column, c.row, w, h, 1u, c.black, cell), terrain_edge_shape(c.mask))
            << c.column << "," << c.row << " black " << c.black;
    EXPECT_NE(view_edge_shape(1, 1, w, h, 1u, 1, cell), 0); // a seen tile beside an unseen one
}

TEST(ViewTiles, TerrainFramesAndBlendModes) {
    struct Case {
        int count, stride, first, rows, columns, column, row, frame;
    } cases[] = {
        {0, 1, 0, 2, 2, 0, 0, -1},  // no frames
        {1, 1, 5, 2, 2, 3, 3, 5},   // one frame everywhere
        {4, 1, 10, 2, 2, 3, 1, 13}, // (1 mod 2) x 2 + (3 mod 2)
        {4, 2, 10, 2, 2, 2, 1, 14},
        {3, 1, 0, 2, 2, 1, 1, 0},   // variation 3 above the count: frame of variation 0
        {4, 1, 0, 0, 3, 5, 7, 2},   // a 0 row count counts as 0
        {4, 1, 0, 1, 1, 5, 7, 0},   // no grid: the first frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(view_terrain_frame(c.count, c.stride, c.first, c.rows, c.columns, c.column, c.row), c.frame)
            << c.count << " " << c.column << "," << c.row;
    EXPECT_EQ(view_blend_mode(3, 3), 0);
    EXPECT_EQ(view_blend_mode(8, 3), 10);
    EXPECT_EQ(view_blend_mode(6, 2), 1);
    EXPECT_EQ(view_blend_mode(9, 8), 10);
    EXPECT_EQ(view_blend_mode(10, 0), 0);
}

TEST(ViewBlend, CoverageAndAlphaPasses) {
    const VOK_Terrain_Data d = load(built());
    ASSERT_TRUE(d.has_blend_data());
    std::vector<uint8_t> base(terrain_tile_pixels, 10), nb(terrain_tile_pixels, 200), out(terrain_tile_pixels);
    // Mode 1 has no alpha maps: a plain cut along the (row + 1) side, the bottom right.
    view_blend_pixels(d, 1, 0x40, 0, base.data(), nb.data(), test_rgb, out.data());
    EXPECT_EQ(out[terrain_tile_pixels - 1], 200); // the bottom corner touches that side
    EXPECT_EQ(out[0], 10);                        // the top corner does not
    const VOK_Blend_Mode* m1 = d.blend_mode(1);
    for (int i = 0; i < terrain_tile_pixels; ++i)
        ASSERT_EQ(out[size_t(i)], (m1->coverage[size_t(i)] & 1u) ? 200 : 10) << i; // tile 0, variant 0
    // The variant shift moves the group's tile: (column + row) mod 4 = 2 reads tile 2.
    view_blend_pixels(d, 1, 0x40, 2, base.data(), nb.data(), test_rgb, out.data());
    for (int i = 0; i < terrain_tile_pixels; ++i)
        ASSERT_EQ(out[size_t(i)], (m1->coverage[size_t(i)] & 4u) ? 200 : 10) << i;
    // Mode 0 fades by alpha: weight 0 takes the neighbour, 128 keeps the base, others mix through map 9.
    view_blend_pixels(d, 0, 0x40, 0, base.data(), nb.data(), test_rgb, out.data());
    const VOK_Blend_Mode* m0 = d.blend_mode(0);
    int mixed = 0;
    for (int i = 0; i < terrain_tile_pixels; ++i) {
        const int w = m0->alpha[0][size_t(i)];
        if (w == 128) {
            ASSERT_EQ(out[size_t(i)], 10);
        }
        if (w == 0) {
            ASSERT_EQ(out[size_t(i)], 200);
        }
        if (w > 0 && w < 128) {
            const int a = 2 * w;
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = ((test_rgb[30 + k] * a + test_rgb[600 + k] * (256 - a)) >> 11) & 31;
            ASSERT_EQ(out[size_t(i)], d.inverse_map(9)[c[0] << 10 | c[1] << 5 | c[2]]) << i;
            ++mixed;
        }
    }
    EXPECT_GT(mixed, 0);
}

TEST(ViewBlend, ATileWithoutAlphaMapCountsByItsCoverageBit) {
    // Mode 0 without tile 17's alpha map (the corner at (row + 1, column - 1), the bottom corner).
    VOK_Terrain_Data_Files f = built();
    std::vector<uint8_t>& b = f.files[7];
    const size_t n = terrain_tile_pixels, record = 8, maps = record + 4 + 31 + 4 * n;
    b[record + 4 + 17] = 0;
    b.erase(b.begin() + long(maps + 17 * n), b.begin() + long(maps + 18 * n));
    const VOK_Terrain_Data d = load(f);
    ASSERT_TRUE(d.has_blend_data());
    std::vector<uint8_t> base(n, 10), nb(n, 200), out(n);
    view_blend_pixels(d, 0, 0x0F, 0, base.data(), nb.data(), test_rgb, out.data());
    EXPECT_EQ(out[n - 1], 200);   // covered by tile 17: weight 0
    EXPECT_EQ(out[n / 2], 10);    // the middle: no corner reaches it
}

TEST(ViewShading, SlopePatternSelectors) {
    struct Case {
        int slope;
        int n[8];
        int base;
        std::vector<int> extras;
    } cases[] = {
        {3, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {12, 13, 7, 5}},
        {5, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {6, 7, 28}},
        {1, {0, 0, 0, 0, 0, 0, 0, 0}, 2, {18, 19, 8, 7, 22, 21}},
        // 22 three times: later copies take the last entry's place.
        {1, {0, 0, 0, 0, 0, 13, 13, 0}, 2, {18, 19, 8, 28, 22, 21}},
        {3, {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {}}, // outside the map is never flat
        {13, {0, 0, 0, 0, 0, 0, 0, 0}, 3, {30, 31, 9, 6}},
        {16, {1, 2, 3, 4, 5, 6, 7, 8}, 0, {34, 6}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        int base = -1, extras[16];
        const int count = view_slope_patterns(c.slope, c.n, base, extras);
        EXPECT_EQ(base, c.base) << c.slope;
        EXPECT_EQ(std::vector<int>(extras, extras + count), c.extras) << c.slope;
    }
}

TEST(ViewShading, DetailLevelsWriteEveryPixelOfTheSlope) {
    const VOK_Terrain_Data d = load(built());
    const VOK_Tile_Template* t = d.tile_template(3);
    ASSERT_TRUE(t);
    int pixels = 0;
    for (int r = 0; r < t->height; ++r)
        pixels += t->row_pixels(r);
    std::vector<uint8_t> source(size_t(d.tile_template(0)->data_size), 7);
    uint8_t shade[9 * 256];
    for (int l = 0; l < 9; ++l)
        std::memset(shade + 256 * l, 100 + l, 256);
    const int flat[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> out(size_t(pixels), 0);
    ASSERT_TRUE(view_shade_pixels(d, 3, 0, flat, source.data(), source.size(), test_rgb, shade, out.data()));
    for (uint8_t v : out)
        ASSERT_EQ(v, 105); // slope 3's shade level 5
    // Detail 2: the first tap's colour through the light map of the pixel's light value.
    ASSERT_TRUE(view_shade_pixels(d, 3, 2, flat, source.data(), source.size(), test_rgb, shade, out.data()));
    const uint32_t c15 = uint32_t(test_rgb[21] >> 3) << 10 | uint32_t(test_rgb[22] >> 3) << 5 | uint32_t(test_rgb[23] >> 3);
    std::vector<int> seen(256, 0);
    for (uint8_t v : out)
        ++seen[v];
    // Base light 8 (map 4, the colour kept) and the bands lowered by patterns 12, 13, 7, 5.
    EXPECT_GT(seen[d.inverse_map(4)[c15]], 0);
    // Detail 3 with equal taps gives the same colour.
    std::vector<uint8_t> out3(out.size());
    ASSERT_TRUE(view_shade_pixels(d, 3, 3, flat, source.data(), source.size(), test_rgb, shade, out3.data()));
    EXPECT_EQ(out3, out);
}

TEST(ViewShading, LightValuesAbove17TakeTheLastMap) {
    VOK_Terrain_Data_Files f = built();
    // Base pattern 0 gives light 25 everywhere.
    std::fill(f.files[6].begin() + 4, f.files[6].begin() + 4 + terrain_tile_pixels, uint8_t(25 << 2));
    const VOK_Terrain_Data d = load(f);
    ASSERT_TRUE(d.has_blend_data());
    const VOK_Tile_Template* t = d.tile_template(3);
    int pixels = 0;
    for (int r = 0; r < t->height; ++r)
        pixels += t->row_pixels(r);
    const std::vector<uint8_t> source(size_t(d.tile_template(0)->data_size), 7);
    std::vector<uint8_t> out(static_cast<size_t>(pixels));
    const int none[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // no extra patterns
    ASSERT_TRUE(view_shade_pixels(d, 3, 2, none, source.data(), source.size(), test_rgb, nullptr, out.data()));
    const uint32_t c15 = uint32_t(test_rgb[21] >> 3) << 10 | uint32_t(test_rgb[22] >> 3) << 5 | uint32_t(test_rgb[23] >> 3);
    const uint8_t want = d.inverse_map((*d.light_map(17))[0])[c15];
    for (uint8_t v : out)
        ASSERT_EQ(v, want);
    // Without the shading data the tile stays unshaded.
    VOK_Terrain_Data empty;
    EXPECT_FALSE(view_shade_pixels(empty, 3, 0, none, source.data(), source.size(), test_rgb, nullptr, out.data()));
}

TEST(ViewShading, RowsAreWrittenAsColourListCommands) {
    const VOK_Terrain_Data d = load(built());
    const VOK_Tile_Template* t = d.tile_template(0);
    std::vector<uint8_t> pixels(terrain_tile_pixels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i % 200);
    std::vector<uint8_t> area(size_t(t->data_size), 0xEE);
    view_write_rows(*t, pixels.data(), area.data());
    const uint8_t* row0 = area.data() + t->row_offsets[0];
    EXPECT_EQ(row0[0], 1 << 2); // one pixel
    EXPECT_EQ(row0[1], 0);
    EXPECT_EQ(row0[2], 15);
    const uint8_t* row24 = area.data() + t->row_offsets[24];
    EXPECT_EQ(row24[0], 2); // 97 pixels: the long form
    EXPECT_EQ(row24[1], 97);
    EXPECT_EQ(row24[2], 1128 % 200); // 24 rows of 1 + 5 + .. + 93 pixels come first
    EXPECT_EQ(row24[2 + 97], 15);
    for (uint8_t v : area)
        EXPECT_NE(v, 0xEE); // the rows fill the command area
}

} // namespace

} // namespace terrain_pass_tests
