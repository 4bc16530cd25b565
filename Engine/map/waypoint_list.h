#pragma once
// A path: an ordered, growable array of points that a unit walks from the first to the last, with its
// length, the rule that picks the point after the last one, the world time it was made at and the ids
// of the objects it was planned with. Every path finder writes its result into one. Shared lists live
// in the world's path ring (ids from 1, reference counted by move nodes); private lists carry id -1.
// Points are tile units. Failed allocations are results (0), never exceptions: the list is then left
// as it was.
#include <cstdint>
#include <memory>

class VOK_Data_In;
class VOK_Data_Out;

// A path point: map x, height, map y in tile units (stored in that order).
struct XYZPoint {
    float x = 0.0f;
    float z = 0.0f; // height
    float y = 0.0f;
};

class VOK_Waypoint_List {
  public:
    // flag bits
    static constexpr uint32_t flag_continues = 1;
    static constexpr uint32_t flag_back_and_forth = 2;
    static constexpr uint32_t flag_forward = 4;
    static constexpr uint32_t flag_one_way = 32;
    // Saved records of more points or object ids than this are refused: no finder writes such paths.
    static constexpr int32_t max_saved_points = 1 << 17;
    static constexpr int32_t max_saved_object_ids = 4096;

    // A new list: flags 6, no points, length 0, no references, no object ids.
    explicit VOK_Waypoint_List(int32_t id = -1) : id_(id) {}
    VOK_Waypoint_List(const VOK_Waypoint_List&) = delete;
    VOK_Waypoint_List& operator=(const VOK_Waypoint_List&) = delete;

    // points
    // Frees the points and the object ids; counts and the reference count become 0.
    void clear();
    // The point at index; (0, 0, 0) outside 0 .. count - 1.
    XYZPoint get_point(int32_t index) const {
        return index >= 0 && index < count_ ? points_[index] : XYZPoint{};
    }
    XYZPoint* get_point(XYZPoint* out, int32_t index) const {
        *out = get_point(index);
        return out;
    }
    // Both 1, or 0 when memory runs out (list unchanged).
    int insert_front(const XYZPoint& p);
    int add_point(const XYZPoint& p);
    // 0 for an index outside 0 .. count - 1.
    int remove_point(int32_t index);
    // 0 when the capacity is not above the current one (or not above 0) or memory runs out.
    int grow(int32_t new_capacity);

    // geometry
    // Sum of the three-dimensional distances between consecutive points; 0 for fewer than two.
    void compute_length();
    // The point after index by the flags, or -1 (a back-and-forth list turns round and changes its own
    // forward bit). An answer is always an index of the list or -1.
    int32_t next_index(int32_t index);
    // Smallest distance of p from the infinite lines through consecutive points; 3.4028235e38 for fewer
    // than two points.
    float distance_to(XYZPoint p) const;

    // object ids
    int has_object(int32_t object_id) const;
    // 0 for no ids (list unchanged); 0 with no ids left when the allocation fails.
    int set_objects(const int32_t* ids, int32_t count);

    // Appends the points to the destination and hands over length (when above 1e-7, else the
    // destination computes its own), creation time, flags and object ids. A null destination: nothing.
    void copy_to(VOK_Waypoint_List* destination) const;

    // The saved record through a data input or output, or through the open save stream. load refuses
    // (0) a record whose counts are negative, above the maximums or more than the input can hold,
    // points or a length that are not finite, a read error or a failed allocation; what was read stays.
    void save(VOK_Data_Out& out) const;
    int load(VOK_Data_In& in);
    void save(int descriptor) const;
    int load(int descriptor);

    // read access
    int32_t id() const { return id_; }
    void set_id(int32_t id) { id_ = id; }
    int32_t point_count() const { return count_; }
    // The points in order (point_count of them); null before the first point.
    const XYZPoint* point_data() const { return points_.get(); }
    int32_t capacity() const { return capacity_; }
    float length() const { return length_; }
    int32_t object_count() const { return object_count_; }
    const int32_t* objects() const { return objects_.get(); }

    // World time (ms) at which the path was made or last filled by a path finder.
    uint32_t creation_time = 0;
    uint32_t flags = flag_back_and_forth | flag_forward;
    int32_t growth_step = 4;
    // Move nodes holding the list.
    int32_t reference_count = 0;

  private:
    int make_room();

    int32_t id_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<XYZPoint[]> points_;
    float length_ = 0.0f;
    int32_t object_count_ = 0;
    std::unique_ptr<int32_t[]> objects_;
};
