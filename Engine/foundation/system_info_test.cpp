#include "Engine/foundation/system_info.h"

#include <gtest/gtest.h>

// How long the measurement takes is a benchmark (bench/system_bench.cpp), not a test.
TEST(SystemInfo, ProcessorSpeedIsMeasuredOnceAndKept) {
    const double first = measure_cpu_speed();
    EXPECT_GT(first, 0.0);
    EXPECT_EQ(measure_cpu_speed(), first);
}
