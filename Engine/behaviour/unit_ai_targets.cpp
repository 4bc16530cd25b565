// The unit AI's look around and its choice of what to attack: the area scan, the attack and pursuit
// permissions, the target choice with its candidate table, and the smaller searches.
#include "Engine/behaviour/unit_ai_targets.h"

#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/content_ids.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The area scan runs at most once per unit update; the update resets it. Its state is the simulation
// context's (the world's); the scan lists themselves are the world's tile object index's result lists.
// The target table is scratch, filled afresh by each choice.
thread_local VOK_Target_Table choice_table;

// Converting a float outside the range of int is undefined in C++, so coordinates and radii are
// tested here before a cast. Infinities and values that are not numbers fail as well, and both
// limits are excluded.
bool target_fits_int(float v) {
    return std::isfinite(v) && v > -2147483648.0f && v < 2147483648.0f;
}

// Gives -1 for a missing object or one without a master, a value that no case in can_attack lists.
int target_class_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->object_class : -1;
}

int master_id_of(const VOK_Static_Object* o) {
    return o && o->master ? o->master->id : -1;
}

// A fighter answers for itself; any other object falls back on the figures of its master type. A
// null object, or a master that is no combat type, gives 0, which add_candidate reads as unarmed.
float max_range_of(const VOK_Static_Object* o) {
    if (const auto* c = dynamic_cast<const VOK_Combat_Object*>(o)) return c->get_max_range();
    const auto* m = o ? dynamic_cast<const VOK_Master_Combat_Object*>(o->master) : nullptr;
    return m ? m->max_range : 0.0f;
}

float min_range_of(const VOK_Static_Object* o) {
    if (const auto* c = dynamic_cast<const VOK_Combat_Object*>(o)) return c->get_min_range();
    const auto* m = o ? dynamic_cast<const VOK_Master_Combat_Object*>(o->master) : nullptr;
    return m ? m->min_range : 0.0f;
}

// What one object's attacks do to another (0 for objects that cannot fight).
float damage_by(VOK_Static_Object* attacker, VOK_Static_Object* target) {
    auto* c = dynamic_cast<VOK_Combat_Object*>(attacker);
    return c && target ? c->damage_against(target) : 0.0f;
}

// Reads the object without a null check, so callers must have tested it first.
bool can_move(const VOK_Static_Object* o) {
    return o->max_speed() > 0.0f;
}

// With a count of 0 the ids are never read, so a null list may be passed, as choose_target does
// when it has no extra ids.
bool listed(const int32_t* ids, int count, int32_t id) {
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

// A total ahead of another: the higher number, any number before one that is not.
bool ranks_before(float a, float b) {
    // std::sort needs a strict order, which plain comparison does not give once a total is not a
    // number. Two such totals rank as equal here, and rank() settles the tie by entry index.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a > b;
}

} // namespace

// ---- the candidate table ----

void VOK_Target_Table::reset() {
    // The minima start at no_value and the maxima at -1, so that the first ordinary value sets
    // both. Old entries are left in the arrays; count and ranked_count say how much of them is
    // valid.
    count = 0;
    min_distance = min_kill = min_mobile_distance = min_mobile_kill = no_value;
    max_distance = max_kill = max_mobile_distance = max_mobile_kill = -1.0f;
    mobile_count = threat_count = 0;
    nearest_mobile_distance = no_value;
    nearest_mobile_id = -1;
    ranked_count = 0;
}

// Appends a candidate and widens the value ranges that score() needs. Returns its index, or -1
// with nothing changed when the table is full. It does not look for duplicates, so callers must
// not enter an id twice.
int VOK_Target_Table::add(const VOK_Target_Candidate& c, int threat) {
    if (count >= capacity) return -1;
    const int i = count++;
    entries[i] = c;
    if (c.mobile) {
        ++mobile_count;
        // Strictly less, so of two mobile candidates at the same distance the one entered first
        // stays the nearest.
        if (c.distance < nearest_mobile_distance) {
            nearest_mobile_distance = c.distance;
            nearest_mobile_id = c.id;
        }
    }
    if (threat) ++threat_count;
    // A value that is not a number fails both comparisons and leaves the range as it is.
    auto widen = [](float v, float& lo, float& hi) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    };
    widen(c.distance, min_distance, max_distance);
    widen(c.kill_value, min_kill, max_kill);
    // Mobile candidates widen the overall range and a range of their own, because score() rates
    // them against each other only.
    if (c.mobile) {
        widen(c.distance, min_mobile_distance, max_mobile_distance);
        widen(c.kill_value, min_mobile_kill, max_mobile_kill);
    }
    return i;
}

