/*
 * Checks the settings packet on its way from host to client, and the rules that seat players at a
 * launch. The packet tests pack values to bytes and read them back; the later ones start from a
 * host's setup and apply the result to a second setup that plays the client. The rule tests feed
 * fixed tables to the functions for rows, countdown, seat order, teams and positions. Where
 * something is drawn, Launch_Random gets a fixed seed, so a failure comes again on the next run.
 * No test leaves state for another, so they may run in any order.
 */
#include "Game/screens/mp_setup_screen.h"
#include "Game/screens/settings_packet.h"
#include "Game/screens/setup_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Values that differ from the defaults, so a field lost on the way shows up, yet all of them pass
// the reader with eight civilizations. The game type keeps its default 0, without which
// script_name would not travel.
MORAK_Settings_Packet sample() {
    MORAK_Settings_Packet p;
    p.cheats = 1;
    p.team_placement = 1;
    p.game_speed = 2.0f;
    p.reveal_map = 2;
    p.map_size = 5;
    p.map_type = 10;
    p.victory_type = 7;
    p.victory_value = 40000; // travels in 16 bits: arrives negative
    p.population_cap = 200;
    p.civilization[3] = 30;
    // Seat 2 has colour 3 by default, so two seats share it here. The packet must still be read:
    // the reader checks ranges, not duplicates.
    p.color[7] = 3;
    p.team[2] = 6;
    p.player_number[5] = 8;
    p.script_name = "island";
    return p;
}
} // namespace

TEST(Settings_Packet, RoundTripKeepsEveryFieldAndNamesFollowTheFixedPart) {
    const std::vector<uint8_t> b = morak_pack_settings(sample());
    // The fixed part plus the six letters of "island", with no terminator.
    ASSERT_EQ(b.size(), 60u + 6u);
    EXPECT_EQ(b[53], 6);
    // No scenario name travels with game type 0, so the script name starts right after the fixed
    // part.
    EXPECT_EQ(b[54], 60);
    EXPECT_EQ(b[1] & 3, 3); // speed 2.0
    MORAK_Settings_Packet p;
    ASSERT_TRUE(morak_unpack_settings(b.data(), int(b.size()), 8, p));
    EXPECT_EQ(p.cheats, 1);
    EXPECT_EQ(p.team_placement, 1);
    EXPECT_EQ(p.game_speed, 2.0f);
    EXPECT_EQ(p.reveal_map, 2);
    EXPECT_EQ(p.map_size, 5);
    EXPECT_EQ(p.map_type, 10);
    // 40000 does not fit a signed 16-bit value and arrives as -25536.
    EXPECT_EQ(p.victory_value, 40000 - 65536);
    EXPECT_EQ(p.population_cap, 200);
    EXPECT_EQ(p.civilization[3], 30);
    EXPECT_EQ(p.color[7], 3);
    EXPECT_EQ(p.team[2], 6);
    EXPECT_EQ(p.player_number[5], 8);
    EXPECT_EQ(p.script_name, "island");
}

TEST(Settings_Packet, SpeedsOtherThanOneAndTwoArriveAsOneAndAHalf) {
    for (float speed : {1.0f, 1.5f, 1.75f, 2.0f}) {
        MORAK_Settings_Packet p = sample();
        p.game_speed = speed;
        const std::vector<uint8_t> b = morak_pack_settings(p);
        MORAK_Settings_Packet q;
        ASSERT_TRUE(morak_unpack_settings(b.data(), int(b.size()), 8, q));
        // 1.5 and 1.75 share speed code 2, so 1.75 comes back as 1.5. The speed is rebuilt from
        // its code, and 1.0, 1.5 and 2.0 are exact in binary, so comparing floats with == holds.
        EXPECT_EQ(q.game_speed, speed == 1.0f || speed == 2.0f ? speed : 1.5f) << speed;
    }
}

