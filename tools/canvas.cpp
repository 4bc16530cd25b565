/*
 * Draws shapes and text into a frame one pixel at a time, each shape ending in Slp_Frame::set.
 * Rectangles, bevels and the dots of the font are built on fill_rect, and thick lines on
 * fill_polygon. Shapes with fractional coordinates judge a pixel by its centre, so pixel x is
 * tested at x + 0.5. The font table is the only state kept between calls. Later drawing replaces
 * earlier drawing, and outline works from what the frame already holds, so it belongs after the
 * shapes it surrounds.
 */
#include "tools/canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

void fill_rect(Slp_Frame& f, int x, int y, int w, int h, uint8_t colour) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            f.set(i, j, colour);
}

void draw_rect(Slp_Frame& f, int x, int y, int w, int h, uint8_t colour) {
    // Without this test a rectangle of zero width would still get its left and right edges, which
    // are drawn one pixel wide whatever w is.
    if (w <= 0 || h <= 0) return;
    fill_rect(f, x, y, w, 1, colour);
    fill_rect(f, x, y + h - 1, w, 1, colour);
    fill_rect(f, x, y, 1, h, colour);
    fill_rect(f, x + w - 1, y, 1, h, colour);
}

void draw_line(Slp_Frame& f, int x0, int y0, int x1, int y1, uint8_t colour) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // Integer line stepping: err weighs the x distance against the negated y distance, and one
    // pass may step both axes. From (0,0) to (2,1) err starts at 2 - 1 = 1, the first pass steps x
    // and y to (1,1), and the second steps x alone to (2,1).
    int err = dx + dy;
    for (;;) {
        f.set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void fill_polygon(Slp_Frame& f, const std::vector<std::pair<double, double>>& p, uint8_t colour) {
    if (p.size() < 3) return;
    for (int y = 0; y < f.height; ++y) {
        const double cy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            // Each edge includes its upper end and excludes its lower one, so a corner exactly on
            // the scan line is not counted twice by the edges passing through it. Horizontal edges
            // never match, which keeps the division below from having a zero divisor.
            if ((a.second <= cy && b.second > cy) || (b.second <= cy && a.second > cy))
                xs.push_back(a.first + (cy - a.second) * (b.first - a.first) / (b.second - a.second));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as entry and exit. A centre on the left crossing is filled and
        // one on the right is not: crossings 1.5 and 4.5 fill pixels 1, 2 and 3, so shapes sharing
        // an edge do not overlap there.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x + 0.5 < xs[i + 1]; ++x)
                f.set(x, y, colour);
    }
}

void fill_circle(Slp_Frame& f, double cx, double cy, double r, uint8_t colour) {
    // The box is one pixel wider than the circle on each side to allow for truncation by int; the
    // distance test decides. Centre (2,2) with radius 1 fills the 2 x 2 block of pixels 1 and 2.
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
        for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) f.set(x, y, colour);
        }
}

void draw_ring(Slp_Frame& f, double cx, double cy, double r, double thickness, uint8_t colour) {
    // The clamp matters because the inner radius is squared below: radius 3 with thickness 5 would
    // give -2, whose square 4 would cut a hole into what should be a full disc.
    const double inner = std::max(0.0, r - thickness);
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
        for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d = dx * dx + dy * dy;
            if (d <= r * r && d >= inner * inner) f.set(x, y, colour);
        }
}

void draw_thick_line(Slp_Frame& f, double x0, double y0, double x1, double y1, double width, uint8_t colour) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction, and the next step would divide by zero, so nothing
    // is drawn.
    if (len <= 0) return;
    // The offset is perpendicular to the line and half the width long. For (0,0) to (10,0) with
    // width 2 it is (0,1), giving a band from y = -1 to y = 1 with ends cut square at the end
    // points.
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    fill_polygon(f, {{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, colour);
}

void outline(Slp_Frame& f, uint8_t colour, bool diagonal) {
    // The drawn pixels are recorded before any change; testing the live frame would let freshly
    // coloured pixels count as neighbours and spread the outline across the picture.
    std::vector<char> solid(size_t(f.width) * f.height);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            solid[size_t(y) * f.width + x] = f.kind_at(x, y) != Slp_Pixel::transparent;
    auto at = [&](int x, int y) { return f.inside(x, y) && solid[size_t(y) * f.width + x]; };
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            if (at(x, y)) continue;
            bool near = at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1);
            if (diagonal)
                near = near || at(x - 1, y - 1) || at(x + 1, y - 1) || at(x - 1, y + 1) || at(x + 1, y + 1);
            if (near) f.set(x, y, colour);
        }
}

