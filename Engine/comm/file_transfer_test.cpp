/*
 * Tests the transfer by letting two VOK_File_Transfer objects talk through in-memory outboxes
 * instead of a network, with real files in two temporary folders. What a side sends lands in its
 * Fake_Link's outbox; Pair::deliver hands it to the other side, on request with losses, repeats
 * and reordering drawn from a seeded generator, and Pair::run alternates delivery with the
 * periodic step of both sides. Both links read one clock that moves only when a test adds to it,
 * so timeouts are exact and runs repeatable. Receiver goes without the sending side and feeds the
 * guest hand-built packets, reading its answers back from the outbox. Pair::SetUp must have run
 * before either side is used, since it connects the clock and the folders.
 */
#include "Engine/comm/file_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Platform/byte_order.h"
#include "Platform/file.h"
#include "Platform/paths.h"

namespace file_transfer_tests {

using Bytes = std::vector<uint8_t>;

// One machine's side of the handler: what it sends goes to an outbox, by player number.
struct Fake_Link : VOK_File_Transfer_Link {
    int me = 1;
    // Stays 1 on both machines; only `me` is changed for the guest, so both agree on who may
    // announce and send data.
    int host = 1;
    // Null until Pair::SetUp points it at the shared time; now() reads through it without a check.
    uint32_t* clock = nullptr;
    // Indexed by player number. Players 1 to 3 are humans in the game, and a test writes 0 here to
    // take one out.
    int states[10] = {0, 2, 2, 2, 0, 0, 0, 0, 0, 0};
    std::deque<std::pair<int, Bytes>> outbox;
    std::vector<std::pair<int, int>> notes;
    std::string receiving = "*";
    int discards = 0;
    std::vector<int> received_types;
    std::vector<int> done_players;

