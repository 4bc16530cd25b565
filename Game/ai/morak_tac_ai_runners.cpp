// The group runners of the tactical module: starting the groups that are ready and following each
// running group's action (attack, random move, explore, trade, fishing, kaldrite fetching), and the
// transport of groups over water (waiting for a transport, boarding, riding, landing) with the steps
// that feed it (civilians carried to their work, forward builders).
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/action_enter.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Runs groups of units through a small state machine held in their action and task_active fields.
// The land and air phases go through groups_ with walk_groups, which keeps a resume id per phase
// so that a pass cut short by its budget continues later. A starting phase turns a waiting group's
// action into a real one. The following phase then picks a target while task_active is 0, and
// watches the action once it is 1. Groups that must cross water are paired with a transport group
// through transport_group_id on both sides, and the two links have to be set and cleared together.
constexpr int sn_maximum_vessir_support_group_size = 21;
constexpr int sn_consecutive_idle_unit_limit = 76;
constexpr int sn_number_forward_builders = 226;

// Gives -1 for a null object or one without a master, so callers can compare classes without
// testing the pointer first.
int object_class_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

// The unsigned subtraction keeps the elapsed time right when the millisecond clock wraps round to
// zero.
bool budget_spent(uint32_t t0, uint32_t budget) {
    return timeGetTime() - t0 >= budget;
}

// Zeroes the count but leaves the ids in extra_targets as they are, so code that wants to know
// whether extra targets remained must read the count before calling this.
void clear_target(AIGroup& g) {
    g.target_id = g.target_type = -1;
    g.target_position[0] = g.target_position[1] = g.target_position[2] = -1.0f;
    g.extra_target_count = 0;
}

// gather_position (x, y, z) from the centre (x, height, y).
void gather_at_centre(AIGroup& g) {
    // The last two components change places: a centre of (10, 2, 30) becomes the gather position
    // (10, 30, 2).
    g.gather_position[0] = g.centre[0];
    g.gather_position[1] = g.centre[2];
    g.gather_position[2] = g.centre[1];
}

// Takes the position and type stored in the record, not those of the live object. The attack and
// boat code uses it when a record of the target is at hand, and take_object_target otherwise.
void take_record_target(AIGroup& g, const MORAK_Seen_Record& r) {
    g.target_id = r.id;
    g.target_type = r.type;
    g.target_position[0] = static_cast<float>(r.x);
    g.target_position[1] = static_cast<float>(r.y);
    g.target_position[2] = static_cast<float>(r.z);
}

void take_object_target(AIGroup& g, const VOK_Static_Object& o) {
    g.target_id = o.id;
    g.target_type = o.master ? o.master->id : -1;
    g.target_position[0] = o.x;
    g.target_position[1] = o.y;
    g.target_position[2] = o.z;
}

bool is_attack_type(int32_t t) {
    return t == group_land_attack || t == group_boat_attack || t == group_air_attack;
}

// Monk groups and the exploring and attacking boats share the land phases. Fishing, trading and
// transport boats are left out because task_boat_groups runs them.
bool is_land_runner_type(int32_t t) {
    return t == group_land_explore || t == group_boat_explore || t == group_land_trade ||
           t == group_land_attack || t == group_boat_attack || t == group_monk;
}

bool is_air_type(int32_t t) {
    return t == group_air_attack || t == group_air_explore || t == group_air_transport;
}

// Divides the groups between the phases: the starting ones take groups for which this holds, the
// following ones the rest. Setting action_idle therefore hands a group back to its starting phase.
bool waiting(const AIGroup& g) {
    return g.action == action_none || g.action == action_idle;
}

// An object that is not a combat object gives 0, and a negative range is raised to 0, so the path
// search gets a usable distance.
float max_range_of(VOK_Static_Object* o) {
    auto* combat = dynamic_cast<VOK_Combat_Object*>(o);
    const float r = combat ? combat->get_max_range() : 0.0f;
    return r >= 0.0f ? r : 0.0f;
}

} // namespace

// ---- the outside world of the runners

int MORAK_TacAIModule::reach_object(VOK_Static_Object* unit, VOK_Static_Object* target, float range) {
    // The result is 0 when there is no path and also when the unit cannot move or the target is
    // missing, so callers treat these cases alike. When runner_paths_ is set it replaces the path
    // finder built here for the single call.
    auto* mover = dynamic_cast<VOK_Moving_Object*>(unit);
    if (!mover || !target) return 0;
    MORAK_Target_Paths engine_paths;
    MORAK_Target_Paths& paths = runner_paths_ ? *runner_paths_ : engine_paths;
    return paths.reach(mover, target, range, {});
}

// The counterpart of reach_object for a route over water. run_monk_group asks it after the way on
// foot has failed, and a unit that cannot move or a missing target gives 0 here too.
int MORAK_TacAIModule::reach_by_transport(VOK_Static_Object* unit, VOK_Static_Object* target, float range) {
    auto* mover = dynamic_cast<VOK_Moving_Object*>(unit);
    if (!mover || !target) return 0;
    MORAK_Target_Paths engine_paths;
    MORAK_Target_Paths& paths = runner_paths_ ? *runner_paths_ : engine_paths;
    return paths.transport_reach(mover, target, range);
}

void MORAK_TacAIModule::set_group_action(AIGroup& g, int32_t action) {
    // The trace comes before the assignment, so trace_group still finds the old action in the
    // group and gets the new one as its argument. Setting the same action again leaves no trace.
    if (g.action != action) trace_group(g, action);
    g.action = action;
}

AIGroup* MORAK_TacAIModule::find_transport(int x, int y) {
    // The rows are tried in turn and the first hit is returned, so a waiting air transport is
    // taken before a boat is looked at, however near the boat is. A transport in action_transport
    // matches no row, which keeps a claimed one from being handed out twice.
    static const int32_t order[4][2] = {{group_air_transport, action_idle},
                                        {group_air_transport, action_none},
                                        {group_boat_transport, action_idle},
                                        {group_boat_transport, action_none}};
    for (const auto& o : order)
        if (AIGroup* g = find_nearest_group(o[0], o[1], -1, x, y, -1)) return g;
    return nullptr;
}

// A transport whose passenger group is gone would stay in Transport for ever: it goes back to Idle.
void MORAK_TacAIModule::release_orphan_transport(AIGroup& x) {
    if ((x.group_type != group_air_transport && x.group_type != group_boat_transport) ||
        x.action != action_transport)
        return;
    const AIGroup* passengers = find_group(x.transport_group_id);
    // The link must hold in both directions. Transport 7 that names group 12 stays claimed while
    // group 12 exists and names 7; if group 12 now names transport 9, transport 7 is released.
    if (passengers && passengers->transport_group_id == x.id) return;
    set_group_action(x, action_idle);
    x.task_active = 0;
    x.target_id = x.target_type = -1;
    x.transport_group_id = x.transport_group_type = -1;
}

// ---- walking the ring in the resumable phases

