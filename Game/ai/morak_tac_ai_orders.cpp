// The tactical module's building tasks (help build, repair, new buildings of the build list and the
// placement left pending), the trade-boat and garrison upkeep of phase 19 and the small queries the
// other modules ask. Every order leaves as an ordinary unit-AI order or command of the player.
#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_command_handler.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// Strategic numbers read here.
constexpr int number_minimum_amount_for_trading = 216;

// The passable terrains the builder's second tile search allows (shallows and crossings), and the
// narrower set tried when the player could carry the builder.
constexpr int32_t builder_terrains[5] = {1, 22, 23, 16, 15};
// Kept at five entries so it fits the same parameter as builder_terrains; -1 fills the two slots
// where that list has 16 and 15.
constexpr int32_t carried_terrains[5] = {1, 22, 23, -1, -1};

// Accepts null, so callers can pass the result of object(id) straight in. A non-null result also
// proves that the object itself exists.
const UnitAIModule* unit_ai_of(const VOK_Static_Object* o) {
    return o ? o->get_unit_ai() : nullptr;
}

} // namespace

// ---- the civilian choice and the builder count

int32_t MORAK_TacAIModule::find_nearest_civilian(int x, int y) const {
    // One pass over the civilians: the filters drop those unfit or already busy, and the smallest
    // edge distance to the point wins. The result is -1 when nobody passes, which callers must
    // test.
    int32_t best = -1;
    float best_d = 0.0f;
    for (int32_t id : civilians_.items()) {
        // The building tasks call record_tasked on the civilian they send, and this test keeps
        // later searches from choosing a civilian so marked.
        if (is_tasked(id)) continue;
        const VOK_Static_Object* o = object(id);
        const UnitAIModule* ai = unit_ai_of(o);
        if (!ai || !o->master) continue;
        const int type = o->master->id;
        if (type == 259 || type == 214) continue;
        // A civilian holding more than 7 is left to its present work; one with exactly 7 may still
        // be chosen.
        if (o->resource_amount > 7.0f) continue;
        // This tests the order and not the activity, so a gathering civilian stays a candidate.
        // send_to_help_build looks at the activity later.
        const int32_t order = ai->get_order();
        if (order == ai_order_attack || order == ai_order_build || order == ai_order_enter ||
            order == ai_order_repair)
            continue;
        const float d = edge_distance_to(id, static_cast<float>(x), static_cast<float>(y));
        // best_d means nothing until best is set, hence the test for -1. The comparison is strict,
        // so among equals the earlier entry stays: distances 5, 3, 3 give the second civilian.
        if (best == -1 || d < best_d) best = id, best_d = d;
    }
    return best;
}

// Builders are counted by what their unit AI is doing now, so one that was just sent does not
// count until its activity changes. k may be null when the caller needs the total alone.
int MORAK_TacAIModule::count_builders(int* k) const {
    int n = 0, on_class_6 = 0;
    for (int32_t id : civilians_.items()) {
        const VOK_Static_Object* o = object(id);
        const UnitAIModule* ai = unit_ai_of(o);
        if (!ai || o->state > 2 || ai->get_activity() != ai_activity_build) continue;
        ++n;
        const VOK_Static_Object* t = object(ai->get_target_id());
        // A builder whose target no longer exists still counts in n, but not in the class 6 count.
        if (t && t->master && t->master->object_class == 6) ++on_class_6;
    }
    if (k) *k = on_class_6;
    return n;
}

// ---- orders of the building tasks

