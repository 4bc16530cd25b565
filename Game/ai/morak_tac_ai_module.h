#pragma once
// The tactical module of a computer player: it turns the plans of the rule scripts and the other
// modules into orders for single units. It keeps the player's units sorted into category lists, a
// table of civilian gatherers, the groups (AIGroup), the 242 strategic numbers, positions, timers and
// flags. Its work is split into 24 phases run one after another under the world's computer-player
// budget: a cycle may spread over several world updates, and phase 23 passes the turn to the next
// computer player. Everything it decides leaves as ordinary commands, from the host only; what it
// draws comes from the world's random generator inside the player's host-only brackets.
//
// Saved block (save / load), little-endian 32-bit values; an id list is its count and ids:
//   civilians, explorers; gatherer_count, wanted_gatherers; 125 gatherer entries of six values;
//   soldiers, spare list 1, boats, war boats, fishing boats, trade boats, transport boats, spare list
//   3, land traders, air units, spare list 2, air explore units, air attack units, air transports;
//   the count 242 and the strategic numbers; target players, friendly players, candidates, units
//   tasked this update; gatherers by resource, wanted by resource, resource order, 8 spares;
//   next_group_id, group_count; each group (AIGroup's stored form); 4 spares, last scaling time, 2
//   spares; attack delay passed, phase; the two type-276 build flags; resume ids 0..2; 2 spares, last
//   build time, 3 spares; a spare, coop attack time; 12 spares; 9 hit counters; enemy near home;
//   gather point (3 floats); town defence state, index, count, last gather-defence time, last
//   attack purge time.
// load refuses (the module left as constructed) counts beyond the bytes left, more than 125
// gatherers or a gatherer with a resource outside -1..3, more than 242 strategic numbers, a group
// with more than 40 members or 20 extra targets, two groups of one id, a phase outside 0..23, flags
// outside 0/1 and floats that are not finite; next_group_id is raised above every loaded group id.
#include "Engine/ai/growable_array.h"
#include "Engine/ai/tac_ai_module.h"
#include "Game/ai/morak_ai_group.h"
#include "Game/ai/morak_inf_ai_module.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class MORAK_PlayerAI;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;
class VOK_Player;
class VOK_Static_Object;
struct VOK_Build_List_Item;

// Strategic numbers the computer player's modules read by name.
enum MORAK_Tac_Number : int {
    sn_percent_civilian_explorers = 0,
    sn_cap_civilian_explorers = 3,
    sn_cap_civilian_builders = 4,
    sn_cap_civilian_gatherers = 5,
    sn_total_number_explorers = 18,
    sn_percent_exploration_required = 32,
    sn_minimum_civilian_explorers = 35,
    sn_number_enemy_objects_required = 145,
    sn_percent_half_exploration = 179,
    sn_initial_exploration_required = 167,
    sn_minimum_attack_group_size = 16,
    sn_enemy_sighted_response_distance = 20,
    sn_zero_priority_distance = 34,
    sn_kaldrite_return_distance = 23,
    sn_maximum_attack_group_size = 26,
    sn_attack_group_gather_spacing = 41,
    sn_minimum_town_size = 73,
    sn_maximum_town_size = 74,
    sn_camp_max_distance = 86,
    sn_mill_max_distance = 87,
    sn_minimum_water_body_for_dock = 112,
    sn_random_placement_factor = 168,
    sn_scale_minimum_attack_group_size = 93,
    sn_scale_maximum_attack_group_size = 94,
    sn_scaling_frequency = 99,
    sn_initial_attack_delay = 104,
    sn_initial_attack_delay_type = 134,
    sn_attack_winning_player = 188,
    sn_attack_winning_player_factor = 195,
    sn_do_not_scale_for_difficulty_level = 229,
    sn_gather_defense_units = 232,
    sn_gather_idle_soldiers_at_center = 239,
};

struct MORAK_Gatherer_Entry {
    int32_t unit_id = -1;  // -1: a free entry
    int32_t resource = -1; // 0 food, 1 carbon, 2 metal, 3 nova; -1 none
    int32_t gather_quota = -1;
    int32_t gathered = -1;
    int32_t work_target = -1;
    // The world time of the last review; only stored, and world time (not the process clock) so
    // that a saved game holds the same bytes however the game got there. 0: none.
    int32_t check_time = 0;
};

// The steps of the responses' and runners' work that the phases call and that are not built yet:
// each counts its calls, so that tests see which phases ran.
enum MORAK_Tac_Step : int {
    step_setup_land_groups,
    step_setup_air_groups,
    step_evaluate_civilians,
    step_task_civilians,
    step_setup_boat_groups,
    step_fill_boat_groups,
    step_task_boat_groups,
    step_fill_land_groups,
    step_start_groups,
    step_follow_groups,
    step_fill_air_groups,
    step_start_air_groups,
    step_follow_air_groups,
    step_town_defence,
    step_transports,
    step_help_build,
    step_repair,
    step_new_build,
    step_pending_placement,
    step_civilian_upkeep,
    step_support_groups,
    step_gather_defence,
    step_notification,
    step_explore_order,
    step_attack_order,
    step_count
};

