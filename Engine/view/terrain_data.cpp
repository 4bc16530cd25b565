/*
 * Turns nine data files into checked tables for drawing terrain tiles and hands out pointers into
 * them. load clears the object, fetches the files through a caller's reader and passes the bytes
 * to setters, which store them only once their checks pass. Order matters: the templates bound the
 * filter and loq maps, and the filter maps fix how many pixels the light maps and pattern masks
 * must cover. The accessors answer null for an absent or out-of-range entry, and their pointers
 * last until that data is set again or cleared. The mask lookups need no file: they come from
 * tables computed once.
 */
#include "Engine/view/terrain_data.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/file_bytes.h"

#include <algorithm>
#include <array>

namespace {

constexpr int side_covers[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}}; // side bit 4 + i covers these corners

// Drops the corner bits that a set side already covers, so masks that look alike share one form:
// 0x13 (side 0 with corners 0 and 1) becomes 0x10. Side bits are never changed.
int canonical(int mask) {
    for (int i = 0; i < 4; ++i)
        if (mask & (16 << i)) mask &= ~((1 << side_covers[i][0]) | (1 << side_covers[i][1]));
    return mask;
}

// Lookups for all 256 masks of four corner bits (0 to 3) and four side bits (4 to 7). In edge and
// tiles, 255 means unset.
struct Mask_Tables {
    std::array<uint8_t, 256> edge{};
    std::array<std::array<uint8_t, 4>, 256> tiles{};
    std::array<uint32_t, 256> tile_set{};
    Mask_Tables() {
        edge.fill(255);
        int next = 0;
        // Numbers the canonical masks in rising order, which gives 47 shapes, 0 to 46. This pass
        // must finish first, because the next one copies these numbers to the other masks.
        for (int m = 0; m < 256; ++m)
            if (canonical(m) == m) edge[size_t(m)] = static_cast<uint8_t>(next++);
        static const uint8_t corner_tile[4] = {19, 18, 16, 17};
        static const uint8_t side_tile[16] = {255, 12, 4, 23, 0, 21, 25, 29, 8, 22, 20, 28, 24, 27, 26, 30};
        for (int m = 0; m < 256; ++m) {
            const int c = canonical(m);
            edge[size_t(m)] = edge[size_t(c)];
            std::array<uint8_t, 4>& t = tiles[size_t(m)];
            t.fill(255);
            int n = 0;
            // Four slots are enough: without sides there are at most four corners, and one side
            // leaves at most two corners uncovered. Mask 0x0F fills all four, so its list has no
            // closing 255.
            for (int i = 0; i < 4; ++i)
                if (c & (1 << i)) t[size_t(n++)] = corner_tile[i];
            // All set sides together give a single tile: 0x10 gives 12 and 0x30 gives 23, not two
            // tiles.
            if (m & 0xF0) t[size_t(n++)] = side_tile[(m >> 4) & 15];
            // The same tiles as bits; the highest tile number is 30, so 32 bits hold them. Mask
            // 0x14 lists 16 and 12, which makes the set 0x11000.
            uint32_t set = 0;
            for (int i = 0; i < n; ++i)
                set |= 1u << t[size_t(i)];
            tile_set[size_t(m)] = set;
        }
    }
};

// Built on the first call, so it also works from another file's static initialiser.
const Mask_Tables& mask_tables() {
    static const Mask_Tables t;
    return t;
}

// A span table at `offset`: triples, the last with a row byte of 255, all inside the buffer.
bool span_table_ok(const std::vector<uint8_t>& b, uint32_t offset) {
    // Comparing the bytes left, rather than p + 3, keeps the test free of overflow. An offset at
    // or past the end skips the loop and fails.
    for (size_t p = offset; p < b.size() && b.size() - p >= 3; p += 3)
        if (b[p] == 255) return true;
    return false;
}

