/*
 * Tests the BMP reader, palette mapping, the blits, picture records and snapshots, mostly on small
 * pictures whose bytes are worked out by hand. make_bmp builds files in memory, dib_px looks up
 * pixels from the top whatever the storage order, and record_of and from_record pass records
 * through a byte vector. Drawing and snapshot tests use the areas of the Screen_Test fixture,
 * which must be locked before their pixels are touched. Some tests put files in the working
 * directory and remove them afterwards, and those that need Python or ImageMagick are skipped when
 * the program is absent.
 */
#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/test_screen.h"
#include "Platform/testing/test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bitmap_tests {

namespace {

// A BMP file in memory: file header, 40-byte info header, colour table, body.
std::vector<uint8_t> make_bmp(int w, int h, int bits, int compression, int colours,
                              const std::vector<uint8_t>& body, int clr_used = -1) {
    Byte_Writer out;
    // The pixels start after both headers and the table: with 8 colours at 14 + 40 + 32 = 86.
    const uint32_t off = 14 + 40 + 4 * static_cast<uint32_t>(colours);
    out.u8('B');
    out.u8('M');
    out.u32(off + static_cast<uint32_t>(body.size()));
    out.u32(0);
    out.u32(off);
    out.u32(40);
    out.i32(w);
    out.i32(h);
    out.u16(1);
    out.u16(static_cast<uint16_t>(bits));
    out.u32(static_cast<uint32_t>(compression));
    // An uncompressed picture may give its image size as 0; a compressed one states the length of
    // its body.
    out.u32(compression ? static_cast<uint32_t>(body.size()) : 0);
    out.zeros(8);
    // clr_used can be set apart from the real table, so that a header can claim 300 colours while
    // the file holds 2.
    out.u32(static_cast<uint32_t>(clr_used < 0 ? colours : clr_used));
    out.u32(0);
    // The three channels grow at different rates, so a mix-up of their order shows: entry 5 is
    // blue 15, green 10, red 5.
    for (int i = 0; i < colours; ++i) {
        out.u8(static_cast<uint8_t>(i * 3)); // blue
        out.u8(static_cast<uint8_t>(i * 2)); // green
        out.u8(static_cast<uint8_t>(i));     // red
        out.u8(0);
    }
    out.bytes(body.data(), body.size());
    return out.take();
}

bool have(const char* program) {
    // The shell's exit status is 0 when it finds the program. The name goes into the command
    // unquoted, so pass plain program names only.
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Pixel (x, y) from the top of an 8-bit DIB.
int dib_px(const VOK_DIB& d, int x, int y) {
    // Bottom-up storage turns the row round: with 2 rows, row 0 from the top is stored row 1.
    const int mem = d.header.height < 0 ? y : d.rows() - 1 - y;
    return d.bits[static_cast<size_t>(mem) * d.row_bytes() + x];
}

// Lets a unique_ptr free the palette, also when a failed ASSERT leaves the test early.
struct Palette_Deleter {
    void operator()(plat_palette* p) const { plat_delete_palette(p); }
};
using Palette_Ptr = std::unique_ptr<plat_palette, Palette_Deleter>;

// ---------------------------------------------------------------- reading

TEST(Dib, PlainEightBitRowsAndPadding) {
    // 3x2, bottom-up: the first stored row is the bottom one.
    const std::vector<uint8_t> body = {4, 5, 6, 0, 1, 2, 3, 0};
    // Two equal temporary files supply the pointer and the size. Both are gone after this
    // statement, so the checks below also rely on the picture holding its own copy.
    auto d = read_dib(make_bmp(3, 2, 8, 0, 8, body).data(), make_bmp(3, 2, 8, 0, 8, body).size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->header.width, 3);
    EXPECT_EQ(d->header.clr_used, 8u);
    // The top row is the second one stored, 1 2 3, and the fourth byte of each stored row is
    // padding.
    EXPECT_EQ(dib_px(*d, 0, 0), 1);
    EXPECT_EQ(dib_px(*d, 2, 1), 6);
    EXPECT_EQ(d->colours[5].rgbRed, 5);
    EXPECT_EQ(d->colours[5].rgbBlue, 15);
}

TEST(Dib, OneAndFourBitRowsAreUnpacked) {
    // The high half of a byte is the left pixel: 0x1F gives 1 and 15, 0x70 gives 7 and an unused
    // 0. The size adds up both headers, 16 colours of 4 bytes and one 4-byte row.
    auto d4 = read_dib(make_bmp(3, 1, 4, 0, 16, {0x1F, 0x70, 0, 0}).data(), 14 + 40 + 64 + 4);
    ASSERT_TRUE(d4);
    EXPECT_EQ(dib_px(*d4, 0, 0), 1);
    EXPECT_EQ(dib_px(*d4, 1, 0), 15);
    EXPECT_EQ(dib_px(*d4, 2, 0), 7);
    // The header must describe the unpacked pixels, not the 4 bits of the file.
    EXPECT_EQ(d4->header.bit_count, 8);
    // Bits are read from the highest down: 0xA5 is 10100101, and the top two bits of 0x80 give the
    // last two pixels, 1 and 0.
    auto d1 = read_dib(make_bmp(10, 1, 1, 0, 2, {0xA5, 0x80, 0, 0}).data(), 14 + 40 + 8 + 4);
    ASSERT_TRUE(d1);
    const int want[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(dib_px(*d1, x, 0), want[x]) << x;
}

TEST(Dib, RunLengthEscapes) {
    // 8x3: row 0 (bottom) a run and three literal bytes; end of line; a delta of (1, 1) to
    // (1, 2) and a run there; end of picture.
    const std::vector<uint8_t> body = {3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 2, 7, 0, 1};
    // The 0 after the literal bytes 1, 2, 3 pads them to an even count. A reader that did not skip
    // it would take every later pair one byte out of step.
    const auto file = make_bmp(8, 3, 8, 1, 8, body);
    auto d = read_dib(file.data(), file.size());
    ASSERT_TRUE(d);
    // The pixels come back unpacked, so the header may no longer call them compressed.
    EXPECT_EQ(d->header.compression, 0u);
    // Rows from the top: row 2 is the bottom row.
    const int bottom[8] = {5, 5, 5, 1, 2, 3, 0, 0};
    // The line ends after six pixels, and the two cells it never reached are 0.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(dib_px(*d, x, 2), bottom[x]) << x;
    // The end of line leads to the start of this row, and the move leaves it at once, so nothing
    // is written here.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(dib_px(*d, x, 1), 0);
    EXPECT_EQ(dib_px(*d, 0, 0), 0);
    // The move goes 1 right and 1 up from (0, 1), which is the third stored row and therefore the
    // top one. The run of two 7s fills columns 1 and 2.
    EXPECT_EQ(dib_px(*d, 1, 0), 7);
    EXPECT_EQ(dib_px(*d, 2, 0), 7);
    EXPECT_EQ(dib_px(*d, 3, 0), 0);
}

TEST(Dib, RunLengthDataIsKeptInsideThePicture) {
    // A 4x2 picture; the pixels are in file order (bottom row first). What came before a fault
    // stays, nothing lands outside the picture, and the rest is 0.
    const struct {
        const char* what;
        std::vector<uint8_t> body;
        // Eight bytes, with no padding since the width is 4: the first four are the bottom row. In
        // the move within the picture, one pixel leaves x at 1, the move leads to (2, 1), and the
        // 8 lands at 4 + 2 = 6.
        std::vector<uint8_t> bits;
    } cases[] = {
        {"runs wider than the picture do not wrap", {255, 9, 255, 9, 0, 0, 2, 5}, {9, 9, 9, 9, 5, 5, 0, 0}},
        {"a literal wider than the picture", {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 7}, {1, 2, 3, 4, 7, 0, 0, 0}},
        {"a move beyond the picture ends it", {1, 3, 0, 2, 250, 250, 1, 9}, {3, 0, 0, 0, 0, 0, 0, 0}},
        {"a move within it", {1, 3, 0, 2, 1, 1, 1, 8}, {3, 0, 0, 0, 0, 0, 8, 0}},
        {"literal bytes that are not there", {2, 6, 0, 200, 1, 2, 3}, {6, 6, 0, 0, 0, 0, 0, 0}},
        {"a literal one byte short", {1, 1, 0, 3, 1, 2}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"a move without its bytes", {0, 0, 1, 8, 0, 2, 3}, {0, 0, 0, 0, 8, 0, 0, 0}},
        {"half a pair", {3, 5, 7}, {5, 5, 5, 0, 0, 0, 0, 0}},
        {"more lines than rows", {0, 0, 0, 0, 0, 0, 0, 0, 5, 5}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"end of picture stops reading", {1, 4, 0, 1, 2, 2}, {4, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Compression 1 selects run-length data. The body is used as it stands, so some cases end
        // in the middle of a code.
        const auto file = make_bmp(4, 2, 8, 1, 16, c.body);
        auto d = read_dib(file.data(), file.size());
        // Damaged run-length data still gives a picture. A literal wider than the row stores four
        // bytes but must use up all six, or the end of line after it would be missed; a literal
        // cut short stores none.
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->bits, c.bits) << c.what;
    }
}

TEST(Dib, MalformedHeadersAreRefused) {
    // 64 bytes are more than enough for the 2x2 cases, so missing rows cannot be what gets them
    // refused. The 8x9 case needs 72 bytes and falls 8 short.
    const std::vector<uint8_t> body(64, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"24 bits", make_bmp(2, 2, 24, 0, 0, body)},
        {"RLE4", make_bmp(2, 2, 4, 2, 16, body)},
        {"bit fields", make_bmp(2, 2, 8, 3, 0, body)},
        {"RLE8 at 4 bits", make_bmp(2, 2, 4, 1, 16, body)},
        {"width 0", make_bmp(0, 2, 8, 0, 2, body)},
        {"negative width", make_bmp(-4, 2, 8, 0, 2, body)},
        {"height 0", make_bmp(2, 0, 8, 0, 2, body)},
        {"too wide", make_bmp(20000, 1, 8, 0, 2, body)},
        {"too tall", make_bmp(1, -20000, 8, 0, 2, body)},
        {"too many pixels", make_bmp(16384, 16384, 8, 1, 2, body)},
        {"top-down RLE", make_bmp(2, -2, 8, 1, 2, body)},
        {"300 colours", make_bmp(2, 2, 8, 0, 2, body, 300)},
        {"rows missing", make_bmp(8, 9, 8, 0, 2, body)},
        {"colour table missing", make_bmp(2, 2, 8, 0, 256, {})},
    };
    for (auto& c : cases)
        EXPECT_EQ(read_dib(c.file.data(), c.file.size()), nullptr) << c.what;
    auto bad_size = make_bmp(2, 2, 8, 0, 2, body);
    // Byte 14 is the low byte of the info header's size, just after the 14-byte file header.
    bad_size[14] = 41; // no such header size
    EXPECT_EQ(read_dib(bad_size.data(), bad_size.size()), nullptr);
    auto bad_offset = make_bmp(2, 2, 8, 0, 2, body);
    // Bytes 10 and 11 are the low half of the pixel offset, which becomes 65535.
    bad_offset[10] = 0xFF, bad_offset[11] = 0xFF; // pixels past the end of the file
    EXPECT_EQ(read_dib(bad_offset.data(), bad_offset.size()), nullptr);
    // Every truncation of a good file is refused or read within bounds.
    const auto good = make_bmp(5, 3, 8, 0, 4, std::vector<uint8_t>(24, 2));
    // The rows are 8 bytes each and fill the 24-byte body exactly, so losing even the last byte
    // must be noticed. The lengths tried are 0 to 93, out of 94.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(read_dib(good.data(), n), nullptr) << n;
    // The whole file is accepted, so the refusals above are due to the missing bytes.
    EXPECT_NE(read_dib(good.data(), good.size()), nullptr);
}

TEST(Dib, CoreHeaderAndNoFileHeader) {
    Byte_Writer w;
    // A 12-byte header with 16-bit fields: width 2, height 1, one plane, 8 bits. With no BM in
    // front, the reader has to start at the info header itself.
    w.u32(12);
    w.u16(2);
    w.u16(1);
    w.u16(1);
    w.u16(8);
    for (int i = 0; i < 256; ++i) { // 3-byte colour entries
        w.u8(0);
        w.u8(static_cast<uint8_t>(i));
        w.u8(0);
    }
    // The only row: pixels 7 and 9, then two bytes of padding.
    w.u8(7);
    w.u8(9);
    w.zeros(2);
    auto d = read_dib(w.data().data(), w.size());
    ASSERT_TRUE(d);
    // The short header is widened to the 40-byte form, so later code deals with one layout.
    EXPECT_EQ(d->header.size, 40u);
    EXPECT_EQ(dib_px(*d, 1, 0), 9);
    EXPECT_EQ(d->colours[9].rgbGreen, 9);
    // The file's 3-byte entries have no fourth byte, so the reader has to supply the 0.
    EXPECT_EQ(d->colours[9].rgbReserved, 0);
}

// ---------------------------------------------------------------- mapping and drawing

TEST(Dib, MappingToAPaletteKeepsOpaquePixelsOpaque) {
    // These entries run red, green, blue: black, red and a dark grey.
    PALETTEENTRY pe[3] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {5, 5, 5, 0}};
    Palette_Ptr pal(plat_create_palette(pe, 3));
    VOK_DIB d;
    d.header.width = 3;
    d.header.height = 1;
    // These entries run blue, green, red, so the third colour is a red of 250, nearest to palette
    // entry 1.
    d.colours = {{0, 0, 0, 0}, {2, 2, 2, 0}, {0, 0, 250, 0}};
    d.bits = {0, 1, 2, 0};
    map_dib_to_palette(d, pal.get(), 1, 1);
    EXPECT_EQ(d.bits[0], 0); // the key
    // (2, 2, 2) is nearer to black than to (5, 5, 5), but index 0 would make the pixel vanish when
    // drawn, so the next best entry is taken.
    EXPECT_EQ(d.bits[1], 2); // near black, but not transparent
    EXPECT_EQ(d.bits[2], 1);
    // The picture takes over the palette's colours, since its indices now refer to them.
    ASSERT_EQ(d.colours.size(), 3u);
    EXPECT_EQ(d.colours[1].rgbRed, 255);
    EXPECT_EQ(d.header.clr_used, 3u);
    // Without transparency near-black simply becomes 0.
    VOK_DIB e = d;
    // The first mapping changed both colours and pixels, so the copy needs the original ones
    // again.
    e.colours = {{0, 0, 0, 0}, {2, 2, 2, 0}, {0, 0, 250, 0}};
    e.bits = {0, 1, 2, 0};
    map_dib_to_palette(e, pal.get(), 0, 0);
    EXPECT_EQ(e.bits[1], 0);
}

using Picture = Screen_Test;

// Sets the size alone and leaves the other fields at their defaults. A negative h makes the
// picture top-down.
VOK_DIB_Header header_of(int w, int h) {
    VOK_DIB_Header hd;
    hd.width = w;
    hd.height = h;
    return hd;
}

TEST_F(Picture, DrawClipsMirrorsAndSkipsTransparentPixels) {
    auto a = area(8, 6);
    // A 4x2 top-down picture: row 0 = 1 2 3 4, row 1 = 5 0 0 8.
    const std::vector<uint8_t> pix = {1, 2, 3, 4, 5, 0, 0, 8};
    const VOK_DIB_Header src = header_of(4, -2);
    // The area's pixels can be reached only between lock and unlock, so the lock has to come
    // before the clear and the blits.
    ASSERT_NE(a->lock("t", 1), nullptr);
    a->set_clip(0, 0, 5, 5);
    a->clear(nullptr, 9); // blits work on the locked stand-in too
    blit_dib(a->bitmap_info.header, a->pixels, &a->clip_rect, 3, 1, 4, 2, src, pix.data(), 0, 0, 4, 2, 1, 0,
             0);
    // Only columns 3..5 are inside the clip; they keep their places.
    EXPECT_EQ(a->pixels[1 * a->pitch + 3], 1);
    EXPECT_EQ(a->pixels[1 * a->pitch + 5], 3);
    EXPECT_EQ(a->pixels[1 * a->pitch + 6], 9);
    // The plain blit copies index 0 like any other value, here over a 9.
    EXPECT_EQ(a->pixels[2 * a->pitch + 4], 0);
    // Mirrored: the leftmost source column lands at the right edge.
    blit_dib(a->bitmap_info.header, a->pixels, nullptr, 0, 4, 4, 2, src, pix.data(), 0, 0, 4, 2, 1, 1, 0);
    EXPECT_EQ(a->pixels[4 * a->pitch + 3], 1);
    EXPECT_EQ(a->pixels[4 * a->pitch + 0], 4);
    // The second source row, 5 0 0 8, comes out as 8 0 0 5.
    EXPECT_EQ(a->pixels[5 * a->pitch + 0], 8);
    // Keyed: the zeros leave what is there.
    a->clear(nullptr, 9);
    VOK_Transparency rec;
    // The return value tells whether the picture has any transparent pixels.
    EXPECT_EQ(build_transparency_rows(src, rec, pix.data()), 1);
    ASSERT_EQ(rec.rows.size(), 2u);
    // Row 1 has a gap between its 5 and its 8, while row 0 is solid from end to end.
    EXPECT_EQ(rec.rows[1].contiguous, 0);
    EXPECT_EQ(rec.rows[0].contiguous, 1);
    blit_dib_keyed(a->bitmap_info.header, a->pixels, nullptr, 0, 0, 4, 2, src, pix.data(), 0, 0, 4, 2, 1, 0,
                   0, &rec, 0);
    EXPECT_EQ(a->pixels[1 * a->pitch + 0], 5);
    EXPECT_EQ(a->pixels[1 * a->pitch + 1], 9);
    EXPECT_EQ(a->pixels[1 * a->pitch + 3], 8);
    a->unlock("t");
}

TEST_F(Picture, ScaledCopyAndKeyedCopyAgreeWithAPlainModel) {
    const VOK_DIB_Header src = header_of(5, 3); // bottom-up
    // Rows of 5 pixels take 8 bytes with their padding.
    std::vector<uint8_t> pix(8 * 3);
    // The step of 5 does not match the 8-byte rows, so the zeros fall in columns 2, 4 and 1 of the
    // three stored rows. The other bytes are all different, so a wrong source pixel shows.
    for (int i = 0; i < 24; ++i)
        pix[i] = static_cast<uint8_t>(i % 5 == 2 ? 0 : 1 + i);
    auto a = area(16, 12);
    ASSERT_NE(a->lock("t", 1), nullptr);
    a->clear(nullptr, 200);
    // Doubles the 5x3 picture to 10x6 and turns it upside down.
    blit_dib(a->bitmap_info.header, a->pixels, nullptr, 1, 1, 10, 6, src, pix.data(), 0, 0, 5, 3, 1, 0, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            // The flip and the bottom-up storage cancel out, so mem comes to y / 2: target rows 0
            // and 1 show stored row 0.
            const int sy_top = 2 - y / 2;   // mirrored rows
            const int mem = 3 - 1 - sy_top; // bottom-up storage
            EXPECT_EQ(a->pixels[(1 + y) * a->pitch + 1 + x], pix[mem * 8 + x / 2]) << x << "," << y;
        }
    // With a record, keyed drawing equals keyed drawing without one.
    VOK_Transparency rec;
    build_transparency_rows(src, rec, pix.data());
    std::vector<uint8_t> with, without;
    for (auto* out : {&with, &without}) {
        // Both passes need the same background, or the buffers would differ where nothing is
        // drawn.
        a->clear(nullptr, 200);
        // At x = -1 the first column is cut off, so drawing with the record has to begin partway
        // into a row.
        blit_dib_keyed(a->bitmap_info.header, a->pixels, &a->clip_rect, -1, 2, 5, 3, src, pix.data(), 0, 0, 5,
                       3, 1, 0, 0, out == &with ? &rec : nullptr, 0);
        // Takes the whole surface, so stray pixels outside the picture would show up too.
        out->assign(a->pixels, a->pixels + a->pitch * 12);
    }
    EXPECT_EQ(with, without);
    a->unlock("t");
}

// ---------------------------------------------------------------- pictures in saved data

std::vector<uint8_t> record_of(const VOK_Bitmap& b) {
    // The writer calls the sink more than once, so the pieces are joined in order.
    std::vector<uint8_t> out;
    b.write_record([&out](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    });
    return out;
}

std::unique_ptr<VOK_Bitmap> from_record(const std::vector<uint8_t>& rec, int transparency = 0) {
    size_t pos = 0;
    return VOK_Bitmap::read_record(
        [&](void* p, size_t n) {
            // A read that asks for too much copies nothing and leaves pos alone. pos never passes
            // the end, so the subtraction cannot wrap.
            if (n > rec.size() - pos) return false;
            std::memcpy(p, rec.data() + pos, n);
            pos += n;
            return true;
        },
        transparency);
}

TEST(PictureRecord, RoundTrip) {
    // The second pixel of the first stored row is 0, so there is something for the transparency
    // record to find.
    const auto file = make_bmp(3, 2, 8, 0, 8, {4, 0, 6, 0, 1, 2, 3, 0});
    {
        // The inner block closes the file, so its bytes are written out before the picture is
        // loaded.
        std::ofstream f("record_test.bmp", std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    VOK_Bitmap b("record_test.bmp", -1, 1, nullptr, 0);
    std::remove("record_test.bmp");
    ASSERT_EQ(b.kind, VOK_Bitmap::kind_loaded);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.row_order, -1);
    ASSERT_TRUE(b.transparency);
    const auto rec = record_of(b);
    // The 14-byte head, 40 + 1024 bytes of header and colours, and two rows padded from 3 to 4
    // bytes.
    EXPECT_EQ(rec.size(), 14u + 1064u + 4u * 2u);
    auto r = from_record(rec, 1);
    EXPECT_EQ(r->kind, VOK_Bitmap::kind_from_stream);
    EXPECT_EQ(r->width, 3);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(r->row_order, -1);
    ASSERT_TRUE(r->dib);
    EXPECT_EQ(r->dib->bits, b.dib->bits);
    EXPECT_EQ(r->dib->colours[5].rgbRed, 5);
    ASSERT_TRUE(r->transparency);
    EXPECT_EQ(r->transparency->has_transparent, 1);
    // Only the lengths are compared: the kind is 1 in the first record and 2 in the second, so the
    // bytes differ.
    EXPECT_EQ(record_of(*r).size(), rec.size());
}

TEST(PictureRecord, EmptyAndDamagedRecordsGiveEmptyPictures) {
    // No resource is asked for and the file does not exist, so the constructor leaves the defaults
    // in place.
    VOK_Bitmap missing("no_such_picture.bmp", -1, 0, nullptr, 0);
    EXPECT_EQ(missing.kind, VOK_Bitmap::kind_empty);
    const auto empty_rec = record_of(missing);
    EXPECT_EQ(empty_rec.size(), 14u);
    auto e = from_record(empty_rec);
    EXPECT_EQ(e->kind, VOK_Bitmap::kind_empty);
    EXPECT_FALSE(e->dib);

    // w and h go into the head, hw and hh into the info header, so that a case can make the two
    // disagree.
    auto record = [](int32_t w, int32_t h, int32_t hw, int32_t hh, int bits, size_t pixel_bytes) {
        Byte_Writer out;
        out.i32(1);
        out.i32(w);
        out.i32(h);
        out.i16(-1);
        out.u32(40);
        out.i32(hw);
        out.i32(hh);
        out.u16(1);
        out.u16(static_cast<uint16_t>(bits));
        // 24 bytes finish the info header after the bit count, and 1024 are the 256 colours.
        out.zeros(24 + 1024);
        out.zeros(pixel_bytes);
        return out.take();
    };
    // Shows that the layout built here is accepted, so each case below fails because of its own
    // damage.
    EXPECT_TRUE(from_record(record(3, 2, 3, 2, 8, 8))->dib); // the sound one
    struct {
        const char* what;
        // The product 65536 * 65537 would wrap to 65536 in 32 bits. The 4000x4000 case needs
        // 16000000 bytes and brings 4000, and the last one brings 7 of its 8.
        std::vector<uint8_t> rec;
    } cases[] = {
        {"huge sizes, no data", record(2000000000, 2000000000, 2000000000, 2000000000, 8, 0)},
        {"product overflows", record(65536, 65537, 65536, 65537, 8, 0)},
        {"more rows than the stream holds", record(4000, 4000, 4000, 4000, 8, 4000)},
        {"header disagrees", record(3, 2, 30, 2, 8, 8)},
        {"header of 4 bits", record(3, 2, 3, 2, 4, 8)},
        {"pixels cut short", record(3, 2, 3, 2, 8, 7)},
    };
    for (auto& c : cases) {
        auto b = from_record(c.rec);
        EXPECT_FALSE(b->dib) << c.what;
        EXPECT_EQ(b->kind, VOK_Bitmap::kind_empty) << c.what;
    }
    // Non-positive sizes carry no pixels and stay that way.
    Byte_Writer neg;
    neg.i32(1);
    neg.i32(-5);
    neg.i32(3);
    neg.i16(1);
    auto n = from_record(neg.take());
    // This counts as a picture without pixels, not as a damaged record, so the nonzero kind is
    // kept.
    EXPECT_EQ(n->kind, VOK_Bitmap::kind_from_stream);
    EXPECT_FALSE(n->dib);
}

// ---------------------------------------------------------------- snapshots

using Snapshot = Screen_Test;

TEST_F(Snapshot, ReadBackByOurReader) {
    // 802 is not a multiple of 4, so each row gets two bytes of padding.
    auto a = area(802, 3);
    PALETTEENTRY pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i / 2), static_cast<BYTE>(255 - i), 0};
    ds.set_palette_entries(0, 256, pal);
    // Writes every 97th column. The values run from 1 to at most 252, so they fit in a byte and
    // cannot be mistaken for the zero padding.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 802; x += 97)
            put(*a, x, y, 1 + x % 250 + y);
    ASSERT_EQ(take_snapshot(a.get(), "snap_ours.bmp"), 1);
    // The snapshot has to give back the lock it took.
    EXPECT_EQ(a->pixels, nullptr);
    const auto bytes = test_file_bytes("snap_ours.bmp");
    std::remove("snap_ours.bmp");
    ASSERT_EQ(bytes.size(), 1078u + 804u * 3u);
    auto d = read_dib(bytes.data(), bytes.size());
    ASSERT_TRUE(d);
    // The padded width is the one in the header, so the padding appears below as columns 802 and
    // 803.
    EXPECT_EQ(d->header.width, 804);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 802; x += 97)
            EXPECT_EQ(dib_px(*d, x, y), 1 + x % 250 + y);
        EXPECT_EQ(dib_px(*d, 802, y), 0);
        EXPECT_EQ(dib_px(*d, 803, y), 0);
    }
    EXPECT_EQ(d->colours[40].rgbRed, 40);
    // Entry 40 has green 40 / 2 = 20 and blue 255 - 40 = 215, so swapped channels would show.
    EXPECT_EQ(d->colours[40].rgbGreen, 20);
    EXPECT_EQ(d->colours[40].rgbBlue, 215);
}

