/*
 * These tests pin down how a player's research state reacts to prerequisites, costs, payment,
 * progress, disabling and saving, and how the research list survives text and binary round trips.
 * Fixture ties a world, a list and a player in seat 1 together by raw pointers. A test edits the
 * list's records first and then calls state(), because availability is worked out while the state
 * is built. Expected amounts are exact, so they also fix rounding and saturation. The refusal
 * cases feed shortened or altered bytes and expect the input object to report the failure.
 */
#include "Engine/data/research_list.h"

#include "Engine/data/data_test_support.h"
#include "Engine/data/research_test_support.h"
#include "Engine/data/text_in.h"

#include <gtest/gtest.h>

using research_test::Player;
using research_test::research;

namespace {

// A list of n researches with no prerequisites, time 10 and cost (0, 100).
struct Fixture {
    // The members are built in this order: seat needs the world, and the research made later by
    // state() keeps pointers to both the list and the player.
    research_test::World world;
    VOK_Research_List list;
    Player& player = seat(world, 1);
    explicit Fixture(int n = 4, int time = 10) {
        for (int i = 0; i < n; ++i)
            list.records.push_back(research({}, 0, time, 0, 100));
        list.world = &world;
        world.research_list = &list;
    }
    ~Fixture() { world.players.clear(); } // before the list their research reads
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    // A new player in the world's seat number (earlier seats stay empty).
    static Player& seat(VOK_Game_World& w, int number) {
        // Growing the vector moves the owning pointers and not the players, so a Player& handed
        // out for an earlier seat stays valid. Filling the same seat twice destroys its former
        // player.
        if (w.players.size() <= static_cast<size_t>(number))
            w.players.resize(static_cast<size_t>(number) + 1);
        w.players[static_cast<size_t>(number)] = std::make_unique<Player>(&w, number);
        return static_cast<Player&>(*w.players[static_cast<size_t>(number)]);
    }
    // A second call destroys the research state made by the first, so a reference from an earlier
    // call must not be used after it. Without compute the entries stay at state 0, which is enough
    // for cost queries.
    VOK_Player_Research& state(bool compute = false) {
        player.research = std::make_unique<VOK_Player_Research>(&list, &player, compute);
        return *player.research;
    }
};

// Reads the first cost slot alone, which is the one the research helper fills.
int cost0(VOK_Player_Research& s, int id) {
    VOK_Research_Cost c[3];
    s.get_costs(id, c);
    return c[0].amount;
}

} // namespace

TEST(PlayerResearch, AvailabilityFromPrerequisites) {
    Fixture f(6);
    f.list.records[1] = research({0}, 1, 10, 0, 100);
    f.list.records[2] = research({0, 1}, 1, 10, 0, 100); // either prerequisite
    f.list.records[3] = research({0, 1}, 2, 10, 0, 100); // both
    f.list.records[4] = research({40, -1}, 1, 10);       // prerequisite outside the list never counts
    f.list.records[5] = research({5}, 1, 10);            // its own prerequisite
    VOK_Player_Research& s = f.state(true);
    // Record 0 needs nothing, so building the state with compute already makes it available.
    EXPECT_EQ(s.get_state(0), 1);
    EXPECT_EQ(s.get_state(1), 0);
    EXPECT_EQ(s.get_state(2), 0);
    s.complete(0);
    EXPECT_EQ(s.get_state(1), 1);
    EXPECT_EQ(s.get_state(2), 1);
    EXPECT_EQ(s.get_state(3), 0);
    EXPECT_EQ(s.get_state(4), 0);
    EXPECT_EQ(s.get_state(5), 0);
    s.complete(1);
    EXPECT_EQ(s.get_state(3), 1);
    // Losing a prerequisite takes availability back.
    EXPECT_EQ(s.reset_research(1), 1);
    EXPECT_EQ(s.get_state(3), 0);
    // Ids outside the list answer -1, the same number as the disabled state, so a caller cannot
    // tell the two apart by this value.
    EXPECT_EQ(s.get_state(-1), -1);
    EXPECT_EQ(s.get_state(6), -1);
}

