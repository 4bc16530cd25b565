/*
 * Streams WAV and MP3 files from disk through looping audio buffers, each split into two halves so
 * that one can be refilled while the cursor plays the other. Loading opens the file, works out the
 * output format and sizes the buffer; playing fills the first half and starts the loop. After that
 * update() must run regularly, since it refills the halves, notices the end of the data and drops
 * finished auto-release streams. The manager owns the streams, and callers refer to them by
 * integer handle.
 */
#include "Engine/sound/stream_sound_manager.h"

#include "Engine/sound/wav_header.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
VOK_Stream_Sound_Manager* g_manager = nullptr;

constexpr size_t input_size = 4096;
constexpr size_t output_size = plat_mp3_max_frame;
// No streaming buffer is ever this big; a larger one means a nonsense header or buffer time.
constexpr uint64_t max_buffer_bytes = 64u << 20;

void copy_stream_text(char* out, size_t size, const char* in) {
    std::memset(out, 0, size);
    if (in) std::snprintf(out, size, "%s", in);
}

int open_read(const char* windows_path) {
    return plat_file_open(windows_path, plat_open_mode::read_only);
}

bool exists(const char* windows_path) {
    const int f = open_read(windows_path);
    if (f < 0) return false;
    plat_file_close(f);
    return true;
}

// Reads up to n bytes; 0 at the end of the file or on failure.
size_t read_some(int file, void* data, size_t n) {
    const int64_t got = plat_file_read_some(file, data, n);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

// Whether the file begins as a RIFF WAVE file: a stream named ".mp3" may hold WAV data.
bool is_riff_wave(const char* windows_path) {
    const int f = open_read(windows_path);
    if (f < 0) return false;
    char head[12] = {};
    const size_t got = read_some(f, head, sizeof head);
    plat_file_close(f);
    return got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}
} // namespace

struct VOK_Stream_Sound_Manager::Stream {
    int handle = -1;
    uint32_t flags = 0;
    char name[260] = {};
    char path[260] = {};
    // Set by play() and not cleared afterwards, so update() leaves an auto-release stream alone
    // until it has been played at least once.
    uint8_t started = 0;
    int file = -1;
    uint32_t input_position = 0;
    uint32_t data_offset = 0;
    uint32_t data_length = 0;
    uint32_t data_read = 0;
    uint32_t end_reached = 0;
    uint32_t end_half = 0;
    // Byte offset from the start of the whole buffer, not of the half, so it compares directly
    // with the play cursor.
    uint32_t end_position = 0;
    uint32_t buffer_size = 0;
    uint32_t last_cursor = 0;
    HSOUNDBUF buffer = nullptr;
    plat_waveformat format;
    uint32_t half = 0; // length of each half; the second starts at `half`
    uint8_t mp3 = 0;
    HMP3 decoder = nullptr;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    uint32_t frame_bytes = 0;
    uint32_t frames_per_half = 0;

    // Frees whatever was acquired so far, which lets open_wav and open_mp3 simply return 0 when
    // they fail halfway.
    ~Stream() {
        if (file >= 0) plat_file_close(file);
        if (buffer) {
            plat_audio_stop(buffer);
            plat_audio_release_buffer(buffer);
        }
        if (decoder) {
            plat_mp3_stop(decoder);
            plat_mp3_close(decoder);
            plat_mp3_delete(decoder);
        }
    }
};

VOK_Stream_Sound_Manager::VOK_Stream_Sound_Manager(HINSTANCE, HWND) {
    g_manager = this;
}

VOK_Stream_Sound_Manager::~VOK_Stream_Sound_Manager() {
    release_all();
    if (g_manager == this) g_manager = nullptr;
}

VOK_Stream_Sound_Manager* VOK_Stream_Sound_Manager::current() {
    return g_manager;
}

// Returns the length of the given path plus one for its terminator, even if the stored copy was
// cut. load() joins the folder to names without adding a separator, so it must end in one.
int VOK_Stream_Sound_Manager::set_folder(const char* path) {
    if (!path) return 0;
    copy_stream_text(sound_folder, sizeof sound_folder, path);
    return static_cast<int>(std::strlen(path)) + 1;
}

void VOK_Stream_Sound_Manager::set_cd_path(const char* path) {
    copy_stream_text(cd_path, sizeof cd_path, path);
}

