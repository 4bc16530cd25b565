#pragma once
// Draws single SLP frames off screen through the engine's own shape loader and renderer: a draw
// system without a window, an 8-bit area of the frame's size filled with a background index, the
// hot spot placed so that the frame covers the area. Used by tarnholt-tool and the tests.
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Frame_Render_Options {
    int player_colour = 0;                 // the renderer's player colour byte
    bool mirror = false;                   // drawn mirrored left to right
    int background = 0;                    // the index the area is filled with first
    const uint8_t* shadow_table = nullptr; // remap of shadow runs; null keeps the renderer's
};

class Frame_Render_Host {
  public:
    Frame_Render_Host();
    Frame_Render_Host(const Frame_Render_Host&) = delete;
    Frame_Render_Host& operator=(const Frame_Render_Host&) = delete;
    bool ok() const { return ok_; }

    // The palette of the area and of BMP snapshots taken of it.
    void set_palette(const PALETTEENTRY entries[256]);

    // A new area holding the drawn frame; null with a message for a frame out of range or an
    // empty frame. The area must be released before the host.
    std::unique_ptr<VOK_Draw_Area> draw(VOK_Shape& shape, int frame, const Frame_Render_Options& options,
                                        std::string& error);

    VOK_Draw_System system;

  private:
    bool ok_ = false;
};

// The area's pixels, row by row (width x height bytes).
std::vector<uint8_t> area_pixels(VOK_Draw_Area& area);
