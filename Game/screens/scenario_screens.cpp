/*
 * Finds scenario files by bare name and runs the two screens that list them. Lookups and lists
 * walk the folders from morak_scenario_folders in order, the player's own before the content's,
 * and try .sc1 before .scx. A network game's copy is recognised by its CRC-32, and one that
 * clashes with an own file goes under a folder named after that checksum. The lists hold only bare
 * names, so a chosen line is looked up on disk again or handed on by name. Either screen may be
 * deleted inside its own action, after which its members must not be touched.
 */
#include "Game/screens/scenario_screens.h"

#include "Engine/foundation/crc32.h"
#include "Engine/game/base_game.h"
#include "Engine/game/startup_record.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/panels/pnl_txt.h"
#include "Game/screens/front_end_host.h"
#include "Game/screens/load_save_screens.h"
#include "Game/screens/mp_setup_screen.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstdio>

namespace {
// Stored as the id of each line in the editor's file list; deleting is allowed only for lines with
// own_folder_id.
constexpr int own_folder_id = 0, content_folder_id = 1;
} // namespace

std::vector<std::string> morak_scenario_folders() {
    std::vector<std::string> folders;
    const std::string own = plat_user_path("scenario");
    // An unavailable own folder still takes its place as an empty string, because callers index
    // the result: 0 is the player's, 1 the content's.
    folders.push_back(own.empty() ? std::string() : own + "/");
    folders.push_back(vok_game ? vok_game->startup_record->folders[VOK_FOLDER_SCENARIO] : "scenario\\");
    return folders;
}

namespace {
// The setup screen the choice screen works for, or null.
MORAK_Screen_MP_Setup* setup_screen() {
    return dynamic_cast<MORAK_Screen_MP_Setup*>(
        panel_system().find_panel(MORAK_Screen_MP_Setup::screen_name));
}
bool network_setup() {
    const MORAK_Screen_MP_Setup* s = setup_screen();
    return s && s->network();
}
} // namespace

namespace {
// The name comes from a list or another machine: a bounded plain name only.
bool plain_scenario_name(const std::string& name) {
    // The length is bounded at 220, so a name of 221 characters is refused before any path is
    // built from it.
    if (name.empty() || name.size() > 220 || name == "." || name == ".." || !plat_is_bare_name(name.c_str()))
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == ':' || c == '\\' || c == '/') return false;
    return true;
}
} // namespace

bool morak_find_scenario(const std::string& name, std::string& folder, std::string& file) {
    if (!plain_scenario_name(name)) return false;
    // The folder is the outer loop, so an own "both.scx" wins over a content "both.sc1"; the
    // extension order decides only within one folder. The outputs are written on success only.
    for (const std::string& f : morak_scenario_folders()) {
        if (f.empty()) continue;
        for (const char* ext : {".sc1", ".scx"})
            if (plat_file_exists((f + name + ext).c_str())) {
                folder = f;
                file = name + ext;
                return true;
            }
    }
    return false;
}

// Reads the file in pieces of 64 KiB, so memory use does not grow with the file. Every failure
// ends as 0, which callers must take as "no checksum" and not as a value to match.
uint32_t morak_file_checksum(const std::string& path) {
    constexpr int64_t largest = 32 << 20;
    const int h = plat_file_open(path.c_str(), plat_open_mode::read_only);
    if (h < 0) return 0;
    const int64_t size = plat_file_size(h);
    uint32_t crc = 0xFFFFFFFFu;
    // An empty file or one above 32 MiB skips the loop and gives 0; the handle is still closed
    // below.
    bool ok = size > 0 && size <= largest;
    std::vector<uint8_t> piece(64 << 10);
    for (int64_t left = size; ok && left > 0;) {
        // The last piece is only what is left: 150000 bytes are read as 65536, 65536 and 18928.
        const size_t n = size_t(std::min<int64_t>(left, int64_t(piece.size())));
        ok = plat_file_read(h, piece.data(), n);
        if (ok) crc32_update(piece.data(), n, &crc);
        left -= int64_t(n);
    }
    plat_file_close(h);
    return ok ? ~crc : 0;
}

