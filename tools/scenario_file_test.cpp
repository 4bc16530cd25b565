// Scenario files and campaigns of the sample data's world: a scenario written and read back into a
// new game, the versions and object record layouts the readers take, the slots a smaller game takes,
// names refused, and campaigns made, read and opened on their scenarios.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_services_test_support.h"
#include "Engine/world/world_settings.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"
#include "Platform/testing/test_files.h"
#include "tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace scenario_file_tests {

namespace {

using tools_test::sample_data;

namespace fs = std::filesystem;

std::string folder() {
    const fs::path dir = fs::current_path() / "scenario-file-test";
    fs::create_directories(dir);
    return dir.string() + "/";
}

struct Sample_World : MORAK_World {
    Sample_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
        scenario_folder = folder();
        campaign_folder = folder();
        saved_games_folder = folder();
        seed_setting = 5;
    }
};

VOK_World_Settings settings_of(int players) {
    VOK_World_Settings s;
    s.player_count = static_cast<int16_t>(players);
    s.map_width = s.map_height = 32;
    return s;
}

// The objects of a world as (owner, id, master id, x, y) lines, by owner then list order.
std::vector<std::string> objects_of(const VOK_Game_World& w) {
    std::vector<std::string> out;
    for (int i = 0; i < w.player_count(); ++i)
        if (const VOK_Player* p = w.get_player(i))
            for (const VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get()})
                for (const VOK_Static_Object* o : l->entries)
                    out.push_back(std::to_string(i) + " " + std::to_string(o->id) + " " +
                                  std::to_string(o->master->id) + " " + std::to_string(o->x) + " " +
                                  std::to_string(o->y));
    return out;
}

class ScenarioFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.load_data_file(sample_data().c_str(), nullptr, nullptr)) << world.data_file_error();
        ASSERT_EQ(world.new_game(settings_of(3), 1), 1);
        for (int i = 1; i <= 3; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(world.get_player(i)->make_object(83, 3.5f + 5.0f * float(k), 6.5f * float(i), 0.0f));
        world.scenario->set_text("Cross the river.", 0);
        world.scenario->set_player_name(0, "Edda");
        world.scenario->set_ai_file_contents(1, 2, {'(', ')'});
        world.get_player(2)->set_diplomacy_stance(3, 0);
    }
    // A new game of n players that loads the file through the settings.
    static int load_into(Sample_World& w, const std::string& name, int players,
                         const int32_t* slots = nullptr) {
        if (!w.load_data_file(sample_data().c_str(), nullptr, nullptr)) return -1;
        VOK_World_Settings s = settings_of(players);
        s.scenario_name = name;
        if (slots) std::memcpy(s.scenario_slot, slots, sizeof s.scenario_slot);
        return w.new_game(s, 1);
    }
    Sample_World world;
};

TEST_F(ScenarioFile, ASavedScenarioLoadsIntoANewGameAndSavesAlike) {
    // A scenario's population cap loads clamped to 25..250: the players hold one inside.
    for (int i = 1; i < world.player_count(); ++i)
        world.get_player(i)->set_attribute(32, 75.0f);
    fs::remove(folder() + "ford.scx");
    std::ofstream(folder() + "ford.scx") << "older";
    ASSERT_EQ(world.save_scenario("ford.scx"), 1);
    EXPECT_FALSE(fs::exists(folder() + "ford.scx"));
    const std::vector<uint8_t> file = test_file_bytes(folder() + "ford.sc1");
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "1.21");
    // The computer player of slot 2 gets the embedded rule script of scenario player 1 as a private copy.
    const std::string rules_copy = plat_private_temp_dir() + "temp_AiRules1.tmp";
    fs::remove(rules_copy);
    Sample_World loaded;
    ASSERT_EQ(load_into(loaded, "ford.sc1", 3), 1);
    EXPECT_EQ(test_file_bytes(rules_copy), (std::vector<uint8_t>{'(', ')'}));
    EXPECT_EQ(objects_of(loaded), objects_of(world));
    EXPECT_STREQ(loaded.scenario->get_instructions(), "Cross the river.");
    EXPECT_STREQ(loaded.scenario->get_player_name(0), "Edda");
    EXPECT_EQ(loaded.scenario->ai_file(1, 2).contents, (std::vector<uint8_t>{'(', ')'}));
    EXPECT_EQ(loaded.get_player(2)->get_diplomacy_stance(3), 0);
    // Written again, the body is the same (the header's time stamp aside).
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(world.save_scenario_memory(&a));
    ASSERT_TRUE(loaded.save_scenario_memory(&b));
    const size_t header = 4 + 4 + 12 + std::strlen("Cross the river.") + 1 + 8;
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::equal(a.begin() + static_cast<long>(header), a.end(), b.begin() + static_cast<long>(header)));
}

