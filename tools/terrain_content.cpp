/*
 * Turns the three map tables into game content: the engine's map class reads them, each enabled
 * terrain and border gets a shape with one drawn frame per table entry, and the tables themselves
 * go out with CR LF line ends. Terrain frames take their rows from the engine's slope outlines and
 * are packed as plain rows; border frames are bands along the edges of a computed tile outline and
 * go through the general encoder. No random state is kept, so equal inputs draw equal pictures.
 * Problems are gathered in the caller's error list, and bad tables stop the work before any
 * drawing.
 */
#include "tools/terrain_content.h"

#include "Engine/graphics/shape.h"
#include "Engine/map/map.h"
#include "Engine/view/terrain_data_build.h"
#include "tools/id_table.h"
#include "tools/slp_writer.h"
#include "tools/text_util.h"

#include <algorithm>
#include <cmath>

namespace {

// Ground height of a tile corner in levels, by slope shape: the map's height rule at the corners
// (fx, fy) = (0, 0) left, (1, 0) top, (1, 1) right, (0, 1) bottom, plus the raised-corner level.
void corner_heights(int shape, float out[4]) {
    // The order is relied on elsewhere: tile_quad pairs index k with its own column and row, and
    // draw_terrain_frame reads the same indices when it shades.
    static const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        // Rows below the flat corner: positive where the ground lies lower.
        out[k] = vok_slope_drop(shape, corner[k][0], corner[k][1]);
    }
}

// Scrambles the bits so that neighbouring inputs give unrelated values. The products wrap at 32
// bits, which is well defined for unsigned numbers.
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

// Places each corner at its flat row and moves it down by its drop times the level height. The
// flat tile has rows 24, 0, 24 and 48, hence height 49; a bottom corner one level lower lands on
// row 72 and makes it 73.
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
    // The topmost corner may have moved off row 0, so all are shifted back together.
    for (float& y : q.y)
        y -= top;
    q.height = int(bottom - top) + 1;
    return q;
}

} // namespace

Slp_Frame draw_terrain_frame(const Palette& palette, int shape, uint8_t base_colour, uint32_t seed) {
    // Shapes from 17 on are drawn with the outline and shading of shape 0.
    const int s = shape < 17 ? shape : 0;
    // The rows of the view's tile templates, so that the view can blend and shade the picture.
    const VOK_Slope_Outline o = terrain_slope_outline(s);
    Slp_Frame f(content_tile_width + 1, o.height, content_tile_width / 2, 0);
    const auto& rgb = palette.colours[base_colour];
    // Slopes facing the light (up and left) are lighter.
    float up[4];
    corner_heights(s, up);
    const float light = (up[2] + up[3] - up[0] - up[1]) * 18.0f;
    for (int y = 0; y < o.height; ++y) {
        // The outline may reach past the frame, so its columns are cut to 0..96.
        for (int x = std::max(o.first[size_t(y)], 0); x <= std::min(o.last[size_t(y)], f.width - 1); ++x) {
            // The remainder 0..24 becomes a grain of -12..12. Different factors for x and y keep
            // mirrored positions from sharing a value, and one grain serves all three channels, so
            // it changes brightness rather than hue.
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

// Works in two passes: the first fills the byte buffers, the second hands out pointers into them.
// A buffer that still grew could move and leave its pointer dangling, and all of them must live
// until write_slp_image returns.
std::vector<uint8_t> encode_plain_rows(const std::vector<Slp_Frame>& frames) {
    std::vector<std::vector<uint8_t>> outlines(frames.size()), commands(frames.size());
    std::vector<std::vector<uint32_t>> offsets(frames.size());
    std::vector<VOK_SLP_Frame_Parts> parts;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Slp_Frame& f = frames[i];
        for (int y = 0; y < f.height; ++y) {
            int first = -1, last = -1;
            for (int x = 0; x < f.width; ++x)
                if (f.kind_at(x, y) != Slp_Pixel::transparent) {
                    if (first < 0) first = x;
                    last = x;
                }
            // Taken before the row's commands are added, so it is the row's start within its own
            // frame's commands.
            offsets[i].push_back(uint32_t(commands[i].size()));
            std::vector<uint8_t>& c = commands[i];
            if (first < 0) {
                // An empty row has 0x8000 for both margins, low byte first, and still gets its end
                // command, so every row has an offset that leads somewhere.
                outlines[i].insert(outlines[i].end(), {0x00, 0x80, 0x00, 0x80});
                c.push_back(15);
                continue;
            }
            const int right = f.width - 1 - last;
            outlines[i].insert(outlines[i].end(),
                               {uint8_t(first), uint8_t(first >> 8), uint8_t(right), uint8_t(right >> 8)});
            const int n = last - first + 1;
            // Up to 63 pixels the count fits above the two command bits of one byte. Longer runs
            // put the count's high bits in the command byte and the low eight in the next: 97
            // gives 2, 97 and 300 gives 18, 44.
            if (n <= 63) {
                c.push_back(uint8_t(n << 2));
            } else {
                c.push_back(uint8_t(((n >> 8) << 4) | 2));
                c.push_back(uint8_t(n & 255));
            }
            // The run has no gaps: a transparent pixel between first and last is written with
            // whatever index it holds.
            for (int x = first; x <= last; ++x)
                c.push_back(f.index_at(x, y));
            c.push_back(15);
        }
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        VOK_SLP_Frame_Parts p;
        p.description.width = frames[i].width;
        p.description.height = frames[i].height;
        p.description.hot_spot_x = frames[i].hot_x;
        p.description.hot_spot_y = frames[i].hot_y;
        p.description.data_size = int32_t(commands[i].size());
        p.description.outline_entries = outlines[i].data();
        p.description.row_offsets = offsets[i].data();
        p.commands = commands[i].data();
        parts.push_back(p);
    }
    return write_slp_image(parts, "Tarnholt content builder");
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
        // An edge spans 48 columns, so 64 steps move less than a column each and leave no holes.
        for (int t = 0; t <= 64; ++t) {
            const float x = q.x[edge] + (q.x[n] - q.x[edge]) * t / 64.0f;
            const float y = q.y[edge] + (q.y[n] - q.y[edge]) * t / 64.0f;
            // The band is three rows thick and grows into the tile: down from the two upper edges,
            // up from the two lower ones.
            for (int d = 0; d < 3; ++d)
                f.set(int(x), std::clamp(int(y) + (edge < 2 ? d : -d), 0, q.height - 1), colour);
        }
        // For pieces 0..3 both edges are the same one.
        if (piece < 4) break;
    }
    (void)palette;
    return f;
}

} // namespace