// Reads `count` blocks of (int32 size, bytes); false on a negative size or a short file.
bool read_blocks(const std::vector<uint8_t>& bytes, int count, std::vector<std::vector<uint8_t>>& out) {
    Byte_Reader r(bytes.data(), bytes.size());
    out.assign(size_t(count), {});
    for (int i = 0; i < count; ++i) {
        // A size of 0 is valid and leaves an empty block, which the callers treat as "no data for
        // this entry". Bytes after the last block are ignored.
        const int32_t n = r.i32();
        if (!r.ok() || n < 0 || size_t(n) > r.remaining()) return false;
        out[size_t(i)].assign(bytes.begin() + long(r.position()), bytes.begin() + long(r.position()) + n);
        r.skip(size_t(n));
    }
    return r.ok();
}

} // namespace

int terrain_row_width(int row) {
    if (row < 0 || row >= terrain_tile_rows) return 0;
    // Widths grow by 4 a row up to the middle and then shrink: row 0 is 1, row 10 is 41, row 24 is
    // 97, row 30 is 73 and row 48 is 1.
    return 1 + 4 * (row <= 24 ? row : 48 - row);
}

// Bits above the low eight are ignored here and in the two lookups below.
uint8_t terrain_edge_shape(int mask) { return mask_tables().edge[size_t(mask & 255)]; }
// Points to four bytes that stay valid for the whole run. A reader must stop at 255 or after four
// entries, whichever comes first.
const uint8_t* terrain_blend_tile_list(int mask) { return mask_tables().tiles[size_t(mask & 255)].data(); }
uint32_t terrain_blend_tile_set(int mask) { return mask_tables().tile_set[size_t(mask & 255)]; }

// Each row has two little-endian 16-bit margins, left and right: width 97 with margins 40 and 40
// leaves 17 pixels. Bad margins can give zero or less, which set_templates rejects. The row itself
// is not checked.
int VOK_Tile_Template::row_pixels(int r) const {
    const uint8_t* p = outline.data() + size_t(r) * 4;
    return width - (p[0] | p[1] << 8) - (p[2] | p[3] << 8);
}

// The order is fixed by load: the first two names are the edge pair, and name 2 + i goes to its
// setter i.
const char* const VOK_Terrain_Data::file_names[9] = {"TILEEDGE.DAT",  "BLKEDGE.DAT",      "VIEW_ICM.DAT",
                                                     "STEMPLET.DAT",  "FilterMaps.dat",   "LightMaps.dat",
                                                     "PatternMasks.dat", "blendomatic.dat", "LoqMaps.dat"};

void VOK_Terrain_Data::clear() { *this = VOK_Terrain_Data(); }

// Takes both files or neither. Unlike the other setters, a failure here also withdraws the parts
// loaded before, since edges_ is cleared first and the part accessors test it.
bool VOK_Terrain_Data::set_edge_files(const std::vector<uint8_t>& tile_edge, const std::vector<uint8_t>& black_edge) {
    edges_ = false;
    uint32_t normal[terrain_slope_count][terrain_edge_shapes] = {};
    uint32_t fog[terrain_slope_count][terrain_edge_shapes] = {};
    uint32_t black[terrain_slope_count][terrain_edge_shapes] = {};
    // whole: entry 0's first part must be there (TILEEDGE's whole tile; BLKEDGE's may be none).
    auto tables = [](const std::vector<uint8_t>& b, int words, bool whole, uint32_t (*a)[terrain_edge_shapes],
                     uint32_t (*c)[terrain_edge_shapes]) {
        // The file starts with one offset per slope, each leading to that slope's table of part
        // offsets, all counted from the start of the file. With two words per shape, the first
        // goes to a and the second to c.
        Byte_Reader r(b.data(), b.size());
        for (int s = 0; s < terrain_slope_count; ++s) {
            r.seek(size_t(s) * 4);
            const uint32_t table = r.u32();
            if (!r.ok() || !r.seek(table) || r.remaining() / 4 < size_t(terrain_edge_shapes) * size_t(words))
                return false;
            for (int e = 0; e < terrain_edge_shapes; ++e) {
                for (int w = 0; w < words; ++w) {
                    const uint32_t off = r.u32();
                    // An offset of 0 means the shape has no part; the accessors turn it into null.
                    if (off && !span_table_ok(b, off)) return false;
                    (w == 0 ? a : c)[s][e] = off;
                }
            }
            if (whole && !a[s][0]) return false;
        }
        return r.ok();
    };
    // Index into file_names of the file being checked, set before each check so that load can name
    // the one that failed.
    edge_fault_ = 0;
    if (!tables(tile_edge, 2, true, normal, fog)) return false;
    edge_fault_ = 1;
    // With one word per shape c is never written, so passing black twice is harmless.
    if (!tables(black_edge, 1, false, black, black)) return false;
    tile_edge_ = tile_edge;
    black_edge_ = black_edge;
    // The tables hold 4-byte entries, so sizeof / 4 is their element count and each copies as one
    // flat run.
    std::copy(&normal[0][0], &normal[0][0] + sizeof normal / 4, &normal_[0][0]);
    std::copy(&fog[0][0], &fog[0][0] + sizeof fog / 4, &fog_[0][0]);
    std::copy(&black[0][0], &black[0][0] + sizeof black / 4, &black_[0][0]);
    edges_ = true;
    return true;
}

