/*
 * Shows the whole map as a diamond and lets the mouse centre the view on a tile of it. The frame
 * bitmap gives one run of pixels per picture row, and build_diagonals ties each run to one
 * diagonal of map tiles; drawing reads these tables forwards, mouse picking backwards. Bitmap and
 * world may arrive in either order, because a new bitmap passes the known world through set_world
 * again. Terrain is kept in a separate image that grows as tiles are explored, while selection,
 * objects and view frame are painted over a fresh copy of it at each draw.
 */
#include "Engine/view/diam_map.h"

#include "Engine/data/master_static_object.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/dib.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/view/view.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rounds the positive sizes used here up to whole pixels: 2.0 stays 2, 2.1 becomes 3.
int round_up(float v) {
    const int t = int(v);
    return float(t) == v ? t : t + 1;
}

// A player without a usable map colour is drawn in 255.
uint8_t player_colour(const VOK_Player* p) {
    return p && p->color && p->color->map_colour >= 0 ? uint8_t(p->color->map_colour) : 255;
}

// A player's objects: the updated list, the resting list, the late pass.
template <class F> void for_each_object(const VOK_Player* p, F&& take) {
    if (!p) return;
    for (const VOK_Object_List* list : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
        if (list)
            for (VOK_Static_Object* o : list->entries)
                if (o) take(o);
}

} // namespace

diam_map::diam_map() = default;

diam_map::~diam_map() {
    // An image that make_image did not create belongs to someone else.
    if (image_owned) delete image;
}

int diam_map::setup(VOK_Draw_Area* area, panel* parent_panel, int px, int py, int w, int h, int fill_colour,
                    const uint8_t* colours) {
    colour_table = colours;
    image_owned = 0;
    return panel::setup(area, parent_panel, px, py, w, h, fill_colour);
}

// ---- the frame's runs and the map's diagonals

int diam_map::set_area_bitmap(const char* file_name, int resource_id) {
    runs.clear();
    first_run_row = -1;
    run_rows = 0;
    widest_run = 0;
    VOK_Bitmap b(file_name, resource_id, 0, nullptr, 0);
    const VOK_DIB_Header* h = b.header();
    if (!h || !b.pixels() || h->bit_count != 8) {
        // The runs are already empty, so this call drops the map and the old diagonals are no
        // longer used.
        if (world) set_world(world);
        return 0;
    }
    set_area_pixels(b.pixels(), b.dib->bits.size(), b.width, b.height, b.row_bytes(), b.row_order < 0);
    return 1;
}

void diam_map::set_area_pixels(const uint8_t* pixels, size_t size, int w, int h, int stride, bool bottom_up) {
    runs.clear();
    first_run_row = -1;
    run_rows = 0;
    widest_run = 0;
    // Runs store 16-bit values, hence the limit of 32767. The size must cover all rows at full
    // stride.
    const bool fits = pixels && w > 0 && h > 0 && w <= 32767 && h <= 32767 && stride >= w &&
                      size >= size_t(stride) * size_t(h);
    for (int y = 0; fits && y < h; ++y) {
        // In a bottom-up bitmap the top picture row is stored last.
        const uint8_t* row = pixels + size_t(bottom_up ? h - 1 - y : y) * size_t(stride);
        int x = 0;
        // Pixels of value 255 mark the diamond, and only the first stretch in a row counts: 0 0
        // 255 255 255 0 gives start 2, length 3.
        while (x < w && row[x] != 255)
            ++x;
        // Empty rows get no run, yet later code places run i at first_run_row + i. The diamond's
        // rows must therefore follow each other without a gap.
        if (x == w) continue;
        int end = x;
        while (end < w && row[end] == 255)
            ++end;
        Run r;
        r.start = int16_t(x);
        r.length = int16_t(end - x);
        runs.push_back(r);
        widest_run = std::max<int16_t>(widest_run, r.length);
        if (first_run_row < 0) first_run_row = int16_t(y);
    }
    run_rows = int16_t(runs.size());
    // The diagonals depend on the number and lengths of the runs, so they are rebuilt for the
    // known world.
    if (world) set_world(world);
}

