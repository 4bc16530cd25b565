// The player's command operations that go through the engine's command processor: an attribute
// change by a whole amount, and one unit's task order (type 2, or type 6 when flagged).
#include "Game/world/morak_player.h"

#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"

bool MORAK_Player::command_add_attribute(int attribute, int amount) {
    return VOK_Player::command_add_attribute(attribute, static_cast<float>(amount));
}

bool MORAK_Player::command_task_ids(VOK_Static_Object* unit, VOK_Static_Object* target, float x, float y,
                                    int flagged) {
    VOK_Command_Processor* c = world ? world->command_processor.get() : nullptr;
    if (!c || !unit || unit->owner != this) return false;
    const int32_t id = unit->id;
    return c->command_task_ids(number, &id, 1, target ? target->id : -1, 0, x, y, flagged ? 1 : 0) != 0;
}
