/*
 * Lets the player save a game or a scenario under a typed or listed name, and delete listed saves.
 * Setup fills the name edit and the list; afterwards every event arrives in action(), which checks
 * the name, asks before overwriting and passes the file name to write(). The dialogs answer later
 * through action() too, so what a question concerns stays in a member or in the list's selection.
 * Closing, and a save that succeeds, can destroy the screen, so callers return at once without
 * touching members. The network variant reuses this flow with its own folder, list, deletion and
 * write.
 */
#include "Game/screens/load_save_screens.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/mp_save_list.h"
#include "Engine/game/base_game.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_edit.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/panels/pnl_txt.h"
#include "Game/screens/front_end_host.h"
#include "Game/screens/scenario_screens.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int save_escape_key = 27;
constexpr int save_delete_key = 46;
constexpr int file_name_edit = 5;


// A name the folder can hold as one file: a bare name without the characters the name edit refuses.
bool savable_name(const std::string& name) {
    if (name.empty() || !plat_is_bare_name(name.c_str())) return false;
    // The dot is refused as well, so the extension added later is the only one in the file name.
    // The cast keeps bytes above 127 from counting as negative and being rejected as control
    // characters.
    for (const char c : name)
        if (std::strchr("\"*/:<>?\\|.", c) || static_cast<unsigned char>(c) < 32) return false;
    return true;
}

} // namespace

int morak_save_name_limit(size_t folder_length) {
    // The length is made signed before subtracting, so a folder longer than 246 gives a negative
    // number instead of wrapping round. A folder of 40 characters leaves 206, cut to 80; one of
    // 200 leaves 46; one of 250 gives -4, raised to 1.
    const long limit = 246 - static_cast<long>(folder_length);
    return static_cast<int>(std::clamp<long>(limit, 1, 80));
}

MORAK_Screen_Save_Game::MORAK_Screen_Save_Game(int save_mode, const char* initial_name, int after_save)
    : MORAK_Screen_Save_Game(screen_name, save_mode, after_save) {
    std::string initial = initial_name ? initial_name : "";
    // Only a null name asks the host for the current game's name; an empty string is kept and
    // leaves the edit blank.
    if (!initial_name && save_mode == 0)
        if (MORAK_Front_End_Host* h = morak_front_end_host()) initial = h->saved_game_name();
    if (!build(save_mode == 0 ? 9411 : 9412, 104, initial.c_str())) construction_failed = 1;
}

// Builds nothing, so a derived class can call build() from its own constructor body. Called from
// here, build() would get this class's folder() and fill_list(), as the derived part does not
// exist yet.
MORAK_Screen_Save_Game::MORAK_Screen_Save_Game(const char* name, int save_mode, int after_save)
    : VOK_Screen_Panel(name), save_mode_(save_mode == 1 ? 1 : 0), after_save_(after_save) {}

MORAK_Screen_Save_Game::~MORAK_Screen_Save_Game() {
    panel_system().delete_panel("Cancel Dialog");
}

// Answers false at the first control that cannot be created; the constructors turn that into
// construction_failed.
bool MORAK_Screen_Save_Game::build(int title_id, int edit_x, const char* initial_name) {
    if (!vok_game || !setup(vok_game->back_buffer_area, "scrpp", 50030, 0)) return false;
    set_text_colors(RGB(255, 255, 255), RGB(0, 0, 0));
    set_text_style(0);
    setup_shadow_area(0);
    set_design_size(800, 600);
    // The limit depends on the folder's length, so the starting name is cut to the same limit the
    // edit enforces on typing.
    const int limit = morak_save_name_limit(folder().size());
    const std::string initial = std::string(initial_name ? initial_name : "").substr(0, size_t(limit));
    if (!create_text_one_font_from_id(this, &title, title_id, 100, 8, 600, 30, 1, 1, 0, 0) ||
        !create_edit(this, &edit, initial.c_str(), limit, file_name_edit, edit_x, 70, 600, 23, 11, 0, 0, 0) ||
        !create_list(this, &list, 100, 110, 600, 420, 11) || !create_scroll_bar_for(list, &scroll, 20) ||
        !create_button_from_ids(this, &save, 4001, -1, 108, 548, 140, 40, 0, 0, 0) ||
        !create_button_from_ids(this, &remove, 9417, -1, 330, 548, 140, 40, 0, 0, 0) ||
        !create_button_from_ids(this, &cancel, 4002, -1, 561, 548, 140, 40, 0, 0, 0))
        return false;
    scroll->set_help(30321, -1);
    edit->set_help(30320, -1);
    save->set_help(30001, -1);
    cancel->set_help(30002, -1);
    cancel->hot_key = save_escape_key;
    remove->hot_key = save_delete_key;
    fill_list();
    remove->set_disabled(list->get_line_count() == 0 ? 1 : 0);
    panel* ring[5] = {edit, list, save, remove, cancel};
    set_tab_order(ring, 5);
    set_focus_child(edit);
    return true;
}

