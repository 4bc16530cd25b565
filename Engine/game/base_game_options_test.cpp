// Game options record and accessors, seat countdowns, frame statistics, pause and world access.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/registry.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/game/base_game.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/headless_game.h"
#include "Engine/game/message_log.h"
#include "Engine/game/startup_record.h"
#include "Engine/map/path_finder.h"
#include "Engine/sound/music_player.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Platform/file.h"
#include "Platform/window.h"

namespace {

// Gives each test a fresh game object inside a prepared folder. The record is declared before the
// game, so it is destroyed after it.
class Engine_Object : public Game_Folder_Test {
  protected:
    void SetUp() override {
        Game_Folder_Test::SetUp();
        vok_fill_startup_record(&record_, nullptr, nullptr, "", 1);
        game_ = std::make_unique<VOK_Base_Game>(&record_, 0);
    }
    void TearDown() override {
        // The game goes first, while the folder it was created in is still set up.
        game_.reset();
        Game_Folder_Test::TearDown();
    }
    VOK_Startup_Record record_;
    std::unique_ptr<VOK_Base_Game> game_;
};

// Kept outside the test because the hook is a plain function with no other place to record its
// calls.
std::vector<WPARAM> chat_posts;
void count_chat_post(HWND, UINT, WPARAM code, LPARAM) {
    chat_posts.push_back(code);
}

// A chat line from a player this person ignores is kept in the log's history, but neither shown
// (no notification) nor played as a taunt; the others' lines are shown as before.
TEST_F(Engine_Object, ChatOfAnIgnoredPlayerIsKeptButNotShown) {
    VOK_Base_Game& g = *game_;
    // The hooks are installed through a static setter and so are not tied to this game's log. They
    // are replaced with empty ones once the lines are in, before the results are checked.
    VOK_Message_Log_Services hooks;
    hooks.post_message = count_chat_post;
    VOK_Message_Log::set_services(hooks);
    ASSERT_TRUE(g.create_message_log());
    ASSERT_TRUE(g.create_comm_handler());
    VOK_Comm_Services* services = g.comm_handler->get_services();
    ASSERT_NE(services, nullptr);
    chat_posts.clear();
    services->add_chat_line("Bo", "hello", 2);
    // The ignore mark is set between two lines of the same player, so the first is announced and
    // the second is not.
    g.message_log->set_player_ignored(2, 1);
    services->add_chat_line("Bo", "still here", 2);
    services->add_chat_line("Cy", "not ignored", 3);
    VOK_Message_Log::set_services({});
    // Three lines were added but two were announced: "hello" and the one from player 3.
    EXPECT_EQ(chat_posts, (std::vector<WPARAM>{CHAT_RECEIVED, CHAT_RECEIVED}));
    // The ignored line still holds its place in the history. Stored text carries the prefix "@#",
    // the player number and the sender's name.
    EXPECT_STREQ(g.message_log->get_message(2), "@#2Bo: still here");
    EXPECT_STREQ(g.message_log->get_message(3), "@#3Cy: not ignored");
}

TEST_F(Engine_Object, OptionsRecordLayoutAndExchange) {
    VOK_Base_Game& g = *game_;
    g.set_game_name(std::string(200, 'x').c_str());
    // The name field holds 128 bytes, so 200 characters are cut to 127 and a terminator.
    EXPECT_EQ(std::strlen(g.get_game_name()), 127u);
    g.set_single_player(0);
    EXPECT_EQ(g.is_multiplayer(), 1);
    g.set_map_dimensions(144, 120, 8);
    // Slot 8 is the last valid one; slot 9 is refused in the countdown test below.
    g.set_player_team(8, 3);
    g.set_player_flags(2, 1);
    g.set_mp_game_speed(2.0f);
    g.set_speed_locked(7);
    EXPECT_EQ(g.get_speed_locked(), 1);

    VOK_Game_Options record;
    g.fill_options_record(&record);
    const std::vector<uint8_t> bytes = record.to_bytes();
    // The size matters to the exchange: receive_options drops a block of any other length.
    ASSERT_EQ(bytes.size(), 176u);
    Byte_Reader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.f32(), 2.0f);
    // The name starts at byte 5, after the scenario byte at 4. Its 127 characters end at byte 131,
    // which puts the terminator at 132.
    EXPECT_EQ(bytes[5], 'x');
    EXPECT_EQ(bytes[132], 0);
    EXPECT_EQ(bytes[133], 0); // single player
    EXPECT_EQ(bytes[134], 1); // multiplayer
    EXPECT_EQ(bytes[135], 144);
    EXPECT_EQ(bytes[136], 120);
    // Version bytes start at 145, so slot 2 is at 147. Teams start at 156, so slot 8 is at 164.
    EXPECT_EQ(bytes[147], 1); // slot 2's version byte
    EXPECT_EQ(bytes[164], 3); // team of slot 8
    EXPECT_EQ(bytes[165], 1); // speed locked
    r.seek(168);
    EXPECT_EQ(r.f32(), 2.0f);

