// The view's terrain pass: the tiles' visibility, the walk over the tiles that changed, their
// blended and shaded pictures, and the objects standing on them recorded into the draw list.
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

// Builds a little-endian value byte by byte, so the address needs no alignment and the host's byte
// order does not matter: bytes 10 01 00 00 (hex) give 0x110, which is 272.
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Neighbour offsets N0..N7 of blending and shading.
constexpr int ndc[8] = {-1, 1, 1, -1, 0, 1, 0, -1};
// Read in pairs with ndc: neighbour 0 is (column - 1, row - 1) and neighbour 4 is (column, row -
// 1). The blend mask's bit k and the shading's n[k] follow this order, so both tables must change
// together.
constexpr int ndr[8] = {-1, -1, 1, 1, -1, 0, 1, 0};

// Restores the drawing switches the pass changes, the process-wide ones and the view's, whatever way
// it leaves.
struct Draw_State_Guard {
    explicit Draw_State_Guard(VOK_Map_View& v)
        : view(v), fog(v.fog_shading), sx(v.scroll_origin_x), sy(v.scroll_origin_y) {}
    VOK_Map_View& view;
    // Copied while the guard is constructed, so the guard has to stand before the first change to
    // the switches. In terrain_pass it also covers the early return when the buffer cannot be
    // locked.
    VOK_Shape_Draw_Options saved = shape_draw_options;
    int32_t fog;
    int32_t sx, sy;
    ~Draw_State_Guard() {
        shape_draw_options = saved;
        view.fog_shading = fog;
        view.scroll_origin_x = sx;
        view.scroll_origin_y = sy;
        VOK_SLP_Renderer::set_default_dither_masks();
    }
};

} // namespace

// ---- visibility and tiles

int view::tile_visibility(int column, int row) const {
    // Answers 15 for in sight, 0 for unexplored and, for explored but out of sight, 128 with fog
    // of war or 15 without it. Sight is tested before exploration, so a cell with both bits gives
    // 15. A missing grid or player, or a cell outside the grid, counts as in sight.
    if (!map) return 0;
    const VOK_Unified_Visible_Map* u = map->unified_visible_map.get();
    const int explored = map->fog_of_war ? 128 : 15;
    if (!u || !player || column < 0 || row < 0 || column >= u->width || row >= u->height) return 15;
    const uint32_t cell = u->cells[size_t(row) * size_t(u->width) + size_t(column)];
    if (cell & player->visible_mask) return 15;
    if ((cell & player->explored_mask) || !player->visible_map || map->all_explored) return explored;
    return 0;
}

int view::get_edge_shape(int column, int row, int w, int h, uint32_t mask_bits, int black) const {
    const VOK_Unified_Visible_Map* u = map ? map->unified_visible_map.get() : nullptr;
    // Cells past the grid's far sides, and a missing grid, read as all bits set. Whatever mask is
    // tested, they match it, so the end of the map does not look like a border of sight or
    // exploration.
    return view_edge_shape(column, row, w, h, mask_bits, black, [u](int c, int r) -> uint32_t {
        return u && c < u->width && r < u->height ? u->cells[size_t(r) * size_t(u->width) + size_t(c)] : ~0u;
    });
}

int view::get_terrain_frame(int terrain, int slope, int column, int row) const {
    // Callers take -1 as "no frame" and draw nothing from it. The frame also depends on column and
    // row, so a caller that wants matching pictures has to pass the same position for both
    // terrains, as the blending does.
    if (!map || terrain < 0 || terrain >= map_terrain_count || slope < 0 || slope >= 19) return -1;
    const VOK_Terrain_Type& t = map->terrains[terrain];
    if (!map->terrain_has_picture(terrain)) return -1;
    const VOK_Frame_Entry& f = t.frames[slope];
    return view_terrain_frame(f.a, f.b, f.first_frame, t.view_bytes[0], t.view_bytes[1], column, row);
}

// ---- the terrain pass

