// The main view's scrolling and mouse handling by mouse mode.
#include "Engine/view/main_view.h"

#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/string_resource.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/panel_system.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Platform/win_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The objects of the owner whose main building is `o` (a building's annexes).
std::vector<VOK_Static_Object*> annexes_of(VOK_Static_Object* o) {
    // The result is a separate list of pointers into the owner's objects, empty when the object,
    // its owner or the owner's list is null. Null entries are skipped.
    std::vector<VOK_Static_Object*> out;
    if (!o || !o->owner || !o->owner->objects) return out;
    for (VOK_Static_Object* a : o->owner->objects->entries)
        if (a && a->annex_parent == o) out.push_back(a);
    return out;
}

// The lowest draw layer of an object's pictures (20 without any): 0 asks for a full redraw.
int lowest_layer(const VOK_Static_Object* o) {
    // Callers take the minimum over an object and its annexes, so 20 stands for "no picture"
    // without pulling the result down to 0.
    if (!o || !o->sprite) return 20;
    return o->sprite->layer;
}

// Bit 1 must be set and bit 8 clear: flags 1 or 3 count as selected, 9 does not.
bool selected_flag(const VOK_Static_Object* o) {
    return o && (o->select_flags & 1) && !(o->select_flags & 8);
}

} // namespace

VOK_Main_View::VOK_Main_View() {
    drag_threshold = 10;
}

VOK_Main_View::~VOK_Main_View() {
    clear_markers();
}

// Without a host the state counts as 4, the lowest one that passes, so the view's mouse works on
// its own.
bool VOK_Main_View::mouse_state() const {
    const int s = host ? host->game_state() : 4;
    return s >= 4 && s <= 7;
}

// Guards the modes that act on objects directly, such as carrying, removing and turning. Ordinary
// orders to the selection do not ask it.
bool VOK_Main_View::may_change_world() const {
    return !host || host->game_state() == VOK_World_Services::state_editor || host->single_player();
}

VOK_Static_Object* VOK_Main_View::first_selected() const {
    return player && player->selection_count > 0 ? player->selection[0] : nullptr;
}

// Both values are stored before the host is told, so a host that reads them back sees the new
// mode. The argument carries meaning of its own: 1 in mode 8 marks a picked-up object, 5 in mode 0
// makes clicks report to the parent.
void VOK_Main_View::set_mouse_mode(int mode, int value) {
    options.mouse_mode = mode;
    options.mouse_mode_argument = value;
    if (host) host->mouse_mode_changed(mode, value);
}

void VOK_Main_View::redraw_with_mini_map() {
    set_redraw(1);
    if (mini_map) mini_map->set_redraw(1);
}

void VOK_Main_View::draw() {
    if (world && player) {
        view::draw();
        return;
    }
    // Without a world or a player the base drawing is left out and only an empty clip is opened
    // and closed.
    begin_clip(1);
    end_clip();
}

// ---- scrolling

float VOK_Main_View::scroll_step(bool first, uint32_t elapsed, int32_t interval, float max_step) {
    // The profile's speed divides: keep it in the range the options accept.
    interval = std::clamp(interval, 10, 200);
    // The first step is one whole unit, so scrolling answers at once. Later steps are the elapsed
    // intervals rounded down to halves: with an interval of 40, 70 ms gives 1.75 and so 1.5, 30 ms
    // gives 0.5 and 15 ms gives 0.
    float step = 1.0f;
    if (!first) {
        const float q = float(elapsed) / float(interval);
        const float t = std::trunc(q);
        step = q - t >= 0.5f ? t + 0.5f : t;
    }
    // The cap keeps a long gap between two calls from throwing the view far across the map.
    return std::min(step, max_step);
}

