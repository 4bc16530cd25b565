#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_test_support.h"

#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_transport.h"
#include "Engine/comm/vote_dialog.h"
#include "Engine/foundation/registry.h"

#include "Platform/fresh_settings_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Fake_Services : VOK_Comm_Services {
    int auto_save_word = 0;
    int playing = 1;
    std::vector<int> status_shown;
    int check_command_line(const char* word) const override {
        return auto_save_word && std::strcmp(word, "AUTOMPSAVE") == 0;
    }
    int viewer_is_playing() const override { return playing; }
    const char* language_string(int id) const override { return id == 9953 ? "Auto" : ""; }
    void show_player_status(int player) override { status_shown.push_back(player); }
};

constexpr uint32_t host_id = 101, client_id = 202;

// Two machines of one game: seat 1 hosts, seat 2 joins; a shared clock in ms.
struct Two_Machines {
    comm_test::Mailboxes session;
    uint32_t time = 1000;
    VOK_Comm_Handler host, client;
    std::vector<std::pair<int, int>> notes[2];

    Two_Machines() {
        session.join(host_id);
        session.join(client_id);
        const uint32_t ids[10] = {0, host_id, client_id};
        VOK_Comm_Handler* both[2] = {&host, &client};
        for (int i = 0; i < 2; ++i) {
            both[i]->clock = [this] { return time; };
            both[i]->notified = [this, i](int code, int param) { notes[i].emplace_back(code, param); };
            both[i]->begin_network_game(&session, ids, i + 1, 1);
            comm_test::one_step_turns(*both[i]);
        }
    }
};

// What a machine executed: "turn:player:tag" for every command taken after a step was granted.
std::string take_commands(VOK_Comm_Handler& h) {
    std::string s;
    int length = 0, player = 0;
    while (const uint8_t* c = h.next_command(&length, &player))
        s += std::to_string(h.get_current_turn()) + ":" + std::to_string(player) + ":" +
             std::string(reinterpret_cast<const char*>(c), static_cast<size_t>(length)) + " ";
    return s;
}

using comm_test::sequenced;

std::vector<uint8_t> turn_done(uint32_t reported) {
    std::vector<uint8_t> p(12, 0);
    p[0] = 'D';
    for (int i = 0; i < 4; ++i)
        p[4 + i] = static_cast<uint8_t>(reported >> (8 * i));
    return p;
}

TEST(CommHandlerNetwork, TwoMachinesExecuteTheSameCommandsOnTheSameTurns) {
    Two_Machines m;
    EXPECT_EQ(m.host.get_current_turn(), 3);
    EXPECT_EQ(m.client.get_current_turn(), 4);
    EXPECT_EQ(m.client.get_my_player_number(), 2);
    EXPECT_EQ(m.client.is_host(), 0);
    std::string executed[2];
    VOK_Comm_Handler* both[2] = {&m.host, &m.client};
    for (int tick = 0; tick < 40; ++tick) {
        m.time += 30;
        // Each side issues commands of its own now and then, the client sometimes twice a tick.
        char tag[4];
        std::snprintf(tag, sizeof tag, "h%02d", tick);
        if (tick % 3 == 0) m.host.NewCmnd(tag, 3, 1);
        if (tick % 4 == 1) {
            m.client.NewCmnd("c1", 2, 2);
            m.client.NewCmnd("c2", 2, 2);
        }
        for (int i = 0; i < 2; ++i) {
            const int32_t r = both[i]->do_turn(0);
            if (r != 0) {
                EXPECT_EQ(r, VOK_Comm_Handler::step_length);
                executed[i] += take_commands(*both[i]);
            }
        }
    }
    // Both took every command on its stamped turn, player 1's first, in issue order: alike.
    EXPECT_GT(m.host.get_current_turn(), 20);
    EXPECT_NE(executed[0].find(":2:c1 "), std::string::npos);
    EXPECT_NE(executed[0].find(":1:h00 "), std::string::npos);
    const int upto = std::min(m.host.get_current_turn(), m.client.get_current_turn());
    EXPECT_EQ(comm_test::before_turn(executed[0], upto), comm_test::before_turn(executed[1], upto));
}

