/*
 * Draws a world object in several passes and answers mouse hit tests against its sprite. The free
 * functions take the map and settings as arguments, and the member functions at the end supply
 * them from the object's map and the global settings. The full pass enters its selection frame and
 * sprite through the global shape draw options, whose sort row and level order the entries; the
 * top-layer pass draws frame lines straight into a locked area, around the sprite. Both kinds of
 * frame start from the same screen offsets and master measurements. Options changed for one object
 * are mostly put back afterwards, because the next object uses the same global.
 */
#include "Engine/objects/static_object_draw.h"

#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/value_ops.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/map/map.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/shape_pool.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <utility>

VOK_Object_Draw_Settings object_draw_settings;

namespace {

// Prefers the owner's colours and uses the fallback when there is no owner or the owner has none.
// The layer passes use this; draw_object hands on the caller's colours unchanged.
const VOK_Color_Remap* owner_colours(const VOK_Static_Object& object, const VOK_Color_Remap* fallback) {
    return object.owner && object.owner->color ? object.owner->color : fallback;
}

bool wire_box(const VOK_Object_Draw_Settings& s) {
    return s.frame_style == 1 || s.force_wire_box == 1;
}

// The line frames draw straight into the area rather than through a device context with a clip
// region and a white pen: the area is locked under the frame's tag, its clip rectangle narrowed to the
// main view's clip rectangle while the lines are drawn in palette white, then restored and unlocked.
struct Line_Pen {
    VOK_Draw_Area* area;
    const char* tag;
    // was_locked records that the area already had pixels on entry, so the lock belongs to someone
    // further out and must survive this pen. ok stays false until the clip is narrowed, and
    // callers must test it before drawing.
    bool was_locked = false, ok = false;
    RECT saved{0, 0, 0, 0};
    Line_Pen(VOK_Draw_Area* a, const char* t, const VOK_Object_Draw_Settings& s) : area(a), tag(t) {
        if (!area || !s.has_view_clip) return;
        was_locked = area->pixels != nullptr;
        if (!was_locked && !area->lock(tag, 1)) return;
        // Taken only once the area is locked, and put back unchanged by the destructor. The new
        // clip is the overlap of both rectangles: a view from 10 to 900 on an area from 0 to 639
        // gives 10 to 639.
        saved = area->clip_rect;
        // Never outside the area itself.
        const int l = s.clip_left > saved.left ? s.clip_left : saved.left;
        const int t2 = s.clip_top > saved.top ? s.clip_top : saved.top;
        const int r = s.clip_right < saved.right ? s.clip_right : saved.right;
        const int b = s.clip_bottom < saved.bottom ? s.clip_bottom : saved.bottom;
        area->set_clip(l, t2, r, b);
        ok = true;
    }
    // Runs on every way out of the caller, early returns included. The clip is put back before the
    // unlock, and an area that was locked on entry stays locked.
    ~Line_Pen() {
        if (!ok) return;
        area->set_clip(saved.left, saved.top, saved.right, saved.bottom);
        if (!was_locked) area->unlock(tag);
    }
    // A copy would restore the clip and unlock the area a second time.
    Line_Pen(const Line_Pen&) = delete;
    Line_Pen& operator=(const Line_Pen&) = delete;
};

struct World_Point {
    float x, y, z;
};

// Projects both ends from the same screen origin and joins them. It draws at once, so the caller
// must hold a Line_Pen that reports ok.
void world_line(const VOK_Map& map, VOK_Draw_Area* area, int origin_x, int origin_y, World_Point a,
                World_Point b) {
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    map.world_to_screen(&x0, &y0, a.x, a.y, a.z, origin_x, origin_y);
    map.world_to_screen(&x1, &y1, b.x, b.y, b.z, origin_x, origin_y);
    area->draw_line(x0, y0, x1, y1, frame_colour);
}

// A wire box edge drawn only near its ends: a quarter of its length from each end toward the middle.
void wire_edge(const VOK_Map& map, VOK_Draw_Area* area, int origin_x, int origin_y, World_Point a,
               World_Point b) {
    // For an edge from x = 4 to x = -4 the step is -2, so the two pieces run from 4 to 2 and from
    // -4 to -2, leaving the middle half open.
    const World_Point d{(b.x - a.x) / 4.0f, (b.y - a.y) / 4.0f, (b.z - a.z) / 4.0f};
    world_line(map, area, origin_x, origin_y, a, {a.x + d.x, a.y + d.y, a.z + d.z});
    world_line(map, area, origin_x, origin_y, b, {b.x - d.x, b.y - d.y, b.z - d.z});
}

// The outline values are half extents, so the corners lie at plus and minus ox and oy, from the
// ground up to h. The two calls share out the twelve edges of the box: three behind the sprite and
// nine in front of it.
void draw_wire_box(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                   const VOK_Object_Draw_Settings& settings, bool front) {
    const VOK_Master_Static_Object* m = object.master;
    if (!m) return;
    Line_Pen pen(area, front ? "stat_obj::draw_frame_3d_square_front" : "stat_obj::draw_frame_3d_square_back",
                 settings);
    if (!pen.ok) return;
    const float ox = m->outline_x, oy = m->outline_y, h = m->outline_z;
    const int x0 = sx + object.screen_offset_x;
    // Only the front part is raised, so its edges do not meet the back part's exactly at the
    // corners they share.
    const int y0 = sy + object.screen_offset_y - (front ? 16 : 0);
    // The back part is the three edges that meet at the ground corner (ox, -oy), which the
    // sprite's top layer may then cover.
    if (!front) {
        wire_edge(map, area, x0, y0, {ox, -oy, 0.0f}, {ox, -oy, h});
        wire_edge(map, area, x0, y0, {ox, -oy, 0.0f}, {-ox, -oy, 0.0f});
        wire_edge(map, area, x0, y0, {ox, -oy, 0.0f}, {ox, oy, 0.0f});
        return;
    }
    wire_edge(map, area, x0, y0, {ox, -oy, h}, {ox, oy, h});
    wire_edge(map, area, x0, y0, {ox, oy, h}, {-ox, oy, h});
    wire_edge(map, area, x0, y0, {-ox, oy, h}, {-ox, -oy, h});
    wire_edge(map, area, x0, y0, {-ox, -oy, h}, {ox, -oy, h});
    wire_edge(map, area, x0, y0, {-ox, oy, 0.0f}, {-ox, -oy, 0.0f});
    wire_edge(map, area, x0, y0, {-ox, oy, 0.0f}, {ox, oy, 0.0f});
    wire_edge(map, area, x0, y0, {-ox, oy, 0.0f}, {-ox, oy, h});
    wire_edge(map, area, x0, y0, {-ox, -oy, 0.0f}, {-ox, -oy, h});
    wire_edge(map, area, x0, y0, {ox, oy, 0.0f}, {ox, oy, h});
}

// A bar of the direct-line frame: background from x - 12 to x + 12 and the value's part, rows y, y + 1.
void line_bar(VOK_Draw_Area* area, int x, int y, int v, int m, int fill) {
    // The whole background goes down first and the value is painted over it. The product is formed
    // before the division so the integer result keeps its precision: 30 of 40 gives 30 * 24 / 40 =
    // 18, ending at x + 6. The caller must pass a maximum above zero.
    area->fill_rect(x - 12, y, x + 12, y + 1, bar_background_colour);
    // A value above the maximum would run past the background.
    const int end = x - 12 + (v > m ? m : v) * 24 / m;
    area->fill_rect(x - 12, y, end, y + 1, fill);
}

void draw_line_square(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                      const VOK_Object_Draw_Settings& settings, bool front) {
    const VOK_Master_Static_Object* m = object.master;
    if (!m) return;
    const float ox = m->outline_x, oy = m->outline_y;
    const int x0 = sx + object.screen_offset_x, y0 = sy + object.screen_offset_y;
    {
        // The pen lives only inside these braces. Leaving them restores the area's own clip and
        // releases the lock taken here, which the bars below depend on.
        Line_Pen pen(area,
                     front ? "stat_obj::draw_frame_3d_square_front" : "stat_obj::draw_frame_3d_square_back",
                     settings);
        if (!pen.ok) return;
        // The back edges meet at (ox, -oy) and the front ones at (-ox, oy), so the two calls
        // together close the square. The back call returns here and never reaches the bars.
        if (!front) {
            world_line(map, area, x0, y0, {ox, -oy, 0.0f}, {ox, oy, 0.0f});
            world_line(map, area, x0, y0, {ox, -oy, 0.0f}, {-ox, -oy, 0.0f});
            return;
        }
        world_line(map, area, x0, y0, {-ox, -oy, 0.0f}, {-ox, oy, 0.0f});
        world_line(map, area, x0, y0, {ox, oy, 0.0f}, {-ox, oy, 0.0f});
    }
    // The bars go outside the view's clip, clipped by the area alone.
    const int max_hp = m->hit_points;
    const int v = vok_trunc(object.hit_points);
    // Keeps the division in line_bar away from a zero maximum. It also leaves out the shield bar
    // when no hit points remain.
    if (v <= 0 || max_hp <= 0) return;
    // The pen has released any lock it took, so the area is locked again here unless it was
    // already locked on entry.
    const bool was_locked = area->pixels != nullptr;
    if (!was_locked && !area->lock("stat_obj::draw_frame_3d_square_front", 1)) return;
    int16_t px = 0, py = 0;
    // The bars are centred over the front corner (-ox, oy), at the height of the master's size and
    // not of its outline.
    map.world_to_screen(&px, &py, -ox, oy, m->size_z, x0, y0);
    line_bar(area, px, py - 2, v, max_hp, hit_bar_colour);
    const int s = vok_trunc(object.shield_points);
    // The shield is measured against maximum hit points. Its rows are py - 1 and py, so it covers
    // the lower row of the hit-point bar drawn just before.
    if (s > 0) line_bar(area, px, py - 1, s, max_hp, line_shield_bar_colour);
    if (!was_locked) area->unlock("stat_obj::draw_frame_3d_square_front");
}

} // namespace

