// Feeds arbitrary messages from the other seats to a network game's handler, as the transport would
// deliver them, runs its turn step and takes the commands it grants. Input: records of a sender byte
// (its low two bits pick seat 1, 3, 4 or a stranger; its top bit lets 45 s pass before the record,
// which wakes the stall checks and the resends), a 16-bit little-endian length and that many bytes;
// the handler polls and takes a turn step after every record. Nobody acknowledges what it sends.
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_transport.h"
#include "fuzz/fuzz_mailbox.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t senders[4] = {11, 13, 14, 99};
    Fuzz_Mailbox mail;
    VOK_Comm_Handler handler;
    uint32_t now = 0;
    handler.clock = [&now] { return now; };
    const uint32_t ids[10] = {0, 11, 12, 13, 14};
    handler.begin_network_game(&mail, ids, 2, 1);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t from = senders[data[at] & 3];
        const uint32_t pause = data[at] & 0x80 ? 45000 : 50;
        const size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        const size_t n = length < size - at ? length : size - at;
        mail.waiting.emplace_back(from, std::vector<uint8_t>(data + at, data + at + n));
        at += n;
        now += pause;
        handler.poll();
        // The sent store keeps no more than was sent; held messages stay within their bound.
        if (handler.count_pending_deliveries() < 0 || handler.count_held_messages() > 501) std::abort();
        if (handler.do_turn(0) != 0) {
            int got = 0, player = 0;
            while (const uint8_t* c = handler.next_command(&got, &player)) {
                // A command is never empty, fits a message and belongs to a seat.
                if (!c || got < 1 || got > VOK_Comm_Handler::max_message || player < 1 || player > 8)
                    std::abort();
            }
        }
    }
    return 0;
}
