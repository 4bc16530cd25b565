// Drags in the view: selection boxes, terrain brushes and the outline of a building being placed.
#include "Engine/view/view.h"

#include "Engine/data/content_ids.h"

#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/graphics/span_list.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/map/map.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Clears selection_area before anything can fail, so a missing cursor, a point outside the view or
// a pick that misses the ground leaves no stale outline behind. When the pick succeeds, the area
// is rebuilt around the picked tile from the brush size.
void view::set_brush_outline() {
    selection_area = {};
    int cx = 0, cy = 0;
    if (!options.cursor || !options.cursor(cx, cy) || !is_inside(cx, cy)) return;
    VOK_View_Pick p;
    if (pick('(', 0, cx, cy, &p, 0) != '3') return;
    int tx = int(p.map_x), ty = int(p.map_y), s = options.brush_size;
    // Mode 19 works on fixed blocks of 3 by 3 tiles, so the tile snaps to the middle of its block.
    // Columns 6, 7 and 8 all give int(tx / 3) = 2 and then 3 * 2 + 1 = 7, and with s = 3 the
    // outline spans 6 to 8.
    if (options.mouse_mode == 19) {
        tx = 3 * int(float(tx) * 0.33333334f) + 1;
        ty = 3 * int(float(ty) * 0.33333334f) + 1;
        s = 3;
    }
    // Integer halving keeps the picked tile in the middle: size 1 marks just that tile, and size 3
    // reaches one tile to each side.
    set_selection_area(tx - s / 2, ty - s / 2, tx + s / 2, ty + s / 2);
}

// ---- drags

int view::drag_start(int kind, int px, int py, int ctrl, int shift) {
    VOK_View_Pick p;
    // Kinds 3 and 9 need ground under the press. Their early returns come before drag_kind is set
    // and the mouse is captured, so a refused start leaves no drag running. The result is 1 only
    // if the press itself moved the player's view.
    if (kind == 3) {
        if (pick('(', 0, px, py, &p, 0) != '3') return 0;
        set_selection_area(int(p.map_x), int(p.map_y), int(p.map_x), int(p.map_y));
    } else if (kind == 9) {
        if (pick('(', 0, px, py, &p, 0) != '3') return 0;
        // The start tile must be stored before brush_stroke runs, because that method paints from
        // the stored tile to the one it picks. The first stroke thus begins and ends on the
        // pressed tile.
        brush_start_column = int(p.map_x);
        brush_start_row = int(p.map_y);
        if (!brush_stroke(px, py, px, py, 1)) return 0;
        set_redraw(1);
    }
    drag_kind = uint8_t(kind);
    // drag_x and drag_y hold the reference point for the next movement, while press_x and press_y
    // keep the place of the press until the drag ends. They begin equal.
    drag_x = press_x = px;
    drag_y = press_y = py;
    capture_mouse();
    int moved = 0;
    if (kind == 2) {
        // Without ctrl or shift the old selection goes at the press, before the box is drawn. With
        // either key it stays, and select_in_box decides later whether the new objects may join
        // it.
        if ((!ctrl && !shift) && player) player->clear_selection();
        set_redraw(1);
    } else if ((kind == 6 || kind == 8) && player && pick('(', 0, px, py, &p, 0) == '3') {
        // Kinds 6 and 8 jump the view to the picked ground at once, half a tile further on both
        // map axes, and report the move through the return value.
        player->view_x = p.map_x + 0.5f;
        player->view_y = p.map_y + 0.5f;
        set_redraw(1);
        moved = 1;
    }
    return moved;
}

