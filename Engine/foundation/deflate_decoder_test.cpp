/*
 * Checks the raw DEFLATE decoder against streams made by zlib and against hand-made ones.
 * Generated data is compressed with zlib and then decoded both in one call and in small pieces, so
 * stopping and resuming is tested on the same bytes as straight decoding. Broken streams are
 * written bit by bit, one fault per case, together with the output expected before the fault. The
 * remaining tests check the call contract: byte counts, the pad flag, the end result and the
 * overrun position.
 */
#include "Engine/foundation/deflate_decoder.h"
#include "Engine/foundation/deflate_test_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace deflate_test;

// make_unique of an array value-initializes it, so the record starts zero-filled as inflate_run
// requires. It carries the position in the stream between calls, so take a fresh State per stream.
struct State {
    std::unique_ptr<uint8_t[]> mem = std::make_unique<uint8_t[]>(inflate_state_size());
    void* get() { return mem.get(); }
};

// Window bits of -15 ask zlib for a raw stream without header or checksum, which is what the
// decoder reads. The output has deflateBound bytes plus 16, so a single deflate call with Z_FINISH
// can complete and must return Z_STREAM_END.
Bytes zlib_deflate(const Bytes& in, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Decoded {
    int result = 0;
    Bytes out;
};

// The whole input in one call with the pad flag, output space to spare.
Decoded decode_all(const Bytes& in, size_t space_hint = 0) {
    State st;
    Decoded d;
    d.out.resize(space_hint ? space_hint : in.size() * 20 + 70000);
    int in_len = static_cast<int>(in.size());
    int out_len = static_cast<int>(d.out.size());
    d.result = inflate_run(in.data(), 0, &in_len, d.out.data(), 0, &out_len, st.get(), 1);
    d.out.resize(out_len);
    return d;
}

// Input fed in pieces of the given size without the pad flag, then one last call with it.
Decoded decode_pieces(const Bytes& in, size_t piece, int out_space = 1 << 16) {
    State st;
    Decoded d;
    Bytes buf(out_space);
    size_t pos = 0;
    for (int guard = 0; guard < 100000000; ++guard) {
        // Once the input is used up, calls pass length 0 with the pad flag. With a small out_space
        // there can be many of them, since a call delivers at most out_space bytes and returns 0
        // until the end.
        const bool last = pos >= in.size();
        int in_len = static_cast<int>(last ? 0 : std::min(piece, in.size() - pos));
        int out_len = out_space;
        const int r = inflate_run(in.data(), static_cast<int>(pos), &in_len, buf.data(), 0, &out_len,
                                  st.get(), last ? 1 : 0);
        d.out.insert(d.out.end(), buf.begin(), buf.begin() + out_len);
        if (r != 0) {
            d.result = r;
            return d;
        }
        pos += in_len;
    }
    // Reached only when the guard runs out. 99 is no result of inflate_run, so a decoder that
    // stops making progress fails the comparison.
    d.result = 99;
    return d;
}

// Bit 0 of the first byte is the final flag and bits 1 and 2 are the block type. For 0x03 this
// gives (3 >> 1) & 3 = 1, a fixed block.
int first_block_type(const Bytes& stream) {
    return stream.empty() ? -1 : (stream[0] >> 1) & 3;
}

struct Zlib_Case {
    const char* name;
    Bytes data;
};

// Repeats of periods 2 to 9, each long enough for matches of 258.
Bytes short_periods() {
    // Period 2 gives 3002 bytes alternating between 62 and 63, period 9 gives 3009 bytes. A match
    // longer than its distance copies bytes it has itself just written, so a decoder that copies
    // wide chunks must handle these short distances.
    Bytes v;
    for (int period = 2; period <= 9; ++period)
        for (int i = 0; i < 3000 + period; ++i)
            v.push_back(static_cast<uint8_t>(0x30 + period * 7 + i % period));
    return v;
}

std::vector<Zlib_Case> zlib_inputs() {
    return {
        {"short periods", short_periods()},
        {"empty", {}},
        {"one byte", {0x41}},
        {"runs", run_bytes(70000)},
        {"records", record_bytes(90000)},
        {"text", text_bytes(50000)},
        {"random", random_bytes(40000)},
        {"mixed", mixed_bytes(160000)},
    };
}

// Level 0 runs with one strategy and levels 1 to 9 with five, so each of the eight inputs makes 46
// streams. The bytewise run makes the decoder stop and resume in the middle of headers, codes and
// extra bits.
TEST(DeflateDecoder, DecodesEveryZlibStream) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE};
    for (const Zlib_Case& c : zlib_inputs()) {
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                if (level == 0 && strategy != Z_DEFAULT_STRATEGY)
                    continue; // level 0 stores whatever the strategy
                SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level) + " strategy " +
                             std::to_string(strategy));
                const Bytes z = zlib_deflate(c.data, level, strategy);
                const Decoded all = decode_all(z);
                EXPECT_EQ(all.result, -1);
                EXPECT_EQ(all.out, c.data);
                const Decoded bytewise = decode_pieces(z, 1);
                EXPECT_EQ(bytewise.result, -1);
                EXPECT_EQ(bytewise.out, c.data);
            }
        }
    }
}

