#pragma once
// The application's map seed setting and the seed a generated map actually used. A setting of -1
// asks the map to draw a seed from the simulation generator; the map stores the seed it used, so the
// same map can be made again.
#include <cstdint>

struct VOK_Map_Seed_Settings {
    int32_t map_seed = -1;
    int32_t seed_used = -1;
};

extern VOK_Map_Seed_Settings vok_map_seed;
