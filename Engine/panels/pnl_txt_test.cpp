/*
 * Checks the text panel from its public calls down to the pixels it draws: wrapping, line storage,
 * style runs, scrolling, progress, colours and columns, and the expansion of help tags. The panel
 * tests share a fixture that creates a fixed-pitch font and measures one character, so wrap widths
 * can be given in characters. They build a panel, switch on wrapping or sorting before adding
 * text, and then read back lines, fields or palette indexes. The tag tests call the static
 * expander directly and need no fixture.
 */
#include "Engine/panels/panel_test_support.h"
#include "Engine/panels/pnl_txt.h"
#include "Platform/win_messages.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the font for as long as a test runs. Panels are locals of the test bodies, so they are
// gone before TearDown deletes the font they were given.
class Text_Test : public Panel_Test {
  protected:
    void SetUp() override {
        Panel_Test::SetUp();
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
        font = CreateFontIndirect(&lf);
        ASSERT_NE(font, nullptr);
        HDC dc = GetDC(nullptr);
        // The font has to be selected before measuring, or the width would be that of the
        // context's default font.
        SelectObject(dc, font);
        SIZE s{};
        GetTextExtentPoint32(dc, "a", 1, &s);
        advance = s.cx;
        ReleaseDC(nullptr, dc);
    }
    void TearDown() override {
        Panel_Test::TearDown();
        DeleteObject(font);
    }
    // A text panel whose wrap width is `wrap` pixels (the panel is 10 pixels wider).
    std::unique_ptr<pnl_txt> make(int wrap, int height = 200) {
        auto t = std::make_unique<pnl_txt>();
        // The set-up text "" leaves one empty line in the panel, so tests that count or index
        // appended lines call clear_lines first. The line height is 16 and the line length limit
        // is 0, which means none.
        t->setup_one_font(area, nullptr, 0, 0, wrap + 10, height, font, advance, 16, nullptr, 0, 255, 0, 0, 0,
                          "");
        return t;
    }
    static std::vector<std::string> lines_of(const pnl_txt& t) {
        std::vector<std::string> out;
        for (int i = 0; i < t.get_line_count(); ++i)
            out.push_back(t.get_line_text(i));
        return out;
    }
    HFONT font = nullptr;
    int advance = 0;
};

TEST_F(Text_Test, WordWrapBreaksAtSpacesNewlinesAndInsideLongWords) {
    struct Case {
        const char* text;
        int wrap_chars; // wrap width in characters, plus one pixel; 0 for a wide panel
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd", 0, {"ab  ", "cd"}},
        {"ab\ncd", 0, {"ab ", "cd"}},
        {"\nab", 0, {" ", "ab"}},
        {"aa bb cc", 3, {"aa ", "bb ", "cc"}},
        {"abcdef", 3, {"ab", "cd", "ef"}}, // cut one character before the last one that fits
        {"ab", -1, {"a", "b"}},            // a character wider than the wrap width is a line of its own
    };
    for (const Case& c : cases) {
        // A negative wrap_chars gives a wrap width of 0, where not even one character fits. For 3
        // the width is three advances plus a pixel, which "aa " fills with its trailing space.
        auto t = make(c.wrap_chars == 0 ? 400 : c.wrap_chars < 0 ? 0 : c.wrap_chars * advance + 1);
        // Wrapping is applied while the text is being set, so the flag has to be on first.
        t->set_word_wrap(1);
        t->set_text(c.text);
        EXPECT_EQ(lines_of(*t), c.lines) << c.text;
    }
}

TEST_F(Text_Test, DoubleByteTextBreaksBetweenWideCharactersButNotBeforeHalfWidthKana) {
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
    HFONT sjis = CreateFontIndirect(&lf);
    ASSERT_NE(sjis, nullptr);
    const std::string wide = "\x82\xA0", kana = "\xB1"; // one double-byte character, one half-width one
    auto t = make(4 * advance + 1);                     // two double-byte characters fit
    HFONT four[4] = {sjis, sjis, sjis, sjis};
    t->set_fonts(four, advance, 16);
    t->set_word_wrap(1);
    t->set_text((wide + wide + wide).c_str());
    EXPECT_EQ(lines_of(*t), (std::vector<std::string>{wide + wide, wide}));
    // Both wide characters would fit on the first line, but then the second would start with a
    // kana. The break moves back by one wide character, and the second line takes 2 + 1 + 1 = 4
    // advances, which still fits.
    t->set_text((wide + wide + kana + kana).c_str());
    EXPECT_EQ(lines_of(*t), (std::vector<std::string>{wide, wide + kana + kana}));
    DeleteObject(sjis);
}