// Turns the distance from the reference point into a scroll, a box corner or a brush stroke,
// depending on drag_kind. Returns 1 if the player's view position changed, so a box drag returns 0
// although it asks for a redraw.
int view::drag_move(int px, int py) {
    if (px == drag_x && py == drag_y) return 0;
    if (!player) return 0;
    const float old_x = player->view_x, old_y = player->view_y;
    const int dx = px - drag_x, dy = py - drag_y;
    // Chooses the reference point for the next call. Within 8 pixels of the press on both axes it
    // follows the pointer; beyond that it goes back to the press point. With a press at 100, a
    // move to 105 gives a step of 5 and the reference 105, and a move to 110 gives another 5 but
    // sets the reference back to 100.
    auto put_back = [&] {
        if (std::abs(px - press_x) > 8 || std::abs(py - press_y) > 8) {
            drag_x = press_x;
            drag_y = press_y;
        } else {
            drag_x = px;
            drag_y = py;
        }
    };
    VOK_View_Pick p;
    switch (drag_kind) {
    case 2:
        // Holds the free corner inside the view's border. std::clamp needs its lower limit not to
        // exceed the upper one, so the view must be at least 3 pixels wide and high.
        drag_x = std::clamp(px, x + 1, x + width - 2);
        drag_y = std::clamp(py, y + 1, y + height - 2);
        set_redraw(1);
        return 0;
    case 6:
        drag_x = px;
        drag_y = py;
        // The reference point has already moved on by now, so a pointer outside the view or off
        // the ground just leaves the view where it was.
        if (is_inside(px, py) && pick('(', 0, px, py, &p, 0) == '3') {
            player->view_x = p.map_x + 0.5f;
            player->view_y = p.map_y + 0.5f;
        }
        break;
    case 7:
        // Screen movement maps to both tile axes: 20 pixels down add 10 to view_tile_y and take 10
        // from view_tile_x, while 20 pixels right add 10 to both. A vertical jump of 100 pixels or
        // more is dropped.
        if (std::abs(dy) < 100) {
            player->view_tile_y = int16_t(player->view_tile_y + dy / 2);
            player->view_tile_x = int16_t(player->view_tile_x - dy / 2);
        }
        player->view_tile_x = int16_t(player->view_tile_x + dx / 2);
        player->view_tile_y = int16_t(player->view_tile_y + dx / 2);
        put_back();
        set_redraw(1);
        // Returns directly because the comparison at the end looks at view_x and view_y, which
        // this kind does not touch.
        return 1;
    case 8:
        // Same axes as kind 7, but on view_x and view_y, and a jump of 100 pixels on either axis
        // drops the whole step. The halving is done in integers, so a step of one pixel moves
        // nothing.
        if (std::abs(dy) < 100 && std::abs(dx) < 100) {
            const float v = float(dy / 2), h = float(dx / 2);
            player->view_x += -v + h;
            player->view_y += v + h;
        }
        put_back();
        break;
    case 3:
    case 4:
    case 9:
    // Sixteen pixels count as one map unit: 32 pixels right add 2 to both coordinates, and 32
    // pixels down take 2 from view_x and add 2 to view_y.
    default:
        if (std::abs(dy) < 200 && std::abs(dx) < 200) {
            player->view_x += float(-dy) / 16.0f + float(dx) / 16.0f;
            player->view_y += float(dy) / 16.0f + float(dx) / 16.0f;
        }
        put_back();
        break;
    }
    if (drag_kind == 3 && pick('(', 0, px, py, &p, 0) == '3')
        set_selection_area(selection_area.column1, selection_area.row1, int(p.map_x), int(p.map_y));
    if (drag_kind == 9) {
        // The first point is not read by brush_stroke, which leaves those parameters unnamed; the
        // painted line starts from the stored tile instead.
        brush_stroke(drag_x, drag_y, px, py, 2);
    }
    // Compares with the position saved on entry, so a step that was dropped or rounded to nothing
    // causes no redraw here.
    const bool moved = player->view_x != old_x || player->view_y != old_y;
    if (moved) set_redraw(1);
    return moved ? 1 : 0;
}

