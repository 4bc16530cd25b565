/*
 * Turns text recipes into 16-bit sound samples and wraps samples as a WAV file in memory.
 * parse_sound_recipes reads line by line: a sound line opens a recipe, and each voice line after
 * it joins the recipe opened last. synthesise adds the voices into one buffer of doubles and
 * scales that to 16 bits, and wav_encode puts the header before the samples. Noise is seeded from
 * the sound's name, so a recipe does not change from run to run.
 */
#include "tools/wav_synth.h"

#include "Engine/foundation/byte_io.h"
#include "tools/text_util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double synth_pi = 3.14159265358979323846;

// strtod also accepts inf and nan and returns infinity on overflow, so the isfinite test is
// needed. v may be overwritten even when the result is false.
bool parse_number(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == 0 && std::isfinite(v);
}

// words must not be empty. Messages carry no position; the caller puts file and line in front.
bool parse_voice(const std::vector<std::string>& words, Sound_Voice& v, std::string& error) {
    const std::string& w = words[0];
    if (w == "sine")
        v.wave = Sound_Voice::Wave::sine;
    else if (w == "square")
        v.wave = Sound_Voice::Wave::square;
    else if (w == "triangle")
        v.wave = Sound_Voice::Wave::triangle;
    else if (w == "saw")
        v.wave = Sound_Voice::Wave::saw;
    else if (w == "noise")
        v.wave = Sound_Voice::Wave::noise;
    else {
        error = "unknown wave \"" + w + "\"";
        return false;
    }
    // Noise without a freq= key stays unfiltered. This must come before the keys are read, or it
    // would wipe out a given cutoff.
    if (v.wave == Sound_Voice::Wave::noise) v.freq = 0;
    bool have_dur = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            error = "expected key=value, got \"" + words[i] + "\"";
            return false;
        }
        const std::string key = words[i].substr(0, eq);
        const std::string value = words[i].substr(eq + 1);
        // Handled before the general number check because the value is a list, such as
        // 2:0.5,3:0.25 for ratio and amplitude. A ratio must be positive; an amplitude may be
        // negative.
        if (key == "partials") {
            for (const std::string& p : split(value, ',')) {
                const size_t colon = p.find(':');
                double ratio = 0, amp = 0;
                if (colon == std::string::npos || !parse_number(p.substr(0, colon), ratio) ||
                    !parse_number(p.substr(colon + 1), amp) || ratio <= 0) {
                    error = "bad partial \"" + p + "\"";
                    return false;
                }
                v.partials.emplace_back(ratio, amp);
            }
            continue;
        }
        double x = 0;
        if (!parse_number(value, x) || x < 0) {
            error = "bad value for " + key;
            return false;
        }
        if (key == "at")
            v.at = x;
        else if (key == "dur")
            v.dur = x, have_dur = true;
        else if (key == "freq")
            v.freq = x;
        else if (key == "to")
            v.to = x;
        else if (key == "amp")
            v.amp = x;
        else if (key == "attack")
            v.attack = x;
        else if (key == "decay")
            v.decay = x;
        else if (key == "release")
            v.release = x;
        else if (key == "vib")
            v.vib = x;
        else if (key == "depth")
            v.depth = x;
        else {
            error = "unknown key \"" + key + "\"";
            return false;
        }
    }
    if (!have_dur || v.dur <= 0 || v.dur > 10) {
        error = "every voice needs dur= between 0 and 10 seconds";
        return false;
    }
    // Keys refuse negative values, so a negative to means it was not given, and the pitch then
    // stays constant.
    if (v.to < 0) v.to = v.freq;
    // The glide divides by freq and raises to / freq to a power, so a tone needs both above zero.
    if (v.wave != Sound_Voice::Wave::noise && (v.freq <= 0 || v.to <= 0)) {
        error = "a tone needs a positive freq";
        return false;
    }
    return true;
}

} // namespace

// out may already hold recipes from other files, and names must be unique across all of them. On
// failure, recipes read so far remain in out.
bool parse_sound_recipes(const std::string& text, const std::string& file, std::vector<Sound_Recipe>& out,
                         std::string& error) {
    const std::vector<std::string> lines = split_lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string where = file + ":" + std::to_string(n + 1) + ": ";
        const std::vector<std::string> words = split_words(strip_comment(lines[n]));
        if (words.empty()) continue;
        if (words[0] == "sound") {
            if (words.size() < 2) {
                error = where + "sound needs a name";
                return false;
            }
            Sound_Recipe r;
            r.name = words[1];
            r.file = file;
            r.line = int(n + 1);
            for (size_t i = 2; i < words.size(); ++i) {
                double x = 0;
                // rfind with position 0 tests for a prefix, and 5 is the length of rate= and of
                // gain=. The floor test refuses fractions such as 22050.5.
                if (words[i].rfind("rate=", 0) == 0 && parse_number(words[i].substr(5), x) && x >= 8000 &&
                    x <= 48000 && x == std::floor(x))
                    r.rate = int(x);
                else if (words[i].rfind("gain=", 0) == 0 && parse_number(words[i].substr(5), x) && x > 0)
                    r.gain = x;
                else {
                    error = where + "bad sound option \"" + words[i] + "\"";
                    return false;
                }
            }
            for (const Sound_Recipe& other : out)
                if (other.name == r.name) {
                    error = where + "sound \"" + r.name + "\" is defined twice";
                    return false;
                }
            out.push_back(r);
            continue;
        }
        // The file comparison stops a voice at the top of this file from joining the last sound of
        // the file read before.
        if (out.empty() || out.back().file != file) {
            error = where + "voice outside a sound";
            return false;
        }
        Sound_Voice v;
        if (!parse_voice(words, v, error)) {
            error = where + error;
            return false;
        }
        out.back().voices.push_back(v);
    }
    // Voices follow their sound line, so an empty sound can only be recognised once all lines are
    // read.
    for (const Sound_Recipe& r : out)
        if (r.voices.empty()) {
            error = r.file + ":" + std::to_string(r.line) + ": sound \"" + r.name + "\" has no voices";
            return false;
        }
    return true;
}

