/*
 * Gives the scroll origin and the fog shading switch their zero start.
 */
#include "Engine/map/map_view.h"

int32_t VOK_Map_View::scroll_origin_x = 0;
int32_t VOK_Map_View::scroll_origin_y = 0;
int32_t VOK_Map_View::fog_shading = 0;
