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

int32_t view::shared_origin_x = 0;
int32_t view::shared_origin_y = 0;
VOK_View_Last_Target view::last_target;

namespace {

uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A view coordinate held in a draw node's 16-bit point (one beyond is held at the edge).
int16_t clamp16(int v) {
    return int16_t(std::clamp(v, -32768, 32767));
}

// Neighbour offsets N0..N7 of blending and shading.
constexpr int ndc[8] = {-1, 1, 1, -1, 0, 1, 0, -1};
constexpr int ndr[8] = {-1, -1, 1, 1, -1, 0, 1, 0};

// Restores the process-wide drawing switches the pass changes, whatever way it leaves.
struct Draw_State_Guard {
    VOK_Shape_Draw_Options saved = shape_draw_options;
    int32_t fog = VOK_Map_View::fog_shading;
    int32_t sx = VOK_Map_View::scroll_origin_x, sy = VOK_Map_View::scroll_origin_y;
    VOK_Deferred_Shape_Hook hook = sprite_draw_list_add_shape;
    ~Draw_State_Guard() {
        shape_draw_options = saved;
        VOK_Map_View::fog_shading = fog;
        VOK_Map_View::scroll_origin_x = sx;
        VOK_Map_View::scroll_origin_y = sy;
        sprite_draw_list_add_shape = hook;
        VOK_SLP_Renderer::set_default_dither_masks();
    }
};

} // namespace

view::view() {
    flashes = VOK_View_Flashes();
}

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
    build_tile_frames();
    count_terrain = count;
    panel::setup(area, parent_panel, px, py, w, h, fill);
    return 1;
}

