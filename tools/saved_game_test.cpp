// Saved games of the sample data's world: the file frame of each save type, names that are refused,
// the generator moved alike by every save, siblings deleted, damaged files refused into a cleared
// world, and save, load, save giving the same bytes.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Game/units/morak_civilization.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"
#include "Platform/testing/test_files.h"
#include "Platform/testing/test_record.h"
#include "tools/tools_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace saved_game_tests {

namespace {

using tools_test::sample_data;
using tools_test::inflate_raw;
using tools_test::deflate_body;

namespace fs = std::filesystem;

std::string folder() {
    const fs::path dir = fs::current_path() / "saved-game-test";
    fs::create_directories(dir);
    return dir.string() + "/";
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t fixed_clock() {
    return 123456;
}

// The engine's saved body alone, whose layout these tests patch (the game's block around it is
// tested with the game's world).
struct Sample_World : MORAK_World {
    Sample_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
        clock = fixed_clock;
        saved_games_folder = folder();
        multiplayer_saves_folder = folder();
    }
    float saved_sub_version() const override { return VOK_Game_World::saved_sub_version(); }
    void save_game_body(int stream, int multiplayer) override { VOK_Game_World::save_game_body(stream, multiplayer); }
    int load_game_body(int stream, int multiplayer) override {
        return VOK_Game_World::load_game_body(stream, multiplayer);
    }
};

// A saved body loaded into a fresh world of the sample data, as a player's load would take it.
bool load_body(Sample_World& w, const std::vector<uint8_t>& body) {
    EXPECT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
    const std::vector<uint8_t> bytes = deflate_body(body);
    const int ok = w.load_game_memory(bytes.data(), bytes.size());
    w.forced_step = 1;
    return ok == 1;
}

struct Damaged_Body {
    const char* what;
    std::vector<uint8_t> body;
};

// Each damaged body is refused whole: the world is left cleared, with a reason.
void expect_each_refused(const std::vector<Damaged_Body>& cases) {
    for (const Damaged_Body& c : cases) {
        SCOPED_TRACE(c.what);
        Sample_World w;
        EXPECT_FALSE(load_body(w, c.body));
        EXPECT_EQ(w.get_game_state(), 2);
        EXPECT_FALSE(w.load_error().empty());
    }
}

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
                new VOK_Moving_Object(p->get_master_type(83), p, 5.5f + 6.0f * float(k), 5.5f * float(i),
                                      0.0f, 1);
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
        const std::vector<uint8_t> file = test_file_bytes(folder() + c.name);
        ASSERT_GT(file.size(), c.prefix);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(c.prefix)),
                  std::vector<uint8_t>(c.prefix, 0));
        const std::vector<uint8_t> body = inflate_raw(file, c.prefix);
        ASSERT_GE(body.size(), 12u);
        EXPECT_EQ(std::memcmp(body.data(), "VER 9.4\0", 8), 0);
        float sub = 0.0f;
        std::memcpy(&sub, body.data() + 8, 4);
        EXPECT_EQ(sub, VOK_Game_World::saved_game_sub_version);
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

// The ally, area, shield and detection masks each step derives are not saved: a loaded game derives
// them from its players and objects, so they are the unbroken game's right after the load and after
// the next step of both.
TEST_F(SavedGame, ALoadedGameDerivesTheCoverageMasksOfTheUnbrokenGame) {
    // Player 1: a barracks of power radius 4; player 2: one of radius 2 and a shield of radius 3.
    VOK_Player* p1 = world.get_player(1);
    VOK_Player* p2 = world.get_player(2);
    ASSERT_TRUE(p1->get_master_type(12) && p2->get_master_type(335));
    p1->set_attribute(18, 4.0f);
    p2->set_attribute(18, 2.0f);
    p2->set_attribute(24, 3.0f);
    {
        VOK_Sim_Scope scope(world.sim_context());
        for (auto [p, type, x, y] : {std::tuple{p1, 12, 20.5f, 20.5f}, std::tuple{p2, 12, 22.5f, 22.5f},
                                     std::tuple{p2, 335, 30.5f, 20.5f}}) {
            auto* b = new MORAK_Building_Object(p->get_master_type(type), p, x, y, 0.0f, 0, 1);
            b->state = 2;
        }
    }
    p1->set_diplomacy_stance(2, 0);
    auto masks = [](VOK_Game_World& w) {
        std::vector<int> m;
        for (const VOK_Tile& t : w.map->tiles)
            m.push_back(t.area_mask | t.shield_mask << 8 | t.detection_mask << 16);
        for (int i = 1; i < w.player_count(); ++i)
            m.push_back(w.get_player(i)->ally_mask);
        return m;
    };
    world.update();
    const std::vector<int> stepped = masks(world);
    // Both players' areas, their overlap and the shield are marked.
    EXPECT_EQ(world.map->tile_at(21, 21)->area_mask, 3);
    EXPECT_EQ(world.map->tile_at(30, 20)->shield_mask, 2);
    EXPECT_EQ(world.get_player(2)->ally_mask, 3);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(world.save_game_memory(&saved));
    Sample_World loaded;
    ASSERT_TRUE(loaded.load_data_file(sample_data().c_str(), nullptr, nullptr));
    ASSERT_EQ(loaded.load_game_memory(saved.data(), saved.size()), 1) << loaded.load_error();
    loaded.forced_step = 1;
    EXPECT_EQ(masks(loaded), stepped);
    world.update();
    loaded.update();
    EXPECT_EQ(masks(loaded), masks(world));
    EXPECT_EQ(masks(world), stepped);
}

