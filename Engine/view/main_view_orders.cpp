// What the main view does at a point: the object pick with cycling through a stack, the best
// target for the selection by the task lists, the order of the selection, the move and work
// buttons' clicks, the editor's placing and the ring of order markers.
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/view/main_view.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Only action masters carry tasks, so a null master and any other kind of master both give null
// here; callers must read null as "has no tasks".
const VOK_Task_List* task_list_of(const VOK_Master_Static_Object* m) {
    const auto* a = dynamic_cast<const VOK_Master_Action_Object*>(m);
    return a ? a->task_list : nullptr;
}

// An annex stands for the building it belongs to. Only one step is taken up the parent link, and
// null passes through as null.
VOK_Static_Object* main_building(VOK_Static_Object* o) {
    return o && o->annex_parent ? o->annex_parent : o;
}

} // namespace

// The upper bound is size minus one, so the whole part of the result is still a tile index: on a
// map 120 wide, 119.6 becomes 119.0 and -0.3 becomes 0. Only map_x and map_y are held in; the
// pick's object, column and row stay as they were.
void VOK_Main_View::clamp_to_map(VOK_View_Pick* p) const {
    if (!p || !map) return;
    p->map_x = std::clamp(p->map_x, 0.0f, float(map->width - 1));
    p->map_y = std::clamp(p->map_y, 0.0f, float(map->height - 1));
}

int VOK_Main_View::ordered_hits(int px, int py, int least_level, bool replace_annexes, VOK_View_Hit* out) {
    // A negative least_level widens the search from 10..31 to 0..40. The cap of 63 bounds what is
    // written to out, so the caller's array needs room for that many hits.
    const int n = std::min(find_objects_at_point(px, py, least_level >= 0 ? 10 : 0, least_level >= 0 ? 31 : 40, 15,
                                                 4, 1),
                           63);
    const VOK_View_Hit* h = hits();
    // Class 31 first, in reverse order; the others keep theirs behind them.
    int k = 0;
    // Walking backwards reverses class 31: hits A (31), B, C (31), D come out as C, A, B, D. The
    // order matters because callers settle equal scores in favour of the earlier hit.
    for (int i = n - 1; i >= 0; --i) {
        const VOK_Static_Object* o = world ? world->get_object(h[i].id) : nullptr;
        if (o && o->master && o->master->object_class == 31) out[k++] = h[i];
    }
    // This takes exactly what the first pass left, including hits whose object is gone, so none is
    // dropped and callers must test for a null object themselves.
    for (int i = 0; i < n; ++i) {
        const VOK_Static_Object* o = world ? world->get_object(h[i].id) : nullptr;
        if (!(o && o->master && o->master->object_class == 31)) out[k++] = h[i];
    }
    // Only the id changes. The hit's position and hit_class remain those of the annex that was
    // struck, and one building may then appear several times.
    if (replace_annexes && world)
        for (int i = 0; i < k; ++i)
            if (const VOK_Static_Object* o = world->get_object(out[i].id); o && o->annex_parent)
                out[i].id = o->annex_parent->id;
    return k;
}

