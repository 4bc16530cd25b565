/*
 * Splits a player's units into subgroups and loose units, and finds places for a formation's units
 * around a target object or an enemy formation. Both builders start through begin_build, which
 * wipes the previous result, then fill fixed arrays that are read by their counts. The two placing
 * methods describe the target as a rectangle, have make_ring fill the shared ring with standing
 * points round it, and let place_round hand these out, so the ring must be made just before it is
 * used. The fight estimate stands apart and changes no state here.
 */
#include "Engine/behaviour/unit_group.h"

#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/formation_geometry.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/matrix3.h"
#include "Engine/map/map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>

namespace {

using formation_geometry::planar;
using formation_geometry::position_of;

// Serves as the "no end" answer of estimate_fight and as the sort key that puts units that can't
// be found last in place_round.
constexpr float group_largest_float = 3.4028235e38f;

bool flag_bit_1(const VOK_Static_Object* o) {
    return o->master && (o->master->flag_byte() & 2u);
}

} // namespace

void VOK_Attack_Place_List::add(const VOK_Attack_Place& p) {
    // This count is kept beside the vector's own storage and goes 0, 5, 10, 20: the sixth add
    // raises it from 5 to 10.
    if (static_cast<int32_t>(places.size()) >= capacity) capacity = capacity == 0 ? 5 : capacity * 2;
    // May move the elements, so a pointer into places must not be used after an add.
    places.push_back(p);
}

// Units of these classes are left loose by build wherever they stand, unless a formation took them
// first.
bool VOK_Unit_Group::is_loose_class(int c) {
    return c == 1 || c == 2 || c == 14 || c == 36 || c == 58;
}

VOK_Static_Object* VOK_Unit_Group::object(int32_t id) const {
    return world_ && id != -1 ? world_->get_object(id) : nullptr;
}

// Only the counts go back to zero. Old ids stay in the arrays, so nothing may be read past a
// count.
void VOK_Unit_Group::reset() {
    player = -1;
    loose_count = subgroup_count = touched_count = 0;
}

// Ids beyond max_units are dropped without a sign to the caller.
void VOK_Unit_Group::add_loose(int32_t id) {
    if (loose_count < max_units) loose[loose_count++] = id;
}

// Takes the ids whole or not at all: a full table or an oversized list leaves everything
// unchanged.
void VOK_Unit_Group::add_subgroup(const std::vector<int32_t>& ids) {
    if (subgroup_count >= max_subgroups || ids.size() > static_cast<size_t>(max_units)) return;
    subgroup_sizes[subgroup_count] = static_cast<int32_t>(ids.size());
    std::copy(ids.begin(), ids.end(), subgroups[subgroup_count]);
    ++subgroup_count;
}

// Takes work[first] and the ids that belong with it out of work by overwriting them with -1, so
// later passes skip them. With work {4, 7, 9}, first 0 and only 9 belonging, the subgroup is {4,
// 9} and work becomes {-1, 7, -1}. An id left by itself becomes a loose unit instead.
template <class Belongs>
void VOK_Unit_Group::take_together(std::vector<int32_t>& work, size_t first, Belongs belongs) {
    std::vector<int32_t> sub{work[first]};
    work[first] = -1;
    for (int32_t& other : work)
        if (other != -1 && belongs(other)) {
            sub.push_back(other);
            other = -1;
        }
    if (sub.size() >= 2)
        add_subgroup(sub);
    else
        add_loose(sub[0]);
}

// The first id that resolves to an object with an owner decides the player for the whole list; the
// other owners are not compared. A null result means there is nothing to build, and the result is
// then already empty.
const VOK_Player* VOK_Unit_Group::begin_build(const int32_t* ids, int count, int& n) {
    reset();
    n = 0;
    if (!ids || count <= 0) return nullptr;
    // The cap keeps any subgroup made from these ids within the size add_subgroup accepts.
    n = std::min(count, static_cast<int>(max_units));
    for (int i = 0; i < n; ++i)
        if (const VOK_Static_Object* o = object(ids[i]); o && o->owner) {
            player = o->owner->number;
            return o->owner;
        }
    return nullptr;
}

