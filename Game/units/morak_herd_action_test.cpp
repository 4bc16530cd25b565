// The herd and harvest action: its record, the harvest and the rounded delivery, take-overs of
// unguarded class-1 objects and the search reminder.
#include "Game/units/morak_herd_action.h"

#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"

#include <gtest/gtest.h>

namespace morak_herd_action_tests {

using namespace econ_test;

constexpr int16_t herder_type = 43; // radius 2: takes over around itself
constexpr int16_t guard_type = 44;  // a game-layer unit

// Both types go to each player of the world, because the tests make objects from the owner's own
// type table: player 1 needs the herder there and player 2 the guard.
void add_herd_types(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        VOK_Player* p = f.w->get_player(i);
        auto h = objects_test::zero_type<VOK_Master_Combat_Object>(herder_type, 50, 25);
        h->object_class = 4;
        h->size_x = h->size_y = 2.0f;
        h->speed = 1.0f;
        h->terrain_restriction = 0;
        h->missile_type_id = -1;
        h->default_task = -1;
        h->work_rate = 2.0f;
        h->resource_capacity = 10;
        h->turn_rate = h->turn_reference_speed = VOK_Master_Static_Object::largest_float;
        p->master_types[size_t(herder_type)] = std::move(h);
        auto g = objects_test::zero_type<MORAK_Master_Combat_Object>(guard_type, 70, 25);
        g->object_class = 6;
        g->size_x = g->size_y = 0.25f;
        g->missile_type_id = -1;
        g->default_task = -1;
        g->terrain_restriction = 0;
        p->master_types[size_t(guard_type)] = std::move(g);
    }
}

TEST(MorakHerd, RecordIsTheBaseRecord) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    VOK_Static_Object* bush = f.thing(1, bush_type, 6.5f, 5.5f, 20.0f);
    MORAK_Action_List list(u);
    list.push_inactive(std::make_unique<MORAK_Action_Herd_Harvest>(u, f.task, bush));
    const std::vector<uint8_t> first = saved(list);
    MORAK_Action_List plain(u);
    // An ordinary action of the same number and target is the yardstick: equal record sizes show
    // that the herd action writes no field of its own.
    plain.push_inactive(std::make_unique<MORAK_Action>(u, 149, f.task, bush, bush->x, bush->y, bush->z));
    EXPECT_EQ(first.size(), saved(plain).size());
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(u);
    ASSERT_TRUE(back.load(in));
    back.relink();
    ASSERT_TRUE(dynamic_cast<MORAK_Action_Herd_Harvest*>(back.at(0)));
    EXPECT_EQ(saved(back), first);
    // Each cut length from 0 to two bytes short of the full record must make the load fail, so an
    // early end of the data does not pass for a whole list.
    for (size_t n = 0; n + 1 < first.size(); ++n) {
        Byte_Reader cr(first.data(), n);
        VOK_Memory_In cin(cr);
        EXPECT_FALSE(MORAK_Action_List(u).load(cin)) << n;
    }
}

