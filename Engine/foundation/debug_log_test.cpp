#include "Engine/foundation/debug_log.h"

#include "Platform/paths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

TEST(DebugLog, ConstructionOpensNothing) {
    VOK_Debug_Log log;
    EXPECT_STREQ(log.name, "genlog");
    EXPECT_EQ(log.file_open, 0);
    EXPECT_EQ(log.file, -1);
    EXPECT_STREQ(log.path, "");
    log.open("gen_rmap", 1); // file logging is off: only the name changes
    EXPECT_STREQ(log.name, "gen_rmap");
    EXPECT_EQ(log.file_open, 0);
    EXPECT_EQ(log.close(), 0);
    debug_printf(&log, "%d %s", 1, "x");
    debug_printf(nullptr, 3, "%d", 2);
    debug_printf(nullptr, "plain");

    VOK_Comm_Log comm;
    EXPECT_STREQ(comm.name, "genlog");
    EXPECT_EQ(comm.values[0], 0);
    EXPECT_EQ(comm.values[9], 0);
}

TEST(DebugLog, NumberedNamesThenTheFallbackFolder) {
    // The log folder "c:\" is the user's state folder here.
    const fs::path state = plat_state_dir();
    const std::string saved_folder = debug_log_folder();
    set_debug_log_folder("c:\\logs_test\\");
    set_debug_log_name_suffix("_x");
    fs::remove_all(state / "logs_test");
    fs::create_directories(state / "logs_test");
    // Folders in the way of the first three names.
    fs::create_directory(state / "logs_test" / "genlog_x.txt");
    fs::create_directory(state / "logs_test" / "genlog_x01.txt");
    fs::create_directory(state / "logs_test" / "genlog_x02.txt");
    {
        VOK_Debug_Log log;
        log.set_log_to_file(1);
        log.open(nullptr, 1);
        ASSERT_EQ(log.file_open, 1);
        EXPECT_EQ(log.open_failed, 0);
        EXPECT_STREQ(log.path, "c:\\logs_test\\genlog_x03.txt");
        EXPECT_TRUE(fs::is_regular_file(state / "logs_test" / "genlog_x03.txt"));
        log.open("other", 1); // already open: nothing more
        EXPECT_STREQ(log.path, "c:\\logs_test\\genlog_x03.txt");
        EXPECT_EQ(log.close(), 0);
        EXPECT_EQ(log.file_open, 0);
    }

    // All 25 names blocked: the plain names in c:\ without the suffix are next.
    fs::remove_all(state / "logs_test");
    fs::create_directories(state / "logs_test");
    for (int t = 0; t < 25; ++t) {
        char n[32];
        std::snprintf(n, sizeof n, t == 0 ? "blocked_x.txt" : "blocked_x%.2d.txt", t);
        fs::create_directory(state / "logs_test" / n);
    }
    fs::remove_all(state / "blocked.txt");
    fs::create_directory(state / "blocked.txt");
    fs::remove(state / "blocked01.txt");
    {
        VOK_Debug_Log log;
        log.set_log_to_file(1);
        log.open("blocked", 1);
        ASSERT_EQ(log.file_open, 1);
        EXPECT_STREQ(log.path, "c:\\blocked01.txt");
    }

    // Nothing can be made at all: the open-failed flag.
    set_debug_log_folder("c:\\no_such_folder\\");
    {
        VOK_Debug_Log log;
        log.set_log_to_file(1);
        log.open("deep\\missing", 1);
        EXPECT_EQ(log.file_open, 0);
        EXPECT_EQ(log.open_failed, 1);
    }

    // A suffix from the command line that would climb out of the folder is never used.
    set_debug_log_folder("c:\\");
    set_debug_log_name_suffix("\\..\\..\\escaped");
    fs::create_directories(state / "logs_test");
    {
        VOK_Debug_Log log;
        log.set_log_to_file(1);
        log.open("logs_test", 1); // an existing folder to climb through
        ASSERT_EQ(log.file_open, 1);
        EXPECT_STREQ(log.path, "c:\\logs_test.txt");
    }
    EXPECT_FALSE(fs::exists(state.parent_path() / "escaped.txt"));
    set_debug_log_folder(saved_folder.c_str());
    set_debug_log_name_suffix("");
    EXPECT_STREQ(debug_log_folder(), "c:\\");
}
