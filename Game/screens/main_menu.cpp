/*
 * Runs the main menu: picture buttons choose a page, and the page's controls start games, open
 * other screens or change the player's options. Events enter through action, which offers them to
 * the options or network page on show and then turns picture buttons into select_page and pool
 * buttons into run_command. leave_for builds the next screen before it deletes the menu, so a
 * failure leaves the menu in place. The chosen page is also kept in the application object, where
 * a later menu finds it. After a call that may delete the menu, no member may be touched.
 */
#include "Game/screens/main_menu.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/session_lists.h"
#include "Engine/foundation/system_info.h"
#include "Engine/game/base_game.h"
#include "Engine/game/game_info.h"
#include "Engine/game/startup_record.h"
#include "Engine/graphics/shape.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/foundation/registry.h"
#include "Engine/game/message_log.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/sound/music_player.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/taunt_player.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Game/screens/front_end_host.h"
#include "Game/screens/mp_setup_screen.h"
#include "Game/screens/load_save_screens.h"
#include "Game/screens/scenario_screens.h"
#include "Game/screens/menu_picture_button.h"
#include "Game/screens/stand_in_screens.h"
#include "Platform/file.h"
#include "Platform/paths.h"
#include "Platform/shell.h"
#include "Platform/win_messages.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

// Static, so the opening music plays once in a run of the program and not with each new menu.
bool MORAK_Screen_Main_Menu::opening_played = false;

namespace {

constexpr int menu_description_id = 53232;
constexpr int menu_shape_id = 53233;
constexpr int picture_click_sound = 28;
constexpr int rollover_sound = 35;
constexpr int pool_click_sound = 0;
constexpr COLORREF disabled_text = RGB(147, 142, 138);
constexpr COLORREF options_text = RGB(123, 179, 255);

// Position and size are in the 800x600 design. base and hover are frames of the background shape,
// label is a string id or -1 for none, label_x and label_y are its place, and help is the id given
// to the rollover.
struct Picture_Button_Row {
    int x, y, w, h, base, hover, label, label_x, label_y, help;
};
// By button id: 0 about, 1 single player, 2 network, 3 editors, 4 history, 5 frontier campaign,
// 6 quit, 7 options, 8 online service.
constexpr Picture_Button_Row picture_rows[MORAK_Screen_Main_Menu::picture_button_count] = {
    {2, 6, 150, 77, 49, 50, -1, 0, 0, 31008},       {275, 190, 136, 101, 34, 35, 9500, 323, 204, 31000},
    {194, 357, 199, 134, 14, 15, 9501, 257, 402, 31001}, {159, 518, 199, 74, 26, 27, 9504, 251, 563, 31004},
    {12, 190, 235, 146, 30, 31, 9505, 55, 208, 31005},  {275, 85, 137, 95, 22, 23, 9503, 287, 96, 31003},
    {0, 541, 93, 50, 46, 46, 9509, 25, 556, 31009},     {12, 345, 144, 171, 10, 11, 9506, 92, 364, 31006},
    {75, 91, 173, 79, 18, 19, 9502, 148, 153, 31002},
};

VOK_Base_Game* app() {
    return vok_game;
}

void host_trace(const std::string& what, const std::string& text) {
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace(what, text);
}

// A built-in campaign file: exactly 9 characters beginning with "1cam" or "xcam", any case.
bool is_builtin_campaign_file(const std::string& name) {
    // The length is part of the test: "xcam8.cpx" has 9 characters and is built in, while
    // "xcam10.cpx" has 10 and counts as the player's own.
    if (name.size() != 9) return false;
    const std::string head = name.substr(0, 4);
    // Folds only the letters A to Z, so the result does not depend on the locale.
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    };
    return lower(head) == "1cam" || lower(head) == "xcam";
}

// Names a folder search may list: no name that the path mapping would read as a path.
bool plain_file_name(const std::string& name) {
    for (const char c : name)
        if (c == '\\' || c == ':' || c == '/' || static_cast<unsigned char>(c) < 32) return false;
    return !name.empty();
}

// Stops at the first campaign that is not built in; the single player page greys its campaign
// selection button when there is none.
bool own_campaign_files_exist() {
    for (const char* pattern : {"campaign\\*.cp1", "campaign\\*.cpx"})
        for (const plat_find_entry& e : plat_find_files(pattern))
            if (!e.is_directory && plain_file_name(e.name) && !is_builtin_campaign_file(e.name)) return true;
    return false;
}

bool saved_games_exist() {
    const std::string folder = morak_saved_game_folder();
    return !morak_list_names(folder, ".ga1").empty() || !morak_list_names(folder, ".mg1").empty();
}

} // namespace

// Builds a screen of type T, makes it current under name, which has to be the name T gives itself,
// and deletes the menu last. False means that the menu is still alive and that a wait begun here
// has been ended.
template <class T> bool MORAK_Screen_Main_Menu::leave_for(const char* name, bool wait) {
    // After a success the wait goes on into the new screen, which has to end it, as the load
    // screen does in handle_idle.
    if (wait) app()->begin_wait();
    auto* next = new (std::nothrow) T();
    if (!next || next->construction_failed) {
        delete next;
        if (wait) app()->end_wait();
        return false;
    }
    panel_system().set_current_screen(name, 0);
    // This deletes the menu: the caller touches no member after it.
    panel_system().delete_panel(screen_name);
    return true;
}

MORAK_Screen_Main_Menu::MORAK_Screen_Main_Menu() : VOK_Screen_Panel(screen_name) {
    // A constructor has no result, so failure is left in this flag for the creator to test.
    if (!build()) construction_failed = 1;
}

