// Gather sites of the information module: which remembered resource site a gatherer should go to,
// and where a gatherer delivers what it carries.
#include "Game/ai/morak_inf_ai_module.h"

#include "Engine/data/master_static_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>

namespace {

// Strategic numbers of the gather-site search.
constexpr int sn_minimum_boar_hunt_group = 204, sn_max_carbon_drop = 233, sn_max_food_drop = 234,
              sn_max_hunt_drop = 235, sn_max_fish_boat_drop = 236, sn_max_nova_drop = 237,
              sn_max_metal_drop = 238;

// Truncates a map coordinate to its tile, 12.7 to 12. A negative value, a NaN or anything from
// 65536 up gives -1, because the range test fails before the cast could go out of range.
int site_tile(float v) {
    return v >= 0.0f && v < 65536.0f ? static_cast<int>(v) : -1;
}

// Drop-site master type for the resource a gatherer carries: -1 none.
int drop_type_for_resource(int resource) {
    // Resources 0 and 15 to 17 share one drop-site type. The -1 for other resources leaves the
    // gatherer with the type 109 buildings, which nearest_drop_site accepts for whatever is
    // carried.
    if (resource == 0 || (resource >= 15 && resource <= 17)) return 68;
    if (resource == 1) return 562;
    if (resource == 2) return 584;
    if (resource == 3) return 323;
    return -1;
}

} // namespace

// Looks through the own buildings in up to two passes and keeps the one with the least squared
// distance, which orders them as the true distance would. Null when the gatherer has no master or
// no building fits.
VOK_Static_Object* MORAK_InfAIModule::nearest_drop_site(VOK_Static_Object* gatherer) {
    if (!gatherer || !gatherer->master) return nullptr;
    const int wanted = drop_type_for_resource(gatherer->resource_type);
    const int zone = gatherer->own_zone();
    VOK_Static_Object* best = nullptr;
    float best_d = 0.0f;
    // The second pass, over buildings in other zones, runs only if the first found none, so a
    // building in the gatherer's zone wins however much further away it lies.
    for (int pass = 0; pass < 2 && !best; ++pass)
        for (int32_t id : own_buildings_.items()) {
            VOK_Static_Object* b = object(id);
            if (!b || !b->master || b->state != 2) continue;
            const int t = b->master->id;
            if (t != 109 && (wanted < 0 || t != wanted)) continue;
            const bool same_zone = gatherer->zone_at(site_tile(b->x), site_tile(b->y)) == zone;
            if (pass == 0 ? !same_zone : same_zone) continue;
            const float dx = b->x - gatherer->x, dy = b->y - gatherer->y, d = dx * dx + dy * dy;
            if (!best || d < best_d) {
                best = b;
                best_d = d;
            }
        }
    return best;
}