// A path for the unit to the point, or across water when the player can carry it: the simple path
// test first, then the unit's tile search with the extra passable terrains; with air transports or
// with transport boats and a narrower second search, the place counts as reachable.
static bool builder_can_reach(MORAK_TacAIModule& m, VOK_Static_Object* unit, VOK_Static_Object* target, float x,
                              float y, float range, int tile_search, int air_transports, int transport_boats) {
    // When reach_test is set, its answer replaces all path finding below; -1 stands for no target
    // object. send_to_repair consults the same hook.
    if (m.reach_test) return unit && m.reach_test(unit->id, target ? target->id : -1, x, y) != 0;
    VOK_Game_World* w = m.world();
    if (!w || !unit) return false;
    float length = 0.0f;
    // With a target object the path is asked for between the two objects; without one, as for a
    // new site, it leads to bare coordinates, and tile_search matters in that case alone.
    if (target) {
        XYZPoint from, to;
        from.x = unit->x, from.y = unit->y, from.z = unit->z;
        to.x = target->x, to.y = target->y, to.z = target->z;
        if (w->path_finder().request_path(unit, target, from, to, range, &length, -1, -1, 0, nullptr, nullptr))
            return true;
    } else if (w->path_finder().find_unit_path_simple(unit, &length, unit->x, unit->y, x, y, range, -1, -1,
                                                       static_cast<uint8_t>(tile_search))) {
        return true;
    }
    auto* mover = dynamic_cast<VOK_Moving_Object*>(unit);
    if (!mover) return false;
    const int tx = vok_trunc(x), ty = vok_trunc(y);
    const int32_t target_id = target ? target->id : -1;
    // The waypoints found are thrown away: the caller wants a yes or no, and the unit's route is
    // not set here.
    VOK_Waypoint_List list;
    if (!mover->canPathWithAdditionalPassability(tx, ty, range, target_id, &length, builder_terrains, &list))
        return false;
    // Any air transport settles it after the wide search. With transport boats alone, the place
    // must also be reachable with the narrower terrains, or the answer is no.
    if (air_transports > 0) return true;
    if (transport_boats <= 0) return false;
    VOK_Waypoint_List second;
    return mover->canPathWithAdditionalPassability(tx, ty, range, target_id, &length, carried_terrains, &second) != 0;
}

// Runs in up to three steps: pick the item, find its site, send a builder. new_build_phase passes
// neither item nor site, so all three run; pending_placement_phase brings both and goes straight
// to the builder. The result is 1 once the build command has been issued.
int MORAK_TacAIModule::start_new_building(int32_t builder, const VOK_Build_List_Item* item,
                                          std::unique_ptr<VOK_Construction_Item> site, uint32_t start_ms) {
    if (!player_ai_) return 0;
    // The item by id: the build list may move its entries while this runs.
    int32_t item_id = item ? item->item_id : -1;
    if (!item) {
        const VOK_Build_List_Item* next = player_ai_->build.next_item(0);
        if (!next) return 0;
        item_id = next->item_id;
    }
    VOK_Build_List_Item* chosen = player_ai_->build.find_item(item_id);
    if (!chosen) return 0;
    if (!site) {
        // This discards any earlier search state, which is why new_build_phase does not come here
        // while placement_pending is 1. The item id is kept so that pending_placement_phase can
        // find the entry again.
        placement_ = MORAK_Placement_State();
        placement_item_ = item_id;
        const int r = player_ai_->construction.place_item(*chosen, builder, placement_, start_ms, &site);
        // A search that has not ended leaves the flag at 1 and the method returns 0 below;
        // pending_placement_phase carries on from the same placement_ state.
        placement_pending = placement_.continuing ? 1 : 0;
        if (r != MORAK_InfAIModule::site_item || !site) return 0;
        // The search may have moved the list's entries: look the item up again.
        chosen = player_ai_->build.find_item(item_id);
        if (!chosen) return 0;
    }
    const int type = site->type;
    const float sx = site->x, sy = site->y;
    // The builder is chosen after the site is known, so that the nearest civilian is measured from
    // the real place.
    if (builder == -1) builder = find_nearest_civilian(vok_trunc(sx), vok_trunc(sy));
    VOK_Static_Object* b = object(builder);
    // A city plan's place given to the item is free again when no building is started there.
    if (!unit_ai_of(b)) {
        player_ai_->construction.release_at(sx, sy, 0);
        return 0;
    }
    // Half the building's width, rounded up, is how close the builder must get: a size of 3 gives
    // 2, a size of 4 also gives 2.
    const float radius = std::ceil(site->size_x * 0.5f);
    if (!builder_can_reach(*this, b, nullptr, sx, sy, radius, type == 45 ? 0 : 1, air_transports_.count(),
                           transport_boats_.count())) {
        player_ai_->information.set_placement_record(type, vok_trunc(sx), vok_trunc(sy), 2);
        player_ai_->construction.release_at(sx, sy, 0);
        return 0;
    }
    chosen->in_progress = 1;
    chosen->finished = 0;
    // The builder gives up its place among the explorers, so it is not held as both.
    explorers_.remove_value(builder);
    record_tasked(builder);
    // From here new_build_phase starts nothing more while the flag is set, and repair_phase may
    // run even with the builder cap reached.
    if (type == 276) build_276_started_ = 1;
    VOK_Game_World* w = world();
    auto* handler = w ? dynamic_cast<MORAK_Command_Handler*>(w->command_processor.get()) : nullptr;
    if (!handler) return 0;
    handler->command_build(player_number(), &builder, 1, type, sx, sy, item_id);
    player_ai_->trace("build-start %d %d %d %d", type, vok_trunc(sx), vok_trunc(sy), builder);
    return 1;
}

