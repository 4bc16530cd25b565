/*
 * Checks the description parser on its own, then panels that use it. The parser tests compare the
 * returned count and the fields for full, short, overlong and empty texts. The Panel_Test cases
 * cover colours, scaling from a design size and rollover texts on the fixture's area. The
 * Content_Screen cases open the built sample archive and a full-screen display to check which
 * background is picked and how a dialog is drawn; they are skipped when the build directory is not
 * given.
 */
#include "Engine/foundation/resource_file.h"
#include "Engine/graphics/shape.h"
#include "Engine/panels/panel_ez.h"
#include "Engine/panels/panel_test_support.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/panels/screen_description.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One word or number for each of the 65 conversions, mostly different, so that a value in the
// wrong field shows up. The last colour has numbers above 255 to test the masking.
const char kFull[] = "b1 back1 shade1 101 102  b2 back2 none 201 -1  b3 back3 shade3 301 302  pal game 50500 "
                     " cur arrows 51000 "
                     "shade x 40  ctl ctrls 50620  dlg dialog 50625  mode 2  fill 144  bevel 1 2 3 4 5 6  t "
                     "255 216 24  ts 1 2 3 "
                     "h 4 5 6  hs 7 8 9  p 10 11 12  ps 256 257 258";

TEST(Screen_Description, EveryGroupLandsInItsField) {
    VOK_Screen_Description d;
    // 65 is 3 groups of 5, 5 of 3, 2 of 2, one of 7 and 6 of 4: 15 + 15 + 4 + 7 + 24. sizeof
    // counts the terminator, hence the - 1.
    ASSERT_EQ(parse_screen_description(kFull, sizeof kFull - 1, &d), 65);
    EXPECT_STREQ(d.sets[0].background, "back1");
    EXPECT_STREQ(d.sets[0].shadow, "shade1");
    EXPECT_EQ(d.sets[0].background_id, 101);
    EXPECT_EQ(d.sets[1].shadow_id, -1);
    EXPECT_STREQ(d.sets[2].shadow, "shade3");
    EXPECT_EQ(d.sets[2].shadow_id, 302);
    EXPECT_STREQ(d.palette, "game");
    EXPECT_EQ(d.palette_id, 50500);
    EXPECT_STREQ(d.cursor, "arrows");
    EXPECT_EQ(d.shadow_level, 40);
    EXPECT_STREQ(d.controls, "ctrls");
    EXPECT_STREQ(d.dialog, "dialog");
    EXPECT_EQ(d.dialog_id, 50625);
    EXPECT_EQ(d.background_mode, 2);
    EXPECT_EQ(d.fill_color, 144);
    EXPECT_EQ(d.bevel[5], 6);
    // The numbers 255 216 24 are FF D8 18 in hex, and red sits in the lowest byte.
    EXPECT_EQ(screen_description_rgb(d.rgb[0]), 0x18D8FFu);
    EXPECT_EQ(screen_description_rgb(d.rgb[5]), 0x020100u); // each number taken as its low 8 bits
}

TEST(Screen_Description, ShortOverlongAndEmptyTexts) {
    VOK_Screen_Description d;
    // d is reused without a reset throughout this test, as each call clears it first.
    EXPECT_EQ(parse_screen_description("", 0, &d), -1);
    EXPECT_EQ(parse_screen_description("  \r\n\t ", 6, &d), -1);
    EXPECT_EQ(parse_screen_description(nullptr, 10, &d), -1);
    // Only the first groups: the rest stay zero or empty.
    ASSERT_EQ(parse_screen_description("b1 a b 1 2 b2 c", 15, &d), 7);
    EXPECT_STREQ(d.sets[1].background, "c");
    EXPECT_EQ(d.sets[2].background[0], 0);
    EXPECT_EQ(d.fill_color, 0);
    // A name of 259 characters fits; one of 260 ends the description before it.
    const std::string fits = "b1 " + std::string(259, 'n') + " s 1 2";
    ASSERT_EQ(parse_screen_description(fits.data(), fits.size(), &d), 5);
    EXPECT_EQ(std::strlen(d.sets[0].background), 259u);
    const std::string overlong = "b1 " + std::string(260, 'n') + " s 1 2";
    EXPECT_EQ(parse_screen_description(overlong.data(), overlong.size(), &d), 1);
    EXPECT_EQ(d.sets[0].background[0], 0);
    // The first word is already too long, so nothing is left to read and the result is -1, as for
    // an empty text.
    const std::string long_label = std::string(256, 'L') + " a b 1 2";
    EXPECT_EQ(parse_screen_description(long_label.data(), long_label.size(), &d), -1);
    // The text ends at its size, not at a terminator beyond it.
    EXPECT_EQ(parse_screen_description("b1 abc", 4, &d), 2);
    EXPECT_STREQ(d.sets[0].background, "a");
}

