// The tactical module's civilians: the gatherer table and its counts, the wanted gatherers per
// resource, the choice of a resource site for one civilian, the review that moves civilians from
// over-staffed resources to short ones, group hunts, free civilians for other work, exploring, the
// civilian phases (tasking and upkeep).
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cstdint>

namespace {

// Strategic numbers of the civilians' work.
constexpr int sn_food_percentage = 117, sn_nova_percentage = 118, sn_metal_percentage = 119,
              sn_carbon_percentage = 120, sn_retask_gather_amount = 148, sn_max_retask_gather_amount = 149,
              sn_use_by_type_max_gathering = 203, sn_minimum_boar_hunt_group_size = 204;

// Both activities count, so a civilian still on its way to a site already fills a place in the
// resource counts.
bool is_gathering(int32_t activity) {
    return activity == ai_activity_work || activity == ai_activity_gather;
}

int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// n x p x 0.01 + 0.5 truncated: in double (the percentages are a script's and unbounded), with the
// single-precision constant widened, saturated to 32 bits.
int32_t share_of(int64_t n, int64_t percent) {
    // The widened 0.01f lies slightly below 0.01, so an exact half goes down instead of up: 10 x
    // 25 percent gives 2.49999994, plus 0.5 is 2.99999994, which truncates to 2. For 7 x 30
    // percent the sum is just under 2.6, so again 2. A plain 0.01 would give 3 in the first case.
    const double v = static_cast<double>(n) * static_cast<double>(percent) * static_cast<double>(0.01f) + 0.5;
    // The bounds come before the cast because converting a double outside the 32-bit range to
    // int32_t is undefined in C++.
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// A plain function with a context pointer, so that the information module can ask for a hunter
// count without knowing this class. The context must be the module itself; task_gatherer and
// task_civilians both set the pair.
int32_t hunter_count_of(void* context, int32_t object_id) {
    return static_cast<const MORAK_TacAIModule*>(context)->count_possible_hunters(object_id);
}

} // namespace

// ---- the table

MORAK_Gatherer_Entry* MORAK_TacAIModule::gatherer_entry_of(int32_t unit_id) {
    // -1 means no unit and also marks a freed entry, so it must never match. The pointer returned
    // goes stale as soon as an entry is removed, because the later entries move down.
    if (unit_id == -1) return nullptr;
    for (int i = 0; i < gatherer_count_; ++i)
        if (gatherers_[i].unit_id == unit_id) return &gatherers_[i];
    return nullptr;
}

// Adding a listed civilian hands back its entry unchanged, so callers need not look first. Null
// means that the id was -1 or the table is full.
MORAK_Gatherer_Entry* MORAK_TacAIModule::add_gatherer(int32_t unit_id) {
    if (unit_id == -1) return nullptr;
    if (MORAK_Gatherer_Entry* e = gatherer_entry_of(unit_id)) return e;
    if (gatherer_count_ >= gatherer_capacity) return nullptr;
    MORAK_Gatherer_Entry& e = gatherers_[gatherer_count_++];
    e.unit_id = unit_id;
    // With quota and gathered amount equal, the test for an unmet quota (quota > gathered) fails,
    // so a new entry is not bound to a resource. Resource -1 also keeps it out of the
    // distribution.
    e.resource = e.gather_quota = e.gathered = -1;
    e.work_target = -1;
    e.check_time = 0;
    const VOK_Static_Object* o = object(unit_id);
    const VOK_Action_List* list = o ? o->get_action_list() : nullptr;
    const VOK_Action* action = list ? list->current() : nullptr;
    // The check time starts at the present only for a unit whose current action has a target; for
    // the others it stays 0.
    if (action && action->get_target()) e.check_time = static_cast<int32_t>(world_time());
    return &e;
}

// Returns 1 when an entry was removed and 0 when the unit had none. The order of the remaining
// entries is kept, and send_hunters goes through the table in that order.
int MORAK_TacAIModule::remove_gatherer(int32_t unit_id) {
    if (unit_id == -1) return 0;
    for (int i = 0; i < gatherer_count_; ++i) {
        if (gatherers_[i].unit_id != unit_id) continue;
        // The later entries move down one place; a check time stays with its place.
        for (int j = i; j + 1 < gatherer_count_; ++j) {
            MORAK_Gatherer_Entry& to = gatherers_[j];
            const MORAK_Gatherer_Entry& from = gatherers_[j + 1];
            to.unit_id = from.unit_id, to.resource = from.resource, to.gather_quota = from.gather_quota;
            to.gathered = from.gathered, to.work_target = from.work_target;
        }
        // The vacated last entry is freed: the civilian that moved down is not listed twice.
        MORAK_Gatherer_Entry& last = gatherers_[--gatherer_count_];
        last.unit_id = last.resource = last.gather_quota = last.gathered = last.work_target = -1;
        return 1;
    }
    return 0;
}

// Only the table entry goes; unlike forget_civilian, this leaves the explorer list and the count
// per resource as they are.
int MORAK_TacAIModule::free_gatherer(int32_t unit_id) {
    return remove_gatherer(unit_id);
}

// Takes a civilian out of both roles. The explorer list is cleared here too, so a caller that
// wants the civilian to explore must add it after this call, as task_civilians does.
void MORAK_TacAIModule::forget_civilian(int32_t unit_id) {
    explorers_.remove_value(unit_id);
    const VOK_Static_Object* o = object(unit_id);
    const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
    const MORAK_Gatherer_Entry* e = gatherer_entry_of(unit_id);
    // The count is lowered before the entry is removed, since the entry holds the resource. It
    // drops only for a civilian that is gathering now, and not below 0.
    if (ai && e && is_gathering(ai->get_activity()) && e->resource >= 0 && e->resource < 4 &&
        gatherers_by_resource_[e->resource] > 0)
        --gatherers_by_resource_[e->resource];
    remove_gatherer(unit_id);
}

// ---- the distribution

int64_t MORAK_TacAIModule::gather_percentage(int r) const {
    // Indexed by resource: 0 food, 1 carbon, 2 metal, 3 nova. This differs from the order of the
    // strategic numbers themselves, so the two must not be mixed up.
    static const int numbers[4] = {sn_food_percentage, sn_carbon_percentage, sn_metal_percentage,
                                   sn_nova_percentage};
    if (r < 0 || r > 3) return 0;
    // Each percentage is the sum of two strategic numbers, the second from 156 to 159 by resource.
    // The sum is made in 64 bits because two 32-bit values can overflow.
    return static_cast<int64_t>(numbers_[numbers[r]]) + numbers_[156 + r];
}

// Counts the gatherers per resource afresh, then derives the wanted numbers and the order of
// resources from them. review_gatherer and task_gatherer rely on these results, so it has to run
// again after jobs change.
void MORAK_TacAIModule::compute_gatherer_distribution() {
    std::fill(std::begin(gatherers_by_resource_), std::end(gatherers_by_resource_), 0);
    int32_t n = 0;
    for (int i = 0; i < gatherer_count_; ++i) {
        MORAK_Gatherer_Entry& e = gatherers_[i];
        const VOK_Static_Object* o = object(e.unit_id);
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        if (!ai) continue;
        // The work target is refreshed even for an entry without a resource, which the next line
        // then leaves out of the total.
        e.work_target = ai->get_target_id();
        if (e.resource < 0 || e.resource > 3) continue;
        ++n;
        // A civilian tasked in this update counts even if its activity does not show gathering
        // yet; otherwise its place would look empty and be filled twice.
        if (is_gathering(ai->get_activity()) || tasked_this_update_.contains(e.unit_id))
            ++gatherers_by_resource_[e.resource];
    }
    // The gatherers that have a resource are shared out first, then the places still missing up to
    // wanted_gatherers_ by the same percentages. With 10 gatherers, 20 wanted and 50, 30, 20 and 0
    // percent, the first shares are 5, 3, 2 and 0; the 10 left add 5, 3, 2 and 0, which makes 10,
    // 6, 4 and 0.
    int64_t sum = 0;
    for (int r = 0; r < 4; ++r) {
        wanted_by_resource_[r] = share_of(n, gather_percentage(r));
        sum += wanted_by_resource_[r];
    }
    const int64_t left = static_cast<int64_t>(wanted_gatherers_) - sum;
    if (left > 0)
        for (int r = 0; r < 4; ++r)
            wanted_by_resource_[r] =
                saturate(static_cast<int64_t>(wanted_by_resource_[r]) + share_of(left, gather_percentage(r)));
    // Most wanted first; a selection sort that exchanges only on a strictly larger value.
    for (int i = 0; i < 4; ++i)
        resource_order_[i] = i;
    // The exchange can turn equal values round: wanted numbers 5, 5, 6, 0 first swap resources 0
    // and 2 and end as 2, 1, 0, 3. A stable sort would give 2, 0, 1, 3 and so change which
    // resource the fallback search tries first.
    for (int i = 0; i < 3; ++i) {
        int best = i;
        for (int j = i + 1; j < 4; ++j)
            if (wanted_by_resource_[resource_order_[j]] > wanted_by_resource_[resource_order_[best]])
                best = j;
        std::swap(resource_order_[i], resource_order_[best]);
    }
}

// ---- review and tasking

int MORAK_TacAIModule::is_carrying(const VOK_Static_Object* o) const {
    return o && o->resource_amount > 0.0f ? 1 : 0;
}

// Decides whether a gatherer keeps its job, resumes it or moves to another resource. 0 means that
// it could not be reviewed: no entry, no object, inside a container or no unit AI. 1 means that it
// was reviewed, even if no site was found. The tests go from the strongest reason to stay to the
// weakest.
int MORAK_TacAIModule::review_gatherer(int32_t unit_id, int value) {
    MORAK_Gatherer_Entry* e = gatherer_entry_of(unit_id);
    if (!e) return 0;
    const VOK_Static_Object* o = object(unit_id);
    if (!o || o->get_container()) return 0;
    // Written before any tasking, while the entry pointer is still good; after that the entry is
    // looked up by id.
    e->check_time = static_cast<int32_t>(world_time());
    const UnitAIModule* ai = o->get_unit_ai();
    if (!ai) return 0;
    const int32_t activity = ai->get_activity();
    if (activity == ai_activity_attack || activity == ai_activity_build || activity == ai_activity_repair)
        return 1;
    // Marks the resources already attempted, so that a failed search is not repeated by a later
    // stage of the same review.
    int tried[4] = {0, 0, 0, 0};
    const bool idle = activity == ai_activity_none;
    // The entry's three task values go when a re-task fails. The entry is looked up again after each
    // task: tasking may move entries.
    auto clear = [&]() {
        if (MORAK_Gatherer_Entry* x = gatherer_entry_of(unit_id))
            x->resource = x->gather_quota = x->gathered = -1;
    };
    auto own_resource = [&]() {
        const MORAK_Gatherer_Entry* x = gatherer_entry_of(unit_id);
        return x ? x->resource : -1;
    };
    if (is_carrying(o)) {
        // A carrier goes back to its own resource only.
        const int r = own_resource();
        // A carrier that is not idle goes on undisturbed. An idle one whose resource finds no site
        // loses its task values but is not moved to another resource, whatever the shortfalls are.
        if (idle && r >= 0 && r < 4) {
            tried[r] = 1;
            if (!task_gatherer(unit_id, r, 0, value)) clear();
        }
        return 1;
    }
    // These orders are left to finish; task_civilian_explorer tests for the same two cases.
    const int32_t order = ai->get_order();
    if ((order == ai_order_move && ai->order_parameter == 100) || order == ai_order_build) return 1;
    int r = own_resource();
    // A resource at or below its wanted number keeps its civilian. One already busy stays as it
    // is; an idle one is sent out again. If that fails, the values are cleared, so the stages
    // below no longer treat the resource as its own.
    if (r >= 0 && r < 4 && gatherers_by_resource_[r] <= wanted_by_resource_[r]) {
        if (!idle) return 1;
        tried[r] = 1;
        if (task_gatherer(unit_id, r, 0, value)) return 1;
        clear();
    }
    // An unmet quota holds the civilian even on an over-staffed resource, which keeps it from
    // switching back and forth at each review. With quota 10 and 0 gathered it stays; once 10 are
    // gathered it may be moved.
    if (const MORAK_Gatherer_Entry* x = gatherer_entry_of(unit_id); x && x->gather_quota > x->gathered) {
        if (!idle) return 1;
        r = x->resource;
        if (r >= 0 && r < 4) {
            tried[r] = 1;
            if (task_gatherer(unit_id, r, 0, value)) return 1;
            clear();
        }
    }
    // The resources by shortfall, largest first; equal shortfalls keep the lower resource first.
    int64_t shortfall[4];
    // The shortfall is a percentage of the wanted number, so small needs are not drowned by large
    // ones: 6 of 10 gives 40, while 1 of 2 gives 50 and is served first. A resource that wants
    // nobody gets -100, which also avoids a division by zero.
    for (int i = 0; i < 4; ++i)
        shortfall[i] = wanted_by_resource_[i] <= 0
                           ? -100
                           : (static_cast<int64_t>(wanted_by_resource_[i]) - gatherers_by_resource_[i]) *
                                 100 / wanted_by_resource_[i];
    int order_r[4] = {0, 1, 2, 3};
    // Three passes over neighbouring pairs are enough to sort four values.
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 3; ++i)
            if (shortfall[order_r[i]] < shortfall[order_r[i + 1]]) std::swap(order_r[i], order_r[i + 1]);
    for (int i = 0; i < 4; ++i) {
        const int s = order_r[i];
        // Only resources that are still short take civilians here; over-staffed and fully staffed
        // ones are passed over.
        if (tried[s] || gatherers_by_resource_[s] >= wanted_by_resource_[s]) continue;
        const VOK_Static_Object* now = object(unit_id);
        const UnitAIModule* now_ai = now ? now->get_unit_ai() : nullptr;
        // Its own resource is the next in need and it is already gathering there, so a new order
        // would only interrupt the work. The unit is looked up again because the attempts above
        // may have changed its state.
        if (s == own_resource() && now_ai && is_gathering(now_ai->get_activity())) return 1;
        tried[s] = 1;
        if (task_gatherer(unit_id, s, 0, value)) return 1;
    }
    const VOK_Static_Object* now = object(unit_id);
    const UnitAIModule* now_ai = now ? now->get_unit_ai() : nullptr;
    const int mine = own_resource();
    if (mine >= 0 && mine < 4 && now_ai && is_gathering(now_ai->get_activity())) return 1;
    // No short resource took the civilian, so any untried one will do, the most wanted first. The
    // result is ignored: a civilian that finds nothing still counts as reviewed.
    task_gatherer(unit_id, -1, 1, value, tried);
    return 1;
}

