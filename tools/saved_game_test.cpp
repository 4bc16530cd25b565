// Saved games of the sample data's world: the file frame of each save type, names that are refused,
// the generator moved alike by every save, siblings deleted, damaged files refused into a cleared
// world, and save, load, save giving the same bytes.
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string sample_data() {
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    return std::string(build ? build : "..") + "/game/data/kolvi_x1.dat";
}

std::string folder() {
    const fs::path dir = fs::current_path() / "saved-game-test";
    fs::create_directories(dir);
    return dir.string() + "/";
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// zlib's own raw inflate of the compressed part that starts at offset.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& file, size_t offset) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::vector<uint8_t> out(1 << 16);
    z.next_in = const_cast<uint8_t*>(file.data() + offset);
    z.avail_in = static_cast<uInt>(file.size() - offset);
    size_t have = 0;
    int r = Z_OK;
    while (r == Z_OK) {
        if (have == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + have;
        z.avail_out = static_cast<uInt>(out.size() - have);
        r = inflate(&z, Z_NO_FLUSH);
        have = out.size() - z.avail_out;
    }
    EXPECT_EQ(r, Z_STREAM_END);
    inflateEnd(&z);
    out.resize(have);
    return out;
}

// A body put back into a save-0 file through the stream's own encoder.
std::vector<uint8_t> deflate_body(const std::vector<uint8_t>& body) {
    const int fd = VOK_Save_Stream::create_memory();
    VOK_Save_Stream::write(fd, body.data(), static_cast<int>(body.size()));
    VOK_Save_Stream::close(fd);
    return VOK_Save_Stream::memory_written();
}

uint32_t fixed_clock() {
    return 123456;
}

struct Sample_World : MORAK_World {
    Sample_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
        clock = fixed_clock;
        saved_games_folder = folder();
        multiplayer_saves_folder = folder();
    }
};

// A game of three players with a few objects each, stepped a little.
class SavedGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.load_data_file(sample_data().c_str(), nullptr, nullptr)) << world.data_file_error();
        start(world);
    }
    static void start(Sample_World& w) {
        ASSERT_TRUE(w.new_blank_map_game(3, 40, 40, 77, w.civilization_count() > 1 ? 1 : 0));
        w.forced_step = 1;
        // Units of the engine's moving level (the game layer's own levels load with its list loader).
        for (int i = 1; i <= 3; ++i) {
            VOK_Player* p = w.get_player(i);
            ASSERT_TRUE(p->get_master_type(83));
            for (int k = 0; k < 4; ++k)
                new VOK_Moving_Object(p->get_master_type(83), p, 5.5f + 6.0f * float(k), 5.5f * float(i), 0.0f, 1);
        }
        w.scenario->set_text("Hold the ford.", 0);
        w.scenario->set_player_name(1, "Edda");
        w.seats[1] = {1, 2, "Edda"};
        for (int s = 0; s < 30; ++s)
            w.update();
    }
    Sample_World world;
};

TEST_F(SavedGame, EachTypeWritesItsPrefixThenTheTagAndSubVersion) {
    const struct {
        int type;
        const char* name;
        size_t prefix;
        int answer;
    } cases[] = {
        {0, "plain.ga1", 0, 1},
        {1, "recorded.mg1", 8, 0}, // written, but the command log cannot record yet
        {7, "empty-log.mg1", 8, 1},
        {2, "shared.ms1", 3656, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(world.save_game(c.name, c.type, 0), c.answer);
        const std::vector<uint8_t> file = file_bytes(folder() + c.name);
        ASSERT_GT(file.size(), c.prefix);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(c.prefix)),
                  std::vector<uint8_t>(c.prefix, 0));
        const std::vector<uint8_t> body = inflate_raw(file, c.prefix);
        ASSERT_GE(body.size(), 12u);
        EXPECT_EQ(std::memcmp(body.data(), "VER 9.4\0", 8), 0);
        float sub = 0.0f;
        std::memcpy(&sub, body.data() + 8, 4);
        EXPECT_EQ(sub, 1.1f);
    }
    // Each loads with its load type: 6 and 4 skip nothing / two words, 5 the multiplayer header.
    Sample_World other;
    ASSERT_TRUE(other.load_data_file(sample_data().c_str(), nullptr, nullptr));
    EXPECT_EQ(other.load_game("plain.ga1", 6), 1);
    EXPECT_EQ(other.load_game("empty-log.mg1", 4), 1);
    EXPECT_EQ(other.load_game("shared.ms1", 5), 1);
    EXPECT_EQ(other.load_game("recorded.mg1", 3), 0); // replay needs the command log
    EXPECT_EQ(other.load_game("shared.ms1", 6), 0);   // the header read as the tag
    EXPECT_EQ(other.get_game_state(), 2);
    EXPECT_EQ(other.player_count(), 0);
}

