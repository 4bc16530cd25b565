/*
 * Builds and runs the two chat dialogs: a full one with player rows, history and taunts, and a
 * one-line quick one. In the full dialog, ticks are copied from the message log when it opens and
 * written back as they change, so the log holds the chat group and the muted players. Text goes
 * from the input line to the game's send_chat; network messages enter the history through
 * append_message. The full dialog is deleted inside close_dialog, so nothing of it may be touched
 * afterwards. The quick one only asks the game to close it later.
 */
#include "Game/app/chat_dialog.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "Engine/comm/comm_handler.h"
#include "Engine/game/message_log.h"
#include "Engine/game/startup_record.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_edit.h"
#include "Engine/panels/pnl_inp.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/world/player.h"
#include "Game/app/chat_line.h"
#include "Game/app/morak_game.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

namespace {

constexpr int title_text = 9832, send_close_text = 9952, close_text = 20101;
constexpr int enlarge_text = 9839, shrink_text = 9840;
constexpr int filter_texts[2] = {9951, 9956};
constexpr int mode_texts[4] = {9833, 9834, 9835, 9950};
constexpr int mode_help[4] = {30801, 30802, 30803, 30804};
constexpr int recipient_help = 30805, input_help = 30800;
// In characters, without the terminator: the edit lines are created with one more, and take_taunt
// cuts longer taunts to this.
constexpr int input_length = 64;

// The first line to show is the count less what fits: 50 lines with 12 visible scroll to 38. A
// text shorter than the panel gives 0, and a panel reporting no visible lines is treated as
// showing one.
void scroll_to_end(pnl_txt* t) {
    t->scroll(1, std::max(0, t->get_line_count() - std::max(1, t->get_visible_lines())), 1);
}

} // namespace