TEST(CommHandlerNetwork, TheGateWaitsForEveryActiveHumanPlayer) {
    Two_Machines m;
    const int32_t step = VOK_Comm_Handler::step_length;
    // The client starts at turn 4 and reports it with a 'D' naming 6; it waits for the host.
    EXPECT_EQ(m.client.do_turn(0), 0);
    // That report lets the host leave its turns 3 and 4, not 5.
    EXPECT_EQ(m.host.do_turn(0), step);
    EXPECT_EQ(m.host.do_turn(0), step);
    EXPECT_EQ(m.host.get_current_turn(), 5);
    EXPECT_EQ(m.host.do_turn(0), 0);
    EXPECT_EQ(m.host.all_turns_received(), 0);
    EXPECT_EQ(m.client.do_turn(0), step);
    EXPECT_EQ(m.client.get_current_turn(), 5);
    EXPECT_EQ(m.host.do_turn(0), 0); // the client has not reported turn 5 yet
    EXPECT_EQ(m.client.do_turn(0), step);
    EXPECT_EQ(m.host.do_turn(0), step);
    EXPECT_EQ(m.host.get_current_turn(), 6);
    // Paused, no turn is left whatever has arrived.
    m.client.do_turn(0);
    m.host.toggle_pause();
    EXPECT_EQ(m.host.do_turn(0), 0);
}

TEST(CommHandlerNetwork, TurnDoneReportsThatCouldFreeAPlayerAreRefused) {
    Two_Machines m;
    VOK_Comm_Handler& h = m.host;
    uint32_t serial = 2 * 2000;
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        int taken;
        uint32_t reached;
    } cases[] = {
        {"short report", {'D', 0, 0, 0, 9, 0, 0, 0}, 0, 0},
        {"turn below the buffer", turn_done(1), 0, 0},
        {"turn 0", turn_done(0), 0, 0},
        {"a proper report", turn_done(8), 1, 6},
        {"a stale report never lowers", turn_done(7), 1, 6},
    };
    for (const Case& c : cases) {
        const auto msg = sequenced('D', 5, ++serial, c.payload);
        EXPECT_EQ(h.handle_message(msg.data(), static_cast<int>(msg.size()), client_id, 0), c.taken)
            << c.what;
        EXPECT_EQ(h.get_turn_reached(2), c.reached) << c.what;
    }
    // A message too short for its header, or from a stranger, is dropped.
    const auto header = sequenced('D', 5, ++serial, {});
    EXPECT_EQ(h.handle_message(header.data(), 8, client_id, 0), 0);
    EXPECT_EQ(h.handle_message(header.data(), 12, 999, 0), 0);
}

TEST(CommHandlerNetwork, SequencedMessagesRunInSerialOrderOnce) {
    Two_Machines m;
    VOK_Comm_Handler& h = m.host;
    const auto cmd = [](uint32_t serial, char tag) {
        return sequenced('>', 5, serial, {static_cast<uint8_t>(tag)});
    };
    // 4001 is the first serial of seat 2. Arrivals 4001, 4003, 4002, 4002 again: 4003 waits for
    // the gap, the duplicate is dropped.
    for (const auto& [serial, tag] :
         std::vector<std::pair<uint32_t, char>>{{4001, 'a'}, {4003, 'c'}, {4002, 'b'}, {4002, 'x'}}) {
        const auto msg = cmd(serial, tag);
        m.session.boxes[host_id].push_back({client_id, msg});
    }
    h.receive_all();
    std::string got;
    int length = 0, player = 0;
    while (const uint8_t* c = h.get_command_queue()->next_due(5, &length, &player)) {
        EXPECT_EQ(player, 2);
        got += static_cast<char>(*c);
    }
    EXPECT_EQ(got, "abc");
    // A message longer than any of the game is dropped without holding up the ones behind it.
    m.session.boxes[host_id].push_back({client_id, std::vector<uint8_t>(5000, '>')});
    m.session.boxes[host_id].push_back({client_id, cmd(4004, 'd')});
    h.receive_all();
    ASSERT_NE(h.get_command_queue()->next_due(5, &length, &player), nullptr);
}