// Only the leading maps are kept; a longer file is accepted and its tail dropped.
bool VOK_Terrain_Data::set_inverse_maps(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < terrain_icm_size * terrain_icm_count) return false;
    icm_.assign(bytes.begin(), bytes.begin() + long(terrain_icm_size * terrain_icm_count));
    return true;
}

// Reads one template per slope. An empty block leaves height 0, the mark by which tile_template
// and the later setters know that the slope has none.
bool VOK_Terrain_Data::set_templates(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> blocks;
    if (!read_blocks(bytes, terrain_slope_count, blocks)) return false;
    std::vector<VOK_Tile_Template> out(terrain_slope_count);
    for (int s = 0; s < terrain_slope_count; ++s) {
        const std::vector<uint8_t>& b = blocks[size_t(s)];
        if (b.empty()) {
            if (s == 0) return false; // the flat template makes the scratch image
            continue;
        }
        Byte_Reader r(b.data(), b.size());
        VOK_Tile_Template& t = out[size_t(s)];
        t.width = r.i32();
        t.height = r.i32();
        t.hot_spot_x = r.i32();
        t.hot_spot_y = r.i32();
        t.data_size = r.i32();
        const uint32_t outline = r.u32(), commands = r.u32();
        // These limits also keep the row and size arithmetic below well inside an int.
        if (!r.ok() || t.width < 1 || t.width > 1024 || t.height < 1 || t.height > 1024 || t.data_size < 0 ||
            t.data_size > (1 << 24))
            return false;
        const size_t rows = size_t(t.height);
        // Both tables need 4 bytes per row. Testing the offset first keeps the subtraction from
        // wrapping, and dividing avoids overflow.
        if (outline > b.size() || (b.size() - outline) / 4 < rows || commands > b.size() ||
            (b.size() - commands) / 4 < rows)
            return false;
        t.outline.assign(b.begin() + long(outline), b.begin() + long(outline + rows * 4));
        Byte_Reader c(b.data() + commands, rows * 4);
        for (size_t i = 0; i < rows; ++i) {
            const uint32_t off = c.u32();
            // Needs t.outline, filled just above. The room required after off is, for 41 pixels, 1
            // + 41 + 1 = 43 bytes, and for 97 pixels 2 + 97 + 1 = 100.
            const int n = t.row_pixels(int(i));
            // The pass writes a colour-list command (1 or 2 bytes), the pixels and the end byte.
            if (n < 1 || off > uint32_t(t.data_size) || uint32_t(t.data_size) - off < uint32_t((n <= 63 ? 1 : 2) + n + 1))
                return false;
            t.row_offsets.push_back(off);
        }
        // The flat tile must match terrain_row_width row by row. The height is compared first, so
        // the loop cannot run past the outline.
        if (s == 0) {
            if (t.height != terrain_tile_rows) return false;
            for (int i = 0; i < terrain_tile_rows; ++i)
                if (t.row_pixels(i) != terrain_row_width(i)) return false;
        }
    }
    // Filter and loq maps are checked against the templates held at the time, so after new
    // templates they have to be set again.
    templates_ = std::move(out);
    return true;
}

