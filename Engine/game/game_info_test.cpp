// The player profile file: round trips, the older versions, damaged files and the campaign progress.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/game/game_info.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/headless_game.h"
#include "Engine/game/startup_record.h"
#include "Engine/world/campaign_file.h"

namespace game_info_tests {

namespace {

std::string read_bytes(const std::string& path) {
    std::ifstream in(plat_path(path.c_str()), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Raw DEFLATE by zlib: files written by an encoder that is not ours.
std::string zlib_deflate(const std::vector<uint8_t>& body) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(static_cast<uLong>(body.size())) + 64, '\0');
    z.next_in = const_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> zlib_inflate(const std::string& in) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::vector<uint8_t> out(1 << 20);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    out.resize(r == Z_STREAM_END ? z.total_out : 0);
    inflateEnd(&z);
    return out;
}

void write_file(const char* name, const std::string& bytes) {
    std::ofstream(plat_path(name), std::ios::binary) << bytes;
}

// A profile read from bytes in memory (the compressed form).
bool read_memory(VOK_Game_Info* info, const std::string& compressed) {
    const int fd = VOK_Save_Stream::open_memory(compressed.data(), static_cast<int>(compressed.size()));
    const bool ok = info->read(fd);
    VOK_Save_Stream::close(fd);
    return ok;
}

class Profile : public Game_Folder_Test {};

TEST_F(Profile, RoundTripsByteForByteAndZlibReadsIt) {
    {
        VOK_Game_Info info("player.nf1");
        EXPECT_EQ(info.load_status(), VOK_Game_Info::load_missing);
        info.add_person("Ada");
        info.add_person(std::string(254, 'n').c_str());
        VOK_Person* p = info.get_current_person();
        p->mp_setup.game_type = 4;
        std::snprintf(p->mp_setup.random_map_script, sizeof p->mp_setup.random_map_script, "isles");
        p->screen_width = 1024;
        p->music_volume = -1234;
        info.set_person_bytes(1, 2, 3);
        info.set_person_byte(1);
        info.store_campaign_difficulty(0);
        VOK_Campaign_Progress pr;
        std::snprintf(pr.campaign_name, sizeof pr.campaign_name, "The Long March");
        pr.scenario_count = 3;
        pr.states = {1, 2, 0};
        pr.current_scenario = 1;
        pr.highest_reached = 1;
        p->progress.push_back(pr);
        p->current_progress = 0;
    } // the destructor saves
    const std::string first = read_bytes("player.nf1");

    const std::vector<uint8_t> body = zlib_inflate(first);
    ASSERT_GE(body.size(), 20u);
    Byte_Reader r(body.data(), body.size());
    char tag[4];
    r.bytes(tag, 4);
    EXPECT_EQ(std::string(tag, 4), "1.06");
    EXPECT_EQ(r.f32(), 1.1f);
    EXPECT_EQ(r.i32(), 2); // next person id
    EXPECT_EQ(r.i32(), 1); // current person
    EXPECT_EQ(r.i32(), 2); // persons

    VOK_Game_Info again("player.nf1");
    ASSERT_EQ(again.load_status(), VOK_Game_Info::load_ok);
    ASSERT_EQ(again.get_person_count(), 2);
    const VOK_Person* p = again.get_current_person();
    EXPECT_EQ(std::string(p->name), std::string(254, 'n'));
    EXPECT_EQ(p->id, 2);
    EXPECT_EQ(p->mp_setup.game_type, 4);
    EXPECT_STREQ(p->mp_setup.random_map_script, "isles");
    EXPECT_EQ(p->screen_width, 1024);
    EXPECT_EQ(p->music_volume, -1234);
    EXPECT_EQ(p->campaign_difficulty, 0);
    uint8_t a = 0, b = 0, c = 0;
    again.get_person_bytes(&a, &b, &c);
    EXPECT_EQ(a * 100 + b * 10 + c, 123);
    ASSERT_EQ(p->progress.size(), 1u);
    EXPECT_EQ(p->progress[0].states, (std::vector<uint8_t>{1, 2, 0}));
    ASSERT_EQ(again.save("copy.nf1"), 1);
    EXPECT_EQ(read_bytes("copy.nf1"), first);
}

// A person of version 1.05 as that program wrote it: two bytes where the game type now is, and no
// interface options, campaign difficulty or screen state.
std::vector<uint8_t> old_person_body() {
    Byte_Writer w;
    w.bytes("1.05", 4);
    w.i32(1); // next id
    w.i32(0); // current
    w.i32(1); // count
    w.text("Old Timer", 255);
    w.i32(1); // id
    w.i32(-1);
    w.i32(0); // no progress
    for (int block = 0; block < 2; ++block) {
        for (int i = 0; i < 7; ++i)
            w.i32(block == 0 && i == 1 ? 9 : 1); // single-player map type 9
        w.zeros(4);
        w.i32(0);
        w.i32(0);
        w.u8(0);
        w.u8(0xEE); // the two bytes in place of the game type
        w.u8(0xEE);
        w.u8(50); // population cap
        w.text("", 20);
        for (int i = 0; i < 9; ++i) {
            w.u8(2);
            w.i32(i);
            w.u8(static_cast<uint8_t>(i + 1));
            w.u8(0);
            if (block == 0) w.u8(1);
        }
        if (block == 0) {
            w.i32(5); // player count
            w.i32(1); // difficulty
            w.u8(1);  // teams locked
            w.i32(4); // own colour
        }
    }
    w.i32(2); // multiplayer difficulty
    w.u8(0);
    w.u8(1);
    return w.take();
}

TEST_F(Profile, OlderVersionsReadTheirFieldsAndSaveAsTheCurrentOne) {
    write_file("player.nf1", zlib_deflate(old_person_body()));
    {
        VOK_Game_Info info("player.nf1");
        ASSERT_EQ(info.load_status(), VOK_Game_Info::load_ok);
        const VOK_Person* p = info.get_current_person();
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name, "Old Timer");
        EXPECT_EQ(p->sp_setup.map_type, 9);
        EXPECT_EQ(p->sp_setup.game_type, 0);
        EXPECT_EQ(p->sp_setup.population_cap, 50);
        EXPECT_EQ(p->sp_player_count, 5);
        EXPECT_EQ(p->own_colour, 4);
        EXPECT_EQ(p->mp_difficulty, 2);
        EXPECT_EQ(p->mp_speed_locked, 1);
        EXPECT_EQ(p->campaign_difficulty, 3); // read from 1.1 on
        EXPECT_EQ(p->screen_width, 800);      // interface options from 1.07 on
    }
    const std::vector<uint8_t> body = zlib_inflate(read_bytes("player.nf1"));
    ASSERT_GE(body.size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()), 4), "1.06");
}