void view::terrain_pass() {
    Draw_State_Guard guard(*this);
    update_flashes();
    VOK_Draw_Area* b = terrain_buffer_.get();
    VOK_Sprite_Draw_List* list = lists_[1].get();
    const int W = map->width, H = map->height;
    const int ox = image_origin_x + x, oy = image_origin_y + y;
    // Drawing code converts map pixels with these while the pass runs.
    shared_origin_x = ox;
    shared_origin_y = oy;
    scroll_origin_x = ox;
    scroll_origin_y = oy;
    shape_draw_options.image_origin_x = ox;
    shape_draw_options.image_origin_y = oy;
    draw_mode[0] = '\n';
    for (VOK_Terrain_Type& t : map->terrains)
        t.drawn_this_frame = 0;
    // lists_[1] is filled during this pass while lists_[0] still holds the last frame. The ground
    // comparison and mark_changes need both, so they are exchanged at the very end.
    list->reset();
    list->set_level_range(0, 40);
    draw_list = list;
    shape_draw_options.draw_list = list;
    // Deferred frames of the world's objects go through its services, which by default record them
    // in the list.
    shape_draw_options.deferred_sink = &world->get_services();
    tiles_drawn = 0;
    if (!b->lock("view::draw_view", 1)) return;
    // Two rows of the walk go one tile down the screen, hence twice tiles_down. The constants add
    // a margin around the panel, since a tile or object outside it may still reach into it.
    const int rows = 2 * tiles_down + 24 + (full_map_mode ? 12 : 0);
    const int per_row = tiles_across + 13;
    int c = first_column, r = first_row - 8;
    const bool fogged_world = map->fog_of_war != 0;
    const bool all_explored =
        map->all_explored || !player || !player->visible_map || !map->unified_visible_map;
    // First the walk decides: which tiles changed and where the image must be drawn again. Adjacent
    // tile pictures overlap by their edges (and slopes by more), so a changed tile's box is drawn
    // again by every tile that reaches into it, in walk order, just as a whole redraw draws it.
    walk_.clear();
    dirty_.clear();
    for (const Strip& st : strips_)
        if (st.on) dirty_.push_back(st);
    for (int m = 0; m < rows; ++m) {
        int col = c, row = r;
        if (m % 4 == 3 && options.poll) options.poll();
        for (int k = 0; k < per_row; ++k, ++col, ++row) {
            // Column and row grow together along a walk row. Once one passes the far side the rest
            // of the row is outside too, but a negative one may still grow into the map, so that
            // case goes on.
            if (col >= W || row >= H) break;
            if (col < 0 || row < 0) continue;
            VOK_Tile* tile = map->tile_at(col, row);
            Walk_Tile w{tile, col, row, tile->screen_x - ox, tile->screen_y - oy, tile_visibility(col, row),
                        0,    0,   0};
            // The state stays 0, so no tile picture is drawn, but ground-level objects may still
            // be recorded. Storing 0 makes the tile differ from its drawn visibility, and so count
            // as changed, once it is explored.
            if (w.vis == 0) {
                tile->drawn_visibility = 0;
                walk_.push_back(w);
                objects_step(tile, w.x, w.y, 0);
                continue;
            }
            const int slope = tile->slope_shape < 19 ? tile->slope_shape : 0;
            const int right = w.x + tile_width, bottom = w.y + map->tile_sizes[slope].height;
            // The test takes a tile with at least one pixel in the panel: one whose right edge
            // comes to exactly 0 is out. A tile that fails keeps state 0 and its stored values,
            // yet still goes through objects_step.
            if (w.x <= width - 1 && w.y <= height - 1 && right > 0 && bottom > 0) {
                if (const int shown = tile->drawn_terrain();
                    count_terrain && shown < map->terrain_count && shown < map_terrain_count)
                    ++map->terrains[shown].drawn_this_frame;
                w.visible_edges = w.vis == 15 && fogged_world && player
                                      ? get_edge_shape(col, row, W, H, player->visible_mask, 0)
                                      : 0;
                w.black_edges = all_explored ? 0 : get_edge_shape(col, row, W, H, player->explored_mask, 1);
                // Compares against what was last drawn, not against the last frame's map. A fogged
                // tile is compared by its black edges alone, because its visible edges are set to
                // 0 above.
                bool changed = !image_valid || w.vis != tile->drawn_visibility;
                if (!changed && w.vis == 15)
                    changed = w.visible_edges != tile->drawn_visible_edges ||
                              w.black_edges != tile->drawn_explored_edges;
                else if (!changed && w.vis == 128)
                    changed = w.black_edges != tile->drawn_explored_edges;
                // State 1 is on screen and unchanged, 2 is changed. State 1 tiles are still
                // offered to draw_view_tile, since a neighbour's box may overlap them.
                w.state = changed ? 2 : 1;
                if (changed && image_valid) dirty_.push_back(tile_box(w));
            }
            walk_.push_back(w);
            objects_step(tile, w.x, w.y, w.vis);
        }
        // Lowering the column and raising the row in turn shifts alternate rows by half a tile, so
        // no tile is visited twice. From (2,0) the rows start at (2,0), (1,0), (1,1), (0,1).
        if (m % 2 == 0)
            --c;
        else
            ++r;
    }
    // Ground-level objects are part of the terrain image: where one came, went or changed, the
    // terrain under it is drawn again.
    if (image_valid) mark_ground_changes();
    // What is drawn again starts black, as a whole redraw does.
    for (const Strip& d : dirty_)
        for (int rr = d.y1; rr <= d.y2; ++rr)
            std::memset(b->active_rows[rr] + d.x1, 0, size_t(d.x2 - d.x1 + 1));
    // Then it draws: tiles and the objects of every tile, in walk order.
    for (Walk_Tile& w : walk_)
        if (w.state) draw_view_tile(w);
    fog_shading = 0;
    shape_draw_options.deferred = 0;
    shape_draw_options.option_word = 0;

    // Box selection, placement outline and the obstruction markers come after the tiles.
    if (drag_kind == 2) {
        // Turns the drag into panel coordinates. Taking the smaller and larger value of each pair
        // lets the drag run in any direction, so a press at 50 dragged back to 10 gives the same
        // box as 10 to 50.
        const int x1 = std::min(drag_x, int(press_x)) - x, x2 = std::max(drag_x, int(press_x)) - x;
        const int y1 = std::min(drag_y, int(press_y)) - y, y2 = std::max(drag_y, int(press_y)) - y;
        const int16_t shadow[8] = {
            int16_t(x1 + 1), int16_t(y1 + 1), int16_t(x2 + 1), int16_t(y2 + 1), 0, 0, 0, 0};
        const int16_t box[8] = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), 0, 0, 0, 0};
        list->add_primitive(4, 20, shadow, 39, 0, -1);
        list->add_primitive(4, 20, box, 40, 255, -1);
    }
    if (options.mouse_mode == 1 || options.mouse_mode == 7 || options.mouse_mode == 8)
        draw_placement_outline();
    if (options.mouse_mode == 21) draw_wall_line_outline();
    add_obstruction_markers(*list);
    // Links the recorded nodes by level, so it has to follow the walk, the outlines and the
    // markers. A node added later must be put in its level by hand, as the children's boxes below
    // are.
    list->build_level_lists();

    // Ground-level objects become part of the terrain image of the tiles redrawn this frame.
    VOK_Span_List& A = *spans_[0];
    VOK_Span_List& B = *spans_[1];
    VOK_Span_List& C = *spans_[2];
    // record_tile_spans leaves both lists clipped to the last box it handled. Without the full
    // panel as clip again, ground objects elsewhere would be cut off.
    A.set_clip(0, 0, width - 1, height - 1);
    B.set_clip(0, 0, width - 1, height - 1);
    draw_ground_nodes();
    pointer_test();
    // A child that paints again (a text that changed) stands on the view's picture: the picture under
    // it is copied to the screen again first, so that nothing of what the child showed before remains.
    std::vector<Strip> under_children;
    for (panel* child : children)
        if (child && child->active && child->redraw_level) {
            const Strip u{true, std::max(child->x - x, 0), std::max(child->y - y, 0),
                          std::min(child->x + child->width - 1 - x, width - 1),
                          std::min(child->y + child->height - 1 - y, height - 1)};
            if (u.x1 <= u.x2 && u.y1 <= u.y2) under_children.push_back(u);
            const int16_t box[8] = {int16_t(std::max(child->x - x, 0)),
                                    int16_t(std::max(child->y - y, 0)),
                                    int16_t(std::max(child->x + child->width - 1 - x, 0)),
                                    int16_t(std::max(child->y + child->height - 1 - y, 0)),
                                    0,
                                    0,
                                    0,
                                    0};
            // The level lists are already built, so the node is linked into its level here.
            // add_primitive may give no node, and then there is nothing to link.
            if (VOK_Draw_Node* n = list->add_primitive(3, box[1], box, 30, 0, -1)) list->append_to_level(n);
        }

    // C: what changed on screen.
    C.set_clip(0, 0, width - 1, height - 1);
    if (image_valid) {
        C.set_union(A, B);
        // The boxes are added besides the tiles' spans because they were blackened first: a pixel
        // that no tile or object covered again has changed too and must reach the screen as black.
        for (const Strip& d : dirty_)
            for (int rr = std::max(d.y1, 0); rr <= std::min(d.y2, height - 1); ++rr)
                C.add_span(d.x1, d.x2, rr);
        for (const Strip& d : under_children)
            for (int rr = d.y1; rr <= d.y2; ++rr)
                C.add_span(d.x1, d.x2, rr);
        // Painted over by the parent since the last frame: the whole kept image goes to the screen.
        if (image_covered_)
            for (int rr = 0; rr < height; ++rr)
                C.add_span(0, width - 1, rr);
        list->mark_changes(*lists_[0], C);
    } else {
        // With no valid image there is nothing to compare with, so the whole panel is copied and
        // the last frame's list is emptied instead of being searched for changes.
        for (int rr = 0; rr < height; ++rr)
            C.add_span(0, width - 1, rr);
        lists_[0]->reset();
    }
    VOK_Draw_Area* area = target_area_;
    const RECT src{0, 0, width - 1, height - 1};
    PtrSpanCopy(b, area, x, y, &src, C.first_nodes.data());
    draw_upper_nodes();
    area->unlock("view::view_function_terrain");
    b->unlock("view::draw_view");
    // The list just filled becomes the last frame, against which the next pass compares; the older
    // one will be reset and filled again then.
    std::swap(lists_[0], lists_[1]);
    draw_list = lists_[0].get();
    image_covered_ = 0;
}

