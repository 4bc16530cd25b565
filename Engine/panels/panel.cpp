/*
 * Implements the layout, z order and painting that widgets build on. Layout runs from parent to
 * child: setup or set_position stores offsets and limits, handle_size turns them into edges,
 * set_rect derives the full and clipped rectangles, and the children follow. Painting also runs
 * downwards: set_redraw records a level and invalidates the window, then handle_paint draws what
 * has a level and walks on to the children. Both meet in the clipped rectangle, which decides
 * whether a panel is visible and which part of the window is invalidated. Without a render area
 * from setup, nothing is drawn.
 */
#include "Engine/panels/panel.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/panels/panel_host.h"
#include "Engine/panels/panel_system.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

panel::panel() = default;

panel::panel(const char* name_in) {
    if (name_in && *name_in) {
        name = name_in;
        panel_system().add_named(this);
    }
}

panel::~panel() {
    VOK_Panel_System& ps = panel_system();
    if (holds_capture) {
        // The pointer is cleared first because ReleaseCapture sends WM_CAPTURECHANGED at once, and
        // its handling must not find this half-destroyed panel.
        if (ps.capture_panel == this) {
            ps.capture_panel = nullptr;
            ReleaseCapture();
        }
        holds_capture = 0;
    }
    ps.remove_named(this);
    if (ps.current_screen == this) ps.current_screen = nullptr;
    if (ps.capture_panel == this) ps.capture_panel = nullptr;
    if (ps.grab_panel == this) ps.grab_panel = nullptr;
    if (ps.modal_panel == this) ps.modal_panel = nullptr;
    if (ps.saved_focus == this) ps.saved_focus = nullptr;
    // Other panels' links to this one would dangle: the modal chain and the screen history.
    for (panel* p : ps.named) {
        if (p->previous_modal == this) p->previous_modal = nullptr;
        if (p->previous_screen == this) p->previous_screen = nullptr;
    }
    unlink_from_parent();
    // The children live on without a parent; clearing linked lets a later setup link them again.
    for (panel* c : children)
        c->parent = nullptr, c->linked = false;
    children.clear();
    if (clip_region) DeleteObject(clip_region);
}

void panel::unlink_from_parent() {
    if (!parent) return;
    if (linked) {
        auto& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (parent->focus_child == this) parent->focus_child = nullptr;
    parent = nullptr;
    linked = false;
}

// ---- setting up and geometry

int panel::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h, int color) {
    parent = parent_in;
    render_area = area;
    // Only mode 0 takes its place from the arguments. In any other mode x, y, width and height are
    // ignored, and the values from an earlier set_position stay in force.
    if (anchor_mode == 0) {
        left_offset = x_in;
        top_offset = y_in;
        right_offset = bottom_offset = 0;
        min_width = max_width = w;
        min_height = max_height = h;
    }
    handle_size(area ? area->width : 0, area ? area->height : 0);
    set_color(color);
    holds_capture = 0;
    // The linked flag keeps a repeated setup from adding the panel to the list twice; add_child
    // itself does not check for that.
    if (!linked && parent) parent->add_child(this, nullptr, 1);
    linked = parent != nullptr;
    return 1;
}

void panel::add_child(panel* child, panel* neighbour, int after) {
    // A null or unknown neighbour puts the child at the end. The z order is not consulted here;
    // only reorder_child places by it.
    auto it = std::find(children.begin(), children.end(), neighbour);
    if (!neighbour || it == children.end())
        children.push_back(child);
    else
        children.insert(after ? it + 1 : it, child);
    child->linked = true;
}

