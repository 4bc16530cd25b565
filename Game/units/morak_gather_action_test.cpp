// The gather action: its record, the take and the delivery arithmetic, herding, the transport waits
// and the refusals of a bad record.
#include "Game/units/morak_gather_action.h"

#include "Engine/behaviour/action_enter.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/morak_action_list.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace morak_gather_action_tests {

using namespace econ_test;

VOK_Action* head(VOK_Static_Object* u) {
    return u->get_action_list()->current();
}

TEST(MorakGather, RecordLoadsAndSavesByteForByte) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
    VOK_Static_Object* depot = f.thing(1, depot_type, 2.5f, 5.5f);
    MORAK_Action_List list(u);
    auto a = std::make_unique<MORAK_Action_Gather>(u, f.task, bush);
    EXPECT_EQ(a->target_class, 2);
    EXPECT_EQ(a->x, 9.5f);
    a->herd_flag = 1;
    a->reserved = 7;
    a->last_x = 3.25f;
    a->last_y = 4.5f;
    a->pen_id = depot->id;
    a->set_target2(depot);
    a->state = 8;
    list.append(std::move(a));
    list.append(std::make_unique<MORAK_Action_Gather>(u, f.task, 7.5f, 8.5f, 0.0f));
    const std::vector<uint8_t> first = saved(list);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(u);
    ASSERT_TRUE(back.load(in));
    back.relink();
    ASSERT_EQ(back.count(), 2);
    auto* g = dynamic_cast<MORAK_Action_Gather*>(back.at(0));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->herd_flag, 1);
    EXPECT_EQ(g->reserved, 7);
    EXPECT_EQ(g->last_x, 3.25f);
    EXPECT_EQ(g->pen_id, depot->id);
    EXPECT_EQ(g->get_target(), bush);
    EXPECT_EQ(g->get_target2(), depot);
    EXPECT_EQ(saved(back), first);
    // The own fields sit after the base record in their saved order: class, herd flag, reserved,
    // last x, last y, pen id (22 bytes at the end of the first action's record).
    const std::vector<uint8_t> second_only = [&] {
        MORAK_Action_List one(u);
        one.append(std::make_unique<MORAK_Action_Gather>(u, f.task, 7.5f, 8.5f, 0.0f));
        return saved(one);
    }();
    const size_t first_end = first.size() - (second_only.size() - 2) - 2; // the list's end mark (2)
    Byte_Reader tail(first.data() + first_end - 22, 22);
    EXPECT_EQ(tail.i32(), 2);
    EXPECT_EQ(tail.i32(), 1);
    EXPECT_EQ(tail.i16(), 7);
    EXPECT_EQ(tail.f32(), 3.25f);
    EXPECT_EQ(tail.f32(), 4.5f);
    EXPECT_EQ(tail.i32(), depot->id);
}

TEST(MorakGather, BadRecordsAreRefused) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    MORAK_Action_List list(u);
    list.append(std::make_unique<MORAK_Action_Gather>(u, f.task, 7.5f, 8.5f, 0.0f));
    const std::vector<uint8_t> good = saved(list);
    // The own fields end 2 bytes before the end (the list's end mark).
    const size_t end = good.size() - 2;
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const float nan = std::nanf("");
    std::vector<uint8_t> nan_bytes(4);
    std::memcpy(nan_bytes.data(), &nan, 4);
    const Case cases[] = {
        {"a herd flag of 2", end - 18, {2, 0, 0, 0}},
        {"a last x that is not a number", end - 12, nan_bytes},
        {"a last y that is infinite", end - 8, {0, 0, 0x80, 0x7f}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.at));
        Byte_Reader r(bad.data(), bad.size());
        VOK_Memory_In in(r);
        MORAK_Action_List back(u);
        EXPECT_FALSE(back.load(in)) << c.what;
    }
    // Every cut of the record is refused.
    for (size_t n = 0; n + 1 < good.size(); ++n) {
        Byte_Reader r(good.data(), n);
        VOK_Memory_In in(r);
        MORAK_Action_List back(u);
        EXPECT_FALSE(back.load(in)) << n;
    }
}

