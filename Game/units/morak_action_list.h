#pragma once
// The game's action list: the engine's stack of actions that also makes the game's own action types
// (101 to 149) from saved games and from tasks, and runs a building's extra lists whole.
//
// Types made here (task type = action type): 101 build, 102 train, 103 research, 104 convert,
// 105 heal, 106 repair, 107 artifact, 108 proximity marker, 110 gather, 111 trade, 120 monument,
// 121 field cycle, 123 housing, 124 transform, 125 deploy, 131 expedition, 132 absorb, 133 strike
// through, 134 enter and change, 135 capture and carry, 136 plant, 149 herd and harvest; tasks of
// type 3 make enter actions and 12 unloads. 102, 103, 124, 133 and 134 are made by their owners,
// never for a task. Every other type goes to the engine's factories.
#include "Engine/behaviour/action.h"

#include <cstdint>
#include <memory>

// A game-layer action whose own behaviour is not in place yet: it keeps its type and the base
// record, and acts as the engine's base action does.
class MORAK_Action : public VOK_Action {
  public:
    MORAK_Action(VOK_Static_Object* unit, int16_t action_type, VOK_Task* task, VOK_Static_Object* target,
                 float to_x, float to_y, float to_z);
    MORAK_Action(VOK_Data_In& in, VOK_Static_Object* unit, int16_t action_type);
};

class MORAK_Action_List : public VOK_Action_List {
  public:
    explicit MORAK_Action_List(VOK_Static_Object* unit) : VOK_Action_List(unit) {}

    std::unique_ptr<VOK_Action> make_action_by_type(VOK_Data_In& in, int16_t action_type) override;
    std::unique_ptr<VOK_Action> make_action_for_task(VOK_Task* task, VOK_Static_Object* target, float x,
                                                     float y, float z, int flag) override;

    // Runs every action's update in chain order, head first; an action answering 1 or 3 is removed
    // at once and the walk goes on with the next. Actions that change the list while they run are
    // safe: each runs at most once, and only while the list still holds it. Returns the count left.
    int update_all();

    // Whether the type is one of the game's own action types.
    static bool is_game_type(int type);
    // Whether a task of the type makes an action here (the game's types but those made by owners).
    static bool makes_for_task(int type);
};
