#include "Engine/view/terrain_data_build.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/view/terrain_data.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int tile_w = 96, half_h = 24, step = 24;

// Tile coordinates (column, row fractions 0..1) of a flat tile pixel.
void flat_coordinates(int x, int y, float& fc, float& fr) {
    const float a = float(x) / 48.0f, b = (float(y) - 24.0f) / 24.0f;
    fc = std::clamp((a - b) * 0.5f, 0.0f, 1.0f);
    fr = std::clamp((a + b) * 0.5f, 0.0f, 1.0f);
}

// Screen row of the tile point (column fc, row fr) on a slope, from the picture's top (the flat
// tile's top corner at 0; a slope only moves points down the screen).
float slope_row(int slope, float fc, float fr) {
    return float(half_h) + float(half_h) * (fr - fc) + vok_slope_drop(slope, fc, fr) * float(step);
}

// The flat pixel that a pixel of a sloped picture stands for: the tile point drawn there, drawn
// flat. A column of the picture is a line of equal column + row through the tile (a slope moves
// points only up and down), along which the screen row grows with row - column: the point is found
// by halving that interval.
void flat_pixel_of(int slope, int x, int y, int& fx, int& fy) {
    float top = slope_row(slope, 0.0f, 0.0f);
    for (const auto& c : {std::pair{1.0f, 0.0f}, std::pair{1.0f, 1.0f}, std::pair{0.0f, 1.0f}})
        top = std::min(top, slope_row(slope, c.first, c.second));
    const float s = std::clamp(float(x) / 48.0f, 0.0f, 2.0f), reach = std::min(s, 2.0f - s);
    const float want = float(y) + top;
    float lo = -reach, hi = reach;
    for (int i = 0; i < 24; ++i) {
        const float d = (lo + hi) * 0.5f;
        if (slope_row(slope, (s - d) * 0.5f, (s + d) * 0.5f) < want)
            lo = d;
        else
            hi = d;
    }
    const float d = (lo + hi) * 0.5f;
    fy = std::clamp(int(std::lround(float(half_h) + float(half_h) * d)), 0, 2 * half_h);
    fx = std::clamp(x, 0, tile_w);
    // Near the side corners the rounded row may end just before the column: the next row towards
    // the middle holds it, so that neighbouring pixels never share a flat pixel.
    while (fy != half_h && std::abs(fx - 48) > (terrain_row_width(fy) - 1) / 2)
        fy += fy < half_h ? 1 : -1;
}

int flat_index(int x, int y) {
    int i = 0;
    for (int r = 0; r < y; ++r)
        i += terrain_row_width(r);
    return i + x - (48 - (terrain_row_width(y) - 1) / 2);
}

// How far a point lies inside the side or corner of an edge-mask bit (0 at the border, 1 far away).
float distance_to(int bit, float fc, float fr) {
    switch (bit) {
    case 0: return std::max(fc, fr);             // (row - 1, column - 1)
    case 1: return std::max(fc, 1.0f - fr);      // (row + 1, column - 1)
    case 2: return std::max(1.0f - fc, 1.0f - fr);
    case 3: return std::max(1.0f - fc, fr);      // (row - 1, column + 1)
    case 4: return fc;                           // (row, column - 1)
    case 5: return 1.0f - fr;                    // (row + 1, column)
    case 6: return 1.0f - fc;                    // (row, column + 1)
    default: return fr;                          // (row - 1, column)
    }
}

// Blend masks number the neighbours differently: map a blend bit to the edge bit of the same neighbour.
constexpr int blend_to_edge_bit[8] = {0, 3, 2, 1, 7, 6, 5, 4};

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Span triples of the pixels of a slope picture for which `inside` holds, ended by 255.
template <class F> void append_spans(std::vector<uint8_t>& out, const VOK_Slope_Outline& o, F&& inside) {
    for (int y = 0; y < o.height; ++y) {
        int run = -1;
        for (int x = o.first[size_t(y)]; x <= o.last[size_t(y)] + 1; ++x) {
            const bool in = x <= o.last[size_t(y)] && inside(x, y);
            if (in && run < 0) run = x;
            if (!in && run >= 0) {
                out.push_back(uint8_t(y));
                out.push_back(uint8_t(run));
                out.push_back(uint8_t(x - 1));
                run = -1;
            }
        }
    }
    out.push_back(255);
    out.push_back(0);
    out.push_back(0);
}

// The canonical edge masks, by edge shape number.
std::vector<int> canonical_masks() {
    std::vector<int> m;
    for (int k = 0; k < 256; ++k)
        if (int(terrain_edge_shape(k)) == int(m.size())) m.push_back(k);
    return m;
}