bool MORAK_Screen_Main_Menu::build() {
    VOK_Base_Game* g = app();
    if (!g) return false;
    // A recording that may still be open ends here.
    if (g->comm_handler)
        if (VOK_Command_Log* log = g->comm_handler->get_command_log()) log->close();
    if (g->profile) g->profile->apply_interface_options();
    if (!setup(g->back_buffer_area, "1main", menu_description_id, 1)) return false;
    set_text_colors(RGB(255, 255, 255), RGB(0, 0, 0));
    set_text_style(0);
    set_design_size(800, 600);

    // One shape holds the frames of all the picture buttons. They only borrow it, so it must
    // outlive them.
    background_shape_ = std::make_unique<VOK_Shape>("1main.slp", menu_shape_id);
    if (!background_shape_->is_loaded()) return false;
    VOK_Font_Info* font = g->get_font(6);

    if (!create_button_from_ids(this, &close_button, 1002, -1, 779, 4, 17, 17, -1, -1, 0)) return false;
    close_button->set_position(9, 4, 4, 4, 4, 17, 17, 17, 17, nullptr, nullptr, nullptr, nullptr);

    for (int i = 0; i < picture_button_count; ++i) {
        const Picture_Button_Row& r = picture_rows[i];
        auto* b = new (std::nothrow) MORAK_Menu_Picture_Button();
        if (!b || b->construction_failed ||
            !b->setup(render_area, this, scale_x(r.x), scale_y(r.y), scale_x(r.w), scale_y(r.h), 7,
                      picture_click_sound, 1, i)) {
            delete b;
            return false;
        }
        picture_buttons[i] = b;
        if (font) b->set_font(font->font, font->char_width, font->line_height);
        b->set_frame(background_shape_.get(), r.base);
        b->set_hover_frame(r.hover);
        b->enable_hover_frame(1);
        // This id comes back to action as the click's value, so a click on picture 3 becomes
        // select_page(3).
        b->set_state_id(0, i);
        b->clear_overlap_check();
        b->set_highlighted(0);
    }
    picture_buttons[0]->set_z_order(2, 0);
    picture_buttons[4]->set_z_order(1, 0);
    for (int i = 0; i < picture_button_count; ++i) {
        const Picture_Button_Row& r = picture_rows[i];
        // Only row 0 goes without a label.
        if (r.label < 0) continue;
        if (!create_text_one_font_from_id(this, &picture_labels[i], r.label, r.label_x, r.label_y, 120, 25, 11, 0,
                                          1, 0))
            return false;
        apply_button_colors(picture_labels[i]);
    }

    set_draw_border(0);
    // The pool buttons are made once, blank and hidden. A page gives them place, text and command
    // through show_pool_button, and hide_page_widgets takes them away again.
    for (int i = 0; i < pool_size; ++i) {
        if (!create_button(this, &pool[i], "", "", 450, 0, 150, 40, 0, pool_click_sound, 0)) return false;
        pool[i]->set_active(0);
    }

    if (!create_text_one_font(this, &page_title, "", 483, 13, 247, 24, 0, 1, 0, 0)) return false;
    apply_button_colors(page_title);
    if (!create_text_one_font(this, &person_name, "", 483, 35, 247, 18, 11, 1, 0, 0)) return false;
    apply_button_colors(person_name);
    build_options_page();
    if (!build_network_widgets()) return false;
    if (!create_text_one_font_from_id(this, &page8_text, 9540, 460, 120, 290, 200, 11, 0, 0, 1)) return false;
    page8_text->set_bevel(3, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                          bevel_colors[5]);
    apply_button_colors(page8_text);
    page_title->set_active(0);
    person_name->set_active(0);
    page8_text->set_active(0);

    if (!create_text_one_font(this, &rollover, "", 400, 510, 365, 75, 11, 0, 0, 1)) return false;
    apply_button_colors(rollover);
    set_rollover_text(rollover);
    register_rollovers();

    g->set_record_game(0);
    // No setup screen is open while the menu is: the handler accepts no file transfers before one is
    // (it starts that way and the setup screens switch it on and off).
    select_page(g->main_menu_choice);
    start_menu_music();
    return !construction_failed;
}

MORAK_Screen_Main_Menu::~MORAK_Screen_Main_Menu() {
    // The stream handles live in the application object, so they would stay loaded after the menu
    // if they were not released here.
    stop_menu_music();
    // The children go with panel_ez; the picture frames they borrow go after them.
    for (auto*& b : picture_buttons) {
        // This body runs before the members are destroyed, so background_shape_ still holds the
        // frames while the buttons go.
        delete b;
        b = nullptr;
    }
}

void MORAK_Screen_Main_Menu::register_rollovers() {
    // select_page calls this on each change of page, which drops the entries of the former page's
    // controls before the new page adds its own.
    clear_rollovers();
    for (int i = 0; i < picture_button_count; ++i)
        if (picture_buttons[i]) add_rollover(picture_buttons[i], picture_rows[i].help, rollover_sound);
}

