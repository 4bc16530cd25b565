// The formation's tick: member statistics, the formation position, re-forming, the move order and the
// steering of each member towards its place.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/formation_geometry.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>

namespace {

using formation_geometry::planar;
using formation_geometry::distance3;
using formation_geometry::position_of;

// The master's combat range. A null object, one without a master or one whose master is not a
// combat master counts as 0, so the callers need no null test of their own.
float update_range_of(const VOK_Static_Object* o) {
    const auto* m = o && o->master ? o->master->as_combat() : nullptr;
    return m ? m->max_range : 0.0f;
}

// State of the current action, or 0 when there is no list or no current action. steer_member
// accepts states up to 3, so a unit with nothing to do counts as free to be steered.
int head_state(const VOK_Static_Object* o) {
    const VOK_Action_List* list = o->get_action_list();
    const VOK_Action* a = list ? list->current() : nullptr;
    return a ? a->state : 0;
}

bool has_action_type(const VOK_Static_Object* o, int16_t type) {
    const VOK_Action_List* list = o->get_action_list();
    return list && list->has_action_type(type);
}

// Empties the unit's own move chain, so that nodes from a temporary order do not outlive it once
// update hands the member back to steering.
void drop_path(VOK_Moving_Object* m) {
    if (VOK_Move_Node* chain = m->get_move_chain()) chain->clear_chain();
}

// The member leaves the formation's steering alone while it runs an action of its own.
void stop_unless_acting(VOK_Moving_Object* m) {
    const int s = head_state(m);
    if (m->is_moving() && !has_action_type(m, 1) && s != 4 && s != 5 && s != 11) m->stop_moving();
}

} // namespace

