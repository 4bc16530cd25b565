/*
 * Mixes PCM sound buffers into 16-bit stereo output, pulled by SDL's audio thread or by a direct
 * call to plat_audio_mix. Both paths run mix_locked, which adds up the playing buffers in fixed
 * pieces and clamps the sum. Every buffer, gain and mixer line is shared under g_mutex, and a
 * handle is looked up in g_buffers before it is used. Callers fill a buffer through lock and
 * unlock, which work on a staging copy. The device itself is opened and closed outside the mutex,
 * since its callback takes that mutex.
 */
#include "Platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

// Created by plat_audio_create_buffer and owned by the caller until plat_audio_release_buffer. The
// sizes of data and staging never change after creation, so pointers into them hold for the
// buffer's life.
struct plat_sound_buffer {
    plat_waveformat fmt;
    std::vector<uint8_t> data;
    // Locked bytes are handed out here, never in data, which the device thread may be reading:
    // lock copies the range in, unlock copies it back under the mixer's lock. Same size as data,
    // allocated once.
    std::vector<uint8_t> staging;
    bool locked = false;
    uint32_t lock_offset = 0;
    uint32_t lock_bytes = 0;
    uint32_t frames = 0; // data.size() / block_align
    uint64_t pos = 0;    // play position in frames, 32.32 fixed point
    bool playing = false;
    bool looping = false;
    bool music = false;
    int32_t volume = 0;
    int32_t pan = 0;
    // Gains of volume and pan, worked out when they change so that mixing never calls pow.
    float volume_gain = 1.0f;
    float left_pan_gain = 1.0f;
    float right_pan_gain = 1.0f;
    uint32_t frequency = 0; // 0: the format's own rate
};

