/*
 * Drives the tactical side of a computer player: it sorts units into lists by class, walks a cycle
 * of phases that form and task groups, civilians and builders, and turns decisions into commands
 * or queued orders. update() refreshes the settings that depend on time and the target players,
 * then run_phases() runs phases within the world's time budget, with phase_ keeping the place
 * between calls. The phases share the unit lists, the groups owned by groups_ and the strategic
 * numbers, a table of integer settings in which -1 means unset. Units are kept by id and looked up
 * again when needed, so every lookup needs a null check.
 */
#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Starts all strategic numbers at -1, the same value get_strategic_number() gives for an index out
// of range, so callers treat unset and invalid alike.
MORAK_TacAIModule::MORAK_TacAIModule(MORAK_PlayerAI* ai) : player_ai_(ai) {
    std::fill(std::begin(numbers_), std::end(numbers_), -1);
}

MORAK_TacAIModule::~MORAK_TacAIModule() = default;

// ---- the outside world

VOK_Player* MORAK_TacAIModule::player() const {
    // The module keeps no player or world pointer of its own. Everything is reached through
    // player_ai_, and the helpers below fall back to null, -1 or 0 when a link in that chain is
    // absent.
    return player_ai_ ? player_ai_->player() : nullptr;
}

VOK_Game_World* MORAK_TacAIModule::world() const {
    const VOK_Player* p = player();
    return p ? p->world : nullptr;
}

int MORAK_TacAIModule::player_number() const {
    return player_ai_ ? player_ai_->number() : -1;
}

uint32_t MORAK_TacAIModule::world_time() const {
    // World time is in milliseconds. Without a world it reads 0, which keeps time gates such as
    // the 5000 ms one in phase 3 shut.
    const VOK_Game_World* w = world();
    return w ? w->world_time : 0;
}

VOK_Static_Object* MORAK_TacAIModule::object(int32_t id) const {
    const VOK_Game_World* w = world();
    // -1 is the mark for no object and is answered here without asking the world.
    return w && id != -1 ? w->get_object(id) : nullptr;
}

void MORAK_TacAIModule::clamp_to_map(int& x, int& y) const {
    const VOK_Game_World* w = world();
    // Without a map both sizes count as 1, so every point becomes 0,0. The inner max keeps the
    // upper bound from dropping below 0, which std::clamp requires. On a map 120 wide, x = 130
    // becomes 119.
    const int width = w && w->map ? w->map->width : 1, height = w && w->map ? w->map->height : 1;
    x = std::clamp(x, 0, std::max(0, width - 1));
    y = std::clamp(y, 0, std::max(0, height - 1));
}

// Stops the listed units and notes them as tasked, but only once the command has gone out.
// update() empties that note after its phases have run.
void MORAK_TacAIModule::send_stop(const int32_t* ids, int count) {
    VOK_Game_World* w = world();
    if (!w || !w->command_processor || count <= 0) return;
    w->command_processor->command_stop_ids(player_number(), ids, count);
    for (int i = 0; i < count; ++i)
        tasked_this_update_.add_unique(ids[i]);
}

void MORAK_TacAIModule::send_task(const int32_t* ids, int count, int32_t target_id, float x, float y) {
    VOK_Game_World* w = world();
    if (!w || !w->command_processor || count <= 0) return;
    w->command_processor->command_task_ids(player_number(), ids, count, target_id, 0, x, y, 0);
    for (int i = 0; i < count; ++i)
        tasked_this_update_.add_unique(ids[i]);
}

void MORAK_TacAIModule::send_group_waypoints(const int32_t* ids, int count, const uint8_t* xs,
                                             const uint8_t* ys, int points) {
    // Points beyond AIGroup::max_sent_waypoints are dropped, so xs and ys may hold more than are
    // sent. Unlike send_stop() and send_task(), this does not note the units as tasked.
    VOK_Game_World* w = world();
    if (!w || !w->command_processor || count <= 0 || points <= 0) return;
    w->command_processor->command_group_waypoints(ids, count, std::min(points, AIGroup::max_sent_waypoints),
                                                  xs, ys, player_number());
}

void MORAK_TacAIModule::send_order(int32_t unit, int16_t code, int32_t target, float x, float y, float z,
                                   float range) {
    // This goes to the player's own order queue and not through the command processor, so it needs
    // a player but no world.
    VOK_Player* p = player();
    if (!p) return;
    p->queue_unit_ai_order(player_number(), unit, code, target, 0, x, y, z, range, 0, 0, 100);
    tasked_this_update_.add_unique(unit);
}

// The step is counted even when there is no enemy and no order follows. The enemy's position is
// read now and sent along with its id.
void MORAK_TacAIModule::send_attack(int32_t unit, const VOK_Static_Object* enemy) {
    count_step(step_attack_order);
    if (enemy) send_order(unit, ai_order_attack, enemy->id, enemy->x, enemy->y, enemy->z, 0.0f);
}

void MORAK_TacAIModule::send_explorer(int32_t unit) {
    count_step(step_explore_order);
    send_explorer(unit, 0);
}

void MORAK_TacAIModule::count_step(MORAK_Tac_Step s) {
    // The counter stops at INT32_MAX, as going past it would be signed overflow.
    if (s >= 0 && s < step_count && step_calls_[s] < INT32_MAX) ++step_calls_[s];
}

