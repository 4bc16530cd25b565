// The main data file read by the tools, where no archive is open and no terrain picture loads: every
// terrain and border the file enables stays enabled, and a saved map's tiles read as their own terrain.
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/world/player.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "tools/data_world.h"
#include "tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace data_file_terrain_tests {
namespace {

struct File_World : MORAK_World {
    File_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

// Every terrain the sample content defines (all 55) is enabled and has no picture; a tile painted with
// a water terrain reads back as that terrain, never as land (0).
void expect_file_terrains(VOK_Game_World& world, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(world.map);
    VOK_Map& map = *world.map;
    EXPECT_EQ(map.terrain_count, map_terrain_count);
    for (int t = 0; t < map_terrain_count; ++t) {
        EXPECT_TRUE(map.terrains[t].enabled) << "terrain " << t;
        EXPECT_FALSE(map.terrain_has_picture(t)) << "terrain " << t;
        EXPECT_EQ(map.effective_terrain(t), t);
    }
    for (int b = 0; b < map_border_count; ++b)
        EXPECT_FALSE(map.border_has_picture(b)) << "border " << b;
    ASSERT_TRUE(world.new_blank_map_game(2, 8, 8, 0, world.civilization_count() > 1 ? 1 : 0));
    VOK_Player* nature = world.get_player(0);
    // Deep water (1) and shallows (4), as a sea map's saved tiles hold them.
    for (int terrain : {1, 4, 15, 22}) {
        ASSERT_TRUE(world.map->set_terrain_rect(nature, &world, 2, 2, 4, 4, terrain, 1, 0));
        EXPECT_EQ(world.map->get_terrain(3, 3), terrain);
    }
}

TEST(DataFileTerrain, FileFlagsHoldWithoutPictures) {
    const std::string data = tools_test::sample_data();
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "no sample data at " << data;
    // The data file's own map, as data-rewrite and world-run's loaded and replayed games read it.
    File_World plain;
    ASSERT_TRUE(plain.load_data_file(data.c_str(), nullptr, nullptr)) << plain.data_file_error();
    expect_file_terrains(plain, "the data file's map");
    // The game's map put in its place, as new random-map games, rms-run and map-run have it.
    std::string error;
    std::unique_ptr<MORAK_World> game = load_data_world(data, nullptr, error);
    ASSERT_TRUE(game) << error;
    expect_file_terrains(*game, "the game's map");
}

} // namespace
} // namespace data_file_terrain_tests
