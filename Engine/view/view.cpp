/*
 * Keeps the map view's state and brings the last frame's picture into place before the terrain is
 * drawn. setup() loads the terrain data, set_rect() makes the buffers for the view's size, and
 * set_world() and set_player() choose what is shown. Each draw() then works out the origin from
 * the player's position and either shifts the kept picture and records the exposed strips, or
 * clears the terrain buffer, before terrain_pass() runs. The steps share image_valid:
 * set_redraw(2) clears it to have the next frame drawn whole, and draw() sets it once the pass is
 * over.
 */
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

view::view() {
    flashes = VOK_View_Flashes();
}

// The map pointer is borrowed from the world, so the world must outlive the view unless
// set_world(nullptr) was called first. The owner test leaves alone an image cache that another
// view has taken over.
view::~view() {
    if (map && map->image_cache.owner_view == this) map->free_image_cache();
    if (mouseptr* pointer = mouseptr::current()) {
        pointer->set_area_cursor_enabled(0);
        pointer->area_cursor_switch = 0;
    }
}

int view::setup(VOK_Draw_Area* area, panel* parent_panel, int px, int py, int w, int h, int fill, int count,
                const char*, const VOK_Terrain_Data::File_Reader& read) {
    std::string log;
    if (read)
        terrain_data.load(read, &log);
    else
        terrain_data.load_from_data_folder(&log);
    if (!log.empty()) std::fprintf(stderr, "view: %s\n", log.c_str());
    // The frames are built from the templates just read, so this has to follow the load.
    build_tile_frames();
    count_terrain = count;
    panel::setup(area, parent_panel, px, py, w, h, fill);
    return 1;
}

// The shade table is computed here once, from the inverse maps present at the time. Loading
// terrain data later does not refresh it, so the palette has to be set again after setup().
void view::set_palette(const uint8_t rgb[768]) {
    std::memcpy(rgb_, rgb, sizeof rgb_);
    has_palette_ = true;
    // Row l of the shade table: each colour through inverse map l (level 4 keeps it).
    for (int l = 0; l < 9; ++l)
        for (int c = 0; c < 256; ++c) {
            const uint8_t* icm = terrain_data.inverse_map(l);
            // Five bits per channel make the index into an inverse map: red 255, green 128, blue 0
            // gives 31 << 10 | 16 << 5 | 0 = 32256. Without a map the colour stands for itself.
            const uint32_t c15 = uint32_t(rgb[3 * c] >> 3) << 10 | uint32_t(rgb[3 * c + 1] >> 3) << 5 |
                                 uint32_t(rgb[3 * c + 2] >> 3);
            shade_table_[size_t(l) * 256 + size_t(c)] = icm ? icm[c15] : uint8_t(c);
        }
}

bool view::geometry_matches_data() const {
    return map && map->tile_width == 96 && map->tile_height == 48 && terrain_data.has_blend_data() &&
           has_palette_;
}

void view::build_tile_frames() {
    for (int s = 0; s < 17; ++s) {
        tile_frames[s] = VOK_SLP_Frame_Description();
        const VOK_Tile_Template* t = terrain_data.tile_template(s);
        if (!t) continue;
        // The row offsets of a template count from its command area. Adding the size of the
        // header, the frame record and 8 bytes per row makes them count from the start of the
        // whole image; a template of 49 rows has 392 bytes of row tables.
        area_start_[s] = uint32_t(SLP_HEADER_SIZE + SLP_FRAME_RECORD_SIZE + 8 * t->height);
        frame_outlines_[s] = t->outline;
        frame_offsets_[s].resize(size_t(t->height));
        for (int r = 0; r < t->height; ++r)
            frame_offsets_[s][size_t(r)] = area_start_[s] + t->row_offsets[size_t(r)];
        VOK_SLP_Frame_Description& d = tile_frames[s];
        d.width = t->width;
        d.height = t->height;
        d.hot_spot_x = t->hot_spot_x;
        d.hot_spot_y = t->hot_spot_y;
        d.data_size = t->data_size;
        // The description only points into the member vectors, so resizing or replacing one of
        // them means setting these pointers again.
        d.outline_entries = frame_outlines_[s].data();
        d.row_offsets = frame_offsets_[s].data();
    }
    if (const VOK_Tile_Template* flat = terrain_data.tile_template(0))
        scratch_area_.assign(size_t(flat->data_size), 0);
    pixels_a_.assign(terrain_tile_pixels * 2, 0);
    pixels_b_.assign(terrain_tile_pixels * 2, 0);
    pixels_c_.assign(terrain_tile_pixels * 2, 0);
}

