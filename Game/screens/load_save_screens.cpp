/*
 * Lists the player's saved and recorded games and loads or deletes the chosen one. It also holds
 * the folder, listing, frame and button helpers that the multiplayer load screen and the main menu
 * share. A line shows the name without its extension, and its id, 0 or 1, decides which extension
 * is put back when the file is needed. action turns clicks and dialog answers into load_selected,
 * delete_selected and leave; the first and last of these may delete the screen, so nothing may use
 * a member after them.
 */
#include "Game/screens/load_save_screens.h"

#include "Engine/game/base_game.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/panels/pnl_txt.h"
#include "Game/screens/front_end_host.h"
#include "Platform/paths.h"
#include "Platform/win_messages.h"

#include <new>

namespace {
// The user command that handle_user_command answers with a failure message.
constexpr int load_game_failed = 6091;
constexpr int delete_key = 46;
constexpr int escape_key = 27;

// Four characters are later cut as the extension, so ".ga1" is refused and "a.ga1" passes. The
// unsigned cast keeps bytes above 127 from counting as negative, and so as control characters.
bool listable(const std::string& name) {
    for (const char c : name)
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
    return name.size() > 4;
}
} // namespace

std::string morak_saved_game_folder() {
    // Callers test for an empty answer; adding the slash regardless would give them "/", the root.
    const std::string folder = plat_user_path("savegame");
    return folder.empty() ? std::string() : folder + "/";
}

std::vector<std::string> morak_list_names(const std::string& folder, const char* extension) {
    std::vector<std::string> names;
    // Without a folder the pattern would shrink to "*.ga1", which names no folder.
    if (folder.empty()) return names;
    // The cut is four characters whatever the extension, so callers must pass a dot and three
    // letters: "camp.ga1" becomes "camp".
    for (const plat_find_entry& e : plat_find_files((folder + "*" + extension).c_str()))
        if (!e.is_directory && listable(e.name)) names.push_back(e.name.substr(0, e.name.size() - 4));
    return names;
}

bool morak_load_screen_frame(VOK_Screen_Panel* screen, int caption_y, pnl_txt** title, pnl_txt** caption) {
    // This test also covers the constructor of the load screen, which uses vok_game unchecked once
    // the frame has been made.
    if (!vok_game || !screen->setup(vok_game->back_buffer_area, "scrpp", 50030, 0)) return false;
    screen->set_text_colors(RGB(255, 255, 255), RGB(0, 0, 0));
    screen->set_text_style(0);
    screen->setup_shadow_area(0);
    screen->set_design_size(800, 600);
    return screen->create_text_one_font_from_id(screen, title, 9471, 100, 8, 600, 30, 1, 1, 0, 0) &&
           screen->create_text_one_font_from_id(screen, caption, 9474, 100, caption_y, 600, 20, 4, 1, 0, 0);
}

bool morak_load_screen_buttons(VOK_Screen_Panel* screen, pnl_btn** load, pnl_btn** remove, pnl_btn** cancel) {
    // All three are made before any is dereferenced; after a false answer some pointers may be set
    // and others still null.
    if (!screen->create_button_from_ids(screen, load, 4001, -1, 108, 548, 140, 40, 0, 0, 0) ||
        !screen->create_button_from_ids(screen, remove, 9417, -1, 330, 548, 140, 40, 0, 0, 0) ||
        !screen->create_button_from_ids(screen, cancel, 4002, -1, 561, 548, 140, 40, 0, 0, 0))
        return false;
    (*load)->set_help(30001, -1);
    (*cancel)->set_help(30002, -1);
    (*cancel)->hot_key = escape_key;
    (*remove)->hot_key = delete_key;
    return true;
}

MORAK_Screen_Load_Game::MORAK_Screen_Load_Game() : VOK_Screen_Panel(screen_name) {
    if (!morak_load_screen_frame(this, 85, &title, &caption) ||
        !create_list(this, &list, 100, 110, 600, 420, 11) || !create_scroll_bar_for(list, &scroll, 20) ||
        !morak_load_screen_buttons(this, &load, &remove, &cancel)) {
        construction_failed = 1;
        return;
    }
    scroll->set_help(30320, -1);
    // Opened over a running game, the screen leaves the campaigns as they are.
    if (vok_game->get_game_state() == VOK_STATE_MENUS) vok_game->scan_campaigns();
    fill_list();
    if (MORAK_Front_End_Host* h = morak_front_end_host()) {
        const std::string last = h->saved_game_name();
        // Compares names only, so where a saved and a recorded game share a name the first such
        // line is selected.
        for (int i = 0; i < list->get_line_count() && !last.empty(); ++i)
            if (last == list->get_line_text(i)) {
                list->move_selection(0, i, 1);
                break;
            }
    }
    set_focus_child(list);
}

MORAK_Screen_Load_Game::~MORAK_Screen_Load_Game() {
    // Closes a delete question that is still open, so that it does not outlive the screen it
    // reports to.
    panel_system().delete_panel("Cancel Dialog");
}

