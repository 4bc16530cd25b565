#pragma once
// A rectangular grid of one byte per cell, addressed in map tile coordinates (an origin offset lets a
// small grid stand for a window of the map). The computer players keep their exploration memory and
// their placement scores in such grids. Besides get and set it fills rectangles and adds or subtracts
// with saturation; the four add and subtract operations never touch a cell at or above the limit, so
// a cell marked with the limit (255: blocked) survives all later scoring. A grid whose limit is 0
// ignores them all.
//
// Saved form: width, height, origin x, origin y (32-bit little-endian), the limit byte, then the
// cells row by row. A grid only loads a block of its own size and origin.
#include <cstdint>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;

class VOK_Byte_Map {
  public:
    VOK_Byte_Map(int32_t width, int32_t height, uint8_t fill_byte);
    virtual ~VOK_Byte_Map() = default;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t origin_x() const { return origin_x_; }
    int32_t origin_y() const { return origin_y_; }
    uint8_t limit() const { return limit_; }

    int fill(uint8_t value);
    void set_origin(int32_t x, int32_t y);
    // The cell's value; 0 outside the grid.
    uint8_t get_value(int32_t x, int32_t y) const;
    // 1 when (x, y) lies inside and the cell was set, else 0.
    int set_value(int32_t x, int32_t y, uint8_t value);
    // 0 and nothing changed when a corner lies outside; else sets the inclusive rectangle (nothing for
    // x0 > x1 or y0 > y1) and answers 1.
    int fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);
    // A cell below the limit becomes cell + amount, at most limit - 1. 0 outside.
    int add_value(int32_t x, int32_t y, uint8_t amount);
    // add_value over the inclusive rectangle clamped into the grid; 1.
    int add_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t amount);
    // A cell below the limit becomes cell - amount, at least 0. 0 outside.
    int subtract_value(int32_t x, int32_t y, uint8_t amount);
    int subtract_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t amount);
    // A limit of 0 is ignored.
    void set_limit(uint8_t limit);
    uint8_t get_max() const;
    bool inside(int32_t x, int32_t y) const;

    void save(VOK_Data_Out& out) const;
    // false (the grid unchanged) for a block cut short or of another size or origin.
    bool load(VOK_Data_In& in);

  private:
    // Clamps a map rectangle into grid columns and rows; false when nothing is left.
    bool clamp(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
    int32_t width_, height_;
    int32_t origin_x_ = 0, origin_y_ = 0;
    std::vector<uint8_t> cells_;
    uint8_t limit_ = 0;
};
