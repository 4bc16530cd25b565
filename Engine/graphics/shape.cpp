/*
 * Loads, checks, generates, queries and draws sheets of run-length coded frames. Image bytes from
 * a file, an archive or memory pass through accept_image, which marks the shape loaded only when
 * slp_image_is_valid agrees; otherwise drop_image returns it to the empty state. The per-frame
 * methods then rely on frame_record to turn away an unloaded shape or a bad index. A draw either
 * hands the frame to the deferred sink or sets up the renderer's shared state and draws from a
 * cached form, falling back to the command stream. Forms and outlines are built on demand and live
 * as long as the image.
 */
#include "Engine/graphics/shape.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/file.h"
#include "Engine/foundation/resource_file.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/file_bytes.h"
#include "Engine/graphics/shape_draw_form.h"
#include "Engine/graphics/shape_renderer.h"
#include "Platform/byte_order.h"

#include <algorithm>
#include <cstring>
#include <string>

VOK_Shape_Draw_Options shape_draw_options;

namespace {

// SLP files larger than this are refused rather than read.
constexpr size_t max_file_size = size_t(1) << 28;

int32_t rdi32(const uint8_t* p) {
    return static_cast<int32_t>(plat_load_le32(p));
}

// A table of rows 4-byte entries at offset lies inside the image.
bool table_fits(size_t image_size, uint32_t offset, int64_t rows) {
    // The offset is compared first because the subtraction would wrap for an offset past the end.
    // Dividing the remaining bytes avoids multiplying an untested row count: with 100 bytes and
    // offset 92, two rows fit and three do not. An offset equal to the size passes only for zero
    // rows.
    return offset <= image_size && static_cast<int64_t>((image_size - offset) / 4) >= rows;
}

bool record_inside(const uint8_t* image, size_t image_size, const uint8_t* record) {
    // The order matters: the distance is taken only once the record is known not to lie before the
    // image, and the remaining length only once the distance is known not to exceed the size.
    return image && record && record >= image && static_cast<size_t>(record - image) <= image_size &&
           image_size - static_cast<size_t>(record - image) >= SLP_FRAME_RECORD_SIZE;
}

} // namespace

// Fields are assembled from bytes, so the record needs no alignment and the host's byte order does
// not matter. The two reserved words at offsets 8 and 12 are passed over.
VOK_SLP_Frame read_slp_frame(const uint8_t* r) {
    VOK_SLP_Frame f;
    f.command_table_offset = plat_load_le32(r);
    f.outline_table_offset = plat_load_le32(r + 4);
    f.width = rdi32(r + 16);
    f.height = rdi32(r + 20);
    f.hot_spot_x = rdi32(r + 24);
    f.hot_spot_y = rdi32(r + 28);
    return f;
}

