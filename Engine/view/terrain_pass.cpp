/*
 * Works out where the isometric view sits on screen and what each terrain tile's pixels are:
 * frame, blend with a neighbour, and light on slopes. The functions keep no state between calls
 * and read the loaded terrain data without changing it. For a slope, view_shade_pixels asks
 * view_slope_patterns for a base and a list of extra patterns, merges them into a light value per
 * pixel and maps the colour through it. Its pixel loop repeats the merge of view_light_value
 * inline, so the two must change together. Blending and shading write pixels packed without row
 * gaps, which is the layout view_write_rows consumes.
 */
#include "Engine/view/terrain_pass.h"

#include <algorithm>
#include <initializer_list>

VOK_View_Origin view_origin(const VOK_View_Geometry& g, float x, float y, int tile_x, int tile_y, int elevation) {
    VOK_View_Origin o;
    // Returning here leaves every field at its default 0 and keeps the divisions below from
    // dividing by zero.
    if (g.tile_width <= 0 || g.tile_height <= 0) return o;
    const int half_w = g.tile_width / 2, half_h = g.tile_height / 2;
    o.tiles_across = g.width / g.tile_width;
    o.tiles_down = g.height / g.tile_height;
    // The cast truncates towards 0, so a negative position gives a fraction of 0 or below: x =
    // -0.25 is column 0 with fx = -0.25.
    o.centre_column = static_cast<int>(x);
    o.centre_row = static_cast<int>(y);
    const float fx = x - static_cast<float>(o.centre_column), fy = y - static_cast<float>(o.centre_row);
    // Screen x grows with column + row and screen y with row - column, so the picture moves
    // against the fraction. With 96 x 48 tiles at (10.5, 10.25), sx = -(96 * 0.75 / 2) = -36 and
    // sy = -(-6 + 24) = -18. The half_h inside sy is part of the centre tile's top edge, so sy is
    // -24 even on a whole tile.
    const int sx = -static_cast<int>(static_cast<float>(g.tile_width) * (fx + fy) * 0.5f);
    const int sy = -(static_cast<int>(static_cast<float>(g.tile_height) * (fy - fx) * 0.5f) + half_h);
    o.centre_x = g.width / 2 + g.left - half_w + sx;
    o.centre_y = g.height / 2 + g.top - half_h + sy;
    o.origin_x = tile_x - o.centre_x;
    o.origin_y = tile_y + g.elevation_step * elevation - o.centre_y;
    // The same sub-tile shift as in centre_x is added to the centre tile's map position in pixels,
    // so this value moves smoothly as the view crosses a tile: (10 + 10) * 48 = 960 on a whole
    // tile.
    o.centre_shift_x = (o.centre_column + o.centre_row) * half_w + sx;
    o.centre_shift_y = (o.centre_row - o.centre_column) * half_h + sy;
    // The walk starts k tiles left and j tiles up of the centre. Left lowers column and row
    // together; up raises the column and lowers the row. A 640 x 480 panel gives k = 5 and j = 6,
    // so from (10, 10) it starts at column 11, row -1. The start can therefore lie outside the
    // map.
    const int k = o.tiles_across / 2 + 2, j = o.tiles_down / 2 + 1;
    o.first_column = o.centre_column - k + j;
    o.first_row = o.centre_row - k - j;
    // Twice the half size is used, not the tile size, so that an odd size still agrees with the
    // half-tile steps.
    o.walk_x = o.centre_x - 2 * half_w * k;
    o.walk_y = o.centre_y - 2 * half_h * j;
    return o;
}

bool view_image_shift(int dx, int dy, int width, int height, int& shift_x, int& shift_y) {
    shift_x = shift_y = 0;
    if (dx >= width || -dx >= width || dy >= height || -dy >= height) return false;
    // In C++ the remainder takes the sign of the dividend, which is what truncates towards 0: -13
    // % 8 is -5, so the shift is -8.
    shift_x = dx - dx % 8;
    shift_y = dy - dy % 8;
    return true;
}