// Ground picks go to the base view, and the combined kind tries an object first and then the
// ground. Any other kind falls through to the object pick below, which returns the best-ranked hit
// or, given cycle_from, the next one in the stack.
int VOK_Main_View::pick_at_point(int kind, int least, int px, int py, VOK_View_Pick* out,
                                 VOK_Static_Object* cycle_from, int ignore_visibility) {
    VOK_View_Pick none;
    // A caller that only wants the return value may pass null; the rest can then write to out
    // without testing it.
    if (!out) out = &none;
    *out = VOK_View_Pick();
    if (kind == pick_kind_ground) return view::pick_at_point(kind, least, px, py, out, cycle_from, ignore_visibility);
    if (kind == pick_kind_object_then_ground) {
        // Both halves of the combined pick ignore visibility, whatever the caller passed.
        const int r = pick_at_point(pick_kind_object, least, px, py, out, cycle_from, 1);
        return r == picked_object ? r : view::pick_at_point(pick_kind_ground, least, px, py, out, nullptr, 1);
    }
    if (!world || !map) return picked_nothing;
    VOK_View_Hit list[hit_limit];
    const int n = ordered_hits(px, py, least, true, list);
    // A hit counts only while its object exists, is below state 7 and reaches the asked selection
    // level. Unless visibility is waived, the map explored or the object always visible, the tile
    // under it must also read exactly 15.
    auto valid = [&](const VOK_View_Hit& h) -> VOK_Static_Object* {
        VOK_Static_Object* o = world->get_object(h.id);
        if (!o || o->state >= 7 || !o->master || o->master->selection_level < least) return nullptr;
        const bool visible = ignore_visibility || map->all_explored || is_object_always_visible(o) ||
                             tile_visibility(int(o->x), int(o->y)) == 15;
        return visible ? o : nullptr;
    };
    VOK_Static_Object* chosen = nullptr;
    int chosen_at = -1;
    if (!cycle_from) {
        int best = 0;
        for (int i = 0; i < n; ++i)
            if (VOK_Static_Object* o = valid(list[i])) {
                const int rank = get_pick_rank(o, list[i].hit_class);
                // Starting from 0 with a strict comparison means rank 0 is never picked and equal
                // ranks go to the earlier hit, so class 31 wins ties.
                if (rank > best) {
                    best = rank;
                    chosen = o;
                    chosen_at = i;
                }
            }
    } else {
        // The first valid hit after the cycle object, wrapping round; the first valid one when the
        // cycle object is not among them.
        int first = -1, after = -1;
        bool seen = false;
        for (int i = 0; i < n; ++i) {
            VOK_Static_Object* o = valid(list[i]);
            if (!o || get_pick_rank(o, list[i].hit_class) <= 0) continue;
            if (first < 0) first = i;
            // This test comes before seen is set, so a hit does not count as its own successor.
            // With A, B, C in the stack, cycling from B gives C, and cycling from C finds nothing
            // after it and wraps to A.
            if (seen && after < 0) after = i;
            if (o == cycle_from) seen = true;
        }
        chosen_at = after >= 0 ? after : first;
        if (chosen_at >= 0) chosen = world->get_object(list[chosen_at].id);
    }
    if (!chosen) return picked_nothing;
    out->object = chosen;
    // The tile_x and tile_y fields come from where the hit lies in the image, while the map
    // position below is the object's own, not the point clicked.
    out->tile_x = int16_t(list[chosen_at].x + image_origin_x);
    out->tile_y = int16_t(list[chosen_at].y + image_origin_y);
    out->map_x = chosen->x;
    out->map_y = chosen->y;
    out->column = int(chosen->x);
    out->row = int(chosen->y);
    return picked_object;
}

