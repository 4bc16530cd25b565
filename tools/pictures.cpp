/*
 * Turns a generator name and its text arguments into the bytes of a picture file. make_picture
 * checks the arguments, runs the matching draw function to get a list of Slp_Frame, and hands that
 * list to slp_encode; the logo and the mini-map frame leave earlier as 8-bit bitmaps through
 * bmp_encode, and names not handled here go to make_object_picture. The draw functions take their
 * colours from the palette, by name through Colours or by computed red, green and blue through
 * Colour_Cache. A frame's place in the returned list is its frame number, so the order of drawing
 * matters. No state is kept between calls.
 */
#include "tools/pictures.h"

#include "tools/unit_pictures.h"

#include "Engine/foundation/byte_io.h"
#include "tools/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace {

using Points = std::vector<std::pair<double, double>>;

// Colours by name, taken from the palette so that the pictures follow it.
struct Colours {
    // These are palette indexes, not colours. Two names may hold the same index when the palette
    // has no closer entry, so code must not tell shapes apart by comparing them.
    uint8_t ink, white, light_grey, grey, dark_grey, gold, gold_light, gold_dark, red, green, blue, brown,
        brown_dark, cyan, slate, slate_light, slate_dark;
    // Each name costs one palette search, done once per Colours object. The searches use the
    // default range of nearest, so these indexes stay within 10 to 245 and cannot collide with
    // 255, which the logo and the mini-map frame use for their see-through parts.
    explicit Colours(const Palette& p)
        : ink(p.nearest(12, 12, 14)), white(p.nearest(248, 246, 236)), light_grey(p.nearest(200, 200, 200)),
          grey(p.nearest(140, 140, 144)), dark_grey(p.nearest(70, 70, 76)), gold(p.nearest(212, 164, 56)),
          gold_light(p.nearest(252, 232, 150)), gold_dark(p.nearest(120, 84, 22)),
          red(p.nearest(224, 36, 36)), green(p.nearest(40, 184, 48)), blue(p.nearest(48, 96, 240)),
          brown(p.nearest(130, 86, 44)), brown_dark(p.nearest(70, 46, 24)), cyan(p.nearest(100, 220, 230)),
          slate(p.nearest(70, 82, 100)), slate_light(p.nearest(128, 140, 158)),
          slate_dark(p.nearest(30, 36, 48)) {}
};

// Nearest-colour search is slow over large pictures; colours repeat, so remember them.
class Colour_Cache {
  public:
    // Keeps a reference, so the palette must outlive the cache and must not change while it is in
    // use: remembered answers would go stale.
    explicit Colour_Cache(const Palette& p) : palette_(p) {}
    // Channels are cut to 6 bits before the lookup, so colours within the same step of 4 share one
    // answer. Values outside 0..255, which dithering and lighting can produce, are clamped first.
    uint8_t get(double r, double g, double b) {
        const int ri = std::clamp(int(r), 0, 255) >> 2, gi = std::clamp(int(g), 0, 255) >> 2,
                  bi = std::clamp(int(b), 0, 255) >> 2;
        // Three 6-bit values packed side by side, 18 bits in all, so different steps cannot share
        // a key. Red 100, green 50, blue 20 gives 25, 12 and 5, and the key (25 << 12) | (12 << 6)
        // | 5 = 103173.
        const int key = (ri << 12) | (gi << 6) | bi;
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        // Searches with the middle of the step, not with the colour asked for: red 100 to 103 all
        // search as 102. That makes the answer independent of which colour of the step came first.
        const uint8_t v = palette_.nearest(ri * 4 + 2, gi * 4 + 2, bi * 4 + 2);
        cache_.emplace(key, v);
        return v;
    }

  private:
    const Palette& palette_;
    std::unordered_map<int, uint8_t> cache_;
};

// Smooth value noise that wraps every `period` cells, so tiles repeat without seams.
double hash_noise(int x, int y, uint32_t seed) {
    // The arithmetic is unsigned on purpose: it wraps on overflow with a defined result, and
    // negative cell numbers convert cleanly. The same cell and seed give the same value on every
    // run.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps the low 16 bits and divides by their largest value, so the result covers 0 to 1 with
    // both ends included.
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Blends the hash values of the four cells round the point. A period of 0 or less turns wrapping
// off; x and y are in cells, not pixels.
double value_noise(double x, double y, int period, uint32_t seed) {
    // floor, not a plain cast: a cast rounds -0.5 to 0, which would make fx negative and break the
    // blend left of and above the origin.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto cell = [&](int cx, int cy) {
        if (period > 0) {
            // The remainder of a negative number is negative in C++, so the period is added and
            // the remainder taken again. With period 4, cell -1 gives -1, then 3, and cell 4 gives
            // 0, so the right edge blends into the left.
            cx = ((cx % period) + period) % period;
            cy = ((cy % period) + period) % period;
        }
        return hash_noise(cx, cy, seed);
    };
    // Bends the straight 0..1 fraction into a curve that is flat at both ends, so the slope does
    // not jump at cell borders and the grid does not show. A fraction of 0.25 becomes 0.15625; 0.5
    // stays 0.5.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * sx;
    const double b = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Stone-like grain in 0..1: a few octaves of noise.
double grain(double x, double y, int period, uint32_t seed) {
    // The coarsest layer has cells of 32 pixels; each of the next three halves both the cell size
    // and the strength, ending at cells of 4 pixels.
    double sum = 0, amp = 0.5, scale = 1.0 / 32;
    for (int o = 0; o < 4; ++o) {
        // The period is given in pixels and turned into cells for each layer: 128 gives 4, 8, 16
        // and 32. It should be a multiple of 32, because a fraction is cut off here and that layer
        // would then wrap at the wrong place.
        const int p = period > 0 ? int(period * scale) : 0;
        // Each layer gets its own seed, so the layers do not repeat one another's pattern at
        // different sizes.
        sum += amp * value_noise(x * scale, y * scale, p, seed + o);
        amp *= 0.5;
        scale *= 2;
    }
    // The strengths 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375; dividing by that brings the full
    // range back to 0..1.
    return sum / 0.9375;
}

// An ordered-dither offset in -0.5..0.5, so that gradients between palette colours stay smooth.
double dither(int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The half step centres the offsets on zero: table value 0 gives -0.46875 and 15 gives
    // 0.46875, so dithering does not change the average brightness. The pattern repeats every 4
    // pixels, so a tile whose sides are multiples of 4 keeps it unbroken across its edges.
    return (bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
}

// Takes the points by value and changes its own copy, so the caller's list stays as it was.
Points shifted(Points p, double dx, double dy) {
    for (auto& q : p) {
        q.first += dx;
        q.second += dy;
    }
    return p;
}

// The tip is at 0, 0. Callers move the shape by 1, 1 and put the hot spot at 1, 1, which keeps the
// tip on the hot spot and leaves a pixel free above and to the left of it for the outline.
Points arrow_points() {
    return {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}};
}

Slp_Frame cursor_frame(int hx, int hy) {
    return Slp_Frame(32, 32, hx, hy);
}

} // namespace

