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
