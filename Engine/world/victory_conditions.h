#pragma once
// A player's victory conditions and point entries. Conditions are grouped: completing every
// condition of one group (met or void, at least one met) wins; when every group has a failed
// condition the list has failed. Point entries turn attribute values into points by rules and keep
// a points total. The player's per-tick update calls update(); the game layer adds its own condition
// type (research) by overriding update_condition.
//
// Saved form (save / load): version float 2.0 (read only when the caller says it is there), the
// conditions in list order with objects by id, then the points total and the entries. Loading
// appends conditions in file order and puts entries at the head, so they come back reversed. Counts
// the input cannot hold refuse the load (failed input).
#include <cstdint>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Player;
class VOK_Static_Object;

struct VOK_Victory_Condition {
    uint8_t type = 0;
    int32_t object_type = -1;
    VOK_Player* player = nullptr;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t amount = 0;
    int32_t value = 0;
    VOK_Static_Object* first = nullptr;
    VOK_Static_Object* second = nullptr;
    uint8_t group = 0;
    uint8_t allied = 0;
    uint8_t state = 0; // 0 open, 1 failed, 2 met, 3 void
    uint8_t mark = 0;
};

struct VOK_Point_Entry {
    uint8_t type = 255;
    uint8_t state = 0; // 0 open, 1 lost, 2 achieved
    uint8_t id = 0;
    uint8_t category = 0;
    int32_t attribute = 0;
    int32_t second_attribute = -1;
    int32_t threshold = 0;
    int32_t worth = 0;
    int32_t points = 0;
    float value = 0.0f;
    float second_value = 0.0f;
};

class VOK_Victory_Conditions {
  public:
    explicit VOK_Victory_Conditions(VOK_Player* player);
    virtual ~VOK_Victory_Conditions() = default;
    VOK_Victory_Conditions(const VOK_Victory_Conditions&) = delete;
    VOK_Victory_Conditions& operator=(const VOK_Victory_Conditions&) = delete;

    // virtual operations
    virtual void update_point_entry(VOK_Point_Entry& entry);
    virtual void update_condition(VOK_Victory_Condition& condition);
    virtual std::string get_condition_text(const VOK_Victory_Condition& condition) const;
    virtual void save(VOK_Data_Out& out) const;

    // Reads a saved list into this (empty) one; player_map maps saved player numbers (may be null).
    // False when the input was refused; the list is then emptied.
    bool load(VOK_Data_In& in, const int32_t* player_map, bool with_version);

    // creation; each new condition goes to the head of the list
    bool add_capture(uint8_t group, VOK_Static_Object* object, uint8_t allied);
    bool add_create(uint8_t group, int32_t object_type, int32_t count, uint8_t allied);
    bool add_destroy(uint8_t group, VOK_Static_Object* object);
    bool add_destroy_count(uint8_t group, int32_t object_type, int32_t count, VOK_Player* player);
    bool add_bring_to_area(uint8_t group, VOK_Static_Object* object, float x1, float y1, float x2, float y2);
    bool add_bring_to_object(uint8_t group, VOK_Static_Object* object, VOK_Static_Object* destination);
    bool add_attribute_condition(uint8_t group, int32_t attribute, int32_t amount, uint8_t allied);
    bool add_explore(uint8_t group, int32_t percent, uint8_t allied);
    bool add_create_in_area(uint8_t group, int32_t object_type, int32_t count, float x1, float y1, float x2,
                            float y2, uint8_t allied);
    bool add_destroy_all(uint8_t group, int32_t object_type, VOK_Player* player);
    bool add_defeat_player(uint8_t group, VOK_Player* player);
    bool add_points_condition(uint8_t group, int32_t points, uint8_t allied);
    void clear_conditions() { conditions.clear(); }
    bool add_point_entry(uint8_t category, uint8_t id, int32_t attribute, int32_t threshold, int32_t worth);
    bool add_difference_entry(uint8_t category, uint8_t id, int32_t attribute, int32_t second_attribute,
                              int32_t threshold, int32_t worth);
    bool add_record_entry(uint8_t category, uint8_t id, int32_t attribute, int32_t threshold, int32_t worth);
    bool add_peak_entry(uint8_t category, uint8_t id, int32_t attribute, int32_t threshold, int32_t worth);

    // queries
    uint8_t update();
    bool is_won() const { return state == 2; }
    VOK_Victory_Condition* get_condition(int n);
    int32_t get_total_points() const { return total_points; }
    int32_t get_category_points(int category) const;
    int32_t get_entry_points(int id) const;
    float get_entry_value(int id) const;
    void remove_object_references(const VOK_Static_Object* object);

    // Conditions and entries in list order (index 0 is the head).
    std::vector<VOK_Victory_Condition> conditions;
    std::vector<VOK_Point_Entry> entries;
    VOK_Player* player = nullptr;
    uint8_t state = 0; // 0 undecided, 1 every group failed, 2 won
    int32_t total_points = 0;
    int32_t reserved_1 = 0;
    int32_t reserved_2 = -1;

  protected:
    // Allies counted for a condition with the allied flag: other players from first_player on that
    // this player and that player hold as allies, both with allied victory on.
    std::vector<VOK_Player*> counted_allies(const VOK_Victory_Condition& c, int first_player) const;
    VOK_Victory_Condition& push(uint8_t type, uint8_t group, uint8_t allied);
    bool push_entry(uint8_t type, uint8_t category, uint8_t id, int32_t attribute, int32_t threshold,
                    int32_t worth);
    void decide();
};