void view::set_world(VOK_Game_World* w) {
    // The cache is released while map still points to the old map, so the old world must still
    // exist during this call.
    if (map && map->image_cache.owner_view == this) map->free_image_cache();
    world = w;
    map = w ? w->map.get() : nullptr;
    if (map) {
        map->compute_screen_positions();
        map->reset_tile_marks();
        map->init_image_cache(this);
        tile_width = map->tile_width;
        tile_height = map->tile_height;
        half_tile_width = map->half_tile_width;
        half_tile_height = map->half_tile_height;
        elevation_step = map->elevation_height;
        // Whole-tile spans for maps without edge data: the rectangle of each slope's picture.
        for (int s = 0; s < 17; ++s) {
            std::vector<uint8_t>& t = plain_spans_[s];
            t.clear();
            // Rows and widths are stored as bytes and 255 ends the table, so the last usable row
            // is 254. A picture 97 wide and 49 high gives (0, 0, 96) to (48, 0, 96), then (255,
            // 255, 255).
            const int h = std::min<int>(map->tile_sizes[s].height, 255),
                      wd = std::min<int>(map->tile_sizes[s].width, 255);
            for (int r = 0; r < h && r < 255; ++r)
                t.insert(t.end(), {uint8_t(r), 0, uint8_t(std::max(wd - 1, 0))});
            t.insert(t.end(), {255, 255, 255});
        }
    } else {
        tile_width = tile_height = half_tile_width = half_tile_height = elevation_step = 0;
    }
    // Nothing of the last frame may stay: its nodes and tiles belong to the old world.
    for (auto& l : lists_)
        if (l) l->reset();
    hit_count_ = 0;
    hover_id = no_hover;
    // A position no player is expected to have makes compute_origin() see a change, so the origin
    // is worked out anew even if the player has not moved.
    remembered_x = remembered_y = -9999.0f;
    compute_metrics();
    set_redraw(2);
}

void view::set_player(VOK_Player* p) {
    player = p;
    remembered_x = remembered_y = -9999.0f;
    set_redraw(2);
}

// The old area is invalidated before the new one, so tiles in both get the new area's value last.
// Four times -1 means no area. In mouse mode 21 no tiles are invalidated, but the area is still
// stored.
void view::set_selection_area(int c1, int r1, int c2, int r2) {
    if (options.mouse_mode != 21 && map) {
        if (!selection_area.none())
            map->invalidate_tiles(selection_area.column1, selection_area.row1, selection_area.column2,
                                  selection_area.row2, 0);
        if (!(c1 == -1 && r1 == -1 && c2 == -1 && r2 == -1)) map->invalidate_tiles(c1, r1, c2, r2, 16);
    }
    selection_area = {c1, r1, c2, r2};
    set_redraw(1);
}

int view::get_selection_area(int32_t* c1, int32_t* r1, int32_t* c2, int32_t* r2, int normalise) const {
    return selection_area.get(map ? map->width : 0, map ? map->height : 0, normalise != 0, *c1, *r1, *c2, *r2)
               ? 1
               : 0;
}

void view::flash_object(int32_t id, int32_t duration, int32_t kind, int32_t end_kind) {
    flashes.flash_object(id, duration, kind, end_kind, options.clock ? int32_t(options.clock()) : 0);
}

void view::update_flashes() {
    if (!flashes.in_use() || !world) return;
    flashes.update(
        options.clock ? int32_t(options.clock()) : 0,
        [this](int32_t id) { return world->get_object(id) != nullptr; },
        [this](int32_t id, int32_t kind, bool on) {
            // The flash bits live in the object's highlight kinds (bits 1..3 of its selection flags).
            if (VOK_Static_Object* o = world->get_object(id)) {
                // The mask keeps a flash away from the other selection flags: kind 0x12 yields
                // 0x02, so flags 0x01 become 0x03 when on and 0x01 again when off.
                const uint8_t bits = uint8_t(kind & 0x0E);
                o->select_flags = on ? uint8_t(o->select_flags | bits) : uint8_t(o->select_flags & ~bits);
            }
        });
}

void view::set_full_map_mode(int flag) {
    full_map_mode = flag;
    if (flag && !full_map_buffer_ && render_area) {
        full_map_buffer_ = std::make_unique<VOK_Draw_Area>("Full Map Buffer", 1);
        full_map_buffer_->init(render_area->system, render_area->width, render_area->height, 0, 0);
    }
    set_redraw(2);
}