// Works by elimination on a copy of the ids: formations are taken out first, then units that
// should act alone, and what is left is clustered by nearness. The order matters, because a unit
// taken by an early stage is never tested by a later one.
void VOK_Unit_Group::build(const int32_t* ids, int count, const VOK_Static_Object* target, float x, float y,
                           int move_flag) {
    int n = 0;
    const VOK_Player* owner = begin_build(ids, count, n);
    if (!owner) return;
    std::vector<int32_t> work(ids, ids + n);
    // Blanking unknown ids here lets the stages below use object(id) without a null test.
    for (int32_t& id : work)
        if (!object(id)) id = -1;
    // Members of one formation stay together.
    for (size_t i = 0; i < work.size(); ++i) {
        if (work[i] == -1) continue;
        const VOK_Static_Object* o = object(work[i]);
        // A unit whose formation can't be found stays in work and is treated like one without a
        // formation.
        const VOK_Formation* f = o->formation_id != -1 ? world_->get_formation(o->formation_id) : nullptr;
        if (!f) continue;
        // Only the listed members are gathered, so a formation with a single member in the list
        // yields a loose unit.
        take_together(work, i, [&](int32_t other) { return f->has_member(other); });
    }
    // Without this setting only formations form subgroups, and everyone else goes loose.
    if (owner->group_moves_together == 0) {
        for (int32_t id : work)
            if (id != -1) add_loose(id);
        return;
    }
    const float reach_setting = static_cast<float>(owner->formation_line_range);
    for (int32_t& id : work) {
        if (id == -1) continue;
        const VOK_Static_Object* o = object(id);
        bool alone = o->master && is_loose_class(o->master->object_class);
        // A nonzero move_flag skips the distance test, leaving the class as the only reason to be
        // alone.
        if (!alone && move_flag == 0) {
            // The larger of the player's setting and the unit's own sight counts. With 6 and 8 the
            // reach is 8, so a unit 7 away from the goal goes loose and one 9 away is left for
            // clustering. A target takes precedence over the point, and x of -1 means that no
            // point was given.
            const float reach = std::max(reach_setting, o->master ? o->master->line_of_sight : 0.0f);
            if (target)
                alone = o->distance_to(target) <= reach;
            else
                alone = x != -1.0f && o->distance_to_point(x, y) <= reach;
        }
        if (alone) {
            add_loose(id);
            id = -1;
        }
    }
    const float near_distance = owner->group_cluster_radius;
    const bool like_speed = owner->like_speed_only == 1;
    // Nearness works the same both ways but does not chain: A near B and B near C says nothing of
    // A and C. Each cluster therefore holds only direct neighbours of its seed.
    auto near = [&](const VOK_Static_Object* a, const VOK_Static_Object* b) {
        if (flag_bit_1(a) != flag_bit_1(b)) return false;
        if (like_speed && std::fabs(a->max_speed() - b->max_speed()) > 0.2f) return false;
        return planar(position_of(a), position_of(b)) <= near_distance;
    };
    // Each pass seeds a cluster with the unit that has the most neighbours, the earliest one on a
    // tie. For four like units at 0, 5, 10 and 15 with a radius of 5 the scores are 2, 3, 3, 2:
    // the second takes the first and third, and the last ends up loose. The loop ends because
    // every pass removes at least its seed.
    for (;;) {
        int seed = -1, best = 0;
        for (size_t i = 0; i < work.size(); ++i) {
            if (work[i] == -1) continue;
            const VOK_Static_Object* a = object(work[i]);
            int score = 1;
            for (size_t j = 0; j < work.size(); ++j)
                if (j != i && work[j] != -1 && near(a, object(work[j]))) ++score;
            if (seed == -1 || score > best) seed = static_cast<int>(i), best = score;
        }
        if (seed == -1) break;
        const VOK_Static_Object* s = object(work[static_cast<size_t>(seed)]);
        take_together(work, static_cast<size_t>(seed), [&](int32_t other) { return near(s, object(other)); });
    }
}

