#include "Engine/foundation/crc32.h"
#include "Engine/foundation/matrix3.h"
#include "Engine/foundation/rect_clip.h"
#include "Engine/foundation/vector3.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

TEST(Crc32, CheckValuesWithoutInversion) {
    uint32_t v = 0;
    EXPECT_EQ(crc32_update("abc", 3, &v), 0xCA6598D0u);
    EXPECT_EQ(v, 0xCA6598D0u);
    v = 0;
    EXPECT_EQ(crc32_update("123456789", 9, &v), 0x2DFD2D88u);
    // From all ones and complemented: the usual CRC-32 check values.
    v = 0xFFFFFFFFu;
    EXPECT_EQ(~crc32_update("123456789", 9, &v), 0xCBF43926u);
    v = 0xFFFFFFFFu;
    EXPECT_EQ(~crc32_update("abc", 3, &v), 0x352441C2u);
    v = 0x12345678u;
    EXPECT_EQ(crc32_update("", 0, &v), 0x12345678u);
}

TEST(Crc32, AgreesWithZlibInPieces) {
    // zlib's crc32(init, data) is ~step(~init, data); feed uneven pieces to both.
    std::mt19937 rng(7);
    std::vector<uint8_t> data(100000);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    uint32_t ours = 0;
    uLong theirs = ::crc32(0L, Z_NULL, 0);
    size_t at = 0;
    while (at < data.size()) {
        const size_t n = std::min<size_t>(data.size() - at, rng() % 5000);
        crc32_update(data.data() + at, n, &ours);
        at += n;
    }
    theirs = ::crc32(theirs, data.data(), static_cast<uInt>(data.size()));
    // ours started at 0 = ~0xFFFFFFFF, so zlib started from 0xFFFFFFFF gives ~ours.
    EXPECT_EQ(static_cast<uint32_t>(::crc32(0xFFFFFFFFUL, data.data(), static_cast<uInt>(data.size()))),
              ~ours);
    uint32_t std_value = 0xFFFFFFFFu;
    crc32_update(data.data(), data.size(), &std_value);
    EXPECT_EQ(~std_value, static_cast<uint32_t>(theirs));
}

TEST(Rect_Clip, OrdersAndClips) {
    struct Case {
        int32_t x1, y1, x2, y2;
        int result;
        int32_t ex1, ey1, ex2, ey2;
    };
    // Bounds 0..99 by 10..49, inclusive.
    const Case cases[] = {
        {50, 40, 5, 20, 1, 5, 20, 50, 40},       // corners in reverse order come back ordered
        {-10, 0, 0, 60, 1, 0, 10, 0, 49},        // x2 == left is inside: x1 = x2 = left
        {-10, 0, -1, 60, 0, -10, 0, -1, 60},     // just left of the bounds
        {100, 20, 200, 30, 0, 100, 20, 200, 30}, // just right
        {10, 50, 20, 60, 0, 10, 50, 20, 60},     // below
        {-5, -5, 200, 200, 1, 0, 10, 99, 49},    // covers the bounds
        {99, 49, 99, 49, 1, 99, 49, 99, 49},     // the last pixel
        {20, 9, 30, 5, 0, 20, 5, 30, 9},         // above, ordering still written back
    };
    for (const Case& c : cases) {
        int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(clip_rect(x1, y1, x2, y2, 0, 10, 99, 49), c.result) << c.x1 << "," << c.y1;
        EXPECT_EQ(x1, c.ex1);
        EXPECT_EQ(y1, c.ey1);
        EXPECT_EQ(x2, c.ex2);
        EXPECT_EQ(y2, c.ey2);
        int16_t a = static_cast<int16_t>(c.x1), b = static_cast<int16_t>(c.y1),
                d = static_cast<int16_t>(c.x2), e = static_cast<int16_t>(c.y2);
        EXPECT_EQ(clip_rect16(a, b, d, e, 0, 10, 99, 49), c.result);
        EXPECT_EQ(a, c.ex1);
        EXPECT_EQ(e, c.ey2);
    }
    // Bounds wider than 16 bits.
    int16_t a = -32768, b = 0, d = 32767, e = 5;
    EXPECT_EQ(clip_rect16(a, b, d, e, -100000, -100000, 100000, 100000), 1);
    EXPECT_EQ(a, -32768);
    EXPECT_EQ(d, 32767);
}

