// The information module's target search for attacking groups (rating remembered objects, ordering
// them, path tests under the time budget), the group summary, the nearest own object of type 104
// and the landing points of transports.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_inf_ai_module.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Stands for a time that never ends. Being finite, it keeps the spreads free of the NaN that
// infinity minus infinity would give, and read_target_table refuses NaN.
constexpr float largest_time = 3.4028235e38f;
// Rates and spreads below this count as zero, which guards the divisions by them.
constexpr float tiny_rate = 1e-7f;
// The search's memory of a target player of -1: every player but nature.
constexpr int any_player = -1;
// Strategic numbers read by the search.
constexpr int sn_special_attack_type1 = 106, sn_special_attack_type2 = 107, sn_special_attack_type3 = 108,
              sn_do_not_transport_from_same_zone = 241;
// Master types whose candidates count as less wanted (flag 8 clear) when of class 18 or 7.
constexpr int less_wanted_types[] = {50, 68, 70, 103, 209, 323, 562, 584};
// Handed to the path test that takes additional terrains when the unit should get none.
constexpr int32_t no_extra_terrains[5] = {-1, -1, -1, -1, -1};

// Like a plain cast within the map's range, but NaN and negative values become -1 and large ones
// stop at 65536, so the cast stays defined and the result lies outside the map.
int tile_of_pos(float v) {
    if (!(v == v) || v < 0.0f) return -1;
    return v >= 65536.0f ? 65536 : static_cast<int>(v);
}