// Tests whether a unit can get to a site: kind 0 on foot, 1 with the terrain an air transport can
// cross, any other kind with the boats' terrain. The length and the route are outputs that the
// path functions need and nothing here reads.
int MORAK_TacAIModule::site_reachable(VOK_Static_Object* unit, VOK_Static_Object* site, int kind) {
    // A test function that has been set replaces the path search completely and gets the arguments
    // before the null checks below.
    if (site_path_test) return site_path_test(site_path_context, unit, site, kind);
    auto* mover = dynamic_cast<VOK_Moving_Object*>(unit);
    // Only moving objects can search a path, so for any other kind of unit no site is reachable.
    if (!mover || !site) return 0;
    float length = 0.0f;
    if (kind == 0) return mover->canPathToObject(site->id, 1.0f, &length) ? 1 : 0;
    // The tile search with extra passable terrains: 1 the shore and shallows a carrier can cross
    // (air transports), 2 the shore only (boats).
    const int32_t by_air[5] = {22, 23, 16, 15, -1}, by_boat[5] = {22, 23, -1, -1, -1};
    VOK_Waypoint_List route;
    const int tx = vok_trunc(site->x), ty = vok_trunc(site->y);
    return mover->canPathWithAdditionalPassability(tx, ty, 1.0f, site->id, &length,
                                                   kind == 1 ? by_air : by_boat, &route)
               ? 1
               : 0;
}