void MORAK_Screen_Load_Game::fill_list() {
    list->clear_lines();
    list->sorted = 1;
    const std::string folder = morak_saved_game_folder();
    // The ids given here are the only mark of a file's kind once the extension is gone:
    // load_selected and delete_selected both read them back.
    for (const std::string& n : morak_list_names(folder, ".ga1")) list->append_line(n.c_str(), 0);
    for (const std::string& n : morak_list_names(folder, ".mg1")) list->append_line(n.c_str(), 1);
    enable_buttons();
    list->set_redraw(1);
}

void MORAK_Screen_Load_Game::enable_buttons() {
    const int none = list->get_line_count() == 0 ? 1 : 0;
    load->set_disabled(none);
    remove->set_disabled(none);
}

bool MORAK_Screen_Load_Game::selected(std::string& name, int& id) const {
    // name and id are written only when the answer is true.
    const int line = list->get_selection();
    if (line < 0 || line >= list->get_line_count()) return false;
    const char* text = list->get_line_text(line);
    if (!text || !*text) return false;
    name = text;
    id = list->get_line_id(line);
    return true;
}

int MORAK_Screen_Load_Game::handle_idle() {
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
    return panel::handle_idle();
}

int MORAK_Screen_Load_Game::handle_user_command(WPARAM wParam, LPARAM) {
    if (static_cast<int>(wParam) == load_game_failed) ok_dialog_from_id(9015, "OKDialog", 450, 100, 1);
    return 1;
}

void MORAK_Screen_Load_Game::load_selected() {
    std::string name;
    int id = 0;
    if (list->get_line_count() == 0 || !selected(name, id)) return;
    const std::string folder = morak_saved_game_folder();
    const char* extension = id == 1 ? ".mg1" : ".ga1";
    // A file gone since the list was filled is refused with the failure message, never loaded by
    // another name.
    if (folder.empty() || !plat_file_exists((folder + name + extension).c_str())) {
        ok_dialog_from_id(9473, "OKDialog", 450, 100, 1);
        return;
    }
    MORAK_Front_End_Host* h = morak_front_end_host();
    // The host gets the full file name and a load type, so "camp" with id 1 goes out as "camp.mg1"
    // with type 3. Without a host the result is 0. After a success only locals may be read.
    const int loaded = h ? h->load_saved_game(name + extension, id == 1 ? 3 : 0) : 0;
    // On success the application has moved on to the game and deleted this screen.
    if (!loaded && id != 1) ok_dialog_from_id(9473, "OKDialog", 450, 100, 1);
}

void MORAK_Screen_Load_Game::delete_selected() {
    std::string name;
    int id = 0;
    if (!selected(name, id)) return;
    const std::string folder = morak_saved_game_folder();
    const std::string file = folder + name + (id == 1 ? ".mg1" : ".ga1");
    if (!folder.empty() && plat_delete_file(file.c_str()))
        if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace("removed", name + (id == 1 ? ".mg1" : ".ga1"));
    const int line = list->get_selection();
    list->delete_line(line);
    if (list->get_line_count() > 0) list->move_selection(0, line < list->get_line_count() ? line : line - 1, 1);
    enable_buttons();
    list->set_redraw(1);
}

void MORAK_Screen_Load_Game::leave() {
    VOK_Panel_System& ps = panel_system();
    // A copy, because the name member dies with the screen.
    const std::string own = name;
    // A game screen in the panel system means this screen was opened over a running game.
    if (ps.find_panel("Game Screen")) {
        if (vok_game && vok_game->is_single_player() && !vok_game->pause_state) vok_game->set_pause(0, 0);
        ps.set_current_screen("Game Screen", 0);
        ps.delete_panel(own.c_str());
        return;
    }
    if (vok_game) vok_game->begin_wait();
    // Without a host this screen stays, and its own handle_idle ends the wait begun above.
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->show_menu_screen(own.c_str());
}

int MORAK_Screen_Load_Game::action(panel* s, int code, long value, long extra) {
    if (s && s->name == "Cancel Dialog") {
        panel_system().delete_panel("Cancel Dialog");
        if (code == 0) delete_selected();
        set_focus_child(list);
        return 1;
    }
    if (s && s->name == "OKDialog") {
        panel_system().delete_panel("OKDialog");
        set_focus_child(list);
        return 1;
    }
    if (s == remove && code == 1) {
        std::string n;
        int id = 0;
        // Only asks; delete_selected runs when the dialog reports back with code 0.
        if (selected(n, id)) yes_no_dialog(morak_string_with_text(9418, n).c_str(), "Cancel Dialog", 450, 100);
        return 1;
    }
    if ((s == load && code == 1) || (s == list && code == 3)) {
        load_selected();
        return 1;
    }
    if (s == cancel && code == 1) {
        leave(); // deletes this screen
        return 1;
    }
    return panel_ez::action(s, code, value, extra);
}
