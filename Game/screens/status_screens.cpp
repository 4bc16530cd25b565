/*
 * Shows full-screen messages: a status screen with an optional settings summary and Cancel button,
 * an error screen, and a multiplayer wait screen. morak_status_summary turns the settings into
 * lines of text without touching a panel, and fill_summary copies them into the text panels and
 * hides the empty ones. The status screen is reused through set_message, which also withdraws an
 * earlier cancel offer, so offer_cancel has to follow it. Idle steps end the wait state, on the
 * status screen only while Cancel is offered. The other two screens answer their buttons by
 * closing the game window.
 */
#include "Game/screens/status_screens.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/game/base_game.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_txt.h"
#include "Game/screens/front_end_host.h"

#include <cstdio>

namespace {

constexpr int yes_text = 4003, no_text = 4004;
constexpr int status_cancel_text = 4002;

// The name of a map type: its language string, 0 for a type whose name is the script's.
int map_type_name(int type) {
    // Where the ids run in step with the types an offset is enough: type 12 gives 10875 + 3 =
    // 10878 and type 40 gives 13544 + 2 = 13546. The cases below have no common offset. A type
    // without an entry, such as 34 or 51, gives 0, and the summary then shows rms_name.
    if (type >= 9 && type <= 14) return 10875 + (type - 9);
    if (type >= 16 && type <= 20) return 10881 + (type - 16);
    if (type >= 38 && type <= 50) return 13544 + (type - 38);
    if (type >= 55 && type <= 59) return 13563 + (type - 55);
    switch (type) {
    case 15:
        return 10902;
    case 21:
        return 10903;
    case 22:
        return 10886;
    case 23:
        return 10887;
    case 24:
        return 10904;
    case 25:
        return 10888;
    case 26:
        return 10889;
    case 27:
        return 10905;
    case 28:
        return 10890;
    case 29:
        return 10891;
    case 30:
        return 10892;
    case 31:
        return 10894;
    case 32:
        return 10893;
    case 33:
        return 10895;
    case 35:
        return 10897;
    case 36:
        return 10898;
    case 37:
        return 10901;
    case 60:
        return 13568;
    default:
        return 0;
    }
}

// A type without a case, such as 3 or 4, gives 0, which the summary shows as an empty name.
int game_type_name(int type) {
    switch (type) {
    case 0:
        return 9653;
    case 1:
        return 9753;
    case 2:
        return 9751;
    case 5:
        return 9762;
    case 6:
        return 9761;
    case 7:
        return 9763;
    default:
        return 0;
    }
}

// printf into a line of at most 500 characters; the format is the language's, the arguments ours.
std::string format_text(const std::string& format, const std::string& text) {
    char line[500];
    std::snprintf(line, sizeof line, format.c_str(), text.c_str());
    return line;
}

// The format has to take the string first and the number second. snprintf cuts a longer result to
// 499 characters and the terminator.
std::string format_text_number(const std::string& format, const std::string& text, int number) {
    char line[500];
    std::snprintf(line, sizeof line, format.c_str(), text.c_str(), number);
    return line;
}

std::string format_number(const std::string& format, int number) {
    char line[500];
    std::snprintf(line, sizeof line, format.c_str(), number);
    return line;
}

// Called from idle steps, so the test keeps end_wait from being called again while input is
// already on.
void wait_done() {
    if (vok_game && !vok_game->input_enabled) vok_game->end_wait();
}

} // namespace

