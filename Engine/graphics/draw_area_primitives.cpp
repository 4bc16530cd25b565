// Software drawing on a locked draw area: pixels, runs, lines, rectangles, bevels, the remap of a
// rectangle and translucent blending. Everything clips against the clip rectangle and does
// nothing while the area is not locked.
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/graphics/span_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

// Finds the byte from pixels and pitch, not from active_rows, so a row origin has no effect. The
// clip rectangle is the only bounds check and has to lie inside the surface.
void VOK_Draw_Area::set_pixel(int x, int y, int index) {
    if (!pixels) return;
    if (x >= clip_rect.left && x <= clip_rect.right && y >= clip_rect.top && y <= clip_rect.bottom)
        pixels[static_cast<ptrdiff_t>(y) * pitch + x] = static_cast<uint8_t>(index);
}

void VOK_Draw_Area::draw_hline(int x, int y, int length, int index) {
    if (!pixels || y < clip_rect.top || y > clip_rect.bottom || x > clip_rect.right) return;
    // 64-bit ends: far-off coordinates must not wrap into the area.
    int64_t from = x, to = static_cast<int64_t>(x) + length - 1;
    // A run from x = -5 with length 10 ends at 4; with the clip starting at 0, the five pixels 0
    // to 4 remain.
    from = std::max<int64_t>(from, clip_rect.left);
    to = std::min<int64_t>(to, clip_rect.right);
    // This also catches a zero or negative length, which the bevels pass for small boxes; memset
    // would take the difference as a huge count.
    if (to < from) return;
    std::memset(pixels + static_cast<ptrdiff_t>(y) * pitch + from, index, static_cast<size_t>(to - from + 1));
}

void VOK_Draw_Area::draw_vline(int x, int y, int length, int index) {
    if (!pixels || x < clip_rect.left || x > clip_rect.right || y > clip_rect.bottom) return;
    int64_t from = y, to = static_cast<int64_t>(y) + length - 1;
    // The start is clamped before the address is computed, so p begins on the first visible row.
    // An empty range simply ends the loop at once.
    from = std::max<int64_t>(from, clip_rect.top);
    to = std::min<int64_t>(to, clip_rect.bottom);
    uint8_t* p = pixels + static_cast<ptrdiff_t>(from) * pitch + x;
    for (int64_t i = from; i <= to; ++i, p += pitch)
        *p = static_cast<uint8_t>(index);
}

// Takes two opposite corners in any order, both included in the fill.
void VOK_Draw_Area::fill_rect(int x1, int y1, int x2, int y2, int index) {
    if (!pixels) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 < clip_rect.left || x1 > clip_rect.right || y2 < clip_rect.top || y1 > clip_rect.bottom) return;
    x1 = std::max<int>(x1, clip_rect.left);
    x2 = std::min<int>(x2, clip_rect.right);
    y1 = std::max<int>(y1, clip_rect.top);
    y2 = std::min<int>(y2, clip_rect.bottom);
    // After the rejection above, this can only hold when the clip rectangle itself has its left
    // edge beyond its right one.
    if (x2 < x1) return;
    for (int y = y1; y <= y2; ++y)
        std::memset(pixels + static_cast<ptrdiff_t>(y) * pitch + x1, index, static_cast<size_t>(x2 - x1 + 1));
}

// All four edges run their full length, so the corners are written twice with the same index and
// the drawing order does not matter.
void VOK_Draw_Area::draw_frame(int x1, int y1, int x2, int y2, int index) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (w < 1 || h < 1) return;
    draw_hline(x1, y1, w, index);
    draw_hline(x1, y2, w, index);
    draw_vline(x1, y1, h, index);
    draw_vline(x2, y1, h, index);
}