void bevel(Slp_Frame& f, int x, int y, int w, int h, uint8_t light, uint8_t dark) {
    fill_rect(f, x, y, w, 1, light);
    fill_rect(f, x, y, 1, h, light);
    fill_rect(f, x + 1, y + h - 1, w - 1, 1, dark);
    // The dark edges start one pixel in, so the top right and bottom left corners stay light and
    // only the bottom right one is dark.
    fill_rect(f, x + w - 1, y + 1, 1, h - 1, dark);
}

namespace {
const std::map<char, const char*>& glyphs() {
    // Seven rows of five columns per glyph, '#' drawn.
    static const std::map<char, const char*> g = {
        {'0', ".###.#...##..###.#.###..##...#.###."},  {'1', "..#...##....#....#....#....#...###."},
        {'2', ".###.#...#....#...#...#...#...#####"},  {'3', "#####...#...#.....#.....##...#.###."},
        {'4', "...#...##..#.#.#..#.#####...#....#."},  {'5', "######....####.....#....##...#.###."},
        {'6', "..##..#...#....####.#...##...#.###."},  {'7', "#####....#...#...#...#....#....#..."},
        {'8', ".###.#...##...#.###.#...##...#.###."},  {'9', ".###.#...##...#.####....#...#..##.."},
        {'A', ".###.#...##...#######...##...##...#"},  {'B', "####.#...##...#####.#...##...#####."},
        {'C', ".###.#...##....#....#....#...#.###."},  {'D', "###..#..#.#...##...##...##..#.###.."},
        {'E', "######....#....####.#....#....#####"},  {'F', "######....#....####.#....#....#...."},
        {'G', ".###.#...##....#.####...##...#.####"},  {'H', "#...##...##...#######...##...##...#"},
        {'I', ".###...#....#....#....#....#...###."},  {'J', "..###...#....#....#....#.#..#..##.."},
        {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},  {'L', "#....#....#....#....#....#....#####"},
        {'M', "#...###.###.#.##.#.##...##...##...#"},  {'N', "#...##...###..##.#.##..###...##...#"},
        {'O', ".###.#...##...##...##...##...#.###."},  {'P', "####.#...##...#####.#....#....#...."},
        {'Q', ".###.#...##...##...##.#.##..#..##.#"},  {'R', "####.#...##...#####.#.#..#..#.#...#"},
        {'S', ".#####....#.....###.....#....#####."},  {'T', "#####..#....#....#....#....#....#.."},
        {'U', "#...##...##...##...##...##...#.###."},  {'V', "#...##...##...##...##...#.#.#...#.."},
        {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},  {'X', "#...##...#.#.#...#...#.#.#...##...#"},
        {'Y', "#...##...#.#.#...#....#....#....#.."},  {'Z', "#####....#...#...#...#...#....#####"},
        {' ', "..................................."},  {'.', "................................#.."},
        {',', "...........................#...#..."},  {':', ".......#...................#......."},
        {'-', "................###................"},  {'!', "..#....#....#....#....#.........#.."},
        {'?', ".###.#...#....#...#...#.........#.."},  {'/', "....#....#...#...#...#...#....#...."},
        {'\'', "..#....#..........................."}, {'(', "...#...#...#....#....#.....#.....#."},
        {')', ".#.....#.....#....#....#...#...#..."},  {'+', ".......#....#..#####..#....#......."},
        {'$', "..#...#####.#...###...#.#####...#.."},
    };
    return g;
}

const char* glyph(char c) {
    const auto& g = glyphs();
    // The cast is needed because toupper is undefined for negative char values. Characters without
    // a glyph give a null pointer.
    auto it = g.find(char(std::toupper(static_cast<unsigned char>(c))));
    return it == g.end() ? nullptr : it->second;
}
} // namespace

int text_width(const std::string& text, int scale) {
    // The gap after the last character is left off: two characters at scale 2 are (2 * 6 - 1) * 2
    // = 22 pixels wide.
    return text.empty() ? 0 : (int(text.size()) * glyph_advance - 1) * scale;
}

void draw_text(Slp_Frame& f, int x, int y, const std::string& text, uint8_t colour, int scale) {
    for (char c : text) {
        if (const char* g = glyph(c))
            for (int r = 0; r < glyph_height; ++r)
                for (int col = 0; col < glyph_width; ++col)
                    if (g[r * glyph_width + col] == '#')
                        fill_rect(f, x + col * scale, y + r * scale, scale, scale, colour);
        // The position moves on even when the character has no glyph, which keeps the drawn text
        // in step with text_width.
        x += glyph_advance * scale;
    }
}