// Returns 1 when a build order was queued. On 0, help_build_phase goes on to its next building, so
// a refusal here does not end the pass.
int MORAK_TacAIModule::send_to_help_build(int32_t civilian, int32_t building) {
    VOK_Static_Object* c = object(civilian);
    VOK_Static_Object* b = object(building);
    if (!c || !b || !b->master) return 0;
    if (!builder_can_reach(*this, c, b, b->x, b->y, 1.0f, 1, air_transports_.count(), transport_boats_.count())) {
        // Nobody reaches it: the foundation goes, unless it is of the watched type or class 6.
        if (b->master->id != 276 && b->master->object_class != 6) {
            VOK_Game_World* w = world();
            if (auto* handler = w ? dynamic_cast<MORAK_Command_Handler*>(w->command_processor.get()) : nullptr)
                handler->command_delete_object(b);
        }
        return 0;
    }
    // The record comes before the refusals below, so a civilian turned down for its activity is
    // marked as well.
    record_tasked(civilian);
    const int priority = order_priority_for_distance(b->distance_to(c));
    const UnitAIModule* ai = unit_ai_of(c);
    if (ai) {
        // find_nearest_civilian filtered by order; the activity can differ from it, so a civilian
        // that is fighting is stopped here.
        if (ai->get_activity() == ai_activity_attack) return 0;
        if (ai->get_activity() == ai_activity_gather) {
            // A gatherer whose target is in state 2 stays at its work; one whose target is gone or
            // in another state may be taken away.
            const VOK_Static_Object* t = object(ai->get_target_id());
            if (t && t->state == 2) return 0;
        }
    }
    VOK_Player* p = player();
    if (!p) return 0;
    p->queue_unit_ai_order(player_number(), civilian, ai_order_build, building,
                           static_cast<uint8_t>(player_number()), b->x, b->y, b->z, 1.0f, 1, 1,
                           static_cast<uint8_t>(priority));
    return 1;
}

int MORAK_TacAIModule::send_to_repair(int32_t civilian, int32_t building) {
    VOK_Static_Object* c = object(civilian);
    VOK_Static_Object* b = object(building);
    auto* mover = dynamic_cast<VOK_Moving_Object*>(c);
    // The cast also covers a missing civilian, since casting a null pointer gives null.
    if (!mover || !b) return 0;
    float length = 0.0f;
    // Unlike the build tasks, repair needs a direct path: transports are not considered, so a
    // damaged building across water gets nobody.
    if (reach_test ? !reach_test(civilian, building, b->x, b->y) : !mover->canPathToObject(building, 1.0f, &length))
        return 0;
    record_tasked(civilian);
    const int priority = order_priority_for_distance(b->distance_to(c));
    VOK_Player* p = player();
    if (!p) return 0;
    p->queue_unit_ai_order(player_number(), civilian, ai_order_repair, building,
                           static_cast<uint8_t>(player_number()), b->x, b->y, b->z, 1.0f, 1, 0,
                           static_cast<uint8_t>(priority));
    return 1;
}