int VOK_Main_View::scroll_step_apply(int h, int v, bool first, uint32_t& time, float max_step) {
    const uint32_t t = now();
    // The unsigned difference stays right when the millisecond counter wraps round. On the first
    // step it is ignored, so an old time does no harm.
    const float step = scroll_step(first, t - time, settings.scroll_interval, max_step);
    // When the step is 0 the stored time is left alone, so short gaps add up until they reach half
    // an interval. Storing the time here would stop the view whenever idle calls come quickly.
    if (step <= 0.0f || !player) return 0;
    const float d = std::min(2.0f * step, max_step);
    // Left and right change both map axes with the same sign, up and down with opposite signs and
    // by d, twice the step within the same cap. Each line reads the position again, so at a corner
    // the moves add up: right and up with step 0.5 and a cap of 1 or more ask for +1.5 in x and
    // -0.5 in y.
    if (h < 0) player->set_view_position(player->view_x - step, player->view_y - step, 0);
    if (h > 0) player->set_view_position(player->view_x + step, player->view_y + step, 0);
    if (v < 0) player->set_view_position(player->view_x + d, player->view_y - d, 0);
    if (v > 0) player->set_view_position(player->view_x - d, player->view_y + d, 0);
    redraw_with_mini_map();
    time = t;
    return 1;
}

int VOK_Main_View::scroll_by_edge() {
    const VOK_Panel_System& ps = panel_system();
    int px = 0, py = 0;
    // The order of the tests matters: options.cursor is checked before it is called, and only its
    // success gives px and py a meaning. Keys win over the edge, a panel that is modal or holds
    // the capture blocks it, and so does a selection drag (kind 2).
    const bool ok = mouse_state() && !paused() && settings.edge_scrolling && (!host || host->foreground()) &&
                    (!host || !host->modal_open()) && !ps.modal_panel &&
                    (!ps.capture_panel || ps.capture_panel == this) && !key_scrolling && options.cursor &&
                    options.cursor(px, py) && drag_kind != 2;
    int h = 0, v = 0;
    if (ok) {
        // The window's rectangle: the render area the view draws into.
        const int right = render_area ? render_area->width : x + width;
        const int bottom = render_area ? render_area->height : y + height;
        const int b = settings.edge_border;
        // With a width of 800 and a border of 2, px 0 and 1 scroll left, 798 and 799 scroll right.
        // A pointer beyond the window counts as being at its edge.
        h = px < b ? -1 : px > right - 1 - b ? 1 : 0;
        v = py < b ? -1 : py > bottom - 1 - b ? 1 : 0;
    }
    // Leaving the border and failing any test above end up here alike, so a pause made for
    // scrolling is lifted in both cases.
    if (!h && !v) {
        set_edge_scrolling(0);
        return 0;
    }
    // Must be read before the flag is set, as it selects the whole first step.
    const bool first = !edge_scrolling;
    if (first) set_edge_scrolling(1);
    scroll_step_apply(h, v, first, edge_scroll_time, settings.edge_max_step);
    return edge_scrolling;
}

int VOK_Main_View::scroll_by_keys() {
    // Losing the focus or the foreground counts as letting go of the keys. A host is required
    // because the key states come from it.
    if (paused() || !mouse_state() || (host && !host->foreground()) || !has_focus() || !host) {
        set_key_scrolling(0);
        return 0;
    }
    auto down = [&](int vk) { return host->key_pressed(vk); };
    // In mode 18 the arrows move the first selected object instead of the view, by a fixed step
    // per call whatever time has passed. Keys combine: up and right together give 2k in x and 0 in
    // y.
    if (options.mouse_mode == 18) {
        VOK_Static_Object* o = first_selected();
        if (!o || !may_change_world()) return 0;
        const float k = settings.carried_key_step;
        bool moved = false;
        auto move = [&](float dx, float dy) {
            o->set_position(o->x + dx, o->y + dy, 0.0f);
            moved = true;
        };
        if (down(VK_UP)) move(k, -k);
        if (down(VK_DOWN)) move(-k, k);
        if (down(VK_LEFT)) move(-k, -k);
        if (down(VK_RIGHT)) move(k, k);
        if (moved) redraw_with_mini_map();
        return moved ? 1 : 0;
    }
    // When opposite keys are held, left wins over right and up over down.
    const int h = down(VK_LEFT) ? -1 : down(VK_RIGHT) ? 1 : 0;
    const int v = down(VK_UP) ? -1 : down(VK_DOWN) ? 1 : 0;
    if (!h && !v) {
        set_key_scrolling(0);
        return 0;
    }
    const bool first = !key_scrolling;
    if (first) set_key_scrolling(1);
    return scroll_step_apply(h, v, first, key_scroll_time, settings.key_max_step);
}

namespace {
// Pause wanted when a world update takes longer than `threshold` ms.
bool slow(const VOK_Main_View_Host* host, float threshold) {
    // Strictly greater, and false without a host, so nothing is paused then.
    return host && host->update_load_ms() > threshold;
}
} // namespace

