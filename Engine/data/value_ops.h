#pragma once
// Conversions of the attribute operations. Truncation toward zero saturates at the int32 range, so an
// absurd effect value never relies on an undefined conversion.
#include "Engine/foundation/float_to_int.h"

#include <cstdint>

// The product rounding of the multiply operations: +0.5, then truncated.
inline int32_t vok_round(float v) {
    return vok_trunc(v + 0.5f);
}
