// The main data file carries the terrain table with its forests' tree entries: forest ground painted
// for the nature player holds its trees, and grass painted over it takes them away.
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/world/morak_world.h"
#include "tools/data_world.h"
#include "tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace forest_trees_tests {
namespace {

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
    // The world with the game's map, as the game and world-run make it.
    std::string error;
    std::unique_ptr<MORAK_World> loaded = load_data_world(data, nullptr, error);
    ASSERT_TRUE(loaded) << error;
    MORAK_World& world = *loaded;
    ASSERT_TRUE(world.new_blank_map_game(2, 24, 24, 7, world.civilization_count() > 1 ? 1 : 0));
    VOK_Player* nature = world.get_player(0);
    ASSERT_NE(nature, nullptr);
    VOK_Map& map = *world.map;

    // Forest terrains and their trees, as content/map/terrain_objects.txt gives them: one try a tile
    // (1000 per thousand) at a random point, kept where the tree finds room; grass has none.
    struct Case {
        int terrain, tree;
    } const cases[] = {{10, 1117}, {13, 1160}, {17, 1161}, {18, 1117}, {49, 1160}};
    auto trees_in = [&](int x0, int y0, int x1, int y1, int tree) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += count_on_tile(map, x, y, tree, nature);
        return n;
    };
    int x0 = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terrain);
        const VOK_Terrain_Type& t = map.terrains[c.terrain];
        ASSERT_GE(t.object_count, 1);
        EXPECT_EQ(t.object_types[0], c.tree);
        EXPECT_EQ(t.object_amounts[0], 1000);
        ASSERT_TRUE(map.set_terrain_rect(nature, &world, x0, 2, x0 + 2, 6, c.terrain, 1, 0));
        const int n = trees_in(x0, 2, x0 + 2, 6, c.tree);
        EXPECT_GE(n, 5) << "of 15 forest tiles";
        EXPECT_LE(n, 15);
        x0 += 4;
    }
    // Painting grass back over a forest takes its trees away and makes none.
    ASSERT_TRUE(map.set_terrain_rect(nature, &world, 1, 2, 3, 6, 0, 1, 1));
    EXPECT_EQ(trees_in(1, 2, 3, 6, 1117), 0);
}

} // namespace
} // namespace forest_trees_tests
