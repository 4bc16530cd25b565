// The widget factories of panel_ez beyond buttons and texts: each builds the widget in the screen's
// render area at design coordinates scaled to the screen and styles it with the screen's colours.
#include "Engine/graphics/shape.h"
#include "Engine/panels/dropdown_panel.h"
#include "Engine/panels/panel_ez.h"
#include "Engine/panels/pnl_edit.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_pic.h"
#include "Engine/panels/pnl_scbr.h"

#include <memory>

namespace {
// The caret in the brightest entry of the program's palettes.
constexpr int kCaretColour = 255;
// Scroll bars of lists keep the controls' picture size.
constexpr int kListScrollBarWidth = 16;
} // namespace

int panel_ez::create_check_box(panel* p, pnl_btn** out, int bx, int by, int w, int h, int sound_id,
                               int id_value) {
    return create_toggle_button(p, out, bx, by, w, h, sound_id, id_value, true);
}

int panel_ez::create_radio_button(panel* p, pnl_btn** out, int bx, int by, int w, int h, int sound_id,
                                  int id_value) {
    return create_toggle_button(p, out, bx, by, w, h, sound_id, id_value, false);
}

// Check boxes and radio buttons differ in their button kind, their pictures in the controls shape
// (frames 0 and 2, or 4 and 6) and, drawn as text, the radio button's draw style.
int panel_ez::create_toggle_button(panel* p, pnl_btn** out, int bx, int by, int w, int h, int sound_id,
                                   int id_value, bool check_box) {
    // Cleared before anything can fail, so a caller that ignores the return value still finds null
    // and not an old pointer.
    if (out) *out = nullptr;
    auto b = std::make_unique<pnl_btn>();
    // The widget goes into p, or straight into this screen when p is null. A widget whose
    // construction failed is never set up, since the || stops there.
    if (b->construction_failed || !b->setup(render_area, p ? p : this, scale_x(bx), scale_y(by), scale_x(w),
                                            scale_y(h), check_box ? 3 : 2, sound_id, 1, id_value)) {
        // The failure is also recorded on the screen, so a caller can create many widgets and
        // check construction_failed once at the end. The unique_ptr deletes the half-built button
        // on return.
        construction_failed = 1;
        return 0;
    }
    // Two states to match the two pictures or texts given below. The radio button keeps the count
    // that its own kind has after setup.
    if (check_box) b->set_state_count(2);
    if (controls_shape) {
        // State 0 shows frame first and state 1 frame first + 2. A radio button has first = 4, so
        // it shows frame 4 when off and frame 6 when on.
        const int first = check_box ? 0 : 4;
        b->set_draw_style(6);
        b->set_state_picture(0, controls_shape.get(), first);
        b->set_state_picture(1, controls_shape.get(), first + 2);
    } else {
        // Without a controls shape the mark is drawn as text, so only this branch needs a font.
        // The check box keeps the draw style that setup left.
        HFONT font;
        int cw, lh;
        font_of(0, &font, &cw, &lh);
        if (!check_box) b->set_draw_style(3);
        b->set_font(font, cw, lh);
        b->set_state_text(0, " ");
        b->set_state_text(1, "X");
    }
    // Without use_bevel_colors the bevel stays as setup made it.
    if (use_bevel_colors)
        b->set_bevel(4, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                     bevel_colors[5]);
    // Colours are kept for each state, so both states get the same ones and a click changes only
    // the mark.
    for (int s = 0; s < 2; ++s) {
        b->set_text_color(s, button_text_color, button_text_shadow);
        b->set_highlight_color(s, highlight_color, highlight_shadow);
    }
    // The caller's pointer does not own the widget: it must not delete it, and the pointer is
    // valid only as long as the parent keeps the child.
    if (out) *out = b.get();
    b.release(); // linked into its parent, which deletes it
    return 1;
}

