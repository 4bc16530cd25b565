/*
 * Checks morak_status_summary with a small language table in which each text carries its own
 * string id, so an expected line shows both the format chosen and the argument put into it. One
 * test takes a random map, a scenario game and a network game through the summary and checks which
 * lines appear and where. The other feeds numbers outside the name tables and expects the format
 * with an empty argument. Only the plain function runs; no screen is built.
 */
#include "Game/screens/status_screens.h"

#include <gtest/gtest.h>

#include <map>

namespace status_screens_tests {

// A language table of "[id]" texts; the formats carry their designed conversions.
std::string load(int id) {
    // Each format listed must take the arguments the summary passes: 9662 needs a name and then a
    // number, 9712 just a number. Ids left out act as plain names: 9653 comes back as "[9653]"
    // and, put into 9709, gives "[9709 [9653]]".
    static const std::map<int, std::string> formats = {
        {9709, "[9709 %s]"}, {9690, "[9690 %s]"}, {9654, "[9654 %s]"}, {9660, "[9660 %s]"},
        {9662, "[9662 %s %d]"}, {9700, "[9700 %s]"}, {9701, "[9701 %s]"}, {9705, "[9705 %s]"},
        {9656, "[9656 %s]"}, {9708, "[9708 %s]"}, {9659, "[9659 %s]"}, {9712, "[9712 %d]"},
        {9795, "[9795 %s]"}, {9796, "[9796 %s]"}, {9797, "[9797 %s]"}};
    const auto it = formats.find(id);
    return it != formats.end() ? it->second : "[" + std::to_string(id) + "]";
}

// Keeps the line index in front of each text, so a hidden line shows as a gap: the scenario game
// goes from 0 straight to 3.
std::vector<std::string> shown(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty()) out.push_back(std::to_string(i) + " " + lines[i]);
    return out;
}

TEST(StatusSummary, LinesFromTheSettings) {
    MORAK_Status_Settings random_map;
    random_map.map_size = 2;
    random_map.map_type = 9;
    random_map.victory_type = 7;
    // With victory type 7 the value 3000 is expected as 300, a tenth, while type 8 below shows its
    // 900 unchanged.
    random_map.victory_value = 3000;
    random_map.population_cap = 75;
    EXPECT_EQ(shown(morak_status_summary(random_map, load)),
              (std::vector<std::string>{"0 [9709 [9653]]", "1 [9690 [10613]]", "2 [9654 [10875]]",
                                        "3 [9662 [4329] 300]", "4 [9700 [4327]]", "5 [9701 [4327]]",
                                        "6 [9705 [4003]]", "7 [9656 [4004]]", "8 [9708 [4004]]",
                                        "9 [9712 75]"}));

    // A scenario game: its name, lines 1 and 2 empty, no victory line for type 3.
    MORAK_Status_Settings scenario;
    scenario.scenario_game = 1;
    scenario.game_type = 3;
    scenario.game_name = "River Crossing";
    scenario.starting_tech_level = 3;
    scenario.starting_resources = 2;
    scenario.team_placement = 1;
    EXPECT_EQ(shown(morak_status_summary(scenario, load)),
              (std::vector<std::string>{"0 [9709 River Crossing]", "3 [9700 [4202]]", "4 [9701 [9703]]",
                                        "5 [9705 [4004]]", "6 [9656 [4004]]", "7 [9708 [4004]]",
                                        "8 [9712 0]"}));

    // Multiplayer at speed 1.5, unlocked: cheats, speed by 9796 with 13102, teams; 13 lines at most.
    MORAK_Status_Settings network = random_map;
    network.multiplayer = 1;
    network.game_speed = 1.5f;
    network.map_type = 51; // no name: the script's
    network.rms_name = "Coast";
    network.victory_type = 8;
    network.victory_value = 900;
    const std::vector<std::string> lines = morak_status_summary(network, load);
    EXPECT_EQ(lines[2], "[9654 Coast]");
    EXPECT_EQ(lines[3], "[9662 [4330] 900]");
    EXPECT_EQ(lines[9], "[9659 [4004]]");
    EXPECT_EQ(lines[11], "[9796 [13102]]");
    EXPECT_EQ(lines[12], "[9797 [4004]]");
    // Indexes 0 to 12 are thus all filled, and the other 7 of the 20 stay empty.
    EXPECT_EQ(shown(lines).size(), 13u);
}

TEST(StatusSummary, ValuesOutsideTheNameTablesShowNoName) {
    const struct {
        int game_type, map_size, map_type, level, resources;
    } cases[] = {{4, -1, 34, -1, 4}, {99, 6, 61, 7, -5}, {-3, 100000, -9, 1000, 1000000}};
    for (const auto& c : cases) {
        MORAK_Status_Settings s;
        s.game_type = c.game_type;
        s.map_size = c.map_size;
        s.map_type = c.map_type;
        s.starting_tech_level = c.level;
        s.starting_resources = c.resources;
        const std::vector<std::string> lines = morak_status_summary(s, load);
        EXPECT_EQ(lines[0], "[9709 ]") << c.game_type;
        EXPECT_EQ(lines[1], "[9690 ]") << c.map_size;
        EXPECT_EQ(lines[2], "[9654 ]") << c.map_type;
        EXPECT_EQ(lines[3], "[9700 ]") << c.level;
        EXPECT_EQ(lines[4], "[9701 ]") << c.resources;
    }
}

} // namespace status_screens_tests