// Makes the controls of page 7 once and leaves them hidden. It returns at the first control that
// cannot be made, so the ones after it stay null.
void MORAK_Screen_Main_Menu::build_options_page() {
    if (!create_text_one_font_from_id(this, &person_list_title, 9213, 435, 80, 120, 18, 11, 0, 1, 1)) return;
    if (!create_list(this, &person_list, 435, 100, 230, 100, 11)) return;
    pnl_scbr* list_bar = nullptr;
    create_scroll_bar_for(person_list, &list_bar, 20);
    person_list->sorted = 1;
    // The buttons stand at y 100, 126, 152 and 178. In options_action the first three open the
    // player name dialog and the fourth opens the Options screen.
    const int ids[4] = {9214, 9215, 9216, 9529};
    for (int i = 0; i < 4; ++i)
        if (!create_button_from_ids(this, &person_buttons[i], ids[i], -1, 670, 100 + 26 * i, 95, 22, 11,
                                    pool_click_sound, 0))
            return;
    if (!create_value_scroll_bar(this, &music_bar, 100, 10, 20, 440, 245, 20, 100) ||
        !create_value_scroll_bar(this, &sound_bar, 100, 10, 20, 520, 245, 20, 100) ||
        !create_value_scroll_bar(this, &scroll_bar, 100, 10, 20, 600, 245, 20, 100))
        return;
    struct Label {
        int id, x, y, w, h;
    };
    const Label labels[] = {{9515, 440, 205, 100, 40}, {9516, 466, 245, 80, 40}, {9517, 466, 330, 80, 40},
                            {9514, 520, 205, 100, 40}, {9516, 541, 245, 80, 40}, {9517, 541, 330, 80, 40},
                            {9518, 600, 205, 108, 40}, {9519, 621, 245, 80, 40}, {9520, 621, 330, 80, 40},
                            {9521, 440, 350, 160, 18}, {9522, 470, 370, 100, 30}, {9523, 470, 400, 100, 30},
                            {9524, 470, 430, 100, 30}, {9533, 680, 205, 100, 40}, {9530, 710, 245, 100, 30},
                            {9531, 710, 275, 100, 30}, {9532, 710, 305, 100, 30}, {9526, 600, 350, 180, 30},
                            {9527, 600, 380, 180, 30}, {9528, 600, 410, 180, 30}, {9534, 600, 440, 170, 30}};
    for (const Label& l : labels) {
        pnl_txt* t = nullptr;
        if (!create_text_one_font_from_id(this, &t, l.id, l.x, l.y, l.w, l.h, 11, 0, 1, 1)) return;
        // Kept so that show_options_controls can switch all the labels together.
        option_labels.push_back(t);
    }
    for (int i = 0; i < 3; ++i) {
        if (!create_radio_button(this, &screen_sizes[i], 440, 370 + 30 * i, 28, 28, pool_click_sound, 0) ||
            !create_radio_button(this, &details[i], 680, 245 + 30 * i, 28, 28, pool_click_sound, 0))
            return;
    }
    // A group takes the whole array, so it is set only after all three buttons of both groups
    // exist.
    for (int i = 0; i < 3; ++i) {
        screen_sizes[i]->set_radio_group(screen_sizes, 3);
        details[i]->set_radio_group(details, 3);
    }
    for (int i = 0; i < 4; ++i)
        if (!create_check_box(this, &check_boxes[i], 570, 350 + 30 * i, 28, 28, pool_click_sound, 0)) return;
    // A size the display cannot show at 8 bits cannot be chosen.
    const int widths[3] = {800, 1024, 1280};
    for (int i = 0; i < 3; ++i)
        if (vok_game && vok_game->draw_system && !vok_game->draw_system->is_mode_available(widths[i], 0, 8))
            screen_sizes[i]->set_disabled(1);
    show_options_controls(0);
}

void MORAK_Screen_Main_Menu::show_options_controls(int show) {
    panel* all[] = {person_list_title, person_list, music_bar, sound_bar, scroll_bar};
    // The pointers are tested because build_options_page may have stopped early.
    for (panel* p : all)
        if (p) p->set_active(show);
    for (pnl_btn* b : person_buttons)
        if (b) b->set_active(show);
    for (int i = 0; i < 3; ++i) {
        if (screen_sizes[i]) screen_sizes[i]->set_active(show);
        if (details[i]) details[i]->set_active(show);
    }
    for (pnl_btn* b : check_boxes)
        if (b) b->set_active(show);
    for (pnl_txt* t : option_labels) {
        t->set_active(show);
        if (show) t->set_text_color(options_text, RGB(0, 0, 0));
    }
}

// Brings the shared widgets back to a neutral state before select_page builds the next page.
void MORAK_Screen_Main_Menu::hide_page_widgets() {
    page_title->set_active(0);
    for (int i = 0; i < pool_size; ++i) {
        pool[i]->set_active(0);
        // The single player page uses buttons 0 to 4 and may have disabled and greyed two of them;
        // without this they would stay grey on the next page.
        if (i <= 4) {
            pool[i]->set_disabled(0);
            for (int s = 0; s < pnl_btn::kStates; ++s) pool[i]->set_text_color(s, button_text_color, button_text_shadow);
        }
    }
    show_options_controls(0);
    show_network_widgets(0);
    page8_text->set_active(0);
}

void MORAK_Screen_Main_Menu::set_person_name_text() {
    VOK_Base_Game* g = app();
    VOK_Person* p = g && g->profile ? g->profile->get_current_person() : nullptr;
    if (!p) {
        person_name->set_active(0);
        return;
    }
    std::vector<std::string> names;
    int current = -1;
    g->profile->get_person_names(&names, &current);
    // current stays -1 when no person is reported, and the range test then gives an empty name
    // instead of reading outside the list.
    const std::string name = current >= 0 && current < int(names.size()) ? names[size_t(current)] : "";
    person_name->set_text(name.c_str());
    person_name->set_active(1);
}

// Dresses pool button index for the page on show. Place and size are in design units, and the
// command is stored as the button's id, which action later hands to run_command.
void MORAK_Screen_Main_Menu::show_pool_button(int index, int bx, int by, int w, int h, int text_id, int command,
                                              int help_id) {
    pnl_btn* b = pool[index];
    set_child_rect_scaled(b, bx, by, w, h);
    char text[256];
    load_string(text_id, text, sizeof text);
    b->set_state_text(0, text);
    b->set_state_id(0, command);
    b->set_active(1);
    // Relies on select_page having cleared the rollovers first; otherwise entries for the same
    // button would pile up.
    add_rollover(b, help_id, rollover_sound);
}

