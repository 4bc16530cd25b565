#pragma once
// Tests of the communications handler: a sequenced message as another machine sends it (code, the
// sequenced flag, the turn and the serial as little-endian words, then the payload).
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/comm/comm_handler.h"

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

// Turns of one step each, as fast as the turn-done reports go round, and no speed change: for tests of
// the turns, not of their pacing. Run after begin_network_game.
inline void one_step_turns(VOK_Comm_Handler& h) {
    h.enable_speed_adjust(0);
    h.get_speed_control()->set_speed(0, VOK_Comm_Handler::step_length);
}

// Of a list of executed commands ("TURN:... " items, each ending in a space), those of turns below upto:
// the part both machines have passed.
inline std::string before_turn(const std::string& s, int32_t upto) {
    std::string out;
    size_t at = 0;
    while (at < s.size()) {
        const size_t end = s.find(' ', at);
        const std::string item = s.substr(at, end - at + 1);
        if (std::stoi(item) < upto) out += item;
        at = end + 1;
    }
    return out;
}

} // namespace comm_test
