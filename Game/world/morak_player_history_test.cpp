/*
 * Drives a player's history through fixed samples and compares the points, events, battles and
 * saved bytes it yields. The tests write values into the player's attribute array, call sample()
 * and read the result back, so whatever a sample sees must be set before that call. Points come
 * first: an event attaches to the points taken so far and is dropped when there are none. Battles
 * arise from sample() comparing running totals with those of the sample before. The save test then
 * uses a history holding points, an event and a running battle, and shows that a refused load
 * changes nothing.
 */
#include "Game/world/morak_player_history.h"

#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/player.h"
#include "Game/world/morak_world.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace morak_player_history_tests {

using Event = MORAK_Player_History::Event;

// A world with one bare player whose attributes the tests set.
struct History_Fixture {
    // The player is given the world's address, so the world stands first: members are built in
    // this order and destroyed in reverse.
    MORAK_World world;
    VOK_Player player{&world, 1, 0};
    // The interval goes into data_settings[0], and 200 zeroed attributes cover the highest index
    // the tests write, 170.
    History_Fixture(int interval = 25) {
        world.data_settings[0] = interval;
        player.attributes.assign(200, 0.0f);
    }
    void set(int index, float value) { player.attributes[static_cast<size_t>(index)] = value; }
};

std::vector<uint8_t> saved(const MORAK_Player_History& h) {
    return data_test::bytes_of([&](VOK_Data_Out& out) { h.save(out); });
}

// Runs samples until the next point is taken.
void next_point(MORAK_Player_History& h) {
    // The limit of 1000 samples ends the loop even if no point comes, so a broken interval fails
    // an expectation instead of hanging.
    const int before = h.point_count();
    for (int i = 0; i < 1000 && h.point_count() == before; ++i)
        h.sample();
}

// Keeps the order of events(), newest first, which is how the expected lists are written.
std::vector<float> battle_values(const MORAK_Player_History& h) {
    std::vector<float> v;
    for (const Event& e : h.events())
        if (e.type == MORAK_Player_History::event_battle) v.push_back(e.value_2);
    return v;
}

} // namespace morak_player_history_tests

using namespace morak_player_history_tests;

