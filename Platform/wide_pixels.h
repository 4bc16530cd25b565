#pragma once
// Wide pixel kernels for the sprite renderer: a sprite segment laid 16 (SSE2) or 32 (AVX2) columns
// at a time instead of 8, with the widest set the processor has, chosen at run time. Every kernel
// writes exactly the bytes the 8-column loop writes (shape_renderer.cpp's lay_group).
#include <cstdint>

// The kernel set in use: 0 plain (none), 1 SSE2, 2 AVX2.
int plat_wide_pixels_level();
// Chooses a set no wider than the processor has (tests compare the plain and the wide paths);
// a negative level picks the widest again. Returns the level in use.
int plat_set_wide_pixels_level(int level);

// Lays the first groups of 8 columns of a segment whose source pixels start at src and whose masks
// start at masks (per group of 8: a byte of drawn bits, then a byte of player bits, bit j for
// column j). A column whose drawn bit is set becomes its pixel, ORed with colour (a byte repeated)
// when its player bit is set; the other bytes of a group are written back unchanged. Forward, group
// g covers dest[8g .. 8g + 7]; mirrored, column c of the segment lands at dest[-c], so group g
// covers dest[-8g - 7 .. -8g]. Lays as many whole wide steps as fit in `groups` and returns the
// groups laid (0 with the plain set); the caller lays the rest.
int plat_lay_segment_groups(uint8_t* dest, const uint8_t* src, const uint8_t* masks, int groups,
                            uint64_t colour, bool mirrored);