// One attack-or-move order: to the point, or at the target when there is one, after the waypoints
// (x, y pairs), each sent as its own waypoint command.
struct MORAK_Order_Record {
    int32_t unit = -1;
    int32_t x = 0, y = 0;
    int32_t target = -1;
    int32_t target_owner = -1;
    const float* waypoints = nullptr;
    int waypoint_count = 0;
    int32_t spare = 0;
    int32_t keep_action = 0; // 1: a unit whose action already has a target keeps it
    int32_t priority = 100;
};

class MORAK_TacAIModule : public VOK_TacAIModule {
  public:
    static constexpr int strategic_numbers = 242;
    static constexpr int gatherer_capacity = 125;
    static constexpr int old_gatherer_capacity = 100;
    static constexpr int phase_count = 24;
    // Saved id lists and groups beyond these are refused: play never makes them.
    static constexpr int32_t max_saved_ids = 1 << 16;
    static constexpr int32_t max_saved_groups = 1 << 12;

    explicit MORAK_TacAIModule(MORAK_PlayerAI* ai = nullptr);
    ~MORAK_TacAIModule() override;
    MORAK_TacAIModule(const MORAK_TacAIModule&) = delete;
    MORAK_TacAIModule& operator=(const MORAK_TacAIModule&) = delete;
    void set_player_ai(MORAK_PlayerAI* ai) { player_ai_ = ai; }
    MORAK_PlayerAI* player_ai() const { return player_ai_; }

    // ---- the cycle
    // The module's share of a computer player update (scaling, gather point, counters, attack delay,
    // target players, phases); always 1.
    int update();
    // Runs phases while the world's budget lasts; always 1.
    int run_phases();
    // Every computer player update: the purge of attacked objects and every group's update.
    void update_groups();
    void purge_attacked_objects(uint32_t world_time);
    int32_t phase() const { return phase_; }
    const char* phase_name() const;
    int32_t last_phase_ms() const { return last_phase_ms_; }
    int32_t average_phase_ms() const { return average_phase_ms_; }
    int32_t resume_id(int n) const { return n >= 0 && n < 5 ? resume_ids_[n] : -1; }
    int32_t step_calls(MORAK_Tac_Step s) const { return s >= 0 && s < step_count ? step_calls_[s] : 0; }
    static const char* step_name(MORAK_Tac_Step s);
    // The pending flag of the placement in progress (phase 18).
    int placement_pending = 0;

    // ---- civilians
    // Phase 2: how many civilians explore and how many gather (both held to 0..civilians).
    void evaluate_civilians();
    // The purge of phase 19: ids of gone, dying or AI-less units leave civilians, soldiers, boats and
    // air units through remove_unit.
    void purge_lost_units();

    // ---- strategic numbers
    // The stored value; -1 outside 0..241.
    int get_strategic_number(int n) const;
    // Stores the value with the difficulty adjustment, limits and side effects; 1 when n is 0..241.
    int set_strategic_number(int n, int32_t value);
    void scale_attack_group_sizes();
    void grant_start_resources();
    void note_attack_delay_event(int event);
    int32_t attack_delay_passed() const { return attack_delay_passed_; }

