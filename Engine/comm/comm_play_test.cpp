#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_test_support.h"
#include "Engine/comm/comm_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace comm_play_test_tests {

struct Services : VOK_Comm_Services {
    std::vector<std::string> lines;  // "player:name:text"
    std::vector<std::string> taunts; // "receiver<from:taunt"
    Check_Values values;
    void add_chat_line(const char* name, const char* text, int player) override {
        lines.push_back(std::to_string(player) + ":" + name + ":" + text);
    }
    void record_taunt(int receiver, int from, int taunt) override {
        taunts.push_back(std::to_string(receiver) + "<" + std::to_string(from) + ":" + std::to_string(taunt));
    }
    Check_Values check_values() const override { return values; }
};

// N machines of one game (seat 1 hosts, ids 100 + seat) on one clock that each step advances.
struct Game {
    comm_test::Mailboxes mail;
    uint32_t time = 1000;
    std::vector<std::unique_ptr<VOK_Comm_Handler>> h;
    std::vector<Services> services;
    std::vector<std::vector<std::pair<int, int>>> notes;
    std::vector<int> steps;          // world steps each machine was granted
    std::vector<std::string> speeds; // "turn:count:length" per applied change, per machine
    std::vector<std::map<int, int32_t>> turn_of_note =
        std::vector<std::map<int, int32_t>>(9); // last, per code

    explicit Game(int count)
        : services(size_t(count)), notes(size_t(count)), steps(size_t(count)), speeds(size_t(count)) {
        uint32_t ids[10] = {};
        for (int i = 1; i <= count; ++i) {
            ids[i] = id(i);
            mail.boxes[ids[i]];
        }
        for (int i = 0; i < count; ++i) {
            h.push_back(std::make_unique<VOK_Comm_Handler>());
            VOK_Comm_Handler& m = *h.back();
            m.clock = [this] { return time; };
            m.notified = [this, i](int code, int param) {
                notes[size_t(i)].emplace_back(code, param);
                turn_of_note[size_t(i)][code] = h[size_t(i)]->get_current_turn();
            };
            m.speed_applied = [this, i](uint32_t turn, int n, int32_t g) {
                speeds[size_t(i)] +=
                    std::to_string(turn) + ":" + std::to_string(n) + ":" + std::to_string(g) + " ";
            };
            m.set_services(&services[size_t(i)]);
            m.begin_network_game(&mail, ids, i + 1, 1);
        }
    }
    static uint32_t id(int seat) { return 100 + static_cast<uint32_t>(seat); }
    VOK_Comm_Handler& seat(int n) { return *h[size_t(n - 1)]; }
    std::vector<bool> stopped = std::vector<bool>(9, false);
    // With drain set, each granted step takes its due commands: "turn:player:first byte " per machine.
    bool drain = false;
    std::vector<std::string> executed = std::vector<std::string>(9);
    // Messages from one machine to another that the network loses, as long as the pair is listed.
    std::vector<std::pair<int, int>> cut;
    void drop_cut() {
        for (const auto& pair : cut) {
            const auto sender = id(pair.first);
            auto& box = mail.boxes[id(pair.second)];
            box.erase(
                std::remove_if(box.begin(), box.end(), [&](const auto& m) { return m.first == sender; }),
                box.end());
        }
    }
    void step(uint32_t ms = 10) {
        time += ms;
        for (size_t i = 0; i < h.size(); ++i) {
            drop_cut();
            if (stopped[i] || h[i]->do_turn(0) == 0) continue;
            ++steps[i];
            int length = 0, player = 0;
            while (drain)
                if (const uint8_t* c = h[i]->next_command(&length, &player))
                    executed[i] += std::to_string(h[i]->get_current_turn()) + ":" + std::to_string(player) +
                                   ":" + static_cast<char>(*c) + " ";
                else
                    break;
        }
        drop_cut();
    }
    // The machine stops for good: the session forgets it and tells the others.
    void lose(int n, int new_host = 0) {
        stopped[size_t(n - 1)] = true;
        mail.gone.push_back(id(n));
        mail.boxes.erase(id(n));
        for (int k = 1; k <= static_cast<int>(h.size()); ++k) {
            if (k == n) continue;
            mail.system(id(k), comm_sys_destroyplayerorgroup, id(n));
            if (new_host) mail.system(id(k), comm_sys_host, id(new_host));
        }
    }
    // Steps until seat 1 reaches the turn (false after too many).
    bool run_to(int32_t turn, int limit = 100000) {
        for (int i = 0; i < limit; ++i) {
            if (seat(1).get_current_turn() >= turn) return true;
            step();
        }
        return false;
    }
    bool noted(int seat_number, int code, int param) const {
        const auto& n = notes[size_t(seat_number - 1)];
        return std::find(n.begin(), n.end(), std::make_pair(code, param)) != n.end();
    }
};

using comm_test::sequenced;

// ---------------------------------------------------------------- pause

TEST(CommPause, TheHostDecidesEveryMachinesPause) {
    Game g(3);
    ASSERT_TRUE(g.run_to(8));
    // A client only asks: its own state waits for the host's answer.
    g.seat(2).toggle_pause();
    EXPECT_FALSE(g.seat(2).is_paused());
    g.step();
    for (int n = 1; n <= 3; ++n) {
        g.step();
        EXPECT_TRUE(g.seat(n).is_paused()) << n;
        EXPECT_TRUE(g.noted(n, 6050, 2)) << n; // the player who asked
    }
    // No machine leaves its turn while paused.
    const int32_t turn = g.seat(1).get_current_turn();
    for (int i = 0; i < 300; ++i)
        g.step();
    for (int n = 1; n <= 3; ++n)
        EXPECT_LE(g.seat(n).get_current_turn(), turn + 1) << n;
    // The host resumes for everybody.
    g.seat(1).toggle_pause();
    EXPECT_FALSE(g.seat(1).is_paused());
    g.step();
    g.step();
    for (int n = 2; n <= 3; ++n) {
        EXPECT_FALSE(g.seat(n).is_paused()) << n;
        EXPECT_TRUE(g.noted(n, 6051, 1)) << n;
    }
    ASSERT_TRUE(g.run_to(turn + 3, 20000));
}

