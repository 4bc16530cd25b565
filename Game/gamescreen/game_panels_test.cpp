/*
 * Tests the button's help texts and drawn number, then the resource panel's values, layout,
 * rollover help, blinking, polling and global instance pointer. Drawing is judged by reading
 * palette indexes back from the area or by the value rectangles that draw leaves behind. The
 * panel's callbacks read the fixture's own fields, so a test moves time by setting now and calling
 * handle_idle. Several tests run their cases on one panel, where state carries over from step to
 * step and the order of the cases matters.
 */
#include "Game/gamescreen/game_panels.h"

#include "Engine/objects/objects_test_support.h"
#include "Engine/panels/panel_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace game_panels_tests {

// ---------------------------------------------------------------- the game-layer button

TEST(Game_Button, HelpTextsAreCutToTheirFields) {
    tpnl_btn b;
    // Longer than both fields, so each setter has to cut it.
    const std::string long_text(600, 'x');
    b.set_help_text(long_text.c_str());
    b.set_long_help_text(long_text.c_str());
    EXPECT_EQ(std::string(b.help_text()).size(), 255u);
    EXPECT_EQ(std::string(b.long_help_text()).size(), 511u);
    b.set_help_text(nullptr);
    EXPECT_STREQ(b.help_text(), "");
}

TEST(Game_Button, NumberShownByMode) {
    struct Case {
        int mode, number;
        bool shown;
    } cases[] = {{0, 5, false},  {1, 0, true}, {1, -3, true}, {2, 0, false},
                 {2, -1, false}, {2, 4, true}, {3, 0, true}};
    for (const Case& c : cases) {
        // A new button for each case, so no mode or number carries over.
        tpnl_btn b;
        b.set_number_mode(c.mode);
        b.set_numbers(c.number, 0);
        EXPECT_EQ(b.shows_number(), c.shown) << c.mode << " " << c.number;
    }
}

class Game_Button_Drawing : public Panel_Test {};

// The outlined number stands in the top left corner, one pixel further right and down while pressed.
TEST_F(Game_Button_Drawing, NumberMovesWithThePress) {
    // A grey ramp: white is index 255, black index 0.
    PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    ds.set_palette_entries(0, 256, e);
    Probe parent;
    parent.setup(area, nullptr, 0, 0, 640, 480, 0);
    tpnl_btn b;
    ASSERT_EQ(b.setup(area, &parent, 100, 100, 38, 38, 8, -1, 1, 0), 1);
    LOGFONT lf{};
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirect(&lf);
    ASSERT_NE(font, nullptr);
    b.set_font(font, 7, 12);
    b.set_number_mode(1);
    b.set_numbers(7, 0);
    // Scans row by row and gives the topmost white pixel, the leftmost one in that row. The same
    // digit in the same font has the same shape, so the difference between two finds is exactly
    // the shift of the text.
    auto first_white = [&](int& fx, int& fy) {
        for (int y = 100; y < 138; ++y)
            for (int x = 100; x < 138; ++x)
                if (px(x, y) == 255) {
                    fx = x, fy = y;
                    return true;
                }
        return false;
    };
    area->clear(nullptr, 0);
    b.draw();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(first_white(x0, y0)) << "the number is drawn in white";
    // Wiped between the draws, or the scan could find the white of the unpressed number.
    area->clear(nullptr, 0);
    b.pressed = 1;
    b.draw();
    ASSERT_TRUE(first_white(x1, y1));
    EXPECT_EQ(x1 - x0, 1);
    EXPECT_EQ(y1 - y0, 1);
    // Mode 2 hides a zero.
    area->clear(nullptr, 0);
    b.pressed = 0;
    b.set_number_mode(2);
    b.set_numbers(0, 0);
    b.draw();
    // This also needs the button's own picture to be free of index 255.
    EXPECT_FALSE(first_white(x0, y0));
    // The button outlives the font here, so it must let go of the handle before the font is
    // deleted.
    b.set_font(nullptr, 0, 0);
    DeleteObject(font);
}

