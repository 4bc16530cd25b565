/*
 * Drives the command processor from both ends inside one small world. A fixture builds the world,
 * the builders put records into a single-player handler, sent() drains them as byte strings, and
 * decode() feeds those strings, or hand-written ones, back through the receiving side. The sending
 * cache, the receiving caches and the last command live in one processor, so within a test the
 * order of sends, decodes and clock steps decides the outcome. Time moves only when a test changes
 * g_now. One test swaps in a recording processor to watch dispatch through a world update.
 */
#include "Engine/world/command_processor.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/world/world_services.h"
#include "Engine/world/world_test_support.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace command_processor_tests {

using namespace world_test;

namespace {

// Milliseconds. SetUp puts it back to 10000, so no test inherits the time another one reached.
uint32_t g_now = 10000;
uint32_t test_clock() {
    return g_now;
}

using Bytes = std::vector<uint8_t>;

// A world of four players on a blank map with the single-player handler; player 3 is a computer
// player. Units: three of player 1, two of player 2, one of player 3, one of nature.
struct Pipeline : ::testing::Test {
    // Outlives the world, whose objects are of this type.
    std::unique_ptr<VOK_Master_Static_Object> type = make_type(4, 6, "Unit");
    VOK_Game_World world;
    VOK_Comm_Handler comm;
    // Borrowed: the world owns the processor through command_processor. A test that replaces that
    // member destroys this one and must not use cp afterwards.
    VOK_Command_Processor* cp = nullptr;
    VOK_Static_Object* u[3] = {};
    VOK_Static_Object* v[2] = {};
    VOK_Static_Object* robot = nullptr;
    VOK_Static_Object* tree = nullptr;

    void SetUp() override {
        plat_set_clock(test_clock);
        g_now = 10000;
        fill_definitions(world);
        world.set_communications(&comm);
        // Players 0 to 3 exist from here on, so 4 is the first player byte out of range; the
        // decoder cases rely on that.
        ASSERT_TRUE(world.new_blank_map_game(3, 20, 20, 5, 1));
        cp = world.command_processor.get();
        cp->set_communications(&comm);
        // This flag sets the robot's unit apart: its orders bypass the list cache, and the host
        // may command it while seat 2 may not.
        world.get_player(3)->computer_player = 1;
        for (int i = 0; i < 3; ++i)
            u[i] = add_object(world, world.get_player(1), type.get(), 2.0f + i, 3.0f);
        for (int i = 0; i < 2; ++i)
            v[i] = add_object(world, world.get_player(2), type.get(), 8.0f + i, 3.0f);
        robot = add_object(world, world.get_player(3), type.get(), 12.0f, 3.0f);
        tree = add_object(world, world.get_player(0), type.get(), 15.0f, 3.0f);
    }
    // The clock hook is set for the whole program, not for this fixture, so it must be taken back
    // or later tests would run on the frozen g_now.
    void TearDown() override { plat_set_clock(nullptr); }