// The pause mark (the next update stands still) is the saving game's own: a paused game saves without it, and an
// older file saved with it set loads without it, so the loaded world's first update moves time on.
TEST_F(SavedGame, APausedGameLoadsRunning) {
    world.set_game_speed(1.0f);
    std::vector<uint8_t> one, two;
    ASSERT_TRUE(world.save_game_memory(&one));
    world.set_game_speed(2.0f);
    world.pause_flag = 1;
    ASSERT_TRUE(world.save_game_memory(&two));
    EXPECT_EQ(world.pause_flag, 1); // the running game keeps its mark
    // The game speed is the first field the two bodies differ in; the pause mark follows it.
    const std::vector<uint8_t> a = inflate_raw(one, 0), b = inflate_raw(two, 0);
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    ASSERT_LT(at + 4, b.size());
    float read = 0.0f;
    for (size_t back = 0; back < 4 && back <= at; ++back) {
        std::memcpy(&read, b.data() + at - back, 4);
        if (read == 2.0f) {
            at -= back;
            break;
        }
    }
    ASSERT_EQ(read, 2.0f);
    EXPECT_EQ(b[at + 4], 0); // saved without the mark
    std::vector<uint8_t> older = b;
    older[at + 4] = 1; // as an older build wrote a paused game
    for (const std::vector<uint8_t>& body : {b, older}) {
        Sample_World loaded;
        ASSERT_TRUE(load_body(loaded, body)) << loaded.load_error();
        EXPECT_EQ(loaded.pause_flag, 0);
    }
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
    EXPECT_EQ(test_file_bytes(folder() + "keep.ga1"), std::vector<uint8_t>{9});
}

