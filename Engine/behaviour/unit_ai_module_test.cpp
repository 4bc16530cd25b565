/*
 * Exercises a unit's AI module end to end: construction, timers, the order queue, the update step,
 * saving and loading, and guarding. A test typically builds a small world with one unit, writes
 * the module's fields directly to reach a precise state, makes one or a few calls, then checks the
 * fields and queues they changed. The random generator is shared global state, so tests that
 * depend on draws fix or record its state right before the call. Save tests compare whole byte
 * records, so the order and width of the saved fields matter here.
 */
#include "Engine/behaviour/unit_ai_module.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/map/waypoint_list.h"

#include <gtest/gtest.h>

#include <limits>

namespace unit_ai_module_tests {

using namespace behaviour_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Counts draws by watching the generator: each draw advances the state by the one recurrence.
int draws_between(uint32_t before, uint32_t after) {
    // Steps a local copy, so counting consumes no draws from the real generator. Unsigned
    // arithmetic wraps modulo 2^32 as the recurrence needs. Equal states give 0, and at most 63
    // draws can be recognised.
    uint32_t s = before;
    for (int n = 0; n < 64; ++n) {
        if (s == after) return n;
        s = s * 214013u + 2531011u;
    }
    // -1 means the state was not reached, for instance because the generator was reseeded in
    // between; it can never match an expected count.
    return -1;
}

// A unit with an engine unit AI.
struct Fixture {
    std::unique_ptr<VOK_Game_World> w = unit_world();
    Test_Unit* u = nullptr;
    UnitAIModule* ai = nullptr;
    Fixture() {
        u = unit(*w, 1, 5.5f, 5.5f);
        // The unit takes ownership of the module, so the fixture reads a plain pointer back from
        // it and must not delete it.
        u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
        ai = u->get_unit_ai();
    }
};

Bytes saved(const UnitAIModule& ai) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    ai.save(out);
    return bw.data();
}

// Success is read from the input stream's failure flag after the load, so a refusal has to be
// recorded there to be noticed.
bool load_into(UnitAIModule& ai, const Bytes& b) {
    Byte_Reader r(b.data(), b.size());
    VOK_Memory_In in(r);
    ai.load(in);
    return !in.failed();
}

} // namespace

TEST(UnitAI, ConstructionDrawsThreeValuesAndSetsDefaults) {
    Fixture f;
    // Set after the fixture is built, because the fixture constructs a module of its own and that
    // would add draws to the count.
    VOK_Random::set_state(12345);
    const uint32_t before = VOK_Random::get_state();
    UnitAIModule ai(f.u, 10);
    EXPECT_EQ(draws_between(before, VOK_Random::get_state()), 3);
    EXPECT_EQ(ai.stance, 3);
    EXPECT_EQ(ai.get_order(), -1);
    EXPECT_EQ(ai.activity, -1);
    EXPECT_EQ(ai.get_target_id(), -1);
    EXPECT_EQ(ai.order_range, 2.0f);
    EXPECT_EQ(ai.idle_base, 3000u);
    // The bounds fit 3B/4 plus a remainder below B/2: with B = 3000 that is 2250 + 0..1499. The
    // think interval has the same shape with B = 1000, giving 750 + 0..499.
    EXPECT_GE(ai.idle_threshold, 2250u);
    EXPECT_LE(ai.idle_threshold, 3749u);
    EXPECT_GE(ai.think_interval, 750u);
    EXPECT_LE(ai.think_interval, 1249u);
    EXPECT_LE(ai.think_time, 499u);
    EXPECT_EQ(ai.anchor_x, 5.5f);
    EXPECT_STREQ(ai.stance_name(4), "Unknown");
    EXPECT_STREQ(ai.stance_name(255), "Unknown");
    EXPECT_STREQ(ai.stance_name(2), "StandGround");
}