// Finishes the drag by its kind and then resets the state. The reset comes last because the
// branches still read drag_kind and the drag point.
void view::drag_end() {
    if (drag_kind == 2) {
        // The pointer may have been dragged in any direction, so the corners are sorted first. The
        // leading 4 is the least selection level the box accepts.
        select_in_box(4, std::min(int(press_x), drag_x), std::min(int(press_y), drag_y),
                      std::max(int(press_x), drag_x), std::max(int(press_y), drag_y));
        set_redraw(1);
    } else if (drag_kind == 9) {
        brush_stroke(press_x, press_y, press_x, press_y, 0);
        set_redraw(1);
    }
    release_mouse();
    drag_kind = 0;
    drag_x = drag_y = -1;
}

// Paints from the stored start tile to the tile under (x2, y2) and makes that tile the next start.
// Phase 0 paints nothing in modes 9, 10 and 22. Returns 1 whenever ground was picked, even if the
// mode painted nothing, and 0 without a map or ground.
int view::brush_stroke(int, int, int x2, int y2, int phase) {
    VOK_View_Pick p;
    if (!map || pick('(', 0, x2, y2, &p, 0) != '3') return 0;
    const int a = int(p.map_x), b = int(p.map_y);
    switch (options.mouse_mode) {
    case 9:
        // An argument of 0xFFFF means there is no terrain to paint in this mode; the start tile
        // still moves on below.
        if (phase && options.mouse_mode_argument != 0xFFFF)
            map->paint_terrain_line(brush_start_column, brush_start_row, a, b, options.brush_size,
                                    options.mouse_mode_argument);
        break;
    case 10:
        if (phase)
            map->paint_elevation_line(brush_start_column, brush_start_row, a, b, options.brush_size,
                                      options.mouse_mode_argument);
        break;
    case 19:
        map->paint_cliff_line(brush_start_column, brush_start_row, a, b, 0, options.mouse_mode_argument == 1);
        set_redraw(2);
        break;
    case 22:
        if (phase) map->paste_area_line(brush_start_column, brush_start_row, a, b);
        break;
    default:
        break;
    }
    // Chaining the strokes keeps a fast drag unbroken: picks at tiles (4, 4) and then (7, 4) paint
    // one line between them, though the pointer was never seen on columns 5 and 6.
    brush_start_column = a;
    brush_start_row = b;
    return 1;
}

// Finds the ground under the cursor, settles the type, fits its position and then queues its
// picture, steady or flashing according to the placement test. It needs a world, a player, a map
// and a known placement type.
void view::draw_placement_outline() {
    if (!world || !player || !map || !player->get_master_type(options.placement_type)) return;
    VOK_View_Pick p;
    if (!ground_under_cursor(p)) return;
    if (!options.in_editor && player->get_master_type(options.placement_type)->object_class == 8)
        choose_joining_type(p.column, p.row);
    // Looked up afresh because choose_joining_type may just have changed options.placement_type.
    VOK_Master_Static_Object* type = player->get_master_type(options.placement_type);
    if (!type) return;
    if (!options.in_editor && type->id == master_barracks)
        if (VOK_Master_Static_Object* stand_in = player->get_master_type(master_barracks_stand_in))
            type = stand_in;
    // Copies of the picked point, because footprint_point clamps them in place. The placement test
    // then judges the same position that is drawn.
    float mx = p.map_x, my = p.map_y;
    int sx = 0, sy = 0;
    if (!footprint_point(type, mx, my, sx, sy)) return;

    VOK_Static_Object* selected = player->main_selected;
    int32_t blocker = -1;
    // A result of 0 keeps the steady look chosen below; other codes make the outline flash. The
    // selected object is handed over only if placement_builder is set.
    const int code = type->can_place(player, mx, my, &blocker, 1, 1, 0, 1, 0, 1,
                                     options.placement_builder ? selected : nullptr, 0);
    const uint32_t now = world->world_time;
    uint32_t word = 5; // dithered with the special masks
    int outline = 133;
    if (code != 0) {
        // The colour moves one step every 128 units of world time, up and back down: k from 0 to 7
        // gives 34, 35, 36, 37, 38, 37, 36, 35, so there is no jump when the cycle restarts.
        const int k = int((now >> 7) % 8);
        int c = k < 4 ? 34 + k : 42 - k;
        if (options.in_editor && options.mouse_mode == 8 && code == 9) c = 51 + int((now >> 8) % 4);
        word = uint32_t(c * 16 + 9); // dithered with the colour c
        outline = 36;
    }
    const void* colours = player->color;
    int facet = options.placement_facet;
    // In this editor mode the outline takes the selected object's facet and, if it has an owner,
    // that owner's colours in place of the player's.
    if (options.in_editor && options.mouse_mode == 8 && options.mouse_mode_argument == 1 && selected) {
        colours = selected->owner ? selected->owner->color : colours;
        facet = selected->facet;
    }
    draw_outline_type(type, colours, sx, sy, 0, facet, word, 1, outline);
}

