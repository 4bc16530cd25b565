#pragma once
// The split of a group order's units into subgroups that move as formations and loose units that take
// their orders one by one; the computer player's clustering of an id list; attack places in a ring
// round a target object or an enemy formation; and an estimate of how long two unit lists need to
// defeat each other.
//
// A group holds at most 40 loose units and 40 subgroups of at most 40 ids; every limit is silent (a
// unit or subgroup beyond it is left out). The group is rebuilt for every order and read at once; the
// one who gives the orders owns it (one per world, so that two worlds never share one).
#include "Engine/foundation/vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class VOK_Formation;
class VOK_Game_World;
class VOK_Static_Object;
class VOK_Player;
class VOK_Moving_Object;
class VOK_Waypoint_List;
struct VOK_Matrix3;

// A place a unit attacks from: a point of the ring and its offset from the target (40 bytes saved).
struct VOK_Attack_Place {
    int32_t unit_id = -1;
    int32_t target_id = -1;
    int32_t reserved = -1;
    VOK_Vector3 place;
    VOK_Vector3 offset;
    int32_t reserved_2 = 0;
};

struct VOK_Attack_Place_List {
    std::vector<VOK_Attack_Place> places;
    int32_t capacity = 0; // 5 at the first need, then doubled
    void clear() { places.clear(); }
    void add(const VOK_Attack_Place& p);
};

class VOK_Unit_Group {
  public:
    static constexpr int max_units = 40, max_subgroups = 40, max_ring = 512;

    explicit VOK_Unit_Group(VOK_Game_World* world) : world_(world) {}

    // reading the split
    int32_t get_unit(int i) const { return i >= 0 && i < loose_count ? loose[i] : -1; }
    int32_t get_subgroup_size(int i) const { return i >= 0 && i < subgroup_count ? subgroup_sizes[i] : 0; }
    const int32_t* get_subgroup(int i) const { return i >= 0 && i < subgroup_count ? subgroups[i] : nullptr; }

    // The split of a group order: units of one formation stay together, loose classes (and, for an
    // order that is no move, units already near the goal) go alone, the rest cluster by nearness. The
    // player is the owner of the first listed unit that exists.
    void build(const int32_t* ids, int count, const VOK_Static_Object* target, float x, float y,
               int move_flag);
    // The computer player's split: clusters within the radius in one zone until the wanted number of
    // units is grouped; filter (when the flag is 1) picks the candidates.
    void build_clusters(const int32_t* ids, int count, int wanted, float radius, int filter_flag,
                        bool (*filter)(const VOK_Static_Object*, void*), void* filter_data);

    // Points round the rectangle [lo, hi] (map x, map y) into ring, spacing apart and margin outside;
    // with a unit, only points where it can stand (ignoring the ids). The count.
    int make_ring(const float lo[2], const float hi[2], float spacing, float margin, VOK_Moving_Object* unit,
                  const int32_t* ignore, int ignore_count, const VOK_Matrix3* transform,
                  const VOK_Vector3& offset);
    void place_around_object(VOK_Formation& f, const int32_t* ids, int count, const VOK_Static_Object* target,
                             VOK_Attack_Place_List& places, const VOK_Waypoint_List* path, float margin);
    void place_around_formation(VOK_Formation& f, const VOK_Formation& enemy, VOK_Attack_Place_List& places,
                                const VOK_Waypoint_List* path, float margin);
    // Seconds A needs to defeat B and B to defeat A; 3.4028235e38 for an empty list or no damage.
    void estimate_fight(const int32_t* a, int count_a, const int32_t* b, int count_b, float* a_needs,
                        float* b_needs) const;

    static bool is_loose_class(int object_class);

    int32_t player = -1;
    int32_t loose_count = 0;
    int32_t loose[max_units] = {};
    int32_t subgroup_count = 0;
    int32_t subgroup_sizes[max_subgroups] = {};
    int32_t subgroups[max_subgroups][max_units] = {};
    int32_t touched_count = 0;
    int32_t touched[max_subgroups] = {};
    std::vector<VOK_Vector3> ring;

  private:
    void reset();
    // Resets the group for the first n of the ids (n at most max_units) and takes the player of the first
    // unit that still exists: a gone first unit does not drop the order. That player, or none.
    const VOK_Player* begin_build(const int32_t* ids, int count, int& n);
    void add_loose(int32_t id);
    void add_subgroup(const std::vector<int32_t>& ids);
    // Takes work[first] and every other id still in work that belongs with it out of work: two or more
    // make a subgroup, one alone is loose.
    template <class Belongs>
    void take_together(std::vector<int32_t>& work, std::size_t first, Belongs belongs);
    void place_round(VOK_Formation& f, const int32_t* ids, int count, int32_t target_id,
                     const VOK_Vector3& centre, const VOK_Vector3& reference, VOK_Attack_Place_List& places);
    VOK_Static_Object* object(int32_t id) const;
    VOK_Game_World* world_;
};