// Unlike build, this ignores formations and stores even a lone unit as a subgroup, so no loose
// units result. The wanted number is checked between groups only: with 5 wanted and groups of 4
// and 3, it stops at 7. The filter is asked only when filter_flag is 1.
void VOK_Unit_Group::build_clusters(const int32_t* ids, int count, int wanted, float radius, int filter_flag,
                                    bool (*filter)(const VOK_Static_Object*, void*), void* filter_data) {
    int n = 0;
    const VOK_Player* owner = begin_build(ids, count, n);
    if (!owner) return;
    // Each candidate with its zone map, own zone and position, looked up once: the seed search asks
    // every pair.
    struct Candidate {
        VOK_Static_Object* object;
        const VOK_Zone_Map* zones;
        int width, height, own_zone;
        VOK_Vector3 at;
        // The zone of the candidate's own tile on its own zone map, as zone_at answers it: another
        // candidate on the same zone map of the same size finds this zone there.
        int tile_zone;
        // The zone of the tile under (x, y) on this candidate's zone map, as zone_at answers it.
        int zone_at(float x, float y) const {
            const int tx = static_cast<int>(x), ty = static_cast<int>(y);
            // Without a map the size is 0 by 0, so every tile counts as outside and gives zone 0.
            if (tx < 0 || ty < 0 || tx >= width || ty >= height || !zones) return 0;
            return zones->get_zone(tx, ty);
        }
        // 1 when the other candidate stands in this one's own zone.
        bool holds_zone_of(const Candidate& b) const {
            if (zones == b.zones && width == b.width && height == b.height) return b.tile_zone == own_zone;
            // On a different zone map the stored tile zone doesn't apply, and the other's position
            // is looked up on this one's map.
            return zone_at(b.object->x, b.object->y) == own_zone;
        }
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < n; ++i)
        if (VOK_Static_Object* o = object(ids[i]))
            if (filter_flag != 1 || !filter || filter(o, filter_data)) {
                const VOK_Map* map = o->get_map();
                Candidate c{o,
                            o->get_zone_map(),
                            map ? map->width : 0,
                            map ? map->height : 0,
                            o->own_zone(),
                            position_of(o),
                            0};
                // Has to follow the initialisation, since zone_at reads the candidate's zone map
                // and size.
                c.tile_zone = c.zone_at(o->x, o->y);
                candidates.push_back(c);
            }
    std::vector<int> scores;
    int grouped = 0;
    // Stops once the wanted number of units is grouped (or none is left).
    while (grouped < wanted && !candidates.empty()) {
        // A candidate's score: itself and the others within the radius in its own zone. The distance
        // of a pair is the same both ways, so each pair is measured once.
        const size_t count = candidates.size();
        // Scores start afresh at 1 each pass, because the candidates and their indices have
        // changed.
        scores.assign(count, 1);
        for (size_t i = 0; i < count; ++i) {
            const Candidate& a = candidates[i];
            for (size_t j = i + 1; j < count; ++j) {
                const Candidate& b = candidates[j];
                if (!(planar(a.at, b.at) <= radius)) continue;
                // The two questions are separate: each compares the tile under the other unit with
                // its own zone, so one may hold without the other.
                if (a.holds_zone_of(b)) ++scores[i];
                if (b.holds_zone_of(a)) ++scores[j];
            }
        }
        size_t seed = 0;
        for (size_t i = 1; i < count; ++i)
            if (scores[i] > scores[seed]) seed = i;
        // Refers into candidates, which must stay unchanged until the swap at the end of the pass.
        const Candidate& s = candidates[seed];
        std::vector<int32_t> sub{s.object->id};
        std::vector<Candidate> rest;
        for (size_t j = 0; j < candidates.size(); ++j) {
            if (j == seed) continue;
            const Candidate& b = candidates[j];
            // Membership compares the two own zones directly, not the zone under the tile as the
            // score does, so the group's size can differ from the seed's score.
            if (planar(s.at, b.at) <= radius && b.own_zone == s.own_zone)
                sub.push_back(b.object->id);
            else
                rest.push_back(b);
        }
        add_subgroup(sub);
        grouped += static_cast<int>(sub.size());
        // The seed is never put in rest, so the list shrinks each pass and the loop must end.
        candidates.swap(rest);
    }
}

