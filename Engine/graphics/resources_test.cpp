// Palettes and pictures kept in a resource archive.
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Each test gets a fresh archive on disk with a palette as resource 50500 and a picture as 50501,
// opened as the only archive.
class Archive : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string pal = "JASC-PAL\r\n0100\r\n2\r\n10 20 30\r\n40 50 60\r\n";
        Byte_Writer bmp; // a 2x1 8-bit picture with a 2-entry colour table
        bmp.u8('B');
        bmp.u8('M');
        // File header, info header, two colours of 4 bytes and one pixel row: 66 bytes, with the
        // pixels starting at 62.
        bmp.u32(14 + 40 + 8 + 4);
        bmp.u32(0);
        bmp.u32(14 + 40 + 8);
        bmp.u32(40);
        bmp.i32(2);
        bmp.i32(1);
        bmp.u16(1);
        bmp.u16(8);
        bmp.zeros(16);
        bmp.u32(2);
        bmp.u32(0);
        // Colours are stored blue, green, red, unused, so entry 0 is red and entry 1 green. The
        // length is given because the data contains zero bytes.
        bmp.bytes("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);
        // The two pixels are 1 and 0, padded to the 4 bytes a bitmap row needs.
        bmp.bytes("\x01\x00\x00\x00", 4);
        VOK_Resource_Writer w;
        ASSERT_TRUE(w.add(RESOURCE_BINA, 50500, pal.data(), pal.size()));
        ASSERT_TRUE(w.add(RESOURCE_BINA, 50501, bmp.data().data(), bmp.size()));
        ASSERT_TRUE(w.write("graphics_test.drs"));
        VOK_Resource_File::open_archive("graphics_test.drs", "tkvf", "", 0);
        ASSERT_EQ(VOK_Resource_File::archive_count(), 1);
    }
    void TearDown() override {
        // The archive is closed before its file is removed, since Windows refuses to delete an
        // open file.
        VOK_Resource_File::close_all();
        std::remove("graphics_test.drs");
    }
};

TEST_F(Archive, PaletteFromAResource) {
    HPALETTE p = read_palette_file(nullptr, 50500, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(plat_palette_size(p), 2);
    PALETTEENTRY e[2];
    plat_get_palette_entries(p, 0, 2, e);
    EXPECT_EQ(e[1].peGreen, 50);
    plat_delete_palette(p);
    // No resource has this number, and the file name is not tried instead.
    EXPECT_EQ(read_palette_file("ignored.pal", 50502, 0), nullptr);
    EXPECT_EQ(read_palette_file(nullptr, 50501, 0), nullptr); // a picture, not a palette
}

TEST_F(Archive, PictureFromAResource) {
    VOK_Bitmap b("no_such_file.bmp", 50501, 0, nullptr, 0);
    ASSERT_EQ(b.kind, VOK_Bitmap::kind_loaded);
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.pixels()[0], 1);
    EXPECT_EQ(b.dib->colours[1].rgbGreen, 0xFF);
    VOK_Bitmap none("no_such_file.bmp", 50599, 0, nullptr, 0);
    EXPECT_EQ(none.kind, VOK_Bitmap::kind_empty);
}

} // namespace
