/*
 * Plans a route for a mover of a given radius over a tile map. find_path checks its input and
 * calls search, which tries a straight leg or one detour before polygon_search. There obstacles
 * are grown by the radius, so the mover counts as a point, and merged into convex hulls; a
 * best-first search walks their vertices, while search_inside threads between the rectangles of a
 * hull that holds the start or goal. Nodes sit in nodes_ and name their parents by index, and
 * write_route turns such a chain into waypoints. The grid's marks, margin and ignore list are set
 * before the search and cleared by finish.
 */
#include "Engine/map/obstruction_path_finder.h"

#include "Engine/data/master_static_object.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/static_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Tiles get ids of their own, this base plus x * 256 + y, so one ignore list can hold objects and
// tiles together. As a signed number the base is negative, which keeps tile ids apart from target
// ids, looked up only from 0 upward. Tile (3, 5) gets base + 773.
constexpr int32_t tile_id_base = static_cast<int32_t>(0xFC000000u);

// The map's second coordinate goes in as the third initializer, with the middle one fixed at 0;
// the finder reads it back from list points as .y.
void add(VOK_Waypoint_List* list, float x, float y) {
    list->add_point(XYZPoint{x, 0.0f, y});
}

// The world's answers through the grid's queries; nothing without them.
VOK_Static_Object* lookup_object(const VOK_Obstruction_Grid* grid, int32_t id) {
    // The queries pointer may be null, so callers must treat a null object as an ordinary answer,
    // not as an error.
    const VOK_Path_Finder* q = grid->world_queries();
    return q ? q->lookup_object(id) : nullptr;
}

} // namespace

// The grid pointer is stored, not owned, and must outlive the finder. shapes_ gets its full size
// here because collect_shapes writes straight into its data with shape_room as the limit.
VOK_Obstruction_Path_Finder::VOK_Obstruction_Path_Finder(VOK_Obstruction_Grid* grid)
    : grid_(grid), shapes_(shape_room, nullptr) {}

// Replaces the ignore list as a whole. A disabled call, a null array or a count of 0 leaves it
// empty and inactive. This has to run before search, which hands ignore_ to the grid.
void VOK_Obstruction_Path_Finder::set_ignore_objects(bool enable, const int32_t* ids, int32_t count,
                                                     int32_t terrain_mask) {
    ignore_.clear();
    ignore_active_ = enable && ids && count > 0;
    if (!ignore_active_) return;
    ignore_.assign(ids, ids + count);
    for (int32_t i = 0; i < count; ++i) {
        const VOK_Static_Object* o = lookup_object(grid_, ids[i]);
        // An object that is unknown, or whose half sizes are not exactly 0.5, keeps its own entry
        // on the list but brings no tile with it.
        if (!o || !o->master || o->master->size_x != 0.5f || o->master->size_y != 0.5f) continue;
        // The centre must lie in the middle of a tile for the object to cover exactly that one:
        // (3.5, 5.5) covers tile (3, 5), while (3.0, 5.5) would straddle two.
        const float fx = o->x - std::floor(o->x), fy = o->y - std::floor(o->y);
        if (fx != 0.5f || fy != 0.5f || o->x < 0.0f || o->y < 0.0f) continue;
        const int32_t x = static_cast<int32_t>(o->x), y = static_cast<int32_t>(o->y);
        // The tile id leaves eight bits for y, so a larger y would spill into x and name a
        // different tile.
        if (x > 255 || y > 255) continue;
        // The tile under a one-tile object does not block either.
        if (!grid_->cells() ||
            (grid_->cell_word(x, y) & ~terrain_mask & VOK_Obstruction_Grid::cell_terrain_mask))
            ignore_.push_back(tile_id_base + x * 256 + y);
    }
}

// ---- polygons

namespace {

// Stands in for atan2 where directions need only be ordered: it rises with the true angle from 0
// up to 360 and agrees with it at multiples of 45. (1, 1) gives 0.5 * 90 = 45 and (1, -1) gives
// (-0.5 + 4) * 90 = 315, but (2, 1) gives 30 rather than about 26.6. The zero vector is answered
// first to avoid dividing 0 by 0.
float pseudo_angle(float dx, float dy) {
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float a = dy / (std::fabs(dx) + std::fabs(dy));
    if (dx < 0.0f)
        a = 2.0f - a;
    else if (dy < 0.0f)
        a = a + 4.0f;
    return a * 90.0f;
}

// Segments (a0, a1) and (b0, b1): true with the point on the first when they cross.
bool segments_cross(float ax0, float ay0, float ax1, float ay1, float bx0, float by0, float bx1, float by1,
                    float* t_out) {
    const float dax = ax1 - ax0, day = ay1 - ay0, dbx = bx1 - bx0, dby = by1 - by0;
    const float den = dax * dby - day * dbx;
    // Parallel segments, overlapping ones included, count as not crossing; this also keeps the
    // division below away from zero.
    if (std::fabs(den) < 1e-7f) return false;
    const float ex = bx0 - ax0, ey = by0 - ay0;
    // t is the fraction along the first segment and u along the second. For (0,0)-(4,0) against
    // (1,-1)-(1,1), den is 8, t is 2 / 8 = 0.25 and u is 4 / 8 = 0.5. The small slack in the test
    // lets segments that meet at an end point count as crossing.
    const float t = (ex * dby - ey * dbx) / den;
    const float u = (ex * day - ey * dax) / den;
    if (t < -1e-7f || t > 1.0000001f || u < -1e-7f || u > 1.0000001f) return false;
    *t_out = t;
    return true;
}

// Whether the segment runs through the inside of the rectangle (along or onto a side is no entry).
bool segment_enters(const VOK_Obstruction_Path_Finder::Rect& r, float x0, float y0, float x1, float y1) {
    // t0 and t1 bound the part of the segment still inside after each clip; the four clips take
    // min x, max x, min y and max y in turn.
    float t0 = 0.0f, t1 = 1.0f;
    // Keeps the part of the segment where p * t < q.
    auto clip = [&](float p, float q) {
        // A segment parallel to a side has no crossing parameter, so it passes or fails as a
        // whole. The strict test is what makes a run along the side, where q is 0, no entry.
        if (p == 0.0f) return q > 0.0f;
        const float t = q / p;
        if (p < 0.0f)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 < t1;
    };
    const float dx = x1 - x0, dy = y1 - y0;
    // The last condition drops contacts so short that they are a touch at a corner. A segment of
    // zero length passes if its point lies strictly inside.
    return clip(-dx, x0 - r.min_x) && clip(dx, r.max_x - x0) && clip(-dy, y0 - r.min_y) &&
           clip(dy, r.max_y - y0) && t1 - t0 > 1e-6f;
}

// The sides belong to the rectangle here, unlike in segment_enters, because classify wants to see
// mere touching.
bool rect_contains(const VOK_Obstruction_Path_Finder::Rect& r, float x, float y) {
    return x >= r.min_x && x <= r.max_x && y >= r.min_y && y <= r.max_y;
}

} // namespace

// Counts the edges to the right of the point; an odd number means inside. Points on the outline
// are split: a rectangle from (0, 0) to (2, 2) holds (0, 0) but not (2, 2). Fewer than three
// points never hold anything.
bool VOK_Obstruction_Path_Finder::Polygon::contains(float x, float y) const {
    const int32_t n = count();
    bool inside = false;
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j], yj = points[2 * j + 1];
        // The first test is true only when the edge's ends lie on different sides of y, so yj - yi
        // cannot be zero in the division. Treating y as half open also makes a vertex shared by
        // two edges count once.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// Convenience form for callers without a scratch buffer; it allocates its lists anew, where the
// other form reuses their room.
void VOK_Obstruction_Path_Finder::add_hull_points(Polygon& p, const float* xy, int32_t count) {
    Hull_Scratch scratch;
    add_hull_points(p, xy, count, scratch);
}

