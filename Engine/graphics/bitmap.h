#pragma once
// Plain BMP pictures (scenario instructions, picture panels, multimedia backgrounds) and BMP
// snapshots of draw areas.
#include "Engine/graphics/dib.h"
#include "Platform/display.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class VOK_Draw_Area;

class VOK_Bitmap {
  public:
    enum { kind_empty = 0, kind_loaded = 1, kind_from_stream = 2 };

    // Loads a BMP: the 'bina' archive resource resource_id when it is not -1 (falling back to the
    // file), else the named file. With a palette the colours are mapped onto it; with transparency
    // index-0 pixels are recorded per row so that drawing skips them. Nothing loaded leaves an
    // empty picture (kind 0).
    VOK_Bitmap(const char* file_name, int resource_id, int transparency, HPALETTE palette, int key_is_zero);
    ~VOK_Bitmap();
    VOK_Bitmap(const VOK_Bitmap&) = delete;
    VOK_Bitmap& operator=(const VOK_Bitmap&) = delete;

    // Reads a picture record from the open save stream (an empty picture when it is malformed).
    static std::unique_ptr<VOK_Bitmap> load_from_stream(int stream, int transparency);
    // Writes the picture record to the save stream.
    void save(int stream) const;

    // The record reader and writer over any byte source and sink: read(buf, n) answers false when
    // the source ran out. The record's sizes are checked before anything is allocated, and the
    // pixels are taken in pieces, so a record that claims more than the source holds fails early.
    static std::unique_ptr<VOK_Bitmap> read_record(const std::function<bool(void*, size_t)>& read,
                                                   int transparency);
    void write_record(const std::function<void(const void*, size_t)>& write) const;

    // (width + 3) rounded down to a multiple of 4.
    int row_bytes() const { return (width + 3) & ~3; }
    // Draws the whole picture into the locked area at (x, y), clipped to its clip rectangle.
    void draw(VOK_Draw_Area* area, int x, int y, int mirror_x, int mirror_y) const;

    std::unique_ptr<VOK_DIB> dib; // null when nothing is loaded
    std::unique_ptr<VOK_Transparency> transparency;
    int32_t kind = kind_empty;
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_order = 1; // 1 top-down, -1 bottom-up

    const VOK_DIB_Header* header() const { return dib ? &dib->header : nullptr; }
    const uint8_t* pixels() const { return dib && !dib->bits.empty() ? dib->bits.data() : nullptr; }

  private:
    VOK_Bitmap() = default;
    void take(std::unique_ptr<VOK_DIB> d, int transparency_flag);
};

// Writes the area as an 8-bit BMP file: width rounded up to 4, rows bottom-up, the draw system's
// palette. 1 on success; 0 (and no file left behind) when the name is empty, the file cannot be
// written or the area cannot be locked.
int take_snapshot(VOK_Draw_Area* area, const char* file_name);
