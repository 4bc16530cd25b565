/*
 * Holds a path's points and object ids in arrays it grows itself, steps through the points by the
 * flag bits, measures the path and reads and writes its saved record. New points go through
 * make_room and grow, and load adds its points the same way. length_ is a stored value that adding
 * or removing points leaves as it was, so compute_length has to run after such edits.
 */
#include "Engine/map/waypoint_list.h"

#include "Engine/data/data_io.h"

#include <cmath>
#include <new>

namespace {

float distance3(const XYZPoint& a, const XYZPoint& b) {
    const float dx = b.x - a.x, dz = b.z - a.z, dy = b.y - a.y;
    return std::sqrt(dx * dx + dz * dz + dy * dy);
}

} // namespace

void VOK_Waypoint_List::clear() {
    points_.reset();
    objects_.reset();
    count_ = 0;
    capacity_ = 0;
    object_count_ = 0;
    reference_count = 0;
}

// The new array is filled before it replaces points_, so a failed allocation loses nothing.
int VOK_Waypoint_List::grow(int32_t new_capacity) {
    if (new_capacity <= 0 || new_capacity <= capacity_) return 0;
    std::unique_ptr<XYZPoint[]> fresh(new (std::nothrow) XYZPoint[static_cast<size_t>(new_capacity)]);
    if (!fresh) return 0;
    for (int32_t i = 0; i < count_; ++i)
        fresh[i] = points_[i];
    points_ = std::move(fresh);
    capacity_ = new_capacity;
    return 1;
}

// Has to succeed before a point is stored. With the default growth_step the capacity goes 4, 8,
// 16.
int VOK_Waypoint_List::make_room() {
    if (count_ < capacity_) return 1;
    if (capacity_ == 0) return grow(growth_step > 0 ? growth_step : 4);
    // Doubling past int32 would overflow: such a list is refused long before (max_saved_points).
    if (capacity_ > (1 << 29)) return 0;
    return grow(capacity_ * 2);
}

// p must lie outside this list's own array: growing frees that array and the shift overwrites it
// before p is read.
int VOK_Waypoint_List::insert_front(const XYZPoint& p) {
    if (!make_room()) return 0;
    for (int32_t i = count_; i > 0; --i)
        points_[i] = points_[i - 1];
    points_[0] = p;
    ++count_;
    return 1;
}

int VOK_Waypoint_List::add_point(const XYZPoint& p) {
    if (!make_room()) return 0;
    points_[count_++] = p;
    return 1;
}

int VOK_Waypoint_List::remove_point(int32_t index) {
    if (index < 0 || index >= count_) return 0;
    for (int32_t i = index; i + 1 < count_; ++i)
        points_[i] = points_[i + 1];
    --count_;
    return 1;
}

void VOK_Waypoint_List::compute_length() {
    float sum = 0.0f;
    for (int32_t i = 0; i + 1 < count_; ++i)
        sum += distance3(points_[i], points_[i + 1]);
    length_ = sum;
}

// The one-way bit is tested first, so it wins over back-and-forth when both are set. With 3 points
// and flags 7, index 2 drops the forward bit and answers 1; index 0 then sets it again and answers
// 1.
int32_t VOK_Waypoint_List::next_index(int32_t index) {
    const int32_t n = count_;
    int32_t next;
    if (!(flags & flag_continues)) return -1;
    if (flags & flag_one_way) {
        next = index + 1 < n ? index + 1 : -1;
    } else if (flags & flag_back_and_forth) {
        if (flags & flag_forward) {
            if (index + 1 < n) {
                next = index + 1;
            } else {
                flags &= ~flag_forward;
                next = n - 2;
            }
        } else if (index - 1 >= 0) {
            next = index - 1;
        } else {
            flags |= flag_forward;
            next = 1;
        }
    } else {
        next = index + 1 < n ? index + 1 : 0;
    }
    // A turn on a list too short to turn on (or an index from elsewhere) has no point to give.
    return next >= 0 && next < n ? next : -1;
}