void view::set_palette(const uint8_t rgb[768]) {
    std::memcpy(rgb_, rgb, sizeof rgb_);
    has_palette_ = true;
    // Row l of the shade table: each colour through inverse map l (level 4 keeps it).
    for (int l = 0; l < 9; ++l)
        for (int c = 0; c < 256; ++c) {
            const uint8_t* icm = terrain_data.inverse_map(l);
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
    remembered_x = remembered_y = -9999.0f;
    compute_metrics();
    set_redraw(2);
}

void view::set_player(VOK_Player* p) {
    player = p;
    remembered_x = remembered_y = -9999.0f;
    set_redraw(2);
}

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

VOK_Draw_Area* view::get_draw_area() {
    return full_map_mode && full_map_buffer_ ? full_map_buffer_.get() : render_area;
}

// ---- panel operations

void view::compute_metrics() {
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
        if (terrain_buffer_->width != w || terrain_buffer_->height != h || !terrain_buffer_->surface)
            terrain_buffer_->init(render_area->system, w, h, 1, 0);
        ring_origin_x = ring_row = 0;
        for (auto& l : lists_) {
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
    exact_x_ = o.origin_x;
    exact_y_ = o.origin_y;
    return true;
}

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
            q -= P;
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
    ring_row = ((ring_row + dy) % H + H) % H;
    b->set_row_origin(ring_origin_x, ring_row);
    return true;
}

void view::shift_image(int dx, int dy) {
    const int w = width, h = height;
    VOK_Draw_Area* area = get_draw_area();
    // The picture on the render area moves by (-dx, -dy).
    if (area && std::abs(dx) < w && std::abs(dy) < h) {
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
    strips_[0].on = strips_[1].on = false;
    const int old_x = image_origin_x, old_y = image_origin_y;
    if (compute_origin()) {
        int sx = 0, sy = 0;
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
        options.mouse_mode == 22)
        set_brush_outline();
    if (!image_valid) {
        ring_origin_x = ring_row = 0;
        terrain_buffer_->set_row_origin(0, 0);
        if (terrain_buffer_->lock("view::draw", 1)) {
            for (int r = 0; r < height; ++r)
                std::memset(terrain_buffer_->active_rows[r], 0, size_t(width));
            terrain_buffer_->unlock("view::draw");
        }
    }
    target_area_ = area;
    terrain_pass();
    target_area_ = nullptr;
    image_valid = 1;
    redraw_level = 0;
}

// ---- visibility and tiles

int view::tile_visibility(int column, int row) const {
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
    return view_edge_shape(column, row, w, h, mask_bits, black, [u](int c, int r) -> uint32_t {
        return u && c < u->width && r < u->height ? u->cells[size_t(r) * size_t(u->width) + size_t(c)] : ~0u;
    });
}

int view::get_terrain_frame(int terrain, int slope, int column, int row) const {
    if (!map || terrain < 0 || terrain >= map_terrain_count || slope < 0 || slope >= 19) return -1;
    const VOK_Terrain_Type& t = map->terrains[terrain];
    if (!t.shape || !t.shape->is_loaded()) return -1;
    const VOK_Frame_Entry& f = t.frames[slope];
    return view_terrain_frame(f.a, f.b, f.first_frame, t.view_bytes[0], t.view_bytes[1], column, row);
}

// ---- the terrain pass

void view::terrain_pass() {
    Draw_State_Guard guard;
    update_flashes();
    VOK_Draw_Area* b = terrain_buffer_.get();
    VOK_Sprite_Draw_List* list = lists_[1].get();
    const int W = map->width, H = map->height;
    const int ox = image_origin_x + x, oy = image_origin_y + y;
    // Drawing code converts map pixels with these while the pass runs.
    shared_origin_x = ox;
    shared_origin_y = oy;
    VOK_Map_View::scroll_origin_x = ox;
    VOK_Map_View::scroll_origin_y = oy;
    shape_draw_options.image_origin_x = ox;
    shape_draw_options.image_origin_y = oy;
    draw_mode[0] = '\n';
    for (VOK_Terrain_Type& t : map->terrains)
        t.drawn_this_frame = 0;
    list->reset();
    list->set_level_range(0, 40);
    draw_list = list;
    shape_draw_options.draw_list = list;
    sprite_draw_list_add_shape = sprite_draw_list_record_shape;
    tiles_drawn = 0;
    if (!b->lock("view::draw_view", 1)) return;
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
            if (col >= W || row >= H) break;
            if (col < 0 || row < 0) continue;
            VOK_Tile* tile = map->tile_at(col, row);
            Walk_Tile w{tile, col, row, tile->screen_x - ox, tile->screen_y - oy, tile_visibility(col, row),
                        0,    0,   0};
            if (w.vis == 0) {
                tile->drawn_visibility = 0;
                walk_.push_back(w);
                objects_step(tile, w.x, w.y, 0);
                continue;
            }
            const int slope = tile->slope_shape < 19 ? tile->slope_shape : 0;
            const int right = w.x + tile_width, bottom = w.y + map->tile_sizes[slope].height;
            if (w.x <= width - 1 && w.y <= height - 1 && right > 0 && bottom > 0) {
                if (count_terrain && tile->terrain < map->terrain_count && tile->terrain < map_terrain_count)
                    ++map->terrains[tile->terrain].drawn_this_frame;
                w.visible_edges = w.vis == 15 && fogged_world && player
                                      ? get_edge_shape(col, row, W, H, player->visible_mask, 0)
                                      : 0;
                w.black_edges = all_explored ? 0 : get_edge_shape(col, row, W, H, player->explored_mask, 1);
                bool changed = !image_valid || w.vis != tile->drawn_visibility;
                if (!changed && w.vis == 15)
                    changed = w.visible_edges != tile->drawn_visible_edges ||
                              w.black_edges != tile->drawn_explored_edges;
                else if (!changed && w.vis == 128)
                    changed = w.black_edges != tile->drawn_explored_edges;
                w.state = changed ? 2 : 1;
                if (changed && image_valid) dirty_.push_back(tile_box(w));
            }
            walk_.push_back(w);
            objects_step(tile, w.x, w.y, w.vis);
        }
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
    VOK_Map_View::fog_shading = 0;
    shape_draw_options.deferred = 0;
    shape_draw_options.option_word = 0;

    // Box selection, placement outline and the obstruction markers come after the tiles.
    if (drag_kind == 2) {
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
    list->build_level_lists();

    // Ground-level objects become part of the terrain image of the tiles redrawn this frame.
    VOK_Span_List& A = *spans_[0];
    VOK_Span_List& B = *spans_[1];
    VOK_Span_List& C = *spans_[2];
    A.set_clip(0, 0, width - 1, height - 1);
    B.set_clip(0, 0, width - 1, height - 1);
    draw_ground_nodes();
    pointer_test();
    for (panel* child : children)
        if (child && child->active && child->redraw_level) {
            const int16_t box[8] = {int16_t(std::max(child->x - x, 0)),
                                    int16_t(std::max(child->y - y, 0)),
                                    int16_t(std::max(child->x + child->width - 1 - x, 0)),
                                    int16_t(std::max(child->y + child->height - 1 - y, 0)),
                                    0,
                                    0,
                                    0,
                                    0};
            if (VOK_Draw_Node* n = list->add_primitive(3, box[1], box, 30, 0, -1)) list->append_to_level(n);
        }

    // C: what changed on screen.
    C.set_clip(0, 0, width - 1, height - 1);
    if (image_valid) {
        C.set_union(A, B);
        for (const Strip& d : dirty_)
            for (int rr = std::max(d.y1, 0); rr <= std::min(d.y2, height - 1); ++rr)
                C.add_span(d.x1, d.x2, rr);
        list->mark_changes(*lists_[0], C);
    } else {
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
    std::swap(lists_[0], lists_[1]);
    draw_list = lists_[0].get();
}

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
    unmatched(now, before);
    unmatched(before, now);
}

view::Strip view::tile_box(const Walk_Tile& w) const {
    const int slope = w.tile->slope_shape < 19 ? w.tile->slope_shape : 0;
    const VOK_Tile_Template* t = terrain_data.tile_template(slope < terrain_slope_count ? slope : 0);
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
        for (const Strip& d : dirty_) {
            if (box.x1 > d.x2 || box.y1 > d.y2 || box.x2 < d.x1 || box.y2 < d.y1) continue;
            bool n = false, f = false;
            record_tile_spans(tile, w.x, w.y, w.vis, w.visible_edges, w.black_edges, &d, n, f);
            normal = normal || n;
            fog = fog || f;
            any = true;
        }
        if (!any) return;
    }
    draw_tile(tile, tile_terrain(tile), w.x, w.y, w.column, w.row, w.vis, normal, fog);
}

int view::tile_terrain(const VOK_Tile* tile) const {
    const int t = tile->terrain < map_terrain_count ? tile->terrain : 0;
    const int sub = map->terrains[t].substitute;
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
    if (k) {
        if (n) A.remove_span_table(k, tx, ty);
        if (f) B.remove_span_table(k, tx, ty);
    }
}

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
        if (uint64_t(at) + 2 + uint64_t(n) + 1 > size) return false;
        const uint8_t* p = image + at;
        int count;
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
            const int key = up * 256 + u;
            if (std::find(keys, keys + key_count, key) == keys + key_count) keys[key_count++] = key;
        }
        for (int i = 1; i < key_count; ++i) // at most eight keys, smallest first
            for (int j = i; j > 0 && keys[j - 1] > keys[j]; --j)
                std::swap(keys[j - 1], keys[j]);
        for (int i = 0; i < key_count; ++i) {
            const int u = keys[i] & 255;
            int mask = 0;
            for (int k = 0; k < 8; ++k)
                if (nterrain[k] == u) mask |= 1 << k;
            if (!raw_flat_pixels(u, column, row, pixels_b_.data())) continue;
            const int mode = view_blend_mode(map->terrains[terrain].blend_type, map->terrains[u].blend_type);
            view_blend_pixels(terrain_data, mode, mask, (column + row) % 4, pixels, pixels_b_.data(), rgb_,
                              pixels_c_.data());
            std::swap(pixels_a_, pixels_c_);
            pixels = pixels_a_.data();
        }
    }
    VOK_Shape* image = map->get_tile_image(tile);
    if (!image || !image->writable_image() ||
        image->get_image_size() < area_start_[slope] + size_t(dest_t->data_size))
        return false;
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
        if (flags & 0x80) or_even = or_odd = uint32_t(flags & 15) * 0x10001000u + 0x04000400u;
        R::set_dither_masks(and_even, or_even, and_odd, or_odd);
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
        list->set_level_range(0, 5);
        shape_draw_options.option_word = 1;
        VOK_Map_View::fog_shading = 1;
    } else if (vis == 128) {
        shape_draw_options.option_word = 1;
        VOK_Map_View::fog_shading = 1;
    }
    map->draw_tile_objects(tile, terrain_buffer_.get(), tx, ty + tile->elevation * half_tile_height, list,
                           vis);
    list->set_level_range(0, 40);
    shape_draw_options.option_word = 0;
    VOK_Map_View::fog_shading = 0;
    shape_draw_options.deferred = 0;
}