namespace {
// Pads to eight lowercase hex digits, so 0xCBF43926 gives "cbf43926". Searching and receiving both
// name the folder through this function and so agree on it.
std::string checksum_text(uint32_t checksum) {
    char text[12];
    std::snprintf(text, sizeof text, "%08x", checksum);
    return text;
}
// The folder of received copies of one checksum (not created), with a trailing separator.
std::string received_copies(uint32_t checksum) {
    const std::string own = plat_user_path("scenario");
    return own.empty() ? std::string() : own + "/received/" + checksum_text(checksum) + "/";
}
} // namespace

bool morak_find_scenario_copy(const std::string& name, uint32_t checksum, std::string& folder,
                              std::string& file) {
    // Zero is also what morak_file_checksum gives for an empty or unreadable file, so accepting it
    // would let such a file match.
    if (checksum == 0 || !plain_scenario_name(name)) return false;
    std::vector<std::string> folders = morak_scenario_folders();
    folders.push_back(received_copies(checksum));
    for (const std::string& f : folders) {
        if (f.empty()) continue;
        for (const char* ext : {".sc1", ".scx"}) {
            const std::string path = f + name + ext;
            // A file of the right name but another checksum does not end the search; that is how a
            // received copy is found although the player has a different scenario of the same
            // name.
            if (plat_file_exists(path.c_str()) && morak_file_checksum(path) == checksum) {
                folder = f;
                file = name + ext;
                return true;
            }
        }
    }
    return false;
}

std::string morak_scenario_receive_folder(const std::string& name, uint32_t checksum) {
    // The path of a dummy file "x" is asked for so that its folder gets made; cutting off that one
    // character leaves the folder with its trailing separator.
    const std::string own = plat_user_path("scenario\\x");
    if (own.size() < 2 || !plain_scenario_name(name)) return {};
    const std::string own_folder = own.substr(0, own.size() - 1);
    // Either extension counts as taken, and the contents are not compared. A matching copy
    // therefore has to be looked for beforehand with morak_find_scenario_copy.
    bool taken = false;
    for (const char* ext : {".sc1", ".scx"})
        taken = taken || plat_file_exists((own_folder + name + ext).c_str());
    if (!taken) return own_folder;
    // A different copy of the player's own stays: the host's goes beside it, apart.
    const std::string apart =
        plat_user_path(("scenario\\received\\" + checksum_text(checksum) + "\\x").c_str());
    if (apart.size() < 2) return {};
    return apart.substr(0, apart.size() - 1);
}

bool morak_scenario_offered(const std::string& name) {
    // The comparison is case-sensitive and by prefix for "default": "default3" is left out, while
    // "Default3", "gencomb2" and the shorter "defaul" are offered.
    return !name.empty() && name != "gencomb" && name.compare(0, 7, "default") != 0;
}

