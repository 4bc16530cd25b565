#pragma once
// SLP shapes: a sheet of run-length coded 8-bit frames, each with a hot spot. Every sprite,
// cursor, interface picture and button image is one. A shape holds one image in memory (from a
// file, an archive resource, a copy of bytes, or generated at run time), answers frame sizes,
// bounds and per-pixel hit tests, builds per-frame outline span lists, and draws frames through
// the shape renderer (shape_renderer.h).
//
// Image layout (little-endian, offsets from the start of the image):
//   header, 32 bytes: version text (4), frame count (i32), comment (24)
//   frame records from 32, 32 bytes each: command table offset, outline table offset, two
//     reserved words, width, height, hot spot x, hot spot y (all 32-bit)
//   outline table: per row a u16 left margin and a u16 right margin; 0x8000 in both marks an
//     empty row; the drawn extent of a row is columns left .. width - right - 1
//   command table: per row the u32 offset of the row's first command byte
//   command stream: see shape_renderer.h
//
// Images from outside are checked when they are loaded: the header, every frame record and both
// row tables of every frame must lie inside the image, the sizes and hot spots must be sane, and
// every row's first command byte must lie inside the image. An image that fails leaves the shape
// unloaded. The command streams are not parsed at load; every reader of them (the renderer, the
// pixel query, the outline builder) stays inside the image and inside the frame's extent on its
// own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Draw_Area;
class VOK_Shape;
struct VOK_Shape_Draw_Form;
class VOK_Sprite_Draw_List;
class VOK_Deferred_Shape_Sink;

inline constexpr int SLP_HEADER_SIZE = 32;
inline constexpr int SLP_FRAME_RECORD_SIZE = 32;
// Limits of a frame that a loaded image may carry. Outline margins are 15-bit, so no real frame
// is wider; hot spots may lie outside the frame but not absurdly far.
inline constexpr int32_t SLP_MAX_FRAME_SIZE = 32767;
inline constexpr int32_t SLP_MAX_HOT_SPOT = 1 << 20;

// One frame record, read field by field from the image.
struct VOK_SLP_Frame {
    uint32_t command_table_offset;
    uint32_t outline_table_offset;
    int32_t width;
    int32_t height;
    int32_t hot_spot_x;
    int32_t hot_spot_y;
};
// Reads the record at frame_record (32 bytes that the caller knows to be inside the image).
VOK_SLP_Frame read_slp_frame(const uint8_t* frame_record);

// What the creator of a generated image passes: the frame's size and hot spot, the bytes of its
// command area, and per row its outline entry (u16 left, u16 right, little-endian) and the image
// offset of its first command byte.
struct VOK_SLP_Frame_Description {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hot_spot_x = 0;
    int32_t hot_spot_y = 0;
    int32_t data_size = 0;
    const uint8_t* outline_entries = nullptr; // height x 4 bytes
    const uint32_t* row_offsets = nullptr;    // height offsets
};

// One frame of an image that write_slp_image lays out: its size, hot spot, outline entries and row
// offsets as a description gives them (data_size: the bytes of its command area), and its command
// bytes.
struct VOK_SLP_Frame_Parts {
    VOK_SLP_Frame_Description description;
    const uint8_t* commands = nullptr; // data_size bytes; null leaves the area zero for its creator
    bool offsets_in_image = false;     // row offsets are image offsets; else they count from the area
};

// The one writer of SLP images: the header (version "2.0N", the frame count, the comment cut or
// padded to 24 characters), the frame records, then per frame its outline table, its row command
// offset table and its command area. Without outline entries every row is empty; without row
// offsets every row starts at the frame's command area. Empty for a frame of negative size or an
// image that would not fit 32-bit offsets.
std::vector<uint8_t> write_slp_image(const std::vector<VOK_SLP_Frame_Parts>& frames, const char* comment);

// One covered column range of an outline row, inclusive, in frame columns. (-1, -1) is a marker.
struct VOK_Outline_Range {
    int32_t first_x;
    int32_t last_x;
};

// The columns a frame covers, per row, read as drawn unmirrored. Row r's ranges start after the
// marker at rows[r] and end at the next marker; rows[height] is the final marker.
struct VOK_Shape_Outline {
    int32_t width = 0;
    int32_t height = 0;
    int32_t entry_count = 0;
    std::vector<const VOK_Outline_Range*> rows;
    std::vector<VOK_Outline_Range> entries;
};

// The answer of VOK_Shape::pixel_class.
enum VOK_Pixel_Class : int32_t {
    pixel_outside_frame = 0,  // outside the frame, past the row's commands, or a bad command
    pixel_outside_extent = 1, // outside the row's drawn extent, an empty row, after the row's end
    pixel_transparent = 2,    // skip run, uncounted outline column, command gated away
    pixel_drawn = 3,
    pixel_shadow = 4,
};

// The process-wide options that every shape draw reads. Callers set what they need before a draw
// and restore it afterwards; everything starts at 0.
struct VOK_Shape_Draw_Options {
    // bit 0 dithered; bit 1 mirror flag for the renderer; bit 2 stipple masks; bit 3 two-colour
    // masks with the colour in bits 4 to 11
    uint32_t option_word = 0;
    int32_t sort_row = 0; // draw list row that receives a deferred frame
    int32_t draw_level = 0;
    int32_t object_id = 0; // below 1: none
    int32_t deferred = 0;  // nonzero: frames go to the draw list instead of the area
    VOK_Sprite_Draw_List* draw_list = nullptr;
    // Where deferred frames go; without one they are drawn at once.
    VOK_Deferred_Shape_Sink* deferred_sink = nullptr;
    // Kept here for the world view's object drawing, which sets and restores them; the shape
    // itself does not read them.
    int32_t outline_switch = 0;
    int32_t outline_colour = 0;
    int32_t occluder_switch = 0;
    int32_t image_origin_x = 0;
    int32_t image_origin_y = 0;
};
using VOK_Shape_Draw_State = VOK_Shape_Draw_Options;
extern VOK_Shape_Draw_Options shape_draw_options;

