#include "Platform/audio.h"
#include "Platform/cdaudio.h"
#include "Platform/clock.h"
#include "Platform/midi.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
plat_waveformat format(int channels, int bits, int rate) {
    plat_waveformat f;
    f.channels = static_cast<uint16_t>(channels);
    f.bits_per_sample = static_cast<uint16_t>(bits);
    f.samples_per_sec = static_cast<uint32_t>(rate);
    f.block_align = static_cast<uint16_t>(channels * bits / 8);
    f.avg_bytes_per_sec = f.samples_per_sec * f.block_align;
    return f;
}

// A mono 16-bit buffer holding the given samples.
HSOUNDBUF mono_buffer(const std::vector<int16_t>& samples, int rate = 44100) {
    HSOUNDBUF b = plat_audio_create_buffer(format(1, 16, rate), static_cast<uint32_t>(samples.size() * 2));
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_TRUE(plat_audio_lock(b, 0, static_cast<uint32_t>(samples.size() * 2), &p1, &n1, &p2, &n2));
    std::memcpy(p1, samples.data(), n1);
    plat_audio_unlock(b);
    return b;
}

std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    plat_audio_mix(out.data(), frames);
    return out;
}

class Mixer : public ::testing::Test {
  protected:
    void SetUp() override {
        plat_audio_set_manual(true);
        ASSERT_TRUE(plat_audio_open(44100));
        plat_audio_set_master_gain(1.0f);
    }
    void TearDown() override {
        plat_audio_close();
        plat_audio_set_manual(false);
    }
};
} // namespace

TEST_F(Mixer, VolumeAndPanScaleAFullScaleToneAsSpecified) {
    std::vector<int16_t> tone(4410);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(32767.0 * std::sin(2 * M_PI * 440.0 * i / 44100.0)));
    HSOUNDBUF b = mono_buffer(tone);
    const double g600 = std::pow(10.0, -600 / 2000.0);
    struct Case {
        int32_t volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, g600, g600},
        {0, -600, 1.0, g600}, // pan left: the right
                              // channel is lowered
        {0, 600, g600, 1.0},
        {-600, 600, g600 * g600, g600},
        {0, -10000, 1.0, 0.0},
        {-10000, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(plat_audio_set_volume(b, c.volume));
        ASSERT_TRUE(plat_audio_set_pan(b, c.pan));
        plat_audio_set_position(b, 0);
        plat_audio_play(b, false);
        auto out = mix(static_cast<int>(tone.size()));
        for (size_t i = 0; i < tone.size(); ++i) {
            ASSERT_NEAR(out[2 * i], tone[i] * c.left, 1.0) << c.volume << " " << c.pan << " at " << i;
            ASSERT_NEAR(out[2 * i + 1], tone[i] * c.right, 1.0) << c.volume << " " << c.pan << " at " << i;
        }
    }
    EXPECT_FALSE(plat_audio_set_volume(b, 1));
    EXPECT_FALSE(plat_audio_set_volume(b, -10001));
    EXPECT_FALSE(plat_audio_set_pan(b, 10001));
    plat_audio_release_buffer(b);
}

TEST_F(Mixer, OnceStopsAtTheEndLoopWrapsAndMasterGainApplies) {
    HSOUNDBUF b = mono_buffer(std::vector<int16_t>(100, 1000));
    plat_audio_play(b, false);
    EXPECT_EQ(plat_audio_status(b), plat_audio_playing);
    auto out = mix(150);
    EXPECT_EQ(out[2 * 99], 1000);
    EXPECT_EQ(out[2 * 100], 0); // past the end: silence
    EXPECT_EQ(plat_audio_status(b), 0u);

    plat_audio_set_position(b, 2 * 40);
    plat_audio_play(b, true);
    EXPECT_EQ(plat_audio_status(b), plat_audio_playing | plat_audio_looping);
    mix(70);
    uint32_t play = 0, write = 0;
    ASSERT_TRUE(plat_audio_get_position(b, &play, &write));
    EXPECT_EQ(play, 2u * 10u); // 40 + 70 wraps to 10
    plat_audio_set_master_gain(0.5f);
    out = mix(1);
    EXPECT_EQ(out[0], 500);
    plat_audio_stop(b);
    EXPECT_EQ(plat_audio_status(b), 0u);
    out = mix(1);
    EXPECT_EQ(out[0], 0);
    plat_audio_release_buffer(b);
}

