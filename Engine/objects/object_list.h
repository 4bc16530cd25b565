#pragma once
// A player's list of world objects, as far as the world and the player need it before the world
// objects' issue completes it: the list owns its objects, keeps them in the order they were added
// and finds them by id. Ids are small integers handed out by the world; lookups walk the list.
#include <cstdint>
#include <vector>

class VOK_Static_Object;

class VOK_Object_List {
  public:
    VOK_Object_List(int32_t capacity, int32_t growth);
    ~VOK_Object_List();
    VOK_Object_List(const VOK_Object_List&) = delete;
    VOK_Object_List& operator=(const VOK_Object_List&) = delete;

    // Updates every object in order and deletes those that report they are finished.
    void update();
    void add(VOK_Static_Object* object);
    // Takes the object out of the list without deleting it; the hint is the index it is expected at.
    void remove(VOK_Static_Object* object, int32_t hint = -1);
    VOK_Static_Object* find_by_id(int32_t id) const;

    int32_t count() const { return static_cast<int32_t>(entries.size()); }
    std::vector<VOK_Static_Object*> entries;
    int32_t growth = 0;
};