namespace {
std::mutex g_mutex; // guards everything below; the device callback runs on SDL's audio thread
// Buffers the mixer visits; being listed here is also what makes a handle valid.
std::vector<plat_sound_buffer*> g_buffers;
bool g_open = false;
// Read when the output is opened, so a change takes effect at the next plat_audio_open.
bool g_manual = false;
int g_rate = 0;
SDL_AudioDeviceID g_device = 0;
float g_master_gain = 1.0f;
float g_music_gain = 1.0f;

// Control range and setting of a line. max stays above min, since apply_line_gain divides by the
// difference.
struct Mixer_Line {
    uint32_t min = 0, max = 65535, value = 65535;
};
Mixer_Line g_lines[3];

float clamp_gain(float g) {
    return g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
}

// One sample of a channel at frame i, as a signed 16-bit value.
inline int32_t sample_at(const plat_sound_buffer& b, uint32_t i, int channel) {
    const uint8_t* p = b.data.data() + static_cast<size_t>(i) * b.fmt.block_align;
    // Mono has one sample per frame, so both output sides read it.
    if (b.fmt.channels == 1) channel = 0;
    // 8-bit PCM is unsigned around 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
    if (b.fmt.bits_per_sample == 8) return (static_cast<int32_t>(p[channel]) - 128) << 8;
    p += channel * 2;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Adds one buffer's next frames to acc and moves its position on. The caller holds g_mutex and has
// cleared acc.
void mix_buffer(plat_sound_buffer& b, int32_t* acc, int frames) {
    if (!b.playing || b.frames == 0 || g_rate <= 0) return;
    const uint32_t rate = b.frequency ? b.frequency : b.fmt.samples_per_sec;
    // Source frames per output frame in 32.32 fixed point: a 22050 Hz buffer on a 44100 Hz output
    // steps by 0x80000000, half a frame. It is worked out on every call, so buffers keep their
    // pitch when the output is reopened at another rate.
    const uint64_t step = (static_cast<uint64_t>(rate) << 32) / static_cast<uint64_t>(g_rate);
    const float gain = b.volume_gain * g_master_gain * (b.music ? g_music_gain : 1.0f);
    const float gl = gain * b.left_pan_gain, gr = gain * b.right_pan_gain;
    const uint64_t end = static_cast<uint64_t>(b.frames) << 32;
    // A silent buffer skips the sampling but still moves on, so it ends or loops at the same time
    // as an audible one.
    const bool silent = gl == 0.0f && gr == 0.0f;
    for (int f = 0; f < frames; ++f) {
        if (!silent) {
            const uint32_t i = static_cast<uint32_t>(b.pos >> 32);
            const uint32_t frac = static_cast<uint32_t>(b.pos);
            int32_t l = sample_at(b, i, 0), r = sample_at(b, i, 1);
            if (frac != 0) {
                // Linear interpolation towards the next frame (the first again when looping).
                uint32_t n = i + 1;
                // A one-shot buffer has nothing after its last frame, so that frame is held
                // instead of reading past the data.
                if (n >= b.frames) n = b.looping ? 0 : i;
                const float t = static_cast<float>(frac) / 4294967296.0f;
                l = static_cast<int32_t>(l + (sample_at(b, n, 0) - l) * t);
                r = static_cast<int32_t>(r + (sample_at(b, n, 1) - r) * t);
            }
            acc[2 * f] += static_cast<int32_t>(std::lround(l * gl));
            acc[2 * f + 1] += static_cast<int32_t>(std::lround(r * gr));
        }
        b.pos += step;
        if (b.pos >= end) {
            if (b.looping) {
                // The remainder keeps the fraction of a frame, so a loop does not drift, and also
                // covers a step longer than the buffer.
                b.pos %= end;
            } else {
                // Rewound as well as stopped, so the next play starts at the beginning;
                // plat_audio_stop leaves the position where it is.
                b.playing = false;
                b.pos = 0;
                return;
            }
        }
    }
}

// The mixing sum, in pieces of a fixed size: the device callback allocates nothing.
constexpr int mix_piece_frames = 1024;
// Shared by every caller of mix_locked, so it may be touched only with g_mutex held.
int32_t g_acc[2 * mix_piece_frames];

void mix_locked(int16_t* out, int frames) {
    while (frames > 0) {
        const int n = std::min(frames, mix_piece_frames);
        std::fill(g_acc, g_acc + 2 * n, 0);
        // With the mixer closed the sum stays 0: silence is written and no position moves.
        if (g_open)
            for (plat_sound_buffer* b : g_buffers)
                mix_buffer(*b, g_acc, n);
        // Clamped only after all buffers are added: 30000 + 10000 - 9000 gives 31000, where
        // clamping at each step would give 23767.
        for (int i = 0; i < 2 * n; ++i)
            out[i] = static_cast<int16_t>(std::clamp(g_acc[i], -32768, 32767));
        out += 2 * n;
        frames -= n;
    }
}

void SDLCALL device_callback(void*, Uint8* stream, int len) {
    // len is in bytes and a stereo frame takes 4, two samples of 2 bytes each.
    std::lock_guard<std::mutex> lock(g_mutex);
    mix_locked(reinterpret_cast<int16_t*>(stream), len / 4);
}

// Must be called without g_mutex. Does nothing when no device is open, as in manual mode.
void close_device() {
    if (g_device) {
        SDL_CloseAudioDevice(g_device);
        g_device = 0;
    }
}

// The caller holds g_mutex. The pointer is only compared, not followed, so a null or released
// handle can be tested.
bool known(HSOUNDBUF buf) {
    return buf && std::find(g_buffers.begin(), g_buffers.end(), buf) != g_buffers.end();
}
} // namespace

// -600 gives 10^-0.3, about 0.5. The minimum is cut to exact 0, which lets mix_buffer treat it as
// silence.
float plat_audio_volume_gain(int32_t volume) {
    if (volume <= plat_volume_min) return 0.0f;
    if (volume >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

bool plat_audio_format_ok(const plat_waveformat& f) {
    if (f.format_tag != 1 || (f.channels != 1 && f.channels != 2)) return false;
    if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
    if (f.samples_per_sec < 100 || f.samples_per_sec > 200000) return false;
    // For 16-bit stereo 2 * 16 / 8 = 4. sample_at relies on this to find a frame and its channels.
    return f.block_align == f.channels * f.bits_per_sample / 8;
}

bool plat_audio_open(int sample_rate) {
    // The device is closed outside the lock: SDL waits for a running callback, which takes the lock.
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_open = false;
    }
    close_device();
    if (sample_rate <= 0) return false;
    bool manual;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_rate = sample_rate;
        // Copied so that the test below needs no lock while SDL opens the device.
        manual = g_manual;
    }
    if (!manual) {
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{};
        want.freq = sample_rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        // Either size is about 23 ms of sound: 1024 frames at 44100 Hz, 512 at 22050 Hz.
        want.samples = sample_rate > 30000 ? 1024 : 512;
        want.callback = device_callback;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware wants.
        SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (dev == 0) return false;
        g_device = dev;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Set only after the device has opened, so a failed open leaves the mixer closed.
        g_open = true;
    }
    // SDL opens devices paused; this starts the callbacks. Manual mode has no device to start.
    if (g_device) SDL_PauseAudioDevice(g_device, 0);
    return true;
}

void plat_audio_close() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_open = false;
    }
    close_device();
}

