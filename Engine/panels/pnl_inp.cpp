/*
 * Implements a text input whose text is one string, shown through the wrapped lines of pnl_txt.
 * The caret is held twice, as caret_offset into the string and as selected_line with caret_column,
 * and two functions keep these in step. Edits change caret_offset and text, then pass through
 * replace_text and rewrap, which rebuild the lines and call offset_to_caret. Caret keys change
 * line and column instead and finish with caret_to_offset. Blinking runs from handle_idle, and
 * draw paints the caret over the text.
 */
#include "Engine/panels/pnl_inp.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/sound/wave_sound.h"
#include "Platform/clock.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstring>

// Tells whether character c may be added to text, judging by the text's content and not by the
// caret position. A minus sign passes only while the text is empty, and a second dot is refused:
// "3.5" takes further digits but no '.'.
int input_accepts(int type, int c, const std::string& text) {
    const bool digit = c >= '0' && c <= '9';
    const bool has_dot = text.find('.') != std::string::npos;
    switch (type) {
    case input_decimal:
        return digit || (c == '-' && text.empty()) || (c == '.' && !has_dot);
    case input_integer:
        return digit || (c == '-' && text.empty());
    case input_unsigned:
        return digit;
    case input_file_name:
    case input_file_stem:
        // strchr also finds the terminating zero, so c must not be 0 here; char_action drops codes
        // up to 27 before asking.
        if (std::strchr("\"*/:<>?\\|", c)) return 0;
        if (c == '.') return type == input_file_name && !has_dot;
        return 1;
    case input_path:
        if (std::strchr("\"*/<>?|", c)) return 0;
        // A colon fits only as the second character, after a drive letter as in "C:".
        if (c == ':') return text.size() == 1;
        return 1;
    case input_percent:
        if (!digit) return 0;
        if (text.size() < 2) return 1;
        // Two digits may be followed by a third only to form 100: "10" takes '0', while "55" takes
        // nothing more.
        return text == "10" && c == '0';
    default:
        return 1;
    }
}

pnl_inp::pnl_inp() {
    widget_kind = panel_kind_input;
    // The system's caret blink time in milliseconds, compared with timeGetTime differences in
    // handle_idle.
    blink_time = GetCaretBlinkTime();
    takes_mouse_actions = 1;
    bevel_type = 1;
    horizontal_alignment = 5;
}
pnl_inp::~pnl_inp() = default;

int pnl_inp::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h, HFONT f, int cw,
                   int lh, const char* picture, int bg_type, int bg_color, int border_in, int border_color_in,
                   int caret, int max_len, VOK_Wave_Sound* sound, const char* initial, int type) {
    if (!setup_one_font(area, parent_in, x_in, y_in, w, h, f, cw, lh, picture, bg_type, bg_color, border_in,
                        border_color_in, type == input_multi_line ? 0 : max_len, nullptr))
        return 0;
    caret_color = static_cast<uint8_t>(caret);
    input_type = type;
    // A field that is set up again while it has focus shows its caret at once and starts a full
    // blink interval.
    if (focused) {
        caret_shown = 1;
        blink_clock = timeGetTime();
    }
    key_sound = max_len != 0 ? sound : nullptr;
    if (type == input_multi_line) {
        set_alignment(3, 1);
        set_word_wrap(1);
    } else {
        set_alignment(0, 5);
    }
    // Limit and input type must be stored before set_input_text, which cuts the text to the one
    // and places the caret by the other. The upper bound is the largest int16_t, as offsets are
    // kept in that type too.
    max_length = static_cast<int16_t>(std::clamp(max_len, 0, 32767));
    set_input_text(initial);
    return 1;
}

void pnl_inp::refuse() {
    if (key_sound)
        key_sound->play(1);
    else
        MessageBeep(static_cast<UINT>(-1));
}

// The length of a line, or 0 for an index out of range, so a selected_line of -1 in an empty field
// needs no special case. The sums over these lengths are used as offsets into text.
int pnl_inp::line_chars(int index) const {
    return index >= 0 && index < line_count()
               ? static_cast<int>(lines[static_cast<size_t>(index)].text.size())
               : 0;
}