void view::draw_node(const VOK_Draw_Node& n, bool masked) {
    namespace R = VOK_SLP_Renderer;
    if (n.kind == 0) {
        if (!n.shape_data || !n.image_size || !n.frame_record) return;
        const VOK_SLP_Frame f = read_slp_frame(n.frame_record);
        R::set_player_colour(n.player_colour);
        if (n.colour_table) R::set_shadow_table(n.colour_table);
        int flags = (n.flags & 2) ? R::draw_mirrored : 0;
        if (n.flags & 1) flags |= R::draw_dithered;
        if (n.flags & 4) {
            R::set_dither_masks(0x00FFFFFFu, 0, 0xFFFF00FFu, 0);
            flags |= R::draw_dithered;
        } else if (n.flags & 8) {
            const uint32_t c = uint32_t(n.flags >> 4) & 255;
            R::set_dither_masks(0xFF00FF00u, c * 0x10001u, 0x00FF00FFu, c * 0x10001u * 256u);
            flags |= R::draw_dithered;
        }
        if (masked) {
            R::set_outline_colours(n.outline_colour, n.highlight_colour);
            R::set_outline_flags(1, n.highlight_colour != 0);
            R::draw_frame_masked(n.shape_data, n.image_size, n.x, n.y, f.width, f.height,
                                 f.command_table_offset, f.outline_table_offset, flags & R::draw_mirrored);
        } else {
            R::set_outline_colours(n.highlight_colour, n.highlight_colour);
            R::set_outline_flags(n.highlight_colour != 0, n.highlight_colour != 0);
            const VOK_Shape_Draw_Form* form =
                n.source_shape ? n.source_shape->get_draw_form(n.source_frame) : nullptr;
            if (form)
                R::draw_form(*form, n.x, n.y, flags);
            else
                R::draw_frame(n.shape_data, n.image_size, n.x, n.y, f.width, f.height, f.command_table_offset,
                              f.outline_table_offset, flags);
        }
        if (n.flags & 12) R::set_default_dither_masks();
        return;
    }
    VOK_Draw_Area* a = target_area_;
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
        std::memcpy(q, p, 16);
        std::memcpy(q + 8, n.extra, 16);
        for (int i = 0; i < 8; ++i)
            line(q[2 * i], q[2 * i + 1], q[2 * ((i + 1) % 8)], q[2 * ((i + 1) % 8) + 1]);
        break;
    }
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
                VOK_Draw_Node copy = *n;
                copy.flags = pass == 0 ? (copy.flags & ~1) : (copy.flags | 1);
                draw_node(copy, false);
            }
    }
}

void view::draw_upper_nodes() {
    namespace R = VOK_SLP_Renderer;
    VOK_Draw_Area* area = target_area_;
    VOK_Span_List& C = *spans_[2];
    if (!area->lock("view::view_function_terrain", 1)) return;
    const int rows = std::min<int>(height, area->height - y);
    const int right = std::min<int>(width, area->width - x) - 1;
    if (rows <= 0 || right < 0 || x < 0 || y < 0) return;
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
            R::set_mask_spans(outline, n->x, n->y);
            for (const VOK_Draw_Node* c : candidates)
                if (c != n && c->points[5] >= n->points[5] && c->level <= n->level) draw_node(*c, true);
        }
    R::set_outline_flags(0, 0);
}