// Edge span tables: per slope a table of `words` offsets per edge shape.
std::vector<uint8_t> edge_file(bool black) {
    const std::vector<int> masks = canonical_masks();
    const int words = black ? 1 : 2;
    std::vector<uint8_t> out(size_t(terrain_slope_count) * 4);
    for (int s = 0; s < terrain_slope_count; ++s) {
        const VOK_Slope_Outline o = terrain_slope_outline(s);
        // Each pixel's tile coordinates, found once for all the edge shapes.
        std::vector<std::pair<float, float>> at(size_t(o.height) * (tile_w + 1));
        for (int y = 0; y < o.height; ++y)
            for (int x = o.first[size_t(y)]; x <= o.last[size_t(y)]; ++x) {
                int fx, fy;
                flat_pixel_of(s, x, y, fx, fy);
                auto& c = at[size_t(y) * (tile_w + 1) + size_t(x)];
                flat_coordinates(fx, fy, c.first, c.second);
            }
        const size_t table = out.size();
        put32(out, size_t(s) * 4, uint32_t(table));
        out.resize(table + size_t(terrain_edge_shapes) * 4 * size_t(words));
        for (int e = 0; e < terrain_edge_shapes; ++e) {
            const int mask = masks[size_t(e)];
            // Fog reaches half way into the tile from a hidden neighbour; black a fifth.
            auto near = [&](int x, int y, float reach) {
                const auto [fc, fr] = at[size_t(y) * (tile_w + 1) + size_t(x)];
                for (int bit = 0; bit < 8; ++bit)
                    if ((mask & (1 << bit)) && distance_to(bit, fc, fr) < reach) return true;
                return false;
            };
            if (black) {
                if (mask == 0) continue;
                put32(out, table + size_t(e) * 4, uint32_t(out.size()));
                append_spans(out, o, [&](int x, int y) { return near(x, y, 0.2f); });
            } else {
                put32(out, table + size_t(e) * 8, uint32_t(out.size()));
                append_spans(out, o, [&](int x, int y) { return !near(x, y, 0.5f); });
                if (mask == 0) continue;
                put32(out, table + size_t(e) * 8 + 4, uint32_t(out.size()));
                append_spans(out, o, [&](int x, int y) { return near(x, y, 0.5f); });
            }
        }
    }
    return out;
}

std::vector<uint8_t> inverse_maps(const uint8_t rgb[768]) {
    std::vector<uint8_t> out(terrain_icm_size * terrain_icm_count);
    // A 32-level cube per channel maps to the nearest palette entry of 10..245 (the others are
    // system colours at run time); level k scales by 0.5 + k / 8
    // (level 4 leaves the colour), level 9 is the plain inverse map used for alpha blending.
    std::vector<uint8_t> nearest(terrain_icm_size);
    for (uint32_t c = 0; c < terrain_icm_size; ++c) {
        const int r = int((c >> 10) & 31) * 8 + 4, g = int((c >> 5) & 31) * 8 + 4, b = int(c & 31) * 8 + 4;
        int best = 10, best_d = 1 << 30;
        for (int i = 10; i <= 245; ++i) {
            const int dr = r - rgb[3 * i], dg = g - rgb[3 * i + 1], db = b - rgb[3 * i + 2];
            const int d = dr * dr + dg * dg + db * db;
            if (d < best_d) best_d = d, best = i;
        }
        nearest[c] = uint8_t(best);
    }
    for (int k = 0; k < terrain_icm_count; ++k) {
        const int scale = k == 9 ? 8 : 4 + k; // eighths
        for (uint32_t c = 0; c < terrain_icm_size; ++c) {
            auto ch = [&](int v) { return std::min(31, v * scale / 8); };
            const uint32_t s = uint32_t(ch(int((c >> 10) & 31))) << 10 | uint32_t(ch(int((c >> 5) & 31))) << 5 |
                               uint32_t(ch(int(c & 31)));
            out[size_t(k) * terrain_icm_size + c] = nearest[s];
        }
    }
    return out;
}

void block(Byte_Writer& w, const std::vector<uint8_t>& b) {
    w.i32(int32_t(b.size()));
    w.bytes(b.data(), b.size());
}

int row_cost(int n) { return (n <= 63 ? 1 : 2) + n + 1; }

