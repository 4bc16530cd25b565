/*
 * Compares whole pictures of a small area after lines, rectangles, bevels and remapping, and
 * checks translucent mixing pixel by pixel. The Primitives fixture keeps one 12 by 8 area locked
 * during a test and turns its memory into text, so an expected result can be read as a drawing.
 * The lock matters twice: the primitives draw nothing without it, and picture reads the pixel
 * memory directly. The translucency test makes its own areas and depends on order, since it first
 * draws without blend tables and then builds them.
 */
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/test_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

class Primitives : public Screen_Test {
  protected:
    void SetUp() override {
        Screen_Test::SetUp();
        a = area(12, 8);
        // The lock is held until TearDown, so tests draw and read without locking. One that
        // unlocks in between has to lock again before it calls picture.
        ASSERT_NE(a->lock("test", 1), nullptr);
    }
    void TearDown() override { a->unlock("test"); }
    // The area as text, one character per pixel ('.' for 0).
    std::string picture() const {
        // Colour v becomes the character '0' + v, so colours 1 to 9 read as digits. A row is 12
        // characters and a line break, 13 in all, which is the step for skipping rows in a
        // picture.
        std::string s;
        for (int y = 0; y < a->height; ++y) {
            for (int x = 0; x < a->width; ++x) {
                const int v = a->pixels[y * a->pitch + x];
                s += v ? static_cast<char>('0' + v) : '.';
            }
            s += '\n';
        }
        return s;
    }
    std::unique_ptr<VOK_Draw_Area> a;
};

TEST_F(Primitives, NothingWithoutALock) {
    // Dropping the fixture's lock makes the three calls below do nothing; it is taken again only
    // so that picture has memory to read.
    a->unlock("test");
    a->fill_rect(0, 0, 11, 7, 1);
    a->set_pixel(1, 1, 1);
    a->draw_line(0, 0, 11, 7, 1);
    a->lock("test", 1);
    EXPECT_EQ(picture().find_first_not_of(".\n"), std::string::npos);
}

TEST_F(Primitives, RunsAndRectanglesClip) {
    // The clip includes its edges: columns 2 to 9 and rows 1 to 6. The third argument of
    // draw_hline and draw_vline is a length, so a run of 10 from column -5 ends at column 4.
    a->set_clip(2, 1, 9, 6);
    a->draw_hline(-5, 1, 10, 1);   // starts left of the clip: 2..4
    a->draw_vline(9, 5, 10, 2);    // cut at the bottom: rows 5..6
    a->fill_rect(8, 4, 100, 3, 3); // corners in any order, clamped
    a->set_pixel(1, 1, 4);         // outside the clip
    a->draw_hline(3, 7, 4, 5);     // row outside the clip
    EXPECT_EQ(picture(), "............\n"
                         "..111.......\n"
                         "............\n"
                         "........33..\n"
                         "........33..\n"
                         ".........2..\n"
                         ".........2..\n"
                         "............\n");
}

TEST_F(Primitives, FarCoordinatesStayInside) {
    // The last pixel would be at INT_MIN + INT_MAX - 1 = -2.
    a->draw_hline(INT_MIN, 1, INT_MAX, 1); // ends left of the area
    // 9 + INT_MAX does not fit an int, so the end of the run cannot be found by a plain int sum.
    a->draw_hline(9, 2, INT_MAX, 2);       // runs to the right edge
    // This run ends at row -1, just above the area.
    a->draw_vline(3, INT_MIN + 1, INT_MAX, 3);
    // The whole rectangle lies left of the area. Clamping both corners to 0 would paint column 0,
    // so it has to be dropped instead.
    a->fill_rect(INT_MIN, INT_MIN, INT_MIN + 5, 3, 4);
    EXPECT_EQ(picture(), "............\n"
                         "............\n"
                         ".........222\n"
                         "............\n"
                         "............\n"
                         "............\n"
                         "............\n"
                         "............\n");
}

// The area is wiped between drawings, so two pictures differ only if the order of the corners or
// ends matters.
TEST_F(Primitives, FrameAndVerticalLinesDoNotDependOnCornerOrder) {
    a->draw_frame(8, 5, 2, 1, 1);
    const std::string one = picture();
    a->fill_rect(0, 0, 11, 7, 0);
    a->draw_frame(2, 1, 8, 5, 1);
    EXPECT_EQ(picture(), one);
    a->fill_rect(0, 0, 11, 7, 0);
    a->draw_line(4, 6, 4, 1, 2);
    const std::string up = picture();
    a->fill_rect(0, 0, 11, 7, 0);
    a->draw_line(4, 1, 4, 6, 2);
    EXPECT_EQ(picture(), up);
}