// One harvest tick (0.5 s, unit rate 2, task rate 1: 1.0) from an own object, capacity 10 x f.
TEST(MorakHerd, HarvestArithmetic) {
    struct Case {
        const char* what;
        float load, amount, rate;
        int instant;
        float load_after, amount_after;
        uint8_t state_after;
    };
    // In the second row 9.25 + 1.0 = 10.25 is 0.25 over the capacity of 10, so the bush keeps that
    // 0.25 and ends at 99.25. In the third f is 2: the take of 1.0 adds 2.0 to the load, which
    // meets the capacity of 20 exactly, while the bush loses just 1.0. With instant work all 40
    // are taken and the 30 that do not fit stay.
    const Case cases[] = {
        {"a plain take", 0.0f, 100.0f, 0.0f, 0, 1.0f, 99.0f, 7},
        {"full in mid-tick: the target loses only what fits", 9.25f, 100.0f, 0.0f, 0, 10.0f, 99.25f, 8},
        {"the rate scales take and capacity", 18.0f, 100.0f, 2.0f, 0, 20.0f, 99.0f, 8},
        {"a rate of 0 counts as 1", 0.0f, 100.0f, -1.0f, 0, 1.0f, 99.0f, 7},
        {"the last of the target: home", 0.0f, 0.5f, 0.0f, 0, 0.5f, 0.0f, 8},
        {"instant work takes what fits", 0.0f, 40.0f, 0.0f, 1, 10.0f, 30.0f, 8},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        f.world().app.instant = c.instant;
        VOK_Task task = *f.task;
        // A rate of 0 in the table leaves the task as the fixture has it, while a negative one
        // names attribute 5 but sets it to 0. Both must give f = 1, so the first and fourth rows
        // expect the same numbers.
        if (c.rate != 0.0f) {
            task.rate_attribute = 5;
            f.w->get_player(1)->set_attribute(5, c.rate < 0.0f ? 0.0f : c.rate);
        }
        Unit* u = f.unit(1, 5.5f, 5.5f);
        f.thing(1, pen_type, 2.5f, 5.5f);
        VOK_Static_Object* bush = f.thing(1, bush_type, 6.0f, 5.5f, c.amount);
        bush->resource_type = 2;
        u->set_resource(2, c.load);
        // Starting in state 7 with a single update measures one take; 7 afterwards means there is
        // room left, 8 that the herder goes home, full or with the bush empty.
        auto* a = place(u, std::make_unique<MORAK_Action_Herd_Harvest>(u, &task, bush), 7);
        u->get_action_list()->update();
        EXPECT_FLOAT_EQ(u->resource_amount, c.load_after) << c.what;
        EXPECT_FLOAT_EQ(bush->resource_amount, c.amount_after) << c.what;
        EXPECT_EQ(u->resource_type, 2) << c.what;
        EXPECT_EQ(a->state, c.state_after) << c.what;
    }
}

// Delivery rounds the load; a kind's own drop site or the comm ctr takes it.
TEST(MorakHerd, DeliveryRounds) {
    struct Case {
        float load;
        int whole;
    };
    // A half goes up, so 18.5 delivers 19. The 0.2 case delivers 0, yet the checks below still
    // expect one delivery entry and the wait state.
    for (const Case& c : {Case{18.8f, 19}, Case{18.4f, 18}, Case{18.5f, 19}, Case{0.2f, 0}}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        Unit* u = f.unit(1, 4.5f, 5.5f);
        f.thing(1, farm_pen_type, 3.0f, 5.5f);
        u->set_resource(food, c.load);
        auto* a = place(u, std::make_unique<MORAK_Action_Herd_Harvest>(u, f.task, nullptr), 0);
        a->set_state(VOK_Action::state_return);
        ASSERT_TRUE(a->get_target2()) << c.load;
        const float before = f.attribute(1, food);
        for (int i = 0; i < 10 && u->resource_amount > 0.0f; ++i)
            f.tick(u);
        EXPECT_EQ(f.attribute(1, food) - before, float(c.whole)) << c.load;
        EXPECT_EQ(f.player(1).deliveries, (std::vector<Delivery>{{u->id, food, c.whole}})) << c.load;
        EXPECT_EQ(a->state, VOK_Action::state_wait); // a human's herder without a target
    }
    EXPECT_EQ(MORAK_Action_Herd_Harvest::delivered_amount(18.8f), 19);
}

// Return's 3-second wait ends when the timer reaches 0, also when a fixed tick lands on it exactly:
// the walk to the drop site starts again.
TEST(MorakHerd, ReturnWaitEndsWhenTheTimerReachesZero) {
    for (const float tick : {0.125f, 0.25f, 0.5f}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        f.w->tick_seconds = tick;
        Unit* u = f.unit(1, 12.5f, 5.5f);
        f.thing(1, farm_pen_type, 3.0f, 5.5f);
        u->set_resource(food, 5.0f);
        auto* a = place(u, std::make_unique<MORAK_Action_Herd_Harvest>(u, f.task, nullptr), 0);
        a->set_state(VOK_Action::state_return);
        // With the sub-actions cleared here, the final has_actions check can pass only if a new
        // walk was started during the updates.
        a->get_sub_actions()->clear();
        a->timer = -3.0f;
        // The timer counts up from -3 to 0. The steps 0.125, 0.25 and 0.5 are exact in binary, so
        // 24, 12 and 6 additions land on exactly 0.0.
        for (int i = 0; i < int(3.0f / tick); ++i)
            u->get_action_list()->update();
        EXPECT_EQ(a->timer, 0.0f) << tick;
        EXPECT_EQ(a->state, VOK_Action::state_return) << tick;
        EXPECT_TRUE(a->get_sub_actions()->has_actions()) << tick;
    }
}

