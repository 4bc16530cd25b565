/*
 * Adds a selection, a one-step undo and focus reports to the plain text input of pnl_inp. Keys and
 * characters arrive here first: an edit saves the text with remember_for_undo, takes out the
 * selection, lets the base class do the rest, and then collapses the selection onto the caret.
 * Both classes work on the same text and caret_offset, and caret_offset must lie within text
 * before rewrap or offset_to_caret runs. Call setup first, because it supplies the input type and
 * the length limit.
 */
#include "Engine/panels/pnl_edit.h"

#include "Engine/graphics/draw_area.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstring>

namespace {
bool is_space(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
} // namespace

pnl_edit::pnl_edit() {
    widget_kind = panel_kind_edit;
    takes_mouse_actions = 1;
}
pnl_edit::~pnl_edit() = default;

int pnl_edit::setup(VOK_Draw_Area* area, panel* parent_in, int x_in, int y_in, int w, int h, HFONT font,
                    int max_len, const char* initial, int type, int select_all) {
    edit_type = type;
    select_all_on_focus = select_all;
    // These metrics stand in when there is no font or no device context; otherwise the font's own
    // average width and height replace them.
    int cw = 8, lh = 14;
    if (font && area)
        if (HDC dc = area->get_dc("pnl_edit::setup")) {
            HFONT old = SelectObject(dc, font);
            TEXTMETRIC tm{};
            if (GetTextMetrics(dc, &tm)) {
                cw = tm.tmAveCharWidth;
                lh = tm.tmHeight;
            }
            // The previous font goes back into the device context before its release, so our font
            // is not left selected in it.
            SelectObject(dc, old);
            area->release_dc("pnl_edit::setup");
        }
    if (!pnl_inp::setup(area, parent_in, x_in, y_in, w, h, font, cw, lh, nullptr, 0, 255, 0, 0, 255,
                        max_len > 0 ? max_len : 0, nullptr, initial, type))
        return 0;
    text_color = 0xFFFFFF;
    shadow_color = 0;
    return 1;
}

void pnl_edit::set_text(const char* t) {
    set_input_text(t);
    // set_input_text has just placed the caret, so the old selection offsets, which belonged to
    // the previous text, collapse onto it.
    sel_start = sel_end = caret_offset;
    // With undo_text equal to text, Esc finds nothing to undo and cannot bring back the text from
    // before this call.
    undo_text = text;
}

char* pnl_edit::get_trimmed_text(char* out, int size) const {
    if (!out || size <= 0) return out;
    // Zeroing the whole buffer also provides the terminator, since at most size - 1 bytes are
    // copied.
    std::memset(out, 0, static_cast<size_t>(size));
    // Trimming comes before cutting, so leading blanks use up no room: "  abcdef" with size 5
    // gives "abcd". A text of blanks only ends with b equal to e and gives an empty string.
    size_t b = 0, e = text.size();
    while (b < e && is_space(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && is_space(static_cast<unsigned char>(text[e - 1])))
        --e;
    const size_t n = std::min(e - b, static_cast<size_t>(size - 1));
    std::memcpy(out, text.data() + b, n);
    return out;
}

int pnl_edit::set_max_length(int length) {
    if (length < 1) return 0;
    // One place is held back from the length: set_max_length(8) leaves room for 7 characters. The
    // cap keeps the value within int16_t.
    max_length = static_cast<int16_t>(std::min(length - 1, 32767));
    if (static_cast<int>(text.size()) > max_length) {
        text.resize(static_cast<size_t>(max_length));
        // The caret must be pulled inside the shortened text before rewrap, because
        // offset_to_caret reads the character in front of it.
        caret_offset = static_cast<int16_t>(std::min<int>(caret_offset, max_length));
        rewrap();
    }
    sel_start = sel_end = caret_offset;
    return 1;
}

void pnl_edit::set_text_color(COLORREF c, COLORREF s) {
    pnl_txt::set_text_color(c, s);
    set_redraw(1);
}

// A negative or too large end means the end of the text, so select(0, -1) takes everything.
// Reversed offsets are swapped: select(5, 2) gives 2 to 5. The caret goes to the end of the range,
// which draw relies on.
void pnl_edit::select(int start, int end) {
    const int n = static_cast<int>(text.size());
    if (end < 0 || end > n) end = n;
    start = std::clamp(start, 0, n);
    sel_start = std::min(start, end);
    sel_end = std::max(start, end);
    caret_offset = static_cast<int16_t>(sel_end);
    offset_to_caret();
    set_redraw(1);
}

void pnl_edit::get_selection_range(int* start, int* end) const {
    if (start) *start = sel_start;
    if (end) *end = sel_end;
}

void pnl_edit::remember_for_undo() {
    undo_text = text;
    undo_caret = caret_offset;
}

void pnl_edit::delete_selection() {
    if (sel_end <= sel_start) return;
    std::string t = text;
    t.erase(static_cast<size_t>(sel_start), static_cast<size_t>(sel_end - sel_start));
    // The caret moves to the start of the gap before replace_text, because rewrap works out line
    // and column from caret_offset.
    caret_offset = static_cast<int16_t>(sel_start);
    sel_end = sel_start;
    replace_text(std::move(t));
}

// Returns 1 when the clipboard text went in, and 0 when there was none or it was refused. The
// clipboard is read before anything is deleted, so a failed read leaves text and selection
// untouched.
int pnl_edit::paste_over_selection() {
    if (!IsClipboardFormatAvailable(CF_TEXT)) return 0;
    if (!OpenClipboard(render_area ? render_area->window : nullptr)) return 0;
    const char* data = GetClipboardData(CF_TEXT);
    // The characters are copied while the clipboard is still open, as its data must not be used
    // after closing. At most 4095 bytes are taken.
    std::string chars = data ? std::string(data, strnlen(data, 4095)) : std::string();
    CloseClipboard();
    if (!data) return 0;
    remember_for_undo();
    const std::string saved = text;
    const int saved_caret = caret_offset;
    // The selection goes first so that the length check in insert_text counts only the text that
    // remains.
    delete_selection();
    if (!insert_text(chars)) {
        // Refused whole: the selection stays as it was.
        text = saved;
        caret_offset = static_cast<int16_t>(saved_caret);
        rewrap();
        return 0;
    }
    sel_start = sel_end = caret_offset;
    return 1;
}

// Returns 1 even for characters it drops. Codes up to 27 end here, so a line break in a multi-line
// field comes from VK_RETURN in key_down_action, not from the '\r' character.
int pnl_edit::char_action(int c, LPARAM lParam) {
    c &= 0xFF;
    if (c == '\t' || (c == '\r' && edit_type != input_multi_line)) return 1;
    if (c <= 27) return 1;
    remember_for_undo();
    if (sel_end > sel_start) {
        // The typed character replaces the selection, so the filter sees the text without it.
        std::string rest = text;
        rest.erase(static_cast<size_t>(sel_start), static_cast<size_t>(sel_end - sel_start));
        // The test runs before the deletion, so a refused character costs the user nothing. With
        // "1234" selected in an integer field, '-' is tested against an empty text and passes.
        if (!input_accepts(input_type, c, rest)) {
            refuse();
            return 1;
        }
        delete_selection();
    }
    const int r = pnl_inp::char_action(c, lParam);
    sel_start = sel_end = caret_offset;
    return r;
}

int pnl_edit::key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    switch (key) {
    case VK_ESCAPE: {
        // The parent is asked first, and a nonzero answer means it has used Esc itself, so the
        // edit stays.
        const int taken = parent ? parent->action(this, input_escape, 0, 0) : 0;
        if (!taken && undo_text != text) {
            std::string before = text;
            const int caret = caret_offset;
            // Text and undo_text change places, so a second Esc brings the edit back.
            text = undo_text;
            caret_offset = static_cast<int16_t>(std::min<int>(undo_caret, static_cast<int>(text.size())));
            undo_text = std::move(before);
            undo_caret = caret;
            rewrap();
            sel_start = sel_end = caret_offset;
        }
        return 1;
    }
    case VK_BACK:
    case VK_DELETE:
        remember_for_undo();
        // With a selection, Backspace and Delete remove just that; the base class would take one
        // more character.
        if (sel_end > sel_start) {
            delete_selection();
            return 1;
        }
        pnl_inp::key_down_action(key, lParam, alt, ctrl, shift);
        sel_start = sel_end = caret_offset;
        return 1;
    case VK_INSERT:
        if (shift) paste_over_selection();
        return 1;
    case 'V':
        if (!ctrl) return 0;
        paste_over_selection();
        return 1;
    case 'A':
        if (!ctrl) return 0;
        select(0, -1);
        return 1;
    case VK_RETURN:
        if (edit_type == input_multi_line) remember_for_undo();
        break;
    default:
        break;
    }
    const int r = pnl_inp::key_down_action(key, lParam, alt, ctrl, shift);
    // The base class answers 0 for keys it does not handle, and such a key leaves the selection
    // alone.
    if (r) sel_start = sel_end = caret_offset;
    return r;
}

void pnl_edit::set_focus(int flag) {
    // The old state is read before the base class changes it, so that the parent hears of real
    // changes only. The selection is settled before the report, and the parent's handler already
    // sees the new one.
    const int had = focused;
    pnl_inp::set_focus(flag);
    if (had && !focused) set_redraw(1);
    if (focused && !had && select_all_on_focus) select(0, -1);
    if (!focused) sel_start = sel_end = caret_offset;
    if (had != focused && parent) parent->action(this, focused ? edit_focus_gained : edit_focus_lost, 0, 0);
}

void pnl_edit::draw() {
    pnl_inp::draw();
    // The underline is limited to one line, where a text offset is also a column; the measuring
    // below uses sel_start as a column.
    if (!render_area || !visible || !active || !focused || sel_end <= sel_start || line_count() != 1) return;
    RECT r{};
    int from = 0, to = 0;
    const int16_t saved = caret_column;
    if (HDC dc = render_area->get_dc("pnl_edit::draw")) {
        HFONT old = SelectObject(dc, fonts[0]);
        // line_rect measures up to the caret column: measure both ends of the selection with the
        // line placed as it is drawn now (with the caret in view).
        line_rect(dc, 0, 0, &r, &to, 0);
        caret_column = static_cast<int16_t>(sel_start);
        RECT r2{};
        line_rect(dc, 0, 0, &r2, &from, 0);
        // The line may be placed differently for the other caret column, so the start is converted
        // to the origin of r. With r.left 100, r2.left 110 and from 5, the result is 15, which is
        // x 115.
        from += r2.left - r.left;
        // caret_column was only borrowed for measuring; without this the caret would stay at the
        // start of the selection.
        caret_column = saved;
        SelectObject(dc, old);
        render_area->release_dc("pnl_edit::draw");
    }
    if (caret_offset != sel_end) return; // the caret ends a selection made by select()
    begin_clip(0);
    if (render_area->lock("pnl_edit::draw", 1)) {
        const int x1 = std::max<int>(r.left + from, full.left), x2 = std::min<int>(r.left + to, full.right);
        if (x2 > x1) {
            render_area->draw_hline(x1, r.bottom, x2 - x1, caret_color);
            render_area->draw_hline(x1, r.bottom - 1, x2 - x1, caret_color);
        }
        render_area->unlock("pnl_edit::draw");
    }
    end_clip();
}
