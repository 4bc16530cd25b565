/*
 * Turns mouse presses, held buttons and thumb drags into scroll steps, and draws the bar to match.
 * The thumb's coordinate links value and layout: set_position derives it from the position,
 * left_drag_action converts it back, and place_thumb rebuilds the thumb and page rectangles around
 * it. A press stores the part and starts a timer that handle_idle uses to repeat the step until
 * release. With a target, steps are only forwarded to it; without one, the bar moves itself and
 * tells its parent. Laying out puts the thumb back at its start, so set_position has to follow a
 * resize.
 */
#include "Engine/panels/pnl_scbr.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Platform/clock.h"

#include <algorithm>

namespace {
// All four edges count as inside, so a rectangle whose right is one less than its left is empty
// and is never hit.
bool in_rect(int px, int py, const RECT& r) {
    return r.left <= px && px <= r.right && r.top <= py && py <= r.bottom;
}
} // namespace

pnl_scbr::pnl_scbr() {
    widget_kind = panel_kind_scroll_bar;
    drag_threshold = 0;
}
pnl_scbr::~pnl_scbr() = default;

int pnl_scbr::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h, const char*,
                    const char*, const char*, const char*, int sv1, int sv2, panel* target_in, int count_in,
                    int horizontal_in) {
    // The orientation must be known before any set_rect call, because the layout branches on it.
    horizontal = horizontal_in ? 1 : 0;
    size_value1 = sv1;
    size_value2 = sv2;
    target = target_in;
    count = count_in;
    return panel::setup(area, parent_in, x_in, y_in, w, h, 0) ? 1 : 0;
}

void pnl_scbr::set_shape(VOK_Shape* shape, int track, int a1, int a2, int th) {
    controls_shape = shape;
    track_frame = track;
    arrow1_frame = a1;
    arrow2_frame = a2;
    thumb_frame = th;
    set_redraw(1);
}

void pnl_scbr::set_bevel(int type, int c1, int c2, int c3, int c4, int c5, int c6) {
    bevel_type = type;
    const int c[6] = {c1, c2, c3, c4, c5, c6};
    for (int i = 0; i < 6; ++i)
        bevel_colors[i] = static_cast<uint8_t>(c[i]);
    set_redraw(1);
}

// ---- layout

void pnl_scbr::layout_parts() {
    const int w = width, h = height;
    if (!horizontal) {
        // For a bar 20 wide and 200 high at y 0, the arrows cover rows 2 to 17 and 182 to 197. The
        // thumb is 16 rows high and its top runs from 18 to 166, so at either end it touches the
        // arrow without covering it.
        arrow1 = RECT{x + 2, y + 2, x + w - 3, y + w - 3};
        arrow2 = RECT{x + 2, y + h - w + 2, x + w - 3, y + h - 3};
        thumb_y_min = thumb_y = y + w - 2;
        thumb_y_max = y + h - 2 * w + 6;
    } else {
        arrow1 = RECT{x + 2, y + 2, x + h - 3, y + h - 5};
        arrow2 = RECT{x + w - h + 2, y + 2, x + w - 3, y + h - 5};
        thumb_x_min = thumb_x = x + h - 2;
        thumb_x_max = x + w - 2 * h + 6;
    }
}

void pnl_scbr::set_rect(int x_in, int y_in, int w, int h) {
    panel::set_rect(x_in, y_in, w, h);
    layout_parts();
    place_thumb();
}

// Must run after each change of thumb_x or thumb_y, since hit tests and drawing use the rectangles
// made here. The page areas fill the gaps between thumb and arrows; with the thumb at 18 in the
// example above, page_before spans 18 to 17 and is empty.
void pnl_scbr::place_thumb() {
    if (!horizontal) {
        const int l = x + 2, r = x + width - 3;
        thumb = RECT{l, thumb_y, r, thumb_y + width - 5};
        page_before = RECT{l, arrow1.bottom + 1, r, thumb_y - 1};
        page_after = RECT{l, thumb_y + width - 4, r, arrow2.top - 1};
    } else {
        const int t = y + 2, b = y + height - 5;
        thumb = RECT{thumb_x, t, thumb_x + height - 5, b};
        page_before = RECT{arrow1.right + 1, t, thumb_x - 1, b};
        page_after = RECT{thumb_x + height - 4, t, arrow2.left - 1, b};
    }
}

