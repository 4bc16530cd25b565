// The repair action: its record, the repair amounts by target and repairer count, the far arrival
// and the ends of a repair.
#include "Game/units/morak_repair_action.h"

#include "Game/units/building_test_support.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"

#include <gtest/gtest.h>

namespace morak_repair_action_tests {

using namespace econ_test;

constexpr int16_t shed_type = 40;    // a game building, 100 hit points
constexpr int16_t cart_type = 41;    // a game unit, 100 hit points
constexpr int16_t boulder_type = 42; // an engine object, 100 hit points

void add_repair_types(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        VOK_Player* p = f.w->get_player(i);
        auto shed = objects_test::zero_type<MORAK_Master_Building_Object>(shed_type, 80, 100);
        shed->object_class = 3;
        shed->size_x = shed->size_y = 1.0f;
        shed->missile_type_id = -1;
        shed->default_task = -1;
        p->master_types[size_t(shed_type)] = std::move(shed);
        auto cart = objects_test::zero_type<MORAK_Master_Combat_Object>(cart_type, 70, 100);
        cart->object_class = 4;
        cart->size_x = cart->size_y = 0.5f;
        cart->missile_type_id = -1;
        cart->default_task = -1;
        cart->terrain_restriction = 0;
        p->master_types[size_t(cart_type)] = std::move(cart);
        auto boulder = objects_test::zero_type<VOK_Master_Combat_Object>(boulder_type, 50, 100);
        boulder->object_class = 3;
        boulder->size_x = boulder->size_y = 0.5f;
        boulder->missile_type_id = -1;
        boulder->default_task = -1;
        p->master_types[size_t(boulder_type)] = std::move(boulder);
    }
}

VOK_Static_Object* damaged(Fixture& f, int player, int16_t type, float x, float y) {
    VOK_Player* p = f.w->get_player(player);
    VOK_Static_Object* o = p->get_master_type(type)->make_object(p, x, y, 0.0f);
    o->set_state(2);
    o->hit_points = 10.0f;
    return o;
}

MORAK_Action_Repair* repairing(Fixture& f, Unit* u, VOK_Static_Object* t) {
    auto* a = place(u, std::make_unique<MORAK_Action_Repair>(u, f.task, t), 0);
    a->set_state(VOK_Action::state_work2);
    return a;
}

TEST(MorakRepair, RecordLoadsAndSavesByteForByte) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_repair_types(f);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    VOK_Static_Object* shed = damaged(f, 1, shed_type, 6.5f, 5.5f);
    MORAK_Action_List list(u);
    auto made = std::make_unique<MORAK_Action_Repair>(u, f.task, shed);
    MORAK_Action_Repair* a = made.get();
    list.append(std::move(made));
    a->set_state(VOK_Action::state_work2);
    a->move_snapshot = 9;
    EXPECT_EQ(a->counted, 1);
    const std::vector<uint8_t> first = saved(list);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(u);
    ASSERT_TRUE(back.load(in));
    back.relink();
    auto* got = dynamic_cast<MORAK_Action_Repair*>(back.at(0));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->move_snapshot, 9);
    EXPECT_EQ(got->counted, 1);
    EXPECT_EQ(saved(back), first);
    // The record ends in snapshot (1) and counted (4) before the list's end mark.
    Byte_Reader tail(first.data() + first.size() - 7, 5);
    EXPECT_EQ(tail.u8(), 9);
    EXPECT_EQ(tail.i32(), 1);
    std::vector<uint8_t> bad = first;
    bad[bad.size() - 6] = 3;
    Byte_Reader br(bad.data(), bad.size());
    VOK_Memory_In bin(br);
    EXPECT_FALSE(MORAK_Action_List(u).load(bin));
    for (size_t n = 0; n + 1 < first.size(); ++n) {
        Byte_Reader cr(first.data(), n);
        VOK_Memory_In cin(cr);
        EXPECT_FALSE(MORAK_Action_List(u).load(cin)) << n;
    }
}

// One Work2 tick (0.5 s, unit rate 2, task rate 1: 1.0 of repair) by n repairers on the target.
TEST(MorakRepair, AmountsByTargetAndRepairers) {
    struct Case {
        const char* what;
        int16_t type;
        int repairers;
        float each;
    };
    const Case cases[] = {
        {"one repairer on a building", shed_type, 1, 1.0f},
        {"three on a building: each twice the rate", shed_type, 3, 2.0f},
        {"a game unit gets a quarter", cart_type, 1, 0.25f},
        {"an engine object, not counted", boulder_type, 3, 1.0f},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_repair_types(f);
        VOK_Static_Object* t = damaged(f, 1, c.type, 8.5f, 5.5f);
        std::vector<Unit*> units;
        for (int i = 0; i < c.repairers; ++i) {
            units.push_back(f.unit(1, 7.0f, 4.5f + float(i)));
            repairing(f, units.back(), t);
        }
        if (auto* g = dynamic_cast<MORAK_Combat_Object*>(t)) {
            EXPECT_EQ(g->builders_working, c.repairers) << c.what;
        }
        for (Unit* u : units)
            u->get_action_list()->update();
        EXPECT_FLOAT_EQ(t->hit_points, 10.0f + c.each * float(c.repairers)) << c.what;
        for (Unit* u : units)
            u->get_action_list()->clear();
        if (auto* g = dynamic_cast<MORAK_Combat_Object*>(t)) {
            EXPECT_EQ(g->builders_working, 0) << c.what;
        }
    }
}