// Rebuilds the polygon as the convex hull of its old points and the new ones by gift wrapping:
// from a point sure to be on the hull, it keeps taking the candidate that turns least to the right
// of the last edge. The result runs in the order top right, bottom right, bottom left, top left,
// with y upward. Marks are dropped because vertex numbers change; the rects list is left to the
// caller.
void VOK_Obstruction_Path_Finder::add_hull_points(Polygon& p, const float* xy, int32_t count,
                                                  Hull_Scratch& scratch) {
    std::vector<float>& all = scratch.all;
    all.assign(p.points.begin(), p.points.end());
    p.marks.clear();
    for (int32_t i = 0; i < count; ++i) {
        // Points that coincide within 1e-7 are left out, as two equal points would give an edge
        // without a direction.
        bool near = false;
        for (size_t k = 0; k < all.size() && !near; k += 2)
            near = std::fabs(all[k] - xy[2 * i]) <= 1e-7f && std::fabs(all[k + 1] - xy[2 * i + 1]) <= 1e-7f;
        if (!near) all.insert(all.end(), {xy[2 * i], xy[2 * i + 1]});
    }
    const int32_t n = static_cast<int32_t>(all.size() / 2);
    p.points.clear();
    if (n == 0) return;
    // The point with the highest y, and among those the highest x, is an extreme point and so must
    // be a hull vertex.
    int32_t start = 0;
    for (int32_t i = 1; i < n; ++i)
        if (all[2 * i + 1] > all[2 * start + 1] ||
            (all[2 * i + 1] == all[2 * start + 1] && all[2 * i] > all[2 * start]))
            start = i;
    std::vector<uint8_t>& taken = scratch.taken;
    taken.assign(static_cast<size_t>(n), 0);
    int32_t current = start;
    float heading = 0.0f;
    taken[static_cast<size_t>(start)] = 1;
    p.points.insert(p.points.end(), {all[2 * start], all[2 * start + 1]});
    // Scores a candidate by its direction relative to the last edge: straight on gives 360, a
    // slight right turn a little less, a left turn a small number. So the largest value is the
    // outermost point. The distance comes back squared, for comparing only.
    auto value_of = [&](int32_t i, float* dist) {
        const float dx = all[2 * i] - all[2 * current], dy = all[2 * i + 1] - all[2 * current + 1];
        float v = heading + pseudo_angle(dx, dy);
        if (v > 360.0f) v -= 360.0f;
        *dist = dx * dx + dy * dy;
        return v;
    };
    for (int32_t step = 1; step < n; ++step) {
        int32_t best = -1;
        float best_v = 0.0f, best_d = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            if (taken[static_cast<size_t>(i)]) continue;
            float d;
            const float v = value_of(i, &d);
            // On equal directions the farther point wins, so points lying in the middle of a
            // straight edge are passed over.
            if (best < 0 || v > best_v || (v == best_v && d > best_d)) best = i, best_v = v, best_d = d;
        }
        if (best < 0) break;
        // The hull is closed once the start itself beats the remaining points. The test waits for
        // the second step because at the first one the start is still the current point.
        if (step >= 2) {
            float d;
            const float v = value_of(start, &d);
            if (v > best_v || (v == best_v && d > best_d)) break; // closed
        }
        const float dx = all[2 * best] - all[2 * current], dy = all[2 * best + 1] - all[2 * current + 1];
        // Storing 360 minus the angle lets value_of get the relative direction by adding. After
        // the edge from (1, 1) down to (1, 0), whose angle is 270, the heading is 90, and going
        // left at 180 scores 270.
        heading = 360.0f - pseudo_angle(dx, dy);
        taken[static_cast<size_t>(best)] = 1;
        current = best;
        p.points.insert(p.points.end(), {all[2 * best], all[2 * best + 1]});
    }
    // The box is stored as min x, min y, max x, max y; classify and polygons_overlap rely on that
    // order for their early answers.
    p.box[0] = p.box[2] = p.points[0];
    p.box[1] = p.box[3] = p.points[1];
    for (size_t k = 0; k < p.points.size(); k += 2) {
        p.box[0] = std::min(p.box[0], p.points[k]);
        p.box[2] = std::max(p.box[2], p.points[k]);
        p.box[1] = std::min(p.box[1], p.points[k + 1]);
        p.box[3] = std::max(p.box[3], p.points[k + 1]);
    }
}

namespace {

// Contact of a rectangle with a polygon: 0 none, 1 touching, 2 some corners inside, 3 all inside.
int32_t classify(const VOK_Obstruction_Path_Finder::Polygon& p, const VOK_Obstruction_Path_Finder::Rect& r) {
    // Away from the polygon's box no corner is inside (across in x by more than the rounding of an edge
    // crossing, which the margin covers) and nothing touches: the answer of the tests below, found early.
    const float mx = 1e-3f * (1.0f + std::fabs(p.box[0]) + std::fabs(p.box[2]));
    if (r.min_y > p.box[3] || r.max_y < p.box[1] || r.min_x > p.box[2] + mx || r.max_x < p.box[0] - mx)
        return 0;
    // The corners follow the same winding as the hulls, so consecutive entries are the rectangle's
    // sides.
    const float corners[8] = {r.max_x, r.max_y, r.max_x, r.min_y, r.min_x, r.min_y, r.min_x, r.max_y};
    int32_t inside = 0;
    for (int32_t i = 0; i < 4; ++i)
        inside += p.contains(corners[2 * i], corners[2 * i + 1]) ? 1 : 0;
    if (inside == 4) return 3;
    if (inside > 0) return 2;
    if (p.box[2] < r.min_x || p.box[0] > r.max_x || p.box[3] < r.min_y || p.box[1] > r.max_y) return 0;
    const int32_t n = p.count();
    // A polygon lying wholly within the rectangle has none of the corners inside it and is found
    // here.
    for (int32_t i = 0; i < n; ++i)
        if (rect_contains(r, p.points[2 * i], p.points[2 * i + 1])) return 1;
    // Two shapes can cross like a plus sign with no vertex of either inside the other, so the
    // edges are tested as well.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n;
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t l = (k + 1) % 4;
            float t;
            if (segments_cross(p.points[2 * i], p.points[2 * i + 1], p.points[2 * j], p.points[2 * j + 1],
                               corners[2 * k], corners[2 * k + 1], corners[2 * l], corners[2 * l + 1], &t))
                return 1;
        }
    }
    return 0;
}

// Symmetric test by boxes, then vertices, then edge pairs. Since segments_cross accepts touching
// ends, hulls that merely meet at crossing edges also count as overlapping.
bool polygons_overlap(const VOK_Obstruction_Path_Finder::Polygon& a,
                      const VOK_Obstruction_Path_Finder::Polygon& b) {
    if (a.box[2] < b.box[0] || a.box[0] > b.box[2] || a.box[3] < b.box[1] || a.box[1] > b.box[3])
        return false;
    for (int32_t i = 0; i < a.count(); ++i)
        if (b.contains(a.points[2 * i], a.points[2 * i + 1])) return true;
    for (int32_t i = 0; i < b.count(); ++i)
        if (a.contains(b.points[2 * i], b.points[2 * i + 1])) return true;
    for (int32_t i = 0; i < a.count(); ++i) {
        const int32_t j = (i + 1) % a.count();
        for (int32_t k = 0; k < b.count(); ++k) {
            const int32_t l = (k + 1) % b.count();
            float t;
            if (segments_cross(a.points[2 * i], a.points[2 * i + 1], a.points[2 * j], a.points[2 * j + 1],
                               b.points[2 * k], b.points[2 * k + 1], b.points[2 * l], b.points[2 * l + 1],
                               &t))
                return true;
        }
    }
    return false;
}

} // namespace

// Adds one grown obstacle to the hulls. The first polygon it touches takes it, or a new one is
// made, and then that polygon swallows whatever it has come to overlap. Afterwards the polygons
// are pairwise apart, and each keeps the list of its rectangles, which search_inside needs to find
// the gaps the hull covers over.
void VOK_Obstruction_Path_Finder::merge_rect(const Rect& r) {
    const float corners[8] = {r.max_x, r.max_y, r.max_x, r.min_y, r.min_x, r.min_y, r.min_x, r.max_y};
    int32_t taker = -1;
    for (size_t i = 0; i < polygons_.size() && taker < 0; ++i) {
        Polygon& p = polygons_[i];
        const int32_t c = classify(p, r);
        if (c == 0) continue;
        taker = static_cast<int32_t>(i);
        // With contact 3 the hull already covers the rectangle, so its points stay and only the
        // rectangle is recorded at the end.
        if (c == 1) {
            add_hull_points(p, corners, 4, hull_scratch_);
        } else if (c == 2) {
            // Corners already inside cannot change a convex hull, so only the others are handed
            // over.
            float outside[8];
            int32_t k = 0;
            for (int32_t j = 0; j < 4; ++j)
                if (!p.contains(corners[2 * j], corners[2 * j + 1]))
                    outside[2 * k] = corners[2 * j], outside[2 * k + 1] = corners[2 * j + 1], ++k;
            add_hull_points(p, outside, k, hull_scratch_);
        }
    }
    if (taker < 0) {
        // A spare polygon brings the room of its lists.
        if (spare_polygons_.empty()) {
            polygons_.emplace_back();
        } else {
            polygons_.push_back(std::move(spare_polygons_.back()));
            spare_polygons_.pop_back();
        }
        Polygon& p = polygons_.back();
        p.points.assign(corners, corners + 8);
        p.rects.clear();
        p.marks.clear();
        p.box[0] = r.min_x, p.box[1] = r.min_y, p.box[2] = r.max_x, p.box[3] = r.max_y;
        taker = static_cast<int32_t>(polygons_.size()) - 1;
    }
    // Absorb every other polygon the grown one now overlaps; the last polygon takes a freed slot.
    for (bool again = true; again;) {
        // Each absorption enlarges the hull, which may now reach polygons that were passed before,
        // so the scan starts again from the first one until a full round finds nothing.
        again = false;
        for (size_t i = 0; i < polygons_.size(); ++i) {
            if (static_cast<int32_t>(i) == taker ||
                !polygons_overlap(polygons_[static_cast<size_t>(taker)], polygons_[i]))
                continue;
            // Moving the polygon out first leaves its slot in place, so the taker's index is still
            // right while the hull grows.
            Polygon other = std::move(polygons_[i]);
            Polygon& p = polygons_[static_cast<size_t>(taker)];
            add_hull_points(p, other.points.data(), other.count(), hull_scratch_);
            for (const Rect& o : other.rects)
                p.rects.push_back(o);
            const size_t last = polygons_.size() - 1;
            // The last polygon fills the gap. If that was the taker itself, its index must follow:
            // with four polygons, taker 3 and slot 1 absorbed, the taker becomes 1.
            if (i != last) {
                polygons_[i] = std::move(polygons_[last]);
                if (static_cast<int32_t>(last) == taker) taker = static_cast<int32_t>(i);
            }
            polygons_.pop_back();
            spare_polygons_.push_back(std::move(other));
            again = true;
            break;
        }
    }
    Polygon& p = polygons_[static_cast<size_t>(taker)];
    // An object can be reported by more than one tile. Its hull growth is then a repeat without
    // effect, and the id check keeps its rectangle from being listed twice.
    for (const Rect& o : p.rects)
        if (o.id == r.id) return;
    p.rects.push_back(r);
}