// One tick in a fixed sequence: move the formation position, gather the statistics, handle the
// order, choose the layout, steer the members, then run their temporary orders. Later steps read
// what earlier ones left behind. False means the tick stopped early or no member is left.
bool VOK_Formation::update() {
    if (members.empty() || (state & state_on_their_own)) return false;
    cover_members();
    // The lead: the member nearest the formation position
    lead_id = -1;
    float best = 0.0f;
    for (int32_t uid : members)
        if (const VOK_Static_Object* o = member_object(uid)) {
            const float d = distance3(position_of(o), position);
            // The first object found is taken whatever its distance. After that only a strictly
            // nearer one replaces it, so a tie keeps the earlier member.
            if (lead_id == -1 || d < best) lead_id = uid, best = d;
        }
    if (lead_id == -1) return false;
    // Happens once, because choose_leader sets state_leader_chosen. A formation with a horde
    // layout skips it and keeps its position.
    if (test_flag(flag_new) && !(state & state_leader_chosen) && (!layout || layout->type != type_horde))
        choose_leader();
    // Walks backwards so that an erase does not shift groups still to be looked at. The test
    // before the decrement ends the unsigned index cleanly at 0.
    for (size_t g = role_groups.size(); g-- > 0;)
        if (role_groups[g].unit_ids.empty())
            role_groups.erase(role_groups.begin() + static_cast<std::ptrdiff_t>(g));
    // Copied before move_update so that the turn made by the new move can be measured against it.
    const VOK_Vector3 old_forward = forward;
    // While a new move is pending this call gets 0, and a second call with 1 follows below, after
    // the formation has been re-anchored and finished nodes dropped.
    move_update(state & state_new_move ? 0 : 1);
    if (state & state_new_move) {
        // The threshold is pi/4. A sharper turn moves the position onto a member towards the new
        // front, picks a layout again and hands out the places by nearness. A smaller turn
        // re-anchors just a formation that still has flag_new.
        if (forward.angle_to(old_forward) > 0.7853982f) {
            trail.clear();
            reanchor(100.0f);
            choose_layout(-1);
            if (layout) {
                layout->clear_units();
                layout->assign_nearest(*this);
            }
        } else if (test_flag(flag_new)) {
            reanchor(100.0f);
        }
        drop_finished_nodes();
        move_update(1);
        int reassigned = 0;
        if (layout) layout->place_all(*this, &reassigned, 0);
        // move_to sets this bit, and clearing it here makes one order re-form the formation once.
        state &= ~state_new_move;
    }
    // arrange may remove lost or distant members, so a count that differs afterwards is the sign
    // that the layout no longer fits.
    const int32_t c0 = member_count();
    arrange(1);
    if (layout) layout->refresh_row_ranges(*this);
    int relayout = 0;
    if (member_count() != c0) {
        // A changed count re-forms at once only after more than 6 steady seconds. A member lost at
        // 2 seconds sets the deferred bit instead, and the next block acts on it once steady_time
        // passes 6. arrange puts steady_time back to 0 while a member has pursuers.
        if (steady_time > 6.0f)
            relayout = 1;
        else
            state |= state_relayout_deferred;
    }
    if ((state & state_relayout_deferred) && steady_time > 6.0f) {
        relayout = 1;
        // One new layout serves both requests, so the dirty bit goes too and does not cause a
        // second one.
        state &= ~(state_relayout_deferred | state_layout_dirty);
    }
    // A dirty layout waits for a moment when re-forming disturbs no ordinary march: while
    // dissolving, on a flagged path, or at rest without an order or a pending path.
    if ((state & state_layout_dirty) && steady_time > 6.0f &&
        ((state & state_dissolving) || (order == 1 && on_flagged_path()) ||
         (!is_moving() && !has_pending_path() && order == -1))) {
        relayout = 1;
        state &= ~state_layout_dirty;
    }
    // A nonzero answer from an order handler ends the tick before any steering. update_move_order
    // gives it after sending the members off on moves of their own, which steering would otherwise
    // override.
    if (order == 1 && update_move_order(&relayout)) return false;
    if (order == 9 && update_engage_order(&relayout)) return false;
    if (order != -1 && order != 1 && order != 9 && update_other_order(&relayout)) return false;
    // Comes after the handlers because they can ask for a new layout through the same variable.
    if (relayout) choose_layout(-1);
    // Cleared every time steering is reached and set again by steer_member for a straggler.
    // arrange reads it on the next tick, so the formation slows one tick after a member falls
    // behind.
    state &= ~state_slow;
    const float t = world ? world->get_tick_seconds() : 0.0f;
    if (layout && !layout->places.empty()) {
        for (size_t i = 0; i < members.size(); ++i) {
            const int32_t uid = members[i];
            const int p = layout->place_index(uid);
            // A member without a place has no goal to steer to and is just halted, unless it is
            // busy with an action of its own.
            if (p < 0) {
                if (VOK_Moving_Object* m = member_unit(uid)) stop_unless_acting(m);
                continue;
            }
            VOK_Formation_Member_Order& mo = member_orders[i];
            // A temporary order lasts while the line to the place is blocked and both its wait
            // time and its extra distance are above 0. When one of these fails, the order is
            // dropped and steer_member takes over in the same tick.
            if (VOK_Moving_Object* m = mo.active ? member_unit(uid) : nullptr) {
                const VOK_Vector3& goal = layout->places[static_cast<size_t>(p)].goal;
                const bool blocked = member_line_blocked(m, goal) != 0;
                if (blocked) mo.wait_time -= t;
                // Still in the way: the member keeps to its own order a while longer.
                if (blocked && mo.wait_time > 0.0f && mo.extra > 0.0f) continue;
                drop_path(m);
                mo = {};
            }
            steer_member(uid, static_cast<int>(i), layout->places[static_cast<size_t>(p)]);
        }
    }
    // A second pass, because steer_member may just have given a member a temporary order, which
    // then starts in this tick.
    for (size_t i = 0; i < members.size(); ++i) {
        VOK_Formation_Member_Order& mo = member_orders[i];
        if (!mo.active) continue;
        VOK_Moving_Object* m = member_unit(members[i]);
        if (!m) continue;
        // Kind 2 stands still while its wait time runs down. Other kinds walk, and a nonzero
        // answer from intelligentMovementUpdate ends them.
        if (mo.kind == 2) {
            m->stop_moving();
            m->show_standing_sprite();
            mo.wait_time -= t;
            if (!(mo.wait_time > 0.0f)) {
                mo = {};
                drop_path(m);
            }
        } else if (m->intelligentMovementUpdate() != 0) {
            mo = {};
        } else {
            m->show_move_sprite_1();
            const VOK_Vector3& at = m->get_position_vector();
            // extra is used up by the ground distance walked since the last tick, and the first
            // pass ends the order once none is left. Height differences do not count.
            mo.extra -= planar(mo.last_position, at);
            mo.last_position = at;
        }
    }
    const bool busy = !(state & state_dissolving) && (is_moving() || has_pending_path() || order != -1) &&
                      !(order == 1 && on_flagged_path());
    if (busy) {
        // While busy the phase is drawn anew from below 750, so formations that come to rest
        // together do not share one phase. At rest it advances in milliseconds, a tick of 0.05
        // seconds adding 50, and past 3000 it is drawn again.
        idle_phase = VOK_Random::next() % 750;
    } else {
        idle_phase += world ? static_cast<int32_t>(world->get_tick_seconds() * 1000.0f + 0.5f) : 0;
        if (idle_phase > 3000) idle_phase = VOK_Random::next() % 750;
    }
    // Tested again at the end because arrange may have removed the last member during this tick.
    return !members.empty();
}

