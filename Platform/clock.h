#pragma once
#include <cstdint>

// The millisecond clock. It wraps like a 32-bit counter: compare times by unsigned subtraction.
// Every clock read in the program goes through here, so tests can put a clock of their own in.
uint32_t timeGetTime();

using plat_clock_source = uint32_t (*)();
// Replaces the clock (null restores the real one).
void plat_set_clock(plat_clock_source source);
// Sleeps for at least ms milliseconds.
void plat_sleep(uint32_t ms);