bool plat_audio_is_open() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_open;
}

int plat_audio_rate() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_open ? g_rate : 0;
}

void plat_audio_set_manual(bool manual) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_manual = manual;
}

void plat_audio_mix(int16_t* out, int frames) {
    std::lock_guard<std::mutex> lock(g_mutex);
    mix_locked(out, frames);
}

void plat_audio_set_master_gain(float gain) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_master_gain = clamp_gain(gain);
}
float plat_audio_master_gain() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_master_gain;
}
void plat_audio_set_music_gain(float gain) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_music_gain = clamp_gain(gain);
}
float plat_audio_music_gain() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_music_gain;
}

HSOUNDBUF plat_audio_create_buffer(const plat_waveformat& fmt, uint32_t bytes) {
    if (!plat_audio_format_ok(fmt)) return nullptr;
    // Rounds down to whole frames: 1003 bytes of 16-bit stereo make 250 frames, or 1000 bytes.
    const uint32_t frames = bytes / fmt.block_align;
    if (frames == 0) return nullptr;
    auto* b = new plat_sound_buffer;
    b->fmt = fmt;
    b->frames = frames;
    // Silence is the middle of the range, 0x80 for unsigned 8-bit samples and 0 for signed 16-bit
    // ones.
    b->data.assign(static_cast<size_t>(frames) * fmt.block_align, fmt.bits_per_sample == 8 ? 0x80 : 0);
    b->staging.assign(b->data.size(), 0);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_buffers.push_back(b);
    return b;
}

void plat_audio_release_buffer(HSOUNDBUF buf) {
    if (!buf) return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = std::find(g_buffers.begin(), g_buffers.end(), buf);
        if (it == g_buffers.end()) return;
        g_buffers.erase(it);
    }
    // Mixing holds the mutex throughout, so once the buffer is off the list the audio thread
    // cannot be using it. An unknown handle returned earlier and is not deleted.
    delete buf;
}

uint32_t plat_audio_buffer_size(HSOUNDBUF buf) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return known(buf) ? static_cast<uint32_t>(buf->data.size()) : 0;
}

bool plat_audio_buffer_format(HSOUNDBUF buf, plat_waveformat* fmt) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf) || !fmt) return false;
    *fmt = buf->fmt;
    return true;
}

void plat_audio_set_music(HSOUNDBUF buf, bool music) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (known(buf)) buf->music = music;
}

namespace {
// Copies a wrapping range between a buffer's data and its staging copy (same offsets in both).
void copy_range(const std::vector<uint8_t>& from, std::vector<uint8_t>& to, uint32_t offset, uint32_t bytes) {
    // The caller guarantees offset < size and bytes <= size. In a 1000-byte buffer, 300 bytes from
    // 800 copy 200 at the end and 100 at the start.
    const uint32_t size = static_cast<uint32_t>(from.size());
    const uint32_t first = std::min(bytes, size - offset);
    std::copy_n(from.begin() + offset, first, to.begin() + offset);
    std::copy_n(from.begin(), bytes - first, to.begin());
}
} // namespace

bool plat_audio_lock(HSOUNDBUF buf, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                     void** part2, uint32_t* bytes2) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf) || !part1 || !bytes1 || buf->locked) return false;
    const uint32_t size = static_cast<uint32_t>(buf->data.size());
    if (offset >= size || bytes > size) return false;
    // The caller writes (and may read) a copy; the mixer goes on reading the real bytes until unlock.
    copy_range(buf->data, buf->staging, offset, bytes);
    buf->locked = true;
    buf->lock_offset = offset;
    buf->lock_bytes = bytes;
    const uint32_t first = std::min(bytes, size - offset);
    *part1 = buf->staging.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? buf->staging.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return true;
}

void plat_audio_unlock(HSOUNDBUF buf) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf) || !buf->locked) return;
    // Uses the range remembered by lock, so the whole of it is copied back however much was
    // written. The mutex keeps the mixer from playing a half-copied range.
    copy_range(buf->staging, buf->data, buf->lock_offset, buf->lock_bytes);
    buf->locked = false;
}

bool plat_audio_play(HSOUNDBUF buf, bool looping) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf)) return false;
    // The position is left alone: after plat_audio_stop playback resumes where it was, and a
    // restart needs plat_audio_set_position first.
    buf->playing = true;
    buf->looping = looping;
    return true;
}

bool plat_audio_stop(HSOUNDBUF buf) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf)) return false;
    buf->playing = false;
    return true;
}