std::vector<int16_t> synthesise(const Sound_Recipe& recipe) {
    double length = 0;
    for (const Sound_Voice& v : recipe.voices)
        length = std::max(length, v.at + v.dur);
    // Two voices ending at 0.3 and 0.5 seconds at rate 22050 give 11025 + 1 samples. A recipe
    // without voices gives one silent sample.
    const size_t count = size_t(std::ceil(length * recipe.rate)) + 1;
    std::vector<double> mix(count, 0.0);

    // The noise voices share this one state, so each continues where the last stopped, and
    // changing their order changes the sound.
    uint32_t seed = 2166136261u; // FNV-1a of the name
    for (char c : recipe.name)
        seed = (seed ^ uint8_t(c)) * 16777619u;

    for (const Sound_Voice& v : recipe.voices) {
        const size_t first = size_t(std::llround(v.at * recipe.rate));
        const size_t n = size_t(std::llround(v.dur * recipe.rate));
        // The release takes at most a quarter of the voice: 0.05 seconds for one of 0.2.
        const double release = std::min(v.release, v.dur / 4);
        double phase = 0, low = 0;
        // Coefficient of a one-pole low-pass for noise. A cutoff of 1000 at rate 22050 gives about
        // 0.25; with freq 0 it is 1 and the noise passes unchanged.
        const double alpha = v.freq > 0 ? 1 - std::exp(-2 * synth_pi * v.freq / recipe.rate) : 1;
        std::vector<double> partial_phase(v.partials.size(), 0.0);
        for (size_t i = 0; i < n && first + i < count; ++i) {
            const double t = double(i) / recipe.rate;
            // Envelope: linear attack, optional exponential decay, linear release.
            double env = v.attack > 0 && t < v.attack ? t / v.attack : 1.0;
            if (v.decay > 0 && t > v.attack) env *= std::exp(-(t - v.attack) / v.decay);
            const double left = v.dur - t;
            if (release > 0 && left < release) env *= std::max(0.0, left / release);

            double f = v.freq;
            // The glide moves by equal ratios in equal times: from 400 to 100 it passes 200 at
            // half time.
            if (v.to != v.freq && v.freq > 0) f = v.freq * std::pow(v.to / v.freq, t / v.dur);
            // depth counts semitones, so 12 swings the pitch a full octave up and down.
            if (v.vib > 0) f *= std::pow(2.0, v.depth / 12 * std::sin(2 * synth_pi * v.vib * t));

            double s = 0;
            switch (v.wave) {
            case Sound_Voice::Wave::sine:
                s = std::sin(2 * synth_pi * phase);
                for (size_t k = 0; k < v.partials.size(); ++k) {
                    s += v.partials[k].second * std::sin(2 * synth_pi * partial_phase[k]);
                    // Phases are summed step by step, not computed as f * t, so a gliding pitch
                    // causes no jumps in the wave.
                    partial_phase[k] += f * v.partials[k].first / recipe.rate;
                    partial_phase[k] -= std::floor(partial_phase[k]);
                }
                break;
            case Sound_Voice::Wave::square:
                s = phase < 0.5 ? 0.6 : -0.6;
                break;
            case Sound_Voice::Wave::triangle:
                s = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
                break;
            case Sound_Voice::Wave::saw:
                s = 0.7 * (2 * phase - 1);
                break;
            case Sound_Voice::Wave::noise:
                seed = seed * 1664525u + 1013904223u;
                // The shift keeps the upper 24 bits with their sign, and the division maps them to
                // -1 up to just below 1.
                s = double(int32_t(seed) >> 8) / double(1 << 23);
                low += alpha * (s - low);
                s = low;
                break;
            }
            phase += f / recipe.rate;
            phase -= std::floor(phase);
            mix[first + i] += s * env * v.amp;
        }
    }

    double peak = 0;
    for (double& s : mix) {
        s *= recipe.gain;
        peak = std::max(peak, std::fabs(s));
    }
    // Only loud mixes are scaled: a peak of 1.9 is halved, quieter sounds keep their level. Gain
    // is applied earlier, so it cannot push a sample beyond 16 bits.
    const double scale = peak > 0.95 ? 0.95 / peak : 1.0;
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(std::lround(mix[i] * scale * 32767));
    return out;
}

std::vector<uint8_t> wav_encode(const std::vector<int16_t>& samples, int rate, int channels) {
    Byte_Writer w;
    const uint32_t data = uint32_t(samples.size() * 2);
    w.bytes("RIFF", 4);
    // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    w.u32(36 + data);
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32(16);
    w.u16(1); // PCM
    w.u16(uint16_t(channels));
    w.u32(uint32_t(rate));
    // Bytes per second, with 2 bytes per sample: 44100 for mono at 22050. With several channels
    // the samples must already be interleaved.
    w.u32(uint32_t(rate * channels * 2));
    w.u16(uint16_t(channels * 2));
    w.u16(16);
    w.bytes("data", 4);
    w.u32(data);
    for (int16_t s : samples)
        w.i16(s);
    return w.take();
}