// Looks for ground nodes that have no equal in the other frame's list and adds their boxes to
// dirty_. It needs the walk to be finished, so that the new list is complete, and must run before
// dirty_ is blackened.
void view::mark_ground_changes() {
    VOK_Sprite_Draw_List& now = *lists_[1];
    VOK_Sprite_Draw_List& before = *lists_[0];
    auto box = [this](const VOK_Draw_Node& n) {
        const VOK_SLP_Frame f = read_slp_frame(n.frame_record);
        return Strip{true, std::max(n.x, 0), std::max(n.y, 0), std::min(n.x + f.width - 1, width - 1),
                     std::min(n.y + f.height - 1, height - 1)};
    };
    auto ground = [](const VOK_Draw_Node* n) { return n->kind == 0 && n->level <= 5 && n->frame_record; };
    auto unmatched = [&](VOK_Sprite_Draw_List& a, VOK_Sprite_Draw_List& b) {
        for (int row = 0; row < a.row_count(); ++row) {
            // Nodes are looked up by their row key, not by list index, since the two lists may
            // start at different first rows.
            const int key = row + a.first_row();
            for (const VOK_Draw_Node* n = a.row_head(key); n; n = n->next_in_row) {
                if (!ground(n)) continue;
                bool found = false;
                for (const VOK_Draw_Node* o = b.row_head(key); o && !found; o = o->next_in_row)
                    found = ground(o) && draw_nodes_equal(*n, *o);
                if (found) continue;
                const Strip d = box(*n);
                if (d.x1 <= d.x2 && d.y1 <= d.y2) dirty_.push_back(d);
            }
        }
    };
    // Both directions are needed: the first finds objects that came, the second those that went.
    // One that moved from x 100 to 120 is found by both, so its old and its new place are drawn
    // again.
    unmatched(now, before);
    unmatched(before, now);
}