// Lays the panels out from top to bottom, each part starting where the one above ended. If a panel
// cannot be created, construction_failed is set and the rest is left unbuilt, so that flag has to
// be checked before the dialog is used.
MORAK_Dialog_Send_Message::MORAK_Dialog_Send_Message(MORAK_Game& game, panel_ez* parent)
    : VOK_Dialog_Panel(dialog_name), game_(game) {
    VOK_Comm_Handler* comm = game.comm_handler.get();
    VOK_Game_World* world = game.world;
    campaign_ = game.is_campaign_game() != 0;
    const bool network = comm && comm->is_multiplayer();
    const int count = world ? world->get_player_count() : 0;
    // In a network game a seat may hold a player of another number; otherwise seat and player
    // number are the same.
    auto player_of = [&](int slot) { return network ? game.get_slot_player(slot) : slot; };
    // The seats are counted before setup because the height of the frame depends on them.
    for (int j = 1; j <= 8; ++j) {
        const int p = player_of(j);
        if (p > 0 && p < count) ++seated_;
    }
    // Five rows or fewer take the small frame, more the tall one.
    const bool small = seated_ + 1 <= 5;
    const int width = 595, height = small ? 548 : 629;
    const int top = small ? 20 : 10, mode_y = small ? 80 : 60;
    if (!setup(parent->get_render_area(), parent, width, height, parent->get_dialog_description(),
               parent->get_dialog_description_id(), 0)) {
        construction_failed = 1;
        return;
    }
    if (!small)
        set_position_fixed(parent->get_width() / 2 - 290, parent->get_height() / 2 - 300, width, height);
    pnl_txt* title = nullptr;
    if (!create_text_one_font_from_id(this, &title, title_text, 28, top, width - 110, 40, 1, 1, 0, 0)) {
        construction_failed = 1;
        return;
    }
    const int mode_x[4] = {36, 164, 293, 421};
    for (int m = 0; m < 4; ++m) {
        if (!create_button_from_ids(this, &modes[m], mode_texts[m], mode_texts[m], mode_x[m], mode_y, 120, 30,
                                    10, 0, 0)) {
            construction_failed = 1;
            return;
        }
        modes[m]->set_help(mode_help[m], -1);
    }
    // Runs after the creation loop because each button is handed the whole array, which must be
    // filled by then.
    for (pnl_btn* b : modes)
        b->set_radio_group(modes, 4);
    // Opens in the mode that leaves the boxes alone, so the ticks taken from the log below stand
    // as they are.
    modes[3]->set_state(1);

    VOK_Message_Log* log = game.message_log.get();
    VOK_Player* viewer = world ? world->get_viewed_player() : nullptr;
    // Compared with the seat number j below: the session's number in a network game, the viewed
    // player's number otherwise.
    const int me = network ? comm->get_my_player_number() : viewer ? viewer->number : 0;
    int y = mode_y + 40;
    // Row i lies at this height plus 30 * i; draw() and apply_layout() work from it after
    // construction.
    first_row_y_ = y;
    bars_ = std::make_unique<VOK_Shape>("colbar.slp", 50792);
    // A shape that failed to load is dropped, so later code need only test the pointer.
    if (!bars_->is_loaded()) bars_.reset();
    mute_shape_ = std::make_unique<VOK_Shape>("btn_mute.slp", 50791);
    if (!mute_shape_->is_loaded()) mute_shape_.reset();
    for (int j = 1; j <= 8 && row_count < max_rows; ++j) {
        const int p = player_of(j);
        // Seats without a valid player take neither a row nor any height, so the rows close up and
        // the row index differs from the seat number.
        if (p <= 0 || p >= count) continue;
        VOK_Player* player = world->get_player(p);
        if (!player) continue;
        // Without a comm handler the state is 0, so no row is present and none gets boxes.
        const int state = comm ? comm->get_player_state(j) : 0;
        const bool present = state == 2 || state == 4;
        Row& r = rows[row_count++];
        r.slot = j;
        r.player = p;
        // Font 11 is for players in the game; game status 2, or an absent player in a network
        // game, gets font 8.
        const int font = player->game_status == 2 ? 8 : (!network || present) ? 11 : 8;
        // The session's name is used only in state 2 and if not empty; otherwise the name comes
        // from the player.
        const char* session_name = network && state == 2 ? comm->get_player_name(j) : nullptr;
        const std::string name = session_name && *session_name ? session_name : player->name;
        float age = 0;
        player->get_attribute(6, &age);
        char format[64] = {}, civilization[64] = {};
        game.load_string(510, format, sizeof format);
        // The attribute counts from 0 and the text from 1, so a value of 0 is shown as 1.
        const std::string age_text = morak_format_message(format, {MORAK_Message_Argument(int(age) + 1)});
        game.get_code_text(105, player->civilization_index, 0, civilization, int(sizeof civilization));
        // "Age N" takes 60 pixels in the dialog's font; the civilization follows at 328.
        if (!create_text_one_font(this, &r.name, name.c_str(), 78, y, 190, 30, font, 0, 1, 0) ||
            !create_text_one_font(this, &r.age, age_text.c_str(), 268, y, 60, 30, font, 0, 1, 0) ||
            !create_text_one_font(this, &r.civ, civilization, 328, y, 120, 30, 11, 0, 1, 0)) {
            construction_failed = 1;
            return;
        }
        // The user's own row and rows of absent players get no boxes. Their pointers are tested
        // wherever rows are walked.
        if (j != me && present) {
            if (!create_check_box(this, &r.recipient, 38, y, 30, 30, 0, 0) ||
                !create_check_box(this, &r.mute, 508, y, 30, 30, 0, 0)) {
                construction_failed = 1;
                return;
            }
            r.recipient->set_help(recipient_help, -1);
            if (mute_shape_) {
                // The mute box shows a speaker, struck out while the player is muted.
                r.mute->set_state_picture(0, mute_shape_.get(), 0);
                r.mute->set_state_picture(1, mute_shape_.get(), 2);
                r.mute->set_draw_style(2);
            }
            // Taken from the log, which outlives the dialog, so earlier choices show again on
            // reopening.
            r.recipient->set_state(log && log->is_in_chat_group(j) ? 1 : 0);
            r.mute->set_state(log && log->is_player_ignored(j) ? 1 : 0);
        }
        y += 30;
    }
    const int history_height = morak_chat_history_height(seated_);
    const int history_y = y + 5;
    history_top_ = history_y;
    history_height_ = history_height;
    pnl_scbr* bar = nullptr;
    if (!create_text_one_font(this, &history, "", 38, history_y, 500, history_height, 10, 0, 0, 0) ||
        !create_scroll_bar_for(history, &bar, 20)) {
        construction_failed = 1;
        return;
    }
    history->clear_lines();
    pnl_txt* label = nullptr;
    const int label_y = history_y + history_height + 4;
    const int input_y = label_y + 5;
    if (!create_text_one_font_from_id(this, &label, title_text, 28, label_y, 99, 30, 4, 1, 0, 0) ||
        !create_edit(this, &input, "", input_length + 1, 0, 127, input_y, 387, 23, 11, 1, input_method_open,
                     1) ||
        !create_button_from_ids(this, &enlarge, enlarge_text, -1, 514, input_y, 23, 23, 10, 0, 0) ||
        !create_button_from_ids(this, &send_close, send_close_text, -1, 68, input_y + 120, 200, 30, 0, 0,
                                0) ||
        !create_button_from_ids(this, &close_button, close_text, -1, 308, input_y + 120, 200, 30, 0, 0, 0)) {
        construction_failed = 1;
        return;
    }
    input->set_help(input_help, -1);
    send_close->hot_key = 27;
    send_close->set_help(30001, -1);
    close_button->set_help(30001, -1);
    pnl_scbr* taunt_bar = nullptr;
    for (int f = 0; f < 2; ++f)
        if (!create_button_from_ids(this, &taunt_filters[f], filter_texts[f], filter_texts[f], 28,
                                    input_y + (f ? 65 : 30), 99, 30, 10, 0, 0)) {
            construction_failed = 1;
            return;
        }
    for (pnl_btn* b : taunt_filters)
        b->set_radio_group(taunt_filters, 2);
    // Has to be set before fill_taunts() runs below, which reads the state of the second filter.
    taunt_filters[0]->set_state(1);
    // A campaign keeps its own story: its special taunts are not offered.
    if (campaign_) taunt_filters[1]->set_disabled(1);
    if (!create_list(this, &taunts, 127, input_y + 30, 409, 90, 11) ||
        !create_scroll_bar_for(taunts, &taunt_bar, 20)) {
        construction_failed = 1;
        return;
    }
    taunts->sorted = 1;
    fill_taunts();
    // The log's history, oldest first (a wrapped log starts after its newest slot).
    if (log) {
        // With 100 slots, a wrapped log and newest slot 30, slots 31 to 99 are added first and
        // then 0 to 30. A log that has not wrapped adds only 0 to 30.
        const int newest = log->get_newest_index();
        auto add = [&](int slot) {
            if (const char* text = log->get_message(slot))
                history->append_line(morak_chat_history_text(text).c_str(), 0);
        };
        if (log->is_wrapped())
            for (int slot = newest + 1; slot < log->get_capacity(); ++slot)
                add(slot);
        for (int slot = 0; slot <= newest; ++slot)
            add(slot);
    }
    apply_layout();
    // Follows apply_layout(), because how many lines are visible depends on the rectangle set
    // there.
    scroll_to_end(history);
    set_focus_child(input);
}

