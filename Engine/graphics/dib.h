#pragma once
// Device-independent bitmaps in memory: the header fields of a BMP's info header, the colour table
// (blue, green, red, reserved per entry) and the pixel rows, each padded to a multiple of 4 bytes.
// Rows run bottom-up when the height is positive and top-down when it is negative.
//
// Files are read and written field by field (dib.cpp, bitmap.cpp); these structures are never
// copied to or from a file as a whole.
#include "Platform/display.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct RGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct VOK_DIB_Header {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bit_count = 8;
    uint32_t compression = 0;
    uint32_t size_image = 0;
    int32_t x_pels_per_meter = 0;
    int32_t y_pels_per_meter = 0;
    uint32_t clr_used = 0;
    uint32_t clr_important = 0;
};
inline constexpr size_t dib_header_bytes = 40;
inline constexpr size_t dib_info_bytes = 40 + 256 * 4; // header and a 256-entry colour table: 1064

// The header and colour table a draw area describes itself with (width = pitch, height = -rows).
struct VOK_Bitmap_Info {
    VOK_DIB_Header header;
    RGBQUAD colours[256] = {};
};

// A packed DIB: header, colour table and pixels. After load_dib the pixels are always 8 bits per
// pixel, uncompressed, rows of (width + 3) & ~3 bytes in the header's row order.
struct VOK_DIB {
    VOK_DIB_Header header;
    std::vector<RGBQUAD> colours;
    std::vector<uint8_t> bits;

    int row_bytes() const { return (header.width + 3) & ~3; }
    int rows() const { return header.height < 0 ? -header.height : header.height; }
};

// Per-row extents of the opaque (non-zero) pixels, rows counted from the top of the picture.
struct VOK_Transparency_Row {
    int32_t empty;
    int32_t contiguous;
    int32_t first_x;
    int32_t last_x;
};
struct VOK_Transparency {
    int32_t has_transparent = 0;
    int32_t reserved[4] = {};
    std::vector<VOK_Transparency_Row> rows; // empty when the picture has no transparent pixel
};

// The largest picture a BMP may describe: 16384 on a side and 64 M pixels in all.
inline constexpr int dib_max_side = 16384;
inline constexpr int64_t dib_max_pixels = 64ll * 1024 * 1024;

// Reads a BMP held in memory (with or without its 14-byte file header; OS/2 core headers too):
// 1, 4 and 8 bits per pixel uncompressed and 8-bit run-length (RLE8), unpacked to 8-bit rows.
// Null for anything malformed, truncated, unsupported or too large.
std::unique_ptr<VOK_DIB> read_dib(const uint8_t* data, size_t size);
// Reads a BMP file by its Windows-style path; null when it cannot be read (see read_dib).
std::unique_ptr<VOK_DIB> load_dib(const char* name);
inline void free_dib(std::unique_ptr<VOK_DIB>& dib) {
    dib.reset();
}

// Rewrites the pixels as indices of the palette and the colour table as the palette. With
// transparency the key colour (index 0 with key_is_zero, else the top-left pixel of a bottom-up
// picture) maps to 0 and every other colour whose nearest index is 0 maps to a replacement.
void map_dib_to_palette(VOK_DIB& dib, HPALETTE palette, int transparency, int key_is_zero);
// Fills the record from 8-bit pixels (rows of row_bytes, in the header's order); returns its flag.
int build_transparency_rows(const VOK_DIB_Header& header, VOK_Transparency& record, const uint8_t* pixels);

// Clips a scaled copy of a source rectangle to the destination (the clip rectangle, inclusive, or
// the destination's whole size); 1 when something stays visible.
int clip_blit(const VOK_DIB_Header& dst, const RECT* clip, int& dx, int& dy, int& dw, int& dh, int& sx,
              int& sy, int& sw, int& sh, int mirror_x, int mirror_y);
// Scaled copy of 8-bit pixels. Destination rows are (dst width + 3) & ~3 bytes apart, source rows
// (src width + 3) & ~3; each runs top-down when its header height is negative.
void blit_dib(const VOK_DIB_Header& dst, uint8_t* dst_pixels, const RECT* clip, int dx, int dy, int dw,
              int dh, const VOK_DIB_Header& src, const uint8_t* src_pixels, int sx, int sy, int sw, int sh,
              int clip_flag, int mirror_x, int mirror_y);
// The same, leaving the destination alone where the source holds the key index; the record's row
// extents let it skip empty rows and margins.
void blit_dib_keyed(const VOK_DIB_Header& dst, uint8_t* dst_pixels, const RECT* clip, int dx, int dy, int dw,
                    int dh, const VOK_DIB_Header& src, const uint8_t* src_pixels, int sx, int sy, int sw,
                    int sh, int clip_flag, int mirror_x, int mirror_y, const VOK_Transparency* record,
                    int key);
// Reads a BMP held as a 'bina' resource of the open archives; null when there is none.
std::unique_ptr<VOK_DIB> load_dib_resource(int resource_id);
