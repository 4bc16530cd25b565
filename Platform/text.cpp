/*
 * Implements a small set of GDI text calls with FreeType on 8-bit surfaces. A LOGFONT is resolved
 * to a font file, which is opened and scaled once; glyphs are turned into one-byte-per-pixel masks
 * on first use. Measuring and drawing share that glyph cache, so extents agree with the pen's
 * movement. Drawing locks the surface, cuts everything to the surface and the clip rectangle, and
 * writes palette indices found by nearest match. The FreeType library, the text palette and the
 * last font path are shared by all callers.
 */
#include "Platform/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

struct plat_region {
    RECT rect; // right and bottom exclusive
};

namespace {

struct Glyph {
    // Set on the first request, even if loading then fails.
    bool ready = false;
    int advance = 0;
    int left = 0, top = 0; // bitmap origin from the pen position and the baseline
    int width = 0, rows = 0;
    std::vector<uint8_t> bits; // one byte per pixel, 1 = ink
};

// Starts FreeType on the first call and keeps the result, so a failed start stays null and
// CreateFontIndirect returns null from then on.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

PALETTEENTRY text_palette[256];
bool text_palette_set = false;

// Accepts regular files only, but stat follows symbolic links, so a link to a font file counts.
bool file_exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Faces by their lower-case name without spaces. Windows faces that screens commonly name map to the
// DejaVu face of the same kind; anything unknown gets the sans face, so text always shows.
struct Face_Files {
    const char* key;
    const char* regular;
    const char* bold;
    const char* italic;
    const char* bold_italic;
};
constexpr Face_Files kSans{"dejavusans", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                           "DejaVuSans-BoldOblique.ttf"};
constexpr Face_Files kSerif{"dejavuserif", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf",
                            "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"};
constexpr Face_Files kMono{"dejavusansmono", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                           "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"};

// Compares names without case or spaces: "Times New Roman" becomes "timesnewroman" and gets the
// serif files. A null or empty name ends at the sans files.
const Face_Files& face_files(const char* face) {
    std::string key;
    for (const char* p = face ? face : ""; *p; ++p)
        if (*p != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (key == "dejavuserif" || key == "timesnewroman" || key == "times" || key == "serif" ||
        key == "georgia")
        return kSerif;
    if (key == "dejavusansmono" || key == "couriernew" || key == "courier" || key == "monospace" ||
        key == "lucidaconsole")
        return kMono;
    return kSans;
}

// Searched in this order. Each entry ends in a slash because the file name is appended directly.
const char* const kFontDirs[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/",
                                 "/usr/share/fonts/dejavu/", "/usr/local/share/fonts/"};

} // namespace

// Owns its FreeType face. The metrics are whole pixels, and the cache has one slot for each value
// of a byte, so indexing it with an unsigned char stays in range.
struct plat_font {
    FT_Face face = nullptr;
    int ascent = 0, descent = 0, em = 0, line_gap = 0;
    int weight = FW_NORMAL;
    bool italic = false, strike = false;
    BYTE charset = 0;
    Glyph glyphs[256];

    ~plat_font() {
        if (face) FT_Done_Face(face);
    }

    // Returns the cached glyph, rendering it first if needed. Since ready is set before loading, a
    // glyph that fails to load stays blank with advance 0 and is not tried again.
    const Glyph& glyph(unsigned char c) {
        Glyph& g = glyphs[c];
        if (g.ready) return g;
        g.ready = true;
        FT_UInt index = FT_Get_Char_Index(face, c);
        // Index 0 means the face lacks the character; a question mark is shown in its place.
        if (index == 0 && c != ' ') index = FT_Get_Char_Index(face, '?');
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
            return g;
        const FT_GlyphSlot slot = face->glyph;
        // FreeType gives the advance in 1/64 pixel; adding 32 rounds to the nearest pixel. For
        // example 600 is 9.375 pixels and gives 632 >> 6 = 9.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.bits.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows), 0);
        for (int y = 0; y < g.rows; ++y) {
            // Rows lie pitch bytes apart, which can differ from the bytes the width needs.
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (int x = 0; x < g.width; ++x) {
                // Monochrome rows hold eight pixels per byte, leftmost in the highest bit: x = 10
                // reads byte 1, shifted right by 5. Other bitmaps are read as one byte per pixel
                // and cut at half intensity.
                const bool ink =
                    bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
                g.bits[static_cast<size_t>(y) * g.width + x] = ink ? 1 : 0;
            }
        }
        return g;
    }

