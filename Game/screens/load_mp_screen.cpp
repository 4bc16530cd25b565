/*
 * Shows the multiplayer saves with the details of the chosen one, and passes a picked save to the
 * main menu to be hosted. The constructor and a confirmed delete both run fill_list and then
 * refresh_after_change, so buttons and details follow the lines. Questions and messages are
 * dialogs that answer later through action, where they are known by their panel name. The screen
 * relies on the main menu still existing when a save is loaded or the screen is cancelled.
 */
#include "Game/screens/load_save_screens.h"

#include "Engine/comm/mp_save_list.h"
#include "Engine/game/base_game.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/panels/pnl_txt.h"
#include "Game/screens/front_end_host.h"
#include "Game/screens/main_menu.h"

#include <cstring>
#include <string>

namespace {

// An empty folder stays empty; appending to it would give the relative path "multi/".
std::string mp_saves_folder() {
    const std::string folder = morak_saved_game_folder();
    return folder.empty() ? std::string() : folder + "multi/";
}

} // namespace

MORAK_Screen_Load_MP_Game::MORAK_Screen_Load_MP_Game() : VOK_Screen_Panel(screen_name) {
    if (!morak_load_screen_frame(this, 65, &title, &caption) ||
        !create_text_one_font_from_id(this, &details_caption, 13110, 100, 380, 600, 20, 4, 1, 0, 0) ||
        !create_list(this, &list, 100, 85, 600, 290, 11) || !create_scroll_bar_for(list, &scroll, 20) ||
        !create_list(this, &details, 100, 400, 600, 140, 11) ||
        !morak_load_screen_buttons(this, &load, &remove, &cancel)) {
        // The widgets may be partly null from here on; whoever made the screen tests this flag and
        // deletes it instead of showing it.
        construction_failed = 1;
        return;
    }
    details->set_show_highlight(0);
    scroll->set_help(30320, -1);
    // Must exist before fill_list, which scans the folder through it.
    saves_ = std::make_unique<VOK_MP_Save_List>(mp_saves_folder());
    fill_list();
    refresh_after_change();
    set_focus_child(list);
}

MORAK_Screen_Load_MP_Game::~MORAK_Screen_Load_MP_Game() {
    panel_system().delete_panel("Cancel Dialog");
}

void MORAK_Screen_Load_MP_Game::fill_list() {
    list->clear_lines();
    saves_->scan();
    // Runs from the highest index down: three saves give lines with the ids 2, 1 and 0.
    for (int i = saves_->count() - 1; i >= 0; --i) {
        std::string name;
        if (saves_->get_name(i, &name) != 0 || name.empty()) continue;
        VOK_MP_Save_Header header;
        VOK_MP_Save_List::reset_header(header);
        if (saves_->read_header(header, name.c_str()) && header.get(VOK_MP_Save_Header::at_valid) &&
            header.get(VOK_MP_Save_Header::at_named))
            list->append_line(name.c_str(), i);
    }
    list->set_redraw(1);
}

// With lines but no selection the buttons stay enabled and only the details are cleared, so the
// handlers in action test the selection again.
void MORAK_Screen_Load_MP_Game::refresh_after_change() {
    const int none = list->get_line_count() == 0 ? 1 : 0;
    load->set_disabled(none);
    remove->set_disabled(none);
    std::string name;
    if (!none && selected(name))
        show_save_details(name);
    else
        details->clear_lines();
}

// Answers false for an empty list or no selection and then leaves name as it was.
bool MORAK_Screen_Load_MP_Game::selected(std::string& name) const {
    const int line = list->get_selection();
    if (line < 0 || line >= list->get_line_count()) return false;
    const char* text = list->get_line_text(line);
    if (!text || !*text) return false;
    name = text;
    return true;
}