    // A received record: both player bytes set, locks as any non-zero, debug always cleared.
    std::vector<uint8_t> in = bytes;
    in[133] = 1;
    in[134] = 1;
    in[144] = 1;
    in[166] = 9;
    in[4] = 1; // scenario byte: not taken
    VOK_Comm_Handler comm(nullptr, 8, nullptr, nullptr);
    // Set to the opposite of what the record says, so the check below shows that the record was
    // really applied.
    g.set_single_player(1);
    ASSERT_EQ(comm.set_shared_data(in.data(), 176), 1);
    // The comm handler lives on the stack and is only lent to the game's owning pointer. It must
    // be released before the test ends, or the game would delete an object that was never
    // allocated.
    g.comm_handler.reset(&comm);
    g.receive_options();
    EXPECT_EQ(g.is_single_player(), 0);
    EXPECT_EQ(g.get_teams_locked(), 1);
    EXPECT_EQ(g.get_debug_mode(), 0);
    EXPECT_EQ(g.is_scenario_game(), 0);
    // Any other length is ignored.
    g.set_single_player(1);
    // One byte short: the handler stores the block, but the options must stay as they were.
    comm.set_shared_data(in.data(), 175);
    g.receive_options();
    EXPECT_EQ(g.is_single_player(), 1);
    // The handler itself refuses 2001 bytes, and send_options then replaces the 175-byte block
    // with a full record of 176.
    EXPECT_EQ(comm.set_shared_data(in.data(), 2001), 0);
    g.send_options();
    int length = 0;
    comm.get_shared_data(&length);
    EXPECT_EQ(length, 176);
    (void)g.comm_handler.release();
}