MORAK_Dialog_Send_Message::~MORAK_Dialog_Send_Message() = default;

// Rebuilds the list from the sound files found in the taunt folder; called on construction and
// again when a filter is pressed.
void MORAK_Dialog_Send_Message::fill_taunts() {
    taunts->clear_lines();
    // The pattern is appended directly, so the folder has to end in a separator, as the fallback
    // does.
    const char* folder = game_.startup_record ? game_.startup_record->folders[VOK_FOLDER_TAUNT] : "taunt\\";
    std::vector<std::string> files;
    for (const plat_find_entry& e : plat_find_files((std::string(folder) + "*.mp3").c_str()))
        if (!e.is_directory) files.push_back(e.name);
    MORAK_Game& game = game_;
    const auto text_of = [&game](int id) {
        // The buffer starts zeroed, so a load that writes nothing yields an empty string.
        char buf[256] = {};
        game.load_string(id, buf, sizeof buf);
        return std::string(buf);
    };
    // A campaign overrides the filter, whatever state the button is in.
    const bool special_only = taunt_filters[1]->get_state() != 0 && !campaign_;
    // Each line carries its taunt number as its value beside the text.
    for (const MORAK_Taunt_Line& l : morak_taunt_lines(files, campaign_, special_only, text_of))
        taunts->append_line(l.text.c_str(), l.number);
    if (taunts->get_line_count() > 0) taunts->move_selection(0, 0, 1);
    taunts->set_redraw(1);
}

