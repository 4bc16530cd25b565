#include "tools/terrain_content.h"

#include "Engine/map/map.h"
#include "tools/id_table.h"
#include "tools/slp_writer.h"
#include "tools/text_util.h"

#include <algorithm>
#include <cmath>

namespace {

// Ground height of a tile corner in levels, by slope shape: the map's height rule at the corners
// (fx, fy) = (0, 0) left, (1, 0) top, (1, 1) right, (0, 1) bottom, plus the raised-corner level.
void corner_heights(int shape, float out[4]) {
    static const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        // Rows below the flat corner: positive where the ground lies lower.
        out[k] = vok_slope_drop(shape, corner[k][0], corner[k][1]);
    }
}

uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// The four corners of a tile picture, as (x, y) with the topmost at row 0.
struct Quad {
    float x[4], y[4];
    int height;
};

Quad tile_quad(int shape) {
    const int w = content_tile_width, hh = content_tile_height / 2, e = content_elevation_height;
    float up[4];
    corner_heights(shape, up);
    const float base[4] = {float(hh), 0.0f, float(hh), float(2 * hh)};
    Quad q;
    const float xs[4] = {0.0f, w / 2.0f, float(w), w / 2.0f};
    float top = 1e9f, bottom = -1e9f;
    for (int k = 0; k < 4; ++k) {
        q.x[k] = xs[k];
        q.y[k] = base[k] + up[k] * e;
        top = std::min(top, q.y[k]);
        bottom = std::max(bottom, q.y[k]);
    }
    for (float& y : q.y)
        y -= top;
    q.height = int(bottom - top) + 1;
    return q;
}

// Columns of row y inside the quad's outline; false when the row misses it.
bool row_span(const Quad& q, float y, int& first, int& last) {
    float lo = 1e9f, hi = -1e9f;
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        const float y0 = q.y[k], y1 = q.y[n];
        if ((y < std::min(y0, y1)) || (y > std::max(y0, y1))) continue;
        const float x = y1 == y0 ? q.x[k] : q.x[k] + (q.x[n] - q.x[k]) * (y - y0) / (y1 - y0);
        lo = std::min({lo, x, y1 == y0 ? q.x[n] : x});
        hi = std::max({hi, x, y1 == y0 ? q.x[n] : x});
    }
    if (lo > hi) return false;
    first = int(std::ceil(lo - 0.01f));
    last = int(std::floor(hi + 0.01f));
    return first <= last;
}

} // namespace

Slp_Frame draw_terrain_frame(const Palette& palette, int shape, uint8_t base_colour, uint32_t seed) {
    const Quad q = tile_quad(shape < 17 ? shape : 0);
    Slp_Frame f(content_tile_width + 1, q.height, content_tile_width / 2, 0);
    const auto& rgb = palette.colours[base_colour];
    // Slopes facing the light (up and left) are lighter.
    float up[4];
    corner_heights(shape < 17 ? shape : 0, up);
    const float light = (up[2] + up[3] - up[0] - up[1]) * 18.0f;
    for (int y = 0; y < q.height; ++y) {
        int first, last;
        if (!row_span(q, float(y), first, last)) continue;
        for (int x = std::max(first, 0); x <= std::min(last, f.width - 1); ++x) {
            const int grain =
                int(mix(seed ^ (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) % 25) - 12;
            auto channel = [&](int c) {
                return std::clamp(int(rgb[size_t(c)]) + grain + int(light), 0, 255);
            };
            f.set(x, y, palette.nearest(channel(0), channel(1), channel(2)));
        }
    }
    return f;
}

namespace {

Slp_Frame draw_border_frame(const Palette& palette, int shape, int piece, uint8_t colour) {
    const Quad q = tile_quad(shape < 17 ? shape : 0);
    Slp_Frame f(content_tile_width + 1, q.height, content_tile_width / 2, 0);
    // A piece is a band along one edge (pieces 0..3), two edges meeting at a corner (4..7) or the
    // inner corner of two edges (8..11).
    const int a = piece % 4, b = (piece % 4 + (piece < 4 ? 0 : 1)) % 4;
    for (int edge : {a, b}) {
        const int n = (edge + 1) % 4;
        for (int t = 0; t <= 64; ++t) {
            const float x = q.x[edge] + (q.x[n] - q.x[edge]) * t / 64.0f;
            const float y = q.y[edge] + (q.y[n] - q.y[edge]) * t / 64.0f;
            for (int d = 0; d < 3; ++d)
                f.set(int(x), std::clamp(int(y) + (edge < 2 ? d : -d), 0, q.height - 1), colour);
        }
        if (piece < 4) break;
    }
    (void)palette;
    return f;
}

} // namespace

bool make_terrain_content(const std::string& source_dir, const Palette& palette,
                          std::vector<Archive_Resource>& shapes,
                          std::map<std::string, std::string>& data_files, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    const std::string dir = source_dir + "/map/";
    const char* names[3] = {"terrain.txt", "border.txt", "terrain_objects.txt"};
    std::string text[3];
    for (int i = 0; i < 3; ++i)
        if (!read_file(dir + names[i], text[i])) errors.push_back("cannot read " + dir + names[i]);
    if (errors.size() != before) return false;
    VOK_Map map;
    map.set_tile_geometry(content_tile_width, content_tile_height, content_elevation_height);
    std::string messages;
    bool read = map.read_terrain_table_text(text[0], &messages);
    read = map.read_border_table_text(text[1], &messages) && read;
    read = map.read_terrain_object_table_text(text[2], &messages) && read;
    for (const std::string& m : split_lines(messages))
        if (!m.empty()) errors.push_back(dir + ": " + m);
    if (!read) errors.push_back(dir + ": a table stops before its end");
    if (errors.size() != before) return false;

    for (int n = 0; n < map_terrain_count; ++n) {
        const VOK_Terrain_Type& t = map.terrains[n];
        if (!t.enabled) continue;
        std::vector<Slp_Frame> frames;
        for (int s = 0; s < 19; ++s)
            for (int k = 0; k < t.frames[s].a * t.frames[s].b; ++k)
                frames.push_back(draw_terrain_frame(palette, s, t.map_color, uint32_t(n * 977 + s * 31 + k)));
        if (frames.empty()) {
            errors.push_back(dir + "terrain.txt: terrain " + std::to_string(n) + " has no frames");
            continue;
        }
        shapes.push_back({resource_type_tag("slp"), uint32_t(t.shape_id), slp_encode(frames)});
    }
    for (int n = 0; n < map_border_count; ++n) {
        const VOK_Border_Type& b = map.borders[n];
        if (!b.enabled) continue;
        std::vector<Slp_Frame> frames;
        for (int s = 0; s < 19; ++s)
            for (int p = 0; p < 12; ++p)
                for (int k = 0; k < b.frames[s][p].a * b.frames[s][p].b; ++k)
                    frames.push_back(draw_border_frame(palette, s, p, b.view_bytes[3]));
        shapes.push_back({resource_type_tag("slp"), uint32_t(b.shape_id), slp_encode(frames)});
    }
    for (int i = 0; i < 3; ++i) {
        std::string crlf;
        for (const std::string& line : split_lines(text[i]))
            crlf += line + "\r\n";
        data_files[std::string("data/") + names[i]] = crlf;
    }
    return errors.size() == before;
}