// The path finders' budget follows the level of the game in use: multiplayer or single-player.
TEST_F(Engine_Object, PathFindingBudgetFromTheLevelInUse) {
    // Levels 0, 1 and 2 give 2500, 5000 and 7500, and the out-of-range levels 7 and 200 fall back
    // to 2500. In each row the level of the other game kind would give a different budget, so
    // picking the wrong one is noticed.
    struct Case {
        int multiplayer, single_level, mp_level;
        int32_t budget;
    } cases[] = {
        {0, 0, 2, 2500}, {0, 1, 0, 5000}, {0, 2, 0, 7500}, {0, 7, 1, 2500},
        {1, 2, 0, 2500}, {1, 0, 1, 5000}, {1, 0, 2, 7500}, {1, 1, 200, 2500},
    };
    game_->world = game_->create_world();
    ASSERT_NE(game_->world, nullptr);
    // A reference, so each check reads the path finder's present value and not a copy from before
    // the change.
    const int32_t& budget = game_->world->path_finder().budget;
    for (const Case& c : cases) {
        game_->set_multiplayer(c.multiplayer);
        game_->set_path_finding(c.single_level);
        game_->set_mp_path_finding(c.mp_level);
        game_->set_path_finding_budget();
        EXPECT_EQ(budget, c.budget) << c.multiplayer << " " << c.single_level << " " << c.mp_level;
    }
    // Loads name their level whatever the game kind.
    game_->set_path_finding_budget(1);
    EXPECT_EQ(budget, 5000);
    // The world's new games and loads reach the same setting, the teams and the seats through the
    // services its maker installs.
    VOK_World_Services* app = game_->world->services;
    ASSERT_NE(app, nullptr);
    // Back to single player at level 2, so the service must reach 7500 through the game's own
    // choice of level.
    game_->set_multiplayer(0);
    game_->set_path_finding(2);
    app->set_path_finding_budget();
    EXPECT_EQ(budget, 7500);
    game_->set_player_team(2, 3);
    game_->set_slot_player(4, 2);
    EXPECT_EQ(app->player_team(2), 3);
    // New games take the speed setting of their kind; loads give back the seats and the campaign.
    game_->set_game_speed(2.0f);
    // The two speeds differ so that the flag passed to new_game_speed visibly selects between
    // them.
    game_->set_mp_game_speed(1.0f);
    EXPECT_EQ(app->new_game_speed(0), 2.0f);
    EXPECT_EQ(app->new_game_speed(1), 1.0f);
    // The slot comes first and the player second, as in set_slot_player.
    app->restore_seat(5, 3);
    EXPECT_EQ(game_->get_slot_player(5), 3);
    // The last argument comes back as the game type. The all -1 call further down takes the game
    // out of the campaign again.
    app->restore_campaign(1, 0, 2, 4);
    EXPECT_EQ(app->game_type(), 4);
    EXPECT_EQ(game_->is_campaign_game(), 1);
    app->restore_campaign(-1, -1, -1, 0);
    EXPECT_EQ(app->game_type(), 0);
    EXPECT_EQ(game_->is_campaign_game(), 0);
    // Seat 4, filled before the restore calls, must not be disturbed by them.
    EXPECT_EQ(app->slot_player(4), 2);
}

TEST_F(Engine_Object, VersionTextsTeamsAndCountdowns) {
    VOK_Base_Game& g = *game_;
    // The text depends on the byte shifted right by one: 0 and 1 give code 0, shown as "1.1"; 2
    // gives code 1; 4 gives code 2; 6 gives 3 and 255 gives 127, both "1.X".
    const struct {
        uint8_t flags;
        const char* text;
    } versions[] = {{0, "1.1"}, {1, "1.1"}, {2, "1.0"}, {4, "1.1"}, {6, "1.X"}, {255, "1.X"}};
    for (const auto& v : versions) {
        g.set_player_flags(0, v.flags);
        EXPECT_STREQ(g.get_player_version_text(0), v.text) << int(v.flags);
    }
    g.set_player_flags(1, 1);
    g.set_player_version(1, 2);
    EXPECT_EQ(g.options.player_versions[1], 5); // the lowest bit stays
    // Slots 9 and -1 are outside the table and get the fallback team 1.
    EXPECT_EQ(g.get_player_team(9), 1);
    EXPECT_EQ(g.get_player_team(-1), 1);

    EXPECT_EQ(g.update_player_countdown(0, 10), 0); // 0 at start: a larger value is not taken
    g.clear_player_countdown(0);
    EXPECT_EQ(g.update_player_countdown(0, 10), -1);
    // The larger 30 is not stored, as the read below shows, and the call returns the 10 that
    // stays.
    EXPECT_EQ(g.update_player_countdown(0, 30), 10);
    int out = 0;
    g.get_player_countdown(0, &out);
    EXPECT_EQ(out, 10);
    EXPECT_EQ(g.update_player_countdown(0, 5), 10);
    g.clear_player_countdown(0);
    // After a clear even 99 is accepted, though it is larger than the 5 before it.
    EXPECT_EQ(g.update_player_countdown(0, 99), -1);
    g.get_player_countdown(0, &out);
    EXPECT_EQ(out, 99);
    // A recognisable value, to show that a bad slot leaves the output alone.
    out = 7;
    EXPECT_EQ(g.get_player_countdown(9, &out), 0);
    EXPECT_EQ(out, 7);
    // Two slots get the same player, so the search must return the lower one, 3.
    g.set_slot_player(3, 2);
    g.set_slot_player(5, 2);
    EXPECT_EQ(g.find_slot_of_player(2), 3);
    EXPECT_EQ(g.find_slot_of_player(7), -1);
}