// Enlarging hides the player rows and stretches the history up over their space, leaving its lower
// edge in place. With rows from 120, history from 245 and height H, the enlarged panel starts at
// 120 and is H + 125 high.
void MORAK_Dialog_Send_Message::apply_layout() {
    for (int i = 0; i < row_count; ++i) {
        const Row& r = rows[i];
        // The panels are hidden, not destroyed, so ticks survive enlarging and apply_boxes() can
        // still read them. Rows without boxes have null entries.
        for (panel* p : {static_cast<panel*>(r.name), static_cast<panel*>(r.recipient),
                         static_cast<panel*>(r.mute), static_cast<panel*>(r.age), static_cast<panel*>(r.civ)})
            if (p) p->set_active(enlarged ? 0 : 1);
    }
    if (enlarged)
        set_child_rect_scaled(history, 38, first_row_y_, 500, history_top_ + history_height_ - first_row_y_);
    else
        set_child_rect_scaled(history, 38, history_top_, 500, history_height_);
    history->update_lines(1);
    enlarge->set_state_text_id(0, enlarged ? shrink_text : enlarge_text);
    set_redraw(2);
}

// Replaces whatever is in the input line with the selected taunt and sends nothing. False means
// there was no valid selection and the input is unchanged, so the caller must not send.
bool MORAK_Dialog_Send_Message::take_taunt() {
    const int line = taunts->get_selection();
    if (line < 0 || line >= taunts->get_line_count()) return false;
    const char* text = taunts->get_line_text(line);
    if (!text) return false;
    input->set_text(std::string(text).substr(0, input_length).c_str());
    return true;
}

void MORAK_Dialog_Send_Message::draw() {
    VOK_Dialog_Panel::draw();
    // The bars belong to the rows, which are hidden while the history is enlarged.
    if (enlarged || !bars_ || !render_area) return;
    VOK_Game_World* world = game_.world;
    if (!world) return;
    begin_clip(0);
    // If the area cannot be locked the bars are left out, but end_clip() below still runs to match
    // begin_clip().
    if (render_area->lock("chat::bars", 1)) {
        for (int i = 0; i < row_count; ++i) {
            const Row& r = rows[i];
            VOK_Player* p = r.slot > 0 ? world->get_player(r.player) : nullptr;
            if (!p || !p->color) continue;
            // The offset repeats the constructor's 30-pixel rows, with 3 pixels of margin: the
            // third row's bar is 63 below the first row's top. A change of row height has to be
            // made in both places. The values are unscaled until scale_x and scale_y.
            bars_->draw(render_area, x + scale_x(38), y + scale_y(first_row_y_ + 30 * i + 3),
                        morak_chat_bar_frame(p->color->get_id()), nullptr);
        }
        render_area->unlock("chat::bars");
    }
    end_clip();
}

// Copies the ticks of all rows into the message log. It has to run after a box changes and before
// the dialog goes, since the log is what lasts.
void MORAK_Dialog_Send_Message::apply_boxes() {
    VOK_Message_Log* log = game_.message_log.get();
    if (!log) return;
    for (int i = 0; i < row_count; ++i) {
        const Row& r = rows[i];
        // Rows without boxes are passed over, so the log's settings for those seats stay as they
        // were.
        if (!r.recipient || r.slot <= 0) continue;
        log->set_in_chat_group(r.slot, r.recipient->get_state() ? 1 : 0);
        log->set_player_ignored(r.slot, r.mute && r.mute->get_state() ? 1 : 0);
    }
    if (game_.tracing()) {
        // "SLOT MEMBER" for each row with boxes.
        std::string group;
        // Large enough for a blank, two ints of up to 11 characters, the blank between them and
        // the terminator: 25 in all.
        char pair[32];
        for (int i = 0; i < row_count; ++i)
            if (rows[i].recipient) {
                // The membership is read back from the log, so the trace shows what was stored.
                // Seats 2 in and 3 out give "2 1 3 0".
                std::snprintf(pair, sizeof pair, "%s%d %d", group.empty() ? "" : " ", rows[i].slot,
                              log->is_in_chat_group(rows[i].slot));
                group.append(pair);
            }
        game_.trace("chat-group", group);
    }
}

