/*
 * Drives the modal dialogs and a button through the same window messages a user would cause, then
 * checks the resulting panel state. The fixture makes an Answering_Screen the current screen. Its
 * tests open dialogs through that screen, send clicks and keys to the screen rather than to the
 * dialog, and look dialogs up by name in the panel system, where null means closed. The last test
 * needs no screen and checks drawn pixels by palette index.
 */
#include "Engine/panels/dialog_panel.h"
#include "Engine/panels/panel_test_support.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_txt.h"
#include "Platform/win_messages.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A screen that notes the answers of its dialogs before the base closes them.
struct Answering_Screen : VOK_Screen_Panel {
    using VOK_Screen_Panel::VOK_Screen_Panel;
    // One entry per named sender, its name, a space and the code, so "OKDialog 0" is the first
    // button of the OK dialog. Null and unnamed senders leave no entry, which lets a test compare
    // the whole vector.
    std::vector<std::string> answers;
    int action(panel* sender, int code, long value, long extra) override {
        if (sender && !sender->name.empty()) answers.push_back(sender->name + " " + std::to_string(code));
        return VOK_Screen_Panel::action(sender, code, value, extra);
    }
};

class Dialog_Test : public Panel_Test {
  protected:
    // A failed ASSERT in here makes Google Test skip the test body, so no test runs on a half-made
    // screen.
    void SetUp() override {
        Panel_Test::SetUp();
        screen = new Answering_Screen("Screen");
        ASSERT_EQ(screen->setup(area, nullptr, -1, 0), 1);
        ASSERT_EQ(panel_system().set_current_screen("Screen", 0), 1);
    }
    // Press and release go to the screen at the same point; MK_LBUTTON is set only for the press,
    // as Windows reports the button state with each message.
    void click(int x, int y) {
        screen->handle_message(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
        screen->handle_message(nullptr, WM_LBUTTONUP, 0, at(x, y));
    }
    // Sends no WM_CHAR, so only the key-down and key-up handling is exercised.
    void key(int vk) {
        screen->handle_message(nullptr, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
        screen->handle_message(nullptr, WM_KEYUP, static_cast<WPARAM>(vk), 0);
    }
    // Null when the name is not listed and also when it belongs to a panel of another type.
    static VOK_Message_Dialog* dialog(const char* name) {
        return dynamic_cast<VOK_Message_Dialog*>(panel_system().find_panel(name));
    }
    Answering_Screen* screen = nullptr; // listed: the panel system deletes it
};

TEST_F(Dialog_Test, AnOkDialogIsModalAndAClickOnItsButtonClosesIt) {
    // Gets the focus first, so that the dialog has something to give back when it closes.
    panel other;
    other.setup(area, screen, 0, 0, 10, 10, 0);
    screen->set_focus_child(&other);
    ASSERT_EQ(screen->ok_dialog("Saved.", nullptr, 300, 150, 1), 1);
    VOK_Message_Dialog* d = dialog("OKDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(panel_system().modal_panel, d);
    EXPECT_EQ(screen->focus_child, d);
    // The middle of the screen at 320 less half the dialog's width of 300 puts the left edge at
    // 170.
    EXPECT_EQ(d->x, 320 - 150);
    EXPECT_EQ(d->draw_border, 1);
    EXPECT_EQ(d->buttons[0]->hot_key, 0); // OK has no Esc
    EXPECT_EQ(d->buttons[1], nullptr);
    EXPECT_STREQ(d->text_panel->get_line_text(0), "Saved.");
    char text[64] = {};
    EXPECT_EQ(d->get_text(text, sizeof text), 1);
    EXPECT_STREQ(text, "Saved.\n");

    key(VK_ESCAPE); // nothing
    EXPECT_NE(dialog("OKDialog"), nullptr);
    click(10, 10); // outside the dialog: the modal dialog rejects it, nothing below sees it
    EXPECT_NE(dialog("OKDialog"), nullptr);
    // Panel coordinates are absolute, so the button's centre can be passed to the screen as it is.
    // The click closes the dialog, so neither ok nor d may be used after it.
    const pnl_btn* ok = d->buttons[0];
    click(ok->x + ok->width / 2, ok->y + ok->height / 2);
    EXPECT_EQ(dialog("OKDialog"), nullptr);
    EXPECT_EQ(screen->answers, std::vector<std::string>{"OKDialog 0"});
    EXPECT_EQ(panel_system().modal_panel, nullptr);
    EXPECT_EQ(panel_system().capture_panel, nullptr);
    EXPECT_EQ(screen->focus_child, &other);
    // Only the panel named other is left, so the dialog has taken itself out of the screen's
    // children.
    EXPECT_TRUE(screen->children.size() == 1);
}

TEST_F(Dialog_Test, AFocusChildDeletedWhileTheDialogIsOpenIsNotGivenFocusBack) {
    auto* field = new panel;
    field->setup(area, screen, 0, 0, 10, 10, 0);
    screen->set_focus_child(field);
    ASSERT_EQ(screen->ok_dialog("x", nullptr, 200, 100, 0), 1);
    // The open dialog still remembers this panel as the one to give the focus back to.
    delete field;
    panel_system().delete_panel("OKDialog");
    EXPECT_EQ(screen->focus_child, nullptr);
}

TEST_F(Dialog_Test, EscAnswersWithTheLastButtonAndButtonsShareTheWidth) {
    ASSERT_EQ(screen->yes_no_dialog("Quit?", nullptr, 300, 150), 1);
    VOK_Message_Dialog* d = dialog("YesNoDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->buttons[1]->hot_key, VK_ESCAPE);
    // Two buttons of 120 use 240 of the 300 pixels; the remaining 60 make three gaps of 20, and
    // the first gap is the left margin.
    EXPECT_EQ(d->buttons[0]->x - d->x, 20); // (300 - 240) / 3
    key(VK_ESCAPE);
    EXPECT_EQ(dialog("YesNoDialog"), nullptr);
    EXPECT_EQ(screen->answers, std::vector<std::string>{"YesNoDialog 1"});

    // Three 120-pixel buttons in 300 pixels: no room between them.
    ASSERT_EQ(screen->yes_no_cancel_dialog("Save?", nullptr, 300, 150), 1);
    d = dialog("YesNoCancelDialog");
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->buttons[i]->x - d->x, 120 * i);
    // Enter on the focused first button answers 0.
    key(VK_RETURN);
    // The answer from the Yes/No dialog is still in the vector, so only the last entry is
    // compared.
    EXPECT_EQ(screen->answers.back(), "YesNoCancelDialog 0");
    EXPECT_EQ(dialog("YesNoCancelDialog"), nullptr);
}

TEST_F(Dialog_Test, NamesReplaceOrStayAndNestedDialogsGiveModalityBack) {
    screen->ok_dialog("one", nullptr, 200, 100, 0);
    VOK_Message_Dialog* first = dialog("OKDialog");
    screen->ok_dialog("two", nullptr, 200, 100, 0);
    VOK_Message_Dialog* second = dialog("OKDialog");
    EXPECT_STREQ(second->text_panel->get_line_text(0), "two"); // the first one was replaced
    (void)first;
    screen->yes_no_dialog("a", nullptr, 200, 100);
    panel* yes_no = panel_system().find_panel("YesNoDialog");
    screen->yes_no_dialog("b", nullptr, 200, 100); // not listed: the first stays
    EXPECT_EQ(panel_system().find_panel("YesNoDialog"), yes_no);

    // The newest dialog is modal; closing it hands everything to the one below.
    panel* top = panel_system().modal_panel;
    // The second Yes/No dialog is not listed under its name, so modal_panel is the way to reach
    // it; deleting by name would hit the first one.
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top, yes_no);
    delete top;
    EXPECT_EQ(panel_system().modal_panel, yes_no);
    EXPECT_EQ(panel_system().capture_panel, yes_no);
    EXPECT_EQ(panel_system().grab_panel, yes_no);
    panel_system().capture_panel = panel_system().grab_panel = nullptr;
    panel_system().delete_panel("YesNoDialog");
    // Modality goes back one dialog at a time, here to the replacing OK dialog, which is still
    // open.
    EXPECT_EQ(panel_system().modal_panel, second);
}

TEST_F(Dialog_Test, HelpOpensBesideThePointAndAPressOutsideClosesIt) {
    panel target;
    target.setup(area, screen, 500, 100, 100, 100, 0);
    target.set_help(4001, -1);
    // No language strings here: give the help text directly.
    screen->open_help_dialog("Screen", "Some help.", -1, 600, 300);
    auto* help = dynamic_cast<VOK_Help_Dialog*>(panel_system().find_panel("Help Dialog"));
    ASSERT_NE(help, nullptr);
    // A dialog of 340 plus a gap of 5 would run past the right edge from 600, so it ends 5 pixels
    // left of the point and starts at 255.
    EXPECT_EQ(help->x, 600 - 345); // no room on the right: to the left of the point
    EXPECT_EQ(help->width, 340);
    ASSERT_NE(help->ok_button, nullptr);
    // The page id of -1 leaves the dialog without a help button.
    EXPECT_EQ(help->help_button, nullptr);
    // No release follows, so the press alone has to close the dialog.
    screen->handle_message(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
    EXPECT_EQ(panel_system().find_panel("Help Dialog"), nullptr);
    EXPECT_EQ(panel_system().get_current_screen(), screen);

    screen->open_help_dialog("Screen", "Centred.", -1, 340, 300); // fits neither side
    help = dynamic_cast<VOK_Help_Dialog*>(panel_system().find_panel("Help Dialog"));
    ASSERT_NE(help, nullptr);
    // From 340 the left side would start at -5 and the right side would end at 685, so the dialog
    // is centred and starts at 150.
    EXPECT_EQ(help->x, 320 - 170);
    key(VK_ESCAPE);
    EXPECT_EQ(panel_system().find_panel("Help Dialog"), nullptr);
    screen->open_help_dialog("Screen", "", -1, 10, 10); // an empty text opens nothing
    EXPECT_EQ(panel_system().find_panel("Help Dialog"), nullptr);

    // Help mode: a click on a panel without help leaves the mode and opens nothing.
    screen->enter_help_mode();
    click(5, 5);
    EXPECT_EQ(screen->help_mode, 0);
    EXPECT_EQ(panel_system().find_panel("Help Dialog"), nullptr);
}

} // namespace

namespace {

TEST_F(Panel_Test, ButtonsShowTheTextOfTheirCurrentState) {
    PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // Every other entry is a grey, so pure red and pure green match exactly only at 250 and 251,
    // and a pixel's index tells which state's text was drawn.
    e[250] = PALETTEENTRY{255, 0, 0, 0};
    e[251] = PALETTEENTRY{0, 255, 0, 0};
    ds.set_palette_entries(0, 256, e);
    LOGFONT lf{};
    lf.lfHeight = -14;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirect(&lf);
    ASSERT_NE(font, nullptr);
    pnl_btn b;
    b.setup(area, nullptr, 0, 0, 120, 30, 3, -1, 1, 0);
    b.opaque = 1;
    b.set_font(font, 7, 16);
    b.set_state_text(0, "OK");
    b.set_state_text(1, "Down");
    b.set_text_color(0, RGB(255, 0, 0), RGB(0, 0, 0));
    b.set_text_color(1, RGB(0, 255, 0), RGB(0, 0, 0));
    auto count = [&](int index) {
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                n += px(x, y) == index;
        return n;
    };
    b.draw();
    // A loose lower bound instead of an exact count, so the test does not depend on the precise
    // glyph shapes.
    EXPECT_GT(count(250), 20);
    EXPECT_EQ(count(251), 0);
    // Without this the red pixels of the first draw could remain and be counted again below.
    area->clear(nullptr, 1);
    b.set_state(1);
    b.draw();
    EXPECT_EQ(count(250), 0);
    EXPECT_GT(count(251), 20);
    DeleteObject(font);
}

} // namespace
