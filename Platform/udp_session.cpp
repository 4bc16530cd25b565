/*
 * Keeps a group of machines in one UDP session, in which one host hands out ids and a shared
 * roster while game data goes directly between peers. The caller opens a session with host() or
 * join() and then calls pump() regularly; it reads the non-blocking socket, passes each datagram
 * to accept_datagram and drops silent players. Whatever changes the roster also queues system
 * messages, which receive() hands out in the same line as game data. A second thread only sends
 * keep-alives, from a copy of the peer list that peers_changed refreshes under a mutex. A separate
 * finder, with its own socket, asks hosts for their session names.
 */
#include "Platform/udp_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Platform/clock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Datagram: magic "TH", kind, 1 spare byte, from (u32), to (u32), then the kind's body. The "from"
// field is informative only: a receiver takes the sender from the datagram's address.
constexpr uint8_t magic0 = 'T', magic1 = 'H';
constexpr int header_size = 12;
// These values travel as byte 2 of a datagram, so changing one breaks play between machines that
// run different builds. accept_datagram ignores values it has no case for, and kind_found is read
// only by the finder.
enum kind : uint8_t {
    kind_join = 1,      // -> host: take me (u8 name length, name; since 6.1 then u8 length, second name)
    kind_welcome = 2,   // host -> a joining machine: your id is "to"
    kind_data = 3,      // a game message: to (0 every player but the sender), payload
    kind_roster = 4,    // host -> every machine: u8 count, then count (id u32, address u32, port u16,
                        // u8 name length, name)
    kind_leave = 5,     // -> every machine: I leave
    kind_keepalive = 6, // -> every machine: I am still here
    kind_find = 7,      // anyone -> a host: which session is this? (padded, see find_padding)
    kind_found = 8,     // host -> the asker: u8 players, u8 most players, u8 name length, name
};
// A find request is padded to the size of the longest answer, so that no answer is larger than
// the request that caused it (a forged sender address gains nothing).
constexpr int find_padding = 3 + plat_udp_session::max_name;
// Id 4, address 4, port 2 and the name's length byte 1 make 11, the least an entry can take. The
// fixed part before the length byte is therefore roster_entry - 1 = 10 bytes.
constexpr int roster_entry = 11; // without the name

// A bounded name from untrusted bytes: its length byte must fit the bytes left and max_name.
bool read_name(const uint8_t* at, int left, std::string* name, int* used) {
    // The length byte itself takes one of the bytes left: with left = 4 a length of 3 passes and 4
    // fails. On failure name and used stay untouched, so callers must set them beforehand.
    if (left < 1 || at[0] > plat_udp_session::max_name || at[0] > left - 1) return false;
    name->assign(reinterpret_cast<const char*>(at + 1), at[0]);
    *used = 1 + at[0];
    return true;
}

// The length must fit one byte; the setters and read_name keep names to max_name (127) bytes. An
// empty name still yields one byte, 0.
std::vector<uint8_t> name_bytes(const std::string& name) {
    std::vector<uint8_t> b(1 + name.size());
    b[0] = static_cast<uint8_t>(name.size());
    std::memcpy(b.data() + 1, name.data(), name.size());
    return b;
}
constexpr uint32_t sys_create_player = plat_udp_session::sys_create_player;
constexpr uint32_t sys_destroy_player = plat_udp_session::sys_destroy_player;

// Numbers travel low byte first, put together by shifts so that the machine's own byte order does
// not matter: 02 01 00 00 reads as 2 + 256 = 258.
uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Takes address and port in host order and converts them here, the one place where datagrams go
// out. A full send buffer counts as a failure (0) and is not waited for.
int send_to(int fd, uint32_t address, uint16_t port, const std::vector<uint8_t>& d) {
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    const ssize_t sent = ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return sent == static_cast<ssize_t>(d.size()) ? 1 : 0;
}

