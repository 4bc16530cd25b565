/*
 * Draws a software mouse pointer into a draw area and puts back the pixels it covered. init takes
 * the target and loads the frames. After that draw reads the system cursor, has place work out the
 * clipped rectangles, restores the previous background, saves the new one and puts the frame on
 * top, and erase undoes the last draw. The target and surface pointers are borrowed, so
 * release_surfaces must run before they go away and reattach once new ones exist, followed by
 * show. A failed blit is kept in last_error and ends the call.
 */
#include "Engine/graphics/mouse_pointer.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"
#include "Platform/clock.h"
#include "Platform/win_messages.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstdio>

namespace {
// Set at the start of init, even when that init then fails or leaves the own pointer disabled.
mouseptr* g_current_pointer = nullptr;

// Right and bottom are exclusive, so equal edges already mean no pixels.
bool empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
} // namespace

mouseptr::mouseptr(int mode) : draw_mode(mode), last_draw_time(timeGetTime() - 36) {}

mouseptr::~mouseptr() {
    shape.reset();
    save_area.reset();
    for (auto& a : frame_areas)
        a.reset();
    // A pointer initialised later may have taken over as current; it must not be cleared by an
    // older one going away.
    if (g_current_pointer == this) g_current_pointer = nullptr;
}

mouseptr* mouseptr::current() {
    return g_current_pointer;
}

// Caches the surfaces of the area and its system. They are plain copies that do not follow a
// display change, so this must run again whenever the target's surface is replaced. A null area
// clears them all.
void mouseptr::take_target(VOK_Draw_Area* area) {
    target = area;
    target_surface = area ? area->surface : nullptr;
    VOK_Draw_System* ds = area ? area->system : nullptr;
    primary_surface = ds ? ds->primary_surface : nullptr;
    primary_area = ds ? ds->primary_area : nullptr;
}

int mouseptr::init(int enable, VOK_Draw_Area* area, const char* stem, int id, int slots) {
    g_current_pointer = this;
    enabled = enable;
    // Stored even when the own pointer is disabled, because centre uses its system.
    target = area;
    if (!enable) return 1;
    if (!area || !area->system) return 0;
    take_target(area);
    SetCursor(nullptr);
    // Loaded here for the frame count that the slot check below needs, before LoadCursors prepares
    // any area.
    shape = std::make_unique<VOK_Shape>((std::string(stem ? stem : "") + ".slp").c_str(), id);
    if (!shape->is_loaded()) return 0;
    if (slots < 1 || slots > max_slots || slots < shape->get_frame_count()) return 0;
    slot_count = slots;
    if (!LoadCursors(stem, id, 0)) return 0;
    if (frame_count >= 1) {
        normal_frame = 0;
        area_frame = 0;
        refresh_frame_figures();
    }
    initialised = 1;
    return 1;
}

// Works out size and hot spot from the frame bounds, which are inclusive and relative to the hot
// spot. Bounds of -3, -1, 4, 1 give a size of 8 by 3 and hot figures 1, 3, 2, 5. A frame without
// bounds leaves the old figures as they were.
void mouseptr::refresh_frame_figures() {
    auto figures = [this](int frame, int32_t size[2], int32_t hot[4]) {
        int l = 0, t = 0, r = 0, b = 0;
        if (!shape || !shape->get_frame_bounds(&l, &t, &r, &b, frame)) return;
        size[0] = r - l + 1;
        size[1] = b - t + 1;
        hot[0] = -t;
        hot[1] = -l;
        hot[2] = size[1] + t;
        hot[3] = size[0] + l;
    };
    figures(normal_frame, normal_size, normal_hot_spot);
    figures(area_frame, area_size, area_hot_spot);
}

bool mouseptr::draw_shape_frame(VOK_Draw_Area* area, int x, int y, int frame) {
    // The pointer is never part of the world view's draw list, whatever the options hold.
    const VOK_Shape_Draw_Options saved = shape_draw_options;
    shape_draw_options = VOK_Shape_Draw_Options{};
    const bool ok = shape->draw(area, x, y, frame, nullptr);
    // The options are global and shared with other shape drawing, so they are put back before
    // returning, whether or not the draw worked.
    shape_draw_options = saved;
    return ok;
}

