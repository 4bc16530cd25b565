#pragma once
// What the map reads of a view of it: where the view looks, how large it is, the frame descriptions
// from which the tile image cache makes tile pictures, the draw list its objects record into, and
// two process-wide values (the main view's scroll origin and the fog shading option). The world
// view (Engine/view) is built on it, above the simulation.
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

    // The main view's current scroll position, which map_to_screen subtracts when asked.
    static int32_t scroll_origin_x;
    static int32_t scroll_origin_y;
    // While set, objects draw shaded as under fog.
    static int32_t fog_shading;
};
