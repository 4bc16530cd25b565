/*
 * Decides whether one player has won or lost, from a list of conditions sorted into groups and a
 * list of point entries that score the player's attributes. update() refreshes the entries first,
 * because a points condition reads total_points, then the conditions, then lets decide() combine
 * them. A condition's state is 0 while open, 1 when failed, 2 when met and 3 when void; a group
 * wins if nothing in it failed or is open and at least one condition is met, and one winning group
 * is enough. save() and load() carry both lists, with object pointers written as ids and looked up
 * again on loading.
 */
#include "Engine/world/victory_conditions.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cstdio>

namespace {

// A null player and an attribute the player doesn't have both read as 0, so callers can pass any
// slot of the world without checking it.
float attribute_of(const VOK_Player* p, int32_t index) {
    float v = 0.0f;
    return p && p->get_attribute(index, &v) ? v : 0.0f;
}

// quotient x worth in 64 bits, clamped to int32; 0 for a zero divisor.
int32_t steps_worth(int64_t value, int32_t divisor, int32_t worth) {
    // The division drops the remainder before the multiplication, so only full steps pay: value
    // 250, divisor 100 and worth 5 give 2 x 5 = 10, not 12.
    if (divisor == 0) return 0;
    int64_t r = (value / divisor) * worth;
    if (r > INT32_MAX) r = INT32_MAX;
    if (r < INT32_MIN) r = INT32_MIN;
    return static_cast<int32_t>(r);
}

// Tests the object's centre position with all four edges included; its size plays no part. The
// corners must come lowest first, since with x1 above x2 nothing is inside.
bool inside(const VOK_Victory_Condition& c, const VOK_Static_Object* o) {
    return o->x >= c.x1 && o->x <= c.x2 && o->y >= c.y1 && o->y <= c.y2;
}

// Counts objects in state 2 exactly, so objects in earlier or later states are left out. A null
// area means anywhere on the map.
int count_alive(const VOK_Player* p, int32_t type, const VOK_Victory_Condition* area) {
    if (!p || !p->objects) return 0;
    int n = 0;
    for (const auto* o : p->objects->entries)
        if (o->state == 2 && o->master && o->master->id == type && (!area || inside(*area, o))) ++n;
    return n;
}

const char* object_name(const VOK_Static_Object* o) {
    return o && o->master && o->master->name ? o->master->name->c_str() : "";
}

// Type names come from the given player's own master types, so the same id can be looked up per
// player. An unknown id or an unnamed type gives an empty string.
const char* type_name(const VOK_Player* p, int32_t type) {
    if (!p) return "";
    for (const auto& m : p->master_types)
        if (m && m->id == type && m->name) return m->name->c_str();
    return "";
}

VOK_Static_Object* find_in(const VOK_Player* p, int32_t id) {
    return p && p->objects ? p->objects->find_by_id(id) : nullptr;
}

} // namespace

VOK_Victory_Conditions::VOK_Victory_Conditions(VOK_Player* player_) : player(player_) {}

// New conditions go to the front, which shifts the index that get_condition() takes for the older
// ones. The returned reference holds only until the list next changes, so the add methods fill it
// in at once.
VOK_Victory_Condition& VOK_Victory_Conditions::push(uint8_t type, uint8_t group, uint8_t allied) {
    VOK_Victory_Condition c;
    c.type = type;
    c.group = group;
    c.allied = allied;
    conditions.insert(conditions.begin(), c);
    return conditions.front();
}

bool VOK_Victory_Conditions::add_capture(uint8_t group, VOK_Static_Object* object, uint8_t allied) {
    auto& c = push(0, group, allied);
    c.second = object;
    // This is the owner at the time of adding. update_condition() reads the object's current owner
    // instead, since a capture is a change of owner.
    c.player = object ? object->owner : nullptr;
    return true;
}

bool VOK_Victory_Conditions::add_create(uint8_t group, int32_t type, int32_t count, uint8_t allied) {
    auto& c = push(1, group, allied);
    c.object_type = type;
    c.amount = count;
    return true;
}

