#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_test_support.h"
#include "Engine/comm/comm_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace comm_delivery_test_tests {

// A session in memory that loses, duplicates and delays datagrams from its own random source. A
// delayed datagram waits a number of ticks; those that are due are received in the order they
// became due, so later ones overtake earlier ones.
class Faulty_Session : public VOK_Comm_Transport {
  public:
    struct Datagram {
        uint32_t due;
        uint64_t order;
        uint32_t from;
        std::vector<uint8_t> bytes;
    };
    std::map<uint32_t, std::vector<Datagram>> boxes;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent; // every send, by sender
    uint32_t tick = 0;
    int loss = 0, dup = 0, max_delay = 0; // percent, percent, ticks
    uint64_t random_state;
    uint64_t order = 0;
    int lost = 0, duplicated = 0, delayed = 0;

    explicit Faulty_Session(uint64_t seed) : random_state(seed | 1) {}
    void join(uint32_t id) { boxes[id]; }
    uint32_t draw(uint32_t below) {
        random_state ^= random_state << 13;
        random_state ^= random_state >> 7;
        random_state ^= random_state << 17;
        return static_cast<uint32_t>(random_state % below);
    }
    int32_t Send(uint32_t from, uint32_t to, const void* data, int length) override {
        const auto* b = static_cast<const uint8_t*>(data);
        sent.emplace_back(from, std::vector<uint8_t>(b, b + length));
        for (auto& [id, box] : boxes) {
            if (id == from || (to != 0 && to != id)) continue;
            if (static_cast<int>(draw(100)) < loss) {
                ++lost;
                continue;
            }
            const int copies = static_cast<int>(draw(100)) < dup ? 2 : 1;
            duplicated += copies - 1;
            for (int c = 0; c < copies; ++c) {
                const uint32_t delay = max_delay ? draw(static_cast<uint32_t>(max_delay) + 1) : 0;
                if (delay) ++delayed;
                box.push_back({tick + delay, order++, from, std::vector<uint8_t>(b, b + length)});
            }
        }
        return comm_ok;
    }
    std::vector<Datagram>::iterator next_due(uint32_t to) {
        auto& box = boxes[to];
        auto best = box.end();
        for (auto it = box.begin(); it != box.end(); ++it)
            if (it->due <= tick && (best == box.end() || it->due < best->due ||
                                    (it->due == best->due && it->order < best->order)))
                best = it;
        return best;
    }
    int32_t GetMessageCount(uint32_t to, int* count) override {
        *count = 0;
        for (const Datagram& d : boxes[to])
            if (d.due <= tick) ++*count;
        return comm_ok;
    }
    int32_t Receive(uint32_t to, uint32_t* from, void* buffer, int* length) override {
        auto it = next_due(to);
        if (it == boxes[to].end()) return comm_err_nomessages;
        if (static_cast<int>(it->bytes.size()) > *length) {
            *length = static_cast<int>(it->bytes.size());
            return comm_err_buffertoosmall;
        }
        *from = it->from;
        *length = static_cast<int>(it->bytes.size());
        std::memcpy(buffer, it->bytes.data(), it->bytes.size());
        boxes[to].erase(it);
        return comm_ok;
    }
    int32_t GetPlayerName(uint32_t, char*, int*) override { return comm_ok; }
};

// N machines of one game over the faulty session: seat 1 hosts; ids are 100 + seat.
struct Machines {
    Faulty_Session session;
    uint32_t time = 1000;
    std::vector<std::unique_ptr<VOK_Comm_Handler>> h;
    std::vector<std::string> executed;

    Machines(int count, uint64_t seed) : session(seed), executed(static_cast<size_t>(count)) {
        uint32_t ids[10] = {};
        for (int i = 1; i <= count; ++i) {
            ids[i] = 100 + static_cast<uint32_t>(i);
            session.join(ids[i]);
        }
        for (int i = 1; i <= count; ++i) {
            h.push_back(std::make_unique<VOK_Comm_Handler>());
            h.back()->clock = [this] { return time; };
            h.back()->begin_network_game(&session, ids, i, 1);
            comm_test::one_step_turns(*h.back());
        }
    }
    // One tick of every machine: its idle poll, then its turn step, taking the commands granted.
    void step() {
        time += 30;
        ++session.tick;
        for (size_t i = 0; i < h.size(); ++i) {
            h[i]->poll();
            if (h[i]->do_turn(0) == 0) continue;
            int length = 0, player = 0;
            while (const uint8_t* c = h[i]->next_command(&length, &player))
                executed[i] += std::to_string(h[i]->get_current_turn()) + ":" + std::to_string(player) + ":" +
                               std::string(reinterpret_cast<const char*>(c), static_cast<size_t>(length)) +
                               " ";
        }
    }
    int32_t lowest_turn() const {
        int32_t t = h[0]->get_current_turn();
        for (const auto& m : h)
            t = std::min(t, m->get_current_turn());
        return t;
    }
};

