/*
 * Draws small sprite frames in code from a generator name and text arguments. make_object_picture
 * checks the arguments, matches its inks to the given palette, then builds frame after frame and
 * appends them to the caller's list. Frames are painted back to front: the shadow first where
 * there is one, then the body, then tools or marks. Buildings, resources and figures other than
 * missiles end with an ink outline. Areas in the owner's colour are stored as player shades
 * instead of palette inks.
 */
#include "tools/unit_pictures.h"

#include "tools/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double pi = 3.14159265358979323846;

// Palette indices for the drawing colours, each the nearest entry to a fixed RGB value. Two inks
// can land on the same index when the palette is coarse.
struct Inks {
    uint8_t skin, skin_dark, wood, wood_dark, steel, steel_dark, leaf, leaf_dark, stone, stone_dark, roof,
        ink, crystal, crystal_dark, water, gold, white, berry;
    explicit Inks(const Palette& p)
        : skin(p.nearest(222, 170, 128)), skin_dark(p.nearest(160, 110, 76)), wood(p.nearest(150, 100, 52)),
          wood_dark(p.nearest(92, 60, 30)), steel(p.nearest(190, 196, 204)),
          steel_dark(p.nearest(100, 106, 116)), leaf(p.nearest(52, 150, 52)),
          leaf_dark(p.nearest(24, 84, 30)), stone(p.nearest(176, 168, 150)),
          stone_dark(p.nearest(108, 100, 88)), roof(p.nearest(150, 60, 40)), ink(p.nearest(16, 16, 20)),
          crystal(p.nearest(120, 230, 240)), crystal_dark(p.nearest(40, 130, 170)),
          water(p.nearest(60, 110, 190)), gold(p.nearest(220, 180, 60)), white(p.nearest(240, 240, 232)),
          berry(p.nearest(200, 30, 50)) {}
};

// The check on *end refuses trailing text such as 4x. strtol clamps a number too large for long to
// the limit of long, which the small ranges used here then refuse. out is left alone on failure.
bool parse_number(const std::string& s, int& out, int low, int high) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// A player-coloured filled ellipse: shade 0 (dark) to 7 (light) by height within it.
void player_ellipse(Slp_Frame& f, double cx, double cy, double rx, double ry, int shade) {
    // The box around the ellipse is cut to whole pixels and each pixel is tested at its centre,
    // hence the 0.5. Both radii must be above zero because they are divisors.
    for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y)
        for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy > 1.0) continue;
            // Light falls from the upper left. With shade 4, a pixel at dx = -0.5, dy = -0.75 gets
            // 4 + 2 = 6 and its mirror point gets 2. The clamp keeps the result within the eight
            // shades.
            const int s = std::max(0, std::min(7, shade + static_cast<int>(-dy * 2.0 - dx)));
            f.set_player(x, y, static_cast<uint8_t>(s));
        }
}

// Callers draw the shadow before the body, so that body pixels painted later can cover it.
void shadow_ellipse(Slp_Frame& f, double cx, double cy, double rx, double ry) {
    for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y)
        for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) f.set_shadow(x, y);
        }
}

