// The game's command modes: one click in mode 100 to 136 (or 7 with value 101) becomes one game
// command and the mode returns to 0; the patrol route, deploying and gather points.
#include "Engine/comm/comm_handler.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Game/view/morak_main_view.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"

#include <algorithm>

namespace {

// Climbs one step from an annex to the object it belongs to; any other object, or null, comes back
// unchanged. Clicks on an annex are thereby compared, flashed and ordered as clicks on the whole
// building.
VOK_Static_Object* main_of(VOK_Static_Object* o) {
    return o && o->annex_parent ? o->annex_parent : o;
}

// Null when there is no world or its processor is not the game's own class, so every user tests
// the result before sending a command.
MORAK_Command_Handler* handler_in(VOK_Game_World* world) {
    return world ? dynamic_cast<MORAK_Command_Handler*>(world->command_processor.get()) : nullptr;
}

} // namespace

// Shows the move marker or plays the refusal, and hands `sent` back unchanged. The position has no
// effect when `sent` is false.
bool MORAK_Main_View::marker_at(bool sent, float mx, float my) {
    if (sent)
        show_marker(move_marker_sprite, mx, my, 0, -1.0f, 1);
    else
        refuse();
    return sent;
}

void MORAK_Main_View::flash(VOK_Static_Object* target) {
    if (target) flash_object(main_of(target)->id, 1500, 2, 1);
}

