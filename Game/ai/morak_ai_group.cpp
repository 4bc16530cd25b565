/*
 * Keeps a set of a computer player's units acting as one group, from membership to orders and the
 * stored form. An update first drops lost members and recomputes the centre and idle state, and
 * then may retreat, send idle members to help or prune the extra targets. Orders go out as
 * commands through the tactical module, which also resolves ids to objects. Only ids are held, so
 * each use looks the object up again and must expect null. The unit ids stay packed at the front
 * of their array with -1 behind them, and loading rejects a group that breaks this.
 */
#include "Game/ai/morak_ai_group.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <algorithm>
#include <cmath>

// An empty slot is -1, not 0: unit_at would take a 0 as a member.
AIGroup::AIGroup() {
    std::fill(std::begin(units), std::end(units), -1);
    std::fill(std::begin(extra_targets), std::end(extra_targets), -1);
}

// ---- membership

int AIGroup::add_unit(int32_t id, uint32_t world_time) {
    // A full group refuses the unit and keeps its old join time. An id that is already a member is
    // not looked for, so it would be added twice.
    if (unit_count >= max_units) return 0;
    units[unit_count++] = id;
    last_join_time = static_cast<int32_t>(world_time);
    return 1;
}

// Closes the gap to keep the ids packed: removing slot 1 from 7, 8, 9 leaves 7, 9, -1. The last
// slot is cleared separately because nothing lies behind it to shift in.
void AIGroup::remove_slot(int slot) {
    for (int i = slot; i + 1 < max_units; ++i)
        units[i] = units[i + 1];
    units[max_units - 1] = -1;
    if (unit_count > 0) --unit_count;
}

// Removes the first match only. Later members move down one slot, so a caller walking slots must
// not step past the one just freed.
int AIGroup::remove_unit(int32_t id) {
    for (int i = 0; i < unit_count; ++i)
        if (units[i] == id) {
            remove_slot(i);
            return 1;
        }
    return 0;
}

int AIGroup::has_unit(int32_t id) const {
    for (int i = 0; i < unit_count; ++i)
        if (units[i] == id) return 1;
    return 0;
}

int32_t AIGroup::unit_at(int n) const {
    if (n < 0) return -1;
    // The count goes down only on filled slots, since the test for -1 comes first. For n = 1 on 7,
    // 9 the first id lowers n to 0 and the second is returned.
    for (int32_t u : units)
        if (u != -1 && n-- == 0) return u;
    return -1;
}

int AIGroup::add_target(int32_t id) {
    // Stops one short of the array's size, so this path never fills the last slot. Duplicates are
    // not checked.
    if (extra_target_count >= max_extra_targets - 1) return 0;
    extra_targets[extra_target_count++] = id;
    return 1;
}

const char* AIGroup::type_name(int32_t type) {
    static const char* const names[] = {"LandAttack",    "LandExplore", "BoatAttack",   "BoatExplore",
                                        "BoatTransport", "BoatFish",    "BoatTrade",    "ForwardBuilder",
                                        "AirAttack",     "AirExplore",  "AirTransport", "Monk",
                                        "LandTrade"};
    // Group types are numbered from 100: 100 reads the first name and 112 the thirteenth. A new
    // type needs both its name and the upper bound changed.
    return type >= 100 && type <= 112 ? names[type - 100] : "Unknown";
}

const char* AIGroup::action_name(int32_t action) {
    static const char* const names[] = {"NoAction",
                                        "Idle",
                                        "Attack",
                                        "Follow",
                                        "Patrol",
                                        "Exterminate",
                                        "Explore",
                                        "Gather",
                                        "Fish",
                                        "Trade",
                                        "Transport",
                                        "WaitingForTransport",
                                        "TightGather",
                                        "EnteringTransport",
                                        "BeingTransported",
                                        "Stop",
                                        "Garrison",
                                        "Unknown",
                                        "RandomMove",
                                        "GetRelic",
                                        "ReturnRelic",
                                        "TryToGetRelic"};
    // The action number is the index, so the order of the names must match the numbers that task()
    // switches on, such as 2 for Attack and 18 for RandomMove.
    return action >= 0 && action <= 21 ? names[action] : "Unknown";
}

// Copies the ids that still resolve to an object and leaves the group itself unchanged. The
// caller's array must have room for max_units ids.
int AIGroup::existing_members(MORAK_TacAIModule& module, int32_t* out) const {
    int n = 0;
    for (int i = 0; i < unit_count; ++i)
        if (module.object(units[i])) out[n++] = units[i];
    return n;
}

// ---- update