int view_terrain_frame(int frame_count, int stride, int first_frame, int grid_rows, int grid_columns, int column,
                       int row) {
    if (frame_count <= 0) return -1;
    int variation = 0;
    if (frame_count >= 2 && (grid_rows > 1 || grid_columns > 1)) {
        // A grid size of 0 would divide by zero, so that axis counts as position 0.
        const int r = grid_rows > 0 ? row % grid_rows : 0;
        const int c = grid_columns > 0 ? column % grid_columns : 0;
        variation = r * grid_columns + c;
        // A grid with more cells than frames, or a negative tile position, falls back to variation
        // 0 and so never picks a frame outside the terrain's range.
        if (variation > frame_count - 1 || variation < 0) variation = 0;
    }
    return variation * stride + first_frame;
}

int view_blend_mode(int r, int c) {
    // The table is symmetric: swapping r and c gives the same mode. An edit to one cell needs the
    // same edit in its mirror cell to keep that.
    static const uint8_t table[10][10] = {
        {2, 3, 2, 1, 1, 6, 5, 4, 8, 9}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {2, 3, 2, 1, 1, 6, 1, 4, 8, 9},
        {1, 3, 1, 0, 7, 6, 5, 4, 10, 9}, {1, 3, 1, 7, 7, 6, 5, 4, 8, 9}, {6, 3, 6, 6, 6, 6, 5, 4, 8, 9},
        {5, 3, 1, 5, 5, 5, 5, 4, 5, 9}, {4, 3, 4, 4, 4, 4, 4, 4, 4, 9}, {8, 3, 8, 10, 8, 8, 5, 4, 8, 10},
        {9, 3, 9, 9, 9, 9, 9, 9, 10, 9},
    };
    // The fallback 0 is also a real mode, as for types 3 and 3, so a caller can't tell a bad type
    // from it.
    if (r < 0 || r > 9 || c < 0 || c > 9) return 0;
    return table[r][c];
}

namespace {

// Moves the variant tiles, bits 0 to 15, and leaves bits 16 and up in place. The inner mask drops
// bits pushed past 15 so they can't turn into fixed tiles: 0x20001 with shift 2 becomes 0x20004.
uint32_t shifted_set(uint32_t set, int shift) {
    if (shift <= 0) return set;
    return (set & 0xFFFF0000u) | ((set & 0xFFFFu) << shift & 0xFFFFu);
}

// Packs the top five bits of each channel, red highest, as the index into an inverse map's
// colours. The mixing code below builds the same layout by hand.
uint32_t colour15(int r, int g, int b) { return uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3); }

} // namespace

void view_blend_pixels(const VOK_Terrain_Data& data, int mode, int mask, int shift, const uint8_t* base,
                       const uint8_t* neighbour, const uint8_t rgb[768], uint8_t* out) {
    const VOK_Blend_Mode* m = data.blend_mode(mode);
    if (!m) {
        std::copy(base, base + terrain_tile_pixels, out);
        return;
    }
    const uint8_t* list = terrain_blend_tile_list(mask);
    int tiles[4], count = 0;
    bool alpha = false;
    for (int k = 0; k < 4 && list[k] != 255; ++k) {
        // This must follow the same rule as shifted_set, or the alpha maps and the coverage bits
        // would name different tiles.
        const int t = list[k] < 16 ? list[k] + shift : list[k];
        tiles[count++] = t;
        if (m->has_alpha[t]) alpha = true;
    }
    const uint32_t set = shifted_set(terrain_blend_tile_set(mask), shift);
    const uint8_t* icm = data.inverse_map(9);
    for (int i = 0; i < terrain_tile_pixels; ++i) {
        const uint32_t cover = m->coverage[size_t(i)];
        // Without alpha maps, or without the inverse map needed to turn a mixed colour back into a
        // palette index, the blend is a hard cut.
        if (!alpha || !icm) {
            out[i] = (cover & set) ? neighbour[i] : base[i];
            continue;
        }
        // a is the base's share out of 256. The lowest weight among the tiles wins, so where tiles
        // overlap the neighbour shows as strongly as its strongest tile allows, and the order of
        // the list doesn't matter.
        int a = 256;
        for (int k = 0; k < count; ++k) {
            const int t = tiles[k];
            const int w = m->has_alpha[t] ? m->alpha[t][size_t(i)] : ((cover >> t) & 1 ? 0 : 128);
            a = std::min(a, 2 * w);
        }
        // The two ends copy the palette index directly. Sending them through the 15-bit colour
        // could return a different index of a similar colour.
        if (a >= 256) {
            out[i] = base[i];
        } else if (a <= 0) {
            out[i] = neighbour[i];
        } else {
            const uint8_t* p = rgb + 3 * base[i];
            const uint8_t* q = rgb + 3 * neighbour[i];
            int c[3];
            // The shift by 11 is 8 bits for the weights and 3 to go from 8-bit to 5-bit channels.
            // With channels 10 and 200 and a = 128, the sum 26880 gives 13, the same as 105 >> 3.
            for (int k = 0; k < 3; ++k)
                c[k] = ((p[k] * a + q[k] * (256 - a)) >> 11) & 31;
            out[i] = icm[uint32_t(c[0]) << 10 | uint32_t(c[1]) << 5 | uint32_t(c[2])];
        }
    }
}

