// Reads arbitrary bytes as a translucency cache file. The first byte picks how: below 255, the rest is
// the file as it is (a compressed body); 255, the rest, repeated to about the size of the
// tables (give or take the second byte as a signed count), is written through the save stream
// first. Tables are taken exactly when the body has their size.
#include "Engine/foundation/save_stream.h"
#include "Engine/graphics/draw_area.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tarnholt_blend_fuzz_" + std::to_string(getpid()) + ".bln";
    if (size < 2) return 0;
    constexpr long tables = 4 + 20L * 256 * 256;
    long expect_size = -1;
    if (data[0] != 255) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        expect_size = tables + static_cast<int8_t>(data[1]);
        std::vector<uint8_t> body(static_cast<size_t>(expect_size));
        const size_t n = size - 2;
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = n ? data[2 + i % n] : 0;
        const int fd = VOK_Save_Stream::create(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return 0;
        VOK_Save_Stream::write(fd, body.data(), static_cast<int>(body.size()));
        VOK_Save_Stream::close(fd);
    }
    VOK_Draw_Area area("fuzz", 0);
    const bool ok = area.load_translucency_tables(path.c_str());
    unlink(path.c_str());
    if (ok != !area.blend_tables.empty()) std::abort();
    if (ok && area.blend_tables.size() != 20u * 65536) std::abort();
    if (expect_size >= 0 && ok != (expect_size == tables)) std::abort();
    return 0;
}