// Finds a reachable site for one civilian, records the job in the table and gives the command.
// With a resource from 0 to 3 it tries up to five sites of that resource, transports included;
// with any other value it tries one site of each resource on foot, skipping those marked in tried.
// Returns 0 when no site is found or the table is full.
int MORAK_TacAIModule::task_gatherer(int32_t unit_id, int resource, int fallback, int value,
                                     const int* tried) {
    (void)value;
    VOK_Static_Object* c = object(unit_id);
    if (!c || !player_ai_) return 0;
    MORAK_InfAIModule& info = player_ai_->information;
    info.hunter_count = hunter_count_of;
    info.hunter_context = this;
    // A civilian stays on its resource until it has gathered its quota.
    if (const MORAK_Gatherer_Entry* e = gatherer_entry_of(unit_id); e && e->gather_quota > e->gathered)
        resource = e->resource;
    int32_t site_id = -1;
    float task_x = 0.0f, task_y = 0.0f;
    int transport = 0;
    // The fallback search follows resource_order_, most wanted first, and takes the first resource
    // whose site can be reached on foot. The task position stays 0, 0 here, so the command relies
    // on the site id.
    if (resource < 0 || resource > 3) {
        for (int i = 0; i < 4 && site_id == -1; ++i) {
            const int s = resource_order_[i];
            if (s < 0 || s > 3 || (tried && tried[s])) continue;
            int x = 0, y = 0;
            int32_t drop = -1;
            const int32_t found = info.find_gather_site(s, c, &x, &y, &drop, nullptr, 0);
            VOK_Static_Object* site = object(found);
            if (!site) continue;
            if (site_reachable(c, site, 0)) {
                site_id = found;
                // The resource found replaces the invalid one passed in, because the counts and
                // the entry below are indexed by it.
                resource = s;
            } else {
                info.set_site_hold(s, found, s == 0 ? 2 : 5);
            }
        }
        if (site_id == -1) return 0;
    } else {
        int32_t excluded[5];
        // The attempt number is also the length of the excluded list: each pass that fails adds
        // one site, so pass 3 hands over excluded[0] to excluded[2]. The search ends early when no
        // further site is offered.
        for (int attempt = 0; attempt < 5 && site_id == -1; ++attempt) {
            int x = 0, y = 0;
            int32_t drop = -1;
            const int32_t found = info.find_gather_site(resource, c, &x, &y, &drop, excluded, attempt);
            VOK_Static_Object* site = object(found);
            if (!site) return 0;
            // The ways are tried in order: on foot, by air, by boat. Boats are considered only
            // when there are no air transports at all.
            if (site_reachable(c, site, 0)) {
                site_id = found, task_x = static_cast<float>(x), task_y = static_cast<float>(y);
            } else if (site_reachable(c, site, 1) && !air_transports_.empty()) {
                // For air transport the command carries the civilian's own position instead of the
                // site's.
                site_id = found, task_x = c->x, task_y = c->y, transport = 1;
            } else if (!transport_boats_.empty() && air_transports_.empty() && site_reachable(c, site, 2)) {
                site_id = found, task_x = static_cast<float>(x), task_y = static_cast<float>(y),
                transport = 1;
            } else {
                info.set_site_hold(resource, found, resource == 0 ? 2 : 15);
                excluded[attempt] = found;
            }
        }
        if (site_id == -1) return 0;
    }
    VOK_Static_Object* s = object(site_id);
    if (!s) return 0;
    // A civilian is either an explorer or a gatherer, so it leaves the explorers before it enters
    // the table.
    explorers_.remove_value(unit_id);
    MORAK_Gatherer_Entry* e = add_gatherer(unit_id);
    if (!e) return 0;
    // Raised at once so that the place counts as taken before the next full count.
    // compute_gatherer_distribution starts again from 0, so a civilian sent back to its old
    // resource is not counted twice for long.
    if (gatherers_by_resource_[resource] < INT32_MAX) ++gatherers_by_resource_[resource];
    // The mark also keeps this civilian out of the hunting party below and out of the searches for
    // free civilians.
    tasked_this_update_.add_unique(unit_id);
    e->resource = resource;
    // The quota: how much to gather before the civilian is looked at again.
    int32_t quota = 10;
    if (fallback != 1) {
        const int cls = s->master ? s->master->object_class : -1;
        const int type = s->master ? s->master->id : -1;
        // A fallback job keeps the short quota of 10, so the civilian is soon free to move to a
        // resource in need. Otherwise the quota goes by the site: 50 for type 50, the whole stock
        // for class 27 and other food, 75 for carbon and 50 for the rest.
        if (numbers_[sn_use_by_type_max_gathering] == 1) {
            if (type == 50)
                quota = 50;
            else if (cls == 27 || resource == 0)
                quota = saturate(vok_trunc(s->resource_amount));
            else
                quota = resource == 1 ? 75 : 50;
        } else {
            // The smaller of the two numbers counts: 8 and 30 give a quota of 8.
            quota = std::min(numbers_[sn_retask_gather_amount], numbers_[sn_max_retask_gather_amount]);
        }
    }
    e->gather_quota = quota;
    // Starting again at 0 makes the quota unmet, which binds the civilian to this resource in
    // later reviews and calls.
    e->gathered = 0;
    VOK_Game_World* w = world();
    if (w && w->command_processor) {
        const int owner = s->owner ? s->owner->number : 0;
        w->command_processor->command_task_ids(player_number(), &unit_id, 1, site_id, owner, task_x, task_y,
                                               transport);
    }
    // The civilian just tasked is one of the group, so a minimum of 3 calls for 2 more. With a
    // minimum of 1 or less no one is called.
    if (s->master && s->master->object_class == 60)
        send_hunters(unit_id, numbers_[sn_minimum_boar_hunt_group_size] - 1, site_id);
    // The list lasts for one pass: task_civilians clears it each time it starts or resumes.
    if (s->master && s->master->id == 50) info.farms_taken().add_unique(site_id);
    return 1;
}