VOK_Stream_Sound_Manager::Stream* VOK_Stream_Sound_Manager::find(int handle) {
    for (auto& s : streams)
        if (s->handle == handle) return s.get();
    return nullptr;
}

HSOUNDBUF VOK_Stream_Sound_Manager::get_buffer(int handle) {
    Stream* s = find(handle);
    return s ? s->buffer : nullptr;
}

// Returns a handle, or -1 on failure. The kind argument is the buffer length in seconds, kept in
// the manager because open_wav and open_mp3 read it from there.
int VOK_Stream_Sound_Manager::load(const char* name, uint32_t flags, int full_path, int kind) {
    buffer_seconds = kind;
    if (!name) return -1;
    std::string path;
    if (full_path) {
        path = name;
    } else {
        path = std::string(sound_folder) + name;
        // With folder "sound\", CD path "D:\" and name "a.wav", a file absent from sound\a.wav is
        // looked for at D:\game\sound\a.wav.
        if (!exists(path.c_str()) && cd_path[0]) path = std::string(cd_path) + "game\\" + sound_folder + name;
    }
    if (path.size() >= 260) return -1;
    auto s = std::make_unique<Stream>();
    copy_stream_text(s->name, sizeof s->name, name);
    copy_stream_text(s->path, sizeof s->path, path.c_str());
    s->flags = flags;
    s->mp3 = std::strstr(name, ".mp3") && !is_riff_wave(s->path) ? 1 : 0;
    if (!(s->mp3 ? open_mp3(*s) : open_wav(*s)))
        return -1; // the record goes with its file, buffer and decoder
    // Only streams that opened get a handle, and next_handle and loads grow together, which lets
    // update() walk the handles by count.
    s->handle = next_handle++;
    ++loads;
    const int handle = s->handle;
    streams.push_back(std::move(s));
    return handle;
}

namespace {
bool make_halves(uint64_t size, const plat_waveformat& fmt, HSOUNDBUF* buffer, uint32_t* buffer_size,
                 uint32_t* half) {
    if (size == 0 || size > max_buffer_bytes) return false;
    *buffer = plat_audio_create_buffer(fmt, static_cast<uint32_t>(size));
    if (!*buffer) return false;
    uint32_t real = plat_audio_buffer_size(*buffer);
    real &= ~1u; // two equal halves
    if (real < 2) {
        plat_audio_release_buffer(*buffer);
        *buffer = nullptr;
        return false;
    }
    *buffer_size = real;
    *half = real / 2;
    return true;
}
} // namespace

int VOK_Stream_Sound_Manager::open_wav(Stream& s) {
    s.file = open_read(s.path);
    if (s.file < 0) return 0;
    uint8_t header[VOK_WAV_HEADER_SIZE];
    const size_t got = read_some(s.file, header, sizeof header);
    // The data length in the header is trusted only as far as the file really goes.
    const int64_t end = plat_file_size(s.file);
    const uint64_t file_size = end > 0 ? static_cast<uint64_t>(end) : 0;
    VOK_Wav_Info info;
    if (got < sizeof header || !vok_read_wav_header(header, got, file_size, true, &info)) return 0;
    if (plat_file_seek(s.file, info.data_offset, 0) != info.data_offset) return 0;
    s.format = info.format;
    uint64_t size =
        static_cast<uint64_t>(info.format.avg_bytes_per_sec) * static_cast<uint64_t>(buffer_seconds);
    // A negative length would have become a huge unsigned product; zero makes make_halves refuse
    // it.
    if (buffer_seconds <= 0) size = 0;
    if (size & 1) ++size;
    if (!make_halves(size, s.format, &s.buffer, &s.buffer_size, &s.half)) return 0;
    s.data_offset = info.data_offset;
    s.data_length = info.data_length;
    s.data_read = 0;
    s.last_cursor = 0;
    s.end_reached = s.end_half = s.end_position = 0;
    return 1;
}

