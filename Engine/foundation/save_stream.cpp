#include "Engine/foundation/save_stream.h"

#include "Engine/foundation/byte_source.h"
#include "Engine/foundation/deflate_decoder.h"
#include "Engine/foundation/deflate_encoder.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

int VOK_Save_Stream::compressed = 1;

namespace {

constexpr int window_bytes = 65536;
constexpr int mode_reading = 0;
constexpr int mode_writing = 1;
constexpr int mode_fresh = 2;

// Encoder settings of every stream file; changing them changes the bytes of every file written.
constexpr int stream_effort = 75;
constexpr int stream_block_mode = 2;
constexpr int stream_greedy = 1;

struct Stream {
    int descriptor = -1;
    int mode = mode_fresh;
    std::unique_ptr<VOK_Byte_Source> source; // what reads take the file's bytes from
    std::vector<uint8_t> memory;             // open_memory's copy of the bytes
    bool memory_out = false;                 // made by create_memory: writes go to written
    bool replacing = false;                  // made by create: close puts the new file in place of the old
    bool failed = false;                     // a write of this stream failed: the old file stays
    std::unique_ptr<uint8_t[]> window;
    int window_pos = 0;   // reading: bytes of the current window already delivered
    int window_valid = 0; // reading: bytes of the current window that the body really produced
    std::unique_ptr<uint8_t[]> codec;
    int64_t remaining = 0;      // bytes from the file position to the end of the stream
    std::vector<uint8_t> input; // the whole compressed body
    int input_size = 0;
    int input_offset = 0;
    int64_t decoded = 0;     // body bytes decoded before the current window
    bool body_ended = false; // the decoder finished, failed or ran past the input: no further windows
    bool body_whole = false; // it finished at the body's final block, from real input
};

// Each thread has its stream, as each has its simulation context.
thread_local Stream g;
thread_local std::vector<uint8_t> written; // what the last stream made by create_memory wrote

std::unique_ptr<uint8_t[]> zeroed(int size) {
    return std::make_unique<uint8_t[]>(static_cast<size_t>(size));
}

int64_t read_fully(int fd, void* buffer, int64_t n) {
    const size_t want = static_cast<size_t>(std::max<int64_t>(n, 0));
    const int64_t got =
        fd == g.descriptor && g.source ? g.source->read(buffer, want) : plat_file_read_some(fd, buffer, want);
    return got < 0 ? 0 : got;
}

bool write_fully(int fd, const void* buffer, int64_t n) {
    if (fd == VOK_Save_Stream::memory_descriptor) {
        if (!g.memory_out || fd != g.descriptor) return false; // bytes read from memory stay as they are
        const auto* b = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), b, b + std::max<int64_t>(n, 0));
        return true;
    }
    const bool ok = plat_file_write(fd, buffer, static_cast<size_t>(std::max<int64_t>(n, 0)));
    if (!ok && fd == g.descriptor) g.failed = true;
    return ok;
}

void set_up(int fd) {
    g.descriptor = fd;
    g.source.reset();
    g.memory = {};
    g.memory_out = false;
    written.clear();
    g.mode = mode_fresh;
    g.replacing = false;
    g.failed = false;
    g.window = zeroed(window_bytes);
    g.window_pos = 0;
    g.window_valid = 0;
    g.codec.reset();
    g.input = {};
    g.input_size = 0;
    g.input_offset = 0;
    g.decoded = 0;
    g.body_ended = false;
    g.body_whole = false;
    VOK_Save_Stream::read_error = 0;
}

void measure_file(int fd) {
    plat_file_seek(fd, 0, 0);
    g.source = std::make_unique<VOK_File_Source>(fd);
    g.remaining = static_cast<int64_t>(g.source->size());
}

// The file layer's open mode for POSIX-style open flags.
plat_open_mode mode_of(int flags) {
    if ((flags & 3) == plat_o_rdonly) return plat_open_mode::read_only;
    if (!(flags & plat_o_creat)) return plat_open_mode::read_write;
    if (flags & plat_o_excl) return plat_open_mode::create_new;
    return (flags & plat_o_trunc) ? plat_open_mode::create_always : plat_open_mode::open_always;
}

// Decodes the next window of the body; window_valid says how much of it is real.
void decode_window() {
    g.window_pos = 0;
    g.window_valid = 0;
    if (g.body_ended || !g.codec) return;
    int in_len = g.input_size - g.input_offset;
    int out_len = window_bytes;
    const int r =
        inflate_run(g.input.data(), g.input_offset, &in_len, g.window.get(), 0, &out_len, g.codec.get(), 1);
    g.input_offset = std::min(g.input_size, g.input_offset + std::max(in_len, 0));
    g.window_valid = out_len;
    if (r != 0) g.body_ended = true; // -1 end of the body, -2 damaged: either way nothing follows
    g.body_whole = r == -1;
    // Bytes decoded from the padding past the end of a truncated body are not data.
    const int64_t overrun = inflate_overrun_at(g.codec.get());
    if (overrun >= 0) {
        g.window_valid = static_cast<int>(std::clamp<int64_t>(overrun - g.decoded, 0, g.window_valid));
        g.body_ended = true;
        g.body_whole = false;
    }
    g.decoded += out_len;
}

