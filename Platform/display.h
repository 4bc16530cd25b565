#pragma once
// The 8-bit display: the stand-in for the DirectDraw object, its display modes, its primary
// surface and its 256-entry palette, and for GDI logical palettes.
//
// The primary surface is an 8-bit buffer of the display size (full screen) or of the window's
// client size (windowed). Whatever is written to it (a blit, a fill, an unlock) is shown at once:
// the changed part is converted to RGB through the current palette into an SDL texture of the
// window, which is then presented. A palette change presents the last frame again, so a fade that
// changes only the palette shows on screen.
#include "Platform/surface.h"
#include "Platform/win_types.h"

#include <cstdint>
#include <memory>
#include <vector>

// A palette entry: red, green, blue, flags (the byte order the engine stores).
struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
inline constexpr BYTE PC_RESERVED = 0x01;

// GDI logical palettes: a list of 1 to 256 entries.
struct plat_palette;
using HPALETTE = plat_palette*;
HPALETTE plat_create_palette(const PALETTEENTRY* entries, int count); // null for count outside 1..256
void plat_delete_palette(HPALETTE palette);
int plat_palette_size(HPALETTE palette);
// Copies entries first .. first + count - 1 that exist; returns how many were copied.
int plat_get_palette_entries(HPALETTE palette, int first, int count, PALETTEENTRY* out);
int plat_set_palette_entries(HPALETTE palette, int first, int count, const PALETTEENTRY* in);
bool plat_resize_palette(HPALETTE palette, int count);
// The entry nearest to a COLORREF (smallest sum of squared differences, lowest index on a tie).
int plat_get_nearest_palette_index(HPALETTE palette, COLORREF colour);

// Converts 8-bit rows to 32-bit pixels through a palette (the presentation's inner loop). It
// works on pairs of pixels: a table of all 65536 index pairs (512 KB), rebuilt when the palette
// changes, halves the table reads and the stores of a one-entry table.
class plat_rgb_converter {
  public:
    plat_rgb_converter();
    // The 32-bit pixel of every index; the pair table is rebuilt on the next convert.
    void set_table(const uint32_t lut[256]);
    void set_entry(int index, uint32_t pixel);
    const uint32_t* table() const { return lut_; }
    // dst_pitch is in bytes.
    void convert(const uint8_t* src, int src_pitch, uint32_t* dst, int dst_pitch, int width, int height);

  private:
    void rebuild();
    uint32_t lut_[256] = {};
    std::vector<uint64_t> pairs_;
    bool dirty_ = true;
};
// The 32-bit pixel (0xFFRRGGBB) that presentation makes of a palette entry.
inline uint32_t plat_entry_to_rgb(const PALETTEENTRY& e) {
    return 0xFF000000u | (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) |
           e.peBlue;
}

// The display modes offered: 640x480, 800x600, 1024x768 and 1280x1024, all at 8 bits.
struct plat_display_mode {
    int width, height, bits;
};
const std::vector<plat_display_mode>& plat_display_modes();
// The desktop width, 0 when no display can be asked.
int plat_desktop_width();
// The bit depth a windowed display finds on the desktop: 8, as this layer always offers an 8-bit
// picture. A test may pretend another depth.
int plat_desktop_bits();
void plat_set_desktop_bits(int bits);

class plat_display {
  public:
    plat_display();
    ~plat_display();
    plat_display(const plat_display&) = delete;
    plat_display& operator=(const plat_display&) = delete;

    // Binds the display to a window (null: nothing is shown, everything else works) and chooses
    // windowed or full screen.
    DD_Result set_cooperative_level(HWND window, bool fullscreen);
    // Full screen: one of the offered modes; the window takes the mode's size.
    DD_Result set_display_mode(int width, int height, int bits);
    void restore_display_mode();
    // The current mode: full screen the mode set, windowed the desktop (its depth as above).
    DD_Result get_display_mode(int* width, int* height, int* bits) const;

    // Makes the primary surface: the mode's size, or the window's client size when windowed.
    // The display owns it; a second call before release answers the surface already made.
    plat_surface* create_primary_surface();
    void release_primary_surface();
    plat_surface* primary() const { return primary_.get(); }
    // Windowed: the client size changed; the primary surface follows (its contents become 0).
    void resize_primary(int width, int height);

    // The display palette (256 entries).
    void set_palette_entries(int first, int count, const PALETTEENTRY* entries);
    const PALETTEENTRY* palette() const { return palette_; }

    // Shows the primary surface (or a rectangle of it, exclusive) through the palette.
    void present(const RECT* rect = nullptr);
    // Frames shown so far (a palette change counts when a frame exists to show again).
    int present_count() const { return present_count_; }
    // The last picture as shown, in 0xFFRRGGBB pixels, width x height; false when nothing was
    // shown yet or the window has no renderer.
    bool read_back(std::vector<uint32_t>& pixels, int* width, int* height) const;

  private:
    struct Video;
    void show(const RECT* rect);

    HWND window_ = nullptr;
    bool fullscreen_ = false;
    int mode_w_ = 0, mode_h_ = 0, mode_bits_ = 0;
    bool mode_set_ = false;
    std::unique_ptr<plat_surface> primary_;
    PALETTEENTRY palette_[256] = {};
    plat_rgb_converter converter_;
    bool shown_ = false;
    int present_count_ = 0;
    std::unique_ptr<Video> video_;
};
