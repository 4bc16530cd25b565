/*
 * Builds the nine terrain files in memory, serves them to the loader by name and checks what the
 * loaded tables hold. The mask numbering is tested first, because the edge and blend tables are
 * indexed by it. Then the untouched set must load whole, and spoiled or shortened copies must cost
 * the expected files and no others. The built set is shared by the tests, so a test that spoils a
 * file works on its own copy.
 */
#include "Engine/view/terrain_data.h"

#include "Engine/view/terrain_data_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace terrain_data_tests {

namespace {

// The set is built on the first call and kept for the rest of the run, since building searches the
// palette for every colour cube cell. The reference is const: copy the set before changing a file.
const VOK_Terrain_Data_Files& built() {
    static const VOK_Terrain_Data_Files files = [] {
        uint8_t rgb[768];
        for (int i = 0; i < 256; ++i) {
            // The products wrap at 256, which spreads the colours: entry 40 becomes 40, 24, 8 (280
            // - 256 and 520 - 512).
            rgb[3 * i] = uint8_t(i);
            rgb[3 * i + 1] = uint8_t(i * 7);
            rgb[3 * i + 2] = uint8_t(i * 13);
        }
        return build_terrain_data_files(rgb);
    }();
    return files;
}

// The reader keeps a reference to f, so the set must outlive every load made through it.
VOK_Terrain_Data::File_Reader reader_of(const VOK_Terrain_Data_Files& f) {
    return [&f](const char* name, std::vector<uint8_t>& out) {
        for (int i = 0; i < 9; ++i)
            if (std::strcmp(name, VOK_Terrain_Data::file_names[i]) == 0) {
                // The position in file_names picks the entry of files, so both must stay in the
                // same reading order.
                out = f.files[i];
                return true;
            }
        return false;
    };
}

// Writes little-endian over four bytes that must already exist; nothing is appended and the range
// is not checked.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(TerrainMasks, EdgeShapesAndBlendTiles) {
    int canonical = 0, highest = -1;
    for (int m = 0; m < 256; ++m) {
        // Canonical masks are numbered in increasing order, so a shape number equal to the count
        // so far marks the first mask of a new shape. A gap in the numbering would stall the
        // count, so 47 here together with a highest of 46 proves that 0..46 are all used.
        if (terrain_edge_shape(m) == canonical) ++canonical;
        highest = std::max(highest, int(terrain_edge_shape(m)));
    }
    EXPECT_EQ(canonical, 47);
    EXPECT_EQ(highest, 46);
    EXPECT_EQ(terrain_edge_shape(0xF0), 46);
    // Four set sides cover all four corners, so 0xFF reduces to 0xF0.
    EXPECT_EQ(terrain_edge_shape(0xFF), 46);
    EXPECT_EQ(terrain_edge_shape(0x01), 1);
    // Side bit 4 covers corner bit 0, which is therefore cleared from 0x11.
    EXPECT_EQ(terrain_edge_shape(0x11), terrain_edge_shape(0x10));
    EXPECT_EQ(terrain_edge_shape(0x00), 0);
    struct Case {
        int mask;
        uint8_t tiles[4];
    } cases[] = {
        {0xFF, {30, 255, 255, 255}},
        {0xF0, {30, 255, 255, 255}},
        {0x01, {19, 255, 255, 255}},
        {0x11, {12, 255, 255, 255}},
        {0x0F, {19, 18, 16, 17}},
        {0x14, {16, 12, 255, 255}}, // side 4 covers corners 0 and 1 only
        {0x40, {0, 255, 255, 255}},
        {0x00, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        uint32_t set = 0;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(terrain_blend_tile_list(c.mask)[k], c.tiles[k]) << c.mask << " " << k;
            // The expected bit set is rebuilt from the list: mask 0x14 gives tiles 16 and 12, so
            // 0x11000. The filler 255 must be skipped, as it is no valid shift count.
            if (c.tiles[k] != 255) set |= 1u << c.tiles[k];
        }
        EXPECT_EQ(terrain_blend_tile_set(c.mask), set) << c.mask;
    }
    int total = 0;
    for (int r = 0; r < terrain_tile_rows; ++r)
        total += terrain_row_width(r);
    // Rows 0..23 hold 1128 pixels, rows 25..48 the same again, and the middle row 97: 2353.
    EXPECT_EQ(total, terrain_tile_pixels);
    EXPECT_EQ(terrain_row_width(24), 97);
}

