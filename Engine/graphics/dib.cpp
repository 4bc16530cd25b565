/*
 * Turns BMP data into 8-bit pictures, fits them to a palette and copies them between pixel
 * buffers, scaled, mirrored or with a key colour left out. load_dib hands a file's bytes to
 * read_dib, whose result keeps the file's row order; map_dib_to_palette then rewrites it in place,
 * and build_transparency_rows notes where the non-zero pixels lie. That record describes the
 * pixels as they were when it was built, so remapping has to come first. Both blits go through
 * prepare, which clips and checks the rectangles before a pixel is touched. Nothing is kept
 * between calls.
 */
#include "Engine/graphics/dib.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/file_bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Unpacks one run-length coded (RLE8) body into 8-bit rows of row_bytes, in file row order
// (bottom-up). Escapes: 0,0 end of line; 0,1 end of picture; 0,2,dx,dy move; 0,n n literal bytes
// padded to an even count; n,v a run. Everything is kept inside the picture; data that ends
// early leaves the rest 0.
void unpack_rle8(const uint8_t* p, size_t n, uint8_t* out, int width, int rows, int row_bytes) {
    size_t i = 0;
    int x = 0, y = 0;
    // At the right edge x stops at width and further pixels are dropped; a run never wraps into
    // the next row.
    auto put = [&](uint8_t v) {
        if (x < width && y < rows) out[static_cast<size_t>(y) * row_bytes + x] = v;
        if (x < width) ++x;
    };
    while (y < rows && i + 2 <= n) {
        const uint8_t a = p[i], b = p[i + 1];
        i += 2;
        if (a != 0) {
            for (int k = 0; k < a && x < width; ++k)
                put(b);
        } else if (b == 0) {
            x = 0;
            ++y;
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            if (i + 2 > n) break;
            // x is held at width, while y may jump past the last row, which simply ends the loop.
            x = std::min(x + p[i], width);
            y += p[i + 1];
            i += 2;
        } else {
            const size_t count = b;
            if (i + count > n) break;
            for (size_t k = 0; k < count; ++k)
                put(p[i + k]);
            // Skips the pad byte after an odd count: 3 literal bytes take up 4 in the data.
            i += count + (count & 1);
        }
    }
}

} // namespace