TEST_F(SavedGame, SaveLoadSaveGivesTheSameBytesAndPlaysOnAlike) {
    std::vector<uint8_t> first;
    ASSERT_TRUE(world.save_game_memory(&first));
    Sample_World loaded;
    ASSERT_TRUE(loaded.load_data_file(sample_data().c_str(), nullptr, nullptr));
    ASSERT_EQ(loaded.load_game_memory(first.data(), first.size()), 1) << loaded.load_error();
    loaded.forced_step = 1;
    EXPECT_EQ(loaded.player_count(), 4);
    EXPECT_STREQ(loaded.scenario->get_instructions(), "Hold the ford.");
    EXPECT_EQ(loaded.seats[1].name, "Edda");
    // The saved world's generator went on from the draw it saved, as the loaded one's did: saved
    // again, both write the same bytes.
    std::vector<uint8_t> again, second;
    ASSERT_TRUE(world.save_game_memory(&again));
    ASSERT_TRUE(loaded.save_game_memory(&second));
    const std::vector<uint8_t> ia = inflate_raw(again, 0), ib = inflate_raw(second, 0);
    size_t at = 0;
    while (at < ia.size() && at < ib.size() && ia[at] == ib[at])
        ++at;
    EXPECT_EQ(at, ia.size()) << "the second save differs from byte " << at << " of " << ia.size() << " / "
                            << ib.size();
    EXPECT_EQ(again, second);
    for (int s = 0; s < 200; ++s) {
        world.update();
        loaded.update();
        ASSERT_EQ(world.random_seed, loaded.random_seed) << "step " << s;
    }
    int32_t a[3], b[3];
    world.sum_player_totals(&a[0], &a[1], &a[2]);
    loaded.sum_player_totals(&b[0], &b[1], &b[2]);
    EXPECT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(b, b + 3));
}

TEST_F(SavedGame, ASaveMovesTheGeneratorAlikeWhetherOrNotTheFileIsMade) {
    Sample_World twin;
    ASSERT_TRUE(twin.load_data_file(sample_data().c_str(), nullptr, nullptr));
    start(twin);
    ASSERT_EQ(world.sim_context().random_state, twin.sim_context().random_state);
    EXPECT_EQ(world.save_game("moves.ga1", 0, 0), 1);
    for (const char* bad : {"../moves.ga1", "sub/moves.ga1", "", "..", "a\\b.ga1"}) {
        SCOPED_TRACE(bad);
        Sample_World refused;
        ASSERT_TRUE(refused.load_data_file(sample_data().c_str(), nullptr, nullptr));
        start(refused);
        EXPECT_EQ(refused.save_game(bad, 0, 0), 0);
        EXPECT_EQ(refused.sim_context().random_state, world.sim_context().random_state);
        EXPECT_EQ(refused.load_game(bad, 0), 0);
    }
    EXPECT_EQ(twin.save_game(nullptr, 0, 0), 0);
    EXPECT_EQ(twin.sim_context().random_state, world.sim_context().random_state);
}

TEST_F(SavedGame, ASuccessfulSaveDeletesTheOlderSibling) {
    write_file(folder() + "old.gam", {1, 2, 3});
    write_file(folder() + "net.msl", {1, 2, 3});
    write_file(folder() + "keep.ga1", {9});
    EXPECT_EQ(world.save_game("old.ga1", 0, 0), 1);
    EXPECT_FALSE(fs::exists(folder() + "old.gam"));
    EXPECT_EQ(world.save_game("net.ms1", 2, 0), 1);
    EXPECT_FALSE(fs::exists(folder() + "net.msl"));
    // A refused save leaves the file it would have replaced whole.
    EXPECT_EQ(world.save_game("keep.ga1/", 0, 0), 0);
    EXPECT_EQ(file_bytes(folder() + "keep.ga1"), std::vector<uint8_t>{9});
}

TEST_F(SavedGame, DamagedFilesAreRefusedIntoAClearedWorld) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(world.save_game_memory(&good));
    const std::vector<uint8_t> body = inflate_raw(good, 0);
    // Offsets in the inflated part (tag 8, sub-version 4, then the body).
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = body;
        std::memcpy(b.data() + at, bytes.data(), bytes.size());
        return deflate_body(b);
    };
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"tag", patched(4, {'8'})},
        {"game speed NaN", patched(12 + 24, {0x00, 0x00, 0xc0, 0x7f})},
        {"player count 10", patched(12 + 47, {10, 0})},
        {"player count 0", patched(12 + 47, {0, 0})},
        {"current player 7", patched(12 + 45, {7, 0})},
        {"game state 9", patched(12 + 51, {9})},
        {"next object id -1", patched(12 + 29, {0xff, 0xff, 0xff, 0xff})},
        {"player turn 9", patched(12 + 70, {9, 0, 0, 0})},
        {"map width 0", patched(12 + 110, {0, 0, 0, 0})},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"trailing bytes", deflate_body([&] {
             std::vector<uint8_t> b = body;
             b.push_back(0);
             return b;
         }())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sample_World w;
        ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
        start(w);
        EXPECT_EQ(w.load_game_memory(c.file.data(), c.file.size()), 0);
        EXPECT_EQ(w.get_game_state(), 2);
        EXPECT_EQ(w.player_count(), 0);
        EXPECT_FALSE(w.load_error().empty());
    }
    // The untouched body still loads (the fixture is sound).
    Sample_World w;
    ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
    const std::vector<uint8_t> again = deflate_body(body);
    EXPECT_EQ(w.load_game_memory(again.data(), again.size()), 1) << w.load_error();
}

TEST_F(SavedGame, TheAutomaticSaveNameCountsPastFilesThatExist) {
    world.local_date = [](int* month, int* day, int* year) { *month = 4, *day = 30, *year = 102; };
    for (const char* n : {"Auto-save  4-30-102 1.ga1", "Auto-save  4-30-102 2.ga1"})
        fs::remove(folder() + n);
    world.autosave_number = 0;
    world.choose_autosave_name();
    EXPECT_EQ(world.autosave_name, "Auto-save  4-30-102 1.ga1");
    EXPECT_EQ(world.autosave(), 1);
    world.autosave_number = 0;
    world.choose_autosave_name();
    EXPECT_EQ(world.autosave_name, "Auto-save  4-30-102 2.ga1");
}

} // namespace
