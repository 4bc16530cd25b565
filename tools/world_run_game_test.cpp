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
         "--game: unknown key 'level' (type, victory, value, resources, age, map-size, cheats, difficulty, teams)"},
        {"cheats=2", false, "--game: cheats needs a number from 0 to 1"},
        {"teams=4", true, ""},
        {"teams=0", false, "--game: teams needs a number from 1 to 4"},
        {"teams=5", false, "--game: teams needs a number from 1 to 4"},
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

// --game teams=N: the seats in N runs of equal size, first seats first, the first runs one longer
// where the seats do not divide; each run a team (2, 3, ...), seats beyond the game's none (1).
TEST(WorldRunGame, TeamsAreEqualRunsOfSeats) {
    struct Case {
        int teams, players;
        std::string want; // the team of slots 0..8
    } cases[] = {
        {1, 8, "111111111"}, {2, 2, "231111111"}, {2, 4, "223311111"}, {2, 8, "222233331"},
        {3, 8, "222333441"}, {4, 6, "223345111"}, {4, 4, "234511111"},
    };
    for (const Case& c : cases) {
        World_Run_Game g;
        g.teams = c.teams;
        std::string got;
        for (int slot = 0; slot < 9; ++slot)
            got += std::to_string(g.team_of(slot, c.players));
        EXPECT_EQ(got, c.want) << c.teams << " teams of " << c.players;
    }
    // The world reads them through its services, and its own default without teams.
    World_Run_Game g;
    g.teams = 2;
    World_Run_Difficulty_Services services;
    services.game = &g;
    services.players = 4;
    const VOK_World_Services& s = services;
    EXPECT_EQ(s.player_team(2), 3);
    g.teams = 1;
    EXPECT_EQ(s.player_team(2), 1);
    EXPECT_EQ(s.difficulty(), VOK_World_Services().difficulty());
}