// Walks once round the rectangle lo to hi, half a step plus the margin outside it, in steps of s:
// along the low second coordinate, up the high x side, back, and down. For lo (0, 0), hi (2, 2), s
// 1 and no margin, the sides add 4, 3, 3 and 2 points, 12 in all. The second coordinate is stored
// in z. Returns the number of points kept.
int VOK_Unit_Group::make_ring(const float lo[2], const float hi[2], float s, float margin,
                              VOK_Moving_Object* unit, const int32_t* ignore, int ignore_count,
                              const VOK_Matrix3* transform, const VOK_Vector3& offset) {
    ring.clear();
    const float m = margin < 0.0f ? 0.0f : margin;
    const float h = s * 0.5f;
    auto add = [&](float px, float py) {
        if (static_cast<int>(ring.size()) >= max_ring) return false;
        ring.emplace_back(px, 0.0f, py);
        return true;
    };
    // A step of zero would never advance, and each walk would pile up equal points until the ring
    // was full.
    if (!(s > 0.0f)) return 0;
    add(lo[0] - h - m, lo[1] - h - m);
    // The point is added before the end test, so this side runs on past the rectangle to cover the
    // corner. A full ring makes add fail, which ends this walk and the ones after it.
    while (add(ring.back().x + s, lo[1] - h - m) && !(ring.back().x + h > hi[0] + m)) {
    }
    while (add(hi[0] + h + m, ring.back().z + s) && !(ring.back().z + h > hi[1])) {
    }
    while (add(ring.back().x - s, hi[1] + h + m) && !(ring.back().x - h < lo[0] - m)) {
    }
    // Here the test comes before the add, so the walk stops short of the first point and doesn't
    // place it twice.
    while ((ring.back().z - s) - h >= lo[1] - m && add(lo[0] - h - m, ring.back().z - s)) {
    }
    // The turn is about the local origin and the offset comes after it, so with a transform lo and
    // hi must be given in local coordinates.
    if (transform)
        for (VOK_Vector3& p : ring) {
            VOK_Vector3 r;
            transform->transform(r, p);
            p = VOK_Vector3(r.x + offset.x, r.y + offset.y, r.z + offset.z);
        }
    // Asked last, of the final positions. Removing points keeps their order but can leave gaps, so
    // neighbours in the ring may lie more than s apart.
    if (unit) {
        std::vector<VOK_Vector3> kept;
        for (const VOK_Vector3& p : ring)
            if (unit->can_stand_at_with(p.x, p.z, ignore, ignore_count)) kept.push_back(p);
        ring.swap(kept);
    }
    return static_cast<int>(ring.size());
}

// Picks a run of neighbouring ring points centred on the one nearest the reference, then gives
// them out to the units. It appends to places, so callers clear the list first.
void VOK_Unit_Group::place_round(VOK_Formation& f, const int32_t* ids, int count, int32_t target_id,
                                 const VOK_Vector3& centre, const VOK_Vector3& reference,
                                 VOK_Attack_Place_List& places) {
    const int rc = static_cast<int>(ring.size());
    if (rc > 0) {
        int nearest = 0;
        float best = 0.0f;
        for (int i = 0; i < rc; ++i) {
            const VOK_Vector3& p = ring[static_cast<size_t>(i)];
            const float dx = p.x - reference.x, dy = p.y - reference.y, dz = p.z - reference.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (i == 0 || d < best) nearest = i, best = d;
        }
        // Wraps backwards past the first point: with 12 points, nearest 1 and 4 units, start is
        // -1, then 11, giving points 11, 0, 1 and 2. If half the count exceeds the ring, one wrap
        // isn't enough and the run starts at 0.
        int start = nearest - count / 2;
        if (start < 0) start += rc;
        if (start < 0) start = 0;
        // Limited to the ring's size so that no point is handed out twice.
        for (int k = 0; k < std::min(count, rc); ++k) {
            const VOK_Vector3& p = ring[static_cast<size_t>((start + k) % rc)];
            VOK_Attack_Place a;
            a.target_id = target_id;
            a.place = p;
            a.offset = VOK_Vector3(p.x - centre.x, p.y - centre.y, p.z - centre.z);
            places.add(a);
        }
    }
    // Nearest units to the formation choose first, each the free place nearest to it.
    std::vector<int32_t> order(ids, ids + count);
    // The stable sort keeps the given order among units at equal distance.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const VOK_Static_Object* oa = object(a);
        const VOK_Static_Object* ob = object(b);
        const float da = oa ? planar(position_of(oa), f.position) : group_largest_float;
        const float db = ob ? planar(position_of(ob), f.position) : group_largest_float;
        return da < db;
    });
    for (int32_t uid : order) {
        const VOK_Static_Object* o = object(uid);
        if (!o) continue;
        VOK_Attack_Place* best = nullptr;
        float best_d = 0.0f;
        for (VOK_Attack_Place& a : places.places) {
            // A unit_id of -1 marks a place as free.
            if (a.unit_id != -1) continue;
            const float d = planar(position_of(o), a.place);
            if (!best || d < best_d) best = &a, best_d = d;
        }
        if (best) {
            best->unit_id = uid;
            continue;
        }
        // With more units than places, the rest are sent to the centre itself, so every unit that
        // exists gets an entry.
        VOK_Attack_Place a;
        a.unit_id = uid;
        a.target_id = target_id;
        a.place = centre;
        places.add(a);
    }
}

