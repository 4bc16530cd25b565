#pragma once
// One 8-bit drawing surface of the draw system: the back buffer, the primary surface wrapper, the
// views' offscreen buffers, the pointer's buffers, panel pictures. Software drawing goes through
// the row table between lock and unlock; text through get_dc and release_dc; fills and copies
// between areas through surface blits. Rectangles of areas are inclusive.
#include "Engine/graphics/dib.h"
#include "Engine/graphics/span_list.h"
#include "Platform/display.h"
#include "Platform/surface.h"
#include "Platform/win_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_Draw_System;
class VOK_Color_Remap;

class VOK_Draw_Area {
  public:
    VOK_Draw_Area(const char* name, int system_memory);
    ~VOK_Draw_Area();
    VOK_Draw_Area(const VOK_Draw_Area&) = delete;
    VOK_Draw_Area& operator=(const VOK_Draw_Area&) = delete;

    int init(VOK_Draw_System* system, int width, int height, int extra_rows, int primary);
    int check_surface();
    // Caller tags name the caller for diagnostics; null is fine. A lock has no count: one unlock
    // ends every nested lock.
    uint8_t* lock(const char* tag, int wait);
    void unlock(const char* tag);
    HDC get_dc(const char* tag);
    void release_dc(const char* tag);
    void set_size(int width, int height, int extra_rows);
    // Fills the rectangle (null = all) with the index; a blit error's text number, else 0.
    int clear(const RECT* rect, int index);
    void rebuild_row_table();
    void set_row_origin(int x, int y);
    void set_clip_rect(const RECT* rect);
    void set_clip(int left, int top, int right, int bottom);
    // Copies this area's rectangle (null = all) to dest at (x, y), clipped to both areas and to
    // dest's clip rectangle; with colour_key and this area's key on, key pixels are skipped.
    void copy_to(VOK_Draw_Area* dest, int x, int y, const RECT* src_rect, int colour_key);
    void set_colour_key(int enable, int index);
    void get_palette(PALETTEENTRY out[256]) const;
    // Entry 0 becomes black and entry 255 white, then all 256 go to the draw system.
    void set_palette(const PALETTEENTRY entries[256]);
    void apply_palette(const PALETTEENTRY entries[256]) { set_palette(entries); }

    // ---- software primitives: only on a locked area, clipped to the clip rectangle
    void set_pixel(int x, int y, int index);
    void draw_hline(int x, int y, int length, int index);
    void draw_vline(int x, int y, int length, int index);
    void draw_frame(int x1, int y1, int x2, int y2, int index);
    void draw_line(int x1, int y1, int x2, int y2, int index);
    void fill_rect(int x1, int y1, int x2, int y2, int index);
    // A line into the renderer's current surface, clipped against that surface's spans rather than
    // this area's clip rectangle (the world view draws its lines this way).
    void draw_span_line(int x1, int y1, int x2, int y2, int index);
    void draw_bevel(int x1, int y1, int x2, int y2, int a, int b);
    void draw_bevel_reversed(int x1, int y1, int x2, int y2, int a, int b);
    void draw_bevel2(int x1, int y1, int x2, int y2, int l1, int l2, int d2, int d1);
    void draw_bevel2_alt(int x1, int y1, int x2, int y2, int l1, int l2, int unused, int d1);
    void draw_bevel3(int x1, int y1, int x2, int y2, int l1, int l2, int l3, int d3, int d2, int d1);
    void draw_bevel3_alt(int x1, int y1, int x2, int y2, int l1, int l2, int l3, int unused, int d2, int d1);
    void set_remap_table(VOK_Color_Remap* table) { remap_table = table; }
    void remap_rect(int x1, int y1, int x2, int y2);

    // ---- translucency: 20 levels of blend tables, cached in a file
    void build_translucency_tables();
    bool load_translucency_tables(const char* file_name);
    // The same from a cache file's bytes in memory (the file name is left as it was).
    bool load_translucency_tables_from(const uint8_t* data, size_t size);
    void draw_translucent(int x, int y, const RECT* rect, VOK_Draw_Area* a, VOK_Draw_Area* b,
                          VOK_Draw_Area* scratch, int percentage);
    // Entry [level][i][j], or null without tables.
    const uint8_t* blend_table(int level) const {
        return blend_tables.empty() ? nullptr : blend_tables.data() + static_cast<size_t>(level) * 65536;
    }

    // Process-wide: clear() fills memory instead of blitting ("MFILL" on the command line).
    static int use_memory_fill;

    VOK_Draw_System* system = nullptr;
    HWND window = nullptr;
    uint8_t* pixels = nullptr;
    VOK_Bitmap_Info bitmap_info;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t row_order = 1;
    RECT clip_rect{0, 0, 0, 0};
    HDC dc = nullptr;
    plat_surface* surface = nullptr;
    std::string name;
    uint8_t* table_pixels = nullptr;
    std::vector<uint8_t*> row_allocation;
    uint8_t** active_rows = nullptr;
    std::vector<uint8_t*> rotated_rows;
    VOK_Color_Remap* remap_table = nullptr;
    std::unique_ptr<VOK_Span_List> own_spans;
    VOK_Span_List* active_spans = nullptr;
    int32_t origin_x = 0, origin_y = 0;
    int32_t system_memory = 0;
    int32_t in_video_memory = 0;
    int32_t colour_key_on = 0;
    int32_t primary = 0;
    int32_t restored = 0;
    int32_t extra_rows = 0;
    int32_t colour_key = 255;
    std::vector<uint8_t> blend_tables; // 20 x 256 x 256, empty until built or loaded
    std::string blend_file_name;

  private:
    void new_own_spans();
    void write_translucency_tables();
    // Takes the tables from an open stream (negative: none) and closes it; false when the stream
    // is not exactly the float and the tables.
    bool read_translucency_tables(int stream);
    std::unique_ptr<plat_surface> owned_surface_;
    bool linked_ = false;
};

// Memory fill of a rectangle (null = all) through the row table; locks and unlocks by itself.
void PtrClear(VOK_Draw_Area* area, const RECT* rect, int index);
// Copies, row by row, only the intervals of span_heads[top + k] (the first-node array of a span
// list covering the rectangle's rows) from the locked source to dest at (x, y); leaves dest locked.
void PtrSpanCopy(VOK_Draw_Area* source, VOK_Draw_Area* dest, int x, int y, const RECT* src_rect,
                 VOK_Span_Node* const* span_heads);
// Moves pixels inside the area from src_rect to dst_rect (both moved by the offsets), in the row
// order that the scroll direction (dx, dy) needs; exactly the rectangle's width per row.
void OverlayMemCopy(VOK_Draw_Area* area, const RECT* src_rect, const RECT* dst_rect, int dx, int dy,
                    int x_offset, int y_offset);