void VOK_Main_View::set_edge_scrolling(int flag) {
    // Only a change of the flag goes on to scroll_pause(), so the update time is judged once at
    // the start of a scroll and not at every step.
    if (flag == edge_scrolling) return;
    edge_scrolling = flag;
    scroll_pause(flag, key_scrolling);
}

void VOK_Main_View::set_key_scrolling(int flag) {
    if (flag == key_scrolling) return;
    key_scrolling = flag;
    scroll_pause(flag, edge_scrolling);
}

// Pauses a single-player game while the view scrolls, if world updates take over 40 ms.
// paused_by_view records that the pause came from here, so one that was already in force is never
// lifted by the end of scrolling.
void VOK_Main_View::scroll_pause(int started, int other_scrolling) {
    if (!settings.scroll_pause || !host || !host->single_player()) return;
    if (started) {
        if (slow(host, 40.0f)) {
            pause_wanted = 1;
            if (!host->is_paused(true)) {
                host->set_pause(1, 1);
                paused_by_view = 1;
            }
        }
    } else if (!other_scrolling) {
        pause_wanted = 0;
        if (paused_by_view) {
            host->set_pause(0, 0);
            paused_by_view = 0;
        }
    }
}

int VOK_Main_View::handle_idle() {
    // Edge scrolling runs first and sees the key flag of the previous call, so keys that have just
    // gone down stop it on the next call.
    scroll_by_edge();
    scroll_by_keys();
    return panel::handle_idle();
}

// ---- drags

int VOK_Main_View::drag_start(int kind, int px, int py, int ctrl, int shift) {
    const int changed = view::drag_start(kind, px, py, ctrl, shift);
    if (changed && mini_map) mini_map->set_redraw(1);
    // A selection drag has its own, higher limit of 80 ms, but shares the pause flags with
    // scrolling.
    if (kind == 2 && settings.scroll_pause && host && host->single_player() && slow(host, 80.0f)) {
        pause_wanted = 1;
        if (!host->is_paused(true)) {
            host->set_pause(1, 1);
            paused_by_view = 1;
        }
    }
    return changed;
}

int VOK_Main_View::drag_move(int px, int py) {
    const int changed = view::drag_move(px, py);
    if (changed && mini_map) mini_map->set_redraw(1);
    return changed;
}

void VOK_Main_View::drag_end() {
    // The kind is tested before the base class ends the drag, while it still tells which drag this
    // was.
    if (drag_kind == 2) {
        pause_wanted = 0;
        if (paused_by_view && host) {
            host->set_pause(0, 0);
            paused_by_view = 0;
        }
    }
    view::drag_end();
}

// ---- the mouse

int VOK_Main_View::mouse_move_action(int, int, int, int) {
    if (!mouse_state()) return 0;
    const int m = options.mouse_mode;
    // These modes put an object down at the pointer, so each move asks for a redraw.
    if (m == 1 || m == 7 || m == 8) set_redraw(1);
    return 1;
}

int VOK_Main_View::get_help_info(char* text, int size, int* page, int px, int py) {
    VOK_View_Pick p;
    if (pick_at_point(pick_kind_object, 2, px, py, &p, nullptr, 1) == picked_object && p.object &&
        p.object->master) {
        if (text && size > 0) {
            // The text is emptied first, so a load that writes nothing does not leave the caller's
            // old text in place.
            text[0] = 0;
            load_language_string(uint32_t(p.object->master->get_help_string_id()), text, size);
        }
        if (page) *page = p.object->master->get_help_page_id();
        return 1;
    }
    return panel::get_help_info(text, size, page, px, py);
}