// ---- hunts

int MORAK_TacAIModule::can_join_hunt(int entry, int32_t target_id) const {
    const VOK_Static_Object* s = object(target_id);
    if (!s || entry < 0 || entry >= gatherer_count_) return 0;
    const MORAK_Gatherer_Entry& e = gatherers_[entry];
    if (e.resource != 0 && e.resource != -1) return 0;
    const VOK_Static_Object* c = object(e.unit_id);
    const UnitAIModule* ai = c ? c->get_unit_ai() : nullptr;
    if (!ai || tasked_this_update_.contains(e.unit_id)) return 0;
    const VOK_Static_Object* t = object(ai->get_target_id());
    // A civilian already after a class 60 object in state 2 is left to that hunt.
    if (t && t->state == 2 && t->master && t->master->object_class == 60) return 0;
    return c->distance_to(s) < 10.0f ? 1 : 0;
}

// Sends up to count civilians in table order, not the nearest first. The one that began the hunt
// is kept out by its mark in tasked_this_update_, so it must be marked before this call. The
// helpers' entries keep their resource and quota.
void MORAK_TacAIModule::send_hunters(int32_t unit_id, int count, int32_t target_id) {
    (void)unit_id;
    const VOK_Static_Object* s = object(target_id);
    VOK_Game_World* w = world();
    if (!s || !w || !w->command_processor) return;
    int sent = 0;
    for (int i = 0; i < gatherer_count_ && sent < count; ++i) {
        if (!can_join_hunt(i, target_id)) continue;
        const int32_t id = gatherers_[i].unit_id;
        w->command_processor->command_task_ids(player_number(), &id, 1, target_id, 0, s->x, s->y, 0);
        tasked_this_update_.add_unique(id);
        ++sent;
    }
}