bool VOK_Victory_Conditions::add_destroy(uint8_t group, VOK_Static_Object* object) {
    auto& c = push(2, group, 0);
    c.second = object;
    c.player = object ? object->owner : nullptr;
    return true;
}

// A null player means the kills are counted over every player towards whom the diplomacy stance is
// not 0. The running tally is kept in `value`, the target in `amount`.
bool VOK_Victory_Conditions::add_destroy_count(uint8_t group, int32_t type, int32_t count, VOK_Player* p) {
    auto& c = push(3, group, 0);
    c.object_type = type;
    c.amount = count;
    c.player = p;
    return true;
}

bool VOK_Victory_Conditions::add_bring_to_area(uint8_t group, VOK_Static_Object* object, float x1, float y1,
                                               float x2, float y2) {
    auto& c = push(4, group, 0);
    c.first = object;
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
    return true;
}

bool VOK_Victory_Conditions::add_bring_to_object(uint8_t group, VOK_Static_Object* object,
                                                 VOK_Static_Object* destination) {
    auto& c = push(5, group, 0);
    c.first = object;
    c.second = destination;
    c.player = destination ? destination->owner : nullptr;
    return true;
}

// Here `amount` holds the attribute index and `value` the sum to reach, unlike the create and
// destroy conditions, where `amount` is the target. A bad index is refused before push(), so a
// failed call leaves the list as it was.
bool VOK_Victory_Conditions::add_attribute_condition(uint8_t group, int32_t attribute, int32_t amount,
                                                     uint8_t allied) {
    if (!player || attribute < 0 || attribute >= static_cast<int32_t>(player->attributes.size()))
        return false;
    auto& c = push(6, group, allied);
    c.amount = attribute;
    c.value = amount;
    return true;
}

bool VOK_Victory_Conditions::add_explore(uint8_t group, int32_t percent, uint8_t allied) {
    auto& c = push(7, group, allied);
    // Keeps the target within 1 to 100: 0 becomes 1, so that an unexplored map can't meet it, and
    // 250 becomes 100, which can still be reached.
    c.value = percent < 1 ? 1 : percent > 100 ? 100 : percent;
    return true;
}

bool VOK_Victory_Conditions::add_create_in_area(uint8_t group, int32_t type, int32_t count, float x1,
                                                float y1, float x2, float y2, uint8_t allied) {
    auto& c = push(8, group, allied);
    c.object_type = type;
    c.amount = count;
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
    return true;
}

// As with the counted destroy condition, a null player stands for everyone whose stance is not 0.
bool VOK_Victory_Conditions::add_destroy_all(uint8_t group, int32_t type, VOK_Player* p) {
    auto& c = push(9, group, 0);
    c.object_type = type;
    c.player = p;
    return true;
}

bool VOK_Victory_Conditions::add_defeat_player(uint8_t group, VOK_Player* p) {
    push(10, group, 0).player = p;
    return true;
}

bool VOK_Victory_Conditions::add_points_condition(uint8_t group, int32_t points, uint8_t allied) {
    push(12, group, allied).value = points;
    return true;
}

// Shared by the add methods for entries. Without a player the attribute count is 0, so every index
// is refused. The new entry must go to the front, because add_difference_entry() completes it
// through entries.front().
bool VOK_Victory_Conditions::push_entry(uint8_t type, uint8_t category, uint8_t id, int32_t attribute,
                                        int32_t threshold, int32_t worth) {
    const int32_t n = player ? static_cast<int32_t>(player->attributes.size()) : 0;
    if (attribute < 0 || attribute >= n) return false;
    VOK_Point_Entry e;
    e.type = type;
    e.category = category;
    e.id = id;
    e.attribute = attribute;
    e.threshold = threshold;
    e.worth = worth;
    entries.insert(entries.begin(), e);
    return true;
}

bool VOK_Victory_Conditions::add_point_entry(uint8_t category, uint8_t id, int32_t attribute,
                                             int32_t threshold, int32_t worth) {
    return push_entry(0, category, id, attribute, threshold, worth);
}

