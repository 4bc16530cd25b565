/*
 * Runs the game setup screen for a single player, for the host of a network session and for its
 * clients, and starts the game from it. The central state is setup_: fill_controls writes it into
 * the lists and boxes, apply_controls reads them back, and the host publishes the result after a
 * change. Session events are only queued when they arrive and are handled one by one in
 * handle_idle, which also steps the countdown. Scenario games add a file that clients must hold
 * before they may be ready, and restored games replace the rows with the players of a save.
 * Starting a game or leaving may delete the screen, so those paths return at once.
 */
#include "Game/screens/mp_setup_screen.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_lobby.h"
#include "Engine/comm/comm_notes.h"
#include "Engine/comm/comm_services.h"
#include "Engine/game/base_game.h"
#include "Engine/game/game_info.h"
#include "Engine/panels/dropdown_panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/world/scenario.h"
#include "Game/screens/load_save_screens.h"
#include "Game/screens/scenario_screens.h"
#include "Game/screens/setup_rules.h"
#include "Game/screens/status_screens.h"
#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstdio>
#include <new>
#include <set>
#include <string>

namespace {
constexpr int setup_description = 50053;
constexpr int setup_title_text = 9226, network_title_text = 9678, setup_name_header = 9680;
constexpr int setup_civilization_header = 9681, setup_settings_header = 9682, color_header = 9646,
              team_header = 9647;
constexpr int setup_computer_text = 9683, open_text = 9684, setup_random_civilization = 10230;
constexpr int first_civilization_text = 10231, setup_start_text = 9710, setup_cancel_text = 4002,
              ready_text = 9663;
constexpr int not_ready_text = 9665, one_side_text = 9670, session_ended_text = 9674;
constexpr int kick_question_text = 9672, dropped_text = 9673;
// The player type list's line of the person holding a seat.
constexpr int person_line = 2;
// The name does two jobs: action recognises the answer by it, and the dialog is deleted by it when
// the screen goes, leaves or has its answer.
constexpr const char* kick_dialog = "Kick Dialog";
constexpr int count_text = 12106, count_now_text = 12107, count_cancel_text = 12109;
constexpr int failed_start_text = 2401;
constexpr int bad_presets_text = 13570;
// The ready box refused while the game's file (the save or the scenario) has not arrived.
constexpr int needs_file_text = 9717;
constexpr int too_many_sides_text = 9667, file_error_text = 13113;
// launch_setup tests the game type against a literal 3, so that test and scenario_game_type must
// stay equal.
constexpr int scenario_game_type = 3, scenario_type_text = 13540, no_scenario_text = 9666;
// The restored rows' name colours: a saved player present and ready (or a computer), a person not yet
// ready, and a saved person not here.
constexpr COLORREF row_green = 0x00FF00, row_red = 0x0000FF, row_yellow = 0x00FFFF;
// A saved seat's record in the save's header: used, kind (3 a computer player), the name.
constexpr int saved_used = 0, saved_kind = 4;

// The buffer starts as an empty string, so a load that writes nothing yields an empty result.
// Several callers count on that and put in "Computer" when the text is empty.
std::string setup_string(int id) {
    char buf[256];
    buf[0] = 0;
    panel::load_string(id, buf, sizeof buf);
    return buf;
}

// Shows the line of the value (the first line when none has it).
void select_value(VOK_Dropdown_Panel* d, int value) {
    if (!d) return;
    const int index = d->find_line_by_id(value);
    d->set_selection(index >= 0 ? index : 0);
}

// The handler is fetched anew for each use and may be null, in a single-player game for instance,
// so callers test the result.
VOK_Comm_Handler* comm() {
    return vok_game ? vok_game->comm_handler.get() : nullptr;
}

// The settings lists: label, lines (text id, value), and whether a list is for single player only.
struct Line {
    int text;
    int value;
};
// The array of lists is indexed by the setting number, so its order must match setting_labels and
// the values in fill_controls. The empty lists are those whose lines are plain numbers;
// build_settings appends them. The index is not checked and must be below setting_count.
const std::vector<Line>& lines_of(int setting) {
    static const std::vector<Line> game_types = {{9653, 0}};
    static const std::vector<Line> maps = {{10875, 9},  {10876, 10}, {10877, 11}, {10878, 12}, {10879, 13},
                                           {10880, 14}, {10881, 16}, {10882, 17}, {10883, 18}};
    static const std::vector<Line> sizes = {{10611, 0}, {10612, 1}, {10613, 2},
                                            {10614, 3}, {10615, 4}, {10616, 5}};
    static const std::vector<Line> difficulty = {{11220, 4}, {11219, 3}, {11218, 2}, {11217, 1}, {11216, 0}};
    static const std::vector<Line> opponents = {};
    static const std::vector<Line> resources = {{4327, 0}, {9736, 1}, {9737, 2}, {9738, 3}};
    static const std::vector<Line> population = {};
    static const std::vector<Line> reveal = {{9755, 0}, {9756, 1}, {9757, 2}};
    static const std::vector<Line> age = {{4327, 0}, {4201, 2}, {4202, 3}, {4203, 4}, {4204, 5}, {4205, 6}};
    static const std::vector<Line> victory = {{4332, 0}, {4321, 1}, {4329, 7}, {4330, 8}};
    static const std::vector<Line> time_limits = {{9780, 15000}, {9781, 13000}, {9782, 11000}, {9783, 9000},
                                                  {9784, 7000},  {9785, 5000},  {9786, 3000}};
    static const std::vector<Line> score_targets = {};
    static const std::vector<Line>* all[] = {&game_types, &maps,      &sizes,       &difficulty,
                                             &opponents,  &resources, &population,  &reveal,
                                             &age,        &victory,   &time_limits, &score_targets};
    return *all[setting];
}
// A scenario game's victories: the scenario's own (0) first.
const std::vector<Line>& scenario_victories() {
    // The value 0 is taken by the scenario's own victory here, so the line with text 4332, which
    // has the value 0 in the random-map list, carries 9 instead.
    static const std::vector<Line> lines = {{4327, 0}, {4332, 9}, {4321, 1}, {4329, 7}, {4330, 8}};
    return lines;
}
constexpr int setting_labels[MORAK_Screen_MP_Setup::setting_count] = {
    13510, 13511, 13512, 13513, 13541, 13514, 13516, 13522, 13515, 13518, 13519, 13520};
// Victory types of the list: standard, conquest, time limit, score, last one standing (network).
constexpr int victory_time_limit = 7, victory_score = 8, victory_last_standing = 11;
// The place of a setting in the settings column: the opponents' place is left out in a network game,
// and the score target shares the time limit's place.
int setting_place(int s, bool network) {
    // In the order of setting_labels the opponents are 4 and the resources 5. A network game
    // therefore puts the resources at place 4, while a single-player game leaves them at 5. The
    // score target is first turned into the time limit, then moved up like the others.
    const int place = s == MORAK_Screen_MP_Setup::score_target ? MORAK_Screen_MP_Setup::time_limit : s;
    return network && place > MORAK_Screen_MP_Setup::opponents ? place - 1 : place;
}
// The score target is the last setting and has no place of its own, so its index equals the number
// of places used. The switches start right below them.
constexpr int setting_places = MORAK_Screen_MP_Setup::score_target;
// All techs, teams locked, cheats (network games only) and recording the game.
constexpr int switch_labels[4] = {13524, 13523, 13526, 13542};

// The row changes a client sends its host: the pregame sub-code of each.
uint8_t row_change_code(int code) {
    // These characters form the second byte of a client's request, after a '5'. Any code other
    // than civilization or colour is taken as a team change, so callers must pass only the three
    // row codes.
    return code == morak_setup_rules::row_civilization ? '4'
           : code == morak_setup_rules::row_color      ? '5'
                                                       : '6';
}

// The handler's row changes reach the screen through its services while it is current.
class Row_Services : public VOK_Comm_Services {
  public:
    // The callback given by build captures the screen, so this object must not stay installed in
    // the handler once the screen is gone. The screen's destructor takes it out.
    explicit Row_Services(std::function<void(int, int, int)> to) : to(std::move(to)) {}
    void setup_row_change(int code, int player, int value) override { to(code, player, value); }

  private:
    std::function<void(int, int, int)> to;
};
} // namespace

