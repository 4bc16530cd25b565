// The built executable, run as a player would start it, from a fresh folder of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Engine/foundation/registry.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/startup_record.h"
#include "Platform/instance_lock.h"
#include "Platform/language.h"

namespace executable_tests {

namespace {

// Runs the built game through the shell and checks what a refused start leaves behind: exit code,
// stderr text, error file and stored settings. Each test prepares string tables in the current
// folder, then calls run, which sends stderr to a file that read_file loads for comparison. A file
// that cannot be opened reads as "<missing>", which keeps an absent file distinct from an empty
// one.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Executable : public Game_Folder_Test {
  protected:
    int run(const std::string& args) {
        const char* build = std::getenv("TARNHOLT_BUILD_DIR");
        if (!build) return -1;
        const std::string cmd = std::string(build) + "/apps/tarnholt/tarnholt " + args + " 2>stderr.txt";
        const int status = std::system(cmd.c_str());
        // The result of system is a wait status, not the exit code: on Linux an exit with 17
        // arrives as 4352 (17 * 256).
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(Executable, WithoutContentTheStartReportsTheFailedStep) {
    if (!std::getenv("TARNHOLT_BUILD_DIR")) GTEST_SKIP() << "TARNHOLT_BUILD_DIR not set";
    // String tables but no palette, archives or data file.
    write_tables({{2001, "caption"}}, {{2003, "The display could not be set up"}});
    // Stored before the run, so the later read shows that a failed start keeps an existing
    // setting.
    VOK_Registry(VOK_PRODUCT_REGISTRY_KEY).write_int(1, "Game Speed", 7);
    EXPECT_EQ(run("NOSOUND 1024"), 17);
    EXPECT_NE(read_file("stderr.txt").find("caption: The display could not be set up"), std::string::npos)
        << read_file("stderr.txt");
    EXPECT_EQ(read_file(error_file()), "Error #17\n");
    VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
    EXPECT_EQ(reg.read_int(1, "Game Speed"), 7);
    EXPECT_STREQ(reg.read_string(0, "Version"), "1.1");
}

TEST_F(Executable, ReportsAFailedStartAndEndsSilentlyBesideARunningCopy) {
    if (!std::getenv("TARNHOLT_BUILD_DIR")) GTEST_SKIP() << "TARNHOLT_BUILD_DIR not set";
    ASSERT_TRUE(
        plat_write_language("language_x1.dll", {{2001, "Tarnholt cannot start"}, {2002, "Reinstall"}}));
    EXPECT_EQ(run(""), 1); // no engine table
    EXPECT_NE(read_file("stderr.txt").find("Tarnholt cannot start: Reinstall"), std::string::npos)
        << read_file("stderr.txt");
    EXPECT_EQ(read_file(error_file()), "Error #1\n");

    // The first run left this file; the final "<missing>" check would otherwise find it.
    std::remove(error_file().c_str());
    ASSERT_TRUE(plat_write_language("language.dll", {{2002, "message"}}));
    // The test process itself plays the running copy, so it must hold the lock until run returns.
    plat_instance_lock* running = plat_acquire_instance_lock(VOK_PRODUCT_TITLE);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(run("LOBBY"), 4);
    plat_release_instance_lock(running);
    EXPECT_EQ(read_file("stderr.txt"), "");
    EXPECT_EQ(read_file(error_file()), "<missing>");
}
} // namespace

} // namespace executable_tests