bool VOK_Victory_Conditions::add_difference_entry(uint8_t category, uint8_t id, int32_t attribute,
                                                  int32_t second_attribute, int32_t threshold,
                                                  int32_t worth) {
    const int32_t n = player ? static_cast<int32_t>(player->attributes.size()) : 0;
    // Checked before push_entry(), so that a bad second index can't leave a half-filled entry in
    // the list.
    if (second_attribute < 0 || second_attribute >= n) return false;
    if (!push_entry(7, category, id, attribute, threshold, worth)) return false;
    entries.front().second_attribute = second_attribute;
    return true;
}

// The threshold given here is the starting mark to match; update_point_entry() raises it whenever
// another player goes beyond it.
bool VOK_Victory_Conditions::add_record_entry(uint8_t category, uint8_t id, int32_t attribute,
                                              int32_t threshold, int32_t worth) {
    return push_entry(3, category, id, attribute, threshold, worth);
}

bool VOK_Victory_Conditions::add_peak_entry(uint8_t category, uint8_t id, int32_t attribute,
                                            int32_t threshold, int32_t worth) {
    return push_entry(4, category, id, attribute, threshold, worth);
}

VOK_Victory_Condition* VOK_Victory_Conditions::get_condition(int n) {
    return n >= 0 && n < static_cast<int>(conditions.size()) ? &conditions[static_cast<size_t>(n)] : nullptr;
}

// Category -1 sums every entry. Entries whose state is settled still count with the points they
// last had.
int32_t VOK_Victory_Conditions::get_category_points(int category) const {
    int64_t sum = 0;
    for (const auto& e : entries)
        if (category == -1 || e.category == category) sum += e.points;
    return static_cast<int32_t>(sum);
}

// With duplicate ids the last match in the list wins. As new entries are put in front, that is the
// one added first. An unknown id gives 0.
int32_t VOK_Victory_Conditions::get_entry_points(int id) const {
    int32_t r = 0;
    for (const auto& e : entries)
        if (e.id == id) r = e.points;
    return r;
}

float VOK_Victory_Conditions::get_entry_value(int id) const {
    float r = 0.0f;
    for (const auto& e : entries)
        if (e.id == id) r = e.value;
    return r;
}

// Drops the whole condition rather than clearing its pointer, so no condition keeps a pointer to
// the object. The rest of the group is then judged without it: a group of two is decided by the
// one that remains.
void VOK_Victory_Conditions::remove_object_references(const VOK_Static_Object* object) {
    if (!object) return;
    std::erase_if(conditions,
                  [&](const VOK_Victory_Condition& c) { return c.first == object || c.second == object; });
}

// Lists the other players whose results count towards this condition. Both sides must have stance
// 0 towards each other and both must have allied victory on; a one-sided stance is not enough. The
// player itself is left out, so callers add its own share. first_player lets a caller skip the
// lowest slots.
std::vector<VOK_Player*> VOK_Victory_Conditions::counted_allies(const VOK_Victory_Condition& c,
                                                                int first_player) const {
    std::vector<VOK_Player*> out;
    if (!c.allied || !player || !player->allied_victory || !player->world) return out;
    const VOK_Game_World* w = player->world;
    for (int i = first_player; i < w->player_count(); ++i) {
        VOK_Player* other = w->get_player(i);
        if (!other || other == player) continue;
        if (player->get_diplomacy_stance(i) == 0 && other->get_diplomacy_stance(player->number) == 0 &&
            other->allied_victory)
            out.push_back(other);
    }
    return out;
}

