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

// The checksum that tells two copies of a network game's scenario apart is the common CRC-32.
TEST(ScenarioCopy, TheChecksumIsTheCommonCrc32OfTheWholeFile) {
    const std::string own = plat_user_path("scenario");
    std::filesystem::create_directories(own);
    std::ofstream(own + "/digits.sc1") << "123456789";
    EXPECT_EQ(morak_file_checksum(own + "/digits.sc1"), 0xCBF43926u);
    std::ofstream(own + "/empty.sc1").close();
    EXPECT_EQ(morak_file_checksum(own + "/empty.sc1"), 0u);
    EXPECT_EQ(morak_file_checksum(own + "/absent.sc1"), 0u);
    EXPECT_FALSE(std::filesystem::exists(own + "/absent.sc1")); // looking made nothing
}

// A client plays only a copy with the host's checksum; the host's file never replaces one of the
// player's own: a different copy of the name sends it to a folder of received copies, apart.
TEST(ScenarioCopy, FoundByChecksumAndReceivedBesideADifferentCopy) {
    const std::string own = plat_user_path("scenario");
    std::filesystem::create_directories(own);
    std::filesystem::remove_all(own + "/received");
    std::filesystem::remove(own + "/isle.sc1");
    std::string folder, file;
    // Nothing of the name: received into the player's own folder.
    EXPECT_EQ(morak_scenario_receive_folder("isle", 0xCBF43926u), own + "/");
    std::ofstream(own + "/isle.sc1") << "mine";
    const uint32_t mine = morak_file_checksum(own + "/isle.sc1");
    ASSERT_TRUE(morak_find_scenario_copy("isle", mine, folder, file));
    EXPECT_EQ(folder + file, own + "/isle.sc1");
    // The host's differs: no copy, and the receive goes apart, by checksum.
    EXPECT_FALSE(morak_find_scenario_copy("isle", 0xCBF43926u, folder, file));
    const std::string apart = morak_scenario_receive_folder("isle", 0xCBF43926u);
    EXPECT_EQ(apart, own + "/received/cbf43926/");
    EXPECT_TRUE(std::filesystem::is_directory(apart));
    std::ofstream(apart + "isle.sc1") << "123456789";
    ASSERT_TRUE(morak_find_scenario_copy("isle", 0xCBF43926u, folder, file));
    EXPECT_EQ(folder + file, apart + "isle.sc1");
    // The player's own copy is still found by its own checksum, and stays as it was.
    ASSERT_TRUE(morak_find_scenario_copy("isle", mine, folder, file));
    EXPECT_EQ(folder, own + "/");
    // A name from another machine is a plain name or nothing; checksum 0 is no file.
    for (const char* name : {"", "..", "../isle", "sub/isle"}) {
        EXPECT_FALSE(morak_find_scenario_copy(name, mine, folder, file)) << name;
        EXPECT_EQ(morak_scenario_receive_folder(name, mine), "") << name;
    }
    EXPECT_FALSE(morak_find_scenario_copy("isle", 0, folder, file));
}

} // namespace scenario_screens_tests
