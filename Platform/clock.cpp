/*
 * Supplies millisecond time from the system's monotonic clock or from an injected function.
 */
#include "Platform/clock.h"

#include <ctime>

namespace {
plat_clock_source g_source = nullptr;

uint32_t real_clock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, which wrap after about 49.7 days.
    return static_cast<uint32_t>(ms);
}
} // namespace

uint32_t timeGetTime() {
    return g_source ? g_source() : real_clock();
}

void plat_set_clock(plat_clock_source source) {
    g_source = source;
}

void plat_sleep(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted sleep leaves the remainder in ts, so the loop finishes it.
    while (nanosleep(&ts, &ts) != 0) {
    }
}