// Uses the same test as send_hunters, so it tells how many that method could send at this moment.
// It is reached through hunter_count_of while a site is being chosen.
int MORAK_TacAIModule::count_possible_hunters(int32_t target_id) const {
    if (!object(target_id)) return 0;
    int n = 0;
    for (int i = 0; i < gatherer_count_; ++i)
        n += can_join_hunt(i, target_id);
    return n;
}

// ---- free units and civilians

int MORAK_TacAIModule::is_unit_free(int32_t id) const {
    // A unit is free when its action is not under way, its AI is idle and its formation, if any,
    // is not moving. A unit without an action is treated as state_none.
    const VOK_Static_Object* o = object(id);
    const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
    if (!ai) return 0;
    const VOK_Action_List* list = o->get_action_list();
    const VOK_Action* action = list ? list->current() : nullptr;
    const int state = action ? static_cast<int>(action->state) : static_cast<int>(VOK_Action::state_none);
    // This depends on the order of the state values: those up to state_search count as not yet
    // busy, and of the later ones only failed and invalidated do. A new state must be placed with
    // this in mind.
    if (state > VOK_Action::state_search && state != VOK_Action::state_failed &&
        state != VOK_Action::state_invalidated)
        return 0;
    const int32_t activity = ai->get_activity();
    const bool idle =
        activity == ai_activity_none ||
        (activity == ai_activity_take_over && ai->get_target_id() == -1 && state == VOK_Action::state_wait);
    if (!idle) return 0;
    // A member of a moving formation may look idle but is still travelling with the group. A
    // formation that can't be found does not hold the unit back.
    if (o->formation_id != -1) {
        const VOK_Game_World* w = world();
        const VOK_Formation* f = w ? w->get_formation(o->formation_id) : nullptr;
        if (f && f->is_moving()) return 0;
    }
    return 1;
}

// Mode -1 ignores the position, so the first suitable civilian is returned.
int32_t MORAK_TacAIModule::find_free_civilian(int kind) {
    return find_free_civilian_near(kind, 0, 0, -1);
}

