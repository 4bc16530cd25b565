#include "Platform/udp_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Pumps the sessions until the condition holds (at most about two seconds of loopback traffic).
template <typename Condition>
bool pump_until(std::initializer_list<plat_udp_session*> sessions, Condition done) {
    for (int i = 0; i < 400; ++i) {
        for (plat_udp_session* s : sessions)
            s->pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<plat_udp_session::message> drain(plat_udp_session& s) {
    std::vector<plat_udp_session::message> out;
    plat_udp_session::message m;
    while (s.receive(&m))
        out.push_back(m);
    return out;
}

// A raw socket on loopback that sends what a test writes, as a stranger to the session would.
struct Stranger {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ~Stranger() { ::close(fd); }
    void send(uint16_t port, const std::vector<uint8_t>& bytes) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
};

TEST(UdpSession, TwoMachinesJoinAndTalk) {
    plat_udp_session host, a, b;
    ASSERT_EQ(host.host(0), 1);
    ASSERT_NE(host.port(), 0);
    ASSERT_EQ(a.join("127.0.0.1", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a}, [&] { return a.own_id() != 0; }));
    ASSERT_EQ(b.join("127.0.0.1", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a, &b}, [&] { return b.own_id() != 0 && a.has_player(b.own_id()); }));
    EXPECT_EQ(a.own_id(), 2u);
    EXPECT_EQ(b.own_id(), 3u);
    EXPECT_TRUE(b.has_player(1) && b.has_player(2) && b.has_player(3));
    // The host saw both arrive as system messages.
    const auto joined = drain(host);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].from, 0u);
    EXPECT_EQ(joined[0].bytes, (std::vector<uint8_t>{3, 0, 0, 0, 2, 0, 0, 0}));
    drain(a);
    drain(b);

    // To everybody but the sender, and to one player.
    ASSERT_EQ(a.send(0, "hello", 5), 1);
    ASSERT_EQ(host.send(3, "x", 1), 1);
    ASSERT_TRUE(
        pump_until({&host, &a, &b}, [&] { return host.message_count() == 1 && b.message_count() == 2; }));
    const auto at_b = drain(b);
    EXPECT_EQ(drain(a).size(), 0u);
    const auto at_host = drain(host);
    EXPECT_EQ(at_host[0].from, 2u);
    EXPECT_EQ(std::string(at_host[0].bytes.begin(), at_host[0].bytes.end()), "hello");
    std::vector<std::pair<uint32_t, std::string>> got;
    for (const auto& m : at_b)
        got.emplace_back(m.from, std::string(m.bytes.begin(), m.bytes.end()));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, std::string>>{{1, "x"}, {2, "hello"}}));

    // A machine that leaves is gone for the others.
    a.leave();
    ASSERT_TRUE(pump_until({&host, &b}, [&] { return !b.has_player(2) && !host.has_player(2); }));
    EXPECT_EQ(host.send(2, "x", 1), 1); // sent into the void: nobody receives it
    EXPECT_EQ(b.send(2, "x", 1), 1);
}

