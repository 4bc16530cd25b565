#include "Platform/udp_session.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Datagram: magic "TH", kind, 1 spare byte, from (u32), to (u32), then the kind's body.
constexpr uint8_t magic0 = 'T', magic1 = 'H';
constexpr int header_size = 12;
enum kind : uint8_t {
    kind_join = 1,    // client -> host: take me
    kind_welcome = 2, // host -> client: your id is "to"
    kind_data = 3,    // a game message: from, to (0 every player but the sender), payload
    kind_roster = 4,  // host -> clients: u8 count, then count ids
    kind_leave = 5,   // client -> host: I leave
};
// The session's system messages, as the game's transport names them.
constexpr uint32_t sys_create_player = 3;
constexpr uint32_t sys_destroy_player = 5;

uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> datagram(uint8_t kind, uint32_t from, uint32_t to, const uint8_t* body = nullptr,
                              int length = 0) {
    std::vector<uint8_t> d(static_cast<size_t>(header_size + length), 0);
    d[0] = magic0;
    d[1] = magic1;
    d[2] = kind;
    put_u32(d.data() + 4, from);
    put_u32(d.data() + 8, to);
    if (length > 0) std::memcpy(d.data() + header_size, body, static_cast<size_t>(length));
    return d;
}

int open_socket(uint32_t address, uint16_t port, uint16_t* bound) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    socklen_t size = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        ::close(fd);
        return -1;
    }
    *bound = ntohs(a.sin_port);
    return fd;
}

} // namespace

plat_udp_session::~plat_udp_session() {
    leave();
}

int plat_udp_session::host(uint16_t port) {
    leave();
    socket_fd = open_socket(INADDR_LOOPBACK, port, &bound_port);
    if (socket_fd < 0) return 0;
    hosting = 1;
    own = host_id;
    roster = {host_id};
    return 1;
}

int plat_udp_session::join(const char* address, uint16_t port) {
    leave();
    in_addr parsed{};
    if (!address || ::inet_pton(AF_INET, address, &parsed) != 1 || port == 0) return 0;
    socket_fd = open_socket(INADDR_ANY, 0, &bound_port);
    if (socket_fd < 0) return 0;
    host_address = ntohl(parsed.s_addr);
    host_port = port;
    return send_raw(host_address, host_port, datagram(kind_join, 0, 0));
}

void plat_udp_session::leave() {
    if (socket_fd >= 0) {
        if (!hosting && own != 0) send_raw(host_address, host_port, datagram(kind_leave, own, 0));
        ::close(socket_fd);
    }
    socket_fd = -1;
    hosting = 0;
    own = 0;
    bound_port = 0;
    next_id = host_id + 1;
    peers.clear();
    roster.clear();
    queue.clear();
}

