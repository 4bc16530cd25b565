// The game's mini-map: display modes, blinking, signals and command-mode clicks.
#include "Game/view/morak_diamond_map.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/data/master_static_object.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/view/morak_main_view.h"
#include "Game/world/morak_command_handler.h"

#include <algorithm>

// One switch for all maps. It stops the plain terrain drawing in draw_tile, forest colours
// included, while calls that bring a highlight or colour still draw.
bool MORAK_Diamond_Map::terrain_off = false;

namespace {

// A missing player, a missing colour record or a negative map colour all give 255, the same index
// that draws the selection.
uint8_t colour_of(const VOK_Player* p) {
    return p && p->color && p->color->map_colour >= 0 ? uint8_t(p->color->map_colour) : 255;
}

// The blink colour of a player colour in the military display, 0 none.
int military_blink(int colour) {
    // The two tables pair up by index: colour 242 blinks as 17 and colour 133 as 128. Keep them
    // the same length and order.
    static const int colours[8] = {242, 36, 241, 243, 133, 252, 84, 251};
    static const int blinks[8] = {17, 34, 51, 64, 128, 113, 80, 97};
    for (int i = 0; i < 8; ++i)
        if (colours[i] == colour) return blinks[i];
    // A colour outside the table comes back unchanged, so its blink looks steady.
    return colour;
}

// Accepts a null list and skips null entries. The callback runs inside the loop over the entries,
// so it must not add or remove any.
template <class F> void each_in(const VOK_Object_List* list, F&& take) {
    if (list)
        for (VOK_Static_Object* o : list->entries)
            if (o) take(o);
}

// An object without an AI module counts as idle on its state alone; with one, its order must also
// be negative.
bool idle(const VOK_Static_Object* o) {
    const UnitAIModule* ai = o->get_unit_ai();
    return o->state == 2 && (!ai || ai->get_order() < 0);
}

// A building that can take a gather point for the units it holds (the data's holding capacity) and
// holds a living soldier (kind 4): the military display marks it as it marks the soldiers outside.
bool holds_soldiers(const VOK_Static_Object* o) {
    if (o->type_code != 80 || !o->master || o->master->garrison_capacity == 0) return false;
    // The qualified call uses the base class's count even if a derived class overrides it.
    for (int i = 0; i < o->VOK_Static_Object::get_contents_count(); ++i)
        if (const VOK_Static_Object* u = o->content_at(i);
            u && u->state == 2 && u->master && u->master->interface_kind == 4)
            return true;
    return false;
}

} // namespace

MORAK_Diamond_Map::MORAK_Diamond_Map() = default;

// Gives null when there is no main view or it is of another class, so callers must test the
// result.
MORAK_Main_View* MORAK_Diamond_Map::game_view() const {
    return dynamic_cast<MORAK_Main_View*>(main_view);
}

// The map's own clock wins over the main view's, and 0 is returned without either. Callers
// subtract these unsigned times, which stays correct when the counter wraps.
uint32_t MORAK_Diamond_Map::now() const {
    if (clock) return clock();
    VOK_Main_View* m = main();
    return m && m->options.clock ? m->options.clock() : 0;
}

void MORAK_Diamond_Map::refuse() {
    if (VOK_Main_View_Host* h = host()) h->play_interface_sound(MORAK_Main_View::sound_refused);
}

// Out-of-range modes are pulled in: -1 becomes 0 and 5 becomes 2. In draw_objects, 1 is the
// military display and 2 picks out resources and idle units.
void MORAK_Diamond_Map::set_display_mode(int mode) {
    display_mode = std::clamp(mode, 0, 2);
    set_redraw(1);
}

// ---- the mouse

int MORAK_Diamond_Map::left_up_action(int px, int py, int ctrl, int shift) {
    // A command click gets the first chance at the release. When it returns 0, or after a drag,
    // the base class handles the click.
    if (in_mouse_state() && !dragging && command_click(1, px, py, ctrl, shift)) return 1;
    return VOK_Diamond_Map_View::left_up_action(px, py, ctrl, shift);
}

int MORAK_Diamond_Map::right_up_action(int px, int py, int ctrl, int shift) {
    if (in_mouse_state() && !dragging && command_click(0, px, py, ctrl, shift)) return 1;
    return VOK_Diamond_Map_View::right_up_action(px, py, ctrl, shift);
}