// Seat 0 is the person (type 0) and the computer players (type 4) follow. Other code relies on
// that order: the single-player row 0 is the local player, and the person's name is read back from
// seats[0]. Empty names fall back to fixed English words, so a seat made here has a name.
MORAK_New_Game_Setup MORAK_Screen_MP_Setup::default_setup(const std::string& person,
                                                          const std::string& computer_name) {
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

// Turns the fixed rows of the session into the dense seat list of a game. Only rows in state 2 (a
// person) or 4 (a computer) become seats, so seat and row numbers can differ. With states 2, 0, 4,
// 2 and my = 3, the seats come from rows 0, 2 and 3, and local_seat becomes 2. Machines given the
// same rows, states, seed and positions get the same seats apart from local_seat.
MORAK_New_Game_Setup MORAK_Screen_MP_Setup::launch_setup(const MORAK_New_Game_Setup& rows, const int* states,
                                                         const std::vector<std::string>& row_names, int my,
                                                         uint32_t seed, const std::vector<int>& positions) {
    MORAK_New_Game_Setup s = rows;
    s.seats.clear();
    s.network = true;
    s.seed = seed;
    s.local_seat = 0;
    for (int i = 0; i < row_count; ++i) {
        if (states[i] != 2 && states[i] != 4) continue;
        MORAK_Setup_Seat seat = i < int(rows.seats.size()) ? rows.seats[size_t(i)] : MORAK_Setup_Seat();
        seat.type = states[i] == 4 ? 4 : 0;
        if (i < int(row_names.size())) seat.name = row_names[size_t(i)];
        // A colour outside 1 to 8 becomes the row's number counted from 1, so row 2 without a
        // colour gets 3.
        if (seat.color < 1 || seat.color > 8) seat.color = i + 1;
        if (i == my) s.local_seat = int(s.seats.size());
        // A scenario game: the played seats take the scenario's positions in order.
        if (rows.game_type == 3 && !positions.empty()) {
            // The seat is not yet in the list, so the list's size is its index. With positions 1
            // and 3, the first seat gets position 1 and colour 2, the second position 3 and colour
            // 4. A third would wrap to position 1 again, which check_start prevents by refusing
            // more players than positions.
            seat.position = positions[s.seats.size() % positions.size()];
            seat.color = seat.position + 1;
        }
        s.seats.push_back(seat);
    }
    // Drawn teams are settled here, from the seed every machine shares, visiting the seats in a drawn
    // order: the first players drawn open two teams and the later ones fill the smallest.
    morak_setup_rules::Launch_Random random(seed);
    const std::vector<int> order = morak_setup_rules::seat_order(int(s.seats.size()), random);
    std::vector<int> teams;
    for (const MORAK_Setup_Seat& seat : s.seats)
        teams.push_back(seat.team);
    morak_setup_rules::assign_random_teams(teams, std::vector<bool>(teams.size(), true), order, random);
    for (size_t i = 0; i < teams.size(); ++i)
        s.seats[i].team = teams[i];
    return s;
}

// The result of build goes into construction_failed, which the creator must test before showing
// the screen.
MORAK_Screen_MP_Setup::MORAK_Screen_MP_Setup() : VOK_Screen_Panel(screen_name) {
    if (!build()) construction_failed = 1;
}

MORAK_Screen_MP_Setup::~MORAK_Screen_MP_Setup() {
    // The kick question answers to this screen: it goes with it.
    panel_system().delete_panel(kick_dialog);
    // leave and start_launched_game set network_ to false after clearing the notification hook
    // themselves, so it is not cleared a second time here. The services are taken out only when
    // they are still this screen's own; another object's stay installed.
    if (VOK_Comm_Handler* c = comm()) {
        if (network_) c->notified = nullptr;
        if (row_services_ && c->get_services() == row_services_.get()) c->set_services(nullptr);
    }
}

// The kind of session is settled first because it decides which controls exist and where they
// stand. The controls come next, then the presets, then the values, then the locks. A false return
// at any step leaves the remaining control pointers null.
bool MORAK_Screen_MP_Setup::build() {
    if (!vok_game || !setup(vok_game->back_buffer_area, "scr3", setup_description, 1)) return false;
    set_design_size(800, 600);
    VOK_Comm_Handler* c = comm();
    network_ = c && c->has_open_session();
    hosting_ = network_ && c->is_host();
    restored_ = network_ && c->is_restored_game();
    std::string person;
    if (VOK_Game_Info* profile = vok_game->profile.get()) {
        std::vector<std::string> people;
        int index = -1;
        profile->get_person_names(&people, &index);
        // Without a valid current person the name stays empty, and default_setup then uses
        // "Player".
        if (index >= 0 && index < int(people.size())) person = people[size_t(index)];
    }
    MORAK_Front_End_Host* h = morak_front_end_host();
    setup_ = default_setup(person, setup_string(setup_computer_text));
    if (network_) {
        if (h && h->game_setup()) setup_ = *h->game_setup();
        // In a network game the seats are indexed by row, and row i is the session's player i + 1.
        // The list is kept at row_count entries, including rows nobody holds, so that index stays
        // valid.
        setup_.seats.resize(size_t(row_count));
        for (int i = 0; i < row_count; ++i)
            if (setup_.seats[size_t(i)].color < 1) setup_.seats[size_t(i)].color = i + 1;
        // The hook only queues the event. Handling it may delete this screen, which must not
        // happen while the handler is still inside the call, so handle_idle does the work later.
        c->notified = [this](int code, int param) { notes_.emplace_back(code, param); };
        // The host's files arrive during the setup: a scenario into the folder chosen when it is
        // asked for, a restored game's save into the multiplayer folder.
        c->set_transfers_accepted(1);
        if (VOK_File_Transfer* t = c->get_file_transfer())
            if (const std::string saves = morak_saved_game_folder(); !saves.empty())
                t->set_folder(2, saves + "multi/");
        // Only the host applies row changes asked for by others. Services that are already
        // installed are left in place, and row_services_ then stays null, which the destructor
        // tests.
        if (hosting_ && !c->get_services()) {
            row_services_ = std::make_unique<Row_Services>(
                [this](int code, int player, int value) { row_change(code, player, value); });
            c->set_services(row_services_.get());
        }
    }
    pnl_txt* header[6] = {};
    if (!create_text_one_font_from_id(this, &title, network_ ? network_title_text : setup_title_text, 70, 20,
                                      400, 40, 1, 1, 1, 0) ||
        !create_text_one_font_from_id(this, &header[0], setup_name_header, 35, 56, 140, 30, 0, 0, 1, 0) ||
        !create_text_one_font_from_id(this, &header[1], setup_civilization_header, 180, 56, 120, 30, 0, 0, 1,
                                      0) ||
        !create_text_one_font_from_id(this, &header[2], color_header, 305, 56, 60, 30, 0, 0, 1, 0) ||
        !create_text_one_font_from_id(this, &header[3], team_header, 370, 56, 60, 30, 0, 0, 1, 0) ||
        !create_text_one_font_from_id(this, &header[4], setup_settings_header, 508, 21, 168, 30, 0, 0, 1, 0))
        return false;
    apply_button_colors(title);
    if (!build_rows() || !build_settings()) return false;
    if (!create_text_one_font(this, &status, "", 35, 470, 450, 24, 11, 0, 1, 0)) return false;
    if (network_) {
        pnl_txt* ready_label = nullptr;
        if (!create_check_box(this, &ready, 70, 498, 37, 37, -1, 0) ||
            !create_text_one_font_from_id(this, &ready_label, ready_text, 110, 500, 150, 37, 0, 0, 1, 0))
            return false;
    }
    // A client gets no start button, so start stays null there and later uses test it.
    if ((!network_ || hosting_) &&
        !create_button_from_ids(this, &start, setup_start_text, -1, 37, 550, 164, 37, 0, 0, 0))
        return false;
    if (!create_button_from_ids(this, &cancel, setup_cancel_text, -1, 216, 550, 164, 37, 0, 0, 0))
        return false;
    cancel->hot_key = 27;
    set_focus_child(start ? start : cancel);
    // The civilization lists are cut down before the values are filled in, because select_value
    // falls back to the first line when its value is missing. lock_settings comes last since it
    // applies the remaining presets and disables their controls, which needs filled lists.
    load_launch_presets();
    apply_civilization_presets();
    fill_controls();
    lock_settings(0);
    if (hosting_ && !restored_ && scenario_game()) {
        // The last setup's scenario: read again and offered.
        load_scenario();
        show_game_type();
        refresh_rows();
    }
    // The host's first publication: the setup is copied to the front end's record and the options
    // are sent. setting_changed repeats this pair after later changes.
    if (hosting_) {
        if (h && h->game_setup()) *h->game_setup() = setup_;
        vok_game->send_options();
    }
    if (restored_) {
        // The save's settings are the game's: the new game's lists do not apply.
        for (int k = 0; k < setting_count; ++k) {
            if (settings[k]) settings[k]->set_active(0);
            if (setting_labels_[k]) setting_labels_[k]->set_active(0);
        }
        for (int k = 0; k < 4; ++k) {
            if (switches[k]) switches[k]->set_active(0);
            if (switch_labels_[k]) switch_labels_[k]->set_active(0);
        }
        // This runs after the controls exist because it ends in refresh_rows, which writes to the
        // row panels.
        load_saved_header(c->saved_game_name);
    }
    return true;
}

// Reads the save's header from the multiplayer folder and accepts it only when the saver's seat in
// it is valid. It returns 1 when accepted; otherwise the header is reset, the rows are shown
// without saved players and 0 is returned. The old header is dropped first, so a failed read
// cannot leave the players of an earlier save on the screen.
int MORAK_Screen_MP_Setup::load_saved_header(const std::string& file_name) {
    VOK_MP_Save_List::reset_header(saved_header_);
    header_loaded_ = false;
    VOK_Comm_Handler* c = comm();
    const std::string folder = morak_saved_game_folder();
    int read = 0;
    if (c && !folder.empty()) {
        VOK_MP_Save_List saves(folder + "multi/");
        saves.scan();
        read = saves.read_header(saved_header_, file_name.c_str());
    }
    const int slot = saver_seat(saved_header_);
    // A header that was read but names no valid seat counts as unread.
    if (slot < 0) read = 0;
    if (MORAK_Front_End_Host* h = morak_front_end_host())
        h->trace("restored", "header " + file_name + (read ? " slot " + std::to_string(slot) : " unread"));
    if (!read) {
        VOK_MP_Save_List::reset_header(saved_header_);
        refresh_rows();
        return 0;
    }
    // The handler seats this machine by its saved seat and maps the saved players through the header.
    c->set_saved_pos(c->get_my_player_number(), slot);
    c->get_header_info() = saved_header_;
    // The flag must be set before refresh_rows: saved_slot_of_row answers -1 for every row while
    // it is false.
    header_loaded_ = true;
    refresh_rows();
    return 1;
}

int MORAK_Screen_MP_Setup::saver_seat(const VOK_MP_Save_Header& header) {
    using H = VOK_MP_Save_Header;
    // The saver's own seat must be one of the eight and hold a saved player.
    const int slot = header.get(H::at_slot);
    // The slot number comes from a file, so its range is tested before it takes part in an offset.
    // The order of these conditions matters, because || stops at the first that holds.
    if (header.get(H::at_version) != H::header_version || slot < 1 || slot > row_count ||
        header.get(H::at_slots + H::slot_record * slot + saved_used) == 0)
        return -1;
    return slot;
}

// Gives the saved seat shown on a row, or -1 for an open one. The handler maps the player (row +
// 1) to a slot, and the answer is checked again for its range and for a used record before it
// becomes an offset.
int MORAK_Screen_MP_Setup::saved_slot_of_row(int row) const {
    using H = VOK_MP_Save_Header;
    VOK_Comm_Handler* c = comm();
    if (!header_loaded_ || !c || row < 0 || row >= row_count) return -1;
    const int slot = c->map_saved_player_slot(saved_header_, row + 1);
    if (slot < 1 || slot > row_count ||
        saved_header_.get(H::at_slots + H::slot_record * slot + saved_used) == 0)
        return -1;
    return slot;
}

// Shows a restored game's seats instead of the editable rows. The tests run in order: no saved
// seat, a person present, a computer player, and what remains is a saved person still away. The
// trace gives the slot and a letter per row: o open, r ready, p present but not ready, f lacking
// the save, c computer, a away. For example, "1r 2a 0o" means slot 1 ready, slot 2 away and an
// open row.
void MORAK_Screen_MP_Setup::fill_saved_rows() {
    using H = VOK_MP_Save_Header;
    VOK_Comm_Handler* c = comm();
    std::string traced;
    for (int i = 0; i < row_count; ++i) {
        const int slot = saved_slot_of_row(i);
        const int state = c ? c->get_player_state(i + 1) : 0;
        // Without a slot the offset points at record 0, but nothing is read there: the kind and
        // the name are taken only when slot is above 0.
        const int at = H::at_slots + H::slot_record * (slot < 0 ? 0 : slot);
        const bool computer = slot > 0 && saved_header_.get(at + saved_kind) == 3;
        std::string name = slot > 0 ? saved_header_.text(at + H::slot_name, H::slot_name_width) : "";
        // Only what can be shown plainly: control characters of a foreign file become '?'.
        for (char& ch : name)
            if (static_cast<unsigned char>(ch) < 32) ch = '?';
        COLORREF color = row_green;
        char kind = 'o';
        // A computer player's seat is saved without a name.
        if (computer && name.empty()) name = setup_string(setup_computer_text);
        if (slot < 0) {
            name = setup_string(open_text);
        } else if (state == 2) {
            const bool is_ready = c && c->get_player_readiness(i + 1) != 0;
            color = is_ready ? row_green : row_red;
            kind = is_ready ? 'r' : 'p';
            // A player who said it lacks the save (the host knows it from its join).
            if (hosting_ && c && c->lacks_file(i + 1)) kind = 'f';
        } else if (computer) {
            kind = 'c';
        } else {
            // A saved person who has not come back (yet).
            color = row_yellow;
            kind = 'a';
        }
        names[i]->set_text(name.c_str());
        names[i]->set_text_color(color, 0);
        names[i]->set_active(header_loaded_ ? 1 : 0);
        types[i]->set_active(0);
        for (VOK_Dropdown_Panel* d : {civilizations[i], colors[i], teams[i]})
            d->set_active(0);
        char row[16];
        std::snprintf(row, sizeof row, "%s%d%c", i ? " " : "", slot < 0 ? 0 : slot, kind);
        traced += row;
    }
    // Rows are refreshed often, so the trace is written only when the line differs from the last
    // one.
    if (traced != traced_rows_) {
        traced_rows_ = traced;
        if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace("restored", "rows " + traced);
    }
}

// Creates the five controls of each row and fills the lists. The name text and the type list share
// one rectangle; refresh_rows shows at most one of them. A failure returns at once with the later
// rows still null.
bool MORAK_Screen_MP_Setup::build_rows() {
    const std::string random_civilization = setup_string(setup_random_civilization);
    for (int i = 0; i < row_count; ++i) {
        // Rows are 24 apart. In a single-player game the rows after the first stand 50 lower,
        // which sets the person apart from the opponents: row 1 is at 84 + 24 + 50 = 158 there and
        // at 108 in a network game.
        const int y = 84 + 24 * i + (!network_ && i > 0 ? 50 : 0);
        if (!create_text_one_font(this, &names[i], "", 35, y, 140, 22, 11, 0, 1, 0) ||
            !create_drop_down(this, &types[i], 140, 60, 35, y, 140, 22, 11) ||
            !create_drop_down(this, &civilizations[i], 120, 240, 180, y, 120, 22, 11) ||
            !create_drop_down(this, &colors[i], 60, 200, 305, y, 60, 22, 11) ||
            !create_drop_down(this, &teams[i], 60, 160, 370, y, 60, 22, 11))
            return false;
        // The factory's lists begin with a blank line: the lists hold only their own lines.
        for (VOK_Dropdown_Panel* d : {types[i], civilizations[i], colors[i], teams[i]})
            d->clear();
        // The line values 0 and 4 are also the session's player states for an open row and a
        // computer player, so a selection can go straight to set_player_state.
        types[i]->append_line_from_id(open_text, 0);
        types[i]->append_line_from_id(setup_computer_text, 4);
        civilizations[i]->append_line(random_civilization.c_str(), morak_setup_rules::random_civilization);
        for (int k = 1; k <= civilization_count; ++k)
            civilizations[i]->append_line_from_id(first_civilization_text + k - 1, k);
        for (int k = 1; k <= 8; ++k)
            colors[i]->append_line(std::to_string(k).c_str(), k);
        // A team's value is one more than the number shown: "-" is 1, the teams 1 to 4 are 2 to 5,
        // and "?" is 6. Code that stores or compares teams works with these values, not with the
        // visible numbers.
        teams[i]->append_line("-", 1);
        for (int k = 1; k <= 4; ++k)
            teams[i]->append_line(std::to_string(k).c_str(), k + 1);
        teams[i]->append_line("?", 6);
    }
    return true;
}

// Lays out the settings column, then the switches below it, then the scenario heading. Settings
// that a kind of game does not use are never created, so their pointers stay null and the users of
// settings and switches test for that.
bool MORAK_Screen_MP_Setup::build_settings() {
    for (int s = 0; s < setting_count; ++s) {
        if (s == opponents && network_) continue;
        // Places are 29 apart from 55 down. Time limit and score target get the same y, and
        // show_victory_value shows at most one of them.
        const int y = 55 + 29 * setting_place(s, network_);
        pnl_txt* label = nullptr;
        if (!create_text_one_font_from_id(this, &label, setting_labels[s], 490, y, 120, 24, 11, 2, 1, 0) ||
            !create_drop_down(this, &settings[s], 168, s == map ? 280 : 160, 613, y, 168, 24, 11))
            return false;
        settings[s]->clear();
        for (const Line& l : lines_of(s))
            settings[s]->append_line_from_id(l.text, l.value);
        // The value is the number of seats, not of opponents: the line "3" has the value 4, the
        // person and three computer players. fill_controls can therefore select it by the size of
        // the seat list.
        if (s == opponents)
            for (int k = 1; k <= 7; ++k)
                settings[s]->append_line(std::to_string(k).c_str(), k + 1);
        if (s == population)
            for (int k = 25; k <= 250; k += 25)
                settings[s]->append_line(std::to_string(k).c_str(), k);
        if (s == victory && network_) settings[s]->append_line_from_id(4333, victory_last_standing);
        if (s == game_type) settings[s]->append_line_from_id(scenario_type_text, scenario_game_type);
        if (s == score_target)
            for (int k = 14000; k >= 4000; k -= 1000)
                settings[s]->append_line(std::to_string(k).c_str(), k);
        setting_labels_[s] = label;
    }
    for (int k = 0; k < 4; ++k) {
        // The cheats switch exists only in a network game; its pointer stays null otherwise and
        // apply_controls then stores 0.
        if (k == 2 && !network_) continue;
        // A network game has one place less above the switches but one switch more. Its four stand
        // at 345, 374, 403 and 432. In a single-player game switch 3 takes the place of the
        // left-out switch 2, giving 374, 403 and 432, so both columns end at the same height.
        const int y =
            55 + 29 * (network_ ? setting_places - 1 : setting_places) + 29 * (k == 3 && !network_ ? 2 : k);
        pnl_txt* label = nullptr;
        if (!create_text_one_font_from_id(this, &label, switch_labels[k], 490, y + 2, 120, 24, 11, 2, 1, 0) ||
            !create_check_box(this, &switches[k], 613, y, 24, 28, -1, 0))
            return false;
        switch_labels_[k] = label;
    }
    // The scenario's name stands where the map settings stand, shown in a scenario game only.
    if (!create_text_one_font(this, &scenario_heading, "", 510, 84, 271, 48, 11, 0, 1, 1)) return false;
    scenario_heading->set_active(0);
    return true;
}

// Player numbers start at 1 and rows at 0. A player without a seat could give a row below 0, so a
// caller that indexes with the result must test its range, as apply_row_presets does. Outside a
// session the person is always on row 0.
int MORAK_Screen_MP_Setup::my_row() const {
    VOK_Comm_Handler* c = comm();
    return network_ && c ? c->get_my_player_number() - 1 : 0;
}

// Writes setup_ into the controls. filling_ is set meanwhile, so a selection made here is not
// taken by action for the player's own choice. It must also run after code has changed a seat
// directly, because apply_controls would otherwise read the old control values back over it.
void MORAK_Screen_MP_Setup::fill_controls() {
    filling_ = true;
    // The order is that of the setting numbers. setup_ has one victory_value for both lists, so
    // only the list that fits the victory type takes it and the other shows its default. With a
    // score victory of 9000, the time limit list shows default_time_limit.
    const int values[setting_count] = {
        setup_.game_type,
        setup_.map_type,
        setup_.map_size,
        setup_.difficulty,
        int(setup_.seats.size()),
        setup_.starting_resources,
        setup_.population_cap,
        setup_.reveal_map,
        setup_.starting_age,
        setup_.victory_type,
        setup_.victory_type == victory_time_limit ? setup_.victory_value : default_time_limit,
        setup_.victory_type == victory_score ? setup_.victory_value : default_score_target};
    for (int s = 0; s < setting_count; ++s)
        select_value(settings[s], values[s]);
    const int flags[4] = {setup_.all_techs, setup_.teams_locked, setup_.cheats, setup_.record_game};
    for (int k = 0; k < 4; ++k)
        if (switches[k]) switches[k]->set_state(flags[k] ? 1 : 0);
    for (int i = 0; i < row_count; ++i) {
        // A row beyond the seat list shows a default seat with the row's own colour number, so its
        // lists still hold a sensible choice.
        const MORAK_Setup_Seat seat =
            i < int(setup_.seats.size()) ? setup_.seats[size_t(i)] : MORAK_Setup_Seat();
        select_value(civilizations[i], seat.civilization);
        select_value(colors[i], seat.color >= 1 ? seat.color : i + 1);
        select_value(teams[i], seat.team);
    }
    filling_ = false;
    // This reads the victory list's selection, so it must follow the loop that fills the lists.
    show_victory_value();
}

// Shows the value list that belongs to the victory type and hides the other; for other victories
// both are hidden. The type comes from the list when there is one, because setting_changed calls
// this before setup_ has taken the new selection.
void MORAK_Screen_MP_Setup::show_victory_value() {
    const int type = settings[victory] ? settings[victory]->get_selected_id() : setup_.victory_type;
    for (const int s : {int(time_limit), int(score_target)}) {
        const int on = type == (s == time_limit ? victory_time_limit : victory_score) ? 1 : 0;
        if (settings[s]) settings[s]->set_active(on);
        if (setting_labels_[s]) setting_labels_[s]->set_active(on);
    }
    set_redraw(1);
}

// The reverse of fill_controls: reads the lists and boxes into setup_ and adjusts the number of
// seats in a single-player random-map game. It overwrites the civilization, colour and team of the
// seats, so a value not yet shown in the controls is lost.
void MORAK_Screen_MP_Setup::apply_controls() {
    // A setting without a list keeps the fallback given here, so reading the controls works for
    // any kind of game.
    auto id = [&](int s, int fallback) { return settings[s] ? settings[s]->get_selected_id() : fallback; };
    setup_.game_type = id(game_type, 0);
    setup_.map_type = id(map, setup_.map_type);
    setup_.map_size = id(map_size, setup_.map_size);
    setup_.difficulty = id(difficulty, setup_.difficulty);
    setup_.starting_resources = id(resources, 0);
    setup_.population_cap = id(population, 75);
    setup_.reveal_map = id(reveal, 0);
    setup_.starting_age = id(age, 0);
    setup_.victory_type = id(victory, 1);
    // A time limit or score victory takes its list's value; any other victory the value 1.
    setup_.victory_value = setup_.victory_type == victory_time_limit ? id(time_limit, default_time_limit)
                           : setup_.victory_type == victory_score    ? id(score_target, default_score_target)
                                                                     : 1;
    setup_.all_techs = switches[0] && switches[0]->get_state() ? 1 : 0;
    setup_.teams_locked = switches[1] && switches[1]->get_state() ? 1 : 0;
    setup_.cheats = switches[2] && switches[2]->get_state() ? 1 : 0;
    setup_.record_game = switches[3] && switches[3]->get_state() ? 1 : 0;
    // Only the team is read in a scenario game. Reading the other two lists would put their
    // selections over the values assigned from the scenario.
    if (scenario_game()) {
        // The scenario's players are the rows; their civilizations and colours are its own.
        for (int i = 0; i < int(setup_.seats.size()) && i < row_count; ++i)
            setup_.seats[size_t(i)].team = teams[i]->get_selected_id();
        return;
    }
    if (!network_) {
        // The person, then the opponents the list asks for.
        const int count = std::max(2, std::min(8, id(opponents, 3)));
        const std::string computer = setup_string(setup_computer_text);
        while (int(setup_.seats.size()) < count) {
            MORAK_Setup_Seat c;
            c.name = computer.empty() ? "Computer" : computer;
            c.type = 4;
            setup_.seats.push_back(c);
        }
        setup_.seats.resize(size_t(count));
    }
    for (int i = 0; i < int(setup_.seats.size()) && i < row_count; ++i) {
        MORAK_Setup_Seat& seat = setup_.seats[size_t(i)];
        seat.civilization = civilizations[i]->get_selected_id();
        seat.color = colors[i]->get_selected_id();
        seat.team = teams[i]->get_selected_id();
    }
}

// Brings the rows in line with the session, or with the seat list in a single-player game: who
// sits there, which controls show and which may be used. It does not write setup_ itself and can
// be called again at any time, which the notifications make use of.
void MORAK_Screen_MP_Setup::refresh_rows() {
    if (restored_) {
        fill_saved_rows();
        set_redraw(1);
        return;
    }
    VOK_Comm_Handler* c = comm();
    // The player's own readiness locks the row as the countdown does, so nobody changes a choice
    // after agreeing to start.
    const bool locked = countdown_running_ || (ready && ready->get_state());
    for (int i = 0; i < row_count; ++i) {
        int state = 0;
        std::string name;
        if (network_ && c) {
            state = c->get_player_state(i + 1);
            if (state == 2) name = c->session_player_name(i + 1);
        } else if (i < int(setup_.seats.size())) {
            state = setup_.seats[size_t(i)].type == 4 ? 4 : 2;
            name = setup_.seats[size_t(i)].name;
        }
        const bool shown = network_ || i < int(setup_.seats.size());
        const bool person = state == 2;
        // The host sees another person's row as a list topped by the person's name: choosing another
        // line asks whether to kick the person.
        const bool kickable = network_ && hosting_ && person && i != my_row();
        // The person's line from the last refresh is removed before a new one goes in. Otherwise
        // old names would pile up at the top, or stay after the person has left.
        if (types[i]->get_line_count() > 0 && types[i]->get_line_id(0) == person_line)
            types[i]->delete_line(0);
        // The host sees who still lacks the game's file: its progress once the file moves.
        std::string shown_name = name;
        if (network_ && hosting_ && person && c && c->lacks_file(i + 1)) {
            // A progress outside 0 to 100 means there is nothing to show as a percentage, and
            // "(?)" stands after the name instead.
            const int progress = c->get_file_progress(i + 1);
            shown_name += progress >= 0 && progress <= 100 ? " (" + std::to_string(progress) + "%)" : " (?)";
        }
        if (kickable) types[i]->insert_line(0, shown_name.c_str(), person_line);
        names[i]->set_text(name.c_str());
        // The two conditions exclude each other because both controls fill the same rectangle: a
        // plain name for a person who cannot be kicked from here, the list for the other rows.
        names[i]->set_active(shown && person && !kickable ? 1 : 0);
        types[i]->set_active(shown && (!person || kickable) ? 1 : 0);
        select_value(types[i], state == 4 ? 4 : kickable ? person_line : 0);
        // Who may change the row: single player every row; the host its own row and the rows no
        // person holds; a client its own row.
        const bool own = network_ ? i == my_row() : true;
        const bool editable = !network_ || (hosting_ ? own || !person : own);
        const bool held = state == 2 || state == 4;
        // Only the host can change who sits on a row. In a single-player game the list is
        // disabled, since the number of opponents comes from the settings.
        types[i]->set_disabled(network_ && hosting_ && (!person || kickable) && !locked ? 0 : 1);
        for (VOK_Dropdown_Panel* d : {civilizations[i], colors[i], teams[i]}) {
            d->set_active(shown && held ? 1 : 0);
            // A scenario fixes the civilization and the colour, which leaves the team as the one
            // list still open.
            const bool fixed = scenario_game() && d != teams[i];
            // Readiness locks only the player's own row, so a host who is ready can still change a
            // computer player's civilization. The countdown locks every row.
            d->set_disabled(editable && !fixed && !(locked && own) && !countdown_running_ ? 0 : 1);
        }
    }
    // The loop above enables lists again, so the presets of the own row must be applied after it
    // or they would become editable.
    apply_row_presets();
    set_redraw(1);
}

// Disables or enables the settings, then refreshes the rows. A client's settings stay disabled
// whatever lock says. The presets come last, because a call with 0 has just enabled the controls
// they must keep disabled.
void MORAK_Screen_MP_Setup::lock_settings(int lock) {
    // A restored game plays the save's settings: nobody changes them.
    const int disabled = lock || (network_ && !hosting_) || restored_ ? 1 : 0;
    for (VOK_Dropdown_Panel* d : settings)
        if (d) d->set_disabled(disabled);
    for (pnl_btn* b : switches)
        if (b) b->set_disabled(disabled);
    refresh_rows();
    if (!restored_) apply_launch_presets();
}

// Starts the host's countdown; the checks before it are the callers' work. last_count_ is set to
// 0, which no running count equals, so the first step sends its number.
int MORAK_Screen_MP_Setup::begin_countdown() {
    if (start) start->set_disabled(1);
    lock_settings(1);
    countdown_running_ = true;
    countdown_start_ = timeGetTime();
    last_count_ = 0;
    return 1;
}

// Takes the presets from the lobby when a network game has them there, and otherwise from the
// user's preset file. It runs once in build, before the presets are applied. A missing file is the
// normal case and passes without a message.
void MORAK_Screen_MP_Setup::load_launch_presets() {
    uint8_t block[MORAK_Launch_Presets::block_size] = {};
    std::string why;
    VOK_Comm_Handler* c = comm();
    if (network_ && c && c->get_lobby() && c->get_lobby()->get_presets(block)) {
        if (!morak_read_launch_presets(block, int(sizeof block), civilization_count, presets_, &why))
            show_status_text(morak_string_with_text(bad_presets_text, why));
        return;
    }
    const std::string path = plat_user_path(MORAK_Launch_Presets::file_name);
    uint64_t size = 0;
    // The problem is recognised by its text, so this comparison depends on the exact words of
    // plat_regular_file_problem. Any other problem goes on and is reported below.
    if (path.empty() || plat_regular_file_problem(path.c_str(), &size) == "no such file") return;
    std::string bytes;
    // Any problem leaves every setting free and says why: a file that cannot be read, or is not a block.
    if (const std::string problem = plat_regular_file_problem(path.c_str(), &size); !problem.empty())
        why = problem;
    else if (!plat_read_whole_file(path.c_str(), &bytes, MORAK_Launch_Presets::block_size + 1))
        why = "a preset block is " + std::to_string(MORAK_Launch_Presets::block_size) + " bytes, not " +
              std::to_string(size);
    else if (morak_read_launch_presets(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()),
                                       civilization_count, presets_, &why))
        return;
    // Each failing branch arrives here with its reason in why. The presets are reset so that
    // values from a partly read block do not take effect.
    presets_ = MORAK_Launch_Presets();
    show_status_text(morak_string_with_text(bad_presets_text, why));
}