template <class Handles, class Handle>
void MORAK_TacAIModule::walk_groups(int marker, bool following, uint32_t t0, uint32_t budget, Handles handles,
                                    Handle handle) {
    // This is a reference into resume_ids_, so a handler that writes the same slot, as
    // start_group_attack does for an unfinished search, changes where the next call begins.
    int32_t& resume = resume_ids_[marker];
    // Returns groups_.size() for an id that is gone. Positions are looked up again by id because a
    // handler may delete groups and shift the ones behind them.
    auto index_of = [&](int32_t id) -> size_t {
        for (size_t k = 0; k < groups_.size(); ++k)
            if (groups_[k]->id == id) return k;
        return groups_.size();
    };
    size_t i = 0;
    if (resume == -1) {
        // start_group_attack takes a missing mark as the sign to begin its search afresh, so a new
        // pass clears a mark left on the first group. The same is done below for the group that
        // comes next.
        if (following && !groups_.empty()) groups_[0]->group_flags &= ~AIGroup::flag_search_running;
    } else {
        i = index_of(resume);
        // The group to resume at was deleted between two calls, so the walk starts again at the
        // front.
        if (i == groups_.size()) {
            resume = -1;
            i = 0;
        }
    }
    // With groups 4, 9 and 12, handling 4 sets resume to 9, and if the budget ends there the next
    // call begins at 9. After 12 resume is -1 and the next call starts a new pass. Groups that the
    // phase does not handle are passed over without a budget check.
    while (i < groups_.size()) {
        AIGroup* g = groups_[i].get();
        if (!handles(*g)) {
            ++i;
            continue;
        }
        // The id is copied first because g may point to a deleted group once the handler returns.
        const int32_t id = g->id;
        // Cleared before the handler runs, so that a match afterwards proves that this very step
        // left its search running.
        searching_group_ = -1;
        handle(g);
        const size_t at = index_of(id);
        size_t next;
        // The early return leaves resume as it was. If it names the deleted group, the next call
        // finds no such id and starts at the front.
        if (at == groups_.size()) {
            // Deleted while handled: a following phase ends its pass here.
            if (following) return;
            // After the deletion the following group has moved into slot i, so the same index is
            // used again; i + 1 would skip that group.
            next = i;
        } else {
            g = groups_[at].get();
            if (following && (g->group_flags & AIGroup::flag_search_running)) {
                // Only a search this step left running holds the pass; a stale mark is dropped.
                if (searching_group_ == id) return;
                g->group_flags &= ~AIGroup::flag_search_running;
            }
            next = at + 1;
        }
        if (next < groups_.size()) {
            resume = groups_[next]->id;
            if (following) groups_[next]->group_flags &= ~AIGroup::flag_search_running;
        } else {
            resume = -1;
        }
        i = next;
        // The budget is tested after a group has been handled, so a call that starts with its time
        // already spent still makes progress by one group.
        if (budget_spent(t0, budget)) return;
    }
    // Reached when the rest of the ring held nothing for this phase; the next call then starts a
    // new pass.
    resume = -1;
}

// ---- phase 8: starting land groups

void MORAK_TacAIModule::task_land_groups(uint32_t t0, uint32_t budget) {
    // Resume slot 1 belongs to this phase. A group that is not assembled gets task 7 again; a
    // ready one has its units stopped and receives the action of its type. Choosing a target is
    // left to run_land_groups.
    walk_groups(
        1, false, t0, budget,
        [](const AIGroup& g) { return is_land_runner_type(g.group_type) && waiting(g); },
        [&](AIGroup* g) {
            // After more than 10 retries the group counts as assembled, so that one unit that
            // cannot arrive does not hold back the others. At 10 the real test is still made, at
            // 11 it is skipped.
            const int assembled = g->retry_count > 10 ? 1 : g->is_assembled(*this);
            bool start = false;
            if (g->unit_count < g->wanted_size) {
                VOK_Static_Object* leader = object(g->unit_at(0));
                VOK_Static_Object* home = main_building();
                if (leader && home &&
                    leader->zone_at(vok_trunc(home->x), vok_trunc(home->y)) !=
                        leader->zone_at(vok_trunc(leader->x), vok_trunc(leader->y))) {
                    // The leader stands in another zone than the main building, so the group takes
                    // what it has as its full strength: 6 units of a wanted 10 make wanted_size 6,
                    // and it starts even when it is not assembled.
                    g->wanted_size = g->unit_count;
                    start = true;
                } else if (!assembled) {
                    // An assembled group below its wanted size in the home zone gets no order at
                    // all here; it waits until more units have joined.
                    g->task(*this, 7, 0);
                }
            } else if (assembled) {
                start = true;
            } else {
                g->task(*this, 7, 0);
            }
            if (!start) return;
            // Ends the orders left from gathering before the new action begins. Ids whose object
            // is gone are skipped.
            for (int n = 0; n < g->unit_count; ++n)
                if (object(g->units[n])) stop_unit(g->units[n]);
            switch (g->group_type) {
            case group_land_explore:
            case group_boat_explore:
                set_group_action(*g, action_explore);
                break;
            case group_land_trade:
                set_group_action(*g, action_trade);
                break;
            case group_monk:
                set_group_action(*g, action_try_to_get_relic);
                break;
            case group_boat_attack:
                if (count_target_player_objects() == 0) {
                    // The type is changed as well as the action, because run_land_groups goes by
                    // the type while task_active is 0 and would otherwise start an attack search.
                    g->group_type = group_boat_explore;
                    set_group_action(*g, action_explore);
                    break;
                }
                set_group_action(*g, action_attack);
                break;
            default:
                // Of the types this phase accepts, land attack groups are the ones left for this
                // case.
                set_group_action(*g, action_attack);
                break;
            }
        });
}

// ---- phase 9: following land groups

void MORAK_TacAIModule::run_land_groups(uint32_t t0, uint32_t budget) {
    // Searches of groups that are gone are dropped.
    for (auto it = target_searches_.begin(); it != target_searches_.end();)
        it = find_group(it->first) ? std::next(it) : target_searches_.erase(it);
    // World time measures the waits of the groups, whereas t0 and the budget run on the system
    // clock. The two must not be mixed.
    const uint32_t now = world_time();
    walk_groups(
        2, true, t0, budget,
        [](const AIGroup& g) { return is_land_runner_type(g.group_type) && !waiting(g); },
        [&](AIGroup* g) {
            // While task_active is 0 the group has an action but no running task, so the type
            // decides how to start. Once it is 1 the action decides, because by then a group may
            // be wandering, waiting for a transport or riding one.
            if (g->task_active == 0) {
                switch (g->group_type) {
                case group_land_attack:
                case group_boat_attack:
                    start_group_attack(g, t0);
                    break;
                case group_land_explore:
                case group_boat_explore:
                    set_group_action(*g, action_explore);
                    g->target_id = g->target_type = -1;
                    g->target_position[0] = g->target_position[1] = g->target_position[2] = 0.0f;
                    g->task_active = 1;
                    g->task(*this, 6, 1);
                    break;
                case group_monk:
                    run_monk_group(g, t0);
                    break;
                case group_land_trade:
                    run_trade_group(g);
                    break;
                default:
                    break;
                }
                return;
            }
            switch (g->action) {
            case action_attack:
                continue_attack(g);
                break;
            case action_explore:
                // The division drops part seconds: with a limit of 10, an idle time of 10999 ms
                // gives 10 and nothing happens, while 11000 ms gives 11 and the explore task is
                // renewed.
                if ((g->group_flags & AIGroup::flag_all_idle) &&
                    (now - static_cast<uint32_t>(g->last_busy_time)) / 1000 >
                        static_cast<uint32_t>(get_strategic_number(sn_consecutive_idle_unit_limit))) {
                    g->task(*this, 6, 1);
                    // Restarts the idle count, so that a group that stays idle is not given the
                    // task again on the very next pass.
                    g->last_busy_time = static_cast<int32_t>(now);
                }
                break;
            case action_trade:
                run_trade_group(g);
                break;
            case action_waiting_for_transport:
                wait_for_transport(g, -1, -1);
                break;
            case action_entering_transport:
                enter_transport(g);
                break;
            case action_being_transported:
                ride_transport(g);
                break;
            case action_random_move: {
                const uint32_t e = now - static_cast<uint32_t>(g->random_move_time);
                // Wandering ends 5 seconds after it began if every member is idle, and after 25
                // seconds even when some are still walking, so a stuck unit cannot keep the group
                // from looking for targets again.
                if (((g->group_flags & AIGroup::flag_all_idle) && e > 5000) || e > 25000) {
                    set_group_action(*g, action_idle);
                    g->task(*this, 1, 1);
                    // With the mark gone, a further search without a result keeps the old
                    // random_move_centre, and the group does not drift away from it step by step.
                    g->group_flags &= ~AIGroup::flag_centre_move;
                }
                break;
            }
            case action_get_relic:
                get_relic(g);
                break;
            case action_return_relic:
                return_relic(g);
                break;
            default:
                break;
            }
        });
}

// ---- phases 11 and 12: air groups

void MORAK_TacAIModule::task_air_groups(uint32_t t0, uint32_t budget) {
    // Resume slot 3 belongs to this phase. The order of tests differs from that of the land
    // groups: assembly comes first, and a group below its wanted size has no exception for
    // standing in another zone.
    walk_groups(
        3, false, t0, budget, [](const AIGroup& g) { return is_air_type(g.group_type) && waiting(g); },
        [&](AIGroup* g) {
            const int assembled = g->retry_count > 10 ? 1 : g->is_assembled(*this);
            if (!assembled) {
                g->task(*this, 7, 0);
                return;
            }
            if (g->unit_count < g->wanted_size) return;
            // A full transport group is set to action_idle and so counts as waiting on the next
            // pass too. Stopping its units here would break off whatever they are doing each time
            // round.
            if (g->group_type != group_air_transport)
                for (int n = 0; n < g->unit_count; ++n)
                    if (object(g->units[n])) stop_unit(g->units[n]);
            set_group_action(*g, g->group_type == group_air_explore     ? action_explore
                                 : g->group_type == group_air_transport ? action_idle
                                                                        : action_attack);
        });
}

