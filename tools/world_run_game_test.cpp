#include "tools/world_run_game.h"

#include <gtest/gtest.h>

#include <string>

// The keys of --game: each in its range, or refused with one line naming the key; the difficulty
// the game options answer is the one given (0 hardest .. 4 easiest).
TEST(WorldRunGame, KeysAndTheirRanges) {
    struct Case {
        const char* text;
        bool ok;
        const char* error;
    } cases[] = {
        {"type=2,difficulty=0", true, ""},
        {"difficulty=4", true, ""},
        {"difficulty=5", false, "--game: difficulty needs a number from 0 to 4"},
        {"difficulty=-1", false, "--game: difficulty needs a number from 0 to 4"},
        {"difficulty=", false, "--game: difficulty needs a number from 0 to 4"},
        {"difficulty=1x", false, "--game: difficulty needs a number from 0 to 4"},
        {"level=1", false,
         "--game: unknown key 'level' (type, victory, value, resources, age, map-size, cheats, difficulty)"},
        {"cheats=2", false, "--game: cheats needs a number from 0 to 1"},
    };
    for (const Case& c : cases) {
        World_Run_Game g;
        std::string error;
        EXPECT_EQ(g.parse(c.text, error), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    World_Run_Game none, hardest, easiest;
    std::string error;
    ASSERT_TRUE(hardest.parse("difficulty=0", error));
    ASSERT_TRUE(easiest.parse("type=0,difficulty=4", error));
    EXPECT_EQ(none.difficulty, -1);
    EXPECT_EQ(none.get_difficulty(), MORAK_Game_Services().get_difficulty());
    EXPECT_EQ(hardest.get_difficulty(), 0);
    EXPECT_EQ(easiest.get_difficulty(), 4);
    World_Run_Difficulty_Services services;
    services.level = 3;
    EXPECT_EQ(static_cast<const VOK_World_Services&>(services).difficulty(), 3);
}