// Receives the frames of a deferred draw: the world view points the draw options at the services of
// the world it draws, which record them in its sorted draw list (the graphics core cannot call into
// the world). Arguments: the list, the image, the frame record, the sort row, the frame's top-left
// corner, the option word (bit 1 set for a mirrored draw), the shadow table, the player colour, the
// draw level, the object id, the shape and the frame index.
class VOK_Deferred_Shape_Sink {
  public:
    virtual ~VOK_Deferred_Shape_Sink() = default;
    virtual void add_shape(VOK_Sprite_Draw_List* list, const uint8_t* image, const uint8_t* frame_record,
                           int sort_row, int x, int y, uint32_t option_word, const uint8_t* shadow_table,
                           int player_colour, int draw_level, int object_id, VOK_Shape* shape, int frame) = 0;
};

class VOK_Shape {
  public:
    // A negative id loads the file (its last three characters replaced by "SLP"; in a windowed
    // display a copy under "WINDOW\" wins), any other id the 'slp ' archive resource. A shape
    // whose image cannot be had, or whose image fails the load checks, stays unloaded.
    VOK_Shape(const char* file_name, int resource_id);
    // A generated one-frame image whose command area the creator fills (writable_image()).
    explicit VOK_Shape(const VOK_SLP_Frame_Description& description);
    ~VOK_Shape();
    VOK_Shape(const VOK_Shape&) = delete;
    VOK_Shape& operator=(const VOK_Shape&) = delete;

    // The generated-image constructor under the name the world and the map use.
    static std::unique_ptr<VOK_Shape> VOK_Shape_dynamic(const VOK_SLP_Frame_Description& description);
    // A copy of an image in memory, checked as a loaded file is.
    static std::unique_ptr<VOK_Shape> from_memory(const void* data, size_t size);

    bool is_loaded() const { return loaded != 0; }
    int get_frame_count() const { return frame_count; }
    // The frame's record inside the image, or null.
    const uint8_t* frame_record(int frame) const;

    // Width and height; false (and 0, 0) for an unloaded shape or a frame out of range.
    bool get_frame_size(int frame, int* width, int* height) const;
    // The box relative to the hot spot: -hot x, -hot y, width - hot x - 1, height - hot y - 1.
    bool get_frame_bounds(int* left, int* top, int* right, int* bottom, int frame) const;
    // True when the point falls on a drawn column. With relative set the point is relative to the
    // hot spot (mirrored: column = hot x - x); otherwise it is a frame column and row.
    bool hit_test(int x, int y, int frame, int mirrored, int outline, int relative) const;
    // Walks one row's commands and classifies column x of row y. Needs no shape; image_size bounds
    // every read.
    static VOK_Pixel_Class pixel_class(const uint8_t* image, size_t image_size, const uint8_t* frame_record,
                                       int x, int y, int mirrored, int outline);
    // Draws the frame with its hot spot at (x, y) into a locked area; false for an unloaded shape or
    // a frame out of range. Reads shape_draw_options.
    bool draw(VOK_Draw_Area* area, int x, int y, int frame, const uint8_t* shadow_table);
    bool draw_mirrored(VOK_Draw_Area* area, int x, int y, int frame, const uint8_t* shadow_table);
    // The frame's outline, built on the first request and kept; null for a frame out of range.
    const VOK_Shape_Outline* get_outline(int frame);
    // The frame's drawing form (shape_draw_form.h), built on the frame's first draw or request and
    // kept until the image goes. Null for a frame out of range, and for a frame whose form would
    // take the cache past twice the image's size: such a frame is drawn from its command stream.
    const VOK_Shape_Draw_Form* get_draw_form(int frame);
    // Bytes held by the drawing forms built so far.
    size_t draw_form_bytes() const { return form_bytes_; }

    const uint8_t* image_data() const { return image; }
    size_t get_image_size() const { return image_size; }
    // The image's bytes when the shape owns them (generated images and copies), else null.
    uint8_t* writable_image() { return owned_.empty() ? nullptr : owned_.data(); }

    // ---- fields
    int32_t ownership = 0; // 1: the image is the shape's own; 0: it lies in archive memory
    size_t image_size = 0;
    std::vector<std::unique_ptr<VOK_Shape_Outline>> outline_cache; // empty until the first request
    const uint8_t* image = nullptr;
    const uint8_t* frames = nullptr; // image + 32
    uint8_t loaded = 0;
    int32_t frame_count = 0;

  private:
    VOK_Shape() = default;
    bool draw_frame(VOK_Draw_Area* area, int x, int y, int frame, const uint8_t* shadow_table, bool mirrored);
    void load_file(const char* file_name);
    void load_resource(int resource_id);
    void take_owned(std::vector<uint8_t> bytes);
    // Checks the image and, when it passes, makes the shape loaded.
    bool accept_image();
    void drop_image();
    std::unique_ptr<VOK_Shape_Outline> build_outline(int frame) const;

    std::vector<uint8_t> owned_; // the image when the shape owns a copy
    // Per frame: the drawing form, and whether it was tried (a refused frame is not tried again).
    std::vector<std::unique_ptr<VOK_Shape_Draw_Form>> forms_;
    std::vector<uint8_t> form_tried_;
    size_t form_bytes_ = 0;
    bool from_archive_ = false; // the image came from the archives (handed back there)
};

// True when the image's header, frame records and row tables pass the load checks.
bool slp_image_is_valid(const uint8_t* image, size_t size);