// Builds a one-font input field. The position and size are design coordinates, while max_length
// and type go to the field unchanged. The field belongs to its parent afterwards, as with the
// toggle buttons.
int panel_ez::create_input(panel* p, pnl_inp** out, const char* text, int max_length, int type, int ix,
                           int iy, int w, int h, int font_id) {
    if (out) *out = nullptr;
    HFONT font;
    int cw, lh;
    // Resolves the font id to a handle together with its character width and line height, all of
    // which setup needs.
    font_of(font_id, &font, &cw, &lh);
    auto in = std::make_unique<pnl_inp>();
    if (in->construction_failed ||
        !in->setup(render_area, p ? p : this, scale_x(ix), scale_y(iy), scale_x(w), scale_y(h), font, cw, lh,
                   nullptr, 0, 255, 0, 0, kCaretColour, max_length, nullptr, text, type)) {
        construction_failed = 1;
        return 0;
    }
    if (use_bevel_colors)
        in->set_bevel(3, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                      bevel_colors[5]);
    apply_button_colors(in.get());
    if (out) *out = in.get();
    in.release();
    return 1;
}

int panel_ez::create_edit(panel* p, pnl_edit** out, const char* text, int max_length, int type, int ex,
                          int ey, int w, int h, int font_id, int ime_allowed, int ime_open,
                          int ime_remember) {
    if (out) *out = nullptr;
    HFONT font;
    int cw, lh;
    font_of(font_id, &font, &cw, &lh);
    auto e = std::make_unique<pnl_edit>();
    // The last setup argument is 0 for a multi-line field and 1 for the other types.
    if (e->construction_failed ||
        !e->setup(render_area, p ? p : this, scale_x(ex), scale_y(ey), scale_x(w), scale_y(h), font,
                  max_length, text, type, type == input_multi_line ? 0 : 1)) {
        construction_failed = 1;
        return 0;
    }
    if (use_bevel_colors)
        e->set_bevel(3, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                     bevel_colors[5]);
    e->set_text_color(button_text_color, button_text_shadow);
    // The input method values matter only in languages that use one.
    char marker[8] = {};
    // The buffer starts zeroed because the host leaves it as it is when there is no string. A
    // missing string therefore reads as "not 1", and all three input method values become 0
    // whatever the caller asked for.
    load_string(100, marker, sizeof marker);
    if (marker[0] == '1')
        e->set_ime_values(ime_allowed, ime_open, ime_remember);
    else
        e->set_ime_values(0, 0, 0);
    if (out) *out = e.get();
    e.release();
    return 1;
}

// list_w and list_h size the list that opens, while w and h size the closed control. Both pairs
// are design units and are scaled here.
int panel_ez::create_drop_down(panel* p, VOK_Dropdown_Panel** out, int list_w, int list_h, int dx, int dy,
                               int w, int h, int font_id) {
    if (out) *out = nullptr;
    HFONT font;
    int cw, lh;
    font_of(font_id, &font, &cw, &lh);
    // The list starts with a single blank line, which stands until the caller fills it.
    const char* blank[1] = {" "};
    auto d = std::make_unique<VOK_Dropdown_Panel>();
    // The button's width is scaled like the rest: on a screen 1024 wide with a design width of 800
    // it is 18 * 1024 / 800 = 23 pixels. Its height is that of the closed control.
    const int bw = scale_x(18);
    if (d->construction_failed ||
        !d->setup(render_area, p ? p : this, font, cw, lh, 0, 0, 1, 0, scale_x(dx), scale_y(dy), scale_x(w),
                  scale_y(h), 0, 0, bw, scale_y(h), scale_x(list_w), scale_y(list_h), blank, 1,
                  kListScrollBarWidth, kListScrollBarWidth, kListScrollBarWidth)) {
        construction_failed = 1;
        return 0;
    }
    // Frames 8, 10 and 12 are the same ones the scroll bar factories below hand to their bars.
    if (controls_shape) d->set_controls_shape(controls_shape.get(), 14, -1, 8, 10, 12);
    if (use_bevel_colors)
        d->set_bevel(3, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                     bevel_colors[5]);
    d->set_text_color(button_text_color, button_text_shadow);
    // The text and list parts are separate widgets inside the drop-down, so their colours are set
    // on them directly, and only where the part exists.
    if (d->text) d->text->set_highlight_color(highlight_color, highlight_shadow);
    if (d->list) apply_button_colors(d->list.get());
    d->set_z_order(1, 0);
    if (out) *out = d.get();
    d.release();
    return 1;
}

