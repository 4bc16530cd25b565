/*
 * Chooses the class of each action put on a unit's list. One factory rebuilds actions from a saved
 * record, the other makes new ones from a task, and both try the enter and unload actions first,
 * then the game's own classes, then the engine's factory. The two type tests steer this choice, so
 * their numbers must agree with the cases in both factories. The walk over the finished list is
 * left to the engine's list.
 */
#include "Game/units/morak_action_list.h"

#include "Engine/behaviour/action_enter.h"
#include "Engine/behaviour/action_unload.h"
#include "Engine/data/task_list.h"
#include "Game/units/morak_artifact_action.h"
#include "Game/units/morak_build_action.h"
#include "Game/units/morak_convert_action.h"
#include "Game/units/morak_gather_action.h"
#include "Game/units/morak_herd_action.h"
#include "Game/units/morak_repair_action.h"
#include "Game/units/morak_research_action.h"
#include "Game/units/morak_small_actions.h"
#include "Game/units/morak_trade_action.h"
#include "Game/units/morak_train_action.h"
#include "Game/units/morak_transform_actions.h"


// The base is built with the point alone; the target is attached afterwards, and only if there is
// one.
MORAK_Action::MORAK_Action(VOK_Static_Object* unit_, int16_t action_type, VOK_Task* task_,
                           VOK_Static_Object* target_, float to_x, float to_y, float to_z)
    : VOK_Action(unit_, action_type, task_, to_x, to_y, to_z) {
    if (target_) set_target(target_);
}

MORAK_Action::MORAK_Action(VOK_Data_In& in, VOK_Static_Object* unit_, int16_t action_type)
    : VOK_Action(in, unit_) {
    // The base constructor reads the record but is not told the type, so it is set here. Without
    // this line the action would not carry the number it was loaded under.
    type = action_type;
}

// The numbers have gaps, such as 109, 122 and 137 to 148, so a range test would not do. A new type
// must be added here as well as to the switches: if it is missing, its tasks go to the engine even
// when a case exists below.
bool MORAK_Action_List::is_game_type(int t) {
    switch (t) {
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
    case 110:
    case 111:
    case 120:
    case 121:
    case 123:
    case 124:
    case 125:
    case 131:
    case 132:
    case 133:
    case 134:
    case 135:
    case 136:
    case 149:
        return true;
    default:
        return false;
    }
}

// Of the 22 game types, 17 pass. For example, 110 passes, while 124 is a game type but is refused,
// because its action is created directly by its owner.
bool MORAK_Action_List::makes_for_task(int t) {
    return is_game_type(t) && t != 102 && t != 103 && t != 124 && t != 133 && t != 134;
}

