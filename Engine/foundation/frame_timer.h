#pragma once
// Frame statistics: the time between successive calls, with the shortest, the longest and the
// averages of the recent intervals, all in milliseconds of the one clock.
#include <cstdint>

class VOK_Frame_Timer {
  public:
    static constexpr int ring_size = 101;

    VOK_Frame_Timer();

    // Records the time since the last call: the interval, or 0 (nothing recorded) when the clock
    // has not moved.
    uint32_t record();
    // Milliseconds since the last record or reset, recording nothing.
    uint32_t elapsed() const;
    // Starts the next interval now, recording nothing.
    void reset();
    // The integer average of the n newest intervals (n in 1..100, else 0); also kept as the last
    // average.
    uint32_t average(int n);
    // Fills text with "Lo=%d < Avg=%d > Hi=%d of %d" over the n newest intervals.
    VOK_Frame_Timer& statistics_text(int n);

    char text[256] = {};
    uint32_t minimum = 99999;
    uint32_t maximum = 0;
    uint32_t last_interval = 0;
    uint32_t samples[ring_size] = {};
    int ring_index = 0;
    uint32_t last_time = 0;
    uint32_t last_average = 0;

  private:
    // Sum, smallest and largest of the n newest slots.
    void scan(int n, uint32_t* sum, uint32_t* lo, uint32_t* hi) const;
};
