/*
 * Advances a running CRC over a buffer one byte at a time, through a 256-entry table built at
 * compile time.
 */
#include "Engine/foundation/crc32.h"

#include <array>

namespace {
constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // After eight steps c holds what byte i alone contributes.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> table = make_table();
} // namespace

uint32_t crc32_update(const void* data, size_t n, uint32_t* value) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t v = *value;
    for (size_t i = 0; i < n; ++i)
        v = (v >> 8) ^ table[(v ^ p[i]) & 0xFF];
    *value = v;
    return v;
}