using comm_test::sequenced;

// The direct messages of the code the machine with the id sent to the id to (0: to all).
std::vector<uint32_t> direct_values(const Faulty_Session& s, uint32_t from, uint8_t code) {
    std::vector<uint32_t> v;
    for (const auto& [who, bytes] : s.sent)
        if (who == from && bytes.size() == 8 && bytes[0] == code) {
            uint32_t x = 0;
            std::memcpy(&x, bytes.data() + 4, 4);
            v.push_back(x);
        }
    return v;
}

TEST(CommDelivery, EveryCommandArrivesOnceInOrderDespiteLossDuplicationAndDelay) {
    struct Case {
        int machines, loss, dup, delay;
        uint64_t seed;
    } cases[] = {
        {2, 20, 10, 4, 7},
        {3, 30, 20, 6, 11},
        {4, 10, 30, 10, 12345},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.machines) + " machines, seed " + std::to_string(c.seed);
        Machines m(c.machines, c.seed);
        m.session.loss = c.loss;
        m.session.dup = c.dup;
        m.session.max_delay = c.delay;
        int issued = 0;
        for (int tick = 0; tick < 2000; ++tick) {
            // Every seat issues numbered commands now and then, in bursts.
            if (tick < 600)
                for (size_t i = 0; i < m.h.size(); ++i)
                    if ((tick + static_cast<int>(i)) % 5 == 0)
                        for (int k = 0; k < 1 + tick % 3; ++k) {
                            const std::string tag =
                                "s" + std::to_string(i + 1) + "n" + std::to_string(issued++);
                            m.h[i]->NewCmnd(tag.data(), static_cast<int>(tag.size()),
                                            static_cast<int>(i) + 1);
                        }
            m.step();
        }
        EXPECT_GT(m.session.lost, 0) << what;
        EXPECT_GT(m.session.duplicated, 0) << what;
        EXPECT_GT(m.session.delayed, 0) << what;
        const int32_t upto = m.lowest_turn();
        ASSERT_GT(upto, 50) << what;
        const std::string reference = comm_test::before_turn(m.executed[0], upto);
        for (size_t i = 1; i < m.h.size(); ++i)
            EXPECT_EQ(comm_test::before_turn(m.executed[i], upto), reference)
                << what << ", machine " << i + 1;
        // Every command issued ran exactly once, each seat's in the order issued.
        for (size_t i = 0; i < m.h.size(); ++i) {
            const std::string seat = "s" + std::to_string(i + 1) + "n";
            int last = -1, count = 0;
            for (size_t at = reference.find(seat); at != std::string::npos;
                 at = reference.find(seat, at + 1)) {
                const int number = std::stoi(reference.substr(at + seat.size()));
                EXPECT_GT(number, last) << what;
                last = number;
                ++count;
            }
            EXPECT_GT(count, 0) << what;
        }
        int total = 0;
        for (size_t at = reference.find(":s"); at != std::string::npos; at = reference.find(":s", at + 1))
            ++total;
        EXPECT_EQ(total, issued) << what;
        // Resends and requests did the work; nothing is left unacknowledged for long.
        uint32_t resends = 0, requests = 0;
        for (const auto& h : m.h) {
            resends += h->get_delivery_counts().resends;
            requests += h->get_delivery_counts().requests;
            EXPECT_EQ(h->get_delivery_counts().given_up, 0u) << what;
        }
        EXPECT_GT(resends, 0u) << what;
        EXPECT_GT(requests, 0u) << what;
        for (int tick = 0; tick < 5; ++tick)
            m.step();
        m.session.loss = m.session.dup = m.session.max_delay = 0;
        for (int tick = 0; tick < 100; ++tick)
            m.step();
        for (const auto& h : m.h)
            EXPECT_LE(h->count_pending_deliveries(), 4) << what;
    }
}

