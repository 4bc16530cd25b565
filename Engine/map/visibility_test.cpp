#include "Engine/data/master_static_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/record_io.h"
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace visibility_tests {

namespace {

struct Fixture {
    // The world owns the players and the map; these are its fields under the tests' names.
    VOK_Game_World world;
    std::vector<std::unique_ptr<VOK_Player>>& players = world.players;
    std::unique_ptr<VOK_Map>& map = world.map;
    Fixture(int w, int h, int player_count = 4) {
        for (int p = 0; p < player_count; ++p)
            players.push_back(std::make_unique<VOK_Player>(&world, p, 1));
        map = std::make_unique<VOK_Map>();
        map->world = &world;
        map->new_map(w, h);
    }
};

// --- zones ---

TEST(ZoneMap, LandWaterIslandsAndPatterns) {
    Fixture f(10, 10);
    VOK_Map& m = *f.map;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            m.tile_at(x, y)->terrain = x < 5 ? 0 : 1; // 0 land, 1 water
    m.tile_at(8, 5)->terrain = 0;                     // an island
    const float land_only[] = {1.0f, 0.0f};
    int index = -1;
    VOK_Zone_Map* z = m.zone_maps->get_zone_map(land_only, 2, &index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(z->zone_count, 3);
    const int land = z->get_zone(0, 0), water = z->get_zone(9, 9), island = z->get_zone(8, 5);
    EXPECT_NE(land, island);
    EXPECT_TRUE(z->zones_connected(land, water));
    EXPECT_TRUE(z->zones_connected(island, water));
    EXPECT_FALSE(z->zones_connected(land, island));
    EXPECT_EQ(z->zones_connected(land, 200), 0);
    EXPECT_EQ(z->get_zone_size(island), 1);
    // Same pass pattern, other values: the same zone map.
    const float other_values[] = {0.5f, -1.0f};
    EXPECT_EQ(m.zone_maps->get_zone_map(other_values, 2, &index), z);
    // A radius of 1.5 reaches the corners of the 3 x 3 square.
    int ox = -1, oy = -1;
    EXPECT_TRUE(z->find_tile_in_zone(island, 7, 4, 1.5f, &ox, &oy));
    EXPECT_EQ(ox, 8);
    EXPECT_EQ(oy, 5);
    EXPECT_FALSE(z->find_tile_in_zone(island, 6, 3, 1.5f, nullptr, nullptr));

    // Renumbering after the terrain changed: more zones, a rebuilt adjacency, the old sizes kept.
    m.tile_at(8, 1)->terrain = 0;
    EXPECT_EQ(m.zone_maps->get_zone_map_index(land_only, 2), 0);
    EXPECT_EQ(z->zone_count, 4);
    EXPECT_TRUE(z->zones_connected(3, z->get_zone(9, 9)) || z->zones_connected(2, z->get_zone(9, 9)));
    EXPECT_EQ(z->get_zone_size(island), 1);
    EXPECT_EQ(m.zone_maps->get_map(-1), nullptr);
    EXPECT_EQ(m.zone_maps->get_map(1), nullptr);
}

TEST(ZoneMap, NumbersWrapAfter254) {
    Fixture f(255, 2);
    // A checkerboard: every tile is a region of its own, 510 in all.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 255; ++x)
            f.map->tile_at(x, y)->terrain = uint8_t((x + y) % 2);
    const float table[] = {1.0f, 0.0f};
    VOK_Zone_Map* z = f.map->zone_maps->get_zone_map(table, 2, nullptr);
    EXPECT_EQ(z->zone_count, 255);
    EXPECT_EQ(z->get_zone(254, 0), 254);
    EXPECT_EQ(z->get_zone(0, 1), 0);
    EXPECT_EQ(z->get_zone(1, 1), 1);
}

TEST(ZoneMap, RecordRoundTripsAndRefusesBadZones) {
    Fixture f(6, 5);
    f.map->tile_at(2, 2)->terrain = 1;
    const float table[] = {1.0f, 0.0f, 1.0f};
    f.map->zone_maps->get_zone_map(table, 3, nullptr);
    Byte_Writer out;
    f.map->zone_maps->write(out);
    std::vector<uint8_t> bytes = out.take();
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Record_In_Memory in(r);
    auto back = VOK_Zone_Map_List::from_record(in, f.map.get(), 6, 5);
    ASSERT_TRUE(back);
    Byte_Writer again;
    back->write(again);
    EXPECT_EQ(again.data(), bytes);
    bytes[4 + 255 + 1020 + 3] = 200; // a tile zone at or above the zone count
    Byte_Reader r2(bytes.data(), bytes.size());
    VOK_Record_In_Memory in2(r2);
    EXPECT_FALSE(VOK_Zone_Map_List::from_record(in2, f.map.get(), 6, 5));
}

// --- visibility ---

TEST(VisibleMap, CountsBitsAndExploration) {
    Fixture f(30, 30);
    VOK_Player& p1 = *f.players[1];
    VOK_Player_Visible_Map v(f.map.get(), &p1);
    EXPECT_EQ(v.cell(0, 0), 255);
    EXPECT_EQ(v.explored_count, 0);
    const uint32_t* cells = f.map->unified_visible_map->cells.data();

    EXPECT_GT(v.add_sight(10, 10, 3, 0, 1), 0);
    v.add_sight(11, 10, 3, 0, 1);
    EXPECT_EQ(v.cell(10, 10), 2);
    EXPECT_EQ(f.map->tile_at(10, 10)->shown_visibility, 15);
    v.remove_sight(10, 10, 3, 0, 1);
    EXPECT_EQ(v.get_visibility(10, 10), 15);
    v.remove_sight(11, 10, 3, 0, 1);
    EXPECT_EQ(v.cell(10, 10), 0);
    EXPECT_EQ(v.get_visibility(10, 10), 128);
    EXPECT_EQ(cells[10 * 30 + 10] & 2u, 0u);
    EXPECT_EQ(f.map->tile_at(10, 10)->shown_visibility, 128);

    // Removing over an unexplored tile leaves 254; adding again gives 255, still unexplored.
    const int before = v.explored_count;
    v.remove_sight(25, 25, 0, 0, 0);
    EXPECT_EQ(v.cell(25, 25), 254);
    v.add_sight(25, 25, 0, 0, 0);
    EXPECT_EQ(v.cell(25, 25), 255);
    EXPECT_EQ(v.explored_count, before);
    EXPECT_EQ(v.get_visibility(25, 25), 0);

    // A circle at the edge covers only the map; radius 25 is the radius-20 circle.
    int rows25 = 0, rows20 = 0, rows0 = 0;
    EXPECT_EQ(VOK_Player_Visible_Map::get_sight_table(25, 0, &rows25),
              VOK_Player_Visible_Map::get_sight_table(20, 0, &rows20));
    EXPECT_EQ(VOK_Player_Visible_Map::get_sight_table(-3, 0, &rows0),
              VOK_Player_Visible_Map::get_sight_table(0, 0, nullptr));
    EXPECT_EQ(rows0, 1);
    EXPECT_EQ(v.add_sight(0, 0, 1, 0, 0), 4);

    // 250 sources count 249; after 249 removals the tile reads as not seen.
    for (int i = 0; i < 250; ++i)
        v.add_sight(20, 5, 0, 0, 0);
    EXPECT_EQ(v.cell(20, 5), 249);
    for (int i = 0; i < 249; ++i)
        v.remove_sight(20, 5, 0, 0, 0);
    EXPECT_EQ(v.get_visibility(20, 5), 128);

    v.suspend_sight_updates(1);
    EXPECT_EQ(v.add_sight(15, 15, 2, 0, 0), 0);
    EXPECT_EQ(v.cell(15, 15), 255);
    v.suspend_sight_updates(0);

    v.explore_all();
    EXPECT_FLOAT_EQ(v.get_explored_fraction(), 1.0f);
}

// The counting rules tile by tile, as plainly as they read: the fast spans must agree with them.
TEST(VisibleMap, FastSpansAgreeWithThePerTileRules) {
    Fixture f(40, 30);
    VOK_Player_Visible_Map v(f.map.get(), f.players[2].get());
    std::vector<int> model(40 * 30, 255);
    std::vector<bool> bit(40 * 30, false), explored(40 * 30, false);
    uint32_t seed = 99;
    auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int step = 0; step < 3000; ++step) {
        const int x = int(next() % 44) - 2, y = int(next() % 34) - 2, r = int(next() % 9);
        const int corner = int(next() % 2), shown = int(next() % 4 == 0);
        const bool add = next() % 3 != 0;
        int rows = 0;
        const VOK_Sight_Row* t = VOK_Player_Visible_Map::get_sight_table(r, corner, &rows);
        for (int i = 0; i < rows; ++i)
            for (int dx = t[i].first; dx <= t[i].last; ++dx) {
                const int tx = x + dx, ty = y + t[i].dy;
                if (tx < 0 || ty < 0 || tx >= 40 || ty >= 30) continue;
                int& c = model[size_t(ty * 40 + tx)];
                if (add) {
                    if (c == 255) explored[size_t(ty * 40 + tx)] = true, c = 0;
                    if (c == 0)
                        bit[size_t(ty * 40 + tx)] = true, c = 1;
                    else if (c != 249)
                        ++c;
                } else if (c <= 1) {
                    c = 0;
                    bit[size_t(ty * 40 + tx)] = false;
                } else {
                    --c;
                }
            }
        if (add)
            v.add_sight(x, y, r, corner, shown);
        else
            v.remove_sight(x, y, r, corner, shown);
    }
    const uint32_t* cells = f.map->unified_visible_map->cells.data();
    for (int i = 0; i < 40 * 30; ++i) {
        ASSERT_EQ(v.cells[size_t(i)], model[size_t(i)]) << i;
        ASSERT_EQ((cells[i] & 4u) != 0, bool(bit[size_t(i)])) << i;
        ASSERT_EQ((cells[i] & (4u << 16)) != 0, bool(explored[size_t(i)])) << i;
    }
}

TEST(VisibleMap, SharedVisionAndCornerCircles) {
    Fixture f(20, 20);
    VOK_Player_Visible_Map v1(f.map.get(), f.players[1].get()), v2(f.map.get(), f.players[2].get());
    f.players[1]->visible_mask |= 1u << 2;
    v2.add_sight(5, 5, 2, 0, 0);
    EXPECT_EQ(v1.get_visibility(5, 5), 15);
    EXPECT_EQ(v1.cell(5, 5), 255);
    // The corner circle of radius 1 is the 2 x 2 block around the tile's top-left corner.
    EXPECT_EQ(v1.add_sight(10, 10, 1, 1, 0), 4);
    EXPECT_EQ(v1.cell(9, 9), 1);
    EXPECT_EQ(v1.cell(10, 10), 1);
    EXPECT_EQ(v1.cell(11, 10), 255);
}

TEST(VisibleMap, FirstSightOfAFootprintExploresItWhole) {
    Fixture f(20, 20);
    f.map->mark_footprint(10, 10, 9, 9, 11, 11);
    VOK_Player& p = *f.players[1];
    VOK_Player_Visible_Map v(f.map.get(), &p);
    // Radius 0 at (9, 9): the one tile, which belongs to the unexplored footprint.
    EXPECT_EQ(v.add_sight(9, 9, 0, 0, 0), 1);
    EXPECT_EQ(v.explored_count, 9);
    EXPECT_EQ(v.cell(9, 9), 1);
    EXPECT_EQ(v.cell(11, 11), 0);
    EXPECT_EQ(v.get_visibility(11, 11), 128);
    EXPECT_EQ(p.tile_changes.count(), 9);
}

TEST(VisibleMap, SavedFormsRoundTrip) {
    Fixture f(8, 6);
    VOK_Player_Visible_Map v(f.map.get(), f.players[3].get());
    v.add_sight(3, 3, 2, 0, 0);
    Byte_Writer out;
    v.write(out);
    Byte_Reader r(out.data().data(), out.size());
    VOK_Record_In_Memory in(r);
    auto back = VOK_Player_Visible_Map::from_record(in, &f.world);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->explored_count, v.explored_count);
    EXPECT_EQ(back->player, f.players[3].get());
    EXPECT_EQ(back->visible_bit, 8u);
    Byte_Writer again;
    back->write(again);
    EXPECT_EQ(again.data(), out.data());
    std::vector<uint8_t> bad = out.data();
    bad[12] = 16; // player 16
    Byte_Reader r2(bad.data(), bad.size());
    VOK_Record_In_Memory in2(r2);
    EXPECT_FALSE(VOK_Player_Visible_Map::from_record(in2, &f.world));
}

// --- tile object index ---

struct Indexed : VOK_Static_Object {
    VOK_Index_Entry* entries[9] = {};
    Indexed() : VOK_Static_Object(nullptr, nullptr, 0, 0, 0, 0) {}
    VOK_Index_Entry** get_index_entries() override { return entries; }
};

TEST(TileObjectIndex, RefilingKeepsEntryPointers) {
    Fixture f(50, 50, 9);
    VOK_Tile_Object_Index& index = *f.map->tile_object_index;
    std::vector<std::unique_ptr<Indexed>> objects;
    for (int i = 1; i <= 70; ++i) {
        objects.push_back(std::make_unique<Indexed>());
        objects.back()->id = i;
        f.world.add_object(objects.back().get());
        // Seen by players 1 and 3.
        index.refile_object(i, 2, i % 50, 5, 0, 4, 0, 0b1010, objects.back()->entries);
    }
    int count = 0, capacity = 0;
    index.bucket(1, 4, &count, &capacity);
    EXPECT_EQ(count, 70);
    EXPECT_EQ(capacity, 128);
    for (auto& o : objects) {
        ASSERT_TRUE(o->entries[1]);
        EXPECT_EQ(o->entries[1]->id, o->id);
        EXPECT_EQ(o->entries[3]->id, o->id);
    }
    // Player 1 stops seeing object 1: only its entry goes, and the moved entry points back.
    index.refile_object(1, 2, 1, 5, 0, 4, 0b1010, 0b1000, objects[0]->entries);
    EXPECT_EQ(objects[0]->entries[1], nullptr);
    EXPECT_TRUE(objects[0]->entries[3]);
    EXPECT_EQ(objects[69]->entries[1]->id, 70);
    index.bucket(1, 4, &count, nullptr);
    EXPECT_EQ(count, 69);
    // Player numbers past 8 and classes past the limit are not filed.
    index.refile_object(5, 2, 1, 1, 0, 65, 0, 0xFFFF, objects[4]->entries);
    index.bucket(1, 64, &count, nullptr);
    EXPECT_EQ(count, 0);
}

TEST(TileObjectIndex, SearchDistancesAndLimits) {
    Fixture f(60, 60, 9);
    VOK_Tile_Object_Index& index = *f.map->tile_object_index;
    EXPECT_EQ(index.distance(0, 17), 17);
    const uint8_t relation[9] = {0, 1, 2, 2, 3, 3, 4, 4, 4};
    VOK_Index_Entry* e[9] = {};
    index.refile_object(1, 2, 27, 10, 3, 7, 0, 2, e); // table distance 17, size 3
    index.refile_object(2, 3, 14, 10, 5, 7, 0, 2, e); // table distance 4, size 5
    index.refile_object(3, 1, 12, 10, 9, 7, 0, 2, e); // within the radius
    const int cls[] = {7};
    EXPECT_EQ(index.find_in_radius(10, 10, 15, 1, cls, 1, relation), 3);
    EXPECT_EQ(index.results[2][0].size, 14);
    EXPECT_EQ(index.result_counts[1], 1);
    EXPECT_EQ(index.results[1][0].size, 2); // keeps its table distance
    EXPECT_EQ(index.find_in_radius(10, 10, 3, 1, cls, 1, relation), 2);
    EXPECT_EQ(index.results[2][0].size, 1);
    EXPECT_EQ(index.find_in_radius(10, 10, 20, 1, cls, 1, relation), 3); // searches radius 15
    const int bad_classes[] = {-1, 99, 7};
    EXPECT_EQ(index.find_in_radius(10, 10, 15, 1, bad_classes, 3, relation), 3);
    EXPECT_EQ(index.find_in_radius(10, 10, 15, 9, cls, 1, relation), 0);
    EXPECT_EQ(index.find_in_radius(10, 10, 15, -1, cls, 1, relation), 0);
    EXPECT_EQ(index.find_in_radius(10, 10, 15, 1, cls, 0, relation), 0);
}

// A search answers the same whatever order the bucket filed its objects in (a loaded game files them
// anew): the results in id order, and a list with more matches than it holds keeps the lowest ids.
TEST(TileObjectIndex, ResultsDependOnTheObjectsNotOnTheirFilingOrder) {
    const uint8_t relation[9] = {0, 1, 2, 2, 3, 3, 4, 4, 4};
    const int cls[] = {7};
    std::vector<std::vector<int32_t>> answers;
    for (const bool rising : {true, false}) {
        Fixture f(60, 60, 9);
        VOK_Tile_Object_Index& index = *f.map->tile_object_index;
        std::vector<std::array<VOK_Index_Entry*, 9>> entries(300);
        for (int k = 0; k < 300; ++k) {
            const int id = rising ? 1000 + k : 1299 - k;
            index.refile_object(id, 2, 20 + id % 7, 20 + id % 5, 0, 7, 0, 2, entries[size_t(k)].data());
        }
        EXPECT_EQ(index.find_in_radius(22, 22, 10, 1, cls, 1, relation), index_result_capacity);
        ASSERT_EQ(index.result_counts[2], index_result_capacity);
        std::vector<int32_t> ids;
        for (int k = 0; k < index.result_counts[2]; ++k)
            ids.push_back(index.results[2][k].id);
        answers.push_back(ids);
    }
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0].front(), 1000);
    EXPECT_EQ(answers[0].back(), 1000 + index_result_capacity - 1);
    EXPECT_TRUE(std::is_sorted(answers[0].begin(), answers[0].end()));
}

