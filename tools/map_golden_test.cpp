// The game map's scripts in tools/tests/map_golden: each NAME.script runs through map-run on the
// sample data file and must print NAME.out, twice in a row. Set TARNHOLT_WRITE_GOLDEN=1 to write the
// outputs after a deliberate change (and read the differences before committing them).
#include "Engine/data/civilization.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/resource_file.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_world.h"
#include "Platform/testing/test_files.h"
#include "tools/map_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace map_golden_tests {

namespace {

namespace fs = std::filesystem;

// Returns everything the script printed as one string. When map_run fails, a line with its exit
// code and error goes in front, so a failure shows up as a text difference in the caller's
// comparison. Each call overwrites the same output file in the current directory.
std::string run_script(const fs::path& script, const std::string& data, std::string& error) {
    const fs::path out_path = fs::current_path() / "map-golden.out";
    FILE* out = std::fopen(out_path.string().c_str(), "wb");
    if (!out) return "cannot write " + out_path.string();
    const int code = map_run(script.string(), out, error, data);
    // Closing comes before test_file_text reads the file back; until then part of the output may
    // still sit in the stream's buffer.
    std::fclose(out);
    return (code == 0 ? std::string() : "exit " + std::to_string(code) + ": " + error + "\n") + test_file_text(out_path);
}

} // namespace

TEST(MapGolden, GameMapScriptsPrintTheirOutputs) {
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    const fs::path dir = fs::path(source ? source : "..") / "tools" / "tests" / "map_golden";
    const std::string data = std::string(build ? build : "..") + "/game/data/kolvi_x1.dat";
    if (!fs::exists(data)) GTEST_SKIP() << "no sample data at " << data;
    const bool write = std::getenv("TARNHOLT_WRITE_GOLDEN") != nullptr;
    int scripts = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // The expected .out files lie in the same directory and are passed over here.
        if (entry.path().extension() != ".script") continue;
        ++scripts;
        fs::path expected = entry.path();
        expected.replace_extension(".out");
        std::string error;
        const std::string first = run_script(entry.path(), data, error);
        const std::string second = run_script(entry.path(), data, error);
        // Both runs happen in one process, so a difference points to state that the first run left
        // behind for the second.
        EXPECT_EQ(first, second) << entry.path();
        // In write mode the first output replaces the expected file and the comparison with it is
        // skipped, but the two runs have still been compared with each other.
        if (write) {
            std::ofstream(expected, std::ios::binary) << first;
            continue;
        }
        EXPECT_EQ(first, test_file_text(expected)) << entry.path();
    }
    // Without this an empty directory would pass with nothing compared.
    EXPECT_GT(scripts, 0);
}

TEST(MapGolden, WithoutADataFileTheGameOperationsAreUnknown) {
    const fs::path script = fs::current_path() / "map-golden-engine.script";
    std::ofstream(script) << "new_map 12 12 1\nfind_cliff_piece 0 0\n";
    std::string error;
    FILE* out = std::fopen((fs::current_path() / "map-golden-engine.out").string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(map_run(script.string(), out, error), 1);
    std::fclose(out);
    EXPECT_EQ(error, "line 2: unknown operation \"find_cliff_piece\"");
    FILE* sink = std::fopen((fs::current_path() / "map-golden-engine.out").string().c_str(), "wb");
    ASSERT_NE(sink, nullptr);
    // The data file is loaded before the first script line runs, so the error is the loader's and
    // has to name the path.
    EXPECT_EQ(map_run(script.string(), sink, error, "/no/such/data.dat"), 1);
    std::fclose(sink);
    EXPECT_NE(error.find("/no/such/data.dat"), std::string::npos);
}

// The sample content carries what the game map launches and lays: a 'bina' script per map type of
// the launch table (and the base definitions) in the game data archive, and cliff types 264 to 273
// of the nature civilization whose sprite has the 24 facets the piece table picks from.
TEST(MapGolden, SampleContentHoldsTheScriptsAndCliffFacets) {
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    const std::string game = std::string(build ? build : "..") + "/game";
    if (!fs::exists(game + "/data/kolvi_x1.dat")) GTEST_SKIP() << "no sample content in " << game;

    // Archives are held globally: closing them before and after keeps these lookups to the one
    // archive opened here and leaves nothing open for other tests.
    VOK_Resource_File::close_all();
    VOK_Resource_File::open_archive("gamedata_x1.drs", "tribe", (game + "/data/").c_str(), 0);
    std::vector<int> numbers = {54000};
    // Type numbers that builtin_script does not know add nothing to the list.
    for (int type = 0; type < 100; ++type) {
        int resource = -1;
        if (MORAK_Map::builtin_script(type, nullptr, &resource)) numbers.push_back(resource);
    }
    for (int n : numbers)
        EXPECT_EQ(VOK_Resource_File::find(RESOURCE_BINA, uint32_t(n), nullptr, nullptr, nullptr, nullptr), 1) << n;
    VOK_Resource_File::close_all();

    MORAK_World world;
    world.civilization_stream_maker = morak_make_civilization_stream;
    world.civilization_text_maker = morak_make_civilization_text;
    ASSERT_TRUE(world.load_data_file((game + "/data/kolvi_x1.dat").c_str(), nullptr, nullptr))
        << world.data_file_error();
    const VOK_Civilization* nature = world.get_civilization(0);
    ASSERT_NE(nature, nullptr);
    for (int id = MORAK_Map::cliff_first_type; id <= MORAK_Map::cliff_last_type; ++id) {
        // The id is compared with the count before it is used as an index, so a file with too few
        // types gives null and fails the assertion below instead of reading past the end.
        const VOK_Master_Static_Object* t =
            id < nature->master_type_count() ? nature->master_types[size_t(id)].get() : nullptr;
        ASSERT_NE(t, nullptr) << id;
        ASSERT_NE(t->standing_sprite, nullptr) << id;
        EXPECT_GE(t->standing_sprite->angle_count, 24) << id;
    }
}

} // namespace map_golden_tests