// Null counts as an empty text. A longer text is cut without a sound: a limit of 8 turns
// "123456789" into "12345678".
void pnl_inp::set_input_text(const char* t) {
    text = t ? t : "";
    // Bounded by the maximum, so that later edits and the length field stay consistent.
    if (static_cast<int>(text.size()) > max_length)
        text.resize(static_cast<size_t>(std::max<int>(max_length, 0)));
    caret_offset = 0;
    caret_column = 0;
    selected_line = 0;
    // A single-line field starts with the caret behind its text, a multi-line field at the
    // beginning.
    if (input_type != input_multi_line && !text.empty()) caret_offset = static_cast<int16_t>(text.size());
    // The scroll position is read before the lines are rebuilt and then restored, or moved to the
    // last line if there are now fewer.
    const int old_top = top_line;
    set_lines_from_text();
    selected_line = static_cast<int16_t>(line_count() ? 0 : -1);
    scroll(1, old_top >= line_count() ? line_count() - 1 : old_top, 1);
    offset_to_caret();
    set_redraw(1);
}

// A text ending in a line break needs an empty last line for the caret to stand on after it.
void pnl_inp::set_lines_from_text() {
    pnl_txt::set_text(text.c_str());
    if (text.empty() || (text.back() != '\n' && text.back() != '\r')) return;
    int sum = 0;
    for (int i = 0; i < line_count(); ++i)
        sum += line_chars(i);
    if (sum >= static_cast<int>(text.size())) append_line("", 0);
}

void pnl_inp::set_caret_offset(int offset) {
    caret_offset = static_cast<int16_t>(std::clamp(offset, 0, static_cast<int>(text.size())));
    offset_to_caret();
    set_redraw(1);
}

// Brings lines, scroll position and caret back in step after text has changed. caret_offset is the
// value that counts here; line and column are derived from it, so callers set it first.
void pnl_inp::rewrap() {
    const int old_top = top_line;
    set_lines_from_text();
    if (selected_line >= line_count()) selected_line = static_cast<int16_t>(line_count() - 1);
    scroll(1, old_top >= line_count() ? line_count() - 1 : old_top, 1);
    offset_to_caret();
    // The blink restarts with the caret visible, so it does not vanish while the user is typing.
    caret_shown = 1;
    blink_clock = timeGetTime();
    set_redraw(1);
}

void pnl_inp::replace_text(std::string new_text) {
    text = std::move(new_text);
    rewrap();
}

int pnl_inp::insert_char(int c) {
    // A full field refuses the character and returns 0, which also ends the repeat loop in
    // char_action.
    if (static_cast<int>(text.size()) >= max_length) {
        refuse();
        return 0;
    }
    std::string t = text;
    t.insert(t.begin() + caret_offset, static_cast<char>(c));
    // The caret steps past the new character before replace_text, since rewrap places it by this
    // offset.
    ++caret_offset;
    replace_text(std::move(t));
    return 1;
}

// Removes the character at the caret and returns 0 at the end of the text. A "\r\n" pair goes as a
// unit, whichever half the caret is on, so no half break stays behind.
int pnl_inp::delete_char() {
    const int n = static_cast<int>(text.size());
    if (caret_offset >= n) return 0;
    std::string t = text;
    const size_t at = static_cast<size_t>(caret_offset);
    if (t[at] == '\r') {
        t.erase(at, at + 1 < t.size() && t[at + 1] == '\n' ? 2 : 1);
    } else if (t[at] == '\n' && at > 0 && t[at - 1] == '\r') {
        // In "a\r\nb" with the caret at 2, characters 1 and 2 go, and the caret drops to 1, where
        // the pair began.
        t.erase(at - 1, 2);
        --caret_offset;
    } else {
        t.erase(at, 1);
    }
    replace_text(std::move(t));
    return 1;
}

// Inserts the whole string or nothing; on refusal neither text nor caret has changed.
int pnl_inp::insert_text(const std::string& chars) {
    if (static_cast<int>(text.size() + chars.size()) >= max_length) {
        refuse();
        return 0;
    }
    std::string t = text;
    t.insert(static_cast<size_t>(caret_offset), chars);
    caret_offset = static_cast<int16_t>(caret_offset + static_cast<int>(chars.size()));
    replace_text(std::move(t));
    return 1;
}

int pnl_inp::paste() {
    if (!IsClipboardFormatAvailable(CF_TEXT)) return 0;
    if (!OpenClipboard(render_area ? render_area->window : nullptr)) return 0;
    const char* data = GetClipboardData(CF_TEXT);
    // The copy is made before CloseClipboard, after which the clipboard's data must not be used;
    // strnlen stops at 4095 bytes if no terminator comes earlier.
    std::string chars = data ? std::string(data, strnlen(data, 4095)) : std::string();
    CloseClipboard();
    if (!data) return 0;
    return insert_text(chars);
}