TEST(DeflateDecoder, ZlibCasesCoverEveryBlockType) {
    const Bytes text = text_bytes(50000);
    EXPECT_EQ(first_block_type(zlib_deflate(text, 0, Z_DEFAULT_STRATEGY)), 0);
    EXPECT_EQ(first_block_type(zlib_deflate(text, 6, Z_FIXED)), 1);
    EXPECT_EQ(first_block_type(zlib_deflate(text, 6, Z_DEFAULT_STRATEGY)), 2);
}

TEST(DeflateDecoder, UnevenPiecesAndSmallOutputGiveTheSameBytes) {
    const Bytes data = mixed_bytes(120000);
    const Bytes z = zlib_deflate(data, 6, Z_DEFAULT_STRATEGY);
    for (size_t piece : {2u, 3u, 17u, 4096u})
        for (int space : {1, 7, 1000, 32768, 33025}) {
            SCOPED_TRACE(std::to_string(piece) + " / " + std::to_string(space));
            const Decoded d = decode_pieces(z, piece, space);
            EXPECT_EQ(d.result, -1);
            EXPECT_EQ(d.out, data);
        }
}

// The stream needs 10 bits: the final flag, type 1 in two bits and the seven zero bits of
// end-of-block. Without the pad the decoder takes both bytes and still returns 0, as it wants more
// input; an empty call with the pad then lets it finish.
TEST(DeflateDecoder, EmptyFinalFixedBlockNeedsTheLookaheadOrThePad) {
    const Bytes z = {0x03, 0x00};
    State st;
    uint8_t out[16];
    int in_len = 2;
    int out_len = 16;
    EXPECT_EQ(inflate_run(z.data(), 0, &in_len, out, 0, &out_len, st.get(), 0), 0);
    EXPECT_EQ(in_len, 2);
    EXPECT_EQ(out_len, 0);
    in_len = 0;
    out_len = 16;
    EXPECT_EQ(inflate_run(z.data(), 2, &in_len, out, 0, &out_len, st.get(), 1), -1);
    EXPECT_EQ(out_len, 0);

    const Decoded padded = decode_all(z);
    EXPECT_EQ(padded.result, -1);
    EXPECT_TRUE(padded.out.empty());
}

TEST(DeflateDecoder, EmptyInput) {
    // The first padding byte 0xFF reads as final flag 1 and block type 3, which is invalid, so
    // empty input with the pad is a data error and not an empty result.
    EXPECT_EQ(decode_all({}).result, -2);
    State st;
    uint8_t out[4];
    int in_len = 0;
    int out_len = 4;
    EXPECT_EQ(inflate_run(nullptr, 0, &in_len, out, 0, &out_len, st.get(), 0), 0);
}

