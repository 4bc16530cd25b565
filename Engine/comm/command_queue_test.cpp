/*
 * Checks the order in which queued commands come out, what the flushes drop, how the queue grows,
 * and its sequence numbers and rate counters. Most tests name each command by a one-byte tag, so a
 * drained queue reads as a string. The last test drives a single-player comm handler through
 * queueing, pausing and resetting.
 */
#include "Engine/comm/command_queue.h"

#include "Engine/comm/comm_handler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Adds a one-byte command whose byte names it.
void add(VOK_Command_Queue& q, uint32_t turn, uint8_t tag, int player, uint8_t sequence, int row = -1) {
    q.add(turn, &tag, 1, player, sequence, row);
}

// The tags taken by next_due for the turn until none is left.
std::string drain_due(VOK_Command_Queue& q, uint32_t turn) {
    std::string s;
    int size = 0;
    while (const uint8_t* c = q.next_due(turn, &size)) {
        EXPECT_EQ(size, 1);
        s += static_cast<char>(*c);
    }
    return s;
}

// Takes commands of any turn until none is left, so the string shows arrival order.
std::string drain_pending(VOK_Command_Queue& q) {
    std::string s;
    int size = 0;
    while (const uint8_t* c = q.next_pending(&size))
        s += static_cast<char>(*c);
    return s;
}

TEST(CommandQueue, TurnOrderIsPlayerThenArrival) {
    VOK_Command_Queue q(2000);
    add(q, 12, 'a', 3, 1);
    add(q, 12, 'b', 1, 2);
    // Player 1 sends sequence 2 before sequence 1; the expected "bca" keeps b ahead of c, and a
    // comes last because its player number is higher.
    add(q, 12, 'c', 1, 1);
    add(q, 13, 'x', 1, 1);
    // Within a player the arrival order holds whatever the (wrapping) sequence numbers say.
    EXPECT_EQ(drain_due(q, 11), "");
    EXPECT_EQ(drain_due(q, 12), "bca");
    EXPECT_EQ(drain_due(q, 13), "x");
}

TEST(CommandQueue, PendingIsIssueOrderAndFlushes) {
    VOK_Command_Queue q(2000);
    add(q, 9, 'a', 2, 1);
    add(q, 5, 'b', 1, 1);
    add(q, 7, 'c', 2, 2);
    add(q, 7, 'd', 3, 1);
    // Without a from_turn both commands of player 2 go, those of turns 9 and 7, while b and d keep
    // their order.
    q.flush_player(2);
    EXPECT_EQ(drain_pending(q), "bd");
    add(q, 5, 'e', 1, 1);
    q.flush_all();
    EXPECT_EQ(drain_pending(q), "");
}

TEST(CommandQueue, AFullRingGrowsInsteadOfLosingCommands) {
    VOK_Command_Queue small(5);
    EXPECT_EQ(small.capacity(), 20);
    VOK_Command_Queue q(2000);
    // The values rise with arrival and the players cycle 1, 2, 3, so within one player a later
    // command has a greater value.
    for (int i = 0; i < 4500; ++i) {
        const int32_t v = i;
        q.add(7, &v, 4, 1 + i % 3, 1, -1);
    }
    EXPECT_GE(q.capacity(), 4500);
    // Player 1's, then 2's, then 3's, each in arrival order.
    int size = 0, player = 0, last_player = 0, last = -1, count = 0;
    while (const uint8_t* c = q.next_due(7, &size, &player)) {
        ASSERT_EQ(size, 4);
        // Two bytes are enough, since the values stay below 4500.
        const int v = c[0] | c[1] << 8;
        // The values start low again with each new player, so the comparison starts over.
        if (player != last_player) last = -1;
        EXPECT_GE(player, last_player);
        EXPECT_GT(v, last);
        last_player = player, last = v, ++count;
    }
    EXPECT_EQ(count, 4500);
}

TEST(CommandQueue, SequenceNumbersAndRates) {
    VOK_Command_Queue q(2000);
    uint8_t got[257];
    for (int i = 1; i <= 256; ++i)
        got[i] = q.next_sequence(10);
    EXPECT_EQ(got[1], 1);
    EXPECT_EQ(got[254], 254);
    EXPECT_EQ(got[255], 0);
    EXPECT_EQ(got[256], 0);
    // The 257th call of the turn: the counter has wrapped past both zeros and is back at 1.
    EXPECT_EQ(q.next_sequence(10), 1);
    EXPECT_EQ(q.next_sequence(11), 1);

    int count = 0, row = 0, turn = 0;
    q.highest_rate(&count, &row, &turn);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(turn, -1);
    add(q, 6, 'a', 1, 1, -1);
    // Row 9 is just past the last counted row, so the record stays empty as it does for -1.
    add(q, 6, 'a', 1, 1, 9);
    q.highest_rate(&count, &row, &turn);
    EXPECT_EQ(count, 0);
    add(q, 6, 'a', 1, 1, 2);
    add(q, 8, 'a', 1, 1, 2);
    q.highest_rate(&count, &row, &turn);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(turn, 8);
    // Row 2 of add is row 1 here, as this index starts at 0: two commands over four counters give
    // 0.5.
    EXPECT_FLOAT_EQ(q.average_rate(1), 0.5f);
}

TEST(CommHandler, SinglePlayerQueuesCommandsAndPauses) {
    VOK_Comm_Handler h;
    EXPECT_EQ(h.do_turn(0), -1);
    const uint8_t a[3] = {1, 2, 3}, b[2] = {7, 8};
    EXPECT_EQ(h.NewCmnd(a, 3, 1), 1);
    EXPECT_EQ(h.NewCmnd(b, 2, 0), 1);
    // A command of size 0 is refused and must not turn up among those taken below.
    EXPECT_EQ(h.NewCmnd(b, 0, 0), 0);
    int length = 0, player = 0;
    const uint8_t* c = h.next_command(&length, &player);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(player, 1);
    EXPECT_EQ(c[2], 3);
    c = h.next_command(&length, &player);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(h.next_command(&length, &player), nullptr);

    h.toggle_pause();
    EXPECT_EQ(h.is_paused(), 1);
    // A paused handler answers 0 where a running one answers -1.
    EXPECT_EQ(h.do_turn(0), 0);
    h.toggle_pause();
    EXPECT_EQ(h.do_turn(0), -1);

    h.NewCmnd(a, 3, 1);
    // The command queued just before must be gone after the reset.
    h.reset_game_state();
    EXPECT_EQ(h.next_command(&length), nullptr);
    EXPECT_EQ(h.get_current_turn(), 0);

    // Seats outside 1..M answer "none".
    EXPECT_EQ(h.get_player_state(0), 0);
    EXPECT_EQ(h.get_player_state(9), 0);
    EXPECT_EQ(h.get_player_state(-3), 0);
    EXPECT_EQ(h.get_player_state(1), 2);
}

} // namespace