    // Adds up whole-pixel advances without kerning, exactly as TextOut moves its pen. Widths of
    // adjoining pieces can therefore be added together.
    int width_of(const char* text, int count) {
        int w = 0;
        for (int i = 0; i < count; ++i)
            w += glyph(static_cast<unsigned char>(text[i])).advance;
        return w;
    }
};

// The returned pointer refers to a static string, so it holds only until the next call, including
// the one made inside CreateFontIndirect. Copy it to keep it.
const char* plat_font_file(const char* face, int weight, int italic) {
    static std::string found;
    const Face_Files& f = face_files(face);
    // Only two weights exist here: 500 still picks the regular file, 600 picks the bold one.
    const bool bold = weight >= 600;
    const char* name = bold ? (italic ? f.bold_italic : f.bold) : (italic ? f.italic : f.regular);
    for (const char* dir : kFontDirs) {
        found = std::string(dir) + name;
        if (file_exists(found)) return found.c_str();
        // Both names are tried in one folder before moving on, so a plain face in an earlier
        // folder wins over the wanted variant in a later one.
        found = std::string(dir) + f.regular; // a missing variant falls back to the plain face
        if (file_exists(found)) return found.c_str();
    }
    found.clear();
    return "";
}

// The unique_ptr owns the font until the end, so each early return after it also closes the face
// through the destructor. On success ownership passes to the caller, who frees it with
// DeleteObject.
HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf || !library()) return nullptr;
    // The name may fill all 32 bytes without a terminator; the extra zero byte ends it.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf->lfFaceName, LF_FACESIZE);
    const char* path = plat_font_file(face, lf->lfWeight, lf->lfItalic);
    if (!*path) return nullptr;
    auto font = std::make_unique<plat_font>();
    if (FT_New_Face(library(), path, 0, &font->face) != 0) {
        // Keeps the destructor from closing a face that was never opened.
        font->face = nullptr;
        return nullptr;
    }
    FT_Face f = font->face;
    // A negative height is the character (em) height; a positive one the whole cell, which the em
    // takes its share of.
    int em = 16;
    if (lf->lfHeight < 0) {
        em = -lf->lfHeight;
    } else if (lf->lfHeight > 0) {
        // The descender is negative in font units, so subtracting it gives the full cell. With
        // ascender 1900, descender -500 and 2048 units per em, a height of 24 gives 24 * 2048 /
        // 2400 = 20.
        const int cell_units = f->ascender - f->descender;
        em = cell_units > 0 ? static_cast<int>(static_cast<long>(lf->lfHeight) * f->units_per_EM / cell_units)
                            : lf->lfHeight;
    }
    // A height of 0 has kept the default of 16. The clamp also lifts an em that the division
    // rounded down to 0.
    em = std::clamp(em, 1, 1000);
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em)) != 0) return nullptr;
    font->em = em;
    // Ascent and descent are rounded up to whole pixels so that the cell is not smaller than the
    // scaled metrics: 950/64 is 14.84 and becomes 15. The descender is negated first to make it a
    // positive distance.
    font->ascent = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
    font->descent = static_cast<int>((-f->size->metrics.descender + 63) >> 6);
    const int line = static_cast<int>((f->size->metrics.height + 32) >> 6);
    // Rounding both parts up can make them exceed the rounded line height, hence the floor at 0.
    font->line_gap = std::max(0, line - font->ascent - font->descent);
    font->weight = lf->lfWeight > 0 ? lf->lfWeight : FW_NORMAL;
    font->italic = lf->lfItalic != 0;
    font->strike = lf->lfStrikeOut != 0;
    font->charset = lf->lfCharSet;
    return font.release();
}