TEST_F(Mixer, TwoPartLockWrapsAtTheEnd) {
    HSOUNDBUF b = plat_audio_create_buffer(format(2, 16, 44100), 400);
    ASSERT_NE(b, nullptr);
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_TRUE(plat_audio_lock(b, 300, 200, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 100u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 300);
    EXPECT_FALSE(plat_audio_lock(b, 0, 4, &p1, &n1, &p2, &n2)); // one lock at a time
    plat_audio_unlock(b);
    ASSERT_TRUE(plat_audio_lock(b, 0, 400, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 400u);
    EXPECT_EQ(n2, 0u);
    plat_audio_unlock(b);
    EXPECT_FALSE(plat_audio_lock(b, 400, 1, &p1, &n1, &p2, &n2));
    EXPECT_FALSE(plat_audio_lock(b, 0, 401, &p1, &n1, &p2, &n2));
    plat_audio_release_buffer(b);
    // Formats the mixer cannot play are refused.
    EXPECT_EQ(plat_audio_create_buffer(format(3, 16, 44100), 600), nullptr);
    EXPECT_EQ(plat_audio_create_buffer(format(2, 24, 44100), 600), nullptr);
    plat_waveformat bad = format(2, 16, 44100);
    bad.block_align = 3;
    EXPECT_EQ(plat_audio_create_buffer(bad, 600), nullptr);
    EXPECT_EQ(plat_audio_create_buffer(format(2, 16, 44100), 3), nullptr);
}

TEST_F(Mixer, FrequencyAndEightBitStereo) {
    // A 22050 Hz buffer advances half a frame per output frame at 44100.
    HSOUNDBUF b = mono_buffer(std::vector<int16_t>(100, 0), 22050);
    plat_audio_play(b, true);
    mix(100);
    uint32_t play;
    plat_audio_get_position(b, &play, nullptr);
    EXPECT_EQ(play, 2u * 50u);
    ASSERT_TRUE(plat_audio_set_frequency(b, 44100));
    mix(20);
    plat_audio_get_position(b, &play, nullptr);
    EXPECT_EQ(play, 2u * 70u);
    EXPECT_FALSE(plat_audio_set_frequency(b, 50));
    plat_audio_release_buffer(b);

    HSOUNDBUF s = plat_audio_create_buffer(format(2, 8, 44100), 2);
    void *p1, *p2;
    uint32_t n1, n2;
    plat_audio_lock(s, 0, 2, &p1, &n1, &p2, &n2);
    static_cast<uint8_t*>(p1)[0] = 0xC0; // +64 -> +16384
    static_cast<uint8_t*>(p1)[1] = 0x40; // -64 -> -16384
    plat_audio_unlock(s);
    plat_audio_play(s, false);
    auto out = mix(1);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], -16384);
    plat_audio_release_buffer(s);
}

TEST_F(Mixer, LockedBytesReachTheMixerOnlyAtUnlock) {
    // A wrapping lock over a playing buffer: the mixer keeps the old bytes until unlock, then
    // takes both parts at once, and bytes outside the lock stay as they were.
    HSOUNDBUF b = mono_buffer(std::vector<int16_t>(8, 100));
    ASSERT_TRUE(plat_audio_play(b, true));
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_TRUE(plat_audio_lock(b, 12, 8, &p1, &n1, &p2, &n2));
    EXPECT_EQ(static_cast<int16_t*>(p1)[0], 100); // the lock shows what the buffer holds
    for (uint32_t i = 0; i < n1 / 2; ++i)
        static_cast<int16_t*>(p1)[i] = 7000;
    for (uint32_t i = 0; i < n2 / 2; ++i)
        static_cast<int16_t*>(p2)[i] = 7000;
    auto before = mix(8);
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(before[2 * f], 100) << f;
    plat_audio_unlock(b);
    plat_audio_unlock(b); // a second unlock changes nothing
    auto after = mix(8);
    const int16_t expected[8] = {7000, 7000, 100, 100, 100, 100, 7000, 7000};
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(after[2 * f], expected[f]) << f;
    plat_audio_release_buffer(b);
}

