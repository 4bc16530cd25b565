/*
 * Checks the sound device, single wave sounds and sound groups against a mixer that the tests
 * advance by hand, so positions and output samples can be compared exactly. Groups are built in
 * code, from text, from a binary record or from an archive; the random value is then fixed, and
 * the index play returns shows which item the chances and filters select. Device, mute flag, clock
 * and random hook are shared by the process, so tests that change them set them again or put them
 * back.
 */
#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/sound/sound.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/test_util.h"
#include "Engine/sound/wav_header.h"
#include "Engine/sound/wave_sound.h"
#include "Platform/clock.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sound_test;

namespace {
// The world's random value as the sound groups see it; the tests install it in the world's place.
int32_t random_value = 0;
int32_t current_random_value() {
    return random_value;
}
// The mask keeps the value within 0..32767, the range the groups' percentage is scaled from. The
// hook stays installed after the test, so a test that wants the context's value has to clear it.
void set_random_value(int32_t value) {
    VOK_Sound::random_value_source = &current_random_value;
    random_value = value & 0x7FFF;
}

uint32_t fake_now = 1000;
uint32_t fake_clock() {
    return fake_now;
}

// The mixer is a member, so it exists before SetUp opens the sound system on it, and TearDown ends
// the system while the mixer is still there. Both run at 44100 Hz, so one mixed frame is one
// sample of the test waves.
class Sounds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mixer.ok);
        system = std::make_unique<VOK_Sound_System>(nullptr, "sound\\", 44100);
        ASSERT_TRUE(system->is_ready());
    }
    void TearDown() override {
        system.reset();
        plat_set_clock(nullptr);
    }
    Manual_Mixer mixer{44100};
    std::unique_ptr<VOK_Sound_System> system;
};
} // namespace

TEST(SoundSystem, ReadyUnderTheDummyDriverAndMasterVolume) {
    // Mixer lines of other ranges than the usual one: the volume is measured from the line's minimum.
    const struct { uint32_t min, max; } ranges[] = {{0, 65535}, {1000, 21000}, {40000, 0xFFFFFFFFu}};
    // The second line does not start at 0, and the third is so wide that its range times 10000 no
    // longer fits in 32 bits.
    for (const auto& line : ranges) {
        SCOPED_TRACE(line.min);
        ASSERT_TRUE(plat_mixer_set_range(plat_mixer_master, line.min, line.max));
        const uint32_t quarter = line.min + (line.max - line.min) / 4;
        ASSERT_TRUE(plat_mixer_set_line(plat_mixer_master, quarter));
        // A real (dummy) device: silence, not failure.
        auto system = std::make_unique<VOK_Sound_System>(nullptr, nullptr, 22050);
        ASSERT_TRUE(system->is_ready());
        EXPECT_EQ(VOK_Sound_System::current(), system.get());
        EXPECT_STREQ(system->get_sound_folder(), "");
        ASSERT_TRUE(system->is_mixer_open());
        // A quarter of the line is 2500 steps above -10000. The divisions round down: on 0..65535
        // the quarter is 16383, which gives 2499 steps and so -7501, hence the tolerance of 1.
        EXPECT_NEAR(system->get_volume_found(), -7500, 1);
        uint32_t value = 0;
        auto line_value = [&] {
            plat_mixer_get_line(plat_mixer_master, nullptr, nullptr, &value);
            return value;
        };
        EXPECT_EQ(system->set_master_volume(-10000, 1), 0);
        EXPECT_EQ(line_value(), line.min);
        EXPECT_EQ(system->get_remembered_volume(), -10000);
        // Without remember the line moves, but the remembered volume stays at -10000.
        system->set_master_volume(-5000, 0);
        EXPECT_EQ(line_value(), line.min + (line.max - line.min) / 2);
        EXPECT_EQ(system->get_remembered_volume(), -10000);
        EXPECT_EQ(system->set_master_volume(0, 0), 0);
        EXPECT_EQ(line_value(), line.max);
        system->set_master_volume(-7000, 1);
        system.reset(); // restores the volume found at opening
        // The volume found is a whole step of 1/10000 of the range, so the line comes back within
        // one step and a unit of rounding, not exactly: 16383 on 0..65535 returns as 16377.
        EXPECT_NEAR(line_value(), quarter, (line.max - line.min) / 10000 + 1);
        EXPECT_EQ(VOK_Sound_System::current(), nullptr);
    }
    // The mixer line outlives the sound system, so the usual range is put back for later tests.
    plat_mixer_set_range(plat_mixer_master, 0, 65535);
    plat_mixer_set_line(plat_mixer_master, 65535);
}

