// The mini-map's ring of five signals: new objects take the slots in turn and wrap, a repeated object
// restarts its own slot, and jumps walk back through the signals, old ones included.
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/view/morak_diamond_map.h"

#include <gtest/gtest.h>

namespace morak_diamond_map_tests {

struct Signals : ::testing::Test {
    std::unique_ptr<VOK_Game_World> world = objects_test::small_world(30, 20);
    MORAK_Diamond_Map m;
    uint32_t time = 5000;
    std::vector<VOK_Static_Object*> objects;

    void SetUp() override {
        ASSERT_TRUE(world);
        m.clock = [this] { return time; };
        m.set_world(world.get());
        m.set_player(world->get_player(1));
        for (int i = 0; i < 6; ++i)
            objects.push_back(objects_test::make(*world, 1, 0, 2.0f + 3.0f * float(i), 4.0f + float(i)));
    }
    VOK_Player& viewer() { return *world->get_player(1); }
};

TEST_F(Signals, NewObjectsTakeTheSlotsInTurnAndTheSixthWrapsToTheFirst) {
    for (int i = 0; i < 5; ++i) {
        m.signal_object(objects[size_t(i)], 0);
        EXPECT_EQ(m.last_signal, i);
        EXPECT_EQ(m.ring_full, i == 4 ? 1 : 0);
    }
    m.signal_object(objects[5], 0);
    EXPECT_EQ(m.last_signal, 0);
    EXPECT_EQ(m.signal_object_id[0], objects[5]->id);
    EXPECT_EQ(m.signal_object_id[1], objects[1]->id);
    EXPECT_EQ(m.next_signal, 1);
    EXPECT_EQ(m.ring_full, 1);
    m.signal_object(nullptr, 1); // nothing to mark: nothing changes
    EXPECT_EQ(m.next_signal, 1);
}

TEST_F(Signals, TheSameObjectAgainRestartsItsSlotAtItsNewPlace) {
    m.signal_object(objects[0], 0);
    m.signal_object(objects[1], 0);
    time += 3000;
    objects[1]->set_position(20.0f, 11.0f, 0.0f);
    m.signal_object(objects[1], 0);
    EXPECT_EQ(m.last_signal, 1);
    EXPECT_EQ(m.next_signal, 2);
    EXPECT_EQ(m.signal_time[1], time);
    EXPECT_EQ(m.signal_x[1], 20.0f);
    EXPECT_EQ(m.signal_y[1], 11.0f);
    EXPECT_EQ(m.signal_time[0], 5000u);
}

TEST_F(Signals, JumpsWalkBackThroughTheSignalsOldOnesIncluded) {
    for (int i = 0; i < 3; ++i)
        m.signal_object(objects[size_t(i)], 0);
    time += 10000; // long past the animation: the slots stay in use
    std::vector<float> xs;
    for (int k = 0; k < 4; ++k) {
        m.jump_to_signal();
        xs.push_back(viewer().view_x);
    }
    // The latest first, back to the first, then round to the latest (the ring is not full).
    EXPECT_EQ(xs, (std::vector<float>{objects[2]->x, objects[1]->x, objects[0]->x, objects[2]->x}));
    EXPECT_EQ(viewer().view_tile_x, int16_t(objects[2]->x));

    // A full ring steps back from the first slot to the last.
    for (int i = 3; i < 6; ++i)
        m.signal_object(objects[size_t(i)], 0);
    m.jump_to_signal(); // slot 0 (the sixth object)
    EXPECT_EQ(viewer().view_x, objects[5]->x);
    m.jump_to_signal();
    EXPECT_EQ(viewer().view_x, objects[4]->x);
}

TEST_F(Signals, ANewMiniMapHasNoSignalToJumpTo) {
    viewer().view_x = 7.0f;
    m.jump_to_signal();
    EXPECT_EQ(viewer().view_x, 7.0f);
}

} // namespace morak_diamond_map_tests