// Loads the shape, then makes the areas that do not exist yet and, in draw mode 0, redraws every
// cell. With reload set, the stem and id arguments are ignored in favour of the stored ones. The
// target must be set beforehand, since the areas are made on its system.
int mouseptr::LoadCursors(const char* stem, int id, int reload) {
    // An archive resource that is already loaded is not read again. An id of -1 means a file,
    // which is loaded anew each time.
    if (!reload && shape && shape->is_loaded() && id != -1 && id == resource_id) return 1;
    shape.reset();
    if (!reload) {
        resource_id = id;
        file_name = stem ? std::string(stem) + ".slp" : std::string();
    }
    shape = std::make_unique<VOK_Shape>(file_name.c_str(), resource_id);
    if (!shape->is_loaded()) return 0;

    frame_count = shape->get_frame_count();
    int widest = 0, tallest = 0;
    for (int f = 0; f < frame_count; ++f) {
        int w = 0, h = 0;
        shape->get_frame_size(f, &w, &h);
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
    }
    if (widest == 0 || tallest == 0) return 0;
    cell_width = cell_size;
    cell_height = cell_size;

    if (!target || !target->system) return 0;
    if (!save_area) {
        save_area = std::make_unique<VOK_Draw_Area>("Mouse Save area", 0);
        if (!save_area->init(target->system, cell_width, cell_height, 0, 0) || !save_area->surface) {
            // Dropped rather than kept half made, so that a later call tries again instead of
            // taking it for ready.
            save_area.reset();
            return 0;
        }
    }
    if (draw_mode == 0) {
        for (int i = 0; i < slot_count; ++i) {
            if (frame_areas[i]) continue;
            char name[32];
            std::snprintf(name, sizeof name, "Mouse Cursor #%d", i);
            frame_areas[i] = std::make_unique<VOK_Draw_Area>(name, 0);
            if (!frame_areas[i]->init(target->system, cell_width, cell_height, 0, 0) ||
                !frame_areas[i]->surface) {
                frame_areas[i].reset();
                return 0;
            }
        }
    }
    // A reload can bring in a shape with other sizes, so the figures are taken again, provided
    // both chosen frames exist in it.
    if (normal_frame >= 0 && normal_frame < frame_count && area_frame >= 0 && area_frame < frame_count)
        refresh_frame_figures();
    if (draw_mode == 1) return 1;

    // Cells are indexed by frame number and hold a whole frame from their top-left corner, so each
    // frame needs a slot and must fit in one.
    if (slot_count < frame_count || widest > cell_width || tallest > cell_height) return 0;
    int result = 1;
    for (int i = 0; i < slot_count; ++i) {
        VOK_Draw_Area* a = frame_areas[i].get();
        a->clear(nullptr, 0);
        // Index 0 is the transparent colour: whatever the frame leaves at 0 lets the target show
        // through.
        a->set_colour_key(1, 0);
        // Spare slots stay blank but keyed.
        if (i >= frame_count) continue;
        if (!a->lock("mouseptr::LoadCursors", 1)) {
            // One cell that cannot be locked makes the result 0, but the remaining cells are still
            // prepared.
            result = 0;
            continue;
        }
        a->fill_rect(0, 0, cell_width - 1, cell_height - 1, 0);
        int l = 0, t = 0, r = 0, b = 0;
        shape->get_frame_bounds(&l, &t, &r, &b, i);
        draw_shape_frame(a, -l, -t, i); // the hot spot where the top-left corner lands at (0, 0)
        a->unlock("mouseptr::LoadCursors");
    }
    return result;
}