// One pass over the remembered sites of the kind rates each usable one, and the lowest score wins.
// It is no pure query: it counts holds down, marks used-up sites gone and raises the winner's
// choice count. When no site fits it returns -1 and leaves out_x and out_y untouched.
int32_t MORAK_InfAIModule::find_gather_site(int kind, VOK_Static_Object* g, int* out_x, int* out_y,
                                            int32_t* drop_site, const int32_t* excluded, int excluded_count) {
    if (drop_site) *drop_site = -1;
    if (kind < 0 || kind >= 4 || !g || !g->master) return -1;
    const bool water = (g->master->flag_byte() & 2) != 0;
    const uint32_t t_now = now();
    const int own = own_number();
    const int g_zone = g->own_zone();
    std::vector<MORAK_Site_Record>& list = sites_[kind];
    int best = -1;
    int64_t best_u = 0;
    bool closest_gone = false;
    for (size_t i = 0; i < list.size(); ++i) {
        MORAK_Site_Record& s = list[i];
        if (s.gone) continue;
        // The hold counts searches, not time: a hold of 3 skips the site in three searches and
        // lets the fourth consider it.
        if (s.hold > 0) {
            --s.hold;
            continue;
        }
        // A danger time of -1 means none was noted. The unsigned difference stays right when the
        // clock wraps around.
        if (s.danger_time != -1 &&
            static_cast<uint32_t>(t_now - static_cast<uint32_t>(s.danger_time)) < 60000u)
            continue;
        bool is_excluded = false;
        for (int e = 0; excluded && e < excluded_count; ++e)
            if (excluded[e] == s.id) is_excluded = true;
        if (is_excluded) continue;
        VOK_Static_Object* o = object(s.id);
        // A site whose resource is used up stays on the map (a bare bush, an empty mine) but yields
        // nothing: it is gone for the search, unless its kind is worked without a resource (farms,
        // which are renewed).
        if (!o || !o->master || (!(o->resource_amount > 0.0f) && !o->works_without_resource(o->master->id))) {
            s.gone = 1;
            if (s.id == closest_site_[kind]) closest_gone = true;
            continue;
        }
        const int c = o->master->object_class;
        const bool farm = o->master->id == 50;
        const bool alive = o->state == 2, dead = o->state > 2;
        int limit = -1;
        if (water)
            limit = strategic_number(sn_max_fish_boat_drop);
        else if (kind == 0)
            limit = strategic_number(c == 4 || c == 5 || c == 60 ? sn_max_hunt_drop : sn_max_food_drop);
        else
            limit = strategic_number(kind == 1   ? sn_max_carbon_drop
                                     : kind == 2 ? sn_max_metal_drop
                                                 : sn_max_nova_drop);
        // A limit of -1 means no limit, and a distance equal to the limit still passes.
        if (limit != -1 && s.drop_distance > limit) continue;
        const bool water_class = c == 23 || c == 24 || c == 25;
        // Class 25 is open to both sides: boats take it as a water class, and land gatherers are
        // barred from classes 23 and 24 only.
        if (water ? !water_class : (c == 23 || c == 24)) continue;
        const int on = o->target_holds;
        if (farm &&
            (!o->owner || o->owner->number != own || !alive || on > 0 || farms_taken_.contains(o->id)))
            continue;
        bool crowded = false;
        if (kind == 1 && on >= 2) crowded = true;
        if ((kind == 2 || kind == 3) && on >= 5) crowded = true;
        if (c == 27 && on > 3) crowded = true;
        // A living class 60 object needs enough hunters before it is offered. Without a
        // hunter_count callback the count is 0, so a positive minimum rules it out.
        if (c == 60 && alive) {
            const int hunters = hunter_count ? hunter_count(hunter_context, o->id) : 0;
            if (hunters < strategic_number(sn_minimum_boar_hunt_group)) crowded = true;
        }
        if (c == 60 && dead && on > 7) crowded = true;
        if (c == 1 && (o->get_container() || on > 3 || !visible_now(site_tile(o->x), site_tile(o->y))))
            crowded = true;
        if (c == 4 && on > 3) crowded = true;
        if (c == 25 && on > 2) crowded = true;
        if (water_class && on > 5) crowded = true;
        if (crowded) continue;
        // Lower is better. A plain site with weighted distance 6, 5 tiles from the gatherer and
        // chosen 120 times, scores 60 + 40 + 2 = 102.
        int64_t u = 10LL * s.weighted_distance;
        const float dx = o->x - g->x, dy = o->y - g->y, d2 = dx * dx + dy * dy;
        if (d2 <= 4.0f)
            u -= 40;
        else if (d2 > 16.0f)
            u += 40;
        if (c == 1) u -= 100;
        if (c == 27) u -= 75;
        if (c == 25) u += water ? 50 : -50;
        if (farm) u -= 50;
        if (c == 27 || c == 1) {
            u += s.times_chosen / 150;
            if (on > 2) u += 200;
        } else {
            u += s.times_chosen / 50;
        }
        if (dead && (c == 4 || c == 5 || c == 60) && o->resource_amount > 25.0f) u -= 25;
        // From here the score can only grow, so a loser is dropped before the zone lookup. On a
        // tie the earlier site stays.
        if (best >= 0 && u >= best_u) continue;
        if (!(c == 25 && !water)) {
            const bool same_zone = g->zone_at(site_tile(o->x), site_tile(o->y)) == g_zone;
            if (!same_zone) {
                if (!has_transports) continue;
                u += 50;
                if (best >= 0 && u >= best_u) continue;
            }
        }
        best = static_cast<int>(i);
        best_u = u;
        if (out_x) *out_x = site_tile(o->x);
        if (out_y) *out_y = site_tile(o->y);
    }
    // Done once after the loop, however many sites went, and also when the search returns nothing.
    if (closest_gone) recompute_closest_site(kind);
    if (best < 0) return -1;
    MORAK_Site_Record& s = list[static_cast<size_t>(best)];
    // The count makes later searches rate this site slightly worse, which spreads gatherers. It
    // stops at 255, where it adds 5 points, or 1 for classes 27 and 1.
    if (s.times_chosen < 255) ++s.times_chosen;
    if (drop_site) *drop_site = s.drop_site;
    return s.id;
}