bool object_sprite_bounds(VOK_Static_Object& object, int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1) {
    if (!object.sprite) return false;
    // Sprite instances come first because they know the frame being shown; a bare sprite is
    // measured at frame 0.
    if (object.get_sprite_instances())
        return object.get_sprite_instances()->get_bounds(x0, y0, x1, y1, object.sprite, object.facet) != 0;
    return object.sprite->get_bounds(x0, y0, x1, y1, object.facet, 0) != 0;
}

void draw_frame_2d(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy) {
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!area || !object_sprite_bounds(object, &x0, &y0, &x1, &y1)) return;
    const bool was_locked = area->pixels != nullptr;
    if (!was_locked && !area->lock("stat_obj::draw_frame_2d", 1)) return;
    // The box is widened by one pixel on each side so the lines run outside the sprite. With sx =
    // 100, no offset and a box from 0 to 31, left is 99 and right is 132.
    const int left = sx + x0 + object.screen_offset_x - 1;
    const int top = sy + y0 + object.screen_offset_y - 1;
    const int right = sx + x1 + object.screen_offset_x + 1;
    const int bottom = sy + y1 + object.screen_offset_y + 1;
    area->draw_line(left, top, right, top, frame_colour);
    area->draw_line(right, top, right, bottom, frame_colour);
    area->draw_line(right, bottom, left, bottom, frame_colour);
    area->draw_line(left, bottom, left, top, frame_colour);
    // Without a master the maximum is zero, which skips the bar and the division by it.
    const int max_hp = object.master ? object.master->hit_points : 0;
    if (object.state <= 2 && max_hp > 0) {
        // Anything below one hit point, negative values included, counts as zero, so the bar's
        // frame and background still appear but hold no fill.
        const int v = object.hit_points < 1.0f ? 0 : static_cast<int>(object.hit_points);
        area->draw_line(left, top - 6, left + 26, top - 6, frame_colour);
        area->draw_line(left + 26, top - 6, left + 26, top - 1, frame_colour);
        area->draw_line(left + 26, top - 1, left, top - 1, frame_colour);
        area->draw_line(left, top - 1, left, top - 6, frame_colour);
        area->fill_rect(left + 1, top - 5, left + 24, top - 3, bar_background_colour);
        // fill_rect swaps reversed corners, so an empty bar must be skipped here; a value above the
        // maximum stops at the frame.
        const int end = left + (v > max_hp ? max_hp : v) * 25 / max_hp;
        // With a maximum of 100, a value of 3 gives 3 * 25 / 100 = 0 and no fill, while 4 gives
        // the first column at left + 1.
        if (end >= left + 1) area->fill_rect(left + 1, top - 5, end, top - 2, hit_bar_colour);
    }
    if (!was_locked) area->unlock("stat_obj::draw_frame_2d");
}

