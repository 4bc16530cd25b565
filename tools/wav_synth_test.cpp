/*
 * Exercises the stages of the sound tool: wav_encode on fixed samples, with the header read back
 * field by field, then parse_sound_recipes feeding synthesise, then the parser's refusals. The
 * tests share no state, and the order of the reads in the header test is itself the layout being
 * checked.
 */
#include "tools/wav_synth.h"

#include "Engine/foundation/byte_io.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Wav_Synth, writes_a_canonical_44_byte_header) {
    const std::vector<int16_t> samples = {0, 1000, -1000, 32767};
    const std::vector<uint8_t> wav = wav_encode(samples, 22050);
    ASSERT_EQ(wav.size(), 44u + 8);
    Byte_Reader r(wav.data(), wav.size());
    char tag[4];
    r.bytes(tag, 4);
    EXPECT_EQ(std::string(tag, 4), "RIFF");
    // The RIFF size leaves out the tag and the size field, so 52 bytes of file give 44.
    EXPECT_EQ(r.u32(), 36u + 8);
    r.bytes(tag, 4);
    EXPECT_EQ(std::string(tag, 4), "WAVE");
    r.bytes(tag, 4);
    EXPECT_EQ(std::string(tag, 4), "fmt ");
    EXPECT_EQ(r.u32(), 16u);
    // The fields the engine's loader takes from bytes 20 to 35, and the data length at 40.
    EXPECT_EQ(r.u16(), 1);
    EXPECT_EQ(r.u16(), 1);
    EXPECT_EQ(r.u32(), 22050u);
    // Bytes per second: 22050 samples of 2 bytes on one channel. The next field, the bytes per
    // sample frame, is 2 for the same reason.
    EXPECT_EQ(r.u32(), 44100u);
    EXPECT_EQ(r.u16(), 2);
    EXPECT_EQ(r.u16(), 16);
    r.bytes(tag, 4);
    EXPECT_EQ(std::string(tag, 4), "data");
    EXPECT_EQ(r.u32(), 8u);
    EXPECT_EQ(r.i16(), 0);
    EXPECT_EQ(r.i16(), 1000);
    EXPECT_EQ(r.i16(), -1000);
}

TEST(Wav_Synth, a_recipe_mixes_its_voices_without_clipping_and_reproducibly) {
    std::vector<Sound_Recipe> recipes;
    std::string error;
    ASSERT_TRUE(parse_sound_recipes("# a loud chord\n"
                                    "sound chord rate=11025\n"
                                    "sine dur=0.5 freq=440 amp=1\n"
                                    "square at=0.25 dur=0.5 freq=660 amp=1\n"
                                    "noise dur=0.1 freq=2000 amp=1\n"
                                    "sound bell gain=0.5\n"
                                    "sine dur=0.2 freq=880 decay=0.05 partials=2.76:0.3,5.4:0.1\n",
                                    "t.txt", recipes, error))
        << error;
    ASSERT_EQ(recipes.size(), 2u);
    EXPECT_EQ(recipes[0].rate, 11025);
    const std::vector<int16_t> a = synthesise(recipes[0]);
    // 0.75 * 11025 is 8268.75, rounded up to 8269, plus one closing sample: 8270.
    EXPECT_EQ(a.size(), size_t(std::ceil(0.75 * 11025)) + 1); // the last voice ends at 0.75 s
    int peak = 0;
    for (int16_t s : a)
        peak = std::max(peak, std::abs(int(s)));
    // Sine and square overlap from 0.25 s to 0.5 s at amp 1 each, so the raw sum goes well past
    // full scale. The 1 leaves room for rounding.
    EXPECT_LE(peak, 32767 * 0.95 + 1);
    EXPECT_GT(peak, 32767 * 0.9); // scaled down to just below full scale, not silenced
    // Fails if the noise generator carries state over from one call to the next.
    EXPECT_EQ(a, synthesise(recipes[0]));
    // A sound fades out to silence at its end: no click.
    EXPECT_EQ(synthesise(recipes[1]).back(), 0);
}

TEST(Wav_Synth, bad_recipes_are_refused_with_their_line) {
    // The number is that of the line to blame: 3 for the second definition of a, but 1, the
    // sound's own line, when no voice follows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sine dur=1\n", "t.txt:1: voice outside a sound"},
        {"sound a\nhum dur=1\n", "t.txt:2: unknown wave \"hum\""},
        {"sound a\nsine freq=3\n", "t.txt:2: every voice needs dur= between 0 and 10 seconds"},
        {"sound a\nsine dur=1 speed=2\n", "t.txt:2: unknown key \"speed\""},
        {"sound a\nsine dur=x\n", "t.txt:2: bad value for dur"},
        {"sound a\nsine dur=1\nsound a\nsine dur=1\n", "t.txt:3: sound \"a\" is defined twice"},
        {"sound a\n", "t.txt:1: sound \"a\" has no voices"},
        {"sound a rate=3\nsine dur=1\n", "t.txt:1: bad sound option \"rate=3\""},
        {"sound a\nsine dur=1 partials=2\n", "t.txt:2: bad partial \"2\""},
    };
    for (const auto& [text, message] : cases) {
        std::vector<Sound_Recipe> recipes;
        std::string error;
        EXPECT_FALSE(parse_sound_recipes(text, "t.txt", recipes, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}
