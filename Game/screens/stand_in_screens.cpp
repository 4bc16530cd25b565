/*
 * Builds simple screens and dialogs reached from the main menu: a title with a way back, an about
 * box, and two input dialogs for player names and search addresses. A constructor that cannot
 * create a part sets construction_failed and stops. The input dialogs share a base that turns
 * buttons, keys and input line codes into one call of finish, where the subclass applies the
 * result. Closing goes through delete_panel with the panel's name and destroys the object, so
 * whatever is needed afterwards is copied to locals first.
 */
#include "Game/screens/stand_in_screens.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/session_lists.h"
#include "Engine/foundation/registry.h"
#include "Engine/game/base_game.h"
#include "Engine/game/game_info.h"
#include "Engine/game/startup_record.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_inp.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/panels/pnl_txt.h"
#include "Game/screens/front_end_host.h"
#include "Game/screens/main_menu.h"
#include "Platform/win_messages.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int stand_in_description = 53232;
constexpr int cancel_text = 4002;
constexpr int ok_text = 4001;
} // namespace

MORAK_Stand_In_Screen::MORAK_Stand_In_Screen(const char* name, int title_id, bool over_menu)
    : VOK_Screen_Panel(name), over_menu_(over_menu) {
    // The null test comes first because setup's arguments read vok_game. A constructor cannot
    // return a failure, so whoever creates the screen has to look at construction_failed.
    if (!vok_game || !setup(vok_game->back_buffer_area, "1main", stand_in_description, 1)) {
        construction_failed = 1;
        return;
    }
    set_design_size(800, 600);
    char text[256];
    // A negative id, as the credits screen passes, takes the window title instead of a language
    // string.
    if (title_id >= 0)
        load_string(title_id, text, sizeof text);
    else
        std::snprintf(text, sizeof text, "%s", vok_game->startup_record->window_title);
    if (!create_text_one_font(this, &title, text, 100, 200, 600, 40, 0, 1, 1, 0) ||
        !create_button_from_ids(this, &back, cancel_text, -1, 325, 300, 150, 40, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    apply_button_colors(title);
    // 27 is the key code of Escape.
    back->hot_key = 27;
    set_focus_child(back);
}

int MORAK_Stand_In_Screen::handle_idle() {
    // The screen that opened this one began the wait state; the first idle step ends it.
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
    return VOK_Screen_Panel::handle_idle();
}

void MORAK_Stand_In_Screen::back_to_menu() {
    // Copied because `name` belongs to this screen, and the string has to outlive it while the
    // screen is being deleted.
    const std::string own = name;
    // The menu becomes current before this screen is deleted, so the current screen is not one
    // that is gone. A screen that was not opened over the menu, or whose menu is no longer
    // registered, leaves the change to the host and hands it this screen's name.
    if (over_menu_ && panel_system().find_panel(MORAK_Screen_Main_Menu::screen_name)) {
        panel_system().set_current_screen(MORAK_Screen_Main_Menu::screen_name, 0);
        panel_system().delete_panel(own.c_str());
        return;
    }
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->show_menu_screen(own.c_str());
}

int MORAK_Stand_In_Screen::action(panel* sender, int code, long value, long extra) {
    if (sender && sender == back && code == 1) {
        back_to_menu(); // deletes this screen
        return 1;
    }
    return VOK_Screen_Panel::action(sender, code, value, extra);
}

// Takes its render area and dialog description from the parent. The panel name given here must
// match the one that action passes to delete_panel, or OK would not close the dialog.
MORAK_Dialog_About::MORAK_Dialog_About(panel_ez* parent) : VOK_Dialog_Panel("About Dialog") {
    if (!setup(parent->get_render_area(), parent, 400, 200, parent->get_dialog_description(),
               parent->get_dialog_description_id(), 0)) {
        construction_failed = 1;
        return;
    }
    pnl_txt* text = nullptr;
    if (!create_text_one_font(this, &text, vok_game->startup_record->window_title, 20, 30, 360, 60, 0, 1, 1,
                              1) ||
        !create_button_from_ids(this, &ok_, ok_text, -1, 125, 140, 150, 40, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    ok_->hot_key = 27;
    set_focus_child(ok_);
}

int MORAK_Dialog_About::action(panel* sender, int code, long value, long extra) {
    if (sender && sender == ok_ && code == 1) {
        panel_system().delete_panel("About Dialog"); // deletes this dialog
        return 1;
    }
    return VOK_Dialog_Panel::action(sender, code, value, extra);
}

MORAK_Menu_Input_Dialog::MORAK_Menu_Input_Dialog(const char* name, MORAK_Screen_Main_Menu* menu)
    : VOK_Dialog_Panel(name), menu_(menu) {}

// Has to run before the other build steps, since it sets up the dialog they add children to. The
// && stops at the first failure, so no prompt is created on a dialog whose setup failed.
bool MORAK_Menu_Input_Dialog::build_frame(int prompt_id) {
    pnl_txt* prompt = nullptr;
    return setup(menu_->get_render_area(), menu_, 450, 200, menu_->get_dialog_description(),
                 menu_->get_dialog_description_id(), 0) &&
           create_text_one_font_from_id(this, &prompt, prompt_id, 20, 20, 410, 40, 11, 1, 1, 1);
}

bool MORAK_Menu_Input_Dialog::build_input(const char* text, int limit) {
    return create_input(this, &input, text, limit, 0, 50, 80, 350, 30, 11) != 0;
}

bool MORAK_Menu_Input_Dialog::build_buttons() {
    if (!create_button_from_ids(this, &ok_, ok_text, -1, 50, 140, 150, 40, 0, 0, 0) ||
        !create_button_from_ids(this, &cancel_, cancel_text, -1, 250, 140, 150, 40, 0, 0, 0))
        return false;
    cancel_->hot_key = 27;
    return true;
}

// strnlen stops at `limit`, so a longer text is cut, not refused. The delete question of the name
// dialog has no input line and gets an empty string here.
std::string MORAK_Menu_Input_Dialog::typed(size_t limit) const {
    return input ? std::string(input->get_input_text(), strnlen(input->get_input_text(), limit)) : "";
}

int MORAK_Menu_Input_Dialog::key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
        // The flag is true for Enter only. The dialog may be gone when finish returns, so nothing
        // but a constant is used after it.
        finish(key == VK_RETURN); // deletes this dialog
        return 1;
    }
    return VOK_Dialog_Panel::key_down_action(key, lParam, alt, ctrl, shift);
}

int MORAK_Menu_Input_Dialog::action(panel* sender, int code, long value, long extra) {
    if (sender && (sender == ok_ || sender == cancel_) && code == 1) {
        finish(sender == ok_); // deletes this dialog
        return 1;
    }
    // The input line reports Enter and Esc as codes of its own; they lead to the same finish as
    // the buttons and the dialog's keys.
    if (sender && sender == input && (code == input_enter || code == input_escape)) {
        finish(code == input_enter); // deletes this dialog
        return 1;
    }
    return VOK_Dialog_Panel::action(sender, code, value, extra);
}

// Mode 0 builds only the prompt and the buttons. The other modes add an input line, which starts
// empty for a new person and with the current name for a rename.
MORAK_Dialog_Player_Name::MORAK_Dialog_Player_Name(MORAK_Screen_Main_Menu* menu, int string_id, int mode,
                                                   int page)
    : MORAK_Menu_Input_Dialog(dialog_name, menu), mode_(mode), page_(page) {
    if (!build_frame(string_id) || !build_buttons()) {
        construction_failed = 1;
        return;
    }
    if (mode_ != 0) {
        std::string current;
        VOK_Game_Info* profile = vok_game->profile.get();
        if (mode_ == 2 && profile) {
            std::vector<std::string> names;
            int index = -1;
            profile->get_person_names(&names, &index);
            // An index outside the list, such as the initial -1, leaves the field empty.
            if (index >= 0 && index < int(names.size())) current = names[size_t(index)];
        }
        // The limit of 127 matches the one finish passes to typed; change both together, or typed
        // text would be cut on OK.
        if (!build_input(current.c_str(), max_name - 1)) {
            construction_failed = 1;
            return;
        }
        set_focus_child(input);
    } else {
        set_focus_child(cancel_);
    }
}

// Applies the change to the profile, closes the dialog, then refreshes the menu. Cancel and a
// missing profile skip the change but still close and refresh, and so does a name made only of
// blanks in modes 1 and 2.
void MORAK_Dialog_Player_Name::finish(bool ok) {
    MORAK_Screen_Main_Menu* menu = menu_;
    VOK_Game_Info* profile = vok_game ? vok_game->profile.get() : nullptr;
    // A local because page_ is gone once the dialog is deleted. It is set only after a person was
    // added, so a failed add opens no page.
    int open_page = -1;
    if (ok && profile) {
        // The name as typed, at most 127 characters and without blanks at its ends.
        std::string name = typed(max_name - 1);
        // Only spaces at the ends go: "  Ann Lee " becomes "Ann Lee". The empty test keeps back
        // and front from being called on a string that was all spaces.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        if (mode_ == 1 && !name.empty()) {
            if (profile->add_person(name.c_str())) {
                // Relies on add_person putting the new person last: with three persons after the
                // add, index 2 is selected.
                vok_game->select_person(profile->get_person_count() - 1);
                open_page = page_;
            }
        } else if (mode_ == 2 && !name.empty()) {
            profile->set_person_name(name.c_str());
        } else if (mode_ == 0) {
            // An index from set_person_index wins; its default of -1 falls back to the current
            // person. The range test below then drops an index the profile does not have.
            const int index = person_index_ >= 0 ? person_index_ : profile->get_current_person_index();
            if (index >= 0 && index < profile->get_person_count()) profile->delete_person(index);
        }
    }
    panel_system().delete_panel(dialog_name); // deletes this dialog
    // From here on only locals are used. The list is refilled after the profile has changed and
    // before a page opens.
    menu->fill_person_list();
    if (ok && open_page >= 0) menu->select_page(open_page);
    menu->set_redraw(1);
}

// Calls setup itself instead of build_frame, because this dialog has its own size and three labels
// in place of one prompt.
MORAK_Dialog_Address_List::MORAK_Dialog_Address_List(MORAK_Screen_Main_Menu* menu)
    : MORAK_Menu_Input_Dialog(dialog_name, menu) {
    VOK_Recent_Pairs pairs;
    if (vok_game && vok_game->registry) vok_read_recent_pairs(*vok_game->registry, &pairs);
    pnl_txt* title = nullptr;
    pnl_txt* list_label = nullptr;
    pnl_txt* input_label = nullptr;
    pnl_scbr* bar = nullptr;
    if (!setup(menu_->get_render_area(), menu_, 405, 279, menu_->get_dialog_description(),
               menu_->get_dialog_description_id(), 0)) {
        construction_failed = 1;
        return;
    }
    set_text_colors(RGB(255, 255, 255), RGB(0, 0, 0));
    set_text_style(0);
    // Pair 9 is the newest. A count of zero marks an unused pair, which leaves the field empty.
    const std::string newest = pairs.counts[9] ? pairs.addresses[9].substr(0, max_address) : std::string();
    if (!create_text_one_font_from_id(this, &title, 9841, 5, 5, 390, 30, 1, 1, 1, 0) ||
        !create_text_one_font_from_id(this, &list_label, 9842, 5, 40, 200, 25, 11, 0, 0, 0) ||
        !create_text_one_font_from_id(this, &input_label, 9843, 5, 182, 390, 25, 11, 0, 0, 0) ||
        !create_list(this, &recent, 10, 60, 385, 115, 6) || !create_scroll_bar_for(recent, &bar, 20) ||
        !create_input(this, &input, newest.c_str(), max_address, 0, 10, 200, 385, 25, 11) ||
        !create_button_from_ids(this, &ok_, ok_text, -1, 53, 235, 144, 30, 0, 0, 0) ||
        !create_button_from_ids(this, &cancel_, cancel_text, -1, 207, 235, 144, 30, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    cancel_->hot_key = 27;
    recent->clear_lines();
    for (int n = VOK_Recent_Pairs::count - 1; n >= 0; --n) {
        if (!pairs.counts[n]) continue;
        addresses_[n] = pairs.addresses[n];
        // The name is the host's: only ever an argument of the line's format.
        char line[520];
        std::snprintf(line, sizeof line, "%s - %s", pairs.names[n].c_str(), pairs.addresses[n].c_str());
        recent->append_line(line, n);
    }
    if (MORAK_Front_End_Host* h = morak_front_end_host())
        h->trace("recent", std::to_string(recent->get_line_count()));
    set_focus_child(input);
}

int MORAK_Dialog_Address_List::action(panel* sender, int code, long value, long extra) {
    if (sender && sender == recent) {
        const int line = recent->get_selection();
        // No selection becomes -1, and the range test below keeps addresses_ within its bounds. A
        // list event without a usable line still counts as handled.
        const int n = line >= 0 && line < recent->get_line_count() ? recent->get_line_id(line) : -1;
        if (n < 0 || n >= VOK_Recent_Pairs::count) return 1;
        if (code == list_selection_changed)
            input->set_input_text(addresses_[n].substr(0, max_address).c_str());
        if (code == list_chosen) {
            // finish reads the address back from the input line, so the line has to be set before
            // the call.
            input->set_input_text(addresses_[n].substr(0, max_address).c_str());
            finish(true); // deletes this dialog
        }
        return 1;
    }
    return MORAK_Menu_Input_Dialog::action(sender, code, value, extra);
}

// OK with an empty or blank address returns early and keeps the dialog open, so a caller cannot
// assume that it was deleted.
void MORAK_Dialog_Address_List::finish(bool ok) {
    MORAK_Screen_Main_Menu* menu = menu_;
    std::string address = ok ? typed(max_address) : "";
    while (!address.empty() && address.back() == ' ')
        address.pop_back();
    while (!address.empty() && address.front() == ' ')
        address.erase(0, 1);
    if (ok && address.empty()) {
        // Nothing to search at: the dialog stays for an address.
        set_focus_child(input);
        return;
    }
    // `address` and `menu` are locals and survive the deletion; the search starts once the dialog
    // is gone.
    panel_system().delete_panel(dialog_name); // deletes this dialog
    if (ok) menu->search_sessions_at(address.c_str());
    menu->set_redraw(1);
}
