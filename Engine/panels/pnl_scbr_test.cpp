#include "Engine/panels/pnl_scbr.h"

#include "Engine/panels/panel_test_support.h"
#include "Engine/panels/pnl_txt.h"
#include "Platform/clock.h"

#include <algorithm>
#include <string>

namespace pnl_scbr_tests {

namespace {

uint32_t fake_now = 0;
uint32_t fake_clock() {
    return fake_now;
}

class Scroll_Bar_Test : public Widget_Test {
  protected:
    void SetUp() override {
        Widget_Test::SetUp();
        plat_set_clock(fake_clock);
        fake_now = 5000;
        bar.name = "s";
    }
    void TearDown() override {
        plat_set_clock(nullptr);
        Widget_Test::TearDown();
    }
    int count_of(const std::string& entry) const {
        const Log l = log();
        return static_cast<int>(std::count(l.begin(), l.end(), entry));
    }
    VOK_Value_Scroll_Bar bar;
};

TEST_F(Scroll_Bar_Test, VerticalPartLayoutAndThumbPlacement) {
    bar.setup(area, &root, 10, 20, 16, 100, nullptr, nullptr, 0, 10, 1, 3, 1, 0);
    const int x = 10, y = 20;
    EXPECT_EQ(bar.arrow1.left, x + 2);
    EXPECT_EQ(bar.arrow1.top, y + 2);
    EXPECT_EQ(bar.arrow1.right, x + 13);
    EXPECT_EQ(bar.arrow1.bottom, y + 13);
    EXPECT_EQ(bar.arrow2.top, y + 86);
    EXPECT_EQ(bar.arrow2.bottom, y + 97);
    EXPECT_EQ(bar.thumb_y_min, y + 14);
    EXPECT_EQ(bar.thumb_y_max, y + 74);
    bar.set_position(9); // the last position sits exactly at the maximum
    EXPECT_EQ(bar.thumb_y, y + 74);
    bar.set_position(5);
    EXPECT_EQ(bar.thumb_y, y + 14 + (74 - 14) * 5 / 10);
    EXPECT_EQ(bar.page_before.bottom, bar.thumb_y - 1);
    EXPECT_EQ(bar.page_after.top, bar.thumb_y + 12);

    // A horizontal value bar has no arrows: its end columns are zero-width arrows, and its last
    // position follows the formula, short of the maximum.
    VOK_Horizontal_Scroll_Bar h;
    h.setup(area, &root, 100, 300, 200, 16, nullptr, nullptr, 0, 10, 1, 3, 1, 0);
    EXPECT_EQ(h.arrow1.left, h.arrow1.right);
    EXPECT_EQ(h.arrow1.left, 100);
    EXPECT_EQ(h.arrow2.left, 299);
    EXPECT_EQ(h.thumb_x_min, 101);
    EXPECT_EQ(h.thumb_x_max, 100 + 200 - 16 + 1);
    h.set_position(9);
    EXPECT_EQ(h.thumb_x, 101 + (285 - 101) * 9 / 10);
    EXPECT_LT(h.thumb_x, h.thumb_x_max);
    h.set_position(0);
    h.handle_mouse_down(1, 100, 305, 0, 0); // the first column hits the zero-width arrow 1
    EXPECT_EQ(h.pressed_part, pnl_scbr::part_arrow1);
    h.handle_mouse_up(1, 100, 305, 0, 0);
}

TEST_F(Scroll_Bar_Test, ArrowsStepClampAndRepeatWhileHeld) {
    bar.setup(area, &root, 0, 0, 16, 100, nullptr, nullptr, 0, 10, 1, 3, 1, 0);
    bar.set_position(9);
    mouse(WM_LBUTTONDOWN, 5, 90); // arrow 2 at the end: nothing moves, nothing is sent
    mouse(WM_LBUTTONUP, 5, 90);
    EXPECT_EQ(log(), Log{"action s 5 9"});

    clear();
    bar.set_range(100, 0);
    mouse(WM_LBUTTONDOWN, 5, 90);
    for (int t = 0; t < 1000; t += 10) {
        fake_now += 10;
        bar.handle_idle();
    }
    // One step at the press, then after 250 ms one every 100 ms.
    EXPECT_EQ(bar.get_position(), 9);
    EXPECT_EQ(count_of("action s 4 9"), 1);

    // Off the arrow the repeat stops; back on it restarts with an immediate step.
    mouse(WM_MOUSEMOVE, 5, 50);
    for (int t = 0; t < 500; t += 10) {
        fake_now += 10;
        bar.handle_idle();
    }
    EXPECT_EQ(bar.get_position(), 9);
    mouse(WM_MOUSEMOVE, 5, 91);
    EXPECT_EQ(bar.get_position(), 10);
    mouse(WM_LBUTTONUP, 5, 91);
    EXPECT_EQ(log().back(), "action s 5 10");
}

TEST_F(Scroll_Bar_Test, HeldPageAreaStopsWhenTheThumbReachesThePointer) {
    bar.setup(area, &root, 0, 0, 16, 200, nullptr, nullptr, 0, 100, 1, 10, 1, 0);
    mouse(WM_LBUTTONDOWN, 5, 150);
    EXPECT_EQ(bar.get_position(), 10);
    for (int t = 0; t < 5000; t += 10) {
        fake_now += 10;
        bar.handle_idle();
    }
    mouse(WM_LBUTTONUP, 5, 150);
    // Stopped with the thumb under the pointer: no page area holds it any more.
    EXPECT_LE(bar.thumb.top, 150 + 12);
    EXPECT_GE(bar.thumb.bottom + 12, 150);
    EXPECT_LT(bar.get_position(), 99);
}

TEST_F(Scroll_Bar_Test, ThumbDragGoesToPositionsAndStopsAtTheEnds) {
    bar.setup(area, &root, 0, 0, 16, 100, nullptr, nullptr, 0, 10, 1, 3, 1, 0);
    const int grab = bar.thumb_y + 3;
    mouse(WM_LBUTTONDOWN, 5, grab);
    mouse(WM_MOUSEMOVE, 5, grab + 30);
    EXPECT_EQ(bar.get_position(), 30 * 10 / 60);
    mouse(WM_MOUSEMOVE, 5, grab + 500);
    EXPECT_EQ(bar.get_position(), 9);
    EXPECT_EQ(bar.thumb_y, bar.thumb_y_max);
    mouse(WM_MOUSEMOVE, 5, -200);
    EXPECT_EQ(bar.get_position(), 0);
    mouse(WM_LBUTTONUP, 5, -200);
    EXPECT_EQ(log().back(), "action s 5 0");
}

TEST_F(Scroll_Bar_Test, AttachedTextPanelSetsTheRangeAndFollowsTheBar) {
    pnl_txt text;
    text.setup_one_font(area, &root, 100, 100, 200, 10 * 16, nullptr, 8, 14, nullptr, 0, 255, 0, 0, 0,
                        nullptr);
    pnl_scbr s;
    s.setup(area, &root, 300, 100, 16, 160, nullptr, nullptr, nullptr, nullptr, 16, 16, &text, 0, 0);
    text.attach_scroll_bar(&s, 0);
    for (int i = 0; i < 25; ++i)
        text.append_line(("line " + std::to_string(i)).c_str(), i);
    EXPECT_EQ(text.get_visible_lines(), 10);
    EXPECT_EQ(s.get_count(), 25 - 10 + 1);
    s.handle_mouse_down(1, 305, 250, 0, 0); // arrow 2: the text scrolls a line, the bar follows
    s.handle_mouse_up(1, 305, 250, 0, 0);
    EXPECT_EQ(text.get_top_line(), 1);
    EXPECT_EQ(s.get_position(), 1);
    text.scroll(7, 0, 1);
    EXPECT_EQ(s.get_position(), 15);
    EXPECT_EQ(s.thumb_y, s.thumb_y_max);
}

} // namespace

} // namespace pnl_scbr_tests
