/*
 * Exercises the display object: mode lookup, refused inits, palette, painting, lost surfaces and
 * size changes. The DrawSystem tests build their own system, while the DrawSystemScreen ones use
 * the ds of the Screen_Test fixture, already set up at 640 by 480. Painting is checked by filling
 * the back buffer and reading the primary area with px. The desktop depth and the light lookup
 * flag live outside the object, so a test that changes one puts it back for those that follow.
 */
#include "Engine/graphics/test_screen.h"

#include <gtest/gtest.h>

namespace {

TEST(DrawSystem, ModeTableLookups) {
    VOK_Draw_System ds;
    // No init is needed for this: enumerating fills the mode table that the lookups below read.
    ds.check_display_modes(1);
    EXPECT_NE(ds.is_mode_available(800, 0, 8), 0); // the height is not looked at
    EXPECT_NE(ds.is_mode_available(640, 480, 8), 0);
    EXPECT_NE(ds.is_mode_available(1280, 1024, 8), 0);
    EXPECT_EQ(ds.is_mode_available(320, 480, 8), 0);
    EXPECT_EQ(ds.is_mode_available(1280, 1024, 16), 0);
    EXPECT_EQ(ds.is_mode_available(1600, 1200, 16), 0);
    EXPECT_EQ(ds.is_mode_available(1600, 1200, 8), 0); // not offered here
    EXPECT_EQ(ds.is_mode_available(800, 600, 16), 0);  // only 8-bit modes exist
    EXPECT_EQ(ds.is_mode_available(1152, 864, 8), 0);
}

TEST(DrawSystem, InitRefusals) {
    {
        // GDI mode combined with full screen (2) is turned down before any display object is made,
        // so the error code stays 0.
        VOK_Draw_System ds;
        EXPECT_EQ(ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_gdi, 2, 640, 480, 0), 0);
        EXPECT_EQ(ds.error_code, 0u);
        EXPECT_EQ(ds.direct_draw, nullptr);
    }
    {
        // The desktop depth belongs to the platform layer, not to ds, so it must go back to 8
        // before the next case.
        plat_set_desktop_bits(16);
        VOK_Draw_System ds;
        EXPECT_EQ(ds.init(nullptr, nullptr, nullptr, 2, VOK_Draw_System::display_windowed, 640, 480, 0), 0);
        EXPECT_EQ(ds.error_code, 2u);
        plat_set_desktop_bits(8);
    }
    {
        VOK_Draw_System ds;
        EXPECT_EQ(ds.init(nullptr, nullptr, nullptr, 2, 2, 700, 500, 0), 0); // no such mode
        EXPECT_EQ(ds.error_code, 1u);
    }
}

using DrawSystemScreen = Screen_Test;

TEST_F(DrawSystemScreen, InitMakesBlackPaletteAndBothAreas) {
    // Or-ing the three channels gives 0 only when each of them is 0, so one check covers the whole
    // entry.
    for (const PALETTEENTRY& e : ds.palette_entries)
        EXPECT_EQ(e.peRed | e.peGreen | e.peBlue, 0);
    ASSERT_NE(ds.back_buffer, nullptr);
    ASSERT_NE(ds.primary_area, nullptr);
    EXPECT_EQ(ds.back_buffer->name, "Back Buffer");
    EXPECT_EQ(ds.primary_area->name, "Primary Surface");
    EXPECT_EQ(ds.back_buffer->width, 640);
    EXPECT_EQ(ds.primary_area->surface, ds.primary_surface);
    EXPECT_EQ(ds.area_list.size(), 2u);
    EXPECT_EQ(ds.mode_changed, 1);
}