// Each case tests the neighbours and appends patterns. Every add needs a positive match and no set
// holds -1, so neighbours outside the map contribute nothing. The order of the adds matters,
// because the merge of light values depends on it.
int view_slope_patterns(int slope, const int n[8], int& base, int extras[16]) {
    int count = 0;
    auto add = [&](int p) {
        // Duplicates count towards the limit of 16, since they are removed at the end.
        if (count < 16) extras[count++] = p;
    };
    auto flat = [&](int k) { return n[k] == 0; };
    auto in = [&](int k, std::initializer_list<int> set) {
        return std::find(set.begin(), set.end(), n[k]) != set.end();
    };
    auto two_flat = [&](int a, int b, int c) { return int(flat(a)) + int(flat(b)) + int(flat(c)) >= 2; };
    base = 0;
    switch (slope) {
    case 1:
    case 9:
        base = 2;
        if (flat(3)) add(18);
        if (two_flat(1, 5, 4)) add(19);
        if (in(4, {0, 2, 3, 6, 10, 11})) add(8); else if (flat(0)) add(26);
        if (in(5, {0, 2, 4, 8, 10, 12})) add(7); else if (flat(2)) add(28);
        // Repeated adds of one pattern work as an "or" of their conditions, because duplicates are
        // dropped afterwards.
        if (n[5] == 13) add(22);
        if (n[6] == 13) add(22);
        if (flat(2)) add(22);
        if (n[4] == 13) add(21);
        if (n[7] == 13) add(21);
        if (flat(0)) add(21);
        break;
    // Slope 1 mirrored: neighbours 1 and 3, 4 and 7, 5 and 6 change places, and shape 14 is tested
    // instead of 13.
    case 2:
    case 10:
        base = 2;
        if (flat(1)) add(16);
        if (two_flat(3, 7, 6)) add(17);
        if (in(7, {0, 1, 3, 5, 9, 11})) add(10); else if (flat(0)) add(26);
        if (in(6, {0, 1, 4, 7, 9, 12})) add(5); else if (flat(2)) add(28);
        if (n[4] == 14) add(21);
        if (n[7] == 14) add(21);
        if (flat(0)) add(21);
        if (n[6] == 14) add(22);
        if (n[5] == 14) add(22);
        if (flat(2)) add(22);
        break;
    case 3:
    case 11:
        base = 0;
        if (flat(0)) add(12);
        if (two_flat(2, 6, 5)) add(13);
        if (in(5, {0, 2, 4, 8, 10, 12})) add(7); else if (flat(1)) add(34);
        if (in(6, {0, 1, 4, 7, 9, 12})) add(5); else if (flat(3)) add(35);
        break;
    case 4:
    case 12:
        base = 1;
        if (flat(2)) add(14);
        if (two_flat(0, 7, 4)) add(15);
        if (in(7, {0, 1, 3, 5, 9, 11})) add(10); else if (flat(3)) add(37);
        if (in(4, {0, 2, 3, 6, 10, 11})) add(8); else if (flat(1)) add(36);
        break;
    case 5:
        base = 0;
        if (in(7, {0, 8, 14, 15})) add(6);
        else {
            if (flat(0)) add(12);
            if (flat(3)) add(35);
        }
        if (in(5, {0, 2, 4, 8, 10, 12})) add(7);
        else {
            if (in(1, {0, 2, 10})) add(34);
            if (in(2, {0, 4, 12})) add(28);
        }
        // Both tests need n[7] to be 1, 3, 9 or 11, none of which selects pattern 6 above, so 6
        // never appears together with 12 or 35 here.
        if (in(3, {1, 9}) && in(7, {3, 11})) add(35);
        if (in(7, {1, 9}) && in(0, {3, 11})) add(12);
        if (n[5] == 13) add(22);
        if (n[6] == 13) add(22);
        if (in(4, {1, 9})) add(23);
        // This stands outside the else above, so 28 can join 7: with all neighbours flat the
        // extras are 6, 7, 28.
        if (flat(2)) add(28);
        break;
    case 6:
        base = 0;
        if (in(4, {0, 7, 13, 15})) add(4);
        else {
            if (flat(0)) add(12);
            if (flat(1)) add(34);
        }
        if (in(6, {0, 1, 4, 7, 9, 12})) add(5);
        else {
            if (in(3, {0, 1, 9})) add(35);
            if (in(2, {0, 4, 12})) add(28);
        }
        if (in(7, {2, 10})) add(23);
        // Unlike slope 5, a flat neighbour 0 adds 12 even when pattern 4 was chosen. All
        // neighbours flat gives 4, 5, 12, 28, 34.
        if (flat(0)) add(12);
        if (n[5] == 14) add(22);
        if (flat(2)) add(28);
        if (flat(1)) add(34);
        if (in(0, {3, 11}) && in(4, {2, 10})) add(12);
        if (in(4, {3, 11}) && in(1, {2, 10})) add(34);
        break;
    case 7:
        base = 1;
        if (in(4, {0, 2, 3, 6, 10, 11})) add(8);
        else {
            if (in(0, {0, 3, 11})) add(26);
            if (in(1, {0, 2, 10})) add(36);
        }
        if (in(6, {0, 6, 14, 16})) add(9);
        else {
            if (flat(2)) add(14);
            if (flat(3)) add(37);
        }
        if (in(3, {1, 9}) && in(6, {4, 12})) add(37);
        if (in(6, {1, 9}) && in(2, {4, 12})) add(14);
        if (in(5, {1, 9})) add(20);
        if (in(0, {1, 9})) add(21);
        if (n[4] == 13) add(21);
        break;
    case 8:
        base = 1;
        if (in(7, {0, 1, 3, 5, 9, 11})) add(10);
        else {
            if (in(0, {0, 3, 11})) add(26);
            if (in(3, {0, 1, 9})) add(37);
        }
        if (in(5, {0, 5, 13, 16})) add(11);
        else {
            if (flat(1)) add(36);
            if (flat(2)) add(14);
        }
        if (in(2, {4, 12}) && in(5, {2, 10})) add(14);
        if (in(5, {4, 12}) && in(1, {2, 10})) add(36);
        if (in(6, {2, 10})) add(20);
        if (n[4] == 14) add(21);
        if (flat(0)) add(26);
        break;
    case 13:
        base = 3;
        if (flat(1)) add(30);
        if (two_flat(3, 7, 6)) add(31);
        if (in(6, {0, 6, 14, 16})) add(9);
        // n[6] = 14 passes this test and the one for pattern 9, so both patterns are then applied.
        if (in(7, {0, 8}) || in(6, {14, 15})) add(6);
        if (in(3, {1, 9})) add(22);
        if (in(7, {1, 9})) add(23);
        if (in(4, {1, 9})) add(23);
        if (in(5, {1, 9})) add(20);
        if (in(6, {1, 9})) add(20);
        break;
    case 14:
        base = 3;
        if (two_flat(1, 5, 4)) add(33);
        if (flat(3)) add(32);
        if (in(4, {0, 7, 13, 15})) add(4);
        if (in(5, {0, 5, 13, 16})) add(11);
        if (flat(2)) add(20);
        if (flat(0)) add(23);
        if (in(7, {2, 10})) add(23);
        if (in(4, {2, 10})) add(23);
        if (in(6, {2, 10})) add(20);
        if (in(5, {2, 10})) add(20);
        break;
    case 15:
        base = 1;
        if (flat(0)) add(26);
        if (two_flat(2, 6, 5)) add(27);
        if (in(0, {3, 5, 6, 11})) add(26);
        if (in(5, {0, 5, 13, 16})) add(11);
        else {
            if (flat(1)) add(36);
            if (in(1, {2, 10})) add(36);
            if (in(5, {2, 10})) add(14);
        }
        if (in(6, {0, 6, 14, 16})) add(9);
        else {
            if (flat(3)) add(37);
            if (in(6, {1, 9})) add(14);
        }
        if (n[4] == 14) add(21);
        if (n[7] == 13) add(26);
        break;
    // With neighbours 1 to 8 in order, n[1] = 2 adds 34 and n[7] = 8 adds 6, and no other test
    // matches.
    case 16:
        base = 0;
        if (flat(2)) add(28);
        if (two_flat(0, 7, 4)) add(29);
        if (in(2, {4, 7, 8, 12})) add(28);
        if (in(4, {0, 7, 13, 15})) add(4);
        else {
            if (flat(1)) add(34);
            if (in(1, {2, 10})) add(34);
            if (in(4, {2, 10})) add(12);
        }
        if (in(7, {0, 8, 14, 15})) add(6);
        else {
            if (flat(3)) add(35);
            if (in(7, {1, 9})) add(12);
        }
        if (n[5] == 14) add(22);
        if (n[6] == 13) add(28);
        break;
    default:
        break;
    }
    // A later duplicate takes the last entry's place and the list shortens.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count;) {
            // j stays put after a replacement because the entry moved in may be a duplicate too.
            // From 18, 19, 8, 28, 22, 22, 22, 21 the second 22 becomes 21, then the last 22 is cut
            // off, leaving 18, 19, 8, 28, 22, 21.
            if (extras[j] == extras[i])
                extras[j] = extras[--count];
            else
                ++j;
        }
    return count;
}