// Each constructor reads its own fields from the input, so the class picked must be the one that
// wrote the record; a wrong pick would shift everything read after it. The type is passed in
// separately, and the unit is the one this list belongs to.
std::unique_ptr<VOK_Action> MORAK_Action_List::make_action_by_type(VOK_Data_In& in, int16_t action_type) {
    VOK_Static_Object* u = get_unit();
    if (action_type == VOK_Action_Enter::action_type) return std::make_unique<VOK_Action_Enter>(in, u);
    if (action_type == VOK_Action_Unload::action_type) return std::make_unique<VOK_Action_Unload>(in, u);
    switch (action_type) {
    case MORAK_Action_Build::action_type:
        return std::make_unique<MORAK_Action_Build>(in, u);
    case MORAK_Action_Repair::action_type:
        return std::make_unique<MORAK_Action_Repair>(in, u, 1);
    case MORAK_Action_Convert::action_type:
        return std::make_unique<MORAK_Action_Convert>(in, u);
    case MORAK_Action_Heal::action_type:
        return std::make_unique<MORAK_Action_Heal>(in, u);
    case MORAK_Action_Artifact::action_type:
        return std::make_unique<MORAK_Action_Artifact>(in, u);
    case MORAK_Action_Proximity_Marker::action_type:
        return std::make_unique<MORAK_Action_Proximity_Marker>(in, u);
    case MORAK_Action_Field_Cycle::action_type:
        return std::make_unique<MORAK_Action_Field_Cycle>(in, u);
    case MORAK_Action_Housing::action_type:
        return std::make_unique<MORAK_Action_Housing>(in, u);
    case MORAK_Action_Strike_Through::action_type:
        return std::make_unique<MORAK_Action_Strike_Through>(in, u);
    case MORAK_Action_Capture_Carry::action_type:
        return std::make_unique<MORAK_Action_Capture_Carry>(in, u);
    case MORAK_Action_Transform::action_type:
        return std::make_unique<MORAK_Action_Transform>(in, u);
    case MORAK_Action_Research::action_type:
        return std::make_unique<MORAK_Action_Research>(in, u);
    case MORAK_Action_Train::action_type:
        return std::make_unique<MORAK_Action_Train>(in, u);
    case MORAK_Action_Deploy::action_type:
        return std::make_unique<MORAK_Action_Deploy>(in, u);
    case MORAK_Action_Absorb::action_type:
        return std::make_unique<MORAK_Action_Absorb>(in, u);
    case MORAK_Action_Plant::action_type:
        return std::make_unique<MORAK_Action_Plant>(in, u);
    case MORAK_Action_Enter_Change::action_type:
        return std::make_unique<MORAK_Action_Enter_Change>(in, u);
    case MORAK_Action_Monument::action_type:
        return std::make_unique<MORAK_Action_Monument>(in, u);
    case MORAK_Action_Expedition::action_type:
        return std::make_unique<MORAK_Action_Expedition>(in, u);
    case MORAK_Action_Gather::action_type:
        return std::make_unique<MORAK_Action_Gather>(in, u);
    case MORAK_Action_Trade::action_type:
        return std::make_unique<MORAK_Action_Trade>(in, u);
    case MORAK_Action_Herd_Harvest::action_type:
        return std::make_unique<MORAK_Action_Herd_Harvest>(in, u);
    default:
        break;
    }
    // A game type without a case above loads as a plain action that keeps its number. This comes
    // before the engine's factory, which does not know the game's types.
    if (is_game_type(action_type)) return std::make_unique<MORAK_Action>(in, u, action_type);
    // Other numbers are the engine's to decide. A type that it does not make either, such as 109,
    // yields null, so callers must check the result.
    return VOK_Action_List::make_action_by_type(in, action_type);
}

