// The tactical module's groups: how many groups of each kind there should be (land, air, boats), the
// filling of each group with units, the locked attack groups of "attack-now", and the searches of
// the group ring that the other steps use.
#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_group.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The strategic numbers of the group sizes and counts.
enum : int {
    sn_minimum_air_attack_group_size = 17,
    sn_maximum_air_attack_group_size = 27,
    sn_number_attack_groups = 36,
    sn_number_air_attack_groups = 40,
    sn_number_explore_groups = 42,
    // Land and air set-up both read this number and the explore group count, so changing either
    // moves the scouting of both kinds. Boats have their own pair.
    sn_minimum_explore_group_size = 43,
    sn_number_boat_attack_groups = 58,
    sn_minimum_boat_attack_group_size = 59,
    sn_number_boat_explore_groups = 61,
    sn_minimum_boat_explore_group_size = 62,
    sn_desired_number_transport_escorts = 66,
    // Applies to land and air attack groups. Boat attack groups take their minimum size exactly,
    // without a draw.
    sn_attack_group_size_randomness = 98,
    sn_percent_attack_air = 223,
    sn_percent_attack_soldiers = 227,
    sn_percent_attack_boats = 228,
    sn_group_form_distance = 230,
};

// The byte of a master type that keeps its units out of computer explore groups and inside
// buildings (the second spare byte of the type record).
bool excluded_from_groups(const VOK_Master_Static_Object* master) {
    // A null master gives false, so callers that need a real type must test for it themselves, as
    // unit_fits_group does first.
    return master && master->spare_byte_3 != 0;
}

// Class 47 counts for land groups alone; the other three classes count for air groups as well.
bool is_explore_class(int object_class, bool land) {
    return (land && object_class == 47) || object_class == 48 || object_class == 63 || object_class == 64;
}

// The distance of a group from a point in whole tiles: the point minus the truncated gather
// position, the root truncated.
int32_t tile_distance(const AIGroup& g, float x, float y) {
    // The group's position is truncated but the point is not, so the result can differ from the
    // true distance: a group at x 10.9 and a point at 13.0 on the same row give 13 - 10 = 3, not
    // 2.
    const float dx = x - static_cast<float>(vok_trunc(g.gather_position[0]));
    const float dy = y - static_cast<float>(vok_trunc(g.gather_position[1]));
    return vok_trunc(std::sqrt(dx * dx + dy * dy));
}

void set_gather_position(AIGroup& g, const VOK_Static_Object& o) {
    g.gather_position[0] = o.x, g.gather_position[1] = o.y, g.gather_position[2] = o.z;
}

// The callback build_subgroups hands to the cluster builder. The void pointer must be the module
// itself, because it is cast back without a check; null objects never fit.
bool fits_filter(const VOK_Static_Object* o, void* module) {
    return o && static_cast<const MORAK_TacAIModule*>(module)->unit_fits_group(o->id) == 1;
}

} // namespace

// ---- the ring

AIGroup* MORAK_TacAIModule::create_group(int32_t type, int numbered) {
    // A numbered request goes to the one-argument overload. Otherwise the group is made here with
    // nothing but its type set. The ring owns it, and the returned pointer survives growth of the
    // ring because the group lives on the heap.
    if (numbered == 1) return create_group(type);
    auto g = std::make_unique<AIGroup>();
    g->group_type = type;
    AIGroup* made = g.get();
    groups_.push_back(std::move(g));
    return made;
}

// Type -1 matches every group. The ids are collected before the first deletion, so no walk of the
// ring is under way while delete_group changes it. The result is 1 even when nothing matched.
int MORAK_TacAIModule::delete_groups_of_type(int32_t type) {
    std::vector<int32_t> ids;
    for (const auto& g : groups_)
        if (type == -1 || g->group_type == type) ids.push_back(g->id);
    for (int32_t id : ids)
        delete_group(id);
    return 1;
}

// Each argument of -1 means "any", and the first match in ring order wins. For that reason a
// caller cannot ask specifically for groups whose target is -1. Null means no match.
AIGroup* MORAK_TacAIModule::find_group(int32_t id, int32_t type, int32_t action, int32_t target_id) const {
    for (const auto& g : groups_)
        if ((id == -1 || g->id == id) && (type == -1 || g->group_type == type) &&
            (action == -1 || g->action == action) && (target_id == -1 || g->target_id == target_id))
            return g.get();
    return nullptr;
}

