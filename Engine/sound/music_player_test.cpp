/*
 * Drives a music player through its public calls on a clock the tests move by hand, so track
 * lengths are exact and no test waits for real time. Each test writes its own numbered tracks
 * under a scratch music folder, starts a range, advances the clock or the mixer and then sends a
 * timer message, after which the player should have moved on. The cases cover track order with and
 * without repeat, clamped ranges and volumes, pausing while the application is inactive, and
 * streamed tracks.
 */
#include "Engine/sound/music_player.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Engine/sound/test_util.h"
#include "Platform/clock.h"
#include "Platform/midi.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sound_test;

namespace {
uint32_t now = 0;
uint32_t clock_source() {
    return now;
}
constexpr UINT WM_TIMER_MSG = 0x0113;
constexpr UINT WM_ACTIVATEAPP_MSG = 0x001C;
HWND const window = reinterpret_cast<HWND>(0x10);

// A standard MIDI file that lasts `ms` milliseconds (1 tick = 1 ms).
std::vector<uint8_t> midi_file(uint32_t ms) {
    // The track data starts at byte 22, after the 14-byte file header and the 8-byte track header.
    // With 1000 ticks to a quarter note and a tempo of 1,000,000 microseconds per quarter note, a
    // tick is one millisecond.
    std::vector<uint8_t> d = {'M', 'T', 'h', 'd', 0, 0, 0, 6,    0,    0,    0,    1,    0x03, 0xE8, 'M',
                              'T', 'r', 'k', 0,   0, 0, 0, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
    uint8_t vlq[4];
    int n = 0;
    // The delay before the end marker is a variable-length number: seven bits to a byte, highest
    // group first, the top bit set on all but the last byte. The groups come out lowest first, so
    // they are stacked and then pushed in reverse: 1000 gives 0x68 and 0x87, written as 0x87 0x68.
    // Four bytes hold lengths below 2^28.
    vlq[n++] = static_cast<uint8_t>(ms & 0x7F);
    while (ms >>= 7)
        vlq[n++] = static_cast<uint8_t>(0x80 | (ms & 0x7F));
    while (n)
        d.push_back(vlq[--n]);
    d.insert(d.end(), {0xFF, 0x2F, 0x00});
    // One byte of the length field is enough: the data is 7 bytes of tempo, at most 4 of delay and
    // 3 of end marker.
    d[21] = static_cast<uint8_t>(d.size() - 22);
    return d;
}

class Music : public ::testing::Test {
  protected:
    void SetUp() override {
        plat_set_clock(clock_source);
        now = 1000;
        root = std::filesystem::current_path() / "music-test";
        // Files left by an earlier test would add to the track count, so the folder starts empty.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "sound" / "midi");
        std::filesystem::create_directories(root / "sound" / "stream");
        program = root.string();
    }
    void TearDown() override { plat_set_clock(nullptr); }
    void pump(VOK_Music_Player& p) { p.handle_message(window, WM_TIMER_MSG, 1, 0); }
    std::filesystem::path root;
    std::string program;
};
} // namespace

TEST_F(Music, CdNeverOpensAndMidiTakesOver) {
    for (int i = 1; i <= 3; ++i)
        write_file((root / "sound" / "midi" / ("music" + std::to_string(i) + ".mid")).string(),
                   midi_file(100));
    VOK_Music_Player player(VOK_Music_Player::cd_audio, nullptr, window, nullptr, nullptr, program.c_str());
    EXPECT_EQ(player.is_open(), 0);
    EXPECT_EQ(player.play_file("x", 0, 0), 0);
    EXPECT_EQ(player.play_tracks(2, 9, 1, 0, 0), 0);
    int source = 0;
    EXPECT_EQ(player.get_state(&source, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(source, 1);
    ASSERT_EQ(player.set_music_type(VOK_Music_Player::midi), 1);
    EXPECT_EQ(player.set_music_type(VOK_Music_Player::midi), 1);
    EXPECT_EQ(player.get_track_count(), 3);

    // 1, 2, 3, 1, 2, 3 with repeat.
    ASSERT_EQ(player.play_tracks(1, 3, 1, 0, 0), 1);
    std::vector<int> order{player.get_current_track()};
    // Each step of 150 ms passes the end of a 100 ms track, so one timer message brings one change
    // of track.
    for (int step = 0; step < 5; ++step) {
        now += 150;
        pump(player);
        order.push_back(player.get_current_track());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 2, 3}));

    // Without repeat the music stops after track 3.
    ASSERT_EQ(player.play_tracks(2, 3, 0, 0, 0), 1);
    now += 150;
    pump(player);
    EXPECT_EQ(player.get_current_track(), 3);
    // Track 3 has ended by now: further timer messages must neither start the range again nor
    // leave a notification outstanding.
    now += 150;
    pump(player);
    now += 150;
    pump(player);
    EXPECT_EQ(player.get_current_track(), 3);
    EXPECT_EQ(player.get_expected_notifications(), 0);

    // (5, 2) with three files asks for 3 to 3.
    player.play_tracks(5, 2, 0, 0, 0);
    int first, last, track, repeat;
    char name[263];
    uint32_t pos;
    ASSERT_EQ(player.get_state(&source, &first, &last, &track, name, &repeat, &pos), 1);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(track, 3);
    now += 40;
    player.get_state(&source, &first, &last, &track, name, &repeat, &pos);
    EXPECT_EQ(pos, 40u);

    // The remembered volume is clamped to -10000..0 at both ends.
    EXPECT_EQ(player.set_volume(-20000, 1), 0);
    EXPECT_EQ(player.get_remembered_volume(), -10000);
    player.set_volume(500, 1);
    EXPECT_EQ(player.get_remembered_volume(), 0);
    EXPECT_EQ(player.stop(), 1);
    EXPECT_EQ(player.is_playing(), 0);
}

TEST_F(Music, DeactivationPausesAndActivationResumes) {
    write_file((root / "sound" / "midi" / "music1.mid").string(), midi_file(1000));
    write_file((root / "sound" / "midi" / "music2.mid").string(), midi_file(1000));
    VOK_Music_Player player(VOK_Music_Player::midi, nullptr, window, nullptr, nullptr, program.c_str());
    ASSERT_TRUE(player.is_open());
    ASSERT_EQ(player.play_tracks(1, 2, 1, 0, 0), 1);
    now += 300;
    player.handle_message(window, WM_ACTIVATEAPP_MSG, 0, 0);
    EXPECT_EQ(player.is_paused(), 1);
    now += 5000; // time in the background does not count
    pump(player);
    EXPECT_EQ(player.get_current_track(), 1);
    player.handle_message(window, WM_ACTIVATEAPP_MSG, 1, 0);
    EXPECT_EQ(player.is_paused(), 0);
    // The 300 ms before the switch and these 600 make 900 of the track's 1000 ms; the next 200 go
    // past its end.
    now += 600;
    pump(player);
    EXPECT_EQ(player.get_current_track(), 1);
    now += 200;
    pump(player);
    EXPECT_EQ(player.get_current_track(), 2);

    // Paused by the game, then switched away and back: the music runs again.
    EXPECT_EQ(player.pause(), 1);
    player.handle_message(window, WM_ACTIVATEAPP_MSG, 0, 0);
    player.handle_message(window, WM_ACTIVATEAPP_MSG, 1, 0);
    EXPECT_EQ(player.is_paused(), 0);
    EXPECT_EQ(player.resume(), 0); // not paused
    // A file by name gets ".mid" when it has no extension.
    write_file((root / "sound" / "midi" / "theme.mid").string(), midi_file(50));
    EXPECT_EQ(player.play_file("theme", 1, 0), 1);
    EXPECT_EQ(player.play_file("missing", 1, 0), 0);
}

TEST_F(Music, StreamedTracksFollowEachOther) {
    Manual_Mixer mixer(22050);
    ASSERT_TRUE(mixer.ok);
    for (int i = 1; i <= 2; ++i)
        write_file((root / "sound" / "stream" / ("music" + std::to_string(i) + ".wav")).string(),
                   make_wav(std::vector<int16_t>(2205, static_cast<int16_t>(1000 * i)), 1, 22050));
    // Declared before the player, so that it is destroyed after it.
    VOK_Stream_Sound_Manager streams;
    streams.set_folder((program + "/sound/").c_str());
    VOK_Music_Player player(VOK_Music_Player::stream_wav, nullptr, window, nullptr, nullptr, program.c_str());
    ASSERT_TRUE(player.is_open());
    EXPECT_EQ(player.get_track_count(), 2);
    player.set_volume(-600, 1);
    ASSERT_EQ(player.play_tracks(1, player.get_track_count(), 1, 0, 0), 1);
    EXPECT_EQ(plat_audio_get_volume(streams.get_buffer(player.get_stream())), -600);
    std::vector<int> order{player.get_current_track()};
    // A track is 2205 samples, 100 ms at 22050 Hz, and each round mixes about half of one. Only
    // changes of track are recorded, and the limit of 40 rounds ends the loop if the player stops
    // moving on.
    for (int i = 0; i < 40 && order.size() < 4; ++i) {
        mix_left(1102);
        streams.update();
        pump(player);
        if (player.get_current_track() != order.back()) order.push_back(player.get_current_track());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
    player.close();
    EXPECT_EQ(player.get_stream(), -1);
    EXPECT_EQ(streams.get_count(), 0);
}