    // Every record the handler holds, in issue order.
    std::vector<Bytes> sent() {
        // Taking a record removes it from the handler, so a second call returns only what was
        // issued since the first. Tests use this to check one phase at a time. The bytes are
        // copied, so they stay readable however the handler is used later.
        std::vector<Bytes> out;
        int length = 0;
        while (const uint8_t* c = comm.next_command(&length))
            out.emplace_back(c, c + length);
        return out;
    }
    int decode(const Bytes& r, int sender, VOK_Decoded_Command* d) {
        return cp->decode(r.data(), static_cast<int>(r.size()), sender, d);
    }
};

// Builds a raw record of exactly size bytes, zero after the head. The head must not be longer than
// size, and each value is cut to one byte, so a target id of -1 is written as four 0xff.
Bytes record(std::initializer_list<int> head, size_t size) {
    Bytes r(size, 0);
    size_t i = 0;
    for (int b : head)
        r[i++] = static_cast<uint8_t>(b);
    return r;
}

// The offset counts bytes from the start of the record, and four bytes must follow it; nothing
// here checks that.
void put_f(Bytes& r, size_t at, float f) {
    vok_command_put_f32(r.data() + at, f);
}
void put_i(Bytes& r, size_t at, int32_t v) {
    vok_command_put_i32(r.data() + at, v);
}

// The first move carries its list: 20 fixed bytes plus 3 ids of 4 make 32. The second finds the
// same list cached and shrinks to 20 bytes with count 255, so it differs from the first record and
// is not dropped as a repeat. The third matches the second, since 5.9, 6.1 lies in tile 5, 6 just
// as 5.5, 6.5 does.
TEST_F(Pipeline, RepeatedMoveUsesTheCachedListThenDrops) {
    EXPECT_EQ(cp->command_move(u, 3, nullptr, 5.5f, 6.5f), 1);
    g_now += 100;
    EXPECT_EQ(cp->command_move(u, 3, nullptr, 5.5f, 6.5f), 1);
    g_now += 100;
    EXPECT_EQ(cp->command_move(u, 3, nullptr, 5.9f, 6.1f), 0); // same tile, same units
    const auto s = sent();
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[0].size(), 32u);
    EXPECT_EQ(s[0][0], 3);
    EXPECT_EQ(s[0][1], 1);
    EXPECT_EQ(s[0][8], 3);
    EXPECT_EQ(vok_command_i32(s[0].data() + 4), -1);
    EXPECT_EQ(vok_command_f32(s[0].data() + 12), 5.5f);
    // Ids start at byte 20, so the third one is at 20 + 2 * 4 = 28.
    EXPECT_EQ(vok_command_i32(s[0].data() + 28), u[2]->id);
    ASSERT_EQ(s[1].size(), 20u);
    EXPECT_EQ(s[1][8], 255);
    // Both execute on the same three units.
    VOK_Decoded_Command a, b;
    // The order matters: decoding the full list fills player 1's receiving cache, and the count
    // 255 of the second record is resolved from it.
    ASSERT_EQ(decode(s[0], 1, &a), command_ok);
    ASSERT_EQ(decode(s[1], 1, &b), command_ok);
    ASSERT_EQ(b.unit_count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.units[i], u[i]);
}

// The braces evaluate their calls from left to right, so each clock step happens before the stop
// that follows it. The stop at 600 ms is 600 ms after the one sent but only 300 ms after the
// dropped one, inside the 500 ms window; the stop at 1200 ms is 600 ms after its predecessor and
// goes out.
TEST_F(Pipeline, RepeatWindowAndTiles) {
    // Stops at 0, 300, 600 and 1200 ms: each dropped one still counts as the last submission.
    const int got_stop[4] = {cp->command_stop(u, 2), (g_now += 300, cp->command_stop(u, 2)),
                             (g_now += 300, cp->command_stop(u, 2)), (g_now += 600, cp->command_stop(u, 2))};
    EXPECT_EQ(got_stop[0], 1);
    EXPECT_EQ(got_stop[1], 0);
    EXPECT_EQ(got_stop[2], 0);
    EXPECT_EQ(got_stop[3], 1);
    // Tasks never use the cache; points in one tile are one target, neighbouring tiles are not.
    EXPECT_EQ(cp->command_task(u, 2, nullptr, 4.2f, 4.2f), 1);
    // The clock stands still from the first task on, so only a difference in type, units or tile
    // can get a command through.
    EXPECT_EQ(cp->command_task(u, 2, nullptr, 4.8f, 4.9f), 0);
    EXPECT_EQ(cp->command_task(u, 2, nullptr, 5.1f, 4.9f), 1);
    // Far-off points saturate instead of wrapping into another tile's number.
    EXPECT_EQ(cp->command_task(u, 2, nullptr, 3e9f, 4.9f), 1);
    // Both x values are beyond the 32-bit integer range and end up as the same saturated tile, so
    // the second task counts as a repeat.
    EXPECT_EQ(cp->command_task(u, 2, nullptr, 4e9f, 4.9f), 0);
    // A stop and a move for the same units are different commands.
    EXPECT_EQ(cp->command_stop(u, 2), 1);
    EXPECT_EQ(cp->command_move(u, 2, nullptr, 1, 1), 1);
    // Two stops from the timed part, three tasks, then the last stop and the move.
    EXPECT_EQ(sent().size(), 7u);
}