// ---- the build phases

void MORAK_TacAIModule::help_build_phase() {
    // Sends at most one civilian per call: the walk ends at the first order that goes out.
    if (!player_ai_) return;
    int k = 0;
    const int n = count_builders(&k);
    // The cap is exclusive: with a cap of 2, two civilians already building end the phase.
    if (n >= get_strategic_number(sn_cap_civilian_builders)) return;
    // Copy the list: an order may change what the information module holds.
    const std::vector<int32_t> buildings(player_ai_->information.own_buildings().items().begin(),
                                         player_ai_->information.own_buildings().items().end());
    // The buildings someone already builds, gathered once for the walk.
    std::vector<int32_t> worked;
    for (int32_t c : civilians_.items()) {
        const UnitAIModule* ai = unit_ai_of(object(c));
        if (ai && ai->get_activity() == ai_activity_build) worked.push_back(ai->get_target_id());
    }
    for (int32_t id : buildings) {
        VOK_Static_Object* b = object(id);
        if (!b || !b->master || b->state != 0) continue;
        const bool worked_on = std::find(worked.begin(), worked.end(), id) != worked.end();
        // Type 276 takes helpers even while others work on it. Any other building must have no
        // builder yet, and one of class 6 also needs fewer than two civilians on class 6. k is not
        // refreshed in the walk, which is sound because the first order sent ends it.
        const bool qualifies = b->master->id == 276 || (!worked_on && (b->master->object_class != 6 || k < 2));
        if (!qualifies) continue;
        // Who may go does not depend on the building: with nobody free the pass is over.
        const int32_t civilian = find_nearest_civilian(vok_trunc(b->x), vok_trunc(b->y));
        if (civilian == -1) return;
        if (send_to_help_build(civilian, id)) {
            last_build_time_ = static_cast<int32_t>(world_time());
            return;
        }
    }
}

// Compares damage as a whole percentage of the master's hit points, not in points, so a small
// building badly hurt goes before a large one with more points missing. Null means nothing
// qualifies.
VOK_Static_Object* MORAK_TacAIModule::find_most_damaged(int object_class, int type, int include_attacked) const {
    if (!player_ai_) return nullptr;
    VOK_Static_Object* best = nullptr;
    int best_percent = 0;
    for (int32_t id : player_ai_->owned_units()) {
        VOK_Static_Object* o = object(id);
        if (!o || !o->get_unit_ai() || o->state == 0) continue;
        // An annex stands for its main building.
        if (o->annex_parent) o = o->annex_parent;
        // The state is tested again because o may now be the main building. Several annexes can
        // lead to the same one, which changes nothing as equal damage does not replace the best.
        if (!o->master || o->state == 0 || o->master->object_class != object_class) continue;
        if (type != -1 && o->master->id != type) continue;
        const UnitAIModule* ai = o->get_unit_ai();
        // A building with pursuers is passed over unless the caller asks for it; repair_phase does
        // so for type 276 alone.
        if (!include_attacked && ai && ai->pursuer_ids().count() > 0) continue;
        const float maximum = static_cast<float>(o->master->hit_points);
        // The first test protects the division below; the second drops undamaged buildings and,
        // being negated, also a hit point value that is not a number.
        if (maximum <= 0.0f || !(o->hit_points < maximum)) continue;
        if (!o->can_be_repaired_by(player_number())) continue;
        if (o->countdown != 0) continue;
        // Whole-number arithmetic: 450.5 of 600 points leaves 149 missing, and 14900 / 600 gives
        // 24. Damage under one percent gives 0 and is not chosen, since best_percent starts at 0.
        const int percent = vok_trunc(maximum - o->hit_points) * 100 / static_cast<int>(maximum);
        if (percent > best_percent) best = o, best_percent = percent;
    }
    return best;
}

