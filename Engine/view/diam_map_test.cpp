// The mini-map: runs from frames with more and fewer rows than the map has diagonals, point to tile
// at every pixel of the diamond, bad frames, and whole pictures checked against a Python model
// (diam_map_model.py) written from the rules alone.
#include "Engine/data/master_static_object.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/view/diam_map.h"
#include "Engine/world/player.h"

#include "Engine/foundation/byte_io.h"
#include "Platform/paths.h"
#include "Platform/testing/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace diam_map_tests {

// A frame picture w x h whose hole (255) is a diamond of `rows` rows starting at row `top`; the rest
// colour 9. Rows top-down, `stride` bytes apart.
std::vector<uint8_t> frame(int w, int h, int top, int rows, int stride) {
    std::vector<uint8_t> px(size_t(stride) * size_t(h), 9);
    for (int i = 0; i < rows; ++i) {
        // Widest in the middle, two pixels at the tips.
        const int half = 1 + (i < rows / 2 ? i : rows - 1 - i) * (w / 2 - 2) / std::max(1, rows / 2);
        for (int x = w / 2 - half; x < w / 2 + half; ++x)
            px[size_t(top + i) * size_t(stride) + size_t(x)] = 255;
    }
    return px;
}

std::vector<uint8_t> flip(const std::vector<uint8_t>& px, int h, int stride) {
    std::vector<uint8_t> out(px.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(px.begin() + std::ptrdiff_t(y) * stride, stride, out.begin() + std::ptrdiff_t(h - 1 - y) * stride);
    return out;
}

struct Scene {
    VOK_Draw_System ds;
    std::unique_ptr<VOK_Draw_Area> screen;
    std::unique_ptr<VOK_Game_World> world;
    diam_map m;

    Scene(int columns, int rows, int px = 20, int py = 10, int fw = 200, int fh = 110) {
        ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw, VOK_Draw_System::display_full_screen,
                640, 480, 0);
        screen = std::make_unique<VOK_Draw_Area>("screen", 1);
        screen->init(&ds, 320, 200, 0, 0);
        world = objects_test::small_world(columns, rows);
        m.setup(screen.get(), nullptr, px, py, fw, fh, 7, nullptr);
        m.handle_size(fw, fh);
    }
};


TEST(DiamMap, RowsAndDiagonalsSpreadOverEachOther) {
    const struct {
        int columns, rows, frame_rows;
        float per_row;
    } cases[] = {
        {100, 100, 200, 0.995f}, // more rows than diagonals: each diagonal a row of its own
        {220, 220, 200, 2.195f}, // fewer: the diagonals between rows copy the one before
        {10, 30, 60, 39.0f / 60.0f}, // taller than wide
        {30, 10, 25, 39.0f / 25.0f},
    };
    for (const auto& c : cases) {
        Scene s(c.columns, c.rows, 0, 0, 240, c.frame_rows + 4);
        const std::vector<uint8_t> px = frame(240, c.frame_rows + 4, 2, c.frame_rows, 240);
        s.m.set_area_pixels(px.data(), px.size(), 240, c.frame_rows + 4, 240, false);
        s.m.set_world(s.world.get());
        ASSERT_EQ(s.m.run_rows, c.frame_rows);
        EXPECT_EQ(s.m.first_run_row, 2);
        const int n = c.columns + c.rows - 1;
        ASSERT_EQ(s.m.diagonal_count, n);
        EXPECT_FLOAT_EQ(s.m.diagonals_per_row, c.per_row);
        int filled = 0;
        for (int t = 0; t < n; ++t) {
            const diam_map::Diagonal& d = s.m.diagonals[size_t(t)];
            filled += d.filled;
            // Every diagonal shows on some row; its tiles count as the map has them.
            EXPECT_GT(d.pixels_per_tile, 0.0f) << t;
            int tiles = 0;
            for (int x = 0; x < c.columns; ++x)
                if (const int y = x + t - c.columns + 1; y >= 0 && y < c.rows) ++tiles;
            if (d.filled) {
                EXPECT_EQ(d.tiles, tiles) << c.columns << "x" << c.rows << " diagonal " << t;
            }
            EXPECT_EQ(d.x0, t < c.columns ? c.columns - t - 1 : 0);
        }
        if (c.per_row < 1.0f)
            EXPECT_EQ(filled, n) << c.columns;
        else
            EXPECT_EQ(filled, c.frame_rows) << c.columns;
        // A walk that starts at half a step when the rows are fewer.
        if (c.columns == 220) {
            EXPECT_EQ(s.m.runs[0].diagonal, 1);
        }
    }
}

