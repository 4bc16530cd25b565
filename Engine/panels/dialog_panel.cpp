/*
 * Implements full screens, which may fade the palette when they gain focus, and the modal dialogs
 * that open over a parent panel. A dialog's setup centres it, remembers which child of the parent
 * had the focus and makes the dialog modal; its destructor ends the modal state and gives the
 * focus back. The message dialog reports the chosen button to its parent, while the help dialog
 * sizes itself to its text and deletes itself when answered.
 */
#include "Engine/panels/dialog_panel.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/palette.h"
#include "Engine/panels/panel_host.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_txt.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstring>

// ---- screens

VOK_Screen_Panel* VOK_Screen_Panel::last_focused = nullptr;

VOK_Screen_Panel::VOK_Screen_Panel(const char* name_in) : panel_ez(name_in) {}

VOK_Screen_Panel::~VOK_Screen_Panel() {
    // The pointer is cleared so that it can't dangle, and so that a later screen at the same
    // address isn't taken for the last one and denied its fade.
    if (last_focused == this) last_focused = nullptr;
}

int VOK_Screen_Panel::setup(VOK_Draw_Area* area, const char* desc_name, int desc_id, int extra) {
    // A screen has no parent and passes zeros for position and size, where dialogs pass a centred
    // box.
    return panel_ez::setup(area, nullptr, desc_name, desc_id, 1, 0, 0, 0, 0, extra);
}

int VOK_Screen_Panel::handle_paint() {
    panel::handle_paint();
    return 0;
}

// Fades only when a screen other than the last focused one gains the focus, so returning to the
// same screen doesn't fade again. Without a render area there is no draw system and the focus
// simply changes.
void VOK_Screen_Panel::set_focus(int flag) {
    const int had_focus = focused;
    VOK_Draw_System* ds = render_area ? render_area->system : nullptr;
    const bool fade =
        flag && this != last_focused && ds &&
        (ds->display == VOK_Draw_System::display_full_screen || ds->mode == VOK_Draw_System::mode_gdi);
    PALETTEENTRY target[256] = {};
    if (fade) {
        // The target colours are read before the first fade. All 256 entries are needed, so a
        // missing palette or a short read falls back to the render area's own.
        if (!palette || plat_get_palette_entries(palette, 0, 256, target) != 256)
            render_area->get_palette(target);
        fade_palette(render_area, 1, 0, 0.13f, nullptr, -1, -1);
        // The old picture is wiped and shown as cleared before the focus changes, so it can't come
        // back with the new colours.
        render_area->clear(nullptr, 0);
        ds->paint(nullptr);
    }
    panel_ez::set_focus(flag);
    if (fade) {
        fade_palette(render_area, 0, 0, 0.0f, target, -1, -1);
        panel::handle_paint();
        fade_palette(render_area, 1, 0, 0.0f, target, -1, -1);
        ds->paint(nullptr);
        fade_palette(render_area, 0, 0, 0.13f, target, -1, -1);
    }
    // Recorded only when the focus was really gained, and after the fade test above, which needs
    // the previous value.
    if (had_focus != focused && focused) last_focused = this;
}

// ---- dialogs

VOK_Dialog_Panel::VOK_Dialog_Panel(const char* name_in) : panel_ez(name_in) {}

VOK_Dialog_Panel::~VOK_Dialog_Panel() {
    VOK_Panel_System& ps = panel_system();
    // If no earlier modal panel can be restored, the modal state is cleared so that it doesn't
    // keep pointing at this dialog.
    if (!ps.pop_modal()) ps.set_modal(nullptr);
    if (parent) {
        parent->set_redraw(2);
        // The saved child may have gone while the dialog was open: only a child still there gets
        // the focus back.
        const auto& siblings = parent->children;
        // Only addresses are compared, so a saved child that has been deleted is never
        // dereferenced.
        const bool still_there = std::find(siblings.begin(), siblings.end(), saved_focus) != siblings.end();
        parent->set_focus_child(still_there ? saved_focus : nullptr);
    }
}

