#include "Engine/foundation/random.h"

uint32_t VOK_Random::state_ = 1;

int VOK_Random::next() {
    state_ = state_ * 214013u + 2531011u; // unsigned arithmetic wraps by definition
    return static_cast<int>((state_ >> 16) & 0x7FFF);
}

void VOK_Random::set_state(uint32_t seed) {
    state_ = seed;
}

uint32_t VOK_Random::get_state() {
    return state_;
}