view::Strip view::tile_box(const Walk_Tile& w) const {
    const int slope = w.tile->slope_shape < 19 ? w.tile->slope_shape : 0;
    const VOK_Tile_Template* t = terrain_data.tile_template(slope < terrain_slope_count ? slope : 0);
    // Takes the larger of the map's size and the template's, so that the box holds the tile
    // whichever source its picture comes from. Both ends are inclusive: at x -10 with a width of
    // 97 the box runs from 0 to 86.
    const int h = std::max<int>(map->tile_sizes[slope].height + 1, t ? t->height : 0);
    const int wd = std::max<int>(map->tile_sizes[slope].width + 1, t ? t->width : 0);
    return {true, std::max(w.x, 0), std::max(w.y, 0), std::min(w.x + wd - 1, width - 1),
            std::min(w.y + h - 1, height - 1)};
}

void view::draw_view_tile(const Walk_Tile& w) {
    VOK_Tile* tile = w.tile;
    if (w.state == 2) {
        tile->drawn_visible_edges = uint8_t(w.visible_edges);
        tile->drawn_explored_edges = uint8_t(w.black_edges);
    }
    bool normal = false, fog = false;
    if (!image_valid) {
        record_tile_spans(tile, w.x, w.y, w.vis, w.visible_edges, w.black_edges, nullptr, normal, fog);
    } else {
        // Drawn only inside the boxes of changed tiles and the strips a shift exposed.
        const Strip box = tile_box(w);
        bool any = false;
        // A tile may meet several boxes. The spans for each are recorded first and the tile is
        // drawn once afterwards; normal and fog then tell whether any of the boxes gave spans of
        // that kind.
        for (const Strip& d : dirty_) {
            if (box.x1 > d.x2 || box.y1 > d.y2 || box.x2 < d.x1 || box.y2 < d.y1) continue;
            bool n = false, f = false;
            record_tile_spans(tile, w.x, w.y, w.vis, w.visible_edges, w.black_edges, &d, n, f);
            normal = normal || n;
            fog = fog || f;
            any = true;
        }
        // Touching no box means that nothing of the tile is drawn, which is why tiles_drawn stays
        // 0 on a frame without changes.
        if (!any) return;
    }
    draw_tile(tile, tile_terrain(tile), w.x, w.y, w.column, w.row, w.vis, normal, fog);
}