// Rebuilds the polygons from the current area_, mask_, player_, blockers_ and ignore_, so those
// must be set beforehand. Old polygons go to the spare list, where merge_rect picks them up again.
void VOK_Obstruction_Path_Finder::collect_obstacles(float radius) {
    for (Polygon& p : polygons_)
        spare_polygons_.push_back(std::move(p));
    polygons_.clear();
    const int32_t* cells = grid_->cells();
    const int32_t w = grid_->width();
    auto ignored = [&](int32_t id) {
        for (int32_t i : ignore_)
            if (i == id) return true;
        return false;
    };
    for (int32_t y = area_[1]; y <= area_[3]; ++y) {
        // Runs of blocking tiles: terrain outside the mask, or a whole-tile object other than a gate.
        int32_t run = -1;
        // The loop runs one column past the area. That column is not read and does not block, so
        // it closes a run reaching the right edge.
        for (int32_t x = area_[0]; x <= area_[2] + 1; ++x) {
            bool blocks = false;
            if (x <= area_[2] && cells) {
                const int32_t c = cells[y * w + x];
                const bool terrain = (c & ~mask_ & VOK_Obstruction_Grid::cell_terrain_mask) != 0 &&
                                     !ignored(tile_id_base + x * 256 + y);
                // The ignore list lifts only the terrain half of the test; a cell flagged as
                // blocked stays blocking unless its class is 5.
                blocks = terrain || ((c & VOK_Obstruction_Grid::cell_blocked) && ((c >> 8) & 63) != 5);
            }
            if (blocks && run < 0) run = x;
            // Here x is the first tile after the run. Tiles 3 and 4 of row 7 with radius 0.5 give
            // run 3 and x 5, so the rectangle spans 2.5 to 5.5 in x and 6.5 to 8.5 in y, with the
            // id of tile (3, 7).
            if (!blocks && run >= 0) {
                merge_rect(
                    Rect{run - radius, y - radius, x + radius, y + 1 + radius, tile_id_base + run * 256 + y});
                run = -1;
            }
        }
    }
    // Objects standing on the tiles; a footprint whose anchor lies outside the area brings the anchor
    // tile's objects; then the 2-tile margin (clipped to the map) for tiles that objects of obstruction
    // class 6 block.
    VOK_Static_Object* objects[64];
    const VOK_Path_Finder* queries = grid_->world_queries();
    auto add_objects = [&](int32_t x, int32_t y) {
        const int32_t n = queries ? queries->objects_on_tile(x, y, objects, 64) : 0;
        // The reported number is checked against the buffer's 64 entries as well, so a larger
        // count cannot lead to a read past its end.
        for (int32_t i = 0; i < n && i < 64; ++i) {
            VOK_Static_Object* o = objects[i];
            if (!o || !o->master || !(o->master->size_z > 0.0f) || o->is_passable_for(player_)) continue;
            // A listed blocker counts even when it is on the ignore list or moving; other moving
            // objects are left out, as they may be gone when the mover arrives.
            bool blocker = false;
            for (int32_t k = 0; k < blocker_count_; ++k)
                blocker = blocker || blockers_[k] == o->id;
            if (!blocker && (ignored(o->id) || o->has_velocity())) continue;
            // size_x and size_y are half extents. An object at (10, 10) with half size 1 and a
            // radius of 0.5 blocks from 8.5 to 11.5 on both axes.
            merge_rect(Rect{o->x - o->master->size_x - radius, o->y - o->master->size_y - radius,
                            o->x + o->master->size_x + radius, o->y + o->master->size_y + radius, o->id});
        }
    };
    auto in_area = [&](int32_t x, int32_t y) {
        return x >= area_[0] && x <= area_[2] && y >= area_[1] && y <= area_[3];
    };
    for (int32_t y = area_[1]; y <= area_[3]; ++y)
        for (int32_t x = area_[0]; x <= area_[2]; ++x) {
            add_objects(x, y);
            int32_t ax = 0, ay = 0;
            // An anchor inside the area is visited by the loop itself and needs no second query.
            if (queries && queries->find_footprint_anchor(x, y, &ax, &ay) && !in_area(ax, ay))
                add_objects(ax, ay);
        }
    if (cells) {
        const int32_t h = grid_->height();
        for (int32_t y = std::max(0, area_[1] - 2); y <= std::min(h - 1, area_[3] + 2); ++y)
            for (int32_t x = std::max(0, area_[0] - 2); x <= std::min(w - 1, area_[2] + 2); ++x) {
                const int32_t c = cells[y * w + x];
                if (!in_area(x, y) && (c & VOK_Obstruction_Grid::cell_blocked) && ((c >> 8) & 63) == 6)
                    add_objects(x, y);
            }
    }
}

// ---- the search over polygon vertices

int32_t VOK_Obstruction_Path_Finder::add_node(float x, float y, int32_t parent, int32_t poly, int32_t vertex,
                                              bool open, float ex, float ey) {
    // Adds a search point unless an equal or cheaper way to it is known, and returns its index, or
    // -1 when refused. The cost g is the length walked from the root and h the straight distance
    // to the end. Nodes that are not open, such as edge crossings, are stored as links of the
    // chain but do not enter the queue.
    float g = 0.0f;
    if (parent >= 0) {
        const Node& p = nodes_[static_cast<size_t>(parent)];
        g = p.g + std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y));
    }
    // Hull vertices are compared by polygon and vertex number, other points by position. A vertex
    // and a plain point at the same place are therefore compared by position when the plain one is
    // being added.
    const bool vertex_node = poly >= 0 && vertex >= 0;
    auto same = [&](const Node& n) {
        if (vertex_node) return n.poly == poly && n.vertex == vertex;
        return std::fabs(n.x - x) <= 1e-7f && std::fabs(n.y - y) <= 1e-7f;
    };
    for (size_t k = 0; k < open_.size(); ++k) {
        Node& n = nodes_[static_cast<size_t>(open_[k])];
        if (!same(n)) continue;
        if (g >= n.g) return -1;
        // The costlier node leaves the queue but stays in nodes_, since other nodes name their
        // parents by index.
        n.open = false;
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
        break;
    }
    // Only nodes of the current pass are compared; earlier ones were found with a different set of
    // polygons. The node being expanded is skipped because an edge crossing may fall exactly on it
    // with the same cost, and would otherwise be refused.
    for (size_t k = first_live_; k < nodes_.size(); ++k) {
        const Node& n = nodes_[k];
        if (n.open || static_cast<int32_t>(k) == last_closed_) continue;
        if (same(n) && n.g <= g) return -1;
    }
    const float h = std::sqrt((ex - x) * (ex - x) + (ey - y) * (ey - y));
    nodes_.push_back(Node{x, y, parent, g, h, poly, vertex, open});
    const int32_t index = static_cast<int32_t>(nodes_.size()) - 1;
    if (open) {
        const float f = g + h;
        size_t at = 0;
        // Equal totals go behind the ones already queued, so ties are served in order of arrival.
        while (at < open_.size()) {
            const Node& o = nodes_[static_cast<size_t>(open_[at])];
            if (o.g + o.h > f) break;
            ++at;
        }
        open_.insert(open_.begin() + static_cast<std::ptrdiff_t>(at), index);
    }
    return index;
}

// Asks the grid itself rather than the hulls, so a gap that a hull covers over can still be found
// free. The marking must come before the query, which is made with query_restrict_marked.
bool VOK_Obstruction_Path_Finder::straight_free(float x0, float y0, float x1, float y1) {
    grid_->mark_impassable_tiles(x0, y0, x1, y1, mask_);
    return !grid_->is_blocked(x0, y0, x1, y1, VOK_Obstruction_Grid::query_restrict_marked, player_, blockers_,
                              blocker_count_);
}