TEST(CommHandlerNetwork, AQuittingPlayerLeavesAtItsQuitTurn) {
    Two_Machines m;
    for (int i = 0; i < 6; ++i) {
        m.client.do_turn(0);
        m.host.do_turn(0);
    }
    const uint32_t client_turn = static_cast<uint32_t>(m.client.get_current_turn());
    m.client.announce_quit();
    EXPECT_EQ(m.client.get_game_status(2), 2);
    m.host.do_turn(0);
    const uint32_t quit = m.host.get_quit_turn(2);
    EXPECT_EQ(quit, client_turn + 2);
    // The host goes on alone on the client's last reports and removes it when the quit turn begins.
    bool removed = false;
    for (int i = 0; i < 10 && !removed; ++i) {
        m.host.do_turn(0);
        removed = m.host.get_player_state(2) == 3;
        if (removed) {
            EXPECT_EQ(static_cast<uint32_t>(m.host.get_current_turn()), quit);
        }
    }
    ASSERT_TRUE(removed);
    EXPECT_EQ(m.host.get_game_status(2), 2);
    EXPECT_EQ(m.host.get_quit_turn(2), 0u);
    const auto resigned = std::make_pair(6078, 2), alone = std::make_pair(6086, 0);
    auto& notes = m.notes[0];
    EXPECT_NE(std::find(notes.begin(), notes.end(), resigned), notes.end());
    // "No opponents" waits for the next advance.
    EXPECT_EQ(std::find(notes.begin(), notes.end(), alone), notes.end());
    EXPECT_EQ(m.host.do_turn(0), VOK_Comm_Handler::step_length);
    EXPECT_NE(std::find(notes.begin(), notes.end(), alone), notes.end());
}

TEST(CommHandlerNetwork, AutoSaveTimer) {
    for (const int word : {1, 0}) {
        Two_Machines m;
        Fake_Services services;
        services.auto_save_word = word;
        m.host.set_services(&services);
        const auto step = [&] {
            m.client.do_turn(0);
            return m.host.do_turn(0);
        };
        while (m.host.get_current_turn() <= 8)
            step();
        // The first advance past turn 7 only schedules the first save.
        const uint32_t first = m.host.next_auto_save_time;
        EXPECT_EQ(first, m.time + VOK_Comm_Handler::auto_save_interval);
        const auto count_saves = [&] {
            int saves = 0;
            for (const auto& [from, bytes] : m.session.sent)
                if (from == host_id && bytes.size() == 12 + 268 && bytes[0] == '>' && bytes[12] == 27)
                    ++saves;
            return saves;
        };
        m.time += VOK_Comm_Handler::auto_save_interval - 1;
        step();
        step();
        EXPECT_EQ(count_saves(), 0);
        m.time += 1;
        const int32_t number = m.host.SaveGameChecksum;
        while (m.host.do_turn(0) == 0)
            m.client.do_turn(0);
        EXPECT_EQ(m.host.next_auto_save_time, m.time + VOK_Comm_Handler::auto_save_interval);
        EXPECT_EQ(count_saves(), word);
        if (!word) continue;
        EXPECT_EQ(m.host.SaveGameChecksum, number + 1);
        // The save record reaches the client as a command of seat 1, with its name and number.
        for (int i = 0; i < 4; ++i)
            step();
        bool seen = false;
        int length = 0, player = 0;
        for (uint32_t turn = 0; turn < 40 && !seen; ++turn)
            while (const uint8_t* c = m.client.get_command_queue()->next_due(turn, &length, &player))
                if (c[0] == 27) {
                    seen = true;
                    EXPECT_EQ(length, 268);
                    EXPECT_EQ(player, 1);
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c + 3)).rfind("Auto - ", 0), 0u);
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c + 3)).find(".ms1"),
                              std::strlen(reinterpret_cast<const char*>(c + 3)) - 4);
                    EXPECT_EQ(c[264], static_cast<uint8_t>(m.host.SaveGameChecksum));
                }
        EXPECT_TRUE(seen);
        EXPECT_EQ(services.status_shown.front(), 1);
    }
}

TEST(CommHandlerNetwork, SinglePlayerNeverTouchesTheNetwork) {
    VOK_Comm_Handler h;
    EXPECT_EQ(h.do_turn(0), -1);
    EXPECT_EQ(h.get_my_player_number(), 1);
    EXPECT_EQ(h.is_host(), 1);
    EXPECT_EQ(h.get_player_state(0), 0);
    EXPECT_EQ(h.get_player_state(9), 0);
    EXPECT_EQ(h.send_sequenced('D', "x", 1), 0);
    h.toggle_pause();
    EXPECT_EQ(h.do_turn(0), 0);
}