// The first id must resolve, since the ring is tested for that unit on behalf of all. When a
// precondition fails, places keeps its old content.
void VOK_Unit_Group::place_around_object(VOK_Formation& f, const int32_t* ids, int count,
                                         const VOK_Static_Object* target, VOK_Attack_Place_List& places,
                                         const VOK_Waypoint_List* path, float margin) {
    if (!ids || count < 1 || !target || !object(ids[0])) return;
    places.clear();
    // The sizes are applied to both sides of the centre, so they act as half extents; without a
    // master the target is a single point.
    const float rx = target->master ? target->master->size_x : 0.0f;
    const float ry = target->master ? target->master->size_y : 0.0f;
    float lo[2] = {target->x - rx, target->y - ry}, hi[2] = {target->x + rx, target->y + ry};
    if (target->master && target->master->object_class == 8) {
        // Class 8 gets a longer rectangle. At (10, 10) with both sizes 0.5 it spans 9.5 to 10.5 in
        // x and 8.5 to 11.5 in y.
        if (rx == 0.5f) {
            lo[1] -= 1.0f, hi[1] += 1.0f;
        } else {
            lo[0] -= 1.0f, hi[0] += 1.0f;
            if (ry != 0.5f) lo[1] -= 1.0f, hi[1] += 1.0f;
        }
    }
    VOK_Vector3 reference;
    // When the whole formation is placed, the reference is its position or the end of its path.
    // For only some of its members it is the mean position of those found.
    if (count == f.member_count()) {
        reference = f.position;
        if (path && path->point_count() > 0) {
            const XYZPoint last = path->get_point(path->point_count() - 1);
            // Path points carry the map's second coordinate in y, while the vectors here carry it
            // in z, hence the swap.
            reference = VOK_Vector3(last.x, last.z, last.y);
            if (path->point_count() >= 2) {
                const XYZPoint before = path->get_point(path->point_count() - 2);
                // Only the sign of the last leg is used. With the path going from (14, 10) to (10,
                // 10) and a rectangle from 9 to 11, the reference steps from 10 to 12, so the side
                // the units arrive from is chosen.
                const float sx = before.x > last.x ? 1.0f : before.x < last.x ? -1.0f : 0.0f;
                const float sy = before.y > last.y ? 1.0f : before.y < last.y ? -1.0f : 0.0f;
                // Stepping back out of the target's rectangle, a tile at a time (bounded by the map).
                for (int k = 0; k < 4096 && (sx != 0.0f || sy != 0.0f) && reference.x >= lo[0] &&
                                reference.x <= hi[0] && reference.z >= lo[1] && reference.z <= hi[1];
                     ++k)
                    reference.x += sx, reference.z += sy;
            }
        }
    } else {
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (const VOK_Static_Object* o = object(ids[i])) {
                reference.x += o->x, reference.z += o->y;
                ++n;
            }
        if (n > 0)
            reference =
                VOK_Vector3(reference.x / static_cast<float>(n), 0.0f, reference.z / static_cast<float>(n));
    }
    // The units being placed and the target itself must not rule out points in the standing test.
    std::vector<int32_t> ignore(ids, ids + count);
    ignore.push_back(target->id);
    if (target->master && target->master->object_class == 8)
        for (int slot : {0, 1})
            if (const int32_t part = target->get_linked_object_id(slot); part != -1) ignore.push_back(part);
    // If the first unit is not a moving object the cast gives null, and make_ring then keeps every
    // point untested.
    make_ring(lo, hi, f.spacing, margin, dynamic_cast<VOK_Moving_Object*>(object(ids[0])), ignore.data(),
              static_cast<int>(ignore.size()), nullptr, VOK_Vector3());
    place_round(f, ids, count, target->id, position_of(target), reference, places);
}