TEST_F(Sounds, SoxWavPlaysAtItsVolume) {
    if (!have_program("sox")) GTEST_SKIP() << "sox is not installed";
    const std::string path = (std::filesystem::current_path() / "effect.wav").string();
    ASSERT_TRUE(
        run("sox -n -r 44100 -c 1 -b 16 -e signed-integer '" + path + "' synth 0.2 sine 440 norm -0.1"));
    auto wav = read_file(path);
    VOK_Wave_Sound sound(system.get(), "effect.wav", 5);
    sound.set_volume(-600); // before loading: the new buffer takes it
    ASSERT_EQ(sound.load_from_memory(wav.data(), wav.size()), 1);
    ASSERT_EQ(sound.play(1), 1);
    EXPECT_TRUE(sound.is_playing());
    // After a 44-byte header the rest is 16-bit mono samples. Ten frames more than that are mixed,
    // so the silence after the end shows as well.
    const size_t n = (wav.size() - 44) / 2;
    std::vector<int16_t> out(2 * (n + 10));
    plat_audio_mix(out.data(), static_cast<int>(n + 10));
    // Volumes are hundredths of a decibel, so -600 is -6 dB, an amplitude factor of about 0.501.
    const double g = std::pow(10.0, -600 / 2000.0);
    int peak = 0;
    for (size_t i = 0; i < n; ++i) {
        // WAV samples are little-endian. The output is stereo, so frame i has its left sample at
        // index 2 * i.
        const int16_t in = static_cast<int16_t>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8));
        ASSERT_NEAR(out[2 * i], in * g, 1.0) << i;
        peak = std::max(peak, std::abs(static_cast<int>(in)));
    }
    // Guards the comparison above: a silent or very quiet file would pass it without proving
    // anything. A tone normalized to -0.1 dB peaks near 32390.
    EXPECT_GT(peak, 32000); // a full-scale tone
    EXPECT_EQ(out[2 * n], 0);
    EXPECT_FALSE(sound.is_playing());
}