// The path flag puts a save of any type at the drive root (the user's state folder), replacing its
// older sibling there; names that are not bare are refused as without it.
TEST_F(SavedGame, ThePathFlagSavesAnyTypeAtTheDriveRoot) {
    const std::string sibling = plat_path_contained("C:\\", "root.gam");
    ASSERT_FALSE(sibling.empty());
    write_file(sibling, {1, 2, 3});
    const struct {
        int type;
        const char* name;
        size_t prefix;
    } cases[] = {{0, "root.ga1", 0}, {2, "root.ms1", 3656}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        fs::remove(folder() + c.name);
        EXPECT_EQ(world.save_game(c.name, c.type, 1), 1);
        const std::string at = plat_path_contained("C:\\", c.name);
        const std::vector<uint8_t> file = test_file_bytes(at);
        ASSERT_GT(file.size(), c.prefix);
        const std::vector<uint8_t> body = inflate_raw(file, c.prefix);
        ASSERT_GE(body.size(), 8u);
        EXPECT_EQ(std::memcmp(body.data(), "VER 9.4\0", 8), 0);
        EXPECT_FALSE(fs::exists(folder() + c.name));
        fs::remove(at);
    }
    EXPECT_FALSE(fs::exists(sibling));
    // Refused saves still move the generator, to where a written save leaves it, wherever it stood
    // between the steps: every machine's goes on alike whether or not its file could be made.
    const uint32_t written = world.sim_context().random_state;
    for (const char* refused : {"../root.ga1", static_cast<const char*>(nullptr)}) {
        world.sim_context().random_state = 12345;
        EXPECT_EQ(world.save_game(refused, 0, 1), 0);
        EXPECT_EQ(world.sim_context().random_state, written);
    }
    EXPECT_NE(written, 12345u);
    EXPECT_FALSE(
        fs::exists(fs::path(plat_path_contained("C:\\", "x")).parent_path().parent_path() / "root.ga1"));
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

// The game's own units and buildings come back as their classes with the building's fields; a
// building record with a bad flag or link is refused.
TEST_F(SavedGame, TheGamesUnitsAndBuildingsLoadAsTheirOwnClasses) {
    VOK_Player* p = world.get_player(2);
    VOK_Master_Static_Object *unit_type = nullptr, *building_type = nullptr;
    for (const auto& t : p->master_types) {
        if (t && t->type_code == 70 && !unit_type) unit_type = t.get();
        if (t && t->type_code == 80 && !building_type) building_type = t.get();
    }
    ASSERT_TRUE(unit_type && building_type);
    MORAK_Combat_Object* unit = nullptr;
    MORAK_Building_Object* building = nullptr;
    int32_t nested_ids[2] = {-1, -1};
    {
        // A unit's set-up draws (its unit AI): it is made in the world's context.
        VOK_Sim_Scope scope(world.sim_context());
        unit = new MORAK_Combat_Object(unit_type, p, 30.5f, 30.5f, 0.0f, 1);
        building = new MORAK_Building_Object(building_type, p, 25.5f, 33.5f, 0.0f, 0x5a5a1234, 1);
        // Nested units: a rider in a carrier, the carrier in the building. A load re-enters them,
        // which must neither count the saved loads twice nor add a second contents sprite.
        auto* carrier = new MORAK_Combat_Object(unit_type, p, 26.5f, 30.5f, 0.0f, 1);
        auto* rider = new MORAK_Combat_Object(unit_type, p, 27.5f, 30.5f, 0.0f, 1);
        rider->enter(carrier, 1);
        carrier->enter(building, 1);
        ASSERT_EQ(building->contents_load, 1);
        nested_ids[0] = carrier->id;
        nested_ids[1] = rider->id;
    }
    building->set_locked(1);
    building->counting = 1;
    building->proxy_id = unit->id;
    for (int s = 0; s < 5; ++s)
        world.update();
    std::vector<uint8_t> first;
    ASSERT_TRUE(world.save_game_memory(&first));

    Sample_World loaded;
    ASSERT_TRUE(loaded.load_data_file(sample_data().c_str(), nullptr, nullptr));
    ASSERT_EQ(loaded.load_game_memory(first.data(), first.size()), 1) << loaded.load_error();
    auto* u = dynamic_cast<MORAK_Combat_Object*>(loaded.get_object(unit->id));
    auto* b = dynamic_cast<MORAK_Building_Object*>(loaded.get_object(building->id));
    ASSERT_TRUE(u && b);
    EXPECT_EQ(dynamic_cast<MORAK_Building_Object*>(u), nullptr);
    EXPECT_EQ(u->type_code, 70);
    EXPECT_EQ(b->type_code, 80);
    EXPECT_EQ(b->build_plan_id, 0x5a5a1234);
    EXPECT_EQ(b->gate_locked, 1);
    // Files before the building's own record keep no construction: the building loads finished.
    EXPECT_EQ(b->build_progress, b->construction_time());
    EXPECT_EQ(b->is_placeholder(), 1);
    EXPECT_EQ(b->get_proxy_object(), u);
    EXPECT_EQ(b->get_linked_object_id(0), -1);
    auto* c = dynamic_cast<MORAK_Combat_Object*>(loaded.get_object(nested_ids[0]));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->get_container(), b);
    EXPECT_EQ(c->contents_load, 0);
    EXPECT_EQ(b->contents_load, 1);
    EXPECT_EQ(b->get_contents_count(), 2);
    ASSERT_TRUE(loaded.get_object(nested_ids[1]));
    EXPECT_EQ(loaded.get_object(nested_ids[1])->get_container(), c);
    std::vector<uint8_t> again, second;
    ASSERT_TRUE(world.save_game_memory(&again));
    ASSERT_TRUE(loaded.save_game_memory(&second));
    EXPECT_EQ(again, second);

    // The building's block starts with its value: the lock follows, then the counting flag, the proxy
    // and the links.
    const std::vector<uint8_t> body = inflate_raw(first, 0);
    const uint8_t mark[4] = {0x34, 0x12, 0x5a, 0x5a};
    const auto at = std::search(body.begin(), body.end(), mark, mark + 4);
    ASSERT_NE(at, body.end());
    const size_t value_at = static_cast<size_t>(at - body.begin());
    const struct {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"lock 2", 4, {2}},
        {"counting flag 7", 5, {7}},
        {"proxy -2", 6, {0xfe, 0xff, 0xff, 0xff}},
        {"link past 2^20", 10 + 4 * 3, {0x01, 0x00, 0x10, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = body;
        std::memcpy(bad.data() + value_at + c.offset, c.bytes.data(), c.bytes.size());
        const std::vector<uint8_t> file = deflate_body(bad);
        Sample_World w;
        ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
        EXPECT_EQ(w.load_game_memory(file.data(), file.size()), 0);
        EXPECT_EQ(w.player_count(), 0);
    }
    // An engine world has no class for the game's codes and refuses the file.
    struct Engine_World : Sample_World {
        VOK_Static_Object* load_object(int type_code, VOK_Data_In& in) override {
            return VOK_Game_World::load_object(type_code, in);
        }
    } engine;
    ASSERT_TRUE(engine.load_data_file(sample_data().c_str(), nullptr, nullptr));
    EXPECT_EQ(engine.load_game_memory(first.data(), first.size()), 0);
}

// A unit that walks its move orders each update, as world-run's do; it loads as one again.
struct Walker : VOK_Moving_Object {
    using VOK_Moving_Object::VOK_Moving_Object;
    int update() override {
        const int r = VOK_Moving_Object::update();
        const VOK_Move_Node* n = get_move_chain();
        if (n && (n->path || n->path_id != -1) && intelligentMovementUpdate() != 0) stop_and_clear_moves();
        return r;
    }
};

struct Walking_World : Sample_World {
    VOK_Static_Object* load_object(int type_code, VOK_Data_In& in) override {
        if (type_code != 30) return Sample_World::load_object(type_code, in);
        auto* u = new Walker(this);
        if (u->load(in, this) && u->enter_lists()) return u;
        u->owner = nullptr; // in no list yet
        delete u;
        return nullptr;
    }
    // The walkers by id.
    std::map<int32_t, Walker*> walkers() const {
        std::map<int32_t, Walker*> m;
        for (int pn = 1; pn < player_count(); ++pn)
            for (VOK_Static_Object* o : get_player(pn)->objects->entries)
                if (auto* u = dynamic_cast<Walker*>(o)) m[u->id] = u;
        return m;
    }
    // Every walker heads for a point of the step's own choosing, crossing tile corners on the way.
    void order_all(int step) {
        for (auto& [id, u] : walkers())
            u->order_move(nullptr, 0.5f + float((id * 7 + step * 3) % 38),
                          0.5f + float((id * 11 + step) % 38), 0.0f);
    }
    uint32_t cells() const { return map->obstruction_grid->get_cell_checksum(); }
    uint32_t outlines() const { return map->obstruction_grid->get_shape_checksum(); }
};

// What a running world keeps between its searches and a loaded one must be given back: the ground
// grid's blocked tiles (its kind-1 units block each tile they are added on and unblock none), the
// next path id, the move nodes' serial and the particles' places on the wheel.
// Steps a world and the world loaded from its save side by side from step `from` to `to`, new orders
// every 40 steps; both must keep their walkers in the same places and facings and save the same
// bytes, which it answers (inflated).
std::vector<uint8_t> play_on_alike(Walking_World& world, Walking_World& loaded, int from, int to) {
    for (int step = from; step < to; ++step) {
        if (step % 40 == 0) {
            world.order_all(step);
            loaded.order_all(step);
        }
        world.update();
        loaded.update();
    }
    const auto a = world.walkers(), b = loaded.walkers();
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [id, u] : a) {
        SCOPED_TRACE(id);
        if (!b.count(id)) {
            ADD_FAILURE() << "walker missing after the load";
            continue;
        }
        EXPECT_EQ(u->x, b.at(id)->x);
        EXPECT_EQ(u->y, b.at(id)->y);
        EXPECT_EQ(u->get_angle(), b.at(id)->get_angle());
    }
    std::vector<uint8_t> again, second;
    EXPECT_TRUE(world.save_game_memory(&again));
    EXPECT_TRUE(loaded.save_game_memory(&second));
    const std::vector<uint8_t> saved = inflate_raw(second, 0);
    EXPECT_EQ(inflate_raw(again, 0), saved);
    return saved;
}

