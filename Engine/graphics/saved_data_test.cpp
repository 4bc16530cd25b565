// What graphics keeps in compressed stream files: the translucency cache, colour records and
// pictures in saved data.
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/test_screen.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A stream file whose body is `body`.
void write_stream(const char* path, const std::vector<uint8_t>& body) {
    // The flags create the file or empty an existing one, so a shorter body leaves no tail of a
    // longer earlier one. The ASSERT_ macro below returns from this function alone, so a failed
    // create does not stop the calling test at that point.
    const int fd = VOK_Save_Stream::create(path, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    VOK_Save_Stream::write(fd, body.data(), static_cast<int>(body.size()));
    VOK_Save_Stream::close(fd);
}

using BlendCache = Screen_Test;

TEST_F(BlendCache, BuiltOnFirstUseWrittenAndReadBack) {
    PALETTEENTRY pal[256];
    // Red rises, green falls and blue rises at half speed, so no two entries share a colour. Entry
    // 200 is (200, 55, 100) and entry 40 is (40, 215, 20), the two colours blended below.
    for (int i = 0; i < 256; ++i)
        pal[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
    ds.set_palette_entries(0, 256, pal);
    // A cache left by an earlier run would make the first load succeed, and the test needs it to
    // fail.
    std::remove("blend_test.bln");
    auto dst = area(8, 8), a = area(8, 8), b = area(8, 8), scratch = area(8, 8);
    a->clear(nullptr, 200);
    b->clear(nullptr, 40);
    EXPECT_FALSE(dst->load_translucency_tables("blend_test.bln")); // missing: the name stays
    EXPECT_EQ(dst->blend_file_name, "blend_test.bln");
    const RECT r{0, 0, 3, 3};
    // The first draw finds no tables, so it builds them from the palette and writes them under the
    // name that the failed load kept.
    dst->draw_translucent(0, 0, &r, a.get(), b.get(), scratch.get(), 50);
    ASSERT_FALSE(dst->blend_tables.empty());
    // Level 50 in the draw selects table 10. The first source's index picks the row and the
    // second's the column, so the entry is 200 * 256 + 40 = 51240.
    EXPECT_EQ(px(*dst, 1, 1), dst->blend_table(10)[200 * 256 + 40]);

    // The file is a stream of the float 1.0 and the tables, level 0 first.
    auto other = area(8, 8);
    ASSERT_TRUE(other->load_translucency_tables("blend_test.bln"));
    EXPECT_EQ(other->blend_tables, dst->blend_tables);
    // The same bytes from memory give the same tables and leave the file name alone.
    {
        // This reads the file as it lies on disk, still compressed. Binary mode keeps line-end
        // translation from changing the bytes.
        std::ifstream f("blend_test.bln", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
        auto from_memory = area(8, 8);
        ASSERT_TRUE(from_memory->load_translucency_tables_from(bytes.data(), bytes.size()));
        EXPECT_EQ(from_memory->blend_tables, dst->blend_tables);
        EXPECT_EQ(from_memory->blend_file_name, "");
        // Losing one compressed byte is enough for refusal, and the refusal also empties the
        // tables that the good load had just put there.
        EXPECT_FALSE(from_memory->load_translucency_tables_from(bytes.data(), bytes.size() - 1));
        EXPECT_TRUE(from_memory->blend_tables.empty());
    }
    const int fd = VOK_Save_Stream::open("blend_test.bln", plat_o_rdonly);
    ASSERT_GE(fd, 0);
    // The buffer takes the float and the first 300 entries of level 0, which is all of row 0 and
    // the start of row 1. The check at 256 + 3 therefore proves that rows follow each other
    // without a gap.
    uint8_t head[4 + 300];
    VOK_Save_Stream::read(fd, head, sizeof head);
    VOK_Save_Stream::close(fd);
    Byte_Reader hr(head, 4);
    EXPECT_EQ(hr.f32(), 1.0f);
    EXPECT_EQ(head[4 + 7], dst->blend_table(0)[7]);
    EXPECT_EQ(head[4 + 256 + 3], dst->blend_table(0)[256 + 3]);

    // A cache of any other size is refused, and the next draw builds and writes it again.
    std::vector<uint8_t> body(4 + 20 * 65536, 9);
    // The full body is 1310724 bytes. The cases are one byte short, one byte over, and 65540
    // short, which leaves 1245184 bytes: exactly 19 tables' worth, so a check for whole tables
    // alone would let it pass.
    for (long delta : {-1L, 1L, -65540L}) {
        std::vector<uint8_t> wrong(body.begin(), body.end());
        wrong.resize(static_cast<size_t>(static_cast<long>(body.size()) + delta), 9);
        write_stream("blend_test.bln", wrong);
        EXPECT_FALSE(other->load_translucency_tables("blend_test.bln")) << delta;
        EXPECT_TRUE(other->blend_tables.empty());
    }
    // Every byte is 9, so the leading float is not 1.0, and the load still succeeds: that value is
    // not compared.
    write_stream("blend_test.bln", body);
    EXPECT_TRUE(other->load_translucency_tables("blend_test.bln")); // exactly the size: taken as it is
    {
        std::ofstream f("blend_test.bln", std::ios::binary | std::ios::trunc);
        f << "not a compressed stream at all";
    }
    EXPECT_FALSE(other->load_translucency_tables("blend_test.bln"));
    // The refused load kept the file name, so this draw replaces the damaged file. The palette is
    // unchanged, which is why the rebuilt tables must equal the first ones.
    other->draw_translucent(0, 0, &r, a.get(), b.get(), scratch.get(), 50);
    auto third = area(8, 8);
    ASSERT_TRUE(third->load_translucency_tables("blend_test.bln"));
    EXPECT_EQ(third->blend_tables, dst->blend_tables);
    std::remove("blend_test.bln");
}

TEST(ColourRecord, SavedAndReadBackWithTheShadowTable) {
    std::filesystem::create_directories("data");
    {
        std::ofstream f("data/shadow.col", std::ios::binary);
        // The table is text, one decimal number per line, running from 255 down to 0. Binary mode
        // keeps the written line ends as they are on every platform.
        for (int i = 0; i < 256; ++i)
            f << (255 - i) << "\r\n";
    }
    VOK_Color_Remap a(nullptr, 0, nullptr, nullptr);
    a.id = 3;
    a.player_colour = 16;
    a.outline_colour = 17;
    a.third = -5;
    a.fourth = 4;
    a.map_colour = 130;
    a.sixth = 6;
    a.seventh = 7;
    a.kind = 2;
    VOK_Color_Remap shadow(nullptr, 0, nullptr, nullptr);
    shadow.id = 10;
    shadow.kind = 0;
    // The error flag is shared by all streams, so it is cleared here to make the later check speak
    // for these writes.
    VOK_Save_Stream::write_error = 0;
    int fd = VOK_Save_Stream::create("colour_test.bin", plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    a.save(fd);
    shadow.save(fd);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(VOK_Save_Stream::write_error, 0);

    fd = VOK_Save_Stream::open("colour_test.bin", plat_o_rdonly);
    ASSERT_GE(fd, 0);
    // Both constructors read from the same descriptor in the order of the saves. The second record
    // comes out right only if the first consumes exactly its own bytes.
    VOK_Color_Remap ra(fd);
    VOK_Color_Remap rs(fd);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(ra.get_id(), 3);
    EXPECT_EQ(ra.player_colour, 16);
    EXPECT_EQ(ra.third, -5);
    EXPECT_EQ(ra.map_colour, 130);
    EXPECT_EQ(ra.get_kind(), 2);
    EXPECT_EQ(ra.table, nullptr);
    EXPECT_EQ(ra.further[1], 0);
    EXPECT_EQ(ra.bytes[2], 0);
    EXPECT_EQ(rs.get_id(), 10);
    ASSERT_NE(rs.table, nullptr);
    EXPECT_EQ(rs.table[0], 255);
    // Line i of the text file holds 255 - i, so entry 200 is 55.
    EXPECT_EQ(rs.table[200], 55);
    std::remove("colour_test.bin");
    std::filesystem::remove("data/shadow.col");
}

TEST(PictureInStream, SavedAndLoaded) {
    VOK_Bitmap b("no_such_file.bmp", -1, 0, nullptr, 0); // empty: kind 0
    // A 5x3 top-down picture made by hand.
    auto dib = std::make_unique<VOK_DIB>();
    dib->header.width = 5;
    dib->header.height = -3;
    dib->colours.assign(256, RGBQUAD{1, 2, 3, 0});
    // Bitmap rows are padded to a multiple of 4 bytes, so 5 pixels take 8 bytes and the three rows
    // take 24.
    dib->bits.resize(8 * 3);
    // A period of 7 against a row of 8 bytes makes the rows start with 0, 1 and 2, so swapped or
    // shifted rows would show in the comparison.
    for (size_t i = 0; i < dib->bits.size(); ++i)
        dib->bits[i] = static_cast<uint8_t>(i % 7);
    VOK_Bitmap pic("no_such_file.bmp", -1, 0, nullptr, 0);
    pic.dib = std::move(dib);
    pic.kind = VOK_Bitmap::kind_loaded;
    pic.width = 5;
    pic.height = 3;
    pic.row_order = 1;

    int fd = VOK_Save_Stream::create("picture_test.bin", plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    b.save(fd);
    pic.save(fd);
    // The marker follows both records. It reads back intact only if each load consumes exactly
    // what its save wrote, the empty picture included.
    const int32_t marker = 0x1234567;
    VOK_Save_Stream::write(fd, &marker, 4);
    VOK_Save_Stream::close(fd);

    fd = VOK_Save_Stream::open("picture_test.bin", plat_o_rdonly);
    ASSERT_GE(fd, 0);
    auto rb = VOK_Bitmap::load_from_stream(fd, 0);
    auto rp = VOK_Bitmap::load_from_stream(fd, 1);
    int32_t after = 0;
    VOK_Save_Stream::read(fd, &after, 4);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(rb->kind, VOK_Bitmap::kind_empty);
    EXPECT_FALSE(rb->dib);
    // The kind tells where a picture came from, so it does not return as the kind_loaded that was
    // saved.
    EXPECT_EQ(rp->kind, VOK_Bitmap::kind_from_stream);
    EXPECT_EQ(rp->row_order, 1);
    ASSERT_TRUE(rp->dib);
    EXPECT_EQ(rp->dib->bits, pic.dib->bits);
    EXPECT_EQ(rp->dib->header.height, -3);
    ASSERT_TRUE(rp->transparency);
    EXPECT_EQ(after, marker);
    std::remove("picture_test.bin");
}

TEST(PictureInStream, ARecordLongerThanTheStreamGivesAnEmptyPicture) {
    // Sizes that promise 4000 x 4000 pixels, then the stream ends.
    Byte_Writer w;
    w.i32(1);
    w.i32(4000);
    w.i32(4000);
    w.i16(-1);
    w.u32(40);
    w.i32(4000);
    w.i32(4000);
    w.u16(1);
    w.u16(8);
    // The 24 zeros complete the 40-byte bitmap header, 1024 bytes are the 256 colours of 4 bytes,
    // and just 100 bytes remain of the 16000000 pixels promised.
    w.zeros(24 + 1024 + 100);
    write_stream("picture_short.bin", w.take());
    const int fd = VOK_Save_Stream::open("picture_short.bin", plat_o_rdonly);
    ASSERT_GE(fd, 0);
    auto p = VOK_Bitmap::load_from_stream(fd, 0);
    EXPECT_EQ(VOK_Save_Stream::read_error, 1); // the loader sees the damage too
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(p->kind, VOK_Bitmap::kind_empty);
    EXPECT_FALSE(p->dib);
    std::remove("picture_short.bin");
}

} // namespace