void panel::set_rect_corners(int x1, int y1, int x2, int y2) {
    // Both corners belong to the rectangle, hence the + 1: x 10 to 19 is 10 wide.
    set_rect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

void panel::set_rect(int x_in, int y_in, int w, int h) {
    x = x_in;
    y = y_in;
    width = w;
    height = h;
    full = RECT{x, y, x + w - 1, y + h - 1};
    clipped = full;
    // Reads the parent's clipped rectangle, so the parent must have been laid out first;
    // handle_size keeps that order.
    if (parent && clip_to_parent) {
        clipped.left = std::max(clipped.left, parent->clipped.left);
        clipped.top = std::max(clipped.top, parent->clipped.top);
        clipped.right = std::min(clipped.right, parent->clipped.right);
        clipped.bottom = std::min(clipped.bottom, parent->clipped.bottom);
    }
    clipped.left = std::max<LONG>(clipped.left, 0);
    clipped.top = std::max<LONG>(clipped.top, 0);
    if (render_area) {
        // In an area 800 wide, a panel at x 790 with width 20 has full.right 809 but clipped.right
        // 799.
        clipped.right = std::min<LONG>(clipped.right, render_area->width - 1);
        clipped.bottom = std::min<LONG>(clipped.bottom, render_area->height - 1);
    }
    // The panel owns its region, so the old one is deleted before it is replaced.
    if (clip_region) DeleteObject(clip_region);
    clip_region = nullptr;
    // Nothing is left after clipping, as for a panel wholly off the area or of zero width: it
    // becomes invisible and has no region.
    if (clipped.right < clipped.left || clipped.bottom < clipped.top) {
        visible = 0;
    } else {
        visible = 1;
        clip_region = CreateRectRgn(clipped.left, clipped.top, clipped.right, clipped.bottom);
    }
    if (active) set_redraw(2);
}

void panel::set_color(int palette_index) {
    fill_color = static_cast<uint8_t>(palette_index);
    if (active) set_redraw(2);
}

void panel::set_active(int flag) {
    const int32_t f = flag ? 1 : 0;
    if (f == active) return;
    // Set before set_redraw, which invalidates the window only for an active panel.
    active = f;
    if (f) {
        set_redraw(1);
    } else {
        if (holds_capture) release_mouse();
        // A hidden panel no longer paints, so the parent has to redraw the place it covered.
        if (parent) parent->set_redraw(1);
    }
}

void panel::set_position_text(int mode, char** tokens, int token_count, panel* l, panel* t, panel* r,
                              panel* b) {
    int v[8] = {};
    // With a token_count of 5, tokens 1 to 4 fill the four offsets and the size limits stay 0.
    for (int i = 0; i < 8; ++i)
        if (tokens && i + 1 < token_count && tokens[i + 1]) v[i] = std::atoi(tokens[i + 1]);
    set_position(mode, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], l, t, r, b);
}

void panel::set_position(int mode, int lo, int to, int ro, int bo, int minw, int maxw, int minh, int maxh,
                         panel* l, panel* t, panel* r, panel* b) {
    anchor_mode = mode;
    left_offset = lo;
    top_offset = to;
    right_offset = ro;
    bottom_offset = bo;
    min_width = minw;
    max_width = maxw;
    min_height = minh;
    max_height = maxh;
    left_neighbour = l;
    top_neighbour = t;
    right_neighbour = r;
    bottom_neighbour = b;
    handle_size(render_area ? render_area->width : 0, render_area ? render_area->height : 0);
    if (active) set_redraw(2);
}

void panel::set_position_rect(const RECT* r) {
    if (!r) return;
    // Right and bottom are exclusive here, unlike in the stored rectangles: a rectangle taken from
    // get_rect would come back one pixel narrower and lower.
    set_position_fixed(r->left, r->top, r->right - r->left, r->bottom - r->top);
}

void panel::set_position_fixed(int x_in, int y_in, int w, int h) {
    set_position(0, x_in, y_in, 0, 0, w, w, h, h, nullptr, nullptr, nullptr, nullptr);
}

