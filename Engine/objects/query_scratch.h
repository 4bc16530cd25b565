#pragma once
// The lists the moving level's queries fill and read within one call: one set a world, so two worlds
// stepping on two threads never write into each other's. A query hands back what it found as a view
// into these lists, good until the world's next query. The blast list and the route search counts
// live here too.
#include "Engine/map/obstruction_grid.h"

#include <cstdint>
#include <vector>

class VOK_Static_Object;

// The ids a query passes over: objects and, for a building, its linked objects.
struct VOK_Ignore_List {
    static constexpr int32_t capacity = 128;
    int32_t ids[capacity] = {};
    int32_t count = 0;

    void clear() { count = 0; }
    // The object's id, then for a building (type 80) the linked objects that exist; false for none or
    // when the list fills up (what fitted stays).
    bool add(const VOK_Static_Object* object);
};

// The outlines a query met, in the order the grid gave them.
struct VOK_Obstruction_Hits {
    VOK_Obstruction_Shape* const* shapes = nullptr;
    int32_t count = 0;

    VOK_Obstruction_Shape* operator[](int32_t i) const { return shapes[i]; }
};

struct VOK_Query_Scratch {
    static constexpr int32_t hit_capacity = 25;
    static constexpr int32_t blocker_capacity = 256;

    VOK_Ignore_List ignore;
    VOK_Obstruction_Shape* hits[hit_capacity] = {};
    int32_t hit_count = 0;
    // The crossings the grid records beside the hits.
    VOK_Crossing_Entry crossings[hit_capacity];
    int32_t crossing_count = 0;
    // The moving objects met on the way since the moving update began that moved after its path was
    // made; the outline search walks through none of them.
    int32_t blockers[blocker_capacity] = {};
    int32_t blocker_count = 0;
    // The objects a blast reaches, gathered before any is hurt; its storage is kept for the next.
    std::vector<VOK_Static_Object*> blast;
    // Route searches run, by finder: tile search, outline search, grid search (tools and benchmarks).
    int64_t searches_by_finder[3] = {};

    VOK_Obstruction_Hits found() const { return {hits, hit_count}; }
};