TEST(CommPause, OnlyTheHostsPauseCountsAndAloneThePauseFlipsAtOnce) {
    Game g(2);
    ASSERT_TRUE(g.run_to(8));
    // A 'P' from a client is refused; the host's own request codes do nothing on a client.
    VOK_Comm_Handler& host = g.seat(1);
    const auto forged = sequenced('P', 10, 2000 * 2 + 500, {2, 0, 0, 0});
    EXPECT_EQ(host.EvaluatePlayerMessage(2, 10, 'P', 1, forged.data() + 12, 4), 0);
    EXPECT_FALSE(host.is_paused());
    EXPECT_EQ(g.seat(2).EvaluatePlayerMessage(1, 10, 'W', 1, nullptr, 0), 1);
    EXPECT_FALSE(g.seat(2).is_paused());
    // Single player.
    VOK_Comm_Handler alone;
    std::vector<int> codes;
    alone.notified = [&codes](int code, int) { codes.push_back(code); };
    alone.toggle_pause();
    EXPECT_TRUE(alone.is_paused());
    alone.toggle_pause();
    EXPECT_FALSE(alone.is_paused());
    EXPECT_EQ(codes, (std::vector<int>{6050, 6051}));
}

// ---------------------------------------------------------------- chat

std::vector<uint8_t> chat(int from, const std::string& flags, const std::string& text, int setup = 0) {
    std::vector<uint8_t> p(text.size() + 22, 0);
    p[0] = static_cast<uint8_t>(from);
    for (size_t i = 0; i < 8 && i < flags.size(); ++i)
        p[2 + i] = static_cast<uint8_t>(flags[i]);
    p[12] = static_cast<uint8_t>(text.size());
    p[13] = static_cast<uint8_t>(text.size() >> 8);
    p[16] = static_cast<uint8_t>(setup);
    std::memcpy(p.data() + 17, text.data(), text.size());
    return p;
}

TEST(CommChat, ALineReachesItsRecipientsAndTauntsTheirComputerPlayers) {
    Game g(3);
    ASSERT_TRUE(g.run_to(8));
    for (int n = 1; n <= 3; ++n)
        g.seat(n).set_player_state(4, 4); // seat 4 holds a computer player on every machine
    g.seat(2).set_own_names("Bea", "Bea");
    g.seat(1).set_player_names(2, "Bea", "Bea");
    g.seat(3).set_player_names(2, "Bea", "Bea");
    const char to_host_and_computer[10] = {'N', 'Y', 'N', 'N', 'Y', 'N', 'N', 'N', 'N', 'N'};
    EXPECT_EQ(g.seat(2).TXChat(2, to_host_and_computer, "12"), 0);
    g.step();
    EXPECT_EQ(g.services[0].lines, (std::vector<std::string>{"2:Bea:12"}));
    EXPECT_TRUE(g.services[1].lines.empty());
    EXPECT_TRUE(g.services[2].lines.empty()); // not a recipient
    // Every machine, the sender's too, marks the taunt for each recipient's player (its rule system
    // serves the computer players).
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(g.services[size_t(n)].taunts, (std::vector<std::string>{"1<2:12", "4<2:12"})) << n;
    // A long line arrives as its first 255 characters.
    g.seat(3).send_chat_to_all(std::string(300, 'x').c_str());
    g.step();
    ASSERT_EQ(g.services[0].lines.size(), 2u);
    EXPECT_EQ(g.services[0].lines[1], "3: :" + std::string(255, 'x'));
}

TEST(CommChat, LinesThatSpeakForAnotherSeatOrOverrunAreRefused) {
    Game g(2);
    ASSERT_TRUE(g.run_to(8));
    g.seat(1).set_player_state(3, 4);
    g.seat(2).set_player_state(3, 4);
    struct Case {
        const char* what;
        int receiver, sender;
        std::vector<uint8_t> payload;
        int taken;
    } cases[] = {
        {"own seat", 1, 2, chat(2, "YYY", "hi"), 1},
        {"another human's seat", 1, 2, chat(1, "YYY", "hi"), 0},
        {"a computer seat from a client", 1, 2, chat(3, "YYY", "hi"), 0},
        {"a computer seat from the host", 2, 1, chat(3, "YYY", "hi"), 1},
        {"a seat past the players", 2, 1, chat(200, "YYY", "hi"), 0},
        {"a line of the setup screen", 1, 2, chat(2, "YYY", "hi", 1), 0},
        {"shorter than its header", 1, 2, std::vector<uint8_t>(21, 2), 0},
    };
    for (Case c : cases)
        EXPECT_EQ(g.seat(c.receiver)
                      .EvaluatePlayerMessage(c.sender, 10, 'C', 1, c.payload.data(),
                                             static_cast<int>(c.payload.size())),
                  c.taken)
            << c.what;
    // A length past the message, over 255, or a text without its ending zero.
    std::vector<uint8_t> p = chat(2, "YY", "hello");
    p[12] = 6;
    EXPECT_EQ(g.seat(1).EvaluatePlayerMessage(2, 10, 'C', 1, p.data(), int(p.size())), 0);
    p = chat(2, "YY", std::string(256, 'a'));
    EXPECT_EQ(g.seat(1).EvaluatePlayerMessage(2, 10, 'C', 1, p.data(), int(p.size())), 0);
    p = chat(2, "YY", "hello");
    p[17 + 5] = 'x';
    EXPECT_EQ(g.seat(1).EvaluatePlayerMessage(2, 10, 'C', 1, p.data(), int(p.size())), 0);
}