void view::end_full_map_mode() {
    full_map_buffer_.reset();
    full_map_mode = 0;
    set_redraw(2);
}

void view::get_tile_counts(int* across, int* down) const {
    *across = tiles_across;
    *down = tiles_down;
}

// Full map mode without a buffer, as when there was no render area to size it by, falls back to
// the render area. The result can be null, which draw() tests.
VOK_Draw_Area* view::get_draw_area() {
    return full_map_mode && full_map_buffer_ ? full_map_buffer_.get() : render_area;
}

// ---- panel operations

void view::compute_metrics() {
    // The test also guards the divisions, since set_world(nullptr) leaves the tile sizes at 0. A
    // view of 1024 by 768 at (0, 0) with tiles of 96 by 48 holds 10 across and 16 down, with its
    // centre tile at (464, 360). compute_origin() later replaces the centre values.
    if (width > 0 && height > 0 && tile_width > 0 && tile_height > 0) {
        tiles_across = int16_t(width / tile_width);
        tiles_down = int16_t(height / tile_height);
        centre_x = int16_t(width / 2 - half_tile_width + x);
        centre_y = int16_t(height / 2 - half_tile_height + y);
    } else {
        tiles_across = tiles_down = centre_x = centre_y = 0;
    }
    centre_shift_x = centre_shift_y = 0;
}

void view::set_rect(int px, int py, int w, int h) {
    panel::set_rect(px, py, w, h);
    compute_metrics();
    if (w > 0 && h > 0 && render_area) {
        if (!terrain_buffer_) terrain_buffer_ = std::make_unique<VOK_Draw_Area>("Terrain Buffer", 1);
        // The surface is made again only when its size changes, but the ring, lists and span lists
        // start afresh on each call; the set_redraw(2) below then keeps the next draw from using
        // the old picture.
        if (terrain_buffer_->width != w || terrain_buffer_->height != h || !terrain_buffer_->surface)
            terrain_buffer_->init(render_area->system, w, h, 1, 0);
        ring_origin_x = ring_row = 0;
        for (auto& l : lists_) {
            // The range -200 to h + 249 holds h + 450 values, the count passed before it: a view
            // 600 high covers -200 to 849.
            l = std::make_unique<VOK_Sprite_Draw_List>(2 * (h + 450), h + 450, -200, h + 249, 40);
            l->set_clip(0, 0, w - 1, h - 1);
        }
        for (auto& s : spans_)
            s = std::make_unique<VOK_Span_List>(w, h);
        pixel_width = w;
        pixel_height = h;
    }
    // The pointer learns the view's rectangle. Its area cursor is not switched on: the pointer has no
    // drawing of that cursor, and an active one would stop it following the mouse over the view.
    if (mouseptr* pointer = mouseptr::current()) pointer->set_area_rect(px, py, px + w, py + h);
    remembered_x = remembered_y = -9999.0f;
    set_redraw(2);
}

void view::set_redraw(int level) {
    panel::set_redraw(level);
    // Level 1 keeps the picture, so the next draw can still build on it; level 2 gives it up.
    if (level == 2) image_valid = 0;
}

void view::set_focus(int flag) {
    panel::set_focus(flag);
    // The pointer's second area-cursor switch follows the focus; the pointer test asks it (help mode
    // clears it while it lasts).
    if (mouseptr* pointer = mouseptr::current()) pointer->area_cursor_switch = has_focus() ? 1 : 0;
}

int view::get_rollover_help(int px, int py, int* object_index, int* extra_value, int*, int* string_id,
                            char* text, int size) {
    // Outside the view the outputs stay untouched. Inside, the answer is 1 even when there is no
    // help, which a string id of -1 tells.
    if (!is_inside(px, py)) return 0;
    if (hover_help) {
        *object_index = hover_id;
        *extra_value = hover_help;
        *string_id = hover_help;
    } else {
        *object_index = 0;
        *extra_value = 0;
        *string_id = -1;
    }
    if (text && size > 0) text[0] = 0;
    return 1;
}

// ---- origin, shift and ring