TEST(PlayerResearch, ZeroTimeChainsCompleteAndCyclesEnd) {
    // Time 0 lets a research finish as soon as it becomes reachable: 0 completes while the state
    // is being built, which unlocks 1, which in turn unlocks 2.
    Fixture f(5, 0);
    f.list.records[1] = research({0}, 1, 0);
    f.list.records[2] = research({1}, 1, 0);
    f.list.records[3] = research({4}, 1, 0); // 3 and 4 need each other: never reachable
    f.list.records[4] = research({3}, 1, 0);
    VOK_Player_Research& s = f.state(true);
    for (int id : {0, 1, 2})
        EXPECT_EQ(s.get_state(id), 3) << id;
    EXPECT_EQ(s.get_state(3), 0);
    // Completing one of a prerequisite cycle with its prerequisites ends.
    // (completing 4 makes 3 reachable, and zero-time 3 then completes itself)
    s.complete_with_prerequisites(3);
    EXPECT_EQ(s.get_state(3), 3);
    EXPECT_EQ(s.get_state(4), 3);
    // Nothing left to research: attribute 39 is raised to 1.
    EXPECT_FLOAT_EQ(f.player.attributes[39], 1.0f);
}

TEST(PlayerResearch, CostRules) {
    struct Case {
        int id;
        float attr85, attr197;
        int allied_stance; // player 2's stance toward 1 and back
        uint8_t other_status;
        float civilians;
        int expected;
    } cases[] = {
        {4, 0.0f, 0, 3, 0, 400, 100},     {4, 0.5f, 0, 3, 0, 400, 50},
        {2, 0.5f, 0, 3, 0, 400, 100},     {0, 2.0f, 0, 3, 0, 400, 100},
        {62, 0.0f, 0, 3, 0, 400, 15000},  {62, 0.0f, 1, 3, 0, 400, 7500},
        {62, 0.0f, 0, 0, 0, 400, 100},    // allied both ways: not counted, n clamps to 1
        {62, 0.0f, 0, -1, 0, 400, 15000}, // one-way alliance still counts
        {62, 0.0f, 0, 3, 2, 400, 100},    // defeated player not counted
        {62, 0.0f, 0, 3, 0, 40, 4000},    {62, 2.0f, 0, 3, 0, 400, 30000},
        {62, 4.0f, 0, 3, 0, 400, 32767}, // saturates, never wraps negative
        // Single-precision products: 100 x 0.9f is exactly 90 in float (89.99... in double).
        {4, 0.9f, 0, 3, 0, 400, 90},      {4, 0.7f, 0, 3, 0, 400, 70},
    };
    // Row by row, an attribute 85 of 0 leaves the cost alone instead of making it free, and ids 0
    // and 2 ignore the attribute. For id 62 a count of 400 multiplies the base of 100 by 150,
    // while a count of 40 multiplies it by 40; attribute 197 at 1 then halves 15000 to 7500.
    for (const Case& c : cases) {
        // A fresh fixture per row keeps attributes and stances from leaking into the next one. It
        // takes 63 records for id 62 to exist.
        Fixture f(63);
        Player& other = Fixture::seat(f.world, 2);
        other.attributes[37] = c.civilians;
        other.game_status = c.other_status;
        // 0 sets the stance in both directions and -1 from player 1 toward player 2 alone. The
        // value 3 matches no branch and leaves the stances that the Player constructor assigned.
        if (c.allied_stance == 0) {
            f.player.set_diplomacy_stance(2, 0);
            other.set_diplomacy_stance(1, 0);
        } else if (c.allied_stance == -1) {
            f.player.set_diplomacy_stance(2, 0);
        }
        f.player.attributes[85] = c.attr85;
        f.player.attributes[197] = c.attr197;
        EXPECT_EQ(cost0(f.state(), c.id), c.expected) << c.id << " " << c.attr85;
    }
}

