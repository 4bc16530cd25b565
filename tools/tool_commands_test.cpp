#include "tools/tool_commands.h"

#include "Game/world/morak_world.h"

#include "tools/map_run.h"
#include "tools/slp_writer.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/world/world_test_support.h"
#include "tools/text_util.h"
#include "Platform/paths.h"
#include "Platform/testing/test_process.h"
#include "tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace tool_commands_tests {

namespace fs = std::filesystem;

namespace {

using tools_test::sample_data;

struct Tool_Run {
    int code = 0;
    std::string out, err;
};

Tool_Run tool(const std::vector<std::string>& args) {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Tool_Run r;
    r.code = run_tool(args, stdin, out, err);
    for (auto [f, s] : {std::make_pair(out, &r.out), std::make_pair(err, &r.err)}) {
        std::rewind(f);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s->append(buf, n);
        std::fclose(f);
    }
    return r;
}

std::string scratch(const std::string& name) {
    const fs::path dir = fs::current_path() / "tool-test";
    fs::create_directories(dir);
    return (dir / name).string();
}

} // namespace

TEST(Tarnholt_Tool, drs_build_list_and_extract_round_trip) {
    ASSERT_TRUE(write_file(scratch("a.bin"), std::string("hello")));
    ASSERT_TRUE(write_file(scratch("b.bin"), std::string("")));
    ASSERT_TRUE(write_file(scratch("c.bin"), std::string("third")));
    // Files are found beside the spec; types sort by tag and numbers ascend (unsigned) in the archive.
    ASSERT_TRUE(write_file(scratch("spec.txt"), std::string("# resources\n"
                                                            "wav 7 a.bin\n"
                                                            "bina 4294967295 b.bin\n"
                                                            "bina 12 c.bin\n")));
    const std::string archive = scratch("test.drs");
    Tool_Run r = tool({"drs-build", archive, scratch("spec.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    r = tool({"drs-list", archive});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "bina 12 5\nbina 4294967295 0\nwav  7 5\n");

    r = tool({"drs-extract", archive, "wav", "7", scratch("out.bin")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string back;
    ASSERT_TRUE(read_file(scratch("out.bin"), back));
    EXPECT_EQ(back, "hello");
    r = tool({"drs-extract", archive, "slp ", "7", scratch("none.bin")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarnholt-tool drs-extract: 'slp ' 7 is not in " + archive + "\n");

    // The whole archive at once: each entry in its own file, named by its type without spaces.
    r = tool({"drs-extract", archive, "--all", scratch("")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"wav-7", "hello"},
                                     {"bina-12", "third"}, {"bina-4294967295", ""}}) {
        std::string entry;
        ASSERT_TRUE(read_file(scratch(name), entry)) << name;
        EXPECT_EQ(entry, text) << name;
    }
    r = tool({"drs-extract", archive, "--all", scratch("no/such/folder")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarnholt-tool drs-extract: cannot write " + scratch("no/such/folder") + "/bina-12\n");
    r = tool({"drs-extract", archive, "wav", "7"});
    EXPECT_EQ(r.code, 2);
}

TEST(Tarnholt_Tool, drs_build_refuses_duplicates_and_bad_specs) {
    ASSERT_TRUE(write_file(scratch("x.bin"), std::string("x")));
    ASSERT_TRUE(write_file(scratch("dup.txt"), std::string("slp 5 x.bin\nslp 5 x.bin\n")));
    Tool_Run r = tool({"drs-build", scratch("dup.drs"), scratch("dup.txt")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarnholt-tool drs-build: 'slp ' 5 is given twice\n");
    ASSERT_TRUE(write_file(scratch("bad.txt"), std::string("slp five x.bin\n")));
    r = tool({"drs-build", scratch("bad.drs"), scratch("bad.txt")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("expected: TYPE NUMBER FILE"), std::string::npos);
}

TEST(Tarnholt_Tool, slp_info_lists_the_frames) {
    Slp_Frame a(10, 20, 3, 5), b(1, 1, 0, 0);
    a.set(0, 0, 40);
    b.set(0, 0, 41);
    ASSERT_TRUE(write_file(scratch("s.slp"), slp_encode({a, b})));
    Tool_Run r = tool({"slp-info", scratch("s.slp")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2\n0 10 20 3 5\n1 1 1 0 0\n");
    ASSERT_TRUE(write_file(scratch("bad.slp"), std::string("2.0N")));
    r = tool({"slp-info", scratch("bad.slp")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST(Tarnholt_Tool, stream_pack_and_unpack_round_trip_with_a_header) {
    const std::string body = std::string(70000, 'x') + "the end";
    ASSERT_TRUE(write_file(scratch("body.bin"), body));
    FILE* in = std::fopen(scratch("body.bin").c_str(), "rb");
    ASSERT_TRUE(in);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    EXPECT_EQ(run_tool({"stream-pack", scratch("s.stream"), "--header-hex", "DEADbeef", "--chunk", "333"}, in,
                       out, err),
              0);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    std::string packed;
    ASSERT_TRUE(read_file(scratch("s.stream"), packed));
    EXPECT_EQ(packed.substr(0, 4), "\xDE\xAD\xBE\xEF");
    Tool_Run r = tool({"stream-unpack", scratch("s.stream"), "--header-size", "4"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, body);
    r = tool({"stream-unpack", scratch("s.stream")}); // the header read as body: not a valid body
    EXPECT_EQ(r.code, 1);

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"stream-pack", scratch("t.stream"), "--header-hex", "abc"},
             {"stream-pack", scratch("t.stream"), "--chunk", "0"},
             {"stream-pack", scratch("t.stream"), "--level", "9"},
             {"stream-unpack", scratch("s.stream"), "--header-size", "-1"}}) {
        r = tool(bad);
        EXPECT_EQ(r.code, 2) << bad[2];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
}

TEST(Tarnholt_Tool, crc32_prints_the_engine_checksum) {
    ASSERT_TRUE(write_file(scratch("abc.txt"), std::string("abc")));
    ASSERT_TRUE(write_file(scratch("empty.txt"), std::string("")));
    EXPECT_EQ(tool({"crc32", scratch("abc.txt")}).out, "ca6598d0\n");
    EXPECT_EQ(tool({"crc32", scratch("empty.txt")}).out, "00000000\n");
    EXPECT_EQ(tool({"crc32", scratch("nothing.txt")}).code, 1);
    EXPECT_FALSE(fs::exists(scratch("nothing.txt"))); // looking does not create it
}

TEST(Tarnholt_Tool, slp_render_draws_one_frame_through_the_engine_into_a_bmp) {
    Slp_Frame other(2, 2, 0, 0), f(3, 2, 1, 1);
    other.set(0, 0, 10);
    f.set(0, 0, 20);
    f.set_player(1, 0, 3);
    f.set_shadow(2, 0);
    ASSERT_TRUE(write_file(scratch("r.slp"), slp_encode({other, f})));
    std::string palette = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 256; ++i)
        palette += std::to_string(i) + " " + std::to_string(i / 2) + " " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(write_file(scratch("r.pal"), palette));
    Tool_Run r = tool({"slp-render", scratch("r.slp"), "1", scratch("r.bmp"), "--palette", scratch("r.pal"),
                       "--player-colour", "16", "--mirror", "--background", "40"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(read_file(scratch("r.bmp"), bmp));
    Byte_Reader b(bmp.data(), bmp.size());
    b.seek(10);
    EXPECT_EQ(b.u32(), 1078u);
    b.seek(18);
    EXPECT_EQ(b.i32(), 4); // the width rounded up to 4
    EXPECT_EQ(b.i32(), 2);
    b.seek(54 + 4 * 20);
    EXPECT_EQ(b.u8(), 20); // palette entry 20 as blue, green, red
    EXPECT_EQ(b.u8(), 10);
    EXPECT_EQ(b.u8(), 20);
    // Rows bottom-up: the empty row is background; the top row is mirrored: shadow, player, 20.
    b.seek(1078);
    EXPECT_EQ(std::vector<int>({b.u8(), b.u8(), b.u8(), b.u8()}), std::vector<int>({40, 40, 40, 0}));
    const int shadow = b.u8(), player = b.u8(), colour = b.u8();
    EXPECT_EQ(player, 3 | 16);
    EXPECT_EQ(colour, 20);
    EXPECT_EQ(shadow, 20); // the background (40, 20, 40) half-way toward black

    r = tool({"slp-render", scratch("r.slp"), "2", scratch("x.bmp")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarnholt-tool slp-render: frame 2 is not in the shape (it has 2)\n");
    EXPECT_EQ(tool({"slp-render", scratch("r.slp"), "0", scratch("x.bmp"), "--player-colour", "256"}).code,
              2);
    EXPECT_EQ(tool({"slp-render", scratch("r.pal"), "0", scratch("x.bmp")}).code, 1); // not an SLP image
}

TEST(Tarnholt_Tool, bad_usage_is_refused_with_one_line) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"frobnicate"}}) {
        const Tool_Run r = tool(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(tool({"--help"}).code, 0);
    // Each command answers --help, wherever it stands, with its own usage only.
    const std::vector<std::string> names = {
        "stream-pack", "stream-unpack", "drs-list",  "drs-extract", "drs-build",    "slp-info",
        "slp-render",  "crc32",         "tile-search", "data-rewrite", "world-run", "research-save",
        "map-run",     "rms-parse",     "rms-run",   "campaign-make"};
    for (const std::string& name : names) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{name, "--help"}, std::vector<std::string>{name, "some.file", "--help"}}) {
            const Tool_Run h = tool(args);
            EXPECT_EQ(h.code, 0) << name << ": " << h.err;
            EXPECT_EQ(h.err, "") << name;
            EXPECT_EQ(h.out.rfind("usage: tarnholt-tool " + name + " ", 0), 0u) << h.out;
            for (const std::string& other : names)
                if (other != name && other.rfind(name, 0) != 0 && name.rfind(other, 0) != 0) {
                    EXPECT_EQ(h.out.find("tarnholt-tool " + other + " "), std::string::npos) << name << ":\n" << h.out;
                }
        }
    }
    const Tool_Run world_help = tool({"world-run", "--help"});
    EXPECT_NE(world_help.out.find("--economy N"), std::string::npos) << world_help.out;
    EXPECT_EQ(world_help.out.find("campaign-make"), std::string::npos) << world_help.out;
    EXPECT_NE(tool({"rms-run", "--help"}).out.find("tarnholt-tool rms-run --numeric"), std::string::npos);
    Tool_Run r = tool({"drs-list"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "tarnholt-tool drs-list: wrong number of arguments\n");
    r = tool({"drs-list", scratch("missing.drs")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarnholt-tool drs-list: cannot read " + scratch("missing.drs") + "\n");
}

TEST(Tarnholt_Tool, data_rewrite_and_world_run) {
    MORAK_World w;
    world_test::fill_definitions(w);
    const std::string data = scratch("defs.dat"), again = scratch("again.dat"), third = scratch("third.dat");
    ASSERT_EQ(w.write_data_file(data.c_str()), 1);
    ASSERT_EQ(tool({"data-rewrite", data, again}).code, 0);
    ASSERT_EQ(tool({"data-rewrite", again, third}).code, 0);
    std::ifstream a(again, std::ios::binary), b(third, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));

    // A bad file: exit 1 and one line that says what is wrong.
    const std::string junk = scratch("junk.dat");
    { std::ofstream(junk) << "not a data file"; }
    const Tool_Run bad = tool({"data-rewrite", junk, scratch("out.dat")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1);
    EXPECT_NE(bad.err.find("VER 5.9"), std::string::npos) << bad.err;

    // Two runs with one seed print the same lines; another seed changes the random values.
    const Tool_Run one = tool({"world-run", data, "--seed", "42", "--ticks", "500", "--players", "3"});
    const Tool_Run two = tool({"world-run", data, "--seed", "42", "--ticks", "500", "--players", "3"});
    const Tool_Run other = tool({"world-run", data, "--seed", "43", "--ticks", "500", "--players", "3"});
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, two.out);
    EXPECT_NE(one.out, other.out);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 5);
    EXPECT_NE(one.out.find("\n500 50000 "), std::string::npos) << one.out; // step, world time, ...
    EXPECT_EQ(tool({"world-run", data, "--players", "9"}).code, 2);
    // --services adds one line at the end, the lines before it unchanged: what the world answered with
    // the headless defaults for want of an application (for a world without units, what the game's
    // players ask: the all-techs and game-type switches of their research, the scenario switch and the
    // pointer's poll; the battle of the determinism runs lists the view's height and the detail level
    // its walkers asked for).
    EXPECT_EQ(tool({"world-run", data, "--seed", "42", "--ticks", "500", "--players", "3", "--services"}).out,
              one.out + "services defaults: all_techs, terminate_the_commander, death_match, scenario_game, "
                        "poll_pointer\n");

    // A script line whose player no record can hold makes no record: the trace says it was refused.
    const std::string script = scratch("players.txt");
    {
        std::ofstream(script) << "1 tribute 300 2 0 5\n2 create_object 0 -1 1.5 1.5 0\n3 tribute 7 2 0 5\n";
    }
    const Tool_Run traced =
        tool({"world-run", data, "--ticks", "5", "--players", "3", "--commands", script, "--trace"});
    ASSERT_EQ(traced.code, 0) << traced.err;
    EXPECT_NE(traced.out.find("cmd 1 0 - bad\ncmd 2 0 - bad\ncmd 3 8 070702000000a040 bad\n"), std::string::npos)
        << traced.out;

    // Bad unit options: exit 2 and one line, before any world is made.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--size", "0"},
                                                {"--size", "256"},
                                                {"--size", "8", "--map", scratch("x.map")},
                                                {"--units", "-1"},
                                                {"--unit-type", "x"},
                                                {"--units"},
                                                {"--wander", "1"}}) {
        std::vector<std::string> args{"world-run", data};
        args.insert(args.end(), bad.begin(), bad.end());
        const Tool_Run r = tool(args);
        EXPECT_EQ(r.code, 2) << bad[0];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Without these options the lines are those of before; a type no player has is refused.
    EXPECT_EQ(
        tool({"world-run", data, "--seed", "42", "--ticks", "500", "--players", "3", "--units", "0"}).out,
        one.out);
    EXPECT_EQ(tool({"world-run", data, "--units", "2", "--unit-type", "4000"}).code, 1);
}

TEST(Tarnholt_Tool, tile_search_prints_the_route) {
    std::string open;
    for (int y = 0; y < 16; ++y)
        open += std::string(16, '.') + "\r\n";
    ASSERT_TRUE(write_file(scratch("open.map"), open));
    Tool_Run r = tool({"tile-search", scratch("open.map"), "1", "1", "14", "14"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "result 1\n1.5 1.5\n7.5 8.5\n8.5 8.5\n14.5 14.5\n");
    r = tool({"tile-search", scratch("open.map"), "1", "1", "16", "3"});
    EXPECT_EQ(r.out, "result 0\n");
    // A wall without a gap: the route stops on the near side.
    std::string walled = open;
    for (int x = 0; x < 16; ++x)
        walled[8 * 18 + x] = '#';
    ASSERT_TRUE(write_file(scratch("walled.map"), walled));
    r = tool({"tile-search", scratch("walled.map"), "1", "1", "1", "14"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 9), "result 2\n");

    const std::pair<const char*, std::string> bad[] = {{"ragged.map", "....\n...\n"},
                                                       {"letters.map", "..x.\n....\n"},
                                                       {"empty.map", ""},
                                                       {"gap.map", "....\n\n....\n"}};
    for (const auto& [name, text] : bad) {
        ASSERT_TRUE(write_file(scratch(name), text));
        r = tool({"tile-search", scratch(name), "0", "0", "1", "1"});
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name;
    }
    EXPECT_EQ(tool({"tile-search", scratch("open.map"), "0", "x", "1", "1"}).code, 1);
    EXPECT_EQ(tool({"tile-search", scratch("missing.map"), "0", "0", "1", "1"}).code, 1);
    EXPECT_EQ(tool({"tile-search", scratch("open.map"), "0", "0", "1"}).code, 2);
}

TEST(Tarnholt_Tool, map_run_shows_a_bad_word_bounded_and_printable) {
    // Whatever the script holds, the error line is one short line of printable text.
    struct Case {
        std::string script;
        std::string shown; // the word as the error line shows it
    };
    const std::string long_word(1 << 20, 'q');
    const Case cases[] = {
        {"frob\x1b[2J 1\n", "frob\\x1b[2J"},
        {"new_map 32 3\x07 1\n", "3\\x07"},
        {"new_map 32 32 1\nget_terrain 1 \xff\xfe\n", "\\xff\\xfe"},
        {"new_map 32 " + long_word + " 1\n", std::string(40, 'q') + "... (1048576 bytes)"},
        {"x\\y 1\n", "x\\x5cy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_TRUE(write_file(scratch("bad.script"), c.script));
        const Tool_Run r = tool({"map-run", scratch("bad.script")});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("\"" + c.shown + "\""), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 200u);
        for (const char ch : r.err)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << int(static_cast<unsigned char>(ch));
    }
    EXPECT_EQ(map_run_shown_token("plain"), "plain");
}

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

} // namespace

TEST(Tarnholt_Tool, world_run_battle_and_economy_options_are_refused_in_one_line) {
    // Checked before any data file is read.
    const std::string data = scratch("no-such.dat");
    for (const std::vector<std::string>& bad : {
             std::vector<std::string>{"--battle", "--units", "3"},
             {"--army", "5"},
             {"--battle", "--army", "0"},
             {"--battle", "--army", "x"},
             {"--battle", "--army", "10001"},
             {"--economy", "0"},
             {"--economy", "3", "--units", "2"},
             {"--economy", "3", "--battle"},
             {"--battle", "--unit-type", "44"},
             {"--battle", "--wander"},
             {"--economy", "2", "--orders"},
             {"--battle", "--records", scratch("r.bin")},
             {"--battle", "--scenario", scratch("s.scn")},
             {"--battle", "1"},
             {"--census", "1"},
             {"--battle", "--wildlife", "0"},
             {"--wildlife", "10001"},
             {"--wildlife", "x"},
         }) {
        std::vector<std::string> args{"world-run", data};
        args.insert(args.end(), bad.begin(), bad.end());
        const Tool_Run r = tool(args);
        EXPECT_EQ(r.code, 2) << bad[0] << " " << bad[1];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(Tarnholt_Tool, world_run_village_is_refused_in_one_line_with_what_it_cannot_go_with) {
    // Checked before any data file is read: the line names the fault.
    const std::string data = scratch("no-such.dat");
    const struct {
        std::vector<std::string> args;
        const char* names;
    } cases[] = {
        {{"--village", "0"}, "--village"},
        {{"--village", "10001"}, "--village"},
        {{"--village", "x"}, "--village"},
        {{"--village", "3", "--units", "2"}, "--units"},
        {{"--village", "3", "--battle"}, "--battle"},
        {{"--village", "3", "--economy", "2"}, "--economy"},
        {{"--economy", "2", "--village", "3"}, "--economy"},
        {{"--village", "3", "--wander"}, "--wander"},
        {{"--village", "3", "--random-map", "9"}, "--village"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"world-run", data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Tool_Run r = tool(args);
        EXPECT_EQ(r.code, 2) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    }
}

TEST(Tarnholt_Tool, world_run_battle_places_armies_and_counts_them) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    const std::vector<std::string> base{"world-run", data, "--battle", "--army", "20",
                                        "--size",    "64", "--ticks",  "200"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = base;
        args.insert(args.end(), more.begin(), more.end());
        return tool(args);
    };
    const Tool_Run one = with({"--census", "--dump"});
    ASSERT_EQ(one.code, 0) << one.err;
    const std::vector<std::string> lines = lines_of(one.out);
    // Two step lines, 40 unit lines, then the census (before the first loss).
    ASSERT_EQ(lines.size(), 2u + 40u + 2u) << one.out;
    EXPECT_EQ(lines[42], "player 1 units 20");
    EXPECT_EQ(lines[43], "player 2 units 20");
    EXPECT_EQ(with({"--census", "--dump"}).out, one.out);
    // The census appends its lines only; another seed places and plays otherwise.
    const Tool_Run plain = with({});
    EXPECT_EQ(plain.out, lines[0] + "\n" + lines[1] + "\n");
    EXPECT_NE(with({"--seed", "2"}).out, plain.out);
    // Each army: six melee, three archers and a stone thrower in every ten (by their full hit points,
    // before any fight).
    const Tool_Run start =
        tool({"world-run", data, "--battle", "--army", "20", "--size", "64", "--ticks", "1", "--dump"});
    ASSERT_EQ(start.code, 0) << start.err;
    const std::vector<std::string> placed = lines_of(start.out);
    ASSERT_EQ(placed.size(), 40u) << start.out;
    int thrower_hp = 0, melee_hp = 0;
    for (const std::string& line : placed) {
        thrower_hp += line.find(" hp 45 ") != std::string::npos;
        melee_hp += line.find(" hp 60 ") != std::string::npos;
    }
    EXPECT_EQ(thrower_hp, 4);
    EXPECT_EQ(melee_hp, 24);
    // A battle saved with missiles in flight (the summary counts them) goes on, loaded, as the
    // unbroken battle: the same step lines, units and census, byte for byte.
    {
        fs::remove(scratch("missile.ga1"));
        const std::vector<std::string> small{"world-run", data,  "--battle", "--army",  "10", "--size", "40",
                                             "--ticks",   "600", "--dump",   "--census"};
        const Tool_Run unbroken = tool(small);
        ASSERT_EQ(unbroken.code, 0) << unbroken.err;
        std::vector<std::string> saving = small, loading = small;
        saving.insert(saving.end(),
                      {"--save-at", "205", scratch("missile.ga1"), "--summary", scratch("missile.txt")});
        loading.insert(loading.end(), {"--load", scratch("missile.ga1")});
        const Tool_Run saved = tool(saving);
        ASSERT_EQ(saved.code, 0) << saved.err;
        EXPECT_EQ(saved.out, unbroken.out);
        std::string summary;
        ASSERT_TRUE(read_file(scratch("missile.txt"), summary));
        const size_t at = summary.find("saved 205 missiles ");
        ASSERT_NE(at, std::string::npos) << summary;
        EXPECT_GT(std::atoi(summary.c_str() + at + 19), 0) << summary;
        const Tool_Run loaded = tool(loading);
        ASSERT_EQ(loaded.code, 0) << loaded.err;
        // The loaded run prints from step 300 on.
        const size_t from = unbroken.out.find("\n300 ");
        ASSERT_NE(from, std::string::npos);
        EXPECT_EQ(loaded.out, unbroken.out.substr(from + 1));
    }

    // Nature's wildlife beside the armies changes the run; the same run again prints the same.
    const Tool_Run wild = with({"--census", "--wildlife", "10"});
    ASSERT_EQ(wild.code, 0) << wild.err;
    EXPECT_NE(wild.out, with({"--census"}).out);
    EXPECT_EQ(wild.out, with({"--census", "--wildlife", "10"}).out);
    EXPECT_NE(wild.out, with({"--census", "--wildlife", "10", "--seed", "2"}).out);
    // Unit AIs in both stances and eight players on the largest map run and keep every unit on it.
    for (const char* stance : {"0", "3"}) {
        const Tool_Run ai = with({"--stance", stance, "--players", "3", "--census"});
        ASSERT_EQ(ai.code, 0) << ai.err;
        EXPECT_EQ(lines_of(ai.out).size(), 5u) << ai.out;
    }
    // The armies fight: after three minutes both have lost units, under orders through the unit AIs
    // as under the harness's own. Every unit lost died once (the stone throwers' blasts also hit
    // missiles in flight, which are no units), and was killed by the other side or its own.
    for (const char* ai : {"", "--unit-ai"}) {
        std::vector<std::string> args{"world-run", data,   "--battle", "--army",
                                      "40",        "--size", "64",       "--ticks",
                                      "1800",      "--census", "--summary", scratch("fought.txt")};
        if (*ai) args.push_back(ai);
        const Tool_Run fought = tool(args);
        ASSERT_EQ(fought.code, 0) << fought.err;
        const std::vector<std::string> end = lines_of(fought.out);
        ASSERT_GE(end.size(), 2u);
        // Both sides lost units; a side may be wiped out, never both.
        int standing = 0;
        for (size_t k = end.size() - 2; k < end.size(); ++k) {
            const int left = std::atoi(end[k].substr(end[k].rfind(' ') + 1).c_str());
            EXPECT_LT(left, 40) << ai << ": " << end[k];
            standing += left;
        }
        EXPECT_GT(standing, 0) << ai;
        std::string summary;
        ASSERT_TRUE(read_file(scratch("fought.txt"), summary));
        int lost = 0, killed = 0, players = 0;
        for (const std::string& line : lines_of(summary)) {
            // player P units START END stock START END deaths D kills K own-kills O
            std::istringstream in(line);
            std::string w[14];
            for (std::string& word : w) in >> word;
            ASSERT_EQ(w[0] + w[8] + w[10] + w[12], "playerdeathskillsown-kills") << line;
            const int start = std::stoi(w[3]), left = std::stoi(w[4]);
            EXPECT_EQ(std::stoi(w[9]), start - left) << ai << ": " << line;
            lost += start - left;
            killed += std::stoi(w[11]) + std::stoi(w[13]);
            ++players;
        }
        EXPECT_EQ(players, 2) << summary;
        EXPECT_EQ(killed, lost) << ai << ": " << summary;
    }
    const Tool_Run large = tool(
        {"world-run", data, "--battle", "--players", "8", "--size", "255", "--ticks", "100", "--census"});
    ASSERT_EQ(large.code, 0) << large.err;
    EXPECT_NE(large.out.find("player 8 units 200\n"), std::string::npos) << large.out;
}

TEST(Tarnholt_Tool, world_run_game_saved_before_its_first_step_plays_on_as_the_unbroken_game) {
    // Computer players on a random map, saved at step 0 and loaded: the loaded game's computer players
    // take their start as the unbroken game's (the first rule pass at step 1, the tiles their first
    // objects explored), and every line after the save is the same.
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    const std::vector<std::string> game{"world-run",  data,      "--size", "120",
                                        "--players",  "2",       "--seed", "3",
                                        "--computer", "all",     "--game", "victory=0,difficulty=2",
                                        "--ai-trace", "--ticks", "300"};
    std::vector<std::string> plain_args = game, saving = game, loading = game;
    plain_args.insert(plain_args.end(), {"--random-map", "9"});
    saving.insert(saving.end(), {"--random-map", "9", "--save-at", "0", scratch("start.ga1")});
    loading.insert(loading.end(), {"--load", scratch("start.ga1")});
    const Tool_Run plain = tool(plain_args);
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_NE(plain.out.find("ai 1 1 pass"), std::string::npos) << plain.out;
    EXPECT_EQ(tool(saving).out, plain.out);
    const Tool_Run loaded = tool(loading);
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    // The loaded game has no random map line of its own.
    std::string want;
    for (const std::string& line : lines_of(plain.out))
        if (line.rfind("random map", 0) != 0) want += line + "\n";
    EXPECT_EQ(loaded.out, want);
}

TEST(Tarnholt_Tool, world_run_economy_goes_on_from_a_saved_game_with_the_plain_runs_lines) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    for (const char* mode : {"--economy"}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> base{"world-run", data,      mode,  "6",      "--size",
                                            "48",        "--ticks", "400", "--dump", "--census"};
        const Tool_Run plain = tool(base);
        ASSERT_EQ(plain.code, 0) << plain.err;
        // The workers are at work (a work action at their head) by the end.
        if (std::string(mode) == "--economy") {
            size_t working = 0;
            for (const std::string& line : lines_of(plain.out))
                working += line.size() > 9 && line.substr(line.size() - 9) == " action 5";
            EXPECT_EQ(working, 12u) << plain.out;
        }
        std::vector<std::string> saving = base, loading = base;
        saving.insert(saving.end(), {"--save-at", "150", scratch("run.ga1")});
        loading.insert(loading.end(), {"--load", scratch("run.ga1")});
        EXPECT_EQ(tool(saving).out, plain.out);
        const Tool_Run loaded = tool(loading);
        ASSERT_EQ(loaded.code, 0) << loaded.err;
        // The loaded run prints from step 200 on.
        EXPECT_EQ(loaded.out, plain.out.substr(plain.out.find('\n') + 1));
    }
    const Tool_Run eco =
        tool({"world-run", data, "--economy", "6", "--players", "3", "--ticks", "100", "--census"});
    ASSERT_EQ(eco.code, 0) << eco.err;
    EXPECT_NE(eco.out.find("player 3 units 6\n"), std::string::npos) << eco.out;
}

TEST(Tarnholt_Tool, campaign_make_refuses_what_is_no_readable_scenario_file) {
    const std::string folder = scratch("campaign-odd");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string good = folder + "/good.sc1";
    ASSERT_TRUE(write_file(good, std::string("a scenario's bytes")));
    ASSERT_TRUE(test_make_fifo(folder + "/pipe.sc1"));
    fs::create_directory(folder + "/folder.sc1");
    fs::create_symlink(folder + "/missing.sc1", folder + "/dangling.sc1");
    fs::create_symlink(folder + "/loop-b.sc1", folder + "/loop-a.sc1");
    fs::create_symlink(folder + "/loop-a.sc1", folder + "/loop-b.sc1");
    fs::create_symlink("/dev/zero", folder + "/zero.sc1");
    {
        std::ofstream(folder + "/huge.sc1");
    }
    fs::resize_file(folder + "/huge.sc1", (32ull << 20) + 1); // sparse: no disk taken
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"pipe.sc1", "a pipe (FIFO)"},    {"folder.sc1", "a folder"},
        {"dangling.sc1", "a dangling link"}, {"loop-a.sc1", "a loop of links"},
        {"zero.sc1", "a character device"}, {"missing.sc1", "no such file"},
        {"huge.sc1", "larger than 32 MB"},
    };
    const std::string out = folder + "/made.cp1";
    for (const Case& c : cases) {
        const Tool_Run r = tool({"campaign-make", out, "Odd", good, folder + "/" + c.name});
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(std::string(c.name) + ": " + c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    // The readable scenarios make the campaign.
    const Tool_Run r = tool({"campaign-make", out, "Good", good});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(fs::file_size(out), 264u + 520u + 18u);
    fs::remove_all(folder);
}

// Workers gather: the economy's resources rest in nature's dormant list, and a worker that started its
// type's default task (a work action that only searches) still takes the nearest one, so workers
// leave the tiles they started on and the players' totals change. Workers under group orders through
// their unit AIs walk as soldiers do (as loose units, each with its own move).
TEST(Tarnholt_Tool, world_run_workers_gather_and_move_under_orders) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    // Units start at tile centres facing 0; a unit that moved has left that.
    auto moved = [](const std::vector<std::string>& lines) {
        int n = 0;
        for (const std::string& l : lines) {
            std::istringstream in(l);
            std::string id, x, y, facing;
            in >> id >> x >> y >> facing;
            // Unit lines only: their places are fractions (a step line's fields are whole numbers).
            if (x.find('.') == std::string::npos || y.find('.') == std::string::npos) continue;
            if (facing != "00000000" || x.substr(x.find('.')) != ".5" || y.substr(y.find('.')) != ".5")
                ++n;
        }
        return n;
    };
    const Tool_Run eco = tool({"world-run", data, "--economy", "6", "--players", "2", "--size", "48", "--ticks",
                               "900", "--dump"});
    ASSERT_EQ(eco.code, 0) << eco.err;
    const std::vector<std::string> lines = lines_of(eco.out);
    ASSERT_GE(lines.size(), 9u + 12u);
    // Step lines: step, time, random value, then the players' totals.
    auto totals = [](const std::string& l) { return l.substr(l.find(' ', l.find(' ', l.find(' ') + 1) + 1)); };
    EXPECT_NE(totals(lines[0]), totals(lines[8])) << eco.out;
    EXPECT_GE(moved(std::vector<std::string>(lines.begin() + 9, lines.end())), 6) << eco.out;

    const Tool_Run ordered = tool({"world-run", data, "--seed", "5", "--players", "3", "--size", "64", "--units",
                                   "6", "--unit-type", "83", "--unit-ai", "--orders", "--dump", "--ticks", "700"});
    ASSERT_EQ(ordered.code, 0) << ordered.err;
    EXPECT_GE(moved(lines_of(ordered.out)), 6) << ordered.out;
}

// Groups under orders arrive: a group is judged at the end against the point its record names (an
// order's point is where its target stood), and a group the next command reached first is only
// counted as cut.
TEST(Tarnholt_Tool, world_run_ordered_groups_arrive) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    const std::string summary = scratch("march-summary.txt");
    const Tool_Run r = tool({"world-run", data, "--seed", "5", "--players", "2", "--size", "48", "--units", "10",
                             "--unit-type", "44", "--unit-ai", "--orders", "--orders-until", "150", "--ticks",
                             "900", "--summary", summary});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string text;
    ASSERT_TRUE(read_file(summary, text));
    // Each player's move at step 100 is cut by its order at step 150; the orders are judged.
    EXPECT_NE(text.find("marches 2 arrived 2 closer 0 cut 2\n"), std::string::npos) << text;
}

TEST(Tarnholt_Tool, world_run_computer_players_run_on_the_host_alone) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    // A bad count or a client that cannot be one: exit 2 and one line, before any world is made.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--computer", "0"},
                                                {"--computer", "4", "--players", "4"},
                                                {"--computer", "x"},
                                                {"--computer", "1", "--players", "1"},
                                                {"--client", "--host", "5000"},
                                                {"--client", "--join", "5000"},
                                                {"--client", "--players", "1"},
                                                {"--client", "--computer", "3", "--players", "4"}}) {
        std::vector<std::string> args{"world-run", data};
        args.insert(args.end(), bad.begin(), bad.end());
        const Tool_Run r = tool(args);
        EXPECT_EQ(r.code, 2) << bad[0] << " " << bad[1];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The host runs the computer players, a client none: both print the same lines.
    const std::vector<std::string> base{"world-run", data, "--computer", "2", "--players", "4", "--ticks", "300"};
    const Tool_Run host = tool(base);
    std::vector<std::string> as_client = base;
    as_client.push_back("--client");
    const Tool_Run client = tool(as_client);
    ASSERT_EQ(host.code, 0) << host.err;
    ASSERT_EQ(client.code, 0) << client.err;
    EXPECT_EQ(host.out, client.out);
    EXPECT_EQ(std::count(host.out.begin(), host.out.end(), '\n'), 3);

    // A client's commands lack the host's rights: a computer player's unit (id 4, seat 3's) moves for
    // the host's order only.
    const std::string script = scratch("computer-move.txt");
    { std::ofstream(script) << "1 move 4 -1 30.5 30.5\n"; }
    const std::vector<std::string> units{"world-run", data, "--units", "2", "--players", "3", "--computer", "1",
                                         "--ticks", "60", "--dump"};
    auto unit_4 = [](const std::string& out) {
        const size_t at = out.find("\n4 ");
        return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    };
    const std::string still = unit_4(tool(units).out);
    std::vector<std::string> ordered = units;
    ordered.insert(ordered.end(), {"--commands", script});
    const std::string by_host = unit_4(tool(ordered).out);
    ordered.push_back("--client");
    const std::string by_client = unit_4(tool(ordered).out);
    ASSERT_FALSE(still.empty());
    EXPECT_NE(by_host, still);
    EXPECT_EQ(by_client, still);
}

} // namespace tool_commands_tests

namespace tool_commands_tests {

// Without --ai-script a computer player plays the standard random-game script, written from the
// archives to the user's data folder (every standard script, where no file of its name is). A file
// of that name already there, the user's own, is what the player loads, and it stays as it was.
TEST(Tarnholt_Tool, world_run_computer_players_load_the_standard_scripts) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    const fs::path own = plat_user_path("data\\load\\randomgame.per");
    fs::remove_all(own.parent_path());
    const std::vector<std::string> run{"world-run",    data, "--game",     "type=0", "--random-map", "9",
                                       "--players",    "2",  "--computer", "1",      "--ai-trace",   "--ticks",
                                       "20"};
    const Tool_Run standard = tool(run);
    ASSERT_EQ(standard.code, 0) << standard.err;
    EXPECT_NE(standard.out.find("ai 1 2 pass "), std::string::npos) << standard.out;
    EXPECT_EQ(standard.out.find(" error "), std::string::npos) << standard.out;
    std::string text;
    ASSERT_TRUE(read_file(own.string(), text));
    EXPECT_EQ(text.rfind("; randomgame:", 0), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(own.parent_path()), {}), MORAK_World::ai_script_count);

    const std::string edited = "(defrule (true) => (no-such-action))\r\n";
    ASSERT_TRUE(write_file(own.string(), edited.data(), edited.size()));
    const Tool_Run mine = tool(run);
    ASSERT_EQ(mine.code, 0) << mine.err;
    EXPECT_NE(mine.out.find("ai 0 2 error "), std::string::npos) << mine.out;
    ASSERT_TRUE(read_file(own.string(), text));
    EXPECT_EQ(text, edited);
    fs::remove_all(own.parent_path());
}

} // namespace tool_commands_tests

namespace tool_commands_tests {

// --game with --random-map tells the computer players the map's type: a rule on "map-type sea" fires
// in the first pass on the sea map (one rule fired of one) and not on the desert.
TEST(Tarnholt_Tool, world_run_computer_players_read_the_random_maps_type) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    const fs::path folder = fs::path(::testing::TempDir()) / "ai_map_type_run";
    fs::create_directories(folder);
    const std::string script = (folder / "sea.per").string();
    const std::string text = "(defrule (map-type sea) (can-build House) => (build House) (disable-self))\r\n";
    ASSERT_TRUE(write_file(script, text.data(), text.size()));
    for (const char* map : {"11", "9"}) {
        SCOPED_TRACE(map);
        const Tool_Run run =
            tool({"world-run", data, "--game", "type=0", "--random-map", map, "--players", "2", "--computer",
                  "1", "--ai-script", script, "--ai-trace", "--ticks", "20"});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string first = std::string(map) == "11" ? "ai 1 2 pass 10001\n" : "ai 1 2 pass 1\n";
        EXPECT_NE(run.out.find(first), std::string::npos) << run.out;
    }
    fs::remove_all(folder);
}

// --map-size reaches the computer players as the game's map size: a rule on "map-size giant" fires in
// the first pass of a giant map's game and not of a tiny one's. A size the game has no name for, or one
// --game names otherwise: exit 2, one line.
TEST(Tarnholt_Tool, world_run_computer_players_read_the_random_maps_size) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    const fs::path folder = fs::path(::testing::TempDir()) / "ai_map_size_run";
    fs::create_directories(folder);
    const std::string script = (folder / "giant.per").string();
    const std::string text =
        "(defrule (map-size giant) (can-build House) => (build House) (disable-self))\r\n";
    ASSERT_TRUE(write_file(script, text.data(), text.size()));
    const auto run = [&](const char* size, const char* keys) {
        return tool({"world-run", data, "--game", keys, "--random-map", "9", "--map-size", size, "--players",
                     "2", "--computer", "1", "--ai-script", script, "--ai-trace", "--ticks", "20"});
    };
    const struct {
        const char* size;
        const char* keys;
        const char* first_pass;
    } played[] = {{"5", "type=0", "ai 1 2 pass 10001\n"},
                  {"0", "type=0", "ai 1 2 pass 1\n"},
                  {"5", "type=0,map-size=5", "ai 1 2 pass 10001\n"}};
    for (const auto& c : played) {
        SCOPED_TRACE(std::string(c.size) + " " + c.keys);
        const Tool_Run r = run(c.size, c.keys);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.first_pass), std::string::npos) << r.out;
    }
    const struct {
        const char* size;
        const char* keys;
        const char* error;
    } refused[] = {{"6", "type=0", "--map-size with --game needs a number from 0 to 5"},
                   {"5", "map-size=3", "--map-size 5 and --game map-size=3 differ"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.size) + " " + c.keys);
        const Tool_Run r = run(c.size, c.keys);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    fs::remove_all(folder);
}

} // namespace tool_commands_tests

namespace tool_commands_tests {

// --ai-history writes the computer players' history file (its start line, then every module's lines)
// and changes nothing in the game; the filter keeps one player's lines. --ai-plan makes each
// computer player read the sample city plan. A bad filter or a plan file that is missing: exit 2.
TEST(Tarnholt_Tool, world_run_writes_the_history_file_and_reads_a_city_plan) {
    const std::string data = sample_data();
    if (!fs::exists(data)) GTEST_SKIP() << "no sample content at " << data;
    const fs::path folder = fs::path(::testing::TempDir()) / "ai_history_run";
    fs::create_directories(folder);
    const std::string history = (folder / "genai.txt").string();
    const std::string plan = (fs::path(data).parent_path().parent_path() / "scenario" / "town.cty").string();
    ASSERT_TRUE(fs::exists(plan));
    const std::vector<std::string> run{"world-run",  data,        "--game", "type=0",     "--random-map",
                                       "9",          "--players", "3",      "--computer", "2",
                                       "--ai-trace", "--ticks",   "40"};
    const Tool_Run plain = tool(run);
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_FALSE(fs::exists(history));

    std::vector<std::string> logged = run;
    logged.insert(logged.end(), {"--ai-history", history});
    const Tool_Run with_history = tool(logged);
    ASSERT_EQ(with_history.code, 0) << with_history.err;
    EXPECT_EQ(with_history.out, plain.out);
    std::string text;
    ASSERT_TRUE(read_file(history, text));
    EXPECT_EQ(text.rfind("P#2 Main Decision AI(U=0): Common AI History File Started ", 0), 0u) << text;
    // The player's set-up writes its lines through the computer player (module 1000).
    EXPECT_NE(text.find("\nP#2\nP#2 Main Decision AI(U=0): Loading no city plan (influence placement will be "
                        "used).\nP#2 ConAI(U=0): There is no construction plan to load.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nP#3 ConAI(U=0): There is no construction plan to load.\nP#3 Main Decision AI(U=0): "
                        "Loading random game selected rule set=.\n"),
              std::string::npos)
        << text;

    // Long enough for the build module to choose: the build list follows each choice, a line per
    // item ("BLT " before a finished one).
    std::vector<std::string> planned = logged;
    planned[planned.size() - 3] = "200";
    planned.insert(planned.end(), {"--ai-plan", plan, "--ai-history-player", "3"});
    const Tool_Run with_plan = tool(planned);
    ASSERT_EQ(with_plan.code, 0) << with_plan.err;
    ASSERT_TRUE(read_file(history, text));
    EXPECT_EQ(text.find("P#2"), std::string::npos) << text;
    EXPECT_NE(text.find("P#3 ConAI(U=0): Loading construction plan in file '" + plan + "'.\n"),
              std::string::npos)
        << text;
    const std::regex listed("P#3 Build AI\\(U=[0-9]+\\): Build list '':\n"
                            "(P#3 Build AI\\(U=[0-9]+\\): (BLT |    )Type=[0-9 -]{4} [A-Za-z-]+ +gID=[0-9 -]{4} Cat=0 "
                            "uID=[0-9 ]{3} inProg=[01] bldAtt=[0-9 ]{2} skip=[01] #blds=[0-9]+ cap=-?[0-9]+ "
                            "bldFrom=-1 permSkip=[01] skipCy=[0-9]+\\.\n)+");
    EXPECT_TRUE(std::regex_search(text, listed)) << text;
    EXPECT_EQ(text.find("skipped"), std::string::npos) << text;

    const std::vector<std::vector<std::string>> bad{
        {"--ai-history", history, "--ai-history-player", "4"},
        {"--ai-history-player", "3"},
        {"--ai-plan", (folder / "missing.cty").string()},
        {"--ai-history", (folder / "no-such-folder" / "genai.txt").string()},
    };
    for (const std::vector<std::string>& extra : bad) {
        std::vector<std::string> args = run;
        args.insert(args.end(), extra.begin(), extra.end());
        const Tool_Run r = tool(args);
        EXPECT_EQ(r.code, 2) << extra[0];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    fs::remove_all(folder);
}

} // namespace tool_commands_tests