class Running_State : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.load_data_file(sample_data().c_str(), nullptr, nullptr));
        ASSERT_TRUE(world.new_blank_map_game(3, 40, 40, 77, world.civilization_count() > 1 ? 1 : 0));
        world.forced_step = 1;
        for (int i = 1; i <= 3; ++i)
            for (int k = 0; k < 4; ++k) {
                VOK_Master_Static_Object* t = world.get_player(i)->get_master_type(83);
                ASSERT_TRUE(t);
                t->obstruction_kind = 1; // walkers that block tiles and have no outline
                new Walker(t, world.get_player(i), 5.5f + 6.0f * float(k), 5.5f * float(i), 0.0f, 1);
            }
        for (int step = 0; step < 120; ++step) {
            if (step % 40 == 0) world.order_all(step);
            world.update();
        }
        ASSERT_TRUE(world.save_game_memory(&file));
        body = inflate_raw(file, 0);
        // The block that ends the engine body, as the world writes it.
        Byte_Writer w;
        VOK_Memory_Out out(w);
        out.i32(world.next_path_id);
        out.i32(world.path_ring()->next_serial);
        world.map->obstruction_grid->save_tile_blocks(out);
        world.particles->save_wheel(out);
        out.i32(world.group_command_serial);
        out.i32(0); // no unit AIs
        for (int i = 0; i < VOK_Game_World::pool_count; ++i)
            out.i32(0); // no pooled objects
        running = w.take();
    }
    bool load(Walking_World& w, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
        const int ok = w.load_game_memory(bytes.data(), bytes.size());
        w.forced_step = 1;
        // The walkers block tiles in the loaded world too (their tiles came back with the save).
        for (int i = 1; ok == 1 && i < w.player_count(); ++i)
            if (VOK_Master_Static_Object* t = w.get_player(i)->get_master_type(83)) t->obstruction_kind = 1;
        return ok == 1;
    }
    Walking_World world;
    std::vector<uint8_t> file, body, running;
};

TEST_F(Running_State, ALoadedGameGoesOnAsTheWorldThatSavedIt) {
    ASSERT_GE(body.size(), running.size());
    EXPECT_TRUE(std::equal(running.begin(), running.end(), body.end() - static_cast<long>(running.size())));
    float sub = 0.0f;
    std::memcpy(&sub, body.data() + 8, 4);
    EXPECT_EQ(sub, VOK_Game_World::saved_game_sub_version);

    Walking_World loaded;
    ASSERT_TRUE(load(loaded, file)) << loaded.load_error();
    EXPECT_EQ(loaded.cells(), world.cells());
    EXPECT_EQ(loaded.next_path_id, world.next_path_id);
    EXPECT_EQ(loaded.path_ring()->next_serial, world.path_ring()->next_serial);
    EXPECT_EQ(loaded.walkers().size(), 12u);
    // New orders after the load: both worlds search, walk and save alike.
    const std::vector<uint8_t> later = play_on_alike(world, loaded, 120, 320);
    test_record("loaded-world-saved-later", later);
}

TEST_F(Running_State, AnOlderFileLoadsWithoutIt) {
    // Sub-version 1.1: the body without its last block.
    std::vector<uint8_t> old(body.begin(), body.end() - static_cast<long>(running.size()));
    const float sub = 1.1f;
    std::memcpy(old.data() + 8, &sub, 4);
    Walking_World loaded;
    const std::vector<uint8_t> bytes = deflate_body(old);
    ASSERT_TRUE(load(loaded, bytes)) << loaded.load_error();
    EXPECT_EQ(loaded.loaded_sub_version, 1.1f);
    // Only the tiles under the units' present places are blocked, not those they crossed before.
    EXPECT_NE(loaded.cells(), world.cells());
    int32_t highest = 0;
    for (int32_t id = 1; id < world.next_path_id; ++id)
        if (loaded.find_path(id)) highest = id;
    EXPECT_EQ(loaded.next_path_id, highest + 1);
    int32_t serial = -1;
    for (const auto& [id, u] : loaded.walkers())
        for (const VOK_Move_Node* n = u->get_move_chain(); n; n = n->next)
            serial = std::max(serial, n->serial);
    EXPECT_EQ(loaded.path_ring()->next_serial, serial + 1);
    // The same 1.1 file loads alike whatever the loading world numbered before.
    Walking_World used;
    ASSERT_TRUE(load(used, file));
    for (int step = 0; step < 50; ++step)
        used.update();
    ASSERT_TRUE(used.load_game_memory(bytes.data(), bytes.size()));
    EXPECT_EQ(used.path_ring()->next_serial, loaded.path_ring()->next_serial);
    EXPECT_EQ(used.next_path_id, loaded.next_path_id);
}