// Turns the parent chain ending at the node into waypoints, start first. It rewrites parent links
// along the way, while the g values keep the length of the unshortened chain.
void VOK_Obstruction_Path_Finder::write_route(int32_t node, VOK_Waypoint_List* list) {
    // Straighten: a node whose grandparent is in plain sight drops its parent.
    for (int32_t n = node; n >= 0; n = nodes_[static_cast<size_t>(n)].parent) {
        // Repeats for the same node until the next grandparent is hidden or missing, so one node
        // may skip several ancestors. With a chain A, B, C, D and D in sight of B and A, D ends up
        // linked straight to A.
        for (;;) {
            const int32_t p = nodes_[static_cast<size_t>(n)].parent;
            if (p < 0) break;
            const int32_t gp = nodes_[static_cast<size_t>(p)].parent;
            if (gp < 0) break;
            const Node& a = nodes_[static_cast<size_t>(n)];
            const Node& c = nodes_[static_cast<size_t>(gp)];
            if (!straight_free(a.x, a.y, c.x, c.y)) break;
            nodes_[static_cast<size_t>(n)].parent = gp;
        }
    }
    list->clear();
    // The walk goes from the end back to the root, so inserting at the front yields travel order.
    for (int32_t n = node; n >= 0; n = nodes_[static_cast<size_t>(n)].parent)
        list->insert_front(
            XYZPoint{nodes_[static_cast<size_t>(n)].x, 0.0f, nodes_[static_cast<size_t>(n)].y});
}

namespace {

// Unit vectors to leave a rectangle the start stands inside, in the order they are tried.
constexpr float leave_x[16] = {0.0f,         1.0f,         0.0f,        -1.0f,       0.70710677f, 0.70710677f,
                               -0.70710677f, -0.70710677f, 0.38268343f, 0.9238795f,  0.9238795f,  0.38268343f,
                               -0.38268343f, -0.9238795f,  -0.9238795f, -0.38268343f};
// Entries pair up with leave_x by index. All have length 1, so the step out is equally long in the
// axis, diagonal and in-between directions.
constexpr float leave_y[16] = {
    1.0f,       0.0f,        -1.0f,        0.0f,        0.70710677f, -0.70710677f, -0.70710677f, 0.70710677f,
    0.9238795f, 0.38268343f, -0.38268343f, -0.9238795f, -0.9238795f, -0.38268343f, 0.38268343f,  0.9238795f};
// Axis directions: 0 lower y, 1 higher y, 2 lower x, 3 higher x.
constexpr float axis_x[4] = {0.0f, 0.0f, -1.0f, 1.0f};
constexpr float axis_y[4] = {-1.0f, 1.0f, 0.0f, 0.0f};
// Used to keep a ray from doubling back: a node reached toward lower y (0) does not look toward
// higher y (1).
constexpr int32_t axis_reverse[4] = {1, 0, 3, 2};
// The direction that goes into a rectangle from each of its sides (max y, max x, min y, min x).
constexpr int32_t into_side[4] = {0, 2, 1, 3};

} // namespace

// Finds up to four ways from the start node out of polygon pi. The result holds indices into
// nodes_, good until that list is cut back; edges, if given, receives the hull edge crossed by
// each route at the same position.
std::vector<int32_t> VOK_Obstruction_Path_Finder::escape_routes(int32_t pi, int32_t start, float radius,
                                                                std::vector<int32_t>* edges) {
    std::vector<int32_t> routes;
    search_inside(pi, start, radius, false, &routes, edges, nullptr);
    return routes;
}

// With a goal object the distance is taken to its box, not its centre. For half size 1 at (10,
// 10), a point at (12.5, 10), radius 0.5 and range 1: 2.5 - 1 - 0.5 = 1, which is just in range.
// Negative parts mean the point overlaps the box on that axis and count as 0.
bool VOK_Obstruction_Path_Finder::goal_reached(float x, float y, float radius) const {
    if (goal_ && goal_->master) {
        float ax = std::fabs(x - goal_->x) - goal_->master->size_x,
              ay = std::fabs(y - goal_->y) - goal_->master->size_y;
        ax = ax < 0.0f ? 0.0f : ax;
        ay = ay < 0.0f ? 0.0f : ay;
        return std::sqrt(ax * ax + ay * ay) - radius <= range_ + 0.0001f;
    }
    return (x - end_x_) * (x - end_x_) + (y - end_y_) * (y - end_y_) <=
           (radius + range_) * (radius + range_) + 0.0001f;
}