void MORAK_TacAIModule::run_air_groups(uint32_t t0, uint32_t budget) {
    const uint32_t now = world_time();
    walk_groups(
        4, true, t0, budget, [](const AIGroup& g) { return is_air_type(g.group_type) && !waiting(g); },
        [&](AIGroup* g) {
            // Must come before the test of task_active: a released transport becomes idle with
            // task_active 0 and then leaves through the branch below without getting a task.
            release_orphan_transport(*g);
            // Air transports have no start of their own here, because the passenger group that
            // claims one gives it its orders.
            if (g->task_active == 0) {
                if (g->group_type == group_air_attack) {
                    start_group_attack(g, t0);
                } else if (g->group_type == group_air_explore) {
                    set_group_action(*g, action_explore);
                    g->target_id = g->target_type = -1;
                    g->target_position[0] = g->target_position[1] = g->target_position[2] = 0.0f;
                    g->task_active = 1;
                    g->task(*this, 6, 1);
                }
                return;
            }
            if (g->action == action_attack) {
                continue_attack(g);
            } else if (g->action == action_explore) {
                if ((g->group_flags & AIGroup::flag_all_idle) &&
                    (now - static_cast<uint32_t>(g->last_busy_time)) / 1000 >
                        static_cast<uint32_t>(get_strategic_number(sn_consecutive_idle_unit_limit))) {
                    g->task(*this, 6, 1);
                    g->last_busy_time = static_cast<int32_t>(now);
                }
            } else if (g->action == action_random_move) {
                const uint32_t e = now - static_cast<uint32_t>(g->random_move_time);
                // The same two limits as for land groups: 5 seconds when all are idle, 25 seconds
                // otherwise.
                if (((g->group_flags & AIGroup::flag_all_idle) && e > 5000) || e > 25000) {
                    set_group_action(*g, action_idle);
                    g->task(*this, 1, 1);
                    g->group_flags &= ~AIGroup::flag_centre_move;
                }
            }
        });
}

// ---- attacks

void MORAK_TacAIModule::start_group_attack(AIGroup* g, uint32_t t0) {
    if (!g || !is_attack_type(g->group_type)) return;
    // Until attack_delay_passed_ is 1, a group without flag_attack_now is turned away. It keeps
    // action_attack and task_active 0, so the following phase offers it again on a later pass.
    if (attack_delay_passed_ != 1 && !(g->group_flags & AIGroup::flag_attack_now)) return;
    const uint32_t now = world_time();
    // Widened to 64 bits so that a last_busy_time later than now gives a negative difference,
    // which is raised to 0; an unsigned difference would turn it into a huge idle time.
    const int64_t idle = std::max<int64_t>(0, static_cast<int64_t>(now) - g->last_busy_time);
    // What counts here is whether some transport is waiting, not which one, so a fixed tile will
    // do as the place to search from.
    const int transport = find_transport(1, 1) ? 1 : 0;
    const int target_player = target_players_.count() > 0 ? target_players_.get(0) : -1;
    int32_t found = -1;
    const MORAK_Seen_Record* record = nullptr;
    // Without a target player the search finds nothing.
    int same_zone = 1, needs_transport = 0;
    // An empty list gives -1, and player number 0 is not searched for either. In both cases found
    // stays -1 and the group goes on to the branches without a target.
    if (player_ai_ && target_player >= 1) {
        MORAK_Target_Group& search = target_search(g->id);
        // The search is kept per group id from pass to pass, but its members are listed anew
        // because units may have died or joined since.
        search.members.clear();
        for (int n = 0; n < g->unit_count; ++n)
            if (object(g->units[n])) search.members.push_back(g->units[n]);
        // Without the mark on the group, a search left half done belongs to an earlier attempt and
        // is begun again.
        if (!(g->group_flags & AIGroup::flag_search_running)) search.flags &= ~MORAK_Target_Group::searching;
        found = player_ai_->information.evaluate_targets(target_player, search, t0, &same_zone, 0, transport,
                                                         &needs_transport);
        // The search is not finished. The group is marked, its own id goes into the resume slot
        // and searching_group_ names it, which makes walk_groups end the pass so that the next one
        // continues this search. The slots 4 and 2 must match the markers used by run_air_groups
        // and run_land_groups.
        if (search.flags & MORAK_Target_Group::searching) {
            g->group_flags |= AIGroup::flag_search_running;
            resume_ids_[g->group_type == group_air_attack ? 4 : 2] = g->id;
            searching_group_ = g->id;
            return;
        }
        g->group_flags &= ~AIGroup::flag_search_running;
        // Walls in the way, then the target behind them, become the group's extra targets.
        std::fill(std::begin(g->extra_targets), std::end(g->extra_targets), -1);
        g->extra_target_count = 0;
        // The chosen target is left out of the extra ones because target_id already holds it.
        for (int32_t id : search.extra_targets)
            if (id != found) g->add_target(id);
        if (found != -1) record = player_ai_->information.find_seen_record(found);
    }
    VOK_Static_Object* target = object(found);
    if (target) {
        // Tells a later pass that finds no target to take a new random_move_centre from the
        // group's centre.
        g->group_flags |= AIGroup::flag_centre_move;
        if (record)
            take_record_target(*g, *record);
        else
            take_object_target(*g, *target);
        g->task_active = 1;
        // Of the attack groups, those on land can be sent by transport. Boats and air groups
        // attack directly whatever needs_transport says.
        if (g->group_type == group_land_attack && needs_transport == 1) {
            g->task(*this, 12, 0);
            set_group_action(*g, action_waiting_for_transport);
        } else {
            set_group_action(*g, action_attack);
            g->task(*this, 2, 1);
        }
        return;
    }
    // A group that was busy within the last 5 seconds goes back to idle, and its starting phase
    // brings it here again, so that a short gap between targets does not send it wandering.
    if (idle < 5000) {
        set_group_action(*g, action_idle);
        return;
    }
    // Nothing to attack: the group wanders about the centre it had when it last found a target.
    if (g->group_flags & AIGroup::flag_centre_move)
        std::copy(std::begin(g->centre), std::end(g->centre), std::begin(g->random_move_centre));
    // While an enemy stands and nothing of it is known to attack, the group sweeps the map: it
    // wanders about a point out of sight instead, so that hidden units and later buildings are found.
    int sweep_x = -1, sweep_y = -1;
    if (target_player >= 1 && find_sweep_point(object(g->unit_at(0)), g->id, &sweep_x, &sweep_y)) {
        // random_move_centre uses the order of centre, which is x, height, y: the sweep point (40,
        // 75) becomes (40, 0, 75).
        g->random_move_centre[0] = static_cast<float>(sweep_x);
        g->random_move_centre[1] = 0.0f;
        g->random_move_centre[2] = static_cast<float>(sweep_y);
    }
    set_group_action(*g, action_random_move);
    // The following phases measure their limits of 5 and 25 seconds from this time.
    g->random_move_time = static_cast<int32_t>(now);
    g->task(*this, 18, 1);
    g->task_active = 1;
    g->target_id = g->target_type = -1;
    // There is a position but no target object. The components are swapped because target_position
    // is ordered x, y, z.
    g->target_position[0] = g->centre[0];
    g->target_position[1] = g->centre[2];
    g->target_position[2] = g->centre[1];
}

