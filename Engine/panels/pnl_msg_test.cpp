/*
 * Drives message panels with a hand-set clock to check how long messages last, how spoken ones
 * queue, which voice names count as plain and which rectangle a rendered message reports. The
 * fixture links two panels to each other, so a voice on one holds back the other. Time moves only
 * when a test changes fake_now, and idle_for also gives both panels the idle calls in which expiry
 * and voice checks happen.
 */
#include "Engine/panels/pnl_msg.h"

#include "Engine/panels/panel_test_support.h"
#include "Platform/clock.h"

#include <cstring>

namespace pnl_msg_tests {

namespace {

uint32_t fake_now = 0;
uint32_t fake_clock() {
    return fake_now;
}

class Message_Test : public Widget_Test {
  protected:
    void SetUp() override {
        Widget_Test::SetUp();
        plat_set_clock(fake_clock);
        fake_now = 100000;
        for (pnl_msg* m : {&a, &b})
            m->setup(area, &root, 0, 0, 300, 40, 0);
        a.link(&b, nullptr);
        b.link(&a, nullptr);
    }
    void TearDown() override {
        // The fake clock is removed so that it does not leak into tests that run afterwards.
        plat_set_clock(nullptr);
        Widget_Test::TearDown();
    }
    void idle_for(uint32_t ms) {
        // Steps of 10 ms let both panels see time pass gradually; a value that is not a multiple
        // of 10 is rounded up.
        for (uint32_t t = 0; t < ms; t += 10) {
            fake_now += 10;
            a.handle_idle();
            b.handle_idle();
        }
    }
    pnl_msg a{nullptr, 8, 14};
    pnl_msg b{nullptr, 8, 14};
};

TEST_F(Message_Test, TimedMessagesExpireAndRepeatsChangeNothing) {
    EXPECT_EQ(a.show_message(1, "hello", 255, 0, nullptr, 0, 0, 0, nullptr, -1), 1);
    EXPECT_TRUE(a.is_active());
    fake_now += 5000;
    EXPECT_EQ(a.show_message(1, "hello", 255, 0, nullptr, 0, 0, 0, nullptr, -1), 0);
    EXPECT_EQ(a.get_start_time(), 100000u); // not renewed
    // The clock reaches 109990 here, 10 ms short of the end at 110000, and the next 20 ms cross
    // it.
    idle_for(4990);
    EXPECT_TRUE(a.is_showing());
    idle_for(20);
    EXPECT_FALSE(a.is_showing()); // 10000 ms by default
    EXPECT_FALSE(a.is_active());

    a.show_message(3, "short", 255, 0, nullptr, 0, 0, 2000, nullptr, -1);
    idle_for(2010);
    EXPECT_FALSE(a.is_showing());
    a.show_message(4, "again", 255, 0, nullptr, 0, 0, 0, nullptr, -1); // 0 keeps the last duration
    idle_for(2010);
    EXPECT_FALSE(a.is_showing());
    a.show_message(2, "stays", 255, 0, nullptr, 0, 0, 0, nullptr, -1); // kind 2 until cleared
    idle_for(20000);
    EXPECT_TRUE(a.is_showing());
    EXPECT_EQ(a.clear_message(), -1);
    EXPECT_FALSE(a.is_showing());
}

TEST_F(Message_Test, SpokenMessagesWaitForTheLinkedVoiceInQueueOrder) {
    a.show_message(0, "speaking", 255, 0, nullptr, 0, 0, 0, "intro", -1);
    a.voice = 7; // as if the voice had started: no sound manager runs in these tests
    a.voice_check_time = fake_now;
    fake_now += 10;
    EXPECT_EQ(b.show_message(0, "first", 255, 0, nullptr, 0, 0, 0, "v1", -1), 1);
    fake_now += 10;
    EXPECT_EQ(a.show_message(0, "second", 255, 0, nullptr, 0, 0, 0, "v2", -1), 1);
    EXPECT_FALSE(b.is_showing());
    EXPECT_EQ(b.queued(), 1u);
    EXPECT_EQ(a.queued(), 1u);
    // The voice check was stamped at 100000 and the clock stands at 100020, so the check falls due
    // within this second. The message of b was queued at 100010 and that of a at 100020, so b goes
    // first.
    idle_for(1000); // the voice check drops the voice and shows the oldest waiting message
    EXPECT_FALSE(a.is_speaking());
    EXPECT_TRUE(b.is_showing());
    EXPECT_STREQ(b.get_text(), "first");
    EXPECT_STREQ(a.get_text(), "speaking"); // the message that spoke stays until its own end
    EXPECT_EQ(a.queued(), 1u);
    EXPECT_EQ(a.show_next_queued(), 1);
    EXPECT_STREQ(a.get_text(), "second");
}

TEST_F(Message_Test, VoiceNamesFromScenariosArePlainNamesOnly) {
    struct Case {
        const char* name;
        int plain;
    } cases[] = {
        {"intro", 1}, {"scene 2 voice", 1}, {"", 0},     {nullptr, 0},  {"../../etc/passwd", 0},
        {"..", 0},    {"a/b", 0},           {"a\\b", 0}, {"C:boot", 0}, {"x..y", 0},
    };
    // "x..y" has no separator, yet it must fail because ".." is refused anywhere in a name.
    for (const Case& c : cases)
        EXPECT_EQ(pnl_msg::is_plain_voice_name(c.name), c.plain) << (c.name ? c.name : "null");
}

TEST_F(Message_Test, RenderedMessagesCopyOnlyTheirTextBox) {
    LOGFONT lf{};
    lf.lfHeight = -14;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirect(&lf);
    ASSERT_NE(font, nullptr);
    pnl_msg m(font, 7, 16);
    m.setup(area, &root, 100, 200, 400, 40, 0);
    ASSERT_NE(m.buffer, nullptr);
    m.show_message(5, "right", 255, 0, nullptr, 0, 0, 0, nullptr, -1);
    RECT r;
    m.get_rect(&r);
    // Right edges are inclusive, so a panel 400 wide at 100 ends at 499.
    EXPECT_EQ(r.right, 100 + 400 - 1); // kind 5: right-aligned in the panel
    EXPECT_GT(r.left, 100 + 300);
    EXPECT_EQ(r.top, 200);
    m.clear_message();
    m.get_rect(&r); // hidden: the full rectangle
    EXPECT_EQ(r.left, 100);
    DeleteObject(font);
}

} // namespace

} // namespace pnl_msg_tests