    // ---- units and categories
    void add_unit(VOK_Static_Object* object);
    void remove_unit(int32_t id);
    void detask_unit(int32_t id);
    void choose_target_players();
    int move_unit_beside_area(int32_t unit_id, float x0, float y0, float x1, float y1);
    int32_t civilian_count() const { return civilians_.count(); }
    int32_t explorer_count() const { return explorers_.count(); }
    int32_t gatherer_count() const { return gatherer_count_; }
    int32_t wanted_explorers() const { return wanted_explorers_; }
    int32_t wanted_gatherers() const { return wanted_gatherers_; }
    int32_t soldier_count() const { return soldiers_.count(); }
    int32_t air_unit_count() const { return air_units_.count(); }
    int32_t air_combat_count() const { return air_explore_units_.count() + air_attack_units_.count(); }
    int32_t war_boat_count() const { return war_boats_.count(); }
    int32_t land_explorer_count() const { return group_unit_count(group_land_explore); }
    // The members of all groups of the type; the attack groups' counts that the rule facts read.
    int32_t group_unit_count(int32_t type) const;
    int32_t land_attack_unit_count() const { return group_unit_count(group_land_attack); }
    int32_t air_attack_unit_count() const { return group_unit_count(group_air_attack); }
    int32_t boat_attack_unit_count() const { return group_unit_count(group_boat_attack); }
    int32_t gatherers_by_resource(int r) const { return r >= 0 && r < 4 ? gatherers_by_resource_[r] : 0; }
    int32_t enemy_near_home() const { return enemy_near_home_; }
    int allies_hold_ruin() const;
    int allies_hold_all_relics() const;
    const float* gather_point() const { return gather_point_; }
    const VOK_Growable_Array& target_players() const { return target_players_; }
    const VOK_Growable_Array& friendly_players() const { return friendly_players_; }
    // The category lists by name, for tests and the status log.
    const VOK_Growable_Array& civilians() const { return civilians_; }
    const VOK_Growable_Array& explorers() const { return explorers_; }
    const VOK_Growable_Array& soldiers() const { return soldiers_; }
    const VOK_Growable_Array& boats() const { return boats_; }
    const VOK_Growable_Array& war_boats() const { return war_boats_; }
    const VOK_Growable_Array& fishing_boats() const { return fishing_boats_; }
    const VOK_Growable_Array& trade_boats() const { return trade_boats_; }
    const VOK_Growable_Array& transport_boats() const { return transport_boats_; }
    const VOK_Growable_Array& land_traders() const { return land_traders_; }
    const VOK_Growable_Array& air_units() const { return air_units_; }
    const VOK_Growable_Array& air_explore_units() const { return air_explore_units_; }
    const VOK_Growable_Array& air_attack_units() const { return air_attack_units_; }
    const VOK_Growable_Array& air_transports() const { return air_transports_; }
    const MORAK_Gatherer_Entry& gatherer(int n) const;
    // Gives the civilian a gatherer entry for the resource (the packed table's next free entry);
    // 0 when the table is full or the id is -1.
    int add_gatherer(int32_t unit_id, int resource);
    // Frees the unit's gatherer entry, keeping the table packed; 1 when it had one.
    int free_gatherer(int32_t unit_id);
    // Takes the civilian into or out of the explorer list.
    void add_explorer(int32_t unit_id) { explorers_.add_unique(unit_id); }

    // ---- groups (ring order)
    int32_t group_count() const { return static_cast<int32_t>(groups_.size()); }
    int32_t next_group_id() const { return next_group_id_; }
    AIGroup* group_at(int n) const;
    AIGroup* find_group(int32_t id) const;
    // The group holding the unit; null when none.
    AIGroup* group_of_unit(int32_t unit_id) const;
    // A new group of the type with the next id, appended to the ring.
    AIGroup* create_group(int32_t type);
    // 1 when the group of the id was deleted.
    int delete_group(int32_t id);
    // Takes the unit out of its group; a group left empty is deleted.
    void remove_unit_from_group(int32_t unit_id);
    // The status line's group: the first with a selected member.
    const AIGroup* selected_group() const;
    // Traces a group's creation, a change of its action and its deletion (action -1) as
    // "group ID TYPE ACTION UNITS" lines of the computer player's trace.
    void trace_group(const AIGroup& g, int32_t action) const;

    // ---- the computer player's other calls
    void attack_now();
    void receive_shared_attack(int sender, int v1, int v2, int v3);
    int handle_notification(int32_t id, int32_t second_id, int code, int c, int d, int e);
    int test_object(VOK_Static_Object* object);
    // The gatherer entry of unit key_1: when its resource is key_2 its gathered amount grows by the
    // amount (saturating). 1 when it did.
    int add_to_counter(int key_1, int key_2, int amount);
    AIGroup* group_of(VOK_Static_Object* object);
    void retask_group(AIGroup* group);
    void retarget(VOK_Static_Object* object);
    void release(VOK_Static_Object* object);
    void lost_unit(VOK_Static_Object* object);

    // ---- the outside world
    VOK_Game_World* world() const;
    VOK_Player* player() const;
    int player_number() const;
    uint32_t world_time() const;
    VOK_Static_Object* object(int32_t id) const;
    // The member-free test: a unit with no activity or an idle one.
    int is_unit_free(int32_t id) const;
    // Commands for the player's units (id lists; nothing for an empty list).
    void send_stop(const int32_t* ids, int count);
    void send_task(const int32_t* ids, int count, int32_t target_id, float x, float y);
    void send_group_waypoints(const int32_t* ids, int count, const uint8_t* xs, const uint8_t* ys,
                              int points);
    void send_order(int32_t unit, int16_t code, int32_t target, float x, float y, float z, float range);
    void send_attack(int32_t unit, const VOK_Static_Object* enemy);
    // The explore order of one civilian or soldier (counted until the gatherers' work lands).
    void send_explorer(int32_t unit);

