/*
 * Checks the truncation helpers at the ends of both integer ranges and the sort key over pairs of
 * floats. One table drives the float and double overloads in both widths, so its inputs must give
 * the same answers after rounding to float. Values that only a double can hold are checked
 * separately.
 */
#include "Engine/foundation/float_to_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

struct Case {
    double in;
    int32_t want32;
    int16_t want16;
};

} // namespace

TEST(FloatToInt, EdgeValuesTruncateOrSaturate) {
    const Case cases[] = {
        {nan_f, 0, 0},
        {-nan_f, 0, 0},
        {inf, INT32_MAX, INT16_MAX},
        {-inf, INT32_MIN, INT16_MIN},
        {1e30, INT32_MAX, INT16_MAX},
        {-1e30, INT32_MIN, INT16_MIN},
        {0.5, 0, 0},
        {-0.5, 0, 0},
        {-0.0, 0, 0},
        {1.99, 1, 1},
        {-1.99, -1, -1},
        // The int16 range: just inside and just outside at both ends.
        {32767.9, 32767, INT16_MAX},
        {32768.0, 32768, INT16_MAX},
        {-32768.9, -32768, INT16_MIN},
        {-32769.0, -32769, INT16_MIN},
        {40000.0, 40000, INT16_MAX},
        // The int32 range: the largest float below 2^31 is exact; 2^31 itself is past the end.
        {2147483520.0, 2147483520, INT16_MAX},
        {2147483648.0, INT32_MAX, INT16_MAX},
        {-2147483648.0, INT32_MIN, INT16_MIN},
        {-2147483904.0, INT32_MIN, INT16_MIN},
    };
    for (const Case& c : cases) {
        // Rounding to float must not move an input across a limit: 32767.9 stays below 32768, and
        // 1e30 stays finite.
        const float f = static_cast<float>(c.in);
        EXPECT_EQ(vok_trunc(f), c.want32) << c.in;
        EXPECT_EQ(vok_trunc16(f), c.want16) << c.in;
        EXPECT_EQ(vok_trunc(c.in), c.want32) << c.in;
        EXPECT_EQ(vok_trunc16(c.in), c.want16) << c.in;
    }
    // Doubles just past the ends that no float can hold.
    EXPECT_EQ(vok_trunc(2147483647.5), INT32_MAX);
    // This lies above the -2147483649 limit, so it takes the cast and drops its fraction; the next
    // value sits on the limit and saturates. Both give INT32_MIN.
    EXPECT_EQ(vok_trunc(-2147483648.5), INT32_MIN);
    EXPECT_EQ(vok_trunc(-2147483649.0), INT32_MIN);
    EXPECT_EQ(vok_trunc16(-32768.5), INT16_MIN);
}

TEST(FloatToInt, FloatOrderSortsAsTheFloats) {
    // Subnormals and both zeros sit around the sign change, where the key switches from flipped
    // bits to a set top bit. For example, -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF and 1 gives
    // 0xBF800000.
    const float v[] = {-inf,   -3.4e38f, -2.0f, -1.0f, -1e-40f, -0.0f,   0.0f, 1e-45f,
                       1e-40f, 0.41f,    1.0f,  1.36f, 2.0f,    3.4e38f, inf};
    for (float a : v)
        for (float b : v) {
            // Pairs run in both orders and include each value with itself; -0 and +0 must share
            // one key.
            EXPECT_EQ(a < b, vok_float_order(a) < vok_float_order(b)) << a << " " << b;
            EXPECT_EQ(a == b, vok_float_order(a) == vok_float_order(b)) << a << " " << b;
        }
}