// A vote dialog whose answers a test sets.
struct Fake_Vote : VOK_Vote_Dialog {
    VOK_Comm_Handler* handler = nullptr;
    int steps = 0, can_continue = 0, can_save = 0, closed = 0, number = 0;
    std::map<int, int> status;
    std::vector<int> drop;
    void step() override { ++steps; }
    void update_status(int player, int s) override { status[player] = s; }
    int drop_recommended(int player) const override {
        return std::find(drop.begin(), drop.end(), player) != drop.end();
    }
    int game_can_continue() const override { return can_continue; }
    int game_can_save_and_exit(std::string* name, int* n) const override {
        if (!can_save) return 0;
        *name = "Stalled";
        *n = number;
        return 1;
    }
    int is_host_or_candidate() const override { return 1; }
    void close() override {
        ++closed;
        if (handler) handler->clear_vote_dialog();
    }
};

struct Game_Services : Fake_Services {
    Fake_Vote vote;
    int opened = 0, left = 0, resigned = 0, cleared = 0;
    std::vector<std::string> saved;
    int world_is_running() const override { return 1; }
    int has_game_screen() const override { return 1; }
    int local_player_resigned() const override { return resigned; }
    VOK_Vote_Dialog* open_vote_dialog() override {
        ++opened;
        return &vote;
    }
    void leave_game() override { ++left; }
    void clear_message_log() override { ++cleared; }
    int save_world(const char* name) override {
        saved.emplace_back(name);
        return 1;
    }
    const char* language_string(int id) const override {
        static const std::map<int, std::string> texts = {
            {1200, "with us"}, {1201, "computer"}, {1202, "none"}, {1203, "loading"}, {1204, "behind"}};
        const auto it = texts.find(id);
        return it == texts.end() ? Fake_Services::language_string(id) : it->second.c_str();
    }
};

// Both machines step until the host stands at the turn.
void run_to(Two_Machines& m, int32_t turn) {
    for (int i = 0; i < 100 && m.host.get_current_turn() < turn; ++i) {
        m.client.do_turn(0);
        m.host.do_turn(0);
    }
    ASSERT_EQ(m.host.get_current_turn(), turn);
}

bool noted(const std::vector<std::pair<int, int>>& notes, int code, int param) {
    return std::find(notes.begin(), notes.end(), std::make_pair(code, param)) != notes.end();
}

int count_sent(const comm_test::Mailboxes& s, uint32_t from, uint8_t code, size_t size) {
    int n = 0;
    for (const auto& [who, bytes] : s.sent)
        if (who == from && bytes[0] == code && bytes.size() == size) ++n;
    return n;
}

TEST(CommHandlerLinks, LevelsFollowTheGameAndUnlinkStepByStep) {
    VOK_Comm_Handler fresh;
    EXPECT_EQ(fresh.get_current_link_level(), 1);
    Two_Machines m;
    VOK_Comm_Handler& h = m.host;
    EXPECT_EQ(h.get_link_level(), VOK_Comm_Handler::link_game_loading);
    run_to(m, 7);
    EXPECT_EQ(h.refresh_link_level(), VOK_Comm_Handler::link_game_running);
    h.toggle_pause();
    EXPECT_EQ(h.refresh_link_level(), VOK_Comm_Handler::link_game_paused);
    h.toggle_pause();
    h.refresh_link_level();
    // A running game does not unlink: the step changes neither state nor turn.
    h.unlink_to_level(5);
    EXPECT_EQ(h.get_link_level(), VOK_Comm_Handler::link_game_running);
    EXPECT_EQ(std::string(h.get_status_text()), "Unlink from level [ 14 ] Failed.\n Stopping ");
    // After the game's reset it goes down to the chosen network and keeps it.
    h.NewCmnd("x", 1, 1);
    h.reset_game_state();
    EXPECT_EQ(h.get_link_level(), VOK_Comm_Handler::link_game_loading);
    EXPECT_EQ(h.get_stored_link_level(), VOK_Comm_Handler::link_game_running);
    h.unlink_to_level(5);
    EXPECT_EQ(h.get_link_level(), VOK_Comm_Handler::link_service_available);
    EXPECT_EQ(h.is_host(), 0);
    EXPECT_EQ(h.get_current_turn(), 4);
    EXPECT_EQ(h.get_player_state(2), 0);
    EXPECT_EQ(take_commands(h), "");
    // Leaving the network entirely makes it a single-player handler again.
    h.unlink_to_level(2);
    EXPECT_EQ(h.get_link_level(), VOK_Comm_Handler::link_single_player);
    EXPECT_EQ(h.is_multiplayer(), 0);
    EXPECT_EQ(h.get_my_player_number(), 1);
    EXPECT_EQ(h.do_turn(0), -1);
    // Closed, the handler keeps nothing and queues nothing.
    h.close();
    EXPECT_EQ(h.NewCmnd("x", 1, 1), 0);
    EXPECT_EQ(h.next_command(nullptr), nullptr);
    EXPECT_EQ(h.do_turn(0), -1);
}

