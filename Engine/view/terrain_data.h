#pragma once
// The terrain drawing data of the world view: the pixel spans of partial tiles for fog and black
// map edges, the inverse colour maps, the tile image templates per slope shape, the shading recipes
// of sloped tiles and the blend masks, read from nine files in "DATA\" once, plus the tables derived
// from them.
//
// Every file is checked whole before anything of it is kept (offsets, spans ended by 255, block
// sizes, command areas that hold their rows, indices and taps in range, shade levels up to 8, pixel
// counts that match the tile), so the terrain pass may read every table without bounds checks of its
// own. An invalid file counts as missing: the two edge files stand or fall together, and in the
// second group (VIEW_ICM.DAT .. LoqMaps.dat, read in that order) the first missing or invalid file
// ends the reading, leaving it and every later file empty. The pass then draws what is there:
// no edges without the edge files, no blending or shading without the whole second group.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Tile geometry the files assume: a flat tile is a diamond 97 pixels wide and 49 rows high.
constexpr int terrain_tile_rows = 49;
constexpr int terrain_tile_pixels = 2353;
constexpr int terrain_slope_count = 17;
constexpr int terrain_edge_shapes = 47;
constexpr int terrain_blend_modes = 11;
constexpr int terrain_blend_tiles = 31;
constexpr int terrain_icm_count = 10;
constexpr size_t terrain_icm_size = 32768;

// Pixels of row r (0..48) of the flat tile: 1, 5, .., 97, .., 5, 1.
int terrain_row_width(int row);
// Edge or blend mask -> edge shape 0..46 (a mask is made canonical by clearing the corner bits its
// set side bits cover). Canonical masks are numbered in increasing order.
uint8_t terrain_edge_shape(int mask);
// Blend mask -> up to four blend tiles (255 fills the rest) and their bit set.
const uint8_t* terrain_blend_tile_list(int mask);
uint32_t terrain_blend_tile_set(int mask);

// The frame of one STEMPLET block, relocated: what a generated tile image is made from.
struct VOK_Tile_Template {
    int32_t width = 0, height = 0, hot_spot_x = 0, hot_spot_y = 0;
    int32_t data_size = 0;
    std::vector<uint8_t> outline; // height x (u16 left, u16 right)
    std::vector<uint32_t> row_offsets; // into the command area
    // Pixels of row r: width - left - right.
    int row_pixels(int r) const;
};

// A FilterMaps.dat output pixel: index p and its taps (weight 0..511, source offset).
struct VOK_Filter_Tap {
    uint16_t weight;
    uint16_t source;
};
struct VOK_Filter_Pixel {
    uint16_t index;
    uint8_t tap_count; // its taps start at the map's tap_start entry
};
struct VOK_Filter_Map {
    std::vector<uint32_t> row_start; // per row, the first pixel; one more entry at the end
    std::vector<VOK_Filter_Pixel> pixels;
    std::vector<VOK_Filter_Tap> taps;
    std::vector<uint32_t> tap_start; // per pixel, its first tap
    bool empty() const { return row_start.empty(); }
};
// A LoqMaps.dat output pixel: source offset and shade level 0..8.
struct VOK_Loq_Pixel {
    uint16_t source;
    uint8_t level;
};
struct VOK_Loq_Map {
    std::vector<uint32_t> row_start;
    std::vector<VOK_Loq_Pixel> pixels;
    bool empty() const { return row_start.empty(); }
};
// One blend mode record of blendomatic.dat.
struct VOK_Blend_Mode {
    uint8_t has_alpha[terrain_blend_tiles] = {};
    std::vector<uint32_t> coverage;               // per pixel index
    std::vector<uint8_t> alpha[terrain_blend_tiles]; // per pixel index, for tiles with has_alpha
};

class VOK_Terrain_Data {
  public:
    // Reads a file by its name ("TILEEDGE.DAT", ...); false when it cannot be had.
    using File_Reader = std::function<bool(const char* name, std::vector<uint8_t>& out)>;
    // The nine file names, in reading order.
    static const char* const file_names[9];

    // Reads the files in their order through `read`; what fails is logged once to `log` (when
    // given) and left empty. Returns how many of the nine were taken.
    int load(const File_Reader& read, std::string* log = nullptr);
    // Reads them from "DATA\" (read-only).
    int load_from_data_folder(std::string* log = nullptr);

    // Single files, checked whole; false (and nothing kept) when invalid. The edge pair are checked
    // together; the second group's readers rely on the earlier ones (filter and shading maps need
    // the templates, light and pattern maps the filter maps' pixel indices).
    bool set_edge_files(const std::vector<uint8_t>& tile_edge, const std::vector<uint8_t>& black_edge);
    bool set_inverse_maps(const std::vector<uint8_t>& bytes);
    bool set_templates(const std::vector<uint8_t>& bytes);
    bool set_filter_maps(const std::vector<uint8_t>& bytes);
    bool set_light_maps(const std::vector<uint8_t>& bytes);
    bool set_pattern_masks(const std::vector<uint8_t>& bytes);
    bool set_blend_modes(const std::vector<uint8_t>& bytes);
    bool set_loq_maps(const std::vector<uint8_t>& bytes);
    void clear();

    // ---- what the pass reads
    bool has_edges() const { return edges_; }
    // The whole second group was read: blending, shading and the scratch image may be used.
    bool has_blend_data() const { return blend_ready_; }
    // Span tables (row, first x, last x triples ended by a row of 255), or null for none.
    const uint8_t* normal_part(int slope, int edge_shape) const;
    const uint8_t* fog_part(int slope, int edge_shape) const;
    const uint8_t* black_part(int slope, int edge_shape) const;
    const uint8_t* inverse_map(int k) const; // 32768 bytes, or null
    const VOK_Tile_Template* tile_template(int slope) const;
    const VOK_Filter_Map* filter_map(int slope) const;
    const std::vector<uint8_t>* light_map(int index) const;
    const std::vector<uint8_t>* pattern_mask(int number) const;
    const VOK_Blend_Mode* blend_mode(int mode) const;
    const VOK_Loq_Map* loq_map(int slope) const;
    // Pixel indices the shading files cover (light maps and pattern masks hold at least this many).
    int shading_pixels() const { return shading_pixels_; }

  private:
    bool edges_ = false;
    bool blend_ready_ = false;
    std::vector<uint8_t> tile_edge_, black_edge_;
    // Offsets into the edge buffers; 0 = none.
    uint32_t normal_[terrain_slope_count][terrain_edge_shapes] = {};
    uint32_t fog_[terrain_slope_count][terrain_edge_shapes] = {};
    uint32_t black_[terrain_slope_count][terrain_edge_shapes] = {};
    std::vector<uint8_t> icm_;
    std::vector<VOK_Tile_Template> templates_;
    std::vector<VOK_Filter_Map> filters_;
    std::vector<std::vector<uint8_t>> lights_;
    std::vector<std::vector<uint8_t>> patterns_;
    std::vector<VOK_Blend_Mode> modes_;
    std::vector<VOK_Loq_Map> loqs_;
    int shading_pixels_ = 0;
    int edge_fault_ = 0; // which edge file the last check refused
};