// Watches a running attack. It ends when the target is finished, is given up when the target can
// no longer be seen or reached, and is ordered again when the members have become idle. While a
// usable target is still being dealt with, the units are left alone.
void MORAK_TacAIModule::continue_attack(AIGroup* g) {
    if (!g || g->action != action_attack) return;
    VOK_Static_Object* t = object(g->target_id);
    const VOK_Player* me = player();
    // A target with less than one hit point counts as finished, so 0.4 ends the attack. A target
    // whose owner the player holds at stance 0 ends it too, which covers a stance that changed
    // during the fight.
    const bool finished = !t || t->state > 2 || t->hit_points < 1.0f ||
                          (t->owner && me && me->get_diplomacy_stance(t->owner->number) == 0);
    if (finished) {
        g->task_active = 0;
        // Read before clear_target sets the count to zero. When it is true the group gets
        // action_attack back with task_active 0, and the following phase searches again without a
        // round through the starting phase.
        const bool more = g->extra_target_count > 0;
        clear_target(*g);
        gather_at_centre(*g);
        set_group_action(*g, action_idle);
        g->task(*this, 1, 1);
        // With extra targets left the next pass chooses the next one.
        if (more) set_group_action(*g, action_attack);
        return;
    }
    VOK_Static_Object* leader = object(g->unit_at(0));
    // Stays false when the leader, its owner or the target's master is missing, which leads to
    // giving up.
    bool usable = false;
    if (leader && leader->owner && t->master) {
        const int own = leader->owner->number;
        uint8_t seen = 0;
        // A combat object is asked for its own visibility, while other objects take that of the
        // map tile they stand on. Negative coordinates are kept away from the map and leave the
        // value at 0.
        if (auto* combat = dynamic_cast<VOK_Combat_Object*>(t)) {
            seen = combat->visibility_for(own);
        } else if (leader->owner->visible_map && t->x >= 0.0f && t->y >= 0.0f) {
            seen = leader->owner->visible_map->get_visibility(vok_trunc(t->x), vok_trunc(t->y));
        }
        // A value of 15 is enough by itself, and any other value above 0 needs visible_in_fog. A
        // target with type code 80 is accepted even at 0.
        usable = seen == 15 || (seen != 0 && t->master->visible_in_fog) || t->master->type_code == 80;
    }
    // Unlike the finished case, this issues no task and forgets the extra targets without a new
    // search, so the group goes through its starting phase again.
    auto give_up = [&] {
        g->task_active = 0;
        clear_target(*g);
        set_group_action(*g, action_idle);
        gather_at_centre(*g);
    };
    if (!usable) {
        give_up();
        return;
    }
    if (!(g->group_flags & AIGroup::flag_all_idle)) return;
    // Every member idle: the attack order is renewed while a path still leads there.
    if (!reach_object(leader, t, max_range_of(leader))) {
        give_up();
        return;
    }
    set_group_action(*g, action_attack);
    g->task(*this, 2, 1);
}

// ---- Monk groups

const MORAK_Seen_Record* MORAK_TacAIModule::find_kaldrite_to_fetch(int32_t unit) {
    // Without a player AI there is no information to search, and callers treat that null like a
    // search without a result.
    return player_ai_ ? player_ai_->information.find_kaldrite_to_fetch(unit) : nullptr;
}

const MORAK_Seen_Record* MORAK_TacAIModule::find_trade_market(int32_t unit) {
    return player_ai_ ? player_ai_->information.find_trade_market(unit) : nullptr;
}

// Builds a group from the first free soldier of class 50 and as many escorts as the strategic
// number allows. The fetcher has to be added first, because run_monk_group takes unit 0 as the
// leader for its path tests.
void MORAK_TacAIModule::form_support_groups() {
    int32_t fetcher = -1;
    for (int32_t id : soldiers_.items()) {
        VOK_Static_Object* o = object(id);
        if (o && o->get_unit_ai() && object_class_of(o) == 50 && is_unit_free(id) && !group_of_unit(id)) {
            fetcher = id;
            break;
        }
    }
    if (fetcher == -1) return;
    // Looked up before the group is created, so that no empty group is left behind when there is
    // nothing to fetch.
    const MORAK_Seen_Record* r = find_kaldrite_to_fetch(fetcher);
    if (!r) return;
    AIGroup* g = create_group(group_monk);
    if (!g) return;
    g->target_id = r->id;
    g->target_type = r->type;
    // Idle with task_active 0 puts the group before task_land_groups, which waits for it to
    // assemble. run_monk_group then finds the target already set.
    set_group_action(*g, action_idle);
    g->task_active = 0;
    const uint32_t now = world_time();
    g->add_unit(fetcher, now);
    int escorts = 0;
    const int wanted = get_strategic_number(sn_maximum_vessir_support_group_size);
    for (int32_t id : soldiers_.items()) {
        if (escorts >= wanted) break;
        VOK_Static_Object* o = object(id);
        const int c = object_class_of(o);
        // The fetcher is already in the new group, so group_of_unit keeps it from being counted as
        // its own escort. Classes 32 to 36 are left out, and a missing object is caught by the
        // first test.
        if (!o || !o->get_unit_ai() || (c >= 32 && c <= 36) || !is_unit_free(id) || group_of_unit(id))
            continue;
        g->add_unit(id, now);
        ++escorts;
    }
    // There may be fewer escorts than wanted, so the size reached becomes the wanted one;
    // otherwise the starting phase would wait for units that nobody sends.
    g->wanted_size = g->unit_count;
}

// Gives a free soldier of class 51 a group of its own, at most one per call. Class 51 is what
// get_relic looks for, and with task_active 1 the group skips the search for a target: the next
// pass goes straight from get_relic to return_relic.
void MORAK_TacAIModule::form_relic_groups() {
    for (int32_t id : soldiers_.items()) {
        VOK_Static_Object* o = object(id);
        if (!o || !o->get_unit_ai() || object_class_of(o) != 51 || !is_unit_free(id) || group_of_unit(id))
            continue;
        AIGroup* g = create_group(group_monk);
        if (!g) return;
        g->wanted_size = 1;
        g->target_id = g->target_type = -1;
        set_group_action(*g, action_get_relic);
        g->task_active = 1;
        g->add_unit(id, world_time());
        return;
    }
}

// Chooses between the way on foot and the way over water. The group may be deleted in here, so
// callers must not use g afterwards without looking its id up again, as walk_groups does.
void MORAK_TacAIModule::run_monk_group(AIGroup* g, uint32_t t0) {
    (void)t0;
    if (!g || g->group_type != group_monk) return;
    if (g->target_id == -1) {
        const MORAK_Seen_Record* r = find_kaldrite_to_fetch(g->unit_at(0));
        if (!r) {
            delete_group(g->id);
            return;
        }
        g->target_id = r->id;
        g->target_type = r->type;
    }
    VOK_Static_Object* t = object(g->target_id);
    if (!t) {
        delete_group(g->id);
        return;
    }
    VOK_Static_Object* leader = object(g->unit_at(0));
    // A place to bring the kaldrite back to is looked up before setting out, by the same call that
    // return_relic uses later. Without one the target is forgotten and the group goes back to
    // idle.
    const int32_t home =
        leader && player_ai_
            ? player_ai_->information.find_nearest_sound_104(static_cast<float>(vok_trunc(leader->x)),
                                                             static_cast<float>(vok_trunc(leader->y)))
            : -1;
    if (!leader || !object(home)) {
        if (!leader) {
            delete_group(g->id);
            return;
        }
        g->target_id = -1;
        set_group_action(*g, action_idle);
        g->task_active = 0;
        return;
    }
    if (reach_object(leader, t, 0.0f)) {
        take_object_target(*g, *t);
        set_group_action(*g, action_get_relic);
        g->task(*this, 19, 1);
        return;
    }
    // No way on foot: over water with a transport, when one could carry the group.
    if (reach_by_transport(leader, t, 0.0f)) {
        g->task(*this, 12, 0);
        set_group_action(*g, action_waiting_for_transport);
        g->target_position[0] = t->x, g->target_position[1] = t->y, g->target_position[2] = t->z;
        g->task_active = 1;
        return;
    }
    // Neither way leads there at the moment. target_id is kept, so the next start tries the same
    // target before looking for another.
    set_group_action(*g, action_idle);
    g->last_busy_time = static_cast<int32_t>(world_time());
}

void MORAK_TacAIModule::get_relic(AIGroup* g) {
    if (!g || g->action != action_get_relic) return;
    // A member of class 51 shows that the fetching is done, and the group turns round without
    // looking at the target again.
    for (int n = 0; n < g->unit_count; ++n)
        if (object_class_of(object(g->units[n])) == 51) {
            set_group_action(*g, action_return_relic);
            return;
        }
    const VOK_Static_Object* t = object(g->target_id);
    // The target still exists and is in no container, so the members are left to go on fetching.
    if (t && !t->get_container()) return;
    // The kaldrite is gone or taken: the group ends.
    gather_at_centre(*g);
    g->task_active = 0;
    clear_target(*g);
    set_group_action(*g, action_idle);
    g->task(*this, 1, 1);
    // Comes last because g must not be touched after the deletion.
    delete_group(g->id);
}

