/*
 * Decodes a raw deflate stream in steps, so input and output can come in pieces. inflate_run
 * drives a state machine whose progress lives in the caller's state block: input bytes enter a bit
 * buffer, table lookups turn codes into literals and matches, these build up in a 32 KB window,
 * and a flush copies the window out when it is full, when the stream ends or when an error is met.
 * While input is plentiful a fast loop replaces the careful symbol steps. A new stream needs a
 * zeroed state, since the first step leaves the bit buffer and its counts as found.
 */
#include "Engine/foundation/deflate_decoder.h"
#include "Engine/foundation/deflate_tables.h"
#include "Platform/byte_order.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int window_size = 32768;
constexpr int window_slack = 512; // a match may run up to 257 bytes past the window's end

// Table entries: bits 0-7 bits to consume (for a subtable link: the subtable's index width),
// bits 8-11 kind, bits 12-15 extra bit count, bits 16-31 value (byte, base, symbol or subtable start).
constexpr uint32_t kind_literal = 0x100;
constexpr uint32_t kind_end = 0x200;
constexpr uint32_t kind_link = 0x400;
constexpr uint32_t kind_bad = 0x800; // no code reaches it, or a symbol the format forbids

// A code no longer than the root width resolves in one lookup; a longer one goes through a link to
// a subtable.
constexpr int lit_root = 10;
constexpr int dist_root = 8;
constexpr int cl_root = 7;
// Room for the subtables of any complete code: a subtable of 2^k entries needs k + 1 symbols of its own.
constexpr int lit_table_size = (1 << lit_root) + 2048;
constexpr int dist_table_size = (1 << dist_root) + 512;
// These code lengths come from 3-bit fields, so they are at most 7 and fit the root table without
// subtables.
constexpr int cl_table_size = 1 << cl_root;

// mode_start has to stay 0, because a zeroed state begins there. A mode that lacks input or output
// room stays current, so the next call resumes in it.
enum Mode : int {
    mode_start = 0,
    mode_header,
    mode_stored,
    mode_stored_header,
    mode_stored_copy,
    mode_stored_end,
    mode_hlit,
    mode_hdist,
    mode_hclen,
    mode_code_lengths,
    mode_lengths,
    mode_repeat,
    mode_codes,
    mode_length_extra,
    mode_distance,
    mode_distance_extra,
    mode_flush,
    mode_end_ok,
    mode_end_error,
};

struct Decoder {
    uint8_t window[window_size + window_slack + 16];
    uint32_t lit_table[lit_table_size];
    uint32_t dist_table[dist_table_size];
    uint32_t cl_table[cl_table_size];
    uint64_t bit_buffer; // unconsumed bits, least significant first; bits above bit_count are zero
    int bit_count;
    int pad_bytes; // padding bytes (0xFF) at the top of the bit buffer
    uint64_t base; // bytes decoded before the window start
    // Output position at which padding was first used, or -1 while none has been.
    int64_t overrun_at;
    // Next window byte to fill; after a long match it can stand past window_size until the flush.
    int write_pos;
    int prev_end; // end of the previous window content
    int flushed;  // bytes of the window delivered by the flush in progress
    int mode;
    // The mode to enter once the window has been delivered.
    int after_flush;
    int final_block;
    // Nonzero while the block uses the shared fixed tables instead of lit_table and dist_table.
    int fixed;
    int stored_left;
    int stored_got;
    uint8_t stored_header[4];
    int hlit;
    int hdist;
    int hclen;
    int index;
    int repeat_symbol;
    // Literal and distance code lengths in one run, as the stream sends them; the first hlit
    // belong to the literal code.
    uint8_t lengths[288 + 32];
    uint8_t cl_lengths[19];
    uint32_t pending; // length or distance entry whose extra bits come next
    int match_length;
};

using namespace deflate_format;

// The low eight bits stay 0 here; build_table ORs in the number of bits to consume.
constexpr uint32_t entry(uint32_t kind, uint32_t extra, uint32_t value) {
    return kind | (extra << 12) | (value << 16);
}

struct Static_Tables {
    uint32_t lit_symbols[288];
    uint32_t dist_symbols[32];
    uint32_t cl_symbols[19];
    uint32_t fixed_lit[lit_table_size];
    uint32_t fixed_dist[dist_table_size];
};

