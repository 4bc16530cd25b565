// The view's draw list played out: the ground nodes, the nodes above them, and the outline markers
// of the obstruction grids.
#include "Engine/view/view.h"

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

namespace {

// A view coordinate held in a draw node's 16-bit point (one beyond is held at the edge).
int16_t clamp16(int v) {
    // Without the clamp a far point would wrap to the other side: 40000 would turn into -25536,
    // whereas here it becomes 32767.
    return int16_t(std::clamp(v, -32768, 32767));
}

} // namespace

// Kind 0 is a shape drawn through the renderer; the other kinds are lines and fills. A masked call
// draws a shape as an outline against the mask spans set beforehand. Renderer settings outlast the
// call, so the order of setting and drawing matters.
void view::draw_node(const VOK_Draw_Node& n, bool masked) {
    namespace R = VOK_SLP_Renderer;
    if (n.kind == 0) {
        if (!n.shape_data || !n.image_size || !n.frame_record) return;
        const VOK_SLP_Frame f = read_slp_frame(n.frame_record);
        R::set_player_colour(n.player_colour);
        // A node without a table keeps whichever one was set last.
        if (n.colour_table) R::set_shadow_table(n.colour_table);
        int flags = (n.flags & 2) ? R::draw_mirrored : 0;
        if (n.flags & 1) flags |= R::draw_dithered;
        // Bits 4 and 8 each bring their own dither masks and switch dithering on, even if bit 1 is
        // clear. Bit 4 wins if both are set.
        if (n.flags & 4) {
            R::set_dither_masks(0x00FFFFFFu, 0, 0xFFFF00FFu, 0);
            flags |= R::draw_dithered;
        } else if (n.flags & 8) {
            // The colour sits in bits 4 to 11: flags of 553 give 553 >> 4 = 34. Multiplying by
            // 0x10001 puts it in bytes 0 and 2, and the further 256 moves it to bytes 1 and 3,
            // which are the bytes each mask leaves zero.
            const uint32_t c = uint32_t(n.flags >> 4) & 255;
            R::set_dither_masks(0xFF00FF00u, c * 0x10001u, 0x00FF00FFu, c * 0x10001u * 256u);
            flags |= R::draw_dithered;
        }
        if (masked) {
            R::set_outline_colours(n.outline_colour, n.highlight_colour);
            R::set_outline_flags(1, n.highlight_colour != 0);
            // Only mirroring is passed on, so a dithered node still gets an undithered outline.
            R::draw_frame_masked(n.shape_data, n.image_size, n.x, n.y, f.width, f.height,
                                 f.command_table_offset, f.outline_table_offset, flags & R::draw_mirrored);
        } else {
            R::set_outline_colours(n.highlight_colour, n.highlight_colour);
            R::set_outline_flags(n.highlight_colour != 0, n.highlight_colour != 0);
            // A form prepared by the source shape is preferred; the frame's raw commands are the
            // fallback if there is no shape or it has no form.
            const VOK_Shape_Draw_Form* form =
                n.source_shape ? n.source_shape->get_draw_form(n.source_frame) : nullptr;
            if (form)
                R::draw_form(*form, n.x, n.y, flags);
            else
                R::draw_frame(n.shape_data, n.image_size, n.x, n.y, f.width, f.height, f.command_table_offset,
                              f.outline_table_offset, flags);
        }
        // 12 covers bits 4 and 8. The masks belong to the renderer, so the next plainly dithered
        // node would otherwise be drawn with this node's pattern.
        if (n.flags & 12) R::set_default_dither_masks();
        return;
    }
    VOK_Draw_Area* a = target_area_;
    // For the kinds below, flags holds the colour rather than option bits.
    const int c = n.flags;
    const int16_t* p = n.points;
    auto line = [&](int x1, int y1, int x2, int y2) { a->draw_span_line(x1, y1, x2, y2, c); };
    switch (n.kind) {
    case 1:
        line(p[0], p[1], p[2], p[3]);
        line(p[2], p[3], p[4], p[5]);
        line(p[4], p[5], p[6], p[7]);
        line(p[6], p[7], p[0], p[1]);
        break;
    case 2:
    case 9:
        // Fills a bar in two parts, row by row: p[0] to p[4] in the node's colour and p[6] to p[2]
        // in colour 36. p[5] and p[7] tell whether each part is there.
        for (int yy = p[1]; yy <= p[3]; ++yy) {
            if (p[5]) R::fill_span(p[0], p[4], yy, c);
            if (p[7]) R::fill_span(p[6], p[2], yy, 36);
        }
        break;
    case 4:
        line(p[0], p[1], p[2], p[1]);
        line(p[2], p[1], p[2], p[3]);
        line(p[2], p[3], p[0], p[3]);
        line(p[0], p[3], p[0], p[1]);
        break;
    case 5:
        line(p[0], p[1], p[2], p[3]);
        break;
    case 6: {
        int16_t q[16];
        // Eight points do not fit in the points array, so the first four pairs come from it and
        // the other four from extra, 16 bytes each. The modulo joins the last point to the first.
        std::memcpy(q, p, 16);
        std::memcpy(q + 8, n.extra, 16);
        for (int i = 0; i < 8; ++i)
            line(q[2 * i], q[2 * i + 1], q[2 * ((i + 1) % 8)], q[2 * ((i + 1) % 8) + 1]);
        break;
    }
    // Here points holds the x values and extra the y values, unlike the pairs of kind 6. Kind 7
    // stays open and kind 8 gets a closing line.
    case 7:
    case 8: {
        // Point n is the last one read, and there are eight.
        const int last = std::min<int>(n.point_count, 7);
        for (int i = 0; i < last; ++i)
            line(p[i], n.extra[i], p[i + 1], n.extra[i + 1]);
        if (n.kind == 8) line(p[last], n.extra[last], p[0], n.extra[0]);
        break;
    }
    default:
        break;
    }
}

