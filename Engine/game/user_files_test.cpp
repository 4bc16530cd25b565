#include "Engine/game/user_files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Engine/game/game_test_support.h"
#include "Engine/game/headless_game.h"
#include "Engine/game/startup_record.h"
#include "Engine/world/campaign_file.h"
#include "Platform/paths.h"

namespace user_files_tests {

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class User_Files : public Game_Folder_Test {};

// The current folder stands for the content folder, where earlier versions kept the profile.
TEST_F(User_Files, AnOldProfileIsCopiedToTheUsersFolderOnceAndKept) {
    const fs::path mine = data_home() / "tarnholt" / "player.nf1";
    EXPECT_EQ(vok_profile_path(), mine.string());
    EXPECT_FALSE(fs::exists(mine)); // nothing to carry over: the profile starts when it is first saved

    write_file("player.nf1", "old profile bytes");
    EXPECT_EQ(vok_profile_path(), mine.string());
    EXPECT_EQ(read_file(mine), "old profile bytes");
    EXPECT_EQ(read_file("player.nf1"), "old profile bytes");

    // Once the user's folder has one, the old file is never read again.
    write_file(mine, "newer");
    write_file("player.nf1", "changed beside the content");
    EXPECT_EQ(vok_profile_path(), mine.string());
    EXPECT_EQ(read_file(mine), "newer");
}

TEST_F(User_Files, AnOldProfileThatIsNoPlainFileIsLeftAlone) {
    const fs::path mine = data_home() / "tarnholt" / "player.nf1";
    ASSERT_EQ(std::system("mkfifo player.nf1"), 0); // would wait for a writer if opened plainly
    EXPECT_EQ(vok_profile_path(), mine.string());
    EXPECT_FALSE(fs::exists(mine));
    fs::remove("player.nf1");
    fs::create_directory("player.nf1");
    EXPECT_EQ(vok_profile_path(), mine.string());
    EXPECT_FALSE(fs::exists(mine));
}

// A campaign file with a name and no scenarios.
std::string campaign_bytes(const std::string& name) {
    std::string b = "1.00";
    std::string field(256, '\0');
    field.replace(0, name.size(), name);
    b += field;
    b += std::string(4, '\0');
    return b;
}

TEST_F(User_Files, ThePlayersOwnCampaignsComeFirstAndHideShippedOnesOfTheirName) {
    write_tables({}, {});
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    record.single_instance = 0;
    VOK_Headless_Game game(&record);
    ASSERT_EQ(game.get_error_code(), 0);
    fs::create_directories("campaign");
    write_file("campaign/a.cp1", campaign_bytes("Shipped A"));
    write_file("campaign/b.cp1", campaign_bytes("Shipped B"));
    fs::create_directories(data_home() / "tarnholt" / "Campaign");
    write_file(data_home() / "tarnholt" / "Campaign" / "A.CP1", campaign_bytes("Mine"));
    game.scan_campaigns();
    std::vector<std::string> names;
    for (const auto& c : game.campaign_files)
        names.push_back(c->get_name());
    EXPECT_EQ(names, (std::vector<std::string>{"Mine", "Shipped B"}));
}

} // namespace

} // namespace user_files_tests