std::vector<uint8_t> write_slp_image(const std::vector<VOK_SLP_Frame_Parts>& frames, const char* comment) {
    // The sum is kept in 64 bits so that an image too large for 32-bit offsets is noticed before
    // anything is written. Negative sizes are turned away first, since the casts would make them
    // huge.
    uint64_t total = SLP_HEADER_SIZE + uint64_t(SLP_FRAME_RECORD_SIZE) * frames.size();
    for (const VOK_SLP_Frame_Parts& p : frames) {
        const VOK_SLP_Frame_Description& d = p.description;
        if (d.height < 0 || d.data_size < 0) return {};
        total += 8 * uint64_t(d.height) + uint64_t(d.data_size);
    }
    if (total > UINT32_MAX) return {};
    Byte_Writer w;
    w.bytes("2.0N", 4);
    w.i32(static_cast<int32_t>(frames.size()));
    w.text(comment ? comment : "", 24);
    // The records first, with the offsets of the tables laid out behind them.
    uint32_t at = static_cast<uint32_t>(SLP_HEADER_SIZE + SLP_FRAME_RECORD_SIZE * frames.size());
    for (const VOK_SLP_Frame_Parts& p : frames) {
        const VOK_SLP_Frame_Description& d = p.description;
        const uint32_t h = static_cast<uint32_t>(d.height);
        // The command table's offset is stored first although the table itself lies behind the
        // outline table.
        w.u32(at + 4 * h); // command table
        w.u32(at);         // outline table
        w.u32(0);
        w.u32(0);
        w.i32(d.width);
        w.i32(d.height);
        w.i32(d.hot_spot_x);
        w.i32(d.hot_spot_y);
        at += 8 * h + static_cast<uint32_t>(d.data_size);
    }
    for (const VOK_SLP_Frame_Parts& p : frames) {
        const VOK_SLP_Frame_Description& d = p.description;
        // Taken before this frame's tables are written, so the two tables of 4 bytes per row still
        // have to be added. In a one-frame image of height 2 this is 64 + 16 = 80.
        const uint32_t area = static_cast<uint32_t>(w.size() + 8 * size_t(d.height));
        for (int32_t r = 0; r < d.height; ++r) {
            if (d.outline_entries) {
                w.bytes(d.outline_entries + 4 * size_t(r), 4);
            } else { // without a table every row starts empty
                w.u16(0x8000);
                w.u16(0x8000);
            }
        }
        // Offsets relative to the command area are moved to image offsets here, while offsets
        // marked as image offsets go out unchanged.
        for (int32_t r = 0; r < d.height; ++r)
            w.u32(!d.row_offsets ? area : p.offsets_in_image ? d.row_offsets[r] : area + d.row_offsets[r]);
        if (p.commands)
            w.bytes(p.commands, size_t(d.data_size));
        else
            w.zeros(size_t(d.data_size));
    }
    return w.take();
}

bool slp_image_is_valid(const uint8_t* image, size_t size) {
    // The upper limit matches the 32-bit offsets in the tables, which could not address bytes
    // beyond it.
    if (!image || size < SLP_HEADER_SIZE || size > UINT32_MAX) return false;
    const int32_t count = rdi32(image + 4);
    // Dividing the space behind the header keeps a huge count from overflowing a product. A
    // 96-byte image has room for (96 - 32) / 32 = 2 records.
    if (count < 0 || static_cast<uint64_t>(count) > (size - SLP_HEADER_SIZE) / SLP_FRAME_RECORD_SIZE)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const VOK_SLP_Frame f = read_slp_frame(image + SLP_HEADER_SIZE + SLP_FRAME_RECORD_SIZE * size_t(i));
        // These limits also keep the later int arithmetic on widths and hot spots, as in
        // get_frame_bounds, from overflowing.
        if (f.width < 0 || f.height < 0 || f.width > SLP_MAX_FRAME_SIZE || f.height > SLP_MAX_FRAME_SIZE)
            return false;
        if (f.hot_spot_x < -SLP_MAX_HOT_SPOT || f.hot_spot_x > SLP_MAX_HOT_SPOT ||
            f.hot_spot_y < -SLP_MAX_HOT_SPOT || f.hot_spot_y > SLP_MAX_HOT_SPOT)
            return false;
        if (!table_fits(size, f.outline_table_offset, f.height) ||
            !table_fits(size, f.command_table_offset, f.height))
            return false;
        // Every row that can be drawn must start its commands inside the image.
        for (int32_t r = 0; r < f.height; ++r) {
            const uint8_t* margins = image + f.outline_table_offset + 4 * size_t(r);
            // Only a row with both marks escapes the offset check, so a row with a single mark
            // still needs a valid offset.
            if ((plat_load_le16(margins) & 0x8000) && (plat_load_le16(margins + 2) & 0x8000)) continue;
            // An offset equal to the size is refused too, as it points past the last byte. A
            // generated one-frame image with drawable rows but no command bytes therefore does not
            // load.
            if (plat_load_le32(image + f.command_table_offset + 4 * size_t(r)) >= size) return false;
        }
    }
    return true;
}

// ---- construction and destruction

VOK_Shape::VOK_Shape(const char* file_name, int resource_id) {
    if (resource_id < 0)
        load_file(file_name);
    else
        load_resource(resource_id);
}