// Each hit is scored by asking every chooser whether it has a task for it, and the highest sum
// wins. With a master given, that one type is asked and the selection is not needed; found reports
// whether the winner would be attacked.
VOK_Static_Object* VOK_Main_View::find_target_at_point(int px, int py, int* found, int action_type, int rank_only,
                                                       VOK_Master_Static_Object* master, VOK_Static_Object* unit,
                                                       int garrison) {
    if (found) *found = 0;
    if (!world || !player) return nullptr;
    std::vector<VOK_Static_Object*> choosers;
    if (!master) {
        for (int i = 0; i < player->selection_count; ++i)
            if (player->selection[i]) choosers.push_back(player->selection[i]);
        if (choosers.empty()) return nullptr;
    }
    VOK_View_Hit hits_here[hit_limit];
    // Annexes are kept as they are here, so tasks are matched against the annex itself;
    // order_at_point moves to the parent afterwards.
    const int n = ordered_hits(px, py, 0, false, hits_here);
    VOK_Static_Object* best = nullptr;
    int best_score = 0, best_attack = 0;
    for (int i = 0; i < n; ++i) {
        VOK_Static_Object* target = world->get_object(hits_here[i].id);
        if (!target || target->state >= 7) continue;
        // The score adds up over the choosers: a target of rank 5 that two selected units can work
        // on scores 10 and beats one of rank 8 that suits a single unit.
        int score = 0, attack = 0;
        auto ask = [&](VOK_Static_Object* chooser, const VOK_Master_Static_Object* m) {
            // Without the task test each chooser simply adds the rank, and attack stays 0.
            if (rank_only) {
                score += get_pick_rank(target, hits_here[i].hit_class);
                return;
            }
            // A given unit acts in place of the chooser, but the tasks still come from the type
            // being asked.
            const VOK_Static_Object* actor = unit ? unit : chooser;
            auto try_list = [&](const VOK_Master_Static_Object* tm, int mode) {
                const VOK_Task_List* tl = task_list_of(tm);
                if (!tl) return false;
                VOK_Task* t = const_cast<VOK_Task_List*>(tl)->find_task_for_target(actor, tm, target, 0.0f, 0.0f,
                                                                                  0.0f, action_type, mode);
                // An action_type of -1 accepts any task; otherwise the task must be of that very
                // type.
                if (!t || (action_type != -1 && action_type != t->task_type)) return false;
                score += get_pick_rank(target, hits_here[i].hit_class);
                // One chooser with such a task is enough to mark the whole target as an attack.
                if (tl->is_type_7(t)) attack = 1;
                return true;
            };
            if (!m || try_list(m, garrison)) return;
            // Types of equal class, code and group byte share their tasks.
            const auto* am = dynamic_cast<const VOK_Master_Action_Object*>(m);
            // A task_group of 0 means the type shares with no other, so the search ends with its
            // own list.
            if (!am || !am->task_group || !player) return;
            for (const auto& owned : player->master_types) {
                const auto* other = dynamic_cast<const VOK_Master_Action_Object*>(owned.get());
                if (!other || other == am || other->object_class != m->object_class ||
                    other->type_code != m->type_code || other->task_group != am->task_group)
                    continue;
                // Related types are asked with mode 0, not with the garrison flag. The first that
                // fits ends the search, so a chooser adds the rank at most once per target.
                if (try_list(other, 0)) return;
            }
        };
        if (master)
            ask(nullptr, master);
        else
            for (VOK_Static_Object* c : choosers)
                ask(c, c ? c->master : nullptr);
        // A target nobody has a task for scores 0 and can never win; on equal scores the earlier
        // hit stays.
        if (score > best_score) {
            best_score = score;
            best = target;
            best_attack = attack;
        }
    }
    if (found) *found = best_attack;
    return best;
}

// Hands the click to the first selected building that takes a gather point. The result is true
// once one is found, whatever command_click returns.
bool VOK_Main_View::gather_point_click(int px, int py) {
    if (!player) return false;
    for (int i = 0; i < player->selection_count; ++i) {
        VOK_Static_Object* o = player->selection[i];
        if (!o || !o->master || o->master->selection_level != 3) continue;
        if (takes_gather_point(o)) {
            // The mode is set before the call so that command_click already runs in mode 111.
            set_mouse_mode(111, 1);
            command_click(px, py, 0, 0);
            return true;
        }
    }
    return false;
}