namespace {

// A bar 24 pixels wide centred on tx, rows ty - 2 .. ty - 1, filled for value v of maximum m: the
// filled part in the fill colour, the rest in the bar background colour (36), which the list's bar
// primitive draws for its second part. The node belongs to the object drawn.
void add_bar(VOK_Sprite_Draw_List* list, int kind, int row, int tx, int ty, int v, int m, int fill, int32_t id) {
    // Half the maximum ends at tx. The maximum must be above zero, which draw_list_frame checks
    // before calling.
    int end = tx - 12 + (v > m ? m : v) * 24 / m;
    // Only a full value reaches the last column, tx + 11. For 99 of 100 the sum gives 23 and so tx
    // + 11, which is pulled back to tx + 10 to leave one background column showing the loss.
    if (v >= m)
        end = tx + 11;
    else if (end > tx + 10)
        end = tx + 10;
    // The first four values are the bar's rectangle. The fifth is where the fill ends and the
    // seventh where the background begins, one column later; the last is 0 when the bar is full
    // and no background remains.
    const int16_t xy[8] = {int16_t(tx - 12), int16_t(ty - 2), int16_t(tx + 11),  int16_t(ty - 1),
                           int16_t(end),     1,               int16_t(end + 1), int16_t(end < tx + 11 ? 1 : 0)};
    list->add_primitive(kind, row, xy, 30, fill, id);
}

// Frame n of the number shapes at (x, y), entered at level 30 of list row `row`.
void draw_number_shape(VOK_Shape* shapes, VOK_Draw_Area* area, int row, int x, int y, int n) {
    VOK_Shape_Draw_Options& opt = shape_draw_options;
    // Saved and put back because the options are global, and draw_object goes on to draw the
    // object's sprite with them.
    const int32_t level = opt.draw_level, sort_row = opt.sort_row;
    opt.draw_level = 30;
    opt.sort_row = row;
    shapes->draw(area, x, y, n, nullptr);
    opt.draw_level = level;
    opt.sort_row = sort_row;
}

// Up to five digits of n, 7 pixels apart, the last one ending left of tx; a short line before them
// for a negative n.
void draw_debug_number(VOK_Shape* shapes, VOK_Sprite_Draw_List* list, VOK_Draw_Area* area, int row, int tx,
                       int ty, int32_t n) {
    const bool negative = n < 0;
    // Negating in unsigned arithmetic keeps the lowest 32-bit value valid, where a signed negation
    // would overflow.
    uint32_t v = negative ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    int digits[5];
    int count = 0;
    // Digits come out lowest first, and the body runs at least once so that zero still shows one
    // digit. A longer number keeps its last five: 1234567 shows as 34567.
    do {
        digits[count++] = static_cast<int>(v % 10);
        v /= 10;
    } while (v != 0 && count < 5);
    // Moves left from the units digit and stops one step before the leading digit, where the minus
    // goes. For -42 the 2 is at tx - 7, the 4 at tx - 14, and the line runs from tx - 19 to tx -
    // 16.
    int x = tx - 7;
    for (int i = 0; i < count; ++i, x -= 7)
        draw_number_shape(shapes, area, row, x, ty, digits[i]);
    if (negative) {
        const int16_t line[8] = {
            int16_t(x + 2), int16_t(ty + 4), int16_t(x + 5), int16_t(ty + 4), 0, 0, 0, 0};
        list->add_primitive(5, row, line, 30, frame_colour, 0);
    }
}

} // namespace

