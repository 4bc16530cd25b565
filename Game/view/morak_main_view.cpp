// The game's main view: pick ranks, double clicks, key scrolling, the erase brush, building and wall
// placement. The command modes are in morak_main_view_commands.cpp.
#include "Game/view/morak_main_view.h"

#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/game/hotkey_table.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/panel_system.h"
#include "Engine/world/game_world.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"
#include "Platform/win_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Turns mouse and keyboard input on the main view into selections, scrolling, erasing, and
// building or wall orders. Mouse releases go to command_click first, and what is left over goes to
// the area commands or the base view. Picks supply the ground point or object that the placing,
// erasing and double-click code works on. During play, buildings and walls are sent as orders
// through the world's command handler, while in the editor walls are created directly on the map.
// The shared options hold the mouse mode and placement type, and changing the mode is what ends a
// placement.
VOK_Particle* MORAK_Main_View::gather_flag = nullptr;

MORAK_Main_View::MORAK_Main_View() = default;

// Null when there is no player or when the player is of another class, so callers have to test the
// result.
MORAK_Player* MORAK_Main_View::game_player() const {
    return dynamic_cast<MORAK_Player*>(player);
}

void MORAK_Main_View::refuse() {
    if (host) host->play_interface_sound(sound_refused);
}

// The point is clamped to the map only when the pick hit ground. On false, the contents of p
// should not be used.
bool MORAK_Main_View::ground_at(int px, int py, VOK_View_Pick* p) {
    if (pick_at_point(pick_kind_ground, 0, px, py, p, nullptr, 1) != picked_ground) return false;
    clamp_to_map(p);
    return true;
}

int MORAK_Main_View::left_down_action(int px, int py, int ctrl, int shift) {
    if (paused() || !mouse_state()) return 0;
    // The erase brush starts with an empty selection. The press still goes on to the base view
    // below after its drag has started.
    if (options.mouse_mode == 124) {
        if (player && player->selection_count > 0) {
            player->clear_selection();
            set_redraw(1);
        }
        drag_start(9, px, py, ctrl, shift);
    }
    return VOK_Main_View::left_down_action(px, py, ctrl, shift);
}

int MORAK_Main_View::left_up_action(int px, int py, int ctrl, int shift) {
    if (mouse_state() && command_click(px, py, ctrl, shift)) return 1;
    // The drag is ended before the area is read. The release counts as handled even if no area
    // comes back, and holding ctrl or shift keeps the wall mode for another stretch.
    if (mouse_state() && drag_kind && options.mouse_mode == 21) {
        // The wall follows the drag's corners in the order dragged, as its outline showed it.
        drag_end();
        int32_t c1, r1, c2, r2;
        if (get_selection_area(&c1, &r1, &c2, &r2, 0)) finish_area_command(c1, r1, c2, r2, !ctrl && !shift);
        return 1;
    }
    return VOK_Main_View::left_up_action(px, py, ctrl, shift);
}

int MORAK_Main_View::right_up_action(int px, int py, int ctrl, int shift) {
    if (mouse_state() && command_click(px, py, ctrl, shift)) return 1;
    return VOK_Main_View::right_up_action(px, py, ctrl, shift);
}

// With fog off everything passes, even a null object. With fog on only three type ids do, and an
// object without a master gets id -1, which matches none of them.
bool MORAK_Main_View::is_object_always_visible(VOK_Static_Object* o) {
    if (map && !map->fog_of_war) return true;
    const int id = o && o->master ? o->master->id : -1;
    return id == 45 || id == 84 || id == 530;
}