// Works in the order of the file: headers, checks, colour table, pixels. Every size is checked
// before it is used to allocate or to index, and the header is rewritten at the end to describe
// the unpacked result.
std::unique_ptr<VOK_DIB> read_dib(const uint8_t* data, size_t size) {
    if (!data) return nullptr;
    Byte_Reader r(data, size);
    bool file_header = false;
    uint32_t off_bits = 0;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        r.skip(2);
        r.u32(); // file size: not relied on
        r.u32();
        off_bits = r.u32();
        file_header = true;
    }
    // The header size counts from here, not from the start of the data, so the seek below works
    // with and without a file header.
    const size_t header_pos = r.position();
    const uint32_t hsize = r.u32();
    VOK_DIB_Header h;
    bool core = false;
    if (hsize == 12) {
        // The core header has no compression or colour count, so these keep their default of 0:
        // uncompressed, with a full colour table.
        core = true;
        h.width = r.u16();
        h.height = r.i16();
        h.planes = r.u16();
        h.bit_count = r.u16();
    } else if (hsize == 40 || hsize == 52 || hsize == 56 || hsize == 64 || hsize == 108 || hsize == 124) {
        h.width = r.i32();
        h.height = r.i32();
        h.planes = r.u16();
        h.bit_count = r.u16();
        h.compression = r.u32();
        h.size_image = r.u32();
        h.x_pels_per_meter = r.i32();
        h.y_pels_per_meter = r.i32();
        h.clr_used = r.u32();
        h.clr_important = r.u32();
        r.seek(header_pos + hsize); // later header versions: their extra fields are not needed
    } else {
        return nullptr;
    }
    if (!r.ok()) return nullptr;
    h.size = 40;

    const int bits = h.bit_count;
    if (bits != 1 && bits != 4 && bits != 8) return nullptr;
    const bool rle = h.compression == 1;
    if (!(h.compression == 0 || (rle && bits == 8))) return nullptr;
    // These limits come before the negation and the product below, so neither can overflow.
    if (h.width < 1 || h.width > dib_max_side || h.height == 0 || h.height < -dib_max_side ||
        h.height > dib_max_side)
        return nullptr;
    if (rle && h.height < 0) return nullptr; // run-length pictures are always stored bottom-up
    const int rows = h.height < 0 ? -h.height : h.height;
    // The side limit alone is not enough: 16384 by 16384 is 268 M pixels, four times what is
    // allowed.
    if (static_cast<int64_t>(h.width) * rows > dib_max_pixels) return nullptr;
    uint32_t colours = h.clr_used ? h.clr_used : (1u << bits);
    if (colours > 256) return nullptr;
    // Some writers leave colours-used at 0 with a shorter table; the pixel offset tells.
    const size_t table_pos = r.position();
    const size_t entry = core ? 3 : 4;
    // For example, an 8-bit picture with a 40-byte header has its table at 54; a pixel offset of
    // 118 leaves 64 bytes, so 16 colours are read instead of 256.
    if (h.clr_used == 0 && file_header && off_bits >= table_pos && (off_bits - table_pos) / entry < colours)
        colours = static_cast<uint32_t>((off_bits - table_pos) / entry);
    if (colours == 0) return nullptr;

    auto dib = std::make_unique<VOK_DIB>();
    dib->colours.resize(colours);
    for (RGBQUAD& c : dib->colours) {
        c.rgbBlue = r.u8();
        c.rgbGreen = r.u8();
        c.rgbRed = r.u8();
        c.rgbReserved = core ? 0 : r.u8();
    }
    if (!r.ok()) return nullptr;

    size_t pix = r.position();
    // Without a file header, or with an offset of 0, the pixels follow the colour table directly.
    // The check against size keeps the subtraction below from wrapping.
    if (file_header && off_bits != 0) {
        if (off_bits > size) return nullptr;
        pix = off_bits;
    }
    const size_t available = size - pix;
    const int row_bytes = (h.width + 3) & ~3;
    dib->bits.assign(static_cast<size_t>(row_bytes) * static_cast<size_t>(rows), 0);
    if (rle) {
        // The stated size is used only when it is smaller than what the data really holds.
        const size_t n = h.size_image && h.size_image < available ? h.size_image : available;
        unpack_rle8(data + pix, n, dib->bits.data(), h.width, rows, row_bytes);
    } else {
        // Rows in the file are padded to whole 32-bit units: 33 pixels of 1 bit need 2 units, so 8
        // bytes, although the unpacked row takes 36.
        const size_t stride = ((static_cast<size_t>(bits) * h.width + 31) / 32) * 4;
        if (stride * static_cast<size_t>(rows) > available) return nullptr;
        for (int y = 0; y < rows; ++y) {
            // Rows are copied in file order without flipping, so the sign of the height still
            // tells the direction.
            const uint8_t* s = data + pix + static_cast<size_t>(y) * stride;
            uint8_t* d = dib->bits.data() + static_cast<size_t>(y) * row_bytes;
            if (bits == 8) {
                std::memcpy(d, s, static_cast<size_t>(h.width));
            } else if (bits == 4) {
                // The high four bits are the left pixel of each pair.
                for (int x = 0; x < h.width; ++x)
                    d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
            } else {
                // The top bit is the leftmost pixel: x = 0 shifts by 7, x = 7 by 0.
                for (int x = 0; x < h.width; ++x)
                    d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
            }
        }
    }
    h.bit_count = 8;
    h.compression = 0;
    h.size_image = static_cast<uint32_t>(dib->bits.size());
    h.clr_used = colours;
    if (h.clr_important == 0 || h.clr_important > colours) h.clr_important = colours;
    dib->header = h;
    return dib;
}

std::unique_ptr<VOK_DIB> load_dib(const char* name) {
    std::vector<uint8_t> bytes;
    // The file size can never exceed a picture of the largest size with its headers by much;
    // the cap keeps a damaged name from reading something huge.
    if (!read_file_bytes(name, bytes, size_t(1) << 28))
        return nullptr; // no bitmap resources are built into the program
    // The picture gets its own copies of colours and pixels, so the file's bytes can go when this
    // returns.
    return read_dib(bytes.data(), bytes.size());
}