int AIGroup::update(MORAK_TacAIModule& m) {
    // The idle flag starts set and the selected flag clear; the loop below corrects both from the
    // members, so neither carries over from the last pass.
    group_flags = (group_flags | flag_all_idle) & ~(2u | flag_selected);
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int living = 0;
    int32_t enemies[5];
    int enemy_count = 0;
    const uint32_t now = m.world_time();
    const VOK_Player* own = m.player();
    // The slot advances only when its member stays, because a removal moves the next member into
    // the same slot.
    for (int slot = 0; slot < unit_count;) {
        VOK_Static_Object* o = m.object(units[slot]);
        UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        // Besides units that are gone or dead, this drops those without a unit AI and those that
        // now belong to another player.
        if (!o || !ai || o->hit_points <= 0.0f || o->owner != own) {
            remove_slot(slot);
            continue;
        }
        // The sums, and so the centre, are ordered x, z, y: the map's y is at index 2.
        sum[0] += o->x, sum[1] += o->z, sum[2] += o->y;
        ++living;
        if (o->select_flags & 1) group_flags |= flag_selected;
        if (!m.is_unit_free(o->id)) {
            group_flags &= ~flag_all_idle;
            unit_times[slot] = static_cast<int32_t>(now);
            // Targets of busy members in activity 600 are noted once each, at most five, for the
            // assist step below.
            const int32_t t = ai->get_target_id();
            if (t != -1 && ai->get_activity() == 600 && enemy_count < 5 &&
                std::find(enemies, enemies + enemy_count, t) == enemies + enemy_count)
                enemies[enemy_count++] = t;
        }
        ++slot;
    }
    // A group without living members keeps its last centre: it is deleted in the same pass.
    if (living > 0)
        for (int i = 0; i < 3; ++i)
            centre[i] = sum[i] / static_cast<float>(living);
    if (!(group_flags & flag_all_idle)) last_busy_time = static_cast<int32_t>(now);

    // Retreat: an attacking group down to its retreat size goes back to the gather point.
    if (retreat_size > 0 && unit_count <= retreat_size && action == action_attack) {
        VOK_Static_Object* leader = m.object(unit_at(0));
        const float* gp = m.gather_point();
        const int gx = vok_trunc(gp[0]), gy = vok_trunc(gp[2]);
        // The first member stands for the whole group: its tile and the gather point must lie in
        // the same zone. Air groups skip that comparison, and an empty group has no leader and
        // does not retreat.
        if (leader &&
            (group_type == group_air_attack ||
             leader->zone_at(gx, gy) == leader->zone_at(vok_trunc(leader->x), vok_trunc(leader->y)))) {
            target_id = target_type = -1;
            action = action_idle;
            task_active = 0;
            group_flags |= flag_attack_now;
            int32_t ids[max_units];
            const int n = existing_members(m, ids);
            m.send_task(ids, n, -1, gp[0], gp[2]);
            // The one path that answers 0; it leaves the assist and extra-target steps out of this
            // pass.
            return 0;
        }
    }

    // Assist: free members that have been idle a while join their group mates' fights.
    if ((group_type == group_land_attack || group_type == group_boat_attack ||
         group_type == group_air_attack) &&
        enemy_count > 0 && unit_count > 0) {
        for (int slot = 0; slot < unit_count; ++slot) {
            VOK_Static_Object* o = m.object(units[slot]);
            UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
            // Both times are widened before subtracting so that a stored time later than now gives
            // a negative wait. With now 1000 and a stored 2000 the result is -1000 and the member
            // is passed over, where unsigned arithmetic would give a huge idle time.
            if (!ai || !m.is_unit_free(o->id) ||
                static_cast<int64_t>(now) - static_cast<int64_t>(unit_times[slot]) < 3000)
                continue;
            for (int e = 0; e < enemy_count; ++e) {
                const VOK_Static_Object* enemy = m.object(enemies[e]);
                if (!enemy || !enemy->master || !ai->can_attack(enemy)) continue;
                // An enemy's unit must be of a class the member's unit AI takes as a target.
                const bool enemy_owner =
                    enemy->owner && o->owner && o->owner->get_diplomacy_stance(enemy->owner->number) == 3;
                // Stance 3 is enemy. A target of any other owner, or of none, skips the class test
                // unless the member itself is of class 50.
                if ((enemy_owner || (o->master && o->master->object_class == 50)) &&
                    !ai->is_target_class(enemy->master->object_class))
                    continue;
                // The first noted enemy that passes is taken, so a member gets at most one attack
                // order per pass.
                m.send_attack(o->id, enemy);
                break;
            }
        }
    }

    // Extra targets: those gone, allied or of a defeated player leave; the group then seeks anew.
    bool removed = false;
    // As with the members, the index moves on only when the entry is kept, because a drop shifts
    // the next one into its place.
    for (int i = 0; i < extra_target_count;) {
        const VOK_Static_Object* t = m.object(extra_targets[i]);
        // Stance 0 is allied and game status 2 defeated. A target without an owner leaves only
        // when its object is gone.
        const bool drop =
            !t || (t->owner && own &&
                   (own->get_diplomacy_stance(t->owner->number) == 0 || t->owner->game_status == 2));
        if (!drop) {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < max_extra_targets; ++j)
            extra_targets[j] = extra_targets[j + 1];
        extra_targets[max_extra_targets - 1] = -1;
        --extra_target_count;
        removed = true;
    }
    // Losing one target ends the whole list: with three targets and one gone, the count falls to 2
    // above and is then set to 0. The gather position becomes the group's present centre, with
    // indexes 1 and 2 swapped because the centre is stored x, z, y.
    if (removed) {
        gather_position[0] = centre[0], gather_position[1] = centre[2], gather_position[2] = centre[1];
        target_id = target_type = -1;
        task_active = 0;
        target_position[0] = target_position[1] = target_position[2] = -1.0f;
        extra_target_count = 0;
        // Traced before the assignment, while the group still holds its old action, and only when
        // the action really changes.
        if (action != action_attack) m.trace_group(*this, action_attack);
        action = action_attack;
    }
    return 1;
}

