/*
 * Decides which unit AI an object gets and holds the rules its family shares. The factory reads
 * the object class from the unit's master, turns it into a kind, and constructs the matching
 * module with its queue capacity. The base constructor stores a class table, a stance and an idle
 * interval, and the helpers then work on that state together with the current order, target and
 * anchor kept by the engine's module. Movement helpers funnel into one clamped move, while the
 * stance and retreat rules answer with small integer codes that the notification handlers can act
 * on.
 */
#include "Game/units/morak_unit_ai.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_player.h"

#include <algorithm>
#include <cmath>

// ---- the target-class tables ----

namespace morak_unit_ai_tables {

namespace {

// Expands inclusive spans in the order given, so {4, 4}, {5, 11} yields 4, 5, 6 up to 11. Nothing
// is sorted or deduplicated: a repeated class would appear twice, and a span whose end is below
// its start adds nothing.
std::vector<int32_t> runs(std::initializer_list<std::pair<int32_t, int32_t>> spans) {
    std::vector<int32_t> out;
    for (const auto& [a, b] : spans)
        for (int32_t c = a; c <= b; ++c)
            out.push_back(c);
    return out;
}

} // namespace

// The number in each table's name is its entry count, here 43, so adding or dropping a class
// breaks that match. The vector is built on the first call and lives until the program ends, so
// the returned reference stays valid.
const std::vector<int32_t>& t43() {
    // Classes 60 to 64 are listed one span at a time because their order matters: 63, 64, 62, 61,
    // 60. Merging them into {60, 64} would change the visiting order.
    static const std::vector<int32_t> t = runs({{4, 4},   {5, 11},  {13, 13}, {15, 18}, {32, 40}, {43, 44},
                                                {46, 59}, {63, 64}, {62, 62}, {61, 61}, {60, 60}});
    return t;
}
const std::vector<int32_t>& t42a() {
    static const std::vector<int32_t> t = runs({{6, 18}, {32, 40}, {43, 58}, {63, 64}, {62, 62}, {61, 61}});
    return t;
}
const std::vector<int32_t>& t56() {
    static const std::vector<int32_t> t =
        runs({{1, 18},  {23, 23}, {24, 24}, {25, 25}, {27, 27}, {29, 29}, {30, 30}, {31, 31},
              {32, 40}, {43, 59}, {63, 64}, {62, 62}, {61, 61}, {60, 60}});
    return t;
}
const std::vector<int32_t>& t44() {
    static const std::vector<int32_t> t = runs({{5, 18}, {32, 40}, {43, 59}, {63, 64}, {62, 62}, {61, 61}});
    return t;
}
const std::vector<int32_t>& t45() {
    static const std::vector<int32_t> t =
        runs({{5, 18}, {28, 28}, {32, 40}, {43, 59}, {63, 64}, {62, 62}, {61, 61}});
    return t;
}
const std::vector<int32_t>& t39() {
    static const std::vector<int32_t> t =
        runs({{5, 6},   {8, 11},  {13, 13}, {15, 16}, {18, 18}, {32, 40},
              {43, 58}, {63, 64}, {62, 62}, {61, 61}});
    return t;
}
const std::vector<int32_t>& t41() {
    static const std::vector<int32_t> t =
        runs({{5, 6}, {8, 13}, {15, 18}, {32, 40}, {43, 58}, {63, 64}, {62, 62}, {61, 61}});
    return t;
}
const std::vector<int32_t>& t42b() {
    // Has 42 entries like t42a but not the same ones: it adds 5 and 23 to 25, and leaves out 7,
    // 12, 14 and 17.
    static const std::vector<int32_t> t =
        runs({{5, 6},   {8, 11},  {13, 13}, {15, 16}, {18, 18}, {23, 25},
              {32, 40}, {43, 58}, {63, 64}, {62, 62}, {61, 61}});
    return t;
}
const std::vector<int32_t>& t30() {
    static const std::vector<int32_t> t =
        runs({{2, 2}, {11, 17}, {32, 40}, {44, 47}, {49, 54}, {56, 56}, {58, 58}, {61, 61}});
    return t;
}
const std::vector<int32_t>& t54() {
    static const std::vector<int32_t> t =
        runs({{5, 18}, {23, 25}, {27, 59}, {63, 64}, {62, 62}, {61, 61}});
    return t;
}

} // namespace morak_unit_ai_tables

// ---- the family's base ----

