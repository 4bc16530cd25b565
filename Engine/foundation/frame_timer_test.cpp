#include "Engine/foundation/frame_timer.h"

#include "Platform/clock.h"

#include <gtest/gtest.h>

namespace {
uint32_t now_ms = 0;
uint32_t test_clock() {
    return now_ms;
}

struct Fake_Clock {
    Fake_Clock() { plat_set_clock(test_clock); }
    ~Fake_Clock() { plat_set_clock(nullptr); }
};
} // namespace

TEST(FrameTimer, RecordsIntervalsAndStatistics) {
    Fake_Clock clock;
    now_ms = 1000;
    VOK_Frame_Timer t;
    EXPECT_EQ(t.minimum, 99999u); // nothing recorded yet
    EXPECT_EQ(t.record(), 0u);    // no time has passed: nothing recorded
    EXPECT_EQ(t.ring_index, 0);
    for (const uint32_t step : {10u, 20u, 30u}) {
        now_ms += step;
        EXPECT_EQ(t.record(), step);
    }
    EXPECT_EQ(t.record(), 0u); // twice in the same millisecond records once
    EXPECT_EQ(t.ring_index, 3);
    EXPECT_EQ(t.average(2), 25u);
    EXPECT_EQ(t.last_average, 25u);
    EXPECT_STREQ(t.statistics_text(3).text, "Lo=10 < Avg=20 > Hi=30 of 3");
    EXPECT_EQ(t.average(101), 0u);
    EXPECT_EQ(t.average(0), 0u);
    EXPECT_STREQ(t.statistics_text(101).text, "Lo=0 < Avg=0 > Hi=0 of 101");
    // Slots never written count as 0.
    EXPECT_EQ(t.average(6), 10u);
    EXPECT_EQ(t.minimum, 10u);
    EXPECT_EQ(t.maximum, 30u);
    EXPECT_EQ(t.last_interval, 30u);

    now_ms += 7;
    EXPECT_EQ(t.elapsed(), 7u);
    t.reset();
    EXPECT_EQ(t.elapsed(), 0u);
    EXPECT_EQ(t.ring_index, 3); // reset records nothing
}

TEST(FrameTimer, RingWrapsAfter101Slots) {
    Fake_Clock clock;
    now_ms = 0xFFFFFF00u; // the clock wraps during the run
    VOK_Frame_Timer t;
    for (uint32_t i = 1; i <= 101; ++i) {
        now_ms += i;
        t.record();
    }
    // 101 records: slots 1..100 then slot 0.
    EXPECT_EQ(t.ring_index, 0);
    EXPECT_EQ(t.samples[0], 101u);
    EXPECT_EQ(t.samples[1], 1u);
    // The two newest are slot 0 (101) and, wrapping backwards, slot 100 (100).
    EXPECT_EQ(t.average(2), 100u);
    EXPECT_EQ(t.average(100), 51u); // 101 down to 2
    now_ms += 5;
    t.record();
    EXPECT_EQ(t.ring_index, 1);
    EXPECT_EQ(t.samples[1], 5u);
    EXPECT_EQ(t.minimum, 1u);
    EXPECT_EQ(t.maximum, 101u);
}