// ---- orders

int AIGroup::task(MORAK_TacAIModule& m, int task_id, int override_busy) {
    // Only the two gather tasks, 7 and 12, count their repeats; any other task number starts the
    // count again, even one the switch does not handle.
    if (task_id != 7 && task_id != 12) retry_count = 0;
    int32_t ids[max_units];
    const int n = existing_members(m, ids);
    const VOK_Static_Object* t = m.object(target_id);
    switch (task_id) {
    case 0:
    case 1:
        m.send_stop(ids, n);
        task_active = 0;
        return 1;
    case 2: {
        task_active = 1;
        // Records the attack over a box of 7 tiles each way: a target at 10, 10 gives 3 to 17 on
        // both axes. Near an edge the corners can fall off the map, so they are clamped first. A
        // target without an owner is recorded under player 0.
        if (t) {
            int x0 = vok_trunc(t->x - 7.0f), y0 = vok_trunc(t->y - 7.0f);
            int x1 = vok_trunc(t->x + 7.0f), y1 = vok_trunc(t->y + 7.0f);
            m.clamp_to_map(x0, y0);
            m.clamp_to_map(x1, y1);
            if (MORAK_PlayerAI* ai = m.player_ai())
                ai->information.record_event(1, x0, y0, x1, y1, m.player_number(),
                                             t->owner ? t->owner->number : 0, 0, 0, m.world_time(), 0);
        }
        const int points = waypoints.point_count();
        // With fewer than three points no waypoint command goes out and the points stay stored.
        // Otherwise the list is cleared after sending, including points beyond the limit.
        if (points >= 3) {
            // One command carries at most 255 points; each coordinate clamped into a byte.
            const int sent = std::min(points, max_sent_waypoints);
            uint8_t xs[max_sent_waypoints], ys[max_sent_waypoints];
            auto to_byte = [](float v) {
                // Written as "not greater than 0" so that a value that is not a number also
                // becomes 0 instead of reaching the integer cast. 300 becomes 255.
                return static_cast<uint8_t>(!(v > 0.0f) ? 0 : v >= 255.0f ? 255 : static_cast<int>(v));
            };
            for (int i = 0; i < sent; ++i) {
                const XYZPoint p = waypoints.get_point(i);
                xs[i] = to_byte(p.x), ys[i] = to_byte(p.y);
            }
            m.send_group_waypoints(ids, n, xs, ys, sent);
            waypoints.clear();
        }
        // Sent after the waypoints. Without a living target the case still answers 1 and leaves
        // the task active.
        if (t) m.send_task(ids, n, t->id, t->x, t->y);
        return 1;
    }
    case 6:
        for (int i = 0; i < n; ++i)
            if (override_busy || m.is_unit_free(ids[i])) m.send_explorer(ids[i]);
        task_active = 1;
        return 1;
    case 7:
    case 12: {
        // Held at 255, since the byte would otherwise wrap to 0 and look like a first try.
        if (retry_count < 255) ++retry_count;
        const float spacing =
            task_id == 12 ? 1.0f : static_cast<float>(m.get_strategic_number(sn_attack_group_gather_spacing));
        for (int i = 0; i < n; ++i) {
            VOK_Static_Object* o = m.object(ids[i]);
            UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
            if (!ai) continue;
            const int32_t activity = ai->get_activity();
            // Unless overridden, only members in activity -1 or 614 are called in; the others
            // carry on with what they do.
            if (!override_busy && activity != -1 && activity != 614) continue;
            // One tile is taken off the distance: with spacing 5, a member 5.5 tiles away measures
            // 4.5 and counts as arrived.
            const float d = o->distance_to_point(gather_position[0], gather_position[1]) - 1.0f;
            if (d < spacing) {
                // An arrived member without an order gets no stop, so repeated gathers do not send
                // it needless commands.
                if (ai->get_order() != -1) m.send_stop(&ids[i], 1);
            } else {
                m.send_order(ids[i], ai_order_move_alternate, -1, gather_position[0], gather_position[1],
                             gather_position[2], spacing);
            }
        }
        return 1;
    }
    case 8:
        // The target id is passed on without checking that it still exists; the stored target
        // position goes with it.
        for (int i = 0; i < n; ++i)
            if (override_busy || m.is_unit_free(ids[i]))
                m.send_task(&ids[i], 1, target_id, target_position[0], target_position[1]);
        task_active = 1;
        return 1;
    case 9:
        if (t) m.send_task(ids, n, t->id, t->x, t->y);
        task_active = 1;
        return 1;
    case 16:
        // Sends one command per member, where tasks 9 and 19 send a single command for the whole
        // group.
        for (int i = 0; i < n; ++i)
            if (t) m.send_task(&ids[i], 1, t->id, t->x, t->y);
        return 1;
    case 18: {
        // A saved centre may be far off the map: the sums are taken wide and then held to it.
        const int64_t wide_x = int64_t{VOK_Random::next() % 40} + vok_trunc(random_move_centre[0]) - 20;
        const int64_t wide_y = int64_t{VOK_Random::next() % 40} + vok_trunc(random_move_centre[2]) - 20;
        int x = static_cast<int>(std::clamp<int64_t>(wide_x, INT32_MIN, INT32_MAX));
        int y = static_cast<int>(std::clamp<int64_t>(wide_y, INT32_MIN, INT32_MAX));
        m.clamp_to_map(x, y);
        m.send_task(ids, n, -1, static_cast<float>(x), static_cast<float>(y));
        return 1;
    }
    case 19:
        task_active = 1;
        if (t) m.send_task(ids, n, t->id, t->x, t->y);
        return 1;
    default:
        return 0;
    }
}

