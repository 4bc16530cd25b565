#pragma once
// The containers of world objects.
// - VOK_Object_List: a player's growable list (updated, resting or copies). It owns its objects,
//   runs their updates, saves and loads them, and keeps each object's list_slot equal to the index
//   of its entry, so removal needs no search when the slot is known.
// - VOK_Object_Node_List: a linked list that owns its objects; the world's pools of reusable
//   temporary objects are node lists (last in, first out).
// - VOK_Object_Array: a small array with removal by swapping (an object's contents); not owning.
//
// Loading refuses (returns 0) a negative or absurd capacity, an unknown type code, or any object whose
// record is refused; objects already loaded stay in their owners' lists. A step below 1 grows by 1, one
// above 2^20 (a damaged record) by 2^20.
#include <cstddef>
#include <cstdint>
#include <vector>

class VOK_Static_Object;
class VOK_Game_World;
class VOK_World_Services;
class VOK_Data_In;
class VOK_Data_Out;

// The engine's load-by-type factory: makes the object of a type code and reads its record; none for a
// code without a class (its record is not read) or a refused record.
VOK_Static_Object* vok_load_object_by_type(int type_code, VOK_Data_In& in, VOK_Game_World* world);

class VOK_Object_List {
  public:
    VOK_Object_List(int32_t capacity, int32_t step);
    virtual ~VOK_Object_List();
    VOK_Object_List(const VOK_Object_List&) = delete;
    VOK_Object_List& operator=(const VOK_Object_List&) = delete;

    // membership
    // Appends; returns the new entry's index (the object's list_slot).
    int32_t add(VOK_Static_Object* object);
    // Removes by swapping the last entry in; slot -1 searches. Nothing while deleting.
    void remove(VOK_Static_Object* object, int32_t slot = -1);
    // Deletes every object, keeping the array.
    void clear();
    int32_t count() const { return static_cast<int32_t>(entries.size()); }
    VOK_Static_Object* get(int32_t index) const {
        return index >= 0 && index < count() ? entries[static_cast<size_t>(index)] : nullptr;
    }

    // per tick
    // Runs every object's update; finished ones go to remove_from_game and the entry is visited
    // again. Polls the pointer through the world's services after every 91 objects (none without).
    void update(VOK_World_Services* services = nullptr);
    void relink_all();

    // save and load
    void save(VOK_Data_Out& out) const;
    // 1 on success, 0 for a refused list.
    int load(VOK_Data_In& in, VOK_Game_World* world);
    // Makes and reads the object of a type code; none for an unknown code or a refused record.
    virtual VOK_Static_Object* load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world);

    // searches
    VOK_Static_Object* find_by_id(int32_t id) const;
    VOK_Static_Object* find_nearest_of_type(int master_id, float x, float y, int state_flag, int state,
                                            VOK_Static_Object* reference, int32_t excluded_id) const;
    VOK_Static_Object* find_nearest_of_class(int object_class, float x, float y, int state_flag, int state,
                                             VOK_Static_Object* reference) const;
    // The nearest object of master id a or b (with state_flag, in that state, or from state to
    // state_last when that is higher) to (x, y); x and y both -1 give the first match. With a unit,
    // only objects in the unit's zone at (x, y) that its tile search reaches (complete path, or start
    // or goal off the map); no search when the unit has no passability map.
    VOK_Static_Object* find_nearest_reachable(int master_a, int master_b, float x, float y, int state_flag,
                                              int state, VOK_Static_Object* unit, int state_last = -1) const;
    // Writes the matches to out (when given) in list order; returns their count. Filters below 0 are
    // off; the class filter counts only without a master id, the group only without either; x0 >= 0
    // bounds the tile (the container's for an object inside one); owner_area also asks
    // is_in_owner_area (1).
    int find_objects(int master_id, int object_class, int state, int x0, int y0, int x1, int y1, int group,
                     std::vector<VOK_Static_Object*>* out, int owner_area) const;

    std::vector<VOK_Static_Object*> entries;
    int32_t capacity = 0;
    int32_t step = 1;
    uint8_t deleting = 0;
};

// One link of a node list: the object, its neighbours and a spare word for callers.
struct VOK_Object_Node {
    VOK_Static_Object* object = nullptr;
    VOK_Object_Node* next = nullptr;
    VOK_Object_Node* previous = nullptr;
    int32_t spare = 0;
};

class VOK_Object_Node_List {
  public:
    VOK_Object_Node_List() = default;
    virtual ~VOK_Object_Node_List() { clear_deleting(); }
    VOK_Object_Node_List(const VOK_Object_Node_List&) = delete;
    VOK_Object_Node_List& operator=(const VOK_Object_Node_List&) = delete;

    // A new node at the front; none when no node can be allocated.
    VOK_Object_Node* add(VOK_Static_Object* object);
    // Unlinks and frees the object's node (found from the head when none is given); nothing when the
    // object is not in the list. Removing the node at the cursor moves the cursor to the next node.
    void remove(VOK_Static_Object* object, VOK_Object_Node* node = nullptr);
    // Takes the front object out (none when empty).
    VOK_Static_Object* take_front();
    VOK_Static_Object* find_by_id(int32_t id) const;
    // Deletes every object and frees every node.
    void clear_deleting();
    // Frees every node and leaves the objects alone.
    void clear_nodes();
    int32_t count() const { return count_; }
    VOK_Object_Node* first() const { return head; }
    // Makes and reads the object of a type code, as the array list's factory does.
    virtual VOK_Static_Object* load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world);

    // A walking position for callers.
    VOK_Object_Node* cursor = nullptr;

  private:
    void unlink(VOK_Object_Node* node);

    VOK_Object_Node* head = nullptr;
    int32_t count_ = 0;
};

class VOK_Object_Array {
  public:
    VOK_Object_Array(int32_t capacity, int32_t step);

    void add(VOK_Static_Object* object);
    // The last entry takes the removed one's place; nothing when absent.
    void remove(VOK_Static_Object* object);
    int32_t count() const { return static_cast<int32_t>(entries.size()); }
    bool contains(const VOK_Static_Object* object) const;
    // The entries matching the filters of VOK_Object_List::find_objects (each at its own tile, no
    // owner-area test), written to out when given, in array order; returns their count.
    int collect_matching(int master_id, int object_class, int state, int x0, int y0, int x1, int y1,
                         int group, std::vector<VOK_Static_Object*>* out) const;

    std::vector<VOK_Static_Object*> entries;
    int32_t step = 8;
};
