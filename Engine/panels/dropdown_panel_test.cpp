/*
 * Checks the drop-down panel by sending it mouse messages or changing its state directly, then
 * reading back its state, the geometry of its parts and the logged notifications. Each test starts
 * with make, which builds the control at x 100 with the given top and line count and then clears
 * the log. The expected positions follow from the 17-pixel row spacing, so changing the spacing
 * values given to setup changes them too.
 */
#include "Engine/panels/dropdown_panel.h"

#include "Engine/panels/panel_test_support.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"

#include <string>
#include <vector>

namespace {

// Rows of the open list are 14 + 2 + 1 = 17 pixels apart inside a 1-pixel border.
class Dropdown_Test : public Widget_Test {
  protected:
    void make(int y, int count) {
        names.clear();
        for (int i = 0; i < count; ++i)
            names.push_back("choice " + std::to_string(i));
        std::vector<const char*> lines;
        // Take the pointers only once names is full: growing the vector can move the strings and
        // leave earlier c_str pointers dangling.
        for (const std::string& n : names)
            lines.push_back(n.c_str());
        d.name = "d";
        // A failed ASSERT here returns from make only; the calling test still runs on.
        ASSERT_EQ(d.setup(area, &root, nullptr, 8, 14, 0, 0, 1, 0, 100, y, 200, 20, 0, 0, 18, 20, 200, 100,
                          lines.data(), count, 16, 16, 16),
                  1);
        d.list->name = "l";
        d.button->name = "b";
        clear();
    }
    std::vector<std::string> names;
    VOK_Dropdown_Panel d;
};

TEST_F(Dropdown_Test, OpensBelowExactlyTallEnoughWithoutScrollBar) {
    make(100, 3);
    EXPECT_EQ(d.height, 20);
    mouse(WM_LBUTTONDOWN, 290, 110); // the arrow
    EXPECT_EQ(d.get_state(), VOK_Dropdown_Panel::state_open);
    EXPECT_EQ(d.list->height, 3 * 17 + 2);
    EXPECT_EQ(d.list->full.top, 100 + 20 + 1);
    EXPECT_FALSE(d.scroll_bar->is_active());
    EXPECT_EQ(panel_system().modal_panel, &d);
    // The list took the focus (its selection reported), opened, then the button's press forwarded.
    EXPECT_EQ(log(), (Log{"action l 1 0", "action d 1 0", "action b 2 0"}));

    // Press, drag into the list and release over a line: that line is picked in one gesture.
    clear();
    // Lands in row 2: 121 + 1 + 1 + 34 + 5 = 162, and that row starts at 122 + 34 = 156.
    const int row2 = d.list->full.top + 1 + 1 + 2 * 17 + 5;
    mouse(WM_MOUSEMOVE, 150, row2);
    mouse(WM_LBUTTONUP, 150, row2);
    EXPECT_EQ(d.get_state(), VOK_Dropdown_Panel::state_closed);
    EXPECT_EQ(d.get_selection(), 2);
    EXPECT_STREQ(d.text->get_line_text(0), "choice 2");
    EXPECT_EQ(panel_system().modal_panel, nullptr);
    const Log l = log();
    // Stops the test on a short log, where the unsigned l.size() - 2 below would wrap round.
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "action d 0 0");
    EXPECT_EQ(l.back(), "action l 2 2");
}

TEST_F(Dropdown_Test, OpensUpwardNearTheBottomCutToWholeLines) {
    make(300, 30); // 30 lines fit neither below nor above; more room above
    // All 30 lines would need 30 * 17 + 2 = 512 pixels; above y 300 at most 17 fit, in 291.
    d.set_state(VOK_Dropdown_Panel::state_open);
    EXPECT_EQ(d.opened_upward, 1);
    EXPECT_EQ(d.text->full.top, 300); // the text does not move
    EXPECT_LT(d.list->full.bottom, 300);
    EXPECT_GE(d.list->full.top, 0);
    EXPECT_EQ((d.list->height - 2) % 17, 0);
    EXPECT_TRUE(d.scroll_bar->is_active());
    d.set_state(VOK_Dropdown_Panel::state_closed);
    EXPECT_EQ(d.y, 300);
    EXPECT_EQ(d.height, 20);
}

TEST_F(Dropdown_Test, HoverThenPressOutsideRestoresTheRememberedSelection) {
    make(100, 5);
    d.set_selection(1);
    d.set_state(VOK_Dropdown_Panel::state_open);
    const int row3 = d.list->full.top + 2 + 3 * 17 + 5;
    mouse(WM_MOUSEMOVE, 150, row3);
    EXPECT_EQ(d.list->get_selection(), 3);
    // The control spans x 100 to 299, so this press misses it.
    mouse(WM_LBUTTONDOWN, 500, 20);
    EXPECT_EQ(d.get_state(), VOK_Dropdown_Panel::state_closed);
    EXPECT_EQ(d.list->get_selection(), 1);
    EXPECT_STREQ(d.text->get_line_text(0), "choice 1");
}

TEST_F(Dropdown_Test, DisablingHidesTheArrowAndWidensTheText) {
    make(100, 3);
    const int w = d.text->width;
    d.set_disabled(1);
    EXPECT_FALSE(d.button->is_active());
    EXPECT_EQ(d.text->width, w + 18 + 1);
    d.set_disabled(0);
    EXPECT_TRUE(d.button->is_active());
    EXPECT_EQ(d.text->width, w);
}

} // namespace
