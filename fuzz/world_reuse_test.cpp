// The world fuzz targets reuse one world for all their inputs: each input's outcome must be the one it has
// in a world of its own. Every target's committed inputs run once through a fresh world each and once
// through one reused world in a shuffled order, and leave the same digests.
#include "fuzz/world_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Input = std::vector<uint8_t>;

// The committed corpus and seeds of the target, by file name.
std::map<std::string, Input> committed_inputs(const std::string& target) {
    std::map<std::string, Input> inputs;
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const fs::path root = source ? source : ".";
    for (const char* folder : {"fuzz/corpus/", "fuzz/seeds/"}) {
        const fs::path dir = root / (folder + target);
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            inputs[std::string(folder) + entry.path().filename().string()] =
                Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return inputs;
}

uint64_t run_and_digest(const Fuzz_World_Target& target, VOK_Game_World& world, const Input& input) {
    fuzz_run_world_target(target, world, input.data(), input.size());
    return fuzz_world_digest(world);
}

TEST(WorldReuse, AnInputLeavesTheSameWorldAfterAnyOtherInputsAsInAWorldOfItsOwn) {
    ASSERT_FALSE(fuzz_world_targets().empty());
    for (const Fuzz_World_Target& target : fuzz_world_targets()) {
        SCOPED_TRACE(target.name);
        const std::map<std::string, Input> inputs = committed_inputs(target.name);
        EXPECT_FALSE(inputs.empty()) << "no committed inputs";
        std::map<std::string, uint64_t> fresh;
        for (const auto& [name, input] : inputs) {
            std::unique_ptr<VOK_Game_World> world = target.make();
            ASSERT_TRUE(world);
            fresh[name] = run_and_digest(target, *world, input);
        }
        std::vector<std::string> order;
        for (const auto& [name, digest] : fresh)
            order.push_back(name);
        std::mt19937 shuffle_random(7);
        std::shuffle(order.begin(), order.end(), shuffle_random);
        std::unique_ptr<VOK_Game_World> world = target.make();
        ASSERT_TRUE(world);
        int differing = 0;
        for (const std::string& name : order)
            if (run_and_digest(target, *world, inputs.at(name)) != fresh[name]) {
                ADD_FAILURE() << name << " leaves another world after the inputs before it";
                if (++differing == 5) break;
            }
    }
}

// The digest sees what the inputs change: the committed inputs of each target do not all leave the
// same world.
TEST(WorldReuse, TheDigestTellsTheInputsApart) {
    for (const Fuzz_World_Target& target : fuzz_world_targets()) {
        SCOPED_TRACE(target.name);
        std::unique_ptr<VOK_Game_World> world = target.make();
        ASSERT_TRUE(world);
        std::vector<uint64_t> digests;
        for (const auto& [name, input] : committed_inputs(target.name))
            digests.push_back(run_and_digest(target, *world, input));
        std::sort(digests.begin(), digests.end());
        EXPECT_GT(std::unique(digests.begin(), digests.end()) - digests.begin(), 1);
    }
}

} // namespace
