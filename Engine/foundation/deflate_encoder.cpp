/*
 * Compresses a byte stream into raw DEFLATE blocks, using a 32 KB ring window and hash chains to
 * find matches. The state is set up by init and then fed by compress, which gathers input into
 * steps of 4096 bytes; a full step is entered in the chains and turned into literals and matches.
 * These symbols are buffered with their frequencies until the block is full, then written as a
 * stored, fixed or dynamic block through a bit buffer into the caller's output buffer. The
 * callback takes that buffer when it is full and once more at the end. A call with finish drains
 * the remaining bytes and adds an empty final block.
 */
#include "Engine/foundation/deflate_encoder.h"
#include "Engine/foundation/deflate_tables.h"
#include "Platform/byte_order.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int encoder_window_size = 32768;
constexpr int window_mask = encoder_window_size - 1;
constexpr int step_size = 4096;
constexpr int max_match = 258;
constexpr int mirror_size = step_size + max_match; // lets a match be read across the window's end
constexpr int hash_size = 8192;
// A multiple of 32, because push_flag counts symbols 32 at a time and tests for exactly this
// number; 12288 symbols fill 384 flag words.
constexpr int max_symbols = 12288;
constexpr int flag_word_count = max_symbols / 32;
constexpr int stored_limit = 14744; // above this many bytes a block is never worth measuring as stored
// Window positions stop at 0x7FFF and the hash entries in newer run from 0x8000 to 0x9FFF, so
// 0xFFFF is neither. It does have the 0x8000 bit, so it must be tested for before that bit.
constexpr uint16_t none = 0xFFFF;
constexpr uint32_t marker_live = 0x12345678;
constexpr uint32_t marker_ended = 0xABCD1234;

// The whole compressor state, in memory supplied by the caller. head, prev and newer link the
// window positions of each hash value in both directions: prev serves the search, newer lets a
// position be unlinked when its bytes are overwritten. Input is written at fill, while position
// trails behind it by the bytes that have no symbol yet.
struct Encoder {
    // Window of input history, then the mirror of its start, then slack for word-wise compares.
    uint8_t window[encoder_window_size + mirror_size + 16];
    uint16_t head[hash_size];    // newest position per hash value
    uint16_t prev[encoder_window_size];  // next older position of the same hash
    uint16_t newer[encoder_window_size]; // next newer position, or 0x8000 + hash for a chain's newest

    // Symbols of the current block: a literal is its byte; a match is length - 3 and a 16-bit distance.
    uint8_t symbols[max_symbols * 3];
    uint32_t flags[flag_word_count]; // one bit per symbol, first symbol in the top bit: 1 = match
    int symbol_bytes;
    int flag_index;
    uint32_t flag_word;
    int flag_bits_left;
    int symbol_count;
    int block_start;
    int block_end;
    int block_bytes; // input bytes covered by the block's symbols

    uint32_t lit_freq[288];
    uint32_t dist_freq[32];
    uint32_t cl_freq[19];
    uint8_t lit_len[288];
    uint8_t dist_len[32];
    uint8_t cl_len[19];
    uint16_t lit_code[288];
    uint16_t dist_code[32];
    uint16_t cl_code[19];
    uint8_t rle_symbol[288 + 32];
    uint8_t rle_extra[288 + 32];
    int rle_count;
    int hlit;
    int hdist;
    int hclen;

    uint64_t bit_buffer;
    int bit_count;

    int position;  // next window position to produce a symbol for
    int lookahead; // bytes from position to the end of the new data
    int limit;     // the current pass stops here

    int effort;
    int mode;
    int greedy;

    int finishing;
    int wrapped;
    int step_start;
    int fill;
    int needed; // bytes still missing from the current step

    uint8_t* out;
    int out_size;
    int out_pos;
    VOK_Block_Compressor::Output_Callback callback;
    int failed;

    uint32_t marker;
};

using namespace deflate_format;

struct Tables {
    uint8_t length_symbol[256]; // by length - 3: index 0..28 of the length symbol
    uint8_t dist_symbol[512];   // by distance - 1 below 256, else 256 + ((distance - 1) >> 7)
    uint8_t fixed_lit_len[288];
    uint16_t fixed_lit_code[288];
    uint16_t fixed_dist_code[32];
    uint8_t fixed_dist_len[32];
};

uint16_t encoder_reverse_bits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return static_cast<uint16_t>(r);
}