void diam_map::set_world(VOK_Game_World* w) {
    world = w;
    map = w ? w->map.get() : nullptr;
    diagonals.clear();
    map_width = map_height = diagonal_count = 0;
    if (!map || runs.empty() || map->width <= 0 || map->height <= 0) {
        // A null map is the sign for the other methods that the tables cannot be used.
        map = nullptr;
        return;
    }
    build_diagonals();
    // No tile has the number -1, so the next draw works out the view frame anew.
    view_frame_tile_x = view_frame_tile_y = -1;
    set_redraw(2);
}

void diam_map::build_diagonals() {
    const int W = map->width, H = map->height, N = W + H - 1, R = run_rows;
    map_width = int16_t(W);
    map_height = int16_t(H);
    diagonal_count = int16_t(N);
    diagonals.assign(size_t(N), Diagonal());
    // Every diagonal knows its first tile, filled or not.
    for (int t = 0; t < N; ++t) {
        // Diagonal t holds the tiles with row - column + W - 1 == t, from the corner (W-1, 0) to
        // the corner (0, H-1). On a 4 by 4 map diagonal 1 starts at (2, 0) and diagonal 5 at (0,
        // 2).
        diagonals[size_t(t)].x0 = int16_t(t < W ? W - t - 1 : 0);
        diagonals[size_t(t)].y0 = int16_t(t < W ? 0 : t - W + 1);
    }
    const float f = float(N) / float(R);
    diagonals_per_row = f;
    // With more diagonals than rows, each row shows the middle one of its share: 9 diagonals on 3
    // rows give a step of 3 and positions 1.5, 4.5 and 7.5, so diagonals 1, 4 and 7.
    float position = N > R ? f / 2.0f : 0.0f;
    float sum_blocks = 0.0f, sum_pixels = 0.0f;
    for (int i = 0; i < R; ++i) {
        const int u = runs[size_t(i)].length;
        // The limit catches rounding errors that add up in position.
        const int t = std::min(int(position), N - 1);
        runs[size_t(i)].diagonal = int16_t(t);
        // The tiles of the diagonal: on a map taller than wide the lower diagonals hold at most W.
        const int w = t < W ? std::min(t + 1, H) : std::min(W, W + H - 1 - t);
        // With more rows than diagonals, several rows share one entry, and the last of them leaves
        // its values there.
        Diagonal& d = diagonals[size_t(t)];
        d.picture_row = int16_t(i);
        d.filled = 1;
        d.tiles = int16_t(w);
        // Neither divisor can be 0: a run has at least one pixel and a diagonal at least one tile.
        // Ten tiles on 20 pixels give 0.5 tiles per pixel and blocks 2 wide; 30 tiles on 20 pixels
        // give 1.5 and blocks 1 wide.
        d.tiles_per_pixel = float(w) / float(u);
        d.pixels_per_tile_d = 1.0f / d.tiles_per_pixel;
        d.block_width = int16_t(std::min(round_up(d.pixels_per_tile_d), 32767));
        d.tile_check = int16_t(std::min(int(float(u) / d.pixels_per_tile_d), 32767));
        d.pixels_per_tile = float(u) / float(w);
        // Where several tiles share a pixel, picking aims at the middle one: with 3 tiles per
        // pixel the offset is 1.5, and pixel 4 gives int(12 + 1.5) = 13, the middle of tiles 12 to
        // 14.
        d.pick_offset = d.pixels_per_tile < 1.0f ? d.tiles_per_pixel / 2.0f : 0.0f;
        sum_blocks += float(d.block_width);
        sum_pixels += d.pixels_per_tile;
        position += f;
    }
    // Blocks are rounded up so that no gap stays between diagonals: 0.4 diagonals per row means
    // 2.5 rows each, drawn as 3.
    rows_per_tile = int16_t(std::min(round_up(1.0f / f), 32767));
    average_tile_width = int16_t(std::max(1, int(sum_blocks / float(R))));
    average_pixels_per_tile = sum_pixels / float(R);
    rows_per_diagonal = float(R) / float(N);
    // A diagonal no row shows takes the look of the last one before it (the first ones the first
    // filled one's).
    const Diagonal* last = nullptr;
    for (const Diagonal& d : diagonals)
        if (d.filled) {
            last = &d;
            break;
        }
    for (Diagonal& d : diagonals) {
        if (d.filled) {
            last = &d;
            continue;
        }
        // The copy below overwrites the whole entry, but the first tile belongs to this diagonal
        // and must survive. With filled at 0, draw_tile skips the diagonal, while tile_to_pixel
        // can still use the borrowed row.
        const int16_t x0 = d.x0, y0 = d.y0;
        d = *last;
        d.filled = 0;
        d.x0 = x0;
        d.y0 = y0;
    }
    object_colour_.assign(size_t(W) * size_t(H), 0);
    drawn_.assign(size_t(W) * size_t(H), 0);
    explored_seen_ = -1;
}