// Works out the entry's new points by its type, then moves total_points by the difference. A case
// that leaves `points` alone keeps the earlier award.
void VOK_Victory_Conditions::update_point_entry(VOK_Point_Entry& e) {
    if (!player) return;
    const int32_t own = vok_trunc(attribute_of(player, e.attribute));
    const VOK_Game_World* w = player->world;
    const int players = w ? w->player_count() : 0;
    int32_t points = e.points;
    switch (e.type) {
    case 0: {
        e.value = static_cast<float>(own);
        points = e.threshold == 0 ? 0 : steps_worth(own, e.threshold, e.worth);
        // The sign of the step count decides, not that of the points: 250 below zero with
        // threshold 100 gives -2 steps and no points, while a negative worth with a positive step
        // count still takes points away.
        if (e.threshold != 0 && static_cast<int64_t>(own) / e.threshold < 0) points = 0;
        break;
    }
    // A one-time award for reaching the threshold before anyone else. Either outcome sets a
    // non-zero state, after which update() skips the entry, so the result stays even if the
    // attribute later falls. If another player is already at the threshold in this update, nothing
    // is awarded.
    case 1: {
        e.value = static_cast<float>(own);
        if (own < e.threshold) break;
        bool other_reached = false;
        for (int i = 0; i < players; ++i) {
            const VOK_Player* o = w->get_player(i);
            if (o && o != player && attribute_of(o, e.attribute) >= static_cast<float>(e.threshold))
                other_reached = true;
        }
        if (other_reached) {
            e.state = 1;
        } else {
            points = e.worth;
            e.state = 2;
        }
        break;
    }
    // Type 2 rewards the highest value and type 5 the lowest, in both cases only while the own
    // value is at least the threshold. Slot 0 is not compared.
    case 2:
    case 5: {
        e.value = static_cast<float>(own);
        if (own < e.threshold) {
            points = 0;
            break;
        }
        bool beaten = false, tie = false;
        for (int i = 1; i < players; ++i) {
            const VOK_Player* o = w->get_player(i);
            if (!o || o == player) continue;
            const float v = attribute_of(o, e.attribute);
            if (e.type == 2 ? v > static_cast<float>(own) : v < static_cast<float>(own)) beaten = true;
            if (v == static_cast<float>(own)) tie = true;
        }
        // A tie changes nothing: if the holder has 40 and a rival of type 2 also reaches 40, the
        // holder keeps the award and the rival gains none. At 41 the rival takes it.
        if (beaten)
            points = 0;
        else if (!tie)
            points = e.worth;
        break;
    }
    // Compares records rather than current values: `value` is the player's best so far and
    // `threshold` the best seen among the others, and neither goes down. With threshold 50 and a
    // best of 60 the worth is paid, even after the value drops to 10; once a rival reaches 70 it
    // is withdrawn until the player reaches 70 too.
    case 3: {
        if (static_cast<float>(own) > e.value) e.value = static_cast<float>(own);
        for (int i = 1; i < players; ++i) {
            const VOK_Player* o = w->get_player(i);
            if (!o || o == player) continue;
            const int32_t v = vok_trunc(attribute_of(o, e.attribute));
            if (v > e.threshold) e.threshold = v;
        }
        if (static_cast<float>(e.threshold) <= e.value)
            points = e.worth;
        else if (own != e.threshold)
            points = 0;
        break;
    }
    // Scores the peak, so spending doesn't cost points: with a peak of 230, threshold 100 and
    // worth 10 the entry stays at 20 after the attribute falls to 0.
    case 4: {
        if (static_cast<float>(own) > e.value) e.value = static_cast<float>(own);
        points = steps_worth(vok_trunc(e.value), e.threshold, e.worth);
        break;
    }
    case 7: {
        const int32_t second = vok_trunc(attribute_of(player, e.second_attribute));
        e.value = static_cast<float>(own);
        e.second_value = static_cast<float>(second);
        // The subtraction is done in 64 bits so that two extreme values can't overflow. For
        // example, 500 less 120 with threshold 100 and worth 2 gives 3 steps and 6 points; a
        // negative result counts as 0.
        points = steps_worth(static_cast<int64_t>(own) - second, e.threshold, e.worth);
        if (points < 0) points = 0;
        break;
    }
    default:
        return;
    }
    // The total is kept by differences, so this must run before e.points is overwritten: a total
    // of 100 with an entry going from 20 to 35 becomes 115.
    total_points = static_cast<int32_t>(static_cast<int64_t>(total_points) + points - e.points);
    e.points = points;
}