TEST_F(Sounds, BadHeadersAreClampedOrRefused) {
    auto samples = ramp(1000);
    // The length at byte 40 claims far more than the resource holds: only what is there plays.
    auto wav = make_wav(samples, 1, 44100, 0x7FFFFFF0);
    VOK_Wave_Sound sound(system.get(), "x.wav", 1);
    ASSERT_EQ(sound.load_from_memory(wav.data(), wav.size()), 1);
    EXPECT_EQ(plat_audio_buffer_size(sound.get_buffer()), 2000u);

    VOK_Wav_Info info;
    // Byte offsets in the standard WAV header: 20 is the format tag, 22 the channel count, 24 the
    // sample rate, 32 the block size and 34 the bits per sample. Each case spoils one field of an
    // otherwise valid mono 16-bit file.
    struct Case {
        int offset;
        uint8_t value;
    } refused[] = {{20, 2}, {22, 0}, {22, 3}, {34, 12}, {34, 24}, {32, 3}, {24, 0}};
    for (const Case& c : refused) {
        auto bad = make_wav(samples, 1, 44100);
        bad[c.offset] = c.value;
        // 44100 is 0xAC44, so clearing only the low byte would leave a rate of 44032.
        if (c.offset == 24) bad[25] = bad[26] = bad[27] = 0; // a rate of 0
        EXPECT_FALSE(vok_read_wav_header(bad.data(), bad.size(), bad.size(), false, &info)) << c.offset;
    }
    // One byte short of the 44-byte header.
    EXPECT_FALSE(vok_read_wav_header(wav.data(), 43, 43, false, &info));
    auto no_riff = make_wav(samples, 1, 44100);
    no_riff[0] = 'X';
    // The same image without its RIFF mark is accepted or refused by the fourth argument alone.
    EXPECT_TRUE(vok_read_wav_header(no_riff.data(), no_riff.size(), no_riff.size(), false, &info));
    EXPECT_FALSE(vok_read_wav_header(no_riff.data(), no_riff.size(), no_riff.size(), true, &info));
    // An odd length is cut to whole samples.
    auto odd = make_wav(samples, 1, 44100, 1001);
    ASSERT_TRUE(vok_read_wav_header(odd.data(), odd.size(), odd.size(), false, &info));
    EXPECT_EQ(info.data_length, 1000u);

    auto bad = make_wav(samples, 1, 44100);
    bad[20] = 2;
    VOK_Wave_Sound broken(system.get(), "y.wav", 2);
    EXPECT_EQ(broken.load_from_memory(bad.data(), bad.size()), 0);
    // Playing after a refused load fails too, and does not clear the failure.
    EXPECT_EQ(broken.play(1), 0);
    EXPECT_TRUE(broken.has_load_failed());
    // Sticky until unloaded.
    EXPECT_EQ(broken.load_from_memory(wav.data(), wav.size()), 0);
    broken.unload();
    EXPECT_EQ(broken.load_from_memory(wav.data(), wav.size()), 1);

    // With resource number -1 and nothing loaded from memory, play has no data and records a
    // failed load, which unload clears.
    VOK_Wave_Sound none(system.get(), "z.wav", -1);
    EXPECT_EQ(none.play(1), 0);
    EXPECT_TRUE(none.has_load_failed());
    none.unload();
    EXPECT_FALSE(none.has_load_failed());
}

TEST_F(Sounds, RestartRulesAndTheStartQueue) {
    auto wav = make_wav(ramp(1000), 1, 44100);
    VOK_Wave_Sound once(system.get(), "a.wav", 1);
    ASSERT_TRUE(once.load_from_memory(wav.data(), wav.size()));
    ASSERT_EQ(once.play(0), 1);
    // 500 mono 16-bit samples are 1000 bytes, the position expected below.
    mix_left(500);
    EXPECT_EQ(once.play(0), 0); // playing once: left alone
    uint32_t pos;
    plat_audio_get_position(once.get_buffer(), &pos, nullptr);
    EXPECT_EQ(pos, 1000u);
    EXPECT_EQ(once.play(1), 1); // restart
    plat_audio_get_position(once.get_buffer(), &pos, nullptr);
    EXPECT_EQ(pos, 0u);

    VOK_Wave_Sound loop(system.get(), "b.wav", 2);
    loop.set_looping(1);
    ASSERT_TRUE(loop.load_from_memory(wav.data(), wav.size()));
    loop.play(0);
    mix_left(500);
    EXPECT_EQ(loop.play(0), 1); // looping: restarted
    plat_audio_get_position(loop.get_buffer(), &pos, nullptr);
    EXPECT_EQ(pos, 0u);
    // Both are stopped so that is_playing below can only come from the start queue.
    loop.stop();
    once.stop();
    EXPECT_FALSE(loop.is_playing());

    // One sound may fill the whole queue: entries are not merged, so each call takes a place until
    // 255 are in.
    for (int i = 0; i < VOK_Sound_System::queue_capacity; ++i)
        ASSERT_EQ(once.play_deferred(1), 1);
    EXPECT_EQ(once.play_deferred(1), 0); // the 256th between two paints
    EXPECT_FALSE(once.is_playing());
    system->start_queued();
    system->clear_queue();
    EXPECT_TRUE(once.is_playing());
    EXPECT_EQ(system->get_queued_count(), 0);
    {
        // The queue was cleared just above, so a count of 0 after this scope shows that the entry
        // was removed with the sound.
        VOK_Wave_Sound gone(system.get(), "c.wav", 3);
        gone.play_deferred(1);
    }
    EXPECT_EQ(system->get_queued_count(), 0); // a destroyed sound leaves the queue
}

