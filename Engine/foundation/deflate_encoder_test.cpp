/*
 * Exercises the raw DEFLATE encoder by compressing generated data and checking the result with
 * outside readers. Encoded bytes reach the tests through a callback that takes no context pointer,
 * so they collect in file-level globals which constructing an Encoder resets; two encoders
 * therefore cannot be used side by side. Round trips go through zlib and, in some tests, the
 * engine's own inflater. Tests about block layout instead walk the bits with list_blocks, which
 * needs streams without dynamic blocks. The last test pins sizes and checksums of whole streams.
 */
#include "Engine/foundation/deflate_decoder.h"
#include "Engine/foundation/deflate_encoder.h"
#include "Engine/foundation/deflate_test_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace deflate_test;

Bytes g_sink;
// One length per accepted call; a refused call leaves no entry.
std::vector<int> g_calls;
// A negative value switches the failure off.
int g_fail_after = -1; // fail the callback once this many calls have succeeded

// A refused call is not recorded, so the count stays at the limit and later calls are refused too,
// until the next Encoder resets it.
int sink(const uint8_t* buffer, int length) {
    if (g_fail_after >= 0 && static_cast<int>(g_calls.size()) >= g_fail_after) return 1;
    g_sink.insert(g_sink.end(), buffer, buffer + length);
    g_calls.push_back(length);
    return 0;
}

// Owns the state record and the output buffer for one compression. The encoder is handed a pointer
// into out, so out must not be resized while the state is in use.
struct Encoder {
    std::unique_ptr<uint8_t[]> state = std::make_unique<uint8_t[]>(VOK_Block_Compressor::state_size());
    Bytes out;
    Encoder(int effort, int mode, int greedy, int out_size = 65536) : out(out_size) {
        g_sink.clear();
        g_calls.clear();
        g_fail_after = -1;
        EXPECT_EQ(VOK_Block_Compressor::init(state.get(), effort, mode, greedy, out.data(), out_size, sink),
                  0);
    }
    int feed(const uint8_t* p, size_t n, int finish) {
        return VOK_Block_Compressor::compress(state.get(), p, static_cast<int>(n), finish);
    }
};

// With piece 0 the input and the finish go in one call, which must return 1. Otherwise the pieces
// go in with finish clear, must return 0, and an empty call ends the stream: 150,000 bytes in
// pieces of 5,000 make 30 data calls and one finishing call.
Bytes encode(const Bytes& in, int effort = 75, int mode = 2, int greedy = 1, size_t piece = 0) {
    Encoder e(effort, mode, greedy);
    if (piece == 0) {
        EXPECT_EQ(e.feed(in.data(), in.size(), 1), 1);
    } else {
        // The last piece may be short: 100,000 bytes in pieces of 777 end with one of 544.
        for (size_t pos = 0; pos < in.size(); pos += piece)
            EXPECT_EQ(e.feed(in.data() + pos, std::min(piece, in.size() - pos), 0), 0);
        EXPECT_EQ(e.feed(nullptr, 0, 1), 1);
    }
    return g_sink;
}

// Succeeds only if zlib reaches the end of the stream and has used all the input, so a truncated
// stream and stray bytes after the end both fail.
bool zlib_inflate(const Bytes& z, Bytes& out) {
    z_stream s{};
    // Negative window bits tell zlib to expect raw DEFLATE without header or checksum; 15 means a
    // 32 KB window.
    if (inflateInit2(&s, -15) != Z_OK) return false;
    out.clear();
    Bytes buf(1 << 16);
    s.next_in = const_cast<Bytef*>(z.data());
    s.avail_in = static_cast<uInt>(z.size());
    int r = Z_OK;
    while (r == Z_OK) {
        s.next_out = buf.data();
        s.avail_out = static_cast<uInt>(buf.size());
        r = inflate(&s, Z_NO_FLUSH);
        // avail_out is the space left over, so the difference is what this round produced.
        out.insert(out.end(), buf.data(), buf.data() + (buf.size() - s.avail_out));
        if (r == Z_BUF_ERROR && s.avail_in == 0) break;
    }
    const bool ok = r == Z_STREAM_END && s.avail_in == 0;
    inflateEnd(&s);
    return ok;
}

// Decodes in a single call, so the 4 MB buffer must hold the whole result; the largest input here
// is 300,000 bytes. out_len goes in as the capacity and is read back as the number of bytes
// written.
Bytes our_inflate(const Bytes& z) {
    auto st = std::make_unique<uint8_t[]>(inflate_state_size());
    Bytes out(4 << 20);
    int in_len = static_cast<int>(z.size());
    int out_len = static_cast<int>(out.size());
    EXPECT_EQ(inflate_run(z.data(), 0, &in_len, out.data(), 0, &out_len, st.get(), 1), -1);
    out.resize(out_len);
    return out;
}