TEST(VisibleObjectLists, NearestExclusionsAndSavedForm) {
    Fixture f(30, 30);
    VOK_Player& p = *f.players[1];
    std::vector<std::unique_ptr<VOK_Static_Object>> objects;
    for (auto [x, y] : {std::pair{13.5f, 10.5f}, {12.5f, 12.5f}}) {
        objects.push_back(std::make_unique<VOK_Static_Object>(nullptr, &p, x, y, 0.0f, 0));
        objects.back()->id = int32_t(objects.size());
        f.world.add_object(objects.back().get());
    }
    VOK_Visible_Object_Lists lists(&p, 3);
    lists.add_object(1, 2);
    lists.add_object(2, 2);
    lists.add_object(2, 7);  // no such list: ignored
    lists.add_object(99, 2); // no such object: ignored
    EXPECT_EQ(lists.count(2), 2);
    VOK_Index_Entry* near = lists.find_nearest(10, 10, 0, 2, nullptr, 0);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->id, 1); // both at distance 3: the first stays
    EXPECT_EQ(near->size, 3);
    const int32_t all[] = {1, 2};
    EXPECT_EQ(lists.find_nearest(10, 10, 0, 2, all, 2), nullptr);
    EXPECT_EQ(lists.find_nearest(10, 10, 0, 5, nullptr, 0), nullptr);
    EXPECT_EQ(lists.remove_object(5, 1), 0);  // empty list
    EXPECT_EQ(lists.remove_object(5, 2), -1); // not in the list
    EXPECT_EQ(lists.remove_object(5, 9), -1); // no such list

    Byte_Writer out;
    lists.write(out);
    Byte_Reader r(out.data().data(), out.size());
    VOK_Record_In_Memory in(r);
    auto back = VOK_Visible_Object_Lists::from_record(in, &p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->capacity(2), 64);
    Byte_Writer again;
    back->write(again);
    EXPECT_EQ(again.data(), out.data());
    for (size_t n = 0; n < out.size(); ++n) {
        Byte_Reader cut(out.data().data(), n);
        VOK_Record_In_Memory cin(cut);
        EXPECT_FALSE(VOK_Visible_Object_Lists::from_record(cin, &p)) << n;
    }
    const uint8_t negative[] = {0xFF, 0xFF, 0xFF, 0xFF};
    Byte_Reader nr(negative, sizeof negative);
    VOK_Record_In_Memory nin(nr);
    EXPECT_FALSE(VOK_Visible_Object_Lists::from_record(nin, &p));
    VOK_Visible_Object_Lists none(&p, 0);
    Byte_Writer empty;
    none.write(empty);
    EXPECT_EQ(empty.size(), 4u);
}

