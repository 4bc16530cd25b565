#include "Engine/game/program_entry.h"
#include "Platform/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/foundation/registry.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/startup_record.h"
#include "Engine/game/user_files.h"
#include "Platform/file.h"
#include "Platform/registry.h"
#include "Platform/instance_lock.h"

namespace program_entry_tests {

namespace {
TEST(ProgramEntry, CommandLineFromArguments) {
    const char* none[] = {"tarnholt"};
    EXPECT_EQ(vok_build_command_line(1, none), "");
    const char* some[] = {"tarnholt", "NoSound", "RESEND1=5", "", "1024"};
    // The empty argument still gets its separating blank, which is why two blanks stand before
    // 1024.
    EXPECT_EQ(vok_build_command_line(5, some), "NoSound RESEND1=5  1024");
    const std::string long_word(200, 'a');
    const char* many[] = {"tarnholt", long_word.c_str(), long_word.c_str(), "x"};
    const std::string line = vok_build_command_line(4, many);
    // The two long words make 200 + 1 + 200 = 401 characters, which ends the loop before "x" is
    // added; the line is then cut to 255.
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.substr(0, 201), long_word + " ");
}

// A file that cannot be opened gives a marker text, so that an absent file and an empty one
// compare as different.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The entry's object without a display (the tests' folders hold no content).
struct Displayless_Game : VOK_Entry_Game {
    using VOK_Entry_Game::VOK_Entry_Game;
    int create_main_window() override { return 1; }
    int setup_display() override { return 1; }
    int load_palette() override { return 1; }
    int setup_mouse() override { return 1; }
    int show_blank_screen() override { return 1; }
};

// Its message loop ends at once, as after a closed window.
VOK_Base_Game* make_quitting_game(VOK_Startup_Record* record) {
    auto* game = new Displayless_Game(record);
    // The set-up has to run after construction: a virtual call made inside the base constructor
    // would not reach the display overrides above.
    game->start();
    // The quit message is posted before WinMain calls run(), so the loop finds it waiting and ends
    // with result 0.
    PostQuitMessage(0);
    return game;
}

// An application object that fails its start with a chosen code.
int g_failure_code = 0;
// The factory type takes the record and nothing else, so the wanted code comes from
// g_failure_code. It is written after start(), because the set-up may store a code of its own.
VOK_Base_Game* make_failing_game(VOK_Startup_Record* record) {
    struct Failing_Game : VOK_Entry_Game {
        explicit Failing_Game(VOK_Startup_Record* r) : VOK_Entry_Game(r) {}
    };
    auto* game = new Failing_Game(record);
    game->start();
    game->error_code = g_failure_code; // whatever the start found
    return game;
}

class Program_Entry : public Game_Folder_Test {};

TEST_F(Program_Entry, FailureIsShownAndWrittenToTheErrorFile) {
    // The first table is the game's, the second the engine's. Strings 2001 and 2003 stand in both
    // with different texts, so the expected texts show which table was asked first; 2004 can come
    // from the engine's table alone.
    write_tables({{2001, "Tarnholt cannot start"}, {2003, "The display failed"}},
                 {{2001, "engine caption"},
                  {2002, "General failure"},
                  {2003, "engine display"},
                  {2004, "No sound"},
                  {2017, "Not enough memory"}});
    struct Case {
        int code;
        const char* caption;
        const char* message;
    };
    const Case cases[] = {
        {7, "Tarnholt cannot start", "The display failed"}, // the game table first
        {10, "Tarnholt cannot start", "No sound"},          // the engine table second
        {23, "Tarnholt cannot start", "Not enough memory"},
        {14, "Tarnholt cannot start", "General failure"},
        {21, "Tarnholt cannot start", "The game could not start (error #21)."}, // a code without a message
    };
    for (const Case& c : cases) {
        // The old text is there to prove that the report replaces the file: appended output would
        // fail the exact comparison below.
        std::ofstream(error_file()) << "old contents that must go\n";
        g_failure_code = c.code;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WinMain(nullptr, nullptr, "", 1, make_failing_game), c.code);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The message box is expected on stderr as the caption, a colon and the message. Other
        // output may surround it, hence a search and no comparison of the whole text.
        EXPECT_NE(err.find(std::string(c.caption) + ": " + c.message), std::string::npos)
            << c.code << ": " << err;
        EXPECT_EQ(read_file(error_file()), "Error #" + std::to_string(c.code) + "\n");
        EXPECT_EQ(vok_game, nullptr) << "the object is deleted after a failure";
    }
}