// Lists the blocks of a stream made only of stored and fixed blocks.
struct Block {
    int final = 0;
    int type = 0;
    int symbols = 0;                          // fixed: literals and matches, without end of block
    int bytes = 0;                            // input bytes covered
    std::vector<std::pair<int, int>> matches; // (length, distance)
};

// Reads bits from the lowest of each byte upward. Past the end it yields zeros while pos still
// advances; seven zeros are the fixed end-of-block code, so a truncated fixed block still
// terminates.
struct Bit_Reader {
    const Bytes& b;
    size_t pos = 0; // in bits
    int bit() {
        const int v = pos / 8 < b.size() ? (b[pos / 8] >> (pos % 8)) & 1 : 0;
        ++pos;
        return v;
    }
    // The first bit read becomes the lowest, the order DEFLATE uses for header fields and extra
    // bits.
    int bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i)
            v |= bit() << i;
        return v;
    }
    // Huffman codes are packed the other way round from plain numbers: the bits 1, 1, 0 give 6
    // here but 3 from bits.
    int code(int n) { // most significant bit first
        int v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | bit();
        return v;
    }
};

// Stops after the final block or when the data runs out. A dynamic block is reported as a test
// failure and ends the walk, since its code tables are not parsed here.
std::vector<Block> list_blocks(const Bytes& z) {
    // Indexed by symbol minus 257. Symbol 265 has base 11 and one extra bit, so it covers lengths
    // 11 and 12.
    static const int lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int dbase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                  33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    std::vector<Block> blocks;
    Bit_Reader r{z};
    while (r.pos < z.size() * 8) {
        Block blk;
        blk.final = r.bit();
        blk.type = r.bits(2);
        if (blk.type == 0) {
            // Stored data starts on a byte boundary: after a three-bit header at position 0, pos
            // moves from 3 to 8.
            r.pos = (r.pos + 7) / 8 * 8;
            blk.bytes = r.bits(16);
            // The complement of the length is read just to step over it.
            r.bits(16);
            r.pos += 8 * static_cast<size_t>(blk.bytes);
        } else if (blk.type == 1) {
            for (;;) {
                int sym;
                // Fixed codes are 7, 8 or 9 bits long, and the value so far tells whether more
                // bits follow. Below 0x18 the code is complete. Otherwise an eighth bit is added,
                // and values from 0xC8 up need a ninth. Literal 65 is 0x71: its first seven bits
                // give 0x38, and the eighth completes it.
                int c = r.code(7);
                if (c < 0x18) {
                    sym = 256 + c;
                } else {
                    c = (c << 1) | r.bit();
                    if (c >= 0x30 && c < 0xC0)
                        sym = c - 0x30;
                    else if (c >= 0xC0 && c < 0xC8)
                        sym = 280 + c - 0xC0;
                    else
                        sym = 144 + ((c << 1) | r.bit()) - 0x190;
                }
                if (sym == 256) break;
                ++blk.symbols;
                if (sym < 256) {
                    ++blk.bytes;
                    continue;
                }
                const int len = lbase[sym - 257] + r.bits(lextra[sym - 257]);
                const int dsym = r.code(5);
                // From code 4 on, each pair of codes gains one extra bit. Code 27 has 12 of them
                // on a base of 12,289, reaching 16,384.
                const int dextra = dsym < 4 ? 0 : dsym / 2 - 1;
                const int dist = dbase[dsym] + r.bits(dextra);
                blk.bytes += len;
                blk.matches.push_back({len, dist});
            }
        } else {
            ADD_FAILURE() << "unexpected block type " << blk.type;
            return blocks;
        }
        blocks.push_back(blk);
        if (blk.final) break;
    }
    return blocks;
}

// The expected bits are 1 for final, then type 1, then the seven-bit end-of-block code: ten bits,
// padded to two bytes. The block mode makes no difference when no data is pending.
TEST(DeflateEncoder, EmptyStreamIsTheEmptyFinalFixedBlock) {
    for (int mode : {0, 1, 2}) {
        const Bytes z = encode({}, 75, mode, 1);
        EXPECT_EQ(z, (Bytes{0x03, 0x00}));
    }
}