int panel::handle_size(int W, int H) {
    int L = 0, T = 0, R = W - 1, B = H - 1;
    // With a parent the W and H passed in are replaced, so they count only for a panel without
    // one.
    if (parent) {
        L = parent->full.left;
        T = parent->full.top;
        R = parent->full.right;
        B = parent->full.bottom;
        W = parent->width;
        H = parent->height;
    }
    int left, top, right, bottom;
    if (anchor_mode == 0) {
        left = L + left_offset;
        top = T + top_offset;
        right = left + min_width - 1;
        bottom = top + min_height - 1;
    } else {
        // An inactive neighbour is skipped and the parent's edge takes its place, so hiding a
        // panel lets those anchored to it spread out at the next layout.
        left = (left_neighbour && left_neighbour->active ? left_neighbour->full.right + 1 : L) + left_offset;
        top = (top_neighbour && top_neighbour->active ? top_neighbour->full.bottom + 1 : T) + top_offset;
        right = right_neighbour && right_neighbour->active ? right_neighbour->full.left - right_offset - 1
                                                           : R - right_offset;
        bottom = bottom_neighbour && bottom_neighbour->active ? bottom_neighbour->full.top - bottom_offset - 1
                                                              : B - bottom_offset;
        const int w = right - left + 1;
        // A limit of 0 means no limit. A width below the minimum always grows to the right; the
        // left edge stays.
        if (min_width && w < min_width)
            right = left + min_width - 1;
        else if (max_width && w > max_width) {
            // Too wide: these modes keep the left edge and the others the right one. With edges
            // 100 to 499 and a maximum of 300, mode 3 gives 100 to 399 and mode 1 gives 200 to
            // 499.
            if (anchor_mode == 3 || anchor_mode == 7 || anchor_mode == 8)
                right = left + max_width - 1;
            else
                left = right - max_width + 1;
        }
        const int h = bottom - top + 1;
        if (min_height && h < min_height)
            bottom = top + min_height - 1;
        else if (max_height && h > max_height) {
            if (anchor_mode == 4 || anchor_mode == 7 || anchor_mode == 9)
                bottom = top + max_height - 1;
            else
                top = bottom - max_height + 1;
        }
        if (anchor_mode == 2) {
            // Centred in W x H, from the render area's origin.
            const int cw = right - left + 1, ch = bottom - top + 1;
            // With W 800 and a width of 300, left is 400 - 150 = 250.
            left = cw == W ? 0 : W / 2 - cw / 2;
            top = ch == H ? 0 : H / 2 - ch / 2;
            right = left + cw - 1;
            bottom = top + ch - 1;
        }
    }
    // Must come before the children's pass, since they read this panel's full and perhaps its
    // clipped rectangle.
    set_rect_corners(left, top, right, bottom);
    // Twice, so that a child anchored to a later sibling sees that sibling's final place.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < children.size(); ++i)
            if (const int r = children[i]->handle_size(W, H)) return r;
    return 0;
}

void panel::get_rect(RECT* out) const {
    if (out) *out = full;
}

void panel::set_z_order(int mode, int value) {
    if (!parent) {
        // Without a parent there are no siblings to compare with, so modes 1 and 2 just store 0.
        z_order = mode == 0 ? static_cast<int16_t>(value) : 0;
        return;
    }
    parent->reorder_child(this, mode, value);
}

void panel::reorder_child(panel* child, int mode, int value) {
    if (mode == 0) {
        const int16_t v = static_cast<int16_t>(value);
        bool taken = false;
        for (panel* c : children)
            if (c != child && c->z_order == v) taken = true;
        // Makes room when the value is in use: with siblings at 1, 2 and 3, placing the child at 2
        // moves them to 1, 3 and 4.
        if (taken)
            for (panel* c : children)
                if (c != child && c->z_order >= v) ++c->z_order;
        child->z_order = v;
    } else if (mode == 1) {
        // Starting from 0 means the result is at least 1 here, and at most -1 in mode 2.
        int top = 0;
        for (panel* c : children)
            if (c != child) top = std::max(top, static_cast<int>(c->z_order));
        child->z_order = top + 1;
    } else if (mode == 2) {
        int bottom = 0;
        for (panel* c : children)
            if (c != child) bottom = std::min(bottom, static_cast<int>(c->z_order));
        child->z_order = bottom - 1;
    }
    // Taken out and put back before the first sibling with a higher order, so the child lands
    // after those with an equal one.
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    auto it =
        std::find_if(children.begin(), children.end(), [&](panel* c) { return c->z_order > child->z_order; });
    children.insert(it, child);
    child->linked = true;
}

// ---- drawing

