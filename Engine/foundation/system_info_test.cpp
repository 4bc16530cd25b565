#include "Engine/foundation/system_info.h"

#include "Platform/clock.h"

#include <gtest/gtest.h>

TEST(SystemInfo, ProcessorSpeedIsQuickAndKept) {
    const uint32_t start = timeGetTime();
    const double first = measure_cpu_speed();
    EXPECT_LT(timeGetTime() - start, 1000u); // no five-second wait
    EXPECT_GT(first, 0.0);
    const uint32_t again_start = timeGetTime();
    EXPECT_EQ(measure_cpu_speed(), first); // measured once per run
    EXPECT_LT(timeGetTime() - again_start, 10u);
}
