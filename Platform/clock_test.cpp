/*
 * Checks that elapsed time survives the 32-bit wrap and that the real clock advances during a
 * sleep.
 */
#include "Platform/clock.h"

#include <gtest/gtest.h>

namespace clock_tests {

namespace {
uint32_t fake_now = 0;
uint32_t fake_clock() { return fake_now; }
} // namespace

TEST(Clock, InjectedClockAndUnsignedWrap) {
    plat_set_clock(fake_clock);
    fake_now = 0xFFFFFFF0u;
    const uint32_t start = timeGetTime();
    fake_now = 0x10u; // wrapped past zero
    EXPECT_EQ(timeGetTime() - start, 0x20u);
    // The sleep below can only be measured by the real clock.
    plat_set_clock(nullptr);
    const uint32_t a = timeGetTime();
    plat_sleep(2);
    EXPECT_GE(timeGetTime() - a, 2u);
}

} // namespace clock_tests
