/*
 * Keeps the game's objects in three kinds of container: a slot-indexed list that updates, saves,
 * loads and searches them, a doubly linked node list, and a plain array. Objects in the slot list
 * carry their own slot number, so add, remove and that number have to stay in step. Loading goes
 * through one factory that reads a type code, builds the matching class and lets the object enter
 * its owner's lists itself. Removal from the slot list or the array moves the last entry into the
 * gap, so neither keeps its order. Only the clearing calls that delete objects destroy them;
 * single removals just drop the pointer.
 */
#include "Engine/objects/object_list.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/animated_object.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/missile_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"

#include <algorithm>
#include <new>

namespace {

// Far more than any map holds; a larger saved capacity is refused rather than allocated.
constexpr int32_t capacity_limit = 1 << 20;

} // namespace

// A negative capacity becomes 0 and the step is held between 1 and the limit. Only the reservation
// is capped by the limit; the capacity field keeps the larger number.
VOK_Object_List::VOK_Object_List(int32_t capacity_, int32_t step_)
    : capacity(capacity_ > 0 ? capacity_ : 0), step(step_ < 1 ? 1 : std::min(step_, capacity_limit)) {
    entries.reserve(static_cast<size_t>(std::min(capacity, capacity_limit)));
}

VOK_Object_List::~VOK_Object_List() {
    clear();
}

// The vector grows by itself; capacity is a separate figure kept for saving. With capacity 10 and
// step 5, the eleventh add raises it to 15. The returned slot is not written into the object here,
// so the caller has to keep it.
int32_t VOK_Object_List::add(VOK_Static_Object* object) {
    // The sum in 64 bits: a saved capacity and step may add up past int32.
    if (count() == capacity)
        capacity = static_cast<int32_t>(std::min<int64_t>(int64_t(capacity) + step, INT32_MAX));
    entries.push_back(object);
    return count() - 1;
}

// The slot is only a hint: if it is out of range or holds another object, a linear search finds
// the real one. An object that is not in the list is ignored.
void VOK_Object_List::remove(VOK_Static_Object* object, int32_t slot) {
    if (deleting || !object) return;
    if (slot < 0 || slot >= count() || entries[static_cast<size_t>(slot)] != object) {
        slot = -1;
        for (int32_t i = 0; i < count(); ++i)
            if (entries[static_cast<size_t>(i)] == object) {
                slot = i;
                break;
            }
        if (slot < 0) return;
    }
    // Filling the gap from the end avoids shifting entries. With five entries, removing slot 1
    // moves entry 4 there, and its list_slot_ must become 1 or its next removal would start from a
    // stale slot.
    const int32_t last = count() - 1;
    if (slot != last) {
        VOK_Static_Object* moved = entries[static_cast<size_t>(last)];
        entries[static_cast<size_t>(slot)] = moved;
        moved->list_slot_ = slot;
    }
    entries.pop_back();
}

// Deletes the objects as well as emptying the list. The flag makes remove return at once when a
// destructor calls back, and the swap means such a call sees an empty list rather than one being
// walked.
void VOK_Object_List::clear() {
    deleting = 1;
    // Objects leave through their owner's lists, which ignore removals meanwhile.
    std::vector<VOK_Static_Object*> doomed;
    doomed.swap(entries);
    for (VOK_Static_Object* o : doomed)
        delete o;
    deleting = 0;
}

// Runs one update pass; a non-zero result from an object's update takes it out of the game. The
// count is read afresh on each turn, so objects appended during the pass are updated in it too.
void VOK_Object_List::update(VOK_World_Services* services) {
    int c = 0;
    for (int32_t i = 0; i < count();) {
        VOK_Static_Object* o = entries[static_cast<size_t>(i)];
        const int r = o->update();
        if (r != 0) {
            o->remove_from_game();
        }
        // Long passes still poll the pointer, once every 91 updates.
        if (++c > 90) {
            if (services) services->poll_pointer();
            c = 0;
        }
        // The last entry moved into this one when the object left; visit it again.
        if (i < count() && entries[static_cast<size_t>(i)] == o) ++i;
    }
}

void VOK_Object_List::relink_all() {
    for (int32_t i = 0; i < count(); ++i)
        entries[static_cast<size_t>(i)]->relink_after_load();
}

// The closing zero byte is what load takes as the end of the list, so an object's record has to
// begin with a non-zero type code.
void VOK_Object_List::save(VOK_Data_Out& out) const {
    out.i32(capacity);
    out.i32(step);
    for (const VOK_Static_Object* o : entries)
        o->save(out);
    out.u8(0);
}

