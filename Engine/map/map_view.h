#pragma once
// What the map reads of a view of it: where the view looks, how large it is, the frame descriptions
// from which the tile image cache makes tile pictures, the draw list its objects record into, the
// scroll origin of its pass and the fog shading switch. Each view has its own. The world view
// (Engine/view) is built on it, above the simulation.
#include "Engine/graphics/shape.h"
#include "Engine/graphics/sprite_draw_list.h"

#include <cstdint>

struct VOK_Map_View {
    // Scroll position of the view's top left in map pixels, and its size in pixels.
    int32_t scroll_x = 0;
    int32_t scroll_y = 0;
    int32_t pixel_width = 0;
    int32_t pixel_height = 0;
    // One frame description of a tile picture per slope shape 0 to 16.
    VOK_SLP_Frame_Description tile_frames[17];
    VOK_Sprite_Draw_List* draw_list = nullptr;

    // The scroll position of the pass being drawn, which map_to_screen subtracts when asked.
    int32_t scroll_origin_x = 0;
    int32_t scroll_origin_y = 0;
    // While set, objects draw shaded as under fog.
    int32_t fog_shading = 0;
};