VOK_Shape::VOK_Shape(const VOK_SLP_Frame_Description& d) {
    // Checked before the image is laid out, so an absurd description costs no large allocation.
    // Returning here leaves the fields at their defaults, which is an unloaded shape.
    if (d.width < 0 || d.height < 0 || d.width > SLP_MAX_FRAME_SIZE || d.height > SLP_MAX_FRAME_SIZE ||
        d.data_size < 0 || d.data_size > (1 << 28))
        return;
    VOK_SLP_Frame_Parts parts;
    parts.description = d;
    // With a single frame the command area starts at 64 + 8 * height, so a creator's offsets for a
    // frame of height 10 begin at 144.
    parts.offsets_in_image = true; // the creator fills its commands in at the offsets it gave
    std::vector<uint8_t> img = write_slp_image({parts}, "Dynamically GeneratedSLP");
    if (!img.empty()) take_owned(std::move(img));
}

VOK_Shape::~VOK_Shape() {
    drop_image();
}

std::unique_ptr<VOK_Shape> VOK_Shape::VOK_Shape_dynamic(const VOK_SLP_Frame_Description& description) {
    return std::make_unique<VOK_Shape>(description);
}

std::unique_ptr<VOK_Shape> VOK_Shape::from_memory(const void* data, size_t size) {
    // The default constructor is private, which std::make_unique cannot reach. Null or empty data
    // yields an unloaded shape, not a null pointer.
    std::unique_ptr<VOK_Shape> shape(new VOK_Shape());
    if (data && size > 0) {
        const auto* b = static_cast<const uint8_t*>(data);
        shape->take_owned(std::vector<uint8_t>(b, b + size));
    }
    return shape;
}

void VOK_Shape::load_file(const char* file_name) {
    if (!file_name) return;
    std::string name = file_name;
    if (name.size() < 3) // no ending to replace
        return;
    // Exactly three characters are replaced whatever they are: "tree.shp" becomes "tree.SLP".
    name.replace(name.size() - 3, 3, "SLP");
    std::string path = name;
    const VOK_Draw_System* ds = VOK_Draw_System::current();
    if (ds && ds->display == VOK_Draw_System::display_windowed) {
        const std::string windowed = "WINDOW\\" + name;
        if (VOK_File::exists(windowed.c_str())) path = windowed;
    }
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path.c_str(), bytes, max_file_size)) return;
    take_owned(std::move(bytes));
}

void VOK_Shape::load_resource(int resource_id) {
    int own = -1;
    int32_t size = 0;
    const uint8_t* data =
        VOK_Resource_File::load(RESOURCE_SLP, static_cast<uint32_t>(resource_id), &own, &size);
    if (!data) return;
    // The image, its size and its origin are recorded before the check, because drop_image needs
    // them to hand a refused image back to the archives. A size of zero or less becomes 0, which
    // the check refuses.
    image = data;
    image_size = size > 0 ? static_cast<size_t>(size) : 0;
    // Only an explicit 0 means archive memory. The initial -1, if the call leaves it in place,
    // counts as owned.
    ownership = own == 0 ? 0 : 1;
    from_archive_ = true;
    if (!accept_image()) drop_image();
}

void VOK_Shape::take_owned(std::vector<uint8_t> bytes) {
    // The image pointer aims into this vector, so it is taken after the move, and the vector must
    // not be resized while the image is in use.
    owned_ = std::move(bytes);
    image = owned_.data();
    image_size = owned_.size();
    ownership = 1;
    if (!accept_image()) drop_image();
}

bool VOK_Shape::accept_image() {
    // No field changes on failure; the callers then clear what they had set.
    if (!slp_image_is_valid(image, image_size)) return false;
    frames = image + SLP_HEADER_SIZE;
    frame_count = rdi32(image + 4);
    loaded = 1;
    return true;
}