std::vector<uint8_t> template_block(const VOK_Slope_Outline& o) {
    Byte_Writer w;
    const int h = o.height;
    int data = 0;
    for (int y = 0; y < h; ++y)
        data += row_cost(o.last[size_t(y)] - o.first[size_t(y)] + 1);
    w.i32(tile_w + 1);
    w.i32(h);
    w.i32(tile_w / 2);
    w.i32(0);
    w.i32(data);
    w.i32(28);
    w.i32(28 + 4 * h);
    for (int y = 0; y < h; ++y) {
        w.u16(uint16_t(o.first[size_t(y)]));
        w.u16(uint16_t(tile_w - o.last[size_t(y)]));
    }
    int at = 0;
    for (int y = 0; y < h; ++y) {
        w.u32(uint32_t(at));
        at += row_cost(o.last[size_t(y)] - o.first[size_t(y)] + 1);
    }
    return w.take();
}

// Source offset of a flat pixel, counted from the first row's command data of the flat template.
int flat_source(int fx, int fy) {
    int at = 0;
    for (int r = 0; r < fy; ++r)
        at += row_cost(terrain_row_width(r));
    const int w = terrain_row_width(fy);
    return at + (w <= 63 ? 1 : 2) + fx - (48 - (w - 1) / 2);
}

// Base light of a slope shape at the low detail levels (shade table row; 4 leaves the colour).
constexpr uint8_t slope_shade[17] = {4, 6, 2, 5, 3, 6, 3, 5, 2, 6, 2, 5, 3, 6, 2, 3, 5};

} // namespace

VOK_Slope_Outline terrain_slope_outline(int slope) {
    static const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; // left, top, right, bottom
    const float base[4] = {float(half_h), 0.0f, float(half_h), float(2 * half_h)};
    const float xs[4] = {0.0f, tile_w / 2.0f, float(tile_w), tile_w / 2.0f};
    float ys[4], top = 1e9f, bottom = -1e9f;
    for (int k = 0; k < 4; ++k) {
        ys[k] = base[k] + vok_slope_drop(slope, corner[k][0], corner[k][1]) * step;
        top = std::min(top, ys[k]);
        bottom = std::max(bottom, ys[k]);
    }
    VOK_Slope_Outline o;
    o.height = int(bottom - top) + 1;
    for (int y = 0; y < o.height; ++y) {
        float lo = 1e9f, hi = -1e9f;
        for (int k = 0; k < 4; ++k) {
            const int n = (k + 1) % 4;
            const float y0 = ys[k] - top, y1 = ys[n] - top;
            if (float(y) < std::min(y0, y1) || float(y) > std::max(y0, y1)) continue;
            const float x = y1 == y0 ? xs[k] : xs[k] + (xs[n] - xs[k]) * (float(y) - y0) / (y1 - y0);
            lo = std::min({lo, x, y1 == y0 ? xs[n] : x});
            hi = std::max({hi, x, y1 == y0 ? xs[n] : x});
        }
        int first = int(std::ceil(lo - 0.01f)), last = int(std::floor(hi + 0.01f));
        if (first > last) first = last = tile_w / 2; // a degenerate row keeps one pixel
        o.first.push_back(std::clamp(first, 0, tile_w));
        o.last.push_back(std::clamp(last, 0, tile_w));
    }
    return o;
}