int panel_ez::create_list(panel* p, pnl_lst** out, int lx, int ly, int w, int h, int font_id) {
    if (out) *out = nullptr;
    HFONT font;
    int cw, lh;
    font_of(font_id, &font, &cw, &lh);
    const char* blank[1] = {" "};
    auto l = std::make_unique<pnl_lst>();
    if (l->construction_failed ||
        !l->setup_lines_one_font(render_area, p ? p : this, scale_x(lx), scale_y(ly), scale_x(w), scale_y(h),
                                 font, cw, lh, nullptr, 0, 255, 0, 0, 0, blank, 1)) {
        construction_failed = 1;
        return 1;
    }
    l->set_selection(0);
    if (use_bevel_colors)
        l->set_bevel(3, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                     bevel_colors[5]);
    apply_button_colors(l.get());
    if (out) *out = l.get();
    l.release();
    return 1;
}

// Unlike the other measures, w is in screen pixels and is not scaled, so the bar keeps its
// thickness at every resolution. The same w also fills the two size arguments after the texts.
int panel_ez::create_scroll_bar(panel* p, pnl_scbr** out, pnl_txt* target, int count, int sx, int sy, int w,
                                int h) {
    if (out) *out = nullptr;
    auto s = std::make_unique<pnl_scbr>();
    if (s->construction_failed || !s->setup(render_area, p ? p : this, scale_x(sx), scale_y(sy), w,
                                            scale_y(h), "", "", "", "", w, w, target, count, 0))
        return 0;
    // The link runs both ways: setup gave the bar its target, and this tells the target about its
    // bar.
    if (target) target->attach_scroll_bar(s.get(), 0);
    if (controls_shape) s->set_shape(controls_shape.get(), -1, 8, 10, 12);
    if (use_bevel_colors)
        s->set_bevel(3, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                     bevel_colors[5]);
    if (out) *out = s.get();
    s.release();
    return 1;
}

// Makes a bar for an existing text panel and lets that panel place it. The bar becomes a sibling
// of the text, or a child of this screen if the text has no parent.
int panel_ez::create_scroll_bar_for(pnl_txt* text, pnl_scbr** out, int w) {
    if (out) *out = nullptr;
    if (!text) return 0;
    pnl_scbr* s = nullptr;
    // Created without a target, so that create_scroll_bar does not attach it with 0. Position and
    // height are zero because the attach call with 1 below sets them: a text at x 100, 200 wide,
    // with a 16 pixel bar puts the bar at 284.
    if (!create_scroll_bar(text->parent, &s, nullptr, 0, 0, 0, w, 0)) return 0;
    s->target = text;
    text->attach_scroll_bar(s, 1);
    if (out) *out = s;
    return 1;
}

namespace {
// Shared by the value bar and the horizontal bar, whose setup calls take the same arguments. It is
// a free function, so it reads the screen's scale, shape and colours through ez. In contrast to
// create_scroll_bar, w is scaled here.
template <class Bar>
int make_value_bar(panel_ez* ez, panel* p, Bar** out, int count, int line, int page, int x, int y, int w,
                   int h) {
    if (out) *out = nullptr;
    auto s = std::make_unique<Bar>();
    if (s->construction_failed ||
        !s->setup(ez->render_area, p ? p : ez, ez->scale_x(x), ez->scale_y(y), ez->scale_x(w), ez->scale_y(h),
                  "", "", 0, count, line, page, 1, 0))
        return 0;
    if (ez->controls_shape) s->set_shape(ez->controls_shape.get(), -1, 8, 10, 12);
    if (ez->use_bevel_colors) {
        const uint8_t* c = ez->bevel_colors;
        s->set_bevel(3, c[0], c[1], c[2], c[3], c[4], c[5]);
    }
    if (out) *out = s.get();
    s.release();
    return 1;
}
} // namespace