void VOK_Shape::drop_image() {
    // The archive's memory must be handed back while the pointer, size and ownership still hold.
    // An image in owned_ is freed by the vector below instead.
    if (from_archive_ && image) {
        if (ownership == 0)
            VOK_Resource_File::release_memory(image, static_cast<int32_t>(image_size));
        else
            VOK_Resource_File::free_data(image, 1);
    }
    owned_.clear();
    owned_.shrink_to_fit();
    from_archive_ = false;
    // Outlines and forms are indexed by frame and were built from this image, so they must not
    // outlive it.
    outline_cache.clear();
    forms_.clear();
    form_tried_.clear();
    form_bytes_ = 0;
    image = nullptr;
    frames = nullptr;
    image_size = 0;
    ownership = 0;
    loaded = 0;
    frame_count = 0;
}

// ---- queries

const uint8_t* VOK_Shape::frame_record(int frame) const {
    // A non-null result means that the shape is loaded and the index is in range. Callers build on
    // that when they index the caches or read the row tables.
    if (!loaded || frame < 0 || frame >= frame_count) return nullptr;
    return frames + SLP_FRAME_RECORD_SIZE * size_t(frame);
}

bool VOK_Shape::get_frame_size(int frame, int* width, int* height) const {
    const uint8_t* rec = frame_record(frame);
    const VOK_SLP_Frame f = rec ? read_slp_frame(rec) : VOK_SLP_Frame{};
    // Each output pointer may be null, and the others are still set.
    if (width) *width = rec ? f.width : 0;
    if (height) *height = rec ? f.height : 0;
    return rec != nullptr;
}

bool VOK_Shape::get_frame_bounds(int* left, int* top, int* right, int* bottom, int frame) const {
    const uint8_t* rec = frame_record(frame);
    int l = 0, t = 0, r = 0, b = 0;
    if (rec) {
        const VOK_SLP_Frame f = read_slp_frame(rec);
        // The edges are inclusive: width 10 with hot spot 4 gives left -4 and right 5. A frame of
        // width 0 gives a right edge one less than the left.
        l = -f.hot_spot_x;
        t = -f.hot_spot_y;
        r = f.width - f.hot_spot_x - 1;
        b = f.height - f.hot_spot_y - 1;
    }
    if (left) *left = l;
    if (top) *top = t;
    if (right) *right = r;
    if (bottom) *bottom = b;
    return rec != nullptr;
}

bool VOK_Shape::hit_test(int x, int y, int frame, int mirrored, int outline, int relative) const {
    const uint8_t* rec = frame_record(frame);
    if (!rec) return false;
    // 64-bit sums keep a far-off point from overflowing when the hot spot is added.
    int64_t column = x, row = y;
    if (relative) {
        const VOK_SLP_Frame f = read_slp_frame(rec);
        // Mirrored, frame column c is drawn hot x - 1 - c columns right of the draw point.
        column = mirrored ? int64_t(f.hot_spot_x) - 1 - x : int64_t(f.hot_spot_x) + x;
        row = int64_t(f.hot_spot_y) + y;
    }
    // This only makes the narrowing casts below exact; pixel_class applies the frame's real size.
    if (column < 0 || row < 0 || column > SLP_MAX_FRAME_SIZE || row > SLP_MAX_FRAME_SIZE) return false;
    // Shadow pixels do not count as a hit, and outline pixels count only when the caller asks for
    // them.
    return pixel_class(image, image_size, rec, static_cast<int>(column), static_cast<int>(row), mirrored,
                       outline) == pixel_drawn;
}

