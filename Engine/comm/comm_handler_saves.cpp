// The communications handler's multiplayer saves: the save command every machine executes and the
// header each copy of the save carries.
#include "Engine/comm/comm_handler.h"

#include <cstring>

#include "Engine/comm/comm_services.h"
#include "Platform/byte_order.h"
#include "Platform/paths.h"

int VOK_Comm_Handler::command_save_game(const char* name, int flag) {
    if (!name || !plat_is_bare_name(name) || std::strlen(name) > 260) return 0;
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
    ++SaveGameChecksum;
    uint8_t record[268] = {27, static_cast<uint8_t>(flag), static_cast<uint8_t>(me)};
    std::memcpy(record + 3, name, std::strlen(name));
    plat_store_le32(record + 264, static_cast<uint32_t>(SaveGameChecksum));
    NewCmnd(record, sizeof record, 0);
    return 1;
}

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
        const bool used = h.get(at) != 0 || state == 2 || state == 3 || state == 4;
        std::memset(h.bytes + at, 0, H::slot_record);
        h.set(H::at_chat_groups + 4 * slot, 0);
        if (!used) continue;
        h.set(at, 1);
        h.set(at + 4, state == 4 ? 3 : 1);
        h.set(at + 8, slot);
        h.set(at + 12, slot);
        h.set_text(at + H::slot_name, H::slot_name_width, get_player_name(slot));
    }
}

int VOK_Comm_Handler::SaveMultiplayerGameHeader(const char* name, int fill) {
    using H = VOK_MP_Save_Header;
    save_turn = static_cast<uint32_t>(current_turn);
    if (fill) fill_save_header(header_info);
    header_info.set(H::at_valid, 1);
    if (name) {
        header_info.set(H::at_named, 1);
        header_info.set(H::at_checksum, SaveGameChecksum);
        header_info.set_text(H::at_name, H::name_width, name);
    } else {
        header_info.set(H::at_named, 0);
        header_info.set(H::at_checksum, 0);
    }
    if (!save_list || !save_list->write_header(header_info)) return 0;
    return name ? save_list->delete_temp_duplicates(header_info) : 0;
}