TEST_F(Running_State, ADamagedBlockIsRefused) {
    const size_t at = body.size() - running.size();
    auto patched = [&](size_t offset, int32_t v) {
        std::vector<uint8_t> b = body;
        std::memcpy(b.data() + at + offset, &v, 4);
        return deflate_body(b);
    };
    const int32_t highest_path = [&] {
        int32_t h = 0;
        for (int32_t id = 1; id < world.next_path_id; ++id)
            if (world.find_path(id)) h = id;
        return h;
    }();
    ASSERT_GT(highest_path, 0);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"a next path id a path holds", patched(0, highest_path)},
        {"a next path id below 1", patched(0, -5)},
        {"a serial below 0", patched(4, -1)},
        {"blocked tiles of another map", patched(8, 41)},
        {"the block missing",
         deflate_body(std::vector<uint8_t>(body.begin(), body.begin() + static_cast<long>(at)))},
        {"the block cut short", deflate_body(std::vector<uint8_t>(body.begin(), body.end() - 4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Walking_World w;
        EXPECT_FALSE(load(w, c.file));
        EXPECT_EQ(w.get_game_state(), 2);
        EXPECT_FALSE(w.load_error().empty());
    }
    Walking_World w;
    for (const int32_t next : {world.next_path_id + 5, INT32_MAX}) { // a gap is no damage
        EXPECT_TRUE(load(w, patched(0, next))) << w.load_error();
        EXPECT_EQ(w.next_path_id, next);
    }
}

// The sample data's workers made outline units of the kind in every civilization (a saved game keeps
// the types' compact forms over the data file's, so the loading world is given the kind as well).
void give_workers_outlines(Walking_World& w, uint8_t kind) {
    for (int c = 0; c < w.civilization_count(); ++c)
        if (VOK_Master_Static_Object* t = w.get_civilization(c)->get_master_type(83))
            t->obstruction_kind = kind;
}

// Units with outlines (tiles and outline, outline alone, circle) saved while they crowd past each
// other: the loaded world steps, searches and saves on as the world that saved it. The grid rebuilt
// from the loaded objects lists every cell's outlines as the running one does, though it entered
// them in another order than the running world's moves did.
TEST(OutlineUnits, SavedMidMoveTheyGoOnAsTheWorldThatSavedThem) {
    for (const uint8_t kind : {2, 3, 5}) {
        SCOPED_TRACE(int(kind));
        Walking_World world;
        ASSERT_TRUE(world.load_data_file(sample_data().c_str(), nullptr, nullptr));
        give_workers_outlines(world, kind);
        ASSERT_TRUE(world.new_blank_map_game(3, 40, 40, 77, world.civilization_count() > 1 ? 1 : 0));
        world.forced_step = 1;
        for (int i = 1; i <= 3; ++i) {
            VOK_Master_Static_Object* t = world.get_player(i)->get_master_type(83);
            ASSERT_TRUE(t);
            ASSERT_EQ(t->obstruction_kind, kind);
            for (int k = 0; k < 6; ++k)
                new Walker(t, world.get_player(i), 8.5f + 1.5f * float(k), 8.5f + 1.5f * float(i), 0.0f, 1);
        }
        const auto walkers = world.walkers();
        ASSERT_EQ(walkers.size(), 18u);
        for (const auto& [id, u] : walkers) {
            ASSERT_TRUE(u->get_outline());
            EXPECT_EQ(u->get_outline()->kind, kind);
        }
        for (int step = 0; step < 117; ++step) {
            if (step % 40 == 0) world.order_all(step);
            world.update();
        }
        int moving = 0;
        for (const auto& [id, u] : world.walkers())
            moving += u->speed > 0.0f;
        EXPECT_GT(moving, 0);
        std::vector<uint8_t> file;
        ASSERT_TRUE(world.save_game_memory(&file));

        Walking_World loaded;
        ASSERT_TRUE(loaded.load_data_file(sample_data().c_str(), nullptr, nullptr));
        give_workers_outlines(loaded, kind);
        ASSERT_EQ(loaded.load_game_memory(file.data(), file.size()), 1) << loaded.load_error();
        loaded.forced_step = 1;
        EXPECT_EQ(loaded.cells(), world.cells());
        EXPECT_EQ(loaded.outlines(), world.outlines());
        play_on_alike(world, loaded, 117, 300);
        EXPECT_EQ(loaded.outlines(), world.outlines());
    }
}

// Fighting units with unit AIs in the middle of their orders: a saved game carries each unit AI
// whole, and the loaded world fights on as the one that saved it.
class Unit_AI_Saves : public SavedGame {
  protected:
    void SetUp() override {
        SavedGame::SetUp();
        // Making the units and their unit AIs and ordering them acts for the world: its draws.
        VOK_Sim_Scope for_world(world.sim_context());
        for (int i = 1; i <= 3; ++i) {
            VOK_Player* p = world.get_player(i);
            ASSERT_TRUE(p->get_master_type(44));
            for (int k = 0; k < 3; ++k) {
                auto* u = new VOK_Combat_Object(p->get_master_type(44), p, 8.5f + 9.0f * float(i),
                                                8.5f + 4.0f * float(k), 0.0f, 1);
                u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
                u->get_unit_ai()->set_stance(0);
                units.push_back(u);
            }
        }
        // Orders under way, one queued behind, a path, pursuers and an object given up on.
        for (size_t k = 0; k < units.size(); ++k) {
            UnitAIModule* ai = units[k]->get_unit_ai();
            ai->order(units[k]->id, 710, -1, -1, 20.5f, 30.5f - float(k), 0.0f, 1.0f, 1, 0, -1);
            ai->queue_order(units[k]->id, 710, -1, -1, 4.5f, 4.5f, 0.0f, 0.0f, 0, -1);
            ai->add_pursuer(units[(k + 3) % units.size()]->id);
            ai->ignore_for(units[(k + 1) % units.size()]->id, world.world_time + 5000);
        }
        auto path = std::make_unique<VOK_Waypoint_List>(-1);
        path->add_point({6.5f, 0.0f, 6.5f});
        path->add_point({12.5f, 0.0f, 6.5f});
        units[0]->get_unit_ai()->set_path(std::move(path), 1);
        for (int s = 0; s < 15; ++s)
            world.update();
    }
    // The unit AI block the world writes after its running state, and the pooled ids after it.
    std::vector<uint8_t> unit_ai_block(Sample_World& w) const {
        Byte_Writer bw;
        VOK_Memory_Out out(bw);
        out.i32(w.group_command_serial);
        out.i32(static_cast<int32_t>(units.size()));
        for (const VOK_Combat_Object* u : units) {
            out.i32(u->id);
            u->get_unit_ai()->save(out);
        }
        for (int i = 0; i < VOK_Game_World::pool_count; ++i) {
            EXPECT_EQ(w.recycle_lists[i].count(), 0);
            out.i32(0);
        }
        return bw.take();
    }
    static bool load(Sample_World& w, const std::vector<uint8_t>& body) { return load_body(w, body); }
    std::vector<VOK_Combat_Object*> units; // by id
};

TEST_F(Unit_AI_Saves, EachUnitAIIsKeptAndTheLoadedWorldFightsOnAlike) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(world.save_game_memory(&file));
    const std::vector<uint8_t> body = inflate_raw(file, 0), block = unit_ai_block(world);
    ASSERT_GE(body.size(), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), body.end() - static_cast<long>(block.size())));
    const uint32_t generator = VOK_Random::get_state();

    Sample_World loaded;
    ASSERT_TRUE(load(loaded, body)) << loaded.load_error();
    // Making the loaded unit AIs took back their construction draws.
    EXPECT_EQ(VOK_Random::get_state(), generator);
    for (const VOK_Combat_Object* u : units) {
        SCOPED_TRACE(u->id);
        const VOK_Static_Object* v = loaded.get_object(u->id);
        ASSERT_TRUE(v && v->get_unit_ai());
        EXPECT_EQ(v->get_unit_ai()->get_unit(), v);
        Byte_Writer a, b;
        VOK_Memory_Out oa(a), ob(b);
        u->get_unit_ai()->save(oa);
        v->get_unit_ai()->save(ob);
        EXPECT_EQ(a.take(), b.take());
    }
    ASSERT_TRUE(loaded.get_object(units[0]->id)->get_unit_ai()->get_path());
    for (int s = 0; s < 150; ++s) {
        world.update();
        loaded.update();
        ASSERT_EQ(world.random_seed, loaded.random_seed) << "step " << s;
    }
    std::vector<uint8_t> again, second;
    ASSERT_TRUE(world.save_game_memory(&again));
    ASSERT_TRUE(loaded.save_game_memory(&second));
    EXPECT_EQ(inflate_raw(again, 0), inflate_raw(second, 0));
}