TEST(DeflateEncoder, EveryStrategyInflatesWithZlib) {
    const Bytes data = mixed_bytes(150000);
    for (int mode : {0, 1, 2})
        for (int greedy : {0, 1})
            for (int effort : {1, 3, 4, 75, 1500}) {
                SCOPED_TRACE("mode " + std::to_string(mode) + " greedy " + std::to_string(greedy) +
                             " effort " + std::to_string(effort));
                const Bytes z = encode(data, effort, mode, greedy, 5000);
                Bytes back;
                EXPECT_TRUE(zlib_inflate(z, back));
                EXPECT_EQ(back, data);
                EXPECT_EQ(our_inflate(z), data);
            }
}

// Sizes sit on and around the 4,096-byte staging step and the 32 KB window, and the piece sizes
// make calls end both on and off step boundaries.
TEST(DeflateEncoder, InflatesWithZlibForEveryKindOfInput) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"one byte", {0x7F}},
        {"two bytes", {1, 2}},
        {"step minus one", text_bytes(4095)},
        {"one step", text_bytes(4096)},
        {"step plus one", text_bytes(4097)},
        {"window", record_bytes(32768)},
        {"window plus 300", record_bytes(32768 + 300)},
        {"run of one byte", run_bytes(100000)},
        {"random", random_bytes(100000)},
        {"records", record_bytes(300000)},
    };
    for (const Case& c : cases)
        for (size_t piece : {size_t{0}, size_t{1}, size_t{777}, size_t{4096}}) {
            // Single-byte feeding is skipped for the large inputs to limit the number of calls.
            if (piece == 1 && c.data.size() > 40000) continue;
            SCOPED_TRACE(std::string(c.name) + " piece " + std::to_string(piece));
            const Bytes z = encode(c.data, 75, 2, 1, piece);
            Bytes back;
            EXPECT_TRUE(zlib_inflate(z, back));
            EXPECT_EQ(back, c.data);
        }
}

// 4,095 bytes is one short of a staging step, so even a 16-byte output buffer must see no call
// before the finish.
TEST(DeflateEncoder, ShortInputWaitsForTheFinish) {
    const Bytes data = text_bytes(4095);
    Encoder e(75, 2, 1, 16);
    EXPECT_EQ(e.feed(data.data(), data.size(), 0), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(e.feed(nullptr, 0, 1), 1);
    EXPECT_FALSE(g_calls.empty());
}

TEST(DeflateEncoder, CallbackSeesFullBuffersThenOnePartial) {
    const Bytes data = random_bytes(50000);
    Encoder e(75, 2, 1, 1000);
    EXPECT_EQ(e.feed(data.data(), data.size(), 1), 1);
    // Also guards the loop bound and back() below, which need a non-empty list.
    ASSERT_GE(g_calls.size(), 2u);
    for (size_t i = 0; i + 1 < g_calls.size(); ++i)
        EXPECT_EQ(g_calls[i], 1000);
    EXPECT_GE(g_calls.back(), 0);
    EXPECT_LE(g_calls.back(), 1000);
    Bytes back;
    EXPECT_TRUE(zlib_inflate(g_sink, back));
    EXPECT_EQ(back, data);
}

TEST(DeflateEncoder, EndedStateRefusesData) {
    const uint8_t b = 1;
    {
        Encoder e(75, 2, 1);
        EXPECT_EQ(e.feed(&b, 1, 1), 1);
        EXPECT_EQ(e.feed(&b, 1, 0), 2);
    }
    {
        Encoder e(75, 2, 1);
        VOK_Block_Compressor::end(e.state.get());
        EXPECT_EQ(e.feed(&b, 1, 0), 2);
    }
    EXPECT_EQ(VOK_Block_Compressor::compress(nullptr, &b, 1, 0), 2);
}

TEST(DeflateEncoder, CallbackFailureStopsTheCall) {
    const Bytes data = random_bytes(30000);
    Encoder e(75, 2, 1, 1000);
    // Must come after the Encoder is built, because its constructor turns failures off.
    g_fail_after = 3;
    EXPECT_EQ(e.feed(data.data(), data.size(), 1), 1);
    EXPECT_EQ(g_calls.size(), 3u);
    EXPECT_NE(e.feed(data.data(), 10, 0), 0); // still live, but stopped
}

// Bytes with no three-byte sequence repeated, so the only match is the one a test plants.
Bytes unique_triples(size_t pairs) {
    Bytes v;
    // Each pair is the counter i, high byte first, so 258 gives 1, 2.
    for (size_t i = 0; i < pairs; ++i) {
        v.push_back(static_cast<uint8_t>(i >> 8));
        v.push_back(static_cast<uint8_t>(i));
    }
    return v;
}

TEST(DeflateEncoder, ThreeByteMatchesAtDistance16384OrMoreAreLiterals) {
    for (int distance : {16383, 16384, 20000}) {
        // 24,000 bytes leave room for the farthest write, at 3,000 + 20,000 + 3.
        Bytes data = unique_triples(12000);
        const int at = 3000;
        for (int k = 0; k < 3; ++k)
            data[at + k] = data[at + distance + k] = static_cast<uint8_t>(0xF1 + k);
        // Different neighbours, so the match is exactly three bytes long.
        data[at - 1] = 0xE0;
        data[at + distance - 1] = 0xE1;
        data[at + 3] = 0xE2;
        data[at + distance + 3] = 0xE3;
        // Mode 0 keeps the stream to blocks that list_blocks can read.
        const std::vector<Block> blocks = list_blocks(encode(data, 75, 0, 1));
        std::vector<std::pair<int, int>> matches;
        for (const Block& b : blocks)
            matches.insert(matches.end(), b.matches.begin(), b.matches.end());
        SCOPED_TRACE(distance);
        if (distance < 16384) {
            ASSERT_EQ(matches.size(), 1u);
            EXPECT_EQ(matches[0], std::make_pair(3, distance));
        } else {
            EXPECT_TRUE(matches.empty());
        }
    }
}

TEST(DeflateEncoder, BlocksHoldAtMost12288SymbolsAndOnlyTheEmptyLastIsFinal) {
    const Bytes data = text_bytes(400000);
    const std::vector<Block> blocks = list_blocks(encode(data, 75, 0, 1));
    ASSERT_GE(blocks.size(), 3u);
    size_t covered = 0;
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].final, 0);
        EXPECT_LE(blocks[i].symbols, 12288);
        covered += blocks[i].bytes;
    }
    // A full first block shows that the limit is reached, not merely respected.
    EXPECT_EQ(blocks[0].symbols, 12288);
    EXPECT_EQ(blocks.back().final, 1);
    EXPECT_EQ(blocks.back().type, 1);
    EXPECT_EQ(blocks.back().symbols, 0);
    EXPECT_EQ(covered, data.size());
}