// Deflate packs a Huffman code with its top bit first, while the buffer is read from its lowest
// bit, so table indexes need the code mirrored: 110 becomes 011.
uint32_t reverse_bits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Builds a decoding table for a canonical code. Over-subscribed and incomplete codes are refused,
// except that a code of one symbol or none is accepted (inputs it cannot decode read as bad entries).
bool build_table(uint32_t* table, int root, int capacity, const uint8_t* lengths, int n,
                 const uint32_t* symbols) {
    int count[16] = {};
    for (int s = 0; s < n; ++s)
        count[lengths[s]]++;
    int used = 0;
    // Each code of length len takes 2^(15-len) of 32768 shares; a complete code uses them all.
    // Lengths 1, 2, 2 give 16384 + 8192 + 8192 = 32768.
    long kraft = 0;
    for (int len = 1; len <= 15; ++len) {
        used += count[len];
        kraft += static_cast<long>(count[len]) << (15 - len);
    }
    if (used > 1 && kraft != (1L << 15)) return false;
    uint32_t next[16] = {};
    uint32_t code = 0;
    // Symbols of length 0 have no code; counting them would shift the first code of every length.
    count[0] = 0;
    for (int len = 1; len <= 15; ++len) {
        // First canonical code of each length: lengths 1, 2, 2 give 0 for the first symbol, then
        // 10 and 11.
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    const int root_size = 1 << root;
    // A bad entry still carries a width, so the caller waits for that many bits before it reports
    // the error.
    for (int i = 0; i < root_size; ++i)
        table[i] = kind_bad | static_cast<uint32_t>(root);
    uint8_t sub_bits[1 << lit_root] = {};
    uint32_t reversed[288];
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (!len) continue;
        reversed[s] = reverse_bits(next[len]++, len);
        if (len <= root) {
            // The bits above a short code belong to whatever follows, so each index ending in the
            // code gets the entry: 3 bits in a 7-bit root fill 16 slots.
            for (uint32_t i = reversed[s]; i < static_cast<uint32_t>(root_size); i += 1u << len)
                table[i] = symbols[s] | static_cast<uint32_t>(len);
        } else {
            uint8_t& sb = sub_bits[reversed[s] & (root_size - 1)];
            // All long codes that share their low root bits share one subtable, as wide as the
            // longest of them needs.
            sb = static_cast<uint8_t>(std::max<int>(sb, len - root));
        }
    }
    int offset = root_size;
    for (int p = 0; p < root_size; ++p) {
        if (!sub_bits[p]) continue;
        const int size = 1 << sub_bits[p];
        if (offset + size > capacity) return false;
        table[p] = kind_link | sub_bits[p] | (static_cast<uint32_t>(offset) << 16);
        for (int i = 0; i < size; ++i)
            table[offset + i] = kind_bad | sub_bits[p];
        offset += size;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        // This also skips symbols of length 0, whose reversed value was not set.
        if (len <= root) continue;
        const uint32_t link = table[reversed[s] & (root_size - 1)];
        const int start = static_cast<int>(link >> 16);
        const int width = static_cast<int>(link & 0xFF);
        // The entry counts just the bits past the root. In a subtable of width 3 under a 10-bit
        // root, an 11-bit code has one bit left and fills four of the eight slots.
        for (uint32_t i = reversed[s] >> root; i < (1u << width); i += 1u << (len - root))
            table[start + i] = symbols[s] | static_cast<uint32_t>(len - root);
    }
    return true;
}

// Built once, on first use, and read-only from then on, so decoder states can share it.
const Static_Tables& static_tables() {
    static const Static_Tables t = [] {
        Static_Tables t{};
        for (int s = 0; s < 256; ++s)
            t.lit_symbols[s] = entry(kind_literal, 0, s);
        t.lit_symbols[256] = entry(kind_end, 0, 0);
        for (int s = 0; s < 29; ++s)
            t.lit_symbols[257 + s] = entry(0, length_extra[s], length_base[s]);
        // Symbols 286 and 287 have codes in the fixed table but mean nothing, so decoding one must
        // end in an error.
        t.lit_symbols[286] = t.lit_symbols[287] = entry(kind_bad, 0, 0);
        for (int s = 0; s < 30; ++s)
            t.dist_symbols[s] = entry(0, dist_extra[s], dist_base[s]);
        t.dist_symbols[30] = t.dist_symbols[31] = entry(kind_bad, 0, 0);
        for (int s = 0; s < 19; ++s)
            t.cl_symbols[s] = entry(0, 0, s);
        uint8_t lens[288];
        // 152 codes of 8 bits, 112 of 9 and 24 of 7 use 19456 + 7168 + 6144 = 32768 shares, so
        // build_table accepts the set as complete only with 286 and 287 in it.
        for (int i = 0; i < 288; ++i)
            lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        build_table(t.fixed_lit, lit_root, lit_table_size, lens, 288, t.lit_symbols);
        std::memset(lens, 5, 32);
        build_table(t.fixed_dist, dist_root, dist_table_size, lens, 32, t.dist_symbols);
        return t;
    }();
    return t;
}