// Ticks the recipients that fit the mode, judged by their relation to the viewed player, and
// stores the result at once. Mute boxes are left as the user set them.
void MORAK_Dialog_Send_Message::tick_by_mode(int mode) {
    VOK_Game_World* world = game_.world;
    VOK_Player* viewer = world ? world->get_viewed_player() : nullptr;
    for (int i = 0; i < row_count; ++i) {
        const Row& r = rows[i];
        if (!r.recipient) continue;
        // The viewer's own number counts as allied. Without a viewer both relations are false.
        const bool allied = viewer && (viewer->number == r.player || viewer->is_ally(r.player));
        const bool enemy = viewer && viewer->is_enemy(r.player);
        r.recipient->set_state(morak_chat_mode_ticks(static_cast<MORAK_Chat_Mode>(mode), allied, enemy) ? 1
                                                                                                        : 0);
    }
    apply_boxes();
}

// Sends the input line and leaves the dialog open for the next one.
void MORAK_Dialog_Send_Message::send_line() {
    char text[input_length + 2] = {};
    input->get_trimmed_text(text, sizeof text);
    // Cleared before the empty test, so a line that trims to nothing is emptied as well.
    input->set_text("");
    if (!text[0]) return;
    game_.trace("chat-dialog", text);
    game_.send_chat(text);
    // In single player nothing comes back through the network: the line shows here at once.
    VOK_Comm_Handler* comm = game_.comm_handler.get();
    if (!(comm && comm->is_multiplayer())) {
        history->append_line(text, 0);
        scroll_to_end(history);
    }
}

// The caller must return at once without touching a member, because this object no longer exists
// afterwards. The input method's state is read first, as it comes from the input panel that goes
// with the dialog.
void MORAK_Dialog_Send_Message::close_dialog() {
    input_method_open = input ? input->ime_status() : 0;
    MORAK_Game& game = game_;
    game.close_chat_dialog(); // deletes this dialog
}

// Compares the sender with each child in turn; whichever branch matches decides whether the base
// class sees the event. Branches that close the dialog return straight away.
int MORAK_Dialog_Send_Message::action(panel* sender, int code, long value, long extra) {
    // A null sender has to be turned away first: it would compare equal to the null box of a row
    // that has none.
    if (!sender) return VOK_Dialog_Panel::action(sender, code, value, extra);
    if (sender == input) {
        // Enter sends and keeps the dialog open; Esc closes it and drops what was typed.
        if (code == input_enter) {
            send_line();
            return 1;
        }
        if (code == input_escape) {
            close_dialog(); // deletes this dialog
            return 1;
        }
        return VOK_Dialog_Panel::action(sender, code, value, extra);
    }
    if (sender == close_button) {
        close_dialog(); // deletes this dialog
        return 1;
    }
    if (sender == send_close) {
        // Other codes from this button are swallowed, so the line goes out once per press.
        if (code != 1) return 1;
        // The boxes are stored while they still exist and before the line is sent.
        apply_boxes();
        char text[input_length + 2] = {};
        input->get_trimmed_text(text, sizeof text);
        const std::string line = text;
        // Taken into a local because game_ disappears with the dialog, while the game is still
        // needed for sending.
        MORAK_Game& game = game_;
        close_dialog(); // deletes this dialog: nothing of it is touched below
        if (!line.empty()) {
            game.trace("chat-dialog", line);
            game.send_chat(line);
        }
        return 1;
    }
    if (sender == enlarge) {
        enlarged = !enlarged;
        apply_layout();
        return 1;
    }
    if (sender == taunts) {
        // Choosing a taunt sends it at once; releasing on it only copies it to the input line,
        // where it can be edited.
        if (code == list_chosen) {
            if (take_taunt()) send_line();
            return 1;
        }
        if (code == list_released) {
            take_taunt();
            return 1;
        }
        return VOK_Dialog_Panel::action(sender, code, value, extra);
    }
    if (sender == taunt_filters[0] || sender == taunt_filters[1]) {
        // Only code 1 refills the list; other codes are swallowed.
        if (code == 1) fill_taunts();
        return 1;
    }
    for (int m = 0; m < 4; ++m)
        if (sender == modes[m]) {
            // Modes 0 and 1 tick the boxes on whatever code arrives and mode 2 only on code 1.
            // Mode 3 leaves them as they are.
            if (m < 3 && (m != 2 || code == 1)) tick_by_mode(m);
            return 1;
        }
    for (int i = 0; i < row_count; ++i)
        if (sender == rows[i].recipient) {
            // A box changed by hand no longer fits the first three modes, so mode 3 is lit and the
            // others are cleared here one by one.
            modes[3]->set_state(1);
            for (int m = 0; m < 3; ++m)
                modes[m]->set_state(0);
            apply_boxes();
            return 1;
        }
    // Senders not matched above, the mute boxes among them, have their change stored before the
    // base class handles the event.
    apply_boxes();
    return VOK_Dialog_Panel::action(sender, code, value, extra);
}

