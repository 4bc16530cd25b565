// The communications handler's multiplayer saves: the save command every machine executes and the
// header each copy of the save carries.
#include "Engine/comm/comm_handler.h"

#include <cstring>

#include "Engine/comm/comm_services.h"
#include "Engine/comm/vote_dialog.h"
#include "Platform/byte_order.h"
#include "Platform/paths.h"

// Issues the save command and writes the header that makes a saved file recognisable in the save
// list. Saving to disk follows a fixed order: settle SaveGameChecksum, let the services write the
// world, then call SaveMultiplayerGameHeader, which stores that number. A failed world save passes
// no name, so the header becomes an unnamed placeholder. When a game is restored, the same
// header_info is read back, and together with saved_pos it decides which saved slot each player
// and chat membership belongs to.
int VOK_Comm_Handler::command_save_game(const char* name, int flag) {
    // The name starts at byte 3 of the record and the number at byte 264. At 260 characters the
    // name ends at byte 262, which leaves byte 263 as its terminating zero.
    if (!name || !plat_is_bare_name(name) || std::strlen(name) > 260) return 0;
    // A viewer who is not playing issues no command, yet the caller gets 1 as if it had been
    // handled.
    if (services && !services->viewer_is_playing()) return 1;
    const int me = get_my_player_number();
    if (flag == 0 && services) {
        services->show_player_status(me);
        if (multiplayer) {
            const uint8_t notice = '0';
            send_sequenced('}', &notice, 1);
        }
        services->redraw_now();
    }
    // Raised before the record is built, so the command carries the new number to the machines
    // that execute it.
    ++SaveGameChecksum;
    // The remaining bytes start as zero; the copy below brings no terminator and relies on that.
    uint8_t record[268] = {27, static_cast<uint8_t>(flag), static_cast<uint8_t>(me)};
    std::memcpy(record + 3, name, std::strlen(name));
    plat_store_le32(record + 264, static_cast<uint32_t>(SaveGameChecksum));
    NewCmnd(record, sizeof record, 0);
    return 1;
}

// Refreshes the header from the running game without clearing it first, because the slot loop
// needs the used marks left by an earlier fill.
void VOK_Comm_Handler::fill_save_header(VOK_MP_Save_Header& h) {
    using H = VOK_MP_Save_Header;
    const int me = get_my_player_number();
    h.set_text(H::at_saver_name, H::saver_name_width, get_player_name(me));
    h.set(H::at_checksum, SaveGameChecksum);
    h.set(H::at_slot, me);
    h.set(H::at_player, me);
    h.set(H::at_seed, static_cast<int32_t>(random_seed));
    std::memcpy(h.bytes, game_key, 16);
    for (int slot = 0; slot <= max_players && slot < 10; ++slot) {
        const int at = H::at_slots + H::slot_record * slot;
        const int state = slot >= 1 ? get_player_state(slot) : 0;
        // Read before the record is wiped. A slot marked used by an earlier fill stays used even
        // when its player's state is no longer 2, 3 or 4, so a departed player keeps a place in
        // later saves.
        const bool used = h.get(at) != 0 || state == 2 || state == 3 || state == 4;
        std::memset(h.bytes + at, 0, H::slot_record);
        h.set(H::at_chat_groups + 4 * slot, slot < 9 && services ? services->is_in_chat_group(slot) : 0);
        if (!used) continue;
        h.set(at, 1);
        // State 4, a computer, is stored as type 3, which find_saved_slot later matches by slot
        // number; other used slots get type 1.
        h.set(at + 4, state == 4 ? 3 : 1);
        h.set(at + 8, slot);
        h.set(at + 12, slot);
        h.set_text(at + H::slot_name, H::slot_name_width, get_player_name(slot));
    }
}

// With fill 0 the header keeps the contents it already had, as for a received save. The result is
// 0 for a failed write or an unnamed header, otherwise what delete_temp_duplicates returns.
int VOK_Comm_Handler::SaveMultiplayerGameHeader(const char* name, int fill) {
    using H = VOK_MP_Save_Header;
    save_turn = static_cast<uint32_t>(current_turn);
    if (fill) fill_save_header(header_info);
    header_info.set(H::at_valid, 1);
    if (name) {
        header_info.set(H::at_named, 1);
        // Set here too, because without a fill the header could still hold an older number.
        header_info.set(H::at_checksum, SaveGameChecksum);
        header_info.set_text(H::at_name, H::name_width, name);
    } else {
        header_info.set(H::at_named, 0);
        // A placeholder carries 0, replacing the number that fill_save_header may just have
        // stored.
        header_info.set(H::at_checksum, 0);
    }
    if (!save_list || !save_list->write_header(header_info)) return 0;
    return name ? save_list->delete_temp_duplicates(header_info) : 0;
}

