#pragma once
// Tests of the tools' folder: the built sample data file, zlib's own raw inflate of a compressed
// stream, and a body put back into a stream file through the stream's own encoder.
#include "Engine/foundation/save_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tools_test {

// The main data file of the built game folder (TARNHOLT_BUILD_DIR, else the parent folder).
inline std::string sample_data() {
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    return std::string(build ? build : "..") + "/game/data/kolvi_x1.dat";
}

// zlib's raw inflate of the compressed part that starts at offset; a stream that does not end fails
// the test.
inline std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& file, size_t offset = 0) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::vector<uint8_t> out(1 << 16);
    z.next_in = const_cast<uint8_t*>(file.data() + offset);
    z.avail_in = static_cast<uInt>(file.size() - offset);
    size_t have = 0;
    int r = Z_OK;
    while (r == Z_OK) {
        if (have == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + have;
        z.avail_out = static_cast<uInt>(out.size() - have);
        r = inflate(&z, Z_NO_FLUSH);
        have = out.size() - z.avail_out;
    }
    EXPECT_EQ(r, Z_STREAM_END);
    inflateEnd(&z);
    out.resize(have);
    return out;
}

// A body put back into a save-0 file (a raw deflate stream) by zlib at its fastest level: the many
// damaged bodies the tests load cost little to pack, and the stream reader takes another encoder's output.
inline std::vector<uint8_t> deflate_body(const std::vector<uint8_t>& body) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(body.size())));
    z.next_in = const_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

} // namespace tools_test
