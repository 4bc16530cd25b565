// A screen of the sample content in a real window: needs an X display (ctest runs it under
// xvfb-run), the built game folder and an outside screenshot tool (xwd and ImageMagick).
#include "Engine/foundation/resource_file.h"
#include "Engine/game/headless_game.h"
#include "Engine/game/startup_record.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/panels/dialog_panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_inp.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_txt.h"
#include "Platform/clock.h"
#include "Platform/testing/screen_capture.h"
#include "Platform/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Colour = Screen_Colour;

VOK_Draw_System* shown_on = nullptr;

// The window procedure of the test: the current screen sees every message first; paints draw the
// panels whose level is raised and show the back buffer.
LRESULT test_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    panel* screen = panel_system().get_current_screen();
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        if (screen) screen->handle_paint();
        EndPaint(hwnd, &ps);
        if (shown_on) shown_on->paint(nullptr);
        return 0;
    }
    if (screen) {
        const LRESULT r = screen->handle_message(hwnd, message, wParam, lParam);
        if (r && message != WM_MOUSEMOVE) return r;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void pump(uint32_t ms) {
    const uint32_t start = timeGetTime();
    MSG msg;
    while (timeGetTime() - start < ms) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        plat_sleep(5);
    }
}

long count_index(VOK_Draw_Area& a, int index, const RECT& r) {
    long n = 0;
    if (!a.lock("test", 1)) return -1;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            n += a.active_rows[y][x] == index;
    a.unlock("test");
    return n;
}

