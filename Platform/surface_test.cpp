/*
 * Checks surfaces, index-to-colour conversion, logical palettes and the display, each test with
 * objects of its own. The pixel tests write through lock, run a blit or fill, and read the result
 * through at, which goes around the lock. Keyed blits are compared with a simple rule per pixel,
 * and the conversion test puts guard values around its output to catch stray writes. The display
 * test counts the frames shown to tell when a palette change shows the picture again.
 */
#include "Platform/display.h"
#include "Platform/surface.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace {

std::unique_ptr<plat_surface> make(int w, int h) {
    return std::unique_ptr<plat_surface>(plat_surface::create(w, h));
}

uint8_t at(plat_surface& s, int x, int y) {
    // Rows are pitch bytes apart, so multiplying y by the width would read the wrong pixel
    // whenever a row is padded.
    return s.bits()[y * s.pitch() + x];
}

TEST(Surface, PitchIsWidthRoundedUpToFour) {
    // Widths 1, 5 and 802 need padding, while 4 is a multiple already and must not grow.
    for (auto [w, pitch] : {std::pair{1, 4}, {4, 4}, {5, 8}, {802, 804}}) {
        auto s = make(w, 3);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->pitch(), pitch);
    }
    EXPECT_EQ(plat_surface::create(0, 5), nullptr);
    EXPECT_EQ(plat_surface::create(5, -1), nullptr);
}

TEST(Surface, LockAlwaysGivesTheSameMemory) {
    auto s = make(10, 10);
    uint8_t* a = s->lock();
    s->unlock();
    uint8_t* b = s->lock();
    EXPECT_EQ(a, b);
    s->unlock();
    // mark_lost only sets the flag, so the lock below has to fail with its error code until
    // restore clears it.
    s->mark_lost();
    DD_Result r;
    EXPECT_EQ(s->lock(&r), nullptr);
    EXPECT_EQ(r, DDERR_SURFACELOST);
    EXPECT_EQ(s->restore(), DD_OK);
    EXPECT_NE(s->lock(), nullptr);
    s->unlock();
}

TEST(Surface, BlitClipsBothSidesAndMovesTheOtherRectangle) {
    auto src = make(8, 8), dst = make(6, 6);
    uint8_t* p = src->lock();
    // Each pixel holds y * 16 + x, so a copied value tells its source place: 69 is row 4, column
    // 5.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            p[y * src->pitch() + x] = static_cast<uint8_t>(y * 16 + x);
    src->unlock();
    // Destination starts left of and above the surface: the source moves with it.
    const RECT d{-2, -1, 4, 5}, s{0, 0, 6, 6};
    ASSERT_EQ(dst->blt(&d, src.get(), &s, false), DD_OK);
    // Cutting two columns and one row off the destination moves the source start to column 2, row
    // 1, hence 18 here and 69 at 3,3.
    EXPECT_EQ(at(*dst, 0, 0), 1 * 16 + 2);
    EXPECT_EQ(at(*dst, 3, 3), 4 * 16 + 5);
    EXPECT_EQ(at(*dst, 4, 0), 0); // outside the destination rectangle
    const RECT big{0, 0, 3, 3}, bigger{0, 0, 4, 4};
    EXPECT_EQ(dst->blt(&big, src.get(), &bigger, false), DDERR_NOSTRETCHHW);
}

TEST(Surface, ColourKeyAndFill) {
    auto src = make(4, 1), dst = make(4, 1);
    uint8_t* p = src->lock();
    p[0] = 7, p[1] = 9, p[2] = 7, p[3] = 3;
    src->unlock();
    // The background of 1 shows through wherever the key value 7 is left out of the blit.
    dst->fill(nullptr, 1);
    src->set_colour_key(7, 7);
    dst->blt(nullptr, src.get(), nullptr, true);
    EXPECT_EQ(at(*dst, 0, 0), 1);
    EXPECT_EQ(at(*dst, 1, 0), 9);
    EXPECT_EQ(at(*dst, 2, 0), 1);
    EXPECT_EQ(at(*dst, 3, 0), 3);
    // Clipping leaves columns 2 and 3 of row 0, so column 1 keeps the 9 from the blit.
    const RECT r{2, -5, 100, 100};
    dst->fill(&r, 5);
    EXPECT_EQ(at(*dst, 1, 0), 9);
    EXPECT_EQ(at(*dst, 3, 0), 5);
}

TEST(Surface, KeyedBlitOfWideRowsMatchesAPlainModel) {
    // The equal pairs take the eight-byte path and 10..20 goes pixel by pixel. The keys 0, 0x80
    // and 255 try the mask arithmetic with all bits clear, only the high bit set and all bits set.
    for (auto [lo, hi] : {std::pair{0, 0}, {0x80, 0x80}, {255, 255}, {7, 7}, {10, 20}}) {
        // A row of 37 pixels makes four groups of eight and a tail of five, so both loops of the
        // single-key copy run.
        auto src = make(37, 2), dst = make(37, 2);
        uint8_t* p = src->lock();
        uint32_t r = 99;
        for (int i = 0; i < src->pitch() * 2; ++i) {
            r = r * 1103515245 + 12345;
            // About one byte in three is forced to the low end of the key, so transparent and
            // copied pixels mix within the groups of eight.
            p[i] = (r >> 20) % 3 == 0 ? static_cast<uint8_t>(lo) : static_cast<uint8_t>(r >> 24);
        }
        src->unlock();
        dst->fill(nullptr, 0x5A);
        src->set_colour_key(static_cast<uint8_t>(lo), static_cast<uint8_t>(hi));
        dst->blt(nullptr, src.get(), nullptr, true);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 37; ++x) {
                const int v = src->bits()[y * src->pitch() + x];
                ASSERT_EQ(at(*dst, x, y), v >= lo && v <= hi ? 0x5A : v) << lo << " " << x;
            }
    }
}