int panel_ez::create_value_scroll_bar(panel* p, VOK_Value_Scroll_Bar** out, int count, int line, int page,
                                      int vx, int vy, int w, int h) {
    return make_value_bar(this, p, out, count, line, page, vx, vy, w, h);
}

int panel_ez::create_horizontal_scroll_bar(panel* p, VOK_Horizontal_Scroll_Bar** out, int count, int line,
                                           int page, int hx, int hy, int w, int h) {
    return make_value_bar(this, p, out, count, line, page, hx, hy, w, h);
}

// A picture that cannot be found does not fail the call: the widget is still made and shows only
// the background. When setup itself fails, the result is 0 and construction_failed is left alone.
int panel_ez::create_picture(panel* p, pnl_pic** out, const char* file_name, int resource_id, int px, int py,
                             int w, int h, int first, int last, int delay, int size_from_picture,
                             int keep_loaded) {
    if (out) *out = nullptr;
    auto pic = std::make_unique<pnl_pic>();
    if (pic->construction_failed ||
        !pic->setup(render_area, p ? p : this, scale_x(px), scale_y(py), scale_x(w), scale_y(h), file_name,
                    resource_id, size_from_picture, keep_loaded))
        return 0;
    // A real range runs as an animation, such as 2 to 5 with the given delay. With first equal to
    // or above last, the picture stands still on first and delay has no effect.
    if (first < last)
        pic->animate(first, last, delay);
    else
        pic->set_frame(first);
    pic->set_background(background.get());
    if (out) *out = pic.get();
    pic.release();
    return 1;
}

// Takes its frames from a shape the caller already has: setup gets no file and resource -1, and
// the shape is put in before a frame or animation is chosen from it.
int panel_ez::create_picture_from_shape(panel* p, pnl_pic** out, VOK_Shape* shape, int px, int py, int w,
                                        int h, int first, int last, int delay, int size_from_picture,
                                        int keep_loaded) {
    if (out) *out = nullptr;
    auto pic = std::make_unique<pnl_pic>();
    if (pic->construction_failed ||
        !pic->setup(render_area, p ? p : this, scale_x(px), scale_y(py), scale_x(w), scale_y(h), nullptr, -1,
                    size_from_picture, keep_loaded))
        return 0;
    pic->set_shape(shape, -1);
    if (first < last)
        pic->animate(first, last, delay);
    else
        pic->set_frame(first);
    pic->set_background(background.get());
    if (out) *out = pic.get();
    pic.release();
    return 1;
}

// One maker for all screens, null until somebody installs it.
panel_ez::Timeline_Maker panel_ez::timeline_maker = nullptr;

int panel_ez::create_timeline(panel* p, panel** out, int tx, int ty, int w, int h, int font0, int font1,
                              int font2, int font3, int, int) {
    if (out) *out = nullptr;
    // No maker means no timeline, which is not counted as a failure of the screen.
    if (!timeline_maker) return 0;
    // A font id of -1 is read as 13; other ids pass unchanged, so -1, 11, -1, 12 becomes 13, 11,
    // 13, 12.
    const int fonts[4] = {font0 == -1 ? 13 : font0, font1 == -1 ? 13 : font1, font2 == -1 ? 13 : font2,
                          font3 == -1 ? 13 : font3};
    // The maker must link the panel into the parent it is given, because nothing here takes
    // ownership of the returned pointer.
    panel* t =
        timeline_maker(render_area, p ? p : this, scale_x(tx), scale_y(ty), scale_x(w), scale_y(h), fonts);
    if (!t) {
        construction_failed = 1;
        return 0;
    }
    if (out) *out = t;
    return 1;
}