// Returns 1 only on reaching the zero terminator. On a failure it returns 0 and leaves the objects
// already read in their lists, so the caller has to deal with a partly filled list.
int VOK_Object_List::load(VOK_Data_In& in, VOK_Game_World* world) {
    const int32_t cap = in.i32();
    const int32_t st = in.i32();
    if (in.failed() || cap < 0 || cap > capacity_limit) return 0;
    // Objects enter their owners' lists by their own flags, so entries already here came from
    // records read earlier in the same file: they stay.
    capacity = cap;
    step = st < 1 ? 1 : st > capacity_limit ? capacity_limit : st;
    // The saved capacity says nothing certain about how many records follow, so no more than 4096
    // places are reserved up front.
    entries.reserve(static_cast<size_t>(std::min(cap, 4096)));
    for (;;) {
        const uint8_t code = in.u8();
        if (in.failed()) return 0;
        if (code == 0) return 1;
        // The result is not pushed here, because the factory has already had the object enter its
        // lists; adding it again would give it two entries.
        VOK_Static_Object* o = load_object(code, in, world);
        if (!o) return 0;
    }
}

// Maps the type code to a class, then loads and registers the object. An unknown code, a failed
// load or a failed enter_lists gives null, and enter_lists is not tried when the load fails.
VOK_Static_Object* vok_load_object_by_type(int type_code, VOK_Data_In& in, VOK_Game_World* world) {
    VOK_Static_Object* o = nullptr;
    switch (type_code) {
    case 10:
        o = new VOK_Static_Object(world);
        break;
    case 20:
        o = new VOK_Animated_Object(world);
        break;
    case 25:
        o = new VOK_Doppleganger_Object(world);
        break;
    case 30:
        o = new VOK_Moving_Object(world);
        break;
    case 40:
        o = new VOK_Action_Object(world);
        break;
    case 50:
        o = new VOK_Combat_Object(world);
        break;
    case 60:
        o = new VOK_Missile_Object(world);
        break;
    default:
        return nullptr;
    }
    if (!o->load(in, world) || !o->enter_lists()) {
        // Not in any list yet: its destructor must not reach the owner's lists.
        o->owner = nullptr;
        delete o;
        return nullptr;
    }
    return o;
}

VOK_Static_Object* VOK_Object_List::load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) {
    return vok_load_object_by_type(type_code, in, world);
}

VOK_Static_Object* VOK_Object_List::find_by_id(int32_t id) const {
    for (VOK_Static_Object* o : entries)
        if (o && o->id == id) return o;
    return nullptr;
}

// Picks the closest object with the given master id. A state is compared only when state_flag is
// set, and an excluded_id of -1 excludes nothing. If either coordinate is -1 there is no point to
// measure from, and the first match in list order is returned. Given a reference and a usable
// point, candidates must share that point's zone, as the reference sees it.
VOK_Static_Object* VOK_Object_List::find_nearest_of_type(int master_id, float x, float y, int state_flag,
                                                         int state, VOK_Static_Object* reference,
                                                         int32_t excluded_id) const {
    const bool zoned = x > -1.0f && y > -1.0f && reference;
    const int zone = zoned ? reference->zone_at(vok_trunc(x), vok_trunc(y)) : 0;
    VOK_Static_Object* best = nullptr;
    float best_d = 0.0f;
    for (VOK_Static_Object* o : entries) {
        if (!o || o->get_master_id() != master_id) continue;
        if (state_flag && o->state != state) continue;
        if (excluded_id != -1 && o->id == excluded_id) continue;
        if (x == -1.0f || y == -1.0f) return o;
        if (zoned && reference->zone_at(vok_trunc(o->x), vok_trunc(o->y)) != zone) continue;
        // Squared distances order the same as real ones and need no root. From (10, 10), an object
        // at (13, 14) scores 25 and beats one at (10, 16) with 36. On a tie the earlier entry
        // stays.
        const float d = (o->x - x) * (o->x - x) + (o->y - y) * (o->y - y);
        if (!best || d < best_d) {
            best = o;
            best_d = d;
        }
    }
    return best;
}