TEST_F(Profile, DamagedFilesAreRefusedAndKept) {
    auto header = [](const char* tag, float version, int32_t current, int32_t count) {
        Byte_Writer w;
        w.bytes(tag, 4);
        w.f32(version);
        w.i32(0);
        w.i32(current);
        w.i32(count);
        return w.take();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    };
    std::vector<uint8_t> huge_progress = header("1.06", 1.1f, 0, 1);
    {
        Byte_Writer w;
        w.text("p", 255);
        w.i32(1);
        w.i32(0);
        w.i32(0x7FFFFFFF);
        huge_progress.insert(huge_progress.end(), w.data().begin(), w.data().end());
    }
    // A good profile of two persons, and the same with its person count damaged to one.
    {
        VOK_Game_Info two("two.nf1");
        two.add_person("first");
        two.add_person("second");
    }
    const std::vector<uint8_t> good = zlib_inflate(read_bytes("two.nf1"));
    ASSERT_GT(good.size(), 20u);
    std::vector<uint8_t> count_one = good;
    count_one[16] = 1;
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    const Case cases[] = {
        {"version below 1.0", header("1.06", 0.5f, -1, 0)},
        {"version not a number", header("1.06", std::nanf(""), -1, 0)},
        {"negative person count", header("1.06", 1.1f, -1, -1)},
        {"person count beyond the limit", header("1.06", 1.1f, -1, 100000)},
        {"persons missing", header("1.06", 1.1f, 0, 2)},
        {"progress count beyond the data", huge_progress},
        {"empty body", {}},
        {"person count below the persons stored", count_one},
        {"a byte after the last person", trailing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = zlib_deflate(c.body);
        write_file("player.nf1", file);
        std::remove(plat_path("player.nf1.damaged").c_str());
        {
            ::testing::internal::CaptureStderr();
            VOK_Game_Info info("player.nf1");
            const std::string said = ::testing::internal::GetCapturedStderr();
            // Kept aside whole, said in one line with the reason, and the profile starts afresh.
            EXPECT_EQ(info.load_status(), VOK_Game_Info::load_kept_aside);
            EXPECT_FALSE(info.load_problem().empty());
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(info.load_problem()), std::string::npos) << said;
            EXPECT_NE(said.find("player.nf1.damaged"), std::string::npos) << said;
            EXPECT_EQ(info.get_person_count(), 0);
            EXPECT_EQ(info.get_current_person_index(), -1);
            info.add_person("fresh");
        }
        EXPECT_EQ(read_bytes("player.nf1.damaged"), file);
        VOK_Game_Info fresh("player.nf1");
        EXPECT_EQ(fresh.load_status(), VOK_Game_Info::load_ok);
        EXPECT_EQ(fresh.get_person_count(), 1);
        fresh.set_save_on_destroy(0);
    }

    // Bytes after the end of the compressed body are damage too; the good body itself is taken.
    write_file("player.nf1", zlib_deflate(good) + "junk");
    std::remove(plat_path("player.nf1.damaged").c_str());
    {
        ::testing::internal::CaptureStderr();
        VOK_Game_Info info("player.nf1");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(info.load_status(), VOK_Game_Info::load_kept_aside);
        info.set_save_on_destroy(0);
    }
    write_file("player.nf1", zlib_deflate(good));
    {
        VOK_Game_Info info("player.nf1");
        EXPECT_EQ(info.load_status(), VOK_Game_Info::load_ok);
        EXPECT_EQ(info.get_person_count(), 2);
        info.set_save_on_destroy(0);
    }
}