// Forces the preset values into the controls, disables those controls and stores the result in
// setup_. applying_presets_ turns a nested call into nothing, and filling_ keeps the forced
// selections from being taken for the player's. Without presets it returns at once.
void MORAK_Screen_MP_Setup::apply_launch_presets() {
    const MORAK_Launch_Presets& p = presets_;
    if (applying_presets_ || !p.any_set()) return;
    applying_presets_ = true;
    filling_ = true;
    // A drop-down takes the preset's line and is disabled; a check box its state, disabled.
    auto force = [](VOK_Dropdown_Panel* d, const MORAK_Launch_Presets::Value& v) {
        if (!d || !v.set) return;
        select_value(d, v.value);
        d->set_disabled(1);
    };
    auto force_box = [](pnl_btn* b, const MORAK_Launch_Presets::Value& v) {
        if (!b || !v.set) return;
        b->set_state(v.value ? 1 : 0);
        b->set_disabled(1);
    };
    force(settings[game_type], p.game_type);
    if (p.maps_set && settings[map]) {
        // The map list holds the allowed maps only; one allowed map leaves no choice.
        VOK_Dropdown_Panel* d = settings[map];
        // The selection is kept over the rebuild of the list; if that map is no longer allowed,
        // select_value falls to the first line left.
        const int previous = d->get_selected_id();
        d->clear();
        for (int k = 0; k < MORAK_Launch_Presets::map_indexes; ++k) {
            int text = 0, type = 0;
            // Several map indexes may give the same type, so a type already listed is not added
            // again; an index without a text is skipped.
            morak_preset_map_line(k, &text, &type);
            if (p.map_allowed[k] && text && d->find_line_by_id(type) < 0) d->append_line_from_id(text, type);
        }
        // With no allowed map that can be listed, map index 0 goes in, so the list is never left
        // empty.
        if (d->get_line_count() == 0) {
            int text = 0, type = 0;
            morak_preset_map_line(0, &text, &type);
            d->append_line_from_id(text, type);
        }
        select_value(d, previous);
        if (d->get_line_count() == 1) d->set_disabled(1);
    }
    force(settings[map_size], p.map_size);
    force(settings[difficulty], p.difficulty);
    force(settings[resources], p.resources);
    force(settings[population], p.population);
    force(settings[age], p.age);
    force(settings[victory], p.victory);
    force(settings[reveal], p.reveal);
    if (p.victory_value.set && p.victory.value == victory_time_limit)
        force(settings[time_limit], p.victory_value);
    if (p.victory_value.set && p.victory.value == victory_score)
        force(settings[score_target], p.victory_value);
    force_box(switches[0], p.all_techs);
    force_box(switches[1], p.teams_locked);
    force_box(switches[2], p.cheats);
    force_box(switches[3], p.record_game);
    // The preset values 0, 1 and 2 become the speeds 1.0, 1.5 and 2.0; a value above 2 also gives
    // 2.0.
    if (p.speed.set) setup_.game_speed = p.speed.value == 0 ? 1.0f : p.speed.value == 1 ? 1.5f : 2.0f;
    if (p.speed_locked.set) setup_.speed_locked = p.speed_locked.value ? 1 : 0;
    // The team placement byte is the inverse of its check box: a set preset is the box's state.
    if (p.team_placement.set) setup_.team_placement = p.team_placement.value ? 0 : 1;
    if (p.no_team_bonus) setup_.no_team_bonus = 1;
    filling_ = false;
    show_victory_value();
    // A preset scenario game plays the preset's scenario: the choice screen is not needed.
    if (!network_ && p.game_type.set && p.game_type.value == scenario_game_type &&
        (!scenario_game() || setup_.scenario_name != p.scenario_name)) {
        // The victory of the random-map game is remembered before the scenario's takes its place,
        // so show_game_type can select it again on the way back. When a scenario is already chosen
        // the remembered value must stay.
        if (!scenario_game()) random_victory_ = setup_.victory_type;
        setup_.game_type = scenario_game_type;
        setup_.scenario_name = p.scenario_name;
        vok_game->set_game_name(p.scenario_name.c_str());
        load_scenario();
        show_game_type();
        refresh_rows();
    }
    // The forced values are the setup's: the host sends them on.
    if (!network_ || hosting_) apply_controls();
    // The host publishes at once, without setting_changed, so applying the presets does not cancel
    // a countdown: begin_countdown itself comes through here by way of lock_settings.
    if (network_ && hosting_) {
        MORAK_Front_End_Host* h = morak_front_end_host();
        if (h && h->game_setup()) *h->game_setup() = setup_;
        vok_game->send_options();
    }
    applying_presets_ = false;
}