// Each block below adds one frame, so the order of the blocks is the frame numbering, 0 to 18.
// Moving, removing or inserting a block renumbers the ones after it.
std::vector<Slp_Frame> draw_cursors(const Palette& palette) {
    const Colours c(palette);
    std::vector<Slp_Frame> frames;
    // Runs once the shapes of a frame are complete, so that the ink goes round the whole figure
    // and not round each part. It stores a copy, so a block has to finish drawing before it calls
    // this.
    auto finish = [&](Slp_Frame& f) {
        outline(f, c.ink);
        frames.push_back(f);
    };

    { // 0 the normal pointer
        Slp_Frame f = cursor_frame(1, 1);
        fill_polygon(f, shifted(arrow_points(), 1, 1), c.white);
        finish(f);
    }
    { // 1 busy: an hourglass
        Slp_Frame f = cursor_frame(10, 13);
        fill_rect(f, 2, 1, 17, 3, c.gold);
        fill_rect(f, 2, 22, 17, 3, c.gold);
        fill_polygon(f, {{4, 4}, {17, 4}, {11, 13}, {10, 13}}, c.white);
        fill_polygon(f, {{10, 13}, {11, 13}, {17, 22}, {4, 22}}, c.white);
        fill_polygon(f, {{7, 7}, {14, 7}, {10.5, 12}}, c.gold_light);
        fill_polygon(f, {{10.5, 16}, {15, 22}, {6, 22}}, c.gold_light);
        finish(f);
    }
    { // 2 placement: a crosshair
        Slp_Frame f = cursor_frame(12, 12);
        fill_rect(f, 12, 1, 1, 8, c.white);
        fill_rect(f, 12, 16, 1, 8, c.white);
        fill_rect(f, 1, 12, 8, 1, c.white);
        fill_rect(f, 16, 12, 8, 1, c.white);
        f.set(12, 12, c.white);
        finish(f);
    }
    { // 3 attack: a sword, point at the hot spot
        Slp_Frame f = cursor_frame(1, 1);
        fill_polygon(f, {{1, 1}, {5, 2}, {19, 16}, {16, 19}, {2, 5}}, c.light_grey);
        draw_line(f, 2, 2, 17, 17, c.white);
        draw_thick_line(f, 13, 22, 22, 13, 3, c.gold);
        draw_thick_line(f, 19, 19, 25, 25, 3, c.brown);
        fill_circle(f, 26.5, 26.5, 2.2, c.gold);
        finish(f);
    }
    { // 4 gather: a pick
        Slp_Frame f = cursor_frame(2, 6);
        draw_thick_line(f, 8, 8, 25, 25, 3, c.brown);
        fill_polygon(f, {{1, 6}, {9, 3}, {16, 2}, {22, 4}, {15, 5}, {9, 8}}, c.light_grey);
        fill_polygon(f, {{6, 9}, {9, 8}, {11, 10}, {8, 13}}, c.grey);
        finish(f);
    }
    { // 5 build and repair: a hammer
        Slp_Frame f = cursor_frame(4, 4);
        draw_thick_line(f, 10, 10, 25, 25, 3, c.brown);
        fill_polygon(f, {{2, 8}, {8, 2}, {16, 10}, {10, 16}}, c.grey);
        fill_polygon(f, {{3, 8}, {8, 3}, {10, 5}, {5, 10}}, c.light_grey);
        finish(f);
    }
    { // 6 help: the pointer with a question mark
        Slp_Frame f = cursor_frame(1, 1);
        fill_polygon(f, shifted(arrow_points(), 1, 1), c.white);
        draw_text(f, 15, 6, "?", c.gold_light, 2);
        finish(f);
    }
    { // 7 move: four arrows
        Slp_Frame f = cursor_frame(12, 12);
        fill_rect(f, 11, 5, 3, 15, c.white);
        fill_rect(f, 5, 11, 15, 3, c.white);
        fill_polygon(f, {{12.5, 0.5}, {17, 6}, {8, 6}}, c.white);
        fill_polygon(f, {{12.5, 24.5}, {8, 19}, {17, 19}}, c.white);
        fill_polygon(f, {{0.5, 12.5}, {6, 8}, {6, 17}}, c.white);
        fill_polygon(f, {{24.5, 12.5}, {19, 17}, {19, 8}}, c.white);
        finish(f);
    }
    { // 8 target: a red ring with a cross
        Slp_Frame f = cursor_frame(12, 12);
        draw_ring(f, 12.5, 12.5, 10, 2, c.red);
        fill_rect(f, 12, 1, 1, 9, c.red);
        fill_rect(f, 12, 16, 1, 9, c.red);
        fill_rect(f, 1, 12, 9, 1, c.red);
        fill_rect(f, 16, 12, 9, 1, c.red);
        finish(f);
    }
    { // 9 work: a cog
        Slp_Frame f = cursor_frame(12, 12);
        // Eight spokes 45 degrees apart, each 11 pixels long from the centre. The disc of radius
        // 8.5 drawn next covers their inner part, so 2.5 pixels of each stay visible as teeth.
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265358979 / 4;
            draw_thick_line(f, 12.5, 12.5, 12.5 + 11 * std::cos(a), 12.5 + 11 * std::sin(a), 4, c.grey);
        }
        fill_circle(f, 12.5, 12.5, 8.5, c.grey);
        fill_circle(f, 12.5, 12.5, 6.5, c.light_grey);
        fill_circle(f, 12.5, 12.5, 3, c.dark_grey);
        finish(f);
    }
    { // 10 defend: a shield
        Slp_Frame f = cursor_frame(11, 12);
        fill_polygon(f, {{2, 2}, {21, 2}, {21, 12}, {11.5, 24}, {2, 12}}, c.white);
        fill_polygon(f, {{4, 4}, {19, 4}, {19, 12}, {11.5, 21.5}, {4, 12}}, c.blue);
        fill_rect(f, 11, 5, 2, 14, c.gold_light);
        fill_rect(f, 6, 9, 12, 2, c.gold_light);
        finish(f);
    }
    { // 11 enter: a house with an arrow into it
        Slp_Frame f = cursor_frame(12, 12);
        fill_polygon(f, {{1, 11}, {12.5, 1}, {24, 11}, {21, 11}, {21, 24}, {4, 24}, {4, 11}}, c.gold);
        fill_rect(f, 7, 12, 11, 12, c.brown_dark);
        fill_rect(f, 11, 10, 3, 8, c.white);
        fill_polygon(f, {{7, 17}, {18, 17}, {12.5, 23}}, c.white);
        finish(f);
    }
    { // 12 look: a magnifying glass
        Slp_Frame f = cursor_frame(10, 10);
        draw_thick_line(f, 16, 16, 25, 25, 4, c.brown);
        draw_ring(f, 10.5, 10.5, 9, 2.5, c.gold);
        fill_circle(f, 10.5, 10.5, 6.5, c.cyan);
        finish(f);
    }
    { // 13 not allowed: a barred ring
        Slp_Frame f = cursor_frame(12, 12);
        draw_ring(f, 12.5, 12.5, 11, 3, c.red);
        draw_thick_line(f, 5, 5, 20, 20, 3, c.red);
        finish(f);
    }
    { // 14 pick up: a gem
        Slp_Frame f = cursor_frame(12, 12);
        fill_polygon(f, {{5, 8}, {9, 3}, {16, 3}, {20, 8}, {12.5, 22}}, c.cyan);
        fill_polygon(f, {{8, 8}, {10, 4}, {15, 4}, {17, 8}, {12.5, 18}}, c.white);
        fill_polygon(f, {{9, 8}, {16, 8}, {12.5, 16}}, c.cyan);
        finish(f);
    }
    { // 15 convert: a star
        Slp_Frame f = cursor_frame(12, 12);
        Points star;
        for (int i = 0; i < 16; ++i) {
            // Sixteen corners, 22.5 degrees apart, lying in turn on the outer and the inner
            // radius, make a star of eight points. The quarter turn taken off puts corner 0
            // straight up, since y grows downward: angle -90 degrees and radius 11.5 give 12.5, 1.
            const double a = i * 3.14159265358979 / 8 - 3.14159265358979 / 2;
            const double r = i % 2 ? 4.5 : 11.5;
            star.emplace_back(12.5 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        fill_polygon(f, star, c.gold_light);
        fill_circle(f, 12.5, 12.5, 3, c.white);
        finish(f);
    }
    { // 16 trade: a coin
        Slp_Frame f = cursor_frame(12, 12);
        fill_circle(f, 12.5, 12.5, 11, c.gold);
        draw_ring(f, 12.5, 12.5, 9, 1, c.gold_light);
        draw_text(f, 8, 6, "$", c.gold_dark, 2);
        finish(f);
    }
    { // 17 unload: an arrow down onto a bar
        Slp_Frame f = cursor_frame(12, 12);
        fill_rect(f, 10, 1, 5, 11, c.white);
        fill_polygon(f, {{3, 11}, {22, 11}, {12.5, 20}}, c.white);
        fill_rect(f, 2, 22, 21, 3, c.gold);
        finish(f);
    }
    { // 18 gather point: a flag, the foot of the pole at the hot spot
        Slp_Frame f = cursor_frame(3, 26);
        fill_rect(f, 2, 1, 2, 26, c.brown);
        fill_polygon(f, {{4, 2}, {22, 4}, {17, 8.5}, {22, 13}, {4, 13}}, c.red);
        finish(f);
    }
    return frames;
}

std::vector<Slp_Frame> draw_group_numbers(const Palette& palette) {
    const Colours c(palette);
    std::vector<Slp_Frame> frames;
    for (int g = 0; g < 16; ++g) {
        const std::string text = std::to_string(g);
        // One spare pixel on each side of the digits leaves room for the ink outline; the text is
        // drawn at 1, 1 for the same reason.
        const int w = text_width(text) + 2, h = glyph_height + 2;
        // The anchor is the middle of the frame, so one-digit and two-digit numbers are centred on
        // the same spot although their widths differ.
        Slp_Frame f(w, h, w / 2, h / 2);
        draw_text(f, 1, 1, text, c.white);
        outline(f, c.ink, true);
        frames.push_back(f);
    }
    return frames;
}

std::vector<Slp_Frame> draw_controls(const Palette& palette) {
    const Colours c(palette);
    std::vector<Slp_Frame> frames;
    for (int i = 0; i < 8; ++i) {
        const bool pressed = i % 2;
        // A pressed control swaps the lit and the shaded edge, so the same drawing code makes it
        // look sunk instead of raised.
        const uint8_t light = pressed ? c.gold_dark : c.gold_light,
                      dark = pressed ? c.gold_light : c.gold_dark;
        Slp_Frame f(16, 16);
        if (i < 4) { // check boxes 0..3: off, off pressed, on, on pressed
            fill_rect(f, 0, 0, 16, 16, c.slate_dark);
            bevel(f, 0, 0, 16, 16, light, dark);
            bevel(f, 1, 1, 14, 14, c.gold, c.slate);
            if (i >= 2) {
                // The tick moves one pixel down and to the right with the pressed box, so that it
                // seems to sit on the surface.
                const int o = pressed ? 1 : 0;
                draw_thick_line(f, 4 + o, 8 + o, 7 + o, 11 + o, 2, c.gold_light);
                draw_thick_line(f, 7 + o, 11 + o, 12 + o, 4 + o, 2, c.gold_light);
            }
        } else { // radio buttons 4..7
            fill_circle(f, 8, 8, 7.5, dark);
            // Half a pixel up and left of the disc below it and slightly smaller, so a thin
            // crescent of the other shade remains at the lower right; that is the round
            // counterpart of the bevel.
            fill_circle(f, 7.5, 7.5, 7, light);
            fill_circle(f, 8, 8, 5.5, c.slate_dark);
            if (i >= 6) fill_circle(f, pressed ? 8.5 : 8, pressed ? 8.5 : 8, 3, c.gold_light);
        }
        frames.push_back(f);
    }
    // 8..13: scroll arrow up, arrow down and thumb; 14, 15: the drop-down arrow.
    for (int i = 0; i < 8; ++i) {
        const bool pressed = i % 2;
        const uint8_t colour = pressed ? c.gold : c.gold_light;
        // Pairs of normal and pressed frames: 0 is the up arrow, 1 the down arrow, 2 the thumb and
        // 3 the drop-down arrow, which shares the drawing of the down arrow. Frame 8 + i of the
        // result is made here, so the first loop must have added its eight frames already.
        const int kind = i / 2;
        if (kind == 2) {
            Slp_Frame f(8, 8);
            for (int y = 1; y < 8; y += 3) {
                fill_rect(f, 0, y, 8, 1, colour);
                fill_rect(f, 0, y + 1, 8, 1, c.gold_dark);
            }
            frames.push_back(f);
            continue;
        }
        Slp_Frame f(9, 5);
        if (kind == 0)
            fill_polygon(f, {{4.5, 0}, {9, 5}, {0, 5}}, colour);
        else
            fill_polygon(f, {{0, 0}, {9, 0}, {4.5, 5}}, colour);
        frames.push_back(f);
    }
    return frames;
}

namespace {

std::vector<Slp_Frame> draw_screenshot_text(const Palette& palette) {
    const Colours c(palette);
    std::vector<Slp_Frame> frames;
    for (const std::string& text : {std::string("TARNHOLT"), std::string("SCREENSHOT")}) {
        // The two words are separate frames, the name at double size and first in the list. The
        // frame is measured with the same scale as the text is drawn with; changing one without
        // the other would cut the text or leave a gap.
        const int scale = text == "TARNHOLT" ? 2 : 1;
        const int w = text_width(text, scale) + 2, h = glyph_height * scale + 2;
        Slp_Frame f(w, h, 0, 0);
        draw_text(f, 1, 1, text, c.gold_light, scale);
        outline(f, c.ink, true);
        frames.push_back(f);
    }
    return frames;
}

// The chat dialog's row bars: 16 frames of w x h, frame k and 8 + k in the colour range of player
// colour record k % 8 (palette 16 + 16 x record: dark shades left to lighter right, an ink rim).
std::vector<Slp_Frame> draw_colour_bars(const Palette& palette, int w, int h) {
    const Colours c(palette);
    std::vector<Slp_Frame> frames;
    for (int k = 0; k < 16; ++k) {
        // Written as direct palette indexes instead of a nearest-colour search, because the bar
        // has to lie in the player's own range. Records 0 to 7 start at 16, 32 and so on to 128;
        // frame 11 is record 3 again and starts at 64.
        const int base = 16 * (k % 8 + 1);
        Slp_Frame f(w, h, 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f.set(x, y, uint8_t(base + 1 + (x * 4) / std::max(1, w)));
        // The rim goes on after the fill and overwrites its outermost pixels, so the shades are
        // spread over the full width and not over the space inside the rim.
        for (int x = 0; x < w; ++x) {
            f.set(x, 0, c.ink);
            f.set(x, h - 1, c.ink);
        }
        for (int y = 0; y < h; ++y) {
            f.set(0, y, c.ink);
            f.set(w - 1, y, c.ink);
        }
        frames.push_back(f);
    }
    return frames;
}

// The chat dialog's mute box: frame 0 a speaker (heard), frame 2 the speaker struck out in red
// (muted); frames 1 and 3 their pressed looks, one pixel lower.
std::vector<Slp_Frame> draw_mute_button(const Palette& palette) {
    const Colours c(palette);
    std::vector<Slp_Frame> frames;
    for (int k = 0; k < 4; ++k) {
        const int s = 30, d = k % 2;
        Slp_Frame f(s, s, 0, 0);
        fill_rect(f, 0, 0, s, s, c.slate_dark);
        fill_rect(f, 1, 1, s - 2, s - 2, c.slate);
        fill_rect(f, 7, 11 + d, 5, 8, c.light_grey);
        fill_polygon(f, {{11, 11.0 + d}, {18, 5.0 + d}, {18, 25.0 + d}, {11, 19.0 + d}}, c.light_grey);
        if (k >= 2) {
            // Each stroke is drawn twice, one pixel apart sideways, to make the cross thicker.
            for (int t = 0; t < 2; ++t) {
                draw_line(f, 5 + t, 5 + d, 24 + t, 24 + d, c.red);
                draw_line(f, 24 + t, 5 + d, 5 + t, 24 + d, c.red);
            }
        } else {
            draw_line(f, 21, 11 + d, 23, 15 + d, c.white);
            draw_line(f, 23, 15 + d, 21, 19 + d, c.white);
        }
        frames.push_back(f);
    }
    return frames;
}

// A full-screen background: a cool gradient with stone grain, a bevelled gold border and the
// name engraved near the top.
Slp_Frame draw_screen_background(const Palette& palette, int w, int h) {
    const Colours c(palette);
    Colour_Cache cache(palette);
    Slp_Frame f(w, h, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double t = double(y) / h;
            const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h;
            // Darkens towards the edges: 1 at the centre and 0.4 in the corners, where dx and dy
            // are both half and the sum of squares is 0.5. Working in fractions of the width and
            // height gives the same look at other screen shapes.
            const double vignette = 1.0 - 1.2 * (dx * dx + dy * dy);
            // Squeezes the grain into 0.6 to 1.1, so the stone varies in brightness without going
            // black. Period 0 means no wrapping, as this picture fills the screen once and is not
            // tiled.
            const double g = grain(x, y, 0, 7) * 0.5 + 0.6;
            const double k = vignette * g;
            const double d = dither(x, y) * 22;
            f.set(x, y, cache.get((92 - 30 * t) * k + d, (104 - 32 * t) * k + d, (128 - 36 * t) * k + d));
        }
    // Four nested one-pixel bevels, each a pixel further in: the outer two in the brighter pair of
    // colours, the inner two in the darker pair.
    for (int i = 0; i < 4; ++i)
        bevel(f, i, i, w - 2 * i, h - 2 * i, i < 2 ? c.gold_light : c.gold,
              i < 2 ? c.gold_dark : c.brown_dark);
    const int scale = w >= 1024 ? 6 : 5;
    const std::string name = "TARNHOLT";
    const int tx = (w - text_width(name, scale)) / 2, ty = h / 12;
    // The dark copy must come first, since the light one is drawn over it. The shift grows with
    // the letters: 3 pixels at scale 5 and 4 at scale 6.
    draw_text(f, tx + scale / 2 + 1, ty + scale / 2 + 1, name, c.slate_dark, scale);
    draw_text(f, tx, ty, name, c.slate_light, scale);
    return f;
}

Slp_Frame draw_dialog_tile(const Palette& palette) {
    Colour_Cache cache(palette);
    Slp_Frame f(128, 128, 0, 0);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // The period equals the tile's side, so the grain at the right and bottom edges runs
            // on into the left and top ones when copies are laid side by side. Changing the size
            // means changing the period with it.
            const double g = grain(x, y, 128, 11);
            const double d = dither(x, y) * 18;
            f.set(x, y, cache.get(48 + 60 * g + d, 54 + 62 * g + d, 68 + 66 * g + d));
        }
    return f;
}

// The main menu's picture buttons: per button a base frame (a stone plaque with the button's
// emblem) and a hover frame (the same plaque lit, with a bright rim); the frame numbers and sizes
// are the ones the menu places. Frames no button uses are a single slate pixel.
std::vector<Slp_Frame> draw_menu_buttons(const Palette& palette) {
    const Colours c(palette);
    Colour_Cache cache(palette);
    struct Plaque {
        int base, hover, w, h, emblem;
    };
    // emblem: 0 sun (about), 1 figure, 2 figures, 3 quill, 4 book, 5 banner, 6 door, 7 gear, 8 globe
    const Plaque plaques[] = {{49, 50, 150, 77, 0}, {34, 35, 136, 101, 1}, {14, 15, 199, 134, 2},
                              {26, 27, 199, 74, 3}, {30, 31, 235, 146, 4}, {22, 23, 137, 95, 5},
                              {46, 46, 93, 50, 6},  {10, 11, 144, 171, 7}, {18, 19, 173, 79, 8}};
    Slp_Frame unused(1, 1);
    unused.set(0, 0, c.slate);
    // Filled up front so that frame numbers without a plaque still hold a valid picture. The size
    // is one more than the highest number in the table, 50; a plaque with a higher number needs a
    // larger list.
    std::vector<Slp_Frame> frames(51, unused);
    for (const Plaque& pl : plaques)
        for (int lit = 0; lit < 2; ++lit) {
            // A plaque whose two frame numbers are equal has no hover look. Without this skip the
            // lit version would overwrite the base frame.
            if (lit && pl.hover == pl.base) continue;
            Slp_Frame f(pl.w, pl.h);
            for (int y = 0; y < pl.h; ++y)
                for (int x = 0; x < pl.w; ++x) {
                    // The seed depends on the emblem and not on lit, so plaques differ in grain
                    // while the two frames of one button show the same stone, only brighter, and
                    // nothing seems to move on hover.
                    const double g = grain(x, y, 0, 23 + pl.emblem) * 0.5 + 0.7 + (lit ? 0.25 : 0.0);
                    const double d = dither(x, y) * 16;
                    f.set(x, y, cache.get(84 * g + d, 92 * g + d, 108 * g + d));
                }
            bevel(f, 0, 0, pl.w, pl.h, lit ? c.gold_light : c.slate_light, lit ? c.gold : c.slate_dark);
            bevel(f, 1, 1, pl.w - 2, pl.h - 2, lit ? c.gold_light : c.gold, lit ? c.gold : c.gold_dark);
            // The emblem is sized from the shorter side so that it fits flat and tall plaques
            // alike: 150 x 77 gives r = 21.56.
            const double cx = pl.w / 2.0, cy = pl.h / 2.0, r = std::min(pl.w, pl.h) * 0.28;
            const uint8_t e = lit ? c.gold_light : c.gold, dark = c.slate_dark;
            switch (pl.emblem) {
            case 0:
                fill_circle(f, cx, cy, r * 0.6, e);
                for (int i = 0; i < 8; ++i) {
                    const double a = i * 3.14159265 / 4;
                    draw_thick_line(f, cx + std::cos(a) * r * 0.75, cy + std::sin(a) * r * 0.75,
                                    cx + std::cos(a) * r * 1.1, cy + std::sin(a) * r * 1.1, 2, e);
                }
                break;
            case 1:
            case 2:
                for (int k = 0; k < (pl.emblem == 1 ? 1 : 3); ++k) {
                    // A single figure stands in the centre. The group has three, at -0.9, 0 and
                    // 0.9 times r from it, close enough for their bodies to be neighbours.
                    const double fx = cx + (k - (pl.emblem == 1 ? 0 : 1)) * r * 0.9;
                    fill_circle(f, fx, cy - r * 0.55, r * 0.25, e);
                    fill_polygon(
                        f, {{fx - r * 0.35, cy + r * 0.8}, {fx, cy - r * 0.3}, {fx + r * 0.35, cy + r * 0.8}},
                        e);
                }
                break;
            case 3:
                draw_thick_line(f, cx - r, cy + r * 0.8, cx + r, cy - r * 0.8, 3, e);
                fill_polygon(
                    f, {{cx + r, cy - r * 0.8}, {cx + r * 0.3, cy - r * 0.5}, {cx + r * 0.7, cy - r * 0.1}},
                    e);
                break;
            case 4:
                fill_rect(f, int(cx - r * 1.2), int(cy - r * 0.7), int(r * 1.15), int(r * 1.4), e);
                fill_rect(f, int(cx + r * 0.05), int(cy - r * 0.7), int(r * 1.15), int(r * 1.4), e);
                draw_line(f, int(cx), int(cy - r * 0.7), int(cx), int(cy + r * 0.7), dark);
                break;
            case 5:
                draw_thick_line(f, cx - r * 0.6, cy - r, cx - r * 0.6, cy + r, 2, e);
                fill_polygon(
                    f, {{cx - r * 0.6, cy - r}, {cx + r, cy - r * 0.6}, {cx - r * 0.6, cy - r * 0.2}}, c.red);
                break;
            case 6:
                fill_rect(f, int(cx - r * 0.6), int(cy - r), int(r * 1.2), int(r * 2), e);
                fill_circle(f, cx + r * 0.3, cy, 2, dark);
                break;
            case 7:
                draw_ring(f, cx, cy, r * 0.8, r * 0.3, e);
                for (int i = 0; i < 6; ++i) {
                    const double a = i * 3.14159265 / 3;
                    fill_circle(f, cx + std::cos(a) * r, cy + std::sin(a) * r, r * 0.18, e);
                }
                break;
            default:
                draw_ring(f, cx, cy, r, 2, e);
                draw_line(f, int(cx - r), int(cy), int(cx + r), int(cy), e);
                draw_line(f, int(cx), int(cy - r), int(cx), int(cy + r), e);
                break;
            }
            frames[size_t(lit ? pl.hover : pl.base)] = f;
        }
    return frames;
}

bool draw_logo(const std::vector<std::string>& words, const Palette& palette, std::vector<uint8_t>& out,
               std::string& error) {
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : " ") + w;
    // Words that are all empty also end here, because a space is added only after some text
    // exists. The output is left untouched.
    if (text.empty()) {
        error = "logo needs a text";
        return false;
    }
    const Colours c(palette);
    const int scale = 2;
    // Four pixels of margin on each side, then rounded up to a multiple of 4, so that bitmap rows
    // need no padding: a text of 61 pixels gives 69, then 72.
    const int w = (text_width(text, scale) + 8 + 3) / 4 * 4, h = glyph_height * scale + 8;
    Slp_Frame f(w, h);
    draw_text(f, 4, 4, text, c.gold_light, scale);
    outline(f, c.ink, true);
    std::vector<uint8_t> pixels(size_t(w) * h, 255); // 255: transparent in the corner logos
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (f.kind_at(x, y) != Slp_Pixel::transparent) pixels[size_t(y) * w + x] = f.index_at(x, y);
    out = bmp_encode(w, h, pixels, palette);
    return true;
}

// The mini-map's frame for a screen width: a w x h picture of slate with a gold rim round a diamond
// hole of colour 255, one row of hole from row 2 to row h - 3, widest in the middle.
std::vector<uint8_t> draw_minimap_frame(int w, int h, const Palette& palette) {
    const Colours c(palette);
    // 255 marks the hole, so a solid colour must not have that index; should a colour lookup give
    // it, its neighbour 254 is used instead.
    auto not_hole = [](uint8_t v) { return v == 255 ? uint8_t(254) : v; };
    std::vector<uint8_t> px(size_t(w) * size_t(h), not_hole(c.slate));
    const int rows = h - 4, half_rows = rows / 2;
    for (int i = 0; i < rows; ++i) {
        // Counts from whichever end is nearer, so the lower half mirrors the upper. With h 54
        // there are 50 rows, and rows 0 and 49 both give 0, while rows 24 and 25 both give 24.
        const int k = i < half_rows ? i : rows - 1 - i;
        const int half = std::max(1, (k + 1) * (w / 2 - 3) / std::max(1, half_rows));
        const int y = 2 + i;
        for (int x = w / 2 - half; x < w / 2 + half; ++x)
            px[size_t(y) * size_t(w) + size_t(x)] = 255;
        // The rim just outside the hole.
        for (const int x : {w / 2 - half - 1, w / 2 + half})
            if (x >= 0 && x < w) px[size_t(y) * size_t(w) + size_t(x)] = not_hole(c.gold);
    }
    return px;
}

// Button and icon pictures: `count` frames of w x h, each a bevelled tile of its own hue with its
// frame number in the middle, so that a screenshot shows which frame a button draws.
std::vector<Slp_Frame> draw_icon_set(const Palette& palette, int count, int w, int h, int hue) {
    const Colours c(palette);
    Colour_Cache cache(palette);
    std::vector<Slp_Frame> frames;
    for (int k = 0; k < count; ++k) {
        Slp_Frame f(w, h);
        // Multiplying by 37 and 53 spreads neighbouring hues and frames apart before the
        // remainder. With hue 1, frame 0 has tone 37 and colour 97, 181, 129; frame 1 has tone 90
        // and colour 150, 100, 170.
        const int tone = (hue * 37 + k * 53) % 160;
        const uint8_t body = cache.get(60 + tone, 70 + (tone * 3) % 120, 90 + (tone * 7) % 110);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool edge_light = x == 0 || y == 0;
                const bool edge_dark = x == w - 1 || y == h - 1;
                // The light edge is tested first, so it owns the top right and bottom left
                // corners.
                f.set(x, y, edge_light ? c.gold_light : edge_dark ? c.slate_dark : body);
            }
        const std::string label = std::to_string(k);
        const int tx = std::max(1, (w - text_width(label, 1)) / 2), ty = std::max(1, (h - glyph_height) / 2);
        // Tiles too small for a digit stay plain; the frame is still added, so the numbering has
        // no gaps.
        if (w > 6 && h > glyph_height) draw_text(f, tx, ty, label, c.white, 1);
        frames.push_back(std::move(f));
    }
    return frames;
}

