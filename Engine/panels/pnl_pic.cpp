/*
 * Loads a picture as a shape or a bitmap, steps its frame from the idle calls and draws it over a
 * background. Loading runs before the base set-up so that the picture's own size can replace the
 * given one. The owned flag ties loading, replacing and destroying together: only pictures loaded
 * here are deleted.
 */
#include "Engine/panels/pnl_pic.h"

#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Platform/clock.h"

#include <cstring>

namespace {
// Finds the extension anywhere in the name, in either case: OR with 0x20 turns 'S' into 's'.
// Writing the bound as i + 4 <= size keeps names shorter than four characters from wrapping the
// unsigned size.
bool contains_slp(const std::string& name) {
    for (size_t i = 0; i + 4 <= name.size(); ++i) {
        const char* p = name.c_str() + i;
        if (p[0] == '.' && (p[1] | 0x20) == 's' && (p[2] | 0x20) == 'l' && (p[3] | 0x20) == 'p') return true;
    }
    return false;
}
} // namespace

pnl_pic::pnl_pic() {
    widget_kind = panel_kind_picture;
    takes_mouse_actions = 0;
}

pnl_pic::~pnl_pic() {
    free_owned();
}

// A shape lent through set_shape is only forgotten, not deleted. Both pointers end null, so
// repeated calls do no harm.
void pnl_pic::free_owned() {
    if (owned) {
        delete bitmap;
        delete shape;
    }
    bitmap = nullptr;
    shape = nullptr;
    owned = 0;
}

int pnl_pic::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h, const char* name,
                   int res_id, int size_from, int keep) {
    // At most 259 characters are kept, and a null name becomes an empty one.
    file_name = name ? std::string(name, strnlen(name, 259)) : std::string();
    resource_id = res_id;
    size_from_picture = size_from;
    keep_loaded = keep;
    if (load_picture() && size_from_picture) {
        if (picture_kind == picture_shape) {
            int fw, fh;
            if (shape->get_frame_size(0, &fw, &fh)) {
                w = fw;
                h = fh;
            }
        } else {
            w = bitmap->width;
            h = bitmap->height;
        }
    }
    panel::setup(area, parent_in, x_in, y_in, w, h, 0);
    return 1;
}

// The file name is used only while the resource id is -1; any other id takes precedence. Returns 1
// once a picture is held, 0 with both pointers null otherwise.
int pnl_pic::load_picture() {
    free_owned();
    std::unique_ptr<VOK_Shape> s;
    if (!file_name.empty() && resource_id == -1) {
        const std::string name = contains_slp(file_name) ? file_name : file_name + ".shp";
        s = std::make_unique<VOK_Shape>(name.c_str(), -1);
    }
    if (!s && resource_id != -1) s = std::make_unique<VOK_Shape>("", resource_id);
    if (!s) return 0;
    if (s->is_loaded()) {
        shape = s.release();
        picture_kind = picture_shape;
        owned = 1;
        return 1;
    }
    s.reset();
    auto b = std::make_unique<VOK_Bitmap>((file_name + ".bmp").c_str(), -1, 0, nullptr, 0);
    if (!b->dib) return 0;
    bitmap = b.release();
    picture_kind = picture_bmp;
    owned = 1;
    return 1;
}

// The caller must keep the shape alive for as long as the panel may draw it.
void pnl_pic::set_shape(VOK_Shape* s, int res_id) {
    free_owned();
    shape = s;
    picture_kind = picture_shape;
    resource_id = res_id;
    set_redraw(1);
}

void pnl_pic::set_frame(int f) {
    frame = f;
    int fw, fh;
    if (size_from_picture && picture_kind == picture_shape && shape && shape->get_frame_size(f, &fw, &fh)) {
        // x and y include the parent's origin, which is taken off again because set_rect is given
        // a position relative to the parent.
        const int px = parent ? parent->x : 0, py = parent ? parent->y : 0;
        set_rect(x - px, y - py, fw, fh);
    }
}

void pnl_pic::animate(int first, int last, int delay) {
    frame = first;
    first_frame = first;
    last_frame = last;
    frame_delay = static_cast<uint32_t>(delay);
    animating = 1;
    set_redraw(1);
    frame_clock = timeGetTime();
}

void pnl_pic::set_background(VOK_Shape* s) {
    background_shape = s;
    set_redraw(1);
}

void pnl_pic::set_background_mode(int mode, int palette_index) {
    background_mode = static_cast<uint8_t>(mode);
    fill = static_cast<uint8_t>(palette_index);
    set_redraw(1);
}

int pnl_pic::handle_idle() {
    // The unsigned difference stays right when the clock wraps. A late call advances one frame
    // only, so no frame is skipped.
    if (animating && timeGetTime() - frame_clock >= frame_delay) {
        frame = frame >= last_frame ? first_frame : frame + 1;
        set_redraw(1);
        frame_clock = timeGetTime();
    }
    return panel::handle_idle();
}

void pnl_pic::draw() {
    redraw_level = 0;
    if (!render_area || !visible || !active) return;
    begin_clip(0);
    // The parent paints before this panel takes the lock on the drawing area.
    if (background_mode == 0 && !background_shape && parent) parent->draw_rect(&clipped);
    if (render_area->lock("pnl_pic::draw", 1)) {
        // The background shape is placed at the area's origin, not the panel's, so the clip shows
        // the part of it lying behind the panel.
        if (background_mode == 0 && background_shape)
            background_shape->draw(render_area, 0, 0, 0, nullptr);
        else if (background_mode == 1)
            render_area->fill_rect(full.left, full.top, full.right, full.bottom, fill);
        if (picture_kind == picture_bmp && bitmap)
            bitmap->draw(render_area, x, y, 0, 0);
        else if (picture_kind == picture_shape && shape)
            shape->draw(render_area, x, y, frame, nullptr);
        render_area->unlock("pnl_pic::draw");
    }
    end_clip();
}