// Works out size, colour and ground corners first, then enters the outline and its shadow, then
// group numbers, bars and debug numbers. Entries are queued in the list, so their level and row
// decide what covers what, not the order of the calls.
void draw_list_frame(VOK_Static_Object& object, const VOK_Map& map, VOK_Sprite_Draw_List* list, int sx,
                     int sy, const VOK_Object_Draw_Settings& settings, VOK_Draw_Area* area) {
    const VOK_Master_Static_Object* m = object.master;
    if (!list || !m) return;
    const bool style3 = settings.frame_style == 3;
    const float ox = style3 ? m->size_x : m->outline_x;
    const float oy = style3 ? m->size_y : m->outline_y;
    // An outline without a height borrows its y extent, so the bars still stand above the ground.
    const float h = style3 ? m->size_z : (m->outline_z > 0.0f ? m->outline_z : m->outline_y);
    const int origin_x = sx + object.screen_offset_x;
    const int origin_y = sy + object.screen_offset_y;
    // The same row draw_object gives the sprite, so the frame sorts together with its object.
    const int row = sy + object.ground_offset_y;
    const uint8_t flags = object.select_flags;

    int c = frame_colour;
    // Selection decides first: bit 3 turns a selected object's frame to the shield colour. The
    // style 3 and editor colours apply only to objects that are not selected.
    if (flags & 1)
        c = (flags & 8) ? shield_bar_colour : frame_colour;
    else if (style3)
        c = frame_colour_unselected;
    else if ((m->selection_flags & 1) && settings.in_editor)
        c = m->editor_highlight_colour;
    // This bit overrides the colour chosen above and flips the sprite's outline between 241 and 36
    // on successive calls, as long as nothing sets it in between. draw_object may first set the
    // owner's outline colour.
    if (flags & 2) {
        c = hit_bar_colour;
        shape_draw_options.outline_colour =
            shape_draw_options.outline_colour == hit_bar_colour ? bar_background_colour : hit_bar_colour;
    }
    // Tested last, so it wins when both bits are set. The block above then leaves 241 or 36,
    // neither of which is 243, so the outline becomes 243 on every call.
    if (flags & 4) {
        c = shield_bar_colour;
        shape_draw_options.outline_colour = shape_draw_options.outline_colour == shield_bar_colour
                                                ? bar_background_colour
                                                : shield_bar_colour;
    }

    // Ground square, corners in the order back, right, front, left.
    const float corners[4][2] = {{ox, -oy}, {ox, oy}, {-ox, oy}, {-ox, -oy}};
    // Holds x and y in turn for each corner, so the left corner is xy[6] and xy[7], which the
    // group numbers use below even when an outline replaces the square.
    int16_t xy[8];
    for (int i = 0; i < 4; ++i)
        map.world_to_screen(&xy[2 * i], &xy[2 * i + 1], corners[i][0], corners[i][1], 0.0f, origin_x,
                            origin_y);
    // An object with a round outline (or a small one of another kind) shows that outline instead:
    // the grid enters it, and its shadow one pixel lower (lift 1, level 10).
    VOK_Obstruction_Shape* outline = object.get_outline();
    // No outline means no grid, which leads to the plain square below.
    VOK_Obstruction_Grid* grid =
        outline ? obstruction_grid_for(&object, map.obstruction_grid.get(), map.second_obstruction_grid.get())
                : nullptr;
    if (grid && outline->kind >= VOK_Obstruction_Shape::kind_circle) {
        // An object with no select flags and no special colour gets the unselected colour here,
        // which the square does not do.
        if (c == frame_colour && flags == 0) c = frame_colour_unselected;
        // The master's outline radius is lent to the shape for these two draws only. It must be
        // put back, since the shape belongs to the object and is not just for drawing.
        const float radius = outline->geometry[2];
        if (m->outline_x > 0.0f) outline->geometry[2] = m->outline_x;
        grid->draw_shape(outline, row, c, 0, 0);
        grid->draw_shape(outline, row, settings.shadow_colour, 0, 1);
        outline->geometry[2] = radius;
    } else if (grid && m->size_x <= 0.5f) {
        grid->draw_shape(outline, row, c, 0, 0);
        grid->draw_shape(outline, row, settings.shadow_colour, 0, 1);
    } else {
        list->add_primitive(1, row, xy, 11, c, 0);
        // Odd entries are the y values, so adding the low bit of the index moves the copy down one
        // pixel and leaves x alone.
        int16_t shadow[8];
        for (int i = 0; i < 8; ++i)
            shadow[i] = int16_t(xy[i] + (i & 1));
        list->add_primitive(1, row, shadow, 10, settings.shadow_colour, 0);
    }

    // Selected, and without bit 3. Numbers and bars below both depend on it.
    const bool marked = (flags & 1) && !(flags & 8);
    // Group numbers beside the left corner, for the viewing player's own selected objects.
    const VOK_Game_World* w = object.get_world();
    if (marked && object.group_mask != 0 && settings.number_shapes && w && object.owner &&
        object.owner->number == w->viewed_player) {
        // The groups are counted first so the row can start far enough left. Three groups start at
        // xy[6] - 22 and step by 8, so the last is drawn at xy[6] - 6.
        int n = 0;
        for (int g = 0; g < 16; ++g)
            n += (object.group_mask >> g) & 1;
        int x = xy[6] - n * 8 + 2;
        for (int g = 0; g < 16; ++g)
            if ((object.group_mask >> g) & 1) {
                draw_number_shape(settings.number_shapes, area, row, x, xy[7] - 8, g);
                x += 8;
            }
    }

    // Bars over the back corner, for a selected object without the mark highlight.
    if (!marked || (m->selection_flags & 2)) return;
    // The anchor is the back ground corner raised by h; bars and debug numbers share it.
    int16_t tx = 0, ty = 0;
    map.world_to_screen(&tx, &ty, ox, -oy, h, origin_x, origin_y);
    const int max_hp = m->hit_points;
    if (max_hp > 0) {
        const int v = vok_trunc(object.hit_points);
        if (v > 0) add_bar(list, 2, row, tx, ty, v, max_hp, hit_bar_colour, object.id);
        const int s = vok_trunc(object.shield_points);
        // Two pixels lower, so its rows ty and ty + 1 sit directly under the hit-point bar. The
        // shield is measured against maximum hit points, and a full or larger shield fills the
        // bar.
        if (s > 0) add_bar(list, 9, row, tx, ty + 2, s, max_hp, shield_bar_colour, object.id);
    }
    if (!settings.number_shapes) return;
    // Object ids take precedence, so with both settings on no formation id is shown. A formation
    // id of -1 shows nothing.
    if (settings.show_object_ids)
        draw_debug_number(settings.number_shapes, list, area, row, tx, ty, object.id);
    else if (settings.show_formation_ids && object.formation_id != -1)
        draw_debug_number(settings.number_shapes, list, area, row, tx, ty, object.formation_id);
}