// One tick of taking (0.5 s, unit rate 2, task rate 1: 1.0 a tick) from a target, capacity 10.
TEST(MorakGather, TakeArithmetic) {
    struct Case {
        const char* what;
        float load, amount, rate;
        int instant;
        float load_after, amount_after;
        uint8_t state_after;
    };
    const float rest = 1.0625f - 1.0f;
    const Case cases[] = {
        {"a plain take", 0.0f, 100.0f, 0.0f, 0, 1.0f, 99.0f, 7},
        {"the excess stays in the target", 9.5f, 100.0f, 0.0f, 0, 10.0f, 99.5f, 8},
        {"a load within 0.1 is topped up", 8.95f, 100.0f, 0.0f, 0, 10.0f, 100.0f - 1.0f - (10.0f - 9.95f), 8},
        {"a remainder under 0.1 goes into the load", 0.0f, 1.0625f, 0.0f, 0, 1.0f + (rest + 0.01f), 0.0f, 8},
        {"an emptied target adds 0.01", 2.0f, 0.5f, 0.0f, 0, 2.51f, 0.0f, 8},
        {"the rate attribute scales the gain", 0.0f, 100.0f, 2.0f, 0, 2.0f, 99.0f, 7},
        {"a scaled excess comes back at its rate", 9.0f, 100.0f, 2.0f, 0, 10.0f, 99.5f, 8},
        {"a rate attribute of 0 counts as 1", 0.0f, 100.0f, -1.0f, 0, 1.0f, 99.0f, 7},
        {"instant work takes the whole amount", 0.0f, 4.0f, 0.0f, 1, 4.01f, 0.0f, 8},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        f.world().app.instant = c.instant;
        VOK_Task task = *f.task;
        if (c.rate != 0.0f) {
            task.rate_attribute = 5;
            f.w->get_player(1)->set_attribute(5, c.rate < 0.0f ? 0.0f : c.rate);
        }
        Unit* u = f.unit(1, 5.5f, 5.5f);
        VOK_Static_Object* bush = f.thing(0, bush_type, 6.0f, 5.5f, c.amount);
        f.thing(1, depot_type, 2.5f, 5.5f);
        u->set_resource(food, c.load);
        auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, &task, bush), 7);
        u->get_action_list()->update();
        EXPECT_FLOAT_EQ(u->resource_amount, c.load_after) << c.what;
        EXPECT_FLOAT_EQ(bush->resource_amount, c.amount_after) << c.what;
        EXPECT_EQ(a->state, c.state_after) << c.what;
    }
}

// Delivery at the drop site: the task's delivered kind or the carried one, nothing for a kind past
// the player's table, and a retry in 3 s when the unit stands too far.
TEST(MorakGather, DeliveryArithmetic) {
    struct Case {
        const char* what;
        int16_t resource_out;
        float unit_x;
        int attribute;
        float gained;
        bool delivered;
    };
    const Case cases[] = {
        {"the kind carried", -1, 4.5f, food, 7.75f, true},
        {"the task's delivered kind", 2, 4.5f, 2, 7.75f, true},
        {"a kind past the table", 30000, 4.5f, 30000, 0.0f, false},
        {"too far: retried in 3 s", -1, 6.5f, food, 0.0f, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        VOK_Task task = *f.task;
        task.resource_out = c.resource_out;
        Unit* u = f.unit(1, c.unit_x, 5.5f);
        VOK_Static_Object* depot = f.thing(1, depot_type, 3.0f, 5.5f);
        VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
        u->set_resource(food, 7.75f);
        auto g = std::make_unique<MORAK_Action_Gather>(u, &task, bush);
        g->set_target2(depot);
        auto* a = place(u, std::move(g), 8);
        const float before = f.attribute(1, c.attribute);
        u->get_action_list()->update();
        EXPECT_EQ(f.attribute(1, c.attribute) - before, c.gained) << c.what;
        if (c.delivered) {
            EXPECT_EQ(f.player(1).deliveries, (std::vector<Delivery>{{u->id, c.attribute, 7}})) << c.what;
            EXPECT_EQ(a->state, VOK_Action::state_goto) << c.what; // back to the bush
            EXPECT_EQ(a->get_target2(), nullptr);
        } else {
            EXPECT_TRUE(f.player(1).deliveries.empty()) << c.what;
        }
        if (c.unit_x > 5.0f) {
            EXPECT_EQ(a->timer, -3.0f);
            EXPECT_EQ(a->state, VOK_Action::state_return);
        }
    }
}

// A unit sent to its own drop site with a load goes straight home and delivers it.
TEST(MorakGather, GatherAtOwnDropSiteDelivers) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Unit* u = f.unit(1, 4.5f, 5.5f);
    VOK_Static_Object* depot = f.thing(1, depot_type, 6.5f, 5.5f);
    u->set_resource(food, 30.0f);
    const float before = f.attribute(1, food);
    u->get_action_list()->push(std::make_unique<MORAK_Action_Gather>(u, f.task, depot));
    VOK_Action* a = head(u);
    EXPECT_EQ(a->state, VOK_Action::state_return);
    EXPECT_EQ(a->get_target2(), depot);
    EXPECT_EQ(a->get_target(), nullptr);
    for (int i = 0; i < 40 && f.player(1).deliveries.empty(); ++i)
        f.tick(u);
    EXPECT_EQ(f.player(1).deliveries, (std::vector<Delivery>{{u->id, food, 30}}));
    EXPECT_EQ(f.attribute(1, food) - before, 30.0f);
}

