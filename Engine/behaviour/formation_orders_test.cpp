// Group orders on a target: the choice by the members' task, horde-class groups on their own, the
// engage (members in reach first, role groups that come near, arrival, a target that is gone) and
// work orders handed to every member on arrival.
#include "Engine/behaviour/formation_orders_test_support.h"
#include "Engine/behaviour/unit_group.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace formation_test;

namespace {

VOK_Formation* form(Formation_World& fw, const std::vector<Test_Fighter*>& units) {
    VOK_Formation* f = fw.formation();
    for (Test_Fighter* u : units)
        f->add_member(u->id, -1);
    f->arrange(0);
    f->choose_leader();
    return f;
}

std::vector<Test_Fighter*> row(Formation_World& fw, int type, int n, float x, float y, int task = -1) {
    std::vector<Test_Fighter*> units;
    for (int i = 0; i < n; ++i)
        units.push_back(add_fighter(fw, type, x, y + static_cast<float>(i), 1, task));
    return units;
}

bool all_ordered_at(const std::vector<Test_Fighter*>& units, int32_t target, char kind = 'd') {
    for (const Test_Fighter* u : units)
        if (u->given.empty() || u->given.back().kind != kind || u->given.back().target != target ||
            u->formation_id != -1)
            return false;
    return true;
}

} // namespace

// The first member that answers decides: no task moves, a move task moves and engages, work codes
// work, attack codes engage, anything else sets up nothing. A member without hit points is not asked.
TEST(FormationOrders, TheMembersTaskChoosesTheOrder) {
    const struct {
        int task;
        bool first_dead;
        int result, order;
        float range;
    } cases[] = {{-1, false, 1, 1, 0.0f},    {1, false, 1, 9, 0.0f}, {5, false, 1, 5, 5.0f},
                 {136, false, 1, 136, 5.0f}, {7, false, 1, 9, 0.0f}, {104, false, 1, 9, 0.0f},
                 {42, false, 0, -1, 0.0f},   {7, true, 1, 9, 0.0f}};
    for (const auto& c : cases) {
        Formation_World fw;
        Test_Fighter* enemy = add_fighter(fw, type_body, 20.5f, 5.5f, 2);
        std::vector<Test_Fighter*> units = row(fw, type_body, 3, 5.5f, 4.5f, c.task);
        units[0]->task_range = units[1]->task_range = 3.0f;
        VOK_Formation* f = form(fw, units);
        if (c.first_dead) units[0]->hit_points = 0.5f, units[0]->task = 42;
        EXPECT_EQ(f->order_target(enemy, 20.5f, 5.5f), c.result) << c.task;
        EXPECT_EQ(f->order, c.order) << c.task;
        EXPECT_EQ(f->member_count(), 3) << c.task;
        if (c.order == 9 || c.order == 5 || c.order == 136) {
            EXPECT_EQ(f->target_id, enemy->id) << c.task;
            EXPECT_EQ(f->target_kind, 1) << c.task;
            EXPECT_FLOAT_EQ(f->target_range, c.range) << c.task;
        }
        if (c.order == 9) {
            EXPECT_EQ(f->state & VOK_Formation::state_engage_start, VOK_Formation::state_engage_start);
        }
    }
}

// Horde-class members never move as a body: each takes its own order and the formation ends.
TEST(FormationOrders, HordeGroupsGoOnTheirOwn) {
    Formation_World fw;
    std::vector<Test_Fighter*> units = row(fw, type_horde, 3, 5.5f, 4.5f);
    VOK_Formation* f = form(fw, units);
    ASSERT_EQ(f->order_target(nullptr, 12.5f, 9.5f), 1);
    EXPECT_EQ(f->order, 1);
    EXPECT_TRUE(f->members.empty());
    for (const Test_Fighter* u : units) {
        ASSERT_EQ(u->given.size(), 1u);
        EXPECT_EQ(u->given[0].x, 12.5f);
        EXPECT_EQ(u->given[0].z, 1.0f);
    }
    EXPECT_FALSE(f->update());
    // No member left to lead: nothing is ordered and the formation ends.
    VOK_Formation* empty = fw.formation();
    EXPECT_EQ(empty->move_individually(1, nullptr, 3.5f, 3.5f, 0.0f), 0);
    EXPECT_TRUE(empty->state & VOK_Formation::state_on_their_own);
}