// Returns 1 if at least one of the three classes had selected objects. With 0, a plain right click
// falls through to the base class.
int MORAK_Diamond_Map::gather_points_at(int column, int row) {
    MORAK_Command_Handler* h =
        world ? dynamic_cast<MORAK_Command_Handler*>(world->command_processor.get()) : nullptr;
    if (!h || !player) return 0;
    int any = 0;
    for (const int object_class : {18, 10, 9}) {
        VOK_Static_Object** list = nullptr;
        int n = 0;
        // An empty class is skipped, not treated as failure, so a mixed selection still gets its
        // gather points from the remaining classes.
        if (!player->get_selection(&list, &n, 3, object_class, -1, -1, 0, 0, 0) || n <= 0) continue;
        // The gather point lies at the tile's corner, as the building's own order puts it.
        h->command_set_gather_point(list, n, -1, float(column), float(row));
        any = 1;
    }
    if (!any) return 0;
    if (MORAK_Main_View::gather_flag && world->particles)
        world->particles->set_visible(MORAK_Main_View::gather_flag, false);
    if (VOK_Main_View_Host* hs = host()) hs->play_interface_sound(MORAK_Main_View::sound_gather_point);
    return 1;
}

// Returns 1 when the click is used up and 0 to pass it on. from_left matters only in mode 0; the
// command modes act on either button.
int MORAK_Diamond_Map::command_click(int from_left, int px, int py, int, int shift) {
    const int mode = mouse_mode_now();
    const int value = main() ? main()->options.mouse_mode_argument : 0;
    int c = 0, r = 0;
    const bool on_tile = tile_at_point(px, py, &c, &r);
    // Orders aim at the tile's centre, so column 12 becomes 12.5. Off the map these values mean
    // nothing, which is why their uses below are guarded by on_tile.
    const float cx = float(c) + 0.5f, cy = float(r) + 0.5f;
    MORAK_Main_View* v = game_view();
    MORAK_Command_Handler* h =
        world ? dynamic_cast<MORAK_Command_Handler*>(world->command_processor.get()) : nullptr;
    switch (mode) {
    case 0:
        // Returns before release_mouse, so the base class still finds the mouse state it needs for
        // a left click.
        if (from_left) return 0;
        release_mouse();
        return on_tile ? gather_points_at(c, r) : 0;
    case 109:
    case 125:
        release_mouse();
        if (!v) return 1;
        // Shift collects points until the route has max_route - 1 of them; the next click then
        // sends it even with shift held. A miss with shift refuses but keeps the route, while a
        // miss that would have sent it cancels the route.
        if (shift && v->route_count < MORAK_Main_View::max_route - 1) {
            if (on_tile)
                v->add_route_point(cx, cy);
            else
                refuse();
        } else if (on_tile) {
            v->send_route(cx, cy, mode == 125);
        } else {
            refuse();
            v->cancel_route();
        }
        return 1;
    case 111:
        release_mouse();
        // A click off the map leaves the mode active for another try. On a tile the mode ends even
        // if no building took the point.
        if (!on_tile) return 0;
        gather_points_at(c, r);
        set_mouse_mode(0, 0);
        return 1;
    case 130:
    case 131: {
        release_mouse();
        VOK_Static_Object** list = nullptr;
        int n = 0;
        // The order of the tests matters: get_selection fills list and n before command_unload
        // reads them. Mode 130 passes 0 and -1, mode 131 passes 1 and the mouse mode's argument.
        const bool sent =
            on_tile && h && player &&
            player->get_selection(&list, &n, -1, -1, -1, -1, mode == 131 ? 1 : 0, 0, 0) &&
            h->command_unload(list, n, cx, cy, mode == 130 ? 0 : 1, mode == 130 ? -1 : value) != 0;
        if (!sent) refuse();
        set_mouse_mode(0, 0);
        return 1;
    }
    case 132:
    case 133:
    case 134:
    case 135: {
        release_mouse();
        VOK_Static_Object* first = player && player->selection_count > 0 ? player->selection[0] : nullptr;
        // Only the first selected object gets the order. Modes 132 to 135 become 3 to 6 through
        // mode - 129.
        const bool sent =
            on_tile && h && first && h->command_unload(&first, 1, cx, cy, mode - 129, value) != 0;
        if (!sent) refuse();
        set_mouse_mode(0, 0);
        return 1;
    }
    case 136:
        release_mouse();
        // h can be non-null only when world is, so world needs no test of its own before comm is
        // read.
        if (on_tile && h && player)
            h->command_flare(player->number,
                             world->comm ? world->comm->get_my_player_number() : player->number, -1, cx, cy);
        else
            refuse();
        set_mouse_mode(0, 0);
        return 1;
    default:
        return 0;
    }
}