// Searches the gaps within one hull by axis-parallel rays: from a node, each ray stops at the
// nearest rectangle side, where a new node turns off sideways. With to_end it heads for the end
// point and reports the final node; otherwise it gathers exits through the hull. New nodes are
// appended to nodes_ after start, so the caller can drop them by resizing.
int32_t VOK_Obstruction_Path_Finder::search_inside(int32_t pi, int32_t start, float radius, bool to_end,
                                                   std::vector<int32_t>* routes_out,
                                                   std::vector<int32_t>* edges, int32_t* final_node) {
    std::vector<int32_t> no_routes;
    std::vector<int32_t>& routes = routes_out ? *routes_out : no_routes;
    const Polygon& poly = polygons_[static_cast<size_t>(pi)];
    // The finder's lists, emptied: their room stays from one search to the next.
    std::vector<int32_t>& open = inside_open_; // by g + h, lowest first; h is 0 without the end
    std::vector<int32_t>& value = inside_value_;
    open.clear();
    value.clear();
    const float ex = end_x_, ey = end_y_;
    // The legs inside and out of the polygon are tested against the other obstacles as every leg is:
    // one that runs into another polygon's rectangle is no way (one it starts inside it may leave).
    auto meets_other = [&](float x0, float y0, float x1, float y1) {
        for (size_t q = 0; q < polygons_.size(); ++q) {
            if (static_cast<int32_t>(q) == pi) continue;
            // A leg that begins strictly inside a rectangle is excused from that rectangle only;
            // the others of the same polygon still stop it.
            for (const Rect& r : polygons_[q].rects)
                if (!(x0 > r.min_x && x0 < r.max_x && y0 > r.min_y && y0 < r.max_y) &&
                    segment_enters(r, x0, y0, x1, y1))
                    return true;
        }
        return false;
    };
    // For these nodes poly holds the index of the rectangle hit and vertex the side; both are
    // reset once the search is over. Their open flag stays false because they queue in
    // inside_open_, not in open_.
    auto push = [&](float x, float y, int32_t parent, int32_t rect, int32_t s, int32_t dir) {
        const Node& p = nodes_[static_cast<size_t>(parent)];
        if (meets_other(p.x, p.y, x, y)) return;
        const float g = p.g + std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y));
        // A point that is already waiting is not queued again, whatever the new cost.
        for (int32_t k : open) {
            const Node& n = nodes_[static_cast<size_t>(k)];
            if (std::fabs(n.x - x) <= 1e-7f && std::fabs(n.y - y) <= 1e-7f) return;
        }
        const float h = to_end ? std::sqrt((ex - x) * (ex - x) + (ey - y) * (ey - y)) : 0.0f;
        nodes_.push_back(Node{x, y, parent, g, h, rect, s, false});
        const int32_t index = static_cast<int32_t>(nodes_.size()) - 1;
        // value runs parallel to nodes_ and holds the direction a node was reached in, or -1 where
        // there was none, which leaves all four directions to try.
        value.resize(nodes_.size(), -1);
        value[static_cast<size_t>(index)] = dir;
        size_t at = 0;
        while (at < open.size() &&
               nodes_[static_cast<size_t>(open[at])].g + nodes_[static_cast<size_t>(open[at])].h <= g + h)
            ++at;
        open.insert(open.begin() + static_cast<std::ptrdiff_t>(at), index);
    };
    const float sx = nodes_[static_cast<size_t>(start)].x, sy = nodes_[static_cast<size_t>(start)].y;
    int32_t inside_rect = -1;
    // Strict comparison: a start on a rectangle's side is free to move and needs no step out.
    for (size_t k = 0; k < poly.rects.size() && inside_rect < 0; ++k) {
        const Rect& r = poly.rects[k];
        if (sx > r.min_x && sx < r.max_x && sy > r.min_y && sy < r.max_y)
            inside_rect = static_cast<int32_t>(k);
    }
    if (inside_rect >= 0) {
        for (int32_t d = 0; d < 16; ++d) {
            const float x = sx + leave_x[d] * 2.0f * radius, y = sy + leave_y[d] * 2.0f * radius;
            // The step out may leave the rectangles holding the start, but not cut through another.
            bool in_any = false;
            for (const Rect& r : poly.rects)
                in_any = in_any || (x > r.min_x && x < r.max_x && y > r.min_y && y < r.max_y) ||
                         (!(sx > r.min_x && sx < r.max_x && sy > r.min_y && sy < r.max_y) &&
                          segment_enters(r, sx, sy, x, y));
            if (!in_any) push(x, y, start, -1, -1, -1);
        }
        // No direction leads out, and no node was added either, so there is nothing to reset.
        if (open.empty()) return inside_stuck;
    } else {
        value.resize(nodes_.size(), -1);
        open.push_back(start);
    }
    // Longer than the hull's box in both directions, so an axis ray of this length from inside the
    // box must end outside the hull.
    const float reach = (poly.box[2] - poly.box[0]) + (poly.box[3] - poly.box[1]) + 1.0f;
    // closest is set only by nodes nearer to the end than the start is, so a partial way brings a
    // gain.
    float nearest = std::sqrt((ex - sx) * (ex - sx) + (ey - sy) * (ey - sy));
    int32_t closest = -1, reached = -1;
    // At most 64 nodes are taken and at most four routes gathered, which bounds the work even
    // among many rectangles.
    for (int32_t taken = 0; taken < 64 && !open.empty() && routes.size() < 4 && reached < 0; ++taken) {
        const int32_t ni = open.front();
        open.erase(open.begin());
        // A copy, because push and the lines below append to nodes_ and may move its storage.
        const Node node = nodes_[static_cast<size_t>(ni)];
        if (node.x < bounds_[0] || node.y < bounds_[1] || node.x > bounds_[2] || node.y > bounds_[3])
            continue;
        // Beyond the area no obstacles were gathered, so the search stops there instead of walking
        // through unknown ground. For tiles 4 to 9 and radius 0.5, x may run from 4.5 to 9.5, the
        // added 1 giving the far side of the last tile.
        if (node.x < area_[0] + radius || node.x > area_[2] + 1 - radius || node.y < area_[1] + radius ||
            node.y > area_[3] + 1 - radius)
            break;
        if (to_end) {
            if (goal_reached(node.x, node.y, radius)) {
                reached = ni;
                break;
            }
            if (node.h < nearest) nearest = node.h, closest = ni;
            if (straight_free(node.x, node.y, ex, ey)) {
                // The end is in plain sight; since h is the straight distance, g + h is the exact
                // cost of this last leg.
                nodes_.push_back(Node{ex, ey, ni, node.g + node.h, 0.0f, -1, -1, false});
                reached = static_cast<int32_t>(nodes_.size()) - 1;
                break;
            }
        }
        const int32_t came = ni < static_cast<int32_t>(value.size()) ? value[static_cast<size_t>(ni)] : -1;
        for (int32_t j = 0; j < 4 && routes.size() < 4; ++j) {
            // Going on in the same direction would enter the side just hit, and turning back would
            // retrace the ray, so a node reached by a ray turns to one of the two sides.
            if (came >= 0 && (j == came || j == axis_reverse[came])) continue;
            if (node.poly >= 0 && node.vertex >= 0 && j == into_side[node.vertex]) continue;
            // The nearest rectangle side along the ray.
            float best = 3.4028235e38f;
            int32_t hit_rect = -1, hit_side = -1;
            bool walled = false;
            for (size_t k = 0; k < poly.rects.size() && !walled; ++k) {
                const Rect& r = poly.rects[k];
                float d = -1.0f;
                int32_t sd = -1;
                // A ray that starts on a side of another rectangle and runs into it is walled in at
                // once: where two grown rectangles meet, their corner points are no way through.
                if (j <= 1 && node.x > r.min_x && node.x < r.max_x)
                    walled = j == 0 ? std::fabs(node.y - r.max_y) <= 1e-6f && node.y > r.min_y
                                    : std::fabs(node.y - r.min_y) <= 1e-6f && node.y < r.max_y;
                else if (j >= 2 && node.y > r.min_y && node.y < r.max_y)
                    walled = j == 2 ? std::fabs(node.x - r.max_x) <= 1e-6f && node.x > r.min_x
                                    : std::fabs(node.x - r.min_x) <= 1e-6f && node.x < r.max_x;
                if (walled) break;
                if (j <= 1) {
                    // The limits are included so that a ray sliding along a side stops at the
                    // corner. For a rectangle from (2, 2) to (4, 6) and a node at (2, 4) looking
                    // toward lower y, d is 4 - 2 = 2 and the ray ends at corner (2, 2), from where
                    // the search can turn round it.
                    if (node.x < r.min_x || node.x > r.max_x) continue;
                    if (j == 0) {
                        if (r.max_y <= node.y)
                            d = node.y - r.max_y, sd = 0;
                        else if (r.min_y < node.y)
                            d = node.y - r.min_y, sd = 2;
                    } else {
                        if (r.min_y >= node.y)
                            d = r.min_y - node.y, sd = 2;
                        else if (r.max_y > node.y)
                            d = r.max_y - node.y, sd = 0;
                    }
                } else {
                    if (node.y < r.min_y || node.y > r.max_y) continue;
                    if (j == 2) {
                        if (r.max_x <= node.x)
                            d = node.x - r.max_x, sd = 1;
                        else if (r.min_x < node.x)
                            d = node.x - r.min_x, sd = 3;
                    } else {
                        if (r.min_x >= node.x)
                            d = r.min_x - node.x, sd = 3;
                        else if (r.max_x > node.x)
                            d = r.max_x - node.x, sd = 1;
                    }
                }
                // The lower limit leaves out the side the node already stands on; d stays at -1
                // when the rectangle lies behind the ray.
                if (d > 1e-6f && d < best) best = d, hit_rect = static_cast<int32_t>(k), hit_side = sd;
            }
            if (walled) continue;
            if (hit_rect >= 0) {
                push(node.x + axis_x[j] * best, node.y + axis_y[j] * best, ni, hit_rect, hit_side, j);
                continue;
            }
            // Out through the hull: an escape route ends just beyond it; toward the end the search goes
            // on from the hull (a hit where the node already stands leads nowhere new).
            const float fx = node.x + axis_x[j] * reach, fy = node.y + axis_y[j] * reach;
            float best_t = 2.0f;
            int32_t edge = -1;
            // Nothing inside stands in the ray's way, so the first hull edge it meets is where it
            // comes out.
            const int32_t n = poly.count();
            for (int32_t e = 0; e < n; ++e) {
                const int32_t f = (e + 1) % n;
                float t;
                if (segments_cross(node.x, node.y, fx, fy, poly.points[2 * e], poly.points[2 * e + 1],
                                   poly.points[2 * f], poly.points[2 * f + 1], &t) &&
                    t < best_t && (!to_end || t * reach > 1e-6f))
                    best_t = t, edge = e;
            }
            if (best_t > 1.0f) continue;
            if (to_end) {
                push(node.x + (fx - node.x) * best_t, node.y + (fy - node.y) * best_t, ni, -1, -1, j);
                continue;
            }
            // The end lies 0.001 beyond the hull, so that later crossing tests start outside the
            // polygon.
            const float x = node.x + (fx - node.x) * best_t + axis_x[j] * 0.001f;
            const float y = node.y + (fy - node.y) * best_t + axis_y[j] * 0.001f;
            if (meets_other(node.x, node.y, x, y)) continue;
            const float g = node.g + std::sqrt((x - node.x) * (x - node.x) + (y - node.y) * (y - node.y));
            bool keep = true;
            // Ends within 0.01 of each other on both axes count as one exit, which saves the limit
            // of four for really different ones.
            for (int32_t& r : routes) {
                const Node& o = nodes_[static_cast<size_t>(r)];
                if (std::fabs(o.x - x) > 0.01f || std::fabs(o.y - y) > 0.01f) continue;
                keep = false;
                if (g < o.g) { // a cheaper way to the same place replaces the costlier route
                    nodes_.push_back(Node{x, y, ni, g, 0.0f, pi, -1, false});
                    r = static_cast<int32_t>(nodes_.size()) - 1;
                    // The route's position in the list also names its entry in edges, so the two
                    // stay in step.
                    if (edges) (*edges)[static_cast<size_t>(&r - routes.data())] = edge;
                }
                break;
            }
            if (keep) {
                nodes_.push_back(Node{x, y, ni, g, 0.0f, pi, -1, false});
                routes.push_back(static_cast<int32_t>(nodes_.size()) - 1);
                if (edges) edges->push_back(edge);
            }
        }
    }
    // Inside-search nodes hold rectangle indices where vertex nodes hold polygon and vertex indices.
    for (size_t k = static_cast<size_t>(start) + 1; k < nodes_.size(); ++k)
        nodes_[k].poly = nodes_[k].vertex = -1;
    if (to_end) {
        // When the end was not reached the nearest node is handed over, or -1 if none came nearer
        // than the start.
        if (final_node) *final_node = reached >= 0 ? reached : closest;
        return reached >= 0 ? inside_reached : closest >= 0 ? inside_closest : inside_nothing;
    }
    // The ends stand just outside the hull: the main search treats them as plain points, so that a way
    // on that crosses the same polygon goes round it.
    if (routes.empty()) return inside_nothing;
    // A separate result tells the caller that the start itself stood in a rectangle and needed the
    // step out first.
    return inside_rect >= 0 ? inside_routes_from_rect : inside_routes;
}

// Undoes add_goal_routes on polygons that are kept for another search: vertices with a mark are
// route ends and go, the rest is the former hull. Without this, marks would point into the cleared
// goal_routes_.
void VOK_Obstruction_Path_Finder::strip_goal_routes() {
    goal_routes_.clear();
    for (Polygon& p : polygons_) {
        if (p.marks.empty()) continue;
        std::vector<float> kept;
        for (int32_t v = 0; v < p.count(); ++v)
            if (p.mark(v) < 0) kept.insert(kept.end(), {p.points[2 * v], p.points[2 * v + 1]});
        p.points = std::move(kept);
        p.marks.clear();
    }
}