TEST_F(Unit_AI_Saves, AnOlderFileLoadsWithoutUnitAIs) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(world.save_game_memory(&file));
    std::vector<uint8_t> body = inflate_raw(file, 0);
    body.resize(body.size() - unit_ai_block(world).size());
    const float sub = 1.2f;
    std::memcpy(body.data() + 8, &sub, 4);
    Sample_World loaded;
    ASSERT_TRUE(load(loaded, body)) << loaded.load_error();
    for (const VOK_Combat_Object* u : units) {
        ASSERT_TRUE(loaded.get_object(u->id));
        EXPECT_FALSE(loaded.get_object(u->id)->get_unit_ai());
    }
}

TEST_F(Unit_AI_Saves, ADamagedBlockIsRefused) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(world.save_game_memory(&file));
    const std::vector<uint8_t> body = inflate_raw(file, 0);
    const size_t at = body.size() - unit_ai_block(world).size();
    Byte_Writer first;
    VOK_Memory_Out first_out(first);
    units[0]->get_unit_ai()->save(first_out);
    const size_t record = first.size();
    auto patched = [&](size_t offset, int32_t v) {
        std::vector<uint8_t> b = body;
        std::memcpy(b.data() + at + offset, &v, 4);
        return b;
    };
    float nan = std::numeric_limits<float>::quiet_NaN();
    int32_t nan_bits;
    std::memcpy(&nan_bits, &nan, 4);
    expect_each_refused({
        {"a group order serial below 0", patched(0, -1)},
        {"a count below 0", patched(4, -1)},
        {"a count beyond the bytes left", patched(4, static_cast<int32_t>(units.size()) + 1)},
        {"the largest count", patched(4, INT32_MAX)},
        {"an id no object has", patched(8, 99999)},
        {"an id named twice", patched(8 + 4 + record, units[0]->id)},
        {"the id -1", patched(8, -1)},
        {"a target point that is not a number", patched(8 + 4 + 24, nan_bits)},
        {"an idle base below 2", patched(8 + 4 + 64, 1)},
        {"the block cut short", std::vector<uint8_t>(body.begin(), body.end() - 1)},
    });
}