// The player's explored tiles add what stands there to the list its type names; a tile the map
// reported as edited (only where a player is shown) was not explored and adds nothing, and neither
// does an object whose type is not tracked.
TEST(VisibleObjectLists, ExploredTilesAddTrackedObjectsAndEditsAddNothing) {
    Fixture f(30, 30);
    VOK_Player& p = *f.players[1];
    VOK_Master_Static_Object tracked, untracked;
    tracked.track_visibility = 1;
    tracked.visible_list_index = 1;
    std::vector<std::unique_ptr<VOK_Static_Object>> objects;
    auto place = [&](VOK_Master_Static_Object* m, int x, int y) {
        objects.push_back(
            std::make_unique<VOK_Static_Object>(nullptr, f.players[0].get(), x + 0.5f, y + 0.5f, 0.0f, 0));
        VOK_Static_Object* o = objects.back().get();
        o->master = m;
        o->id = int32_t(objects.size());
        f.world.add_object(o);
        ASSERT_TRUE(f.map->add_tile_object(f.map->tile_at(x, y), o));
    };
    place(&tracked, 4, 4);   // id 1: explored
    place(&tracked, 6, 4);   // id 2: edited only
    place(&untracked, 8, 4); // id 3: explored, not tracked
    VOK_Visible_Object_Lists lists(&p, 3);
    VOK_Tile_Change_List changes;
    changes.add(4, 4);
    changes.add(6, 4, true);
    changes.add(8, 4);
    changes.add(-1, 4); // off the map
    EXPECT_EQ(lists.add_tile_objects(f.map.get(), changes), 2);
    ASSERT_EQ(lists.count(1), 1);
    EXPECT_EQ(lists.entries(1)[0].id, 1);
    EXPECT_EQ(lists.count(0) + lists.count(2), 0);
    // The tiles let go of the objects before they go.
    for (auto& o : objects) {
        f.map->remove_tile_object(f.map->tile_at(int(o->x), int(o->y)), o.get());
        o->master = nullptr;
    }
}

} // namespace

} // namespace visibility_tests