// No tables are written here, so loading the game's language table fails and setup() ends with the
// language error, code 1. Caption and message both come back empty, and the report falls back to
// the product title and its built-in sentence.
TEST_F(Program_Entry, WithoutLanguageTablesTheReportStillSaysWhatFailed) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string(VOK_PRODUCT_TITLE) + ": The game could not start (error #1)."),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file(error_file()), "Error #1\n");
    // The start failed before the settings were read: the stored ones stay as they were.
    VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
    // A result of -1 means that the store holds no such value, so a failed start must not have
    // written defaults on its way out.
    EXPECT_EQ(reg.read_int(1, "Game Speed"), -1);
    EXPECT_EQ(reg.read_int(1, "Difficulty"), -1);
}

TEST_F(Program_Entry, SecondInstanceEndsSilently) {
    write_tables({{2001, "caption"}}, {{2002, "message"}});
    // The test itself plays the running copy: it has to hold the lock during the whole WinMain
    // call, and it gives the lock back at the end so that later tests can start.
    plat_instance_lock* running = plat_acquire_instance_lock(VOK_PRODUCT_TITLE);
    ASSERT_NE(running, nullptr);
    ::testing::internal::CaptureStderr();
    // The other-instance code is returned to the shell although nothing is shown or written.
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), 4);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(error_file()), "<missing>");
    // The second copy's object is deleted and writes nothing over the running copy's settings.
    EXPECT_EQ(vok_game, nullptr);
    EXPECT_EQ(VOK_Registry(VOK_PRODUCT_REGISTRY_KEY).read_int(1, "Game Speed"), -1);
    plat_release_instance_lock(running);
}

TEST_F(Program_Entry, NormalRunEndsWithTheLoopsResult) {
    write_tables({{2001, "caption"}}, {{2002, "message"}});
    // Difficulty is stored beforehand and must survive the run, while the game speed is left out
    // and must appear in the store as 15 afterwards.
    VOK_Registry(VOK_PRODUCT_REGISTRY_KEY).write_int(1, "Difficulty", 5);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(nullptr, nullptr, "nosound", 1, make_quitting_game), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(error_file()), "<missing>");
    EXPECT_EQ(vok_game, nullptr);
    VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
    EXPECT_EQ(reg.read_int(1, "Difficulty"), 5);
    EXPECT_EQ(reg.read_int(1, "Game Speed"), 15);
    // WinMain fills the stamp on entry; eight characters and the terminator use up the nine bytes
    // of the array.
    EXPECT_STREQ(vok_build_stamp, "16:13:58");
}

// Which files a full disk refuses: those whose path ends in one of these names.
std::vector<std::string> g_full_disk_refuses;
// True makes the replacement of that target fail. Comparing the tail lets a bare file name match
// whatever the folder is, and the length test keeps the subtraction from wrapping when the target
// is shorter than the name.
bool full_disk(const char* target) {
    const std::string t = target;
    for (const std::string& name : g_full_disk_refuses)
        if (t.size() >= name.size() && t.compare(t.size() - name.size(), name.size(), name) == 0) return true;
    return false;
}

