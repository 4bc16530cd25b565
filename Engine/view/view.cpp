#include "Engine/view/view.h"

int32_t view::scroll_origin_x = 0;
int32_t view::scroll_origin_y = 0;
int32_t view::fog_shading = 0;