void view::add_obstruction_markers(VOK_Sprite_Draw_List& list) const {
    const VOK_Obstruction_Grid* grids[2] = {map->obstruction_grid.get(), map->second_obstruction_grid.get()};
    for (const VOK_Obstruction_Grid* g : grids) {
        if (!g) continue;
        for (int k = 0; k < VOK_Obstruction_Grid::debug_list_count; ++k) {
            const VOK_Debug_Line* lines = g->debug_lines(k);
            const int32_t* colours = g->debug_colours(k);
            const int n = g->debug_line_count(k);
            for (int i = 0; i < n && lines && colours; ++i) {
                const VOK_Debug_Line& l = lines[i];
                const int x0 = l.x0 - image_origin_x, y0 = l.y0 - image_origin_y;
                const int x1 = l.x1 - image_origin_x, y1 = l.y1 - image_origin_y;
                const int16_t points[8] = {clamp16(x0), clamp16(y0), clamp16(x1), clamp16(y1), 0, 0, 0, 0};
                list.add_primitive(5, (y0 + y1) / 2, points, 11, colours[i], -1);
            }
        }
    }
}

void view::pointer_test() {
    if (!world || world->get_game_state() != 4 || !has_focus() || !options.cursor) return;
    // Without a drawn pointer (headless) the focus alone decides.
    if (const mouseptr* pointer = mouseptr::current(); pointer && !pointer->get_area_cursor_flag()) return;
    int cx = 0, cy = 0;
    if (!options.cursor(cx, cy)) return;
    if (cx < x || cy < y || cx >= x + width || cy >= y + height) return;
    const uint32_t start = options.clock ? options.clock() : 0;
    int column = -1, row = -1;
    const int tile_found = view_point_to_tile(cx, cy, &column, &row) ? 1 : 0;
    // With a selection the target it would act on wins; else what a click would pick, else the
    // object drawn under the pointer in the frame being made.
    int32_t id = no_hover;
    VOK_Static_Object* target = nullptr;
    if (player && player->selection_count > 0) {
        int attack = 0;
        target = find_target_at_point(cx, cy, &attack, -1, 0, nullptr, nullptr, 0);
        if (target) id = target->id;
    }
    if (!target) {
        VOK_View_Pick p;
        const uint8_t mode[2] = {draw_mode[0], draw_mode[1]};
        int32_t pixel_id = 0;
        if (pick_at_point(pick_kind_object, 0, cx, cy, &p, nullptr, 0) == picked_object && p.object)
            id = p.object->id;
        else if (find_object_at_pixel(lists_[1].get(), cx, cy, 10, 40, &pixel_id))
            id = pixel_id;
        draw_mode[0] = mode[0];
        draw_mode[1] = mode[1];
    }
    if (options.add_timing) options.add_timing(17, (options.clock ? options.clock() : 0) - start);
    if (target_id_ >= 0 && !target) {
        last_target.id = target_id_;
        last_target.time = options.clock ? options.clock() : 0;
        last_target.x = cx;
        last_target.y = cy;
    }
    target_id_ = target ? target->id : -1;
    const int found = id != no_hover;
    int cursor = 0, help = 0;
    if (player) player->get_rollover_info(found, found ? id : -1, tile_found, column, row, &cursor, &help);
    if (options.show_cursor) options.show_cursor(cursor);
    hover_kind = found;
    hover_id = id;
    hover_help = help;
}

void view::set_brush_outline() {
    selection_area = {};
    int cx = 0, cy = 0;
    if (!options.cursor || !options.cursor(cx, cy) || !is_inside(cx, cy)) return;
    VOK_View_Pick p;
    if (pick('(', 0, cx, cy, &p, 0) != '3') return;
    int tx = int(p.map_x), ty = int(p.map_y), s = options.brush_size;
    if (options.mouse_mode == 19) {
        tx = 3 * int(float(tx) * 0.33333334f) + 1;
        ty = 3 * int(float(ty) * 0.33333334f) + 1;
        s = 3;
    }
    set_selection_area(tx - s / 2, ty - s / 2, tx + s / 2, ty + s / 2);
}

// ---- coordinates and picking

bool view::tile_screen_point(int column, int row, int* px, int* py, int elevated) const {
    const VOK_Tile* t = map ? map->tile_at(column, row) : nullptr;
    if (!t) return false;
    const int slope = t->slope_shape < 19 ? t->slope_shape : 0;
    *px = t->screen_x - image_origin_x;
    *py = t->screen_y + map->tile_sizes[slope].offset - image_origin_y;
    if (elevated && slope) {
        *py += elevation_step / 2;
        if (slope == 3 || slope == 5 || slope == 6 || slope == 11) *py -= elevation_step;
    }
    return true;
}

bool view::get_tile_box(int column, int row, int* slope, int* x1, int* y1, int* x2, int* y2) const {
    const VOK_Tile* t = map ? map->tile_at(column, row) : nullptr;
    if (!t) {
        *slope = 0;
        *x1 = *y1 = *x2 = *y2 = 65535;
        return false;
    }
    const int s = t->slope_shape < 19 ? t->slope_shape : 0;
    *slope = s;
    *x1 = t->screen_x;
    *x2 = *x1 + map->tile_sizes[s].width - 1;
    *y1 = t->screen_y - half_tile_height;
    switch (s) {
    case 1:
    case 5:
    case 7:
    case 9:
    case 13:
        *y2 = *y1 + half_tile_height;
        break;
    case 2:
    case 6:
    case 8:
    case 10:
    case 14:
        *y2 = *y1 + tile_height + half_tile_height;
        break;
    default:
        *y2 = *y1 + tile_height;
        break;
    }
    return true;
}