TEST(CommChat, TauntNumbersSaturateAndAloneALineIsOnlyShown) {
    struct Case {
        const char* text;
        int taunt;
    } cases[] = {{"12", 12}, {" 7 go", 7}, {"abc", 0}, {"-3", 0}, {"99999999999999", 2147483647}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VOK_Comm_Handler::taunt_number(c.text), c.taunt) << c.text;
    struct Viewer : Services {
        int viewing_player() const override { return 1; }
    } services;
    VOK_Comm_Handler alone;
    alone.set_services(&services);
    const char to_one[10] = {'N', 'Y'};
    const char to_two[10] = {'N', 'N', 'Y'};
    EXPECT_EQ(alone.TXChat(1, to_two, "unseen"), 0);
    EXPECT_EQ(alone.TXChat(1, to_one, "seen"), 0);
    EXPECT_EQ(alone.TXChat(9, to_one, "no such seat"), comm_e_fail);
    EXPECT_EQ(services.lines, (std::vector<std::string>{"1: :seen"}));
}

// ---------------------------------------------------------------- speed

TEST(CommSpeed, ATurnIsElevenPacedStepsAndTheHostShortensItOnEveryMachineAlike) {
    Game g(2);
    ASSERT_TRUE(g.run_to(7));
    // Turn 7 on: the turn's first step and ten more, the last 810 ms into the turn.
    const int before = g.steps[0];
    ASSERT_TRUE(g.run_to(8));
    const uint32_t turn_began = g.time;
    int released = 0;
    uint32_t last_release = 0;
    while (g.seat(1).get_current_turn() == 8) {
        const int was = g.steps[0];
        g.step();
        if (g.steps[0] != was && g.seat(1).get_current_turn() == 8) {
            ++released;
            last_release = g.time;
        }
    }
    EXPECT_EQ(released, 10);
    EXPECT_GE(last_release - turn_began, 810u);
    EXPECT_LT(last_release - turn_began, 830u);
    EXPECT_GT(g.steps[0] - before, 11);
    // With every figure low the host goes to 30 ms steps in turns shrinking by at most 250 ms:
    // 900 -> 630 (21 steps) -> 360 (12) -> 270 (9).
    ASSERT_TRUE(g.run_to(80));
    EXPECT_EQ(g.seat(1).get_speed_control()->get_step_length(), 30);
    EXPECT_EQ(g.seat(1).get_speed_control()->get_step_count(), 9);
    const std::string& host = g.speeds[0];
    ASSERT_FALSE(host.empty());
    EXPECT_NE(host.find(":21:30 "), std::string::npos) << host;
    EXPECT_NE(host.find(":12:30 "), std::string::npos) << host;
    EXPECT_NE(host.find(":9:30 "), std::string::npos) << host;
    // The first change is judged when the turn two ahead is 20 and applies at the turn it names.
    // (judged at the advances from turns 18 to 22, pending for turn 24, whose steps end at 25's start).
    EXPECT_EQ(host.substr(0, host.find(':')), "25") << host;
    g.run_to(82);
    EXPECT_FALSE(g.speeds[1].empty());
    EXPECT_EQ(g.speeds[1], host.substr(0, g.speeds[1].size()));
}