// page is the page the player was asking for when the dialog became necessary, or -1 when it is
// opened from the options page.
void MORAK_Screen_Main_Menu::open_player_name_dialog(int string_id, int mode, int page) {
    auto* d = new (std::nothrow) MORAK_Dialog_Player_Name(this, string_id, mode, page);
    if (d && d->construction_failed) delete d;
}

// One file stands for the whole campaign: if this one is found, the campaign is taken as
// installed.
bool MORAK_Screen_Main_Menu::campaign_media_found(const char* file_name) {
    VOK_Base_Game* g = app();
    char path[600];
    // The folder text is joined directly to "media", so it must end in a separator. A path beyond
    // 599 characters is cut rather than overrunning the buffer.
    std::snprintf(path, sizeof path, "%smedia\\%s", g->startup_record->folders[VOK_FOLDER_CAMPAIGN], file_name);
    if (plat_file_exists(path)) return true;
    // The "CDPath" machine value names an installation medium; this system has none to read.
    return false;
}

// Moves to page p. Pages 1, 2, 3, 7 and 8 are shown and remembered, 0 opens a dialog over the
// present page, 4 and 5 try to leave for another screen, and 6 closes the program. The menu may be
// deleted on return.
void MORAK_Screen_Main_Menu::select_page(int p) {
    VOK_Base_Game* g = app();
    if (p == 0) {
        // Returns before anything is hidden, so the page beneath keeps its state.
        new (std::nothrow) MORAK_Dialog_About(this);
        return;
    }
    const bool has_person = g->profile && g->profile->get_current_person_index() != -1;
    // These four pages need a current person. Without one the menu falls back to the empty page,
    // so nothing of the former page can be used behind the question, and p is handed to the
    // dialog.
    if (!has_person && (p == 1 || p == 2 || p == 5 || p == 7)) {
        select_page(page_none);
        open_player_name_dialog(9231, 1, p);
        return;
    }
    // A click on the page already shown does nothing, so its controls keep what the player set.
    if (p == page_) return;
    hide_page_widgets();
    // On the empty page an existing person's name is left as it stands; without a person it is
    // hidden.
    if (p != page_none && has_person)
        set_person_name_text();
    else if (!has_person)
        person_name->set_active(0);
    for (MORAK_Menu_Picture_Button* b : picture_buttons) b->set_highlighted(0);
    // Has to come before the page is built, because it clears the table to which the page adds its
    // entries.
    register_rollovers();
    // Each page but the network page undoes what that page set up and puts the campaign set back
    // to 0; page 5 sets it to 2 further down.
    if (p != 2) {
        service_id_ = -10;
        leave_network_state();
        g->set_multiplayer(0);
        if (MORAK_Front_End_Host* h = morak_front_end_host()) h->set_campaign_set(0);
    }
    // page_ belongs to this menu, while main_menu_choice outlives it: build opens the next menu on
    // that page.
    auto remember = [&](int page) {
        page_ = uint8_t(page);
        g->main_menu_choice = uint8_t(page);
        host_trace("page", std::to_string(page));
    };
    switch (p) {
    case 1:
        picture_buttons[1]->set_highlighted(1);
        build_single_player_page();
        remember(1);
        break;
    case 2:
        picture_buttons[2]->set_highlighted(1);
        remember(2);
        show_network_page();
        break;
    case 3:
        picture_buttons[3]->set_highlighted(1);
        build_editors_page();
        remember(3);
        break;
    case 4:
        // Remembered as the empty page, so that the menu built after the history screen does not
        // lead straight back into it.
        remember(page_none);
        picture_buttons[4]->set_highlighted(1);
        leave_for<MORAK_Screen_History>("History Screen", true);
        return; // the menu may be gone
    case 5: {
        remember(page_none);
        if (!campaign_media_found("xc1s1_beg.mm")) {
            ok_dialog_from_id(9535, "OKDialog", 450, 100, 1);
            break;
        }
        picture_buttons[5]->set_highlighted(1);
        g->scan_campaigns();
        std::vector<std::string> names;
        int current = -1;
        if (g->profile) g->profile->get_campaign_names(&names, &current);
        // Two numbers are in play: found is the place of "xcam8" in the profile's list and goes to
        // select_campaign, while 8 is the campaign's own number, given to the profile and the
        // host.
        int found = -1;
        for (size_t i = 0; i < names.size() && found < 0; ++i)
            if (plat_wildcard_match("xcam8", names[i].c_str())) found = int(i);
        // Also covers a missing profile: names is then empty and found stays -1, so the uses of
        // the profile below are not reached.
        if (found < 0) break;
        stop_menu_music();
        g->set_multiplayer(0);
        g->profile->select_campaign(found);
        g->profile->set_selected_campaign(8);
        if (MORAK_Front_End_Host* h = morak_front_end_host()) {
            h->set_campaign_number(8);
            h->set_campaign_set(2);
        }
        leave_for<MORAK_Screen_Game_Mission>("Game Mission Dialog", true);
        return;
    }
    case 6:
        stop_menu_music();
        g->close_window();
        page_ = page_quit;
        break;
    case 7:
        picture_buttons[7]->set_highlighted(1);
        // Must come before the filling below, because fill_person_list does nothing unless page_
        // is already 7.
        remember(7);
        {
            show_page_title(9506);
            show_options_controls(1);
            // register_rollovers covers only the picture buttons, so the page adds its own
            // controls each time it is shown.
            add_rollover(person_list, 31090, rollover_sound);
            add_rollover(person_buttons[0], 31091, rollover_sound);
            add_rollover(person_buttons[1], 31092, rollover_sound);
            add_rollover(person_buttons[2], 31093, rollover_sound);
            add_rollover(music_bar, 31150, rollover_sound);
            add_rollover(sound_bar, 31151, rollover_sound);
            add_rollover(scroll_bar, 31153, rollover_sound);
            // The sizes take the help ids 31154 to 31156 and the detail levels 31162 to 31164.
            for (int i = 0; i < 3; ++i) {
                add_rollover(screen_sizes[i], 31154 + i, rollover_sound);
                add_rollover(details[i], 31162 + i, rollover_sound);
            }
            add_rollover(check_boxes[1], 31161, rollover_sound);
            add_rollover(check_boxes[0], 31152, rollover_sound);
            add_rollover(check_boxes[2], 31159, rollover_sound);
            add_rollover(check_boxes[3], 31165, rollover_sound);
            add_rollover(person_buttons[3], 31160, rollover_sound);
            fill_person_list();
            refresh_option_controls();
            set_focus_child(person_list);
        }
        break;
    case 8: {
        picture_buttons[8]->set_highlighted(1);
        show_page_title(9502);
        page8_text->set_active(1);
        apply_button_colors(page8_text);
        // Command 16 opens the online service in the browser and then closes the window.
        show_pool_button(0, 476, 360, 260, 40, 9541, 16, 31070);
        set_focus_child(pool[0]);
        remember(8);
        break;
    }
    default:
        page_ = page_none;
        break;
    }
    set_redraw(1);
}