int VOK_Main_View::left_down_action(int px, int py, int ctrl, int shift) {
    if (!mouse_state()) return 0;
    // While paused a press is reported as handled but starts nothing, neither a drag nor a
    // capture.
    if (paused()) return 1;
    VOK_View_Pick p;
    switch (options.mouse_mode) {
    case 1:
        if (!may_change_world() || pick_at_point(pick_kind_ground, 0, px, py, &p, nullptr, 1) != picked_ground)
            break;
        clamp_to_map(&p);
        if (options.placement_type >= 0 && player && world) {
            VOK_Player* owner = player;
            // The player's own type is preferred. If the player lacks it, player 0's is used, and
            // the create command then goes through player 0 as well. A negative placement_type
            // means that nothing is chosen.
            VOK_Master_Static_Object* t = player->get_master_type(options.placement_type);
            if (!t && world->get_player(0)) {
                owner = world->get_player(0);
                t = owner->get_master_type(options.placement_type);
            }
            if (t) {
                t->clamp_position(&p.map_x, &p.map_y, world, 1);
                owner->command_create_object(options.placement_type, p.map_x, p.map_y, 0.0f);
            }
        }
        break;
    case 2:
    case 3:
    case 17:
        if (player && player->selection_count > 0) {
            player->clear_selection();
            set_redraw(1);
        }
        drag_start(3, px, py, ctrl, shift);
        break;
    // Unlike the modes above, mode 21 keeps the selection while its area is drawn.
    case 21:
        drag_start(3, px, py, ctrl, shift);
        break;
    case 9:
    case 10:
    case 19:
    case 22:
        if (player && player->selection_count > 0) {
            player->clear_selection();
            set_redraw(1);
        }
        // The argument tells the buttons apart in mode 19: 0 for the left, 1 for the right, set in
        // right_down_action().
        if (options.mouse_mode == 19) set_mouse_mode(19, 0);
        drag_start(9, px, py, ctrl, shift);
        break;
    case 15: {
        if (!may_change_world()) break;
        // Objects without a master and those of class 34 cannot be picked up.
        if (pick_at_point(pick_kind_object, 0, px, py, &p, first_selected(), 1) != picked_object || !p.object ||
            !p.object->master || p.object->master->object_class == 34)
            break;
        VOK_Static_Object* o = p.object;
        // The player is remembered before the host switches to the object's owner;
        // let_go_carried() needs it to switch back.
        carrying_player = player;
        if (host && o->owner) host->set_current_player(o->owner->number);
        options.placement_type = o->master->id;
        options.placement_facet = 0;
        options.placement_flag = 0;
        carried_object = o;
        // State 7 lasts while the object is carried. Annexes get it too, and let_go_carried() puts
        // all of them into state 2.
        o->state = 7;
        int layer = lowest_layer(o);
        for (VOK_Static_Object* a : annexes_of(o)) {
            a->state = 7;
            layer = std::min(layer, lowest_layer(a));
        }
        if (layer == 0) set_redraw(2);
        // Argument 1 marks the object as picked up from mode 15, so that the release in mode 8
        // lets it go. A plain mode 8 placement has another argument and carries on.
        set_mouse_mode(8, 1);
        drag_start(9, p.tile_x, p.tile_y, 0, 0);
        break;
    }
    case 18:
        if (!may_change_world()) break;
        if (pick_at_point(pick_kind_object, 0, px, py, &p, first_selected(), 0) == picked_object && p.object &&
            player) {
            // The object becomes the sole selection before the drag of kind 4 starts.
            player->clear_selection();
            player->select_object(p.object, 0);
            set_redraw(1);
            drag_start(4, p.tile_x, p.tile_y, 0, 0);
        }
        break;
    case 24: {
        // Mode 24 is a single pick: the parent gets action 25 with the object's id or 26 with the
        // map point, cut to whole tiles (12.8 becomes 12). The mode ends even when nothing was
        // hit.
        const int r = pick_at_point(pick_kind_object_then_ground, 1, px, py, &p, nullptr, 1);
        if (parent && r == picked_object && p.object) {
            parent->action(this, 25, long(p.object->id), long(p.object->id));
            if (player) player->select_object(p.object, 0);
        } else if (parent && r == picked_ground) {
            parent->action(this, 26, long(p.map_x), long(p.map_y));
            set_selection_area(int(p.map_x), int(p.map_y), int(p.map_x), int(p.map_y));
        }
        set_redraw(1);
        set_mouse_mode(0, 0);
        break;
    }
    default:
        // Other modes act on the release, so the press only takes the capture, to receive that
        // release outside the panel too.
        capture_mouse();
        break;
    }
    return 1;
}

