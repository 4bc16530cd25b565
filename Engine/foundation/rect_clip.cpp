/*
 * Clips 16-bit and 32-bit rectangles with one template; the bounds stay 32-bit, so they may exceed
 * the range of 16-bit corners.
 */
#include "Engine/foundation/rect_clip.h"

#include <utility>

namespace {
template <typename T>
int clip(T& x1, T& y1, T& x2, T& y2, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // Relies on the ordering above. Bounds are inclusive, so touching counts: with left = 0, x
    // from -10 to 0 passes and becomes 0 to 0. Returning before any clipping keeps outside corners
    // unclipped.
    if (x1 > right || y1 > bottom || x2 < left || y2 < top)
        return 0;
    // Each new value lies between the old corners, so it fits the corner type.
    if (x1 < left)
        x1 = static_cast<T>(left);
    if (y1 < top)
        y1 = static_cast<T>(top);
    if (x2 > right)
        x2 = static_cast<T>(right);
    if (y2 > bottom)
        y2 = static_cast<T>(bottom);
    return 1;
}
} // namespace

int clip_rect(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t left, int32_t top, int32_t right,
              int32_t bottom) {
    return clip(x1, y1, x2, y2, left, top, right, bottom);
}

int clip_rect16(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2, int32_t left, int32_t top, int32_t right,
                int32_t bottom) {
    return clip(x1, y1, x2, y2, left, top, right, bottom);
}
