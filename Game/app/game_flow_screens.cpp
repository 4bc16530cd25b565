/*
 * Puts two panels in front of the player and turns their button presses into requests to the
 * application object. A press reaches `action` with code 1, is matched against the stored button
 * pointers, and becomes a `MORAK_Flow_Request` passed to `request_flow`; other events go on to the
 * base class. The menu deletes itself before it asks, while the achievements screen stays up and
 * only asks. Both constructors report trouble through `construction_failed`, since they return no
 * value. The save-name check stands apart and uses no panel state.
 */
#include "Game/app/game_flow_screens.h"

#include "Engine/game/base_game.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_inp.h"
#include "Engine/panels/pnl_txt.h"
#include "Game/app/morak_game.h"
#include "Platform/paths.h"

#include <cstring>

namespace {
constexpr int screen_description = 53232;
constexpr int ok_text = 4001, cancel_text = 4002;
constexpr int quit_text = 9273, save_text = 9272, restart_text = 9279, resume_text = 9275;
} // namespace

bool morak_valid_save_name(const std::string& name, size_t max_length) {
    if (name.empty() || name.size() > max_length || name[0] == '.' || name[0] == ' ') return false;
    // The unsigned type matters: a byte such as 195 from an accented letter would be negative as a
    // signed char and fail the test against 32. That test also stops a zero byte before `strchr`,
    // which would otherwise match it to the list's terminator.
    for (const unsigned char c : name)
        if (c < 32 || c == 127 || std::strchr("\\/:*?\"<>|", c)) return false;
    return plat_is_bare_name(name.c_str());
}

MORAK_Dialog_Menu::MORAK_Dialog_Menu(MORAK_Game& game, panel_ez* parent)
    : VOK_Dialog_Panel(dialog_name), game_(game) {
    if (!setup(parent->get_render_area(), parent, 316, 326, parent->get_dialog_description(),
               parent->get_dialog_description_id(), 0)) {
        construction_failed = 1;
        return;
    }
    // In an 800 by 600 parent the corner lands at 260, 137; the 163 is half the height of 326.
    set_position_fixed(parent->get_width() / 2 - 140, parent->get_height() / 2 - 163, 316, 326);
    // The full menu's order and spacing: quit at the top, return 40 below the last.
    const int x = 38, w = 220, h = 30;
    // The chain stops at the first button that fails, leaving the later pointers null. `action`
    // rejects a null sender first, so such a pointer can't match.
    if (!create_button_from_ids(this, &quit, quit_text, -1, x, 26, w, h, 0, 0, 0) ||
        !create_button_from_ids(this, &save, save_text, -1, x, 66, w, h, 0, 0, 0) ||
        !create_button_from_ids(this, &restart, restart_text, -1, x, 99, w, h, 0, 0, 0) ||
        !create_button_from_ids(this, &resume, resume_text, -1, x, 139, w, h, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    quit->set_state_id(0, 4);
    save->set_state_id(0, 1);
    restart->set_state_id(0, 11);
    resume->set_state_id(0, 6);
    resume->hot_key = 27;
    set_focus_child(resume);
}

int MORAK_Dialog_Menu::action(panel* sender, int code, long value, long extra) {
    if (code != 1 || !sender) return VOK_Dialog_Panel::action(sender, code, value, extra);
    MORAK_Flow_Request r = MORAK_Flow_Request::none;
    if (sender == quit) r = MORAK_Flow_Request::quit;
    else if (sender == save) r = MORAK_Flow_Request::save_screen;
    else if (sender == restart) r = MORAK_Flow_Request::restart;
    else if (sender == resume) r = MORAK_Flow_Request::resume;
    if (r == MORAK_Flow_Request::none) return VOK_Dialog_Panel::action(sender, code, value, extra);
    // The reference is copied out because `game_` is a member of the dialog that is about to be
    // deleted. From the deletion on, only locals may be used.
    MORAK_Game& game = game_;
    game.trace("menu", r == MORAK_Flow_Request::quit      ? "quit"
                       : r == MORAK_Flow_Request::restart ? "restart"
                       : r == MORAK_Flow_Request::resume  ? "resume"
                                                          : "save");
    panel_system().delete_panel(dialog_name); // deletes this dialog
    game.request_flow(r);
    return 1;
}

MORAK_Screen_Achievements::MORAK_Screen_Achievements(MORAK_Game& game, int title_id)
    : VOK_Screen_Panel(screen_name), game_(game) {
    if (!setup(game.back_buffer_area, "1main", screen_description, 1)) {
        construction_failed = 1;
        return;
    }
    set_design_size(800, 600);
    if (!create_text_one_font_from_id(this, &title, title_id, 100, 200, 600, 40, 0, 1, 1, 0) ||
        !create_button_from_ids(this, &ok, ok_text, -1, 325, 300, 150, 40, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    apply_button_colors(title);
    ok->hot_key = 27;
    set_focus_child(ok);
}

int MORAK_Screen_Achievements::handle_idle() {
    // Runs at each idle step, so a wait that still blocks input is ended while this screen is up;
    // otherwise OK could not be pressed.
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
    return VOK_Screen_Panel::handle_idle();
}

int MORAK_Screen_Achievements::action(panel* sender, int code, long value, long extra) {
    if (code == 1 && sender && sender == ok) {
        game_.request_flow(MORAK_Flow_Request::leave);
        return 1;
    }
    return VOK_Screen_Panel::action(sender, code, value, extra);
}