TEST_F(Mixer, MixerLinesSetGains) {
    uint32_t min, max, value;
    ASSERT_TRUE(plat_mixer_get_line(plat_mixer_master, &min, &max, &value));
    EXPECT_LT(min, max);
    EXPECT_TRUE(plat_mixer_set_line(plat_mixer_master, min + (max - min) / 2));
    EXPECT_NEAR(plat_audio_master_gain(), 0.5f, 0.001f);
    EXPECT_TRUE(plat_mixer_set_line(plat_mixer_synth, min));
    EXPECT_EQ(plat_audio_music_gain(), 0.0f);
    EXPECT_FALSE(plat_mixer_get_line(plat_mixer_cd, &min, &max, &value));
    plat_mixer_set_line(plat_mixer_master, max);
    plat_mixer_set_line(plat_mixer_synth, max);
}

TEST(AudioDevice, DummyDriverPlaysSilenceThroughTheDevice) {
    // The tests run with SDL_AUDIODRIVER=dummy: opening must succeed, not fail, and the device's
    // own thread must really pull samples.
    plat_audio_set_manual(false);
    ASSERT_TRUE(plat_audio_open(22050));
    EXPECT_TRUE(plat_audio_is_open());
    EXPECT_EQ(plat_audio_rate(), 22050);
    HSOUNDBUF b = plat_audio_create_buffer(format(2, 16, 22050), 4000);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(plat_audio_play(b, true));
    EXPECT_EQ(plat_audio_status(b), plat_audio_playing | plat_audio_looping);
    // Waits (up to 10 s, so a slow machine cannot fail it) for the device to move the play position.
    uint32_t start = 0, play = 0, write = 0;
    ASSERT_TRUE(plat_audio_get_position(b, &start, &write));
    for (int i = 0; i < 1000 && play == start; ++i) {
        plat_sleep(10);
        ASSERT_TRUE(plat_audio_get_position(b, &play, &write));
    }
    EXPECT_NE(play, start) << "the device never mixed";
    EXPECT_LT(play, 4000u);
    EXPECT_EQ(plat_audio_status(b), plat_audio_playing | plat_audio_looping); // looping: still playing
    // A new buffer holds silence, so the mix is silence.
    const std::vector<int16_t> out = mix(512);
    EXPECT_EQ(out, std::vector<int16_t>(1024, 0));
    plat_audio_release_buffer(b);
    plat_audio_close();
    EXPECT_FALSE(plat_audio_is_open());
}

// Run under ThreadSanitizer in CI: the device's thread mixes while this thread refills, turns and
// releases buffers the way the stream manager and the sound system do.
TEST(MixerThread, DeviceCallbackMixesWhileTheEngineWrites) {
    plat_audio_set_manual(false);
    ASSERT_TRUE(plat_audio_open(22050));
    const plat_waveformat f = format(2, 16, 22050);
    HSOUNDBUF b = plat_audio_create_buffer(f, 8820); // 0.1 s
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(plat_audio_play(b, true));
    uint32_t first = 0, play = 0;
    plat_audio_get_position(b, &first, nullptr);
    bool moved = false;
    const uint32_t start = SDL_GetTicks();
    for (int round = 0; SDL_GetTicks() - start < 400 || (!moved && SDL_GetTicks() - start < 3000); ++round) {
        void *p1, *p2;
        uint32_t n1, n2;
        // The whole buffer, filled slowly as a refill from the disk would: longer than a device
        // period, so the device thread mixes while the bytes are being written.
        ASSERT_TRUE(plat_audio_lock(b, 0, 8820, &p1, &n1, &p2, &n2));
        // Plain stores: the race detector does not see into memset.
        auto* bytes = static_cast<uint8_t*>(p1);
        for (uint32_t i = 0; i < n1; ++i) {
            bytes[i] = static_cast<uint8_t>(round & 0x7F);
            if (i % 882 == 881) SDL_Delay(3);
        }
        plat_audio_unlock(b);
        plat_audio_set_volume(b, -(round % 20) * 100);
        plat_audio_set_pan(b, (round % 5 - 2) * 1000);
        plat_audio_set_master_gain(0.5f + 0.01f * static_cast<float>(round % 50));
        // A short sound made, played and released meanwhile.
        HSOUNDBUF shot = plat_audio_create_buffer(f, 400);
        plat_audio_play(shot, false);
        plat_audio_release_buffer(shot);
        plat_audio_get_position(b, &play, nullptr);
        moved = moved || play != first;
        SDL_Delay(1);
    }
    EXPECT_TRUE(moved) << "the device thread never mixed";
    plat_audio_release_buffer(b);
    plat_audio_close();
    plat_audio_set_master_gain(1.0f);
}

TEST(CdAudio, OpeningFails) {
    EXPECT_EQ(plat_cd_open(), 0u);
}