namespace {
// A group whose items are loaded from generated WAV images, each a constant level so the output shows
// which one played.
std::unique_ptr<VOK_Sound> make_group(VOK_Sound_System* system,
                                      std::vector<std::pair<int, int>> prob_filter) {
    std::vector<VOK_Sound::Item> src(prob_filter.size());
    for (size_t i = 0; i < src.size(); ++i) {
        // The name has no extension because set_items appends ".wav".
        std::snprintf(src[i].file_name, sizeof src[i].file_name, "item%zu", i);
        src[i].resource_id = static_cast<int32_t>(100 + i);
        src[i].probability = static_cast<int16_t>(prob_filter[i].first);
        src[i].filter1 = static_cast<int16_t>(prob_filter[i].second);
    }
    // A null listing file gives an empty group with just its number.
    auto group = std::make_unique<VOK_Sound>(nullptr, 7);
    group->set_items(static_cast<int>(src.size()), src.data());
    // Must come before the loading loop: it creates the wave sounds that the loop fills. Since
    // their data comes from memory, the resource numbers are never looked up in an archive.
    group->attach_sounds(system);
    for (int i = 0; i < group->get_item_count(); ++i) {
        auto wav = make_wav(std::vector<int16_t>(400, static_cast<int16_t>(1000 * (i + 1))), 1, 44100);
        group->get_item(i).wave_sound->load_from_memory(wav.data(), wav.size());
    }
    return group;
}
} // namespace

TEST_F(Sounds, GroupPicksByChanceFromTheLastItem) {
    auto group = make_group(system.get(), {{50, -1}, {50, -1}});
    EXPECT_STREQ(group->get_item(0).file_name, "item0.wav");
    // The picks are 100, 50, 0, 49 and 51. Item 1 is tried first and takes picks up to 50; at 51 a
    // rest of 1 goes on to item 0, and at 100 a rest of 50 is just covered by it.
    struct Case {
        int32_t random;
        int expected;
    } cases[] = {{32767, 0}, {16384, 1}, {0, 1}, {16056, 1}, {16712, 0}};
    for (const Case& c : cases) {
        set_random_value(c.random);
        EXPECT_EQ(group->play(0, 0, 0, -1, -1), c.expected) << c.random;
        EXPECT_EQ(group->play(0, 0, 0, 3, -1), c.expected) << "same update, same pick";
    }
    group->stop_all();
    EXPECT_FALSE(group->get_item(0).wave_sound->is_playing());

    // Filters: an item for civilization 3 is skipped for 2 and taken for 3.
    auto civ = make_group(system.get(), {{100, -1}, {100, 3}});
    // The pick is 61, which either item's chance of 100 covers. The last item is tried first, so
    // it wins whenever its filter matches.
    set_random_value(20000);
    EXPECT_EQ(civ->play(0, 0, 0, 2, -1), 0);
    EXPECT_EQ(civ->play(0, 0, 0, 3, -1), 1);

    // Chances of 0 never play; a sum below the pick value leaves some plays silent.
    auto zero = make_group(system.get(), {{0, -1}, {0, -1}});
    // The values 0 and 1 both give a pick of 0, where an item of chance 0 would count as reached
    // if play did not skip it.
    for (int32_t rv : {0, 1, 16000, 32767}) {
        set_random_value(rv);
        EXPECT_EQ(zero->play(0, 0, 0, -1, -1), -1) << rv;
    }
    auto some = make_group(system.get(), {{30, -1}});
    // A pick of 100 leaves 70 after the only item, so nothing plays. The value 3000 below gives a
    // pick of 9, which 30 covers.
    set_random_value(32767);
    EXPECT_EQ(some->play(0, 0, 0, -1, -1), -1);
    set_random_value(3000);
    EXPECT_EQ(some->play(0, 0, 0, -1, -1), 0);
}