std::vector<uint8_t> datagram(uint8_t kind, uint32_t from, uint32_t to, const uint8_t* body = nullptr,
                              int length = 0) {
    // Zero-filling sets the spare byte 3 to 0. A body may be null only when length is 0.
    std::vector<uint8_t> d(static_cast<size_t>(header_size + length), 0);
    d[0] = magic0;
    d[1] = magic1;
    d[2] = kind;
    put_u32(d.data() + 4, from);
    put_u32(d.data() + 8, to);
    if (length > 0) std::memcpy(d.data() + header_size, body, static_cast<size_t>(length));
    return d;
}

// Returns a bound, non-blocking socket, or -1 with nothing left open. Non-blocking matters because
// pump and collect read until recvfrom fails; on a blocking socket they would hang once it is
// empty. With port 0 the system picks a port, so the real one is read back through getsockname.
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

// leave() also joins the keep-alive thread, which uses this object; destroying a std::thread that
// is still joinable would end the program.
plat_udp_session::~plat_udp_session() {
    leave();
}

// Any earlier session is left first, even when the address then turns out to be unusable. No
// datagram goes out here; machines are taken in later, as pump() reads their join requests.
int plat_udp_session::host(uint16_t port, const char* address) {
    leave();
    uint32_t bind_address = INADDR_LOOPBACK;
    if (address) {
        // inet_pton writes network order; the session keeps addresses in host order throughout,
        // and open_socket turns them back.
        in_addr parsed{};
        if (::inet_pton(AF_INET, address, &parsed) != 1) return 0;
        bind_address = ntohl(parsed.s_addr);
    }
    socket_fd = open_socket(bind_address, port, &bound_port);
    if (socket_fd < 0) return 0;
    hosting = 1;
    own = host_id;
    current_host = host_id;
    roster = {host_id};
    last_pump = timeGetTime();
    return 1;
}

int plat_udp_session::join(const char* address, uint16_t port) {
    leave();
    in_addr parsed{};
    if (!address || ::inet_pton(AF_INET, address, &parsed) != 1 || port == 0) return 0;
    // The joining side needs no fixed port: the host learns it from the join request's source
    // address and passes it to the others in the roster.
    socket_fd = open_socket(INADDR_ANY, 0, &bound_port);
    if (socket_fd < 0) return 0;
    join_address = ntohl(parsed.s_addr);
    join_port = port;
    last_pump = timeGetTime();
    // A failed send leaves the socket open and own at 0, the state in which pump() sends the
    // request again.
    return send_join();
}

// Two length-prefixed names in a row: "ab" with an empty second name gives 02 61 62 00. The ids in
// the header are 0, since this machine has none yet.
int plat_udp_session::send_join() {
    std::vector<uint8_t> body = name_bytes(own_name);
    const std::vector<uint8_t> second = name_bytes(own_long_name);
    body.insert(body.end(), second.begin(), second.end());
    return send_raw(join_address, join_port, datagram(kind_join, 0, 0, body.data(), static_cast<int>(body.size())));
}

void plat_udp_session::set_own_long_name(const char* name) {
    // strnlen stops after max_name bytes, so a longer text is cut by bytes, which can split a
    // multi-byte character.
    own_long_name = name ? std::string(name, strnlen(name, max_name)) : std::string();
}

// long_names is filled only where a join request is accepted, because rosters do not carry second
// names. A machine that took over as host therefore answers "" for players the earlier host
// accepted.
const char* plat_udp_session::player_long_name(uint32_t id) const {
    if (!has_player(id)) return nullptr;
    if (id == own) return own_long_name.c_str();
    for (const auto& [who, name] : long_names)
        if (who == id) return name.c_str();
    return hosting ? "" : nullptr;
}

void plat_udp_session::set_own_name(const char* name) {
    own_name = name ? std::string(name, strnlen(name, max_name)) : std::string();
}

// The pointer leads into the session's own strings; a new roster, a removed player or a changed
// own name can invalidate it, so copy the text to keep it.
const char* plat_udp_session::player_name(uint32_t id) const {
    if (!has_player(id)) return nullptr;
    if (id == own) return own_name.c_str();
    for (const auto& [who, name] : names)
        if (who == id) return name.c_str();
    return "";
}

