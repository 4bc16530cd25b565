// The encoder's images are read back by the engine's own shape loader and drawn by its renderer.
#include "tools/frame_render.h"
#include "tools/slp_writer.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"

#include <gtest/gtest.h>

namespace {

// What the renderer must leave in an area filled with `background`: colour pixels their index,
// player pixels their byte ORed with the player colour, shadows the shadow table's remap of the
// background, transparent pixels the background; mirrored, column c lands on width - 1 - c.
std::vector<uint8_t> expected_pixels(const Slp_Frame& f, const Frame_Render_Options& o) {
    std::vector<uint8_t> out(size_t(f.width) * f.height, uint8_t(o.background));
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int to = o.mirror ? f.width - 1 - x : x;
            uint8_t& p = out[size_t(y) * f.width + to];
            switch (f.kind_at(x, y)) {
            case Slp_Pixel::transparent:
                break;
            case Slp_Pixel::colour:
                p = f.index_at(x, y);
                break;
            case Slp_Pixel::player:
                p = uint8_t(f.index_at(x, y) | o.player_colour);
                break;
            case Slp_Pixel::shadow:
                p = o.shadow_table[o.background];
                break;
            }
        }
    return out;
}

class Slp_Writer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok());
        for (int i = 0; i < 256; ++i)
            shadow[i] = uint8_t(255 - i);
    }
    // Encodes the frames and checks every frame drawn both ways against the model.
    void round_trip(const std::vector<Slp_Frame>& frames) {
        const std::vector<uint8_t> image = slp_encode(frames);
        ASSERT_FALSE(image.empty());
        std::unique_ptr<VOK_Shape> shape = VOK_Shape::from_memory(image.data(), image.size());
        ASSERT_TRUE(shape && shape->is_loaded());
        ASSERT_EQ(shape->get_frame_count(), int(frames.size()));
        for (size_t i = 0; i < frames.size(); ++i) {
            const Slp_Frame& f = frames[i];
            int left = 0, top = 0, right = 0, bottom = 0;
            ASSERT_TRUE(shape->get_frame_bounds(&left, &top, &right, &bottom, int(i)));
            EXPECT_EQ(left, -f.hot_x);
            EXPECT_EQ(top, -f.hot_y);
            EXPECT_EQ(right, f.width - f.hot_x - 1);
            EXPECT_EQ(bottom, f.height - f.hot_y - 1);
            for (bool mirror : {false, true}) {
                SCOPED_TRACE(testing::Message() << "frame " << i << (mirror ? " mirrored" : ""));
                Frame_Render_Options o;
                o.player_colour = 0x30;
                o.mirror = mirror;
                o.background = 3;
                o.shadow_table = shadow;
                std::string error;
                std::unique_ptr<VOK_Draw_Area> area = host.draw(*shape, int(i), o, error);
                ASSERT_TRUE(area) << error;
                const std::vector<uint8_t> got = area_pixels(*area), want = expected_pixels(f, o);
                ASSERT_EQ(got.size(), want.size());
                for (size_t p = 0; p < got.size(); ++p)
                    ASSERT_EQ(int(got[p]), int(want[p])) << "pixel " << p % f.width << "," << p / f.width;
            }
        }
    }
    Frame_Render_Host host;
    uint8_t shadow[256];
};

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

// A row's commands as the engine reads them: command byte, columns, and the first data byte.
struct Command_Seen {
    unsigned byte;
    int columns;
    int first_data;
};
std::vector<Command_Seen> row_commands(const std::vector<uint8_t>& image, int row) {
    const VOK_SLP_Frame f = read_slp_frame(image.data() + 32);
    Byte_Reader r(image.data(), image.size());
    r.seek(f.command_table_offset + 4 * size_t(row));
    const uint8_t* q = image.data() + r.u32();
    const uint8_t* end = image.data() + image.size();
    std::vector<Command_Seen> out;
    VOK_SLP_Renderer::Command c;
    while (VOK_SLP_Renderer::read_command(&q, end, &c) && (c.byte & 0x0F) != 0x0F) {
        out.push_back({c.byte, c.columns, c.data ? int(*q) : -1});
        q += c.data;
    }
    return out;
}

} // namespace

TEST_F(Slp_Writer, header_and_tables_are_laid_out_as_the_loader_expects) {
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
    // Row 0 has no margins; row 1 is empty and marked with 0x8000 in both margins.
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
    EXPECT_TRUE(slp_image_is_valid(image.data(), image.size()));
    round_trip({f});
}