// Rebuilds the civilization lists with the allowed lines only. The drawn civilization is added
// last when it is allowed, or when nothing else is left, so a list is never empty. Both limits in
// the loop are needed: one bounds the texts, the other the array of flags.
void MORAK_Screen_MP_Setup::apply_civilization_presets() {
    const MORAK_Launch_Presets& p = presets_;
    if (p.civilizations_set) {
        for (int i = 0; i < row_count; ++i) {
            VOK_Dropdown_Panel* d = civilizations[i];
            const int previous = d->get_selected_id();
            d->clear();
            for (int k = 1; k <= civilization_count && k <= MORAK_Launch_Presets::max_civilizations; ++k)
                if (p.civilization_allowed[k]) d->append_line_from_id(first_civilization_text + k - 1, k);
            if (p.random_allowed || d->get_line_count() == 0)
                d->append_line(setup_string(setup_random_civilization).c_str(),
                               morak_setup_rules::random_civilization);
            select_value(d, previous);
        }
    }
}

// Forces the local player's own row and leaves the others alone. refresh_rows calls it after it
// has enabled the lists. A preset civilization that is not in the list is ignored, because
// select_value would otherwise pick the first line and lock the player to it.
void MORAK_Screen_MP_Setup::apply_row_presets() {
    const MORAK_Launch_Presets& p = presets_;
    const int row = my_row();
    if (row < 0 || row >= row_count) return;
    if (p.local_civilization.set && civilizations[row]->find_line_by_id(p.local_civilization.value) >= 0) {
        select_value(civilizations[row], p.local_civilization.value);
        civilizations[row]->set_disabled(1);
    }
    if (p.local_color.set) {
        select_value(colors[row], p.local_color.value);
        colors[row]->set_disabled(1);
    }
    if (p.local_team.set) {
        select_value(teams[row], p.local_team.value);
        teams[row]->set_disabled(1);
    }
}