TEST_F(Pipeline, ComputerUnitsNeverUseTheCache) {
    VOK_Static_Object* r[1] = {robot};
    EXPECT_EQ(cp->command_order(r, 1, u[0], 1, 1), 1);
    // A full second is past the repeat window, so the second order is sent. For a person's units
    // it would shrink to count 255; here it is again 20 + 4 = 24 bytes with player byte 0.
    g_now += 1000;
    EXPECT_EQ(cp->command_order(r, 1, u[0], 1, 1), 1);
    for (const Bytes& s : sent()) {
        ASSERT_EQ(s.size(), 24u);
        EXPECT_EQ(s[1], 0);
        EXPECT_EQ(s[8], 1);
    }
}

// A stop is 2 bytes plus 4 per unit. Group waypoints are 3 bytes, the unit ids, then all x tiles
// followed by all y tiles, not pairs: 3 + 2 * 4 + 3 + 3 = 17.
TEST_F(Pipeline, RecordLayouts) {
    VOK_Static_Object* one[1] = {u[0]};
    cp->command_stop(one, 1);
    const int32_t ids[2] = {u[0]->id, u[1]->id};
    const uint8_t xs[3] = {1, 2, 3}, ys[3] = {4, 5, 6};
    cp->command_group_waypoints(ids, 2, 3, xs, ys, 1);
    const auto s = sent();
    ASSERT_EQ(s[0].size(), 6u);
    EXPECT_EQ(vok_command_i32(s[0].data() + 2), u[0]->id);
    ASSERT_EQ(s[1].size(), 17u);
    EXPECT_EQ(vok_command_i32(s[1].data() + 3), u[0]->id);
    EXPECT_EQ(vok_command_i32(s[1].data() + 7), u[1]->id);
    EXPECT_EQ(Bytes(s[1].begin() + 11, s[1].end()), (Bytes{1, 2, 3, 4, 5, 6}));
}

// Each limit is tried just beyond its edge: 40 units for types that use the list cache, 255 where
// only the count byte limits the list, 5 waypoint triples, and 1 to 10 patrol points. Order 701
// also needs a target.
TEST_F(Pipeline, BuildersRefuseWhatTheRecordCannotHold) {
    VOK_Static_Object* many[256] = {};
    for (auto& o : many)
        o = u[0];
    // Eleven values, so the call with 11 points names an array that really holds them.
    const float p[11] = {};
    const uint8_t triples[18] = {};
    EXPECT_EQ(cp->command_order(many, 41, nullptr, 1, 1), 0);
    EXPECT_EQ(cp->command_move(many, 0, nullptr, 1, 1), 0);
    EXPECT_EQ(cp->command_group_waypoint(many, 41, 1, 1), 0);
    EXPECT_EQ(cp->command_stop(many, 256), 0);
    EXPECT_EQ(cp->command_stop(nullptr, 1), 0);
    EXPECT_EQ(cp->command_object_waypoints(1, u[0]->id, triples, 6), 0);
    EXPECT_EQ(cp->command_patrol(many, 2, 11, p, p, 0), 0);
    EXPECT_EQ(cp->command_patrol(many, 2, 0, p, p, 0), 0);
    EXPECT_EQ(cp->command_order_701(many, 2, nullptr), 0);
    EXPECT_TRUE(sent().empty());
    // The same unit 255 times is accepted at full length, 2 + 4 * 255 bytes: duplicates are not
    // removed on sending.
    EXPECT_EQ(cp->command_stop(many, 255), 1);
    // The last argument chooses the record type: 1 gives type 33.
    EXPECT_EQ(cp->command_patrol(many, 2, 10, p, p, 1), 1);
    const auto s = sent();
    EXPECT_EQ(s[0].size(), 2u + 4 * 255);
    EXPECT_EQ(s[1][0], 33);
}