int VOK_Main_View::left_drag_action(int px, int py, int, int) {
    if (!mouse_state()) return 0;
    // A pause stops a running drag, or gives back the capture when there is none.
    if (paused()) {
        if (drag_kind)
            drag_end();
        else
            release_mouse();
        return 0;
    }
    if (drag_kind) {
        drag_move(px, py);
        return 1;
    }
    const int m = options.mouse_mode;
    if (m == 0) {
        // The capture taken by the press is given up before the drag begins. The drag starts at
        // the stored press point, not at the current one, so the box includes the way the mouse
        // has already gone; drag_move() then stretches it to the pointer.
        release_mouse();
        drag_start(2, press_x, press_y, press_ctrl, press_shift);
        drag_move(px, py);
    } else if (m == 1 || m == 7 || m == 8) {
        set_redraw(1);
    }
    return 1;
}

void VOK_Main_View::let_go_carried() {
    if (carried_object) {
        carried_object->state = 2;
        // Annexes are found through the carried object, so this has to come before the pointer is
        // cleared.
        for (VOK_Static_Object* a : annexes_of(carried_object))
            a->state = 2;
    }
    carried_object = nullptr;
    // Back in mode 15, the next press can pick up another object.
    set_mouse_mode(15, 0);
    if (host && carrying_player) host->set_current_player(carrying_player->number);
    carrying_player = nullptr;
}

void VOK_Main_View::click_select(int px, int py, int shift) {
    VOK_View_Pick p;
    const bool same_point = px == last_click_x && py == last_click_y;
    // A click on exactly the same point as the last selecting click hands the pick the object
    // already selected.
    VOK_Static_Object* cycle = same_point ? first_selected() : nullptr;
    // The stored point is dropped at once and set again only by the branches that select, so a
    // click that selects nothing ends the repetition.
    last_click_x = last_click_y = -1;
    if (!player) return;
    const int state = host ? host->game_state() : 4;
    if (settings.mouse_style != 1) {
        const int r = pick_at_point(pick_kind_object, 2, px, py, &p, cycle, 0);
        if (r == picked_object && p.object) {
            // Clicking a member of a larger selection narrows it to that object; any other object
            // is selected along with similar ones.
            if (selected_flag(p.object) && player->selection_count > 1) {
                player->clear_selection();
                player->select_object(p.object, 1);
            } else {
                player->clear_selection();
                player->select_object_with_similar(p.object, 1);
            }
            last_click_x = px;
            last_click_y = py;
        } else {
            player->clear_selection();
        }
        set_redraw(1);
        // With argument 5 the parent hears of each click, and setting the mode again keeps the
        // argument for the next one.
        if (options.mouse_mode_argument == 5 && parent) {
            parent->action(this, 0, 0, 0);
            set_mouse_mode(0, 5);
        }
        return;
    }
    // One button: the left button selects and orders.
    const int alt = host && host->alt_pressed() ? 1 : 0;
    const int r = pick_at_point(pick_kind_object_then_ground, 1, px, py, &p, cycle, 1);
    if (r == picked_object && p.object) {
        VOK_Static_Object* o = p.object;
        // When a repeated click reaches a different object, the selection is cleared first. The
        // count below is then 0, so the object gets selected instead of being the target of an
        // order.
        if (same_point && o != first_selected()) player->clear_selection();
        const bool orders = state != 5 && state != 7 && player->selection_count > 0;
        // An unselected object of the player's own is tried as an order target first. Only if no
        // order results does the click go on to select it.
        if (orders && !selected_flag(o) && o->owner == player && order_at_point(px, py, 0, -1, alt)) return;
        if (selected_flag(o)) {
            if (player->selection_count > 1) {
                player->clear_selection();
                player->select_object(o, 1);
                last_click_x = px;
                last_click_y = py;
                set_redraw(1);
            }
            return;
        }
        if (orders && o->owner != player && order_at_point(px, py, 1, -1, alt)) return;
        // Without a fully explored map the object's tile must have visibility 15. Masters with a
        // selection level below 2 cannot be selected this way.
        const bool visible = (map && map->all_explored) || tile_visibility(int(o->x), int(o->y)) == 15;
        if (!o->master || o->master->selection_level < 2 || !visible) return;
        player->clear_selection();
        player->select_object_with_similar(o, 1);
        set_redraw(1);
        last_click_x = px;
        last_click_y = py;
    } else if (r == picked_ground && state != 5 && state != 7) {
        if (!shift)
            order_at_point(px, py, 1, -1, 0);
        else
            waypoint_at(px, py);
    }
}