bool view::compute_origin() {
    // False means the origin stands as it was, either because nothing moved or because there is no
    // player or map; draw() then keeps its image origin.
    if (!player || !map) return false;
    const float vx = player->view_x, vy = player->view_y;
    if (vx == remembered_x && vy == remembered_y) return false;
    remembered_x = vx;
    remembered_y = vy;
    VOK_View_Geometry g;
    g.width = width;
    g.height = height;
    g.left = x;
    g.top = y;
    g.tile_width = tile_width;
    g.tile_height = tile_height;
    g.elevation_step = elevation_step;
    const int cc = static_cast<int>(vx), cr = static_cast<int>(vy);
    // Beyond the map there is no tile to ask, so the position is taken from a flat grid: column
    // 10, row 4 with half sizes 48 and 24 gives (672, -144).
    int tx = (cc + cr) * half_tile_width, ty = (cr - cc) * half_tile_height, e = 0;
    if (const VOK_Tile* t = map->tile_at(cc, cr)) {
        tx = t->screen_x;
        ty = t->screen_y;
        e = t->elevation;
    }
    const VOK_View_Origin o = view_origin(g, vx, vy, tx, ty, e);
    centre_column = int16_t(o.centre_column);
    centre_row = int16_t(o.centre_row);
    centre_x = int16_t(o.centre_x);
    centre_y = int16_t(o.centre_y);
    centre_shift_x = int16_t(o.centre_shift_x);
    centre_shift_y = int16_t(o.centre_shift_y);
    first_column = int16_t(o.first_column);
    first_row = int16_t(o.first_row);
    walk_x = int16_t(o.walk_x);
    walk_y = int16_t(o.walk_y);
    // This is the origin the position asks for. The image origin may lag behind it, because draw()
    // advances that only by the shift it really makes.
    exact_x_ = o.origin_x;
    exact_y_ = o.origin_y;
    return true;
}

// Scrolls the buffer by moving where its rows start instead of moving all pixels. The start column
// must stay within 0 to P - 1, and only one wrap is undone, so dx may be at most P in size.
bool view::rotate_ring(int dx, int dy) {
    VOK_Draw_Area* b = terrain_buffer_.get();
    const int H = b->height;
    const int P = b->pitch > 0 ? b->pitch : b->width;
    int q = ring_origin_x + dx;
    const int p = ring_origin_x;
    if (q >= P || q < 0) {
        // The row that crosses the buffer's end keeps its tail past the last row; a wrap moves that
        // tail to or from the start of the first row.
        const bool locked = b->lock(q >= P ? "view::draw" : "view::draw2", 1) != nullptr;
        if (!locked || b->row_allocation.empty()) {
            // The pixels at the wrap were not moved, so the buffer's content no longer fits. The
            // caller clears image_valid on false, and draw() then resets the ring and clears the
            // buffer.
            ring_origin_x = ((q % P) + P) % P;
            ++wrap_failures;
            return false;
        }
        uint8_t* base = b->row_allocation[0];
        uint8_t* past_end = base + size_t(H) * size_t(P);
        // The row that crosses the buffer's end keeps its last (x + width - pitch) bytes past the last
        // row, where the first row's first bytes would be: those move as the crossing grows or shrinks.
        const int W = b->width;
        if (q >= P) {
            // Taking P off the column and adding one to the row names the same address: with P =
            // 800, row 5 and column 804 is row 6 and column 4.
            q -= P;
            // With W = P = 800, going from column 796 to 4 moves bytes 4 to 795 from past the last
            // row back to the start of the buffer. The branch below does the reverse.
            const int from = std::max(q + W - P, 0), to = std::max(p + W - P, 0);
            if (to > from) std::memmove(base + from, past_end + from, size_t(to - from));
            ring_row = (ring_row + 1) % H;
            b->unlock("view::draw");
        } else {
            q += P;
            const int from = std::max(p + W - P, 0), to = std::max(q + W - P, 0);
            if (to > from) std::memmove(past_end + from, base + from, size_t(to - from));
            ring_row = (ring_row - 1 + H) % H;
            b->unlock("view::draw3");
        }
    }
    ring_origin_x = q;
    // The second modulo brings negative results back into range: row 2 with dy = -8 and H = 600
    // gives -6, then 594.
    ring_row = ((ring_row + dy) % H + H) % H;
    b->set_row_origin(ring_origin_x, ring_row);
    return true;
}