// After a delivery whose target is gone the unit AI is asked for the next one; an id it finds whose
// object no longer exists counts as none found, and a human's gatherer walks back to its point.
TEST(MorakGather, NextTargetAfterDelivery) {
    struct Case {
        const char* what;
        int answer; // 0 none, 1 a live bush, 2 a deleted one
        int32_t list;
        bool computer;
        uint8_t state_after;
    };
    const Case cases[] = {
        {"a found bush is taken", 1, 3, false, VOK_Action::state_goto},
        {"a gone id counts as none", 2, 3, false, VOK_Action::state_move},
        {"none: a human's unit walks back", 0, 3, false, VOK_Action::state_move},
        {"none: a computer's unit ends", 0, 3, true, VOK_Action::state_done},
        {"none of kind 0: a computer's unit walks back", 0, 0, true, VOK_Action::state_move},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        f.w->get_player(1)->computer_player = c.computer ? 1 : 0;
        Unit* u = f.unit(1, 4.5f, 5.5f);
        VOK_Static_Object* depot = f.thing(1, depot_type, 3.0f, 5.5f);
        VOK_Static_Object* next = f.thing(0, bush_type, 12.5f, 9.5f, 30.0f);
        auto ai = std::make_unique<Next_AI>(u, 10);
        Next_AI* brain = ai.get();
        u->set_unit_ai(std::move(ai));
        brain->list = c.list;
        brain->answer = c.answer == 0 ? -1 : c.answer == 1 ? next->id : 99999;
        u->set_resource(food, 5.0f);
        auto g = std::make_unique<MORAK_Action_Gather>(u, f.task, 10.5f, 9.5f, 0.0f);
        g->target_class = 2;
        g->set_target2(depot);
        auto* a = place(u, std::move(g), 8);
        u->get_action_list()->update();
        EXPECT_EQ(brain->asked_kind, 2) << c.what;
        EXPECT_EQ(brain->asked, (std::array<int32_t, 4>{c.list, depot->id, c.list == 0 ? 2 : -1, 0}))
            << c.what;
        EXPECT_EQ(a->state, c.state_after) << c.what;
        if (c.answer == 1) {
            EXPECT_EQ(a->get_target(), next);
        }
    }
}

// Only a living creature is killed before it is gathered: a standing bush (state 2, no unit) is
// walked to and gathered, another's live animal is attacked, a dying one is walked to.
TEST(MorakGather, OnlyLivingCreaturesAreAttackedFirst) {
    struct Case {
        const char* what;
        int owner;
        int16_t type;
        uint8_t object_state;
        uint8_t state_after;
    };
    const Case cases[] = {
        {"a standing bush", 0, bush_type, 2, VOK_Action::state_goto},
        {"a cut bush", 0, bush_type, 3, VOK_Action::state_goto},
        {"another's live animal", 2, animal_type, 2, VOK_Action::state_attack},
        {"a dying animal", 2, animal_type, 3, VOK_Action::state_goto},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        VOK_Static_Object* t = c.type == bush_type ? f.thing(c.owner, c.type, 12.5f, 5.5f, 25.0f)
                                                   : f.unit(c.owner, 12.5f, 5.5f, c.type);
        t->set_state(c.object_state);
        Unit* u = f.unit(1, 6.5f, 5.5f);
        auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, t), 0);
        a->set_state(VOK_Action::state_goto);
        EXPECT_EQ(a->state, c.state_after) << c.what;
        EXPECT_EQ(a->get_sub_actions()->has_actions(), true) << c.what;
        EXPECT_EQ(a->get_sub_actions()->current()->get_type(),
                  c.state_after == VOK_Action::state_attack ? 9 : 1)
            << c.what;
    }
}