// Uses two decoders: a throwaway one that decodes a single frame to learn the format and frame
// size, then the stream's own, which begins at byte 0 of the rewound file and is started by
// play().
int VOK_Stream_Sound_Manager::open_mp3(Stream& s) {
    s.file = open_read(s.path);
    if (s.file < 0) return 0;
    s.input.assign(input_size, 0);
    s.output.assign(output_size, 0);

    // Probe: decode the first frame to learn the output format.
    HMP3 probe = plat_mp3_create();
    if (!probe) return 0;
    bool ok = plat_mp3_open(probe) == 0 && plat_mp3_start(probe) == 0;
    size_t got = ok ? read_some(s.file, s.input.data(), input_size) : 0;
    ok = ok && got > 0 && plat_mp3_feed(probe, s.input.data(), got) == 0;
    size_t produced = 0;
    if (ok) {
        const int st = plat_mp3_decode(probe, s.output.data(), output_size, &produced);
        ok = (st == plat_mp3_frame || st == plat_mp3_frame_new_format) && produced > 0;
    }
    plat_mp3_output_format out;
    ok = ok && plat_mp3_output(probe, &out) && out.frame_bytes > 0 && out.sample_rate > 0;
    if (ok) {
        plat_waveformat f;
        f.format_tag = 1;
        f.channels = out.stereo ? 2 : 1;
        f.samples_per_sec = out.sample_rate;
        f.bits_per_sample = static_cast<uint16_t>(8 * out.bytes_per_sample);
        f.avg_bytes_per_sec = out.bytes_per_sample * out.sample_rate * f.channels;
        f.block_align = static_cast<uint16_t>(f.bits_per_sample * f.channels / 8);
        s.format = f;
        s.frame_bytes = out.frame_bytes;
        uint64_t frames = buffer_seconds > 0
                              ? static_cast<uint64_t>(f.avg_bytes_per_sec) * buffer_seconds / s.frame_bytes
                              : 0;
        // An even count puts whole frames in each half, so fill_half need not cut one. At 44100
        // Hz, 16-bit stereo with 4608-byte frames, 5 seconds is 882000 / 4608 = 191 frames,
        // rounded up to 192: a buffer of 884736 bytes with 96 frames per half.
        if (frames & 1) ++frames;
        const uint64_t size = static_cast<uint64_t>(s.frame_bytes) * frames;
        ok = size > 0 && size <= max_buffer_bytes;
        if (ok) {
            s.buffer_size = static_cast<uint32_t>(size);
            s.half = s.buffer_size / 2;
            s.frames_per_half = s.half / s.frame_bytes;
        }
    }
    plat_file_seek(s.file, 0, 0);
    plat_mp3_reset(probe);
    plat_mp3_stop(probe);
    plat_mp3_close(probe);
    plat_mp3_delete(probe);
    std::memset(s.input.data(), 0, input_size);
    std::memset(s.output.data(), 0, output_size);
    if (!ok) return 0;

    s.decoder = plat_mp3_create();
    if (!s.decoder || plat_mp3_open(s.decoder) != 0) return 0;
    s.buffer = plat_audio_create_buffer(s.format, s.buffer_size);
    // Unlike the WAV path, a buffer of another size is refused, because the halves were computed
    // from whole frames.
    if (!s.buffer || plat_audio_buffer_size(s.buffer) != s.buffer_size) return 0;
    s.input_position = 0;
    return 1;
}