std::string MORAK_Screen_Save_Game::folder() const {
    if (save_mode_ == 0) return morak_saved_game_folder();
    return morak_scenario_folders().front();
}

const char* MORAK_Screen_Save_Game::extension() const {
    return save_mode_ == 0 ? ".ga1" : ".sc1";
}

void MORAK_Screen_Save_Game::fill_list() {
    list->clear_lines();
    list->sorted = 1;
    const std::string f = folder();
    if (save_mode_ == 0) {
        // Lines hold names without the extension, since remove_files() and save_typed() append it
        // themselves.
        for (const std::string& n : morak_list_names(f, ".ga1")) list->append_line(n.c_str(), 0);
    } else {
        for (const char* e : {".sc1", ".scx"})
            for (const std::string& n : morak_list_names(f, e)) list->append_line(n.c_str(), 0);
    }
    list->set_redraw(1);
}

void MORAK_Screen_Save_Game::remove_files(const std::string& name) {
    const std::string f = folder();
    // Without this check an empty folder would make the path relative, and a file in the working
    // directory could be deleted.
    if (f.empty()) return;
    if (save_mode_ == 0) {
        plat_delete_file((f + name + ".ga1").c_str());
    } else {
        // The list shows both kinds of scenario file without telling them apart, so deleting a
        // name removes both.
        plat_delete_file((f + name + ".sc1").c_str());
        plat_delete_file((f + name + ".scx").c_str());
    }
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace("removed", name);
}

// True means the screen is already gone. On false it still stands and shows the failure message,
// so the player can try another name.
bool MORAK_Screen_Save_Game::write(const std::string& file_name) {
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (h && h->save_game(file_name, save_mode_)) return true; // the application deleted this screen
    ok_dialog_from_id(save_mode_ == 0 ? 2402 : 2403, "OKDialog", 450, 100, 1);
    return false;
}

void MORAK_Screen_Save_Game::save_typed() {
    char typed[260];
    edit->get_trimmed_text(typed, sizeof typed);
    const std::string name = typed;
    if (name.empty() || !savable_name(name)) {
        ok_dialog_from_id(save_mode_ == 1 ? 9415 : 9414, "OKDialog", 450, 100, 1);
        return;
    }
    // Kept in a member because the overwrite question is answered in a later action() call. For
    // example, "Rome" becomes "Rome.ga1" for a game.
    file_name_ = name + extension();
    const std::string f = folder();
    if (!f.empty() && plat_file_exists((f + file_name_).c_str())) {
        yes_no_dialog(panel::load_string_static(9416), "YesNoDialog", 450, 100);
        return;
    }
    write(file_name_);
}

void MORAK_Screen_Save_Game::back_to_game() {
    VOK_Panel_System& ps = panel_system();
    // A copy, because the member is destroyed with the screen while delete_panel() may still be
    // reading the name.
    const std::string own = name;
    if (vok_game && vok_game->is_single_player() && !vok_game->pause_state) vok_game->set_pause(0, 0);
    if (ps.find_panel("Game Screen"))
        ps.set_current_screen("Game Screen", 0);
    else if (MORAK_Front_End_Host* h = morak_front_end_host()) {
        h->show_menu_screen(own.c_str());
        return;
    }
    ps.delete_panel(own.c_str());
}