// Turns each entry into a total that rank() sorts by. It must run after the last add(), since the
// ranges have to be complete. Among mobile candidates at distances 2, 4 and 6 the distance scores
// are 75, 37.5 and 0, so distance outweighs the kill value, which gives 10 points at most.
void VOK_Target_Table::score(const float weights[12]) {
    for (int i = 0; i < count; ++i) {
        VOK_Target_Candidate& e = entries[i];
        const float kill_lo = e.mobile ? min_mobile_kill : min_kill;
        const float kill_range = (e.mobile ? max_mobile_kill : max_kill) - kill_lo;
        const float near_lo = e.mobile ? min_mobile_distance : min_distance;
        const float near_range = (e.mobile ? max_mobile_distance : max_distance) - near_lo;
        // A lower kill value scores higher. When all values are practically equal, the division
        // would be by almost nothing, so everyone gets the full score instead.
        e.kill_score = kill_range < 1e-7f ? 10.0f : 10.0f - (e.kill_value - kill_lo) / kill_range * 10.0f;
        e.distance_score = near_range < 1e-7f ? 75.0f : 75.0f - (e.distance - near_lo) / near_range * 75.0f;
        // The weights come from recent orders and can add up to more than 1, so this part has no
        // fixed ceiling. Categories outside 0 to 11 score nothing.
        e.category_score = e.category >= 0 && e.category < 12 ? 10.0f * weights[e.category] : 0.0f;
        e.total = e.current_bonus + e.kill_score + e.category_score + e.distance_score;
    }
}

void VOK_Target_Table::rank(int mobile_first, int computer) {
    // The groups of the passes: 0 mobile, 1 armed immobile (a computer's unit), 2 immobile not of
    // class 7, 3 immobile of class 7.
    int32_t groups[4][capacity];
    int sizes[4] = {};
    // Each entry falls into exactly one group, so the ranking never holds more than count entries.
    // The armed group is used for a computer's unit only; for a human player the same object goes
    // by its class into group 2 or 3.
    for (int i = 0; i < count; ++i) {
        const VOK_Target_Candidate& e = entries[i];
        const int g = e.mobile ? 0 : computer && e.armed ? 1 : e.object_class != 7 ? 2 : 3;
        groups[g][sizes[g]++] = i;
    }
    ranked_count = 0;
    // One pass: best total first, the earlier entry first on equal totals.
    auto pass = [&](int g, int limit) {
        int32_t* group = groups[g];
        const int n = sizes[g] < limit ? sizes[g] : limit;
        // The entry index as last resort gives every pair a definite order. std::sort may shuffle
        // equal elements, and without the index the same table could rank differently elsewhere.
        std::sort(group, group + sizes[g], [&](int32_t a, int32_t b) {
            const float ta = entries[a].total, tb = entries[b].total;
            if (ranks_before(ta, tb)) return true;
            if (ranks_before(tb, ta)) return false;
            return a < b;
        });
        for (int k = 0; k < n; ++k)
            ranked[ranked_count++] = group[k];
    };
    // The mobile group goes first or last as the caller asks; the immobile groups keep their order
    // between them. Totals are compared only within a group, so a mobile entry with a low total
    // can still precede a better immobile one.
    if (mobile_first) pass(0, mobile_count);
    pass(1, capacity);
    pass(2, capacity);
    pass(3, capacity);
    if (!mobile_first) pass(0, capacity);
}

int VOK_Target_Table::index_of(int32_t id) const {
    for (int i = 0; i < count; ++i)
        if (entries[i].id == id) return i;
    return -1;
}

// ---- scan state ----

VOK_Tile_Object_Index* UnitAIModule::scan_index(VOK_Game_World* w) {
    // Gives null when the world, its map or the index is missing, which callers must test before
    // reading the lists.
    return w && w->map ? w->map->tile_object_index.get() : nullptr;
}

// Opens the way for the next scan_area and empties the old results. Without it the flag would stay
// set, and a unit would choose among what stood around another one.
void UnitAIModule::reset_scan(VOK_Game_World* w) {
    VOK_Sim_Context& c = VOK_Sim_Context::current();
    c.area_scanned = false;
    c.area_scan_owner_count = 0;
    // A unit AI that does not scan must not see the lists of the unit updated before it.
    if (VOK_Tile_Object_Index* index = scan_index(w))
        for (int32_t& n : index->result_counts)
            n = 0;
}

int UnitAIModule::scan_owner_count() {
    return VOK_Sim_Context::current().area_scan_owner_count;
}

// Refers to the thread's one table, which the next choose_target on the same thread overwrites.
const VOK_Target_Table& UnitAIModule::last_choice() {
    return choice_table;
}

