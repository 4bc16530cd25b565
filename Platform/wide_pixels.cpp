/*
 * Blends drawn sprite pixels over the destination with SSE2 or AVX2, two or four groups per step.
 * Each mask byte is looked up in a table that turns its 8 bits into 8 full bytes; the player mask
 * gates the colour OR and the drawn mask picks between new pixel and old byte.
 * plat_lay_segment_groups chooses the kernel from level_in_use, which is settled on first use and
 * shared by all callers.
 */
#include "Platform/wide_pixels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLAT_WIDE_X86 1
#else
#define PLAT_WIDE_X86 0
#endif

namespace {

// Byte i of entry b is all ones when bit i of b is set.
struct Expansion {
    uint64_t entry[256];
    // Built at compile time. For b = 0x05, bits 0 and 2 are set and the entry is
    // 0x0000000000FF00FF; the lowest byte belongs to column 0.
    constexpr Expansion() : entry() {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned i = 0; i < 8; ++i)
                if (b & (1u << i)) entry[b] |= uint64_t(0xFF) << (8 * i);
    }
};
constexpr Expansion expansion;

#if PLAT_WIDE_X86

// Reverses the 16 bytes of x.
inline __m128i reverse16(__m128i x) {
    // Swaps the two bytes of every word, then reverses the four words in each half, then exchanges
    // the halves.
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    x = _mm_shufflelo_epi16(x, 0x1B);
    x = _mm_shufflehi_epi16(x, 0x1B);
    return _mm_shuffle_epi32(x, 0x4E);
}

// Returns the groups laid, an even number: 5 groups give 4, and fewer than 2 give 0 with dest
// untouched.
int lay_sse2(uint8_t* dest, const uint8_t* src, const uint8_t* masks, int groups, uint64_t colour,
             bool mirrored) {
    const __m128i c = _mm_set1_epi64x(static_cast<long long>(colour));
    int g = 0;
    for (; g + 2 <= groups; g += 2) {
        const uint8_t* m = masks + 2 * g;
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * g));
        // Odd mask bytes hold player bits and even ones drawn bits. The higher group goes first
        // because _mm_set_epi64x takes the high half first.
        const __m128i p = _mm_set_epi64x(static_cast<long long>(expansion.entry[m[3]]),
                                         static_cast<long long>(expansion.entry[m[1]]));
        __m128i d = _mm_set_epi64x(static_cast<long long>(expansion.entry[m[2]]),
                                   static_cast<long long>(expansion.entry[m[0]]));
        v = _mm_or_si128(v, _mm_and_si128(c, p));
        uint8_t* at = dest + 8 * g;
        if (mirrored) {
            // Pixels and drawn mask must turn together, before the blend, since old is read in
            // destination order. Column 8g ends up in byte 15, so the load starts 15 bytes below
            // it.
            v = reverse16(v);
            d = reverse16(d);
            at = dest - 8 * g - 15;
        }
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         _mm_or_si128(_mm_andnot_si128(d, old), _mm_and_si128(v, d)));
    }
    return g;
}

// The target attribute lets this one function use AVX2 whatever the build's baseline, so it may
// run only where widest() returned 2.
__attribute__((target("avx2"))) int lay_avx2(uint8_t* dest, const uint8_t* src, const uint8_t* masks,
                                             int groups, uint64_t colour, bool mirrored) {
    const __m256i c = _mm256_set1_epi64x(static_cast<long long>(colour));
    // Reverses the bytes of each 128-bit lane; swapping the lanes then reverses all 32.
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13,
                                             12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    int g = 0;
    for (; g + 4 <= groups; g += 4) {
        const uint8_t* m = masks + 2 * g;
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8 * g));
        const __m256i p = _mm256_set_epi64x(
            static_cast<long long>(expansion.entry[m[7]]), static_cast<long long>(expansion.entry[m[5]]),
            static_cast<long long>(expansion.entry[m[3]]), static_cast<long long>(expansion.entry[m[1]]));
        __m256i d = _mm256_set_epi64x(
            static_cast<long long>(expansion.entry[m[6]]), static_cast<long long>(expansion.entry[m[4]]),
            static_cast<long long>(expansion.entry[m[2]]), static_cast<long long>(expansion.entry[m[0]]));
        v = _mm256_or_si256(v, _mm256_and_si256(c, p));
        uint8_t* at = dest + 8 * g;
        if (mirrored) {
            v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
            d = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(d, reverse), 0x4E);
            at = dest - 8 * g - 31;
        }
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                            _mm256_or_si256(_mm256_andnot_si256(d, old), _mm256_and_si256(v, d)));
    }
    // A last pair of groups goes 16 wide.
    return g + lay_sse2(mirrored ? dest - 8 * g : dest + 8 * g, src + 8 * g, masks + 2 * g, groups - g,
                        colour, mirrored);
}

int widest() {
    return __builtin_cpu_supports("avx2") ? 2 : 1;
}

#else

int widest() {
    return 0;
}

#endif

int level_in_use = -1; // not chosen yet

} // namespace

int plat_set_wide_pixels_level(int level) {
    const int top = widest();
    // A request above the top falls back to the top: asking for 2 where only SSE2 exists gives 1.
    level_in_use = level < 0 || level > top ? top : level;
    return level_in_use;
}

int plat_wide_pixels_level() {
    if (level_in_use < 0) plat_set_wide_pixels_level(-1);
    return level_in_use;
}

int plat_lay_segment_groups(uint8_t* dest, const uint8_t* src, const uint8_t* masks, int groups,
                            uint64_t colour, bool mirrored) {
#if PLAT_WIDE_X86
    switch (plat_wide_pixels_level()) {
    case 2:
        return lay_avx2(dest, src, masks, groups, colour, mirrored);
    case 1:
        return lay_sse2(dest, src, masks, groups, colour, mirrored);
    default:
        return 0;
    }
#else
    (void)dest, (void)src, (void)masks, (void)groups, (void)colour, (void)mirrored;
    return 0;
#endif
}