void MORAK_TacAIModule::return_relic(AIGroup* g) {
    if (!g || g->action != action_return_relic) return;
    VOK_Static_Object* carrier = nullptr;
    // The first member of class 51 counts as the carrier. It need not be unit 0, which is why the
    // distance below is measured from it and not from the leader.
    for (int n = 0; n < g->unit_count && !carrier; ++n)
        if (object_class_of(object(g->units[n])) == 51) carrier = object(g->units[n]);
    if (!carrier) {
        clear_target(*g);
        g->task_active = 0;
        set_group_action(*g, action_idle);
        gather_at_centre(*g);
        g->task(*this, 1, 1);
        delete_group(g->id);
        return;
    }
    VOK_Static_Object* leader = object(g->unit_at(0));
    if (!leader || !player_ai_) return;
    VOK_Static_Object* home = object(player_ai_->information.find_nearest_sound_104(
        static_cast<float>(vok_trunc(leader->x)), static_cast<float>(vok_trunc(leader->y))));
    if (!home) return;
    g->target_id = home->id;
    // Within a distance of 1 the group gets task 16. Until then the whole group is sent towards
    // home again on each pass.
    if (carrier->distance_to(home) <= 1.0f) {
        g->task(*this, 16, 1);
        return;
    }
    // Ids of units that are gone are left out, so n may be smaller than unit_count. The array
    // relies on a group holding no more than max_units.
    int32_t ids[AIGroup::max_units];
    int n = 0;
    for (int k = 0; k < g->unit_count; ++k)
        if (object(g->units[k])) ids[n++] = g->units[k];
    send_task(ids, n, home->id, home->x, home->y);
}

// ---- trade groups

void MORAK_TacAIModule::run_trade_group(AIGroup* g) {
    if (!g) return;
    // A leader that is not free is still on its trade run and is left alone. Once it is free the
    // market is looked up again, which may give a different one.
    if (g->target_id != -1 && !is_unit_free(g->unit_at(0))) return;
    if (g->group_type != group_land_trade && g->group_type != group_boat_trade) return;
    VOK_Static_Object* leader = object(g->unit_at(0));
    if (!leader) return;
    const MORAK_Seen_Record* r = find_trade_market(leader->id);
    VOK_Static_Object* market = r ? object(r->id) : nullptr;
    // Nothing has been changed up to this point, so a group without a reachable market keeps its
    // state and tries again on the next pass.
    if (!market || !reach_object(leader, market, 1.0f)) return;
    g->target_id = market->id;
    g->target_type = r->type;
    g->target_position[0] = market->x, g->target_position[1] = market->y, g->target_position[2] = market->z;
    g->task_active = 1;
    g->task(*this, 9, 0);
}

// ---- phase 6: boat groups

void MORAK_TacAIModule::task_boat_groups() {
    // This phase has neither a budget nor a resume slot. Both passes go through the whole ring in
    // one call, so a fishing or trading group started in the first is followed in the second.
    auto boat_worker = [](int32_t t) {
        return t == group_boat_fish || t == group_boat_trade || t == group_boat_transport;
    };
    // First pass: start the groups that are ready.
    for (size_t i = 0; i < groups_.size(); ++i) {
        AIGroup& g = *groups_[i];
        if (!boat_worker(g.group_type) || !waiting(g)) continue;
        const int assembled = g.is_assembled(*this);
        if (g.unit_count < g.wanted_size) {
            if (!assembled) g.task(*this, 7, 0);
            continue;
        }
        // A single boat need not be assembled here; it can start as soon as it is idle. Larger
        // groups have to come together first.
        if (!assembled && g.unit_count > 1) {
            g.task(*this, 7, 0);
            continue;
        }
        // Transports are given action_idle, which keeps them among the waiting groups where
        // find_transport can claim them.
        if (g.group_flags & AIGroup::flag_all_idle) {
            set_group_action(g, g.group_type == group_boat_fish    ? action_fish
                                : g.group_type == group_boat_trade ? action_trade
                                                                   : action_idle);
        } else if (!assembled) {
            g.task(*this, 7, 0);
        }
    }
    // Counts the exploring groups whose type lies between group_boat_attack and group_boat_trade,
    // so it depends on the order of those constants. It is taken once before the second pass, and
    // changes made during that pass do not show in it.
    int exploring = 0;
    for (const auto& g : groups_)
        exploring += g->group_type >= group_boat_attack && g->group_type <= group_boat_trade &&
                     g->action == action_explore;
    auto find_fish_site = [&](VOK_Static_Object* leader) -> VOK_Static_Object* {
        // Up to five sites of food, each rejected one left out of the next try.
        std::vector<int32_t> rejected;
        for (int k = 0; k < 5 && player_ai_; ++k) {
            int x = 0, y = 0;
            int32_t drop = -1;
            const int32_t site = player_ai_->information.find_gather_site(
                0, leader, &x, &y, &drop, rejected.data(), static_cast<int>(rejected.size()));
            if (site == -1) return nullptr;
            VOK_Static_Object* o = object(site);
            if (o && reach_object(leader, o, 0.0f)) return o;
            // The limit of five tries bounds the number of path searches that one boat can cause
            // in a call.
            rejected.push_back(site);
        }
        return nullptr;
    };
    auto reset = [&](AIGroup& g) {
        g.task_active = 0;
        set_group_action(g, action_idle);
        clear_target(g);
    };
    // Second pass: follow the running boat groups.
    for (size_t i = 0; i < groups_.size(); ++i) {
        AIGroup& g = *groups_[i];
        if (!boat_worker(g.group_type) || waiting(g)) continue;
        VOK_Static_Object* leader = object(g.unit_at(0));
        release_orphan_transport(g);
        // A transport that has just been released is idle now and has nothing left to follow.
        if (waiting(g)) continue;
        if (g.task_active == 0) {
            if (g.group_type == group_boat_transport) {
                // The action code itself serves as the task code here, and likewise for fishing
                // and trade below.
                g.task(*this, g.action, 0);
                continue;
            }
            if (!leader) {
                set_group_action(g, action_idle);
                continue;
            }
            if (g.group_type == group_boat_fish) {
                // A fishing group looks for a site when some boat group is already exploring. With
                // none out, it goes exploring itself, so that new water and new sites are found.
                VOK_Static_Object* site = exploring > 0 ? find_fish_site(leader) : nullptr;
                if (site) {
                    take_object_target(g, *site);
                    g.task_active = 1;
                    g.task(*this, g.action, 0);
                } else {
                    set_group_action(g, action_explore);
                    g.task(*this, 6, 0);
                    g.task_active = 1;
                }
            } else {
                const MORAK_Seen_Record* r = find_trade_market(leader->id);
                VOK_Static_Object* market = r ? object(r->id) : nullptr;
                // With no market known the group explores to find one. With a market known but no
                // path to it, the group goes idle instead.
                if (!market) {
                    set_group_action(g, action_explore);
                    g.task(*this, 6, 0);
                    g.task_active = 1;
                } else if (reach_object(leader, market, 1.0f)) {
                    take_record_target(g, *r);
                    g.task_active = 1;
                    g.task(*this, g.action, 0);
                } else {
                    set_group_action(g, action_idle);
                }
            }
            continue;
        }
        if (g.action == action_explore) {
            bool stop = false;
            if (g.group_type == group_boat_fish) {
                // With two explorers counted, a fishing group may stop as soon as it can reach a
                // site. With one it has to carry on, and its task is renewed if the leader has
                // lost its explore order.
                if (exploring > 1) {
                    stop = leader && find_fish_site(leader);
                } else if (leader && leader->get_unit_ai() &&
                           leader->get_unit_ai()->get_order() != ai_order_explore) {
                    g.task(*this, 6, 0);
                    g.task_active = 1;
                }
            } else if (g.group_type == group_boat_trade) {
                stop = leader && find_trade_market(leader->id);
            }
            if (stop && leader) {
                reset(g);
                g.gather_position[0] = leader->x, g.gather_position[1] = leader->y,
                g.gather_position[2] = leader->z;
                g.task(*this, 1, 0);
            }
        } else if (g.action == action_fish || g.action == action_trade) {
            // A target that is gone or a leader that has become free ends the work. The group is
            // then waiting, and the first pass of a later call starts it again.
            if (!object(g.target_id) || (leader && leader->get_unit_ai() && is_unit_free(leader->id))) {
                reset(g);
            } else if (g.action == action_trade && leader && leader->get_unit_ai()) {
                const MORAK_Seen_Record* r = find_trade_market(leader->id);
                VOK_Static_Object* market = r ? object(r->id) : nullptr;
                // The market search may now prefer another market than the one being served, and
                // the group changes over if a path leads there.
                if (market && market->id != g.target_id) {
                    if (reach_object(leader, market, 1.0f)) {
                        take_record_target(g, *r);
                        g.task_active = 1;
                        g.task(*this, 9, 1);
                    } else {
                        set_group_action(g, action_idle);
                    }
                }
            }
        }
    }
}