// Kind tells which roles may be disturbed: 0 any, 1 no gatherers, 3 no explorers, any other value
// neither of them. Mode 1 takes the nearest to the point, 0 the farthest, any other the first in
// the list. Returns -1 if there is none.
int32_t MORAK_TacAIModule::find_free_civilian_near(int kind, int x, int y, int mode) {
    auto usable = [&](int32_t id) {
        if (tasked_this_update_.contains(id)) return false;
        const VOK_Static_Object* o = object(id);
        return o && o->get_unit_ai();
    };
    // First a civilian with no work at all.
    for (int32_t i = 0; i < civilians_.count(); ++i) {
        const int32_t id = civilians_.get(i);
        if (usable(id) && !gatherer_entry_of(id) && !explorers_.contains(id) && is_unit_free(id)) return id;
    }
    int32_t best = -1;
    float best_d = 0.0f;
    for (int32_t i = 0; i < civilians_.count(); ++i) {
        const int32_t id = civilians_.get(i);
        if (!usable(id)) continue;
        const bool gathering = gatherer_entry_of(id) != nullptr, exploring = explorers_.contains(id);
        if ((kind == 1 && gathering) || (kind == 3 && exploring) ||
            (kind != 0 && kind != 1 && kind != 3 && (gathering || exploring)))
            continue;
        if (!is_unit_free(id)) continue;
        if (mode != 0 && mode != 1) return id;
        const float d = object(id)->distance_to_point(static_cast<float>(x), static_cast<float>(y));
        // On equal distance the one earlier in the list stays.
        if (best == -1 || (mode == 1 ? d < best_d : d > best_d)) best = id, best_d = d;
    }
    return best;
}

// ---- exploring

int MORAK_TacAIModule::find_exploration_point(int32_t unit_id, int* out_x, int* out_y) {
    VOK_Static_Object* c = object(unit_id);
    if (!c || !player_ai_) return 0;
    MORAK_InfAIModule& info = player_ai_->information;
    const VOK_Static_Object* home = main_building();
    const VOK_Game_World* w = world();
    if (home && w && w->map) {
        const int zone = c->own_zone();
        const int hx = vok_trunc(home->x), hy = vok_trunc(home->y);
        const int width = w->map->width, height = w->map->height;
        int best_x = -1, best_y = -1;
        float best_d = 0.0f;
        static const int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
        // Eight directions at three distances give 24 points. For a building at 50, 50 the first
        // ring runs from 40, 40 to 60, 60. The nearest to the unit wins over all three rings, not
        // the innermost ring.
        for (int d : {10, 15, 20})
            for (const auto& step : ring) {
                const int x = hx + step[0] * d, y = hy + step[1] * d;
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                // A true answer from is_explore_candidate rules the point out, here and in the
                // grid search below.
                if (info.is_explore_candidate(x, y) || c->zone_at(x, y) != zone) continue;
                const float dist = c->distance_to_point(static_cast<float>(x), static_cast<float>(y));
                if (best_x < 0 || dist < best_d) best_x = x, best_y = y, best_d = dist;
            }
        if (best_x >= 0) {
            if (out_x) *out_x = best_x;
            if (out_y) *out_y = best_y;
            // The point is marked when it is handed out, not when the unit arrives.
            info.mark_explored(best_x, best_y);
            return 1;
        }
        if (info.find_remembered_enemy_to_scout(unit_id, out_x, out_y)) return 1;
        // Nothing known to scout and the near rings seen: the explorer goes on over the whole map,
        // to the points of a 10-tile grid. Left to itself the unit only looks about where it
        // stands, and may stay in a corner for good. The nearest never explored point comes first;
        // when every point has been explored, the points out of sight now are visited again in
        // turn (`find_sweep_point`), so that enemies that moved or built later are found.
        auto each_grid_point = [&](auto&& visit) {
            // Starting at 5 puts the points in the middle of 10 x 10 squares: a map 120 wide has
            // columns 5, 15 and so on up to 115.
            for (int y = 5; y < height; y += 10)
                for (int x = 5; x < width; x += 10)
                    if (c->zone_at(x, y) == zone) visit(x, y);
        };
        each_grid_point([&](int x, int y) {
            if (info.is_explore_candidate(x, y)) return;
            const float dist = c->distance_to_point(static_cast<float>(x), static_cast<float>(y));
            if (best_x < 0 || dist < best_d) best_x = x, best_y = y, best_d = dist;
        });
        if (best_x < 0 && !find_sweep_point(c, unit_id, &best_x, &best_y)) return 0;
        if (out_x) *out_x = best_x;
        if (out_y) *out_y = best_y;
        info.mark_explored(best_x, best_y);
        return 1;
    }
    // Without a main building or a map there is no centre for the rings, so only a remembered
    // enemy can give a point.
    return info.find_remembered_enemy_to_scout(unit_id, out_x, out_y);
}

int MORAK_TacAIModule::find_sweep_point(VOK_Static_Object* unit, int32_t salt, int* out_x, int* out_y) const {
    const VOK_Game_World* w = world();
    const VOK_Player* p = player();
    const VOK_Player_Visible_Map* sight = p ? p->visible_map : nullptr;
    if (!unit || !w || !w->map || !sight) return 0;
    const int zone = unit->own_zone();
    // The points of a 10-tile grid in the unit's zone that the player does not see now, taken in
    // turn by the world's minutes, each caller (salt) at its own place in the turn.
    auto each_point = [&](auto&& visit) {
        for (int y = 5; y < w->map->height; y += 10)
            for (int x = 5; x < w->map->width; x += 10)
                if (unit->zone_at(x, y) == zone && sight->get_visibility(x, y) != visibility_visible)
                    visit(x, y);
    };
    uint32_t count = 0;
    // The points are visited twice, first to count them and then to stop at the chosen one. Both
    // passes use the same filter and order, so the index fits without a list being stored.
    each_point([&](int, int) { ++count; });
    // This must come before the remainder below, which would divide by zero.
    if (count == 0) return 0;
    // At 180000 ms a unit with id 4 gets 3 + 28 = 31; with 12 points the remainder is 7, the
    // eighth point. The choice moves on by one each minute, as long as the set of unseen points
    // does not change.
    const uint32_t pick = (world_time() / 60000 + static_cast<uint32_t>(salt) * 7u) % count;
    uint32_t n = 0;
    each_point([&](int x, int y) {
        if (n++ != pick) return;
        if (out_x) *out_x = x;
        if (out_y) *out_y = y;
    });
    return 1;
}