void plat_udp_session::set_session_name(const char* name) {
    session_name = name ? std::string(name, strnlen(name, max_name)) : std::string();
}

// Blocks for about wait_ms, polling every 2 ms. With wait_ms 0 it still collects twice, once
// before and once after a sleep. When no request went out it returns at once with an empty list.
int plat_udp_session::find_sessions(const std::vector<std::pair<std::string, uint16_t>>& targets,
                                    uint32_t wait_ms, std::vector<found_session>* out) {
    if (!out) return 0;
    plat_session_finder finder;
    if (finder.start(targets)) {
        const uint32_t began = timeGetTime();
        do {
            finder.collect();
            plat_sleep(2);
        } while (timeGetTime() - began < wait_ms);
        // Takes answers that came in during the last sleep.
        finder.collect();
    }
    *out = finder.found();
    return static_cast<int>(out->size());
}

plat_session_finder::~plat_session_finder() {
    if (fd >= 0) ::close(fd);
}

int plat_session_finder::start(const std::vector<std::pair<std::string, uint16_t>>& targets) {
    // Each start begins a new search on a new socket and port, so late answers to an earlier one
    // do not reach this list.
    if (fd >= 0) ::close(fd);
    sessions.clear();
    uint16_t bound = 0;
    fd = open_socket(INADDR_ANY, 0, &bound);
    if (fd < 0) return 0;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const std::vector<uint8_t> padding(find_padding, 0);
    const std::vector<uint8_t> request = datagram(kind_find, 0, 0, padding.data(), find_padding);
    // Becomes 1 as soon as one request goes out, unlike send(), where one failure makes the result
    // 0.
    int sent = 0;
    for (const auto& [text, port] : targets) {
        in_addr parsed{};
        if (port != 0 && ::inet_pton(AF_INET, text.c_str(), &parsed) == 1)
            sent |= send_to(fd, ntohl(parsed.s_addr), port, request);
    }
    return sent;
}

int plat_session_finder::collect() {
    if (fd < 0) return static_cast<int>(sessions.size());
    // The largest valid answer is 12 + 3 + 127 = 142 bytes. The extra byte lets an oversized
    // datagram, which recvfrom cuts to the buffer, show up as 143 bytes and fail the exact length
    // check below.
    uint8_t buffer[header_size + find_padding + 1];
    for (;;) {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &size);
        if (n < 0) break;
        if (size != sizeof a || n < header_size + 3 || buffer[0] != magic0 || buffer[1] != magic1 ||
            buffer[2] != kind_found)
            continue;
        const uint8_t* body = buffer + header_size;
        const int name_length = body[2];
        if (name_length > plat_udp_session::max_name || n != header_size + 3 + name_length) continue;
        const uint32_t address = ntohl(a.sin_addr.s_addr);
        const uint16_t port = ntohs(a.sin_port);
        bool known = false;
        for (const auto& f : sessions)
            known = known || (f.address == address && f.port == port);
        // A host asked both directly and by broadcast answers twice; address and port together
        // tell that it is the same one. Answers past the limit are still read, so the socket
        // empties.
        if (known || static_cast<int>(sessions.size()) >= plat_udp_session::max_found) continue;
        sessions.push_back(
            {std::string(reinterpret_cast<const char*>(body + 3), static_cast<size_t>(name_length)), address,
             port, body[0], body[1]});
    }
    return static_cast<int>(sessions.size());
}

// Also serves as the reset at the start of host() and join(), so it must work when no session is
// open. The machine's names, the session name, the silence limit and the traffic counts survive
// it.
void plat_udp_session::leave() {
    // Must come before the close: the thread sends on socket_fd, and a closed descriptor's number
    // can be given to another file.
    stop_keepalive();
    if (socket_fd >= 0) {
        if (own != 0)
            for (const peer& p : peers)
                send_raw(p.address, p.port, datagram(kind_leave, own, 0));
        ::close(socket_fd);
    }
    socket_fd = -1;
    hosting = 0;
    own = 0;
    current_host = 0;
    bound_port = 0;
    next_id = host_id + 1;
    peers.clear();
    roster.clear();
    names.clear();
    long_names.clear();
    queue.clear();
}

