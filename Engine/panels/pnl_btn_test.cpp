/*
 * Drives a button through messages to its parent and compares the reports the parent records. An
 * entry such as "action b 2 7" holds the sender's name, the action code and the value. Most tests
 * use the fixture's button, which covers x 100 to 179 and y 100 to 119 and starts with id 7, and
 * then change the fields they are about. Since the log grows until clear is called, each phase
 * clears it or looks only at its last entry.
 */
#include "Engine/panels/pnl_btn.h"

#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/panels/panel_test_support.h"
#include "Platform/window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class Button_Test : public Widget_Test {
  protected:
    // The parent has to be set up first, because the button takes its area and its parent pointer.
    // Style 3 needs no picture, -1 means no sound, and notify mode 1 sends the click to the parent
    // as code 1.
    void SetUp() override {
        Widget_Test::SetUp();
        b.name = "b";
        b.setup(area, &root, 100, 100, 80, 20, 3, -1, 1, 7);
    }
    // As a member of the derived fixture the button is destroyed before root, its parent.
    pnl_btn b;
};

TEST_F(Button_Test, PressDragOutAndInReleaseInside) {
    mouse(WM_LBUTTONDOWN, 110, 110);
    mouse(WM_MOUSEMOVE, 300, 300);
    mouse(WM_MOUSEMOVE, 111, 111);
    mouse(WM_LBUTTONUP, 111, 111);
    // Leaving sends 3, coming back sends 2 again, and the release inside sends 3 followed by the
    // click, 1.
    EXPECT_EQ(log(), (Log{"action b 2 7", "action b 3 7", "action b 2 7", "action b 3 7", "action b 1 7"}));
    EXPECT_EQ(b.pressed, 0);
    EXPECT_EQ(panel_system().capture_panel, nullptr);

    clear(); // a release outside ends the press without a click
    mouse(WM_LBUTTONDOWN, 110, 110);
    mouse(WM_MOUSEMOVE, 0, 0);
    mouse(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(log(), (Log{"action b 2 7", "action b 3 7"}));
}

TEST_F(Button_Test, MultiStateCyclesAndRightClicksGoBack) {
    b.set_state_count(3);
    b.right_clicks = 1;
    for (int s = 0; s < 3; ++s)
        b.set_state_id(s, 10 + s);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        mouse(WM_LBUTTONDOWN, 110, 110);
        mouse(WM_LBUTTONUP, 110, 110);
        seen.push_back(b.get_state());
    }
    // The third click wraps from state 2 to 0.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(log().back(), "action b 1 10"); // the values of the state reached
    seen.clear();
    clear();
    for (int i = 0; i < 2; ++i) {
        mouse(WM_RBUTTONDOWN, 110, 110);
        mouse(WM_RBUTTONUP, 110, 110);
        seen.push_back(b.get_state());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    // The press (5) carries the id of the state before the step and the release (6) and click (4)
    // that of the state after it: from state 0 with id 10 back to state 2 with id 12.
    EXPECT_EQ(log(), (Log{"action b 5 10", "action b 6 12", "action b 4 12", "action b 5 12", "action b 6 11",
                          "action b 4 11"}));

    // Without the right-click switch the right button does nothing.
    clear();
    b.right_clicks = 0;
    mouse(WM_RBUTTONDOWN, 110, 110);
    mouse(WM_RBUTTONUP, 110, 110);
    EXPECT_TRUE(log().empty());
}

TEST_F(Button_Test, RadioGroupsKeepOneSelectedAndReportStateZero) {
    pnl_btn other;
    other.name = "o";
    other.setup(area, &root, 200, 100, 80, 20, 3, -1, 1, 8);
    // Both buttons get the same array, so each can deselect the other.
    pnl_btn* group[2] = {&b, &other};
    b.set_radio_group(group, 2);
    other.set_radio_group(group, 2);
    b.set_state_id(1, 99);
    mouse(WM_LBUTTONDOWN, 110, 110);
    mouse(WM_LBUTTONUP, 110, 110);
    EXPECT_EQ(b.get_state(), 1);
    EXPECT_EQ(b.pressed, 1);
    EXPECT_EQ(log().back(), "action b 1 7"); // state 0's id, not 99
    clear();
    mouse(WM_LBUTTONDOWN, 110, 110); // clicked again while selected: stays, reports again
    mouse(WM_LBUTTONUP, 110, 110);
    EXPECT_EQ(b.get_state(), 1);
    // The press reports the current state 1, hence 99, while release and click report state 0,
    // hence 7.
    EXPECT_EQ(log(), (Log{"action b 2 99", "action b 3 7", "action b 1 7"}));
    mouse(WM_LBUTTONDOWN, 210, 110);
    mouse(WM_LBUTTONUP, 210, 110);
    // Selecting the other button reset this one through the group, without a message to it.
    EXPECT_EQ(b.get_state(), 0);
    EXPECT_EQ(b.pressed, 0);
    EXPECT_EQ(other.get_state(), 1);
}

TEST_F(Button_Test, ShiftIdsHotKeysAndHeldEnter) {
    b.shift_id = 5;
    mouse(WM_LBUTTONDOWN, 110, 110);
    // Shift is held only for the release, which is where the button looks at it; the press before
    // still reported 7.
    mouse(WM_LBUTTONUP, 110, 110, MK_SHIFT);
    EXPECT_EQ(log().back(), "action b 1 5");
    b.shift_id = 0;

    clear();
    b.hot_key = VK_ESCAPE;
    EXPECT_EQ(root.handle_key_down(VK_ESCAPE, 0, 0, 1, 0), 0); // Ctrl+Esc does not press it
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(root.handle_key_down(VK_ESCAPE, 0, 0, 0, 0), 1);
    EXPECT_EQ(log(), Log{"action b 2 7"});
    root.handle_key_down(VK_ESCAPE, 0, 0, 0, 0); // a repeat while pending does nothing more
    EXPECT_EQ(log().size(), 1u);
    // The key's release goes straight to the button, which completes the click only if the key
    // matches the pending one.
    b.handle_message(area->window, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_EQ(log(), (Log{"action b 2 7", "action b 3 7", "action b 1 7"}));

    // Enter on a focused button: pressed once while held, clicked on release.
    clear();
    // With no hot key left, Enter reaches the button only through the focus set below.
    b.hot_key = 0;
    b.set_tab_neighbours(nullptr, nullptr);
    root.set_focus_child(&b);
    root.handle_key_down(VK_RETURN, 0, 0, 0, 0);
    root.handle_key_down(VK_RETURN, 0, 0, 0, 0);
    b.handle_message(area->window, WM_KEYUP, VK_RETURN, 0);
    EXPECT_EQ(log(), (Log{"action b 2 7", "action b 3 7", "action b 1 7"}));
}

TEST_F(Button_Test, DisabledButtonsIgnoreInputAndDisablingReleasesAPress) {
    mouse(WM_LBUTTONDOWN, 110, 110);
    b.set_disabled(1);
    EXPECT_EQ(b.pressed, 0);
    EXPECT_EQ(panel_system().capture_panel, nullptr);
    // This release comes after the press was abandoned, so it must not click; the log is cleared
    // afterwards to test fresh input alone.
    mouse(WM_LBUTTONUP, 110, 110);
    clear();
    mouse(WM_LBUTTONDOWN, 110, 110);
    mouse(WM_LBUTTONUP, 110, 110);
    b.hot_key = 'A';
    root.handle_key_down('A', 0, 0, 0, 0);
    EXPECT_TRUE(log().empty());
    b.set_disabled(0);
    mouse(WM_LBUTTONDOWN, 110, 110);
    EXPECT_EQ(log(), Log{"action b 2 7"});
}

// Notify mode 0 sends WM_COMMAND to the window instead of code 1; with id and extra 0 nothing.
TEST_F(Button_Test, NotifyModeZeroSendsCommandsOnlyWithValues) {
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer. It outlives the test, hence the clear.
    static std::vector<std::pair<WPARAM, LPARAM>> commands;
    commands.clear();
    HWND w = plat_create_window("buttons", 640, 480, false);
    ASSERT_NE(w, nullptr);
    plat_set_window_proc(w, [](HWND, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_COMMAND) commands.emplace_back(wp, lp);
        return 0;
    });
    // The button looks for the command's target in its render area, so the window has to be
    // attached before the clicks.
    area->window = w;
    b.notify_mode = 0;
    b.set_state_id(0, 0, 0);
    mouse(WM_LBUTTONDOWN, 110, 110);
    mouse(WM_LBUTTONUP, 110, 110);
    // Press and release still go to the parent in this mode; only the click itself takes the other
    // route.
    EXPECT_EQ(log(), (Log{"action b 2 0", "action b 3 0"}));
    EXPECT_TRUE(commands.empty());
    b.set_state_id(0, 42, 3);
    mouse(WM_LBUTTONDOWN, 110, 110);
    mouse(WM_LBUTTONUP, 110, 110);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, 42u);
    EXPECT_EQ(commands[0].second, 3);
    // Detached before it is destroyed, so the area does not keep a dead handle during the
    // teardown.
    area->window = nullptr;
    plat_destroy_window(w);
}

