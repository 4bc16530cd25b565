/*
 * Builds small SLP images in memory and checks how shapes load, measure, hit-test and draw them.
 * The early tests load images from memory, files, archives or a frame description and query the
 * result without drawing. The Shape_Draw tests lock an area, draw into it and compare pixels; the
 * renderer's parameters and shape_draw_options are global state that carries from one draw to the
 * next. Expected positions are worked out from a frame's hot spot, so a change in placement shows
 * up in the bounds, hit-test, drawing and hand-off checks together.
 */
#include "Engine/graphics/shape.h"

#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"
#include "Engine/graphics/shape_draw_form.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/graphics/test_screen.h"
#include "Platform/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using slp_test::Cmds;
using slp_test::Frame;
using slp_test::Row;
namespace R = VOK_SLP_Renderer;

namespace {

// Overwrites four bytes in place, lowest byte first. The vector is not grown, so at + 4 must not
// exceed its size.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
// The top byte is made unsigned before its shift, because a promoted int shifted by 24 would run
// into the sign bit for values of 0x80 and up.
uint32_t get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// Two small frames; the second has an empty middle row.
std::vector<uint8_t> two_frames() {
    Frame a(4, 2, 1, 1);
    a.rows = {Row(0, Cmds().copy({1, 2, 3, 4}).end()), Row(1, Cmds().fill(2, 7).end())};
    Frame b(3, 3, 0, 0);
    // The middle Row() stores 0x8000 in both margins, which marks it as empty; the load cases rely
    // on that row being index 1 of the second frame.
    b.rows = {Row(0, Cmds().copy({5, 6, 7}).end()), Row(), Row(0, Cmds().shadow(3).end())};
    return slp_test::build({a, b});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream closes when the function returns, so the bytes are flushed before a test opens
    // the file through a shape.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(Shape, LoadChecksRefuseImagesThatDoNotFit) {
    const std::vector<uint8_t> good = two_frames();
    // The header takes 32 bytes and a frame record another 32, so the two records start at 32 and
    // 64. Within a record the command table offset is at +0, the outline table offset at +4, width
    // at +16, height at +20 and the horizontal hot spot at +24.
    const size_t rec1 = 32, rec2 = 64;
    const uint32_t outline2 = get32(good.data() + rec2 + 4), commands2 = get32(good.data() + rec2);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        bool loads;
    };
    // The bad values break sizes that follow from the layout. 1000 frames would need 32 + 1000 *
    // 32 = 32032 bytes. The second frame has three rows of four-byte command offsets, 12 bytes, so
    // a table starting 8 bytes before the end runs over. An image with zero frames is still valid.
    const Case cases[] = {
        {"untouched", [](auto&) {}, true},
        {"shorter than a header", [](auto& v) { v.resize(31); }, false},
        {"negative frame count", [](auto& v) { put32(v, 4, 0xFFFFFFFFu); }, false},
        {"frame records past the end", [](auto& v) { put32(v, 4, 1000); }, false},
        {"no frames", [](auto& v) { put32(v, 4, 0); }, true},
        {"negative width", [&](auto& v) { put32(v, rec1 + 16, 0xFFFFFFFFu); }, false},
        {"absurd height", [&](auto& v) { put32(v, rec1 + 20, 40000); }, false},
        {"absurd hot spot", [&](auto& v) { put32(v, rec1 + 24, 0x7FFFFFFFu); }, false},
        {"outline table past the end", [&](auto& v) { put32(v, rec2 + 4, static_cast<uint32_t>(v.size())); },
         false},
        {"command table running past the end",
         [&](auto& v) { put32(v, rec2, static_cast<uint32_t>(v.size() - 8)); }, false},
        {"row command past the end", [&](auto& v) { put32(v, commands2, static_cast<uint32_t>(v.size())); },
         false},
        {"empty row's offset is not read", [&](auto& v) { put32(v, commands2 + 4, 0xFFFFFFF0u); }, true},
        {"half-empty row's offset is read",
         [&](auto& v) {
             // Outline entries are four bytes per row, left margin then right, so this clears the
             // high byte of the middle row's left margin. A right margin of 0x8000 alone does not
             // make a row empty, so its bad command offset now has to be refused.
             v[outline2 + 4 + 1] = 0; // left margin 0x0000, right margin still 0x8000
             put32(v, commands2 + 4, 0xFFFFFFF0u);
         },
         false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = good;
        c.spoil(v);
        auto shape = VOK_Shape::from_memory(v.data(), v.size());
        EXPECT_EQ(shape->is_loaded(), c.loads) << c.name;
        // The free-standing check and the shape loader must give the same verdict; a rule added to
        // one of them has to hold in the other.
        EXPECT_EQ(slp_image_is_valid(v.data(), v.size()), c.loads) << c.name;
        if (!c.loads) {
            // Starting from -1 proves that a refused image writes zeros to the outputs instead of
            // leaving them untouched.
            int w = -1, h = -1;
            EXPECT_FALSE(shape->get_frame_size(0, &w, &h));
            EXPECT_EQ(w, 0);
            EXPECT_EQ(h, 0);
            EXPECT_EQ(shape->get_outline(0), nullptr);
            EXPECT_FALSE(shape->hit_test(0, 0, 0, 0, 0, 0));
        }
    }
    EXPECT_FALSE(VOK_Shape::from_memory(nullptr, 0)->is_loaded());
}

TEST(Shape, LoadsFilesByTheirSlpNameAndPrefersTheWindowCopyInAWindow) {
    const std::vector<uint8_t> sheet = two_frames();
    // This copy has one frame and the other has two, so the frame count alone tells which file was
    // opened.
    const std::vector<uint8_t> one =
        slp_test::build({Frame(2, 1, 0, 0, {Row(0, Cmds().copy({1, 2}).end())})});
    write_file("shape_files/unit.slp", sheet);
    write_file("WINDOW/shape_files/unit.slp", one);

    {
        // The name uses a backslash and a lower-case ending while the file was written with a
        // forward slash, so the loader has to cope with both differences.
        VOK_Shape s("shape_files\\unit.shp", -1); // the ending becomes SLP, found whatever its case
        ASSERT_TRUE(s.is_loaded());
        EXPECT_EQ(s.get_frame_count(), 2);
        EXPECT_EQ(s.ownership, 1);
        EXPECT_EQ(s.get_image_size(), sheet.size());
    }
    EXPECT_FALSE(VOK_Shape("shape_files\\missing.shp", -1).is_loaded());
    EXPECT_FALSE(VOK_Shape("ab", -1).is_loaded()); // no ending to replace
    EXPECT_FALSE(VOK_Shape(nullptr, -1).is_loaded());

    VOK_Draw_System windowed; // never initialised: only its display byte is read
    windowed.display = VOK_Draw_System::display_windowed;
    EXPECT_EQ(VOK_Shape("shape_files\\unit.shp", -1).get_frame_count(), 1);
    EXPECT_EQ(VOK_Shape("shape_files\\other.shp", -1).is_loaded(), false);
    // Back in full-screen mode the two-frame copy is found again, although the window copy is
    // still on disk: the display mode is consulted at each load.
    windowed.display = VOK_Draw_System::display_full_screen;
    EXPECT_EQ(VOK_Shape("shape_files\\unit.shp", -1).get_frame_count(), 2);
}

TEST(Shape, LoadsArchiveResourcesInBothModes) {
    std::vector<uint8_t> bad = two_frames();
    // 99 frame records would need 32 + 99 * 32 = 3200 bytes, far more than the image has, so the
    // resource is found but its image is refused. Number 51002 below is not in the archive at all.
    put32(bad, 4, 99);
    VOK_Resource_Writer w;
    w.add(RESOURCE_SLP, 51000, two_frames());
    w.add(RESOURCE_SLP, 51001, bad);
    ASSERT_TRUE(w.write("shape_test.drs"));
    for (int mode : {0, 1}) {
        VOK_Resource_File::open_archive("shape_test.drs", "tkvf", "", mode);
        {
            VOK_Shape s(nullptr, 51000);
            ASSERT_TRUE(s.is_loaded()) << mode;
            EXPECT_EQ(s.get_frame_count(), 2);
            EXPECT_EQ(s.ownership, mode == 0 ? 0 : 1); // mapped archives lend their memory
            EXPECT_FALSE(VOK_Shape(nullptr, 51001).is_loaded());
            EXPECT_FALSE(VOK_Shape(nullptr, 51002).is_loaded());
        }
        // The shape's scope has ended by now. In mode 0 it points into the archive's own memory,
        // so it must be gone before the archive is closed.
        VOK_Resource_File::close_all();
    }
}

TEST(Shape, GeneratedImageLayout) {
    // Three rows of little-endian margin pairs: row 0 has margins 0 and 0, row 1 has 1 and 1, and
    // row 2 carries 0x8000 twice and is therefore empty.
    const uint8_t outlines[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0x80, 0, 0x80};
    // Offsets count from the start of the image. Header and record take 64 bytes, outlines 12 and
    // row offsets 12, so commands begin at 88; row 0 uses three bytes, which puts row 1 at 91.
    const uint32_t offsets[3] = {88, 91, 88};
    VOK_SLP_Frame_Description d;
    d.width = 4;
    d.height = 3;
    d.hot_spot_x = 2;
    d.hot_spot_y = 1;
    d.data_size = 6;
    d.outline_entries = outlines;
    d.row_offsets = offsets;
    auto shape = VOK_Shape::VOK_Shape_dynamic(d);
    ASSERT_TRUE(shape->is_loaded());
    EXPECT_EQ(shape->get_frame_count(), 1);
    // The size is the 6 command bytes, plus 3 rows * 8 bytes of tables, plus 64 for the header and
    // one record: 94 in total.
    EXPECT_EQ(shape->get_image_size(), 6u + 24 + 64);
    const uint8_t* img = shape->image_data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(img), 4), "2.0N");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(img + 8), 24), "Dynamically GeneratedSLP");
    const VOK_SLP_Frame f = read_slp_frame(shape->frame_record(0));
    EXPECT_EQ(f.outline_table_offset, 64u);
    EXPECT_EQ(f.command_table_offset, 64u + 12);
    EXPECT_EQ(get32(img + 40), 0u);
    EXPECT_EQ(get32(img + 44), 0u);
    EXPECT_EQ(f.width, 4);
    EXPECT_EQ(f.height, 3);
    EXPECT_EQ(f.hot_spot_x, 2);
    EXPECT_EQ(f.hot_spot_y, 1);
    EXPECT_EQ(std::memcmp(img + 64, outlines, 12), 0);
    // The offset table starts at 76, so byte 80 holds the entry for row 1.
    EXPECT_EQ(get32(img + 80), 91u);

    // The creator fills the command area.
    uint8_t* cmds = shape->writable_image();
    ASSERT_NE(cmds, nullptr);
    // Row 1 has no end command. Its margins leave columns 1 and 2 of the width of 4, so the
    // two-pixel run fills the extent exactly and column 3 is refused by the margin.
    const uint8_t area[6] = {0x47, 9, 0x0F, 0x26, 1, 2}; // row 0: fill 4 of 9; row 1: player run 1, 2
    std::memcpy(cmds + 88, area, 6);
    EXPECT_EQ(VOK_Shape::pixel_class(img, shape->get_image_size(), shape->frame_record(0), 3, 0, 0, 0),
              pixel_drawn);
    EXPECT_EQ(VOK_Shape::pixel_class(img, shape->get_image_size(), shape->frame_record(0), 2, 1, 0, 0),
              pixel_drawn);
    EXPECT_EQ(VOK_Shape::pixel_class(img, shape->get_image_size(), shape->frame_record(0), 3, 1, 0, 0),
              pixel_outside_extent);

    // Offsets outside the image leave the shape unloaded.
    const uint32_t wild[3] = {88, 5000, 88};
    d.row_offsets = wild;
    EXPECT_FALSE(VOK_Shape(d).is_loaded());
    d.height = -1;
    EXPECT_FALSE(VOK_Shape(d).is_loaded());
}

