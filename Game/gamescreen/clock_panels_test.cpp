#include "Game/gamescreen/clock_panels.h"

#include "Engine/objects/objects_test_support.h"
#include "Engine/panels/panel_host.h"
#include "Engine/panels/panel_test_support.h"
#include "Engine/world/game_world.h"

#include <cstdio>
#include <cstring>

namespace clock_panels_tests {

// Language strings as "s<id>", the countdown formats as "T%d"; no fonts.
struct String_Host : VOK_Panel_Host {
    VOK_Font_Info* get_font(int) override { return nullptr; }
    VOK_Wave_Sound* get_interface_sound(int) override { return nullptr; }
    void play_interface_sound(int, int, int) override {}
    void load_string(int id, char* buf, int length) override {
        std::snprintf(buf, static_cast<size_t>(length), id >= 11300 && id <= 11303 ? "T%%d" : "s%d", id);
    }
    HPALETTE get_palette() override { return nullptr; }
    bool is_active() override { return true; }
    bool is_single_player() override { return true; }
    void end_wait() override {}
};

class Clock_Test : public Widget_Test {
  protected:
    void SetUp() override {
        Widget_Test::SetUp();
        previous = VOK_Panel_Host::installed;
        VOK_Panel_Host::installed = &host;
        world = objects_test::small_world();
        ASSERT_TRUE(world);
    }
    void TearDown() override {
        VOK_Panel_Host::installed = previous;
        Widget_Test::TearDown();
    }
    void paint(int x1, int y1, int x2, int y2, int index) {
        ASSERT_TRUE(area->lock("test", 1));
        area->set_clip(0, 0, area->width - 1, area->height - 1);
        area->fill_rect(x1, y1, x2, y2, index);
        area->unlock("test");
    }
    String_Host host;
    VOK_Panel_Host* previous = nullptr;
    std::unique_ptr<VOK_Game_World> world;
};

// The bar: a percent clamped to 0..100 sets the width; the bar colour fills to two pixels short of
// the width, a black shadow the two pixels beyond; 0 keeps the full width and draws nothing.
TEST_F(Clock_Test, PercentBarWidthAndShadow) {
    struct Case {
        int percent, stored, width;
    } cases[] = {{150, 100, 200}, {50, 50, 100}, {-5, 0, 200}, {0, 0, 200}, {33, 33, 66}};
    for (const Case& c : cases) {
        paint(0, 0, 639, 479, 77);
        tpnl_per bar(area, &root, 40, 60, 200, 10, 150);
        ASSERT_EQ(bar.construction_failed, 0);
        bar.set_percent(c.percent);
        EXPECT_EQ(bar.get_percent(), c.stored) << c.percent;
        EXPECT_EQ(bar.width, c.width) << c.percent;
        bar.draw();
        if (c.stored == 0) {
            EXPECT_EQ(px(40, 60), 77);
            EXPECT_EQ(px(41, 62), 77);
            continue;
        }
        EXPECT_EQ(px(40, 60), 150) << c.percent;
        EXPECT_EQ(px(40 + c.width - 3, 60 + 7), 150) << c.percent;
        // The shadow: right of the bar and under it, inside the panel only.
        EXPECT_EQ(px(40 + c.width - 2, 62), 0) << c.percent;
        EXPECT_EQ(px(42, 60 + 8), 0) << c.percent;
        EXPECT_EQ(px(40 + c.width, 62), 77) << c.percent;
        EXPECT_EQ(px(40, 60 + 10), 77) << c.percent;
    }
}

// The clock's texts: direct with the speed factor, buffered with the speed's name (none for other
// speeds) and, in a single-player game, the difficulty; below a minute the hours and minutes are 0.
TEST_F(Clock_Test, ClockTexts) {
    tpnl_tim t;
    t.setup(area, &root);
    t.start_clock(world.get());
    t.set_mode(2);
    struct Case {
        uint32_t ms;
        float speed;
        bool single;
        const char* direct;
        const char* buffered;
    } cases[] = {
        {3725000, 1.5f, false, "01:02:05 (1.5)", "01:02:05 (s13102)"},
        {3725000, 1.7f, false, "01:02:05 (1.7)", "01:02:05 ()"},
        {59000, 1.0f, true, "00:00:59 (1.0)", "00:00:59 (s13101) (s11218)"},
        {60000, 2.0f, false, "00:01:00 (2.0)", "00:01:00 (s13103)"},
        {7200000, 3.0f, false, "02:00:00 (3.0)", "02:00:00 (3.0)"},
    };
    t.difficulty = [] { return 2; };
    for (const Case& c : cases) {
        world->world_time = c.ms;
        world->game_speed = c.speed;
        t.single_player = [&c] { return c.single; };
        t.handle_idle();
        EXPECT_EQ(t.text(false), c.direct);
        EXPECT_EQ(t.text(true), c.buffered);
    }
}

// A countdown shows its value rounded up to a multiple of 5 through its format, and renders again
// only when that rounded value changes. A player number beyond the world's, or any before the clock
// started, names no player: the slot countdown reads 0.
TEST_F(Clock_Test, CountdownRoundingRendersAndPlayers) {
    tpnl_tim t;
    t.setup(area, &root);
    int seconds = 123;
    t.slot_countdown = [&](int) { return seconds; };
    t.set_mode(4, 1);
    EXPECT_EQ(t.get_player(), nullptr); // before start_clock
    EXPECT_EQ(t.get_value(), 0);
    t.start_clock(world.get());
    t.set_mode(4, 99);
    EXPECT_EQ(t.get_player_number(), 0);
    t.set_mode(4, 1);
    EXPECT_EQ(t.get_player_number(), 1);
    EXPECT_EQ(t.get_value(), 123);
    EXPECT_EQ(t.text(true), "T12");
    t.set_rect(100, 100, 200, 24);
    ASSERT_TRUE(t.has_buffer());
    t.draw(); // the size change: rendered, nothing copied yet
    EXPECT_EQ(t.render_count(), 1);
    struct Step {
        int seconds, renders;
    } steps[] = {{124, 1}, {125, 1}, {126, 2}, {130, 2}, {0, 3}};
    for (const Step& s : steps) {
        seconds = s.seconds;
        t.handle_idle();
        t.draw();
        EXPECT_EQ(t.render_count(), s.renders) << s.seconds;
    }
    t.set_mode(0);
    EXPECT_EQ(t.active, 0);
}

// A fresh clock is set up shown in mode 0; the screen's set_mode(0) for a clock it does not use
// hides it, so that no stray "0" stands over the map.
TEST_F(Clock_Test, FreshClockHiddenByModeZero) {
    tpnl_tim t;
    t.setup(area, &root);
    t.start_clock(world.get());
    ASSERT_NE(t.active, 0);
    t.set_mode(0);
    EXPECT_EQ(t.active, 0);
    t.set_mode(2);
    EXPECT_NE(t.active, 0);
}

// The image is copied with index 1 as the transparent colour: what lies under the clock shows
// between the letters; right after a size change the clock is blank until its next draw.
TEST_F(Clock_Test, KeyedCopyAndBlankAfterResize) {
    LOGFONT lf{};
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirect(&lf);
    ASSERT_NE(font, nullptr);
    tpnl_tim t;
    t.font = font;
    t.setup(area, &root);
    t.start_clock(world.get());
    world->world_time = 3725000;
    world->game_speed = 1.0f;
    t.set_mode(2);
    paint(0, 0, 639, 479, 77);
    t.set_rect(50, 50, 300, 24);
    t.draw();
    auto count = [&](int index) {
        int n = 0;
        for (int y = 50; y < 74; ++y)
            for (int x = 50; x < 350; ++x) n += px(x, y) == index;
        return n;
    };
    EXPECT_EQ(count(77), 300 * 24); // blank after the size change
    t.draw();
    const int under = count(77);
    EXPECT_GT(under, 300 * 24 / 2); // the background shows round the text
    EXPECT_LT(under, 300 * 24);     // and the text is there
    EXPECT_EQ(count(1), 0);         // the key colour never reaches the screen
    RECT r;
    t.get_rect(&r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right, 349);
    DeleteObject(font);
}

} // namespace clock_panels_tests