// Herding a live animal of the own player: slaughtered at the pen (within 3), attacked where it
// stands from 30 on, else driven to the pen with the idle own animals around it, 16 at most.
TEST(MorakGather, HerdingByDistanceToThePen) {
    struct Case {
        const char* what;
        float animal_x;
        uint8_t state_after;
    };
    // The pen at x 3.5 (radius 1), the animal's radius 0.25: the edge distance is dx - 1.25.
    const Case cases[] = {
        {"2.5 from the pen: slaughtered", 3.5f + 1.25f + 2.5f, VOK_Action::state_attack},
        {"35 away: attacked where it stands", 3.5f + 1.25f + 35.0f, VOK_Action::state_attack},
        {"10 away: driven", 3.5f + 1.25f + 10.0f, VOK_Action::state_delay},
    };
    for (const Case& c : cases) {
        Fixture f(50);
        ASSERT_TRUE(f.w);
        f.thing(1, pen_type, 3.5f, 10.5f);
        Unit* animal = f.unit(1, c.animal_x, 10.5f, animal_type);
        Unit* u = f.unit(1, c.animal_x + 1.0f, 10.5f);
        auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, animal), 0);
        a->set_state(VOK_Action::state_work);
        EXPECT_EQ(a->state, c.state_after) << c.what;
        const bool driven = c.state_after == VOK_Action::state_delay;
        EXPECT_EQ(a->herd_flag, driven ? 1 : 0) << c.what;
        EXPECT_EQ(animal->get_action_list()->has_actions(), driven) << c.what;
    }
    // Twenty idle own animals around the first: 16 in all are driven.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        f.thing(1, pen_type, 2.5f, 10.5f);
        Unit* first = f.unit(1, 20.5f, 10.5f, animal_type);
        std::vector<Unit*> herd;
        for (int i = 0; i < 20; ++i)
            herd.push_back(f.unit(1, 18.5f + float(i % 5), 8.5f + float(i / 5), animal_type));
        Unit* foreign = f.unit(2, 21.5f, 11.5f, animal_type);
        Unit* u = f.unit(1, 21.5f, 10.5f);
        auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, first), 0);
        a->set_state(VOK_Action::state_work);
        int driven = first->get_action_list()->has_actions() ? 1 : 0;
        for (Unit* h : herd)
            driven += h->get_action_list()->has_actions() ? 1 : 0;
        EXPECT_EQ(driven, MORAK_Action_Gather::herd_limit);
        EXPECT_FALSE(foreign->get_action_list()->has_actions());
    }
}

// In Delay: an animal that stopped is attacked at the next check, one that ran off is followed.
TEST(MorakGather, DelayWatchesTheHerdedAnimal) {
    Fixture f;
    ASSERT_TRUE(f.w);
    f.thing(1, pen_type, 2.5f, 10.5f);
    Unit* animal = f.unit(1, 14.5f, 10.5f, animal_type);
    Unit* u = f.unit(1, 15.5f, 10.5f);
    auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, animal), 0);
    a->set_state(VOK_Action::state_work);
    ASSERT_EQ(a->state, VOK_Action::state_delay);
    // Ran off: farther than 1.5 from the gatherer at the check.
    animal->x = 10.5f;
    u->get_action_list()->update();
    u->get_action_list()->update();
    EXPECT_EQ(a->state, VOK_Action::state_goto);
    // Idle: attacked.
    a->set_state(VOK_Action::state_delay);
    animal->get_action_list()->clear();
    u->get_action_list()->update();
    EXPECT_EQ(a->state, VOK_Action::state_attack);
}

// A computer player's gatherer whose target lies in another zone, while the player owns a class-17
// object, waits in 244 until an enter action is among its sub-actions, rides and goes on when set
// down; the same way home (247 to 249, then Return).
TEST(MorakGather, TransportWaits) {
    for (const bool home : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        VOK_Player* p = f.w->get_player(1);
        p->computer_player = 1;
        p->class_counts[17] = 1;
        Unit* u = f.unit(1, 5.5f, 5.5f);
        u->other_zone = true;
        VOK_Static_Object* bush = f.thing(0, bush_type, 15.5f, 5.5f, 30.0f);
        VOK_Static_Object* depot = f.thing(1, depot_type, 20.5f, 5.5f);
        VOK_Static_Object* boat = f.unit(1, 6.5f, 5.5f);
        if (home) u->set_resource(food, 5.0f);
        auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, home ? depot : bush), 0);
        a->activate(1);
        const uint8_t wait = home ? 247 : 244;
        EXPECT_EQ(a->state, wait);
        f.tick(u);
        EXPECT_EQ(a->state, wait); // nothing to ride yet
        a->get_sub_actions()->push(std::make_unique<VOK_Action_Enter>(u, nullptr, boat));
        u->get_action_list()->update();
        EXPECT_EQ(a->state, wait + 1);
        // Taken in: the contained update makes the step to riding.
        a->update_contained();
        EXPECT_EQ(a->state, wait + 2);
        EXPECT_EQ(u->get_action_list()->count(), 1);
        // Still aboard while inside; set down (no container): on to Goto or Return.
        u->other_zone = false;
        u->get_action_list()->update();
        EXPECT_EQ(a->state, home ? VOK_Action::state_return : VOK_Action::state_goto);
    }
    // A human player's gatherer walks.
    Fixture f;
    ASSERT_TRUE(f.w);
    f.w->get_player(1)->class_counts[17] = 1;
    Unit* u = f.unit(1, 5.5f, 5.5f);
    u->other_zone = true;
    VOK_Static_Object* bush = f.thing(0, bush_type, 15.5f, 5.5f, 30.0f);
    auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, bush), 0);
    a->activate(1);
    EXPECT_EQ(a->state, VOK_Action::state_goto);
}