TEST(Shape, FrameSizeAndBounds) {
    const std::vector<uint8_t> image = slp_test::build({Frame(10, 20, 3, 5), Frame(1, 1, 0, 0)});
    auto s = VOK_Shape::from_memory(image.data(), image.size());
    int w = 0, h = 0, l = 0, t = 0, r = 0, b = 0;
    EXPECT_TRUE(s->get_frame_size(0, &w, &h));
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 20);
    EXPECT_TRUE(s->get_frame_bounds(&l, &t, &r, &b, 0));
    // Bounds are relative to the hot spot and include the last pixel: left is -3 and right is -3 +
    // 10 - 1 = 6; top is -5 and bottom is -5 + 20 - 1 = 14.
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({-3, -5, 6, 14}));
    // With two frames, -1 and 2 are the nearest indices on either side of the valid range. The
    // outputs are preset to 1 so that the zeroing can be seen.
    for (int bad : {-1, 2}) {
        EXPECT_FALSE(s->get_frame_size(bad, &w, &h));
        EXPECT_EQ(w + h, 0);
        l = t = r = b = 1;
        EXPECT_FALSE(s->get_frame_bounds(&l, &t, &r, &b, bad));
        EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({0, 0, 0, 0}));
        EXPECT_EQ(s->get_outline(bad), nullptr);
    }
}