int MORAK_Dialog_Send_Message::handle_mouse_down(int button, int x, int y, int ctrl, int shift) {
    // A press outside closes the dialog as Esc does.
    if (!is_inside(x, y)) {
        close_dialog(); // deletes this dialog
        return 1;
    }
    // The members are still valid here, since the closing branch has returned.
    return VOK_Dialog_Panel::handle_mouse_down(button, x, y, ctrl, shift);
}

// Adds a line that arrived while the dialog is open; null text, or a history that was never built,
// is ignored.
void MORAK_Dialog_Send_Message::append_message(const char* text) {
    if (!text || !history) return;
    VOK_Comm_Handler* comm = game_.comm_handler.get();
    if (!(comm && comm->is_multiplayer())) return; // single player shows its own lines as sent
    // Measured before the count changes. With 40 lines, a last visible line of 39 means the end is
    // showing; a reader who has scrolled up is not pulled down by a new line.
    const bool at_bottom = history->get_last_visible() >= history->get_line_count() - 1;
    // The oldest line goes before the new one is added, so the count does not grow past the limit.
    if (history->get_line_count() >= history_limit) history->delete_line(0);
    history->append_line(morak_chat_history_text(text).c_str(), 0);
    if (at_bottom) scroll_to_end(history);
}

// Only a label and an input line. As in the full dialog, a failed panel sets construction_failed
// and ends the building.
MORAK_Dialog_Send_Quick_Message::MORAK_Dialog_Send_Quick_Message(MORAK_Game& game, panel_ez* parent)
    : VOK_Dialog_Panel(dialog_name), game_(game) {
    if (!setup(parent->get_render_area(), parent, 540, 35, parent->get_dialog_description(),
               parent->get_dialog_description_id(), 0)) {
        construction_failed = 1;
        return;
    }
    pnl_txt* label = nullptr;
    if (!create_text_one_font_from_id(this, &label, title_text, 5, 5, 120, 25, 4, 1, 0, 0) ||
        !create_edit(this, &input, "", input_length + 1, 0, 130, 5, 405, 25, 11, 1, input_method_open, 1)) {
        construction_failed = 1;
        return;
    }
    input->set_help(input_help, -1);
    set_focus_child(input);
}

int MORAK_Dialog_Send_Quick_Message::action(panel* sender, int code, long value, long extra) {
    if (sender && sender == input && (code == input_enter || code == input_escape)) {
        std::string line;
        // Esc leaves the line empty, so both keys share the closing path below and only Enter can
        // send.
        if (code == input_enter) {
            char text[input_length + 2] = {};
            input->get_trimmed_text(text, sizeof text);
            line = text;
        }
        // The dialog lives on until the game closes it, so a second key could arrive in between;
        // it must neither send again nor ask for another close.
        if (closing_) return 1;
        closing_ = true;
        input_method_open = input->ime_status();
        // Enter on an empty line just closes.
        if (!line.empty()) {
            game_.trace("chat-quick", line);
            game_.send_chat(line);
        }
        // The edit line that reported the key is still in its own handler: the dialog goes at the
        // game's next idle step, not here.
        game_.request_quick_chat_close();
        return 1;
    }
    return VOK_Dialog_Panel::action(sender, code, value, extra);
}

int MORAK_Dialog_Send_Quick_Message::handle_mouse_down(int button, int x, int y, int ctrl, int shift) {
    // A press outside closes the dialog as Esc does.
    if (!is_inside(x, y)) {
        input_method_open = input ? input->ime_status() : 0;
        // Set here too, so an Enter that arrives before the close is ignored and the typed text is
        // dropped.
        closing_ = true;
        game_.request_quick_chat_close();
        return 1;
    }
    return VOK_Dialog_Panel::handle_mouse_down(button, x, y, ctrl, shift);
}
