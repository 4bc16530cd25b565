#pragma once
// The drawn mouse pointer. With the own pointer in use the system cursor is hidden and the
// program draws the current cursor frame (a frame of one SLP image) into the back buffer before
// it is shown, keeping the background under it in a save area to restore afterwards.
//
// Draw mode 0 pre-draws every frame into its own 64 x 64 area once and puts it on the target with
// a colour-keyed blit; draw mode 1 draws the frame straight into the target.
//
// The pointer's poll is also the keep-alive of long loops: called every 90 objects during world
// updates, it lets the communications handler run at most every 50 ms.
//
// Rectangles here are left, top, right, bottom with right and bottom exclusive.
#include "Platform/surface.h"
#include "Platform/win_types.h"

#include <cstdint>
#include <memory>
#include <string>

class VOK_Draw_Area;
class VOK_Shape;

class mouseptr {
  public:
    enum { max_slots = 19, cell_size = 64 };

    explicit mouseptr(int draw_mode);
    ~mouseptr();
    mouseptr(const mouseptr&) = delete;
    mouseptr& operator=(const mouseptr&) = delete;

    // The pointer made current by init (null once it is deleted).
    static mouseptr* current();

    // Without enable the system cursor stays in use and the result is 1. Otherwise loads the
    // cursor shape ("<stem>.slp", or the archive resource when id >= 0) and prepares slot_count
    // (1 to 19, at least the shape's frames) frame areas; 0 on failure.
    int init(int enable, VOK_Draw_Area* target, const char* stem, int resource_id, int slot_count);
    // (Re)loads the shape and prepares the areas. reload: use the stored name and id again.
    int LoadCursors(const char* stem, int resource_id, int reload);
    // Draws the pointer at the system cursor position into the target (only when it moved or the
    // frame changed, unless forced).
    void draw(int force);
    // Restores the background of the last draw.
    void erase();
    // Drives the communications handler, at most every 50 ms, through drive_hook.
    void poll();
    void set_cursor(int frame);
    void set_area_cursor(int frame);
    void set_area_cursor_enabled(int flag) { area_cursor_enabled = flag; }
    void set_area_rect(int left, int top, int right, int bottom);
    int get_area_cursor_flag() const { return area_cursor_switch; }
    int area_cursor_active() const { return area_cursor_enabled && area_cursor_switch ? 1 : 0; }
    void hide();
    void show();
    void centre();
    // Before a display change: gives up the surfaces; after it, reattach takes the new target.
    int release_surfaces();
    int reattach(VOK_Draw_Area* target);

    // A windowed client coordinate as the pointer reads it: above 32768 it is a negative 16-bit
    // value (the cursor left or above the window).
    static int client_coordinate(int v) { return v > 32768 ? v - 65536 : v; }

    // ---- fields
    int32_t enabled = 0;
    VOK_Draw_Area* target = nullptr;
    std::unique_ptr<VOK_Draw_Area> save_area;
    VOK_Draw_Area* primary_area = nullptr;
    int32_t frame_count = 0;
    int32_t slot_count = 0;
    std::unique_ptr<VOK_Draw_Area> frame_areas[max_slots];
    std::unique_ptr<VOK_Shape> shape;
    int32_t draw_mode = 0;
    int32_t cell_width = 0, cell_height = 0;
    int32_t normal_size[2] = {0, 0};
    int32_t area_size[2] = {0, 0};
    int32_t position[2] = {0, 0};
    int32_t last_position[2] = {-32767, -32767};
    int32_t normal_frame = 0, area_frame = 0;
    int32_t frame_in_use = 0, frame_drawn = 0;
    int32_t normal_hot_spot[4] = {0, 0, 0, 0}; // hot y, hot x, height - hot y, width - hot x
    int32_t area_hot_spot[4] = {0, 0, 0, 0};
    int32_t drawn = 0;
    RECT saved_source{0, 0, 0, 0};
    RECT cursor_rect{0, 0, 0, 0};
    RECT frame_source{0, 0, 0, 0};
    RECT save_destination{0, 0, 0, 0};
    RECT saved_rect{0, 0, 0, 0};
    RECT area_rect{0, 0, 0, 0};
    plat_surface* drawn_surface = nullptr;
    plat_surface* target_surface = nullptr;
    plat_surface* primary_surface = nullptr;
    int32_t shown = 0;
    int32_t drawn_this_frame = 0;
    int32_t released = 0;
    int32_t initialised = 0;
    int32_t area_cursor_enabled = 0;
    int32_t area_cursor_switch = 0; // the map view's focus; nothing enables the area cursor, never shown
    int32_t visible = 0;
    uint32_t last_draw_time = 0;
    int32_t last_error = 0;
    std::string file_name;
    int32_t resource_id = -1;
    uint32_t last_drive_time = 0;
    // What poll drives: the communications handler's pointer poll, which sits beside the graphics
    // and is reached only through this hook; the application installs it.
    static inline void (*drive_hook)() = nullptr;
    int32_t drive_communications = 1;

  private:
    // Works out the frame in use and the rectangles for the pointer at (x, y); false when nothing
    // changed since the last draw.
    bool place(int x, int y);
    void take_target(VOK_Draw_Area* area);
    void refresh_frame_figures();
    bool draw_shape_frame(VOK_Draw_Area* area, int x, int y, int frame);
};