void VOK_Formation::end_tick() {
    if (test_flag(flag_moved)) trail.append(position, forward, up, right);
    // Read before the base call, so that the test below goes by the flag as it stood during the
    // tick.
    const bool first = test_flag(flag_new);
    VOK_Formation_Body::end_tick();
    // The first layout was made while the formation was new. Marking it dirty lets update make
    // another once the formation has been steady long enough.
    if (first) state |= state_layout_dirty;
}

// Rebuilds the statistics from zero and removes unfit members on the way. With check_all 0 a
// computer player's units are not removed for distance; update passes 1.
void VOK_Formation::arrange(int check_all) {
    cover_members();
    centre = VOK_Vector3();
    centre_pad = largest_size = smallest_size = spacing = 0.0f;
    shortest_range = shortest_positive_range = largest_range = shortest_positive_range_2 = extent = 0.0f;
    float slowest = 0.0f, sizes = 0.0f;
    seen_ids.clear();
    bool busy = false;
    int counted = 0;
    const float t = world ? world->get_tick_seconds() : 0.0f;
    const VOK_Waypoint_List* path = current_path();
    const bool flagged = path && (path->flags & 1u);
    for (size_t i = 0; i < members.size();) {
        const int32_t uid = members[i];
        VOK_Static_Object* o = member_object(uid);
        VOK_Moving_Object* m = dynamic_cast<VOK_Moving_Object*>(o);
        // The null test has to stand first, since the others go through o. A unit that changed
        // owner is lost to the formation just like one below 1 hit point.
        const bool lost =
            !o || !o->get_unit_ai() || o->hit_points < 1.0f || !o->owner || o->owner->number != owner;
        bool far = false;
        if (!lost && layout) {
            const int p = layout->place_index(uid);
            // More than 20 from its place on the ground drops a member, while exactly 20 keeps it.
            // A path with flag 1, which move_to sets for follow, and an action of type 9 exempt
            // the member.
            if (p >= 0 && planar(position_of(o), layout->places[static_cast<size_t>(p)].goal) > 20.0f &&
                !flagged && !has_action_type(o, 9) && !(check_all == 0 && o->owner->is_computer_player()))
                far = true;
        }
        if (lost) {
            remove_member(uid);
            if (m) m->stop_moving();
            continue; // the next member moved into this index
        }
        {
            // The buffer is stretched to max_seen so that collect_ids can write into it, then cut
            // back to the total it reports in n. This precedes the removal for distance, so what a
            // straggler has seen still counts.
            int32_t n = static_cast<int32_t>(seen_ids.size());
            seen_ids.resize(max_seen);
            o->get_unit_ai()->collect_ids(-1, seen_ids.data(), &n, max_seen);
            seen_ids.resize(static_cast<size_t>(n));
        }
        if (far) {
            remove_member(uid);
            if (m) m->stop_moving();
            continue;
        }
        const VOK_Vector3 at = position_of(o);
        centre = VOK_Vector3(centre.x + at.x, centre.y + at.y, centre.z + at.z);
        const float s = size_of(o);
        sizes += s;
        const float speed = o->max_speed();
        const float r = update_range_of(o);
        // The first counted member seeds the minima. Starting them from the zeros above would
        // leave them at 0 for good.
        if (counted == 0) {
            largest_size = smallest_size = s;
            slowest = speed;
            shortest_range = largest_range = r;
        } else {
            largest_size = std::fmax(largest_size, s);
            smallest_size = std::fmin(smallest_size, s);
            slowest = std::fmin(slowest, speed);
            shortest_range = std::fmin(shortest_range, r);
            largest_range = std::fmax(largest_range, r);
        }
        // Members without a range are left out here but not from shortest_range. Ranges of 0, 6
        // and 4 give shortest_range 0, shortest_positive_range 4 and largest_range 6.
        if (r > 0.0f && (shortest_positive_range == 0.0f || r < shortest_positive_range))
            shortest_positive_range = shortest_positive_range_2 = r;
        UnitAIModule* ai = o->get_unit_ai();
        // A member pursued by attackers counts as under attack and keeps the formation from settling.
        if (ai->pursuer_ids().count() > 0) busy = true;
        // Time since the member last had the attack activity, held at 0 while it has it.
        if (ai->get_activity() == ai_activity_attack)
            member_timers[i] = 0.0f;
        else
            member_timers[i] += t;
        // A member inside a container is held still but goes on counting in the statistics.
        if (m && o->get_container()) m->stop_moving();
        ++counted;
        ++i;
    }
    if (counted > 0) {
        const float n = static_cast<float>(counted);
        centre = VOK_Vector3(centre.x / n, centre.y / n, centre.z / n);
    }
    spacing = 2.0f * largest_size;
    // Sizes of 0.5, 0.5 and 1 give a spacing of 2, an extent of 2 * (1 + 2) = 6 and a trail length
    // of 2 * 1 * 3 = 6.
    extent = 2.0f * (largest_size + sizes);
    trail.max_length = 2.0f * largest_size * static_cast<float>(member_count());
    // The slowest member sets the pace. With a straggler the limit drops further, from 1.2 to 1.0
    // for instance, so that the straggler can close the gap.
    set_speed_limit(state & state_slow ? slowest / 1.2f : slowest);
    steady_time = busy ? 0.0f : steady_time + t;
    ranged_flag = 0;
    // Done after the loop above, so the groups are measured without the members it removed. A
    // group with no resolvable member ends at 0.
    for (auto& g : role_groups) {
        g.largest_range = 0.0f;
        g.spacing = 0.0f;
        for (int32_t uid : g.unit_ids)
            if (const VOK_Static_Object* o = member_object(uid)) {
                g.largest_range = std::fmax(g.largest_range, update_range_of(o));
                g.spacing = std::fmax(g.spacing, 2.0f * size_of(o));
            }
    }
    if (test_flag(flag_new)) adopt_majority_type();
}