void panel::set_redraw(int level) {
    // A plain redraw must not weaken a pending full one; level 0 still clears it.
    if (level == 1 && redraw_level == 2) return;
    redraw_level = level;
    // The level is kept even when nothing can be invalidated, so a panel hidden now is still drawn
    // once it is shown and painted.
    if (level && render_area && visible && active && IsWindow(render_area->window)) {
        // Window rectangles exclude their right column and bottom row.
        const RECT r{clipped.left, clipped.top, clipped.right + 1, clipped.bottom + 1};
        InvalidateRect(render_area->window, &r, 0);
    }
}

void panel::redraw_overlapping(panel* child, panel* excluded, int level) {
    if (!child) return;
    for (size_t i = 0; i < children.size(); ++i) {
        panel* p = children[i];
        // Only siblings strictly above the child matter, as its drawing may have covered them. In
        // a list kept by z order they come later, so the same paint walk still reaches them.
        if (p == child || p == excluded || p->z_order <= child->z_order) continue;
        if (p->clipped.left <= child->clipped.right && child->clipped.left <= p->clipped.right &&
            p->clipped.top <= child->clipped.bottom && child->clipped.top <= p->clipped.bottom)
            p->set_redraw(level);
    }
}

void panel::begin_clip(int fill) {
    if (!render_area) return;
    // Clipping is set twice, on the device context for GDI calls and on the area for its own
    // drawing. A null region removes the GDI clip.
    if (render_area->dc) SelectClipRgn(render_area->dc, clip_region);
    render_area->set_clip(clipped.left, clipped.top, clipped.right, clipped.bottom);
    if (fill) render_area->clear(&clipped, fill_color);
}

void panel::end_clip() {
    redraw_level = 0;
    if (!render_area) return;
    if (render_area->dc) SelectClipRgn(render_area->dc, nullptr);
    // Opens the whole area again instead of restoring an earlier clip, so begin_clip and end_clip
    // pairs do not nest.
    render_area->set_clip(0, 0, render_area->width - 1, render_area->height - 1);
    display_changed = 0;
}

void panel::draw() {
    redraw_level = 0;
    if (!render_area || !visible || !active) return;
    // A panel that is not opaque has its parent draw the background within this rectangle. The
    // request climbs until it meets an opaque panel or one without a parent.
    if (!opaque && parent) {
        if (drawing_for_child)
            parent->draw_rect_for_child(&clipped);
        else
            parent->draw_rect(&clipped);
    } else {
        render_area->clear(&clipped, fill_color);
    }
}

void panel::draw_rect(const RECT* rect) {
    if (!rect) return;
    // Lends the rectangle to draw as the clipped one, then puts the real one back; the full
    // rectangle and the region stay as they are.
    const RECT saved = clipped;
    clipped = *rect;
    draw();
    clipped = saved;
}

void panel::draw_offset(int dx, int dy, const RECT* rect) {
    // Moves only x and y, so a draw that places its content by them shifts, while the rectangle to
    // fill stays put.
    x += dx;
    y += dy;
    draw_rect(rect);
    x -= dx;
    y -= dy;
}

void panel::draw_rect_for_child(const RECT* rect) {
    const uint8_t saved = drawing_for_child;
    drawing_for_child = 1;
    draw_rect(rect);
    drawing_for_child = saved;
}

void panel::draw_offset_for_child(int dx, int dy, const RECT* rect) {
    const uint8_t saved = drawing_for_child;
    drawing_for_child = 1;
    draw_offset(dx, dy, rect);
    drawing_for_child = saved;
}

void panel::validate() {
    if (!render_area || !visible || !active) return;
    if (render_area->system) render_area->system->paint(&clipped);
    const RECT r{clipped.left, clipped.top, clipped.right + 1, clipped.bottom + 1};
    // Removes the rectangle from the window's update region, so that it alone causes no further
    // WM_PAINT.
    if (render_area->window) ValidateRect(render_area->window, &r);
}