const char* MORAK_TacAIModule::step_name(MORAK_Tac_Step s) {
    // The names must stand in the order of MORAK_Tac_Step. The assertion below catches a missing
    // or extra name, but not two that are swapped.
    static const char* const names[] = {"setup_land_groups",
                                        "setup_air_groups",
                                        "evaluate_civilians",
                                        "task_civilians",
                                        "setup_boat_groups",
                                        "fill_boat_groups",
                                        "task_boat_groups",
                                        "fill_land_groups",
                                        "start_groups",
                                        "follow_groups",
                                        "fill_air_groups",
                                        "start_air_groups",
                                        "follow_air_groups",
                                        "town_defence",
                                        "transports",
                                        "help_build",
                                        "repair",
                                        "new_build",
                                        "pending_placement",
                                        "civilian_upkeep",
                                        "support_groups",
                                        "gather_defence",
                                        "notification",
                                        "explore_order",
                                        "attack_order"};
    static_assert(sizeof names / sizeof names[0] == step_count);
    return s >= 0 && s < step_count ? names[s] : "";
}

// ---- the cycle

const char* MORAK_TacAIModule::phase_name() const {
    static const char* const names[] = {"Setup SolGroups",
                                        "Eval CivDist",
                                        "Task Civs",
                                        "Setup BoatGroups",
                                        "Fill BoatGroups",
                                        "Task Boats",
                                        "Fill SolGroups",
                                        "Task IdleSol",
                                        "Task ActSol",
                                        "Check For Enemy Things In My Town",
                                        "Forward Builders",
                                        "Help Build",
                                        "Repair",
                                        "New Builds",
                                        "Open Builds",
                                        "Open Tasks",
                                        "Relic Gathering",
                                        "Gather Defense Units",
                                        "Buildlist Updating"};
    return phase_ >= 0 && phase_ <= 18 ? names[phase_] : "Invalid";
}

// The order matters: group sizes, gather point, attack delay and target players are settled first
// because the phases work from them, and the list of tasked units is cleared only after the phases
// are done.
int MORAK_TacAIModule::update() {
    VOK_Game_World* w = world();
    const uint32_t now = world_time();
    // The scaling period in ms, without overflow: a frequency of minutes times 60000.
    const int64_t period = static_cast<int64_t>(get_strategic_number(sn_scaling_frequency)) * 60000;
    // The unsigned subtraction gives the right elapsed time even when the clock wraps. A frequency
    // of 10 makes a period of 600000 ms. An unset -1 makes -60000, which as unsigned is 4294907296
    // ms, about 49 days, so scaling is in effect off.
    if (static_cast<uint32_t>(now - static_cast<uint32_t>(last_scaling_time_)) >
        static_cast<uint32_t>(static_cast<uint64_t>(period)))
        scale_attack_group_sizes();
    if (get_strategic_number(sn_gather_idle_soldiers_at_center) > 0 && w && w->map) {
        // The point is drawn anew at each update. For a non-negative draw the offset runs from -3
        // to +2, so a map 120 wide gives 57 to 62. Entry 2 holds y; entry 1 holds z and is left
        // alone here.
        gather_point_[0] = static_cast<float>(VOK_Random::next() % 6 + w->map->width / 2 - 3);
        gather_point_[2] = static_cast<float>(VOK_Random::next() % 6 + w->map->height / 2 - 3);
    }
    attackers_this_update_.clear();
    // The delay is in seconds and world time in milliseconds, so a delay of 600 is met at 600000
    // ms. An unset -1 is met at once. Event 2 is the timer, and whether it counts depends on the
    // delay type.
    if (static_cast<int64_t>(now / 1000) >= get_strategic_number(sn_initial_attack_delay))
        note_attack_delay_event(2);
    choose_target_players();
    run_phases();
    tasked_this_update_.clear();
    return 1;
}

// Keeps the last phase time and an average renewed after every 20 samples, not a sliding one.
// Samples that add up to 50 ms give 2, since the division drops the remainder.
void MORAK_TacAIModule::record_phase_time(uint32_t duration) {
    last_phase_ms_ = static_cast<int32_t>(std::min<uint32_t>(duration, INT32_MAX));
    phase_ms_sum_ = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(phase_ms_sum_) + last_phase_ms_, INT32_MAX));
    if (++phase_ms_samples_ >= 20) {
        average_phase_ms_ = phase_ms_sum_ / 20;
        phase_ms_sum_ = 0;
        phase_ms_samples_ = 0;
    }
}

int MORAK_TacAIModule::run_phases() {
    VOK_Game_World* w = world();
    // A missing world or a budget of zero or less means that no phase runs in this call.
    const uint32_t budget = w && w->ai_budget > 0 ? static_cast<uint32_t>(w->ai_budget) : 0;
    const uint32_t t0 = timeGetTime();
    if (budget > 0) {
        // The time is checked after each phase, so a positive budget runs at least one phase per
        // call even if that phase overruns it.
        do {
            const uint32_t p0 = timeGetTime();
            // Phase 23 does no work of its own. It closes the cycle, resets phase_ and returns at
            // once, so the time is charged here and not a second time at the end of the function.
            if (phase_ == 23) {
                // The end of the cycle: the turn goes to the next computer player.
                if (w)
                    w->reduce_timer(static_cast<int32_t>(std::min<uint32_t>(timeGetTime() - t0, INT32_MAX)));
                record_phase_time(timeGetTime() - p0);
                phase_ = 0;
                if (player_ai_) {
                    player_ai_->trace("cycle");
                    trace_economy();
                }
                if (w) w->next_player_of_type(3);
                return 1;
            }
            int advance = 1;
            run_phase(phase_, t0, budget, advance);
            record_phase_time(timeGetTime() - p0);
            // A phase that cleared advance is run again, in this call if time is left or else in
            // the next. A phase_ above 23 matches no case in run_phase() and is brought back to 0
            // here.
            if (advance) phase_ = phase_ >= 23 ? 0 : phase_ + 1;
        } while (timeGetTime() - t0 < budget);
    }
    if (w) w->reduce_timer(static_cast<int32_t>(std::min<uint32_t>(timeGetTime() - t0, INT32_MAX)));
    return 1;
}

