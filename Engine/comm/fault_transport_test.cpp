// The spoiling transport: its fault text, losses, duplicates and delays by its own seed, and the
// transport's own messages passing untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/comm/comm_test_support.h"
#include "Engine/comm/fault_transport.h"

namespace {

TEST(NetFaults, TheFaultTextIsReadWholeOrRefused) {
    VOK_Net_Faults f;
    std::string error;
    ASSERT_TRUE(VOK_Net_Faults::parse("loss=0.2,dup=0.1,delay=0-300,seed=7", f, error)) << error;
    EXPECT_EQ(f.loss_ppm, 200000u);
    EXPECT_EQ(f.duplicate_ppm, 100000u);
    EXPECT_EQ(f.delay_min, 0u);
    EXPECT_EQ(f.delay_max, 300u);
    EXPECT_EQ(f.seed, 7u);
    ASSERT_TRUE(VOK_Net_Faults::parse("delay=5-5", f, error));
    EXPECT_TRUE(f.any());
    EXPECT_EQ(f.loss_ppm, 0u);
    for (const char* bad :
         {"", "loss", "loss=", "loss=1.5", "loss=-0.1", "loss=nan", "dup=0.1x", "delay=300-0",
          "delay=0-10001", "delay=5", "seed=-1", "seed=99999999999", "jitter=1", "loss=0.1,"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(VOK_Net_Faults::parse(bad, f, error));
        EXPECT_FALSE(error.empty());
    }
}

struct Spoiled {
    comm_test::Mailboxes mail;
    uint32_t time = 1000;
    std::vector<uint32_t> received; // first byte of each message taken, by order
    Spoiled() {
        mail.join(1);
        mail.join(2);
    }
    void send(int count) {
        for (int i = 0; i < count; ++i) {
            const uint8_t b = static_cast<uint8_t>(i);
            mail.Send(1, 2, &b, 1);
        }
    }
    void take(VOK_Fault_Transport& t) {
        int count = 0;
        while (t.GetMessageCount(2, &count) == comm_ok && count > 0) {
            uint8_t b[16] = {};
            uint32_t from = 0;
            int length = sizeof b;
            ASSERT_EQ(t.Receive(2, &from, b, &length), comm_ok);
            received.push_back(from == 0 ? 0xFFFFu : b[0]);
        }
    }
};

TEST(NetFaults, LossDuplicatesAndDelaysFollowTheSeed) {
    auto run = [](const char* text) {
        Spoiled s;
        VOK_Net_Faults f;
        std::string error;
        EXPECT_TRUE(VOK_Net_Faults::parse(text, f, error));
        VOK_Fault_Transport t(&s.mail, f, [&s] { return s.time; });
        s.send(200);
        for (int step = 0; step < 40; ++step) {
            s.take(t);
            s.time += 10;
        }
        return std::make_pair(s.received, t.counts());
    };
    // Everything lost, everything doubled.
    EXPECT_TRUE(run("loss=1").first.empty());
    EXPECT_EQ(run("dup=1").first.size(), 400u);
    // Some lost and some doubled: the counts add up, and one seed gives one pattern.
    const auto [some, counts] = run("loss=0.2,dup=0.1,seed=3");
    EXPECT_EQ(some.size(), counts.passed);
    EXPECT_EQ(counts.passed + counts.lost, 200u + counts.duplicated);
    EXPECT_GT(counts.lost, 10u);
    EXPECT_GT(counts.duplicated, 5u);
    EXPECT_EQ(run("loss=0.2,dup=0.1,seed=3").first, some);
    EXPECT_NE(run("loss=0.2,dup=0.1,seed=4").first, some);
    // Delays hold messages back by the clock and reorder them; nothing is lost.
    const auto [late, late_counts] = run("delay=0-300,seed=5");
    EXPECT_EQ(late.size(), 200u);
    EXPECT_GT(late_counts.delayed, 150u);
    bool reordered = false;
    for (size_t i = 1; i < late.size(); ++i)
        reordered = reordered || late[i] < late[i - 1];
    EXPECT_TRUE(reordered);
}

TEST(NetFaults, DelayedMessagesWaitAndTheSessionsOwnPass) {
    Spoiled s;
    VOK_Net_Faults f;
    f.loss_ppm = 1000000;
    f.delay_min = f.delay_max = 50;
    VOK_Fault_Transport t(&s.mail, f, [&s] { return s.time; });
    s.mail.system(2, comm_sys_destroyplayerorgroup, 1);
    s.send(3);
    s.take(t);
    EXPECT_EQ(s.received, std::vector<uint32_t>{0xFFFFu}); // lost, all but the session's message
    // Held back, not lost: nothing until the delay has passed.
    f.loss_ppm = 0;
    VOK_Fault_Transport slow(&s.mail, f, [&s] { return s.time; });
    s.received.clear();
    s.send(2);
    s.take(slow);
    EXPECT_TRUE(s.received.empty());
    // A buffer too small leaves the message in place and names its size.
    s.time += 50;
    uint32_t from = 0;
    int length = 0;
    uint8_t none[1];
    EXPECT_EQ(slow.Receive(2, &from, none, &length), comm_err_buffertoosmall);
    EXPECT_EQ(length, 1);
    s.take(slow);
    EXPECT_EQ(s.received, (std::vector<uint32_t>{0, 1}));
}

} // namespace