MORAK_Screen_Scenario_Editor_Open::MORAK_Screen_Scenario_Editor_Open() : VOK_Screen_Panel(screen_name) {
    if (!vok_game || !setup(vok_game->back_buffer_area, "scrpp", 50030, 1)) {
        construction_failed = 1;
        return;
    }
    set_text_colors(RGB(255, 255, 255), RGB(0, 0, 0));
    set_text_style(0);
    setup_shadow_area(0);
    set_design_size(640, 480);
    pnl_scbr* bar = nullptr;
    // The chain stops at the first control that cannot be made, leaving the later pointers null,
    // so nothing below may run after a failure.
    if (!create_text_one_font_from_id(this, &title, 9421, 20, 7, 600, 30, 1, 1, 0, 0) ||
        !create_text_one_font_from_id(this, &caption, 9424, 70, 50, 300, 20, 4, 0, 0, 0) ||
        !create_list(this, &list, 70, 70, 500, 348, 11) || !create_scroll_bar_for(list, &bar, 20) ||
        !create_button_from_ids(this, &ok, 4001, -1, 90, 440, 140, 30, 0, 0, 0) ||
        !create_button_from_ids(this, &remove, 9417, -1, 250, 440, 140, 30, 0, 0, 0) ||
        !create_button_from_ids(this, &cancel, 4002, -1, 410, 440, 140, 30, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    remove->hot_key = 46;
    cancel->hot_key = 27;
    // Needs the list and the buttons to exist, since filling also selects a line and sets the
    // button states.
    fill_file_list();
    set_focus_child(list);
}

MORAK_Screen_Scenario_Editor_Open::~MORAK_Screen_Scenario_Editor_Open() {
    // The delete question is a panel of its own, found by name; it goes with the screen whose
    // action handles its answer.
    panel_system().delete_panel("Cancel Dialog");
}

void MORAK_Screen_Scenario_Editor_Open::fill_file_list() {
    list->clear_lines();
    list->sorted = 1;
    const std::vector<std::string> folders = morak_scenario_folders();
    // A name in the player's folder hides the content's scenario of that name.
    std::vector<std::string> own;
    for (const char* ext : {".sc1", ".scx"})
        for (const std::string& n : morak_list_names(folders[0], ext)) {
            // The id records the folder because the sorted list mixes both sources and a line's
            // position says nothing about its origin.
            list->append_line(n.c_str(), own_folder_id);
            own.push_back(n);
        }
    for (const char* ext : {".sc1", ".scx"})
        for (const std::string& n : morak_list_names(folders[1], ext)) {
            bool hidden = false;
            // With "ford" in both folders and "isle" only in the content's, "ford" is kept as the
            // player's and only "isle" is added here.
            for (const std::string& o : own) hidden = hidden || o == n;
            if (!hidden) list->append_line(n.c_str(), content_folder_id);
        }
    if (list->get_line_count() > 0) list->move_selection(0, 0, 1);
    enable_buttons();
}

void MORAK_Screen_Scenario_Editor_Open::enable_buttons() {
    const int line = list->get_selection();
    // Covers both no selection and an index past the end, as in an empty list. It is tested first
    // below, so the line id is read for a valid line only.
    const bool none = line < 0 || line >= list->get_line_count();
    ok->set_disabled(none ? 1 : 0);
    // The content's scenarios are not the player's to delete.
    remove->set_disabled(none || list->get_line_id(line) != own_folder_id ? 1 : 0);
    set_redraw(1);
}

// Looks on disk again because the list may be older than the folder. The folder output is already
// set when the file is not found, so callers must go by the result.
bool MORAK_Screen_Scenario_Editor_Open::selected_file(std::string& folder, std::string& file) const {
    const int line = list->get_selection();
    if (line < 0 || line >= list->get_line_count()) return false;
    const char* text = list->get_line_text(line);
    if (!text || !*text) return false;
    const std::vector<std::string> folders = morak_scenario_folders();
    folder = folders[list->get_line_id(line) == own_folder_id ? 0 : 1];
    if (folder.empty()) return false;
    for (const char* ext : {".sc1", ".scx"})
        if (plat_file_exists((folder + text + ext).c_str())) {
            file = std::string(text) + ext;
            return true;
        }
    return false;
}

int MORAK_Screen_Scenario_Editor_Open::handle_idle() {
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
    return panel::handle_idle();
}

int MORAK_Screen_Scenario_Editor_Open::action(panel* s, int code, long value, long extra) {
    if (s && s->name == "Cancel Dialog") {
        // This deletes the sender, so s must not be used from here on.
        panel_system().delete_panel("Cancel Dialog");
        const int line = list->get_selection();
        // The line is checked again, since the answer comes in a later call than the question.
        // Only code 0 deletes; any other answer just closes the question.
        if (code == 0 && line >= 0 && line < list->get_line_count() && list->get_line_id(line) == own_folder_id) {
            const std::string folder = morak_scenario_folders()[0];
            const std::string name = list->get_line_text(line);
            for (const char* ext : {".sc1", ".scx"})
                if (!folder.empty() && plat_delete_file((folder + name + ext).c_str()))
                    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace("removed", name + ext);
            list->delete_line(line);
            if (list->get_line_count() > 0) list->move_selection(0, line < list->get_line_count() ? line : line - 1, 1);
        }
        enable_buttons();
        set_focus_child(list);
        return 1;
    }
    if (s && s->name == "OKDialog") {
        panel_system().delete_panel("OKDialog");
        return 1;
    }
    if (s == list && (code == 1 || code == 2)) {
        enable_buttons();
        return panel_ez::action(s, code, value, extra);
    }
    if (s == remove && code == 1) {
        const int line = list->get_selection();
        // The question is given the name "Cancel Dialog", which brings its answer back to the
        // first branch of this method.
        if (line >= 0 && line < list->get_line_count() && list->get_line_id(line) == own_folder_id)
            yes_no_dialog(morak_string_with_text(9418, list->get_line_text(line)).c_str(), "Cancel Dialog", 450, 100);
        return 1;
    }
    // Code 3 from the list takes the same path as the OK button.
    if ((s == ok && code == 1) || (s == list && code == 3)) {
        if (list->get_line_count() == 0) return 1;
        std::string folder, file;
        if (!selected_file(folder, file)) {
            ok_dialog_from_id(9423, "OKDialog", 450, 100, 1);
            return 1;
        }
        MORAK_Front_End_Host* h = morak_front_end_host();
        // On success the editor replaces this screen.
        if (!h || !h->open_scenario_editor(file, 0, 0)) ok_dialog_from_id(9423, "OKDialog", 450, 100, 1);
        return 1;
    }
    // Returns to an open editor first, then to an existing main menu, and otherwise has the host
    // show the menu. The next screen is made current before this one is deleted.
    if (s == cancel && code == 1) {
        VOK_Panel_System& ps = panel_system();
        if (ps.find_panel("Scenario Editor Screen")) {
            ps.set_current_screen("Scenario Editor Screen", 0);
            ps.delete_panel(screen_name); // deletes this screen
        } else if (ps.find_panel("Main Menu")) {
            ps.set_current_screen("Main Menu", 0);
            ps.delete_panel(screen_name); // deletes this screen
        } else if (MORAK_Front_End_Host* h = morak_front_end_host()) {
            h->show_menu_screen(screen_name); // deletes this screen
        }
        return 1;
    }
    return panel_ez::action(s, code, value, extra);
}

MORAK_Screen_Select_Scenario::MORAK_Screen_Select_Scenario() : VOK_Screen_Panel(screen_name) {
    if (!vok_game || !setup(vok_game->back_buffer_area, "scrpp", 50030, 1)) {
        construction_failed = 1;
        return;
    }
    set_text_colors(RGB(255, 255, 255), RGB(0, 0, 0));
    set_text_style(0);
    setup_shadow_area(0);
    set_design_size(640, 480);
    pnl_scbr* bar = nullptr;
    // The list is 58 units taller when opened over a network setup; the choice is made once, at
    // construction.
    const int height = network_setup() ? 348 : 290;
    if (!create_text_one_font_from_id(this, &title, 9722, 20, 10, 600, 30, 1, 1, 0, 0) ||
        !create_text_one_font_from_id(this, &caption, 9726, 70, 50, 300, 20, 4, 0, 0, 0) ||
        !create_list(this, &list, 70, 70, 500, height, 11) || !create_scroll_bar_for(list, &bar, 20) ||
        !create_button_from_ids(this, &ok, 4001, -1, 170, 440, 140, 30, 0, 0, 0) ||
        !create_button_from_ids(this, &cancel, 4002, -1, 330, 440, 140, 30, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    cancel->hot_key = 27;
    fill_scenario_list();
    // Set before the selection is moved, so a message sent by that move is already handled by this
    // class's action.
    filled_ = true;
    // The last chosen scenario, else the first.
    const int chosen = list->find_line_by_text(vok_game->get_game_name());
    if (list->get_line_count() > 0) list->move_selection(0, chosen >= 0 ? chosen : 0, 1);
    const bool none = list->get_line_count() == 0;
    ok->set_disabled(none ? 1 : 0);
    // With nothing to choose the focus goes to Cancel; the cast gives both branches the common
    // type panel*.
    set_focus_child(none ? static_cast<panel*>(cancel) : list);
}

MORAK_Screen_Select_Scenario::~MORAK_Screen_Select_Scenario() = default;

void MORAK_Screen_Select_Scenario::fill_scenario_list() {
    list->clear_lines();
    list->sorted = 1;
    // The player's own scenarios hide the content's of the same name; each name is listed once.
    std::vector<std::string> names;
    // Names are gathered before any line is added, so one found as .sc1, as .scx and in both
    // folders appears once.
    for (const std::string& folder : morak_scenario_folders()) {
        if (folder.empty()) continue;
        for (const char* ext : {".sc1", ".scx"})
            for (const std::string& n : morak_list_names(folder, ext)) {
                bool seen = false;
                for (const std::string& o : names)
                    seen = seen || o == n;
                if (!seen && morak_scenario_offered(n)) names.push_back(n);
            }
    }
    std::string traced;
    for (const std::string& n : names) {
        // The id is the same for every line, as only the bare name is handed on and no folder
        // needs remembering.
        list->append_line(n.c_str(), 0);
        traced += (traced.empty() ? "" : " ") + n;
    }
    if (MORAK_Front_End_Host* h = morak_front_end_host())
        h->trace("scenarios", traced.empty() ? "none" : traced);
}

int MORAK_Screen_Select_Scenario::handle_idle() {
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
    // A network setup goes on underneath: its messages and countdown keep running.
    if (MORAK_Screen_MP_Setup* setup = setup_screen())
        if (setup->network()) setup->handle_idle();
    return panel::handle_idle();
}

// With a setup screen the order matters: it receives this screen as the sender, so the call must
// come before the deletion, and it becomes current before this panel goes.
void MORAK_Screen_Select_Scenario::hand_over(int code) {
    VOK_Panel_System& ps = panel_system();
    if (MORAK_Screen_MP_Setup* setup = setup_screen()) {
        setup->action(this, code, 0, 0);
        ps.set_current_screen(MORAK_Screen_MP_Setup::screen_name, 0);
    } else if (MORAK_Front_End_Host* h = morak_front_end_host()) {
        h->show_menu_screen(screen_name); // deletes this screen
        // The host has already deleted this screen; falling through would delete it a second time.
        return;
    }
    ps.delete_panel(screen_name); // deletes this screen
}

int MORAK_Screen_Select_Scenario::action(panel* s, int code, long value, long extra) {
    // Messages that arrive while the constructor is still building and filling go to the base
    // class, as the buttons may not exist yet.
    if (!s || !filled_) return panel_ez::action(s, code, value, extra);
    if (s == list && code == 3) return action(ok, 1, 0, 0);
    if (s == list && code == 1) {
        ok->set_disabled(list->get_selection() < 0 ? 1 : 0);
        return panel_ez::action(s, code, value, extra);
    }
    if (s == ok && code == 1) {
        const int line = list->get_selection();
        if (line < 0 || line >= list->get_line_count()) return 1;
        // The name must be stored before hand_over, which passes on only a code and not the choice
        // itself.
        vok_game->set_game_name(list->get_line_text(line));
        if (!network_setup())
            if (MORAK_Front_End_Host* h = morak_front_end_host()) h->set_game_type(3);
        // This screen is gone when the call returns, so nothing but the return may follow.
        hand_over(1);
        return 1;
    }
    if (s == cancel && code == 1) {
        hand_over(2);
        return 1;
    }
    return panel_ez::action(s, code, value, extra);
}