// Starts at the row's left margin and adds up the columns of each command until one covers x. With
// left margin 2, a skip of 3 and a draw of 4, columns 2 to 4 are transparent and 5 to 8 are drawn,
// so x = 6 is answered by the second command.
VOK_Pixel_Class VOK_Shape::pixel_class(const uint8_t* image, size_t image_size, const uint8_t* rec, int x,
                                       int y, int mirrored, int outline) {
    if (!record_inside(image, image_size, rec)) return pixel_outside_frame;
    const VOK_SLP_Frame f = read_slp_frame(rec);
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return pixel_outside_frame;
    // The image may come from a caller without the load checks, so the tables are tested again,
    // but only as far as row y.
    if (!table_fits(image_size, f.outline_table_offset, int64_t(y) + 1) ||
        !table_fits(image_size, f.command_table_offset, int64_t(y) + 1))
        return pixel_outside_frame;
    const uint8_t* margins = image + f.outline_table_offset + 4 * size_t(y);
    const int left = plat_load_le16(margins), right = plat_load_le16(margins + 2);
    // With width 10 and margins 2 and 3, columns 2 to 6 pass. In an image that passed the load
    // checks, an empty row's mark of 32768 exceeds every column, so such rows end here.
    if (x < left || x >= f.width - right) return pixel_outside_extent;
    const uint32_t offset = plat_load_le32(image + f.command_table_offset + 4 * size_t(y));
    if (offset >= image_size) return pixel_outside_frame;
    const uint8_t* q = image + offset;
    const uint8_t* end = image + image_size;
    int c = left;
    VOK_Pixel_Class g = pixel_drawn;
    // The command after 0x0E is drawn only unmirrored, the command after 0x1E only mirrored.
    const VOK_Pixel_Class gated = mirrored ? pixel_transparent : pixel_drawn;
    const VOK_Pixel_Class gated_mirror = mirrored ? pixel_drawn : pixel_transparent;
    while (c < f.width && x >= c) {
        VOK_SLP_Renderer::Command cmd;
        if (!VOK_SLP_Renderer::read_command(&q, end, &cmd)) return pixel_outside_frame;
        const unsigned b = cmd.byte;
        if ((b & 0x0F) == 0x0F) return pixel_outside_extent;
        // Gates and colour switches cover no columns; a gate sets the class of the next command.
        if (b == 0x0E || b == 0x1E || b == 0x2E || b == 0x3E) {
            g = b == 0x0E ? gated : b == 0x1E ? gated_mirror : pixel_drawn;
            continue;
        }
        // Drawing commands keep the class set by a preceding gate, while skips and shadows replace
        // it.
        VOK_Pixel_Class cls = g;
        switch (b & 0x0F) {
        case 0x1:
        case 0x3:
        case 0x5:
        case 0x9:
        case 0xD:
            cls = pixel_transparent;
            break;
        case 0xB:
            cls = pixel_shadow;
            break;
        case 0xE:
            if (b != 0x8E && !outline) cls = pixel_transparent; // outline commands
            break;
        default:
            break;
        }
        c += cmd.columns;
        if (x < c) return cls;
        // A gate acts on one command only, so the class returns to drawn once that command has
        // been passed.
        g = pixel_drawn;
        q += cmd.data;
    }
    return pixel_outside_frame;
}

// ---- drawing

bool VOK_Shape::draw(VOK_Draw_Area* area, int x, int y, int frame, const uint8_t* shadow_table) {
    return draw_frame(area, x, y, frame, shadow_table, false);
}

bool VOK_Shape::draw_mirrored(VOK_Draw_Area* area, int x, int y, int frame, const uint8_t* shadow_table) {
    return draw_frame(area, x, y, frame, shadow_table, true);
}