TEST(CommHandlerLinks, ErrorReporterPostsOnlyWhatTheUserMustSee) {
    VOK_Comm_Error_Reporter r(nullptr);
    std::vector<int> posted;
    r.posted = [&](int code, int param) {
        posted.push_back(code);
        EXPECT_EQ(param, 0);
    };
    const std::pair<int32_t, int> cases[] = {
        {comm_ok, 0},
        {comm_e_fail, 6070},
        {comm_e_nointerface, 6070},
        {comm_err_accessdenied, 6072},
        {comm_err_usercancel, 6072},
        {comm_err_uninitialized, 6072},
        {comm_err_cantaddplayer, 6069},
        {comm_err_nonewplayers, 6069},
        {comm_err_timeout, 6083},
        {comm_err_sessionlost, 6066},
        {comm_err_invalidplayer, 0},
        {comm_err_busy, 0},
    };
    for (const auto& [result, code] : cases) {
        posted.clear();
        r.report(result, "test");
        EXPECT_EQ(posted, code ? std::vector<int>{code} : std::vector<int>{}) << result;
    }
    EXPECT_EQ(r.get_last_result(), comm_err_busy);
}

TEST(CommHandlerLinks, PlayerAccessors) {
    Two_Machines m;
    Game_Services services;
    VOK_Comm_Handler& h = m.host;
    h.set_services(&services);
    h.set_own_names("Host", "Host Long");
    h.set_player_names(1, "table entry", "");
    h.set_player_names(2, "Guest", "Guest Long");
    EXPECT_STREQ(h.get_player_name(1), "Host"); // the own name, not the table's entry
    EXPECT_STREQ(h.get_player_name(2), "Guest");
    EXPECT_STREQ(h.get_player_name(3), " ");
    for (const int n : {0, 9, -1, 100}) {
        EXPECT_EQ(h.get_player_name(n), nullptr) << n;
        EXPECT_EQ(h.get_player_readiness(n), 0) << n;
        EXPECT_EQ(h.get_player_options(n), nullptr) << n;
        EXPECT_EQ(h.get_player_latency(n), 0u) << n;
        EXPECT_STREQ(h.player_status_line(n), (std::string("[") + std::to_string(n) + "]  - none").c_str());
    }
    // A name longer than a table entry holds is cut.
    h.set_player_names(3, std::string(300, 'n').c_str(), "");
    EXPECT_EQ(std::strlen(h.get_player_name(3)), 127u);
    h.set_player_state(3, 4);
    EXPECT_EQ(h.is_computer_slot(3), 1);
    EXPECT_STREQ(h.player_status_line(2), "[2] Guest - loading");
    run_to(m, 7);
    while (m.client.get_current_turn() < 7)
        m.client.do_turn(0);
    m.client.do_turn(0); // the client reports turn 7 too
    h.receive_all();
    EXPECT_STREQ(h.player_status_line(2), "[2] Guest - with us");
    EXPECT_STREQ(h.player_status_line(3), ("[3] " + std::string(127, 'n') + " - computer").c_str());
    // Readiness of every active human player.
    EXPECT_EQ(h.all_players_ready(), 0);
    h.set_player_readiness(1, 1);
    h.set_player_readiness(2, 1);
    EXPECT_EQ(h.all_players_ready(), 1);
    // The shared seed in a network game; a fresh one on every call otherwise.
    VOK_Comm_Handler seeded;
    uint32_t t = 5;
    seeded.clock = [&] { return t += 977; };
    const uint32_t a = seeded.get_random_seed(), b = seeded.get_random_seed();
    EXPECT_NE(a, b);
    const uint32_t ids[10] = {0, host_id, client_id};
    seeded.begin_network_game(&m.session, ids, 1, 1, 4242);
    comm_test::one_step_turns(seeded);
    EXPECT_EQ(seeded.get_random_seed(), 4242u);
    EXPECT_EQ(seeded.get_random_seed(), 4242u);
    // The transport no longer knows the client.
    EXPECT_EQ(h.find_lost_player(), -1);
    m.session.gone.push_back(client_id);
    EXPECT_EQ(h.find_lost_player(), 2);
}