// The result has summary_lines entries, empty where there is nothing to show, and `at` is the next
// line to fill. A multiplayer game of type 0 or 2 writes up to index 12, so summary_lines must be
// at least 13 and has to grow with any added setting.
std::vector<std::string> morak_status_summary(const MORAK_Status_Settings& s,
                                              const std::function<std::string(int)>& load) {
    std::vector<std::string> out(MORAK_Screen_Status::summary_lines);
    // Id 0 stands for no name and gives an empty string without calling `load`, so the line keeps
    // its label only.
    auto name = [&](int id) { return id > 0 ? load(id) : std::string(); };
    auto yes_no = [&](int flag) { return load(flag ? yes_text : no_text); };
    size_t at = 0;
    if (s.scenario_game) {
        out[0] = format_text(load(9709), s.game_name);
        // A scenario has no lines for size and map type: 1 and 2 stay empty, and the shared
        // settings start at 3 as in the other branch.
        at = 3;
    } else {
        out[0] = format_text(load(9709), name(game_type_name(s.game_type)));
        at = 1;
        // Sizes 0 to 5 map to 10611 to 10616; any other size leaves the name blank.
        const int size = s.map_size >= 0 && s.map_size <= 5 ? 10611 + s.map_size : 0;
        out[1] = format_text(load(9690), name(size));
        const int type = map_type_name(s.map_type);
        out[2] = format_text(load(9654), type ? load(type) : s.rms_name);
        at = 3;
    }
    // Other game types have no victory line, and the lines after it move up by one.
    if (s.game_type == 0 || s.game_type == 2) {
        switch (s.victory_type) {
        case 1:
            out[at++] = format_text(load(9660), load(4321));
            break;
        case 7:
            // Integer division drops the remainder: a value of 2505 shows as 250. Type 8 below
            // shows its value undivided.
            out[at++] = format_text_number(load(9662), load(4329), s.victory_value / 10);
            break;
        case 8:
            out[at++] = format_text_number(load(9662), load(4330), s.victory_value);
            break;
        case 11:
            out[at++] = format_text(load(9660), load(4333));
            break;
        default:
            out[at++] = format_text(load(9660), load(4332));
            break;
        }
    }
    const int level = s.starting_tech_level;
    // Level 1 stands outside the sequence: 2 to 6 give 4201 to 4205, while 1 gives 4206. Level 0
    // shares its text with resources 0 below, and any other level shows no name.
    const int level_name = level == 0                 ? 4327
                           : level == 1               ? 4206
                           : level >= 2 && level <= 6 ? 4199 + level
                                                      : 0;
    out[at++] = format_text(load(9700), name(level_name));
    const int res = s.starting_resources;
    // Values 1 to 3 give 9702 to 9704, the ids right after the label's own 9701.
    out[at++] = format_text(load(9701), name(res == 0 ? 4327 : res >= 1 && res <= 3 ? 9701 + res : 0));
    // The flag is shown reversed: a set team_placement gives the "no" text, unlike the flags
    // below.
    out[at++] = format_text(load(9705), load(s.team_placement ? no_text : yes_text));
    out[at++] = format_text(load(9656), yes_no(s.reveal_map));
    out[at++] = format_text(load(9708), yes_no(s.all_techs));
    if (s.multiplayer) out[at++] = format_text(load(9659), yes_no(s.cheats));
    out[at++] = format_number(load(9712), s.population_cap);
    if (s.multiplayer) {
        // Comparing floats exactly works here because 1.0 and 1.5 have exact binary forms. Any
        // other speed, slower ones included, gets 13103.
        const int speed = s.game_speed == 1.0f ? 13101 : s.game_speed == 1.5f ? 13102 : 13103;
        out[at++] = format_text(load(s.speed_locked ? 9795 : 9796), load(speed));
        out[at++] = format_text(load(9797), yes_no(s.teams_locked));
    }
    return out;
}

// ---- status screen

bool MORAK_Screen_Status::setup_screen(int background) {
    // `background` selects both the picture and its id. On failure the constructors stop before
    // they create any child.
    if (!vok_game || !setup(vok_game->back_buffer_area, background ? "scrstart" : "scr_stms",
                            background ? 50063 : 50085, 0)) {
        construction_failed = 1;
        return false;
    }
    set_design_size(640, 480);
    return true;
}

MORAK_Screen_Status::MORAK_Screen_Status(const char* name, const char* text, const char*, int, int summary,
                                         int background)
    : VOK_Screen_Panel(name) {
    if (!setup_screen(background)) return;
    set_text_style(0);
    // With a summary the message is 460 wide instead of 560, the same two widths set_message
    // switches between.
    if (!create_text_one_font(this, &message, text ? text : "", 40, 40, summary ? 460 : 560, 400, 4, 1, 1, 1))
        return;
    if (summary && create_summary_lines()) fill_summary();
}

MORAK_Screen_Status::MORAK_Screen_Status(const char* name, int string_id, const char*, int, int summary,
                                         int background)
    : VOK_Screen_Panel(name) {
    if (!setup_screen(background)) return;
    if (!create_text_one_font_from_id(this, &message, string_id, 40, 40, 560, 400, 4, 1, 1, 1)) return;
    if (summary && create_summary_lines()) fill_summary();
}

