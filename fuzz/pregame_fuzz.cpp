// Feeds arbitrary setup messages to a client in the multiplayer setup, as the transport would deliver
// them, and runs the setup step after each. Input: records of a sender byte (its low two bits pick
// the host, seat 3, seat 4 or a stranger; bit 2 forces the '5' code; bit 3 lets 30 s pass; bit 4
// switches the program state between setup and a running game), a length byte and that many bytes.
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_transport.h"
#include "fuzz/fuzz_mailbox.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Setup_Services : VOK_Comm_Services {
    int is_not_scenario_game() const override { return 1; }
    int get_map_type() const override { return 51; }
    std::string get_rms_name() const override { return "Coast"; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t senders[4] = {11, 13, 14, 99};
    Fuzz_Mailbox mail;
    Setup_Services services;
    VOK_Comm_Handler handler;
    uint32_t now = 1;
    handler.clock = [&now] { return now; };
    handler.set_services(&services);
    const uint32_t ids[10] = {0, 11, 12, 13, 14};
    handler.begin_network_game(&mail, ids, 2, 1);
    handler.set_program_state(3);
    handler.set_scenario_wanted(1, "Island.scx");
    handler.request_random_map_script();
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t flags = data[at];
        const size_t length = data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        std::vector<uint8_t> m(data + at, data + at + n);
        at += n;
        if ((flags & 4) && !m.empty()) m[0] = '5';
        if (flags & 16) handler.set_program_state(handler.get_program_state() == 3 ? 5 : 3);
        now += flags & 8 ? 30000 : 100;
        mail.waiting.emplace_back(senders[flags & 3], std::move(m));
        handler.pregame_checks();
        handler.pointer_poll();
        for (int p = 1; p <= 9; ++p)
            if (handler.get_file_progress(p) < -1 || handler.get_file_progress(p) > 100) std::abort();
    }
    return 0;
}
