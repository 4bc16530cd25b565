#include "Engine/panels/panel_test_support.h"
#include "Engine/panels/panel_ez.h"
#include "Engine/panels/screen_description.h"

#include <cstring>
#include <string>

namespace {

const char kFull[] =
    "b1 back1 shade1 101 102  b2 back2 none 201 -1  b3 back3 shade3 301 302  pal game 50500  cur arrows 51000 "
    "shade x 40  ctl ctrls 50620  dlg dialog 50625  mode 2  fill 144  bevel 1 2 3 4 5 6  t 255 216 24  ts 1 2 3 "
    "h 4 5 6  hs 7 8 9  p 10 11 12  ps 256 257 258";

TEST(Screen_Description, EveryGroupLandsInItsField) {
    VOK_Screen_Description d;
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
    EXPECT_EQ(screen_description_rgb(d.rgb[0]), 0x18D8FFu);
    EXPECT_EQ(screen_description_rgb(d.rgb[5]), 0x020100u); // each number taken as its low 8 bits
}

TEST(Screen_Description, ShortOverlongAndEmptyTexts) {
    VOK_Screen_Description d;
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
    const std::string long_label = std::string(256, 'L') + " a b 1 2";
    EXPECT_EQ(parse_screen_description(long_label.data(), long_label.size(), &d), -1);
    // The text ends at its size, not at a terminator beyond it.
    EXPECT_EQ(parse_screen_description("b1 abc", 4, &d), 2);
    EXPECT_STREQ(d.sets[0].background, "a");
}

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
    big.set_child_rect_scaled(&child, 100, 100, 200, 30);
    EXPECT_EQ(child.full.left, 128);
    EXPECT_EQ(child.full.top, 128);
    EXPECT_EQ(child.width, 256);
    EXPECT_EQ(child.height, 38);
}

} // namespace