void VOK_Horizontal_Scroll_Bar::set_rect(int x_in, int y_in, int w, int h) {
    pnl_scbr::set_rect(x_in, y_in, w, h);
    // No arrows: zero-width columns at both ends, so they are never drawn.
    arrow1 = RECT{x, arrow1.top, x, arrow1.bottom};
    arrow2 = RECT{x + width - 1, arrow2.top, x + width - 1, arrow2.bottom};
    // The thumb may now travel over the space the arrows had, so it is placed a second time
    // against the narrowed ends.
    thumb_x_min = thumb_x = x + 1;
    thumb_x_max = x + width - height + 1;
    place_thumb();
}

// ---- position

void pnl_scbr::set_range(int count_in, int pos) {
    // The count goes first because set_position divides by it.
    count = count_in;
    set_position(pos);
}

// Stores the position as given and limits only the thumb. With travel from 18 to 166, size_value2
// of 0 and a count of 10, position 5 puts a vertical thumb at 18 + 148 * 5 / 10 = 92, while
// position 9 goes straight to 166, where the formula would stop at 151.
void pnl_scbr::set_position(int pos) {
    position = pos;
    // 64-bit intermediate: a long bar times a large count must not overflow.
    if (!horizontal) {
        if (count > 0) {
            if (pos == count - 1)
                thumb_y = thumb_y_max;
            else
                thumb_y = thumb_y_min +
                          static_cast<int>(static_cast<int64_t>(thumb_y_max + size_value2 / 2 - thumb_y_min) *
                                           pos / count);
        }
        // On a bar too short for its parts the maximum falls below the minimum; the inner max
        // keeps the clamp bounds in order, as std::clamp requires.
        thumb_y = std::clamp(thumb_y, thumb_y_min, std::max(thumb_y_min, thumb_y_max));
    } else {
        if (count > 0)
            thumb_x = thumb_x_min +
                      static_cast<int>(static_cast<int64_t>(thumb_x_max + size_value2 / 2 - thumb_x_min) *
                                       pos / count);
        thumb_x = std::clamp(thumb_x, thumb_x_min, std::max(thumb_x_min, thumb_x_max));
    }
    place_thumb();
    set_redraw(1);
}

// Codes 0 and 1 step one line back or forward, 2 and 3 one page, and 4 jumps to value. With a
// target the position is left alone here, so the thumb moves only if someone then calls
// set_position.
void pnl_scbr::scroll(int how, int value) {
    if (target) {
        target->action(this, how, value, 0);
        return;
    }
    // The wider type keeps a large step from overflowing before the limits apply. From 7 with a
    // page step of 5 and a count of 10, the sum 12 becomes 9.
    int64_t p = position;
    switch (how) {
    case 0:
        p -= line_step;
        break;
    case 1:
        p += line_step;
        break;
    case 2:
        p -= page_step;
        break;
    case 3:
        p += page_step;
        break;
    case 4:
        p = value;
        break;
    default:
        return;
    }
    if (p < 0)
        p = 0;
    else if (p > count - 1)
        p = count - 1;
    // Pushing against an end neither redraws nor notifies the parent.
    if (p == position) return;
    set_position(static_cast<int>(p));
    // The parent is told last, so its handler already finds the new position in the bar.
    if (parent) parent->action(this, scroll_position, static_cast<long>(p), 0);
}

// ---- input