namespace {
constexpr int COMM_SAVE_AND_EXIT = 6089;
constexpr int save_vote_chat_string = 13120;
constexpr int save_failed_string = 9009;
constexpr int out_of_sync_status_string = 9801;
constexpr int out_of_sync_title_string = 9955;
constexpr int default_title_string = 9953;
// A slot's record: used at 0, type at 4 (3 or 4 a computer), slot number at 8, world player at 12.
constexpr int slot_used = 0, slot_type = 4, slot_number = 8, slot_world_player = 12;
} // namespace

// The first valid request opens the dialog and later ones only mark their player as asking (status
// 3). A player outside 1 to 8 or a null name is ignored.
void VOK_Comm_Handler::start_save_vote(const char* name, int number, int player) {
    if (player < 1 || player > 8 || player > max_players || !name) return;
    if (vote_dialog) {
        vote_dialog->update_status(player, 3);
        return;
    }
    if (!services || vote_guard || services->is_leaving_game() || services->local_player_resigned() ||
        !services->world_is_running() || !services->has_game_screen())
        return;
    // vote_dialog is still null while the services open the dialog; the guard stops a request
    // arriving during that call from opening a second one.
    vote_guard = 1;
    vote_dialog = services->open_save_vote_dialog(name, number);
    vote_guard = 0;
    if (!vote_dialog) return;
    vote_dialog->update_status(player, 3);
    // Votes noted before the dialog existed are carried into it. The asker is left out, since its
    // status 3 would be overwritten, and so are entries of 1.
    for (int n = 1; n <= 8 && n <= max_players; ++n)
        if (n != player && pending_vote[n] != 1) vote_dialog->update_status(n, pending_vote[n]);
    // Only the asker's own machine sends the chat line, so the others read it once and not once
    // from each machine.
    if (player == get_my_player_number()) send_chat_to_all(services->language_string(save_vote_chat_string));
}

// Carries out the agreed save with the number the caller passes in. The steps continue after a
// failed save, so the exit notice still goes out.
void VOK_Comm_Handler::save_and_exit(const char* name, int number) {
    for (int n = 1; n <= max_players; ++n)
        if (game_status[n] == 5) game_status[n] = 4;
    if (vote_dialog) {
        VOK_Vote_Dialog* d = vote_dialog;
        d->close();
        vote_dialog = nullptr;
    }
    if (!multiplayer || host_flag) enable_speed_adjust(0);
    if (services && services->viewer_is_playing()) {
        services->show_player_status(get_my_player_number());
        services->redraw_now();
    }
    const int saved = name && services ? services->save_world(name) : 0;
    // Must precede the header, which stores this number.
    SaveGameChecksum = number;
    SaveMultiplayerGameHeader(saved ? name : nullptr, 1);
    if (!saved && services) services->add_chat_text(services->language_string(save_failed_string));
    notify(COMM_SAVE_AND_EXIT, 0);
}

// Numbers the save by this machine's own world, so copies from worlds that differ normally get
// different numbers. From 42, with world time 5000, totals of 100, 20 and 3 and no sync report,
// the number is 5165. The name is returned even when saving failed.
std::string VOK_Comm_Handler::save_out_of_sync() {
    if (services) {
        services->add_chat_text(services->language_string(out_of_sync_status_string));
        services->show_player_status(get_my_player_number());
    }
    const uint32_t turn = sync_check ? sync_check->get_out_of_sync_turn() : 0;
    // Unsigned sums: the number may wrap, never overflow.
    uint32_t number = static_cast<uint32_t>(SaveGameChecksum);
    number += static_cast<uint32_t>(is_player_out_of_sync(get_my_player_number(), turn));
    number += services ? services->world_time() : 0;
    int32_t totals[3] = {};
    if (services) services->resource_totals(totals);
    for (const int32_t t : totals)
        number += static_cast<uint32_t>(t);
    SaveGameChecksum = static_cast<int32_t>(number);
    const std::string name = make_save_name(services ? services->language_string(out_of_sync_title_string) : "",
                                            1, services ? services->language_string(default_title_string) : "");
    const int saved = services ? services->save_world(name.c_str()) : 0;
    SaveMultiplayerGameHeader(saved ? name.c_str() : nullptr, 1);
    if (!saved && services) services->add_chat_text(services->language_string(save_failed_string));
    return name;
}