namespace {
// Whether column a of row r lies in a span table (row, first, last triples ended by 255).
bool in_span_table(const uint8_t* t, int r, int a) {
    if (!t) return false;
    for (; t[0] != 255; t += 3)
        if (t[0] == r && a >= t[1] && a <= t[2]) return true;
    return false;
}
} // namespace

bool view::view_point_to_tile(int px, int py, int* column, int* row) const {
    *column = *row = -1;
    if (!map || map->tiles.empty() || tile_width <= 0 || tile_height <= 0) return false;
    const int a = px + image_origin_x;
    const int b = py + image_origin_y - half_tile_height;
    const int W = map->width, H = map->height;
    if (a < 0 || a >= std::max(W, H) * 2 * half_tile_width) return false;
    int c = floor_div(a, tile_width) - floor_div(b, tile_height);
    int r = floor_div(a, tile_width) + floor_div(b, tile_height);
    // Into the map, along the screen column.
    for (int guard = 0; guard < 2048 && (r < 0 || c >= W); ++guard)
        ++r, --c;
    for (int guard = 0; guard < 2048 && (r >= H || c < 0); ++guard)
        --r, ++c;
    if (c < 0 || r < 0 || c >= W || r >= H) return false;
    auto contains = [&](int cc, int rr) {
        int s, x1, y1, x2, y2;
        if (!get_tile_box(cc, rr, &s, &x1, &y1, &x2, &y2)) return false;
        if (b < y1 || b > y2 || a < x1 || a > x2) return false;
        const uint8_t* spans =
            terrain_data.has_edges() ? terrain_data.normal_part(s, 0) : plain_spans_[s].data();
        return in_span_table(spans, b - y1, a - x1);
    };
    bool found = false;
    for (int guard = 0; guard < 1024; ++guard) {
        int s, x1, y1, x2, y2;
        get_tile_box(c, r, &s, &x1, &y1, &x2, &y2);
        if (b < y1) {
            if (c + 1 >= W || r - 1 < 0) break;
            ++c, --r;
        } else if (b <= y2) {
            found = contains(c, r);
            break;
        } else {
            if (c - 1 < 0 || r + 1 >= H) break;
            --c, ++r;
        }
    }
    if (!found) {
        const bool right = (((a % tile_width) + tile_width) % tile_width) >= half_tile_width;
        const int tries[2][2] = {{right ? c + 1 : c - 1, r}, {c, right ? r + 1 : r - 1}};
        for (const auto& t : tries)
            if (t[0] >= 0 && t[1] >= 0 && t[0] < W && t[1] < H && contains(t[0], t[1])) {
                c = t[0];
                r = t[1];
                found = true;
                break;
            }
    }
    if (!found) return false;
    *column = c;
    *row = r;
    return true;
}

bool view::full_map_point_to_tile(int px, int py, int* column, int* row) const {
    *column = *row = -1;
    if (!map || map->tiles.empty() || tile_width <= 0 || tile_height <= 0) return false;
    const int a = px, b = py - half_tile_height;
    const int W = map->width, H = map->height;
    int c = floor_div(a, tile_width) - floor_div(b, tile_height);
    int r = floor_div(a, tile_width) + floor_div(b, tile_height);
    for (int guard = 0; guard < 2048 && (r < 0 || c >= W); ++guard)
        ++r, --c;
    for (int guard = 0; guard < 2048 && (r >= H || c < 0); ++guard)
        --r, ++c;
    if (c < 0 || r < 0 || c >= W || r >= H) return false;
    *column = c;
    *row = r;
    return true;
}

bool view::hit_tile(const VOK_Tile* tile, int tx, int ty, int column, int row, int px, int py) const {
    const int slope = tile && tile->slope_shape < 19 ? tile->slope_shape : 0;
    const int w = map->tile_sizes[slope].width, h = map->tile_sizes[slope].height;
    if (px < tx || px > tx + w - 1 || py < ty || py > ty + h - 1) return false;
    if (map->terrain_count > 7 && map->terrains[7].enabled) {
        if (tile && tile->image && tile->image->is_loaded())
            return tile->image->hit_test(px - tx, py - ty, 0, 0, 0, 0);
        const int frame = get_terrain_frame(7, slope, column, row);
        if (frame < 0) return false;
        return map->terrains[7].shape->hit_test(px - tx, py - ty, frame, 0, 0, 0);
    }
    return true;
}

bool view::ground_pick(int px, int py, VOK_View_Pick* out) {
    const int per_row = tiles_across + 4, rows = 2 * (tiles_down + 6);
    int c = first_column, r = first_row;
    bool found = false;
    for (int m = 0; m < rows; ++m) {
        int col = c, row = r;
        for (int k = 0; k < per_row; ++k, ++col, ++row) {
            const VOK_Tile* t = map->tile_at(col, row);
            int tx, ty, slope = 0;
            if (t) {
                slope = t->slope_shape < 19 ? t->slope_shape : 0;
                tx = t->screen_x - image_origin_x;
                ty = t->screen_y - image_origin_y;
            } else {
                tx = (col + row) * half_tile_width - image_origin_x;
                ty = (row - col) * half_tile_height - image_origin_y;
            }
            const int w = map->tile_sizes[slope].width, h = map->tile_sizes[slope].height;
            if (tx > x + width - 1 || ty > y + height - 1 || tx + w <= x || ty + h <= y) continue;
            if (!hit_tile(t, tx, ty, col, row, px, py)) continue;
            found = true;
            out->column = col;
            out->row = row;
            out->tile = map->tile_at(col, row);
            out->tile_x = int16_t(tx);
            out->tile_y = int16_t(ty);
        }
        if (m % 2 == 0)
            ++r;
        else
            --c;
    }
    if (!found) return false;
    if (out->tile) {
        float fx = 0.0f, fy = 0.0f;
        map->screen_to_tile_offset(px - out->tile_x, py - out->tile_y, out->tile, &fx, &fy);
        out->map_x = float(out->column) + std::clamp(fx, 0.0f, 0.999f);
        out->map_y = float(out->row) + std::clamp(fy, 0.0f, 0.999f);
    } else {
        out->map_x = float(out->column);
        out->map_y = float(out->row);
    }
    return true;
}