    // ---- stored form
    void save(VOK_Data_Out& out) const;
    // gatherer_entries: 125, or 100 for the short table of the oldest blocks.
    bool load(VOK_Data_In& in, int gatherer_entries = gatherer_capacity);
    // The block of saved games that held the least module (242 numbers, 125 x 3 counters): the
    // numbers are kept, the rest of the module starts fresh.
    bool load_least_block(VOK_Data_In& in);
    // The building-site search in progress and, when it painted the world's grid last, that grid:
    // saved after the computer player's tail from sub-version 2.5. A load puts the grid back into the
    // world; a block without the state starts no search.
    void save_search_state(VOK_Data_Out& out) const;
    bool load_search_state(VOK_Data_In& in);
    // The answers to attacks in progress: the objects answered since the player's last update (one
    // answer each until the next) and the objects under attack that keep the town's alarm. Saved
    // after the search state from sub-version 2.6; a block without them starts both empty.
    void save_answer_state(VOK_Data_Out& out) const;
    bool load_answer_state(VOK_Data_In& in);
    // The attack-target searches: the walk positions of the two air-group phases; each group's search
    // (group id, flags, where its path tests resume, its extra targets, and whether the world's
    // candidate table holds it); then 1 and that table when it holds one of them, else 0. Saved after
    // the answers from sub-version 2.7; a block without them starts every search again.
    void save_target_searches(VOK_Data_Out& out) const;
    bool load_target_searches(VOK_Data_In& in);
    const std::map<int32_t, MORAK_Target_Group>& target_searches() const { return target_searches_; }
    // The group's target search (made empty on first use).
    MORAK_Target_Group& target_search(int32_t group_id) { return target_searches_[group_id]; }

    // The figures of the status line 6 (kept by the strategy's passes).
    int32_t doctrine = 0, loop_ms = 0, rules_evaluated = 0, rules_fired = 0;

    // ---- unit orders: every order, stop, task and build of the module's steps goes through these; the
    // ordering ones record the unit in the units tasked this update.
    // min(99, sn-zero-priority-distance / distance) truncated; 99 for a distance of 0 or less, 0 for a
    // negative strategic number.
    int order_priority_for_distance(float distance) const;
    int stop_unit(int32_t unit);
    int order_move(int32_t unit, float x, float y, float range, int priority);
    int order_724(int32_t unit, int32_t target, float x, float y, float z, float range, int priority);
    int order_task_target(int32_t unit, int32_t target, float x, float y);
    int order_attack_or_move(const MORAK_Order_Record& r);
    int order_enter_and_use(int32_t unit, int32_t target);
    int order_714(int32_t unit, float x, float y);
    int unit_has_activity(int32_t unit, int activity) const;
    void record_tasked(int32_t unit) { tasked_this_update_.add_unique(unit); }
    int is_tasked(int32_t unit) const { return tasked_this_update_.contains(unit) ? 1 : 0; }
    // The unit's distance from its edge to the point; -1 when the unit is gone.
    float edge_distance_to(int32_t unit, float x, float y) const;
    // The units sent to enter and use a target, each pair once.
    std::vector<std::pair<int32_t, int32_t>> unit_target_pairs;