// The text goes to the trace as well as to the screen, so each message leaves a record even when
// the status panel does not exist.
void MORAK_Screen_MP_Setup::show_status_text(const std::string& text) {
    if (status) status->set_text(text.c_str());
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace("setup", text);
}

// The common path after a change: show the fitting value list, read the controls into setup_ and,
// for the host, send the options. A change made directly in setup_ needs fill_controls before this
// call. Clients and single players stop after the read.
void MORAK_Screen_MP_Setup::setting_changed() {
    show_victory_value();
    apply_controls();
    if (!network_ || !hosting_) return;
    // A countdown does not go on over changed settings; the players have to be counted down again.
    if (countdown_running_) cancel_countdown();
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (h && h->game_setup()) *h->game_setup() = setup_;
    vok_game->send_options();
}

void MORAK_Screen_MP_Setup::row_change(int code, int player, int value) {
    // What another machine asks for its row is checked before it indexes anything.
    if (!hosting_ || !morak_setup_rules::row_change_valid(code, player, value, civilization_count)) return;
    VOK_Comm_Handler* c = comm();
    // The row must belong to a person present in the session and have a seat in the list. Player
    // numbers start at 1, so player 3 uses seat 2.
    if (!c || c->get_player_state(player) != 2 || player - 1 >= int(setup_.seats.size())) return;
    // A scenario's civilizations and colours are its own: only the team may change.
    if (scenario_game() && code != morak_setup_rules::row_team) return;
    MORAK_Setup_Seat& seat = setup_.seats[size_t(player - 1)];
    if (code == morak_setup_rules::row_civilization) seat.civilization = value;
    if (code == morak_setup_rules::row_color) seat.color = value;
    if (code == morak_setup_rules::row_team) seat.team = value;
    // The controls must take the new seat first: setting_changed reads them back into setup_, and
    // the old selections would undo the change.
    fill_controls();
    setting_changed();
}

// The count 1 has a text of its own and the cancel value another; other counts are put into the
// loaded text.
void MORAK_Screen_MP_Setup::show_count(int count) {
    char text[300];
    if (count == morak_setup_rules::countdown_cancel) {
        show_status_text(setup_string(count_cancel_text));
    } else if (count == 1) {
        show_status_text(setup_string(count_now_text));
    } else {
        // The loaded string is the format itself, so it must take one int.
        std::snprintf(text, sizeof text, setup_string(count_text).c_str(), count);
        show_status_text(text);
    }
}

// Does nothing without a running countdown, so callers need not test first. The flag is cleared
// before lock_settings, because refresh_rows reads it and would keep the rows disabled.
void MORAK_Screen_MP_Setup::cancel_countdown() {
    if (!countdown_running_) return;
    countdown_running_ = false;
    if (start) start->set_disabled(0);
    lock_settings(0);
    if (hosting_) {
        // The host tells the clients with the same message that carries the counts, using the
        // cancel value as the count. The value stands in bytes 8 to 11, lowest byte first.
        uint8_t m[VOK_Comm_Handler::pregame_size] = {'5', '7'};
        const uint32_t v = morak_setup_rules::countdown_cancel;
        for (int k = 0; k < 4; ++k)
            m[8 + k] = uint8_t(v >> (8 * k));
        comm()->send_pregame_message(m, -1);
    }
    show_count(morak_setup_rules::countdown_cancel);
}

// A restored game starts only with the save's header loaded, everybody ready and two persons or
// more. Computer players do not count here. It returns 0 when refused.
int MORAK_Screen_MP_Setup::check_restored_start() {
    VOK_Comm_Handler* c = comm();
    if (!c || !header_loaded_) return 0;
    if (!c->all_players_ready()) {
        show_status_text(setup_string(not_ready_text));
        return 0;
    }
    int people = 0;
    for (int n = 1; n <= row_count; ++n)
        if (c->get_player_state(n) == 2) ++people;
    if (people < 2) {
        show_status_text(setup_string(one_side_text));
        return 0;
    }
    return begin_countdown();
}

// Tests the conditions for a network start one after another, shows the text of the first that
// fails and returns 0. Only when they all hold does the countdown begin. Restored games have their
// own, shorter test.
int MORAK_Screen_MP_Setup::check_start() {
    if (restored_) return check_restored_start();
    VOK_Comm_Handler* c = comm();
    if (!c) return 0;
    if (!c->all_players_ready()) {
        show_status_text(setup_string(not_ready_text));
        return 0;
    }
    // Persons of one colour play as one side; each computer player is a side of its own.
    std::set<int> colors_of_people;
    int sides = 0, people = 0;
    for (int i = 0; i < row_count; ++i) {
        const int state = c->get_player_state(i + 1);
        const int color = i < int(setup_.seats.size()) ? setup_.seats[size_t(i)].color : i + 1;
        if (state == 4) ++sides;
        if (state == 2) {
            ++people;
            colors_of_people.insert(color);
        }
    }
    sides += int(colors_of_people.size());
    // Two computer players make enough sides, but without a person there is still nobody to play.
    if (sides < 2 || people < 1) {
        show_status_text(setup_string(one_side_text));
        return 0;
    }
    if (scenario_game()) {
        // Every machine needs the host's file; every played seat a position of its own.
        if (!scenario_info_) {
            show_status_text(setup_string(no_scenario_text));
            return 0;
        }
        int played = 0;
        for (int n = 1; n <= row_count; ++n) {
            const int state = c->get_player_state(n);
            if (state == 2 || state == 4) ++played;
            if (state == 2 && c->lacks_file(n)) {
                show_status_text(setup_string(needs_file_text));
                return 0;
            }
        }
        // launch_setup hands out positions by remainder, so more players than positions would put
        // two seats on the same one.
        if (played > int(scenario_positions_.size())) {
            char text[300];
            std::snprintf(text, sizeof text, setup_string(too_many_sides_text).c_str(),
                          int(scenario_positions_.size()));
            show_status_text(text);
            return 0;
        }
    }
    return begin_countdown();
}

// Called on each idle step while the screen is in a session. True means the launch was begun and
// the screen may be gone, so the caller must return without touching it.
bool MORAK_Screen_MP_Setup::countdown_step() {
    if (!countdown_running_) return false;
    VOK_Comm_Handler* c = comm();
    // The host looks at the readiness on each step: a player who is no longer ready stops the
    // countdown.
    if (hosting_ && c && !c->all_players_ready()) {
        cancel_countdown();
        return false;
    }
    const int left = morak_setup_rules::countdown_left(countdown_start_, timeGetTime());
    if (left == 0) {
        // At zero only the host launches. A client stops counting and waits for the launch
        // notification, so it does not start a game the host has cancelled.
        countdown_running_ = false;
        if (!hosting_) return false;
        launch_game();
        return true;
    }
    // Idle steps come much faster than the counts change, so nothing is sent or shown until the
    // number differs from the last one.
    if (left == last_count_) return false;
    last_count_ = left;
    if (hosting_ && c) {
        uint8_t m[VOK_Comm_Handler::pregame_size] = {'5', '7'};
        for (int k = 0; k < 4; ++k)
            m[8 + k] = uint8_t(uint32_t(left) >> (8 * k));
        c->send_pregame_message(m, -1);
    }
    // Each new count is sent, but only 10, 5 and 1 are shown.
    if (left == 10 || left == 5 || left == 1) show_count(left);
    return false;
}

// The options go out before the state changes, so the clients hold the final setup when they
// launch. launched_ stops the regular sending of player data in handle_idle. The host then starts
// its own game by the same function as the clients.
int MORAK_Screen_MP_Setup::launch_game() {
    VOK_Comm_Handler* c = comm();
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (!c || !h) return 0;
    launched_ = true;
    if (h->game_setup()) *h->game_setup() = setup_;
    vok_game->send_options();
    c->enter_game_state();
    start_launched_game();
    return 1;
}