MORAK_UnitAIModule::MORAK_UnitAIModule(VOK_Static_Object* unit_, int32_t record_capacity,
                                       const std::vector<int32_t>& classes, uint8_t stance_,
                                       uint32_t idle_interval)
    : UnitAIModule(unit_, record_capacity) {
    target_classes = classes;
    stance = stance_;
    // The timer restarts only when the interval differs from the one the engine's constructor
    // left; the new base is stored first.
    if (idle_interval != idle_base) {
        idle_base = idle_interval;
        reset_idle_timer();
    }
}

int MORAK_UnitAIModule::ai_setting(int index) const {
    const auto* p = dynamic_cast<const MORAK_Player*>(get_player());
    // An owner of another player type, no owner, or an index outside 0 and 1 all read as 0.
    return p && index >= 0 && index < 2 ? p->ai_settings[index] : 0;
}

bool MORAK_UnitAIModule::owner_is_human() const {
    return !owner_is_computer();
}

int32_t MORAK_UnitAIModule::self_id() const {
    return unit ? unit->id : -1;
}

void MORAK_UnitAIModule::remember_attacker(int32_t attacker) {
    // Adding uniquely keeps an attacker that strikes repeatedly down to one entry.
    pursuers.add_unique(attacker);
    if (unit) unit->set_ai_pending(1);
}

// The owner is told last, when the target and activity are already cleared.
void MORAK_UnitAIModule::finish(const VOK_Notification_Record& record) {
    clear_target();
    end_activity(1);
    tell_player_record(record);
}

void MORAK_UnitAIModule::reissue_current_order() {
    // An order code of -1 means there is no order to resume.
    if (order_code == -1 || !unit) return;
    queue_order(unit->id, order_code, target_id, target_kind, target_x, target_y, target_z, order_range, 1,
                order_parameter);
}

int MORAK_UnitAIModule::move_within_map(float x, float y, float range) {
    if (!unit) return 0;
    const VOK_Game_World* w = world();
    const VOK_Map* m = w ? w->map.get() : nullptr;
    // This has to precede the clamp, since a NaN passes through std::clamp unchanged.
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    if (m) {
        // The upper bound stays just inside the map: with a width of 100, x ends at 99.99 at most,
        // still in tile 99. Without a map the point is used as given.
        x = std::clamp(x, 0.0f, static_cast<float>(m->width) - 0.01f);
        y = std::clamp(y, 0.0f, static_cast<float>(m->height) - 0.01f);
    }
    return move_to_point(x, y, unit->z, range, 1, 0) == 1 ? 1 : 0;
}

int MORAK_UnitAIModule::flee_nearest_threat(float steps) {
    int32_t d = 0;
    const int32_t threat = find_matching_object(-1, 2, -1, -1, -1, &d);
    const VOK_Static_Object* o = find_object(threat);
    if (!o || !unit) return 5;
    float dx = o->x - unit->x, dy = o->y - unit->y;
    float m = std::sqrt(dx * dx + dy * dy);
    // Standing on the threat: away along +x.
    if (!(m > 0.0f)) dx = 1.0f, dy = 0.0f, m = 1.0f;
    // The goal lies opposite the threat at a distance of steps times speed. With the unit at (10,
    // 10), the threat at (13, 14), 2 steps and speed 1.5, m is 5 and s is 3, giving (8.2, 7.6).
    const float s = steps * unit->max_speed();
    return move_within_map(unit->x - s * dx / m, unit->y - s * dy / m, 1.0f) ? 6 : 5;
}

// The master's sizes act as half extents around the centre. Offsets of 5 and 1 with sizes of 2
// leave 3 and 0, so the distance is 3; a point within the extents gives 0. A null object also
// gives 0, so callers must check for null where 0 would mean contact.
float MORAK_UnitAIModule::edge_distance(float x, float y, const VOK_Static_Object* o) {
    if (!o) return 0.0f;
    const float sx = o->master ? o->master->size_x : 0.0f, sy = o->master ? o->master->size_y : 0.0f;
    const float dx = std::max(std::fabs(o->x - x) - sx, 0.0f), dy = std::max(std::fabs(o->y - y) - sy, 0.0f);
    return std::sqrt(dx * dx + dy * dy);
}

int MORAK_UnitAIModule::next_building_site() {
    int32_t best = -1, best_distance = 9999;
    for (int c : {18, 6, 8, 10, 9, 7}) {
        int32_t d = 0;
        const int32_t id = find_matching_object(c, 0, 0, -1, -1, &d);
        // The strict comparison lets the earlier class in the list win a tie: with class 18 at 12
        // and classes 8 and 7 both at 7, the class 8 site is kept.
        if (id != -1 && d < best_distance) {
            best = id;
            best_distance = d;
        }
    }
    const VOK_Static_Object* site = find_object(best);
    // Only the overall nearest site gets the path test; if that fails, the worker turns to its old
    // site.
    if (site && path_test(best, 0.1f, 0)) return build(best, 1) == 1 ? 3 : 2;
    if (const VOK_Static_Object* old = find_object(target_id))
        if (unit && edge_distance(unit->x, unit->y, old) > 4.0f) move_to_point(old->x, old->y, old->z, 1.0f, 1, 0);
    return 2;
}

