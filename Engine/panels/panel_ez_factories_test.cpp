/*
 * Builds real widgets through the panel_ez factories on a screen made for the test and reads back
 * their rectangles, texts and flags. The first test repeats one set of calls at three screen sizes
 * against a fixed design size. The second covers a scroll bar that a text panel places itself. The
 * last swaps the static timeline maker for a recording one, so it has to put the old maker back
 * when it ends.
 */
#include "Engine/panels/dropdown_panel.h"
#include "Engine/panels/panel_ez.h"
#include "Engine/panels/panel_test_support.h"
#include "Engine/panels/pnl_edit.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_pic.h"
#include "Engine/panels/pnl_scbr.h"

#include <memory>
#include <vector>

namespace {

// Every factory places its widget at design coordinates scaled to the screen, multiplying first and
// truncating; scroll bars keep their width in pixels.
TEST_F(Panel_Test, FactoriesScaleEveryWidgetFromTheDesignSize) {
    // The first size equals the design size and so checks scaling by one; 1280 by 1024 has another
    // aspect ratio, which would show a mix-up of the two axes.
    struct Size {
        int w, h;
    } sizes[] = {{800, 600}, {1024, 768}, {1280, 1024}};
    for (const Size& s : sizes) {
        // A fresh screen for each size, which takes the widgets of that round with it when the
        // round ends.
        panel_ez screen(nullptr);
        ASSERT_EQ(screen.setup(area, nullptr, nullptr, -1, 0, 0, 0, s.w, s.h, 0), 1);
        screen.set_design_size(800, 600);
        // At 1280 by 1024 this gives x = 160, y = 170 (from 170.67), w = 320 and h = 51 (from
        // 51.2). Dividing first would lose the fraction: 1280 / 800 is 1 in integers, and x would
        // stay 100.
        const int x = 100 * s.w / 800, y = 100 * s.h / 600, w = 200 * s.w / 800, h = 30 * s.h / 600;
        // The width is a parameter because the plain scroll bar does not scale it. A failed ASSERT
        // leaves only this lambda, which has to return void for it.
        auto expect_rect = [&](const panel* p, int width, const char* what) {
            ASSERT_NE(p, nullptr) << what;
            EXPECT_EQ(p->full.left, x) << what << " at " << s.w;
            EXPECT_EQ(p->full.top, y) << what << " at " << s.w;
            EXPECT_EQ(p->width, width) << what << " at " << s.w;
        };
        pnl_btn* b = nullptr;
        EXPECT_EQ(screen.create_button(&screen, &b, "OK", "On", 100, 100, 200, 30, -1, -1, 4), 1);
        expect_rect(b, w, "button");
        EXPECT_EQ(b->height, h);
        b->set_state(1); // the pressed text belongs to state 1
        EXPECT_STREQ(b->get_state_text(-1), "On");
        pnl_btn* check = nullptr;
        EXPECT_EQ(screen.create_check_box(&screen, &check, 100, 100, 200, 30, -1, 1), 1);
        expect_rect(check, w, "check box");
        // The screen was set up without pictures, so the toggle buttons take their text form.
        EXPECT_STREQ(check->get_state_text(0), " ");
        EXPECT_STREQ(check->get_state_text(1), "X");
        EXPECT_EQ(check->mode, pnl_btn::mode_multi);
        // One click moves a check box from state 0 to state 1.
        check->click(0);
        EXPECT_EQ(check->get_state(), 1);
        pnl_btn* radio = nullptr;
        EXPECT_EQ(screen.create_radio_button(&screen, &radio, 100, 100, 200, 30, -1, 1), 1);
        expect_rect(radio, w, "radio");
        pnl_inp* in = nullptr;
        EXPECT_EQ(screen.create_input(&screen, &in, "abc", 10, input_integer, 100, 100, 200, 30, -1), 1);
        expect_rect(in, w, "input");
        pnl_edit* ed = nullptr;
        EXPECT_EQ(screen.create_edit(&screen, &ed, "abc", 10, 0, 100, 100, 200, 30, -1, 1, 1, 1), 1);
        expect_rect(ed, w, "edit");
        EXPECT_EQ(ed->select_all_on_focus, 1);
        EXPECT_EQ(ed->ime_allowed, 0); // no input-method language here
        pnl_lst* l = nullptr;
        EXPECT_EQ(screen.create_list(&screen, &l, 100, 100, 200, 30, -1), 1);
        expect_rect(l, w, "list");
        // The single blank line the factory puts in.
        EXPECT_EQ(l->get_line_count(), 1);
        VOK_Dropdown_Panel* d = nullptr;
        EXPECT_EQ(screen.create_drop_down(&screen, &d, 200, 100, 100, 100, 200, 30, -1), 1);
        expect_rect(d, w, "drop-down");
        // The button width goes through the same scaling: 18, 23 and 28 pixels for the three
        // sizes.
        EXPECT_EQ(d->button_width, 18 * s.w / 800);
        pnl_scbr* bar = nullptr;
        EXPECT_EQ(screen.create_scroll_bar(&screen, &bar, nullptr, 10, 100, 100, 16, 30), 1);
        // 16 at every size, while the height below follows the screen.
        expect_rect(bar, 16, "scroll bar");
        EXPECT_EQ(bar->height, h);
        VOK_Value_Scroll_Bar* vb = nullptr;
        EXPECT_EQ(screen.create_value_scroll_bar(&screen, &vb, 10, 1, 3, 100, 100, 200, 30), 1);
        expect_rect(vb, w, "value bar");
        VOK_Horizontal_Scroll_Bar* hb = nullptr;
        EXPECT_EQ(screen.create_horizontal_scroll_bar(&screen, &hb, 10, 1, 3, 100, 100, 200, 30), 1);
        expect_rect(hb, w, "horizontal bar");
        EXPECT_EQ(hb->horizontal, 1);
        pnl_pic* pic = nullptr;
        EXPECT_EQ(
            screen.create_picture(&screen, &pic, "no such picture", -1, 100, 100, 200, 30, 2, 5, 100, 0, 1),
            1);
        expect_rect(pic, w, "picture");
        EXPECT_FALSE(pic->has_picture()); // missing: only the background is drawn
        // The animation is started from the frame range alone, even with no picture to show.
        EXPECT_EQ(pic->animating, 1);
        // Read last, so that it covers all the factory calls of this round.
        EXPECT_EQ(screen.construction_failed, 0);
    }
}

TEST_F(Panel_Test, ScrollBarForATextPanelSitsInsideItsRightEdge) {
    panel_ez screen(nullptr);
    // No design size is set here, and the expected values below are the given coordinates
    // unchanged.
    ASSERT_EQ(screen.setup(area, nullptr, nullptr, -1, 0, 0, 0, 640, 480, 0), 1);
    pnl_txt* t = nullptr;
    ASSERT_EQ(screen.create_text_one_font(&screen, &t, "", 100, 100, 200, 100, -1, 0, 0, 0), 1);
    pnl_scbr* s = nullptr;
    ASSERT_EQ(screen.create_scroll_bar_for(t, &s, 16), 1);
    EXPECT_EQ(s->target, t);
    // The text spans 100 to 300, so a 16 pixel bar against its right edge starts at 284 and takes
    // the text's full height.
    EXPECT_EQ(s->full.left, 100 + 200 - 16);
    EXPECT_EQ(s->height, 100);
}

// The timeline comes from the installed maker at scaled coordinates, font ids -1 read as 13; no
// maker makes nothing without failing the screen, and a maker that fails sets the failure flag.
TEST_F(Panel_Test, TimelineComesFromTheInstalledMaker) {
    struct Made {
        int x = 0, y = 0, w = 0, h = 0, fonts[4] = {};
        bool fail = false;
    };
    // Static so that the maker below can use it without a capture: only a lambda without captures
    // converts to a plain function pointer.
    static Made made;
    // Saves the maker when constructed, before the test replaces it, and restores it in the
    // destructor, which also runs when an ASSERT leaves the test early.
    struct Restore {
        panel_ez::Timeline_Maker saved = panel_ez::timeline_maker;
        ~Restore() { panel_ez::timeline_maker = saved; }
    } restore;
    panel_ez screen(nullptr);
    ASSERT_EQ(screen.setup(area, nullptr, nullptr, -1, 0, 0, 0, 1600, 1200, 0), 1);
    screen.set_design_size(800, 600);
    // Starts as a non-null pointer, so the null check after the call proves that the factory
    // cleared it.
    panel* out = &screen;
    panel_ez::timeline_maker = nullptr;
    EXPECT_EQ(screen.create_timeline(&screen, &out, 10, 20, 300, 200, -1, 11, -1, 12, 0, 0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(screen.construction_failed, 0);

    panel_ez::timeline_maker = [](VOK_Draw_Area* a, panel* parent, int x, int y, int w, int h,
                                  const int fonts[4]) -> panel* {
        // Records the scaled arguments but carries the fail flag over, since the assignment
        // replaces the whole record.
        made = {x, y, w, h, {fonts[0], fonts[1], fonts[2], fonts[3]}, made.fail};
        if (made.fail) return nullptr;
        auto p = std::make_unique<panel>();
        if (!p->setup(a, parent, x, y, w, h, 0)) return nullptr;
        // The panel is already linked to its parent by setup, so ownership is given up here just
        // as in the factories.
        return p.release();
    };
    ASSERT_EQ(screen.create_timeline(&screen, &out, 10, 20, 300, 200, -1, 11, -1, 12, 0, 0), 1);
    ASSERT_NE(out, nullptr);
    // The screen is twice the design size in both directions, so 300 becomes 600, and 10, 20 and
    // 200 become 20, 40 and 400.
    EXPECT_EQ(out->width, 600);
    EXPECT_EQ(made.x, 20);
    EXPECT_EQ(made.y, 40);
    EXPECT_EQ(made.h, 400);
    EXPECT_EQ(std::vector<int>(made.fonts, made.fonts + 4), (std::vector<int>{13, 11, 13, 12}));
    EXPECT_EQ(screen.construction_failed, 0);

    // Comes last because it leaves construction_failed set on the screen, which the earlier checks
    // expect to be 0.
    made.fail = true;
    EXPECT_EQ(screen.create_timeline(&screen, &out, 10, 20, 300, 200, -1, -1, -1, -1, 0, 0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(screen.construction_failed, 1);
}

} // namespace