TEST(UdpSession, WhatAStrangerSendsIsDropped) {
    plat_udp_session host, a;
    ASSERT_EQ(host.host(0), 1);
    a.join("127.0.0.1", host.port());
    ASSERT_TRUE(pump_until({&host, &a}, [&] { return a.own_id() != 0 && a.has_player(1); }));
    drain(host);
    drain(a);
    Stranger s;
    // Garbage, a wrong magic, a data datagram from an address that never joined, one that claims
    // to come from the host, an oversized one.
    s.send(host.port(), {1, 2, 3});
    s.send(host.port(), {'X', 'H', 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'z'});
    s.send(host.port(), {'T', 'H', 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'z'});
    s.send(host.port(), std::vector<uint8_t>(12 + plat_udp_session::max_payload + 1, 'T'));
    // What a joined machine sends carries its own id.
    ASSERT_EQ(a.send(0, "ok", 2), 1);
    ASSERT_TRUE(pump_until({&host, &a}, [&] { return host.message_count() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host.pump();
    const auto got = drain(host);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from, 2u);
    // A datagram that claims to come from the host counts as its address's: from one that never
    // joined it is dropped.
    const uint8_t forged[] = {'T', 'H', 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'f'};
    host.accept_datagram(forged, sizeof forged, INADDR_LOOPBACK, 1);
    EXPECT_EQ(host.message_count(), 0);
    host.accept_datagram(forged, sizeof forged, INADDR_LOOPBACK, a.port());
    ASSERT_EQ(host.message_count(), 1);
    EXPECT_EQ(host.peek()->from, 2u);
    // A joined machine ignores everything but its host, and roster lists that do not add up.
    const uint8_t roster_lie[] = {'T', 'H', 4, 0, 1, 0, 0, 0, 2, 0, 0, 0, 200, 1, 0, 0, 0};
    a.accept_datagram(roster_lie, sizeof roster_lie, INADDR_LOOPBACK, host.port());
    EXPECT_TRUE(a.has_player(1));
    s.send(a.port(), {'T', 'H', 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'z'});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    a.pump();
    EXPECT_EQ(a.message_count(), 0);
    // Joining what cannot be a host is refused at once.
    plat_udp_session c;
    EXPECT_EQ(c.join("not an address", host.port()), 0);
    EXPECT_EQ(c.join("127.0.0.1", 0), 0);
}

// Every system message of the type in what the session queued, by the id it names.
std::vector<uint32_t> system_ids(const std::vector<plat_udp_session::message>& got, uint32_t type) {
    std::vector<uint32_t> ids;
    for (const auto& m : got)
        if (m.from == 0 && m.bytes.size() == 8 && m.bytes[0] == (type & 0xff) && m.bytes[1] == (type >> 8))
            ids.push_back(m.bytes[4]);
    return ids;
}

TEST(UdpSession, MachinesTalkDirectlyAndAnyAddressCanHost) {
    plat_udp_session bad;
    EXPECT_EQ(bad.host(0, "not an address"), 0);
    // A host on another loopback address; the others send each other datagrams without it.
    plat_udp_session host, a, b;
    ASSERT_EQ(host.host(0, "127.0.0.2"), 1);
    ASSERT_EQ(a.join("127.0.0.2", host.port()), 1);
    ASSERT_EQ(b.join("127.0.0.2", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a, &b}, [&] {
        return a.own_id() && b.own_id() && a.has_player(b.own_id()) && b.has_player(a.own_id());
    }));
    EXPECT_EQ(a.host_player(), 1u);
    drain(a);
    drain(b);
    ASSERT_EQ(a.send(b.own_id(), "direct", 6), 1);
    ASSERT_TRUE(pump_until({&b}, [&] { return b.message_count() == 1; }));
    EXPECT_EQ(b.peek()->from, a.own_id());
    // A datagram addressed to another player is not taken.
    ASSERT_EQ(a.send(host.own_id(), "not for b", 9), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.pump();
    EXPECT_EQ(b.message_count(), 1);
}

TEST(UdpSession, ASilentPlayerIsDroppedButAStalledOneStays) {
    plat_udp_session host, a;
    host.set_silence_limit(400);
    a.set_silence_limit(400);
    ASSERT_EQ(host.host(0), 1);
    ASSERT_EQ(a.join("127.0.0.1", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a}, [&] { return a.own_id() != 0 && a.has_player(1); }));
    // A machine that joins and then never says a word again.
    Stranger mute;
    mute.send(host.port(), {'T', 'H', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(pump_until({&host}, [&] { return host.has_player(3); }));
    drain(host);
    // a's program stalls for a second: its keep-alives still go out, and after the stall it counts
    // nobody silent for its own gap.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000)) {
        host.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(host.has_player(3));
    EXPECT_EQ(system_ids(drain(host), plat_udp_session::sys_destroy_player), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(host.has_player(2));
    a.pump();
    EXPECT_TRUE(a.has_player(1));
    EXPECT_EQ(a.host_player(), 1u);
}

TEST(UdpSession, WhenTheHostLeavesTheLowestIdHosts) {
    plat_udp_session host, a, b;
    ASSERT_EQ(host.host(0), 1);
    ASSERT_EQ(a.join("127.0.0.1", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a}, [&] { return a.own_id() == 2; }));
    ASSERT_EQ(b.join("127.0.0.1", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a, &b}, [&] { return b.own_id() == 3 && a.has_player(3); }));
    drain(a);
    drain(b);
    host.leave();
    ASSERT_TRUE(pump_until({&a, &b}, [&] { return !a.has_player(1) && !b.has_player(1); }));
    // Both name player 2 the host, by the same rule.
    for (plat_udp_session* s : {&a, &b}) {
        const auto got = drain(*s);
        EXPECT_EQ(system_ids(got, plat_udp_session::sys_destroy_player), (std::vector<uint32_t>{1}));
        EXPECT_EQ(system_ids(got, plat_udp_session::sys_host), (std::vector<uint32_t>{2}));
        EXPECT_EQ(s->host_player(), 2u);
    }
    EXPECT_EQ(a.is_host(), 1);
    EXPECT_EQ(b.is_host(), 0);
    // The new host takes a machine that joins it and tells the others.
    plat_udp_session c;
    ASSERT_EQ(c.join("127.0.0.1", a.port()), 1);
    ASSERT_TRUE(pump_until({&a, &b, &c}, [&] { return c.own_id() == 4 && b.has_player(4) && c.has_player(3); }));
    ASSERT_EQ(c.send(0, "hi", 2), 1);
    ASSERT_TRUE(pump_until({&a, &b}, [&] { return a.message_count() >= 2 && b.message_count() >= 2; }));
    const auto at_b = drain(b);
    EXPECT_EQ(at_b.back().from, 4u);
}

TEST(UdpSession, HostsAreFoundByAddressWithTheirNames) {
    // Two hosts on one machine, on one port of two loopback addresses.
    plat_udp_session first, second;
    ASSERT_EQ(first.host(0, "127.0.0.1"), 1);
    ASSERT_EQ(second.host(first.port(), "127.0.0.2"), 1);
    first.set_session_name("First game");
    second.set_session_name(std::string(300, 'n').c_str());
    EXPECT_EQ(second.get_session_name().size(), size_t(plat_udp_session::max_name));
    plat_udp_session guest;
    guest.join("127.0.0.1", first.port());
    ASSERT_TRUE(pump_until({&first, &guest}, [&] { return guest.own_id() != 0; }));
    plat_session_finder finder;
    ASSERT_EQ(finder.start({{"127.0.0.1", first.port()}, {"127.0.0.2", first.port()}, {"nonsense", 1}}), 1);
    ASSERT_TRUE(pump_until({&first, &second}, [&] { return finder.collect() == 2; }));
    auto found = finder.found();
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.address < y.address; });
    EXPECT_EQ(found[0].name, "First game");
    EXPECT_EQ(found[0].address, INADDR_LOOPBACK);
    EXPECT_EQ(found[0].port, first.port());
    EXPECT_EQ(found[0].players, 2);
    EXPECT_EQ(found[0].max_players, plat_udp_session::max_players);
    EXPECT_EQ(found[1].name, std::string(plat_udp_session::max_name, 'n'));
    EXPECT_EQ(found[1].players, 1);
    // Asked again, each host is listed once; a joined machine and a short request get no answer.
    Stranger asker;
    asker.send(first.port(), std::vector<uint8_t>{'T', 'H', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    finder.start({{"127.0.0.1", first.port()}, {"127.0.0.1", guest.port()}});
    for (int i = 0; i < 20; ++i) {
        first.pump();
        guest.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(finder.collect(), 1);
    uint8_t reply[64];
    EXPECT_LT(::recv(asker.fd, reply, sizeof reply, MSG_DONTWAIT), 0);
}

TEST(UdpSession, PlayersKnowEachOthersNames) {
    plat_udp_session host, a, b;
    host.set_own_name("Host");
    a.set_own_name("Anna");
    b.set_own_name(std::string(300, 'b').c_str());
    ASSERT_EQ(host.host(0), 1);
    ASSERT_EQ(a.join("127.0.0.1", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a}, [&] { return a.own_id() == 2; }));
    ASSERT_EQ(b.join("127.0.0.1", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a, &b}, [&] { return b.own_id() == 3 && a.has_player(3); }));
    const std::string long_name(plat_udp_session::max_name, 'b');
    for (plat_udp_session* s : {&host, &a, &b}) {
        EXPECT_STREQ(s->player_name(1), "Host");
        EXPECT_STREQ(s->player_name(2), "Anna");
        EXPECT_EQ(s->player_name(3), long_name);
        EXPECT_EQ(s->player_name(4), nullptr);
    }
    // A roster whose name runs past its datagram is refused whole.
    std::vector<uint8_t> lie = {'T', 'H', 4, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 'x'};
    a.accept_datagram(lie.data(), static_cast<int>(lie.size()), INADDR_LOOPBACK, host.port());
    EXPECT_TRUE(a.has_player(3));
    EXPECT_STREQ(a.player_name(1), "Host");
}

// The join request carries the machine's second name after its name; a request of the earlier
// form (the name alone) or with a second name that does not fit its datagram seats the machine
// without one.
TEST(UdpSession, JoinCarriesTheSecondName) {
    plat_udp_session host, a;
    ASSERT_EQ(host.host(0), 1);
    a.set_own_name("Anna");
    a.set_own_long_name("3Y");
    ASSERT_EQ(a.join("127.0.0.1", host.port()), 1);
    ASSERT_TRUE(pump_until({&host, &a}, [&] { return a.own_id() == 2 && host.has_player(2); }));
    EXPECT_STREQ(host.player_name(2), "Anna");
    EXPECT_STREQ(host.player_long_name(2), "3Y");
    EXPECT_STREQ(a.player_long_name(2), "3Y"); // its own
    EXPECT_EQ(a.player_long_name(1), nullptr); // only the host keeps the others'
    const std::vector<uint8_t> header = {'T', 'H', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        std::vector<uint8_t> body;
        const char* name;
    } cases[] = {
        {{3, 'O', 'l', 'd'}, "Old"},              // the earlier form
        {{3, 'C', 'u', 't', 9, '1', 'N'}, "Cut"}, // second name past the datagram
        {{1, 'Z', 2, '5', 'N', 0xEE, 0xEE}, "Z"}, // bytes after it are not read
    };
    Stranger strangers[3];
    for (size_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> d = header;
        d.insert(d.end(), cases[i].body.begin(), cases[i].body.end());
        strangers[i].send(host.port(), d);
        const uint32_t id = static_cast<uint32_t>(3 + i);
        ASSERT_TRUE(pump_until({&host}, [&] { return host.has_player(id); })) << cases[i].name;
        EXPECT_STREQ(host.player_name(id), cases[i].name);
        EXPECT_STREQ(host.player_long_name(id), i == 2 ? "5N" : "") << cases[i].name;
    }
    EXPECT_EQ(host.player_long_name(9), nullptr);
}

} // namespace