int pnl_scbr::left_down_action(int px, int py, int, int) {
    // Capturing keeps moves and the release coming after the pointer leaves the bar;
    // left_up_action gives the mouse back, even when no part was hit.
    capture_mouse();
    repeating = 0;
    if (in_rect(px, py, arrow1)) {
        pressed_part = part_arrow1;
        repeating = 1;
        scroll(0, 0);
    } else if (in_rect(px, py, arrow2)) {
        pressed_part = part_arrow2;
        repeating = 1;
        scroll(1, 0);
    } else if (in_rect(px, py, thumb)) {
        pressed_part = part_thumb;
        // Remembers where on the thumb it was grabbed, so a drag can tell when the pointer is back
        // at that spot.
        grab_y = py - thumb_y;
        grab_x = px - thumb_x;
    } else if (in_rect(px, py, page_before)) {
        pressed_part = part_page_before;
        repeating = 1;
        scroll(2, 0);
    } else if (in_rect(px, py, page_after)) {
        pressed_part = part_page_after;
        repeating = 1;
        scroll(3, 0);
    } else {
        pressed_part = part_none;
        return 0;
    }
    if (target && target->tab_stop && target->parent) target->parent->set_focus_child(target);
    last_x = px;
    last_y = py;
    // State 1 waits out the initial delay, 2 repeats at the shorter interval and 0 is off. The
    // first step has already been made above.
    repeat_state = 1;
    repeat_time = timeGetTime();
    set_redraw(1);
    return 0;
}

int pnl_scbr::handle_idle() {
    const uint32_t now = timeGetTime();
    if (repeat_state == 1 && now - repeat_time >= static_cast<uint32_t>(repeat_delay)) {
        repeat_state = 2;
        // Backdating by one interval makes the test below succeed in this same call, so the first
        // repeat comes right when the delay ends.
        repeat_time = now - static_cast<uint32_t>(repeat_interval);
    }
    if (repeat_state == 2 && repeating && now - repeat_time >= static_cast<uint32_t>(repeat_interval)) {
        repeat_time = now;
        switch (pressed_part) {
        case part_arrow1:
            scroll(0, 0);
            break;
        case part_arrow2:
            scroll(1, 0);
            break;
        case part_page_before:
        case part_page_after: {
            // Each page step moves the thumb and shrinks this area. Once the thumb reaches the
            // pointer, the point is no longer inside and repeating stops, so the thumb does not
            // jump back and forth around it.
            const RECT& area = pressed_part == part_page_before ? page_before : page_after;
            if (in_rect(last_x, last_y, area)) {
                scroll(pressed_part == part_page_before ? 2 : 3, 0);
            } else {
                repeating = 0;
                repeat_state = 0;
                set_redraw(1);
            }
            break;
        }
        default:
            break;
        }
    }
    return 0;
}

int pnl_scbr::left_drag_action(int px, int py, int, int) {
    if (pressed_part == part_thumb) {
        // References let one body serve both directions. cur refers to the local px or py, so
        // changing it below also changes what is stored as the last pointer position.
        int& pos = horizontal ? thumb_x : thumb_y;
        const int lo = horizontal ? thumb_x_min : thumb_y_min;
        const int hi = std::max(lo, horizontal ? thumb_x_max : thumb_y_max);
        const int grab = horizontal ? grab_x : grab_y;
        int& cur = horizontal ? px : py;
        int& last = horizontal ? last_x : last_y;
        const int d = cur - last;
        // After overshooting an end, the thumb stays put until the pointer returns to the grabbed
        // spot. With the thumb at 18 and grabbed 5 in, moving back from 10 to 15 does nothing
        // because 15 is below 23.
        const bool stuck =
            d == 0 || (pos == lo && d > 0 && cur < pos + grab) || (pos == hi && d < 0 && cur >= pos + grab);
        if (!stuck) {
            pos = std::clamp(pos + d, lo, hi);
            place_thumb();
            set_redraw(1);
            // The inverse of set_position: thumb at 92, travel 18 to 166 and count 10 give 74 * 10
            // / 148 = 5. The far end gives 10, which the clamp turns into 9. Without travel the
            // result is 0, which avoids a division by zero.
            int64_t o = hi == lo ? 0 : static_cast<int64_t>(pos - lo) * count / (hi - lo);
            o = std::clamp<int64_t>(o, 0, std::max(count - 1, 0));
            const int before = pos;
            scroll(4, static_cast<int>(o));
            // The bar may have placed the thumb again: keep it where the pointer holds it.
            cur += pos - before;
        }
    } else if (pressed_part != part_none) {
        const RECT& part = pressed_part == part_arrow1        ? arrow1
                           : pressed_part == part_arrow2      ? arrow2
                           : pressed_part == part_page_before ? page_before
                                                              : page_after;
        const int code = pressed_part == part_arrow1        ? 0
                         : pressed_part == part_arrow2      ? 1
                         : pressed_part == part_page_before ? 2
                                                            : 3;
        const bool inside = in_rect(px, py, part);
        // Coming back onto the pressed part steps at once and resumes at the repeat interval,
        // without a second initial delay.
        if (inside && !repeating) {
            repeating = 1;
            repeat_state = 2;
            repeat_time = timeGetTime();
            scroll(code, 0);
            set_redraw(1);
        } else if (!inside && repeating) {
            repeating = 0;
            repeat_state = 0;
            set_redraw(1);
        }
    }
    if (pressed_part != part_none) {
        last_x = px;
        last_y = py;
    }
    return 0;
}