void diam_map::set_player(VOK_Player* p) {
    player = p;
    set_redraw(2);
}

bool diam_map::tile_to_pixel(int column, int row, int* px, int* py) const {
    if (!map || diagonals.empty() || column < 0 || row < 0 || column >= map_width || row >= map_height) return false;
    const Diagonal& d = diagonals[size_t(row - column + map_width - 1)];
    // A diagonal's first tile has column or row 0 and each step adds 1 to both, so the smaller one
    // counts the steps: on a map 4 wide, tile (3, 1) is step 1 of diagonal 1, which starts at (2,
    // 0).
    const int k = std::min(column, row);
    *px = x + runs[size_t(d.picture_row)].start + int(float(k) * d.pixels_per_tile);
    *py = y + first_run_row + d.picture_row;
    return true;
}

// The reverse of tile_to_pixel: the picture row gives the run, the run its diagonal, and the
// distance from the run's start the tile. Outputs may be null, and on failure they are left
// untouched.
bool diam_map::point_to_tile(int px, int py, int* column, int* row, VOK_Tile** tile) const {
    if (!world || !map || runs.empty() || diagonals.empty()) return false;
    const int r = py - y - first_run_row;
    if (r < 0 || r >= run_rows) return false;
    const Run& run = runs[size_t(r)];
    const int d = px - x - run.start;
    if (d < 0 || d >= run.length) return false;
    const Diagonal& g = diagonals[size_t(run.diagonal)];
    // The right end of a run can reach past the diagonal's last tile: keep to its tiles.
    const int k = std::clamp(int(float(d) * g.tiles_per_pixel + g.pick_offset), 0, std::max(0, g.tiles - 1));
    const int c = g.x0 + k, w = g.y0 + k;
    if (c < 0 || w < 0 || c >= map_width || w >= map_height) return false;
    if (column) *column = c;
    if (row) *row = w;
    if (tile) *tile = map->tile_at(c, w);
    return true;
}

// Corners of the panel's rectangle outside the diamond do not count as inside.
int diam_map::is_inside(int px, int py) const {
    return panel::is_inside(px, py) && point_to_tile(px, py, nullptr, nullptr, nullptr) ? 1 : 0;
}

// ---- the image

int diam_map::make_image() {
    // Creates the image on first need, which takes a render area and a size above 0. An image
    // owned by someone else is neither replaced nor resized.
    if (!image) {
        if (!render_area || width <= 0 || height <= 0) return 0;
        auto area = std::make_unique<VOK_Draw_Area>("Diamond map (restored)", 1);
        if (!area->init(render_area->system, width, height, 0, 0)) return 0;
        image = area.release();
        image_owned = 1;
    } else if (image_owned) {
        image->set_size(width, height, 0);
    }
    return 1;
}

int diam_map::handle_size(int w, int h) {
    panel::handle_size(w, h);
    // The cached view frame is in screen pixels, so it is stale once the panel changes.
    view_frame_tile_x = view_frame_tile_y = -1;
    make_image();
    return 0;
}

void diam_map::set_redraw(int level) {
    panel::set_redraw(level);
    // The flag is kept apart from the level, so a later request for level 1 cannot cancel a full
    // repaint still waiting.
    if (level == 2) full_redraw = 1;
}

// Both corners are included, and whatever lies outside the area is cut off. The rows are written
// directly, so the caller must hold the area's lock.
void diam_map::fill(VOK_Draw_Area* area, int x1, int y1, int x2, int y2, int colour) {
    if (!area) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, area->width - 1);
    y2 = std::min(y2, area->height - 1);
    for (int r = y1; r <= y2; ++r)
        for (int c = x1; c <= x2; ++c)
            area->active_rows[r][c] = uint8_t(colour);
}