TEST_F(Text_Test, WrappedLinesStayWithinTheirBoundEvenForOneEndlessWord) {
    // Wide enough for all 1000 characters at up to 30 pixels each, so the byte limit is what
    // breaks the lines here, not the width.
    auto t = make(30000);
    t->set_word_wrap(1);
    const std::string word(1000, 'w');
    t->set_text(word.c_str());
    std::string joined;
    for (const std::string& l : lines_of(*t)) {
        EXPECT_LE(l.size(), 255u);
        joined += l;
    }
    // The joined pieces equal the word, so cuts inside a word neither lose a byte nor add the
    // space that stands for a line end.
    EXPECT_EQ(joined, word);
    // Without wrapping, a piece before a newline is cut at 255 bytes.
    t->set_word_wrap(0);
    // The remaining 745 bytes of the first piece are dropped, not carried to another line, and the
    // newline leaves no space behind.
    t->set_text((word + "\nend").c_str());
    EXPECT_EQ(lines_of(*t), (std::vector<std::string>{std::string(255, 'w'), "end"}));
}

TEST_F(Text_Test, TextsLinesAndStyleRuns) {
    auto t = make(400);
    // With no length limit a null text leaves the list empty, while "" makes one empty line. With
    // a limit set, as below, null also makes one line.
    t->set_text(nullptr);
    EXPECT_EQ(t->get_line_count(), 0);
    t->set_text("");
    EXPECT_EQ(t->get_line_count(), 1);
    t->max_line_length = 4;
    t->set_text(nullptr);
    EXPECT_EQ(t->get_line_count(), 1);
    t->set_text("abcdefgh");
    EXPECT_STREQ(t->get_line_text(0), "abcd");
    t->max_line_length = 0;

    const VOK_Style_Runs runs{{0, 0}, {-1, 1}};
    // Unwrapped text is split at newlines without dividing the runs: only the last line receives
    // them, whole and unshifted.
    t->set_text("a\nb\nc", runs);
    ASSERT_EQ(t->get_line_count(), 3);
    EXPECT_TRUE(t->get_line(0)->runs.empty());
    EXPECT_TRUE(t->get_line(1)->runs.empty());
    EXPECT_EQ(t->get_line(2)->runs.size(), 2u);
    // Wrapped, each line gets its own runs, shifted to its start.
    auto w = make(3 * advance + 1);
    w->set_word_wrap(1);
    w->set_text("aa bb cc", VOK_Style_Runs{{0, 0}, {3, 1}});
    ASSERT_EQ(w->get_line_count(), 3);
    EXPECT_EQ(w->get_line(0)->runs.size(), 1u);
    ASSERT_EQ(w->get_line(1)->runs.size(), 1u);
    EXPECT_EQ(w->get_line(1)->runs[0].style, 1);
    EXPECT_EQ(w->get_line(1)->runs[0].position, 0);

    // Sorted insertion ignores case and keeps equal texts in insertion order.
    t->clear_lines();
    t->sorted = 1;
    for (const char* s : {"b", "A", "c", "a"})
        t->append_line(s, 0);
    EXPECT_EQ(lines_of(*t), (std::vector<std::string>{"A", "a", "b", "c"}));
    EXPECT_EQ(t->get_line_id(99), -1);
    EXPECT_STREQ(t->get_line_text(-1), "");
    // The four lines have indexes 0 to 3, so 4 is refused with 0 and nothing is removed. Deleting
    // index 0 then moves the rest down, which puts "c" at 2.
    EXPECT_EQ(t->delete_line(4), 0);
    EXPECT_EQ(t->delete_line(0), 1);
    EXPECT_EQ(t->find_line_by_text("c"), 2);
}