// Fills the index's result lists once per unit update; later calls return with the same lists even
// when they name another point. Under a guard order the scan centres on the guarded object instead
// of x, y, and then the sighting fields are not touched.
void UnitAIModule::scan_area(float x, float y, int report) {
    // What one machine sees must not change the shared sequence: one draw, then reseed with it, also
    // when the scan is skipped.
    const int s = VOK_Random::next();
    VOK_Player* owner = get_player();
    VOK_Tile_Object_Index* index = scan_index(world());
    bool& scanned = VOK_Sim_Context::current().area_scanned;
    if (!scanned && !target_classes.empty() && unit && owner && index) {
        // One entry for each possible owner byte. Players without a usable relation keep 255, and
        // the others get the number of the result list their objects go into.
        uint8_t relation[256];
        std::fill(relation, relation + 256, uint8_t{255});
        for (int i = 0; i < VOK_Player::max_players; ++i) {
            const int r = owner->get_relation(i);
            if (r >= 0 && r < index_result_lists) relation[i] = static_cast<uint8_t>(r);
        }
        const int class_count = static_cast<int>(target_classes.size());
        const VOK_Static_Object* g = order_code == ai_order_guard ? find_object(guard_id) : nullptr;
        if (g && g->get_unit_ai() && target_fits_int(g->x) && target_fits_int(g->y)) {
            // Set only where a scan really runs. With coordinates that do not fit an int the flag
            // stays clear, and a later call in the same update can still scan.
            scanned = true;
            const int sight = g->master ? static_cast<int>(g->master->line_of_sight) : 0;
            index->find_in_radius(static_cast<int>(g->x), static_cast<int>(g->y), sight, owner->number,
                                  target_classes.data(), class_count, relation);
        } else if (target_fits_int(x) && target_fits_int(y)) {
            scanned = true;
            const auto* acting = dynamic_cast<const VOK_Action_Object*>(unit);
            const float search = acting ? acting->get_search_radius() : 0.0f;
            const int sight = unit->master ? static_cast<int>(unit->master->line_of_sight) + 1 : 1;
            // The larger of the search radius and the sight plus one. A sight of 6.5 gives 7, and
            // a search radius of 9.8 is cut to 9, so the scan reaches 9.
            const int radius = target_fits_int(search) && static_cast<int>(search) > sight
                                   ? static_cast<int>(search)
                                   : sight;
            index->find_in_radius(static_cast<int>(x), static_cast<int>(y), radius, owner->number,
                                  target_classes.data(), class_count, relation);
            if (index->result_counts[4] > 0) {
                enemies_seen = 1;
                // The time is tested before it is reset below. As each scan with enemies in view
                // resets it, the owner is told again only after more than ten seconds without such
                // a scan.
                if (report == 1 && seconds_since_sighting > 10.0f)
                    owner->handle_notification(unit->id, unit->id, ai_notice_enemies_sighted, 0.0f, 0.0f,
                                               0.0f);
                seconds_since_sighting = 0.0f;
            } else {
                enemies_seen = 0;
            }
        }
    }
    // Must be reached on every path: an early return above would leave the shared sequence
    // wherever the scan's own draws had taken it.
    VOK_Random::set_state(static_cast<uint32_t>(s));
}

// Distance beyond which choose_target passes over scanned objects: normally twice the sight, so 16
// for a sight of 8. A computer player's unit gets 6 at difficulty 3 and 4 at difficulty 4, and
// never less than 1 at these two.
float UnitAIModule::search_radius() const {
    const float sight = unit && unit->master ? unit->master->line_of_sight : 0.0f;
    const VOK_Player* owner = get_player();
    VOK_Game_World* w = world();
    if (owner && w && owner->is_computer_player()) {
        const int difficulty = w->get_difficulty();
        if (difficulty == 3 || difficulty == 4) {
            int p = difficulty == 3 ? 75 : 50;
            // A scenario may set the percentages per player. They are held between 0 and 100, and
            // 0 still leaves a radius of 1 through the floor below.
            if (w->get_services().scenario_game()) {
                p = difficulty == 4 ? owner->easiest_search_percent : owner->easy_search_percent;
                p = p < 0 ? 0 : p > 100 ? 100 : p;
            }
            const float r = sight * static_cast<float>(p) / 100.0f;
            return r < 1.0f ? 1.0f : r;
        }
    }
    return 2.0f * sight;
}

// ---- permissions ----

int UnitAIModule::can_attack(const VOK_Static_Object* o) const {
    // Answers by class and type alone: alliance, distance and the target's state are left to the
    // caller. The order matters, as the refusals come before the types that are always allowed, so
    // a target of class 21 is refused even to type 1314.
    if (!o || !unit) return 0;
    const VOK_Player* owner = get_player();
    if (owner && o->is_cloaked_from(owner->number)) return 0;
    const int uc = target_class_of(unit), oc = target_class_of(o), uid = master_id_of(unit);
    if (uc == 4 || master_id_of(o) == 696 || oc == 21 || oc == 28) return 0;
    if (uid == 1314 || uid == 1204 || uid == 545) return 1;
    // Starts at 0, so an attribute that cannot be read leaves the permission to the class rules
    // below.
    float a31 = 0.0f;
    if ((uid == 500 || uid == 603) && owner && owner->get_attribute(31, &a31) && a31 > 0.0f) return 1;
    // Splits the targets in two. The first group of classes below may attack both parts, the
    // second only these six classes, and the third everything but them.
    const bool special = oc == 43 || oc == 48 || oc == 59 || oc == 62 || oc == 63 || oc == 64;
    switch (uc) {
    case 48:
    case 57:
    case 62:
    case 63:
    case 64:
        return 1;
    case 9:
    case 16:
    case 33:
    case 40:
    case 55:
        return special ? 1 : 0;
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 13:
    case 15:
    case 18:
    case 32:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 43:
    case 44:
    case 47:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 56:
    case 58:
    case 60:
        return special ? 0 : 1;
    // Classes without a case cannot attack, and neither can a unit without a master, whose class
    // is -1.
    default:
        return 0;
    }
}

