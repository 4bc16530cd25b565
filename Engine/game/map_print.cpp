/*
 * Writes a picture of the whole map as an 8-bit BMP file, a small piece with each call of step()
 * so that the caller keeps running between pieces. A request is followed by creating the file with
 * its header, filling the pixels with zeros, drawing the map view by view into its place in the
 * file, adding the corner logos and closing. The picture is never held in memory: pieces go to
 * computed file offsets. Drawing borrows the player's view position, which is put back after each
 * piece. A failure parks the print in the stopped state until it is cancelled, which deletes the
 * file.
 */
#include "Engine/game/map_print.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/game/screenshot.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/dib.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/map/map.h"
#include "Engine/view/view.h"
#include "Engine/world/player.h"
#include "Platform/file.h"
#include "Platform/paths.h"
#include "Platform/system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Needs b above 0. Integer division cuts toward zero, so the signs are handled apart: 7 by 3 gives
// 9 / 3 = 3, and -7 by 3 gives -(7 / 3) = -2.
int ceil_div(int a, int b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The counterpart, rounding down on both sides of zero: -7 by 3 gives -((7 + 2) / 3) = -3, where
// plain division would give -2.
int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// An open file here means the print did not finish, so it is dropped and deleted. The view and the
// player are still used on this path and must outlive the print.
VOK_Map_Print::~VOK_Map_Print() {
    if (fd_ >= 0) end(true);
}

// Does nothing unless idle, so a stopped print has to be cancelled before a new one starts. A null
// rgb keeps the palette of the print before. The file work begins with later calls of step().
void VOK_Map_Print::request(view* v, const std::string& folder, int s, const uint8_t* rgb, bool logos) {
    if (state != idle) return;
    view_ = v;
    player_ = v ? v->player : nullptr;
    folder_ = folder;
    // A scale below 1 would divide by zero.
    scale = std::max(1, s);
    if (rgb) std::memcpy(rgb_, rgb, sizeof rgb_);
    logos_ = logos;
    abort_request = 0;
    disk_full = 0;
    error_string = 0;
    percent = 0;
    finished_path.clear();
    state = requested;
}

// Returns 0 when there was nothing to do and 1 otherwise, including the call that ends the print.
// An abort is looked at before the state, so it also clears a stopped print.
int VOK_Map_Print::step() {
    if (state == idle) return 0;
    if (abort_request) {
        cancel();
        return 1;
    }
    // The print needs its view, the view's world and map, and the same player throughout.
    if (!view_ || !view_->world || !view_->map || !player_ || view_->player != player_) {
        cancel();
        return 1;
    }
    switch (state) {
    case stopped:
        return 1;
    case requested:
        state = make_file;
        return 1;
    case make_file:
        // On failure create() has already set the stopped state, so the state must not be touched
        // here.
        if (create()) state = fill_file;
        return 1;
    case fill_file:
        if (fill() && remaining_ == 0) {
            zeros_.clear();
            zeros_.shrink_to_fit();
            state = render;
        }
        return 1;
    case render:
        render_part();
        return 1;
    case logos:
        if (logos_) draw_logos();
        // Drawing a logo can fail and set stopped; without this check the failure would be
        // overwritten and the file kept as finished.
        if (state == logos) state = finish;
        return 1;
    case finish:
        end(false);
        return 1;
    default:
        cancel();
        return 1;
    }
}

void VOK_Map_Print::cancel() {
    if (state != idle) end(true);
}

// Leaves the file open and undeleted; that happens in end() once the print is cancelled. Until
// then the error string stays readable.
void VOK_Map_Print::fail(int string_id) {
    error_string = string_id;
    state = stopped;
}

bool VOK_Map_Print::write_at(int64_t offset, const uint8_t* data, size_t n) {
    return fd_ >= 0 && plat_file_seek(fd_, offset, 0) == offset && plat_file_write(fd_, data, n);
}

bool VOK_Map_Print::read_at(int64_t offset, uint8_t* data, size_t n) {
    return fd_ >= 0 && plat_file_read_at(fd_, data, n, uint64_t(offset)) == int64_t(n);
}

bool VOK_Map_Print::create() {
    const VOK_Map& map = *view_->map;
    const int tw = std::max<int>(view_->tile_width, 1), th = std::max<int>(view_->tile_height, 1);
    map_pixel_width_ = tw * map.width + 1;
    map_pixel_height_ = th * map.height;
    allowance_ = th * 8 + 200;
    // Rows of a BMP are padded to 4 bytes, and at one byte a pixel a width divisible by 4 needs no
    // padding, so offsets can use picture_width directly. A map 502 blocks wide gives 633, cut to
    // 632.
    picture_width = (ceil_div(map_pixel_width_, scale) + 131) & ~3;
    picture_height = ceil_div(allowance_ + 2 * map_pixel_height_, scale) + 64;
    // Taken before anything can move the view; render_part() and end() put these values back.
    saved_x_ = player_->view_x;
    saved_y_ = player_->view_y;
    if (!plat_is_directory(folder_.c_str()) && !plat_create_directories(folder_.c_str())) {
        fail(20617);
        return false;
    }
    // Computed in 64 bits so that a huge map cannot wrap round and pass the checks below. Sizes
    // above 2147483647 bytes are refused like a full disk.
    const uint64_t size = uint64_t(picture_width) * uint64_t(picture_height) + data_offset;
    uint64_t free_bytes = 0;
    const bool room = has_space ? has_space(folder_, size)
                                : plat_disk_free_bytes(folder_.c_str(), &free_bytes) && free_bytes >= size;
    if (!room || size > 0x7FFFFFFFu) {
        disk_full = 1;
        fail(20616);
        return false;
    }
    const int number = vok_free_picture_number(folder_, "MAP", true);
    if (number < 0) {
        fail(20617);
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "MAP%03d.BMP", number);
    file_name = name;
    file_path = folder_ + "/" + name;
    fd_ = plat_file_open(file_path.c_str(), plat_open_mode::create_always);
    Byte_Writer h;
    h.u8('B');
    h.u8('M');
    h.u32(uint32_t(size));
    h.u32(0);
    h.u32(data_offset);
    h.u32(40);
    h.i32(picture_width);
    h.i32(picture_height);
    h.u16(1);
    h.u16(8);
    // Zeros for the rest of the 40-byte info header. Among them are no compression and a colour
    // count of 0, which stands for the full 256 entries at 8 bits.
    h.zeros(24);
    // Palette entries are stored blue, green, red and a zero byte. With the 54 header bytes before
    // it the palette ends at byte 1078, so data_offset must not be smaller.
    for (int i = 0; i < 256; ++i) {
        h.u8(rgb_[3 * i + 2]);
        h.u8(rgb_[3 * i + 1]);
        h.u8(rgb_[3 * i]);
        h.u8(0);
    }
    if (fd_ < 0 || !write_at(0, h.data().data(), h.size())) {
        fail(20617);
        return false;
    }
    remaining_ = int64_t(size) - data_offset;
    fill_at_ = data_offset;
    // The walk over the map's plane, a view at a time: 0.8 of a view across, half a view down.
    step_x_ = std::max(1, view_->width * 4 / 5);
    step_y_ = std::max(1, view_->height / 2);
    at_x_ = view_->width / 2;
    at_y_ = -map.width * view_->half_tile_height - allowance_;
    edge_pass_ = false;
    edge_counter_ = 0;
    const int across = (map.width + map.height) * view_->half_tile_width / step_x_ + 1;
    const int down = (map.width * view_->half_tile_height + allowance_ + map.height * view_->half_tile_height + th) /
                         step_y_ + 1;
    // An estimate that serves the percentage alone; the end of drawing is decided by the walk
    // itself, and render_part() caps the value at 100.
    steps_total = across * down + (map.width + map.height) / 4 + 2;
    steps_done = 0;
    return true;
}

// Writes one chunk a call, the last one shorter. Places that no view covers later keep index 0,
// and a full disk shows up before any drawing is done.
bool VOK_Map_Print::fill() {
    if (zeros_.empty()) zeros_.assign(fill_chunk, 0);
    const int64_t n = std::min<int64_t>(fill_chunk, remaining_);
    if (!write_at(fill_at_, zeros_.data(), size_t(n))) {
        fail(20617);
        return false;
    }
    fill_at_ += n;
    remaining_ -= n;
    const int64_t size = int64_t(picture_width) * picture_height + data_offset;
    percent = int((fill_at_ * 100) / size);
    return true;
}

// Handles one stop of the walk: centres the view on a tile, draws it and copies the blocks that
// lie wholly inside it. Stops off the map draw nothing but still count as a step.
bool VOK_Map_Print::render_part() {
    const VOK_Map& map = *view_->map;
    const int hw = std::max<int>(view_->half_tile_width, 1), hh = std::max<int>(view_->half_tile_height, 1);
    int column = -1, row = -1;
    if (edge_pass_) {
        // Follows two edges of the map in one count. With a width of 100, count 40 is tile (40, 0)
        // and count 120 is tile (99, 20).
        column = std::min(edge_counter_, map.width - 1);
        row = std::clamp(edge_counter_ - map.width, 0, map.height - 1);
    } else {
        // The tile under the plane's point (the flat ground's).
        column = floor_div(at_x_ * hh - at_y_ * hw, 2 * hw * hh);
        // Rounding down matters off the map: with half tiles of 48 x 24, the point (0, 48) gives
        // column -1 and row 1, not column 0.
        row = floor_div(at_x_ * hh + at_y_ * hw, 2 * hw * hh);
        // A point just off the map centres the view on the nearest edge tile, so that the map's
        // edges are covered; points farther off show no map.
        const int c = std::clamp(column, 0, map.width - 1), r = std::clamp(row, 0, map.height - 1);
        if (std::abs(c - column) <= 3 && std::abs(r - row) <= 3) {
            column = c;
            row = r;
        }
    }
    bool ok = true;
    if (column >= 0 && row >= 0 && column < map.width && row < map.height) {
        player_->view_x = float(column) + 0.5f;
        player_->view_y = float(row) + 0.5f;
        view_->set_redraw(2);
        view_->draw();
        VOK_Draw_Area* area = view_->get_render_area();
        const uint8_t* icm = view_->terrain_data.inverse_map(9);
        // The pixels may be read between lock and unlock, and both calls must pass the same name.
        if (area && area->lock("BIG PRINT SCREEN", 1)) {
            const int s = scale;
            // The plane's pixels the view shows, and the picture's whole blocks inside them.
            const int ax1 = std::max(view_->x, 0), ay1 = std::max(view_->y, 0);
            const int ax2 = std::min(view_->x + view_->width, area->width) - 1;
            const int ay2 = std::min(view_->y + view_->height, area->height) - 1;
            const int px1 = ax1 + view_->image_origin_x, px2 = ax2 + view_->image_origin_x;
            // Plane heights start above zero's line, so this shift makes them count from the top
            // of the picture; sy below undoes it.
            const int py1 = ay1 + view_->image_origin_y + map_pixel_height_ + allowance_;
            const int py2 = ay2 + view_->image_origin_y + map_pixel_height_ + allowance_;
            // Blocks cut by the view's border are left to a neighbouring view. At scale 4, pixels
            // 10 to 50 hold blocks 3 to 11, which are pixels 12 to 47.
            const int c1 = std::max(ceil_div(px1, s) + margin_x, 0);
            const int c2 = std::min(floor_div(px2 + 1, s) - 1 + margin_x, picture_width - 1);
            const int r1 = std::max(ceil_div(py1, s) + margin_y, 0);
            const int r2 = std::min(floor_div(py2 + 1, s) - 1 + margin_y, picture_height - 1);
            std::vector<uint8_t> segment;
            for (int r = r1; r <= r2 && c1 <= c2 && ok; ++r) {
                segment.assign(size_t(c2 - c1 + 1), 0);
                const int sy = (r - margin_y) * s - map_pixel_height_ - allowance_ - view_->image_origin_y;
                for (int c = c1; c <= c2; ++c) {
                    const int sx = (c - margin_x) * s - view_->image_origin_x;
                    // At full size the palette index is copied as it is, which avoids the loss of
                    // going through 15-bit colour.
                    if (s == 1) {
                        segment[size_t(c - c1)] = area->active_rows[sy][sx];
                        continue;
                    }
                    int red = 0, green = 0, blue = 0;
                    for (int dy = 0; dy < s; ++dy)
                        for (int dx = 0; dx < s; ++dx) {
                            const uint8_t p = area->active_rows[sy + dy][sx + dx];
                            red += rgb_[3 * p];
                            green += rgb_[3 * p + 1];
                            blue += rgb_[3 * p + 2];
                        }
                    const int n = s * s;
                    // Averages the block and keeps 5 bits a channel: (200, 100, 50) becomes 25,
                    // 12, 6 and the index 25990. A result of 0 is written as palette index 0
                    // without a lookup.
                    const int c15 = ((red / n) >> 3) << 10 | ((green / n) >> 3) << 5 | ((blue / n) >> 3);
                    segment[size_t(c - c1)] = c15 && icm ? icm[c15] : 0;
                }
                // Rows are stored bottom-up.
                ok = write_at(data_offset + int64_t(picture_height - 1 - r) * picture_width + c1, segment.data(),
                              segment.size());
            }
            area->unlock("BIG PRINT SCREEN");
        }
        // Put back before the write result is looked at, so a failed write does not leave the
        // player's view moved. The redraw is needed because the area still shows the print's view.
        player_->view_x = saved_x_;
        player_->view_y = saved_y_;
        view_->set_redraw(2);
    }
    if (!ok) {
        fail(20617);
        return false;
    }
    ++steps_done;
    percent = steps_total > 0 ? std::min(100, steps_done * 100 / steps_total) : 100;
    if (edge_pass_) {
        edge_counter_ += 4;
        // Running past the sum of both sides makes sure the far corner is reached although the
        // count moves in fours.
        if (edge_counter_ >= map.width + map.height + 4) state = logos;
    } else {
        at_x_ += step_x_;
        // Going one step beyond the edge lets the last stop be clamped to an edge tile, so the
        // border is not left out.
        if (at_x_ > (map.width + map.height) * hw + step_x_) {
            at_x_ = view_->width / 2;
            at_y_ += step_y_;
            if (at_y_ > map.height * hh + view_->tile_height + step_y_) edge_pass_ = true;
        }
    }
    return true;
}

void VOK_Map_Print::draw_logos() {
    draw_logo(0, "KD_LOGO.BMP");
    draw_logo(1, "QX_LOGO.BMP");
    draw_logo(2, "TPX_LOGO.BMP");
    // The player's own logo lies beside the print's folder.
    const size_t slash = folder_.find_last_of('/');
    draw_logo(3, (slash == std::string::npos ? std::string(".") : folder_.substr(0, slash)) + "/USR_LOGO.BMP");
}

// Lays one logo over the finished picture, with its palette indices unchanged. A logo that is
// missing, not 8-bit or larger than half the picture is skipped without failing the print; a file
// error does fail it.
void VOK_Map_Print::draw_logo(int corner, const std::string& path) {
    static const int resources[3] = {53205, 53212, 53213};
    VOK_Bitmap b(path.c_str(), corner < 3 ? resources[corner] : -1, 0, nullptr, 0);
    const VOK_DIB_Header* h = b.header();
    if (!h || h->bit_count != 8 || !b.pixels() || b.width <= 0 || b.height <= 0) return;
    const int w = b.width, lh = b.height, stride = b.row_bytes();
    if (w > picture_width / 2 || lh > picture_height / 2) return;
    if (b.dib->bits.size() < size_t(stride) * size_t(lh)) return;
    const int x = corner == 0 || corner == 2 ? margin_x : picture_width - margin_x - w;
    const int y = corner < 2 ? margin_y : picture_height - margin_y - lh;
    if (x < 0 || y < 0) return;
    std::vector<uint8_t> row(static_cast<size_t>(w));
    for (int ly = 0; ly < lh; ++ly) {
        // Brings both storage orders to top-down, so ly counts from the logo's upper row in either
        // case.
        const uint8_t* src = b.pixels() + size_t(b.row_order > 0 ? ly : lh - 1 - ly) * size_t(stride);
        const int64_t at = data_offset + int64_t(picture_height - 1 - (y + ly)) * picture_width + x;
        // The row is read back first because index 255 is transparent: the map already written
        // there has to show through.
        if (!read_at(at, row.data(), row.size())) {
            fail(20617);
            return;
        }
        for (int i = 0; i < w; ++i)
            if (src[i] != 255) row[size_t(i)] = src[i];
        if (!write_at(at, row.data(), row.size())) {
            fail(20617);
            return;
        }
    }
}

void VOK_Map_Print::end(bool aborted) {
    zeros_.clear();
    if (fd_ >= 0) {
        plat_file_close(fd_);
        fd_ = -1;
        if (aborted) plat_delete_file(file_path.c_str());
    }
    // The saved position exists only once create() has run, so earlier states must not restore it.
    // This relies on the order of the state values, and on the state being reset last.
    if (player_ && state >= fill_file) {
        player_->view_x = saved_x_;
        player_->view_y = saved_y_;
    }
    if (view_) view_->set_redraw(2);
    // Empty after an abort, which tells a caller whether a file was kept. The error string and
    // disk_full are left alone and last until the next request.
    finished_path = aborted ? std::string() : file_path;
    abort_request = 0;
    state = idle;
}