// One figure facing the screen direction (dx, dy) at animation phase t (0..1).
Slp_Frame draw_figure(const std::string& style, const Inks& c, double dx, double dy, double t) {
    // The caller passes frame / count, which stays below 1, so the cycle closes without showing
    // its first pose twice. With 4 frames swing runs about 0, 1, 0, -1; with one frame it is 0.
    const double swing = std::sin(t * 2 * pi);
    if (style == "ship") {
        Slp_Frame f(72, 56, 36, 40);
        shadow_ellipse(f, 38, 42, 30, 10);
        // Offsets along dy are half those along dx, which flattens the ground plane. For dx = 1,
        // dy = 0 the hull runs from (6, 34) to (66, 34) above and from (10, 42) to (66, 42) below.
        // The 10 * dy term keeps it from shrinking to a line when the ship points up or down.
        fill_polygon(f,
                     {{36 - 30 * dx, 40 - 15 * dy - 6},
                      {36 + 30 * dx, 40 + 15 * dy - 6},
                      {36 + 30 * dx + 10 * dy, 40 + 15 * dy + 2},
                      {36 - 26 * dx + 10 * dy, 40 - 13 * dy + 2}},
                     c.wood);
        draw_thick_line(f, 36, 34, 36, 6, 2, c.wood_dark);
        // The sail widens downwards, from 7 pixels at y = 8 to 16 at y = 27, and y % 3 cycles the
        // shades 3 to 5 row by row.
        for (int y = 8; y < 28; ++y)
            for (int x = 37; x < 37 + (y - 6) / 2 + 6; ++x)
                f.set_player(x, y, static_cast<uint8_t>(3 + (y % 3)));
        outline(f, c.ink);
        return f;
    }
    if (style == "siege") {
        Slp_Frame f(56, 48, 28, 36);
        shadow_ellipse(f, 30, 36, 22, 8);
        fill_rect(f, 12, 22, 32, 10, c.wood);
        fill_circle(f, 16, 34, 5, c.wood_dark);
        fill_circle(f, 40, 34, 5, c.wood_dark);
        // The arm's tip is at y = 4 for swing 1 and at y = 16 for swing -1, while its foot stays
        // at (28, 26).
        draw_thick_line(f, 28, 26, 28 + 18 * dx, 10 - 6 * swing, 3, c.wood_dark);
        player_ellipse(f, 28, 26, 6, 3, 4);
        outline(f, c.ink);
        return f;
    }
    if (style == "missile") {
        Slp_Frame f(24, 24, 12, 12);
        // The shaft reaches 9 pixels either way from the frame's middle, so all facings turn about
        // the same point. This branch returns without shadow or outline.
        draw_thick_line(f, 12 - 9 * dx, 12 - 9 * dy, 12 + 9 * dx, 12 + 9 * dy, 1.5, c.wood_dark);
        fill_circle(f, 12 + 9 * dx, 12 + 9 * dy, 1.5, c.steel);
        return f;
    }
    if (style == "animal") {
        Slp_Frame f(48, 40, 24, 30);
        shadow_ellipse(f, 26, 31, 16, 5);
        fill_circle(f, 24, 22, 8, c.wood);
        fill_circle(f, 24 + 10 * dx, 20 + 5 * dy, 5, c.wood);
        fill_circle(f, 24 - 9 * dx, 22 - 4 * dy, 6, c.wood);
        // leg is -1 and then 1, so the feet move in opposite directions: facing right at swing 1,
        // the front foot goes from x = 30 to 32 and the rear one from 18 to 16.
        for (int leg = -1; leg <= 1; leg += 2)
            draw_thick_line(f, 24 + 6 * leg * dx, 26, 24 + 6 * leg * dx + 2 * swing * leg, 31, 2,
                            c.wood_dark);
        fill_circle(f, 24 + 13 * dx, 19 + 6 * dy, 1, c.ink);
        outline(f, c.ink);
        return f;
    }
    // The five remaining styles share this body. A rider needs a taller frame, and base, the row
    // of the feet, must match the last constructor argument so that the figure stands on its
    // hotspot.
    const bool rider = style == "rider";
    Slp_Frame f(48, rider ? 60 : 52, 24, rider ? 50 : 44);
    const int base = rider ? 50 : 44;
    shadow_ellipse(f, 26, base, rider ? 16 : 9, rider ? 5 : 3);
    // Torso, head and hands are all placed from hip, so moving it moves the whole upper body. It
    // is 34 on foot and becomes 32 for a rider.
    int hip = base - 10;
    if (rider) {
        fill_circle(f, 24, base - 12, 9, c.wood);
        fill_circle(f, 24 + 11 * dx, base - 16 + 5 * dy, 5, c.wood);
        for (int leg = -1; leg <= 1; leg += 2)
            draw_thick_line(f, 24 + 7 * leg, base - 6, 24 + 7 * leg + 3 * swing * leg, base, 2, c.wood_dark);
        hip = base - 18;
    } else {
        // The feet spread to x = 19 and 29 at swing 1 and cross to 25 and 23 at swing -1.
        draw_thick_line(f, 22, hip, 22 - 3 * swing, base, 2.5, c.skin_dark);
        draw_thick_line(f, 26, hip, 26 + 3 * swing, base, 2.5, c.skin_dark);
    }
    const bool robe = style == "priest";
    // Painted after the legs so that it hides their upper ends. The robe's radius of 11 reaches 5
    // rows below the hip, halfway down the legs.
    player_ellipse(f, 24, hip - 6, robe ? 7 : 6, robe ? 11 : 9, 4);
    fill_circle(f, 24 + 1.5 * dx, hip - 18 + dy, 4.5, c.skin);
    // The hand, pushed out towards the facing. Every tool and weapon below starts from this point.
    const double hx = 24 + 8 * dx, hy = hip - 8 + 4 * dy;
    if (style == "worker") {
        // Handle and head both use 4 * swing, which keeps the head on the end of the handle.
        draw_thick_line(f, hx, hy + 6, hx + 4 * dx, hy - 8 + 4 * swing, 1.5, c.wood_dark);
        fill_rect(f, static_cast<int>(hx + 4 * dx) - 2, static_cast<int>(hy - 9 + 4 * swing), 5, 2,
                  c.steel_dark);
    } else if (style == "soldier" || rider) {
        draw_thick_line(f, hx, hy, hx + 10 * dx, hy - 10 + 5 * swing, 1.5, c.steel);
        // The shield shifts against dx, to the side away from the weapon.
        if (!rider) player_ellipse(f, 24 - 6 * dx, hip - 6, 4, 6, 6);
    } else if (style == "archer") {
        draw_ring(f, hx, hy - 2, 7, 1.2, c.wood);
        draw_thick_line(f, hx, hy - 9, hx, hy + 5, 0.8, c.white);
    } else if (robe) {
        draw_thick_line(f, hx, hy + 8, hx, hy - 14, 1.5, c.gold);
        fill_circle(f, hx, hy - 15, 2, c.gold);
    }
    outline(f, c.ink);
    return f;
}

