/*
 * Keeps 8-bit images in a byte buffer with padded rows and draws into it by fills and clipped
 * copies, with or without a colour key. Drawing that touches a pixel, a matched unlock and the
 * return of the device context end in changed, which passes the rectangle, or null for an unknown
 * area, to on_change. While the lost flag is set, lock, get_dc, fill and blt refuse until restore
 * clears it. After resize, pointers from an earlier lock must not be used.
 */
#include "Platform/surface.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kMaxSide = 16384;

// Copies the bytes outside the key range lo..hi. A single key (the usual case) goes eight bytes at
// a time: a mask of the bytes that differ from the key picks source or destination.
void keyed_copy(uint8_t* dp, const uint8_t* sp, int w, uint8_t lo, uint8_t hi) {
    int x = 0;
    if (lo == hi) {
        // The multiplication repeats the key in eight bytes: 7 gives 0x0707070707070707, so the
        // XOR below leaves a zero byte exactly where the source holds the key.
        const uint64_t key = 0x0101010101010101ull * lo;
        for (; x + 8 <= w; x += 8) {
            uint64_t v, d;
            std::memcpy(&v, sp + x, 8);
            std::memcpy(&d, dp + x, 8);
            const uint64_t diff = v ^ key;
            // High bit of each byte set when that byte of diff is non-zero (no false answers).
            const uint64_t nz =
                (((diff & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | diff) & 0x8080808080808080ull;
            // Each 0x80 shifts down to 0x01 and grows to 0xFF without a carry into the next byte,
            // which gives a whole-byte mask.
            const uint64_t take = (nz >> 7) * 0xFF;
            d = (v & take) | (d & ~take);
            std::memcpy(dp + x, &d, 8);
        }
    }
    // Handles the last w % 8 pixels of a single key, or the whole row when the key is a range.
    for (; x < w; ++x)
        if (sp[x] < lo || sp[x] > hi) dp[x] = sp[x];
}
} // namespace

plat_surface* plat_surface::create(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    auto* s = new plat_surface;
    s->resize(width, height);
    return s;
}

plat_surface::~plat_surface() = default;

bool plat_surface::resize(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    width_ = width;
    height_ = height;
    // Adding 3 and clearing the low two bits rounds up: 5 becomes 8, 802 becomes 804, and 4 stays
    // 4.
    pitch_ = (width + 3) & ~3;
    pixels_.assign(static_cast<size_t>(pitch_) * static_cast<size_t>(height_), 0);
    return true;
}

uint8_t* plat_surface::lock(DD_Result* result) {
    if (lost_) {
        if (result) *result = DDERR_SURFACELOST;
        return nullptr;
    }
    ++lock_count_;
    if (result) *result = DD_OK;
    return pixels_.data();
}

void plat_surface::unlock() {
    // An unlock without a lock leaves the count at 0 and reports no change.
    if (lock_count_ > 0) {
        --lock_count_;
        changed(nullptr);
    }
}

void plat_surface::changed(const RECT* r) {
    if (on_change) on_change(r);
}

DD_Result plat_surface::restore() {
    if (lost_) {
        lost_ = false;
        std::fill(pixels_.begin(), pixels_.end(), 0);
    }
    return DD_OK;
}

void plat_surface::set_colour_key(uint8_t low, uint8_t high) {
    key_low_ = low;
    key_high_ = high;
    key_set_ = true;
}

HDC plat_surface::get_dc() {
    // The surface pointer doubles as the in-use mark, so a second request gets null until
    // release_dc clears it.
    if (dc_.surface || lost_) return nullptr;
    dc_ = plat_dc{};
    dc_.surface = this;
    return &dc_;
}

void plat_surface::release_dc(HDC dc) {
    if (dc == &dc_) {
        dc_.surface = nullptr;
        changed(nullptr);
    }
}

DD_Result plat_surface::fill(const RECT* rect, uint8_t index) {
    if (lost_) return DDERR_SURFACELOST;
    RECT r = rect ? *rect : RECT{0, 0, width_, height_};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, width_);
    r.bottom = std::min<LONG>(r.bottom, height_);
    // A rectangle wholly outside the surface counts as success, but on_change is not called.
    if (r.right <= r.left || r.bottom <= r.top) return DD_OK;
    const size_t n = static_cast<size_t>(r.right - r.left);
    for (LONG y = r.top; y < r.bottom; ++y)
        std::memset(&pixels_[static_cast<size_t>(y) * pitch_ + r.left], index, n);
    changed(&r);
    return DD_OK;
}

DD_Result plat_surface::blt(const RECT* dst_rect, plat_surface* src, const RECT* src_rect, bool use_key) {
    if (!src) return DDERR_INVALIDPARAMS;
    if (lost_ || src->lost_) return DDERR_SURFACELOST;
    RECT s = src_rect ? *src_rect : RECT{0, 0, src->width_, src->height_};
    RECT d = dst_rect ? *dst_rect : RECT{0, 0, width_, height_};
    if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top)
        return DDERR_NOSTRETCHHW;
    // Clip: every cut of one rectangle moves the same edge of the other.
    auto cut_low = [](LONG& a, LONG& b, LONG limit) {
        if (a < limit) {
            b += limit - a;
            a = limit;
        }
    };
    auto cut_high = [](LONG& a, LONG& b, LONG limit) {
        if (a > limit) {
            b -= a - limit;
            a = limit;
        }
    };
    // Equal sizes survive each cut. With s.left..s.right = 0..6 and d = -2..4, the cut at d.left
    // adds 2 to both left edges, giving s = 2..6 and d = 0..4.
    cut_low(s.left, d.left, 0);
    cut_low(s.top, d.top, 0);
    cut_high(s.right, d.right, src->width_);
    cut_high(s.bottom, d.bottom, src->height_);
    cut_low(d.left, s.left, 0);
    cut_low(d.top, s.top, 0);
    cut_high(d.right, s.right, width_);
    cut_high(d.bottom, s.bottom, height_);
    if (d.right <= d.left || d.bottom <= d.top) return DD_OK;
    const int w = d.right - d.left;
    const int h = d.bottom - d.top;
    const bool keyed = use_key && src->key_set_;
    const uint8_t lo = src->key_low_, hi = src->key_high_;
    // Rows in an order that is safe when source and destination overlap in one surface.
    const bool upward = src == this && d.top > s.top;
    for (int k = 0; k < h; ++k) {
        // When moving down within one surface the last row goes first, so a source row is read
        // before it is overwritten.
        const int row = upward ? h - 1 - k : k;
        const uint8_t* sp = &src->pixels_[static_cast<size_t>(s.top + row) * src->pitch_ + s.left];
        uint8_t* dp = &pixels_[static_cast<size_t>(d.top + row) * pitch_ + d.left];
        if (!keyed) {
            std::memmove(dp, sp, static_cast<size_t>(w));
        } else if (src == this && dp > sp) {
            // Going right to left keeps an overlapping move to the right from reading pixels it
            // has just written.
            for (int x = w - 1; x >= 0; --x)
                if (sp[x] < lo || sp[x] > hi) dp[x] = sp[x];
        } else {
            keyed_copy(dp, sp, w, lo, hi);
        }
    }
    changed(&d);
    return DD_OK;
}
