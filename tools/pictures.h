#pragma once
// The pictures the builder draws: mouse pointers, group numbers, widget controls, backgrounds,
// screenshot and map-print logos.
#include "tools/palette_text.h"
#include "tools/slp_writer.h"

#include <string>
#include <vector>

// Makes one picture resource by generator name:
//   slp generators: cursors, group_numbers, screenshot_text, controls, screen_background W H,
//                   dialog_tile, menu_buttons
//   bmp generators: logo TEXT...   (an 8-bit BMP, width a multiple of 4, background index 255)
// False with a message for an unknown generator or bad arguments.
bool make_picture(const std::string& generator, const std::vector<std::string>& args, const Palette& palette,
                  std::vector<uint8_t>& out, std::string& error);

// The frames of the slp generators, for the tests.
std::vector<Slp_Frame> draw_cursors(const Palette& palette);
std::vector<Slp_Frame> draw_group_numbers(const Palette& palette);
std::vector<Slp_Frame> draw_controls(const Palette& palette);

// An 8-bit BMP: 14 + 40 byte headers, the palette as blue, green, red, 0, rows bottom-up padded
// to 4 bytes.
std::vector<uint8_t> bmp_encode(int width, int height, const std::vector<uint8_t>& pixels,
                                const Palette& palette);