int view_light_value(const VOK_Terrain_Data& data, int pixel, int base, const int* extras, int count) {
    const std::vector<uint8_t>* b = data.pattern_mask(base);
    int v = (b && size_t(pixel) < b->size()) ? (*b)[size_t(pixel)] >> 2 : 0;
    // In a pattern byte, bit 0 means leave the light alone, bit 1 picks raise over lower, and the
    // upper six bits are the limit. Order counts: from light 8, lowering to 5 and then raising to
    // 12 ends at 12, while the reverse ends at 5.
    for (int k = count - 1; k >= 0; --k) {
        const std::vector<uint8_t>* p = data.pattern_mask(extras[k]);
        if (!p || size_t(pixel) >= p->size()) continue;
        const uint8_t byte = (*p)[size_t(pixel)];
        if (byte & 1) continue;
        const int w = byte >> 2;
        v = (byte & 2) ? std::max(v, w) : std::min(v, w);
    }
    return v;
}

bool view_shade_pixels(const VOK_Terrain_Data& data, int slope, int detail, const int neighbours[8],
                       const uint8_t* source, size_t source_size, const uint8_t rgb[768],
                       const uint8_t shade_table[9 * 256], uint8_t* out) {
    // A source offset past the end reads as palette index 0, so a short source can't cause a read
    // outside the buffer.
    auto src = [&](uint32_t offset) -> uint8_t { return offset < source_size ? source[offset] : 0; };
    // This path uses neither the neighbours nor the palette. Each failure return in the function
    // comes before the first write, so out is untouched when the result is false.
    if (detail <= 1) {
        const VOK_Loq_Map* m = data.loq_map(slope);
        if (!m || !shade_table) return false;
        for (const VOK_Loq_Pixel& p : m->pixels)
            *out++ = shade_table[size_t(p.level) * 256 + src(p.source)];
        return true;
    }
    const VOK_Filter_Map* m = data.filter_map(slope);
    if (!m) return false;
    int base = 0, extras[16];
    const int count = view_slope_patterns(slope, neighbours, base, extras);
    // Everything the pixel loop looks up is fetched once: the patterns (base first, then the extras
    // in the order they are applied, last to first), the light maps, the inverse maps and the
    // palette's 15-bit colours.
    const uint8_t* pattern[17];
    size_t pattern_size[17];
    int patterns = 0;
    const std::vector<uint8_t>* b = data.pattern_mask(base);
    const uint8_t* base_bytes = b ? b->data() : nullptr;
    const size_t base_size = b ? b->size() : 0;
    // Stored in reverse so that the pixel loop can run forwards and still apply the last extra
    // first. Missing patterns are skipped here, which spares a null test per pixel.
    for (int k = count - 1; k >= 0; --k)
        if (const std::vector<uint8_t>* p = data.pattern_mask(extras[k])) {
            pattern[patterns] = p->data();
            pattern_size[patterns++] = p->size();
        }
    const uint8_t* light[18];
    size_t light_size[18];
    for (int l = 0; l < 18; ++l) {
        const std::vector<uint8_t>* lm = data.light_map(l);
        light[l] = lm ? lm->data() : nullptr;
        light_size[l] = lm ? lm->size() : 0;
    }
    const uint8_t* icm[256];
    for (int k = 0; k < 256; ++k)
        icm[k] = data.inverse_map(k);
    uint32_t c15_of[256];
    for (int i = 0; i < 256; ++i)
        c15_of[i] = colour15(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    const size_t n = m->pixels.size();
    for (size_t i = 0; i < n; ++i) {
        const VOK_Filter_Pixel& px = m->pixels[i];
        // All pixels share one tap array, and tap_start gives where each one's run begins. taps[0]
        // is read without a look at tap_count, so each pixel needs at least one tap.
        const VOK_Filter_Tap* taps = m->taps.data() + m->tap_start[i];
        uint32_t c15;
        if (detail == 2) {
            c15 = c15_of[src(taps[0].source)];
        } else {
            // Channels are summed at full 8-bit precision and cut to five bits once. Weights
            // adding up to 256 keep the brightness; a larger total can wrap in the & 31, since
            // nothing clamps it.
            uint32_t sum[3] = {0, 0, 0};
            for (int t = 0; t < px.tap_count; ++t) {
                const uint8_t* c = rgb + 3 * src(taps[t].source);
                const uint32_t w = taps[t].weight;
                sum[0] += uint32_t(c[0]) * w;
                sum[1] += uint32_t(c[1]) * w;
                sum[2] += uint32_t(c[2]) * w;
            }
            c15 = ((sum[0] >> 11) & 31) << 10 | ((sum[1] >> 11) & 31) << 5 | ((sum[2] >> 11) & 31);
        }
        // index is the pixel's place in the pattern and light maps. The output place is simply the
        // order of the loop.
        const size_t index = px.index;
        int v = index < base_size ? base_bytes[index] >> 2 : 0;
        for (int k = 0; k < patterns; ++k) {
            if (index >= pattern_size[k]) continue;
            const uint8_t byte = pattern[k][index];
            if (byte & 1) continue;
            const int w = byte >> 2;
            v = (byte & 2) ? std::max(v, w) : std::min(v, w);
        }
        // Light values of 18 and above have no map of their own: they take the brightest, 17.
        const int l = std::min(v & 31, 17);
        // The light map gives the number of an inverse map, which turns the colour into a lit
        // palette index. Without a light map entry it is 9, the map blending uses; without that
        // inverse map the first tap is written unlit.
        const int k = (light[l] && index < light_size[l]) ? light[l][index] : 9;
        const uint8_t* map = icm[k];
        *out++ = map ? map[c15] : src(taps[0].source);
    }
    return true;
}

void view_write_rows(const VOK_Tile_Template& t, const uint8_t* pixels, uint8_t* area) {
    for (int r = 0; r < t.height; ++r) {
        // Pixels are read one row after another, while each row is written at its own offset, so
        // the row counts must match those the pixels were made with.
        const int n = t.row_pixels(r);
        uint8_t* p = area + t.row_offsets[size_t(r)];
        // The short command has six bits for the count. The long one keeps bits 8 to 11 in the
        // high nibble of its first byte, so it holds up to 4095: 300 pixels give 0x12 and 44, and
        // 97 give 2 and 97.
        if (n <= 63) {
            *p++ = uint8_t(n << 2);
        } else {
            *p++ = uint8_t(((n >> 4) & 0xF0) | 2);
            *p++ = uint8_t(n & 255);
        }
        std::copy(pixels, pixels + n, p);
        pixels += n;
        p[n] = 15;
    }
}
