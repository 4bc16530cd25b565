#include "Engine/comm/udp_transport.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_test_support.h"

#include "Platform/udp_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Two handlers of one game over a real UDP session on loopback: the host and a machine that
// joined it. Each takes turn steps until both have reached the turn; what each executes is kept.
struct Loopback_Game {
    plat_udp_session host_session, client_session;
    VOK_Udp_Transport host_transport{&host_session}, client_transport{&client_session};
    VOK_Comm_Handler host, client;
    std::string executed[2];

    bool start() {
        if (!host_session.host(0) || !client_session.join("127.0.0.1", host_session.port())) return false;
        for (int i = 0; i < 400 && client_session.own_id() == 0; ++i) {
            host_session.pump();
            client_session.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (client_session.own_id() == 0) return false;
        const uint32_t ids[10] = {0, host_session.own_id(), client_session.own_id()};
        host.begin_network_game(&host_transport, ids, 1, 1);
        comm_test::one_step_turns(host);
        client.begin_network_game(&client_transport, ids, 2, 1);
        comm_test::one_step_turns(client);
        return true;
    }
    void step(VOK_Comm_Handler& h, std::string& log) {
        if (h.do_turn(0) == 0) return;
        int length = 0, player = 0;
        while (const uint8_t* c = h.next_command(&length, &player))
            log += std::to_string(h.get_current_turn()) + ":" + std::to_string(player) + ":" +
                   std::string(reinterpret_cast<const char*>(c), static_cast<size_t>(length)) + " ";
    }
    bool run_to(int32_t turn) {
        for (int i = 0; i < 2000; ++i) {
            if (host.get_current_turn() >= turn && client.get_current_turn() >= turn) return true;
            step(host, executed[0]);
            step(client, executed[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST(UdpTransport, TwoInstancesOverLoopbackExecuteTheSameCommandsOnTheSameTurns) {
    Loopback_Game g;
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.run_to(6));
    g.host.NewCmnd("h1", 2, 1);
    g.client.NewCmnd("c1", 2, 2);
    g.client.NewCmnd("c2", 2, 2);
    ASSERT_TRUE(g.run_to(9));
    g.host.NewCmnd("h2", 2, 1);
    ASSERT_TRUE(g.run_to(14));
    // The lockstep: the same commands on the same turns, player by player, on both machines.
    EXPECT_FALSE(g.executed[0].empty());
    EXPECT_EQ(g.executed[0].substr(0, g.executed[1].size()), g.executed[1].substr(0, g.executed[0].size()));
    EXPECT_NE(g.executed[0].find("1:h1 "), std::string::npos);
    EXPECT_NE(g.executed[0].find("2:c1 "), std::string::npos);
    EXPECT_NE(g.executed[0].find("2:c2 "), std::string::npos);
    EXPECT_NE(g.executed[1].find("1:h2 "), std::string::npos);
    EXPECT_LT(g.executed[0].find("2:c1 "), g.executed[0].find("2:c2 "));
}

TEST(UdpTransport, SendsOnlyAsItsOwnPlayerAndKnowsWhoLeft) {
    Loopback_Game g;
    ASSERT_TRUE(g.start());
    const uint32_t me = g.client_session.own_id();
    EXPECT_EQ(g.client_transport.Send(1, 0, "x", 1), comm_err_invalidplayer);
    EXPECT_EQ(g.client_transport.Send(me, 77, "x", 1), comm_err_invalidplayer);
    EXPECT_EQ(g.client_transport.Send(me, 0, "x", 1), comm_ok);
    int length = 0;
    EXPECT_EQ(g.host_transport.GetPlayerName(me, nullptr, &length), comm_ok);
    EXPECT_EQ(length, 1); // a client that gave no name has an empty one
    // A name is cut to the buffer and always ended.
    char name[3] = {'?', '?', '?'};
    length = sizeof name;
    g.host_session.set_own_name("Hosting");
    EXPECT_EQ(g.client_transport.GetPlayerName(1, nullptr, &length), comm_ok);
    length = sizeof name;
    EXPECT_EQ(g.host_transport.GetPlayerName(1, name, &length), comm_ok);
    EXPECT_EQ(length, 8);
    EXPECT_STREQ(name, "Ho");
    // Too small a buffer takes nothing and says how much is needed.
    int count = 0;
    for (int i = 0; i < 400 && count == 0; ++i) {
        g.host_transport.GetMessageCount(1, &count);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    uint32_t from = 0;
    uint8_t small[1];
    length = 0;
    // The first waiting message is the system message of the client's arrival (8 bytes).
    EXPECT_EQ(g.host_transport.Receive(1, &from, small, &length), comm_err_buffertoosmall);
    EXPECT_EQ(length, 8);
    g.client_session.leave();
    for (int i = 0; i < 400 && g.host_session.has_player(me); ++i) {
        g.host_session.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(g.host_transport.GetPlayerName(me, nullptr, &length), comm_err_invalidplayer);
    EXPECT_EQ(g.host.find_lost_player(), 2);
}

} // namespace
