// The application's scenario information: the header it makes and writes at the front of a scenario
// file, reads back, and the scenario it reads from a file by name past that header.
#include "Engine/data/data_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/headless_game.h"
#include "Engine/game/startup_record.h"
#include "Engine/world/game_world.h"
#include "Engine/world/scenario.h"
#include "Engine/world/scenario_header.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copied with memcpy because the offset need not suit an int32_t; the value is taken in the
// machine's own byte order. The caller must keep at + 4 within the buffer.
int32_t word_at(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A headless game with a world and a scenario made by hand. info_bytes gives the header alone and
// write_file wraps it into a whole file, so the tests can damage either one.
class Scenario_Info : public Game_Folder_Test {
  protected:
    void SetUp() override {
        Game_Folder_Test::SetUp();
        ASSERT_TRUE(plat_write_language("language.dll", {{2002, "Setup failed"}}));
        vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
        game = std::make_unique<VOK_Headless_Game>(&record);
        ASSERT_EQ(game->get_error_code(), 0);
        std::filesystem::create_directories("scen");
        // The folder is set after the game is made and still counts, because the game was given a
        // pointer to this record. The path ends in a slash so that write_file can put a file name
        // straight after it.
        std::snprintf(record.folders[VOK_FOLDER_SCENARIO], sizeof record.folders[0], "%s/",
                      std::filesystem::absolute("scen").c_str());
        game->world = game->create_world();
        ASSERT_NE(game->world, nullptr);
        game->world->scenario = std::make_unique<VOK_Scenario>(game->world);
        game->world->scenario->set_text("Cross the river.", 0);
        game->world->scenario->set_player_name(2, "Edda");
    }
    void TearDown() override {
        game.reset();
        Game_Folder_Test::TearDown();
    }
    // What save_scenario_info writes.
    std::vector<uint8_t> info_bytes() {
        const int fd = VOK_Save_Stream::create_memory();
        game->save_scenario_info(fd);
        VOK_Save_Stream::close(fd);
        return VOK_Save_Stream::memory_written();
    }
    // A scenario file as the world writes one: version text, header, then the compressed next
    // object id and the scenario record; header_patch replaces the header's first bytes.
    std::string write_file(const char* name, std::vector<uint8_t> header_patch = {}) {
        std::vector<uint8_t> header = info_bytes();
        // A patch is used only when it is shorter than the header; otherwise the header stays as
        // made. Twelve bytes, for example, replace the size, version and time stamp and leave the
        // text length and the text alone.
        if (!header_patch.empty() && header_patch.size() < header.size())
            std::memcpy(header.data(), header_patch.data(), header_patch.size());
        const std::string path = std::string(record.folders[VOK_FOLDER_SCENARIO]) + name;
        const int fd =
            VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
        EXPECT_GE(fd, 0);
        VOK_Save_Stream::write_raw(fd, "1.21", 4);
        VOK_Save_Stream::write_raw(fd, header.data(), static_cast<int>(header.size()));
        VOK_Stream_Out out(fd);
        out.i32(77);
        game->world->scenario->write(out);
        EXPECT_EQ(VOK_Save_Stream::close(fd), 0);
        return path;
    }

    // Declared before game so that it is destroyed after it, as the game was given a pointer to
    // this record.
    VOK_Startup_Record record;
    std::unique_ptr<VOK_Headless_Game> game;
};

TEST_F(Scenario_Info, TheHeaderIsMadeWrittenAndReadBack) {
    const int32_t before = static_cast<int32_t>(std::time(nullptr));
    std::unique_ptr<VOK_Scenario_Header> made(game->make_scenario_info(game->world->scenario.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->version, 2);
    EXPECT_GE(made->time_stamp, before);
    EXPECT_LE(made->time_stamp, static_cast<int32_t>(std::time(nullptr)));
    EXPECT_EQ(made->text, "Cross the river.");
    EXPECT_EQ(game->make_scenario_info(nullptr), nullptr);

    // Size of the rest, version, time stamp, text length with its terminator, the text.
    const std::vector<uint8_t> bytes = info_bytes();
    const size_t text = std::strlen("Cross the river.") + 1;
    // The text is 16 characters, 17 with its terminator, so the whole is 33 bytes. The first word
    // then holds 29, as it does not count itself.
    ASSERT_EQ(bytes.size(), 16 + text);
    EXPECT_EQ(word_at(bytes, 0), static_cast<int32_t>(12 + text));
    EXPECT_EQ(word_at(bytes, 4), 2);
    EXPECT_GE(word_at(bytes, 8), before);
    EXPECT_EQ(word_at(bytes, 12), static_cast<int32_t>(text));
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.end()), std::string("Cross the river.") + '\0');

    int fd = VOK_Save_Stream::open_memory(bytes.data(), static_cast<int>(bytes.size()));
    std::unique_ptr<VOK_Scenario_Header> back(game->read_scenario_info(fd));
    VOK_Save_Stream::close(fd);
    ASSERT_NE(back, nullptr);
    // Compared with the written bytes and not with made: info_bytes has a header of its own made,
    // and the clock may have moved on by then.
    EXPECT_EQ(back->time_stamp, word_at(bytes, 8));
    EXPECT_EQ(back->text, "Cross the river.");
    // Cut short or with a text length past its limit: no information.
    std::vector<uint8_t> huge = bytes;
    const int32_t too_long = VOK_Scenario_Header::max_text + 1;
    std::memcpy(huge.data() + 12, &too_long, 4);
    // Ten bytes end inside the time stamp, which takes bytes 8 to 11; huge is whole except for the
    // text length at byte 12.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), huge}) {
        fd = VOK_Save_Stream::open_memory(bad.data(), static_cast<int>(bad.size()));
        EXPECT_EQ(game->read_scenario_info(fd), nullptr);
        VOK_Save_Stream::close(fd);
    }
    // A world without a scenario writes a 32-bit zero.
    game->world->scenario.reset();
    EXPECT_EQ(info_bytes(), std::vector<uint8_t>(4, 0));
}