// Entry for the code at the bottom of bits; total receives the bits it takes.
inline uint32_t lookup(const uint32_t* table, int root, uint64_t bits, int& total) {
    // Bits not yet loaded read as zero here, so the entry can be relied on only if the caller
    // holds at least total bits.
    uint32_t e = table[bits & ((1u << root) - 1)];
    if (e & kind_link) {
        const uint32_t width = e & 0xFF;
        e = table[(e >> 16) + ((bits >> root) & ((1u << width) - 1))];
        total = root + static_cast<int>(e & 0xFF);
        return e;
    }
    total = static_cast<int>(e & 0xFF);
    return e;
}

// Copies a match whose source lies inside the window (distance <= position). Byte-by-byte
// semantics: an overlapping match repeats its pattern. Never writes past the match.
inline void copy_in_window(uint8_t* dst, int dist, int len) {
    const uint8_t* src = dst - dist;
    // With a distance of 8 or more, an eight-byte load ends before the bytes being stored, so
    // whole words can be copied.
    if (dist >= 8) {
        if (len >= 8) {
            int i = 0;
            for (; i + 8 <= len; i += 8)
                std::memcpy(dst + i, src + i, 8);
            // The tail is one last word that overlaps the previous one: for 13 bytes, bytes 0-7
            // are copied and then 5-12, which rewrites 5-7 with the same values.
            if (i < len) std::memcpy(dst + len - 8, src + len - 8, 8);
        } else {
            for (int i = 0; i < len; ++i)
                dst[i] = src[i];
        }
    } else if (dist == 1) {
        std::memset(dst, *src, len);
    } else {
        // A short period: once eight bytes stand, copy words from a whole number of periods back.
        const int step = dist * ((8 + dist - 1) / dist);
        // The step is the smallest multiple of the distance that is at least 8, so words do not
        // overlap and the pattern stays in phase: distance 3 gives 9, distance 5 gives 10.
        const int head = std::min(len, 8);
        int i = 0;
        for (; i < head; ++i)
            dst[i] = src[i];
        for (; i + 8 <= len; i += 8)
            std::memcpy(dst + i, dst + i - step, 8);
        for (; i < len; ++i)
            dst[i] = dst[i - dist];
    }
}

// Copies a match at the write position; a source before the window start continues from the end of
// the previous window content, whose bytes from the write position on are still in place.
inline void copy_match(Decoder& d, int dist, int len) {
    uint8_t* w = d.window;
    int pos = d.write_pos;
    if (dist > pos) {
        // With pos 10, distance 100 and prev_end 32770 the source starts at 32680, and 90 bytes
        // can come from there before the copy goes on at window byte 0. Callers have already
        // checked that the distance does not reach before the data.
        int src = d.prev_end - (dist - pos);
        const int first = std::min(len, d.prev_end - src);
        for (int i = 0; i < first; ++i)
            w[pos + i] = w[src + i];
        pos += first;
        len -= first;
        // Runs forward byte by byte, since the source may catch up with bytes this same match has
        // just written.
        for (int i = 0; i < len; ++i)
            w[pos + i] = w[i];
        d.write_pos = pos + len;
        return;
    }
    copy_in_window(w + pos, dist, len);
    d.write_pos = pos + len;
}

// fast_more means that too little input is left for the fast loop; the careful steps then carry on
// from the same state.
enum Fast_Status { fast_more = 0, fast_end_block, fast_error, fast_window_full };

