/*
 * Checks font lookup, measuring and drawing through metrics and pixel bounds, not stored pictures.
 * The fixture supplies a small surface filled with one background index, a known palette and a
 * sans font. The drawing tests take a context from the surface, select the font, draw, and release
 * the context before ink_box reads the pixels. The lookup test works without a surface and needs
 * the DejaVu files installed.
 */
#include "Platform/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// The negated size asks for an em height, not a cell height. The structure starts zeroed and
// strncpy leaves its last byte alone, so the name stays terminated. The caller deletes the font.
HFONT make_font(const char* face, int pixels, int weight = FW_NORMAL, int italic = 0, int strike = 0) {
    LOGFONT lf{};
    lf.lfHeight = -pixels;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfStrikeOut = static_cast<BYTE>(strike);
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// A grey ramp palette with one pure red entry at 200: red text must land exactly there.
void set_test_palette() {
    PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // Replaces the grey of that index, so index 200 in a picture can only stand for red.
    e[200] = PALETTEENTRY{255, 0, 0, 0};
    plat_set_text_palette(e);
}

struct Text_On_Surface : ::testing::Test {
    void SetUp() override {
        set_test_palette();
        surface.reset(plat_surface::create(200, 60));
        ASSERT_TRUE(surface);
        // Text drawn in index 7 would be invisible to ink_box, so test colours must map elsewhere.
        surface->fill(nullptr, 7);
        font = make_font("DejaVu Sans", 16);
        ASSERT_NE(font, nullptr) << "DejaVu fonts missing (fonts-dejavu-core)";
    }
    // Also correct when set-up stopped early, as deleting a null font does nothing.
    void TearDown() override { DeleteObject(font); }
    // Bounding box of pixels other than the background 7, and the set of indices found.
    RECT ink_box(std::set<int>* indices = nullptr) const {
        // Starts inverted so that the first drawn pixel sets all four sides. A right side still at
        // -1 means nothing was drawn. Unlike clip rectangles, the right and bottom found here are
        // inclusive.
        RECT r{1000, 1000, -1, -1};
        const uint8_t* p = surface->bits();
        for (int y = 0; y < surface->height(); ++y)
            for (int x = 0; x < surface->width(); ++x) {
                const int v = p[y * surface->pitch() + x];
                if (v == 7) continue;
                if (indices) indices->insert(v);
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x);
                r.bottom = std::max<LONG>(r.bottom, y);
            }
        return r;
    }
    std::unique_ptr<plat_surface> surface;
    HFONT font = nullptr;
};

TEST_F(Text_On_Surface, TextIsDrawnInTheNearestPaletteIndexOnlyAndMeasuredAsDrawn) {
    HDC dc = surface->get_dc();
    ASSERT_NE(dc, nullptr);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Slightly off pure red, to exercise the nearest match: its squared distance to entry 200 is
    // 25 + 100 + 100 = 225, while the closest grey, 90, is 38400 away.
    SetTextColor(dc, RGB(250, 10, 10));
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 16);
    EXPECT_GT(tm.tmAveCharWidth, 3);
    SIZE ab{}, a{}, b{};
    GetTextExtentPoint32(dc, "Ab", 2, &ab);
    GetTextExtentPoint32(dc, "A", 1, &a);
    GetTextExtentPoint32(dc, "b", 1, &b);
    // Holds because advances are whole pixels and no kerning is applied.
    EXPECT_EQ(ab.cx, a.cx + b.cx);
    EXPECT_EQ(ab.cy, tm.tmHeight);

    ASSERT_TRUE(TextOut(dc, 10, 5, "Hello", 5));
    // The context goes back before the pixels are read; measuring again below takes a new one and
    // selects the font afresh.
    surface->release_dc(dc);
    std::set<int> found;
    const RECT box = ink_box(&found);
    EXPECT_EQ(found, std::set<int>{200}); // crisp: one index, no anti-aliasing
    SIZE hello{};
    dc = surface->get_dc();
    SelectObject(dc, font);
    GetTextExtentPoint32(dc, "Hello", 5, &hello);
    surface->release_dc(dc);
    EXPECT_GE(box.left, 10);
    // The box's right side is inclusive, so this allows ink one column past the measured width.
    EXPECT_LE(box.right, 10 + hello.cx);
    EXPECT_GE(box.top, 5);
    EXPECT_LT(box.bottom, 5 + tm.tmHeight);
}

TEST_F(Text_On_Surface, ClipRegionExcludesItsRightColumnAndBottomRowAndOpaqueFillsTheCell) {
    HDC dc = surface->get_dc();
    SelectObject(dc, font);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(100, 100, 100));
    SetTextColor(dc, RGB(255, 0, 0));
    // Columns 20 to 39 and rows 0 to 11 are inside, which gives the inclusive bounds expected
    // below.
    HRGN rgn = CreateRectRgn(20, 0, 40, 12);
    SelectClipRgn(dc, rgn);
    // Text starts left of the clip and runs beyond its right edge, and the opaque background fills
    // the cell, so the box found must equal the clip exactly.
    TextOut(dc, 0, 0, "WWWWWWWW", 8);
    surface->release_dc(dc);
    DeleteObject(rgn);
    std::set<int> found;
    const RECT box = ink_box(&found);
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.right, 39);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 11);
    // Index 100 is the exact grey of the background and 200 the red ink; both must survive the
    // clip.
    EXPECT_TRUE(found.count(100) && found.count(200));
}

