#pragma once
// The program's one 8-bit display: display mode, primary surface, back buffer, the list of every
// draw area made on it, and the 256 current palette entries with the colour tables the terrain
// view reads. Screens draw into the back buffer; paint copies it to the primary surface, which
// the platform layer shows through the palette.
#include "Platform/display.h"
#include "Platform/surface.h"
#include "Platform/win_types.h"

#include <cstdint>
#include <memory>
#include <vector>

class VOK_Draw_Area;

// Colour tables kept in step with the palette by VOK_Draw_System::set_palette_entries.
extern uint32_t palette_rgb_pairs[256][2];   // (red << 16) + green, blue
extern uint32_t palette_rgb15_codes[256];    // ((r >> 3) << 10) + ((g >> 3) << 5) + (b >> 3)
extern uint8_t palette_light_levels[9][256]; // light lookup j at the 15-bit code of entry i
// The terrain view's nine light lookups (tables of 32768 bytes indexed by a 15-bit colour code)
// and whether they are loaded; the light levels above are refreshed only while they are.
extern const uint8_t* palette_light_lookups[9];
extern int palette_light_lookups_loaded;

class VOK_Draw_System {
  public:
    enum { mode_gdi = 1, mode_direct_draw = 2 };
    enum { display_windowed = 1, display_full_screen = 2 };

    VOK_Draw_System();
    ~VOK_Draw_System();
    VOK_Draw_System(const VOK_Draw_System&) = delete;
    VOK_Draw_System& operator=(const VOK_Draw_System&) = delete;

    int init(HINSTANCE instance, HWND window, HPALETTE palette, uint8_t mode, uint8_t display, int width,
             int height, int system_memory);
    int check_display_modes(int enumerate);
    int is_mode_available(int width, int height, int depth) const;
    int set_display_size(int width, int height, int depth);
    void clear_primary();
    int check_surfaces();
    void clear_restored_flags();
    int create_surfaces();
    void resize();
    void realize_palette(HWND changed_by);
    int query_new_palette();
    // Copies the back buffer (or the inclusive rectangle of it) to the primary surface.
    void paint(const RECT* rect);
    static int error_message_id(DD_Result result);
    static int surface_error_message_id(DD_Result result);
    void set_palette(HPALETTE palette);
    int find_nearest_colour(int red, int green, int blue) const;
    void set_palette_entries(int first, int count, const PALETTEENTRY* entries);
    void reapply_palette();

    // The draw system most recently made (null once it is deleted): the palette reader asks it
    // whether the display is windowed.
    static VOK_Draw_System* current();

    // Areas link and unlink themselves.
    void link_area(VOK_Draw_Area* area);
    void unlink_area(VOK_Draw_Area* area);

    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HPALETTE palette_handle = nullptr;
    VOK_Draw_Area* back_buffer = nullptr;
    VOK_Draw_Area* primary_area = nullptr;
    std::vector<VOK_Draw_Area*> area_list;
    std::unique_ptr<plat_display> direct_draw;
    plat_surface* primary_surface = nullptr;
    uint32_t flags = 0; // bit 0: offscreen areas in system memory
    int32_t width = 0, height = 0;
    int32_t bit_depth = 8;
    uint32_t error_code = 0; // 1 a display call failed during init, 2 the desktop is not 8 bits
    uint8_t mode = 0;
    uint8_t display = 0;
    int32_t mode_changed = 0;
    int32_t bank_switched = 0;
    int32_t colour_key_blits = 0;
    int32_t restored = 0;
    int32_t switching = 0;
    int32_t mode_table[25] = {};
    PALETTEENTRY palette_entries[256] = {};

  private:
    void refresh_colour_tables(int first, int count);
};
