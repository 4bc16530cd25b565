// The random map scripts in tools/tests/rms_golden: each NAME.rms goes through rms-parse with the
// options of the first line of NAME.args and, when there is a second line, through rms-run with
// those; the outputs must equal NAME.out, twice in a row. The base definitions are the sample
// content's; an option @DATA is the sample content's main data file. Set TARNHOLT_WRITE_GOLDEN=1 to write the
// outputs after a deliberate change.
#include "Engine/randommap/random_map_script.h"
#include "Platform/testing/test_files.h"
#include "tools/rms_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace rms_golden_tests {

namespace {

namespace fs = std::filesystem;

std::string run(bool stages, const std::string& options, const fs::path& script, const fs::path& base) {
    std::vector<std::string> args;
    std::istringstream words(options);
    // @DATA names the sample content's main data file of the build tree.
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    for (std::string w; words >> w;)
        args.push_back(w == "@DATA" ? std::string(build ? build : "..") + "/game/data/kolvi_x1.dat" : w);
    args.push_back("--base");
    args.push_back(base.string());
    args.push_back(script.string());
    const fs::path out_path = fs::current_path() / "rms-golden.out";
    FILE* out = std::fopen(out_path.string().c_str(), "wb");
    if (!out) return "cannot write " + out_path.string();
    std::string error;
    const int code = rms_command(stages, args, out, error);
    std::fclose(out);
    std::string text = test_file_text(out_path);
    // The script's folder differs between checkouts; the outputs name files only.
    return (code == 0 ? std::string() : "exit " + std::to_string(code) + ": " + error + "\n") + text;
}

// rms-run with the arguments: the exit code, the error and the output.
struct Printed {
    int code = 0;
    std::string error, text;
};

Printed run_args(const std::vector<std::string>& args) {
    const fs::path out_path = fs::current_path() / "rms-batch.out";
    Printed p;
    FILE* out = std::fopen(out_path.string().c_str(), "wb");
    if (!out) {
        p.code = -1;
        return p;
    }
    p.code = rms_command(true, args, out, p.error);
    std::fclose(out);
    p.text = test_file_text(out_path);
    return p;
}

// A batch file of the runs, tab-separated arguments a line; answers its path.
std::string batch_file(const std::vector<std::vector<std::string>>& runs) {
    const fs::path path = fs::current_path() / "rms-batch.txt";
    std::ofstream f(path, std::ios::binary);
    for (const auto& r : runs) {
        for (size_t i = 0; i < r.size(); ++i)
            f << (i ? "\t" : "") << r[i];
        f << "\n";
    }
    return path.string();
}

} // namespace

TEST(RmsGolden, ScriptsPrintTheirBlocksAndStages) {
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const fs::path root = fs::path(source ? source : "..");
    const fs::path dir = root / "tools" / "tests" / "rms_golden";
    const fs::path base = root / "content" / "random" / "base.def";
    const bool write = std::getenv("TARNHOLT_WRITE_GOLDEN") != nullptr;
    int scripts = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".args") continue;
        ++scripts;
        fs::path script = entry.path(), expected = entry.path();
        script.replace_extension(".rms");
        expected.replace_extension(".out");
        std::istringstream lines(test_file_text(entry.path()));
        std::string parse_options, run_options;
        std::getline(lines, parse_options);
        const bool stages = static_cast<bool>(std::getline(lines, run_options));
        std::string first = "== rms-parse " + parse_options + "\n" + run(false, parse_options, script, base);
        if (stages) first += "== rms-run " + run_options + "\n" + run(true, run_options, script, base);
        std::string second = run(false, parse_options, script, base);
        EXPECT_NE(first.find(second), std::string::npos) << entry.path();
        if (write) {
            std::ofstream(expected, std::ios::binary) << first;
            continue;
        }
        EXPECT_EQ(first, test_file_text(expected)) << entry.path();
    }
    EXPECT_GT(scripts, 0);
}

TEST(RmsGolden, BadOptionsAreRefused) {
    const char* cases[][2] = {
        {"--size 0,5", "--size takes W,H of 1 to 255"},
        {"--size 5,5,5", "--size takes W,H of 1 to 255"},
        {"--players 9", "--players takes 1 to 8"},
        {"--ally 1,0", "--ally takes P,Q of 1 to 8"},
        {"--only roads", "--only takes land, elevation, cliffs, terrain, connections or objects"},
        {"--start 9,1,1", "--start takes P,X,Y with P of 1 to 8"},
        {"--bogus 1", "unknown option --bogus"},
    };
    for (auto& c : cases) {
        std::vector<std::string> args;
        std::istringstream words(c[0]);
        for (std::string w; words >> w;)
            args.push_back(w);
        args.push_back("x.rms");
        std::string error;
        FILE* sink = std::fopen("/dev/null", "wb");
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(rms_command(true, args, sink, error), 2) << c[0];
        std::fclose(sink);
        EXPECT_EQ(error, c[1]) << c[0];
    }
    std::string error;
    EXPECT_EQ(rms_command(false, {"/no/such/script.rms"}, stdout, error), 1);
}

