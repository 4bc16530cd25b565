/*
 * Steps a linear congruential generator modulo 2^32 whose state lives in the simulation context.
 */
#include "Engine/foundation/random.h"

#include "Engine/foundation/sim_context.h"

int VOK_Random::next() {
    uint32_t& state = VOK_Sim_Context::for_draw().random_state;
    state = state * 214013u + 2531011u; // unsigned arithmetic wraps by definition
    // From seed 0 the state becomes 2531011, giving 38.
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void VOK_Random::set_state(uint32_t seed) {
    VOK_Sim_Context::current().random_state = seed;
}

uint32_t VOK_Random::get_state() {
    return VOK_Sim_Context::current().random_state;
}
