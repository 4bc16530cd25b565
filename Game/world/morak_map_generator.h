#pragma once
// The game's numeric map generator: the engine's set-ups, then variations drawn by map type (open
// borders, land marks and a shallows stage joining the lands, patch sizes and avoidance, a central
// land or extra resource islands, the spacing of food and metal, hill sizes).
#include "Engine/randommap/random_map_generator.h"

class MORAK_Random_Map_Generator : public VOK_Random_Map_Generator {
  public:
    // Takes over the definitions of an engine generator (the map's data file reads those).
    static std::unique_ptr<MORAK_Random_Map_Generator> from_engine(VOK_Random_Map_Generator&& engine);

    void set_up_lands(int flag) override;
    void set_up_terrain() override;
    void set_up_objects() override;
    void set_up_elevation() override;
    int generate() override;
    int finish() override;

    // The setup's starting tech level (1: one worker, no main building).
    int32_t starting_tech_level = 0;
    bool shallows = false; // a shallows stage joins the lands
    VOK_Random_Map_Connection_Block shallows_block;
};