void diam_map::clear_image() {
    if (!image || !image->lock("diam_map::clear_image", 1)) return;
    for (int i = 0; i < run_rows; ++i) {
        const Run& r = runs[size_t(i)];
        fill(image, r.start, first_run_row + i, r.start + r.length - 1, first_run_row + i, fill_color);
    }
    image->unlock("diam_map::clear_image");
}

bool diam_map::explored(int column, int row) const {
    return tile_visibility(column, row) != 0;
}

// Returns 15 for a tile in sight, 128 for one explored but under fog and 0 for an unknown one.
// Without a visibility map to ask, everything counts as in sight.
int diam_map::tile_visibility(int column, int row) const {
    if (!map || !player) return 0;
    const VOK_Unified_Visible_Map* u = map->unified_visible_map.get();
    if (!player->visible_map || !u || (map->all_explored && !map->fog_of_war)) return 15;
    if (column < 0 || row < 0 || column >= u->width || row >= u->height) return 0;
    const uint32_t cell = u->cells[size_t(row) * size_t(u->width) + size_t(column)];
    int v = (cell & player->visible_mask) ? 15 : (cell & player->explored_mask) ? 128 : 0;
    // A fully explored map lifts unknown tiles to fogged ones, and switching fog off lifts fogged
    // tiles to visible ones, so the order of these two steps matters.
    if (v == 0 && map->all_explored) v = 128;
    if (v == 128 && !map->fog_of_war) v = 15;
    return v;
}

// Collects the colours of objects whose minimap_mode is 4, which are painted as part of the
// terrain. 0 means no such object, so an object with colour 0 is entered as 1.
void diam_map::build_tile_colours() {
    std::fill(object_colour_.begin(), object_colour_.end(), 0);
    if (!world) return;
    for (int pn = 0; pn < world->player_count(); ++pn) {
        for_each_object(world->get_player(pn), [&](const VOK_Static_Object* o) {
            if (!o->master || o->master->minimap_mode != 4 || o->x < 0.0f || o->y < 0.0f) return;
            const int c = int(o->x), r = int(o->y);
            if (c >= map_width || r >= map_height) return;
            uint8_t& cell = object_colour_[size_t(r) * size_t(map_width) + size_t(c)];
            // The first such object of a tile gives its colour.
            if (!cell) cell = o->master->minimap_color ? o->master->minimap_color : 1;
        });
    }
}

// Paints one tile: a highlight goes to target_ in screen coordinates, terrain to the image in its
// own. A colour of 0 asks for the terrain's colour.
void diam_map::draw_tile(int column, int row, int highlight, int colour) {
    if (!map || column < 0 || row < 0 || column >= map_width || row >= map_height) return;
    const Diagonal& d = diagonals[size_t(row - column + map_width - 1)];
    // A diagonal without a row of its own would paint over the row it borrowed.
    if (!d.filled) return;
    if (!map->all_explored && !explored(column, row)) return;
    const float p = d.pixels_per_tile;
    const int k = std::min(column, row);
    int dx;
    if (p >= 1.0f) {
        dx = int(d.pixels_per_tile_d * float(k));
    } else {
        dx = int(p * float(k));
        // The first tile in a pixel leaves a remainder smaller than p. With p = 0.4, tile 2 lands
        // at 0.8 and is skipped, tile 3 lands at 1.2 with remainder 0.2 and is drawn.
        if (p * float(k) - float(dx) >= p) return; // only the first tile of a pixel
    }
    const int bx = runs[size_t(d.picture_row)].start + dx, by = d.picture_row + first_run_row;
    if (highlight) {
        fill(target_, x + bx, y + by, x + bx + d.block_width - 1, y + by + rows_per_tile - 1, highlight_colour);
        return;
    }
    int c = colour;
    if (!c) {
        const VOK_Tile* t = map->tile_at(column, row);
        const int terrain = t ? t->drawn_terrain() : -1;
        if (terrain >= 0 && terrain < map_terrain_count) {
            const VOK_Terrain_Type& tt = map->terrains[terrain];
            c = t->slope_shape == 0 ? tt.map_color : t->slope_shape <= 16 ? tt.map_color_1 : 0;
        }
        // An object colours the tiles around it too, so it still shows where its own tile is
        // skipped. Among several neighbours the last one in reading order wins.
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, map_height - 1); ++r)
            for (int q = std::max(column - 1, 0); q <= std::min(column + 1, map_width - 1); ++q)
                if (const uint8_t oc = object_colour_[size_t(r) * size_t(map_width) + size_t(q)]) c = oc;
    }
    fill(image, bx, by, bx + d.block_width - 1, by + rows_per_tile - 1, c);
}