int pnl_scbr::left_up_action(int, int, int, int) {
    // Sent before the press state is cleared, and also when the position did not change.
    if (parent) parent->action(this, scroll_released, position, 0);
    release_mouse();
    pressed_part = part_none;
    repeat_state = 0;
    repeating = 0;
    set_redraw(1);
    return 0;
}

// ---- drawing

void pnl_scbr::draw() {
    if (!render_area || !visible || !active) {
        redraw_level = 0;
        return;
    }
    if (parent) parent->draw_rect_for_child(&clipped);
    // draw_parts returns early at level 0, so the level is raised to make it paint everything over
    // the fresh background.
    redraw_level = 1;
    draw_parts();
}

// The pressed picture is the frame after the normal one, drawn one pixel right and one up.
// Subtracting the frame's left and top bounds centres its visible part: 10 pixels in a part 16
// wide start 3 in.
void pnl_scbr::draw_part_picture(int frame, int pressed_look, const RECT& part) {
    int fl, ft, fr, fb, fw, fh;
    if (controls_shape && frame != -1 &&
        controls_shape->get_frame_bounds(&fl, &ft, &fr, &fb, frame + pressed_look) &&
        controls_shape->get_frame_size(frame + pressed_look, &fw, &fh)) {
        render_area->set_clip_rect(&part);
        const int pw = part.right - part.left + 1, ph = part.bottom - part.top + 1;
        controls_shape->draw(render_area, part.left + pw / 2 - fw / 2 - fl + pressed_look,
                             part.top + ph / 2 - fh / 2 - ft - pressed_look, frame + pressed_look, nullptr);
        render_area->set_clip_rect(&clipped);
    } else if (parent) {
        // The parent draws with the bar's lock released. It is taken again afterwards because
        // draw_parts goes on drawing and unlocks at its end.
        render_area->unlock("pnl_scbr::draw");
        parent->draw_rect_for_child(&part);
        render_area->lock("pnl_scbr::draw", 1);
    }
}