TEST(Surface, OverlappingBlitWithinOneSurface) {
    auto s = make(4, 6);
    uint8_t* p = s->lock();
    for (int y = 0; y < 6; ++y)
        p[y * s->pitch()] = static_cast<uint8_t>(y + 1);
    s->unlock();
    // Rows 0 to 4 move down by one, so row y ends up holding y. Copying from the top would spread
    // the 1 of row 0 over the rows below.
    const RECT from{0, 0, 1, 5}, to{0, 1, 1, 6};
    s->blt(&to, s.get(), &from, false);
    for (int y = 1; y < 6; ++y)
        EXPECT_EQ(at(*s, 0, y), y);
}

TEST(Surface, DeviceContextIsOneAtATime) {
    auto s = make(4, 4);
    HDC dc = s->get_dc();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->surface, s.get());
    EXPECT_EQ(s->get_dc(), nullptr);
    s->release_dc(dc);
    EXPECT_NE(s->get_dc(), nullptr);
}

TEST(PaletteConversion, EveryIndexThroughTheTable) {
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
    plat_rgb_converter conv;
    conv.set_table(lut);
    // Odd widths and offsets: the pair steps, the tail and unaligned rows.
    for (int w : {1, 7, 8, 21, 64}) {
        const int h = 3, pitch = 68;
        std::vector<uint8_t> src(pitch * h);
        std::iota(src.begin(), src.end(), static_cast<uint8_t>(w * 11));
        // Element 0 stands before the picture and five more follow it; they must keep their value
        // after the conversion.
        std::vector<uint32_t> dst(w * h + 1 + 5, 0xDEADBEEF);
        conv.convert(src.data() + 1, pitch, dst.data() + 1, w * 4, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(dst[1 + y * w + x], lut[src[1 + y * pitch + x]]) << w << ":" << x << "," << y;
        EXPECT_EQ(dst[0], 0xDEADBEEFu);
        EXPECT_EQ(dst[1 + w * h], 0xDEADBEEFu);
    }
    // A single changed entry shows in the next conversion.
    conv.set_entry(5, 0xFF00FF00u);
    const uint8_t five[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    uint32_t out[9];
    conv.convert(five, 9, out, 36, 9, 1);
    for (uint32_t v : out)
        EXPECT_EQ(v, 0xFF00FF00u);
    // The fourth byte of the entry, 0x99, is dropped and the alpha is 0xFF.
    EXPECT_EQ(plat_entry_to_rgb(PALETTEENTRY{0x12, 0x34, 0x56, 0x99}), 0xFF123456u);
}

TEST(LogicalPalette, EntriesSizeAndNearest) {
    EXPECT_EQ(plat_create_palette(nullptr, 0), nullptr);
    EXPECT_EQ(plat_create_palette(nullptr, 257), nullptr);
    PALETTEENTRY e[3] = {{0, 0, 0, 0}, {250, 10, 10, 0}, {10, 10, 250, 0}};
    HPALETTE p = plat_create_palette(e, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(plat_palette_size(p), 3);
    // By squared differences this red is 2700 away from entry 1 but 40000 from the black entry 0.
    EXPECT_EQ(plat_get_nearest_palette_index(p, RGB(200, 0, 0)), 1);
    EXPECT_EQ(plat_get_nearest_palette_index(p, RGB(0, 0, 200)), 2);
    PALETTEENTRY out[8];
    // Eight entries are asked for, but from index 1 a palette of three has only two left; out[1]
    // is then entry 2.
    EXPECT_EQ(plat_get_palette_entries(p, 1, 8, out), 2);
    EXPECT_EQ(out[1].peBlue, 250);
    EXPECT_TRUE(plat_resize_palette(p, 256));
    EXPECT_EQ(plat_palette_size(p), 256);
    plat_delete_palette(p);
}

TEST(Display, PaletteChangeShowsTheLastFrameAgain) {
    plat_display d;
    d.set_cooperative_level(nullptr, true);
    ASSERT_EQ(d.set_display_mode(800, 600, 8), DD_OK);
    EXPECT_EQ(d.set_display_mode(800, 600, 16), DDERR_UNSUPPORTEDMODE);
    EXPECT_EQ(d.set_display_mode(700, 500, 8), DDERR_UNSUPPORTEDMODE);
    plat_surface* s = d.create_primary_surface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width(), 800);
    PALETTEENTRY e{1, 2, 3, 0};
    d.set_palette_entries(5, 1, &e);
    EXPECT_EQ(d.present_count(), 0); // nothing shown yet
    s->fill(nullptr, 0);             // writing the primary surface shows it
    EXPECT_EQ(d.present_count(), 1);
    // The values are the same as before, yet the frame is shown again, now that there is one to
    // show.
    d.set_palette_entries(5, 1, &e);
    EXPECT_EQ(d.present_count(), 2);
    EXPECT_EQ(d.palette()[5].peBlue, 3);
}

} // namespace