void diam_map::draw() {
    if (!render_area || !image || !active) {
        // Only the level is reset; a waiting full repaint stays flagged for when the panel can
        // draw again.
        redraw_level = 0;
        return;
    }
    // With nothing to show, the diamond is filled with the background colour, or the whole
    // rectangle if there is no shape either.
    if (!map || !player || runs.empty() || diagonals.empty()) {
        if (!runs.empty()) {
            clear_image();
            image->copy_to(render_area, x, y, nullptr, 0);
        } else if (render_area->lock("diam_map::draw", 1)) {
            fill(render_area, x, y, x + width - 1, y + height - 1, fill_color);
            render_area->unlock("diam_map::draw");
        }
        redraw_level = 0;
        return;
    }
    begin_clip(0);
    // The limit of 30 keeps the shifted bit inside a positive int.
    player_bit = world ? 1 << std::clamp<int>(world->viewed_player, 0, 30) : 1;
    const int32_t explored_now = player->visible_map ? player->visible_map->explored_count : 0;
    if (full_redraw) {
        if (image->lock("diam_map::draw_all_tiles", 1)) {
            fill(image, 0, 0, image->width - 1, image->height - 1, fill_color);
            // Must come before the tiles, which read these colours.
            build_tile_colours();
            for (int r = 0; r < map_height; ++r)
                for (int c = 0; c < map_width; ++c) {
                    draw_tile(c, r, 0, 0);
                    // Records what the image already shows, so that add_explored_tiles can pass
                    // over it.
                    drawn_[size_t(r) * size_t(map_width) + size_t(c)] = explored(c, r) ? 1 : 0;
                }
            image->unlock("diam_map::draw_all_tiles");
        }
        full_redraw = 0;
    } else if (explored_now != explored_seen_) {
        // Only new tiles are painted, with the object colours gathered at the last full repaint.
        add_explored_tiles();
    }
    explored_seen_ = explored_now;
    // The copy wipes the previous markers from the render area, so they are never erased one by
    // one and never get into the image.
    image->copy_to(render_area, x, y, nullptr, 0);
    if (render_area->lock("diam_map::draw", 1)) {
        // target_ is set only while the render area is locked; the marker methods do nothing when
        // it is null.
        target_ = render_area;
        if (mouse_mode != 21) draw_selected_area();
        draw_objects();
        draw_view_frame();
        target_ = nullptr;
        render_area->unlock("diam_map::draw");
    }
    end_clip();
    redraw_level = 0;
}

int diam_map::add_explored_tiles() {
    if (!map || !player || !image || drawn_.size() < size_t(map_width) * size_t(map_height)) return 0;
    if (!image->lock("diam_map::draw_explored_tiles", 1)) return 0;
    // One pass over the tiles not yet drawn: eight drawn tiles at a time are passed over whole, and
    // a tile no visibility bit of the player's marks is passed over without asking the map.
    const VOK_Unified_Visible_Map* u = map->unified_visible_map.get();
    const uint32_t mask = player->explored_mask | player->visible_mask;
    constexpr uint64_t all_drawn = 0x0101010101010101ull;
    int added = 0;
    for (int r = 0; r < map_height; ++r) {
        const uint32_t* cells = u && r < u->height ? u->cells.data() + size_t(r) * size_t(u->width) : nullptr;
        const int cell_width = cells ? int(u->width) : 0;
        uint8_t* seen = drawn_.data() + size_t(r) * size_t(map_width);
        int c = 0;
        while (c < map_width) {
            if (c + 8 <= map_width) {
                uint64_t block;
                std::memcpy(&block, seen + c, sizeof block);
                // The bytes are only ever 0 or 1, so the block matches exactly when all eight
                // tiles are drawn. Near the end of a row, where fewer than eight remain, tiles are
                // tested singly.
                if (block == all_drawn) {
                    c += 8;
                    continue;
                }
            }
            if (!seen[c] && !(cells && c < cell_width && !(cells[c] & mask)) && explored(c, r)) {
                // Marked even if draw_tile paints nothing, as for a tile that shares its pixel, so
                // it is not tried again at each draw.
                seen[c] = 1;
                draw_tile(c, r, 0, 0);
                ++added;
            }
            ++c;
        }
    }
    image->unlock("diam_map::draw_explored_tiles");
    return added;
}