void VOK_Main_View::waypoint_at(int px, int py) {
    if (!player || player->selection_count <= 0) return;
    VOK_View_Pick p;
    if (pick_at_point(pick_kind_ground, 0, px, py, &p, nullptr, 1) != picked_ground) return;
    // The command and the marker both use the clamped point, so the marker shows where the
    // waypoint really lies.
    clamp_to_map(&p);
    player->command_group_waypoint(p.map_x, p.map_y);
    show_marker(waypoint_marker_sprite, p.map_x, p.map_y, 0, 0.0f, 0);
}

int VOK_Main_View::left_up_action(int px, int py, int ctrl, int shift) {
    if (!mouse_state()) return 0;
    // The mode is copied because let_go_carried() and others change it during the release.
    const int m = options.mouse_mode;
    if (drag_kind) {
        drag_end();
        if (m == 21) {
            int32_t c1, r1, c2, r2;
            // The area must be read before finish_area_command(), which resets it to -1.
            get_selection_area(&c1, &r1, &c2, &r2, 1);
            finish_area_command(c1, r1, c2, r2, !ctrl && !shift);
        } else if (m == 0 && options.mouse_mode_argument == 5 && parent) {
            parent->action(this, 0, 0, 0);
            set_redraw(1);
        } else if (m == 8) {
            place_at_point(px, py, 1);
            if (options.mouse_mode_argument == 1) let_go_carried();
        }
        return 1;
    }
    release_mouse();
    if (paused()) return 0;
    VOK_View_Pick p;
    // Ctrl or shift adds or removes the clicked object. Modes 7 and 21 are left out because there
    // the keys change the flag passed on to the placement or the area command. A click that hits
    // no object goes on to the switch below, unless mode 0 has argument 5.
    if ((ctrl || shift) && m != 7 && m != 21) {
        if (player && pick_at_point(pick_kind_object, 2, px, py, &p, nullptr, 0) == picked_object && p.object) {
            VOK_Static_Object* o = p.object;
            if (selected_flag(o)) {
                player->unselect_object(o);
            } else {
                const VOK_Static_Object* first = first_selected();
                // A selection is not mixed: another owner or another selection level clears it
                // first. With a lowest level of 2 selected, clicking an object of level 3 starts a
                // new selection.
                if (first && (first->owner != o->owner ||
                              player->get_selection_min_level() != (o->master ? o->master->selection_level : 0)))
                    player->clear_selection();
                player->select_object_with_similar(o, 1);
            }
            set_redraw(1);
            return 1;
        }
        if (m == 0 && options.mouse_mode_argument == 5 && parent) {
            parent->action(this, 0, 0, 0);
            set_redraw(1);
            set_mouse_mode(0, 5);
            return 1;
        }
    }
    switch (m) {
    case 6:
        // This also resets the argument to 0, so the click below is not reported to the parent.
        set_mouse_mode(0, 0);
        [[fallthrough]];
    case 0:
        click_select(px, py, shift);
        break;
    case 4:
        move_click(px, py);
        break;
    case 5:
        work_click(px, py, 0);
        break;
    case 7:
        place_at_point(px, py, !ctrl && !shift);
        break;
    case 8: {
        if (!may_change_world()) break;
        // The pick comes before the placement, which may change what lies under the pointer. The
        // object found is selected only when place_at_point() returns 9.
        const int r = pick_at_point(pick_kind_object, 1, px, py, &p, nullptr, 1);
        if (place_at_point(px, py, 1) == 9 && r == picked_object && p.object && player) {
            player->clear_selection();
            player->select_object(p.object, 0);
        }
        if (options.mouse_mode_argument == 1) let_go_carried();
        break;
    }
    case 14:
        if (!may_change_world()) break;
        if (pick_at_point(pick_kind_object, 0, px, py, &p, first_selected(), 1) == picked_object && p.object) {
            VOK_Static_Object* o = p.object;
            // The layer is read and the object unselected before kill(), after which the object
            // should not be touched. Layer 0 needs the full redraw.
            const int layer = lowest_layer(o);
            if (player) player->unselect_object(o);
            o->kill();
            if (layer == 0) set_redraw(2);
        }
        break;
    case 16:
        if (pick_at_point(pick_kind_object, 1, px, py, &p, first_selected(), 1) == picked_object && p.object) {
            if (parent) parent->action(this, 16, long(p.object->id), 0);
            if (player) player->select_object(p.object, 0);
        }
        // Mode 16 lasts for one click, whether or not it hit an object.
        set_mouse_mode(0, 0);
        break;
    case 17:
        if (parent) parent->action(this, 17, 0, 0);
        set_redraw(1);
        break;
    case 20:
        if (!may_change_world()) break;
        if (pick_at_point(pick_kind_object, 0, px, py, &p, nullptr, 1) == picked_object && p.object && player) {
            player->clear_selection();
            player->select_object(p.object, 0);
            // The left button turns by +1 and selects the object; right_up_action() turns by -1
            // and leaves the selection alone.
            p.object->rotate_facets(1);
            set_redraw(1);
        }
        break;
    case 23:
        if (!may_change_world()) break;
        if (pick_at_point(pick_kind_object, 0, px, py, &p, first_selected(), 1) == picked_object && p.object) {
            VOK_Static_Object* o = p.object;
            const int layer = lowest_layer(o);
            if (player) player->unselect_object(o);
            // Unlike mode 14, the object is not killed outright: its hit points go to 0 and it
            // starts to die.
            o->hit_points = 0.0f;
            o->start_dying();
            if (layer == 0) set_redraw(2);
        }
        break;
    default:
        break;
    }
    return 1;
}

