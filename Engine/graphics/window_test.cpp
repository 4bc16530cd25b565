// The picture in a real window. Window* tests need an X display (ctest runs them under xvfb-run)
// and an outside screenshot tool; Presentation* tests use the dummy video driver and read the
// renderer's output back.
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Platform/clock.h"
#include "Platform/display.h"
#include "Platform/testing/screen_capture.h"
#include "Platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace {

using Colour = Screen_Colour;

// A back buffer in three vertical bands of indices 1, 2 and 3.
void draw_bands(VOK_Draw_System& ds) {
    VOK_Draw_Area& bb = *ds.back_buffer;
    const int third = bb.width / 3;
    const RECT a{0, 0, third - 1, bb.height - 1}, b{third, 0, 2 * third - 1, bb.height - 1},
        c{2 * third, 0, bb.width - 1, bb.height - 1};
    bb.clear(&a, 1);
    bb.clear(&b, 2);
    bb.clear(&c, 3);
}

void set_colours(VOK_Draw_System& ds, Colour c1, Colour c2, Colour c3) {
    PALETTEENTRY e[3];
    int i = 0;
    for (const Colour& c : {c1, c2, c3})
        e[i++] = PALETTEENTRY{static_cast<BYTE>(std::get<0>(c)), static_cast<BYTE>(std::get<1>(c)),
                              static_cast<BYTE>(std::get<2>(c)), 0};
    ds.set_palette_entries(1, 3, e);
}

TEST(Window, ScreenshotShowsThePaletteAndFollowsAPaletteChange) {
    if (const char* why = x_screen_unavailable()) GTEST_SKIP() << why;
    HWND w = plat_create_window("graphics window test", 640, 480, false);
    ASSERT_NE(w, nullptr);
    {
        VOK_Draw_System ds;
        ASSERT_EQ(ds.init(nullptr, w, nullptr, 2, 2, 640, 480, 0), 1);
        const Colour a{250, 10, 20}, b{20, 240, 30}, c{40, 50, 230};
        set_colours(ds, a, b, c);
        draw_bands(ds);
        ds.paint(nullptr);
        plat_sleep(200);
        ds.paint(nullptr); // once more, in case the first frame came before the window was mapped
        plat_sleep(200);
        auto counts = capture_screen();
        EXPECT_EQ(counts[a], 213L * 480);
        EXPECT_EQ(counts[b], 213L * 480);
        EXPECT_EQ(counts[c], 214L * 480);

        // A palette change alone (no drawing, no paint) shows at once.
        const Colour a2{200, 200, 10}, b2{10, 200, 200}, c2{130, 0, 130};
        set_colours(ds, a2, b2, c2);
        plat_sleep(200);
        counts = capture_screen();
        EXPECT_EQ(counts[a2], 213L * 480);
        EXPECT_EQ(counts[b2], 213L * 480);
        EXPECT_EQ(counts[c2], 214L * 480);
        EXPECT_EQ(counts.count(a), 0u);
    }
    plat_destroy_window(w);
}

// A full-screen window shows the whole frame, scaled up to the desktop with its shape kept, even
// where no window manager enlarges the window (a bare X server): three bands, each a third of it.
TEST(Window, FullScreenShowsTheWholeFrame) {
    if (const char* why = x_screen_unavailable()) GTEST_SKIP() << why;
    HWND w = plat_create_window("graphics full-screen test", 800, 600, true);
    ASSERT_NE(w, nullptr);
    {
        VOK_Draw_System ds;
        ASSERT_EQ(ds.init(nullptr, w, nullptr, 2, 2, 800, 600, 0), 1);
        const Colour a{250, 10, 20}, b{20, 240, 30}, c{40, 50, 230};
        set_colours(ds, a, b, c);
        draw_bands(ds);
        for (int i = 0; i < 2; ++i) { // twice, in case the first frame came before the window was mapped
            ds.paint(nullptr);
            plat_sleep(200);
        }
        auto counts = capture_screen();
        long screen = 0;
        for (const auto& [colour, n] : counts)
            screen += n;
        const long shown = counts[a] + counts[b] + counts[c];
        // The frame's 4:3 shape inside the screen's shape.
        ASSERT_GT(screen, 0);
        const long sw = plat_desktop_width(), sh = screen / sw;
        const long fw = std::min(sw, sh * 4 / 3), fh = fw * 3 / 4;
        EXPECT_NEAR(shown, fw * fh, fw * fh / 100);
        for (const Colour& band : {a, b, c})
            EXPECT_NEAR(counts[band], shown / 3, shown / 100);
    }
    plat_destroy_window(w);
}

TEST(Presentation, DummyWindowShowsThePaletteAndFollowsAPaletteChange) {
    if (!env_is("SDL_VIDEODRIVER", "dummy")) GTEST_SKIP() << "runs under the dummy video driver";
    HWND w = plat_create_window("graphics dummy test", 800, 600, false);
    ASSERT_NE(w, nullptr);
    {
        VOK_Draw_System ds;
        ASSERT_EQ(ds.init(nullptr, w, nullptr, 2, 2, 800, 600, 0), 1);
        set_colours(ds, Colour{250, 10, 20}, Colour{20, 240, 30}, Colour{40, 50, 230});
        draw_bands(ds);
        ds.paint(nullptr);
        std::vector<uint32_t> px;
        int pw = 0, ph = 0;
        ASSERT_TRUE(ds.direct_draw->read_back(px, &pw, &ph));
        ASSERT_EQ(pw, 800);
        ASSERT_EQ(ph, 600);
        EXPECT_EQ(px[10 * 800 + 5] & 0xFFFFFF, 0xFA0A14u);
        EXPECT_EQ(px[300 * 800 + 400] & 0xFFFFFF, 0x14F01Eu);
        EXPECT_EQ(px[599 * 800 + 799] & 0xFFFFFF, 0x2832E6u);
        const int shown = ds.direct_draw->present_count();
        set_colours(ds, Colour{1, 2, 3}, Colour{4, 5, 6}, Colour{7, 8, 9});
        EXPECT_GT(ds.direct_draw->present_count(), shown);
        ASSERT_TRUE(ds.direct_draw->read_back(px, &pw, &ph));
        EXPECT_EQ(px[10 * 800 + 5] & 0xFFFFFF, 0x010203u);
        EXPECT_EQ(px[599 * 800 + 799] & 0xFFFFFF, 0x070809u);
    }
    plat_destroy_window(w);
}

} // namespace