TEST_F(Pipeline, UnitAiOrdersLeaveInRuns) {
    auto order = [&](int32_t unit, int32_t target) {
        cp->queue_unit_ai_order(3, 3, unit, 706, target, 1, 1.5f, 2.5f, 0.0f, 4.0f, 1, 0, 100);
    };
    // Only neighbouring equal orders share a record. Unit 105 has the same target as the first
    // three, but 104 stands between them, so the split is 3, 1, 1.
    order(101, 7), order(102, 7), order(103, 7), order(104, 8), order(105, 7);
    cp->flush_unit_ai_orders();
    const auto s = sent();
    ASSERT_EQ(s.size(), 3u);
    // One unit fits in the 40 fixed bytes, with its id at byte 4. From two units on, a list of all
    // ids is added at byte 40, giving 40 + 3 * 4 = 52, and byte 4 holds the run's last id.
    ASSERT_EQ(s[0].size(), 52u);
    EXPECT_EQ(s[0][1], 3);
    EXPECT_EQ(vok_command_i32(s[0].data() + 4), 103);
    EXPECT_EQ(vok_command_i32(s[0].data() + 40), 101);
    EXPECT_EQ(vok_command_i32(s[0].data() + 48), 103);
    ASSERT_EQ(s[1].size(), 40u);
    EXPECT_EQ(vok_command_i32(s[1].data() + 4), 104);
    EXPECT_EQ(s[2].size(), 40u);

    // Code 700 leaves the range to the executor; the 201st order of a tick is lost; orders of two
    // players never share a record.
    for (int i = 0; i < 201; ++i)
        cp->queue_unit_ai_order(1 + i / 100, 3, 1000 + i, 700, -1, 0, 1, 1, 0, 9.0f, 0, 0, 0);
    EXPECT_EQ(cp->pending_count(), 200);
    cp->flush_unit_ai_orders();
    const auto t = sent();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].size(), 40u + 400);
    EXPECT_EQ(t[0][2], 1);
    EXPECT_EQ(t[1][2], 2);
    // The orders were queued with range 9; for code 700 the record carries 0 instead.
    EXPECT_EQ(vok_command_f32(t[0].data() + 32), 0.0f);
    // Any builder sends the pending orders first.
    order(110, 7);
    // Sending the pending order first keeps the handler's sequence equal to the sequence in which
    // the orders were given.
    cp->command_add_attribute(1, 0, 5.0f);
    const auto w = sent();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0][0], 10);
    EXPECT_EQ(w[1][0], 5);
}

