/*
 * Drives pnl_edit through its public calls and compares the resulting text, the parent's log of
 * actions and the drawn pixels. make sets up the shared field e and type feeds it characters one
 * by one, so each test starts with a set-up and then sends keys. Tests of the selection also give
 * the field focus through root, because that is what selects the whole text.
 */
#include "Engine/panels/pnl_edit.h"

#include "Engine/panels/panel_test_support.h"

#include <cstring>
#include <string>

namespace {

class Edit_Test : public Widget_Test {
  protected:
    // Single-line fields get select-all on focus and a low box; multi-line ones get neither.
    void make(int type, int max_length, const char* text, panel* parent) {
        e.name = "e";
        ASSERT_EQ(e.setup(area, parent, 100, 100, 300, type == input_multi_line ? 100 : 20, nullptr,
                          max_length, text, type, type == input_multi_line ? 0 : 1),
                  1);
    }
    std::string type(const char* chars) {
        for (const char* p = chars; *p; ++p)
            e.char_action(static_cast<unsigned char>(*p), 1);
        // lParam 1 in the calls above is a repeat count of one, so each character is entered once.
        return e.get_text();
    }
    pnl_edit e;
};

TEST_F(Edit_Test, MaximumLengthsOfSetUpAndSetMaxLength) {
    make(input_any, 8, "", &root);
    EXPECT_EQ(type("123456789"), "12345678");
    e.set_text("");
    EXPECT_EQ(e.set_max_length(8), 1);
    // The same limit of 8 now holds one character less than it did at set-up, as set_max_length
    // stores 7.
    EXPECT_EQ(type("123456789"), "1234567");
    EXPECT_EQ(e.set_max_length(0), 0);
}

TEST_F(Edit_Test, FocusSelectsAllAndTypingReplacesTheSelectionEvenWhenFull) {
    make(input_integer, 4, "1234", &root);
    e.set_tab_neighbours(nullptr, nullptr);
    root.set_focus_child(&e);
    EXPECT_EQ(e.get_selection_length(), 4);
    EXPECT_EQ(type("-5"), "-5"); // '-' is allowed: the selection it replaces does not count
    root.set_focus_child(nullptr);
    // Action 3 is focus gained and 4 is focus lost; the typing in between reports nothing.
    EXPECT_EQ(log(), (Log{"action e 3 0", "action e 4 0"}));
}

TEST_F(Edit_Test, EscUndoesWhenTheParentDoesNotTakeIt) {
    // This parent leaves Esc to the field, whereas root takes it, and that alone decides between
    // undo and keeping the edit.
    panel plain; // answers 0 to every action
    plain.setup(area, nullptr, 0, 0, 640, 480, 0);
    make(input_any, 20, "abc", &plain);
    type("d");
    EXPECT_STREQ(e.get_text(), "abcd");
    e.key_down_action(VK_ESCAPE, 0, 0, 0, 0);
    EXPECT_STREQ(e.get_text(), "abc");

    // A parent that takes Esc keeps the edit.
    make(input_any, 20, "abc", &root);
    type("d");
    e.key_down_action(VK_ESCAPE, 0, 0, 0, 0);
    EXPECT_STREQ(e.get_text(), "abcd");
    e.key_down_action(VK_RETURN, 0, 0, 0, 0);
    EXPECT_EQ(log(), (Log{"action e 1 0", "action e 0 0"}));
}

TEST_F(Edit_Test, EnterBreaksLinesInMultiLineFields) {
    make(input_multi_line, 40, "one", &root);
    // A multi-line field starts with its caret at offset 0, so without End the break and "two"
    // would land in front of "one".
    e.key_down_action(VK_END, 0, 0, 0, 0);
    e.key_down_action(VK_RETURN, 0, 0, 0, 0);
    type("two");
    EXPECT_STREQ(e.get_text(), "one\ntwo");
    // Enter was used up as a line break and not reported to the parent.
    EXPECT_TRUE(log().empty());
}

// The trimmed text is not staged in a fixed buffer: long texts come through whole, and the output
// never runs past its size.
TEST_F(Edit_Test, TrimmedTextOfAnyLengthIsBoundedByTheOutput) {
    const std::string long_text = "  " + std::string(600, 'x') + " \t";
    make(input_any, 1000, long_text.c_str(), &root);
    char big[700];
    EXPECT_EQ(std::string(e.get_trimmed_text(big, sizeof big)), std::string(600, 'x'));
    char small[8];
    // The marker lies beyond the 5 bytes the call may write, so it shows whether the zero fill
    // stays within the given size.
    small[7] = '#';
    e.get_trimmed_text(small, 5);
    EXPECT_STREQ(small, "xxxx");
    EXPECT_EQ(small[7], '#');
}

TEST_F(Edit_Test, AFocusedFieldMarksItsSelection) {
    LOGFONT lf{};
    lf.lfHeight = -14;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirect(&lf);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(e.setup(area, &root, 100, 100, 300, 24, font, 20, "selected", 0, 1), 1);
    e.set_tab_neighbours(nullptr, nullptr);
    root.set_focus_child(&e);
    auto marked = [&] {
        area->clear(nullptr, 0);
        e.redraw_level = 1;
        e.draw();
        int n = 0;
        // Counts pixels of value 255, the caret colour passed by pnl_edit::setup, over the field's
        // 300 by 24 area.
        for (int y = 100; y < 124; ++y)
            for (int x = 100; x < 400; ++x)
                n += px(x, y) == 255;
        return n;
    };
    const int with_selection = marked();
    e.key_down_action(VK_END, 0, 0, 0, 0); // clears the selection: only the caret is left
    const int caret_only = marked();
    EXPECT_GT(caret_only, 0);
    // The caret is in both counts, so the difference comes from the underline.
    EXPECT_GT(with_selection, caret_only + 40); // two rows under the whole word
    DeleteObject(font);
}

} // namespace