TEST(Settings_Packet, ValuesOutsideWhatTheGameIndexesRefuseThePacket) {
    // Each case overwrites one byte of a good packet. Where two values share the byte, the other
    // half stays valid: 0x62 is map size 6 with difficulty 2, and 0x15 is map size 1 with
    // difficulty 5. In byte 40, 0x91 gives seat 3 colour 9 and seat 2 colour 1. Civilization 9 is
    // refused because the reader is told there are eight.
    struct Case {
        const char* why;
        int at;
        uint8_t value;
    } cases[] = {
        {"game type", 2, 8},     {"map size", 4, 0x62},      {"difficulty", 4, 0x15},
        {"civilization", 19, 0}, {"civilization", 20, 9},    {"colour", 39, 0x10},
        {"colour", 40, 0x91},    {"player number", 35, 0x9}, {"team", 43, 0},
        {"team", 44, 7},         {"population cap", 10, 10}, {"starting resources", 3, 4},
        {"victory", 6, 12},
    };
    const std::vector<uint8_t> good = morak_pack_settings(sample());
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        b[size_t(c.at)] = c.value;
        MORAK_Settings_Packet p;
        // Neither the default 9 nor the sample's 10, so a reader that wrote part of a refused
        // packet, or reset the output first, would be noticed.
        p.map_type = 77;
        std::string why;
        EXPECT_FALSE(morak_unpack_settings(b.data(), int(b.size()), 8, p, &why)) << c.why;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(p.map_type, 77) << "a refused packet leaves the settings alone";
    }
    MORAK_Settings_Packet p;
    // One byte short of the fixed part. The buffer itself is whole, so the size passed in is what
    // decides.
    EXPECT_FALSE(morak_unpack_settings(good.data(), 59, 8, p));
}

TEST(Settings_Packet, NamesPastTheBlockAreEmptyAndPathsAreRefused) {
    std::vector<uint8_t> b = morak_pack_settings(sample());
    // The name would run from byte 60 to 260 in a block of 66 bytes. That costs only the name; the
    // other settings are still taken.
    b[53] = 200; // longer than the block
    MORAK_Settings_Packet p;
    ASSERT_TRUE(morak_unpack_settings(b.data(), int(b.size()), 8, p));
    EXPECT_EQ(p.script_name, "");
    // All four are well under the 20-byte limit for a script name, so their characters refuse them
    // and not their length.
    for (const char* bad : {"../x", "a/b", "c:d", "e\\f"}) {
        MORAK_Settings_Packet s = sample();
        s.script_name = bad;
        const std::vector<uint8_t> c = morak_pack_settings(s);
        EXPECT_FALSE(morak_unpack_settings(c.data(), int(c.size()), 8, p)) << bad;
    }
}

TEST(Setup_Rules, RowChangesAndCountsAreCheckedBeforeUse) {
    using namespace morak_setup_rules;
    // Players count from 1 here: 0 and 9 are refused and 8 is accepted. Civilization 30, the
    // random one, passes although the count given is 8. Code 6000 stands for a row code the rules
    // do not know.
    struct Case {
        int code, player, value;
        bool ok;
    } rows[] = {
        {row_civilization, 1, 1, true},
        {row_civilization, 8, 30, true},
        {row_civilization, 2, 9, false},
        {row_civilization, 2, 0, false},
        {row_civilization, 2, 80, false},
        {row_color, 0, 1, false},
        {row_color, 9, 1, false},
        {row_color, 3, 8, true},
        {row_color, 3, 9, false},
        {row_team, 4, 6, true},
        {row_team, 4, 0, false},
        {row_team, 4, 7, false},
        {6000, 1, 1, false},
    };
    for (const Case& c : rows)
        EXPECT_EQ(row_change_valid(c.code, c.player, c.value, 8), c.ok)
            << c.code << " " << c.player << " " << c.value;
    EXPECT_EQ(countdown_count(666), 666);
    // 667 gives the same count as 666, while -1 marks a number that is no valid count.
    EXPECT_EQ(countdown_count(667), 666);
    EXPECT_EQ(countdown_count(10), 10);
    EXPECT_EQ(countdown_count(0), -1);
    EXPECT_EQ(countdown_count(11), -1);
    EXPECT_EQ(countdown_count(-5), -1);
    // A countdown that began at clock 0, or across the clock's wrap, still counts.
    EXPECT_EQ(countdown_left(0, 0), 10);
    // The clock runs in milliseconds and the rest is rounded up: after 9500 ms half a second
    // remains, which still shows as 1. Only the full 10000 ms give 0.
    EXPECT_EQ(countdown_left(0, 9500), 1);
    EXPECT_EQ(countdown_left(0, 10000), 0);
    // The start lies 4096 ms before the wrap, so 4096 + 3000 = 7096 ms have passed and the
    // remaining 2904 ms round up to 3. The difference has to be taken in unsigned 32-bit
    // arithmetic; a plain comparison of the two clocks would see the start in the future.
    EXPECT_EQ(countdown_left(0xFFFFF000u, 3000), 3); // 7.096 s after a start before the wrap
}