// Runs one phase. advance comes in as 1, and only a phase with work left sets it to 0. Phases
// whose unit list is empty do nothing and let the cycle move on.
void MORAK_TacAIModule::run_phase(int phase, uint32_t t0, uint32_t budget, int& advance) {
    (void)t0, (void)budget;
    const uint32_t now = world_time();
    // Boats count here too, so a player who owns only boats still goes through the land group
    // phases.
    const bool land = !boats_.empty() || !soldiers_.empty() || !land_traders_.empty();
    // The build phases wait for the first 90 s or the script's initial exploration.
    const bool building_time = (phase >= 15 && phase <= 17) && (now >= 90000 || initial_exploration_met());
    // A resumable phase holds the cycle while its marker says it has more to do.
    auto resumable = [&](MORAK_Tac_Step s, int marker) {
        // A marker of -1 means nothing is left over; any other value is taken as a place to resume
        // from.
        count_step(s);
        if (resume_ids_[marker] != -1) advance = 0;
    };
    switch (phase) {
    case 0:
        count_step(step_setup_land_groups);
        setup_land_groups();
        break;
    case 1:
        count_step(step_setup_air_groups);
        setup_air_groups();
        break;
    case 2:
        if (!civilians_.empty()) {
            count_step(step_evaluate_civilians);
            evaluate_civilians();
        }
        break;
    case 3:
        // Civilians get no tasks from this phase during the first five seconds of world time.
        if (now > 5000) {
            count_step(step_task_civilians);
            task_civilians(t0, budget);
            if (resume_ids_[0] != -1) advance = 0;
        }
        break;
    case 4:
        if (!boats_.empty()) {
            count_step(step_setup_boat_groups);
            setup_boat_groups();
        }
        break;
    case 5:
        if (!boats_.empty()) {
            count_step(step_fill_boat_groups);
            fill_boat_groups();
        }
        break;
    case 6:
        if (!boats_.empty()) {
            count_step(step_task_boat_groups);
            task_boat_groups();
        }
        break;
    case 7:
        if (land) {
            count_step(step_fill_land_groups);
            fill_land_groups();
        }
        break;
    case 8:
        if (land) {
            // The work has to come before resumable(), which tests the marker as it stands after
            // the call. Phases 9, 11 and 12 follow the same order with markers 2, 3 and 4.
            task_land_groups(t0, budget);
            resumable(step_start_groups, 1);
        }
        break;
    case 9:
        if (land) {
            run_land_groups(t0, budget);
            resumable(step_follow_groups, 2);
        }
        break;
    case 10:
        if (!air_units_.empty()) {
            count_step(step_fill_air_groups);
            fill_air_groups();
        }
        break;
    case 11:
        if (!air_units_.empty()) {
            task_air_groups(t0, budget);
            resumable(step_start_air_groups, 3);
        }
        break;
    case 12:
        if (!air_units_.empty()) {
            run_air_groups(t0, budget);
            resumable(step_follow_air_groups, 4);
        }
        break;
    case 13:
        count_step(step_town_defence);
        // This phase reports through its return value instead of a marker: 0 means it has to run
        // again before the cycle goes on.
        if (!town_defence_phase(t0, budget)) advance = 0;
        break;
    case 14:
        count_step(step_transports);
        update_gatherer_transport();
        update_builder_transport();
        update_forward_builders();
        break;
    case 15:
        // The comma joins the count and the call into one statement, so both depend on
        // building_time.
        if (building_time) count_step(step_help_build), help_build_phase();
        break;
    case 16:
        if (building_time) count_step(step_repair), repair_phase();
        break;
    case 17:
        // New builds are also held back for as long as build_276_started_ is not 0.
        if (building_time && build_276_started_ == 0) count_step(step_new_build), new_build_phase(t0);
        break;
    case 18:
        // The cycle stays at this phase while placement_pending is 1, so later phases wait until
        // the placement is settled.
        if (placement_pending == 1) {
            count_step(step_pending_placement);
            pending_placement_phase(t0);
            if (placement_pending == 1) advance = 0;
        }
        break;
    case 19:
        count_step(step_civilian_upkeep);
        upkeep_civilians();
        update_trade_boats();
        ungarrison_buildings();
        break;
    case 20:
        count_step(step_support_groups);
        form_support_groups();
        form_relic_groups();
        break;
    case 21:
        if (get_strategic_number(sn_gather_defense_units) == 1) {
            count_step(step_gather_defence);
            gather_defence_units();
        }
        break;
    case 22:
        // The wall counting is handed over as a member function pointer together with the
        // construction AI to call it on.
        if (player_ai_)
            player_ai_->information.evaluate_wall_step(&MORAK_Con_AI::count_wall_tiles,
                                                       &player_ai_->construction);
        break;
    default:
        break;
    }
}

void MORAK_TacAIModule::update_groups() {
    const uint32_t now = world_time();
    // The purge runs at most once in ten seconds of world time. The subtraction is done in 64
    // bits, so it cannot overflow.
    if (static_cast<int64_t>(now) - static_cast<int64_t>(last_attack_purge_time_) > 10000)
        purge_attacked_objects(now);
    // Walk by id: a group deleted in the walk is never touched again, and none is updated twice.
    std::vector<int32_t> ids;
    ids.reserve(groups_.size());
    for (const auto& g : groups_)
        ids.push_back(g->id);
    for (int32_t id : ids) {
        // Updating one group may delete another, so each id is looked up again just before use.
        AIGroup* g = find_group(id);
        if (!g) continue;
        // A group whose update returns 0 is finished and is deleted here, which leaves any pointer
        // to it dangling.
        if (!g->update(*this)) delete_group(id);
    }
}