TEST_F(Sounds, WithoutAHookGroupsPickWithTheCurrentContextsValue) {
    auto group = make_group(system.get(), {{50, -1}, {50, -1}});
    // Earlier tests may have left their hook installed, and it would take precedence over the
    // context.
    VOK_Sound::random_value_source = nullptr;
    VOK_Sim_Context high, low; // two worlds' values
    high.current_random_value = 32767;
    low.current_random_value = 16384;
    {
        // The contexts' values give picks of 100 and 50, so item 0 plays under the outer scope and
        // item 1 once the inner scope makes the other context current.
        VOK_Sim_Scope in_high(high);
        EXPECT_EQ(group->play(0, 0, 0, -1, -1), 0);
        VOK_Sim_Scope in_low(low);
        EXPECT_EQ(group->play(0, 0, 0, -1, -1), 1);
    }
    group->stop_all();
}

TEST_F(Sounds, GroupModesMuteAndIdleUnload) {
    plat_set_clock(fake_clock);
    auto group = make_group(system.get(), {{100, -1}});
    VOK_Wave_Sound& wave = *group->get_item(0).wave_sound;
    set_random_value(100);

    VOK_Sound_System::mute_flag = 1;
    EXPECT_EQ(group->play(0, 0, 0, -1, -1), -1);
    // The state is still the one attach_sounds set: a muted play returns before it touches any
    // item.
    EXPECT_EQ(group->get_item(0).state, 2);
    // The flag is static, so left set it would silence the groups of all later tests.
    VOK_Sound_System::mute_flag = 0;

    fake_now = 5000;
    EXPECT_EQ(group->play(0, -1000, -600, -1, -1), 0); // callers' pan passes unchanged
    EXPECT_EQ(plat_audio_get_pan(wave.get_buffer()), -1000);
    EXPECT_EQ(plat_audio_get_volume(wave.get_buffer()), -600);
    EXPECT_EQ(group->get_item(0).state, 1);
    EXPECT_EQ(group->get_item(0).last_play_time, 5000u);
    // Puts the sound 100 samples in, which is 200 bytes. A position of 200 below means left alone,
    // and 0 means restarted.
    mix_left(100);
    uint32_t pos;
    group->play(2, 0, 0, -1, -1); // queued without restart
    system->start_queued();
    system->clear_queue();
    plat_audio_get_position(wave.get_buffer(), &pos, nullptr);
    EXPECT_EQ(pos, 200u);         // left playing
    group->play(1, 0, 0, -1, -1); // queued with restart
    plat_audio_get_position(wave.get_buffer(), &pos, nullptr);
    EXPECT_EQ(pos, 200u); // nothing until the paint
    system->start_queued();
    system->clear_queue();
    plat_audio_get_position(wave.get_buffer(), &pos, nullptr);
    EXPECT_EQ(pos, 0u);

    group->set_idle_unload_time(0);
    // An idle time of 0 turns unloading off, however long ago the last play was.
    group->unload_idle(fake_now + 1000000);
    EXPECT_TRUE(wave.is_loaded());
    group->set_idle_unload_time(300000);
    // The clock has stood at 5000 since the first play, so the item is now idle for exactly the
    // limit. Only more than the limit unloads it, one millisecond later.
    group->unload_idle(fake_now + 300000);
    EXPECT_TRUE(wave.is_loaded());
    group->unload_idle(fake_now + 300001);
    EXPECT_FALSE(wave.is_loaded());
    EXPECT_EQ(group->get_item(0).state, 2);

    // first_item walks from the first item without filters.
    auto two = make_group(system.get(), {{40, 5}, {60, -1}});
    set_random_value(9830); // pick 30
    EXPECT_EQ(two->first_item(), &two->get_item(0));
    set_random_value(32767); // pick 100
    EXPECT_EQ(two->first_item(), &two->get_item(1));
    // Attaching to no system removes the wave sounds. The pick still lands on an item, but one
    // without a wave sound counts as nothing.
    two->attach_sounds(nullptr);
    EXPECT_EQ(two->first_item(), nullptr);
    EXPECT_EQ(two->play(0, 0, 0, -1, -1), -1);
}