TEST(Settings_Packet, TimeLimitAndScoreVictoriesReachEverySetupWithTheirValues) {
    // The largest time limit and score target of the lists fit the packet's 16-bit value.
    for (const auto& [type, value] :
         {std::pair{7, 15000}, std::pair{7, 3000}, std::pair{8, 14000}, std::pair{8, 4000}}) {
        MORAK_New_Game_Setup host;
        host.seats.resize(2);
        host.victory_type = type;
        host.victory_value = value;
        const std::vector<uint8_t> b = morak_pack_settings(morak_settings_packet_of(host));
        MORAK_Settings_Packet p;
        ASSERT_TRUE(morak_unpack_settings(b.data(), int(b.size()), 8, p));
        MORAK_New_Game_Setup client;
        morak_apply_settings_packet(p, client);
        EXPECT_EQ(client.victory_type, type);
        EXPECT_EQ(client.victory_value, value);
    }
}

TEST(Settings_Packet, TheNoTeamBonusSwitchReachesTheClientsSetup) {
    for (const int flag : {0, 1}) {
        MORAK_New_Game_Setup host;
        host.seats.resize(2);
        host.no_team_bonus = flag;
        const std::vector<uint8_t> b = morak_pack_settings(morak_settings_packet_of(host));
        EXPECT_EQ((b[0] >> 5) & 1, flag);
        MORAK_Settings_Packet p;
        ASSERT_TRUE(morak_unpack_settings(b.data(), int(b.size()), 8, p));
        MORAK_New_Game_Setup client;
        // The client starts with the opposite value, so the test fails if applying the packet
        // leaves the switch alone.
        client.no_team_bonus = 1 - flag;
        morak_apply_settings_packet(p, client);
        EXPECT_EQ(client.no_team_bonus, flag);
    }
}

TEST(Settings_Packet, AScenarioGameCarriesItsNameAndTheHostsChecksum) {
    MORAK_New_Game_Setup host;
    host.seats.resize(2);
    host.game_type = 3;
    host.scenario_name = "mine";
    host.scenario_checksum = 0xCAFEF00Du;
    host.scenario_file = "mine.sc1"; // the host's own copy never travels
    const std::vector<uint8_t> b = morak_pack_settings(morak_settings_packet_of(host));
    // The fixed part plus the four letters of "mine".
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(b[51], 4);
    // In a scenario game the script checksum's four bytes carry the scenario's checksum, lowest
    // byte first.
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 56, b.begin() + 60)),
              (std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA}));
    MORAK_Settings_Packet p;
    ASSERT_TRUE(morak_unpack_settings(b.data(), int(b.size()), 8, p));
    MORAK_New_Game_Setup client;
    // Same name as the host's but another checksum, so the name alone must not be enough to keep
    // the client's file.
    client.scenario_name = "mine";
    client.scenario_checksum = 1;
    client.scenario_folder = "old/";
    client.scenario_file = "mine.scx";
    morak_apply_settings_packet(p, client);
    EXPECT_EQ(client.game_type, 3);
    EXPECT_EQ(client.scenario_name, "mine");
    EXPECT_EQ(client.scenario_checksum, 0xCAFEF00Du);
    // Another checksum: the copy found for the old one is forgotten; the same one keeps it.
    EXPECT_TRUE(client.scenario_file.empty() && client.scenario_folder.empty());
    // Name and checksum now match the packet, so applying it a second time must leave the file
    // that was found in place.
    client.scenario_file = "mine.sc1";
    morak_apply_settings_packet(p, client);
    EXPECT_EQ(client.scenario_file, "mine.sc1");
    // A random map game carries no scenario: the client's is dropped.
    host.game_type = 0;
    // The host's setup still holds its scenario name and checksum. The game type alone must keep
    // them from reaching the client.
    const std::vector<uint8_t> r = morak_pack_settings(morak_settings_packet_of(host));
    ASSERT_TRUE(morak_unpack_settings(r.data(), int(r.size()), 8, p));
    morak_apply_settings_packet(p, client);
    EXPECT_TRUE(client.scenario_name.empty() && client.scenario_file.empty());
    EXPECT_EQ(client.scenario_checksum, 0u);
}