// Needs the templates: their rows fix the pixel counts, and the flat one's data size is the limit
// for every source index.
bool VOK_Terrain_Data::set_filter_maps(const std::vector<uint8_t>& bytes) {
    if (templates_.empty()) return false;
    std::vector<std::vector<uint8_t>> blocks;
    if (!read_blocks(bytes, terrain_slope_count, blocks)) return false;
    const uint32_t source_limit = uint32_t(templates_[0].data_size);
    std::vector<VOK_Filter_Map> out(terrain_slope_count);
    int pixels = 0;
    for (int s = 0; s < terrain_slope_count; ++s) {
        const std::vector<uint8_t>& b = blocks[size_t(s)];
        const VOK_Tile_Template& t = templates_[size_t(s)];
        if (b.empty()) continue;
        if (t.height == 0) return false; // a recipe without a frame to write
        Byte_Reader r(b.data(), b.size());
        r.skip(4);
        VOK_Filter_Map& m = out[size_t(s)];
        for (int row = 0; row < t.height; ++row) {
            m.row_start.push_back(uint32_t(m.pixels.size()));
            // The count is stored in one byte and must equal the template's row, so a row wider
            // than 255 pixels can't have a filter map.
            const int n = r.u8();
            if (!r.ok() || n != t.row_pixels(row)) return false;
            for (int i = 0; i < n; ++i) {
                const uint16_t e = r.u16();
                // The low 4 bits count the taps and the upper 12 are the shading pixel index:
                // 0x0123 means 3 taps for pixel 18. A pixel without taps is refused.
                const int taps = e & 15, p = e >> 4;
                if (!r.ok() || taps < 1) return false;
                m.pixels.push_back({uint16_t(p), uint8_t(taps)});
                // Only the start is stored; where a pixel's taps end follows from its own tap
                // count.
                m.tap_start.push_back(uint32_t(m.taps.size()));
                for (int k = 0; k < taps; ++k) {
                    const uint32_t v = uint32_t(r.u8()) | uint32_t(r.u8()) << 8 | uint32_t(r.u8()) << 16;
                    // Splits the 24-bit value into a source index (upper 15 bits) and the 9 bits
                    // kept beside it: 1280 gives source 2 and 256.
                    const uint32_t source = v >> 9;
                    if (!r.ok() || source >= source_limit) return false;
                    m.taps.push_back({uint16_t(v & 511), uint16_t(source)});
                }
                // Ends as the highest shading index over all slopes plus one, the least size of a
                // light or pattern block.
                pixels = std::max(pixels, p + 1);
            }
        }
        // The closing entry lets row r be read as row_start[r] up to row_start[r + 1], the last
        // row included.
        m.row_start.push_back(uint32_t(m.pixels.size()));
    }
    filters_ = std::move(out);
    shading_pixels_ = pixels;
    return true;
}

namespace {

// Blocks that are empty or cover every shading pixel index, with byte values up to `top` (top < 0:
// any value).
bool per_pixel_blocks(const std::vector<uint8_t>& bytes, int count, int pixels, int top,
                      std::vector<std::vector<uint8_t>>& out) {
    if (!read_blocks(bytes, count, out)) return false;
    for (const std::vector<uint8_t>& b : out) {
        if (b.empty()) continue;
        // A longer block is fine; a shorter one would be overrun by the highest shading index.
        if (b.size() < size_t(pixels)) return false;
        if (top >= 0)
            for (uint8_t v : b)
                if (v > top) return false;
    }
    return true;
}

} // namespace

// Needs the filter maps for the pixel count. Capping values at terrain_icm_count - 1 makes every
// stored byte a valid index for inverse_map.
bool VOK_Terrain_Data::set_light_maps(const std::vector<uint8_t>& bytes) {
    if (filters_.empty()) return false;
    std::vector<std::vector<uint8_t>> blocks;
    if (!per_pixel_blocks(bytes, 18, shading_pixels_, terrain_icm_count - 1, blocks)) return false;
    lights_ = std::move(blocks);
    return true;
}

bool VOK_Terrain_Data::set_pattern_masks(const std::vector<uint8_t>& bytes) {
    if (filters_.empty()) return false;
    std::vector<std::vector<uint8_t>> blocks;
    if (!per_pixel_blocks(bytes, 40, shading_pixels_, -1, blocks)) return false;
    patterns_ = std::move(blocks);
    return true;
}