TEST_F(Snapshot, FailuresReturnZeroAndLeaveNoFile) {
    auto a = area(10, 10);
    EXPECT_EQ(take_snapshot(a.get(), ""), 0);
    EXPECT_EQ(take_snapshot(a.get(), nullptr), 0);
    // The folder does not exist, so the replacement file cannot be opened and nothing is written.
    EXPECT_EQ(take_snapshot(a.get(), "no_such_folder/x/snap.bmp"), 0);
    // An area that cannot be locked (a device context is out) gives no snapshot at all, not a
    // file of headers.
    ASSERT_NE(a->get_dc("t"), nullptr);
    // The headers are written before the lock is tried, so this case depends on the unfinished
    // file being dropped.
    EXPECT_EQ(take_snapshot(a.get(), "snap_locked.bmp"), 0);
    std::ifstream f("snap_locked.bmp");
    EXPECT_FALSE(f.good());
    a->release_dc("t");
}

// Python's struct module reads the file field by field, and ImageMagick identifies it.
TEST_F(Snapshot, OutsideReadersAgree) {
    if (!have("python3")) GTEST_SKIP() << "python3 not installed";
    auto a = area(802, 5);
    PALETTEENTRY pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] =
            PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i ^ 0x55), 0};
    ds.set_palette_entries(0, 256, pal);
    // Each row is shifted by 7 against the one above, so rows in the wrong order would be caught.
    // The values stay within 1 to 254.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 802; ++x)
            put(*a, x, y, 1 + (x + 7 * y) % 254);
    ASSERT_EQ(take_snapshot(a.get(), "snap_outside.bmp"), 1);
    // Unpacks the two headers with their fixed layout, then checks the 256 colours, the rows from
    // the bottom up and the two zero bytes after each row.
    const char* script = R"PY(