void MORAK_TacAIModule::repair_phase() {
    if (!player_ai_) return;
    const int builders = player_ai_->count_units_with_activity(ai_activity_build);
    // Once type 276 is started or placed, repairs go ahead whatever the number of builders.
    if (!(builders < get_strategic_number(sn_cap_civilian_builders) || build_276_started_ || build_276_placed_))
        return;
    VOK_Static_Object* b = nullptr;
    // A fixed order of preference: a later type is looked at when the earlier ones have nothing to
    // repair, however badly damaged it is.
    if (build_276_placed_ == 1) b = find_most_damaged(18, 276, 1);
    if (!b) b = find_most_damaged(18, 82, 0);
    if (!b) b = find_most_damaged(18, 104, 0);
    // find_most_damaged rules out state 0 alone, so the other states besides 2 are refused here.
    if (!b || b->state != 2) return;
    // One repairer per building: if a civilian is already repairing it, no second one is sent.
    for (int32_t c : civilians_.items()) {
        const UnitAIModule* ai = unit_ai_of(object(c));
        if (ai && ai->get_activity() == ai_activity_repair && ai->get_target_id() == b->id) return;
    }
    const int32_t civilian = find_nearest_civilian(vok_trunc(b->x), vok_trunc(b->y));
    if (civilian != -1) send_to_repair(civilian, b->id);
}

void MORAK_TacAIModule::new_build_phase(uint32_t start_ms) {
    if (build_276_started_ != 0 || !player_ai_) return;
    const int builders = player_ai_->count_units_with_activity(ai_activity_build);
    if (!(builders < get_strategic_number(sn_cap_civilian_builders) || build_276_placed_ != 0)) return;
    // A placement still searching is finished by phase 18 first.
    if (placement_pending == 1) return;
    // With -1 and two nulls, start_new_building picks the item, the site and the builder itself.
    if (start_new_building(-1, nullptr, nullptr, start_ms)) last_build_time_ = static_cast<int32_t>(world_time());
}

void MORAK_TacAIModule::pending_placement_phase(uint32_t start_ms) {
    // A flag left at 1 without a search behind it is cleared here; otherwise new_build_phase would
    // stay blocked.
    if (!player_ai_ || !placement_.continuing) {
        placement_pending = 0;
        return;
    }
    VOK_Build_List_Item* item = player_ai_->build.find_item(placement_item_);
    // The item may have left the build list between calls. Its search is then dropped, which lets
    // new_build_phase start another.
    if (!item) {
        placement_ = MORAK_Placement_State();
        placement_pending = 0;
        return;
    }
    std::unique_ptr<VOK_Construction_Item> site;
    const int r = player_ai_->construction.place_item(*item, placement_.builder, placement_, start_ms, &site);
    placement_pending = placement_.continuing ? 1 : 0;
    // Covers both a search that goes on, with the flag still 1 for the next call, and one that
    // ended without a site.
    if (r != MORAK_InfAIModule::site_item || !site) return;
    item = player_ai_->build.find_item(placement_item_);
    // Handing over the site keeps start_new_building from searching again and from resetting
    // placement_.
    if (item && start_new_building(placement_.builder, item, std::move(site), start_ms))
        last_build_time_ = static_cast<int32_t>(world_time());
}

// ---- trade boats and garrisons

void MORAK_TacAIModule::update_trade_boats() {
    if (!player_ai_) return;
    const int minimum = get_strategic_number(number_minimum_amount_for_trading);
    VOK_Game_World* w = world();
    auto* handler = w ? dynamic_cast<MORAK_Command_Handler*>(w->command_processor.get()) : nullptr;
    for (int32_t id : trade_boats_.items()) {
        VOK_Static_Object* boat = object(id);
        if (!boat) continue;
        const int held = boat->resource_type;
        // A boat keeps its resource while the player's stock of it reaches the minimum.
        if (player_ai_->resource.get_amount(held) >= minimum) continue;
        // The first kind with enough stock wins, not the largest. With a minimum of 100, stocks of
        // 500, 200 and 50 for kinds 0, 1 and 2, and a boat on 2, it changes to 1. If none has
        // enough, the boat stays as it is.
        for (int j : {2, 1, 0}) {
            if (j == held || player_ai_->resource.get_amount(j) < minimum) continue;
            if (handler) handler->command_set_resource_kind_id(id, player_number(), j);
            break;
        }
    }
}

