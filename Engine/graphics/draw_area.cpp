/*
 * Keeps an 8-bit surface, its row table and its clip spans in step, and fills or copies rectangles
 * in it. init ties the area to a draw system and calls set_size, which prepares the surface and
 * resets the clip, so it has to come before drawing. lock publishes the memory address in pixels
 * and refreshes the row table, through which the memory functions at the end find their rows; a
 * lock and a device context exclude each other. set_clip writes the clip rectangle and the span
 * list together, and copy_to cuts against the destination's rectangle.
 */
#include "Engine/graphics/draw_area.h"

#include "Engine/graphics/draw_system.h"

#include <algorithm>
#include <cstring>

int VOK_Draw_Area::use_memory_fill = 0;

VOK_Draw_Area::VOK_Draw_Area(const char* name_in, int system_memory_in) : system_memory(system_memory_in) {
    if (name_in) name = name_in;
}

// An owned surface is destroyed only after this body ends, so the device context and the lock can
// still be handed back through surface here.
VOK_Draw_Area::~VOK_Draw_Area() {
    if (dc && surface) surface->release_dc(dc);
    if (pixels && surface) surface->unlock();
    if (system && linked_) system->unlink_area(this);
}

int VOK_Draw_Area::init(VOK_Draw_System* system_in, int w, int h, int extra, int primary_in) {
    if (!system_in) return 0;
    system = system_in;
    primary = primary_in;
    window = system->window;
    // A repeated init sets the size again but does not link the area a second time, which matches
    // the single unlink in the destructor.
    if (!linked_) {
        system->link_area(this);
        linked_ = true;
    }
    set_size(w, h, extra);
    return 1;
}

// Gives each row one interval from 0 to width - 1, both ends included. The assignment frees the
// previous list, so active_spans has to be pointed at the new one.
void VOK_Draw_Area::new_own_spans() {
    own_spans = std::make_unique<VOK_Span_List>(width, height);
    for (int row = 0; row < height; ++row)
        own_spans->add_span(0, width - 1, row);
    active_spans = own_spans.get();
}

// Makes a new surface only when the size differs or there is none yet; a zero width or height
// leaves the present size and surface alone. A primary area borrows the system's surface and only
// records the new size.
void VOK_Draw_Area::set_size(int w, int h, int extra) {
    if (system && primary) surface = system->primary_surface; // the primary surface may have been made anew
    if (system && system->direct_draw && w != 0 && h != 0 && (w != width || h != height || !surface)) {
        w = std::max(w, 1);
        h = std::max(h, 1);
        // The lock has to end while the old surface still exists, or pixels would go on pointing
        // into its memory.
        if (pixels) unlock("VOK_Draw_Area::set_size");
        // The ten spare rows lie half above and half below the picture: with h = 100 the surface
        // has 110 rows, and row 0 of the table is surface row 5.
        const int rows = extra ? h + 10 : h;
        extra_rows = extra;
        width = w;
        height = h;
        bitmap_info.header.width = w;
        bitmap_info.header.height = -rows;
        if (!primary) {
            if (dc && surface) surface->release_dc(dc);
            dc = nullptr;
            owned_surface_.reset();
            surface = nullptr;
            pitch = 0;
            in_video_memory = 0;
            owned_surface_.reset(plat_surface::create(w, rows));
            surface = owned_surface_.get();
            if (surface) {
                pitch = surface->pitch();
                bitmap_info.header.width = pitch;
                in_video_memory = 0; // every surface lives in system memory here
                // pixels is null here, so the table is only sized and filled with nulls. The next
                // lock then finds a different address and fills it, even if the new surface
                // happens to get the old one's memory.
                table_pixels = nullptr;
                rebuild_row_table();
                surface->fill(nullptr, 0);
                surface->set_colour_key(static_cast<uint8_t>(colour_key), static_cast<uint8_t>(colour_key));
            }
        }
        // Null means the whole area, so this has to follow the assignment of width and height.
        set_clip_rect(nullptr);
        clear(nullptr, 0);
    }
    new_own_spans();
}