// Writes the next stretch of sound into half 1 or 2 and marks the end if the data runs out. For a
// WAV with 10000 data bytes and halves of 4096, two fills leave 1808 bytes; the third goes into
// half 1 and sets end_half to 1 and end_position to 1808.
void VOK_Stream_Sound_Manager::fill_half(Stream& s, int which) {
    const uint32_t start = which == 1 ? 0 : s.half;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (!plat_audio_lock(s.buffer, start, s.half, &p1, &n1, &p2, &n2)) return;
    auto* dst = static_cast<uint8_t*>(p1);
    // Silence goes in first, so a short read is followed by quiet instead of old sound. Unsigned
    // 8-bit samples rest at 0x80, 16-bit ones at 0.
    std::memset(dst, s.format.bits_per_sample == 8 ? 0x80 : 0, n1);
    // Once the data has ended, later fills stay silent, which covers the time until service() sees
    // the cursor pass the end.
    if (n1 < s.half || s.end_reached) {
        plat_audio_unlock(s.buffer);
        return;
    }
    if (!s.mp3) {
        const uint32_t left = s.data_length - s.data_read;
        // Data that exactly fills the half does not set the mark; the next fill then finds nothing
        // left and puts the end at the very start of its half.
        if (left < s.half) {
            size_t got = left ? read_some(s.file, dst, left) : 0;
            s.end_reached = 1;
            s.end_half = static_cast<uint32_t>(which);
            s.end_position = start + static_cast<uint32_t>(got);
            s.data_read += static_cast<uint32_t>(got);
        } else {
            const size_t got = read_some(s.file, dst, s.half);
            s.data_read += static_cast<uint32_t>(got);
            if (got < s.half) {
                // The file ended before its header said: the sound ends here.
                s.end_reached = 1;
                s.end_half = static_cast<uint32_t>(which);
                s.end_position = start + static_cast<uint32_t>(got);
            }
        }
    } else {
        uint32_t written = 0;
        while (written < s.half) {
            // Frames still held by the decoder come first, then the next piece of the file.
            size_t produced = 0;
            const int st = plat_mp3_decode(s.decoder, s.output.data(), output_size, &produced);
            if ((st == plat_mp3_frame || st == plat_mp3_frame_new_format) && produced > 0) {
                const uint32_t n = static_cast<uint32_t>(std::min<size_t>(produced, s.half - written));
                std::memcpy(dst + written, s.output.data(), n);
                written += n;
                continue;
            }
            const size_t got = read_some(s.file, s.input.data(), input_size);
            s.input_position += static_cast<uint32_t>(got);
            if (got == 0) {
                s.end_reached = 1;
                s.end_half = static_cast<uint32_t>(which);
                s.end_position = start + written;
                break;
            }
            plat_mp3_feed(s.decoder, s.input.data(), got);
        }
    }
    plat_audio_unlock(s.buffer);
}

void VOK_Stream_Sound_Manager::stop_and_rewind(Stream& s) {
    plat_audio_stop(s.buffer);
    if (s.flags & auto_release) return; // released by the next update instead
    if (s.mp3) {
        if (plat_file_seek(s.file, 0, 0) != 0) return;
        s.input_position = 0;
        plat_mp3_reset(s.decoder);
        std::fill(s.input.begin(), s.input.end(), 0);
        std::fill(s.output.begin(), s.output.end(), 0);
        plat_mp3_stop(s.decoder);
    } else if (plat_file_seek(s.file, s.data_offset, 0) != s.data_offset) {
        return;
    }
    // Reached only when the rewind worked; otherwise end_reached stays set and later fills give
    // silence.
    s.data_read = 0;
    s.end_reached = 0;
}

// Works out from the previous and current cursor which half boundary was crossed. Calls must come
// often enough that the cursor cannot run through a whole half unseen, or a refill is missed and
// old sound repeats.
void VOK_Stream_Sound_Manager::service(Stream& s) {
    uint32_t p = 0;
    if (!plat_audio_get_position(s.buffer, &p, nullptr)) return;
    const uint32_t l = s.last_cursor;
    const uint32_t s2 = s.half;
    const bool end_first = s.end_reached && s.end_half == 1;
    const bool end_second = s.end_reached && s.end_half == 2;
    // The cursor has entered the second half, so the first is free to refill. If the data ended in
    // the second half, the first gets silence; if it ended in the first, the cursor is already
    // past it.
    if (p >= s2 && l < s2) {
        if (!s.end_reached || end_second)
            fill_half(s, 1);
        else if (p >= s.end_position)
            stop_and_rewind(s);
    } else if (p < s2 && l >= s2) {
        // The cursor has wrapped, so an end in the second half is behind it. Otherwise the second
        // half is refilled, which is also what happens on the first update after play().
        if (end_second)
            stop_and_rewind(s);
        else
            fill_half(s, 2);
    } else if (p >= s2 && l >= s2) {
        // No boundary was crossed, so there is nothing to refill and only the end needs checking.
        if (end_second && p >= s.end_position) stop_and_rewind(s);
    } else {
        if (end_first && p >= s.end_position) stop_and_rewind(s);
    }
    s.last_cursor = p;
}