// Works through a lookup table from old index to new. The table is made from the old colours, so
// the colour table may be replaced only after the pixels have been rewritten.
void map_dib_to_palette(VOK_DIB& dib, HPALETTE palette, int transparency, int key_is_zero) {
    const int pal_size = plat_palette_size(palette);
    if (pal_size <= 0 || dib.bits.empty()) return;
    const int rows = dib.rows();
    const int rb = dib.row_bytes();
    int key = 0;
    int replacement = 0;
    if (transparency) {
        // Reads the first pixel of the last row in memory. This must happen before the remap, as
        // the key is an index into the old colour table.
        key = key_is_zero ? 0 : dib.bits[static_cast<size_t>(rows - 1) * rb];
        // A colour near entry 0's whose nearest palette index is not 0: opaque pixels must not
        // turn transparent.
        const RGBQUAD base = dib.colours.empty() ? RGBQUAD{0, 0, 0, 0} : dib.colours[0];
        // Tries lighter shades first, then darker, moving all three channels by 1 at a time. From
        // a grey of 250 it tries 251 to 255, then 249 downwards, and stops at the first shade
        // whose nearest index isn't 0.
        for (int dir : {1, -1}) {
            int c[3] = {base.rgbRed, base.rgbGreen, base.rgbBlue};
            bool found = false;
            for (;;) {
                c[0] += dir;
                c[1] += dir;
                c[2] += dir;
                if (c[0] < 0 || c[0] > 255 || c[1] < 0 || c[1] > 255 || c[2] < 0 || c[2] > 255) break;
                replacement = plat_get_nearest_palette_index(palette, RGB(c[0], c[1], c[2]));
                if (replacement != 0) {
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
    }
    // Starts at 0 so that pixel values beyond a short colour table become index 0.
    uint8_t map[256] = {};
    for (size_t i = 0; i < dib.colours.size(); ++i) {
        const RGBQUAD& c = dib.colours[i];
        int m = plat_get_nearest_palette_index(palette, RGB(c.rgbRed, c.rgbGreen, c.rgbBlue));
        if (transparency) {
            // The key goes to 0 whatever its nearest palette colour is.
            if (static_cast<int>(i) == key)
                m = 0;
            else if (m == 0)
                m = replacement;
        }
        map[i] = static_cast<uint8_t>(m);
    }
    for (uint8_t& p : dib.bits)
        p = map[p];
    std::vector<PALETTEENTRY> e(static_cast<size_t>(pal_size));
    plat_get_palette_entries(palette, 0, pal_size, e.data());
    dib.colours.resize(static_cast<size_t>(pal_size));
    for (int i = 0; i < pal_size; ++i)
        dib.colours[static_cast<size_t>(i)] =
            RGBQUAD{e[static_cast<size_t>(i)].peBlue, e[static_cast<size_t>(i)].peGreen,
                    e[static_cast<size_t>(i)].peRed, 0};
    dib.header.clr_used = static_cast<uint32_t>(pal_size);
    dib.header.clr_important = static_cast<uint32_t>(pal_size);
}

// Scans each row once for its first and last non-zero pixel and their number. Index 0 is what
// counts as transparent here.
int build_transparency_rows(const VOK_DIB_Header& header, VOK_Transparency& record, const uint8_t* pixels) {
    const int w = header.width;
    const int rows = header.height < 0 ? -header.height : header.height;
    const int rb = (w + 3) & ~3;
    // Each row starts out marked empty, with last_x before first_x, so rows without an opaque
    // pixel need no further work.
    record.rows.assign(static_cast<size_t>(std::max(rows, 0)), VOK_Transparency_Row{1, 0, 0, -1});
    record.has_transparent = 0;
    if (!pixels || w <= 0) return 0;
    for (int y = 0; y < rows; ++y) {
        // Record rows count from the top, so in a bottom-up picture of 10 rows record row 0 is
        // read from memory row 9.
        const int mem = header.height < 0 ? y : rows - 1 - y;
        const uint8_t* p = pixels + static_cast<size_t>(mem) * rb;
        int first = -1, last = -1, opaque = 0;
        for (int x = 0; x < w; ++x) {
            if (p[x]) {
                if (first < 0) first = x;
                last = x;
                ++opaque;
            }
        }
        VOK_Transparency_Row& row = record.rows[static_cast<size_t>(y)];
        // Must come before the skip of empty rows, because a row with no opaque pixel also makes
        // the picture transparent.
        if (opaque < w) record.has_transparent = 1;
        if (first < 0) continue;
        // Contiguous means no gap between the ends: first 3, last 7 and 5 opaque pixels qualify, 4
        // opaque pixels mean a hole.
        row = VOK_Transparency_Row{0, opaque == last - first + 1, first, last};
    }
    if (!record.has_transparent) record.rows.clear();
    return record.has_transparent;
}

// Cuts the destination at each of the four edges and takes the matching share off the source, so
// the visible part keeps its scale. The arguments are written only at the end, so a return of 0
// leaves them as they were.
int clip_blit(const VOK_DIB_Header& dst, const RECT* clip, int& dx, int& dy, int& dw, int& dh, int& sx,
              int& sy, int& sw, int& sh, int mirror_x, int mirror_y) {
    // In 64 bits throughout: callers pass rectangles of any size, and sums such as dx + dw or
    // clip->right + 1 must not wrap.
    int64_t L, T, R, B;
    if (clip) {
        L = clip->left;
        T = clip->top;
        // The clip rectangle includes its right and bottom edges, while R and B lie one past the
        // end: a right edge of 639 gives 640.
        R = static_cast<int64_t>(clip->right) + 1;
        B = static_cast<int64_t>(clip->bottom) + 1;
    } else {
        L = 0;
        T = 0;
        R = dst.width;
        B = dst.height < 0 ? -static_cast<int64_t>(dst.height) : dst.height;
    }
    // Has to precede the divisions by w and h.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
    int64_t x = dx, y = dy, w = dw, h = dh, u = sx, v = sy, uw = sw, vh = sh;
    if (x >= R || y >= B || x + w <= L || y + h <= T) return 0;
    // Source pixels per destination pixel in 1/256 steps: 50 source columns over 100 destination
    // ones give 128.
    const int64_t scale_x = uw * 256 / w;
    const int64_t scale_y = vh * 256 / h;
    // The source columns or rows behind c cut destination ones (c < w, so this stays small).
    auto src_cut = [](int64_t c, int64_t scale) { return c * 256 * scale / 65536; };
    // With dx = -10, dw = 100, sw = 50 and L = 0, 10 destination columns go and s is 5, leaving w
    // = 90 and uw = 45. Unmirrored, the source start moves on by 5; mirrored, the left edge shows
    // the source's right end, so only the width shrinks.
    if (x < L) {
        const int64_t c = L - x;
        const int64_t s = src_cut(c, scale_x);
        if (!mirror_x) u += s;
        uw -= s;
        x = L;
        w -= c;
    }
    if (y < T) {
        const int64_t c = T - y;
        const int64_t s = src_cut(c, scale_y);
        if (!mirror_y) v += s;
        vh -= s;
        y = T;
        h -= c;
    }
    // The reverse of the left edge: here it is the mirrored copy that loses the start of the
    // source.
    if (x + w > R) {
        const int64_t c = x + w - R;
        const int64_t s = src_cut(c, scale_x);
        if (mirror_x) u += s;
        uw -= s;
        w -= c;
    }
    if (y + h > B) {
        const int64_t c = y + h - B;
        const int64_t s = src_cut(c, scale_y);
        if (mirror_y) v += s;
        vh -= s;
        h -= c;
    }
    if (w <= 0 || h <= 0 || uw <= 0 || vh <= 0) return 0;
    // Every value shrank towards the visible part except the source origin, which can pass INT_MAX
    // only for a source no picture has.
    if (u > INT32_MAX || v > INT32_MAX) return 0;
    dx = static_cast<int>(x);
    dy = static_cast<int>(y);
    dw = static_cast<int>(w);
    dh = static_cast<int>(h);
    sx = static_cast<int>(u);
    sy = static_cast<int>(v);
    sw = static_cast<int>(uw);
    sh = static_cast<int>(vh);
    return 1;
}

namespace {

// Lets the copy loops count rows from the top in both pictures; dst_row and src_row turn that into
// a memory address for either row order.
struct Blit {
    uint8_t* dst_pixels;
    int dst_stride, dst_rows;
    bool dst_top_down;
    const uint8_t* src_pixels;
    int src_stride, src_rows;
    bool src_top_down;
    uint8_t* dst_row(int y) const {
        return dst_pixels + static_cast<size_t>(dst_top_down ? y : dst_rows - 1 - y) * dst_stride;
    }
    const uint8_t* src_row(int y) const {
        return src_pixels + static_cast<size_t>(src_top_down ? y : src_rows - 1 - y) * src_stride;
    }
};

// Clips and checks both rectangles; false when nothing is to be drawn.
bool prepare(const VOK_DIB_Header& dst, uint8_t* dst_pixels, const RECT* clip, int& dx, int& dy, int& dw,
             int& dh, const VOK_DIB_Header& src, const uint8_t* src_pixels, int& sx, int& sy, int& sw,
             int& sh, int clip_flag, int mirror_x, int mirror_y, Blit& b) {
    if (!dst_pixels || !src_pixels) return false;
    // The caller's rectangle may reach outside the picture, so clipping to it doesn't replace the
    // clip to the whole destination that follows.
    if (clip_flag && clip && !clip_blit(dst, clip, dx, dy, dw, dh, sx, sy, sw, sh, mirror_x, mirror_y))
        return false;
    // Whatever the caller asked, the copy stays inside the destination.
    if (!clip_blit(dst, nullptr, dx, dy, dw, dh, sx, sy, sw, sh, mirror_x, mirror_y)) return false;
    const int src_rows = src.height < 0 ? -src.height : src.height;
    // The source is checked, not clipped: a rectangle that still leaves the picture after clipping
    // draws nothing at all.
    if (sx < 0 || sy < 0 || static_cast<int64_t>(sx) + sw > src.width ||
        static_cast<int64_t>(sy) + sh > src_rows)
        return false;
    b.dst_pixels = dst_pixels;
    b.dst_stride = (dst.width + 3) & ~3;
    b.dst_rows = dst.height < 0 ? -dst.height : dst.height;
    b.dst_top_down = dst.height < 0;
    b.src_pixels = src_pixels;
    b.src_stride = (src.width + 3) & ~3;
    b.src_rows = src_rows;
    b.src_top_down = src.height < 0;
    return true;
}

// Works out the source column of each destination column once, for use in every row. Two source
// columns over four give a step of 128 and offsets 0, 0, 1, 1; mirrored they count back from the
// right end. The step rounds down, so an offset stays below sw.
void build_columns(std::vector<int>& cols, int sx, int sw, int dw, int mirror_x) {
    cols.resize(static_cast<size_t>(dw));
    const int64_t step = static_cast<int64_t>(sw) * 256 / dw;
    for (int j = 0; j < dw; ++j) {
        const int off = static_cast<int>((j * step) >> 8);
        cols[static_cast<size_t>(j)] = mirror_x ? sx + sw - 1 - off : sx + off;
    }
}

// The same stepping for rows: 4 source rows over 2 give a step of 512, so k = 1 takes the row at
// offset 2.
int source_row(int k, int sy, int sh, int dh, int mirror_y) {
    const int off = static_cast<int>((static_cast<int64_t>(k) * (static_cast<int64_t>(sh) * 256 / dh)) >> 8);
    return mirror_y ? sy + sh - 1 - off : sy + off;
}

} // namespace

void blit_dib(const VOK_DIB_Header& dst, uint8_t* dst_pixels, const RECT* clip, int dx, int dy, int dw,
              int dh, const VOK_DIB_Header& src, const uint8_t* src_pixels, int sx, int sy, int sw, int sh,
              int clip_flag, int mirror_x, int mirror_y) {
    Blit b;
    if (!prepare(dst, dst_pixels, clip, dx, dy, dw, dh, src, src_pixels, sx, sy, sw, sh, clip_flag, mirror_x,
                 mirror_y, b))
        return;
    // Vertical mirroring only changes which row is taken, so whole rows can still be copied;
    // horizontal mirroring needs the column table. As memcpy is used, source and destination rows
    // must not overlap.
    if (sw == dw && sh == dh && !mirror_x) {
        for (int k = 0; k < dh; ++k)
            std::memcpy(b.dst_row(dy + k) + dx, b.src_row(mirror_y ? sy + sh - 1 - k : sy + k) + sx,
                        static_cast<size_t>(dw));
        return;
    }
    std::vector<int> cols;
    build_columns(cols, sx, sw, dw, mirror_x);
    for (int k = 0; k < dh; ++k) {
        const uint8_t* s = b.src_row(source_row(k, sy, sh, dh, mirror_y));
        uint8_t* d = b.dst_row(dy + k) + dx;
        for (int j = 0; j < dw; ++j)
            d[j] = s[cols[static_cast<size_t>(j)]];
    }
}

void blit_dib_keyed(const VOK_DIB_Header& dst, uint8_t* dst_pixels, const RECT* clip, int dx, int dy, int dw,
                    int dh, const VOK_DIB_Header& src, const uint8_t* src_pixels, int sx, int sy, int sw,
                    int sh, int clip_flag, int mirror_x, int mirror_y, const VOK_Transparency* record,
                    int key) {
    // Such a record holds no rows, and the plain copy needs no test per pixel.
    if (record && !record->has_transparent) {
        blit_dib(dst, dst_pixels, clip, dx, dy, dw, dh, src, src_pixels, sx, sy, sw, sh, clip_flag, mirror_x,
                 mirror_y);
        return;
    }
    Blit b;
    if (!prepare(dst, dst_pixels, clip, dx, dy, dw, dh, src, src_pixels, sx, sy, sw, sh, clip_flag, mirror_x,
                 mirror_y, b))
        return;
    const int src_rows = b.src_rows;
    // The extents are unmirrored source columns, so they don't serve a mirrored copy. The row
    // count must match because the record is indexed by source row; otherwise every pixel is
    // tested against the key.
    const bool use_rows = record && !mirror_x && record->rows.size() == static_cast<size_t>(src_rows);
    const uint8_t k8 = static_cast<uint8_t>(key);
    if (sw == dw && sh == dh && !mirror_x) {
        for (int k = 0; k < dh; ++k) {
            const int srow = mirror_y ? sy + sh - 1 - k : sy + k;
            const uint8_t* s = b.src_row(srow);
            uint8_t* d = b.dst_row(dy + k) + dx;
            // from and to are source columns, both inclusive. With sx = 10, sw = 20 and opaque
            // columns 15 to 40 they become 15 and 29, so 15 bytes land 5 pixels into the
            // destination row.
            int from = sx, to = sx + sw - 1;
            if (use_rows) {
                const VOK_Transparency_Row& row = record->rows[static_cast<size_t>(srow)];
                if (row.empty) continue;
                from = std::max(from, static_cast<int>(row.first_x));
                to = std::min(to, static_cast<int>(row.last_x));
                // The record only vouches for the absence of zeros, so any other key needs the
                // test per pixel. If the opaque part lies outside the copied columns, to is less
                // than from and nothing is copied.
                if (row.contiguous && key == 0) {
                    if (to >= from)
                        std::memcpy(d + (from - sx), s + from, static_cast<size_t>(to - from + 1));
                    continue;
                }
            }
            for (int x = from; x <= to; ++x)
                if (s[x] != k8) d[x - sx] = s[x];
        }
        return;
    }
    std::vector<int> cols;
    build_columns(cols, sx, sw, dw, mirror_x);
    for (int k = 0; k < dh; ++k) {
        const int srow = source_row(k, sy, sh, dh, mirror_y);
        // Only the empty flag helps here, since the columns come from the scaled table.
        if (use_rows && record->rows[static_cast<size_t>(srow)].empty) continue;
        const uint8_t* s = b.src_row(srow);
        uint8_t* d = b.dst_row(dy + k) + dx;
        for (int j = 0; j < dw; ++j) {
            const uint8_t v = s[cols[static_cast<size_t>(j)]];
            // Scaling picks single source pixels and never mixes them, so comparing with the key
            // stays exact.
            if (v != k8) d[j] = v;
        }
    }
}