// The progress dial: count frames of a size x size disc that fills clockwise from the top, the
// last frame full; the part still to come is dark, the rim gold.
std::vector<Slp_Frame> draw_dial(const Palette& palette, int count, int size) {
    const Colours c(palette);
    std::vector<Slp_Frame> frames;
    const double r = size / 2.0;
    for (int k = 0; k < count; ++k) {
        Slp_Frame f(size, size);
        // Dividing by count - 1 makes the last frame exactly full: 5 frames give 0, 0.25, 0.5,
        // 0.75 and 1. A single frame counts as full, which also avoids dividing by zero.
        const double done = count > 1 ? double(k) / (count - 1) : 1.0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Measured from pixel centres, hence the 0.5, so the disc is symmetrical for odd
                // and even sizes. Pixels further out than the radius are not set and stay
                // transparent.
                const double dx = x + 0.5 - r, dy = y + 0.5 - r, d = std::sqrt(dx * dx + dy * dy);
                if (d > r) continue;
                // The angle clockwise from the top, 0 to 1.
                double a = std::atan2(dx, -dy) / (2.0 * 3.14159265358979);
                // atan2 gives negative angles for the left half. Adding a full turn makes the
                // count run on: straight left is -0.25 and becomes 0.75.
                if (a < 0) a += 1.0;
                // The rim is tested before the fill, so its 1.5 pixels stay gold in every frame
                // and the dial keeps its outline while it is still empty.
                f.set(x, y, d > r - 1.5 ? c.gold : a <= done ? c.gold_light : c.slate_dark);
            }
        frames.push_back(std::move(f));
    }
    return frames;
}