TEST_F(Scenario_Info, TheScenarioOfAFileIsReadPastItsHeader) {
    write_file("ford.sc1");
    std::unique_ptr<VOK_Scenario> s(game->load_scenario_info("ford.sc1", 0));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->get_instructions(), "Cross the river.");
    EXPECT_STREQ(s->get_player_name(2), "Edda");

    // The patch falls on the size word, lowest byte first: -1 here, and 0x7f000000 in the next
    // file, far more than that file holds.
    write_file("negative.sc1", {0xff, 0xff, 0xff, 0xff});
    write_file("huge.sc1", {0x00, 0x00, 0x00, 0x7f});
    const std::string cut = write_file("cut.sc1");
    // Version text and header take 4 + 33 = 37 bytes, so at 30 the file ends within the header's
    // text.
    std::filesystem::resize_file(cut, 30);
    std::ofstream(std::string(record.folders[VOK_FOLDER_SCENARIO]) + "empty.sc1");
    // ford.sc1 is a good file in this very folder, so a null for ../scen/ford.sc1 comes from the
    // name and not from the file.
    for (const char* name :
         {"negative.sc1", "huge.sc1", "cut.sc1", "empty.sc1", "missing.sc1", "../scen/ford.sc1", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(game->load_scenario_info(name, 0), nullptr);
    }
    // No name and no campaign: nothing is opened; no campaign chosen: none.
    EXPECT_EQ(game->load_scenario_info(nullptr, 0), nullptr);
    EXPECT_EQ(game->load_scenario_info(nullptr, 1), nullptr);
}

TEST_F(Scenario_Info, TheChecksumTellsTwoSavesOfOneScenarioApart) {
    const std::vector<uint8_t> stamp_a = {0, 0, 0, 0, 2, 0, 0, 0, 0x10, 0, 0, 0};
    const std::vector<uint8_t> stamp_b = {0, 0, 0, 0, 2, 0, 0, 0, 0x11, 0, 0, 0};
    // Writes a file whose header differs from the usual one only in its time stamp. patch is taken
    // by value because its first four bytes, zero in the tables above, are replaced by the true
    // size.
    auto with_stamp = [&](const char* name, std::vector<uint8_t> patch) {
        const std::vector<uint8_t> header = info_bytes();
        std::memcpy(patch.data(), header.data(), 4); // keep the size
        write_file(name, patch);
    };
    with_stamp("a.sc1", stamp_a);
    with_stamp("b.sc1", stamp_b);
    // The checksum is the header's time stamp: the bytes 0x10, 0, 0, 0 at offset 8 give 0x10.
    EXPECT_EQ(get_scenarion_checksum("a.sc1"), 0x10);
    EXPECT_EQ(get_scenarion_checksum("b.sc1"), 0x11);
    EXPECT_EQ(get_scenarion_checksum("missing.sc1"), 0);
    EXPECT_EQ(get_scenarion_checksum(nullptr), 0);
    EXPECT_EQ(get_scenarion_checksum("../scen/a.sc1"), 0); // names from outside stay in the folder
}

} // namespace