TEST_F(Primitives, SlopedLineIsRowsOfRuns) {
    // Both end points count: columns 0 to 9 over rows 0 to 4 give 10 / 5 = 2 pixels a row.
    a->draw_line(0, 0, 9, 4, 1); // ten across five rows: runs of two
    EXPECT_EQ(picture(), "11..........\n"
                         "..11........\n"
                         "....11......\n"
                         "......11....\n"
                         "........11..\n"
                         "............\n"
                         "............\n"
                         "............\n");
}

// A line running left mirrors the same line running right and stays between its ends; the runs
// once grew rightwards from each point and reached past the start.
TEST_F(Primitives, LeftRunningLineMirrorsTheRightRunningOne) {
    // Two runs of six over eleven columns overlap: row 0 covers 6 to 11 and row 1 covers 1 to 6,
    // so column 6 is set in both.
    a->draw_line(11, 0, 1, 1, 1); // eleven across two rows: runs of six
    a->draw_line(9, 3, 0, 7, 2);  // either end first
    EXPECT_EQ(picture(), "......111111\n"
                         ".111111.....\n"
                         "............\n"
                         "........22..\n"
                         "......22....\n"
                         "....22......\n"
                         "..22........\n"
                         "22..........\n");
    a->fill_rect(0, 0, 11, 7, 0);
    a->draw_line(0, 7, 9, 3, 2);
    // Skipping three rows of 13 characters leaves rows 3 to 7, those the line crosses.
    EXPECT_EQ(picture().substr(13 * 3), "........22..\n"
                                        "......22....\n"
                                        "....22......\n"
                                        "..22........\n"
                                        "22..........\n");
}

TEST_F(Primitives, BevelsDrawTheirEdgesInOrder) {
    // The first colour takes the top and right edges. The second takes the left and bottom edges
    // and wins the shared corners, top left and bottom right, which is also why a single pixel
    // shows only the second.
    a->draw_bevel(1, 1, 4, 3, 1, 2);
    a->draw_bevel(6, 6, 6, 6, 1, 2); // a single pixel: colour B only
    EXPECT_EQ(picture(), "............\n"
                         ".2111.......\n"
                         ".2..1.......\n"
                         ".2222.......\n"
                         "............\n"
                         "............\n"
                         "......2.....\n"
                         "............\n");
    a->fill_rect(0, 0, 11, 7, 0);
    // The colours run inward along the top and right edges, then outward along the left and bottom
    // ones. With four, 1 and 4 form the outer ring and 2 and 3 the inner; with six, the pairs are
    // 1 and 7, 2 and 6, 3 and 5. Six columns just hold three rings, leaving no interior.
    a->draw_bevel2(0, 0, 5, 5, 1, 2, 3, 4);
    a->draw_bevel3(6, 0, 11, 6, 1, 2, 3, 5, 6, 7);
    EXPECT_EQ(picture(), "411111711111\n"
                         "432221762221\n"
                         "43..21765321\n"
                         "43..21765321\n"
                         "433331765521\n"
                         "444444766661\n"
                         "......777777\n"
                         "............\n");
}

TEST_F(Primitives, ReversedAndAlternativeBevels) {
    // Here the first colour takes the top and left edges and the second the right and bottom. The
    // top right corner stays with the first, the bottom left goes to the second.
    a->draw_bevel_reversed(1, 1, 4, 3, 1, 2);
    EXPECT_EQ(picture(), "............\n"
                         ".1111.......\n"
                         ".1..2.......\n"
                         ".2222.......\n"
                         "............\n"
                         "............\n"
                         "............\n"
                         "............\n");
    a->fill_rect(0, 0, 11, 7, 0);
    // The alternative forms leave out the left and bottom edges of the innermost ring, so the 9
    // passed for them in both calls must not appear in the picture.
    a->draw_bevel2_alt(0, 0, 5, 5, 1, 2, 9, 4);        // the third colour is not used
    a->draw_bevel3_alt(11, 6, 6, 0, 1, 2, 3, 9, 6, 7); // corners in any order
    EXPECT_EQ(picture(), "411111711111\n"
                         "422221762221\n"
                         "4...21763321\n"
                         "4...2176.321\n"
                         "4...2176.321\n"
                         "444444766661\n"
                         "......777777\n"
                         "............\n");
}