TEST(PlayerResearch, StartPaysCancelRefundsProgressCompletes) {
    Fixture f(6);
    f.list.records[5].cost_types[1] = 0; // a second slot of the same resource
    f.list.records[5].cost_amounts[1] = 50;
    f.list.records[5].cost_used[1] = 1;
    f.list.records[5].location = 109;
    f.list.records[5].button_slot = 2;
    f.list.records[4].cost_amounts[0] = -30; // a negative cost is never charged
    f.list.records[4].research_time = 60;
    VOK_Player_Research& s = f.state(true);
    int failing = 7;
    // Not affordable: the failing resource.
    f.player.attributes[0] = 90;
    EXPECT_EQ(s.can_afford(5, &failing, false, false), 0);
    EXPECT_EQ(failing, 0);
    // The same shortage makes start return 0 but set failing to -1, so a caller that wants to name
    // the resource has to take it from can_afford.
    EXPECT_EQ(s.start(5, true, &failing, -1), 0);
    EXPECT_EQ(failing, -1);
    // Reserved amounts count only with their switch.
    f.player.attributes[0] = 120;
    f.player.attributes[3] = 100;
    f.player.reserved_amounts[0] = 30;
    // The slots are compared one at a time: 120 covers 100 and also covers 50, although together
    // they cost 150. With the reserve subtracted, 120 - 30 = 90 no longer covers the first slot.
    EXPECT_EQ(s.can_afford(5, &failing, false, false), 1);
    EXPECT_EQ(s.can_afford(5, &failing, true, false), 0);
    // Wrong building.
    EXPECT_EQ(s.start(5, true, &failing, 12), 0);
    // Shortfall of the second slot comes out of attribute 3.
    EXPECT_EQ(s.start(5, true, &failing, 109), 1);
    // The first slot takes 100 of the 120, the second takes the remaining 20, and the 30 still
    // owed lowers attribute 3 from 100 to 70.
    EXPECT_FLOAT_EQ(f.player.attributes[0], 0.0f);
    EXPECT_FLOAT_EQ(f.player.attributes[3], 70.0f);
    EXPECT_EQ(s.get_state(5), 2);
    EXPECT_EQ(s.cancel(4, true), 0); // not in progress: nothing refunded
    EXPECT_EQ(s.cancel(5, true), 1);
    // The refund puts the whole 150 into attribute 0, including the 30 that had been drawn from
    // attribute 3.
    EXPECT_FLOAT_EQ(f.player.attributes[0], 150.0f);
    EXPECT_EQ(s.get_state(5), 1);

    EXPECT_EQ(s.start(4, true, &failing, -1), 1);
    EXPECT_FLOAT_EQ(f.player.attributes[0], 150.0f);

    // 45 of 60 is 75 percent; 15 more reaches 60 exactly, and reaching the time is enough to
    // complete.
    EXPECT_EQ(s.add_progress(4, 45.0f), 1);
    EXPECT_EQ(s.get_progress_percent(4), 75);
    EXPECT_EQ(s.add_progress(4, 15.0f), 0);
    EXPECT_EQ(s.get_state(4), 3);
    EXPECT_EQ(s.get_progress_percent(4), 100);
    EXPECT_EQ(s.add_progress(4, 1.0f), 0);
    // Attribute 86 multiplies the duration.
    f.player.attributes[86] = 2.0f;
    // Writing the state directly skips start and its payment. The time of 10 doubles to 20, so 15
    // is not enough and 5 more finishes it.
    s.states[1].state = 2;
    EXPECT_EQ(s.add_progress(1, 15.0f), 1);
    EXPECT_EQ(s.add_progress(1, 5.0f), 0);

    // Completion at a building with a button counts the research and its costs.
    f.player.attributes[0] = 200;
    // Location -1 passes the building check even though record 5 names 109.
    ASSERT_EQ(s.start(5, true, &failing, -1), 1);
    EXPECT_EQ(s.complete(5), 1);
    // Researches 4 and 1 have completed by now without raising attribute 21, since they keep
    // location -1 and button slot 0. Attribute 99 receives the sum of both slots, 100 + 50.
    EXPECT_FLOAT_EQ(f.player.attributes[21], 1.0f);
    EXPECT_FLOAT_EQ(f.player.attributes[99], 150.0f);
    EXPECT_EQ(s.complete(5), 0);
}

// A 10% discount is charged and refunded as the same single-precision amount.
TEST(PlayerResearch, ScaledCostsArePaidAndRefundedAlike) {
    // Id 4 has to exist here because it follows attribute 85, while ids 0 and 2 do not.
    Fixture f(6);
    VOK_Player_Research& s = f.state(true);
    f.player.attributes[0] = 200.0f;
    f.player.attributes[85] = 0.9f;
    ASSERT_EQ(s.start(4, true, nullptr, -1), 1);
    EXPECT_FLOAT_EQ(f.player.attributes[0], 110.0f);
    ASSERT_EQ(s.cancel(4, true), 1);
    EXPECT_FLOAT_EQ(f.player.attributes[0], 200.0f);
}

TEST(PlayerResearch, AgeResearchesRecordHistoryAndHardComputerBonus) {
    Fixture f(4);
    f.player.computer_player = 1;
    {
        // Declared inside the block, so the world gets its former services back before the fixture
        // is torn down.
        research_test::App_Services app(f.world);
        app.difficulty_level = 0;
        VOK_Player_Research& s = f.state(true);
        for (int id = 0; id < 4; ++id)
            s.complete(id);
        // Four completions leave three events, numbered 0 to 2, so an event's number is not the
        // research id for id 3.
        EXPECT_EQ(f.player.history, (std::vector<int>{0, 1, 2}));
        EXPECT_FLOAT_EQ(f.player.attributes[91], 500.0f);
        EXPECT_FLOAT_EQ(f.player.attributes[0], 1500.0f); // researches 1 to 3 each
        EXPECT_FLOAT_EQ(f.player.attributes[3], 1500.0f);
    }
}

