#include "Engine/comm/comm_handler.h"

#include "Platform/window.h"

namespace {
VOK_Comm_Handler* g_current = nullptr;
}

VOK_Comm_Handler::VOK_Comm_Handler() {
    g_current = this;
}

VOK_Comm_Handler::VOK_Comm_Handler(HWND window_, uint8_t max_players_, VOK_Message_Log*, const uint8_t*)
    : window(window_), max_players(max_players_) {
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
    if (window) PostMessage(window, WM_USER, static_cast<WPARAM>(code), 0);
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
}

int VOK_Comm_Handler::toggle_pause() {
    const int me = get_my_player_number();
    if (program_state == 4) {
        program_state = 5;
        if (window) PostMessage(window, WM_USER, 6051, me);
    } else {
        program_state = 4;
        if (window) PostMessage(window, WM_USER, 6050, me);
    }
    return 1;
}

int32_t VOK_Comm_Handler::do_turn(uint32_t world_time) {
    (void)world_time;
    return program_state == 4 ? 0 : -1;
}

int VOK_Comm_Handler::NewCmnd(const void* command, int length, int row) {
    if (!command || length < 1 || !queue) return 0;
    const uint32_t turn = static_cast<uint32_t>(current_turn) + turn_buffer;
    queue->add(turn, command, length, get_my_player_number(),
               queue->next_sequence(static_cast<uint32_t>(current_turn)), row);
    return 1;
}

const uint8_t* VOK_Comm_Handler::next_command(int* length, int* player) {
    if (length) *length = 0;
    if (player) *player = 0;
    if (!queue) return nullptr;
    const uint8_t* c = queue->next_pending(length, player);
    return c;
}