import struct, sys
d = open("snap_outside.bmp", "rb").read()
magic, size, r1, off = struct.unpack_from("<2sIIi", d, 0)
hs, w, h, planes, bpp, comp, isz, xr, yr, used, imp = struct.unpack_from("<IiiHHIIiiII", d, 14)
assert magic == b"BM" and size == len(d) == 1078 + 804 * 5, size
assert off == 1078 and hs == 40 and (w, h, planes, bpp, comp) == (804, 5, 1, 8, 0)
assert (isz, xr, yr, used, imp) == (0, 0, 0, 0, 0)
for i in range(256):
    b, g, r, z = struct.unpack_from("4B", d, 54 + 4 * i)
    assert (r, g, b, z) == (i, 255 - i, i ^ 0x55, 0), i
for y in range(5):                      # stored bottom-up
    row = d[1078 + 804 * (4 - y): 1078 + 804 * (5 - y)]
    assert list(row[:802]) == [1 + (x + 7 * y) % 254 for x in range(802)], y
    assert row[802:] == b"\0\0"
print("ok")
)PY";
    {
        std::ofstream f("snap_check.py");
        f << script;
    }
    // A failed assert makes Python exit with a nonzero status, which fails the test here.
    EXPECT_EQ(std::system("python3 snap_check.py"), 0);
    // This second check is optional: without the program, the Python result stands alone.
    if (have("identify")) {
        EXPECT_EQ(std::system(
                      "test \"$(identify -format '%w %h %z %[type]' snap_outside.bmp)\" = '804 5 8 Palette'"),
                  0);
    }
    std::remove("snap_outside.bmp");
    std::remove("snap_check.py");
}