    void send_file_message(int player, const uint8_t* m, int size) override {
        // Copied, because the outbox keeps the message after the call has returned while the
        // pointer belongs to the caller.
        outbox.emplace_back(player, Bytes(m, m + size));
    }
    int player_count() const override { return 3; }
    int player_state(int p) const override { return p >= 0 && p < 10 ? states[p] : 0; }
    int local_player() const override { return me; }
    int host_player() const override { return host; }
    uint32_t now() const override { return *clock; }
    void notify(int code, int param) override { notes.emplace_back(code, param); }
    void set_receiving_file(const char* path) override { receiving = path; }
    void discard_partial_file() override {
        ++discards;
        receiving = "*";
    }
    void file_received(int type, int32_t) override { received_types.push_back(type); }
    void needs_file_done(int p) override { done_players.push_back(p); }
    // Looks through all notes since the last clear, so a test that repeats a transfer must empty
    // `notes` first or an earlier round's note would satisfy it.
    bool noted(int code, int param) const {
        for (const auto& n : notes)
            if (n == std::make_pair(code, param)) return true;
        return false;
    }
};

// The result ends in a slash because the tests append bare file names to it directly.
std::string folder(const char* name) {
    const std::string f = plat_private_temp_dir() + name + "/";
    plat_create_directories(f.c_str());
    return f;
}

// Repeatable test content: the seed steps through a linear congruential sequence, wrapping at 32
// bits, and bits 16 to 23 of each value become a byte. Seed 0 gives 2531011 first, which shifted
// by 16 is the byte 38. Content that varies along the file makes a misplaced or repeated packet
// show up in a comparison.
Bytes pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& x : b) {
        seed = seed * 214013 + 2531011;
        x = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

// Builds the message without checking anything, so that tests can also announce bad names, types
// and sizes.
Bytes announce(const char* name, int type, int32_t size, int32_t value = 0) {
    Bytes m(VOK_File_Transfer::announce_size, 0);
    m[0] = '#';
    m[1] = 1;
    // No end is written: the zero fill ends a shorter name, and one of 402 characters would have
    // no ending zero at all.
    std::memcpy(m.data() + 2, name, std::min<size_t>(std::strlen(name), 402));
    plat_store_le32(m.data() + 404, static_cast<uint32_t>(type));
    plat_store_le32(m.data() + 408, static_cast<uint32_t>(value));
    plat_store_le32(m.data() + 412, static_cast<uint32_t>(size));
    return m;
}

// With count left at -1 the packet carries what remains of the file, at most 512 bytes: in a file
// of 5000 bytes, position 4608 gives 392. That form needs a position from 0 to the file's size,
// since the subtraction is unsigned. A count passed in is written as given, even 0 or 513, while
// the message stays 524 bytes long, so the receiver's checks can be tried one at a time.
Bytes packet(int32_t at, const Bytes& file, int count = -1) {
    if (count < 0) count = static_cast<int>(std::min<size_t>(512, file.size() - static_cast<size_t>(at)));
    Bytes m(VOK_File_Transfer::data_size, 0);
    m[0] = '$';
    plat_store_le32(m.data() + 4, static_cast<uint32_t>(count));
    plat_store_le32(m.data() + 8, static_cast<uint32_t>(at));
    // The bytes of the file the count names, as far as a packet holds them.
    for (int i = 0; i < count && i < 512; ++i)
        if (at + i >= 0 && static_cast<size_t>(at + i) < file.size())
            m[static_cast<size_t>(12 + i)] = file[static_cast<size_t>(at + i)];
    return m;
}

// A negative position travels as its two's complement bits, which lets a test send -5.
Bytes ack(uint8_t code, int32_t at) {
    Bytes m(12, 0);
    m[0] = '^';
    m[1] = code;
    plat_store_le32(m.data() + 4, static_cast<uint32_t>(at));
    return m;
}

// The host (player 1) and a receiving machine (player 2) with a network between them that can
// lose, repeat and reorder messages.
struct Pair : ::testing::Test {
    uint32_t t = 1000;
    Fake_Link host_link, guest_link;
    // Declared after the links they point to, so that they are destroyed first and their links are
    // still there meanwhile.
    VOK_File_Transfer host{&host_link}, guest{&guest_link};
    std::string send_dir = folder("send"), receive_dir = folder("receive");
    uint32_t noise = 12345;

    void SetUp() override {
        host_link.clock = guest_link.clock = &t;
        guest_link.me = 2;
        for (VOK_File_Transfer* x : {&host, &guest})
            for (int type : {1, 2, 4})
                x->set_folder(type, type == 2 ? receive_dir : (x == &host ? send_dir : receive_dir));
        // The loop gave both machines receive_dir for type 2. This moves the host's saves, so that
        // it ends with send_dir for all three types and the guest with receive_dir for all three.
        host.set_folder(2, send_dir);
        // Starts at 0, and until it is set the guest ignores announces without an answer.
        guest.transfers_accepted = 1;
    }
    // Removes an earlier file of the name first, as the tests share the two folders. The assertion
    // leaves only this helper when it fails; the calling test goes on.
    void put_file(const std::string& dir, const char* name, const Bytes& b) {
        const std::string p = dir + name;
        plat_delete_file(p.c_str());
        ASSERT_TRUE(plat_write_new_file(p, b.data(), b.size()));
    }
    // A file that cannot be read comes back empty, which differs from the non-empty content the
    // tests expect.
    Bytes read_file(const std::string& p) {
        std::string s;
        if (!plat_read_whole_file(p.c_str(), &s, 1 << 26)) return {};
        return Bytes(s.begin(), s.end());
    }
    // Gives 0 to 32767. The whole fault pattern follows from `noise` and the order of the draws,
    // so an added or moved draw changes every later fault.
    uint32_t draw() {
        noise = noise * 1103515245 + 12345;
        return (noise >> 16) & 0x7FFF;
    }
    // Messages held back past the step they were sent in, per direction (0: to the guest).
    std::vector<Bytes> late[2];
    // Moves every message across: with faults each may be lost (1 in 5), repeated (1 in 8) or held
    // back behind the next ones (1 in 6): to the end of this step's batch, or with `lag` to the next
    // step's, so that answers arrive after newer ones.
    void deliver(bool faults, bool lag = false) {
        // The guest's side goes first, so its answers to this step's packets reach the host within
        // the same call. What the host sends in reply waits for the next call.
        for (int side = 0; side < 2; ++side) {
            Fake_Link& from = side ? guest_link : host_link;
            VOK_File_Transfer& to = side ? host : guest;
            const int sender = side ? 2 : 1;
            std::deque<std::pair<int, Bytes>> batch;
            batch.swap(from.outbox);
            std::vector<Bytes> held;
            held.swap(late[side]);
            // With lag the messages kept from the last step stay in `held` and go out after this
            // step's whole batch, so newer ones overtake them. Without it they go first, and
            // `held` is then free for this batch's own.
            if (!lag) {
                for (const Bytes& m : held)
                    to.handle_file_message(m.data(), static_cast<int>(m.size()), sender);
                held.clear();
            }
            for (auto& [player, m] : batch) {
                // The draws follow one another, so each chance applies to what the one before let
                // through: of 120 messages about 24 are lost, 16 held back and 80 delivered at
                // once, 10 of those twice. A held message is not drawn for again and does arrive.
                // Without faults nothing is drawn and `noise` stays as it was.
                if (faults && draw() % 5 == 0) continue;
                if (faults && draw() % 6 == 0) {
                    (lag ? late[side] : held).push_back(m);
                    continue;
                }
                to.handle_file_message(m.data(), static_cast<int>(m.size()), sender);
                if (faults && draw() % 8 == 0)
                    to.handle_file_message(m.data(), static_cast<int>(m.size()), sender);
            }
            for (const Bytes& m : held)
                to.handle_file_message(m.data(), static_cast<int>(m.size()), sender);
        }
    }
    // Steps both sides 10 ms apart until the host has finished; false past the limit of steps.
    bool run(bool faults, int limit = 200000, bool lag = false) {
        for (int i = 0; i < limit; ++i) {
            deliver(faults, lag);
            // Both sides must have ended, as the guest can be finished while the host still waits
            // for a lost '3'. The default limit is 2,000 seconds of simulated time, well beyond
            // the two minutes after which a silent receive is given up, so reaching it means the
            // two are stuck.
            if (!host.is_sending_file() && !guest.is_receiving_file()) return true;
            t += 10;
            host.check_file_transfers();
            guest.check_file_transfers();
        }
        return false;
    }
};

// The sizes lie on and beside the 512 byte packet and the 4096 byte window; 70001 takes 136 whole
// packets and one of 369 bytes.
TEST_F(Pair, FilesArriveWholeThroughLossRepeatsAndReordering) {
    for (const size_t size :
         {size_t{1}, size_t{511}, size_t{512}, size_t{513}, size_t{4096}, size_t{4097}, size_t{70001}}) {
        for (const bool faults : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (faults ? " with faults" : ""));
            // Each round needs a name of its own, because the guest refuses a script whose name it
            // already has.
            const std::string name = "map" + std::to_string(size) + (faults ? "f" : "") + ".rms";
            const Bytes file = pattern(size, static_cast<uint32_t>(size));
            put_file(send_dir, name.c_str(), file);
            host_link.notes.clear();
            ASSERT_EQ(host.send_file(2, name.c_str(), 4), 1);
            ASSERT_TRUE(run(faults));
            EXPECT_EQ(read_file(receive_dir + name), file);
            EXPECT_TRUE(host_link.noted(6058, -1));
            EXPECT_TRUE(guest_link.noted(6058, 2));
            EXPECT_EQ(guest_link.receiving, "*");
            EXPECT_EQ(host.total_acknowledged, 0); // reset with the send file
        }
    }
}