    // ---- group formation and filling
    // A new group of the type appended to the ring: numbered (1) takes next_group_id, which grows;
    // unnumbered (0) keeps the id -1 for its maker to set (a restored group). Null when no id is left.
    AIGroup* create_group(int32_t type, int numbered);
    // Deletes every group of the type (-1: every group); 1.
    int delete_groups_of_type(int32_t type);
    // The first group in ring order whose id, type, action and target id equal the values; -1 matches
    // anything; null when none.
    AIGroup* find_group(int32_t id, int32_t type, int32_t action, int32_t target_id) const;
    // The matching group (type and action, -1 any) whose gather position is nearest the point in whole
    // tiles, below max_distance unless that is -1, in the zone unless that is -1; transports that carry
    // a group are passed over. Null when none.
    AIGroup* find_nearest_group(int32_t type, int32_t action, int32_t max_distance, float x, float y,
                                int32_t zone);
    // The nearest full, assembled and all-idle group with members, of the type (-1 any), below
    // max_distance tiles unless that is -1.
    AIGroup* find_ready_group_near(int32_t type, int32_t max_distance, float x, float y);
    int is_unit_grouped(int32_t unit_id) const { return group_of_unit(unit_id) ? 1 : 0; }
    // Fill candidates with the land soldiers (air units) that may join a group; their number.
    int32_t collect_ungrouped_soldiers();
    int32_t collect_ungrouped_air_units();
    // The explore groups' filter: the unit exists, its type is not kept from computer groups and it
    // can move at 0.81 tiles a second or more (a frozen unit cannot move at all).
    int unit_fits_group(int32_t unit_id) const;
    // Phases 0, 1 and 4 (how many groups of each kind) and 7, 10 and 5 (giving them their units).
    void setup_land_groups();
    void setup_air_groups();
    void setup_boat_groups();
    void fill_land_groups();
    void fill_air_groups();
    void fill_boat_groups();
    const VOK_Growable_Array& candidates() const { return candidates_; }
    // Helpers of the above: candidates = the ungrouped ids of the list; one group of the type for each
    // such unit (wanted size, unit, gather position at the unit); a wanted count of groups from units
    // and a size (sizes below 1 count as 1, counts below 0 as 0); the number of subgroups the world's
    // unit-group builder made of candidates (0 without a world).
    int32_t collect_ungrouped(const VOK_Growable_Array& list);
    void make_single_unit_groups(const VOK_Growable_Array& list, int32_t type, int32_t wanted_size);
    static int32_t wanted_group_count(int64_t units, int32_t size, int32_t most);
    int32_t build_subgroups(int32_t wanted, int filter_flag);
    // ---- group runners and transport of groups
    // Phase 6: starts the fishing, trade and transport boat groups, then follows their actions.
    void task_boat_groups();
    // Phase 8: starts the land, boat, Monk and trade groups that are ready; resumable.
    void task_land_groups(uint32_t t0, uint32_t budget);
    // Phase 9: follows the running actions of those groups; resumable.
    void run_land_groups(uint32_t t0, uint32_t budget);
    // Phases 11 and 12: the same for the air groups.
    void task_air_groups(uint32_t t0, uint32_t budget);
    void run_air_groups(uint32_t t0, uint32_t budget);
    // Phase 20: a fetcher group (a class-50 soldier and escorts) for a kaldrite, then a carrier group.
    void form_support_groups();
    void form_relic_groups();
    // Per-group steps of the running phases.
    void start_group_attack(AIGroup* group, uint32_t t0);
    void continue_attack(AIGroup* group);
    void run_monk_group(AIGroup* group, uint32_t t0);
    void run_trade_group(AIGroup* group);
    void get_relic(AIGroup* group);
    void return_relic(AIGroup* group);
    // Boarding and carrying a passenger group (actions 11, 13, 14); a and b are unit activities that
    // count as ready to board besides none.
    void wait_for_transport(AIGroup* group, int32_t a, int32_t b);
    void enter_transport(AIGroup* group);
    // Whether boarding has stalled: neither the carrier nor any member of the group outside it has
    // moved for a minute of world time.
    bool boarding_stalled(const AIGroup& group, const VOK_Static_Object* carrier);
    void ride_transport(AIGroup* group);
    // Phase 14: civilians carried to gathering work and building sites, then the forward builders.
    void update_gatherer_transport();
    void update_builder_transport();
    void update_forward_builders();
    // The first idle, then waiting AirTransport, then BoatTransport group not claimed by passengers.
    AIGroup* find_transport(int x, int y);
    // The path answers of the runners' reach tests (null: the engine's path finders).
    void set_runner_paths(MORAK_Target_Paths* paths) { runner_paths_ = paths; }
    // The information module's answers: the kaldrite the unit should fetch / the market it should trade
    // with; null none.
    const MORAK_Seen_Record* find_kaldrite_to_fetch(int32_t unit);
    const MORAK_Seen_Record* find_trade_market(int32_t unit);
    // A group's action change, traced when it differs.
    void set_group_action(AIGroup& g, int32_t action);
    // ---- notifications, attack response, attack sharing and town defence
    // Adds qualifying units to candidates (an idle unit; with count_attackers one attacking a gone
    // target or a building; else by its order priority q against the limit: sign < 0 q < limit, 0
    // q == limit, > 0 q > limit). The number that qualified, listed before or not.
    int collect_soldier_candidates(int limit, int sign, int clear, int count_attackers);
    int collect_air_candidates(int limit, int sign, int clear, int count_attackers);
    // Always starts candidates afresh: war boats, then the soldiers of classes 32, 33, 35, 36, 50.
    int collect_boat_candidates(int limit, int sign, int count_attackers);
    // An attacked civilian's defenders fight the attacker when the odds are good, else the civilians
    // flee home or away; the orders sent.
    int defend_attacked_civilian(int32_t civilian, int32_t attacker);
    // Civilians near the attacked object take shelter in the nearest strong building that can shoot
    // the attacker; the civilians sent.
    int garrison_civilians(int32_t attacked, int32_t attacker);
    // The idle units of the list within radius of the object step distance tiles away from it; the
    // orders sent.
    int move_units_away(int32_t object_id, const VOK_Growable_Array& units, float radius, float distance);
    // A transport that could not unload on shallows (terrain 2) unloads where it is and the units
    // around it make room; at most one notice every 3000 ms of world time.
    int handle_unload_notice(int32_t object_id);
    // Tells the allied computer players of an attack by the player near (x, y), at most once per
    // sn-coop-share-attacking-interval seconds.
    void share_attack_with_allies(int attacking_player, float x, float y);
    // Phase 21: idle soldiers, air units and war boats move to the gather point once a minute.
    void gather_defence_units();
    // Phase 13: the start of a pass, then the pass itself; run_town_defence answers 1 when the pass
    // is complete, 0 when the budget ran out (it goes on from the saved state and index).
    void prepare_town_defence();
    int run_town_defence(uint32_t t0, uint32_t budget);
    // The whole phase: a new pass prepared when none runs, then run; 1 when the pass completed, 0
    // when it holds the phase. Traces "defend N" for a run that gave orders.
    int town_defence_phase(uint32_t t0, uint32_t budget);
    // 1 when the unit has or got the town's most important enemy building as its target.
    int retarget_against_town_enemy(int32_t unit);
    // The importance of an enemy building type in the town; -1 for types not listed.
    static int32_t town_target_priority(int32_t master_type);
    // The player's main building (the first own object of master type 109); null when none.
    VOK_Static_Object* main_building() const;
    int32_t hit_counter(int player) const { return player >= 0 && player < 9 ? hit_counters_[player] : 0; }
    const VOK_Growable_Array& attacked_objects() const { return attacked_objects_; }
    int32_t town_defence_state() const { return town_defence_state_; }
    int32_t town_defence_index() const { return town_defence_index_; }
    int32_t town_defence_count() const { return town_defence_count_; }
    void set_enemy_near_home(int32_t v) { enemy_near_home_ = v; }
    void set_gather_point(float x, float height, float y) {
        gather_point_[0] = x, gather_point_[1] = height, gather_point_[2] = y;
    }
    // The reach tests of the answers (a route for the unit to within range of the target); null:
    // the unit's own path search. Tests and benchmarks stand in for the map's search here.
    using Reach_Test = int (*)(VOK_Static_Object* unit, const VOK_Static_Object* target, float range);
    void set_reach_test(Reach_Test test) { reach_test_ = test; }
    // What the end of an update forgets: the objects answered and the units tasked in it.
    void forget_update_lists() {
        attackers_this_update_.clear();
        tasked_this_update_.clear();
    }
    // ---- building tasks, trade boats, garrisons and module queries
    // The civilian nearest the point (edge distance, the first on a tie) that is free to build: not
    // tasked this update, with a unit AI, of neither master type 259 nor 214, carrying at most 7, and
    // not attacking, building, entering or repairing; -1 for none.
    int32_t find_nearest_civilian(int x, int y) const;
    // Civilians alive and building (activity 602); k receives those whose target is of class 6.
    int count_builders(int* k) const;
    // Starts a building of the build list: the item (null: the build module's next), at the site
    // (null: the construction module's placement, resumable through the module's placement), built
    // by the builder (-1: the civilian nearest the site). A site nobody can reach is recorded as a
    // failed placement. The site is consumed on every path. 1 when the build command went out.
    int start_new_building(int32_t builder, const VOK_Build_List_Item* item,
                           std::unique_ptr<VOK_Construction_Item> site, uint32_t start_ms);
    // Sends the civilian to help build the unfinished building; a building no civilian can reach is
    // deleted (unless of master type 276 or class 6). 1 when the order went out.
    int send_to_help_build(int32_t civilian, int32_t building);
    // Sends the civilian to repair the building; 1 when the order went out.
    int send_to_repair(int32_t civilian, int32_t building);
    // The build phases: one more builder for an unfinished building, one repairer, a new building
    // of the build list, and the placement left pending by the new-build phase.
    void help_build_phase();
    void repair_phase();
    void new_build_phase(uint32_t start_ms);
    void pending_placement_phase(uint32_t start_ms);
    // The own object of the class (and master type, -1 any) with the highest damage percentage that
    // can be repaired; objects under attack only with the flag. Null when none.
    VOK_Static_Object* find_most_damaged(int object_class, int type, int include_attacked) const;
    // Phase 19: trade boats switched to a resource the player holds enough of; units let out of
    // buildings that no seen enemy is within reach of.
    void update_trade_boats();
    void ungarrison_buildings();
    // The information module's count of known objects of the current target player; 0 for none.
    int count_target_player_objects() const;
    // 1 when some Monk group goes for the object.
    int is_monk_target(int32_t object_id) const;
    // The placement in progress of phase 17/18 (its continuing flag mirrors placement_pending).
    const MORAK_Placement_State& placement() const { return placement_; }
    int32_t last_build_time() const { return last_build_time_; }
    int32_t build_276_started() const { return build_276_started_; }
    void set_build_276_placed(int32_t v) { build_276_placed_ = v ? 1 : 0; }
    void set_build_276_started(int32_t v) { build_276_started_ = v ? 1 : 0; }
    // The reach tests of the building tasks (unit, target or -1, x, y) -> 1 reachable; tests and
    // benchmarks set it in place of the path searches. Empty: the world's searches.
    std::function<int(int32_t, int32_t, float, float)> reach_test;
    // ---- gatherers and civilian work
    // Phase 3: balances explorers and gatherers, then gives each civilian from resume_ids[0] on its
    // task until the budget runs out; the number of civilians handled.
    int task_civilians(uint32_t t0, uint32_t budget);
    // The first step of phase 19: idle carriers go to a drop site, attackers of gone targets stop,
    // and the lost units are purged.
    void upkeep_civilians();
    // The trace's "civ" line: civilians, explorers, gatherers, idle civilians, then gatherers and
    // wanted gatherers per resource.
    void trace_economy();
    // The civilian's entry (a new one when it has none, the clock noted when its action has a
    // target); null when the table is full or the id is -1.
    MORAK_Gatherer_Entry* add_gatherer(int32_t unit_id);
    // Frees the civilian's entry; the later entries move down one place (their check times stay with
    // the places) and the vacated last entry is freed. 1 when it had one.
    int remove_gatherer(int32_t unit_id);
    MORAK_Gatherer_Entry* gatherer_entry_of(int32_t unit_id);
    // gatherers_by_resource of the resource; -1 outside 0..3.
    int32_t gatherers_of_resource(int r) const { return r >= 0 && r < 4 ? gatherers_by_resource_[r] : -1; }
    int32_t wanted_of_resource(int r) const { return r >= 0 && r < 4 ? wanted_by_resource_[r] : -1; }
    int32_t resource_order_at(int i) const { return i >= 0 && i < 4 ? resource_order_[i] : -1; }
    // The gathering percentage of the resource: the script's number plus the build list's addition.
    int64_t gather_percentage(int r) const;
    // Recounts the gatherers per resource and recomputes the wanted ones and the resource order.
    void compute_gatherer_distribution();
    // The periodic review of one gatherer: 1 when it was taken care of.
    int review_gatherer(int32_t unit_id, int value = 0);
    // Finds a site of the resource (-1: any, in resource order, skipping the tried ones) and tasks
    // the civilian there; 1 when tasked.
    int task_gatherer(int32_t unit_id, int resource, int fallback, int value = 0, const int* tried = nullptr);
    void send_hunters(int32_t unit_id, int count, int32_t target_id);
    int count_possible_hunters(int32_t target_id) const;
    int can_join_hunt(int entry, int32_t target_id) const;
    // The civilian was lost: it leaves the explorers and the gatherer table.
    void forget_civilian(int32_t unit_id);
    // A free civilian (kind 0 any, 1 no gatherer, 3 no explorer, other neither) or -1; the near form
    // picks by edge distance to (x, y): mode 1 the nearest, 0 the farthest, other the first.
    int32_t find_free_civilian(int kind);
    int32_t find_free_civilian_near(int kind, int x, int y, int mode);
    // A ring point around the main building still unexplored in the civilian's zone (else a
    // remembered enemy to scout); 1 with the point.
    int find_exploration_point(int32_t unit_id, int* out_x, int* out_y);
    // A point of a 10-tile grid in the unit's zone out of the player's sight now, a different one
    // each minute of world time and for each salt; 0 when the player sees every such point.
    int find_sweep_point(VOK_Static_Object* unit, int32_t salt, int* out_x, int* out_y) const;
    // The explore order for a civilian (flag 1 keeps it an explorer): 0 when it cannot take it now,
    // 1 when busy or sent.
    int task_civilian_explorer(int32_t unit_id, int flag);
    int send_explorer(int32_t unit_id, int flag);
    int send_explorer_to(int32_t unit_id, float x, float y);
    int initial_exploration_met() const;
    // The explored share of the map (0 to 1) from the player's visibility map.
    float explored_share() const;
    // Forgets which units were tasked in this update (the end of an update does it too).
    void clear_tasked() { tasked_this_update_.clear(); }
    // The path tests of the site choice; tests and benchmarks stand in for the map's searches.
    int (*site_path_test)(void* context, VOK_Static_Object* unit, VOK_Static_Object* site,
                          int kind) = nullptr;
    void* site_path_context = nullptr;