// Canonical codes from lengths, bit-reversed for least-significant-bit-first output.
void assign_codes(const uint8_t* lengths, int n, uint16_t* codes) {
    // Lengths 2, 1, 3, 3 give the first codes 0 for length 1, binary 10 for length 2 and 110 for
    // length 3. The symbols get 10, 0, 110 and 111, stored reversed as 01, 0, 011 and 111.
    int count[16] = {};
    for (int i = 0; i < n; ++i)
        count[lengths[i]]++;
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int i = 0; i < n; ++i)
        codes[i] = lengths[i] ? encoder_reverse_bits(next[lengths[i]]++, lengths[i]) : 0;
}

const Tables& tables() {
    static const Tables t = [] {
        Tables t{};
        for (int s = 0; s < 29; ++s)
            for (int len = length_base[s]; len < length_base[s] + (1 << length_extra[s]) && len <= 258; ++len)
                t.length_symbol[len - 3] = static_cast<uint8_t>(s);
        t.length_symbol[255] = 28; // 258 has its own symbol, not 227 + 31
        // Above 256 a distance range starts just after a multiple of 128 and is a multiple of 128
        // long, so one slot per 128 distances is enough. Distance 300 uses slot 256 + (299 >> 7) =
        // 258.
        for (int s = 0; s < 30; ++s)
            for (int d = dist_base[s]; d < dist_base[s] + (1 << dist_extra[s]); ++d) {
                if (d <= 256)
                    t.dist_symbol[d - 1] = static_cast<uint8_t>(s);
                else
                    t.dist_symbol[256 + ((d - 1) >> 7)] = static_cast<uint8_t>(s);
            }
        for (int i = 0; i < 288; ++i)
            t.fixed_lit_len[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        // All 288 symbols take part although 286 and 287 are not produced: with two 8-bit codes
        // fewer, the 9-bit codes would start at 396 instead of 400.
        assign_codes(t.fixed_lit_len, 288, t.fixed_lit_code);
        std::memset(t.fixed_dist_len, 5, sizeof t.fixed_dist_len);
        assign_codes(t.fixed_dist_len, 32, t.fixed_dist_code);
        return t;
    }();
    return t;
}

inline int dist_symbol(const Tables& t, int d) {
    return d <= 256 ? t.dist_symbol[d - 1] : t.dist_symbol[256 + ((d - 1) >> 7)];
}

// ---- Output ----

void out_byte(Encoder& e, uint8_t b) {
    // A full buffer is handed over when the next byte arrives, not when it fills. After a failed
    // callback further bytes are dropped.
    if (e.out_pos == e.out_size) {
        if (!e.failed && e.callback(e.out, e.out_size) != 0) e.failed = 1;
        e.out_pos = 0;
    }
    if (!e.failed) e.out[e.out_pos++] = b;
}

inline void out_word(Encoder& e, uint32_t w) {
    if (e.out_size - e.out_pos >= 4 && !e.failed) {
        uint8_t* o = e.out + e.out_pos;
        o[0] = static_cast<uint8_t>(w);
        o[1] = static_cast<uint8_t>(w >> 8);
        o[2] = static_cast<uint8_t>(w >> 16);
        o[3] = static_cast<uint8_t>(w >> 24);
        e.out_pos += 4;
        return;
    }
    for (int i = 0; i < 4; ++i)
        out_byte(e, static_cast<uint8_t>(w >> (8 * i)));
}

void out_bytes(Encoder& e, const uint8_t* p, int n) {
    while (n > 0) {
        if (e.out_pos < e.out_size && !e.failed) {
            const int chunk = std::min(n, e.out_size - e.out_pos);
            std::memcpy(e.out + e.out_pos, p, chunk);
            e.out_pos += chunk;
            p += chunk;
            n -= chunk;
        } else {
            out_byte(e, *p++);
            --n;
        }
    }
}

// Bits go out least significant first; whole bytes leave in the order they were completed.
inline void put_bits(Encoder& e, uint32_t bits, int n) {
    // bits must have nothing set above its n low bits, or it would spoil the codes that follow.
    // With 30 bits waiting, a 7-bit code makes 37: one 32-bit word leaves and 5 bits stay.
    e.bit_buffer |= static_cast<uint64_t>(bits) << e.bit_count;
    e.bit_count += n;
    if (e.bit_count >= 32) {
        out_word(e, static_cast<uint32_t>(e.bit_buffer));
        e.bit_buffer >>= 32;
        e.bit_count -= 32;
    }
}

void flush_whole_bytes(Encoder& e) {
    while (e.bit_count >= 8) {
        out_byte(e, static_cast<uint8_t>(e.bit_buffer));
        e.bit_buffer >>= 8;
        e.bit_count -= 8;
    }
}

// ---- Huffman code lengths ----

struct Heap_Item {
    uint32_t freq;
    int symbol;
    // Tree node: the symbol itself for a leaf, a number from n up for a merged pair. symbol stays
    // with the item to break ties.
    int node;
};

// a comes out of the heap before b: lower frequency, or the higher symbol among equal frequencies.
inline bool heap_less(const Heap_Item& a, const Heap_Item& b) {
    return a.freq < b.freq || (a.freq == b.freq && a.symbol > b.symbol);
}

void heap_down(Heap_Item* h, int n, int i) {
    for (;;) {
        int l = 2 * i + 1;
        if (l >= n) return;
        int m = l;
        if (l + 1 < n && heap_less(h[l + 1], h[l])) m = l + 1;
        if (!heap_less(h[m], h[i])) return;
        std::swap(h[m], h[i]);
        i = m;
    }
}

void heap_up(Heap_Item* h, int i) {
    while (i > 0) {
        int p = (i - 1) / 2;
        if (!heap_less(h[i], h[p])) return;
        std::swap(h[i], h[p]);
        i = p;
    }
}

// Code lengths of n symbols from their frequencies, no longer than limit bits.
void build_lengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
    Heap_Item heap[288];
    int parent[2 * 288];
    int depth[2 * 288];
    int used = 0;
    std::memset(lengths, 0, n);
    for (int s = 0; s < n; ++s)
        if (freq[s]) {
            heap[used] = {freq[s], s, s};
            heap_up(heap, used);
            ++used;
        }
    if (used == 0) return;
    if (used == 1) {
        // A lone symbol still needs one bit, since length 0 means unused.
        lengths[heap[0].symbol] = 1;
        return;
    }
    int size = used;
    int next_node = n;
    while (size > 1) {
        Heap_Item a = heap[0];
        heap[0] = heap[--size];
        heap_down(heap, size, 0);
        // The second least keeps its symbol number and takes the sum.
        Heap_Item& b = heap[0];
        parent[a.node] = next_node;
        parent[b.node] = next_node;
        b.freq += a.freq;
        b.node = next_node++;
        heap_down(heap, size, 0);
    }
    const int root = heap[0].node;
    depth[root] = 0;
    // A merged node is numbered after its two children, so counting down from the root meets a
    // parent before its children.
    for (int k = root - 1; k >= n; --k)
        depth[k] = depth[parent[k]] + 1;
    int count[2 * 288] = {};
    int max_len = 0;
    for (int s = 0; s < n; ++s)
        if (freq[s]) {
            int d = depth[parent[s]] + 1;
            lengths[s] = static_cast<uint8_t>(std::min(d, 255));
            count[d]++;
            max_len = std::max(max_len, d);
        }
    if (max_len <= limit) return;

    // Too long: fold every longer code into the limit, then pay off the Kraft excess one unit at a
    // time by dropping a code of the maximal length and splitting the longest shorter code in two.
    for (int len = limit + 1; len <= max_len; ++len) {
        count[limit] += count[len];
        count[len] = 0;
    }
    long kraft = 0;
    for (int len = 1; len <= limit; ++len)
        kraft += static_cast<long>(count[len]) << (limit - len);
    // With limit 3, the lengths 1, 2, 3, 4, 4 fold to 1, 2, 3, 3, 3, which take 4 + 2 + 3 = 9 of 8
    // units. One code of length 3 is dropped and the code of length 2 becomes two of length 3,
    // giving 1, 3, 3, 3, 3: still five codes, now exactly 8 units.
    for (long excess = kraft - (1L << limit); excess > 0; --excess) {
        count[limit]--;
        int len = limit - 1;
        while (count[len] == 0)
            --len;
        count[len]--;
        count[len + 1] += 2;
    }
    // Hand the new lengths, shortest first, to the symbols in their old order of length then number.
    int order[288];
    int k = 0;
    for (int len = 1; len <= max_len; ++len)
        for (int s = 0; s < n; ++s)
            if (freq[s] && lengths[s] == len) order[k++] = s;
    int i = 0;
    for (int len = 1; len <= limit; ++len)
        for (int c = 0; c < count[len]; ++c)
            lengths[order[i++]] = static_cast<uint8_t>(len);
}