// A w x h halo: a two-pixel gold ring along the edges, transparent inside, drawn over a portrait.
Slp_Frame draw_halo(const Palette& palette, int w, int h) {
    const Colours c(palette);
    Slp_Frame f(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance to the nearest of the four edges: 0 on the outermost pixels, 1 on the next
            // ring. Larger distances are left unset, which is what makes the inside transparent.
            const int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            if (edge < 2) f.set(x, y, edge == 0 ? c.gold_dark : c.gold);
        }
    return f;
}

// The frame art of the game screen: a w x h picture whose bars (top, bottom panel) are stone and
// whose middle, where the map shows, is transparent.
Slp_Frame draw_screen_frame(const Palette& palette, int w, int h, int top, int bottom) {
    Colour_Cache cache(palette);
    Slp_Frame f(w, h);
    for (int y = 0; y < h; ++y) {
        // Rows of the map window are skipped and so stay transparent. With h 768, top 20 and
        // bottom 200 these are rows 20 to 567. When the bars together reach the full height no row
        // is skipped and the picture is solid.
        if (y >= top && y < h - bottom) continue;
        for (int x = 0; x < w; ++x) {
            const double g = grain(x, y, 64, 5);
            const double d = dither(x, y) * 12;
            f.set(x, y, cache.get(70 + 50 * g + d, 62 + 44 * g + d, 50 + 36 * g + d));
        }
    }
    return f;
}