MORAK_Screen_Status::~MORAK_Screen_Status() = default;

bool MORAK_Screen_Status::create_summary_lines() {
    for (int i = 0; i < summary_lines; ++i) {
        if (lines[i]) continue;
        if (!create_text_one_font(this, &lines[i], "", 420, 83 + 20 * i, 220, 20, 11, 0, 0, 0)) return false;
        lines[i]->set_active(0);
    }
    return true;
}

// Withdraws a cancel offer along with the old text, so that the callback of an earlier wait cannot
// run under a new message. Without a message panel nothing changes.
void MORAK_Screen_Status::set_message(const char* text, int summary) {
    if (!message) return;
    message->set_text(text ? text : "");
    if (cancel) cancel->set_active(0);
    on_cancel_ = nullptr;
    if (summary) {
        set_child_rect_scaled(message, 40, 40, 460, 400);
        if (!create_summary_lines()) return;
        for (pnl_txt* l : lines)
            l->set_active(1);
        // Has the last word on which lines show, since it hides them all and brings back only
        // those with text.
        fill_summary();
    } else {
        set_child_rect_scaled(message, 40, 40, 560, 400);
        for (pnl_txt* l : lines)
            if (l) l->set_active(0);
    }
    set_redraw(1);
}

// Hiding the lines first keeps text of an earlier summary from staying on a line that is now
// empty. Without a front end host they all stay hidden.
void MORAK_Screen_Status::fill_summary() {
    for (pnl_txt* l : lines)
        if (l) l->set_active(0);
    MORAK_Front_End_Host* h = morak_front_end_host();
    if (!h) return;
    const std::vector<std::string> text = morak_status_summary(h->status_settings(), [](int id) {
        char buf[256];
        // Terminated beforehand, so a load that writes nothing gives an empty string.
        buf[0] = 0;
        panel::load_string(id, buf, sizeof buf);
        return std::string(buf);
    });
    for (int i = 0; i < summary_lines; ++i) {
        if (!lines[i] || text[size_t(i)].empty()) continue;
        lines[i]->set_text(text[size_t(i)].c_str());
        lines[i]->set_active(1);
    }
}

int MORAK_Screen_Status::handle_user_command(WPARAM wParam, LPARAM lParam) {
    // The receiver may delete this screen: nothing of it is touched after the call.
    VOK_Panel_System& ps = panel_system();
    // After a lobby launch the setup screen gets the command if it exists. In other cases, and
    // when it is not found, the main menu does; with neither the answer is 0.
    if (vok_game && vok_game->comm_handler && vok_game->comm_handler->is_lobby_launched())
        if (panel* setup = ps.find_panel("MP Setup Screen"))
            return setup->handle_user_command(wParam, lParam);
    if (panel* menu = ps.find_panel("Main Menu")) return menu->handle_user_command(wParam, lParam);
    return 0;
}

int MORAK_Screen_Status::handle_idle() {
    // A pending join is moved along from here, one poll for each idle step while the handler
    // reports that it is waiting.
    if (vok_game && vok_game->comm_handler && vok_game->comm_handler->is_join_waiting())
        vok_game->comm_handler->poll_join();
    // A screen that can be cancelled takes input; the wait cursor goes with it.
    if (cancel_offered()) wait_done();
    return VOK_Screen_Panel::handle_idle();
}

// The button's existence is not enough: set_message and action only deactivate it, so its active
// state tells whether an offer stands.
bool MORAK_Screen_Status::cancel_offered() const {
    return cancel && cancel->is_active();
}

void MORAK_Screen_Status::offer_cancel(std::function<void()> on_cancel) {
    if (!message) return;
    // Created at the first offer and reused later. After a failure the pointer is reset to null,
    // so a later offer tries again.
    if (!cancel) {
        if (!create_button_from_ids(this, &cancel, status_cancel_text, -1, 245, 440, 150, 30, 0, 0, 0)) {
            cancel = nullptr;
            return;
        }
        cancel->hot_key = 27;
    }
    // Replaces the callback of an earlier offer, and is in place before the button can be pressed.
    on_cancel_ = std::move(on_cancel);
    cancel->set_active(1);
    set_focus_child(cancel);
    set_redraw(1);
}

