#pragma once
// 8-bit drawing surfaces: the stand-in for DirectDraw surfaces. A surface is a plain buffer of
// width x height bytes whose rows are `pitch` bytes apart (the width rounded up to 4). It never
// gets lost by itself, a lock always succeeds and never moves the memory, and blits clip
// themselves to both surfaces. Blit rectangles are exclusive (right and bottom are one past).
#include "Platform/win_types.h"

#include <cstdint>
#include <functional>
#include <vector>

// Results of surface and display calls, named as the engine's error tables name them.
enum DD_Result : int32_t {
    DD_OK = 0,
    DDERR_GENERIC,
    DDERR_INVALIDOBJECT,
    DDERR_INVALIDPARAMS,
    DDERR_NOZBUFFERHW,
    DDERR_INVALIDCLIPLIST,
    DDERR_INVALIDRECT,
    DDERR_NOALPHAHW,
    DDERR_NOBLTHW,
    DDERR_NOCLIPLIST,
    DDERR_NODDROPSHW,
    DDERR_SURFACELOST,
    DDERR_UNSUPPORTED,
    DDERR_NOMIRRORHW,
    DDERR_NORASTEROPHW,
    DDERR_NOROTATIONHW,
    DDERR_NOSTRETCHHW,
    DDERR_SURFACEBUSY,
    DDERR_OUTOFVIDEOMEMORY,
    DDERR_NODIRECTDRAWHW,
    DDERR_NOCOOPERATIVELEVELSET,
    DDERR_INVALIDCAPS,
    DDERR_INVALIDPIXELFORMAT,
    DDERR_NOFLIPHW,
    DDERR_NOEXCLUSIVEMODE,
    DDERR_OUTOFMEMORY,
    DDERR_PRIMARYSURFACEALREADYEXISTS,
    DDERR_NOEMULATION,
    DDERR_INCOMPATIBLEPRIMARY,
    DDERR_WRONGMODE,
    DDERR_UNSUPPORTEDMODE,
};

class plat_surface;
struct plat_font;

// A device context handed out by a surface: text drawing reaches the surface's pixels through it
// (Platform/text.h). Getting one resets the text state to GDI's defaults.
struct plat_dc {
    plat_surface* surface = nullptr;
    plat_font* font = nullptr;
    COLORREF text_colour = 0;
    COLORREF bk_colour = 0xFFFFFF;
    int bk_mode = 2; // OPAQUE
    bool clip_set = false;
    RECT clip{0, 0, 0, 0}; // right and bottom exclusive
};
using HDC = plat_dc*;

class plat_surface {
  public:
    // A surface of width x height (both at least 1, at most 16384); null otherwise.
    static plat_surface* create(int width, int height);
    ~plat_surface();
    plat_surface(const plat_surface&) = delete;
    plat_surface& operator=(const plat_surface&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int pitch() const { return pitch_; }

    // Lock returns the pixels (row 0 first); a lost surface answers DDERR_SURFACELOST and null.
    uint8_t* lock(DD_Result* result = nullptr);
    void unlock();
    bool locked() const { return lock_count_ > 0; }
    // Direct access without the lock protocol (the display reads the frame through it).
    const uint8_t* bits() const { return pixels_.data(); }

    // Fills a rectangle (null = the whole surface), clipped to the surface.
    DD_Result fill(const RECT* rect, uint8_t index);
    // Copies src_rect of src (null = all of src) to dst_rect of this surface (null = all of this).
    // Both rectangles must have the same size (no stretching). The destination is clipped to
    // this surface and the source to src, each cut moving the other rectangle with it. With
    // use_key, source pixels inside the source's colour key range are not written.
    // Overlapping copies within one surface move the pixels as if through a temporary.
    DD_Result blt(const RECT* dst_rect, plat_surface* src, const RECT* src_rect, bool use_key);
    // Source colour key: pixels low..high are transparent in keyed blits.
    void set_colour_key(uint8_t low, uint8_t high);

    // A device context for text drawing; one at a time.
    HDC get_dc();
    void release_dc(HDC dc);
    bool dc_out() const { return dc_.surface != nullptr; }

    // Resizes the buffer (contents become 0). The pixel memory may move.
    bool resize(int width, int height);

    // Loss and restore. Nothing here loses a surface; mark_lost lets a caller (a test, a future
    // display switch) exercise the engine's recovery path. Restore zero-fills the pixels.
    bool is_lost() const { return lost_; }
    void mark_lost() { lost_ = true; }
    DD_Result restore();

    // Called after every blit or fill onto the surface and every unlock, with the changed
    // rectangle (exclusive; null = maybe all). The display uses it to show the primary surface.
    std::function<void(const RECT*)> on_change;

  private:
    plat_surface() = default;
    void changed(const RECT* r);

    int width_ = 0, height_ = 0, pitch_ = 0;
    std::vector<uint8_t> pixels_;
    int lock_count_ = 0;
    bool lost_ = false;
    uint8_t key_low_ = 0, key_high_ = 0;
    bool key_set_ = false;
    plat_dc dc_;
};
