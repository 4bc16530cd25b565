// The game's placement outlines: a building's annexes around the building being placed, and the
// wall line being laid, piece by piece.
#include "Engine/data/master_static_object.h"
#include "Engine/map/map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/view/morak_main_view.h"

// Takes two corner tiles from the drag, or the tile under the cursor while nothing is dragged, and
// expands them with wall_path. Each tile is then tested and drawn by itself, so one line can show
// free and blocked pieces side by side.
void MORAK_Main_View::draw_wall_line_outline() {
    if (!world || !player || !map || options.placement_type < 0) return;
    VOK_Master_Static_Object* type = player->get_master_type(options.placement_type);
    if (!type) return;
    int32_t c1, r1, c2, r2;
    // The drag's corners in the order dragged: the outline shows the path the wall will take.
    if (!get_selection_area(&c1, &r1, &c2, &r2, 0)) {
        int cx = 0, cy = 0;
        VOK_View_Pick p;
        if (!options.cursor || !options.cursor(cx, cy) || !is_inside(cx, cy)) return;
        // Saved and put back around the pick, so that drawing goes on in the mode it had.
        const uint8_t mode[2] = {draw_mode[0], draw_mode[1]};
        const int picked = pick('(', 0, cx, cy, &p, 0);
        draw_mode[0] = mode[0];
        draw_mode[1] = mode[1];
        if (picked != picked_ground) return;
        // Cutting off the fraction gives the tile: 12.7 becomes column 12. Equal corners stand for
        // a line of one tile.
        c1 = c2 = int32_t(p.map_x);
        r1 = r2 = int32_t(p.map_y);
    }
    const std::vector<Wall_Piece> path = wall_path(c1, r1, c2, r2);
    for (const Wall_Piece& w : path) {
        // Pieces beyond the map's edge are left out while the rest of the line is still drawn.
        if (w.column < 0 || w.row < 0 || w.column >= map->width || w.row >= map->height) continue;
        const float mx = float(w.column) + 0.5f, my = float(w.row) + 0.5f;
        int sx = 0, sy = 0;
        if (!tile_screen_point(w.column, w.row, &sx, &sy, 1)) continue;
        int32_t corners[8];
        type->get_footprint_screen_corners(map, mx, my, corners);
        // Each corner takes two slots, so this is the midpoint between the first and third
        // corners: 100 and 196 give 148.
        sx += (corners[0] + corners[4]) / 2 - x;
        sy += (corners[1] + corners[5]) / 2 - y;
        int32_t blocker = -1;
        const bool ok = type->can_place(player, mx, my, &blocker, 1, 1, 0, 1, 0, 1, nullptr, 0) == 0;
        // Kinds 0 to 4 become outline pictures 1 to 5; a single piece uses 3, the same as a post.
        draw_outline_type(type, player->color, sx, sy, path.size() == 1 ? 3 : w.kind + 1, 0, outline_word(ok));
    }
}

// The base view draws the building itself first; this adds its annexes. They are not tested one by
// one: the verdict on the main building marks them all.
void MORAK_Main_View::draw_placement_outline() {
    view::draw_placement_outline();
    if (!world || !player || !map || options.placement_type < 0) return;
    auto* type = dynamic_cast<MORAK_Master_Building_Object*>(player->get_master_type(options.placement_type));
    if (!type || type->type_code != 80) return;
    bool any = false;
    for (int16_t a : type->annex_type_id) any = any || a >= 0;
    VOK_View_Pick p;
    // Negative ids are empty annex slots; with all of them empty the ground pick is spared.
    if (!any || !ground_under_cursor(p)) return;
    float mx = p.map_x, my = p.map_y;
    int sx = 0, sy = 0;
    if (!footprint_point(type, mx, my, sx, sy)) return;
    int32_t blocker = -1;
    const uint32_t word = outline_word(type->can_place(player, mx, my, &blocker, 1, 1, 0, 1, 0, 1, nullptr, 0) == 0);
    for (int i = 0; i < 4; ++i) {
        if (type->annex_type_id[i] < 0) continue;
        VOK_Master_Static_Object* annex = player->get_master_type(type->annex_type_id[i]);
        if (!annex || !annex->standing_sprite) continue;
        const float dx = type->annex_x[i], dy = type->annex_y[i];
        // Turns the annex's tile offset into screen distance. With half tiles of 48 by 24, an
        // offset of (1, 0) moves it 48 right and 24 up, and (1, 1) moves it 96 right on the same
        // height.
        const int ax = int(float(half_tile_width) * (dx + dy)) + sx;
        const int ay = int(float(half_tile_height) * (dy - dx)) + sy;
        draw_outline_type(annex, player->color, ax, ay, 0, 0, word);
    }
}