// Makes a goal inside a hull reachable from outside. Escape routes are searched from the goal
// outward, and each one's outer end is put into the hull as an extra vertex marked with the
// route's number. When the main search arrives at such a vertex, the stored route is followed
// backward to the goal.
void VOK_Obstruction_Path_Finder::add_goal_routes(int32_t pi, float ex, float ey, float radius) {
    const size_t base = nodes_.size();
    nodes_.push_back(Node{ex, ey, -1, 0.0f, 0.0f, -1, -1, false});
    std::vector<int32_t> edges;
    const std::vector<int32_t> ends = escape_routes(pi, static_cast<int32_t>(base), radius, &edges);
    Polygon& p = polygons_[static_cast<size_t>(pi)];
    struct Route {
        int32_t edge;
        float d2;
        std::vector<float> xy;
    };
    std::vector<Route> routes;
    for (size_t k = 0; k < ends.size(); ++k) {
        if (edges[k] < 0) continue;
        VOK_Waypoint_List l;
        // write_route shortens the route and gives it goal first, hull end last, which is the
        // order kept in xy.
        write_route(ends[k], &l);
        Route r{edges[k], 0.0f, {}};
        for (int32_t i = 0; i < l.point_count(); ++i) {
            const XYZPoint q = l.get_point(i);
            r.xy.insert(r.xy.end(), {q.x, q.y});
        }
        // Distance from the edge's first vertex to the route's outer end, used to order several
        // exits through one edge.
        const float dx = r.xy[r.xy.size() - 2] - p.points[2 * r.edge];
        const float dy = r.xy[r.xy.size() - 1] - p.points[2 * r.edge + 1];
        r.d2 = dx * dx + dy * dy;
        routes.push_back(std::move(r));
    }
    // The temporary nodes have served their turn; dropping them keeps the main search from
    // comparing its points with them.
    nodes_.resize(base);
    // In order along each edge, so that the hull keeps its winding.
    std::stable_sort(routes.begin(), routes.end(), [](const Route& a, const Route& b) {
        return a.edge != b.edge ? a.edge < b.edge : a.d2 < b.d2;
    });
    if (routes.empty()) return;
    std::vector<float> points;
    std::vector<int32_t> marks;
    size_t next = 0;
    // Each route end follows the vertex its edge starts at. A square with one route through edge 1
    // becomes v0, v1, route, v2, v3 with marks -1, -1, 0, -1, -1.
    for (int32_t v = 0; v < p.count(); ++v) {
        points.insert(points.end(), {p.points[2 * v], p.points[2 * v + 1]});
        marks.push_back(-1);
        for (; next < routes.size() && routes[next].edge == v; ++next) {
            const std::vector<float>& xy = routes[next].xy;
            points.insert(points.end(), {xy[xy.size() - 2], xy[xy.size() - 1]});
            marks.push_back(static_cast<int32_t>(goal_routes_.size()));
            goal_routes_.push_back(xy);
        }
    }
    p.points = std::move(points);
    p.marks = std::move(marks);
}