namespace {
// The result is relative to the parent's corner. Without a parent the area's size is used, and
// without either, zero. A dialog wider than its parent gets a negative x: 300 / 2 - 340 / 2 = -20.
void centre_in(panel* parent, VOK_Draw_Area* area, int w, int h, int* x, int* y) {
    const int pw = parent ? parent->width : (area ? area->width : 0);
    const int ph = parent ? parent->height : (area ? area->height : 0);
    *x = pw / 2 - w / 2;
    *y = ph / 2 - h / 2;
}
} // namespace

int VOK_Dialog_Panel::setup(VOK_Draw_Area* area, panel* parent_in, int w, int h, const char* desc_name,
                            int desc_id, int extra) {
    VOK_Panel_System& ps = panel_system();
    // An open drop-down list closes before a dialog opens over it (the list completes it).
    if (ps.modal_panel && ps.modal_panel->widget_kind == panel_kind_drop_down) ps.set_modal(nullptr);
    owner = parent_in;
    int dx, dy;
    centre_in(parent_in, area, w, h, &dx, &dy);
    if (!panel_ez::setup(area, parent_in, desc_name, desc_id, 0, dx, dy, w, h, extra)) {
        // On failure the parent's focus is untouched and this dialog has not become modal.
        construction_failed = 1;
        return 0;
    }
    draw_border = 1;
    if (parent_in) {
        // This must come before the focus moves, or the dialog would save itself as the child to
        // return to.
        saved_focus = parent_in->focus_child;
        parent_in->set_focus_child(this);
    }
    set_z_order(1, 0);
    ps.set_modal(this);
    return 1;
}

// The variant without a description: a fill colour takes its place. The parent's focus is again
// saved before it moves.
int VOK_Dialog_Panel::setup_plain(VOK_Draw_Area* area, panel* parent_in, int w, int h, int fill, int extra) {
    owner = parent_in;
    int dx, dy;
    centre_in(parent_in, area, w, h, &dx, &dy);
    if (!panel_ez::setup(area, parent_in, nullptr, -1, 0, dx, dy, w, h, extra)) {
        construction_failed = 1;
        return 0;
    }
    set_color(fill);
    if (parent_in) saved_focus = parent_in->focus_child;
    set_z_order(1, 0);
    panel_system().set_modal(this);
    if (parent_in) parent_in->set_focus_child(this);
    return 1;
}

// ---- message dialog

VOK_Message_Dialog::VOK_Message_Dialog(const char* name_in) : VOK_Dialog_Panel(name_in) {}

VOK_Message_Dialog::~VOK_Message_Dialog() {
    // The children go with panel_ez's destructor; the pointers just stop being used.
    text_panel = nullptr;
    buttons[0] = buttons[1] = buttons[2] = nullptr;
}