// The rank depends on the type's selection level, the object's state and how closely the point hit
// it, where hit class 1 is tested first and larger classes mostly rank lower. For example, a level
// 2 object in state 3 ranks 4, 3 or 2 for classes 1, 2 and 3, but in state 2 it ranks 2, 2 or 1.
int MORAK_Main_View::get_pick_rank(VOK_Static_Object* o, int hit_class) {
    if (!o || !o->master) return 0;
    const VOK_Master_Static_Object* m = o->master;
    const int id = m->id;
    // These two ids rank 2 whatever the hit class, so the class 4 hits that find_objects_at_point
    // adds for them still count.
    if (id == 50 || id == 357) return 2;
    int level = m->selection_level;
    // These ids are ranked as level 3 regardless of the level stored in their master.
    if (id == 79 || id == 196 || id == 234 || id == 235 || id == 236) level = 3;
    switch (level) {
    case 2:
        if (o->state <= 2) return hit_class == 1 || hit_class == 2 ? 2 : hit_class == 3 ? 1 : 0;
        return hit_class == 1 ? 4 : hit_class == 2 ? 3 : hit_class == 3 ? 2 : 0;
    case 3:
        if (o->state == 0 || id == 199) return hit_class == 1 || hit_class == 2 ? 4 : hit_class == 3 ? 1 : 0;
        return hit_class == 1 || hit_class == 2 ? 2 : 0;
    case 4: {
        const bool flagged = (m->draw_flags & 1) != 0;
        if (hit_class == 1) return 5;
        if (hit_class == 2) return m->object_class == 57 ? 0 : 5;
        if (hit_class == 3) return flagged ? 1 : 4;
        return flagged ? 0 : 3;
    }
    default:
        return 1;
    }
}

int MORAK_Main_View::brush_stroke(int x1, int y1, int x2, int y2, int phase) {
    // The view's own brush step moves the brush start; the erase brush needs the start before it.
    const int a1 = brush_start_column, b1 = brush_start_row;
    if (!view::brush_stroke(x1, y1, x2, y2, phase)) return 0;
    VOK_View_Pick end;
    if (pick(int('('), 0, x2, y2, &end, 0) != picked_ground) return 0;
    // A stroke that may not erase still returns 1, because the base view has already accepted it.
    if (options.mouse_mode != 124 || !phase || !map || !world || !may_change_world()) return 1;
    const int a2 = std::min(int(end.map_x), map->width - 1), b2 = std::min(int(end.map_y), map->height - 1);
    const int c1 = std::max(a1, 0), r1 = std::max(b1, 0);
    // Objects are gathered first and killed afterwards, so the tile lists are not changed while
    // they are being walked. The search in this list keeps an object that is listed on several
    // tiles from being killed twice.
    std::vector<VOK_Static_Object*> doomed;
    for (int r = r1; r <= b2; ++r)
        for (int c = c1; c <= a2; ++c) {
            const VOK_Tile* t = map->tile_at(c, r);
            for (int k = 0; t && t->objects && k < t->object_count; ++k) {
                VOK_Static_Object* o = t->objects[k];
                if (o && o->master && o->master->type_code == options.mouse_mode_argument &&
                    std::find(doomed.begin(), doomed.end(), o) == doomed.end())
                    doomed.push_back(o);
            }
        }
    for (VOK_Static_Object* o : doomed) {
        // The object leaves the selection before it is killed, so the selection is not left
        // holding it.
        if (player) player->unselect_object(o);
        o->kill();
    }
    if (!doomed.empty()) set_redraw(2);
    return 1;
}

int MORAK_Main_View::find_objects_at_point(int px, int py, int lowest, int highest, int radius, int worst_class,
                                           int skip_temporary) {
    const int n = view::find_objects_at_point(px, py, lowest, highest, radius, worst_class, skip_temporary);
    // The extra search runs only if there is room for another hit, since it adds one to those the
    // base view found.
    if (n >= hit_limit || !map || !world) return n;
    // Boats on water are hard to hit on their thin pictures: one near the water tile under the
    // pointer counts as a hit.
    VOK_View_Pick p;
    if (pick_at_point(pick_kind_ground, 0, px, py, &p, nullptr, 0) != picked_ground || !p.tile) return n;
    const int c = int(p.map_x), r = int(p.map_y);
    if (c < 0 || r < 0 || c >= map->width || r >= map->height) return n;
    // Only these terrain codes let the wider search go on; over other ground the base view's hits
    // stand as they are.
    switch (map->tile_at(c, r)->terrain) {
    case 7: case 8: case 29: case 30: case 31: case 48: break;
    default: return n;
    }
    for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc) {
            const int tc = c + dc, tr = r + dr;
            if (tc < 0 || tr < 0 || tc >= map->width || tr >= map->height) continue;
            const VOK_Tile* t = map->tile_at(tc, tr);
            for (int k = 0; t->objects && k < t->object_count; ++k) {
                VOK_Static_Object* o = t->objects[k];
                if (!o || !o->master || (o->master->id != 50 && o->master->id != 357)) continue;
                const int ox = int(o->x), oy = int(o->y);
                // The window is lopsided around the pointer's tile. With c = 10, boats whose whole
                // column is 8 to 11 are accepted and one at 12 is not; rows work the same way.
                if (ox < c - 2 || ox > c + 1 || oy < r - 2 || oy > r + 1) continue;
                VOK_View_Hit h;
                h.id = o->id;
                h.hit_class = 4;
                h.anchor_y = 10;
                // The first boat found ends the search, so at most one extra hit is added per
                // call.
                return append_hit(h);
            }
        }
    return n;
}