// Sets the state of one condition from the world as it is now. Some types stay met once met,
// others fall back to 0 when the situation changes; each case below decides which.
void VOK_Victory_Conditions::update_condition(VOK_Victory_Condition& c) {
    if (!player) return;
    const VOK_Game_World* w = player->world;
    switch (c.type) {
    case 0: {
        if (!c.second) return;
        // The object is gone, so the pointer is dropped. An open capture fails, while one already
        // met stays met for good, because later updates return at the null test above.
        if (c.second->state > 2) {
            c.second = nullptr;
            if (c.state == 0) c.state = 1;
            return;
        }
        const VOK_Player* owner = c.second->owner;
        bool ours = owner == player;
        if (!ours && owner)
            for (VOK_Player* a : counted_allies(c, 0))
                if (a == owner) ours = true;
        if (c.state == 0 && ours) {
            // Gaining the capture through an ally needs the mutual test of counted_allies().
            // Keeping it is looser: an allied condition stays met while the player's own stance
            // towards the new owner is 0.
            c.state = 2;
        } else if (c.state == 2 && owner != player) {
            if (!c.allied || !owner || player->get_diplomacy_stance(owner->number) != 0) c.state = 0;
        }
        return;
    }
    case 1:
    case 8: {
        // Type 8 passes the condition itself as the area. The state follows the count both ways,
        // so losing objects after reaching the target reopens the condition.
        int n = count_alive(player, c.object_type, c.type == 8 ? &c : nullptr);
        for (VOK_Player* a : counted_allies(c, 1))
            n += count_alive(a, c.object_type, c.type == 8 ? &c : nullptr);
        c.state = n >= c.amount ? 2 : 0;
        return;
    }
    case 2:
        // Only state 7 counts as destroyed; an object in a state between 3 and 6 leaves the
        // condition open for now.
        if (c.second && c.second->state == 7) {
            c.state = 2;
            c.second = nullptr;
        }
        return;
    case 3: {
        // Once met, the count stops and the condition stays met.
        if (c.state != 0 || !w) return;
        auto dead = [&](const VOK_Player* p) {
            int n = 0;
            if (p && p->objects)
                for (const auto* o : p->objects->entries)
                    if (o->state == 7 && o->master && o->master->id == c.object_type) ++n;
            return n;
        };
        if (c.player) {
            // The tally grows by the objects found in state 7 in this update, so it relies on each
            // object being seen in that state in a single update.
            c.value += dead(c.player);
        } else {
            for (int i = 0; i < w->player_count(); ++i)
                if (player->get_diplomacy_stance(i) != 0) c.value += dead(w->get_player(i));
        }
        if (c.value >= c.amount) c.state = 2;
        return;
    }
    case 4:
        // With no object there is nothing to judge, and update() doesn't evaluate a void condition
        // again.
        if (!c.first) {
            c.state = 3;
            return;
        }
        if (c.first->state < 3) {
            c.state = inside(c, c.first) ? 2 : 0;
        } else {
            // Losing the object fails a condition that was still open. One already met keeps its
            // state for this update, and the null test above makes it void in the next.
            c.first = nullptr;
            if (c.state == 0) c.state = 1;
        }
        return;
    case 5: {
        if (!c.first || !c.second) {
            c.state = 3;
            return;
        }
        if (c.first->state > 2 || c.second->state > 2) {
            c.first = c.second = nullptr;
            if (c.state == 0) c.state = 1;
            return;
        }
        const auto* m1 = c.first->master;
        const auto* m2 = c.second->master;
        // The reach on each axis is both sizes plus a margin of 1: sizes 0.5 and 1.5 allow a
        // distance of 3 in x. Both axes must be within reach, so the area is a box, not a circle.
        const float rx = (m1 ? m1->size_x : 0.0f) + (m2 ? m2->size_x : 0.0f) + 1.0f;
        const float ry = (m1 ? m1->size_y : 0.0f) + (m2 ? m2->size_y : 0.0f) + 1.0f;
        const float dx = c.first->x - c.second->x, dy = c.first->y - c.second->y;
        c.state = (dx < 0 ? -dx : dx) <= rx && (dy < 0 ? -dy : dy) <= ry ? 2 : 0;
        return;
    }
    case 6: {
        // c.amount is the attribute index here; the allies' values are added to the player's own
        // before comparing with c.value.
        float sum = attribute_of(player, c.amount);
        for (VOK_Player* a : counted_allies(c, 0))
            sum += attribute_of(a, c.amount);
        c.state = sum >= static_cast<float>(c.value) ? 2 : 0;
        return;
    }
    case 7: {
        if (c.state != 0) return;
        std::vector<const VOK_Player*> who;
        if (c.allied && player->allied_victory && w) {
            const auto allies = counted_allies(c, 0);
            for (int i = w->player_count() - 1; i >= 0; --i) {
                const VOK_Player* p = w->get_player(i);
                if (!p) continue;
                bool take = p == player;
                for (VOK_Player* a : allies)
                    if (a == p) take = true;
                if (take) who.push_back(p);
            }
        } else {
            who.push_back(player);
        }
        // Each player's share is tested alone and shares are never added: allies at 40 and 45
        // percent don't meet a target of 80. Once met, the condition stays met.
        for (const VOK_Player* p : who)
            if (p->get_explored_fraction() * 100.0f >= static_cast<float>(c.value)) {
                c.state = 2;
                return;
            }
        return;
    }
    case 9: {
        // Looks at the type alone and ignores the object's state, unlike count_alive(), so an
        // object still in the list blocks the condition even when it is dying.
        auto has_any = [&](const VOK_Player* p) {
            if (!p || !p->objects) return false;
            for (const auto* o : p->objects->entries)
                if (o->master && o->master->id == c.object_type) return true;
            return false;
        };
        bool any = false;
        if (c.player) {
            any = has_any(c.player);
        } else if (w) {
            for (int i = 0; i < w->player_count(); ++i)
                if (player->get_diplomacy_stance(i) != 0 && has_any(w->get_player(i))) any = true;
        }
        c.state = any ? 0 : 2;
        return;
    }
    case 10:
        // Follows the target's status both ways; without a target player it stays open.
        c.state = c.player && c.player->game_status == 2 ? 2 : 0;
        return;
    case 12: {
        int64_t sum = total_points;
        const auto allies = counted_allies(c, 0);
        for (VOK_Player* a : allies)
            sum += a->victory ? a->victory->total_points : 0;
        // Allies are averaged, not summed, so 300 and 100 points count as 200. An ally without
        // victory data adds 0 but still widens the divisor.
        sum /= static_cast<int64_t>(allies.size()) + 1;
        c.state = sum >= c.value ? 2 : 0;
        return;
    }
    default:
        return;
    }
}