TEST(UnitAI, TimersAndTheirDraws) {
    Fixture f;
    UnitAIModule& ai = *f.ai;
    // An idle base of 1 would divide by zero: 3B / 4, with r still drawn.
    ai.idle_base = 1;
    uint32_t before = VOK_Random::get_state();
    ai.reset_idle_timer();
    // With B = 1, integer division makes 3B/4 equal to 0. The draw must still happen, or every
    // later random value in the game would shift.
    EXPECT_EQ(ai.idle_threshold, 0u);
    EXPECT_EQ(draws_between(before, VOK_Random::get_state()), 1);
    ai.idle_base = 3000;
    // 600 behaves as 1000.
    for (int i = 0; i < 20; ++i) {
        ai.set_think_interval(600);
        EXPECT_GE(ai.think_interval, 750u);
        EXPECT_LE(ai.think_interval, 1249u);
    }
    // Leaving a path order lowers the countdown and re-draws a marked threshold; staying does not.
    ai.order_code = 711;
    // 5000 and 10000 are markers: the countdown is above the 2000 it gets lowered to, and the
    // threshold lies outside anything a base of 3000 can draw.
    ai.path_search_countdown = 5000;
    ai.idle_threshold = 10000;
    ai.set_order(711, 1);
    EXPECT_EQ(ai.path_search_countdown, 5000);
    EXPECT_EQ(ai.idle_threshold, 10000u);
    ai.order_code = 733;
    // 710 is not a path order, so leaving 733 cuts the countdown from 5000 to 2000. The new
    // threshold falls in 2250..3749 and therefore cannot equal 10000 by chance.
    ai.set_order(710, 1);
    EXPECT_EQ(ai.path_search_countdown, 2000);
    EXPECT_NE(ai.idle_threshold, 10000u);
    EXPECT_EQ(ai.previous_order, 733);
}

TEST(UnitAI, HistoryKeepsTheNewestEight) {
    Fixture f;
    VOK_Static_Object* rock = objects_test::make(*f.w, 0, 0, 9.5f, 9.5f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f.ai->remember_order(700 + i, 600, 1, 2, 3, rock->id, 9.5f, 9.5f, 0), 1);
    // Nine entries, 700 to 708, go in with the newest at the front, so the ninth pushes out 700
    // and leaves 708 down to 701.
    ASSERT_EQ(f.ai->history().size(), 8u);
    EXPECT_EQ(f.ai->history().front().order, 708);
    EXPECT_EQ(f.ai->history().back().order, 701);
    // An id without an object, or -1, is refused with 0 and must leave the history as it was.
    EXPECT_EQ(f.ai->remember_order(710, 610, 1, 2, 3, 99999, 0, 0, 0), 0);
    EXPECT_EQ(f.ai->remember_order(710, 610, 1, 2, 3, -1, 0, 0, 0), 0);
    EXPECT_EQ(f.ai->history().front().order, 708);
}

TEST(UnitAI, ImmediateMoveOrderWithPushCurrent) {
    Fixture f;
    UnitAIModule& ai = *f.ai;
    EXPECT_EQ(ai.order(f.u->id, 710, -1, -1, 9.5f, 5.5f, 0.0f, 0.0f, 1, 0, 7), 1);
    EXPECT_EQ(ai.get_order(), 710);
    // A directly performed order runs the activity whose code is 100 lower; the notification
    // handlers rely on the same offset to match an ended action to its order.
    EXPECT_EQ(ai.activity, 610);
    EXPECT_EQ(ai.order_parameter, 7);
    EXPECT_TRUE(ai.orders().empty());
    ASSERT_TRUE(f.u->list.has_actions());
    EXPECT_EQ(f.u->list.current()->get_type(), 1);
    // A second immediate order pushing the current one: the move waits in front of the queue.
    EXPECT_EQ(ai.order(f.u->id, 706, -1, -1, 0, 0, 0, 0, 1, 1, -1), 1);
    ASSERT_EQ(ai.orders().size(), 1u);
    const VOK_Order_Record& r = ai.orders().front();
    EXPECT_EQ(r.issuer, f.u->id);
    // The stored record is rebuilt from the running order, including its parameter 7, so the
    // interrupted move can be resumed later.
    EXPECT_EQ(r.code, 710);
    EXPECT_EQ(r.target_kind, -1);
    EXPECT_EQ(r.parameter, 7);
    EXPECT_EQ(ai.get_order(), -1); // stopped
    EXPECT_FALSE(f.u->list.has_actions());
    // Dying units refuse orders.
    f.u->state = 3;
    EXPECT_EQ(ai.order(f.u->id, 710, -1, -1, 1, 1, 0, 0, 1, 0, -1), 0);
    f.u->state = 2;
}

