#include "Engine/sound/stream_sound_manager.h"
#include "Engine/sound/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sound_test;

namespace {
class Streams : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mixer.ok);
        dir = std::filesystem::current_path() / "stream-test";
        std::filesystem::create_directories(dir);
    }
    std::string file(const char* name) { return (dir / name).string(); }

    // Plays a handle to its end: mixes in steps of `step` frames with an update after each, and returns
    // the left channel of everything mixed.
    std::vector<int16_t> play_out(VOK_Stream_Sound_Manager& m, int handle, int step = 4410, int limit = 200) {
        std::vector<int16_t> all;
        for (int i = 0; i < limit && m.is_playing(handle); ++i) {
            auto part = mix_left(step);
            all.insert(all.end(), part.begin(), part.end());
            m.update();
        }
        return all;
    }

    Manual_Mixer mixer{44100};
    std::filesystem::path dir;
};
} // namespace

TEST_F(Streams, SoxWavPlaysSampleForSampleAndReleasesItself) {
    if (!have_program("sox")) GTEST_SKIP() << "sox is not installed";
    const std::string wav = file("tone.wav");
    ASSERT_TRUE(
        run("sox -n -r 44100 -c 1 -b 16 -e signed-integer '" + wav + "' synth 1.3 sine 440 norm -0.1"));
    auto bytes = read_file(wav);
    ASSERT_GT(bytes.size(), 44u);

    VOK_Stream_Sound_Manager m;
    const int h = m.load(wav.c_str(), VOK_Stream_Sound_Manager::auto_release, 1, 1);
    ASSERT_EQ(h, 0);
    ASSERT_EQ(m.play(h), 1);
    auto out = play_out(m, h);
    const size_t n = (bytes.size() - 44) / 2;
    ASSERT_GE(out.size(), n);
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(out[i], static_cast<int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8))) << i;
    for (size_t i = n; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_NEAR(frequency(out, 0, n, 44100), 440.0, 1.0);
    EXPECT_EQ(m.is_playing(h), 0);
    m.update(); // started and stopped: released
    EXPECT_EQ(m.get_count(), 0);
}

// The menu music is WAV data under the .mp3 names the game asks for.
TEST_F(Streams, SoxWavUnderAnMp3NamePlaysAsWav) {
    if (!have_program("sox")) GTEST_SKIP() << "sox is not installed";
    const std::string wav = file("town.wav"), named = file("town.mp3");
    ASSERT_TRUE(run("sox -n -r 44100 -c 1 -b 16 -e signed-integer '" + wav + "' synth 0.5 sine 330 norm -1"));
    ASSERT_TRUE(run("cp '" + wav + "' '" + named + "'"));
    const auto bytes = read_file(named);
    VOK_Stream_Sound_Manager m;
    const int h = m.load(named.c_str(), 0, 1, 1);
    ASSERT_GE(h, 0);
    ASSERT_EQ(m.play(h), 1);
    const auto out = play_out(m, h);
    const size_t n = (bytes.size() - 44) / 2;
    ASSERT_GE(out.size(), n);
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(out[i], static_cast<int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8))) << i;
}

TEST_F(Streams, LameMp3DecodesToTheTonesFrequencyAndLength) {
    if (!have_program("sox") || !have_program("lame")) GTEST_SKIP() << "sox or lame is not installed";
    const std::string wav = file("t.wav"), mp3 = file("tone.mp3");
    ASSERT_TRUE(run("sox -n -r 44100 -c 1 -b 16 -e signed-integer '" + wav + "' synth 2 sine 440 norm -1"));
    ASSERT_TRUE(run("lame --quiet -b 128 '" + wav + "' '" + mp3 + "'"));

    VOK_Stream_Sound_Manager m;
    const int h = m.load(mp3.c_str(), 0, 1, 1);
    ASSERT_GE(h, 0);
    plat_waveformat f;
    ASSERT_TRUE(plat_audio_buffer_format(m.get_buffer(h), &f));
    EXPECT_EQ(f.samples_per_sec, 44100u);
    EXPECT_EQ(f.channels, 1);
    ASSERT_EQ(m.play(h), 1);
    EXPECT_EQ(m.play(h), 1); // already playing: not restarted
    auto out = play_out(m, h);
    EXPECT_EQ(m.is_playing(h), 0);
    size_t first = out.size(), last = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs(out[i]) > 300) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, last);
    const double seconds = (last - first) / 44100.0;
    EXPECT_NEAR(seconds, 2.0, 0.03);
    EXPECT_NEAR(frequency(out, first + 4410, last - 4410, 44100), 440.0, 1.0);

    // Not auto-released: rewound, and it plays again from the start.
    EXPECT_EQ(m.get_count(), 1);
    ASSERT_EQ(m.play(h), 1);
    auto again = play_out(m, h);
    EXPECT_NEAR(static_cast<double>(again.size()), static_cast<double>(out.size()), 4410.0 * 2);
}

