#pragma once
// Conversions of the attribute operations. Truncation toward zero saturates at the int32 range, so an
// absurd effect value never relies on an undefined conversion.
#include <cstdint>

inline int32_t vok_trunc(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The product rounding of the multiply operations: +0.5, then truncated.
inline int32_t vok_round(float v) {
    return vok_trunc(v + 0.5f);
}