// Builds a block from its two visible walls and a roof, centred on the hotspot. The flat styles
// farm and site return early and never reach the walls.
Slp_Frame draw_building(const std::string& style, const Inks& c, int size) {
    // The footprint diamond of size tiles (96 x 48 pixels per tile), and a block standing on it.
    const double hw = 48.0 * size, hh = 24.0 * size;
    // Pixels from the ground to the roof edge. A house of size 2 gets 30 + 28 = 58 and a wonder of
    // size 4 gets 30 + 56 + 40 = 126, while towers and walls keep one height at any size.
    int height = style == "wall"                      ? 28
                 : style == "tower"                   ? 90
                 : style == "farm" || style == "site" ? 4
                                                      : 30 + 14 * size;
    if (style == "wonder") height += 40;
    // A house of size 2 gets a frame of 194 by 178 with the hotspot at (97, 129), so the front
    // corner of its footprint, 48 lower, falls on the last row. The extra 24 rows make room for
    // the roof peak.
    const int w = static_cast<int>(2 * hw) + 2, h = static_cast<int>(2 * hh) + height + 24;
    Slp_Frame f(w, h, w / 2, h - static_cast<int>(hh) - 1);
    const double cx = w / 2.0, cy = f.hot_y;
    // The share of the footprint the block covers. A wall of size 1 reaches 9.6 pixels to each
    // side of the middle, where the footprint reaches 48.
    const double inset = style == "tower" ? 0.45 : style == "wall" ? 0.2 : 0.85;
    const double ix = hw * inset, iy = hh * inset;
    if (style == "farm" || style == "site") {
        fill_polygon(f, {{cx - hw, cy}, {cx, cy - hh}, {cx + hw, cy}, {cx, cy + hh}},
                     style == "farm" ? c.leaf_dark : c.wood);
        for (int k = 1; k < 6; ++k)
            draw_line(f, static_cast<int>(cx - hw + k * hw / 3),
                      static_cast<int>(cy - k * hh / 3 + hh / 3 - hh / 3),
                      static_cast<int>(cx + k * hw / 3 - hw / 3), static_cast<int>(cy + hh - k * hh / 3),
                      style == "farm" ? c.leaf : c.wood_dark);
        fill_rect(f, static_cast<int>(cx) - 3, static_cast<int>(cy) - 10, 6, 6, c.wood_dark);
        // A patch in the owner's colour just above the post, since nothing else on a flat style
        // shows the owner.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                f.set_player(static_cast<int>(cx) - 2 + x, static_cast<int>(cy) - 14 + y, 5);
        outline(f, c.ink);
        return f;
    }
    shadow_ellipse(f, cx + 6, cy + 2, ix + 6, iy + 4);
    // This choice sets the wall inks and also the roof: stone styles get a flat top, the others a
    // pitched one.
    const bool stone =
        style == "tower" || style == "wall" || style == "gate" || style == "wonder" || style == "temple";
    const uint8_t left = stone ? c.stone_dark : c.wood_dark, right = stone ? c.stone : c.wood;
    // The two walls share the front edge at x = cx. The left one takes the darker ink, so the
    // corner shows.
    fill_polygon(f, {{cx - ix, cy - height}, {cx, cy + iy - height}, {cx, cy + iy}, {cx - ix, cy}}, left);
    fill_polygon(f, {{cx, cy + iy - height}, {cx + ix, cy - height}, {cx + ix, cy}, {cx, cy + iy}}, right);
    // The roof: player colour for houses of the people, a plain top for stone works.
    const double top = cy - height;
    if (stone) {
        fill_polygon(f, {{cx - ix, top}, {cx, top - iy}, {cx + ix, top}, {cx, top + iy}}, c.stone);
        for (int k = -2; k <= 2; ++k)
            fill_rect(f, static_cast<int>(cx + k * ix / 3) - 2, static_cast<int>(top) - 4, 4, 5,
                      c.stone_dark);
        // A flat top has no face in the owner's colour, so this ellipse marks the owner on stone
        // styles.
        player_ellipse(f, cx, top - iy / 2 - 6, 4, 6, 5);
    } else {
        // The peak rises above the back corner of the walls, by 18 pixels at size 2. The slopes
        // overhang the side and front corners by 3 pixels.
        const double peak = top - iy - 10 - 4 * size;
        fill_polygon(f, {{cx - ix - 3, top}, {cx, peak}, {cx, top + iy + 3}}, c.roof);
        // The right face in the owner's colour: drawn with a marker index, then turned into player pixels.
        const uint8_t marker = 255;
        fill_polygon(f, {{cx, peak}, {cx + ix + 3, top}, {cx, top + iy + 3}}, marker);
        // fill_polygon takes a plain index, so the player pixels need this second pass. Rows
        // divisible by 6 get the darker shade 2, which reads as courses of tiles.
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if (f.kind_at(x, y) == Slp_Pixel::colour && f.index_at(x, y) == marker)
                    f.set_player(x, y, static_cast<uint8_t>(y % 6 == 0 ? 2 : 4));
    }
    // A door and a mark of the building's role.
    fill_rect(f, static_cast<int>(cx + ix / 3), static_cast<int>(cy + iy / 3 - 14), 6, 12, c.ink);
    // The mark goes on the left half, clear of the door on the right. Styles not named below, such
    // as house or wall, get no mark.
    const int mx = static_cast<int>(cx - ix / 2), my = static_cast<int>(cy - height / 2);
    if (style == "barracks") draw_thick_line(f, mx - 5, my + 5, mx + 5, my - 5, 1.5, c.steel);
    if (style == "range") draw_ring(f, mx, my, 5, 1.2, c.gold);
    if (style == "stable") fill_circle(f, mx, my, 4, c.wood);
    if (style == "mill") fill_circle(f, mx, my, 4, c.gold);
    if (style == "store") fill_rect(f, mx - 4, my - 3, 8, 6, c.steel_dark);
    if (style == "market") fill_circle(f, mx, my, 4, c.gold);
    if (style == "dock") fill_rect(f, mx - 5, my - 2, 10, 4, c.water);
    if (style == "temple") fill_circle(f, mx, my, 4, c.white);
    if (style == "workshop") draw_ring(f, mx, my, 5, 1.5, c.wood_dark);
    if (style == "centre") draw_text(f, mx - 2, my - 3, "C", c.gold);
    outline(f, c.ink);
    return f;
}

