#pragma once
// The game's effect table: research availability (type 102) first, then the engine pass; research
// cost and time commands (101, 103) take effect only through apply_research_commands, which a new
// game's player runs for its civilization's effect once its research state exists.
#include "Engine/data/effect_table.h"

class MORAK_Effect_Table : public VOK_Effect_Table {
  public:
    using VOK_Effect_Table::VOK_Effect_Table;
    void apply(int index, VOK_Player* player) override;
    // Runs only the commands of types 101, 102 and 103, in order.
    void apply_research_commands(int index, VOK_Player* player);
};
