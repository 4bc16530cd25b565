// Feeds arbitrary bytes to the DEFLATE decoder, whole and in random pieces with random output space,
// and checks that both ways agree; reads the same bytes as a save stream body; and round-trips them
// through the encoder.
#include "Engine/foundation/deflate_decoder.h"
#include "Engine/foundation/deflate_encoder.h"
#include "Engine/foundation/save_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t output_cap = 150000; // padding inside a block can decode for ever

// A result of 0 means decoding stopped at output_cap with the stream unfinished; a finished one
// leaves -1 or -2.
struct Result {
    int result = 0;
    Bytes out;
    int64_t overrun = -1;
};

// Advances the caller's seed, wrapping at 32 bits, and drops the low 8 bits, which repeat soonest
// in such a generator. From seed 0 the state becomes 12345 and the result 48.
uint32_t lcg(uint32_t& s) {
    s = s * 1103515245u + 12345u;
    return s >> 8;
}

// piece 0: the whole input in calls with the pad flag.
Result decode(const uint8_t* data, size_t size, uint32_t seed, bool pieces) {
    auto state = std::make_unique<uint8_t[]>(inflate_state_size());
    Result r;
    Bytes buf(4096);
    size_t pos = 0;
    while (r.out.size() < output_cap) {
        // In pieces, the flag goes up only once all input is consumed, so the closing calls offer
        // zero bytes.
        const bool last = !pieces || pos >= size;
        int in_len = static_cast<int>(size - pos);
        if (pieces && !last) in_len = std::min<int>(in_len, 1 + lcg(seed) % 64);
        int out_len = pieces ? 1 + static_cast<int>(lcg(seed) % 4096) : 4096;
        const int res =
            inflate_run(data, static_cast<int>(pos), &in_len, buf.data(), 0, &out_len, state.get(), last);
        // Both lengths go in as what is offered and come back as what was used, so neither may
        // exceed its offer.
        if (in_len < 0 || static_cast<size_t>(in_len) > size - pos || out_len < 0 || out_len > 4096) abort();
        r.out.insert(r.out.end(), buf.begin(), buf.begin() + out_len);
        if (res != 0) {
            if (res != -1 && res != -2) abort();
            r.result = res;
            break;
        }
        pos += static_cast<size_t>(in_len);
    }
    r.overrun = inflate_overrun_at(state.get());
    return r;
}

void check_decoder(const uint8_t* data, size_t size, uint32_t seed) {
    const Result whole = decode(data, size, seed, false);
    const Result split = decode(data, size, seed, true);
    // Only the common prefix is compared, since the cap is tested between calls and the two runs
    // can stop at different lengths: full 4096-byte calls stop at 151552, random ones anywhere
    // from 150000 to 154095.
    const size_t n = std::min(whole.out.size(), split.out.size());
    if (n && std::memcmp(whole.out.data(), split.out.data(), n) != 0) abort();
    // Results and full output must match only when both runs finished; one may hit the cap just
    // before an end that the other reaches.
    if (whole.result != 0 && split.result != 0 && (whole.result != split.result || whole.out != split.out))
        abort();
    if (whole.result != 0 && split.result != 0 && whole.overrun != split.overrun) abort();
}

void check_save_stream(const uint8_t* data, size_t size, uint32_t seed) {
    // From memory: no file is written per run.
    const int fd = VOK_Save_Stream::open_memory(data, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
    if (fd < 0) return;
    uint8_t header[8];
    // Takes 0 to 8 raw bytes first, so the body starts at varying offsets; 8 is all the header
    // buffer holds.
    VOK_Save_Stream::read_raw(fd, header, static_cast<int>(seed % 9));
    uint8_t buf[70000];
    size_t total = 0;
    // The total counts bytes requested, not received, so the loop ends even if no read error is
    // ever raised.
    while (!VOK_Save_Stream::read_error && total < output_cap) {
        const int n = (lcg(seed) % 2 == 0) ? 1 + static_cast<int>(lcg(seed) % 70000)
                                           : 1 + static_cast<int>(lcg(seed) % 8);
        VOK_Save_Stream::read(fd, buf, n);
        total += static_cast<size_t>(n);
    }
    VOK_Save_Stream::close(fd);
}

// The sink receives no context pointer, so the encoded bytes gather in this global, which
// check_encoder must clear before each run.
Bytes g_encoded;
int sink_bytes(const uint8_t* buffer, int length) {
    g_encoded.insert(g_encoded.end(), buffer, buffer + length);
    return 0;
}

void check_encoder(const uint8_t* data, size_t size, uint32_t seed) {
    static auto state = std::make_unique<uint8_t[]>(VOK_Block_Compressor::state_size());
    uint8_t out[1000];
    g_encoded.clear();
    const int effort = 1 + static_cast<int>(lcg(seed) % 80);
    VOK_Block_Compressor::init(state.get(), effort, static_cast<int>(lcg(seed) % 3),
                               static_cast<int>(lcg(seed) % 2), out, sizeof out, sink_bytes);
    // Repeat the input to cross the 32 KB window now and then.
    const int copies = 1 + static_cast<int>(lcg(seed) % 3);
    Bytes input;
    for (int k = 0; k < copies; ++k)
        input.insert(input.end(), data, data + size);
    size_t pos = 0;
    while (pos < input.size()) {
        const size_t n = std::min<size_t>(input.size() - pos, 1 + lcg(seed) % 5000);
        if (VOK_Block_Compressor::compress(state.get(), input.data() + pos, static_cast<int>(n), 0) != 0)
            abort();
        pos += n;
    }
    // Calls with input must return 0; this last one, with no input and the final flag set, must
    // return 1.
    if (VOK_Block_Compressor::compress(state.get(), nullptr, 0, 1) != 1) abort();
    auto dstate = std::make_unique<uint8_t[]>(inflate_state_size());
    // The spare byte exposes a decoder that writes one byte too many, as out_len would then differ
    // from the input size.
    Bytes back(input.size() + 1);
    int in_len = static_cast<int>(g_encoded.size());
    int out_len = static_cast<int>(back.size());
    if (inflate_run(g_encoded.data(), 0, &in_len, back.data(), 0, &out_len, dstate.get(), 1) != -1) abort();
    if (static_cast<size_t>(out_len) != input.size() ||
        (!input.empty() && std::memcmp(back.data(), input.data(), input.size()) != 0))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The seed depends only on the first byte, so an input always replays the same way. Each check
    // takes it by value and starts the same sequence afresh.
    const uint32_t seed = data[0] * 2654435761u;
    ++data;
    --size;
    check_decoder(data, size, seed);
    check_save_stream(data, size, seed);
    if (size <= 20000) check_encoder(data, size, seed);
    return 0;
}