// Decodes symbols while at least 16 input bytes remain, without checking for the end of the input.
Fast_Status decode_fast(Decoder& d, const uint8_t*& in_ref, const uint8_t* in_end, const uint32_t* lt,
                        const uint32_t* dt) {
    const uint8_t* in = in_ref;
    uint64_t bb = d.bit_buffer;
    int bc = d.bit_count;
    uint8_t* const w = d.window;
    int wp = d.write_pos;
    Fast_Status status = fast_more;
    while (in_end - in >= 16) {
        // Refills to at least 56 bits with one load. With 13 bits held, 6 whole bytes fit, in
        // moves on by 6 and the count becomes 13 | 56 = 61. One refill covers a whole match: 15 +
        // 5 bits for the length and 15 + 13 for the distance make 48.
        bb |= plat_load_le64(in) << bc;
        in += (63 - bc) >> 3;
        bc |= 56;
        uint32_t e = lt[bb & ((1u << lit_root) - 1)];
        if (e & kind_link) {
            bb >>= lit_root;
            bc -= lit_root;
            e = lt[(e >> 16) + (bb & ((1u << (e & 0xFF)) - 1))];
        }
        // The code's bits are taken before its kind is looked at, so the end-of-block code is
        // already consumed when the loop is left.
        bb >>= e & 0xFF;
        bc -= e & 0xFF;
        if (e & kind_literal) {
            w[wp++] = static_cast<uint8_t>(e >> 16);
            if (wp >= window_size) {
                status = fast_window_full;
                break;
            }
            // Literals come in runs: take the next ones while the refill lasts.
            while (bc >= lit_root) {
                const uint32_t e2 = lt[bb & ((1u << lit_root) - 1)];
                if (!(e2 & kind_literal)) break;
                bb >>= e2 & 0xFF;
                bc -= e2 & 0xFF;
                w[wp++] = static_cast<uint8_t>(e2 >> 16);
                if (wp >= window_size) break;
            }
            if (wp >= window_size) {
                status = fast_window_full;
                break;
            }
            continue;
        }
        if (e & (kind_end | kind_bad)) {
            status = (e & kind_end) ? fast_end_block : fast_error;
            break;
        }
        uint32_t extra = (e >> 12) & 15;
        const int len = static_cast<int>((e >> 16) + (bb & ((1u << extra) - 1)));
        bb >>= extra;
        bc -= extra;
        uint32_t de = dt[bb & ((1u << dist_root) - 1)];
        if (de & kind_link) {
            bb >>= dist_root;
            bc -= dist_root;
            de = dt[(de >> 16) + (bb & ((1u << (de & 0xFF)) - 1))];
        }
        bb >>= de & 0xFF;
        bc -= de & 0xFF;
        if (de & kind_bad) {
            status = fast_error;
            break;
        }
        extra = (de >> 12) & 15;
        const int dist = static_cast<int>((de >> 16) + (bb & ((1u << extra) - 1)));
        bb >>= extra;
        bc -= extra;
        if (dist <= wp) {
            copy_in_window(w + wp, dist, len);
            wp += len;
        } else {
            // The source lies before the window start, which is allowed only as far back as bytes
            // have been decoded.
            if (static_cast<uint64_t>(dist) > d.base + wp) {
                status = fast_error;
                break;
            }
            // copy_match works on the state's own write position, so the local copy is stored
            // before the call and read back after it.
            d.write_pos = wp;
            copy_match(d, dist, len);
            wp = d.write_pos;
        }
        if (wp >= window_size) {
            status = fast_window_full;
            break;
        }
    }
    // The refill may have left bits of the next input byte above the count; they are read again.
    d.bit_buffer = bc < 64 ? bb & ((uint64_t{1} << bc) - 1) : bb;
    d.bit_count = bc;
    d.write_pos = wp;
    in_ref = in;
    return status;
}

// What belongs to one inflate_run call: the caller's buffers, the progress through them and the
// ways to take bits. Nothing here outlives the call, so whatever must last goes into d.
struct Call {
    Decoder& d;
    const uint8_t* in;
    const uint8_t* in_end;
    uint8_t* out;
    int out_left;
    // Nonzero: once the input has run out, 0xFF bytes stand in for more, so the stream can finish
    // without the spare bytes the look-ahead asks for.
    int pad;