TEST_F(DrawSystemScreen, SetPaletteForcesBlackAndWhite) {
    ds.set_palette(nullptr);
    EXPECT_EQ(ds.palette_entries[0].peRed, 0);
    EXPECT_EQ(ds.palette_entries[255].peRed, 255);
    EXPECT_EQ(ds.palette_entries[255].peBlue, 255);
    EXPECT_EQ(ds.palette_entries[128].peGreen, 0);
    // Entry 0 is given green 100 and entry 255 green 100 here, yet they read back as 0 and 255:
    // the two ends are forced, while entry 7 keeps its own red.
    PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{static_cast<BYTE>(i), 100, 200, 0};
    HPALETTE p = plat_create_palette(e, 256);
    ds.set_palette(p);
    EXPECT_EQ(ds.palette_handle, p);
    EXPECT_EQ(ds.palette_entries[0].peGreen, 0);
    EXPECT_EQ(ds.palette_entries[7].peRed, 7);
    EXPECT_EQ(ds.palette_entries[255].peGreen, 255);
    plat_delete_palette(p);
}

TEST_F(DrawSystemScreen, PaletteEntriesRefreshTheColourTables) {
    const PALETTEENTRY e{0xF8, 0x10, 0x28, 0};
    // Static because the tables take 9 * 32768 = 294912 bytes, and because palette_light_lookups
    // still points at them after the test ends.
    static uint8_t lookup[9][32768];
    for (int j = 0; j < 9; ++j) {
        // The index is the colour's 15-bit code: 0xF8 >> 3 = 0x1F, 0x10 >> 3 = 2 and 0x28 >> 3 =
        // 5. Table j holds 40 + j there, so level 8 of entry 77 must become 48.
        lookup[j][(0x1F << 10) | (0x02 << 5) | 0x05] = static_cast<uint8_t>(40 + j);
        palette_light_lookups[j] = lookup[j];
    }
    palette_light_lookups_loaded = 1;
    ds.set_palette_entries(77, 1, &e);
    // Cleared at once so that palette changes in other tests leave these tables unread.
    palette_light_lookups_loaded = 0;
    EXPECT_EQ(palette_rgb_pairs[77][0], (0xF8u << 16) + 0x10);
    EXPECT_EQ(palette_rgb_pairs[77][1], 0x28u);
    EXPECT_EQ(palette_rgb15_codes[77], (0x1Fu << 10) | (0x02u << 5) | 0x05u);
    EXPECT_EQ(palette_light_levels[8][77], 48);
    EXPECT_EQ(ds.direct_draw->palette()[77].peRed, 0xF8);
}

TEST_F(DrawSystemScreen, NearestColourSkipsSystemColours) {
    PALETTEENTRY e[256] = {};
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 60, 0};
    e[5] = PALETTEENTRY{128, 0, 128, 0};   // exact match, but a reserved index
    e[250] = PALETTEENTRY{128, 0, 128, 0}; // likewise
    // Off by 2 in red and in blue, which makes it the closest entry once 5 and 250 are passed
    // over.
    e[40] = PALETTEENTRY{130, 0, 126, 0};
    ds.set_palette_entries(0, 256, e);
    EXPECT_EQ(ds.find_nearest_colour(128, 0, 128), 40);
    e[41] = e[40];
    ds.set_palette_entries(0, 256, e);
    EXPECT_EQ(ds.find_nearest_colour(128, 0, 128), 40); // a tie goes to the lower index
    // The filler entries are (i, 255 - i, 60), so this colour matches entry 0 exactly and the next
    // one matches entry 255.
    EXPECT_EQ(ds.find_nearest_colour(0, 255, 60), 0);   // 0 may be chosen
    EXPECT_EQ(ds.find_nearest_colour(255, 0, 60), 255);
}

TEST_F(DrawSystemScreen, PaintCopiesAndClamps) {
    VOK_Draw_Area& bb = *ds.back_buffer;
    const RECT all{0, 0, 639, 479};
    bb.clear(&all, 3);
    const int before = ds.direct_draw->present_count();
    // The right and bottom lie far outside and are cut to 639 and 479. Column 599, just left of
    // the rectangle, must stay 0.
    const RECT r{600, 470, 10000, 10000};
    ds.paint(&r);
    EXPECT_EQ(px(*ds.primary_area, 639, 479), 3);
    EXPECT_EQ(px(*ds.primary_area, 599, 479), 0);
    EXPECT_GT(ds.direct_draw->present_count(), before);
    // Left is greater than right, so nothing is copied; (75, 15) lies between the swapped edges
    // and would show a copy made with them exchanged.
    const RECT backwards{100, 10, 50, 20};
    ds.paint(&backwards); // nothing useful, and no harm
    EXPECT_EQ(px(*ds.primary_area, 75, 15), 0);
    ds.paint(nullptr);
    EXPECT_EQ(px(*ds.primary_area, 75, 15), 3);
}

