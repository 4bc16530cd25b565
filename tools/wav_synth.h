#pragma once
// Sound recipes: a tiny text that describes short interface sounds as a mix of voices, and the
// synthesiser that turns a recipe into 16-bit mono PCM in a canonical 44-byte RIFF WAVE file.
//
// Recipe text:
//   # comment
//   sound NAME [rate=22050] [gain=1.0]
//   WAVE key=value ...          one voice per line, mixed together
// WAVE is sine, square, triangle, saw or noise. Keys (seconds, Hz, 0..1):
//   at      start time (0)            dur      length (required)
//   freq    pitch (440)               to       pitch at the end, glided exponentially (freq)
//   amp     peak level (0.5)          attack   linear rise (0.005)
//   decay   exponential decay time constant after the attack (none: held)
//   release linear fade at the end (0.01, at most a quarter of the length)
//   vib     vibrato rate (0)          depth    vibrato depth in semitones (0.3)
//   partials ratio:amp,...  extra sine partials relative to freq (sine only; bells and chimes)
//   (noise uses freq as the cut-off of a one-pole low-pass filter; 0 leaves it white)
#include <cstdint>
#include <string>
#include <vector>

struct Sound_Voice {
    enum class Wave { sine, square, triangle, saw, noise } wave = Wave::sine;
    double at = 0, dur = 0, freq = 440, to = -1, amp = 0.5, attack = 0.005, decay = 0, release = 0.01;
    double vib = 0, depth = 0.3;
    std::vector<std::pair<double, double>> partials;
};

struct Sound_Recipe {
    std::string name;
    int rate = 22050;
    double gain = 1.0;
    std::vector<Sound_Voice> voices;
    std::string file;
    int line = 0;
};

// Parses every recipe of a text; false with "file:line: message" on the first error.
bool parse_sound_recipes(const std::string& text, const std::string& file, std::vector<Sound_Recipe>& out,
                         std::string& error);

// Mixes the voices into samples; the result never clips (a loud mix is scaled down).
// The noise generator is seeded from the recipe name, so a build is reproducible.
std::vector<int16_t> synthesise(const Sound_Recipe& recipe);

// A canonical 44-byte RIFF WAVE header followed by the 16-bit samples.
std::vector<uint8_t> wav_encode(const std::vector<int16_t>& samples, int rate, int channels = 1);