TEST(CommDelivery, GapsAreAskedForAndDuplicatesAcknowledgedAgain) {
    Machines m(2, 1);
    VOK_Comm_Handler& host = *m.h[0];
    const uint32_t client = 102;
    const auto cmd = [](uint32_t serial, char tag) {
        return sequenced('>', 9, serial, {static_cast<uint8_t>(tag)});
    };
    // 4001 is seat 2's first serial. Arrivals 4001, 4003, 4002, 4001 again.
    for (const auto& [serial, tag] :
         std::vector<std::pair<uint32_t, char>>{{4001, 'a'}, {4003, 'c'}, {4002, 'b'}, {4001, 'x'}}) {
        const auto msg = cmd(serial, tag);
        EXPECT_EQ(host.handle_message(msg.data(), static_cast<int>(msg.size()), client, 0),
                  serial == 4002 ? 1 : tag == 'a');
    }
    // Each arrival is acknowledged, the duplicate too; the gap asked for once.
    EXPECT_EQ(direct_values(m.session, 101, 'A'), (std::vector<uint32_t>{4001, 4003, 4002, 4001}));
    EXPECT_EQ(direct_values(m.session, 101, 'X'), (std::vector<uint32_t>{4002}));
    EXPECT_EQ(host.count_held_messages(), 1);
    host.receive_all(); // the held 4003 runs now
    EXPECT_EQ(host.count_held_messages(), 0);
    std::string got;
    int length = 0;
    while (const uint8_t* c = host.get_command_queue()->next_due(9, &length))
        got += static_cast<char>(*c);
    EXPECT_EQ(got, "abc");
    // A repeated gap is asked for again only after 500 ms.
    const auto ahead = cmd(4006, 'f');
    host.handle_message(ahead.data(), static_cast<int>(ahead.size()), client, 0);
    host.handle_message(ahead.data(), static_cast<int>(ahead.size()), client, 0);
    EXPECT_EQ(direct_values(m.session, 101, 'X').size(), 2u);
    m.time += 500;
    host.handle_message(ahead.data(), static_cast<int>(ahead.size()), client, 0);
    EXPECT_EQ(direct_values(m.session, 101, 'X'), (std::vector<uint32_t>{4002, 4004, 4004}));
    // Acknowledgements and requests too short for their serial are dropped.
    const uint8_t short_ack[4] = {'A'};
    EXPECT_EQ(host.handle_message(short_ack, 4, client, 0), 0);
    EXPECT_EQ(host.handle_message(reinterpret_cast<const uint8_t*>("X\0\0"), 4, client, 0), 0);
}

TEST(CommDelivery, SentMessagesAreKeptUntilAcknowledgedAndResentOnRequest) {
    Machines m(2, 1);
    VOK_Comm_Handler& host = *m.h[0];
    const uint32_t client = 102;
    m.session.loss = 100; // the client hears nothing
    // Far more than the design's 501 records: the store grows and keeps every one.
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(host.NewCmnd("c", 1, 1), 1);
    EXPECT_EQ(host.count_pending_deliveries(), 700);
    // Acknowledging one serial releases it; the rest wait.
    const uint8_t ack[8] = {'A', 0, 0, 0, 0xd1, 0x07, 0, 0}; // 2001, the host's first serial
    EXPECT_EQ(host.handle_message(ack, 8, client, 0), 1);
    EXPECT_EQ(host.count_pending_deliveries(), 699);
    // A request for a stored serial is answered with the copy, once per 500 ms; a released one is
    // not answered at all.
    m.session.loss = 0;
    const size_t before = m.session.sent.size();
    const uint8_t ask[8] = {'X', 0, 0, 0, 0xd2, 0x07, 0, 0}; // 2002
    EXPECT_EQ(host.handle_message(ask, 8, client, 0), 1);
    EXPECT_EQ(host.handle_message(ask, 8, client, 0), 1);
    ASSERT_EQ(m.session.sent.size(), before + 1);
    EXPECT_EQ(m.session.sent.back().second.size(), 13u);
    EXPECT_EQ(m.session.sent.back().second[8], 0xd2);
    const uint8_t ask_released[8] = {'X', 0, 0, 0, 0xd1, 0x07, 0, 0};
    EXPECT_EQ(host.handle_message(ask_released, 8, client, 0), 1);
    EXPECT_EQ(m.session.sent.size(), before + 1);
}