// ---- Blocks ----

uint32_t symbol_extra_bits(const Encoder& e) {
    uint32_t bits = 0;
    for (int s = 0; s < 29; ++s)
        bits += e.lit_freq[257 + s] * length_extra[s];
    for (int s = 0; s < 30; ++s)
        bits += e.dist_freq[s] * dist_extra[s];
    return bits;
}

void add_rle(Encoder& e, int symbol, int extra) {
    e.rle_symbol[e.rle_count] = static_cast<uint8_t>(symbol);
    e.rle_extra[e.rle_count] = static_cast<uint8_t>(extra);
    e.rle_count++;
    e.cl_freq[symbol]++;
}

// Builds the dynamic codes of the current block and the run-length coded header.
void build_dynamic(Encoder& e) {
    // lit_freq must already count the end-of-block symbol, or it would get no code.
    build_lengths(e.lit_freq, 288, 15, e.lit_len);
    build_lengths(e.dist_freq, 32, 15, e.dist_len);
    assign_codes(e.lit_len, 288, e.lit_code);
    assign_codes(e.dist_len, 32, e.dist_code);
    e.hlit = 257;
    // Trailing unused symbols are left out of the header, but the format asks for at least 257
    // literal/length codes and one distance code, even when the block has no match.
    for (int s = 287; s >= 257; --s)
        if (e.lit_len[s]) {
            e.hlit = s + 1;
            break;
        }
    e.hdist = 1;
    for (int s = 31; s >= 1; --s)
        if (e.dist_len[s]) {
            e.hdist = s + 1;
            break;
        }

    uint8_t seq[288 + 32];
    std::memcpy(seq, e.lit_len, e.hlit);
    std::memcpy(seq + e.hlit, e.dist_len, e.hdist);
    const int total = e.hlit + e.hdist;
    e.rle_count = 0;
    std::memset(e.cl_freq, 0, sizeof e.cl_freq);
    int prev = -1;
    int repeats = 0;
    int zeros = 0;
    auto flush_repeats = [&] {
        if (repeats >= 3)
            add_rle(e, 16, repeats - 3);
        else
            for (int i = 0; i < repeats; ++i)
                add_rle(e, prev, 0);
        repeats = 0;
    };
    auto flush_zeros = [&] {
        if (zeros >= 11)
            add_rle(e, 18, zeros - 11);
        else if (zeros >= 3)
            add_rle(e, 17, zeros - 3);
        else
            for (int i = 0; i < zeros; ++i)
                add_rle(e, 0, 0);
        zeros = 0;
    };
    for (int i = 0; i < total; ++i) {
        // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 stand for 3 to 10 and 11
        // to 138 zeros. Nine lengths of 8 become an 8, a repeat of 6 and two plain 8s; 150 zeros
        // become 138 and 12. A length after zeros is sent plainly because prev is then 0.
        // flush_repeats must run before prev changes, as short repeats are written from it.
        const int v = seq[i];
        if (v == 0) {
            flush_repeats();
            prev = 0;
            if (++zeros == 138) flush_zeros();
        } else {
            flush_zeros();
            if (v == prev) {
                if (++repeats == 6) flush_repeats();
            } else {
                flush_repeats();
                add_rle(e, v, 0);
                prev = v;
            }
        }
    }
    flush_zeros();
    flush_repeats();

    // The header gives these lengths 3 bits apiece, so 7 is the longest possible.
    build_lengths(e.cl_freq, 19, 7, e.cl_len);
    assign_codes(e.cl_len, 19, e.cl_code);
    e.hclen = 4;
    for (int i = 18; i >= 4; --i)
        if (e.cl_len[cl_order[i]]) {
            e.hclen = i + 1;
            break;
        }
}