// Turns the condition states into the overall state: 2 as soon as one group wins, 1 when every
// group has failed, otherwise 0. With no conditions the earlier state is kept.
void VOK_Victory_Conditions::decide() {
    if (conditions.empty()) return;
    state = 0;
    for (auto& c : conditions)
        c.mark = 0;
    bool any_group = false, all_failed = true;
    for (size_t i = 0; i < conditions.size(); ++i) {
        if (conditions[i].mark) continue;
        const uint8_t g = conditions[i].group;
        int count = 0, met = 0, is_void = 0;
        bool failed = false;
        // Starting at i is enough: if an earlier condition had the same group, its pass would
        // already have marked this one.
        for (size_t j = i; j < conditions.size(); ++j) {
            auto& c = conditions[j];
            if (c.mark || c.group != g) continue;
            c.mark = 1;
            ++count;
            if (c.state == 2) ++met;
            if (c.state == 3) ++is_void;
            if (c.state == 1) failed = true;
        }
        any_group = true;
        // One failed condition sinks its group, whatever else in it is met.
        if (failed) continue;
        all_failed = false;
        // Void conditions don't hold a group back, but can't win it alone: one met and one void
        // make 1 + 1 = 2 of 2 and win, while two void ones leave the group neither won nor failed.
        if (met > 0 && met + is_void == count) {
            state = 2;
            return;
        }
    }
    if (any_group && all_failed) state = 1;
}