int MORAK_Screen_Save_Game::action(panel* s, int code, long value, long extra) {
    // Despite its name, this dialog is the delete question, opened by the remove button below.
    // Senders are matched by name, and once the dialog is deleted only `code` may be used, as `s`
    // then dangles.
    if (s && s->name == "Cancel Dialog") {
        panel_system().delete_panel("Cancel Dialog");
        const int line = list->get_selection();
        if (code == 0 && line >= 0 && line < list->get_line_count()) {
            const char* text = list->get_line_text(line);
            // The files go first, while the line's text still exists.
            if (text && *text) remove_files(text);
            list->delete_line(line);
            if (list->get_line_count() > 0) {
                const int next = line < list->get_line_count() ? line : line - 1;
                list->move_selection(0, next, 1);
                edit->set_text(list->get_line_text(next));
            }
            remove->set_disabled(list->get_line_count() == 0 ? 1 : 0);
            list->set_redraw(1);
        }
        set_focus_child(edit);
        return 1;
    }
    if (s && s->name == "OKDialog") {
        panel_system().delete_panel("OKDialog");
        set_focus_child(edit);
        return 1;
    }
    if (s && s->name == "YesNoDialog") {
        panel_system().delete_panel("YesNoDialog");
        if (code == 0) {
            write(file_name_); // may delete this screen
            return 1;
        }
        set_focus_child(edit);
        return 1;
    }
    if (s == list && code == 1) {
        const int line = list->get_selection();
        if (line >= 0 && line < list->get_line_count()) edit->set_text(list->get_line_text(line));
        return 1;
    }
    if (s == remove && code == 1) {
        const int line = list->get_selection();
        if (line >= 0 && line < list->get_line_count())
            yes_no_dialog(morak_string_with_text(9418, list->get_line_text(line)).c_str(), "Cancel Dialog", 450, 100);
        return 1;
    }
    if ((s == save && code == 1) || (s == edit && code == 0) || (s == list && code == 3)) {
        // The list's own save event copies the selected name first, so the edit's older text is
        // not saved instead.
        if (s == list) {
            const int line = list->get_selection();
            if (line >= 0 && line < list->get_line_count()) edit->set_text(list->get_line_text(line));
        }
        save_typed(); // may delete this screen
        return 1;
    }
    if ((s == cancel && code == 1) || (s == edit && code == 1)) {
        back_to_game(); // deletes this screen
        return 1;
    }
    return panel_ez::action(s, code, value, extra);
}

// ---- the network game's save screen

MORAK_Screen_MP_Save_Game::MORAK_Screen_MP_Save_Game(const char* initial_name, int save_and_exit)
    : MORAK_Screen_Save_Game(screen_name, 0, 0), save_and_exit_(save_and_exit) {
    const std::string initial =
        initial_name ? std::string(initial_name)
                     : VOK_Comm_Handler::make_save_name(nullptr, 0, panel::load_string_static(9953));
    if (!build(9411, 100, initial.c_str())) construction_failed = 1;
}

std::string MORAK_Screen_MP_Save_Game::folder() const {
    const std::string f = morak_saved_game_folder();
    // An empty folder stays empty, so the checks for a missing folder still work; adding "multi/"
    // would turn it into a relative path.
    return f.empty() ? f : f + "multi/";
}

void MORAK_Screen_MP_Save_Game::fill_list() {
    list->clear_lines();
    list->sorted = 1;
    VOK_MP_Save_List saves(folder());
    saves.scan();
    for (int i = 0; i < saves.count(); ++i) {
        std::string n;
        // Names of four characters or fewer would leave nothing once the extension is cut;
        // "Rome.ms1" is listed as "Rome".
        if (saves.get_name(i, &n) != 0 || n.size() <= 4) continue;
        VOK_MP_Save_Header h;
        // Files whose header cannot be read, or whose at_named value is zero, stay out of the
        // list.
        if (saves.read_header(h, n.c_str()) && h.get(VOK_MP_Save_Header::at_named))
            list->append_line(n.substr(0, n.size() - 4).c_str(), 0);
    }
    list->set_redraw(1);
}

void MORAK_Screen_MP_Save_Game::remove_files(const std::string& name) {
    const std::string f = folder();
    if (f.empty()) return;
    plat_delete_file((f + name + ".ms1").c_str());
    plat_delete_file((f + name + ".msx").c_str());
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace("removed", name);
}

// Answers true in every case, as the screen is closed here and no result of the save is known yet.
bool MORAK_Screen_MP_Save_Game::write(const std::string& file_name) {
    if (vok_game && vok_game->comm_handler) vok_game->comm_handler->command_save_game(file_name.c_str(), save_and_exit_);
    // Every machine saves on the command's turn: the screen does not wait for it.
    const std::string own = name;
    VOK_Panel_System& ps = panel_system();
    if (ps.find_panel("Game Screen")) ps.set_current_screen("Game Screen", 0);
    ps.delete_panel(own.c_str());
    return true;
}