// Tries in turn the target under the point, the target remembered from a moment ago, an object
// reachable near certain class 18 hits, then a move or a gather point. Returns 1 when something
// was ordered. The markers go first, so even a click that orders nothing clears them.
int VOK_Main_View::order_at_point(int px, int py, int move_allowed, int action_type, int garrison) {
    clear_markers();
    if (!player || !world || player->selection_count <= 0) return 0;
    if (host && host->one_click_garrison()) garrison = 1;
    int attack = 0;
    VOK_Static_Object* target = find_target_at_point(px, py, &attack, action_type, 0, nullptr, nullptr, garrison);
    // A moving unit can slip from under the pointer, so a target noted within 19 pixels on both
    // axes and at most 300 ms ago still counts. The unsigned time difference stays right when the
    // clock wraps. On this path attack remains 0, so the range checks below are skipped.
    if (!target && last_target.id >= 0 && std::abs(last_target.x - px) < 20 && std::abs(last_target.y - py) < 20 &&
        now() - last_target.time <= 300) {
        VOK_Static_Object* o = world->get_object(last_target.id);
        if (o && o->state < 7 && o->state >= 2) target = o;
    }
    if (!target) {
        // A unit of class 58 reaches the object near a hit of class 18 with these master ids.
        const int n = std::min(find_objects_at_point(px, py, 10, 31, 15, 4, 1), 63);
        // The hits are copied so that the walk below does not depend on the view's own list
        // staying unchanged.
        const std::vector<VOK_View_Hit> list(hits(), hits() + n);
        VOK_Static_Object* unit = nullptr;
        for (int i = 0; i < player->selection_count && !unit; ++i)
            if (VOK_Static_Object* s = player->selection[i]; s && s->master && s->master->object_class == 58) unit = s;
        // Runs from the last hit to the first and stops at the first one that yields a target;
        // without a class 58 unit selected it does nothing.
        for (int i = n - 1; i >= 0 && !target && unit; --i) {
            VOK_Static_Object* o = world->get_object(list[size_t(i)].id);
            if (!o || !o->master || o->master->object_class != 18) continue;
            const int id = o->master->id;
            if (id == 68 || id == 323 || id == 562 || id == 584) target = o->find_reachable_object_near(unit, 4);
        }
    }
    const int style = settings.mouse_style;
    if (target && attack) {
        for (int i = 0; i < player->selection_count; ++i) {
            VOK_Static_Object* s = player->selection[i];
            const auto* cm = s ? dynamic_cast<const VOK_Master_Combat_Object*>(s->master) : nullptr;
            // Only combat types with a code of 70 or more and a unit AI are tested for range;
            // other selected objects raise no message.
            if (!cm || s->master->type_code < 70 || !s->get_unit_ai()) continue;
            const float d = s->distance_to(main_building(target));
            // This only tells the player: leaving the loop goes on to send the order all the same.
            // The break keeps it to one message however many units are too close.
            if (d < cm->min_range) {
                if (host) host->show_game_message(3067, player->number);
                break;
            }
            // A unit that can move will walk into range, so only one that cannot move is too far
            // away.
            if (d > cm->max_range && s->max_speed() <= 0.0f) {
                bool ranged = style == 1;
                for (int k = 0; k < player->selection_count && !ranged; ++k) {
                    const VOK_Static_Object* o = player->selection[k];
                    const auto* om = o ? dynamic_cast<const VOK_Master_Combat_Object*>(o->master) : nullptr;
                    // The click becomes a gather point only if every selected object is a building
                    // without range. A lone building of range 0 clicked far off sets its gather
                    // point; one of range 7 with the target 12 away gets message 3068 instead, and
                    // the order is still sent.
                    if (!o || !o->master || o->master->selection_level != 3 || (om && om->max_range > 0.0f))
                        ranged = true;
                }
                if (!ranged && gather_point_click(px, py)) return 1;
                if (host) host->show_game_message(3068, player->number);
                break;
            }
        }
    }
    if (target) {
        // Orders go to the whole building rather than the annex struck, except that an annex of
        // class 8 is itself the target.
        if (target->annex_parent && !(target->master && target->master->object_class == 8))
            target = target->annex_parent;
        bool sent = false;
        int dummy = 0;
        // The search is repeated for action type 3 alone; only if it settles on the same target is
        // the special order given, otherwise the ordinary one.
        if (garrison && find_target_at_point(px, py, &dummy, 3, 0, nullptr, nullptr, 1) == target)
            sent = special_order_at(target, 5);
        else
            sent = player->command_order_selection(target, target->x, target->y);
        if (sent) flash_object(main_building(target)->id, 1500, 2, 1);
        return sent ? 1 : 0;
    }
    if (!move_allowed) return 0;
    bool all_buildings = true;
    // An empty slot or an object without a master counts as not a building, which leads to the
    // move order.
    for (int i = 0; i < player->selection_count; ++i)
        if (const VOK_Static_Object* s = player->selection[i]; !s || !s->master || s->master->selection_level != 3)
            all_buildings = false;
    if (!all_buildings) {
        VOK_View_Pick p;
        if (pick_at_point(pick_kind_ground, 0, px, py, &p, nullptr, 1) != picked_ground) return 0;
        clamp_to_map(&p);
        const bool sent = player->command_move_selection(nullptr, p.map_x, p.map_y);
        // The marker confirms an order that was accepted, so a refused move shows none.
        if (sent) show_marker(move_marker_sprite, p.map_x, p.map_y, 0, -1.0f, 1);
        return sent ? 1 : 0;
    }
    if (style != 1 && gather_point_click(px, py)) return 1;
    return 0;
}

