#pragma once
// Float to integer truncation toward zero that is defined for every input: NaN gives 0 and values
// past the integer range saturate at its ends. A plain cast of such a value is undefined and answers
// differently from one compiler to the next, which the lockstep world cannot afford.
#include <cstdint>
#include <cstring>

inline int32_t vok_trunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t vok_trunc(float v) {
    return vok_trunc(static_cast<double>(v));
}

inline int16_t vok_trunc16(double v) {
    if (!(v == v)) return 0;
    if (v >= 32768.0) return INT16_MAX;
    if (v <= -32769.0) return INT16_MIN;
    return static_cast<int16_t>(v);
}

inline int16_t vok_trunc16(float v) {
    return vok_trunc16(static_cast<double>(v));
}

// An integer that sorts as the float does (for numbers; -0 and +0 give the same value), so that an
// open list can order by one integer compare: the sign bit set for positives, every bit flipped for
// negatives.
inline uint32_t vok_float_order(float v) {
    v += 0.0f; // -0 becomes +0
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}