TEST(Settings_Packet, AScenarioLaunchSeatsThePlayedRowsOnThePositionsInOrder) {
    MORAK_New_Game_Setup rows;
    rows.seats.resize(8);
    rows.game_type = 3;
    // Rows 1, 3, 4 and 6 are played (two persons, two computers); the others open or closed.
    const int states[8] = {2, 0, 4, 2, 1, 4, 0, 0};
    const std::vector<std::string> names = {"Hanna", "", "Computer", "Gus", "", "Computer", "", ""};
    const MORAK_New_Game_Setup game =
        MORAK_Screen_MP_Setup::launch_setup(rows, states, names, 3, 99, std::vector<int>{0, 2, 4});
    ASSERT_EQ(game.seats.size(), 4u);
    EXPECT_EQ(game.local_seat, 2);
    const int positions[4] = {0, 2, 4, 0}; // past the last position the first comes again
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(game.seats[size_t(k)].position, positions[k]) << k;
        // The colour follows the position, not the row: position 4 gives colour 5. The fourth
        // player shares both position 0 and colour 1 with the first.
        EXPECT_EQ(game.seats[size_t(k)].color, positions[k] + 1) << k;
    }
    // Rows that are not played leave no gap. Counted from 0, rows 0, 2, 3 and 5 become seats 0 to
    // 3, so Gus moves from row 3 to seat 2 and keeps his name.
    EXPECT_EQ(game.seats[2].name, "Gus");
    // A random map game takes no positions.
    rows.game_type = 0;
    // The same positions are passed again, so the -1 below comes from the game type and not from
    // an empty list.
    const MORAK_New_Game_Setup map =
        MORAK_Screen_MP_Setup::launch_setup(rows, states, names, 3, 99, {0, 2, 4});
    for (const MORAK_Setup_Seat& seat : map.seats)
        EXPECT_EQ(seat.position, -1);
}

TEST(Setup_Rules, SeatOrderIsADrawnPermutationAlikeForOneSeed) {
    using namespace morak_setup_rules;
    bool differs = false;
    for (uint32_t seed : {1u, 2u, 77u, 0xFFFFFFFFu}) {
        // Drawing uses up a generator's numbers, so each order gets its own. For the last seed,
        // seed + 1 wraps to 0, which must work as a seed too.
        Launch_Random a(seed), b(seed), c(seed + 1);
        const std::vector<int> order = seat_order(8, a);
        EXPECT_EQ(order, seat_order(8, b)) << seed;
        // Two seeds may happen to give the same order, so one difference among the four pairs is
        // enough.
        differs = differs || order != seat_order(8, c);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << seed;
    }
    EXPECT_TRUE(differs);
    Launch_Random r(5);
    EXPECT_EQ(seat_order(1, r), std::vector<int>{0});
    EXPECT_TRUE(seat_order(0, r).empty());
    for (int k = 0; k < 1000; ++k) {
        const int i = r.index(3);
        ASSERT_TRUE(i >= 0 && i <= 2) << i;
    }
}

TEST(Setup_Rules, DrawnTeamsOpenTwoTeamsThenFillTheSmallest) {
    using namespace morak_setup_rules;
    const std::vector<bool> all(8, true);
    // Team values are one above the team's number: 1 is no team, 2 and 3 are teams 1 and 2, and 6
    // asks for a drawn team. Many seeds are tried because the rules below must hold whatever is
    // drawn.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        Launch_Random r(seed);
        const std::vector<int> order = seat_order(8, r);
        // Eight drawn teams: the first two seats visited open teams 1 and 2 (values 2, 3), the rest
        // keep them even.
        std::vector<int> teams(8, 6);
        assign_random_teams(teams, all, order, r);
        EXPECT_EQ(teams[size_t(order[0])], 2) << seed;
        EXPECT_EQ(teams[size_t(order[1])], 3) << seed;
        EXPECT_EQ(std::count(teams.begin(), teams.end(), 2), 4) << seed;
        EXPECT_EQ(std::count(teams.begin(), teams.end(), 3), 4) << seed;
        // A chosen team is in use: the drawn seats open one more, then join the smaller ones.
        std::vector<int> mixed = {4, 4, 4, 6, 6, 6, 1, 1};
        // Seats 0 to 2 hold value 4, so seat 3 opens value 2 as the second team. Seat 4 then
        // compares one member with three and joins value 2, and seat 5 compares two with three and
        // does the same. No tie arises, so the result is the same for each seed. Seats 6 and 7
        // have no team and stay out of it.
        assign_random_teams(mixed, all, {3, 4, 5}, r);
        EXPECT_EQ(mixed[3], 2) << seed;
        EXPECT_EQ(mixed[4], 2) << seed;
        EXPECT_EQ(mixed[5], 2) << seed;
    }
    // Fewer than four playing seats: a drawn team is no team; seats not playing keep theirs.
    std::vector<int> few = {6, 6, 6, 6};
    Launch_Random r(3);
    // Four seats are listed but only three play, which is too few for drawn teams. The fourth
    // keeps its 6.
    assign_random_teams(few, {true, true, true, false}, {0, 1, 2, 3}, r);
    EXPECT_EQ(few, (std::vector<int>{1, 1, 1, 6}));
}