bool VOK_Terrain_Data::set_blend_modes(const std::vector<uint8_t>& bytes) {
    Byte_Reader r(bytes.data(), bytes.size());
    r.skip(8);
    std::vector<VOK_Blend_Mode> out(terrain_blend_modes);
    for (VOK_Blend_Mode& m : out) {
        const int32_t n = r.i32();
        if (!r.ok() || n != terrain_tile_pixels) return false;
        r.bytes(m.has_alpha, sizeof m.has_alpha);
        // Tested before the resize and the reads, so a short file fails without filling the
        // coverage.
        if (!r.ok() || r.remaining() / 4 < size_t(n)) return false;
        m.coverage.resize(size_t(n));
        for (uint32_t& c : m.coverage)
            c = r.u32();
        for (int t = 0; t < terrain_blend_tiles; ++t) {
            // A tile without its flag takes no bytes in the file and keeps an empty alpha vector;
            // a flagged one has a byte per pixel, from 0 to 128.
            if (!m.has_alpha[t]) continue;
            if (r.remaining() < size_t(n)) return false;
            m.alpha[t].assign(r.data() + r.position(), r.data() + r.position() + n);
            r.skip(size_t(n));
            for (uint8_t v : m.alpha[t])
                if (v > 128) return false;
        }
    }
    if (!r.ok()) return false;
    modes_ = std::move(out);
    return true;
}

// Follows set_filter_maps, but each pixel has exactly one source and a level from 0 to 8. It needs
// only the templates, not the filter maps.
bool VOK_Terrain_Data::set_loq_maps(const std::vector<uint8_t>& bytes) {
    if (templates_.empty()) return false;
    std::vector<std::vector<uint8_t>> blocks;
    if (!read_blocks(bytes, terrain_slope_count, blocks)) return false;
    const uint32_t source_limit = uint32_t(templates_[0].data_size);
    std::vector<VOK_Loq_Map> out(terrain_slope_count);
    for (int s = 0; s < terrain_slope_count; ++s) {
        const std::vector<uint8_t>& b = blocks[size_t(s)];
        const VOK_Tile_Template& t = templates_[size_t(s)];
        if (b.empty()) continue;
        if (t.height == 0) return false;
        Byte_Reader r(b.data(), b.size());
        r.skip(4);
        VOK_Loq_Map& m = out[size_t(s)];
        for (int row = 0; row < t.height; ++row) {
            m.row_start.push_back(uint32_t(m.pixels.size()));
            // The row header is 32 bits wide here and only its low byte counts: 0x161 means 97
            // pixels.
            const int n = int(r.u32() & 255);
            if (!r.ok() || n != t.row_pixels(row)) return false;
            for (int i = 0; i < n; ++i) {
                const uint16_t source = r.u16();
                const uint8_t level = r.u8();
                if (!r.ok() || source >= source_limit || level > 8) return false;
                m.pixels.push_back({source, level});
            }
        }
        m.row_start.push_back(uint32_t(m.pixels.size()));
    }
    loqs_ = std::move(out);
    return true;
}

// Returns how many files were accepted, 9 at best. The edge pair counts as two or nothing, and its
// failure doesn't stop the other seven: with only the pair bad the result is 7.
int VOK_Terrain_Data::load(const File_Reader& read, std::string* log) {
    clear();
    int taken = 0;
    std::vector<uint8_t> a, b;
    auto fail = [&](const char* name) {
        if (log) *log += std::string("terrain drawing data: ") + name + " is missing or invalid\n";
    };
    if (!read(file_names[0], a) || a.empty())
        fail(file_names[0]);
    else if (!read(file_names[1], b) || b.empty())
        fail(file_names[1]);
    else if (!set_edge_files(a, b))
        fail(file_names[edge_fault_]);
    else
        taken += 2;
    using Setter = bool (VOK_Terrain_Data::*)(const std::vector<uint8_t>&);
    // Keep this order: templates before filter and loq maps, filter maps before light maps and
    // pattern masks. Otherwise a setter refuses its file.
    static const Setter setters[7] = {&VOK_Terrain_Data::set_inverse_maps, &VOK_Terrain_Data::set_templates,
                                      &VOK_Terrain_Data::set_filter_maps,  &VOK_Terrain_Data::set_light_maps,
                                      &VOK_Terrain_Data::set_pattern_masks, &VOK_Terrain_Data::set_blend_modes,
                                      &VOK_Terrain_Data::set_loq_maps};
    for (int i = 0; i < 7; ++i) {
        if (!read(file_names[2 + i], a) || !(this->*setters[i])(a)) {
            fail(file_names[2 + i]);
            // Stops at the first bad file but keeps what was stored: with good edges and a bad
            // FilterMaps.dat the result is 4, the templates stay usable and blend_ready_ is not
            // set.
            return taken;
        }
        ++taken;
    }
    blend_ready_ = true;
    return taken;
}

