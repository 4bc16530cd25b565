// The train action: its record, a unit made and sent on, what a missing type, a stop and a full
// neighbourhood do, the 83 -> 293 draw and the pace of computer players.
#include "Game/units/morak_train_action.h"

#include "Engine/data/data_io.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

namespace morak_train_action_tests {

constexpr int16_t barracks_type = 290;
constexpr int16_t soldier_type = 291;
constexpr int16_t scout_type = 83;
constexpr int16_t rider_type = 293;

struct Events : VOK_World_Services {
    void notify(int event, int player, int v1, int v2, int v3) override {
        events.push_back({event, player, v1, v2, v3});
    }
    int instant_work() const override { return instant; }
    int count(int event) const {
        int n = 0;
        for (const auto& e : events)
            n += e[0] == event ? 1 : 0;
        return n;
    }
    std::vector<std::array<int, 5>> events;
    int instant = 0;
};

struct Train_Game {
    // Outlives the world, whose objects leave it when they go.
    std::unique_ptr<VOK_Player_Visible_Map> sight;
    std::unique_ptr<MORAK_World> w = std::make_unique<MORAK_World>();
    Events app;
    MORAK_Building_Object* barracks = nullptr;

    Train_Game() {
        world_test::fill_definitions(*w);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 24;
        settings.player_count = 2;
        if (!w->new_blank_map_game(settings, 5)) return;
        w->services = &app;
        w->tick_seconds = 0.5f;
        VOK_Player* p = w->get_player(1);
        if (p->master_types.size() < 300) p->master_types.resize(300);
        auto b = objects_test::zero_type<MORAK_Master_Building_Object>(barracks_type, 80, 100);
        b->object_class = 3;
        b->size_x = b->size_y = 1.0f;
        b->missile_type_id = -1;
        b->default_task = -1;
        b->work_rate = 1.0f;
        b->garrison_capacity = 20;
        b->completion_research_id = -1;
        p->master_types[size_t(barracks_type)] = std::move(b);
        for (int16_t id : {soldier_type, scout_type, rider_type}) {
            auto u = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 20);
            u->object_class = 6;
            u->size_x = u->size_y = 0.25f;
            u->missile_type_id = -1;
            u->default_task = -1;
            u->terrain_restriction = 0;
            u->speed = 1.0f;
            u->train_time = 10;
            u->train_location_id = barracks_type;
            u->costs[0] = {0, 40, 1, 0};
            u->costs[1] = {4, 1, 1, 0};
            p->master_types[size_t(id)] = std::move(u);
        }
        // Units are put out only where their player has looked.
        sight = std::make_unique<VOK_Player_Visible_Map>(w->map.get(), p);
        p->visible_map = sight.get();
        p->visible_map->add_sight_rect(0, 0, 23, 23, 1);
        p->set_attribute(0, 100.0f);
        p->set_attribute(4, 10.0f);
        p->set_attribute(32, 50.0f);
        barracks = static_cast<MORAK_Building_Object*>(
            p->get_master_type(barracks_type)->make_object(p, 10.5f, 10.5f, 0.0f));
        barracks->set_state(2);
    }
    ~Train_Game() {
        if (!w) return;
        w->game_state = 2;
        w.reset();
    }
    float attribute(int index) {
        float v = 0.0f;
        w->get_player(1)->get_attribute(index, &v);
        return v;
    }
    int units_of(int16_t type) {
        int n = 0;
        for (VOK_Static_Object* o : w->get_player(1)->objects->entries)
            n += o && o->get_master_id() == type ? 1 : 0;
        return n;
    }
};

TEST(MorakTrain, RecordAndRefusal) {
    Train_Game g;
    ASSERT_TRUE(g.barracks);
    MORAK_Action_List list(g.barracks);
    auto a = std::make_unique<MORAK_Action_Train>(g.barracks, soldier_type, 55, 0);
    a->progress = 2.5f;
    list.push_inactive(std::move(a));
    const std::vector<uint8_t> first = econ_test::saved(list);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(g.barracks);
    ASSERT_TRUE(back.load(in));
    auto* got = dynamic_cast<MORAK_Action_Train*>(back.at(0));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->progress, 2.5f);
    EXPECT_EQ(got->train_target, 55);
    EXPECT_EQ(got->is_sub_action, 1); // paid by the queue
    EXPECT_EQ(econ_test::saved(back), first);
    struct Bad {
        const char* what;
        size_t from_end;
        std::vector<uint8_t> bytes;
    };
    const Bad bad[] = {
        {"a type the owner lacks", 12, {0x10, 0x27}},
        {"a negative type", 12, {0xff, 0xff}},
        {"progress not a number", 10, {0, 0, 0xc0, 0x7f}},
    };
    for (const Bad& b : bad) {
        std::vector<uint8_t> v = first;
        for (size_t i = 0; i < b.bytes.size(); ++i)
            v[v.size() - b.from_end + i] = b.bytes[i];
        Byte_Reader br(v.data(), v.size());
        VOK_Memory_In bin(br);
        EXPECT_FALSE(MORAK_Action_List(g.barracks).load(bin)) << b.what;
    }
}