// The thread holds the mutex except while it waits, so the target list cannot change during a
// round of sends. Nothing goes out while keepalive_from is 0. An early wake-up does no harm beyond
// an extra round.
void plat_udp_session::start_keepalive() {
    stop_keepalive();
    keepalive_stop = false;
    keepalive = std::thread([this] {
        std::unique_lock<std::mutex> lock(keepalive_mutex);
        while (!keepalive_stop) {
            if (keepalive_from != 0) {
                const std::vector<uint8_t> d = datagram(kind_keepalive, keepalive_from, 0);
                for (const auto& [address, port] : keepalive_targets)
                    count_sent(send_to(socket_fd, address, port, d), d.size());
            }
            keepalive_wake.wait_for(lock, std::chrono::milliseconds(keepalive_interval));
        }
    });
}

void plat_udp_session::stop_keepalive() {
    if (!keepalive.joinable()) return;
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // check and its wait. The lock must be released before join(), since the thread needs it
        // to finish.
        std::lock_guard<std::mutex> lock(keepalive_mutex);
        keepalive_stop = true;
    }
    keepalive_wake.notify_all();
    keepalive.join();
}

// Call this after each change to peers or own; the thread never reads those directly, so a missed
// call leaves it sending to the old list. New targets are reached in its next round, within about
// 250 ms.
void plat_udp_session::peers_changed() {
    std::lock_guard<std::mutex> lock(keepalive_mutex);
    keepalive_from = own;
    keepalive_targets.clear();
    for (const peer& p : peers)
        keepalive_targets.emplace_back(p.address, p.port);
}

int plat_udp_session::send_raw(uint32_t address, uint16_t port, const std::vector<uint8_t>& d) {
    const int ok = send_to(socket_fd, address, port, d);
    count_sent(ok, d.size());
    return ok;
}

// The session moves forward only here: joins, rosters, takeovers and silence checks all wait for
// the next call.
void plat_udp_session::pump() {
    if (socket_fd < 0) return;
    // The keep-alive thread starts with the first pump.
    if (!keepalive.joinable()) start_keepalive();
    // Differences of this clock are taken in unsigned arithmetic and stay right when it wraps:
    // from 0xFFFFFFF0 to 0x10 is 32 ms. At the default limit of 10000, a gap over 5000 ms resets
    // every peer's time.
    const uint32_t t = timeGetTime();
    // A long gap since the last pump is this machine's own stall: nobody is counted silent for it.
    if (t - last_pump > silence_limit / 2)
        for (peer& p : peers)
            p.heard = t;
    last_pump = t;
    // A join request may have been lost: repeat it until the host answers.
    if (!hosting && own == 0) send_join();
    // One byte more than the largest valid datagram (12 + 4096 = 4108), so that a longer one
    // arrives as 4109 and accept_datagram drops it instead of taking a cut message.
    uint8_t buffer[header_size + max_payload + 1];
    for (;;) {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        const ssize_t n =
            ::recvfrom(socket_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &size);
        if (n < 0) break; // nothing more waits (or the socket failed: the session goes quiet)
        received_bytes += static_cast<uint64_t>(n);
        ++received_datagrams;
        if (size != sizeof a || a.sin_family != AF_INET) continue;
        accept_datagram(buffer, static_cast<int>(n), ntohl(a.sin_addr.s_addr), ntohs(a.sin_port));
    }
    // Players silent for too long are gone.
    const uint32_t now = timeGetTime();
    // The clock was read again after the loop because heard may be later than t, and t - heard
    // would then wrap to a huge silence. Ids are gathered first, since remove_player erases from
    // peers and would upset a loop over it.
    std::vector<uint32_t> silent;
    for (const peer& p : peers)
        if (now - p.heard > silence_limit) silent.push_back(p.id);
    for (const uint32_t id : silent)
        remove_player(id);
}