// Ended temporary objects wait in the world's pools with their ids: a loaded world gives those ids
// to the new temporary objects it makes, in the order the saving world reuses them.
TEST_F(SavedGame, PooledIdsGoToTheLoadedWorldsNewTemporaryObjects) {
    auto make = [](Sample_World& w, float x) {
        VOK_Sim_Scope scope(&w.sim_context()); // each world draws from its own generator
        VOK_Player* p = w.get_player(1);
        VOK_Master_Static_Object* t = p->get_master_type(83);
        t->is_temporary = 1;
        return vok_make_moving_object(t, p, x, 20.5f, 0.0f);
    };
    VOK_Static_Object* made[3] = {make(world, 10.5f), make(world, 12.5f), make(world, 14.5f)};
    const int32_t kept = made[2]->id;
    made[0]->remove_from_game();
    made[1]->remove_from_game();
    ASSERT_EQ(world.pooled_count(30), 2);
    std::vector<uint8_t> file;
    ASSERT_TRUE(world.save_game_memory(&file));
    const std::vector<uint8_t> body = inflate_raw(file, 0);
    const auto load = load_body;
    Sample_World loaded;
    ASSERT_TRUE(load(loaded, body)) << loaded.load_error();
    EXPECT_EQ(loaded.pooled_count(30), 2);
    // Loaded and saved again at once: the same block.
    Sample_World resaved;
    ASSERT_TRUE(load(resaved, body)) << resaved.load_error();
    std::vector<uint8_t> again;
    ASSERT_TRUE(resaved.save_game_memory(&again));
    const std::vector<uint8_t> second = inflate_raw(again, 0);
    ASSERT_EQ(second.size(), body.size());
    EXPECT_TRUE(std::equal(body.end() - 64, body.end(), second.end() - 64));
    // Four new objects in each world: the two pooled ids last in first, then fresh ones alike.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const int32_t a = make(world, 16.5f + float(k))->id, b = make(loaded, 16.5f + float(k))->id;
        EXPECT_EQ(a, b);
        if (k < 2) {
            EXPECT_EQ(a, made[1 - k]->id);
        }
    }
    EXPECT_EQ(loaded.pooled_count(30), 0);
    std::vector<uint8_t> x, y;
    ASSERT_TRUE(world.save_game_memory(&x));
    ASSERT_TRUE(loaded.save_game_memory(&y));
    EXPECT_EQ(inflate_raw(x, 0), inflate_raw(y, 0));
    // The block: seven counts, pool 3 (type code 30) holding the two ids.
    const size_t at = body.size() - 4 * (7 + 2);
    int32_t first = 0;
    std::memcpy(&first, body.data() + at + 16, 4);
    ASSERT_EQ(first, made[1]->id);
    auto patched = [&](size_t offset, int32_t v) {
        std::vector<uint8_t> b = body;
        std::memcpy(b.data() + at + offset, &v, 4);
        return b;
    };
    expect_each_refused({
        {"a count below 0", patched(0, -1)},
        {"a count beyond the bytes left", patched(12, 3)},
        {"the id -1", patched(16, -1)},
        {"a positive id", patched(16, 5)},
        {"an id a live object holds", patched(16, kept)},
        {"an id not handed out yet", patched(16, world.next_temp_id)},
        {"an id pooled twice", patched(20, made[1]->id)},
        {"the block cut short", std::vector<uint8_t>(body.begin(), body.end() - 1)},
    });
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

} // namespace saved_game_tests

namespace saved_game_tests {
namespace {

// The engine body with the tile orders that end it from sub-version 2.2.
struct Tile_Order_World : Sample_World {
    float saved_sub_version() const override { return VOK_Game_World::tile_order_sub_version; }
};

std::vector<int32_t> tile_ids(const VOK_Game_World& w, int x, int y) {
    std::vector<int32_t> ids;
    const VOK_Tile* t = w.map->tile_at(x, y);
    for (int k = 0; t && k < t->object_count; ++k)
        ids.push_back(t->objects[k]->id);
    return ids;
}

bool load_tile_body(Tile_Order_World& w, const std::vector<uint8_t>& body) {
    EXPECT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
    const std::vector<uint8_t> bytes = deflate_body(body);
    return w.load_game_memory(bytes.data(), bytes.size()) == 1;
}

// Three units of three players on one tile, the first of them moved off and back: its tile lists
// them last, first and second, while a load that places the objects player by player would list
// them in the players' order. A blast walks the list and spends a draw on each object it finds.
class Tile_Orders : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.load_data_file(sample_data().c_str(), nullptr, nullptr)) << world.data_file_error();
        ASSERT_TRUE(world.new_blank_map_game(3, 40, 40, 77, world.civilization_count() > 1 ? 1 : 0));
        world.forced_step = 1;
        VOK_Static_Object* made[3];
        for (int i = 1; i <= 3; ++i) {
            VOK_Player* p = world.get_player(i);
            ASSERT_TRUE(p->get_master_type(83));
            made[i - 1] =
                new VOK_Moving_Object(p->get_master_type(83), p, 20.2f + 0.2f * float(i), 20.5f, 0.0f, 1);
        }
        made[0]->set_position(30.5f, 30.5f, 0.0f);
        made[0]->set_position(20.4f, 20.5f, 0.0f);
        saved_order = {made[2]->id, made[1]->id, made[0]->id};
        ASSERT_EQ(tile_ids(world, 20, 20), saved_order);
        std::vector<uint8_t> file;
        ASSERT_TRUE(world.save_game_memory(&file));
        body = inflate_raw(file, 0);
        Byte_Writer w;
        VOK_Memory_Out out(w);
        world.map->save_tile_orders(out);
        block = w.take();
    }
    Tile_Order_World world;
    std::vector<int32_t> saved_order;
    std::vector<uint8_t> body, block;
};

TEST_F(Tile_Orders, ALoadedTileListsItsObjectsInTheSavedOrder) {
    ASSERT_GE(body.size(), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), body.end() - static_cast<long>(block.size())));
    Tile_Order_World loaded;
    ASSERT_TRUE(load_tile_body(loaded, body)) << loaded.load_error();
    EXPECT_EQ(tile_ids(loaded, 20, 20), saved_order);
    std::vector<uint8_t> again;
    ASSERT_TRUE(loaded.save_game_memory(&again));
    const std::vector<uint8_t> second = inflate_raw(again, 0);
    EXPECT_EQ(std::vector<uint8_t>(second.end() - static_cast<long>(block.size()), second.end()), block);

    // A 2.1 file has no block: its tiles list the objects as the load places them.
    std::vector<uint8_t> old(body.begin(), body.end() - static_cast<long>(block.size()));
    const float sub = 2.1f;
    std::memcpy(old.data() + 8, &sub, 4);
    Tile_Order_World older;
    ASSERT_TRUE(load_tile_body(older, old)) << older.load_error();
    std::vector<int32_t> placed = saved_order;
    std::reverse(placed.begin(), placed.end());
    EXPECT_EQ(tile_ids(older, 20, 20), placed);
}