// Puts the formation on the member nearest the centre, or on the centre itself when no member
// resolves. The trail is cleared first because its points lead to the old position. update calls
// this before arrange, so centre is used as it stood before the tick's statistics.
void VOK_Formation::choose_leader() {
    const VOK_Static_Object* best = nullptr;
    float best_d = 0.0f;
    for (int32_t uid : members)
        if (const VOK_Static_Object* o = member_object(uid)) {
            const float d = planar(position_of(o), centre);
            if (!best || d < best_d) best = o, best_d = d;
        }
    trail.clear();
    const VOK_Vector3 at = best ? position_of(best) : centre;
    set_position(at.x, at.y, at.z);
    recompute_orientation();
    state |= state_leader_chosen;
}

// Turns the formation to the average heading of its moving units. Headings of (1, 0, 0) and (0, 0,
// 1) average to (0.5, 0, 0.5), which is scaled to about (0.71, 0, 0.71). Without a moving unit the
// frame stays as it is.
void VOK_Formation::recompute_orientation() {
    VOK_Vector3 sum;
    int n = 0;
    for (int32_t uid : members)
        if (const VOK_Moving_Object* m = member_unit(uid)) {
            const VOK_Vector3& h = m->get_heading();
            sum = VOK_Vector3(sum.x + h.x, sum.y + h.y, sum.z + h.z);
            ++n;
        }
    if (n == 0) return;
    const float fn = static_cast<float>(n);
    VOK_Vector3 mean(sum.x / fn, sum.y / fn, sum.z / fn);
    const float l = std::sqrt(mean.x * mean.x + mean.y * mean.y + mean.z * mean.z);
    // Headings that cancel leave no direction; set_orientation keeps the frame for a broken one.
    mean = VOK_Vector3(mean.x / l, mean.y / l, mean.z / l);
    set_orientation(mean, VOK_Vector3(0.0f, 1.0f, 0.0f), 1);
}

