// The main data file carries the terrain table with its forests' tree entries: forest ground painted
// for the nature player holds its trees, and ground without entries holds none.
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace forest_trees_tests {
namespace {

struct Sample_World : MORAK_World {
    Sample_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

// Nature's objects of one master type on the tile.
int count_on_tile(const VOK_Map& map, int x, int y, int master, const VOK_Player* owner) {
    const VOK_Tile* tile = map.tile_at(x, y);
    int n = 0;
    for (int k = 0; tile && k < tile->object_count; ++k)
        if (tile->objects[k]->get_master_id() == master && tile->objects[k]->owner == owner) ++n;
    return n;
}

TEST(ForestTrees, ForestGroundPaintedForNatureHoldsItsTrees) {
    const std::string data = tools_test::sample_data();
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "no sample data at " << data;
    Sample_World world;
    ASSERT_TRUE(world.load_data_file(data.c_str(), nullptr, nullptr)) << world.data_file_error();
    ASSERT_TRUE(world.new_blank_map_game(2, 24, 24, 7, world.civilization_count() > 1 ? 1 : 0));
    VOK_Player* nature = world.get_player(0);
    ASSERT_NE(nature, nullptr);
    VOK_Map& map = *world.map;

    // Forest terrains and their trees, as content/map/terrain_objects.txt gives them (every one at
    // 1000 per thousand: one tree a tile); grass has none.
    struct Case {
        int terrain, tree;
    } const cases[] = {{10, 1117}, {13, 1160}, {17, 1161}, {18, 1117}, {49, 1160}};
    int x0 = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terrain);
        const VOK_Terrain_Type& t = map.terrains[c.terrain];
        ASSERT_GE(t.object_count, 1);
        EXPECT_EQ(t.object_types[0], c.tree);
        EXPECT_EQ(t.object_amounts[0], 1000);
        ASSERT_TRUE(map.set_terrain_rect(nature, &world, x0, 2, x0 + 2, 4, c.terrain, 1, 0));
        for (int y = 2; y <= 4; ++y)
            for (int x = x0; x <= x0 + 2; ++x)
                EXPECT_EQ(count_on_tile(map, x, y, c.tree, nature), 1) << x << "," << y;
        x0 += 4;
    }
    // Painting grass back over a forest takes its trees away and makes none.
    ASSERT_TRUE(map.set_terrain_rect(nature, &world, 1, 2, 3, 4, 0, 1, 1));
    for (int y = 2; y <= 4; ++y)
        for (int x = 1; x <= 3; ++x)
            EXPECT_EQ(count_on_tile(map, x, y, 1117, nature), 0) << x << "," << y;
}

} // namespace
} // namespace forest_trees_tests