int MORAK_Main_View::left_dbl_click_action(int px, int py, int ctrl, int shift) {
    if (options.mouse_mode != 0 || !player || !mouse_state()) return 0;
    VOK_View_Pick p;
    if (pick_at_point(pick_kind_object, 1, px, py, &p, nullptr, 1) != picked_object || !p.object) return 0;
    VOK_Static_Object* clicked = p.object;
    const VOK_Master_Static_Object* cm = clicked->master;
    // Only the player's own objects of selection level 3 or 4 start a group selection, and object
    // class 6 is excluded.
    if (!cm || (cm->selection_level != 3 && cm->selection_level != 4) || clicked->owner != player ||
        cm->object_class == 6)
        return 0;
    // With ctrl or shift held, the group is added to the current selection instead of replacing
    // it.
    if (!ctrl && !shift) player->clear_selection();
    player->select_object(clicked, 0);
    if (player->objects)
        for (VOK_Static_Object* o : player->objects->entries) {
            if (!o || o == clicked || !o->master || !is_object_on_screen(o->id, 0)) continue;
            const VOK_Master_Static_Object* om = o->master;
            // Types match if they are the same, if one is the base of the other, or if they share
            // a base. The test for base_id >= 0 stops two types without a base, both holding a
            // negative id, from matching each other. Objects of interface kind 3 match one another
            // whatever their type.
            const bool same = om->id == cm->id || om->base_id == cm->id || om->id == cm->base_id ||
                              (cm->base_id >= 0 && om->base_id == cm->base_id) ||
                              (cm->interface_kind == 3 && om->interface_kind == 3);
            if (same) player->select_object(o, 0);
        }
    // The clicked object stays the first of the selection.
    player->select_object(clicked, 0);
    player->main_selected = clicked;
    if (options.mouse_mode_argument == 5 && parent) {
        parent->action(this, 0, 0, 0);
        set_redraw(1);
        set_mouse_mode(0, 5);
    }
    set_redraw(1);
    return 1;
}

// ---- key scrolling

int MORAK_Main_View::key_scroll(int h, int v) {
    if (!player || (!h && !v)) {
        set_key_scrolling(0);
        return 0;
    }
    const bool first = !key_scrolling;
    if (first) set_key_scrolling(1);
    // Without a clock the time is 0, so the step then depends on the other inputs to scroll_step.
    const uint32_t t = options.clock ? options.clock() : 0;
    const float step = VOK_Main_View::scroll_step(first, t - key_scroll_time, settings.scroll_interval,
                                                  settings.key_max_step);
    // The stored time is left alone when there is no step yet, so short intervals add up until
    // they are long enough to move the view.
    if (step <= 0.0f) return 0;
    // Vertical movement is twice the horizontal step, but still capped. A step of 3 with a maximum
    // of 5 gives 5, not 6.
    const float d = std::min(2.0f * step, settings.key_max_step);
    // Screen directions run diagonally across the map: left and right change x and y by the same
    // amount, up and down change them in opposite directions.
    if (h < 0) player->set_view_position(player->view_x - step, player->view_y - step, 0);
    if (h > 0) player->set_view_position(player->view_x + step, player->view_y + step, 0);
    if (v < 0) player->set_view_position(player->view_x + d, player->view_y - d, 0);
    if (v > 0) player->set_view_position(player->view_x - d, player->view_y + d, 0);
    redraw_with_mini_map();
    key_scroll_time = t;
    return 1;
}