TEST(CommSpeed, FiguresAreBoundedAndOnlyValidChangesForTurnsAheadAreTaken) {
    Game g(2);
    VOK_Speed_Control& s = *g.seat(2).get_speed_control();
    // Latency samples: raised to 30 only after turn 6, at most 6000.
    g.seat(2).set_current_turn(5);
    s.add_latency_sample(1, 12);
    EXPECT_EQ(s.get_latency(1), 12u);
    g.seat(2).set_current_turn(9);
    s.add_latency_sample(1, 12);
    EXPECT_EQ(s.get_latency(1), 30u);
    s.add_latency_sample(1, 9000);
    EXPECT_EQ(s.get_latency(1), 6000u);
    EXPECT_EQ(s.max_latency_figure(), 255);
    s.add_latency_sample(0, 100);
    s.add_latency_sample(10, 100);
    EXPECT_EQ(s.get_latency(0), 0u);
    EXPECT_EQ(s.get_player_speed(5), -1); // no player there
    s.add_latency_sample(1, 1);
    s.add_latency_sample(2, 1);
    EXPECT_EQ(s.max_latency_figure(), 3); // latest latencies of 30: (30 + 5) / 10

    struct Case {
        int count, length;
        int valid;
    } cases[] = {{9, 30, 1},   {66, 30, 1}, {67, 30, 0}, {8, 30, 0},  {4, 150, 1},  {13, 150, 1},
                 {14, 150, 0}, {10, 90, 1}, {10, 95, 0}, {10, 20, 0}, {10, 160, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VOK_Speed_Control::speed_is_valid(c.count, c.length), c.valid)
            << c.count << " " << c.length;

    // The turn travels in 16 bits: the nearest turn with those bits, never one behind.
    struct Turn_Case {
        int32_t current;
        uint32_t sent;
        uint32_t pending; // 0: refused
    } turns[] = {{40, 42, 42},      {40, 39, 0},         {65535, 1, 65537},
                 {65537, 65535, 0}, {131070, 0, 131072}, {200000, (200002 & 0xFFFF), 200002}};
    for (const Turn_Case& t : turns) {
        VOK_Speed_Control fresh(&g.seat(2));
        g.seat(2).set_current_turn(t.current);
        EXPECT_EQ(fresh.receive_speed(10, 90, t.sent), t.pending ? 1 : 0) << t.current << " " << t.sent;
        EXPECT_EQ(fresh.get_pending_turn(), t.pending) << t.current << " " << t.sent;
    }
    // At the wrap of the 16 bits and far past it: the nearest turn ahead, never an old turn taken for
    // a turn 65,536 later, nor one further ahead than the host's change can be.
    struct Widen_Case {
        uint32_t current, sent, full; // full 0: refused
    } widen[] = {
        {65533, 65535, 65535}, {65534, 0, 65536},
        {65535, 1, 65537},     {65535, 65535, 65535},
        {65536, 65535, 0},     {65600, 65500 & 0xFFFF, 0},
        {65536, 64, 65600},    {65536, 65, 0},
        {40, 40000, 0},        {131071, 2, 131074},
        {131074, 65535, 0},    {0, 0, 0},
        {4294967294u, 0, 0},   {4294967290u, 65534, 4294967294u},
    };
    for (const Widen_Case& w : widen)
        EXPECT_EQ(VOK_Speed_Control::widen_turn(w.current, w.sent), w.full) << w.current << " " << w.sent;
    // Through the handler past turn 65,535: the 'S' of turn 65,542 is pending for that turn; an
    // old turn is dropped and leaves nothing pending.
    {
        Game past(2);
        past.seat(2).set_current_turn(65540);
        const uint8_t old_change[6] = {9, 0, 30, 0, 0xFF, 0xFF};      // turn 65,535
        const uint8_t new_change[6] = {9, 0, 30, 0, 65542 & 0xFF, 0}; // turn 65,542 & 0xFFFF = 6
        EXPECT_EQ(past.seat(2).EvaluatePlayerMessage(1, 65542, 'S', 1, old_change, 6), 0);
        EXPECT_EQ(past.seat(2).get_speed_control()->get_pending_turn(), 0u);
        EXPECT_EQ(past.seat(2).EvaluatePlayerMessage(1, 65542, 'S', 1, new_change, 6), 1);
        EXPECT_EQ(past.seat(2).get_speed_control()->get_pending_turn(), 65542u);
    }
    // A second change while one is pending is dropped.
    VOK_Speed_Control fresh(&g.seat(2));
    g.seat(2).set_current_turn(40);
    EXPECT_EQ(fresh.receive_speed(9, 30, 45), 1);
    EXPECT_EQ(fresh.receive_speed(4, 150, 46), 0);
    EXPECT_EQ(fresh.get_pending_turn(), 45u);
}

TEST(CommSpeed, TheHostsDecisionFollowsTheFiguresWithinItsLimits) {
    struct Case {
        const char* what;
        int count;
        int32_t length;
        uint8_t frame, latency; // the other player's figures (latency in 10 ms)
        int changed;
        int count_after;
        int32_t length_after;
    } cases[] = {
        // g = 150; four steps would be 600 ms, but a turn shrinks by at most 250: 650 / 150 = 4.
        {"slow frames", 10, 90, 200, 3, 1, 4, 150},
        {"frames near the step keep it", 10, 90, 94, 3, 1, 7, 90},
        {"growth is held to 750 ms", 10, 30, 30, 180, 1, 35, 30},
        {"nothing to change", 9, 30, 30, 3, 0, 9, 30},
    };
    for (const Case& c : cases) {
        Game g(2);
        VOK_Speed_Control& s = *g.seat(1).get_speed_control();
        g.seat(1).set_current_turn(30);
        // The current speed through an applied change.
        s.receive_speed(c.count, c.length, 30);
        s.begin_turn();
        s.set_player_figures(2, c.frame, c.latency);
        int32_t length = 0;
        int count = 0, r = 0;
        for (int i = 0; i < 5; ++i)
            r = s.adjust_speed(&length, &count, 0);
        EXPECT_EQ(r, c.changed) << c.what;
        if (r) {
            EXPECT_EQ(count, c.count_after) << c.what;
            EXPECT_EQ(length, c.length_after) << c.what;
        }
    }
}

// ---------------------------------------------------------------- checksums

VOK_Sync_Entry set_of(int player, uint32_t turn, uint32_t random) {
    VOK_Sync_Entry e;
    e.player = static_cast<uint32_t>(player);
    e.turn = turn;
    e.world_time = turn * 900;
    e.world_time_2 = turn * 900 + 5;
    e.random_value = random;
    return e;
}

TEST(CommSync, ChecksHappenOnFixedTurnsAndAMismatchNamesItsTurn) {
    Game g(2);
    VOK_Sync_Check check(&g.seat(1));
    EXPECT_EQ(check.check_turn(9), 0);
    EXPECT_EQ(check.check_turn(30), 1); // the first check, late
    EXPECT_EQ(check.check_turn(31), 0);
    EXPECT_EQ(check.check_turn(50), 1);
    EXPECT_EQ(check.get_next_check_turn(), 90u);
    EXPECT_EQ(check.check_turn(500), 1); // far behind: the next planned turn after it
    EXPECT_EQ(check.get_next_check_turn(), 530u);

    struct Case {
        const char* what;
        VOK_Sync_Entry other;
        int in_sync;
    } cases[] = {
        {"equal", set_of(2, 50, 7), 1},
        {"another random value", set_of(2, 50, 8), 0},
        {"another world time for the turn",
         [] {
             auto e = set_of(2, 50, 7);
             e.world_time += 90;
             return e;
         }(),
         0},
        {"another total at the same world time",
         [] {
             auto e = set_of(2, 50, 7);
             e.total_2 = 1;
             return e;
         }(),
         0},
        {"another turn and world time", set_of(2, 90, 1), 1},
    };
    for (const Case& c : cases) {
        VOK_Sync_Check s(&g.seat(1));
        g.notes[0].clear();
        EXPECT_EQ(s.record(set_of(1, 50, 7)), 1);
        EXPECT_EQ(s.record(c.other), c.in_sync) << c.what;
        EXPECT_EQ(g.noted(1, 6074, 50), !c.in_sync) << c.what;
        if (!c.in_sync) {
            EXPECT_EQ(s.get_out_of_sync_turn(), 50u) << c.what;
        }
    }
}

TEST(CommSync, TheOddPlayerIsNamedByMajority) {
    Game g(4);
    VOK_Sync_Check four(&g.seat(1));
    for (int p = 1; p <= 4; ++p)
        four.record(set_of(p, 50, p == 3 ? 99 : 7));
    for (int p = 1; p <= 4; ++p)
        EXPECT_EQ(four.is_player_out_of_sync(p, 50), p == 3 ? 1 : 0) << p;
    // Too few sets to judge.
    VOK_Sync_Check few(&g.seat(1));
    few.record(set_of(1, 50, 7));
    few.record(set_of(3, 50, 99));
    EXPECT_EQ(few.is_player_out_of_sync(3, 50), 0);
    // Two players who differ are both odd.
    Game two(2);
    VOK_Sync_Check pair(&two.seat(1));
    pair.record(set_of(1, 50, 7));
    pair.record(set_of(2, 50, 8));
    EXPECT_EQ(pair.is_player_out_of_sync(1, 50), 1);
    EXPECT_EQ(pair.is_player_out_of_sync(2, 50), 1);
}

TEST(CommSync, MachinesExchangeTheirSetsAndSeeADifference) {
    Game g(3);
    for (auto& s : g.services)
        s.values.totals[0] = 500;
    ASSERT_TRUE(g.run_to(12));
    g.step();
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(g.noted(n, 6074, 10)) << n;
    // Seat 3's world goes its own way before the check of turn 50.
    g.services[2].values.totals[0] = 501;
    ASSERT_TRUE(g.run_to(52, 400000));
    g.step();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(g.noted(n, 6074, 50)) << n;
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(g.seat(n).is_player_out_of_sync(p, 50), p == 3 ? 1 : 0) << n << " " << p;
    }
}