// Entries with a settled state are skipped, as are failed and void conditions. Met conditions are
// evaluated again, so a win can still be taken back in a later update.
uint8_t VOK_Victory_Conditions::update() {
    for (auto& e : entries)
        if (e.state == 0) update_point_entry(e);
    for (auto& c : conditions)
        if (c.state != 1 && c.state != 3) update_condition(c);
    decide();
    return state;
}

// Types without a text, such as defeating a player or reaching points, give an empty string. An
// object whose pointer has been dropped shows an empty name.
std::string VOK_Victory_Conditions::get_condition_text(const VOK_Victory_Condition& c) const {
    char buf[512];
    const int pn = c.player ? c.player->number : -1;
    switch (c.type) {
    case 0:
        std::snprintf(buf, sizeof buf, "Capture %s", object_name(c.second));
        break;
    case 1:
        std::snprintf(buf, sizeof buf, "Create %d %s", c.amount, type_name(player, c.object_type));
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "Destroy %s", object_name(c.second));
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "Destroy %d %s of player %d", c.amount,
                      type_name(c.player, c.object_type), pn);
        break;
    case 4:
        std::snprintf(buf, sizeof buf, "Bring %s to area (%f, %f) - (%f, %f)", object_name(c.first), c.x1,
                      c.y1, c.x2, c.y2);
        break;
    case 5:
        std::snprintf(buf, sizeof buf, "Bring %s to %s", object_name(c.first), object_name(c.second));
        break;
    case 6:
        std::snprintf(buf, sizeof buf, "aqquire %d of attribute %d", c.value, c.amount);
        break;
    case 7:
        std::snprintf(buf, sizeof buf, "explore %d percent of the map", c.value);
        break;
    case 8:
        std::snprintf(buf, sizeof buf, "Create %d %s in area (%f, %f) - (%f, %f)", c.amount,
                      type_name(player, c.object_type), c.x1, c.y1, c.x2, c.y2);
        break;
    case 9:
        std::snprintf(buf, sizeof buf, "Destroy all %s of player %d", type_name(c.player, c.object_type), pn);
        break;
    default:
        buf[0] = 0;
    }
    return buf;
}

// Writes the fields in exactly the order load() reads them; a change here needs the same change
// there and a new version number, since load() picks the layout by version.
void VOK_Victory_Conditions::save(VOK_Data_Out& out) const {
    out.f32(2.0f);
    out.i32(static_cast<int32_t>(conditions.size()));
    out.u8(state);
    for (const auto& c : conditions) {
        out.u8(c.type);
        out.i32(c.object_type);
        // The object's current owner goes before the stored player, because load() searches that
        // player's objects for the second id. After a change of owner the stored player could
        // point to the wrong list.
        int32_t pn = -1;
        if (c.second && c.second->owner)
            pn = c.second->owner->number;
        else if (c.player)
            pn = c.player->number;
        out.i32(pn);
        out.f32(c.x1);
        out.f32(c.y1);
        out.f32(c.x2);
        out.f32(c.y2);
        out.i32(c.amount);
        out.i32(c.value);
        out.i32(c.first ? c.first->id : -1);
        out.i32(c.second ? c.second->id : -1);
        out.u8(c.group);
        out.u8(c.allied);
        out.u8(c.state);
    }
    out.i32(total_points);
    out.i32(static_cast<int32_t>(entries.size()));
    out.i32(reserved_1);
    out.i32(reserved_2);
    for (const auto& e : entries) {
        out.u8(e.type);
        out.u8(e.state);
        out.i32(e.attribute);
        out.i32(e.threshold);
        out.i32(e.worth);
        out.i32(e.points);
        out.u8(e.id);
        out.u8(e.category);
        out.f32(e.value);
        out.i32(e.second_attribute);
        out.f32(e.second_value);
    }
}