// Bits of a dynamic block after BFINAL: type, header, symbols and end-of-block code.
uint32_t dynamic_cost(const Encoder& e, uint32_t extra_bits) {
    uint32_t bits = 2 + 14 + 3 * static_cast<uint32_t>(e.hclen);
    for (int i = 0; i < e.rle_count; ++i) {
        const int s = e.rle_symbol[i];
        bits += e.cl_len[s] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
    }
    for (int s = 0; s < 288; ++s)
        bits += e.lit_freq[s] * e.lit_len[s];
    for (int s = 0; s < 32; ++s)
        bits += e.dist_freq[s] * e.dist_len[s];
    return bits + extra_bits;
}

uint32_t fixed_cost(const Encoder& e, const Tables& t, uint32_t extra_bits) {
    uint32_t bits = 2;
    for (int s = 0; s < 288; ++s)
        bits += e.lit_freq[s] * t.fixed_lit_len[s]; // the end-of-block symbol is counted in lit_freq
    for (int s = 0; s < 32; ++s)
        bits += e.dist_freq[s] * 5;
    return bits + extra_bits;
}

void write_symbols(Encoder& e, const uint16_t* lit_code, const uint8_t* lit_len, const uint16_t* dcode,
                   const uint8_t* dlen) {
    const Tables& t = tables();
    const uint8_t* sym = e.symbols;
    for (int i = 0; i < e.symbol_count; ++i) {
        // Symbol 33 is bit 30 of flag word 1. The symbols have no fixed stride, so they must be
        // read in step with the flags: one byte for a literal, three for a match.
        const bool match = (e.flags[i >> 5] >> (31 - (i & 31))) & 1;
        if (!match) {
            const int c = *sym++;
            put_bits(e, lit_code[c], lit_len[c]);
        } else {
            const int lc = sym[0];
            const int dist = sym[1] | (sym[2] << 8);
            sym += 3;
            const int ls = t.length_symbol[lc];
            put_bits(e, lit_code[257 + ls], lit_len[257 + ls]);
            // Length 20 is stored as 17; its range 19 to 22 has base 19, so the 2 extra bits hold
            // 17 + 3 - 19 = 1.
            if (length_extra[ls]) put_bits(e, lc + 3 - length_base[ls], length_extra[ls]);
            const int ds = dist_symbol(t, dist);
            put_bits(e, dcode[ds], dlen[ds]);
            if (dist_extra[ds]) put_bits(e, dist - dist_base[ds], dist_extra[ds]);
        }
    }
    put_bits(e, lit_code[256], lit_len[256]);
}