TEST(Shape, PixelClassWalksTheRow) {
    Frame f(10, 7, 0, 0);
    // Row 0 covers columns 2 to 7. In row 1 the gated copies take columns 0 and 1, the outline
    // commands 2 and then 3 to 4, and the spaced run 5 to 7. A third Row argument of 0 sets the
    // right margin to none, so that what ends the row is its commands and not its extent. The cut
    // run has to be the last row, since its bytes must also be the last of the image.
    f.rows = {
        Row(2, Cmds().copy({1, 2}).skip(2).shadow(2).end()),
        Row(0, Cmds()
                   .only_unmirrored()
                   .copy({1})
                   .only_mirrored()
                   .copy({2})
                   .outline_1(1)
                   .outline_2(2)
                   .spaced({1, 2})
                   .end()),
        Row(),
        Row(0, Cmds().copy({1}).end(), 0),
        Row(0, Cmds().copy({1}).raw({0x9E}).copy({2}).end(), 0),
        Row(0, Cmds().only_unmirrored().colour_2().copy({1}).end()),
        Row(0, Cmds().copy({1}).raw({0x0C, 5}), 0), // the image ends inside a copy run
    };
    const std::vector<uint8_t> image = slp_test::build({f});
    const uint8_t* rec = image.data() + 32;
    struct Case {
        int x, y, mirrored, outline;
        VOK_Pixel_Class want;
    };
    // The x given is a stored column and is not flipped by the mirrored flag: column 7 of row 0 is
    // still shadow when mirrored, where a flip to column 2 would say drawn. The flag decides only
    // which gated commands apply. A gate covers just the next command, so in row 5 the colour
    // select uses it up and the copy is drawn in the mirrored case too.
    const Case cases[] = {
        {0, 0, 0, 0, pixel_outside_extent},
        {1, 0, 0, 0, pixel_outside_extent},
        {2, 0, 0, 0, pixel_drawn},
        {3, 0, 0, 0, pixel_drawn},
        {4, 0, 0, 0, pixel_transparent},
        {5, 0, 0, 0, pixel_transparent},
        {6, 0, 0, 0, pixel_shadow},
        {7, 0, 1, 0, pixel_shadow},
        {8, 0, 0, 0, pixel_outside_extent},
        {10, 0, 0, 0, pixel_outside_frame},
        {-1, 0, 0, 0, pixel_outside_frame},
        {0, -1, 0, 0, pixel_outside_frame},
        {0, 7, 0, 0, pixel_outside_frame},
        // gates and outlines
        {0, 1, 0, 0, pixel_drawn},
        {0, 1, 1, 0, pixel_transparent},
        {1, 1, 0, 0, pixel_transparent},
        {1, 1, 1, 0, pixel_drawn},
        {2, 1, 0, 0, pixel_transparent},
        {2, 1, 0, 1, pixel_drawn},
        {4, 1, 0, 0, pixel_transparent},
        {4, 1, 0, 1, pixel_drawn},
        {5, 1, 0, 0, pixel_drawn},
        {6, 1, 1, 0, pixel_drawn},
        {7, 1, 0, 0, pixel_drawn},
        {8, 1, 0, 0, pixel_outside_extent},
        // an empty row, the end command, an invalid command, a colour select after a gate, a cut run
        {0, 2, 0, 0, pixel_outside_extent},
        {9, 2, 1, 1, pixel_outside_extent},
        {0, 3, 0, 0, pixel_drawn},
        {1, 3, 0, 0, pixel_outside_extent},
        {0, 4, 0, 0, pixel_drawn},
        {1, 4, 0, 0, pixel_outside_frame},
        {0, 5, 1, 0, pixel_drawn},
        {0, 6, 0, 0, pixel_drawn},
        {1, 6, 0, 0, pixel_outside_frame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VOK_Shape::pixel_class(image.data(), image.size(), rec, c.x, c.y, c.mirrored, c.outline),
                  c.want)
            << c.x << "," << c.y << " mirrored " << c.mirrored << " outline " << c.outline;
    EXPECT_EQ(VOK_Shape::pixel_class(nullptr, 0, rec, 0, 0, 0, 0), pixel_outside_frame);
    // 40 bytes reach past the header but end inside the first record, so the query must fail
    // before the record's offsets are followed.
    EXPECT_EQ(VOK_Shape::pixel_class(image.data(), 40, rec, 0, 0, 0, 0), pixel_outside_frame);
}

TEST(Shape, OutlineRanges) {
    Frame f(12, 6, 0, 0);
    // Solid means seen unmirrored without outlines. Shadow counts, while the outline pixel and the
    // mirrored-only copy leave gaps at columns 2 and 6 of row 3. The last row starts at column 2
    // of 12, so only 10 of its 12 copied pixels fit.
    f.rows = {
        Row(1, Cmds().copy({1, 2}).copy({3}).end()),          // adjacent runs: one range
        Row(0, Cmds().copy({1, 2}).skip(1).fill(2, 4).end()), // a gap: two ranges
        Row(),                                                // empty: none
        Row(0, Cmds().shadow(2).outline_1(1).spaced({1, 2}).only_mirrored().copy({5}).player({1}).end()),
        Row(0, Cmds().copy({1}).skip(0).copy({2}).end()),                      // touching ranges stay apart
        Row(2, Cmds().copy({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).end(), 0), // cut to the extent
    };
    const std::vector<uint8_t> image = slp_test::build({f});
    auto s = VOK_Shape::from_memory(image.data(), image.size());
    const VOK_Shape_Outline* o = s->get_outline(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(s->get_outline(0), o); // built once
    EXPECT_EQ(o->width, 12);
    EXPECT_EQ(o->height, 6);
    ASSERT_EQ(o->rows.size(), 7u);
    // A row pointer addresses an entry of -1, and its ranges follow. The walk stops at the next
    // negative entry, which is the start of the following row, so an empty row gives no ranges.
    auto ranges = [&](int r) {
        std::vector<std::pair<int, int>> out;
        EXPECT_EQ(o->rows[r]->first_x, -1);
        for (const VOK_Outline_Range* e = o->rows[r] + 1; e->first_x >= 0; ++e)
            out.emplace_back(e->first_x, e->last_x);
        return out;
    };
    using V = std::vector<std::pair<int, int>>;
    EXPECT_EQ(ranges(0), (V{{1, 3}}));
    EXPECT_EQ(ranges(1), (V{{0, 1}, {3, 4}}));
    EXPECT_EQ(ranges(2), V{});
    EXPECT_EQ(ranges(3), (V{{0, 1}, {3, 5}, {7, 7}}));
    EXPECT_EQ(ranges(4), (V{{0, 0}, {1, 1}}));
    EXPECT_EQ(ranges(5), (V{{2, 11}}));
    EXPECT_EQ(o->rows[6]->first_x, -1);
    // One row pointer beyond the height refers to a closing entry, which stops the walk over the
    // last real row.
    EXPECT_EQ(o->rows[6], &o->entries.back());
    EXPECT_EQ(o->entry_count, static_cast<int>(o->entries.size()));
    // Seven entries of -1, six for the rows and one to close, plus nine ranges make 16.
    EXPECT_EQ(o->entry_count, 7 + 1 + 2 + 0 + 3 + 2 + 1);
}

class Shape_Draw : public Screen_Test {
  protected:
    void SetUp() override {
        Screen_Test::SetUp();
        R::set_default_dither_masks();
        R::set_player_colour(0x10);
        shape_draw_options = VOK_Shape_Draw_Options{};
    }
    // The options can hold a pointer to a sink that is local to a test body, so they are cleared
    // before another test can draw through it.
    void TearDown() override { shape_draw_options = VOK_Shape_Draw_Options{}; }
    // Reads pixels from one column to another with both ends included, so 4 to 11 gives eight
    // values.
    std::vector<int> row(VOK_Draw_Area& a, int y, int from, int to) {
        std::vector<int> out;
        for (int x = from; x <= to; ++x)
            out.push_back(px(a, x, y));
        return out;
    }
};

TEST_F(Shape_Draw, HotSpotPlacesTheFrameBothWays) {
    const std::vector<uint8_t> image = slp_test::build(
        {Frame(10, 2, 3, 1, {Row(0, Cmds().copy({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).end()), Row()})});
    auto s = VOK_Shape::from_memory(image.data(), image.size());
    auto a = area(200, 20);
    ASSERT_NE(a->lock("test", 1), nullptr);
    EXPECT_TRUE(s->draw(a.get(), 100, 6, 0, nullptr));
    EXPECT_EQ(px(*a, 97, 5), 1);   // column 0
    EXPECT_EQ(px(*a, 100, 5), 4);  // the hot spot column
    EXPECT_EQ(px(*a, 106, 5), 10); // column 9
    EXPECT_EQ(px(*a, 96, 5), 0);
    EXPECT_EQ(px(*a, 107, 5), 0);
    // A mirrored frame starts at x + hot spot - width, here 100 + 3 - 10 = 93, and its columns run
    // backwards. Column 0 lands on 102 and the hot spot column on 99, one to the left of the given
    // x.
    EXPECT_TRUE(s->draw_mirrored(a.get(), 100, 16, 0, nullptr));
    EXPECT_EQ(px(*a, 102, 15), 1);
    EXPECT_EQ(px(*a, 99, 15), 4);
    EXPECT_EQ(px(*a, 93, 15), 10);
    EXPECT_EQ(px(*a, 92, 15), 0);
    EXPECT_EQ(px(*a, 103, 15), 0);

    // The hit test agrees with what was drawn, mirrored or not.
    for (int dx = -5; dx <= 8; ++dx) {
        // The last argument asks for the pixel itself to be tested. The row's colours are all
        // non-zero, so a pixel left at 0 was not drawn.
        EXPECT_EQ(s->hit_test(dx, -1, 0, 0, 0, 1), px(*a, 100 + dx, 5) != 0) << dx;
        EXPECT_EQ(s->hit_test(dx, -1, 0, 1, 0, 1), px(*a, 100 + dx, 15) != 0) << dx;
    }
    // With the last argument 0 only the frame's rectangle counts: this point lies in the empty
    // second row and still hits. The next point is one row below the frame.
    EXPECT_TRUE(s->hit_test(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(s->hit_test(0, 1, 0, 0, 0, 0));
    EXPECT_FALSE(s->hit_test(0, 0, 1, 0, 0, 0));

    EXPECT_FALSE(s->draw(a.get(), 0, 0, 1, nullptr));
    EXPECT_FALSE(s->draw(a.get(), 0, 0, -1, nullptr));
    a->unlock("test");
    EXPECT_FALSE(s->draw(a.get(), 100, 6, 0, nullptr)); // not locked: nothing to draw into
    VOK_Shape unloaded("nothing here.shp", -1);
    EXPECT_FALSE(unloaded.draw(a.get(), 0, 0, 0, nullptr));
}

TEST_F(Shape_Draw, OptionMasksApplyForOneDrawAndShadowTableStays) {
    Frame f(8, 2, 0, 0);
    f.rows = {Row(0, Cmds().fill(8, 5).end()), Row(0, Cmds().fill(4, 5).shadow(4).end())};
    const std::vector<uint8_t> image = slp_test::build({f});
    auto s = VOK_Shape::from_memory(image.data(), image.size());
    auto a = area(16, 4);
    uint8_t table[256];
    // Shadow replaces a background pixel by its table entry. On an area cleared to 0 this gives
    // table[0] = 3, which cannot be confused with the fill colour 5.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i + 3);
    struct Case {
        uint32_t options;
        std::vector<int> even, odd;
    };
    // Bit 0 switches the masks on, and bit 2 changes the pattern from every second pixel to three
    // out of four. With bit 3 as well, the value from bit 4 upwards is a colour painted into the
    // masked pixels, here 0x44 in alternate columns. The two lists are for an even and an odd
    // screen row, since the pattern shifts between them.
    const Case cases[] = {
        {0, {5, 5, 5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 3, 3, 3, 3}},
        {1, {5, 0, 5, 0, 5, 0, 5, 0}, {0, 5, 0, 5, 0, 3, 0, 3}},
        {1 | 4, {5, 5, 5, 0, 5, 5, 5, 0}, {5, 0, 5, 5, 3, 0, 3, 3}},
        {1 | 4 | 8 | (0x44 << 4), {0x44, 5, 0x44, 5, 0x44, 5, 0x44, 5}, {5, 0x44, 5, 0x44, 3, 0x44, 3, 0x44}},
        {4, {5, 5, 5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 3, 3, 3, 3}}, // masks without bit 0 do nothing
    };
    for (const Case& c : cases) {
        ASSERT_NE(a->lock("test", 1), nullptr);
        // The background has to be 0 again before each case: shadow over a leftover 5 would give
        // table[5] = 8, and masked pixels would show the previous case.
        PtrClear(a.get(), nullptr, 0);
        a->lock("test", 1);
        shape_draw_options.option_word = c.options;
        EXPECT_TRUE(s->draw(a.get(), 4, 2, 0, table));
        EXPECT_EQ(row(*a, 2, 4, 11), c.even) << c.options;
        EXPECT_EQ(row(*a, 3, 4, 11), c.odd) << c.options;
        // The draw must put the default masks back, or a later draw without options would come out
        // dithered.
        EXPECT_EQ(R::parameters.dither_and[0], R::default_and_even);
        EXPECT_EQ(R::parameters.dither_and[1], R::default_and_odd);
        EXPECT_EQ(R::parameters.dither_or[0], 0u);
        a->unlock("test");
    }
    // The renderer holds the pointer itself, so the table has to stay alive for later draws that
    // pass null. The mirrored draw below depends on it to turn its shadow into 3.
    EXPECT_EQ(R::get_shadow_table(), table); // kept by the renderer until another is given
    PtrClear(a.get(), nullptr, 0);
    a->lock("test", 1);
    shape_draw_options.option_word = 2; // bit 1 mirrors a plain draw in place
    EXPECT_TRUE(s->draw(a.get(), 4, 2, 0, nullptr));
    EXPECT_EQ(row(*a, 3, 4, 11), (std::vector<int>{3, 3, 3, 3, 5, 5, 5, 5}));
    a->unlock("test");
}

namespace {
// Holds the arguments of the latest hand-off together with a running count, so a test can tell
// both what was passed and that nothing was passed twice.
struct Handed {
    int calls = 0, sort_row, x, y, level, object, colour, frame;
    uint32_t options;
    const uint8_t* image;
    const uint8_t* table;
    VOK_Shape* shape;
    VOK_Sprite_Draw_List* list;
} handed;
} // namespace

TEST_F(Shape_Draw, DeferredFramesGoToTheSink) {
    const std::vector<uint8_t> image =
        slp_test::build({Frame(4, 1, 1, 0, {Row(0, Cmds().fill(4, 9).end())}), Frame(6, 1, 2, 0)});
    auto s = VOK_Shape::from_memory(image.data(), image.size());
    auto a = area(16, 2);
    ASSERT_NE(a->lock("test", 1), nullptr);
    // The address serves as a recognisable value to compare later; the test does not use it as a
    // real list.
    auto* list = reinterpret_cast<VOK_Sprite_Draw_List*>(&handed);
    // In order: option bits, sort row 30, level 12, object 77, the switch for deferring, and the
    // list. The sink is left out and so stays null for the first draw.
    shape_draw_options = VOK_Shape_Draw_Options{1, 30, 12, 77, 1, list};

    // Without a sink to hand to, deferred frames are drawn at once.
    EXPECT_TRUE(s->draw(a.get(), 5, 0, 0, nullptr));
    EXPECT_EQ(px(*a, 4, 0), 9);

    struct Sink final : VOK_Deferred_Shape_Sink {
        void add_shape(VOK_Sprite_Draw_List* l, const uint8_t* img, const uint8_t*, int sort_row, int x,
                       int y, uint32_t options, const uint8_t* table, int colour, int level, int object,
                       VOK_Shape* shape, int frame) override {
            handed = Handed{handed.calls + 1, sort_row, x,     y,     level, object, colour, frame,
                            options,          img,      table, shape, l};
        }
    } sink;
    shape_draw_options.deferred_sink = &sink;
    PtrClear(a.get(), nullptr, 0);
    a->lock("test", 1);
    // Unusual masks, a null surface and the clip 1, 2, 3, 4 are planted so that any change made by
    // a deferred draw shows up in the checks at the end.
    R::set_dither_masks(1, 2, 3, 4);
    R::set_surface(nullptr, nullptr, nullptr, 1, 2, 3, 4);
    R::set_player_colour(0x23);
    uint8_t table[256] = {};
    EXPECT_TRUE(s->draw_mirrored(a.get(), 10, 3, 1, table));
    EXPECT_EQ(handed.calls, 1);
    EXPECT_EQ(handed.list, list);
    EXPECT_EQ(handed.image, s->image_data());
    EXPECT_EQ(handed.sort_row, 30);
    // The hand-off carries the frame's left edge and not the hot spot: mirrored, 10 + 2 - 6 = 6.
    EXPECT_EQ(handed.x, 10 + 2 - 6);
    EXPECT_EQ(handed.y, 3);
    // The option bit 1 set above is joined by bit value 2, which tells the sink that the frame is
    // mirrored.
    EXPECT_EQ(handed.options, 3u);
    EXPECT_EQ(handed.table, table);
    // The colour is taken from the renderer at the time of the call, so it is the 0x23 set just
    // before and not the 0x10 from SetUp.
    EXPECT_EQ(handed.colour, 0x23);
    EXPECT_EQ(handed.level, 12);
    EXPECT_EQ(handed.object, 77);
    EXPECT_EQ(handed.shape, s.get());
    EXPECT_EQ(handed.frame, 1);
    // Nothing drawn, and the renderer's masks and surface as they were.
    EXPECT_EQ(px(*a, 4, 0), 0);
    EXPECT_EQ(R::parameters.dither_and[0], 1u);
    EXPECT_EQ(R::parameters.rows, nullptr);
    EXPECT_EQ(R::parameters.clip_right, 3);
    EXPECT_FALSE(s->draw(a.get(), 0, 0, 2, nullptr)); // a bad frame is refused before the hand-off
    EXPECT_EQ(handed.calls, 1);
    a->unlock("test");
}

TEST_F(Shape_Draw, SmallAreasClipToTheirOwnSize) {
    // Span lists are at least 16 wide and tall; an 8 x 8 area must still not be drawn past.
    Frame f(20, 20, 0, 0);
    for (int r = 0; r < 20; ++r)
        f.rows.push_back(Row(0, Cmds().fill(20, 6).end()));
    const std::vector<uint8_t> image = slp_test::build({f});
    auto s = VOK_Shape::from_memory(image.data(), image.size());
    auto a = area(8, 8);
    // A second area that is never drawn to; a pixel other than 0 in it would mean that a write
    // left the first area.
    auto b = area(8, 8, 0, "neighbour");
    ASSERT_NE(a->lock("test", 1), nullptr);
    EXPECT_TRUE(s->draw(a.get(), -2, -2, 0, nullptr));
    // Mirrored, the frame starts at 10 + 0 - 20 = -10 and ends at 9, while the plain draw covers
    // -2 to 17. Both hang over opposite sides and still cover the whole 8 x 8 area.
    EXPECT_TRUE(s->draw_mirrored(a.get(), 10, -2, 0, nullptr));
    a->unlock("test");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(px(*a, x, y), 6);
            EXPECT_EQ(px(*b, x, y), 0);
        }
}

TEST_F(Shape_Draw, DrawingFormsAreBuiltOnceAndStayWithinTwiceTheImage) {
    // Frame 0 a plain sprite; frame 1 rows of fills just short of the length kept as one byte, so
    // that its form would far outgrow its commands.
    Frame sprite(6, 2, 0, 0, {Row(0, Cmds().copy({1, 2}).player({3}).skip(1).fill(2, 4).end()), Row()});
    Frame fills(31 * 8, 24, 0, 0);
    for (int r = 0; r < fills.height; ++r) {
        Cmds c;
        for (int i = 0; i < 8; ++i)
            c.fill(31, static_cast<uint8_t>(20 + i + r));
        fills.rows.push_back(Row(0, c.end()));
    }
    const std::vector<uint8_t> image = slp_test::build({sprite, fills});
    auto s = VOK_Shape::from_memory(image.data(), image.size());
    ASSERT_TRUE(s->is_loaded());
    EXPECT_EQ(s->draw_form_bytes(), 0u); // nothing is built before it is needed
    EXPECT_EQ(s->get_draw_form(2), nullptr);

    auto a = area(300, 60);
    auto b = area(300, 60);
    ASSERT_NE(a->lock("test", 1), nullptr);
    ASSERT_NE(b->lock("test", 1), nullptr);
    EXPECT_TRUE(s->draw(a.get(), 10, 2, 0, nullptr));
    const VOK_Shape_Draw_Form* form = s->get_draw_form(0);
    ASSERT_NE(form, nullptr);
    const size_t bytes = s->draw_form_bytes();
    EXPECT_EQ(bytes, form->memory_bytes());
    // A form that would pass the bytes it is allowed is not made.
    EXPECT_NE(VOK_Shape_Draw_Form::build(s->image_data(), s->get_image_size(), s->frame_record(0), bytes),
              nullptr);
    EXPECT_EQ(VOK_Shape_Draw_Form::build(s->image_data(), s->get_image_size(), s->frame_record(0), bytes - 1),
              nullptr);
    EXPECT_TRUE(s->draw_mirrored(a.get(), 10, 6, 0, nullptr)); // mirrored draws use the same form
    EXPECT_EQ(s->get_draw_form(0), form);
    EXPECT_EQ(s->draw_form_bytes(), bytes);

    // The fills' form would take the cache past twice the image: that frame keeps drawing from its
    // commands, pixel for pixel as the renderer draws them.
    EXPECT_TRUE(s->draw(a.get(), 0, 20, 1, nullptr));
    EXPECT_EQ(s->get_draw_form(1), nullptr);
    EXPECT_LE(s->draw_form_bytes(), 2 * image.size());
    const VOK_SLP_Frame f = read_slp_frame(s->frame_record(1));
    // The second area gets the frame straight from the renderer as the reference picture. The
    // surface uses the area's active rows and spans, hence the earlier lock, and inclusive clip
    // edges, hence the - 1.
    R::set_surface(b->active_rows, b->active_spans->first_nodes.data(), b->active_spans->last_nodes.data(), 0,
                   0, b->width - 1, b->height - 1);
    // Here x and y are the frame's top left corner. They match the draw at 0, 20 because this
    // frame's hot spot is 0, 0.
    R::draw_frame(image.data(), image.size(), 0, 20, f.width, f.height, f.command_table_offset,
                  f.outline_table_offset, 0);
    for (int y = 20; y < 44; ++y)
        for (int x = 0; x < 31 * 8; ++x)
            ASSERT_EQ(px(*a, x, y), px(*b, x, y)) << x << "," << y;
    a->unlock("test");
    b->unlock("test");
}
