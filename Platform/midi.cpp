/*
 * Works out how long a standard MIDI file lasts and runs a silent play clock over that length.
 * plat_midi_open keeps just the length, in a table keyed by device id; positions are computed from
 * timeGetTime when asked for, with no timer running. A play ends through end_play, which queues a
 * notice if a window was given. Plays that ran out are found by check_clock, so the owner has to
 * keep polling for their notices to appear.
 */
#include "Platform/midi.h"

#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {
// Bounds-checked big-endian reader. Reading past the end gives 0 and sets bad, which stays set, so
// a caller can read several fields and test once. pos never passes size.
struct Reader {
    const uint8_t* p;
    size_t size;
    size_t pos = 0;
    bool bad = false;
    uint8_t u8() {
        if (pos >= size) {
            bad = true;
            return 0;
        }
        return p[pos++];
    }
    uint32_t be(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | u8();
        return v;
    }
    // Variable-length number: seven bits a byte, high bit set while more follow. 0x81 0x48 gives 1
    // * 128 + 72 = 200.
    uint32_t vlq() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = u8();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        bad = true; // longer than four bytes
        return v;
    }
    void skip(uint64_t n) {
        // Compares with the bytes left instead of adding to pos first, so a huge n cannot wrap
        // around.
        if (n > size - pos) {
            bad = true;
            pos = size;
        } else {
            pos += static_cast<size_t>(n);
        }
    }
};

// While playing, the position comes from start_clock and start_pos, and position_ms is stale until
// end_play updates it.
struct Sequence {
    uint32_t length_ms = 0;
    uint32_t position_ms = 0; // where the next play starts
    bool playing = false;
    uint32_t start_clock = 0; // clock at the start of the running play
    uint32_t start_pos = 0;
    HWND notify = nullptr;
};

// Holds its own window and device, so it can still be delivered after the sequence is closed.
struct Notice {
    HWND window;
    uint32_t flags;
    uint32_t device;
};

std::map<uint32_t, Sequence> g_sequences;
std::deque<Notice> g_notices;
// Ids start at 1 because plat_midi_open returns 0 for failure.
uint32_t g_next_device = 1;

uint32_t current_position(const Sequence& s) {
    if (!s.playing) return s.position_ms;
    // The unsigned difference survives a wrap of the 32-bit clock: from 0xFFFFFFF0 to 0x10 is 32
    // ms. The 64-bit sum cannot overflow before it is capped at the length.
    const uint64_t p = static_cast<uint64_t>(s.start_pos) + (timeGetTime() - s.start_clock);
    return static_cast<uint32_t>(std::min<uint64_t>(p, s.length_ms));
}

// Ends a running play: its notification (if it asked for one) carries the given flags.
void end_play(uint32_t device, Sequence& s, uint32_t flags) {
    if (!s.playing) return;
    // Must come before playing is cleared, or current_position would just return the old
    // position_ms.
    s.position_ms = current_position(s);
    s.playing = false;
    if (s.notify) g_notices.push_back({s.notify, flags, device});
    s.notify = nullptr;
}

void check_clock() {
    for (auto& [device, s] : g_sequences)
        if (s.playing && current_position(s) >= s.length_ms) {
            end_play(device, s, MCI_NOTIFY_SUCCESSFUL);
            s.position_ms = s.length_ms;
        }
}

// Huge deltas and tempos make lengths no integer holds: clamped before the conversion, which would
// otherwise be undefined.
int64_t clamp_ms(double ms) {
    constexpr double max_ms = 4611686018427387904.0; // 2^62
    // Written as a negation so that NaN also ends up as 0.
    if (!(ms >= 0.0)) return 0;
    return ms >= max_ms ? static_cast<int64_t>(max_ms) : static_cast<int64_t>(ms);
}

Sequence* find(uint32_t device) {
    auto it = g_sequences.find(device);
    return it == g_sequences.end() ? nullptr : &it->second;
}
} // namespace