// Contexts keep only the pointer, so a context that still has this font selected must not measure
// or draw until another one is selected.
BOOL DeleteObject(HFONT font) {
    delete font;
    return font ? 1 : 0;
}

// The window is ignored. The caller owns the new context and gives it back through ReleaseDC.
HDC GetDC(HWND) {
    // Measuring only: no surface behind it.
    auto* dc = new plat_dc;
    return dc;
}

int ReleaseDC(HWND, HDC dc) {
    // A context with a surface is not freed here; it goes back through the surface's release_dc.
    if (!dc || dc->surface) return 0;
    delete dc;
    return 1;
}

HFONT SelectObject(HDC dc, HFONT font) {
    if (!dc) return nullptr;
    HFONT old = dc->font;
    if (font) dc->font = font;
    return old;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    if (!dc) return 0;
    const COLORREF old = dc->text_colour;
    dc->text_colour = colour;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    if (!dc) return 0;
    const COLORREF old = dc->bk_colour;
    dc->bk_colour = colour;
    return old;
}

int SetBkMode(HDC dc, int mode) {
    if (!dc) return 0;
    const int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

// Copies the rectangle, so the region may be deleted while the clip stays in force. A null region
// only clears the flag; the old rectangle remains but is ignored.
int SelectClipRgn(HDC dc, HRGN region) {
    if (!dc) return 0;
    dc->clip_set = region != nullptr;
    if (region) dc->clip = region->rect;
    return 1;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new plat_region;
    r->rect = RECT{left, top, right, bottom};
    // An inverted or flat rectangle becomes all zeros, so (50, 50, 50, 60) clips everything away.
    if (right <= left || bottom <= top) r->rect = RECT{0, 0, 0, 0};
    return r;
}

BOOL DeleteObject(HRGN region) {
    delete region;
    return region ? 1 : 0;
}

BOOL plat_region_rect(HRGN region, RECT* out) {
    if (!region || !out) return 0;
    *out = region->rect;
    return 1;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    if (!dc || !dc->font || !tm) return 0;
    plat_font& f = *dc->font;
    *tm = TEXTMETRIC{};
    tm->tmAscent = f.ascent;
    tm->tmDescent = f.descent;
    tm->tmHeight = f.ascent + f.descent;
    // The part of the cell beyond the em: ascent 15, descent 4 and em 16 give 3.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - f.em);
    tm->tmExternalLeading = f.line_gap;
    // The advance of a lower-case x is taken as the average; no wider sample is measured.
    tm->tmAveCharWidth = f.glyph('x').advance;
    tm->tmMaxCharWidth = static_cast<LONG>((f.face->size->metrics.max_advance + 63) >> 6);
    tm->tmWeight = f.weight;
    tm->tmItalic = f.italic ? 1 : 0;
    tm->tmStruckOut = f.strike ? 1 : 0;
    tm->tmCharSet = f.charset;
    return 1;
}

BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size) {
    // Null text is accepted with count 0 and measures as width 0 at full cell height.
    if (!dc || !dc->font || !size || count < 0 || (!text && count > 0)) return 0;
    size->cx = dc->font->width_of(text, count);
    size->cy = dc->font->ascent + dc->font->descent;
    return 1;
}