// ---- drawing

void MORAK_Diamond_Map::draw_tile(int column, int row, int highlight, int colour) {
    // Calls with a highlight or colour go straight to the base drawing, past the terrain switch
    // and the bounds checks below.
    if (highlight || colour) {
        diam_map::draw_tile(column, row, highlight, colour);
        return;
    }
    if (terrain_off || !map || column < 0 || row < 0 || column >= map_width || row >= map_height) return;
    const VOK_Tile* t = map->tile_at(column, row);
    if (!t || t->terrain >= map->terrain_count) return;
    const VOK_Terrain_Type& tt = map->terrains[t->terrain];
    int c = 0;
    // Shape 0 takes the first colour, the listed shapes the third, and other shapes up to 16 the
    // second. Shape 20 would leave c at 0, which draws nothing unless an object colour replaces
    // it.
    switch (t->slope_shape) {
    case 0:
        c = tt.map_color;
        break;
    case 2:
    case 3:
    case 6:
    case 10:
    case 11:
    case 14:
    case 16:
        c = tt.map_color_2;
        break;
    default:
        c = t->slope_shape <= 16 ? tt.map_color_1 : 0;
        break;
    }
    // Forests show through at the higher detail levels.
    VOK_Main_View* m = main();
    // Looks at the tile and its neighbours, clipped to the map, so corner tile 0,0 checks four
    // tiles. The loops do not stop at a hit: the last non-zero object colour in row order wins
    // over the terrain.
    if (!m || m->options.detail > 1)
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, map_height - 1); ++r)
            for (int q = std::max(column - 1, 0); q <= std::min(column + 1, map_width - 1); ++q)
                if (const uint8_t oc = object_colour_at(q, r)) c = oc;
    if (c) diam_map::draw_tile(column, row, 0, c);
}

void MORAK_Diamond_Map::draw_object_dot(VOK_Static_Object* o, int a, int, int fixed) {
    // Negative positions are rejected before the conversion to int, which would round -0.5 to 0
    // and put the dot on the first tile.
    if (!o || !o->master || !map || o->x < 0.0f || o->y < 0.0f) return;
    const int c = int(o->x), r = int(o->y);
    if (c >= map_width || r >= map_height) return;
    // Visibility 0 draws nothing. Below, 128 keeps only types marked visible in fog, and 15 rules
    // out fog copies.
    const int v = tile_visibility(c, r);
    if (v == 0) return;
    int mode = o->master->minimap_mode, colour = a;
    if (o->master->type_code == 25) {
        // A copy under fog: what the player last saw, never over a visible tile.
        if (v == 15) return;
        mode = 0;
        colour = 255;
        if (const auto* copy = dynamic_cast<const VOK_Doppleganger_Object*>(o)) {
            const int owner = copy->owner ? copy->owner->number : -1;
            // The copy must belong to a player whose vision this player receives, and must not be
            // hidden for this player. The range test on owner keeps the array index within 0 to
            // 15. Otherwise mode 0 and colour 255 remain.
            if (owner >= 0 && owner < 16 && player && player->receives_vision[owner] == 1 &&
                !(copy->hidden_for & uint32_t(player_bit))) {
                if (fixed) {
                    mode = 0;
                    colour = a;
                } else {
                    mode = copy->minimap_mode;
                    // A colour of 0 in the copy means none was stored, so the colour of the source
                    // object's owner is used.
                    colour = copy->minimap_color
                                 ? copy->minimap_color
                                 : colour_of(world ? world->get_player(copy->source_owner_number) : nullptr);
                }
            }
        }
    } else {
        if (v == 128 && !o->master->visible_in_fog) return;
        // With fixed set, the caller's colour stands even for mode 3 types; that is how a selected
        // object stays white instead of taking its owner's colour.
        if (mode == 3 && !fixed) colour = colour_of(o->owner);
    }
    const int cls = o->master->object_class;
    switch (mode) {
    case 1:
    case 10:
        draw_dot(c, r, colour, 1, o);
        break;
    case 2:
    case 3:
        draw_dot(c, r, colour, 2, o);
        break;
    case 0:
        // Types with no dot of their own still appear in the special displays: resources in mode
        // 2, and classes 23 to 25 in modes 1 and 2. In mode 0 they stay hidden.
        if (display_mode == 2 && (o->master->id == 50 || cls == 1 || cls == 4 || cls == 27 || cls == 60))
            draw_dot(c, r, colour, 2, o);
        else if (display_mode != 0 && cls >= 23 && cls <= 25)
            draw_dot(c, r, colour, 2, o);
        break;
    default:
        break;
    }
}