// Full hit points end the repair with 506; a target that is no longer an ally's, is too weak or is
// gone ends it without a failure.
TEST(MorakRepair, EndsOfARepair) {
    struct Case {
        const char* what;
        int change; // 0 nearly full, 1 enemy owner, 2 below 0.5 hit points, 3 deleted
    };
    const Case cases[] = {{"repaired to full", 0}, {"now an enemy's", 1}, {"too weak", 2}, {"gone", 3}};
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_repair_types(f);
        VOK_Static_Object* t = damaged(f, 1, shed_type, 8.5f, 5.5f);
        Unit* u = f.unit(1, 7.0f, 5.5f);
        MORAK_Action_Repair* a = repairing(f, u, t);
        if (c.change == 0) t->hit_points = 99.5f;
        if (c.change == 1) t->change_owner(f.w->get_player(2));
        if (c.change == 2) t->hit_points = 0.25f;
        if (c.change == 3) delete t;
        VOK_Action_List* list = u->get_action_list();
        uint8_t r = list->update();
        if (c.change == 0) {
            EXPECT_EQ(a->state, VOK_Action::state_done) << c.what;
            r = list->update();
        }
        EXPECT_EQ(r, 1) << c.what;
        EXPECT_EQ(u->count(505), 0u) << c.what;
        EXPECT_EQ(u->count(506), 1u) << c.what;
        if (c.change == 0) {
            EXPECT_EQ(t->hit_points, 100.0f);
        }
    }
}

// The repairer's owner pays for the hit points (half the price for all of them), also on an ally's
// building, whose owner never pays. An owner who cannot pay stops the repair: game event 107 names
// the building, nothing is repaired, and the action waits.
TEST(MorakRepair, TheRepairersOwnerPays) {
    struct Case {
        const char* what;
        int target_owner;
        float stock; // the repairer's owner's food and carbon
        bool paid;
    };
    const Case cases[] = {
        {"own building, stock to pay", 1, 1000.0f, true},
        {"own building, no stock", 1, 0.0f, false},
        {"own building, food but no carbon", 1, -1.0f, false},
        {"an ally's building", 2, 1000.0f, true},
        {"an ally's building, the repairer's owner poor", 2, 0.0f, false},
    };
    for (const Case& c : cases) {
        building_test::Fixture f;
        ASSERT_TRUE(f.w);
        for (int a : {1, 2})
            f.w->get_player(a)->set_diplomacy_stance(3 - a, 0);
        f.set(1, 0, c.stock < 0.0f ? 1000.0f : c.stock);
        f.set(1, 1, c.stock < 0.0f ? 0.0f : c.stock);
        f.set(2, 0, 1000.0f);
        f.set(2, 1, 1000.0f);
        VOK_Player* p = f.w->get_player(1);
        static_cast<MORAK_Master_Combat_Object*>(p->master_types[building_test::soldier].get())->work_rate = 2.0f;
        VOK_Static_Object* u = p->VOK_Player::make_object(building_test::soldier, 6.5f, 5.5f, 0.0f);
        ASSERT_NE(u, nullptr);
        u->set_state(2);
        MORAK_Building_Object* hall = f.finished(building_test::hall, 8.5f, 5.5f, c.target_owner);
        ASSERT_NE(hall, nullptr);
        hall->hit_points = 10.0f;
        VOK_Task task(0);
        task.task_type = MORAK_Action_Repair::action_type;
        task.work_rate = 1.0f;
        auto* a = place(u, std::make_unique<MORAK_Action_Repair>(u, &task, hall), 0);
        a->set_state(VOK_Action::state_work2);
        u->get_action_list()->update();
        // One step: 0.5 s x work rate 2: 1 hit point of 100, 1/200 of the price (100 food, 50 carbon).
        EXPECT_EQ(hall->hit_points, c.paid ? 11.0f : 10.0f) << c.what;
        const float food = c.stock < 0.0f ? 1000.0f : c.stock;
        EXPECT_EQ(f.attr(1, 0), c.paid ? food - 0.5f : food) << c.what;
        EXPECT_EQ(f.attr(1, 1), c.paid ? c.stock - 0.25f : (c.stock < 0.0f ? 0.0f : c.stock)) << c.what;
        EXPECT_EQ(f.attr(2, 0), 1000.0f) << c.what;
        EXPECT_EQ(f.attr(2, 1), 1000.0f) << c.what;
        const std::array<int, 5> refused{107, 1, hall->id, 0, 0};
        EXPECT_EQ(f.w->app.count(107), c.paid ? 0u : 1u) << c.what;
        if (!c.paid) {
            EXPECT_EQ(f.w->app.events.back(), refused) << c.what;
            EXPECT_EQ(a->state, VOK_Action::state_wait) << c.what;
            // Waiting repairs and charges nothing more.
            u->get_action_list()->update();
            EXPECT_EQ(hall->hit_points, 10.0f) << c.what;
            EXPECT_EQ(f.w->app.count(107), 1u) << c.what;
        }
        u->get_action_list()->clear();
    }
}

// A repairer that arrives more than 2.1 away waits in Delay and checks again each second.
TEST(MorakRepair, FarArrivalWaitsInDelay) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_repair_types(f);
    VOK_Static_Object* t = damaged(f, 1, shed_type, 12.5f, 5.5f);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    auto* a = place(u, std::make_unique<MORAK_Action_Repair>(u, f.task, t), 0);
    a->set_state(VOK_Action::state_goto);
    a->get_sub_actions()->clear(); // arrived (an empty sub-list answers arrival)
    a->set_state(VOK_Action::state_delay);
    EXPECT_EQ(a->timer, 1.0f);
    u->get_action_list()->update();
    u->get_action_list()->update();
    EXPECT_EQ(a->state, VOK_Action::state_delay);
    EXPECT_EQ(a->timer, 1.0f); // checked, still far
    u->x = 10.5f;
    u->get_action_list()->update();
    u->get_action_list()->update();
    EXPECT_EQ(a->state, VOK_Action::state_work);
}

} // namespace morak_repair_action_tests