// Places all members of f round the enemy's layout. The rectangle is built in the enemy's local
// frame, and make_ring turns and shifts the points into the world.
void VOK_Unit_Group::place_around_formation(VOK_Formation& f, const VOK_Formation& enemy,
                                            VOK_Attack_Place_List& places, const VOK_Waypoint_List* path,
                                            float margin) {
    if (&f == &enemy || !f.layout || !enemy.layout || f.members.empty()) return;
    places.clear();
    const float s = enemy.spacing;
    const float c = static_cast<float>(enemy.layout->columns), r = static_cast<float>(enemy.layout->rows);
    // Rows extend along x and columns are centred on z. Spacing 1 with 3 rows and 4 columns gives
    // x from -2.5 to 0.5 and z from -2 to 2.
    const float lo[2] = {(0.5f - r) * s, -c * s / 2.0f}, hi[2] = {0.5f * s, c * s / 2.0f};
    VOK_Vector3 reference = f.position;
    if (path && path->point_count() > 0) {
        const XYZPoint last = path->get_point(path->point_count() - 1);
        reference = VOK_Vector3(last.x, last.z, last.y);
    }
    std::vector<int32_t> ignore(f.members);
    ignore.insert(ignore.end(), enemy.members.begin(), enemy.members.end());
    const VOK_Vector3 axis(enemy.layout->mirror == 1 ? -1.0f : 1.0f, 0.0f, 0.0f);
    float angle = enemy.forward.angle_to(axis);
    VOK_Vector3 cross;
    enemy.forward.cross(cross, axis);
    // The cross product's y tells which way to turn, so the angle takes its sign from it.
    if (cross.y > 0.0f) angle = -angle;
    VOK_Matrix3 turn;
    turn.set_rotation(angle, VOK_Vector3(0.0f, 1.0f, 0.0f));
    // The points are spaced by f's own spacing, although the rectangle was measured with the
    // enemy's.
    make_ring(lo, hi, f.spacing, margin, dynamic_cast<VOK_Moving_Object*>(object(f.members[0])),
              ignore.data(), static_cast<int>(ignore.size()), &turn, enemy.position);
    place_round(f, f.members.data(), f.member_count(), enemy.id, enemy.position, reference, places);
}

// Estimates how long each side needs to bring down the other, as total hit points over total
// damage rate. Two attackers doing 6 damage every 2 seconds against one defender with 30 hit
// points give a rate of 6 and a time of 5. Either output pointer may be null.
void VOK_Unit_Group::estimate_fight(const int32_t* a, int count_a, const int32_t* b, int count_b,
                                    float* a_needs, float* b_needs) const {
    auto needs = [&](const int32_t* attackers, int na, const int32_t* defenders, int nd) {
        float hit_points = 0.0f, rate = 0.0f;
        for (int j = 0; j < nd; ++j) {
            const VOK_Static_Object* d = object(defenders[j]);
            if (!d) continue;
            // Counted before the attackers are looked at, so a defender nobody can hurt still
            // lengthens the time.
            hit_points += d->hit_points;
            for (int i = 0; i < na; ++i) {
                const VOK_Static_Object* o = object(attackers[i]);
                const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
                // An attacker without an AI module adds nothing to the rate.
                if (!ai) continue;
                const auto* m = o->master ? o->master->as_combat() : nullptr;
                const float damage = m && !m->attacks.empty() && d->master
                                         ? static_cast<float>(d->master->get_damage_from(o->master))
                                         : 0.0f;
                if (damage > 1e-7f) {
                    // A reload time below a tenth of a second counts as one: none would give no end.
                    const float reload = std::max(m->reload_time, 0.1f);
                    rate += damage / reload;
                } else if (ai->threatens(d->id, 0) == 1) {
                    // An attacker that threatens without countable damage is taken to remove a
                    // tenth of the defender's hit points per second: 5 for a defender with 50.
                    rate += d->hit_points / 10.0f;
                }
            }
        }
        // A side that can do no damage gets the largest float instead of a division by zero.
        return rate >= 1e-7f ? hit_points / rate : group_largest_float;
    };
    // If either side is empty, both answers are "no end", not zero.
    if (!a || !b || count_a <= 0 || count_b <= 0) {
        if (a_needs) *a_needs = group_largest_float;
        if (b_needs) *b_needs = group_largest_float;
        return;
    }
    if (a_needs) *a_needs = needs(a, count_a, b, count_b);
    if (b_needs) *b_needs = needs(b, count_b, a, count_a);
}