// Late answers (a repeated restart request, an acknowledgement overtaken by newer ones) and lost
// last packets: the sender always resends from what the receiver has, so no transfer stops while both
// machines answer, at any size around the packet and window sizes.
TEST_F(Pair, LateAnswersAndLostLastPacketsNeverStopATransfer) {
    for (const size_t size : {size_t{512}, size_t{4096}, size_t{4097}, size_t{20480}, size_t{204801}})
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::to_string(size) + " seed " + std::to_string(seed));
            // Restarts the fault sequence for each transfer, so its draws do not depend on how
            // many the transfers before it used.
            noise = seed;
            const std::string name = "late" + std::to_string(size) + "-" + std::to_string(seed) + ".rms";
            const Bytes file = pattern(size, seed);
            put_file(send_dir, name.c_str(), file);
            host_link.notes.clear();
            ASSERT_EQ(host.send_file(2, name.c_str(), 4), 1);
            ASSERT_TRUE(run(true, 200000, true));
            ASSERT_EQ(read_file(receive_dir + name), file);
            // An acknowledgement names no file, so a late one from this transfer would be taken as
            // an answer about the next.
            late[0].clear();
            late[1].clear();
        }
}

TEST_F(Pair, PacketsAreWholeUpToTheLastOne) {
    struct Case {
        size_t size;
        std::vector<int> counts;
    } cases[] = {{512, {512}}, {513, {512, 1}}, {1500, {512, 512, 476}}};
    for (const Case& c : cases) {
        const std::string name = "p" + std::to_string(c.size) + ".rms";
        put_file(send_dir, name.c_str(), pattern(c.size, 7));
        ASSERT_EQ(host.send_file(2, name.c_str(), 4), 1);
        // Drops the announce, leaving only data packets to be counted.
        host_link.outbox.clear();
        Bytes ready = ack('4', 0);
        host.handle_file_message(ready.data(), 12, 2);
        std::vector<int> counts;
        // Six steps for at most three packets: the spare ones show that nothing is sent past the
        // end of the file.
        for (int i = 0; i < 6; ++i) {
            host.check_file_transfers();
            for (auto& [p, m] : host_link.outbox) {
                EXPECT_EQ(m.size(), 524u);
                counts.push_back(static_cast<int>(plat_load_le32(m.data() + 4)));
            }
            host_link.outbox.clear();
        }
        EXPECT_EQ(counts, c.counts) << c.size;
        EXPECT_EQ(host.send_state(2), VOK_File_Transfer::send_waiting_done);
        // No '3' was ever given, so the host still holds this file and would refuse the next
        // case's.
        host.cancel_file_send();
    }
}