TEST(CommHandlerStall, PingsAreAnsweredAndGiveTheLatency) {
    Two_Machines m;
    run_to(m, 7);
    // The host pings a player it has not pinged for more than 8 s, once.
    m.time += 8001;
    const int before = count_sent(m.session, host_id, '1', 8);
    m.host.do_turn(0);
    m.host.do_turn(0);
    EXPECT_EQ(count_sent(m.session, host_id, '1', 8), before + 1);
    EXPECT_EQ(m.host.get_last_ping(2), m.time);
    // The client answers with the time echoed; 150 ms later the host has its latency.
    m.client.do_turn(0);
    ASSERT_GE(count_sent(m.session, client_id, '2', 8), 1);
    m.time += 150;
    m.host.receive_all();
    EXPECT_EQ(m.host.get_player_latency(2), 150u);
    // A ping too short for its time is refused.
    const uint8_t short_ping[4] = {'1'};
    EXPECT_EQ(m.host.handle_message(short_ping, 4, client_id, 0), 0);
}

TEST(CommHandlerStall, TheHostKicksAPlayerSilentWhileTheGameStarts) {
    Two_Machines m;
    Game_Services services;
    m.host.set_services(&services);
    run_to(m, 5);
    // The client falls silent: the host waits, pings it after 40 s of silence, kicks it after 120 s.
    EXPECT_EQ(m.host.do_turn(0), 0);
    m.time += 40001;
    const int pings = count_sent(m.session, host_id, '1', 8);
    EXPECT_EQ(m.host.do_turn(0), 0);
    EXPECT_GT(count_sent(m.session, host_id, '1', 8), pings);
    EXPECT_EQ(m.host.get_player_state(2), 2);
    m.time += 80000;
    EXPECT_EQ(m.host.do_turn(0), 0);
    EXPECT_EQ(m.host.get_player_state(2), 0);
    EXPECT_EQ(m.host.is_dropped(2), 1);
    EXPECT_EQ(count_sent(m.session, host_id, 'K', 12 + 16), 1);
    EXPECT_TRUE(noted(m.notes[0], 6077, 2));
    EXPECT_EQ(services.opened, 0); // no vote while the game starts
    // Alone, the host goes on.
    EXPECT_EQ(m.host.do_turn(0), VOK_Comm_Handler::step_length);
    // The client learns it was kicked: dropped, and the game ends for it.
    Game_Services client_services;
    m.client.set_services(&client_services);
    m.client.receive_all();
    EXPECT_TRUE(noted(m.notes[1], 6076, 2));
    EXPECT_TRUE(noted(m.notes[1], 6068, 0));
    EXPECT_EQ(client_services.left, 1);
}

