#pragma once
// A transport for the network fuzz targets: it takes every message sent (nothing is delivered) and
// hands the handler the messages the input put in its queue, in order.
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_transport.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

struct Fuzz_Mailbox : VOK_Comm_Transport {
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> waiting;
    int32_t Send(uint32_t, uint32_t, const void*, int length) override {
        return length > 0 && length <= VOK_Comm_Handler::max_message ? comm_ok : comm_e_fail;
    }
    int32_t GetMessageCount(uint32_t, int* count) override {
        *count = static_cast<int>(waiting.size());
        return comm_ok;
    }
    int32_t Receive(uint32_t, uint32_t* from, void* buffer, int* length) override {
        if (waiting.empty()) return comm_err_nomessages;
        auto& m = waiting.front();
        if (static_cast<int>(m.second.size()) > *length) {
            *length = static_cast<int>(m.second.size());
            return comm_err_buffertoosmall;
        }
        *from = m.first;
        *length = static_cast<int>(m.second.size());
        if (!m.second.empty()) std::memcpy(buffer, m.second.data(), m.second.size());
        waiting.pop_front();
        return comm_ok;
    }
    int32_t GetPlayerName(uint32_t, char*, int*) override { return comm_ok; }
};