TEST_F(Slp_Writer, margins_count_transparent_columns_on_each_side) {
    Slp_Frame f(10, 1);
    f.set(3, 0, 50);
    f.set(6, 0, 51);
    const std::vector<uint8_t> image = slp_encode({f});
    Byte_Reader r(image.data(), image.size());
    r.seek(64);
    EXPECT_EQ(r.u16(), 3);
    EXPECT_EQ(r.u16(), 3);
    // The engine's pixel query agrees: outside the extent, transparent inside it, drawn.
    std::unique_ptr<VOK_Shape> shape = VOK_Shape::from_memory(image.data(), image.size());
    ASSERT_TRUE(shape);
    const uint8_t* record = shape->frame_record(0);
    const uint8_t* img = shape->image_data();
    const size_t size = shape->get_image_size();
    EXPECT_EQ(VOK_Shape::pixel_class(img, size, record, 2, 0, 0, 0), pixel_outside_extent);
    EXPECT_EQ(VOK_Shape::pixel_class(img, size, record, 3, 0, 0, 0), pixel_drawn);
    EXPECT_EQ(VOK_Shape::pixel_class(img, size, record, 4, 0, 0, 0), pixel_transparent);
    EXPECT_EQ(VOK_Shape::pixel_class(img, size, record, 7, 0, 0, 0), pixel_outside_extent);
}

TEST_F(Slp_Writer, every_kind_of_run_draws_back_as_the_same_pixels) {
    round_trip({mixed_frame(17, 23, 1), mixed_frame(700, 40, 2), mixed_frame(5000, 6, 3),
                mixed_frame(1, 1, 4), Slp_Frame(8, 3, 2, 2)});
}

TEST_F(Slp_Writer, long_uniform_runs_are_split_within_the_command_limits) {
    // Lengths that are whole multiples of 255, so that a limit one lower needs one more command.
    const int width = 35 * 255, shadow = 10 * 255;
    Slp_Frame f(width, 3);
    for (int x = 0; x < width; ++x) {
        f.set(x, 0, 99);                    // one long fill
        f.set_player(x, 1, 4);              // one long player-colour fill
        if (x < shadow) f.set_shadow(x, 2); // a long shadow, then a long skip to the end of the row
    }
    f.set(width - 1, 2, 12);
    const std::vector<uint8_t> image = slp_encode({f});
    ASSERT_FALSE(image.empty());
    // Each long run is cut into as few commands as its count allows: counts in the next byte go to
    // 255, long skips to 4095. Every piece keeps its kind (and its colour byte).
    struct Piece {
        unsigned low_bits, kind; // the command byte's kind: (byte & low_bits) == kind
        int limit, total, data;
    };
    const std::vector<Piece> rows[3] = {
        {{0x0F, 0x7, 255, width, 99}},
        {{0x0F, 0xA, 255, width, 4}},
        {{0x0F, 0xB, 255, shadow, -1}, {0x0F, 0x3, 4095, width - shadow - 1, -1}, {0x03, 0x0, 1, 1, 12}},
    };
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(testing::Message() << "row " << y);
        const std::vector<Command_Seen> seen = row_commands(image, y);
        size_t at = 0;
        for (const Piece& p : rows[y]) {
            const size_t first = at;
            int sum = 0;
            while (at < seen.size() && (seen[at].byte & p.low_bits) == p.kind && sum < p.total) {
                EXPECT_LE(seen[at].columns, p.limit);
                EXPECT_EQ(seen[at].first_data, p.data);
                sum += seen[at++].columns;
            }
            EXPECT_EQ(sum, p.total) << "kind " << p.kind;
            EXPECT_EQ(at - first, size_t((p.total + p.limit - 1) / p.limit)) << "kind " << p.kind;
        }
        EXPECT_EQ(at, seen.size()); // nothing else in the row
    }
    round_trip({f});
}

TEST_F(Slp_Writer, refuses_frames_it_cannot_encode) {
    EXPECT_TRUE(slp_encode({}).empty());
    Slp_Frame bad(4, 4);
    bad.index.pop_back();
    EXPECT_TRUE(slp_encode({bad}).empty());
    EXPECT_TRUE(slp_encode({Slp_Frame(32768, 1)}).empty());
    EXPECT_FALSE(slp_encode({Slp_Frame(32767, 1)}).empty());
}
