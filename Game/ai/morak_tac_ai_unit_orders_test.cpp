/*
 * Drives the tactical module of player 1 in a small test town and checks the bytes of the commands
 * that come out. Each test gives orders through the module, then collects the records with sent(),
 * which flushes the queued unit AI orders first and empties the list for the next step. Return
 * values, command types, order codes and priorities are compared, along with whether the unit was
 * recorded as tasked. Since recording lasts between calls, the order of steps within a test
 * matters.
 */
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace ai_town_test;

namespace {

// The town is declared before the reference into it, because members are initialised in
// declaration order and m binds to an object the town owns.
struct Orders {
    Town t;
    MORAK_TacAIModule& m;
    std::vector<int32_t> civilians;
    Orders() : m(t.player(1)->playerAI->tactical) {
        civilians = m.civilians().items();
        // Discards what setting up the town sent, so the first sent() in a test holds only that
        // test's commands.
        t.sent();
    }
    // The records of the queued orders and the commands sent since the last call.
    std::vector<Record> sent() {
        // Unit AI orders wait in the command processor until flushed; without this call they would
        // be missing from the result.
        t.world.command_processor->flush_unit_ai_orders();
        return t.sent();
    }
};

int count_type_of(const std::vector<Record>& records, uint8_t type) {
    int n = 0;
    // Empty records are tested for first, so byte 0 is read only where it exists.
    for (const Record& r : records)
        n += !r.empty() && r[0] == type;
    return n;
}

// The code is a 16-bit value at byte 8, copied out with memcpy because the buffer need not be
// aligned for it. The tests read the priority from byte 10, right behind it.
int16_t order_code(const Record& r) {
    int16_t v;
    std::memcpy(&v, r.data() + 8, 2);
    return v;
}

} // namespace

// The distance priority: the quotient below 100, the edges of distance and strategic number.
TEST(MorakTacAIUnitOrders, DistancePriority) {
    Orders o;
    ASSERT_TRUE(o.t.ready);
    o.m.set_strategic_number(sn_zero_priority_distance, 50);
    // With 50 as the number, 50 / 51 truncates to 0 and 50 / 0.49 is about 102, held to 99. Zero,
    // negative, tiny and NaN distances all give 99.
    struct Case {
        float distance;
        int priority;
    } cases[] = {{25.0f, 2},   {50.0f, 1},  {51.0f, 0},     {0.49f, 99},
                 {0.0f, 99},   {-3.0f, 99}, {1e-30f, 99},  {std::numeric_limits<float>::quiet_NaN(), 99},
                 {1.0f, 50}};
    for (const Case& c : cases)
        EXPECT_EQ(o.m.order_priority_for_distance(c.distance), c.priority) << c.distance;
    o.m.set_strategic_number(sn_zero_priority_distance, -5);
    // The check runs only if the setter kept the negative value, so a setter that limits its input
    // does not fail the test.
    if (o.m.get_strategic_number(sn_zero_priority_distance) < 0) {
        EXPECT_EQ(o.m.order_priority_for_distance(1.0f), 0);
    }
}

// Attack-or-move: waypoints each as a command before the order, off-map points held to the map; a
// gone unit or target sends nothing; the unit is recorded once.
TEST(MorakTacAIUnitOrders, AttackOrMove) {
    Orders o;
    ASSERT_TRUE(o.t.ready && o.civilians.size() >= 2);
    const int32_t u = o.civilians[0];
    // The second point lies off the map on both axes, and the third has fractions that must be
    // cut, not rounded: 11.9 becomes 11.
    const float points[] = {3.0f, 4.0f, 500.0f, -7.0f, 10.5f, 11.9f};
    MORAK_Order_Record r;
    r.unit = u, r.x = 20, r.y = 21, r.waypoints = points, r.waypoint_count = 3;
    EXPECT_EQ(o.m.order_attack_or_move(r), 1);
    std::vector<Record> s = o.sent();
    // Three waypoint commands and the closing move.
    ASSERT_EQ(s.size(), 4u);
    // The 39 is the last column of a map 40 tiles wide, to which x = 500 is held; y = -7 is held
    // to 0.
    const uint8_t expected[3][2] = {{3, 4}, {39, 0}, {10, 11}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(s[static_cast<size_t>(i)][0], command_type_object_waypoints) << i;
        const Record& w = s[static_cast<size_t>(i)];
        ASSERT_GE(w.size(), 12u);
        EXPECT_EQ(w[8], 1) << i;
        EXPECT_EQ(w[9], expected[i][0]) << i;
        EXPECT_EQ(w[10], expected[i][1]) << i;
        EXPECT_EQ(w[11], 1) << i;
    }
    ASSERT_EQ(s[3][0], command_type_unit_ai_order);
    EXPECT_EQ(order_code(s[3]), ai_order_move);
    EXPECT_EQ(o.m.is_tasked(u), 1);

    // At a target: an attack order; a gone target or unit sends nothing.
    MORAK_Order_Record a;
    // Uses the second civilian, since the first was recorded and given a move above.
    a.unit = o.civilians[1], a.target = o.t.centre_id, a.target_owner = 1, a.priority = 60;
    EXPECT_EQ(o.m.order_attack_or_move(a), 1);
    s = o.sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(order_code(s[0]), ai_order_attack);
    // At a target the record's own priority travels, not one worked out from the distance.
    EXPECT_EQ(s[0][10], 60);
    a.target = 999999;
    EXPECT_EQ(o.m.order_attack_or_move(a), 0);
    a.unit = 999998, a.target = o.t.centre_id;
    EXPECT_EQ(o.m.order_attack_or_move(a), 0);
    a.unit = -1;
    EXPECT_EQ(o.m.order_attack_or_move(a), 0);
    // One check covers the three refused calls: none of them may leave a command behind.
    EXPECT_TRUE(o.sent().empty());
}

