/*
 * Checks the run-writing templates against a slow reference that computes one pixel at a time. Two
 * buffers start with the same pattern; the operation writes into one, the reference into the
 * other, and the whole arrays are compared, so a stray write outside the run fails as surely as a
 * wrong pixel. The sweep crosses kind, direction, dithering, length and starting lane. Two smaller
 * tests pin down hand-worked results without the reference.
 */
#include "Engine/graphics/shape_pixel_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace slp_pixel_ops;

namespace {

// A 4-byte aligned buffer with guard bytes around the runs; index 64 is lane 0.
struct Buffer {
    // The alignment makes an index modulo 4 equal to the lane of its address, which the start
    // positions in the tests rely on.
    alignas(8) std::array<uint8_t, 8192> bytes;
    Buffer() {
        // The period of 37 is no multiple of 4 or 8, so pixels moved by a whole group do not match
        // what was there.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(0xC0 + (i % 37));
    }
    uint8_t* at(int i) { return bytes.data() + i; }
};

// Kept apart from lane_byte in the header, so that a mistake there cannot hide in the reference
// too.
uint8_t lane_of(uint32_t word, const uint8_t* addr) {
    return static_cast<uint8_t>(word >> (8 * (reinterpret_cast<uintptr_t>(addr) & 3)));
}

enum Kind { copy_kind, player_kind, fill_kind, shadow_kind };

struct Case {
    Kind kind;
    bool mirrored;
    bool dithered;
};

// Runs the operation under test on a; the reference on b; pixel by pixel.
void run_both(const Case& c, Buffer& a, Buffer& b, int start, int n) {
    // One spare byte keeps the vector non-empty when n is 0.
    std::vector<uint8_t> src(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i)
        src[i] = static_cast<uint8_t>(i * 7 + 3);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(255 - i);
    // Lanes 0 to 3 get masks F0, 0F, FF, 00 and values 00, 34, 00, 12, so a word turned to the
    // wrong lane shows. Source byte 0x0A in lane 1 becomes (0x0A & 0x0F) | 0x34 = 0x3E.
    const uint32_t mask = 0x00FF0FF0u, value = 0x12003400u, colour = 0x05050505u;
    uint8_t* d = a.at(start);
    // Fills and shadows take no direction, so a mirrored run is passed by its lowest column: start
    // 4200 with n 8 gives 4193.
    const int left = c.mirrored ? start - n + 1 : start;
    switch (c.kind) {
    case copy_kind:
        if (c.mirrored)
            c.dithered ? copy_run<true, copy_masked>(d, src.data(), n, mask, value)
                       : copy_run<true, copy_plain>(d, src.data(), n, 0, 0);
        else
            c.dithered ? copy_run<false, copy_masked>(d, src.data(), n, mask, value)
                       : copy_run<false, copy_plain>(d, src.data(), n, 0, 0);
        break;
    case player_kind:
        if (c.mirrored)
            c.dithered ? copy_run<true, copy_masked>(d, src.data(), n, mask, value | 0x05050505u)
                       : copy_run<true, copy_or>(d, src.data(), n, 0, colour);
        else
            c.dithered ? copy_run<false, copy_masked>(d, src.data(), n, mask, value | 0x05050505u)
                       : copy_run<false, copy_or>(d, src.data(), n, 0, colour);
        break;
    case fill_kind:
        // A dithered fill expects mask and value already folded into its lane word, here
        // 0x12773770.
        c.dithered ? fill_run<true>(a.at(left), n, (0x77777777u & mask) | value)
                   : fill_run<false>(a.at(left), n, 0x77777777u);
        break;
    case shadow_kind:
        c.dithered ? shadow_run<true>(a.at(left), n, table, mask, value)
                   : shadow_run<false>(a.at(left), n, table, 0, 0);
        break;
    }
    for (int i = 0; i < n; ++i) {
        uint8_t* p = c.mirrored ? b.at(start - i) : b.at(start + i);
        uint8_t v = 0;
        switch (c.kind) {
        case copy_kind:
            v = src[i];
            break;
        case player_kind:
            v = c.dithered ? src[i] : static_cast<uint8_t>(src[i] | 5);
            if (c.dithered)
                v = static_cast<uint8_t>((v & lane_of(mask, p)) | lane_of(value | 0x05050505u, p));
            break;
        case fill_kind:
            v = 0x77;
            break;
        case shadow_kind:
            v = table[*p];
            break;
        }
        // Dithered player pixels were masked above, with the colour joined to the value.
        if (c.dithered && c.kind != player_kind)
            v = static_cast<uint8_t>((v & lane_of(mask, p)) | lane_of(value, p));
        *p = v;
    }
}

} // namespace