namespace {

// An enemy of the town threat lists counts as seen when alive and on a tile the player sees, or on
// an explored tile when its type stays shown in explored areas.
bool seen_by(const VOK_Player* p, const VOK_Static_Object* o) {
    if (!p || !o || !o->master || o->state > 2) return false;
    // Without a visibility map nothing can be hidden, so any living enemy counts as seen.
    if (!p->visible_map) return true;
    const uint8_t v = p->visible_map->get_visibility(vok_trunc(o->x), vok_trunc(o->y));
    return v == 15 || (v != 0 && o->master->visible_in_fog != 0);
}

} // namespace

void MORAK_TacAIModule::ungarrison_buildings() {
    if (!player_ai_) return;
    VOK_Player* p = player();
    VOK_Game_World* w = world();
    auto* handler = w ? dynamic_cast<MORAK_Command_Handler*>(w->command_processor.get()) : nullptr;
    if (!p || !handler) return;
    const MORAK_InfAIModule& inf = player_ai_->information;
    const std::vector<int32_t> buildings(inf.own_buildings().items().begin(), inf.own_buildings().items().end());
    for (int32_t id : buildings) {
        VOK_Static_Object* b = object(id);
        if (!b || !b->master || b->state > 2 || b->get_contents_count() <= 0) continue;
        const UnitAIModule* bai = b->get_unit_ai();
        // A building under pursuit keeps its garrison, whether or not an enemy is near.
        if (bai && bai->pursuer_ids().count() > 0) continue;
        const auto* combat = dynamic_cast<const VOK_Combat_Object*>(b);
        float reach = combat ? combat->get_max_range() : 0.0f;
        // A building without a real range, such as 0 or 0.5, is judged by its line of sight
        // instead, so that it does not empty itself with enemies in view.
        if (reach < 1.0f) reach = b->master->line_of_sight;
        bool enemy_near = false;
        for (const VOK_Growable_Array* list : {&inf.town_threat_units(), &inf.town_threat_civilians()}) {
            for (int32_t e : list->items()) {
                const VOK_Static_Object* enemy = object(e);
                // All three must hold: the enemy still exists, is within reach (the limit
                // included) and is seen. An unseen enemy does not keep the garrison inside.
                if (enemy && b->distance_to(enemy) <= reach && seen_by(p, enemy)) {
                    enemy_near = true;
                    break;
                }
            }
            if (enemy_near) break;
        }
        if (enemy_near) continue;
        // Let out, in content order, the own units that may leave.
        std::vector<int32_t> leaving;
        // The ids are gathered before any unload command, because letting units out can shift the
        // contents being indexed.
        for (int i = 0; i < b->get_contents_count(); ++i) {
            const VOK_Static_Object* u = b->content_at(i);
            // Units of other players stay inside, as do those of classes 46 and 1 below.
            if (!u || !u->master || u->owner != p) continue;
            const int c = u->master->object_class;
            if (c == 46 || c == 1) continue;
            leaving.push_back(u->id);
        }
        for (int32_t u : leaving)
            handler->command_unload(&b, 1, -1.0f, -1.0f, 3, u);
    }
}

// ---- queries

int MORAK_TacAIModule::count_target_player_objects() const {
    // Only the first target player is counted; without one the result is 0, the same as for a
    // target with nothing known.
    if (!player_ai_ || target_players_.empty()) return 0;
    const int target = target_players_.get(0);
    const MORAK_InfAIModule& inf = player_ai_->information;
    return inf.get_building_count(target) + inf.get_other_object_count(target);
}

int MORAK_TacAIModule::is_monk_target(int32_t object_id) const {
    // Ids are compared as they are, so asking about -1 would match a monk group whose target_id is
    // -1.
    for (const auto& g : groups_)
        if (g->group_type == group_monk && g->target_id == object_id) return 1;
    return 0;
}
