// The translucency tables' cache file: written and read through the save stream.
#include "Engine/graphics/draw_area.h"

bool VOK_Draw_Area::load_translucency_tables(const char* file_name) {
    blend_tables.clear();
    blend_file_name = file_name ? file_name : "";
    return false;
}

void VOK_Draw_Area::write_translucency_tables() {}