TEST(CommHandlerStall, AStalledGameOpensTheVoteWhichDecides) {
    for (const char* outcome : {"continue", "save", "neither"}) {
        Two_Machines m;
        Game_Services services;
        services.vote.handler = &m.host;
        m.host.set_services(&services);
        run_to(m, 9);
        EXPECT_EQ(m.host.do_turn(0), 0);
        // 40 s of silence note a stall; a resigned local player never votes.
        m.time += 40001;
        services.resigned = 1;
        m.host.do_turn(0);
        EXPECT_EQ(services.opened, 0) << outcome;
        services.resigned = 0;
        m.host.do_turn(0);
        ASSERT_EQ(services.opened, 1) << outcome;
        ASSERT_EQ(m.host.get_vote_dialog(), &services.vote);
        m.host.do_turn(0);
        EXPECT_EQ(services.opened, 1) << outcome; // one dialog at a time
        EXPECT_GE(services.vote.steps, 1);
        // The dialog recommends dropping the silent client: the host kicks it (its seat empties at
        // the kick's turn, no machine left to agree with), and with the gate open the dialog decides.
        services.vote.drop = {2};
        const int32_t turn = m.host.get_current_turn();
        EXPECT_EQ(m.host.do_turn(0), 0);
        EXPECT_EQ(m.host.get_loss_state(2), 2);
        EXPECT_EQ(m.host.get_drop_turn(2), static_cast<uint32_t>(turn) + VOK_Comm_Handler::turn_buffer);
        if (std::string(outcome) == "continue") {
            services.vote.can_continue = 1;
            EXPECT_EQ(m.host.do_turn(0), VOK_Comm_Handler::step_length);
            EXPECT_EQ(services.vote.closed, 1);
            EXPECT_EQ(m.host.get_vote_dialog(), nullptr);
            EXPECT_EQ(m.host.get_current_turn(), turn + 1);
        } else if (std::string(outcome) == "save") {
            services.vote.can_save = 1;
            const int32_t number = m.host.SaveGameChecksum + turn;
            EXPECT_EQ(m.host.do_turn(0), 0);
            EXPECT_EQ(services.saved, std::vector<std::string>{"Stalled"});
            EXPECT_EQ(m.host.SaveGameChecksum, number);
            EXPECT_EQ(m.host.get_game_status(1), 4);
            EXPECT_EQ(m.host.get_current_turn(), turn);
        } else {
            EXPECT_EQ(m.host.do_turn(0), 0);
            EXPECT_EQ(m.host.get_current_turn(), turn);
            EXPECT_TRUE(services.saved.empty());
            // A quit announced while the dialog is open shows in it.
            const uint8_t quit[4] = {20};
            m.host.set_player_state(2, 2);
            m.host.EvaluatePlayerMessage(2, 11, 'Q', 1, quit, 4);
            EXPECT_EQ(services.vote.status[2], 4);
        }
    }
}

// A vote message as the dialog sends it: round at 4, status at 8, the open flag at 12.
std::vector<uint8_t> vote_message(int32_t round, uint32_t status, uint8_t open) {
    std::vector<uint8_t> v(16, 0);
    v[0] = '8';
    for (int i = 0; i < 4; ++i) {
        v[size_t(4 + i)] = static_cast<uint8_t>(uint32_t(round) >> (8 * i));
        v[size_t(8 + i)] = static_cast<uint8_t>(status >> (8 * i));
    }
    v[12] = open;
    return v;
}

TEST(CommHandlerVote, VoteMessagesOpenTheDialogOrWaitForIt) {
    struct Save_Vote_Services : Game_Services {
        VOK_Vote_Dialog* open_save_vote_dialog(const std::string&, int) override {
            ++opened;
            return &vote;
        }
    };
    Two_Machines m;
    Save_Vote_Services services;
    services.vote.handler = &m.host;
    m.host.set_services(&services);
    auto vote = [&](int32_t round, uint32_t status, uint8_t open, int length = 16) {
        const std::vector<uint8_t> v = vote_message(round, status, open);
        return m.host.EvaluatePlayerMessage(2, 20, '8', 1, v.data(), length);
    };
    // While the game starts a vote is neither opened nor kept.
    run_to(m, 6);
    EXPECT_EQ(vote(0, 2, 1), 1);
    EXPECT_EQ(services.opened, 0);
    run_to(m, 9);
    // Refused: cut short, or a status the dialog has no meaning for.
    EXPECT_EQ(vote(0, 2, 0, 15), 0);
    EXPECT_EQ(vote(0, 6, 1), 0);
    EXPECT_EQ(services.opened, 0);
    // Without a dialog a plain vote is kept for the next one, an earlier round's is not.
    m.host.next_vote_round();
    EXPECT_EQ(vote(0, 0, 0), 1);
    EXPECT_EQ(vote(1, 2, 0), 1);
    m.host.start_save_vote("Saved", 7, 1);
    ASSERT_EQ(services.opened, 1);
    EXPECT_EQ(services.vote.status[1], 3);
    EXPECT_EQ(services.vote.status[2], 2);
    // With the dialog open each vote shows in it at once.
    EXPECT_EQ(vote(1, 5, 0), 1);
    EXPECT_EQ(services.vote.status[2], 5);
    services.vote.close();
    // A vote that asks for the dialog opens it and shows its sender's status.
    EXPECT_EQ(vote(1, 3, 1), 1);
    EXPECT_EQ(services.opened, 2);
    EXPECT_EQ(m.host.get_vote_dialog(), &services.vote);
    EXPECT_EQ(services.vote.status[2], 3);
}