TEST_F(Profile, FilesThatCannotBeProfilesAreRefusedAtOnce) {
    // Larger than any profile can be: refused before it is read (a sparse file of a few GB would
    // otherwise be read into memory whole), and kept aside.
    std::filesystem::remove(plat_path("player.nf1.damaged"));
    { std::ofstream(plat_path("player.nf1"), std::ios::binary) << "x"; }
    std::filesystem::resize_file(plat_path("player.nf1"), VOK_Game_Info::max_file_bytes + 1);
    {
        ::testing::internal::CaptureStderr();
        VOK_Game_Info info("player.nf1");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(info.load_status(), VOK_Game_Info::load_kept_aside);
        EXPECT_NE(said.find("larger than any profile"), std::string::npos) << said;
        info.set_save_on_destroy(0);
    }
    EXPECT_EQ(std::filesystem::file_size(plat_path("player.nf1.damaged")),
              static_cast<uintmax_t>(VOK_Game_Info::max_file_bytes + 1));
    std::filesystem::remove(plat_path("player.nf1.damaged"));

    // A pipe in its place: refused at once with a message, left as it is and never written over.
    std::filesystem::remove(plat_path("player.nf1"));
    ASSERT_EQ(std::system(("mkfifo '" + plat_path("player.nf1") + "'").c_str()), 0);
    {
        ::testing::internal::CaptureStderr();
        VOK_Game_Info info("player.nf1");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(info.load_status(), VOK_Game_Info::load_refused);
        EXPECT_NE(said.find("player.nf1"), std::string::npos) << said;
        EXPECT_NE(said.find("refused"), std::string::npos) << said;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(plat_path("player.nf1")));
    std::filesystem::remove(plat_path("player.nf1"));
}

