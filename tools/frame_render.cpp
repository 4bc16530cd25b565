/*
 * Draws single shape frames into memory with the engine's renderer and reads the palette indexes
 * back. The host starts the draw system on which draw makes its areas, so its start must have
 * succeeded first. Each draw gives the caller a new area of the frame's size, which area_pixels
 * can then copy out.
 */
#include "tools/frame_render.h"

#include "Engine/graphics/shape_renderer.h"

Frame_Render_Host::Frame_Render_Host() {
    // A full-screen draw system without a window: nothing is shown, every area works.
    ok_ = system.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                      VOK_Draw_System::display_full_screen, 640, 480, 1) == 1;
}

void Frame_Render_Host::set_palette(const PALETTEENTRY entries[256]) {
    system.set_palette_entries(0, 256, entries);
}

std::unique_ptr<VOK_Draw_Area> Frame_Render_Host::draw(VOK_Shape& shape, int frame,
                                                       const Frame_Render_Options& o, std::string& error) {
    int width = 0, height = 0;
    if (!shape.get_frame_size(frame, &width, &height)) {
        error = "frame " + std::to_string(frame) + " is not in the shape (it has " +
                std::to_string(shape.get_frame_count()) + ")";
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        error = "frame " + std::to_string(frame) + " is empty";
        return nullptr;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    shape.get_frame_bounds(&left, &top, &right, &bottom, frame);
    auto area = std::make_unique<VOK_Draw_Area>("frame", 1);
    if (!area->init(&system, width, height, 0, 0)) {
        error = "cannot make a drawing area of " + std::to_string(width) + " x " + std::to_string(height);
        return nullptr;
    }
    area->clear(nullptr, o.background);
    if (!area->lock("frame", 1)) {
        error = "cannot lock the drawing area";
        return nullptr;
    }
    // The colour is set on the renderer class, not on the area, so it is set again for every draw.
    VOK_SLP_Renderer::set_player_colour(o.player_colour);
    // The frame's top-left corner lands on (0, 0): unmirrored the hot spot is drawn at (hot x,
    // hot y); mirrored the corner is (x + hot x - width), so x = width - hot x.
    const int hot_x = -left, hot_y = -top;
    const bool drawn = o.mirror ? shape.draw_mirrored(area.get(), width - hot_x, hot_y, frame, o.shadow_table)
                                : shape.draw(area.get(), hot_x, hot_y, frame, o.shadow_table);
    // Unlocked before the result is checked, so a failed draw does not leave the area locked.
    area->unlock("frame");
    if (!drawn) {
        error = "the frame cannot be drawn";
        return nullptr;
    }
    return area;
}

std::vector<uint8_t> area_pixels(VOK_Draw_Area& area) {
    std::vector<uint8_t> out;
    // An area that cannot be locked gives an empty vector.
    if (!area.lock("area_pixels", 1)) return out;
    out.reserve(size_t(area.width) * area.height);
    // Rows are joined without gaps, so pixel (x, y) is at y * width + x: in a 3 x 2 area, (1, 1)
    // is byte 4.
    for (int y = 0; y < area.height; ++y)
        out.insert(out.end(), area.active_rows[y], area.active_rows[y] + area.width);
    area.unlock("area_pixels");
    return out;
}