TEST(PixelOps, EveryKindLengthAndLaneMatchesPixelByPixel) {
    const Case cases[] = {
        {copy_kind, false, false},   {copy_kind, false, true},    {copy_kind, true, false},
        {copy_kind, true, true},     {player_kind, false, false}, {player_kind, false, true},
        {player_kind, true, false},  {player_kind, true, true},   {fill_kind, false, false},
        {fill_kind, false, true},    {fill_kind, true, false},    {fill_kind, true, true},
        {shadow_kind, false, false}, {shadow_kind, false, true},  {shadow_kind, true, false},
        {shadow_kind, true, true},
    };
    std::vector<int> lengths;
    // Lengths 0 to 40 reach the per-pixel, 4-byte and 8-byte paths with every size of overlapping
    // last group.
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    for (int n : {47, 48, 63, 64, 255, 256, 257, 1000, 4095})
        lengths.push_back(n);
    for (const Case& c : cases)
        for (int n : lengths)
            for (int lane = 0; lane < 4; ++lane) {
                Buffer a, b;
                // Mirrored runs grow downwards: 4095 pixels from 4200 end at index 106, still
                // inside the buffer.
                const int start = c.mirrored ? 4200 + lane : 64 + lane;
                run_both(c, a, b, start, n);
                ASSERT_EQ(a.bytes, b.bytes) << "kind " << c.kind << " mirrored " << c.mirrored << " dithered "
                                            << c.dithered << " n " << n << " lane " << lane;
            }
}

TEST(PixelOps, MirroredCopyLaysBytesRightToLeft) {
    Buffer a;
    const uint8_t src[5] = {1, 2, 3, 4, 5};
    uint8_t* base = a.at(0) + 100; // address 103 relative to a 4-aligned base, as in the example
    // Five pixels take two overlapping 4-byte groups, base[0..3] and then base[-1..2].
    copy_run<true, copy_plain>(base + 3, src, 5, 0, 0);
    EXPECT_EQ(base[3], 1);
    EXPECT_EQ(base[2], 2);
    EXPECT_EQ(base[1], 3);
    EXPECT_EQ(base[0], 4);
    EXPECT_EQ(base[-1], 5);
    EXPECT_EQ(base[4], 0xC0 + (104 % 37));
    EXPECT_EQ(base[-2], 0xC0 + (98 % 37));
}

TEST(PixelOps, DitheredFillAndShadowExamples) {
    Buffer a;
    // The mask clears lane 3, hence the zero in every fourth pixel.
    fill_run<true>(a.at(64), 8, (0x09090909u & 0x00FFFFFFu) | 0);
    const std::vector<uint8_t> want = {9, 9, 9, 0, 9, 9, 9, 0};
    EXPECT_EQ(std::vector<uint8_t>(a.at(64), a.at(72)), want);

    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i / 2);
    *a.at(200) = 10;
    *a.at(201) = 10;
    *a.at(202) = 200;
    // Remapping happens in place, so a pixel visited twice would turn 10 into 2 instead of 5.
    shadow_run<false>(a.at(200), 3, table, 0, 0);
    EXPECT_EQ(*a.at(200), 5);
    EXPECT_EQ(*a.at(201), 5);
    EXPECT_EQ(*a.at(202), 100);
    EXPECT_EQ(*a.at(203), 0xC0 + (203 % 37));
}