// Sub type 5 goes through the player's own method; every other one is sent by the handler for the
// whole selection, found with all four type filters open (-1). An empty selection gives false
// before anything is sent.
bool MORAK_Main_View::special_order_at(VOK_Static_Object* target, int sub_type) {
    MORAK_Player* p = game_player();
    if (!p || !target) return false;
    if (sub_type == 5) return p->command_special_order_at(target);
    MORAK_Command_Handler* h = handler_in(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!h || !p->get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    return h->command_special_group_order(list, n, sub_type, 0, target, target->x, target->y, 0) != 0;
}

bool MORAK_Main_View::takes_gather_point(VOK_Static_Object* building) {
    MORAK_Player* p = game_player();
    if (!p || !building || building->owner != player || !building->master || building->master->type_code != 80)
        return false;
    // A building that trains something, or holds units it lets out again.
    std::vector<MORAK_Player::Build_List_Record> list;
    p->get_build_list_info(list, building->master->id);
    return !list.empty() || building->master->garrison_capacity > 0;
}

// Returns 0 when the mode is not one of its own, so the caller can treat the click otherwise, and
// 1 when the click is used up, even if it was refused. Cases that break fall through to the shared
// reset at the end. Cases that return have either reset the mode already, leave that to the method
// they call, or keep it on purpose while a route is being collected.
int MORAK_Main_View::command_click(int px, int py, int, int shift) {
    if (!mouse_state() || paused()) return 0;
    // Copied before mode 100 is reset below; the switch must still see the mode in which the click
    // was made.
    const int mode = options.mouse_mode;
    const int value = options.mouse_mode_argument;
    const bool listed =
        (mode == 7 && value == 101) || (mode >= 100 && mode <= 113) || mode == 125 || (mode >= 130 && mode <= 136);
    if (!listed) return 0;
    release_mouse();
    if (mode == 100) set_mouse_mode(0, 0);
    // Apart from modes 7 and 112, a command needs button 1 or 2; with another value the click is
    // swallowed without an order.
    if (mode != 7 && mode != 112 && pressed_button != 1 && pressed_button != 2) return 1;
    MORAK_Player* p = game_player();
    MORAK_Command_Handler* h = handler_in(world);
    VOK_View_Pick g;
    // The target for an action type (-1 any) at the point.
    auto target_for = [&](int action_type) {
        clear_markers();
        return find_target_at_point(px, py, nullptr, action_type, action_type < 0 ? 1 : 0, nullptr, nullptr, 0);
    };
    // Callers join their checks with &&, so a missing player or target arrives here as false and
    // ends in the refusal sound.
    auto sent_flash = [&](bool sent, VOK_Static_Object* t) {
        if (sent)
            flash(t);
        else
            refuse();
    };
    switch (mode) {
    case 7:
        deploy_at_point(px, py);
        return 1;
    // The mode was already reset above the switch, so this case returns directly instead of
    // breaking.
    case 100: {
        clear_markers();
        if (!p || !ground_at(px, py, &g)) {
            refuse();
            return 1;
        }
        // Range problems are told once, and the order goes all the same.
        for (int i = 0; i < p->selection_count; ++i) {
            VOK_Static_Object* s = p->selection[i];
            const auto* cm = s ? dynamic_cast<const VOK_Master_Combat_Object*>(s->master) : nullptr;
            // Only combat types with a code of 70 or more and a unit AI are measured; other
            // selected objects neither cause a message nor stop the search for one.
            if (!cm || s->master->type_code < 70 || !s->get_unit_ai()) continue;
            const float d = s->distance_to_point(g.map_x, g.map_y);
            int message = 0;
            // With a range of 2 to 8, a point at distance 1 gives 3067. A point at distance 10
            // gives 3068 only for an object that cannot move, since a mobile one can still close
            // the distance.
            if (d < cm->min_range) message = 3067;
            else if (d > cm->max_range && s->max_speed() <= 0.0f) message = 3068;
            if (message) {
                if (host) host->show_game_message(message, p->number);
                break;
            }
        }
        marker_at(p->command_attack_ground(g.map_x, g.map_y), g.map_x, g.map_y);
        return 1;
    }
    case 101: {
        VOK_Static_Object* t = target_for(104);
        sent_flash(p && t && p->command_order_112(t), t);
        break;
    }
    case 102:
    case 103:
        if (!order_at_point(px, py, 0, mode == 102 ? 105 : 7, 0)) refuse();
        break;
    case 104: {
        VOK_Static_Object* t = target_for(106);
        sent_flash(p && t && p->command_repair(t), t);
        break;
    }
    case 105:
        clear_markers();
        if (p && ground_at(px, py, &g))
            marker_at(p->command_unit_order_111_selection(g.map_x, g.map_y), g.map_x, g.map_y);
        else
            refuse();
        break;
    case 106:
    case 107: {
        VOK_Static_Object* t = target_for(mode == 106 ? -1 : 13);
        sent_flash(player && t && (mode == 106 ? player->command_order_712(t) : player->command_order_701(t)), t);
        break;
    }
    case 108:
        clear_markers();
        if (player && ground_at(px, py, &g))
            marker_at(player->command_order_730(g.map_x, g.map_y), g.map_x, g.map_y);
        else
            refuse();
        break;
    // Both modes share the route and differ only in the flag given to send_route. Shift adds a
    // point and keeps the mode. With max_route 10, nine shift clicks fill slots 0 to 8; a tenth
    // click sends the route even with shift held, because the last slot is kept for the final
    // point.
    case 109:
    case 125:
        // A click that misses the ground drops the points collected so far, not just this one.
        if (!ground_at(px, py, &g)) {
            refuse();
            cancel_route();
            return 1;
        }
        if (shift && route_count < max_route - 1) {
            add_route_point(g.map_x, g.map_y);
            return 1;
        }
        send_route(g.map_x, g.map_y, mode == 125);
        return 1;
    case 110:
        target_for(-1);
        refuse();
        break;
    case 111:
        return set_gather_point_click(px, py);
    case 112:
        deploy_at_point(px, py);
        return 1;
    // The target is raised to its main building before the order goes out, so a click on an annex
    // orders against the whole.
    case 113: {
        clear_markers();
        VOK_Static_Object* t = main_of(find_target_at_point(px, py, nullptr, 3, 0, nullptr, nullptr, 0));
        sent_flash(p && t && p->command_special_order_at(t), t);
        break;
    }
    case 130:
    case 131: {
        clear_markers();
        VOK_Static_Object** list = nullptr;
        int n = 0;
        // The && chain runs left to right: the selection is fetched only once the ground pick has
        // succeeded, and `list` and `n` are filled before command_unload reads them. Mode 131
        // passes the mode's argument on, while 130 passes -1.
        const bool sent = h && ground_at(px, py, &g) && player &&
                          player->get_selection(&list, &n, -1, -1, -1, -1, mode == 131 ? 1 : 0, 0, 0) &&
                          h->command_unload(list, n, g.map_x, g.map_y, mode == 130 ? 0 : 1,
                                            mode == 130 ? -1 : value) != 0;
        marker_at(sent, g.map_x, g.map_y);
        break;
    }
    case 132:
    case 133:
    case 134:
    case 135: {
        clear_markers();
        VOK_Static_Object* first = first_selected();
        // Only the first selected object unloads, passed as a list of one. The subtraction turns
        // modes 132 to 135 into unload kinds 3 to 6, following the 0 and 1 used by modes 130 and
        // 131.
        const bool sent = h && first && ground_at(px, py, &g) &&
                          h->command_unload(&first, 1, g.map_x, g.map_y, mode - 129, value) != 0;
        marker_at(sent, g.map_x, g.map_y);
        break;
    }
    case 136: {
        clear_markers();
        if (!h || !player || !ground_at(px, py, &g)) {
            refuse();
            break;
        }
        // The player number in the session can differ from the one in the world, so the flare
        // carries both; without a session the world's number serves for both.
        const int comm_player = world->comm ? world->comm->get_my_player_number() : player->number;
        h->command_flare(player->number, comm_player, -1, g.map_x, g.map_y);
        show_marker(move_marker_sprite, g.map_x, g.map_y, 0, -1.0f, 1);
        break;
    }
    default:
        return 0;
    }
    set_mouse_mode(0, 0);
    return 1;
}

// Looks for a target in three steps: by the judging type, by a second type if there is one, then
// by a click on the selected building itself. What remains is a point on the ground. The command
// then names either an object or a bare position, and the flag follows the same choice.
int MORAK_Main_View::set_gather_point_click(int px, int py) {
    VOK_Static_Object* first = first_selected();
    MORAK_Command_Handler* h = handler_in(world);
    if (!first || !first->master || !player || !h) return 1;
    // The master type that judges what the gather point may name.
    VOK_Master_Static_Object* judge = nullptr;
    VOK_Master_Static_Object* second = nullptr;
    switch (first->master->id) {
    case 45:
        judge = player->get_master_type(13);
        second = player->get_master_type(878);
        break;
    case 84:
    case 530:
        judge = player->get_master_type(931);
        break;
    case 104:
        judge = player->get_master_type(115);
        break;
    default:
        judge = player->get_master_type(83);
        break;
    }
    int found = 0;
    VOK_Static_Object* target = judge ? find_target_at_point(px, py, &found, -1, 0, judge, first, 1) : nullptr;
    // Only id 45 has a second judge; type 878 is tried when type 13 found nothing under the
    // pointer.
    if (!target && second) target = find_target_at_point(px, py, &found, -1, 0, second, first, 1);
    target = main_of(target);
    if (!target) {
        // A click on the building itself makes it its own gather point.
        const int n = find_objects_at_point(px, py, 10, 31, 15, 4, 0);
        for (int i = 0; i < n; ++i) {
            VOK_Static_Object* o = main_of(world->get_object(hits()[i].id));
            // Hits on other objects are passed over. The first hit that belongs to the selected
            // building settles the matter: hit class 1 or 2 accepts it, any other class leaves the
            // ground point in use.
            if (o != first) continue;
            if (hits()[i].hit_class == 1 || hits()[i].hit_class == 2) target = first;
            break;
        }
    }
    VOK_View_Pick g;
    if (!ground_at(px, py, &g)) {
        set_mouse_mode(0, 0);
        return 1;
    }
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!player->get_selection(&list, &n, 3, -1, -1, -1, 0, 0, 0) || n <= 0) {
        refuse();
        set_mouse_mode(0, 0);
        return 1;
    }
    // A unit that moves is no place to gather at: its position is used.
    if (target && found && target->max_speed() > 0.0f) {
        g.map_x = target->x;
        g.map_y = target->y;
        // Clearing the target leads into the ground branch below, so the command carries id -1 and
        // the place where the unit stood at the click.
        target = nullptr;
    }
    VOK_Particle_System* ps = world->particles.get();
    if (target) {
        h->command_set_gather_point(list, n, target->id, target->x, target->y);
        flash(target);
        // An existing flag is moved and made visible; none is created here. It is static, so all
        // views share the same one.
        if (gather_flag && ps) {
            ps->move(gather_flag, target->x, target->y, target->z);
            ps->set_visible(gather_flag, true);
        }
    } else {
        h->command_set_gather_point(list, n, -1, g.map_x, g.map_y);
        show_marker(move_marker_sprite, g.map_x, g.map_y, 0, -1.0f, 1);
        if (gather_flag && ps) {
            ps->move(gather_flag, g.map_x, g.map_y, -1.0f);
            ps->set_visible(gather_flag, true);
        }
    }
    if (host) host->play_interface_sound(sound_gather_point);
    set_redraw(1);
    set_mouse_mode(0, 0);
    return 1;
}