TEST(CommHandlerStall, KillAnyMissingPlayersDropsOnlyTheLost) {
    Two_Machines m;
    run_to(m, 7);
    m.host.KillAnyMissingPlayers();
    EXPECT_EQ(m.host.get_player_state(2), 2);
    EXPECT_EQ(count_sent(m.session, host_id, 'K', 28), 0);
    // A lost player that announced its quit is told about but left to its quit turn.
    m.client.announce_quit();
    m.host.receive_all();
    m.session.gone.push_back(client_id);
    m.host.KillAnyMissingPlayers();
    EXPECT_EQ(count_sent(m.session, host_id, 'K', 28), 1);
    EXPECT_EQ(m.host.get_player_state(2), 2);
    EXPECT_FALSE(noted(m.notes[0], 6077, 2));
    // A computer player is never kicked.
    m.host.set_player_state(3, 4);
    EXPECT_EQ(m.host.Kick(3), 0);
    EXPECT_EQ(m.host.Kick(0), 0);
    EXPECT_EQ(m.host.Kick(9), 0);
}

TEST(CommHandlerStall, TurnDoneReportsCarryTheFigures) {
    Two_Machines m;
    run_to(m, 7);
    // The client's reports from turn 7 on carry its latency figure; the host stores them.
    m.client.get_speed_control()->add_latency_sample(1, 300);
    m.time += 200;
    for (int i = 0; i < 4; ++i) {
        m.client.do_turn(0);
        m.host.do_turn(0);
    }
    EXPECT_GE(m.host.get_speed_control()->get_latency_figure(2), 300u);
    // A reported figure is no latency sample: the figures do not climb on each other (the latest
    // latency stays at its starting 30 ms).
    EXPECT_EQ(m.host.get_speed_control()->get_latency(2), 30u);
    // Every step hands its turn to the checksum exchange.
    EXPECT_GE(m.client.get_sync_check()->get_last_checked_turn() + 1,
              static_cast<uint32_t>(m.client.get_current_turn()));
}

class DiscardPartialFile : public Fresh_Settings_Test {};

TEST_F(DiscardPartialFile, RemovesOnlyWhatAReceiveLeftBesideABareNameInATransferFolder) {
    VOK_Registry registry("Software\\Tarnholt Test\\Transfer");
    const std::filesystem::path folder = config_home() / "incoming";
    std::filesystem::create_directories(folder);
    const std::filesystem::path outside = config_home() / "keep.txt";
    std::ofstream(outside) << "x";
    // An interrupted receive leaves the replace-file helper's temporary file beside its target.
    std::ofstream(folder / "part.scx.new-Ab12cd") << "x";
    std::ofstream(folder / "part.scx") << "the player's own";
    VOK_Comm_Handler h;
    h.set_registry(&registry);
    const std::string dir = folder.string() + "/";
    h.set_transfer_folders({dir});
    struct Case {
        std::string value;
        int deleted;
    } cases[] = {
        {dir + "../keep.txt", 0}, {outside.string(), 0}, {dir, 0}, {"*", 0}, {dir + "part.scx", 1},
    };
    for (const Case& c : cases) {
        registry.write_string(0, "ReceivingFile", c.value.c_str(), static_cast<int>(c.value.size()) + 1);
        EXPECT_EQ(h.discard_partial_file(), c.deleted) << c.value;
        EXPECT_STREQ(registry.read_string(0, "ReceivingFile"), "*") << c.value;
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(folder / "part.scx.new-Ab12cd"));
    EXPECT_TRUE(std::filesystem::exists(folder / "part.scx"));
    // The reset after a game runs it too.
    std::ofstream(folder / "again.scx.new-Zz9999") << "x";
    const std::string again = dir + "again.scx";
    registry.write_string(0, "ReceivingFile", again.c_str(), static_cast<int>(again.size()) + 1);
    h.reset_game_state();
    EXPECT_FALSE(std::filesystem::exists(folder / "again.scx.new-Zz9999"));
}

} // namespace
