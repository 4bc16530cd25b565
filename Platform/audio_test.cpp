#include "Platform/audio.h"
#include "Platform/cdaudio.h"
#include "Platform/midi.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(plat_audio_lock(b, 0, 400, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 400u);
    EXPECT_EQ(n2, 0u);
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
    plat_audio_play(s, false);
    auto out = mix(1);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], -16384);
    plat_audio_release_buffer(s);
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

TEST(AudioDevice, DummyDriverOpensAndStaysSilent) {
    // The tests run with SDL_AUDIODRIVER=dummy: opening must succeed, not fail.
    plat_audio_set_manual(false);
    ASSERT_TRUE(plat_audio_open(22050));
    EXPECT_EQ(plat_audio_rate(), 22050);
    HSOUNDBUF b = plat_audio_create_buffer(format(2, 16, 22050), 4000);
    EXPECT_TRUE(plat_audio_play(b, true));
    plat_audio_release_buffer(b);
    plat_audio_close();
    EXPECT_FALSE(plat_audio_is_open());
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