// The pointer leads into the peers vector and is good only until that vector changes.
plat_udp_session::peer* plat_udp_session::peer_at(uint32_t address, uint16_t port) {
    for (peer& p : peers)
        if (p.address == address && p.port == port) return &p;
    return nullptr;
}

void plat_udp_session::queue_message(uint32_t from, std::vector<uint8_t> bytes) {
    // A full queue drops the newest message and keeps the older ones; system messages count
    // towards the limit too.
    if (static_cast<int>(queue.size()) >= max_queued) return;
    queue.push_back({from, std::move(bytes)});
}

// Eight bytes, type then id. Sender 0 marks it as the session's own, as no player has id 0.
void plat_udp_session::queue_system(uint32_t type, uint32_t id) {
    std::vector<uint8_t> m(8);
    put_u32(m.data(), type);
    put_u32(m.data() + 4, id);
    queue_message(0, std::move(m));
}

// Sends the whole list each time, not a change to it, so a receiver needs only the latest one. A
// full roster takes at most 1 + 16 * (10 + 1 + 127) = 2209 bytes, within max_payload.
void plat_udp_session::send_roster() {
    // The host's own entry carries address 0: every machine knows where the host is.
    std::vector<uint8_t> body(1, static_cast<uint8_t>(roster.size()));
    for (const uint32_t id : roster) {
        uint8_t e[roster_entry - 1] = {};
        put_u32(e, id);
        for (const peer& p : peers)
            if (p.id == id) {
                put_u32(e + 4, p.address);
                e[8] = static_cast<uint8_t>(p.port);
                e[9] = static_cast<uint8_t>(p.port >> 8);
            }
        body.insert(body.end(), e, e + sizeof e);
        const char* name = player_name(id);
        const std::vector<uint8_t> n = name_bytes(name ? name : "");
        body.insert(body.end(), n.begin(), n.end());
    }
    for (const peer& p : peers)
        send_raw(p.address, p.port,
                 datagram(kind_roster, own, p.id, body.data(), static_cast<int>(body.size())));
}

// The id is taken by value because callers pass it from a peer that is erased here. An id no
// longer in the roster is ignored, so each departure queues one destroy message.
void plat_udp_session::remove_player(uint32_t id) {
    if (std::find(roster.begin(), roster.end(), id) == roster.end()) return;
    peers.erase(std::remove_if(peers.begin(), peers.end(), [id](const peer& q) { return q.id == id; }),
                peers.end());
    roster.erase(std::remove(roster.begin(), roster.end(), id), roster.end());
    names.erase(std::remove_if(names.begin(), names.end(), [id](const auto& n) { return n.first == id; }),
                names.end());
    long_names.erase(
        std::remove_if(long_names.begin(), long_names.end(), [id](const auto& n) { return n.first == id; }),
        long_names.end());
    queue_system(sys_destroy_player, id);
    if (id == current_host && own != 0 && !roster.empty()) {
        // The host is gone: the lowest id left hosts, on every machine alike.
        current_host = *std::min_element(roster.begin(), roster.end());
        hosting = current_host == own ? 1 : 0;
        // A machine that has only joined still has next_id 2. With 2, 3 and 4 left in the roster,
        // the next machine gets max(2, 4 + 1) = 5, not an id in use.
        if (hosting) next_id = std::max(next_id, *std::max_element(roster.begin(), roster.end()) + 1);
        queue_system(sys_host, current_host);
    }
    peers_changed();
    if (hosting) send_roster();
}