void view::shift_image(int dx, int dy) {
    const int w = width, h = height;
    VOK_Draw_Area* area = get_draw_area();
    // The picture on the render area moves by (-dx, -dy).
    if (area && std::abs(dx) < w && std::abs(dy) < h) {
        // Only the part that stays visible is copied. With w = 800 and dx = 8, columns 8 to 799 go
        // to 0 to 791; with dx = -8, columns 0 to 791 go to 8 to 799.
        RECT s{x + std::max(dx, 0), y + std::max(dy, 0), x + w - 1 + std::min(dx, 0),
               y + h - 1 + std::min(dy, 0)};
        RECT d{s.left - dx, s.top - dy, s.right - dx, s.bottom - dy};
        OverlayMemCopy(area, &s, &d, dx, dy, 0, 0);
    }
    // The last frame's nodes follow it, so change tracking compares like with like.
    lists_[0]->scroll(dx, dy);
    // The terrain buffer's rows rotate.
    if (!rotate_ring(dx, dy)) {
        image_valid = 0;
        return;
    }
    // The exposed strips are cleared and recorded.
    int n = 0;
    // The column strip leaves out the rows of the strip for dy, so the two never overlap. At 800
    // by 600 with dx = 8 and dy = -16 they are columns 792 to 799 in rows 16 to 599, and rows 0 to
    // 15 in full width.
    if (dx) {
        const int x1 = dx > 0 ? w - dx : 0, x2 = dx > 0 ? w - 1 : -dx - 1;
        const int y1 = dy < 0 ? -dy : 0, y2 = dy > 0 ? h - 1 - dy : h - 1;
        if (y1 <= y2) strips_[n++] = {true, x1, y1, x2, y2};
    }
    if (dy) {
        const int y1 = dy > 0 ? h - dy : 0, y2 = dy > 0 ? h - 1 : -dy - 1;
        strips_[n++] = {true, 0, y1, w - 1, y2};
    }
    VOK_Draw_Area* b = terrain_buffer_.get();
    // The rows are addressed after the rotation, so the strips are in view pixels of the new
    // picture.
    if (b->lock("view::draw", 1)) {
        for (int k = 0; k < n; ++k)
            for (int r = strips_[k].y1; r <= strips_[k].y2; ++r)
                std::memset(b->active_rows[r] + strips_[k].x1, 0, size_t(strips_[k].x2 - strips_[k].x1 + 1));
        b->unlock("view::draw");
    }
}

void view::check_freed_shapes() {
    // Sprite ageing freed shapes: last frame's nodes may point into them, so that list goes and
    // the next frame is drawn whole.
    if (VOK_Sprite::shapes_freed != freed_shapes_seen_) {
        freed_shapes_seen_ = VOK_Sprite::shapes_freed;
        if (lists_[0]) lists_[0]->reset();
        image_valid = 0;
    }
}

void view::draw() {
    // This comes before the shift, which scrolls last frame's nodes.
    check_freed_shapes();
    VOK_Draw_Area* area = get_draw_area();
    if (!area || width <= 0 || height <= 0) return;
    if (!world || !map || map->tiles.empty() || !terrain_buffer_ || !terrain_buffer_->surface) {
        RECT r{x, y, x + width - 1, y + height - 1};
        area->clear(&r, fill_color);
        return;
    }
    for (auto& s : spans_)
        s->reset();
    // Strips describe one frame's shift only; left on, they would mark areas as exposed again.
    strips_[0].on = strips_[1].on = false;
    const int old_x = image_origin_x, old_y = image_origin_y;
    if (compute_origin()) {
        int sx = 0, sy = 0;
        // Without a valid picture, or when no usable shift is found, the image origin jumps
        // straight to the exact one and the whole view is drawn.
        if (image_valid && view_image_shift(exact_x_ - old_x, exact_y_ - old_y, width, height, sx, sy)) {
            image_origin_x = old_x + sx;
            image_origin_y = old_y + sy;
            if (sx || sy) shift_image(sx, sy);
        } else {
            image_valid = 0;
            image_origin_x = exact_x_;
            image_origin_y = exact_y_;
        }
    }
    scroll_x = image_origin_x + x;
    scroll_y = image_origin_y + y;
    if (options.mouse_mode == 9 || options.mouse_mode == 10 || options.mouse_mode == 19 ||
        options.mouse_mode == 22 || options.mouse_mode == 124)
        set_brush_outline();
    // Tested after the shift, because a failed ring rotation clears image_valid too.
    if (!image_valid) {
        ring_origin_x = ring_row = 0;
        terrain_buffer_->set_row_origin(0, 0);
        if (terrain_buffer_->lock("view::draw", 1)) {
            for (int r = 0; r < height; ++r)
                std::memset(terrain_buffer_->active_rows[r], 0, size_t(width));
            terrain_buffer_->unlock("view::draw");
        }
    }
    // The target is set only while the pass runs, so nothing may rely on it between frames.
    target_area_ = area;
    terrain_pass();
    target_area_ = nullptr;
    image_valid = 1;
    redraw_level = 0;
}
