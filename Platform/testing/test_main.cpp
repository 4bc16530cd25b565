// The one main of every test executable. Before any test runs it points each XDG folder at a fresh
// temporary folder, so that a test executable run by hand never reads, writes or deletes the user's
// settings, logs or saved games; the folder is removed afterwards, also when a test ends the process
// through exit (a crash leaves it in the temporary folder). XDG_RUNTIME_DIR is left alone:
// nothing of ours keeps files there, and the display and sound servers are found through it.
//
// TARNHOLT_UNATTENDED=1 tells every program the tests start (and the tests themselves) that nobody
// is there to click a message box: failures go to stderr and the error file, never to a modal box.
//
// Once a game has started, the simulation draws only from its world's context: a test during which a
// draw came from a thread's default context fails the run (the simulation counts them, when the
// executable has it).
//
// The tests run in a working folder of their own inside that temporary folder, so a file a test names
// by a relative path lands there and never in the folder the executable was started from.
//
// With CI=true a skipped test fails the run: a skip there means an outside program or a display the
// machine should have is missing, and a green run must not hide that.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

// The simulation's count of draws from a default context in a game (sim_context.h).
long long vok_default_context_draws() __attribute__((weak));

namespace {

std::string g_sandbox;
pid_t g_owner = 0;

// Only the process that made the folder removes it: a forked child that exits must not.
void remove_sandbox() {
    if (g_sandbox.empty() || getpid() != g_owner) return;
    std::error_code ec;
    std::filesystem::remove_all(g_sandbox, ec);
    g_sandbox.clear();
}

std::string make_sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnholt-test-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

bool point_xdg_folders_at(const std::string& root) {
    static const char* const vars[][2] = {{"XDG_CONFIG_HOME", "/config"},
                                          {"XDG_STATE_HOME", "/state"},
                                          {"XDG_DATA_HOME", "/data"},
                                          {"XDG_CACHE_HOME", "/cache"}};
    std::error_code ec;
    for (const auto& v : vars) {
        const std::string dir = root + v[1];
        std::filesystem::create_directory(dir, ec);
        if (ec || setenv(v[0], dir.c_str(), 1) != 0) return false;
    }
    return true;
}

bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

// Names every skipped test and counts them.
int report_skips() {
    const testing::UnitTest& u = *testing::UnitTest::GetInstance();
    int skipped = 0;
    for (int i = 0; i < u.total_test_suite_count(); ++i) {
        const testing::TestSuite& s = *u.GetTestSuite(i);
        for (int j = 0; j < s.total_test_count(); ++j) {
            const testing::TestInfo& t = *s.GetTestInfo(j);
            if (t.should_run() && t.result()->Skipped()) {
                std::fprintf(stderr, "skipped in CI: %s.%s\n", s.name(), t.name());
                ++skipped;
            }
        }
    }
    return skipped;
}

// Names each test during which the simulation drew from a thread's default context in a game.
class Default_Draw_Check : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override { before_ = vok_default_context_draws(); }
    void OnTestEnd(const testing::TestInfo& t) override {
        const long long n = vok_default_context_draws() - before_;
        if (n == 0) return;
        std::fprintf(stderr, "%s.%s: %lld draws from a thread's default context after a game started\n",
                     t.test_suite_name(), t.name(), n);
        ++failed;
    }
    int failed = 0;

  private:
    long long before_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    g_sandbox = make_sandbox();
    g_owner = getpid();
    std::atexit(remove_sandbox);
    if (g_sandbox.empty() || !point_xdg_folders_at(g_sandbox)) {
        std::fprintf(stderr, "cannot make a temporary home for the tests\n");
        return 1;
    }
    const std::string work = g_sandbox + "/work";
    std::error_code ec;
    std::filesystem::create_directory(work, ec);
    if (ec || chdir(work.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter a temporary working folder for the tests\n");
        return 1;
    }
    setenv("TARNHOLT_UNATTENDED", "1", 1);
    Default_Draw_Check* draws = nullptr;
    if (vok_default_context_draws) {
        draws = new Default_Draw_Check; // the listener list owns it
        testing::UnitTest::GetInstance()->listeners().Append(draws);
    }
    int rc = RUN_ALL_TESTS();
    if (draws && draws->failed > 0) rc = 1;
    if (running_in_ci() && report_skips() > 0) rc = 1;
    remove_sandbox();
    return rc;
}
