// A session's setup over loopback: the host seats the machine that joins, the client learns its seat
// and the host's settings, a machine that leaves frees its seat, and the launch begins the turns on
// both with the same seed and seats.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/udp_transport.h"
#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/paths.h"
#include "Platform/udp_session.h"

namespace {
bool run_until(const std::function<bool()>& done, const std::function<void()>& step) {
    const uint32_t began = timeGetTime();
    while (!done()) {
        if (timeGetTime() - began > 5000) return false;
        step();
        plat_sleep(1);
    }
    return true;
}

struct Machine {
    plat_udp_session session;
    std::unique_ptr<VOK_Udp_Transport> transport;
    VOK_Comm_Handler comm;
    std::vector<int> notes;
    Machine() {
        comm.notified = [this](int code, int) { notes.push_back(code); };
    }
    bool noted(int code) const {
        for (int n : notes)
            if (n == code) return true;
        return false;
    }
};
} // namespace

TEST(Session_Setup, HostSeatsJoinersAndTheLaunchBeginsBothMachines) {
    Machine host, guest, third;
    host.session.set_own_name("Hanna");
    ASSERT_EQ(host.session.host(0), 1);
    host.transport = std::make_unique<VOK_Udp_Transport>(&host.session);
    host.comm.set_own_names("Hanna", "Hanna");
    uint32_t ticks = 1000;
    host.comm.clock = [&ticks] { return ticks++; };
    host.comm.begin_setup_host(host.transport.get(), host.session.own_id());
    EXPECT_EQ(host.comm.has_open_session(), 1);
    EXPECT_EQ(host.comm.get_player_state(1), 2);
    const uint8_t settings[5] = {1, 2, 3, 4, 5};
    host.comm.set_shared_data(settings, 5);

    auto join = [&](Machine& m, const char* name) {
        m.session.set_own_name(name);
        ASSERT_EQ(m.session.join("127.0.0.1", host.session.port()), 1);
        ASSERT_TRUE(run_until([&] { return m.session.own_id() != 0; }, [&] {
            m.session.pump();
            host.comm.pregame_checks();
        }));
        m.transport = std::make_unique<VOK_Udp_Transport>(&m.session);
        m.comm.enter_setup(m.transport.get(), m.session.own_id(), m.session.host_player());
    };
    join(guest, "Gus");
    auto both = [&] {
        host.comm.pregame_checks();
        guest.comm.pregame_checks();
        if (third.transport) third.comm.pregame_checks();
    };
    ASSERT_TRUE(run_until([&] { return guest.comm.get_my_player_number() == 2; }, both));
    EXPECT_EQ(host.comm.get_player_state(2), 2);
    EXPECT_EQ(host.comm.session_player_name(2), "Gus");
    EXPECT_EQ(guest.comm.session_player_name(1), "Hanna");
    int length = 0;
    const uint8_t* kept = guest.comm.get_shared_data(&length);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(std::vector<uint8_t>(kept, kept + 5), std::vector<uint8_t>(settings, settings + 5));

    // Some rounds later the guest still holds its seat: the times its messages stamp are never
    // taken for a silence (the host's clock moves on with every reading).
    for (int k = 0; k < 200; ++k)
        both();
    EXPECT_EQ(host.comm.get_player_state(2), 2);
    // A third machine comes and goes before the launch: its seat is free again.
    join(third, "Tilde");
    ASSERT_TRUE(run_until([&] { return third.comm.get_my_player_number() == 3; }, both));
    third.session.leave();
    third.transport.reset();
    ASSERT_TRUE(run_until([&] { return host.comm.get_player_state(3) == 0; }, both));

    // A computer player in seat 4 keeps its seat through the launch.
    host.comm.set_player_state(4, 4);
    host.comm.set_my_readiness(1, nullptr);
    guest.comm.set_my_readiness(1, nullptr);
    ASSERT_TRUE(run_until([&] { return host.comm.all_players_ready() == 1; }, both));
    ASSERT_EQ(host.comm.enter_game_state(), 1);
    ASSERT_TRUE(run_until([&] { return guest.noted(6064); }, [&] { guest.comm.pregame_checks(); }));
    EXPECT_EQ(host.comm.has_open_session(), 0);
    EXPECT_EQ(guest.comm.has_open_session(), 0);
    EXPECT_EQ(guest.comm.get_random_seed(), host.comm.get_random_seed());
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(guest.comm.get_player_state(n), host.comm.get_player_state(n)) << n;
    EXPECT_EQ(guest.comm.get_player_state(4), 4);
    // Both leave their first turns together.
    bool host_running = false, guest_running = false;
    ASSERT_TRUE(run_until([&] { return host_running && guest_running; }, [&] {
        host_running = host_running || host.comm.pregame_pump();
        guest_running = guest_running || guest.comm.pregame_pump();
    }));
    host.comm.close();
    guest.comm.close();
}

