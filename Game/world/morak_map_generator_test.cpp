#include "Game/world/morak_map_generator.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Nine definitions (map types 0 to 8), each with one per-player land entry, a forest patch and a
// food object near the lands.
std::vector<VOK_Map_Definition> nine_definitions() {
    std::vector<VOK_Map_Definition> defs(9);
    for (VOK_Map_Definition& d : defs) {
        d.fields[5] = 20;
        d.fields[6] = 6;
        d.fields[8] = 50;
        d.lands.assign(44, 0);
        d.lands[4] = 5;   // terrain
        d.lands[12] = 3;  // base size
        d.lands[17] = 2;  // spread
        d.lands[28] = 80; // share
        d.lands[29] = 2;  // per player, marked by index
        d.lands[32] = 10; // avoidance radius
        d.lands[36] = 20; // weight
        d.fields[10] = 1;
        d.terrains.assign(24, 0);
        const int32_t terrain[6] = {10, 13, 4, 0, 0, 20};
        std::memcpy(d.terrains.data(), terrain, 24);
        d.objects.assign(44, 0);
        const int32_t object[11] = {59, -1, 0, 1, 0, 3, 3, 0, 0, 3, 12};
        std::memcpy(d.objects.data(), object, 4 * 2);
        std::memcpy(d.objects.data() + 12, object + 3, 4 * 8);
    }
    return defs;
}

struct Blank_Map : VOK_Map {
    Blank_Map() {
        terrain_count = map_terrain_count;
        for (auto& t : terrains)
            t.enabled = 1;
        new_map(120, 120);
    }
};

TEST(MorakMapGenerator, VariationsByMapType) {
    for (int type = 0; type < 9; ++type) {
        MORAK_Random_Map_Generator g;
        g.definitions = nine_definitions();
        Blank_Map map;
        VOK_Random::set_state(uint32_t(10 + type));
        ASSERT_EQ(g.prepare(&map, nullptr, type, 4, 0), 1) << type;
        const auto& b = g.land_block;
        if (type == 6) {
            // A central water land first.
            EXPECT_EQ(b.lands[0].terrain, 1);
            EXPECT_EQ(b.lands[0].x, 60);
            EXPECT_EQ(b.land_count, 5);
        } else if (type < 2) {
            // One to four extra lands, each with a clump of metal or nova.
            EXPECT_GE(b.land_count, 4);
            EXPECT_LE(b.land_count, 8);
            const auto& r = g.object_block.records[g.object_block.record_count - 1];
            EXPECT_TRUE(r.type == 102 || r.type == 66);
            EXPECT_EQ(r.mode, 2);
        } else {
            EXPECT_EQ(b.land_count, 4);
        }
        if (type == 5 || type == 8) {
            EXPECT_EQ(b.lands[1].tiles, int32_t((120 - 40) * (120 - 20) * 0.7) / 4);
        }
        // Food near the lands keeps twelve tiles apart.
        EXPECT_EQ(g.object_block.records[0].own_spacing, 12);
        EXPECT_EQ(g.generate(), 1) << type;
        EXPECT_EQ(g.finish(), 1);
    }
}

TEST(MorakMapGenerator, SameSeedSameMap) {
    auto make = [](uint32_t seed) {
        MORAK_Random_Map_Generator g;
        g.definitions = nine_definitions();
        Blank_Map map;
        VOK_Random::set_state(seed);
        g.prepare(&map, nullptr, 3, 6, 0);
        g.generate();
        g.finish();
        std::vector<uint8_t> t;
        for (const VOK_Tile& tile : map.tiles)
            t.push_back(tile.terrain);
        return t;
    };
    EXPECT_EQ(make(7), make(7));
    EXPECT_NE(make(7), make(8));
}

} // namespace