float MORAK_UnitAIModule::defend_distance(const VOK_Static_Object* o, float from_anchor) const {
    // A defender sent along a path keeps to the path it walks (a looping movement path), else to its
    // own waypoint path, rather than to the spot it started from.
    if (order_code != ai_order_follow_path && order_code != ai_order_follow_path_one_way) return from_anchor;
    // The point is filled with z before y, unlike the argument order of distance_to_path_from
    // below.
    const XYZPoint p{o->x, o->z, o->y};
    if (auto* m = dynamic_cast<VOK_Moving_Object*>(unit); m && m->path_loops())
        return m->distance_to_path_from(o->x, o->y, o->z);
    if (const VOK_Waypoint_List* own = get_path()) return own->distance_to(p);
    return from_anchor;
}

// Works by exclusion: each rule can refuse with 0, and what passes them all gets 1. Stances other
// than 1, 2 and 3 meet no stance limit here.
int MORAK_UnitAIModule::stance_allows(const VOK_Static_Object* o, bool nature_rules) const {
    if (!o || !unit) return 0;
    const bool nature_object = o->owner && o->owner->number == 0;
    if (nature_rules) {
        if (unit->owner && unit->owner->number == 0) return 0;
        const int oc = o->get_object_class();
        // Of the objects owned by player 0, only classes 4, 5 and 60 remain possible targets under
        // these rules.
        if (nature_object && oc != 4 && oc != 5 && oc != 60) return 0;
    }
    const int oc = o->get_object_class();
    if (oc == 21 || oc == 28 || o->is_placeholder()) return 0;
    // Stance 3 lets a target through only if the previous activity was an attack.
    if (stance == 3 && previous_activity != ai_activity_attack) return 0;
    const float range = max_range();
    // Measured from the anchor, not the unit's present position, so a chase does not carry the
    // permitted area along with it.
    const float d = edge_distance(anchor_x, anchor_y, o);
    if (stance == 2) {
        // With a range of 4 the reach is 4.5, or 6 for an object of player 0. Order 701 lifts this
        // limit.
        const float reach = range + 0.5f + (nature_object ? 1.5f : 0.0f);
        if (d > reach && order_code != 701) return 0;
    } else if (stance == 1) {
        // Stance 1 allows 5 tiles beyond the range, so a range of 4 reaches 9, measured from the
        // path when one is being followed.
        if (defend_distance(o, d) > range + 5.0f) return 0;
    }
    return 1;
}

// Besides -1, the answer is 3 when the evasive move starts and 2 when a flight was due but did not
// start.
int MORAK_UnitAIModule::retreat_rules(const VOK_Notification_Record& r, bool dodge) {
    if (!unit) return -1;
    const bool computer = owner_is_computer();
    if (r.code == ai_notice_missile_launched) {
        if (!computer || max_range() < 1.0f) return -1;
        const int k = target_kind;
        if (k == 6 || k == 7 || k == 8 || k == 18 || k == 58) return -1;
        if (activity != ai_activity_attack) return -1;
        // The higher setting 1 is, the more often the missile is ignored. At 30, a draw of 9000
        // scales to 27 and is ignored, while 10000 scales to 30 and leads to flight.
        if (VOK_Random::next() * 100 / 32767 < ai_setting(1)) return -1;
        const int32_t t = target_id;
        if (!find_object(t)) return 2;
        return flee_from(t, max_range(), 0) == 1 ? 3 : 2;
    }
    if (r.code == ai_notice_too_close) {
        // A notice naming a vanished object or the unit itself falls back to the current target.
        int32_t t = find_object(r.value2) && r.value2 != unit->id ? r.value2 : target_id;
        const auto* c = dynamic_cast<const VOK_Combat_Object*>(unit);
        const float minimum = c ? c->get_min_range() : 0.0f;
        return flee_from(t, minimum, 1) == 1 ? 3 : 2;
    }
    if (r.code == ai_notice_missile_hit && dodge && computer) {
        const VOK_Static_Object* a = find_object(r.from);
        const int ac = a ? a->get_object_class() : -1;
        if (!a || (ac != 32 && ac != 36 && ac != 49) || activity == -1) return -1;
        // Queued before the sidestep, while the order fields still describe the interrupted order.
        // It stays queued even if the step fails and -1 is returned.
        reissue_current_order();
        const int ux = static_cast<int>(unit->x), uy = static_cast<int>(unit->y);
        // The offset runs from -4 to 3. An offset of 0 is replaced by 2 tiles so the unit really
        // leaves its column: from 20 it goes to 18, but from 6 to 8, which keeps low coordinates
        // on the map. The y axis works the same way.
        int x = ux - 4 + VOK_Random::next() % 8;
        if (x == ux) x = x > 10 ? x - 2 : x + 2;
        int y = uy - 4 + VOK_Random::next() % 8;
        if (y == uy) y = y > 10 ? y - 2 : y + 2;
        if (move_within_map(static_cast<float>(x), static_cast<float>(y), 1.0f)) return 3;
        return -1;
    }
    return -1;
}