int view::tile_terrain(const VOK_Tile* tile) const {
    const int t = tile->drawn_terrain() < map_terrain_count ? tile->drawn_terrain() : 0;
    const int sub = map->terrains[t].substitute;
    // The substitute is followed one step, not as a chain: if 5 is replaced by 2 and 2 by 1, a
    // tile of terrain 5 is drawn as 2.
    return sub >= 0 && sub < map_terrain_count ? sub : t;
}

void view::record_tile_spans(VOK_Tile* tile, int tx, int ty, int vis, int visible_edges, int black_edges,
                             const Strip* clip, bool& normal, bool& fog) {
    VOK_Span_List& A = *spans_[0];
    VOK_Span_List& B = *spans_[1];
    if (clip) {
        A.set_clip(clip->x1, clip->y1, clip->x2, clip->y2);
        B.set_clip(clip->x1, clip->y1, clip->x2, clip->y2);
    } else {
        A.set_clip(0, 0, width - 1, height - 1);
        B.set_clip(0, 0, width - 1, height - 1);
    }
    const int slope = tile->slope_shape < terrain_slope_count ? tile->slope_shape : 0;
    const uint8_t* n = nullptr;
    const uint8_t* f = nullptr;
    const uint8_t* k = nullptr;
    if (terrain_data.has_edges()) {
        // A fogged tile puts in the fog list the part that a visible tile without edges puts in
        // the normal list. A visible tile is split between both lists according to its visible
        // edges.
        if (vis == 128) {
            f = terrain_data.normal_part(slope, 0);
        } else {
            n = terrain_data.normal_part(slope, visible_edges);
            f = terrain_data.fog_part(slope, visible_edges);
        }
        if (black_edges > 0) k = terrain_data.black_part(slope, black_edges);
    } else {
        // Without the edge files the whole tile is drawn, plainly or as fog.
        (vis == 128 ? f : n) = plain_spans_[slope].data();
    }
    normal = n != nullptr;
    fog = f != nullptr;
    if (n) A.add_span_table(n, tx, ty);
    if (f) B.add_span_table(f, tx, ty);
    // Removal comes after both additions, so unexplored corners are taken out of whichever lists
    // received them and stay black.
    if (k) {
        if (n) A.remove_span_table(k, tx, ty);
        if (f) B.remove_span_table(k, tx, ty);
    }
}

