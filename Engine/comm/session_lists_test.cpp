#include "Engine/comm/session_lists.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/foundation/registry.h"
#include "Platform/udp_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace session_lists_tests {

std::string tagged(const std::string& rest) {
    return std::string("\x03\x02", 2) + rest;
}

TEST(Session_List, NamesAreSplitCutAndCleaned) {
    struct Case {
        std::string raw;
        int tagged;
        std::string name, key;
        int number;
    };
    const std::string long_name(300, 'n');
    uint8_t longest_key[16];
    std::memset(longest_key, 0xFF, sizeof longest_key);
    ASSERT_EQ(VOK_MP_Save_List::format_key(longest_key).size(), 44u);
    const Case cases[] = {
        {"Ada's game", 0, "Ada's game", "", 0},
        {"100% %s %n game", 0, "100% %s %n game", "", 0},
        {tagged(",4242,7,Old game"), 1, "Old game", "4242", 7},
        {tagged(",k,-12,name, with comma"), 1, "name, with comma", "k", -12},
        {tagged(",k,99999999999,x"), 1, "x", "k", 2147483647},
        // Not the whole tagged form: listed under the cleaned full name.
        {tagged(",k,1"), 0, "??,k,1", "", 0},
        {std::string("A\x01\x1f"
                     "B",
                     4),
         0, "A??B", "", 0},
        {std::string("cut\0here", 8), 0, "cut", "", 0},
        {long_name, 0, long_name.substr(0, 254), "", 0},
        {tagged("," + std::string(80, 'k') + ",3," + long_name), 1, long_name.substr(0, 254),
         std::string(VOK_Session_List::max_tagged_text, 'k'), 3},
        // The longest key text a save can have is kept whole, so that a joiner finds its save by it.
        {vok_make_restored_session_name("Ada", VOK_MP_Save_List::format_key(longest_key), 44), 1, "Ada",
         VOK_MP_Save_List::format_key(longest_key), 44},
    };
    VOK_Session_List list(nullptr);
    std::vector<VOK_Session_List::Found> found;
    for (size_t i = 0; i < std::size(cases); ++i)
        found.push_back({cases[i].raw, 0x0A000001u + uint32_t(i), 5000});
    list.take(found);
    ASSERT_EQ(list.get_count(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int n = int(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(list.is_tagged_name(n), cases[i].tagged);
        EXPECT_EQ(list.get_name(n), cases[i].name);
        EXPECT_EQ(list.get_tagged_text(n), cases[i].key);
        EXPECT_EQ(list.get_tagged_number(n), cases[i].number);
        uint32_t address = 0;
        uint16_t port = 0;
        ASSERT_TRUE(VOK_Session_List::address_of(list.get_guid(n), &address, &port));
        EXPECT_EQ(address, 0x0A000001u + uint32_t(i));
        EXPECT_EQ(port, 5000);
    }
    // Outside the list: nothing.
    EXPECT_EQ(list.get_name(list.get_count()), nullptr);
    EXPECT_EQ(list.get_name(-1), nullptr);
    EXPECT_EQ(list.get_guid(list.get_count()), nullptr);
    EXPECT_EQ(list.is_tagged_name(-1), 0);
    // The line shown: the name is only an argument.
    EXPECT_EQ(vok_session_line("(Saved game)", "%s%n", 1), "(Saved game) %s%n");
    EXPECT_EQ(vok_session_line("(Saved game)", "%s%n", 0), "%s%n");
}

TEST(Session_List, SameMachineAnsweringTwiceIsListedOnce) {
    VOK_Session_List list(nullptr);
    list.take({{"Ada's game", 0xC0A80005u, 4000},
               {"Ada's game", 0x7F000001u, 4000},
               {"Bo's game", 0x7F000001u, 4001},
               {"Ada's game", 0xC0A80009u, 4000}});
    ASSERT_EQ(list.get_count(), 3);
    EXPECT_STREQ(list.get_name(1), "Bo's game");
    // No more than the list's room.
    std::vector<VOK_Session_List::Found> many(600, {"x", 0x0A000001u, 1});
    for (size_t i = 0; i < many.size(); ++i)
        many[i].address += uint32_t(i);
    list.take(many);
    EXPECT_EQ(list.get_count(), VOK_Session_List::max_entries);
}

TEST(Session_List, IdsOfNoFoundSessionAreRefused) {
    uint8_t id[16] = {};
    EXPECT_FALSE(VOK_Session_List::address_of(id, nullptr, nullptr));
    VOK_Session_List::make_id(0x7F000001u, 0, id);
    EXPECT_FALSE(VOK_Session_List::address_of(id, nullptr, nullptr)); // no port
    VOK_Session_List::make_id(0x7F000001u, 80, id);
    id[15] = 1;
    EXPECT_FALSE(VOK_Session_List::address_of(id, nullptr, nullptr));
    EXPECT_FALSE(VOK_Session_List::address_of(nullptr, nullptr, nullptr));
}

TEST(Service_List, OffersTcpIpAndAnswersOutsideIndexes) {
    VOK_Service_List list;
    ASSERT_EQ(list.get_count(), 1);
    EXPECT_TRUE(list.is_available(0));
    EXPECT_EQ(list.is_available(1), 0);
    EXPECT_EQ(list.get_entry(1), nullptr);
    uint8_t id[16];
    list.get_guid(id, -1);
    EXPECT_TRUE(VOK_Provider_Guids::equal(id, VOK_Provider_Guids::tcpip));
    ASSERT_TRUE(list.add("IPX", VOK_Provider_Guids::ipx, 0));
    EXPECT_EQ(list.is_available(1), 0); // listed, not available
    list.get_guid(id, 1);
    EXPECT_TRUE(VOK_Provider_Guids::equal(id, VOK_Provider_Guids::ipx));
}

TEST(Host_Address_List, ListsThisMachineWithLoopbackLast) {
    VOK_Host_Address_List list(nullptr);
    std::string text;
    const int n = list.refresh_addresses(&text);
    ASSERT_GE(n, 1); // loopback at least
    EXPECT_LE(n, VOK_Host_Address_List::max_records);
    EXPECT_STREQ(list.get_address(n - 1), "127.0.0.1\n");
    // After the last filled one.
    if (n < VOK_Host_Address_List::max_records) {
        EXPECT_STREQ(list.get_address(n), "");
    }
    EXPECT_STREQ(list.get_address(-1), " ");
    EXPECT_STREQ(list.get_address(8), " ");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_FALSE(list.get_host_name().empty());
    list.close();
    EXPECT_EQ(list.get_address_count(), 0);
}

TEST(Recent_Pairs, NewAddressesMoveThePairsDown) {
    VOK_Recent_Pairs p;
    for (int d = 0; d < 10; ++d) {
        p.names[d] = "n" + std::to_string(d);
        p.addresses[d] = "a" + std::to_string(d);
        p.counts[d] = true;
    }
    // The newest address again: pair 9 is rewritten, nothing moves.
    VOK_Recent_Pairs same = p;
    vok_update_recent_pairs(same, "renamed", "a9");
    EXPECT_EQ(same.names[9], "renamed");
    EXPECT_EQ(same.names[8], "n8");
    EXPECT_EQ(same.addresses[0], "a0");
    // A new one: pairs 0..8 hold the former 1..9, the oldest is gone.
    vok_update_recent_pairs(p, "new", "10.0.0.7");
    for (int d = 0; d < 9; ++d)
        EXPECT_EQ(p.addresses[d], "a" + std::to_string(d + 1)) << d;
    EXPECT_EQ(p.names[9], "new");
    EXPECT_EQ(p.addresses[9], "10.0.0.7");
    // Gaps stay where they are; long texts are cut to 254 characters.
    VOK_Recent_Pairs sparse;
    sparse.names[9] = "old", sparse.addresses[9] = "1.1.1.1", sparse.counts[9] = true;
    const std::string long_text(400, 'x');
    vok_update_recent_pairs(sparse, long_text.c_str(), long_text.c_str());
    EXPECT_TRUE(sparse.counts[8]);
    EXPECT_EQ(sparse.addresses[8], "1.1.1.1");
    EXPECT_FALSE(sparse.counts[7]);
    EXPECT_EQ(sparse.names[9].size(), 254u);
    EXPECT_EQ(sparse.addresses[9].size(), 254u);
}

// The recent pairs as the settings keep them: only a pair with both values, a session address and no
// control character counts; the others are never shown, and a write leaves them as they were.
TEST(Recent_Pairs, OnlyUsablePairsAreRead) {
    VOK_Registry r("Software\\Tarnholt Test\\Recent");
    struct Row {
        const char* name;
        const char* address; // null: the value is missing
        bool counts;
    };
    const std::string long_name(254, 'n'), too_long(400, 'n'); // the settings read at most 254
    const Row rows[10] = {
        {"plain", "10.0.0.1", true},
        {"with port", "10.0.0.2:2300", true},
        {"no address", nullptr, false},
        {"a host name", "example.invalid", false},
        {"bad\x01name", "10.0.0.4", false},
        {"address with a line end", "10.0.0.5\n", false},
        {"port out of range", "10.0.0.6:70000", false},
        {too_long.c_str(), "10.0.0.7", false},
        {long_name.c_str(), "10.0.0.8", true},
        {"", "127.0.0.1", true},
    };
    for (int d = 0; d < 10; ++d) {
        const std::string n = "RecentGameName" + std::to_string(d), a = "RecentGameAddr" + std::to_string(d);
        r.write_string(1, n.c_str(), rows[d].name, int(std::strlen(rows[d].name)) + 1);
        if (rows[d].address)
            r.write_string(1, a.c_str(), rows[d].address, int(std::strlen(rows[d].address)) + 1);
    }
    VOK_Recent_Pairs p;
    vok_read_recent_pairs(r, &p);
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ(p.counts[d], rows[d].counts) << d;
    EXPECT_EQ(p.addresses[1], "10.0.0.2:2300");
    EXPECT_EQ(p.names[8].size(), VOK_Recent_Pairs::max_text);
    EXPECT_TRUE(p.names[3].empty() && p.addresses[3].empty());
    // A join at a new address: the usable pairs move down; the unusable ones stay as they were stored.
    vok_update_recent_pairs(p, "new game", "192.168.1.9");
    vok_write_recent_pairs(r, p);
    VOK_Recent_Pairs again;
    vok_read_recent_pairs(r, &again);
    EXPECT_EQ(again.addresses[9], "192.168.1.9");
    EXPECT_EQ(again.addresses[8], "127.0.0.1");
    EXPECT_EQ(again.addresses[0], "10.0.0.2:2300");
    EXPECT_EQ(again.addresses[7], "10.0.0.8"); // the moved pair takes the unusable one's place
    EXPECT_STREQ(r.read_string(1, "RecentGameAddr3"), "example.invalid");
    EXPECT_FALSE(again.counts[3]);
}

TEST(Comm_Session, AddressesOfASearchAreCheckedIPv4) {
    VOK_Comm_Handler h;
    struct Case {
        const char* address;
        int32_t result;
        std::string host;
        uint16_t port; // 0: the session port
    };
    const Case cases[] = {
        {"10.0.0.1", 0, "10.0.0.1", 0}, {"10.0.0.1:5000", 0, "10.0.0.1", 5000},
        {"host.example", -1, "", 0},    {"1.2.3", -1, "", 0},
        {"256.1.1.1", -1, "", 0},       {"1.2.3.4:0", -1, "", 0},
        {"1.2.3.4:70000", -1, "", 0},   {"1.2.3.4:", -1, "", 0},
        {"%s%n:%x", -1, "", 0},         {"1..2.3", -1, "", 0},
        {"1.2.3.4; rm -rf", -1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(h.prepare_connection(0, c.address), c.result);
        if (c.result == 0) {
            ASSERT_EQ(h.get_search_targets().size(), 1u);
            EXPECT_EQ(h.get_search_targets()[0].first, c.host);
            EXPECT_EQ(h.get_search_targets()[0].second, c.port ? c.port : h.get_session_port());
        } else {
            EXPECT_TRUE(h.get_search_targets().empty());
        }
    }
    // Without an address: the local network and this machine.
    EXPECT_EQ(h.prepare_connection(1, nullptr), 0);
    EXPECT_EQ(h.get_search_targets().size(), 2u);
}

// A host and a joining handler over loopback: the joiner is taken and enters the setup as a client;
// a join nobody answers is given up after the wait with 6076.
TEST(Comm_Session, HostAndJoinOverLoopback) {
    uint16_t port = 0;
    {
        plat_udp_session probe;
        ASSERT_TRUE(probe.host(0, "0.0.0.0"));
        port = probe.port();
    }
    VOK_Comm_Handler host, joiner, other;
    // The port is each handler's own: setting one leaves the others alone.
    EXPECT_EQ(other.get_session_port(), VOK_Comm_Handler::standard_session_port);
    host.set_session_port(port);
    joiner.set_session_port(port);
    host.set_session_port(0); // 0 keeps it
    EXPECT_EQ(host.get_session_port(), port);
    EXPECT_EQ(other.get_session_port(), VOK_Comm_Handler::standard_session_port);
    std::vector<int> host_notes, joiner_notes;
    host.notified = [&](int code, int) { host_notes.push_back(code); };
    joiner.notified = [&](int code, int) { joiner_notes.push_back(code); };
    host.set_my_player_name("Ada");
    host.set_game_name("Ada's game", 1);
    const uint8_t key[16] = {1, 2, 3};
    ASSERT_EQ(host.host_session(key, 0, 0), 0);
    EXPECT_TRUE(host.is_host());
    EXPECT_EQ(host.get_my_player_number(), 1);
    EXPECT_EQ(host.get_link_level(), VOK_Comm_Handler::link_player_created);

    // The session can be found where it was hosted.
    ASSERT_EQ(joiner.prepare_connection(0, ("127.0.0.1:" + std::to_string(port)).c_str()), 0);
    VOK_Session_List list(&joiner);
    // The host answers from its idle step; here a thread of its own pumps it during the search.
    std::thread answering([&] {
        for (int i = 0; i < 60; ++i) {
            host.pump_session();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const int enumerated = list.enumerate(1, 1);
    answering.join();
    ASSERT_EQ(enumerated, 0);
    ASSERT_EQ(list.get_count(), 1);
    EXPECT_STREQ(list.get_name(0), "Ada's game");

    joiner.set_my_player_name("Bo");
    ASSERT_EQ(joiner.join_session(list.get_guid(0)), 0);
    EXPECT_EQ(joiner.join_session(list.get_guid(0)), 2); // a session is already open
    for (int i = 0; i < 400 && joiner.poll_join(); ++i) {
        host.pump_session();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(joiner_notes, std::vector<int>{6082});
    // Each knows the other by the name it gave, whatever the table held before the join.
    for (int i = 0; i < 100 && std::string(host.get_player_name(2)) != "Bo"; ++i) {
        host.pump_session();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_STREQ(host.get_player_name(2), "Bo");
    EXPECT_STREQ(joiner.get_player_name(1), "Ada");
    EXPECT_TRUE(joiner.is_multiplayer());
    EXPECT_FALSE(joiner.is_host());
    EXPECT_EQ(joiner.get_link_level(), VOK_Comm_Handler::link_player_created);

    // Leaving the network state closes the session.
    joiner.unlink_to_level(VOK_Comm_Handler::link_single_player);
    EXPECT_EQ(joiner.get_net_session(), nullptr);
    EXPECT_EQ(joiner.get_link_level(), VOK_Comm_Handler::link_single_player);

    // The host stops answering: the join is given up after the wait.
    host.unlink_to_level(VOK_Comm_Handler::link_single_player);
    uint32_t t = 1000;
    VOK_Comm_Handler late;
    late.clock = [&] { return t; };
    std::vector<int> late_notes;
    late.notified = [&](int code, int) { late_notes.push_back(code); };
    ASSERT_EQ(late.prepare_connection(0, ("127.0.0.1:" + std::to_string(port)).c_str()), 0);
    uint8_t id[16];
    VOK_Session_List::make_id(0x7F000001u, port, id);
    ASSERT_EQ(late.join_session(id), 0);
    EXPECT_EQ(late.poll_join(), 1);
    t += VOK_Comm_Handler::join_wait_ms;
    EXPECT_EQ(late.poll_join(), 0);
    EXPECT_EQ(late_notes, std::vector<int>{6076});
    EXPECT_EQ(late.get_net_session(), nullptr);
    // An id of no found session, or a join without a search: 1.
    VOK_Comm_Handler fresh;
    EXPECT_EQ(fresh.join_session(id), 1);
    uint8_t foreign[16] = {9, 9, 9};
    EXPECT_EQ(late.join_session(foreign), 1);
}

} // namespace session_lists_tests