// Returns 1 and changes nothing if the sound is already playing. Otherwise the volume is put back
// to 0, so a set_volume() made before this call does not last.
int VOK_Stream_Sound_Manager::play(int handle) {
    Stream* s = find(handle);
    if (!s || !s->buffer) return 0;
    if (plat_audio_status(s->buffer) & (plat_audio_playing | plat_audio_looping)) return 1;
    if (s->mp3) plat_mp3_start(s->decoder);
    plat_audio_set_volume(s->buffer, 0);
    plat_audio_set_position(s->buffer, 0);
    fill_half(*s, 1);
    // Only the first half is filled so far. Placing the last cursor in the second half makes the
    // next update look like a wrap, and that fills the second half.
    s->last_cursor = s->half;
    plat_audio_play(s->buffer, true);
    s->started = 1;
    return 1;
}

// The file is not rewound, so a WAV played again goes on from where reading stopped. An
// auto-release stream that was played is dropped by the next update.
int VOK_Stream_Sound_Manager::stop(int handle) {
    Stream* s = find(handle);
    if (!s || !s->buffer) return 0;
    return plat_audio_stop(s->buffer) ? 1 : 0;
}

int VOK_Stream_Sound_Manager::set_volume(int handle, int32_t volume) {
    Stream* s = find(handle);
    if (!s || !s->buffer) return 0;
    return plat_audio_set_volume(s->buffer, volume) ? 1 : 0;
}

int VOK_Stream_Sound_Manager::is_playing(int handle) {
    Stream* s = find(handle);
    if (!s || !s->buffer) return 0;
    return (plat_audio_status(s->buffer) & (plat_audio_playing | plat_audio_looping)) ? 1 : 0;
}

// Leaves loads as it is, because update() must still reach the higher handles.
int VOK_Stream_Sound_Manager::release(int handle) {
    for (auto it = streams.begin(); it != streams.end(); ++it)
        if ((*it)->handle == handle) {
            streams.erase(it);
            return 1;
        }
    return 0;
}

// Numbering restarts at 0, so a handle kept from before may later name a different stream.
void VOK_Stream_Sound_Manager::release_all() {
    streams.clear();
    loads = 0;
    next_handle = 0;
}

void VOK_Stream_Sound_Manager::update() {
    // Walks handle numbers and not the vector, because release() erases from the vector during the
    // loop.
    for (int h = 0; h < loads; ++h) {
        Stream* s = find(h);
        if (!s) continue;
        if (is_playing(h))
            service(*s);
        else if ((s->flags & auto_release) && s->started)
            release(h);
    }
}

// Both arrays may be null; otherwise they need room for max entries. Positions are file offsets
// for MP3 streams and stay 0 for WAV.
int VOK_Stream_Sound_Manager::get_playing(int max, char (*names)[260], uint32_t* positions) {
    if (max < 0 || streams.empty()) return 0;
    int n = 0;
    for (auto& s : streams) {
        if (n >= max) break;
        if (!is_playing(s->handle)) continue;
        if (names) copy_stream_text(names[n], 260, s->name);
        if (positions) positions[n] = s->input_position;
        ++n;
    }
    return n;
}

// The position is a byte offset in the file, header included, and 0 is refused. Only the file
// moves: sound already in the buffer is not replaced until its half is next filled.
int VOK_Stream_Sound_Manager::seek(int handle, uint32_t position) {
    Stream* s = find(handle);
    if (!s || s->file < 0 || position == 0 || position > 0x7FFFFFFFu) return 0;
    if (!s->mp3) {
        // Only within the samples: before them lie the header's bytes, after them other chunks.
        // The count of data read moves with the file, so the end of the data stays where it is.
        const uint32_t align = std::max<uint32_t>(s->format.block_align, 1);
        uint32_t into = position > s->data_offset ? position - s->data_offset : 0;
        into = std::min(into, s->data_length);
        // Keeps reads on whole blocks: with data at 44, block_align 4 and position 1047, this
        // lowers 1003 to 1000 and the file goes to 1044.
        into -= into % align;
        if (plat_file_seek(s->file, static_cast<int64_t>(s->data_offset) + into, 0) !=
            static_cast<int64_t>(s->data_offset) + into)
            return 0;
        s->data_read = into;
        return 1;
    }
    if (plat_file_seek(s->file, position, 0) != position) return 0;
    s->input_position = position;
    return 1;
}