TEST_F(Primitives, RemapRectNeedsATable) {
    a->fill_rect(0, 0, 11, 7, 2);
    a->remap_rect(0, 0, 11, 7); // no table: unchanged
    EXPECT_EQ(a->pixels[0], 2);
    VOK_Color_Remap remap(nullptr, 0, nullptr, nullptr);
    // Each colour maps to the next one, with 255 wrapping to 0 through the cast, so a remapped 2
    // shows as 3.
    for (int i = 0; i < 256; ++i)
        remap.table[i] = static_cast<uint8_t>(i + 1);
    a->set_remap_table(&remap);
    a->set_clip(0, 0, 3, 3);
    // The corners are put in order, -1 to 5, and cut to the clip, 0 to 3. Pixel (3, 3) is the last
    // one changed and (4, 3) keeps its 2.
    a->remap_rect(5, 5, -1, -1);
    EXPECT_EQ(a->pixels[0], 3);
    EXPECT_EQ(a->pixels[3 * a->pitch + 3], 3);
    EXPECT_EQ(a->pixels[3 * a->pitch + 4], 2);
}

using Translucency = Screen_Test;

TEST_F(Translucency, LevelsMixTheTwoSourcesAndAreClamped) {
    PALETTEENTRY grey[256];
    // In a grey ramp the index equals the brightness, so the expected mixes below are plain
    // weighted averages.
    for (int i = 0; i < 256; ++i)
        grey[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    ds.set_palette_entries(0, 256, grey);
    auto dst = area(8, 8), sa = area(8, 8), sb = area(8, 8), scratch = area(8, 8);
    sa->clear(nullptr, 200);
    sb->clear(nullptr, 100);
    // No tables and no cache file: a plain copy of A.
    const RECT r{0, 0, 3, 3};
    dst->draw_translucent(0, 0, &r, sa.get(), sb.get(), scratch.get(), 50);
    EXPECT_EQ(px(*dst, 2, 2), 200);
    EXPECT_TRUE(dst->blend_tables.empty());

    dst->build_translucency_tables();
    // Twenty levels of 256 by 256 entries, indexed by the colour of A times 256 plus the colour of
    // B. A level adds 5 % of A: level 19 gives 0.95 * 200 + 0.05 * 100 = 195.
    ASSERT_EQ(dst->blend_tables.size(), 20u * 65536);
    EXPECT_EQ(dst->blend_table(0)[200 * 256 + 100], 100);  // level 0: all of B
    EXPECT_EQ(dst->blend_table(19)[200 * 256 + 100], 195); // level 19: 95 % of A
    EXPECT_EQ(dst->blend_table(10)[200 * 256 + 100], 150);
    const struct {
        // A percentage divided by 5 picks the level, held within 0 to 19. So 100 would be level 20
        // but falls back to 19 and yields 195, not the pure 200 of A.
        int percentage, expect;
    } cases[] = {{100, 195}, {1000, 195}, {50, 150}, {0, 100}, {-40, 100}};
    for (auto c : cases) {
        dst->clear(nullptr, 0);
        // Columns and rows 0 to 3 placed at (1, 1) cover 1 to 4, so 5 keeps the cleared value.
        dst->draw_translucent(1, 1, &r, sa.get(), sb.get(), scratch.get(), c.percentage);
        EXPECT_EQ(px(*dst, 1, 1), c.expect) << c.percentage;
        EXPECT_EQ(px(*dst, 4, 4), c.expect) << c.percentage;
        EXPECT_EQ(px(*dst, 5, 5), 0);
    }
    // A rectangle that starts left of the sources moves the destination point with it.
    dst->clear(nullptr, 0);
    // Two columns are cut off at the left, so source column 0 lands in column 2.
    const RECT left{-2, 0, 3, 3};
    dst->draw_translucent(0, 0, &left, sa.get(), sb.get(), scratch.get(), 0);
    EXPECT_EQ(px(*dst, 1, 0), 0);
    EXPECT_EQ(px(*dst, 2, 0), 100);
    // The rectangle is kept inside smaller sources.
    auto tiny = area(2, 2);
    // A is 2 by 2 while the rectangle asks for 4 by 4. No pixel is compared afterwards; the call
    // only has to return.
    dst->draw_translucent(0, 0, &r, tiny.get(), sb.get(), scratch.get(), 0);
}

} // namespace
