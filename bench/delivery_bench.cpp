// The guaranteed delivery of a network game: a poll that takes one turn's messages of seven other
// players and acknowledges each, and a resend pass over a store of 501 unacknowledged messages.
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_transport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

namespace delivery_bench {

// A transport whose mailbox a benchmark fills; what is sent goes nowhere.
struct Mailbox : VOK_Comm_Transport {
    std::deque<std::pair<uint32_t, const std::vector<uint8_t>*>> waiting;
    int32_t Send(uint32_t, uint32_t, const void*, int) override { return comm_ok; }
    int32_t GetMessageCount(uint32_t, int* count) override {
        *count = static_cast<int>(waiting.size());
        return comm_ok;
    }
    int32_t Receive(uint32_t, uint32_t* from, void* buffer, int* length) override {
        if (waiting.empty()) return comm_err_nomessages;
        const std::vector<uint8_t>& m = *waiting.front().second;
        *from = waiting.front().first;
        *length = static_cast<int>(m.size());
        std::memcpy(buffer, m.data(), m.size());
        waiting.pop_front();
        return comm_ok;
    }
    int32_t GetPlayerName(uint32_t, char*, int*) override { return comm_ok; }
};

std::vector<uint8_t> sequenced(uint8_t code, uint32_t turn, int payload) {
    std::vector<uint8_t> m(static_cast<size_t>(12 + payload), 0);
    m[0] = code;
    m[1] = 1;
    std::memcpy(m.data() + 4, &turn, 4);
    return m;
}

void set_serial(std::vector<uint8_t>& m, uint32_t serial) {
    std::memcpy(m.data() + 8, &serial, 4);
}

// Seven players each send a 'D' and a 200-byte command; the host takes and acknowledges all 14.
void BM_PollSevenPlayersTurn(benchmark::State& state) {
    Mailbox mail;
    VOK_Comm_Handler host;
    uint32_t now = 1000;
    host.clock = [&now] { return now; };
    const uint32_t ids[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    host.begin_network_game(&mail, ids, 1, 1);
    std::vector<std::vector<uint8_t>> messages;
    for (int p = 2; p <= 8; ++p) {
        std::vector<uint8_t> d = sequenced('D', 5, 12);
        d[12] = 'D';
        d[16] = 3;
        messages.push_back(d);
        std::vector<uint8_t> command = sequenced('>', 100000, 200);
        command[12] = 1;
        messages.push_back(command);
    }
    uint32_t serial[9];
    for (int p = 2; p <= 8; ++p)
        serial[p] = static_cast<uint32_t>(p) * 2000;
    for (auto _ : state) {
        for (int p = 2; p <= 8; ++p)
            for (int k = 0; k < 2; ++k) {
                std::vector<uint8_t>& m = messages[static_cast<size_t>((p - 2) * 2 + k)];
                set_serial(m, ++serial[p]);
                mail.waiting.emplace_back(static_cast<uint32_t>(p), &m);
            }
        host.poll();
        host.get_command_queue()->flush_all();
    }
    state.counters["pending"] = host.count_pending_deliveries();
}
BENCHMARK(BM_PollSevenPlayersTurn)->Unit(benchmark::kMicrosecond);

// A resend pass while 501 sent messages wait for seven players' acknowledgements.
void BM_ResendPassFullStore(benchmark::State& state) {
    Mailbox mail;
    VOK_Comm_Handler host;
    uint32_t now = 1000;
    host.clock = [&now] { return now; };
    const uint32_t ids[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    host.begin_network_game(&mail, ids, 1, 1);
    for (int i = 0; i < 501; ++i)
        host.NewCmnd("command", 7, 1);
    host.get_command_queue()->flush_all();
    for (auto _ : state) {
        now += 2500;
        host.poll();
    }
    state.counters["pending"] = host.count_pending_deliveries();
}
BENCHMARK(BM_ResendPassFullStore)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace delivery_bench
