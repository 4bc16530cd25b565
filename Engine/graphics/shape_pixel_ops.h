#pragma once
// The pixel operations of the shape renderer: each writes one run of a frame into a row of an
// 8-bit surface. Four kinds (copy, player-colour copy, fill, shadow), plain or dithered, forward
// or mirrored. Runs are written in 8-byte and 4-byte groups where they are long enough (the last
// group overlapping the one before it), so short runs take a few stores and no per-pixel loop;
// the copying kinds read their source only inside the run's data bytes.
//
// A pixel's lane is its destination address modulo 4; a lane word holds in byte k what applies
// to lane k. Included only by the renderer and its tests.
#include <cstdint>
#include <cstring>

#include "Platform/byte_order.h"

namespace slp_pixel_ops {

// The lane word turned so that its byte 0 is the one for the lane of addr (little-endian groups).
inline uint32_t lanes_at(uint32_t lane_word, const uint8_t* addr) {
    const unsigned s = static_cast<unsigned>(reinterpret_cast<uintptr_t>(addr) & 3) * 8;
    return s ? (lane_word >> s) | (lane_word << (32 - s)) : lane_word;
}
inline uint64_t wide(uint32_t w) {
    return (static_cast<uint64_t>(w) << 32) | w;
}
inline uint8_t lane_byte(uint32_t lane_word, const uint8_t* addr) {
    return static_cast<uint8_t>(lane_word >> ((reinterpret_cast<uintptr_t>(addr) & 3) * 8));
}
inline uint32_t repeat4(unsigned byte) {
    return (byte & 0xFFu) * 0x01010101u;
}

// How a copying run turns a data byte s into the pixel.
enum Copy_Mode {
    copy_plain = 0,  // s
    copy_or = 1,     // s OR value (value the same in every lane: the plain player-colour run)
    copy_masked = 2, // (s AND mask[lane]) OR value[lane] (dithered copy and player-colour runs)
};

// Writes data bytes s[0 .. n-1]: forward to d[0 .. n-1], mirrored to d[0], d[-1], .. d[-(n-1)].
template <bool Mirrored, int Mode>
inline void copy_run(uint8_t* d, const uint8_t* s, int n, uint32_t mask, uint32_t value) {
    if (n >= 8) {
        auto group = [&](int i) {
            uint64_t w = plat_load_le64(s + i);
            if constexpr (Mirrored) w = __builtin_bswap64(w);
            uint8_t* at = Mirrored ? d - i - 7 : d + i;
            if constexpr (Mode == copy_or) w |= wide(value);
            if constexpr (Mode == copy_masked) w = (w & wide(lanes_at(mask, at))) | wide(lanes_at(value, at));
            plat_store_le64(at, w);
        };
        int i = 0;
        for (; i + 8 <= n; i += 8)
            group(i);
        if (i < n) group(n - 8);
    } else if (n >= 4) {
        auto group = [&](int i) {
            uint32_t w = plat_load_le32(s + i);
            if constexpr (Mirrored) w = __builtin_bswap32(w);
            uint8_t* at = Mirrored ? d - i - 3 : d + i;
            if constexpr (Mode == copy_or) w |= value;
            if constexpr (Mode == copy_masked) w = (w & lanes_at(mask, at)) | lanes_at(value, at);
            plat_store_le32(at, w);
        };
        group(0);
        group(n - 4);
    } else {
        for (int i = 0; i < n; ++i) {
            uint8_t* at = Mirrored ? d - i : d + i;
            uint8_t v = s[i];
            if constexpr (Mode == copy_or) v = static_cast<uint8_t>(v | value);
            if constexpr (Mode == copy_masked)
                v = static_cast<uint8_t>((v & lane_byte(mask, at)) | lane_byte(value, at));
            *at = v;
        }
    }
}

// Writes d[0 .. n-1] from a lane word: with Lanes, byte k of the word goes to lane k; without,
// the word holds one value in all four bytes.
template <bool Lanes> inline void fill_run(uint8_t* d, int n, uint32_t word) {
    if (n >= 8) {
        const uint64_t w = Lanes ? wide(lanes_at(word, d)) : wide(word);
        int i = 0;
        for (; i + 8 <= n; i += 8)
            plat_store_le64(d + i, w);
        if (i < n) plat_store_le64(d + n - 8, Lanes ? wide(lanes_at(word, d + n - 8)) : w);
    } else if (n >= 4) {
        plat_store_le32(d, Lanes ? lanes_at(word, d) : word);
        plat_store_le32(d + n - 4, Lanes ? lanes_at(word, d + n - 4) : word);
    } else {
        for (int i = 0; i < n; ++i)
            d[i] = Lanes ? lane_byte(word, d + i) : static_cast<uint8_t>(word);
    }
}

// Remaps d[0 .. n-1] through the table, each pixel once; dithered: (table[d] AND mask[lane]) OR
// value[lane].
template <bool Dithered>
inline void shadow_run(uint8_t* d, int n, const uint8_t* table, uint32_t mask, uint32_t value) {
    if constexpr (!Dithered) {
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint8_t a = table[d[i]], b = table[d[i + 1]], c = table[d[i + 2]], e = table[d[i + 3]];
            d[i] = a;
            d[i + 1] = b;
            d[i + 2] = c;
            d[i + 3] = e;
        }
        for (; i < n; ++i)
            d[i] = table[d[i]];
    } else {
        for (int i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>((table[d[i]] & lane_byte(mask, d + i)) | lane_byte(value, d + i));
    }
}

} // namespace slp_pixel_ops