TEST(Session_Setup, AKickReachesTheKickedMachineInSetupAndOnlyFromTheHost) {
    Machine host, guest, third;
    host.session.set_own_name("Hanna");
    ASSERT_EQ(host.session.host(0), 1);
    host.transport = std::make_unique<VOK_Udp_Transport>(&host.session);
    host.comm.begin_setup_host(host.transport.get(), host.session.own_id());
    auto all = [&] {
        host.comm.pregame_checks();
        for (Machine* m : {&guest, &third})
            if (m->transport) m->comm.pregame_checks();
    };
    auto join = [&](Machine& m, const char* name, int seat) {
        m.session.set_own_name(name);
        ASSERT_EQ(m.session.join("127.0.0.1", host.session.port()), 1);
        ASSERT_TRUE(run_until([&] { return m.session.own_id() != 0; },
                              [&] {
                                  m.session.pump();
                                  host.comm.pregame_checks();
                              }));
        m.transport = std::make_unique<VOK_Udp_Transport>(&m.session);
        m.comm.enter_setup(m.transport.get(), m.session.own_id(), m.session.host_player());
        ASSERT_TRUE(run_until([&] { return m.comm.get_my_player_number() == seat; }, all));
    };
    join(guest, "Gus", 2);
    join(third, "Tilde", 3);

    // A kick of the guest from another player is a forgery: acknowledged by nobody, acted on by nobody.
    std::vector<uint8_t> forged(12 + 16, 0);
    forged[0] = 'K';
    forged[1] = 1;
    forged[8] = 0xD1, forged[9] = 0x0F; // serial 4049
    forged[12] = 2;
    const uint32_t guest_id = guest.session.own_id();
    for (int i = 0; i < 4; ++i)
        forged[size_t(16 + i)] = static_cast<uint8_t>(guest_id >> (8 * i));
    ASSERT_EQ(third.transport->Send(third.session.own_id(), guest_id, forged.data(), int(forged.size())),
              comm_ok);
    for (int k = 0; k < 100; ++k) {
        all();
        plat_sleep(1);
    }
    EXPECT_FALSE(guest.noted(6068));
    EXPECT_EQ(guest.comm.get_player_state(2), 2);

    // The host's kick reaches the kicked machine while both are still in setup; the third machine
    // only sees the seat freed.
    guest.notes.clear();
    ASSERT_EQ(host.comm.Kick(2), 1);
    EXPECT_EQ(host.comm.get_player_state(2), 0);
    host.comm.SendSharedData(1, 1);
    ASSERT_TRUE(run_until([&] { return guest.noted(6068); }, all));
    int kicks = 0;
    for (int n : guest.notes)
        kicks += n == 6068;
    EXPECT_EQ(kicks, 1);
    EXPECT_FALSE(third.noted(6068));
    ASSERT_TRUE(run_until([&] { return third.comm.get_player_state(2) == 0; }, all));
    EXPECT_EQ(third.comm.get_my_player_number(), 3);
    EXPECT_EQ(third.comm.has_open_session(), 1);
    host.comm.close();
    guest.comm.close();
    third.comm.close();
}

