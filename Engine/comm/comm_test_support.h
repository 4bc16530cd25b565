#pragma once
// Tests of the communications handler: a session of mailboxes in memory, and a sequenced message as
// another machine sends it (code, the sequenced flag, the turn and the serial as little-endian words,
// then the payload).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_transport.h"

namespace comm_test {

// A session in memory: every machine's mailbox, delivered in order, nothing lost unless a test holds a
// message back or drops a machine.
class Mailboxes : public VOK_Comm_Transport {
  public:
    using Message = std::pair<uint32_t, std::vector<uint8_t>>; // sender, bytes
    std::map<uint32_t, std::deque<Message>> boxes;
    std::vector<uint32_t> gone; // machines the session no longer knows
    std::vector<Message> sent;  // every message sent, by sender (what a test inspects)

    void join(uint32_t id) { boxes[id]; }
    int32_t Send(uint32_t from, uint32_t to, const void* data, int length) override {
        const auto* b = static_cast<const uint8_t*>(data);
        sent.emplace_back(from, std::vector<uint8_t>(b, b + length));
        for (auto& [id, box] : boxes)
            if (id != from && (to == 0 || to == id))
                box.emplace_back(from, std::vector<uint8_t>(b, b + length));
        return comm_ok;
    }
    int32_t GetMessageCount(uint32_t to, int* count) override {
        *count = static_cast<int>(boxes[to].size());
        return comm_ok;
    }
    int32_t Receive(uint32_t to, uint32_t* from, void* buffer, int* length) override {
        auto& box = boxes[to];
        if (box.empty()) return comm_err_nomessages;
        const Message& m = box.front();
        if (static_cast<int>(m.second.size()) > *length) {
            *length = static_cast<int>(m.second.size());
            return comm_err_buffertoosmall;
        }
        *from = m.first;
        *length = static_cast<int>(m.second.size());
        std::memcpy(buffer, m.second.data(), m.second.size());
        box.pop_front();
        return comm_ok;
    }
    int32_t GetPlayerName(uint32_t id, char*, int*) override {
        return std::find(gone.begin(), gone.end(), id) == gone.end() ? comm_ok : comm_err_invalidplayer;
    }
    std::map<uint32_t, std::string> long_names; // what each machine joined with as its second name
    int32_t GetPlayerLongName(uint32_t id, char* name, int* length) override {
        const auto it = long_names.find(id);
        if (it == long_names.end() || !length || *length < 1) return comm_err_invalidplayer;
        const int copied = std::min(static_cast<int>(it->second.size()), *length - 1);
        if (name) {
            std::memcpy(name, it->second.data(), static_cast<size_t>(copied));
            name[copied] = '\0';
        }
        *length = static_cast<int>(it->second.size()) + 1;
        return comm_ok;
    }
    // A message of the session itself (sender 0): its type and the machine's id.
    void system(uint32_t to, uint32_t type, uint32_t id) {
        std::vector<uint8_t> m(8);
        for (int i = 0; i < 4; ++i) {
            m[size_t(i)] = static_cast<uint8_t>(type >> (8 * i));
            m[size_t(4 + i)] = static_cast<uint8_t>(id >> (8 * i));
        }
        boxes[to].emplace_back(0, m);
    }
};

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