// Draws one horizontal run per row, from the upper end to the lower. Vertical and horizontal lines
// go to the run functions, which clip them properly.
void VOK_Draw_Area::draw_line(int x1, int y1, int x2, int y2, int index) {
    if (!pixels) return;
    if (x1 == x2) {
        draw_vline(x1, std::min(y1, y2), std::abs(y2 - y1) + 1, index);
        return;
    }
    if (y1 == y2) {
        draw_hline(std::min(x1, x2), y1, std::abs(x2 - x1) + 1, index);
        return;
    }
    // The ends are clamped into the clip rectangle (the line is clamped, not clipped).
    auto clampv = [](int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); };
    // Clamping an end can change the slope: with a clip of 0 to 99 both ways, a line from (0, 0)
    // to (199, 99) is drawn as a diagonal to (99, 99). If both ends land on the same row, n is 1
    // and a single run covers the whole width.
    x1 = clampv(x1, clip_rect.left, clip_rect.right);
    x2 = clampv(x2, clip_rect.left, clip_rect.right);
    y1 = clampv(y1, clip_rect.top, clip_rect.bottom);
    y2 = clampv(y2, clip_rect.top, clip_rect.bottom);
    // The loop only counts rows downwards, so the ends are swapped as pairs to keep the line the
    // same.
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int w = std::abs(x2 - x1) + 1;
    const int n = y2 - y1 + 1;
    float step = static_cast<float>(w) / static_cast<float>(n);
    if (x2 < x1) step = -step;
    // Ten columns over four rows give a step of 2.5 and a run of 3: from x = 0 the runs are 0-2,
    // 2-4, 5-7 and 7-9. A steep line rounds to 0, and the minimum of 1 keeps a pixel on every row.
    const int run = std::max(1, static_cast<int>(std::lround(static_cast<double>(w) / n)));
    float acc = 0.0f;
    for (int k = 0; k < n; ++k) {
        // A line running left fills each run leftwards from its point, so that it mirrors the same
        // line running right and never reaches past its own ends.
        const int at = x1 + static_cast<int>(acc);
        // The cast cuts towards zero, which suits the mirroring: the same line from 9 to 0 gives
        // 7-9, 5-7, 2-4 and 0-2.
        draw_hline(x2 < x1 ? at - run + 1 : at, y1 + k, run, index);
        acc += step;
    }
}

namespace {
// A rectangle with ordered, inclusive corners; w and h count both ends, so x from 3 to 7 has w =
// 5.
struct Box {
    int x1, y1, x2, y2, w, h;
};
bool order_box(int x1, int y1, int x2, int y2, Box& b) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    b = Box{x1, y1, x2, y2, x2 - x1 + 1, y2 - y1 + 1};
    return b.w >= 1 && b.h >= 1;
}

// The rings of the deeper bevels, ring 0 outermost: a light ring runs along the top and the right
// edge, a dark ring along the bottom and the left edge. A flush light ring starts its top edge at
// the ring's own corner (the alternative bevels' innermost light ring).
void light_ring(VOK_Draw_Area& a, const Box& r, int k, int colour) {
    // On a box from 0 to 9 both ways, ring 0 covers x 1-9 on the top row and y 1-8 in the right
    // column. The top left and bottom right corners are left to dark_ring, so the two never touch
    // the same pixel.
    a.draw_hline(r.x1 + 1 + k, r.y1 + k, r.w - 1 - 2 * k, colour);
    a.draw_vline(r.x2 - k, r.y1 + 1 + k, r.h - 2 - 2 * k, colour);
}
// Has no dark ring beside it, so it takes both shared corners: on the same box, ring 1 covers x
// 1-8 on row 1 and y 2-8 in column 8.
void flush_light_ring(VOK_Draw_Area& a, const Box& r, int k, int colour) {
    a.draw_hline(r.x1 + k, r.y1 + k, r.w - 2 * k, colour);
    a.draw_vline(r.x2 - k, r.y1 + 1 + k, r.h - 1 - 2 * k, colour);
}
// On the same box, ring 0 covers all of the bottom row and y 0-8 in the left column. Each further
// ring moves in by one pixel and loses two in length.
void dark_ring(VOK_Draw_Area& a, const Box& r, int k, int colour) {
    a.draw_hline(r.x1 + k, r.y2 - k, r.w - 2 * k, colour);
    a.draw_vline(r.x1 + k, r.y1 + k, r.h - 1 - 2 * k, colour);
}
} // namespace

void VOK_Draw_Area::draw_bevel(int x1, int y1, int x2, int y2, int a, int b) {
    Box r;
    if (!order_box(x1, y1, x2, y2, r)) return;
    draw_hline(r.x1 + 1, r.y1, r.w - 1, a);
    draw_vline(r.x2, r.y1 + 1, r.h - 1, a);
    // This has to come last: the right edge above runs down into the bottom right corner, which
    // the dark ring then takes over.
    dark_ring(*this, r, 0, b);
}

// Puts a on the top and left edges and b on the bottom and right ones. The top right corner gets
// a, the bottom left corner b.
void VOK_Draw_Area::draw_bevel_reversed(int x1, int y1, int x2, int y2, int a, int b) {
    Box r;
    if (!order_box(x1, y1, x2, y2, r)) return;
    draw_hline(r.x1 + 1, r.y1, r.w - 1, a);
    draw_vline(r.x1, r.y1, r.h - 1, a);
    draw_hline(r.x1, r.y2, r.w, b);
    draw_vline(r.x2, r.y1 + 1, r.h - 1, b);
}