bool sprite_hit_test(VOK_Static_Object& object, int ox, int oy, int px, int py, int t) {
    if (!object.sprite) return false;
    // Moves the screen point into the picture's own coordinates, undoing the offsets that drawing
    // adds.
    const int qx = px - ox - object.screen_offset_x;
    const int qy = py - oy - object.screen_offset_y;
    const int f = object.get_sprite_instances() ? object.get_sprite_instances()->get_frame(object.sprite) : 0;
    // The exact pixel is tried first, so a direct hit skips the search. A tolerance of 2 then
    // tries offsets -2 to 1 on each axis, 16 points at most.
    if (object.sprite->hit_test(qx, qy, object.facet, f)) return true;
    // A negative tolerance would make an empty search; the caller means none.
    for (int j = -t; j < t; ++j)
        for (int i = -t; i < t; ++i)
            if (object.sprite->hit_test(qx + i, qy + j, object.facet, f)) return true;
    return false;
}

bool sprite_box_overlaps(VOK_Static_Object& object, int ox, int oy, int x0, int y0, int x1, int y1) {
    int16_t l = 0, t = 0, r = 0, b = 0;
    if (!object_sprite_bounds(object, &l, &t, &r, &b)) return false;
    // A selection rectangle may be dragged in any direction, and the comparisons below need its
    // corners in ascending order.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int bx = ox + object.screen_offset_x, by = oy + object.screen_offset_y;
    // Both ranges include their ends: a box from 10 to 20 meets a rectangle that starts at 20, but
    // not one that starts at 21.
    return bx + l <= x1 && x0 <= bx + r && by + t <= y1 && y0 <= by + b;
}