// A description reaches a panel through apply_description. The second half checks that child
// positions and sizes given in design units are scaled to the panel's real size.
TEST_F(Panel_Test, DescriptionsColourThePanelAndFactoriesScaleFromTheDesignSize) {
    panel_ez screen("screen");
    ASSERT_EQ(screen.setup(area, nullptr, nullptr, -1, 1, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(screen.width, 640);
    EXPECT_EQ(screen.use_bevel_colors, 0); // no description: nothing applied
    screen.apply_description(kFull, sizeof kFull - 1);
    EXPECT_EQ(screen.use_bevel_colors, 1);
    EXPECT_EQ(screen.fill_color, 144);
    EXPECT_EQ(screen.button_text_color, 0x18D8FFu);
    EXPECT_EQ(screen.text_color, screen.button_text_color);
    EXPECT_EQ(screen.highlight_shadow, 0x090807u);
    EXPECT_STREQ(screen.get_dialog_description(), "dialog");
    EXPECT_EQ(screen.background, nullptr); // no such shapes here
    // An empty description changes nothing.
    screen.apply_description("", 0);
    EXPECT_EQ(screen.fill_color, 144);

    // Widgets on a 1024 x 768 panel designed for 800 x 600.
    panel_ez big("big");
    ASSERT_EQ(big.setup(area, nullptr, nullptr, -1, 0, 0, 0, 1024, 768, 0), 1);
    EXPECT_EQ(big.scale_x(100), 100); // the design size starts as the panel's own
    big.set_design_size(800, 600);
    panel child;
    child.setup(area, &big, 0, 0, 1, 1, 0);
    // Both axes scale by 1.28 (1024 / 800 and 768 / 600): 100 becomes 128, 200 becomes 256 and 30
    // becomes 38.4, of which 38 is kept.
    big.set_child_rect_scaled(&child, 100, 100, 200, 30);
    EXPECT_EQ(child.full.left, 128);
    EXPECT_EQ(child.full.top, 128);
    EXPECT_EQ(child.width, 256);
    EXPECT_EQ(child.height, 38);
}

} // namespace

namespace {

// The backgrounds of the built sample content: frame 0 is as wide as the display it is made for.
class Content_Screen : public ::testing::Test {
  protected:
    // Each test starts with the archives closed, so the count of 1 below shows that this archive
    // opened. A skip or a failed assertion here keeps the test body from running.
    void SetUp() override {
        panel_system().shutdown();
        const char* build = std::getenv("TARNHOLT_BUILD_DIR");
        if (!build) GTEST_SKIP() << "TARNHOLT_BUILD_DIR not set";
        const std::string data = std::string(build) + "/game/data/";
        VOK_Resource_File::close_all();
        VOK_Resource_File::open_archive("interfac.drs", "tkvf", data.c_str(), 0);
        ASSERT_EQ(VOK_Resource_File::archive_count(), 1) << "build the content first";
    }
    void TearDown() override {
        panel_system().shutdown();
        VOK_Resource_File::close_all();
    }
    // The width of the background a description picks on a display of the given size.
    static int background_width(const char* description, int width, int height) {
        // ds is declared before screen, so the panel is destroyed before the display whose back
        // buffer it was set up with.
        VOK_Draw_System ds;
        // A display that cannot be set up gives -1 and a missing background or frame gives 0, so
        // neither can pass for an expected width.
        if (!ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                     VOK_Draw_System::display_full_screen, width, height, 0))
            return -1;
        panel_ez screen(nullptr);
        screen.setup(ds.back_buffer, nullptr, nullptr, -1, 1, 0, 0, 0, 0, 0);
        screen.apply_description(description, std::strlen(description));
        int w = 0, h = 0;
        if (!screen.get_background() || !screen.get_background()->get_frame_size(0, &w, &h)) return 0;
        return w;
    }
};

// The width of frame 0 tells which set was picked: 1024 on a 1024-wide display means the second
// set.
TEST_F(Content_Screen, TheBackgroundSetFollowsTheDisplayWidth) {
    const char* three =
        "b1 s800 none 50621 -1 b2 s1024 none 50622 -1 b3 s1280 none 50623 -1 pal palette 50500";
    const char* no_second =
        "b1 s800 none 50621 -1 b2 none none 50622 -1 b3 s1280 none 50623 -1 pal palette 50500";
    EXPECT_EQ(background_width(three, 800, 600), 800);
    EXPECT_EQ(background_width(three, 1024, 768), 1024);
    EXPECT_EQ(background_width(three, 1280, 1024), 1280);
    // A second set named "none" makes every display use the first.
    EXPECT_EQ(background_width(no_second, 1024, 768), 800);
    EXPECT_EQ(background_width(no_second, 1280, 1024), 800);
}

TEST_F(Content_Screen, TheStandardDialogDescriptionTilesItsBackgroundWithAShadowTable) {
    VOK_Draw_System ds;
    ASSERT_EQ(ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                      VOK_Draw_System::display_full_screen, 640, 480, 0),
              1);
    panel_ez dialog(nullptr);
    ASSERT_EQ(dialog.setup(ds.back_buffer, nullptr, nullptr, 50625, 0, -1, -1, 300, 200, 0), 1);
    EXPECT_EQ(dialog.background_mode, 2);
    ASSERT_NE(dialog.get_background(), nullptr);
    ASSERT_NE(dialog.get_palette(), nullptr);
    EXPECT_NE(dialog.shadow_table, nullptr);
    EXPECT_EQ(dialog.get_dialog_description_id(), 50625);
    // A position of -1 centres the dialog: (640 - 300) / 2 is 170.
    EXPECT_EQ(dialog.x, 170);
    // Drawn, the tile covers the whole panel: no pixel keeps the fill colour 0 of the area.
    ds.back_buffer->clear(nullptr, 0);
    dialog.draw();
    ASSERT_TRUE(ds.back_buffer->lock("test", 1));
    int bare = 0;
    for (int y = dialog.y; y < dialog.y + dialog.height; ++y)
        for (int x = dialog.x; x < dialog.x + dialog.width; ++x)
            bare += ds.back_buffer->active_rows[y][x] == 0;
    ds.back_buffer->unlock("test");
    EXPECT_EQ(bare, 0);
    // The darkened copy for bevelled widgets.
    dialog.setup_shadow_area(0);
    ASSERT_NE(dialog.shadow_area, nullptr);
    EXPECT_EQ(dialog.shadow_area->width, 128);
}

} // namespace