TEST(PlayerResearch, CivilizationAndGameTypeDisable) {
    Fixture f(63);
    f.list.records[10].civilization = 2;
    f.list.records[11].civilization = 1;
    f.list.records[12].civilization = 1;
    f.list.records[12].kept_under_all_techs = 1;
    f.player.civilization_index = 1;
    {
        VOK_Player_Research& plain = f.state(true);
        EXPECT_EQ(plain.get_state(10), -1);
        EXPECT_EQ(plain.get_state(11), 1);
        EXPECT_EQ(plain.get_state(62), 1);
        research_test::App_Services app(f.world);
        app.all_techs_on = 1;
        app.death_match_on = 1;
        // The state is rebuilt because the first one was computed before these services were
        // installed. The reference plain is dead from here on.
        VOK_Player_Research& s = f.state(true);
        EXPECT_EQ(s.get_state(11), -1);
        EXPECT_EQ(s.get_state(12), 1);
        EXPECT_EQ(s.get_state(62), -1);
        s.complete(3);
        // A negative id acts on more than one research: the unfinished 4 becomes disabled, while 3
        // keeps its done state.
        s.disable(-5);
        EXPECT_EQ(s.get_state(3), 3);
        EXPECT_EQ(s.get_state(4), -1);
        // Research 4 has no prerequisites and still returns as 0 and not 1, so enable does not
        // recompute availability itself.
        s.enable(-1);
        EXPECT_EQ(s.get_state(4), 0);
    }
}

TEST(PlayerResearch, SavedStateRoundTripAndRefusals) {
    Fixture f(3);
    VOK_Player_Research& s = f.state(true);
    s.start(1, false, nullptr, -1);
    s.states[1].state = 2;
    s.states[1].progress = 4.5f;
    s.set_cost(2, 0, 30, 1);
    s.complete(0);
    const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { s.save(out); });
    // An entry takes 14 bytes: 4 for the progress, 2 for the state, 6 for the three cost
    // adjustments and 2 for the time adjustment.
    ASSERT_EQ(bytes.size(), 1 + 2 + 3 * 14 + 1u);
    {
        Byte_Reader r(bytes.data(), bytes.size());
        VOK_Memory_In in(r);
        VOK_Player_Research back(in, &f.list, &f.player, false);
        ASSERT_FALSE(in.failed());
        EXPECT_EQ(back.get_state(0), 3);
        EXPECT_FLOAT_EQ(back.states[1].progress, 4.5f);
        EXPECT_EQ(back.states[2].cost_adjustments[0], 30);
        EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { back.save(out); }), bytes);
    }
    // The list's effect is applied again with the reapply switch.
    {
        auto effects = std::make_unique<VOK_Effect_Table>();
        VOK_Effect e;
        e.commands.push_back({1, 5, 1, 0, 10.0f});
        effects->effects.push_back(e);
        f.world.effects = std::move(effects);
        // Record 0 was completed while it had no effect, so attribute 5 can reach 10 only through
        // the reapplied completion during loading.
        f.list.records[0].effect = 0;
        Byte_Reader r(bytes.data(), bytes.size());
        VOK_Memory_In in(r);
        VOK_Player_Research back(in, &f.list, &f.player, true);
        EXPECT_FLOAT_EQ(f.player.attributes[5], 10.0f);
        f.world.effects.reset();
    }
    auto refused = [&](std::vector<uint8_t> b) {
        Byte_Reader r(b.data(), b.size());
        VOK_Memory_In in(r);
        VOK_Player_Research back(in, &f.list, &f.player, false);
        return in.failed();
    };
    // Byte 1 is the first count byte after the marker; the changed count no longer matches the
    // list's 3 records.
    auto count2 = bytes;
    count2[1] = 2;
    EXPECT_TRUE(refused(count2));
    auto state9 = bytes;
    // Offset 3 skips the marker and count, and 4 more skip the progress of entry 0, which lands on
    // its state; 9 lies outside -1 to 3.
    state9[3 + 4] = 9;
    EXPECT_TRUE(refused(state9));
    // The cuts run from an empty input up to one that lacks nothing but the closing marker.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_TRUE(refused({bytes.begin(), bytes.begin() + n})) << n;
}