// Same search as find_nearest_of_type, but matched on object class and with no excluded id.
VOK_Static_Object* VOK_Object_List::find_nearest_of_class(int object_class, float x, float y, int state_flag,
                                                          int state, VOK_Static_Object* reference) const {
    const bool zoned = x > -1.0f && y > -1.0f && reference;
    const int zone = zoned ? reference->zone_at(vok_trunc(x), vok_trunc(y)) : 0;
    VOK_Static_Object* best = nullptr;
    float best_d = 0.0f;
    for (VOK_Static_Object* o : entries) {
        if (!o || o->get_object_class() != object_class) continue;
        if (state_flag && o->state != state) continue;
        if (x == -1.0f || y == -1.0f) return o;
        if (zoned && reference->zone_at(vok_trunc(o->x), vok_trunc(o->y)) != zone) continue;
        const float d = (o->x - x) * (o->x - x) + (o->y - y) * (o->y - y);
        if (!best || d < best_d) {
            best = o;
            best_d = d;
        }
    }
    return best;
}

// Accepts either of two master ids and keeps the nearest candidate that the unit has a route to.
// Distance is measured from (x, y), while the route starts at the unit's own position. Without a
// unit, a world or a passability map for the unit's master, the route test is skipped.
VOK_Static_Object* VOK_Object_List::find_nearest_reachable(int master_a, int master_b, float x, float y,
                                                           int state_flag, int state, VOK_Static_Object* unit,
                                                           int state_last) const {
    const bool zoned = x > -1.0f && y > -1.0f && unit;
    const int zone = zoned ? unit->zone_at(vok_trunc(x), vok_trunc(y)) : 0;
    VOK_Game_World* w = unit ? unit->get_world() : nullptr;
    VOK_Passability_Map* pass =
        w && w->get_passability_maps() ? w->get_passability_maps()->find_map(unit->master) : nullptr;
    VOK_Static_Object* best = nullptr;
    float best_d = 0.0f;
    for (VOK_Static_Object* o : entries) {
        if (!o) continue;
        const int id = o->get_master_id();
        if (id != master_a && id != master_b) continue;
        // The states form an inclusive range: 3 with state_last 5 accepts 3, 4 and 5, while 3 with
        // state_last 0 accepts only 3.
        if (state_flag && (o->state < state || o->state > std::max(state, state_last))) continue;
        // Here both coordinates must be -1 for the first match to be taken, and it is returned
        // without any zone or route test.
        if (x == -1.0f && y == -1.0f) return o;
        const float d = (o->x - x) * (o->x - x) + (o->y - y) * (o->y - y);
        // Only a candidate that would win needs its zone and the (costly) tile search.
        if (best && !(d < best_d)) continue;
        if (zoned && unit->zone_at(vok_trunc(o->x), vok_trunc(o->y)) != zone) continue;
        if (pass) {
            VOK_Waypoint_List route(-1);
            const int32_t r = pass->find_path(&route, unit->x, unit->y, o->x, o->y,
                                              o->get_size_x() + unit->get_size_x(), 0.0f, 0, 0, nullptr);
            // A rejected candidate leaves best and best_d alone, so a farther one that can be
            // reached may still win.
            if (r != VOK_Passability_Map::path_outside && r != VOK_Passability_Map::path_complete) continue;
        }
        best = o;
        best_d = d;
    }
    return best;
}

namespace {
// The filters of find_objects and collect_matching; the area is tested at the container's tile for
// an object inside one when asked.
bool matches_filter(const VOK_Static_Object* o, int master_id, int object_class, int state, int x0, int y0,
                    int x1, int y1, int group, bool at_container) {
    // Negative arguments switch a filter off. A master id overrides class and group, and a class
    // overrides group, so group counts only when both others are negative.
    if (!o || !o->master) return false;
    if (state >= 0 && o->state != state) return false;
    if (master_id >= 0) {
        if (o->master->id != master_id) return false;
    } else {
        if (object_class >= 0 && o->master->object_class != object_class) return false;
        if (object_class < 0 && group >= 0 && o->master->object_group != group) return false;
    }
    // A negative x0 turns the area test off. Both corners are included, so (2, 2) to (4, 4) covers
    // nine tiles.
    if (x0 >= 0) {
        const VOK_Static_Object* at = at_container && o->get_container() ? o->get_container() : o;
        const int tx = vok_trunc(at->x), ty = vok_trunc(at->y);
        if (tx < x0 || tx > x1 || ty < y0 || ty > y1) return false;
    }
    return true;
}
} // namespace

