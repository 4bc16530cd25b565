// The building's production actions until the train and research actions take their place: none is
// made, so a queue waits at its first unit and the research slot stays empty.
#include "Game/units/morak_building.h"

#include "Engine/behaviour/action.h"

std::unique_ptr<VOK_Action> morak_make_train_action(MORAK_Building_Object*, int) {
    return nullptr;
}

std::unique_ptr<VOK_Action> morak_make_research_action(MORAK_Building_Object*, int, VOK_Player*) {
    return nullptr;
}

int morak_production_progress(const VOK_Action*, int* item, int* percent) {
    if (item) *item = -1;
    if (percent) *percent = 0;
    return 0;
}
