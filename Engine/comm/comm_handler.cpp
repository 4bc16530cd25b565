#include "Engine/comm/comm_handler.h"

namespace {
VOK_Comm_Handler* g_current = nullptr;
}

VOK_Comm_Handler::VOK_Comm_Handler() {
    g_current = this;
}

VOK_Comm_Handler::~VOK_Comm_Handler() {
    if (g_current == this) g_current = nullptr;
}

VOK_Comm_Handler* VOK_Comm_Handler::current() {
    return g_current;
}

void VOK_Comm_Handler::pointer_poll() {
    ++pointer_polls;
    if (current_turn < 7) return;
    // Receiving and pinging belong to the session, which this handler never has.
}
