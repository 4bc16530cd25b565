#pragma once
// A game session over UDP on loopback or the local network. The host binds a port and gives each
// machine that joins a player id, and tells every machine where every other one is; the machines
// then send each other datagrams directly (a full mesh). A receiver names the sender by the
// address a datagram came from, never by what it claims, so that no machine can speak for another.
// Nothing here blocks: pump() reads what has arrived and received messages wait in a queue.
// Delivery is unreliable; the game's own guaranteed delivery runs on top.
//
// Every machine sends a keep-alive to every other one from a thread of its own, started by the
// first pump(), so that a long stall of the program's thread never looks like silence to the
// others; it drops a player it has not heard from for the silence limit. When the host is gone,
// the player with the lowest id left becomes the host on every machine (announced by a system
// message carrying its id).
//
// Everything received is untrusted: datagrams that are too short, carry another magic, name an
// unknown kind, claim a length they do not have, or come from an address that is not in the
// session are dropped. The queue holds at most max_queued messages; further ones are dropped.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class plat_udp_session {
  public:
    static constexpr int max_payload = 4096;
    static constexpr int max_players = 16;
    static constexpr int max_queued = 1024;
    // Ids: the first host is 1, the machines that join get 2, 3, ... in the order they are accepted.
    static constexpr uint32_t host_id = 1;
    // System messages (sender 0): a 32-bit type, then the player's id.
    static constexpr uint32_t sys_create_player = 3;
    static constexpr uint32_t sys_destroy_player = 5;
    static constexpr uint32_t sys_host = 0x101;              // the id is the new host's
    static constexpr uint32_t keepalive_interval = 250;      // ms
    static constexpr uint32_t default_silence_limit = 10000; // ms

    struct message {
        uint32_t from; // 0 for a system message of the session
        std::vector<uint8_t> bytes;
    };
    // A session that answered find_sessions: its name, where its host is, its players.
    struct found_session {
        std::string name;
        uint32_t address; // IPv4, host order
        uint16_t port;
        int players;
        int max_players;
    };
    // The version of this session layer, major first (the start-up check reads it). 6.1: a join
    // request may carry the machine's second name after its name (6.0 requests, without it, are
    // taken as before).
    static constexpr uint16_t version[4] = {6, 1, 0, 0};
    static constexpr int max_name = 127;      // session names are cut to this many bytes
    static constexpr int max_found = 501;     // find_sessions keeps no more sessions

    plat_udp_session() = default;
    ~plat_udp_session();
    plat_udp_session(const plat_udp_session&) = delete;
    plat_udp_session& operator=(const plat_udp_session&) = delete;

    // Hosts a session on the port (0: any free port; see port()) of the IPv4 address in dotted
    // text: null is the loopback address, "0.0.0.0" every address of the machine. 1 on success,
    // 0 when the address is no address or the port cannot be bound.
    int host(uint16_t port, const char* address = nullptr);
    // Asks the host at the IPv4 address (dotted text) and port to take this machine. Returns 1 when
    // the request went out; own_id() stays 0 until pump() sees the host's answer.
    int join(const char* address, uint16_t port);
    // Leaves the session (the others are told) and closes the socket.
    void leave();

    // Reads every datagram waiting on the socket, repeats an unanswered join request and drops
    // the players silent for longer than the silence limit.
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
    // The id of the session's host as this machine knows it (0 outside a session).
    uint32_t host_player() const { return current_host; }
    // 1 while the player is in the session as this machine knows it.
    int has_player(uint32_t id) const;
    void set_silence_limit(uint32_t ms) { silence_limit = ms; }
    // This machine's player name, sent when it joins or hosts (cut to max_name bytes); set it first.
    void set_own_name(const char* name);
    // The name of a player in the session (empty when it gave none; null for no such player).
    const char* player_name(uint32_t id) const;
    // This machine's second name (a short report the game reads on the host), sent with its join
    // request (cut to max_name bytes); set it before joining.
    void set_own_long_name(const char* name);
    // On the host: the second name a joined machine sent (empty when it sent none; null for no such
    // player, and on any other machine for every player but this one).
    const char* player_long_name(uint32_t id) const;
    // The name a hosting machine gives in answer to find_sessions (cut to max_name bytes).
    void set_session_name(const char* name);
    const std::string& get_session_name() const { return session_name; }
    // Asks every target (an IPv4 address in dotted text, "255.255.255.255" for the local network,
    // and a port) for the sessions hosted there and collects the answers for wait_ms (blocking).
    // Returns the number found.
    static int find_sessions(const std::vector<std::pair<std::string, uint16_t>>& targets, uint32_t wait_ms,
                             std::vector<found_session>* out);
    // What this machine's socket sent and received: datagrams and their bytes (keep-alives and the
    // session's own traffic included, IP and UDP headers not).
    struct traffic_counts {
        uint64_t sent_bytes, sent_datagrams, received_bytes, received_datagrams;
    };
    traffic_counts traffic() const {
        return {sent_bytes.load(), sent_datagrams.load(), received_bytes.load(), received_datagrams.load()};
    }
    // Taking one datagram from the address (IPv4 address and port, host order): what pump() does
    // with each one; the fuzz target drives it directly.
    void accept_datagram(const uint8_t* data, int length, uint32_t address, uint16_t port);

  private:
    struct peer {
        uint32_t id;
        uint32_t address;
        uint16_t port;
        uint32_t heard; // when a datagram of it last arrived
    };
    int send_raw(uint32_t address, uint16_t port, const std::vector<uint8_t>& datagram);
    void queue_message(uint32_t from, std::vector<uint8_t> bytes);
    void queue_system(uint32_t type, uint32_t id);
    void send_roster();
    int send_join();
    void take_roster(const uint8_t* body, int length, uint32_t host_address, uint16_t host_port);
    peer* peer_at(uint32_t address, uint16_t port);
    void remove_player(uint32_t id);
    void peers_changed();
    void start_keepalive();
    void stop_keepalive();

    int socket_fd = -1;
    int hosting = 0;
    uint32_t own = 0;
    uint32_t current_host = 0;
    uint16_t bound_port = 0;
    uint32_t join_address = 0; // where a join request goes
    uint16_t join_port = 0;
    uint32_t next_id = host_id + 1;
    uint32_t silence_limit = default_silence_limit;
    uint32_t last_pump = 0;
    std::string session_name;
    std::string own_name, own_long_name;
    std::vector<std::pair<uint32_t, std::string>> names; // the other players' names, by id
    std::vector<std::pair<uint32_t, std::string>> long_names; // the joined machines' second names (host)
    std::vector<peer> peers;      // every other machine of the session whose address is known
    std::vector<uint32_t> roster; // every player id in the session, this machine's included
    std::deque<message> queue;

    // The keep-alive thread sends to a copy of the peers' addresses.
    std::thread keepalive;
    std::mutex keepalive_mutex;
    std::condition_variable keepalive_wake;
    std::vector<std::pair<uint32_t, uint16_t>> keepalive_targets;
    uint32_t keepalive_from = 0;
    bool keepalive_stop = false;
    std::atomic<uint64_t> sent_bytes{0}, sent_datagrams{0}, received_bytes{0}, received_datagrams{0};
    void count_sent(int ok, size_t bytes) {
        if (!ok) return;
        sent_bytes += bytes;
        ++sent_datagrams;
    }
};

// Finds sessions without blocking: start() sends the requests, collect() takes the answers that
// have arrived so far. Each host is listed once, at most max_found in all.
class plat_session_finder {
  public:
    plat_session_finder() = default;
    ~plat_session_finder();
    plat_session_finder(const plat_session_finder&) = delete;
    plat_session_finder& operator=(const plat_session_finder&) = delete;
    // 1 when the requests went out (targets that are no address are skipped).
    int start(const std::vector<std::pair<std::string, uint16_t>>& targets);
    // Reads the answers waiting; returns the number of sessions found so far.
    int collect();
    const std::vector<plat_udp_session::found_session>& found() const { return sessions; }

  private:
    int fd = -1;
    std::vector<plat_udp_session::found_session> sessions;
};

// This machine's host name (at most 127 bytes; empty when it has none) and its IPv4 addresses of
// the interfaces that are up, in host order, loopback last; at most max_count of them.
void plat_host_addresses(std::string* host_name, std::vector<uint32_t>* addresses, size_t max_count);
