// Feeds arbitrary datagrams to a hosting session and to a joined one, as the network would deliver
// them. Input: records of a selector byte (bit 0: the host or the joined machine; bits 1-2 pick the
// sending port: the joined machine's, the host's, or two that never joined), a 16-bit
// little-endian length and that many bytes. Every address is loopback, so whatever the sessions
// answer goes nowhere.
#include "Platform/udp_session.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat_udp_session host, joined;
    if (!host.host(0) || !joined.join("127.0.0.1", host.port())) return 0;
    const uint16_t ports[4] = {joined.port(), host.port(), 9, 1};
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        const size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        const size_t n = length < size - at ? length : size - at;
        plat_udp_session& to = selector & 1 ? joined : host;
        to.accept_datagram(data + at, static_cast<int>(n), INADDR_LOOPBACK, ports[(selector >> 1) & 3]);
        at += n;
        plat_udp_session::message m;
        while (to.receive(&m)) {
        }
        host.send(0, data, static_cast<int>(n < 64 ? n : 64));
    }
    return 0;
}