// Returns 0 when nothing needs doing, 1 when the display mode no longer matches the system's size
// or 8 bits, 2 when a lost surface was restored, and 3 when there is no surface or the restore
// failed. After a 2 the surface holds only index 0, so its picture has to be drawn again.
int VOK_Draw_Area::check_surface() {
    if (!system || system->mode != VOK_Draw_System::mode_direct_draw) return 0;
    if (!surface) return 3;
    if (!surface->is_lost()) return 0;
    int w = 0, h = 0, bits = 0;
    if (system->direct_draw && system->direct_draw->get_display_mode(&w, &h, &bits) == DD_OK &&
        (w != system->width || h != system->height || bits != 8))
        return 1;
    if (surface->restore() != DD_OK) return 3;
    surface->fill(nullptr, 0);
    restored = 1;
    return 2;
}

// A nested call returns the address already held. Null means no surface, a device context still
// out, or a failed surface lock.
uint8_t* VOK_Draw_Area::lock(const char*, int) {
    if (!surface) return nullptr;
    if (pixels) return pixels;
    if (dc) return nullptr;
    uint8_t* p = surface->lock();
    if (!p) return nullptr;
    pixels = p;
    pitch = surface->pitch();
    bitmap_info.header.width = pitch;
    in_video_memory = 0;
    // Rows are computed from pixels and pitch, so both are set first. An unchanged address keeps
    // the table as it is.
    if (pixels != table_pixels) rebuild_row_table();
    return pixels;
}

// The row table keeps its old addresses, so active_rows may be used only between lock and unlock.
void VOK_Draw_Area::unlock(const char*) {
    if (pixels) {
        if (surface) surface->unlock();
        pixels = nullptr;
    }
}

// Repeated calls return the same context without counting, so one release_dc ends them all.
HDC VOK_Draw_Area::get_dc(const char*) {
    if (!surface || pixels) return nullptr;
    if (dc) return dc;
    dc = surface->get_dc();
    return dc;
}

void VOK_Draw_Area::release_dc(const char*) {
    if (dc && surface) surface->release_dc(dc);
    dc = nullptr;
}

int VOK_Draw_Area::clear(const RECT* rect, int index) {
    if (use_memory_fill) {
        PtrClear(this, rect, index);
        return 0;
    }
    if (!surface) return 0;
    DD_Result r;
    if (rect) {
        // The surface takes exclusive right and bottom edges: 0 to 9 becomes 0 to 10 and still
        // covers ten pixels.
        const RECT ex{rect->left, rect->top, rect->right + 1, rect->bottom + 1};
        r = surface->fill(&ex, static_cast<uint8_t>(index));
    } else {
        r = surface->fill(nullptr, static_cast<uint8_t>(index));
    }
    return r == DD_OK ? 0 : VOK_Draw_System::error_message_id(r);
}

void VOK_Draw_Area::rebuild_row_table() {
    if (row_allocation.size() != static_cast<size_t>(std::max(height, 0)))
        row_allocation.assign(static_cast<size_t>(std::max(height, 0)), nullptr);
    active_rows = row_allocation.data();
    uint8_t* base = pixels ? pixels + (extra_rows ? 5 * pitch : 0) : nullptr;
    for (int y = 0; y < height; ++y)
        row_allocation[static_cast<size_t>(y)] = base ? base + static_cast<ptrdiff_t>(y) * pitch : nullptr;
    // Rotated rows hold addresses from the old table and have to be derived again; this also makes
    // them active once more.
    if (!rotated_rows.empty()) set_row_origin(origin_x, origin_y);
    table_pixels = pixels;
}

// Makes entry i stand for row (y + i) modulo height, moved right by x bytes. With height 100 and y
// = 98, entries 0 and 1 are rows 98 and 99, and entry 2 is row 0. On an unlocked area the entries
// may be null until the next lock rebuilds them.
void VOK_Draw_Area::set_row_origin(int x, int y) {
    if (!extra_rows || height <= 0 || x < 0 || y < 0) return;
    if (row_allocation.size() != static_cast<size_t>(height)) return;
    rotated_rows.assign(static_cast<size_t>(height), nullptr);
    for (int i = 0; i < height; ++i) {
        uint8_t* row = row_allocation[static_cast<size_t>((static_cast<int64_t>(y) + i) % height)];
        rotated_rows[static_cast<size_t>(i)] = row ? row + x : nullptr;
    }
    origin_x = x;
    origin_y = y;
    active_rows = rotated_rows.data();
}