// The sample content's keyword texts are the parser's own keywords, so scripts read the same with
// and without the language library.
TEST(RmsGolden, ContentKeywordsAreTheBuiltInOnes) {
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const fs::path file =
        fs::path(source ? source : "..") / "content" / "strings" / "language_x1" / "random_maps.txt";
    std::istringstream lines(test_file_text(file));
    int commands = 0, labels = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int id = 0;
        std::string text;
        words >> id >> text;
        if (id >= 8500 && id <= 8594) {
            EXPECT_EQ(text, random_map_command_keyword(id - 8500)) << id;
            ++commands;
        } else if (id >= 8700 && id <= 8712) {
            EXPECT_EQ(text, random_map_label_keyword(id - 8700)) << id;
            ++labels;
        }
    }
    EXPECT_EQ(commands, 94);
    EXPECT_EQ(labels, 13);
}

// A batch prints each run's output as that run alone prints it: the runs on the data file share
// its world, each on a new blank map game of it, and a map made after others is the same map.
TEST(RmsGolden, BatchRunsPrintWhatEachRunAlonePrints) {
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    const std::string root = source ? source : "..", random = root + "/content/random/";
    const std::string data = std::string(build ? build : "..") + "/game/data/kolvi_x1.dat";
    auto map = [&](const char* script, const char* size, const char* players, const char* seed) {
        return std::vector<std::string>{"--builtin",
                                        "--base",
                                        random + "base.def",
                                        "--res",
                                        "54300," + random + "players.def",
                                        "--res",
                                        "54301," + random + "wilds.def",
                                        "--data",
                                        data,
                                        "--seed",
                                        seed,
                                        "--size",
                                        size,
                                        "--players",
                                        players,
                                        "--zones",
                                        "2",
                                        random + script};
    };
    const std::vector<std::vector<std::string>> runs = {
        map("Arena.rms", "144,144", "8", "11"),
        map("Sea.rms", "120,120", "2", "11"),
        map("Arena.rms", "120,120", "2", "12"),
        {"--size", "40,40", "--seed", "3", random + "Arena.rms"},
        map("Arena.rms", "144,144", "8", "11")};
    std::string alone;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Printed p = run_args(runs[i]);
        ASSERT_EQ(p.code, 0) << p.error;
        alone += "== run " + std::to_string(i + 1) + "\n" + p.text + "== exit 0\n";
    }
    const Printed batch = run_args({"--batch", batch_file(runs)});
    EXPECT_EQ(batch.code, 0) << batch.error;
    EXPECT_EQ(batch.text, alone);
}

// A run that fails is reported in its place and fails the batch; the batch's own bad input is
// refused with one line.
TEST(RmsGolden, BatchFailuresAreReported) {
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const std::string script = std::string(source ? source : "..") + "/content/random/Arena.rms";
    Printed p = run_args({"--batch", batch_file({{"--size", "40,40", script},
                                                 {"--players", "9", script},
                                                 {"--batch", "x"},
                                                 {"/no/such/script.rms"}})});
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.error, "3 of 4 runs failed");
    EXPECT_NE(p.text.find("== run 1\n"), std::string::npos);
    EXPECT_NE(p.text.find("== exit 0\n== run 2\n== exit 2 --players takes 1 to 8\n"), std::string::npos);
    EXPECT_NE(p.text.find("== run 3\n== exit 2 --batch cannot be nested\n"), std::string::npos);
    EXPECT_NE(p.text.find("== run 4\n== exit 1 cannot read /no/such/script.rms\n"), std::string::npos);

    const struct {
        std::vector<std::string> args;
        int code;
        std::string error;
    } cases[] = {
        {{"--batch"}, 2, "--batch takes one file and nothing else"},
        {{"--batch", "a", "b"}, 2, "--batch takes one file and nothing else"},
        {{"--batch", "/no/such/batch.txt"}, 1, "cannot read /no/such/batch.txt"},
        {{"--batch", batch_file({})}, 2, batch_file({}) + " holds no run"},
    };
    for (const auto& c : cases) {
        p = run_args(c.args);
        EXPECT_EQ(p.code, c.code) << c.error;
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.text, "");
    }
}

} // namespace rms_golden_tests