    // Takes input bytes into the bit buffer until it holds want bits; false when the input ran out.
    bool pull(int want) {
        // Bytes taken before the input ran out stay in the bit buffer, so a failed pull loses
        // nothing and can be repeated in the next call.
        while (d.bit_count < want) {
            if (in < in_end) {
                d.bit_buffer |= static_cast<uint64_t>(*in++) << d.bit_count;
            } else if (pad) {
                d.bit_buffer |= uint64_t{0xFF} << d.bit_count;
                d.pad_bytes++;
            } else {
                return false;
            }
            d.bit_count += 8;
        }
        return true;
    }

    uint32_t peek(int n) const { return static_cast<uint32_t>(d.bit_buffer & ((uint64_t{1} << n) - 1)); }

    void consume(int n) {
        d.bit_buffer >>= n;
        d.bit_count -= n;
        // Padding lies above the real bits, so dropping below 8 * pad_bytes means padding was
        // used. With 2 padding bytes and 20 bits held, taking 12 leaves 8: an overrun is noted and
        // one padding byte remains.
        if (d.pad_bytes && d.bit_count < 8 * d.pad_bytes) {
            note_overrun();
            d.pad_bytes = d.bit_count / 8 + (d.bit_count % 8 ? 1 : 0);
        }
    }

    void note_overrun() {
        // Only the first overrun is kept.
        if (d.overrun_at < 0) d.overrun_at = static_cast<int64_t>(d.base + d.write_pos);
    }

    // One byte of a stored block, taken whole; -1 when the input ran out.
    int raw_byte() {
        // Bytes already pulled into the bit buffer come before those still in the input. The
        // buffer holds whole bytes here, because mode_stored has aligned it.
        if (d.bit_count >= 8) {
            const int b = static_cast<int>(d.bit_buffer & 0xFF);
            consume(8);
            return b;
        }
        if (in < in_end) return *in++;
        if (pad) {
            note_overrun();
            return 0xFF;
        }
        return -1;
    }
};

// Why the loop in inflate_run goes on or stops: more to do, input wanted, output full, or a final
// result.
enum Step { step_go, step_wait, step_out_full, step_done };

} // namespace

// The caller provides this many bytes as the state, aligned for a Decoder.
int inflate_state_size() {
    return static_cast<int>(sizeof(Decoder));
}

// Meaningful after the first inflate_run, which sets the field to -1 before decoding; a null state
// also gives -1.
int64_t inflate_overrun_at(const void* state) {
    return state ? static_cast<const Decoder*>(state)->overrun_at : -1;
}

