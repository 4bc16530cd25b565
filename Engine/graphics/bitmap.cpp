/*
 * Fills a picture from a BMP resource, a file or a saved record, writes it back as a record, draws
 * it, and separately saves draw areas as BMP files. Both ways in end with pixels in dib and, when
 * asked for, a transparency record built from those same pixels, which draw then uses to choose
 * the keyed blit. read_record and write_record share one byte layout and must change together.
 * take_snapshot uses no picture object: it builds its own headers and copies rows from the area
 * while it holds the lock.
 */
#include "Engine/graphics/bitmap.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

VOK_Bitmap::VOK_Bitmap(const char* file_name, int resource_id, int transparency_flag, HPALETTE palette,
                       int key_is_zero) {
    std::unique_ptr<VOK_DIB> d;
    if (resource_id != -1) d = load_dib_resource(resource_id);
    if (!d) d = load_dib(file_name);
    if (!d) return; // an empty picture: kind 0, no pixels
    // Mapping rewrites the pixel indices, so it has to come before take, which scans them for
    // transparent ones.
    if (palette) map_dib_to_palette(*d, palette, transparency_flag, key_is_zero);
    kind = kind_loaded;
    take(std::move(d), transparency_flag);
}

VOK_Bitmap::~VOK_Bitmap() = default;

void VOK_Bitmap::take(std::unique_ptr<VOK_DIB> d, int transparency_flag) {
    dib = std::move(d);
    width = dib->header.width;
    height = dib->rows();
    // The sign of the header's height carries the row order: negative means the top row is stored
    // first.
    row_order = dib->header.height < 0 ? 1 : -1;
    if (transparency_flag) {
        transparency = std::make_unique<VOK_Transparency>();
        build_transparency_rows(dib->header, *transparency, dib->bits.data());
    }
}

std::unique_ptr<VOK_Bitmap> VOK_Bitmap::read_record(const std::function<bool(void*, size_t)>& read,
                                                    int transparency_flag) {
    std::unique_ptr<VOK_Bitmap> bmp(new VOK_Bitmap);
    uint8_t head[14];
    // The 14 bytes are three 32-bit fields and one 16-bit field.
    if (!read(head, sizeof head)) return bmp;
    Byte_Reader r(head, sizeof head);
    const int32_t kind = r.i32();
    const int32_t w = r.i32();
    const int32_t h = r.i32();
    const int16_t order = r.i16();
    // Any nonzero kind becomes kind_from_stream, so a picture saved as kind 1 comes back as kind
    // 2.
    bmp->kind = kind ? kind_from_stream : kind_empty;
    bmp->width = w;
    bmp->height = h;
    bmp->row_order = order;
    // No header or pixels follow such sizes. The sizes stay as they were read, even when negative.
    if (w <= 0 || h <= 0) return bmp;

    // Undoes the fields set above so that the caller gets a plain empty picture. The move is
    // needed because bmp belongs to the enclosing function, and it leaves bmp null, so each use
    // must return at once.
    auto fail = [&bmp]() {
        bmp->kind = kind_empty;
        bmp->width = bmp->height = 0;
        bmp->row_order = 1;
        bmp->dib.reset();
        return std::move(bmp);
    };
    // The product is taken in 64 bits so that it cannot wrap round to a small number.
    if (w > dib_max_side || h > dib_max_side || static_cast<int64_t>(w) * h > dib_max_pixels) return fail();
    std::vector<uint8_t> info(dib_info_bytes);
    if (!read(info.data(), info.size())) return fail();
    Byte_Reader hr(info.data(), info.size());
    auto dib = std::make_unique<VOK_DIB>();
    VOK_DIB_Header& dh = dib->header;
    dh.size = hr.u32();
    dh.width = hr.i32();
    dh.height = hr.i32();
    dh.planes = hr.u16();
    dh.bit_count = hr.u16();
    dh.compression = hr.u32();
    dh.size_image = hr.u32();
    dh.x_pels_per_meter = hr.i32();
    dh.y_pels_per_meter = hr.i32();
    dh.clr_used = hr.u32();
    dh.clr_important = hr.u32();
    // The header must describe the pixels that follow, or drawing would read past them.
    if (dh.width != w || (dh.height != h && dh.height != -h) || dh.bit_count != 8 || dh.compression != 0)
        return fail();
    // The record holds 256 entries whatever clr_used says; with the 40-byte header they make 1064
    // bytes.
    dib->colours.resize(256);
    for (RGBQUAD& c : dib->colours) {
        c.rgbBlue = hr.u8();
        c.rgbGreen = hr.u8();
        c.rgbRed = hr.u8();
        c.rgbReserved = hr.u8();
    }
    // Rows are padded to 4 bytes: a 3x2 picture has 2 rows of 4, so 8 bytes.
    const size_t total = static_cast<size_t>((w + 3) & ~3) * static_cast<size_t>(h);
    // Grow as the data arrives: a damaged size cannot make us allocate what the stream lacks.
    constexpr size_t piece = size_t(1) << 20;
    while (dib->bits.size() < total) {
        const size_t have = dib->bits.size();
        const size_t n = std::min(piece, total - have);
        dib->bits.resize(have + n);
        if (!read(dib->bits.data() + have, n)) return fail();
    }
    // Attached only once all the pixels have arrived; from here on the local dib is null.
    bmp->dib = std::move(dib);
    if (transparency_flag) {
        bmp->transparency = std::make_unique<VOK_Transparency>();
        build_transparency_rows(bmp->dib->header, *bmp->transparency, bmp->dib->bits.data());
    }
    return bmp;
}