TEST(DeflateDecoder, OneOutputBytePerCall) {
    const Bytes data = text_bytes(300);
    const Bytes z = zlib_deflate(data, 9, Z_DEFAULT_STRATEGY);
    State st;
    Bytes got;
    int in_pos = 0;
    // Each call gets the rest of the stream but space for one byte. The call that delivers the
    // last byte still returns 0; the end is reported by one more call, with no output.
    for (size_t i = 0; i < data.size(); ++i) {
        uint8_t b = 0;
        int in_len = static_cast<int>(z.size()) - in_pos;
        int out_len = 1;
        ASSERT_EQ(inflate_run(z.data(), in_pos, &in_len, &b, 0, &out_len, st.get(), 1), 0) << i;
        ASSERT_EQ(out_len, 1);
        got.push_back(b);
        in_pos += in_len;
    }
    uint8_t b = 0;
    int in_len = static_cast<int>(z.size()) - in_pos;
    int out_len = 1;
    EXPECT_EQ(inflate_run(z.data(), in_pos, &in_len, &b, 0, &out_len, st.get(), 1), -1);
    EXPECT_EQ(out_len, 0);
    EXPECT_EQ(got, data);
}

TEST(DeflateDecoder, FinalStoredBlockEndsWithThePad) {
    // 0x01 holds the final flag, type 0 and the fill bits up to the byte boundary. Length 3
    // follows low byte first, then its complement 0xFFFC as FC FF.
    const Bytes z = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};
    const Decoded d = decode_all(z);
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(std::string(d.out.begin(), d.out.end()), "abc");
    // Without the pad the decoder waits for the two bytes after the block.
    State st;
    uint8_t out[8];
    int in_len = static_cast<int>(z.size());
    int out_len = 8;
    EXPECT_EQ(inflate_run(z.data(), 0, &in_len, out, 0, &out_len, st.get(), 0), 0);
    EXPECT_EQ(in_len, static_cast<int>(z.size()));
}

// Least-significant-bit-first writer for hand-made streams.
struct Bits {
    Bytes bytes;
    int used = 0;
    // Bit i of v goes to the next free bit, counted from the low end of the last byte. put(1, 1)
    // followed by put(2, 2) gives the bits 1, 0, 1 and so the byte 0x05.
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            if (used % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((v >> i) & 1) << (used % 8));
            ++used;
        }
    }
    // A Huffman code goes out most significant bit first.
    void code(uint32_t c, int n) {
        for (int i = n - 1; i >= 0; --i)
            put((c >> i) & 1, 1);
    }
    // Fixed-code symbols.
    void literal(int c) {
        if (c < 144)
            code(0x30 + c, 8);
        else
            code(0x190 + c - 144, 9);
    }
    void lit_symbol(int s) {
        if (s < 144)
            code(0x30 + s, 8);
        else if (s < 256)
            code(0x190 + s - 144, 9);
        else if (s < 280)
            code(s - 256, 7);
        else
            code(0xC0 + s - 280, 8);
    }
};

// A dynamic header whose code-length code gives length 1 to two symbols a < b (codes 0 and 1).
Bits dynamic_header(int hlit_field, int hdist_field, int a, int b) {
    Bits w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(hlit_field, 5);
    w.put(hdist_field, 5);
    // The format sends the code-length lengths in this order, not by symbol number. The count
    // field 15 stands for 15 + 4 = 19 of them, so both chosen symbols are reached wherever they
    // stand.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.put(15, 4); // all 19
    for (int i = 0; i < 19; ++i)
        w.put(order[i] == a || order[i] == b ? 1 : 0, 3);
    return w;
}

struct Error_Case {
    const char* name;
    Bytes stream;
    std::string before; // what is delivered before the error
};

