#pragma once
// The picture panel: one frame of an SLP shape (from a file or the archives) or a BMP picture,
// optionally animated through a range of frames at a fixed delay (from the idle calls), over the
// screen's background picture, a solid fill or nothing. Takes no mouse input.
//
// A picture that loads neither as a shape nor as a BMP file leaves the panel drawing only its
// background; set-up still succeeds with the given size.
#include "Engine/panels/panel.h"

#include <memory>
#include <string>

class VOK_Shape;
class VOK_Bitmap;

class pnl_pic : public panel {
  public:
    enum : int { picture_bmp = 0, picture_shape = 1 };

    pnl_pic();
    ~pnl_pic() override;

    // ---- set-up and picture
    // A file name ending in ".slp" is read as it stands; another gets ".shp" (the shape reader
    // turns it into the SLP file of that stem), and failing that "<name>.bmp" is tried.
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, const char* file_name,
              int resource_id, int size_from_picture, int keep_loaded);
    int load_picture();
    // Shows a shape the panel does not own.
    void set_shape(VOK_Shape* shape, int resource_id);
    void set_frame(int frame);
    int get_frame() const { return frame; }
    void animate(int first, int last, int delay);
    void set_background(VOK_Shape* shape);
    void set_background_mode(int mode, int palette_index);
    int get_picture_kind() const { return picture_kind; }
    bool has_picture() const { return shape != nullptr || bitmap != nullptr; }

    // ---- drawing
    void draw() override;
    int handle_idle() override;

    // ---- fields
    std::string file_name;
    int32_t resource_id = -1;
    int32_t size_from_picture = 0;
    int32_t keep_loaded = 1;
    int32_t owned = 0;
    int32_t picture_kind = picture_bmp;
    VOK_Bitmap* bitmap = nullptr;
    VOK_Shape* shape = nullptr;
    int32_t frame = 0;
    int32_t animating = 0;
    int32_t first_frame = 0, last_frame = 0;
    uint32_t frame_delay = 0;
    uint32_t frame_clock = 0;
    VOK_Shape* background_shape = nullptr;
    uint8_t background_mode = 0;
    uint8_t fill = 0;

  private:
    void free_owned();
};