// Filters the ring by type, action, zone and distance, with -1 switching a filter off, and keeps
// the closest group. Distances are measured from the gather position, not from the members, so the
// answer is as fresh as the last refresh of that position.
AIGroup* MORAK_TacAIModule::find_nearest_group(int32_t type, int32_t action, int32_t max_distance, float x,
                                               float y, int32_t zone) {
    // The zone a group is in: where its first unit works (gatherer passengers), builds (builder
    // passengers) or stands.
    auto zone_of = [&](const AIGroup& g) -> int32_t {
        // A group without a living first unit has zone -1, so it fails whenever a particular zone
        // is asked for.
        VOK_Static_Object* first = object(g.unit_at(0));
        if (!first) return -1;
        const VOK_Action_List* actions = first->get_action_list();
        if (g.group_type == group_gatherer_passengers && actions) {
            // Action type 5 is preferred; type 110 is looked up only when the list holds none.
            const VOK_Action* a = actions->find_type(5);
            if (!a) a = actions->find_type(110);
            if (a) {
                const VOK_Action* current = actions->current();
                const uint8_t state = current ? current->state : 0;
                // The state comes from the current action, while the targets come from the action
                // found above, and the two may differ. In states 247 to 249 the work place is the
                // second target, otherwise the first; with no current action the state counts as
                // 0. If that object is gone, the unit's own zone is used.
                const int32_t worked =
                    state == 247 || state == 248 || state == 249 ? a->target2_id : a->target_id;
                if (const VOK_Static_Object* w = object(worked))
                    return first->zone_at(vok_trunc(w->x), vok_trunc(w->y));
            }
        } else if (g.group_type == group_builder_passengers && actions) {
            // Builders are placed by the point stored in the action, so no target object has to
            // exist.
            if (const VOK_Action* a = actions->find_type(101))
                return first->zone_at(vok_trunc(a->x), vok_trunc(a->y));
        }
        return first->own_zone();
    };
    AIGroup* best = nullptr;
    int32_t best_d = 0;
    for (const auto& g : groups_) {
        if ((type != -1 && g->group_type != type) || (action != -1 && g->action != action)) continue;
        // A transport group that some other group names in transport_group_id is already taken and
        // is passed over, however near it is.
        if (g->group_type == group_boat_transport || g->group_type == group_air_transport) {
            bool carrying = false;
            for (const auto& other : groups_)
                if (other->transport_group_id == g->id) carrying = true;
            if (carrying) continue;
        }
        if (zone != -1 && zone_of(*g) != zone) continue;
        const int32_t d = tile_distance(*g, x, y);
        // The limit is exclusive and works on truncated tiles: with a limit of 10, a distance of
        // 9.9 counts as 9 and passes, while 10.0 is rejected.
        if (max_distance != -1 && d >= max_distance) continue;
        // The strict comparison keeps the earlier group in the ring on equal distances.
        if (!best || d < best_d) best = g.get(), best_d = d;
    }
    return best;
}

// Ready means three things together: at least the wanted number of members, the all-idle flag set,
// and is_assembled agreeing. The flag is read as it was last stored, so it must have been brought
// up to date before this search.
AIGroup* MORAK_TacAIModule::find_ready_group_near(int32_t type, int32_t max_distance, float x, float y) {
    AIGroup* best = nullptr;
    int32_t best_d = 0;
    for (const auto& g : groups_) {
        // A group without members is never ready, whatever its wanted size.
        if ((type != -1 && g->group_type != type) || g->unit_count == 0 || g->unit_count < g->wanted_size ||
            !(g->group_flags & AIGroup::flag_all_idle))
            continue;
        const int32_t d = tile_distance(*g, x, y);
        if ((max_distance != -1 && d >= max_distance) || (best && d >= best_d)) continue;
        // Asked last, for groups that would otherwise become the new best. A nearer group that is
        // not assembled therefore does not displace a farther one that is.
        if (!g->is_assembled(*this)) continue;
        best = g.get(), best_d = d;
    }
    return best;
}

// ---- candidates