TEST_F(Profile, EveryTruncationIsRefusedCleanly) {
    {
        VOK_Game_Info info("player.nf1");
        info.add_person("a");
        info.add_person("b");
    }
    const std::vector<uint8_t> body = zlib_inflate(read_bytes("player.nf1"));
    ASSERT_FALSE(body.empty());
    for (size_t n = 0; n < body.size(); ++n) {
        VOK_Game_Info info;
        EXPECT_FALSE(read_memory(&info, zlib_deflate(std::vector<uint8_t>(body.begin(), body.begin() + n))))
            << n;
        EXPECT_EQ(info.get_person_count(), 0);
    }
    VOK_Game_Info whole;
    EXPECT_TRUE(read_memory(&whole, zlib_deflate(body)));
    EXPECT_EQ(whole.get_person_count(), 2);
}

TEST_F(Profile, IndexesOutsideTheirCountsAreDropped) {
    Byte_Writer w;
    w.bytes("1.06", 4);
    w.f32(1.1f);
    w.i32(1);
    w.i32(7); // current person beyond the count
    w.i32(1);
    w.text("p", 255);
    w.i32(1);
    w.i32(5); // current progress beyond the count
    w.i32(1);
    w.text("c", 255);
    w.i32(9);  // current scenario
    w.i32(2);  // scenario count
    w.i32(40); // highest reached
    w.i32(1);
    w.i32(0);
    w.u8(7); // not a state
    w.u8(2);
    VOK_Game_Info info;
    // The rest of the person is missing: refused.
    EXPECT_FALSE(read_memory(&info, zlib_deflate(w.data())));
    // Completed with a default person's fields, the indexes are fitted.
    VOK_Game_Info full("x.nf1");
    full.add_person("q");
    full.save("x.nf1");
    const std::vector<uint8_t> person = zlib_inflate(read_bytes("x.nf1"));
    std::vector<uint8_t> body = w.take();
    const size_t fields_from = 20 + 255 + 12; // header, name, id, current, count
    body.insert(body.end(), person.begin() + static_cast<long>(fields_from), person.end());
    ASSERT_TRUE(read_memory(&info, zlib_deflate(body)));
    EXPECT_EQ(info.get_current_person_index(), -1);
    ASSERT_TRUE(info.select_person(0));
    const VOK_Person* p = info.get_current_person();
    EXPECT_EQ(p->current_progress, -1);
    EXPECT_EQ(p->progress[0].highest_reached, 0);
    EXPECT_EQ(p->progress[0].current_scenario, 0);
    EXPECT_EQ(p->progress[0].states, (std::vector<uint8_t>{0, 2}));
}

std::vector<uint8_t> campaign_bytes(const char* name, int count) {
    Byte_Writer w;
    w.bytes("1.00", 4);
    w.text(name, 256);
    w.i32(count);
    for (int i = 0; i < count; ++i) {
        w.i32(0);
        w.i32(0);
        w.text("Scenario " + std::to_string(i), 255);
        w.text("s.scx", 257);
    }
    return w.take();
}