// Runs on the host and on each client. A restored game loads its save; any other is built from the
// session's rows by launch_setup. The hooks are released before the game is started, since a
// successful start deletes the screen. Callers must not touch the screen afterwards.
void MORAK_Screen_MP_Setup::start_launched_game() {
    VOK_Comm_Handler* c = comm();
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (!c || !h) return;
    if (restored_) {
        // Every machine continues the same save from its own copy.
        const std::string file = c->saved_game_name;
        h->trace("launch", "restored " + file);
        c->notified = nullptr;
        network_ = false;
        // A game that loads deletes this screen.
        if (!h->load_saved_game(file, 5)) {
            network_ = true;
            show_status_text(setup_string(failed_start_text));
        }
        return;
    }
    // The states are copied row by row, player i + 1 into entry i, the form launch_setup expects.
    // A computer player has no name in the session and takes the standard text.
    int states[row_count] = {};
    std::vector<std::string> row_names;
    for (int i = 0; i < row_count; ++i) {
        states[i] = c->get_player_state(i + 1);
        row_names.push_back(states[i] == 4 ? setup_string(setup_computer_text)
                                           : c->session_player_name(i + 1));
    }
    // The folder and file are those of this machine, so they go into a copy and not into the
    // setup_ shared through the options.
    MORAK_New_Game_Setup rows = setup_;
    if (scenario_game()) {
        // This machine's copy of the host's scenario.
        rows.scenario_folder = scenario_folder_;
        rows.scenario_file = scenario_file_;
        rows.scenario_checksum = scenario_checksum_;
    }
    // The seed is the session's, so the random draws come out alike on the machines that take
    // part.
    const MORAK_New_Game_Setup game =
        launch_setup(rows, states, row_names, my_row(), c->get_random_seed(), scenario_positions_);
    std::string seats;
    for (const MORAK_Setup_Seat& s : game.seats)
        seats += " " + std::to_string(s.type) + ":" + std::to_string(s.civilization) + ":" +
                 std::to_string(s.color) + ":" + std::to_string(s.team);
    if (scenario_game()) {
        std::string positions;
        for (const MORAK_Setup_Seat& seat : game.seats)
            positions += " " + std::to_string(seat.position);
        h->trace("launch", "scenario " + game.scenario_file + " " + std::to_string(game.scenario_checksum) +
                               " positions" + positions);
    }
    h->trace("launch", "seed " + std::to_string(game.seed) + " map " + std::to_string(game.map_type) +
                           " size " + std::to_string(game.map_size) + " seats" + seats + " local " +
                           std::to_string(game.local_seat));
    c->notified = nullptr;
    network_ = false; // the destructor leaves the handler's hooks alone from here on
    // A game that starts deletes this screen.
    if (!h->start_new_game(game, screen_name)) {
        network_ = true;
        show_status_text(setup_string(failed_start_text));
    }
}

// Closes the session and, with to_menu, goes back to the menu, which deletes this screen. The hook
// is cleared and network_ set to false before the session closes, so no further event reaches the
// screen. A reason other than 0 is the text id shown on the next screen.
void MORAK_Screen_MP_Setup::leave(bool to_menu, int reason) {
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (!h) return;
    if (VOK_Comm_Handler* c = comm()) c->notified = nullptr;
    network_ = false;
    panel_system().delete_panel(kick_dialog);
    if (reason) h->trace("setup", "left " + std::to_string(reason));
    h->close_session();
    if (!to_menu) return;
    h->show_menu_screen(screen_name); // deletes this screen: nothing of it is touched below
    // The reason is told on the screen that follows.
    if (reason)
        if (auto* next = dynamic_cast<panel_ez*>(panel_system().get_current_screen()))
            next->ok_dialog_from_id(reason, "OKDialog", 450, 100, 1);
}

// A client counts as having lost its seat only after it once had one. Before that, player data
// without it just means it is not seated yet. The host and a launched game are left out.
bool MORAK_Screen_MP_Setup::seat_lost() {
    VOK_Comm_Handler* c = comm();
    if (!c || hosting_ || launched_) return false;
    const int me = c->get_my_player_number();
    if (me >= 1 && me <= row_count && c->get_player_state(me) == 2) {
        seated_ = true;
        return false;
    }
    return seated_;
}

// The answer arrives later through action, so the player and the chosen state are stored now. The
// list cannot be asked again then, because a refresh in between puts the person's line back. If
// the dialog cannot be made, the row is refreshed to its old look.
void MORAK_Screen_MP_Setup::ask_kick(int row) {
    VOK_Comm_Handler* c = comm();
    if (!c || row < 0 || row >= row_count) return;
    kick_target_ = row + 1;
    kick_state_ = types[row]->get_selected_id() == 4 ? 4 : 0;
    const std::string text = morak_string_with_text(kick_question_text, c->session_player_name(row + 1));
    if (!yes_no_dialog(text.c_str(), kick_dialog, 450, 100)) {
        kick_target_ = 0;
        refresh_rows();
    }
}

// Handles both answers. The stored target is cleared before anything else can fail, so an answer
// cannot be used twice. The final refresh also puts the person's line back in the list when the
// answer was no.
void MORAK_Screen_MP_Setup::answer_kick(bool yes) {
    panel_system().delete_panel(kick_dialog);
    const int target = kick_target_;
    kick_target_ = 0;
    VOK_Comm_Handler* c = comm();
    if (!c || target < 1 || target > row_count) return;
    const int row = target - 1;
    // The person may have left while the question stood: then there is nobody to kick.
    if (yes && c->get_player_state(target) == 2) {
        const int state = kick_state_;
        if (MORAK_Front_End_Host* h = morak_front_end_host())
            h->trace("setup", "kick " + std::to_string(target));
        // The countdown is stopped before the person goes, since it was begun with that person
        // among the players.
        if (countdown_running_) cancel_countdown();
        c->Kick(target);
        // The seat takes what the host picked from the list, open (0) or a computer player (4).
        c->set_player_state(target, state);
        // The freed seat starts over: drawn civilization, its own colour, no team.
        if (row < int(setup_.seats.size())) {
            MORAK_Setup_Seat fresh;
            fresh.color = target;
            setup_.seats[size_t(row)] = fresh;
        }
        // The fresh seat must be in the controls before setting_changed reads them, or the kicked
        // person's choices would come back.
        fill_controls();
        setting_changed();
        c->SendSharedData(1, 1);
    }
    refresh_rows();
}

// Handles one queued event. True tells handle_idle that the screen was left or a launch was tried,
// so it must return without touching the screen; false lets it go on with the next event.
bool MORAK_Screen_MP_Setup::handle_notification(int code, int param) {
    VOK_Comm_Handler* c = comm();
    if (MORAK_Front_End_Host* h = morak_front_end_host())
        h->trace("note", std::to_string(code) + " " + std::to_string(param) + " seat " +
                             std::to_string(c ? c->get_my_player_number() : 0));
    // The host's kick reaches the handler as player_kicked; should it be lost on the way, the host's
    // player data, which it sends again and again, still tell a client that lost its seat.
    if ((code == comm_note::update_players || code == comm_note::update_params) && seat_lost()) {
        leave(true, dropped_text);
        return true;
    }
    switch (code) {
    case comm_note::update_players:
        refresh_rows();
        break;
    case comm_note::update_params:
        if (!hosting_) {
            // The client replaces its setup by the host's and sizes the seats to the rows before
            // they are indexed. The values go into the lists before the locks and the game type
            // are shown, and the scenario is looked for last, when its name and checksum are
            // known.
            vok_game->receive_options();
            if (MORAK_Front_End_Host* h = morak_front_end_host(); h && h->game_setup()) {
                setup_ = *h->game_setup();
                setup_.seats.resize(size_t(row_count));
            }
            fill_controls();
            lock_settings(0);
            show_game_type();
            check_scenario_copy();
        }
        break;
    case comm_note::file_progress:
        // Only the host's rows show the progress of a file.
        if (hosting_) refresh_rows();
        break;
    case comm_note::scenario_game:
    case comm_note::file_done:
    case comm_note::file_error:
        if (hosting_) {
            refresh_rows();
            break;
        }
        if (MORAK_Front_End_Host* h = morak_front_end_host())
            h->trace("setup", "file " + std::to_string(code) + " " + std::to_string(param));
        // An error is passed over when this machine already holds the scenario's copy, since the
        // failed file is then not needed.
        if (code == comm_note::file_error && !(scenario_game() && has_scenario_copy())) {
            // The file could not be written here: the player is told and stays not ready.
            show_status_text(setup_string(file_error_text));
            break;
        }
        if (code != comm_note::file_error && scenario_game()) check_scenario_copy();
        break;
    case comm_note::launch_game:
        if (hosting_) break;
        start_launched_game();
        return true;
    case comm_note::countdown: {
        if (hosting_) break;
        const int count = morak_setup_rules::countdown_count(param);
        if (count < 0) break;
        // A client only clears its state on a cancel; cancel_countdown does nothing there when the
        // flag is already false.
        if (count == morak_setup_rules::countdown_cancel) {
            countdown_running_ = false;
            show_count(count);
            refresh_rows();
        } else if (!countdown_running_) {
            // The client counts on by itself from the first count it sees.
            countdown_running_ = true;
            // The start is set back so that a full count of 10 seconds leaves the count just
            // received. A first count of 10 starts now; a first count of 7 gives a start 3000 ms
            // ago.
            countdown_start_ = timeGetTime() + uint32_t(count) * 1000 - 10000;
            last_count_ = count;
            show_count(count);
            refresh_rows();
        }
        break;
    }
    case comm_note::other_player_dropped:
    case comm_note::rejected:
        // The player who went was part of the countdown, so the host stops it.
        if (hosting_) cancel_countdown();
        refresh_rows();
        break;
    case comm_note::player_kicked:
    case comm_note::player_dropped:
        // This machine was removed from the session (the host only by losing its own link).
        if (hosting_) cancel_countdown();
        leave(true, dropped_text);
        return true;
    case comm_note::cancel_game:
    case comm_note::host_exited:
    case comm_note::host_left:
        // The host ignores two of these events, as they tell of the host itself going; host_exited
        // makes it leave as well.
        if (hosting_ && code != comm_note::host_exited) break;
        leave(true, session_ended_text);
        return true;
    default:
        break;
    }
    (void)c;
    return false;
}

// The game type is saved first, so that a cancelled choice can bring it back. If the choice screen
// cannot be made, the wait state is ended and the case is treated like a cancel, with the code 2.
void MORAK_Screen_MP_Setup::open_scenario_choice() {
    saved_game_type_ = setup_.game_type;
    lock_settings(0);
    vok_game->begin_wait();
    auto* choice = new (std::nothrow) MORAK_Screen_Select_Scenario();
    if (!choice || choice->construction_failed) {
        delete choice;
        vok_game->end_wait();
        scenario_chosen(2);
        return;
    }
    panel_system().set_current_screen(MORAK_Screen_Select_Scenario::screen_name, 0);
}

