// The map view in a real window: the frame a window shows (captured by xwd and counted by
// ImageMagick) has the colours of the same scene drawn headless. ctest runs it under xvfb-run.
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/view/view_test_support.h"
#include "Platform/clock.h"
#include "Platform/testing/screen_capture.h"
#include "Platform/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The scene drawn into a draw system's back buffer: a blended, sloped, fogged map with units.
void draw_scene(view_test::Scene& s) {
    s.paint([](int c, int r) { return (c / 4 + r / 3) % 4; });
    s.hill(6, 6, 2);
    s.cells(0, 0, 15, 13, 1u << 17, true);
    s.cells(3, 3, 9, 9, 1u << 1, true);
    s.player().view_x = 7.0f;
    s.player().view_y = 7.0f;
    s.v.draw();
}

// The placement scene: the pointer rests on an explored tile while player 1 places a type with a
// block picture, so the view draws the type's outline where it may stand (colour 133).
struct Placement_Scene {
    VOK_Sprite sprite{3};

    Placement_Scene() {
        sprite.frames_per_angle = 1;
        sprite.angle_count = 1;
        sprite.layer = 20;
        sprite.hit_mode = 2;
        sprite.set_shape(view_test::block_shape(24, 20, 250));
    }
    void draw(view_test::Scene& s) {
        // The pointer rests on a patch of terrain 0, where the test type may stand; around it the
        // other terrains blend.
        s.paint(
            [](int c, int r) { return c >= 5 && c <= 9 && r >= 4 && r <= 8 ? 0 : (c / 4 + r / 3) % 3 + 1; });
        s.see_all();
        VOK_Player& p = s.player();
        p.master_types.resize(21);
        auto t = objects_test::zero_type<VOK_Master_Static_Object>(20, 10, 10);
        t->size_x = t->size_y = 0.5f;
        t->outline_x = t->outline_y = 0.5f;
        t->standing_sprite = &sprite;
        p.master_types[20] = std::move(t);
        p.view_x = 7.0f;
        p.view_y = 6.0f;
        s.v.draw();
        int cx = 0, cy = 0;
        ASSERT_TRUE(s.v.tile_screen_point(7, 6, &cx, &cy, 0));
        s.v.options.cursor = [cx, cy](int& px, int& py) {
            px = cx + 48;
            py = cy + 24;
            return true;
        };
        s.v.options.mouse_mode = 1;
        s.v.options.placement_type = 20;
        s.v.set_redraw(2);
        s.v.draw();
    }
};

std::map<Screen_Colour, long> colours_of(view_test::Scene& s) {
    std::map<Screen_Colour, long> counts;
    const uint8_t* rgb = view_test::palette_rgb();
    for (uint8_t p : s.pixels())
        ++counts[Screen_Colour(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2])];
    return counts;
}

// Draws the scene headless and in a real window and compares the colours the screen shows.
void expect_window_shows_headless(const std::function<void(view_test::Scene&)>& draw,
                                  const Screen_Colour* must_show = nullptr) {
    view_test::Scene headless(16, 14, 640, 480, 0, 0);
    draw(headless);
    std::map<Screen_Colour, long> want = colours_of(headless);
    if (must_show) {
        ASSERT_GT(want.count(*must_show), 0u) << "the scene lacks what it shows";
    }

    HWND w = plat_create_window("view window test", 640, 480, false);
    ASSERT_NE(w, nullptr);
    {
        VOK_Draw_System ds;
        ASSERT_EQ(ds.init(nullptr, w, nullptr, 2, 2, 640, 480, 0), 1);
        PALETTEENTRY e[256];
        const uint8_t* rgb = view_test::palette_rgb();
        for (int i = 0; i < 256; ++i)
            e[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
        ds.set_palette_entries(0, 256, e);
        view_test::Scene windowed(16, 14, 640, 480, 0, 0);
        windowed.v.render_area = ds.back_buffer;
        windowed.v.set_rect(0, 0, 640, 480);
        draw(windowed);
        ds.paint(nullptr);
        plat_sleep(200);
        ds.paint(nullptr);
        plat_sleep(200);
        auto got = capture_screen();
        // Black is also the screen around the window: every other colour counts alike.
        want.erase(Screen_Colour(0, 0, 0));
        got.erase(Screen_Colour(0, 0, 0));
        EXPECT_EQ(got, want);
    }
    plat_destroy_window(w);
}

} // namespace

TEST(Window, ViewFrameShowsTheHeadlessShot) {
    if (const char* why = x_screen_unavailable()) GTEST_SKIP() << why;
    expect_window_shows_headless(draw_scene);
}

TEST(Window, PlacementOutlineShowsTheHeadlessShot) {
    if (const char* why = x_screen_unavailable()) GTEST_SKIP() << why;
    Placement_Scene placing;
    const uint8_t* rgb = view_test::palette_rgb();
    const Screen_Colour outline(rgb[3 * 133], rgb[3 * 133 + 1], rgb[3 * 133 + 2]);
    expect_window_shows_headless([&](view_test::Scene& s) { placing.draw(s); }, &outline);
}
