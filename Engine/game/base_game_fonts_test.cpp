/*
 * These tests write a small language file into the test folder, build a headless game on it and
 * inspect the interface tables the game made. Each one also runs a loader a second time, so the
 * set-up must be repeatable. Strings or archives that are missing must leave empty entries instead
 * of stopping the start. An index outside a table must be refused with null or 0.
 */
#include "Engine/game/game_test_support.h"
#include "Engine/game/headless_game.h"
#include "Engine/game/startup_record.h"
#include "Platform/text.h"

#include <string>

namespace {

class Interface_Tables : public Game_Folder_Test {};

TEST_F(Interface_Tables, FontsComeFromTheirLanguageStrings) {
    // Font 0: bold italic; font 1: a face of 40 characters; font 10: plain; font 28: strike-out.
    ASSERT_TRUE(plat_write_language("language.dll", {{101, "0"},
                                                     {110, "DejaVu Sans"},
                                                     {111, "12"},
                                                     {112, "bi"},
                                                     {113, "DejaVu Serif DejaVu Serif DejaVu Serif x"},
                                                     {114, "10"},
                                                     {125, "DejaVu Sans"},
                                                     {126, "10"},
                                                     {188, "DejaVu Sans"},
                                                     {189, "10"}}));
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    record.single_instance = 0;
    VOK_Headless_Game game(&record);
    ASSERT_EQ(game.get_error_code(), 0);
    ASSERT_NE(game.get_font(0), nullptr); // made by the set-up
    ASSERT_EQ(game.setup_fonts(), 1);     // and made again without leaking the first ones
    EXPECT_EQ(game.font_count, 36);
    ASSERT_NE(game.get_font(5), nullptr);
    // An entry inside the table exists even without a font, so the handle has to be tested
    // separately. Only an index past the last entry, 35, gives a null entry.
    EXPECT_EQ(game.get_font(5)->font, nullptr);
    EXPECT_EQ(game.get_font(2)->font, nullptr); // no face string
    EXPECT_EQ(game.get_font(36), nullptr);

    HDC dc = GetDC(nullptr);
    TEXTMETRIC tm{};
    // GetTextMetrics reports on the font selected into the context, so each font is selected
    // before it is measured.
    SelectObject(dc, game.get_font(0)->font);
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmItalic, 1);
    // A line always gets at least one pixel of spacing: height 15 with leading 0 gives 16, with
    // leading 2 gives 17.
    EXPECT_EQ(game.get_font(0)->line_height, tm.tmHeight + (tm.tmExternalLeading ? tm.tmExternalLeading : 1));
    EXPECT_EQ(game.get_font(0)->char_width, tm.tmAveCharWidth);
    SelectObject(dc, game.get_font(28)->font);
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(tm.tmStruckOut, 1);
    SelectObject(dc, game.get_font(10)->font);
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_EQ(tm.tmStruckOut, 0);
    ReleaseDC(nullptr, dc);
    // The 40-character face was cut to 31 characters and still made a font.
    EXPECT_NE(game.get_font(1)->font, nullptr);
}

TEST_F(Interface_Tables, MissingSoundsAndShapesAreEmptyEntries) {
    ASSERT_TRUE(plat_write_language("language.dll", {{2002, "x"}}));
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    record.single_instance = 0;
    VOK_Headless_Game game(&record);
    EXPECT_EQ(game.interface_sound_count, 3); // made by the set-up
    ASSERT_EQ(game.load_interface_sounds(), 1);
    // Still 3 after the second load: entries are replaced, not appended.
    EXPECT_EQ(game.interface_sound_count, 3);
    // Valid indexes are 0 to 2, so 3 and -1 test both edges.
    EXPECT_EQ(game.play_interface_sound(3, 0, 0), 0);
    EXPECT_EQ(game.play_interface_sound(-1, 0, 0), 0);
    ASSERT_EQ(game.load_shapes(), 1);
    EXPECT_EQ(game.shape_count, 3);
    // Null stands for an empty entry as well as for an index out of range.
    EXPECT_EQ(game.get_shape(0), nullptr); // no archives here
    EXPECT_EQ(game.get_shape(3), nullptr);
}

} // namespace