TEST(Session_Setup, TheJoinReportIsReadStrictly) {
    struct Case {
        const char* text;
        int ok, position, needs;
    } cases[] = {
        {"3Y", 1, 3, 1},  {"0N", 1, 0, 0}, {"9Y", 1, 9, 1},  {"3y", 0, 0, 0},
        {"12Y", 0, 0, 0}, {"Y", 0, 0, 0},  {"3YY", 0, 0, 0}, {"3", 0, 0, 0},
        {"", 0, 0, 0},    {" ", 0, 0, 0},  {"Gus", 0, 0, 0}, {"-1Y", 0, 0, 0},
    };
    for (const Case& c : cases) {
        int position = 77, needs = 77;
        EXPECT_EQ(VOK_Comm_Handler::parse_file_report(c.text, &position, &needs), c.ok) << c.text;
        EXPECT_EQ(position, c.ok ? c.position : 77) << c.text;
        EXPECT_EQ(needs, c.ok ? c.needs : 77) << c.text;
    }
    EXPECT_EQ(VOK_Comm_Handler::parse_file_report(nullptr, nullptr, nullptr), 0);
}

// The saved seat of a restored game's join report: a digit naming one of the table's seats; a
// report-shaped text naming none is refused (0); any other text is no report (-1).
TEST(Session_Setup, ARestoredJoinNamesOneOfTheTablesSeats) {
    struct Case {
        const char* text;
        int seats, seat;
    } cases[] = {
        {"1Y", 8, 1},    {"8N", 8, 8}, {"4Y", 4, 4},  {"5Y", 4, 0},   {"9Y", 8, 0}, {"9N", 9, 9},
        {"0Y", 8, 0},    {"0N", 1, 0}, {"xY", 8, 0},  {" N", 8, 0},   {"/Y", 8, 0}, {":Y", 8, 0},
        {"\x01N", 8, 0}, {"3", 8, -1}, {"3y", 8, -1}, {"12Y", 8, -1}, {"", 8, -1},  {"Guest", 8, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VOK_Comm_Handler::restored_join_seat(c.text, c.seats), c.seat)
            << c.text << " of " << c.seats;
    EXPECT_EQ(VOK_Comm_Handler::restored_join_seat(nullptr, 8), -1);
    const std::string long_name = "2Y" + std::string(200, 'n');
    EXPECT_EQ(VOK_Comm_Handler::restored_join_seat(long_name.c_str(), 8), -1);
}

// Hosts a restored game's setup as "Hanna", its clock counting up from `ticks`.
static bool host_restored_game(Machine& host, uint32_t& ticks) {
    host.session.set_own_name("Hanna");
    if (host.session.host(0) != 1) return false;
    host.transport = std::make_unique<VOK_Udp_Transport>(&host.session);
    host.comm.clock = [&ticks] { return ticks++; };
    host.comm.begin_setup_host(host.transport.get(), host.session.own_id());
    host.comm.set_restored_game(1);
    return true;
}

// A restored game's host refuses a joiner whose report names no seat of the table: the host posts
// the rejection and seats nobody, the joiner is told it was refused; a good report is seated.
TEST(Session_Setup, ARestoredGameRefusesAJoinerNamingNoSeat) {
    Machine host;
    uint32_t ticks = 1000;
    ASSERT_TRUE(host_restored_game(host, ticks));
    auto join = [&](Machine& m, const char* report, const std::function<bool()>& done) {
        m.comm.set_own_names("Guest", report);
        ASSERT_EQ(m.comm.join_address("127.0.0.1", host.session.port(), nullptr), 0);
        ASSERT_TRUE(run_until(done, [&] {
            m.comm.poll_join();
            m.comm.pregame_checks();
            host.comm.pregame_checks();
        }));
    };
    for (const char* bad : {"0Y", "9N", "xY"}) {
        SCOPED_TRACE(bad);
        Machine m;
        join(m, bad, [&] { return m.noted(6068); });
        EXPECT_TRUE(host.noted(6100));
        for (int n = 2; n <= host.comm.get_max_players(); ++n)
            EXPECT_EQ(host.comm.get_player_state(n), 0) << n;
        host.notes.clear();
        m.comm.close();
    }
    Machine good;
    join(good, "2N", [&] { return host.comm.get_player_state(2) == 2; });
    EXPECT_FALSE(host.noted(6100));
    EXPECT_FALSE(good.noted(6068));
    good.comm.close();
    host.comm.close();
}

// A restored game's host reads each joiner's report from its join over loopback: the one that says
// it needs the save is flagged and announced the save; one that has it, and one whose report is no
// report, are not.
TEST(Session_Setup, TheHostFlagsAndServesTheJoinerThatNeedsTheSave) {
    using H = VOK_MP_Save_Header;
    const std::string dir = plat_private_temp_dir() + "restored-saves/";
    plat_create_directories(dir.c_str());
    plat_delete_file((dir + "game.ms1").c_str());
    const std::string save(5000, 's');
    ASSERT_TRUE(plat_write_new_file(dir + "game.ms1", save.data(), save.size()));

    Machine host, needy, holder, stranger;
    uint32_t ticks = 1000;
    ASSERT_TRUE(host_restored_game(host, ticks));
    host.comm.get_header_info().set(H::at_valid, 1);
    host.comm.get_header_info().set_text(H::at_name, H::name_width, "game.ms1");
    host.comm.get_file_transfer()->set_folder(2, dir);

    // Each joiner's report is what its saved header and its flag make of it.
    auto join = [&](Machine& m, int slot, int needs, int seat) {
        if (slot >= 0) {
            m.comm.get_header_info().set(H::at_valid, 1);
            m.comm.get_header_info().set(H::at_slot, slot);
        }
        m.comm.set_own_names("Guest", "Guest");
        m.comm.set_have_saved_game(needs);
        ASSERT_EQ(m.comm.join_address("127.0.0.1", host.session.port(), nullptr), 0);
        ASSERT_TRUE(run_until(
            [&] {
                return host.comm.get_player_state(seat) == 2 && m.comm.get_net_session() &&
                       m.comm.get_net_session()->own_id() != 0;
            },
            [&] {
                m.comm.poll_join();
                host.comm.pregame_checks();
            }));
    };
    join(needy, 2, 1, 2);
    const plat_udp_session* sent = needy.comm.get_net_session();
    EXPECT_STREQ(sent->player_long_name(sent->own_id()), "2Y");
    join(holder, 3, 0, 3);
    join(stranger, -1, 1, 4); // no header: the flag makes no report
    EXPECT_EQ(host.comm.lacks_file(2), 1);
    EXPECT_EQ(host.comm.lacks_file(3), 0);
    EXPECT_EQ(host.comm.lacks_file(4), 0);
    VOK_File_Transfer* t = host.comm.get_file_transfer();
    EXPECT_EQ(t->send_state(2), VOK_File_Transfer::send_announced);
    EXPECT_EQ(t->send_state(3), VOK_File_Transfer::send_idle);
    EXPECT_EQ(t->send_state(4), VOK_File_Transfer::send_idle);
    EXPECT_EQ(t->send_size_of(), int32_t(save.size()));
    // The needy machine leaving frees its seat of the flag.
    needy.comm.close();
    ASSERT_TRUE(
        run_until([&] { return host.comm.get_player_state(2) == 0; }, [&] { host.comm.pregame_checks(); }));
    EXPECT_EQ(host.comm.lacks_file(2), 0);
    for (Machine* m : {&host, &holder, &stranger})
        m->comm.close();
}
