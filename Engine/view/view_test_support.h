#pragma once
// A small scene for the view's tests and benchmarks: a non-square sloped map of four blending
// terrains (and terrain 7 for the ground pick's mask) with 96 x 48 tiles, the nine drawing data
// files made for a test palette, two players with visible maps, and a shape for objects.
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/view/terrain_data_build.h"
#include "Engine/view/view.h"

#include <cstring>
#include <memory>
#include <vector>

namespace view_test {

inline const uint8_t* palette_rgb() {
    static uint8_t rgb[768];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) {
            rgb[3 * i] = uint8_t((i * 37) & 255);
            rgb[3 * i + 1] = uint8_t((i * 91 + 40) & 255);
            rgb[3 * i + 2] = uint8_t((i * 53 + 90) & 255);
        }
        made = true;
    }
    return rgb;
}

// One command area row: a colour list of the pixels, then the end byte.
inline void put_row(std::vector<uint8_t>& out, const std::vector<uint8_t>& pixels) {
    const size_t n = pixels.size();
    if (n <= 63) {
        out.push_back(uint8_t(n << 2));
    } else {
        out.push_back(uint8_t(((n >> 8) << 4) | 2));
        out.push_back(uint8_t(n & 255));
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.push_back(15);
}

// A terrain shape of 17 frames (one per slope shape) drawn as plain rows around colour `base`.
inline VOK_Shape* terrain_shape(int base) {
    std::vector<VOK_SLP_Frame_Parts> parts;
    std::vector<std::vector<uint8_t>> outlines(17), commands(17);
    std::vector<std::vector<uint32_t>> offsets(17);
    for (int s = 0; s < 17; ++s) {
        const VOK_Slope_Outline o = terrain_slope_outline(s);
        for (int r = 0; r < o.height; ++r) {
            const int left = o.first[size_t(r)], right = 96 - o.last[size_t(r)];
            outlines[size_t(s)].insert(outlines[size_t(s)].end(), {uint8_t(left), uint8_t(left >> 8), uint8_t(right), uint8_t(right >> 8)});
            offsets[size_t(s)].push_back(uint32_t(commands[size_t(s)].size()));
            std::vector<uint8_t> px;
            for (int c = o.first[size_t(r)]; c <= o.last[size_t(r)]; ++c)
                px.push_back(uint8_t(base + ((c * 7 + r * 3 + s) % 5)));
            put_row(commands[size_t(s)], px);
        }
    }
    for (int s = 0; s < 17; ++s) {
        VOK_SLP_Frame_Parts p;
        p.description.width = 97;
        p.description.height = int32_t(offsets[size_t(s)].size());
        p.description.hot_spot_x = 48;
        p.description.data_size = int32_t(commands[size_t(s)].size());
        p.description.outline_entries = outlines[size_t(s)].data();
        p.description.row_offsets = offsets[size_t(s)].data();
        p.commands = commands[size_t(s)].data();
        parts.push_back(p);
    }
    const std::vector<uint8_t> image = write_slp_image(parts, "test terrain");
    return VOK_Shape::from_memory(image.data(), image.size()).release();
}

// An object picture: a w x h block of colour c with its hot spot at the bottom centre.
inline std::unique_ptr<VOK_Shape> block_shape(int w, int h, int c) {
    std::vector<uint8_t> outline, commands;
    std::vector<uint32_t> offsets;
    for (int r = 0; r < h; ++r) {
        outline.insert(outline.end(), {0, 0, 0, 0});
        offsets.push_back(uint32_t(commands.size()));
        put_row(commands, std::vector<uint8_t>(size_t(w), uint8_t(c)));
    }
    VOK_SLP_Frame_Parts p;
    p.description.width = w;
    p.description.height = h;
    p.description.hot_spot_x = w / 2;
    p.description.hot_spot_y = h - 1;
    p.description.data_size = int32_t(commands.size());
    p.description.outline_entries = outline.data();
    p.description.row_offsets = offsets.data();
    p.commands = commands.data();
    const std::vector<uint8_t> image = write_slp_image({p}, "test block");
    return VOK_Shape::from_memory(image.data(), image.size());
}

// The nine drawing data files over the test palette. Building them is the slow part of a scene, and no test
// changes them, so every scene of a test program reads the one copy.
inline const VOK_Terrain_Data_Files& terrain_files() {
    static const VOK_Terrain_Data_Files files = build_terrain_data_files(palette_rgb());
    return files;
}

// V: the view, or a test's view derived from it.
template <class V = view> struct Scene_Of {
    VOK_Draw_System ds;
    std::unique_ptr<VOK_Draw_Area> screen;
    std::unique_ptr<VOK_Game_World> world;
    V v;

    // A width x height panel at (px, py) of a screen_w x screen_h render area, over a map of
    // columns x rows tiles.
    Scene_Of(int columns, int rows, int width, int height, int px = 8, int py = 8, int screen_w = 640,
             int screen_h = 480) {
        ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw, VOK_Draw_System::display_full_screen,
                640, 480, 0);
        screen = std::make_unique<VOK_Draw_Area>("screen", 1);
        screen->init(&ds, screen_w, screen_h, 0, 0);
        world = objects_test::small_world(columns, rows);
        VOK_Map& m = *world->map;
        m.set_tile_geometry(96, 48, 24);
        m.terrain_count = 8;
        const int bases[8] = {20, 60, 100, 140, 180, 200, 220, 240};
        for (int t = 0; t < 8; ++t) {
            VOK_Terrain_Type& tt = m.terrains[t];
            delete tt.shape;
            tt = VOK_Terrain_Type();
            tt.enabled = 1;
            tt.shape = terrain_shape(bases[t]);
            for (int s = 0; s < 17; ++s)
                tt.frames[s] = {1, 1, int16_t(s)};
            tt.blend_priority = t;
            tt.blend_type = t % 3 == 0 ? 0 : t % 3 == 1 ? 3 : 4;
        }
        const VOK_Terrain_Data_Files* f = &terrain_files();
        v.setup(screen.get(), nullptr, px, py, width, height, 0, 1, "bordline",
                [f](const char* name, std::vector<uint8_t>& out) {
                    for (int i = 0; i < 9; ++i)
                        if (std::strcmp(name, VOK_Terrain_Data::file_names[i]) == 0) {
                            out = f->files[i];
                            return true;
                        }
                    return false;
                });
        v.set_palette(palette_rgb());
        world->viewed_player = 1;
        v.set_world(world.get());
        v.set_player(world->get_player(1));
    }

    VOK_Map& map() { return *world->map; }
    VOK_Player& player() { return *world->get_player(1); }

    // Terrain by a function of (column, row), then the blend flags the map keeps.
    template <class F> void paint(F&& terrain) {
        VOK_Map& m = map();
        for (int r = 0; r < m.height; ++r)
            for (int c = 0; c < m.width; ++c)
                m.tile_at(c, r)->terrain = uint8_t(terrain(c, r));
        for (int r = 0; r < m.height; ++r)
            for (int c = 0; c < m.width; ++c)
                m.update_overlap_flag(c, r);
    }
    // A hill of the given height at (c, r).
    void hill(int c, int r, int level) {
        map().set_elevation_rect(c, r, c, r, level, 0, 1);
        map().compute_screen_positions();
    }
    // Explores (bit 16 + p) or shows (bit p) a rectangle to player p.
    void cells(int c1, int r1, int c2, int r2, uint32_t bits, bool on) {
        VOK_Unified_Visible_Map& u = *map().unified_visible_map;
        for (int r = std::max(r1, 0); r <= std::min(r2, u.height - 1); ++r)
            for (int c = std::max(c1, 0); c <= std::min(c2, u.width - 1); ++c) {
                uint32_t& cell = u.cells[size_t(r) * size_t(u.width) + size_t(c)];
                cell = on ? (cell | bits) : (cell & ~bits);
            }
    }
    // The panel's pixels, row after row.
    std::vector<uint8_t> pixels() {
        std::vector<uint8_t> out;
        screen->lock("test", 1);
        for (int r = 0; r < v.height; ++r)
            out.insert(out.end(), screen->active_rows[v.y + r] + v.x, screen->active_rows[v.y + r] + v.x + v.width);
        screen->unlock("test");
        return out;
    }
    // Writes the render area as an 8-bit BMP with the test palette (for looking at a scene).
    void save(const char* file) {
        PALETTEENTRY e[256];
        for (int i = 0; i < 256; ++i)
            e[i] = {palette_rgb()[3 * i], palette_rgb()[3 * i + 1], palette_rgb()[3 * i + 2], 0};
        screen->set_palette(e);
        take_snapshot(screen.get(), file);
    }
    // Sight over the whole map for player 1.
    void see_all() { cells(0, 0, map().width - 1, map().height - 1, (1u << 1) | (1u << 17), true); }
    int px(int x, int y) {
        screen->lock("test", 1);
        const int c = screen->active_rows[y][x];
        screen->unlock("test");
        return c;
    }
};
using Scene = Scene_Of<>;

} // namespace view_test