// Accepts a string only if the number uses it up to the end, so "12x" and the empty string fail. v
// is written even on failure, so callers must look at the result before using it.
bool parse_int(const std::string& s, int& v, int lo, int hi) {
    char* end = nullptr;
    const long x = std::strtol(s.c_str(), &end, 10);
    v = int(x);
    // The range is checked on the long value, before narrowing. A number too large for long comes
    // back from strtol as its limit and fails here, as the limits passed in are far smaller.
    return !s.empty() && end && *end == 0 && x >= lo && x <= hi;
}

} // namespace

// Needs width x height pixels, top row first and without padding. The result is an uncompressed
// bitmap with 8 bits per pixel.
std::vector<uint8_t> bmp_encode(int width, int height, const std::vector<uint8_t>& pixels,
                                const Palette& palette) {
    // Bitmap rows are stored in multiples of 4 bytes: width 30 takes 32, the last 2 being zeros.
    const int row = (width + 3) / 4 * 4;
    Byte_Writer w;
    w.bytes("BM", 2);
    // 1078 is where the pixels start: 14 bytes of file header, 40 of picture header and 256
    // palette entries of 4 bytes. The same number is written again below as the offset of the
    // pixel data.
    w.u32(uint32_t(1078 + row * height));
    w.u32(0);
    w.u32(1078);
    w.u32(40);
    w.i32(width);
    w.i32(height);
    w.u16(1);
    w.u16(8);
    // The remaining six 4-byte fields of the picture header; zero is valid for each and means no
    // compression and the full 256 colours.
    w.zeros(24);
    for (size_t i = 0; i < 256; ++i) {
        // The header promises 256 entries, so a shorter palette is filled up with black; writing
        // fewer would shift the pixel data. The format stores blue, green, red and a spare zero
        // byte.
        const auto& c = i < palette.colours.size() ? palette.colours[i] : std::array<uint8_t, 3>{};
        w.u8(c[2]);
        w.u8(c[1]);
        w.u8(c[0]);
        w.u8(0);
    }
    // A positive height in the header means that the bottom row comes first, so the rows are
    // written in reverse.
    for (int y = height - 1; y >= 0; --y) {
        w.bytes(pixels.data() + size_t(y) * width, size_t(width));
        w.zeros(size_t(row - width));
    }
    return w.take();
}

