#include "Engine/objects/static_object_draw.h"

#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/map/map.h"
#include "Engine/objects/static_object.h"
#include "Engine/view/sprite_draw_list.h"
#include "Engine/world/player.h"

#include <utility>

bool object_sprite_bounds(VOK_Static_Object& object, int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1) {
    if (!object.sprite) return false;
    return object.sprite->get_bounds(x0, y0, x1, y1, object.facet, 0) != 0;
}

void draw_frame_2d(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy) {
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!area || !object_sprite_bounds(object, &x0, &y0, &x1, &y1)) return;
    const bool was_locked = area->pixels != nullptr;
    if (!was_locked && !area->lock("stat_obj::draw_frame_2d", 1)) return;
    const int left = sx + x0 + object.screen_offset_x - 1;
    const int top = sy + y0 + object.screen_offset_y - 1;
    const int right = sx + x1 + object.screen_offset_x + 1;
    const int bottom = sy + y1 + object.screen_offset_y + 1;
    area->draw_line(left, top, right, top, frame_colour);
    area->draw_line(right, top, right, bottom, frame_colour);
    area->draw_line(right, bottom, left, bottom, frame_colour);
    area->draw_line(left, bottom, left, top, frame_colour);
    const int max_hp = object.master ? object.master->hit_points : 0;
    if (object.state <= 2 && max_hp > 0) {
        const int v = object.hit_points < 1.0f ? 0 : static_cast<int>(object.hit_points);
        area->draw_line(left, top - 6, left + 26, top - 6, frame_colour);
        area->draw_line(left + 26, top - 6, left + 26, top - 1, frame_colour);
        area->draw_line(left + 26, top - 1, left, top - 1, frame_colour);
        area->draw_line(left, top - 1, left, top - 6, frame_colour);
        area->fill_rect(left + 1, top - 5, left + 24, top - 3, bar_background_colour);
        // fill_rect swaps reversed corners, so an empty bar must be skipped here; a value above the
        // maximum stops at the frame.
        const int end = left + (v > max_hp ? max_hp : v) * 25 / max_hp;
        if (end >= left + 1) area->fill_rect(left + 1, top - 5, end, top - 2, hit_bar_colour);
    }
    if (!was_locked) area->unlock("stat_obj::draw_frame_2d");
}

namespace {

// A bar 24 pixels wide centred on tx, rows ty - 2 .. ty - 1, filled for value v of maximum m.
void add_bar(VOK_Sprite_Draw_List* list, int kind, int row, int tx, int ty, int v, int m, int fill) {
    int end = tx - 12 + v * 24 / m;
    if (v >= m)
        end = tx + 11;
    else if (end > tx + 10)
        end = tx + 10;
    const int16_t xy[8] = {
        int16_t(tx - 12), int16_t(ty - 2), int16_t(tx + 11), int16_t(ty - 1), int16_t(end), 0, 0, 0};
    list->add_primitive(kind, row, xy, 30, bar_background_colour, fill);
}

} // namespace

