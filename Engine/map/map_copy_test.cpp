/*
 * Runs the map's copy, turn, mirror and paste operations on a small blank game and checks the
 * buffer or the tiles afterwards. The fixture builds the world, gives each player two object types
 * and numbers the terrain of a 3 by 2 rectangle, so that a misplaced cell shows up as a wrong
 * value. Tests place objects through their players, copy a rectangle, change the buffer or the
 * world, and compare. Some edit the buffer directly to reach states that copying alone does not
 * produce.
 */
#include "Engine/map/map.h"
#include "Engine/world/world_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float pi = 3.14159274f;

struct Copy : ::testing::Test {
    // A master type taken from a player while objects of it stand; it outlives the world.
    std::unique_ptr<VOK_Master_Static_Object> lost_type;
    // Members are destroyed in reverse order of declaration, so the world and its objects go
    // before lost_type. Moving this line above it would break that.
    VOK_Game_World world;
    // Borrowed from the world, which owns the map.
    VOK_Map* map = nullptr;
    void SetUp() override {
        world_test::fill_definitions(world);
        ASSERT_TRUE(world.new_blank_map_game(2, 12, 10, 1, 1));
        map = world.map.get();
        world.terrain_restrictions = {std::vector<float>(55, 1.0f)};
        for (int p = 0; p <= 2; ++p) {
            VOK_Player* player = world.get_player(p);
            // The type list is indexed by id, so it must be long enough for ids 5 and 6; the other
            // slots added here stay empty.
            player->master_types.resize(20);
            for (int id : {5, 6}) {
                auto t = world_test::make_type(static_cast<int16_t>(id), 0, "Thing");
                t->size_x = t->size_y = 0.5f;
                player->master_types[size_t(id)] = std::move(t);
            }
        }
        // Terrain k + 10 j in the rectangle (2..4, 3..4) tells every cell apart.
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k)
                map->tile_at(2 + k, 3 + j)->terrain = static_cast<uint8_t>(k + 10 * j);
    }
    VOK_Static_Object* put(int player, int id, float x, float y) {
        return world.get_player(player)->make_object(id, x, y, 0.0f);
    }
    // Dereferences without a check, so a test may call it only after a successful copy. The
    // reference dies with the next copy_area, which replaces the buffer.
    const VOK_Copy_Buffer& buffer() { return *map->get_copy_buffer(); }
};