void draw_object(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy,
                 const VOK_Color_Remap* colours, const VOK_Map& map,
                 const VOK_Object_Draw_Settings& settings) {
    VOK_Shape_Draw_Options& opt = shape_draw_options;
    const VOK_Master_Static_Object* m = object.master;
    // Set before anything is drawn so that the drawing code sees which object it is working for;
    // the end of the function clears it again.
    opt.object_id = object.id;
    // Bit 0 asks for the outline in any state, bit 2 only in states 0 and 1. Without an owner
    // colour the outline colour keeps its previous value.
    if (m && ((m->draw_flags & 1) || ((m->draw_flags & 4) && object.state < 2))) {
        opt.outline_switch = 1;
        if (object.owner && object.owner->color) opt.outline_colour = object.owner->color->outline_colour;
    }
    if (m && (m->draw_flags & 2)) opt.occluder_switch = 1;
    if (object.get_tile() && object.state < 7) {
        const bool framed = object.select_flags != 0 || settings.frame_style == 3 ||
                            (m && (m->selection_flags & 1) && settings.in_editor);
        // The frame is entered before the sprite because it may change the outline colour the
        // sprite is drawn with.
        if (framed && opt.draw_list && settings.force_wire_box != 1 &&
            (settings.frame_style == 2 || settings.frame_style == 3))
            draw_list_frame(object, map, opt.draw_list, sx, sy, settings, area);
        // Set after the frame and before the sprite, so the sprite sorts by its ground point and
        // not by the top of its picture.
        opt.sort_row = sy + object.ground_offset_y;
        const int px = sx + object.screen_offset_x, py = sy + object.screen_offset_y;
        const int gx = sx + object.ground_offset_x, gy = sy + object.ground_offset_y;
        if (object.get_sprite_instances())
            object.get_sprite_instances()->draw(object.facet, px, py, gx, gy, colours, area);
        else if (object.sprite)
            object.sprite->draw(object.facet, 0, px, py, gx, gy, colours, area, 0, 0);
    }
    // Reached even when nothing was drawn, so the id and the two switches never carry over to the
    // next object. The outline colour is not reset.
    opt.object_id = -1;
    opt.outline_switch = 0;
    opt.occluder_switch = 0;
}