// ---------------------------------------------------------------- the resource panel

struct Resource_Panel : Panel_Test {
    void SetUp() override {
        Panel_Test::SetUp();
        world = objects_test::small_world();
        ASSERT_TRUE(world);
        player = world->get_player(1);
        screen.setup(area, nullptr, 0, 0, 800, 600, 0);
        ASSERT_EQ(inv.setup(area, &screen, nullptr, player), 1);
        // The setup leaves the panel at size 0; without a rectangle the rollover test would have
        // nothing to hit.
        inv.set_rect(200, 0, 500, 24);
        inv.clock = [this] { return now; };
        inv.game_state = [] { return 4; };
        inv.long_rollover = [this] { return long_help; };
    }
    // The arguments follow the attribute numbers 0 to 3, not the slots: food is slot 1, carbon 0,
    // metal 3 and nova 2.
    void values(float food, float carbon, float metal, float nova) {
        player->set_attribute(0, food);
        player->set_attribute(1, carbon);
        player->set_attribute(2, metal);
        player->set_attribute(3, nova);
    }
    // The room is what is left above the count, not the housing total.
    void population(float count, float cap, float room) {
        player->set_attribute(11, count);
        player->set_attribute(32, cap);
        player->set_attribute(4, room);
    }
    std::unique_ptr<VOK_Game_World> world;
    VOK_Player* player = nullptr;
    Probe screen;
    tpnl_inv inv;
    uint32_t now = 0;
    int long_help = 0;
};