// Asked about objects from list 3 in choose_target and collect_ids; an answer of 1 keeps them in,
// whatever their class.
int UnitAIModule::accepts_neutral_class(int object_class) const {
    (void)object_class;
    return 1;
}

// Searches the same class list that scan_area hands to the index.
int UnitAIModule::is_target_class(int c) const {
    for (int32_t t : target_classes)
        if (t == c) return 1;
    return 0;
}

int32_t UnitAIModule::target_type_for_kind(int object_class) const {
    (void)object_class;
    return -1;
}

// With this answer a unit counts as a threat only through the damage it can do, and an object it
// cannot damage gets no_value as kill value.
int UnitAIModule::threatens(int32_t unit_id, int mode) const {
    (void)unit_id, (void)mode;
    return 0;
}

// An object of -1 asks whether the unit may leave its place at all. A formation decides before
// anything else, then any order permits the pursuit, and only a unit without orders goes by its
// stance, where 0 and 1 permit it.
int UnitAIModule::may_pursue(int32_t object) const {
    if (object != -1 && !find_object(object)) return 0;
    if (const VOK_Formation* f = formation()) {
        if (f->is_free_for_orders(1) != 1) return 0;
        if (f->formed_mode == 1) return f->may_engage(unit->id, object);
        return 1;
    }
    if (order_code != -1) return 1;
    return stance == 0 || stance == 1 ? 1 : 0;
}

int32_t UnitAIModule::sighting_value() const {
    return -1;
}

// An id of -1, or a unit that is not a moving object, fails every test. An immobile unit therefore
// gets a target from choose_target only on the ways out that skip the path test.
int UnitAIModule::path_test(int32_t id, float range, int kind) {
    auto* m = dynamic_cast<VOK_Moving_Object*>(unit);
    if (!m || id == -1) return 0;
    return kind == 1 ? m->canPath(id, range, nullptr) : m->canPathToObject(id, range, nullptr);
}

// ---- the target choice ----

namespace {

// Whether O can hurt U, or its unit AI counts it a threat to U.
bool threatens_unit(VOK_Static_Object* o, VOK_Static_Object* u) {
    const UnitAIModule* other = o->get_unit_ai();
    return damage_by(o, u) > 0.0f || (other && other->threatens(u->id, 1) == 1);
}

// Enters O as a candidate of the unit's choice (nothing for objects without a unit AI or a full table).
// reload is the unit's reload time.
void add_candidate(UnitAIModule& ai, VOK_Target_Table& t, VOK_Static_Object* o, float d, int category,
                   VOK_Combat_Object* own_fighter, float reload) {
    // Builds the record for one object and enters it. Callers have already decided whether the
    // object may be attacked; here only a missing unit AI or a full table keeps it out.
    const UnitAIModule* other = o->get_unit_ai();
    if (!other || t.count >= VOK_Target_Table::capacity) return;
    auto* fighter = dynamic_cast<VOK_Combat_Object*>(o);
    VOK_Target_Candidate c;
    c.id = o->id;
    c.mobile = can_move(o) ? 1 : 0;
    c.armed = (fighter ? fighter->get_max_range() : max_range_of(o)) >= 1e-7f ? 1 : 0;
    c.object_class = static_cast<int16_t>(target_class_of(o));
    c.distance = d;
    c.category = category;
    const float e = own_fighter ? own_fighter->damage_against(o) : 0.0f;
    // The kill value is the hit points divided by damage and by reload: 100 / 8 / 2 = 6.25. The
    // test on the damage avoids a division by zero, and it can pass only with an own fighter, so
    // reload is then that fighter's.
    if (e > 1e-7f)
        c.kill_value = o->hit_points / e / reload;
    else
        c.kill_value = ai.threatens(o->id, 0) == 1 ? 5.0f : VOK_Target_Table::no_value;
    // The present target gets 15 points, a fifth of the distance score. With distances spread from
    // 2 to 12, another candidate must be more than 2 tiles nearer to make up for it.
    c.current_bonus = o->id == ai.get_target_id() ? 15.0f : 0.0f;
    // Whether it threatens the unit is asked only when the choice needs the threat count.
    t.add(c, 0);
}

} // namespace

