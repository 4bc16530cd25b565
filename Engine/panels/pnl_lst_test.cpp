#include "Engine/panels/pnl_lst.h"

#include "Engine/panels/panel_test_support.h"
#include "Platform/clock.h"

#include <string>
#include <vector>

namespace pnl_lst_tests {

namespace {

uint32_t fake_now = 0;
uint32_t fake_clock() {
    return fake_now;
}

// Rows are 14 + 2 x 1 + 1 = 17 pixels apart below a 1-pixel border; the list shows `rows` lines.
class List_Test : public Widget_Test {
  protected:
    void SetUp() override {
        Widget_Test::SetUp();
        plat_set_clock(fake_clock);
        fake_now = 1000;
    }
    void TearDown() override {
        // Takes the fake clock out again, so tests of other fixtures do not run on a time that
        // stands still.
        plat_set_clock(nullptr);
        Widget_Test::TearDown();
    }
    void make(std::vector<const char*> lines, int rows) {
        list.name = "l";
        list.setup_lines_one_font(area, &root, 100, 100, 200, rows * 17 + 2, nullptr, 8, 14, nullptr, 0, 255,
                                  0, 0, 0, lines.data(), static_cast<int>(lines.size()));
        list.set_selection(0);
        clear();
    }
    // Border 1, spacing 1 and 5 pixels into the row: row 1 is y 124, and row_at gives (124 - 102)
    // / 17 = 1 for it.
    int row_y(int row) const { return 100 + 1 + 1 + row * 17 + 5; }
    pnl_lst list;
};

TEST_F(List_Test, BlankLinesAreSkippedByTheMouseButNotByKeys) {
    make({"First", "", "Third"}, 3);
    mouse(WM_LBUTTONDOWN, 150, row_y(1));
    mouse(WM_LBUTTONUP, 150, row_y(1));
    EXPECT_EQ(list.get_selection(), 0);
    EXPECT_EQ(log(), Log{"action l 2 0"}); // the release still reports the selection
    clear();
    mouse(WM_LBUTTONDOWN, 150, row_y(5)); // below the last line: nothing
    mouse(WM_LBUTTONUP, 150, row_y(5));
    EXPECT_EQ(list.get_selection(), 0);
    clear();
    list.key_down_action(VK_DOWN, 0, 0, 0, 0);
    EXPECT_EQ(list.get_selection(), 1);
    list.key_down_action(VK_DOWN, 0, 0, 0, 0); // a key move sends 1 then 2 (extra 2)
    EXPECT_EQ(log(), (Log{"action l 1 1", "action l 2 1", "action l 1 2", "action l 2 2"}));
    clear();
    list.key_down_action(VK_RETURN, 0, 0, 0, 0);
    EXPECT_EQ(log(), Log{"action l 3 2"});
    clear();
    mouse(WM_LBUTTONDBLCLK, 150, row_y(2)); // a double click on the selected line chooses it
    EXPECT_EQ(log().back(), "action l 3 2");
}

TEST_F(List_Test, TypeAheadWrapsAndCycles) {
    make({"Apple", "Banana", "Avocado"}, 3);
    EXPECT_EQ(list.char_action('a', 1), 1);
    // The search begins after Apple, so Avocado comes first; the second letter wraps back to
    // Apple.
    EXPECT_EQ(list.get_selection(), 2);
    EXPECT_EQ(list.char_action('A', 1), 1);
    EXPECT_EQ(list.get_selection(), 0);
    EXPECT_EQ(list.char_action('c', 1), 0);
    EXPECT_EQ(list.get_selection(), 0);
    EXPECT_EQ(log(), (Log{"action l 1 2", "action l 2 2", "action l 1 0", "action l 2 0"}));
}

TEST_F(List_Test, DragAboveScrollsEveryFiftyMilliseconds) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("line " + std::to_string(i));
    std::vector<const char*> lines;
    for (const std::string& n : names)
        lines.push_back(n.c_str());
    make(lines, 5);
    list.scroll(1, 10, 1);
    mouse(WM_LBUTTONDOWN, 150, row_y(2));
    EXPECT_EQ(list.get_selection(), 12);
    mouse(WM_MOUSEMOVE, 150, 50);
    list.handle_idle(); // first step at once: to the top line, then one above it
    EXPECT_EQ(list.get_selection(), 9);
    EXPECT_EQ(list.get_top_line(), 9);
    // 49 ms after the last step is still too early.
    fake_now += 49;
    list.handle_idle();
    EXPECT_EQ(list.get_selection(), 9);
    fake_now += 1;
    list.handle_idle();
    EXPECT_EQ(list.get_selection(), 8);
    mouse(WM_MOUSEMOVE, 150, row_y(1)); // back inside: the scrolling stops
    fake_now += 500;
    list.handle_idle();
    EXPECT_EQ(list.get_selection(), 9);
    mouse(WM_LBUTTONUP, 150, row_y(1));
    EXPECT_EQ(log().back(), "action l 2 9");
}

TEST_F(List_Test, WheelScrollsTheViewAndKeepsTheSelection) {
    make({"a", "b", "c", "d", "e", "f"}, 3);
    root.set_focus_child(&list);
    list.set_tab_neighbours(nullptr, nullptr);
    // -120 goes into the high word, as in a real wheel message, and makes the 32-bit value
    // negative.
    list.mouse_wheel_action(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint32_t>(-120) << 16), 0);
    EXPECT_EQ(list.get_top_line(), 1);
    EXPECT_EQ(list.get_selection(), 0);
    // 0x1234 lies wholly in the low word, so there is no wheel distance.
    EXPECT_EQ(list.mouse_wheel_action(WM_MOUSEWHEEL, 0x1234, 0), 0);
}

TEST_F(List_Test, BevelSixSpacesLinesByTwo) {
    make({"a", "b"}, 2);
    list.set_bevel(6, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(list.line_spacing, 2);
    EXPECT_EQ(list.get_border_width(), 2);
}

} // namespace

} // namespace pnl_lst_tests