int MORAK_Main_View::scroll_by_keys() {
    if (!hotkeys || options.mouse_mode == 18) return VOK_Main_View::scroll_by_keys();
    // Scrolling stops when the game is paused or the window or view loses the input, so a key held
    // at that moment does not keep the view moving.
    if (paused() || !mouse_state() || !host || !host->foreground() || !has_focus()) {
        set_key_scrolling(0);
        return 0;
    }
    // A key counts when its code (without the modifier flags) is a key at all.
    auto down = [&](int entry) {
        const int32_t k = hotkeys->get_key(2, entry, nullptr, nullptr, nullptr) & 0x0FFFFFFF;
        return k > 0 && k <= 255 && host->key_pressed(k);
    };
    // If both keys of a pair are down, the first one wins: entries 0 and 1 together give -1.
    int h = down(0) ? -1 : down(1) ? 1 : 0;
    int v = down(2) ? -1 : down(3) ? 1 : 0;
    // The second set of keys wins over the first.
    if (down(4)) h = -1;
    else if (down(5)) h = 1;
    if (down(6)) v = -1;
    else if (down(7)) v = 1;
    return key_scroll(h, v);
}

// Directions 0 to 3 map to left, right, up and down in key_scroll; anything else stops the
// scrolling.
int MORAK_Main_View::scroll_step(int direction) {
    if (paused() || !mouse_state() || (host && !host->foreground()) || direction < 0 || direction > 3) {
        set_key_scrolling(0);
        return 0;
    }
    return key_scroll(direction == 0 ? -1 : direction == 1 ? 1 : 0, direction == 2 ? -1 : direction == 3 ? 1 : 0);
}

// ---- placing

void MORAK_Main_View::play_command_sound(VOK_Static_Object* builder) {
    if (!player || !builder || !builder->master) return;
    // The sound comes from one of two fixed types of the player, chosen by the builder's object
    // group, and not from the builder's own type. If the player lacks that type, nothing is
    // played.
    const int index = builder->master->object_group == 2 ? 212 : 118;
    if (VOK_Master_Static_Object* t = player->get_master_type(index)) t->play_command_sound(builder);
}

int MORAK_Main_View::place_at_point(int px, int py, int finish) {
    if (options.mouse_mode != 7) return VOK_Main_View::place_at_point(px, py, 1);
    VOK_View_Pick p;
    if (!ground_at(px, py, &p) || options.placement_type < 0 || !player || !world) return 0;
    // The index is copied because set_mouse_mode runs before the order is sent, and the later
    // steps must still use the type that was being placed.
    const int index = options.placement_type;
    VOK_Master_Static_Object* t = player->get_master_type(index);
    MORAK_Command_Handler* h = dynamic_cast<MORAK_Command_Handler*>(world->command_processor.get());
    if (!t || !h) return 0;
    t->clamp_position(&p.map_x, &p.map_y, world, 1);
    int32_t blocker = -1;
    VOK_Static_Object* builder = options.placement_builder ? first_selected() : nullptr;
    // A result of 0 from can_place means the spot is allowed. On any other result the mode is
    // kept, so the player can try elsewhere.
    if (t->can_place(player, p.map_x, p.map_y, &blocker, 1, 1, 0, 1, 0, 1, builder, 0) != 0) return 0;
    // The mode ends before the selection is checked, so it is over even if no suitable unit turns
    // out to be selected.
    if (finish || index == 621) set_mouse_mode(0, 0);
    if (index != 621 && !t->enabled) return 0;
    const bool special = index == 199 || index == 1001 || index == 1576;
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!player->get_selection(&list, &n, 4, special ? 14 : 58, -1, -1, 0, 0, 0) || n <= 0) return 0;
    if (!special) play_command_sound(list[0]);
    if (!h->command_build_selection(list, n, index, p.map_x, p.map_y, placing_facet)) return 0;
    // A mode that is still set here means that placing goes on.
    if (options.mouse_mode != 0) {
        // The next building of a kept placing mode takes a new facet, drawn from the view's own
        // generator: the world's belongs to the lockstep.
        facet_seed = facet_seed * 214013u + 2531011u;
        // The draw lies between 0 and 32767. With 8 facets a draw of 16384 gives facet 4, while
        // 32767 would give 8, one past the end, so the result is capped at 7.
        const int draw = int((facet_seed >> 16) & 0x7FFF);
        const int facets = t->standing_sprite ? std::max<int>(1, t->standing_sprite->angle_count) : 1;
        placing_facet = std::min(draw * facets / 32767, facets - 1);
    }
    return 1;
}