void VOK_Bitmap::write_record(const std::function<void(const void*, size_t)>& write) const {
    Byte_Writer out;
    out.i32(kind);
    out.i32(width);
    out.i32(height);
    out.i16(static_cast<int16_t>(row_order));
    if (width > 0 && height > 0) {
        // Without a DIB a default header still fills the space, so the record keeps the length its
        // width and height call for.
        VOK_DIB_Header h = dib ? dib->header : VOK_DIB_Header{};
        out.u32(h.size);
        out.i32(h.width);
        out.i32(h.height);
        out.u16(h.planes);
        out.u16(h.bit_count);
        out.u32(h.compression);
        out.u32(h.size_image);
        out.i32(h.x_pels_per_meter);
        out.i32(h.y_pels_per_meter);
        out.u32(h.clr_used);
        out.u32(h.clr_important);
        // Shorter colour tables are filled up with black: 8 colours are followed by 248 zero
        // entries.
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD c = dib && i < static_cast<int>(dib->colours.size())
                                  ? dib->colours[static_cast<size_t>(i)]
                                  : RGBQUAD{0, 0, 0, 0};
            out.u8(c.rgbBlue);
            out.u8(c.rgbGreen);
            out.u8(c.rgbRed);
            out.u8(c.rgbReserved);
        }
        const size_t total = static_cast<size_t>(row_bytes()) * static_cast<size_t>(height);
        write(out.data().data(), out.size());
        if (dib && dib->bits.size() >= total) {
            write(dib->bits.data(), total);
        } else {
            std::vector<uint8_t> zeros(total, 0);
            write(zeros.data(), zeros.size());
        }
        return;
    }
    // With a width or height of 0 or less the record is the 14-byte head alone, which is where
    // read_record stops too.
    write(out.data().data(), out.size());
}

void VOK_Bitmap::draw(VOK_Draw_Area* area, int x, int y, int mirror_x, int mirror_y) const {
    // The area is not locked here; the caller must hold the lock, or there are no pixels to draw
    // into.
    if (!area || !area->pixels || !dib || dib->bits.empty()) return;
    if (transparency)
        blit_dib_keyed(area->bitmap_info.header, area->pixels, &area->clip_rect, x, y, width, height,
                       dib->header, dib->bits.data(), 0, 0, width, height, 1, mirror_x, mirror_y,
                       transparency.get(), 0);
    else
        blit_dib(area->bitmap_info.header, area->pixels, &area->clip_rect, x, y, width, height, dib->header,
                 dib->bits.data(), 0, 0, width, height, 1, mirror_x, mirror_y);
}

// ---------------------------------------------------------------- snapshots

int take_snapshot(VOK_Draw_Area* area, const char* file_name) {
    if (!area || !file_name || !*file_name) return 0;
    const int w = std::max(area->width, 0), h = std::max(area->height, 0);
    // Rounds up to a multiple of 4: a width of 802 gives rows of 804 bytes.
    const uint32_t row_bytes = static_cast<uint32_t>((w + 3) & ~3);
    Byte_Writer head;
    head.u8('B');
    head.u8('M');
    // 1078 is 14 bytes of file header, 40 of info header and 256 colours of 4 bytes; the pixels
    // start there.
    head.u32(1078 + row_bytes * static_cast<uint32_t>(h));
    head.u32(0);
    head.u32(1078);
    head.u32(40);
    // The padded width is stored as the picture's width, so the padding reads back as extra
    // columns of index 0.
    head.u32(row_bytes);
    head.i32(h);
    head.u16(1);
    head.u16(8);
    head.zeros(24);
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY e = area->system ? area->system->palette_entries[i] : PALETTEENTRY{0, 0, 0, 0};
        head.u8(e.peBlue);
        head.u8(e.peGreen);
        head.u8(e.peRed);
        head.u8(0);
    }

    // Written beside the old file and put in its place only when whole.
    const int fd = plat_replace_begin(plat_path(file_name).c_str());
    if (fd < 0) return 0;
    bool ok = plat_file_write(fd, head.data().data(), head.size());
    if (ok) {
        if (area->lock("take_snapshot", 1)) {
            // Only the first w bytes are overwritten for each row, so the padding stays 0.
            std::vector<uint8_t> row(row_bytes, 0);
            // The positive height in the header promises bottom-up rows, so the last row goes
            // first. A failed write ends the loop, and the unlock below still runs.
            for (int y = h - 1; y >= 0 && ok; --y) {
                std::memcpy(row.data(), area->active_rows[y], static_cast<size_t>(w));
                ok = plat_file_write(fd, row.data(), row.size());
            }
            area->unlock("take_snapshot");
        } else {
            ok = false; // a file of headers alone is no snapshot
        }
    }
    if (!ok) {
        plat_replace_abort(fd);
        return 0;
    }
    return plat_replace_commit(fd) ? 1 : 0;
}