TEST_F(ScenarioFile, VersionsAreReadOrRefusedByTheTable) {
    std::vector<uint8_t> current;
    ASSERT_TRUE(world.save_scenario_memory(&current));
    const struct {
        const char* version;
        int loads;
    } cases[] = {{"1.21", 1}, {"1.22", 1}, {"1.20", 1}, {"1.10", 0}, {"1.23", 0}, {"2.21", 0}, {"1.2x", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<uint8_t> file = current;
        std::memcpy(file.data(), c.version, 4);
        Sample_World w;
        ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
        ASSERT_EQ(w.new_game(settings_of(3), 1), 1);
        const VOK_World_Settings s = settings_of(3);
        const int ok = w.load_scenario_memory(file.data(), file.size(), s);
        EXPECT_EQ(ok, c.loads);
        // 1.20 reads container 0 as none and -1 as the id -1 + ... : the objects stand anyway.
        if (ok) {
            EXPECT_EQ(objects_of(w).size(), objects_of(world).size());
        }
    }
}

TEST_F(ScenarioFile, ASmallerGameGivesTheOtherSlotsToNoOne) {
    ASSERT_EQ(world.save_scenario("slots.sc1"), 1);
    // Two players: world player 1 takes slot 3, player 2 slot 1; slot 2's objects are dropped.
    const int32_t slots[9] = {0, 3, 1, -1, -1, -1, -1, -1, -1};
    Sample_World small;
    ASSERT_EQ(load_into(small, "slots.sc1", 2, slots), 1);
    const std::vector<std::string> objects = objects_of(small);
    int of_1 = 0, of_2 = 0;
    for (const std::string& line : objects) {
        of_1 += line.rfind("1 ", 0) == 0;
        of_2 += line.rfind("2 ", 0) == 0;
    }
    EXPECT_EQ(of_1, 3);
    EXPECT_EQ(of_2, 3);
    // Player 1's units stand where slot 3's stood (row 3 x 6.5).
    EXPECT_FLOAT_EQ(small.get_player(1)->objects->get(0)->y, 19.5f);
}

TEST_F(ScenarioFile, NamesThatAreNotBareAreRefused) {
    EXPECT_EQ(world.save_scenario(""), 0);
    EXPECT_EQ(world.save_scenario(nullptr), 0);
    for (const char* bad : {"../x.scx", "a/b.scx", "..", "c:x.scx", "a\\b.scx"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(world.save_scenario(bad), 0);
        Sample_World w;
        EXPECT_EQ(load_into(w, bad, 2), 0);
    }
    Sample_World missing;
    EXPECT_EQ(load_into(missing, "missing.sc1", 2), 0);
}

TEST_F(ScenarioFile, DamagedFilesAreRefusedWithoutACrash) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(world.save_scenario_memory(&good));
    // Every seventh length, and the last few: a body that lacks only its final bytes is cut short too.
    std::vector<size_t> cuts;
    for (size_t cut = 3; cut < good.size(); cut += 7)
        cuts.push_back(cut);
    for (size_t back = 1; back <= 4; ++back)
        cuts.push_back(good.size() - back);
    // One world reads every cut: each refused load leaves it to the next new game.
    Sample_World w;
    ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
    for (const size_t cut : cuts) {
        SCOPED_TRACE(cut);
        ASSERT_EQ(w.new_game(settings_of(3), 1), 1);
        EXPECT_EQ(w.load_scenario_memory(good.data(), cut, settings_of(3)), 0);
    }
    // A header length beyond the file.
    std::vector<uint8_t> file = good;
    file[4] = 0xff, file[5] = 0xff, file[6] = 0xff, file[7] = 0x7f;
    ASSERT_EQ(w.new_game(settings_of(3), 1), 1);
    EXPECT_EQ(w.load_scenario_memory(file.data(), file.size(), settings_of(3)), 0);
}

TEST_F(ScenarioFile, CampaignsAreMadeFromScenarioFilesAndOpenEach) {
    ASSERT_EQ(world.save_scenario("one.sc1"), 1);
    world.scenario->set_text("The second.", 0);
    ASSERT_EQ(world.save_scenario("two.sc1"), 1);
    const std::vector<uint8_t> one = test_file_bytes(folder() + "one.sc1"), two = test_file_bytes(folder() + "two.sc1");
    std::ofstream(folder() + "river.cpn") << "older";
    const char* files[] = {"one.sc1", "two.sc1", "gone.sc1"};
    const char* names[] = {"The Ford", "The Bridge", "Lost"};
    ASSERT_EQ(VOK_Campaign_File::create((folder() + "river.cp1").c_str(), "River", 3, files, names, folder()), 1);
    EXPECT_FALSE(fs::exists(folder() + "river.cpn"));
    const std::vector<uint8_t> bytes = test_file_bytes(folder() + "river.cp1");
    EXPECT_EQ(bytes.size(), 264 + 3 * 520 + one.size() + two.size());
    // The directory: sizes and offsets, then the files byte for byte.
    Byte_Reader r(bytes.data(), bytes.size());
    r.seek(264);
    EXPECT_EQ(r.u32(), one.size());
    EXPECT_EQ(r.u32(), 264u + 3 * 520);
    r.seek(264 + 520);
    EXPECT_EQ(r.u32(), two.size());
    EXPECT_EQ(r.u32(), 264u + 3 * 520 + one.size());
    r.seek(264 + 1040);
    EXPECT_EQ(r.u32(), 0u); // missing: size 0
    EXPECT_TRUE(std::equal(one.begin(), one.end(), bytes.begin() + 264 + 3 * 520));
    VOK_Campaign_File read((folder() + "river.cp1").c_str());
    EXPECT_STREQ(read.get_name(), "River");
    ASSERT_EQ(read.get_scenario_count(), 3);
    EXPECT_STREQ(read.get_scenario_name(1), "The Bridge");
    EXPECT_EQ(read.open_scenario(3), -1);
    EXPECT_EQ(read.open_scenario(-1), -1);
    // A campaign game plays the second scenario.
    Sample_World w;
    ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr));
    VOK_World_Settings s = settings_of(3);
    s.campaign_scenario = 1;
    w.current_campaign_file = "river.cp1";
    w.current_campaign_scenario = 1;
    ASSERT_EQ(w.new_game(s, 1), 1);
    EXPECT_STREQ(w.scenario->get_instructions(), "The second.");
    EXPECT_EQ(objects_of(w), objects_of(world));
    // The missing one opens on no bytes and does not load.
    w.current_campaign_scenario = 2;
    EXPECT_EQ(w.new_game(s, 1), 0);
    // No scenarios: 264 bytes, no directory.
    ASSERT_EQ(VOK_Campaign_File::create((folder() + "empty.cp1").c_str(), "Empty", 0, nullptr, nullptr, folder()), 1);
    EXPECT_EQ(test_file_bytes(folder() + "empty.cp1").size(), 264u);
    EXPECT_EQ(VOK_Campaign_File((folder() + "empty.cp1").c_str()).get_scenario_count(), 0);
}