void write_dynamic_header(Encoder& e) {
    put_bits(e, static_cast<uint32_t>(e.hlit - 257), 5);
    put_bits(e, static_cast<uint32_t>(e.hdist - 1), 5);
    put_bits(e, static_cast<uint32_t>(e.hclen - 4), 4);
    for (int i = 0; i < e.hclen; ++i)
        put_bits(e, e.cl_len[cl_order[i]], 3);
    for (int i = 0; i < e.rle_count; ++i) {
        const int s = e.rle_symbol[i];
        put_bits(e, e.cl_code[s], e.cl_len[s]);
        if (s == 16)
            put_bits(e, e.rle_extra[i], 2);
        else if (s == 17)
            put_bits(e, e.rle_extra[i], 3);
        else if (s == 18)
            put_bits(e, e.rle_extra[i], 7);
    }
}

void write_stored(Encoder& e) {
    put_bits(e, 0, 2);
    // The bytes below bypass the bit buffer, so it has to be emptied first to keep the output in
    // order.
    flush_whole_bytes(e);
    if (e.bit_count) { // zero bits to the byte boundary
        out_byte(e, static_cast<uint8_t>(e.bit_buffer));
        e.bit_buffer = 0;
        e.bit_count = 0;
    }
    // Fits the 16-bit length field: write_block stores at most 14744 bytes, or a block of fewer
    // than 128 symbols, which covers at most 127 * 258 = 32766 bytes.
    const int n = e.block_bytes;
    out_byte(e, static_cast<uint8_t>(n));
    out_byte(e, static_cast<uint8_t>(n >> 8));
    out_byte(e, static_cast<uint8_t>(~n));
    out_byte(e, static_cast<uint8_t>(~n >> 8));
    int pos = e.block_start;
    for (int left = n; left > 0;) {
        const int run = std::min(left, encoder_window_size - pos);
        out_bytes(e, e.window + pos, run);
        left -= run;
        pos = (pos + run) & window_mask;
    }
}

void reset_block(Encoder& e) {
    e.symbol_bytes = 0;
    e.flag_index = 0;
    e.flag_word = 0;
    e.flag_bits_left = 32;
    e.symbol_count = 0;
    e.block_bytes = 0;
    // The next block starts where this one ended, so block_end must be set before the call.
    e.block_start = e.block_end;
    std::memset(e.lit_freq, 0, sizeof e.lit_freq);
    std::memset(e.dist_freq, 0, sizeof e.dist_freq);
}