// Type 0 has one button, types 1 to 3 have two and type 4 has three. Once the base setup has
// succeeded the dialog is modal, so after a later return of 0 it still has to be deleted to end
// that state.
int VOK_Message_Dialog::setup(panel_ez* owner_in, const char* desc_name, int desc_id, int w, int h,
                              int type_in, const char* text, int bw, int bh, int centre_text,
                              int use_owner_colors) {
    buttons[0] = buttons[1] = buttons[2] = nullptr;
    if (!owner_in) return 0;
    if (!VOK_Dialog_Panel::setup(owner_in->render_area, owner_in, w, h, desc_name, desc_id, 1)) return 0;
    if (use_owner_colors) {
        COLORREF c, s;
        owner_in->get_text_colors(&c, &s);
        set_text_colors(c, s);
        set_text_style(owner_in->get_text_style());
    }
    type = static_cast<uint8_t>(type_in);
    if (!create_text_one_font(this, &text_panel, text, 3, 3, w - 3, h - bh - 6, 11, centre_text, centre_text,
                              1))
        return 0;
    if (type_in < 0 || type_in > 4) return 0;
    const int count = type_in == 0 ? 1 : type_in == 4 ? 3 : 2;
    // Equal gaps go before, between and after the buttons. With w 400, bw 80 and two buttons, the
    // gap is (400 - 160) / 3 = 80, which puts them at x 80 and 240. Buttons too wide for the
    // dialog get no gap.
    const int spacing = std::max((w - count * bw) / (count + 1), 0);
    for (int i = 0; i < count; ++i)
        if (!create_button(this, &buttons[i], "", "", spacing + i * (spacing + bw), h - bh - 7, bw, bh, 0, -1,
                           0))
            return 0;
    // One row per type, with as many text ids as the type has buttons; the zeros are never read.
    static const int kTexts[5][3] = {
        {4001, 0, 0}, {4001, 4002, 0}, {4003, 4004, 0}, {4005, 4007, 0}, {4003, 4004, 4002}};
    for (int i = 0; i < count; ++i)
        buttons[i]->set_state_text_id(0, kTexts[type_in][i]);
    if (type_in >= 1) {
        // Escape chooses the last button, so the parent receives code 1, or 2 for type 4.
        pnl_btn* last = buttons[count - 1];
        last->hot_key = VK_ESCAPE;
        last->hot_shift = last->hot_ctrl = last->hot_alt = 0;
    }
    panel* ring[3] = {buttons[0], buttons[1], buttons[2]};
    set_tab_order(ring, count);
    set_focus_child(buttons[0]);
    return 1;
}

int VOK_Message_Dialog::handle_idle() {
    // A message dialog can always be answered, even in the application's wait state.
    if (!panel_system().input_enabled) {
        // There may be no host to release from its wait; input is enabled either way.
        if (VOK_Panel_Host* host = VOK_Panel_Host::installed) host->end_wait();
        panel_system().enable_input();
    }
    return panel::handle_idle();
}

int VOK_Message_Dialog::action(panel* sender, int code, long value, long extra) {
    if (code == button_clicked && parent) {
        // The parent gets this dialog as sender and the button's index as code. The dialog does
        // not close itself here. The test for a null sender matters because unused button slots
        // are null too.
        for (int i = 0; i < 3; ++i)
            if (sender && sender == buttons[i]) return parent->action(this, i, 0, 0);
    }
    return panel_ez::action(sender, code, value, extra);
}

// Appends to the buffer, which must already hold a terminated string. Each line gets a newline,
// and copying stops at the first line that doesn't fit, still returning 1. With size 20 and an
// empty buffer, the first line may have at most 17 characters. The signed comparison keeps a size
// of 1 from wrapping round.
int VOK_Message_Dialog::get_text(char* buffer, int size) const {
    if (!text_panel || !buffer || size <= 0) return 0;
    size_t used = std::strlen(buffer);
    for (int i = 0; i < text_panel->get_line_count(); ++i) {
        const char* line = text_panel->get_line_text(i);
        const size_t n = std::strlen(line);
        if (static_cast<long long>(n + used) >= static_cast<long long>(size) - 2) break;
        std::memcpy(buffer + used, line, n);
        used += n;
        buffer[used++] = '\n';
        buffer[used] = 0;
    }
    return 1;
}

// ---- help dialog

VOK_Help_Dialog::VOK_Help_Dialog(panel_ez* owner_in, const char* owner_name_in, const char* help_text,
                                 int page, int click_x, int click_y)
    : VOK_Dialog_Panel("Help Dialog") {
    owner_name = owner_name_in ? owner_name_in : "";
    // Stored before layout runs, since layout reads it to decide on the help button.
    help_page_id = page;
    layout(owner_in, help_text, click_x, click_y);
}

VOK_Help_Dialog::~VOK_Help_Dialog() {
    ok_button = help_button = nullptr;
    text_panel = nullptr;
}