int view::pick(int mode, int mode_argument, int px, int py, VOK_View_Pick* out, int) {
    draw_mode[0] = uint8_t(mode);
    draw_mode[1] = uint8_t(mode_argument);
    *out = VOK_View_Pick();
    if (mode != '(' || !map || map->tiles.empty() || tile_width <= 0) return '2';
    return ground_pick(px, py, out) ? '3' : '2';
}

namespace {
// Hit class of a node at the point (px, py) relative to the panel; 0 when outside the grown box.
int node_hit_class(const VOK_Draw_Node& n, int px, int py, int radius) {
    const int l = n.points[0], t = n.points[1], r = n.points[2], b = n.points[3];
    if (px < l - radius || px > r + radius || py < t - radius || py > b + radius) return 0;
    if (px < l || px > r || py < t || py > b) return 4;
    if (!n.shape_data || !n.image_size || !n.frame_record) return 3;
    const VOK_SLP_Frame f = read_slp_frame(n.frame_record);
    int cx = px - n.x;
    if (n.flags & 2) cx = f.width - 1 - cx;
    const VOK_Pixel_Class c =
        VOK_Shape::pixel_class(n.shape_data, n.image_size, n.frame_record, cx, py - n.y, 0, 0);
    return c == pixel_drawn ? 1 : c == pixel_transparent ? 2 : 3;
}
} // namespace

int view::find_objects_at_point(int px, int py, int lowest, int highest, int radius, int worst_class,
                                int skip_temporary) {
    hit_count_ = 0;
    if (radius < 0 || lowest > highest || lowest > 40 || highest < 0 || !lists_[0]) return 0;
    if (px < x || py < y || px >= x + width || py >= y + height) return 0;
    lowest = std::max(lowest, 0);
    highest = std::min(highest, 40);
    const int qx = px - x, qy = py - y;
    std::vector<VOK_View_Hit> pools[4];
    auto find = [&](int32_t id, int& cls, size_t& at) {
        for (cls = 0; cls < 4; ++cls)
            for (at = 0; at < pools[cls].size(); ++at)
                if (pools[cls][at].id == id) return true;
        return false;
    };
    for (int l = highest; l >= lowest; --l)
        for (const VOK_Draw_Node* n = lists_[0]->level_head(l); n; n = n->next_in_level) {
            if (n->kind != 0 || (skip_temporary && n->object_id < 0)) continue;
            const int c = node_hit_class(*n, qx, qy, radius);
            if (c == 0 || c > worst_class) continue;
            VOK_View_Hit h;
            h.id = n->object_id;
            h.hit_class = int16_t(c);
            h.anchor_y = n->points[5];
            h.x = int16_t(n->x);
            h.y = int16_t(n->y);
            int old_class;
            size_t at;
            if (find(h.id, old_class, at)) {
                const VOK_View_Hit& o = pools[old_class][at];
                if (!(c < o.hit_class || (c == o.hit_class && h.anchor_y >= o.anchor_y))) continue;
                pools[old_class].erase(pools[old_class].begin() + std::ptrdiff_t(at));
            }
            std::vector<VOK_View_Hit>& pool = pools[c - 1];
            if (pool.size() >= size_t(hit_limit)) continue;
            auto it = std::find_if(pool.begin(), pool.end(),
                                   [&](const VOK_View_Hit& e) { return e.anchor_y <= h.anchor_y; });
            pool.insert(it, h);
        }
    for (const auto& pool : pools)
        for (const VOK_View_Hit& h : pool) {
            if (hit_count_ >= hit_limit) return hit_count_;
            hits_[hit_count_++] = h;
        }
    return hit_count_;
}

int view::object_selection_level(const VOK_Static_Object* o) const {
    return o && o->master ? o->master->selection_level : 0;
}

int view::objects_in_rect(int x1, int y1, int x2, int y2, int lowest, int highest, int player_number,
                          int least) {
    hit_count_ = 0;
    if (!lists_[0] || !world) return 0;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 < x || y2 < y || x1 >= x + width || y1 >= y + height) return 0;
    if (lowest > 40 || highest < 0) return 0;
    lowest = std::max(lowest, 0);
    highest = std::min(highest, 40);
    if (lowest > highest) return 0;
    const int qx1 = x1 - x, qy1 = y1 - y, qx2 = x2 - x, qy2 = y2 - y;
    for (int l = highest; l >= lowest; --l)
        for (const VOK_Draw_Node* n = lists_[0]->level_head(l); n; n = n->next_in_level) {
            if (n->kind != 0 || n->object_id < 0) continue;
            if (n->points[2] < qx1 || n->points[0] > qx2 || n->points[3] < qy1 || n->points[1] > qy2)
                continue;
            const VOK_Static_Object* o = world->get_object(n->object_id);
            if (!o || (player_number != -1 && (!o->owner || o->owner->number != player_number)) ||
                o->state != 2 || object_selection_level(o) < least)
                continue;
            bool repeated = false;
            for (int i = 0; i < hit_count_ && !repeated; ++i)
                repeated = hits_[i].id == n->object_id;
            if (repeated) continue;
            if (hit_count_ >= hit_limit) return hit_count_;
            hits_[hit_count_++] = {n->object_id, 1, 1, int16_t(n->x), int16_t(n->y)};
        }
    return hit_count_;
}