// Takes the answer of the choice screen. Only code 1 accepts; the scenario's name is then read
// from the game's current name, where the choice must have left it.
void MORAK_Screen_MP_Setup::scenario_chosen(int code) {
    if (code != 1) {
        // Cancelled: the game type chosen before stands again.
        setup_.game_type = saved_game_type_;
        // The selection is put back by code, so filling_ keeps action from treating it as a new
        // choice.
        filling_ = true;
        select_value(settings[game_type], saved_game_type_);
        filling_ = false;
        lock_settings(0);
        return;
    }
    saved_game_type_ = scenario_game_type;
    // Only a change from another game type is remembered. With a scenario already chosen,
    // victory_type holds a value of the scenario list, which the random-map list may not have.
    if (!scenario_game()) random_victory_ = setup_.victory_type;
    setup_.game_type = scenario_game_type;
    setup_.scenario_name = vok_game->get_game_name();
    load_scenario();
    show_game_type();
    refresh_rows();
    // The players follow the host's choice.
    if (network_ && hosting_) setting_changed();
}

// Finds and reads the chosen scenario, then assigns its positions to the seats. The old data is
// cleared first, so after a failure scenario_info_ is null and the start and readiness tests see
// that no scenario is there. The host also offers the file to the clients.
void MORAK_Screen_MP_Setup::load_scenario() {
    scenario_info_.reset();
    scenario_positions_.clear();
    scenario_folder_.clear();
    scenario_file_.clear();
    scenario_checksum_ = 0;
    const bool client = network_ && !hosting_;
    std::string folder, file;
    // A client plays only a copy of the host's file, found by its checksum.
    const bool found =
        client ? morak_find_scenario_copy(setup_.scenario_name, setup_.scenario_checksum, folder, file)
               : morak_find_scenario(setup_.scenario_name, folder, file);
    // Nothing is read unless the file was found; scenario_info_ then stays null and the failure
    // branch follows.
    if (found) scenario_info_.reset(vok_game->load_scenario_info(file.c_str(), 0, folder.c_str()));
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (!scenario_info_) {
        // A scenario that cannot be read seats nobody new: the start is refused while it stays chosen.
        if (h) h->trace("setup", "scenario " + setup_.scenario_name + (client ? " missing" : " unread"));
        if (!client) show_status_text(setup_string(no_scenario_text));
        if (network_ && hosting_) {
            // The checksum and the offer are emptied together, so the clients do not go on asking
            // for the scenario chosen before.
            setup_.scenario_checksum = 0;
            if (VOK_Comm_Handler* c = comm()) c->offer_scenario("", 0);
        }
        return;
    }
    // The active positions are collected in rising order. Their number is the limit for players in
    // check_start, and launch_setup hands them out in this order.
    for (int p = 0; p <= 8; ++p)
        if (scenario_info_->get_player_active(p)) scenario_positions_.push_back(p);
    if (network_) {
        scenario_folder_ = folder;
        scenario_file_ = file;
        // A client's copy was found by the host's checksum, so that value is taken over; the host
        // computes it from the file.
        scenario_checksum_ = client ? setup_.scenario_checksum : morak_file_checksum(folder + file);
        if (!client) {
            // The host's file goes to every player that asks for it, checked by its checksum.
            setup_.scenario_checksum = scenario_checksum_;
            if (VOK_Comm_Handler* c = comm()) {
                // The folder is set before the file is offered, so a request that follows at once
                // finds it.
                if (VOK_File_Transfer* t = c->get_file_transfer()) t->set_folder(1, folder);
                c->offer_scenario(file.c_str(), int32_t(scenario_checksum_));
            }
        }
        if (h) h->trace("setup", "scenario " + file + " checksum " + std::to_string(scenario_checksum_));
        if (!client) show_status_text("");
        assign_network_positions();
        return;
    }
    show_status_text("");
    assign_single_player_seats();
    std::string seats;
    for (const MORAK_Setup_Seat& seat : setup_.seats) {
        char text[48];
        std::snprintf(text, sizeof text, " %d:%d:%d", seat.type, seat.position, seat.civilization);
        seats += text;
    }
    if (h) h->trace("setup", "scenario " + file + " seats" + seats);
}

// Builds the single-player seats from the scenario. If positions 1, 2 and 3 are active and 2 is
// the first a person may play, own is 1 and the swap gives the rows the positions 2, 1, 3. The
// colour stays with its position, as p + 1. At most row_count seats are made.
void MORAK_Screen_MP_Setup::assign_single_player_seats() {
    const VOK_Scenario* info = scenario_info_.get();
    if (!info) return;
    // The scenario's active positions in order, each a seat; the first a person may play is the
    // person's, on the first row.
    std::vector<MORAK_Setup_Seat> seats;
    int own = -1;
    const std::string person = setup_.seats.empty() ? std::string("Player") : setup_.seats[0].name;
    const std::string computer = setup_string(setup_computer_text);
    for (int p = 0; p <= 8 && int(seats.size()) < row_count; ++p) {
        if (!info->get_player_active(p)) continue;
        if (own < 0 && info->get_player_value_a(p) == 1) own = int(seats.size());
        MORAK_Setup_Seat seat;
        seat.position = p;
        seat.civilization = info->get_player_civilization(p);
        seat.color = p + 1;
        seat.team = 1;
        seats.push_back(seat);
    }
    // With own at 0 the person's seat is already first. With -1 no position is marked for a
    // person, and the first active one is used.
    if (own > 0) std::swap(seats[0], seats[size_t(own)]);
    for (size_t i = 0; i < seats.size(); ++i) {
        // The types are set after the swap, because they depend on the row: the first is the
        // person, the others are computer players.
        seats[i].type = i == 0 ? 0 : 4;
        seats[i].name = i == 0 ? person : (computer.empty() ? "Computer" : computer);
    }
    // A scenario without an active position leaves the rows as they are.
    if (!seats.empty()) setup_.seats = seats;
    fill_controls();
}

// Shows positions on all rows, going round when there are fewer than rows: positions 1 and 2 give
// the rows 1, 2, 1, 2 and so on. This is for the setup only. launch_setup assigns the positions
// again to the seats really played, without the gaps of open rows.
void MORAK_Screen_MP_Setup::assign_network_positions() {
    if (scenario_positions_.empty()) return;
    const VOK_Scenario* info = scenario_info_.get();
    setup_.seats.resize(size_t(row_count));
    for (int k = 0; k < row_count; ++k) {
        MORAK_Setup_Seat& seat = setup_.seats[size_t(k)];
        const int p = scenario_positions_[size_t(k) % scenario_positions_.size()];
        seat.position = p;
        seat.color = p + 1;
        // The scenario's civilization, shown fixed; one the lists cannot show travels as drawn.
        const int civilization = info ? info->get_player_civilization(p) : 0;
        seat.civilization = civilization >= 1 && civilization <= civilization_count
                                ? civilization
                                : morak_setup_rules::random_civilization;
    }
    fill_controls();
}

// Keeps a client's copy of the scenario in step with the host's choice: it reuses the loaded one,
// looks for one on disk, or asks for the file. It runs after new options and after file events. A
// loaded copy is the same when its checksum agrees and its file name is the scenario's name plus
// four characters.
void MORAK_Screen_MP_Setup::check_scenario_copy() {
    VOK_Comm_Handler* c = comm();
    if (!network_ || hosting_ || !c || restored_) return;
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (!scenario_game() || setup_.scenario_name.empty()) {
        // Without a scenario game an earlier request is withdrawn and the old copy forgotten, so
        // it cannot block readiness.
        if (c->is_scenario_wanted()) c->set_scenario_wanted(0, nullptr);
        scenario_info_.reset();
        scenario_folder_.clear();
        scenario_file_.clear();
        scenario_checksum_ = 0;
        return;
    }
    VOK_File_Transfer* t = c->get_file_transfer();
    // The copy read before still serves while the host's file is the same.
    const bool same = scenario_info_ && scenario_checksum_ == setup_.scenario_checksum &&
                      scenario_file_.size() == setup_.scenario_name.size() + 4 &&
                      scenario_file_.compare(0, setup_.scenario_name.size(), setup_.scenario_name) == 0;
    // The name and checksum of the last request are kept because the host may change its choice
    // while a file is on its way. A request for another scenario is not waiting in this sense.
    const bool waiting = c->is_scenario_wanted() && requested_name_ == setup_.scenario_name &&
                         requested_checksum_ == setup_.scenario_checksum;
    // While the file asked for is on its way nothing is read again.
    if (!same && (waiting || (t && t->is_receiving_file()))) return;
    // The file may have arrived since the last look, so the disk is searched before anything is
    // asked for.
    if (!same) load_scenario();
    if (has_scenario_copy()) {
        if (c->is_scenario_wanted()) c->set_scenario_wanted(0, nullptr);
        if (!requested_name_.empty() && h) h->trace("setup", "scenario " + scenario_file_ + " arrived");
        requested_name_.clear();
        requested_checksum_ = 0;
        return;
    }
    // No copy: not ready until the host's file has arrived.
    if (ready && ready->get_state()) {
        // The host may start when everybody is ready, so a readiness given before the scenario
        // changed has to be withdrawn here and in the session.
        ready->set_state(0);
        c->set_my_readiness(0, nullptr);
        if (h) h->trace("setup", "ready cleared");
    }
    if (!t) return;
    const std::string folder = morak_scenario_receive_folder(setup_.scenario_name, setup_.scenario_checksum);
    if (folder.empty()) {
        show_status_text(setup_string(file_error_text));
        return;
    }
    // The folder must be set before the request goes out, or the file could arrive in the one used
    // before.
    t->set_folder(1, folder);
    // A new request starts afresh: an earlier refused or failed file does not stop it.
    t->receive_failed = 0;
    c->set_scenario_wanted(1, setup_.scenario_name.c_str());
    // Remembered so that the next options, which may repeat the same scenario, do not start the
    // request again.
    requested_name_ = setup_.scenario_name;
    requested_checksum_ = setup_.scenario_checksum;
    if (h) h->trace("setup", "scenario " + setup_.scenario_name + " wanted");
}

// Called on each idle step of the host. It gathers the numbers of the persons without the file,
// such as " 2 4", and refreshes the rows only when that list has changed.
void MORAK_Screen_MP_Setup::show_lacking_players() {
    VOK_Comm_Handler* c = comm();
    if (!network_ || !hosting_ || !c) return;
    std::string rows;
    for (int n = 1; n <= row_count; ++n)
        if (c->get_player_state(n) == 2 && c->lacks_file(n)) rows += " " + std::to_string(n);
    if (rows == lacking_rows_) return;
    lacking_rows_ = rows;
    if (MORAK_Front_End_Host* h = morak_front_end_host())
        h->trace("setup", "lacking" + (rows.empty() ? " none" : rows));
    refresh_rows();
}