int VOK_Terrain_Data::load_from_data_folder(std::string* log) {
    return load(
        [](const char* name, std::vector<uint8_t>& out) {
            return read_file_bytes((std::string("DATA\\") + name).c_str(), out, size_t(64) << 20);
        },
        log);
}

// The result points into the stored file, at triples that end with a row byte of 255.
const uint8_t* VOK_Terrain_Data::normal_part(int slope, int e) const {
    if (!edges_ || slope < 0 || slope >= terrain_slope_count || e < 0 || e >= terrain_edge_shapes) return nullptr;
    const uint32_t o = normal_[slope][e];
    return o ? tile_edge_.data() + o : nullptr;
}

const uint8_t* VOK_Terrain_Data::fog_part(int slope, int e) const {
    if (!edges_ || slope < 0 || slope >= terrain_slope_count || e < 0 || e >= terrain_edge_shapes) return nullptr;
    const uint32_t o = fog_[slope][e];
    return o ? tile_edge_.data() + o : nullptr;
}

// Null is possible for shape 0 too, since the black file may leave its whole-tile part out.
const uint8_t* VOK_Terrain_Data::black_part(int slope, int e) const {
    if (!edges_ || slope < 0 || slope >= terrain_slope_count || e < 0 || e >= terrain_edge_shapes) return nullptr;
    const uint32_t o = black_[slope][e];
    return o ? black_edge_.data() + o : nullptr;
}

const uint8_t* VOK_Terrain_Data::inverse_map(int k) const {
    return (k >= 0 && k < terrain_icm_count && !icm_.empty()) ? icm_.data() + size_t(k) * terrain_icm_size : nullptr;
}

const VOK_Tile_Template* VOK_Terrain_Data::tile_template(int s) const {
    return (s >= 0 && size_t(s) < templates_.size() && templates_[size_t(s)].height) ? &templates_[size_t(s)] : nullptr;
}

const VOK_Filter_Map* VOK_Terrain_Data::filter_map(int s) const {
    return (s >= 0 && size_t(s) < filters_.size() && !filters_[size_t(s)].empty()) ? &filters_[size_t(s)] : nullptr;
}

const std::vector<uint8_t>* VOK_Terrain_Data::light_map(int i) const {
    return (i >= 0 && size_t(i) < lights_.size() && !lights_[size_t(i)].empty()) ? &lights_[size_t(i)] : nullptr;
}

const std::vector<uint8_t>* VOK_Terrain_Data::pattern_mask(int i) const {
    return (i >= 0 && size_t(i) < patterns_.size() && !patterns_[size_t(i)].empty()) ? &patterns_[size_t(i)] : nullptr;
}

// Needs no test for an empty entry, unlike the lookups around it: set_blend_modes stores all modes
// complete or none.
const VOK_Blend_Mode* VOK_Terrain_Data::blend_mode(int m) const {
    return (m >= 0 && size_t(m) < modes_.size()) ? &modes_[size_t(m)] : nullptr;
}

const VOK_Loq_Map* VOK_Terrain_Data::loq_map(int s) const {
    return (s >= 0 && size_t(s) < loqs_.size() && !loqs_[size_t(s)].empty()) ? &loqs_[size_t(s)] : nullptr;
}
