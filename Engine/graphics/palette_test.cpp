/*
 * Checks palette parsing, merging, blending and fading, and with them the colour remaps and the
 * shadow table that work on palette indices. Most parser cases are built as text in memory, with a
 * declared count that may differ from the triples present, while the disk cases write a small file
 * and remove it again. The fade and some remap tests run on a screen fixture and read or set its
 * palette entries directly. Expected colours follow from the integer arithmetic, so a change in
 * rounding shows up here.
 */
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/palette.h"
#include "Engine/graphics/test_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace palette_tests {

namespace {

// Returns a palette that the caller owns; the tests wrap it in Palette_Ptr unless they expect
// null.
HPALETTE parse(const std::string& text, int system_colours = 0) {
    return parse_palette_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), system_colours);
}

// The count and the number of triples are separate so that the header can promise more than
// follows. Entry i is (i, 255 - i, i / 2), so entry 15 reads 15 240 7 and a misplaced component is
// noticed.
std::string palette_text(int count, int triples, const char* eol = "\r\n") {
    std::string s = std::string("JASC-PAL") + eol + "0100" + eol + std::to_string(count) + eol;
    for (int i = 0; i < triples; ++i)
        s += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i / 2) + eol;
    return s;
}

// Lets unique_ptr free the platform palette even when an ASSERT leaves the test early.
struct Palette_Deleter {
    void operator()(plat_palette* p) const { plat_delete_palette(p); }
};
using Palette_Ptr = std::unique_ptr<plat_palette, Palette_Deleter>;

TEST(PaletteFile, ReadsEntriesThroughCarriageReturns) {
    Palette_Ptr p(parse(palette_text(16, 16)));
    ASSERT_TRUE(p);
    ASSERT_EQ(plat_palette_size(p.get()), 16);
    PALETTEENTRY e[16];
    plat_get_palette_entries(p.get(), 0, 16, e);
    // A 16-entry palette keeps every entry: no forced black or white.
    EXPECT_EQ(e[0].peGreen, 255);
    EXPECT_EQ(e[15].peRed, 15);
    EXPECT_EQ(e[15].peGreen, 240);
    EXPECT_EQ(e[15].peBlue, 7);
    EXPECT_EQ(e[15].peFlags, 0);
    Palette_Ptr lf(parse(palette_text(3, 3, "\n")));
    EXPECT_TRUE(lf);
    // The smallest allowed count, with components at both ends of the range 0 to 255.
    Palette_Ptr edge(parse("JASC-PAL\r\n0100\r\n1\r\n255 0 255\r\n"));
    ASSERT_TRUE(edge);
    plat_get_palette_entries(edge.get(), 0, 1, e);
    EXPECT_EQ(e[0].peRed, 255);
    EXPECT_EQ(e[0].peGreen, 0);
    EXPECT_EQ(e[0].peBlue, 255);
}

TEST(PaletteFile, BadCountsAndShortFilesAreRefused) {
    // Each text fails at one check: the name, the count, the number of components or their range.
    // "lots" converts to 0 and so fails as a count, and the second case supplies 11 of the 12
    // components needed.
    const std::string cases[] = {
        palette_text(256, 255),          // fewer triples than declared
        palette_text(4, 3) + "7 8",      // the last triple is short
        palette_text(0, 0),              // count below 1
        palette_text(257, 257),          // count above 256
        "JASC-PAL\n0100\n-3\n1 2 3\n",   // negative
        "JASC-PAL\n0100\nlots\n1 2 3\n", // not a number
        "JASC-PAL\n0100\n",              // no count at all
        "",
        "PAL-JASC\n0100\n1\n1 2 3\n", // another format's name
        "JASC\n0100\n1\n1 2 3\n",
        "0100\n1\n1 2 3\n1 2 3\n",             // no name at all
        "JASC-PAL\n0100\n2\n1 2 3\n256 0 0\n", // a component over 255 would wrap
        "JASC-PAL\n0100\n1\n0 0 1000\n",
        "JASC-PAL\n0100\n1\n0 -1 0\n",
    };
    for (const std::string& c : cases)
        EXPECT_EQ(parse(c), nullptr) << c.substr(0, 40);
}