bool plat_audio_set_position(HSOUNDBUF buf, uint32_t offset) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf) || offset >= buf->data.size()) return false;
    // An offset inside a frame rounds down to its start, and the fraction is cleared: byte 10 with
    // 4-byte blocks becomes frame 2.
    buf->pos = static_cast<uint64_t>(offset / buf->fmt.block_align) << 32;
    return true;
}

bool plat_audio_get_position(HSOUNDBUF buf, uint32_t* play, uint32_t* write) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf)) return false;
    const uint32_t p = static_cast<uint32_t>(buf->pos >> 32) * buf->fmt.block_align;
    if (play) *play = p;
    if (write) {
        // A short lead ahead of the play position, as a device would keep.
        uint32_t lead = buf->fmt.avg_bytes_per_sec / 100;
        lead -= lead % buf->fmt.block_align;
        *write = buf->playing ? static_cast<uint32_t>((p + lead) % buf->data.size()) : p;
    }
    return true;
}

uint32_t plat_audio_status(HSOUNDBUF buf) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf) || !buf->playing) return 0;
    return plat_audio_playing | (buf->looping ? plat_audio_looping : 0);
}

bool plat_audio_set_volume(HSOUNDBUF buf, int32_t volume) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf) || volume < plat_volume_min || volume > plat_volume_max) return false;
    buf->volume = volume;
    buf->volume_gain = plat_audio_volume_gain(volume);
    return true;
}

int32_t plat_audio_get_volume(HSOUNDBUF buf) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return known(buf) ? buf->volume : plat_volume_min;
}

bool plat_audio_set_pan(HSOUNDBUF buf, int32_t pan) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf) || pan < plat_pan_left || pan > plat_pan_right) return false;
    buf->pan = pan;
    // The far channel is lowered by |pan| hundredths of a decibel.
    buf->left_pan_gain = pan > 0 ? plat_audio_volume_gain(-pan) : 1.0f;
    // At most one side is lowered: a pan of -600 leaves the left at 1 and brings the right to
    // about 0.5.
    buf->right_pan_gain = pan < 0 ? plat_audio_volume_gain(pan) : 1.0f;
    return true;
}

int32_t plat_audio_get_pan(HSOUNDBUF buf) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return known(buf) ? buf->pan : 0;
}

bool plat_audio_set_frequency(HSOUNDBUF buf, uint32_t hz) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf) || (hz != 0 && (hz < 100 || hz > 200000))) return false;
    buf->frequency = hz;
    return true;
}

uint32_t plat_audio_get_frequency(HSOUNDBUF buf) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!known(buf)) return 0;
    return buf->frequency ? buf->frequency : buf->fmt.samples_per_sec;
}

bool plat_mixer_get_line(plat_mixer_line line, uint32_t* min, uint32_t* max, uint32_t* value) {
    if (line == plat_mixer_cd || line < 0 || line > plat_mixer_synth) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const Mixer_Line& l = g_lines[line];
    if (min) *min = l.min;
    if (max) *max = l.max;
    if (value) *value = l.value;
    return true;
}

namespace {
// The gain a line's value sets; the caller holds g_mutex.
void apply_line_gain(plat_mixer_line line, const Mixer_Line& l) {
    // The highest value gives gain 1 and the lowest 0, wherever the range starts: 150 in 100..200
    // gives 0.5.
    const float gain = static_cast<float>(l.value - l.min) / static_cast<float>(l.max - l.min);
    if (line == plat_mixer_master)
        g_master_gain = gain;
    else
        g_music_gain = gain;
}
} // namespace

bool plat_mixer_set_line(plat_mixer_line line, uint32_t value) {
    if (line == plat_mixer_cd || line < 0 || line > plat_mixer_synth) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    Mixer_Line& l = g_lines[line];
    l.value = std::clamp(value, l.min, l.max);
    // Replaces any gain set directly by plat_audio_set_master_gain or plat_audio_set_music_gain;
    // the last call wins.
    apply_line_gain(line, l);
    return true;
}

bool plat_mixer_set_range(plat_mixer_line line, uint32_t min, uint32_t max) {
    if (line == plat_mixer_cd || line < 0 || line > plat_mixer_synth || max <= min) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    Mixer_Line& l = g_lines[line];
    l.min = min;
    l.max = max;
    // The value is kept, not rescaled, so the gain can change: 50 in 0..100 is 0.5, but in 0..200
    // it is 0.25.
    l.value = std::clamp(l.value, min, max);
    apply_line_gain(line, l);
    return true;
}
