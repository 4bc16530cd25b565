#pragma once
// A path: an ordered, growable array of points that a unit walks from the first to the last. Only
// what the tile search writes and its callers read is here so far.
#include <cstdint>
#include <vector>

// A path point: map x, height, map y in tile units.
struct XYZPoint {
    float x = 0.0f;
    float z = 0.0f; // height
    float y = 0.0f;
};

class VOK_Waypoint_List {
  public:
    // Shared lists get ids from 1 upward; private lists carry -1.
    explicit VOK_Waypoint_List(int32_t id = -1) : id_(id) {}

    // Frees the points.
    void clear() { points_.clear(); }
    // The point at index; (0, 0, 0) outside 0 .. count - 1.
    XYZPoint get_point(int32_t index) const {
        return index >= 0 && index < point_count() ? points_[index] : XYZPoint{};
    }
    // Stores the point in front of the others; 1.
    int insert_front(const XYZPoint& p) {
        points_.insert(points_.begin(), p);
        return 1;
    }
    // Appends the point; 1.
    int add_point(const XYZPoint& p) {
        points_.push_back(p);
        return 1;
    }
    int32_t point_count() const { return static_cast<int32_t>(points_.size()); }
    int32_t id() const { return id_; }
    // World time (ms) at which the world made a shared path.
    uint32_t creation_time = 0;

  private:
    int32_t id_;
    std::vector<XYZPoint> points_;
};