TEST(PaletteFile, FullPalettesGetBlackAndWhiteOrTheSystemColours) {
    Palette_Ptr plain(parse(palette_text(256, 256)));
    ASSERT_TRUE(plain);
    PALETTEENTRY e[256];
    plat_get_palette_entries(plain.get(), 0, 256, e);
    EXPECT_EQ(e[0].peGreen, 0); // the file said 255
    EXPECT_EQ(e[255].peRed, 255);
    EXPECT_EQ(e[255].peGreen, 255);
    EXPECT_EQ(e[5].peRed, 5);
    // Index 5 would be (5, 250, 2) from the file and must become (128, 0, 128), while index 100
    // lies outside the system ranges and keeps its own red. The checks leave out the flags, so
    // they hold whether or not the parser also merged the palette.
    Palette_Ptr sys(parse(palette_text(256, 256), 1));
    ASSERT_TRUE(sys);
    plat_get_palette_entries(sys.get(), 0, 256, e);
    EXPECT_EQ(e[5].peRed, 128);
    EXPECT_EQ(e[5].peBlue, 128);
    EXPECT_EQ(e[9].peBlue, 240);
    EXPECT_EQ(e[246].peGreen, 251);
    EXPECT_EQ(e[100].peRed, 100);
}

TEST(PaletteFile, FromDisk) {
    {
        // The inner block closes the stream, so the text is flushed to disk before it is read
        // back.
        std::ofstream f("test_pal.pal", std::ios::binary);
        f << palette_text(8, 8);
    }
    Palette_Ptr p(read_palette_file("test_pal.pal", -1, 0));
    ASSERT_TRUE(p);
    EXPECT_EQ(plat_palette_size(p.get()), 8);
    EXPECT_EQ(read_palette_file("no_such_palette.pal", -1, 0), nullptr);
    EXPECT_EQ(read_palette_file("", -1, 0), nullptr);
    EXPECT_EQ(read_palette_file(nullptr, -1, 0), nullptr);
    std::remove("test_pal.pal");
}

TEST(PaletteFile, MergeWithTheSystemPalette) {
    Palette_Ptr p(parse(palette_text(16, 16)));
    // The merge grows the same palette in place from 16 to 256 entries, so p still owns it. Index
    // 1 falls in a system range and index 12 does not.
    merge_system_palette(p.get());
    ASSERT_EQ(plat_palette_size(p.get()), 256);
    PALETTEENTRY e[256];
    plat_get_palette_entries(p.get(), 0, 256, e);
    EXPECT_EQ(e[1].peRed, 128);
    EXPECT_EQ(e[1].peFlags, 0);
    EXPECT_EQ(e[12].peRed, 12);
    EXPECT_EQ(e[12].peFlags, PC_RESERVED);
    EXPECT_EQ(e[254].peGreen, 255);
}

TEST(BlendPalette, PercentagesAndKeptIndices) {
    PALETTEENTRY src[256], dst[256];
    for (int i = 0; i < 256; ++i)
        src[i] = PALETTEENTRY{200, 100, 50, static_cast<BYTE>(i & 3)};
    // At 0 % every component moves by nothing and the flags are copied, so the arrays match byte
    // for byte.
    blend_palette(src, dst, RGB(255, 0, 0), 0, -1, -1);
    EXPECT_EQ(std::memcmp(src, dst, sizeof src), 0);
    // Indices 0 and 255 are kept. The flags of entry 7 are 7 & 3 = 3 and must survive the tint.
    blend_palette(src, dst, RGB(255, 0, 0), 100, 0, 255);
    // Brightness 200 + 150 * 55 / 512 = 216: the colour scaled by it.
    EXPECT_EQ(dst[7].peRed, 216);
    EXPECT_EQ(dst[7].peGreen, 0);
    EXPECT_EQ(dst[7].peBlue, 0);
    EXPECT_EQ(dst[7].peFlags, 3);
    EXPECT_EQ(dst[0].peGreen, 100);
    EXPECT_EQ(dst[255].peBlue, 50);
    // Green goes from 100 toward 0 and blue from 50 toward 0, so half way they are 50 and 25.
    blend_palette(src, dst, RGB(255, 0, 0), 50, -1, -1);
    EXPECT_EQ(dst[7].peRed, 208); // 200 + 16 * 50 / 100
    EXPECT_EQ(dst[7].peGreen, 50);
    EXPECT_EQ(dst[7].peBlue, 25);
}

using Fade = Screen_Test;