// ---- transport of groups

namespace {

// The zone of tile (x, y) for the unit's terrain restriction; 255 without a unit.
int zone_for(VOK_Static_Object* unit, float x, float y) {
    return unit ? unit->zone_at(vok_trunc(x), vok_trunc(y)) : 255;
}

VOK_Action* current_action(const VOK_Static_Object* o) {
    VOK_Action_List* list = o ? o->get_action_list() : nullptr;
    return list ? list->current() : nullptr;
}

// A null container would match a unit that is inside nothing, so callers make sure of the carrier
// first.
bool is_inside(const VOK_Static_Object* o, const VOK_Static_Object* container) {
    return o && o->get_container() == container;
}

// Whether the unit has a task to board the carrier (an enter task on its class or type). The sample
// content gives it to the land soldiers and the workers: a group led by any other unit would claim a
// transport it can never board and hold it from the armies.
bool can_board(VOK_Static_Object* unit, VOK_Static_Object* carrier) {
    const auto* m = unit ? dynamic_cast<const VOK_Master_Action_Object*>(unit->master) : nullptr;
    // A null carrier gives false, so a transport group whose unit is gone is refused.
    return m && m->task_list && carrier &&
           m->task_list->find_task_for_target(unit, m, carrier, carrier->x, carrier->y, carrier->z,
                                              VOK_Action_Enter::action_type, 0) != nullptr;
}

// Whether a carried civilian of a gatherer or builder transport still holds the work it crossed for
// (work, gathering or building): set down, it walks on to that work, and a stop would throw it away.
bool carries_own_work(const AIGroup& g, const VOK_Static_Object* m) {
    if (g.group_type != group_gatherer_passengers && g.group_type != group_builder_passengers) return false;
    const VOK_Action_List* list = m ? m->get_action_list() : nullptr;
    return list && (list->has_action_type(5) || list->has_action_type(110) || list->has_action_type(101));
}

// World milliseconds after which boarding that nobody moves for counts as stuck.
constexpr uint32_t boarding_stall_ms = 60000;

// Whether the object has stood still since the given world time less the stall time (an object that
// cannot move counts as still).
bool still_since(const VOK_Static_Object* o, uint32_t now) {
    const auto* mover = dynamic_cast<const VOK_Moving_Object*>(o);
    // A unit that last moved at 100000 counts as still from 160000 on; at 159999 it does not.
    return !mover || now - mover->get_last_moved_time() >= boarding_stall_ms;
}

} // namespace

// Claims a transport for the group and then orders the members aboard. A member with activity -1
// is ordered, and a and b name two further activities that may be interrupted; passing -1 for both
// adds none.
void MORAK_TacAIModule::wait_for_transport(AIGroup* g, int32_t a, int32_t b) {
    if (!g || g->action != action_waiting_for_transport) return;
    AIGroup* x = nullptr;
    if (g->transport_group_id == -1) {
        VOK_Static_Object* leader = object(g->unit_at(0));
        if (!leader) return;
        x = find_transport(vok_trunc(leader->x), vok_trunc(leader->y));
        // The group keeps its action after a refusal, so the search for a transport is repeated on
        // the next pass.
        if (!x || !can_board(leader, object(x->unit_at(0)))) {
            g->transport_group_id = g->transport_group_type = -1;
            return;
        }
        g->transport_group_id = x->id;
        g->transport_group_type = x->group_type;
        // Together with the two links this takes the transport out of what find_transport offers,
        // and the link back to g is what keeps release_orphan_transport from freeing it.
        set_group_action(*x, action_transport);
        x->task_active = 1;
        x->transport_group_id = g->id;
        if (player_ai_) player_ai_->trace("trip %d %d", g->id, x->id);
    } else {
        x = find_group(g->transport_group_id);
        if (!x) {
            // The claimed transport group no longer exists. With the link dropped, the next call
            // can claim another.
            g->transport_group_id = g->transport_group_type = -1;
            return;
        }
    }
    VOK_Static_Object* carrier = object(x->unit_at(0));
    VOK_Static_Object* leader = object(g->unit_at(0));
    // Both cases are settled in enter_transport, which frees the pair when the carrier is missing
    // and splits the group when there is no room for its leader.
    if (!carrier || !carrier->can_hold(leader)) {
        set_group_action(*g, action_entering_transport);
        return;
    }
    int ordered = 0;
    for (int n = 0; n < g->unit_count; ++n) {
        VOK_Static_Object* m = object(g->units[n]);
        const UnitAIModule* ai = m ? m->get_unit_ai() : nullptr;
        if (!ai || is_inside(m, carrier)) continue;
        const int32_t activity = ai->get_activity();
        if (activity != -1 && activity != a && activity != b) continue;
        order_enter_and_use(m->id, carrier->id);
        ++ordered;
    }
    // No member needed an order: they are aboard or busy with something that a and b do not cover.
    // While orders are still being given the group stays in the waiting action and is looked at
    // again.
    if (ordered == 0) set_group_action(*g, action_entering_transport);
}

