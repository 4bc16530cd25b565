// The built game on the sample content in a real window: needs an X display (ctest runs these under
// xvfb-run), the built game folder and an outside screenshot tool (xwd and ImageMagick). Each test
// runs the executable in a folder of its own that holds a copy of the content.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Engine/foundation/registry.h"
#include "Engine/game/game_info.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/startup_record.h"
#include "Platform/testing/screen_capture.h"

namespace window_tests {

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The distinct colours of the whole screen.
std::set<std::string> screen_colours() {
    std::set<std::string> colours;
    for (const auto& [colour, count] : capture_screen("capture.xwd")) colours.insert(colour_hex(colour));
    return colours;
}

class Window : public Game_Folder_Test {
  protected:
    void SetUp() override {
        Game_Folder_Test::SetUp();
        if (const char* why = x_screen_unavailable()) GTEST_SKIP() << why;
        const char* build = std::getenv("TARNHOLT_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        build_ = build;
        const fs::path game = build_ / "game";
        ASSERT_TRUE(fs::exists(game / "data" / "interfac.drs")) << "build the content first";
        fs::copy(game, fs::current_path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    // Starts the game in the background in the given folder (the current one by default); its exit
    // code lands in "rc.txt" of the current folder.
    void start(const std::string& args, const fs::path& folder = fs::current_path()) {
        const fs::path here = fs::current_path();
        const std::string cmd = "( cd '" + folder.string() + "' && " +
                                (build_ / "apps/tarnholt/tarnholt").string() + " " + args + " >'" +
                                (here / "stdout.txt").string() + "' 2>'" + (here / "stderr.txt").string() +
                                "' & echo $! > pid.txt; wait $!; echo $? > rc.txt ) &";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Waits until the title screen is on screen (its text colour with the whole picture).
    static bool wait_for_title() {
        std::set<std::string> colours;
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            colours = screen_colours();
            if (colours.size() >= 8 && colours.count("#FFD818")) return true;
        }
        return false;
    }
    // Waits for "rc.txt" at most ms milliseconds; the exit code, or -1.
    static int wait_exit(int ms) {
        for (int t = 0; t < ms; t += 50) {
            const std::string rc = read_file("rc.txt");
            if (rc != "<missing>" && !rc.empty() && rc.back() == '\n') return std::atoi(rc.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    int run(const std::string& args) {
        const std::string cmd = (build_ / "apps/tarnholt/tarnholt").string() + " " + args + " 2>stderr2.txt";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Asks the game to close as the desktop does when the player closes the window.
    static void close_game() { std::system("kill -TERM $(cat pid.txt) 2>/dev/null"); }

    fs::path build_;
};

TEST_F(Window, StartsShowsItsFirstScreenAndClosesCleanly) {
    VOK_Registry(VOK_PRODUCT_REGISTRY_KEY).write_int(1, "Game Speed", 7);
    start("NOSOUND");
    // The window needs a moment to open and paint. The title screen's text colour (the screen
    // description's) is on screen only when the whole picture is: the text is near the top.
    const std::string title_ink = "#FFD818";
    std::set<std::string> colours;
    for (int i = 0; i < 40 && (colours.size() < 8 || !colours.count(title_ink)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        colours = screen_colours();
    }
    EXPECT_GE(colours.size(), 8u) << "the screen stays blank";
    EXPECT_EQ(colours.count(title_ink), 1u) << "the title text is not on screen";

    // A second copy while the first runs ends at once, silently.
    EXPECT_EQ(run(""), 4);
    EXPECT_EQ(read_file("stderr2.txt"), "");
    EXPECT_EQ(read_file(error_file()), "<missing>");

    close_game();
    EXPECT_EQ(wait_exit(20000), 0);
    EXPECT_EQ(read_file("stderr.txt"), "");
    EXPECT_EQ(read_file(error_file()), "<missing>");
    VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
    EXPECT_EQ(reg.read_int(1, "Game Speed"), 7);
    EXPECT_EQ(reg.read_int(1, "Screen Size"), 800);
    const std::string profile = read_file(plat_data_dir() + "/player.nf1");
    EXPECT_NE(profile, "<missing>");
    EXPECT_FALSE(profile.empty());
}

// Every entry of a folder with what a write would change: kind, size, permissions and modification time
// (a folder's time changes when an entry is made, renamed or removed in it).
std::map<std::string, std::string> listing(const fs::path& root) {
    std::map<std::string, std::string> out;
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(p, ec);
        std::ostringstream s;
        s << static_cast<int>(st.type()) << ' ' << static_cast<unsigned>(st.permissions()) << ' '
          << (fs::is_regular_file(st) ? fs::file_size(p, ec) : 0) << ' '
          << fs::last_write_time(p, ec).time_since_epoch().count();
        out[fs::relative(p, root).string()] = s.str();
    };
    add(root);
    for (const auto& e : fs::recursive_directory_iterator(root))
        add(e.path());
    return out;
}

TEST_F(Window, ReadOnlyContentFolderStaysUntouchedAndThePlayersFilesGoToTheUsersFolders) {
    // A content folder as a package installs it, with a profile an earlier version left beside it.
    const fs::path content = fs::current_path() / "content";
    fs::copy(build_ / "game", content, fs::copy_options::recursive);
    {
        VOK_Game_Info old((content / "player.nf1").c_str());
        old.add_person("Old Hand");
    }
    const std::string old_profile = read_file((content / "player.nf1").string());
    ASSERT_NE(old_profile, "<missing>");
    for (const auto& e : fs::recursive_directory_iterator(content))
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(content, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The tests may run as root, whom the modes do not stop: what the game wrote shows in the listing.
    const auto before = listing(content);

    start("NOSOUND", content);
    EXPECT_TRUE(wait_for_title()) << "the title screen is not on screen";
    close_game();
    EXPECT_EQ(wait_exit(20000), 0);
    EXPECT_EQ(read_file("stderr.txt"), "");
    EXPECT_EQ(read_file(error_file()), "<missing>");

    const auto after = listing(content);
    for (const auto& [name, entry] : after) {
        const auto b = before.find(name);
        EXPECT_TRUE(b != before.end() && b->second == entry) << "written in the content folder: " << name;
    }
    for (const auto& [name, entry] : before)
        EXPECT_TRUE(after.count(name)) << "removed from the content folder: " << name;
    EXPECT_EQ(read_file((content / "player.nf1").string()), old_profile);

    // The profile, carried over from the old one, and the settings are in the user's folders.
    VOK_Game_Info profile((plat_data_dir() + "/player.nf1").c_str());
    profile.set_save_on_destroy(0);
    std::vector<std::string> names;
    int current = -1;
    profile.get_person_names(&names, &current);
    EXPECT_EQ(names, std::vector<std::string>{"Old Hand"});
    EXPECT_FALSE(fs::is_empty(config_home() / "tarnholt")) << "no settings in the config folder";

    fs::permissions(content, fs::perms::owner_write, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(content))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(Window, MissingContentGivesTheFailedStepsCode) {
    struct Case {
        const char* what;
        std::vector<const char*> removed;
        int code;
    };
    // Without the string tables the captions are empty; the report still names the code.
    const Case cases[] = {
        {"no string tables", {"language.dll", "language_x1.dll"}, 1},
        {"no archives, palette or data file", {"data", "palette.pal"}, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy(build_ / "game", fs::current_path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const char* name : c.removed)
            fs::remove_all(name);
        std::remove(error_file().c_str());
        EXPECT_EQ(run("NOSOUND"), c.code);
        std::ostringstream expected;
        expected << "Error #" << c.code << "\n";
        EXPECT_EQ(read_file(error_file()), expected.str());
        // The message box is also printed: never a silent failure.
        EXPECT_NE(read_file("stderr2.txt"), "");
    }
}

} // namespace

} // namespace window_tests