TEST(SoundGroupText, ReadsTheListingWithBoundedNames) {
    const std::string path = (std::filesystem::current_path() / "group.txt").string();
    write_file(path, std::vector<uint8_t>{});
    FILE* f = std::fopen(path.c_str(), "w+");
    ASSERT_TRUE(f);
    std::fputs("2\n12 short 60 -1 -1\n13 a_name_that_is_far_too_long_for_the_field 40 3 -1\n", f);
    // The file was opened for writing and reading; it has to be repositioned before reading may
    // follow the writes.
    std::rewind(f);
    VOK_Sound group(f, 42);
    std::fclose(f);
    EXPECT_EQ(group.get_id(), 42);
    EXPECT_EQ(group.get_reserved(), 0);
    EXPECT_EQ(group.get_idle_unload_time(), 300000u);
    ASSERT_EQ(group.get_item_count(), 2);
    EXPECT_STREQ(group.get_item(0).file_name, "short.wav");
    EXPECT_EQ(group.get_item(0).resource_id, 12);
    EXPECT_EQ(group.get_item(1).probability, 40);
    EXPECT_EQ(group.get_item(1).filter1, 3);
    // 22 characters of the name, ".wav" and the terminator fill the 27 bytes exactly.
    EXPECT_STREQ(group.get_item(1).file_name, "a_name_that_is_far_too.wav");
    EXPECT_EQ(std::strlen(group.get_item(1).file_name), 26u);
    // The text listing constructor makes no wave sounds; that waits for attach_sounds.
    EXPECT_EQ(group.get_item(0).wave_sound, nullptr);

    char small[8];
    vok_make_wav_name(small, sizeof small, "abcdefgh");
    EXPECT_STREQ(small, "abc.wav");
}

// Nothing is loaded by hand here: playing an item must fetch its resource itself. Number 500 is
// good, 501 has a bit depth that is refused, and 502 is not in the archive.
TEST_F(Sounds, GroupItemsLoadTheirWavResourcesFromTheArchives) {
    VOK_Resource_Writer writer;
    auto wav = make_wav(std::vector<int16_t>(300, 1234), 1, 44100, 0x10000000); // length clamped
    writer.add(RESOURCE_WAV, 500, wav);
    auto bad = make_wav(std::vector<int16_t>(300, 1), 1, 44100);
    bad[34] = 12;
    writer.add(RESOURCE_WAV, 501, bad);
    ASSERT_TRUE(writer.write("sound_test.drs"));
    VOK_Resource_File::open_archive("sound_test.drs", "tkvf", "", 0);

    VOK_Sound::Item src[3];
    std::snprintf(src[0].file_name, sizeof src[0].file_name, "missing");
    src[0].resource_id = 502;
    std::snprintf(src[1].file_name, sizeof src[1].file_name, "bad");
    src[1].resource_id = 501;
    std::snprintf(src[2].file_name, sizeof src[2].file_name, "good");
    src[2].resource_id = 500;
    for (auto& s : src)
        s.probability = 100;
    VOK_Sound group(nullptr, 1);
    group.set_items(3, src);
    group.attach_sounds(system.get());
    // A pick of 100 against chances of 100 is used up by the item tried first, the last one.
    set_random_value(32767);
    EXPECT_EQ(group.play(0, 0, -600, -1, -1), 2);
    VOK_Wave_Sound& good = *group.get_item(2).wave_sound;
    EXPECT_TRUE(good.is_loaded());
    // 300 samples of 2 bytes: the buffer follows what the resource holds, not the length its
    // header claims.
    EXPECT_EQ(plat_audio_buffer_size(good.get_buffer()), 600u);
    auto out = mix_left(301);
    EXPECT_NEAR(out[0], 1234 * std::pow(10.0, -0.3), 1.0);
    EXPECT_EQ(out[300], 0);
    for (int i : {0, 1}) {
        VOK_Wave_Sound& w = *group.get_item(i).wave_sound;
        EXPECT_EQ(w.play(1), 0) << i;
        EXPECT_TRUE(w.has_load_failed()) << i;
    }
    // Closes the archive so that later tests cannot find its resources.
    VOK_Resource_File::close_all();
}