// Keeps the members boarding until those left in the group are inside, then picks a landing place
// and sends the carrier off. On the way it may drop members, dissolve the pair or find that the
// group itself is gone.
void MORAK_TacAIModule::enter_transport(AIGroup* g) {
    if (!g || g->action != action_entering_transport) return;
    AIGroup* x = find_group(g->transport_group_id);
    VOK_Static_Object* carrier = x ? object(x->unit_at(0)) : nullptr;
    if (!carrier) {
        // The transport is gone: a transport group that is left is freed as well.
        if (x) {
            set_group_action(*x, action_idle);
            x->task_active = 0;
            x->transport_group_id = -1;
        }
        g->extra_target_count = 0;
        g->task_active = 0;
        g->target_id = g->target_type = -1;
        g->transport_group_id = g->transport_group_type = -1;
        set_group_action(*g, action_idle);
        return;
    }
    const int32_t own_id = g->id;
    if (!carrier->can_hold(object(g->unit_at(0)))) {
        g->split_stragglers(this);
        // Splitting may delete the group, so it is looked up again by the id saved before.
        g = find_group(own_id);
        if (!g) return;
    }
    bool all_aboard = true;
    int destination_zone = 255;
    // n is advanced by hand because remove_unit shortens the list: after a removal the same slot
    // has to be looked at again.
    for (int n = 0; n < g->unit_count;) {
        VOK_Static_Object* m = object(g->units[n]);
        UnitAIModule* ai = m ? m->get_unit_ai() : nullptr;
        if (!ai) {
            ++n;
            continue;
        }
        // The zone is judged by the terrain of the first member and stays 255 if that member is
        // missing or has no AI.
        if (n == 0) destination_zone = zone_for(m, g->target_position[0], g->target_position[1]);
        if (is_inside(m, carrier)) {
            VOK_Action_List* list = m->get_action_list();
            const bool working = list && (list->has_action_type(5) || list->has_action_type(101) ||
                                          list->has_action_type(110));
            // A passenger with a leftover activity is stopped, but not one that still holds work,
            // gathering or building, because it needs that action again after landing.
            if (ai->get_activity() != -1 && !working) stop_unit(m->id);
            ++n;
            continue;
        }
        // A member that sits in another container or finds no room leaves the group, so that it
        // cannot delay the departure of the others.
        if (m->get_container() || !carrier->can_hold(m)) {
            g->remove_unit(m->id);
            continue;
        }
        all_aboard = false;
        const int32_t order = ai->get_order();
        // A member that is already entering needs no second order, and one that is attacking keeps
        // its fight. Both still hold back the departure, since all_aboard is false by now.
        if (order == ai_order_attack || order == ai_order_enter) {
        } else if (order == ai_order_work || order == ai_order_gather) {
            VOK_Action_List* list = m->get_action_list();
            if (!list || !list->any_sub_action_of_type(3)) order_enter_and_use(m->id, carrier->id);
        } else {
            order_enter_and_use(m->id, carrier->id);
        }
        ++n;
    }
    if (!all_aboard && boarding_stalled(*g, carrier)) {
        // Neither the carrier nor any member still outside has moved for a minute: they cannot meet
        // (the boat cannot come to where they wait, or they cannot get through to it). Those outside
        // are stopped and leave the group, which sails with whoever is aboard; a group left with no one
        // aboard gives the transport up below, so that it does not hold the barge for ever.
        std::vector<int32_t> ashore;
        // The ids are collected first because remove_unit changes the list that this loop reads.
        for (int n = 0; n < g->unit_count; ++n) {
            const VOK_Static_Object* m = object(g->units[n]);
            if (m && m->get_unit_ai() && !is_inside(m, carrier)) ashore.push_back(m->id);
        }
        for (int32_t id : ashore) {
            stop_unit(id);
            g->remove_unit(id);
        }
        if (player_ai_) player_ai_->trace("ashore %d %d %d", g->id, x->id, static_cast<int>(ashore.size()));
        all_aboard = true;
    }
    if (g->unit_count == 0) {
        // Every member left: the transport is free again and the group waits.
        set_group_action(*x, action_idle);
        x->task_active = 0;
        x->transport_group_id = -1;
        g->transport_group_id = g->transport_group_type = -1;
        g->task_active = 0;
        set_group_action(*g, action_idle);
        return;
    }
    if (!all_aboard) return;
    const int tx = vok_trunc(g->target_position[0]), ty = vok_trunc(g->target_position[1]);
    // The tile of the target itself is the landing place unless the search below finds a better
    // one.
    float lx = static_cast<float>(tx), ly = static_cast<float>(ty);
    if (player_ai_) {
        float ox = 0.0f, oy = 0.0f;
        // Gatherers use a search that also takes their gather position, which carry_civilians set
        // to where the first of them stood. The other groups search around the target record.
        int found = 0;
        if (g->group_type == group_gatherer_passengers)
            found = player_ai_->information.find_landing_near_site(
                static_cast<float>(tx), static_cast<float>(ty), &ox, &oy, vok_trunc(g->gather_position[0]),
                vok_trunc(g->gather_position[1]), g->target_id, 10, g->unit_at(0), carrier->id);
        else
            found = player_ai_->information.find_landing_near_record(
                static_cast<float>(tx), static_cast<float>(ty), &ox, &oy, g->target_id, 30, g->unit_at(0),
                carrier->id);
        if (found) lx = ox, ly = oy;
    }
    if (player_ai_) player_ai_->trace("sail %d %d %d %d", g->id, x->id, vok_trunc(lx), vok_trunc(ly));
    // The half added aims at the middle of the tile: 12 becomes 12.5. The transport's
    // target_position keeps the plain 12, and ride_transport adds the half again when it resends
    // the order.
    order_714(carrier->id, lx + 0.5f, ly + 0.5f);
    x->target_position[0] = lx, x->target_position[1] = ly, x->target_position[2] = -1.0f;
    set_group_action(*x, action_transport);
    // For a transport under way target_type holds the destination zone, not an object type.
    x->target_type = destination_zone;
    set_group_action(*g, action_being_transported);
    g->task(*this, 15, 1);
}

bool MORAK_TacAIModule::boarding_stalled(const AIGroup& g, const VOK_Static_Object* carrier) {
    const uint32_t now = world_time();
    if (!still_since(carrier, now)) return false;
    for (int n = 0; n < g.unit_count; ++n) {
        const VOK_Static_Object* m = object(g.units[n]);
        // Members aboard are not asked, since they wait inside. One member outside that has moved
        // within the last minute is enough to let the boarding go on.
        if (m && m->get_unit_ai() && !is_inside(m, carrier) && !still_since(m, now)) return false;
    }
    return true;
}

// Follows the group from departure until the last member is ashore, then frees the transport and
// gives the group its next action by type.
void MORAK_TacAIModule::ride_transport(AIGroup* g) {
    if (!g || g->action != action_being_transported) return;
    AIGroup* x = find_group(g->transport_group_id);
    VOK_Static_Object* carrier = x ? object(x->unit_at(0)) : nullptr;
    // A carrier that now belongs to another player counts as lost, like one that is gone. Both
    // sides of the pair are cleared so that neither waits for the other.
    if (!carrier || !carrier->get_unit_ai() || carrier->owner != player()) {
        if (x) {
            set_group_action(*x, action_idle);
            x->task_active = 0;
            x->transport_group_id = -1;
        }
        g->extra_target_count = 0;
        g->target_id = g->target_type = -1;
        g->transport_group_id = g->transport_group_type = -1;
        set_group_action(*g, action_idle);
        g->task_active = 0;
        return;
    }
    // With five members, five inside means the crossing goes on, two inside means the unloading is
    // under way, and none inside means the group has landed. If no member has an AI both flags
    // stay true, and the trip counts as going on.
    bool all_inside = true, none_inside = true;
    VOK_Static_Object* target = object(g->target_id);
    for (int n = 0; n < g->unit_count; ++n) {
        VOK_Static_Object* m = object(g->units[n]);
        const UnitAIModule* ai = m ? m->get_unit_ai() : nullptr;
        if (!ai) continue;
        if (m->get_container()) {
            none_inside = false;
            continue;
        }
        all_inside = false;
        if (g->group_type == group_land_attack && target) {
            // Attackers that are ashore go for the target without waiting for the rest. The
            // comparison of target ids keeps them from getting the same order on each pass.
            if (ai->get_target_id() != g->target_id && reach_object(m, target, max_range_of(m))) {
                MORAK_Order_Record r;
                r.unit = m->id;
                r.x = vok_trunc(g->target_position[0]);
                r.y = vok_trunc(g->target_position[1]);
                r.target = target->id;
                r.target_owner = target->owner ? target->owner->number : -1;
                r.priority = 100;
                order_attack_or_move(r);
            }
        } else if (ai->get_order() != ai_order_move && !carries_own_work(*g, m)) {
            // Other groups wait on the shore for the rest, except for members that are moving or
            // still hold work of their own.
            stop_unit(m->id);
        }
    }
    if (all_inside || !none_inside) {
        // The trip goes on; a transport that stopped on the way is sent again.
        const VOK_Action* a = current_action(carrier);
        if (!a || a->state == VOK_Action::state_wait) {
            order_714(carrier->id, x->target_position[0] + 0.5f, x->target_position[1] + 0.5f);
            set_group_action(*x, action_transport);
        }
        return;
    }
    // Every member landed: the trace tells where, and whether it is the home shore (the zone of the
    // main building in the leader's terrain) or another.
    if (VOK_Static_Object* leader = object(g->unit_at(0)); leader && player_ai_) {
        VOK_Static_Object* home = main_building();
        const int zone = leader->zone_at(vok_trunc(leader->x), vok_trunc(leader->y));
        const bool at_home = home && leader->zone_at(vok_trunc(home->x), vok_trunc(home->y)) == zone;
        player_ai_->trace("landed %d %d %d %d %s", g->id, x->id, vok_trunc(leader->x), vok_trunc(leader->y),
                          at_home ? "home" : "away");
    }
    // The transport is released after the last member has left it, because from here on
    // find_transport may give it to another group.
    set_group_action(*x, action_idle);
    x->target_id = x->target_type = -1;
    x->task_active = 0;
    x->transport_group_id = -1;
    g->transport_group_id = g->transport_group_type = -1;
    g->waypoints.clear();
    if (g->group_type == group_land_attack) {
        VOK_Static_Object* leader = object(g->unit_at(0));
        // The group has landed where its leader cannot reach the target, so the target is dropped
        // and the starting phase takes over. If the target itself has vanished, the attack is
        // started all the same and continue_attack ends it.
        if (leader && target && !reach_object(leader, target, max_range_of(leader))) {
            g->extra_target_count = 0;
            g->target_id = g->target_type = -1;
            set_group_action(*g, action_idle);
            g->task_active = 0;
            return;
        }
        set_group_action(*g, action_attack);
        g->task(*this, 2, 1);
        return;
    }
    if (g->group_type == group_gatherer_passengers) {
        const int32_t own_id = g->id;
        // Gatherers go back to their own work one by one, so the group is emptied here instead of
        // being sent anywhere.
        while (g->unit_count > 0)
            g->remove_unit(g->units[0]);
        // The empty group is deleted by the next group set-up.
        g = find_group(own_id);
        if (!g) return;
    }
    // The remaining types gather at the place they crossed for.
    std::copy(g->target_position, g->target_position + 3, g->gather_position);
    g->task_active = 0;
    set_group_action(*g, action_idle);
    g->task(*this, 1, 1);
}