TEST(TerrainData, BuiltFilesLoadWhole) {
    VOK_Terrain_Data d;
    std::string log;
    EXPECT_EQ(d.load(reader_of(built()), &log), 9) << log;
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(d.has_edges());
    EXPECT_TRUE(d.has_blend_data());
    const VOK_Tile_Template* flat = d.tile_template(0);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->width, 97);
    EXPECT_EQ(flat->height, 49);
    EXPECT_EQ(d.shading_pixels(), terrain_tile_pixels);
    for (int s = 0; s < terrain_slope_count; ++s) {
        ASSERT_TRUE(d.tile_template(s)) << s;
        ASSERT_TRUE(d.filter_map(s)) << s;
        ASSERT_TRUE(d.loq_map(s)) << s;
        // The loader takes the height from the template block, so this compares the file's content
        // with the outline it was made from.
        EXPECT_EQ(d.tile_template(s)->height, terrain_slope_outline(s).height) << s;
        ASSERT_TRUE(d.normal_part(s, 0));
        EXPECT_FALSE(d.fog_part(s, 0));   // nothing hidden: no fog
        EXPECT_FALSE(d.black_part(s, 0)); // nothing unexplored: no black
        EXPECT_TRUE(d.fog_part(s, 46));
        EXPECT_TRUE(d.black_part(s, 46));
    }
    // The flat tile's whole part is the diamond: row 24 from column 0 to 96.
    const uint8_t* whole = d.normal_part(0, 0);
    int rows = 0;
    // Each span takes three bytes and a row of 255 ends the table. A diamond row is unbroken and
    // gives one span, so the spans counted equal the 49 rows.
    for (const uint8_t* p = whole; p[0] != 255; p += 3) {
        if (p[0] == 24) {
            EXPECT_TRUE(p[1] == 0 && p[2] == 96);
        }
        ++rows;
    }
    EXPECT_EQ(rows, 49);
    EXPECT_TRUE(d.inverse_map(9));
    // Maps are numbered 0..9; one past the end must give null, as with blend mode 11 below.
    EXPECT_FALSE(d.inverse_map(10));
    ASSERT_TRUE(d.blend_mode(10));
    EXPECT_FALSE(d.blend_mode(11));
}

// A slope picture is the flat picture laid over the slope: through its shading map (the flat pixel
// each of its pixels takes light and patterns from) and its low-detail map (the flat pixel it copies)
// a flat picture whose pixels all differ along a row gives a slope row whose pixels differ too, so
// no slope repeats one flat pixel along a row. A pixel that was pushed back into a narrower flat row
// repeats its neighbour and streaks the hill.
TEST(TerrainData, SlopePicturesRepeatNoFlatPixelAlongARow) {
    VOK_Terrain_Data d;
    ASSERT_EQ(d.load(reader_of(built()), nullptr), 9);
    for (int s = 0; s < terrain_slope_count; ++s) {
        const VOK_Filter_Map* f = d.filter_map(s);
        const VOK_Loq_Map* q = d.loq_map(s);
        ASSERT_TRUE(f && q) << s;
        int longest_shading = 0, longest_copy = 0;
        // row_start has one entry more than there are rows, so the last row ends at the extra
        // entry. Both maps follow the same slope outline, so the row numbers of one serve for the
        // other.
        for (size_t y = 0; y + 1 < f->row_start.size(); ++y) {
            int run = 0;
            for (uint32_t i = f->row_start[y]; i < f->row_start[y + 1]; ++i) {
                // The run restarts at a row's first pixel, so equal pixels on either side of a row
                // break don't count. Indices 7, 7, 8 give runs 1, 2, 1 and a longest of 2, which
                // fails below.
                run = i > f->row_start[y] && f->pixels[i].index == f->pixels[i - 1].index ? run + 1 : 1;
                longest_shading = std::max(longest_shading, run);
            }
            for (uint32_t i = q->row_start[y]; i < q->row_start[y + 1]; ++i) {
                run = i > q->row_start[y] && q->pixels[i].source == q->pixels[i - 1].source ? run + 1 : 1;
                longest_copy = std::max(longest_copy, run);
            }
        }
        EXPECT_EQ(longest_shading, 1) << "slope " << s;
        EXPECT_EQ(longest_copy, 1) << "slope " << s;
    }
}

// Which file of the reading order is broken -> how many files stay loaded.
TEST(TerrainData, AFailedFileEndsItsGroupAndKeepsTheEarlierOnes) {
    for (int broken = 0; broken < 9; ++broken) {
        VOK_Terrain_Data_Files f = built();
        f.files[broken].resize(f.files[broken].size() / 2); // ends early
        VOK_Terrain_Data d;
        std::string log;
        const int taken = d.load(reader_of(f), &log);
        // The edge files fall as a pair and leave the seven others. In the second group the files
        // before the broken one stay: with broken = 4 these are numbers 0..3, so four.
        const int want = broken < 2 ? 7 : broken;
        EXPECT_EQ(taken, want) << broken;
        EXPECT_EQ(d.has_edges(), broken >= 2) << broken;
        EXPECT_EQ(d.has_blend_data(), broken < 2) << broken;
        EXPECT_NE(log.find(VOK_Terrain_Data::file_names[broken]), std::string::npos) << log;
        // Templates are file 3: they survive a broken edge file, which belongs to the other group,
        // or a break later in their own group.
        EXPECT_EQ(d.tile_template(0) != nullptr, broken < 2 || broken > 3) << broken;
        EXPECT_EQ(d.blend_mode(0) != nullptr, broken < 2 || broken > 7) << broken;
    }
    // A missing file counts the same; so does an empty edge file (the file class would have made one).
    VOK_Terrain_Data d;
    EXPECT_EQ(d.load([](const char*, std::vector<uint8_t>&) { return false; }), 0);
    EXPECT_FALSE(d.has_edges());
    EXPECT_EQ(d.normal_part(0, 0), nullptr);
}