void diam_map::draw_selected_area() {
    if (!main_view || !target_) return;
    int32_t c1, r1, c2, r2;
    if (!main_view->get_selection_area(&c1, &r1, &c2, &r2, 1)) return;
    // The selection may reach over the map's edge; limits keep the loops to real tiles.
    c1 = std::max(c1, 0);
    r1 = std::max(r1, 0);
    c2 = std::min<int32_t>(c2, map_width - 1);
    r2 = std::min<int32_t>(r2, map_height - 1);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            draw_tile(c, r, 1, 0);
}

// Later stages cover earlier ones: player 0's objects lie lowest, then the other players' in their
// colours, and the viewing player's selection in 255 on top.
void diam_map::draw_objects() {
    if (!world || !player) return;
    auto pass = [&](const VOK_Player* p, auto&& take) { for_each_object(p, take); };
    draw_stage = 1;
    pass(world->get_player(0), [&](VOK_Static_Object* o) { draw_object(o, 255, 255); });
    draw_stage = 2;
    for (int pn = 1; pn < world->player_count(); ++pn) {
        const VOK_Player* p = world->get_player(pn);
        const uint8_t c = player_colour(p);
        pass(p, [&](VOK_Static_Object* o) {
            // The viewing player's selected objects are left to the third stage.
            if (!(o->select_flags & 1) || p != player) draw_object(o, c, c);
        });
    }
    draw_stage = 3;
    for (int i = 0; i < player->selection_count; ++i)
        if (VOK_Static_Object* o = player->selection[i]) draw_object(o, 255, 255);
}

// Colour a is used for minimap_mode 2 and b for mode 1; mode 3 takes the colour of the object's
// master. Objects on unexplored tiles are not drawn.
void diam_map::draw_object(VOK_Static_Object* o, int a, int b) {
    if (!o || !o->master || !map) return;
    const int c = int(o->x), r = int(o->y);
    if (o->x < 0.0f || o->y < 0.0f || c >= map_width || r >= map_height) return;
    const int v = tile_visibility(c, r);
    if (v == 0) return;
    // A copy is drawn only under fog; on a visible tile the real objects are shown instead.
    if (const auto* copy = dynamic_cast<const VOK_Doppleganger_Object*>(o)) {
        // A copy under fog stands for what the player last saw there.
        if (v == 15 || !player) return;
        const int owner = copy->owner ? copy->owner->number : -1;
        // The range check protects the array index. The copy must belong to a player who shares
        // vision with this one and must not be hidden for the viewed player.
        if (owner < 0 || owner >= 16 || player->receives_vision[owner] != 1 || (copy->hidden_for & uint32_t(player_bit)))
            return;
        int colour = copy->minimap_color;
        // A copy without a colour of its own takes that of the source object's owner.
        if (!colour && world) colour = player_colour(world->get_player(copy->source_owner_number));
        if (copy->minimap_mode == 1) draw_dot(c, r, colour, 1, o);
        if (copy->minimap_mode == 2 || copy->minimap_mode == 3) draw_dot(c, r, colour, 2, o);
        return;
    }
    if (v == 128 && !o->master->visible_in_fog) return;
    switch (o->master->minimap_mode) {
    case 1:
        draw_dot(c, r, b, 1, o);
        break;
    case 2:
        draw_dot(c, r, a, 2, o);
        break;
    case 3:
        draw_dot(c, r, o->master->minimap_color, 2, o);
        break;
    default:
        break;
    }
}

