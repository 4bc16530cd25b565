#pragma once
// Our own sound mixer on SDL audio: one 16-bit stereo output at the application's rate (44100 Hz in
// the menus, 22050 Hz in games) and any number of sound buffers mixed into it. A buffer behaves as the
// engine expects of a secondary sound buffer: a circular block of PCM bytes locked in up to two parts,
// played once or looped, with a play position, status, volume, pan and frequency.
//
// Volumes are hundredths of a decibel: gain = 10^(v/2000), -10000 is silence, 0 full. Pan runs from
// -10000 (right channel silent) to 10000 (left channel silent): the far channel is lowered by |pan|
// hundredths of a decibel. The master and music volumes are plain gains of 0..1.
//
// The mixing function can be called directly, with or without an output device, so that tests pull
// samples by hand; with manual mode on, opening never starts a device.
#include <cstdint>

struct plat_sound_buffer;
using HSOUNDBUF = plat_sound_buffer*;

// The PCM format of a buffer, field for field as in a canonical WAV header.
struct plat_waveformat {
    uint16_t format_tag = 1; // 1 = PCM, the only format mixed
    uint16_t channels = 2;
    uint32_t samples_per_sec = 44100;
    uint32_t avg_bytes_per_sec = 176400;
    uint16_t block_align = 4;
    uint16_t bits_per_sample = 16;
};

// Status bits of plat_audio_status.
inline constexpr uint32_t plat_audio_playing = 0x1;
inline constexpr uint32_t plat_audio_looping = 0x4;

inline constexpr int32_t plat_volume_min = -10000;
inline constexpr int32_t plat_volume_max = 0;
inline constexpr int32_t plat_pan_left = -10000;
inline constexpr int32_t plat_pan_right = 10000;

// True for a format the mixer plays: PCM, 1 or 2 channels, 8 or 16 bits, 100..200000 Hz, with the
// block align that the channels and bits give.
bool plat_audio_format_ok(const plat_waveformat& fmt);

// Starts the mixer at the given output rate and, unless manual mode is on, an SDL output device.
// False when the rate is not positive or the device cannot be opened (the mixer is then closed).
// Opening again closes the previous output first; existing buffers keep their contents.
bool plat_audio_open(int sample_rate);
void plat_audio_close();
bool plat_audio_is_open();
int plat_audio_rate();
// Manual mode: no device is opened and time passes only through plat_audio_mix (tests).
void plat_audio_set_manual(bool manual);

// Mixes the next `frames` stereo frames (2 x int16 each) into out, advancing every playing buffer.
// Works whether or not a device is open; with no mixer open it writes silence.
void plat_audio_mix(int16_t* out, int frames);

// Gains applied to everything (master) and to buffers marked as music; 0..1, clamped.
void plat_audio_set_master_gain(float gain);
float plat_audio_master_gain();
void plat_audio_set_music_gain(float gain);
float plat_audio_music_gain();

// A buffer of `bytes` bytes (rounded down to whole blocks, at least one) in the given format, filled
// with silence; null for a format the mixer cannot play or a size of 0. Buffers outlive plat_audio_close.
HSOUNDBUF plat_audio_create_buffer(const plat_waveformat& fmt, uint32_t bytes);
void plat_audio_release_buffer(HSOUNDBUF buf);
uint32_t plat_audio_buffer_size(HSOUNDBUF buf);
bool plat_audio_buffer_format(HSOUNDBUF buf, plat_waveformat* fmt);
void plat_audio_set_music(HSOUNDBUF buf, bool music);

// Locks `bytes` bytes from `offset`, wrapping at the end: the first part runs to the end of the buffer
// at most, the second (possibly empty) part continues from the start. The parts are a copy of those
// bytes: the mixer (on the device's thread) keeps playing the old bytes until unlock puts the new ones
// in place at once. False for an offset past the end, more bytes than the buffer holds, or a buffer
// that is locked already.
bool plat_audio_lock(HSOUNDBUF buf, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                     void** part2, uint32_t* bytes2);
// Puts the locked bytes in place; the part pointers are not valid afterwards.
void plat_audio_unlock(HSOUNDBUF buf);

// Starts from the current position; a playing buffer keeps playing with the new looping choice.
bool plat_audio_play(HSOUNDBUF buf, bool looping);
bool plat_audio_stop(HSOUNDBUF buf);
bool plat_audio_set_position(HSOUNDBUF buf, uint32_t offset);
// Play position and write position (the first byte safe to write) in bytes.
bool plat_audio_get_position(HSOUNDBUF buf, uint32_t* play, uint32_t* write);
uint32_t plat_audio_status(HSOUNDBUF buf);
// False (and nothing changed) outside -10000..0.
bool plat_audio_set_volume(HSOUNDBUF buf, int32_t volume);
int32_t plat_audio_get_volume(HSOUNDBUF buf);
// False outside -10000..10000.
bool plat_audio_set_pan(HSOUNDBUF buf, int32_t pan);
int32_t plat_audio_get_pan(HSOUNDBUF buf);
// Playback rate in Hz; 0 means the buffer's own rate. False outside 100..200000.
bool plat_audio_set_frequency(HSOUNDBUF buf, uint32_t hz);
uint32_t plat_audio_get_frequency(HSOUNDBUF buf);

// Gain of a volume in hundredths of a decibel (0 for -10000 and below).
float plat_audio_volume_gain(int32_t volume);

// The system mixer stand-in: a line has a volume control from `min` to `max` whose value sets a gain of
// (value - min) / (max - min). The master line drives the master gain, the synthesizer line the music
// gain; there is no compact-disc line.
enum plat_mixer_line { plat_mixer_master = 0, plat_mixer_cd = 1, plat_mixer_synth = 2 };
bool plat_mixer_get_line(plat_mixer_line line, uint32_t* min, uint32_t* max, uint32_t* value);
bool plat_mixer_set_line(plat_mixer_line line, uint32_t value);
// Gives a line another control range (system mixers differ: not every one starts at 0), keeping its
// value within it. False for the compact-disc line or when max <= min.
bool plat_mixer_set_range(plat_mixer_line line, uint32_t min, uint32_t max);