TEST_F(Pair, TheSenderHoldsAt4096UnacknowledgedAndTakesOnlyNewerPositions) {
    put_file(send_dir, "big.rms", pattern(20000, 3));
    ASSERT_EQ(host.send_file(2, "big.rms", 4), 1);
    Bytes m = ack('4', 0);
    host.handle_file_message(m.data(), 12, 2);
    // Twelve steps could send 6144 bytes at a packet each, but the eighth packet reaches the 4096
    // byte limit and the player stalls there.
    for (int i = 0; i < 12; ++i)
        host.check_file_transfers();
    EXPECT_EQ(host.send_position(2), 4096);
    EXPECT_EQ(host.send_state(2), VOK_File_Transfer::send_stalled);
    // Only the first row moves anything: 2048 is newer, so it counts and sets the player sending
    // again. Then come an older position, a repeat, one past the file's 20000 bytes and a negative
    // one, and none of them changes the count or the state.
    for (const auto& [code, at, want_ack, want_state] :
         {std::make_tuple('0', 2048, 2048, 1), std::make_tuple('0', 1024, 2048, 1),
          std::make_tuple('0', 2048, 2048, 1), std::make_tuple('0', 20001, 2048, 1),
          std::make_tuple('0', -5, 2048, 1)}) {
        m = ack(static_cast<uint8_t>(code), at);
        host.handle_file_message(m.data(), 12, 2);
        EXPECT_EQ(host.acknowledged_by(2), want_ack) << at;
        EXPECT_EQ(host.send_state(2), want_state) << at;
    }
    EXPECT_EQ(host.total_acknowledged, 2048);
    // An acknowledgement from a player that is not being sent to changes nothing.
    m = ack('0', 4096);
    host.handle_file_message(m.data(), 12, 3);
    EXPECT_EQ(host.acknowledged_by(3), 0);
    // Done: the player is finished and no longer needs the file only for scenarios and saves.
    m = ack('3', 0);
    host.handle_file_message(m.data(), 12, 2);
    EXPECT_EQ(host.send_state(2), VOK_File_Transfer::send_idle);
    EXPECT_TRUE(host_link.done_players.empty());
}