// Picks the ground at the cursor without disturbing draw_mode. Every call of pick overwrites that
// member, so both bytes are saved before and put back after, whether or not ground was found.
bool view::ground_under_cursor(VOK_View_Pick& p) {
    int cx = 0, cy = 0;
    if (!options.cursor || !options.cursor(cx, cy) || !is_inside(cx, cy)) return false;
    const uint8_t mode[2] = {draw_mode[0], draw_mode[1]};
    const int picked = pick('(', 0, cx, cy, &p, 0);
    draw_mode[0] = mode[0];
    draw_mode[1] = mode[1];
    return picked == picked_ground;
}

// Clamps the map point in place and gives the screen point for drawing the type there. Returns
// false, with sx and sy unset, if the clamped point lies on no tile.
bool view::footprint_point(VOK_Master_Static_Object* type, float& mx, float& my, int& sx, int& sy) {
    type->clamp_position(&mx, &my, world, 0);
    if (!tile_screen_point(int(mx), int(my), &sx, &sy, 1)) return false;
    // The eight values are four x and y pairs. Entries 0 and 4, and likewise 1 and 5, belong to
    // the first and third corners, so half their sum is the middle of the footprint.
    int32_t corners[8];
    type->get_footprint_screen_corners(map, mx, my, corners);
    // The draw list holds panel pixels.
    sx += (corners[0] + corners[4]) / 2 - x;
    sy += (corners[1] + corners[5]) / 2 - y;
    return true;
}

// Queues the type in the second draw list instead of drawing it at once. The settings travel
// through the shared shape_draw_options, so they are saved, set for this one call and restored;
// otherwise later shapes would inherit them.
void view::draw_outline_type(VOK_Master_Static_Object* type, const void* colours, int sx, int sy, int frame,
                             int facet, uint32_t word, int outline_flag, int outline_colour) {
    if (!type || !lists_[1]) return;
    VOK_Shape_Draw_Options& opt = shape_draw_options;
    const VOK_Shape_Draw_Options saved = opt;
    opt.deferred = 1;
    opt.option_word = word;
    opt.sort_row = sy;
    // The picking code passes over -1 as no object, so the outline does not stand for a real one.
    opt.object_id = -1;
    opt.draw_list = lists_[1].get();
    type->draw_at(colours, sx, sy, terrain_buffer_.get(), frame, facet, outline_flag, outline_colour, map);
    opt = saved;
}

// Gives 5 for a spot that can be used, else a flashing colour c packed as c * 16 + 9. At time 640,
// m is 5 and bit 0x200 is set, so c = 44 - 5 = 39 and the word is 633. Over a cycle c climbs from
// 36 to 40 and falls back to 37.
uint32_t view::outline_word(bool can_stand) const {
    if (can_stand) return 5;
    const uint32_t now = world ? world->world_time : 0;
    const int m = int((now >> 7) & 7);
    const int c = (now & 0x200) ? 44 - m : 36 + m;
    return uint32_t(c * 16 + 9);
}