void diam_map::draw_dot(int column, int row, int colour, int kind, VOK_Static_Object*) {
    int m = 0, o = 0;
    if (!target_ || !tile_to_pixel(column, row, &m, &o)) return;
    // Kind 1 is a square of 3 by 3 pixels, the others a cross of five.
    if (kind == 1) {
        fill(target_, m - 1, o - 1, m + 1, o + 1, colour);
    } else {
        fill(target_, m, o - 1, m, o + 1, colour);
        fill(target_, m - 1, o, m + 1, o, colour);
    }
}

void diam_map::draw_view_frame() {
    if (!player || !target_ || !map) return;
    const int vx = int(player->view_x), vy = int(player->view_y);
    if (player->view_x < 0.0f || player->view_y < 0.0f || vx >= map_width || vy >= map_height) return;
    // The frame is worked out only when the view moves to another tile; code that makes it stale
    // resets the stored tile to -1.
    if (vx != view_frame_tile_x || vy != view_frame_tile_y) {
        int cx = 0, cy = 0;
        tile_to_pixel(vx, vy, &cx, &cy);
        int across = 0, down = 0;
        if (main_view) main_view->get_tile_counts(&across, &down);
        const int half = across / 2;
        // With 20 tiles across and 2 pixels per tile on average, the frame runs from cx - 20 to cx
        // + 24, the two extra tiles being added on the right.
        view_frame[0] = int(float(cx) - float(half) * average_pixels_per_tile);
        view_frame[1] = int(float(cy) - float(down) * rows_per_diagonal);
        view_frame[2] = int(float(cx) + float(half + 2) * average_pixels_per_tile);
        view_frame[3] = int(float(cy) + float(down + 4) * rows_per_diagonal);
        view_frame_tile_x = int16_t(vx);
        view_frame_tile_y = int16_t(vy);
    }
    const int left = view_frame[0], top = view_frame[1], right = view_frame[2], bottom = view_frame[3];
    // Going row by row cuts the frame to the diamond: the top and bottom lines are shortened to
    // the run, and a side shows only where it falls inside it.
    for (int i = 0; i < run_rows; ++i) {
        const int py = y + first_run_row + i;
        if (py < top || py > bottom) continue;
        const int start = x + runs[size_t(i)].start, end = start + runs[size_t(i)].length - 1;
        if (py == top || py == bottom) {
            const int a = std::max(left, start), b = std::min(right, end);
            if (a > b) continue;
            fill(target_, a, py, b, py, 255);
            // A line in colour 0, one pixel right and down, sets the frame off from the terrain.
            fill(target_, a + 1, py + 1, b + 1, py + 1, 0);
        } else {
            for (const int ex : {left, right})
                if (ex >= start && ex <= end) {
                    fill(target_, ex, py, ex, py, 255);
                    fill(target_, ex + 1, py + 1, ex + 1, py + 1, 0);
                }
        }
    }
}

// ---- centring by mouse

int diam_map::start_drag(int px, int py) {
    int c = 0, r = 0;
    if (!player || !point_to_tile(px, py, &c, &r, nullptr)) return 0;
    // The mouse is captured only once the click has hit a tile, so a click outside the diamond
    // starts nothing.
    capture_mouse();
    dragging = 1;
    // Adding 0.5 centres the view on the middle of the tile.
    player->set_view_position(float(c) + 0.5f, float(r) + 0.5f, 0);
    // Level 1 is enough, as the terrain image stays valid and only the markers move.
    set_redraw(1);
    if (main_view) main_view->set_redraw(1);
    return 1;
}

int diam_map::drag(int px, int py) {
    int c = 0, r = 0;
    // Outside the diamond the view stays where it was, but the drag goes on.
    if (!player || !point_to_tile(px, py, &c, &r, nullptr)) return 0;
    player->set_view_position(float(c) + 0.5f, float(r) + 0.5f, 0);
    set_redraw(1);
    if (main_view) main_view->set_redraw(1);
    return 1;
}

void diam_map::end_drag() {
    dragging = 0;
    // Gives back the capture taken in start_drag.
    release_mouse();
}