TEST_F(Tile_Orders, ADamagedBlockIsRefusedAndAnOrderOfOtherObjectsIsLeftAlone) {
    const size_t at = body.size() - block.size();
    // The block: count, then per tile its index, its object count and its ids.
    int32_t count = 0, first_index = 0;
    std::memcpy(&count, block.data(), 4);
    std::memcpy(&first_index, block.data() + 4, 4);
    ASSERT_GE(count, 1);
    auto patched = [&](size_t offset, int32_t v) {
        std::vector<uint8_t> b = body;
        std::memcpy(b.data() + at + offset, &v, 4);
        return b;
    };
    const std::vector<uint8_t> twice = [&] {
        // The first tile listed twice: the second copy is out of turn.
        std::vector<uint8_t> b(body.begin(), body.begin() + static_cast<long>(at));
        const int32_t n = count + 1;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&n);
        b.insert(b.end(), p, p + 4);
        b.insert(b.end(), block.begin() + 4, block.end());
        b.insert(b.end(), block.begin() + 4, block.begin() + 4 + 8 + 4 * 3);
        return b;
    }();
    const Damaged_Body cases[] = {
        {"a tile count beyond the file", patched(0, count + 1000)},
        {"a negative tile count", patched(0, -1)},
        {"a tile off the map", patched(4, 40 * 40)},
        {"a negative tile index", patched(4, -1)},
        {"a tile listed out of turn", twice},
        {"one object on a listed tile", patched(8, 1)},
        {"more objects than a tile holds", patched(8, 251)},
        {"the block cut short", std::vector<uint8_t>(body.begin(), body.end() - 4)},
    };
    for (const Damaged_Body& c : cases) {
        SCOPED_TRACE(c.what);
        Tile_Order_World w;
        EXPECT_FALSE(load_tile_body(w, c.body));
        EXPECT_EQ(w.get_game_state(), 2);
        EXPECT_FALSE(w.load_error().empty());
    }
    // An id the tile does not hold, or one named twice: the tile keeps the order the load gave it.
    std::vector<int32_t> placed = saved_order;
    std::reverse(placed.begin(), placed.end());
    const size_t ids_at = 12; // the first listed tile's first id
    ASSERT_EQ(first_index, 20 * 40 + 20);
    for (const int32_t id : {int32_t(9999), saved_order[1]}) {
        Tile_Order_World w;
        ASSERT_TRUE(load_tile_body(w, patched(ids_at, id))) << w.load_error();
        EXPECT_EQ(tile_ids(w, 20, 20), placed);
    }
}

} // namespace
} // namespace saved_game_tests

namespace saved_game_tests {
namespace {

// The engine body with each player's route searches of the tick after it, from sub-version 2.4.
struct Search_Count_World : Sample_World {
    float saved_sub_version() const override { return VOK_Game_World::path_search_count_sub_version; }
};

bool load_search_body(Search_Count_World& w, const std::vector<uint8_t>& body) {
    EXPECT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
    const std::vector<uint8_t> bytes = deflate_body(body);
    return w.load_game_memory(bytes.data(), bytes.size()) == 1;
}

// Saved between the units' searches of one tick and the formations' of the next: the formations may
// only search within what the units left of the player's limit, in the loaded world as well.
class Search_Counts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.load_data_file(sample_data().c_str(), nullptr, nullptr)) << world.data_file_error();
        ASSERT_TRUE(world.new_blank_map_game(3, 40, 40, 77, world.civilization_count() > 1 ? 1 : 0));
        for (int i = 0; i < world.player_count(); ++i)
            world.get_player(i)->path_searches = counts[static_cast<size_t>(i)];
        std::vector<uint8_t> file;
        ASSERT_TRUE(world.save_game_memory(&file));
        body = inflate_raw(file, 0);
    }
    std::vector<int32_t> loaded_counts(const VOK_Game_World& w) const {
        std::vector<int32_t> c;
        for (int i = 0; i < w.player_count(); ++i)
            c.push_back(w.get_player(i)->path_searches);
        return c;
    }
    const std::vector<int32_t> counts{0, 6, 2, 9};
    Search_Count_World world;
    std::vector<uint8_t> body;
};

TEST_F(Search_Counts, ALoadedPlayerKeepsItsSearchesAndAnOlderFileStartsThemAtZero) {
    // The counts end the body, one per player slot.
    ASSERT_GE(body.size(), 16u);
    std::vector<int32_t> tail(4);
    std::memcpy(tail.data(), body.data() + body.size() - 16, 16);
    EXPECT_EQ(tail, counts);
    Search_Count_World loaded;
    ASSERT_TRUE(load_search_body(loaded, body)) << loaded.load_error();
    EXPECT_EQ(loaded_counts(loaded), counts);
    std::vector<uint8_t> again;
    ASSERT_TRUE(loaded.save_game_memory(&again));
    const std::vector<uint8_t> second = inflate_raw(again, 0);
    EXPECT_EQ(std::vector<uint8_t>(second.end() - 16, second.end()),
              std::vector<uint8_t>(body.end() - 16, body.end()));

    // A 2.3 file ends with the tile orders: its players start with no searches counted.
    std::vector<uint8_t> old(body.begin(), body.end() - 16);
    const float sub = 2.3f;
    std::memcpy(old.data() + 8, &sub, 4);
    Search_Count_World older;
    ASSERT_TRUE(load_search_body(older, old)) << older.load_error();
    EXPECT_EQ(loaded_counts(older), std::vector<int32_t>(4, 0));
}

TEST_F(Search_Counts, ADamagedCountIsRefused) {
    std::vector<uint8_t> negative = body;
    const int32_t minus = -1;
    std::memcpy(negative.data() + negative.size() - 8, &minus, 4);
    const Damaged_Body cases[] = {
        {"a count below 0", negative},
        {"the block cut short", std::vector<uint8_t>(body.begin(), body.end() - 2)},
        {"a player's count missing", std::vector<uint8_t>(body.begin(), body.end() - 4)},
    };
    for (const Damaged_Body& c : cases) {
        SCOPED_TRACE(c.what);
        Search_Count_World w;
        EXPECT_FALSE(load_search_body(w, c.body));
        EXPECT_EQ(w.get_game_state(), 2);
        EXPECT_FALSE(w.load_error().empty());
    }
}

} // namespace
} // namespace saved_game_tests