// The dialog is first built at 340 by 400 so that the text wraps at its final width. The line
// count then gives the real height, and everything is moved to fit.
void VOK_Help_Dialog::layout(panel_ez* o, const char* help_text, int cx, int cy) {
    if (!o) {
        construction_failed = 1;
        return;
    }
    VOK_Font_Info* f11 = VOK_Panel_Host::installed ? VOK_Panel_Host::installed->get_font(11) : nullptr;
    const int F = f11 ? f11->line_height : 0;
    if (!VOK_Dialog_Panel::setup(o->render_area, o, 340, 400, o->get_dialog_description(),
                                 o->get_dialog_description_id(), 1))
        return;
    if (!create_text_one_font(this, &text_panel, help_text, 10, 10, 330, 390, 11, 0, 0, 1)) return;
    const int n = text_panel->get_line_count() + 2;
    // With 5 lines of 16 pixels, n is 7 and H is 167. The buttons start at 132 and end at 157,
    // which leaves 10 below them.
    const int H = n * F + 55;
    const int ox = o->x, oy = o->y, ow = o->width, oh = o->height;
    int hx;
    // The click is in the owner's outer coordinates and the result is relative to the owner. The
    // dialog goes right of the click if it fits, otherwise left, otherwise in the middle. For an
    // owner at 0 and 800 wide, a click at 300 gives 305 and a click at 500 gives 155.
    if (cx + 355 > ox + ow)
        hx = cx - 345 < ox + 10 ? ow / 2 - 170 : cx - 345 - ox;
    else
        hx = cx + 5 - ox;
    int hy;
    // Vertically, above the click is tried first, then below, then the middle.
    if (cy - H - 10 < oy)
        hy = oy + oh < cy + H + 10 ? oh / 2 - H / 2 : cy + 10 - oy;
    else
        hy = cy - H - 10 - oy;
    set_position_fixed(std::max(hx, 0), std::max(hy, 0), 340, H);
    set_design_size(340, H);
    text_panel->set_position_fixed(10, 10, 330, n * F);
    // The help button needs a single-player host, a valid page id and a text that isn't empty.
    if (VOK_Panel_Host::installed && VOK_Panel_Host::installed->is_single_player() && help_page_id >= 0 &&
        *load_string_static(help_page_id)) {
        if (create_button_from_ids(this, &help_button, 9277, -1, 25, n * F + 20, 120, 25, 11, -1, 0) == 0)
            help_button = nullptr;
    }
    // Beside the help button, OK starts at 195, leaving the same margin of 25 on both sides; alone
    // it is centred at 110.
    create_button_from_ids(this, &ok_button, 4001, -1, help_button ? 195 : 110, n * F + 20, 120, 25, 11, -1,
                           0);
    if (ok_button) {
        ok_button->hot_key = VK_ESCAPE;
        set_focus_child(ok_button);
        panel* ring[2] = {ok_button, help_button};
        set_tab_order(ring, help_button ? 2 : 1);
    }
}

int VOK_Help_Dialog::action(panel* sender, int code, long value, long extra) {
    if (code == button_clicked && sender && (sender == ok_button || sender == help_button)) {
        const std::string back = owner_name; // this dialog is gone after the deletion below
        VOK_Panel_System& ps = panel_system();
        // The owner's screen becomes current before the dialog is deleted. After the deletion no
        // member may be used, so the method returns at once.
        ps.set_current_screen(back.c_str(), 0);
        ps.delete_panel("Help Dialog");
        // The help file of the original is not part of this system: the help button only closes.
        return 1;
    }
    return panel_ez::action(sender, code, value, extra);
}

// A click outside the dialog counts as OK. The dialog may be gone when action returns, so nothing
// of it is touched afterwards.
int VOK_Help_Dialog::handle_mouse_down(int button, int mx, int my, int ctrl, int shift) {
    if (is_inside(mx, my)) return panel_ez::handle_mouse_down(button, mx, my, ctrl, shift);
    action(ok_button, button_clicked, 0, 0);
    return 1;
}
