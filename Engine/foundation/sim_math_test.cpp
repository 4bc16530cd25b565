#include "Engine/foundation/sim_math.h"

#include "Engine/foundation/crc32.h"
#include "Platform/testing/test_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int64_t ordered(double v) {
    int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits < 0 ? INT64_MIN - bits : bits;
}

// Distance in units of the last place between two doubles.
int64_t ulps(double a, double b) {
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

} // namespace

// The library's functions are close to exact on this machine; ours must stay within a unit or two of
// them everywhere the game turns angles.
TEST(SimMath, AgreesWithTheLibraryWithinTwoUnitsInTheLastPlace) {
    int64_t worst_sin = 0, worst_cos = 0, worst_acos = 0;
    for (int i = -200000; i <= 200000; ++i) {
        const double x = i * 0.00031415;
        worst_sin = std::max(worst_sin, ulps(vok_sin(x), std::sin(x)));
        worst_cos = std::max(worst_cos, ulps(vok_cos(x), std::cos(x)));
        const double c = i / 200000.0;
        worst_acos = std::max(worst_acos, ulps(vok_acos(c), std::acos(c)));
    }
    for (double x : {1.0e3, -2.5e4, 123456.789, 1.0e6}) {
        EXPECT_LE(ulps(vok_sin(x), std::sin(x)), 2) << x;
        EXPECT_LE(ulps(vok_cos(x), std::cos(x)), 2) << x;
    }
    EXPECT_LE(worst_sin, 2);
    EXPECT_LE(worst_cos, 2);
    EXPECT_LE(worst_acos, 2);
}

TEST(SimMath, EdgesAndBadArguments) {
    EXPECT_EQ(vok_acos(1.0), 0.0);
    EXPECT_EQ(vok_acos(-1.0), 3.14159265358979311600);
    EXPECT_EQ(vok_acos(0.0), std::acos(0.0));
    EXPECT_EQ(vok_sin(0.0), 0.0);
    EXPECT_EQ(vok_cos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(vok_acos(1.0000001)));
    EXPECT_TRUE(std::isnan(vok_acos(std::nan(""))));
    EXPECT_TRUE(std::isnan(vok_sin(INFINITY)));
    EXPECT_TRUE(std::isnan(vok_cos(-INFINITY)));
    EXPECT_TRUE(std::isnan(vok_sin(2.0e15)));
}

// The bits themselves are fixed: any build, any machine gives this digest.
TEST(SimMath, ResultsAreTheSameBitsInEveryBuild) {
    uint32_t crc = 0;
    for (int i = -5000; i <= 5000; ++i) {
        const double v[3] = {vok_sin(i * 0.0123), vok_cos(i * 0.0123), vok_acos(i / 5000.0)};
        uint8_t bytes[sizeof v];
        std::memcpy(bytes, v, sizeof v);
        crc32_update(bytes, sizeof bytes, &crc);
    }
    EXPECT_EQ(crc, 0xdf6a9cddu) << std::hex << crc;
    char text[16];
    std::snprintf(text, sizeof text, "%08x\n", crc);
    test_record("digest", std::string(text));
}

// Arc tangent of two arguments: every quadrant and the axes, within two units of the library's.
TEST(SimMath, Atan2AgreesWithTheLibraryAndKeepsItsEdges) {
    int64_t worst = 0;
    for (int i = -300; i <= 300; ++i)
        for (int j = -300; j <= 300; j += 7) {
            const double y = i * 0.37, x = j * 0.53 + 0.001 * i;
            worst = std::max(worst, ulps(vok_atan2(y, x), std::atan2(y, x)));
        }
    for (double r : {1e-300, 1e-20, 0.4375, 0.6875, 1.1875, 2.4375, 1e20, 1e300})
        worst = std::max(worst, ulps(vok_atan2(r, 1.0), std::atan2(r, 1.0)));
    EXPECT_LE(worst, 2);
    const double edges[][2] = {{0.0, 1.0}, {0.0, -1.0}, {-0.0, -1.0}, {1.0, 0.0}, {-1.0, 0.0},
                               {INFINITY, INFINITY}, {-INFINITY, -INFINITY}, {1.0, -INFINITY}, {0.0, 0.0}};
    for (const auto& e : edges)
        EXPECT_EQ(vok_atan2(e[0], e[1]), std::atan2(e[0], e[1])) << e[0] << ", " << e[1];
    EXPECT_TRUE(std::isnan(vok_atan2(std::nan(""), 1.0)));
}