bool VOK_Shape::draw_frame(VOK_Draw_Area* area, int x, int y, int frame, const uint8_t* shadow_table,
                           bool mirrored) {
    const uint8_t* rec = frame_record(frame);
    if (!rec) return false;
    const VOK_SLP_Frame f = read_slp_frame(rec);
    // With width 10, hot spot 4 and x = 100, the corner is 96 unmirrored and 94 mirrored. Mirrored
    // column c then lands on 103 - c, the same mapping that hit_test inverts.
    const int64_t cx64 = mirrored ? int64_t(x) + f.hot_spot_x - f.width : int64_t(x) - f.hot_spot_x;
    const int64_t cy64 = int64_t(y) - f.hot_spot_y;
    // Far outside any surface: keep the corner representable; the renderer draws nothing there.
    const int cx = static_cast<int>(std::clamp<int64_t>(cx64, -(int64_t(1) << 30), int64_t(1) << 30));
    const int cy = static_cast<int>(std::clamp<int64_t>(cy64, -(int64_t(1) << 30), int64_t(1) << 30));
    const VOK_Shape_Draw_Options& opt = shape_draw_options;

    // A deferred frame needs no area, so this comes before the area checks and a null area is
    // accepted here.
    if (opt.deferred && opt.deferred_sink) {
        opt.deferred_sink->add_shape(
            opt.draw_list, image, rec, opt.sort_row, cx, cy, opt.option_word | (mirrored ? 2u : 0u),
            shadow_table, VOK_SLP_Renderer::get_player_colour(), opt.draw_level, opt.object_id, this, frame);
        return true;
    }
    // The caller locks the area; an area that is not locked has no valid rows to draw into.
    if (!area || !area->pixels || !area->active_rows || !area->active_spans) return false;

    // The masks belong to the renderer and would affect later draws of other shapes, so the change
    // is noted and undone at the end.
    bool masks_changed = false;
    if (opt.option_word & 4) {
        VOK_SLP_Renderer::set_dither_masks(0x00FFFFFFu, 0, 0xFFFF00FFu, 0);
        masks_changed = true;
    }
    if (opt.option_word & 8) {
        // The colour byte is copied into the places where the matching first mask has zero bytes:
        // k = 0x12 gives 0x00120012 and 0x12001200. When bits 2 and 3 are both set, this call
        // comes last and replaces the stipple masks.
        const uint32_t k = (opt.option_word >> 4) & 0xFF;
        VOK_SLP_Renderer::set_dither_masks(0xFF00FF00u, k * 0x00010001u, 0x00FF00FFu, k * 0x01000100u);
        masks_changed = true;
    }

    const VOK_Span_List& spans = *area->active_spans;
    // The renderer walks the row pointers and the span lists by the same row number, so the
    // smallest count limits them all. The limits passed on are inclusive, hence the - 1.
    int rows = std::min(spans.rows, area->height);
    if (area->own_spans) rows = std::min(rows, area->own_spans->rows);
    VOK_SLP_Renderer::set_surface(area->active_rows, spans.first_nodes.data(), spans.last_nodes.data(), 0, 0,
                                  std::min(spans.clip_last_x, area->width - 1), rows - 1);
    // A null table leaves the renderer with whatever shadow table was set before.
    if (shadow_table) VOK_SLP_Renderer::set_shadow_table(shadow_table);
    // Mirroring keeps only bit 0 and adds 2, so a bit 1 already in the option word is not counted
    // twice: a word of 3 gives 3, not 5.
    const int flags =
        mirrored ? static_cast<int>(opt.option_word & 1) + 2 : static_cast<int>(opt.option_word & 3);
    if (const VOK_Shape_Draw_Form* form = get_draw_form(frame))
        VOK_SLP_Renderer::draw_form(*form, cx, cy, flags);
    else
        VOK_SLP_Renderer::draw_frame(image, image_size, cx, cy, f.width, f.height, f.command_table_offset,
                                     f.outline_table_offset, flags);
    if (masks_changed) VOK_SLP_Renderer::set_default_dither_masks();
    return true;
}

// ---- drawing forms

const VOK_Shape_Draw_Form* VOK_Shape::get_draw_form(int frame) {
    const uint8_t* rec = frame_record(frame);
    if (!rec) return nullptr;
    // Sized on first use. A valid record implies at least one frame, so the vectors are not empty
    // afterwards and this runs once per image.
    if (form_tried_.empty()) {
        forms_.resize(static_cast<size_t>(frame_count));
        form_tried_.assign(static_cast<size_t>(frame_count), 0);
    }
    if (!form_tried_[frame]) {
        // Marked before the build, so a frame that gets no form is not tried again on each draw.
        form_tried_[frame] = 1;
        // The cache stays within twice the image: frames past that are drawn from their commands.
        const size_t budget = 2 * image_size - std::min(form_bytes_, 2 * image_size);
        std::unique_ptr<VOK_Shape_Draw_Form> form =
            VOK_Shape_Draw_Form::build(image, image_size, rec, budget);
        if (form) {
            form_bytes_ += form->memory_bytes();
            forms_[frame] = std::move(form);
        }
    }
    return forms_[frame].get();
}

// ---- outlines