TEST(CommDelivery, RequestsAreNotAnsweredDuringSetup) {
    VOK_Comm_Handler host;
    Faulty_Session session(3);
    session.join(101);
    session.join(102);
    const uint32_t ids[10] = {0, 101, 102};
    host.begin_network_game(&session, ids, 1, 1);
    comm_test::one_step_turns(host);
    host.NewCmnd("c", 1, 1);
    host.reset_game_state();
    host.unlink_to_level(VOK_Comm_Handler::link_options_exchanged);
    // Back in setup the request is dropped.
    const uint8_t ask[8] = {'X', 0, 0, 0, 0xd1, 0x07, 0, 0};
    const size_t before = session.sent.size();
    EXPECT_EQ(host.handle_message(ask, 8, 102, 0), 0);
    EXPECT_EQ(session.sent.size(), before);
}

TEST(CommDelivery, AnUnacknowledgedMessageIsResentThenGivenUp) {
    Faulty_Session session(5);
    session.join(101);
    session.join(102);
    session.join(103);
    uint32_t time = 1000;
    VOK_Comm_Handler client;
    client.clock = [&time] { return time; };
    const uint32_t ids[10] = {0, 101, 102, 103};
    client.begin_network_game(&session, ids, 2, 1);
    comm_test::one_step_turns(client);
    client.NewCmnd("c", 1, 2);
    const std::vector<uint8_t> copy = session.sent.back().second;
    // Seat 1 acknowledges; seat 3 never does.
    const uint8_t ack[8] = {'A', 0, 0, 0, 0xa1, 0x0f, 0, 0}; // 4001
    EXPECT_EQ(client.handle_message(ack, 8, 101, 0), 1);
    session.sent.clear();
    // No resend before the waiting time (2 s while the game starts).
    time += 1999;
    client.poll();
    EXPECT_TRUE(session.sent.empty());
    for (int i = 0; i < 260; ++i) {
        time += 2000;
        client.poll();
    }
    // 240 copies, to seat 3 only, then given up: a client reports the player missing once.
    int copies = 0;
    for (const auto& [from, bytes] : session.sent)
        if (bytes == copy) ++copies;
    EXPECT_EQ(copies, 240);
    EXPECT_EQ(client.get_delivery_counts().given_up, 1u);
    EXPECT_EQ(direct_values(session, 102, '?'), (std::vector<uint32_t>{103}));
}

// The serial of the newest sequenced message the machine with the id sent.
uint32_t last_serial_sent(const Faulty_Session& s, uint32_t from) {
    for (auto it = s.sent.rbegin(); it != s.sent.rend(); ++it)
        if (it->first == from && it->second.size() >= 12 && it->second[0] != 'A' && it->second[0] != 'X') {
            uint32_t x = 0;
            std::memcpy(&x, it->second.data() + 8, 4);
            return x;
        }
    return 0;
}

TEST(CommDelivery, ABusySendGivesItsSerialBack) {
    VOK_Comm_Handler h;
    Faulty_Session session(9);
    session.join(101);
    session.join(102);
    const uint32_t ids[10] = {0, 101, 102};
    h.begin_network_game(&session, ids, 1, 1);
    comm_test::one_step_turns(h);
    h.reset_game_state();
    h.unlink_to_level(VOK_Comm_Handler::link_options_exchanged); // setup again
    const uint8_t d[12] = {'D'};
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(h.send_sequenced('D', d, sizeof d), 0);
    const uint32_t serial = last_serial_sent(session, 101);
    // The 255th and 256th messages of the turn would get sequence 0: refused, their serial unused.
    EXPECT_EQ(h.send_sequenced('D', d, sizeof d), comm_err_busy);
    EXPECT_EQ(h.send_sequenced('D', d, sizeof d), comm_err_busy);
    ASSERT_EQ(h.send_sequenced('D', d, sizeof d), 0);
    EXPECT_EQ(last_serial_sent(session, 101), serial + 1);
    EXPECT_EQ(session.sent.back().second[1], 1);
    // A message as long as the receive buffer is never sent: receivers would drop it.
    const std::vector<uint8_t> big(VOK_Comm_Handler::max_message - VOK_Comm_Handler::sequenced_header, '>');
    EXPECT_EQ(h.send_sequenced('>', big.data(), static_cast<int>(big.size())), comm_e_fail);
    EXPECT_EQ(h.send_sequenced('>', big.data(), static_cast<int>(big.size()) - 1), 0);
}