// Derives caret_offset from selected_line and caret_column: the lengths of the lines above plus
// the column. Used after caret keys; offset_to_caret goes the other way after edits.
void pnl_inp::caret_to_offset() {
    int off = 0;
    for (int i = 0; i < selected_line && i < line_count(); ++i)
        off += line_chars(i);
    off += caret_column;
    // Line lengths include the break, so a column at the full length would lie behind it. For
    // "one\ntwo", End on the first line gives column 4, which becomes 3, in front of '\n'. Column
    // 0 is exempt, because there the break belongs to the line above.
    if (caret_column > 0 && off > 0 && off <= static_cast<int>(text.size()) &&
        text[static_cast<size_t>(off - 1)] == '\n') {
        --off;
        --caret_column;
        if (caret_column > 0 && off > 0 && text[static_cast<size_t>(off - 1)] == '\r') {
            --off;
            --caret_column;
        }
    }
    caret_offset = static_cast<int16_t>(std::clamp(off, 0, static_cast<int>(text.size())));
    // Scrolls line by line until the caret's line is in view; the second test in each loop stops
    // it at the first or last line.
    while (selected_line < top_line && top_line > 0)
        scroll(3, 1, 1);
    while (selected_line > last_visible && last_visible < line_count() - 1)
        scroll(2, 1, 1);
}

// Derives line and column from caret_offset, which must not exceed the text length, as the
// character before it is read.
void pnl_inp::offset_to_caret() {
    int line = 0, sum = 0;
    const int n = line_count();
    while (line < n - 1 && caret_offset >= sum + line_chars(line)) {
        sum += line_chars(line);
        ++line;
    }
    selected_line = static_cast<int16_t>(n ? line : -1);
    int col = caret_offset - sum;
    int off = caret_offset;
    if (col > 0 && off > 0 && text[static_cast<size_t>(off - 1)] == '\n') {
        --off;
        --col;
        if (col > 0 && off > 0 && text[static_cast<size_t>(off - 1)] == '\r') {
            --off;
            --col;
        }
        // The offset is stored again because the step back over a break has changed it along with
        // the column.
        caret_offset = static_cast<int16_t>(off);
    }
    caret_column = static_cast<int16_t>(std::max(col, 0));
    while (selected_line < top_line && top_line > 0)
        scroll(3, 1, 1);
    while (selected_line > last_visible && last_visible < n - 1)
        scroll(2, 1, 1);
}

int pnl_inp::char_action(int c, LPARAM lParam) {
    c &= 0xFF;
    if (c <= 27) return 1;
    // The low 16 bits of lParam hold the key's repeat count; 0 is taken as 1.
    int repeat = static_cast<int>(lParam & 0xFFFF);
    if (repeat == 0) repeat = 1;
    for (int i = 0; i < repeat; ++i) {
        // The filter is asked again for each repetition, because the text grows: '5' three times
        // in an empty percent field gives "55" and then a refusal.
        if (!input_accepts(input_type, c,
                           input_type == input_percent ? std::string(get_line_text(selected_line)) : text)) {
            refuse();
            break;
        }
        if (!insert_char(c)) break;
    }
    return 1;
}