TEST(UnitAI, ExecuteOrderTable) {
    Fixture f;
    UnitAIModule& ai = *f.ai;
    // NaN and 3e9 have no value in a 32-bit int, whose top is 2147483647, so turning them into
    // tile coordinates would be undefined; such orders must fail instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int32_t code;
        float x;
        int expect;
        int32_t order_after;
    } cases[] = {
        {710, 9.5f, 1, 710}, {724, 9.5f, 1, 724}, {728, 0, 1, 728},  {706, 0, 1, -1},
        {711, 0, 0, -1},     {733, 0, 0, -1},     {715, 0, 0, -1},   {699, 0, 0, -1},
        {705, nan, 0, -1},   {730, 3e9f, 0, -1},  {722, nan, 0, -1}, {723, 3e9f, 0, -1},
    };
    for (const auto& c : cases) {
        // Resets what the previous case left behind, so each row starts without an order or
        // activity.
        ai.order_code = -1;
        ai.activity = -1;
        ai.queue_order(1, c.code, -1, -1, c.x, 5.5f, 0, 0, 0, 3);
        // The argument refers to a record inside the queue that the call itself removes. Nothing
        // may read that record afterwards, which is why the messages use the table's code.
        EXPECT_EQ(ai.execute_order(ai.orders().front(), 0), c.expect) << c.code;
        EXPECT_EQ(ai.get_order(), c.order_after) << c.code;
        EXPECT_TRUE(ai.orders().empty()) << c.code; // removed whatever the result
        f.u->list.clear();
    }
}

TEST(UnitAI, QueuedOrdersWaitAndFailuresSkipTheNextRecord) {
    Fixture f;
    UnitAIModule& ai = *f.ai;
    ai.idle_threshold = 1u << 30; // no idle search
    // Two failing orders then a move: the first is removed, the second is skipped this update.
    ai.order(1, 711, -1, -1, 0, 0, 0, 0, 0, 0, -1);
    ai.order(1, 733, -1, -1, 0, 0, 0, 0, 0, 0, -1);
    ai.order(1, 710, -1, -1, 9.5f, 5.5f, 0, 0, 0, 0, -1);
    // Trace: 711 fails and is erased, 733 slides into its place, and the walk moves on to 710,
    // which starts. So 733 is left over although it was never tried.
    EXPECT_EQ(ai.update(500), 1);
    ASSERT_EQ(ai.orders().size(), 1u);
    EXPECT_EQ(ai.orders().front().code, 733);
    EXPECT_EQ(ai.get_order(), 710);
    // The unit is busy now: the queue waits.
    EXPECT_EQ(ai.update(500), 1);
    EXPECT_EQ(ai.orders().size(), 1u);
    // A dying unit's update touches nothing.
    f.u->state = 3;
    // The filter takes notices only in state 2, so this one is turned away and leaves nothing for
    // the update to process.
    ai.notify(1, 1, 505, 610, 0, 0);
    EXPECT_EQ(ai.update(500), 0);
    EXPECT_EQ(ai.orders().size(), 1u);
    f.u->state = 2;
}

TEST(UnitAI, UpdateDropsDeletedTargetsAndExpiredIgnores) {
    Fixture f;
    UnitAIModule& ai = *f.ai;
    ai.idle_threshold = 1u << 30;
    VOK_Static_Object* rock = objects_test::make(*f.w, 0, 0, 9.5f, 9.5f);
    ai.set_target_position(rock->id, 9.5f, 9.5f, 0.0f);
    ai.activity = 600;
    // Marks the boundary: an entry that ends exactly at the current world time is already expired,
    // while one that ends a single tick later survives.
    ai.ignore_for(5, f.w->world_time);
    ai.ignore_for(6, f.w->world_time + 1);
    // The rock object itself stays allocated; adding its id to the hidden set is enough for the
    // update to treat the target as gone.
    hiding(*f.w).hidden.insert(rock->id);
    ai.update(100);
    EXPECT_EQ(ai.get_target_id(), -1);
    EXPECT_EQ(ai.activity, -1);
    ASSERT_EQ(ai.ignored_entries().size(), 1u);
    EXPECT_EQ(ai.ignored_entries().front().id, 6);
}