// The waits of Search, Goto and Return end when the timer reaches 0, also when a fixed tick lands
// on it exactly.
TEST(MorakGather, WaitsEndWhenTheTimerReachesZero) {
    for (const float tick : {0.125f, 0.25f, 0.5f}) {
        for (const uint8_t s : {VOK_Action::state_search, VOK_Action::state_goto, VOK_Action::state_return}) {
            Fixture f;
            ASSERT_TRUE(f.w);
            f.w->tick_seconds = tick;
            Unit* u = f.unit(1, 5.5f, 5.5f);
            VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
            f.thing(1, depot_type, 2.5f, 5.5f);
            u->set_resource(food, 2.0f);
            auto* a = place(u, std::make_unique<MORAK_Action_Gather>(u, f.task, bush), s);
            a->timer = -1.0f;
            const size_t before = u->count(514);
            for (int i = 0; i < int(1.0f / tick); ++i)
                u->get_action_list()->update();
            if (s == VOK_Action::state_search) {
                EXPECT_EQ(u->count(514), before + 1) << tick;
                EXPECT_EQ(a->timer, -10.0f);
            } else {
                EXPECT_EQ(a->timer, 0.0f) << int(s) << " " << tick;
                EXPECT_TRUE(a->get_sub_actions()->has_actions()) << int(s) << " " << tick;
            }
        }
    }
}

// Target class 60 never searches: a human's gatherer waits, a computer's ends.
TEST(MorakGather, ClassSixtyNeverNotifiesASearch) {
    for (const bool computer : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        f.w->get_player(1)->computer_player = computer ? 1 : 0;
        Unit* u = f.unit(1, 5.5f, 5.5f);
        auto g = std::make_unique<MORAK_Action_Gather>(u, f.task, 7.5f, 5.5f, 0.0f);
        g->target_class = 60;
        auto* a = place(u, std::move(g), 0);
        a->set_state(VOK_Action::state_search);
        EXPECT_EQ(u->count(514), 0u);
        EXPECT_EQ(a->state, computer ? VOK_Action::state_done : VOK_Action::state_wait);
    }
}

// A full cycle on the small map: every load reaches the owner's food, then the gatherer searches.
TEST(MorakGather, GatherDeliverCycle) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Unit* u = f.unit(1, 6.5f, 5.5f);
    VOK_Static_Object* bush = f.thing(0, bush_type, 11.5f, 5.5f, 25.0f);
    f.thing(1, depot_type, 3.5f, 5.5f);
    const float before = f.attribute(1, food);
    u->get_action_list()->push(std::make_unique<MORAK_Action_Gather>(u, f.task, bush));
    for (int i = 0; i < 400 && head(u) && head(u)->state != VOK_Action::state_search; ++i)
        f.tick(u);
    ASSERT_TRUE(head(u));
    EXPECT_EQ(head(u)->state, VOK_Action::state_search);
    EXPECT_NEAR(f.attribute(1, food) - before, 25.0f, 0.02f);
    EXPECT_EQ(f.player(1).deliveries.size(), 3u);
    EXPECT_EQ(bush->resource_amount, 0.0f);
    ASSERT_FALSE(u->notices.empty());
    EXPECT_EQ(u->notices.back().code, 514);
    EXPECT_EQ(u->notices.back().activity, 613);
    EXPECT_EQ(u->notices.back().value1, 2);
}

} // namespace morak_gather_action_tests