void MORAK_Diamond_Map::draw_marked_unit(VOK_Static_Object* o, int colour, int blink_colour) {
    if (!o) return;
    // Formation is tested only for objects without an AI module. With one, order 700 alone decides
    // whether the blink colour is used.
    if (const UnitAIModule* ai = o->get_unit_ai()) {
        if (ai->get_order() == 700 && blink_phase) colour = blink_colour;
    } else if (o->in_formation()) {
        if (blink_phase) colour = blink_colour;
    }
    draw_object_dot(o, colour, colour, 0);
}

void MORAK_Diamond_Map::draw_cross(int column, int row, int colour, int s) {
    int m = 0, o = 0;
    if (!target_ || !tile_to_pixel(column, row, &m, &o)) return;
    // Each line a pixel at a time, clipped by the fill.
    auto line = [&](int x1, int y1, int x2, int y2, int col) {
        // The longer extent sets the step count, so no gap appears in the line. With s = 2 a
        // stroke has n = 4 and five pixels; n = 0 draws a single pixel and avoids a division by
        // zero.
        const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        for (int i = 0; i <= n; ++i) {
            const int px = x1 + (n ? (x2 - x1) * i / n : 0), py = y1 + (n ? (y2 - y1) * i / n : 0);
            fill(target_, px, py, px, py, col);
        }
    };
    // A copy in colour 0, one pixel to the right, goes down before its coloured stroke so that the
    // stroke stays on top.
    line(m - s + 1, o - s, m + s + 1, o + s, 0);
    line(m - s, o - s, m + s, o + s, colour);
    line(m + s + 1, o - s, m - s + 1, o + s, 0);
    line(m + s, o - s, m - s, o + s, colour);
}

void MORAK_Diamond_Map::signal_object(VOK_Static_Object* o, int track) {
    if (!o) return;
    if (track && world && world->command_processor)
        world->command_processor->track_commanded_object(o->id, -1, -1.0f, -1.0f);
    const uint32_t t = now();
    // A repeat from the object that signalled last refreshes its slot, so one unit under steady
    // attack does not fill the ring. An object that signalled earlier, with another in between,
    // takes a new slot.
    if (last_signal >= 0 && signal_in_use[last_signal] && signal_object_id[last_signal] == o->id) {
        signal_time[last_signal] = t;
        signal_x[last_signal] = o->x;
        signal_y[last_signal] = o->y;
        current_signal = uint8_t(last_signal);
        return;
    }
    const int k = next_signal;
    signal_x[k] = o->x;
    signal_y[k] = o->y;
    signal_time[k] = t;
    signal_object_id[k] = o->id;
    signal_in_use[k] = 1;
    last_signal = k;
    current_signal = uint8_t(k);
    // The slots form a ring: after the last one the index returns to 0 and the oldest signal is
    // overwritten. ring_full records that every slot has been used once, which jump_to_signal
    // needs when it steps back past slot 0.
    next_signal = uint8_t((k + 1) % signal_slots);
    if (k == signal_slots - 1) ring_full = 1;
    set_redraw(1);
}

void MORAK_Diamond_Map::draw_signals() {
    if (!target_) return;
    const uint32_t t = now();
    for (int k = 0; k < signal_slots; ++k) {
        if (!signal_in_use[k] || signal_x[k] < 0.0f || signal_y[k] < 0.0f) continue;
        // Unsigned subtraction gives the right age across a clock wrap: now 16 minus a start of
        // 4294967280 is 32.
        const uint32_t e = t - signal_time[k];
        int s = 0, c = 0;
        // The square shrinks with age: at 850 it has s = 11 and colour 70. From 2400 on it is no
        // longer drawn, but its slot stays in use so the player can still jump to it.
        if (e < 700)
            s = 16, c = 71;
        else if (e < 1000)
            s = 11, c = 70;
        else if (e < 1300)
            s = 8, c = 69;
        else if (e < 1600)
            s = 6, c = 68;
        else if (e < 1900)
            s = 4, c = 67;
        else if (e < 2400)
            s = 2, c = 66;
        else
            continue;
        int m = 0, o = 0;
        if (!tile_to_pixel(int(signal_x[k]), int(signal_y[k]), &m, &o)) continue;
        auto square = [&](int cx, int cy, int col) {
            // Four one-pixel edges make an outline 2s + 1 pixels wide, 33 for s = 16.
            fill(target_, cx - s, cy - s, cx + s, cy - s, col);
            fill(target_, cx - s, cy + s, cx + s, cy + s, col);
            fill(target_, cx - s, cy - s, cx - s, cy + s, col);
            fill(target_, cx + s, cy - s, cx + s, cy + s, col);
        };
        square(m + 1, o + 1, 0);
        square(m, o, c);
    }
}