TEST(Vector3, Arithmetic) {
    const VOK_Vector3 a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
    VOK_Vector3 r;
    auto eq = [](const VOK_Vector3& v, float x, float y, float z) {
        EXPECT_EQ(v.x, x);
        EXPECT_EQ(v.y, y);
        EXPECT_EQ(v.z, z);
    };
    eq(a.add(r, b), 5, 7, 9);
    eq(a.subtract(r, b), -3, -3, -3);
    eq(a.scale(r, 2.0f), 2, 4, 6);
    eq(VOK_Vector3::scaled(r, b, 0.5f), 2, 2.5f, 3);
    eq(b.divide(r, 2.0f), 2, 2.5f, 3);
    eq(a.negate(r), -1, -2, -3);
    eq(a.cross(r, b), -3, 6, -3);
    EXPECT_EQ(&a.add(r, b), &r); // the out vector is returned
    // The result is computed in double and rounded once to float.
    const VOK_Vector3 c(1.0f, 0.0f, 0.0f), d(1e-8f, 0.0f, 0.0f);
    eq(c.add(r, d), static_cast<float>(1.0 + static_cast<double>(1e-8f)), 0, 0);
}

TEST(Vector3, AnglesAndDistances) {
    const VOK_Vector3 x(1, 0, 0), y(0, 1, 0), nx(-1, 0, 0);
    EXPECT_EQ(x.angle_to(y), 1.5707964f);
    EXPECT_EQ(x.angle_to(x), 0.0f);
    EXPECT_EQ(x.angle_to(nx), 3.1415927f);
    const VOK_Vector3 diag(std::sqrt(0.5f), std::sqrt(0.5f), 0);
    EXPECT_NEAR(x.angle_to(diag), 0.7853982f, 1e-6);

    const VOK_Vector3 a(0, 0, 0), b(4, 0, 0);
    int within = -1;
    EXPECT_FLOAT_EQ(VOK_Vector3(2, 3, 0).distance_to_line(a, b, &within), 3.0f);
    EXPECT_EQ(within, 1);
    EXPECT_FLOAT_EQ(VOK_Vector3(4, 0, 2).distance_to_line(a, b, &within), 2.0f);
    EXPECT_EQ(within, 1); // the end is included
    EXPECT_EQ(VOK_Vector3(6, 0, 0).distance_to_line(a, b, &within), 0.0f);
    EXPECT_EQ(within, 0); // beyond b on the extension
    EXPECT_FLOAT_EQ(VOK_Vector3(-1, 1, 0).distance_to_line(a, b, &within), 1.0f);
    EXPECT_EQ(within, 0);
    // a == b: the distance from a, not a division by zero.
    EXPECT_FLOAT_EQ(VOK_Vector3(3, 4, 0).distance_to_line(a, a, &within), 5.0f);
}

TEST(Matrix3, IdentityAndRotation) {
    VOK_Matrix3 m;
    VOK_Vector3 r;
    m.transform(r, VOK_Vector3(1, 2, 3));
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.z, 3);
    m.set_rotation(static_cast<float>(M_PI / 2), VOK_Vector3(0, 0, 1));
    m.transform(r, VOK_Vector3(1, 0, 0));
    EXPECT_NEAR(r.x, 0.0f, 1e-6);
    EXPECT_NEAR(r.y, 1.0f, 1e-6);
    EXPECT_NEAR(r.z, 0.0f, 1e-6);
    // About the vertical axis, as moving objects turn their heading.
    m.set_rotation(static_cast<float>(M_PI / 2), VOK_Vector3(0, 1, 0));
    m.transform(r, VOK_Vector3(1, 0, 0));
    EXPECT_NEAR(r.x, 0.0f, 1e-6);
    EXPECT_NEAR(r.z, -1.0f, 1e-6);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(m.m[row][3], 0.0f);
}