void draw_lower_layers(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy,
                       const VOK_Color_Remap* colours) {
    // The same limits as draw_object: the object must stand on a tile and be below state 7.
    if (!object.get_tile() || object.state >= 7) return;
    const int gx = sx + object.ground_offset_x, gy = sy + object.ground_offset_y;
    const VOK_Color_Remap* c = owner_colours(object, colours);
    // Layer 20 is the top layer, which the lower-layer drawing leaves out by itself.
    if (object.get_sprite_instances())
        object.get_sprite_instances()->draw_lower_layers(object.facet, gx, gy, c, area, 20);
    else if (object.sprite)
        object.sprite->draw_lower_layers(object.facet, 0, gx, gy, c, area, 20);
}

void draw_frame_back(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                     const VOK_Object_Draw_Settings& settings) {
    // The wire box is tested first, so forcing it overrides the chosen style. Style 0 has no back
    // part and draws nothing here.
    if (wire_box(settings))
        draw_wire_box(object, area, sx, sy, map, settings, false);
    else if (settings.frame_style == 2 || settings.frame_style == 3)
        draw_line_square(object, area, sx, sy, map, settings, false);
}

void draw_frame_front(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                      const VOK_Object_Draw_Settings& settings) {
    if (wire_box(settings))
        draw_wire_box(object, area, sx, sy, map, settings, true);
    else if (settings.frame_style == 2 || settings.frame_style == 3)
        draw_line_square(object, area, sx, sy, map, settings, true);
    else if (settings.frame_style == 0)
        draw_frame_2d(object, area, sx, sy);
}