int32_t UnitAIModule::choose_target(float x, float y, float z, float limit, int plain, int path_flag,
                                    const int32_t* extra, int extra_count, int class_group, int keep_current,
                                    int restriction) {
    (void)z;
    // Gathers candidates into the table, scores and ranks them, then tries in turn the current
    // target, the top three, the nearest mobile one and the first ranked. Returns an id or -1. A
    // path_flag of 0 skips the later path tests, and a nonzero plain turns off the preference for
    // the current target and for the nearest.
    VOK_Target_Table& t = choice_table;
    if (!unit) return -1;
    // What stands around the point; a target that became an ally is no target.
    scan_area(x, y, 1);
    const float r = search_radius();
    VOK_Player* owner = get_player();
    VOK_Game_World* w = world();
    if (!owner || !w) return -1;
    VOK_Static_Object* current = find_object(target_id);
    if (current && current->owner && owner->is_ally(current->owner->number)) current = nullptr;
    // Category weights from the recent orders.
    const uint32_t now = w->world_time;
    float weights[12] = {};
    for (const VOK_Order_History_Entry& h : order_history) {
        // Unsigned subtraction keeps the age right when the clock wraps. An order 15000 old adds
        // (60000 - 15000) / 60000 = 0.75, worth 7.5 points in the score. The break relies on the
        // newest orders standing first.
        const uint32_t age = now - h.time;
        if (age > 60000) break;
        if (h.target_category >= 0 && h.target_category < 12)
            weights[h.target_category] += static_cast<float>(60000 - age) / 60000.0f;
    }
    // An empty table, and what the unit itself can do.
    t.reset();
    // Objects of classes 6 and 8 are left out of the scan's candidates when restriction is 0,
    // unless an attack order already concerns such a kind.
    int allow68 = restriction == 0 ? 0 : 1;
    if (order_code == ai_order_attack &&
        (target_kind == 6 || target_kind == 8 || previous_target_kind == 6 || previous_target_kind == 8))
        allow68 = 1;
    const int attack_free = may_pursue(-1);
    const float range = max_range_of(unit);
    const float close = min_range_of(unit);
    const bool mover = can_move(unit);
    auto* own_fighter = dynamic_cast<VOK_Combat_Object*>(unit);
    const float reload = own_fighter ? own_fighter->get_reload_time() : 0.0f;
    const bool computer = owner->is_computer_player();
    // The current target.
    int category_filter = -1;
    // The current target is entered first and without the filters used for scanned objects; it
    // need only be within range, or the unit able to move.
    if (current) {
        const float d = unit->distance_to(current);
        if (range >= d || mover)
            add_candidate(*this, t, current, d, target_category(target_class_of(current)), own_fighter,
                          reload);
        // A mobile current target within the limit narrows the scanned objects to its own
        // category. Extra ids are not narrowed.
        if (plain == 0 && d <= limit && can_move(current))
            category_filter = target_category(target_class_of(current));
    }
    // Extra ids.
    if (extra)
        for (int i = 0; i < extra_count; ++i) {
            // Already handled above; entering it again would count it twice in the table.
            if (current && extra[i] == current->id) continue;
            VOK_Static_Object* o = find_object(extra[i]);
            if (o && can_attack(o))
                add_candidate(*this, t, o, unit->distance_to(o), target_category(target_class_of(o)),
                              own_fighter, reload);
        }
    // The scanned objects.
    const VOK_Tile_Object_Index* index = scan_index(w);
    // Enemies, in list 4, come first, so they take the places if the table fills up. A human
    // player's unit looks at the first three lists only, a computer's at all five.
    const int lists[5] = {4, 3, 2, 1, 0};
    const int list_count = computer ? 5 : 3;
    const int difficulty = computer ? w->get_difficulty() : 0;
    auto* blaster = unit->type_code == 70 ? dynamic_cast<VOK_Combat_Object*>(unit) : nullptr;
    const uint8_t own_flags = unit->master ? unit->master->flag_byte() : 0;
    const int uc = target_class_of(unit), uid = master_id_of(unit);
    for (int l = 0; index && l < list_count && t.count < VOK_Target_Table::capacity; ++l) {
        const int list = lists[l];
        for (int k = 0; k < index->result_counts[list] && t.count < VOK_Target_Table::capacity; ++k) {
            const int32_t id = index->results[list][k].id;
            if ((current && id == current->id) || listed(extra, extra ? extra_count : 0, id)) continue;
            bool ignored_now = false;
            for (const VOK_Ignored_Entry& g : ignored)
                ignored_now = ignored_now || g.id == id;
            if (ignored_now) continue;
            VOK_Static_Object* o = w->get_object(id);
            if (!o || !o->get_unit_ai() || o->state > 2) continue;
            if ((o->owner && owner->is_ally(o->owner->number)) || o->get_container()) continue;
            // The tests are all filters: the cheap ones first.
            const int oc = target_class_of(o);
            if (list == 3 && !accepts_neutral_class(oc)) continue;
            if ((oc == 6 || oc == 8) && !allow68) continue;
            if (class_group == 0 &&
                (oc == 18 || oc == 6 || oc == 10 || oc == 9 || oc == 8 || oc == 34 || oc == 36))
                continue;
            if (computer) {
                // Of the objects of player 0, a computer's unit considers only those of class 5.
                if (o->owner && o->owner->number == 0 && !o->is_class_5()) continue;
                if (difficulty >= 3 && oc == object_class_worker) continue;
                if (uc != 10 && uid != master_comm_ctr && uid != master_shelter && o->master &&
                    (o->master->flag_byte() & 2) && !(own_flags & 2))
                    continue;
            }
            const float d = unit->distance_to(o);
            // Together these lines leave a band of distances. A unit with ranges 1 to 4 that may
            // not pursue takes targets from 1 to 4 tiles away; one that may pursue goes on to the
            // limit and the search radius. A limit of 0 or less counts as none.
            if (d < close) continue;
            if (d > range && !mover) continue;
            if (attack_free == 0 && d > range) continue;
            if (limit > 0.0f && d > limit) continue;
            if (d > r) continue;
            if (!can_attack(o)) continue;
            if (blaster && blaster->blast_spares_allies(o) == 0) continue;
            const int category = target_category(oc);
            if (category_filter != -1 && category != category_filter) continue;
            add_candidate(*this, t, o, d, category, own_fighter, reload);
        }
    }
    // No candidates, or only the current target.
    if (t.count == 0) return -1;
    // With no rival there is nothing to rank, so the current target is returned without a path
    // test.
    if (t.count == 1 && current && t.entries[0].id == current->id) return current->id;
    // Score and rank; most units put mobile candidates first.
    const bool mobile_first = !(uc == 11 || uc == 32 || uc == 34 || uc == 35 || uc == 36 || uc == 43);
    // score() needs the finished table and rank() needs the totals, so neither call can move.
    t.score(weights);
    t.rank(mobile_first ? 1 : 0, computer ? 1 : 0);
    // Keep the current target.
    bool failed = false;
    // The current target is kept if it can hurt the unit, or if no candidate can. With five or
    // more mobile candidates, or an immobile target while mobile ones exist, the ranking decides
    // instead.
    if (t.mobile_count < 5 && current && (can_move(current) || t.mobile_count == 0) && plain == 0) {
        const UnitAIModule* cai = current->get_unit_ai();
        bool keep = damage_by(current, unit) > 0.0f || (cai && cai->threatens(unit->id, 1) == 1);
        if (!keep) {
            // The threat count, needed only here.
            for (int i = 0; i < t.count; ++i)
                if (VOK_Static_Object* o = w->get_object(t.entries[i].id); o && threatens_unit(o, unit))
                    ++t.threat_count;
            keep = t.threat_count == 0;
        }
        if (keep) {
            // When the path is missing the search goes on, and the current target can still be met
            // again among the ranked.
            if (path_flag == 0) return current->id;
            if (path_test(current->id, range, 0)) return current->id;
            failed = true;
        }
    }
    // The top three.
    const int top = t.ranked_count < 3 ? t.ranked_count : 3;
    for (int i = 0; i < top; ++i) {
        const VOK_Target_Candidate& e = t.entries[t.ranked[i]];
        // An immobile candidate is passed over here while mobile ones exist, even when it ranks
        // among the first three. These tests run whatever path_flag says.
        if (!e.mobile && t.mobile_count > 0 && mobile_first) continue;
        if (path_test(e.id, range, 1) == 1) return e.id;
    }
    // The nearest mobile candidate.
    int32_t nearest = -1;
    // Only with six or more mobile candidates. At exactly five, neither this step nor the keeping
    // of the current target applies.
    if (plain == 0 && t.mobile_count > 5) {
        nearest = t.nearest_mobile_id;
        if (path_flag == 0) return nearest;
        if (path_test(nearest, range, 0)) return nearest;
        failed = true;
    }
    // The first ranked.
    if (t.ranked_count == 0) return -1;
    const int32_t first = t.entries[t.ranked[0]].id;
    if (keep_current == 1 && current && first == current->id) return first;
    if (path_flag == 0) return first;
    // Path tests; a candidate that fails is left alone for a while.
    for (int i = 0; i < top; ++i) {
        const VOK_Target_Candidate& e = t.entries[t.ranked[i]];
        // The nearest has already failed this test, so it is not tried again but set aside like
        // the others. A mobile candidate is ignored until 5000 after now, an immobile one until
        // 10000.
        if (e.id != nearest && path_test(e.id, range, 0)) return e.id;
        ignore_for(e.id, now + (e.mobile ? 5000u : 10000u));
        failed = true;
    }
    (void)failed;
    return -1;
}