// One row per way a file can be wrong; each must be refused whole.
TEST(TerrainData, InvalidFilesAreRefused) {
    const VOK_Terrain_Data_Files& ok = built();
    // Slope 0's offset table in TILEEDGE.DAT. Its entries are pairs of 4-byte offsets, normal part
    // then fog part, so table0 + 8 is the normal part of edge shape 1.
    const uint32_t table0 = get32(ok.files[0], 0);
    // The byte positions follow the builder's layout. Block files open with a 4-byte size, so 4 +
    // 16 is the data size in the first template. In the filter file, byte 8 is the first row's
    // pixel count, byte 9 holds the tap count in its low four bits, and byte 13 is the top byte of
    // the first tap. The first alpha weight follows 12 bytes of counts, 31 flags and 4 coverage
    // bytes per pixel.
    struct Case {
        const char* what;
        int file;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"header offset past the end", 0, [](std::vector<uint8_t>& b) { put32(b, 8, uint32_t(b.size())); }},
        {"entry offset past the end", 0, [&](std::vector<uint8_t>& b) { put32(b, table0 + 8, uint32_t(b.size() + 5)); }},
        {"span table cut by the end of the file", 0,
         [&](std::vector<uint8_t>& b) { put32(b, table0 + 8, uint32_t(b.size() - 2)); }},
        {"whole tile missing", 0, [&](std::vector<uint8_t>& b) { put32(b, table0, 0); }},
        {"black table offset past the end", 1, [](std::vector<uint8_t>& b) { put32(b, 0, 0xFFFFFFF0u); }},
        {"inverse maps one byte short", 2, [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"negative block size", 3, [](std::vector<uint8_t>& b) { put32(b, 0, 0xFFFFFFFFu); }},
        {"command area too small for its rows", 3, [](std::vector<uint8_t>& b) { put32(b, 4 + 16, 100); }},
        {"outline table outside the block", 3, [](std::vector<uint8_t>& b) { put32(b, 4 + 20, 1u << 20); }},
        {"flat template not 49 rows", 3, [](std::vector<uint8_t>& b) { put32(b, 4 + 4, 48); }},
        {"filter row count not the row's pixels", 4, [](std::vector<uint8_t>& b) { b[8] = 2; }},
        {"filter tap count 0", 4, [](std::vector<uint8_t>& b) { b[9] &= 0xF0; }},
        {"filter tap source past the flat frame", 4, [](std::vector<uint8_t>& b) { b[13] = 0xFF; }},
        {"light map value above 9", 5, [](std::vector<uint8_t>& b) { b[4] = 10; }},
        {"light map shorter than the pixel indices", 5, [](std::vector<uint8_t>& b) { put32(b, 0, 4); b.resize(8); }},
        {"blend mode pixel count not 2353", 7, [](std::vector<uint8_t>& b) { put32(b, 8, 2352); }},
        {"alpha weight above 128", 7,
         [](std::vector<uint8_t>& b) { b[12 + 31 + 4 * terrain_tile_pixels] = 129; }},
        {"shade level above 8", 8, [](std::vector<uint8_t>& b) { b[4 + 4 + 4 + 2] = 9; }},
        {"shading row count not the row's pixels", 8, [](std::vector<uint8_t>& b) { b[8] = 3; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so only one fault is present and the count below can
        // be tied to it.
        VOK_Terrain_Data_Files f = ok;
        c.spoil(f.files[c.file]);
        VOK_Terrain_Data d;
        const int taken = d.load(reader_of(f));
        EXPECT_EQ(taken, c.file < 2 ? 7 : c.file) << c.what;
        EXPECT_EQ(d.has_blend_data(), c.file < 2) << c.what;
        EXPECT_EQ(d.has_edges(), c.file >= 2) << c.what;
    }
}

TEST(TerrainData, EveryCutOfEveryFileIsRefusedCleanly) {
    const VOK_Terrain_Data_Files& ok = built();
    for (int file = 0; file < 9; ++file) {
        const size_t n = ok.files[file].size();
        // Cuts go in strides of 1 + n / 23, starting with an empty file, and n - 1 is added as the
        // last one so that a single missing byte is also tried. With n = 100 the cuts are 0, 5,
        // .., 95, 99, and then n ends the loop.
        for (size_t cut = 0; cut < n; cut = cut + 1 + n / 23 < n ? cut + 1 + n / 23 : (cut == n - 1 ? n : n - 1)) {
            VOK_Terrain_Data_Files f = ok;
            f.files[file].resize(cut);
            VOK_Terrain_Data d;
            // Only the total is checked, because how many files remain depends on the group of the
            // shortened one.
            EXPECT_LT(d.load(reader_of(f)), 9) << file << " cut at " << cut;
        }
    }
}

} // namespace

} // namespace terrain_data_tests