int MORAK_Screen_Status::action(panel* sender, int code, long value, long extra) {
    // The cancel_offered test ignores a press that arrives after the offer was withdrawn, so one
    // offer runs its callback at most once.
    if (sender && sender == cancel && code == 1 && cancel_offered()) {
        // The receiver may delete this screen: the call is the last use of it.
        const std::function<void()> run = std::move(on_cancel_);
        // A moved-from std::function is left in an unspecified state, so the member is emptied
        // explicitly. The callback runs from the local because deleting the screen would destroy
        // on_cancel_ in the middle of the call.
        on_cancel_ = nullptr;
        cancel->set_active(0);
        if (run) run();
        return 1;
    }
    return panel_ez::action(sender, code, value, extra);
}

// ---- error screen

MORAK_Screen_Main_Error::MORAK_Screen_Main_Error() : VOK_Screen_Panel("Main Error Screen") {
    if (!vok_game || !setup(vok_game->back_buffer_area, "scr1", 50051, 0)) {
        construction_failed = 1;
        return;
    }
    set_design_size(640, 480);
    // The || stops at the first part that fails, and the return keeps `close` and `ok` from being
    // used below without having been created.
    if (!create_text_one_font(this, &message, "", 40, 40, 560, 400, 4, 1, 1, 1) ||
        !create_button_from_ids(this, &ok, 4001, -1, 200, 440, 240, 30, 0, 0, 0) ||
        !create_button_from_ids(this, &close, 1002, -1, 619, 4, 17, 17, -1, -1, 0))
        return;
    close->set_position(9, 4, 4, 4, 4, 17, 17, 17, 17, nullptr, nullptr, nullptr, nullptr);
    set_focus_child(ok);
}

void MORAK_Screen_Main_Error::set_text_from_id(int string_id) {
    char text[512];
    load_string(string_id, text, sizeof text);
    if (message) message->set_text(text);
}

int MORAK_Screen_Main_Error::handle_idle() {
    // Ends a wait state left on by whatever opened the screen, so that the buttons can be used.
    wait_done();
    return panel::handle_idle();
}

int MORAK_Screen_Main_Error::action(panel* sender, int code, long value, long extra) {
    if (sender && code == 1 && (sender == ok || sender == close)) {
        if (vok_game) vok_game->close_window();
        return 1;
    }
    return panel_ez::action(sender, code, value, extra);
}

// ---- wait screen

MORAK_Screen_MP_Wait::MORAK_Screen_MP_Wait() : VOK_Screen_Panel("Multiplayer Wait Screen") {
    if (!vok_game || !setup(vok_game->back_buffer_area, "scr2", 50052, 0)) {
        construction_failed = 1;
        return;
    }
    set_design_size(640, 480);
    set_text_colors(RGB(255, 255, 255), RGB(0, 0, 0));
    set_text_style(0);
    if (!create_text_one_font(this, &message, "", 40, 40, 560, 400, 4, 1, 1, 1) ||
        !create_button_from_ids(this, &close, 1002, -1, 619, 4, 17, 17, -1, -1, 0))
        return;
    close->set_position(9, 4, 4, 4, 4, 17, 17, 17, 17, nullptr, nullptr, nullptr, nullptr);
}

// A null text clears the message, and the call does nothing when the message panel could not be
// created.
void MORAK_Screen_MP_Wait::set_text(const char* text) {
    if (message) message->set_text(text ? text : "");
}

void MORAK_Screen_MP_Wait::set_text_from_id(int string_id) {
    char text[512];
    load_string(string_id, text, sizeof text);
    // Goes through set_text for its test of `message`.
    set_text(text);
}

int MORAK_Screen_MP_Wait::handle_idle() {
    wait_done();
    return panel::handle_idle();
}

int MORAK_Screen_MP_Wait::action(panel* sender, int code, long value, long extra) {
    // The test on `sender` matters when `close` was not created: a null sender would otherwise
    // equal it and close the window.
    if (sender && code == 1 && sender == close) {
        if (vok_game) vok_game->close_window();
        return 1;
    }
    return panel_ez::action(sender, code, value, extra);
}