// Orders a move to an object or the ground. The mouse mode ends after this one click even when
// nothing was picked or sent.
int VOK_Main_View::move_click(int px, int py) {
    clear_markers();
    bool sent = false;
    VOK_View_Pick p;
    if (player && player->selection_count > 0 &&
        pick_at_point(pick_kind_object_then_ground, 1, px, py, &p, nullptr, 1) != picked_nothing) {
        clamp_to_map(&p);
        sent = player->command_move_selection(p.object, p.map_x, p.map_y);
        if (sent) show_marker(move_marker_sprite, p.map_x, p.map_y, 0, -1.0f, 1);
    }
    set_mouse_mode(0, 0);
    return sent ? 1 : 0;
}

int VOK_Main_View::work_click(int px, int py, int garrison) {
    clear_markers();
    bool sent = false;
    if (player && player->selection_count > 0) {
        int attack = 0;
        // With -1 any task type will do, and finding no target turns the click into a task at a
        // ground point.
        if (VOK_Static_Object* t = find_target_at_point(px, py, &attack, -1, 0, nullptr, nullptr, garrison)) {
            sent = player->command_task_selection(t, t->x, t->y);
            if (sent) flash_object(main_building(t)->id, 1500, 2, 1);
        } else {
            VOK_View_Pick p;
            if (pick_at_point(pick_kind_ground, 0, px, py, &p, nullptr, 1) != picked_ground) {
                // This early return must also end the mode, or a click off the map would leave the
                // work button active.
                set_mouse_mode(0, 0);
                return 0;
            }
            clamp_to_map(&p);
            sent = player->command_task_selection(nullptr, p.map_x, p.map_y);
            if (sent) show_marker(move_marker_sprite, p.map_x, p.map_y, 0, -1.0f, 1);
            set_redraw(1);
        }
    }
    set_mouse_mode(0, 0);
    return sent ? 1 : 0;
}