// A computer player's unit in activity 610 takes its order's priority from the distance to its
// target in every update: 100 / distance, at most 99 (and 99 when they touch). A human player's unit
// and a priority outside 0..99 keep theirs.
TEST(UnitAI, ComputerUnitsTakeTheirOrderPriorityFromTheTargetsDistance) {
    struct Case {
        float distance;
        bool computer;
        int32_t before, after;
    };
    // 100 / 3 = 33.3 is cut to 33, and 100 / 0.5 = 200 is capped at 99. Distance 0 must be handled
    // apart from the division. The last two rows sit just outside 0..99 on either side.
    for (const Case c : {Case{3.0f, true, 50, 33}, Case{0.5f, true, 50, 99}, Case{0.0f, true, 50, 99},
                         Case{3.0f, false, 50, 50}, Case{3.0f, true, -1, -1}, Case{3.0f, true, 100, 100}}) {
        Fixture f;
        UnitAIModule& ai = *f.ai;
        ai.idle_threshold = 1u << 30;
        ai.think_time = f.w->world_time; // no periodic decision due
        ai.think_interval = 100000;
        f.w->get_player(1)->computer_player = c.computer ? 1 : 0;
        VOK_Static_Object* rock = objects_test::make(*f.w, 0, 0, 5.5f, 5.5f);
        // Distance is measured between edges, not centres, so both sizes are added to the wanted
        // gap.
        rock->set_position(5.5f + c.distance + f.u->get_size_x() + rock->get_size_x(), 5.5f, 0.0f);
        // Exact float equality is intended: if the placement were slightly off, the expected
        // priorities would rest on another distance.
        ASSERT_EQ(f.u->distance_to(rock), c.distance);
        ai.set_target_position(rock->id, rock->x, rock->y, 0.0f);
        ai.activity = 610;
        ai.order_parameter = c.before;
        ai.update(100);
        EXPECT_EQ(ai.order_parameter, c.after) << c.distance << " " << c.computer << " " << c.before;
    }
}

TEST(UnitAI, ScanDrawsOnceAndReseedsPerUpdate) {
    Fixture f;
    UnitAIModule& ai = *f.ai;
    // With a threshold of 0 and 1 already elapsed, the idle search is due in the very next update.
    ai.idle_threshold = 0; // the idle search scans (stance 3)
    ai.idle_elapsed = 1;
    ai.think_time = f.w->world_time; // no periodic decision due
    ai.think_interval = 100000;
    VOK_Random::set_state(777);
    // Takes the first value that seed 777 yields. This uses up a draw, so the seed is set again
    // before the update.
    const int expected_seed = [] {
        VOK_Random::set_state(777);
        return VOK_Random::next();
    }();
    VOK_Random::set_state(777);
    ai.update(10);
    // One draw, then reseeded with it (think's interval draws nothing before its time).
    EXPECT_EQ(VOK_Random::get_state(), static_cast<uint32_t>(expected_seed));
}

TEST(UnitAI, SaveLoadRoundTripWithEveryListFilled) {
    Fixture f;
    UnitAIModule& ai = *f.ai;
    VOK_Static_Object* rock = objects_test::make(*f.w, 0, 0, 9.5f, 9.5f);
    ai.extra_id = 42;
    ai.queue_order(1, 710, -1, -1, 1.5f, 2.5f, 0.0f, 1.0f, 0, 9);
    ai.queue_order(2, 700, rock->id, 0, 9.5f, 9.5f, 0.0f, 0.0f, 0, -1);
    ai.queue_notification(3, f.u->id, 505, 610, 0, 0);
    ai.add_pursuer(17);
    ai.add_pursuer(18);
    auto p = std::make_unique<VOK_Waypoint_List>(-1);
    p->add_point({1.0f, 0.0f, 2.0f});
    p->add_point({4.0f, 0.0f, 6.0f});
    // The two points lie 3 apart in x and 4 in z, so the leg is 5 long.
    p->compute_length();
    // Sets bits 0x02 and 0x20; after loading, both path queries below must answer 1.
    p->flags = 0x22;
    ai.set_path(std::move(p), 1);
    ai.remember_order(710, 610, 1, 2, 3, rock->id, 9.5f, 9.5f, 0);
    ai.ignore_for(rock->id, 123456);
    ai.stance = 1;
    ai.order_origin = 4;
    const Bytes first = saved(ai);

    Fixture g;
    // This second world holds no rock, yet the records that name its id must load: ids are
    // restored as plain numbers.
    ASSERT_TRUE(load_into(*g.ai, first));
    EXPECT_EQ(g.ai->extra_id, 42);
    EXPECT_EQ(g.ai->orders().size(), 2u);
    EXPECT_EQ(g.ai->notifications().size(), 1u);
    EXPECT_EQ(g.ai->pursuer_ids().count(), 2);
    EXPECT_EQ(g.ai->path_runs_back(), 1);
    EXPECT_EQ(g.ai->path_is_one_way(), 1);
    EXPECT_EQ(g.ai->path_index, 1);
    EXPECT_EQ(g.ai->history().size(), 1u);
    EXPECT_EQ(g.ai->stance, 1);
    // Saving again and comparing bytes also covers the fields without a check of their own, such
    // as order_origin and the ignore entries.
    EXPECT_EQ(saved(*g.ai), first);

    // Without a path: a 0 flag and no record.
    Fixture h;
    const Bytes plain = saved(*h.ai);
    Fixture k;
    ASSERT_TRUE(load_into(*k.ai, plain));
    EXPECT_FALSE(k.ai->has_path());
    EXPECT_EQ(saved(*k.ai), plain);
}

