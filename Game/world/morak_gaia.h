#pragma once
// The nature player (player 0): the owner of the map's resources, animals and unclaimed objects.
#include "Game/world/morak_player.h"

class MORAK_Gaia : public MORAK_Player {
  public:
    MORAK_Gaia(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
               uint8_t civilization_index, bool full);
    ~MORAK_Gaia() override;
};
