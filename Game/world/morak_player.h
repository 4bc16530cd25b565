#pragma once
// The game's player: the engine's player with the game's economy (costs held against reservations,
// housing and the population cap). Its saved block, update, alerts, commands, history and
// computer-player glue are added beside these members.
#include "Engine/world/player.h"

#include <cstdint>

class VOK_Civilization;
class VOK_Game_World;

class MORAK_Player : public VOK_Player {
  public:
    MORAK_Player(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
                 uint8_t civilization_index, bool full);
    MORAK_Player(VOK_Game_World* world, int32_t number, uint8_t culture);
    ~MORAK_Player() override;

    // costs
    // Whether the player can pay for count items of its master type of that index (code 70 or
    // above). failing (when given) gets -1, or the attribute that fell short: 4 when housing is
    // missing below the cap, 32 at the cap. The population entry is skipped with skip_population;
    // the reserved and escrow amounts of resources 0 to 3 are held back when those flags are set.
    bool can_afford(int master_index, int* failing, float count, int skip_population, int subtract_reserved,
                    int subtract_escrow) const;
    // Pays the counting cost entries of count items when the player can afford them (reserved and
    // escrow amounts not held back); false and nothing paid otherwise.
    bool pay_cost(int master_index, float count, int skip_population);
    // Gives back the counting cost entries of count items; nothing for a type below code 70.
    void refund_cost(int master_index, int count);
};