// Enter-and-use keeps each pair once; the unload and task orders refuse gone units; activity test.
TEST(MorakTacAIUnitOrders, EnterUnloadTaskAndActivity) {
    Orders o;
    ASSERT_TRUE(o.t.ready && !o.civilians.empty());
    const int32_t u = o.civilians[0];
    EXPECT_EQ(o.m.order_enter_and_use(u, o.t.centre_id), 1);
    EXPECT_EQ(o.m.order_enter_and_use(u, o.t.centre_id), 1);
    // The repeated call succeeds but adds no second pair.
    EXPECT_EQ(o.m.unit_target_pairs.size(), 1u);
    EXPECT_EQ(o.m.order_enter_and_use(-1, o.t.centre_id), 0);
    std::vector<Record> s = o.sent();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(order_code(s[0]), ai_order_enter);
    EXPECT_EQ(s[0][10], 100);

    EXPECT_EQ(o.m.order_714(999999, 5.0f, 5.0f), 0);
    EXPECT_EQ(o.m.order_714(u, 5.0f, 5.0f), 1);
    s = o.sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(order_code(s[0]), ai_order_unload_at);
    // The exact value depends on where the unit stands, so only the upper limit of a distance
    // priority is checked.
    EXPECT_LE(s[0][10], 99);

    EXPECT_EQ(o.m.order_task_target(-1, o.t.centre_id, 0.0f, 0.0f), 0);
    EXPECT_EQ(o.m.order_task_target(u, o.t.centre_id, 0.0f, 0.0f), 1);
    EXPECT_EQ(count_type_of(o.sent(), command_type_task), 1);

    // Asking for activity -1 makes sure that a missing unit is not taken for one whose activity is
    // -1.
    EXPECT_EQ(o.m.unit_has_activity(999999, -1), 0);
    const VOK_Static_Object* unit = o.t.world.get_object(u);
    ASSERT_TRUE(unit && unit->get_unit_ai());
    // Compares the unit with its own current activity, so the test need not know which one that
    // is.
    EXPECT_EQ(o.m.unit_has_activity(u, unit->get_unit_ai()->get_activity()), 1);
    EXPECT_EQ(o.m.edge_distance_to(999999, 0.0f, 0.0f), -1.0f);
    EXPECT_GE(o.m.edge_distance_to(u, 0.0f, 0.0f), 0.0f);

    // Move, 724 and stop are not recorded.
    const int32_t v = o.civilians.size() > 1 ? o.civilians[1] : u;
    EXPECT_EQ(o.m.order_move(v, 3.0f, 3.0f, 1.0f, 150), 1);
    EXPECT_EQ(o.m.order_724(v, -1, 3.0f, 3.0f, 1.0f, 1.0f, 40), 1);
    EXPECT_EQ(o.m.stop_unit(v), 1);
    s = o.sent();
    // The move and the 724 order both travel as unit AI orders; the stop has a command type of its
    // own.
    EXPECT_EQ(count_type_of(s, command_type_unit_ai_order), 2);
    EXPECT_EQ(count_type_of(s, command_type_stop), 1);
    if (v != u) {
        EXPECT_EQ(o.m.is_tasked(v), 0);
    }
}