// The full search, made in up to two passes with a larger area in the second. It returns complete,
// partial when the list leads nearer to the goal without reaching it, or none. It expects search
// to have set the bounds, mask, player and blockers.
int32_t VOK_Obstruction_Path_Finder::polygon_search(float sx, float sy, float radius, float ex, float ey,
                                                    int32_t target_id, float range, VOK_Waypoint_List* list,
                                                    bool reuse) {
    const int32_t w = grid_->width(), h = grid_->height();
    // Kept polygons serve again only if the caller asks for it and an area has been stored; a
    // negative area_[0] means there is none.
    bool collect = !reuse || area_[0] < 0;
    if (collect) {
        // The area is the box round start and end plus two tiles, cut to the map. From (5.5, 8.2)
        // to (12.1, 3.0) on a 50 by 50 map it covers x 3 to 14 and y 1 to 10.
        area_[0] = std::max(0, static_cast<int32_t>(std::min(sx, ex)) - 2);
        area_[1] = std::max(0, static_cast<int32_t>(std::min(sy, ey)) - 2);
        area_[2] = std::min(w - 1, static_cast<int32_t>(std::max(sx, ex)) + 2);
        area_[3] = std::min(h - 1, static_cast<int32_t>(std::max(sy, ey)) + 2);
    }
    goal_ = target_id >= 0 ? lookup_object(grid_, target_id) : nullptr;
    end_x_ = ex, end_y_ = ey, range_ = range;
    // Without a target the object standing at the end point is the goal; a route that only reaches it
    // is partial.
    bool goal_at_end = false;
    if (!goal_) {
        int32_t n = 0;
        grid_->collect_shapes(ex, ey, ex, ey, VOK_Obstruction_Grid::query_point, &n, shapes_.data(),
                              shape_room, player_, blockers_, blocker_count_);
        // Takes the first shape that has an owner; shapes without one cannot serve as a goal
        // object.
        for (int32_t i = 0; i < n && !goal_; ++i)
            goal_ = shapes_[static_cast<size_t>(i)]->owner;
        goal_at_end = goal_ != nullptr;
    }
    // The inside search's route toward its closest node, kept while the main search looks further.
    bool fallback = false;
    float fallback_d = 0.0f;
    nodes_.clear();
    open_.clear();
    last_closed_ = -1;
    first_live_ = 0;
    float best = std::sqrt((ex - sx) * (ex - sx) + (ey - sy) * (ey - sy));
    int32_t closest = -1, goal_node = -1, goal_route = -1, end_poly = -1;
    bool end_in_rect = false;
    int32_t expanded = 0;
    // best, closest and expanded carry over to the second pass, so the limit of 64 expansions
    // holds for both together.
    for (int32_t pass = 0; pass < 2 && goal_node < 0; ++pass) {
        for (int32_t i : open_)
            nodes_[static_cast<size_t>(i)].open = false;
        open_.clear();
        // Polygon numbers change when obstacles are gathered again, so old nodes become plain
        // points. They are kept because closest may still refer to one of them.
        for (Node& n : nodes_)
            n.poly = n.vertex = -1;
        strip_goal_routes();
        if (collect) collect_obstacles(radius);
        // Moves the duplicate check past the earlier nodes; otherwise the old start, with the same
        // cost of 0, would refuse the new one.
        first_live_ = nodes_.size();
        const int32_t start = add_node(sx, sy, -1, -1, -1, true, ex, ey);
        if (start < 0 && nodes_.empty()) return result_bad_input;
        int32_t start_poly = -1;
        for (size_t pi = 0; pi < polygons_.size() && start_poly < 0; ++pi)
            if (polygons_[pi].contains(sx, sy)) start_poly = static_cast<int32_t>(pi);
        end_poly = -1;
        for (size_t pi = 0; pi < polygons_.size() && end_poly < 0; ++pi)
            if (polygons_[pi].contains(ex, ey)) end_poly = static_cast<int32_t>(pi);
        if (start_poly >= 0 && start_poly == end_poly) {
            // Both in one obstacle polygon (between its rectangles): along the rectangles to the end.
            shared_polygon_ = goal_inside_ = true;
            // The inside search gets a root of its own behind the present nodes, so cutting back
            // to base removes what it added and leaves the main search's start alone.
            const size_t base = nodes_.size();
            nodes_.push_back(Node{sx, sy, -1, 0.0f, best, -1, -1, false});
            int32_t final_node = -1;
            const int32_t r = search_inside(start_poly, static_cast<int32_t>(base), radius, true, nullptr,
                                            nullptr, &final_node);
            // The route must be written before the nodes are cut back, since it is read from their
            // parent links.
            if (r == inside_reached || r == inside_closest) write_route(final_node, list);
            nodes_.resize(base);
            if (r == inside_reached) return goal_at_end && target_id <= 0 ? result_partial : result_complete;
            if (r != inside_closest) {
                list->clear();
                return result_none;
            }
            const XYZPoint last = list->get_point(list->point_count() - 1);
            fallback = true;
            fallback_d = std::sqrt((last.x - ex) * (last.x - ex) + (last.y - ey) * (last.y - ey));
        }
        if (start_poly >= 0 && start >= 0) {
            // Out of the obstacle first: each escape route's end becomes an open node of the polygon.
            open_.clear();
            // The start may not be expanded directly: its way out leads through the rectangles of
            // its own polygon.
            nodes_[static_cast<size_t>(start)].open = false;
            const std::vector<int32_t> routes = escape_routes(start_poly, start, radius);
            if (routes.empty()) return result_none;
            for (int32_t r : routes) {
                Node& n = nodes_[static_cast<size_t>(r)];
                // The escape search worked without an end and left h at 0, so it is filled in
                // before the nodes are queued by g + h.
                n.h = std::sqrt((ex - n.x) * (ex - n.x) + (ey - n.y) * (ey - n.y));
                n.open = true;
                const float f = n.g + n.h;
                size_t at = 0;
                while (at < open_.size() &&
                       nodes_[static_cast<size_t>(open_[at])].g + nodes_[static_cast<size_t>(open_[at])].h <=
                           f)
                    ++at;
                open_.insert(open_.begin() + static_cast<std::ptrdiff_t>(at), r);
            }
        }
        // A goal inside an obstacle is reached through routes from it out to the hull.
        end_in_rect = false;
        if (end_poly >= 0) {
            for (const Rect& r : polygons_[static_cast<size_t>(end_poly)].rects)
                end_in_rect = end_in_rect || (ex > r.min_x && ex < r.max_x && ey > r.min_y && ey < r.max_y);
            goal_inside_ = true;
            add_goal_routes(end_poly, ex, ey, radius);
        }
        bool outside = false;
        while (!open_.empty() && expanded < 64 && goal_node < 0) {
            const int32_t ni = open_.front();
            // A copy, since add_node may move the node storage during the expansion.
            Node node = nodes_[static_cast<size_t>(ni)];
            bool out_of_bounds = false;
            // Hull vertices can lie off the map, as obstacles at its border are grown by the
            // radius. The ancestors are checked too, because a way that passed through such a
            // vertex cannot be walked.
            for (int32_t a = ni; a >= 0 && !out_of_bounds; a = nodes_[static_cast<size_t>(a)].parent) {
                const Node& an = nodes_[static_cast<size_t>(a)];
                out_of_bounds =
                    an.x < bounds_[0] || an.y < bounds_[1] || an.x > bounds_[2] || an.y > bounds_[3];
            }
            open_.erase(open_.begin());
            nodes_[static_cast<size_t>(ni)].open = false;
            last_closed_ = ni;
            if (out_of_bounds) continue;
            if (node.x < area_[0] + radius || node.x > area_[2] + 1 - radius || node.y < area_[1] + radius ||
                node.y > area_[3] + 1 - radius) {
                // The next pass starts afresh from the start point; the flag is what asks for the
                // larger area.
                nodes_[static_cast<size_t>(ni)].open = true;
                open_.insert(open_.begin(), ni);
                outside = true;
                break;
            }
            ++expanded;
            if (goal_reached(node.x, node.y, radius)) {
                goal_node = ni;
                break;
            }
            if (node.h < best) best = node.h, closest = ni;
            // The nearest polygon edge on the way to the end.
            float best_t = 2.0f;
            int32_t hit_poly = -1, hit_edge = -1;
            // The first edge met on the straight line to the end decides which polygon has to be
            // gone round; polygons farther along are dealt with from later nodes.
            for (size_t pi = 0; pi < polygons_.size(); ++pi) {
                const Polygon& p = polygons_[pi];
                const int32_t n = p.count();
                for (int32_t e = 0; e < n; ++e) {
                    const int32_t f = (e + 1) % n;
                    float t;
                    if (!segments_cross(node.x, node.y, ex, ey, p.points[2 * e], p.points[2 * e + 1],
                                        p.points[2 * f], p.points[2 * f + 1], &t))
                        continue;
                    const float cx = node.x + (ex - node.x) * t, cy = node.y + (ey - node.y) * t;
                    // A vertex node lies on its own hull, so a crossing at the node itself is no
                    // obstacle.
                    if (node.poly >= 0 && std::fabs(cx - node.x) <= 1e-7f && std::fabs(cy - node.y) <= 1e-7f)
                        continue;
                    // The two edges that share the node's vertex meet the line there by nature and
                    // are skipped by number, where rounding could defeat the position test.
                    if (node.poly == static_cast<int32_t>(pi) && (e == node.vertex || f == node.vertex))
                        continue;
                    if (t < best_t) best_t = t, hit_poly = static_cast<int32_t>(pi), hit_edge = e;
                }
            }
            // No hull lies ahead. Either the grid confirms the last leg, or the node is one of the
            // marked route ends of the goal's polygon and the stored route completes the way.
            if (hit_poly < 0) {
                if (straight_free(node.x, node.y, ex, ey)) {
                    goal_node = add_node(ex, ey, ni, -1, -1, false, ex, ey);
                } else if (node.poly >= 0 && node.poly == end_poly) {
                    const int32_t m = polygons_[static_cast<size_t>(node.poly)].mark(node.vertex);
                    if (m >= 0) goal_node = ni, goal_route = m;
                }
                continue;
            }
            // The way to the end cuts through the node's own polygon. Its other vertices were
            // queued when it was first hit, so going round is already provided for.
            if (hit_poly == node.poly) continue;
            const float cx = node.x + (ex - node.x) * best_t, cy = node.y + (ey - node.y) * best_t;
            // The crossing is a closed node: it links the chain to the hull and may be the closest
            // point, but it is not expanded itself.
            const int32_t cross = add_node(cx, cy, ni, -1, -1, false, ex, ey);
            if (cross < 0) continue;
            if (nodes_[static_cast<size_t>(cross)].h < best)
                best = nodes_[static_cast<size_t>(cross)].h, closest = cross;
            const Polygon& p = polygons_[static_cast<size_t>(hit_poly)];
            const int32_t n = p.count();
            const int32_t half = n / 2;
            int32_t down = cross, up = cross;
            // For edge e the walk goes down from vertex e and up from e + 1. With five vertices
            // and edge 1, down takes 1 and 0, up takes 2 and 3.
            int32_t vd = hit_edge, vu = (hit_edge + 1) % n;
            // Each side walks the hull edge by edge: where a vertex is refused (a cheaper node holds it),
            // that side stops, for chaining the next vertex to an earlier one would cut through the
            // polygon.
            bool down_on = true, up_on = true;
            for (int32_t k = 0; k < half; ++k) {
                if (down_on) {
                    const int32_t a =
                        add_node(p.points[2 * vd], p.points[2 * vd + 1], down, hit_poly, vd, true, ex, ey);
                    if (a >= 0) down = a;
                    down_on = a >= 0;
                }
                vd = (vd + n - 1) % n;
                if (up_on) {
                    const int32_t b =
                        add_node(p.points[2 * vu], p.points[2 * vu + 1], up, hit_poly, vu, true, ex, ey);
                    if (b >= 0) up = b;
                    up_on = b >= 0;
                }
                vu = (vu + 1) % n;
            }
            // An odd vertex count leaves one vertex over, where both counters now stand: vertex 4
            // in a pentagon hit at edge 1. The side with the shorter way so far adds it, provided
            // it was not stopped.
            if (n % 2 == 1) {
                const bool rising = nodes_[static_cast<size_t>(up)].g <= nodes_[static_cast<size_t>(down)].g;
                if (rising && up_on)
                    add_node(p.points[2 * vu], p.points[2 * vu + 1], up, hit_poly, vu, true, ex, ey);
                else if (!rising && down_on)
                    add_node(p.points[2 * vd], p.points[2 * vd + 1], down, hit_poly, vd, true, ex, ey);
            }
        }
        // Another pass helps only if the search ran into the edge of the area with expansions
        // left.
        if (!outside || goal_node >= 0 || expanded >= 64) break;
        // Grow the area by two tiles while it spans at most 100 tiles, and search again.
        const int32_t a0 = std::max(0, area_[0] - 2), a1 = std::max(0, area_[1] - 2);
        const int32_t a2 = std::min(w - 1, area_[2] + 2), a3 = std::min(h - 1, area_[3] + 2);
        // An area of 6 by 6 tiles grows to 10 by 10 = 100 and is searched again; 8 by 8 would grow
        // to 144 and is not. An area that already fills the map cannot grow either.
        if ((a2 - a0 + 1) * (a3 - a1 + 1) > 100 ||
            (a0 == area_[0] && a1 == area_[1] && a2 == area_[2] && a3 == area_[3]))
            break;
        area_[0] = a0, area_[1] = a1, area_[2] = a2, area_[3] = a3;
        // The polygons cover just the former area, so reuse no longer applies.
        collect = true;
    }
    const int32_t final_node = goal_node >= 0 ? goal_node : closest;
    if (final_node < 0 && !fallback) {
        list->clear();
        return result_none;
    }
    // The inside search's route stays unless the main search came nearer.
    if (goal_node >= 0 || !fallback || (closest >= 0 && nodes_[static_cast<size_t>(closest)].h < fallback_d))
        write_route(final_node, list);
    if (goal_node >= 0 && goal_route >= 0) {
        const std::vector<float>& xy = goal_routes_[static_cast<size_t>(goal_route)];
        // The route is stored from the goal outward, and its last point is the hull vertex already
        // in the list. With four points k takes 2, 1, 0 and ends at the goal.
        for (size_t k = xy.size() / 2 - 1; k-- > 0;)
            add(list, xy[2 * k], xy[2 * k + 1]);
        if (end_in_rect && list->point_count() >= 2) {
            // The end stands in an obstacle itself: the last leg may only meet the target.
            const XYZPoint a = list->get_point(list->point_count() - 2);
            const XYZPoint b = list->get_point(list->point_count() - 1);
            const int32_t n = crossed(a.x, a.y, b.x, b.y);
            // shapes_[0] is what the call to crossed just above left behind. More than one shape,
            // or one that is not the target, cuts the last leg off.
            if (n > 1 || (n == 1 && (target_id < 0 || shapes_[0]->id != target_id))) {
                list->remove_point(list->point_count() - 1);
                return result_partial;
            }
        }
        return result_complete;
    }
    if (goal_node >= 0) return result_complete;
    const XYZPoint last = list->get_point(list->point_count() - 1);
    const float dl = (last.x - ex) * (last.x - ex) + (last.y - ey) * (last.y - ey);
    const float ds = (sx - ex) * (sx - ex) + (sy - ey) * (sy - ey);
    // A partial way that ends at the start, or no nearer to the end than the start, would be
    // movement without gain and is reported as none.
    if ((std::fabs(last.x - sx) <= 1e-7f && std::fabs(last.y - sy) <= 1e-7f) || dl >= ds) {
        list->clear();
        return result_none;
    }
    return result_partial;
}