TEST_F(Sounds, DataFileRecordRoundTripAndShortRecords) {
    VOK_Sound::Item src[2];
    std::snprintf(src[0].file_name, sizeof src[0].file_name, "a_name_of_exactly_22_ch");
    src[0].resource_id = 15000;
    src[0].probability = 70;
    src[0].filter1 = 4;
    // The negative number checks that the sign survives the trip through the record.
    src[1].resource_id = -3;
    src[1].probability = 30;
    src[1].filter2 = 9;
    VOK_Sound group(nullptr, 77);
    group.set_items(2, src);
    group.set_idle_unload_time(12345);
    Byte_Writer w;
    group.save(w);
    // 10 + 2 x 37 = 84 bytes.
    ASSERT_EQ(w.size(), VOK_Sound::record_header_size + 2 * VOK_Sound::record_item_size);

    Byte_Reader r(w.data().data(), w.size());
    VOK_Sound back(r, system.get());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(back.get_id(), 77);
    EXPECT_EQ(back.get_reserved(), 0);
    EXPECT_EQ(back.get_idle_unload_time(), 12345u);
    ASSERT_EQ(back.get_item_count(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto &a = group.get_item(i), &b = back.get_item(i);
        EXPECT_STREQ(a.file_name, b.file_name);
        EXPECT_EQ(a.resource_id, b.resource_id);
        EXPECT_EQ(a.probability, b.probability);
        EXPECT_EQ(a.filter1, b.filter1);
        EXPECT_EQ(a.filter2, b.filter2);
        EXPECT_NE(b.wave_sound, nullptr);
        EXPECT_EQ(b.state, 2);
    }
    // The source name has 23 characters, so one is cut and 22 plus ".wav" remain.
    EXPECT_EQ(std::strlen(back.get_item(0).file_name), 26u);

    // A record that claims more items than it holds keeps what is there and flags the reader.
    std::vector<uint8_t> cut(w.data().begin(), w.data().end() - 5);
    // Bytes 4 and 5 hold the item count, after the number and the reserved field.
    cut[4] = 100;
    Byte_Reader rc(cut.data(), cut.size());
    VOK_Sound partial(rc, nullptr);
    EXPECT_FALSE(rc.ok());
    EXPECT_EQ(partial.get_item_count(), 1);
    std::vector<uint8_t> none(w.data().begin(), w.data().begin() + 10);
    none[4] = 0xFF;
    none[5] = 0xFF; // -1 items
    Byte_Reader rn(none.data(), none.size());
    VOK_Sound empty(rn, nullptr);
    EXPECT_EQ(empty.get_item_count(), 0);
}

// Writes a group of three items and an empty one back to back. The second can only be read
// correctly if the first takes exactly its 121 bytes from the stream.
TEST_F(Sounds, GroupsThroughTheSaveStream) {
    VOK_Sound::Item src[3];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(src[i].file_name, sizeof src[i].file_name, "snd%d", i);
        src[i].resource_id = 200 + i;
        src[i].probability = static_cast<int16_t>(10 * i);
    }
    VOK_Sound a(nullptr, 3), b(nullptr, 4);
    a.set_items(3, src);
    // The error flag is shared by all save streams, so it is cleared before this test relies on
    // it.
    VOK_Save_Stream::write_error = 0;
    int fd = VOK_Save_Stream::create("sound_groups.bin", plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    a.save(fd);
    b.save(fd);
    VOK_Save_Stream::close(fd);
    ASSERT_EQ(VOK_Save_Stream::write_error, 0);
    fd = VOK_Save_Stream::open("sound_groups.bin", plat_o_rdonly);
    ASSERT_GE(fd, 0);
    // The declarators are initialized from left to right, which matches the order the groups were
    // written in.
    VOK_Sound a2(fd, system.get()), b2(fd, system.get());
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    EXPECT_EQ(a2.get_id(), 3);
    ASSERT_EQ(a2.get_item_count(), 3);
    EXPECT_STREQ(a2.get_item(2).file_name, "snd2.wav");
    EXPECT_EQ(a2.get_item(2).probability, 20);
    EXPECT_EQ(b2.get_id(), 4);
    EXPECT_EQ(b2.get_item_count(), 0);
}
