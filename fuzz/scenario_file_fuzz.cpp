// Feeds arbitrary bytes to the scenario file readers (every version, with the game's trigger and
// script blocks), to the scenario header and record alone (the engine's and the game's with its
// settings block), and to the campaign reader with its scenario openings, in the game's world.
#include "fuzz/fuzz_world.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/game_world.h"
#include "Engine/world/scenario.h"
#include "Engine/world/scenario_header.h"
#include "Engine/world/world_settings.h"
#include "Game/world/morak_scenario.h"

#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MORAK_World* world = [] {
        auto* w = fuzz_game_world_with_two_civilizations();
        w->seed_setting = 3;
        return w;
    }();
    VOK_World_Settings settings;
    settings.player_count = 3;
    settings.map_width = settings.map_height = 16;
    settings.scenario_slot[2] = 5;
    if (!world->new_game(settings, 1)) std::abort();
    world->load_scenario_memory(data, size, settings);
    {
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        VOK_Scenario s(world);
        if (s.load(in)) {
            Byte_Writer w;
            VOK_Memory_Out out(w);
            s.write(out);
        }
    }
    {
        Byte_Reader r(data, size);
        VOK_Memory_In in(r);
        MORAK_Scenario s(world);
        s.keep_map_type = true;
        if (s.load(in)) {
            Byte_Writer w;
            VOK_Memory_Out out(w);
            s.write(out);
        }
    }
    {
        const int fd = VOK_Save_Stream::open_memory(data, static_cast<int>(size));
        VOK_Scenario_Header header(fd);
        VOK_Save_Stream::close(fd);
    }
    {
        const int fd = VOK_Save_Stream::open_memory(data, static_cast<int>(size));
        MORAK_Scenario_Info info(fd);
        VOK_Save_Stream::close(fd);
    }
    VOK_Campaign_File campaign(data, size);
    for (int i = 0; i < campaign.get_scenario_count() && i < 4; ++i) {
        const int fd = campaign.open_scenario(i);
        if (fd >= 0) VOK_Save_Stream::close(fd);
    }
    return 0;
}