// The decoder's refusals: each record is one field away from a good one.
TEST_F(Pipeline, DecoderRefusesBadRecordsWhole) {
    struct Case {
        const char* what;
        Bytes r;
        int verdict;
    };
    // A well-formed length is 20 + 4 * count, so the sizes 27 and 29 for two units are one byte
    // off, while 184 for 41 units is the right length and leaves the count as the only fault.
    auto order = [](int count, size_t size) {
        return record({0, 1, 0, 0, 0xff, 0xff, 0xff, 0xff, count}, size);
    };
    // One order is 40 bytes; a list of n, from two on, needs 40 + 4 * n. Two orders in 44 bytes
    // therefore have room for just one id.
    auto ai = [](int count, size_t size) { return record({10, count, 1, 1}, size); };
    Bytes nan_x = order(0, 20);
    put_f(nan_x, 12, std::numeric_limits<float>::quiet_NaN());
    Bytes far_y = order(0, 20);
    put_f(far_y, 16, 40000.0f);
    Bytes tribute = record({7, 1, 2, 0}, 8);
    put_f(tribute, 4, 10.0f);
    Bytes robbery = tribute;
    put_f(robbery, 4, -10.0f);
    Bytes patrol = record({21, 0, 1}, 84);
    Bytes save = record({27, 0, 1, 's', 'a', 'v', 'e'}, 268);
    Bytes save_path = record({27, 0, 1, '.', '.', '/', 'x'}, 268);
    Bytes save_open = save;
    // Fills bytes 3 to 263 so that the name has no terminating zero there. The four bytes after it
    // stay zero and must not be accepted as its end.
    std::memset(save_open.data() + 3, 'a', 261);
    Bytes formation = record({23, 0, 1}, 8);
    put_i(formation, 4, 9);
    Bytes create = record({4, 0, 0, 0, 1}, 20);
    put_i(create, 2, 0x7fff);
    // Unit ids are mostly left zero: a unit that cannot be resolved is left out and does not make
    // the record bad. The second case asks for a cached list before any list with units has been
    // decoded, so an empty cache is no error either. Patrol records have 84 fixed bytes whatever
    // their number of points.
    const Case cases[] = {
        {"order without units", order(0, 20), command_ok},
        {"cached order", order(255, 20), command_ok},
        {"order of 40", order(40, 180), command_ok},
        {"order of 41", order(41, 184), command_bad},
        {"order a byte short", order(2, 27), command_bad},
        {"order a byte long", order(2, 29), command_bad},
        {"order of player 4 in a world of 4", record({0, 4, 0, 0, 0, 0, 0, 0, 0}, 20), command_bad},
        {"NaN target point", nan_x, command_bad},
        {"target point off every map", far_y, command_bad},
        {"group waypoint of 41", record({16, 1, 41}, 5 + 164), command_bad},
        {"stop of 255", record({1, 255}, 2 + 1020), command_ok},
        {"unit AI order of one", ai(1, 40), command_ok},
        {"unit AI order of none", ai(0, 40), command_bad},
        {"unit AI order of two carrying one id", ai(2, 44), command_bad},
        {"unit AI order of two", ai(2, 48), command_ok},
        {"object waypoints: 5 triples", record({12, 1, 0, 0, 0, 0, 0, 0, 5}, 24), command_ok},
        {"object waypoints: 6 triples", record({12, 1, 0, 0, 0, 0, 0, 0, 6}, 24), command_bad},
        {"patrol of 1 point", patrol, command_ok},
        {"patrol of 0 points", record({21, 0, 0}, 84), command_bad},
        {"patrol of 11 points", record({33, 0, 11}, 84), command_bad},
        {"resign from slot 0", record({11, 1, 0, 0}, 4), command_bad},
        {"resign from slot 9", record({11, 1, 9, 0}, 4), command_bad},
        {"resign from slot 8", record({11, 1, 8, 0}, 4), command_ok},
        {"snapshot of slot 0", record({32, 0}, 2), command_bad},
        {"stance 4", record({18, 0, 4}, 3), command_bad},
        {"formation type 9", formation, command_bad},
        {"attribute beyond the player's", record({5, 1, 200}, 8), command_bad},
        {"tribute", tribute, command_ok},
        {"negative tribute", robbery, command_bad},
        {"tribute to player 9", record({7, 1, 9, 0}, 8), command_bad},
        {"master type beyond the player's", create, command_bad},
        {"save", save, command_ok},
        {"save with a path", save_path, command_bad},
        {"save name without its end", save_open, command_bad},
        {"save a byte short", record({27, 0, 1, 's'}, 267), command_bad},
        {"group waypoints", record({31, 1, 2}, 3 + 4 + 4), command_ok},
        {"empty record", Bytes{}, command_bad},
        {"type 9", record({9}, 1), command_skip},
        {"type 40", record({40, 1, 2}, 3), command_skip},
    };
    // All cases share one processor, so an accepted list stays cached for the cases after it. Keep
    // expected verdicts independent of cache contents when adding or moving a case.
    for (const Case& c : cases) {
        VOK_Decoded_Command d;
        EXPECT_EQ(cp->decode(c.r.data(), static_cast<int>(c.r.size()), 1, &d), c.verdict) << c.what;
    }
}