TEST_F(Fade, ZeroDurationAppliesTheEndOnce) {
    auto a = area(4, 4);
    PALETTEENTRY src[256];
    for (int i = 0; i < 256; ++i)
        src[i] = PALETTEENTRY{200, 100, 50, 0};
    // With no duration the first pass jumps to 100 % and ends. The blend turns entry 255 black as
    // well, yet the screen is expected to hold white there.
    fade_palette(a.get(), 1, RGB(0, 0, 0), 0.0f, src, -1, -1);
    EXPECT_EQ(ds.palette_entries[10].peRed, 0);
    EXPECT_EQ(ds.palette_entries[255].peRed, 255); // always white
    fade_palette(a.get(), 0, RGB(0, 0, 0), 0.0f, src, -1, -1);
    EXPECT_EQ(ds.palette_entries[10].peRed, 200);
    EXPECT_EQ(ds.palette_entries[0].peRed, 0); // always black
    // A short real fade ends on the colour too.
    fade_palette(a.get(), 1, RGB(0, 0, 0), 0.03f, nullptr, 10, -1);
    EXPECT_EQ(ds.palette_entries[10].peRed, 200);
    EXPECT_EQ(ds.palette_entries[11].peRed, 0);
}

using ColourRemap = Screen_Test;

TEST_F(ColourRemap, BlendConstructorSearchesTheNearestColour) {
    PALETTEENTRY src[256] = {};
    src[7] = PALETTEENTRY{255, 255, 255, 0};
    src[9] = PALETTEENTRY{100, 100, 100, 0};
    const uint8_t white[4] = {255, 255, 255, 99};
    VOK_Color_Remap same(nullptr, 100, white, src);
    EXPECT_EQ(same.table[7], 7);
    // Fully tinted white, grey 100 becomes 160. That is 3 * 60 * 60 = 10800 from entry 9 and 3 *
    // 95 * 95 = 27075 from entry 7, so 9 is the nearest.
    EXPECT_EQ(same.table[9], 9);
    // Entry 3 is black like most of the palette, and the expected match is the lowest such index.
    EXPECT_EQ(same.table[3], 0);
    EXPECT_EQ(same.id, -1);
    EXPECT_EQ(same.get_kind(), -1);
    EXPECT_EQ(same.bytes[0], 255);
    // Tinted fully red, white becomes (255, 0, 0): 65025 from black, too far from everything.
    const uint8_t red[4] = {255, 0, 0, 0};
    VOK_Color_Remap far(nullptr, 100, red, src);
    EXPECT_EQ(far.table[7], 0);
    // Null colour: black; null source: the area's palette.
    ds.set_palette_entries(0, 256, src);
    auto a = area(4, 4);
    VOK_Color_Remap dark(a.get(), 100, nullptr, nullptr);
    EXPECT_EQ(dark.table[7], 0);
}

TEST(ColourRemapText, ReadsEightNumbers) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("3 4 5 6 7 8 9 10\n", f);
    // A stream that was just written must be repositioned before it is read.
    std::rewind(f);
    VOK_Color_Remap r(f, 12);
    std::fclose(f);
    // The id is the constructor's argument; the eight numbers in the text fill the other fields in
    // order, ending with the kind.
    EXPECT_EQ(r.get_id(), 12);
    EXPECT_EQ(r.player_colour, 3);
    EXPECT_EQ(r.outline_colour, 4);
    EXPECT_EQ(r.map_colour, 7);
    EXPECT_EQ(r.seventh, 9);
    EXPECT_EQ(r.get_kind(), 10);
    EXPECT_EQ(r.table, nullptr);
    EXPECT_EQ(r.further[0], 0);
}

TEST(ShadowTable, ReadsLinesAndZeroFillsTheRest) {
    std::filesystem::create_directories("data");
    {
        std::ofstream f("data/shadow.col", std::ios::binary);
        // 300 does not fit a byte and keeps its low eight bits, 44. The third line has blanks
        // before its number and text after it, and both are to be ignored.
        f << "17\r\n300\r\n  5 trailing text\r\n";
    }
    uint8_t t[256];
    ASSERT_TRUE(read_shadow_table(t));
    EXPECT_EQ(t[0], 17);
    EXPECT_EQ(t[1], 300 & 0xFF);
    EXPECT_EQ(t[2], 5);
    EXPECT_EQ(t[3], 0);
    EXPECT_EQ(t[255], 0);
    std::filesystem::remove("data/shadow.col");
    // With the file gone the call reports failure but still clears the table, so the 17 from the
    // first read must not remain.
    EXPECT_FALSE(read_shadow_table(t));
    EXPECT_EQ(t[0], 0);
}

} // namespace

} // namespace palette_tests