// Returns 1 in every case. Without an exploration point the order still goes out, with the
// position -1, -1. Flag 1 also makes the unit an explorer and ends its gathering; other values
// leave its role alone.
int MORAK_TacAIModule::send_explorer(int32_t unit_id, int flag) {
    tasked_this_update_.add_unique(unit_id);
    int x = -1, y = -1;
    if (!find_exploration_point(unit_id, &x, &y)) x = y = -1;
    if (flag == 1) {
        explorers_.add_unique(unit_id);
        remove_gatherer(unit_id);
    }
    if (VOK_Player* p = player())
        p->queue_unit_ai_order(player_number(), unit_id, ai_order_explore, -1, 0, static_cast<float>(x),
                               static_cast<float>(y), -1.0f, 1.0f, 1, 0, 1);
    return 1;
}

// Sends a civilian exploring unless it is busy. 1 means that it was sent or is doing something
// that should go on; 0 means that it was not sent.
int MORAK_TacAIModule::task_civilian_explorer(int32_t unit_id, int flag) {
    if (tasked_this_update_.contains(unit_id)) return 0;
    const VOK_Static_Object* c = object(unit_id);
    const UnitAIModule* ai = c ? c->get_unit_ai() : nullptr;
    if (!ai) return 0;
    const int32_t a = ai->get_activity();
    // The work activity is not in this list: a civilian at work with empty hands is sent off,
    // while one with a load is held back by the next test.
    if (a == ai_activity_attack || a == ai_activity_gather || a == ai_activity_build ||
        a == ai_activity_repair || a == ai_activity_explore)
        return 1;
    if (is_carrying(c)) return 0;
    const int32_t order = ai->get_order();
    if ((order == ai_order_move && ai->order_parameter == 100) || order == ai_order_build) return 0;
    // An explore order already waiting is enough; a second would pile up behind it.
    if (ai->has_queued_order(ai_order_explore)) return 0;
    return send_explorer(unit_id, flag);
}

// The position passed in is only a fallback: a point from find_exploration_point replaces it. Only
// civilians enter the explorer list, so other units can be sent without being counted against
// wanted_explorers_.
int MORAK_TacAIModule::send_explorer_to(int32_t unit_id, float x, float y) {
    tasked_this_update_.add_unique(unit_id);
    if (civilians_.contains(unit_id)) {
        explorers_.add_unique(unit_id);
        remove_gatherer(unit_id);
    }
    int px = -1, py = -1;
    float tx = x, ty = y;
    if (find_exploration_point(unit_id, &px, &py)) tx = static_cast<float>(px), ty = static_cast<float>(py);
    if (VOK_Player* p = player())
        p->queue_unit_ai_order(player_number(), unit_id, ai_order_explore, -1, 0, tx, ty, -1.0f, 1.0f, 1, 0,
                               1);
    return 1;
}

int MORAK_TacAIModule::initial_exploration_met() const {
    const int32_t required = numbers_[sn_initial_exploration_required];
    if (required <= 0) return 1;
    // The percentage is truncated, so 59.9 percent explored counts as 59 and does not meet a
    // requirement of 60.
    const int explored = vok_trunc(explored_share() * 100.0f);
    return explored >= required ? 1 : 0;
}

float MORAK_TacAIModule::explored_share() const {
    const VOK_Player* p = player();
    if (!p) return 0.0f;
    return p->get_explored_fraction();
}

// ---- the civilian phases