TEST_F(Engine_Object, FrameStatistics) {
    VOK_Base_Game& g = *game_;
    // The categories must be set up first, since this decides which of them are manual.
    g.init_timing_categories();
    g.add_timing(0, 50); // manual: kept across seconds
    g.update_frame_statistics(1000);
    // With no frame counted the rate is reported as 1000 instead of 0.
    EXPECT_EQ(g.frame_rate, 1000u); // no frame in the second
    EXPECT_EQ(g.update_rate, 0u);
    EXPECT_EQ(g.get_timing_total(0), 50u);

    // These add up to 50 with 40 as the largest, the two figures checked after the second closes.
    for (uint32_t ms : {3u, 40u, 7u})
        g.add_timing(2, ms);
    g.add_timing(6, 20);
    g.frames_this_second = 25;
    g.count_update();
    g.update_frame_statistics(2000);
    EXPECT_EQ(g.get_timing(2).last_second_largest, 40u);
    EXPECT_EQ(g.get_timing_last_second(2), 50u);
    // Category 9 is derived, not measured: 50 - 20 - 0 = 30.
    EXPECT_EQ(g.get_timing_last_second(9), 30u);  // 2 less 6 and 7
    EXPECT_EQ(g.get_timing_last_second(4), 950u); // the rest of the second
    EXPECT_EQ(g.frame_rate, 25u);
    EXPECT_EQ(g.update_rate, 1u);
    EXPECT_EQ(g.get_last_update_count(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    // The 2 agrees with 50 ms spread over 25 frames.
    EXPECT_EQ(std::string(g.status_text).rfind("fps=25, rend=2, view=0,", 0), 0u) << g.status_text;
    // A category that is not manual starts again from 0 each second, unlike category 0 above.
    EXPECT_EQ(g.get_timing_total(2), 0u);
    g.reset_timing();
    EXPECT_EQ(g.get_timing_last_second(2), 0u);
    // A reset clears the figures but must keep the manual mark, or category 0 would lose its total
    // at the next second.
    EXPECT_EQ(g.get_timing(0).manual, 1u);
}

TEST_F(Engine_Object, GameSpeedRoundTripsThroughTheRegistry) {
    // Read as a tenth in single precision and written back as ten times, truncated: every stored
    // value must come back as it was.
    for (int stored = 1; stored <= 160; ++stored) {
        // Stored 7 is read as 0.7f, slightly below 0.7. Ten times that rounds back to exactly 7 in
        // single precision, while in double precision it would be 6.9999999 and truncate to 6.
        VOK_Registry(VOK_PRODUCT_REGISTRY_KEY).write_int(1, "Game Speed", stored);
        VOK_Engine_Settings settings;
        VOK_Startup_Record record;
        vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
        VOK_Registry reg(VOK_PRODUCT_REGISTRY_KEY);
        reg.write_int(1, "Graphics Detail Level", 3);
        vok_read_registry_settings(&reg, &record, &settings, &vok_process_settings);
        vok_write_registry_settings(&reg, &record, &settings, 0);
        EXPECT_EQ(reg.read_int(1, "Game Speed"), stored);
    }
}

TEST_F(Engine_Object, PauseAndWorldAccess) {
    VOK_Base_Game& g = *game_;
    g.comm_handler = std::make_unique<VOK_Comm_Handler>(nullptr, 8, nullptr, nullptr);
    g.game_state = VOK_STATE_RUNNING;
    EXPECT_EQ(g.is_paused(0), 0); // single player: only when forced
    g.set_pause(1, 4);
    EXPECT_EQ(g.is_paused(1), 1);
    EXPECT_EQ(g.pause_reason, 4);
    g.set_pause(1, 9); // already paused: nothing changes, not even the reason
    EXPECT_EQ(g.pause_reason, 4);
    // The pause set above is still in force, but in the editor state the game does not count as
    // paused even when forced.
    g.game_state = VOK_STATE_EDITOR;
    EXPECT_EQ(g.is_paused(1), 0);

    // There is no world yet: player lookups must return null and the totals report 0 instead of
    // reaching into it.
    EXPECT_EQ(g.get_player(-1), nullptr);
    EXPECT_EQ(g.get_current_player(), nullptr);
    int32_t a = 1, b = 1, c = 1;
    EXPECT_EQ(g.sum_player_totals(&a, &b, &c), 0);
    g.world = g.create_world();
    // Three players numbered 0 to 2 make 3 the first invalid number below.
    for (int n = 0; n < 3; ++n)
        g.world->players.push_back(std::make_unique<VOK_Player>(g.world, n, 1));
    g.set_current_player(2);
    EXPECT_EQ(g.get_current_player(), g.world->players[2].get());
    g.set_current_player(3); // not a player: unchanged
    EXPECT_EQ(g.world->viewed_player, 2);
    EXPECT_EQ(g.get_player(3), nullptr);
    g.set_map_fog(0);
    EXPECT_EQ(g.world->get_fog_of_war(), 0);
    EXPECT_EQ(g.sum_player_totals(&a, &b, &c), 1);
    g.toggle_pause();
    EXPECT_EQ(g.world->pause_flag, 1);
}

} // namespace

namespace {

// A scenario file: version text, information header, then a compressed body.
void write_scenario(const char* name, int32_t version, int32_t stamp, int32_t text_length, const char* text) {
    // The text length is written as given, not measured, so a test can announce more text than the
    // file holds.
    Byte_Writer w;
    w.bytes("1.21", 4);
    // For version 2 the 12 bytes are the version, the stamp and the text length; "hello" with its
    // terminator makes 18. Even 0x7FFFFFF0 + 12 still fits in 32 bits.
    w.i32(12 + text_length);
    w.i32(version);
    // Version 1 has no stamp, which is why such a file yields 0 below.
    if (version >= 2) w.i32(stamp);
    w.i32(text_length);
    if (text_length > 0 && text) w.bytes(text, std::strlen(text) + 1);
    // The error flag is shared by all save streams, so a failure left from earlier is cleared
    // first.
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(name, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    // The header goes out uncompressed, while the body after it uses the compressing write. The
    // two must not be swapped, as the reader takes them in the same way.
    VOK_Save_Stream::write_raw(fd, w.data().data(), static_cast<int>(w.size()));
    const uint8_t body[8] = {1, 2, 3};
    VOK_Save_Stream::write(fd, body, 8);
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
}

TEST_F(Engine_Object, ScenarioChecksumIsTheSaveTimeOfItsInformation) {
    std::filesystem::create_directories("scenario");
    // The first two files differ in nothing but the stamp, so different results can only come from
    // it.
    write_scenario("scenario\\a.scx", 2, 1000, 6, "hello");
    write_scenario("scenario\\b.scx", 2, 2000, 6, "hello");
    write_scenario("scenario\\old.scx", 1, 0, 0, nullptr);
    write_scenario("scenario\\long.scx", 2, 3000, 0x7FFFFFF0, nullptr);
    // Announces 50 bytes of text but holds 4, and the short body after them cannot make up the
    // rest.
    write_scenario("scenario\\short.scx", 2, 4000, 50, "cut");
    EXPECT_EQ(get_scenarion_checksum("a.scx"), 1000);
    EXPECT_EQ(get_scenarion_checksum("b.scx"), 2000);
    EXPECT_EQ(get_scenarion_checksum("old.scx"), 0);
    EXPECT_EQ(get_scenarion_checksum("long.scx"), 0);  // text length beyond any scenario
    EXPECT_EQ(get_scenarion_checksum("short.scx"), 0); // text cut short
    // A missing file gives the same 0 as a damaged one or one without a stamp.
    EXPECT_EQ(get_scenarion_checksum("none.scx"), 0);
    EXPECT_EQ(get_scenarion_checksum(""), 0);
}

} // namespace

namespace {

TEST_F(Engine_Object, FrameLogWritesALineOfThirtyNumbersPerSecondOfPlay) {
    write_tables({}, {{1, "x"}});
    VOK_Startup_Record record;
    // LOGFPS in the command line is what makes the game open its frame log.
    vok_fill_startup_record(&record, nullptr, nullptr, "NOSOUND LOGFPS", 1);
    record.single_instance = 0;
    {
        // The inner block destroys the game before the file is read, so the log is finished by
        // then.
        VOK_Headless_Game game(&record);
        ASSERT_EQ(game.get_error_code(), 0);
        ASSERT_NE(game.frame_log, nullptr);
        game.update_frame_statistics(1000); // not playing: no line
        game.game_state = VOK_STATE_RUNNING;
        game.update_frame_statistics(2000);
    }
    // The log is named by a Windows path, so the test maps it to the host's path in the same way.
    std::ifstream in(plat_path("c:\\fps.txt"));
    std::string line, extra;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_FALSE(std::getline(in, extra));
    // Thirty numbers have 29 commas between them.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 29) << line;
    EXPECT_EQ(line.substr(line.size() - 10), "0, -1, -1 ");
}

} // namespace

namespace {

TEST_F(Engine_Object, SoundFollowsTheApplicationsActivation) {
    write_tables({}, {{1, "x"}});
    {
        // The first game runs without sound in its own block, so it is gone before the registry is
        // read.
        VOK_Startup_Record record;
        vok_fill_startup_record(&record, nullptr, nullptr, "NOSOUND", 1);
        record.single_instance = 0;
        VOK_Headless_Game game(&record);
        ASSERT_EQ(game.get_error_code(), 0);
        EXPECT_EQ(game.sound_system, nullptr);
        EXPECT_EQ(game.music_player, nullptr);
        EXPECT_EQ(game.stream_sound_manager, nullptr);
    }
    // A run without sound must not store a volume of its own.
    EXPECT_EQ(VOK_Registry(VOK_PRODUCT_REGISTRY_KEY).read_int(1, "Sound Volume"), -1);

    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
    record.single_instance = 0;
    // Written before the game is built, since the set-up reads it. The registry holds the volume
    // as a positive number and the sound system as a negative one: 300 becomes -300.
    VOK_Registry(VOK_PRODUCT_REGISTRY_KEY).write_int(1, "Sound Volume", 300);
    VOK_Headless_Game game(&record);
    ASSERT_EQ(game.get_error_code(), 0);
    if (!game.sound_system) GTEST_SKIP() << "no audio device, not even the dummy one";
    EXPECT_EQ(game.sound_system->get_remembered_volume(), -300);
    // A made-up stream number, to show that losing the sound system also resets the menu's streams
    // to -1.
    game.menu_streams[0] = 4;
    // A zero WPARAM means that the application is being deactivated, which removes the sound
    // system and the interface sounds.
    game.window_proc(nullptr, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(game.sound_system, nullptr);
    EXPECT_EQ(game.interface_sounds, nullptr);
    EXPECT_EQ(game.menu_streams[0], -1);
    EXPECT_EQ(game.app_active, 0);
    // Activation builds both again, and the volume must survive the round trip.
    game.window_proc(nullptr, WM_ACTIVATEAPP, 1, 0);
    ASSERT_NE(game.sound_system, nullptr);
    EXPECT_EQ(game.sound_system->get_remembered_volume(), -300);
    EXPECT_NE(game.interface_sounds, nullptr);
    EXPECT_EQ(game.app_active, 1);
}

} // namespace