namespace {

// The ids held by any group, sorted: one look-up each instead of a walk of the ring.
std::vector<int32_t> grouped_ids(const std::vector<std::unique_ptr<AIGroup>>& groups) {
    // The member count is clamped to the array size before it is used as a pointer offset, so a
    // bad count cannot read beyond units. The final sort is what makes the binary search in holds
    // valid.
    std::vector<int32_t> ids;
    for (const auto& g : groups)
        ids.insert(ids.end(), g->units, g->units + std::clamp(g->unit_count, 0, AIGroup::max_units));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The list must be sorted ascending, as grouped_ids returns it.
bool holds(const std::vector<int32_t>& sorted, int32_t id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

} // namespace

// Refills candidates_, the one scratch list that all the collect methods share and build_subgroups
// reads. A later collect call wipes the earlier result, so collecting and using must stay next to
// each other.
int32_t MORAK_TacAIModule::collect_ungrouped(const VOK_Growable_Array& list) {
    candidates_.clear();
    const std::vector<int32_t> grouped = grouped_ids(groups_);
    for (int32_t id : list.items())
        if (object(id) && !holds(grouped, id)) candidates_.add(id); // the category lists hold each id once
    return candidates_.count();
}

// Class 51 is never offered to a group, and class 50 is held back from difficulty 3 upwards.
// Without a world every look-up gives null and the list ends up empty.
int32_t MORAK_TacAIModule::collect_ungrouped_soldiers() {
    candidates_.clear();
    VOK_Game_World* w = world();
    const int difficulty = w ? w->get_difficulty() : 0;
    const std::vector<int32_t> grouped = grouped_ids(groups_);
    for (int32_t id : soldiers_.items()) {
        // object(id), with the world looked up once for the walk
        const VOK_Static_Object* o = w && id != -1 ? w->get_object(id) : nullptr;
        if (!o || !o->master) continue;
        const int c = o->master->object_class;
        if (c == 51 || (c == 50 && difficulty > 2) || holds(grouped, id)) continue;
        candidates_.add(id); // the category lists hold each id once
    }
    return candidates_.count();
}

// Draws on the whole air list, not on the separate explore and attack lists that setup_air_groups
// counts. Units of class 59 are left out.
int32_t MORAK_TacAIModule::collect_ungrouped_air_units() {
    candidates_.clear();
    const std::vector<int32_t> grouped = grouped_ids(groups_);
    for (int32_t id : air_units_.items()) {
        const VOK_Static_Object* o = object(id);
        if (!o || !o->master || o->master->object_class == 59 || holds(grouped, id)) continue;
        candidates_.add(id); // the category lists hold each id once
    }
    return candidates_.count();
}

// A unit fits when its type does not carry the excluding byte and its top speed is at least 0.81.
// A missing object or type gives 0.
int MORAK_TacAIModule::unit_fits_group(int32_t unit_id) const {
    const VOK_Static_Object* o = object(unit_id);
    if (!o || !o->master || excluded_from_groups(o->master)) return 0;
    return o->max_speed() >= 0.81f ? 1 : 0;
}

// Clusters whatever the last collect call left in candidates_. The subgroups stay in the command
// processor's own builder, so callers must read them there before anything builds again. A result
// of 0 also covers a missing world, a missing command processor and an empty candidate list.
int32_t MORAK_TacAIModule::build_subgroups(int32_t wanted, int filter_flag) {
    VOK_Game_World* w = world();
    if (!w || !w->command_processor || candidates_.empty()) return 0;
    VOK_Unit_Group& builder = w->command_processor->unit_group();
    const float radius = static_cast<float>(get_strategic_number(sn_group_form_distance));
    builder.build_clusters(candidates_.items().data(), candidates_.count(), wanted, radius, filter_flag,
                           fits_filter, this);
    return builder.subgroup_count;
}

// Gives every unit of the list that has no group a group of its own. A wanted size above 1 leaves
// room for others to join later, as with transports and their escorts.
void MORAK_TacAIModule::make_single_unit_groups(const VOK_Growable_Array& list, int32_t type,
                                                int32_t wanted_size) {
    collect_ungrouped(list);
    while (!candidates_.empty()) {
        const int32_t id = candidates_.get(0);
        // Removed before the object is looked up, so an id whose object is gone still shortens the
        // list and the loop ends.
        candidates_.remove_at(0);
        const VOK_Static_Object* o = object(id);
        if (!o) continue;
        AIGroup* g = create_group(type, 1);
        if (!g) return;
        g->wanted_size = wanted_size;
        g->add_unit(id, world_time());
        // The lone unit's position becomes the gather position at once, so distance searches work
        // before any filling step has run.
        set_gather_position(*g, *o);
    }
}

// Units divided by size, rounded up, at most the given maximum: 7 units in groups of 3 give (7 +
// 2) / 3 = 3, so the last group may be short. Callers may pass a negative remainder, which gives
// 0. The sum is done in 64 bits so that a huge size cannot overflow it.
int32_t MORAK_TacAIModule::wanted_group_count(int64_t units, int32_t size, int32_t most) {
    if (units <= 0 || most <= 0) return 0;
    const int64_t s = std::max<int32_t>(size, 1);
    return static_cast<int32_t>(std::min<int64_t>(most, (units + s - 1) / s));
}

// ---- set-up phases

namespace {

// A new group's fields for the set-up phases: no target, idle, no task running. The change of
// action from the new group's none is traced.
void make_idle(const MORAK_TacAIModule& m, AIGroup& g, int32_t wanted_size) {
    g.target_id = -1;
    g.target_type = -1;
    g.action = action_idle;
    g.task_active = 0;
    g.wanted_size = wanted_size;
    m.trace_group(g, g.action);
}

int32_t count_of_type(const std::vector<std::unique_ptr<AIGroup>>& groups, int32_t type) {
    int32_t n = 0;
    for (const auto& g : groups)
        n += g->group_type == type;
    return n;
}

// The size of a new attack group: the minimum plus a draw below randomness + 1, at most the maximum;
// never below 1 (a group of no units would be deleted and made again each cycle).
int32_t random_group_size(int32_t minimum, int32_t maximum, int32_t randomness) {
    // Randomness 3 gives a spread of 4; with a minimum of 4 and a draw of 6 the size is 4 + 6 % 4
    // = 6, then held to the maximum. A draw is taken even when randomness is 0, so each new group
    // advances the shared random sequence.
    const int64_t spread = static_cast<int64_t>(std::max<int32_t>(randomness, 0)) + 1;
    const int64_t size = std::min<int64_t>(maximum, std::max<int32_t>(minimum, 1) + VOK_Random::next() % spread);
    return static_cast<int32_t>(std::max<int64_t>(size, 1));
}

// Brings a kind's explore and attack groups to the wanted counts: a new explore group wants
// explore_size units, a new attack group a random size; surplus explore groups go while one is
// unstarted or idle, surplus attack groups from the first until a locked one.
struct Group_Counts {
    // The explore and attack fields hold the counts at the time of the call; the wanted fields
    // hold the totals to reach, not the number to add.
    int32_t explore_type, explore, explore_wanted, explore_size;
    int32_t attack_type, attack, attack_wanted, minimum, maximum, randomness;
};

// The struct is passed by value and its counts serve as running tallies, so the ring is not
// recounted after each change. Callers must count after their empty groups have been deleted.
void balance_groups(MORAK_TacAIModule& m, Group_Counts c) {
    for (; c.explore < c.explore_wanted; ++c.explore) {
        AIGroup* g = m.create_group(c.explore_type, 1);
        if (!g) break;
        make_idle(m, *g, c.explore_size);
    }
    for (; c.explore > c.explore_wanted; --c.explore) {
        // Unstarted groups go before idle ones. Groups with another action are left alone, so the
        // total can stay above the wanted count until one of them falls idle.
        AIGroup* g = m.find_group(-1, c.explore_type, action_none, -1);
        if (!g) g = m.find_group(-1, c.explore_type, action_idle, -1);
        if (!g) break;
        m.delete_group(g->id);
    }
    for (; c.attack < c.attack_wanted; ++c.attack) {
        AIGroup* g = m.create_group(c.attack_type, 1);
        if (!g) break;
        make_idle(m, *g, random_group_size(c.minimum, c.maximum, c.randomness));
    }
    for (; c.attack > c.attack_wanted; --c.attack) {
        // Unlike the explore groups, any action qualifies here, so a group in the middle of an
        // attack can be deleted. A locked group at the front ends the trimming even when unlocked
        // ones follow it.
        AIGroup* g = m.find_group(-1, c.attack_type, -1, -1);
        if (!g || (g->group_flags & AIGroup::flag_attack_now)) break;
        m.delete_group(g->id);
    }
}

} // namespace

void MORAK_TacAIModule::setup_land_groups() {
    // Empty groups of every type are removed here, not just land ones; the air and boat versions
    // restrict themselves to certain types of their own. The counts below must come after this, or
    // empty groups would pass for existing ones.
    std::vector<int32_t> empty;
    for (const auto& g : groups_)
        if (g->unit_count == 0) empty.push_back(g->id);
    for (int32_t id : empty)
        delete_group(id);
    int32_t attack = count_of_type(groups_, group_land_attack);
    int32_t explore = count_of_type(groups_, group_land_explore);
    make_single_unit_groups(land_traders_, group_land_trade, 1);

    // Counts all soldiers, grouped or not, because the wanted numbers are totals that
    // balance_groups compares with the groups already there.
    const int32_t n = soldiers_.count();
    const int32_t explore_size = std::max(get_strategic_number(sn_minimum_explore_group_size), 1);
    const int32_t explore_wanted = wanted_group_count(n, explore_size, get_strategic_number(sn_number_explore_groups));
    // Explorers are served first and the attack groups share the remainder. It can be negative
    // because the group count is rounded up: 5 soldiers with two explore groups of 3 leave 5 - 6 =
    // -1, which means no attack groups.
    const int64_t left = static_cast<int64_t>(n) - static_cast<int64_t>(explore_wanted) * explore_size;
    const int32_t attack_wanted = wanted_group_count(left, get_strategic_number(sn_minimum_attack_group_size),
                                                     get_strategic_number(sn_number_attack_groups));
    balance_groups(*this, {group_land_explore, explore, explore_wanted, explore_size, group_land_attack, attack,
                           attack_wanted, get_strategic_number(sn_minimum_attack_group_size),
                           get_strategic_number(sn_maximum_attack_group_size),
                           get_strategic_number(sn_attack_group_size_randomness)});
}

void MORAK_TacAIModule::setup_air_groups() {
    std::vector<int32_t> empty;
    for (const auto& g : groups_)
        if (g->unit_count == 0 && (g->group_type == group_air_attack || g->group_type == group_air_explore ||
                                   g->group_type == group_air_transport))
            empty.push_back(g->id);
    for (int32_t id : empty)
        delete_group(id);
    int32_t attack = count_of_type(groups_, group_air_attack);
    int32_t explore = count_of_type(groups_, group_air_explore);
    const int32_t escorts = get_strategic_number(sn_desired_number_transport_escorts);
    // One is added for the transport itself, so 2 escorts give a wanted size of 3. Negative
    // settings count as 0, and the largest integer is passed through because adding 1 would
    // overflow.
    make_single_unit_groups(air_transports_, group_air_transport,
                            escorts < INT32_MAX ? std::max(escorts, 0) + 1 : INT32_MAX);

    const int32_t n = air_explore_units_.count();
    const int32_t explore_size = std::max(get_strategic_number(sn_minimum_explore_group_size), 1);
    const int32_t explore_wanted = wanted_group_count(n, explore_size, get_strategic_number(sn_number_explore_groups));
    // Explorers not needed for scouting are counted towards attack: 3 explorers, one explore group
    // of 2 and 4 attackers leave 3 + 4 - 2 = 5 units for attack groups.
    const int64_t left = static_cast<int64_t>(n) + air_attack_units_.count() -
                         static_cast<int64_t>(explore_wanted) * explore_size;
    const int32_t attack_wanted = wanted_group_count(
        left, get_strategic_number(sn_minimum_air_attack_group_size), get_strategic_number(sn_number_air_attack_groups));
    balance_groups(*this, {group_air_explore, explore, explore_wanted, explore_size, group_air_attack, attack,
                           attack_wanted, get_strategic_number(sn_minimum_air_attack_group_size),
                           get_strategic_number(sn_maximum_air_attack_group_size),
                           get_strategic_number(sn_attack_group_size_randomness)});
}

void MORAK_TacAIModule::setup_boat_groups() {
    std::vector<int32_t> empty;
    for (const auto& g : groups_)
        if (g->unit_count == 0 && (g->group_type == group_boat_attack || g->group_type == group_boat_explore))
            empty.push_back(g->id);
    for (int32_t id : empty)
        delete_group(id);
    int32_t attack = count_of_type(groups_, group_boat_attack);
    int32_t explore = count_of_type(groups_, group_boat_explore);
    make_single_unit_groups(fishing_boats_, group_boat_fish, 1);
    make_single_unit_groups(trade_boats_, group_boat_trade, 1);
    const int32_t escorts = get_strategic_number(sn_desired_number_transport_escorts);
    make_single_unit_groups(transport_boats_, group_boat_transport,
                            escorts < INT32_MAX ? std::max(escorts, 0) + 1 : INT32_MAX);

    // Boats fill their attack groups first and explore with what is left.
    const int32_t n = war_boats_.count();
    const int32_t attack_size = std::max(get_strategic_number(sn_minimum_boat_attack_group_size), 1);
    // The order is the reverse of land and air: 7 boats with two attack groups of 3 leave 7 - 6 =
    // 1 boat for exploring.
    const int32_t attack_wanted =
        wanted_group_count(n, attack_size, get_strategic_number(sn_number_boat_attack_groups));
    const int64_t left = static_cast<int64_t>(n) - static_cast<int64_t>(attack_wanted) * attack_size;
    const int32_t explore_size = std::max(get_strategic_number(sn_minimum_boat_explore_group_size), 1);
    const int32_t explore_wanted =
        wanted_group_count(left, explore_size, get_strategic_number(sn_number_boat_explore_groups));
    for (; attack < attack_wanted; ++attack) {
        AIGroup* g = create_group(group_boat_attack, 1);
        if (!g) break;
        make_idle(*this, *g, attack_size);
    }
    for (; attack > attack_wanted; --attack) {
        // Boat attack groups are trimmed only while unstarted or idle, so one that is under way is
        // kept, which balance_groups would not do for land or air.
        AIGroup* g = find_group(-1, group_boat_attack, action_none, -1);
        if (!g) g = find_group(-1, group_boat_attack, action_idle, -1);
        if (!g || (g->group_flags & AIGroup::flag_attack_now)) break;
        delete_group(g->id);
    }
    for (; explore < explore_wanted; ++explore) {
        AIGroup* g = create_group(group_boat_explore, 1);
        if (!g) break;
        // No make_idle here: action and target stay as create_group left them, and no trace line
        // is written.
        g->wanted_size = explore_size;
    }
    for (; explore > explore_wanted; --explore) {
        // Any action qualifies, so a boat group that is exploring may be deleted too.
        AIGroup* g = find_group(-1, group_boat_explore, -1, -1);
        if (!g) break;
        delete_group(g->id);
    }
}

// ---- filling

void MORAK_TacAIModule::fill_land_groups() {
    collect_ungrouped_soldiers();
    // Groups with no action or an idle one follow their first member, so later distance searches
    // start from where they stand. Groups doing something else keep the position they have.
    for (const auto& g : groups_)
        if ((g->group_type == group_land_attack || g->group_type == group_land_explore) &&
            (g->action == action_none || g->action == action_idle))
            if (const VOK_Static_Object* first = object(g->unit_at(0))) set_gather_position(*g, *first);
    // Explore groups come first and so have first choice of the free soldiers; attack groups get
    // what is left.
    const int32_t passes[2] = {group_land_explore, group_land_attack};
    for (int32_t type : passes) {
        // By id: filling never deletes a group, but the ring is read afresh for each.
        std::vector<int32_t> ids;
        for (const auto& g : groups_)
            if (g->group_type == type) ids.push_back(g->id);
        for (int32_t id : ids) {
            AIGroup* g = find_group(id);
            if (!g || g->unit_count >= g->wanted_size) continue;
            // A locked group takes no reinforcements. Its wanted size shrinks to its survivors, so
            // a group of 6 that has lost 2 now wants 4 and still counts as full in
            // find_ready_group_near.
            if (g->group_flags & AIGroup::flag_attack_now) {
                g->wanted_size = g->unit_count;
                continue;
            }
            if (g->task_active == 1) continue;
            // Collected again for each group, since the group before may have taken some of the
            // units.
            collect_ungrouped_soldiers();
            // A one-unit explore group takes the first free unit of an explore class, without the
            // speed and type test of unit_fits_group. If there is none, it falls through to the
            // clusters below.
            if (type == group_land_explore && g->wanted_size == 1) {
                for (int32_t c : candidates_.items()) {
                    const VOK_Static_Object* o = object(c);
                    if (o && o->master && is_explore_class(o->master->object_class, true)) {
                        g->add_unit(c, world_time());
                        candidates_.remove_value(c);
                        // The loop must end here, because the list it walks has just been changed.
                        break;
                    }
                }
                if (g->unit_count > 0) continue;
            }
            if (build_subgroups(g->wanted_size, type == group_land_explore ? 1 : 0) <= 0) continue;
            // The positive count above proves that the world and its command processor exist, so
            // neither is tested again.
            const VOK_Unit_Group& builder = world()->command_processor->unit_group();
            const int32_t* sub = builder.get_subgroup(0);
            // Only the first cluster is used, cut to the wanted size. The other units stay free
            // and are collected anew for the next group.
            const int32_t size = std::min(builder.get_subgroup_size(0), g->wanted_size);
            for (int32_t i = 0; sub && i < size; ++i)
                g->add_unit(sub[i], world_time());
        }
    }
}

void MORAK_TacAIModule::fill_air_groups() {
    collect_ungrouped_air_units();
    for (const auto& g : groups_)
        if ((g->group_type == group_air_attack || g->group_type == group_air_explore) &&
            (g->action == action_none || g->action == action_idle))
            if (const VOK_Static_Object* first = object(g->unit_at(0))) set_gather_position(*g, *first);
    const int32_t passes[2] = {group_air_explore, group_air_attack};
    for (int32_t type : passes) {
        std::vector<int32_t> ids;
        for (const auto& g : groups_)
            if (g->group_type == type) ids.push_back(g->id);
        for (int32_t id : ids) {
            AIGroup* g = find_group(id);
            if (!g || g->unit_count >= g->wanted_size) continue;
            if (g->group_flags & AIGroup::flag_attack_now) {
                g->wanted_size = g->unit_count;
                continue;
            }
            if (g->task_active == 1) continue;
            collect_ungrouped_air_units();
            if (type == group_air_explore && g->wanted_size == 1) {
                for (int32_t c : candidates_.items()) {
                    const VOK_Static_Object* o = object(c);
                    // With land false, class 47 does not count as an explorer here.
                    if (o && o->master && is_explore_class(o->master->object_class, false)) {
                        g->add_unit(c, world_time());
                        // The gather position moves to the new scout at once; the land version
                        // leaves that to the refresh at its start.
                        set_gather_position(*g, *o);
                        candidates_.remove_value(c);
                        break;
                    }
                }
                if (g->unit_count > 0) continue;
            }
            if (build_subgroups(g->wanted_size, type == group_air_explore ? 1 : 0) <= 0) continue;
            const VOK_Unit_Group& builder = world()->command_processor->unit_group();
            const int32_t* sub = builder.get_subgroup(0);
            const int32_t size = std::min(builder.get_subgroup_size(0), g->wanted_size);
            for (int32_t i = 0; sub && i < size; ++i)
                g->add_unit(sub[i], world_time());
        }
    }
}

void MORAK_TacAIModule::fill_boat_groups() {
    collect_ungrouped(war_boats_);
    for (const auto& g : groups_)
        if ((g->group_type == group_boat_attack || g->group_type == group_boat_explore) &&
            (g->action == action_none || g->action == action_idle))
            if (const VOK_Static_Object* first = object(g->unit_at(0))) set_gather_position(*g, *first);
    // Attack groups choose first, then explore groups, and last the transports, which receive war
    // boats as escorts. Transport groups are not part of the refresh above, so their escorts are
    // chosen around the gather position they already hold.
    const int32_t passes[3] = {group_boat_attack, group_boat_explore, group_boat_transport};
    for (int32_t type : passes) {
        std::vector<int32_t> ids;
        for (const auto& g : groups_)
            if (g->group_type == type) ids.push_back(g->id);
        for (int32_t id : ids) {
            AIGroup* g = find_group(id);
            if (!g || g->unit_count >= g->wanted_size) continue;
            if (g->group_flags & AIGroup::flag_attack_now) {
                g->wanted_size = g->unit_count;
                continue;
            }
            const int32_t j = collect_ungrouped(war_boats_);
            // When the gap is at least as large as the supply, all boats join and no distances are
            // compared: wanted 5, present 2 and 3 free boats give 3 >= 3. An empty list also ends
            // here and adds nothing.
            if (static_cast<int64_t>(g->wanted_size) - g->unit_count >= j) {
                for (int32_t c : candidates_.items())
                    g->add_unit(c, world_time());
                continue;
            }
            // The nearest boats to the group's gather position, one at a time (the earlier on ties).
            while (g->unit_count < g->wanted_size && !candidates_.empty()) {
                int32_t pick = -1;
                float pick_d = 0.0f;
                for (int32_t c : candidates_.items()) {
                    const VOK_Static_Object* o = object(c);
                    if (!o) continue;
                    const float d = o->distance_to_point(g->gather_position[0], g->gather_position[1]);
                    if (pick == -1 || d < pick_d) pick = c, pick_d = d;
                }
                // Stops when no candidate has a living object or the group refuses the boat.
                // Without the second test the same boat would be picked forever, since it leaves
                // the list only after joining.
                if (pick == -1 || !g->add_unit(pick, world_time())) break;
                candidates_.remove_value(pick);
            }
        }
    }
}

// ---- attack now

void MORAK_TacAIModule::attack_now() {
    note_call("attack_now");
    VOK_Game_World* w = world();
    struct Kind {
        int32_t percent;
        int32_t type;
    };
    const Kind kinds[3] = {{get_strategic_number(sn_percent_attack_soldiers), group_land_attack},
                           {get_strategic_number(sn_percent_attack_boats), group_boat_attack},
                           {get_strategic_number(sn_percent_attack_air), group_air_attack}};
    for (const Kind& kind : kinds) {
        if (kind.percent <= 0) continue;
        // The choice must match the group type, because the call fills candidates_ for
        // build_subgroups just below.
        const int32_t n = kind.type == group_land_attack   ? collect_ungrouped_soldiers()
                          : kind.type == group_boat_attack ? collect_ungrouped(war_boats_)
                                                           : collect_ungrouped_air_units();
        // ceil(percent x n / 100), held to the units there are.
        const int64_t k64 = (static_cast<int64_t>(kind.percent) * n + 99) / 100;
        // 30 percent of 7 units is (210 + 99) / 100 = 3; 200 percent would give 14 and is held to
        // 7.
        const int32_t k = static_cast<int32_t>(std::min<int64_t>(k64, n));
        if (k <= 0) continue;
        // Asks for clusters of up to the whole force. Units standing far apart may come back as
        // several subgroups, and each becomes a group of its own.
        const int32_t subgroups = build_subgroups(k, 0);
        if (subgroups <= 0) continue;
        // Copied out: making groups and stopping units does not touch the builder, but nothing
        // here relies on that.
        const VOK_Unit_Group& builder = w->command_processor->unit_group();
        std::vector<std::vector<int32_t>> parts;
        for (int32_t s = 0; s < subgroups; ++s) {
            const int32_t* sub = builder.get_subgroup(s);
            parts.emplace_back(sub, sub + builder.get_subgroup_size(s));
        }
            int32_t added = 0;
        for (const std::vector<int32_t>& part : parts) {
            if (part.empty()) continue;
            AIGroup* g = create_group(kind.type, 1);
            if (!g) break;
            g->action = action_idle;
            g->target_id = g->target_type = -1;
            g->task_active = 0;
            // The flag makes the fill steps leave the group without reinforcements and stops the
            // trimming in balance_groups when it reaches the group.
            g->group_flags |= AIGroup::flag_attack_now;
            std::vector<int32_t> stopped;
            for (int32_t id : part) {
                // The count runs across all parts, so the groups together never exceed the share:
                // with 5 units allowed and clusters of 4 and 4, the second group gets 1.
                if (added >= k || !g->add_unit(id, world_time())) break;
                stopped.push_back(id);
                ++added;
            }
            // Just the units that really joined are stopped; the rest of the cluster carries on
            // with what it was doing.
            send_stop(stopped.data(), static_cast<int>(stopped.size()));
            // Wanting exactly what it has makes the group full from the start, so it need not wait
            // for more units to be ready.
            g->wanted_size = g->unit_count;
            // From difficulty 3 the retreat size is half the group, rounded down, so 7 units give
            // 3. Below that the group's default stays.
            if (w->get_difficulty() > 2) g->retreat_size = g->unit_count / 2;
            trace_group(*g, g->action);
        }
    }
}