void MORAK_TacAIModule::purge_attacked_objects(uint32_t now) {
    // Drops entries that are gone, have no unit AI or are no longer pursued, and works out
    // enemy_near_home_ afresh from those that stay. Home is the first owned unit of type 109;
    // without one the flag stays 0.
    last_attack_purge_time_ = static_cast<int32_t>(now);
    const VOK_Static_Object* home = nullptr;
    if (player_ai_)
        for (int32_t id : player_ai_->owned_units()) {
            const VOK_Static_Object* o = object(id);
            if (o && o->master && o->master->id == 109) {
                home = o;
                break;
            }
        }
    enemy_near_home_ = 0;
    for (int32_t i = 0; i < attacked_objects_.count();) {
        const VOK_Static_Object* o = object(attacked_objects_.get(i));
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        // Under attack: its unit AI still counts pursuers.
        if (!o || !ai || ai->pursuer_ids().count() == 0) {
            // i is not advanced after a removal, because the next entry has moved into this
            // position.
            attacked_objects_.remove_at(i);
            continue;
        }
        // The limit lies 4 beyond the town size: with a size of 20, a pursued object at distance
        // 23 sets the flag and one at 24 does not. Once set, further distances are not measured.
        if (home && !enemy_near_home_ &&
            home->distance_to(o) < static_cast<float>(get_strategic_number(sn_maximum_town_size) + 4))
            enemy_near_home_ = 1;
        ++i;
    }
}

// ---- civilians

void MORAK_TacAIModule::evaluate_civilians() {
    // Decides how many civilians should explore and how many should gather, then passes on to
    // compute_gatherer_distribution(). Only the wanted numbers are set here; no unit gets an
    // order.
    const int32_t n = civilians_.count();
    // Only ever lowers a value. An unset cap of -1 leaves it as it was.
    auto cap = [&](int32_t& v, int number) {
        const int32_t c = get_strategic_number(number);
        if (c != -1 && c < v) v = c;
    };
    int32_t explorers = 0, gatherers = 0;
    // A lone civilian explores, whatever the caps say.
    if (n == 1) {
        explorers = 1;
    } else if (n < 3) {
        // Two civilians split into one gatherer and one explorer, but a gatherer cap of 0 makes
        // both explorers. With none, this gives 1 gatherer and -1 explorers, and the clamps at the
        // end turn both into 0.
        gatherers = 1;
        cap(gatherers, sn_cap_civilian_gatherers);
        explorers = n - gatherers;
        cap(explorers, sn_cap_civilian_explorers);
    } else {
        // The ceiling of percent x n / 100, in integers.
        const int64_t share = static_cast<int64_t>(get_strategic_number(sn_percent_civilian_explorers)) * n;
        // 25 percent of 10 civilians gives 250, and (250 + 99) / 100 makes 3 explorers. An unset
        // -1 gives -10, which divides to 0. Working in 64 bits keeps a huge percentage from
        // overflowing.
        explorers =
            static_cast<int32_t>(std::clamp<int64_t>(share >= 0 ? (share + 99) / 100 : share / 100, 0, n));
        const int32_t in_groups = land_explorer_count();
        const int32_t total = get_strategic_number(sn_total_number_explorers);
        // The total covers civilian explorers and those in land groups together: with a total of 4
        // and 3 in groups, one civilian may explore. The result can go below 0 and is held to the
        // range further down.
        if (static_cast<int64_t>(explorers) + in_groups > total)
            explorers = static_cast<int32_t>(
                std::clamp<int64_t>(static_cast<int64_t>(total) - in_groups, INT32_MIN, INT32_MAX));
        cap(explorers, sn_cap_civilian_explorers);
        const int explored = vok_trunc(explored_share() * 100.0f);
        const int target = target_players_.count() > 0 ? target_players_.get(0) : -1;
        // How many objects of the first target player are remembered. Without a target it is 0, so
        // the strongest cut below needs a target unless the required number is negative.
        const int known =
            player_ai_ && target != -1 ? player_ai_->information.count_remembered_owned_by(-1, target) : 0;
        // Once enough of the map is explored and enough of the target is known, explorers drop to
        // the minimum number, which serves as an upper limit here. If only the lower exploration
        // mark is reached they are halved, rounding down, so 3 become 1.
        if (explored >= get_strategic_number(sn_percent_exploration_required) &&
            known > get_strategic_number(sn_number_enemy_objects_required)) {
            cap(explorers, sn_minimum_civilian_explorers);
        } else if (explored >= get_strategic_number(sn_percent_half_exploration)) {
            explorers = std::max(0, explorers / 2);
        }
        // Held to 0..n: a cap or total below the explorers in groups made the number negative and the
        // gatherers more than the civilians.
        explorers = std::clamp(explorers, 0, n);
        // Gatherers get all the rest before their own cap applies, so with a cap some civilians
        // may be counted in neither group.
        gatherers = n - explorers;
        cap(gatherers, sn_cap_civilian_gatherers);
    }
    wanted_explorers_ = std::clamp(explorers, 0, n);
    wanted_gatherers_ = std::clamp(gatherers, 0, n);
    // This comes last, after both wanted numbers have been set for this round.
    compute_gatherer_distribution();
}

// A unit counts as lost when its object is gone, it has less than 1 hit point or it has no unit
// AI.
void MORAK_TacAIModule::purge_lost_units() {
    for (VOK_Growable_Array* list : {&civilians_, &soldiers_, &boats_, &air_units_})
        for (int32_t i = 0; i < list->count();) {
            const int32_t id = list->get(i);
            const VOK_Static_Object* o = object(id);
            if (o && o->hit_points >= 1.0f && o->get_unit_ai()) {
                ++i;
                continue;
            }
            // remove_unit takes the id out of this list: the next entry moves into its place.
            const int32_t before = list->count();
            remove_unit(id);
            // remove_unit() stops at the first list that holds the id, so an id present in two
            // lists may still be here. Removing it directly makes the list shrink on each such
            // pass, and the loop ends.
            if (list->count() == before) list->remove_at(i);
        }
}

