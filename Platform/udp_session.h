#pragma once
// A game session over UDP on loopback or the local network. The host binds a port and gives each
// machine that joins a player id; the machines then send each other datagrams through the host,
// which forwards them (to one player, or to every player but the sender) and stamps each with
// the id of the address it came from, so that no machine can speak for another. Nothing here
// blocks: pump() reads what has arrived and received messages wait in a queue. Delivery is
// unreliable; the game's own guaranteed delivery runs on top.
//
// Everything received is untrusted: datagrams that are too short, carry another magic, name an
// unknown kind, claim a length they do not have, or come from an address that is not in the
// session are dropped. The queue holds at most max_queued messages; further ones are dropped.
#include <cstdint>
#include <deque>
#include <vector>

class plat_udp_session {
  public:
    static constexpr int max_payload = 4096;
    static constexpr int max_players = 16;
    static constexpr int max_queued = 1024;
    // Ids: the host is 1, the machines that join get 2, 3, ... in the order they are accepted.
    static constexpr uint32_t host_id = 1;

    struct message {
        uint32_t from; // 0 for a system message of the session
        std::vector<uint8_t> bytes;
    };

    plat_udp_session() = default;
    ~plat_udp_session();
    plat_udp_session(const plat_udp_session&) = delete;
    plat_udp_session& operator=(const plat_udp_session&) = delete;

    // Hosts a session on the port of the loopback address (0: any free port; see port()). 1 on
    // success, 0 when the port cannot be bound.
    int host(uint16_t port);
    // Asks the host at the IPv4 address (dotted text) and port to take this machine. Returns 1 when
    // the request went out; own_id() stays 0 until pump() sees the host's answer.
    int join(const char* address, uint16_t port);
    // Leaves the session (a joined machine tells the host) and closes the socket.
    void leave();

    // Reads every datagram waiting on the socket (and repeats an unanswered join request).
    void pump();
    // Sends the bytes to player to, or with to 0 to every player but this one. 1 when sent.
    int send(uint32_t to, const void* data, int length);
    int message_count() const { return static_cast<int>(queue.size()); }
    // The next message without taking it (null when none waits), and taking it (0 when none).
    const message* peek() const { return queue.empty() ? nullptr : &queue.front(); }
    int receive(message* out);

    uint32_t own_id() const { return own; }
    uint16_t port() const { return bound_port; }
    int is_host() const { return hosting; }
    // 1 while the player is in the session as this machine knows it.
    int has_player(uint32_t id) const;
    // Taking one datagram from the address (IPv4 address and port, host order): what pump() does
    // with each one; the fuzz target drives it directly.
    void accept_datagram(const uint8_t* data, int length, uint32_t address, uint16_t port);

  private:
    struct peer {
        uint32_t id;
        uint32_t address;
        uint16_t port;
    };
    int send_raw(uint32_t address, uint16_t port, const std::vector<uint8_t>& datagram);
    void deliver(uint32_t from, uint32_t to, const uint8_t* payload, int length);
    void queue_message(uint32_t from, std::vector<uint8_t> bytes);
    void queue_system(uint32_t type, uint32_t id);
    void send_roster();
    const peer* peer_at(uint32_t address, uint16_t port) const;

    int socket_fd = -1;
    int hosting = 0;
    uint32_t own = 0;
    uint16_t bound_port = 0;
    uint32_t host_address = 0;
    uint16_t host_port = 0;
    uint32_t next_id = host_id + 1;
    std::vector<peer> peers;      // the host: every joined machine; a client: none
    std::vector<uint32_t> roster; // every player id in the session, this machine's included
    std::deque<message> queue;
};