// ---------------------------------------------------------------- lost players and a new host

TEST(CommHost, WhenTheHostIsLostTheNextTakesOverAndTheGameGoesOn) {
    Game g(3);
    ASSERT_TRUE(g.run_to(12));
    g.lose(1, 2);
    // The seat empties, and the host changes, at the turn the two agree on.
    for (int i = 0; i < 2000; ++i)
        g.step();
    EXPECT_TRUE(g.seat(2).is_host());
    EXPECT_TRUE(g.noted(2, 6075, 2));
    EXPECT_FALSE(g.seat(3).is_host());
    EXPECT_EQ(g.seat(3).get_host_number(), 2);
    EXPECT_EQ(std::count(g.notes[2].begin(), g.notes[2].end(), std::make_pair(6075, 3)), 0);
    for (int n = 2; n <= 3; ++n) {
        EXPECT_TRUE(g.noted(n, 6077, 1)) << n;
        EXPECT_EQ(g.seat(n).get_player_state(1), 0) << n;
    }
    // The two go on without the lost seat, the new host steering: its pause reaches the other.
    const int32_t turn = g.seat(2).get_current_turn();
    for (int i = 0; i < 2000; ++i)
        g.step();
    EXPECT_GT(g.seat(3).get_current_turn(), turn + 2);
    g.seat(2).toggle_pause();
    g.step();
    g.step();
    EXPECT_TRUE(g.seat(3).is_paused());
}

TEST(CommLoss, TheSurvivorsExecuteTheLostHostsLastMessagesAlikeAndEmptyItsSeatOnOneTurn) {
    Game g(3);
    g.drain = true;
    ASSERT_TRUE(g.run_to(12));
    // From here seat 3 hears nothing more from the host: its commands and turn reports reach seat 2
    // alone, which may so step a turn further. Then the host is lost.
    g.cut.emplace_back(1, 3);
    ASSERT_EQ(g.seat(1).NewCmnd("h", 1, 1), 1);
    const int32_t sent_for = g.seat(1).get_current_turn() + 2;
    for (int i = 0; i < 300; ++i)
        g.step();
    ASSERT_GT(g.seat(2).get_executed_serial(1), g.seat(3).get_executed_serial(1));
    g.lose(1, 2);
    g.cut.clear();
    for (int i = 0; i < 3000; ++i)
        g.step();
    // Seat 2 relayed what seat 3 missed: both executed the host's command, on its turn.
    EXPECT_EQ(g.seat(2).get_executed_serial(1), g.seat(3).get_executed_serial(1));
    const std::string mine = std::to_string(sent_for) + ":1:h ";
    for (int n = 2; n <= 3; ++n) {
        EXPECT_NE(g.executed[size_t(n - 1)].find(mine), std::string::npos)
            << n << " " << g.executed[size_t(n - 1)];
        EXPECT_TRUE(g.noted(n, 6077, 1)) << n;
        EXPECT_EQ(g.seat(n).get_player_state(1), 0) << n;
        EXPECT_EQ(g.seat(n).get_host_number(), 2) << n;
        EXPECT_EQ(g.seat(n).get_loss_state(1), 0) << n;
    }
    // The seat emptied on the same turn everywhere; only the new host says it took over.
    EXPECT_EQ(g.turn_of_note[1][6077], g.turn_of_note[2][6077]);
    EXPECT_TRUE(g.noted(2, 6075, 2));
    EXPECT_FALSE(g.noted(3, 6075, 2) || g.noted(3, 6075, 3));
    EXPECT_TRUE(g.seat(2).is_host());
    // The two go on, and the new host steers: its pause reaches the other.
    const int32_t turn = g.seat(3).get_current_turn();
    for (int i = 0; i < 2000; ++i)
        g.step();
    EXPECT_GT(g.seat(3).get_current_turn(), turn + 2);
    const int32_t upto = std::min(g.seat(2).get_current_turn(), g.seat(3).get_current_turn());
    EXPECT_EQ(comm_test::before_turn(g.executed[1], upto), comm_test::before_turn(g.executed[2], upto));
    g.seat(2).toggle_pause();
    g.step();
    g.step();
    EXPECT_TRUE(g.seat(3).is_paused());
}