// Clamps each edge into the area, then puts the edges in order. A rectangle wholly outside becomes
// a strip at the border, not an empty one: at width 100, x from 150 to 200 becomes 99 to 99.
void VOK_Draw_Area::set_clip_rect(const RECT* rect) {
    if (!rect) {
        set_clip(0, 0, width - 1, height - 1);
        return;
    }
    auto clampv = [](LONG v, LONG hi) { return std::max<LONG>(0, std::min<LONG>(v, hi)); };
    LONG l = clampv(rect->left, width - 1), r = clampv(rect->right, width - 1);
    LONG t = clampv(rect->top, height - 1), b = clampv(rect->bottom, height - 1);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    set_clip(l, t, r, b);
}

void VOK_Draw_Area::set_clip(int left, int top, int right, int bottom) {
    clip_rect = RECT{left, top, right, bottom};
    if (!own_spans || own_spans->rows != height) own_spans = std::make_unique<VOK_Span_List>(width, height);
    own_spans->reset();
    own_spans->set_clip(left, top, right, bottom);
    // Only the rows are limited to the span list; clip_rect keeps the edges as given, so direct
    // callers must pass edges inside the area.
    const int first = std::max(top, 0);
    const int last = std::min(bottom, own_spans->rows - 1);
    for (int row = first; row <= last; ++row)
        own_spans->add_span(left, right, row);
    active_spans = own_spans.get();
}

// Works with exclusive right and bottom edges, and makes every cut to source and destination
// alike, so both stay the same size and the blit does not scale.
void VOK_Draw_Area::copy_to(VOK_Draw_Area* dest, int x, int y, const RECT* src_rect, int use_key) {
    if (!dest || !surface || !dest->surface) return;
    RECT s = src_rect ? *src_rect : RECT{0, 0, width - 1, height - 1};
    s.right += 1;
    s.bottom += 1;
    RECT d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
    if (s.left < 0) {
        // Subtracting a negative edge moves the destination right: s.left = -3 with x = 10 gives
        // d.left = 13 and s.left = 0.
        d.left -= s.left;
        s.left = 0;
    }
    if (s.top < 0) {
        d.top -= s.top;
        s.top = 0;
    }
    if (s.right > width) {
        d.right -= s.right - width;
        s.right = width;
    }
    if (s.bottom > height) {
        d.bottom -= s.bottom - height;
        s.bottom = height;
    }
    const RECT& c = dest->clip_rect;
    // Continuing with d.left = 13, a clip starting at 20 skips seven source columns, so s.left
    // becomes 7.
    if (d.left < c.left) {
        s.left += c.left - d.left;
        d.left = c.left;
    }
    if (d.top < c.top) {
        s.top += c.top - d.top;
        d.top = c.top;
    }
    if (d.right > c.right + 1) {
        s.right -= d.right - (c.right + 1);
        d.right = c.right + 1;
    }
    if (d.bottom > c.bottom + 1) {
        s.bottom -= d.bottom - (c.bottom + 1);
        d.bottom = c.bottom + 1;
    }
    if (s.right <= s.left || s.bottom <= s.top || d.right <= d.left || d.bottom <= d.top) return;
    dest->surface->blt(&d, surface, &s, colour_key_on && use_key);
}

void VOK_Draw_Area::set_colour_key(int enable, int index) {
    if (enable) {
        colour_key = index & 0xFF;
        colour_key_on = 1;
        if (surface)
            surface->set_colour_key(static_cast<uint8_t>(colour_key), static_cast<uint8_t>(colour_key));
    } else {
        // The surface keeps its old key; copy_to checks colour_key_on and so stops asking for a
        // keyed blit.
        colour_key = 255;
        colour_key_on = 0;
    }
}

void VOK_Draw_Area::get_palette(PALETTEENTRY out[256]) const {
    if (system)
        std::memcpy(out, system->palette_entries, sizeof(PALETTEENTRY) * 256);
    else
        std::memset(out, 0, sizeof(PALETTEENTRY) * 256);
}

void VOK_Draw_Area::set_palette(const PALETTEENTRY entries[256]) {
    PALETTEENTRY e[256];
    std::memcpy(e, entries, sizeof e);
    e[0] = PALETTEENTRY{0, 0, 0, 0};
    e[255] = PALETTEENTRY{255, 255, 255, 0};
    if (system) system->set_palette_entries(0, 256, e);
}

// ---------------------------------------------------------------- memory operations