// Splits at the last separator of either kind: "saves/Game.ms1" gives the folder "saves/" and the
// name "Game.ms1". A path without one gives an empty folder.
void VOK_Comm_Handler::record_received_save(const std::string& path, int32_t number) {
    const size_t cut = path.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    SetSaveChecksums(number);
    // The header goes into the file where it arrived, whichever folder the catalogue shows.
    VOK_MP_Save_List arrived(folder);
    VOK_MP_Save_List* catalogue = save_list;
    save_list = &arrived;
    SaveMultiplayerGameHeader(name.c_str(), 0);
    // The catalogue must be put back before returning, because arrived is a local object and
    // save_list would point to it after its end.
    save_list = catalogue;
    if (save_list) save_list->scan();
}

void VOK_Comm_Handler::note_game_started() {
    SaveGameChecksum = 42;
    // Needed before the fill: used marks left from an earlier game would otherwise bring its
    // players into this header.
    VOK_MP_Save_List::reset_header(header_info);
    fill_save_header(header_info);
    header_info.set(VOK_MP_Save_Header::at_valid, 1);
    header_info.set(VOK_MP_Save_Header::at_named, 0);
    if (save_list) save_list->write_header(header_info);
}

// Player 1 and the slot it was saved in change places. With saved_pos[1] at 3, slot 1 gives 3,
// slot 3 gives 1 and slot 2 stays 2. If slot 3 is unused in the header, 3 stays 3. A position of 1
// or outside 0 to 9 changes nothing.
int VOK_Comm_Handler::map_saved_player_slot(const VOK_MP_Save_Header& header, int slot) const {
    using H = VOK_MP_Save_Header;
    const int s = saved_pos[1];
    if (s < 0 || s > 9 || s == 1) return slot;
    if (slot == 1) return s;
    if (slot == s && header.get(H::at_slots + H::slot_record * s + slot_used) != 0) return 1;
    return slot;
}

void VOK_Comm_Handler::restore_chat_groups() {
    using H = VOK_MP_Save_Header;
    if (!services) return;
    services->clear_chat_groups();
    if (header_info.get(H::at_valid) == 0) return; // no save's header: nobody in the group
    // Each player takes the membership of the slot it sits in now (player 1 and the saver's position
    // may have changed places); a slot outside the header's nine gives none.
    for (int i = 0; i <= 8; ++i) {
        const int from = map_saved_player_slot(header_info, i);
        // Slot 9 can come out of the mapping when player 1 was saved there, but the header has no
        // group entry for it.
        const int member = from >= 0 && from <= 8 ? header_info.get(H::at_chat_groups + 4 * from) : 0;
        services->set_in_chat_group(i, member != 0 ? 1 : 0);
    }
}

void VOK_Comm_Handler::announce_saved_game(const char* file_name) {
    saved_game_name = file_name ? file_name : "";
    if (!file_name || !save_list || !save_list->read_header(header_info, file_name)) return;
    // A lobby-launched restored game hands its save to every joined player still without it (later
    // joiners get it as they come).
    if (!restored_game || !host_flag || !is_lobby_launched() || !file_transfer) return;
    saved_game_announced = 1;
    // The name comes from the header, not from the argument. Each call below uses the same name
    // and type, so the players can share one send.
    const std::string name = header_info.text(VOK_MP_Save_Header::at_name, VOK_MP_Save_Header::name_width);
    for (int n = 1; n <= max_players && n <= 8; ++n)
        if (player_needs_file[n] && (player_state[n] == 2 || player_state[n] == 5)) serve_file(n, name, 2);
}

// Returns the world player of the first used slot that fits, or -1. A computer's slot fits by its
// number, another slot by the player's saved position.
int VOK_Comm_Handler::find_saved_slot(int n) const {
    using H = VOK_MP_Save_Header;
    if (n < 1 || n > max_players) return -1;
    const int pos = saved_pos[n];
    for (int slot = 0; slot <= 9; ++slot) {
        const int at = H::at_slots + H::slot_record * slot;
        if (header_info.get(at + slot_used) == 0) continue;
        const int type = header_info.get(at + slot_type);
        const int number = header_info.get(at + slot_number);
        // A saved position outside 0..9 names no slot.
        if (((type == 3 || type == 4) && number == n) || (pos >= 0 && pos <= 9 && number == pos)) {
            const int player = header_info.get(at + slot_world_player);
            // The first fitting slot decides: if its world player is outside 0 to 8, the answer is
            // -1 and the search does not go on.
            return player >= 0 && player <= 8 ? player : -1;
        }
    }
    return -1;
}