void MORAK_Screen_Main_Menu::show_page_title(int string_id) {
    char text[256];
    load_string(string_id, text, sizeof text);
    page_title->set_text(text);
    page_title->set_active(1);
}

void MORAK_Screen_Main_Menu::build_single_player_page() {
    VOK_Base_Game* g = app();
    g->set_multiplayer(0);
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->set_campaign_set(0);
    show_page_title(9500);
    struct Row {
        int y, text, command, help;
    };
    // The commands are those of run_command: 19 and 4 open the campaign screen with set 2 and set
    // 1, 0 the setup screen, 5 the campaign selection and 6 the load screen. Tops lie 58 apart,
    // from 92 to 324.
    const Row rows[5] = {{92, 9222, 19, 31030}, {150, 9224, 4, 31029}, {208, 9226, 0, 31031},
                         {266, 9229, 5, 31034}, {324, 9223, 6, 31036}};
    for (int i = 0; i < 5; ++i) show_pool_button(i, 441, rows[i].y, 324, 40, rows[i].text, rows[i].command, rows[i].help);
    // Text and shadow get the same grey in each state; hide_page_widgets puts both back for the
    // next page.
    auto disable = [&](pnl_btn* b) {
        b->set_disabled(1);
        for (int s = 0; s < pnl_btn::kStates; ++s) b->set_text_color(s, disabled_text, disabled_text);
    };
    // pool[3] is the campaign selection and pool[4] the load screen, by their place in rows;
    // neither has anything to offer without files.
    if (!own_campaign_files_exist()) disable(pool[3]);
    if (!saved_games_exist()) disable(pool[4]);
    set_focus_child(pool[0]);
}

void MORAK_Screen_Main_Menu::build_editors_page() {
    show_page_title(9504);
    // Command 11 opens the editor on a new scenario, 12 the screen that opens an existing one, and
    // 13 the campaign editor.
    show_pool_button(0, 441, 92, 324, 40, 9262, 11, 31110);
    show_pool_button(1, 441, 150, 324, 40, 9263, 12, 31111);
    show_pool_button(2, 441, 208, 324, 40, 9265, 13, 31112);
    set_focus_child(pool[0]);
}

void MORAK_Screen_Main_Menu::fill_person_list() {
    // The list belongs to the options page, so a call while another page is shown changes nothing.
    if (page_ != 7 || !person_list) return;
    VOK_Base_Game* g = app();
    person_list->clear_lines();
    std::vector<std::string> names;
    int current = -1;
    if (g->profile) g->profile->get_person_names(&names, &current);
    // The list is marked as sorted, so a line's position need not match the person. The id keeps
    // the index in names, which select_person and the dialog need.
    for (size_t i = 0; i < names.size(); ++i) person_list->append_line(names[i].c_str(), int(i));
    const bool none = names.empty();
    person_buttons[1]->set_disabled(none ? 1 : 0);
    person_buttons[2]->set_disabled(none ? 1 : 0);
    if (!none) {
        person_list->select_id(current);
        set_person_name_text();
        refresh_option_controls();
    }
    person_list->set_redraw(1);
}

void MORAK_Screen_Main_Menu::refresh_option_controls() {
    VOK_Base_Game* g = app();
    VOK_Startup_Record* r = g->startup_record;
    // The bar starts at 0 and the stored speed at 10: a speed of 45 shows as 35, and
    // options_action adds the 10 again.
    scroll_bar->set_position(r->scroll_speed - 10);
    // Volumes are 0 or negative, in steps of 100 to one bar position: -3000 gives 30, and a higher
    // position is quieter. 99 is the off position, also used when there is no player.
    const int music = g->music_player ? g->music_player->get_remembered_volume() / -100 : 99;
    music_bar->set_position(music);
    sound_bar->set_position(g->sound_system ? g->sound_system->get_remembered_volume() / -100 : 99);
    // The music flag follows the bar, as a move of the bar would.
    set_music_volume(music);
    VOK_Taunt_Player* taunts = g->message_log ? g->message_log->get_taunt_player() : nullptr;
    // The box means that taunts are heard while the player keeps a muted flag, so the value is
    // turned round. Without a taunt player the box is clear.
    check_boxes[0]->set_state(taunts && !taunts->is_muted() ? 1 : 0);
    if (MORAK_Front_End_Host* h = morak_front_end_host()) {
        check_boxes[1]->set_state(h->get_one_click_garrison() ? 1 : 0);
        check_boxes[3]->set_state(h->get_diplomacy_colors() ? 1 : 0);
    }
    check_boxes[2]->set_state(r->mouse_style == 2 ? 1 : 0);
    const int detail = g->get_graphics_detail();
    // Detail 0 or 1 selects the third button, 2 the second and anything else the first. The
    // buttons themselves store 3, 2 and 0, so a stored 1 is shown as the lowest level.
    details[detail == 0 || detail == 1 ? 2 : detail == 2 ? 1 : 0]->select();
    // Any width other than 1024 or 1280 falls to the first button, 800.
    screen_sizes[r->screen_width == 1024 ? 1 : r->screen_width == 1280 ? 2 : 0]->select();
    set_redraw(1);
}