void draw_list_frame(VOK_Static_Object& object, const VOK_Map& map, VOK_Sprite_Draw_List* list, int sx,
                     int sy, const VOK_Object_Draw_Settings& settings) {
    const VOK_Master_Static_Object* m = object.master;
    if (!list || !m) return;
    const bool style3 = settings.frame_style == 3;
    const float ox = style3 ? m->size_x : m->outline_x;
    const float oy = style3 ? m->size_y : m->outline_y;
    const float h = style3 ? m->size_z : (m->outline_z > 0.0f ? m->outline_z : m->outline_y);
    const int origin_x = sx + object.screen_offset_x;
    const int origin_y = sy + object.screen_offset_y;
    const int row = sy + object.ground_offset_y;
    const uint8_t flags = object.select_flags;

    int c = frame_colour;
    if (flags & 1)
        c = (flags & 8) ? shield_bar_colour : frame_colour;
    else if (style3)
        c = frame_colour_unselected;
    else if ((m->selection_flags & 1) && settings.in_editor)
        c = m->editor_highlight_colour;
    if (flags & 2) {
        c = hit_bar_colour;
        shape_draw_options.outline_colour =
            shape_draw_options.outline_colour == hit_bar_colour ? bar_background_colour : hit_bar_colour;
    }
    if (flags & 4) {
        c = shield_bar_colour;
        shape_draw_options.outline_colour = shape_draw_options.outline_colour == shield_bar_colour
                                                ? bar_background_colour
                                                : shield_bar_colour;
    }

    // Ground square, corners in the order back, right, front, left.
    const float corners[4][2] = {{ox, -oy}, {ox, oy}, {-ox, oy}, {-ox, -oy}};
    int16_t xy[8];
    for (int i = 0; i < 4; ++i)
        map.world_to_screen(&xy[2 * i], &xy[2 * i + 1], corners[i][0], corners[i][1], 0.0f, origin_x,
                            origin_y);
    list->add_primitive(1, row, xy, 11, c, 0);
    int16_t shadow[8];
    for (int i = 0; i < 8; ++i)
        shadow[i] = int16_t(xy[i] + (i & 1));
    list->add_primitive(1, row, shadow, 10, settings.shadow_colour, 0);

    // Bars over the back corner, for a selected object without the mark highlight.
    const int max_hp = m->hit_points;
    if (!(flags & 1) || (flags & 8) || (m->selection_flags & 2) || max_hp <= 0) return;
    int16_t tx = 0, ty = 0;
    map.world_to_screen(&tx, &ty, ox, -oy, h, origin_x, origin_y);
    const int v = static_cast<int>(object.hit_points);
    if (v > 0) add_bar(list, 2, row, tx, ty, v, max_hp, hit_bar_colour);
    const int s = static_cast<int>(object.shield_points);
    if (s > 0) add_bar(list, 9, row, tx, ty + 2, s, max_hp, shield_bar_colour);
}

bool sprite_hit_test(VOK_Static_Object& object, int ox, int oy, int px, int py, int t) {
    if (!object.sprite) return false;
    const int qx = px - ox - object.screen_offset_x;
    const int qy = py - oy - object.screen_offset_y;
    if (object.sprite->hit_test(qx, qy, object.facet, 0)) return true;
    // A negative tolerance would make an empty search; the caller means none.
    for (int j = -t; j < t; ++j)
        for (int i = -t; i < t; ++i)
            if (object.sprite->hit_test(qx + i, qy + j, object.facet, 0)) return true;
    return false;
}

bool sprite_box_overlaps(VOK_Static_Object& object, int ox, int oy, int x0, int y0, int x1, int y1) {
    int16_t l = 0, t = 0, r = 0, b = 0;
    if (!object_sprite_bounds(object, &l, &t, &r, &b)) return false;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int bx = ox + object.screen_offset_x, by = oy + object.screen_offset_y;
    return bx + l <= x1 && x0 <= bx + r && by + t <= y1 && y0 <= by + b;
}

void draw_object(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy,
                 const VOK_Color_Remap* colours, const VOK_Map& map,
                 const VOK_Object_Draw_Settings& settings) {
    VOK_Shape_Draw_Options& opt = shape_draw_options;
    const VOK_Master_Static_Object* m = object.master;
    opt.object_id = object.id;
    if (m && ((m->draw_flags & 1) || ((m->draw_flags & 4) && object.state < 2))) {
        opt.outline_switch = 1;
        if (object.owner && object.owner->color) opt.outline_colour = object.owner->color->outline_colour;
    }
    if (m && (m->draw_flags & 2)) opt.occluder_switch = 1;
    if (object.tile && object.state < 7) {
        const bool framed = object.select_flags != 0 || settings.frame_style == 3 ||
                            (m && (m->selection_flags & 1) && settings.in_editor);
        if (framed && opt.draw_list && settings.force_wire_box != 1 &&
            (settings.frame_style == 2 || settings.frame_style == 3))
            draw_list_frame(object, map, opt.draw_list, sx, sy, settings);
        opt.sort_row = sy + object.ground_offset_y;
        if (object.sprite)
            object.sprite->draw(object.facet, 0, sx + object.screen_offset_x, sy + object.screen_offset_y,
                                sx + object.ground_offset_x, sy + object.ground_offset_y, colours, area, 0,
                                0);
    }
    opt.object_id = -1;
    opt.outline_switch = 0;
    opt.occluder_switch = 0;
}