TEST(CommSenders, OnlyTheHostSteersAndPastTurnsAreRefused) {
    Machines m(3, 1);
    VOK_Comm_Handler& h = *m.h[1]; // seat 2, a client at turn 4
    uint32_t serial[4] = {0, 2000, 4000, 6000};
    const auto from = [&](int seat, uint8_t code, uint32_t turn, std::vector<uint8_t> payload) {
        // The settings and the refusal are direct messages: they take no serial.
        const auto msg =
            sequenced(code, turn, code == 'Z' || code == 'I' ? 0 : ++serial[seat], std::move(payload));
        return h.handle_message(msg.data(), static_cast<int>(msg.size()), 100 + static_cast<uint32_t>(seat),
                                0);
    };
    std::vector<uint8_t> kick_3(16, 0);
    kick_3[0] = 3;
    kick_3[4] = 103;
    std::vector<uint8_t> settings(VOK_Comm_Handler::packed_options_size);
    h.pack_player_options(settings.data());
    struct Case {
        const char* what;
        int seat;
        uint8_t code;
        uint32_t turn;
        std::vector<uint8_t> payload;
        int taken;
    } cases[] = {
        {"settings from a client", 3, 'Z', 6, settings, 0},
        {"settings from the host", 1, 'Z', 6, settings, 1},
        {"settings too short", 1, 'Z', 6, {0, 0, 0, 0}, 0},
        {"a pause from a client", 3, 'P', 6, {0}, 0},
        {"a resume from a client", 3, 'U', 6, {0}, 0},
        {"a speed from a client", 3, 'S', 6, {0, 0, 0, 0, 0, 0}, 0},
        {"a refusal from a client", 3, 'I', 6, {0}, 0},
        {"a kick from a client", 3, 'K', 6, kick_3, 0},
        {"a command of the current turn", 3, '>', 4, {'c'}, 0},
        {"a command of a passed turn", 3, '>', 2, {'c'}, 0},
        {"a command of a later turn", 3, '>', 5, {'c'}, 1},
        {"a message as long as the buffer", 3, '>', 9,
         std::vector<uint8_t>(VOK_Comm_Handler::max_message - VOK_Comm_Handler::sequenced_header, 'c'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(from(c.seat, c.code, c.turn, c.payload), c.taken) << c.what;
    --serial[3]; // the message dropped for its length never took its serial
    // Nothing a client sent emptied seat 3.
    EXPECT_EQ(h.get_player_state(3), 2);
    EXPECT_EQ(h.is_dropped(3), 0);
    // The host's kick, stamped for turn 8, keeps seat 3's commands of earlier turns and drops the rest.
    EXPECT_EQ(from(3, '>', 7, {'e'}), 1);
    EXPECT_EQ(from(3, '>', 8, {'l'}), 1);
    EXPECT_EQ(from(1, 'K', 8, kick_3), 1);
    EXPECT_EQ(h.get_player_state(3), 0);
    std::string kept;
    int length = 0, player = 0;
    while (const uint8_t* c = h.get_command_queue()->next_pending(&length, &player)) {
        EXPECT_EQ(player, 3);
        kept += static_cast<char>(*c);
    }
    EXPECT_EQ(kept, "ce");
}

TEST(CommVersion, TheStartUpCheckAcceptsOnlyUsableVersions) {
    struct Case {
        int v[4];
        int accepted;
    } cases[] = {
        {{4, 7, 0, 177}, 1},  {{4, 7, 0, 176}, 0},  {{4, 7, 1, 0}, 1},    {{4, 6, 3, 515}, 0},
        {{4, 6, 3, 516}, 1},  {{4, 6, 4, 0}, 1},    {{4, 6, 2, 9999}, 0}, {{4, 5, 9, 9}, 0},
        {{5, 0, 2045, 9}, 0}, {{5, 0, 2046, 0}, 1}, {{5, 1, 0, 0}, 1},    {{6, 0, 0, 0}, 1},
        {{1, 2, 3, 12}, 1},   {{1, 2, 3, 13}, 0},   {{2, 9, 9, 9}, 0},    {{0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VOK_Comm_Handler::version_accepted(c.v[0], c.v[1], c.v[2], c.v[3]), c.accepted)
            << c.v[0] << "." << c.v[1] << "." << c.v[2] << "." << c.v[3];
    EXPECT_EQ(VOK_Comm_Handler::check_dplay_version(), 1);
}

} // namespace comm_delivery_test_tests