// Mode 1 issues a create command, while mode 8 changes the world directly and is therefore refused
// where that is not allowed. Returns 0 when nothing was placed, 1 when placed or moved, 9 for a
// container.
int VOK_Main_View::place_at_point(int px, int py, int finish) {
    if (!may_change_world() && options.mouse_mode == 8) return 0;
    VOK_View_Pick p;
    if (pick_at_point(pick_kind_ground, 0, px, py, &p, nullptr, 1) != picked_ground) return 0;
    clamp_to_map(&p);
    if (options.placement_type < 0 || !player || !world) return 0;
    VOK_Master_Static_Object* t = player->get_master_type(options.placement_type);
    if (!t) return 0;
    t->clamp_position(&p.map_x, &p.map_y, world, options.mouse_mode_argument == 3 ? 0 : 1);
    int32_t container_id = -1;
    const int mode = options.mouse_mode;
    // A result of 0 means the spot is free; 9 means the object may go into the container whose id
    // is written to container_id.
    const uint8_t r = t->can_place(player, p.map_x, p.map_y, &container_id, mode == 8 ? 0 : 1, 1, 0, 0, 0, 1,
                                   carried_object, 0);
    if (r == 0 && mode == 1) {
        player->command_create_object(options.placement_type, p.map_x, p.map_y, 0.0f);
        // With finish at 0 the mode stays on, so the same type can be placed again.
        if (finish) set_mouse_mode(0, 0);
        return 1;
    }
    if (r == 0 && mode == 8) {
        if (options.mouse_mode_argument == 1 && carried_object) {
            // The shift is measured before the carried object moves, and its annexes get the same
            // one: carried from x 10 to 14, an annex at 11 goes to 15.
            const float dx = p.map_x - carried_object->x, dy = p.map_y - carried_object->y;
            // The conditional yields a copy of the list, so moving objects cannot disturb the
            // loop, and a player without a list gives an empty one.
            for (VOK_Static_Object* a : player->objects ? player->objects->entries : std::vector<VOK_Static_Object*>())
                if (a && a->annex_parent == carried_object) a->set_position(a->x + dx, a->y + dy, a->z);
            carried_object->set_position(p.map_x, p.map_y, carried_object->z);
        } else if (VOK_Static_Object* o = player->make_object(options.placement_type, p.map_x, p.map_y, 0.0f)) {
            // The object gets the facet drawn at the previous placing; the one drawn below is for
            // the next object.
            o->set_facet(uint8_t(placing_facet));
            // The next facet comes from the view's own generator, never the world's: placing on one
            // machine must not move the lockstep's draws.
            facet_seed = facet_seed * 214013u + 2531011u;
            const int draw = int((facet_seed >> 16) & 0x7FFF);
            const int facets = std::max<int>(1, t->standing_sprite ? t->standing_sprite->angle_count : 1);
            // The draw runs from 0 to 32767, and its top value would give one facet too many,
            // hence the limit. With 8 facets, 20000 gives 4 and 32767 gives 8, held to 7.
            placing_facet = std::min(draw * facets / 32767, facets - 1);
        }
        set_redraw(1);
        return 1;
    }
    if (r == 9 && mode == 8) {
        VOK_Static_Object* container = main_building(world->get_object(container_id));
        if (!container) return 0;
        // The object is made at the point first and then enters the container, as an object must
        // exist to enter one.
        if (VOK_Static_Object* o = player->make_object(options.placement_type, p.map_x, p.map_y, 0.0f))
            o->enter(container, 1);
        return 9;
    }
    return 0;
}

// Puts a marker in the next slot of the ring. With clear_first the ring is emptied and starts
// again at 0; otherwise only the slot about to be reused is freed, so an eleventh marker replaces
// the first.
void VOK_Main_View::show_marker(int sprite, float mx, float my, int flags, float lifetime, int clear_first) {
    VOK_Particle_System* ps = world ? world->particles.get() : nullptr;
    auto remove = [&](int i) {
        // The particle may have ended and its place been taken by another, so it is removed only
        // while in use and still showing the sprite this slot recorded.
        if (markers[i] && ps && (markers[i]->flags & VOK_Particle_System::flag_in_use) && markers[i]->sprite &&
            markers[i]->sprite->id == marker_sprites[i])
            ps->remove(markers[i]);
        markers[i] = nullptr;
        marker_sprites[i] = -1;
    };
    if (clear_first) {
        for (int i = 0; i < marker_count; ++i)
            remove(i);
        next_marker = 0;
    } else {
        remove(next_marker);
    }
    uint8_t f = uint8_t(0x22 | flags);
    if (sprite == waypoint_marker_sprite) f |= 1;
    // Without a world or with a negative sprite the slot stays empty, yet the ring still advances.
    markers[next_marker] = ps && sprite >= 0 ? ps->add(sprite, mx, my, 0.0f, 0, f, lifetime) : nullptr;
    marker_sprites[next_marker] = sprite;
    next_marker = (next_marker + 1) % marker_count;
}

// Uses the same ownership test as show_marker. Without a world there is nothing to remove from,
// and the pointers are simply dropped.
void VOK_Main_View::clear_markers() {
    VOK_Particle_System* ps = world ? world->particles.get() : nullptr;
    for (int i = 0; i < marker_count; ++i) {
        if (markers[i] && ps && (markers[i]->flags & VOK_Particle_System::flag_in_use) && markers[i]->sprite &&
            markers[i]->sprite->id == marker_sprites[i])
            ps->remove(markers[i]);
        markers[i] = nullptr;
        marker_sprites[i] = -1;
    }
    next_marker = 0;
}