// Sets the cursor, source and save rectangles from the position and the frame in use, all cut to
// the target by the same amounts.
bool mouseptr::place(int x, int y) {
    // The area cursor would be chosen here inside the area rectangle; nothing enables it (the map
    // view only sets its rectangle and second switch), so the normal cursor is always in use.
    frame_in_use = normal_frame;
    const int32_t* hot = normal_hot_spot;
    const int32_t* size = normal_size;
    if (area_cursor_active() && x >= area_rect.left && x < area_rect.right && y >= area_rect.top &&
        y < area_rect.bottom) {
        frame_in_use = area_frame;
        hot = area_hot_spot;
        size = area_size;
    }
    position[0] = x;
    position[1] = y;
    // Leaves the rectangles untouched; with position and frame unchanged they still hold, which a
    // forced draw relies on. After an erase drawn is 0, so the pointer counts as changed even if
    // it has not moved.
    if (drawn && x == last_position[0] && y == last_position[1] && frame_in_use == frame_drawn) return false;

    const int hot_x = hot[1], hot_y = hot[0], w = size[0], h = size[1];
    // A pointer at (100, 50) with hot spot (3, 1) and size 8 by 3 covers 97, 49 to 105, 52.
    cursor_rect = RECT{x - hot_x, y - hot_y, x + w - hot_x, y + h - hot_y};
    frame_source = RECT{0, 0, w, h};
    save_destination = RECT{0, 0, w, h};
    const int tw = target ? target->width : 0, th = target ? target->height : 0;
    // At x = 1 the left edge falls at -2: the frame is read from column 2, the rectangle starts at
    // 0, and the saved piece shrinks to 6 wide. The save area is filled from its own corner, so
    // its right edge moves, not its left.
    if (cursor_rect.left < 0) {
        frame_source.left = -cursor_rect.left;
        save_destination.right -= -cursor_rect.left;
        cursor_rect.left = 0;
    }
    // On a target 640 wide, a pointer at x = 638 would reach 643; the excess of 3 comes off all
    // three right edges, leaving 5 columns.
    if (cursor_rect.right > tw) {
        const int excess = cursor_rect.right - tw;
        frame_source.right -= excess;
        save_destination.right -= excess;
        cursor_rect.right = tw;
    }
    if (cursor_rect.top < 0) {
        frame_source.top = -cursor_rect.top;
        save_destination.bottom -= -cursor_rect.top;
        cursor_rect.top = 0;
    }
    if (cursor_rect.bottom > th) {
        const int excess = cursor_rect.bottom - th;
        frame_source.bottom -= excess;
        save_destination.bottom -= excess;
        cursor_rect.bottom = th;
    }
    // A pointer wholly off the target (or cut to nothing) is not drawn.
    visible = !empty(cursor_rect) && !empty(save_destination);
    return true;
}

// Moves the pointer to the system cursor's place. The order is restore, save, draw.
void mouseptr::draw(int force) {
    if (!shown || !enabled || released || !target || !target_surface || !save_area) return;
    const uint32_t now = timeGetTime();
    POINT pt{0, 0};
    GetCursorPos(&pt);
    VOK_Draw_System* ds = target->system;
    if (ds && ds->display == VOK_Draw_System::display_windowed) {
        ScreenToClient(ds->window, &pt);
        pt.x = client_coordinate(pt.x);
        pt.y = client_coordinate(pt.y);
    }
    // place is called before force is looked at, so a forced draw also gets current rectangles.
    if (!place(pt.x, pt.y) && !force) return;
    last_draw_time = now;
    last_position[0] = position[0];
    last_position[1] = position[1];

    // The old background goes back before the new one is saved. Otherwise, where the two places
    // overlap, the old pointer's pixels would be saved as background and reappear on erase.
    if (drawn && drawn_surface && drawn_surface != primary_surface) {
        const DD_Result r = drawn_surface->blt(&saved_rect, save_area->surface, &saved_source, false);
        if (r != DD_OK) {
            last_error = r;
            return;
        }
    }
    if (visible) {
        DD_Result r = save_area->surface->blt(&save_destination, target_surface, &cursor_rect, false);
        if (r != DD_OK) {
            last_error = r;
            return;
        }
        // Recorded before the frame goes on, so that erase can still undo the draw if the frame
        // blit fails. They are copies because the next place overwrites cursor_rect and
        // save_destination.
        drawn_surface = target_surface;
        saved_rect = cursor_rect;
        saved_source = save_destination;
        drawn = 1;
        if (draw_mode == 0) {
            VOK_Draw_Area* cell =
                frame_in_use >= 0 && frame_in_use < max_slots ? frame_areas[frame_in_use].get() : nullptr;
            if (cell) {
                cell->set_colour_key(1, 0);
                // Sized from the clipped source, so the blit is one to one and does not stretch.
                const RECT dest{cursor_rect.left, cursor_rect.top,
                                cursor_rect.left + (frame_source.right - frame_source.left),
                                cursor_rect.top + (frame_source.bottom - frame_source.top)};
                r = target_surface->blt(&dest, cell->surface, &frame_source, true);
                if (r != DD_OK) {
                    last_error = r;
                    return;
                }
            }
        } else if (target->lock("mouseptr::draw", 1)) {
            // Takes the unclipped pointer position, not cursor_rect, because drawing the shape
            // applies the hot spot itself.
            draw_shape_frame(target, position[0], position[1], frame_in_use);
            target->unlock("mouseptr::draw");
        }
        frame_drawn = frame_in_use;
    } else {
        // The old background is already back and nothing new was drawn, so erase has nothing to
        // do.
        drawn = 0;
    }
    if (ds && ds->window) InvalidateRect(ds->window, &cursor_rect, 0);
    drawn_this_frame = 1;
}