// The light colours are passed from the outside in, the dark ones from the inside out: l1 and d1
// form ring 0, l2 and d2 ring 1.
void VOK_Draw_Area::draw_bevel2(int x1, int y1, int x2, int y2, int l1, int l2, int d2, int d1) {
    Box r;
    if (!order_box(x1, y1, x2, y2, r)) return;
    light_ring(*this, r, 0, l1);
    light_ring(*this, r, 1, l2);
    dark_ring(*this, r, 0, d1);
    dark_ring(*this, r, 1, d2);
}

// The unnamed colour is ignored. No inner dark ring is drawn, so the pixels along the inner left
// and bottom edges keep their content, apart from the corners the flush ring takes.
void VOK_Draw_Area::draw_bevel2_alt(int x1, int y1, int x2, int y2, int l1, int l2, int, int d1) {
    Box r;
    if (!order_box(x1, y1, x2, y2, r)) return;
    light_ring(*this, r, 0, l1);
    flush_light_ring(*this, r, 1, l2);
    dark_ring(*this, r, 0, d1);
}

// Three rings in the same argument order as draw_bevel2. In a box too small for an inner ring, the
// lengths fall to zero or below and the run functions draw nothing.
void VOK_Draw_Area::draw_bevel3(int x1, int y1, int x2, int y2, int l1, int l2, int l3, int d3, int d2,
                                int d1) {
    Box r;
    if (!order_box(x1, y1, x2, y2, r)) return;
    light_ring(*this, r, 0, l1);
    light_ring(*this, r, 1, l2);
    light_ring(*this, r, 2, l3);
    dark_ring(*this, r, 0, d1);
    dark_ring(*this, r, 1, d2);
    dark_ring(*this, r, 2, d3);
}

// As in draw_bevel2_alt, the innermost dark colour is ignored, and ring 2 is the flush one.
void VOK_Draw_Area::draw_bevel3_alt(int x1, int y1, int x2, int y2, int l1, int l2, int l3, int, int d2,
                                    int d1) {
    Box r;
    if (!order_box(x1, y1, x2, y2, r)) return;
    light_ring(*this, r, 0, l1);
    light_ring(*this, r, 1, l2);
    flush_light_ring(*this, r, 2, l3);
    dark_ring(*this, r, 0, d1);
    dark_ring(*this, r, 1, d2);
}

// Replaces each pixel with the table's entry for it, in place, so a second call maps the already
// mapped values again. The table is borrowed, not owned, and has to outlive its use here.
void VOK_Draw_Area::remap_rect(int x1, int y1, int x2, int y2) {
    if (!pixels || !remap_table || !remap_table->table) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max({x1, static_cast<int>(clip_rect.left), 0});
    y1 = std::max({y1, static_cast<int>(clip_rect.top), 0});
    x2 = std::min({x2, static_cast<int>(clip_rect.right), width - 1});
    y2 = std::min({y2, static_cast<int>(clip_rect.bottom), height - 1});
    const uint8_t* t = remap_table->table;
    for (int y = y1; y <= y2; ++y) {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = x1; x <= x2; ++x)
            p[x] = t[p[x]];
    }
}

// ---------------------------------------------------------------- translucency

void VOK_Draw_Area::build_translucency_tables() {
    // Each level is a table of 256 by 256 bytes, 1,310,720 bytes in all. Without a system they
    // remain zero.
    blend_tables.assign(static_cast<size_t>(20) * 65536, 0);
    if (!system) return;
    const PALETTEENTRY* pal = system->palette_entries;
    for (int k = 0; k < 20; ++k) {
        // Level k takes 5k percent of colour i and the rest of colour j. At level 5, reds of 200
        // and 100 give (25 * 200 + 75 * 100) / 100 = 125. Level 0 is purely j, and level 19 still
        // keeps 5 percent of it.
        const int a = 5 * k, b = 100 - 5 * k;
        uint8_t* level = blend_tables.data() + static_cast<size_t>(k) * 65536;
        for (int i = 0; i < 256; ++i) {
            for (int j = 0; j < 256; ++j) {
                const int r = (a * pal[i].peRed + b * pal[j].peRed) / 100;
                const int g = (a * pal[i].peGreen + b * pal[j].peGreen) / 100;
                const int bl = (a * pal[i].peBlue + b * pal[j].peBlue) / 100;
                // The result is an index into the palette as it is now, so a changed palette needs
                // a new build.
                level[i * 256 + j] = static_cast<uint8_t>(system->find_nearest_colour(r, g, bl));
            }
        }
    }
}