TEST(DeflateEncoder, IncompressibleInputIsStored) {
    const Bytes data = random_bytes(100000);
    const Bytes z = encode(data, 75, 2, 1);
    const std::vector<Block> blocks = list_blocks(z);
    ASSERT_GE(blocks.size(), 2u);
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].type, 0);
    // A stored block costs five bytes beyond its data: three header bits padded to a byte, then
    // two 16-bit length fields. The 8 is slack.
    EXPECT_LT(z.size(), data.size() + 5 * blocks.size() + 8);
}

TEST(DeflateEncoder, SingleDistanceCodesAreValid) {
    // Mode 1 forces dynamic blocks: a run uses one distance code (length 1); text with no repeat
    // sends one distance code of length 0.
    for (const Bytes& data : {run_bytes(5000), unique_triples(1000)}) {
        const Bytes z = encode(data, 75, 1, 1);
        // Bit 0 of the first byte is the final flag and the next two are the type, where 2 means
        // dynamic.
        EXPECT_EQ((z[0] >> 1) & 3, 2);
        Bytes back;
        EXPECT_TRUE(zlib_inflate(z, back));
        EXPECT_EQ(back, data);
        EXPECT_EQ(our_inflate(z), data);
    }
}

// The encoder's output is part of the file format: these digests pin it. If one changes, every
// stream file the game writes has changed.
TEST(DeflateEncoder, OutputIsFixed) {
    struct Case {
        const char* name;
        Bytes data;
        int effort, mode, greedy;
        uLong crc;
        size_t size;
    };
    const Case cases[] = {
        {"mixed, stream settings", mixed_bytes(300000), 75, 2, 1, 0xc933e4ad, 87425},
        {"records, stream settings", record_bytes(100000), 75, 2, 1, 0x071d6497, 34293},
        {"text, lazy", text_bytes(100000), 200, 2, 0, 0xb07c0647, 15500},
        {"mixed, effort 3", mixed_bytes(100000, 9), 3, 2, 1, 0x7ece6fe7, 39051},
    };
    for (const Case& c : cases) {
        const Bytes z = encode(c.data, c.effort, c.mode, c.greedy, 1000);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(z.size(), c.size);
        EXPECT_EQ(crc32(0, z.data(), static_cast<uInt>(z.size())), c.crc);
    }
}

} // namespace