TEST_F(Copy, EveryOperationRefusesAnEmptyBuffer) {
    int w = -1, h = -1, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_FALSE(map->get_copy_size(&w, &h));
    EXPECT_FALSE(map->rotate_copy(0));
    EXPECT_FALSE(map->mirror_copy(1));
    EXPECT_FALSE(map->paste_area(5, 5, &x0, &y0, &x1, &y1));
    EXPECT_FALSE(map->copy_area(20, 20, 30, 30)); // wholly off the map: no buffer either
    EXPECT_EQ(map->get_copy_buffer(), nullptr);
    ASSERT_TRUE(map->copy_area(4, 4, 2, 3)); // corners in any order
    ASSERT_TRUE(map->get_copy_size(&w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // A failed copy also discards the valid buffer made just before. The far corner at -1 is the
    // nearest one that still misses the map.
    EXPECT_FALSE(map->copy_area(-9, -9, -1, -1));
    EXPECT_EQ(map->get_copy_buffer(), nullptr);
}

TEST_F(Copy, TwoTurnsMirrorBothAxesAndOppositeTurnsUndo) {
    put(1, 5, 2.5f, 3.25f);
    put(2, 6, 4.75f, 4.5f);
    ASSERT_TRUE(map->copy_area(2, 3, 4, 4));
    ASSERT_EQ(buffer().object_count, 2);
    // Copying stores angle 0, so a facing is set by hand to take the sum past a full circle.
    map->copy_buffer->objects[0].angle = 1.5f * pi;
    // Taken by value, because the turns change the buffer in place.
    const VOK_Copy_Buffer before = buffer();

    ASSERT_TRUE(map->rotate_copy(0));
    EXPECT_EQ(buffer().width, 2);
    EXPECT_EQ(buffer().height, 3);
    ASSERT_TRUE(map->rotate_copy(0));
    const VOK_Copy_Buffer& b = buffer();
    ASSERT_EQ(b.width, 3);
    ASSERT_EQ(b.height, 2);
    // Two quarter turns make a half turn, so cell (k, j) must hold what was at (2 - k, 1 - j):
    // cell (0, 0) now has 12, the old last cell.
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(b.terrain[size_t(j * 3 + k)], before.terrain[size_t((1 - j) * 3 + (2 - k))]) << k << "," << j;
    for (size_t i = 0; i < 2; ++i) {
        // Object 0 starts at (0.5, 0.25), goes to (1.75, 0.5) while the height is 2, then to (2.5,
        // 1.75) while it is 3.
        EXPECT_FLOAT_EQ(b.objects[i].x, 3.0f - before.objects[i].x);
        EXPECT_FLOAT_EQ(b.objects[i].y, 2.0f - before.objects[i].y);
    }
    EXPECT_NEAR(b.objects[0].angle, 0.5f * pi, 1e-5f); // 1.5 pi + pi, reduced
    EXPECT_NEAR(b.objects[1].angle, pi, 1e-5f);

    // This replaces the buffer that b refers to, so b must not be used from here on.
    ASSERT_TRUE(map->copy_area(2, 3, 4, 4));
    const VOK_Copy_Buffer fresh = buffer();
    ASSERT_TRUE(map->rotate_copy(0));
    ASSERT_TRUE(map->rotate_copy(1));
    EXPECT_EQ(buffer().terrain, fresh.terrain);
    EXPECT_EQ(buffer().elevation, fresh.elevation);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(buffer().objects[i].x, fresh.objects[i].x);
        EXPECT_FLOAT_EQ(buffer().objects[i].y, fresh.objects[i].y);
        EXPECT_NEAR(buffer().objects[i].angle, fresh.objects[i].angle, 1e-5f);
    }
}

TEST_F(Copy, MirrorFlipsRowsOrColumns) {
    put(1, 5, 2.5f, 3.5f);
    ASSERT_TRUE(map->copy_area(2, 3, 4, 4));
    ASSERT_TRUE(map->mirror_copy(1));
    // The stored x of 0.5 reflects in width 3 to 2.5, and the angle of 0 becomes pi.
    EXPECT_FLOAT_EQ(buffer().objects[0].x, 2.5f);
    EXPECT_NEAR(buffer().objects[0].angle, pi, 1e-6f);
    EXPECT_EQ(buffer().terrain, (std::vector<uint8_t>{2, 1, 0, 12, 11, 10}));
    // Applied on top of the first mirror, so the rows expected below are swapped and still
    // reversed.
    ASSERT_TRUE(map->mirror_copy(0));
    EXPECT_FLOAT_EQ(buffer().objects[0].y, 1.5f);
    EXPECT_EQ(buffer().terrain, (std::vector<uint8_t>{12, 11, 10, 2, 1, 0}));
}

TEST_F(Copy, PasteWritesWhatIsOnTheMapReplacesObjectsAndGrowsTheRectangle) {
    put(1, 5, 0.5f, 0.5f);
    put(2, 6, 1.5f, 0.5f);
    ASSERT_TRUE(map->copy_area(0, 0, 3, 3));
    // Filling after the copy makes the map differ from the buffer, so stamped tiles can be told
    // from untouched ones.
    map->fill(7, 3);
    VOK_Static_Object* doomed = put(1, 6, 2.5f, 2.5f);
    // The id is saved because the paste deletes the object and leaves the pointer dangling.
    const int32_t doomed_id = doomed->id;
    // The rectangle starts as the single tile (1, 1), so each of its four sides has to move. The 4
    // by 4 buffer starts at 1 - 4 / 2 = -1 and ends at 2.
    int x0 = 1, y0 = 1, x1 = 1, y1 = 1;
    ASSERT_TRUE(map->paste_area(1, 1, &x0, &y0, &x1, &y1));
    EXPECT_EQ(x0, -1);
    EXPECT_EQ(y0, -1);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(y1, 2);
    // Buffer cell (k, j) lands on tile (k - 1, j - 1): cells of row and column 0 fall off the map.
    EXPECT_EQ(map->tile_at(0, 0)->elevation, 1);
    EXPECT_EQ(map->tile_at(0, 0)->terrain, 0);
    // Tile (3, 3) lies just past the stamp's last row and column, so it keeps the filled values.
    EXPECT_EQ(map->tile_at(3, 3)->elevation, 3);
    EXPECT_EQ(map->tile_at(3, 3)->terrain, 7);
    EXPECT_EQ(world.get_object(doomed_id), nullptr);
    // (0.5, 0.5) lands at (-0.5, -0.5), off the map; (1.5, 0.5) at (0.5, -0.5), off too.
    EXPECT_EQ(map->tile_at(0, 0)->object_count, 0);

    ASSERT_TRUE(map->copy_area(0, 0, 3, 3)); // now holds no objects
    put(1, 5, 1.5f, 1.5f);
    // The stamp covers tiles 0 to 3 both ways. A buffer without objects still clears those
    // standing there, and null rectangle pointers are accepted.
    ASSERT_TRUE(map->paste_area(2, 2, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(map->tile_at(1, 1)->object_count, 0);
}

TEST_F(Copy, PastedObjectsReturnWithTheirOwnersUnlessTheOwnerOrTypeIsGone) {
    put(1, 5, 1.5f, 1.5f);
    put(2, 6, 2.5f, 1.5f);
    put(2, 5, 1.5f, 2.5f);
    ASSERT_TRUE(map->copy_area(0, 0, 3, 3));
    // The type is moved out rather than destroyed, because the object of type 6 placed above still
    // stands on the map.
    lost_type = std::move(world.get_player(2)->master_types[6]); // player 2 lost type 6
    ASSERT_TRUE(map->paste_area(8, 6, nullptr, nullptr, nullptr, nullptr));
    // The stamp starts at (8 - 2, 6 - 2) = (6, 4), so the object copied from (1.5, 1.5) lands at
    // (7.5, 5.5).
    const VOK_Tile* t = map->tile_at(7, 5);
    ASSERT_EQ(t->object_count, 1);
    EXPECT_EQ(t->objects[0]->owner->number, 1);
    EXPECT_EQ(t->objects[0]->get_master_id(), 5);
    // Type 6 would have landed here. Player 2's other object, of type 5, is still created one tile
    // away, so the check is per type and not per player.
    EXPECT_EQ(map->tile_at(8, 5)->object_count, 0);
    ASSERT_EQ(map->tile_at(7, 6)->object_count, 1);
    EXPECT_EQ(map->tile_at(7, 6)->objects[0]->owner->number, 2);

    // A player the world no longer holds.
    map->copy_buffer->objects[0].player = 7;
    // Objects are stored column by column, so entry 0 came from tile (1, 1) and entry 1 from (1,
    // 2). Player 7 tests the upper bound and -3 the lower.
    map->copy_buffer->objects[1].player = -3;
    ASSERT_TRUE(map->paste_area(4, 4, nullptr, nullptr, nullptr, nullptr));
    // The stamp starts at (2, 2), so entry 0 would have landed on this tile.
    EXPECT_EQ(map->tile_at(3, 3)->object_count, 0);
}

} // namespace