// ---- the smaller searches ----

int32_t UnitAIModule::find_best_value(float* out_value) {
    // Finds the scanned enemy whose attacks would do this unit the most damage, and reports that
    // amount. The first enemy found is taken even at zero damage, and on a tie the earlier one
    // stays.
    if (out_value) *out_value = 0.0f;
    if (!unit) return -1;
    scan_area(unit->x, unit->y, 1);
    const VOK_Tile_Object_Index* index = scan_index(world());
    if (!index) return -1;
    auto* own = dynamic_cast<VOK_Combat_Object*>(unit);
    int32_t best = -1;
    float best_damage = 0.0f;
    std::vector<VOK_Attack_Pair> pairs;
    for (int k = 0; k < index->result_counts[4]; ++k) {
        VOK_Static_Object* o = find_object(index->results[4][k].id);
        if (!o) continue;
        // The vector is reused for each enemy, so it must be emptied, or the attacks of the
        // previous one would be added in.
        pairs.clear();
        if (const auto* m = dynamic_cast<const VOK_Master_Combat_Object*>(o->master))
            for (const VOK_Attack_Entry& a : m->attacks)
                pairs.push_back(VOK_Attack_Pair{a.attack_class, a.amount});
        const float factor = own ? own->damage_factor(o) : 1.0f;
        const float damage =
            unit->damage_amount(static_cast<int>(pairs.size()), pairs.data(), factor, o->owner, o);
        if (best == -1 || damage > best_damage) {
            best = o->id;
            best_damage = damage;
        }
    }
    if (best != -1 && out_value) *out_value = best_damage;
    return best;
}

