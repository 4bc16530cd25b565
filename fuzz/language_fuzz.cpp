// The string table reader must refuse any malformed table without reading out of bounds, and a
// table it accepts must write back to the very bytes it was read from.
#include "Platform/language.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HLANGUAGE lib = plat_parse_language(data, size);
    if (lib) {
        char buf[16];
        for (uint32_t id : {0u, 1u, 2001u, 0xFFFFFFFFu})
            plat_load_string(lib, id, buf, sizeof buf);
        const std::string back = plat_language_bytes(lib);
        if (back.size() != size || std::memcmp(back.data(), data, size) != 0) std::abort();
        plat_free_language(lib);
    }
    return 0;
}