TEST(CommKick, AKickedSeatEmptiesAtTheKicksTurnOnEveryMachineWithTheSameCommands) {
    Game g(3);
    g.drain = true;
    ASSERT_TRUE(g.run_to(12));
    ASSERT_EQ(g.seat(3).NewCmnd("a", 1, 1), 1);
    for (int i = 0; i < 300; ++i)
        g.step();
    // From here what seat 3 sends reaches the host alone: its next command and turn reports.
    g.cut.emplace_back(3, 2);
    ASSERT_EQ(g.seat(3).NewCmnd("b", 1, 1), 1);
    for (int i = 0; i < 3; ++i)
        g.step();
    ASSERT_GT(g.seat(1).get_executed_serial(3), g.seat(2).get_executed_serial(3));
    // A kick stamped far beyond any turn the host can be at is refused.
    const uint8_t far_kick[16] = {3, 0, 0, 0, 103};
    const uint32_t far = static_cast<uint32_t>(g.seat(2).get_current_turn()) + 1000;
    EXPECT_EQ(g.seat(2).EvaluatePlayerMessage(1, far, 'K', 1, far_kick, sizeof far_kick), 0);
    EXPECT_EQ(g.seat(2).get_loss_state(3), 0);
    const int32_t kicked_at = g.seat(1).get_current_turn() + 2;
    ASSERT_EQ(g.seat(1).Kick(3), 1);
    // Nothing empties on sending or on arrival: the seat is still there a step later.
    g.step();
    EXPECT_EQ(g.seat(1).get_player_state(3), 2);
    EXPECT_EQ(g.seat(2).get_player_state(3), 2);
    g.cut.clear();
    for (int i = 0; i < 2000; ++i) {
        if (g.noted(3, 6068, 0)) g.stopped[2] = true; // the kicked machine leaves
        g.step();
    }
    EXPECT_TRUE(g.noted(3, 6068, 0));
    // The host relayed what seat 2 missed: both took seat 3's messages up to the same one.
    EXPECT_EQ(g.seat(1).get_executed_serial(3), g.seat(2).get_executed_serial(3));
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(g.seat(n).get_player_state(3), 0) << n;
        EXPECT_TRUE(g.noted(n, 6077, 3)) << n;
        EXPECT_GE(g.turn_of_note[size_t(n - 1)][6077], kicked_at) << n;
        EXPECT_NE(g.executed[size_t(n - 1)].find(":3:a "), std::string::npos) << n;
    }
    EXPECT_EQ(g.turn_of_note[0][6077], g.turn_of_note[1][6077]);
    const int32_t upto = std::min(g.seat(1).get_current_turn(), g.seat(2).get_current_turn());
    EXPECT_GT(upto, kicked_at + 3);
    EXPECT_EQ(comm_test::before_turn(g.executed[0], upto), comm_test::before_turn(g.executed[1], upto));
    // A kick of a seat already empty or of the machine itself sends nothing and changes nothing.
    EXPECT_EQ(g.seat(1).Kick(3), 0);
    EXPECT_EQ(g.seat(1).Kick(1), 0);
    EXPECT_EQ(g.seat(1).get_player_state(1), 2);
}

TEST(CommLoss, AMachineTheOthersLostLeavesAndAClientsLossKeepsTheHost) {
    Game g(3);
    ASSERT_TRUE(g.run_to(12));
    // Seat 3 is lost to the others, though it still runs: the verdict reaches it and it leaves.
    g.cut.emplace_back(3, 1);
    g.cut.emplace_back(3, 2);
    for (int k = 1; k <= 2; ++k)
        g.mail.system(Game::id(k), comm_sys_destroyplayerorgroup, Game::id(3));
    for (int i = 0; i < 2000; ++i)
        g.step();
    for (int n = 1; n <= 2; ++n) {
        EXPECT_TRUE(g.noted(n, 6077, 3)) << n;
        EXPECT_EQ(g.seat(n).get_host_number(), 1) << n;
        EXPECT_FALSE(g.noted(n, 6075, n)) << n;
    }
    EXPECT_EQ(g.turn_of_note[0][6077], g.turn_of_note[1][6077]);
    EXPECT_TRUE(g.noted(3, 6076, 3));
}

TEST(CommLoss, AHostThatQuitsHandsOverAtItsQuitTurnThoughTheSessionSaysSoEarlier) {
    Game g(3);
    ASSERT_TRUE(g.run_to(12));
    const int32_t quit = g.seat(1).get_current_turn() + 2; // the last turn the host plays
    g.seat(1).announce_quit();
    for (int i = 0; i < 20; ++i)
        g.step();
    // The host leaves the session; its quit reached both, so nobody agrees on a loss.
    g.lose(1, 2);
    for (int i = 0; i < 2000; ++i)
        g.step();
    for (int n = 2; n <= 3; ++n) {
        EXPECT_TRUE(g.noted(n, 6078, 1)) << n;
        EXPECT_FALSE(g.noted(n, 6077, 1)) << n;
        EXPECT_EQ(g.seat(n).get_host_number(), 2) << n;
        EXPECT_EQ(g.turn_of_note[size_t(n - 1)][6078], quit) << n;
    }
    EXPECT_TRUE(g.noted(2, 6075, 2));
    EXPECT_TRUE(g.seat(2).is_host());
    EXPECT_FALSE(g.seat(3).is_host());
}

TEST(CommLoss, ReportsAndVerdictsThatDoNotFitAreRefused) {
    Game g(3);
    ASSERT_TRUE(g.run_to(12));
    VOK_Comm_Handler& h = g.seat(3);
    const auto words = [](std::vector<uint32_t> w, size_t size) {
        std::vector<uint8_t> p(size, 0);
        for (size_t i = 0; i < w.size() && 4 * i + 3 < size; ++i)
            for (int b = 0; b < 4; ++b)
                p[4 * i + size_t(b)] = static_cast<uint8_t>(w[i] >> (8 * b));
        return p;
    };
    const uint32_t serial = h.get_executed_serial(1);
    struct Case {
        const char* what;
        int from;
        uint8_t code;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"a report too short", 2, 'L', words({1, 101, serial}, 12)},
        {"a report on the sender's own seat", 2, 'L', words({2, 102, serial}, 16)},
        {"a report with another seat's id", 2, 'L', words({1, 102, serial}, 16)},
        {"a report on a seat outside the table", 2, 'L', words({9, 101, serial}, 16)},
        {"a report of an unknown kind", 2, 'L', words({1, 101, serial, 7}, 16)},
        {"a verdict from a client", 2, 'F', words({1, 101, serial, 20, 0}, 20)},
        {"a verdict too short", 1, 'F', words({2, 102, 0, 20}, 16)},
        {"a verdict naming the host's seat as new host", 1, 'F', words({2, 102, 0, 20, 3}, 20)},
        {"a verdict with a wrong id", 1, 'F', words({2, 103, 0, 20, 0}, 20)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.EvaluatePlayerMessage(c.from, 20, c.code, 1, c.payload.data(),
                                          static_cast<int>(c.payload.size())),
                  0)
            << c.what;
        EXPECT_EQ(h.get_loss_state(1), 0) << c.what;
        EXPECT_EQ(h.get_loss_state(2), 0) << c.what;
    }
    // A sound report on the host makes seat 3 hold the host's messages and report in turn.
    const std::vector<uint8_t> report = words({1, 101, serial}, 16);
    EXPECT_EQ(h.EvaluatePlayerMessage(2, 20, 'L', 1, report.data(), 16), 1);
    EXPECT_EQ(h.get_loss_state(1), 1);
    const auto& sent = g.mail.sent;
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const auto& m) {
        // Seat 3's own report on seat 1 (payload: seat, id, serial, kind 0).
        return m.first == Game::id(3) && m.second[0] == 'L' && m.second[12] == 1 && m.second[24] == 0;
    }));
}