Slp_Frame draw_resource(const std::string& style, const Inks& c, int variant) {
    Slp_Frame f(64, 96, 32, 84);
    // Variants 0, 1 and 2 give -1, 0 and 1, then the cycle repeats.
    const double jitter = (variant % 3) - 1.0;
    if (style == "tree") {
        shadow_ellipse(f, 38, 84, 16, 6);
        draw_thick_line(f, 32, 84, 32 + jitter, 50, 4, c.wood_dark);
        // Odd variants lift the crown by 4 pixels. Combined with the three jitter steps this gives
        // 6 different trees before they repeat.
        fill_circle(f, 32 + jitter * 2, 40 - variant % 2 * 4, 17, c.leaf_dark);
        fill_circle(f, 28 + jitter * 2, 36 - variant % 2 * 4, 11, c.leaf);
    } else if (style == "metal") {
        shadow_ellipse(f, 36, 84, 22, 7);
        fill_polygon(f, {{12, 84}, {20, 66 - jitter * 2}, {34, 60}, {48, 68}, {54, 84}}, c.steel_dark);
        fill_polygon(f, {{22, 80}, {28, 68}, {38, 66}, {44, 78}}, c.steel);
    } else if (style == "nova") {
        shadow_ellipse(f, 36, 84, 20, 6);
        for (int k = 0; k < 4; ++k) {
            // Tips stand at y = 50, 56 or 62. Variant 0 gives 50, 56, 62, 50 from left to right,
            // and each further variant shifts the pattern by one crystal.
            const double x = 18 + 9 * k, tip = 50 + 6 * ((k + variant) % 3);
            fill_polygon(f, {{x - 5, 84}, {x, tip}, {x + 5, 84}}, k % 2 ? c.crystal : c.crystal_dark);
        }
    } else if (style == "bush") {
        shadow_ellipse(f, 34, 84, 16, 5);
        fill_circle(f, 32, 74, 12, c.leaf_dark);
        // The step of 7 modulo 9 scatters the berries: variant 0 puts them at y = 70, 77, 75, 73,
        // 71 and 78.
        for (int k = 0; k < 6; ++k)
            fill_circle(f, 24 + 3 * k, 70 + (k * 7 + variant) % 9, 1.6, c.berry);
    } else { // fish: a school under the water's surface
        for (int k = 0; k < 3; ++k) {
            // Neighbouring fish differ by 5 rows, and the next variant swaps high and low, so
            // there are two distinct pictures.
            const double x = 20 + 12 * k, y = 72 + 5 * ((k + variant) % 2);
            fill_polygon(f, {{x - 7, y}, {x, y - 3}, {x + 5, y}, {x, y + 3}}, c.water);
            fill_polygon(f, {{x - 7, y}, {x - 10, y - 3}, {x - 10, y + 3}}, c.water);
        }
    }
    outline(f, c.ink);
    return f;
}

} // namespace

