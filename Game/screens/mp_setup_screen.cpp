#include "Game/screens/mp_setup_screen.h"

#include "Engine/game/base_game.h"
#include "Engine/game/game_info.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_txt.h"
#include "Game/screens/status_screens.h"

#include <new>
#include <string>

namespace {
constexpr int setup_description = 50053;
constexpr int setup_title_text = 9226, setup_name_header = 9680, setup_civilization_header = 9681, setup_settings_header = 9682;
constexpr int setup_computer_text = 9683, setup_random_civilization = 10230, setup_start_text = 9710, setup_cancel_text = 4002;

std::string setup_string(int id) {
    char buf[256];
    buf[0] = 0;
    panel::load_string(id, buf, sizeof buf);
    return buf;
}
} // namespace

MORAK_New_Game_Setup MORAK_Screen_MP_Setup::default_setup(const std::string& person, const std::string& computer_name) {
    MORAK_New_Game_Setup s;
    s.map_type = 13;
    s.map_size = 1;
    MORAK_Setup_Seat own;
    own.name = person.empty() ? "Player" : person;
    own.type = 0;
    s.seats.push_back(own);
    for (int i = 0; i < default_computer_players; ++i) {
        MORAK_Setup_Seat c;
        c.name = computer_name.empty() ? "Computer" : computer_name;
        c.type = 4;
        s.seats.push_back(c);
    }
    return s;
}

MORAK_Screen_MP_Setup::MORAK_Screen_MP_Setup() : VOK_Screen_Panel(screen_name) {
    if (!build()) construction_failed = 1;
}

bool MORAK_Screen_MP_Setup::build() {
    if (!vok_game || !setup(vok_game->back_buffer_area, "scr3", setup_description, 1)) return false;
    set_design_size(800, 600);
    std::string person;
    if (VOK_Game_Info* profile = vok_game->profile.get()) {
        std::vector<std::string> people;
        int index = -1;
        profile->get_person_names(&people, &index);
        if (index >= 0 && index < int(people.size())) person = people[size_t(index)];
    }
    setup_ = default_setup(person, setup_string(setup_computer_text));
    pnl_txt* header[3] = {};
    if (!create_text_one_font_from_id(this, &title, setup_title_text, 70, 20, 400, 40, 1, 1, 1, 0) ||
        !create_text_one_font_from_id(this, &header[0], setup_name_header, 35, 56, 160, 30, 0, 0, 1, 0) ||
        !create_text_one_font_from_id(this, &header[1], setup_civilization_header, 235, 54, 160, 30, 0, 0, 1, 0) ||
        !create_text_one_font_from_id(this, &header[2], setup_settings_header, 508, 21, 168, 30, 0, 0, 1, 0))
        return false;
    apply_button_colors(title);
    const std::string random_civilization = setup_string(setup_random_civilization);
    for (size_t i = 0; i < setup_.seats.size() && i < size_t(row_count); ++i) {
        const int y = 84 + 24 * int(i) + (i > 0 ? 50 : 0);
        if (!create_text_one_font(this, &names[i], setup_.seats[i].name.c_str(), 35, y, 190, 22, 11, 0, 1, 0) ||
            !create_text_one_font(this, &civilizations[i], random_civilization.c_str(), 235, y, 160, 22, 11, 0, 1, 0))
            return false;
    }
    for (int i = 0; i < 20; ++i)
        if (!create_text_one_font(this, &summary[i], "", 490, 140 + 20 * i, 300, 20, 11, 0, 1, 0)) return false;
    fill_summary();
    if (!create_button_from_ids(this, &start, setup_start_text, -1, 37, 550, 164, 37, 0, 0, 0) ||
        !create_button_from_ids(this, &cancel, setup_cancel_text, -1, 216, 550, 164, 37, 0, 0, 0))
        return false;
    cancel->hot_key = 27;
    set_focus_child(start);
    return true;
}

void MORAK_Screen_MP_Setup::fill_summary() {
    MORAK_Status_Settings s;
    if (MORAK_Front_End_Host* h = morak_front_end_host()) s = h->status_settings();
    s.map_type = setup_.map_type;
    s.map_size = setup_.map_size;
    s.multiplayer = 0;
    const std::vector<std::string> text = morak_status_summary(s, setup_string);
    int shown = 0;
    for (pnl_txt* l : summary)
        if (l) l->set_active(0);
    for (const std::string& line : text) {
        if (line.empty() || shown >= 20 || !summary[shown]) continue;
        summary[shown]->set_text(line.c_str());
        summary[shown]->set_active(1);
        ++shown;
    }
}

int MORAK_Screen_MP_Setup::handle_idle() {
    // The menu that opened this screen began the wait state; the first idle step ends it.
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
    return VOK_Screen_Panel::handle_idle();
}

int MORAK_Screen_MP_Setup::action(panel* sender, int code, long value, long extra) {
    if (sender && code == 1 && (sender == start || sender == cancel)) {
        MORAK_Front_End_Host* h = morak_front_end_host();
        if (sender == cancel) {
            if (h) h->show_menu_screen(screen_name); // deletes this screen
            return 1;
        }
        // A game that starts deletes this screen; one that cannot start leaves the setup as it was.
        if (h && !h->start_new_game(setup_, screen_name)) h->trace("setup", "start-refused");
        return 1;
    }
    return VOK_Screen_Panel::action(sender, code, value, extra);
}
