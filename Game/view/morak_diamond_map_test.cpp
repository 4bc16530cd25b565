// The mini-map's ring of five signals: new objects take the slots in turn and wrap, a repeated object
// restarts its own slot, and jumps walk back through the signals, old ones included. The military
// display's marks of buildings that hold soldiers.
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/units/building_test_support.h"
#include "Game/view/morak_diamond_map.h"

#include <algorithm>
#include <array>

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

// ---------------------------------------------------------------- the military display

namespace morak_diamond_map_tests {

// The dots the mini-map draws, by object id.
struct Recording_Map : MORAK_Diamond_Map {
    std::vector<int32_t> dotted;
    std::vector<std::array<int, 4>> crosses; // column, row, colour, size
    void draw_dot(int, int, int, int, VOK_Static_Object* o) override { dotted.push_back(o ? o->id : -1); }
    void draw_cross(int column, int row, int colour, int size) override {
        crosses.push_back({column, row, colour, size});
    }
    bool drew(const VOK_Static_Object* o) const {
        return o && std::find(dotted.begin(), dotted.end(), o->id) != dotted.end();
    }
};

// A plain 120 x 60 diamond frame (index 255 marks it), which gives the mini-map its runs.
std::vector<uint8_t> diamond_frame() {
    std::vector<uint8_t> frame(120 * 60, 9);
    for (int y = 0; y < 60; ++y) {
        const int half = 2 + (y < 30 ? y : 59 - y) * 2;
        for (int x = 60 - half; x < 60 + half; ++x)
            frame[size_t(y) * 120 + size_t(x)] = 255;
    }
    return frame;
}

// In display mode 1 an own building that can hold units shows as a marked unit while a living soldier
// is inside; empty, holding only a civilian, or holding nothing alive it is not drawn.
TEST(Military_Display, BuildingsHoldingSoldiersAreMarked) {
    building_test::Fixture f;
    ASSERT_TRUE(f.w);
    constexpr int16_t civilian = 21;
    for (int n = 1; n <= 2; ++n) {
        VOK_Player* p = f.w->get_player(n);
        p->get_master_type(building_test::hall)->garrison_capacity = 10;
        p->get_master_type(building_test::hall)->minimap_mode = 2;
        p->get_master_type(building_test::soldier)->interface_kind = 4;
        p->master_types.resize(std::max<size_t>(p->master_types.size(), civilian + 1));
        auto c = objects_test::zero_type<MORAK_Master_Combat_Object>(civilian, 70, 25);
        c->object_class = 58;
        c->interface_kind = 3;
        c->size_x = c->size_y = 0.2f;
        c->missile_type_id = -1;
        c->default_task = -1;
        p->master_types[civilian] = std::move(c);
    }
    MORAK_Building_Object* empty = f.finished(building_test::hall, 5.5f, 5.5f);
    MORAK_Building_Object* guarded = f.finished(building_test::hall, 12.5f, 5.5f);
    MORAK_Building_Object* worked = f.finished(building_test::hall, 19.5f, 5.5f);
    MORAK_Building_Object* theirs = f.finished(building_test::hall, 12.5f, 14.5f, 2);
    ASSERT_TRUE(empty && guarded && worked && theirs);
    auto put_in = [&](int16_t type, VOK_Static_Object* holder, int owner) {
        VOK_Static_Object* u =
            f.w->get_player(owner)->VOK_Player::make_object(type, holder->x, holder->y + 2.0f, 0.0f);
        ASSERT_TRUE(u);
        u->enter(holder, 1);
        ASSERT_EQ(u->get_container(), holder);
    };
    put_in(building_test::soldier, guarded, 1);
    put_in(civilian, worked, 1);
    put_in(building_test::soldier, theirs, 2);

    std::vector<uint8_t> frame = diamond_frame();
    Recording_Map m;
    m.set_area_pixels(frame.data(), frame.size(), 120, 60, 120, false);
    m.set_world(f.w.get());
    m.set_player(f.w->get_player(1));
    m.set_display_mode(1);
    m.draw_objects();
    EXPECT_TRUE(m.drew(guarded));
    EXPECT_FALSE(m.drew(empty));
    EXPECT_FALSE(m.drew(worked)) << "a civilian inside marks nothing";
    EXPECT_FALSE(m.drew(theirs)) << "the mark is the viewer's own";

    // A soldier inside that has died no longer marks the building; mode 0 draws every building.
    guarded->content_at(0)->state = 7;
    m.dotted.clear();
    m.draw_objects();
    EXPECT_FALSE(m.drew(guarded));
    m.set_display_mode(0);
    m.dotted.clear();
    m.draw_objects();
    EXPECT_TRUE(m.drew(guarded) && m.drew(empty) && m.drew(worked));
}

// A selected building of kind 2, 10 or 11 with its gather point set gets a cross there, in every
// display mode; without a point set, or of another kind, none.
TEST(Military_Display, SelectedBuildingsShowTheirGatherPoint) {
    building_test::Fixture f;
    ASSERT_TRUE(f.w);
    f.w->get_player(1)->get_master_type(building_test::hall)->interface_kind = 2;
    MORAK_Building_Object* b = f.finished(building_test::hall, 5.5f, 5.5f);
    ASSERT_TRUE(b);
    std::vector<uint8_t> frame = diamond_frame();
    Recording_Map m;
    m.set_area_pixels(frame.data(), frame.size(), 120, 60, 120, false);
    m.set_world(f.w.get());
    m.set_player(f.w->get_player(1));
    f.w->get_player(1)->select_object(b, 0);
    m.draw_objects();
    EXPECT_TRUE(m.crosses.empty()) << "no gather point set";
    b->set_gather_point(14.0f, 9.0f, -1, -1);
    for (int mode : {0, 1, 2}) {
        m.set_display_mode(mode);
        m.crosses.clear();
        m.draw_objects();
        EXPECT_EQ(m.crosses, (std::vector<std::array<int, 4>>{{14, 9, 255, 2}})) << mode;
    }
    f.w->get_player(1)->get_master_type(building_test::hall)->interface_kind = 3;
    m.crosses.clear();
    m.draw_objects();
    EXPECT_TRUE(m.crosses.empty()) << "kind 3 has no gather point on the mini-map";
}

} // namespace morak_diamond_map_tests
