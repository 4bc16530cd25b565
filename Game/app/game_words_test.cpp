#include "Game/app/game_words.h"

#include "Game/app/game_flow_screens.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace game_words_tests {

TEST(Cheat_Words, EachWordSendsItsCodeAndMultiplayerKeepsOnlyTheSharedOnes) {
    ASSERT_EQ(morak_cheat_word_count(), 28);
    // Entry n's code, in the table's order.
    const int codes[28] = {114, 105, 106, 107, 108, 109, 110, 111, 112, 113, 102, 103, 101, 104,
                           119, 117, 118, 122, 123, 124, 125, 126, 134, 129, 130, 131, 132, 133};
    std::set<std::string> words;
    for (int entry = 1; entry <= 28; ++entry) {
        const std::string w = morak_cheat_word(entry);
        words.insert(w);
        const bool shared = entry >= 11 && entry <= 17;
        // Alone, in upper case, and inside a longer line.
        EXPECT_EQ(morak_find_cheat_code(w.c_str(), false), codes[entry - 1]) << w;
        std::string upper = w;
        for (char& c : upper) c = char(c - 'a' + 'A');
        EXPECT_EQ(morak_find_cheat_code(("well " + upper + "!").c_str(), false), codes[entry - 1]) << w;
        EXPECT_EQ(morak_find_cheat_code(w.c_str(), true), shared ? codes[entry - 1] : 0) << w;
        // The game screen's cheat buffer holds capitals and digits only.
        for (char c : w) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << w;
    }
    EXPECT_EQ(words.size(), 28u);
    EXPECT_EQ(morak_cheat_word(0), "");
    EXPECT_EQ(morak_cheat_word(29), "");
    for (const char* plain : {"", "hello there", "victory is ours", "victoryisour"})
        EXPECT_EQ(morak_find_cheat_code(plain, false), 0) << plain;
    EXPECT_EQ(morak_find_cheat_code(nullptr, false), 0);
    // The first entry of the table found wins over a later one earlier in the line.
    EXPECT_EQ(morak_find_cheat_code((morak_cheat_word(13) + morak_cheat_word(1)).c_str(), false), 114);
}

TEST(Cheat_Words, TheEncoderKeepsDigitsSignsAndBlanksAndStaysInItsBuffer) {
    char out[8];
    morak_encode_text("ab 12=Z", out, sizeof out);
    EXPECT_STREQ(out, "dk 12=W");
    morak_encode_text("abcdefghijkl", out, 4);
    EXPECT_EQ(std::string(out).size(), 3u);
    morak_encode_text(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST(Command_Words, AutoSavePopulationCapAndTheirBadValues) {
    struct Case {
        const char* line;
        bool autosave;
        int interval_ms;
        int cap;
    } cases[] = {
        {"game.exe", false, 60000, 75},
        {"game.exe AUTOSAVE", true, 60000, 75},
        {"game.exe auto save", true, 60000, 75},
        {"game.exe AUTO_SAVE", true, 60000, 75},
        {"game.exe AUTOSAVE=120", true, 120000, 75},
        {"game.exe autosave=30 NOSTARTUP", true, 30000, 75},
        // 0, a non-number and an overflow keep the minute: an interval of 0 would save every step.
        {"game.exe AUTOSAVE=0", true, 60000, 75},
        {"game.exe AUTOSAVE=soon", true, 60000, 75},
        {"game.exe AUTOSAVE=99999999999", true, 60000, 75},
        {"game.exe AUTOSAVE=-5", true, 60000, 75},
        {"game.exe AUTOSAVE=", true, 60000, 75},
        {"game.exe POPULATION=150", false, 60000, 150},
        {"game.exe POPULATION=10", false, 60000, 25},
        {"game.exe population=300", false, 60000, 200},
        {"game.exe POPULATION", false, 60000, 75},
        {"game.exe POPULATION=many", false, 60000, 75},
    };
    MORAK_Command_Words start;
    for (const Case& c : cases) {
        const MORAK_Command_Words w = morak_read_command_words(c.line, start);
        EXPECT_EQ(w.autosave, c.autosave) << c.line;
        EXPECT_EQ(w.autosave_interval_ms, c.interval_ms) << c.line;
        EXPECT_EQ(w.population_cap, c.cap) << c.line;
    }
    EXPECT_EQ(morak_command_word(1), "POPULATION");
    EXPECT_TRUE(morak_read_command_words(("x " + morak_command_word(0)).c_str(), start).diagnostic_file);
    EXPECT_TRUE(morak_read_command_words("x NOTERRAINSOUND", start).no_terrain_sound);
    // Only the first 255 characters are read.
    const std::string late = std::string(260, ' ') + "AUTOSAVE";
    EXPECT_FALSE(morak_read_command_words(late.c_str(), start).autosave);
}

TEST(Random_Names, CountsAreCappedAndEveryNameIsGivenBeforeOneRepeats) {
    // A generator that always draws 0: the fallback takes the first unused index.
    auto zero = [] { return 0; };
    uint8_t used[20] = {};
    std::vector<int> got;
    for (int i = 0; i < 6; ++i) got.push_back(morak_pick_random_name("6", used, zero));
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // All used: the drawn index stays (names repeat), still below the count.
    EXPECT_EQ(morak_pick_random_name("6", used, zero), 0);
    // A count above 20 is cut to the 20 flags the table has; the fallback stays below it.
    uint8_t many[20] = {};
    int draws = 0;
    auto climbing = [&draws] { return 19 + 20 * (draws++); };
    for (int i = 0; i < 25; ++i) {
        const int index = morak_pick_random_name("300", many, climbing);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 20);
    }
    uint8_t none[20] = {};
    for (const char* bad : {"0", "", "x", "-3", static_cast<const char*>(nullptr)}) EXPECT_EQ(morak_pick_random_name(bad, none, zero), -1);
}

TEST(Random_Civilizations, RedrawsEndWhenATeamHoldsEveryCivilization) {
    int calls = 0;
    auto counting = [&calls] { return calls++; };
    // Every one of the three held: one draw, kept.
    EXPECT_EQ(morak_draw_civilization(3, counting, [](int) { return true; }), 1);
    EXPECT_EQ(calls, 1);
    // 1 and 2 held: draws go on until 3 comes, as an unbounded redraw would.
    calls = 0;
    EXPECT_EQ(morak_draw_civilization(3, counting, [](int c) { return c != 3; }), 3);
    EXPECT_EQ(calls, 3);
    // A generator stuck on a held civilization still ends, on the free one.
    EXPECT_EQ(morak_draw_civilization(4, [] { return 0; }, [](int c) { return c != 4; }), 4);
}

TEST(Save_Names, OnlyBareNamesThatFit) {
    for (const char* good : {"Saved Game 1", "a", "x.y", "auto001"}) EXPECT_TRUE(morak_valid_save_name(good, 64)) << good;
    for (const char* bad : {"", "../up", "a/b", "a\\b", "c:x", ".hidden", " lead", "star*", "q?", "tab\t"})
        EXPECT_FALSE(morak_valid_save_name(bad, 64)) << bad;
    EXPECT_FALSE(morak_valid_save_name(std::string(65, 'a'), 64));
}

} // namespace game_words_tests