void start_reading() {
    g.mode = mode_reading;
    g.codec = zeroed(inflate_state_size());
    // No stream file is larger than its format's int sizes allow: such a file is refused before a
    // byte of it is read, not after gigabytes of it are in memory.
    const int64_t want = g.remaining <= INT_MAX ? g.remaining : 0;
    if (g.remaining > INT_MAX) {
        VOK_Save_Stream::read_error = 1;
        g.body_ended = true;
    }
    // Grow with what really arrives: the size taken at open may promise more than the file holds.
    g.input.clear();
    while (static_cast<int64_t>(g.input.size()) < want) {
        const size_t have = g.input.size();
        const size_t part =
            static_cast<size_t>(std::min<int64_t>(want - static_cast<int64_t>(have), 1 << 20));
        g.input.resize(have + part);
        const int64_t got = read_fully(g.descriptor, g.input.data() + have, static_cast<int64_t>(part));
        g.input.resize(have + static_cast<size_t>(got));
        if (got < static_cast<int64_t>(part)) break;
    }
    g.input_size = static_cast<int>(g.input.size());
    g.input_offset = 0;
    g.decoded = 0;
    if (!g.body_ended) decode_window();
}

// Copies n bytes from the window; what the body did not produce reads as zeros and flags the error.
void deliver(uint8_t* out, int n) {
    const int real = std::clamp(g.window_valid - g.window_pos, 0, n);
    if (real > 0) std::memcpy(out, g.window.get() + g.window_pos, real);
    if (real < n) {
        std::memset(out + real, 0, n - real);
        VOK_Save_Stream::read_error = 1;
    }
    g.window_pos += n;
}

} // namespace

int VOK_Save_Stream::open(const char* path, int flags) {
    if (!path) return -1;
    const int fd = plat_file_open(path, mode_of(flags));
    if (fd < 0) return fd;
    set_up(fd);
    measure_file(fd);
    return fd;
}

int VOK_Save_Stream::create(const char* path, int, int) {
    // Always a whole new file in place of the old one, whatever the flags ask: an interrupted or
    // failed write must leave the old file as it was. The new file keeps the old one's mode.
    if (!path || !*path) return -1;
    const std::string real = plat_path(path);
    // What killed writes left in the folder goes before the folder is written again.
    plat_replace_remove_leftovers_beside(real.c_str());
    const int fd = plat_replace_begin(real.c_str());
    if (fd < 0) return fd;
    set_up(fd);
    g.replacing = true;
    g.remaining = 0;
    return fd;
}

int VOK_Save_Stream::attach(int descriptor, int byte_count) {
    if (descriptor < 0) return descriptor;
    set_up(descriptor);
    if (descriptor != memory_descriptor) g.source = std::make_unique<VOK_File_Source>(descriptor);
    g.remaining = std::max(byte_count, 0);
    return descriptor;
}

int VOK_Save_Stream::open_memory(const void* data, int size) {
    if ((!data && size > 0) || size < 0) return -1;
    set_up(memory_descriptor);
    const auto* b = static_cast<const uint8_t*>(data);
    g.memory.assign(b, b + size);
    g.source = std::make_unique<VOK_Memory_Source>(g.memory.data(), g.memory.size());
    g.remaining = size;
    return memory_descriptor;
}

int VOK_Save_Stream::create_memory() {
    set_up(memory_descriptor);
    g.memory_out = true;
    g.remaining = 0;
    return memory_descriptor;
}

const std::vector<uint8_t>& VOK_Save_Stream::memory_written() {
    return written;
}

void VOK_Save_Stream::read_raw(int descriptor, void* buffer, int n) {
    if (descriptor < 0 || !buffer || n <= 0) return;
    // A header longer than what is left of the stream is refused, not read from beyond it.
    int64_t want = n;
    if (descriptor == g.descriptor) want = std::min<int64_t>(n, g.remaining);
    const int64_t got = read_fully(descriptor, buffer, want);
    if (got < n) {
        std::memset(static_cast<uint8_t*>(buffer) + got, 0, static_cast<size_t>(n - got));
        read_error = 1;
    }
    if (descriptor == g.descriptor) g.remaining = std::max<int64_t>(g.remaining - n, 0);
}

void VOK_Save_Stream::write_raw(int descriptor, const void* buffer, int n) {
    if (descriptor < 0 || n <= 0) return;
    if (!buffer || !write_fully(descriptor, buffer, n)) write_error = 1;
}