struct Receiver : Pair {
    Bytes file = pattern(5000, 11);
    // The announce goes straight to the guest, so the host object plays no part. A leftover in.rms
    // has to go first or the announce would be refused, and the '4' that answers it is cleared so
    // that tests see only their own answers.
    void SetUp() override {
        Pair::SetUp();
        const Bytes a = announce("in.rms", 4, 5000);
        plat_delete_file((receive_dir + "in.rms").c_str());
        guest.handle_file_message(a.data(), static_cast<int>(a.size()), 1);
        ASSERT_TRUE(guest.is_receiving_file());
        guest_link.outbox.clear();
    }
    void give(int32_t at, int count = -1, int from = 1) {
        const Bytes m = packet(at, file, count);
        guest.handle_file_message(m.data(), static_cast<int>(m.size()), from);
    }
    // Empties the outbox as it reads, so each call returns only the answers since the one before.
    std::vector<std::pair<char, int32_t>> acks() {
        std::vector<std::pair<char, int32_t>> out;
        for (auto& [p, m] : guest_link.outbox)
            out.emplace_back(static_cast<char>(m[1]), static_cast<int32_t>(plat_load_le32(m.data() + 4)));
        guest_link.outbox.clear();
        return out;
    }
};

TEST_F(Receiver, AGapWaitsInTheWindowAndIsReportedOnce) {
    give(0);
    EXPECT_TRUE(acks().empty()); // 512 bytes: not yet worth a position acknowledgement
    // The guest has 512 bytes, so this packet leaves a gap from 512 to 1023. It is kept in the
    // window and a '5' asks the sender to go on from 512.
    give(1024);
    EXPECT_EQ(acks(), (std::vector<std::pair<char, int32_t>>{{'5', 512}}));
    // Fills the gap, after which the waiting packet is drained as well: 512 becomes 1024 and then
    // 1536.
    give(512);
    EXPECT_EQ(guest.receive_position(), 1536);
    // A repeat of an old packet forces the position at once.
    give(0);
    EXPECT_EQ(acks(), (std::vector<std::pair<char, int32_t>>{{'0', 1536}}));
    // Eight packets wait ahead of a gap; a ninth is dropped and counted.
    for (int k = 0; k < 9; ++k)
        give(2048 + 256 * k, 256);
    // The packets at 2048 to 3840 fill the eight slots; the ninth, at 4096, finds none free.
    EXPECT_EQ(guest.add_failures, 1);
    // Brings the position to 2048, where the first waiting packet starts, and the eight of 256
    // bytes then carry it to 4096.
    give(1536, 512);
    EXPECT_EQ(guest.receive_position(), 2048 + 256 * 8);
}

TEST_F(Receiver, DataThatDoesNotFitTheFileOrComesFromElsewhereIsDropped) {
    struct Case {
        const char* what;
        int32_t at;
        int count;
        int from;
    } cases[] = {
        {"no bytes", 0, 0, 1},          {"more than a packet", 0, 513, 1},  {"before the file", -512, 512, 1},
        {"past the end", 4900, 512, 1}, {"from another player", 0, 512, 2},
    };
    // Each case must leave the position at 0 and send no answer, so the next one starts from the
    // same state.
    for (const Case& c : cases) {
        give(c.at, c.count, c.from);
        EXPECT_EQ(guest.receive_position(), 0) << c.what;
        EXPECT_TRUE(acks().empty()) << c.what;
    }
    // A message shorter than its count says.
    Bytes m = packet(0, file);
    // The count still says 512, which needs 524 bytes, but only 100 arrive.
    m.resize(100);
    guest.handle_file_message(m.data(), 100, 1);
    EXPECT_EQ(guest.receive_position(), 0);
}