void MORAK_Diamond_Map::jump_to_signal() {
    // An unused current slot falls back to the latest signal; a negative last_signal means there
    // has been none.
    if (!signal_in_use[current_signal]) {
        if (last_signal < 0) return;
        current_signal = uint8_t(last_signal);
    }
    const int k = current_signal;
    if (signal_in_use[k] && player) {
        player->set_view_position(signal_x[k], signal_y[k], 0);
        player->set_view_tile(int(signal_x[k]), int(signal_y[k]));
        set_redraw(1);
        if (main_view) main_view->set_redraw(1);
    }
    // Moves on to the next older signal for the following call. With signals in slots 0, 1 and 2,
    // repeated jumps visit 2, 1, 0 and then 2 again; once the ring is full, slot 0 leads to the
    // last slot instead.
    current_signal = uint8_t(k > 0 ? k - 1 : ring_full ? signal_slots - 1 : std::max(last_signal, 0));
}

// The drawing order is the layering: what a later stage draws covers earlier dots on the same
// tile.
void MORAK_Diamond_Map::draw_objects() {
    if (!world || !player) return;
    const uint32_t t = now();
    // The phase flips at most once per draw, so blinking depends on the map being redrawn. Marked
    // units, idle workers and flares share it and blink together.
    if (t - blink_time > blink_interval) {
        blink_phase = !blink_phase;
        blink_time = t;
    }
    // Stage 1: nature's objects by class.
    draw_stage = 1;
    // The military display leaves nature out entirely.
    if (display_mode != 1)
        if (const VOK_Player* nature = world->get_player(0))
            each_in(nature->objects.get(), [&](VOK_Static_Object* o) {
                if (!o->master) return;
                const int cls = o->master->object_class;
                int colour = -1;
                bool resource = false;
                switch (cls) {
                case 1:
                case 4:
                case 5:
                case 27:
                case 60:
                    colour = 169;
                    resource = true;
                    break;
                case 23:
                case 24:
                case 25:
                    colour = 169;
                    break;
                case 28:
                    colour = 255;
                    break;
                case 29:
                    colour = 239;
                    break;
                case 30:
                    colour = 114;
                    break;
                case 31:
                    // Class 31 is too broad to show whole, so just these three ids get a dot.
                    if (o->master->id == 1117 || o->master->id == 1160 || o->master->id == 1161)
                        colour = 22;
                    else
                        return;
                    break;
                default:
                    if (display_mode == 0) draw_object_dot(o, 255, 255, 0);
                    return;
                }
                // In mode 2 an exhausted resource disappears; the other displays that show nature
                // keep it.
                if (display_mode == 2 && resource && o->resource_amount <= 0.0f) return;
                draw_object_dot(o, colour, colour, 1);
            });
    // Drawn here so that the players' dots cover the signal squares.
    draw_signals();
    // Stage 2: the other players, then the viewing player on top.
    draw_stage = 2;
    std::vector<VOK_Player*> order;
    for (int pn = 1; pn < world->player_count(); ++pn)
        if (VOK_Player* p = world->get_player(pn); p && p != player) order.push_back(p);
    // When the viewer is player 0, the objects were handled in stage 1 and are not added again.
    if (player->number != 0) order.push_back(player);
    const int shown = player->number;
    for (VOK_Player* p : order) {
        const int c = colour_of(p);
        const int blink = military_blink(c);
        const bool own = p == player;
        const bool ally = !own && player->is_ally(p->number);
        const bool enemy = !own && player->is_enemy(p->number);
        auto seen = [&](const VOK_Static_Object* o) { return o->is_visible_to(shown); };
        each_in(p->dormant_objects.get(), [&](VOK_Static_Object* o) {
            if (!seen(o)) return;
            if (display_mode != 2)
                draw_object_dot(o, c, c, 0);
            else if (o->master && o->master->id == 50)
                draw_object_dot(o, 78, 78, 0);
        });
        if (display_mode == 0)
            each_in(p->late_pass_objects.get(), [&](VOK_Static_Object* o) {
                if (seen(o)) draw_object_dot(o, c, c, 0);
            });
        each_in(p->objects.get(), [&](VOK_Static_Object* o) {
            // The viewer's own selected objects are left for stage 3, and id 274, the flare, for
            // the last stage.
            if (!o->master || (own && (o->select_flags & 1)) || !seen(o) || o->master->id == 274) return;
            const VOK_Master_Static_Object* m = o->master;
            const int id = m->id, cls = m->object_class, kind = m->interface_kind;
            if (display_mode == 0) {
                draw_object_dot(o, c, c, 0);
            } else if (display_mode == 2) {
                if (id == 45 || id == 84 || id == 530)
                    draw_object_dot(o, c, c, 0);
                else if (own && (id == 165 || id == 931 || cls == 12 || cls == 14 || cls == 58) && idle(o) &&
                         blink_phase)
                    draw_object_dot(o, c, c, 0);
            } else if (own) {
                if (cls == 50 || cls == 17 || cls == 59 || kind == 4 || holds_soldiers(o))
                    draw_marked_unit(o, c, blink);
            } else if (ally) {
                if (cls == 50)
                    draw_marked_unit(o, c, blink);
                else if (kind == 4) {
                    // An ally's soldier shows a lighter shade while it attacks (within the palette).
                    const auto* a = dynamic_cast<const VOK_Action_Object*>(o);
                    // The limit keeps the sum within one byte: 242 becomes 245 and 252 becomes
                    // 255, while 253 stays as it is.
                    const int shade = a && a->current_action_state() == 12 && c <= 252 ? c + 3 : c;
                    draw_object_dot(o, shade, shade, 0);
                }
            } else {
                const bool fighting =
                    (kind == 2 || kind == 10 || kind == 11) && id != 70 && cls != 8 && cls != 6;
                // Kind 4 is shown for anyone who is neither the viewer nor an ally. The fighting
                // types and kind 3 need a declared enemy, so a neutral player shows soldiers
                // alone.
                if ((enemy && (fighting || kind == 3)) || kind == 4) draw_object_dot(o, c, c, 0);
            }
        });
    }
    // Stage 3: the selection in white.
    draw_stage = 3;
    for (int i = 0; i < player->selection_count; ++i) {
        VOK_Static_Object* o = player->selection[i];
        if (!o || !o->is_visible_to(shown)) continue;
        // The last argument fixes the colour at 255 whatever the type's own mode says.
        draw_object_dot(o, 255, 255, 1);
        // A selected building shows where its units gather.
        const auto* b = dynamic_cast<const MORAK_Building_Object*>(o);
        const int kind = o->master ? o->master->interface_kind : 0;
        // The cross needs a set point with both coordinates at 0 or above, since the int
        // conversion would move a small negative value onto the map.
        if (b && b->gather_point_set && (kind == 2 || kind == 10 || kind == 11) && b->gather_x >= 0.0f &&
            b->gather_y >= 0.0f)
            draw_cross(int(b->gather_x), int(b->gather_y), 255, 2);
    }
    // Stage 4: the player's objects with their alarm raised, in their type's own colour.
    draw_stage = 4;
    if (display_mode != 2)
        each_in(player->objects.get(), [&](VOK_Static_Object* o) {
            const auto* c = dynamic_cast<const MORAK_Combat_Object*>(o);
            // Passing 1 as the last argument keeps the type's colour from being replaced by the
            // owner's. Coming after stage 3, it also covers the white dot of a selected object.
            if (c && c->remembered_level && o->master)
                draw_object_dot(o, o->master->minimap_color, o->master->minimap_color, 1);
        });
    // Stage 100: the player's flares as blinking crosses.
    draw_stage = 100;
    // Flares bypass draw_object_dot, so neither tile visibility nor the display mode hides the
    // player's own. The cross alternates between 69 and 255 with the blink phase.
    each_in(player->objects.get(), [&](VOK_Static_Object* o) {
        if (o->master && o->master->id == 274 && o->x >= 0.0f && o->y >= 0.0f)
            draw_cross(int(o->x), int(o->y), blink_phase ? 69 : 255, 4);
    });
}