// Returns the number of matches, and out may be null when only that is wanted. Matches are
// appended, so anything already in out stays. Contained objects are judged by their container's
// tile.
int VOK_Object_List::find_objects(int master_id, int object_class, int state, int x0, int y0, int x1, int y1,
                                  int group, std::vector<VOK_Static_Object*>* out, int owner_area) const {
    int n = 0;
    for (VOK_Static_Object* o : entries) {
        if (!matches_filter(o, master_id, object_class, state, x0, y0, x1, y1, group, true)) continue;
        if (owner_area && !o->is_in_owner_area(1)) continue;
        if (out) out->push_back(o);
        ++n;
    }
    return n;
}

// ---- node list ----

VOK_Object_Node* VOK_Object_Node_List::add(VOK_Static_Object* object) {
    // New nodes go to the front. If allocation fails the result is null and the list is unchanged.
    // The returned node can be handed to remove later to spare the search.
    auto* node = new (std::nothrow) VOK_Object_Node;
    if (!node) return nullptr;
    node->object = object;
    node->next = head;
    if (head) head->previous = node;
    head = node;
    ++count_;
    return node;
}

// Frees the node but not its object. A cursor resting on the node is moved to the next one first,
// so a walk that uses it does not continue from freed memory. A node with no previous is the head.
void VOK_Object_Node_List::unlink(VOK_Object_Node* node) {
    if (cursor == node) cursor = node->next;
    if (node->previous)
        node->previous->next = node->next;
    else
        head = node->next;
    if (node->next) node->next->previous = node->previous;
    --count_;
    delete node;
}

// Without a node the search runs from the head and drops just the first match, the latest added. A
// node passed in must still be alive, since its object is compared before unlinking.
void VOK_Object_Node_List::remove(VOK_Static_Object* object, VOK_Object_Node* node) {
    if (!node) {
        node = head;
        while (node && node->object != object)
            node = node->next;
    }
    if (node && node->object == object) unlink(node);
}

VOK_Static_Object* VOK_Object_Node_List::take_front() {
    if (!head) return nullptr;
    // The object pointer is copied out first because unlink deletes the node that holds it.
    VOK_Static_Object* o = head->object;
    unlink(head);
    return o;
}

VOK_Static_Object* VOK_Object_Node_List::find_by_id(int32_t id) const {
    for (const VOK_Object_Node* n = head; n; n = n->next)
        if (n->object && n->object->id == id) return n->object;
    return nullptr;
}

// Deletes the objects along with the nodes.
void VOK_Object_Node_List::clear_deleting() {
    // The nodes go first, so that an object's destructor finds no node of its own here.
    std::vector<VOK_Static_Object*> doomed;
    doomed.reserve(static_cast<size_t>(count_));
    for (const VOK_Object_Node* n = head; n; n = n->next)
        doomed.push_back(n->object);
    clear_nodes();
    for (VOK_Static_Object* o : doomed)
        delete o;
}

// Frees the nodes and leaves their objects alive. Each next pointer is read before its node is
// deleted.
void VOK_Object_Node_List::clear_nodes() {
    while (head) {
        VOK_Object_Node* next = head->next;
        delete head;
        head = next;
    }
    count_ = 0;
    cursor = nullptr;
}

VOK_Static_Object* VOK_Object_Node_List::load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) {
    return vok_load_object_by_type(type_code, in, world);
}

// ---- array ----

VOK_Object_Array::VOK_Object_Array(int32_t capacity, int32_t step_) : step(step_ >= 1 ? step_ : 1) {
    entries.reserve(static_cast<size_t>(capacity > 0 ? capacity : 0));
}

void VOK_Object_Array::add(VOK_Static_Object* object) {
    entries.push_back(object);
}

// Drops the first matching entry by overwriting it with the last one. No slot number needs
// updating, as the array stores none in its objects.
void VOK_Object_Array::remove(VOK_Static_Object* object) {
    auto it = std::find(entries.begin(), entries.end(), object);
    if (it == entries.end()) return;
    *it = entries.back();
    entries.pop_back();
}

// Counts and appends like find_objects, but tests the area at each object's own position even when
// it is inside a container.
int VOK_Object_Array::collect_matching(int master_id, int object_class, int state, int x0, int y0, int x1,
                                       int y1, int group, std::vector<VOK_Static_Object*>* out) const {
    int n = 0;
    for (VOK_Static_Object* o : entries) {
        if (!matches_filter(o, master_id, object_class, state, x0, y0, x1, y1, group, false)) continue;
        if (out) out->push_back(o);
        ++n;
    }
    return n;
}

bool VOK_Object_Array::contains(const VOK_Static_Object* object) const {
    return std::find(entries.begin(), entries.end(), object) != entries.end();
}