TEST_F(Resource_Panel, ValuesTruncatedAndClamped) {
    // The fraction is cut towards zero, so -2.5 shows as -2 and not -3.
    values(1234.9f, 7.0f, -2.5f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(inv.value_text(1), "1234");
    EXPECT_EQ(inv.value_text(0), "7");
    EXPECT_EQ(inv.value_text(3), "-2");
    EXPECT_EQ(inv.value_text(2), "0") << "NaN shows 0";
    values(1e12f, 0, 0, 0);
    EXPECT_EQ(inv.value_text(1), "2147483647");
    struct Case {
        float count, cap, room;
        const char* text;
    } cases[] = {{37, 75, 3, "37/40"}, {37, 75, 50, "37/75"}, {0, 0, 0, "0/0"}};
    for (const Case& c : cases) {
        population(c.count, c.cap, c.room);
        EXPECT_EQ(inv.value_text(4), c.text);
    }
    // No player gives an empty text, not zeros.
    inv.set_player(nullptr);
    EXPECT_EQ(inv.value_text(1), "");
}

TEST_F(Resource_Panel, ColumnsAndRowByTheParentsWidth) {
    struct Case {
        int width, metal, y;
    } cases[] = {{800, 281, 0}, {1152, 281, 0}, {1024, 315, 0}, {1280, 394, -2}};
    for (const Case& c : cases) {
        // Changed directly on the parent: column and row read its width at each call, so the panel
        // needs no new setup. 1152 has no table row of its own and takes the one for 800.
        screen.width = c.width;
        EXPECT_EQ(inv.column(3), c.metal) << c.width;
        EXPECT_EQ(inv.row(), c.y) << c.width;
        // The values' rectangles, set by drawing, end inside the 20-pixel bar the panel lies in.
        inv.set_rect(200, 0, 500, 20);
        // Refreshes the rectangles for the new width; those of the previous case would be checked
        // otherwise.
        inv.draw();
        for (int slot = 0; slot < tpnl_inv::slot_count; ++slot) {
            EXPECT_GE(inv.value_rect(slot).top, inv.y) << c.width << " slot " << slot;
            EXPECT_LT(inv.value_rect(slot).bottom, inv.y + 20) << c.width << " slot " << slot;
        }
    }
}

TEST_F(Resource_Panel, RolloverByValueSlot) {
    inv.draw();
    const RECT metal = inv.value_rect(3);
    ASSERT_GT(metal.right, metal.left) << "drawing sets the value rectangles";
    int index = -1, extra = -1, mode = -1, id = -1;
    char text[8] = "x";
    long_help = 1;
    ASSERT_TRUE(inv.get_rollover_help(metal.left + 1, metal.top + 1, &index, &extra, &mode, &id, text, 8));
    EXPECT_EQ(id, 43204);
    EXPECT_EQ(index, 43204);
    EXPECT_EQ(mode, 1);
    EXPECT_STREQ(text, "");
    long_help = 0;
    // Takes the bottom edge itself, which still belongs to the value.
    ASSERT_TRUE(inv.get_rollover_help(metal.left + 1, metal.bottom, &index, &extra, &mode, &id, text, 8));
    EXPECT_EQ(id, 42204) << "edges count";
    // Between two values, still in the panel: no string, but the panel answers.
    const int gap = inv.value_rect(0).right + 1;
    ASSERT_LT(gap, inv.value_rect(1).left);
    ASSERT_TRUE(inv.get_rollover_help(gap, metal.top + 1, &index, &extra, &mode, &id, text, 8));
    EXPECT_EQ(id, 0);
    // The point lies below the panel, so the call returns 0 before it writes any of the outputs.
    EXPECT_FALSE(inv.get_rollover_help(10, 300, &index, &extra, &mode, &id, text, 8));
}

// The last blink starts at 0, so 749 is too early and 750 flips the phase. Each flip restarts the
// count from its own time, which puts the next ones at 1500 and 2250.
TEST_F(Resource_Panel, MarksBlinkEvery750ms) {
    inv.set_shortage(9, 1);
    inv.set_shortage(-1, 1);
    EXPECT_EQ(inv.marks_on(), 0) << "marks outside 0..6 are ignored";
    inv.set_shortage(2, 1);
    EXPECT_EQ(inv.marks_on(), 1);
    const struct {
        uint32_t at;
        int phase;
    } steps[] = {{100, 0}, {749, 0}, {750, 1}, {1499, 1}, {1500, 0}, {2250, 1}};
    for (const auto& s : steps) {
        now = s.at;
        inv.handle_idle();
        EXPECT_EQ(inv.blink_phase(), s.phase) << s.at;
    }
    inv.set_shortage(2, 0);
    EXPECT_EQ(inv.marks_on(), 0);
    // 2750 ms after the last flip, so only the missing mark holds the phase.
    now = 5000;
    inv.handle_idle();
    EXPECT_EQ(inv.blink_phase(), 1) << "no blinking without a mark: the phase stays";
    inv.set_shortage(6, 1);
    EXPECT_EQ(inv.marks_on(), 1) << "mark 6 counts, though it has no icon";
}

TEST_F(Resource_Panel, PollIntervalFollowsTheUpdateCost) {
    // The cost of -1 expects the 1000 left by the 81 before it, so these two must stay in this
    // order.
    const struct {
        int cost, interval;
    } cases[] = {{40, 500}, {41, 750}, {80, 750}, {81, 1000}, {-1, 1000}, {0, 500}};
    for (const auto& c : cases) {
        inv.update_cost = [&c] { return c.cost; };
        // More than the longest interval of 1000 ms, so every pass polls and asks for the cost.
        now += 2000;
        inv.handle_idle();
        EXPECT_EQ(inv.poll_interval(), c.interval) << c.cost;
    }
}

TEST_F(Resource_Panel, OnlyTheNewestPanelIsTheInstance) {
    EXPECT_EQ(tpnl_inv_instance, &inv);
    {
        tpnl_inv second;
        EXPECT_EQ(tpnl_inv_instance, &second);
    }
    // The fixture's panel is still alive, but the pointer does not go back to it.
    EXPECT_EQ(tpnl_inv_instance, nullptr);
    // Created first, so that the panel after it takes the pointer over and this one's end must not
    // clear it.
    auto older = std::make_unique<tpnl_inv>();
    tpnl_inv newer;
    older.reset();
    EXPECT_EQ(tpnl_inv_instance, &newer) << "deleting another panel leaves the instance";
}

} // namespace game_panels_tests