// Moves the formation position onto one of its members, the one nearest a point the given distance
// ahead. Members close to the line of advance go first, so that the formation starts from its
// front and not from a flank.
void VOK_Formation::reanchor(float ahead) {
    const VOK_Vector3 p(position.x + forward.x * ahead, position.y + forward.y * ahead,
                        position.z + forward.z * ahead);
    VOK_Vector3 sum;
    int n = 0;
    for (int32_t uid : members)
        if (const VOK_Static_Object* o = member_object(uid)) {
            const VOK_Vector3 at = position_of(o);
            sum = VOK_Vector3(sum.x + at.x, sum.y + at.y, sum.z + at.z);
            ++n;
        }
    // Past this point at least one member resolves, which guarantees that best_any is set and
    // chosen is not null.
    if (n == 0) return;
    const VOK_Vector3 mean(sum.x / static_cast<float>(n), sum.y / static_cast<float>(n),
                           sum.z / static_cast<float>(n));
    // A new formation has no meaningful position yet, so its members' mean serves as the
    // reference.
    const VOK_Vector3 r = test_flag(flag_new) ? mean : position;
    if (chosen_type == type_flank)
        if (VOK_Moving_Object* lead = member_unit(lead_id))
            if (lead->can_stand_at_with(r.x, r.z, members.data(), member_count())) {
                set_position(r.x, r.y, r.z);
                return;
            }
    const bool across_y = std::fabs(forward.x) >= std::fabs(forward.z);
    const VOK_Static_Object* best_line = nullptr;
    const VOK_Static_Object* best_any = nullptr;
    float d_line = 0.0f, d_any = 0.0f;
    for (int32_t uid : members) {
        const VOK_Static_Object* o = member_object(uid);
        if (!o) continue;
        const VOK_Vector3 at = position_of(o);
        // The offset is taken along the ground axis that forward follows less, which stands in for
        // the true distance from the line. With forward (0.9, 0, 0.4) it is the difference in z,
        // and a spacing of 2 admits offsets below 1.
        const float lateral = across_y ? at.z - r.z : at.x - r.x;
        const float d = planar(at, p);
        if (std::fabs(lateral) < spacing / 2.0f && (!best_line || d < d_line)) best_line = o, d_line = d;
        if (!best_any || d < d_any) best_any = o, d_any = d;
    }
    const VOK_Static_Object* chosen = best_line ? best_line : best_any;
    trail.clear();
    const VOK_Vector3 at = position_of(chosen);
    set_position(at.x, at.y, at.z);
}