int panel::handle_paint() {
    if (!render_area || !visible || !active) return 0;
    // Returning early leaves the redraw levels standing, so the work is done by a later paint.
    if (VOK_Panel_Host::installed && !VOK_Panel_Host::installed->is_active()) return 0;
    if (render_area->window && IsIconic(render_area->window)) return 0;
    if (redraw_level) {
        const int level = redraw_level;
        // Drawing this panel covers its children, so they take over its level and are painted
        // after it.
        for (panel* c : children)
            c->set_redraw(level);
        if (parent && parent->redraw_siblings) parent->redraw_overlapping(this, this, level);
        draw();
        // Cleared again in case an overriding draw left or raised the level.
        redraw_level = 0;
    }
    painting_children = 1;
    // A child's paint may not change the list; a copy keeps the walk safe either way.
    const std::vector<panel*> list = children;
    for (panel* c : list)
        c->handle_paint();
    painting_children = 0;
    return 0;
}

// ---- utilities

int panel::load_string(int string_id, char* buf, int size) {
    if (!buf) return 0;
    // Emptied first, so the caller gets a valid string even when no host is installed.
    if (size > 0) buf[0] = 0;
    if (VOK_Panel_Host::installed && size > 0) VOK_Panel_Host::installed->load_string(string_id, buf, size);
    return 1;
}

char* panel::load_string_static(int string_id) {
    static char buffer[512];
    load_string(string_id, buffer, sizeof buffer);
    return buffer;
}

void panel::release_sounds() {
    for (panel* c : children)
        c->release_sounds();
}

int panel::restore_sounds() {
    // Goes through all children even after a failure; the answer is 1 only if each one succeeded,
    // or if there are none.
    int all = 1;
    for (panel* c : children)
        if (!c->restore_sounds()) all = 0;
    return all;
}

void panel::restore_window_focus() {
    for (panel* c : children)
        c->restore_window_focus();
}

int panel::get_rollover_help(int px, int py, int* object_index, int* extra_value, int*, int* string_id,
                             char* text, int size) {
    if (!is_inside(px, py)) return 0;
    if (object_index) *object_index = 0;
    if (extra_value) *extra_value = 0;
    if (string_id) *string_id = -1;
    if (text && size > 0) text[0] = 0;
    return 1;
}

int panel::rect_contains(int px, int py, const RECT* r) {
    return r && r->left <= px && px <= r->right && r->top <= py && py <= r->bottom;
}

int panel::clamp_to_inside(int* px, int* py) const {
    if (!px || !py) return 0;
    // Keeps the point one pixel inside the border: clipped 0 to 99 allows 1 to 98, so 120 becomes
    // 98. The max keeps the upper bound from falling below the lower one in a tiny rectangle,
    // which std::clamp does not permit.
    const int nx = std::clamp(*px, static_cast<int>(clipped.left) + 1,
                              std::max<int>(clipped.left + 1, clipped.right - 1));
    const int ny = std::clamp(*py, static_cast<int>(clipped.top) + 1,
                              std::max<int>(clipped.top + 1, clipped.bottom - 1));
    const int changed = nx != *px || ny != *py;
    *px = nx;
    *py = ny;
    return changed;
}

// Types 5 to 7 pass the colours of 2 to 4 in reverse order, which turns raised into sunken: type 3
// sends 5, 4, 1, 0 and type 6 sends 0, 1, 4, 5. The area must not be null, and c needs six
// entries.
bool panel_draw_bevel(VOK_Draw_Area* area, int bevel_type, int x1, int y1, int x2, int y2, const uint8_t* c) {
    switch (bevel_type) {
    case 2:
        area->draw_bevel(x1, y1, x2, y2, c[5], c[0]);
        return true;
    case 3:
        area->draw_bevel2(x1, y1, x2, y2, c[5], c[4], c[1], c[0]);
        return true;
    case 4:
        area->draw_bevel3(x1, y1, x2, y2, c[5], c[4], c[3], c[2], c[1], c[0]);
        return true;
    case 5:
        area->draw_bevel(x1, y1, x2, y2, c[0], c[5]);
        return true;
    case 6:
        area->draw_bevel2(x1, y1, x2, y2, c[0], c[1], c[4], c[5]);
        return true;
    case 7:
        area->draw_bevel3(x1, y1, x2, y2, c[0], c[1], c[2], c[3], c[4], c[5]);
        return true;
    default:
        return false;
    }
}