TEST_F(Program_Entry, FilesThatCannotBeWrittenAtExitAreReportedAndKept) {
    write_tables({{2001, "caption"}}, {{2002, "message"}});
    // A first run leaves the profile and the settings.
    ASSERT_EQ(WinMain(nullptr, nullptr, "nosound", 1, make_quitting_game), 0);
    const std::string profile = vok_profile_path();
    const std::string settings = plat_reg_store_path(plat_registry_store::current_user);
    const std::string old_profile = read_file(profile), old_settings = read_file(settings);
    // Without these two checks a file that was absent before and after would compare as equal, and
    // the test would pass without proving that anything was kept.
    ASSERT_NE(old_profile, "<missing>");
    ASSERT_NE(old_settings, "<missing>");
    struct Case {
        std::vector<std::string> refused;
        std::string named; // what the report names
    };
    const Case cases[] = {
        {{"player.nf1", "registry-user.txt"}, "the player profile " + profile + " and the settings " + settings},
        {{"player.nf1"}, "the player profile " + profile},
        {{"registry-user.txt"}, "the settings " + settings},
    };
    for (const Case& c : cases) {
        // The report of the previous case must not be mistaken for the one of this case.
        std::remove(error_file().c_str());
        // Without its game speed the store must be written again at exit.
        std::string settings_before = read_file(settings);
        const size_t speed = settings_before.find("\"Game Speed\"");
        // Cuts from the key through the end of its line. If no newline follows, npos + 1 wraps to
        // 0 and the count becomes huge, so erase simply runs to the end of the text.
        if (speed != std::string::npos) settings_before.erase(speed, settings_before.find('\n', speed) + 1 - speed);
        std::ofstream(settings, std::ios::binary) << settings_before;
        g_full_disk_refuses = c.refused;
        // The fault is in force for this one run and is taken away before anything is checked, so
        // it cannot leak into the next case.
        plat_set_replace_fault(full_disk);
        ::testing::internal::CaptureStderr();
        WinMain(nullptr, nullptr, "nosound", 1, make_quitting_game);
        const std::string err = ::testing::internal::GetCapturedStderr();
        plat_set_replace_fault(nullptr);
        const std::string line =
            "Tarnholt: " + c.named + " could not be written at exit (is the disk full?); the earlier files are kept\n";
        // The whole of stderr is compared: two refused files must still give one joined line, not
        // two.
        EXPECT_EQ(err, line) << c.named;
        EXPECT_EQ(read_file(error_file()), line) << c.named;
        // This holds for the third case too, where the profile is not refused: if it is written
        // again, its bytes must come out the same.
        EXPECT_EQ(read_file(profile), old_profile) << c.named;
        // Refused settings stay as prepared, without the speed. When the profile alone is refused
        // the settings do get written, and the text differs because the speed is back.
        if (c.refused.size() == 2 || c.refused[0] == "registry-user.txt")
            EXPECT_EQ(read_file(settings), settings_before) << c.named;
        else
            EXPECT_NE(read_file(settings), settings_before) << c.named;
    }
    // With room on the disk the run says nothing.
    ::testing::internal::CaptureStderr();
    std::remove(error_file().c_str());
    EXPECT_EQ(WinMain(nullptr, nullptr, "nosound", 1, make_quitting_game), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(error_file()), "<missing>");
}

TEST_F(Program_Entry, GameTableFirstEngineTableSecond) {
    write_tables({{2001, "game caption"}, {5, "game only"}},
                 {{2001, "engine caption"}, {2002, "engine message"}});
    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    record.single_instance = 0;
    // The record is declared before the game because the set-up reads it through a pointer; locals
    // are destroyed in reverse order, so the record outlives the game.
    Displayless_Game game(&record);
    game.start();
    ASSERT_EQ(game.get_error_code(), 0);
    char buf[64];
    EXPECT_STREQ(game.load_string(2001, buf, sizeof(buf)), "game caption");
    EXPECT_STREQ(game.load_string(5, buf, sizeof(buf)), "game only");
    EXPECT_STREQ(game.get_code_text(1, 2, 0, buf, sizeof(buf)), "engine message");
    // Number 6 is in neither table, and the buffer must then hold an empty text, not the one left
    // by the call before.
    EXPECT_STREQ(game.load_string(6, buf, sizeof(buf)), "");
    EXPECT_STREQ(game.get_string(2001), "game caption");
}

} // namespace

} // namespace program_entry_tests