TEST_F(Pipeline, ARefusedRecordLeavesTheCacheAlone) {
    Bytes good = record({0, 1, 0, 0, 0xff, 0xff, 0xff, 0xff, 2}, 28);
    put_i(good, 20, u[0]->id);
    put_i(good, 24, u[1]->id);
    VOK_Decoded_Command d;
    ASSERT_EQ(decode(good, 1, &d), command_ok);
    Bytes bad = record({0, 1, 0, 0, 0xff, 0xff, 0xff, 0xff, 1}, 24);
    put_i(bad, 20, u[2]->id);
    // The length and the one-unit list are correct; only the infinite x is wrong. A decoder that
    // stored the list before checking the point would leave one unit in the cache, and the count
    // 255 below would show it.
    put_f(bad, 12, INFINITY);
    EXPECT_EQ(decode(bad, 1, &d), command_bad);
    ASSERT_EQ(decode(record({0, 1, 0, 0, 0xff, 0xff, 0xff, 0xff, 255}, 20), 1, &d), command_ok);
    ASSERT_EQ(d.unit_count, 2);
    EXPECT_EQ(d.units[1], u[1]);
    // Player byte 0 carries its list and leaves every cache alone; with 255 it names no units.
    ASSERT_EQ(decode(record({0, 0, 0, 0, 0, 0, 0, 0, 255}, 20), 1, &d), command_ok);
    // d still holds the two units of the decode before, so zero also shows that decode starts its
    // output afresh.
    EXPECT_EQ(d.id_count, 0);
}

TEST_F(Pipeline, ASeatCommandsOnlyTheUnitsItMay) {
    Bytes r = record({1, 7}, 2 + 28);
    const int32_t ids[7] = {u[0]->id, v[0]->id, robot->id, tree->id, -1, 99999, v[1]->id};
    for (int i = 0; i < 7; ++i)
        put_i(r, 2 + 4 * i, ids[i]);
    VOK_Decoded_Command d;
    // Seat 2 (not the host) names player 1's, nature's and the computer's units: none of them move.
    ASSERT_EQ(decode(r, 2, &d), command_ok);
    // id_count is the number of ids in the record, unit_count the number of units left after the
    // sender's check. The units that pass keep their order in the record.
    EXPECT_EQ(d.id_count, 7);
    ASSERT_EQ(d.unit_count, 2);
    EXPECT_EQ(d.units[0], v[0]);
    EXPECT_EQ(d.units[1], v[1]);
    // The host commands its own, nature's, the computer's and, in single player, the seats no person
    // holds; gone units are skipped.
    ASSERT_EQ(decode(r, 1, &d), command_ok);
    // Seven ids less -1 and 99999, which name no object.
    EXPECT_EQ(d.unit_count, 5);
}