// ---- strategic numbers

int MORAK_TacAIModule::get_strategic_number(int n) const {
    return n >= 0 && n < strategic_numbers ? numbers_[n] : -1;
}

namespace {

// Which column of the difficulty table applies to a strategic number. Factors a, b and c multiply
// the value, while the delay is added to it.
enum Difficulty_Factor { factor_none, factor_a, factor_b, factor_c, factor_delay };

// Maps a strategic number to its kind of scaling. Numbers not listed are stored just as they are
// given, apart from the range limits.
Difficulty_Factor factor_of(int n) {
    switch (n) {
    case 16:
    case 17:
    case 26:
    case 27:
    case 59:
    case 60:
        return factor_a;
    case 19:
    case 20:
    case 36:
    case 40:
    case 58:
        return factor_b;
    case 223:
    case 227:
    case 228:
        return factor_c;
    case 104:
        return factor_delay;
    default:
        return factor_none;
    }
}

// The difficulty table: factors A, B, C and the delay in seconds, by level and by whether the game is
// a scenario or campaign.
struct Difficulty_Row {
    float a, b, c;
    int32_t delay;
};
// Indexed by level, then by scenario. The two columns differ in a and b at level 1, and from level
// 2 on in the delay alone.
constexpr Difficulty_Row difficulty_rows[5][2] = {
    {{1.0f, 1.0f, 1.0f, 0}, {1.0f, 1.0f, 1.0f, 0}},
    {{1.0f, 1.0f, 1.0f, 0}, {0.8f, 0.8f, 1.0f, 0}},
    {{0.75f, 0.6f, 0.75f, 240}, {0.75f, 0.6f, 0.75f, 600}},
    {{0.5f, 0.4f, 0.5f, 900}, {0.5f, 0.4f, 0.5f, 1200}},
    {{0.25f, 0.2f, 0.25f, 1260}, {0.25f, 0.2f, 0.25f, 1800}},
};

// Adds in 64 bits and holds the result to the 32-bit range, so INT32_MAX plus 1 stays INT32_MAX.
int32_t saturating_add(int32_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

} // namespace

// Stores the value, scales it for difficulty, then applies the range limits to the scaled result.
// Scaling happens only at this moment, so the number that switches it off must be set to 1 before
// the numbers it is to protect. Returns 0 only for an index out of range.
int MORAK_TacAIModule::set_strategic_number(int n, int32_t v) {
    if (n < 0 || n >= strategic_numbers) return 0;
    numbers_[n] = v;
    const Difficulty_Factor f = factor_of(n);
    VOK_Game_World* w = world();
    // Only positive values are scaled, so 0 and the unset -1 keep their meaning.
    if (v > 0 && f != factor_none && numbers_[sn_do_not_scale_for_difficulty_level] != 1 && w) {
        const int level = w->get_difficulty();
        const int scenario = w->game_type == 3 || w->game_type == 4 ? 1 : 0;
        if (level >= 0 && level <= 4) {
            const Difficulty_Row& r = difficulty_rows[level][scenario];
            if (f == factor_delay) {
                // A delay of 300 at level 3 becomes 1200 outside a scenario and 1500 in one.
                numbers_[n] = saturating_add(v, r.delay);
            } else {
                const float factor = f == factor_a ? r.a : f == factor_b ? r.b : r.c;
                const int32_t product = vok_trunc(static_cast<float>(v) * factor);
                // A positive setting must not be scaled away to nothing: 1 at a factor of 0.25
                // truncates to 0 and is stored as 1.
                numbers_[n] = product == 0 ? 1 : product;
            }
        }
    }
    if ((n == 86 || n == 87) && player_ai_) player_ai_->information.refresh_resource_found();
    // Setting one of these eight to -1 stores 0, so they cannot be put back to unset through this
    // method.
    if ((n >= 117 && n <= 120) || (n >= 156 && n <= 159)) numbers_[n] = std::clamp(numbers_[n], 0, 100);
    // The limit acts on the scaled value: 100 at level 2 is first scaled by 0.6 to 60 and then cut
    // to 50.
    if (n == 20 && numbers_[n] > 50) numbers_[n] = 50;
    if (n == 105 && player_ai_) player_ai_->information.set_learning_flag(v);
    // These two work as switches: any positive value is stored as 1, while 0 and negative values
    // stay.
    if ((n == 43 || n == 44) && numbers_[n] > 0) numbers_[n] = 1;
    if (n == 230 && numbers_[n] > 30) numbers_[n] = 30;
    if (n == 204 && numbers_[n] > 8) numbers_[n] = 8;
    return 1;
}

void MORAK_TacAIModule::scale_attack_group_sizes() {
    // The references write straight into the table, so the grown sizes do not go through the
    // difficulty scaling of set_strategic_number() a second time.
    int32_t& maximum = numbers_[sn_maximum_attack_group_size];
    int32_t& minimum = numbers_[sn_minimum_attack_group_size];
    maximum = std::max(0, saturating_add(maximum, numbers_[sn_scale_maximum_attack_group_size]));
    minimum = std::max(0, saturating_add(minimum, numbers_[sn_scale_minimum_attack_group_size]));
    // The minimum may never exceed the maximum. From 14 and 10 with steps of 3 and 5 for minimum
    // and maximum, the sums are 17 and 15, and the minimum is cut to 15.
    if (minimum > maximum) minimum = maximum;
    // Restarts the period that update() measures.
    last_scaling_time_ = static_cast<int32_t>(world_time());
}

void MORAK_TacAIModule::grant_start_resources() {
    VOK_Player* p = player();
    if (!p) return;
    // The two arrays pair by position, and the resource order is not the number order: 139 goes to
    // resource 3 and 141 to resource 1. Each call grants the amounts again.
    static const int numbers[4] = {138, 139, 140, 141}, resources[4] = {0, 3, 2, 1};
    // -1 is an unset number, not a debt: it grants nothing.
    for (int i = 0; i < 4; ++i)
        if (numbers_[numbers[i]] != 0 && numbers_[numbers[i]] != -1)
            p->command_add_attribute(resources[i], static_cast<float>(numbers_[numbers[i]]));
}

void MORAK_TacAIModule::note_attack_delay_event(int event) {
    // The flag is a latch: once the delay has passed, later events change nothing. Type 0 accepts
    // whichever event comes first, and another type waits for the event with the same number.
    if (attack_delay_passed_ == 1) return;
    const int32_t type = numbers_[sn_initial_attack_delay_type];
    if (type == 0 || type == event) attack_delay_passed_ = 1;
}

// ---- groups

AIGroup* MORAK_TacAIModule::group_at(int n) const {
    // n is a position, which shifts when an earlier group is deleted. Keep the id to find the same
    // group later.
    return n >= 0 && n < group_count() ? groups_[static_cast<size_t>(n)].get() : nullptr;
}

AIGroup* MORAK_TacAIModule::find_group(int32_t id) const {
    for (const auto& g : groups_)
        if (g->id == id) return g.get();
    return nullptr;
}

AIGroup* MORAK_TacAIModule::group_of_unit(int32_t unit_id) const {
    // -1 stands for no unit and so belongs to no group.
    if (unit_id == -1) return nullptr;
    for (const auto& g : groups_)
        if (g->has_unit(unit_id)) return g.get();
    return nullptr;
}

// The module owns the group, and the returned pointer stays valid while others are added, until
// this one is deleted. Ids only count up and are not reused; when they run out the result is null,
// which callers must check.
AIGroup* MORAK_TacAIModule::create_group(int32_t type) {
    if (next_group_id_ == INT32_MAX) return nullptr;
    auto g = std::make_unique<AIGroup>();
    g->id = next_group_id_++;
    g->group_type = type;
    // The pointer is taken before the move, since g is empty afterwards.
    AIGroup* made = g.get();
    groups_.push_back(std::move(g));
    trace_group(*made, made->action);
    return made;
}

int MORAK_TacAIModule::delete_group(int32_t id) {
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i]->id == id) {
            // The trace has to come before the erase, which destroys the group. An action of -1
            // marks the deletion.
            trace_group(*groups_[i], -1);
            groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(i));
            return 1;
        }
    return 0;
}