// Sets the music to bar position q, which means a volume of q * -100. Music counts as off from
// position 99 on, and crossing that mark in either direction starts or shuts down the music
// system.
void MORAK_Screen_Main_Menu::set_music_volume(int q) {
    VOK_Base_Game* g = app();
    VOK_Startup_Record* r = g->startup_record;
    if (g->music_player) {
        g->music_player->set_volume(q * -100, 1);
        if (g->sound_system) g->sound_system->set_master_volume(g->sound_system->get_remembered_volume(), 1);
        VOK_Stream_Sound_Manager* streams = g->stream_sound_manager.get();
        if (streams && g->menu_streams[0] != -1 && streams->is_playing(g->menu_streams[0])) {
            const int v = q * -100;
            // The opening stream takes a tenth of the volume: position 30 gives -3000 and so -300.
            // From position 90 on it gets -10000 instead.
            streams->set_volume(g->menu_streams[0], v <= -9000 ? -10000 : v / 10);
        }
    }
    // Runs only when music goes from off to on. A move between two positions below 99 changes the
    // volume above but neither the flag nor the registry value.
    if (q < 99 && !r->music) {
        r->music = 1;
        if (g->registry) g->registry->write_int(1, "Music Volume", q * 100);
        host_trace("registry", "Music Volume " + std::to_string(q * 100));
        g->setup_music();
    } else if (q >= 99 && r->music) {
        r->music = 0;
        g->shutdown_music();
        host_trace("music", "off");
    }
}

// Handles an event of the options page and answers true when it belonged to one of its controls,
// which ends the search in action. Changed settings are stored with the current person at once.
bool MORAK_Screen_Main_Menu::options_action(panel* s, int code, long value) {
    VOK_Base_Game* g = app();
    auto stored_options = [&] {
        if (g->profile) g->profile->store_interface_options();
        return true;
    };
    // Both codes make the line's person the current one; code 3 then also opens the player name
    // dialog.
    if (s == person_list && (code == 2 || code == 3)) {
        const int id = person_list->get_selection() >= 0 ? person_list->get_line_id(person_list->get_selection()) : -1;
        if (id != -1) {
            g->select_person(id);
            if (MORAK_Front_End_Host* h = morak_front_end_host()) h->create_hotkey_table();
            // The new person's options are applied before the controls are refreshed, since
            // refresh_option_controls shows the values then in force.
            if (g->profile) g->profile->apply_interface_options();
            refresh_option_controls();
        }
        set_person_name_text();
        if (code == 3) open_player_name_dialog(9220, 2, -1);
        return true;
    }
    if (s == music_bar && code == 4) {
        set_music_volume(int(value));
        return stored_options();
    }
    if (s == sound_bar && code >= 0 && code <= 5 && code != 4) {
        if (g->sound_system) {
            g->sound_system->set_master_volume(int(value) * -100, 1);
            // Comes after the volume is set, so the player hears the new level.
            g->play_interface_sound(4, 0, 0);
        }
        return stored_options();
    }
    if (s == scroll_bar && code == 4) {
        g->startup_record->scroll_speed = int(value) + 10;
        return stored_options();
    }
    // What follows are buttons, and they answer only to code 1.
    if (code != 1) return false;
    if (s == person_buttons[0]) {
        set_focus_child(person_list);
        open_player_name_dialog(9231, 1, -1);
        return true;
    }
    if (s == person_buttons[1]) {
        set_focus_child(person_list);
        open_player_name_dialog(9220, 2, -1);
        return true;
    }
    if (s == person_buttons[2]) {
        set_focus_child(person_list);
        if (g->profile && g->profile->get_current_person_index() != -1) {
            // Made here and not through open_player_name_dialog, because this dialog must also be
            // told which person the selected line stands for.
            auto* d = new (std::nothrow) MORAK_Dialog_Player_Name(this, 9232, 0, -1);
            if (d && !d->construction_failed && person_list->get_selection() >= 0)
                d->set_person_index(person_list->get_line_id(person_list->get_selection()));
            if (d && d->construction_failed) delete d;
        }
        return true;
    }
    if (s == person_buttons[3]) {
        // Unlike leave_for, this keeps the menu alive beneath the new screen.
        auto* next = new (std::nothrow) MORAK_Screen_Options();
        if (next && !next->construction_failed)
            panel_system().set_current_screen("Options", 0);
        else
            delete next;
        return true;
    }
    // The other controls keep the current person's settings.
    auto stored = [&] {
        if (g->profile) g->profile->store_interface_options();
        return true;
    };
    // Box 0 is taunts, 1 the one-click garrison, 2 the mouse style and 3 the diplomacy colours,
    // the same order as in refresh_option_controls. Without a host boxes 1 and 3 change nothing,
    // but the click still counts as handled.
    for (int i = 0; i < 4; ++i)
        if (s == check_boxes[i]) {
            const int checked = check_boxes[i]->get_state() ? 1 : 0;
            MORAK_Front_End_Host* h = morak_front_end_host();
            if (i == 0) {
                VOK_Taunt_Player* taunts = g->message_log ? g->message_log->get_taunt_player() : nullptr;
                if (taunts) taunts->set_muted(checked ? 0 : 1);
            } else if (i == 1 && h) {
                h->set_one_click_garrison(checked);
            } else if (i == 2) {
                g->startup_record->mouse_style = static_cast<short>(checked ? 2 : 1);
            } else if (i == 3 && h) {
                h->set_diplomacy_colors(checked);
            }
            return stored();
        }
    for (int i = 0; i < 3; ++i) {
        if (s == screen_sizes[i]) {
            const int widths[3] = {800, 1024, 1280}, heights[3] = {600, 768, 1024};
            // Only a chosen size is stored: a click that leaves no choice pressed keeps the old one.
            if (screen_sizes[i]->get_state()) g->set_screen_size(widths[i], heights[i]);
            return stored();
        }
        if (s == details[i]) {
            // The reverse of the choice in refresh_option_controls: the first button is level 3,
            // the second 2 and the third 0.
            const int levels[3] = {3, 2, 0};
            if (details[i]->get_state()) g->set_graphics_detail(levels[i]);
            return stored();
        }
    }
    return false;
}