// Counts the shapes on a leg and leaves them in shapes_, where callers read them until the next
// call overwrites them.
int32_t VOK_Obstruction_Path_Finder::crossed(float x0, float y0, float x1, float y1) {
    grid_->mark_impassable_tiles(x0, y0, x1, y1, mask_);
    int32_t count = 0;
    grid_->collect_shapes(x0, y0, x1, y1, VOK_Obstruction_Grid::query_restrict_marked, &count, shapes_.data(),
                          shape_room, player_, blockers_, blocker_count_);
    return count;
}

// Judges the result of the latest crossed call. The test against -1 matters because shapes can
// carry the id -1 too, and without it such a shape would pass as the target when there is none.
bool VOK_Obstruction_Path_Finder::only_target(int32_t count, int32_t target_id) const {
    return count == 0 || (count == 1 && target_id != -1 && shapes_[0]->id == target_id);
}

// Covers the simple cases without building polygons: a clear straight leg, or one obstacle passed
// by a single extra point. The list is written only on success.
bool VOK_Obstruction_Path_Finder::direct_route(float sx, float sy, float ex, float ey, float radius,
                                               int32_t target_id, VOK_Waypoint_List* list) {
    const int32_t count = crossed(sx, sy, ex, ey);
    if (only_target(count, target_id)) {
        list->clear();
        add(list, sx, sy);
        add(list, ex, ey);
        return true;
    }
    const VOK_Obstruction_Shape* s = nullptr;
    // Two shapes are accepted when just one of them has the id -1 and there is no target; the
    // detour is then laid round the other.
    if (count == 1)
        s = shapes_[0];
    else if (count == 2 && target_id == -1 && (shapes_[0]->id == -1) != (shapes_[1]->id == -1))
        s = shapes_[0]->id != -1 ? shapes_[0] : shapes_[1];
    if (!s) return false;
    // What is needed of the shape is read before the calls to crossed below, which refill shapes_.
    const float cx = (s->min_x() + s->max_x()) / 2.0f, cy = (s->min_y() + s->max_y()) / 2.0f;
    float dx = ex - sx, dy = ey - sy;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Start and end coincide, so there is no direction to step aside from.
    if (len == 0.0f) return false;
    dx /= len, dy /= len;
    // Half the shape's width plus the radius, times the square root of 2, so that the corners are
    // cleared as well. A shape 1 wide and a radius of 0.25 give 0.75 * 1.414, about 1.06.
    const float push = ((s->max_x() - s->min_x()) / 2.0f + radius) * 1.4142135f;
    for (int side = 0; side < 2; ++side) {
        const float k = side == 0 ? push : -push;
        // (-dy, dx) is the travel direction turned a quarter to the left. Going from (0, 0) to
        // (10, 0) round a shape centred at (5, 0), the points tried are (5, 1.06) and then (5,
        // -1.06).
        const float px = cx - dy * k, py = cy + dx * k;
        if (px < bounds_[0] || py < bounds_[1] || px > bounds_[2] || py > bounds_[3]) continue;
        // The first leg must be wholly clear, while the second may end at the target, which stands
        // at the goal.
        if (crossed(sx, sy, px, py) != 0) continue;
        if (!only_target(crossed(px, py, ex, ey), target_id)) continue;
        list->clear();
        add(list, sx, sy);
        add(list, px, py);
        add(list, ex, ey);
        return true;
    }
    return false;
}

// Takes back the settings search made on the grid, so they do not affect later queries. Every
// return after those settings goes through here.
void VOK_Obstruction_Path_Finder::finish() {
    grid_->clear_tile_marks();
    grid_->set_margin(false, 0.0f);
    grid_->set_ignore_list(false, nullptr, 0);
}

// Checks the request, sets up the shared state and tries direct_route before the costly
// polygon_search. The blockers array is borrowed, not copied, so it must stay valid throughout.
// With mode 1 only the direct routes are tried.
int32_t VOK_Obstruction_Path_Finder::search(float sx, float sy, float radius, float ex, float ey,
                                            int32_t target_id, float range, int32_t terrain_mask,
                                            VOK_Waypoint_List* list, uint8_t reuse, int32_t player_number,
                                            const int32_t* blockers, int32_t blocker_count, int32_t mode) {
    // This comes before the checks, so even a rejected request without reuse discards the stored
    // area.
    if (!reuse) invalidate_area();
    goal_inside_ = shared_polygon_ = false;
    if (!list || !grid_ || !grid_->is_built()) return result_bad_input;
    const float w = static_cast<float>(grid_->width()), h = static_cast<float>(grid_->height());
    // The centre must stay a radius away from the map's border: 0.5 to 49.5 on a map 50 wide with
    // radius 0.5.
    bounds_[0] = radius, bounds_[1] = radius, bounds_[2] = w - radius, bounds_[3] = h - radius;
    // Written as a negated chain so that a NaN coordinate fails it and is rejected too.
    if (!(sx >= bounds_[0] && sx <= bounds_[2] && sy >= bounds_[1] && sy <= bounds_[3] && ex >= bounds_[0] &&
          ex <= bounds_[2] && ey >= bounds_[1] && ey <= bounds_[3]))
        return result_bad_input;
    const VOK_Static_Object* target = target_id >= 0 ? lookup_object(grid_, target_id) : nullptr;
    float d2;
    if (target) {
        const float sxs = target->master ? target->master->size_x : 0.0f;
        const float sys = target->master ? target->master->size_y : 0.0f;
        float ax = std::fabs(sx - target->x) - sxs, ay = std::fabs(sy - target->y) - sys;
        ax = ax < 0.0f ? 0.0f : ax;
        ay = ay < 0.0f ? 0.0f : ay;
        // Measured to the target's box, as in goal_reached, but kept squared to spare the root.
        d2 = ax * ax + ay * ay;
    } else {
        d2 = (ex - sx) * (ex - sx) + (ey - sy) * (ey - sy);
    }
    // Already close enough. The list is left as it came, and the grid has not been touched yet, so
    // finish is not needed.
    if (d2 <= (radius + range) * (radius + range)) return result_in_range;

    mask_ = terrain_mask;
    player_ = player_number;
    blockers_ = blocker_count > 0 ? blockers : nullptr;
    blocker_count_ = blockers_ ? blocker_count : 0;
    // The grid's queries get a margin of half the radius, less than the full radius by which
    // collect_obstacles grows its rectangles.
    grid_->set_margin(radius > 0.0f, radius > 0.0f ? radius / 2.0f : 0.0f);
    grid_->clear_tile_marks();
    grid_->set_ignore_list(ignore_active_, ignore_.data(), static_cast<int32_t>(ignore_.size()));
    if (direct_route(sx, sy, ex, ey, radius, target_id, list)) {
        finish();
        return result_complete;
    }
    if (mode == 1) {
        finish();
        list->clear();
        return result_none;
    }
    const int32_t result = polygon_search(sx, sy, radius, ex, ey, target_id, range, list, reuse != 0);
    finish();
    return result;
}

// Entry point on the grid: it checks the arguments, derives the terrain mask from the table and
// passes the request to its own finder.
int32_t VOK_Obstruction_Grid::find_path(XYZPoint from, XYZPoint to, float radius, float range,
                                        int32_t target_id, const int32_t* ignore, int32_t ignore_count,
                                        const int32_t* blockers, int32_t blocker_count,
                                        VOK_Waypoint_List* list, const float* table, int32_t table_count,
                                        uint8_t reuse, int32_t player_number) {
    if (target_id != -1) {
        if (const VOK_Static_Object* t = lookup_object(this, target_id)) {
            const float sxs = t->master ? t->master->size_x : 0.0f,
                        sys = t->master ? t->master->size_y : 0.0f;
            float ax = std::fabs(from.x - t->x) - sxs, ay = std::fabs(from.y - t->y) - sys;
            ax = ax < 0.0f ? 0.0f : ax;
            ay = ay < 0.0f ? 0.0f : ay;
            // This test precedes the argument checks, so a mover already in range of its target
            // gets 0 even without a list.
            if (std::sqrt(ax * ax + ay * ay) - radius <= range) {
                if (list) list->clear();
                return 0;
            }
        }
    }
    if (list) list->clear();
    if (!list || (ignore_count > 0 && !ignore) || (blocker_count > 0 && !blockers) || !built_) return 4;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Both points must lie on the map; the stricter limit that allows for the radius is applied in
    // search.
    if (!(from.x >= 0.0f && from.x < w && from.y >= 0.0f && from.y < h && to.x >= 0.0f && to.x < w &&
          to.y >= 0.0f && to.y < h))
        return 4;
    const VOK_Path_Finder* queries = world_queries();
    list->creation_time = queries ? queries->world_time() : 0;
    const int32_t mask = get_terrain_mask(table, table_count);
    // The finder is made on first use and then kept, since its polygons must survive from one call
    // to the next for reuse to work.
    if (!path_finder_) path_finder_ = std::make_unique<VOK_Obstruction_Path_Finder>(this);
    // A count of 0 switches ignoring off despite the true passed here, which also clears the list
    // of the previous call.
    path_finder_->set_ignore_objects(true, ignore, ignore_count, mask);
    return path_finder_->search(from.x, from.y, radius, to.x, to.y, target_id, range, mask, list, reuse,
                                player_number, blockers, blocker_count, 0);
}