// A seat cannot replace another player's cached list: a record of a cached type carries player 0 or
// the sender's own player, else it is refused whole and every cache stays as it was.
TEST_F(Pipeline, ASeatNamesOnlyItsOwnCache) {
    // Sending alone fills only the sender's side; the receiving cache under test is filled by
    // decoding the records below.
    cp->command_move(u, 3, nullptr, 4, 4);
    VOK_Decoded_Command d;
    for (const Bytes& s : sent())
        ASSERT_EQ(decode(s, 1, &d), command_ok);
    ASSERT_EQ(cp->receiver_count(1), 3);
    struct Case {
        const char* what;
        int type, player, sender, verdict;
    };
    // The host is refused as player 2 although it may command that player's units in this world:
    // naming a cache takes the sender's own player, not just the right to act for another.
    const Case cases[] = {
        {"order from seat 2 as player 1", 0, 1, 2, command_bad},
        {"move from seat 2 as player 1", 3, 1, 2, command_bad},
        {"group waypoint from seat 2 as player 1", 16, 1, 2, command_bad},
        {"move from the host as player 2", 3, 2, 1, command_bad},
        {"move from seat 2 as player 3 (a computer player)", 3, 3, 2, command_bad},
        {"move from seat 2 as itself", 3, 2, 2, command_ok},
        {"move from seat 2 as player 0", 3, 0, 2, command_ok},
        {"group waypoint from the host as player 0", 16, 0, 1, command_ok},
    };
    for (const Case& c : cases) {
        const bool waypoint = c.type == command_type_group_waypoint;
        // The two layouts differ: a group waypoint has its count at byte 2, its tiles at 3 and 4
        // and its id at 5, while orders and moves have the count at byte 8 and the id at 20.
        Bytes r = waypoint ? record({c.type, c.player, 1, 3, 3}, 9) : record({c.type, c.player}, 24);
        if (!waypoint) r[8] = 1, put_i(r, 4, -1), put_f(r, 12, 4), put_f(r, 16, 4);
        put_i(r, waypoint ? 5 : 20, v[0]->id);
        EXPECT_EQ(decode(r, c.sender, &d), c.verdict) << c.what;
        // Each record lists one unit, so a cache wrongly replaced would drop from 3 to 1 here.
        EXPECT_EQ(cp->receiver_count(1), 3) << c.what;
    }
    // Player 1's next repeated order still moves all three of its units.
    ASSERT_EQ(decode(record({3, 1, 0, 0, 0xff, 0xff, 0xff, 0xff, 255}, 20), 1, &d), command_ok);
    ASSERT_EQ(d.unit_count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.units[i], u[i]);
}

// Executors see every record the handler returns, in issue order, decoded once.
struct Recorder : VOK_Command_Processor {
    using VOK_Command_Processor::VOK_Command_Processor;
    std::vector<int> seen;
    void do_move(const VOK_Decoded_Command& d) override { seen.push_back(d.type * 100 + d.unit_count); }
    void do_stop(const VOK_Decoded_Command& d) override { seen.push_back(d.type * 100 + d.unit_count); }
    void do_inline(const VOK_Decoded_Command& d) override { seen.push_back(d.type * 100); }
};

TEST_F(Pipeline, CommandsExecuteInIssueOrderAtTheNextTick) {
    auto rec = std::make_unique<Recorder>(&comm, &world);
    Recorder* r = rec.get();
    // This destroys the processor cp points to, so everything below goes through r.
    world.command_processor = std::move(rec);
    std::vector<int> verdicts;
    r->trace = [&](const uint8_t*, int, int verdict) { verdicts.push_back(verdict); };
    r->command_move(u, 3, nullptr, 4, 4);
    r->command_stop(u, 1);
    const uint8_t raw_bad[3] = {5, 1, 0};
    const uint8_t raw_skip[1] = {9};
    // submit does not judge a record's fields, which lets these two reach the receiving side and
    // be sorted out there.
    r->submit(raw_bad, 3, 0);
    r->submit(raw_skip, 1, 0);
    r->command_player_setting(1, 0);
    EXPECT_TRUE(r->seen.empty());
    // The forced step lets a single update run a tick at once, without moving the test clock.
    world.forced_step = 1;
    world.forced_step_length = 100;
    world.update();
    // Five records give five verdicts but three executions: the bad and the skipped record reach
    // the trace, not an executor, and neither holds up the command behind it.
    EXPECT_EQ(r->seen, (std::vector<int>{303, 101, 2900}));
    EXPECT_EQ(verdicts, (std::vector<int>{command_ok, command_ok, command_bad, command_skip, command_ok}));
}