TEST(CommHost, TheHostsTraceTextsAndDebugPingsAndItsRefusal) {
    Game g(2);
    ASSERT_TRUE(g.run_to(8));
    // A client's text reaches the host's trace, cut to 255 characters; the host sends none.
    EXPECT_EQ(g.seat(2).send_quick_message(std::string(300, 'q').c_str()), 0);
    EXPECT_EQ(g.seat(1).send_quick_message("from the host"), 0);
    g.step();
    g.step();
    ASSERT_EQ(g.seat(1).get_quick_messages().size(), 1u);
    EXPECT_EQ(g.seat(1).get_quick_messages()[0], std::string(255, 'q'));
    // Texts that overrun their message, or arrive at a client, are dropped.
    std::vector<uint8_t> bad(30, 0);
    bad[0] = '{';
    bad[12] = 20; // says 20 characters in a message with room for 8
    EXPECT_EQ(g.seat(1).handle_message(bad.data(), 30, Game::id(2), 0), 0);
    bad[12] = 8;
    EXPECT_EQ(g.seat(1).handle_message(bad.data(), 30, Game::id(2), 0), 1);
    EXPECT_EQ(g.seat(2).handle_message(bad.data(), 30, Game::id(1), 0), 0);
    // A debug ping is answered, and both ends note it in the message log.
    EXPECT_EQ(g.seat(2).send_debug_ping(1), 0);
    EXPECT_NE(g.seat(2).send_debug_ping(2), 0);
    g.time += 30;
    for (int i = 0; i < 3; ++i)
        g.step(0);
    ASSERT_FALSE(g.services[0].lines.empty());
    EXPECT_NE(g.services[0].lines.back().find("Received debug ping from"), std::string::npos);
    ASSERT_FALSE(g.services[1].lines.empty());
    EXPECT_NE(g.services[1].lines.back().find("#1 Debug ping - elapsed=30"), std::string::npos)
        << g.services[1].lines.back();
    // A refusal counts from the host alone: it takes the client out of the session.
    const uint8_t refusal[1] = {'I'};
    g.notes[0].clear();
    EXPECT_EQ(g.seat(1).handle_message(refusal, 1, Game::id(2), 0), 0);
    EXPECT_TRUE(g.notes[0].empty());
    EXPECT_EQ(g.seat(2).handle_message(refusal, 1, Game::id(1), 0), 1);
    const auto& n2 = g.notes[1];
    const auto players = std::find(n2.begin(), n2.end(), std::make_pair(6061, 0));
    ASSERT_NE(players, n2.end());
    EXPECT_NE(std::find(players, n2.end(), std::make_pair(6068, 0)), n2.end());
}

TEST(CommHost, ALossOneMachineSeesReachesTheOthersAndOnlyHostOrCandidateKick) {
    Game g(3);
    ASSERT_TRUE(g.run_to(12));
    EXPECT_EQ(g.seat(3).host_candidate(), 2);
    EXPECT_TRUE(g.seat(2).IAmHostOrHostCanidate());
    EXPECT_FALSE(g.seat(3).IAmHostOrHostCanidate());
    // A kick from seat 3, neither host nor candidate, is refused.
    uint8_t kick[16] = {1, 0, 0, 0, 101};
    EXPECT_EQ(g.seat(2).EvaluatePlayerMessage(3, 14, 'K', 1, kick, sizeof kick), 0);
    EXPECT_EQ(g.seat(2).get_player_state(1), 2);
    // Only seat 2 sees the loss: its report makes seat 3 agree, and the host's seat empties there too.
    g.stopped[0] = true;
    g.mail.gone.push_back(Game::id(1));
    g.mail.boxes.erase(Game::id(1));
    g.mail.system(Game::id(2), comm_sys_destroyplayerorgroup, Game::id(1));
    g.mail.system(Game::id(2), comm_sys_host, Game::id(2));
    for (int i = 0; i < 2000; ++i)
        g.step();
    EXPECT_EQ(g.seat(3).get_player_state(1), 0);
    EXPECT_TRUE(g.noted(3, 6077, 1));
    // Short or unknown system messages change nothing.
    const uint8_t short_one[3] = {5, 0, 0};
    g.seat(3).handle_system_message(short_one, sizeof short_one);
    const uint8_t unknown[8] = {0x55, 0, 0, 0, 102};
    g.seat(3).handle_system_message(unknown, sizeof unknown);
    EXPECT_EQ(g.seat(3).get_player_state(2), 2);
}

// ---------------------------------------------------------------- shared settings

