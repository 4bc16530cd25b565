/*
 * Adds a research type to the engine's list: the condition stores a research id, and each update
 * compares it with the player's research state.
 */
#include "Game/world/morak_victory_conditions.h"

#include "Engine/data/research_list.h"
#include "Engine/world/player.h"

bool MORAK_Victory_Conditions::add_research_condition(uint8_t group, int32_t research_id) {
    if (!player) return false;
    push(condition_research, group, 0).value = research_id;
    return true;
}

void MORAK_Victory_Conditions::update_condition(VOK_Victory_Condition& condition) {
    if (condition.type != condition_research) {
        VOK_Victory_Conditions::update_condition(condition);
        return;
    }
    // An unknown research id is never done: the condition stays open.
    const VOK_Player_Research* research = player ? player->get_research_state() : nullptr;
    // Set afresh on every update, so it returns to 0 whenever the research is not done.
    condition.state = research && research->get_state(condition.value) == VOK_Player_Research::done ? 2 : 0;
}