void MORAK_TacAIModule::remove_unit_from_group(int32_t unit_id) {
    AIGroup* g = group_of_unit(unit_id);
    if (!g) return;
    g->remove_unit(unit_id);
    // The last unit to leave takes the group with it, so a pointer to the group must not be used
    // after this call without looking it up again.
    if (g->unit_count == 0) delete_group(g->id);
}

const AIGroup* MORAK_TacAIModule::selected_group() const {
    for (const auto& g : groups_)
        if (g->group_flags & AIGroup::flag_selected) return g.get();
    return nullptr;
}

void MORAK_TacAIModule::trace_group(const AIGroup& g, int32_t action) const {
    // The action is passed separately from the group so that delete_group() can report -1 in place
    // of the group's own action.
    if (player_ai_) player_ai_->trace("group %d %d %d %d", g.id, g.group_type, action, g.unit_count);
}

int32_t MORAK_TacAIModule::group_unit_count(int32_t type) const {
    int32_t n = 0;
    for (const auto& g : groups_)
        if (g->group_type == type) n += g->unit_count;
    return n;
}

// ---- units and categories

namespace {
bool is_soldier_class(int c) {
    return (c >= 32 && c <= 36) || c == 44 || c == 47 || (c >= 49 && c <= 57);
}
} // namespace

// Files a unit by its object class, and the first match wins: civilians, soldiers and land traders
// come before the boat ability bit, and air classes after it. Adding the same unit twice changes
// nothing in the lists, and classes not named here are ignored.
void MORAK_TacAIModule::add_unit(VOK_Static_Object* o) {
    if (!o || !o->master || o->id == -1) return;
    const int c = o->master->object_class;
    const int32_t id = o->id;
    if (c == 58) {
        civilians_.add_unique(id);
    } else if (is_soldier_class(c)) {
        soldiers_.add_unique(id);
    } else if (c == 45) {
        land_traders_.add_unique(id);
    } else if (o->master->abilities & 2) {
        // Every boat goes into the general list and into at most one of the special ones, as their
        // classes do not overlap. remove_unit() relies on that.
        boats_.add_unique(id);
        if (c == 12) trade_boats_.add_unique(id);
        if (c == 17) transport_boats_.add_unique(id);
        if (c == 11 || c == 13 || c == 15 || c == 16 || (c >= 37 && c <= 40)) war_boats_.add_unique(id);
        if (c == 14) fishing_boats_.add_unique(id);
    } else if (c == 43) {
        // An air unit is filed twice: in the general list and in one of the attack, explore or
        // transport lists.
        air_units_.add_unique(id);
        air_attack_units_.add_unique(id);
    } else if (c == 48 || c == 62 || c == 63 || c == 64) {
        air_units_.add_unique(id);
        air_explore_units_.add_unique(id);
    } else if (c == 59) {
        air_units_.add_unique(id);
        air_transports_.add_unique(id);
    } else if (c == 18 && get_strategic_number(sn_gather_idle_soldiers_at_center) <= 0) {
        // Buildings are not listed but may move the gather point, provided the map centre setting
        // is off, as update() would otherwise overwrite it. Home is the first owned unit of type
        // 109.
        const VOK_Static_Object* home = nullptr;
        if (player_ai_)
            for (int32_t u : player_ai_->owned_units()) {
                const VOK_Static_Object* h = object(u);
                if (h && h->master && h->master->id == 109) {
                    home = h;
                    break;
                }
            }
        const int type = o->master->id;
        bool take = false;
        // Type 109 sets the point when it is the home or when there is none yet. The other listed
        // types set it only within the town size of an existing home, and the latest one added
        // wins.
        if (type == 109)
            take = !home || home == o;
        else if (type == 87 || type == 12 || type == 82 || type == 104 || type == 49 || type == 101)
            take =
                home && o->distance_to(home) < static_cast<float>(get_strategic_number(sn_maximum_town_size));
        // The order is x, z, y: entry 1 takes z, which matches the use of entries 0 and 2 in
        // update().
        if (take) gather_point_[0] = o->x, gather_point_[1] = o->z, gather_point_[2] = o->y;
    }
}