  private:
    friend class AIGroup;
    void reset();
    void count_step(MORAK_Tac_Step s);
    // Records "tactical.WHAT ARGS" in the computer player's call list: the entry points whose work
    // belongs to the responses, still stand-ins.
    void note_call(const char* what, const char* format = nullptr, ...) const;
    // runs the phase; advance becomes 0 where the phase holds the cycle
    void run_phase(int phase, uint32_t t0, uint32_t budget, int& advance);
    void record_phase_time(uint32_t duration);
    void clamp_to_map(int& x, int& y) const;

    MORAK_PlayerAI* player_ai_ = nullptr;
    VOK_Growable_Array civilians_, explorers_, soldiers_, spare_list_1_, air_units_, spare_list_2_,
        air_explore_units_, air_attack_units_, air_transports_, boats_, war_boats_, fishing_boats_,
        trade_boats_, transport_boats_, spare_list_3_, land_traders_;
    int32_t wanted_explorers_ = 0;
    int32_t numbers_[strategic_numbers];
    MORAK_Gatherer_Entry gatherers_[gatherer_capacity];
    int32_t gatherer_count_ = 0;
    int32_t wanted_gatherers_ = 0;
    std::vector<std::unique_ptr<AIGroup>> groups_;
    int32_t next_group_id_ = 0;
    int32_t spares_a_[4] = {};
    int32_t last_scaling_time_ = 0;
    int32_t spares_b_[2] = {};
    VOK_Growable_Array target_players_, friendly_players_, candidates_, tasked_this_update_;
    int32_t resource_order_[4] = {0, 1, 2, 3};
    int32_t gatherers_by_resource_[4] = {};
    int32_t wanted_by_resource_[4] = {};
    int32_t attack_delay_passed_ = 0;
    int32_t phase_ = 0;
    int32_t spares_c_[8] = {};
    int32_t build_276_started_ = 0;
    int32_t build_276_placed_ = 0;
    int32_t resume_ids_[5] = {-1, -1, -1, -1, -1};
    int32_t spares_d_[2] = {};
    int32_t last_build_time_ = 0;
    int32_t spares_e_[3] = {};
    int32_t spare_before_coop_ = 0;
    int32_t coop_attack_time_ = 0;
    int32_t spares_f_[12] = {};
    int32_t hit_counters_[9] = {};
    int32_t last_phase_ms_ = -1;
    int32_t average_phase_ms_ = -1;
    int32_t phase_ms_samples_ = 0;
    int32_t phase_ms_sum_ = 0;
    VOK_Growable_Array attacked_objects_, attackers_this_update_;
    int32_t enemy_near_home_ = 0;
    float gather_point_[3] = {0.0f, 0.0f, 0.0f};
    int32_t town_defence_state_ = 0;
    int32_t town_defence_index_ = 0;
    int32_t town_defence_count_ = 0;
    int32_t last_gather_defense_time_ = 0;
    int32_t last_attack_purge_time_ = 0;
    int32_t step_calls_[step_count] = {};
    // ---- group runners and transport of groups
    // The target searches of the attack groups, by group id (not saved: an unfinished search starts
    // again after a load).
    std::map<int32_t, MORAK_Target_Group> target_searches_;
    MORAK_Target_Paths* runner_paths_ = nullptr;
    // The group whose target search the last runner step left unfinished (-1 none).
    int32_t searching_group_ = -1;
    int reach_object(VOK_Static_Object* unit, VOK_Static_Object* target, float range);
    int reach_by_transport(VOK_Static_Object* unit, VOK_Static_Object* target, float range);
    // Civilians whose work lies across water join a passenger group of the type (113 gatherers, 114
    // builders), which is then boarded and carried.
    void carry_civilians(int32_t type);
    void release_orphan_transport(AIGroup& x);
    // Walks the ring for a resumable phase on resume_ids[marker]; handle returns 1 when it handled the
    // group (it may delete it).
    template <class Handles, class Handle>
    void walk_groups(int marker, bool following, uint32_t t0, uint32_t budget, Handles handles,
                     Handle handle);
    // ---- notifications, attack response, attack sharing and town defence
    int attack_response(int32_t attacked, int32_t attacker, uint32_t t0);
    int send_defend_order(int32_t unit, int16_t code, int32_t target, float x, float y, float z, float range,
                          int immediate, int priority);
    int attack_target(int32_t unit, const VOK_Static_Object* target, int priority);
    int can_reach_target(VOK_Static_Object* unit, const VOK_Static_Object* target) const;
    int town_defence_list_step(const VOK_Growable_Array& list, uint32_t t0, uint32_t budget,
                               bool skip_grouped);
    int town_defence_group_step(uint32_t t0, uint32_t budget);
    // World times of the last handled notices 519 and 104; not saved.
    uint32_t last_notice_519_time_ = 0, last_notice_104_time_ = 0;
    // Orders given by the town defence in the current phase run (traced).
    int32_t town_defence_orders_ = 0;
    Reach_Test reach_test_ = nullptr;
    // ---- building tasks: the placement in progress and the build-list item it is for
    MORAK_Placement_State placement_;
    int32_t placement_item_ = -1;
    // ---- gatherers and civilian work
    int site_reachable(VOK_Static_Object* unit, VOK_Static_Object* site, int kind);
    int is_carrying(const VOK_Static_Object* o) const;
};