// Frames are appended and earlier contents of the list stay. Each generator checks its arguments
// before drawing, so a refused call adds no frame; error is written only on failure.
bool make_object_picture(const std::string& generator, const std::vector<std::string>& args,
                         const Palette& palette, std::vector<Slp_Frame>& frames, std::string& error) {
    const Inks inks(palette);
    // A new style needs an entry here as well as drawing code. A listed name without its own
    // branch would fall through to the default shape: the walking body, the plain block or the
    // fish.
    static const std::vector<std::string> figures = {"worker", "soldier", "archer", "rider",  "priest",
                                                     "siege",  "ship",    "animal", "missile"};
    static const std::vector<std::string> buildings = {
        "centre", "house", "barracks", "range",  "stable", "workshop", "dock",   "mill", "store",
        "tower",  "wall",  "gate",     "temple", "market", "farm",     "wonder", "site"};
    static const std::vector<std::string> resources = {"tree", "metal", "nova", "bush", "fish"};
    auto known = [](const std::vector<std::string>& list, const std::string& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    int a = 0, b = 0;
    if (generator == "figure") {
        // The order matters: the size test guards the indexing, and the angle count must be parsed
        // before its multiple of 4 is tested.
        if (args.size() != 3 || !known(figures, args[0]) || !parse_number(args[1], a, 1, 64) ||
            (a != 1 && a % 4 != 0) || !parse_number(args[2], b, 1, 32)) {
            error = "figure takes a style, an angle count (1 or a multiple of 4) and a frame count";
            return false;
        }
        // Stored facings as the sprites expect them: N/4 to (N>>2)+(N>>1) for mirrored sprites.
        const int first = a == 1 ? 0 : a >> 2, last = a == 1 ? 0 : (a >> 2) + (a >> 1);
        // For 8 angles this runs from 2 to 6, five facings from down the screen through left to
        // up. With 3 frames each that stores 15 pictures, all frames of one facing together.
        for (int facing = first; facing <= last; ++facing) {
            const double angle = a == 1 ? 0.0 : 2 * pi * facing / a;
            for (int frame = 0; frame < b; ++frame)
                frames.push_back(
                    draw_figure(args[0], inks, std::cos(angle), std::sin(angle), double(frame) / b));
        }
        return true;
    }
    if (generator == "building") {
        if (args.size() != 2 || !known(buildings, args[0]) || !parse_number(args[1], a, 1, 5)) {
            error = "building takes a style and a size of 1 to 5 tiles";
            return false;
        }
        frames.push_back(draw_building(args[0], inks, a));
        return true;
    }
    if (generator == "dust") {
        if (args.size() != 1 || !parse_number(args[0], a, 1, 16)) {
            error = "dust takes a frame count of 1 to 16";
            return false;
        }
        // A puff of three grey blobs that spreads and thins frame by frame.
        for (int v = 0; v < a; ++v) {
            Slp_Frame f(24, 16, 12, 10);
            // With 4 frames the radius goes 2, 2.75, 3.5, 4.25; it never reaches 5.
            const double r = 2.0 + 3.0 * v / a;
            const uint8_t ink = v * 2 < a ? inks.stone : inks.stone_dark;
            fill_circle(f, 12, 9, r, ink);
            // The side blobs vanish in the last third. With 4 frames, frames 0 to 2 have them and
            // frame 3 keeps only the middle one.
            if (v * 3 < a * 2) {
                fill_circle(f, 12 - r, 10, r * 0.6, ink);
                fill_circle(f, 12 + r, 10, r * 0.6, ink);
            }
            frames.push_back(f);
        }
        return true;
    }
    if (generator == "resource") {
        if (args.size() != 2 || !known(resources, args[0]) || !parse_number(args[1], a, 1, 32)) {
            error = "resource takes a style and a variant count";
            return false;
        }
        for (int v = 0; v < a; ++v)
            frames.push_back(draw_resource(args[0], inks, v));
        return true;
    }
    error = "unknown picture generator \"" + generator + "\"";
    return false;
}