TEST_F(Receiver, TheWholeFileTakesItsNameAndLaterDataIsAnsweredDone) {
    EXPECT_NE(guest_link.receiving, "*");
    for (int32_t at = 0; at < 5000; at += 512)
        give(at);
    EXPECT_FALSE(guest.is_receiving_file());
    EXPECT_EQ(read_file(receive_dir + "in.rms"), file);
    EXPECT_EQ(guest_link.receiving, "*");
    EXPECT_EQ(acks().back(), std::make_pair('3', 0));
    // The receive is over, yet old data is still answered with '3', so a host that lost the first
    // one and resends learns that the file arrived.
    give(0);
    EXPECT_EQ(acks(), (std::vector<std::pair<char, int32_t>>{{'3', 0}}));
}

TEST_F(Receiver, AnnouncesWhileReceiving) {
    // The same announce before any data: ready again; another file, or after data: busy.
    Bytes a = announce("in.rms", 4, 5000);
    guest.handle_file_message(a.data(), static_cast<int>(a.size()), 1);
    EXPECT_EQ(acks(), (std::vector<std::pair<char, int32_t>>{{'4', 0}}));
    a = announce("other.rms", 4, 5000);
    guest.handle_file_message(a.data(), static_cast<int>(a.size()), 1);
    EXPECT_EQ(acks(), (std::vector<std::pair<char, int32_t>>{{'1', 0}}));
    give(0);
    a = announce("in.rms", 4, 5000);
    guest.handle_file_message(a.data(), static_cast<int>(a.size()), 1);
    EXPECT_EQ(acks(), (std::vector<std::pair<char, int32_t>>{{'1', 0}}));
    // Silence for two minutes: the receive is given up.
    t += 120001;
    // The clock stood still at 1000 through all the messages above, so the silence is 120001 ms,
    // one more than receive_timeout_ms.
    guest.check_file_transfers();
    EXPECT_FALSE(guest.is_receiving_file());
    // Giving up is reported with the same '3' as a finished file, so the host stops sending in
    // either case.
    EXPECT_EQ(acks(), (std::vector<std::pair<char, int32_t>>{{'3', 0}}));
    EXPECT_TRUE(guest_link.noted(6058, 2));
    EXPECT_FALSE(plat_file_exists((receive_dir + "in.rms").c_str()));
}

TEST_F(Pair, AnnouncesThatCannotBeTakenAreRefused) {
    put_file(receive_dir, "have.scx", {1, 2, 3});
    struct Case {
        const char* what;
        Bytes message;
    } cases[] = {
        {"a path", announce("../x.rms", 4, 10)},
        {"a name with a folder", announce("a/x.rms", 4, 10)},
        {"another extension", announce("x.exe", 4, 10)},
        {"a type of no folder", announce("x.rms", 3, 10)},
        {"no bytes", announce("x.rms", 4, 0)},
        {"too large", announce("x.rms", 4, 5 << 20)},
        {"a save smaller than its header", announce("x.ms1", 2, 3656)},
        {"a scenario the player has", announce("have.scx", 1, 10)},
    };
    // One case lies exactly on a limit: a save of 3656 bytes is a header with nothing after it and
    // is refused too.
    for (const Case& c : cases) {
        guest_link.outbox.clear();
        guest_link.notes.clear();
        guest.handle_file_message(c.message.data(), static_cast<int>(c.message.size()), 1);
        EXPECT_FALSE(guest.is_receiving_file()) << c.what;
        ASSERT_EQ(guest_link.outbox.size(), 1u) << c.what;
        EXPECT_EQ(guest_link.outbox[0].second[1], '2') << c.what;
        EXPECT_TRUE(guest_link.noted(6090, 2)) << c.what;
    }
    EXPECT_EQ(read_file(receive_dir + "have.scx"), (Bytes{1, 2, 3}));
    // A name without its end, and announces from a player that is not the host, make nothing.
    Bytes a = announce("x.rms", 4, 10);
    // Fills bytes 2 to 403, the whole name field, so no zero is left before the type at 404.
    std::memset(a.data() + 2, 'a', 402);
    guest_link.outbox.clear();
    guest.handle_file_message(a.data(), static_cast<int>(a.size()), 1);
    EXPECT_FALSE(guest.is_receiving_file());
    a = announce("x.rms", 4, 10);
    guest_link.outbox.clear();
    guest.handle_file_message(a.data(), static_cast<int>(a.size()), 3);
    EXPECT_TRUE(guest_link.outbox.empty());
    // Nor does anything before transfers are accepted.
    guest.transfers_accepted = 0;
    // Now the announce comes from the host, so the sender is no longer what stops it.
    guest.handle_file_message(a.data(), static_cast<int>(a.size()), 1);
    EXPECT_TRUE(guest_link.outbox.empty());
}