TEST(Setup_Rules, RandomPositionsSeatEveryPlayerOnAnOfferedPosition) {
    using namespace morak_setup_rules;
    struct Case {
        std::vector<int> offered;
        int scenario_players;
        std::vector<bool> playing;
        bool given;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, std::vector<bool>(8, true), true},
        {{0, 2, 4}, 3, {true, false, true, true}, true}, // position 4 lies past the count: still given
        {{1, 3}, 2, {true, true}, true},
        {{0, 2}, 2, {true, true, true}, false}, // fewer positions than players
    };
    for (const Case& c : cases)
        for (uint32_t seed : {1u, 9u, 12345u}) {
            Launch_Random r(seed), again(seed);
            // Wrong in size and content on purpose: a successful draw must replace it with one
            // entry per seat, and a failed one must leave it as it is. The second list starts
            // empty, so equal results also show that old content has no influence.
            std::vector<int> positions = {7, 7};
            std::vector<int> other;
            ASSERT_EQ(assign_random_positions(c.offered, c.scenario_players, c.playing, positions, r),
                      c.given);
            assign_random_positions(c.offered, c.scenario_players, c.playing, other, again);
            if (!c.given) {
                EXPECT_EQ(positions, (std::vector<int>{7, 7})) << "nothing changes";
                continue;
            }
            EXPECT_EQ(positions, other) << "the same seed places alike";
            std::vector<int> taken;
            for (size_t i = 0; i < c.playing.size(); ++i) {
                if (!c.playing[i]) {
                    // A seat that does not play is written as -1; it does not keep an earlier
                    // position.
                    EXPECT_EQ(positions[i], -1);
                    continue;
                }
                EXPECT_NE(std::find(c.offered.begin(), c.offered.end(), positions[i]), c.offered.end());
                taken.push_back(positions[i]);
            }
            // adjacent_find compares neighbours only, so the list must be sorted for a position
            // given twice to be found.
            std::sort(taken.begin(), taken.end());
            EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "every position once";
        }
}

TEST(Restored_Setup, OnlyAHeaderThatSeatsItsSaverIsRead) {
    using H = VOK_MP_Save_Header;
    auto header = [](int slot, bool used, int32_t version = H::header_version) {
        H h;
        VOK_MP_Save_List::reset_header(h);
        h.set(H::at_version, version);
        h.set(H::at_slot, slot);
        // The saver's slot may be far outside the header, such as 100000 or -1, and must not be
        // used to compute a place to write. Slots 0 and 9 do get their used mark, so their refusal
        // below comes from the row range 1 to 8 and not from an empty slot.
        if (used && slot >= 0 && slot <= 9) h.set(H::at_slots + H::slot_record * slot, 1);
        return h;
    };
    const struct {
        H h;
        int seat;
    } cases[] = {
        {header(1, true), 1},      {header(8, true), 8},
        {header(3, false), -1}, // the saver's seat holds no saved player
        {header(0, true), -1},  // before the first row
        {header(9, true), -1},  // past the eight rows
        {header(-1, true), -1},    {header(100000, true), -1},
        {header(2, true, 16), -1}, // another header version
    };
    for (const auto& c : cases)
        EXPECT_EQ(MORAK_Screen_MP_Setup::saver_seat(c.h), c.seat) << c.h.get(H::at_slot);
}