int VOK_Main_View::right_down_action(int px, int py, int ctrl, int shift) {
    if (!mouse_state()) return 0;
    if (paused()) return 1;
    if (options.mouse_mode == 19) {
        if (player && player->selection_count > 0) {
            player->clear_selection();
            set_redraw(1);
        }
        set_mouse_mode(19, 1);
        drag_start(9, px, py, ctrl, shift);
    } else {
        capture_mouse();
    }
    return 1;
}

int VOK_Main_View::right_drag_action(int px, int py, int, int) {
    if (!mouse_state()) return 0;
    if (paused()) {
        if (drag_kind)
            drag_end();
        else
            release_mouse();
        return 0;
    }
    // A right drag only continues a drag that is already running, such as the one mode 19 starts
    // on the press; moving never begins one.
    if (!drag_kind) return 0;
    drag_move(px, py);
    return 1;
}

int VOK_Main_View::right_up_action(int px, int py, int, int shift) {
    if (!mouse_state()) return 0;
    if (drag_kind) {
        drag_end();
        return 1;
    }
    release_mouse();
    VOK_View_Pick p;
    // Turning comes before the pause and button tests below, so they do not apply to it.
    if (options.mouse_mode == 20) {
        if (may_change_world() &&
            pick_at_point(pick_kind_object, 2, px, py, &p, first_selected(), 1) == picked_object && p.object) {
            p.object->rotate_facets(-1);
            set_redraw(1);
        }
        return 1;
    }
    if (paused()) return 0;
    if (pressed_button != 1 && pressed_button != 2) return 0;
    const int state = host ? host->game_state() : 4;
    if (settings.mouse_style != 1) {
        if (state == 5 || state == 7) {
            // The editor's tools end with the right button too.
            if (options.mouse_mode != 0) {
                if (options.mouse_mode == 21) {
                    // The area is reset to -1 before mode 21 is left, so no box stays behind.
                    set_selection_area(-1, -1, -1, -1);
                    set_redraw(1);
                }
                set_mouse_mode(0, 0);
            }
            return 1;
        }
        // A right click in another mode only cancels that mode; it takes a further click in mode 0
        // to give an order or, with shift, a waypoint.
        if (options.mouse_mode != 0) {
            if (options.mouse_mode == 21) {
                set_selection_area(-1, -1, -1, -1);
                set_redraw(1);
            }
            set_mouse_mode(0, 0);
        } else if (!shift) {
            order_at_point(px, py, 1, -1, host && host->alt_pressed() ? 1 : 0);
        } else {
            waypoint_at(px, py);
        }
        return 1;
    }
    // One button from here: the right button never orders. It removes the markers, then leaves the
    // mode or, in mode 0, clears the selection. State 7 is left untouched.
    if (state == 7) return 1;
    clear_markers();
    if (options.mouse_mode != 0) {
        set_mouse_mode(0, 0);
    } else if (player) {
        player->clear_selection();
        set_redraw(1);
    }
    return 1;
}

int VOK_Main_View::finish_area_command(int, int, int, int, int) {
    set_selection_area(-1, -1, -1, -1);
    set_redraw(1);
    return 0;
}