// Takes the unit out of its lists and its group, and deletes the group if that empties it. Entries
// in explorers_ are not touched directly here.
void MORAK_TacAIModule::remove_unit(int32_t id) {
    forget_civilian(id);
    // The chain stops at the first list that held the id, which is enough because add_unit() files
    // a unit under a single kind.
    if (civilians_.remove_value(id) || soldiers_.remove_value(id) || land_traders_.remove_value(id)) {
        remove_unit_from_group(id);
        return;
    }
    if (boats_.remove_value(id)) {
        // Stops at the first special list that held the boat; the transport list is tried only
        // when the other three did not.
        if (!war_boats_.remove_value(id) && !fishing_boats_.remove_value(id) &&
            !trade_boats_.remove_value(id))
            transport_boats_.remove_value(id);
        remove_unit_from_group(id);
        return;
    }
    if (air_units_.remove_value(id)) {
        if (!air_explore_units_.remove_value(id) && !air_attack_units_.remove_value(id))
            air_transports_.remove_value(id);
    }
    // Reached by air units and by ids found in no list, so that a unit unknown to the lists still
    // leaves its group.
    remove_unit_from_group(id);
}

const MORAK_Gatherer_Entry& MORAK_TacAIModule::gatherer(int n) const {
    // The shared empty entry lets an index out of range return a valid reference.
    static const MORAK_Gatherer_Entry none;
    return n >= 0 && n < gatherer_capacity ? gatherers_[n] : none;
}

int MORAK_TacAIModule::add_gatherer(int32_t unit_id, int resource) {
    // A full table refuses the gatherer and returns 0, so callers must not assume that it was
    // added.
    if (unit_id == -1 || gatherer_count_ >= gatherer_capacity) return 0;
    MORAK_Gatherer_Entry& e = gatherers_[gatherer_count_++];
    e = MORAK_Gatherer_Entry();
    e.unit_id = unit_id;
    // A resource outside 0 to 3 is stored as -1 and not counted, which keeps it from indexing
    // gatherers_by_resource_ later.
    e.resource = resource >= 0 && resource <= 3 ? resource : -1;
    e.gathered = 0;
    if (e.resource >= 0 && gatherers_by_resource_[e.resource] < INT32_MAX)
        ++gatherers_by_resource_[e.resource];
    return 1;
}

void MORAK_TacAIModule::detask_unit(int32_t id) {
    if (id == -1) return;
    // Leaves the explorer list whether or not the object can still be found. The group is not
    // touched here; release() does that.
    explorers_.remove_value(id);
    VOK_Static_Object* o = object(id);
    const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
    // The resource count is lowered only in these two activities, and it has to happen before
    // free_gatherer(), while the entry can still tell which resource it was.
    if (ai && (ai->get_activity() == 609 || ai->get_activity() == 613))
        for (int i = 0; i < gatherer_count_; ++i)
            if (gatherers_[i].unit_id == id) {
                // Only a real resource has a count to lower.
                const int r = gatherers_[i].resource;
                if (r >= 0 && r <= 3 && gatherers_by_resource_[r] > 0) --gatherers_by_resource_[r];
                break;
            }
    free_gatherer(id);
    // A building takes no stop: it would cancel its queue.
    if (o && o->master &&
        ((o->master->object_class >= 6 && o->master->object_class <= 10) || o->master->object_class == 18))
        return;
    // An id whose object cannot be found still gets this stop, and send_stop() notes it as tasked
    // as well.
    send_stop(&id, 1);
}

void MORAK_TacAIModule::choose_target_players() {
    int a = -1, b = -1;
    if (player_ai_) {
        a = player_ai_->diplomacy.choose_target(numbers_[124], numbers_[128],
                                                numbers_[sn_attack_winning_player],
                                                numbers_[sn_attack_winning_player_factor]);
        b = player_ai_->diplomacy.most_liked_player(numbers_[124], numbers_[128]);
    }
    // The list always gets one entry, which is -1 when there is no target, so readers must test
    // the value and not just the count.
    target_players_.clear();
    target_players_.add(a);
    friendly_players_.clear();
    const int own = player_number();
    friendly_players_.add(own);
    // The own player comes first in the list. The most liked player follows only if it is a valid
    // player and neither the target nor the own one.
    if (b != a && b != own && b != -1) friendly_players_.add(b);
}