// Draws the shapes of levels 0 to 5 into the terrain buffer twice, once undithered against the
// first span list and once dithered against the second. Nodes of other kinds are passed over.
void view::draw_ground_nodes() {
    namespace R = VOK_SLP_Renderer;
    VOK_Draw_Area* b = terrain_buffer_.get();
    VOK_Sprite_Draw_List* list = lists_[1].get();
    for (int pass = 0; pass < 2; ++pass) {
        VOK_Span_List& s = *spans_[pass];
        R::set_surface(b->active_rows, s.first_nodes.data(), s.last_nodes.data(), 0, 0, width - 1,
                       height - 1);
        for (int l = 0; l <= 5; ++l)
            for (VOK_Draw_Node* n = list->level_head(l); n; n = n->next_in_level) {
                if (n->kind != 0) continue;
                // The flag is changed on a copy, since the list's own nodes are read again by the
                // second pass and must keep their flags.
                VOK_Draw_Node copy = *n;
                copy.flags = pass == 0 ? (copy.flags & ~1) : (copy.flags | 1);
                draw_node(copy, false);
            }
    }
}

// Draws levels 6 to 40 straight onto the target area, lowest level first, so higher levels cover
// lower ones.
void view::draw_upper_nodes() {
    namespace R = VOK_SLP_Renderer;
    VOK_Draw_Area* area = target_area_;
    VOK_Span_List& C = *spans_[2];
    if (!area->lock("view::view_function_terrain", 1)) return;
    // The drawable size is cut to what the target area still has below and to the right of the
    // view's corner.
    const int rows = std::min<int>(height, area->height - y);
    const int right = std::min<int>(width, area->width - x) - 1;
    if (rows <= 0 || right < 0 || x < 0 || y < 0) return;
    // Each row pointer is shifted so that nodes can keep panel coordinates: with a corner at (10,
    // 20), panel row 3 starts at column 10 of area row 23. Rows past the area stay null and lie
    // outside the limits given to set_surface.
    copy_rows_.assign(size_t(height), nullptr);
    for (int r = 0; r < rows; ++r)
        copy_rows_[size_t(r)] = area->active_rows[y + r] + x;
    R::set_surface(copy_rows_.data(), C.first_nodes.data(), C.last_nodes.data(), 0, 0, right, rows - 1);
    const VOK_Sprite_Draw_List* list = lists_[1].get();
    const std::vector<VOK_Draw_Node*>& candidates = list->outline_candidates();
    for (int l = 6; l <= 40; ++l)
        for (const VOK_Draw_Node* n = list->level_head(l); n; n = n->next_in_level) {
            draw_node(*n, false);
            if (n->kind != 0 || !n->occluder_shape) continue;
            // Units behind an occluder show their outline over it.
            const VOK_Shape_Outline* outline = n->occluder_shape->get_outline(n->occluder_frame);
            if (!outline) continue;
            // The mask must be in place before the candidates are drawn, because the masked path
            // of draw_node takes no occluder. A candidate needs a level no higher than the
            // occluder's and an anchor row no smaller.
            R::set_mask_spans(outline, n->x, n->y);
            for (const VOK_Draw_Node* c : candidates)
                if (c != n && c->points[5] >= n->points[5] && c->level <= n->level) draw_node(*c, true);
        }
    // draw_node leaves the outline flags of its last node set; clearing them stops later drawing
    // from picking up an outline.
    R::set_outline_flags(0, 0);
}

// Adds the debug lines of both obstruction grids to the list as line nodes. A grid that does not
// exist is skipped, but the map itself must be there.
void view::add_obstruction_markers(VOK_Sprite_Draw_List& list) const {
    const VOK_Obstruction_Grid* grids[2] = {map->obstruction_grid.get(), map->second_obstruction_grid.get()};
    for (const VOK_Obstruction_Grid* g : grids) {
        if (!g) continue;
        for (int k = 0; k < VOK_Obstruction_Grid::debug_list_count; ++k) {
            const VOK_Debug_Line* lines = g->debug_lines(k);
            const int32_t* colours = g->debug_colours(k);
            const int n = g->debug_line_count(k);
            // A list lacking its lines or its colours is passed over whole, as the two arrays are
            // read with the same index.
            for (int i = 0; i < n && lines && colours; ++i) {
                const VOK_Debug_Line& l = lines[i];
                // Moves the line from map pixels to view pixels.
                const int x0 = l.x0 - image_origin_x, y0 = l.y0 - image_origin_y;
                const int x1 = l.x1 - image_origin_x, y1 = l.y1 - image_origin_y;
                // draw_node reads just the first four values for kind 5, so the rest are zero. The
                // sort row uses the midpoint of the unclamped ends.
                const int16_t points[8] = {clamp16(x0), clamp16(y0), clamp16(x1), clamp16(y1), 0, 0, 0, 0};
                list.add_primitive(5, (y0 + y1) / 2, points, 11, colours[i], -1);
            }
        }
    }
}