// Every way out resets the mode to 0, so callers return at once without doing it themselves.
int MORAK_Main_View::deploy_at_point(int px, int py) {
    clear_markers();
    VOK_Static_Object* first = first_selected();
    VOK_Master_Static_Object* t =
        first && player && options.placement_type >= 0 ? player->get_master_type(options.placement_type) : nullptr;
    VOK_View_Pick g;
    if (!t || !world || !ground_at(px, py, &g)) {
        set_mouse_mode(0, 0);
        return 0;
    }
    // Clamping comes before the placement test, so the test, the marker and the command all use
    // the same adjusted position.
    t->clamp_position(&g.map_x, &g.map_y, world, 1);
    int32_t blocker = -1;
    // can_place answers 0 when the place is free; any other value ends the attempt without a
    // command.
    if (t->can_place(player, g.map_x, g.map_y, &blocker, 1, 1, 0, 1, 0, 1, first, 0) != 0) {
        set_mouse_mode(0, 0);
        return 0;
    }
    show_marker(move_marker_sprite, g.map_x, g.map_y, 0, -1.0f, 1);
    if (MORAK_Command_Handler* h = handler_in(world)) {
        VOK_Static_Object** list = nullptr;
        int n = 0;
        // The second filter is tried only when the first selects nothing, so `list` and `n` come
        // from the search that succeeded.
        if (player->get_selection(&list, &n, -1, 34, -1, -1, 0, 0, 0) ||
            player->get_selection(&list, &n, -1, -1, 109, -1, 0, 0, 0))
            h->command_special_group_order(list, n, 2, 0, nullptr, g.map_x, g.map_y, 0);
    }
    set_mouse_mode(0, 0);
    return 1;
}