// Copies a flat frame's pixels, packed row after row without padding, and only accepts frames
// whose rows are a single plain run. On false, out may already hold some rows and must not be
// used.
bool view::raw_flat_pixels(int terrain, int column, int row, uint8_t* out) const {
    const VOK_Tile_Template* t = terrain_data.tile_template(0);
    const int frame = get_terrain_frame(terrain, 0, column, row);
    if (!t || frame < 0) return false;
    const VOK_Shape* shape = map->terrains[terrain].shape;
    const uint8_t* rec = shape->frame_record(frame);
    if (!rec) return false;
    const VOK_SLP_Frame f = read_slp_frame(rec);
    if (f.width != t->width || f.height != t->height) return false;
    const uint8_t* image = shape->image_data();
    const size_t size = shape->get_image_size();
    if (uint64_t(f.command_table_offset) + 4ull * uint64_t(f.height) > size) return false;
    for (int r = 0; r < t->height; ++r) {
        const int n = t->row_pixels(r);
        const uint32_t at = rd32(image + f.command_table_offset + 4 * size_t(r));
        // Leaves room for the longer two-byte command, the n pixels and the closing byte before
        // any of them is read: a row of 97 pixels needs 100 bytes. The sum is made in 64 bits so
        // that a large offset cannot wrap.
        if (uint64_t(at) + 2 + uint64_t(n) + 1 > size) return false;
        const uint8_t* p = image + at;
        int count;
        // The count sits in the command's upper six bits: 0x14 means 5 pixels. The longer form
        // below takes its upper nibble as the high part, so 0x12 0x05 means 261.
        if ((p[0] & 3) == 0) {
            count = p[0] >> 2;
            ++p;
        } else if ((p[0] & 15) == 2) {
            count = (p[0] >> 4) * 256 + p[1];
            p += 2;
        } else {
            return false;
        }
        if (count != n || p[n] != 15) return false;
        std::memcpy(out, p, size_t(n));
        out += n;
    }
    return true;
}