// Writes the buffered symbols as one (never final) block; position is where the block's data ends.
void write_block(Encoder& e, int position) {
    e.block_end = position & window_mask;
    if (e.symbol_count > 0) {
        const Tables& t = tables();
        put_bits(e, 0, 1); // BFINAL
        e.lit_freq[256]++; // end of block
        const uint32_t extra = symbol_extra_bits(e);
        enum { stored, fixed, dynamic } type = dynamic;
        if (e.mode == 0) {
            type = fixed;
        } else if (e.mode == 1) {
            build_dynamic(e);
        } else {
            // BFINAL is already in bit_count, so with 6 bits waiting the two type bits end on a
            // byte boundary and pad is 0; with 7 it is 7. The 34 is those two bits plus 32 for the
            // length and its complement.
            const uint32_t pad = (8 - ((e.bit_count + 2) & 7)) & 7;
            const uint32_t stored_bits = 8u * static_cast<uint32_t>(e.block_bytes) + 34 + pad;
            if (e.symbol_count < 128) {
                build_dynamic(e);
                const uint32_t fixed_bits = fixed_cost(e, t, extra);
                const uint32_t dynamic_bits = dynamic_cost(e, extra);
                if (stored_bits < fixed_bits && stored_bits < dynamic_bits)
                    type = stored;
                else if (fixed_bits < dynamic_bits)
                    type = fixed;
            } else {
                build_dynamic(e);
                if (e.block_bytes <= stored_limit && stored_bits < dynamic_cost(e, extra)) type = stored;
            }
        }
        if (type == stored) {
            write_stored(e);
        } else if (type == fixed) {
            put_bits(e, 1, 2);
            write_symbols(e, t.fixed_lit_code, t.fixed_lit_len, t.fixed_dist_code, t.fixed_dist_len);
        } else {
            put_bits(e, 2, 2);
            write_dynamic_header(e);
            write_symbols(e, e.lit_code, e.lit_len, e.dist_code, e.dist_len);
        }
        // Up to 7 bits stay in the buffer, and the next block continues in the same byte.
        flush_whole_bytes(e);
    }
    reset_block(e);
}

// ---- Symbols ----

inline void push_flag(Encoder& e, uint32_t bit, int position) {
    e.flag_word = (e.flag_word << 1) | bit;
    if (--e.flag_bits_left == 0) {
        e.flags[e.flag_index++] = e.flag_word;
        e.flag_word = 0;
        e.flag_bits_left = 32;
        // Grows only when a flag word is complete; finish_stream adds the symbols of a partial
        // word.
        e.symbol_count += 32;
        if (e.symbol_count == max_symbols) write_block(e, position);
    }
}

inline void add_literal(Encoder& e, int p) {
    const uint8_t c = e.window[p];
    e.symbols[e.symbol_bytes++] = c;
    e.lit_freq[c]++;
    e.block_bytes += 1;
    // push_flag may write the block and clear the counters, so the symbol and its frequency have
    // to be stored first. The position passed is the end of this symbol's data.
    push_flag(e, 0, p + 1);
}

inline void add_match(Encoder& e, int p, int length, int distance) {
    const Tables& t = tables();
    uint8_t* s = e.symbols + e.symbol_bytes;
    s[0] = static_cast<uint8_t>(length - 3);
    s[1] = static_cast<uint8_t>(distance);
    s[2] = static_cast<uint8_t>(distance >> 8);
    e.symbol_bytes += 3;
    e.lit_freq[257 + t.length_symbol[length - 3]]++;
    e.dist_freq[dist_symbol(t, distance)]++;
    e.block_bytes += length;
    push_flag(e, 1, p + length);
}

// ---- Matching ----

// Bytes that a and b have in common, up to a whole match.
inline int common_prefix(const uint8_t* a, const uint8_t* b) {
    // Thirty-two words cover 256 bytes and the last two are compared singly. On a little-endian
    // host the lowest set bit of x lies in the first differing byte: bit 17 means byte 2.
    for (int n = 0; n < 256; n += 8) {
        const uint64_t x = plat_load_le64(a + n) ^ plat_load_le64(b + n);
        if (x) {
            if constexpr (std::endian::native == std::endian::little)
                return n + (__builtin_ctzll(x) >> 3);
            else
                for (int i = 0;; ++i)
                    if (a[n + i] != b[n + i]) return n + i;
        }
    }
    if (a[256] != b[256]) return 256;
    return a[257] != b[257] ? 257 : max_match;
}