bool view::find_object_at_pixel(const VOK_Sprite_Draw_List* list, int px, int py, int lowest, int highest,
                                int32_t* id) const {
    if (!list || lowest > highest || lowest > 40 || highest < 0) return false;
    if (px < x || py < y || px >= x + width || py >= y + height) return false;
    lowest = std::max(lowest, 0);
    highest = std::min(highest, 40);
    for (int l = highest; l >= lowest; --l) {
        const VOK_Draw_Node* last = nullptr;
        for (const VOK_Draw_Node* n = list->level_head(l); n; n = n->next_in_level)
            if (n->kind == 0 && n->object_id != -1 && node_hit_class(*n, px - x, py - y, 0) == 1) last = n;
        if (last) {
            *id = last->object_id;
            return true;
        }
    }
    return false;
}

bool view::is_object_on_screen(int32_t id, int include_fogged) const {
    if (!lists_[0]) return false;
    for (int l = 6; l <= 40; ++l)
        for (const VOK_Draw_Node* n = lists_[0]->level_head(l); n; n = n->next_in_level)
            if (n->kind == 0 && n->object_id == id && (include_fogged || !(n->flags & 1))) return true;
    return false;
}

bool view::is_object_always_visible(VOK_Static_Object*) {
    return false;
}

int view::get_pick_rank(VOK_Static_Object* object, int hit_class) {
    return view_pick_rank(object_selection_level(object), hit_class, object && object->id == hover_id);
}

bool view::select_in_box(int click_kind, int x1, int y1, int x2, int y2) {
    if (!player || !world) return false;
    bool any = false;
    auto take = [&](VOK_Static_Object* o) {
        if (o->get_master_type_code() == 80 && o->annex_parent) o = o->annex_parent;
        if (!any && player->selection_count > 0) {
            const VOK_Static_Object* first = player->selection[0];
            if (!first || first->owner != player ||
                object_selection_level(first) != object_selection_level(o))
                player->clear_selection();
        }
        if (!player->select_object(o, 0)) return false;
        any = true;
        return true;
    };
    const int n = objects_in_rect(x1, y1, x2, y2, 10, 31, player->number, click_kind);
    const std::vector<VOK_View_Hit> found(hits_, hits_ + n);
    for (const VOK_View_Hit& h : found) {
        VOK_Static_Object* o = world->get_object(h.id);
        if (!o || o->state >= 7) continue;
        if (!take(o)) break;
    }
    if (any) return true;
    const int r = std::min({std::abs(x2 - x1), std::abs(y2 - y1), 50});
    const int m = find_objects_at_point((x1 + x2) / 2, (y1 + y2) / 2, 10, 31, r, 4, 1);
    const std::vector<VOK_View_Hit> near(hits_, hits_ + m);
    VOK_Static_Object* best = nullptr;
    int best_rank = 0;
    for (const VOK_View_Hit& h : near) {
        VOK_Static_Object* o = world->get_object(h.id);
        if (!o || o->state >= 7 || object_selection_level(o) < 2) continue;
        const bool visible =
            map->all_explored || is_object_always_visible(o) || tile_visibility(int(o->x), int(o->y)) == 15;
        if (!visible) continue;
        const int rank = get_pick_rank(o, h.hit_class) + (o->owner == player ? 5 : 0);
        if (rank > best_rank) {
            best_rank = rank;
            best = o;
        }
    }
    return best && take(best);
}

// ---- drags

int view::drag_start(int kind, int px, int py, int ctrl, int shift) {
    VOK_View_Pick p;
    if (kind == 3) {
        if (pick('(', 0, px, py, &p, 0) != '3') return 0;
        set_selection_area(int(p.map_x), int(p.map_y), int(p.map_x), int(p.map_y));
    } else if (kind == 9) {
        if (pick('(', 0, px, py, &p, 0) != '3') return 0;
        brush_start_column = int(p.map_x);
        brush_start_row = int(p.map_y);
        if (!brush_stroke(px, py, px, py, 1)) return 0;
        set_redraw(1);
    }
    drag_kind = uint8_t(kind);
    drag_x = press_x = px;
    drag_y = press_y = py;
    capture_mouse();
    int moved = 0;
    if (kind == 2) {
        if ((!ctrl && !shift) && player) player->clear_selection();
        set_redraw(1);
    } else if ((kind == 6 || kind == 8) && player && pick('(', 0, px, py, &p, 0) == '3') {
        player->view_x = p.map_x + 0.5f;
        player->view_y = p.map_y + 0.5f;
        set_redraw(1);
        moved = 1;
    }
    return moved;
}

