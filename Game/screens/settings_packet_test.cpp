#include "Game/screens/settings_packet.h"
#include "Game/screens/setup_rules.h"

#include <gtest/gtest.h>

namespace {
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
    p.color[7] = 3;
    p.team[2] = 6;
    p.player_number[5] = 8;
    p.script_name = "island";
    return p;
}
} // namespace

TEST(Settings_Packet, RoundTripKeepsEveryFieldAndNamesFollowTheFixedPart) {
    const std::vector<uint8_t> b = morak_pack_settings(sample());
    ASSERT_EQ(b.size(), 60u + 6u);
    EXPECT_EQ(b[53], 6);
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
        EXPECT_EQ(q.game_speed, speed == 1.0f || speed == 2.0f ? speed : 1.5f) << speed;
    }
}

TEST(Settings_Packet, ValuesOutsideWhatTheGameIndexesRefuseThePacket) {
    struct Case {
        const char* why;
        int at;
        uint8_t value;
    } cases[] = {
        {"game type", 2, 8},          {"map size", 4, 0x62},      {"difficulty", 4, 0x15},
        {"civilization", 19, 0},      {"civilization", 20, 9},    {"colour", 39, 0x10},
        {"colour", 40, 0x91},         {"player number", 35, 0x9}, {"team", 43, 0},
        {"team", 44, 7},              {"population cap", 10, 10}, {"starting resources", 3, 4},
    };
    const std::vector<uint8_t> good = morak_pack_settings(sample());
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        b[size_t(c.at)] = c.value;
        MORAK_Settings_Packet p;
        p.map_type = 77;
        std::string why;
        EXPECT_FALSE(morak_unpack_settings(b.data(), int(b.size()), 8, p, &why)) << c.why;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(p.map_type, 77) << "a refused packet leaves the settings alone";
    }
    MORAK_Settings_Packet p;
    EXPECT_FALSE(morak_unpack_settings(good.data(), 59, 8, p));
}

TEST(Settings_Packet, NamesPastTheBlockAreEmptyAndPathsAreRefused) {
    std::vector<uint8_t> b = morak_pack_settings(sample());
    b[53] = 200; // longer than the block
    MORAK_Settings_Packet p;
    ASSERT_TRUE(morak_unpack_settings(b.data(), int(b.size()), 8, p));
    EXPECT_EQ(p.script_name, "");
    for (const char* bad : {"../x", "a/b", "c:d", "e\\f"}) {
        MORAK_Settings_Packet s = sample();
        s.script_name = bad;
        const std::vector<uint8_t> c = morak_pack_settings(s);
        EXPECT_FALSE(morak_unpack_settings(c.data(), int(c.size()), 8, p)) << bad;
    }
}

TEST(Setup_Rules, RowChangesAndCountsAreCheckedBeforeUse) {
    using namespace morak_setup_rules;
    struct Case {
        int code, player, value;
        bool ok;
    } rows[] = {
        {row_civilization, 1, 1, true},  {row_civilization, 8, 30, true}, {row_civilization, 2, 9, false},
        {row_civilization, 2, 0, false}, {row_civilization, 2, 80, false}, {row_color, 0, 1, false},
        {row_color, 9, 1, false},        {row_color, 3, 8, true},          {row_color, 3, 9, false},
        {row_team, 4, 6, true},          {row_team, 4, 0, false},          {row_team, 4, 7, false},
        {6000, 1, 1, false},
    };
    for (const Case& c : rows)
        EXPECT_EQ(row_change_valid(c.code, c.player, c.value, 8), c.ok) << c.code << " " << c.player << " " << c.value;
    EXPECT_EQ(countdown_count(666), 666);
    EXPECT_EQ(countdown_count(667), 666);
    EXPECT_EQ(countdown_count(10), 10);
    EXPECT_EQ(countdown_count(0), -1);
    EXPECT_EQ(countdown_count(11), -1);
    EXPECT_EQ(countdown_count(-5), -1);
    // A countdown that began at clock 0, or across the clock's wrap, still counts.
    EXPECT_EQ(countdown_left(0, 0), 10);
    EXPECT_EQ(countdown_left(0, 9500), 1);
    EXPECT_EQ(countdown_left(0, 10000), 0);
    EXPECT_EQ(countdown_left(0xFFFFF000u, 3000), 3); // 7.096 s after a start before the wrap
}
