/*
 * Pins the results of the screen-line functions with literal expected values, so a changed palette
 * index, string id or grouping fails here. No screen or world is needed: lambdas stand in for the
 * seated slots and the alliances, and plain arrays for the unit and worker counts. Each test
 * builds its own input and shares no state with the others.
 */
#include "Game/gamescreen/morak_screen_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace morak_screen_lines_tests {

TEST(Colour_Tags, OnlyAtTheStartAndOnlyWhole) {
    // Slot 3 seats a player of colour index 4; slot 5 nobody.
    auto slots = [](int slot) { return slot == 3 ? 4 : -1; };
    // An unmatched tag leaves the text whole, but "@#5go" loses its tag although nobody sits in
    // slot 5; only the colour falls back to 255.
    struct Case {
        const char* text;
        bool chat;
        int colour;
        const char* rest;
    } cases[] = {
        {"<RED>attack", true, 37, "attack"},      {"<GREY>x", false, 133, "x"},
        {"<AQUA>", true, 251, ""},                {"<WHITE>plain", true, 255, "plain"},
        {"hello <RED>there", true, 255, "hello <RED>there"},
        {"<REDDISH>x", true, 255, "<REDDISH>x"},  {"<RED", true, 255, "<RED"},
        {"@#3go", true, 251, "go"},               {"@#5go", true, 255, "go"},
        {"@#", true, 255, "@#"},                  {"@#x1", true, 255, "@#x1"},
        {"@#3go", false, 255, "@#3go"},           {"", true, 255, ""},
    };
    for (const Case& c : cases) {
        // Both start at -7, a value no case expects, so a call that leaves either output unwritten
        // fails even when the text has no tag.
        int colour = -7, shadow = -7;
        const char* rest = morak_parse_color_tag(c.text, &colour, &shadow, c.chat, slots);
        EXPECT_EQ(colour, c.colour) << c.text;
        EXPECT_EQ(shadow, 0) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
    EXPECT_EQ(morak_player_colour(7).palette, 85);
    EXPECT_EQ(morak_player_colour(0).rgb, 15443566);
    // 8 and -1 lie just outside the range 0..7 and must both give the fallback.
    EXPECT_EQ(morak_player_colour(8).palette, 255);
    EXPECT_EQ(morak_player_colour(-1).rgb, 16777215);
}

TEST(Score_Rows, TeamsAveragesAndOrder) {
    // Players 1 and 3 are allies both ways with the allied-victory byte; 2 is allied with 1 one way
    // only; 4 is allied with 1 both ways but lacks the byte.
    auto ally = [](int a, int b) {
        const int pairs[][2] = {{1, 3}, {3, 1}, {2, 1}, {1, 4}, {4, 1}};
        for (const auto& p : pairs)
            if (p[0] == a && p[1] == b) return true;
        return false;
    };
    std::vector<MORAK_Score_Entry> in = {
        {1, 1, 100, true}, {2, 2, 300, true}, {3, 3, 200, true}, {4, 4, 500, false}};
    const std::vector<MORAK_Score_Row> rows = morak_score_rows(in, ally);
    ASSERT_EQ(rows.size(), 4u);
    // player: team, average
    struct Want {
        // Players 1 and 3 share team 1 and average (100 + 200) / 2 = 150, so their own scores
        // decide: 200 goes before 100. Player 4 keeps its own 500 and, as the third team to
        // appear, gets number 3.
        int player, team, average;
    } want[] = {{4, 3, 500}, {2, 2, 300}, {3, 1, 150}, {1, 1, 150}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].player, want[i].player) << i;
        EXPECT_EQ(rows[i].team, want[i].team) << i;
        EXPECT_EQ(rows[i].average, want[i].average) << i;
    }
    EXPECT_TRUE(morak_score_rows({}, ally).empty());
}

TEST(Statistics_Lines, UnitGroups) {
    int16_t counts[100] = {};
    // Classes 9 and 10 add up to 3, and 58 and 14 to 6. The 7 in class 99 reaches no line, and
    // groups without units give none.
    counts[9] = 2, counts[10] = 1, counts[36] = 4, counts[58] = 5, counts[14] = 1, counts[99] = 7;
    const std::vector<MORAK_Stat_Line> lines = morak_unit_lines(counts, 2);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].format, 20515);
    EXPECT_EQ(lines[0].values[0], 3);
    EXPECT_EQ(lines[1].format, 20517);
    EXPECT_EQ(lines[1].values[0], 6) << "classes 32..36 with type 1239";
    EXPECT_EQ(lines[2].format, 20525);
    EXPECT_EQ(lines[2].values[0], 6);
}

TEST(Statistics_Lines, WorkerBuckets) {
    // Idleness decides for class 14 but not for 12, and id 56 counts under class 58 but not under
    // 36.
    struct Case {
        int klass, id;
        bool idle;
        int bucket;
    } cases[] = {{12, 1, false, 13}, {45, 1, true, 13}, {14, 1, true, 0},    {14, 1, false, -1},
                 {58, 56, true, 10}, {58, 57, false, 11}, {58, 212, false, 9}, {58, 592, false, 12},
                 {58, 83, false, -1}, {36, 56, false, -1}};
    for (const Case& c : cases) EXPECT_EQ(morak_worker_bucket(c.klass, c.id, c.idle), c.bucket) << c.klass << " " << c.id;
}

TEST(Statistics_Lines, WorkerLinesStopAtTheTop) {
    const int buy[3] = {110, 120, 130}, sell[3] = {90, 80, 70};
    int buckets[14] = {};
    buckets[0] = 2;
    buckets[13] = 4;
    std::vector<MORAK_Stat_Line> lines = morak_worker_lines(buckets, false, buy, sell);
    ASSERT_EQ(lines.size(), 2u) << "without a market the buckets start at the bottom";
    EXPECT_EQ(lines[0].format, 20503);
    EXPECT_EQ(lines[1].format, 20523);
    lines = morak_worker_lines(buckets, true, buy, sell);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].format, 20500);
    EXPECT_EQ(lines[0].values[0], 120) << "resource 1 first: its buy price";
    EXPECT_EQ(lines[0].values[1], 80);
    EXPECT_EQ(lines[1].values[0], 110);
    // Every bucket and a market: sixteen lines wanted, fifteen shown.
    for (int& b : buckets) b = 1;
    lines = morak_worker_lines(buckets, true, buy, sell);
    // Three price lines and fourteen buckets exceed the limit. Only the number of lines is checked
    // here, not which ones are left out.
    EXPECT_EQ(lines.size(), 15u);
}

} // namespace morak_screen_lines_tests