int MORAK_TacAIModule::task_civilians(uint32_t t0, uint32_t budget) {
    if (civilians_.empty()) {
        resume_ids_[0] = -1;
        return 0;
    }
    if (player_ai_) {
        MORAK_InfAIModule& info = player_ai_->information;
        info.hunter_count = hunter_count_of;
        info.hunter_context = this;
        info.has_transports = !air_transports_.empty() || !transport_boats_.empty() ? 1 : 0;
        // Cleared on a resumed call too, so a farm taken earlier in the same round is no longer
        // listed.
        info.farms_taken().clear();
    }
    // Roles are balanced only at the start of a round; a resumed call goes straight to the
    // reviews.
    if (resume_ids_[0] == -1) {
        // Balance the jobs first.
        const VOK_Static_Object* home = main_building();
        auto free_one = [&](int kind) {
            return home ? find_free_civilian_near(kind, vok_trunc(home->x), vok_trunc(home->y), 1)
                        : find_free_civilian(kind);
        };
        while (explorers_.count() < wanted_explorers_) {
            int32_t c = free_one(3);
            // Gatherers give way to exploring only while there are more of them than wanted.
            if (c == -1 && gatherer_count_ > wanted_gatherers_) {
                // A gatherer that carries nothing leaves gathering: one at work first, then one on its way.
                for (int32_t activity : {int32_t{ai_activity_work}, int32_t{ai_activity_gather}}) {
                    for (int32_t i = 0; i < civilians_.count() && c == -1; ++i) {
                        const int32_t id = civilians_.get(i);
                        const VOK_Static_Object* o = object(id);
                        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
                        if (ai && ai->get_activity() == activity && !is_carrying(o) &&
                            !explorers_.contains(id))
                            c = id;
                    }
                    if (c != -1) break;
                }
            }
            if (c == -1) break;
            // The order matters: forget_civilian also removes the id from the explorers, so adding
            // it first would undo the change and the loop would not advance.
            forget_civilian(c);
            explorers_.add_unique(c);
        }
        while (explorers_.count() > wanted_explorers_ && !explorers_.empty()) {
            const int32_t c = explorers_.get(0);
            explorers_.remove_at(0);
            send_stop(&c, 1);
        }
        // Kind 2 accepts neither gatherers nor explorers, so no civilian is taken from a role
        // here. The loop must also end when the table is full, or it would repeat without
        // progress.
        while (gatherer_count_ < wanted_gatherers_) {
            const int32_t c = free_one(2);
            if (c == -1 || !add_gatherer(c)) break;
        }
        // Set before the time check, so that a call that ends here is followed by the reviews and
        // not by another balancing.
        resume_ids_[0] = civilians_.get(0);
        if (timeGetTime() - t0 >= budget) return 0;
    }
    int32_t i = 0;
    // If the stored civilian has left the list, the search runs to the end, nothing is handled and
    // the next call starts a new round.
    while (i < civilians_.count() && civilians_.get(i) != resume_ids_[0])
        ++i;
    int handled = 0;
    for (; i < civilians_.count(); ++i) {
        const int32_t c = civilians_.get(i);
        ++handled;
        if (explorers_.contains(c)) {
            task_civilian_explorer(c, 1);
        } else if (!review_gatherer(c)) {
            // A civilian that could not be reviewed gets an entry if it has none; its first review
            // then comes in a later round. The recount and the time check are skipped for it.
            add_gatherer(c);
            continue;
        }
        // Recounted after each civilian, so the next review sees the places this one took or left.
        compute_gatherer_distribution();
        resume_ids_[0] = i + 1 < civilians_.count() ? civilians_.get(i + 1) : -1;
        // Tested after the work, so a civilian is handled before the budget can end the call. The
        // unsigned difference stays right when the millisecond clock wraps round.
        if (resume_ids_[0] != -1 && timeGetTime() - t0 >= budget) return handled;
    }
    resume_ids_[0] = -1;
    return handled;
}

// Handles what the reviews leave over: loaded civilians that stand about and attackers whose
// target is gone. Those tasked in this update are skipped so that their new orders are not
// overwritten.
void MORAK_TacAIModule::upkeep_civilians() {
    VOK_Player* p = player();
    for (int32_t i = 0; i < civilians_.count(); ++i) {
        const int32_t id = civilians_.get(i);
        VOK_Static_Object* o = object(id);
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        if (!ai || tasked_this_update_.contains(id)) continue;
        const VOK_Action_List* list = o->get_action_list();
        const VOK_Action* action = list ? list->current() : nullptr;
        const int state = action ? static_cast<int>(action->state) : static_cast<int>(VOK_Action::state_none);
        const bool resting = state == VOK_Action::state_none || state == VOK_Action::state_done ||
                             state == VOK_Action::state_wait;
        // All the signs of rest are needed together: a unit between two steps may stand still for
        // a moment while it still has an order or an action under way.
        if (o->current_speed() == 0.0f && is_carrying(o) && ai->orders().empty() && resting) {
            // An idle carrier delivers what it holds, or stops.
            VOK_Static_Object* drop = player_ai_ ? player_ai_->information.nearest_drop_site(o) : nullptr;
            // The mark is set only when the command was accepted; a refused one leaves the
            // civilian open to other tasks in this update.
            if (drop && p && p->command_order_one(o, drop, drop->x, drop->y))
                tasked_this_update_.add_unique(id);
            else if (!drop)
                send_stop(&id, 1);
        } else if (ai->get_order() == ai_order_attack) {
            const VOK_Static_Object* t = object(ai->get_target_id());
            // A target that no longer exists or has a state above 2 ends the attack.
            if (!t || t->state > 2) send_stop(&id, 1);
        }
    }
    purge_lost_units();
}

// Writes one line with the state of the civilians. Carrying overlaps with the activities, and
// other activities are not listed, so the parts need not add up to the total. The figures per
// resource are those of the last distribution and any tasks since.
void MORAK_TacAIModule::trace_economy() {
    if (!player_ai_) return;
    int idle = 0, carrying = 0, gathering = 0, building = 0, exploring = 0;
    for (int32_t id : civilians_.items()) {
        const VOK_Static_Object* o = object(id);
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        if (!ai) continue;
        const int32_t a = ai->get_activity();
        idle += a == ai_activity_none;
        gathering += is_gathering(a);
        building += a == ai_activity_build;
        exploring += a == ai_activity_explore;
        carrying += is_carrying(o);
    }
    player_ai_->trace(
        "civ %d %d %d idle %d gather %d build %d explore %d carry %d by %d %d %d %d wanted %d %d %d %d",
        civilians_.count(), explorers_.count(), gatherer_count_, idle, gathering, building, exploring,
        carrying, gatherers_by_resource_[0], gatherers_by_resource_[1], gatherers_by_resource_[2],
        gatherers_by_resource_[3], wanted_by_resource_[0], wanted_by_resource_[1], wanted_by_resource_[2],
        wanted_by_resource_[3]);
}