TEST(ResearchList, TextToDataFileAndBack) {
    // The table has 3 slots and 2 entries, which leaves id 1 as a gap. Underscores stand for
    // spaces in names, and the word None stands for a missing second name.
    const std::string text =
        "3 2\n"
        "0 Dawn_Age None 0 0 0 30 4 2 12 1 109 -1 -1 -1 -1 -1 -1 0 200 1 -1 0 0 -1 0 0 7000 7001 27000 28000 "
        "500\n"
        "2 Bronze Forge_Work 1 3 0 60 -1 0 13 22 84 0 -1 -1 -1 -1 -1 0 100 1 2 50 1 -1 0 0 7002 7003 27002 "
        "28002 501\n";
    VOK_Text_In in(text.data(), text.size());
    VOK_Research_List list(in);
    ASSERT_FALSE(in.failed()) << in.message();
    ASSERT_EQ(list.get_count(), 3);
    EXPECT_STREQ(list.get_name(0), "Dawn Age");
    EXPECT_EQ(list.get_second_name(0), nullptr);
    EXPECT_STREQ(list.get_second_name(2), "Forge Work");
    EXPECT_STREQ(list.get_name(7), "");
    EXPECT_EQ(list.get(2)->button_slot, 22);
    EXPECT_EQ(list.get(2)->prerequisites[0], 0);
    EXPECT_EQ(list.get_icon(2), 13);
    EXPECT_EQ(list.get_icon(3), -1);
    VOK_Research_Cost c[3];
    list.get_costs(2, c);
    EXPECT_EQ(c[0].type, 0);
    EXPECT_EQ(c[1].type, 2);
    EXPECT_EQ(c[1].amount, 50);
    EXPECT_EQ(c[2].type, -1);

    const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { list.save(out); });
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In min(r);
    VOK_Research_List back(min, nullptr);
    ASSERT_FALSE(min.failed());
    EXPECT_EQ(min.remaining(), 0u);
    EXPECT_STREQ(back.get_second_name(2), "Forge Work");
    EXPECT_EQ(back.get_hotkey_id(2), 501);
    EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { back.save(out); }), bytes);
    // The gap (id 1) has no name and can never be reached: it neither completes at start (time 0,
    // no prerequisites) with the history event of research 1, nor becomes available.
    EXPECT_EQ(back.get(1)->has_name, false);
    research_test::World world;
    Player player(&world, 1);
    back.world = &world;
    world.research_list = &back;
    VOK_Player_Research gaps(&back, &player, true);
    EXPECT_EQ(gaps.get_state(1), 0);
    EXPECT_TRUE(player.history.empty());
    // The cuts start just after the marker and count and end two bytes short of the full size.
    for (size_t n = 3; n + 1 < bytes.size(); ++n) {
        Byte_Reader rr(bytes.data(), n);
        VOK_Memory_In cut(rr);
        VOK_Research_List t(cut, nullptr);
        EXPECT_TRUE(cut.failed()) << n;
    }
    // The three inputs fail for different reasons: id 5 in a table of 2, a letter where a number
    // belongs, and 3 announced entries with no text behind them.
    const char* bad[] = {"2 1\n5 A None 0 0 0 0 0 0 0 0 0 -1 -1 -1 -1 -1 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
                         "2 1\n0 A None x\n", "2 3\n"};
    for (const char* t : bad) {
        VOK_Text_In bin(t, std::strlen(t));
        VOK_Research_List l(bin);
        EXPECT_TRUE(bin.failed()) << t;
    }
}

// A record without a name (length 0) is written back without one: the file rewrites to its bytes.
TEST(ResearchList, NamelessRecordsRewriteToTheSameBytes) {
    VOK_Research_List list;
    list.records = {research({}, 0, 10), research({}, 1, 0)};
    list.records[1].has_name = false;
    list.records[1].name.clear();
    const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { list.save(out); });
    // Marker, count, two records of 60 fixed bytes and two name lengths, the first name "R\0", marker.
    ASSERT_EQ(bytes.size(), 1u + 2u + (60u + 2u + 2u + 2u) + (60u + 2u + 2u) + 1u);
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    VOK_Research_List back(in, nullptr);
    ASSERT_FALSE(in.failed());
    EXPECT_TRUE(back.get(0)->has_name);
    EXPECT_FALSE(back.get(1)->has_name);
    EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { back.save(out); }), bytes);
}
