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

// A body put back into a save-0 file through the stream's own encoder.
inline std::vector<uint8_t> deflate_body(const std::vector<uint8_t>& body) {
    const int fd = VOK_Save_Stream::create_memory();
    VOK_Save_Stream::write(fd, body.data(), static_cast<int>(body.size()));
    VOK_Save_Stream::close(fd);
    return VOK_Save_Stream::memory_written();
}

} // namespace tools_test