// Members whose range reaches the target leave at once; the rest approach with the shortest range.
TEST(FormationOrders, EngageSendsMembersInReachFirst) {
    Formation_World fw;
    Test_Fighter* enemy = add_fighter(fw, type_body, 12.5f, 5.5f, 2);
    std::vector<Test_Fighter*> near = {add_fighter(fw, type_ranged, 8.5f, 5.5f),
                                       add_fighter(fw, type_ranged, 8.5f, 6.5f)};
    std::vector<Test_Fighter*> far = row(fw, type_big, 2, 1.5f, 5.5f);
    std::vector<Test_Fighter*> all = near;
    all.insert(all.end(), far.begin(), far.end());
    VOK_Formation* f = form(fw, all);
    ASSERT_EQ(f->engage(enemy, enemy->x, enemy->y), 1);
    EXPECT_TRUE(all_ordered_at(near, enemy->id));
    EXPECT_EQ(f->member_count(), 2);
    for (const Test_Fighter* u : far)
        EXPECT_TRUE(u->given.empty());
    EXPECT_FLOAT_EQ(f->target_range, 1.0f);
    EXPECT_FLOAT_EQ(f->target_radius, std::sqrt(0.2f * 0.2f * 2.0f));
    EXPECT_EQ(f->order, 9);
    EXPECT_EQ(f->engage(nullptr, 0.0f, 0.0f), 0);
}

// The engage step: a role group that comes near attacks, the rest wait; once the target is reached
// every member attacks and the formation ends; a gone target turns the engage into a move.
TEST(FormationOrders, EngageStepSendsGroupsAndEnds) {
    Formation_World fw;
    Test_Fighter* enemy = add_fighter(fw, type_body, 14.5f, 5.5f, 2);
    // Ranged members 6 tiles off (beyond their 5, within 5 + 2), bodies far behind.
    std::vector<Test_Fighter*> ranged = {add_fighter(fw, type_ranged, 8.1f, 5.5f),
                                         add_fighter(fw, type_ranged, 8.1f, 6.5f)};
    std::vector<Test_Fighter*> bodies = row(fw, type_big, 2, 1.5f, 5.5f);
    std::vector<Test_Fighter*> all = ranged;
    all.insert(all.end(), bodies.begin(), bodies.end());
    VOK_Formation* f = form(fw, all);
    ASSERT_EQ(f->engage(enemy, enemy->x, enemy->y), 1);
    ASSERT_EQ(f->member_count(), 4);
    int relayout = 0;
    EXPECT_EQ(f->update_engage_order(&relayout), 0);
    EXPECT_TRUE(all_ordered_at(ranged, enemy->id));
    for (const Test_Fighter* u : bodies)
        EXPECT_TRUE(u->given.empty());
    // Arrival: the rest attack and the formation ends.
    f->state |= VOK_Formation::state_target_reached;
    EXPECT_EQ(f->update_engage_order(&relayout), 1);
    EXPECT_TRUE(all_ordered_at(bodies, enemy->id));
    EXPECT_TRUE(f->members.empty());

    // The target goes: the formation moves on to where it was.
    Formation_World fw2;
    Test_Fighter* gone = add_fighter(fw2, type_body, 14.5f, 5.5f, 2);
    VOK_Formation* g = form(fw2, row(fw2, type_big, 3, 1.5f, 5.5f));
    ASSERT_EQ(g->engage(gone, gone->x, gone->y), 1);
    const int32_t gone_id = gone->id;
    fw2.w->remove_object(gone_id);
    ASSERT_EQ(fw2.w->get_object(gone_id), nullptr);
    relayout = 0;
    EXPECT_EQ(g->update_engage_order(&relayout), 0);
    EXPECT_EQ(relayout, 1);
    EXPECT_EQ(g->order, 1);
    EXPECT_EQ(g->target_id, -1);
    EXPECT_FLOAT_EQ(g->target_x, 14.5f);
    EXPECT_EQ(g->member_count(), 3);
}

// On arrival every member takes its task on the target (the game layer's order 10003 through act on,
// kind 3) and the formation ends; a work order on a point hands out nothing.
TEST(FormationOrders, WorkOrdersEndWithEveryMemberAtWork) {
    const struct {
        int code;
        bool with_target;
        char kind;
    } cases[] = {{5, true, 'd'}, {10003, true, 'a'}, {5, false, 0}};
    for (const auto& c : cases) {
        Formation_World fw;
        Test_Fighter* site = add_fighter(fw, type_big, 6.5f, 9.5f, 0);
        std::vector<Test_Fighter*> units = row(fw, type_body, 3, 5.5f, 4.5f);
        VOK_Formation* f = form(fw, units);
        ASSERT_EQ(f->work_on(c.code, c.with_target ? site : nullptr, 6.5f, 9.5f, 1.0f), 1);
        EXPECT_EQ(f->order, c.code);
        int relayout = 0;
        // The body has not started: it counts as arrived.
        EXPECT_EQ(f->update_other_order(&relayout), 1) << c.code;
        EXPECT_EQ(f->order, -1);
        EXPECT_EQ(f->target_id, -1);
        for (const Test_Fighter* u : units) {
            if (!c.with_target) {
                EXPECT_TRUE(u->given.empty());
                continue;
            }
            ASSERT_EQ(u->given.size(), 1u) << c.code;
            EXPECT_EQ(u->given[0].kind, c.kind);
            EXPECT_EQ(u->given[0].target, site->id);
            if (c.kind == 'a') {
                EXPECT_EQ(u->given[0].flag, 3);
            }
        }
    }
}
