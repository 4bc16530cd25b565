#pragma once
// Orders a rectangle's corners and clips it against inclusive bounds. 1 when it overlaps the
// bounds (the corners are then clipped), 0 when it lies outside. The ordering is written back
// either way.
#include <cstdint>

int clip_rect(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t left, int32_t top, int32_t right,
              int32_t bottom);
int clip_rect16(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2, int32_t left, int32_t top, int32_t right,
                int32_t bottom);