int32_t UnitAIModule::find_weakest(float* out_value) {
    // Picks the scanned enemy with the fewest hit points, the earlier one on a tie. With nothing
    // found the answer is -1 and the value stays 0.
    if (out_value) *out_value = 0.0f;
    if (!unit) return -1;
    scan_area(unit->x, unit->y, 1);
    const VOK_Tile_Object_Index* index = scan_index(world());
    if (!index) return -1;
    int32_t best = -1;
    float fewest = 0.0f;
    for (int k = 0; k < index->result_counts[4]; ++k) {
        const VOK_Static_Object* o = find_object(index->results[4][k].id);
        if (!o) continue;
        if (best == -1 || o->hit_points < fewest) {
            best = o->id;
            fewest = o->hit_points;
        }
    }
    if (best != -1 && out_value) *out_value = fewest;
    return best;
}

int32_t UnitAIModule::find_nearest_pursuer(float* out_distance) {
    if (out_distance) *out_distance = 0.0f;
    if (!unit) return -1;
    int32_t best = -1;
    float nearest = 0.0f;
    // Goes through the list of pursuers and not the scan, so the distance has no limit. Ids that
    // find no object are skipped but stay in the list.
    for (int32_t i = 0; i < pursuers.count(); ++i) {
        const VOK_Static_Object* o = find_object(pursuers[i]);
        if (!o) continue;
        const float d = unit->distance_to(o);
        if (best == -1 || d < nearest) {
            best = o->id;
            nearest = d;
        }
    }
    if (best != -1 && out_distance) *out_distance = nearest;
    return best;
}

int32_t UnitAIModule::find_matching_object(int a, int kind, int s, int b, int c, int32_t* out_value) {
    // Finds the nearest scanned object that passes the filters, where -1 for a, s, b or c means
    // any. It also counts the owners met, which scan_owner_count reports afterwards.
    if (out_value) *out_value = 0;
    if (!unit) return -1;
    scan_area(unit->x, unit->y, 1);
    const VOK_Tile_Object_Index* index = scan_index(world());
    if (!index) return -1;
    bool searched[index_result_lists] = {};
    switch (kind) {
    case 0:
        searched[1] = searched[2] = true;
        break;
    case 1:
        searched[3] = true;
        break;
    case 2:
        searched[4] = true;
        break;
    case 3:
        searched[1] = true;
        break;
    default:
        std::fill(searched, searched + index_result_lists, true);
        break;
    }
    uint32_t owners = 0;
    int32_t best = -1;
    int best_distance = 0;
    const float range = max_range_of(unit);
    for (int list = 0; list < index_result_lists; ++list)
        for (int k = 0; k < index->result_counts[list]; ++k) {
            const VOK_Index_Entry& e = index->results[list][k];
            // Stands before the list test so that owners are counted from all lists, also those
            // this search does not use. Owners 2, 2 and 5 set two bits and count as two.
            if (e.owner >= 1 && e.owner <= 8) owners |= 1u << e.owner;
            if (!searched[list]) continue;
            // Skips the lookup and the path test for anything no nearer than the best so far.
            if (best != -1 && e.size >= best_distance) continue; // first wins
            VOK_Static_Object* o = find_object(e.id);
            if (!o || o == unit || o->state >= 7) continue;
            if ((a != -1 && target_class_of(o) != a) || (s != -1 && o->state != s) ||
                (b != -1 && master_id_of(o) != b))
                continue;
            if (c != -1 && o->target_holds >= c) continue;
            if (s == 0 && master_id_of(o) == 50 && o->target_holds > 0) continue;
            // Class 1 has further conditions. The path test comes last, so that it runs only for
            // objects that passed all the others.
            if (a == 1) {
                if (o->owner != unit->owner && o->state == 2) continue;
                if (o->get_container()) continue;
                const auto* acting = dynamic_cast<const VOK_Action_Object*>(o);
                if (acting && acting->current_action_type() == 107 && acting->current_action_value() != -1.0f)
                    continue;
                if (path_test(o->id, range, 0) != 1) continue;
            }
            best = o->id;
            best_distance = e.size;
        }
    int n = 0;
    // Each round clears the lowest set bit, so the loop runs once per owner.
    for (uint32_t m = owners; m; m &= m - 1)
        ++n;
    VOK_Sim_Context::current().area_scan_owner_count = n;
    if (best != -1 && out_value) *out_value = best_distance;
    return best;
}

bool UnitAIModule::drop_used_up(VOK_Visible_Object_Lists* lists, const VOK_Static_Object* object, int list) {
    // Returns true only when the entry was removed; find_target depends on that to make progress.
    if (!lists || !object || (object->resource_type != -1 && object->resource_amount > 0.0f)) return false;
    lists->remove_object(object->id, list);
    return true;
}

