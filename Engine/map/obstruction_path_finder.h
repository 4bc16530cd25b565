#pragma once
// Short routes in continuous coordinates around the obstacles near a unit, for distances up to about
// ten tiles: first a straight route, then a route with one detour point around the single outline in
// the way, then a bounded search over the vertices of convex obstacle polygons (blocked tiles and
// footprints grown by the unit's radius), with an axis search along the polygon's rectangles for a
// start or end inside one. Every obstruction grid owns one; it tests everything through its grid's
// queries (tile marks of impassable terrain, outline collection, the blocking test, ignore list and
// margin), and every search ends with the grid's tile marks cleared and its margin off.
// Results of search: 0 already within range (list untouched), 1 a complete route in the list, 2 a
// partial route, 3 no route (list empty), 4 bad input. One thread; not reentrant.
#include <cstddef>
#include <cstdint>
#include <vector>

class VOK_Obstruction_Grid;
class VOK_Waypoint_List;
struct VOK_Obstruction_Shape;
class VOK_Static_Object;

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
    // Whether the last search's obstacle search found its end inside an obstacle polygon, and whether
    // its start lay in that same polygon (so that it searched between the polygon's rectangles).
    bool goal_was_inside() const { return goal_inside_; }
    bool start_shared_goal_polygon() const { return shared_polygon_; }

    // A convex polygon of obstacles grown by the radius, with the rectangles it was built from.
    struct Rect {
        float min_x, min_y, max_x, max_y;
        int32_t id;
    };
    struct Polygon {
        std::vector<float> points; // x, y pairs in hull order
        float box[4] = {};         // min x, min y, max x, max y
        std::vector<Rect> rects;
        // Per vertex: the goal escape route that ends there, else -1; empty when no vertex has one.
        std::vector<int32_t> marks;
        int32_t mark(int32_t v) const {
            return v < static_cast<int32_t>(marks.size()) ? marks[static_cast<size_t>(v)] : -1;
        }
        int32_t count() const { return static_cast<int32_t>(points.size() / 2); }
        bool contains(float x, float y) const;
    };
    // Wraps the hull anew around the polygon's points and the new ones (near-duplicates dropped).
    static void add_hull_points(Polygon& p, const float* xy, int32_t count);
    // The working lists of one hull wrap, kept by the finder so that its searches reuse their room.
    struct Hull_Scratch {
        std::vector<float> all;
        std::vector<uint8_t> taken;
    };
    static void add_hull_points(Polygon& p, const float* xy, int32_t count, Hull_Scratch& scratch);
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
    // With edges given, each route's hull edge (the index of its first vertex) where it leaves.
    std::vector<int32_t> escape_routes(int32_t pi, int32_t start, float radius,
                                       std::vector<int32_t>* edges = nullptr);
    // The axis search inside polygon pi from node start, along the sides of its rectangles (rays that
    // meet no rectangle end on the hull). Toward the end (to_end): inside_reached with *final_node the
    // node at the goal, inside_closest with the node nearest the end when the goal was not reached,
    // inside_nothing when no node came nearer than the start. Without: up to four routes out through the
    // hull, each ending 0.001 beyond it, into *routes (with each route's hull edge in *edges when given):
    // inside_routes, inside_routes_from_rect when the start stood inside a rectangle, inside_nothing
    // when there is none. inside_stuck: the start stands inside a rectangle and no leaving direction
    // gets out of all of them.
    static constexpr int32_t inside_reached = 0, inside_closest = 1, inside_nothing = 2, inside_stuck = 3,
                             inside_routes = 4, inside_routes_from_rect = 5;
    int32_t search_inside(int32_t pi, int32_t start, float radius, bool to_end, std::vector<int32_t>* routes,
                          std::vector<int32_t>* edges, int32_t* final_node);
    // The goal test: within range of the goal object's edge, or of the end without one.
    bool goal_reached(float x, float y, float radius) const;
    // Routes from the end out of polygon pi into goal_routes_ (end first); each route's last point
    // goes into the hull after its edge's first vertex, marked with the route's index.
    void add_goal_routes(int32_t pi, float ex, float ey, float radius);
    // Takes the goal route points out of every hull again.
    void strip_goal_routes();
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
    std::vector<Polygon> spare_polygons_; // emptied polygons, kept for the room of their lists
    Hull_Scratch hull_scratch_;
    std::vector<Node> nodes_;
    std::vector<int32_t> open_;                   // node indices by f, lowest first
    std::vector<std::vector<float>> goal_routes_; // x, y pairs from the end out of its polygon
    // The axis search's open list and each node's entry direction.
    std::vector<int32_t> inside_open_, inside_value_;
    int32_t last_closed_ = -1;
    // Nodes below this index belong to an earlier pass: they keep their routes for the closest
    // node but no longer refuse new nodes, so that the grown area is searched afresh.
    size_t first_live_ = 0;
    bool goal_inside_ = false;
    bool shared_polygon_ = false;
    // per search
    const VOK_Static_Object* goal_ = nullptr;
    float end_x_ = 0.0f, end_y_ = 0.0f, range_ = 0.0f;
    int32_t mask_ = 0;
    int32_t player_ = 0;
    const int32_t* blockers_ = nullptr;
    int32_t blocker_count_ = 0;
};
