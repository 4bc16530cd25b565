/*
 * Turns palette text into a platform palette and tints palettes toward a colour, at once or over
 * time. Text from a file or a resource ends up in one parser, which checks every number before it
 * creates a palette, so a refused text leaves nothing to free. A full palette then has its end
 * entries or the system colours forced in. The fade repeats the blend from one fixed starting
 * palette and hands each result to the draw area until the end percentage has been shown.
 */
#include "Engine/graphics/palette.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/file_bytes.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

const VOK_System_Colour system_colours[21] = {
    {0, 0, 0, 0},         {1, 128, 0, 0},     {2, 0, 128, 0},       {3, 128, 128, 0},
    {4, 0, 0, 128},       {5, 128, 0, 128},   {6, 0, 128, 128},     {7, 192, 192, 192},
    {8, 192, 220, 192},   {9, 166, 202, 240}, {246, 255, 251, 240}, {247, 160, 160, 164},
    {248, 128, 128, 128}, {249, 255, 0, 0},   {250, 0, 255, 0},     {251, 255, 255, 0},
    {252, 0, 0, 255},     {253, 255, 0, 255}, {254, 0, 255, 255},   {255, 255, 255, 255},
    {-1, 0, 0, 0},
};

namespace {
// Splits at blanks and line feeds, as the palette files are written.
class Tokens {
  public:
    Tokens(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    // A carriage return is not a separator, so it stays at the end of a token and the caller has
    // to allow for it. Runs of blanks and empty lines give no empty tokens.
    bool next(std::string& tok) {
        while (i_ < n_ && (p_[i_] == ' ' || p_[i_] == '\n'))
            ++i_;
        if (i_ >= n_) return false;
        const size_t start = i_;
        while (i_ < n_ && p_[i_] != ' ' && p_[i_] != '\n')
            ++i_;
        tok.assign(reinterpret_cast<const char*>(p_ + start), i_ - start);
        return true;
    }

  private:
    const uint8_t* p_;
    size_t n_;
    size_t i_ = 0;
};

// Decimal conversion that stops at the first character that is not a digit (a carriage return
// at the end of a token, say): leading white space and a sign, then digits; no digits give 0.
const char* const palette_magic = "JASC-PAL";

long to_number(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long v = 0;
    // The cap keeps the next step at 1000000009 or less, which fits a 32-bit long, so an overlong
    // number stays large and fails the range checks.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min(v * 10 + (s[i] - '0'), 100000000L);
    return neg ? -v : v;
}
} // namespace

HPALETTE parse_palette_text(const uint8_t* text, size_t size, int system_colours_flag) {
    if (!text) return nullptr;
    Tokens t(text, size);
    std::string tok;
    // The first token names the format (a carriage return after it is allowed); the second, the
    // version, is not checked.
    if (!t.next(tok)) return nullptr;
    if (!tok.empty() && tok.back() == '\r') tok.pop_back();
    if (tok != palette_magic) return nullptr;
    // The first call steps over the version and the second leaves the count in tok.
    if (!t.next(tok) || !t.next(tok)) return nullptr;
    const long n = to_number(tok);
    // A count that is not a number converts to 0 and is refused here, before the vector is sized.
    if (n < 1 || n > 256) return nullptr;
    std::vector<PALETTEENTRY> e(static_cast<size_t>(n), PALETTEENTRY{0, 0, 0, 0});
    for (long i = 0; i < n; ++i) {
        long c[3];
        for (long& v : c) {
            if (!t.next(tok)) return nullptr; // fewer triples than the count
            v = to_number(tok);
            if (v < 0 || v > 255) return nullptr; // would wrap into another colour
        }
        e[static_cast<size_t>(i)] =
            PALETTEENTRY{static_cast<BYTE>(c[0]), static_cast<BYTE>(c[1]), static_cast<BYTE>(c[2]), 0};
    }
    if (n == 256) {
        if (!system_colours_flag) {
            e[0] = PALETTEENTRY{0, 0, 0, 0};
            e[255] = PALETTEENTRY{255, 255, 255, 0};
        } else {
            // The index is tested before it is used as a subscript, so the closing -1 entry is
            // never written.
            for (const VOK_System_Colour* s = system_colours; s->index >= 0; ++s)
                e[static_cast<size_t>(s->index)] = PALETTEENTRY{s->red, s->green, s->blue, 0};
        }
    }
    // The palette passes to the caller, who must delete it.
    HPALETTE pal = plat_create_palette(e.data(), static_cast<int>(n));
    const VOK_Draw_System* ds = VOK_Draw_System::current();
    if (pal && system_colours_flag && ds && ds->display == VOK_Draw_System::display_windowed)
        merge_system_palette(pal);
    return pal;
}

HPALETTE read_palette_file(const char* file_name, int resource_id, int system_colours_flag) {
    if (resource_id != -1) return read_palette_resource(resource_id, system_colours_flag);
    std::vector<uint8_t> text;
    // The tests run left to right, so a null name is never dereferenced.
    if (!file_name || !*file_name || !read_file_bytes(file_name, text, size_t(1) << 24)) return nullptr;
    return parse_palette_text(text.data(), text.size(), system_colours_flag);
}

void merge_system_palette(HPALETTE palette) {
    if (!palette) return;
    // Zeroed first, so that slots the call leaves unfilled become black.
    PALETTEENTRY own[256] = {};
    plat_get_palette_entries(palette, 0, 256, own);
    // There is no shared system palette to read here, so the reserved ranges take the standard
    // system colours, as when reading it fails.
    PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{own[i].peRed, own[i].peGreen, own[i].peBlue, PC_RESERVED};
    // Runs after the loop above because it must overwrite both the colours and the reserved flag
    // at these indices.
    for (const VOK_System_Colour* s = system_colours; s->index >= 0; ++s)
        e[s->index] = PALETTEENTRY{s->red, s->green, s->blue, 0};
    plat_resize_palette(palette, 256);
    plat_set_palette_entries(palette, 0, 256, e);
}

void blend_palette(const PALETTEENTRY* source, PALETTEENTRY* dest, uint32_t colour, int percentage, int keep1,
                   int keep2) {
    if (!source || !dest) return;
    const int cr = colour & 0xFF, cg = (colour >> 8) & 0xFF, cb = (colour >> 16) & 0xFF;
    for (int i = 0; i < 256; ++i) {
        // A copy of the entry, so writing dest[i] cannot disturb the input when both arrays are
        // the same.
        const PALETTEENTRY s = source[i];
        if (i == keep1 || i == keep2) {
            dest[i] = s;
            continue;
        }
        const int r = s.peRed, g = s.peGreen, b = s.peBlue;
        const int mx = std::max({r, g, b});
        const int mn = std::min({r, g, b});
        const int mid = r + g + b - mx - mn;
        // Brightness is the largest component, raised toward 255 by the other two. As mid + mn is
        // at most 510, h never passes 255: grey 100 gives 100 + 200 * 155 / 512 = 160, and black
        // gives 0.
        const int h = mx + (mid + mn) * (255 - mx) / 512;
        const int tr = cr * h / 255, tg = cg * h / 255, tb = cb * h / 255;
        // For percentages 0 to 100 the result lies between r and tr, so it fits a BYTE.
        dest[i].peRed = static_cast<BYTE>(r + (tr - r) * percentage / 100);
        dest[i].peGreen = static_cast<BYTE>(g + (tg - g) * percentage / 100);
        dest[i].peBlue = static_cast<BYTE>(b + (tb - b) * percentage / 100);
        dest[i].peFlags = s.peFlags;
    }
}

void fade_palette(VOK_Draw_Area* area, int direction, uint32_t colour, float duration,
                  const PALETTEENTRY* source, int keep1, int keep2) {
    if (!area) return;
    // Every step blends from this copy. Reading the area again would tint colours that are already
    // tinted.
    PALETTEENTRY src[256];
    if (source)
        std::memcpy(src, source, sizeof src);
    else
        area->get_palette(src);
    PALETTEENTRY work[256];
    // Unsigned subtraction from this start stays right when the millisecond counter wraps.
    const uint32_t start = timeGetTime();
    const float tt = duration * duration;
    for (;;) {
        const float t = static_cast<float>(timeGetTime() - start) * 0.001f;
        int p;
        bool last = false;
        if (direction == 1) {
            // The square makes the tint start slowly: with a duration of 2, one second gives 1 /
            // 4, so 25 %. The test on duration avoids dividing by zero.
            p = duration > 0 ? static_cast<int>(t * t / tt * 100.0f) : 100;
            if (duration <= 0 || t > duration || t < 0 || p >= 100) {
                p = 100;
                last = true;
            }
        } else {
            // Time left drives the way back, so the tint drops fastest at first: with a duration
            // of 2, half a second gives 2.25 / 4, so 56 %. It reaches 0 % once less than a tenth
            // of the duration is left, since the fraction is cut off.
            const float u = duration - t;
            p = duration > 0 ? static_cast<int>(u * u / tt * 100.0f) : 0;
            if (duration <= 0 || u > duration || u < 0 || p <= 0) {
                p = 0;
                last = true;
            }
        }
        blend_palette(src, work, colour, p, keep1, keep2);
        area->set_palette(work);
        // Tested only after the palette is set, so the exact end percentage is shown even when the
        // first pass is the last.
        if (last) break;
    }
}