// A unit paid by the action: 10 s at work rate 1; the count and attribute 81 go back when it is
// made; event 102; it stands next to the barracks.
TEST(MorakTrain, MakesAUnit) {
    Train_Game g;
    ASSERT_TRUE(g.barracks);
    MORAK_Action_Train a(g.barracks, soldier_type, -1, 1);
    a.activate(1);
    ASSERT_EQ(a.state, VOK_Action::state_work);
    EXPECT_EQ(g.attribute(0), 60.0f);
    EXPECT_EQ(g.attribute(81), 1.0f);
    int n = 1;
    while (a.update() == 0 && n < 100) {
        ++n;
        if (n == 10) {
            EXPECT_EQ(a.progress_percent(), 45);
        }
    }
    EXPECT_EQ(n, 20);
    EXPECT_EQ(g.units_of(soldier_type), 1);
    EXPECT_EQ(g.attribute(81), 0.0f);
    EXPECT_EQ(g.app.count(102), 1);
    EXPECT_EQ(a.progress_percent(), 100);
}

// Ends without a unit: a type the player lacks ends the action at once (3), as does a building
// whose type is not the unit's train location; what the action paid comes back.
TEST(MorakTrain, EndsWithoutAUnit) {
    {
        Train_Game g;
        ASSERT_TRUE(g.barracks);
        MORAK_Action_Train a(g.barracks, 250, -1, 1);
        a.activate(1);
        EXPECT_EQ(a.update(), 3);
    }
    {
        Train_Game g;
        ASSERT_TRUE(g.barracks);
        static_cast<MORAK_Master_Combat_Object*>(g.w->get_player(1)->get_master_type(soldier_type))
            ->train_location_id = 12;
        MORAK_Action_Train a(g.barracks, soldier_type, -1, 1);
        a.activate(1);
        EXPECT_EQ(a.update(), 3);
        EXPECT_EQ(g.attribute(0), 100.0f);
        EXPECT_EQ(g.attribute(81), 0.0f);
    }
}

// The bar of a type whose train time is not above 0 shows 100 and never divides by it; progress past
// the train time shows 100, never more, and progress below 0 shows 0.
TEST(MorakTrain, BarIsClampedAndSafeAtATrainTimeNotAboveZero) {
    struct Case {
        const char* name;
        int16_t time;
        float progress;
        int percent;
    };
    for (const Case& c :
         {Case{"time 0", 0, 0.0f, 100}, Case{"time -3", -3, 2.0f, 100}, Case{"past the time", 10, 25.0f, 100},
          Case{"below 0", 10, -4.0f, 0}, Case{"half way", 10, 5.0f, 50}}) {
        Train_Game g;
        ASSERT_TRUE(g.barracks);
        static_cast<MORAK_Master_Combat_Object*>(g.w->get_player(1)->get_master_type(soldier_type))
            ->train_time = c.time;
        MORAK_Action_Train a(g.barracks, soldier_type, -1, 1);
        a.activate(1);
        a.progress = c.progress;
        EXPECT_EQ(a.progress_percent(), c.percent) << c.name;
    }
}

// A stop in the middle refunds only what the action paid; event 103 either way.
TEST(MorakTrain, StopRefundsWhatTheActionPaid) {
    for (int pay = 0; pay < 2; ++pay) {
        Train_Game g;
        ASSERT_TRUE(g.barracks);
        MORAK_Action_Train a(g.barracks, soldier_type, -1, pay);
        a.activate(1);
        a.update();
        EXPECT_EQ(a.handle_stop(), 1);
        EXPECT_EQ(g.attribute(0), 100.0f) << pay;
        EXPECT_EQ(g.attribute(81), 0.0f) << pay;
        EXPECT_EQ(g.app.count(103), 1) << pay;
        EXPECT_EQ(a.update(), 1);
    }
}

// Type 83 comes out as 293 about half of the time, never when the owner lacks 293; the count
// taken back is 83's.
TEST(MorakTrain, ScoutOrRider) {
    for (int has_rider = 0; has_rider < 2; ++has_rider) {
        Train_Game g;
        ASSERT_TRUE(g.barracks);
        g.app.instant = 1;
        g.w->get_player(1)->set_attribute(0, 100000.0f);
        if (!has_rider) g.w->get_player(1)->master_types[size_t(rider_type)].reset();
        for (int i = 0; i < 60; ++i) {
            MORAK_Action_Train a(g.barracks, scout_type, -1, 1);
            a.activate(1);
            EXPECT_EQ(a.update(), 1);
            // Made units stand in the way: the new ones are taken away.
            for (VOK_Static_Object* o : g.w->get_player(1)->objects->entries)
                if (o && o != g.barracks) o->set_position(2.5f, 2.5f, 0.0f);
        }
        const int riders = g.units_of(rider_type);
        if (has_rider) {
            EXPECT_GT(riders, 15);
            EXPECT_LT(riders, 45);
        } else {
            EXPECT_EQ(riders, 0);
        }
        EXPECT_EQ(g.units_of(scout_type) + riders, 60);
        EXPECT_EQ(g.attribute(81), 0.0f);
    }
}

// A unit whose gather point is its own barracks goes inside; a computer player on the easiest level
// takes twice as long.
TEST(MorakTrain, GatherPointAndPace) {
    {
        Train_Game g;
        ASSERT_TRUE(g.barracks);
        g.app.instant = 1;
        g.barracks->gather_point_set = 1;
        g.barracks->gather_target_id = g.barracks->id;
        MORAK_Action_Train a(g.barracks, soldier_type, -1, 1);
        a.activate(1);
        EXPECT_EQ(a.update(), 1);
        EXPECT_EQ(g.barracks->get_contents_count(), 1);
    }
    {
        Train_Game g;
        ASSERT_TRUE(g.barracks);
        g.w->get_player(1)->computer_player = 1;
        g.w->difficulty = 4;
        MORAK_Action_Train a(g.barracks, soldier_type, -1, 1);
        a.activate(1);
        int n = 1;
        while (a.update() == 0 && n < 100)
            ++n;
        EXPECT_EQ(n, 40);
    }
}

} // namespace morak_train_action_tests