// All or nothing: entries are read into local lists, and any bad one returns before the session
// has changed. The comparison with the old roster then yields the create and destroy messages.
void plat_udp_session::take_roster(const uint8_t* body, int length, uint32_t from_address,
                                   uint16_t from_port) {
    if (length < 1) return;
    const int count = body[0];
    if (count < 1 || count > max_players) return;
    std::vector<uint32_t> ids;
    std::vector<peer> known;
    std::vector<std::pair<uint32_t, std::string>> known_names;
    const uint32_t t = timeGetTime();
    int at = 1;
    for (int i = 0; i < count; ++i) {
        if (length - at < roster_entry) return;
        const uint8_t* e = body + at;
        std::string name;
        int used = 0;
        if (!read_name(e + roster_entry - 1, length - at - (roster_entry - 1), &name, &used)) return;
        // Entries vary in length: a two-byte name gives 10 + 3 = 13 bytes. After the last one, at
        // must equal length exactly, so trailing bytes reject the roster.
        at += roster_entry - 1 + used;
        const uint32_t id = get_u32(e);
        if (id == 0 || std::find(ids.begin(), ids.end(), id) != ids.end()) return;
        ids.push_back(id);
        if (id == own) continue;
        known_names.emplace_back(id, std::move(name));
        // A new peer, or one whose address changed, starts as heard now and so gets a full silence
        // limit before it can be dropped.
        peer p{id, get_u32(e + 4), static_cast<uint16_t>(e[8] | (e[9] << 8)), t};
        if (id == current_host) {
            p.address = from_address;
            p.port = from_port;
        } else if (p.address == 0 || p.port == 0) {
            return; // every other machine must have an address
        }
        // A machine already known keeps the time it was last heard.
        for (const peer& q : peers)
            if (q.id == id && q.address == p.address && q.port == p.port) p.heard = q.heard;
        known.push_back(p);
    }
    if (at != length || std::find(ids.begin(), ids.end(), own) == ids.end() ||
        std::find(ids.begin(), ids.end(), current_host) == ids.end())
        return;
    // Must run before ids is moved into roster, as both loops compare the old list with the new.
    // The host is in the roster since the welcome, so no create message appears for it here.
    for (const uint32_t id : ids)
        if (std::find(roster.begin(), roster.end(), id) == roster.end() && id != own)
            queue_system(sys_create_player, id);
    for (const uint32_t id : roster)
        if (std::find(ids.begin(), ids.end(), id) == ids.end() && id != own)
            queue_system(sys_destroy_player, id);
    roster = std::move(ids);
    peers = std::move(known);
    names = std::move(known_names);
    peers_changed();
}

