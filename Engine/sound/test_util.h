/*
 * Gives the sound tests material with known contents and a way to look at what the mixer makes of
 * it. A test holds a Manual_Mixer for its whole length, builds a WAV image from known samples and
 * writes it to disk, then pulls output through mix_left and compares it with the samples or
 * measures its pitch. The shell helpers let a test find and run outside encoders, and skip itself
 * when they are not installed.
 */
#pragma once
// Helpers shared by the sound tests: manual mixer time, generated WAV images and outside tools.
#include "Engine/foundation/byte_io.h"
#include "Platform/audio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sound_test {

// The shell's "command -v" exits with 0 when it finds the name.
inline bool have_program(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

inline bool run(const std::string& cmd) {
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so tests check
// the size before using the bytes.
inline std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& data) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
}

// A canonical 44-byte-header WAV image; data_length_field overrides the length at byte 40.
inline std::vector<uint8_t> make_wav(const std::vector<int16_t>& samples, int channels, int rate,
                                     int64_t data_length_field = -1) {
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    Byte_Writer w;
    w.bytes("RIFF", 4);
    // The RIFF length leaves out its own 8-byte tag and length field: 44 - 8 = 36, plus the
    // samples.
    w.u32(36 + bytes);
    w.bytes("WAVEfmt ", 8);
    w.u32(16);
    w.u16(1);
    w.u16(static_cast<uint16_t>(channels));
    w.u32(static_cast<uint32_t>(rate));
    w.u32(static_cast<uint32_t>(rate * channels * 2));
    w.u16(static_cast<uint16_t>(channels * 2));
    w.u16(16);
    w.bytes("data", 4);
    // The override lets a test claim more or fewer bytes than really follow, without changing the
    // samples.
    w.u32(data_length_field >= 0 ? static_cast<uint32_t>(data_length_field) : bytes);
    for (int16_t s : samples)
        w.i16(s);
    return w.take();
}

// Values run from 1 to 20000 and are never 0, so a test can tell a sample from silence. The
// pattern repeats after 20000 samples.
inline std::vector<int16_t> ramp(size_t n) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(1 + (i * 7) % 20000);
    return v;
}

// Mixes `frames` stereo frames and returns the left channel.
inline std::vector<int16_t> mix_left(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    plat_audio_mix(out.data(), frames);
    std::vector<int16_t> left(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[i] = out[2 * i];
    return left;
}

// Frequency from rising zero crossings over [begin, end).
inline double frequency(const std::vector<int16_t>& s, size_t begin, size_t end, int rate) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = begin + 1; i < end; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (!crossings) first = i;
            last = i;
            ++crossings;
        }
    if (crossings < 2) return 0.0;
    // Crossings enclose one period fewer than their count: 101 crossings spread over 10000 samples
    // at 44100 Hz give 100 * 44100 / 10000 = 441 Hz. Fewer than two enclose no period, hence the 0
    // above.
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

// Mixer in manual mode for the length of a test.
struct Manual_Mixer {
    // Manual mode is switched on before the mixer opens and off after it closes. Tests check ok,
    // since opening can fail.
    explicit Manual_Mixer(int rate = 44100) {
        plat_audio_set_manual(true);
        ok = plat_audio_open(rate);
        plat_audio_set_master_gain(1.0f);
    }
    ~Manual_Mixer() {
        plat_audio_close();
        plat_audio_set_manual(false);
    }
    bool ok = false;
};

} // namespace sound_test