// Draws the bevel of a part, or with inner 0 the border of the whole bar; only type 1 treats the
// two differently. For types 2 to 4 a pressed look is the same bevel with its colours in reverse
// order. A part without width or height is skipped.
void pnl_scbr::draw_part(int inner, int pressed_look, int x1, int y1, int x2, int y2) {
    if (x1 == x2 || y1 == y2) return;
    const uint8_t* c = bevel_colors;
    switch (bevel_type) {
    case 1:
        if (!inner) {
            render_area->draw_frame(x1, y1, x2 - 1, y2, pressed_look ? 255 : 0);
        } else if (pressed_look) {
            render_area->draw_frame(x1 + 1, y1 + 1, x2, y2, 255);
        } else {
            render_area->draw_vline(x2, y1 + 1, y2 - y1, 0);
            render_area->draw_hline(x1 + 1, y2, x2 - x1, 0);
            render_area->draw_frame(x1, y1, x2 - 1, y2 - 1, 255);
        }
        break;
    case 2:
        if (pressed_look)
            render_area->draw_bevel(x1, y1, x2, y2, c[5], c[0]);
        else
            render_area->draw_bevel(x1, y1, x2, y2, c[0], c[5]);
        break;
    case 3:
        if (pressed_look)
            render_area->draw_bevel2(x1, y1, x2, y2, c[5], c[4], c[1], c[0]);
        else
            render_area->draw_bevel2(x1, y1, x2, y2, c[0], c[1], c[4], c[5]);
        break;
    case 4:
        if (pressed_look)
            render_area->draw_bevel3(x1, y1, x2, y2, c[5], c[4], c[3], c[2], c[1], c[0]);
        else
            render_area->draw_bevel3(x1, y1, x2, y2, c[0], c[1], c[2], c[3], c[4], c[5]);
        break;
    default:
        break;
    }
}

void pnl_scbr::draw_parts() {
    if (redraw_level == 0 || !render_area || !visible || !active) {
        redraw_level = 0;
        return;
    }
    redraw_level = 0;
    begin_clip(0);
    if (render_area->lock("pnl_scbr::draw", 1)) {
        if (controls_shape && track_frame != -1)
            controls_shape->draw(render_area, x, y, track_frame, nullptr);
        draw_part(0, 1, full.left, full.top, full.right, full.bottom);
        // An arrow looks pressed only while it repeats, so it pops up when the pointer is dragged
        // off it and sinks again on return.
        const int p1 = pressed_part == part_arrow1 && repeating ? 1 : 0;
        const int p2 = pressed_part == part_arrow2 && repeating ? 1 : 0;
        // Tested here as well as in draw_part, because draw_part_picture has no such check and
        // would paint into the collapsed arrows of a bar without them.
        if (arrow1.left != arrow1.right && arrow1.top != arrow1.bottom) {
            draw_part_picture(arrow1_frame, p1, arrow1);
            draw_part(1, p1, arrow1.left, arrow1.top, arrow1.right, arrow1.bottom);
        }
        if (arrow2.left != arrow2.right && arrow2.top != arrow2.bottom) {
            draw_part_picture(arrow2_frame, p2, arrow2);
            draw_part(1, p2, arrow2.left, arrow2.top, arrow2.right, arrow2.bottom);
        }
        draw_part_picture(thumb_frame, 0, thumb);
        draw_part(1, 0, thumb.left, thumb.top, thumb.right, thumb.bottom);
        render_area->unlock("pnl_scbr::draw");
    }
    end_clip();
}

// ---- value sliders

int VOK_Value_Scroll_Bar::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h,
                                const char* n1, const char* n2, int sv2, int count_in, int line, int page,
                                int v1, int v2) {
    // The null target makes this bar keep its own position and report changes to the parent. A
    // failed base set-up returns before steps and values are stored.
    if (!pnl_scbr::setup(area, parent_in, x_in, y_in, w, h, n1, n2, nullptr, nullptr, 0, sv2, nullptr,
                         count_in, 0))
        return 0;
    set_steps(line, page);
    value1 = v1;
    value2 = v2;
    return 1;
}

int VOK_Horizontal_Scroll_Bar::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h,
                                     const char* n1, const char* n2, int sv2, int count_in, int line,
                                     int page, int v1, int v2) {
    horizontal = 1;
    if (!pnl_scbr::setup(area, parent_in, x_in, y_in, w, h, n1, n2, nullptr, nullptr, 0, sv2, nullptr,
                         count_in, 1))
        return 0;
    set_steps(line, page);
    value1 = v1;
    value2 = v2;
    return 1;
}
