#pragma once
// The 64-bit FNV-1a hash: each byte is folded in with an exclusive or, then multiplied by the
// prime. Runs and fuzz targets digest a world's state with it to compare two runs line by line.
#include <cstddef>
#include <cstdint>

struct VOK_Fnv1a {
    static constexpr uint64_t standard_basis = 14695981039346656037ull;
    static constexpr uint64_t prime = 1099511628211ull;

    explicit VOK_Fnv1a(uint64_t basis = standard_basis) : value(basis) {}

    void bytes(const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i)
            value = (value ^ b[i]) * prime;
    }
    // The four bytes of v, least significant first, whatever the machine's byte order.
    void u32(uint32_t v) {
        for (int k = 0; k < 4; ++k, v >>= 8)
            value = (value ^ (v & 0xffu)) * prime;
    }
    // The bytes of a plain value as the machine stores it.
    template <class T> void add(const T& v) { bytes(&v, sizeof v); }

    uint64_t value;
};