TEST_F(Button_Test, PictureButtonsWithoutRectangleHitTestIgnoreTransparentPixels) {
    // A 10 x 10 frame: the left half of each row is transparent, the right half drawn.
    slp_test::Frame f{10, 10, 0, 0};
    for (int r = 0; r < 10; ++r)
        f.rows.push_back(slp_test::Row(5, slp_test::Cmds().fill(5, 9).end()));
    const std::vector<uint8_t> image = slp_test::build({f});
    auto shape = VOK_Shape::from_memory(image.data(), image.size());
    ASSERT_TRUE(shape && shape->is_loaded());
    // Set up again in style 2, picture only, with the size of the frame, so button and frame
    // pixels match one to one.
    b.setup(area, &root, 100, 100, 10, 10, 2, -1, 1, 7);
    // The last two zeros switch off the rectangle hit test and the centring. With offset 0, x 102
    // falls on column 2, which is transparent, and x 107 on column 7, which is drawn.
    b.set_picture(shape.get(), 0, 0, 0, 0, 0);
    mouse(WM_LBUTTONDOWN, 102, 105);
    mouse(WM_LBUTTONUP, 102, 105);
    EXPECT_TRUE(log().empty());
    mouse(WM_LBUTTONDOWN, 107, 105);
    mouse(WM_LBUTTONUP, 107, 105);
    EXPECT_EQ(log(), (Log{"action b 2 7", "action b 3 7", "action b 1 7"}));
}

} // namespace