// Must run after the players' objects are loaded, because ids are resolved here. player_map, if
// given, turns saved player numbers into current ones. Without a version the data counts as
// version 0, which has conditions but no points.
bool VOK_Victory_Conditions::load(VOK_Data_In& in, const int32_t* player_map, bool with_version) {
    conditions.clear();
    entries.clear();
    const float version = with_version ? in.f32() : 0.0f;
    const int32_t count = in.i32();
    constexpr size_t condition_size = 1 + 4 * 11 + 3;
    if (count < 0 || !in.can_hold(count, condition_size))
        in.fail("a victory condition count the input cannot hold");
    state = in.u8();
    const VOK_Game_World* w = player ? player->world : nullptr;
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        VOK_Victory_Condition c;
        c.type = in.u8();
        c.object_type = in.i32();
        int32_t pn = in.i32();
        c.x1 = in.f32(), c.y1 = in.f32(), c.x2 = in.f32(), c.y2 = in.f32();
        c.amount = in.i32();
        c.value = in.i32();
        const int32_t first_id = in.i32();
        const int32_t second_id = in.i32();
        c.group = in.u8();
        c.allied = in.u8();
        c.state = in.u8();
        bool unresolved = false;
        // The limit keeps the number within the map, which must have max_players entries. A number
        // outside it, or one mapped to -1, leaves the condition without a player.
        if (pn >= 0 && player_map) pn = pn < VOK_Player::max_players ? player_map[pn] : -1;
        if (pn >= 0) {
            c.player = w ? w->get_player(pn) : nullptr;
            if (!c.player) unresolved = true;
        }
        if (first_id >= 0) {
            // The owner of the first object isn't saved, so every player's list is searched until
            // the id turns up.
            for (int p = 0; w && p < w->player_count() && !c.first; ++p)
                c.first = find_in(w->get_player(p), first_id);
            if (!c.first) unresolved = true;
        }
        if (second_id >= 0) {
            // The player's own objects come first, then those of the saved owner.
            c.second = find_in(player, second_id);
            if (!c.second) c.second = find_in(c.player, second_id);
            if (!c.second) unresolved = true;
        }
        // A condition that lost its player or object is kept as void, even if it was saved as met,
        // so that it neither fails its group nor holds it back.
        if (unresolved) c.state = 3;
        conditions.push_back(c);
    }
    // Defaults for data older than version 1, which ends after the conditions.
    total_points = 0;
    reserved_1 = 0;
    reserved_2 = -1;
    if (version >= 1.0f && !in.failed()) {
        total_points = in.i32();
        const int32_t n = in.i32();
        if (version >= 2.0f) {
            reserved_1 = in.i32();
            reserved_2 = in.i32();
        }
        const size_t entry_size = version >= 2.0f ? 30 : 22;
        if (n < 0 || !in.can_hold(n, entry_size)) in.fail("a point entry count the input cannot hold");
        for (int32_t i = 0; i < n && !in.failed(); ++i) {
            VOK_Point_Entry e;
            e.type = in.u8();
            e.state = in.u8();
            e.attribute = in.i32();
            e.threshold = in.i32();
            e.worth = in.i32();
            e.points = in.i32();
            e.id = in.u8();
            e.category = in.u8();
            e.value = in.f32();
            if (version >= 2.0f) {
                e.second_attribute = in.i32();
                e.second_value = in.f32();
            } else {
                e.second_attribute = 0;
                e.second_value = 0.0f;
            }
            // In the saved order: a loaded list saves again as it was.
            entries.push_back(e);
        }
        if (total_points < 0) {
            for (auto& e : entries)
                e.worth = 0;
            total_points = 0;
        }
    }
    // A partly read list could decide the game wrongly, so a failed read leaves everything empty
    // and undecided.
    if (in.failed()) {
        conditions.clear();
        entries.clear();
        state = 0;
        total_points = 0;
        return false;
    }
    return true;
}