// Sends an idle unit to the nearest free point around a rectangle, expecting x0 <= x1 and y0 <=
// y1. Returns 0 if the unit is busy (activity not -1), cannot move or finds no place to stand.
int MORAK_TacAIModule::move_unit_beside_area(int32_t unit_id, float x0, float y0, float x1, float y1) {
    VOK_Static_Object* o = object(unit_id);
    const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
    auto* mover = dynamic_cast<VOK_Moving_Object*>(o);
    if (!ai || ai->get_activity() != -1 || !mover) return 0;
    const float mx = (x0 + x1) / 2.0f, my = (y0 + y1) / 2.0f;
    // The four corners and the middles of the four sides, each 2 outside the area. For 10,10 to
    // 14,14 these include 8,8 and 16,16 as corners and 12,8 as the middle of a side.
    const float points[8][2] = {{x0 - 2.0f, y0 - 2.0f}, {mx, y0 - 2.0f},        {x1 + 2.0f, y0 - 2.0f},
                                {x1 + 2.0f, my},        {x1 + 2.0f, y1 + 2.0f}, {mx, y1 + 2.0f},
                                {x0 - 2.0f, y1 + 2.0f}, {x0 - 2.0f, my}};
    int best = -1;
    float best_d = 0.0f;
    for (int i = 0; i < 8; ++i) {
        if (!mover->can_stand_at(points[i][0], points[i][1])) continue;
        const float d = o->distance_to_point(points[i][0], points[i][1]);
        // The test for best below 0 accepts the first usable point whatever its distance. On a tie
        // the earlier point stays.
        if (best < 0 || d < best_d) best = i, best_d = d;
    }
    if (best < 0) return 0;
    // The plain move order (immediate, range 1, top priority); the unit is not counted as tasked.
    return order_move(unit_id, points[best][0], points[best][1], 1.0f, 100);
}

int MORAK_TacAIModule::allies_hold_ruin() const {
    const VOK_Game_World* w = world();
    const VOK_Player* me = player();
    if (!w || !me) return 0;
    // Player 0 is left out of the count; the loop starts at 1.
    for (int n = 1; n < w->player_count(); ++n) {
        const VOK_Player* p = w->get_player(n);
        // An ally must have stance 0 in both directions; a one-sided alliance does not count. The
        // own player is let through without a stance test.
        if (!p || (p != me && (me->get_diplomacy_stance(n) != 0 || p->get_diplomacy_stance(me->number) != 0)))
            continue;
        if (p->attributes.size() > 14 && p->attributes[14] > 0.0f) return 1;
    }
    return 0;
}

int MORAK_TacAIModule::allies_hold_all_relics() const {
    const auto* w = dynamic_cast<const MORAK_World*>(world());
    const VOK_Player* me = player();
    // With no kaldrite in the world the sum of 0 would match the count of 0, so that case is
    // answered with 0 beforehand.
    if (!w || !me || w->kaldrite_count == 0) return 0;
    int64_t sum = 0;
    for (int n = 1; n < w->player_count(); ++n) {
        const VOK_Player* p = w->get_player(n);
        if (!p || (p != me && (me->get_diplomacy_stance(n) != 0 || p->get_diplomacy_stance(me->number) != 0)))
            continue;
        if (p->attributes.size() > 7) sum += vok_trunc(p->attributes[7]);
    }
    // Own and allied holdings are added up and must equal the world's count: with 3 in the world,
    // 2 of one's own and 1 held by an ally give 1.
    return sum == w->kaldrite_count ? 1 : 0;
}

// ---- the computer player's other calls

void MORAK_TacAIModule::note_call(const char* what, const char* format, ...) const {
    // Returns before va_start, so that each start has its va_end. The arguments travel on as a
    // va_list, so the format must match them.
    if (!player_ai_) return;
    va_list list;
    va_start(list, format);
    player_ai_->record_call("tactical", what, format, list);
    va_end(list);
}

int MORAK_TacAIModule::test_object(VOK_Static_Object* object) {
    // The call is only recorded; the answer is 0 for every object.
    note_call("test_object", "%d", object ? object->id : -1);
    return 0;
}

// key_1 is matched against the unit id and key_2 against the resource. The first entry for the
// unit decides: if it gathers another resource, nothing is added and the result is 0.
int MORAK_TacAIModule::add_to_counter(int key_1, int key_2, int amount) {
    for (int i = 0; i < gatherer_count_; ++i) {
        MORAK_Gatherer_Entry& e = gatherers_[i];
        if (e.unit_id != key_1) continue;
        if (e.resource != key_2) return 0;
        e.gathered = saturating_add(e.gathered, amount);
        return 1;
    }
    return 0;
}

AIGroup* MORAK_TacAIModule::group_of(VOK_Static_Object* o) {
    return o ? group_of_unit(o->id) : nullptr;
}

void MORAK_TacAIModule::retask_group(AIGroup* group) {
    // Gives the group its current action again, but only if it is one of this module's own. Its id
    // is read for that check, so the pointer must be to a group that still exists.
    if (group && find_group(group->id) == group) group->task(*this, group->action, 0);
}

void MORAK_TacAIModule::retarget(VOK_Static_Object* o) {
    note_call("retarget", "%d", o ? o->id : -1);
    // The unit is sent exploring; no new target is picked here.
    if (o) send_explorer(o->id);
}

void MORAK_TacAIModule::release(VOK_Static_Object* o) {
    note_call("release", "%d", o ? o->id : -1);
    if (!o) return;
    // The unit leaves the explorers and its group but stays in the class lists, so later phases
    // can still use it. lost_unit() goes further and removes it from those lists too.
    explorers_.remove_value(o->id);
    remove_unit_from_group(o->id);
}

void MORAK_TacAIModule::lost_unit(VOK_Static_Object* o) {
    note_call("lost_unit", "%d", o ? o->id : -1);
    if (o) remove_unit(o->id);
}
