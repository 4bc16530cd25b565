// The building's production actions: the train action for the head of its queue (paid when
// queued) and the research action of its research slot, and what either reports of its work.
#include "Game/units/morak_building.h"
#include "Game/units/morak_research_action.h"
#include "Game/units/morak_train_action.h"

#include "Engine/behaviour/action.h"

std::unique_ptr<VOK_Action> morak_make_train_action(MORAK_Building_Object* building, int type_index) {
    if (!building || type_index < 0 || type_index > 32767) return nullptr;
    return std::make_unique<MORAK_Action_Train>(building, static_cast<int16_t>(type_index), -1, 0);
}

std::unique_ptr<VOK_Action> morak_make_research_action(MORAK_Building_Object* building, int research_id,
                                                       VOK_Player* player) {
    // The research is the building's owner's.
    if (!building || research_id < 0 || research_id > 32767 || (player && player != building->owner))
        return nullptr;
    return std::make_unique<MORAK_Action_Research>(building, static_cast<int16_t>(research_id), -1);
}

int morak_production_progress(const VOK_Action* action, int* item, int* percent) {
    int i = -1, p = 0, answer = 0;
    if (const auto* t = dynamic_cast<const MORAK_Action_Train*>(action)) {
        i = t->unit_type;
        p = t->progress_percent();
        answer = 1;
    } else if (const auto* r = dynamic_cast<const MORAK_Action_Research*>(action)) {
        i = r->research;
        p = r->progress();
        answer = 1;
    }
    if (item) *item = i;
    if (percent) *percent = p;
    return answer;
}
