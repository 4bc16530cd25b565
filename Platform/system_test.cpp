#include "Platform/system.h"

#include <gtest/gtest.h>

TEST(System, DiskMemoryAndProcessor) {
    uint64_t free_bytes = 0;
    ASSERT_TRUE(plat_disk_free_bytes("C:\\", &free_bytes));
    EXPECT_GT(free_bytes, 0u);
    // A file that does not exist yet is asked about through its folder.
    uint64_t again = 0;
    ASSERT_TRUE(plat_disk_free_bytes("C:\\Screenshots\\scr000.BMP", &again));
    EXPECT_GT(again, 0u);

    plat_memory_info mem;
    ASSERT_TRUE(plat_memory_status(&mem));
    EXPECT_GT(mem.total_physical, 0u);
    EXPECT_LE(mem.available_physical, mem.total_physical);
    EXPECT_LE(mem.memory_load, 100u);

    // How long the measurement takes is a benchmark (bench/system_bench.cpp).
    const double mhz = plat_processor_mhz();
    EXPECT_GT(mhz, 0.0);
    EXPECT_LT(mhz, 100000.0);
}