// Clears the scenario and brings back seats for a random map. The host withdraws its file offers
// too, so nobody receives a file that is no longer used. The controls are filled before
// show_game_type, which reads them back into setup_.
void MORAK_Screen_MP_Setup::leave_scenario() {
    setup_.game_type = 0;
    setup_.scenario_name.clear();
    setup_.scenario_checksum = 0;
    scenario_info_.reset();
    scenario_positions_.clear();
    if (network_ && hosting_)
        if (VOK_Comm_Handler* c = comm()) c->cancel_file_offers();
    vok_game->set_game_name("");
    // Back to the random-map rows: the person and the default opponents, each with a drawn
    // civilization and its own colour.
    const std::string person = setup_.seats.empty() ? std::string() : setup_.seats[0].name;
    if (network_) {
        // The session's rows stay; each takes a drawn civilization and its own colour again.
        for (int i = 0; i < int(setup_.seats.size()); ++i) {
            // A fresh seat carries no name or type, which a network game does not need here:
            // launch_setup takes both from the session. Only the team is kept.
            MORAK_Setup_Seat fresh;
            fresh.color = i + 1;
            fresh.team = setup_.seats[size_t(i)].team;
            setup_.seats[size_t(i)] = fresh;
        }
    } else {
        setup_.seats = default_setup(person, setup_string(setup_computer_text)).seats;
    }
    show_status_text("");
    fill_controls();
    show_game_type();
}

// Switches the screen between the random-map and the scenario look. It rebuilds the victory list,
// because the two kinds of game give different meanings to some values, and then reads the
// controls back so that setup_ has the new victory.
void MORAK_Screen_MP_Setup::show_game_type() {
    const bool scenario = scenario_game();
    // The map, its size and the opponents are the scenario's own.
    for (const int k : {int(map), int(map_size), int(opponents)}) {
        if (settings[k]) settings[k]->set_active(scenario ? 0 : 1);
        if (setting_labels_[k]) setting_labels_[k]->set_active(scenario ? 0 : 1);
    }
    if (scenario_heading) {
        scenario_heading->set_text(scenario ? setup_.scenario_name.c_str() : "");
        scenario_heading->set_active(scenario ? 1 : 0);
    }
    if (title && !network_)
        title->set_text(setup_string(scenario ? scenario_type_text : setup_title_text).c_str());
    // The victory list: a scenario game offers the scenario's own victory first.
    if (VOK_Dropdown_Panel* d = settings[victory]) {
        filling_ = true;
        d->clear();
        for (const Line& l : scenario ? scenario_victories() : lines_of(victory))
            d->append_line_from_id(l.text, l.value);
        // The rebuild cleared the list, so the network line added in build_settings must be added
        // again.
        if (network_) d->append_line_from_id(4333, victory_last_standing);
        // A client shows the host's choice; the host and a single player start from the type's own.
        const bool client = network_ && !hosting_;
        // A scenario starts with its own victory (0), a random map with the one remembered before
        // the scenario was chosen. If the value is not in the list, the first line is taken.
        select_value(d, client ? setup_.victory_type : scenario ? 0 : random_victory_);
        filling_ = false;
    }
    // A client does not read its controls back here: its setup is the host's.
    if (!network_ || hosting_) apply_controls();
    show_victory_value();
}

// The regular work of the screen: let the handler do its checks, send the host's player data,
// handle the queued events, then step the countdown. It returns 1 at once when one of these may
// have deleted the screen.
int MORAK_Screen_MP_Setup::handle_idle() {
    // The menu that opened this screen began the wait state; the first idle step ends it.
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
    if (network_) {
        VOK_Comm_Handler* c = comm();
        if (c) c->pregame_checks();
        ++idle_calls_;
        // Nothing is sent in the first idle step, and after the launch the sending stops.
        if (hosting_ && c && idle_calls_ > 1 && !launched_) c->SendSharedData(0, 0);
        if (hosting_ && !launched_) show_lacking_players();
        // A notification may leave the screen (deleting it): nothing of it is touched after that.
        while (network_ && !notes_.empty()) {
            const std::pair<int, int> n = notes_.front();
            // The event is copied and removed before it is handled, because the handling may
            // delete the queue together with the screen. New events may be appended meanwhile; the
            // loop takes them in order.
            notes_.erase(notes_.begin());
            if (handle_notification(n.first, n.second)) return 1;
        }
        if (network_ && countdown_step()) return 1;
    }
    return VOK_Screen_Panel::handle_idle();
}

// Sorts what the controls and dialogs report. The order of the tests matters: the game type must
// be caught before the loop over all settings, which contains it too. Paths that start a game or
// go to the menu return 1 without using the screen again.
int MORAK_Screen_MP_Setup::action(panel* sender, int code, long value, long extra) {
    if (!sender) return VOK_Screen_Panel::action(sender, code, value, extra);
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (code == 1 && sender == cancel) {
        if (network_) {
            leave(true);
            return 1;
        }
        if (h) h->show_menu_screen(screen_name); // deletes this screen
        return 1;
    }
    if (code == 1 && start && sender == start) {
        if (network_) {
            // A press during the countdown is swallowed, so it cannot begin twice.
            if (hosting_ && !countdown_running_) check_start();
            return 1;
        }
        // The controls are read once more so that the game starts with what the screen shows.
        apply_controls();
        if (scenario_game()) {
            if (!scenario_info_) {
                show_status_text(setup_string(no_scenario_text));
                if (h) h->trace("setup", "start-refused");
                return 1;
            }
            if (h) h->trace("setup", "start scenario " + setup_.scenario_name);
            if (h && !h->start_new_game(setup_, screen_name)) {
                // The file could be read for its players but not played: say so and stay.
                h->trace("setup", "start-refused");
                show_status_text(setup_string(no_scenario_text));
                ok_dialog_from_id(no_scenario_text, "OKDialog", 450, 100, 1);
            }
            return 1;
        }
        if (h)
            h->trace("setup", "start map " + std::to_string(setup_.map_type) + " size " +
                                  std::to_string(setup_.map_size) + " victory " +
                                  std::to_string(setup_.victory_type) + " " +
                                  std::to_string(setup_.victory_value));
        // A game that starts deletes this screen; one that cannot start leaves the setup as it was.
        if (h && !h->start_new_game(setup_, screen_name)) h->trace("setup", "start-refused");
        return 1;
    }
    if (ready && sender == ready) {
        VOK_Comm_Handler* c = comm();
        const int on = ready->get_state() ? 1 : 0;
        // A restored game needs the session's save on this machine.
        // A network scenario game needs this machine's copy of the host's file.
        const bool lacks_scenario =
            !hosting_ && scenario_game() && (!has_scenario_copy() || (c && c->is_scenario_wanted()));
        if (on && ((restored_ && (!header_loaded_ || (c && c->has_saved_game()))) || lacks_scenario)) {
            // The box has already changed its own state by the time this runs, so a refusal must
            // set it back.
            ready->set_state(0);
            if (MORAK_Front_End_Host* host = morak_front_end_host()) host->trace("setup", "ready refused");
            ok_dialog_from_id(needs_file_text, "OKDialog", 450, 100, 1);
            return 1;
        }
        if (c) c->set_my_readiness(on, nullptr);
        // The host's own readiness goes out at once instead of with the next regular sending.
        if (hosting_ && c) c->SendSharedData(1, 1);
        if (!on && countdown_running_ && hosting_) cancel_countdown();
        refresh_rows();
        return 1;
    }
    // The dialogs report under their own names, and a name may be null. For the kick question code
    // 0 means yes.
    if (sender->get_name() && std::string(sender->get_name()) == kick_dialog) {
        answer_kick(code == 0);
        return 1;
    }
    for (pnl_btn* b : switches)
        if (b && sender == b) {
            setting_changed();
            return 1;
        }
    if (sender->get_name() && std::string(sender->get_name()) == MORAK_Screen_Select_Scenario::screen_name) {
        scenario_chosen(code);
        return 1;
    }
    if (code == dropdown_selected && !filling_ && (!network_ || hosting_) && sender == settings[game_type]) {
        if (settings[game_type]->get_selected_id() == scenario_game_type) {
            // The countdown stops before the choice screen opens, so no game is launched behind
            // it.
            if (countdown_running_) cancel_countdown();
            open_scenario_choice();
        } else {
            // The scenario is cleared before the settings are read, and only when one was chosen;
            // otherwise the seats would be reset for nothing.
            if (scenario_game()) leave_scenario();
            setting_changed();
            refresh_rows();
        }
        return 1;
    }
    if (code == dropdown_selected && !filling_) {
        for (VOK_Dropdown_Panel* d : settings)
            if (d && sender == d) {
                setting_changed();
                if (!network_) {
                    apply_controls();
                    // The number of opponents may have changed, so rows must appear or go.
                    refresh_rows();
                }
                return 1;
            }
        for (int i = 0; i < row_count; ++i) {
            if (sender == types[i] && hosting_) {
                VOK_Comm_Handler* c = comm();
                if (c && c->get_player_state(i + 1) == 2) {
                    // The person's own line changes nothing; any other line on another person's
                    // row leads to the question, and the session is untouched until the answer.
                    if (i != my_row() && types[i]->get_selected_id() != person_line) ask_kick(i);
                    return 1;
                }
                if (c) {
                    // The new state is sent at once, so the clients' rows follow without waiting
                    // for the regular sending.
                    c->set_player_state(i + 1, types[i]->get_selected_id() == 4 ? 4 : 0);
                    if (countdown_running_) cancel_countdown();
                    c->SendSharedData(1, 1);
                    refresh_rows();
                }
                return 1;
            }
            const int row_code = sender == civilizations[i] ? morak_setup_rules::row_civilization
                                 : sender == colors[i]      ? morak_setup_rules::row_color
                                 : sender == teams[i]       ? morak_setup_rules::row_team
                                                            : 0;
            // 0 stands for a sender that is not on this row, so the row codes themselves must not
            // be 0.
            if (!row_code) continue;
            if (network_ && !hosting_) {
                // A client asks the host for its own row's change.
                auto* d = static_cast<VOK_Dropdown_Panel*>(sender);
                // setup_ is not changed here. The host checks the request in row_change, applies
                // it and sends the options, and the client's setup follows from those. The value
                // stands in bytes 8 to 11, lowest first: team value 3 is sent as 3, 0, 0, 0.
                uint8_t m[VOK_Comm_Handler::pregame_size] = {'5', row_change_code(row_code)};
                const uint32_t v = uint32_t(d->get_selected_id());
                for (int k = 0; k < 4; ++k)
                    m[8 + k] = uint8_t(v >> (8 * k));
                if (VOK_Comm_Handler* c = comm()) c->send_pregame_message(m, c->get_host_number());
                return 1;
            }
            setting_changed();
            return 1;
        }
    }
    return VOK_Screen_Panel::action(sender, code, value, extra);
}
