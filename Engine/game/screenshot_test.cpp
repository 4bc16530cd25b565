// Screenshots: numbering with gaps and odd names, the logo line's place, and the file read back by
// Python and ImageMagick.
#include "Engine/game/screenshot.h"
#include "Engine/game/startup_record.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Platform/paths.h"
#include "Platform/testing/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace screenshot_tests {

// Asks the shell whether the program is on the path; the checks that need an outside tool are
// skipped when it is not.
bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The content is no picture, which does not matter: numbering looks at names alone.
void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// The folder is emptied first, since files left by an earlier run would take numbers and shift the
// expected results.
std::string fresh_folder(const char* name) {
    const std::string folder = plat_data_dir() + "/" + name;
    std::system(("rm -rf '" + folder + "'").c_str());
    plat_create_directories(folder.c_str());
    return folder;
}

} // namespace screenshot_tests

using namespace screenshot_tests;

TEST(Screenshot, TakesTheLowestFreeNumber) {
    const std::string f = fresh_folder("numbers");
    EXPECT_EQ(vok_free_picture_number(f, "scr", false), 0);
    for (int i = 0; i < 5; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, "/scr%03d.BMP", i);
        touch(f + n);
    }
    // Numbers 0 to 4 were taken, so this opens a gap at 2, which must be preferred to the next
    // number after the highest.
    std::remove((f + "/scr002.BMP").c_str());
    EXPECT_EQ(vok_free_picture_number(f, "scr", false), 2);
    // Names in another case count; three non-digits count as 0 for screenshots only.
    touch(f + "/SCR002.bmp");
    // With the gap closed again, 0 to 4 are in use and 5 is the lowest free one.
    EXPECT_EQ(vok_free_picture_number(f, "scr", false), 5);
    const std::string g = fresh_folder("odd");
    touch(g + "/scrabc.BMP");
    touch(g + "/MAPxyz.BMP");
    // "abc" counts as 0, so 1 is next; with digits_only "xyz" is passed over and 0 stays free.
    EXPECT_EQ(vok_free_picture_number(g, "scr", false), 1);
    EXPECT_EQ(vok_free_picture_number(g, "MAP", true), 0);
}

TEST(Screenshot, LogoLineSitsByTheScreenWidth) {
    EXPECT_EQ(vok_logo_line_x(800, 200), 550);
    EXPECT_EQ(vok_logo_line_x(1024, 200), 750);
    EXPECT_EQ(vok_logo_line_x(1280, 200), 940);
    // No fixed place exists for 640, so the frame width counts: 640 - 200 - 10 = 430. The three
    // widths above ignore it.
    EXPECT_EQ(vok_logo_line_x(640, 200), 430);
}

TEST(Screenshot, WritesTheAreaAndNothingWhenAllNumbersAreTaken) {
    VOK_Draw_System ds;
    ASSERT_EQ(ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                      VOK_Draw_System::display_full_screen, 640, 480, 0),
              1);
    VOK_Draw_Area area("back", 1);
    // A width of 62 is not a multiple of four, which BMP rows must be, so the padding of the rows
    // is tested as well.
    area.init(&ds, 62, 5, 0, 0);
    PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = {uint8_t(i * 37), uint8_t(i * 91 + 40), uint8_t(i * 53 + 90), 0};
    area.set_palette(e);
    ASSERT_TRUE(area.lock("test", 1));
    // Each row starts 7 higher than the one above, so a picture written upside down or with
    // slipped rows cannot match. The values run from 1 to 90 here, as x + 7 * y reaches at most 61
    // + 28 = 89.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 62; ++x)
            area.active_rows[y][x] = uint8_t(1 + (x + 7 * y) % 254);
    area.unlock("test");
    const std::string f = plat_data_dir() + "/Screenshots";
    std::system(("rm -rf '" + f + "'").c_str());
    std::string path;
    // The folder is made when missing.
    ASSERT_EQ(vok_write_screenshot(&area, f, nullptr, &path), 1);
    EXPECT_EQ(path, f + "/scr000.BMP");
    ASSERT_EQ(vok_write_screenshot(&area, f, nullptr, &path), 1);
    EXPECT_EQ(path, f + "/scr001.BMP");
    if (have("python3")) {
        // The pixels start at 14 + 40 + 256 * 4 = 1078, after the two headers and the palette. A
        // BMP with positive height stores its bottom row first, so row y is read at 64 * (4 - y);
        // the two padding columns are not compared.
        std::ofstream(f + "/check.py") << "import struct,sys\n"
                                          "d=open(sys.argv[1],'rb').read()\n"
                                          "assert d[:2]==b'BM'\n"
                                          "off,hs,w,h,pl,bits=struct.unpack('<I I i i H H',d[10:30])\n"
                                          "assert (off,hs,w,h,pl,bits)==(1078,40,64,5,1,8),(off,w,h,bits)\n"
                                          "for y in range(5):\n"
                                          "  row=d[off+64*(4-y):off+64*(5-y)]\n"
                                          "  assert list(row[:62])==[1+(x+7*y)%254 for x in range(62)],y\n";
        EXPECT_EQ(std::system(("python3 '" + f + "/check.py' '" + path + "'").c_str()), 0);
    }
    if (have("identify")) {
        EXPECT_EQ(std::system(("test \"$(identify -format '%w %h %z %[type]' '" + path + "')\" = '64 5 8 Palette'")
                                  .c_str()),
                  0);
    }
    // Every number taken: nothing is written.
    for (int i = 2; i < 1000; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, "/scr%03d.BMP", i);
        touch(f + n);
    }
    // Cleared so that an empty path afterwards shows that the failed call did not set it.
    path.clear();
    EXPECT_EQ(vok_write_screenshot(&area, f, nullptr, &path), 0);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(vok_free_picture_number(f, "scr", false), -1);
}

#include "Engine/game/headless_game.h"
#include "Engine/view/main_view.h"
#include "Engine/world/world_services.h"

namespace screenshot_tests {

// The world's flashes and its question for the view's height reach the game screen's main view;
// without one nothing is flashed and the height is 0. Without a window no screenshot is written.
TEST(Screenshot, MainViewHooksAndNoShotWithoutAWindow) {
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    VOK_Headless_Game game(&record, 0);
    VOK_World_Services* services = game.world_services();
    EXPECT_EQ(services->main_view_height(), 0);
    // With no main view set this call must simply do nothing.
    services->flash_object(5, 1500, 2, 1);
    VOK_Main_View v;
    v.height = 288;
    game.main_view = &v;
    EXPECT_EQ(game.get_main_view(), &v);
    EXPECT_EQ(services->main_view_height(), 288);
    services->flash_object(5, 1500, 2, 1);
    // One entry is in use, from the second flash; the first came before the view was attached.
    EXPECT_EQ(v.flashes.in_use(), 1);
    // The view is declared after the game and so is destroyed before it; detaching it keeps the
    // game from holding a dead pointer.
    game.main_view = nullptr;
    EXPECT_EQ(game.take_screenshot(), 0);
}

} // namespace screenshot_tests
