// Any frame picture through the mini-map: a BMP from the input (read as the game reads its frames)
// and a map of the size the first bytes give; every pixel of the panel is turned into a tile, every
// tile into a pixel, and the whole mini-map is drawn, so that no frame reaches outside a table, the
// image or the screen.
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/map/map.h"
#include "Engine/view/diam_map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    static VOK_Draw_System* ds = [] {
        auto* d = new VOK_Draw_System();
        d->init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw, VOK_Draw_System::display_full_screen,
                640, 480, 0);
        return d;
    }();
    static VOK_Draw_Area* screen = [] {
        auto* a = new VOK_Draw_Area("screen", 1);
        a->init(ds, 320, 240, 0, 0);
        return a;
    }();
    const int columns = 1 + data[0] % 255, rows = 1 + data[1] % 255;
    const int px = data[2] % 200 - 20, py = data[3] % 160 - 20;
    const int pw = 1 + data[4] % 255, ph = 1 + data[5] % 200;
    data += 6;
    size -= 6;
    // The frame goes through the file reader, as the game's frames do.
    const std::string file = plat_state_dir() + "/diam_map_fuzz.bmp";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    VOK_Game_World world;
    world.map = std::make_unique<VOK_Map>();
    if (!world.map->new_map(columns, rows)) return 0;
    diam_map m;
    m.setup(screen, nullptr, px, py, pw, ph, 7, nullptr);
    m.handle_size(pw, ph);
    m.set_area_bitmap(file.c_str(), -1);
    m.set_world(&world);
    VOK_Player viewer(&world, 1, 0);
    viewer.view_x = float(columns) / 2.0f;
    viewer.view_y = float(rows) / 3.0f;
    m.set_player(&viewer);
    for (int y = py - 2; y < py + ph + 2; ++y)
        for (int x = px - 2; x < px + pw + 2; ++x) {
            int c = -1, r = -1;
            if (m.point_to_tile(x, y, &c, &r, nullptr) && (c < 0 || r < 0 || c >= columns || r >= rows)) std::abort();
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int x = 0, y = 0;
            m.tile_to_pixel(c, r, &x, &y);
        }
    m.draw();
    std::remove(file.c_str());
    return 0;
}