// Transport groups always count as assembled. For others each existing member must be within the
// limit of the gather position; missing ones are ignored, so an empty group also answers 1.
int AIGroup::is_assembled(MORAK_TacAIModule& m) const {
    if (group_type == group_boat_transport || group_type == group_air_transport) return 1;
    const float limit = static_cast<float>(m.get_strategic_number(
        group_type == group_monk ? sn_kaldrite_return_distance : sn_attack_group_gather_spacing));
    for (int i = 0; i < unit_count; ++i) {
        const VOK_Static_Object* o = m.object(units[i]);
        if (!o) continue;
        // Uses the same one-tile allowance as the gather task, floored at 0 for a member almost on
        // the point. With limit 5, a member 6 tiles away still passes.
        const float d = std::max(0.0f, o->distance_to_point(gather_position[0], gather_position[1]) - 1.0f);
        if (d > limit) return 0;
    }
    return 1;
}

// Separates the members that are not inside a container from those that are. One or two are just
// released from the group; three or more move to a new group of the same type. Only a null module
// answers 0.
int AIGroup::split_stragglers(MORAK_TacAIModule* m) {
    if (!m) return 0;
    int32_t outside[max_units];
    int n = 0;
    for (int i = 0; i < unit_count; ++i) {
        const VOK_Static_Object* o = m->object(units[i]);
        // The ids are copied first because the removals below shift the slots being read.
        if (o && !o->get_container()) outside[n++] = units[i];
    }
    if (n == 0) return 1;
    if (n < 3) {
        for (int i = 0; i < n; ++i)
            remove_unit(outside[i]);
        return 1;
    }
    const int32_t my_id = id;
    AIGroup* g = m->create_group(group_type);
    // Without a new group the stragglers stay members, as nothing has been removed yet.
    if (!g) return 1;
    const int32_t new_id = g->id;
    // Creating a group may move the ring's storage: this group is found again by its id.
    AIGroup* self = m->find_group(my_id);
    if (!self) return 1;
    // From here the old group is reached through self, since this may point at storage that has
    // moved. Each unit leaves the old group before it joins the new one.
    for (int i = 0; i < n; ++i) {
        self->remove_unit(outside[i]);
        m->send_stop(&outside[i], 1);
        g->add_unit(outside[i], m->world_time());
    }
    if (g->unit_count > 0) {
        // The new group takes over the old one's flags but starts idle and without a target, and
        // its wanted size is the number that joined.
        g->group_flags = self->group_flags;
        g->target_id = g->target_type = -1;
        g->action = action_idle;
        g->task_active = 0;
        g->wanted_size = g->unit_count;
        m->trace_group(*g, g->action);
    } else {
        m->delete_group(new_id);
    }
    return 1;
}

