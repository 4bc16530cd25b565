/*
 * Tests a single panel and small trees of panels: layout, clipping, stacking order, painting,
 * mouse and keyboard routing, and destruction. Most tests build the tree on the stack, call a
 * handler directly and compare rectangles, pixels or fields. Probe panels write the events they
 * receive into a log, which shows who got a message and in what form. Pointers in the panel system
 * are shared by all panels, so tests that set them by hand also clear them or check that
 * destruction does.
 */
#include "Engine/panels/panel_test_support.h"
#include "Platform/clock.h"
#include "Platform/window.h"

#include <algorithm>
#include <memory>

namespace panel_tests {

namespace {

// The time returned by fake_clock; a test moves it forward by hand, so hold delays are exact and
// need no waiting.
uint32_t fake_now = 0;
uint32_t fake_clock() {
    return fake_now;
}

TEST_F(Panel_Test, AnchoredLayoutInAParent) {
    panel root;
    root.setup(area, nullptr, 100, 50, 200, 100, 0); // full rectangle (100, 50, 299, 149)
    // The numbers follow the argument order of set_position, and expected edges are inclusive.
    // Offsets 10, 5, 20, 15 in mode 1 give 100 + 10 = 110, 50 + 5 = 55, 299 - 20 = 279 and 149 -
    // 15 = 134. A maximum of 0 sets no limit; a maximum width of 50 kept at the right edge starts
    // at 299 - 50 + 1 = 250. Mode 2 gives (200 - 50) / 2 = 75 without adding the parent's own left
    // edge of 100.
    struct Case {
        const char* what;
        int mode, lo, to, ro, bo, minw, maxw, minh, maxh;
        RECT expect;
    } cases[] = {
        {"mode 1 fills the parent", 1, 0, 0, 0, 0, 0, 0, 0, 0, {100, 50, 299, 149}},
        {"offsets from every edge", 1, 10, 5, 20, 15, 0, 0, 0, 0, {110, 55, 279, 134}},
        {"mode 1 keeps the right and bottom edges", 1, 0, 0, 0, 0, 0, 50, 0, 30, {250, 120, 299, 149}},
        {"mode 3 keeps the left edge", 3, 0, 0, 0, 0, 0, 50, 0, 30, {100, 120, 149, 149}},
        {"mode 7 keeps left and top", 7, 0, 0, 0, 0, 0, 50, 0, 30, {100, 50, 149, 79}},
        {"mode 4 keeps the top edge", 4, 0, 0, 0, 0, 0, 50, 0, 30, {250, 50, 299, 79}},
        {"too narrow: the minimum from the left", 1, 0, 0, 150, 0, 80, 90, 0, 0, {100, 50, 179, 149}},
        {"too narrow in mode 3 alike", 3, 0, 0, 150, 0, 80, 90, 0, 0, {100, 50, 179, 149}},
        {"mode 2 centres in the parent's size, absolute", 2, 0, 0, 0, 0, 0, 50, 0, 30, {75, 35, 124, 64}},
        {"mode 0 from offsets and minimum size", 0, 5, 6, 0, 0, 10, 10, 20, 20, {105, 56, 114, 75}},
    };
    for (const Case& c : cases) {
        // A new panel for every row, so no limits or anchors carry over from the row before.
        panel p;
        p.setup(area, &root, 0, 0, 1, 1, 0);
        p.set_position(c.mode, c.lo, c.to, c.ro, c.bo, c.minw, c.maxw, c.minh, c.maxh, nullptr, nullptr,
                       nullptr, nullptr);
        RECT r;
        p.get_rect(&r);
        EXPECT_EQ(r.left, c.expect.left) << c.what;
        EXPECT_EQ(r.top, c.expect.top) << c.what;
        EXPECT_EQ(r.right, c.expect.right) << c.what;
        EXPECT_EQ(r.bottom, c.expect.bottom) << c.what;
    }
}

TEST_F(Panel_Test, NeighboursAndClipping) {
    panel root, left, right;
    root.setup(area, nullptr, 0, 0, 640, 480, 0);
    left.setup(area, &root, 0, 0, 1, 1, 0);
    right.setup(area, &root, 0, 0, 1, 1, 0);
    // The left panel stops before its right neighbour, which comes later in the list.
    left.set_position(1, 0, 0, 5, 0, 0, 0, 0, 0, nullptr, nullptr, &right, nullptr);
    right.set_position(3, 400, 0, 0, 0, 0, 100, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The right panel got its place only after the left one was laid out, so the layout is run
    // again. The left panel then ends at 400 - 5 - 1 = 394.
    root.handle_size(640, 480);
    EXPECT_EQ(right.full.left, 400);
    EXPECT_EQ(left.full.right, 394);

    panel p;
    p.setup(area, nullptr, -10, -10, 30, 30, 0);
    EXPECT_EQ(p.full.left, -10);
    // The full rectangle keeps its negative start: -10 + 30 - 1 = 19. Only the clipped one is cut
    // to begin at 0.
    EXPECT_EQ(p.full.right, 19);
    EXPECT_EQ(p.clipped.left, 0);
    EXPECT_EQ(p.clipped.top, 0);
    EXPECT_EQ(p.clipped.right, 19);
    EXPECT_TRUE(p.visible);
    panel off;
    off.setup(area, nullptr, 700, 10, 30, 30, 0);
    EXPECT_FALSE(off.visible);
    EXPECT_EQ(off.full.left, 700);
    off.redraw_level = 2;
    off.handle_paint(); // not painted: the level stays
    EXPECT_EQ(off.redraw_level, 2);

    panel r;
    const RECT box{10, 10, 50, 30};
    r.setup(area, nullptr, 0, 0, 1, 1, 0);
    // The right and bottom of this rectangle are exclusive, unlike the edges of a full rectangle:
    // 50 - 10 = 40 wide and 30 - 10 = 20 high.
    r.set_position_rect(&box);
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 20);
}

TEST_F(Panel_Test, ZOrderMovesNodesAndMakesRoom) {
    panel root, a, b, c;
    root.setup(area, nullptr, 0, 0, 100, 100, 0);
    for (panel* p : {&a, &b, &c})
        p->setup(area, &root, 0, 0, 10, 10, 0);
    // A first argument of 1 puts the panel behind all others in the list with the highest order,
    // and 2 puts it at the front with the lowest. With 0 the second argument is the order itself.
    a.set_z_order(1, 0);
    EXPECT_EQ(a.z_order, 1);
    EXPECT_EQ(root.children.back(), &a);
    c.set_z_order(2, 0);
    EXPECT_EQ(c.z_order, -1);
    EXPECT_EQ(root.children.front(), &c);
    b.set_z_order(0, 5);
    a.set_z_order(0, 5); // b had 5: b and everything at or above 5 move up
    EXPECT_EQ(a.z_order, 5);
    EXPECT_EQ(b.z_order, 6);
    // The list runs in ascending order: c at -1, a at 5, b at 6.
    EXPECT_EQ(root.children, (std::vector<panel*>{&c, &a, &b}));
}

TEST_F(Panel_Test, RedrawLevelsAndThePaintPass) {
    panel root, child;
    root.setup(area, nullptr, 0, 0, 100, 100, 3);
    root.opaque = 1;
    child.setup(area, &root, 10, 10, 20, 20, 9);
    child.opaque = 1;
    root.handle_paint();
    EXPECT_EQ(px(5, 5), 3);
    // The point lies inside the child, which covers 10 to 29, so the child must have been painted
    // after its parent.
    EXPECT_EQ(px(15, 15), 9);
    EXPECT_EQ(root.redraw_level, 0);
    child.set_redraw(2);
    child.set_redraw(1);
    EXPECT_EQ(child.redraw_level, 2); // 1 never downgrades a pending full redraw
    child.set_redraw(0);
    EXPECT_EQ(child.redraw_level, 0);
    // A transparent child asks its parent for the background.
    child.opaque = 0;
    // Colour 200 would show if the transparent child filled its own area; the pixel below has the
    // parent's 3 instead.
    child.set_color(200);
    root.handle_paint();
    EXPECT_EQ(px(15, 15), 3);
}

TEST_F(Panel_Test, ClicksGoToTheTopmostChildAndTheModalPanel) {
    panel root;
    root.setup(area, nullptr, 0, 0, 640, 480, 0);
    Probe low("low"), high("high");
    low.setup(area, &root, 0, 0, 100, 100, 0);
    high.setup(area, &root, 50, 50, 100, 100, 0);
    // The point lies in both children. The one set up later is on top, and the lower one must not
    // hear of the click.
    ASSERT_NE(root.handle_message(nullptr, WM_LBUTTONDOWN, 0, at(60, 60)), 0);
    EXPECT_EQ(high.log, std::vector<std::string>{"down 60,60"});
    EXPECT_TRUE(low.log.empty());
    // Messages for another window, or while input is off, reach nobody.
    EXPECT_EQ(root.handle_message(reinterpret_cast<HWND>(&root), WM_LBUTTONDOWN, 0, at(10, 10)), 0);
    panel_system().disable_input();
    EXPECT_EQ(root.handle_message(nullptr, WM_LBUTTONDOWN, 0, at(10, 10)), 0);
    panel_system().enable_input();
    EXPECT_TRUE(low.log.empty());

    // With a modal panel a click outside it is offered to it alone, and it rejects it.
    panel_system().modal_panel = &low;
    EXPECT_EQ(root.handle_message(nullptr, WM_LBUTTONDOWN, 0, at(300, 300)), 0);
    EXPECT_EQ(high.log.size(), 1u);
    // Keys go to the grab or modal panel even while another panel holds the capture.
    low.focused = 1;
    panel_system().capture_panel = &high;
    root.handle_message(nullptr, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(low.log.back(), "key 65,0");
    panel_system().capture_panel = nullptr;
    panel_system().modal_panel = nullptr;

    // Each half of lParam is a signed 16-bit coordinate.
    int x, y, ctrl, shift;
    // The low half 65535 reads as -1, and the high half 40000 as 40000 - 65536 = -25536. Such
    // values occur when the mouse is left of or above the window.
    panel::decode_mouse_params(MK_CONTROL, at(65535, 40000), &x, &y, &ctrl, &shift);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 40000 - 65536);
    EXPECT_EQ(ctrl, 1);
    EXPECT_EQ(shift, 0);
}

TEST_F(Panel_Test, HoldDragAndCaptureStates) {
    plat_set_clock(fake_clock);
    fake_now = 1000;
    Probe p("p");
    p.setup(area, nullptr, 0, 0, 100, 100, 0);
    // The probe answers 0 to its events, so the panel's own handling goes on after each of them.
    p.answer = 0;
    p.handle_mouse_down(1, 10, 10, 0, 0);
    ASSERT_EQ(p.capture_mouse(), 1);
    Probe other("other");
    EXPECT_EQ(other.capture_mouse(), 0); // the capture is taken
    // The press came at 1000. At 1249 the hold is still waiting, and at 1250, after exactly 250,
    // it fires.
    fake_now += 249;
    p.handle_idle();
    EXPECT_EQ(p.hold_state, hold_pressed);
    fake_now += 1;
    p.handle_idle();
    EXPECT_EQ(p.hold_state, hold_fired);
    p.handle_idle(); // once per press
    EXPECT_EQ(std::count(p.log.begin(), p.log.end(), "hold 10,10"), 1);
    // One pixel of movement is enough to turn a fired hold into a drag.
    p.handle_mouse_move(11, 10, 0, 0);
    EXPECT_EQ(p.hold_state, hold_dragging);
    EXPECT_EQ(p.log.back(), "drag 11,10");
    EXPECT_EQ(p.handle_mouse_up(1, 11, 10, 0, 0), 1);
    EXPECT_EQ(p.hold_state, hold_idle);
    p.release_mouse();

    // A right press on a capturing panel swallows moves; a middle press holds as the right button.
    p.log.clear();
    p.capture_mouse();
    // The capture flag is down for the press and up again for the move, so the two calls meet
    // different states. The move goes 20 pixels away, yet the hold stays pressed.
    p.holds_capture = 0;
    p.handle_mouse_down(2, 20, 20, 0, 0);
    p.holds_capture = 1;
    EXPECT_EQ(p.handle_mouse_move(40, 40, 0, 0), 1);
    EXPECT_EQ(p.hold_state, hold_pressed);
    p.release_mouse();
    p.handle_mouse_down(3, 5, 5, 0, 0);
    // 300 is past the limit of 250, so a single idle call fires the hold.
    fake_now += 300;
    p.handle_idle();
    EXPECT_EQ(p.log.back(), "rhold 5,5");
    // A double click whose action answers 0 is handled again as a press.
    p.handle_mouse_dbl_click(1, 7, 7, 0, 0);
    EXPECT_EQ(p.log.back(), "down 7,7");
    // Takes the fake clock out again, since the setting is global and would reach later tests.
    plat_set_clock(nullptr);
}

TEST_F(Panel_Test, TabRingWrapsAndIgnoresModifiers) {
    panel root;
    root.setup(area, nullptr, 0, 0, 640, 480, 0);
    panel a, b, c;
    for (panel* p : {&a, &b, &c})
        p->setup(area, &root, 0, 0, 10, 10, 0);
    panel* ring[3] = {&a, &b, &c};
    root.set_tab_order(ring, 3);
    root.set_focus(1);
    // Starts at the last panel of the ring, so one Tab forward has to wrap and one back has to
    // wrap the other way.
    root.set_focus_child(&c);
    EXPECT_TRUE(c.has_focus());
    EXPECT_EQ(root.handle_key_down(VK_TAB, 0, 0, 0, 0), 1);
    EXPECT_EQ(root.focus_child, &a); // wraps to the first
    EXPECT_TRUE(a.has_focus());
    EXPECT_FALSE(c.has_focus());
    root.handle_key_down(VK_TAB, 0, 0, 0, 1);
    EXPECT_EQ(root.focus_child, &c); // Shift+Tab goes back
    // With either of the other two modifiers down Tab is not consumed, and the focus child stays
    // where it was.
    EXPECT_EQ(root.handle_key_down(VK_TAB, 0, 0, 1, 0), 0);
    EXPECT_EQ(root.handle_key_down(VK_TAB, 0, 1, 0, 0), 0);
    EXPECT_EQ(root.focus_child, &c);
}

TEST_F(Panel_Test, ActionsTravelUpAndDestructionClearsEveryPointer) {
    Probe top("top");
    top.setup(area, nullptr, 0, 0, 100, 100, 0);
    // On the heap, because the test deletes it while its parent and its child are still alive.
    auto* mid = new panel("mid");
    mid->setup(area, &top, 0, 0, 50, 50, 0);
    panel leaf("leaf");
    leaf.setup(area, mid, 0, 0, 10, 10, 0);
    leaf.action(&leaf, 7, 3, 0);
    // The plain panel in the middle passed the action on, and the leaf is still named as its
    // source.
    EXPECT_EQ(top.log.back(), "action leaf 7 3");
    VOK_Panel_System& ps = panel_system();
    // Every shared pointer is aimed at the panel about to be deleted, so one left uncleared would
    // show below.
    ps.modal_panel = ps.grab_panel = ps.capture_panel = mid;
    mid->holds_capture = 1;
    top.focus_child = mid;
    delete mid;
    EXPECT_EQ(ps.modal_panel, nullptr);
    EXPECT_EQ(ps.grab_panel, nullptr);
    EXPECT_EQ(ps.capture_panel, nullptr);
    EXPECT_EQ(top.focus_child, nullptr);
    EXPECT_TRUE(top.children.empty());
    EXPECT_EQ(ps.find_panel("mid"), nullptr);
    // The child outlives its parent and is only detached. It is destroyed at the end of the test
    // and must not reach for the deleted panel then.
    EXPECT_EQ(leaf.parent, nullptr);
}

} // namespace

} // namespace panel_tests