TEST(CommSettings, ThePackedSettingsKeepTheirWidths) {
    Game g(3);
    VOK_Comm_Handler& host = g.seat(1);
    host.set_player_readiness(2, 2); // only bit 0 travels
    host.set_player_readiness(3, 1);
    uint8_t* o = const_cast<uint8_t*>(host.get_player_options(2));
    const uint8_t chosen[7] = {200, 7, 5, 9, 11, 99, 17};
    std::memcpy(o, chosen, 7);
    uint8_t packed[VOK_Comm_Handler::packed_options_size];
    host.pack_player_options(packed);
    VOK_Comm_Handler::Player_Options image;
    ASSERT_EQ(g.seat(2).unpack_player_options(packed, image), 1);
    EXPECT_EQ(image.readiness[2], 0);
    EXPECT_EQ(image.readiness[3], 1);
    const uint8_t arrived[7] = {200, 7, 1, 9, 11, 0, 1}; // option 3 two bits, option 6 not sent, 7 four bits
    EXPECT_EQ(std::memcmp(image.options[2], arrived, 7), 0);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(image.ids[n], Game::id(n)) << n;
        EXPECT_EQ(image.states[n], 2) << n;
    }
    EXPECT_EQ(image.host, 1);
    EXPECT_EQ(image.lowest, 1);
    EXPECT_EQ(image.highest, 3);
    EXPECT_EQ(image.launched, 1);
    EXPECT_EQ(image.program_state, 5);

    // Settings no table of M seats holds are refused whole.
    struct Case {
        const char* what;
        int offset;
        uint8_t value;
    } cases[] = {
        {"lowest seat 0", 104, 0x03},  {"lowest past M + 1", 104, static_cast<uint8_t>(0xA3)},
        {"highest past M", 104, 0x19}, {"host 0", 105, 0},
        {"host past M", 105, 9},       {"a seat's state 7", 75, 0x3F},
        {"program state 2", 1, 2},     {"program state 200", 1, 200},
    };
    VOK_Comm_Handler eight_seats;
    for (const Case& c : cases) {
        uint8_t bad[VOK_Comm_Handler::packed_options_size];
        std::memcpy(bad, packed, sizeof bad);
        bad[c.offset] = c.value;
        EXPECT_EQ(eight_seats.unpack_player_options(bad, image), 0) << c.what;
    }
    VOK_Comm_Handler four_seats(nullptr, 4, nullptr, nullptr);
    uint8_t five[VOK_Comm_Handler::packed_options_size];
    std::memcpy(five, packed, sizeof five);
    five[104] = 0x15; // seats 1..5
    EXPECT_EQ(eight_seats.unpack_player_options(five, image), 1);
    EXPECT_EQ(four_seats.unpack_player_options(five, image), 0);
}

// A 'Z' as the host sends it, from its packed settings and a game options block.
std::vector<uint8_t> shared_message(const uint8_t* packed, std::vector<uint8_t> block, int claimed = -1) {
    std::vector<uint8_t> m(12 + VOK_Comm_Handler::packed_options_size, 0);
    m[0] = 'Z';
    std::memcpy(m.data() + 12, packed, VOK_Comm_Handler::packed_options_size);
    const int size = claimed >= 0 ? claimed : static_cast<int>(block.size());
    m[12 + 108] = static_cast<uint8_t>(size);
    m[12 + 109] = static_cast<uint8_t>(size >> 8);
    m.insert(m.end(), block.begin(), block.end());
    return m;
}

TEST(CommSettings, AClientInSetupTakesTheHostsSettingsFromTheHostAlone) {
    Game g(3);
    uint8_t packed[VOK_Comm_Handler::packed_options_size];
    g.seat(1).pack_player_options(packed);
    packed[1] = 3;   // still in setup
    packed[106] = 0; // not launched
    struct Case {
        const char* what;
        uint32_t own, sender;
        int taken, seat;
    } cases[] = {
        {"from the host", Game::id(3), Game::id(1), 1, 3},
        {"from another client", Game::id(3), Game::id(2), 0, 0},
        {"from nobody", Game::id(3), 0, 0, 0},
        {"a machine the host has not seated", 555, Game::id(1), 1, 0},
    };
    for (const Case& c : cases) {
        VOK_Comm_Handler client;
        std::vector<int> codes;
        client.notified = [&codes](int code, int) { codes.push_back(code); };
        client.enter_setup(&g.mail, c.own, Game::id(1));
        const auto m = shared_message(packed, {1, 2, 3});
        EXPECT_EQ(client.handle_message(m.data(), int(m.size()), c.sender, 0), c.taken) << c.what;
        EXPECT_EQ(client.get_my_player_number(), c.seat) << c.what;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 6082), c.seat ? 1 : 0) << c.what;
        if (c.taken) {
            EXPECT_EQ(client.get_current_turn(), 4) << c.what;
            EXPECT_EQ(client.get_player_state(2), 2) << c.what;
            int length = 0;
            const uint8_t* block = client.get_shared_data(&length);
            ASSERT_EQ(length, 3) << c.what;
            EXPECT_EQ(block[2], 3) << c.what;
        }
    }
    // A block longer than the message leaves the old one; the launch starts the client's game.
    VOK_Comm_Handler client;
    std::vector<int> codes;
    client.notified = [&codes](int code, int) { codes.push_back(code); };
    client.enter_setup(&g.mail, Game::id(2), Game::id(1));
    client.set_shared_data("old", 3);
    packed[106] = 1;
    const auto m = shared_message(packed, {9, 9}, 40);
    EXPECT_EQ(client.handle_message(m.data(), int(m.size()), Game::id(1), 0), 1);
    int length = 0;
    client.get_shared_data(&length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(client.get_program_state(), 5);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 6064), codes.end());
    // Short settings are refused.
    EXPECT_EQ(client.handle_message(m.data(), 100, Game::id(1), 0), 0);
}

TEST(CommSettings, TheHostKeepsAClientsReadinessUntilTheLaunch) {
    Game g(2);
    const uint8_t ready[16] = {'R', 1, 4, 5, 2, 6, 7, 0, 33, 0, 0, 0, 9};
    // A running game's host takes no readiness.
    EXPECT_EQ(g.seat(1).receive_readiness(2, ready, sizeof ready), 0);
    EXPECT_EQ(g.seat(2).receive_readiness(1, ready, sizeof ready), 0); // not the host
    EXPECT_EQ(g.seat(1).receive_readiness(2, ready, 15), 0);
    // The client sends its own.
    const int values[7] = {4, 5, 2, 6, 7, 33, 9};
    g.seat(2).set_my_readiness(1, values);
    EXPECT_EQ(g.seat(2).get_player_readiness(2), 1);
    EXPECT_EQ(g.seat(2).get_player_options(2)[6], 9);
}

} // namespace comm_play_test_tests