void VOK_Save_Stream::read(int descriptor, void* buffer, int n) {
    if (!buffer || n <= 0) return;
    auto* out = static_cast<uint8_t*>(buffer);
    // The thread's stream once: each naming of it looks the thread's copy up again.
    Stream& s = g;
    if (descriptor < 0 || descriptor != s.descriptor) {
        std::memset(out, 0, static_cast<size_t>(n));
        read_error = 1;
        return;
    }
    if (!compressed) {
        read_raw(descriptor, buffer, n);
        return;
    }
    if (s.mode != mode_reading) start_reading();
    // The usual case: a few bytes from the middle of the window. (Positions in 64 bits: a count
    // near INT_MAX must not wrap.)
    const int64_t end = static_cast<int64_t>(s.window_pos) + n;
    if (end < window_bytes && end <= s.window_valid) {
        std::memcpy(out, s.window.get() + s.window_pos, static_cast<size_t>(n));
        s.window_pos += n;
        return;
    }
    // A read that reaches the end of the window decodes the next one at once.
    while (static_cast<int64_t>(s.window_pos) + n >= window_bytes) {
        const int part = window_bytes - s.window_pos;
        deliver(out, part);
        out += part;
        n -= part;
        decode_window();
    }
    if (n > 0) deliver(out, n);
}

int64_t VOK_Save_Stream::size(int descriptor) {
    if (descriptor < 0 || descriptor != g.descriptor || g.mode != mode_fresh) return -1;
    return g.remaining;
}

int64_t VOK_Save_Stream::readable_bound(int descriptor) {
    if (descriptor < 0 || descriptor != g.descriptor || g.mode == mode_writing) return -1;
    if (!compressed) return g.remaining;
    // DEFLATE's densest code is a 258-byte match in two bits: 1032 bytes out for each byte in. The
    // decoder's bit buffer and a match cut at the window's end are covered by a window's worth more.
    constexpr int64_t densest = 1032;
    if (g.mode != mode_reading) return g.remaining * densest + window_bytes;
    const int64_t window_left = std::max(g.window_valid - g.window_pos, 0);
    if (g.body_ended) return window_left;
    return window_left + static_cast<int64_t>(g.input_size - g.input_offset) * densest + window_bytes;
}

bool VOK_Save_Stream::at_end(int descriptor) {
    if (descriptor < 0 || descriptor != g.descriptor) return false;
    if (!compressed) return g.remaining == 0 && !read_error;
    if (g.mode == mode_writing) return false;
    if (g.mode != mode_reading) start_reading();
    if (g.input_size == 0 && g.remaining == 0) return true; // an empty file: no body, nothing after
    if (g.window_pos < g.window_valid) return false;
    // The rest of the current window is used up; a further window must bring nothing.
    while (!g.body_ended) {
        decode_window();
        if (g.window_valid > 0) return false;
        if (!g.body_ended) return false; // no progress: not a body that ends here
    }
    // A body cut short or damaged does not end where its reader stopped, and neither does a file
    // with bytes after the body's final block.
    return g.body_whole && g.input_offset >= g.input_size;
}

void VOK_Save_Stream::write(int descriptor, const void* buffer, int n) {
    if (descriptor < 0 || descriptor != g.descriptor) return;
    if (!compressed) {
        write_raw(descriptor, buffer, n);
        return;
    }
    if (g.mode != mode_writing) {
        g.mode = mode_writing;
        g.codec = zeroed(VOK_Block_Compressor::state_size());
        VOK_Block_Compressor::init(g.codec.get(), stream_effort, stream_block_mode, stream_greedy,
                                   g.window.get(), window_bytes, &VOK_Save_Stream::flush_output);
    }
    if (n <= 0 || !buffer) return;
    if (VOK_Block_Compressor::compress(g.codec.get(), buffer, n, 0) == 2) {
        write_error = 1;
        g.failed = true;
    }
}

int VOK_Save_Stream::close(int descriptor) {
    if (descriptor < 0) return descriptor;
    const bool ours = descriptor == g.descriptor;
    const bool writing = ours && g.mode == mode_writing;
    if (writing && g.codec) {
        if (VOK_Block_Compressor::compress(g.codec.get(), nullptr, 0, 1) == 2) {
            write_error = 1;
            g.failed = true;
        }
        VOK_Block_Compressor::end(g.codec.get());
    }
    if (ours && g.replacing) {
        // The new file takes the old one's place only when every write of it succeeded.
        const bool failed = g.failed;
        g.replacing = false;
        int r = 0;
        if (failed) {
            plat_replace_abort(descriptor);
            r = -1;
        } else if (!plat_replace_commit(descriptor)) {
            write_error = 1; // the file system may report a lost write only here
            r = -1;
        }
        g.descriptor = -1;
        g.window.reset();
        g.codec.reset();
        g.input = {};
        g.input_size = 0;
        g.input_offset = 0;
        g.source.reset();
        return r;
    }
    if (ours) {
        g.descriptor = -1;
        g.window.reset();
        g.codec.reset();
        g.input = {};
        g.input_size = 0;
        g.input_offset = 0;
        g.source.reset();
        g.memory = {};
    }
    if (descriptor == memory_descriptor) return 0; // no file behind it
    const int r = plat_file_close(descriptor);
    if (r != 0 && writing) write_error = 1; // the file system may report a lost write only here
    return r;
}

int VOK_Save_Stream::flush_output(const uint8_t* buffer, int length) {
    if (length > 0 && !write_fully(g.descriptor, buffer, length)) write_error = 1;
    return 0;
}