namespace {

// The drawable box of the DC: its surface, cut by the clip region (right and bottom exclusive).
bool draw_box(HDC dc, RECT* box) {
    if (!dc || !dc->surface) return false;
    *box = RECT{0, 0, dc->surface->width(), dc->surface->height()};
    if (dc->clip_set) {
        box->left = std::max(box->left, dc->clip.left);
        box->top = std::max(box->top, dc->clip.top);
        box->right = std::min(box->right, dc->clip.right);
        box->bottom = std::min(box->bottom, dc->clip.bottom);
    }
    // False when surface and clip do not overlap, which lets TextOut finish before it takes a
    // lock.
    return box->right > box->left && box->bottom > box->top;
}

// Cuts the rectangle to the box before touching memory. An empty height skips the loop and an
// empty width makes the memset length 0.
void fill_box(uint8_t* pixels, int pitch, const RECT& box, int l, int t, int r, int b, uint8_t index) {
    l = std::max(l, static_cast<int>(box.left));
    t = std::max(t, static_cast<int>(box.top));
    r = std::min(r, static_cast<int>(box.right));
    b = std::min(b, static_cast<int>(box.bottom));
    for (int y = t; y < b; ++y)
        std::memset(pixels + static_cast<ptrdiff_t>(y) * pitch + l, index, r > l ? r - l : 0);
}

} // namespace

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    if (!dc || !dc->font || count < 0 || (!text && count > 0)) return 0;
    RECT box;
    // Having nowhere to draw counts as success; 0 is kept for bad arguments and a failed lock.
    if (!draw_box(dc, &box)) return 1;
    plat_font& f = *dc->font;
    plat_surface* s = dc->surface;
    // The lock is held until the end, so any new early return below must unlock first.
    uint8_t* pixels = s->lock();
    if (!pixels) return 0;
    const int pitch = s->pitch();
    const int height = f.ascent + f.descent;
    // Wide coordinates keep far-off text from overflowing: everything is compared in 64 bits.
    const long long width = f.width_of(text, count);
    if (dc->bk_mode == OPAQUE) {
        // The right edge is limited in 64 bits before it is narrowed to int. Text starting past
        // the box, say x = 300 with the box ending at 200, keeps 300 as its right edge and fills
        // nothing.
        const long long r = std::min<long long>(static_cast<long long>(x) + width, box.right);
        fill_box(pixels, pitch, box, x, y, static_cast<int>(std::max<long long>(r, x)), y + height,
                 static_cast<uint8_t>(plat_text_colour_index(dc->bk_colour)));
    }
    const uint8_t ink = static_cast<uint8_t>(plat_text_colour_index(dc->text_colour));
    const long long baseline = static_cast<long long>(y) + f.ascent;
    long long pen = x;
    // Ends once the pen reaches the right edge. Characters left of the box are still walked, since
    // their advances place the ones that follow.
    for (int i = 0; i < count && pen < box.right; ++i) {
        const Glyph& g = f.glyph(static_cast<unsigned char>(text[i]));
        // Glyph top counts upward from the baseline: with y = 5 and ascent 15 the baseline is 20,
        // and a glyph with top 12 starts at row 8.
        const long long gx = pen + g.left, gy = baseline - g.top;
        for (int row = 0; row < g.rows; ++row) {
            const long long py = gy + row;
            if (py < box.top || py >= box.bottom) continue;
            uint8_t* line = pixels + py * pitch;
            const uint8_t* src = g.bits.data() + static_cast<size_t>(row) * g.width;
            for (int col = 0; col < g.width; ++col) {
                const long long px = gx + col;
                // Only ink is written, so in transparent mode the pixels between strokes keep what
                // was there.
                if (src[col] && px >= box.left && px < box.right) line[px] = ink;
            }
        }
        pen += g.advance;
    }
    if (f.strike && width > 0) {
        // Thickness grows with the em: 16 gives 1 row, 28 gives 2. The bar starts three tenths of
        // the ascent above the baseline, 4 rows for an ascent of 15.
        const int thick = std::max(1, f.em / 14);
        const long long sy = baseline - f.ascent * 3 / 10;
        // Keeps the narrowing to int and the added thickness within range for far-off text.
        if (sy > -1000000 && sy < 1000000 && x > -1000000 && x < 1000000)
            fill_box(pixels, pitch, box, x, static_cast<int>(sy),
                     static_cast<int>(std::min<long long>(x + width, box.right)),
                     static_cast<int>(sy) + thick, ink);
    }
    s->unlock();
    return 1;
}

