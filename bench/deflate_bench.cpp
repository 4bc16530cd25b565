// DEFLATE throughput, ours against zlib (inflate; deflate at level 6), on the same 16 MB of game-like data
// (tile maps, unit records, text tables) mixed with random bytes. The ratio benchmark prints
// ours/zlib speed ratios: above 1 means ours is faster.
#include "Engine/foundation/deflate_decoder.h"
#include "Engine/foundation/deflate_encoder.h"
#include "Engine/foundation/save_stream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

namespace deflate_bench {
namespace {

using Bytes = std::vector<uint8_t>;

// Xorshift step: advances the caller's state in place and returns the new state as the value. A
// zero state would stay zero for good, so the seed must be non-zero. The fixed seed in make_corpus
// gives the same bytes in each run.
uint32_t next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// 16 MB in chunks: terrain tile maps, unit records, text and random bytes (about one sixth).
Bytes make_corpus() {
    const size_t size = 16u << 20;
    Bytes v;
    v.reserve(size);
    uint32_t s = 2024;
    int kind = 0;
    while (v.size() < size) {
        // Lengths run from 16384 to 216383 bytes; the cap below keeps the target end within size.
        const size_t len = 16384 + next(s) % 200000;
        const size_t end = std::min(size, v.size() + len);
        // Kinds rotate as tiles, units, text, tiles, units, random. Tile and unit chunks add whole
        // records and may stop a few bytes short of size; the next text or random chunk fills that
        // gap, which lets the outer loop end.
        switch (kind++ % 6) {
        case 0:
        case 3: { // tile map rows: terrain id, elevation, overlay; long stretches of the same tile
            uint8_t terrain = 0, elevation = 1;
            while (v.size() + 4 <= end) {
                // One draw decides whether to change and a second picks the new value, so a
                // terrain run averages at least 23 tiles and an elevation run at least 71.
                if (next(s) % 23 == 0) terrain = static_cast<uint8_t>(next(s) % 32);
                if (next(s) % 71 == 0) elevation = static_cast<uint8_t>(next(s) % 7);
                const uint8_t tile[4] = {terrain, elevation, static_cast<uint8_t>(next(s) % 97 == 0), 0};
                v.insert(v.end(), tile, tile + 4);
            }
            break;
        }
        case 1:
        case 4: { // unit records: 32 bytes, ids counting up, positions drifting, mostly equal fields
            uint32_t id = next(s) % 1000;
            while (v.size() + 32 <= end) {
                // One draw feeds several fields from separate bits: 0 to 6, 8 to 14, 24 to 26, and
                // the top two for the id step.
                const uint32_t r = next(s);
                uint8_t rec[32] = {};
                std::memcpy(rec, &id, 4);
                rec[4] = static_cast<uint8_t>(r & 0x7F);
                rec[8] = static_cast<uint8_t>((r >> 8) & 0x7F);
                rec[12] = 0x80;
                rec[13] = 0x3F;
                rec[16] = static_cast<uint8_t>(r >> 24) & 7;
                rec[20] = 100;
                rec[24] = static_cast<uint8_t>(id % 9);
                v.insert(v.end(), rec, rec + 32);
                // The top two bits give 0 to 3, so ids rise by 1 to 4: r = 0x80000000 adds 3.
                id += 1 + (r >> 30);
            }
            break;
        }
        case 2: { // text table lines
            static const char* words[] = {"unit\t", "archer\t", "12\t",    "Town Center\t",     "gold\t",
                                          "300\t",  "\r\n",     "stone\t", "Villager builds\t", "0\t",
                                          "wood\t", "tower\t"};
            while (v.size() < end) {
                // The modulus must match the number of entries in words; a larger one would read
                // past the table.
                const char* w = words[next(s) % 12];
                v.insert(v.end(), w, w + std::strlen(w));
            }
            break;
        }
        default: // compressed pictures, sounds: no redundancy
            while (v.size() < end)
                v.push_back(static_cast<uint8_t>(next(s) >> 9));
            break;
        }
    }
    // Text is added in whole words and can pass size by a few bytes; this cuts the corpus to
    // exactly 16,777,216.
    v.resize(size);
    return v;
}

// Built on the first call and shared afterwards. The benchmarks reach it before their loops, so
// building it is not timed.
const Bytes& corpus() {
    static const Bytes c = make_corpus();
    return c;
}

constexpr int chunk = 65536;

// The callback receives just a buffer and a length, so the stream is gathered in a global. Clear
// it before an encode with collect, or the new stream is appended to the old one.
Bytes g_out;
int collect(const uint8_t* buffer, int length) {
    g_out.insert(g_out.end(), buffer, buffer + length);
    return 0;
}
size_t g_counted = 0;
int discard(const uint8_t*, int length) {
    g_counted += static_cast<size_t>(length);
    return 0;
}

// The save stream's settings, input in 64 KB pieces.
size_t encode_ours(const Bytes& in, VOK_Block_Compressor::Output_Callback cb) {
    // Allocated once and reused, so the allocation is not repeated per iteration; init runs on it
    // again for each stream.
    static auto state = std::make_unique<uint8_t[]>(VOK_Block_Compressor::state_size());
    static uint8_t out[chunk];
    g_counted = 0;
    VOK_Block_Compressor::init(state.get(), 75, 2, 1, out, chunk, cb);
    for (size_t pos = 0; pos < in.size(); pos += chunk)
        VOK_Block_Compressor::compress(state.get(), in.data() + pos,
                                       static_cast<int>(std::min<size_t>(chunk, in.size() - pos)), 0);
    // The pieces above went in with a last argument of 0; this call brings no bytes and passes 1.
    // The count is read after it, so output it produces is included.
    VOK_Block_Compressor::compress(state.get(), nullptr, 0, 1);
    // Only discard adds to this count. With collect the result is 0 and the size must come from
    // g_out.
    return g_counted;
}

size_t encode_zlib(const Bytes& in, Bytes* keep) {
    static uint8_t out[chunk];
    z_stream z{};
    // Negative window bits select raw DEFLATE with a 32 KB window and no zlib header or checksum.
    // decode_zlib must use the same setting.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    size_t total = 0;
    // The <= lets an empty input run one round, so that it still gets Z_FINISH. For the corpus,
    // the last piece starts at 16,711,680, where pos + chunk equals the size.
    for (size_t pos = 0; pos <= in.size(); pos += chunk) {
        const bool last = pos + chunk >= in.size();
        z.next_in = const_cast<Bytef*>(in.data() + pos);
        z.avail_in = static_cast<uInt>(std::min<size_t>(chunk, in.size() - pos));
        // A full output buffer can mean more output is pending, so deflate is called again until
        // it leaves room. Moving on earlier would drop input not yet consumed.
        do {
            z.next_out = out;
            z.avail_out = chunk;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t n = chunk - z.avail_out;
            total += n;
            if (keep) keep->insert(keep->end(), out, out + n);
        } while (z.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&z);
    return total;
}

// Output in 64 KB windows, as the save stream asks for it.
size_t decode_ours(const Bytes& z) {
    static auto state = std::make_unique<uint8_t[]>(inflate_state_size());
    static uint8_t out[chunk];
    // The state is reused between calls, so it is zeroed to start each stream afresh.
    std::memset(state.get(), 0, inflate_state_size());
    int offset = 0;
    size_t total = 0;
    for (;;) {
        // Both lengths work in two directions: they go in as input left and output room, and come
        // back as bytes consumed and bytes written.
        int in_len = static_cast<int>(z.size()) - offset;
        int out_len = chunk;
        const int r = inflate_run(z.data(), offset, &in_len, out, 0, &out_len, state.get(), 1);
        benchmark::DoNotOptimize(out[0]);
        offset += in_len;
        total += static_cast<size_t>(out_len);
        // Zero means continue. The total is updated before this test, so a short last window is
        // counted.
        if (r != 0) return total;
    }
}

size_t decode_zlib(const Bytes& zdata) {
    static uint8_t out[chunk];
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(zdata.data());
    z.avail_in = static_cast<uInt>(zdata.size());
    size_t total = 0;
    int r = Z_OK;
    // Z_OK means more may follow; Z_STREAM_END or an error ends the loop. The whole input is
    // supplied at once and just the output is windowed.
    while (r == Z_OK) {
        z.next_out = out;
        z.avail_out = chunk;
        r = inflate(&z, Z_NO_FLUSH);
        benchmark::DoNotOptimize(out[0]);
        total += chunk - z.avail_out;
    }
    inflateEnd(&z);
    return total;
}

// Both decode benchmarks read this one stream, so they do the same work. It is encoded once,
// before the timed loop.
const Bytes& zlib_stream() {
    static const Bytes s = [] {
        Bytes b;
        encode_zlib(corpus(), &b);
        return b;
    }();
    return s;
}

const Bytes& our_stream() {
    static const Bytes s = [] {
        g_out.clear();
        encode_ours(corpus(), collect);
        // Returns a copy, so later changes to g_out leave the cached stream alone.
        return g_out;
    }();
    return s;
}

void BM_DeflateDecode_Ours(benchmark::State& state) {
    const Bytes& z = zlib_stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(decode_ours(z));
    // Throughput counts decompressed bytes, not the smaller compressed input, which makes it
    // comparable with the encode figures.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().size()));
}

void BM_DeflateDecode_Zlib(benchmark::State& state) {
    const Bytes& z = zlib_stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(decode_zlib(z));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().size()));
}

void BM_DeflateEncode_Ours(benchmark::State& state) {
    const Bytes& c = corpus();
    size_t size = 0;
    for (auto _ : state)
        size = encode_ours(c, discard);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
    // Each iteration encodes the same data, so the last size stands for all. For example,
    // 4,194,304 bytes out of 16,777,216 would report 25.
    state.counters["compressed_percent"] = 100.0 * static_cast<double>(size) / static_cast<double>(c.size());
}

void BM_DeflateEncode_Zlib6(benchmark::State& state) {
    const Bytes& c = corpus();
    size_t size = 0;
    for (auto _ : state)
        size = encode_zlib(c, nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
    state.counters["compressed_percent"] = 100.0 * static_cast<double>(size) / static_cast<double>(c.size());
}

// Ours and zlib timed side by side in each iteration; counters are speed ratios ours/zlib.
void BM_DeflateRatios(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const Bytes& c = corpus();
    const Bytes& zs = zlib_stream();
    const Bytes& os = our_stream();
    // Summed seconds, ours at even indexes and zlib at odd: 0 and 1 decode zlib's stream, 2 and 3
    // decode ours, 4 and 5 encode.
    double t[6] = {};
    for (auto _ : state) {
        auto time = [](auto&& f) {
            const auto a = clock::now();
            f();
            return std::chrono::duration<double>(clock::now() - a).count();
        };
        t[0] += time([&] { benchmark::DoNotOptimize(decode_ours(zs)); });
        t[1] += time([&] { benchmark::DoNotOptimize(decode_zlib(zs)); });
        t[2] += time([&] { benchmark::DoNotOptimize(decode_ours(os)); });
        t[3] += time([&] { benchmark::DoNotOptimize(decode_zlib(os)); });
        t[4] += time([&] { benchmark::DoNotOptimize(encode_ours(c, discard)); });
        t[5] += time([&] { benchmark::DoNotOptimize(encode_zlib(c, nullptr)); });
    }
    // The times are sums over the iterations, so the data is scaled likewise: 5 iterations give
    // about 83.9 million bytes.
    const double mb = static_cast<double>(c.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["decode_ours_MBps"] = mb / t[0];
    state.counters["decode_zlib_MBps"] = mb / t[1];
    // Speed is the inverse of time, so zlib's time goes on top: 2 s against our 1 s gives 2.
    state.counters["decode_ratio"] = t[1] / t[0];
    state.counters["decode_our_stream_ratio"] = t[3] / t[2];
    state.counters["encode_ours_MBps"] = mb / t[4];
    state.counters["encode_zlib6_MBps"] = mb / t[5];
    state.counters["encode_ratio"] = t[5] / t[4];
    // Compares sizes, not speeds: below 1 means our stream is smaller.
    state.counters["size_ours_vs_zlib6"] = static_cast<double>(os.size()) / static_cast<double>(zs.size());
}

// The save stream as loaders and savers use it: thousands of 1 to 4 byte transfers.
void BM_SaveStreamSmallTransfers(benchmark::State& state) {
    const Bytes& c = corpus();
    const size_t n = 4u << 20;
    const std::string path = "deflate_bench_stream.bin";
    for (auto _ : state) {
        int fd = VOK_Save_Stream::create(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The size depends on pos alone, so the read loop below asks for the same pieces. The last
        // one may pass n by up to 3 bytes, which the four times longer corpus covers.
        for (size_t pos = 0; pos < n;) {
            const int k = 1 + static_cast<int>(pos % 4);
            VOK_Save_Stream::write(fd, c.data() + pos, k);
            pos += static_cast<size_t>(k);
        }
        VOK_Save_Stream::close(fd);
        fd = VOK_Save_Stream::open(path.c_str(), O_RDONLY);
        uint8_t buf[4];
        for (size_t pos = 0; pos < n;) {
            const int k = 1 + static_cast<int>(pos % 4);
            VOK_Save_Stream::read(fd, buf, k);
            benchmark::DoNotOptimize(buf[0]);
            pos += static_cast<size_t>(k);
        }
        VOK_Save_Stream::close(fd);
    }
    std::remove(path.c_str());
    // Each iteration writes n bytes and reads them back, hence the factor 2. Opening and closing
    // the file are timed too.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * 2));
}

} // namespace

BENCHMARK(BM_DeflateDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateDecode_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateEncode_Zlib6)->Unit(benchmark::kMillisecond);
// The count is fixed because each iteration already makes six full passes over the data.
BENCHMARK(BM_DeflateRatios)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveStreamSmallTransfers)->Unit(benchmark::kMillisecond);
} // namespace deflate_bench