// Lists the wall's tiles from the first corner to the second, each with its kind: 0 along a row, 1
// along a column, 3 or 4 on a diagonal, 2 for a post. From (2,3) to (5,4) the longer side goes
// first: (2,3), (3,3), (4,3), (5,3), then (5,4), with posts at (2,3), (5,3) and (5,4).
std::vector<MORAK_Main_View::Wall_Piece> MORAK_Main_View::wall_path(int c1, int r1, int c2, int r2) {
    std::vector<Wall_Piece> out;
    auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    // One run from (a, b) to (e, f); `skip_first` leaves out its first tile (the previous run's end).
    auto run = [&](int a, int b, int e, int f, int kind, bool skip_first) {
        const size_t start = out.size();
        // The loop ends because callers pass only straight runs or diagonals with equal sides, so
        // both coordinates arrive together.
        for (;;) {
            out.push_back({a, b, kind});
            if (a == e && b == f) break;
            a += sign(e - a);
            b += sign(f - b);
        }
        if (skip_first && !out.empty()) out.erase(out.begin() + std::ptrdiff_t(start));
        // The ends of a run are posts.
        if (out.size() > start) {
            out[start].kind = 2;
            out.back().kind = 2;
        }
    };
    const int dc = std::abs(c2 - c1), dr = std::abs(r2 - r1);
    if (dc == dr) {
        // Kind 3 is for column and row moving the same way, 4 for opposite ways. A single tile
        // also comes through here and ends up as a post.
        run(c1, r1, c2, r2, sign(c2 - c1) == sign(r2 - r1) ? 3 : 4, false);
    } else if (dc > dr) {
        run(c1, r1, c2, r1, 0, false);
        if (r2 != r1) run(c2, r1, c2, r2, 1, true);
    } else {
        run(c1, r1, c1, r2, 1, false);
        if (c2 != c1) run(c1, r2, c2, r2, 0, true);
    }
    return out;
}

int MORAK_Main_View::finish_area_command(int c1, int r1, int c2, int r2, int plain) {
    int result = 0;
    const int state = host ? host->game_state() : 4;
    VOK_Master_Static_Object* t =
        player && options.placement_type >= 0 ? player->get_master_type(options.placement_type) : nullptr;
    // In play the corners go to the command handler as one order for the selected units. In the
    // editor the pieces are made here, tile by tile, and the mouse mode is kept.
    if (state != VOK_World_Services::state_editor) {
        MORAK_Command_Handler* h =
            world ? dynamic_cast<MORAK_Command_Handler*>(world->command_processor.get()) : nullptr;
        if (t && h && t->enabled) {
            const int index = options.placement_type;
            VOK_Static_Object** list = nullptr;
            int n = 0;
            if (player->get_selection(&list, &n, 4, index == 199 ? 14 : 58, -1, -1, 0, 0, 0) && n > 0) {
                if (index != 199) play_command_sound(list[0]);
                result = h->command_build_line_selection(list, n, index, c1, r1, c2, r2) ? 1 : 0;
            }
        }
        if (plain) set_mouse_mode(0, 0);
    } else {
        result = 1;
        if (t && map && may_change_world())
            for (const Wall_Piece& w : wall_path(c1, r1, c2, r2)) {
                // A tile that is off the map or blocked is skipped and the rest of the wall is
                // still built.
                if (w.column < 0 || w.row < 0 || w.column >= map->width || w.row >= map->height) continue;
                // The half tile puts the piece at the centre of its tile.
                const float x = float(w.column) + 0.5f, y = float(w.row) + 0.5f;
                int32_t blocker = -1;
                if (t->can_place(player, x, y, &blocker, 0, 1, 0, 1, 0, 1, nullptr, 0) == 0)
                    player->make_object(options.placement_type, x, y, 0.0f);
            }
    }
    // The marked area is cleared whether or not anything was ordered, so no old outline is left
    // behind.
    set_selection_area(-1, -1, -1, -1);
    redraw_with_mini_map();
    return result;
}