// The task's type doubles as the action's type. Where a class accepts both a target and a point,
// the target wins and the point is ignored. The flag matters only to the engine's factory, and a
// null task yields null.
std::unique_ptr<VOK_Action> MORAK_Action_List::make_action_for_task(VOK_Task* task, VOK_Static_Object* target,
                                                                    float x, float y, float z, int flag) {
    if (!task) return nullptr;
    VOK_Static_Object* u = get_unit();
    const int16_t t = task->task_type;
    // Enter and unload are not game types, so the test below would send them to the engine; they
    // have to be caught first. Enter takes only the target, unload only the point.
    if (t == VOK_Action_Enter::action_type) return std::make_unique<VOK_Action_Enter>(u, task, target);
    if (t == VOK_Action_Unload::action_type) return std::make_unique<VOK_Action_Unload>(u, task, x, y, z);
    // This also catches the types that only their owners create. They get whatever the engine
    // answers, which is null for 102, 103, 124, 133 and 134.
    if (!makes_for_task(t)) return VOK_Action_List::make_action_for_task(task, target, x, y, z, flag);
    switch (t) {
    case MORAK_Action_Build::action_type:
        // With a target and the point (1, 2), the action is built on the target and the point is
        // dropped; without a target it is built on (1, 2).
        return target ? std::make_unique<MORAK_Action_Build>(u, task, target)
                      : std::make_unique<MORAK_Action_Build>(u, task, x, y, z);
    case MORAK_Action_Convert::action_type:
        return target ? std::make_unique<MORAK_Action_Convert>(u, task, target)
                      : std::make_unique<MORAK_Action_Convert>(u, task, x, y, z);
    case MORAK_Action_Heal::action_type:
        return target ? std::make_unique<MORAK_Action_Heal>(u, task, target)
                      : std::make_unique<MORAK_Action_Heal>(u, task, x, y, z);
    case MORAK_Action_Artifact::action_type:
        return target ? std::make_unique<MORAK_Action_Artifact>(u, task, target)
                      : std::make_unique<MORAK_Action_Artifact>(u, task, x, y, z);
    case MORAK_Action_Repair::action_type:
        return target ? std::make_unique<MORAK_Action_Repair>(u, task, target)
                      : std::make_unique<MORAK_Action_Repair>(u, task, x, y, z);
    case MORAK_Action_Gather::action_type:
        return target ? std::make_unique<MORAK_Action_Gather>(u, task, target)
                      : std::make_unique<MORAK_Action_Gather>(u, task, x, y, z);
    case MORAK_Action_Trade::action_type:
        return target ? std::make_unique<MORAK_Action_Trade>(u, task, target)
                      : std::make_unique<MORAK_Action_Trade>(u, task, x, y, z);
    case MORAK_Action_Monument::action_type:
        // Neither the task, the target nor the point is handed on, so the action knows only its
        // unit.
        return std::make_unique<MORAK_Action_Monument>(u);
    case MORAK_Action_Housing::action_type:
        return std::make_unique<MORAK_Action_Housing>(u, -1);
    case MORAK_Action_Field_Cycle::action_type:
        return std::make_unique<MORAK_Action_Field_Cycle>(u, task);
    case MORAK_Action_Proximity_Marker::action_type:
        return target ? std::make_unique<MORAK_Action_Proximity_Marker>(u, task, target)
                      : std::make_unique<MORAK_Action_Proximity_Marker>(u, task, x, y, z);
    case MORAK_Action_Deploy::action_type:
        // Both the target and the point are passed, so there is no choice between them here; the
        // height and the task are left out.
        return std::make_unique<MORAK_Action_Deploy>(u, target, x, y, -1);
    case MORAK_Action_Expedition::action_type:
        // A target is ignored: this action goes by the point alone.
        return std::make_unique<MORAK_Action_Expedition>(u, task, x, y, z);
    case MORAK_Action_Herd_Harvest::action_type:
        // The target is passed even when it is null, and there is no fallback to the point, so a
        // caller that has only a point loses it. The next two cases work the same way.
        return std::make_unique<MORAK_Action_Herd_Harvest>(u, task, target);
    case MORAK_Action_Absorb::action_type:
        return std::make_unique<MORAK_Action_Absorb>(u, task, target);
    case MORAK_Action_Plant::action_type:
        return std::make_unique<MORAK_Action_Plant>(u, task, target);
    case MORAK_Action_Capture_Carry::action_type:
        // The action receives the target but not the task, so nothing in it can depend on the task
        // that led to it.
        return std::make_unique<MORAK_Action_Capture_Carry>(u, target);
    default: // 101, 104 to 108, 110, 111: the target, else the point
        // With a target, all three coordinates are -1 in place of the caller's point.
        return target ? std::make_unique<MORAK_Action>(u, t, task, target, -1.0f, -1.0f, -1.0f)
                      : std::make_unique<MORAK_Action>(u, t, task, nullptr, x, y, z);
    }
}

// The result is the number of actions still on the list. With three actions of which the middle
// one answers 3, all three run and 2 is returned. An action pushed during the walk is counted but
// does not run until the next call.
int MORAK_Action_List::update_all() {
    return run_all_and_unlink();
}