// On failure returns false with a message. out is assigned only once the picture has been made, so
// a refused call leaves the caller's bytes alone.
bool make_picture(const std::string& generator, const std::vector<std::string>& args, const Palette& palette,
                  std::vector<uint8_t>& out, std::string& error) {
    auto no_args = [&]() {
        if (args.empty()) return true;
        error = generator + " takes no arguments";
        return false;
    };
    std::vector<Slp_Frame> frames;
    if (generator == "cursors") {
        if (!no_args()) return false;
        frames = draw_cursors(palette);
    } else if (generator == "group_numbers") {
        if (!no_args()) return false;
        frames = draw_group_numbers(palette);
    } else if (generator == "screenshot_text") {
        if (!no_args()) return false;
        frames = draw_screenshot_text(palette);
    } else if (generator == "controls") {
        if (!no_args()) return false;
        frames = draw_controls(palette);
    } else if (generator == "colour_bars") {
        int w = 0, h = 0;
        // The count is tested first, and the short-circuit keeps args[0] and args[1] from being
        // read when they do not exist. The other generators with arguments follow the same
        // pattern, and their limits are what keeps the draw functions from getting empty sizes.
        if (args.size() != 2 || !parse_int(args[0], w, 2, 1024) || !parse_int(args[1], h, 2, 256)) {
            error = "colour_bars takes a width and a height";
            return false;
        }
        frames = draw_colour_bars(palette, w, h);
    } else if (generator == "mute_button") {
        if (!no_args()) return false;
        frames = draw_mute_button(palette);
    } else if (generator == "screen_background") {
        int w = 0, h = 0;
        if (args.size() != 2 || !parse_int(args[0], w, 16, 4096) || !parse_int(args[1], h, 16, 4096)) {
            error = "screen_background takes a width and a height";
            return false;
        }
        frames.push_back(draw_screen_background(palette, w, h));
    } else if (generator == "menu_buttons") {
        if (!no_args()) return false;
        frames = draw_menu_buttons(palette);
    } else if (generator == "dialog_tile") {
        if (!no_args()) return false;
        frames.push_back(draw_dialog_tile(palette));
    } else if (generator == "logo") {
        // Takes the words as they are, in any number, and fills out itself; returning here
        // bypasses the frame encoding at the end.
        return draw_logo(args, palette, out, error);
    } else if (generator == "minimap_frame") {
        int w = 0, h = 0;
        if (args.size() != 2 || !parse_int(args[0], w, 16, 1024) || !parse_int(args[1], h, 8, 1024)) {
            error = "minimap_frame takes a width and a height";
            return false;
        }
        out = bmp_encode(w, h, draw_minimap_frame(w, h, palette), palette);
        return true;
    } else if (generator == "icons") {
        int n = 0, w = 0, h = 0, hue = 0;
        if (args.size() != 4 || !parse_int(args[0], n, 1, 64) || !parse_int(args[1], w, 2, 1024) ||
            !parse_int(args[2], h, 2, 256) || !parse_int(args[3], hue, 0, 255)) {
            error = "icons takes a frame count, a width, a height and a hue";
            return false;
        }
        frames = draw_icon_set(palette, n, w, h, hue);
    } else if (generator == "dial") {
        int n = 0, size = 0;
        if (args.size() != 2 || !parse_int(args[0], n, 1, 64) || !parse_int(args[1], size, 4, 256)) {
            error = "dial takes a frame count and a size";
            return false;
        }
        frames = draw_dial(palette, n, size);
    } else if (generator == "halo") {
        int w = 0, h = 0;
        if (args.size() != 2 || !parse_int(args[0], w, 4, 256) || !parse_int(args[1], h, 4, 256)) {
            error = "halo takes a width and a height";
            return false;
        }
        frames.push_back(draw_halo(palette, w, h));
    } else if (generator == "screen_frame") {
        int w = 0, h = 0, top = 0, bottom = 0;
        if (args.size() != 4 || !parse_int(args[0], w, 16, 4096) || !parse_int(args[1], h, 16, 4096) ||
            !parse_int(args[2], top, 0, 4096) || !parse_int(args[3], bottom, 0, 4096)) {
            error = "screen_frame takes a width, a height and the top and bottom bar heights";
            return false;
        }
        frames.push_back(draw_screen_frame(palette, w, h, top, bottom));
    } else if (!make_object_picture(generator, args, palette, frames, error)) {
        return false;
    }
    out = slp_encode(frames);
    return true;
}