// Carries out the command that show_pool_button gave to a button. Several cases delete the menu
// when they succeed, so they return without touching a member.
void MORAK_Screen_Main_Menu::run_command(int c) {
    VOK_Base_Game* g = app();
    host_trace("command", std::to_string(c));
    // Begins the wait itself and tells leave_for not to, so that the wait also covers the call to
    // the host; a failure therefore has to end it here. After leave_for only g is used, which is
    // not part of the menu.
    auto campaign = [&](int set, const char* file) {
        if (!campaign_media_found(file)) {
            ok_dialog_from_id(9536, "OKDialog", 450, 100, 1);
            return;
        }
        stop_menu_music();
        g->set_multiplayer(0);
        g->begin_wait();
        if (MORAK_Front_End_Host* h = morak_front_end_host()) h->set_campaign_set(set);
        if (!leave_for<MORAK_Screen_Campaign_Game>("Campaign Game Screen", false)) g->end_wait();
    };
    switch (c) {
    case 0:
        stop_menu_music();
        g->set_multiplayer(0);
        // Clears what an earlier playback may have left, so that the setup screen starts with an
        // ordinary new game.
        g->set_recorded_game(0);
        if (MORAK_Front_End_Host* h = morak_front_end_host()) h->set_game_type(0);
        leave_for<MORAK_Screen_MP_Setup>("MP Setup Screen", true);
        return;
    case 4:
        campaign(1, "1c1s1_beg.mm");
        return;
    case 19:
        campaign(2, "xc1s1_beg.mm");
        return;
    case 5:
        stop_menu_music();
        g->set_multiplayer(0);
        leave_for<MORAK_Screen_Campaign_Selection>("Campaign Selection Screen", true);
        return;
    case 6:
        stop_menu_music();
        g->set_multiplayer(0);
        leave_for<MORAK_Screen_Load_Game>("Load Saved Game Screen", true);
        return;
    case 11:
        stop_menu_music();
        // The empty name asks for a new scenario. The host opens the editor, so leave_for has no
        // part in this case.
        if (MORAK_Front_End_Host* h = morak_front_end_host()) h->open_scenario_editor("", 0, 0);
        return;
    case 12:
        stop_menu_music();
        leave_for<MORAK_Screen_Scenario_Editor_Open>("Scenario Editor Open", false);
        return;
    case 13:
        stop_menu_music();
        leave_for<MORAK_Screen_Campaign_Editor>("Campaign Editor Screen", true);
        return;
    case 7:
        search_sessions();
        return;
    case 8:
        stop_menu_music();
        if (sessions_ && session_count_ > 0) join_selected_session();
        return;
    case 9:
        // May delete the menu.
        host_game();
        return;
    case 10: {
        stop_menu_music();
        if (!service_list || service_list->get_selection() < 0) return;
        // The multiplayer load screen opens over the menu, which stays beneath it.
        auto* next = new (std::nothrow) MORAK_Screen_Load_MP_Game();
        if (next && !next->construction_failed)
            panel_system().set_current_screen(MORAK_Screen_Load_MP_Game::screen_name, 0);
        else
            delete next;
        return;
    }
    case 16: {
        stop_menu_music();
        // The online-service page opens in the user's browser, and only a web address does.
        char target[256];
        load_string(9542, target, sizeof target);
        MORAK_Front_End_Host* h = morak_front_end_host();
        const std::string zone = h ? h->online_service_target() : std::string();
        // A target set on the machine takes precedence; the language string is the default, also
        // used when there is no host.
        plat_open_url(zone.empty() ? target : zone.c_str());
        g->close_window();
        return;
    }
    default:
        return;
    }
}

// The page on show gets the event first, then the picture buttons, the pool and the close button.
// What nobody claims goes to the base class.
int MORAK_Screen_Main_Menu::action(panel* s, int code, long value, long extra) {
    if (!s) return panel_ez::action(s, code, value, extra);
    // Tied to the page, so that these handlers see events only while their own page is current.
    if (page_ == 7 && options_action(s, code, value)) return 1;
    if (page_ == 2 && network_action(s, code)) return 1;
    if (code == 1) {
        for (MORAK_Menu_Picture_Button* b : picture_buttons)
            if (s == b) {
                // May delete the menu.
                select_page(int(value));
                return 1;
            }
        // run_command may delete the menu together with this array, so the loop must be left at
        // once after the call.
        for (pnl_btn* b : pool)
            if (s == b) {
                run_command(int(value));
                return 1;
            }
        if (s == close_button) {
            stop_menu_music();
            app()->close_window();
            return 1;
        }
    }
    return panel_ez::action(s, code, value, extra);
}