// Both lengths go in as the space offered and come back as the bytes used and written. Returns 0
// to be called again, -1 at the end of the stream and -2 for bad data or a null state or length
// pointer. Bytes decoded before an error are delivered first, so -2 may come in a later call than
// the bad input.
int inflate_run(const uint8_t* input, int input_offset, int* input_length, uint8_t* output, int output_offset,
                int* output_length, void* state, int pad) {
    if (!state || !input_length || !output_length) return -2;
    Decoder& d = *static_cast<Decoder*>(state);
    const int in_given = std::max(*input_length, 0);
    const uint8_t* in_start = input ? input + input_offset : nullptr;
    Call c{d,
           in_start,
           in_start ? in_start + in_given : nullptr,
           output ? output + output_offset : nullptr,
           output ? std::max(*output_length, 0) : 0,
           pad};
    uint8_t* const out_start = c.out;
    const Static_Tables& st = static_tables();
    int result = 0;
    Step step = step_go;

    // Goes through a flush so that the output decoded before the error still reaches the caller.
    auto fail = [&] {
        d.after_flush = mode_end_error;
        d.flushed = 0;
        d.mode = mode_flush;
    };
    // Run after window writes: a full window is flushed before next is entered, which keeps later
    // writes within the slack.
    auto window_check = [&](int next) {
        if (d.write_pos >= window_size) {
            d.after_flush = next;
            d.flushed = 0;
            d.mode = mode_flush;
        } else {
            d.mode = next;
        }
    };
    auto block_done = [&] {
        if (d.final_block) {
            d.after_flush = mode_end_ok;
            d.flushed = 0;
            d.mode = mode_flush;
        } else {
            d.mode = mode_header;
        }
    };

    while (step == step_go) {
        // Chosen anew on each pass, because a block header met in the loop can switch between
        // fixed and dynamic tables.
        const uint32_t* lt = d.fixed ? st.fixed_lit : d.lit_table;
        const uint32_t* dt = d.fixed ? st.fixed_dist : d.dist_table;
        switch (d.mode) {
        case mode_start:
            d.write_pos = 0;
            d.prev_end = window_size;
            d.base = 0;
            d.overrun_at = -1;
            d.mode = mode_header;
            break;

        case mode_header: {
            // Every step leaves at least 9 bits (the byte in use and one ahead) in the buffer.
            if (!c.pull(3 + 9)) {
                step = step_wait;
                break;
            }
            // The lowest bit marks the last block and the next two give its type: bits 101 mean a
            // final block of type 2, with its own tables.
            d.final_block = static_cast<int>(c.peek(1));
            const int type = static_cast<int>((d.bit_buffer >> 1) & 3);
            c.consume(3);
            if (type == 0) {
                d.mode = mode_stored;
            } else if (type == 1) {
                d.fixed = 1;
                d.mode = mode_codes;
            } else if (type == 2) {
                d.mode = mode_hlit;
            } else {
                fail();
            }
            break;
        }

        case mode_stored:
            // Bytes are loaded whole, so the count modulo 8 is what remains of the byte in use:
            // with 13 bits held, 5 are dropped and one full byte stays.
            c.consume(d.bit_count & 7); // to the byte boundary
            d.stored_got = 0;
            d.mode = mode_stored_header;
            break;

        case mode_stored_header: {
            // The header bytes and their count are kept in the state, so the four bytes may be
            // split between calls.
            while (d.stored_got < 4) {
                const int b = c.raw_byte();
                if (b < 0) break;
                d.stored_header[d.stored_got++] = static_cast<uint8_t>(b);
            }
            if (d.stored_got < 4) {
                step = step_wait;
                break;
            }
            const int len = d.stored_header[0] | (d.stored_header[1] << 8);
            const int nlen = d.stored_header[2] | (d.stored_header[3] << 8);
            // The second word must be the complement of the length: a length of 5 needs 0xFFFA.
            if (nlen != (~len & 0xFFFF)) {
                fail();
                break;
            }
            d.stored_left = len;
            d.mode = mode_stored_copy;
            break;
        }

        case mode_stored_copy: {
            bool waiting = false;
            while (d.stored_left > 0 && d.write_pos < window_size) {
                // Copying straight from the input is right only once the bit buffer is empty;
                // until then raw_byte drains the bytes pulled ahead.
                if (d.bit_count == 0 && c.in < c.in_end) {
                    const int n =
                        static_cast<int>(std::min<long>({static_cast<long>(d.stored_left), c.in_end - c.in,
                                                         static_cast<long>(window_size - d.write_pos)}));
                    std::memcpy(d.window + d.write_pos, c.in, n);
                    c.in += n;
                    d.write_pos += n;
                    d.stored_left -= n;
                    continue;
                }
                const int b = c.raw_byte();
                if (b < 0) {
                    waiting = true;
                    break;
                }
                d.window[d.write_pos++] = static_cast<uint8_t>(b);
                d.stored_left--;
            }
            if (waiting) {
                step = step_wait;
                break;
            }
            // If the window filled in mid-block, the copy goes on after the flush. An empty block
            // goes straight to its end.
            window_check(d.stored_left > 0 ? mode_stored_copy : mode_stored_end);
            break;
        }

        case mode_stored_end:
            if (!c.pull(9)) { // the two bytes after the block
                step = step_wait;
                break;
            }
            block_done();
            break;

        case mode_hlit:
            if (!c.pull(5 + 9)) {
                step = step_wait;
                break;
            }
            d.hlit = static_cast<int>(c.peek(5)) + 257;
            c.consume(5);
            // Five bits allow 257 to 288, but the format defines no more than 286 literal and
            // length symbols.
            if (d.hlit > 286)
                fail();
            else
                d.mode = mode_hdist;
            break;

        case mode_hdist:
            if (!c.pull(5 + 9)) {
                step = step_wait;
                break;
            }
            d.hdist = static_cast<int>(c.peek(5)) + 1;
            c.consume(5);
            if (d.hdist > 30)
                fail();
            else
                d.mode = mode_hclen;
            break;

        case mode_hclen:
            if (!c.pull(4 + 9)) {
                step = step_wait;
                break;
            }
            d.hclen = static_cast<int>(c.peek(4)) + 4;
            c.consume(4);
            d.index = 0;
            std::memset(d.cl_lengths, 0, sizeof d.cl_lengths);
            d.mode = mode_code_lengths;
            break;

        case mode_code_lengths:
            while (d.index < d.hclen) {
                if (!c.pull(3 + 9)) break;
                // The lengths are sent in cl_order rather than symbol order, and those not sent
                // keep the 0 set in mode_hclen, meaning unused.
                d.cl_lengths[cl_order[d.index++]] = static_cast<uint8_t>(c.peek(3));
                c.consume(3);
            }
            if (d.index < d.hclen) {
                step = step_wait;
                break;
            }
            if (!build_table(d.cl_table, cl_root, cl_table_size, d.cl_lengths, 19, st.cl_symbols)) {
                fail();
                break;
            }
            d.index = 0;
            std::memset(d.lengths, 0, sizeof d.lengths);
            d.mode = mode_lengths;
            break;

        case mode_lengths: {
            const int total = d.hlit + d.hdist;
            bool stop = false;
            while (d.index < total) {
                // 24 bits are the longest code, 15, plus the 9 that must stay ahead. The result is
                // ignored because near the end of the input a shorter code may still fit; the test
                // after the lookup decides.
                c.pull(24);
                int bits = 0;
                const uint32_t e = lookup(d.cl_table, cl_root, d.bit_buffer, bits);
                if (d.bit_count < bits + 9) {
                    step = step_wait;
                    stop = true;
                    break;
                }
                c.consume(bits);
                const int sym = static_cast<int>(e >> 16);
                // Symbol 16 repeats the previous length, so it cannot come first.
                if ((e & kind_bad) || (sym == 16 && d.index == 0)) {
                    fail();
                    stop = true;
                    break;
                }
                if (sym < 16) {
                    d.lengths[d.index++] = static_cast<uint8_t>(sym);
                } else {
                    // The repeat gets a mode of its own, so that a wait for its extra bits does
                    // not decode the symbol again.
                    d.repeat_symbol = sym;
                    d.mode = mode_repeat;
                    stop = true;
                    break;
                }
            }
            if (stop) break;
            // Lengths not sent are padded with 0, so build_table always gets full-size symbol sets
            // with the missing ones unused.
            uint8_t lit[288] = {};
            uint8_t dist[32] = {};
            std::memcpy(lit, d.lengths, d.hlit);
            std::memcpy(dist, d.lengths + d.hlit, d.hdist);
            if (!build_table(d.lit_table, lit_root, lit_table_size, lit, 288, st.lit_symbols) ||
                !build_table(d.dist_table, dist_root, dist_table_size, dist, 32, st.dist_symbols)) {
                fail();
                break;
            }
            d.fixed = 0;
            d.mode = mode_codes;
            break;
        }

        case mode_repeat: {
            const int s = d.repeat_symbol;
            // Symbol 16 repeats the last length 3 to 6 times; 17 writes 3 to 10 zeros and 18
            // writes 11 to 138.
            const int n = s == 16 ? 2 : s == 17 ? 3 : 7;
            if (!c.pull(n + 9)) {
                step = step_wait;
                break;
            }
            const int count = (s == 16 ? 3 : s == 17 ? 3 : 11) + static_cast<int>(c.peek(n));
            c.consume(n);
            // A repeat may cross from the literal lengths into the distance lengths, but not run
            // past their total.
            if (d.index + count > d.hlit + d.hdist) {
                fail();
                break;
            }
            const uint8_t value = s == 16 ? d.lengths[d.index - 1] : 0;
            std::memset(d.lengths + d.index, value, count);
            d.index += count;
            d.mode = mode_lengths;
            break;
        }

        case mode_codes: {
            // decode_fast keeps no account of padding, so it is entered only while the bit buffer
            // holds none.
            if (d.pad_bytes == 0 && c.in && c.in_end - c.in >= 16 && d.write_pos < window_size) {
                const Fast_Status f = decode_fast(d, c.in, c.in_end, lt, dt);
                if (f == fast_end_block)
                    block_done();
                else if (f == fast_error)
                    fail();
                else if (f == fast_window_full)
                    window_check(mode_codes);
                break;
            }
            // The careful path decodes one symbol per pass and consumes nothing until the code and
            // its look-ahead are there.
            c.pull(24);
            int bits = 0;
            const uint32_t e = lookup(lt, lit_root, d.bit_buffer, bits);
            if (d.bit_count < bits + 9) {
                step = step_wait;
                break;
            }
            c.consume(bits);
            if (e & kind_literal) {
                d.window[d.write_pos++] = static_cast<uint8_t>(e >> 16);
                window_check(mode_codes);
            } else if (e & kind_end) {
                block_done();
            } else if (e & kind_bad) {
                fail();
            } else {
                d.pending = e;
                d.mode = mode_length_extra;
            }
            break;
        }

        case mode_length_extra: {
            const int n = static_cast<int>((d.pending >> 12) & 15);
            if (!c.pull(n + 9)) {
                step = step_wait;
                break;
            }
            // A base of 19 with 2 extra bits covers lengths 19 to 22. The result is stored because
            // the distance may have to wait for another call.
            d.match_length = static_cast<int>(d.pending >> 16) + static_cast<int>(c.peek(n));
            c.consume(n);
            d.mode = mode_distance;
            break;
        }

        case mode_distance: {
            c.pull(24);
            int bits = 0;
            const uint32_t e = lookup(dt, dist_root, d.bit_buffer, bits);
            if (d.bit_count < bits + 9) {
                step = step_wait;
                break;
            }
            c.consume(bits);
            if (e & kind_bad) {
                fail();
                break;
            }
            d.pending = e;
            d.mode = mode_distance_extra;
            break;
        }

        case mode_distance_extra: {
            const int n = static_cast<int>((d.pending >> 12) & 15);
            if (!c.pull(n + 9)) {
                step = step_wait;
                break;
            }
            const int dist = static_cast<int>(d.pending >> 16) + static_cast<int>(c.peek(n));
            c.consume(n);
            if (static_cast<uint64_t>(dist) > d.base + d.write_pos) { // before the start of the data
                fail();
                break;
            }
            copy_match(d, dist, d.match_length);
            window_check(mode_codes);
            break;
        }

        case mode_flush: {
            // Delivers as much as fits; flushed remembers the rest for the next call.
            const int n = std::min(d.write_pos - d.flushed, c.out_left);
            if (n > 0) {
                std::memcpy(c.out, d.window + d.flushed, n);
                c.out += n;
                c.out_left -= n;
                d.flushed += n;
            }
            // Tested even when everything was delivered: 100 bytes into a 100-byte buffer return
            // 0, and it takes another call with room to move on or report the end.
            if (c.out_left == 0) {
                step = step_out_full;
                break;
            }
            d.base += d.write_pos;
            // A match may have run past the window, so the old content can end as far out as 32767
            // + 258 = 33025.
            d.prev_end = d.write_pos;
            d.write_pos = 0;
            d.flushed = 0;
            d.mode = d.after_flush;
            break;
        }

        // The mode stays put, so further calls return -1 again.
        case mode_end_ok:
            result = -1;
            step = step_done;
            break;

        default:
            // The error sticks: once it has been returned, each further call on this state gives
            // -2.
            d.mode = mode_end_error;
            result = -2;
            step = step_done;
            break;
        }
    }

    *output_length = static_cast<int>(c.out - out_start);
    // After an error the position in the input has no use, so all of it is reported as consumed.
    if (result == -2) {
        *input_length = in_given;
        return -2;
    }
    // A wait means the input is used up and its bits are still needed, so bytes are handed back
    // only on the other exits. With 45 bits held, four bytes go back and 13 bits stay.
    if (step != step_wait) {
        // Hand back whole bytes beyond the byte in use and the one ahead of it.
        while (d.bit_count > 16) {
            if (d.pad_bytes > 0)
                d.pad_bytes--;
            else if (c.in > in_start)
                c.in--;
            else
                break;
            d.bit_count -= 8;
        }
        // Clears the bits of the returned bytes; they will be loaded again, and pull ORs into
        // positions it expects to be zero.
        d.bit_buffer &= d.bit_count < 64 ? (uint64_t{1} << d.bit_count) - 1 : ~uint64_t{0};
    }
    *input_length = c.in ? static_cast<int>(c.in - in_start) : 0;
    return result;
}