// ---- the patrol route

void MORAK_Main_View::clear_route() {
    std::fill(route_x, route_x + max_route, 0.0f);
    std::fill(route_y, route_y + max_route, 0.0f);
    route_count = 0;
}

void MORAK_Main_View::add_route_point(float mx, float my) {
    // Keeps slot max_route - 1 free for the end point that send_route writes; a point beyond that
    // is dropped.
    if (route_count >= max_route - 1) return;
    route_x[route_count] = mx;
    route_y[route_count] = my;
    ++route_count;
    show_marker(waypoint_marker_sprite, mx, my, 0, 0.0f, 0);
}

// The clicked point becomes the last one: with two points collected, n is 2 and three points are
// sent. The order of steps matters: old markers go before the new one is shown, and the route is
// cleared only after command_patrol has read the arrays.
int MORAK_Main_View::send_route(float mx, float my, int flagged) {
    const int n = std::min<int>(route_count, max_route - 1);
    route_x[n] = mx;
    route_y[n] = my;
    clear_markers();
    const bool sent = player && player->command_patrol(flagged ? 1 : 0, route_x, route_y, n + 1);
    marker_at(sent, mx, my);
    clear_route();
    set_mouse_mode(0, 0);
    return sent ? 1 : 0;
}

// Gives up the route without an order, removing its markers and points and leaving the mode.
void MORAK_Main_View::cancel_route() {
    clear_markers();
    clear_route();
    set_mouse_mode(0, 0);
}
