#pragma once
// The timed events of a scenario: each fires once when the world time passes its time and creates an
// object for a player, moves an object or kills one. The scenario owns the list, saves it in its
// record and runs it once per world update.
//
// Stream form: 16-bit count, 16-bit reserved, float last run time, then 30 bytes per event. A count
// the input cannot hold refuses the list (failed input).
#include <cstdint>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;
class VOK_Static_Object;

struct VOK_Scenario_Event {
    float time = 0.0f; // seconds
    uint8_t type = 0;  // 0 none, 1 create, 2 move, 3 none, 4 kill
    int16_t type_index = 0;
    uint8_t player = 0;
    float x = 0, y = 0, z = 0;
    int16_t reserved = 0;
    VOK_Static_Object* first = nullptr;
    int16_t first_id = -1;
    VOK_Static_Object* second = nullptr;
    int16_t second_id = -1;
};

class VOK_Scenario_Event_List {
  public:
    explicit VOK_Scenario_Event_List(VOK_Game_World* world);
    virtual ~VOK_Scenario_Event_List() = default;

    // Replaces the list with the stream's; false (list emptied) when the input was refused.
    bool load(VOK_Data_In& in, VOK_Game_World* world);
    void save(VOK_Data_Out& out) const;
    // Fires the events whose time has come since the last run.
    void run();

    VOK_Game_World* world = nullptr;
    std::vector<VOK_Scenario_Event> events; // file order, expected ascending by time
    int16_t reserved = 0;
    float last_run_time = -1.0f;
};