// Builds the tile's own picture: blend the flat pixels, then shade them to the slope. False means
// that none was made, and draw_tile falls back to the terrain's shared frame; a flat tile without
// blending takes that way on purpose.
bool view::make_tile_image(VOK_Tile* tile, int terrain, int column, int row) {
    if (!geometry_matches_data()) return false;
    const int slope = tile->slope_shape < terrain_slope_count ? tile->slope_shape : 0;
    const VOK_Tile_Template* flat = terrain_data.tile_template(0);
    const VOK_Tile_Template* dest_t = terrain_data.tile_template(slope);
    if (!flat || !dest_t) return false;
    const bool blend = (tile->flags & tile_overlap_flag) != 0;
    if (!blend && slope == 0) return false;
    uint8_t* pixels = pixels_a_.data();
    if (!raw_flat_pixels(terrain, column, row, pixels)) {
        if (!logged_plain_) {
            std::fprintf(stderr, "view: terrain %d's frames are not plain rows; drawn without blending\n",
                         terrain);
            logged_plain_ = true;
        }
        return false;
    }
    if (blend) {
        const int p = map->terrains[terrain].blend_priority;
        int keys[8], key_count = 0;
        int nterrain[8];
        for (int k = 0; k < 8; ++k) {
            nterrain[k] = -1;
            const VOK_Tile* nt = map->tile_at(column + ndc[k], row + ndr[k]);
            if (!nt) continue;
            const int u = tile_terrain(nt);
            nterrain[k] = u;
            const int up = map->terrains[u].blend_priority;
            if (u == terrain || up < p) continue;
            // Sorts by priority first and terrain second, and gives the terrain back through the
            // low byte: priority 3 and terrain 7 make 775, and 775 & 255 is 7. This holds while
            // terrain numbers stay below 256.
            const int key = up * 256 + u;
            if (std::find(keys, keys + key_count, key) == keys + key_count) keys[key_count++] = key;
        }
        for (int i = 1; i < key_count; ++i) // at most eight keys, smallest first
            for (int j = i; j > 0 && keys[j - 1] > keys[j]; --j)
                std::swap(keys[j - 1], keys[j]);
        // Lower priorities are blended first, each result being the base for the next, so the
        // highest priority ends on top. The mask has a bit for each neighbour of this terrain:
        // neighbours 4 and 5 give 48.
        for (int i = 0; i < key_count; ++i) {
            const int u = keys[i] & 255;
            int mask = 0;
            for (int k = 0; k < 8; ++k)
                if (nterrain[k] == u) mask |= 1 << k;
            if (!raw_flat_pixels(u, column, row, pixels_b_.data())) continue;
            const int mode = view_blend_mode(map->terrains[terrain].blend_type, map->terrains[u].blend_type);
            view_blend_pixels(terrain_data, mode, mask, (column + row) % 4, pixels, pixels_b_.data(), rgb_,
                              pixels_c_.data());
            // The result becomes the next round's input. The pointer is taken again because after
            // the swap it may no longer point into pixels_a_.
            std::swap(pixels_a_, pixels_c_);
            pixels = pixels_a_.data();
        }
    }
    VOK_Shape* image = map->get_tile_image(tile);
    if (!image || !image->writable_image() ||
        image->get_image_size() < area_start_[slope] + size_t(dest_t->data_size))
        return false;
    // The slope's area starts at its own offset; the size check above makes sure that the whole
    // area fits before a byte is written.
    uint8_t* area = image->writable_image() + area_start_[slope];
    if (slope == 0) {
        view_write_rows(*flat, pixels, area);
        return true;
    }
    // Shading reads the flat tile as rows of commands.
    view_write_rows(*flat, pixels, scratch_area_.data());
    int n[8];
    for (int k = 0; k < 8; ++k) {
        const VOK_Tile* nt = map->tile_at(column + ndc[k], row + ndr[k]);
        n[k] = nt ? nt->slope_shape : -1;
    }
    const size_t first = flat->row_offsets[0];
    if (!view_shade_pixels(terrain_data, slope, options.detail, n, scratch_area_.data() + first,
                           scratch_area_.size() - first, rgb_, shade_table_, pixels_c_.data())) {
        // The tile must not keep an image into which no picture was written, or a later draw could
        // take it for a finished one.
        map->release_tile_image(tile);
        return false;
    }
    view_write_rows(*dest_t, pixels_c_.data(), area);
    return true;
}