// Success means that this call added no error; those already in the list do not count. A terrain
// without frames is reported and skipped, so one run names every such terrain.
bool make_terrain_content(const std::string& source_dir, const Palette& palette,
                          std::vector<Archive_Resource>& shapes,
                          std::map<std::string, std::string>& data_files, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    const std::string dir = source_dir + "/map/";
    const char* names[3] = {"terrain.txt", "border.txt", "terrain_objects.txt"};
    std::string text[3];
    // All three files are tried before giving up, so each unreadable one is named.
    for (int i = 0; i < 3; ++i)
        if (!read_file(dir + names[i], text[i])) errors.push_back("cannot read " + dir + names[i]);
    if (errors.size() != before) return false;
    VOK_Map map;
    map.set_tile_geometry(content_tile_width, content_tile_height, content_elevation_height);
    std::string messages;
    bool read = map.read_terrain_table_text(text[0], &messages);
    // The call stands before "&& read" so that an earlier failure does not skip this reader and
    // its messages.
    read = map.read_border_table_text(text[1], &messages) && read;
    read = map.read_terrain_object_table_text(text[2], &messages) && read;
    // Any message fails the build, even when the readers returned true.
    for (const std::string& m : split_lines(messages))
        if (!m.empty()) errors.push_back(dir + ": " + m);
    if (!read) errors.push_back(dir + ": a table stops before its end");
    if (errors.size() != before) return false;

    for (int n = 0; n < map_terrain_count; ++n) {
        const VOK_Terrain_Type& t = map.terrains[n];
        if (!t.enabled) continue;
        std::vector<Slp_Frame> frames;
        // The order, slope by slope and then frame by frame, has to match the first_frame numbers
        // of the table. The seed varies with terrain, slope and frame.
        for (int s = 0; s < 19; ++s)
            for (int k = 0; k < t.frames[s].a * t.frames[s].b; ++k)
                frames.push_back(draw_terrain_frame(palette, s, t.map_color, uint32_t(n * 977 + s * 31 + k)));
        if (frames.empty()) {
            errors.push_back(dir + "terrain.txt: terrain " + std::to_string(n) + " has no frames");
            continue;
        }
        // Each row one colour list: the view reads terrain pictures as plain rows to blend them.
        shapes.push_back({resource_type_tag("slp"), uint32_t(t.shape_id), encode_plain_rows(frames)});
    }
    for (int n = 0; n < map_border_count; ++n) {
        const VOK_Border_Type& b = map.borders[n];
        if (!b.enabled) continue;
        std::vector<Slp_Frame> frames;
        for (int s = 0; s < 19; ++s)
            for (int p = 0; p < 12; ++p)
                for (int k = 0; k < b.frames[s][p].a * b.frames[s][p].b; ++k)
                    frames.push_back(draw_border_frame(palette, s, p, b.view_bytes[3]));
        // Border bands leave transparent gaps within a row, which plain rows would fill with
        // colour.
        shapes.push_back({resource_type_tag("slp"), uint32_t(b.shape_id), slp_encode(frames)});
    }
    for (int i = 0; i < 3; ++i) {
        // split_lines takes off either kind of line end, so LF and CR LF sources come out alike
        // and the last line always gets an end.
        std::string crlf;
        for (const std::string& line : split_lines(text[i]))
            crlf += line + "\r\n";
        data_files[std::string("data/") + names[i]] = crlf;
    }
    return errors.size() == before;
}
