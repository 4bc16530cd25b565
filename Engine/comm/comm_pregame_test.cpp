// The setup traffic: '5' messages as each machine takes them, the setup step's timers and silence
// limits, and the pointer's receive step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_test_support.h"
#include "Platform/byte_order.h"
#include "Platform/file.h"
#include "Platform/paths.h"

namespace {

// Stands in for the application. Its defaults, no scenario game and map type 51, are the ones
// under which the host gives its script on request; a test changes map_type to see the request go
// unanswered. Row changes are kept without their value.
struct Setup_Services : VOK_Comm_Services {
    std::vector<std::pair<int, int>> rows; // (code, player) of each row change
    int not_scenario = 1, map_type = 51;
    void setup_row_change(int code, int player, int) override { rows.emplace_back(code, player); }
    int is_not_scenario_game() const override { return not_scenario; }
    int get_map_type() const override { return map_type; }
    std::string get_rms_name() const override { return "Coast"; }
};

// Adds up the arguments rather than counting calls, so a call with 0 leaves the sum alone and a
// second call with 1 would show as 2.
struct Counting_Mail : comm_test::Mailboxes {
    int enabled = 0;
    int32_t EnableNewPlayers(int enable) override {
        enabled += enable;
        return comm_ok;
    }
};

// Three machines in the setup (seat 1 hosts, ids 100 + seat); the tests act as seats 1 and 3
// towards machine 2, or watch what a machine sends.
struct Setup : ::testing::Test {
    Counting_Mail mail;
    // The one clock of all three machines: each handler's clock reads this member, so a test moves
    // time for every machine at once by assigning to it. Join and contact times start at 1000.
    uint32_t time = 1000;
    VOK_Comm_Handler machines[3];
    std::vector<std::pair<int, int>> notes[3];
    Setup_Services services;
    // Indexed by seat: entry 0 is unused and the zeros after seat 3 are seats without a player.
    // Machine i sits in seat i + 1, hence the ids[i + 1] throughout.
    const uint32_t ids[10] = {0, 101, 102, 103};

    // The clock and the notification hook go in before begin_network_game, so the times it takes
    // come from the test's clock. The mail and the services are shared by all machines, while
    // notes are kept per machine. Program state 3 is the setup; the tests switch to 5 for a
    // running game.
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            VOK_Comm_Handler& m = machines[i];
            m.clock = [this] { return time; };
            m.notified = [this, i](int code, int param) { notes[i].emplace_back(code, param); };
            m.set_services(&services);
            mail.join(ids[i + 1]);
            m.begin_network_game(&mail, ids, i + 1, 1);
            m.set_program_state(3);
        }
    }
    // Builds the 16-byte setup message: '5', the sub-code, zeros up to byte 8, then two
    // little-endian words. Progress ('0') is read from the word at 12, the countdown ('7') from
    // the word at 8. A negative value such as -1 travels as its two's complement bits.
    static std::vector<uint8_t> pregame(uint8_t sub, int32_t at_8, int32_t at_12) {
        std::vector<uint8_t> m(16, 0);
        m[0] = '5';
        m[1] = sub;
        plat_store_le32(&m[8], static_cast<uint32_t>(at_8));
        plat_store_le32(&m[12], static_cast<uint32_t>(at_12));
        return m;
    }
    // Machine 2 takes the message from the id.
    int to_client(uint32_t from, const std::vector<uint8_t>& m) {
        return machines[1].handle_message(m.data(), static_cast<int>(m.size()), from, 0);
    }
    // What machine i sent since the mark: (to, sub-code) of its '5' messages.
    std::vector<std::pair<uint32_t, char>> sent_by(int i, size_t mark) const {
        std::vector<std::pair<uint32_t, char>> out;
        // The mail log holds only the sender and the bytes, so the first member of each pair is a
        // constant 0. Comparing the result therefore checks which sub-codes went out and in what
        // order, not who got them.
        for (size_t k = mark; k < mail.sent.size(); ++k) {
            const auto& [from, bytes] = mail.sent[k];
            if (from == ids[i + 1] && bytes.size() == 16 && bytes[0] == '5') out.emplace_back(0, char(bytes[1]));
        }
        return out;
    }
};

