#pragma once
#include <cstdint>

// The one simulation random generator. Every machine of a lockstep game draws the same sequence
// from the same seed, so this must never be swapped for the C library's rand(). The state is the
// current simulation context's (sim_context.h): each world draws from its own.
class VOK_Random {
  public:
    // Next value in 0..32767.
    static int next();
    static void set_state(uint32_t seed);
    static uint32_t get_state();
    // Same as next(); some callers use this name.
    static int random() { return next(); }
};