// Returns 1 for a key it handles, even if nothing could change, and 0 for others. Caret keys end
// in moved, which turns the new line and column into an offset and scrolls it into view.
int pnl_inp::key_down_action(int key, LPARAM, int, int ctrl, int shift) {
    const int last = line_count() - 1;
    auto moved = [&] {
        caret_to_offset();
        set_redraw(1);
        return 1;
    };
    switch (key) {
    case VK_BACK:
        if (caret_offset > 0) {
            // Backspace is a step back followed by a delete. In "ab\ncd" with the caret at 3, it
            // moves to 2 and removes the break, giving "abcd".
            --caret_offset;
            offset_to_caret();
            delete_char();
        }
        return 1;
    case VK_DELETE:
        delete_char();
        return 1;
    case VK_RETURN:
        if (input_type == input_multi_line)
            insert_char('\n');
        else if (parent)
            parent->action(this, input_enter, 0, 0);
        return 1;
    case VK_ESCAPE:
        if (parent) parent->action(this, input_escape, 0, 0);
        return 1;
    case VK_LEFT:
        if (caret_column > 0) {
            --caret_column;
        } else if (selected_line > 0) {
            --selected_line;
            // This is the column behind the upper line's break; moved pulls it in front of the
            // break.
            caret_column = static_cast<int16_t>(line_chars(selected_line));
        }
        return moved();
    case VK_RIGHT:
        if (caret_column < line_chars(selected_line)) {
            ++caret_column;
        } else if (selected_line < last) {
            ++selected_line;
            caret_column = 0;
        }
        return moved();
    case VK_UP:
    case VK_DOWN: {
        const int to = selected_line + (key == VK_UP ? -1 : 1);
        if (to >= 0 && to <= last) {
            selected_line = static_cast<int16_t>(to);
            // A shorter target line pulls the caret to its end; the former column is not
            // remembered for later lines.
            caret_column = static_cast<int16_t>(std::min<int>(caret_column, line_chars(to)));
        }
        return moved();
    }
    case VK_HOME:
        if (ctrl) {
            selected_line = 0;
            caret_column = 0;
        } else {
            caret_column = 0;
        }
        return moved();
    case VK_END:
        // Without lines last is -1, and the bound keeps the selected line at 0.
        if (ctrl) selected_line = static_cast<int16_t>(std::max(last, 0));
        caret_column = static_cast<int16_t>(line_chars(selected_line));
        return moved();
    case VK_PRIOR:
        if (selected_line > 0) {
            // A page is scrolled only if the caret is already on the top visible line or out of
            // view; otherwise it just jumps to the top. top_line is read after the scroll, as the
            // scroll may change it.
            if (selected_line <= top_line || selected_line > last_visible) scroll(5, 0, 1);
            selected_line = top_line;
            caret_column = static_cast<int16_t>(std::min<int>(caret_column, line_chars(selected_line)));
        }
        return moved();
    case VK_NEXT:
        if (selected_line < last) {
            // The mirror of page up: the first press goes to the last visible line, and a press
            // from there scrolls.
            if (selected_line >= last_visible || selected_line < top_line) scroll(4, 0, 1);
            selected_line = last_visible;
            caret_column = static_cast<int16_t>(std::min<int>(caret_column, line_chars(selected_line)));
        }
        return moved();
    case VK_INSERT:
        if (shift) paste();
        return 1;
    case 'V':
        // Without Ctrl the key is left unhandled here, and the letter comes in through
        // char_action.
        if (!ctrl) return 0;
        paste();
        return 1;
    default:
        return 0;
    }
}

void pnl_inp::set_focus(int flag) {
    panel::set_focus(flag);
    // Gaining focus shows the caret immediately, whatever phase the last blink ended in.
    if (focused) {
        caret_shown = 1;
        blink_clock = timeGetTime();
    }
}

int pnl_inp::handle_idle() {
    if (focused && timeGetTime() - blink_clock >= blink_time) {
        caret_shown = !caret_shown;
        set_redraw(1);
        blink_clock = timeGetTime();
    }
    return panel::handle_idle();
}

void pnl_inp::draw() {
    pnl_txt::draw();
    if (!render_area || !visible || !active || !focused || !caret_shown) return;
    // After scrolling, the caret's line may be outside the visible range, and then there is
    // nothing to draw.
    if (selected_line < top_line || selected_line > last_visible) return;
    begin_clip(0);
    RECT r{};
    int cw = 0;
    if (HDC dc = render_area->get_dc("pnl_inp::draw")) {
        HFONT old = SelectObject(dc, fonts[0]);
        line_rect(dc, selected_line - top_line, selected_line, &r, &cw, 0);
        SelectObject(dc, old);
        render_area->release_dc("pnl_inp::draw");
    }
    (void)cw;
    // line_rect gives the caret width as the caret column's extent; draw at its end.
    const int cx = r.left + cw;
    if (cx < full.right && render_area->lock("pnl_inp::draw", 1)) {
        // Two adjacent vertical lines make a caret two pixels wide, drawn between begin_clip and
        // end_clip.
        render_area->draw_vline(cx, r.top, r.bottom - r.top + 1, caret_color);
        render_area->draw_vline(cx + 1, r.top, r.bottom - r.top + 1, caret_color);
        render_area->unlock("pnl_inp::draw");
    }
    end_clip();
}
