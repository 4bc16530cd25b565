/*
 * Builds byte vectors of exactly the requested length from a small xorshift generator, so equal
 * arguments give equal bytes on each run. The fillers take the seed by value and step their own
 * copy, which leaves the caller's seed as it was. The mixed builder draws piece lengths from its
 * own seed and hands that seed's current state to the other fillers, then cuts the joined pieces
 * to size.
 */
#pragma once
// Test inputs shared by the DEFLATE and save stream tests: deterministic data of the kinds the game
// stores (repetitive records, runs, text) and random bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace deflate_test {

// Advances the caller's state in place and returns it. The state must not be zero: the shifts and
// exclusive ors would then give zero forever.
inline uint32_t next_random(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed = 12345) {
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(next_random(seed) >> 7);
    return v;
}

inline std::vector<uint8_t> run_bytes(size_t n, uint8_t value = 0x2A) {
    return std::vector<uint8_t>(n, value);
}

// Unit-like records: ids, positions and flags that repeat with small changes.
inline std::vector<uint8_t> record_bytes(size_t n, uint32_t seed = 777) {
    std::vector<uint8_t> v;
    v.reserve(n);
    uint32_t id = 100;
    while (v.size() < n) {
        // One draw feeds the whole record: bits 0-5 and 8-13 become the two small fields, bits
        // 20-21 the flag byte.
        const uint32_t r = next_random(seed);
        const uint8_t rec[16] = {static_cast<uint8_t>(id),
                                 static_cast<uint8_t>(id >> 8),
                                 0,
                                 0,
                                 static_cast<uint8_t>(r & 0x3F),
                                 0,
                                 static_cast<uint8_t>((r >> 8) & 0x3F),
                                 0,
                                 0x80,
                                 0x3F,
                                 static_cast<uint8_t>(r >> 20 & 3),
                                 1,
                                 0,
                                 0,
                                 0,
                                 0};
        for (uint8_t b : rec)
            v.push_back(b);
        // The top two bits give a step of 1 to 4, so ids keep rising with small gaps.
        id += 1 + (r >> 30);
    }
    // Records are 16 bytes, so the loop can overshoot: n = 20 builds 32 bytes and cuts the second
    // record after 4.
    v.resize(n);
    return v;
}

inline std::vector<uint8_t> text_bytes(size_t n, uint32_t seed = 99) {
    static const char* words[] = {"the ",     "archer ", "builds ",   "a ",     "tower ",    "near ",
                                  "river ",   "and ",    "gold ",     "stone ", "villager ", "gathers ",
                                  "wood\r\n", "of ",     "scenario ", "player "};
    std::string s;
    while (s.size() < n)
        s += words[next_random(seed) % 16];
    return std::vector<uint8_t>(s.begin(), s.begin() + static_cast<long>(n));
}

// Pieces of every kind, each long enough to cross the 32 KB window several times over.
inline std::vector<uint8_t> mixed_bytes(size_t n, uint32_t seed = 4242) {
    std::vector<uint8_t> v;
    v.reserve(n);
    int kind = 0;
    while (v.size() < n) {
        // Lengths run from 2000 to 31999; random pieces use a quarter of that and runs half.
        const size_t len = 2000 + next_random(seed) % 30000;
        std::vector<uint8_t> part;
        switch (kind++ % 4) {
        case 0:
            part = record_bytes(len, seed);
            break;
        case 1:
            part = random_bytes(len / 4, seed);
            break;
        case 2:
            part = run_bytes(len / 2, static_cast<uint8_t>(seed));
            break;
        default:
            part = text_bytes(len, seed);
            break;
        }
        v.insert(v.end(), part.begin(), part.end());
    }
    v.resize(n);
    return v;
}

} // namespace deflate_test