TEST(DiamMap, EveryPixelOfTheDiamondIsATileOfItsDiagonal) {
    const struct {
        int columns, rows, frame_rows;
        bool bottom_up;
    } cases[] = {{12, 12, 60, false}, {40, 40, 30, true}, {8, 30, 90, false}, {30, 8, 20, true}, {1, 1, 5, false}};
    for (const auto& c : cases) {
        Scene s(c.columns, c.rows, 20, 10, 200, c.frame_rows + 6);
        const int h = c.frame_rows + 6, stride = 204;
        std::vector<uint8_t> px = frame(200, h, 3, c.frame_rows, stride);
        if (c.bottom_up) px = flip(px, h, stride);
        s.m.set_area_pixels(px.data(), px.size(), 200, h, stride, c.bottom_up);
        s.m.set_world(s.world.get());
        ASSERT_EQ(s.m.run_rows, c.frame_rows);
        EXPECT_EQ(s.m.first_run_row, 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 200; ++x) {
                int col = -1, row = -1;
                VOK_Tile* tile = nullptr;
                const bool on = s.m.point_to_tile(20 + x, 10 + y, &col, &row, &tile);
                const int r = y - 3;
                const bool in_run = r >= 0 && r < s.m.run_rows && x >= s.m.runs[size_t(r)].start &&
                                    x < s.m.runs[size_t(r)].start + s.m.runs[size_t(r)].length;
                ASSERT_EQ(on, in_run) << x << "," << y;
                EXPECT_EQ(s.m.is_inside(20 + x, 10 + y) != 0, in_run);
                if (!on) continue;
                ASSERT_TRUE(col >= 0 && col < c.columns && row >= 0 && row < c.rows) << x << "," << y;
                EXPECT_EQ(row - col + c.columns - 1, s.m.runs[size_t(r)].diagonal);
                EXPECT_EQ(tile, s.world->map->tile_at(col, row));
                // The tile's own pixel lies on a row of the same diagonal.
                int tx = 0, ty = 0;
                ASSERT_TRUE(s.m.tile_to_pixel(col, row, &tx, &ty));
                ASSERT_TRUE(ty - 13 >= 0 && ty - 13 < s.m.run_rows);
                EXPECT_EQ(s.m.runs[size_t(ty - 13)].diagonal, s.m.runs[size_t(r)].diagonal);
            }
    }
}

TEST(DiamMap, BadFramesGiveNoRunsAndDrawSafely) {
    Scene s(20, 20);
    std::vector<uint8_t> px = frame(200, 110, 5, 100, 200);
    // A stride shorter than a row, a buffer shorter than the rows, sizes past 16 bits, none at all.
    s.m.set_area_pixels(px.data(), px.size(), 200, 110, 100, false);
    EXPECT_TRUE(s.m.runs.empty());
    s.m.set_area_pixels(px.data(), px.size() - 1, 200, 110, 200, false);
    EXPECT_TRUE(s.m.runs.empty());
    s.m.set_area_pixels(px.data(), px.size(), 40000, 1, 40000, false);
    EXPECT_TRUE(s.m.runs.empty());
    s.m.set_area_pixels(nullptr, 0, 200, 110, 200, false);
    EXPECT_TRUE(s.m.runs.empty());
    EXPECT_EQ(s.m.set_area_bitmap("no such frame.bmp", -1), 0);
    s.m.set_world(s.world.get());
    s.m.set_player(s.world->get_player(1));
    EXPECT_EQ(s.m.map, nullptr);
    s.m.draw();
    EXPECT_FALSE(s.m.point_to_tile(100, 60, nullptr, nullptr, nullptr));
    // A frame without a hole: no runs either.
    std::vector<uint8_t> plain(200 * 110, 9);
    s.m.set_area_pixels(plain.data(), plain.size(), 200, 110, 200, false);
    EXPECT_TRUE(s.m.runs.empty());
    // A panel at the screen's edge draws clipped.
    Scene e(20, 20, 250, 150, 200, 110);
    e.m.set_area_pixels(px.data(), px.size(), 200, 110, 200, false);
    e.m.set_world(e.world.get());
    e.m.set_player(e.world->get_player(1));
    e.m.draw();
}