void draw_top_layer(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                    const VOK_Object_Draw_Settings& settings) {
    if (!object.get_tile() || object.state > 6) return;
    // Unlike draw_object, this leaves out the editor highlight, so an unselected type with that
    // highlight gets no line frame.
    const bool framed = object.select_flags != 0 || settings.frame_style == 3;
    // Back lines, sprite, then front lines: these are drawn straight into the area, so this order
    // is what makes the frame appear to surround the object.
    if (framed) draw_frame_back(object, area, sx, sy, map, settings);
    const int px = sx + object.screen_offset_x, py = sy + object.screen_offset_y;
    const VOK_Color_Remap* c = owner_colours(object, nullptr);
    if (object.get_sprite_instances())
        object.get_sprite_instances()->draw_top_layer(object.facet, px, py, c, area);
    else if (object.sprite)
        object.sprite->draw_layer_20(object.facet, 0, px, py, c, area);
    if (framed) draw_frame_front(object, area, sx, sy, map, settings);
}

// Does not look at the object's select flags, so the caller decides which objects get marks.
void draw_selection_marks(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                          const VOK_Object_Draw_Settings& settings) {
    VOK_Sprite_Draw_List* list = shape_draw_options.draw_list;
    if (list && !wire_box(settings) && (settings.frame_style == 2 || settings.frame_style == 3))
        draw_list_frame(object, map, list, sx, sy, settings, area);
}

// ---- the objects' virtual drawing operations ----

void VOK_Static_Object::draw(VOK_Draw_Area* area, int screen_x, int screen_y, const VOK_Color_Remap* colours) {
    // An object without a map cannot project world points, so it draws nothing. The map-dependent
    // operations below keep the same rule.
    if (const VOK_Map* m = get_map())
        draw_object(*this, area, screen_x, screen_y, colours, *m, object_draw_settings);
}

// Needs neither map nor settings, so it also works for an object without a map. The leading ::
// picks the free function, which the member of the same name would otherwise hide.
void VOK_Static_Object::draw_lower_layers(VOK_Draw_Area* area, int screen_x, int screen_y,
                                          VOK_Color_Remap* colours) {
    ::draw_lower_layers(*this, area, screen_x, screen_y, colours);
}

void VOK_Static_Object::draw_top_layer(VOK_Draw_Area* area, int screen_x, int screen_y) {
    if (const VOK_Map* m = get_map())
        ::draw_top_layer(*this, area, screen_x, screen_y, *m, object_draw_settings);
}

void VOK_Static_Object::draw_frame_back(VOK_Draw_Area* area, int screen_x, int screen_y) {
    if (const VOK_Map* m = get_map())
        ::draw_frame_back(*this, area, screen_x, screen_y, *m, object_draw_settings);
}

void VOK_Static_Object::draw_frame_front(VOK_Draw_Area* area, int screen_x, int screen_y) {
    if (const VOK_Map* m = get_map())
        ::draw_frame_front(*this, area, screen_x, screen_y, *m, object_draw_settings);
}

void VOK_Static_Object::draw_selection_marks(VOK_Draw_Area* area, int screen_x, int screen_y) {
    if (const VOK_Map* m = get_map())
        ::draw_selection_marks(*this, area, screen_x, screen_y, *m, object_draw_settings);
}

// Does nothing unless the object has both a sprite and instances, since the frame is kept by the
// instances.
void VOK_Static_Object::set_frame(int16_t frame) {
    if (sprite && sprite_instances_) sprite_instances_->set_frame(sprite, frame);
}

// Returns 0 without instances, the same frame the drawing and hit tests use for a bare sprite.
int VOK_Static_Object::get_frame() const {
    return sprite && sprite_instances_ ? sprite_instances_->get_frame(sprite) : 0;
}

bool VOK_Static_Object::get_sprite_bounds(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1) {
    return object_sprite_bounds(*this, x0, y0, x1, y1);
}

bool VOK_Static_Object::sprite_hit_test(int ox, int oy, int px, int py, int tolerance) {
    return ::sprite_hit_test(*this, ox, oy, px, py, tolerance);
}

bool VOK_Static_Object::sprite_box_overlaps(int ox, int oy, int x0, int y0, int x1, int y1) {
    return ::sprite_box_overlaps(*this, ox, oy, x0, y0, x1, y1);
}