TEST(MorakPlayerHistory, SamplesEveryIntervalWithPopulationAndGrowsBySixty) {
    History_Fixture f;
    MORAK_Player_History h(&f.player);
    f.set(37, 7.9f);
    f.set(40, 3.0f);
    // 24 samples stay one short of the interval of 25; the next one takes the point.
    for (int i = 1; i < 25; ++i)
        h.sample();
    EXPECT_EQ(h.point_count(), 0);
    h.sample();
    ASSERT_EQ(h.point_count(), 1);
    int16_t c = 0, m = 0;
    ASSERT_EQ(h.get_point(0, 0, &c, &m), 1);
    // The fraction is cut, not rounded: 7.9 is stored as 7.
    EXPECT_EQ(c, 7);
    EXPECT_EQ(m, 3);
    for (int i = 1; i < 25; ++i)
        h.sample();
    EXPECT_EQ(h.point_count(), 1);
    h.sample();
    EXPECT_EQ(h.point_count(), 2);

    // A negative sum stores zeros; another kind only reserves the slot.
    f.set(37, -10.0f);
    // The sum is -10 + 2 = -8, so the second value reads 0 as well although its own attribute is
    // 2.
    f.set(40, 2.0f);
    next_point(h);
    ASSERT_EQ(h.get_point(0, 2, &c, &m), 1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(m, 0);
    h.add_point(1, 99, 99);
    // Values other than zero show that get_point really writes the zeros of the reserved slot.
    c = m = 5;
    ASSERT_EQ(h.get_point(0, 3, &c, &m), 1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(m, 0);
    // Four points are held, so 0 to 3 are valid and the count itself is already refused.
    EXPECT_EQ(h.get_point(0, 4, &c, &m), 0);
    EXPECT_EQ(h.get_point(0, -1, &c, &m), 0);

    // Points can be added by hand without a player.
    MORAK_Player_History g(nullptr);
    for (int i = 0; i < 60; ++i)
        g.add_point(0, i, 70000 + i); // military truncated to 16 bits
    EXPECT_EQ(g.point_capacity(), 60);
    // Sixty points fill the first block exactly; the 61st adds another sixty, and the loop below
    // checks that the earlier points survived the growth.
    g.add_point(0, 60, 0);
    EXPECT_EQ(g.point_capacity(), 120);
    EXPECT_EQ(g.point_count(), 61);
    for (int i = 0; i < 61; ++i) {
        ASSERT_EQ(g.get_point(0, i, &c, &m), 1);
        EXPECT_EQ(c, i);
        if (i < 60) {
            // 70000 - 65536 = 4464, so point 0 reads 4464 and point 59 reads 4523.
            EXPECT_EQ(m, static_cast<int16_t>(70000 + i));
        }
    }

    // The world's setting gives the interval.
    History_Fixture three(3);
    MORAK_Player_History t(&three.player);
    for (int i = 0; i < 9; ++i)
        t.sample();
    EXPECT_EQ(t.point_count(), 3);
}

TEST(MorakPlayerHistory, EventsNeedAPointAndAreFoundNewestFirst) {
    History_Fixture f;
    MORAK_Player_History h(&f.player);
    // No point exists yet, so this event is dropped.
    h.add_event(0, 1.0f, 2.0f, 0);
    EXPECT_TRUE(h.events().empty());
    h.add_point(0, 1, 1);
    f.world.world_time = 4200;
    h.add_event(0, 1.0f, 2.0f, 3);
    h.add_event(4, 1.0f, 0.0f, 0);
    h.add_point(0, 1, 1);
    h.add_event(0, 5.0f, 0.0f, 0);

    const Event* e = h.find_event(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value_1, 5.0f);
    // The index is the number of points taken when the event was added, so it counts from 1: two
    // points give 2.
    EXPECT_EQ(e->point_index, 2);
    EXPECT_EQ(h.find_event(7), nullptr);
    // Positions count from 1 at the newest event, so 3 is the oldest of three, and both 0 and 4
    // are refused.
    ASSERT_TRUE(h.get_event_at(3, &e));
    EXPECT_EQ(e->time, 4200u);
    EXPECT_EQ(e->flag, 3.0f);
    EXPECT_EQ(e->point_index, 1);
    EXPECT_FALSE(h.get_event_at(4, &e));
    EXPECT_EQ(e, nullptr);
    EXPECT_FALSE(h.get_event_at(0, &e));

    int first = 0;
    uint8_t count = 0;
    ASSERT_TRUE(h.find_events_at_point(1, &first, &count));
    // The newest event belongs to point 2, so the two events of point 1 start at position 2.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(count, 2);
    // The macro takes its arguments by reference, so e is compared after the call has set it; it
    // is the newer of the point's two events.
    EXPECT_EQ(h.find_event_at_point(1, &e), e);
    EXPECT_EQ(e->type, 4);
    EXPECT_FALSE(h.find_events_at_point(9, &first, &count));
    // A failed search overwrites both outputs, with -1 and 255, instead of leaving the old values.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(count, 255);
    EXPECT_EQ(h.find_event_at_point(9, &e), nullptr);
}

TEST(MorakPlayerHistory, BattleTrimmingKeepsTheOldestAndTheStrongerNewOnes) {
    struct Case {
        std::vector<float> stored; // newest first
        float added;
        std::vector<float> kept; // newest first
    };
    // In the first case 0.45 beats 0.4 by 0.05 and does not beat 0.5, so 0.4 goes. It beats 0.3 by
    // more, but that is the oldest and stays.
    const Case cases[] = {
        {{0.5f, 0.4f, 0.3f}, 0.45f, {0.45f, 0.5f, 0.3f}}, // the widest margin of the two newest goes
        {{0.5f, 0.4f, 0.3f}, 0.2f, {0.5f, 0.4f, 0.3f}},   // beats none of them: dropped itself
        {{0.5f, 0.4f, 0.3f}, 0.9f, {0.9f, 0.5f, 0.3f}},   // 0.4 is the wider margin than 0.5
        {{0.5f, 0.4f}, 0.1f, {0.1f, 0.5f, 0.4f}},         // three or fewer: all stay
        {{0.4f, 0.4f, 0.4f}, 0.4f, {0.4f, 0.4f, 0.4f}},   // equal beats nothing
    };
    for (const Case& c : cases) {
        MORAK_Player_History h(nullptr);
        h.add_point(0, 0, 0);
        // Stored values are listed newest first, so they are added from the back.
        for (size_t i = c.stored.size(); i-- > 0;)
            h.add_event(MORAK_Player_History::event_battle, 1.0f, c.stored[i], 0);
        h.add_event(MORAK_Player_History::event_age_1, 0.0f, 0.0f, 0); // other events are passed over
        h.add_event(MORAK_Player_History::event_battle, 2.0f, c.added, 0);
        EXPECT_EQ(battle_values(h), c.kept) << c.added;
        for (const Event& e : h.events())
            if (e.type == MORAK_Player_History::event_battle) {
                // The events were added with flag 0; the history itself sets 1 on battles.
                EXPECT_EQ(e.flag, 1.0f);
            }
        EXPECT_NE(h.find_event(MORAK_Player_History::event_age_1), nullptr);
    }
}

TEST(MorakPlayerHistory, BattlesStartAtTheKillRatioAndEndWithTheLeader) {
    // Each sample: the population (164 + 165; the next sample weighs its deaths against it), the
    // deaths added since the last sample (170 + 172) and the kills of player 3 (attribute 112).
    struct Step {
        float population, deaths, kills_of_3;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool event;
        float sum;
    };
    // In the first case 20 deaths against 100 give 0.2 twice, so the sum is 0.4. At exactly 0.12 a
    // battle runs, yet it ends without leaving an event.
    const Case cases[] = {
        {"battle of two samples", {{100, 0, 0}, {100, 20, 5}, {100, 20, 5}, {100, 0, 0}, {100, 0, 0}}, true, 0.4f},
        {"ratio just at 0.12", {{100, 0, 0}, {100, 12, 1}, {100, 0, 0}, {100, 0, 0}}, false, 0.0f},
        {"no population, no battle", {{0, 0, 0}, {0, 50, 5}, {0, 0, 0}}, false, 0.0f},
        {"ratio below 0.12", {{100, 0, 0}, {100, 11, 1}, {100, 0, 0}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        History_Fixture f(1);
        MORAK_Player_History h(&f.player);
        float deaths = 0, kills = 0;
        bool battle_seen = false;
        for (const Step& s : c.steps) {
            // The attributes hold running totals while a step holds what was added, so the steps
            // are summed up first.
            deaths += s.deaths;
            kills += s.kills_of_3;
            f.set(170, deaths);
            f.set(112, kills);
            f.set(164, s.population);
            h.sample();
            // The battle is over by the last step, so whether it ever ran has to be noted along
            // the way.
            battle_seen |= h.battle_running();
        }
        EXPECT_FALSE(h.battle_running()) << c.name;
        const Event* e = h.find_event(MORAK_Player_History::event_battle);
        ASSERT_EQ(e != nullptr, c.event) << c.name;
        if (e) {
            EXPECT_EQ(e->value_1, 3.0f) << c.name;
            EXPECT_FLOAT_EQ(e->value_2, c.sum) << c.name;
        }
        // The case is picked by its name, so the text here must match the table.
        if (std::strcmp(c.name, "ratio just at 0.12") == 0) {
            EXPECT_TRUE(battle_seen);
        }
    }
}

TEST(MorakPlayerHistory, SavedBlockRoundTripsAndRefusesBadInput) {
    History_Fixture f(1);
    MORAK_Player_History h(&f.player);
    for (int k = 0; k < 8; ++k) {
        // Sixteen different values, so that two swapped on saving or loading would show.
        f.set(110 + k, static_cast<float>(10 + k));
        f.set(126 + k, static_cast<float>(30 + k));
    }
    f.set(164, 50);
    h.sample();
    h.add_event(MORAK_Player_History::event_defeat, 2.0f, 7.5f, 0);
    // 20 deaths against the 50 of the sample before give 0.4, well above 0.12, so the battle
    // starts.
    f.set(170, 20);
    h.sample(); // a battle runs: its sum and totals are saved
    ASSERT_TRUE(h.battle_running());
    const auto bytes = saved(h);

    MORAK_Player_History back(&f.player);
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(back.load(in)) << in.message();
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(saved(back), bytes);
    EXPECT_EQ(back.point_count(), 2);
    EXPECT_TRUE(back.battle_running());
    ASSERT_NE(back.find_event(MORAK_Player_History::event_defeat), nullptr);
    EXPECT_EQ(back.find_event(MORAK_Player_History::event_defeat)->value_2, 7.5f);
    // Each of the eight per-player values comes back as its own: a battle ending now credits each
    // player with the kills made since they were taken, so only player 6 (one more kill) leads.
    f.set(115, 16.0f);
    // The deaths stay at 20, so this sample sees no new ones and ends the battle. Attribute 115
    // rose from 15 to 16, the one kill that makes player 6 the leader.
    f.set(170, 20.0f);
    back.sample();
    const Event* e = back.find_event(MORAK_Player_History::event_battle);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value_1, 6.0f);

    // Every cut is refused and leaves the history as it was.
    const auto before = saved(back);
    for (size_t n = 0; n < bytes.size(); ++n) {
        Byte_Reader rr(bytes.data(), n);
        VOK_Memory_In cut(rr);
        EXPECT_FALSE(back.load(cut)) << n;
        EXPECT_TRUE(cut.failed()) << n;
    }
    EXPECT_EQ(saved(back), before);

    // Fields that make the block unreadable, at their offsets: point count (1), capacity (9), event
    // count (14 + 4 x points), the first event's value 2 (that + 13).
    const size_t events_at = 14 + 4 * 2;
    // Copies byte by byte, since offsets such as 1 and 9 are not aligned for a 32-bit write.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    uint32_t nan_bits, inf_bits;
    std::memcpy(&nan_bits, &nan, 4);
    std::memcpy(&inf_bits, &inf, 4);
    // A count of 61 is one above the capacity of 60, and a capacity of 0x7FFFFFF0 could not grow
    // by another sixty within a signed 32-bit number.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } bad[] = {
        {"count above capacity", 1, 61},
        {"negative count", 1, 0xFFFFFFFFu},
        {"capacity near the top", 9, 0x7FFFFFF0u},
        {"event count beyond the bytes", events_at, 1000000},
        {"negative event count", events_at, 0x80000000u},
        {"value 2 not a number", events_at + 13, nan_bits},
        {"value 1 infinite", events_at + 9, inf_bits},
        {"battle sum infinite", bytes.size() - 1 - 2 - 2 - 4 - 4 - 4, inf_bits},
    };
    for (const auto& b : bad) {
        // Each case damages a fresh copy, so a refusal comes from that one field.
        auto copy = bytes;
        put32(copy, b.at, b.value);
        Byte_Reader rr(copy.data(), copy.size());
        VOK_Memory_In cut(rr);
        EXPECT_FALSE(back.load(cut)) << b.what;
        EXPECT_FALSE(cut.message().empty()) << b.what;
    }
    EXPECT_EQ(saved(back), before);
}