void MORAK_Screen_Load_MP_Game::show_save_details(const std::string& file_name) {
    details->clear_lines();
    VOK_MP_Save_Header h;
    // fill_list makes the same tests, so this branch shows when the file changed after the list
    // was filled.
    if (!saves_->read_header(h, file_name.c_str()) || !h.get(VOK_MP_Save_Header::at_valid) ||
        !h.get(VOK_MP_Save_Header::at_named)) {
        details->append_line_from_id(9813, 0);
        details->set_redraw(1);
        return;
    }
    details->append_line(morak_string_with_text(9802, h.text(VOK_MP_Save_Header::at_name, VOK_MP_Save_Header::name_width)).c_str(), 0);
    details->append_line(
        morak_string_with_text(9804, h.text(VOK_MP_Save_Header::at_saver_name, VOK_MP_Save_Header::saver_name_width)).c_str(), 0);
    details->append_line("", 0);
    // The other players of the save: the slots in use that are not the saver's.
    std::string players;
    const int saver = h.get(VOK_MP_Save_Header::at_slot);
    for (int slot = 0; slot <= 8; ++slot) {
        // Slot records lie at a fixed step from at_slots, and the first field of each tells
        // whether the slot is in use.
        const int at = VOK_MP_Save_Header::at_slots + slot * VOK_MP_Save_Header::slot_record;
        if (!h.get(at) || slot == saver) continue;
        const std::string n = h.text(at + VOK_MP_Save_Header::slot_name, VOK_MP_Save_Header::slot_name_width);
        if (n.empty()) continue;
        // The separator goes before every name but the first: "Ann" and "Bo" give "Ann, Bo".
        players += (players.empty() ? "" : ", ") + n;
    }
    details->append_line(morak_string_with_text(9812, players).c_str(), 0);
    details->set_redraw(1);
}

int MORAK_Screen_Load_MP_Game::handle_idle() {
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
    return panel::handle_idle();
}

int MORAK_Screen_Load_MP_Game::handle_user_command(WPARAM wParam, LPARAM) {
    if (static_cast<int>(wParam) == 6091) ok_dialog_from_id(9015, "OKDialog", 450, 100, 1);
    return 1;
}

int MORAK_Screen_Load_MP_Game::action(panel* s, int code, long value, long extra) {
    if (s && s->name == "Cancel Dialog") {
        panel_system().delete_panel("Cancel Dialog");
        std::string name;
        // Code 0 is the confirming answer. The dialog carries no name, so the selection is read
        // again.
        if (code == 0 && selected(name)) {
            saves_->delete_save(name.c_str());
            if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace("removed", name);
            fill_list();
            refresh_after_change();
        }
        set_focus_child(list);
        return 1;
    }
    if (s && s->name == "OKDialog") {
        panel_system().delete_panel("OKDialog");
        set_focus_child(list);
        return 1;
    }
    if (s == list && code == 1) {
        std::string name;
        if (selected(name)) show_save_details(name);
        return 1;
    }
    if (s == remove && code == 1) {
        std::string name;
        if (selected(name)) yes_no_dialog(morak_string_with_text(9418, name).c_str(), "Cancel Dialog", 450, 100);
        return 1;
    }
    if ((s == load && code == 1) || (s == list && code == 3)) {
        std::string name;
        auto* menu = dynamic_cast<MORAK_Screen_Main_Menu*>(panel_system().find_panel(MORAK_Screen_Main_Menu::screen_name));
        // Without the menu nothing can host the save, so the screen just stays open.
        if (!selected(name) || !menu) return 1;
        // A copy, because the name member dies with this screen during delete_panel.
        const std::string own = this->name;
        // The menu hosts the save and, when the setup screen takes over, is deleted with this screen.
        menu->host_restored_game(name.c_str());
        panel_system().delete_panel(own.c_str());
        return 1;
    }
    if (s == cancel && code == 1) {
        // The menu's handle_idle ends this wait once the menu runs again.
        if (vok_game) vok_game->begin_wait();
        const std::string own = this->name;
        panel_system().set_current_screen(MORAK_Screen_Main_Menu::screen_name, 0);
        panel_system().delete_panel(own.c_str());
        return 1;
    }
    return panel_ez::action(s, code, value, extra);
}