// ImageMagick writes 8-bit, RLE8, 4-bit and 1-bit BMPs of a known picture; each is read and drawn
// with the right colours.
TEST_F(Picture, ImageMagickBmpsAreReadAndDrawn) {
    if (!have("convert")) GTEST_SKIP() << "ImageMagick not installed";
    const int W = 9, H = 6;
    struct Variant {
        const char* name;
        int colours;
        const char* options;
        int bits, compression;
    } variants[] = {
        {"8-bit", 40, "-type Palette -compress None", 8, 0},
        {"RLE8", 40, "-type Palette -compress RLE", 8, 1},
        {"4-bit", 12, "-type Palette -compress None", 4, 0},
        {"1-bit", 2, "-type Palette -compress None", 1, 0},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        // The colour of palette slot c: distinct, exact in 8 bits.
        auto colour = [](int c) {
            // The third channel drops by 5 for each slot and is still 60 at slot 39, so it alone
            // keeps the colours apart.
            return std::array<int, 3>{(c * 53) % 256, (c * 97 + 30) % 256, 255 - c * 5};
        };
        // Row 0 uses a single slot throughout, which gives the RLE variant a run to pack.
        auto slot = [&](int x, int y) {
            return y == 0 ? 0 : (x * 7 + y * 3) % v.colours;
        }; // row 0: one long run
        // P3 is the plain-text form of PPM, so the picture can be written as decimal numbers.
        std::string ppm = "P3\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const auto c = colour(slot(x, y));
                ppm += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
            }
        {
            std::ofstream f("im_in.ppm");
            f << ppm;
        }
        const std::string cmd =
            std::string("convert im_in.ppm -depth 8 ") + v.options + " BMP3:im_out.bmp 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const auto bytes = test_file_bytes("im_out.bmp");
        ASSERT_GT(bytes.size(), 54u);
        // Byte 28 is the low byte of the bit count and byte 30 that of the compression, counted
        // from the start of the file.
        EXPECT_EQ(bytes[28], v.bits);        // what ImageMagick chose
        EXPECT_EQ(bytes[30], v.compression); // really run-length coded where asked
        auto d = read_dib(bytes.data(), bytes.size());
        ASSERT_TRUE(d);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Colours are compared instead of indices, because the converter may order its
                // colour table as it likes.
                const RGBQUAD q = d->colours[static_cast<size_t>(dib_px(*d, x, y))];
                const auto c = colour(slot(x, y));
                ASSERT_EQ((std::array<int, 3>{q.rgbRed, q.rgbGreen, q.rgbBlue}), c) << x << "," << y;
            }
        // Drawn through a palette that holds slot c at index 10 + c.
        std::vector<PALETTEENTRY> pe(256, PALETTEENTRY{0, 0, 0, 0});
        // The shift by 10 gives each colour a known place in the palette, so the drawn index tells
        // which colour was matched.
        for (int c = 0; c < v.colours; ++c) {
            const auto col = colour(c);
            pe[10 + c] = PALETTEENTRY{static_cast<BYTE>(col[0]), static_cast<BYTE>(col[1]),
                                      static_cast<BYTE>(col[2]), 0};
        }
        for (int i = 10 + v.colours; i < 256; ++i)
            pe[i] = PALETTEENTRY{1, 2, 3, 0}; // far from every picture colour
        Palette_Ptr pal(plat_create_palette(pe.data(), 256));
        VOK_Bitmap b("im_out.bmp", -1, 0, pal.get(), 0);
        ASSERT_EQ(b.kind, VOK_Bitmap::kind_loaded);
        // The 9x6 picture drawn at (3, 2) ends at column 11 and row 7, so nothing is clipped in a
        // 16x10 area.
        auto a = area(16, 10);
        ASSERT_NE(a->lock("t", 1), nullptr);
        b.draw(a.get(), 3, 2, 0, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(a->pixels[(2 + y) * a->pitch + 3 + x], 10 + slot(x, y)) << x << "," << y;
        a->unlock("t");
    }
    // Each variant overwrites the same two files, so they are removed once, after the last one.
    std::remove("im_in.ppm");
    std::remove("im_out.bmp");
}

} // namespace

} // namespace bitmap_tests
