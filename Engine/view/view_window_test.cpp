// The map view in a real window: the frame a window shows (captured by xwd and counted by
// ImageMagick) has the colours of the same scene drawn headless. ctest runs it under xvfb-run.
#include "Engine/view/view_test_support.h"
#include "Platform/clock.h"
#include "Platform/testing/screen_capture.h"
#include "Platform/window.h"

#include <gtest/gtest.h>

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

std::map<Screen_Colour, long> colours_of(view_test::Scene& s) {
    std::map<Screen_Colour, long> counts;
    const uint8_t* rgb = view_test::palette_rgb();
    for (uint8_t p : s.pixels())
        ++counts[Screen_Colour(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2])];
    return counts;
}

} // namespace

TEST(Window, ViewFrameShowsTheHeadlessShot) {
    if (const char* why = x_screen_unavailable()) GTEST_SKIP() << why;
    view_test::Scene headless(16, 14, 640, 480, 0, 0);
    draw_scene(headless);
    std::map<Screen_Colour, long> want = colours_of(headless);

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
        draw_scene(windowed);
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