void plat_udp_session::accept_datagram(const uint8_t* data, int length, uint32_t address, uint16_t port) {
    if (!data || length < header_size || length > header_size + max_payload) return;
    if (data[0] != magic0 || data[1] != magic1) return;
    const uint8_t kind = data[2];
    const uint32_t to = get_u32(data + 8);
    const uint8_t* body = data + header_size;
    const int body_length = length - header_size;
    peer* p = peer_at(address, port);
    // Any datagram with the right magic from a peer's address proves it alive, whatever its kind,
    // so game traffic counts as much as a keep-alive.
    if (p) p->heard = timeGetTime();
    switch (kind) {
    case kind_find: {
        // The asker need not be a player. A request shorter than the padding gets no answer, which
        // keeps the size rule at find_padding true.
        if (!hosting || body_length < find_padding) return;
        std::vector<uint8_t> answer(3 + session_name.size());
        answer[0] = static_cast<uint8_t>(roster.size());
        answer[1] = static_cast<uint8_t>(max_players);
        answer[2] = static_cast<uint8_t>(session_name.size());
        std::memcpy(answer.data() + 3, session_name.data(), session_name.size());
        send_raw(address, port, datagram(kind_found, own, 0, answer.data(), static_cast<int>(answer.size())));
        return;
    }
    case kind_join:
        if (!hosting) return;
        // A known address keeps its id, so a repeated request does not add a second player.
        if (!p) {
            if (static_cast<int>(roster.size()) >= max_players) return;
            std::string name, second;
            int used = 0, second_used = 0;
            if (!read_name(body, body_length, &name, &used)) {
                name.clear();
                // With an unreadable first name the start of the second is unknown, so the rest is
                // skipped; the machine still joins, with both names empty.
                used = body_length;
            }
            // The second name is optional (a 6.0 machine sends none); one that does not fit its
            // datagram is taken as none.
            if (used < body_length && !read_name(body + used, body_length - used, &second, &second_used))
                second.clear();
            peers.push_back({next_id++, address, port, timeGetTime()});
            roster.push_back(peers.back().id);
            names.emplace_back(peers.back().id, std::move(name));
            long_names.emplace_back(peers.back().id, std::move(second));
            // Taken after push_back, which may have moved the vector's elements.
            p = &peers.back();
            queue_system(sys_create_player, p->id);
            peers_changed();
        }
        // Answered again when asked again: the first answer may have been lost.
        send_raw(address, port, datagram(kind_welcome, own, p->id));
        send_roster();
        return;
    // Only the first welcome counts: once own is set, repeated ones are ignored. Joined machines
    // have ids from 2 up, so a smaller "to" is refused.
    case kind_welcome:
        // Only the machine the join request went to may answer it.
        if (hosting || own != 0 || address != join_address || port != join_port || to <= host_id) return;
        own = to;
        // Here the "from" field is used, because after a takeover the host's id need not be 1. A
        // value of 0 or this machine's own id falls back to 1, which differs from own as own is at
        // least 2.
        current_host = get_u32(data + 4);
        if (current_host == 0 || current_host == own) current_host = host_id;
        // The host must be a peer before its roster can be accepted; that roster brings in the
        // other players.
        peers = {{current_host, address, port, timeGetTime()}};
        roster = {current_host, own};
        peers_changed();
        return;
    case kind_data:
        // The sender is the address's player, whatever the datagram claims.
        if (p && own != 0 && (to == 0 || to == own))
            queue_message(p->id, std::vector<uint8_t>(body, body + body_length));
        return;
    case kind_roster:
        // Only from the host as this machine knows it.
        if (!hosting && p && p->id == current_host) take_roster(body, body_length, address, port);
        return;
    case kind_leave:
        // Removing the player leaves p dangling, so nothing may use it after this call.
        if (p) remove_player(p->id);
        return;
    default:
        return; // a keep-alive has done its work above
    }
}

int plat_udp_session::send(uint32_t to, const void* data, int length) {
    // own is not 0 past this point, so "to == own" does not refuse a send to everyone. A length of
    // 0 is allowed and arrives as an empty message.
    if (socket_fd < 0 || own == 0 || to == own || length < 0 || length > max_payload || (length > 0 && !data))
        return 0;
    const std::vector<uint8_t> d = datagram(kind_data, own, to, static_cast<const uint8_t*>(data), length);
    // One failed send turns the result to 0, but the remaining peers are still tried. A host alone
    // in its session gets 1 for a send to everyone, as nothing failed.
    int sent = 1;
    for (const peer& p : peers)
        if (to == 0 || p.id == to) sent &= send_raw(p.address, p.port, d);
    return sent;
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

void plat_host_addresses(std::string* host_name, std::vector<uint32_t>* addresses, size_t max_count) {
    if (host_name) {
        // One zero byte stays beyond the size given to gethostname, so a cut name is still
        // terminated.
        char name[128] = {};
        host_name->clear();
        if (::gethostname(name, sizeof name - 1) == 0)
            host_name->assign(name, strnlen(name, sizeof name - 1));
    }
    if (!addresses) return;
    addresses->clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    std::vector<uint32_t> loopback;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come first.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        ((address >> 24) == 127 ? loopback : *addresses).push_back(address);
    }
    ::freeifaddrs(list);
    // Appended last so that cutting to max_count drops loopback addresses first: two network
    // addresses and one loopback with max_count 2 leave just the network ones.
    addresses->insert(addresses->end(), loopback.begin(), loopback.end());
    if (addresses->size() > max_count) addresses->resize(max_count);
}