int32_t UnitAIModule::find_target(int list_kind, int32_t near_id, int limit, int32_t* out_value) {
    // Searches in up to four passes: modes 0 and 1 around the near object, 2 and 3 around the
    // unit. Modes 0 and 2 respect the limit on target_holds, 1 and 3 ignore it. With a limit of -1
    // only 1 and 3 are used.
    if (out_value) *out_value = 0;
    VOK_Game_World* w = world();
    VOK_Player* owner = get_player();
    VOK_Visible_Object_Lists* lists = owner ? owner->visible_object_lists : nullptr;
    if (!unit || !w || !lists) return -1;
    if (w->map) {
        if (w->map->obstruction_grid) w->map->obstruction_grid->invalidate_finder_area();
        if (w->map->second_obstruction_grid) w->map->second_obstruction_grid->invalidate_finder_area();
    }
    VOK_Static_Object* n = find_object(near_id);
    const int own_zone = unit->own_zone();
    // Modes 0 and 1 are entered only when this holds, so the near object is not null where it
    // serves as the centre.
    const bool near_in_zone = n && target_fits_int(n->x) && target_fits_int(n->y) &&
                              unit->zone_at(static_cast<int>(n->x), static_cast<int>(n->y)) == own_zone;
    int mode = near_in_zone ? 0 : 2;
    if (limit == -1) mode = mode == 0 ? 1 : 3;
    const float range = max_range_of(unit);
    while (mode <= 3) {
        const bool around_near = mode <= 1;
        const VOK_Static_Object* centre = around_near ? n : unit;
        const float sight = centre->master ? centre->master->line_of_sight : 0.0f;
        // A sight of 8 gives a reach of 18 around the near object and 13 around the unit.
        const float reach = sight + (around_near ? 10.0f : 5.0f);
        // Starts empty in each pass, so an object refused in mode 0 because of the limit is looked
        // at again in mode 1.
        int32_t excluded[100];
        int excluded_count = 0;
        for (int examined = 0; examined < 30; ++examined) {
            VOK_Index_Entry* e = lists->find_nearest(static_cast<int>(centre->x), static_cast<int>(centre->y),
                                                     0, list_kind, excluded, excluded_count);
            // Entries come nearest first, so once one lies beyond the reach the rest do too.
            if (!e || static_cast<float>(e->size) > reach) break;
            // Copied now because the entry belongs to the list, which drop_used_up may change.
            const int32_t id = e->id;
            const int distance = e->size;
            VOK_Static_Object* o = find_object(id);
            if (o && drop_used_up(lists, o, list_kind)) {
                // A used-up entry does not count towards the 30. The loop still ends, because the
                // entry has left the list.
                --examined;
                continue;
            }
            // Excluded before the tests, or the next round would find the same object again.
            if (excluded_count < 100) excluded[excluded_count++] = id;
            if (!o || o->state < 2) continue;
            if (target_class_of(o) == 1 && o->get_container()) continue;
            if (!(limit == -1 || mode == 1 || mode == 3 || o->target_holds < limit)) continue;
            if (path_test(id, range, 0) != 1) continue;
            if (out_value) *out_value = distance;
            return id;
        }
        // The mode only rises, so the loop ends: 0, 1, 2, 3 with a limit, or 1, 3 without one. A
        // start at 2 never comes back to the near object.
        if (mode == 0)
            mode = 1;
        else if (mode == 1)
            mode = limit == -1 ? 3 : 2;
        else if (mode == 2)
            mode = 3;
        else
            break;
    }
    return -1;
}

void UnitAIModule::collect_ids(int32_t p, int32_t* ids, int32_t* count, int32_t maximum) {
    // Appends to what the caller already has; maximum bounds the whole array, not just the new
    // ids. p is an owner's number, -1 for any owner, and 0 for the class 5 objects of list 0.
    if (!ids || !count || *count >= maximum || !unit) return;
    const VOK_Tile_Object_Index* index = scan_index(world());
    if (!index) return;
    // Decided once, before anything is added. An array that starts empty is not searched for
    // duplicates, which relies on the scan lists naming each object once.
    const bool search = *count > 0;
    auto append = [&](int32_t id) {
        if (search && listed(ids, *count, id)) return;
        ids[(*count)++] = id;
    };
    if (p != 0) {
        const int lists[3] = {4, 3, 2};
        for (int list : lists)
            for (int k = 0; k < index->result_counts[list] && *count < maximum; ++k) {
                const VOK_Index_Entry& e = index->results[list][k];
                const VOK_Static_Object* o = find_object(e.id);
                if (!o || o->state > 2 || (p != -1 && (!o->owner || o->owner->number != p))) continue;
                if (list == 3 && !accepts_neutral_class(target_class_of(o))) continue;
                append(o->id);
            }
    } else {
        for (int k = 0; k < index->result_counts[0] && *count < maximum; ++k) {
            const VOK_Static_Object* o = find_object(index->results[0][k].id);
            if (o && o->state <= 2 && o->is_class_5()) append(o->id);
        }
    }
}

// Returns a copy of the ids in one result list, so a later scan does not change what the caller
// holds. The ids are not looked up here, and a relation without a list gives an empty result.
std::vector<int32_t> UnitAIModule::scan_list(int relation) const {
    std::vector<int32_t> ids;
    const VOK_Tile_Object_Index* index = scan_index(world());
    if (!index || relation < 0 || relation >= index_result_lists) return ids;
    ids.reserve(static_cast<size_t>(index->result_counts[relation]));
    for (int32_t k = 0; k < index->result_counts[relation]; ++k)
        ids.push_back(index->results[relation][k].id);
    return ids;
}