TEST_F(Pipeline, CachesSaveAndLoad) {
    cp->command_move(u, 3, nullptr, 4, 4);
    // Decoding fills the receiving cache too, so the saved block has content on both sides.
    for (const Bytes& s : sent()) {
        VOK_Decoded_Command d;
        decode(s, 1, &d);
    }
    Byte_Writer w;
    VOK_Memory_Out out(w);
    cp->save(out);
    ASSERT_EQ(w.size(), static_cast<size_t>(VOK_Command_Processor::saved_size));

    VOK_Command_Processor other(&comm, &world);
    Byte_Reader rd(w.data().data(), w.size());
    VOK_Memory_In in(rd);
    ASSERT_EQ(other.load(in), 1);
    Byte_Writer w2;
    VOK_Memory_Out out2(w2);
    other.save(out2);
    // Comparing a second save byte for byte also covers the fields that have no accessor.
    EXPECT_EQ(w2.data(), w.data());
    EXPECT_EQ(other.receiver_count(1), 3);

    // A cached count above 40 is refused and changes nothing.
    for (size_t at : {size_t{0}, size_t{166 + 161 * 4}}) {
        Bytes bad = w.data();
        bad[at] = 41;
        VOK_Command_Processor fresh(&comm, &world);
        Byte_Reader br(bad.data(), bad.size());
        VOK_Memory_In bin(br);
        EXPECT_EQ(fresh.load(bin), 0) << at;
        // With the fault in player 4's count, the sending part before it is valid and still must
        // not be taken over, so load has to check all counts before it changes anything.
        EXPECT_EQ(fresh.sender_count(), 0);
        EXPECT_EQ(fresh.receiver_count(4), 0);
    }
}

TEST_F(Pipeline, PlayerSenders) {
    VOK_Player* p = world.get_player(1);
    p->attributes[0] = 40.0f;
    // The player holds 40, so 50 is refused before a record is built, while exactly 40 passes
    // below.
    EXPECT_FALSE(p->command_tribute(2, 0, 50.0f));
    EXPECT_FALSE(p->command_move_selection(nullptr, 3, 3)); // nothing selected
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(p->command_tribute(2, 0, 40.0f));
    EXPECT_TRUE(p->command_resign(1, 0));
    auto s = sent();
    ASSERT_EQ(s.size(), 2u);
    // The last four bytes are 40.0 as a little-endian 32-bit float, 0x42200000.
    EXPECT_EQ(s[0], (Bytes{7, 1, 2, 0, 0, 0, 0x20, 0x42}));
    EXPECT_EQ(s[1], (Bytes{11, 1, 1, 0}));
}

TEST_F(Pipeline, SnapshotsAreSpacedInANetworkGame) {
    struct Events : VOK_World_Services {
        std::vector<int> seen;
        void notify(int event, int, int, int, int) override { seen.push_back(event); }
    } events;
    world.services = &events;
    // Alone, snapshots follow each other freely.
    EXPECT_EQ(cp->command_pause(), 1);
    g_now += 1000;
    EXPECT_EQ(cp->command_pause(), 1);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{32, 1}, {32, 1}}));
    // In a session the second within 15 s is refused with event 149; at 15 s it goes.
    const uint32_t ids[10] = {0, 7, 8};
    comm.begin_network_game(nullptr, ids, 2, 1);
    // Goes out although the clock has not moved since the last snapshot: the spacing counts only
    // snapshots built in a network game.
    EXPECT_EQ(cp->command_pause(), 1);
    g_now += 14999;
    EXPECT_EQ(cp->command_pause(), 0);
    EXPECT_EQ(events.seen, std::vector<int>{149});
    g_now += 1;
    // Exactly 15000 ms after the accepted snapshot. The refused try 1 ms earlier did not restart
    // the spacing.
    EXPECT_EQ(cp->command_pause(), 1);
    // events is local to this test while the world lives until the fixture is destroyed, so the
    // pointer must be cleared here. An ASSERT added above would return early and skip this line.
    world.services = nullptr;
}

} // namespace

} // namespace command_processor_tests