bool view::draw_tile(VOK_Tile* tile, int terrain, int tx, int ty, int column, int row, int vis, bool normal,
                     bool fog) {
    ++tiles_drawn;
    tile->drawn_visibility = uint8_t(vis);
    tile->shown_visibility = uint8_t(vis);
    tile->highlight &= uint8_t(~0x40);
    if (!tile->image) make_tile_image(tile, terrain, column, row);
    uint8_t flags = tile->highlight;
    // Works on a local copy, so the tile's highlight is not changed. With a grid of 4, tile (8,3)
    // lies on a line and gets 0x20, while (5,2) has an odd sum and gets 0x81. Tiles with other
    // marks are left alone.
    if (options.in_editor && options.editor_grid >= 1 && (flags & ~0x20) == 0) {
        if (column % options.editor_grid == 0 || row % options.editor_grid == 0) flags |= 0x20;
        if (!(flags & 0xA0) && (column + row) % 2) flags = uint8_t(flags | 0x80 | 1);
    }
    const uint8_t* image = nullptr;
    size_t size = 0;
    const uint8_t* rec = nullptr;
    if (tile->image && tile->image->is_loaded()) {
        image = tile->image->image_data();
        size = tile->image->get_image_size();
        rec = tile->image->frame_record(0);
    } else {
        const int slope = tile->slope_shape < 19 ? tile->slope_shape : 0;
        const int frame = get_terrain_frame(terrain, slope, column, row);
        if (frame >= 0) {
            const VOK_Shape* s = map->terrains[terrain].shape;
            image = s->image_data();
            size = s->get_image_size();
            rec = s->frame_record(frame);
        }
    }
    if (image && rec) draw_tile_image(image, size, rec, tx, ty, flags, vis, normal, fog);
    // With no cache capacity the pointer is dropped right after drawing, so the picture is made
    // again at the next draw.
    if (map->image_cache.capacity == 0) tile->image = nullptr;
    return image && rec;
}

void view::draw_tile_image(const uint8_t* image, size_t size, const uint8_t* rec, int tx, int ty,
                           uint8_t flags, int vis, bool normal, bool fog) {
    namespace R = VOK_SLP_Renderer;
    const VOK_SLP_Frame f = read_slp_frame(rec);
    VOK_Draw_Area* b = terrain_buffer_.get();
    auto through = [&](VOK_Span_List& s, int draw_flags) {
        R::set_surface(b->active_rows, s.first_nodes.data(), s.last_nodes.data(), 0, 0, width - 1,
                       height - 1);
        R::draw_frame(image, size, tx, ty, f.width, f.height, f.command_table_offset, f.outline_table_offset,
                      draw_flags);
    };
    if (flags & 0x10) {
        R::set_dither_masks(0x00FF00FFu, 0x28002800u, 0xFF00FF00u, 0x00280028u);
        if (normal) through(*spans_[0], R::draw_dithered);
        if (fog) through(*spans_[1], R::draw_dithered);
    } else {
        uint32_t and_even = R::default_and_even, or_even = 0, and_odd = R::default_and_odd, or_odd = 0;
        if (flags & 0x20) {
            or_even = 0x56005600u;
            or_odd = 0x00560056u;
        }
        // Replaces the 0x20 pattern when both bits are set. The low four bits choose the value:
        // flags 0x81 give 0x14001400 for even and odd rows alike.
        if (flags & 0x80) or_even = or_odd = uint32_t(flags & 15) * 0x10001000u + 0x04000400u;
        R::set_dither_masks(and_even, or_even, and_odd, or_odd);
        // The masks take effect through the dithered drawing, so a marked tile's normal part has
        // to use it as well; an unmarked one is drawn plainly.
        const bool marked = (flags & 0xA0) != 0;
        if (fog) through(*spans_[1], R::draw_dithered);
        if (normal) through(*spans_[0], marked ? R::draw_dithered : 0);
        (void)vis;
    }
    R::set_default_dither_masks();
}

void view::objects_step(VOK_Tile* tile, int tx, int ty, int vis) {
    if (!tile->object_count) return;
    VOK_Sprite_Draw_List* list = lists_[1].get();
    shape_draw_options.deferred = 1;
    if (vis == 0) {
        // On an unexplored tile the range holds recording to the ground levels 0 to 5. It is
        // widened to 0 to 40 again below, or the next tile's taller objects would be lost.
        list->set_level_range(0, 5);
        shape_draw_options.option_word = 1;
        fog_shading = 1;
    } else if (vis == 128) {
        shape_draw_options.option_word = 1;
        fog_shading = 1;
    }
    // Adds the tile's elevation back to its y: at elevation 2 the objects are given a point two
    // half tile heights further down the screen.
    map->draw_tile_objects(tile, terrain_buffer_.get(), tx, ty + tile->elevation * half_tile_height, list,
                           vis, this);
    list->set_level_range(0, 40);
    shape_draw_options.option_word = 0;
    fog_shading = 0;
    shape_draw_options.deferred = 0;
}
