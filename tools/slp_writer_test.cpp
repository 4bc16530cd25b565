#include "tools/slp_reader.h"
#include "tools/slp_writer.h"

#include "Engine/foundation/byte_io.h"

#include <gtest/gtest.h>

namespace {

void expect_same(const Slp_Frame& a, const Slp_Frame& b) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_EQ(a.hot_x, b.hot_x);
    EXPECT_EQ(a.hot_y, b.hot_y);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            ASSERT_EQ(int(a.kind_at(x, y)), int(b.kind_at(x, y))) << "pixel " << x << "," << y;
            if (a.kind_at(x, y) == Slp_Pixel::colour || a.kind_at(x, y) == Slp_Pixel::player) {
                ASSERT_EQ(a.index_at(x, y), b.index_at(x, y)) << "pixel " << x << "," << y;
            }
        }
}

std::vector<Slp_Frame> round_trip(const std::vector<Slp_Frame>& frames) {
    const std::vector<uint8_t> image = slp_encode(frames);
    std::vector<Slp_Frame_Info> infos;
    std::string error;
    EXPECT_TRUE(slp_read_frames(image, infos, error)) << error;
    std::vector<Slp_Frame> out;
    for (const Slp_Frame_Info& info : infos) {
        Slp_Frame f;
        EXPECT_TRUE(slp_decode_frame(image, info, f, error)) << error;
        out.push_back(f);
    }
    return out;
}

// A frame that exercises every run the encoder makes: short and long copies and skips, fills,
// player-colour runs and fills, shadows, empty rows and rows with margins on both sides.
Slp_Frame mixed_frame(int width, int height, uint32_t seed) {
    Slp_Frame f(width, height, width / 3, height - 1);
    for (int y = 0; y < height; ++y) {
        if (y % 7 == 3) continue; // an empty row
        int x = (y * 5) % 9;
        while (x < width - (y % 4)) {
            seed = seed * 1103515245u + 12345u;
            const int run = 1 + int((seed >> 16) % (y % 5 == 0 ? 300 : 20));
            const int kind = int((seed >> 8) % 5);
            for (int i = 0; i < run && x < width - (y % 4); ++i, ++x) {
                seed = seed * 1103515245u + 12345u;
                const uint8_t noisy = uint8_t(10 + (seed >> 20) % 200);
                switch (kind) {
                case 0:
                    break; // transparent
                case 1:
                    f.set(x, y, noisy);
                    break;
                case 2:
                    f.set(x, y, 77);
                    break;
                case 3:
                    f.set_player(x, y, uint8_t(i % 3 == 0 ? 5 : (seed >> 24) & 7));
                    break;
                case 4:
                    f.set_shadow(x, y);
                    break;
                }
            }
        }
    }
    return f;
}

} // namespace

TEST(Slp_Writer, header_and_tables_are_laid_out_as_the_loader_expects) {
    Slp_Frame f(3, 2, 1, 1);
    f.set(0, 0, 20);
    f.set(2, 0, 21);
    const std::vector<uint8_t> image = slp_encode({f});
    Byte_Reader r(image.data(), image.size());
    char version[4];
    r.bytes(version, 4);
    EXPECT_EQ(std::string(version, 4), "2.0N");
    EXPECT_EQ(r.i32(), 1);
    r.seek(32);
    const uint32_t commands = r.u32(), outline = r.u32();
    EXPECT_EQ(outline, 64u);
    EXPECT_EQ(commands, 64u + 4 * 2);
    r.skip(8);
    EXPECT_EQ(r.i32(), 3);
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.i32(), 1);
    // Row 0: no margins; row 1 is empty and marked with 0x8000 in both margins.
    r.seek(outline);
    EXPECT_EQ(r.u16(), 0);
    EXPECT_EQ(r.u16(), 0);
    EXPECT_EQ(r.u16(), 0x8000);
    EXPECT_EQ(r.u16(), 0x8000);
    // Row 0: copy 1 (20), skip 1, copy 1 (21), end of row; row 1: end of row.
    r.seek(commands);
    const uint32_t row0 = r.u32(), row1 = r.u32();
    const std::vector<uint8_t> expect0 = {0x04, 20, 0x05, 0x04, 21, 0x0F};
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + row0, image.begin() + row0 + 6), expect0);
    EXPECT_EQ(image[row1], 0x0F);
    EXPECT_EQ(row1, row0 + 6);
}

TEST(Slp_Writer, margins_count_transparent_columns_on_each_side) {
    Slp_Frame f(10, 1);
    f.set(3, 0, 50);
    f.set(6, 0, 51);
    const std::vector<uint8_t> image = slp_encode({f});
    Byte_Reader r(image.data(), image.size());
    r.seek(64);
    EXPECT_EQ(r.u16(), 3);
    EXPECT_EQ(r.u16(), 3);
}

TEST(Slp_Writer, every_kind_of_run_decodes_back_to_the_same_pixels) {
    const std::vector<Slp_Frame> frames = {mixed_frame(17, 23, 1), mixed_frame(700, 40, 2),
                                           mixed_frame(5000, 6, 3), mixed_frame(1, 1, 4),
                                           Slp_Frame(8, 3, 2, 2)};
    const std::vector<Slp_Frame> back = round_trip(frames);
    ASSERT_EQ(back.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        expect_same(frames[i], back[i]);
    }
}

TEST(Slp_Writer, long_uniform_runs_are_split_within_the_command_limits) {
    Slp_Frame f(9000, 3);
    for (int x = 0; x < 9000; ++x) {
        f.set(x, 0, 99);                  // one long fill
        f.set_player(x, 1, 4);            // one long player-colour fill
        if (x < 4500) f.set_shadow(x, 2); // a long shadow, then a long skip to the end of the row
    }
    f.set(8999, 2, 12);
    expect_same(f, round_trip({f})[0]);
}

TEST(Slp_Writer, refuses_frames_it_cannot_encode) {
    EXPECT_TRUE(slp_encode({}).empty());
    Slp_Frame bad(4, 4);
    bad.index.pop_back();
    EXPECT_TRUE(slp_encode({bad}).empty());
    EXPECT_TRUE(slp_encode({Slp_Frame(32768, 1)}).empty());
    EXPECT_FALSE(slp_encode({Slp_Frame(32767, 1)}).empty());
}

TEST(Slp_Reader, refuses_images_whose_tables_lie_outside) {
    Slp_Frame f(4, 4);
    f.set(1, 1, 30);
    std::vector<uint8_t> image = slp_encode({f});
    std::vector<Slp_Frame_Info> infos;
    std::string error;
    std::vector<uint8_t> cut(image.begin(), image.begin() + 40);
    EXPECT_FALSE(slp_read_frames(cut, infos, error));
    image[4] = 100; // frame count past the end
    EXPECT_FALSE(slp_read_frames(image, infos, error));
}
