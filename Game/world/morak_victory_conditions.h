#pragma once
// The game's victory condition list: the engine's conditions and point entries, and one condition
// type more, a research done. The saved form is the engine's; a research condition keeps its
// research id in the value field.
#include "Engine/world/victory_conditions.h"

#include <cstdint>

class MORAK_Victory_Conditions : public VOK_Victory_Conditions {
  public:
    static constexpr uint8_t condition_research = 100;

    using VOK_Victory_Conditions::VOK_Victory_Conditions;

    // A condition of the group met once the player's research of that id is done; false when the
    // list has no player.
    bool add_research_condition(uint8_t group, int32_t research_id);
    // The research condition; every other type as the engine evaluates it.
    void update_condition(VOK_Victory_Condition& condition) override;
};