// Casting a float beyond the integer range is undefined, so the value is held at the ends.
// 2147483520 is the largest float below 2^31. NaN gives 0.
int32_t saturate_int(float v) {
    if (!(v == v)) return 0;
    if (v <= -2147483520.0f) return INT32_MIN;
    if (v >= 2147483520.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Bit 2 of the master's flag byte decides. An object without a master reads as a land unit.
bool is_water_unit(const VOK_Static_Object* o) {
    return o && o->master && (o->master->flag_byte() & 2) != 0;
}

int class_of_object(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

int type_of_object(const VOK_Static_Object* o) {
    return o && o->master ? o->master->id : -1;
}

// Attack rate of the attacker against the target: damage per second of its attack interval; an
// attacker without damage whose unit AI takes the target adds a tenth of the target's hit points.
float attack_rate(VOK_Static_Object* attacker, VOK_Static_Object* target) {
    auto* combat = dynamic_cast<VOK_Combat_Object*>(attacker);
    const float damage = combat ? combat->damage_against(target) : 0.0f;
    if (damage > tiny_rate) {
        // Damage 6 at an interval of 2 seconds gives 3 per second. An interval near zero would
        // blow up the division, so the damage itself then serves as the rate.
        const float interval = combat->get_reload_time();
        return interval > tiny_rate ? damage / interval : damage;
    }
    const UnitAIModule* ai = attacker ? attacker->get_unit_ai() : nullptr;
    // A tenth of the hit points per second means that one such attacker alone needs 10 seconds,
    // whatever the target's strength.
    if (ai && target && target->master && ai->is_target_class(target->master->object_class))
        return target->hit_points / 10.0f;
    return 0.0f;
}

// The corners belong to the area, so one from 33 to 47 is 15 tiles wide.
bool in_avoid_area(const MORAK_Avoid_Area& a, int x, int y) {
    return x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1;
}

} // namespace

// ---- the engine's answers to the path questions

int MORAK_Target_Paths::reach(VOK_Moving_Object* leader, VOK_Static_Object* target, float range,
                              const std::vector<MORAK_Avoid_Area>& avoid) {
    // Without avoid areas the engine's plain object path answers. With them a route is computed
    // first and then walked, and one step inside a forbidden area rejects the target. No second
    // route around the area is tried here.
    if (!leader || !target) return 0;
    float length = 0.0f;
    if (avoid.empty()) return leader->canPathToObject(target->id, range, &length) ? 1 : 0;
    VOK_Waypoint_List route;
    if (!leader->canPathWithAdditionalPassability(tile_of_pos(target->x), tile_of_pos(target->y), range,
                                                  target->id, &length, no_extra_terrains, &route))
        return 0;
    // Areas that hold the target itself do not count: the attack goes there anyway.
    const int tx = tile_of_pos(target->x), ty = tile_of_pos(target->y);
    auto crosses = [&](float x, float y) {
        const int px = tile_of_pos(x), py = tile_of_pos(y);
        for (const MORAK_Avoid_Area& a : avoid)
            if (in_avoid_area(a, px, py) && !in_avoid_area(a, tx, ty)) return true;
        return false;
    };
    // The route's points are its corners: walk each leg in steps of at most half a tile.
    XYZPoint from = route.get_point(0);
    // The start point is tested on its own because the leg loop below begins one step after each
    // leg's start.
    if (route.point_count() > 0 && crosses(from.x, from.y)) return 0;
    for (int32_t i = 1; i < route.point_count(); ++i) {
        const XYZPoint to = route.get_point(i);
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // A leg of 3 tiles gets 7 steps, and a leg of no length still gets one. From 1024 tiles on
        // the number is fixed at 2048, which bounds the loop and keeps the cast in range.
        const int steps = length < 1024.0f ? static_cast<int>(length * 2.0f) + 1 : 2048;
        for (int k = 1; k <= steps; ++k) {
            // The last step gives exactly 1, so the leg's end corner is tested here and need not
            // be tested again as the next leg's start.
            const float f = static_cast<float>(k) / static_cast<float>(steps);
            if (crosses(from.x + dx * f, from.y + dy * f)) return 0;
        }
        from = to;
    }
    return 1;
}

// Asks whether the leader itself could get there if the terrains listed below were open to it. A
// yes makes evaluate_targets report that the group needs a transport.
int MORAK_Target_Paths::transport_reach(VOK_Moving_Object* leader, VOK_Static_Object* target, float range) {
    if (!leader || !target) return 0;
    // The list has a fixed length of five, and -1 fills the slot that is not used.
    static const int32_t water[5] = {22, 23, 16, 15, -1};
    float length = 0.0f;
    VOK_Waypoint_List route; // the grid search needs a list to write into
    return leader->canPathWithAdditionalPassability(tile_of_pos(target->x), tile_of_pos(target->y), range,
                                                    target->id, &length, water, &route)
               ? 1
               : 0;
}

// Looks the terrain up in the table for the unit's restriction, where a value above 0 lets it
// pass. A terrain past the table's end, a missing table or a unit without a world or master counts
// as impassable.
int MORAK_Target_Paths::passes_terrain(VOK_Static_Object* unit, int terrain) {
    const VOK_Game_World* w = unit ? unit->get_world() : nullptr;
    if (!w || !unit->master || terrain < 0) return 0;
    const std::vector<float>* table = w->terrain_table(unit->master->terrain_restriction);
    return table && static_cast<size_t>(terrain) < table->size() &&
                   (*table)[static_cast<size_t>(terrain)] > 0.0f
               ? 1
               : 0;
}

// Asks for one path per wall type, with walls of that type allowed in the way, and gathers the ids
// of those met, without duplicates. A type that opens no path adds nothing. The result is 0 when
// no wall was gathered, even if a path exists.
int MORAK_Target_Paths::find_obstacles(VOK_Moving_Object* leader, VOK_Static_Object* target, float range,
                                       int owner, const std::vector<int32_t>& wall_types,
                                       std::vector<int32_t>& out) {
    out.clear();
    if (!leader || !target) return 0;
    for (int32_t type : wall_types) {
        int32_t ids[64];
        int32_t count = 0;
        float length = 0.0f;
        if (!leader->canPathWithObstructions(target->id, range, &length, owner, type, ids, &count, 64))
            continue;
        // The buffer holds 64 ids, so the reported count is cut to that before it is used as an
        // index.
        for (int32_t i = 0; i < std::min(count, 64); ++i)
            if (std::find(out.begin(), out.end(), ids[i]) == out.end()) out.push_back(ids[i]);
    }
    return out.empty() ? 0 : 1;
}

// The tile itself must be reached, with a range of 0 and no target object. reach_near_tile is the
// looser test.
int MORAK_Target_Paths::reach_tile(VOK_Moving_Object* unit, int x, int y) {
    if (!unit) return 0;
    float length = 0.0f;
    VOK_Waypoint_List route;
    return unit->canPathWithAdditionalPassability(x, y, 0.0f, -1, &length, no_extra_terrains, &route) ? 1 : 0;
}

// Aims at the middle of the tile with a range of 1, so stopping next to it counts. That suits a
// tile on which a remembered object stands.
int MORAK_Target_Paths::reach_near_tile(VOK_Moving_Object* unit, int x, int y) {
    if (!unit) return 0;
    float length = 0.0f;
    return unit->canPath(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, unit->z, 1.0f, -1,
                         &length)
               ? 1
               : 0;
}

// ---- the shared table

void MORAK_Target_Table::reset() {
    // The minima start at the top and the maxima below zero, so the first candidate sets both ends
    // of each spread.
    kill_min = threat_min = distance_min = largest_time;
    kill_max = threat_max = distance_max = -1.0f;
    for (MORAK_Target_Candidate& c : candidates)
        c = MORAK_Target_Candidate{};
    count = order_count = 0;
    std::fill(std::begin(used), std::end(used), uint8_t{0});
    covering.clear();
    avoid.clear();
    avoid.reserve(10);
    searcher = nullptr;
    // The number is raised, never cleared, so a group that kept an earlier number no longer
    // matches and cannot resume on a table filled for someone else.
    ++search;
}

// In a MORAK_World the modules of its players share the world's one table, so one module's search
// overwrites another's. Without such a world the module creates its own table at the first call
// and keeps it.
MORAK_Target_Table& MORAK_InfAIModule::target_table() {
    VOK_Player* p = player();
    if (auto* w = p ? dynamic_cast<MORAK_World*>(p->world) : nullptr) return w->ai_targets;
    if (!own_targets_) own_targets_ = std::make_unique<MORAK_Target_Table>();
    return *own_targets_;
}

int MORAK_InfAIModule::holds_target_search(uint64_t search) {
    const MORAK_Target_Table& t = target_table();
    // Number 0 means that the group holds no search. Both the searcher and the number must match,
    // since the same module may have begun another search for another group.
    return search != 0 && t.searcher == this && t.search == search ? 1 : 0;
}

// Stored form: the six statistics (floats), the candidate count, each candidate (id, seen record,
// flag 8, wall flag and same zone as bytes, class and type as 16-bit values, owner, holds units,
// then the kill, threat and distance values and the four scores and total as floats), the order's
// length and its candidate indexes, then the avoid areas (count, four corners each).
void MORAK_InfAIModule::save_target_table(VOK_Data_Out& out) {
    // The used marks, the covering list, the searcher and the search number are not written.
    // Loading rebuilds the marks from the order and assigns a new number, and the covering list
    // matters only while candidates are being added.
    const MORAK_Target_Table& t = target_table();
    for (float f : {t.kill_min, t.kill_max, t.threat_min, t.threat_max, t.distance_min, t.distance_max})
        out.f32(f);
    out.i32(t.count);
    for (int32_t i = 0; i < t.count; ++i) {
        const MORAK_Target_Candidate& c = t.candidates[i];
        out.i32(c.id);
        out.i32(c.record);
        out.u8(c.flag8);
        out.u8(c.wall);
        out.u8(c.same_zone);
        out.i16(c.object_class);
        out.i16(c.type);
        out.i32(c.owner);
        out.i32(c.holds_units);
        for (float f : {c.kill_time, c.threat_time, c.distance, c.kill_score, c.threat_score,
                        c.distance_score, c.zone_bonus, c.total})
            out.f32(f);
    }
    out.i32(t.order_count);
    for (int32_t i = 0; i < t.order_count; ++i)
        out.i32(t.order[i]);
    out.i32(static_cast<int32_t>(t.avoid.size()));
    for (const MORAK_Avoid_Area& a : t.avoid) {
        out.i32(a.x0);
        out.i32(a.y0);
        out.i32(a.x1);
        out.i32(a.y1);
    }
}

// Reads the fields in the order save_target_table writes them, so the two must change together. On
// failure the table is left partly filled, and the caller must then discard it.
bool read_target_table(VOK_Data_In& in, MORAK_Target_Table& t, int32_t resume_index) {
    auto refuse = [&](const char* why) {
        // An error the stream already reports is kept, as it came first.
        if (!in.failed()) in.fail(why);
        return false;
    };
    t.reset();
    float stats[6];
    for (float& f : stats)
        f = in.f32();
    const int32_t count = in.i32();
    if (in.failed()) return false;
    // The stored size of one candidate: 23 bytes of whole-number fields plus eight floats of 4
    // bytes. A field added to the saved form must be counted here as well.
    constexpr size_t candidate_bytes = 55;
    // Checked before the loop, because the count indexes a fixed array and a damaged value could
    // also ask for more bytes than the stream has left.
    if (count < 0 || count > MORAK_Target_Table::capacity || !in.can_hold(count, candidate_bytes))
        return refuse("a target search of a bad candidate count");
    bool numbers = true;
    for (float f : stats)
        numbers = numbers && !std::isnan(f);
    for (int32_t i = 0; i < count; ++i) {
        MORAK_Target_Candidate& c = t.candidates[i];
        c.id = in.i32();
        c.record = in.i32();
        c.flag8 = in.u8();
        c.wall = in.u8();
        c.same_zone = in.u8();
        c.object_class = in.i16();
        c.type = in.i16();
        c.owner = in.i32();
        c.holds_units = in.i32();
        for (float* f : {&c.kill_time, &c.threat_time, &c.distance, &c.kill_score, &c.threat_score,
                         &c.distance_score, &c.zone_bonus, &c.total}) {
            *f = in.f32();
            // NaN is only noted here and refused after the loop, so a stream that ended early is
            // reported as such first.
            numbers = numbers && !std::isnan(*f);
        }
        // Record -1 marks a candidate without a seen record. The upper bound is the most records
        // there can be, so evaluate_targets still compares with the current size.
        if (c.flag8 > 1 || c.wall > 1 || c.same_zone > 1 || c.record < -1 ||
            c.record >= MORAK_InfAIModule::seen_max)
            return refuse("a target search with a candidate's flag or record out of range");
    }
    if (in.failed()) return false;
    if (!numbers) return refuse("a target search with a value that is not a number");
    const int32_t order = in.i32();
    if (in.failed()) return false;
    if (order < 0 || order > count || !in.can_hold(order, 4))
        return refuse("a target search of a bad order length");
    // An index equal to the order's length is allowed: it resumes with nothing left to test.
    if (resume_index < 0 || resume_index > order) return refuse("a target search resuming past its order");
    for (int32_t i = 0; i < order; ++i) {
        const int32_t k = in.i32();
        if (in.failed()) return false;
        // The used marks double as the check for duplicates, so each candidate is named at most
        // once.
        if (k < 0 || k >= count || t.used[k])
            return refuse("a target search whose order names a candidate twice or none");
        t.used[k] = 1;
        t.order[i] = k;
    }
    const int32_t areas = in.i32();
    if (in.failed()) return false;
    // Each area is stored as four 32-bit corners, hence 16 bytes.
    if (areas < 0 || areas > MORAK_InfAIModule::note_max || !in.can_hold(areas, 16))
        return refuse("a target search of a bad avoid-area count");
    t.avoid.resize(static_cast<size_t>(areas));
    for (MORAK_Avoid_Area& a : t.avoid) {
        a.x0 = in.i32();
        a.y0 = in.i32();
        a.x1 = in.i32();
        a.y1 = in.i32();
    }
    if (in.failed()) return false;
    t.kill_min = stats[0], t.kill_max = stats[1], t.threat_min = stats[2], t.threat_max = stats[3];
    t.distance_min = stats[4], t.distance_max = stats[5];
    // The counts are set last, once the data they describe has been read and checked.
    t.count = count;
    t.order_count = order;
    return true;
}

bool MORAK_InfAIModule::load_target_table(VOK_Data_In& in, uint64_t* search, int32_t resume_index) {
    // Read whole before the shared table changes: a refused block leaves it as it was.
    auto loaded = std::make_unique<MORAK_Target_Table>();
    if (!read_target_table(in, *loaded, resume_index)) return false;
    MORAK_Target_Table& shared = target_table();
    // Taken from the shared table before the move overwrites it. The loaded table's own number has
    // no relation to earlier searches here, and reusing an old one could make another group's
    // outdated search look current.
    const uint64_t number = shared.search + 1;
    shared = std::move(*loaded);
    shared.search = number;
    shared.searcher = this;
    // The caller needs this number in its group, since evaluate_targets resumes only when the two
    // agree.
    if (search) *search = number;
    return true;
}

// ---- the group

int MORAK_InfAIModule::summarize_group(const int32_t* ids, int count, MORAK_Group_Summary& out) {
    // Collects the group's centre, zone and land or water side. Ids without an object or master
    // are skipped, but members that differ in zone or side make the result 0. The summary may then
    // be half filled, so it counts only when 1 is returned.
    out = MORAK_Group_Summary{};
    if (!ids || count <= 0) return 0;
    VOK_Static_Object* first = nullptr;
    float sx = 0.0f, sy = 0.0f;
    int n = 0;
    // Assumed true until a member of another class turns up.
    out.all_class_50 = 1;
    for (int i = 0; i < count; ++i) {
        VOK_Static_Object* o = object(ids[i]);
        if (!o || !o->master) continue;
        if (!first) {
            first = o;
            out.land = is_water_unit(o) ? 0 : 1;
            out.zone = o->own_zone();
        } else if (o->own_zone() != out.zone || (is_water_unit(o) ? 0 : 1) != out.land) {
            return 0;
        }
        if (class_of_object(o) == 50) {
            if (out.first_class_50 == -1) out.first_class_50 = o->id;
        } else {
            out.all_class_50 = 0;
        }
        sx += o->x;
        sy += o->y;
        ++n;
    }
    if (!first) return 0;
    // The plain average: members at (10, 20) and (14, 20) give the centre (12, 20).
    out.x = sx / static_cast<float>(n);
    out.y = sy / static_cast<float>(n);
    return 1;
}

// ---- candidates, scores and order

int MORAK_InfAIModule::add_target_candidate(int record_index, VOK_Static_Object* target,
                                            const std::vector<VOK_Static_Object*>& members,
                                            const MORAK_Group_Summary& group, int same_zone) {
    // Fills the next free slot and widens the table's minima and maxima. The covering list must
    // already hold the enemies around this very target, which is why evaluate_targets collects
    // them just before the call.
    MORAK_Target_Table& t = target_table();
    if (!target || !target->master || t.count >= MORAK_Target_Table::capacity) return 0;
    MORAK_Target_Candidate& c = t.candidates[t.count];
    // The slot is cleared first because only some of its fields are set here. The scores follow
    // later.
    c = MORAK_Target_Candidate{};
    c.id = target->id;
    c.record = record_index;
    const int cls = class_of_object(target), type = type_of_object(target);
    c.object_class = static_cast<int16_t>(cls);
    c.type = static_cast<int16_t>(type);
    c.owner = target->owner ? target->owner->number : 0;
    if (record_index >= 0 && static_cast<size_t>(record_index) < seen_.size())
        c.holds_units = seen_[static_cast<size_t>(record_index)].holds_units;
    // Clear only for the listed types within classes 18 and 7. Such candidates are tested after
    // the wanted ones of the same zone.
    c.flag8 = 1;
    if (cls == 18 || cls == 7)
        for (int lt : less_wanted_types)
            if (type == lt) c.flag8 = 0;
    c.wall = cls == 6 || cls == 8 ? 1 : 0;
    c.same_zone = same_zone ? 1 : 0;

    // Kill time: the target's hit points over the group's attack rate against it.
    float rate = 0.0f;
    for (VOK_Static_Object* m : members)
        rate += attack_rate(m, target);
    // A target of 60 hit points against two members dealing 3 per second each takes 10 seconds. If
    // the group cannot hurt it the time is largest_time, which later rules out a special score.
    c.kill_time = rate < tiny_rate ? largest_time : target->hit_points / rate;

    // Threat time: how long the enemies covering the target take to destroy every member.
    c.threat_time = t.covering.empty() ? largest_time : 0.0f;
    for (VOK_Static_Object* m : members) {
        if (t.covering.empty()) break;
        float threat = 0.0f;
        for (int32_t id : t.covering.items())
            if (VOK_Static_Object* e = object(id)) threat += attack_rate(e, m);
        // One member the defenders cannot hurt means they never finish the group, so the remaining
        // members need no look.
        if (threat < tiny_rate) {
            c.threat_time = largest_time;
            break;
        }
        // The defenders are taken to turn on one member after another, so the times add up: 40 and
        // 20 hit points against 4 per second give 10 + 5 = 15 seconds.
        c.threat_time += m->hit_points / threat;
    }
    c.distance = target->distance_to_point(group.x, group.y);

    t.kill_min = std::min(t.kill_min, c.kill_time);
    t.kill_max = std::max(t.kill_max, c.kill_time);
    t.threat_min = std::min(t.threat_min, c.threat_time);
    t.threat_max = std::max(t.threat_max, c.threat_time);
    t.distance_min = std::min(t.distance_min, c.distance);
    t.distance_max = std::max(t.distance_max, c.distance);
    // Counted only once the slot is complete, so code that walks the table up to count sees
    // finished candidates.
    ++t.count;
    return 1;
}

// Runs after the last candidate was added, since the scores depend on the final minima and maxima.
// Ordinary candidates get up to 25 points each for kill time, threat time, distance and zone,
// while special ones get a fixed total instead.
void MORAK_InfAIModule::score_target_candidates() {
    MORAK_Target_Table& t = target_table();
    const VOK_Player* me = player();
    const VOK_Game_World* w = me ? me->world : nullptr;
    const int game_type = w ? w->game_type : 0;
    const float kill_spread = t.kill_max - t.kill_min, threat_spread = t.threat_max - t.threat_min,
                distance_spread = t.distance_max - t.distance_min;
    // A score of 25 at one end of a spread, falling linearly to 0 at the other.
    auto falling = [](float v, float minimum, float spread) {
        // With a minimum of 10 and a spread of 20, a value of 15 scores 25 - 6.25 = 18.75. If one
        // candidate has largest_time, the spread is so wide that ordinary times score nearly 25
        // and that one scores 0.
        return spread < tiny_rate ? 25.0f : 25.0f - (v - minimum) / spread * 25.0f;
    };
    for (int32_t i = 0; i < t.count; ++i) {
        MORAK_Target_Candidate& c = t.candidates[i];
        c.kill_score = c.threat_score = c.distance_score = c.zone_bonus = c.total = 0.0f;
        // An object that no longer exists keeps a total of 0. It stays in the order, and
        // evaluate_targets passes over it.
        if (w && !object(c.id)) continue;
        float special = -1.0f;
        // A special score needs a group that can hurt the target.
        if (c.kill_time < largest_time) {
            if (game_type == 1 && c.object_class == 46) special = 100.0f;
            // With units inside it reaches 100 and joins the first pass of the ordering. At 99.9
            // it stays just below and is sorted by zone like the rest, though ahead of lower
            // totals in its pass.
            if ((c.object_class == 51 || c.type == 104) && attack_flag_a(c.owner))
                special = std::max(special, c.holds_units ? 100.0f : 99.9f);
            if ((c.type == 104 && strategic_number(sn_special_attack_type1) == 1) ||
                (c.object_class == 8 && strategic_number(sn_special_attack_type2) == 1) ||
                (c.type == 276 && (strategic_number(sn_special_attack_type3) == 1 || attack_flag_b(c.owner))))
                special = 100.0f;
        }
        if (special >= 0.0f) {
            c.total = special;
        } else {
            c.kill_score = falling(c.kill_time, t.kill_min, kill_spread);
            // A longer threat time means the defenders need longer to destroy the group: it scores
            // higher, 25 at the longest.
            c.threat_score =
                threat_spread < tiny_rate ? 25.0f : (c.threat_time - t.threat_min) / threat_spread * 25.0f;
            c.distance_score = falling(c.distance, t.distance_min, distance_spread);
            c.zone_bonus = c.same_zone ? 25.0f : 0.0f;
            c.total = c.kill_score + c.threat_score + c.distance_score + c.zone_bonus;
        }
        // Keeps class 6 out of the first pass, which takes totals from 100 up, so such a wall
        // waits for the passes by zone.
        if (c.object_class == 6 && c.total >= 100.0f) c.total = 99.0f;
    }
}

// Builds the list evaluate_targets walks. The total decides the place within a pass, but the pass
// comes first: a candidate in the group's zone with 40 points precedes one of another zone with
// 70.
void MORAK_InfAIModule::order_target_candidates() {
    MORAK_Target_Table& t = target_table();
    // Highest total first, the earlier candidate first on ties; each pass then takes its own in that
    // order, which is what repeatedly taking the highest gives.
    int32_t by_total[MORAK_Target_Table::capacity];
    for (int32_t i = 0; i < t.count; ++i)
        by_total[i] = i;
    std::stable_sort(by_total, by_total + t.count,
                     [&](int32_t a, int32_t b) { return t.candidates[a].total > t.candidates[b].total; });
    std::fill(std::begin(t.used), std::end(t.used), uint8_t{0});
    t.order_count = 0;
    auto pass = [&](auto&& wanted) {
        for (int32_t k = 0; k < t.count; ++k) {
            const int32_t i = by_total[k];
            // The used mark keeps a candidate taken by an earlier pass from appearing twice.
            if (t.used[i] || !wanted(t.candidates[i])) continue;
            t.used[i] = 1;
            t.order[t.order_count++] = i;
        }
    };
    using C = const MORAK_Target_Candidate&;
    // Besides special targets this takes an ordinary one with the full 25 in all four parts.
    pass([](C c) { return c.total >= 100.0f; });
    // The group's own zone goes before the others, and walls come last within each. No pass takes
    // a wall with flag8 clear, and add_target_candidate makes none: it clears the flag for classes
    // 18 and 7 and marks classes 6 and 8 as walls.
    pass([](C c) { return c.same_zone && !c.wall && c.flag8; });
    pass([](C c) { return c.same_zone && !c.wall && !c.flag8; });
    pass([](C c) { return c.same_zone && c.wall && c.flag8; });
    pass([](C c) { return !c.same_zone && !c.wall && c.flag8; });
    pass([](C c) { return !c.same_zone && !c.wall && !c.flag8; });
    pass([](C c) { return !c.same_zone && c.wall && c.flag8; });
}

// ---- the search

int32_t MORAK_InfAIModule::evaluate_targets(int target_player, MORAK_Target_Group& group, uint32_t start_ms,
                                            int* same_zone, int reserved, int transport_available,
                                            int* needs_transport) {
    (void)reserved;
    // The search may spread over several calls. The first collects, scores and orders the
    // candidates, then path tests run until the time budget is spent. A result of -1 with the
    // searching flag set means to call again, while -1 without it means that nothing was found.
    MORAK_Target_Paths engine_paths;
    MORAK_Target_Paths& paths = target_paths_ ? *target_paths_ : engine_paths;
    MORAK_Target_Table& t = target_table();
    int dummy_zone = 0, dummy_transport = 0;
    if (!same_zone) same_zone = &dummy_zone;
    if (!needs_transport) needs_transport = &dummy_transport;
    *same_zone = 0;
    *needs_transport = 0;
    // Every finished search leaves through here, so the group keeps no stale position. The table
    // is released only if it still belongs to this search, as another one may have taken it over.
    auto end_search = [&](int32_t result) {
        group.flags &= ~MORAK_Target_Group::searching;
        group.resume_index = 0;
        if (t.searcher == this && t.search == group.search) t.searcher = nullptr;
        group.search = 0;
        return result;
    };
    VOK_Player* me = player();
    VOK_Game_World* w = me ? me->world : nullptr;
    VOK_Static_Object* first = group.members.empty() ? nullptr : object(group.members.front());
    auto* leader = dynamic_cast<VOK_Moving_Object*>(first);
    // The first member leads: its zone and its paths stand for the whole group, so it must be able
    // to move.
    if (!w || !leader || !leader->master) return end_search(-1);
    const int difficulty = w->get_difficulty();
    MORAK_Group_Summary summary;
    if (!summarize_group(group.members.data(), static_cast<int>(group.members.size()), summary))
        return end_search(-1);
    std::vector<VOK_Static_Object*> members;
    for (int32_t id : group.members)
        if (VOK_Static_Object* o = object(id); o && o->master) members.push_back(o);
    // The path tests' range: the shortest of the members', at most 16.
    float range = 16.0f;
    // The shortest range decides, so that all members can strike from where the path ends: ranges
    // 7 and 4 give 4. A member that is no combat object brings it down to 0.
    for (VOK_Static_Object* m : members) {
        auto* combat = dynamic_cast<VOK_Combat_Object*>(m);
        range = std::min(range, combat ? combat->get_max_range() : 0.0f);
    }
    if (!(range >= 0.0f)) range = 0.0f;

    auto in_leader_zone = [&](const VOK_Static_Object* o) {
        return leader->zone_at(tile_of_pos(o->x), tile_of_pos(o->y)) == summary.zone;
    };

    // A search resumed after another search filled the shared table starts again.
    const bool resuming = (group.flags & MORAK_Target_Group::searching) && t.searcher == this &&
                          group.search != 0 && t.search == group.search;
    // The collecting below is done once per search. A resumed call goes straight to the path tests
    // with the order, the avoid areas and the number it left behind.
    if (!resuming) {
        group.flags &= ~MORAK_Target_Group::searching;
        group.resume_index = 0;
        // The extra targets, last first.
        for (size_t k = group.extra_targets.size(); k-- > 0;) {
            // The list holds walls followed by the target behind them, so going backwards tries
            // that target first. Once it can be reached the list is cleared. If a wall is reached
            // instead, the list stays for the next search.
            VOK_Static_Object* o = object(group.extra_targets[k]);
            if (!o || !in_leader_zone(o) || !paths.reach(leader, o, range, {})) continue;
            const int32_t id = o->id;
            if (k + 1 == group.extra_targets.size()) group.extra_targets.clear();
            *same_zone = 1;
            return end_search(id);
        }
        // Also draws the new search number, which the group receives only after the table is
        // filled.
        t.reset();
        const int own = own_number();
        for (size_t index = 0; index < seen_.size() && t.count < MORAK_Target_Table::capacity; ++index) {
            const MORAK_Seen_Record& r = seen_[index];
            if (!r.used()) continue;
            // The remembered owner is a cheap first filter. The live object's owner is tested
            // again below, because it may have changed hands since.
            if (target_player == any_player ? r.owner == 0 : r.owner != target_player) continue;
            VOK_Static_Object* o = object(r.id);
            if (!o || !o->master || !o->owner) continue;
            const int owner = o->owner->number;
            if (o->owner->game_status == 2 || owner == own || me->is_ally(owner)) continue;
            if (o->state > 2 || o->hit_points <= 0.0f) continue;
            const int cls = o->master->object_class, type = o->master->id;
            // Objects with type code 80 skip the sight test: being remembered is enough for them.
            if (o->master->type_code != 80) {
                uint8_t seen = 0;
                if (auto* combat = dynamic_cast<VOK_Combat_Object*>(o))
                    seen = combat->visibility_for(own);
                else if (me->visible_map && tile_of_pos(o->x) >= 0 && tile_of_pos(o->y) >= 0)
                    seen = me->visible_map->get_visibility(tile_of_pos(o->x), tile_of_pos(o->y));
                // A value of 15 passes outright. Another value above 0 passes only for masters
                // visible in fog.
                if (seen != 15 && !(seen != 0 && o->master->visible_in_fog)) continue;
            }
            // A group attacks its own side of the shore: land groups leave out water units and
            // type 45, which water groups take.
            if (summary.land) {
                if (is_water_unit(o) || type == 45) continue;
            } else if (!is_water_unit(o) && type != 45) {
                // A water group takes a wall only when its zone lies within 3 tiles of it.
                if (cls != 6) continue;
                bool near = false;
                for (int dy = -3; dy <= 3 && !near; ++dy)
                    for (int dx = -3; dx <= 3 && !near; ++dx)
                        near =
                            leader->zone_at(tile_of_pos(o->x) + dx, tile_of_pos(o->y) + dy) == summary.zone &&
                            tile_of_pos(o->x) + dx >= 0 && tile_of_pos(o->y) + dy >= 0;
                if (!near) continue;
            }
            if (summary.all_class_50) {
                // The first member of class 50 answers for the group: what its unit AI does not
                // accept as a target class is left out, and without a unit AI no candidate
                // remains.
                VOK_Static_Object* u = object(summary.first_class_50);
                const UnitAIModule* ai = u ? u->get_unit_ai() : nullptr;
                if (!ai || !ai->is_target_class(cls)) continue;
            }
            if (difficulty > 2 && cls == 58) continue;
            // Must come before the candidate is added, since its threat time is computed from this
            // list.
            collect_covering_enemies(o->x, o->y, t.covering);
            add_target_candidate(static_cast<int>(index), o, members, summary, in_leader_zone(o) ? 1 : 0);
        }
        // Scoring precedes ordering, which sorts by the totals, and both need the complete set of
        // candidates.
        score_target_candidates();
        order_target_candidates();
        if (t.count == 0) return end_search(-1);
        // Buildings of the target player that hit the player lately: keep out of their range.
        const uint32_t time = now();
        for (const MORAK_Attack_Note& n : notes_) {
            if (target_player == any_player ? n.attacker_owner <= 0 : n.attacker_owner != target_player)
                continue;
            // Older notes are ignored. While the clock itself has not passed the keeping time, no
            // note can be that old.
            if (time > note_keep_ms && time - n.time > note_keep_ms) continue;
            VOK_Static_Object* a = object(n.attacker);
            if (!a || !a->master || a->master->type_code != 80) continue;
            MORAK_Avoid_Area area;
            // A square around the attacker's noted position. At (40, 25) with a range of 7 it
            // spans 33 to 47 and 18 to 32.
            area.x0 = saturate_int(n.attacker_pos[0] - static_cast<float>(n.range));
            area.y0 = saturate_int(n.attacker_pos[2] - static_cast<float>(n.range));
            area.x1 = saturate_int(n.attacker_pos[0] + static_cast<float>(n.range));
            area.y1 = saturate_int(n.attacker_pos[2] + static_cast<float>(n.range));
            t.avoid.push_back(area);
        }
        // Claims the table. Both marks are needed for the next call to recognise its search.
        t.searcher = this;
        group.search = t.search;
    }

    const int32_t from = std::clamp(group.resume_index, 0, t.order_count);
    for (int32_t k = from; k < t.order_count; ++k) {
        // The first candidate of a call is tested whatever the time, so even a budget of 0 moves
        // the search on by one per call. The unsigned difference survives the clock's wrap.
        if (k != from && timeGetTime() - start_ms >= static_cast<uint32_t>(std::max(w->ai_budget, 0))) {
            group.flags |= MORAK_Target_Group::searching;
            // Candidate k has not been tested yet, so the next call begins with it.
            group.resume_index = k;
            return -1;
        }
        const MORAK_Target_Candidate& c = t.candidates[t.order[k]];
        VOK_Static_Object* o = object(c.id);
        // It may have vanished between two calls, as the table keeps ids and not pointers.
        if (!o) continue;
        int chosen = 0;
        // The attempts go from plain to costly: a path clear of the avoid areas, then a transport,
        // then breaking through walls in the group's own zone.
        if (paths.reach(leader, o, range, t.avoid)) {
            chosen = 1;
            *same_zone = c.same_zone;
        } else if (transport_available &&
                   (!c.same_zone || strategic_number(sn_do_not_transport_from_same_zone) == 0) &&
                   paths.transport_reach(leader, o, range)) {
            chosen = 1;
            *same_zone = c.same_zone;
            *needs_transport = 1;
            if (c.same_zone) {
                // In the same zone the first path may have failed just because of the avoid areas.
                // If the leader can pass none of these terrains but has a path once the areas are
                // ignored, the group walks and needs no transport.
                bool passes = false;
                for (int terrain : {1, 22, 23, 16, 15})
                    passes = passes || paths.passes_terrain(leader, terrain);
                if (!passes && paths.reach(leader, o, range, {})) *needs_transport = 0;
            }
        } else if (c.same_zone) {
            // Walls of the target's owner in the way become the group's extra targets.
            std::vector<int32_t> wall_types;
            // Only wall types remembered for this owner are tried, each once, because
            // find_obstacles runs a path search per type.
            for (const MORAK_Seen_Record& r : seen_)
                if (r.used() && r.object_class == 6 && r.owner == c.owner &&
                    std::find(wall_types.begin(), wall_types.end(), r.type) == wall_types.end())
                    wall_types.push_back(r.type);
            std::vector<int32_t> walls;
            if (!wall_types.empty() && paths.find_obstacles(leader, o, range, c.owner, wall_types, walls)) {
                for (int32_t id : walls) {
                    // Puts the wall into the module's memory too, where it may not have been yet.
                    remember_object_by_id(id);
                    group.extra_targets.push_back(id);
                }
                // The target goes behind its walls, so that the next fresh search, which reads the
                // list backwards, tries it before them.
                group.extra_targets.push_back(c.id);
                *same_zone = c.same_zone;
                return end_search(group.extra_targets.front());
            }
        }
        if (chosen) {
            // The slot may have been given to another object since the candidate was added, so the
            // id is compared before its value is raised.
            if (c.record >= 0 && static_cast<size_t>(c.record) < seen_.size() &&
                seen_[static_cast<size_t>(c.record)].id == c.id &&
                seen_[static_cast<size_t>(c.record)].value < INT32_MAX)
                ++seen_[static_cast<size_t>(c.record)].value;
            return end_search(c.id);
        }
    }
    return end_search(-1);
}

// ---- own objects

int32_t MORAK_InfAIModule::find_nearest_sound_104(float x, float y) {
    int32_t best = -1;
    float best_distance = largest_time;
    for (int32_t id : own_objects_.items()) {
        VOK_Static_Object* o = object(id);
        if (!o || !o->master || o->master->id != 104) continue;
        // More than a fifth of the full hit points is required: with a maximum of 100, an object
        // at 21 counts and one at 20 does not.
        if (!(o->hit_points > 0.2f * static_cast<float>(o->master->hit_points))) continue;
        const float d = o->distance_to_point(x, y);
        // On equal distances the one listed first stays. The result is -1 when none qualifies.
        if (d < best_distance) {
            best_distance = d;
            best = id;
        }
    }
    return best;
}

// ---- landing points

namespace {

// The point clamped to the map and, when the unit cannot go on its tile, moved to the nearest tile
// it can go on (rings outward, up to 16 tiles); the unit's zone there.
int usable_zone(MORAK_Target_Paths& paths, VOK_Moving_Object* unit, const VOK_Map* map, float& x, float& y) {
    // The point is changed in place. The upper limit is the last tile's index, so the tile derived
    // from it lies on the map.
    x = std::clamp(x, 0.0f, static_cast<float>(map->width - 1));
    y = std::clamp(y, 0.0f, static_cast<float>(map->height - 1));
    const int cx = tile_of_pos(x), cy = tile_of_pos(y);
    auto usable = [&](int tx, int ty) {
        return tx >= 0 && ty >= 0 && tx < map->width && ty < map->height &&
               paths.passes_terrain(unit, map->get_terrain(tx, ty));
    };
    // If the starting tile is usable the loop does not run and the point stays as clamped.
    // Otherwise the first usable tile of the smallest ring wins, with lower rows first. With none
    // within 16 tiles, the starting tile's own zone is returned.
    for (int r = 0; r <= 16 && !usable(cx, cy); ++r)
        for (int ty = cy - r; ty <= cy + r; ++ty)
            for (int tx = cx - r; tx <= cx + r; ++tx)
                if ((std::abs(tx - cx) == r || std::abs(ty - cy) == r) && usable(tx, ty)) {
                    x = static_cast<float>(tx) + 0.5f;
                    y = static_cast<float>(ty) + 0.5f;
                    return unit->zone_at(tx, ty);
                }
    return unit->zone_at(cx, cy);
}

// Terrains 15 and 16 count as water only on request, which lets a caller decide whether the unit
// must be able to stand on them.
bool is_water_terrain(int terrain, bool shallow_too) {
    return terrain == 1 || terrain == 22 || terrain == 23 ||
           (shallow_too && (terrain == 15 || terrain == 16));
}

// Every tile of the square of half-size around (x, y), clamped to the map, that is not water lets
// the unit stand on it.
bool dry_ground_stands(VOK_Moving_Object* unit, const VOK_Map* map, int x, int y, int half,
                       bool shallow_too) {
    // A half-size of 2 checks 5 by 5 tiles, fewer at the map's edge. Water tiles are passed over,
    // so a square at the shore can succeed as long as its dry part is free.
    for (int ny = std::max(0, y - half); ny <= std::min(map->height - 1, y + half); ++ny)
        for (int nx = std::max(0, x - half); nx <= std::min(map->width - 1, x + half); ++nx)
            if (!is_water_terrain(map->get_terrain(nx, ny), shallow_too) &&
                !unit->can_stand_at(static_cast<float>(nx) + 0.5f, static_cast<float>(ny) + 0.5f))
                return false;
    return true;
}

float tile_gap(int x0, int y0, int x1, int y1) {
    const float dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
    return std::sqrt(dx * dx + dy * dy);
}

// The carrier can lie at the tile or alongside it: the tile or one of its eight neighbours is in the
// carrier's zone. Boats keep to the water and land units to the land, so the shore tile a landing
// party steps onto is never in both zones; its passengers step off from the water beside it.
bool carrier_alongside(VOK_Static_Object* cargo, const VOK_Map* map, int x, int y, int cargo_zone) {
    for (int ny = std::max(0, y - 1); ny <= std::min(map->height - 1, y + 1); ++ny)
        for (int nx = std::max(0, x - 1); nx <= std::min(map->width - 1, x + 1); ++nx)
            if (cargo->zone_at(nx, ny) == cargo_zone) return true;
    return false;
}

// The tiles of the square of the given radius around (cx, cy) a unit may land on: seen by the player,
// in the unit's zone (the one usable at x, y) and in the cargo's. Each goes to the score function
// (none: skip the tile); the best by `better` is written out. 1 when one was found.
template <typename Score, typename Better>
int best_landing_tile(MORAK_Target_Paths& paths, const VOK_Player* me, const VOK_Map* map,
                      VOK_Moving_Object* unit, VOK_Static_Object* cargo, float x, float y, int cx, int cy,
                      int radius, float start, Score score_of, Better better, float* out_x, float* out_y) {
    // Moves the function's own copies of x and y. The caller's point is unaffected.
    const int zone = usable_zone(paths, unit, map, x, y);
    const int cargo_zone = cargo->own_zone();
    int best_x = -1, best_y = -1;
    // The start value has to lose against a valid score, so it belongs to the direction of better:
    // -1 for highest wins, largest_time for lowest wins.
    float best = start;
    for (int ty = std::max(0, cy - radius); ty <= std::min(map->height - 1, cy + radius); ++ty)
        for (int tx = std::max(0, cx - radius); tx <= std::min(map->width - 1, cx + radius); ++tx) {
            if (!me->visible_map || me->visible_map->get_visibility(tx, ty) == 0) continue;
            // These lookups come before the score function, which may check a whole square of
            // ground and run a path search for the tile.
            if (unit->zone_at(tx, ty) != zone || !carrier_alongside(cargo, map, tx, ty, cargo_zone)) continue;
            float score = 0.0f;
            if (!score_of(tx, ty, score)) continue;
            // The comparisons passed in are strict, so the tile met first keeps its place on a
            // tie.
            if (better(score, best)) {
                best = score;
                best_x = tx;
                best_y = ty;
            }
        }
    if (best_x < 0) return 0;
    *out_x = static_cast<float>(best_x);
    *out_y = static_cast<float>(best_y);
    return 1;
}

} // namespace

void MORAK_InfAIModule::paint_crowding(int x, int y) {
    // Fills two shared grids around (x, y), one counting remembered enemy objects and one counting
    // fights. They stay valid until the next painting, so each landing search paints before it
    // calls crowding_at.
    MORAK_Placement_Grid& shared = shared_placement();
    constexpr int n = MORAK_Placement_Grid::crowd_size;
    // On a map smaller than the window the sizes are raised to the window's, which keeps the upper
    // bound of the clamp below from turning negative.
    const int w = std::max(get_map_width(), n), h = std::max(get_map_height(), n);
    // The window is centred on the point and pushed back inside at the edges, so near the left
    // edge it starts at column 0.
    const int ox = std::clamp(x - n / 2, 0, w - n), oy = std::clamp(y - n / 2, 0, h - n);
    const VOK_Player* me = player();
    const int own = own_number();
    VOK_Byte_Map& objects = shared.crowd_objects;
    VOK_Byte_Map& fights = shared.crowd_events;
    for (VOK_Byte_Map* g : {&objects, &fights}) {
        g->fill(0);
        // The grid covers just a window, so its origin must be set before the rectangles are added
        // in map tiles.
        g->set_origin(ox, oy);
        g->set_limit(255);
    }
    // Each enemy object adds 1 to a square of 5 by 5 tiles, and overlaps add up: enemies at
    // columns 10 and 13 of one row share columns 11 and 12, which then hold 2.
    for (const MORAK_Seen_Record& r : seen_)
        if (r.used() && me && me->is_enemy(r.owner)) objects.add_rect(r.x - 2, r.y - 2, r.x + 2, r.y + 2, 1);
    // Fights in which this player took part, on either side, with their box widened by 2 tiles.
    for (const MORAK_Event_Record& e : events_)
        if (e.used != -1 && (e.attacked == own || e.attacker == own))
            fights.add_rect(e.x0 - 2, e.y0 - 2, e.x1 + 2, e.y1 + 2, 1);
    // Kept so that crowding_at can scale a count against the busiest tile of the window.
    shared.crowd_objects_max = objects.get_max();
    shared.crowd_events_max = fights.get_max();
}

float MORAK_InfAIModule::crowding_at(int x, int y, int c) {
    // Each grid contributes between 0 and c, so the sum reaches 2c at most. With c = 20, an object
    // count of 2 out of 4 gives 10 and a fight count of 3 out of 3 gives 20, together 30.
    const MORAK_Placement_Grid& shared = shared_placement();
    const float scale = static_cast<float>(c);
    float crowding = 0.0f;
    // A maximum of 0 means an empty grid, which adds nothing and would otherwise divide by zero.
    if (shared.crowd_objects_max > 0)
        crowding += scale * static_cast<float>(shared.crowd_objects.get_value(x, y)) /
                    static_cast<float>(shared.crowd_objects_max);
    if (shared.crowd_events_max > 0)
        crowding += scale * static_cast<float>(shared.crowd_events.get_value(x, y)) /
                    static_cast<float>(shared.crowd_events_max);
    return crowding;
}

int MORAK_InfAIModule::find_landing_near_record(float x, float y, float* out_x, float* out_y,
                                                int32_t record_id, int radius, int32_t unit_id,
                                                int32_t object_id) {
    MORAK_Target_Paths engine_paths;
    MORAK_Target_Paths& paths = target_paths_ ? *target_paths_ : engine_paths;
    VOK_Player* me = player();
    VOK_Game_World* w = me ? me->world : nullptr;
    const VOK_Map* map = w ? w->map.get() : nullptr;
    auto* unit = dynamic_cast<VOK_Moving_Object*>(object(unit_id));
    VOK_Static_Object* cargo = object(object_id);
    const MORAK_Seen_Record* record = find_seen_record(record_id);
    // The outputs are written without further checks later on, so null ones are refused here. On a
    // result of 0 they keep their former values.
    if (!map || !unit || !cargo || !record || radius <= 0 || radius > 255 || !out_x || !out_y ||
        map->width <= 0 || map->height <= 0)
        return 0;
    const int rx = record->x, ry = record->y;
    paint_crowding(rx, ry);
    // A beach tile with room for the unit: drawn among near ones, one the unit reaches first, away from
    // the enemies and fights the player remembers there.
    const auto score_of = [&](int tx, int ty, float& score) {
        // The square of 5 by 5 tiles around the beach tile must have its dry part free for the
        // unit.
        if (map->get_terrain(tx, ty) != 2 || !dry_ground_stands(unit, map, tx, ty, 2, false)) return false;
        score = static_cast<float>(VOK_Random::next() % (3 * radius)) + tile_gap(tx, ty, rx, ry);
        // The highest score wins. With radius 10 the draw gives 0 to 29, a reachable tile gains 10
        // and crowding takes off up to 20. A tile pushed down to -1 or lower is not taken, since
        // the search starts at -1.
        if (paths.reach_tile(unit, tx, ty)) score += static_cast<float>(radius);
        score -= crowding_at(tx, ty, radius);
        return true;
    };
    return best_landing_tile(
        paths, me, map, unit, cargo, x, y, rx, ry, radius, -1.0f, score_of,
        [](float a, float b) { return a > b; }, out_x, out_y);
}

int MORAK_InfAIModule::find_landing_near_site(float x, float y, float* out_x, float* out_y, int site_x,
                                              int site_y, int32_t site_id, int radius, int32_t unit_id,
                                              int32_t object_id) {
    MORAK_Target_Paths engine_paths;
    MORAK_Target_Paths& paths = target_paths_ ? *target_paths_ : engine_paths;
    VOK_Player* me = player();
    VOK_Game_World* w = me ? me->world : nullptr;
    const VOK_Map* map = w ? w->map.get() : nullptr;
    auto* unit = dynamic_cast<VOK_Moving_Object*>(object(unit_id));
    VOK_Static_Object* cargo = object(object_id);
    if (!map || !unit || !cargo || radius <= 0 || radius > 255 || !out_x || !out_y || map->width <= 0 ||
        map->height <= 0)
        return 0;
    // The cargo's class decides what site_id means: a seen record for class 18, otherwise a gather
    // site, whose kind also follows from the class. An id not found in that list ends the search.
    const int cls = class_of_object(cargo);
    int sx = -1, sy = -1;
    if (cls == 18) {
        const MORAK_Seen_Record* r = find_seen_record(site_id);
        if (!r) return 0;
        sx = r->x, sy = r->y;
    } else {
        const int kind = cls == 31 ? 1 : cls == 30 ? 2 : cls == 29 ? 3 : 0;
        const MORAK_Site_Record* s = find_site(kind, site_id);
        if (!s) return 0;
        sx = s->x, sy = s->y;
    }
    // Painted around the remembered site and not the given point, because the tiles examined lie
    // around the site.
    paint_crowding(sx, sy);
    // Dry ground (a beach for class 17) nearest both the site and the given point, reachable first,
    // away from the enemies and fights the player remembers there (the least score wins: crowding
    // counts against a tile here too).
    const auto score_of = [&](int tx, int ty, float& score) {
        if (cls == 17 && map->get_terrain(tx, ty) != 2) return false;
        // Here 3 by 3 tiles suffice. For class 59 shallow tiles count as water, so the unit need
        // not be able to stand on them.
        if (!dry_ground_stands(unit, map, tx, ty, 1, cls == 59)) return false;
        // The lowest score wins. A tile 6 from the site and 4 from the given point scores 10. With
        // radius 8, having no path makes it 18, and crowding can add up to 16 more. An unreachable
        // tile can therefore still win when the others are worse.
        score = tile_gap(tx, ty, sx, sy) + tile_gap(tx, ty, site_x, site_y);
        if (!paths.reach_tile(unit, tx, ty)) score += static_cast<float>(radius);
        score += crowding_at(tx, ty, radius);
        return true;
    };
    return best_landing_tile(
        paths, me, map, unit, cargo, x, y, sx, sy, radius, largest_time, score_of,
        [](float a, float b) { return a < b; }, out_x, out_y);
}
