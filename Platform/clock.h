#pragma once
#include <cstdint>

// The millisecond clock. It wraps like a 32-bit counter: compare times by unsigned subtraction.
// Every clock read in the program goes through here, so tests can put a clock of their own in.
uint32_t timeGetTime();

using Platform_Clock_Source = uint32_t (*)();
// Replaces the clock (null restores the real one).
void plat_set_clock(Platform_Clock_Source source);
// Sleeps for at least ms milliseconds.
void plat_sleep(uint32_t ms);