// Longest match at p among the candidates of its chain, longer than best; found_at receives the
// candidate. The search looks past the lookahead; the caller clamps.
inline int longest_match(const Encoder& e, int p, int best, int& found_at) {
    const uint8_t* w = e.window;
    const uint8_t* here = w + p;
    // Counts the candidates visited, including those the two-byte test turns down. An equal length
    // does not replace the match, so the nearest candidate of that length is kept.
    int budget = e.effort;
    for (int m = e.prev[p & window_mask]; m != none; m = e.prev[m]) {
        const uint8_t* there = w + m;
        // A candidate can only be longer if it also matches at the best length's last two bytes.
        if (plat_load_le16(there + best - 1) == plat_load_le16(here + best - 1)) {
            const int len = common_prefix(here, there);
            if (len > best) {
                best = len;
                found_at = m;
                if (len >= max_match) break;
            }
        }
        if (--budget == 0) break;
    }
    return best;
}

void match_pass(Encoder& e, int limit) {
    int p = e.position;
    int left = e.lookahead;
    while (left > 0 && p < limit) {
        int len = 0;
        int at = 0;
        const int link = e.prev[p & window_mask];
        if (link != none) {
            if (e.greedy) {
                if (e.effort > 3) {
                    len = longest_match(e, p, 2, at);
                } else {
                    // Low effort tries just the newest candidate. The hash uses three bits of the
                    // first byte, so different bytes can share a chain and len may come out below
                    // 3.
                    at = link;
                    len = common_prefix(e.window + p, e.window + link);
                }
            } else {
                len = longest_match(e, p, 2, at);
                if (len > 2) {
                    // Lazy: while a longer match starts one byte later, send this byte as a literal.
                    while (len < 128 && e.prev[(p + 1) & window_mask] != none) {
                        int next_at = at;
                        int next = longest_match(e, p + 1, len, next_at);
                        // The byte at p will be spent by then, so one byte less is available.
                        // Clamping before the test keeps the loop from giving up a byte for a
                        // match no longer than the one in hand.
                        if (next > left - 1) next = left - 1;
                        if (next <= len) break;
                        add_literal(e, p);
                        ++p;
                        --left;
                        len = next;
                        at = next_at;
                    }
                }
            }
        }
        if (len > left) len = left;
        // Masking keeps the distance right across the wrap: p = 5 and at = 32760 give 13.
        const int distance = (p - at) & window_mask;
        // At 16384 or more the distance takes 12 or 13 extra bits besides its code, so a match of
        // three bytes is passed over for a literal.
        if (len < 3 || (len == 3 && distance >= 16384)) {
            add_literal(e, p);
            ++p;
            --left;
        } else {
            add_match(e, p, len, distance);
            p += len;
            left -= len;
        }
    }
    e.position = p;
    e.lookahead = left;
}

inline int hash_at(const uint8_t* w, int i) {
    // Stays below 8192, since 7 << 10 and 255 << 5 both fit in 13 bits. The bytes 'a', 'b', 'c'
    // give 0x400 ^ 0xC40 ^ 0x63 = 0x823.
    return ((w[i] & 7) << 10) ^ (w[i + 1] << 5) ^ w[i + 2];
}

// Enters the step's new positions in the hash chains and produces the symbols it makes ready.
void process_step(Encoder& e, int new_bytes) {
    const int s = e.step_start;
    if (e.wrapped) {
        // The step overwrites the oldest history: unlink its positions from the chains.
        for (int i = s; i < s + step_size; ++i) {
            // The position is the oldest of its chain by now, so cutting the one link that points
            // to it removes it. newer tells where that link is: in head, or in prev of the next
            // newer position.
            const uint16_t link = e.newer[i];
            if (link == none) continue;
            if (link & 0x8000)
                e.head[link & 0x1FFF] = none;
            else
                e.prev[link] = none;
        }
    }
    // The last two new positions never enter a chain.
    for (int i = std::max(s, s + new_bytes - 2); i < s + new_bytes; ++i) {
        // Their hash would need bytes that have not arrived. With a single new byte, the max above
        // keeps the loop from reaching back before s.
        e.prev[i] = none;
        e.newer[i] = none;
    }
    for (int i = s; i <= s + new_bytes - 3; ++i) {
        const int h = hash_at(e.window, i);
        const uint16_t old = e.head[h];
        e.newer[i] = static_cast<uint16_t>(0x8000 + h);
        e.prev[i] = old;
        if (old != none) e.newer[old] = static_cast<uint16_t>(i);
        e.head[h] = static_cast<uint16_t>(i);
    }
    // The bytes of step 0 are also read at positions from 32768 up, when a match or the unfinished
    // tail runs past the window's end, so the mirror is renewed as soon as that step has data.
    if (s == 0) std::memcpy(e.window + encoder_window_size, e.window, mirror_size);
    // Bytes the last pass left unprocessed in front of this step. With s = 0 and position = 32700
    // this gives 68.
    const int behind = (s - e.position) & window_mask;
    e.lookahead = new_bytes + behind;
    // This comes to s + 3837, plus the window size when position lies before the wrap. In a full
    // step the last position below it has 260 bytes left, enough for a whole match there and at
    // the next byte.
    e.limit = e.position + (step_size - max_match - 1) + behind;
    match_pass(e, e.limit);
    e.position &= window_mask;
}