// The cross product of a segment and the vector from a to p, divided by the segment's length,
// gives the distance from the line. For (0, 0) to (2, 0) and p (10, 3) at height 0 that is 6 / 2 =
// 3.
float VOK_Waypoint_List::distance_to(XYZPoint p) const {
    float best = 3.4028235e38f;
    for (int32_t i = 0; i + 1 < count_; ++i) {
        const XYZPoint& a = points_[i];
        const XYZPoint& b = points_[i + 1];
        const float ux = b.x - a.x, uz = b.z - a.z, uy = b.y - a.y;
        const float vx = p.x - a.x, vz = p.z - a.z, vy = p.y - a.y;
        const float cx = uz * vy - uy * vz;
        const float cz = uy * vx - ux * vy;
        const float cy = ux * vz - uz * vx;
        const float seg = std::sqrt(ux * ux + uz * uz + uy * uy);
        if (seg == 0.0f) continue; // two equal points make no line
        const float d = std::sqrt(cx * cx + cz * cz + cy * cy) / seg;
        if (d < best) best = d;
    }
    return best;
}

int VOK_Waypoint_List::has_object(int32_t object_id) const {
    for (int32_t i = 0; i < object_count_; ++i)
        if (objects_[i] == object_id) return 1;
    return 0;
}

int VOK_Waypoint_List::set_objects(const int32_t* ids, int32_t count) {
    if (!ids || count <= 0) return 0;
    // Copy before the old array goes: ids may point into it.
    std::unique_ptr<int32_t[]> fresh(new (std::nothrow) int32_t[static_cast<size_t>(count)]);
    if (!fresh) {
        objects_.reset();
        object_count_ = 0;
        return 0;
    }
    for (int32_t i = 0; i < count; ++i)
        fresh[i] = ids[i];
    objects_ = std::move(fresh);
    object_count_ = count;
    return 1;
}

// Points are appended before the length is settled, so compute_length covers the destination's
// earlier points too. Copying a list onto itself would make the loop chase its own growing count_.
void VOK_Waypoint_List::copy_to(VOK_Waypoint_List* destination) const {
    if (!destination || destination == this) return;
    for (int32_t i = 0; i < count_; ++i)
        destination->add_point(points_[i]);
    if (length_ > 1e-7f)
        destination->length_ = length_;
    else
        destination->compute_length();
    destination->creation_time = creation_time;
    destination->flags = flags;
    if (object_count_ > 0) destination->set_objects(objects_.get(), object_count_);
}

void VOK_Waypoint_List::save(int descriptor) const {
    VOK_Stream_Out out(descriptor);
    save(out);
}

int VOK_Waypoint_List::load(int descriptor) {
    VOK_Stream_In in(descriptor);
    return load(in);
}

// load reads in this same order, height between x and y. A record takes 28 + 12 * points + 4 * ids
// bytes: 64 for two points and three ids.
void VOK_Waypoint_List::save(VOK_Data_Out& out) const {
    out.i32(id_);
    out.i32(count_);
    for (int32_t i = 0; i < count_; ++i) {
        out.f32(points_[i].x);
        out.f32(points_[i].z);
        out.f32(points_[i].y);
    }
    out.f32(length_);
    out.u32(creation_time);
    out.u32(flags);
    out.i32(reference_count);
    out.i32(object_count_);
    for (int32_t i = 0; i < object_count_; ++i)
        out.i32(objects_[i]);
}

// Expects a new or cleared list, since points are appended to those already there.
int VOK_Waypoint_List::load(VOK_Data_In& in) {
    id_ = in.i32();
    const int32_t n = in.i32();
    if (in.failed() || n < 0 || n > max_saved_points || !in.can_hold(n, 12)) return 0;
    for (int32_t i = 0; i < n; ++i) {
        XYZPoint p;
        p.x = in.f32();
        p.z = in.f32();
        p.y = in.f32();
        if (in.failed() || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return 0;
        if (!add_point(p)) return 0;
    }
    length_ = in.f32();
    creation_time = in.u32();
    flags = in.u32();
    reference_count = in.i32();
    const int32_t m = in.i32();
    if (in.failed() || !std::isfinite(length_) || m < 0 || m > max_saved_object_ids || !in.can_hold(m, 4)) return 0;
    if (m == 0) return 1;
    // Ids are read into an array of their own and handed over only after the last read succeeded,
    // so objects_ and object_count_ change together.
    std::unique_ptr<int32_t[]> ids(new (std::nothrow) int32_t[static_cast<size_t>(m)]);
    if (!ids) return 0;
    for (int32_t i = 0; i < m; ++i)
        ids[i] = in.i32();
    if (in.failed()) return 0;
    objects_ = std::move(ids);
    object_count_ = m;
    return 1;
}