// Drives one member towards its place. Place state 0 walks, 1 and 2 come from step_test near the
// goal, and 3 is settled. Once place.time has passed, 1 and 2 both end in 3.
void VOK_Formation::steer_member(int32_t unit_id, int index, VOK_Formation_Place& place) {
    VOK_Moving_Object* m = member_unit(unit_id);
    UnitAIModule* ai = m ? m->get_unit_ai() : nullptr;
    if (!ai || index < 0 || index >= member_count()) return;
    cover_members();
    VOK_Formation_Member_Order& mo = member_orders[static_cast<size_t>(index)];
    const VOK_Vector3 at = m->get_position_vector();
    const float d = planar(at, place.goal);
    if (d <= 1e-7f && place.state == 3) {
        mo.failures = 0;
        // The ground plane is x and z in vectors but x and y in the unit AI, hence goal.z in
        // anchor_y.
        ai->anchor_x = place.goal.x, ai->anchor_y = place.goal.z;
        return;
    }
    // After more than ten failures the member gets a standing order instead of yet another detour,
    // and the formation is slowed.
    if (mo.failures > 10) {
        mo = {};
        mo.active = 1, mo.kind = 2, mo.point = at, mo.wait_time = 1.0f;
        m->stop_moving();
        state |= state_slow;
        return;
    }
    // A unit with an activity, or an action in another state, has work of its own. Steering
    // yields, and the attempt does not count as a failure.
    const int hs = head_state(m);
    if (!(hs <= 3 || hs == 13 || hs == 14) || ai->get_activity() != -1) {
        stop_unless_acting(m);
        mo.failures = 0;
        return;
    }
    // A formation that sets off again wakes its settled members.
    if (place.state == 3 && (is_moving() || has_pending_path())) place.state = 0;
    if (place.time < now()) {
        bool put = false;
        if (place.state == 1) {
            place.state = 2;
            m->stop_moving();
        }
        // The last small gap is closed by a jump, but not while the formation is moving. The place
        // becomes settled either way.
        if (place.state == 2) {
            // A slot the member may not stand on (over water) is never jumped to.
            if (!is_moving() && m->can_stand_on_terrain(place.goal.x, place.goal.z)) {
                m->teleport(place.goal);
                m->set_orientation(forward, up);
                put = true;
            }
            place.state = 3;
        }
        if (place.state == 3) {
            m->show_standing_sprite();
            if (put) m->set_orientation(forward, up);
            mo.failures = 0;
            return;
        }
    }
    // Something other than the members in the way: a detour round it.
    if (member_line_blocked(m, place.goal)) {
        detour_member(m, index, place);
        return;
    }
    // Free line: turn towards the goal and take a speed by how far behind the member is.
    const float t = world ? world->get_tick_seconds() : 0.0f;
    const VOK_Vector3 dir = m->desired_direction(at, place.goal);
    // Bit 2 of the master's flag byte makes the unit turn as if a hundred times the tick had
    // passed, so 0.05 seconds allow 5 seconds' worth of turning.
    const float factor = m->master && (m->master->flag_byte() & 2u) ? 100.0f : 1.0f;
    m->turn_by(m->turn_limit(m->get_heading(), dir, t * factor, nullptr));
    const VOK_Vector3 next = m->next_position(m->get_heading(), t);
    // A turn not yet finished can swing the step off the line onto terrain the member may not enter.
    if (!m->can_stand_on_terrain(next.x, next.z) && m->can_stand_on_terrain(at.x, at.z)) {
        detour_member(m, index, place);
        return;
    }
    const int s = step_test(place.goal, at, next);
    float speed;
    if (s != 0) {
        place.state = s;
        if (s == 2) {
            m->stop_moving();
            m->show_standing_sprite();
        }
        speed = 0.0f;
    } else {
        place.state = 0;
        const float own = m->max_speed();
        // Within its own size of the goal the member keeps the formation's pace. Farther off it
        // slows the formation and picks its own: with a maximum of 5 it walks 5.5 at distance 1.5,
        // 6 at distance 4 and 5 from distance 5 on.
        if (d <= (m->master ? m->master->size_x : 0.0f)) {
            speed = get_speed_limit();
            m->show_move_sprite_1();
        } else {
            state |= state_slow;
            if (d >= 5.0f) {
                speed = own;
                m->show_move_sprite_1();
            } else {
                speed = d >= 3.0f ? 1.2f * own : own * (1.0f + 0.2f * d / 3.0f);
                if (!m->show_move_sprite_2()) m->show_move_sprite_1();
            }
        }
        ai->anchor_x = place.goal.x, ai->anchor_y = place.goal.z;
    }
    // In state 1 a speed of 0 is requested but the unit's current speed is left alone. In state 2
    // the unit has already been stopped and its request is not touched.
    if (s != 2) {
        requested_speeds[static_cast<size_t>(index)] = speed;
        if (s == 0) m->set_speed(speed);
    }
}

// ---- group orders ----

void VOK_Formation::clear_target() {
    target_id = target_kind = -1;
    target_x = target_y = 0.0f;
    target_height_word = 0;
    target_range = target_radius = 0.0f;
}

void VOK_Formation::reset_timers() {
    cover_members();
    for (size_t i = 0; i < members.size(); ++i)
        member_timers[i] = no_time;
}

void VOK_Formation::refresh_roles(int32_t target) {
    // The ids are gathered first because remove_member changes the list being walked.
    std::vector<int32_t> ones;
    for (int32_t uid : members)
        if (const VOK_Static_Object* o = member_object(uid))
            if (o->master && o->master->object_class == 35) ones.push_back(uid);
    if (ones.empty()) return;
    int32_t present = -1;
    for (const auto& g : role_groups)
        for (int32_t uid : g.unit_ids)
            if (uid == ones[0]) present = g.role;
    // The group of the first such member stands for all of them. Role 0 already suits a target and
    // role 3 the lack of one, so nothing is re-added then.
    if ((present == 0 && target != -1) || (present == 3 && target == -1)) return;
    for (int32_t uid : ones) {
        remove_member(uid);
        add_member(uid, target);
    }
}