// Each move sets the hover state of all the picture buttons, so the one the mouse has left is
// cleared too. The far edges are outside: a button at x 10 with width 5 covers 10 to 14.
int MORAK_Screen_Main_Menu::handle_mouse_move(int mx, int my, int ctrl, int shift) {
    for (MORAK_Menu_Picture_Button* b : picture_buttons)
        if (b) b->set_hovered(mx >= b->x && my >= b->y && mx < b->x + b->get_width() && my < b->y + b->get_height());
    return VOK_Screen_Panel::handle_mouse_move(mx, my, ctrl, shift);
}

int MORAK_Screen_Main_Menu::key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    // Only the Ctrl combinations below are the menu's own.
    if (!ctrl) return VOK_Screen_Panel::key_down_action(key, lParam, alt, ctrl, shift);
    VOK_Base_Game* g = app();
    switch (key) {
    case 'C':
        stop_menu_music();
        leave_for<MORAK_Screen_Credits>("Credits Screen", false);
        return 1;
    case 'S': {
        // The measurement runs for five seconds; the dialog shows its result.
        char text[64];
        std::snprintf(text, sizeof text, "%f", measure_cpu_speed());
        ok_dialog(text, "OKDialog", 450, 100, 1);
        return 1;
    }
    case 'L':
        // Works in debug mode only, but the key counts as handled either way. The message appears
        // when there is no host as well as when the rebuild fails.
        if (g->get_debug_mode()) {
            stop_menu_music();
            MORAK_Front_End_Host* h = morak_front_end_host();
            if (!h || !h->rebuild_data_file()) ok_dialog_from_id(2007, "OKDialog", 450, 100, 1);
        }
        return 1;
    default:
        return VOK_Screen_Panel::key_down_action(key, lParam, alt, ctrl, shift);
    }
}

int MORAK_Screen_Main_Menu::handle_idle() {
    static bool in_idle = false;
    // A call that arrives while the work below is still running returns at once. The flag is
    // static, so it is shared by all menus and still valid should a menu be deleted during that
    // work.
    if (in_idle) return 0;
    in_idle = true;
    VOK_Base_Game* g = app();
    VOK_Stream_Sound_Manager* streams = g->stream_sound_manager.get();
    // The town music starts when the opening is not loaded or no longer playing. The test is
    // repeated at each idle, so the piece starts again whenever it ends.
    if (streams && g->menu_streams[1] != -1 &&
        (g->menu_streams[0] == -1 || !streams->is_playing(g->menu_streams[0])) &&
        !streams->is_playing(g->menu_streams[1])) {
        if (streams->play(g->menu_streams[1])) host_trace("music", "town");
    }
    network_idle();
    // Ends a wait carried over from another screen, but not while a join is pending, when input
    // has to stay off.
    if (!g->input_enabled && !join_pending_) g->end_wait();
    in_idle = false;
    return panel::handle_idle();
}

// Loads both streams and plays the opening if it has not been tried before; the town music is left
// to handle_idle. A handle of -1 means not loaded, so a second call does not load a stream twice.
void MORAK_Screen_Main_Menu::start_menu_music() {
    VOK_Base_Game* g = app();
    VOK_Stream_Sound_Manager* streams = g->stream_sound_manager.get();
    if (!streams) return;
    if (g->menu_streams[0] == -1) g->menu_streams[0] = streams->load("stream\\open.mp3", 0, 0, 8);
    if (g->menu_streams[1] == -1) g->menu_streams[1] = streams->load("stream\\town.mp3", 0, 0, 8);
    if (opening_played) return;
    opening_played = true;
    if (g->music_player && g->menu_streams[0] != -1) {
        const int v = g->music_player->get_remembered_volume();
        // At -9000 or below, bar position 90 and up, the opening is not played at all, and it will
        // not be tried again later.
        if (v > -9000) {
            streams->set_volume(g->menu_streams[0], v / 10);
            const int playing = streams->play(g->menu_streams[0]);
            streams->set_volume(g->menu_streams[0], v / 10);
            if (playing) host_trace("music", "open");
        }
    }
}

void MORAK_Screen_Main_Menu::stop_menu_music() {
    // The application may be null here: the destructor also runs for a menu whose build failed for
    // lack of one.
    VOK_Base_Game* g = app();
    VOK_Stream_Sound_Manager* streams = g ? g->stream_sound_manager.get() : nullptr;
    for (int i = 0; i < 2; ++i) {
        if (g && g->menu_streams[i] != -1 && streams) {
            if (streams->is_playing(g->menu_streams[i])) streams->stop(g->menu_streams[i]);
            streams->release(g->menu_streams[i]);
        }
        // Resetting the handle makes a second call harmless, as when a command stops the music and
        // the destructor does so again, and lets start_menu_music load the stream anew.
        if (g) g->menu_streams[i] = -1;
    }
}

void MORAK_Screen_Main_Menu::release_sounds() {
    stop_menu_music();
    panel::release_sounds();
}

int MORAK_Screen_Main_Menu::restore_sounds() {
    // Loads the streams that release_sounds gave up. Once the opening has been played it is not
    // repeated, and the next idle goes on with the town music.
    start_menu_music();
    return panel::restore_sounds();
}
