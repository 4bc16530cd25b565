#pragma once
// The mini-map: the whole tile map drawn as a diamond into the hole of a frame picture. Every row of
// the picture that holds a run of colour 255 is one mini-map row, and the map's diagonals of tiles
// (t = row - column + W - 1, the tiles one screen row of the isometric map shows) are spread over
// those rows. The terrain lives in an off-screen image drawn whole once and then only where the
// player explored new tiles; the objects' dots, the selected tile area and the main view's outline
// are drawn over a copy of it at every draw.
//
// A frame from outside is checked: only 8-bit pictures whose sizes fit the 16-bit fields give runs,
// and every write is clipped to the image and the screen, so a frame with more or fewer rows than the
// map has diagonals, or one with no hole at all, draws safely.
#include "Engine/panels/panel.h"

#include <cstdint>
#include <memory>
#include <vector>

class VOK_Draw_Area;
class VOK_Game_World;
class VOK_Map;
class VOK_Player;
class VOK_Static_Object;
class view;
struct VOK_Tile;

class diam_map : public panel {
  public:
    struct Run {
        int16_t diagonal = 0;
        int16_t start = 0;
        int16_t length = 0;
    };
    struct Diagonal {
        int16_t picture_row = 0;
        uint8_t filled = 0;
        int16_t tiles = 0;        // w
        float tiles_per_pixel = 0; // C = w / u
        float pick_offset = 0;     // C / 2 when u / w < 1
        int16_t x0 = 0, y0 = 0;    // the diagonal's tile at the picture's left
        int16_t block_width = 0;   // E: 1 / C rounded up
        float pixels_per_tile_d = 0; // D = 1 / C
        int16_t tile_check = 0;    // trunc(u / D)
        float pixels_per_tile = 0; // u / w
    };

    diam_map();
    ~diam_map() override;

    using panel::setup;
    int setup(VOK_Draw_Area* render_area, panel* parent, int x, int y, int width, int height, int fill_colour,
              const uint8_t* colour_table);
    // Reads the frame picture (a 'bina' resource, else the file) and builds the runs; 0 when it cannot
    // be read (no runs then).
    int set_area_bitmap(const char* file_name, int resource_id);
    // The same from pixels in memory: `stride` bytes a row, `bottom_up` for a picture stored from its
    // last row. Sizes beyond the 16-bit fields give no runs.
    void set_area_pixels(const uint8_t* pixels, size_t size, int width, int height, int stride, bool bottom_up);
    void set_world(VOK_Game_World* world);
    void set_player(VOK_Player* player);
    // The tile under a panel point; false when the point is off the diamond or the map.
    bool point_to_tile(int x, int y, int* column, int* row, VOK_Tile** tile) const;
    // The pixel of a tile (render-area pixels); false for a tile off the map or without runs.
    bool tile_to_pixel(int column, int row, int* x, int* y) const;
    int start_drag(int x, int y);
    int drag(int x, int y);
    void end_drag();
    int make_image();

    // ---- panel operations
    void set_redraw(int level) override;
    void draw() override;
    int handle_size(int width, int height) override;
    int is_inside(int x, int y) const override;

    // ---- the mini-map's own operations
    virtual void draw_tile(int column, int row, int highlight, int colour);
    virtual void draw_selected_area();
    virtual void draw_objects();
    virtual void draw_object(VOK_Static_Object* object, int colour_a, int colour_b);
    virtual void draw_dot(int column, int row, int colour, int kind, VOK_Static_Object* object);
    virtual void draw_view_frame();
    // Draws into the image the tiles explored since the image was last brought up to date; the count
    // drawn. The draw calls it when the player's explored count has changed.
    int add_explored_tiles();

    // ---- state
    VOK_Game_World* world = nullptr;
    VOK_Player* player = nullptr;
    VOK_Map* map = nullptr;
    int32_t full_redraw = 1;
    int32_t view_frame[4] = {0, 0, 0, 0};
    std::vector<Run> runs;
    std::vector<Diagonal> diagonals;
    int16_t map_width = 0, map_height = 0;
    int16_t first_run_row = -1;
    int16_t widest_run = 0;
    int16_t run_rows = 0;
    int16_t diagonal_count = 0;
    float diagonals_per_row = 0;
    float average_pixels_per_tile = 0;
    float rows_per_diagonal = 0;
    int16_t rows_per_tile = 0;
    int16_t average_tile_width = 0;
    int16_t view_frame_tile_x = -1, view_frame_tile_y = -1;
    view* main_view = nullptr;
    int32_t draw_stage = 0;
    int32_t player_bit = 0;
    uint8_t highlight_colour = 255;
    int32_t image_owned = 0;
    VOK_Draw_Area* image = nullptr;
    const uint8_t* colour_table = nullptr;
    int32_t dragging = 0;
    // The mouse mode of the application (21: no selected area is drawn).
    int32_t mouse_mode = 0;

  protected:
    // Fills a rectangle of a locked area, clipped to it.
    static void fill(VOK_Draw_Area* area, int x1, int y1, int x2, int y2, int colour);
    // The tile's visibility for the shown player (15 seen, 128 explored, 0 not).
    int tile_visibility(int column, int row) const;
    // The area the object pass draws into (the render area, locked).
    VOK_Draw_Area* target_ = nullptr;
    // The colour of the mini-map mode 4 objects (forests) on a tile, 0 none.
    uint8_t object_colour_at(int column, int row) const {
        return column >= 0 && row >= 0 && column < map_width && row < map_height && !object_colour_.empty()
                   ? object_colour_[size_t(row) * size_t(map_width) + size_t(column)]
                   : 0;
    }

  private:
    void build_diagonals();
    void clear_image();
    void build_tile_colours();
    bool explored(int column, int row) const;
    // Colours of mini-map mode 4 objects per tile (0 none), for the terrain pass.
    std::vector<uint8_t> object_colour_;
    // Tiles drawn into the image as explored, to find the newly explored ones.
    std::vector<uint8_t> drawn_;
    int32_t explored_seen_ = -1;
};
