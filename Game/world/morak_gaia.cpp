#include "Game/world/morak_gaia.h"

MORAK_Gaia::MORAK_Gaia(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
                       uint8_t civilization_index, bool full)
    : MORAK_Player(world, civilization, number, name, civilization_index, full) {}

MORAK_Gaia::~MORAK_Gaia() = default;