TEST(ScenarioRecord, TextsNamesAndContentsReadBackAndBadLengthsAreRefused) {
    VOK_Scenario s(nullptr);
    s.set_text("", 1);
    s.set_text("Win.", 0);
    s.set_description("A ford.");
    s.set_file_name(3, "ford");
    s.set_ai_file_name(4, 0, "builder");
    s.set_ai_file_contents(4, 1, {1, 2, 3});
    s.set_player_type(9, 3);
    s.set_player_active(2, 1);
    s.set_player_value_a(2, 1);
    Byte_Writer w;
    VOK_Memory_Out out(w);
    s.write(out);
    Byte_Reader r(w.data().data(), w.size());
    VOK_Memory_In in(r);
    VOK_Scenario back(nullptr);
    ASSERT_TRUE(back.load(in));
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_STREQ(back.get_text(0), "Win.");
    EXPECT_STREQ(back.get_text(1), ""); // the empty text: length 1
    EXPECT_EQ(back.get_text(2), nullptr);
    EXPECT_STREQ(back.get_description(), "A ford.");
    EXPECT_STREQ(back.get_file_name(3), "ford");
    EXPECT_EQ(back.ai_file(4, 0).name, "builder");
    EXPECT_EQ(back.ai_file(4, 1).contents, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(back.get_player_type(9), 0); // only players 0..8 have a type
    EXPECT_EQ(back.count_active_players(), 1);
    EXPECT_EQ(back.count_active_players_of_kind_1(), 1);
    // The record ends with -99.
    int32_t end;
    std::memcpy(&end, w.data().data() + w.size() - 4, 4);
    EXPECT_EQ(end, -99);
    // A description length of 224, and one holding a zero byte, are refused.
    const size_t description_at = 4 + 16 * 256 + 16 * 4 + 16 * 16 + 1 + 8;
    for (const std::vector<uint8_t>& patch : {std::vector<uint8_t>{224, 0}, std::vector<uint8_t>{7, 0, 'A', 0}}) {
        std::vector<uint8_t> bytes = w.data();
        std::memcpy(bytes.data() + description_at, patch.data(), patch.size());
        Byte_Reader br(bytes.data(), bytes.size());
        VOK_Memory_In bad(br);
        VOK_Scenario refused(nullptr);
        EXPECT_FALSE(refused.load(bad));
    }
}

// The files a computer player reads: its folder's files by name, embedded contents as fresh private
// copies, the stored name in the editor, nothing for a name that is not bare.
TEST(ScenarioRecord, ComputerPlayerFilesAreNamedOrWrittenPrivately) {
    VOK_Scenario s(nullptr);
    s.ai_folder = "ai/";
    s.set_ai_file_name(3, 0, "builder");
    s.set_ai_file_name(3, 1, "town");
    s.set_ai_file_contents(5, 1, {'c', 'p'});
    s.set_ai_file_name(5, 1, "town");
    s.set_ai_file_name(6, 0, "../builder");
    const std::string copy = plat_private_temp_dir() + "temp_CityPlan5.tmp";
    fs::remove(copy);
    const struct {
        int player, kind;
        const char* expected;
    } cases[] = {
        {3, 0, "ai/builder.ai"},
        {3, 1, "ai/town.cty"},
        {3, 2, "ai/RandomGame.per"}, // the default rule script name, in the folder
        {4, 2, "RandomGame"},        // a default build list: the stored name
        {4, 0, ""},                  // an empty name is nothing to open
        {6, 0, ""},                  // nor one that is not bare
        {16, 0, ""},
        {-1, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.player) + " " + std::to_string(c.kind));
        const char* answer = c.kind == 0   ? s.write_build_list_file(c.player, 1)
                             : c.kind == 1 ? s.write_city_plan_file(c.player, 1)
                                           : s.write_ai_rules_file(c.player, 1);
        EXPECT_STREQ(answer, c.expected);
    }
    EXPECT_FALSE(fs::exists(copy));
    // Each operation keeps its own answer.
    const char* plan = s.write_city_plan_file(5, 1);
    const char* list = s.write_build_list_file(3, 1);
    EXPECT_EQ(plan, copy);
    EXPECT_STREQ(list, "ai/builder.ai");
    EXPECT_EQ(test_file_bytes(copy), (std::vector<uint8_t>{'c', 'p'}));
    const fs::file_status st = fs::symlink_status(copy);
    EXPECT_EQ(st.type(), fs::file_type::regular);
    EXPECT_EQ(st.permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Flag 0 writes nothing; the editor answers the stored name.
    fs::remove(copy);
    EXPECT_STREQ(s.write_city_plan_file(5, 0), "town");
    VOK_Game_World editor_world;
    world_test::Recording_Services editor;
    editor.state = VOK_World_Services::state_editor;
    editor_world.services = &editor;
    s.world = &editor_world;
    EXPECT_STREQ(s.write_city_plan_file(5, 1), "town");
    s.world = nullptr;
    EXPECT_FALSE(fs::exists(copy));
}

} // namespace

} // namespace scenario_file_tests