TEST_F(Pair, ASavedGameOfATakenNameTakesAFreeVariantWithAnEmptyHeader) {
    const Bytes old = {9, 9, 9};
    put_file(receive_dir, "game.ms1", old);
    Bytes save = pattern(5000, 5);
    put_file(send_dir, "game.ms1", save);
    ASSERT_EQ(host.send_file(2, "game.ms1", 2, 77), 1);
    ASSERT_TRUE(run(true));
    EXPECT_EQ(read_file(receive_dir + "game.ms1"), old);
    // The received save has its first 3656 bytes zeroed, while the remaining 1344 must match what
    // was sent.
    std::fill(save.begin(), save.begin() + 3656, 0);
    EXPECT_EQ(read_file(receive_dir + "game-2.ms1"), save);
    EXPECT_EQ(guest.save_sequence, 77);
    EXPECT_EQ(guest_link.received_types, (std::vector<int>{2}));
    // Exactly one entry, although the network repeats messages: the end of a player's transfer is
    // reported once.
    EXPECT_EQ(host_link.done_players, (std::vector<int>{2}));
}

TEST_F(Pair, ASenderGivesUpOnAPlayerThatNeverAnswers) {
    put_file(send_dir, "lost.rms", pattern(3000, 1));
    ASSERT_EQ(host.send_file(2, "lost.rms", 4), 1);
    Bytes m = ack('4', 0);
    host.handle_file_message(m.data(), 12, 2);
    // Every message to the player is lost from now on.
    for (int i = 0; i < 20000 && host.is_sending_file(); ++i) {
        t += 10;
        host.check_file_transfers();
        host_link.outbox.clear();
    }
    EXPECT_FALSE(host.is_sending_file());
    EXPECT_TRUE(host_link.noted(6058, -1));
    // Refused: the local player, a player not in the game, a busy player.
    put_file(send_dir, "x.rms", pattern(10, 1));
    EXPECT_EQ(host.send_file(1, "x.rms", 4), 0);
    host_link.states[3] = 0;
    EXPECT_EQ(host.send_file(3, "x.rms", 4), 0);
    EXPECT_EQ(host.send_file(2, "../x.rms", 4), 0);
    EXPECT_EQ(host.send_file(2, "missing.rms", 4), 0);
    EXPECT_EQ(host.send_file(2, "x.rms", 4), 1);
    // The same call succeeded just before; it fails now because player 2 has a transfer running.
    EXPECT_EQ(host.send_file(2, "x.rms", 4), 0);
    // While one file is out, another player is given that same file only, never another under its
    // name or type.
    host_link.states[3] = 2;
    // The file exists and has the same size as x.rms, so only its name differs from the one being
    // sent. The host has a single open file for all players, which is why a second player can join
    // only for that one.
    put_file(send_dir, "y.rms", pattern(10, 2));
    EXPECT_EQ(host.send_file(3, "y.rms", 4), 0);
    EXPECT_EQ(host.send_file(3, "x.rms", 1), 0);
    EXPECT_EQ(host.send_file(3, "x.rms", 4), 1);
}

} // namespace file_transfer_tests
