#include "Game/screens/scenario_screens.h"

#include "Platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace scenario_screens_tests {

// A scenario name picked from a list or sent by another machine becomes a path: only a bounded
// plain name is looked up.
TEST(FindScenario, RefusesNamesThatAreNotPlainFileNames) {
    const std::string own = plat_user_path("scenario");
    ASSERT_FALSE(own.empty());
    std::filesystem::create_directories(own);
    std::ofstream(own + "/plain.sc1") << "x";
    std::string folder, file;
    for (const char* name : {"", ".", "..", "../plain", "sub/plain", "sub\\plain", "c:plain",
                             "pl\x01"
                             "ain"})
        EXPECT_FALSE(morak_find_scenario(name, folder, file)) << name;
    EXPECT_FALSE(morak_find_scenario(std::string(221, 'a'), folder, file));
    EXPECT_FALSE(morak_find_scenario("absent", folder, file));
    ASSERT_TRUE(morak_find_scenario("plain", folder, file));
    EXPECT_EQ(folder, own + "/");
    EXPECT_EQ(file, "plain.sc1");
}

TEST(FindScenario, PrefersTheFirstExtensionOfTheOwnFolder) {
    const std::string own = plat_user_path("scenario");
    std::filesystem::create_directories(own);
    std::ofstream(own + "/both.scx") << "x";
    std::string folder, file;
    ASSERT_TRUE(morak_find_scenario("both", folder, file));
    EXPECT_EQ(file, "both.scx");
    std::ofstream(own + "/both.sc1") << "x";
    ASSERT_TRUE(morak_find_scenario("both", folder, file));
    EXPECT_EQ(file, "both.sc1");
}

TEST(ScenarioOffered, LeavesOutTheEditorsWorkingFiles) {
    const struct {
        const char* name;
        bool offered;
    } cases[] = {{"ford", true},     {"gencomb", false}, {"Gencomb", true},
                 {"gencomb2", true}, {"default", false}, {"default3", false},
                 {"Default3", true}, {"defaul", true},   {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(morak_scenario_offered(c.name), c.offered) << c.name;
}

} // namespace scenario_screens_tests