// ---- stored form

void AIGroup::save(VOK_Data_Out& out) const {
    // The order and width of these writes are the stored format, and load must mirror them
    // exactly. The spare fields are written too, because leaving one out would shift everything
    // behind it.
    out.i32(id);
    out.i32(task_active);
    for (int32_t u : units)
        out.i32(u);
    out.i32(unit_count);
    out.i32(wanted_size);
    out.i32(action);
    out.i32(target_id);
    out.i32(target_type);
    for (float f : target_position)
        out.f32(f);
    for (float f : gather_position)
        out.f32(f);
    out.i32(spare_after_gather);
    out.i32(transport_group_id);
    out.i32(transport_group_type);
    out.i32(group_type);
    out.i32(spare_after_type);
    out.i32(last_busy_time);
    out.u8(retry_count);
    out.i32(extra_target_count);
    for (int32_t t : extra_targets)
        out.i32(t);
    out.i32(spare_after_targets);
    out.i32(last_join_time);
    for (float f : centre)
        out.f32(f);
    out.u32(group_flags);
    for (int32_t t : unit_times)
        out.i32(t);
    for (float f : random_move_centre)
        out.f32(f);
    out.i32(random_move_time);
    out.i32(retreat_size);
    waypoints.save(out);
}

// Fields are overwritten as they are read and checked only afterwards, so a group whose load
// answers false holds partial data and must not be used.
bool AIGroup::load(VOK_Data_In& in) {
    auto floats = [&](float* f, int n) {
        for (int i = 0; i < n; ++i)
            f[i] = in.f32();
    };
    id = in.i32();
    task_active = in.i32();
    for (int32_t& u : units)
        u = in.i32();
    unit_count = in.i32();
    wanted_size = in.i32();
    action = in.i32();
    target_id = in.i32();
    target_type = in.i32();
    floats(target_position, 4);
    floats(gather_position, 4);
    spare_after_gather = in.i32();
    transport_group_id = in.i32();
    transport_group_type = in.i32();
    group_type = in.i32();
    spare_after_type = in.i32();
    last_busy_time = in.i32();
    retry_count = in.u8();
    extra_target_count = in.i32();
    for (int32_t& t : extra_targets)
        t = in.i32();
    spare_after_targets = in.i32();
    last_join_time = in.i32();
    floats(centre, 3);
    group_flags = in.u32();
    for (int32_t& t : unit_times)
        t = in.i32();
    floats(random_move_centre, 3);
    random_move_time = in.i32();
    retreat_size = in.i32();
    // Not part of the stored form, so it is reset here instead of keeping an earlier value.
    unsaved_spare = 0;
    // Checked before the values are judged, so that a failed read is not reported as a bad count.
    if (in.failed()) return false;
    // Later loops index the unit array by this count, so it must be within bounds before anything
    // uses it.
    if (unit_count < 0 || unit_count > max_units) {
        in.fail("an AI group of more than 40 units");
        return false;
    }
    if (extra_target_count < 0 || extra_target_count > max_extra_targets) {
        in.fail("an AI group of more than 20 extra targets");
        return false;
    }
    for (int i = 0; i < max_units; ++i)
        if ((i < unit_count) != (units[i] != -1)) {
            in.fail("an AI group whose unit slots disagree with its count");
            return false;
        }
    const float* all[] = {target_position, gather_position, centre, random_move_centre};
    const int sizes[] = {4, 4, 3, 3};
    // Infinities are refused as well; these positions are later truncated to whole tiles, which
    // needs finite values.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < sizes[k]; ++i)
            if (!std::isfinite(all[k][i])) {
                in.fail("an AI group with a position that is not a number");
                return false;
            }
    // The waypoints come last in the stream, and both their own result and the stream's state must
    // be good.
    return waypoints.load(in) != 0 && !in.failed();
}