void MORAK_TacAIModule::update_gatherer_transport() {
    carry_civilians(group_gatherer_passengers);
}

void MORAK_TacAIModule::update_builder_transport() {
    carry_civilians(group_builder_passengers);
}

// Works in three steps: civilians whose work lies across water are put into passenger groups,
// groups whose leader is ready to board are moved on, and then each group advances by one step.
// Gatherers and builders differ in the action states tested and in where the destination comes
// from.
void MORAK_TacAIModule::carry_civilians(int32_t type) {
    const bool gatherers = type == group_gatherer_passengers;
    int groups = 0, members = 0;
    for (const auto& g : groups_)
        if (g->group_type == type) ++groups, members += g->unit_count;
    const uint32_t now = world_time();
    for (int32_t id : civilians_.items()) {
        VOK_Static_Object* c = object(id);
        VOK_Action_List* list = c ? c->get_action_list() : nullptr;
        VOK_Action* a = list ? list->current() : nullptr;
        if (!a || group_of_unit(id)) continue;
        const bool has_work =
            gatherers ? (list->has_action_type(5) || list->has_action_type(110)) : list->has_action_type(101);
        const bool across = gatherers ? (a->state == 244 || a->state == 247) : a->state == 244;
        if (!has_work || !across) continue;
        // Only a civilian that can board the transport at hand waits for it.
        const AIGroup* carrier_group = find_transport(vok_trunc(c->x), vok_trunc(c->y));
        if (!carrier_group || !can_board(c, object(carrier_group->unit_at(0)))) continue;
        // State 244 refers to target_id and state 247 to target2_id, so the state decides which of
        // the two objects is the destination.
        VOK_Static_Object* t = gatherers ? object(a->state == 244 ? a->target_id : a->target2_id) : nullptr;
        // A civilian whose target is gone is stopped, not carried to nowhere.
        if (gatherers && !t) {
            stop_unit(id);
            continue;
        }
        // A builder's destination is the position in its own action, so no target object is needed
        // for it.
        const float dx = gatherers ? t->x : a->x, dy = gatherers ? t->y : a->y, dz = gatherers ? t->z : a->z;
        const int zone = gatherers ? t->zone_at(vok_trunc(t->x), vok_trunc(t->y)) : zone_for(c, dx, dy);
        // Civilians bound for the same zone share a group while it is still waiting. If three are
        // stuck, the first creates the group and the next two can join it, which raises
        // wanted_size to 3. When add_unit refuses, a new group is made.
        AIGroup* g = find_nearest_group(type, action_waiting_for_transport, -1, 1, 1, zone);
        if (g && g->add_unit(id, now)) {
            g->wanted_size = g->unit_count;
            ++members;
            continue;
        }
        g = create_group(type);
        ++groups;
        if (!g) {
            // Without a group nobody would carry this civilian, so it is stopped.
            stop_unit(id);
            continue;
        }
        g->wanted_size = 1;
        g->add_unit(id, now);
        g->target_id = gatherers ? t->id : -1;
        g->target_position[0] = dx, g->target_position[1] = dy, g->target_position[2] = dz;
        set_group_action(*g, action_waiting_for_transport);
        g->gather_position[0] = c->x, g->gather_position[1] = c->y, g->gather_position[2] = c->z;
        g->task_active = 1;
        ++members;
    }
    if (groups == 0 && members == 0) return;
    // The steps below can create or delete groups, so they work from a copied list of ids and look
    // each group up again.
    std::vector<int32_t> ids;
    for (const auto& g : groups_)
        if (g->group_type == type) ids.push_back(g->id);
    for (int32_t gid : ids) {
        AIGroup* g = find_group(gid);
        if (!g || g->task_active != 1) continue;
        const VOK_Static_Object* leader = object(g->unit_at(0));
        const VOK_Action* a = current_action(leader);
        // The leader's own action has reached state 245, or 248 for a gatherer, so the group moves
        // on to entering without waiting for further orders.
        if (leader && !leader->get_container() && a && (a->state == 245 || (gatherers && a->state == 248)))
            set_group_action(*g, action_entering_transport);
    }
    for (int32_t gid : ids) {
        AIGroup* g = find_group(gid);
        if (!g) continue;
        // The activities named here, 609 and 613 for gatherers and 602 for builders, do not
        // protect a civilian from being ordered aboard.
        if (g->action == action_waiting_for_transport)
            wait_for_transport(g, gatherers ? 609 : 602, gatherers ? 613 : -1);
        else if (g->action == action_entering_transport)
            enter_transport(g);
        else if (g->action == action_being_transported)
            ride_transport(g);
    }
}

void MORAK_TacAIModule::update_forward_builders() {
    // Fills up the forward builders to the strategic number and then ferries their groups towards
    // a target of the first target player.
    const int32_t wanted = get_strategic_number(sn_number_forward_builders);
    int32_t have = 0;
    for (const auto& g : groups_)
        if (g->group_type == group_forward_builder) have += g->unit_count;
    if (have < wanted) {
        // Only civilians in no group, at most 40.
        std::vector<int32_t> taken;
        for (int32_t id : civilians_.items()) {
            // With 5 wanted and 2 present, at most 3 more are taken.
            if (static_cast<int32_t>(taken.size()) >= std::min<int32_t>(wanted - have, AIGroup::max_units))
                break;
            if (object(id) && !group_of_unit(id)) taken.push_back(id);
        }
        if (!taken.empty())
            if (AIGroup* g = create_group(group_forward_builder)) {
                g->target_id = g->target_type = -1;
                set_group_action(*g, action_idle);
                g->task_active = 0;
                for (int32_t id : taken) {
                    g->add_unit(id, world_time());
                    // A civilian that becomes a forward builder is struck from the explorers, so
                    // that it does not serve in both roles.
                    explorers_.remove_value(id);
                }
                g->wanted_size = g->unit_count;
            }
    }
    if (!find_transport(1, 1)) return;
    std::vector<int32_t> ids;
    for (const auto& g : groups_)
        if (g->group_type == group_forward_builder) ids.push_back(g->id);
    const int target_player = target_players_.count() > 0 ? target_players_.get(0) : -1;
    for (int32_t gid : ids) {
        AIGroup* g = find_group(gid);
        if (!g) continue;
        if (g->action == action_waiting_for_transport) {
            wait_for_transport(g, -1, -1);
        } else if (g->action == action_entering_transport) {
            enter_transport(g);
        } else if (g->action == action_being_transported) {
            ride_transport(g);
        } else if (waiting(*g) && player_ai_ && target_player >= 1) {
            VOK_Static_Object* leader = object(g->unit_at(0));
            VOK_Static_Object* home = main_building();
            // A leader outside the zone of the main building has already crossed, so its group is
            // not sent on another trip.
            if (leader && home &&
                zone_for(leader, home->x, home->y) != zone_for(leader, leader->x, leader->y))
                continue;
            // This search lives for one step, unlike the stored ones of start_group_attack, so it
            // begins anew each time and takes the current clock as its start.
            MORAK_Target_Group search;
            for (int n = 0; n < g->unit_count; ++n)
                if (object(g->units[n])) search.members.push_back(g->units[n]);
            int same_zone = 1, needs_transport = 0;
            const int32_t found = player_ai_->information.evaluate_targets(
                target_player, search, timeGetTime(), &same_zone, 1, 1, &needs_transport);
            const MORAK_Seen_Record* r =
                found != -1 ? player_ai_->information.find_seen_record(found) : nullptr;
            // The builders set out when the target lies in another zone and a transport is needed
            // to get there; otherwise they stay where they are.
            if (!r || same_zone == 1 || needs_transport != 1) continue;
            g->task(*this, 12, 0);
            set_group_action(*g, action_waiting_for_transport);
            g->target_id = r->id;
            g->target_type = -1;
            g->target_position[0] = r->x, g->target_position[1] = r->y, g->target_position[2] = r->z;
            g->task_active = 1;
        }
    }
}