// The cases run in order on the same machine and build on each other: progress 40 is posted as
// 6056, the following -1 as 6058, and a second -1 posts nothing because the progress has already
// ended, though it still renews the join time.
TEST_F(Setup, EachSubCodeActsOnlyFromWhoMaySendItAndRenewsTheJoinTime) {
    struct Case {
        const char* what;
        uint32_t from;
        std::vector<uint8_t> message;
        std::vector<std::pair<int, int>> posted;
        bool renews;
    };
    const std::vector<Case> cases = {
        {"progress", 103, pregame('0', 0, 40), {{6056, 3}}, true},
        {"progress ends", 103, pregame('0', 0, -1), {{6058, 3}}, true},
        {"no progress again posts nothing", 103, pregame('0', 0, -1), {}, true},
        {"progress above 100", 103, pregame('0', 0, 101), {}, false},
        {"progress below -1", 103, pregame('0', 0, -2), {}, false},
        {"civilization", 103, pregame('4', 7, 0), {}, true},
        {"countdown from the host", 101, pregame('7', 5, 0), {{6099, 5}}, true},
        {"countdown from a player", 103, pregame('7', 5, 0), {}, false},
        {"host exit from a player", 103, pregame('8', 0, 0), {}, false},
        {"host exit", 101, pregame('8', 0, 0), {{6067, 0}}, true},
        {"sub-code 1", 103, pregame('1', 0, 0), {}, true},
        {"sub-code 3", 103, pregame('3', 0, 0), {}, true},
        {"a stranger", 109, pregame('7', 5, 0), {}, false},
        {"short", 101, std::vector<uint8_t>{'5', '7', 0, 0, 0, 0, 0, 0, 5}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own time, so a renewed join time (1010 after the first case) can be
        // told from one left as it was.
        time += 10;
        notes[1].clear();
        // The stranger's id 109 gives 9, which is no seat here. Its join time is not compared, and
        // seat 1 is read only to keep the index in range.
        const int n = c.from - 100;
        const uint32_t before = machines[1].get_join_time(n >= 1 && n <= 3 ? n : 1);
        // The result tells whether the message was a setup message, not whether it was obeyed:
        // refused, short and unknown-sender messages return 1 too, and only another type returns
        // 0.
        EXPECT_EQ(machines[1].handle_pregame_message(c.message.data(), int(c.message.size()), c.from), 1);
        EXPECT_EQ(notes[1], c.posted);
        if (n >= 1 && n <= 3) {
            EXPECT_EQ(machines[1].get_join_time(n), c.renews ? time : before);
        }
    }
    // Still the -1 of the last accepted progress: the refused 101 and -2 did not overwrite it.
    EXPECT_EQ(machines[1].get_file_progress(3), -1);
    EXPECT_EQ(mail.enabled, 1);
    EXPECT_EQ(services.rows, (std::vector<std::pair<int, int>>{{6097, 3}}));
    // Not a setup message at all.
    const std::vector<uint8_t> other = {'@'};
    EXPECT_EQ(machines[1].handle_pregame_message(other.data(), 1, 101), 0);
}

// The same countdown and progress messages that post notes during the setup must leave no trace in
// state 5 except the sender's contact time, now 1500.
TEST_F(Setup, InARunningGameOnlyTheContactTimeMoves) {
    machines[1].set_program_state(5);
    time += 500;
    to_client(101, pregame('7', 5, 0));
    to_client(103, pregame('0', 0, 50));
    EXPECT_TRUE(notes[1].empty());
    EXPECT_EQ(machines[1].get_contact_time(3), time);
    EXPECT_EQ(machines[1].get_join_time(3), 1000u);
    EXPECT_EQ(machines[1].get_file_progress(3), -1);
}

TEST_F(Setup, ProgressEveryTwoSecondsAndTheScenarioRequestOnlyWhileItCanSucceed) {
    VOK_Comm_Handler& client = machines[1];
    client.set_scenario_wanted(1, nullptr);
    EXPECT_EQ(client.is_scenario_wanted(), 0); // a request without a name changes nothing
    client.set_scenario_wanted(1, "Island.scx");
    size_t mark = mail.sent.size();
    // Progress goes out only after more than 2000 ms, so 2001 is the first value that sends. The
    // scenario request ('2') follows in the same check. From the send at 3001, 5001 is still too
    // early and 5002 is due.
    time += 2001;
    client.pregame_checks();
    EXPECT_EQ(sent_by(1, mark), (std::vector<std::pair<uint32_t, char>>{{0, '0'}, {0, '2'}}));
    EXPECT_EQ(client.get_file_progress(2), -1);
    mark = mail.sent.size();
    time += 2000; // not more than 2000 ms: nothing yet
    client.pregame_checks();
    EXPECT_TRUE(sent_by(1, mark).empty());
    time += 1;
    // With a failed receive the progress still goes out but the request stops, although the
    // scenario is still wanted.
    client.get_file_transfer()->receive_failed = 1;
    client.pregame_checks();
    EXPECT_EQ(sent_by(1, mark), (std::vector<std::pair<uint32_t, char>>{{0, '0'}}));
    client.set_scenario_wanted(0, nullptr);
    EXPECT_EQ(client.is_scenario_wanted(), 0);
}

TEST_F(Setup, TheScriptRequestGoesEveryFourSecondsUntilCancelled) {
    VOK_Comm_Handler& client = machines[1];
    client.request_random_map_script();
    std::vector<uint32_t> nines;
    // Steps of 100 ms show the limit to be more than 4000 ms: nothing at 4000, a request at 4100,
    // the next at 8200 since 8100 is exactly 4000 later. The cancel at 10100 comes before the
    // third would be due at 12300, and the loop runs on to 15000 to show that none follows.
    for (int step = 0; step < 150; ++step) {
        const size_t mark = mail.sent.size();
        time += 100;
        if (step == 100) client.cancel_random_map_script_request();
        client.pregame_checks();
        for (const auto& s : sent_by(1, mark))
            if (s.second == '9') nines.push_back(time - 1000);
    }
    EXPECT_EQ(nines, (std::vector<uint32_t>{4100, 8200}));
}

TEST_F(Setup, SilentPlayersAreDroppedByTheHostAndASilentHostEndsTheClientsGame) {
    VOK_Comm_Handler& host = machines[0];
    VOK_Comm_Handler& client = machines[1];
    // Player 3 keeps talking to both, player 2 and the host fall silent for each other.
    auto check = [&](int i) {
        for (auto& box : mail.boxes)
            box.second.clear(); // nothing of the silent ones arrives
        machines[i].pregame_checks();
    };
    time += 120000;
    // Player 3's message renews its time on both machines at 121000, so the extra millisecond
    // below exceeds the limit only for those who stayed silent since 1000.
    for (int i : {0, 1}) {
        const std::vector<uint8_t> m = pregame('0', 0, -1);
        machines[i].handle_message(m.data(), 16, 103, 0);
    }
    check(0);
    check(1);
    EXPECT_EQ(host.get_player_state(2), 2); // exactly the limit: not yet
    EXPECT_EQ(client.is_dropped(2), 0);
    time += 1;
    check(0);
    EXPECT_EQ(host.get_player_state(2), 0);
    EXPECT_EQ(host.get_player_state(3), 2);
    // Earlier notes go first, so the 6076 found below must come from this check.
    notes[1].clear();
    check(1);
    // Player 2 is the client's own seat: when its host falls silent, the client marks itself as
    // dropped, not the host.
    EXPECT_EQ(client.is_dropped(2), 1);
    EXPECT_NE(std::find(notes[1].begin(), notes[1].end(), std::make_pair(6076, 2)), notes[1].end());
}

TEST_F(Setup, OnlyTheHostServesTheScenarioAndTheScript) {
    // No offered scenario and no files: the requests are taken without a transfer anywhere.
    const std::vector<uint8_t> ask = pregame('2', 0, 0), script = pregame('9', 0, 0);
    EXPECT_EQ(machines[1].handle_message(ask.data(), 16, 103, 0), 1);
    EXPECT_EQ(machines[1].handle_message(script.data(), 16, 103, 0), 1);
    EXPECT_EQ(machines[1].get_file_transfer()->is_sending_file(), 0);
    machines[1].offer_scenario("Island.scx"); // a client offers nothing
    EXPECT_EQ(machines[1].get_offered_scenario(), "");
    machines[0].offer_scenario("Island.scx");
    // The offer alone makes needs_file 1, without any request. lacks_file differs: it turns 1 only
    // once the player has asked.
    EXPECT_EQ(machines[0].needs_file(3), 1);
    machines[0].cancel_file_offers();
    EXPECT_EQ(machines[0].needs_file(3), 0);
}

// The names of the announces ('#') waiting for the machine, which are taken off its mailbox.
std::vector<std::string> announced_to(comm_test::Mailboxes& mail, uint32_t id) {
    std::vector<std::string> out;
    for (const auto& m : mail.boxes[id])
        if (m.second.size() == 416 && m.second[0] == '#')
            out.emplace_back(reinterpret_cast<const char*>(m.second.data() + 2));
    // Empties the whole mailbox, other message types included, so the next call reports only what
    // arrived after this one.
    mail.boxes[id].clear();
    return out;
}

TEST_F(Setup, TheHostGivesTheOfferedScenarioAndTheCustomMapsScriptOnRequest) {
    const std::string dir = plat_private_temp_dir() + "offered/";
    plat_create_directories(dir.c_str());
    const std::string bytes(3000, 'x');
    for (const char* name : {"Island.scx", "Coast.rms"}) {
        plat_delete_file((dir + name).c_str());
        ASSERT_TRUE(plat_write_new_file(dir + name, bytes.data(), bytes.size()));
    }
    VOK_Comm_Handler& host = machines[0];
    // The scenario is looked up in folder 1 and the script in folder 4. Both point to the same
    // directory here, which holds one file of each kind.
    host.get_file_transfer()->set_folder(1, dir);
    host.get_file_transfer()->set_folder(4, dir);
    const std::vector<uint8_t> ask = pregame('2', 0, 0), script = pregame('9', 0, 0);
    using Names = std::vector<std::string>;
    host.handle_message(ask.data(), 16, 103, 0); // nothing offered yet
    EXPECT_EQ(announced_to(mail, 103), Names{});
    host.offer_scenario("Island.scx", int32_t(0xA1B2C3D4u));
    EXPECT_EQ(host.lacks_file(3), 0); // offered to all, asked for by none yet
    host.handle_message(ask.data(), 16, 103, 0);
    // The announce carries the checksum of the offered file; the asker lacks it until its transfer ends.
    ASSERT_FALSE(mail.boxes[103].empty());
    EXPECT_EQ(plat_load_le32(mail.boxes[103].back().second.data() + 408), 0xA1B2C3D4u);
    EXPECT_EQ(announced_to(mail, 103), Names{"Island.scx"});
    EXPECT_EQ(host.lacks_file(3), 1);
    EXPECT_EQ(host.lacks_file(2), 0);
    host.handle_message(script.data(), 16, 102, 0); // another file while the scenario goes out: later
    EXPECT_EQ(announced_to(mail, 102), Names{});
    host.handle_message(ask.data(), 16, 102, 0); // the same scenario: joins the send
    EXPECT_EQ(announced_to(mail, 102), Names{"Island.scx"});
    // Done ('^' '3') from machine 3: it has the file now.
    const uint8_t done[12] = {'^', '3'};
    host.handle_message(done, 12, 103, 0);
    EXPECT_EQ(host.lacks_file(3), 0);
    EXPECT_EQ(host.lacks_file(2), 1);
    // Machine 2 is still taking the scenario, and a running send makes the host put off a request
    // for another file. Without this cancel the script requests below would go unanswered whatever
    // the map type.
    host.get_file_transfer()->cancel_file_send();
    services.map_type = 12; // not a custom map: no script to give
    host.handle_message(script.data(), 16, 102, 0);
    EXPECT_EQ(announced_to(mail, 102), Names{});
    services.map_type = 51;
    host.handle_message(script.data(), 16, 102, 0);
    EXPECT_EQ(announced_to(mail, 102), Names{"Coast.rms"});
}

TEST_F(Setup, AClientReceivingAFileWaitsSevenMinutesForItsHost) {
    const std::string dir = plat_private_temp_dir() + "incoming/";
    plat_create_directories(dir.c_str());
    plat_delete_file((dir + "Island.scx").c_str());
    VOK_Comm_Handler& client = machines[1];
    client.get_file_transfer()->set_folder(1, dir);
    client.set_transfers_accepted(1);
    // The name is given without an extension and still matches the announced Island.scx.
    client.set_scenario_wanted(1, "Island");
    std::vector<uint8_t> m(416, 0);
    m[0] = '#';
    m[1] = 1;
    std::memcpy(&m[2], "Island.scx", 10);
    plat_store_le32(&m[404], 1);
    // The file's size: at 512 bytes a packet it takes ten, so the seven sent below leave the
    // receive unfinished.
    plat_store_le32(&m[412], 5120);
    client.handle_message(m.data(), int(m.size()), 101, 0);
    ASSERT_EQ(client.get_file_transfer()->is_receiving_file(), 1);
    // The host sends a packet a minute and no setup message at all.
    for (int k = 1; k <= 7; ++k) {
        // Set from the start rather than added up: the seventh packet comes at 421000, exactly
        // 420000 ms after the last setup contact at 1000, which is still within the limit.
        time = 1000 + 60000u * uint32_t(k);
        // A data packet is a 12-byte header, with the length at 4 and the file offset at 8,
        // followed by 512 bytes of the file.
        std::vector<uint8_t> data(524, 0);
        data[0] = '$';
        plat_store_le32(&data[4], 512);
        plat_store_le32(&data[8], uint32_t(k - 1) * 512);
        client.handle_message(data.data(), int(data.size()), 101, 0);
        for (auto& box : mail.boxes)
            box.second.clear();
        client.pregame_checks();
        EXPECT_EQ(client.is_dropped(2), 0) << k;
    }
    EXPECT_EQ(client.get_file_progress(2), 70); // 3584 of 5120 bytes
    // One millisecond past seven minutes drops the client although the last packet is just 1 ms
    // old: file packets do not renew the host's time. What the running receive does is stretch the
    // usual limit of 120000 ms.
    time += 1;
    client.pregame_checks();
    EXPECT_EQ(client.is_dropped(2), 1);
    client.set_scenario_wanted(0, nullptr); // ends the receive
    EXPECT_EQ(client.get_file_transfer()->is_receiving_file(), 0);
}

// A client that asks its host for a scenario takes only the one it asked for.
TEST_F(Setup, AClientTakesOnlyTheScenarioItAskedFor) {
    const std::string dir = plat_private_temp_dir() + "asked/";
    plat_create_directories(dir.c_str());
    VOK_Comm_Handler& client = machines[1];
    client.get_file_transfer()->set_folder(1, dir);
    client.set_transfers_accepted(1);
    // Announces a 600-byte scenario from the host and returns the sub-code of the client's answer,
    // or '?' when none came. An earlier file of that name is deleted and the host's mailbox
    // emptied first, so the last message there is the answer to this announce.
    auto announce = [&](const char* name) {
        plat_delete_file((dir + name).c_str());
        std::vector<uint8_t> m(416, 0);
        m[0] = '#';
        m[1] = 1;
        // Copied without its terminator; the zero-filled buffer supplies it.
        std::memcpy(&m[2], name, std::strlen(name));
        plat_store_le32(&m[404], 1);
        plat_store_le32(&m[412], 600);
        mail.boxes[101].clear();
        client.handle_message(m.data(), int(m.size()), 101, 0);
        // The answer: '4' ready to start, or '2' refused.
        return mail.boxes[101].empty() ? '?' : char(mail.boxes[101].back().second[1]);
    };
    struct Case {
        const char* wanted;
        const char* name;
        char answer;
    } cases[] = {
        {nullptr, "Island.sc1", '4'}, // nothing asked for: as before
        {"Island", "Other.sc1", '2'},  {"Island", "Island.rms.sc1", '2'},
        {"Island", "island.SC1", '4'}, {"Island", "Island.scx", '4'},
    };
    // Names are compared without regard to case and with only the last extension removed:
    // island.SC1 matches Island, but Island.rms.sc1 leaves Island.rms and is refused.
    for (const Case& c : cases) {
        // Withdrawing the request ends the receive an accepted case left running, and the failure
        // flag is cleared so that no case influences the next.
        client.set_scenario_wanted(0, nullptr);
        client.get_file_transfer()->receive_failed = 0;
        if (c.wanted) client.set_scenario_wanted(1, c.wanted);
        EXPECT_EQ(announce(c.name), c.answer) << c.name;
        EXPECT_EQ(client.get_file_transfer()->is_receiving_file(), c.answer == '4' ? 1 : 0) << c.name;
    }
    client.set_scenario_wanted(0, nullptr);
}

// On turn 6 the poll does nothing, even with 9000 ms gone. On turn 7 it first sets the silent
// player's contact time to now, 10000, so the wait before the game's start does not count as
// silence.
TEST_F(Setup, ThePointerPollWakesOnTurnSeven) {
    VOK_Comm_Handler& client = machines[1];
    client.set_program_state(5);
    client.set_current_turn(6);
    size_t mark = mail.sent.size();
    time += 9000;
    client.pointer_poll();
    EXPECT_EQ(client.get_contact_time(2), 1000u);
    EXPECT_EQ(mail.sent.size(), mark);
    client.set_current_turn(7);
    client.pointer_poll();
    EXPECT_EQ(client.get_contact_time(2), time);
    // Pings to the two others, then none until 8000 ms have passed.
    EXPECT_EQ(mail.sent.size(), mark + 2);
    // Exactly 8000 ms after the pings is still too early; the interval has to be exceeded.
    time += 8000;
    client.pointer_poll();
    EXPECT_EQ(mail.sent.size(), mark + 2);
}

TEST_F(Setup, EndStatusChangesOnlyWhilePlayingAndSavedPositionsStayInRange) {
    VOK_Comm_Handler& h = machines[0];
    h.set_player_end_status(2, 2);
    // The first call ended player 2's playing, so this second status is ignored and 2 stays.
    h.set_player_end_status(2, 3);
    EXPECT_EQ(h.get_player_end_status(2), 2);
    h.set_saved_pos(3, 4);
    EXPECT_EQ(h.get_saved_pos(3), 4);
    h.set_saved_pos(3, 10);
    EXPECT_EQ(h.get_saved_pos(3), 14);
    EXPECT_EQ(h.is_live_multiplayer(), 1);
    // A replay stop mode of 1 is enough to make the game no longer count as live multiplayer,
    // although the network game was never closed.
    h.replay_stop_mode = 1;
    EXPECT_EQ(h.is_live_multiplayer(), 0);
}

} // namespace