TEST_F(Profile, CampaignProgressFollowsTheCampaignFiles) {
    const std::vector<uint8_t> five = campaign_bytes("Five Rivers", 5);
    VOK_Campaign_File rivers(five.data(), five.size());
    ASSERT_EQ(rivers.get_scenario_count(), 5);
    VOK_Game_Info info("player.nf1");
    info.set_campaign_files({&rivers});
    info.add_person("a");
    ASSERT_EQ(info.select_campaign(0), 1);
    EXPECT_EQ(info.get_current_scenario(), 0);
    EXPECT_EQ(info.select_scenario(2, 0), 0); // locked
    EXPECT_EQ(info.select_scenario(2, 1), 1); // forced
    VOK_Campaign_Progress* pr = &info.get_current_person()->progress[0];
    pr->highest_reached = 2;
    pr->states = {1, 1, 2, 0, 0};
    info.complete_scenario();
    EXPECT_EQ(pr->highest_reached, 3);
    EXPECT_EQ(pr->states[3], VOK_Campaign_Progress::open);
    EXPECT_EQ(info.get_current_scenario(), 2); // scenario 3 was locked when 2 was done
    info.select_scenario(4, 1);
    pr->highest_reached = 4;
    info.complete_scenario();
    EXPECT_EQ(pr->highest_reached, 4); // count - 1 after the last
    std::vector<std::string> names;
    int current = 0;
    EXPECT_EQ(info.get_scenario_names(&names, &current), 5);
    EXPECT_EQ(names[4], "Scenario 4");

    // The campaign grew: the states are kept and the new scenarios locked.
    const std::vector<uint8_t> seven = campaign_bytes("FIVE RIVERS", 7);
    VOK_Campaign_File grown(seven.data(), seven.size());
    info.set_campaign_files({&grown});
    EXPECT_EQ(pr->scenario_count, 7);
    EXPECT_EQ(pr->states, (std::vector<uint8_t>{1, 1, 1, 2, 1, 0, 0}));
    // Gone from disk: unlinked, no names.
    info.set_campaign_files({});
    EXPECT_EQ(info.get_scenario_names(&names, &current), -1);
}

TEST_F(Profile, PersonSelectionAndDeletion) {
    VOK_Game_Info info("player.nf1");
    info.add_person("a");
    info.add_person("b");
    info.add_person("c");
    EXPECT_EQ(info.select_person(5), 0);
    EXPECT_EQ(info.get_current_person_index(), -1);
    EXPECT_EQ(info.get_person_id(), -1);
    info.select_person(2);
    info.delete_person(2);
    EXPECT_EQ(info.get_current_person_index(), 1);
    EXPECT_STREQ(info.get_current_person()->name, "b");
}

TEST(Campaign_File, DamagedDirectoriesReadAsMissing) {
    std::vector<uint8_t> bytes = campaign_bytes("c", 3);
    for (size_t n = 0; n < bytes.size(); n += 37) {
        VOK_Campaign_File f(bytes.data(), n);
        EXPECT_EQ(f.get_scenario_count(), 0) << n;
    }
    plat_store_le32(bytes.data() + 260, 0x7FFFFFFF);
    VOK_Campaign_File huge(bytes.data(), bytes.size());
    EXPECT_STREQ(huge.get_name(), "FILE NOT FOUND");
    EXPECT_EQ(huge.get_scenario_name(0), nullptr);
}

} // namespace

namespace {

TEST_F(Profile, InterfaceOptionsFollowTheRunningGame) {
    write_tables({}, {{1, "x"}});
    for (const char* command_line : {"NOSOUND", "NOSOUND 1280"}) {
        SCOPED_TRACE(command_line);
        VOK_Startup_Record record;
        vok_fill_startup_record(&record, nullptr, nullptr, command_line, 1);
        record.single_instance = 0;
        VOK_Headless_Game game(&record);
        ASSERT_EQ(game.get_error_code(), 0);
        VOK_Game_Info& info = *game.profile;
        info.add_person("p");
        record.scroll_speed = 120;
        record.screen_width = 1024;
        record.screen_height = 768;
        info.store_interface_options();
        VOK_Person* p = info.get_current_person();
        EXPECT_EQ(p->scroll_speed, 120);
        EXPECT_EQ(p->screen_width, 1024);
        EXPECT_EQ(p->music_volume, -5000); // no music player
        p->scroll_speed = 60;
        p->screen_width = 800;
        p->screen_height = 600;
        p->graphics_detail = 1;
        info.apply_interface_options();
        EXPECT_EQ(record.scroll_speed, 60);
        EXPECT_EQ(record.scroll_time_unit, 60);
        EXPECT_EQ(game.get_graphics_detail(), 1);
        EXPECT_EQ(vok_process_settings.high_detail, 0);
        // A size on the command line wins.
        EXPECT_EQ(record.screen_width,
                  std::string(command_line).find("1280") == std::string::npos ? 800 : 1024);
        info.set_save_on_destroy(0);
    }
}

} // namespace

} // namespace game_info_tests