// Works in two passes: the tracks are walked to collect tempo changes and the latest end tick,
// then ticks are turned into time. The longest track decides the length.
int64_t plat_midi_file_length(const uint8_t* data, size_t size) {
    if (!data) return -1;
    Reader r{data, size};
    if (r.be(4) != 0x4D546864u) // "MThd"
        return -1;
    const uint32_t header_len = r.be(4);
    if (header_len < 6) return -1;
    r.be(2); // format
    const uint32_t tracks = r.be(2);
    const uint32_t division = r.be(2);
    r.skip(header_len - 6);
    if (r.bad || division == 0) return -1;

    std::vector<std::pair<uint64_t, uint32_t>> tempos; // tick, microseconds per quarter note
    uint64_t end_tick = 0;
    for (uint32_t t = 0; t < tracks && !r.bad; ++t) {
        const uint32_t id = r.be(4);
        const uint32_t len = r.be(4);
        if (r.bad || len > r.size - r.pos) return -1;
        if (id != 0x4D54726Bu) { // not "MTrk": skip an unknown chunk
            r.skip(len);
            continue;
        }
        // The track gets a reader limited to its own chunk, and r moves past the chunk at once, so
        // leaving the track early still finds the next one.
        Reader tr{r.p + r.pos, len};
        r.skip(len);
        uint64_t tick = 0;
        uint8_t status = 0;
        while (tr.pos < tr.size && !tr.bad) {
            tick += tr.vlq();
            uint8_t b = tr.u8();
            if (b == 0xFF) {
                status = 0; // meta and system-exclusive events cancel the running status
                const uint8_t type = tr.u8();
                const uint32_t n = tr.vlq();
                // Tempo changes from all tracks share one list, since a tempo applies to the whole
                // file.
                if (type == 0x51 && n == 3) {
                    tempos.emplace_back(tick, tr.be(3));
                } else if (type == 0x2F) {
                    tr.skip(n);
                    break;
                } else {
                    tr.skip(n);
                }
            } else if (b == 0xF0 || b == 0xF7) {
                status = 0;
                tr.skip(tr.vlq());
            } else if (b > 0xF0) {
                return -1; // system common and real-time messages have no place in a file
            } else {
                // A byte below 0x80 here is already the first data byte, and the previous status
                // applies again (running status).
                if (b & 0x80) {
                    status = b;
                    b = tr.u8();
                } else if (!status) {
                    return -1; // data byte without a running status
                }
                const uint8_t kind = status & 0xF0;
                // Program change (0xC0) and channel pressure (0xD0) have one data byte; the other
                // channel messages have two.
                if (kind != 0xC0 && kind != 0xD0) tr.u8();
            }
        }
        if (tr.bad) return -1;
        end_tick = std::max(end_tick, tick);
    }
    if (r.bad) return -1;

    // The high bit marks SMPTE timing, with the frame rate stored negated in the upper byte.
    // 0xE728 is 25 frames of 40 ticks, so a tick lasts 1 ms.
    if (division & 0x8000) {
        // SMPTE time: frames per second times ticks per frame.
        const int fps = -static_cast<int8_t>(division >> 8);
        const uint32_t per_frame = division & 0xFF;
        if (fps <= 0 || per_frame == 0) return -1;
        const double ms = static_cast<double>(end_tick) * 1000.0 / (static_cast<double>(fps) * per_frame);
        return clamp_ms(ms);
    }
    // Stable, so of several tempos on one tick the last one read takes effect; those before it
    // span no ticks.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double us = 0.0;
    uint64_t last_tick = 0;
    uint32_t tempo = 500000; // 120 beats a minute until the file says otherwise
    for (const auto& [tick, value] : tempos) {
        if (tick >= end_tick) break;
        // Each stretch is timed with the tempo in force before the change: 960 ticks at 480 per
        // quarter and 500000 us make 1000000 us.
        us += static_cast<double>(tick - last_tick) * tempo / division;
        last_tick = tick;
        tempo = value;
    }
    us += static_cast<double>(end_tick - last_tick) * tempo / division;
    return clamp_ms(us / 1000.0);
}

uint32_t plat_midi_open(const char* path) {
    if (!path) return 0;
    std::string data;
    if (!plat_read_whole_file(plat_path(path).c_str(), &data, 64u << 20)) return 0;
    const int64_t len = plat_midi_file_length(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    if (len < 0) return 0;
    const uint32_t device = g_next_device++;
    // After the counter wraps, 0 is skipped because it means failure.
    if (g_next_device == 0) g_next_device = 1;
    Sequence s;
    s.length_ms = static_cast<uint32_t>(std::min<int64_t>(len, 0x7FFFFFFF));
    g_sequences[device] = s;
    return device;
}

void plat_midi_close(uint32_t device) {
    if (Sequence* s = find(device)) {
        // Ending the play before the erase queues its notice while the window is still known.
        end_play(device, *s, MCI_NOTIFY_ABORTED);
        g_sequences.erase(device);
    }
}

bool plat_midi_seek(uint32_t device, uint32_t ms) {
    Sequence* s = find(device);
    if (!s) return false;
    // Has to precede the new position, because end_play writes position_ms itself.
    end_play(device, *s, MCI_NOTIFY_ABORTED);
    s->position_ms = std::min(ms, s->length_ms);
    return true;
}

bool plat_midi_play(uint32_t device, HWND notify) {
    // Run first so that a play already past its end is reported as successful, not superseded.
    // Ending a running play then leaves its position, from which the new play continues.
    check_clock();
    Sequence* s = find(device);
    if (!s) return false;
    end_play(device, *s, MCI_NOTIFY_SUPERSEDED);
    if (s->position_ms >= s->length_ms) s->position_ms = 0; // played to the end before: start again
    s->playing = true;
    s->start_clock = timeGetTime();
    s->start_pos = s->position_ms;
    s->notify = notify;
    return true;
}

// Keeps the position reached, so the next play resumes there; plat_midi_stop does the same.
bool plat_midi_pause(uint32_t device) {
    Sequence* s = find(device);
    if (!s) return false;
    end_play(device, *s, MCI_NOTIFY_ABORTED);
    return true;
}

bool plat_midi_stop(uint32_t device) {
    Sequence* s = find(device);
    if (!s) return false;
    end_play(device, *s, MCI_NOTIFY_ABORTED);
    return true;
}

uint32_t plat_midi_position(uint32_t device) {
    const Sequence* s = find(device);
    return s ? current_position(*s) : 0;
}

uint32_t plat_midi_length(uint32_t device) {
    const Sequence* s = find(device);
    return s ? s->length_ms : 0;
}

bool plat_midi_is_playing(uint32_t device) {
    check_clock();
    const Sequence* s = find(device);
    return s && s->playing;
}

// Notices come out in the order they were queued. Any of the pointers may be null, and the notice
// is removed all the same.
bool plat_midi_next_notification(HWND* window, uint32_t* flags, uint32_t* device) {
    check_clock();
    if (g_notices.empty()) return false;
    const Notice n = g_notices.front();
    g_notices.pop_front();
    if (window) *window = n.window;
    if (flags) *flags = n.flags;
    if (device) *device = n.device;
    return true;
}
