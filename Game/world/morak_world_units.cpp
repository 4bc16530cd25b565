/*
 * Looks up tasks in a type's task list and overrides two engine factories, so that loaded units
 * and a world's commands get the game's own classes.
 */
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/static_object.h"
#include "Game/units/morak_unit_ai.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_world.h"

bool MORAK_World::type_has_task(const VOK_Master_Static_Object* type, int task_type, int target_class) {
    const VOK_Master_Action_Object* a = type ? type->as_action() : nullptr;
    // Types that are not action objects, or that carry no task list, count as having no tasks.
    if (!a || !a->task_list) return false;
    for (const auto& t : a->task_list->tasks)
        if (t && t->task_type == task_type && t->target_class == target_class) return true;
    return false;
}

std::unique_ptr<UnitAIModule> MORAK_World::unit_ai_for_load(VOK_Static_Object* unit) {
    // Codes from 70 up get the game's AI; 69 and a null unit go to the engine.
    if (unit && unit->type_code >= 70) return morak_make_unit_ai(unit);
    return VOK_Game_World::unit_ai_for_load(unit);
}

std::unique_ptr<VOK_Command_Processor> MORAK_World::make_command_processor(VOK_Comm_Handler* handler) {
    return std::make_unique<MORAK_Command_Handler>(handler, this);
}