VOK_Terrain_Data_Files build_terrain_data_files(const uint8_t rgb[768]) {
    VOK_Terrain_Data_Files f;
    f.files[0] = edge_file(false);
    f.files[1] = edge_file(true);
    f.files[2] = inverse_maps(rgb);
    VOK_Slope_Outline outlines[terrain_slope_count];
    for (int s = 0; s < terrain_slope_count; ++s)
        outlines[s] = terrain_slope_outline(s);

    Byte_Writer templates, filters, loqs;
    for (int s = 0; s < terrain_slope_count; ++s) {
        const VOK_Slope_Outline& o = outlines[s];
        block(templates, template_block(o));
        Byte_Writer fb, lb;
        fb.i32(0);
        lb.i32(0);
        for (int y = 0; y < o.height; ++y) {
            const int n = o.last[size_t(y)] - o.first[size_t(y)] + 1;
            fb.u8(uint8_t(n));
            lb.u32(uint32_t(n));
            for (int x = o.first[size_t(y)]; x <= o.last[size_t(y)]; ++x) {
                int fx, fy;
                flat_pixel_of(s, x, y, fx, fy);
                const int right = std::min(fx + 1, 48 + (terrain_row_width(fy) - 1) / 2);
                // Two taps, half each: the flat pixel and its right neighbour.
                fb.u16(uint16_t(flat_index(fx, fy) << 4 | 2));
                for (int t = 0; t < 2; ++t) {
                    const uint32_t v = uint32_t(flat_source(t ? right : fx, fy)) << 9 | 128;
                    fb.u8(uint8_t(v));
                    fb.u8(uint8_t(v >> 8));
                    fb.u8(uint8_t(v >> 16));
                }
                lb.u16(uint16_t(flat_source(fx, fy)));
                lb.u8(slope_shade[s]);
            }
        }
        block(filters, fb.take());
        block(loqs, lb.take());
    }
    f.files[3] = templates.take();
    f.files[4] = filters.take();
    f.files[8] = loqs.take();

    // Light index L picks inverse map L / 2 (capped at 8): light value 8 leaves the colour.
    Byte_Writer lights;
    for (int l = 0; l < 18; ++l)
        block(lights, std::vector<uint8_t>(terrain_tile_pixels, uint8_t(std::min(8, l / 2))));
    f.files[5] = lights.take();

    // Base patterns 0..3 set light values 8, 11, 5 and 9; each extra pattern raises (odd numbers) or
    // lowers a band along one of the eight sides and corners, and leaves the rest alone (bit 0).
    Byte_Writer patterns;
    static const uint8_t base_light[4] = {8, 11, 5, 9};
    for (int p = 0; p < 40; ++p) {
        std::vector<uint8_t> b(terrain_tile_pixels);
        for (int y = 0, i = 0; y < terrain_tile_rows; ++y) {
            const int w = terrain_row_width(y);
            for (int x = 48 - (w - 1) / 2; x <= 48 + (w - 1) / 2; ++x, ++i) {
                if (p < 4) {
                    b[size_t(i)] = uint8_t(base_light[p] << 2);
                    continue;
                }
                float fc, fr;
                flat_coordinates(x, y, fc, fr);
                const float d = distance_to(p % 8, fc, fr);
                const int v = (p & 1) ? 9 + (p % 3) : 7 - (p % 3);
                b[size_t(i)] = d < 0.35f ? uint8_t(v << 2 | (p & 1) << 1) : uint8_t(1);
            }
        }
        block(patterns, b);
    }
    f.files[6] = patterns.take();

    // Blend modes: mode m gives a band of width 0.3 + 0.04 m; even modes also fade by alpha.
    Byte_Writer blend;
    blend.i32(0);
    blend.i32(0);
    for (int m = 0; m < terrain_blend_modes; ++m) {
        const float width = 0.3f + 0.04f * float(m);
        const bool alpha = (m % 2) == 0;
        blend.i32(terrain_tile_pixels);
        for (int t = 0; t < terrain_blend_tiles; ++t)
            blend.u8(alpha ? 1 : 0);
        // The blend mask each tile stands for: a corner, or the sides of a side nibble (the
        // four variants of a group share theirs).
        int tile_mask[terrain_blend_tiles] = {};
        static const uint8_t side_tile[16] = {255, 12, 4, 23, 0, 21, 25, 29, 8, 22, 20, 28, 24, 27, 26, 30};
        for (int n = 1; n < 16; ++n)
            tile_mask[side_tile[n]] = n << 4;
        tile_mask[19] = 1;
        tile_mask[18] = 2;
        tile_mask[16] = 4;
        tile_mask[17] = 8;
        for (int t = 0; t < 16; ++t)
            tile_mask[t] = tile_mask[t & ~3];
        std::vector<float> nearest(size_t(terrain_tile_pixels) * terrain_blend_tiles);
        for (int y = 0, i = 0; y < terrain_tile_rows; ++y) {
            const int w = terrain_row_width(y);
            for (int x = 48 - (w - 1) / 2; x <= 48 + (w - 1) / 2; ++x, ++i) {
                float fc, fr;
                flat_coordinates(x, y, fc, fr);
                uint32_t cover = 0;
                for (int t = 0; t < terrain_blend_tiles; ++t) {
                    float d = 2.0f;
                    const int tm = tile_mask[t];
                    for (int bit = 0; bit < 8; ++bit)
                        if (tm & (1 << bit)) d = std::min(d, distance_to(blend_to_edge_bit[bit], fc, fr));
                    if (t < 16) d += 0.03f * float(t & 3) * (((x + y) & 1) ? 1.0f : -1.0f);
                    nearest[size_t(i) * terrain_blend_tiles + size_t(t)] = d;
                    if (d < width) cover |= 1u << t;
                }
                blend.u32(cover);
            }
        }
        if (alpha)
            for (int t = 0; t < terrain_blend_tiles; ++t)
                for (int i = 0; i < terrain_tile_pixels; ++i) {
                    const float d = nearest[size_t(i) * terrain_blend_tiles + size_t(t)];
                    blend.u8(uint8_t(std::clamp(int(d / width * 128.0f), 0, 128)));
                }
    }
    f.files[7] = blend.take();
    return f;
}
