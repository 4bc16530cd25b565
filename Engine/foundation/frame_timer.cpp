/*
 * Times the gaps between record() calls in milliseconds and keeps them in a ring that scan() walks
 * backwards from the newest slot. Both record() and reset() move last_time, so time cut off by a
 * reset never becomes a sample.
 */
#include "Engine/foundation/frame_timer.h"

#include "Platform/clock.h"

#include <cstdio>

VOK_Frame_Timer::VOK_Frame_Timer() : last_time(timeGetTime()) {}

uint32_t VOK_Frame_Timer::record() {
    const uint32_t now = timeGetTime();
    if (now == last_time) return 0;
    // Unsigned subtraction survives a clock wrap: 0x10 - 0xFFFFFFF0 = 0x20, or 32 ms.
    const uint32_t interval = now - last_time;
    last_time = now;
    last_interval = interval;
    // The index moves before the write, so it names the newest sample; the first goes to slot 1.
    ring_index = ring_index >= ring_size - 1 ? 0 : ring_index + 1;
    samples[ring_index] = interval;
    if (interval < minimum) minimum = interval;
    if (interval > maximum) maximum = interval;
    return interval;
}

uint32_t VOK_Frame_Timer::elapsed() const {
    return timeGetTime() - last_time;
}

void VOK_Frame_Timer::reset() {
    last_time = timeGetTime();
}

void VOK_Frame_Timer::scan(int n, uint32_t* sum, uint32_t* lo, uint32_t* hi) const {
    uint32_t s = 0;
    uint32_t mn = 0xFFFFFFFFu;
    uint32_t mx = 0;
    int slot = ring_index;
    for (int i = 0; i < n; ++i) {
        const uint32_t v = samples[slot];
        s += v;
        if (v < mn) mn = v;
        if (v > mx) mx = v;
        slot = slot == 0 ? ring_size - 1 : slot - 1;
    }
    *sum = s;
    *lo = mn;
    *hi = mx;
}

uint32_t VOK_Frame_Timer::average(int n) {
    // At least 1 keeps the division defined; at most 100 stays within the 101 slots.
    if (n < 1 || n > 100) return 0;
    uint32_t sum, lo, hi;
    scan(n, &sum, &lo, &hi);
    last_average = sum / static_cast<uint32_t>(n);
    return last_average;
}

VOK_Frame_Timer& VOK_Frame_Timer::statistics_text(int n) {
    uint32_t sum = 0, lo = 0, hi = 0, avg = 0;
    if (n >= 1 && n <= 100) {
        scan(n, &sum, &lo, &hi);
        avg = sum / static_cast<uint32_t>(n);
    }
    std::snprintf(text, sizeof text, "Lo=%d < Avg=%d > Hi=%d of %d", static_cast<int>(lo),
                  static_cast<int>(avg), static_cast<int>(hi), n);
    return *this;
}