std::vector<Error_Case> error_cases() {
    std::vector<Error_Case> cases;
    {
        Bits w;
        w.put(1, 1);
        w.put(3, 2);
        cases.push_back({"block type 3", w.bytes, ""});
    }
    // The 5-bit fields can hold values the format does not allow: 257 + 30 = 287 literal/length
    // codes here, and 1 + 30 = 31 distance codes in the next case.
    cases.push_back({"HLIT above 286", dynamic_header(30, 0, 0, 18).bytes, ""});
    cases.push_back({"HDIST above 30", dynamic_header(0, 30, 0, 18).bytes, ""});
    {
        Bits w;
        w.put(1, 1);
        w.put(2, 2);
        w.put(0, 5);
        w.put(0, 5);
        w.put(0, 4);
        for (int len : {1, 1, 1, 0}) // 16, 17, 18 all of length 1
            w.put(len, 3);
        cases.push_back({"over-subscribed code", w.bytes, ""});
    }
    {
        Bits w;
        w.put(1, 1);
        w.put(2, 2);
        w.put(0, 5);
        w.put(0, 5);
        w.put(0, 4);
        for (int len : {2, 2, 0, 0}) // two codes of length 2 leave half the code space empty
            w.put(len, 3);
        cases.push_back({"incomplete code", w.bytes, ""});
    }
    {
        Bits w = dynamic_header(0, 0, 0, 16);
        w.code(1, 1); // 16 first: there is no previous length
        w.put(0, 2);
        cases.push_back({"repeat 16 with no previous length", w.bytes, ""});
    }
    {
        // Symbol 18 stands for 11 zeros plus its 7-bit value, so 127 gives 138. Two of them make
        // 276 lengths, more than the 258 announced.
        Bits w = dynamic_header(0, 0, 0, 18); // 257 + 1 lengths
        w.code(1, 1);
        w.put(127, 7); // 138 zeros
        w.code(1, 1);
        w.put(127, 7); // 138 more: past the end
        cases.push_back({"repeat past the end", w.bytes, ""});
    }
    {
        Bits w;
        w.put(0, 1);
        w.put(0, 2);
        w.put(0, 5);
        for (int b : {3, 0, 0xFF, 0xFE})
            w.put(b, 8);
        cases.push_back({"stored NLEN not the complement", w.bytes, ""});
    }
    // Builds a final fixed block from literals that decode normally, then lets tail add the faulty
    // symbols. The literals are the output expected before the error.
    auto fixed_with = [](std::initializer_list<int> literals, auto&& tail) {
        Bits w;
        w.put(1, 1);
        w.put(1, 2);
        for (int c : literals)
            w.literal(c);
        tail(w);
        return w.bytes;
    };
    cases.push_back({"distance at the very start",
                     fixed_with({},
                                [](Bits& w) {
                                    w.lit_symbol(257); // length 3
                                    w.code(0, 5);      // distance 1
                                }),
                     ""});
    cases.push_back({"distance beyond the history",
                     fixed_with({'a', 'b', 'c'},
                                [](Bits& w) {
                                    w.lit_symbol(257);
                                    w.code(3, 5); // distance 4
                                }),
                     "abc"});
    // The 5-bit fixed code has 32 patterns, but the format defines distances for codes 0 to 29, so
    // 30 and 31 can be read and must be refused.
    for (int dcode : {30, 31})
        cases.push_back({dcode == 30 ? "distance code 30" : "distance code 31",
                         fixed_with({'a', 'b'},
                                    [dcode](Bits& w) {
                                        w.lit_symbol(257);
                                        w.code(dcode, 5);
                                    }),
                         "ab"});
    // The fixed code has bit patterns for 286 and 287 although no length belongs to them. The
    // distance code after them is valid, so the length symbol alone is at fault.
    for (int lcode : {286, 287})
        cases.push_back({lcode == 286 ? "length symbol 286" : "length symbol 287",
                         fixed_with({'x'},
                                    [lcode](Bits& w) {
                                        w.lit_symbol(lcode);
                                        w.code(0, 5);
                                    }),
                         "x"});
    {
        // A literal/length code of one symbol ('A', length 1): the code 1 reaches no symbol.
        Bits w = dynamic_header(0, 0, 0, 1);
        // 257 + 1 lengths, only 'A' nonzero.
        for (int i = 0; i < 65; ++i)
            w.code(0, 1);
        // 'A' is symbol 65: 65 zero lengths come before this one and 192 after it, which makes the
        // 258 announced. The last of them is the single distance length.
        w.code(1, 1);
        for (int i = 66; i < 258; ++i)
            w.code(0, 1);
        w.code(0, 1); // 'A'
        w.code(1, 1); // no such code
        cases.push_back({"code that reaches no symbol", w.bytes, "A"});
    }
    return cases;
}