TEST_F(DrawSystemScreen, LostSurfacesAreRestoredOnce) {
    EXPECT_EQ(ds.check_surfaces(), 0);
    ds.primary_surface->mark_lost();
    // Both surfaces are marked, so the check has the primary surface and an area's surface to
    // restore in one call.
    ds.back_buffer->surface->mark_lost();
    EXPECT_EQ(ds.check_surfaces(), 2);
    EXPECT_EQ(ds.restored, 1);
    EXPECT_EQ(ds.back_buffer->restored, 1);
    EXPECT_EQ(ds.check_surfaces(), 0);
    EXPECT_EQ(ds.back_buffer->restored, 1); // until cleared
    ds.clear_restored_flags();
    EXPECT_EQ(ds.restored, 0);
    EXPECT_EQ(ds.back_buffer->restored, 0);
}

TEST_F(DrawSystemScreen, DisplaySizeChange) {
    EXPECT_EQ(ds.set_display_size(1024, 768, 8), 1);
    EXPECT_EQ(ds.width, 1024);
    EXPECT_EQ(ds.back_buffer->width, 1024);
    EXPECT_EQ(ds.primary_area->surface, ds.primary_surface);
    EXPECT_EQ(ds.primary_surface->width(), 1024);
    ds.paint(nullptr);
    // A size that is not a display mode is refused and leaves the current size in place.
    EXPECT_EQ(ds.set_display_size(1000, 700, 8), 0);
    EXPECT_EQ(ds.width, 1024);
    // Switching to the size already set makes a new primary surface; the area must follow it.
    EXPECT_EQ(ds.set_display_size(1024, 768, 8), 1);
    EXPECT_EQ(ds.primary_area->surface, ds.primary_surface);
}

TEST(DrawSystem, ErrorTexts) {
    EXPECT_EQ(VOK_Draw_System::error_message_id(DD_OK), 0);
    // The two functions number the same result differently: a lost surface is 2210 here and 2399
    // from surface_error_message_id, so a caller must pick the one that fits its call.
    EXPECT_EQ(VOK_Draw_System::error_message_id(DDERR_SURFACELOST), 2210);
    EXPECT_EQ(VOK_Draw_System::error_message_id(DDERR_NOSTRETCHHW), 2215);
    EXPECT_EQ(VOK_Draw_System::error_message_id(DDERR_WRONGMODE), 2299);
    EXPECT_EQ(VOK_Draw_System::surface_error_message_id(DDERR_OUTOFMEMORY), 2312);
    EXPECT_EQ(VOK_Draw_System::surface_error_message_id(DDERR_SURFACELOST), 2399);
}

TEST(DrawSystem, AreasOutlivingTheSystemAreUnlinked) {
    // Held by pointer so that the system can be destroyed before the area. Its destructor must
    // clear the system of each area still linked, or the area's own destructor would unlink itself
    // from freed memory.
    auto ds = std::make_unique<VOK_Draw_System>();
    ASSERT_EQ(ds->init(nullptr, nullptr, nullptr, 2, 2, 640, 480, 0), 1);
    auto a = std::make_unique<VOK_Draw_Area>("late", 0);
    ASSERT_EQ(a->init(ds.get(), 10, 10, 0, 0), 1);
    // The back buffer, the primary area and the new one.
    EXPECT_EQ(ds->area_list.size(), 3u);
    ds.reset();
    EXPECT_EQ(a->system, nullptr);
    a.reset(); // must not touch the deleted system
}

} // namespace