TEST(Midi, LengthOfAStandardFileAndRefusals) {
    // Format 0, 96 ticks a quarter, tempo 250000 us, one note lasting 192 ticks, end of track.
    const uint8_t smf[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,
                           0,    1,    0,    96,   'M',  'T',  'r',  'k',  0,    0,
                           0,    20,   0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, // tempo 250000
                           0x00, 0x90, 60,   100,  0x81, 0x40, 0x80, 60,   0,    // 192 ticks later
                           0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(plat_midi_file_length(smf, sizeof smf), 500); // 2 quarters at 250 ms
    EXPECT_EQ(plat_midi_file_length(smf, 20), -1);          // truncated
    const uint8_t junk[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    EXPECT_EQ(plat_midi_file_length(junk, sizeof junk), -1);
    EXPECT_EQ(plat_midi_open("no such file.mid"), 0u);
}

namespace {
// A standard MIDI file of the given division and track bodies (each ends as given: no end-of-track
// meta is added).
std::vector<uint8_t> smf(uint16_t division, const std::vector<std::vector<uint8_t>>& tracks) {
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    f.push_back(static_cast<uint8_t>(tracks.size() >> 8));
    f.push_back(static_cast<uint8_t>(tracks.size()));
    f.push_back(static_cast<uint8_t>(division >> 8));
    f.push_back(static_cast<uint8_t>(division));
    for (const auto& t : tracks) {
        const uint32_t n = static_cast<uint32_t>(t.size());
        f.insert(f.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

int64_t midi_length(const std::vector<uint8_t>& f) {
    return plat_midi_file_length(f.data(), f.size());
}
} // namespace

TEST(Midi, NumbersStatusDivisionAndTempoMaps) {
    const std::vector<uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
    auto track = [&](std::vector<uint8_t> body) {
        body.insert(body.end(), end.begin(), end.end());
        return body;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int64_t length;
    };
    const Case cases[] = {
        // Delta times: four bytes at most; 0x0FFFFFFF ticks at 96 a quarter, 120 beats a minute.
        {"four-byte delta", smf(96, {track({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1})}), 1398101328},
        {"five-byte delta", smf(96, {track({0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1})}), -1},
        {"five-byte meta length", smf(96, {track({0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00})}), -1},
        // Running status carries over channel messages, but meta and system-exclusive events end it.
        {"running status", smf(96, {track({0x00, 0x90, 60, 1, 0x60, 61, 1})}), 500},
        {"running status after meta",
         smf(96, {track({0x00, 0x90, 60, 1, 0x00, 0xFF, 0x01, 0x00, 0x60, 61, 1})}), -1},
        {"running status after sysex",
         smf(96, {track({0x00, 0x90, 60, 1, 0x00, 0xF0, 0x01, 0xF7, 0x60, 61, 1})}), -1},
        {"status again after meta", smf(96, {track({0x00, 0xFF, 0x01, 0x00, 0x60, 0x90, 61, 1})}), 500},
        {"no status at all", smf(96, {track({0x00, 60, 1})}), -1},
        {"system common message", smf(96, {track({0x00, 0xF2, 0x00, 0x00})}), -1},
        // SMPTE: 25 frames a second of 40 ticks, 2500 ticks.
        {"SMPTE division", smf(static_cast<uint16_t>(0xE728), {track({0x93, 0x44, 0x90, 60, 1})}), 2500},
        {"SMPTE without ticks", smf(static_cast<uint16_t>(0xE700), {track({0x00, 0x90, 60, 1})}), -1},
        // A tempo map in the first track of a format-1 file, notes in the second: 96 ticks at
        // 500 ms a quarter, 96 at 250 ms, then 96 more at 1 s.
        {"tempo map",
         smf(96, {track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 0x03,
                         0x03, 0xD0, 0x90, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}),
                  track({0x82, 0x20, 0x90, 60, 1})}),
         1750},
        {"empty file", std::vector<uint8_t>(), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(midi_length(c.file), c.length) << c.what;
}

TEST(Midi, HugeDeltasAndTempoClampTheLength) {
    // Two million deltas of 0x0FFFFFFF ticks at the slowest tempo and one tick a quarter: far past
    // what 64 bits of milliseconds hold.
    std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 60, 1};
    for (int i = 0; i < 2100000; ++i)
        body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x7F, 60, 1});
    EXPECT_EQ(midi_length(smf(1, {body})), int64_t(1) << 62);
}