TEST(DeflateDecoder, DataErrors) {
    for (const Error_Case& c : error_cases()) {
        SCOPED_TRACE(c.name);
        Bytes stream = c.stream;
        stream.resize(stream.size() + 8, 0); // plenty of input: the error is not a wait
        const Decoded d = decode_all(stream);
        EXPECT_EQ(d.result, -2);
        EXPECT_EQ(std::string(d.out.begin(), d.out.end()), c.before);
        const Decoded bytewise = decode_pieces(stream, 1);
        EXPECT_EQ(bytewise.result, -2);
        EXPECT_EQ(std::string(bytewise.out.begin(), bytewise.out.end()), c.before);
        // After a data error the input count is the full length passed.
        State st;
        Bytes out(64);
        int in_len = static_cast<int>(stream.size());
        int out_len = 64;
        EXPECT_EQ(inflate_run(stream.data(), 0, &in_len, out.data(), 0, &out_len, st.get(), 1), -2);
        EXPECT_EQ(in_len, static_cast<int>(stream.size()));
    }
}

TEST(DeflateDecoder, LongMatchesAcrossTheWindowEdges) {
    // Distance 1 runs of 258, and references back across the start of each 32 KB window.
    Bytes data;
    // The same 20000 bytes return in six rounds, 23000 to 26108 bytes apart, so they can be copied
    // from far back in the window. The 149655 bytes in total cross a 32 KB boundary four times, at
    // different places in the pattern.
    const Bytes random = random_bytes(20000, 5);
    for (int round = 0; round < 6; ++round) {
        data.insert(data.end(), random.begin(), random.end());
        data.insert(data.end(), 3000 + round * 777, static_cast<uint8_t>(round));
    }
    for (int level : {1, 9}) {
        const Bytes z = zlib_deflate(data, level, Z_DEFAULT_STRATEGY);
        EXPECT_EQ(decode_all(z).out, data);
        EXPECT_EQ(decode_pieces(z, 5, 333).out, data);
    }
}

TEST(DeflateDecoder, OverrunMarksWhereThePaddingWasUsed) {
    const Bytes data = text_bytes(20000);
    const Bytes z = zlib_deflate(data, 6, Z_DEFAULT_STRATEGY);
    {
        State st;
        Bytes out(100000);
        int in_len = static_cast<int>(z.size());
        int out_len = static_cast<int>(out.size());
        EXPECT_EQ(inflate_run(z.data(), 0, &in_len, out.data(), 0, &out_len, st.get(), 1), -1);
        EXPECT_EQ(inflate_overrun_at(st.get()), -1); // the lookahead bytes after the end are not data
    }
    const Bytes cut(z.begin(), z.begin() + static_cast<long>(z.size() / 2));
    State st;
    Bytes out(100000);
    int in_len = static_cast<int>(cut.size());
    int out_len = static_cast<int>(out.size());
    // The result is not compared, since it depends on what the 0xFF padding decodes to after the
    // cut.
    inflate_run(cut.data(), 0, &in_len, out.data(), 0, &out_len, st.get(), 1);
    const int64_t at = inflate_overrun_at(st.get());
    ASSERT_GE(at, 0);
    ASSERT_LE(at, out_len);
    // Output before the reported position must equal the original data; what follows it comes from
    // padding and is left out.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + at), Bytes(data.begin(), data.begin() + at));
}

} // namespace