TEST(Window_Panels, ScreenWithTextAndAMessageDialogAnsweredByAClick) {
    if (const char* why = x_screen_unavailable()) GTEST_SKIP() << why;
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::filesystem::path game_dir = std::filesystem::path(build) / "game";
    ASSERT_TRUE(std::filesystem::exists(game_dir / "data" / "interfac.drs")) << "build the content first";
    const auto home = std::filesystem::current_path();
    // The game writes its profile where it runs: a copy of the content keeps the built folder as it
    // is for the other tests, which copy it at the same time.
    const auto run_dir = home / "runs" / "Window_Panels.ScreenWithTextAndAMessageDialogAnsweredByAClick";
    std::filesystem::remove_all(run_dir);
    std::filesystem::create_directories(run_dir);
    std::filesystem::copy(game_dir, run_dir,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(run_dir);

    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    record.single_instance = 0;
    {
        VOK_Headless_Game game(&record);
        ASSERT_EQ(game.get_error_code(), 0);
        ASSERT_EQ(game.setup_fonts(), 1);
        VOK_Resource_File::open_archive("interfac.drs", "tkvf", "data\\", 0);
        HWND w = plat_create_window("panels window test", 640, 480, false);
        ASSERT_NE(w, nullptr);
        plat_set_window_proc(w, test_window_proc);
        {
            VOK_Draw_System ds;
            ASSERT_EQ(ds.init(nullptr, w, nullptr, 2, 2, 640, 480, 0), 1);
            shown_on = &ds;
            game.back_buffer_area = ds.back_buffer;

            auto* screen = new VOK_Screen_Panel("Test Screen");
            ASSERT_EQ(screen->setup(ds.back_buffer, "scrtest", 50626, 0), 1);
            ASSERT_NE(screen->get_background(), nullptr);
            ASSERT_NE(screen->get_palette(), nullptr);
            EXPECT_EQ(screen->text_color, RGB(255, 216, 24));
            pnl_txt* text = nullptr;
            ASSERT_EQ(
                screen->create_text_one_font(screen, &text, "Tarnholt panels", 40, 40, 560, 60, 3, 1, 1, 0),
                1);
            ASSERT_EQ(panel_system().set_current_screen("Test Screen", 0), 1);
            ASSERT_EQ(screen->ok_dialog("A message for you.", nullptr, 300, 150, 1), 1);
            auto* dialog = dynamic_cast<VOK_Message_Dialog*>(panel_system().find_panel("OKDialog"));
            ASSERT_NE(dialog, nullptr);
            pump(300);
            // A picture to look at by hand: TARNHOLT_KEEP_CAPTURE=1 keeps it beside the test.
            if (std::getenv("TARNHOLT_KEEP_CAPTURE"))
                std::system(("xwd -root -silent | convert xwd:- -crop 640x480+320+272 " +
                             (home / "panels_dialog.png").string())
                                .c_str());

            // The click on OK, as the user's input.
            const pnl_btn* ok = dialog->buttons[0];
            const int cx = ok->x + ok->width / 2, cy = ok->y + ok->height / 2;
            plat_inject_mouse_move(w, cx, cy);
            plat_inject_mouse_button(w, 1, true, cx, cy);
            plat_inject_mouse_button(w, 1, false, cx, cy);
            for (int i = 0; i < 100 && panel_system().find_panel("OKDialog"); ++i)
                pump(20);
            EXPECT_EQ(panel_system().find_panel("OKDialog"), nullptr);
            EXPECT_EQ(panel_system().modal_panel, nullptr);
            pump(300);
            ds.paint(nullptr);
            plat_sleep(200);

            // The text is on the back buffer in the palette index of its colour, and the window shows
            // exactly that many pixels of the colour.
            const int ink = ds.find_nearest_colour(255, 216, 24);
            PALETTEENTRY e[256];
            ds.back_buffer->get_palette(e);
            ASSERT_EQ(Colour(e[ink].peRed, e[ink].peGreen, e[ink].peBlue), Colour(255, 216, 24));
            const long in_text = count_index(*ds.back_buffer, ink, text->clipped);
            const long everywhere = count_index(*ds.back_buffer, ink, RECT{0, 0, 639, 479});
            EXPECT_GT(in_text, 100);
            auto counts = capture_screen("panels_capture.xwd");
            EXPECT_EQ(counts[Colour(255, 216, 24)], everywhere);

            panel_system().shutdown();
            shown_on = nullptr;
            game.back_buffer_area = nullptr;
        }
        plat_destroy_window(w);
        VOK_Resource_File::close_all();
    }
    std::filesystem::current_path(home);
}

// Typing into a text input and picking a list line with real input events through the window.
TEST(Window_Panels, TypeIntoAnInputAndPickAListLine) {
    if (const char* why = x_screen_unavailable(false)) GTEST_SKIP() << why;
    HWND w = plat_create_window("panels input test", 640, 480, false);
    ASSERT_NE(w, nullptr);
    plat_set_window_proc(w, test_window_proc);
    {
        VOK_Draw_System ds;
        ASSERT_EQ(ds.init(nullptr, w, nullptr, 2, 2, 640, 480, 0), 1);
        shown_on = &ds;
        struct Screen : panel {
            using panel::panel;
            std::vector<std::string> seen;
            int action(panel*, int code, long value, long extra) override {
                seen.push_back(std::to_string(code) + " " + std::to_string(value) + " " +
                               std::to_string(extra));
                return 1;
            }
        };
        auto* screen = new Screen("Widget Screen");
        screen->setup(ds.back_buffer, nullptr, 0, 0, 640, 480, 0);
        auto input_owner = std::make_unique<pnl_inp>();
        auto list_owner = std::make_unique<pnl_lst>();
        pnl_inp& input = *input_owner;
        pnl_lst& list = *list_owner;
        ASSERT_EQ(input.setup(ds.back_buffer, screen, 40, 40, 300, 24, nullptr, 8, 14, nullptr, 0, 255, 0, 0,
                              255, 12, nullptr, "", input_integer),
                  1);
        const char* lines[] = {"North", "East", "South", "West"};
        ASSERT_EQ(list.setup_lines_one_font(ds.back_buffer, screen, 40, 100, 200, 4 * 17 + 2, nullptr, 8, 14,
                                            nullptr, 0, 255, 0, 0, 0, lines, 4),
                  1);
        panel* ring[2] = {&input, &list};
        screen->set_tab_order(ring, 2);
        ASSERT_EQ(panel_system().set_current_screen("Widget Screen", 0), 1);
        screen->set_focus(1);
        screen->set_focus_child(&input);
        pump(100);

        plat_inject_text(w, "-12a3");
        for (int i = 0; i < 50 && std::string(input.get_input_text()) != "-123"; ++i)
            pump(20);
        EXPECT_STREQ(input.get_input_text(), "-123"); // the letter was refused by the input type

        const int cx = 100, cy = 100 + 1 + 1 + 2 * 17 + 5; // the third line
        plat_inject_mouse_move(w, cx, cy);
        plat_inject_mouse_button(w, 1, true, cx, cy);
        plat_inject_mouse_button(w, 1, false, cx, cy);
        for (int i = 0; i < 50 && list.get_selection() != 2; ++i)
            pump(20);
        pump(100);
        EXPECT_EQ(list.get_selection(), 2);
        EXPECT_STREQ(list.get_selected_text(), "South");
        ASSERT_FALSE(screen->seen.empty());
        EXPECT_EQ(screen->seen.back(), "2 2 1"); // released over the list with line 2 selected
        EXPECT_EQ(screen->focus_child, &list);

        list_owner.reset(); // before the screen, which the panel system deletes
        input_owner.reset();
        panel_system().shutdown();
        shown_on = nullptr;
    }
    plat_destroy_window(w);
}

} // namespace