// Blends a over b into scratch at the source coordinates, then copies that part of scratch to this
// area at (x, y). The old content of scratch inside the rectangle is lost.
void VOK_Draw_Area::draw_translucent(int x, int y, const RECT* rect, VOK_Draw_Area* a, VOK_Draw_Area* b,
                                     VOK_Draw_Area* scratch, int percentage) {
    if (!a || !b || !scratch) return;
    if (blend_tables.empty()) {
        // With neither tables nor a cache file name, a is copied without blending; with a name,
        // the tables are built once and written out.
        if (blend_file_name.empty()) {
            a->copy_to(this, x, y, rect, 1);
            return;
        }
        build_translucency_tables();
        write_translucency_tables();
    }
    RECT r = rect ? *rect : RECT{0, 0, a->width - 1, a->height - 1};
    if (r.left < 0) {
        x -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        y -= r.top;
        r.top = 0;
    }
    r.right = std::min<LONG>(r.right, width - 1);
    r.bottom = std::min<LONG>(r.bottom, height - 1);
    // What hangs over the left edge is cut from the source: x = -4 with r.left = 0 becomes x = 0
    // and r.left = 4.
    if (x < 0) {
        r.left -= x;
        x = 0;
    }
    if (y < 0) {
        r.top -= y;
        y = 0;
    }
    // Keeps the copy inside this area: with width 100, x = 90 and r.left = 4, the last source
    // column is 13, which leaves ten columns.
    r.right = std::min<LONG>(r.right, r.left + (width - 1 - x));
    r.bottom = std::min<LONG>(r.bottom, r.top + (height - 1 - y));
    // The three sources are read at the same coordinates: keep the rectangle inside each.
    for (const VOK_Draw_Area* s : {a, b, scratch}) {
        r.right = std::min<LONG>(r.right, s->width - 1);
        r.bottom = std::min<LONG>(r.bottom, s->height - 1);
    }
    if (r.left >= r.right || r.top >= r.bottom) return;

    // Callers pass 0 or more; anything else still picks a table that exists.
    const int level = std::clamp(percentage / 5, 0, 19);
    // All three locks are tried before any is checked, so a failure has to undo exactly those that
    // succeeded.
    const bool la = a->lock("VOK_Draw_Area::draw_translucent", 1) != nullptr;
    const bool lb = b->lock("VOK_Draw_Area::draw_translucent", 1) != nullptr;
    const bool ls = scratch->lock("VOK_Draw_Area::draw_translucent", 1) != nullptr;
    if (!(la && lb && ls)) {
        if (la) a->unlock("VOK_Draw_Area::draw_translucent");
        if (lb) b->unlock("VOK_Draw_Area::draw_translucent");
        if (ls) scratch->unlock("VOK_Draw_Area::draw_translucent");
        return;
    }
    const uint8_t* table = blend_table(level);
    for (LONG row = r.top; row <= r.bottom; ++row) {
        const uint8_t* pa = a->active_rows[row];
        const uint8_t* pb = b->active_rows[row];
        uint8_t* ps = scratch->active_rows[row];
        // The pixel of a picks the table row and that of b the entry in it, the same order in
        // which the tables were built.
        for (LONG col = r.left; col <= r.right; ++col)
            ps[col] = table[pa[col] * 256 + pb[col]];
    }
    // One area may serve as both a and b: the nested lock returns the same address, and the second
    // unlock finds nothing to do.
    a->unlock("VOK_Draw_Area::draw_translucent");
    b->unlock("VOK_Draw_Area::draw_translucent");
    scratch->unlock("VOK_Draw_Area::draw_translucent");
    // The blit works on surfaces and follows the unlocks. It uses the colour key of scratch, not
    // of a: if that key is on, blended pixels equal to it are skipped.
    scratch->copy_to(this, x, y, &r, 1);
}

// Uses no member of this area, so its lock and clip rectangle play no part; the renderer's target
// has to be set up beforehand.
void VOK_Draw_Area::draw_span_line(int x1, int y1, int x2, int y2, int index) {
    walk_span_line(x1, y1, x2, y2,
                   [index](int from, int to, int row) { VOK_SLP_Renderer::fill_span(from, to, row, index); });
}
