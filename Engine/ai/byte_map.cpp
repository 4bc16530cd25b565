/*
 * Stores a row-major array of bytes and reaches it from map coordinates by subtracting the origin.
 * Single-cell operations ask inside() first and then index the array directly, while the rectangle
 * add and subtract use clamp(), which turns map corners into grid columns and rows. The limit
 * starts at 0, so adding and subtracting do nothing until set_limit() gives it another value.
 * Saving puts the shape ahead of the cells so that load() can compare it with the grid it is
 * called on.
 */
#include "Engine/ai/byte_map.h"

#include "Engine/data/data_io.h"

#include <algorithm>
#include <cstring>

// A negative size becomes 0 before the cell count is computed, since cast to size_t it would ask
// for a huge vector.
VOK_Byte_Map::VOK_Byte_Map(int32_t width, int32_t height, uint8_t fill_byte)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill_byte) {}

int VOK_Byte_Map::fill(uint8_t value) {
    std::fill(cells_.begin(), cells_.end(), value);
    return 1;
}

// Only the addressing changes: the cells stay in place, so a stored value then answers for another
// tile.
void VOK_Byte_Map::set_origin(int32_t x, int32_t y) {
    origin_x_ = x;
    origin_y_ = y;
}

bool VOK_Byte_Map::inside(int32_t x, int32_t y) const {
    // Subtracting in 64 bits keeps coordinates far from the origin from overflowing.
    const int64_t cx = static_cast<int64_t>(x) - origin_x_, cy = static_cast<int64_t>(y) - origin_y_;
    return cx >= 0 && cy >= 0 && cx < width_ && cy < height_;
}

uint8_t VOK_Byte_Map::get_value(int32_t x, int32_t y) const {
    if (!inside(x, y)) return 0;
    // With width 50 and origin (100, 40), tile (102, 41) is cell 1 * 50 + 2 = 52.
    return cells_[static_cast<size_t>(y - origin_y_) * static_cast<size_t>(width_) +
                  static_cast<size_t>(x - origin_x_)];
}

int VOK_Byte_Map::set_value(int32_t x, int32_t y, uint8_t value) {
    if (!inside(x, y)) return 0;
    cells_[static_cast<size_t>(y - origin_y_) * static_cast<size_t>(width_) +
           static_cast<size_t>(x - origin_x_)] = value;
    return 1;
}

int VOK_Byte_Map::fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
    // Two corners inside mean that every cell between them is inside too.
    if (!inside(x0, y0) || !inside(x1, y1)) return 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            set_value(x, y, value);
    return 1;
}

int VOK_Byte_Map::add_value(int32_t x, int32_t y, uint8_t amount) {
    if (!inside(x, y)) return 0;
    uint8_t& cell = cells_[static_cast<size_t>(y - origin_y_) * static_cast<size_t>(width_) +
                           static_cast<size_t>(x - origin_x_)];
    // The sum is an int, so it cannot wrap: with limit 255, 250 + 10 = 260 is stored as 254.
    if (cell < limit_) cell = static_cast<uint8_t>(std::min<int>(cell + amount, limit_ - 1));
    return 1;
}

int VOK_Byte_Map::subtract_value(int32_t x, int32_t y, uint8_t amount) {
    if (!inside(x, y)) return 0;
    uint8_t& cell = cells_[static_cast<size_t>(y - origin_y_) * static_cast<size_t>(width_) +
                           static_cast<size_t>(x - origin_x_)];
    if (cell < limit_) cell = static_cast<uint8_t>(std::max<int>(cell - amount, 0));
    return 1;
}

bool VOK_Byte_Map::clamp(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
    // An empty grid has no last column or row to clamp to.
    if (width_ == 0 || height_ == 0) return false;
    auto clamp_to = [](int64_t v, int64_t hi) { return static_cast<int32_t>(v < 0 ? 0 : v > hi ? hi : v); };
    // The corners come back relative to the grid: with width 5 and origin 0, x from -3 to 9
    // becomes 0 to 4.
    x0 = clamp_to(static_cast<int64_t>(x0) - origin_x_, width_ - 1);
    x1 = clamp_to(static_cast<int64_t>(x1) - origin_x_, width_ - 1);
    y0 = clamp_to(static_cast<int64_t>(y0) - origin_y_, height_ - 1);
    y1 = clamp_to(static_cast<int64_t>(y1) - origin_y_, height_ - 1);
    return x0 <= x1 && y0 <= y1;
}

int VOK_Byte_Map::add_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t amount) {
    if (!clamp(x0, y0, x1, y1) || limit_ == 0) return 1;
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* row = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (int32_t x = x0; x <= x1; ++x)
            if (row[x] < limit_) row[x] = static_cast<uint8_t>(std::min<int>(row[x] + amount, limit_ - 1));
    }
    return 1;
}

int VOK_Byte_Map::subtract_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t amount) {
    if (!clamp(x0, y0, x1, y1) || limit_ == 0) return 1;
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* row = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (int32_t x = x0; x <= x1; ++x)
            if (row[x] < limit_) row[x] = static_cast<uint8_t>(std::max<int>(row[x] - amount, 0));
    }
    return 1;
}

void VOK_Byte_Map::set_limit(uint8_t limit) {
    if (limit != 0) limit_ = limit;
}

uint8_t VOK_Byte_Map::get_max() const {
    uint8_t best = cells_.empty() ? 0 : cells_[0];
    for (uint8_t c : cells_)
        best = std::max(best, c);
    return best;
}

void VOK_Byte_Map::save(VOK_Data_Out& out) const {
    out.i32(width_);
    out.i32(height_);
    out.i32(origin_x_);
    out.i32(origin_y_);
    out.u8(limit_);
    if (!cells_.empty()) out.write(cells_.data(), cells_.size());
}

bool VOK_Byte_Map::load(VOK_Data_In& in) {
    const int32_t w = in.i32(), h = in.i32(), ox = in.i32(), oy = in.i32();
    const uint8_t limit = in.u8();
    if (in.failed()) return false;
    if (w != width_ || h != height_ || ox != origin_x_ || oy != origin_y_ ||
        !in.can_hold(w, static_cast<size_t>(h))) {
        in.fail("a byte grid of another size or origin");
        return false;
    }
    // The cells go into a temporary first, so a failed read leaves both the old cells and the old
    // limit.
    std::vector<uint8_t> cells(cells_.size());
    if (!cells.empty()) in.read(cells.data(), cells.size());
    if (in.failed()) return false;
    cells_ = std::move(cells);
    limit_ = limit;
    return true;
}
