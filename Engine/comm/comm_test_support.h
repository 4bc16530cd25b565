#pragma once
// Tests of the communications handler: a sequenced message as another machine sends it (code, the
// sequenced flag, the turn and the serial as little-endian words, then the payload).
#include <cstdint>
#include <vector>

namespace comm_test {

inline std::vector<uint8_t> sequenced(uint8_t code, uint32_t turn, uint32_t serial,
                                      std::vector<uint8_t> payload) {
    std::vector<uint8_t> m(12, 0);
    m[0] = code;
    m[1] = 1;
    for (int i = 0; i < 4; ++i) {
        m[4 + i] = static_cast<uint8_t>(turn >> (8 * i));
        m[8 + i] = static_cast<uint8_t>(serial >> (8 * i));
    }
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

} // namespace comm_test