int finish_stream(Encoder& e) {
    match_pass(e, 0xFFFF);
    e.position &= window_mask;
    // The last flag word may be partly filled: after 5 symbols flag_bits_left is 27, so 5 is added
    // to the count and the word moves up by 27 to put its first flag in the top bit.
    if (e.flag_bits_left < 32) {
        e.symbol_count += 32 - e.flag_bits_left;
        e.flags[e.flag_index] = e.flag_word << e.flag_bits_left;
    }
    write_block(e, e.position);
    // The empty final block: BFINAL 1, fixed codes, end of block.
    put_bits(e, 1, 1);
    put_bits(e, 1, 2);
    put_bits(e, 0, 7);
    // Seven more zero bits push the last partly filled byte out. From an empty buffer, 1 + 2 + 7 +
    // 7 = 17 bits give the bytes 0x03 0x00 and one zero bit, which is dropped.
    put_bits(e, 0, 7);
    flush_whole_bytes(e);
    e.bit_buffer = 0;
    e.bit_count = 0;
    if (e.failed) return 1;
    if (e.callback(e.out, e.out_pos) == 0) {
        e.out_pos = 0;
        e.marker = marker_ended;
    } else {
        e.failed = 1;
    }
    return 1;
}

} // namespace

int VOK_Block_Compressor::state_size() {
    return static_cast<int>(sizeof(Encoder));
}

int VOK_Block_Compressor::init(void* state, int effort, int block_mode, int greedy, uint8_t* output,
                               int output_size, Output_Callback callback) {
    if (!state) return 0;
    Encoder& e = *static_cast<Encoder*>(state);
    std::memset(&e, 0, sizeof e);
    // longest_match counts the effort down and stops at exactly 0, so a start at 0 would step past
    // it and not limit the search.
    e.effort = std::clamp(effort, 1, 1500);
    e.mode = block_mode;
    e.greedy = greedy;
    e.out = output;
    e.out_size = output_size;
    e.callback = callback;
    e.needed = step_size;
    std::memset(e.head, 0xFF, sizeof e.head);
    std::memset(e.prev, 0xFF, sizeof e.prev);
    std::memset(e.newer, 0xFF, sizeof e.newer);
    e.flag_bits_left = 32;
    e.marker = marker_live;
    return 0;
}

int VOK_Block_Compressor::compress(void* state, const void* data, int length, int finish) {
    if (!state) return 2;
    Encoder& e = *static_cast<Encoder*>(state);
    if (e.marker != marker_live) return 2;
    if (e.failed) return 1;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    int left = in ? std::max(length, 0) : 0;
    e.finishing = finish;
    for (;;) {
        const int n = std::min(left, e.needed);
        // Steps start at multiples of 4096 and n stays within the current one, so the copy cannot
        // run past the window.
        if (n > 0) {
            std::memcpy(e.window + e.fill, in, n);
            in += n;
            left -= n;
            e.fill = (e.fill + n) & window_mask;
            e.needed -= n;
        }
        int new_bytes = step_size;
        if (e.needed > 0) {
            // A partial step waits in the window for the next call. With finish, 5000 bytes make
            // one full step and one of 904.
            if (!finish) return 0;
            new_bytes = step_size - e.needed;
            // Pad the last step with zeros; they are not input.
            std::memset(e.window + e.step_start + new_bytes, 0, e.needed);
        }
        e.needed = step_size;
        process_step(e, new_bytes);
        if (e.failed) return 1;
        e.step_start += step_size;
        if (e.step_start == encoder_window_size) {
            e.step_start = 0;
            e.wrapped = 1;
        }
        if (finish && left == 0) return finish_stream(e);
        // The unprocessed bytes are not lost: the next process_step works them out again from
        // position.
        e.lookahead = 0;
        if (left == 0) return 0;
    }
}

void VOK_Block_Compressor::end(void* state) {
    // Frees nothing, as the memory belongs to the caller; compress returns 2 for this state from
    // here on.
    if (state) static_cast<Encoder*>(state)->marker = marker_ended;
}