namespace {

// Region a covers x 0 to 49 and b 50 to 99 in the top 50 rows, so the mouse points (10, 10), (60,
// 10) and (300, 300) hit a, b and neither.
TEST_F(Panel_Test, RolloverRegionsShowTheirTextAndHideItWhenLeft) {
    panel_ez screen("screen");
    screen.setup(area, nullptr, nullptr, -1, 1, 0, 0, 0, 0, 0);
    panel a, b;
    a.setup(area, &screen, 0, 0, 50, 50, 0);
    b.setup(area, &screen, 50, 0, 50, 50, 0);
    pnl_txt* text = nullptr;
    ASSERT_EQ(screen.create_text_one_font(&screen, &text, "", 0, 400, 640, 40, 0, 0, 0, 0), 1);
    // Hidden at first, so that the rollover has to show it.
    text->set_active(0);
    screen.set_rollover_text(text);
    screen.add_rollover(&a, 100, -1);
    screen.add_rollover(&b, 101, -1);
    screen.handle_mouse_move(10, 10, 0, 0);
    EXPECT_EQ(screen.current_rollover, &a);
    EXPECT_TRUE(text->is_active());
    screen.handle_mouse_move(60, 10, 0, 0); // straight into the next region: still shown
    EXPECT_EQ(screen.current_rollover, &b);
    EXPECT_TRUE(text->is_active());
    screen.handle_mouse_move(300, 300, 0, 0);
    EXPECT_EQ(screen.current_rollover, nullptr);
    EXPECT_FALSE(text->is_active());
    screen.set_rollover_keep(1);
    screen.handle_mouse_move(10, 10, 0, 0);
    screen.handle_mouse_move(300, 300, 0, 0);
    EXPECT_TRUE(text->is_active());
    // Two regions are already there, so 68 of these 80 calls fill the list to 70. The same panel
    // is added again and again: duplicates take a place of their own.
    for (int i = 0; i < 80; ++i)
        screen.add_rollover(&a, -1, -1);
    EXPECT_EQ(screen.rollover_count, 70); // the 71st and later are ignored
}

} // namespace