TEST(DiamMap, NewlyExploredTilesAreAddedAndTheViewFrameFollowsTheView) {
    Scene s(20, 20);
    std::vector<uint8_t> px = frame(200, 110, 5, 100, 200);
    s.m.set_area_pixels(px.data(), px.size(), 200, 110, 200, false);
    s.m.set_world(s.world.get());
    VOK_Player& p = *s.world->get_player(1);
    s.m.set_player(&p);
    for (int t = 0; t < map_terrain_count; ++t)
        s.world->map->terrains[t].map_color = uint8_t(100 + t);
    p.view_x = p.view_y = -1.0f; // no view frame yet
    s.m.draw();
    int x = 0, y = 0;
    ASSERT_TRUE(s.m.tile_to_pixel(10, 10, &x, &y));
    auto pixel = [&](int px_, int py_) {
        s.screen->lock("t", 1);
        const int c = s.screen->active_rows[py_][px_];
        s.screen->unlock("t");
        return c;
    };
    // Nothing explored yet: the fill colour.
    const int unexplored = pixel(x, y);
    EXPECT_EQ(unexplored, 7);
    VOK_Unified_Visible_Map& u = *s.world->map->unified_visible_map;
    u.cells[size_t(10) * size_t(u.width) + 10] |= p.explored_mask;
    ++p.visible_map->explored_count;
    s.m.draw();
    EXPECT_EQ(pixel(x, y), 100 + s.world->map->tile_at(10, 10)->terrain);
    // The frame is computed once per view tile.
    p.view_x = 5.5f;
    p.view_y = 5.5f;
    s.m.draw();
    EXPECT_EQ(s.m.view_frame_tile_x, 5);
    const int left = s.m.view_frame[0];
    p.view_x = 5.9f;
    s.m.view_frame[0] = -77;
    s.m.draw();
    EXPECT_EQ(s.m.view_frame[0], -77);
    p.view_x = 6.1f;
    s.m.draw();
    EXPECT_NE(s.m.view_frame[0], -77);
    EXPECT_NE(s.m.view_frame[0], left - 1000);
}

TEST(DiamMap, TilesExploredAmongDrawnOnesAreEachAddedOnce) {
    Scene s(20, 20);
    std::vector<uint8_t> px = frame(200, 110, 5, 100, 200);
    s.m.set_area_pixels(px.data(), px.size(), 200, 110, 200, false);
    s.m.set_world(s.world.get());
    VOK_Player& p = *s.world->get_player(1);
    s.m.set_player(&p);
    VOK_Unified_Visible_Map& u = *s.world->map->unified_visible_map;
    // Everything explored but a row's first, eighth, ninth and last tiles, and one tile of another row.
    const int holes[][2] = {{0, 4}, {7, 4}, {8, 4}, {19, 4}, {13, 17}};
    for (uint32_t& c : u.cells)
        c |= p.explored_mask;
    for (const auto& h : holes)
        u.cells[size_t(h[1]) * size_t(u.width) + size_t(h[0])] &= ~p.explored_mask;
    s.m.draw();
    EXPECT_EQ(s.m.add_explored_tiles(), 0);
    for (const auto& h : holes)
        u.cells[size_t(h[1]) * size_t(u.width) + size_t(h[0])] |= p.explored_mask;
    EXPECT_EQ(s.m.add_explored_tiles(), 5);
    EXPECT_EQ(s.m.add_explored_tiles(), 0);
}

TEST(DiamMap, DragCentresTheView) {
    Scene s(20, 20);
    std::vector<uint8_t> px = frame(200, 110, 5, 100, 200);
    s.m.set_area_pixels(px.data(), px.size(), 200, 110, 200, false);
    s.m.set_world(s.world.get());
    VOK_Player& p = *s.world->get_player(1);
    s.m.set_player(&p);
    int x = 0, y = 0;
    ASSERT_TRUE(s.m.tile_to_pixel(4, 9, &x, &y));
    EXPECT_EQ(s.m.start_drag(x, y), 1);
    int c = 0, r = 0;
    ASSERT_TRUE(s.m.point_to_tile(x, y, &c, &r, nullptr));
    EXPECT_EQ(p.view_x, float(c) + 0.5f);
    EXPECT_EQ(p.view_y, float(r) + 0.5f);
    EXPECT_EQ(s.m.start_drag(s.m.x, s.m.y), 0); // the corner is off the diamond
    s.m.end_drag();
    EXPECT_EQ(s.m.dragging, 0);
}

