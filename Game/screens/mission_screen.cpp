/*
 * Decides which scenario text comes first and which text buttons appear, then builds, draws and
 * serves the dialog around that choice. The constructor feeds has_text into morak_mission_texts,
 * hides what the result does not need and keeps a raw pointer to the picture. Later presses go
 * through show_slot, which reads the text from the scenario again, so the scenario must live as
 * long as the screen. draw paints the picture over the panels, and action either switches the text
 * or hands control to the host.
 */
#include "Game/screens/mission_screen.h"

#include "Engine/game/base_game.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/world/scenario.h"
#include "Game/screens/front_end_host.h"

namespace {
// Entry b of both arrays belongs to button b of MORAK_Mission_Texts, so their order must change
// together with slots.
constexpr int button_texts[3] = {10801, 10802, 10807};
constexpr int button_x[3] = {5, 205, 405};
// Where the scenario's picture goes, in pixels of the screen (never scaled).
constexpr int picture_left = 144, picture_top = 97, picture_right = 691, picture_bottom = 384;

bool has_text(const VOK_Scenario& s, int slot) {
    const char* t = s.get_text(slot);
    return t && *t;
}
} // namespace

// The flags arrive as instructions, history, hints but are stored in button order, so an index
// means the same in present, shown and slots. With history and hints only, the loop skips the
// instructions, history gives first_slot 4 and pressed 0, and hints merely sets shown[2].
MORAK_Mission_Texts morak_mission_texts(bool has_instructions, bool has_history, bool has_hints) {
    MORAK_Mission_Texts t;
    const bool present[3] = {has_history, has_instructions, has_hints};
    // The first text shown: the instructions, else the history, else the hints.
    int count = 0;
    for (const int b :
         {MORAK_Mission_Texts::instructions, MORAK_Mission_Texts::history, MORAK_Mission_Texts::hints}) {
        if (!present[b]) continue;
        if (count++ == 0) {
            t.first_slot = MORAK_Mission_Texts::slots[b];
            t.pressed = b;
        }
        t.shown[b] = true;
    }
    // One text needs no buttons to choose it.
    if (count == 1)
        for (bool& s : t.shown)
            s = false;
    return t;
}

MORAK_Screen_Mission::MORAK_Screen_Mission(const VOK_Scenario& scenario, const std::string& name)
    : VOK_Screen_Panel(screen_name), scenario_(scenario) {
    // A constructor returns nothing, so a failure is told through construction_failed alone. The
    // creator must test it, since the controls not yet made stay null.
    if (!vok_game || !setup(vok_game->back_buffer_area, "scr9", 50060, 1)) {
        construction_failed = 1;
        return;
    }
    setup_shadow_area(0);
    set_design_size(800, 600);
    const char* file_name = scenario.get_file_name(0);
    const std::string heading = file_name && *file_name ? file_name : name;
    const char* instructions = scenario.get_instructions();
    pnl_scbr* bar = nullptr;
    if (!create_text_one_font(this, &title, heading.c_str(), 3, 8, 794, 40, 1, 1, 1, 0) ||
        !create_text_one_font(this, &text, instructions ? instructions : "", 142, 405, 553, 122, 11, 0, 0,
                              1) ||
        !create_scroll_bar_for(text, &bar, 20) ||
        !create_button_from_ids(this, &ok, 4001, -1, 605, 560, 190, 37, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    text->set_bevel(0, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                    bevel_colors[5]);
    text->set_text_color(RGB(255, 255, 255), RGB(0, 0, 0));
    for (int b = 0; b < 3; ++b)
        if (!create_button_from_ids(this, &text_buttons[b], button_texts[b], -1, button_x[b], 560, 190, 37, 0,
                                    -1, 0)) {
            construction_failed = 1;
            return;
        }
    // The group takes the whole array, so it is joined only once the three buttons exist.
    for (pnl_btn* b : text_buttons)
        b->set_radio_group(text_buttons, 3);

    // Slots 0, 4 and 1 are passed in the parameter order instructions, history, hints, not in
    // button order.
    texts = morak_mission_texts(has_text(scenario, 0), has_text(scenario, 4), has_text(scenario, 1));
    if (texts.first_slot < 0)
        text->set_active(0);
    else
        show_slot(texts.first_slot);
    for (int b = 0; b < 3; ++b)
        if (!texts.shown[b]) text_buttons[b]->set_active(0);
    // With a single text, pressed names a button that was just hidden, so shown is tested too.
    if (texts.pressed >= 0 && texts.shown[texts.pressed]) text_buttons[texts.pressed]->select();
    set_focus_child(ok);
    picture_ = scenario.picture.get();
}

MORAK_Screen_Mission::~MORAK_Screen_Mission() = default;

void MORAK_Screen_Mission::show_slot(int slot) {
    const char* t = scenario_.get_text(slot);
    text->set_text(t ? t : "");
    text->set_redraw(1);
    if (MORAK_Front_End_Host* host = morak_front_end_host()) host->trace("mission", std::to_string(slot));
}

void MORAK_Screen_Mission::draw() {
    panel_ez::draw();
    if (!picture_ || !render_area) return;
    begin_clip(0);
    // A full redraw clears the picture's place first, so that a smaller picture leaves no trace.
    if (redraw_level == 2) {
        const RECT r{x + picture_left, y + picture_top, x + picture_right, y + picture_bottom};
        render_area->clear(&r, panel_fill_color);
    }
    if (render_area->lock("scr_vc::draw", 1)) {
        // The clip keeps a picture larger than its place from painting over the controls. It must
        // go back to the panel's whole area before the unlock, because the render area is shared.
        render_area->set_clip(x + picture_left, y + picture_top, x + picture_right, y + picture_bottom);
        picture_->draw(render_area, x + picture_left, y + picture_top, 0, 0);
        render_area->set_clip(x, y, x + width - 1, y + height - 1);
        render_area->unlock("scr_vc::draw");
    }
    end_clip();
}

// Code 1 from one of the dialog's own buttons is handled here; the rest goes on to the base class.
int MORAK_Screen_Mission::action(panel* sender, int code, long value, long extra) {
    if (sender && code == 1) {
        for (int b = 0; b < 3; ++b)
            if (sender == text_buttons[b]) {
                show_slot(MORAK_Mission_Texts::slots[b]);
                return 1;
            }
        if (sender == ok) {
            // The game screen takes over and this dialog is deleted: nothing of it is touched after.
            if (MORAK_Front_End_Host* host = morak_front_end_host()) host->begin_game();
            return 1;
        }
    }
    return panel_ez::action(sender, code, value, extra);
}