int plat_udp_session::send_raw(uint32_t address, uint16_t port, const std::vector<uint8_t>& d) {
    if (socket_fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    const ssize_t sent =
        ::sendto(socket_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return sent == static_cast<ssize_t>(d.size()) ? 1 : 0;
}

void plat_udp_session::pump() {
    if (socket_fd < 0) return;
    // A join request may have been lost: repeat it until the host answers.
    if (!hosting && own == 0) send_raw(host_address, host_port, datagram(kind_join, 0, 0));
    uint8_t buffer[header_size + max_payload + 1];
    for (;;) {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        const ssize_t n =
            ::recvfrom(socket_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &size);
        if (n < 0) break; // nothing more waits (or the socket failed: the session goes quiet)
        if (size != sizeof a || a.sin_family != AF_INET) continue;
        accept_datagram(buffer, static_cast<int>(n), ntohl(a.sin_addr.s_addr), ntohs(a.sin_port));
    }
}

const plat_udp_session::peer* plat_udp_session::peer_at(uint32_t address, uint16_t port) const {
    for (const peer& p : peers)
        if (p.address == address && p.port == port) return &p;
    return nullptr;
}

void plat_udp_session::queue_message(uint32_t from, std::vector<uint8_t> bytes) {
    if (static_cast<int>(queue.size()) >= max_queued) return;
    queue.push_back({from, std::move(bytes)});
}

void plat_udp_session::queue_system(uint32_t type, uint32_t id) {
    std::vector<uint8_t> m(8);
    put_u32(m.data(), type);
    put_u32(m.data() + 4, id);
    queue_message(0, std::move(m));
}

void plat_udp_session::send_roster() {
    std::vector<uint8_t> body(1 + 4 * roster.size());
    body[0] = static_cast<uint8_t>(roster.size());
    for (size_t i = 0; i < roster.size(); ++i)
        put_u32(body.data() + 1 + 4 * i, roster[i]);
    for (const peer& p : peers)
        send_raw(p.address, p.port,
                 datagram(kind_roster, host_id, p.id, body.data(), static_cast<int>(body.size())));
}

void plat_udp_session::deliver(uint32_t from, uint32_t to, const uint8_t* payload, int length) {
    if (to == own || (to == 0 && from != own))
        queue_message(from, std::vector<uint8_t>(payload, payload + length));
    if (!hosting) return;
    const std::vector<uint8_t> d = datagram(kind_data, from, to, payload, length);
    for (const peer& p : peers)
        if (p.id != from && (to == 0 || to == p.id)) send_raw(p.address, p.port, d);
}

void plat_udp_session::accept_datagram(const uint8_t* data, int length, uint32_t address, uint16_t port) {
    if (!data || length < header_size || length > header_size + max_payload) return;
    if (data[0] != magic0 || data[1] != magic1) return;
    const uint8_t kind = data[2];
    const uint32_t to = get_u32(data + 8);
    const uint8_t* body = data + header_size;
    const int body_length = length - header_size;
    if (hosting) {
        const peer* p = peer_at(address, port);
        switch (kind) {
        case kind_join:
            if (!p) {
                if (static_cast<int>(roster.size()) >= max_players) return;
                peers.push_back({next_id++, address, port});
                roster.push_back(peers.back().id);
                p = &peers.back();
                queue_system(sys_create_player, p->id);
            }
            // Answered again when asked again: the first answer may have been lost.
            send_raw(address, port, datagram(kind_welcome, host_id, p->id));
            send_roster();
            return;
        case kind_data:
            // The sender is the address's player, whatever the datagram claims.
            if (p) deliver(p->id, to, body, body_length);
            return;
        case kind_leave:
            if (!p) return;
            {
                const uint32_t id = p->id;
                peers.erase(
                    std::remove_if(peers.begin(), peers.end(), [id](const peer& q) { return q.id == id; }),
                    peers.end());
                roster.erase(std::remove(roster.begin(), roster.end(), id), roster.end());
                queue_system(sys_destroy_player, id);
                send_roster();
            }
            return;
        default:
            return;
        }
    }
    // A joined machine listens to its host only.
    if (address != host_address || port != host_port) return;
    switch (kind) {
    case kind_welcome:
        if (own == 0 && to > host_id) own = to;
        return;
    case kind_data:
        if (own != 0) deliver(get_u32(data + 4), to, body, body_length);
        return;
    case kind_roster: {
        if (body_length < 1) return;
        const int count = body[0];
        if (count > max_players || body_length != 1 + 4 * count) return;
        std::vector<uint32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(get_u32(body + 1 + 4 * i));
        for (const uint32_t id : ids)
            if (std::find(roster.begin(), roster.end(), id) == roster.end() && id != own)
                queue_system(sys_create_player, id);
        for (const uint32_t id : roster)
            if (std::find(ids.begin(), ids.end(), id) == ids.end() && id != own)
                queue_system(sys_destroy_player, id);
        roster = std::move(ids);
        return;
    }
    default:
        return;
    }
}

int plat_udp_session::send(uint32_t to, const void* data, int length) {
    if (socket_fd < 0 || own == 0 || length < 0 || length > max_payload || (length > 0 && !data)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (hosting) {
        if (to == own) return 0;
        deliver(own, to, bytes, length);
        return 1;
    }
    return send_raw(host_address, host_port, datagram(kind_data, own, to, bytes, length));
}

int plat_udp_session::receive(message* out) {
    if (queue.empty() || !out) return 0;
    *out = std::move(queue.front());
    queue.pop_front();
    return 1;
}

int plat_udp_session::has_player(uint32_t id) const {
    return id != 0 && std::find(roster.begin(), roster.end(), id) != roster.end() ? 1 : 0;
}
