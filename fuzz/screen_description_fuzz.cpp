// Screen descriptions come from files and archives: any bytes must parse without overrunning a
// field, and applying them to a screen must not crash.
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/panels/panel_ez.h"
#include "Engine/panels/screen_description.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VOK_Screen_Description d;
    parse_screen_description(reinterpret_cast<const char*>(data), size, &d);
    static VOK_Draw_System* ds = [] {
        auto* s = new VOK_Draw_System;
        s->init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                VOK_Draw_System::display_full_screen, 640, 480, 0);
        return s;
    }();
    panel_ez screen(nullptr);
    screen.setup(ds->back_buffer, nullptr, nullptr, -1, 1, 0, 0, 0, 0, 0);
    screen.apply_description(reinterpret_cast<const char*>(data), size);
    screen.draw();
    return 0;
}