// Puts back the background saved by the last draw. Does nothing if hidden, so hide must call it
// before clearing shown.
void mouseptr::erase() {
    if (!shown || !enabled || !drawn_this_frame || !drawn || !drawn_surface || !save_area) return;
    if (drawn_surface == primary_surface) return;
    const DD_Result r = drawn_surface->blt(&saved_rect, save_area->surface, &saved_source, false);
    if (r != DD_OK) {
        last_error = r;
        return;
    }
    if (target && target->system && target->system->window)
        InvalidateRect(target->system->window, &saved_rect, 0);
    // Makes the next draw go ahead even if the pointer stays where it is.
    drawn = 0;
}

void mouseptr::poll() {
    const uint32_t now = timeGetTime();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x30 is 64. Exactly 50 is not enough.
    if (drive_communications && now - last_drive_time > 50) {
        last_drive_time = now;
        if (drive_hook) drive_hook();
    }
    // The area cursor would be drawn from here; it is never active (nothing enables it).
}

// Nothing is drawn here; the next draw sees that the frame differs from frame_drawn. An index out
// of range is ignored.
void mouseptr::set_cursor(int frame) {
    if (frame < 0 || frame >= frame_count) return;
    normal_frame = frame;
    refresh_frame_figures();
}

void mouseptr::set_area_cursor(int frame) {
    if (frame < 0 || frame >= frame_count) return;
    area_frame = frame;
    refresh_frame_figures();
}

void mouseptr::set_area_rect(int left, int top, int right, int bottom) {
    area_rect = RECT{left, top, right, bottom};
}

// Removes the pointer from the back buffer and at once from the display, without waiting for the
// next paint.
void mouseptr::hide() {
    if (released) return;
    if (enabled && drawn_this_frame && drawn) {
        const RECT r = saved_rect;
        erase();
        if (target && target->system && !empty(r)) {
            // paint takes inclusive edges, so a saved rectangle of 97 to 105 becomes 97 to 104.
            const RECT inclusive{r.left, r.top, r.right - 1, r.bottom - 1};
            target->system->paint(&inclusive);
        }
    }
    SetCursor(nullptr);
    shown = 0;
    drawn = 0;
    drawn_this_frame = 0;
}

// Draws nothing itself; it lets the next draw through. Refused while released, when there is no
// target.
void mouseptr::show() {
    if (released) return;
    if (!enabled) SetCursor(LoadCursor(nullptr, IDC_ARROW));
    shown = 1;
}

void mouseptr::centre() {
    // Falls back to the current draw system when there is no target, as after release_surfaces.
    VOK_Draw_System* ds = target && target->system ? target->system : VOK_Draw_System::current();
    if (!ds) return;
    if (ds->display == VOK_Draw_System::display_windowed && ds->window) {
        RECT client{0, 0, 0, 0};
        GetClientRect(ds->window, &client);
        POINT origin{0, 0};
        ClientToScreen(ds->window, &origin);
        // Cursor positions are in screen coordinates, so the client area's origin is added to its
        // middle.
        SetCursorPos(origin.x + (client.left + client.right) / 2,
                     origin.y + (client.top + client.bottom) / 2);
    } else {
        SetCursorPos(ds->width / 2, ds->height / 2);
    }
}

// Forgets the borrowed surfaces without restoring the background. The shape and the pointer's own
// areas are kept. A disabled pointer has nothing to give up and returns 1 without being marked
// released.
int mouseptr::release_surfaces() {
    if (released) return 0;
    if (!enabled) return 1;
    if (!initialised) return 0;
    drawn = 0;
    drawn_this_frame = 0;
    target = nullptr;
    drawn_surface = nullptr;
    target_surface = nullptr;
    primary_surface = nullptr;
    primary_area = nullptr;
    released = 1;
    shown = 0;
    return 1;
}

int mouseptr::reattach(VOK_Draw_Area* area) {
    if (!released) return 0;
    if (!enabled) return 1;
    if (!initialised || !area) return 0;
    take_target(area);
    // On failure released stays set, so draw remains off and reattach may be tried again.
    if (!LoadCursors(nullptr, -1, 1)) return 0;
    released = 0;
    return 1;
}
