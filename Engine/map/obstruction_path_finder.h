#pragma once
// Short routes in continuous coordinates around the obstacles near a unit, for distances up to about
// ten tiles: first a straight route, then a route with one detour point around the single outline in
// the way. Every obstruction grid owns one; it tests everything through its grid's queries (tile
// marks of impassable terrain, outline collection, the blocking test, ignore list and margin), and
// every search ends with the grid's tile marks cleared and its margin off.
// Results of search: 0 already within range (list untouched), 1 a complete route in the list, 2 a
// partial route, 3 no route (list empty), 4 bad input. One thread; not reentrant.
#include <cstddef>
#include <cstdint>
#include <vector>

class VOK_Obstruction_Grid;
class VOK_Waypoint_List;
struct VOK_Obstruction_Shape;

class VOK_Obstruction_Path_Finder {
  public:
    static constexpr int32_t result_in_range = 0, result_complete = 1, result_partial = 2, result_none = 3,
                             result_bad_input = 4;
    static constexpr int32_t shape_room = 256;

    explicit VOK_Obstruction_Path_Finder(VOK_Obstruction_Grid* grid);
    VOK_Obstruction_Path_Finder(const VOK_Obstruction_Path_Finder&) = delete;
    VOK_Obstruction_Path_Finder& operator=(const VOK_Obstruction_Path_Finder&) = delete;

    // The ids whose outlines (and, for one-tile objects centred on their tile, whose tiles of terrain
    // outside the mask) the search ignores; cleared unless enabled with ids.
    void set_ignore_objects(bool enable, const int32_t* ids, int32_t count, int32_t terrain_mask);
    // The next search collects its obstacles again.
    void invalidate_area() { area_[0] = area_[1] = area_[2] = area_[3] = -1; }
    // Mode 0: the direct route and then the obstacle search; mode 1: the direct route only.
    int32_t search(float from_x, float from_y, float radius, float to_x, float to_y, int32_t target_id,
                   float range, int32_t terrain_mask, VOK_Waypoint_List* list, uint8_t reuse,
                   int32_t player_number, const int32_t* blockers, int32_t blocker_count, int32_t mode);

    const std::vector<int32_t>& ignore_ids() const { return ignore_; }

    // A convex polygon of obstacles grown by the radius, with the rectangles it was built from.
    struct Rect {
        float min_x, min_y, max_x, max_y;
        int32_t id;
    };
    struct Polygon {
        std::vector<float> points; // x, y pairs in hull order
        float box[4] = {};         // min x, min y, max x, max y
        std::vector<Rect> rects;
        int32_t count() const { return static_cast<int32_t>(points.size() / 2); }
        bool contains(float x, float y) const;
    };
    // Wraps the hull anew around the polygon's points and the new ones (near-duplicates dropped).
    static void add_hull_points(Polygon& p, const float* xy, int32_t count);
    int32_t polygon_count() const { return static_cast<int32_t>(polygons_.size()); }
    const Polygon& polygon(int32_t i) const { return polygons_[static_cast<size_t>(i)]; }

  private:
    struct Node {
        float x, y;
        int32_t parent;
        float g, h;
        int32_t poly, vertex;
        bool open;
    };
    void collect_obstacles(float radius);
    void merge_rect(const Rect& r);
    int32_t add_node(float x, float y, int32_t parent, int32_t poly, int32_t vertex, bool open, float ex,
                     float ey);
    bool straight_free(float x0, float y0, float x1, float y1);
    // Routes out of polygon pi from node start along the axes (at most four, each ending 0.001 outside
    // the hull); their end nodes, none when the start cannot get out.
    std::vector<int32_t> escape_routes(int32_t pi, int32_t start, float radius);
    void write_route(int32_t node, VOK_Waypoint_List* list);
    int32_t polygon_search(float sx, float sy, float radius, float ex, float ey, int32_t target_id,
                           float range, VOK_Waypoint_List* list, bool reuse);

    // The outlines the segment crosses (impassable tiles marked first); their count.
    int32_t crossed(float x0, float y0, float x1, float y1);
    bool only_target(int32_t count, int32_t target_id) const;
    bool direct_route(float sx, float sy, float ex, float ey, float radius, int32_t target_id,
                      VOK_Waypoint_List* list);
    void finish();

    VOK_Obstruction_Grid* grid_;
    std::vector<int32_t> ignore_;
    bool ignore_active_ = false;
    int32_t area_[4] = {-1, -1, -1, -1};
    float bounds_[4] = {};
    std::vector<VOK_Obstruction_Shape*> shapes_;
    std::vector<Polygon> polygons_;
    std::vector<Node> nodes_;
    std::vector<int32_t> open_; // node indices by f, lowest first
    int32_t last_closed_ = -1;
    // per search
    int32_t mask_ = 0;
    int32_t player_ = 0;
    const int32_t* blockers_ = nullptr;
    int32_t blocker_count_ = 0;
};
