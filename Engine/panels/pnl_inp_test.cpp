/*
 * Drives one text input by direct calls and compares its text, caret offset, line count and the
 * reports logged for its parent. A test first calls make, which sets up the same panel object
 * again, sometimes several times in one test with another type or length. Characters then go in
 * through char_action or the clipboard and keys through key_down_action, and the state after one
 * step is the start of the next.
 */
#include "Engine/panels/pnl_inp.h"

#include "Engine/panels/panel_test_support.h"
#include "Platform/window.h"

#include <string>

namespace {

class Input_Test : public Widget_Test {
  protected:
    void make(int type, int max_length, const char* text = "") {
        in.name = "i";
        in.setup(area, &root, 100, 100, 300, type == input_multi_line ? 100 : 20, nullptr, 8, 14, nullptr, 0,
                 255, 0, 0, 7, max_length, nullptr, text, type);
    }
    // Types the characters one by one; returns the text.
    std::string type(const char* chars) {
        // The text builds up over calls, and unsigned char keeps a byte above 127 from arriving as
        // a negative code.
        for (const char* p = chars; *p; ++p)
            in.char_action(static_cast<unsigned char>(*p), 1);
        return in.get_input_text();
    }
    pnl_inp in;
};

TEST_F(Input_Test, InputTypesFilterCharacters) {
    struct Case {
        int type;
        const char* typed;
        const char* expect;
    } cases[] = {
        {input_any, "a-.:\\ 9", "a-.:\\ 9"},
        {input_decimal, "-1.5.-2", "-1.52"},
        {input_integer, "-1-2.x", "-12"},
        {input_unsigned, "-12a3", "123"},
        {input_file_name, "a\"*/:<>?\\|b.c.d", "ab.cd"},
        {input_file_stem, "a.b:c", "abc"},
        {input_path, "C:\\x:y/*?", "C:\\xy"},
        {input_path, "ab:", "ab"}, // ':' only as the second character
        {input_percent, "100", "100"},
        {input_percent, "101", "10"},
        {input_percent, "209", "20"},
        {input_percent, "5x", "5"},
    };
    // A character is judged against what was accepted before it: "-1.5.-2" loses the second point
    // and the later minus and ends as -1.52, and typing 101 as a percentage stops at 10 because
    // the last 1 would pass 100.
    for (const Case& c : cases) {
        make(c.type, 20);
        EXPECT_EQ(type(c.typed), c.expect) << "type " << c.type << " typing " << c.typed;
    }
}

TEST_F(Input_Test, MaximumLengthBoundsTypingPastingAndSetting) {
    make(input_any, 5);
    EXPECT_EQ(type("abcdefg"), "abcde");
    plat_set_clipboard_text("x");
    // Typing may fill all 5 places, so not even one more character can be pasted.
    EXPECT_EQ(in.paste(), 0);

    make(input_any, 4, "a");
    plat_set_clipboard_text("xyz"); // 1 + 3 reaches the maximum: refused whole
    EXPECT_EQ(in.paste(), 0);
    EXPECT_STREQ(in.get_input_text(), "a");
    // 1 + 2 = 3 stays below the maximum of 4, so this paste goes in.
    plat_set_clipboard_text("xy");
    EXPECT_EQ(in.key_down_action('V', 0, 0, 1, 0), 1);
    EXPECT_STREQ(in.get_input_text(), "axy");
    EXPECT_EQ(in.get_caret_offset(), 3);
    EXPECT_EQ(in.key_down_action('V', 0, 0, 0, 0), 0); // V alone is not ours

    // A text longer than the maximum is cut, never copied past it.
    make(input_any, 4);
    in.set_input_text("far too long for four");
    EXPECT_STREQ(in.get_input_text(), "far ");
    EXPECT_EQ(in.get_caret_offset(), 4);
    // The clipboard outlives the fixture, so it is emptied for the tests that follow.
    plat_set_clipboard_text("");
}

TEST_F(Input_Test, EditingKeysAndRepeatCounts) {
    make(input_any, 20, "abc");
    in.key_down_action(VK_DELETE, 0, 0, 0, 0); // at the end: nothing
    EXPECT_STREQ(in.get_input_text(), "abc");
    in.key_down_action(VK_HOME, 0, 0, 0, 0);
    in.key_down_action(VK_BACK, 0, 0, 0, 0); // at the start: nothing
    EXPECT_STREQ(in.get_input_text(), "abc");
    in.key_down_action(VK_RIGHT, 0, 0, 0, 0);
    in.key_down_action(VK_BACK, 0, 0, 0, 0);
    EXPECT_STREQ(in.get_input_text(), "bc");
    // The caret is at 0 here, so the three characters land before "bc".
    in.char_action('x', 3); // a repeat count of 3
    EXPECT_STREQ(in.get_input_text(), "xxxbc");
    in.key_down_action(VK_END, 0, 0, 0, 0);
    EXPECT_EQ(in.get_caret_offset(), 5);
    in.char_action(VK_BACK, 1); // control characters are not inserted
    EXPECT_STREQ(in.get_input_text(), "xxxbc");
    in.key_down_action(VK_RETURN, 0, 0, 0, 0);
    in.key_down_action(VK_ESCAPE, 0, 0, 0, 0);
    EXPECT_EQ(log(), (Log{"action i 0 0", "action i 1 0"}));
}

TEST_F(Input_Test, MultiLineCaretMovesOverWrappedLinesAndDeletesLineBreaks) {
    make(input_multi_line, 100, "one\r\ntwo");
    EXPECT_EQ(in.get_line_count(), 2);
    EXPECT_EQ(in.get_caret_offset(), 0);
    in.key_down_action(VK_END, 0, 0, 0, 0);
    EXPECT_EQ(in.get_caret_offset(), 3);       // before the line break
    in.key_down_action(VK_DELETE, 0, 0, 0, 0); // removes CR and LF together
    EXPECT_STREQ(in.get_input_text(), "onetwo");
    EXPECT_EQ(in.get_line_count(), 1);
    // The delete left the caret at 3, so the newline goes between "one" and "two".
    in.key_down_action(VK_RETURN, 0, 0, 0, 0); // Enter inserts a newline in a multi-line input
    EXPECT_STREQ(in.get_input_text(), "one\ntwo");
    EXPECT_EQ(in.get_line_count(), 2);
    EXPECT_EQ(in.get_selection(), 1);
    in.key_down_action(VK_UP, 0, 0, 0, 0);
    EXPECT_EQ(in.get_selection(), 0);
    in.key_down_action(VK_DOWN, 0, 0, 0, 0);
    in.key_down_action(VK_END, 0, 0, 0, 0);
    // 3 letters, 1 newline and 3 letters put the end at 7.
    EXPECT_EQ(in.get_caret_offset(), 7);
    EXPECT_TRUE(log().empty()); // no Enter report from a multi-line input
}

} // namespace