// Looks along four lines of five tiles centred on the cursor tile for pieces to join, and switches
// the placement type to that of the line with the most. Types outside the four handled here are
// left alone.
void view::choose_joining_type(int column, int row) {
    const int type = options.placement_type;
    if (type != 487 && type != 490 && type != 665 && type != 673) return;
    // Each line: its first tile from the cursor tile, its step, the shifts of its second and third
    // tries, the facet that joins it and the type it chooses.
    struct Line {
        int dx, dy, step_x, step_y, shift[2][2], facet, type;
    };
    static constexpr Line lines[4] = {{-2, 0, 1, 0, {{0, -1}, {0, 1}}, 0, 487},
                                      {0, -2, 0, 1, {{-1, 0}, {1, 0}}, 1, 490},
                                      {-2, -2, 1, 1, {{0, -1}, {-1, 0}}, 4, 665},
                                      {-2, 2, 1, -1, {{-1, 0}, {0, 1}}, 4, 673}};
    // A class 8 object joins on any line; a class 6 object must have facet 2 or the line's own
    // facet. One match is enough, so a tile counts once however many objects it holds.
    auto joins = [](const VOK_Tile* t, int facet) {
        for (int i = 0; i < t->object_count; ++i) {
            const VOK_Static_Object* o = t->objects[i];
            if (!o || !o->master) continue;
            if (o->master->object_class == 8) return true;
            if (o->master->object_class == 6 && (o->facet == 2 || o->facet == facet)) return true;
        }
        return false;
    };
    int best = -1, best_count = 0;
    bool tie = false;
    for (int l = 0; l < 4; ++l) {
        const Line& line = lines[l];
        int count = 0;
        // The line through the cursor tile is tried first. The two shifted lines beside it are
        // tried only while nothing has been found, so a near miss still joins.
        for (int attempt = 0; attempt < 3 && count == 0; ++attempt) {
            const int ox = attempt ? line.shift[attempt - 1][0] : 0,
                      oy = attempt ? line.shift[attempt - 1][1] : 0;
            for (int i = 0; i < 5; ++i)
                if (const VOK_Tile* t = map->tile_at(column + ox + line.dx + i * line.step_x,
                                                     row + oy + line.dy + i * line.step_y))
                    count += joins(t, line.facet);
        }
        // A higher count also clears an earlier tie. Counts of 2, 2, 3, 0 tie at first and then
        // choose the third line, type 665, while 3, 3, 0, 0 stays tied.
        if (count > best_count) {
            best = l;
            best_count = count;
            tie = false;
        } else if (count > 0 && count == best_count) {
            tie = true;
        }
    }
    // Without a clear winner the type already chosen stands.
    if (best < 0 || tie) return;
    // Written into the options, so the choice lasts beyond this frame. The new type is again one
    // of the four accepted above, which lets a later call change it as the cursor moves.
    options.placement_type = lines[best].type;
    options.placement_facet = 0;
    options.placement_flag = 0;
}

// Answers ground picks only: an object kind returns picked_nothing at once. The result is cleared
// on every path, and a caller that passes no result gets a local one to write into.
int view::pick_at_point(int kind, int, int px, int py, VOK_View_Pick* out, VOK_Static_Object*, int) {
    VOK_View_Pick none;
    if (!out) out = &none;
    *out = VOK_View_Pick();
    if (kind == pick_kind_object) return picked_nothing;
    return pick('(', 0, px, py, out, 0) == '3' ? picked_ground : picked_nothing;
}

// Names no target and zeroes the found flag if there is one, so a caller such as pointer_test goes
// on to its own search.
VOK_Static_Object* view::find_target_at_point(int, int, int* found, int, int, VOK_Master_Static_Object*,
                                              VOK_Static_Object*, int) {
    if (found) *found = 0;
    return nullptr;
}