TEST(UnitAI, RefusedRecords) {
    Fixture f;
    const Bytes good = saved(*f.ai);
    // Offsets in the record of a path-less unit AI without lists.
    constexpr size_t at_order_range = 36, at_idle_base = 64, at_order_count = 108;
    // Counted from the end, 21 bytes back. It holds only while the lists are empty and there is no
    // path; a field added to the record moves these offsets.
    const size_t at_history_count = good.size() - 1 - 4 - 4 - 4 - 4 - 4;
    // Overwrites four bytes, lowest first: 100000 is 0x000186A0 and is written as A0 86 01 00.
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    // 0x7fc00000 is the bit pattern of a float NaN, and 0xffffffff reads as -1 in a signed 32-bit
    // count.
    const struct {
        const char* what;
        Bytes bytes;
    } refused[] = {
        {"a range that is not finite", patched(at_order_range, 0x7fc00000u)},
        {"an idle base below 2", patched(at_idle_base, 1)},
        {"an implausible order count", patched(at_order_count, 100000)},
        {"a negative order count", patched(at_order_count, 0xffffffffu)},
        {"more than 8 history entries", patched(at_history_count, 9)},
        {"a cut record", Bytes(good.begin(), good.end() - 3)},
    };
    // Control case: the untouched bytes load, so each refusal below comes from its own change.
    ASSERT_TRUE(load_into(*Fixture().ai, good));
    for (const auto& c : refused) {
        // A fresh module for each case, since a refused load may already have overwritten some
        // fields.
        Fixture g;
        EXPECT_FALSE(load_into(*g.ai, c.bytes)) << c.what;
    }
}

TEST(UnitAI, QueuesOfCapacityZeroGrow) {
    Fixture f;
    UnitAIModule ai(f.u, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ai.queue_order(1, 710, -1, -1, 1, 1, 0, 0, 0, -1), 1);
        EXPECT_EQ(ai.queue_notification(1, 1, 505, 610, 0, 0), 1);
    }
    EXPECT_EQ(ai.orders().size(), 5u);
    // Doubling alone would keep a capacity of 0 at 0 forever, so growth needs a minimum step.
    EXPECT_EQ(ai.order_capacity, 8);
    EXPECT_EQ(ai.notification_capacity, 8);
    // The front flag puts an order before the others.
    ai.queue_order(2, 706, -1, -1, 0, 0, 0, 0, 1, -1);
    EXPECT_EQ(ai.orders().front().code, 706);
}

TEST(UnitAI, GuardEndsWhenTheGuardedAllyDies) {
    Fixture f;
    UnitAIModule& ai = *f.ai;
    Test_Unit* friend_unit = unit(*f.w, 1, 6.5f, 5.5f);
    // Sets up guarding directly, without issuing an order, so only the decision step is under
    // test.
    ai.order_code = 701;
    ai.guard_id = friend_unit->id;
    // Within reach of a living ally: keeps guarding, the target point follows the ally.
    EXPECT_EQ(ai.think(), 9);
    EXPECT_EQ(ai.get_order(), 701);
    EXPECT_EQ(ai.target_x, 6.5f);
    friend_unit->state = 7;
    // The return value is 9 whether guarding goes on or ends; only the order and the guard id tell
    // the cases apart.
    EXPECT_EQ(ai.think(), 9);
    EXPECT_EQ(ai.get_order(), -1);
    EXPECT_EQ(ai.guard_id, -1);
    // An enemy's object is no one to guard.
    Test_Unit* enemy = unit(*f.w, 2, 6.5f, 5.5f);
    ai.order_code = 701;
    ai.guard_id = enemy->id;
    EXPECT_EQ(ai.think(), 9);
    EXPECT_EQ(ai.get_order(), -1);
}

TEST(UnitAI, LoadedCountdownFarBelowZeroDoesNotWrap) {
    Fixture f;
    // Subtracting the 500 elapsed from the lowest int32 would overflow, and wrapping would give
    // 2147483148, a huge wait. The countdown must stay where it is.
    f.ai->path_search_countdown = std::numeric_limits<int32_t>::min();
    f.ai->idle_threshold = 1u << 30;
    f.ai->update(500);
    EXPECT_EQ(f.ai->path_search_countdown, std::numeric_limits<int32_t>::min());
}

} // namespace unit_ai_module_tests