TEST_F(Streams, TruncatedOrNonAudioStreamsEndCleanly) {
    VOK_Stream_Sound_Manager m;
    // A header that claims ten megabytes over 3000 samples: the sound plays what is there and ends.
    auto samples = ramp(3000);
    write_file(file("short.wav"), make_wav(samples, 1, 44100, 10 << 20));
    int h = m.load(file("short.wav").c_str(), 0, 1, 2);
    ASSERT_GE(h, 0);
    m.play(h);
    auto out = play_out(m, h, 2205);
    EXPECT_EQ(m.is_playing(h), 0);
    ASSERT_GE(out.size(), samples.size());
    EXPECT_EQ(decltype(samples)(out.begin(), out.begin() + static_cast<long>(samples.size())), samples);

    // Not audio at all.
    write_file(file("text.wav"), std::vector<uint8_t>(100, 'x'));
    EXPECT_EQ(m.load(file("text.wav").c_str(), 0, 1, 6), -1);
    write_file(file("text.mp3"), std::vector<uint8_t>(10000, 'x'));
    EXPECT_EQ(m.load(file("text.mp3").c_str(), 0, 1, 6), -1);
    write_file(file("empty.mp3"), {});
    EXPECT_EQ(m.load(file("empty.mp3").c_str(), 0, 1, 6), -1);
    write_file(file("header.wav"), make_wav({}, 1, 44100));
    EXPECT_EQ(m.load(file("header.wav").c_str(), 0, 1, 6), -1); // no samples
    auto bad_format = make_wav(samples, 1, 44100);
    bad_format[20] = 3; // float data
    write_file(file("float.wav"), bad_format);
    EXPECT_EQ(m.load(file("float.wav").c_str(), 0, 1, 6), -1);
    EXPECT_EQ(m.load(file("missing.wav").c_str(), 0, 1, 6), -1);
    EXPECT_EQ(m.get_count(), 1);

    if (have_program("sox") && have_program("lame")) {
        const std::string wav = file("t2.wav"), mp3 = file("t2.mp3");
        ASSERT_TRUE(run("sox -n -r 22050 -c 2 -b 16 -e signed-integer '" + wav + "' synth 3 sine 440"));
        ASSERT_TRUE(run("lame --quiet '" + wav + "' '" + mp3 + "'"));
        auto data = read_file(mp3);
        // Cut in the middle of a frame, then garbage after good frames.
        std::vector<uint8_t> cut(data.begin(), data.begin() + data.size() / 2 + 77);
        write_file(file("cut.mp3"), cut);
        std::vector<uint8_t> junk = cut;
        for (int i = 0; i < 20000; ++i)
            junk.push_back(static_cast<uint8_t>(i * 37 + 11));
        write_file(file("junk.mp3"), junk);
        for (const char* name : {"cut.mp3", "junk.mp3"}) {
            const int hh = m.load(file(name).c_str(), VOK_Stream_Sound_Manager::auto_release, 1, 2);
            ASSERT_GE(hh, 0) << name;
            m.play(hh);
            play_out(m, hh);
            EXPECT_EQ(m.is_playing(hh), 0) << name;
            m.update();
            EXPECT_EQ(m.get_buffer(hh), nullptr) << name; // released
        }
        // Capital letters in the extension: opened as WAV, which an MP3 is not.
        write_file(file("upper.MP3"), data);
        EXPECT_EQ(m.load(file("upper.MP3").c_str(), 0, 1, 6), -1);
    }
}