TEST_F(Text_Test, ScrollingAlignmentAndProgress) {
    auto t = make(400, 4 * 18); // four rows of 16 + 2
    t->clear_lines();
    for (int i = 0; i < 10; ++i)
        t->append_line(std::to_string(i).c_str(), i);
    EXPECT_EQ(t->get_visible_lines(), 4);
    t->scroll(7, 0, 1);
    EXPECT_EQ(t->get_top_line(), 6);
    t->scroll(6, 0, 1);
    t->set_focus(1);
    t->handle_key_down(VK_NEXT, 0, 0, 0, 0);
    // A page moves by one line less than is visible, 4 - 1 = 3, so the last line of the old page
    // stays in view as the first of the new one.
    EXPECT_EQ(t->get_top_line(), 3);
    t->handle_key_down(VK_HOME, 0, 0, 0, 0);
    EXPECT_EQ(t->get_top_line(), 0);

    auto b = make(400, 100);
    b->set_bevel(4, 1, 2, 3, 4, 5, 6);
    b->clear_lines();
    b->append_line("x", 0);
    b->set_alignment(4, 1);
    HDC dc = GetDC(nullptr);
    SelectObject(dc, font);
    RECT r;
    b->line_rect(dc, 0, 0, &r, nullptr, 0);
    ReleaseDC(nullptr, dc);
    // The result is 78: the 18-pixel row ends at 96, four pixels above the bottom edge of the
    // 100-pixel panel.
    EXPECT_EQ(r.top, 100 - 18 - 3 - 0 - 1);

    auto p = make(91, 20); // a 101-pixel panel
    EXPECT_EQ(p->set_progress_bar(101, 7), 0);
    EXPECT_EQ(p->set_progress_bar(500, 7), 0);
    EXPECT_EQ(p->progress_width, 99); // at most the panel width - 2
    p->set_progress_bar(0, 7);
    // The limit follows the current width: 103 - 2 = 101, so the full bar width is now accepted.
    p->width = 103;
    p->set_progress_bar(101, 7);
    // Half of 101 is 50.5, and the fraction is dropped. Above 100 percent the result stops at the
    // bar width.
    EXPECT_EQ(p->set_progress_percent(50.0f), 50);
    EXPECT_EQ(p->set_progress_percent(150.0f), 101);
}

TEST_F(Text_Test, TextIsDrawnInItsColourWithItsShadow) {
    PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // The other entries form a grey ramp in which index equals brightness, so this colour occurs
    // once and text pixels can be counted by index 243. The black shadow lands on index 0.
    e[243] = PALETTEENTRY{255, 216, 24, 0};
    ds.set_palette_entries(0, 256, e);
    auto t = make(200, 40);
    t->set_background_fill(1, 17);
    t->set_text_color(RGB(255, 216, 24), RGB(0, 0, 0));
    t->set_text_style(2);
    t->set_text("Hello");
    t->draw();
    int text = 0, shadow = 0, fill = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 210; ++x) {
            const int v = px(x, y);
            text += v == 243;
            shadow += v == 0;
            fill += v == 17;
        }
    // The counts are lower bounds because the exact number depends on the glyph shapes. The panel
    // has 210 x 40 = 8400 pixels, most of which stay fill.
    EXPECT_GT(text, 40);
    EXPECT_GT(shadow, 5);
    EXPECT_GT(fill, 6000);

    // A focused tab stop draws highlighted; a line with its own colours uses its own highlight pair.
    e[244] = PALETTEENTRY{0, 0, 255, 0};
    e[245] = PALETTEENTRY{0, 255, 0, 0};
    // Blue and green now have their own indexes, 244 and 245, so the line's normal and highlight
    // colours can be told apart from the panel's 243.
    ds.set_palette_entries(0, 256, e);
    t->set_line_colors(0, RGB(0, 0, 255), 0, RGB(0, 255, 0), 0);
    t->tab_stop = 1;
    t->focused = 1;
    t->draw();
    int own_normal = 0, own_highlight = 0, panel_colour = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 210; ++x) {
            const int v = px(x, y);
            own_normal += v == 244;
            own_highlight += v == 245;
            panel_colour += v == 243;
        }
    EXPECT_EQ(own_normal, 0);
    EXPECT_EQ(panel_colour, 0);
    EXPECT_GT(own_highlight, 40);
    COLORREF c = 1, s = 1;
    // The text and runs outputs may be null. The colours start at 1, so a call that left c
    // untouched would fail the check.
    t->get_line_draw_info(0, nullptr, nullptr, &c, &s, 1);
    EXPECT_EQ(c, RGB(0, 255, 0));
}