// Class-1 objects of another player around the herder become its player's while no combat unit of
// theirs guards them; a guarded one stays.
TEST(MorakHerd, TakesOverUnguardedAnimals) {
    for (const bool guarded : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_herd_types(f);
        Unit* u = f.unit(1, 10.5f, 10.5f, herder_type);
        VOK_Static_Object* own = f.thing(1, bush_type, 11.0f, 10.5f, 30.0f);
        Unit* stray = f.unit(2, 11.5f, 11.5f, animal_type);
        // The guard stands one tile from the stray and belongs to the same player 2; nothing else
        // differs between the two passes.
        if (guarded) {
            VOK_Player* p2 = f.w->get_player(2);
            VOK_Static_Object* g = p2->get_master_type(guard_type)->make_object(p2, 12.5f, 11.5f, 0.0f);
            ASSERT_TRUE(g);
        }
        auto* a = place(u, std::make_unique<MORAK_Action_Herd_Harvest>(u, f.task, own), 0);
        // Setting state 202 directly lets a single update do the take-over pass. The herder's own
        // bush is its target, so both passes must end in state_work2.
        a->set_state(MORAK_Action_Herd_Harvest::state_herd);
        u->get_action_list()->update();
        EXPECT_EQ(stray->owner == f.w->get_player(1), !guarded) << guarded;
        EXPECT_EQ(a->state, VOK_Action::state_work2);
    }
}

// A new target of another kind drops the load; the same kind keeps it.
TEST(MorakHerd, NewTargetOfAnotherKindDropsTheLoad) {
    // The load is 6.0 of kind 2 in both passes; only the kind of the second bush changes, so that
    // alone decides whether the load survives.
    for (const int16_t kind : {int16_t(2), int16_t(1)}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        Unit* u = f.unit(1, 5.5f, 5.5f);
        VOK_Static_Object* first = f.thing(1, bush_type, 6.5f, 5.5f, 30.0f);
        first->resource_type = 2;
        VOK_Static_Object* second = f.thing(1, bush_type, 8.5f, 5.5f, 30.0f);
        second->resource_type = kind;
        u->set_resource(2, 6.0f);
        auto* a = place(u, std::make_unique<MORAK_Action_Herd_Harvest>(u, f.task, first), 0);
        a->redirect(second, second->x, second->y, 0.0f);
        EXPECT_EQ(a->get_target(), second);
        EXPECT_EQ(u->resource_amount, kind == 2 ? 6.0f : 0.0f) << kind;
    }
}

// A searching herder reminds its unit AI once every 10 seconds.
TEST(MorakHerd, SearchRemindsEveryTenSeconds) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    auto* a = place(u, std::make_unique<MORAK_Action_Herd_Harvest>(u, f.task, nullptr), 0);
    a->activate(1);
    EXPECT_EQ(a->state, VOK_Action::state_search);
    for (int i = 0; i < 60; ++i) // 30 s of 0.5 s ticks
        u->get_action_list()->update();
    // Thirty seconds at one reminder each ten give three; one more sent on entering the search
    // would make it four.
    EXPECT_EQ(u->count(514), 3u);
    EXPECT_EQ(u->notices.back(), (Notice{514, 632, f.task->target_type_id, 0}));
}

} // namespace morak_herd_action_tests

namespace morak_herd_action_tests {

// Deleting the action drops any load but kind 57 and reports the end (506, activity 632).
TEST(MorakHerd, DeletionDropsTheLoadAndReportsTheEnd) {
    for (const int16_t kind : {int16_t(2), int16_t(57)}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        Unit* u = f.unit(1, 5.5f, 5.5f);
        VOK_Static_Object* bush = f.thing(1, bush_type, 6.5f, 5.5f, 20.0f);
        bush->resource_type = kind;
        place(u, std::make_unique<MORAK_Action_Herd_Harvest>(u, f.task, bush), 0);
        // The load has the bush's own kind, so a mismatch between the two cannot be what empties
        // it.
        u->set_resource(kind, 6.0f);
        // Clearing the list destroys the action, so its destructor has run before the checks, and
        // its notice must be the last one sent.
        u->get_action_list()->clear();
        EXPECT_EQ(u->resource_amount, kind == 57 ? 6.0f : 0.0f) << kind;
        EXPECT_EQ(u->notices.back(), (Notice{506, 632, 0, 0})) << kind;
    }
}

} // namespace morak_herd_action_tests
