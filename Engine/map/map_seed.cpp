/*
 * Defines the single settings object that sets and reports the seed.
 */
#include "Engine/map/map_seed.h"

VOK_Map_Seed_Settings vok_map_seed;
