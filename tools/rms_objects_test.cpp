// The object stage on a world of the sample data file, through rms-run: each case is a small
// script whose objects must keep a rule of the stage.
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

namespace {

namespace fs = std::filesystem;

struct Made {
    int type, owner;
    float x, y;
};

struct Stage_Run {
    std::vector<Made> objects;
    std::vector<std::pair<int, int>> points; // land points
    std::string text;
};

// Runs the script on a 100 x 100 map; false when the sample content is missing.
bool run(const std::string& script, int players, Stage_Run& out, const std::string& extra = "") {
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const std::string data = std::string(build ? build : "..") + "/game/data/kolvi_x1.dat";
    if (!fs::exists(data)) return false;
    const fs::path dir = fs::current_path();
    std::ofstream(dir / "objects-case.rms", std::ios::binary) << script;
    std::vector<std::string> args = {
        "--data",    data,
        "--seed",    "5",
        "--size",    "100,100",
        "--players", std::to_string(players),
        "--base",    std::string(source ? source : "..") + "/content/random/base.def"};
    std::istringstream more(extra);
    for (std::string w; more >> w;)
        args.push_back(w);
    args.push_back((dir / "objects-case.rms").string());
    const fs::path out_path = dir / "objects-case.out";
    FILE* f = std::fopen(out_path.string().c_str(), "wb");
    if (!f) return false;
    std::string error;
    const int code = rms_command(true, args, f, error);
    std::fclose(f);
    std::ifstream in(out_path, std::ios::binary);
    out.text.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(code, 0) << error;
    std::istringstream lines(out.text);
    bool objects = false;
    for (std::string line; std::getline(lines, line);) {
        int a = 0, b = 0, c = 0;
        if (std::sscanf(line.c_str(), "  point %d: %d,%d", &a, &b, &c) == 3) out.points.push_back({b, c});
        if (line.rfind("objects: ", 0) == 0 && line.find("used") == std::string::npos)
            objects = true;
        else if (objects && line.rfind("  ", 0) == 0) {
            Made m{};
            if (std::sscanf(line.c_str(), "  %d %d %f %f", &m.type, &m.owner, &m.x, &m.y) == 4)
                out.objects.push_back(m);
        } else {
            objects = false;
        }
    }
    return true;
}

std::vector<Made> of_type(const Stage_Run& r, int type) {
    std::vector<Made> v;
    for (const Made& m : r.objects)
        if (m.type == type) v.push_back(m);
    return v;
}

TEST(RmsObjects, NearLandsSpacingsAndScattering) {
    Stage_Run r;
    if (!run("<lands> base_terrain GRASS player_lands { tiles 400 start_size 4 }\n"
             "<objects>\n"
             "place COMMAND_CENTER { each_player_land count 2 land_distance_max 8 }\n"
             "place BERRY_BUSH { nature_owned count 12 own_spacing 5 }\n"
             "place METAL_MINE { nature_owned count 10 land_distance_min 20 }\n",
             3, r))
        GTEST_SKIP() << "no sample data file";
    ASSERT_EQ(r.points.size(), 3u) << r.text;
    // Two main buildings near every player land, owned by its player.
    const auto mains = of_type(r, 109);
    ASSERT_EQ(mains.size(), 6u) << r.text;
    for (const Made& m : mains) {
        const auto& p = r.points[size_t(m.owner - 1)];
        EXPECT_LE(std::abs(m.x - p.first), 8.5f);
        EXPECT_LE(std::abs(m.y - p.second), 8.5f);
    }
    // Own spacing 5: no two bushes within 5 tiles of each other.
    const auto bushes = of_type(r, 59);
    EXPECT_EQ(bushes.size(), 12u);
    for (size_t i = 0; i < bushes.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_TRUE(std::abs(bushes[i].x - bushes[j].x) > 5 || std::abs(bushes[i].y - bushes[j].y) > 5)
                << i << " " << j;
    // Scattered at least 20 tiles from every land point.
    const auto mines = of_type(r, 102);
    EXPECT_EQ(mines.size(), 10u);
    for (const Made& m : mines)
        for (const auto& p : r.points)
            EXPECT_FALSE(std::abs(m.x - p.first) < 20 && std::abs(m.y - p.second) < 20) << m.x << "," << m.y;
}

TEST(RmsObjects, GroupsScalingAndTheForcedLastObject) {
    Stage_Run r;
    if (!run("<lands> base_terrain GRASS player_lands { tiles 400 start_size 4 }\n"
             "<objects>\n"
             "place METAL_MINE { nature_owned grouped count 3 group_variance 1 each_player_land "
             "land_distance_min 10 land_distance_max 30 }\n"
             "place NOVA_SPIRE { nature_owned scale_to_players land_distance_min 10 }\n"
             "place COMMAND_CENTER { each_player_land land_distance_max 1 }\n"
             "place COMMAND_CENTER { each_player_land land_distance_max 1 }\n"
             "place FARM { each_player_land land_distance_max 1 }\n",
             8, r))
        GTEST_SKIP() << "no sample data file";
    // One group of 2 to 4 mines for each of the eight lands.
    const auto mines = of_type(r, 102);
    EXPECT_GE(mines.size(), 16u);
    EXPECT_LE(mines.size(), 32u);
    // Scaled by players: one spire for each of the eight players.
    EXPECT_EQ(of_type(r, 66).size(), 8u);
    // Beside the first main building no candidate passes, yet the last one is taken for the second
    // (never for type 50).
    EXPECT_EQ(of_type(r, 109).size(), 16u);
    EXPECT_EQ(of_type(r, 50).size(), 0u);
}

} // namespace