// Splits the text into lines, measures them, then either reports the extent or places each line
// with TextOut. The returned height covers all lines, including those the clip hides.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
    if (!dc || !dc->font || !text || !rect) return 0;
    if (count < 0) count = static_cast<int>(std::strlen(text));
    plat_font& f = *dc->font;
    const int line_h = f.ascent + f.descent;
    // This width also limits wrapping under DT_CALCRECT, so the caller must set left and right
    // before measuring.
    const int max_w = rect->right - rect->left;

    // Break into lines: at newlines unless single-line, and at spaces when words must wrap.
    std::vector<std::pair<int, int>> lines; // start, length
    int start = 0;
    // Adds one newline-free piece, wrapped greedily if asked. With equal-width characters and room
    // for 8, "one two three" stops at index 8, cuts at the space at 7, and yields "one two" and
    // "three".
    auto push_piece = [&](int s, int n) {
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
            lines.emplace_back(s, n);
            return;
        }
        int ls = s, end = s + n;
        while (true) {
            int fit = ls, last_space = -1;
            while (fit < end && f.width_of(text + ls, fit - ls + 1) <= max_w) {
                if (text[fit] == ' ') last_space = fit;
                ++fit;
            }
            if (fit >= end) {
                lines.emplace_back(ls, end - ls);
                return;
            }
            // A word too long for the line is cut where it stops fitting. At least one byte is
            // taken, so the loop advances even when the rectangle is narrower than a character.
            int cut = last_space > ls ? last_space : std::max(fit, ls + 1);
            lines.emplace_back(ls, cut - ls);
            ls = cut;
            // Spaces at a break are dropped, so the next line starts with a word and trailing
            // spaces add no line.
            while (ls < end && text[ls] == ' ')
                ++ls;
            if (ls >= end) return;
        }
    };
    for (int i = 0; i < count; ++i) {
        if (!(format & DT_SINGLELINE) && text[i] == '\n') {
            int n = i - start;
            // A carriage return before the newline is left out of the line; testing n first keeps
            // the look back inside this piece.
            if (n > 0 && text[i - 1] == '\r') --n;
            push_piece(start, n);
            start = i + 1;
        }
    }
    // The remainder is added even when empty: an empty text has one line, and "one" followed by a
    // newline has two.
    push_piece(start, count - start);

    int widest = 0;
    for (const auto& l : lines)
        widest = std::max(widest, f.width_of(text + l.first, l.second));
    const int total_h = line_h * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total_h;
        return total_h;
    }
    int y = rect->top;
    // Text taller than the rectangle gets a negative offset and sticks out at both ends. If both
    // flags are set, DT_VCENTER wins over DT_BOTTOM.
    if (format & DT_VCENTER)
        y = rect->top + (rect->bottom - rect->top - total_h) / 2;
    else if (format & DT_BOTTOM)
        y = rect->bottom - total_h;

    // TextOut reads its clip from the context, so the rectangle is lent to it for the loop and the
    // caller's clip is put back afterwards.
    const bool saved_clip = dc->clip_set;
    const RECT saved = dc->clip;
    if (!(format & DT_NOCLIP)) {
        RECT c = *rect;
        // The caller's clip can only shrink the area, never be widened by the rectangle.
        if (saved_clip) {
            c.left = std::max(c.left, saved.left);
            c.top = std::max(c.top, saved.top);
            c.right = std::min(c.right, saved.right);
            c.bottom = std::min(c.bottom, saved.bottom);
        }
        dc->clip = c;
        dc->clip_set = true;
    }
    for (const auto& l : lines) {
        const int w = f.width_of(text + l.first, l.second);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (max_w - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        TextOut(dc, x, y, text + l.first, l.second);
        y += line_h;
    }
    dc->clip_set = saved_clip;
    dc->clip = saved;
    return total_h;
}

// Copies the entries, so the caller's array need not outlive the call. A null pointer leaves the
// palette as it was.
void plat_set_text_palette(const PALETTEENTRY entries[256]) {
    if (!entries) return;
    std::memcpy(text_palette, entries, sizeof text_palette);
    text_palette_set = true;
}

int plat_text_colour_index(COLORREF colour) {
    // A COLORREF holds red in its lowest byte, then green, then blue.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    if (!text_palette_set) return (r + g + b) >= 384 ? 255 : 0; // no palette yet: black and white
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = text_palette[i].peRed - r, dg = text_palette[i].peGreen - g,
                   db = text_palette[i].peBlue - b;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equally near entries.
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}