const VOK_Shape_Outline* VOK_Shape::get_outline(int frame) {
    if (!frame_record(frame)) return nullptr;
    // The cache holds pointers, so an outline keeps its address until the image is dropped.
    if (outline_cache.empty()) outline_cache.resize(static_cast<size_t>(frame_count));
    if (!outline_cache[frame]) outline_cache[frame] = build_outline(frame);
    return outline_cache[frame].get();
}

std::unique_ptr<VOK_Shape_Outline> VOK_Shape::build_outline(int frame) const {
    // The record is used without a null check, so callers must have tested the frame as
    // get_outline does.
    const VOK_SLP_Frame f = read_slp_frame(frame_record(frame));
    auto out = std::make_unique<VOK_Shape_Outline>();
    out->width = f.width;
    out->height = f.height;
    out->entries.reserve(4 * size_t(f.height) * size_t(f.width / 100 + 1) + 1);
    // Row starts are kept as indices because adding entries may move the vector, which would break
    // pointers taken now.
    std::vector<size_t> starts(size_t(f.height) + 1);
    const uint8_t* end = image + image_size;
    constexpr VOK_Outline_Range marker{-1, -1};

    for (int r = 0; r < f.height; ++r) {
        starts[r] = out->entries.size();
        out->entries.push_back(marker);
        const uint8_t* margins = image + f.outline_table_offset + 4 * size_t(r);
        const int left = plat_load_le16(margins), right = plat_load_le16(margins + 2);
        const int limit = f.width - right - 1; // the row's last drawn column
        const uint32_t offset = plat_load_le32(image + f.command_table_offset + 4 * size_t(r));
        // The mark in the left margin alone is enough here; the row then has no ranges between its
        // marker and the next.
        if ((left & 0x8000) || offset >= image_size) continue;
        const uint8_t* q = image + offset;
        bool open = false;
        int first = 0, length = 0;
        // The range is cut at the row's last drawn column, since a command may run past it. With
        // first 5, length 6 and limit 9 the entry is {5, 9}.
        auto close = [&] {
            if (open && length > 0) out->entries.push_back({first, std::min(first + length - 1, limit)});
            open = false;
        };
        bool draw_next = true;
        int c = left;
        while (c <= limit) {
            // The flag is copied and reset at once, so a 0x1E holds back exactly the one command
            // after it, as in an unmirrored draw.
            const bool draws = draw_next;
            draw_next = true;
            if (q >= end) break;
            // Measuring moves q past the command, so its first byte is remembered for the tests
            // below.
            const uint8_t* cmd = q;
            const int n = VOK_SLP_Renderer::measure_command(&q, end);
            if (n < 0) // end of row, an invalid command, or one cut off by the end of the image
                break;
            const unsigned b = *cmd;
            const unsigned kind = b & 0x0F;
            // Low nibbles 1, 5, 9, D and 3 are skips, the same set that pixel_class treats as
            // transparent.
            const bool skip = (b & 3) == 1 || kind == 0x3;
            const bool outline = kind == 0xE && b >= 0x4E && b <= 0x7E;
            if (b == 0x1E) {
                draw_next = false;
            } else if (kind == 0xE && b != 0x8E && !outline) {
                // 0x0E, 0x2E, 0x3E cover nothing and change nothing here
            } else if (skip || outline || !draws) {
                close();
            } else {
                // Neighbouring draws extend one range: a draw of 4 at column 5 followed by a draw
                // of 2 gives columns 5 to 10. Shadow commands also land here, so an outline covers
                // shadows although hit_test does not.
                if (!open) {
                    open = true;
                    first = c;
                    length = 0;
                }
                length += n;
            }
            c += n;
        }
        // A run that reaches the end of the row has no skip after it to close it.
        close();
    }
    starts[f.height] = out->entries.size();
    out->entries.push_back(marker);
    out->entries.shrink_to_fit();
    // Pointers are taken only now, after the last change to entries, because shrinking may also
    // move them. Each row pointer aims into this outline's own entries, so they must not be
    // changed afterwards.
    out->rows.resize(size_t(f.height) + 1);
    for (size_t r = 0; r <= size_t(f.height); ++r)
        out->rows[r] = out->entries.data() + starts[r];
    out->entry_count = static_cast<int32_t>(out->entries.size());
    return out;
}