// ---- the choice by class ----

MORAK_Unit_AI_Kind morak_unit_ai_kind(int c, bool has_missile_type) {
    using K = MORAK_Unit_AI_Kind;
    switch (c) {
    case 1:
        return K::engine;
    case 4:
    case 46:
        return K::class4;
    case 5:
        return K::class5;
    case 6:
    case 7:
    case 8:
    case 18:
        // A missile type turns these otherwise passive buildings into shooters.
        return has_missile_type ? K::class9 : K::class6;
    case 9:
    case 10:
        return K::class9;
    case 11:
    case 16:
    case 40:
        return K::class11;
    case 12:
    case 45:
        return K::class12;
    case 14:
        return K::class14;
    case 17:
    case 59:
        return K::class17;
    case 21:
    case 28:
        return K::class21;
    case 50:
    case 51:
        return K::class50;
    case 54:
        return K::class54;
    case 58:
        return K::class58;
    case 60:
        return K::class60;
    case 3:
    case 20:
    case 41:
    case 42:
        return K::none;
    default:
        break;
    }
    if (c >= 32 && c <= 37) return K::class11;
    // The gap at 28 matches its own case above, which has already sent it to class 21's AI.
    // Classes matching no case or range, such as 13, get the fallback.
    if ((c >= 22 && c <= 27) || (c >= 29 && c <= 31)) return K::none;
    return K::fallback;
}

int morak_unit_ai_capacity(int object_class) {
    return object_class == 21 || object_class == 28 ? 5 : 10;
}

std::unique_ptr<UnitAIModule> morak_make_unit_ai(VOK_Static_Object* unit) {
    // Null is also the normal answer for kinds without an AI, so callers must handle it.
    if (!unit || !unit->master) return nullptr;
    const int c = unit->master->object_class;
    const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(unit->master);
    // Id 0 counts as a missile type; only negative ids, or a master that is not a combat master,
    // mean none.
    const bool missile = m && m->extra_projectile_type_id >= 0;
    const int n = morak_unit_ai_capacity(c);
    using K = MORAK_Unit_AI_Kind;
    // There is no default case, so a newly added kind needs its own case here or its units end up
    // with no AI.
    switch (morak_unit_ai_kind(c, missile)) {
    case K::none:
        return nullptr;
    case K::engine:
        return std::make_unique<UnitAIModule>(unit, n);
    case K::class4:
        return std::make_unique<MORAK_UnitAIModule_Class4>(unit, n);
    case K::class5:
        return std::make_unique<MORAK_UnitAIModule_Class5>(unit, n);
    case K::class6:
        return std::make_unique<MORAK_UnitAIModule_Class6>(unit, n);
    case K::class9:
        return std::make_unique<MORAK_UnitAIModule_Class9>(unit, n);
    case K::class11:
        return std::make_unique<MORAK_UnitAIModule_Class11>(unit, n);
    case K::class12:
        return std::make_unique<MORAK_UnitAIModule_Class12>(unit, n);
    case K::class14:
        return std::make_unique<MORAK_UnitAIModule_Class14>(unit, n);
    case K::class17:
        return std::make_unique<MORAK_UnitAIModule_Class17>(unit, n);
    case K::class21:
        return std::make_unique<MORAK_UnitAIModule_Class21>(unit, n);
    case K::class50:
        return std::make_unique<MORAK_UnitAIModule_Class50>(unit, n);
    case K::class54:
        return std::make_unique<MORAK_UnitAIModule_Class54>(unit, n);
    case K::class58:
        return std::make_unique<MORAK_UnitAIModule_Class58>(unit, n);
    case K::class60:
        return std::make_unique<MORAK_UnitAIModule_Class60>(unit, n);
    case K::fallback:
        return std::make_unique<MORAK_UnitAIModule_Default>(unit, n);
    }
    return nullptr;
}
