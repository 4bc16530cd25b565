// world-run --learn: computer players that read their learning files at the start and write them at
// the end; a second run reads what the first wrote, and reruns write the same bytes.
#include "tools/tool_commands.h"

#include "Platform/paths.h"
#include "Platform/testing/test_record.h"
#include "tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace learn_info_tests {

struct Learn_Run {
    int code = 0;
    std::string out, err;
};

Learn_Run run(const std::vector<std::string>& args) {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Learn_Run r;
    r.code = run_tool(args, stdin, out, err);
    for (auto [f, s] : {std::make_pair(out, &r.out), std::make_pair(err, &r.err)}) {
        std::rewind(f);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            s->append(buf, n);
        std::fclose(f);
    }
    return r;
}

std::string file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> learned_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = out.find("learned", at)) != std::string::npos; ++at) {
        const size_t start = out.rfind('\n', at) + 1;
        lines.push_back(out.substr(start, out.find('\n', at) - start));
    }
    return lines;
}

} // namespace learn_info_tests
using namespace learn_info_tests;

TEST(Learning_Files, world_run_learns_from_its_last_run) {
    const std::string data = tools_test::sample_data();
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    // A name that is not bare, or no computer players: exit 2 and one line.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--learn", "../isle", "--computer", "1"},
          {"--learn", "a/b", "--computer", "1"},
          {"--learn", "isle"}}) {
        std::vector<std::string> args{"world-run", data, "--players", "3"};
        args.insert(args.end(), bad.begin(), bad.end());
        const Learn_Run r = run(args);
        EXPECT_EQ(r.code, 2) << bad[1];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    const std::vector<std::string> args{"world-run",  data,         "--game", "type=0",  "--players",
                                        "4",          "--computer", "3",      "--units", "5",
                                        "--ai-trace", "--ticks",    "300",    "--learn", "learn-run"};
    const std::string file = plat_user_path("learn\\learn-run.3");
    std::filesystem::remove(file);
    const Learn_Run first = run(args);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(learned_lines(first.out).empty()) << "nothing to read on the first run";
    const std::string written = file_bytes(file);
    ASSERT_FALSE(written.empty());
    const Learn_Run second = run(args);
    ASSERT_EQ(second.code, 0) << second.err;
    const std::vector<std::string> learned = learned_lines(second.out);
    ASSERT_EQ(learned.size(), 3u) << second.out;
    for (size_t i = 0; i < learned.size(); ++i) {
        EXPECT_EQ(learned[i].rfind("ai 0 " + std::to_string(i + 2) + " learned 0 ", 0), 0u) << learned[i];
        EXPECT_NE(learned[i].back(), '0') << "seen records read: " << learned[i];
    }
    // The second run starts from the same game and knows what it knew: it ends with the same file.
    EXPECT_EQ(file_bytes(file), written);
    test_record("first", first.out);
    test_record("second", second.out);
    test_record("learning-file", written);
    // A damaged file is ignored: no line.
    { std::ofstream(file, std::ios::binary) << "not a learning file"; }
    const Learn_Run damaged = run(args);
    ASSERT_EQ(damaged.code, 0) << damaged.err;
    EXPECT_EQ(learned_lines(damaged.out).size(), 2u);
}