int view::drag_move(int px, int py) {
    if (px == drag_x && py == drag_y) return 0;
    if (!player) return 0;
    const float old_x = player->view_x, old_y = player->view_y;
    const int dx = px - drag_x, dy = py - drag_y;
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
        drag_x = std::clamp(px, x + 1, x + width - 2);
        drag_y = std::clamp(py, y + 1, y + height - 2);
        set_redraw(1);
        return 0;
    case 6:
        drag_x = px;
        drag_y = py;
        if (is_inside(px, py) && pick('(', 0, px, py, &p, 0) == '3') {
            player->view_x = p.map_x + 0.5f;
            player->view_y = p.map_y + 0.5f;
        }
        break;
    case 7:
        if (std::abs(dy) < 100) {
            player->view_tile_y = int16_t(player->view_tile_y + dy / 2);
            player->view_tile_x = int16_t(player->view_tile_x - dy / 2);
        }
        player->view_tile_x = int16_t(player->view_tile_x + dx / 2);
        player->view_tile_y = int16_t(player->view_tile_y + dx / 2);
        put_back();
        set_redraw(1);
        return 1;
    case 8:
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
        brush_stroke(drag_x, drag_y, px, py, 2);
    }
    const bool moved = player->view_x != old_x || player->view_y != old_y;
    if (moved) set_redraw(1);
    return moved ? 1 : 0;
}

void view::drag_end() {
    if (drag_kind == 2) {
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

int view::brush_stroke(int, int, int x2, int y2, int phase) {
    VOK_View_Pick p;
    if (!map || pick('(', 0, x2, y2, &p, 0) != '3') return 0;
    const int a = int(p.map_x), b = int(p.map_y);
    switch (options.mouse_mode) {
    case 9:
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
    brush_start_column = a;
    brush_start_row = b;
    return 1;
}

void view::draw_placement_outline() {
    if (!world || !player || !map || !player->get_master_type(options.placement_type)) return;
    int cx = 0, cy = 0;
    if (!options.cursor || !options.cursor(cx, cy) || !is_inside(cx, cy)) return;
    VOK_View_Pick p;
    const uint8_t mode[2] = {draw_mode[0], draw_mode[1]};
    const int picked = pick('(', 0, cx, cy, &p, 0);
    draw_mode[0] = mode[0];
    draw_mode[1] = mode[1];
    if (picked != picked_ground) return;
    if (!options.in_editor && player->get_master_type(options.placement_type)->object_class == 8)
        choose_joining_type(p.column, p.row);
    VOK_Master_Static_Object* type = player->get_master_type(options.placement_type);
    if (!type) return;
    if (!options.in_editor && type->id == master_barracks)
        if (VOK_Master_Static_Object* stand_in = player->get_master_type(master_barracks_stand_in))
            type = stand_in;
    float mx = p.map_x, my = p.map_y;
    type->clamp_position(&mx, &my, world, 0);
    int sx = 0, sy = 0;
    if (!tile_screen_point(int(mx), int(my), &sx, &sy, 1)) return;
    int32_t corners[8];
    type->get_footprint_screen_corners(map, mx, my, corners);
    // The draw list holds panel pixels.
    sx += (corners[0] + corners[4]) / 2 - x;
    sy += (corners[1] + corners[5]) / 2 - y;

    VOK_Static_Object* selected = player->main_selected;
    int32_t blocker = -1;
    const int code = type->can_place(player, mx, my, &blocker, 1, 1, 0, 1, 0, 1,
                                     options.placement_builder ? selected : nullptr, 0);
    const uint32_t now = world->world_time;
    uint32_t word = 5; // dithered with the special masks
    int outline = 133;
    if (code != 0) {
        const int k = int((now >> 7) % 8);
        int c = k < 4 ? 34 + k : 42 - k;
        if (options.in_editor && options.mouse_mode == 8 && code == 9) c = 51 + int((now >> 8) % 4);
        word = uint32_t(c * 16 + 9); // dithered with the colour c
        outline = 36;
    }
    const void* colours = player->color;
    int facet = options.placement_facet;
    if (options.in_editor && options.mouse_mode == 8 && options.mouse_mode_argument == 1 && selected) {
        colours = selected->owner ? selected->owner->color : colours;
        facet = selected->facet;
    }
    VOK_Shape_Draw_Options& opt = shape_draw_options;
    const VOK_Shape_Draw_Options saved = opt;
    opt.deferred = 1;
    opt.option_word = word;
    opt.sort_row = sy;
    opt.object_id = -1;
    opt.draw_list = lists_[1].get();
    type->draw_at(colours, sx, sy, terrain_buffer_.get(), 0, facet, 1, outline, map);
    opt = saved;
}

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
        for (int attempt = 0; attempt < 3 && count == 0; ++attempt) {
            const int ox = attempt ? line.shift[attempt - 1][0] : 0,
                      oy = attempt ? line.shift[attempt - 1][1] : 0;
            for (int i = 0; i < 5; ++i)
                if (const VOK_Tile* t = map->tile_at(column + ox + line.dx + i * line.step_x,
                                                     row + oy + line.dy + i * line.step_y))
                    count += joins(t, line.facet);
        }
        if (count > best_count) {
            best = l;
            best_count = count;
            tie = false;
        } else if (count > 0 && count == best_count) {
            tie = true;
        }
    }
    if (best < 0 || tie) return;
    options.placement_type = lines[best].type;
    options.placement_facet = 0;
    options.placement_flag = 0;
}

int view::pick_at_point(int kind, int, int px, int py, VOK_View_Pick* out, VOK_Static_Object*, int) {
    VOK_View_Pick none;
    if (!out) out = &none;
    *out = VOK_View_Pick();
    if (kind == pick_kind_object) return picked_nothing;
    return pick('(', 0, px, py, out, 0) == '3' ? picked_ground : picked_nothing;
}

VOK_Static_Object* view::find_target_at_point(int, int, int* found, int, int, VOK_Master_Static_Object*,
                                              VOK_Static_Object*, int) {
    if (found) *found = 0;
    return nullptr;
}
