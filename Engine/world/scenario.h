#pragma once
// The scenario of a game as far as the world update needs it: its timed events and its end flag
// (when set, the game ends once one side is left). The scenario record's issue completes it.
#include "Engine/world/scenario_event_list.h"

class VOK_Scenario {
  public:
    explicit VOK_Scenario(VOK_Game_World* world) : events(world) {}
    virtual ~VOK_Scenario() = default;
    void run_events() { events.run(); }
    int get_flag() const { return end_flag; }

    VOK_Scenario_Event_List events;
    int end_flag = 0;
};