TEST_F(Text_On_Surface, FarOffTextAndEmptyRegionsDrawNothing) {
    HDC dc = surface->get_dc();
    SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // Coordinates near the limits of int check that positions are compared without wrapping round
    // into the picture.
    TextOut(dc, -2000000000, 10, "far", 3);
    TextOut(dc, 10, 2000000000, "far", 3);
    // Zero width makes the region empty. The letter at (45, 45) would otherwise be visible, so the
    // clip alone hides it.
    HRGN empty = CreateRectRgn(50, 50, 50, 60);
    SelectClipRgn(dc, empty);
    TextOut(dc, 45, 45, "x", 1);
    surface->release_dc(dc);
    DeleteObject(empty);
    EXPECT_EQ(ink_box().right, -1);
}

TEST_F(Text_On_Surface, DrawTextCentresAndMeasures) {
    HDC dc = surface->get_dc();
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    RECT calc{0, 0, 200, 60};
    // Two lines without wrapping: the height returned and the rectangle's bottom must both be
    // twice the cell height, as the rectangle starts at 0.
    const int h = DrawText(dc, "one\ntwo", -1, &calc, DT_CALCRECT);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(h, 2 * tm.tmHeight);
    EXPECT_EQ(calc.bottom, 2 * tm.tmHeight);
    RECT r{0, 0, 200, 60};
    DrawText(dc, "mid", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    surface->release_dc(dc);
    const RECT box = ink_box();
    // The tolerances cover side bearings and halving in integers. The vertical one is wider
    // because the whole cell is centred, while the ink of "mid" leaves the descent empty.
    EXPECT_NEAR((box.left + box.right) / 2, 100, 3);
    EXPECT_NEAR((box.top + box.bottom) / 2, 30, 6);
}

TEST(Fonts, FacesMapToTheirFilesAndUnknownFacesFallBackToSans) {
    // Every style of every face has its own file on the machine (the install script installs them):
    // a style that fell back to the plain face would show different text here than elsewhere.
    struct Case {
        const char* face;
        int weight, italic;
        const char* file;
    };
    const Case cases[] = {
        {"DejaVu Sans", FW_NORMAL, 0, "/DejaVuSans.ttf"},
        {"DejaVu Sans", FW_BOLD, 0, "/DejaVuSans-Bold.ttf"},
        {"Arial", FW_NORMAL, 1, "/DejaVuSans-Oblique.ttf"},
        {"DejaVu Sans", FW_BOLD, 1, "/DejaVuSans-BoldOblique.ttf"},
        {"Times New Roman", FW_NORMAL, 0, "/DejaVuSerif.ttf"},
        {"DejaVu Serif", FW_BOLD, 0, "/DejaVuSerif-Bold.ttf"},
        {"serif", FW_NORMAL, 1, "/DejaVuSerif-Italic.ttf"},
        {"DejaVu Serif", FW_BOLD, 1, "/DejaVuSerif-BoldItalic.ttf"},
        {"dejavu sans mono", FW_NORMAL, 0, "/DejaVuSansMono.ttf"},
        {"Courier New", FW_BOLD, 0, "/DejaVuSansMono-Bold.ttf"},
        {"monospace", FW_NORMAL, 1, "/DejaVuSansMono-Oblique.ttf"},
        {"Courier", FW_BOLD, 1, "/DejaVuSansMono-BoldOblique.ttf"},
        {"No Such Face", FW_NORMAL, 0, "/DejaVuSans.ttf"},
        {"No Such Face", FW_BOLD, 1, "/DejaVuSans-BoldOblique.ttf"},
    };
    for (const Case& c : cases) {
        // Copied into a string because the next call overwrites the buffer behind the pointer.
        const std::string file = plat_font_file(c.face, c.weight, c.italic);
        const std::string want = c.file;
        // Compares only the end of the path, since the font folder differs between machines. The
        // leading slash in the wanted name makes the whole file name match.
        EXPECT_TRUE(file.size() >= want.size() &&
                    file.compare(file.size() - want.size(), want.size(), want) == 0)
            << c.face << " " << c.weight << " " << c.italic << ": " << file;
    }
    HFONT normal = make_font("DejaVu Sans", 20), bold = make_font("DejaVu Sans", 20, FW_BOLD);
    ASSERT_TRUE(normal && bold);
    // A context without a surface is enough to measure, and ReleaseDC is the call that frees it.
    HDC dc = GetDC(nullptr);
    SIZE n{}, b{};
    SelectObject(dc, normal);
    GetTextExtentPoint32(dc, "Bold text", 9, &n);
    SelectObject(dc, bold);
    GetTextExtentPoint32(dc, "Bold text", 9, &b);
    // A bold request that fell back to the plain file would give equal widths and fail here.
    EXPECT_GT(b.cx, n.cx);
    EXPECT_FALSE(TextOut(nullptr, 0, 0, "x", 1));
    EXPECT_TRUE(TextOut(dc, 0, 0, "x", 1)); // a measuring context draws nowhere
    // Released before the fonts are deleted, as it still points to the bold one.
    ReleaseDC(nullptr, dc);
    DeleteObject(normal);
    DeleteObject(bold);
}

} // namespace