// An 8-bit BMP of the pixels (top-down rows), stored top-down (negative height) or bottom-up.
void write_bmp(const std::string& path, const std::vector<uint8_t>& px, int w, int h, bool bottom_up) {
    const int row = (w + 3) & ~3;
    Byte_Writer b;
    b.u8('B');
    b.u8('M');
    b.u32(uint32_t(1078 + row * h));
    b.u32(0);
    b.u32(1078);
    b.u32(40);
    b.i32(w);
    b.i32(bottom_up ? h : -h);
    b.u16(1);
    b.u16(8);
    b.zeros(24);
    for (int i = 0; i < 256; ++i) {
        b.u8(uint8_t(i));
        b.u8(uint8_t(255 - i));
        b.u8(uint8_t(i * 3));
        b.u8(0);
    }
    for (int y = 0; y < h; ++y) {
        const int src = bottom_up ? h - 1 - y : y;
        for (int x = 0; x < row; ++x)
            b.u8(x < w ? px[size_t(src) * size_t(w) + size_t(x)] : 0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data().data()),
                                                std::streamsize(b.size()));
}

bool have_python() {
    return std::system("command -v python3 >/dev/null 2>&1") == 0;
}

// Whole mini-maps against the Python model: frames with more rows than the map has diagonals and
// fewer, stored bottom-up and top-down, a map taller than wide; explored and seen patches, fog on
// and off, dots of every mode and colour, the selection drawn over, the view's outline.
TEST(DiamMap, PicturesMatchTheModel) {
    if (!have_python()) GTEST_SKIP() << "python3 not installed";
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const std::string model = std::string(source ? source : "../..") + "/Engine/view/diam_map_model.py";
    const struct {
        int columns, rows, frame_rows;
        bool bottom_up, fog, all_explored;
    } cases[] = {
        {20, 20, 100, false, true, false},  // more rows than diagonals
        {60, 60, 70, true, true, false},    // fewer
        {12, 40, 90, true, false, false},   // taller than wide, no fog
        {40, 12, 45, false, true, true},    // wider than tall, all explored
    };
    const std::string work = plat_data_dir();
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        const int fw = 200, fh = c.frame_rows + 8;
        Scene s(c.columns, c.rows, 30, 20, fw, fh);
        const std::vector<uint8_t> px = frame(fw, fh, 4, c.frame_rows, fw);
        const std::string frame_file = work + "/frame" + std::to_string(n) + ".bmp";
        write_bmp(frame_file, px, fw, fh, c.bottom_up);
        ASSERT_EQ(s.m.set_area_bitmap(frame_file.c_str(), -1), 1);
        ASSERT_EQ(s.m.run_rows, c.frame_rows);
        s.m.set_world(s.world.get());
        VOK_Map& map = *s.world->map;
        map.set_fog_of_war(c.fog ? 1 : 0);
        map.set_map_explored(c.all_explored ? 1 : 0);
        for (int t = 0; t < map_terrain_count; ++t) {
            map.terrains[t].map_color = uint8_t(100 + t);
            map.terrains[t].map_color_1 = uint8_t(120 + t);
        }
        VOK_Player& p = *s.world->get_player(1);
        VOK_Unified_Visible_Map& u = *map.unified_visible_map;
        for (int r = 0; r < c.rows; ++r)
            for (int q = 0; q < c.columns; ++q) {
                VOK_Tile* t = map.tile_at(q, r);
                t->terrain = uint8_t((q / 3 + r / 2) % 5);
                t->slope_shape = uint8_t((q + 2 * r) % 7 == 0 ? 1 + (q % 16) : (q * r) % 11 == 0 ? 19 : 0);
                uint32_t& cell = u.cells[size_t(r) * size_t(u.width) + size_t(q)];
                if ((q + r) % 4 != 0) cell |= p.explored_mask;
                if (q > c.columns / 3 && r > c.rows / 4) cell |= p.visible_mask;
            }
        // Objects of nature and of both players, with every mini-map mode; one selected.
        std::vector<VOK_Static_Object*> objects;
        for (int i = 0; i < 40; ++i) {
            const int owner = i % 3;
            VOK_Static_Object* o =
                objects_test::make(*s.world, owner, 0, float((i * 7) % c.columns) + 0.5f, float((i * 5) % c.rows) + 0.5f);
            objects.push_back(o);
        }
        // The three players' types are their own: give each its mode and colour.
        for (int pn = 0; pn < 3; ++pn) {
            VOK_Master_Static_Object* t = s.world->get_player(pn)->get_master_type(0);
            t->minimap_mode = uint8_t(pn == 0 ? 4 : pn == 1 ? 1 : n % 2 ? 2 : 3);
            t->minimap_color = uint8_t(200 + pn);
            t->visible_in_fog = uint8_t(pn == 2 ? 1 : 0);
        }
        VOK_Color_Remap c1(nullptr, 0, nullptr, nullptr), c2(nullptr, 0, nullptr, nullptr);
        c1.map_colour = 61;
        c2.map_colour = 62;
        const VOK_Color_Remap* const kept[2] = {p.color, s.world->get_player(2)->color};
        p.color = &c1;
        s.world->get_player(2)->color = &c2;
        p.select_object(objects[1], 0);
        s.world->viewed_player = 1;
        s.m.set_player(&p);
        p.view_x = float(c.columns) / 2.0f + 0.3f;
        p.view_y = float(c.rows) / 3.0f;
        s.m.draw();
        // The dump the model reads: the panel, the map, each tile, each object in list order.
        const std::string dump = work + "/dump" + std::to_string(n) + ".txt";
        {
            std::ofstream d(dump);
            d << "panel " << s.m.x << " " << s.m.y << " " << fw << " " << fh << " " << int(s.m.fill_color) << "\n";
            d << "map " << c.columns << " " << c.rows << " " << int(map.all_explored) << " " << int(map.fog_of_war)
              << "\n";
            d << "viewer 1 view " << p.view_x << " " << p.view_y << " tiles 0 0\n";
            for (int t = 0; t < map_terrain_count; ++t)
                d << "terrain " << t << " " << int(map.terrains[t].map_color) << " " << int(map.terrains[t].map_color_1)
                  << "\n";
            for (int r = 0; r < c.rows; ++r)
                for (int q = 0; q < c.columns; ++q) {
                    const uint32_t cell = u.cells[size_t(r) * size_t(u.width) + size_t(q)];
                    d << "tile " << q << " " << r << " " << int(map.tile_at(q, r)->terrain) << " "
                      << int(map.tile_at(q, r)->slope_shape) << " " << ((cell & p.visible_mask) ? 1 : 0) << " "
                      << ((cell & p.explored_mask) ? 1 : 0) << "\n";
                }
            for (int pn = 0; pn < 3; ++pn) {
                const VOK_Player* owner = s.world->get_player(pn);
                d << "player " << pn << " " << (owner->color ? owner->color->map_colour : 255) << "\n";
                for (const VOK_Object_List* list :
                     {owner->objects.get(), owner->dormant_objects.get(), owner->late_pass_objects.get()})
                    for (const VOK_Static_Object* o : list ? list->entries : std::vector<VOK_Static_Object*>())
                    d << "object " << pn << " " << o->x << " " << o->y << " " << int(o->master->minimap_mode) << " "
                      << int(o->master->minimap_color) << " " << int(o->master->visible_in_fog) << " "
                      << int(o->select_flags & 1) << "\n";
            }
        }
        PALETTEENTRY e[256];
        for (int i = 0; i < 256; ++i)
            e[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
        s.screen->set_palette(e);
        const std::string shot = work + "/minimap" + std::to_string(n) + ".bmp";
        ASSERT_EQ(take_snapshot(s.screen.get(), shot.c_str()), 1);
        const std::string cmd = "python3 '" + model + "' '" + frame_file + "' '" + dump + "' '" + shot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        p.color = kept[0];
        s.world->get_player(2)->color = kept[1];
    }
}

} // namespace diam_map_tests