TEST_F(Text_Test, TheFirstColumnStopsTenPixelsBeforeTheSecond) {
    PALETTEENTRY e[256];
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    e[243] = PALETTEENTRY{255, 216, 24, 0};
    ds.set_palette_entries(0, 256, e);
    auto t = make(290, 40);
    t->clear_lines();
    t->set_alignment(3, 1);
    t->set_text_style(0);
    t->set_text_color(RGB(255, 216, 24), 0);
    t->set_second_column(100);
    // Sixty characters run far past the second column at 100, so they must be clipped at 100 - 10
    // = 90. The second text is a space, which draws no pixels that could be counted as overflow.
    t->append_line2(std::string(60, 'W').c_str(), " ", 0);
    t->draw();
    int left = 0, beyond = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
            if (px(x, y) == 243) (x < 90 ? left : beyond) += 1;
    // This shows that text was drawn at all; without it an empty panel would pass the next check.
    EXPECT_GT(left, 40);
    EXPECT_EQ(beyond, 0);
}

TEST(Tags, BoldAndItalicBecomeRunsAndOtherTagsBecomeMarkers) {
    // In the last case the lone '>' repeats the hp tag before it, while in "a>b" there is no
    // earlier name to repeat. "</b>" is a name of its own and not the end of bold.
    struct Case {
        const char* text;
        const char* out;
        VOK_Style_Runs runs;
    } cases[] = {
        {"<b>word", "word", {{0, 0}, {-1, 1}}},
        {"<b>x<b>y", "xy", {{0, 0}, {-1, 1}, {0, 0}}},
        {"<i><b>t", "t", {{0, 0}, {-1, 2}, {-1, 3}}},
        {"<B>x", "x", {{0, 0}, {-1, 1}}},
        {"plain", "plain", {}},
        {"a>b", "a<unknown tag>b", {}},
        {"</b>", "<unknown tag>", {}},
        {"<hp> and >", "<invalid tag> and <invalid tag>", {}},
    };
    for (const Case& c : cases) {
        char out[256];
        const VOK_Style_Runs runs = pnl_txt::expand_tags(c.text, out, sizeof out, 0, 0);
        EXPECT_STREQ(out, c.out) << c.text;
        // The loop below indexes both lists by the same number, so a difference in size has to
        // stop the test here.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].position, c.runs[i].position) << c.text;
            EXPECT_EQ(runs[i].style, c.runs[i].style) << c.text;
        }
    }
}

TEST(Tags, ExpansionStopsAtTheEndOfItsBuffer) {
    char out[16];
    // The filler makes a missing terminator show up, since no byte of the buffer starts as zero.
    std::memset(out, 'z', sizeof out);
    pnl_txt::expand_tags(std::string(1000, '>').c_str(), out, sizeof out, 0, 0);
    // The first marker takes 13 bytes and the second is cut after 2, which leaves the sixteenth
    // byte for the terminator.
    EXPECT_EQ(std::strlen(out), 15u);
    // A run of tags and of '>' through the text panel: every byte is accounted for, none overflows.
    pnl_txt t;
    // Each '>' would expand to 13 bytes, 65000 in all, while the text is 5000 + 2000 * 3 = 11000
    // bytes long. The result must stay below 22002 bytes, so the expansion has to be cut. The bold
    // tags add runs but no text.
    std::string text(5000, '>');
    for (int i = 0; i < 2000; ++i)
        text += "<b>";
    t.set_help_text(text.c_str(), 0, 0);
    ASSERT_EQ(t.get_line_count(), 1);
    EXPECT_EQ(std::strncmp(t.get_line_text(0), "<unknown tag>", 13), 0);
    EXPECT_LT(std::strlen(t.get_line_text(0)), 2 * text.size() + 2);
}

} // namespace