TEST_F(Streams, ExactlyOneHalfAndBufferSizes) {
    VOK_Stream_Sound_Manager m;
    // 1 second at 22050 Hz mono 16-bit: 44100 bytes, halves of 22050 bytes (11025 samples).
    auto samples = ramp(11025);
    write_file(file("half.wav"), make_wav(samples, 1, 22050));
    const int h = m.load(file("half.wav").c_str(), 0, 1, 1);
    ASSERT_EQ(plat_audio_buffer_size(m.get_buffer(h)), 44100u);
    m.play(h);
    auto out = play_out(m, h, 2205); // output at 44100: two frames per sample
    EXPECT_EQ(m.is_playing(h), 0);
    EXPECT_EQ(out[0], samples[0]);
    EXPECT_EQ(out[2 * 11024], samples[11024]);
    for (size_t i = 2 * 11025; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0);
    // It stopped at the end of its silent second half, within one update step.
    EXPECT_LE(out.size(), 2u * 22050u + 2205u);

    // An odd byte rate times seconds makes the buffer one byte larger: 8-bit mono at 11025 Hz.
    std::vector<uint8_t> eight = make_wav({}, 1, 11025);
    eight[28] = 0x11;
    eight[29] = 0x2B;
    eight[30] = 0; // 11025 bytes a second
    eight[32] = 1;
    eight[34] = 8;
    eight[40] = 100;
    eight.resize(44 + 100, 0x80);
    write_file(file("eight.wav"), eight);
    const int e = m.load(file("eight.wav").c_str(), 0, 1, 1);
    ASSERT_GE(e, 0);
    EXPECT_EQ(plat_audio_buffer_size(m.get_buffer(e)), 11026u);

    // Handles count up and start again at 0 after release_all; unknown handles do nothing.
    EXPECT_EQ(e, h + 1);
    EXPECT_EQ(m.play(99), 0);
    EXPECT_EQ(m.stop(99), 0);
    EXPECT_EQ(m.release(99), 0);
    EXPECT_EQ(m.seek(h, 0), 0);
    m.release_all();
    EXPECT_EQ(m.load(file("half.wav").c_str(), 0, 1, 1), 0);
}

TEST_F(Streams, RelativeNamesAndGetPlaying) {
    write_file(file("a.wav"), make_wav(ramp(44100), 1, 44100));
    VOK_Stream_Sound_Manager m;
    const std::string folder = dir.string() + "/";
    EXPECT_EQ(m.set_folder(folder.c_str()), static_cast<int>(folder.size()) + 1);
    EXPECT_EQ(m.set_folder(nullptr), 0);
    const int h = m.load("a.wav", 0, 0, 6);
    ASSERT_GE(h, 0);
    EXPECT_EQ(m.load("b.wav", 0, 0, 6), -1);
    // Not in the sound folder: tried under the CD path's "game\" folder.
    std::filesystem::create_directories(dir / "cd" / "game" / dir.relative_path());
    write_file((dir / "cd" / "game" / dir.relative_path() / "b.wav").string(), make_wav(ramp(100), 1, 44100));
    m.set_cd_path((dir.string() + "/cd/").c_str());
    EXPECT_GE(m.load("b.wav", 0, 0, 6), 0);

    char names[5][260];
    uint32_t positions[5];
    EXPECT_EQ(m.get_playing(5, names, positions), 0);
    m.play(h);
    EXPECT_EQ(m.get_playing(-1, names, positions), 0);
    ASSERT_EQ(m.get_playing(5, names, positions), 1);
    EXPECT_STREQ(names[0], "a.wav");
    EXPECT_EQ(m.stop(h), 1);
    EXPECT_EQ(m.is_playing(h), 0);
    EXPECT_EQ(m.set_volume(h, -600), 1);
    EXPECT_EQ(m.set_volume(h, 5), 0);
}

TEST_F(Streams, WavSeeksStayInsideTheSamples) {
    // 3000 samples, then another chunk whose bytes must never play.
    const auto samples = ramp(3000);
    auto bytes = make_wav(samples, 1, 44100);
    for (const char c : std::string("LIST\x10\0\0\0", 8))
        bytes.push_back(static_cast<uint8_t>(c));
    bytes.insert(bytes.end(), 16, 0x7F);
    write_file(file("chunks.wav"), bytes);
    struct Case {
        uint32_t position;
        size_t first_sample; // where play starts
    };
    const Case cases[] = {
        {10, 0}, // inside the header: from the first sample
        {44 + 2 * 1000, 1000},
        {44 + 2 * 1000 + 1, 1000},  // half a sample: back to its start
        {44 + 2 * 3000 + 20, 3000}, // past the samples: nothing is left to play
    };
    for (const Case& c : cases) {
        VOK_Stream_Sound_Manager m;
        const int h = m.load(file("chunks.wav").c_str(), 0, 1, 1);
        ASSERT_GE(h, 0);
        ASSERT_EQ(m.seek(h, c.position), 1);
        ASSERT_EQ(m.play(h), 1);
        const auto out = play_out(m, h);
        const size_t n = samples.size() - c.first_sample;
        ASSERT_GE(out.size(), n) << c.position;
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
                  std::vector<int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(c.first_sample),
                                       samples.end()))
            << c.position;
        for (size_t i = n; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << c.position << " at " << i;
    }
}