// Lays a path from the formation's position through the queued waypoints to the point, then leaves
// the re-forming to the next update. On a 0 answer the roles and timers, and with clear 1 the
// target, have already been reset.
int VOK_Formation::move_to(VOK_Static_Object* target, float tx, float ty, float range, int follow, int clear,
                           int follow_special) {
    if (clear == 1) clear_target();
    refresh_roles(-1);
    reset_timers();
    if (get_speed_limit() < 1e-7f || !world) return 0;
    VOK_Waypoint_List* path = world->create_path();
    if (!path) return 0;
    path->add_point(XYZPoint{position.x, position.y, position.z});
    for (const auto& w : waypoints)
        path->add_point(XYZPoint{w.x, w.y, w.z});
    waypoints.clear();
    path->add_point(XYZPoint{tx, centre_pad, ty});
    const float d = planar(position, VOK_Vector3(tx, 0.0f, ty));
    // Flag 1 marks a following move and 32 its special form. Flag 2 is set for a plain move, and
    // for a following one that starts at least 5 away.
    if (follow) {
        path->flags |= 1u;
        if (follow_special) path->flags |= 32u;
        if (d >= 5.0f)
            path->flags |= 2u;
        else
            path->flags &= ~2u;
    } else {
        path->flags &= ~(1u | 32u);
        path->flags |= 2u;
    }
    // Needs the last point in place, and has to come before length() is read for the choice of
    // layout below.
    path->compute_length();
    head->clear_chain();
    head->set_path_to_target(path, range, target ? target->id : -1);
    head->mode = 2;
    // Moves the members had of their own are dropped, so that they do not compete with the
    // steering.
    for (size_t i = 0; i < members.size(); ++i)
        if (VOK_Moving_Object* m = member_unit(members[i])) {
            m->stop_and_clear_moves();
            member_orders[i] = {};
            if (UnitAIModule* ai = m->get_unit_ai()) ai->end_notifications(static_cast<int32_t>(now()));
        }
    target_x = tx, target_y = ty;
    order = 1;
    if (!test_flag(flag_new)) {
        const VOK_Player* pl = world->get_player(owner);
        const float c = pl ? static_cast<float>(pl->formation_line_range) : 0.0f;
        // With a line range of 20, a path of 15 is walked in line and one of 25 in column. A
        // missing player counts as range 0.
        choose_layout(c >= path->length() ? type_line : type_column);
    }
    state |= state_new_move;
    return 1;
}

// Only queues the point, at height centre_pad. The next move_to puts the queued points ahead of
// its target and empties the queue.
int VOK_Formation::add_waypoint(float wx, float wy) {
    clear_target();
    refresh_roles(-1);
    reset_timers();
    if (static_cast<int32_t>(waypoints.size()) >= waypoint_capacity)
        waypoint_capacity = waypoint_capacity == 0 ? 10 : waypoint_capacity * 2;
    waypoints.emplace_back(wx, centre_pad, wy);
    return 1;
}

int VOK_Formation::stop() {
    halt_and_clear_path();
    order = -1;
    clear_target();
    refresh_roles(-1);
    reset_timers();
    for (size_t i = 0; i < members.size(); ++i)
        if (VOK_Moving_Object* m = member_unit(members[i])) {
            m->stop_and_clear_moves();
            member_orders[i] = {};
        }
    release_all_members();
    return 1;
}

// Asks for a new layout while the formation moves and waits while a path is still being sought.
// After that the move is over: the formation dissolves, and the 1 tells update to stop there.
int VOK_Formation::update_move_order(int* relayout) {
    if (test_flag(flag_new) || is_moving()) {
        *relayout = 1;
        return 0;
    }
    if (path_attempts != 0 || has_pending_path()) return 0;
    order = -1;
    state |= state_dissolving;
    // Each member walks to its place on its own; the formation ends.
    if (layout)
        for (const auto& p : layout->places)
            if (VOK_Moving_Object* m = member_unit(p.unit_id)) {
                // A settled member is already at its goal and needs no walk.
                if (p.state == 3) continue;
                m->stop_moving();
                m->order_move(nullptr, p.goal.x, p.goal.z, p.goal.y);
            }
    return 1;
}