void PtrClear(VOK_Draw_Area* area, const RECT* rect, int index) {
    if (!area) return;
    RECT r = rect ? *rect : RECT{0, 0, area->width - 1, area->height - 1};
    // Rectangles wholly outside have to go before the clamping: at width 100, a left edge of 120
    // would give a negative width, which turns into a huge size_t.
    if (r.right < 0 || r.bottom < 0 || r.left >= area->width || r.top >= area->height || r.right < r.left ||
        r.bottom < r.top)
        return;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, area->width - 1);
    r.bottom = std::min<LONG>(r.bottom, area->height - 1);
    if (!area->lock("PtrClear", 1)) return;
    const size_t n = static_cast<size_t>(r.right - r.left + 1);
    for (LONG y = r.top; y <= r.bottom; ++y)
        std::memset(area->active_rows[y] + r.left, index, n);
    // Locks are not counted, so an area the caller had locked comes back unlocked.
    area->unlock("PtrClear");
}

void PtrSpanCopy(VOK_Draw_Area* source, VOK_Draw_Area* dest, int x, int y, const RECT* src_rect,
                 VOK_Span_Node* const* span_heads) {
    if (!source || !dest || !src_rect || !span_heads || !source->pixels) return;
    const RECT& r = *src_rect;
    // A source rectangle that is not wholly inside its area is refused, not cut; at the
    // destination, only the start point has to be inside.
    if (r.left < 0 || r.left > r.right || r.right >= source->width || r.top < 0 || r.top > r.bottom ||
        r.bottom >= source->height || x < 0 || x >= dest->width || y < 0 || y >= dest->height)
        return;
    int rows = r.bottom - r.top + 1;
    rows = std::min(rows, dest->height - y);
    if (!dest->lock("PtrSpanCopy", 1)) return;
    for (int k = 0; k < rows; ++k) {
        const uint8_t* s = source->active_rows[r.top + k];
        uint8_t* d = dest->active_rows[y + k];
        for (const VOK_Span_Node* n = span_heads[r.top + k]; n; n = n->next) {
            // Keep the interval inside both rows.
            int x1 = std::max(n->first_x, 0);
            // Intervals count from the rectangle's left edge. With source width 64, r.left = 10,
            // destination width 100 and x = 60, the limits are 53 and 39, so an interval ending at
            // 50 is copied up to 39.
            int x2 = std::min({n->last_x, source->width - 1 - static_cast<int>(r.left), dest->width - 1 - x});
            if (x2 < x1) continue;
            std::memcpy(d + x + x1, s + r.left + x1, static_cast<size_t>(x2 - x1 + 1));
        }
    }
}

void OverlayMemCopy(VOK_Draw_Area* area, const RECT* src_rect, const RECT* dst_rect, int dx, int dy,
                    int x_offset, int y_offset) {
    if (!area || !src_rect || !dst_rect || (dx == 0 && dy == 0)) return;
    if (!area->lock("OverlayMemCopy", 1)) return;
    const RECT& s = *src_rect;
    const RECT& d = *dst_rect;
    const int rows = s.bottom - s.top + 1;
    const int sx = s.left + x_offset, dxp = d.left + x_offset;
    // Exactly the rectangle's width, kept inside the area at both ends.
    int w = s.right - s.left + 1;
    w = std::min({w, area->width - sx, area->width - dxp});
    if (rows > 0 && w > 0 && sx >= 0 && dxp >= 0) {
        for (int k = 0; k < rows; ++k) {
            int sy, ty;
            // Rows that move down have to be copied from the bottom up, or a row would be
            // overwritten before it is read. Moving rows 0 to 9 to 2 to 11 copies 9 to 11 first
            // and 7 to 9 later. The other order serves moves up.
            if (dy < 0) {
                sy = s.bottom + y_offset - k;
                ty = d.bottom + y_offset - k;
            } else {
                sy = s.top + y_offset + k;
                ty = d.top + y_offset + k;
            }
            // A row outside the area is skipped by itself and the rest still move. memmove is
            // needed because source and target can overlap within one row.
            if (sy < 0 || sy >= area->height || ty < 0 || ty >= area->height) continue;
            std::memmove(area->active_rows[ty] + dxp, area->active_rows[sy] + sx, static_cast<size_t>(w));
        }
    }
    area->unlock("OverlayMemCopy");
}
