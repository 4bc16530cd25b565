#include "Engine/comm/comm_handler.h"

#include <cstring>

#include "Engine/comm/comm_services.h"
#include "Engine/foundation/registry.h"

#include "Platform/clock.h"
#include "Platform/paths.h"
#include "Platform/window.h"

namespace {
VOK_Comm_Handler* g_current = nullptr;
}

VOK_Comm_Handler::VOK_Comm_Handler() {
    g_current = this;
}

VOK_Comm_Handler::VOK_Comm_Handler(HWND window_, uint8_t max_players_, VOK_Message_Log*, const uint8_t*)
    : window(window_), max_players(max_players_ < seats ? max_players_ : seats - 1) {
    g_current = this;
}

VOK_Comm_Handler::~VOK_Comm_Handler() {
    if (g_current == this) g_current = nullptr;
}

VOK_Comm_Handler* VOK_Comm_Handler::current() {
    return g_current;
}

void VOK_Comm_Handler::unlink_to_level(int level) {
    if (level < 1) level = 1;
    while (link_level > level)
        --link_level;
}

void VOK_Comm_Handler::notify_window(int code) {
    notify(code, 0);
}

void VOK_Comm_Handler::notify(int code, int param) {
    if (notified) notified(code, param);
    if (window) PostMessage(window, WM_USER, static_cast<WPARAM>(code), param);
}

uint32_t VOK_Comm_Handler::now() const {
    return clock ? clock() : timeGetTime();
}

int VOK_Comm_Handler::get_player_state(int n) const {
    if (n < 1 || n > max_players) return 0;
    if (!multiplayer) return n == 1 ? 2 : 0;
    return player_state[n];
}

void VOK_Comm_Handler::set_player_state(int n, int state) {
    if (n >= 1 && n <= max_players) player_state[n] = state;
}

int VOK_Comm_Handler::is_player_human(int n) const {
    const int s = get_player_state(n);
    return s == 2 || s == 5 ? 1 : 0;
}

int VOK_Comm_Handler::set_shared_data(const void* data, int length) {
    if (length < 0 || length > max_shared_data || (length > 0 && !data)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    shared_data.assign(bytes, bytes + length);
    return 1;
}

const uint8_t* VOK_Comm_Handler::get_shared_data(int* length) const {
    if (length) *length = static_cast<int>(shared_data.size());
    return shared_data.empty() ? nullptr : shared_data.data();
}

void VOK_Comm_Handler::pointer_poll() {
    ++pointer_polls;
    if (current_turn < 7) return;
    // Receiving and pinging belong to the session, which this handler never has.
}

void VOK_Comm_Handler::reset_game_state() {
    if (queue) queue->flush_all();
    current_turn = 0;
    discard_partial_file();
}

int VOK_Comm_Handler::discard_partial_file() {
    if (!registry) return 0;
    const char* value = registry->read_string(0, "ReceivingFile");
    if (!value || std::strchr(value, '*')) return 0;
    const std::string path = value;
    int deleted = 0;
    // The value comes from the registry, which anything may have written: delete only what a
    // transfer could have made, a plain file name right inside one of the transfer folders.
    for (const std::string& folder : transfer_folders) {
        if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
            continue;
        const std::string name = path.substr(folder.size());
        if (!plat_is_bare_name(name.c_str())) break;
        deleted = plat_delete_file(path.c_str()) ? 1 : 0;
        break;
    }
    registry->write_string(0, "ReceivingFile", "*", 2);
    return deleted;
}

int VOK_Comm_Handler::toggle_pause() {
    const int me = get_my_player_number();
    if (program_state == 4) {
        program_state = 5;
        notify(6051, me);
    } else {
        program_state = 4;
        notify(6050, me);
    }
    return 1;
}

int VOK_Comm_Handler::NewCmnd(const void* command, int length, int row) {
    if (!command || length < 1 || !queue) return 0;
    if (multiplayer) {
        send_sequenced('>', command, length);
        return 1;
    }
    const uint32_t turn = static_cast<uint32_t>(current_turn) + turn_buffer;
    queue->add(turn, command, length, get_my_player_number(),
               queue->next_sequence(static_cast<uint32_t>(current_turn)), row);
    return 1;
}

const uint8_t* VOK_Comm_Handler::next_command(int* length, int* player) {
    if (length) *length = 0;
    if (player) *player = 0;
    const uint32_t world_time = services ? services->world_time() : last_world_time;
    const uint8_t* c = nullptr;
    int size = 0, seat = 0;
    if (command_log && command_log->is_replaying()) {
        uint32_t recorded_time = 0;
        const int r = command_log->read_command(&replayed, &recorded_time);
        if (r == VOK_Command_Log::log_done) {
            c = replayed.data();
            size = static_cast<int>(replayed.size());
            // A recording names no seat: its commands count as the local player's.
            seat = get_my_player_number();
        } else if (r == VOK_Command_Log::log_other_type) {
            // Nothing more is due in this step.
        } else {
            if (r == VOK_Command_Log::log_bad_sequence && services) services->show_ok_dialog(9014);
            command_log->stop_replay();
            if (services) services->replay_finished();
        }
    } else if (queue) {
        c = multiplayer && program_state != 3
                ? queue->next_due(static_cast<uint32_t>(current_turn), &size, &seat)
                : queue->next_pending(&size, &seat);
    }
    if (c && command_log && command_log->is_recording() &&
        command_log->write_command(c, size, world_time) != VOK_Command_Log::log_done) {
        command_log->stop_recording();
        if (services) services->show_ok_dialog(9011);
    }
    last_world_time = world_time;
    if (c) {
        if (length) *length = size;
        if (player) *player = seat;
    }
    return c;
}
